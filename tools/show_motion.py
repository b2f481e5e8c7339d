#!/usr/bin/python3
"""Per-frame figures of a lossless render of the show, for scoring the soundtrack to the picture.

    show_motion.py VIDEO OUT.npz

writes, per frame: its time (s), the band's mean relative luminance, and the motion (the mean
absolute change of luminance from the frame before, in the band).
"""
import sys

import numpy as np

sys.path.insert(0, __file__.rsplit("/", 2)[0] + "/tests/flash")
from count_flashes import Frames, HEIGHT  # noqa: E402

rows = slice(HEIGHT * 130 // 480, HEIGHT * 350 // 480)
times, brightness, motion = [], [], []
previous = None
for t, lum in Frames(sys.argv[1], 0.0, None):
    band = lum[rows]
    times.append(t)
    brightness.append(float(band.mean()))
    motion.append(0.0 if previous is None else float(np.abs(band - previous).mean()))
    previous = band
np.savez(sys.argv[2], t=np.array(times), brightness=np.array(brightness), motion=np.array(motion))
