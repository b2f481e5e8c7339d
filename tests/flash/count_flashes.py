#!/usr/bin/python3
"""Counts general flashes in a lossless render of the show, the way WCAG 2.3.1 defines them.

A transition is a change of at least 0.1 in relative luminance over at least a quarter of the
frame, the darker state below 0.8; a flash is a pair of opposing transitions, so a second that
holds n transitions holds n / 2 flashes. Each pixel's luminance is followed from its last extreme
(its brightest since the last rise, its darkest since the last fall), so a slow swing counts as
well as a sudden one.

    count_flashes.py VIDEO [--from S] [--to S] [--area field|frame] [--json]

prints the worst one-second window (sliding by frame), the longest run of seconds in a row with
two or more flashes each, and a table of the seconds that hold more than two.
"""
import argparse
import json
import subprocess
import sys

import numpy as np

# The picture is analysed at a quarter of 800x600 on a side: a quarter of the frame stays a
# quarter, and 200x150 pixels a frame keep a whole show's render in seconds.
WIDTH, HEIGHT = 200, 150


def Luminance(rgb):
    """Relative luminance of sRGB bytes (IEC 61966-2-1, the WCAG formula)."""
    c = rgb.astype(np.float32) / 255.0
    linear = np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)
    return linear[..., 0] * 0.2126 + linear[..., 1] * 0.7152 + linear[..., 2] * 0.0722


def Frames(video, start, end):
    """Yields (time in s, luminance) of every frame of the video between start and end."""
    probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                            "stream=r_frame_rate", "-of", "csv=p=0", video],
                           capture_output=True, text=True, check=True)
    num, den = probe.stdout.strip().split("/")
    fps = float(num) / float(den)
    command = ["ffmpeg", "-v", "error", "-i", video, "-an", "-vf", f"scale={WIDTH}:{HEIGHT}:flags=area",
               "-pix_fmt", "rgb24", "-f", "rawvideo", "-"]
    size = WIDTH * HEIGHT * 3
    with subprocess.Popen(command, stdout=subprocess.PIPE) as ffmpeg:
        index = 0
        while True:
            data = ffmpeg.stdout.read(size)
            if len(data) < size:
                break
            t = index / fps
            index += 1
            if t < start:
                continue
            if end is not None and t >= end:
                ffmpeg.kill()
                break
            yield t, Luminance(np.frombuffer(data, np.uint8).reshape(HEIGHT, WIDTH, 3))
    return fps


def Regions(area):
    """The parts of the frame a transition is judged over: the whole frame, or every field of
    view of 10 degrees (a third of the picture each way at the usual viewing distance of WCAG's
    1024x768 reference), overlapping by half, the worst of which counts."""
    if area == "frame":
        return [(slice(0, HEIGHT), slice(0, WIDTH))]
    if area == "band":
        # The picture between the letterbox bars (rows 130 to 350 of 480).
        return [(slice(HEIGHT * 130 // 480, HEIGHT * 350 // 480), slice(0, WIDTH))]
    h, w = HEIGHT // 3, WIDTH // 3
    return [(slice(y, y + h), slice(x, x + w))
            for y in range(0, HEIGHT - h + 1, h // 2) for x in range(0, WIDTH - w + 1, w // 2)]


def Transitions(frames, area="frame"):
    """Times of the transitions of the region that has the most, and the frame times seen."""
    regions = Regions(area)
    times = [[] for _ in regions]
    anchors = [None] * len(regions)
    # The show starts from black: the first frame is taken as the end of a fall.
    directions = [-1] * len(regions)
    seen = []
    for t, whole in frames:
        seen.append(t)
        for k, (rows, cols) in enumerate(regions):
            lum = whole[rows, cols]
            anchor = anchors[k]
            if anchor is None:
                anchors[k] = lum.copy()
                continue
            up = np.mean((lum - anchor >= 0.1) & (anchor < 0.8))
            down = np.mean((anchor - lum >= 0.1) & (lum < 0.8))
            if directions[k] != 1 and up >= 0.25:
                times[k].append(t)
                directions[k], anchors[k] = 1, lum.copy()
            elif directions[k] != -1 and down >= 0.25:
                times[k].append(t)
                directions[k], anchors[k] = -1, lum.copy()
            elif directions[k] == 1:
                np.maximum(anchor, lum, out=anchor)
            elif directions[k] == -1:
                np.minimum(anchor, lum, out=anchor)
    return times, seen


def Counts(times, starts):
    times = np.array(times)
    return np.array([np.count_nonzero((times >= s) & (times < s + 1.0)) / 2.0 for s in starts])


def Summary(regionTimes, seen):
    starts = np.array(seen)
    if len(starts) < 2:
        return {"worst": 0.0, "worst_at": None, "longest_run_s": 0, "seconds_over_two": [], "transitions": 0}
    # Per frame, the flashes of the one second that starts there, in the region that has most.
    counts = np.max([Counts(t, starts) for t in regionTimes], axis=0)
    worst = int(np.argmax(counts))
    # Runs of seconds in a row with two or more flashes: the window at s and those at s + 1,
    # s + 2, ... all holding two or more.
    per = max(1, int(round(1.0 / (starts[1] - starts[0]))))
    longest = 0
    for i in range(len(starts)):
        run, j = 0, i
        while j < len(starts) and counts[j] >= 2.0:
            run += 1
            j += per
        longest = max(longest, run)
    over = []
    for i in range(0, len(starts), max(1, per // 10)):
        if counts[i] > 2.0:
            over.append((float(starts[i]), float(counts[i])))
    return {"worst": float(counts[worst]), "worst_at": float(starts[worst]), "longest_run_s": longest,
            "seconds_over_two": over, "transitions": int(max(len(t) for t in regionTimes))}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("video")
    parser.add_argument("--from", dest="start", type=float, default=0.0)
    parser.add_argument("--to", dest="end", type=float, default=None)
    parser.add_argument("--json", action="store_true")
    parser.add_argument("--area", choices=["field", "band", "frame"], default="frame",
                        help="judge over the whole frame (default), the band between the bars, or every 10-degree field")
    args = parser.parse_args()
    times, seen = Transitions(Frames(args.video, args.start, args.end), args.area)
    summary = Summary(times, seen)
    if args.json:
        print(json.dumps(summary))
        return 0
    print(f"{summary['transitions']} transitions; worst second {summary['worst']:.1f} flashes "
          f"(from {summary['worst_at']:.2f} s); longest run of seconds with two or more: "
          f"{summary['longest_run_s']} s")
    for s, c in summary["seconds_over_two"][:40]:
        print(f"  {s:8.2f} s  {c:.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
