#!/usr/bin/python3
"""tramelle.dither beside Pillow on the same pixels, in one run.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_bench.py [--edge 4000]

Prints the best and the median of several runs of: Floyd-Steinberg to 2
levels on an EDGE x EDGE RGB array against Pillow's convert('1')
(Floyd-Steinberg on the grey picture), the same of a grey H x W array (which
comes out H x W), the same with 8 threads at once, a few other methods, and
the cost of one call on a 4x4 array; the ratios are of the best runs. The
machine's load average before and after goes with the figures.
"""

import argparse
import os
import statistics
import time
from concurrent.futures import ThreadPoolExecutor

import numpy
import PIL
from PIL import Image

import tramelle


MEDIANS = {}


def best(function, repeats):
    """The best time of `repeats` runs; the median is kept in MEDIANS."""
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        function()
        times.append(time.perf_counter() - start)
    MEDIANS[function] = statistics.median(times)
    return min(times)


def line(label, seconds, function, ratio_to=None):
    text = f"  {label:<40} {seconds * 1e3:7.1f} ms (median {MEDIANS[function] * 1e3:6.1f})"
    if ratio_to is not None:
        text += f"  {ratio_to / seconds:5.1f}x"
    print(text)


def load():
    return " ".join(f"{v:.1f}" for v in os.getloadavg())


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--edge", type=int, default=4000)
    parser.add_argument("--repeats", type=int, default=5)
    args = parser.parse_args()
    rng = numpy.random.default_rng(1)
    y, x = numpy.mgrid[0:args.edge, 0:args.edge]
    ramps = numpy.stack([x, y, (x + y) // 2], axis=-1) * 255 // max(1, args.edge - 1)
    pixels = numpy.clip(ramps + rng.integers(-20, 21, ramps.shape), 0, 255).astype(numpy.uint8)
    image = Image.fromarray(pixels)

    print(f"tramelle {tramelle.__version__}, Pillow {PIL.__version__}, "
          f"{args.edge}x{args.edge}, best of {args.repeats}, load {load()}")
    pillow_run = lambda: image.convert("1")
    pillow = best(pillow_run, args.repeats)
    ours_run = lambda: tramelle.dither(pixels, "floyd-steinberg", levels=2)
    ours = best(ours_run, args.repeats)
    line("Pillow convert('1') of the RGB picture", pillow, pillow_run)
    line("tramelle.dither floyd-steinberg, RGB", ours, ours_run, pillow)

    grey = numpy.ascontiguousarray(pixels[:, :, 1])
    grey_image = Image.fromarray(grey)
    pillow_grey_run = lambda: grey_image.convert("1")
    pillow_grey = best(pillow_grey_run, args.repeats)
    ours_grey_run = lambda: tramelle.dither(grey, "floyd-steinberg", levels=2)
    ours_grey = best(ours_grey_run, args.repeats)
    line("Pillow convert('1') of a grey picture", pillow_grey, pillow_grey_run)
    line("tramelle.dither of it, grey in, H x W out", ours_grey, ours_grey_run, pillow_grey)

    for method in ("ordered", "blue64", "atkinson"):
        run = lambda: tramelle.dither(pixels, method, levels=2, size=8)
        line(f"tramelle.dither {method}, RGB", best(run, args.repeats), run)

    threads = 8
    with ThreadPoolExecutor(threads) as pool:
        def parallel():
            list(pool.map(lambda _: tramelle.dither(pixels, "floyd-steinberg"), range(threads)))
        together = best(parallel, max(1, args.repeats // 2))
    print(f"  {threads} floyd-steinberg calls on {threads} threads  {together * 1e3:9.1f} ms  "
          f"({threads * ours / together:.1f}x the serial rate)")

    tiny = numpy.zeros((4, 4, 3), numpy.uint8)
    calls = 20000
    start = time.perf_counter()
    for _ in range(calls):
        tramelle.dither(tiny, "ordered")
    per_call = (time.perf_counter() - start) / calls
    print(f"  one call on a 4x4 array                  {per_call * 1e6:9.2f} us")
    print(f"  load after {load()}")


if __name__ == "__main__":
    main()
