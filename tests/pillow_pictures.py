#!/usr/bin/python3
"""GIF and WebP files made and read by Pillow, an independent codec, for the
tests of the picture files.

  pillow_pictures.py decode FILE
      writes "WIDTH HEIGHT\n" and the first frame's RGB bytes to stdout
  pillow_pictures.py encode RAW WIDTH HEIGHT OUT KIND
      RAW holds RGB bytes; KIND is one of gif, gif-interlaced, gif-animated,
      gif-transparent (index of the first pixel's colour transparent),
      webp-lossless, webp-lossy, webp-animated (a second frame inverted)
  pillow_pictures.py frames FILE
      writes "FRAMES LOOP WIDTH HEIGHT\n" (LOOP -1 when the file states
      none), each frame's delay in milliseconds on a line, then every
      frame's RGB bytes as Pillow composes it
  pillow_pictures.py palette FILE
      writes the colour table as "rrggbb" words on one line
  pillow_pictures.py encode-frames RAW WIDTH HEIGHT OUT KIND LOOP DELAYS
      RAW holds the frames' RGB bytes one after another; KIND is gif or
      webp (lossless); LOOP -1 for none (GIF only); DELAYS d1,d2,...
"""
import sys

from PIL import Image, ImageOps


def paletted(image):
    colours = sorted(set(image.getdata()))
    if len(colours) > 256:
        raise SystemExit("more than 256 colours")
    index = {c: i for i, c in enumerate(colours)}
    p = Image.new("P", image.size)
    p.putpalette([v for c in colours for v in c])
    p.putdata([index[c] for c in image.getdata()])
    return p, index


def main():
    if sys.argv[1] == "decode":
        image = Image.open(sys.argv[2])
        image.seek(0)
        rgb = image.convert("RGB")
        sys.stdout.buffer.write(b"%d %d\n" % rgb.size + rgb.tobytes())
        return
    if sys.argv[1] == "frames":
        image = Image.open(sys.argv[2])
        loop = image.info.get("loop", -1)
        delays, pixels = [], b""
        for k in range(getattr(image, "n_frames", 1)):
            image.seek(k)
            image.load()
            delays.append(image.info.get("duration", 0))
            pixels += image.convert("RGB").tobytes()
        sys.stdout.buffer.write(b"%d %d %d %d\n" % (len(delays), loop, *image.size))
        sys.stdout.buffer.write(b"".join(b"%d\n" % d for d in delays) + pixels)
        return
    if sys.argv[1] == "palette":
        table = Image.open(sys.argv[2]).getpalette()
        print(" ".join("%02x%02x%02x" % tuple(table[i:i + 3]) for i in range(0, len(table), 3)))
        return
    if sys.argv[1] == "encode-frames":
        _, _, raw, width, height, out, kind, loop, delays = sys.argv
        size = (int(width), int(height))
        with open(raw, "rb") as f:
            data = f.read()
        frame_bytes = size[0] * size[1] * 3
        frames = [Image.frombytes("RGB", size, data[i:i + frame_bytes])
                  for i in range(0, len(data), frame_bytes)]
        options = {"save_all": True, "append_images": frames[1:],
                   "duration": [int(d) for d in delays.split(",")]}
        if int(loop) >= 0:
            options["loop"] = int(loop)
        if kind == "gif":
            colours = sorted(set(c for frame in frames for c in frame.getdata()))
            index = {c: i for i, c in enumerate(colours)}
            table = [v for c in colours for v in c]
            indexed = []
            for frame in frames:
                p = Image.new("P", frame.size)
                p.putpalette(table)
                p.putdata([index[c] for c in frame.getdata()])
                indexed.append(p)
            options["append_images"] = indexed[1:]
            indexed[0].save(out, format="GIF", **options)
        else:
            frames[0].save(out, format="WEBP", lossless=True, **options)
        return
    _, _, raw, width, height, out, kind = sys.argv
    with open(raw, "rb") as f:
        image = Image.frombytes("RGB", (int(width), int(height)), f.read())
    if kind.startswith("gif"):
        p, index = paletted(image)
        if kind == "gif":
            p.save(out)
        elif kind == "gif-interlaced":
            p.save(out, interlace=True)
        elif kind == "gif-transparent":
            p.save(out, transparency=index[image.getpixel((0, 0))])
        elif kind == "gif-animated":
            second, _ = paletted(ImageOps.invert(image))
            p.save(out, save_all=True, append_images=[second], duration=100, loop=0)
    elif kind == "webp-lossless":
        image.save(out, lossless=True)
    elif kind == "webp-lossy":
        image.save(out, quality=60)
    elif kind == "webp-animated":
        image.save(out, save_all=True, append_images=[ImageOps.invert(image)], lossless=True,
                   duration=100)
    else:
        raise SystemExit("unknown kind " + kind)


main()
