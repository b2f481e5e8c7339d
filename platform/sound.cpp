// Sound layer: whole-track MP3 decoding with libmpg123, playback through SDL2's audio callback,
// the audible position and a kissfft spectrum of the decoded PCM at that position.
//
// Positions are kept in sample frames of the mix rate. Three outputs share one model:
//   Device  - the audio callback hands frames to the sound card; the position is derived from the
//             frames handed over, corrected for the device's buffering and smoothed between
//             callbacks with the monotonic clock.
//   Silent  - no callback; a playing stream's position runs on the monotonic clock.
//   Manual  - the position moves only by seeks.
// With the Device output, every stream field below is shared with the audio thread and is only
// touched while the device is locked (the callback runs with that lock held).
#include "platform/sound.h"

#include <SDL.h>
#include <kiss_fftr.h>
#include <mpg123.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int MaxStreams = 8;
constexpr int SpectrumWindow = 1024;
constexpr int DefaultMixRate = 44100;
constexpr int DeviceBufferFrames = 1024;
// Upper bound for a decoded track; a longer (or hostile) file is cut here.
constexpr int64_t MaxTrackSeconds = 30 * 60;
constexpr double Pi = 3.14159265358979323846;

struct SoundStream {
    bool open;
    bool silent;                // no PCM at all: the position runs over silence
    std::vector<int16_t> pcm;   // interleaved stereo S16 at the mix rate
    int64_t frameCount;         // pcm.size() / 2
    // Playback state.
    bool started;               // SoundStreamPlay was called (the stream has a channel)
    bool paused;
    int64_t nextFrame;          // next frame to hand to the device (Device output)
    int64_t seekFloorFrame;     // the position never reads earlier than the last seek target
    double anchorFrame;         // position at anchorTime
    int64_t anchorTimeNs;       // monotonic time of anchorFrame
    bool anchorRunning;         // the position advances from the anchor with time
    double lastReportedFrame;   // keeps the reported position monotonic between seeks
};

SoundOutput activeOutput = SoundOutputSilent;
bool soundReady = false;
bool audioSubsystemStarted = false;
SDL_AudioDeviceID audioDevice = 0;
int mixRate = DefaultMixRate;
int64_t deviceLatencyFrames = 0;
int deviceBufferFrames = DeviceBufferFrames;

SoundStream streams[MaxStreams];

bool spectrumActive = false;
float spectrumBins[SoundSpectrumBins];
kiss_fftr_cfg spectrumPlan = nullptr;
float hannWindow[SpectrumWindow];
float hannScale = 0.0f;

int64_t MonotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void LockStreams() {
    if (audioDevice != 0) SDL_LockAudioDevice(audioDevice);
}

void UnlockStreams() {
    if (audioDevice != 0) SDL_UnlockAudioDevice(audioDevice);
}

SoundStream* StreamFromHandle(int stream) {
    if (stream < 1 || stream > MaxStreams) return nullptr;
    SoundStream* s = &streams[stream - 1];
    return s->open ? s : nullptr;
}

SoundStream* StreamFromChannel(int channel) {
    // A stream plays on the channel of its own slot.
    if (channel < 0 || channel >= MaxStreams) return nullptr;
    SoundStream* s = &streams[channel];
    return (s->open && s->started) ? s : nullptr;
}

void ResetStream(SoundStream* s) {
    s->open = false;
    s->silent = false;
    std::vector<int16_t>().swap(s->pcm);
    s->frameCount = 0;
    s->started = false;
    s->paused = true;
    s->nextFrame = 0;
    s->seekFloorFrame = 0;
    s->anchorFrame = 0.0;
    s->anchorTimeNs = 0;
    s->anchorRunning = false;
    s->lastReportedFrame = 0.0;
}

// The current position of a stream in frames (possibly fractional). Streams locked.
double CurrentFrame(SoundStream* s, int64_t nowNs) {
    double frame = s->anchorFrame;
    if (s->anchorRunning && activeOutput != SoundOutputManual) {
        double elapsed = double(nowNs - s->anchorTimeNs) * 1e-9 * mixRate;
        if (elapsed < 0.0) elapsed = 0.0;
        // Callbacks come once a buffer; allow for their jitter, but if they stop coming, so does
        // the sound, and the clock waits.
        if (activeOutput == SoundOutputDevice)
            elapsed = std::min(elapsed, 2.0 * double(deviceBufferFrames));
        frame += elapsed;
    }
    frame = std::max(frame, double(s->seekFloorFrame));
    frame = std::max(frame, s->lastReportedFrame);
    s->lastReportedFrame = frame;
    return frame;
}

// Freezes or restarts the running of a stream's position at the current instant. Streams locked.
void SetRunning(SoundStream* s, bool running, int64_t nowNs) {
    double frame = CurrentFrame(s, nowNs);
    s->anchorFrame = frame;
    s->anchorTimeNs = nowNs;
    // With a device the clock starts running with the first callback that hands out frames.
    s->anchorRunning = running && activeOutput == SoundOutputSilent;
}

void AudioCallback(void*, Uint8* bytes, int length) {
    int16_t* out = reinterpret_cast<int16_t*>(bytes);
    const int frames = length / int(2 * sizeof(int16_t));
    const int64_t nowNs = MonotonicNs();
    std::vector<int32_t> scratch;  // only used when several streams play at once
    int playing = 0;
    std::memset(bytes, 0, size_t(length));
    for (SoundStream& s : streams) {
        if (!s.open || !s.started || s.paused) continue;
        // What is heard now is what was handed over a device buffering ago. Until the last seek
        // target (or the point of resuming) is heard, the clock holds there.
        const double audible = double(s.nextFrame - deviceLatencyFrames);
        if (audible < double(s.seekFloorFrame)) {
            s.anchorFrame = double(s.seekFloorFrame);
            s.anchorRunning = false;
        } else if (!s.anchorRunning) {
            s.anchorFrame = audible;
            s.anchorRunning = true;
        } else {
            // Between callbacks the clock runs on the monotonic clock; here it is steered gently
            // toward what the device has played, so callback jitter does not shake it while
            // the device's own rate still wins over time. A large gap (an underrun) is taken
            // at once.
            const double predicted =
                s.anchorFrame + double(nowNs - s.anchorTimeNs) * 1e-9 * double(mixRate);
            const double error = audible - predicted;
            s.anchorFrame = std::fabs(error) > 4.0 * deviceBufferFrames ? audible
                                                                         : predicted + error * 0.125;
        }
        s.anchorTimeNs = nowNs;
        const int64_t first = s.nextFrame;
        s.nextFrame += frames;
        if (s.silent || first < 0 || first >= s.frameCount) continue;
        const int64_t available = std::min<int64_t>(frames, s.frameCount - first);
        const int16_t* src = s.pcm.data() + first * 2;
        if (playing == 0) {
            std::memcpy(out, src, size_t(available) * 2 * sizeof(int16_t));
        } else {
            if (scratch.empty()) {
                scratch.assign(size_t(frames) * 2, 0);
                for (int i = 0; i < frames * 2; ++i) scratch[size_t(i)] = out[i];
            }
            for (int64_t i = 0; i < available * 2; ++i) scratch[size_t(i)] += src[i];
            for (int i = 0; i < frames * 2; ++i)
                out[i] = int16_t(std::clamp<int32_t>(scratch[size_t(i)], -32768, 32767));
        }
        ++playing;
    }
}

// ALSA reports a missing sound card with a screen of its own messages on stderr, ahead of our
// one warning. While the device is opened, its error output is sent nowhere; SDL loaded the
// library, so it is only looked up, never linked.
typedef void (*AlsaErrorHandler)(const char* file, int line, const char* function, int err,
                                 const char* fmt, ...);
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

bool OpenDevice() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "sound: warning: audio system unavailable (%s); the music runs silent "
                             "on the wall clock\n", SDL_GetError());
        return false;
    }
    audioSubsystemStarted = true;
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = mixRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = DeviceBufferFrames;
    want.callback = AudioCallback;
    SDL_AudioSpec have;
    SDL_zero(have);
    QuietAlsa(true);
    audioDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    QuietAlsa(false);
    if (audioDevice == 0) {
        std::fprintf(stderr, "sound: warning: no audio device (%s); the music runs silent on the "
                             "wall clock\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audioSubsystemStarted = false;
        return false;
    }
    // SDL converts to the device's own format, so `have` is what was asked for; its buffer size
    // is the device's. A buffer being played and one queued lie between the callback and the ear.
    deviceBufferFrames = have.samples > 0 ? int(have.samples) : DeviceBufferFrames;
    deviceLatencyFrames = 2 * int64_t(deviceBufferFrames);
    SDL_PauseAudioDevice(audioDevice, 0);
    return true;
}

void PrepareSpectrum() {
    if (spectrumPlan == nullptr) spectrumPlan = kiss_fftr_alloc(SpectrumWindow, 0, nullptr, nullptr);
    double sum = 0.0;
    for (int n = 0; n < SpectrumWindow; ++n) {
        hannWindow[n] = float(0.5 - 0.5 * std::cos(2.0 * Pi * n / SpectrumWindow));
        sum += hannWindow[n];
    }
    // A sine of amplitude A gives A * sum / 2 in its bin.
    hannScale = float(2.0 / sum);
    std::fill(spectrumBins, spectrumBins + SoundSpectrumBins, 0.0f);
}

int FrameToMs(double frame) {
    double ms = std::floor(frame * 1000.0 / mixRate);
    if (ms > 2147483647.0) return 2147483647;
    return int(ms);
}

// The first frame whose whole millisecond is ms, so that reading back gives ms again.
int64_t MsToFrame(int ms) {
    if (ms <= 0) return 0;
    return (int64_t(ms) * mixRate + 999) / 1000;
}

}  // namespace

bool SoundInit(SoundOutput output, int rate) {
    if (soundReady) SoundClose();
    mixRate = (rate >= 8000 && rate <= 192000) ? rate : DefaultMixRate;
    for (SoundStream& s : streams) ResetStream(&s);
    mpg123_init();
    PrepareSpectrum();
    activeOutput = output;
    if (output == SoundOutputDevice && !OpenDevice()) activeOutput = SoundOutputSilent;
    soundReady = true;
    return true;
}

void SoundClose() {
    if (audioDevice != 0) {
        SDL_CloseAudioDevice(audioDevice);
        audioDevice = 0;
    }
    if (audioSubsystemStarted) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audioSubsystemStarted = false;
    }
    for (SoundStream& s : streams) ResetStream(&s);
    if (spectrumPlan != nullptr) {
        kiss_fftr_free(spectrumPlan);
        spectrumPlan = nullptr;
    }
    spectrumActive = false;
    std::fill(spectrumBins, spectrumBins + SoundSpectrumBins, 0.0f);
    soundReady = false;
}

SoundOutput SoundActiveOutput() {
    return activeOutput;
}

namespace {

int ClaimStreamSlot() {
    for (int i = 0; i < MaxStreams; ++i)
        if (!streams[i].open) return i;
    return -1;
}

// Decodes a whole MP3 held in memory to interleaved stereo S16 at the mix rate.
bool DecodeMp3(const unsigned char* data, size_t size, std::vector<int16_t>* pcm) {
    int err = MPG123_OK;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    if (mh == nullptr) {
        std::fprintf(stderr, "sound: cannot create an MP3 decoder: %s\n", mpg123_plain_strerror(err));
        return false;
    }
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_FORCE_STEREO, 0.0);
    mpg123_param(mh, MPG123_FORCE_RATE, mixRate, 0.0);
    mpg123_format_none(mh);
    bool ok = mpg123_format(mh, mixRate, MPG123_STEREO, MPG123_ENC_SIGNED_16) == MPG123_OK &&
              mpg123_open_feed(mh) == MPG123_OK;
    if (!ok) std::fprintf(stderr, "sound: cannot set the MP3 decoder up: %s\n", mpg123_strerror(mh));

    const size_t maxSamples = size_t(MaxTrackSeconds) * size_t(mixRate) * 2;
    const size_t feedChunk = 64 * 1024;
    std::vector<unsigned char> chunk(64 * 1024);
    size_t fed = 0;
    bool formatSeen = false;
    bool finished = false;
    while (ok && !finished) {
        size_t done = 0;
        int ret = mpg123_read(mh, chunk.data(), chunk.size(), &done);
        if (done > 0 && formatSeen) {
            const int16_t* samples = reinterpret_cast<const int16_t*>(chunk.data());
            size_t count = done / sizeof(int16_t);
            if (pcm->size() + count > maxSamples) {
                count = maxSamples - pcm->size();
                std::fprintf(stderr, "sound: warning: track longer than %d minutes; the rest is "
                                     "ignored\n", int(MaxTrackSeconds / 60));
                finished = true;
            }
            pcm->insert(pcm->end(), samples, samples + count);
        }
        switch (ret) {
        case MPG123_OK:
            break;
        case MPG123_NEW_FORMAT: {
            long rate = 0;
            int channels = 0, encoding = 0;
            mpg123_getformat(mh, &rate, &channels, &encoding);
            if (rate != mixRate || channels != 2 || encoding != MPG123_ENC_SIGNED_16) {
                std::fprintf(stderr, "sound: the MP3 decodes to %ld Hz, %d channels, not %d Hz "
                                     "stereo\n", rate, channels, mixRate);
                ok = false;
            }
            formatSeen = true;
            break;
        }
        case MPG123_NEED_MORE:
            if (fed < size) {
                size_t n = std::min(feedChunk, size - fed);
                if (mpg123_feed(mh, data + fed, n) != MPG123_OK) {
                    std::fprintf(stderr, "sound: MP3 decoder: %s\n", mpg123_strerror(mh));
                    ok = false;
                }
                fed += n;
            } else {
                finished = true;  // all data decoded (a truncated file simply ends here)
            }
            break;
        case MPG123_DONE:
            finished = true;
            break;
        default:
            // A damaged stream: keep what was decoded before the damage.
            std::fprintf(stderr, "sound: MP3 decoding stopped: %s\n", mpg123_strerror(mh));
            finished = true;
            if (pcm->empty()) ok = false;
            break;
        }
    }
    mpg123_delete(mh);
    if (ok && pcm->empty()) {
        std::fprintf(stderr, "sound: the data holds no MPEG audio\n");
        ok = false;
    }
    pcm->resize(pcm->size() & ~size_t(1));
    return ok;
}

}  // namespace

int SoundStreamOpen(const unsigned char* data, size_t size) {
    if (!soundReady || data == nullptr || size == 0) return 0;
    std::vector<int16_t> pcm;
    if (!DecodeMp3(data, size, &pcm)) return 0;
    LockStreams();
    int slot = ClaimStreamSlot();
    if (slot >= 0) {
        SoundStream* s = &streams[slot];
        ResetStream(s);
        s->pcm.swap(pcm);
        s->frameCount = int64_t(s->pcm.size() / 2);
        s->open = true;
    }
    UnlockStreams();
    if (slot < 0) std::fprintf(stderr, "sound: too many open streams\n");
    return slot + 1;
}

int SoundStreamOpenSilent() {
    if (!soundReady) return 0;
    LockStreams();
    int slot = ClaimStreamSlot();
    if (slot >= 0) {
        ResetStream(&streams[slot]);
        streams[slot].silent = true;
        streams[slot].open = true;
    }
    UnlockStreams();
    if (slot < 0) std::fprintf(stderr, "sound: too many open streams\n");
    return slot + 1;
}

int SoundStreamPlay(int stream, bool paused) {
    LockStreams();
    int channel = -1;
    SoundStream* s = StreamFromHandle(stream);
    if (s != nullptr) {
        const int64_t nowNs = MonotonicNs();
        s->started = true;
        s->paused = paused;
        SetRunning(s, !paused, nowNs);
        channel = stream - 1;
    }
    UnlockStreams();
    return channel;
}

void SoundSetPaused(int channel, bool paused) {
    LockStreams();
    SoundStream* s = StreamFromChannel(channel);
    if (s != nullptr && s->paused != paused) {
        const int64_t nowNs = MonotonicNs();
        SetRunning(s, !paused, nowNs);
        s->paused = paused;
        // Resume handing out frames from what was heard, not from what was queued, and keep the
        // clock there until that is heard.
        s->nextFrame = int64_t(s->anchorFrame);
        if (!paused) s->seekFloorFrame = s->nextFrame;
    }
    UnlockStreams();
}

int SoundStreamGetTime(int stream) {
    LockStreams();
    int ms = 0;
    SoundStream* s = StreamFromHandle(stream);
    if (s != nullptr) ms = FrameToMs(CurrentFrame(s, MonotonicNs()));
    UnlockStreams();
    return ms;
}

void SoundStreamSetTime(int stream, int ms) {
    LockStreams();
    SoundStream* s = StreamFromHandle(stream);
    if (s != nullptr) {
        const int64_t frame = MsToFrame(ms);
        s->nextFrame = frame;
        s->seekFloorFrame = frame;
        s->anchorFrame = double(frame);
        s->anchorTimeNs = MonotonicNs();
        s->lastReportedFrame = double(frame);
        // The silent clock runs on from the target at once; with a device the clock holds at the
        // target until the new position is heard.
        s->anchorRunning = s->started && !s->paused && activeOutput == SoundOutputSilent;
    }
    UnlockStreams();
}

int SoundStreamLength(int stream) {
    LockStreams();
    int ms = 0;
    SoundStream* s = StreamFromHandle(stream);
    if (s != nullptr) ms = FrameToMs(double(s->frameCount));
    UnlockStreams();
    return ms;
}

void SoundSpectrumEnable(bool active) {
    spectrumActive = active && soundReady;
    if (!spectrumActive) std::fill(spectrumBins, spectrumBins + SoundSpectrumBins, 0.0f);
}

// The spectrum is the peak, per bin, of SpectrumTaps windows spread over a quarter of a 50 Hz
// period each side of the position. A single window's lowest bin swings with the phase of a bass
// tone against the window (it is the real-valued DC bin); the peak over the taps follows the
// tone's envelope instead, so the bass-driven glow pulses rather than flickers.
constexpr int SpectrumTaps = 4;
constexpr int SpectrumTapSpacing = 220;  // samples, a quarter period of 50 Hz at 44.1 kHz

const float* SoundGetSpectrum() {
    std::fill(spectrumBins, spectrumBins + SoundSpectrumBins, 0.0f);
    if (!spectrumActive || spectrumPlan == nullptr) return spectrumBins;

    // Mono mix of every playing stream around its current position.
    constexpr int Span = SpectrumWindow + (SpectrumTaps - 1) * SpectrumTapSpacing;
    static float mono[Span];
    std::fill(mono, mono + Span, 0.0f);
    bool any = false;
    LockStreams();
    const int64_t nowNs = MonotonicNs();
    for (SoundStream& s : streams) {
        if (!s.open || !s.started || s.paused || s.silent) continue;
        const int64_t centre = int64_t(CurrentFrame(&s, nowNs));
        const int64_t first = centre - Span / 2;
        for (int n = 0; n < Span; ++n) {
            const int64_t frame = first + n;
            if (frame < 0 || frame >= s.frameCount) continue;
            const int16_t* p = s.pcm.data() + frame * 2;
            mono[n] += (float(p[0]) + float(p[1])) * (0.5f / 32768.0f);
        }
        any = true;
    }
    UnlockStreams();
    if (!any) return spectrumBins;

    for (int tap = 0; tap < SpectrumTaps; ++tap) {
        float windowed[SpectrumWindow];
        const float* source = mono + tap * SpectrumTapSpacing;
        for (int n = 0; n < SpectrumWindow; ++n) windowed[n] = source[n] * hannWindow[n];
        kiss_fft_cpx bins[SpectrumWindow / 2 + 1];
        kiss_fftr(spectrumPlan, windowed, bins);
        for (int k = 0; k < SoundSpectrumBins; ++k) {
            float magnitude = std::sqrt(bins[k].r * bins[k].r + bins[k].i * bins[k].i) * hannScale;
            spectrumBins[k] = std::max(spectrumBins[k], std::min(magnitude, 1.0f));
        }
    }
    return spectrumBins;
}
