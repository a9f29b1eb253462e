#!/usr/bin/python3
"""GIF and WebP files made and read by Pillow, an independent codec, for the
tests of the picture files.

  pillow_pictures.py decode FILE
      writes "WIDTH HEIGHT\n" and the first frame's RGB bytes to stdout
  pillow_pictures.py encode RAW WIDTH HEIGHT OUT KIND
      RAW holds RGB bytes; KIND is one of gif, gif-interlaced, gif-animated,
      gif-transparent (index of the first pixel's colour transparent),
      webp-lossless, webp-lossy, webp-animated (a second frame inverted)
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
