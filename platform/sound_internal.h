// The sound layer's own record and the helpers its files share (platform only: the public API is
// platform/sound.h).
//
// The layer plays one stream at a time (the show has one track). Positions are kept in sample
// frames of the mix rate. Three outputs share one model:
//   Device  - the audio callback hands frames to the sound card; the position is derived from the
//             frames handed over, less the output's latency (the sound system's own report where
//             it gives one, else the device's buffering), and smoothed between callbacks with the
//             monotonic clock.
//   Silent  - no callback; a playing stream's position runs on the monotonic clock.
//   Manual  - the position moves only by seeks.
// In a browser the Device output is the page's audio context instead of SDL's callback: the track
// is handed to it once as a buffer and the browser schedules it (no samples are made on the page's
// thread); the position is read from the context's own clock of what the speaker plays.
// With the Device output the audio callback runs on SDL's audio thread with the device locked; see
// SoundStream for what it shares with the calls of the layer.
#pragma once

#include <SDL.h>
#include <kiss_fftr.h>

#include <chrono>
#include <cstdint>

#include "platform/sound.h"

constexpr int SoundDefaultMixRate = 44100;
constexpr int SoundDeviceBufferFrames = 1024;

// The one stream. Its PCM (pcm, frameCount) and its open/silent/started/paused flags are written
// only by the calls of this layer, which come from the main thread; the audio callback reads them.
// The callback writes the position fields (nextFrame and the anchor), so those are only touched
// with the device locked.
struct SoundStream {
    bool open = false;
    bool silent = false;     // no PCM at all: the position runs over silence
    int16_t* pcm = nullptr;  // interleaved stereo S16 at the mix rate (malloc, owned unless live)
    int64_t frameCount = 0;
    SoundLiveTrack* live = nullptr;  // the decode still filling pcm (which it owns), or nullptr
    // Playback state.
    bool started = false;  // SoundStreamPlay was called (the stream has its channel)
    bool paused = true;
    int64_t nextFrame = 0;           // next frame to hand to the device (Device output)
    int64_t seekFloorFrame = 0;      // the position never reads earlier than the last seek target
    double anchorFrame = 0.0;        // position at anchorTimeNs
    int64_t anchorTimeNs = 0;        // monotonic time of anchorFrame
    bool anchorRunning = false;      // the position advances from the anchor with time
    double lastReportedFrame = 0.0;  // keeps the reported position monotonic between seeks
};

// What the sound system reported of its output latency: the last few reports, each with the
// frames handed to the device until then and the instant it came. Written by the reporting thread,
// read by the audio callback, both with the device locked.
constexpr int SoundLatencyReportCount = 9;
constexpr int64_t SoundLatencyReportMaxAgeNs = 2000000000;  // older reports are not used

struct SoundLatencyReport {
    int64_t handedFrames = 0;  // frames handed to the device before the report came
    double latencyFrames = 0.0;
    int64_t timeNs = 0;
};

struct SoundLatencyState {
    bool reporting = false;  // a report source was started for the device
    SoundLatencyReport reports[SoundLatencyReportCount];
    int reportCount = 0;
    int nextReport = 0;
    int64_t handedFrames = 0;  // every frame the callback handed to the device, silence included
};

struct SoundSpectrumState {
    bool active = false;
    kiss_fftr_cfg plan = nullptr;
    float hann[SoundSpectrumWindow] = {};
    float hannScale = 0.0f;  // turns an FFT magnitude into the amplitude of a sine
    float bins[SoundSpectrumBins] = {};
};

// Everything the sound layer owns. SoundClose releases the device and the FFT plan and puts the
// whole record back to these values (only the handle count goes on).
struct PlatformSoundState {
    bool ready = false;  // between SoundInit and SoundClose
    SoundOutput output = SoundOutputSilent;
    int mixRate = SoundDefaultMixRate;
    bool audioSubsystemStarted = false;
    SDL_AudioDeviceID device = 0;
    bool context = false;  // the Device output is the browser's audio context (no SDL device)
    bool muted = false;    // the output plays silence; the clock runs on
    int deviceBufferFrames = SoundDeviceBufferFrames;
    int64_t deviceLatencyFrames = 0;  // the estimate from the buffer size, without a report
    SoundLatencyState latency;
    int streamHandle = 0;  // handle of the open stream; a new open takes the next
    SoundStream stream;
    SoundSpectrumState spectrum;
};

extern PlatformSoundState Sound;

inline int64_t SoundNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The stream's position fields are shared with the audio callback, which runs with the device
// locked.
inline void LockSoundStream() {
    if (Sound.device != 0) SDL_LockAudioDevice(Sound.device);
}

inline void UnlockSoundStream() {
    if (Sound.device != 0) SDL_UnlockAudioDevice(Sound.device);
}

// Frames of the stream's track that can be read now.
inline int64_t SoundReadyFrames(const SoundStream& s) {
    return s.live != nullptr ? s.live->readyFrames.load(std::memory_order_acquire) : s.frameCount;
}

// Waits until the stream's first `frames` frames can be read, or its track has no more.
void SoundWaitForFrames(const SoundStream& s, int64_t frames);
// The current position of a stream in frames (possibly fractional). Stream locked.
double SoundCurrentFrame(SoundStream* s, int64_t nowNs);

// The sound system's report of the output latency, where it gives one (sound_latency_*.cpp): started
// once the device is open, for the SDL audio driver in use; false when that driver has none. The
// source calls SoundNoteOutputLatency with each report (ms from a frame handed over until heard).
bool SoundStartLatencyReport(const char* driver);
void SoundStopLatencyReport();
void SoundNoteOutputLatency(double latencyMs);

// The browser's audio context as the Device output (platform/web/sound_context_web.cpp); where
// there is none (sound_context_none.cpp) SoundOpenContext returns false and SDL's device is used.
bool SoundOpenContext();
void SoundCloseContext();
// Plays the open stream from its nextFrame while it plays (started and not paused), else stops it:
// called after every change of the stream's playback.
void SoundContextFollowStream();
// The stream's frame heard now by the context's clock; the start frame until the context plays it.
double SoundContextHeardFrame();
bool SoundContextRunning();
// The context's own report of its output latency in ms, or -1 where it gives none.
double SoundContextLatencyMs();
void SoundContextSetMuted(bool muted);

// The FFT plan and window (sound_spectrum.cpp), made by SoundInit and released by SoundClose.
void SoundPrepareSpectrum();
void SoundReleaseSpectrum();
