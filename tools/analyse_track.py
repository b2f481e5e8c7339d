#!/usr/bin/python3
"""Measures the soundtrack against the show: the figures the track is composed to.

    tools/analyse_track.py TRACK.mp3 [--render VIDEO.mkv] [--makedata build/tools/makedata]

The cuts come from the show's own timeline (makedata --arrangement prints the sections, which
start where the scenes start). Prints the hit points (the strongest onset near each cut and its
offset), the end's level, the loudness (ffmpeg's ebur128: integrated, range, true peak), the
spectral shares, the width, the longest stretch that repeats earlier material, and with a
lossless render (demo-render --video X.mkv --lossless --size 800x600): the per-scene loudness
against the picture's motion, the glow's lag after the bass drum and the phase in the spikeball.
"""
import argparse
import re
import subprocess
import sys

import numpy as np

RATE = 44100
BEAT = 0.4


def Decode(path):
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "f32le", "-ac", "2", "-ar", str(RATE), "-"],
                         capture_output=True, check=True).stdout
    x = np.frombuffer(raw, np.float32).reshape(-1, 2).astype(np.float64)
    return x[:, 0], x[:, 1]


def Sections(makedata):
    out = subprocess.run([makedata, "--arrangement"], capture_output=True, text=True, check=True).stdout
    sections = []
    for line in out.splitlines()[1:]:
        m = re.match(r"(\S+)\s+([0-9.]+)\s+([0-9.]+)s", line)
        if m:
            sections.append((m.group(1), float(m.group(2)), float(m.group(3))))
    return sections


def Loudness(path, start=None, end=None):
    trim = f"atrim={start}:{end}," if start is not None else ""
    err = subprocess.run(["ffmpeg", "-nostats", "-i", path, "-af", f"{trim}ebur128=peak=true", "-f", "null", "-"],
                         capture_output=True, text=True).stderr
    summary = err[err.rfind("Summary:"):]
    def value(name):
        m = re.search(name + r":\s+(-?[0-9.]+|-inf)", summary)
        return float(m.group(1)) if m else float("nan")
    return value("I"), value("LRA"), value("Peak")


def Flux(mono, window=256, hop=32):
    """Spectral flux (the sum of rising log magnitudes), one value per hop, and its times (the
    window's centre)."""
    frames = (len(mono) - window) // hop
    hann = np.hanning(window)
    idx = np.arange(window)[None, :] + hop * np.arange(frames)[:, None]
    mag = np.log1p(100.0 * np.abs(np.fft.rfft(mono[idx] * hann, axis=1)))
    flux = np.concatenate([[0.0], np.maximum(np.diff(mag, axis=0), 0.0).sum(axis=1)])
    return flux, (np.arange(frames) * hop + window / 2) / RATE


def HitPoints(mono, cuts):
    flux, times = Flux(mono)
    beats = np.arange(0, len(mono) / RATE, BEAT)
    # A beat's onset strength: the flux peak within 30 ms of it.
    beatPeaks = [flux[(times > b - 0.03) & (times < b + 0.03)].max() for b in beats[1:-2]]
    typical = np.median(beatPeaks)
    rows = []
    for cut in cuts:
        near = (times > cut - 0.15) & (times < cut + 0.15)
        k = np.argmax(np.where(near, flux, -1))
        rows.append((cut, (times[k] - cut) * 1000.0, flux[k] / typical))
    return rows


def Repeats(mono):
    """The longest stretch (in bars) whose every bar matches the bar the same distance earlier,
    for any distance of at least a bar: bars compared as log spectra (48 bands to 8 kHz, eight
    slices a bar, less the track's average bar), one bar starting at every beat."""
    hop = int(BEAT * RATE / 2)
    n = len(mono) // hop
    edges = np.geomspace(40, 8000, 49)
    freqs = np.fft.rfftfreq(4096, 1 / RATE)
    bands = [(freqs >= a) & (freqs < b) for a, b in zip(edges[:-1], edges[1:])]
    spec = []
    for i in range(n - 1):
        seg = mono[i * hop:i * hop + 4096]
        if len(seg) < 4096:
            break
        p = np.abs(np.fft.rfft(seg * np.hanning(4096))) ** 2
        spec.append([np.log10(p[b].sum() + 1e-9) for b in bands])
    spec = np.array(spec)
    beatsCount = len(spec) // 2 - 4
    bars = np.array([spec[2 * b:2 * b + 8].ravel() for b in range(beatsCount)])
    # What a bar has of its own: its difference from the track's average bar (the drums' and the
    # mix's common shape would make any two bars alike).
    bars = bars - bars.mean(axis=0, keepdims=True)
    bars /= np.linalg.norm(bars, axis=1, keepdims=True) + 1e-12
    best = (0, 0, 0)
    for lag in range(4, beatsCount):
        sim = (bars[lag:] * bars[:-lag]).sum(axis=1)
        run = 0
        for i, s in enumerate(sim):
            run = run + 1 if s >= Repeats.threshold else 0
            # A run of r beats' bars that match: r - 1 + 4 beats of music repeat.
            if run and (run + 3) / 4 > best[0]:
                best = ((run + 3) / 4.0, (i + lag - run + 1) * BEAT, lag * BEAT)
    return best


Repeats.threshold = 0.6  # the old track's looped groove reads as 20 bars at this, its drop against the groove 10 bars at 0.7


def Shares(mono):
    p = np.abs(np.fft.rfft(mono)) ** 2
    f = np.fft.rfftfreq(len(mono), 1 / RATE)
    total = p.sum()
    return p[f < 60].sum() / total, p[(f >= 1000) & (f < 4000)].sum() / total, p[f >= 4000].sum() / total


def KickTimes(mono):
    """The beats that carry a bass drum: the band below 70 Hz much louder in the 60 ms after the
    beat than in the 60 ms before it."""
    spec = np.fft.rfft(mono)
    f = np.fft.rfftfreq(len(mono), 1 / RATE)
    low = np.fft.irfft(spec * (f < 70), len(mono))
    span = int(0.06 * RATE)
    times = []
    for b in np.arange(BEAT, len(mono) / RATE - 1, BEAT):
        i = int(round(b * RATE))
        after, before = np.sum(low[i:i + span] ** 2), np.sum(low[i - span:i] ** 2)
        if after > 4 * before and after > 1e-4 * span:
            times.append(b)
    return np.array(times)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("track")
    parser.add_argument("--render")
    parser.add_argument("--motion", help="an .npz of tools/show_motion.py for the render")
    parser.add_argument("--makedata", default="build/tools/makedata")
    args = parser.parse_args()

    sections = Sections(args.makedata)
    scenes = [(name, start, start + length) for name, start, length in sections if name != "end"]
    cuts = [start for _, start, _ in scenes[1:]]
    left, right = Decode(args.track)
    end = int(122.3 * RATE)
    mono = 0.5 * (left + right)

    print("cut        onset offset   strength (x a beat's)")
    for cut, offset, strength in HitPoints(mono, cuts):
        print(f"{cut:8.3f} s  {offset:+7.1f} ms   {strength:5.2f}")
    tail = mono[int(122.0 * RATE):end]
    print(f"end: 122.0-122.3 s at {20 * np.log10(np.sqrt(np.mean(tail ** 2)) + 1e-12):.1f} dBFS RMS, "
          f"sample at 122.3 s {max(abs(left[end]), abs(right[end])):.5f}")
    integrated, lra, peak = Loudness(args.track, 0, 122.3)
    print(f"loudness {integrated:.1f} LUFS, range {lra:.1f} LU, true peak {peak:.1f} dBTP")
    below60, mid, high = Shares(mono[:end])
    print(f"power below 60 Hz {100 * below60:.1f} %, 1-4 kHz {100 * mid:.1f} %, above 4 kHz {100 * high:.2f} %")
    side = 0.5 * (left[:end] - right[:end])
    print(f"side/mid {10 * np.log10(np.sum(side ** 2) / np.sum(mono[:end] ** 2)):.1f} dB")
    bars, at, lag = Repeats(mono[:end])
    print(f"longest repeat {bars:.1f} bars ({bars * 1.6:.1f} s) from {at:.1f} s, {lag:.1f} s after its model")

    perScene = [Loudness(args.track, a, b)[0] for _, a, b in scenes]
    if args.motion:
        d = np.load(args.motion)
        t, motion, bright = d["t"], d["motion"], d["brightness"]
        m = [motion[(t > a + 0.05) & (t < b - 0.05)].mean() for _, a, b in scenes]
        r = np.corrcoef(m, perScene)[0, 1]
        print("scene       loudness LUFS  motion")
        for (name, _, _), lufs, mm in zip(scenes, perScene, m):
            print(f"{name:10s}  {lufs:8.1f}     {1000 * mm:6.1f}")
        print(f"loudness against motion, per scene: r = {r:+.2f}")
        kicks = KickTimes(mono)
        lags = []
        bassScenes = [s for s in scenes if s[0] not in ("build",)]
        for k in kicks:
            if not any(a + 0.1 < k < b - 0.3 for _, a, b in bassScenes):
                continue
            w = (t >= k - 0.05) & (t <= k + 0.2)
            if w.sum() < 3:
                continue
            lags.append(1000 * (t[w][np.argmax(bright[w])] - k))
        lags = np.array(lags)
        print(f"glow after the bass drum: median {np.median(lags):.0f} ms, {np.mean((lags >= 0) & (lags <= 40)) * 100:.0f} %"
              f" of {len(lags)} kicks within 0-40 ms")
        # The kick-locked average: the band's brightness from 3 frames before to 12 after each
        # bass drum, averaged per scene; where it peaks is the glow's lag (a single kick's peak
        # lies anywhere on the glow's plateau of 2-4 frames, moved by the scene's own motion).
        print("the band's brightness averaged over the bass drums, per scene whose glow follows the bass:")
        for name, a, b in bassScenes:
            rows = []
            for k in kicks:
                if a + 0.1 < k < b - 0.3:
                    i = np.searchsorted(t, k - 1e-6)
                    rows.append(bright[i - 3:i + 13])
            if rows:
                mean = np.mean(rows, axis=0)
                peak = (np.argmax(mean) - 3) * 1000.0 * (t[1] - t[0])
                print(f"  {name:10s} peak {peak:+4.0f} ms after the kick ({len(rows)} kicks; "
                      f"{mean[3]:.3f} on the kick, {mean.max():.3f} at the peak, {mean[-1]:.3f} 200 ms on)")
        spike = next(s for s in scenes if s[0] in ("rush",) or abs(s[1] - 110.0) < 0.01)
        w = (t > spike[1] + 0.05) & (t < spike[2] - 0.05)
        last = np.array([kicks[kicks <= x].max() if np.any(kicks <= x) else -9 for x in t[w]])
        near = np.exp(-(t[w] - last) / 0.1)
        print(f"spikeball: brightness against closeness to the last kick r = {np.corrcoef(near, bright[w])[0, 1]:+.2f}")
    else:
        print("per-scene loudness: " + ", ".join(f"{n} {l:.1f}" for (n, _, _), l in zip(scenes, perScene)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
