#!/usr/bin/env python3
"""Dropouts in a recording of the show's sound: the recorded sound, 20 ms at a time, set against the
decoded track where it should be.

The recording is first placed on the track as a whole (cross-correlation of its loudest 2 s), then
each 20 ms block is matched within 10 ms either side of where the block before it matched. A block
whose best normalised correlation is below 0.9 (while the track is not quiet there) is damaged; a
dropout is a run of damaged blocks, or a jump of the match between two good blocks (a stretch
left out or played twice). Prints "blocks N damaged D dropouts K", then the time of each dropout.

    dropouts.py RECORDING TRACK
"""
import subprocess
import sys

import numpy as np

RATE = 44100
BLOCK = RATE // 50     # 20 ms
REACH = RATE // 100    # 10 ms either side
MIN_CORRELATION = 0.9
QUIET_RMS = 0.01       # the track's own quiet blocks say nothing
MAX_JUMP = 2           # samples the match may move between good blocks (rounding, resampling)


def decode(path):
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:a:0", "-ac", "1", "-ar", str(RATE),
                          "-f", "s16le", "-"], check=True, stdout=subprocess.PIPE).stdout
    return np.frombuffer(raw, dtype=np.int16).astype(np.float32) / 32768.0


def place(recording, track):
    """The lag (track index minus recording index) of the recording's loudest 2 s on the track."""
    span = 2 * RATE
    energy = np.convolve(recording ** 2, np.ones(RATE // 10), mode="valid")[::RATE // 10]
    start = int(np.argmax(energy[: max(1, (len(recording) - span) // (RATE // 10))])) * (RATE // 10)
    piece = recording[start:start + span]
    n = 1 << int(np.ceil(np.log2(len(track) + span)))
    corr = np.fft.irfft(np.fft.rfft(track, n) * np.conj(np.fft.rfft(piece, n)), n)[: len(track)]
    return int(np.argmax(corr)) - start


def match(recording, track, r, lag, reach):
    """The best normalised correlation of the block at r on the track within reach of lag, and its lag."""
    p = r + lag
    lo, hi = max(0, p - reach), min(len(track), p + BLOCK + reach)
    if hi - lo < BLOCK:
        return 0.0, lag
    got = recording[r:r + BLOCK]
    segment = track[lo:hi]
    corr = np.correlate(segment, got, mode="valid")
    window = np.convolve(segment ** 2, np.ones(BLOCK), mode="valid")
    score = corr / (np.sqrt(window * np.sum(got ** 2)) + 1e-12)
    best = int(np.argmax(score))
    return float(score[best]), lo + best - r


def main():
    recording, track = decode(sys.argv[1]), decode(sys.argv[2])
    lag = place(recording, track)
    blocks = damaged = 0
    events = []  # recording times where the sound broke
    for r in range(0, len(recording) - BLOCK, BLOCK):
        p = r + lag
        if p < 0 or p + BLOCK > len(track):
            continue
        if np.sqrt(np.mean(track[p:p + BLOCK] ** 2)) < QUIET_RMS:
            continue
        blocks += 1
        score, new_lag = match(recording, track, r, lag, REACH)
        if score < MIN_CORRELATION:
            # Perhaps the sound went on elsewhere (a stretch left out or played twice).
            score, new_lag = match(recording, track, r, lag, RATE // 2)
            if score < MIN_CORRELATION:
                damaged += 1
                events.append(r / RATE)
                continue
        if abs(new_lag - lag) > MAX_JUMP:
            events.append(r / RATE)
        lag = new_lag
    # Breaks within 100 ms of each other are one dropout.
    dropouts = []
    for t in events:
        if not dropouts or t - dropouts[-1][1] > 0.1:
            dropouts.append([t, t])
        else:
            dropouts[-1][1] = t
    print(f"blocks {blocks} damaged {damaged} dropouts {len(dropouts)}")
    for first, last in dropouts:
        print(f"dropout at {first:.2f} to {last + BLOCK / RATE:.2f} s of the recording")
    return 0 if blocks > 0 else 2


if __name__ == "__main__":
    sys.exit(main())
