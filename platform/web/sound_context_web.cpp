// The sound in a browser: the page's audio context plays the decoded track, handed to it once as
// an AudioBuffer and started by an AudioBufferSourceNode at a context time and an offset (a seek or
// a pause stops it; playing again starts a new one there). The browser's audio thread then plays
// it on its own schedule, so a busy page cannot starve the sound, and nothing here needs threads
// or shared memory. The position heard now comes from the context's own report of what its
// speaker plays (getOutputTimestamp: a context time and the performance.now() it is heard at).
//
// The JavaScript side lives in Module.zuvSound, written by these functions alone.
#include <emscripten.h>

#include <cstdint>

#include "platform/sound_internal.h"

namespace {

// How far ahead of the context's current time a source is started, so that the browser's audio
// thread gets it before that instant and the first frame plays exactly at it.
constexpr double StartAheadSeconds = 0.04;

}  // namespace

// JavaScript, which clang-format would take for C++ (=== becomes == =).
// clang-format off
EM_JS(int, ZuvSoundOpen, (int rate), {
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return 0;
    var context = null;
    try {
        context = new Context({latencyHint: 'playback', sampleRate: rate});
    } catch (e) {
        try { context = new Context(); } catch (e2) { return 0; }
    }
    var gain = context.createGain();
    gain.connect(context.destination);
    Module['zuvSound'] = {context: context, gain: gain, rate: rate, buffer: null, bufferFrames: 0, source: null,
                          playing: false, when: 0, offset: 0, delta: null};
    return 1;
});

EM_JS(void, ZuvSoundClose, (), {
    var z = Module['zuvSound'];
    if (!z) return;
    if (z.source) { try { z.source.stop(); } catch (e) {} z.source.disconnect(); }
    z.context.close().catch(function () {});
    delete Module['zuvSound'];
});

// Stops the source that plays; with playing, starts one from frame `from` (the buffer made from
// the first `frames` frames of the stereo S16 PCM at `pcm` when it has fewer). A stream without
// PCM (frames 0) keeps only the schedule, so that its position runs on the context's clock.
EM_JS(void, ZuvSoundPlayFrom, (int pcm, double frames, double from, int playing, double ahead), {
    var z = Module['zuvSound'];
    if (!z) return;
    if (z.source) {
        try { z.source.stop(); } catch (e) {}
        z.source.disconnect();
        z.source = null;
    }
    z.playing = !!playing;
    if (!playing) return;
    if (frames > z.bufferFrames) {
        var buffer = z.context.createBuffer(2, frames, z.rate);
        var left = buffer.getChannelData(0), right = buffer.getChannelData(1);
        var first = pcm >> 1;
        for (var i = 0; i < frames; ++i) {
            left[i] = HEAP16[first + 2 * i] / 32768;
            right[i] = HEAP16[first + 2 * i + 1] / 32768;
        }
        z.buffer = buffer;
        z.bufferFrames = frames;
    } else if (frames === 0) {
        z.buffer = null;
        z.bufferFrames = 0;
    }
    z.when = z.context.currentTime + ahead;
    z.offset = from / z.rate;
    if (z.buffer && from < z.bufferFrames) {
        var source = z.context.createBufferSource();
        source.buffer = z.buffer;
        source.connect(z.gain);
        source.start(z.when, z.offset);
        z.source = source;
    }
});

// The stream's position heard now, in seconds. The context's report is carried forward to now and
// smoothed (its reports come once an audio callback); a jump of more than 40 ms is taken at once.
EM_JS(double, ZuvSoundHeardSeconds, (), {
    var z = Module['zuvSound'];
    if (!z || !z.playing) return -1;
    var c = z.context;
    if (c.state !== 'running') { z.delta = null; return z.offset; }
    var now = performance.now() / 1000;
    var heard;
    var stamp = typeof c.getOutputTimestamp === 'function' ? c.getOutputTimestamp() : null;
    if (stamp && stamp.performanceTime > 0) {
        heard = stamp.contextTime + (now - stamp.performanceTime / 1000);
    } else {
        heard = c.currentTime - (c.outputLatency || 0) - (c.baseLatency || 0);
    }
    var delta = heard - now;
    if (z.delta === null || Math.abs(delta - z.delta) > 0.04) z.delta = delta;
    else z.delta += 0.05 * (delta - z.delta);
    heard = now + z.delta;
    return heard < z.when ? z.offset : z.offset + (heard - z.when);
});

EM_JS(int, ZuvSoundRunning, (), {
    var z = Module['zuvSound'];
    return z && z.context.state === 'running' ? 1 : 0;
});

EM_JS(double, ZuvSoundLatencyMs, (), {
    var z = Module['zuvSound'];
    if (!z || z.context.state !== 'running') return -1;
    var output = typeof z.context.outputLatency === 'number' ? z.context.outputLatency : 0;
    var base = typeof z.context.baseLatency === 'number' ? z.context.baseLatency : 0;
    return output + base > 0 ? 1000 * (output + base) : -1;
});

EM_JS(void, ZuvSoundMute, (int muted), {
    var z = Module['zuvSound'];
    if (z) z.gain.gain.value = muted ? 0 : 1;
});
// clang-format on

bool SoundOpenContext() { return ZuvSoundOpen(Sound.mixRate) != 0; }

void SoundCloseContext() { ZuvSoundClose(); }

void SoundContextFollowStream() {
    const SoundStream& s = Sound.stream;
    const bool playing = s.open && s.started && !s.paused;
    const int64_t frames = s.open && !s.silent && s.pcm != nullptr ? SoundReadyFrames(s) : 0;
    ZuvSoundPlayFrom(int(reinterpret_cast<uintptr_t>(s.pcm)), double(frames), double(s.nextFrame),
                     playing ? 1 : 0, StartAheadSeconds);
}

double SoundContextHeardFrame() {
    const double seconds = ZuvSoundHeardSeconds();
    return seconds < 0.0 ? Sound.stream.anchorFrame : seconds * double(Sound.mixRate);
}

bool SoundContextRunning() { return ZuvSoundRunning() != 0; }

double SoundContextLatencyMs() { return ZuvSoundLatencyMs(); }

void SoundContextSetMuted(bool muted) { ZuvSoundMute(muted ? 1 : 0); }
