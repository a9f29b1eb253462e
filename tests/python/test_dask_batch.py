"""examples/dask_batch.py on a LocalCluster of several worker processes: 50
pictures, each result the very file tramelle-cli --each writes."""

import os
import subprocess
import sys

import numpy
from PIL import Image

from conftest import run_cli, test_picture

EXAMPLE = os.path.join(os.environ.get("TRAMELLE_SOURCE_DIR", "../.."), "examples",
                       "dask_batch.py")


def test_a_folder_on_a_local_cluster_equals_the_cli(cli, tmp_path):
    pictures = tmp_path / "in"
    pictures.mkdir()
    for i in range(50):
        pixels = test_picture(12 + i % 7, 16 + i % 5, seed=i)
        Image.fromarray(pixels).save(pictures / f"p{i:02d}.{('png', 'ppm', 'bmp')[i % 3]}")
    (pictures / "notes.txt").write_text("not a picture, and not taken")
    steps = ["--levels", "3", "--size", "4", "--light", "linear"]
    done = subprocess.run(
        [sys.executable, EXAMPLE, tmp_path / "dask", pictures, "--workers", "3", "--batch", "4",
         "--method", "jarvis", "--levels", "3", "--size", "4", "--light", "linear"],
        capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert "50 of 50 pictures" in done.stdout
    code, _, err = run_cli(*steps, "--press", "jarvis", "--quiet", "--save",
                           tmp_path / "cli" / "{name}.png", "--each",
                           *sorted(pictures.glob("p*")))
    assert code == 0, err
    names = sorted(p.name for p in (tmp_path / "cli").iterdir())
    assert len(names) == 50 and sorted(p.name for p in (tmp_path / "dask").iterdir()) == names
    for name in names:
        assert (tmp_path / "dask" / name).read_bytes() == (tmp_path / "cli" / name).read_bytes(), name


def test_bad_pictures_are_listed_and_the_rest_done(tmp_path):
    pictures = tmp_path / "in"
    pictures.mkdir()
    Image.fromarray(numpy.zeros((4, 4, 3), numpy.uint8)).save(pictures / "good.png")
    (pictures / "broken.png").write_bytes(b"\x89PNG\r\n\x1a\n truncated")
    done = subprocess.run([sys.executable, EXAMPLE, tmp_path / "out", pictures, "--workers", "2"],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 2
    assert "broken.png" in done.stderr and "1 of 2 pictures" in done.stdout
    assert [p.name for p in (tmp_path / "out").iterdir()] == ["good.png"]
