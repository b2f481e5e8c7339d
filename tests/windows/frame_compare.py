#!/usr/bin/env python3
"""Compares two frames of the same size pixel by pixel.

    frame_compare.py A.png B.png [--max-pixels N --max-level L --min-psnr DB]

Prints "differing pixels, largest difference in levels, PSNR in dB" on one line and exits 1 when
the pictures differ by more than the limits allow (without limits: when they differ at all), 2 when
they cannot be compared. The pictures are decoded to RGBA by ffmpeg."""
import argparse
import math
import subprocess
import sys


def decode(path):
    """(width, height, RGBA bytes) of a picture, through ffprobe and ffmpeg."""
    size = subprocess.run(
        ["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
         "stream=width,height", "-of", "csv=p=0", path],
        capture_output=True, text=True)
    if size.returncode != 0 or "," not in size.stdout:
        raise ValueError(f"{path}: not a picture ({size.stderr.strip()})")
    width, height = (int(v) for v in size.stdout.strip().split(","))
    pixels = subprocess.run(
        ["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgba", "-"],
        capture_output=True)
    if pixels.returncode != 0 or len(pixels.stdout) != width * height * 4:
        raise ValueError(f"{path}: cannot decode ({pixels.stderr.decode().strip()})")
    return width, height, pixels.stdout


def compare(a, b):
    """(differing pixels, largest channel difference, PSNR over all channels; inf if equal)."""
    if a == b:
        return 0, 0, math.inf
    differing = 0
    largest = 0
    squares = 0
    for i in range(0, len(a), 4):
        if a[i:i + 4] == b[i:i + 4]:
            continue
        differing += 1
        for c in range(4):
            d = abs(a[i + c] - b[i + c])
            largest = max(largest, d)
            squares += d * d
    mse = squares / len(a)
    return differing, largest, 10 * math.log10(255 * 255 / mse)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("a")
    parser.add_argument("b")
    parser.add_argument("--max-pixels", type=int, default=0)
    parser.add_argument("--max-level", type=int, default=0)
    parser.add_argument("--min-psnr", type=float, default=math.inf)
    args = parser.parse_args()
    try:
        wa, ha, a = decode(args.a)
        wb, hb, b = decode(args.b)
    except ValueError as error:
        print(error)
        return 2
    if (wa, ha) != (wb, hb):
        print(f"sizes differ: {wa}x{ha} and {wb}x{hb}")
        return 1
    differing, largest, psnr = compare(a, b)
    print(f"{differing} {largest} {'inf' if math.isinf(psnr) else f'{psnr:.1f}'}")
    within = differing == 0 or (differing <= args.max_pixels and largest <= args.max_level and
                                psnr >= args.min_psnr)
    return 0 if within else 1


if __name__ == "__main__":
    sys.exit(main())
