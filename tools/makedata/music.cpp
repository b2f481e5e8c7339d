// The soundtrack: a small synthesiser and a fixed arrangement at 150 beats per minute.
//
// Beat i starts at sample 17640 * i (0.4 s at 44.1 kHz), so every drum hit lands exactly on
// the show's beat table. The encoder writes a LAME tag with its delay and padding, so a gapless
// decoder (libmpg123, ffmpeg) gives back the stream with beat 0 at sample 0.
//
// Arrangement, in bars of four beats (1.6 s), each section starting on the bar line nearest to
// the scene change it follows:
//   bars  0- 7   0.0 s  intro: pads, a slow arpeggio in the delay, a soft kick on each bar
//   bars  8-15  12.8 s  drums enter: kick on every beat, hats, off-beat bass
//   bars 16-23  25.6 s  clap, rolling bass, brighter arpeggio
//   bars 24-30  38.4 s  lead melody enters over a second progression
//   bars 31-47  49.6 s  the main groove, lead call and answer
//   bars 48-55  76.8 s  breakdown: no kick, open pads and lead, a build in the last two bars
//   bars 56-68  89.6 s  the drop: everything, second lead an octave up from bar 62
//   bars 69-71 110.4 s  short intense part: high arpeggio, snare eighths
//   bars 72-75 115.2 s  finale
//   bar  76    121.6 s  the final hit, ringing out to silence by the end of the file
#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "makedata.h"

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

// Bass drum: a sine swept down from 300 Hz to a 50 Hz body within a few tens of milliseconds,
// so the low band rises at the very start of the hit, with a short click on top.
void Kick(Bus& bus, long start, double level) {
    const int length = static_cast<int>(0.36 * SampleRate);
    double phase = 0.0;
    Biquad click = MakeBiquad(BandPass, 3000.0, 0.8);
    for (int i = 0; i < length; ++i) {
        double t = static_cast<double>(i) / SampleRate;
        double hz = 50.0 + 90.0 * std::exp(-t / 0.014) + 160.0 * std::exp(-t / 0.0025);
        phase += hz / SampleRate;
        double body = std::sin(2.0 * Pi * phase);
        // Hold, decay, and gone before the next beat so that every kick starts from silence.
        double envelope = (t < 0.06 ? 1.0 : std::exp(-(t - 0.06) / 0.14));
        if (t > 0.28) envelope *= std::max(0.0, 1.0 - (t - 0.28) / 0.08);
        double value = std::tanh(1.6 * body * envelope) / std::tanh(1.6);
        double clickValue = NextBiquad(click, Noise()) * std::exp(-t / 0.003);
        AddSample(bus, start + i, level * (value + 0.35 * clickValue), 0.0);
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
          double releaseSeconds = 0.12) {
    Saw a, b;
    Svf filter;
    double hz = NoteHz(note);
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
// The arrangement.

long BarStart(int bar) { return static_cast<long>(bar) * SamplesPerBar; }
long StepStart(int bar, int step) { return BarStart(bar) + static_cast<long>(step) * SamplesPerStep; }

// Chords (pad voicings) and bass roots.
struct Chord {
    std::vector<int> pad;
    int root;  // bass note
};

const Chord ChordAm{{57, 60, 64, 67}, 45};
const Chord ChordF{{53, 57, 60, 64}, 41};
const Chord ChordC{{55, 60, 64, 67}, 48};
const Chord ChordG{{55, 59, 62, 67}, 43};
const Chord ChordEm{{52, 55, 59, 64}, 40};
const Chord ChordDm{{53, 57, 62, 65}, 38};

// First progression (intro to the torus) and the second (from the tunnel on).
const Chord* const ProgressionA[4] = {&ChordAm, &ChordF, &ChordC, &ChordG};
const Chord* const ProgressionB[4] = {&ChordF, &ChordG, &ChordEm, &ChordAm};
const Chord* const ProgressionC[4] = {&ChordDm, &ChordF, &ChordG, &ChordAm};

// Melodies: (step within the phrase of four bars, note, length in steps).
struct MelodyNote {
    int step, note, length;
};

const MelodyNote MelodyCall[] = {
    {0, 76, 3},  {3, 74, 3},  {6, 72, 2},  {8, 69, 4},  {12, 72, 2}, {14, 74, 2}, {16, 72, 3}, {19, 69, 3},
    {22, 65, 2}, {24, 69, 6}, {30, 72, 2}, {32, 67, 3}, {35, 72, 3}, {38, 76, 2}, {40, 79, 4}, {44, 76, 2},
    {46, 74, 2}, {48, 74, 6}, {54, 71, 2}, {56, 67, 4}, {60, 71, 2}, {62, 74, 2},
};
const MelodyNote MelodyAnswer[] = {
    {0, 77, 3},  {3, 76, 3},  {6, 74, 2},   {8, 72, 4},  {12, 69, 4}, {16, 74, 3}, {19, 72, 3},
    {22, 71, 2}, {24, 67, 4}, {28, 71, 2},  {30, 74, 2}, {32, 76, 6}, {38, 79, 2}, {40, 83, 4},
    {44, 79, 2}, {46, 76, 2}, {48, 81, 12}, {60, 76, 2}, {62, 79, 2},
};

template <size_t N>
void PlayMelody(Bus& bus, int firstBar, const MelodyNote (&melody)[N], int transpose, double level,
                double pan, int maxBars = 4) {
    for (const MelodyNote& m : melody) {
        if (m.step >= maxBars * 16) continue;
        int bar = firstBar + m.step / 16;
        Lead(bus, StepStart(bar, m.step % 16), m.length * SamplesPerStep - 400, m.note + transpose, level,
             pan);
    }
}

const Chord& ChordAt(int bar) {
    if (bar < 8) return *ProgressionA[(bar / 2) % 4];  // intro: two bars per chord
    if (bar < 24) return *ProgressionA[bar % 4];
    if (bar < 48) return *ProgressionB[(bar - 24) % 4];
    if (bar < 56) return *ProgressionC[((bar - 48) / 2) % 4];  // breakdown: two bars per chord
    return *ProgressionB[(bar - 56) % 4];  // the drop and the finale, under the answer phrase
}

}  // namespace

bool MakeMusic(const std::string& outDir) {
    NoiseState.state = 0x5eed0001u;
    Bus drums = MakeBus(), bass = MakeBus(), pads = MakeBus(), plucks = MakeBus(), leads = MakeBus(),
        fx = MakeBus();
    std::vector<long> kicks;  // sample positions, for the side-chain ducking

    const int lastBar = 76;
    for (int bar = 0; bar <= lastBar; ++bar) {
        const Chord& chord = ChordAt(bar);
        const bool intro = bar < 8;
        const bool breakdown = bar >= 48 && bar < 56;
        const bool build = bar >= 54 && bar < 56;
        const bool driving = !intro && !breakdown && bar < lastBar;
        const bool finalBar = bar == lastBar;

        // Kick.
        if (driving) {
            for (int beat = 0; beat < 4; ++beat) {
                long at = StepStart(bar, beat * 4);
                Kick(drums, at, 1.0);
                kicks.push_back(at);
            }
        } else if (intro || (breakdown && !build && bar % 2 == 0) || finalBar) {
            double level = intro ? 0.8 : (finalBar ? 1.0 : 0.8);
            Kick(drums, BarStart(bar), level);
            kicks.push_back(BarStart(bar));
        }

        // Crash on section starts.
        if (bar == 8 || bar == 16 || bar == 24 || bar == 31 || bar == 48 || bar == 56 || bar == 64 ||
            bar == 69 || bar == 72 || finalBar) {
            Crash(fx, BarStart(bar), finalBar ? 0.4 : 0.25);
        }

        // Hats.
        if (driving) {
            for (int step = 0; step < 16; ++step) {
                bool offbeat = step % 4 == 2;
                bool denseHats = bar >= 16 && !(bar >= 39 && bar < 40);
                if (offbeat) {
                    Hat(drums, StepStart(bar, step), 0.17, true, 0.2);
                } else if (denseHats || step % 2 == 0) {
                    double accent = step % 2 == 0 ? 0.1 : 0.06;
                    Hat(drums, StepStart(bar, step), accent, false, -0.3);
                }
            }
        }
        if (intro && bar >= 4) {
            for (int beat = 0; beat < 4; ++beat) Hat(drums, StepStart(bar, beat * 4 + 2), 0.06, false, 0.4);
        }

        // Clap on two and four, snare fills.
        if (driving && bar >= 16) {
            Clap(drums, StepStart(bar, 4), 0.45);
            Clap(drums, StepStart(bar, 12), 0.45);
        }
        if (bar == 30 || bar == 47 || bar == 63 || bar == 71) {
            for (int step = 8; step < 16; ++step)
                Snare(drums, StepStart(bar, step), 0.18 + 0.03 * (step - 8));
        }
        if (bar >= 69 && bar <= 71) {
            for (int step = 0; step < 8; step += 2) Snare(drums, StepStart(bar, step), 0.22);
        }
        if (build) {
            // A roll that speeds up: eighths, then sixteenths.
            int stride = bar == 54 ? 2 : 1;
            for (int step = 0; step < 16; step += stride) {
                double rise = (bar - 54) * 16 + step;
                Snare(drums, StepStart(bar, step), 0.1 + 0.008 * rise);
            }
        }
        if (bar == 7 || bar == 23 || bar == 55 || bar == 68)
            Riser(fx, BarStart(bar), SamplesPerBar, bar == 55 ? 0.5 : 0.35);
        if (bar == 54) Riser(fx, BarStart(bar), SamplesPerBar * 2, 0.45);

        // Bass.
        if (driving) {
            bool rolling = bar >= 16;
            for (int beat = 0; beat < 4; ++beat) {
                if (rolling) {
                    for (int sub = 1; sub < 4; ++sub) {
                        int note = chord.root + (sub == 3 && beat % 2 == 1 ? 12 : 0);
                        Bass(bass, StepStart(bar, beat * 4 + sub), SamplesPerStep - 600, note, 0.42,
                             bar >= 56 ? 0.8 : 0.55);
                    }
                } else {
                    Bass(bass, StepStart(bar, beat * 4 + 2), 2 * SamplesPerStep - 900, chord.root, 0.45, 0.4);
                }
            }
        }
        if (finalBar) {
            // The last note: a sub-bass A that dies away over a few seconds.
            double phase = 0.0;
            for (int i = 0; i < 5 * SampleRate; ++i) {
                double t = static_cast<double>(i) / SampleRate;
                phase += NoteHz(33) / SampleRate;
                // Swells in under the kick's body so the hit itself starts clean.
                double envelope = std::min(1.0, t / 0.12) * std::exp(-t / 0.9);
                AddSample(bass, BarStart(bar) + i, 0.6 * envelope * std::sin(2.0 * Pi * phase), 0.0);
            }
        }

        // Pads.
        bool padHere = !(bar >= 69 && bar <= 71);
        if (padHere && (!intro || bar % 2 == 0)) {
            int length = intro || breakdown ? 2 * SamplesPerBar : SamplesPerBar;
            if (breakdown && bar % 2 == 1) length = 0;
            double cutoff = intro ? 500.0 + 180.0 * bar : (breakdown ? 2200.0 : 1600.0);
            double level = intro ? 0.05 : (breakdown ? 0.065 : 0.045);
            if (finalBar) {
                length = 2 * SamplesPerBar;
                level = 0.06;
                cutoff = 1800.0;
            }
            if (length > 0)
                Pad(pads, BarStart(bar), length - 2000, finalBar ? ChordAm.pad : chord.pad, level, cutoff);
        }

        // Arpeggio plucks.
        if (!finalBar) {
            static const int pattern[16] = {0, 1, 2, 3, 2, 1, 2, 3, 0, 1, 2, 3, 2, 3, 1, 2};
            bool high = bar >= 69 && bar <= 71;
            bool sparse = intro;
            double brightness = intro ? 0.15 + 0.05 * bar : (breakdown ? 0.5 : (high ? 1.0 : 0.7));
            double level = intro ? 0.09 : 0.08;
            for (int step = 0; step < 16; ++step) {
                if (sparse && step % 2 == 1) continue;
                if (bar >= 8 && bar < 16 && step % 4 == 0) continue;  // leave room for the kick
                int note = chord.pad[pattern[step]] + 12 + (high ? 12 : 0);
                double pan = (step % 2 == 0) ? -0.35 : 0.35;
                Pluck(plucks, StepStart(bar, step), note, level, brightness, pan);
            }
        }
    }

    // Lead melodies: call and answer in phrases of four bars.
    for (int bar = 24; bar + 4 <= 31; bar += 4) PlayMelody(leads, bar, MelodyCall, 0, 0.07, 0.0);
    PlayMelody(leads, 28, MelodyAnswer, 0, 0.07, 0.0, 3);
    for (int bar = 31; bar + 4 <= 48; bar += 8) {
        PlayMelody(leads, bar, MelodyCall, 0, 0.08, 0.0);
        if (bar + 8 <= 48) PlayMelody(leads, bar + 4, MelodyAnswer, 0, 0.08, 0.0);
    }
    PlayMelody(leads, 48, MelodyCall, -12, 0.08, 0.0);
    PlayMelody(leads, 52, MelodyAnswer, -12, 0.08, 0.0, 2);
    for (int bar = 56; bar + 4 <= 69; bar += 8) {
        PlayMelody(leads, bar, MelodyCall, 0, 0.08, -0.1);
        if (bar + 8 <= 69) PlayMelody(leads, bar + 4, MelodyAnswer, 0, 0.08, -0.1);
    }
    for (int bar = 64; bar + 4 <= 69; bar += 4) PlayMelody(leads, bar, MelodyAnswer, 12, 0.045, 0.3);
    PlayMelody(leads, 72, MelodyAnswer, 0, 0.085, 0.0);
    PlayMelody(leads, 72, MelodyAnswer, 12, 0.04, 0.25);
    Lead(leads, BarStart(76), SamplesPerBar, 81, 0.06, 0.0, 1.6);
    Lead(leads, BarStart(76), SamplesPerBar, 76, 0.05, 0.2, 1.6);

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
    scale(plucks, 3.5f);
    scale(leads, 4.0f);

    // Balance report for tuning: level of each part over the drop (bars 56-63), in dB relative to
    // full scale before the final normalisation.
    if (std::getenv("MAKEDATA_MIX_REPORT")) {
        auto level = [](const Bus& bus, double gain) {
            double sum = 0.0;
            long from = BarStart(56), to = BarStart(64);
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

    // Fade the tail to silence over the last two seconds, then normalise to -1.5 dBFS.
    const int fadeStart = TrackSamples - 2 * SampleRate;
    for (int i = fadeStart; i < TrackSamples; ++i) {
        double g = 1.0 - static_cast<double>(i - fadeStart) / (TrackSamples - fadeStart);
        mix.left[i] *= static_cast<float>(g * g);
        mix.right[i] *= static_cast<float>(g * g);
    }
    double peak = 0.0;
    for (int i = 0; i < TrackSamples; ++i) {
        peak = std::max(peak, static_cast<double>(std::fabs(mix.left[i])));
        peak = std::max(peak, static_cast<double>(std::fabs(mix.right[i])));
    }
    // Gentle saturation on the master: rounds off the kick's peaks so the whole mix sits a few
    // decibels louder without clipping.
    if (peak > 0.0) {
        const double drive = 1.6;
        double newPeak = 0.0;
        for (int i = 0; i < TrackSamples; ++i) {
            mix.left[i] = static_cast<float>(std::tanh(drive * mix.left[i] / peak));
            mix.right[i] = static_cast<float>(std::tanh(drive * mix.right[i] / peak));
            newPeak = std::max({newPeak, static_cast<double>(std::fabs(mix.left[i])),
                                static_cast<double>(std::fabs(mix.right[i]))});
        }
        peak = newPeak;
    }
    const double target = std::pow(10.0, -1.5 / 20.0);
    const double gain = peak > 0.0 ? target / peak : 1.0;
    for (int i = 0; i < TrackSamples; ++i) {
        mix.left[i] = static_cast<float>(mix.left[i] * gain);
        mix.right[i] = static_cast<float>(mix.right[i] * gain);
    }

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
