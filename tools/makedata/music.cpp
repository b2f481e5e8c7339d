// The soundtrack: a small synthesiser that plays the arrangement (arrangement.cpp) at 150 beats
// per minute.
//
// Beat i starts at sample 17640 * i (0.4 s at 44.1 kHz), so every bass drum lands exactly on the
// show's beat table. The sections start where the show's scenes start (SceneSchedule, linked in
// from the show itself): each cut is struck to the sample, whether or not it falls on a beat. The
// encoder writes a LAME tag with its delay and padding, so a gapless decoder (libmpg123, ffmpeg)
// gives back the stream with beat 0 at sample 0.
#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "arrangement.h"
#include "common/demo_types.h"
#include "makedata.h"
#include "scenes/timeline.h"

namespace {

constexpr int SampleRate = 44100;
constexpr int SamplesPerBeat = 17640;               // 0.4 s
constexpr int SamplesPerStep = SamplesPerBeat / 4;  // a sixteenth note, 0.1 s
constexpr int SamplesPerBar = SamplesPerBeat * 4;
constexpr int TrackSamples = SampleRate * 127;  // 127 s
constexpr double Pi = 3.14159265358979323846;

// A stereo bus.
struct Bus {
    std::vector<float> left, right;
};

Bus MakeBus() {
    Bus bus;
    bus.left.assign(TrackSamples, 0.0f);
    bus.right.assign(TrackSamples, 0.0f);
    return bus;
}

Random NoiseState{0x5eed0001u};

double Noise() { return NextUniform(NoiseState) * 2.0 - 1.0; }

double NoteHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// Band-limited sawtooth step correction (polyBLEP).
double PolyBlep(double phase, double increment) {
    if (phase < increment) {
        double t = phase / increment;
        return t + t - t * t - 1.0;
    }
    if (phase > 1.0 - increment) {
        double t = (phase - 1.0) / increment;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

struct Saw {
    double phase = 0.0;
};

double NextSaw(Saw& saw, double hz) {
    double increment = hz / SampleRate;
    double value = 2.0 * saw.phase - 1.0 - PolyBlep(saw.phase, increment);
    saw.phase += increment;
    if (saw.phase >= 1.0) saw.phase -= 1.0;
    return value;
}

double NextPulse(Saw& saw, double hz, double width) {
    double increment = hz / SampleRate;
    double second = saw.phase + width;
    if (second >= 1.0) second -= 1.0;
    double a = 2.0 * saw.phase - 1.0 - PolyBlep(saw.phase, increment);
    double b = 2.0 * second - 1.0 - PolyBlep(second, increment);
    saw.phase += increment;
    if (saw.phase >= 1.0) saw.phase -= 1.0;
    return 0.5 * (a - b);
}

// Zero-delay-feedback state-variable filter (low-pass output), cutoff may change per sample.
struct Svf {
    double ic1 = 0.0, ic2 = 0.0;
};

double NextLowPass(Svf& f, double input, double cutoffHz, double resonance) {
    cutoffHz = std::min(cutoffHz, SampleRate * 0.45);
    double g = std::tan(Pi * cutoffHz / SampleRate);
    double k = 2.0 - 2.0 * resonance;
    double a1 = 1.0 / (1.0 + g * (g + k));
    double a2 = g * a1;
    double a3 = g * a2;
    double v3 = input - f.ic2;
    double v1 = a1 * f.ic1 + a2 * v3;
    double v2 = f.ic2 + a2 * f.ic1 + a3 * v3;
    f.ic1 = 2.0 * v1 - f.ic1;
    f.ic2 = 2.0 * v2 - f.ic2;
    return v2;
}

// Fixed biquad (RBJ cookbook).
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

enum BiquadKind { HighPass, BandPass, LowPass };

Biquad MakeBiquad(BiquadKind kind, double hz, double q) {
    double w = 2.0 * Pi * hz / SampleRate;
    double alpha = std::sin(w) / (2.0 * q);
    double c = std::cos(w);
    double a0 = 1.0 + alpha;
    Biquad f;
    if (kind == HighPass) {
        f.b0 = (1.0 + c) / 2.0;
        f.b1 = -(1.0 + c);
        f.b2 = (1.0 + c) / 2.0;
    } else if (kind == LowPass) {
        f.b0 = (1.0 - c) / 2.0;
        f.b1 = 1.0 - c;
        f.b2 = (1.0 - c) / 2.0;
    } else {
        f.b0 = alpha;
        f.b1 = 0.0;
        f.b2 = -alpha;
    }
    f.a1 = -2.0 * c;
    f.a2 = 1.0 - alpha;
    f.b0 /= a0;
    f.b1 /= a0;
    f.b2 /= a0;
    f.a1 /= a0;
    f.a2 /= a0;
    return f;
}

double NextBiquad(Biquad& f, double x) {
    double y = f.b0 * x + f.b1 * f.x1 + f.b2 * f.x2 - f.a1 * f.y1 - f.a2 * f.y2;
    f.x2 = f.x1;
    f.x1 = x;
    f.y2 = f.y1;
    f.y1 = y;
    return y;
}

void AddSample(Bus& bus, long index, double value, double pan) {
    if (index < 0 || index >= TrackSamples) return;
    // Constant-power pan, pan in [-1, 1].
    double angle = (pan + 1.0) * Pi / 4.0;
    bus.left[index] += static_cast<float>(value * std::cos(angle));
    bus.right[index] += static_cast<float>(value * std::sin(angle));
}

// ---------------------------------------------------------------------------------------------
// Instruments. Each renders one note into a bus starting at a sample position.

// Bass drum: a sine that falls within a few milliseconds from two octaves above to its body, a
// note of the key between 40 and 47 Hz, with a short click on top. The body sits inside the lowest
// bin of the show's spectrum (a 1024-frame window, 43 Hz a bin) from the first milliseconds, so
// the glow that follows that bin peaks with the hit; above it the bass line keeps out of the bin.
void Kick(Bus& bus, long start, double level, double bodyHz, double decaySeconds) {
    const int length = static_cast<int>(std::min(0.39, 0.1 + 2.2 * decaySeconds) * SampleRate);
    double phase = 0.0;
    Biquad click = MakeBiquad(BandPass, 3500.0, 0.8);
    for (int i = 0; i < length; ++i) {
        double t = static_cast<double>(i) / SampleRate;
        double hz = bodyHz * (1.0 + 1.6 * std::exp(-t / 0.004) + 2.0 * std::exp(-t / 0.001));
        phase += hz / SampleRate;
        double body = std::sin(2.0 * Pi * phase);
        double envelope = std::min(1.0, t / 0.0015) * std::exp(-t / decaySeconds);
        // Gone before the next beat, so that every kick starts from silence.
        double tail = static_cast<double>(length - i) / (0.03 * SampleRate);
        if (tail < 1.0) envelope *= tail;
        double value = std::tanh(1.5 * body * envelope) / std::tanh(1.5);
        double clickValue = NextBiquad(click, Noise()) * std::exp(-t / 0.004);
        AddSample(bus, start + i, level * (value + 0.5 * clickValue), 0.0);
    }
}

// Clap: three quick noise bursts and a tail through a band-pass.
void Clap(Bus& bus, long start, double level) {
    const int length = static_cast<int>(0.35 * SampleRate);
    Biquad band = MakeBiquad(BandPass, 1400.0, 1.1);
    Biquad high = MakeBiquad(HighPass, 500.0, 0.7);
    for (int i = 0; i < length; ++i) {
        double t = static_cast<double>(i) / SampleRate;
        double envelope = 0.0;
        for (int burst = 0; burst < 3; ++burst) {
            double tb = t - burst * 0.011;
            if (tb >= 0.0 && tb < 0.011) envelope = std::max(envelope, std::exp(-tb / 0.004));
        }
        if (t >= 0.022) envelope = std::max(envelope, std::exp(-(t - 0.022) / 0.07));
        double value = NextBiquad(high, NextBiquad(band, Noise())) * envelope;
        AddSample(bus, start + i, level * 2.2 * value, 0.0);
    }
}

// Snare: a tone and band-passed noise, for fills.
void Snare(Bus& bus, long start, double level) {
    const int length = static_cast<int>(0.25 * SampleRate);
    Biquad band = MakeBiquad(BandPass, 2500.0, 0.7);
    for (int i = 0; i < length; ++i) {
        double t = static_cast<double>(i) / SampleRate;
        double tone = std::sin(2.0 * Pi * 190.0 * t) * std::exp(-t / 0.04);
        double noise = NextBiquad(band, Noise()) * std::exp(-t / 0.06);
        AddSample(bus, start + i, level * (0.5 * tone + 1.4 * noise), 0.1);
    }
}

// Hi-hat: high-passed noise, closed (short) or open (longer).
void Hat(Bus& bus, long start, double level, bool open, double pan) {
    const double decay = open ? 0.09 : 0.022;
    const int length = static_cast<int>((open ? 0.35 : 0.1) * SampleRate);
    Biquad high = MakeBiquad(HighPass, 7500.0, 0.7);
    Biquad high2 = MakeBiquad(HighPass, 6000.0, 0.7);
    for (int i = 0; i < length; ++i) {
        double t = static_cast<double>(i) / SampleRate;
        double value = NextBiquad(high2, NextBiquad(high, Noise())) * std::exp(-t / decay);
        AddSample(bus, start + i, level * value, pan);
    }
}

// Crash: long bright noise wash.
void Crash(Bus& bus, long start, double level) {
    const int length = static_cast<int>(2.5 * SampleRate);
    Biquad highL = MakeBiquad(HighPass, 4000.0, 0.6);
    Biquad highR = MakeBiquad(HighPass, 4200.0, 0.6);
    for (int i = 0; i < length; ++i) {
        double t = static_cast<double>(i) / SampleRate;
        double envelope = std::exp(-t / 0.7) * std::min(1.0, t / 0.002);
        long index = start + i;
        if (index < 0 || index >= TrackSamples) continue;
        bus.left[index] += static_cast<float>(level * envelope * NextBiquad(highL, Noise()));
        bus.right[index] += static_cast<float>(level * envelope * NextBiquad(highR, Noise()));
    }
}

// Riser: noise through a band-pass that sweeps up over the given length.
void Riser(Bus& bus, long start, long length, double level) {
    Svf left, right;
    for (long i = 0; i < length; ++i) {
        double x = static_cast<double>(i) / length;
        double hz = 300.0 * std::pow(30.0, x);
        double envelope = x * x * level;
        long index = start + i;
        if (index < 0 || index >= TrackSamples) continue;
        double l = NextLowPass(left, Noise(), hz, 0.6);
        double r = NextLowPass(right, Noise(), hz * 1.03, 0.6);
        bus.left[index] += static_cast<float>(envelope * l);
        bus.right[index] += static_cast<float>(envelope * r);
    }
}

// Bass: two saws and a sub sine through a resonant low-pass with a decaying cutoff.
void Bass(Bus& bus, long start, int lengthSamples, int note, double level, double brightness) {
    Saw a, b;
    Svf filter;
    double hz = NoteHz(note);
    double subPhase = 0.0;
    const int release = static_cast<int>(0.01 * SampleRate);
    for (int i = 0; i < lengthSamples + release; ++i) {
        double t = static_cast<double>(i) / SampleRate;
        double gate = i < lengthSamples ? 1.0 : 1.0 - static_cast<double>(i - lengthSamples) / release;
        double attack = std::min(1.0, t / 0.003);
        double raw = 0.5 * NextSaw(a, hz) + 0.5 * NextSaw(b, hz * 1.006);
        double cutoff = 180.0 + brightness * 1800.0 * std::exp(-t / 0.07);
        double value = NextLowPass(filter, raw, cutoff, 0.55);
        subPhase += hz / SampleRate;
        value += 0.3 * std::sin(2.0 * Pi * subPhase);
        AddSample(bus, start + i, level * value * gate * attack, 0.0);
    }
}

// Pad chord: three detuned saws per note and side, a slow filter, soft attack and release.
void Pad(Bus& bus, long start, int lengthSamples, const std::vector<int>& notes, double level,
         double cutoffHz) {
    const double attackTime = 0.25, releaseTime = 0.6;
    const int release = static_cast<int>(releaseTime * SampleRate);
    const double detune[3] = {-0.11, 0.0, 0.13};  // semitones
    for (size_t n = 0; n < notes.size(); ++n) {
        for (int side = 0; side < 2; ++side) {
            Saw saws[3];
            for (int k = 0; k < 3; ++k) saws[k].phase = NextUniform(NoiseState);
            Svf filter;
            double hz[3];
            for (int k = 0; k < 3; ++k) {
                double spread = side == 0 ? detune[k] : -detune[k] * 0.9;
                hz[k] = NoteHz(notes[n] + spread);
            }
            std::vector<float>& out = side == 0 ? bus.left : bus.right;
            for (int i = 0; i < lengthSamples + release; ++i) {
                long index = start + i;
                if (index >= TrackSamples) break;
                double t = static_cast<double>(i) / SampleRate;
                double envelope = std::min(1.0, t / attackTime);
                if (i >= lengthSamples)
                    envelope *= std::exp(-(t - lengthSamples / double(SampleRate)) / (releaseTime / 4.0));
                double raw =
                    (NextSaw(saws[0], hz[0]) + NextSaw(saws[1], hz[1]) + NextSaw(saws[2], hz[2])) / 3.0;
                double wobble = 1.0 + 0.25 * std::sin(2.0 * Pi * 0.3 * (index / double(SampleRate)) + side);
                double value = NextLowPass(filter, raw, cutoffHz * wobble, 0.2);
                if (index >= 0) out[index] += static_cast<float>(level * envelope * value);
            }
        }
    }
}

// Pluck for arpeggios: a pulse with a fast filter envelope.
void Pluck(Bus& bus, long start, int note, double level, double brightness, double pan) {
    const int length = static_cast<int>(0.3 * SampleRate);
    Saw osc;
    Svf filter;
    double hz = NoteHz(note);
    for (int i = 0; i < length; ++i) {
        double t = static_cast<double>(i) / SampleRate;
        double envelope = std::exp(-t / 0.09) * std::min(1.0, t / 0.002);
        double cutoff = 300.0 + brightness * 5000.0 * std::exp(-t / 0.05);
        double value = NextLowPass(filter, NextPulse(osc, hz, 0.3), cutoff, 0.3);
        AddSample(bus, start + i, level * envelope * value, pan);
    }
}

// Lead: two saws with vibrato that fades in, a filter that opens on the attack.
void Lead(Bus& bus, long start, int lengthSamples, int note, double level, double pan,
          double releaseSeconds = 0.12, double detune = 1.0) {
    Saw a, b;
    Svf filter;
    double hz = NoteHz(note) * detune;
    const int release = static_cast<int>(releaseSeconds * SampleRate);
    for (int i = 0; i < lengthSamples + release; ++i) {
        double t = static_cast<double>(i) / SampleRate;
        double envelope = std::min(1.0, t / 0.01) * (0.75 + 0.25 * std::exp(-t / 0.2));
        if (i >= lengthSamples) {
            double x = 1.0 - static_cast<double>(i - lengthSamples) / release;
            envelope *= x * x;
        }
        double vibrato = 1.0 + 0.004 * std::min(1.0, t / 0.4) * std::sin(2.0 * Pi * 5.5 * t);
        double raw = 0.5 * NextSaw(a, hz * vibrato) + 0.5 * NextSaw(b, hz * vibrato * 1.004);
        double cutoff = 1200.0 + 3500.0 * std::exp(-t / 0.15);
        AddSample(bus, start + i, level * envelope * NextLowPass(filter, raw, cutoff, 0.25), pan);
    }
}

// ---------------------------------------------------------------------------------------------
// Effects.

// Ping-pong delay with filtered feedback.
void PingPongDelay(const Bus& in, Bus& out, int delaySamples, double feedback, double mix) {
    std::vector<float> lineL(delaySamples, 0.0f), lineR(delaySamples, 0.0f);
    Biquad toneL = MakeBiquad(LowPass, 3500.0, 0.7), toneR = MakeBiquad(LowPass, 3500.0, 0.7);
    int pos = 0;
    for (int i = 0; i < TrackSamples; ++i) {
        double dl = lineL[pos], dr = lineR[pos];
        out.left[i] += static_cast<float>(mix * dl);
        out.right[i] += static_cast<float>(mix * dr);
        // The left input feeds the left line; each line feeds the other side back.
        lineL[pos] = static_cast<float>(in.left[i] + feedback * NextBiquad(toneR, dr));
        lineR[pos] = static_cast<float>(in.right[i] + feedback * NextBiquad(toneL, dl));
        if (++pos == delaySamples) pos = 0;
    }
}

// Small Schroeder reverb: parallel damped combs, then allpasses, per side.
void Reverb(const Bus& in, Bus& out, double size, double mix) {
    const int combLengths[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    const int allpassLengths[4] = {556, 441, 341, 225};
    for (int side = 0; side < 2; ++side) {
        const std::vector<float>& src = side == 0 ? in.left : in.right;
        std::vector<float>& dst = side == 0 ? out.left : out.right;
        std::vector<double> wet(TrackSamples, 0.0);
        for (int c = 0; c < 8; ++c) {
            int length = combLengths[c] + side * 23;
            std::vector<double> line(length, 0.0);
            double damp = 0.0;
            int pos = 0;
            for (int i = 0; i < TrackSamples; ++i) {
                double y = line[pos];
                damp = y * 0.6 + damp * 0.4;
                line[pos] = src[i] * 0.015 + damp * size;
                wet[i] += y;
                if (++pos == length) pos = 0;
            }
        }
        for (int a = 0; a < 4; ++a) {
            int length = allpassLengths[a] + side * 23;
            std::vector<double> line(length, 0.0);
            int pos = 0;
            for (int i = 0; i < TrackSamples; ++i) {
                double buffered = line[pos];
                double x = wet[i];
                line[pos] = x + buffered * 0.5;
                wet[i] = buffered - x;
                if (++pos == length) pos = 0;
            }
        }
        for (int i = 0; i < TrackSamples; ++i) dst[i] += static_cast<float>(mix * wet[i]);
    }
}

void Mix(const Bus& in, Bus& out, double gain) {
    for (int i = 0; i < TrackSamples; ++i) {
        out.left[i] += static_cast<float>(gain * in.left[i]);
        out.right[i] += static_cast<float>(gain * in.right[i]);
    }
}

// ---------------------------------------------------------------------------------------------
// The arrangement (arrangement.cpp) played into the buses.

long BeatSample(long beat) { return beat * SamplesPerBeat; }
long MsSample(double ms) { return std::lround(ms * SampleRate / 1000.0); }

// Where a section starts and ends, in samples: its scene's window in the show's timeline.
long SectionStart(size_t section) { return MsSample(SceneSchedule[Arrangement[section].scene].startMs); }
long SectionEnd(size_t section) {
    if (section + 1 < Arrangement.size()) return SectionStart(section + 1);
    return BeatSample(LastChordBeat);
}
// The first beat at or after a sample position.
long FirstBeatFrom(long sample) { return (sample + SamplesPerBeat - 1) / SamplesPerBeat; }

// A chord of short saws, wide: the pitched part of a hit.
void Stab(Bus& bus, long start, const std::vector<int>& notes, double level, double decaySeconds) {
    const int length = static_cast<int>(std::min(3.0, decaySeconds * 7.0) * SampleRate);
    for (size_t n = 0; n < notes.size(); ++n) {
        for (int side = 0; side < 2; ++side) {
            Saw a, b;
            Svf filter;
            double hz = NoteHz(notes[n] + (side == 0 ? -0.08 : 0.08));
            std::vector<float>& out = side == 0 ? bus.left : bus.right;
            for (int i = 0; i < length; ++i) {
                long index = start + i;
                if (index < 0 || index >= TrackSamples) break;
                double t = static_cast<double>(i) / SampleRate;
                double envelope = std::min(1.0, t / 0.002) * std::exp(-t / decaySeconds);
                double raw = 0.5 * NextSaw(a, hz) + 0.5 * NextSaw(b, hz * 2.0 * 1.002);
                double cutoff = 800.0 + 5200.0 * std::exp(-t / 0.12);
                out[index] += static_cast<float>(level * envelope * NextLowPass(filter, raw, cutoff, 0.2));
            }
        }
    }
}

// A bell for the greetings: two inharmonic sine partials with a soft strike, wide.
void Bell(Bus& bus, long start, int lengthSamples, int note, double level) {
    const int length = lengthSamples + static_cast<int>(0.8 * SampleRate);
    double hz = NoteHz(note);
    for (int i = 0; i < length; ++i) {
        long index = start + i;
        if (index >= TrackSamples) break;
        double t = static_cast<double>(i) / SampleRate;
        double envelope = std::min(1.0, t / 0.004) * std::exp(-t / 0.9);
        if (i >= lengthSamples) envelope *= std::exp(-(i - lengthSamples) / (0.15 * SampleRate));
        double body = std::sin(2.0 * Pi * hz * t) +
                      0.35 * std::sin(2.0 * Pi * hz * 2.76 * t) * std::exp(-t / 0.25) +
                      0.2 * std::sin(2.0 * Pi * hz * 4.07 * t) * std::exp(-t / 0.08);
        double tremolo = 0.1 * std::sin(2.0 * Pi * 4.5 * t);
        if (index >= 0) {
            bus.left[index] += static_cast<float>(level * envelope * body * (1.0 + tremolo));
            bus.right[index] += static_cast<float>(level * envelope * body * (1.0 - tremolo));
        }
    }
}

// What the buses collect, and the bass drum positions for the side-chain.
struct Parts {
    Bus drums, bass, pads, plucks, leads, fx;
    std::vector<long> kicks;
};

// The hit on a cut: the next section's first chord struck, a crash and a low impact, all on the
// cut's sample.
void Hit(Parts& parts, long at, const Section& next) {
    const double level = 0.55 + 0.45 * next.level;
    Crash(parts.fx, at, 0.45 * level);
    Kick(parts.drums, at, 0.95 * level, NoteHz(next.kickNote), 0.12);
    parts.kicks.push_back(at);
    std::vector<int> notes = next.chords.front()->pad;
    notes.push_back(next.chords.front()->root + 12);
    Stab(parts.fx, at, notes, 0.05 * level, 0.18);
    Snare(parts.drums, at, 0.35 * level);
}

// A fill that ends on the cut: sixteenths on the cut's own grid (so it lands on the cut even
// where the cut is off the beat), rising in level, up to the stop of the last sixteenth.
void FillInto(Parts& parts, long cut, int steps, double level) {
    for (int k = steps + 1; k >= 2; --k) {
        double rise = 1.0 - static_cast<double>(k - 1) / steps;
        Snare(parts.drums, cut - static_cast<long>(k) * SamplesPerStep, level * (0.35 + 0.65 * rise));
    }
}

void PlayPhrase(Bus& bus, long phraseStart, long end, const Phrase& phrase, int transpose, double level,
                LeadVoice voice) {
    for (const MelodyNote& m : phrase) {
        long at = phraseStart + static_cast<long>(m.step) * SamplesPerStep;
        if (at >= end) continue;
        long length = std::min<long>(m.length * SamplesPerStep - 400, end - at);
        if (voice == LeadBell) {
            Bell(bus, at, static_cast<int>(length), m.note + transpose, level * 0.5);
        } else {
            // Two voices a few cents apart, panned apart: a wide lead.
            Lead(bus, at, static_cast<int>(length), m.note + transpose, level * 0.75, -0.55);
            Lead(bus, at, static_cast<int>(length), m.note + transpose, level * 0.75, 0.55, 0.12, 1.006);
        }
    }
}

void PlaySection(Parts& parts, size_t index) {
    const Section& s = Arrangement[index];
    const long start = SectionStart(index), end = SectionEnd(index);
    const long firstBeat = FirstBeatFrom(start);
    const double g = s.level;
    const bool cutNext = index + 1 < Arrangement.size();
    // Bars of the section: every four beats from its first beat; a bar cut short by less than
    // half is folded into the one before (a lengthened bar).
    const long beats = (end - BeatSample(firstBeat) + SamplesPerBeat - 1) / SamplesPerBeat;
    long barCount = (beats + 3) / 4;
    if (beats % 4 != 0 && beats % 4 <= 2 && barCount > 1) --barCount;
    const long buildFrom = barCount - s.buildBars;

    for (long bar = 0; bar < barCount; ++bar) {
        const long barBeat = firstBeat + 4 * bar;
        const long barEnd = bar + 1 == barCount ? end : BeatSample(barBeat + 4);
        const Chord& chord = *s.chords[(bar / s.barsPerChord) % s.chords.size()];
        const bool drums = bar >= s.drumsFromBar;
        const bool build = bar >= buildFrom && cutNext;
        auto step = [&](int k) { return BeatSample(barBeat) + static_cast<long>(k) * SamplesPerStep; };
        const int steps =
            static_cast<int>((barEnd - BeatSample(barBeat) + SamplesPerStep - 1) / SamplesPerStep);

        // Bass drum, on the beats of the show's beat table. None just around a cut that falls
        // between beats: the hit there is the anticipated downbeat.
        for (int k = 0; k < steps; k += 4) {
            long at = step(k);
            bool wanted = drums && (s.kick == KickFour || (s.kick == KickHalf && k % 8 == 0) ||
                                    (s.kick == KickPulse && k == 0) || (build && s.kick == KickPulse));
            if (!wanted) continue;
            if (index > 0 && at > start && at - start < MsSample(300)) continue;
            if (cutNext && at < end && end - at < MsSample(150)) continue;
            if (at == start && index > 0) continue;  // the hit is this beat's drum
            double level = s.kick == KickPulse && !build ? 0.7 : 1.0;
            Kick(parts.drums, at, level * (0.75 + 0.25 * g), NoteHz(s.kickNote), 0.05);
            parts.kicks.push_back(at);
        }
        // Hats.
        if (drums && s.hats != HatsNone) {
            for (int k = 0; k < steps; ++k) {
                bool offbeat = k % 4 == 2;
                if (offbeat) {
                    Hat(parts.drums, step(k), 0.16 * g, true, 0.45);
                } else if (s.hats == HatsSixteenths || (s.hats == HatsEighths && k % 2 == 0)) {
                    Hat(parts.drums, step(k), (k % 2 == 0 ? 0.1 : 0.065) * g, false, -0.45);
                }
            }
        }
        if (drums && s.clap) {
            for (int k = 4; k < steps; k += 8) Clap(parts.drums, step(k), 0.6 * g);
        }
        if (index == 6 && drums) {  // the rush: snare eighths
            for (int k = 2; k < steps; k += 4) Snare(parts.drums, step(k), 0.16 * g);
        }
        // Bass.
        auto bassNote = [&](int k, int length, int note, double level) {
            long at = step(k);
            if (at >= end) return;
            long samples = std::min<long>(length * SamplesPerStep - 500, end - at);
            Bass(parts.bass, at, static_cast<int>(samples), note, level * g, s.bassBrightness);
        };
        if (drums || s.bass == BassHeld) {
            for (int k = 0; k < steps; ++k) {
                int sub = k % 4, beat = k / 4;
                switch (s.bass) {
                case BassHeld:
                    if (k == 0) bassNote(0, 16, chord.root, 0.5);
                    break;
                case BassOffbeat:
                    if (sub == 2) bassNote(k, 2, chord.root, 0.5);
                    break;
                case BassRolling:
                    if (sub != 0) bassNote(k, 1, chord.root + (sub == 3 && beat % 2 == 1 ? 12 : 0), 0.45);
                    break;
                case BassDriving:
                    if (sub != 0) bassNote(k, 1, chord.root + (sub == 2 ? 12 : (sub == 3 ? 7 : 0)), 0.45);
                    break;
                case BassSyncopated:
                    if (k % 16 == 3 || k % 16 == 6 || k % 16 == 10 || k % 16 == 14)
                        bassNote(k, 2, chord.root + (k % 16 == 6 || k % 16 == 14 ? 12 : 0), 0.5);
                    break;
                case BassNone:
                    break;
                }
            }
        }
        // Pads: the bar's chord, to the end of the bar.
        if (s.padLevel > 0.0) {
            long at = BeatSample(barBeat);
            double cutoff = s.padCutoffHz * (index == 0 ? 0.6 + 0.08 * bar : 1.0);
            Pad(parts.pads, at, static_cast<int>(barEnd - at - 1500), chord.pad, s.padLevel * g, cutoff);
        }
        // Arpeggio.
        if (s.arp != ArpNone) {
            static const int rolling[16] = {0, 1, 2, 3, 2, 1, 2, 3, 0, 1, 2, 3, 2, 3, 1, 2};
            static const int rising[16] = {0, 1, 2, 3, 1, 2, 3, 0, 2, 3, 0, 1, 3, 2, 1, 0};
            for (int k = 0; k < steps; ++k) {
                if (s.arp == ArpSlow && k % 2 == 1) continue;
                const int* pattern = s.arp == ArpRising ? rising : rolling;
                int octave = s.arp == ArpHigh ? 24 : 12;
                if (s.arp == ArpRising && (k / 4) % 2 == 1) octave += 12;
                int note = chord.pad[pattern[k % 16]] + octave;
                double pan = (k % 2 == 0) ? -0.6 : 0.6;
                Pluck(parts.plucks, step(k), note, 0.085 * g, s.arpBrightness, pan);
            }
        }
        // The rise into the next cut.
        if (build) {
            Riser(parts.fx, BeatSample(barBeat), barEnd - BeatSample(barBeat), 0.3 * g);
            int stride = bar + 1 == barCount ? 1 : 2;
            for (int k = 0; k < steps; k += stride) {
                long at = step(k);
                if (end - at <= 4 * SamplesPerStep) continue;  // the fill takes the last beat
                Snare(parts.drums, at,
                      (0.08 +
                       0.1 * (static_cast<double>(bar - buildFrom) + k / 16.0) / std::max(1, s.buildBars)) *
                          g);
            }
        }
    }
    // The lead: one phrase each four bars.
    for (size_t p = 0; p < s.lead.size(); ++p) {
        long phraseStart = BeatSample(firstBeat + 16 * static_cast<long>(p));
        if (phraseStart >= end) break;
        PlayPhrase(parts.leads, phraseStart, end, *s.lead[p], s.leadTranspose, 0.08 * g, s.leadVoice);
    }
    // The cut that ends the section.
    if (cutNext) {
        FillInto(parts, end, 4, 0.3 * g);
        Hit(parts, end, Arrangement[index + 1]);
    }
}

// The master: the mix brought to a level (its power over the show) and then through a
// look-ahead peak limiter whose ceiling leaves room for the encoder's overshoot, so that the
// decoded MP3's true peak stays under -1 dBTP. The limiter's gain falls over the 2 ms before a
// peak (never at once, which would click) and recovers over 60 ms.
void Master(Bus& mix) {
    const double showRmsDb = -10.0, ceiling = std::pow(10.0, -2.8 / 20.0);
    const long showEnd = MsSample(ShowEndMs);
    // Band-limited first to what the encoder keeps (its low-pass is near 19 kHz at 192 kbit/s), so
    // that the limiter sees the peaks the decoded file will have.
    Biquad toneL = MakeBiquad(LowPass, 16000.0, 0.7), toneR = MakeBiquad(LowPass, 16000.0, 0.7);
    for (long i = 0; i < TrackSamples; ++i) {
        mix.left[i] = static_cast<float>(NextBiquad(toneL, mix.left[i]));
        mix.right[i] = static_cast<float>(NextBiquad(toneR, mix.right[i]));
    }
    double power = 0.0;
    for (long i = 0; i < showEnd; ++i)
        power += 0.5 * (mix.left[i] * mix.left[i] + mix.right[i] * mix.right[i]);
    const double rms = std::sqrt(power / showEnd);
    const double gain = rms > 0.0 ? std::pow(10.0, showRmsDb / 20.0) / rms : 1.0;
    const long n = TrackSamples, window = MsSample(2);
    std::vector<double> need(n);
    for (long i = 0; i < n; ++i) {
        double peak = gain * std::max(std::fabs(mix.left[i]), std::fabs(mix.right[i]));
        need[i] = peak > ceiling ? ceiling / peak : 1.0;
    }
    // The least gain any sample in the next window needs, recovering slowly after it.
    std::vector<double> held(n);
    const double recover = 1.0 - std::exp(-1.0 / (0.06 * SampleRate));
    std::vector<long> order;  // indices of a sliding minimum over [i, i + window)
    size_t head = 0;
    double g = 1.0;
    for (long i = 0, next = 0; i < n; ++i) {
        for (; next < std::min(n, i + window); ++next) {
            while (order.size() > head && need[order.back()] >= need[next]) order.pop_back();
            order.push_back(next);
        }
        while (order[head] < i) ++head;
        g = std::min(need[order[head]], g + (1.0 - g) * recover);
        held[i] = g;
    }
    // Averaged over the window, the gain reaches each peak's need by the peak itself.
    double sum = static_cast<double>(window);  // the samples before the start at full gain
    for (long i = 0; i < n; ++i) {
        sum += held[i] - (i >= window ? held[i - window] : 1.0);
        double smooth = std::min(sum / window, 1.0);
        mix.left[i] = static_cast<float>(mix.left[i] * gain * smooth);
        mix.right[i] = static_cast<float>(mix.right[i] * gain * smooth);
    }
}

// The last chord: struck on LastChordBeat, ringing out and gone before the show ends.
void PlayEnding(Parts& parts) {
    const long at = BeatSample(LastChordBeat);
    Kick(parts.drums, at, 1.0, NoteHz(Arrangement.back().kickNote), 0.16);
    parts.kicks.push_back(at);
    Crash(parts.fx, at, 0.35);
    Stab(parts.fx, at, FinalChord.pad, 0.05, 0.5);
    Pad(parts.pads, at, SampleRate / 2, FinalChord.pad, 0.06, 2000.0);
    Bell(parts.leads, at, SampleRate, FinalChord.pad.back() + 12, 0.04);
}

}  // namespace

// The arrangement for people: section, start, length and what plays, one line each.
void PrintArrangement() {
    static const char* const kicks[] = {"no kick", "kick on one", "kick on one and three",
                                        "kick on every beat"};
    static const char* const basses[] = {"no bass",      "held bass",    "off-beat bass",
                                         "rolling bass", "driving bass", "syncopated bass"};
    static const char* const hats[] = {"", ", off-beat hats", ", eighth hats", ", sixteenth hats"};
    static const char* const arps[] = {"", ", slow arpeggio", ", rolling arpeggio", ", rising arpeggio",
                                       ", high arpeggio"};
    std::printf("%-10s %9s %8s  %s\n", "section", "start s", "length", "what plays");
    for (size_t i = 0; i < Arrangement.size(); ++i) {
        const Section& s = Arrangement[i];
        double from = SectionStart(i) / double(SampleRate), to = SectionEnd(i) / double(SampleRate);
        char drumsFrom[48] = "";
        if (s.drumsFromBar > 0)
            std::snprintf(drumsFrom, sizeof drumsFrom, " (drums from bar %d)", s.drumsFromBar);
        std::printf("%-10s %9.3f %7.2fs  %s%s, %s%s%s, pads%s%s%s, level %.2f\n", s.name, from, to - from,
                    kicks[s.kick], drumsFrom, basses[s.bass], hats[s.hats], s.clap ? ", clap" : "",
                    arps[s.arp], s.lead.empty() ? "" : (s.leadVoice == LeadBell ? ", bell melody" : ", lead"),
                    s.buildBars > 0 && i + 1 < Arrangement.size() ? ", rising into the cut" : "", s.level);
    }
    std::printf("%-10s %9.3f %7.2fs  the last chord rings out, silent from %.1f s\n", "end",
                BeatSample(LastChordBeat) / double(SampleRate),
                (ShowEndMs - 300) / 1000.0 - LastChordBeat * 0.4, (ShowEndMs - 300) / 1000.0);
}

bool MakeMusic(const std::string& outDir) {
    NoiseState.state = 0x5eed0001u;
    Parts parts{MakeBus(), MakeBus(), MakeBus(), MakeBus(), MakeBus(), MakeBus(), {}};
    for (size_t i = 0; i < Arrangement.size(); ++i) PlaySection(parts, i);
    PlayEnding(parts);
    Bus& drums = parts.drums;
    Bus& bass = parts.bass;
    Bus& pads = parts.pads;
    Bus& plucks = parts.plucks;
    Bus& leads = parts.leads;
    Bus& fx = parts.fx;
    const std::vector<long>& kicks = parts.kicks;

    // Side-chain ducking of bass and pads by the kick.
    std::vector<float> duck(TrackSamples, 1.0f);
    for (long at : kicks) {
        for (int i = 0; i < SamplesPerBeat && at + i < TrackSamples; ++i) {
            double t = static_cast<double>(i) / SampleRate;
            double gain = 1.0 - 0.75 * std::exp(-t / 0.09);
            duck[at + i] = std::min(duck[at + i], static_cast<float>(gain));
        }
    }
    for (int i = 0; i < TrackSamples; ++i) {
        bass.left[i] *= duck[i];
        bass.right[i] *= duck[i];
        float padDuck = 0.4f + 0.6f * duck[i];
        pads.left[i] *= padDuck;
        pads.right[i] *= padDuck;
    }

    // Balance between the parts (the instruments are written at comparable raw levels).
    auto scale = [](Bus& bus, float gain) {
        for (int i = 0; i < TrackSamples; ++i) {
            bus.left[i] *= gain;
            bus.right[i] *= gain;
        }
    };
    scale(bass, 1.8f);
    scale(pads, 2.5f);
    scale(plucks, 4.5f);
    scale(leads, 6.0f);

    // Balance report for tuning: level of each part over the climax, in dB relative to
    // full scale before the final normalisation.
    if (std::getenv("MAKEDATA_MIX_REPORT")) {
        auto level = [](const Bus& bus, double gain) {
            double sum = 0.0;
            long from = SectionStart(4), to = SectionEnd(4);
            for (long i = from; i < to; ++i)
                sum += 0.5 * (bus.left[i] * bus.left[i] + bus.right[i] * bus.right[i]);
            return 10.0 * std::log10(std::max(1e-12, gain * gain * sum / (to - from)));
        };
        std::fprintf(stderr, "drums %.1f  bass %.1f  pads %.1f  plucks %.1f  leads %.1f  fx %.1f dB RMS\n",
                     level(drums, 1.0), level(bass, 1.0), level(pads, 1.4), level(plucks, 1.4),
                     level(leads, 1.6), level(fx, 1.0));
    }

    // Effects sends.
    Bus mix = MakeBus();
    Bus sends = MakeBus();
    Mix(plucks, sends, 1.0);
    Mix(leads, sends, 0.8);
    PingPongDelay(sends, mix, 3 * SamplesPerStep, 0.45, 0.45);
    Bus reverbIn = MakeBus();
    Mix(pads, reverbIn, 0.6);
    Mix(leads, reverbIn, 0.8);
    Mix(plucks, reverbIn, 0.6);
    Mix(drums, reverbIn, 0.08);
    Reverb(reverbIn, mix, 0.84, 1.0);

    Mix(drums, mix, 1.0);
    Mix(bass, mix, 1.0);
    Mix(pads, mix, 1.4);
    Mix(plucks, mix, 1.4);
    Mix(leads, mix, 1.6);
    Mix(fx, mix, 1.0);

    // The stop before each cut: the last sixteenth falls silent (tails, reverb and all), so that
    // the hit on the cut lands out of a breath.
    for (size_t i = 1; i < Arrangement.size(); ++i) {
        const long cut = SectionStart(i), from = cut - MsSample(110), ramp = MsSample(12);
        for (long k = from; k < cut; ++k) {
            double down = std::min(1.0, static_cast<double>(k - from) / ramp);
            double up = std::min(1.0, static_cast<double>(cut - k) / MsSample(1.5));
            double g = 1.0 - 0.93 * down * up;
            mix.left[k] *= static_cast<float>(g);
            mix.right[k] *= static_cast<float>(g);
        }
    }

    // The end: the last chord rings, then fades to nothing by 300 ms before the show's end, so
    // that the show stops in silence (no click in any video of it).
    const long fadeFrom = BeatSample(LastChordBeat) + MsSample(600);
    const long silentFrom = MsSample(ShowEndMs - 300);
    for (long i = fadeFrom; i < TrackSamples; ++i) {
        double x = i >= silentFrom ? 1.0 : static_cast<double>(i - fadeFrom) / (silentFrom - fadeFrom);
        double g = 0.5 + 0.5 * std::cos(Pi * x);
        mix.left[i] *= static_cast<float>(g);
        mix.right[i] *= static_cast<float>(g);
    }
    Master(mix);

    // Encode: 192 kbit/s constant rate, joint stereo, with the LAME tag for gapless decoding.
    lame_global_flags* lame = lame_init();
    if (!lame) {
        std::fprintf(stderr, "makedata: cannot start the MP3 encoder\n");
        return false;
    }
    lame_set_in_samplerate(lame, SampleRate);
    lame_set_out_samplerate(lame, SampleRate);
    lame_set_num_channels(lame, 2);
    lame_set_mode(lame, JOINT_STEREO);
    lame_set_brate(lame, 192);
    lame_set_quality(lame, 2);
    lame_set_bWriteVbrTag(lame, 1);
    if (lame_init_params(lame) < 0) {
        std::fprintf(stderr, "makedata: the MP3 encoder refused its settings\n");
        lame_close(lame);
        return false;
    }
    std::vector<unsigned char> mp3;
    const int chunk = 8192;
    std::vector<unsigned char> buffer(static_cast<size_t>(1.25 * chunk + 7200));
    for (int offset = 0; offset < TrackSamples; offset += chunk) {
        int count = std::min(chunk, TrackSamples - offset);
        int written = lame_encode_buffer_ieee_float(lame, &mix.left[offset], &mix.right[offset], count,
                                                    buffer.data(), static_cast<int>(buffer.size()));
        if (written < 0) {
            std::fprintf(stderr, "makedata: MP3 encoding failed (%d)\n", written);
            lame_close(lame);
            return false;
        }
        mp3.insert(mp3.end(), buffer.begin(), buffer.begin() + written);
    }
    int written = lame_encode_flush(lame, buffer.data(), static_cast<int>(buffer.size()));
    if (written > 0) mp3.insert(mp3.end(), buffer.begin(), buffer.begin() + written);
    // The first frame was reserved for the tag; fill it in now that the totals are known.
    std::vector<unsigned char> tag(8192);
    size_t tagSize = lame_get_lametag_frame(lame, tag.data(), tag.size());
    lame_close(lame);
    if (tagSize == 0 || tagSize > mp3.size()) {
        std::fprintf(stderr, "makedata: the encoder gave no LAME tag\n");
        return false;
    }
    std::copy(tag.begin(), tag.begin() + tagSize, mp3.begin());

    std::string path = outDir + "/music/track.mp3";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "makedata: cannot write %s\n", path.c_str());
        return false;
    }
    bool ok = std::fwrite(mp3.data(), 1, mp3.size(), file) == mp3.size();
    ok = std::fclose(file) == 0 && ok;
    if (!ok) std::fprintf(stderr, "makedata: cannot write %s\n", path.c_str());
    return ok;
}
