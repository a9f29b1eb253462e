"""Bad input raises TypeError or ValueError with a
message naming what was wrong, and changes nothing."""

import numpy
import pytest

import tramelle
from conftest import run_cli, test_picture, write_ppm

PIXELS = test_picture(9, 11)

BAD_CALLS = [
    # (label, keyword arguments of dither, exception, part of the message)
    ("float pixels", dict(pixels=PIXELS.astype(numpy.float64)), TypeError, "uint8 array, not float64"),
    ("bool pixels", dict(pixels=PIXELS > 100), TypeError, "not bool"),
    ("int16 pixels", dict(pixels=PIXELS.astype(numpy.int16)), TypeError, "not int16"),
    ("two channels", dict(pixels=PIXELS[:, :, :2]), ValueError, "not 9x11x2"),
    ("one dimension", dict(pixels=PIXELS.ravel()), ValueError, "not 297"),
    ("no rows", dict(pixels=PIXELS[:0]), ValueError, "has no pixels"),
    ("too wide", dict(pixels=numpy.zeros((1, 16385), numpy.uint8)), ValueError, "at most 16384 per side"),
    ("grey picture to colours", dict(pixels=PIXELS[:, :, 0], levels=(2, 3, 5)), ValueError, "pass it as H x W x 3"),
    ("float levels", dict(levels=300.7), TypeError, "whole number (int), not float 300.7"),
    ("bool levels", dict(levels=True), TypeError, "not bool"),
    ("two levels", dict(levels=(2, 3)), ValueError, "three (red, green, blue), not 2"),
    ("float size", dict(size=8.0), TypeError, "not float"),
    ("numpy float size", dict(size=numpy.float32(8)), TypeError, "not float32"),
    ("numpy bool size", dict(size=numpy.bool_(True)), TypeError, "not bool"),
    ("unknown method", dict(method="sharpen"), ValueError, 'unknown method "sharpen"'),
    ("a view, not a method", dict(method="matrix-view"), ValueError, 'unknown method "matrix-view"'),
    ("light", dict(light="dark"), ValueError, 'linear or srgb, not "dark"'),
    ("weights", dict(weights="blue"), ValueError, 'equal or green, not "blue"'),
    ("serpentine int", dict(serpentine=1), TypeError, "True or False, not int"),
    ("matrix for ordered", dict(matrix=[[0, 1], [2, 3]]), ValueError, 'for the method "custom"'),
    ("custom without matrix", dict(method="custom"), ValueError, "no matrix loaded"),
    ("float matrix", dict(method="custom", matrix=[[0.5, 1]]), TypeError, "needs integers"),
    ("uneven matrix", dict(method="custom", matrix=[[0, 300]]), ValueError, "matrix: line 1"),
    ("missing matrix file", dict(method="custom", matrix="/nonexistent/m.txt"), ValueError, "no such file"),
    ("unknown palette", dict(palette="pico9"), ValueError, '--palette: unknown palette "pico9" (built in: bw,'),
    ("bad colour in a list", dict(palette="#000 #ggg"), ValueError, "#ggg"),
    ("missing palette file", dict(palette="/nonexistent/p.gpl"), ValueError, 'palette file "/nonexistent/p.gpl"'),
    ("no colours", dict(palette=[]), ValueError, "palette: no colours"),
    ("too many colours", dict(palette=[(v % 256, v // 256, 0) for v in range(257)]), ValueError, "257"),
    ("colour over 255", dict(palette=[(0, 0, 0), (0, 0, 256)]), ValueError, "0..255 a channel, not 256"),
    ("colours of two", dict(palette=[(0, 0), (1, 1)]), ValueError, "not shape (2, 2)"),
    ("float colours", dict(palette=numpy.zeros((2, 3))), TypeError, "not float64"),
    ("palette number", dict(palette=7), TypeError, "not int"),
    ("palette and palette_from", dict(palette="bw", palette_from=4), ValueError, "give one of them"),
    ("palette_from 1", dict(palette_from=1), ValueError, "from 2 to 256, not 1"),
    ("palette_from float", dict(palette_from=4.0), TypeError, "whole number (int), not float"),
    ("mix", dict(mix="oklab"), ValueError, 'knoll, yliluoma or nearest, not "oklab"'),
    ("strength over 1", dict(strength=1.5), ValueError, "from 0 to 1, not 1.5"),
    ("strength text", dict(strength="0.5"), TypeError, "not str"),
    ("strength bool", dict(strength=True), TypeError, "not bool"),
    ("strength nan", dict(strength=float("nan")), ValueError, "finite"),
    ("brightness", dict(brightness=-1.5), ValueError, "brightness must be in -1..1"),
    ("gamma", dict(gamma=0), ValueError, "gamma must be in 0.1..10"),
    ("saturation", dict(saturation=numpy.float32(5)), ValueError, "saturation must be in 0..4"),
    ("resize of one", dict(resize=(8,)), TypeError, "(width, height)"),
    ("resize nothing", dict(resize=(None, None)), ValueError, "not (None, None)"),
    ("resize 0", dict(resize=(0, 4)), ValueError, "not 0"),
    ("resize too large", dict(resize=(16385, None)), ValueError, "1 to 16384 pixels, or None, not 16385"),
    ("resize too many pixels", dict(resize=(16384, 16384)), ValueError, "--resize:"),
    ("fit", dict(fit="fill"), ValueError, 'contain, cover or stretch, not "fill"'),
    ("background", dict(background="#12345"), ValueError, 'background: bad colour "#12345"'),
    ("background of two", dict(background=(1, 2)), TypeError, "needs a colour"),
    ("background bytes", dict(background=b"abc"), TypeError, "needs a colour"),
    ("palette bytes", dict(palette=b"\x00\x00\x00"), TypeError, "not bytes"),
]


@pytest.mark.parametrize("label,kwargs,error,message", BAD_CALLS, ids=[c[0] for c in BAD_CALLS])
def test_bad_calls_raise_and_change_nothing(label, kwargs, error, message):
    kwargs = dict(kwargs)
    pixels = kwargs.pop("pixels", PIXELS)
    before = pixels.copy()
    with pytest.raises(error) as raised:
        tramelle.dither(pixels, **kwargs)
    assert message in str(raised.value), label
    assert numpy.array_equal(pixels, before)


# Settings the commands themselves refuse: the message is tramelle-cli's for
# the same box text.
REFUSED = [
    ("ordered", dict(levels=300), ["--red", "300", "--green", "300", "--blue", "300"]),
    ("ordered", dict(levels=(2, 1, 2)), ["--green", "1"]),
    ("random-matrix", dict(size=65), ["--size", "65"]),
    ("floyd-steinberg", dict(levels=-4), ["--levels", "2", "--red", "-4", "--green", "-4", "--blue", "-4"]),
]


@pytest.mark.parametrize("method,kwargs,steps", REFUSED, ids=[f"{c[0]}-{c[2][1]}" for c in REFUSED])
def test_refusals_carry_the_cli_message(cli, tmp_path, method, kwargs, steps):
    write_ppm(tmp_path / "in.ppm", PIXELS)
    code, _, err = run_cli("--picture", tmp_path / "in.ppm", *steps, "--press", method)
    assert code == 2
    with pytest.raises(ValueError) as raised:
        tramelle.dither(PIXELS, method, **kwargs)
    assert err == f"error: {raised.value}\n"


def test_other_functions_refuse_bad_input(tmp_path):
    with pytest.raises(ValueError, match=r"pixel \(11, 0\) lies outside the 11x9 picture"):
        tramelle.explain(PIXELS, 11, 0)
    with pytest.raises(ValueError, match="from 0, not -1"):
        tramelle.explain(PIXELS, -1, 0)
    with pytest.raises(ValueError, match="from 0, not 1000000000000000000000"):
        tramelle.explain(PIXELS, 0, 10**21)
    with pytest.raises(ValueError, match="no threshold matrix"):
        tramelle.matrix("floyd-steinberg")
    with pytest.raises(ValueError, match="source is 11x9 but result is 10x9"):
        tramelle.score(PIXELS, PIXELS[:, 1:])
    with pytest.raises(OSError, match="no such file"):
        tramelle.load(tmp_path / "missing.png")
    (tmp_path / "fake.png").write_bytes(b"GIF89a not a png")
    with pytest.raises(OSError, match="fake.png"):
        tramelle.load(tmp_path / "fake.png")
    with pytest.raises(OSError, match="out.tif"):
        tramelle.save(tmp_path / "out.tif", PIXELS)
    with pytest.raises(ValueError, match="from 0 to 9, not 10"):
        tramelle.save(tmp_path / "out.png", PIXELS, png_compression=10)
    with pytest.raises(ValueError, match="from 2 to 256, not 1"):
        tramelle.save(tmp_path / "out.png", PIXELS, levels=(4, 1, 4))
    with pytest.raises(ValueError, match='linear or srgb, not "dark"'):
        tramelle.save(tmp_path / "out.png", PIXELS, levels=4, light="dark")
    assert sorted(p.name for p in tmp_path.iterdir()) == ["fake.png"]
