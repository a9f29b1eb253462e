#!/usr/bin/python3
"""Dithers many pictures across a dask.distributed cluster with the tramelle module.

    dask_batch.py OUT_DIR INPUT... [--method NAME] [--levels N | R,G,B] [--size N]
                  [--light srgb|linear] [--serpentine] [--workers N | --scheduler ADDRESS]

Each INPUT is a folder (its .png, .jpg, .jpeg, .bmp and .ppm files) or a
picture. The pictures are dealt out in small batches; every worker loads,
dithers and saves its share through tramelle, to OUT_DIR/NAME.png (NAME the
picture's name without folder and type), so each result equals what

    tramelle-cli --picture INPUT [settings] --press METHOD --save OUT_DIR/NAME.png

writes. Without --scheduler the work runs on a LocalCluster of --workers
processes on this machine; with it, on that cluster, whose workers must see
the same paths (a shared file system, or a bucket mounted on every node) and
have the module installed (Debian's python3-tramelle). Exits with 2 when any
picture failed, after listing each with its reason.
"""

import argparse
import os
import sys

from dask.distributed import Client, LocalCluster

PICTURE_TYPES = (".png", ".jpg", ".jpeg", ".bmp", ".ppm")


def find_pictures(inputs):
    pictures = []
    for name in inputs:
        if os.path.isdir(name):
            pictures += sorted(os.path.join(name, entry) for entry in os.listdir(name)
                               if entry.lower().endswith(PICTURE_TYPES))
        else:
            pictures.append(name)
    return pictures


def target_of(picture, out_dir):
    return os.path.join(out_dir, os.path.splitext(os.path.basename(picture))[0] + ".png")


def dither_batch(pictures, out_dir, settings):
    """Runs on a worker: each picture loaded, dithered and saved. Returns the
    failures as (picture, reason); one bad picture does not stop the rest."""
    import tramelle

    method = settings.pop("method")
    failures = []
    for picture in pictures:
        try:
            result = tramelle.dither(tramelle.load(picture), method, **settings)
            # The levels and light give the PNG the palette order tramelle-cli gives it.
            tramelle.save(target_of(picture, out_dir), result,
                          levels=settings["levels"], light=settings["light"])
        except (OSError, ValueError, TypeError) as error:
            failures.append((picture, str(error)))
    return failures


def level_counts(text):
    counts = tuple(int(part) for part in text.split(","))
    if len(counts) not in (1, 3):
        raise argparse.ArgumentTypeError("needs N or R,G,B")
    return counts[0] if len(counts) == 1 else counts


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out_dir")
    parser.add_argument("inputs", nargs="+", metavar="INPUT")
    parser.add_argument("--method", default="floyd-steinberg")
    parser.add_argument("--levels", type=level_counts, default=2)
    parser.add_argument("--size", type=int, default=8)
    parser.add_argument("--light", choices=("srgb", "linear"), default="srgb")
    parser.add_argument("--serpentine", action="store_true")
    parser.add_argument("--batch", type=int, default=8, help="pictures a task (default 8)")
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--workers", type=int, default=os.cpu_count() or 1,
                       help="worker processes of the local cluster (default: one a core)")
    where.add_argument("--scheduler", help="address of a running scheduler, tcp://HOST:8786")
    args = parser.parse_args(argv)

    pictures = find_pictures(args.inputs)
    if not pictures:
        parser.error("no pictures in " + " ".join(args.inputs))
    targets = {}
    for picture in pictures:
        other = targets.setdefault(target_of(picture, args.out_dir), picture)
        if other != picture:
            parser.error(f"{other} and {picture} would both be saved to "
                         f"{target_of(picture, args.out_dir)}")
    os.makedirs(args.out_dir, exist_ok=True)
    settings = dict(method=args.method, levels=args.levels, size=args.size, light=args.light,
                    serpentine=args.serpentine)
    batches = [pictures[i:i + args.batch] for i in range(0, len(pictures), args.batch)]

    if args.scheduler:
        client, cluster = Client(args.scheduler), None
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        client = Client(cluster)
    try:
        futures = client.map(dither_batch, batches, out_dir=args.out_dir, settings=settings,
                             pure=False)
        failures = [failure for batch in client.gather(futures) for failure in batch]
    finally:
        client.close()
        if cluster is not None:
            cluster.close()

    for picture, reason in failures:
        print(f"error: {picture}: {reason}", file=sys.stderr)
    print(f"{len(pictures) - len(failures)} of {len(pictures)} pictures dithered into "
          f"{args.out_dir}")
    return 2 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
