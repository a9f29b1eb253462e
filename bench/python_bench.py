#!/usr/bin/python3
"""tramelle.dither beside Pillow on the same pixels, in one run.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_bench.py [--edge 4000]

Prints the best of several runs of: Floyd-Steinberg to 2 levels on an
EDGE x EDGE RGB array against Pillow's convert('1') (Floyd-Steinberg on the
grey picture), the same with 8 threads at once, a few other methods, and
the cost of one call on a 4x4 array.
"""

import argparse
import time
from concurrent.futures import ThreadPoolExecutor

import numpy
import PIL
from PIL import Image

import tramelle


def best(function, repeats):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        function()
        times.append(time.perf_counter() - start)
    return min(times)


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
          f"{args.edge}x{args.edge} RGB, best of {args.repeats}")
    pillow = best(lambda: image.convert("1"), args.repeats)
    ours = best(lambda: tramelle.dither(pixels, "floyd-steinberg", levels=2), args.repeats)
    print(f"  Pillow convert('1')                      {pillow * 1e3:9.1f} ms")
    print(f"  tramelle.dither floyd-steinberg 2 levels {ours * 1e3:9.1f} ms  ({pillow / ours:.1f}x)")

    grey = numpy.ascontiguousarray(pixels[:, :, 1])
    grey_image = Image.fromarray(grey)
    pillow_grey = best(lambda: grey_image.convert("1"), args.repeats)
    ours_grey = best(lambda: tramelle.dither(grey, "floyd-steinberg", levels=2), args.repeats)
    print(f"  Pillow convert('1') of a grey picture    {pillow_grey * 1e3:9.1f} ms")
    print(f"  tramelle.dither of the grey picture      {ours_grey * 1e3:9.1f} ms  "
          f"({pillow_grey / ours_grey:.1f}x)")

    for method in ("ordered", "blue64", "atkinson"):
        seconds = best(lambda: tramelle.dither(pixels, method, levels=2, size=8), args.repeats)
        print(f"  tramelle.dither {method:<24} {seconds * 1e3:9.1f} ms")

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


if __name__ == "__main__":
    main()
