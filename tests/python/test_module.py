"""The module's API beside the CLI comparisons: the methods listed from the
command table, Pillow images in and out, files through the picture library,
and calls from several threads at once."""

import threading

import numpy
from PIL import Image

import tramelle
from conftest import test_picture


def test_methods_are_the_rendering_commands():
    methods = tramelle.methods()
    assert list(methods)[:2] == ["ordered", "mono"]
    assert "floyd-steinberg" in methods and "blue64" in methods
    assert "matrix-view" not in methods and "source" not in methods
    assert all(isinstance(text, str) and text for text in methods.values())


def test_pillow_images_go_in_and_come_out():
    pixels = test_picture(20, 30)
    image = Image.fromarray(pixels, "RGB")
    result = tramelle.dither(image, "atkinson", levels=3)
    assert numpy.array_equal(result, tramelle.dither(pixels, "atkinson", levels=3))
    back = Image.fromarray(result)
    assert back.mode == "RGB" and back.size == (30, 20)
    grey = image.convert("L")
    assert Image.fromarray(tramelle.dither(grey, "blue16")).mode == "L"


def test_numpy_integers_are_whole_numbers():
    pixels = test_picture(8, 8)
    assert numpy.array_equal(tramelle.dither(pixels, levels=numpy.int64(3), size=numpy.uint8(4)),
                             tramelle.dither(pixels, levels=3, size=4))
    assert numpy.array_equal(tramelle.dither(pixels, levels=numpy.array([2, 3, 4])[[0, 1, 2]].tolist()),
                             tramelle.dither(pixels, levels=(2, 3, 4)))


def test_strided_views_read_as_their_copies():
    pixels = test_picture(40, 50)
    view = pixels[::2, ::-3]
    assert not view.flags.c_contiguous
    assert numpy.array_equal(tramelle.dither(view, "stucki"),
                             tramelle.dither(numpy.ascontiguousarray(view), "stucki"))
    bgr = pixels[:, :, ::-1]
    assert numpy.array_equal(tramelle.dither(bgr), tramelle.dither(bgr.copy()))


def test_files_round_trip_through_the_picture_library(tmp_path):
    pixels = test_picture(13, 17)
    for suffix in ("png", "ppm", "bmp"):
        tramelle.save(tmp_path / f"out.{suffix}", pixels)
        assert numpy.array_equal(tramelle.load(tmp_path / f"out.{suffix}"), pixels), suffix
        assert numpy.array_equal(numpy.asarray(Image.open(tmp_path / f"out.{suffix}").convert("RGB")),
                                 pixels)
    rgba = numpy.dstack([pixels, numpy.full((13, 17), 77, numpy.uint8)])
    tramelle.save(str(tmp_path / "alpha.png"), rgba)
    assert numpy.array_equal(numpy.asarray(Image.open(tmp_path / "alpha.png")), rgba)
    over_white = tramelle.load(tmp_path / "alpha.png")
    assert over_white.shape == (13, 17, 3)
    assert numpy.array_equal(tramelle.dither(over_white, "sierra"), tramelle.dither(rgba, "sierra")[:, :, :3])
    Image.fromarray(pixels).save(tmp_path / "pillow.jpg", quality=90)
    assert numpy.array_equal(tramelle.load(tmp_path / "pillow.jpg"),
                             numpy.asarray(Image.open(tmp_path / "pillow.jpg")))


def test_threads_at_once_give_the_serial_results():
    pixels = test_picture(120, 160)
    methods = list(tramelle.methods())
    methods.remove("custom")
    expected = {m: tramelle.dither(pixels, m, levels=3, size=8) for m in methods}
    failures = []

    def work(offset):
        for i in range(len(methods)):
            method = methods[(i + offset) % len(methods)]
            if not numpy.array_equal(tramelle.dither(pixels, method, levels=3, size=8),
                                     expected[method]):
                failures.append(method)

    threads = [threading.Thread(target=work, args=(k * 3,)) for k in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []


# A result's memory may come from results freed before it (the module keeps it for the next
# call): a result still held keeps its pixels while later calls of its size run, and one made
# in memory given back comes out whole and can be written.
def test_results_keep_their_pixels_while_later_calls_reuse_freed_memory():
    for method in ("floyd-steinberg", "ordered"):
        for channels in (3, 1):
            a, b = test_picture(30, 40, seed=1), test_picture(30, 40, seed=2)
            if channels == 1:
                a, b = a[:, :, 0].copy(), b[:, :, 0].copy()
            first = tramelle.dither(a, method, levels=3)
            expected = first.copy()
            for _ in range(3):
                other = tramelle.dither(b, method, levels=3)
                assert not numpy.shares_memory(other, first)
                del other
            assert numpy.array_equal(first, expected), f"{method}: a held result changed"
            del first
            again = tramelle.dither(a, method, levels=3)
            assert numpy.array_equal(again, expected), f"{method}: a result in kept memory differs"
            assert again.flags.writeable and again.flags.c_contiguous
            again[0, 0] = 1
