// The sound device through SDL2's audio callback, and the layer's setup and release. The callback
// hands the stream's frames to the device and steers the stream's clock toward what is heard.
#ifndef _WIN32
#include <dlfcn.h>
#endif
#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sound_internal.h"

PlatformSoundState Sound;

namespace {

// How far what is heard now lies behind the first frame of this callback, in frames: the sound
// system's recent reports carried forward to now (their median, so that a report taken while a
// buffer was on its way counts for nothing), else the estimate from the buffer size.
double LatencyAtCallback(int64_t nowNs) {
    const SoundLatencyState& l = Sound.latency;
    double values[SoundLatencyReportCount];
    int count = 0;
    for (int i = 0; i < l.reportCount; ++i) {
        const SoundLatencyReport& r = l.reports[i];
        if (nowNs - r.timeNs > SoundLatencyReportMaxAgeNs) continue;
        // Since the report more frames were handed over, and the ear moved on with time.
        values[count++] = double(l.handedFrames - r.handedFrames) + r.latencyFrames -
                          double(nowNs - r.timeNs) * 1e-9 * double(Sound.mixRate);
    }
    if (count == 0) return double(Sound.deviceLatencyFrames);
    std::nth_element(values, values + count / 2, values + count);
    return values[count / 2];
}

// Hands the next frames of the one stream to the device: a copy, silence around it, no allocation.
void AudioCallback(void*, Uint8* bytes, int length) {
    const int frames = length / int(2 * sizeof(int16_t));
    const int64_t nowNs = SoundNowNs();
    std::memset(bytes, 0, size_t(length));
    const double latencyFrames = LatencyAtCallback(nowNs);
    Sound.latency.handedFrames += frames;
    SoundStream& s = Sound.stream;
    if (!s.open || !s.started || s.paused) return;
    const bool muted = Sound.muted;
    // What is heard now is what was handed over the output's latency ago. Until the last seek
    // target (or the point of resuming) is heard, the clock holds there.
    const double audible = double(s.nextFrame) - latencyFrames;
    if (audible < double(s.seekFloorFrame)) {
        s.anchorFrame = double(s.seekFloorFrame);
        s.anchorRunning = false;
    } else if (!s.anchorRunning) {
        s.anchorFrame = audible;
        s.anchorRunning = true;
    } else {
        // Between callbacks the clock runs on the monotonic clock; here it is steered gently
        // toward what the device has played, so callback jitter does not shake it while the
        // device's own rate still wins over time. A large gap (an underrun) is taken at once.
        const double predicted =
            s.anchorFrame + double(nowNs - s.anchorTimeNs) * 1e-9 * double(Sound.mixRate);
        const double error = audible - predicted;
        s.anchorFrame =
            std::fabs(error) > 4.0 * Sound.deviceBufferFrames ? audible : predicted + error * 0.125;
    }
    s.anchorTimeNs = nowNs;
    const int64_t first = s.nextFrame;
    s.nextFrame += frames;
    // A live track's frames not yet decoded play as silence; the decoder runs hundreds of times
    // faster than playback, so in practice they are always there.
    const int64_t frameCount = SoundReadyFrames(s);
    if (s.silent || muted || first < 0 || first >= frameCount) return;
    const int64_t available = std::min<int64_t>(frames, frameCount - first);
    std::memcpy(bytes, s.pcm + first * 2, size_t(available) * 2 * sizeof(int16_t));
}

#ifndef _WIN32
// ALSA reports a missing sound card with a screen of its own messages on stderr, ahead of our
// one warning. While the device is opened, its error output is sent nowhere; SDL loaded the
// library, so it is only looked up, never linked.
typedef void (*AlsaErrorHandler)(const char* file, int line, const char* function, int err, const char* fmt,
                                 ...);
typedef int (*AlsaSetErrorHandler)(AlsaErrorHandler handler);

void QuietAlsaError(const char*, int, const char*, int, const char*, ...) {}

void QuietAlsa(bool quiet) {
    const char* driver = SDL_GetCurrentAudioDriver();
    if (driver == nullptr || std::strcmp(driver, "alsa") != 0) return;
    void* library = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr) return;
    AlsaSetErrorHandler setHandler =
        reinterpret_cast<AlsaSetErrorHandler>(dlsym(library, "snd_lib_error_set_handler"));
    if (setHandler != nullptr) setHandler(quiet ? QuietAlsaError : nullptr);
    dlclose(library);
}
#else
void QuietAlsa(bool) {}  // no ALSA there
#endif

bool OpenDevice() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr,
                     "sound: warning: audio system unavailable (%s); the music runs silent "
                     "on the wall clock\n",
                     SDL_GetError());
        return false;
    }
    Sound.audioSubsystemStarted = true;
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = Sound.mixRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = SoundDeviceBufferFrames;
    want.callback = AudioCallback;
    SDL_AudioSpec have;
    SDL_zero(have);
    QuietAlsa(true);
    Sound.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    QuietAlsa(false);
    if (Sound.device == 0) {
        std::fprintf(stderr,
                     "sound: warning: no audio device (%s); the music runs silent on the "
                     "wall clock\n",
                     SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        Sound.audioSubsystemStarted = false;
        return false;
    }
    // SDL converts to the device's own format, so `have` is what was asked for; its buffer size
    // is the device's. Where the sound system does not report its latency, a buffer being played
    // and one queued are taken to lie between the callback and the ear.
    Sound.deviceBufferFrames = have.samples > 0 ? int(have.samples) : SoundDeviceBufferFrames;
    Sound.deviceLatencyFrames = 2 * int64_t(Sound.deviceBufferFrames);
    SDL_PauseAudioDevice(Sound.device, 0);
    Sound.latency.reporting = SoundStartLatencyReport(SDL_GetCurrentAudioDriver());
    return true;
}

}  // namespace

bool SoundInit(SoundOutput output, int rate) {
    if (Sound.ready) SoundClose();
    Sound.mixRate = (rate >= 8000 && rate <= 192000) ? rate : SoundDefaultMixRate;
    mpg123_init();
    SoundPrepareSpectrum();
    Sound.output = output;
    if (output == SoundOutputDevice) {
        // A browser's audio context where there is one, else the sound card through SDL.
        Sound.context = SoundOpenContext();
        if (!Sound.context && !OpenDevice()) Sound.output = SoundOutputSilent;
    }
    Sound.ready = true;
    return true;
}

void SoundClose() {
    if (Sound.latency.reporting) SoundStopLatencyReport();      // no more reports: the device can go
    if (Sound.device != 0) SDL_CloseAudioDevice(Sound.device);  // the callback has stopped
    if (Sound.context) SoundCloseContext();
    if (Sound.audioSubsystemStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SoundReleaseSpectrum();
    if (Sound.stream.live == nullptr) std::free(Sound.stream.pcm);
    // Handles keep counting, so that one from before never names a stream opened after.
    const int lastHandle = Sound.streamHandle;
    Sound = PlatformSoundState{};
    Sound.streamHandle = lastHandle;
}

SoundOutput SoundActiveOutput() { return Sound.output; }

bool SoundOutputPlaying() {
    if (Sound.output != SoundOutputDevice) return false;
    return Sound.context ? SoundContextRunning() : Sound.device != 0;
}

void SoundSwitchToSilent() {
    if (Sound.output != SoundOutputDevice) return;
    SoundStream& s = Sound.stream;
    LockSoundStream();
    const int64_t nowNs = SoundNowNs();
    const double heard = s.open ? SoundCurrentFrame(&s, nowNs) : 0.0;
    UnlockSoundStream();
    if (Sound.latency.reporting) SoundStopLatencyReport();  // no more reports: the device can go
    Sound.latency.reporting = false;
    if (Sound.device != 0) SDL_CloseAudioDevice(Sound.device);
    Sound.device = 0;
    if (Sound.context) SoundCloseContext();
    Sound.context = false;
    Sound.output = SoundOutputSilent;
    if (!s.open) return;
    s.anchorFrame = heard;
    s.anchorTimeNs = nowNs;
    s.nextFrame = int64_t(heard);
    s.anchorRunning = s.started && !s.paused;
}

void SoundSetMuted(bool muted) {
    LockSoundStream();
    Sound.muted = muted;
    UnlockSoundStream();
    if (Sound.context) SoundContextSetMuted(muted);
}

int SoundMixRate() { return Sound.mixRate; }

void SoundNoteOutputLatency(double latencyMs) {
    if (!(latencyMs >= 0.0 && latencyMs <= 10000.0)) return;  // not a latency
    LockSoundStream();
    SoundLatencyState& l = Sound.latency;
    SoundLatencyReport& r = l.reports[l.nextReport];
    // The frames handed over and the instant are taken together, with the device locked, so that
    // no callback falls between them.
    r.handedFrames = l.handedFrames;
    r.latencyFrames = latencyMs * 1e-3 * double(Sound.mixRate);
    r.timeNs = SoundNowNs();
    l.nextReport = (l.nextReport + 1) % SoundLatencyReportCount;
    if (l.reportCount < SoundLatencyReportCount) ++l.reportCount;
    UnlockSoundStream();
}

double SoundOutputLatencyMs(bool* reported) {
    if (Sound.context) {
        const double ms = SoundContextLatencyMs();
        if (reported != nullptr) *reported = ms >= 0.0;
        return ms;
    }
    LockSoundStream();
    const SoundLatencyState& l = Sound.latency;
    const int64_t nowNs = SoundNowNs();
    double values[SoundLatencyReportCount];
    int count = 0;
    for (int i = 0; i < l.reportCount; ++i)
        if (nowNs - l.reports[i].timeNs <= SoundLatencyReportMaxAgeNs)
            values[count++] = l.reports[i].latencyFrames;
    double frames = -1.0;
    if (count > 0) {
        std::nth_element(values, values + count / 2, values + count);
        frames = values[count / 2];
    } else if (Sound.device != 0) {
        frames = double(Sound.deviceLatencyFrames);
    }
    UnlockSoundStream();
    if (reported != nullptr) *reported = count > 0;
    return frames < 0.0 ? -1.0 : frames * 1000.0 / double(Sound.mixRate);
}
