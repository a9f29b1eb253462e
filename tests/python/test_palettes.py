"""Palettes, mixes, strength, tone and size through the module, against
tramelle-cli with the same options: every method's result (or refusal)
equals the command line's, every form of a palette gives the palette it
names, and explain's fields are those of the --explain line."""

import pathlib
import threading

import numpy
import pytest
from PIL import Image

import tramelle
from conftest import run_cli, test_picture, write_ppm

# Rows: the keyword arguments of dither and tramelle-cli's options for them.
# Options that hold for the whole run come first, as the CLI takes them
# wherever they stand; --resize and the palette follow the picture.
ROWS = [
    ("pico8", dict(palette="pico8"), [], ["--palette", "pico8"]),
    ("gameboy-yliluoma-linear-half",
     dict(palette="gameboy", mix="yliluoma", strength=0.5, light="linear", serpentine=True),
     ["--strength", "0.5"],
     ["--palette", "gameboy", "--mix", "yliluoma", "--light", "linear", "--serpentine", "on"]),
    ("colours-nearest-quarter",
     dict(palette=[(0, 0, 0), (255, 255, 255), (200, 30, 30)], mix="nearest", strength=0.25),
     ["--strength", "0.25"], ["--palette", "#000000 #ffffff #c81e1e", "--mix", "nearest"]),
    ("chosen-5-resized-toned",
     dict(palette_from=5, resize=(30, None), brightness=0.1, contrast=0.2, gamma=1.3,
          saturation=1.5),
     ["--brightness", "0.1", "--contrast", "0.2", "--gamma", "1.3", "--saturation", "1.5"],
     ["--resize", "30x", "--palette-from", "5"]),
    ("levels-strength-cover",
     dict(levels=3, strength=0.3, resize=(16, 40), fit="cover"),
     ["--strength", "0.3", "--fit", "cover"], ["--resize", "16x40", "--levels", "3"]),
    ("levels-contain-background",
     dict(levels=(2, 3, 4), resize=(50, 12), background="#336699", size=4),
     ["--background", "#336699"], ["--resize", "50x12", "--levels", "2,3,4", "--size", "4"]),
]

CASES = [(method, *row) for method in tramelle.methods() if method != "custom" for row in ROWS]


@pytest.fixture(scope="module")
def picture(tmp_path_factory):
    folder = tmp_path_factory.mktemp("palettes")
    pixels = test_picture()
    write_ppm(folder / "in.ppm", pixels)
    return folder, pixels


@pytest.mark.parametrize("method,label,options,run_options,steps", CASES,
                         ids=[f"{c[0]}-{c[1]}" for c in CASES])
def test_every_method_equals_the_cli(cli, picture, method, label, options, run_options, steps):
    folder, pixels = picture
    out = folder / f"{method}-{label}.png"
    code, _, err = run_cli(*run_options, "--picture", folder / "in.ppm", *steps, "--press", method,
                           "--save", out)
    if code != 0:
        with pytest.raises(ValueError) as raised:
            tramelle.dither(pixels, method, **options)
        assert err == f"error: {raised.value}\n"
        return
    expected = numpy.asarray(Image.open(out).convert("RGB"))
    result = tramelle.dither(pixels, method, **options)
    assert result.dtype == numpy.uint8
    assert numpy.array_equal(result, expected), f"{method} {label} differs from tramelle-cli"


def test_palettes_are_the_cli_list_and_name_their_colours(cli):
    code, out, err = run_cli("--list-palettes")
    assert code == 0, err
    listed = [line.split()[:2] for line in out.splitlines()]
    palettes = tramelle.palettes()
    assert [[name, str(len(colours))] for name, colours in palettes.items()] == listed
    pixels = test_picture(12, 14)
    for name, colours in palettes.items():
        assert all(len(c) == 3 and all(0 <= v <= 255 for v in c) for c in colours), name
        by_name = tramelle.dither(pixels, "blue16", palette=name)
        assert numpy.array_equal(by_name, tramelle.dither(pixels, "blue16", palette=colours)), name
        used = {tuple(c) for c in by_name.reshape(-1, 3)}
        assert used <= set(colours), name
    assert palettes["bw"] == [(0, 0, 0), (255, 255, 255)]


def test_every_form_of_a_palette_gives_the_same_result(tmp_path):
    pixels = test_picture(15, 19, seed=11)
    colours = [(20, 12, 28), (68, 36, 52), (48, 52, 109), (222, 238, 214)]
    (tmp_path / "four.gpl").write_text(
        "GIMP Palette\nName: four\n#\n" + "".join(f"{r} {g} {b}\tc{i}\n"
                                                  for i, (r, g, b) in enumerate(colours)))
    (tmp_path / "four.hex").write_text("".join(f"{r:02x}{g:02x}{b:02x}\n" for r, g, b in colours))
    swatch = numpy.array([colours], numpy.uint8)
    Image.fromarray(swatch, "RGB").save(tmp_path / "four.png")
    expected = tramelle.dither(pixels, "ordered", palette=colours, size=4)
    forms = {
        "tuples": colours,
        "array": numpy.array(colours, numpy.uint8),
        "int64 array": numpy.array(colours, numpy.int64),
        "colour list": " ".join(f"#{r:02x}{g:02x}{b:02x}" for r, g, b in colours),
        "gpl path": str(tmp_path / "four.gpl"),
        "hex PathLike": tmp_path / "four.hex",
        "picture PathLike": pathlib.Path(tmp_path / "four.png"),
    }
    for label, form in forms.items():
        assert numpy.array_equal(tramelle.dither(pixels, "ordered", palette=form, size=4),
                                 expected), label
    assert not numpy.array_equal(expected, tramelle.dither(pixels, "ordered", size=4))


def test_threads_devising_one_palette_s_plans_at_once_give_the_cli_results(cli, tmp_path):
    # A palette no other test uses, so that the threads find no plans kept
    # and devise them side by side.
    pixels = test_picture(90, 70, seed=23)
    write_ppm(tmp_path / "in.ppm", pixels)
    spec = "#1a1c2c #5d275d #b13e53 #ef7d57 #ffcd75 #a7f070 #38b764 #257179 #29366f"
    methods = ["ordered", "blue64", "cluster8", "white-noise", "tile8", "random-matrix"]
    expected = {}
    for method in methods:
        out = tmp_path / f"{method}.png"
        code, _, err = run_cli("--picture", tmp_path / "in.ppm", "--size", "8", "--palette", spec,
                               "--mix", "yliluoma", "--press", method, "--save", out)
        assert code == 0, err
        expected[method] = numpy.asarray(Image.open(out).convert("RGB"))
    failures = []

    def work(offset):
        for i in range(len(methods)):
            method = methods[(i + offset) % len(methods)]
            result = tramelle.dither(pixels, method, size=8, palette=spec, mix="yliluoma")
            if not numpy.array_equal(result, expected[method]):
                failures.append(method)

    threads = [threading.Thread(target=work, args=(k,)) for k in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []


def test_a_palette_png_saved_holds_the_palette_in_order_as_the_cli_saves_it(cli, picture):
    folder, pixels = picture
    code, _, err = run_cli("--picture", folder / "in.ppm", "--palette", "c64", "--press", "blue32",
                           "--save", folder / "cli-c64.png")
    assert code == 0, err
    result = tramelle.dither(pixels, "blue32", palette="c64")
    tramelle.save(folder / "module-c64.png", result, palette="c64")
    assert (folder / "module-c64.png").read_bytes() == (folder / "cli-c64.png").read_bytes()
    saved = Image.open(folder / "module-c64.png")
    colours = tramelle.palettes()["c64"]
    assert saved.mode == "P"
    assert saved.getpalette()[:3 * len(colours)] == [v for c in colours for v in c]
    # Without the palette the PNG takes its own smallest layout, with the same pixels.
    tramelle.save(folder / "plain.png", result)
    assert numpy.array_equal(numpy.asarray(Image.open(folder / "plain.png").convert("RGB")), result)


@pytest.mark.parametrize("method,options", [("ordered", dict(levels=2)),
                                            ("floyd-steinberg", dict(levels=(2, 3, 2)))])
def test_strength_ends_are_the_plain_mapping_and_the_full_dither(method, options):
    pixels = test_picture(21, 25, seed=5)
    full = tramelle.dither(pixels, method, **options)
    assert numpy.array_equal(tramelle.dither(pixels, method, strength=1, **options), full)
    assert not numpy.array_equal(tramelle.dither(pixels, method, strength=0.0, **options), full)
    # The plain mapping decides each pixel alone: a flat area is one colour.
    flat = numpy.full((6, 6, 3), 90, numpy.uint8)
    plain = tramelle.dither(flat, method, strength=0, **options)
    assert len({tuple(c) for c in plain.reshape(-1, 3)}) == 1


def test_resize_keeps_the_brightness_of_fine_lines_and_drops_alpha():
    lines = numpy.zeros((40, 8, 3), numpy.uint8)
    lines[::2] = 255
    halved = tramelle.dither(lines, "ordered", levels=256, resize=(4, 20))
    # Away from the edges, which the filter reaches past, the lines give 188.
    assert halved.shape == (20, 4, 3) and numpy.all(halved[4:-4] == 188)
    rgba = numpy.dstack([test_picture(10, 20), numpy.full((10, 20), 200, numpy.uint8)])
    assert tramelle.dither(rgba, resize=(10, None)).shape == (5, 10, 3)
    assert tramelle.dither(rgba).shape == (10, 20, 4)
    grey = test_picture(10, 20)[:, :, 0]
    assert tramelle.dither(grey, resize=(None, 30), palette="bw").shape == (30, 60)


def explain_fields(line):
    return dict(field.split("=", 1) for field in line.split())


def triple(text):
    return None if text == "none" else tuple(int(v) for v in text.split(","))


EXPLAINED = [
    ("ordered", dict(levels=3), ["--levels", "3"], (5, 7)),
    ("ordered", dict(palette="pico8", size=8), ["--palette", "pico8", "--size", "8"], (9, 3)),
    ("blue16", dict(palette="eink-bwr", mix="yliluoma"), ["--palette", "eink-bwr", "--mix", "yliluoma"],
     (0, 28)),
    ("floyd-steinberg", dict(levels=2, light="linear"), ["--levels", "2", "--light", "linear"], (40, 28)),
    ("jarvis", dict(palette="gameboy"), ["--palette", "gameboy"], (17, 11)),
]


@pytest.mark.parametrize("method,options,steps,at", EXPLAINED,
                         ids=[f"{c[0]}-{'-'.join(c[2])}" for c in EXPLAINED])
def test_explain_fields_are_the_cli_line(cli, picture, method, options, steps, at):
    folder, pixels = picture
    x, y = at
    code, out, err = run_cli("--picture", folder / "in.ppm", *steps, "--press", method,
                             "--explain", f"{x},{y}")
    assert code == 0, err
    explained = tramelle.explain(pixels, x, y, method, **options)
    assert explained["text"] == out.strip()
    fields = explain_fields(explained["text"])
    assert explained["result"] == triple(fields["canvas"])
    assert explained["position"] == triple(fields["position"])
    if "scale" in fields:
        assert explained["scale"] == int(fields["scale"])
        for name in ("inflow", "wanted", "error"):
            assert explained[name] == triple(fields[name]), name
        assert explained["around"] == tuple(tuple(int(v) for v in pair.split(".."))
                                            for pair in fields["around"].split(","))
    else:
        assert explained["scale"] is None and explained["error"] is None
    if "entry" not in fields:
        assert explained["entry"] is None and explained["plan"] is None
        return
    assert explained["entry"] == int(fields["entry"])
    palette = tramelle.palettes()[options["palette"]]
    assert explained["colour"] == palette[explained["entry"]] == explained["result"]
    if "plan" not in fields:
        assert explained["plan"] is None
        return
    plan = [(tuple(int(run[i:i + 2], 16) for i in (1, 3, 5)), int(run.split("*")[1]))
            for run in fields["plan"].split(",")]
    assert explained["plan"] == plan
    assert all(colour in palette for colour, _ in plan)
