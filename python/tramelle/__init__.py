"""Tramelle's dithering methods over numpy arrays.

    import numpy, tramelle
    pixels = tramelle.load("photo.jpg")              # uint8, H x W x 3
    result = tramelle.dither(pixels, "floyd-steinberg", levels=2)
    tramelle.save("photo-fs.png", result, levels=2)  # the PNG tramelle-cli saves
    panel = tramelle.dither(pixels, "blue64", palette="eink-bwr", resize=(800, 480))
    tramelle.save("panel.png", panel, palette="eink-bwr")   # index k = entry k

Every function runs the same commands as tramelle-cli on a program of its
own, so its results equal the command line's byte for byte; see
help(tramelle.dither), tramelle.methods() and tramelle.palettes().
"""

from collections import namedtuple

Score = namedtuple("Score", "psnr ssim")
Score.__doc__ = "How close a result comes to its source: PSNR in dB, SSIM in -1..1."

from tramelle._tramelle import (  # noqa: E402  (Score comes first: score() returns it)
    __version__,
    dither,
    explain,
    load,
    matrix,
    methods,
    palettes,
    save,
    score,
)

__all__ = ["Score", "dither", "explain", "load", "matrix", "methods", "palettes", "save", "score"]
