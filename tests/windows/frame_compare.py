#!/usr/bin/env python3
"""Compares two frames of the same size pixel by pixel.

    frame_compare.py A.png B.png [--max-pixels N --max-level L --max-outliers K --min-psnr DB]

Prints "differing pixels, largest difference in levels, pixels off by more than L, PSNR in dB" on
one line. Exits 1 when the pictures differ by more than the limits allow: more than N differing
pixels, more than K of them off by more than L levels in a channel, or a PSNR below DB (without
limits: when they differ at all); 2 when they cannot be compared. The pictures are decoded to RGBA by ffmpeg."""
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


def compare(a, b, level):
    """(differing pixels, largest channel difference, pixels off by more than level, PSNR over all
    channels; inf if equal)."""
    if a == b:
        return 0, 0, 0, math.inf
    differing = 0
    largest = 0
    outliers = 0
    squares = 0
    for i in range(0, len(a), 4):
        if a[i:i + 4] == b[i:i + 4]:
            continue
        differing += 1
        worst = 0
        for c in range(4):
            d = abs(a[i + c] - b[i + c])
            worst = max(worst, d)
            squares += d * d
        largest = max(largest, worst)
        outliers += worst > level
    mse = squares / len(a)
    return differing, largest, outliers, 10 * math.log10(255 * 255 / mse)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("a")
    parser.add_argument("b")
    parser.add_argument("--max-pixels", type=int, default=0)
    parser.add_argument("--max-level", type=int, default=0)
    parser.add_argument("--max-outliers", type=int, default=0)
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
    differing, largest, outliers, psnr = compare(a, b, args.max_level)
    print(f"{differing} {largest} {outliers} {'inf' if math.isinf(psnr) else f'{psnr:.1f}'}")
    within = differing == 0 or (differing <= args.max_pixels and outliers <= args.max_outliers and
                                psnr >= args.min_psnr)
    return 0 if within else 1


if __name__ == "__main__":
    sys.exit(main())
