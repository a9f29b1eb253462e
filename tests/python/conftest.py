"""Shared pieces of the module's tests: the built tramelle-cli, pictures
written and read without the module, and one CLI run."""

import os
import subprocess

import numpy
import pytest

CLI = os.environ.get("TRAMELLE_CLI", "")


@pytest.fixture(scope="session")
def cli():
    if not os.access(CLI, os.X_OK):
        pytest.fail("TRAMELLE_CLI must name the built tramelle-cli (CTest sets it)")
    return CLI


def run_cli(*args):
    """Runs tramelle-cli; returns (exit code, stdout, stderr) as text."""
    done = subprocess.run([CLI, *map(str, args)], capture_output=True, text=True, timeout=120)
    return done.returncode, done.stdout, done.stderr


def write_ppm(path, pixels):
    height, width, _ = pixels.shape
    with open(path, "wb") as file:
        file.write(b"P6\n%d %d\n255\n" % (width, height))
        file.write(numpy.ascontiguousarray(pixels).tobytes())


def read_ppm(path):
    with open(path, "rb") as file:
        data = file.read()
    magic, width, height, top, rest = data.split(maxsplit=4)
    assert magic == b"P6" and top == b"255", path
    return numpy.frombuffer(rest, numpy.uint8).reshape(int(height), int(width), 3)


def test_picture(height=29, width=41, seed=7):
    """A colour picture with smooth ramps and noise, so that every level and
    threshold of a method is reached somewhere."""
    rng = numpy.random.default_rng(seed)
    y, x = numpy.mgrid[0:height, 0:width]
    ramps = numpy.stack([x * 255 / (width - 1), y * 255 / (height - 1), (x + y) * 255 / (width + height - 2)], axis=-1)
    noisy = ramps + rng.integers(-24, 25, ramps.shape)
    return numpy.clip(noisy, 0, 255).astype(numpy.uint8)


test_picture.__test__ = False
