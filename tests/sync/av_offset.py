#!/usr/bin/env python3
"""How far the picture is behind the sound in a recording of the show.

measure: a recording (screen and sound on one clock, as tests/sync/av_sync_test.sh makes it) is set
against a reference video of the same stretch rendered by demo-render --video --lossless, in which
picture and sound are in step by construction. The recorded sound is matched against the decoded
track and each recorded frame against the reference frames, in windows of the recording; each
gives the instant at which music time 0 would be heard or shown on the recording's clock, and the
offset is their difference: positive when the picture comes after the sound.

selftest: the same code on the reference itself, with the sound or the picture moved by known
amounts; it must read them back.

Prints the windows and counts, then "offset_ms <value>". measure exits with 3 (after a line
"disturbed: ...") when the recorded sound jumped within the recording (the sound played or was
recorded with a gap, as on a starved machine): such a recording measures the machine, not the show.
"""
import argparse
import json
import subprocess
import sys

import numpy as np

RATE = 44100          # sound analysed at this rate, mono
SIZE = (100, 75)      # frames compared at this size, grey
REF_FPS = 60          # the reference's frame rate
SOUND_WINDOW_S = 1.0  # each sound window is matched alone
WINDOW_S = 2.0        # offsets are taken per window of this length, then their median
MAX_SOUND_STRAY_S = 0.030  # a sound window this far from the others' median is off them
MAX_SOUND_STRAYS = 0.15    # more sound windows off than this: the sound skipped


def run(args):
    return subprocess.run(args, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE).stdout


def decode_sound(path, stream="a:0"):
    """Mono float samples at RATE and the time of the first one (the stream's own timestamps)."""
    raw = run(["ffmpeg", "-v", "error", "-copyts", "-i", path, "-map", "0:" + stream, "-ac", "1",
               "-ar", str(RATE), "-f", "s16le", "-"])
    samples = np.frombuffer(raw, dtype=np.int16).astype(np.float32) / 32768.0
    return samples, sound_start(path, stream)


def sound_start(path, stream):
    """The time of a stream's first sample, from its packets' timestamps once they have settled.

    A recording's sound timestamps come from the capture's estimate of the wall clock, which can
    start far off and settle only after a second or so (seen: the first 150 packets of a pulse
    capture stamped 1.5 s apart while holding 0.86 s of sound, then steady 0.62 s late). Each
    packet says where sample 0 would lie (its time less the sound before it); the median over the
    second half of the packets is where they agree. For a file with steady timestamps (the track,
    a rendered video) that is its first packet's time."""
    info = json.loads(run(["ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                           "packet=pts_time,duration_time", "-of", "json", path]))
    return settled_start([(float(p["pts_time"]), float(p["duration_time"])) for p in info.get("packets", [])
                          if "pts_time" in p and "duration_time" in p])


def settled_start(packets):
    """sound_start's rule on (time, duration) pairs."""
    zeros = []
    before = 0.0
    for time, duration in packets:
        zeros.append(time - before)
        before += duration
    return float(np.median(zeros[len(zeros) // 2:])) if zeros else 0.0


def decode_frames(path):
    """Grey frames at SIZE and their timestamps in seconds, every frame as stored (no drops, no
    repeats)."""
    w, h = SIZE
    raw = run(["ffmpeg", "-v", "error", "-copyts", "-i", path, "-map", "0:v:0", "-fps_mode",
               "passthrough", "-vf", "scale=%d:%d:flags=area,format=gray" % (w, h), "-f", "rawvideo",
               "-"])
    frames = np.frombuffer(raw, dtype=np.uint8).reshape(-1, h, w).astype(np.float32)
    info = json.loads(run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                           "frame=pts_time,best_effort_timestamp_time", "-of", "json", path]))
    times = []
    for frame in info.get("frames", []):
        t = frame.get("pts_time", frame.get("best_effort_timestamp_time"))
        times.append(float(t))
    times = np.array(times[:len(frames)], dtype=np.float64)
    return frames[:len(times)], times


def sound_anchors(sound, sound_start, track):
    """For each sound window with music in it: (recording time of its middle, the recording time at
    which music time 0 would be heard), by normalised cross-correlation against the track."""
    n = int(SOUND_WINDOW_S * RATE)
    size = 1
    while size < len(track) + n:
        size *= 2
    track_spectrum = np.fft.rfft(track, size)
    energy = np.concatenate([[0.0], np.cumsum(track.astype(np.float64) ** 2)])
    anchors = []
    for first in range(0, len(sound) - n, n // 2):
        chunk = sound[first:first + n]
        if np.sqrt(np.mean(chunk ** 2)) < 0.01:
            continue  # silence: nothing to match
        corr = np.fft.irfft(track_spectrum * np.conj(np.fft.rfft(chunk, size)), size)
        lags = len(track) - n + 1
        if lags < 1:
            break
        norm = np.sqrt(np.maximum(energy[n:n + lags] - energy[:lags], 1e-9) * np.sum(chunk ** 2))
        score = corr[:lags] / norm
        lag = int(np.argmax(score))
        if score[lag] < 0.8:
            continue  # not the track (or not only the track)
        heard_at = sound_start + first / RATE
        anchors.append((heard_at + SOUND_WINDOW_S / 2, heard_at - lag / RATE))
    return anchors


def picture_anchors(frames, times, reference, sound_zero):
    """For each picture the recording shows, at the first recorded frame that shows it, if it shows
    a distinct instant: (its recording time, the recording time at which the picture of music time
    0 would be shown). A picture stays on the screen until the next one replaces it, so only its
    first sight says when it arrived (later grabs of it, or a stall, would read it ever later).
    The search runs over 1.5 s around where the sound says the frame should be."""
    flat_ref = reference.reshape(len(reference), -1)
    anchors = []
    reach = int(1.5 * REF_FPS)
    previous = None
    for frame, t in zip(frames, times):
        repeat = previous is not None and np.mean(np.abs(frame - previous)) < 0.5
        previous = frame
        if repeat:
            continue
        guess = int(round((t - sound_zero) * REF_FPS))
        lo, hi = max(0, guess - reach), min(len(reference), guess + reach + 1)
        if hi - lo < 8:
            continue
        diff = np.mean((flat_ref[lo:hi] - frame.reshape(1, -1)) ** 2, axis=1)
        k = int(np.argmin(diff))
        best = diff[k]
        # A still picture matches many instants: only frames whose best match stands out count.
        far = np.concatenate([diff[:max(0, k - 4)], diff[k + 5:]])
        if len(far) == 0 or best > 0.25 * np.min(far):
            continue
        step = 0.0
        if 0 < k < len(diff) - 1:
            a, b, c = diff[k - 1], diff[k], diff[k + 1]
            if a + c - 2 * b > 0:
                step = max(-0.5, min(0.5, 0.5 * (a - c) / (a + c - 2 * b)))
        anchors.append((t, t - (lo + k + step) / REF_FPS))
    return anchors


def measure(frames, times, sound, sound_start, reference, track, verbose=True):
    heard = sound_anchors(sound, sound_start, track)
    if len(heard) < 3:
        raise SystemExit("av_offset: the recorded sound does not match the track (%d windows)" % len(heard))
    sound_zero = float(np.median([zero for _, zero in heard]))
    shown = picture_anchors(frames, times, reference, sound_zero)
    if len(shown) < 20:
        raise SystemExit("av_offset: too few recorded frames match the reference (%d)" % len(shown))
    start = min(t for t, _ in shown)
    windows = []
    while start <= max(t for t, _ in shown):
        end = start + WINDOW_S
        p = [zero for t, zero in shown if start <= t < end]
        s = [zero for t, zero in heard if start - 0.5 <= t < end + 0.5]
        if len(p) >= 8 and s:
            windows.append((start, len(p), 1000.0 * (np.median(p) - np.median(s))))
        start = end
    if not windows:
        raise SystemExit("av_offset: no window holds both sound and picture")
    offset = float(np.median([w[2] for w in windows]))
    spread = 1000.0 * (max(z for _, z in heard) - min(z for _, z in heard))
    # Sound windows off the rest: the sound skipped (or, once in a while, a window matched a
    # repeat of its bar elsewhere in the track, which the medians ignore).
    strays = sum(1 for _, z in heard if abs(z - sound_zero) > MAX_SOUND_STRAY_S)
    if verbose:
        print("sound windows matched: %d, spread %.1f ms, %d off the others" % (len(heard), spread, strays))
        print("pictures matched at their first sight: %d of %d recorded frames" % (len(shown), len(frames)))
        for start, count, value in windows:
            print("window at %.1f s (%d frames): %+.1f ms" % (start - windows[0][0], count, value))
    return offset, strays / len(heard)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mode", choices=["measure", "selftest"])
    parser.add_argument("--reference", required=True, help="demo-render --video --lossless output")
    parser.add_argument("--track", required=True, help="the music track (data/music/track.mp3)")
    parser.add_argument("--recording", help="measure: the recording (screen and sound on one clock)")
    args = parser.parse_args()

    reference, _ = decode_frames(args.reference)
    track, _ = decode_sound(args.track)
    track = track[:int((len(reference) / REF_FPS + 2) * RATE)]
    if args.mode == "measure":
        frames, times = decode_frames(args.recording)
        sound, sound_start = decode_sound(args.recording)
        offset, strays = measure(frames, times, sound, sound_start, reference, track)
        print("offset_ms %.1f" % offset)
        # Sound that played or was recorded with gaps (a starved machine) measures the machine.
        if strays > MAX_SOUND_STRAYS:
            print("disturbed: %.0f %% of the sound windows are off the others" % (100 * strays))
            return 3
        return 0

    # The reference as a recording starting at 0.75 s of the show: the picture's frames at their
    # own instants, the sound the track's samples from there; then the sound or the picture moved.
    first = int(0.75 * REF_FPS)
    frames = reference[first:]
    base_times = np.arange(first, len(reference)) / REF_FPS
    sound = track[int(0.75 * RATE):int(len(reference) / REF_FPS * RATE)]
    failures = 0
    for name, sound_shift, picture_shift in (("in step", 0.0, 0.0), ("sound 100 ms later", 0.100, 0.0),
                                             ("picture 60 ms later", 0.0, 0.060),
                                             ("picture 35 ms earlier", 0.0, -0.035)):
        want = 1000.0 * (picture_shift - sound_shift)
        got, _ = measure(frames, base_times + picture_shift, sound, 0.75 + sound_shift, reference, track,
                         verbose=False)
        ok = abs(got - want) <= 3.0
        failures += not ok
        print("%s: %+.1f ms, expected %+.1f ms%s" % (name, got, want, "" if ok else "  <- WRONG"))
    # Capture timestamps that start off and settle: 150 packets of 5.8 ms stamped 10 ms apart,
    # then steady. Sample 0 lies where the steady ones put it (1.5 - 150 * 0.0058 s), not at 0.
    step = 256 / 44100.0
    packets = [(i * 0.010, step) for i in range(150)] + [(1.5 + i * step, step) for i in range(1200)]
    got = settled_start(packets)
    ok = abs(got - (1.5 - 150 * step)) < 1e-6
    failures += not ok
    print("settling timestamps: sound starts at %.4f s, expected %.4f s%s" % (got, 1.5 - 150 * step,
                                                                          "" if ok else "  <- WRONG"))
    print("offset_ms %d" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
