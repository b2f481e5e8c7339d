// Sound layer: whole-track MP3 decoding with libmpg123, playback through SDL2's audio callback,
// the audible position and a kissfft spectrum of the decoded PCM at that position.
//
// The layer plays one stream at a time (the show has one track). Positions are kept in sample
// frames of the mix rate. Three outputs share one model:
//   Device  - the audio callback hands frames to the sound card; the position is derived from the
//             frames handed over, corrected for the device's buffering and smoothed between
//             callbacks with the monotonic clock.
//   Silent  - no callback; a playing stream's position runs on the monotonic clock.
//   Manual  - the position moves only by seeks.
// With the Device output the audio callback runs on SDL's audio thread with the device locked; see
// SoundStream for what it shares with the calls of the layer.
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
#include <cstdlib>
#include <cstring>

namespace {

constexpr int DefaultMixRate = 44100;
constexpr int DeviceBufferFrames = 1024;
constexpr double Pi = 3.14159265358979323846;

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
    int mixRate = DefaultMixRate;
    bool audioSubsystemStarted = false;
    SDL_AudioDeviceID device = 0;
    int deviceBufferFrames = DeviceBufferFrames;
    int64_t deviceLatencyFrames = 0;
    int streamHandle = 0;  // handle of the open stream; a new open takes the next
    SoundStream stream;
    SoundSpectrumState spectrum;
};

PlatformSoundState Sound;

int64_t MonotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void LockStream() {
    if (Sound.device != 0) SDL_LockAudioDevice(Sound.device);
}

void UnlockStream() {
    if (Sound.device != 0) SDL_UnlockAudioDevice(Sound.device);
}

// Frames of the stream's track that can be read now.
int64_t ReadyFrames(const SoundStream& s) {
    return s.live != nullptr ? s.live->readyFrames.load(std::memory_order_acquire) : s.frameCount;
}

// Waits until the stream's first `frames` frames can be read, or its track has no more.
void WaitForFrames(const SoundStream& s, int64_t frames) {
    if (s.live == nullptr || s.live->readyFrames.load(std::memory_order_acquire) >= frames) return;
    std::unique_lock<std::mutex> hold(s.live->lock);
    s.live->changed.wait(hold, [&] {
        return s.live->finished || s.live->readyFrames.load(std::memory_order_relaxed) >= frames;
    });
}

// A handle names the stream it was returned for: once another stream replaced it, it names nothing.
SoundStream* StreamFromHandle(int stream) {
    if (stream <= 0 || stream != Sound.streamHandle || !Sound.stream.open) return nullptr;
    return &Sound.stream;
}

// The stream plays on channel 0, the only one.
SoundStream* StreamFromChannel(int channel) {
    SoundStream* s = &Sound.stream;
    return (channel == 0 && s->open && s->started) ? s : nullptr;
}

// The current position of a stream in frames (possibly fractional). Stream locked.
double CurrentFrame(SoundStream* s, int64_t nowNs) {
    double frame = s->anchorFrame;
    if (s->anchorRunning && Sound.output != SoundOutputManual) {
        double elapsed = double(nowNs - s->anchorTimeNs) * 1e-9 * Sound.mixRate;
        if (elapsed < 0.0) elapsed = 0.0;
        // Callbacks come once a buffer; allow for their jitter, but if they stop coming, so does
        // the sound, and the clock waits.
        if (Sound.output == SoundOutputDevice)
            elapsed = std::min(elapsed, 2.0 * double(Sound.deviceBufferFrames));
        frame += elapsed;
    }
    frame = std::max(frame, double(s->seekFloorFrame));
    frame = std::max(frame, s->lastReportedFrame);
    s->lastReportedFrame = frame;
    return frame;
}

// Freezes or restarts the running of a stream's position at the current instant. Stream locked.
void SetRunning(SoundStream* s, bool running, int64_t nowNs) {
    double frame = CurrentFrame(s, nowNs);
    s->anchorFrame = frame;
    s->anchorTimeNs = nowNs;
    // With a device the clock starts running with the first callback that hands out frames.
    s->anchorRunning = running && Sound.output == SoundOutputSilent;
}

// Hands the next frames of the one stream to the device: a copy, silence around it, no allocation.
void AudioCallback(void*, Uint8* bytes, int length) {
    const int frames = length / int(2 * sizeof(int16_t));
    const int64_t nowNs = MonotonicNs();
    std::memset(bytes, 0, size_t(length));
    SoundStream& s = Sound.stream;
    if (!s.open || !s.started || s.paused) return;
    // What is heard now is what was handed over a device buffering ago. Until the last seek
    // target (or the point of resuming) is heard, the clock holds there.
    const double audible = double(s.nextFrame - Sound.deviceLatencyFrames);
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
    const int64_t frameCount = ReadyFrames(s);
    if (s.silent || first < 0 || first >= frameCount) return;
    const int64_t available = std::min<int64_t>(frames, frameCount - first);
    std::memcpy(bytes, s.pcm + first * 2, size_t(available) * 2 * sizeof(int16_t));
}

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
    want.samples = DeviceBufferFrames;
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
    // is the device's. A buffer being played and one queued lie between the callback and the ear.
    Sound.deviceBufferFrames = have.samples > 0 ? int(have.samples) : DeviceBufferFrames;
    Sound.deviceLatencyFrames = 2 * int64_t(Sound.deviceBufferFrames);
    SDL_PauseAudioDevice(Sound.device, 0);
    return true;
}

void PrepareSpectrum() {
    SoundSpectrumState& spectrum = Sound.spectrum;
    if (spectrum.plan == nullptr) spectrum.plan = kiss_fftr_alloc(SoundSpectrumWindow, 0, nullptr, nullptr);
    double sum = 0.0;
    for (int n = 0; n < SoundSpectrumWindow; ++n) {
        spectrum.hann[n] = float(0.5 - 0.5 * std::cos(2.0 * Pi * n / SoundSpectrumWindow));
        sum += spectrum.hann[n];
    }
    // A sine of amplitude A gives A * sum / 2 in its bin.
    spectrum.hannScale = float(2.0 / sum);
    std::fill(spectrum.bins, spectrum.bins + SoundSpectrumBins, 0.0f);
}

int FrameToMs(double frame) {
    double ms = std::floor(frame * 1000.0 / Sound.mixRate);
    if (ms > 2147483647.0) return 2147483647;
    return int(ms);
}

// The first frame whose whole millisecond is ms, so that reading back gives ms again.
int64_t MsToFrame(int ms) {
    if (ms <= 0) return 0;
    return (int64_t(ms) * Sound.mixRate + 999) / 1000;
}

}  // namespace

bool SoundInit(SoundOutput output, int rate) {
    if (Sound.ready) SoundClose();
    Sound.mixRate = (rate >= 8000 && rate <= 192000) ? rate : DefaultMixRate;
    mpg123_init();
    PrepareSpectrum();
    Sound.output = output;
    if (output == SoundOutputDevice && !OpenDevice()) Sound.output = SoundOutputSilent;
    Sound.ready = true;
    return true;
}

void SoundClose() {
    if (Sound.device != 0) SDL_CloseAudioDevice(Sound.device);  // the callback has stopped
    if (Sound.audioSubsystemStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (Sound.spectrum.plan != nullptr) kiss_fftr_free(Sound.spectrum.plan);
    if (Sound.stream.live == nullptr) std::free(Sound.stream.pcm);
    // Handles keep counting, so that one from before never names a stream opened after.
    const int lastHandle = Sound.streamHandle;
    Sound = PlatformSoundState{};
    Sound.streamHandle = lastHandle;
}

SoundOutput SoundActiveOutput() { return Sound.output; }

int SoundMixRate() { return Sound.mixRate; }

namespace {

// What the decoder found on its way through a file.
struct DecodeReport {
    int64_t damageFrame = -1;  // output frame where the first damaged stretch was cut out
    int64_t skippedBytes = 0;  // input bytes skipped in all damaged stretches
    int damagedStretches = 0;
    int64_t silencedFrames = 0;  // silence put in for music lost with the damage
    bool cut = false;            // the track went on past the bound
};

// Where the frames of an MP3 stop following each other, the stretch up to the next frame is
// damage. Damage is full of bytes that happen to look like a frame header. After damage a frame
// of another kind than the stream's (MPEG version, layer, sampling rate, mono or not) is passed
// over undecoded; one of the same kind is kept only once the next frame starts exactly where it
// ends. Until then its PCM waits at the write position without being counted, and a rejected one
// is written over.
struct FrameChain {
    int64_t lastEnd = -1;       // input offset where the last decoded frame ended; -1 at first
    int64_t damageStart = -1;   // end of the last good frame before the current damage, or -1
                                // (while set, the last decoded frame awaits its confirmation)
    int64_t pendingOffset = 0;  // input offset of the frame awaiting confirmation
    int64_t pendingFrames = 0;  // its PCM frames, written at the write position
    bool haveKind = false;
    mpg123_frameinfo2 kind = {};  // the last kept frame
};

bool SameKind(const mpg123_frameinfo2& a, const mpg123_frameinfo2& b) {
    return a.version == b.version && a.layer == b.layer && a.rate == b.rate &&
           (a.mode == MPG123_M_MONO) == (b.mode == MPG123_M_MONO);
}

// One parsed frame: decoded and kept, held for confirmation, or passed over. Returns false when
// the bound is reached (what fits of a frame in the chain is kept, the rest ignored).
bool TakeFrame(mpg123_handle* mh, int16_t* pcm, int64_t capacity, int64_t* kept, FrameChain* chain,
               DecodeReport* report) {
    mpg123_frameinfo2 info;
    if (mpg123_info2(mh, &info) != MPG123_OK) return true;
    const int64_t offset = int64_t(mpg123_framepos(mh));
    const bool follows = chain->lastEnd < 0 || offset == chain->lastEnd;
    const bool inDamage = !follows || chain->damageStart >= 0;
    if (inDamage && chain->damageStart < 0) {
        chain->damageStart = chain->lastEnd;
        if (report->damageFrame < 0) report->damageFrame = *kept;
        ++report->damagedStretches;
    }
    if (inDamage && chain->haveKind && !SameKind(info, chain->kind)) {
        chain->pendingFrames = 0;  // nor is a frame before it confirmed
        return true;
    }
    // The frame before, found after damage, is confirmed by this one or written over.
    if (chain->damageStart >= 0) {
        if (follows && chain->pendingOffset > chain->damageStart) {
            *kept += chain->pendingFrames;
            report->skippedBytes += chain->pendingOffset - chain->damageStart;
            chain->damageStart = -1;
        }
        chain->pendingFrames = 0;
    }
    const bool afterDamage = chain->damageStart >= 0;
    chain->lastEnd = offset + info.framesize;
    if (afterDamage) chain->pendingOffset = offset;

    off_t frameNumber = 0;
    unsigned char* audio = nullptr;
    size_t bytes = 0;
    if (mpg123_framebyframe_decode(mh, &frameNumber, &audio, &bytes) != MPG123_OK) bytes = 0;
    if (!afterDamage) {
        chain->kind = info;
        chain->haveKind = true;
    }
    const int64_t frames = int64_t(bytes / (2 * sizeof(int16_t)));
    if (*kept + frames > capacity) {
        if (!afterDamage) {
            std::memcpy(pcm + *kept * 2, audio, size_t(capacity - *kept) * 2 * sizeof(int16_t));
            *kept = capacity;
        }
        report->cut = true;
        return false;
    }
    if (frames > 0) std::memcpy(pcm + *kept * 2, audio, size_t(frames) * 2 * sizeof(int16_t));
    if (afterDamage)
        chain->pendingFrames = frames;
    else
        *kept += frames;
    return true;
}

// Makes the first `frames` frames of a live track readable and wakes whoever waits for them.
void PublishFrames(SoundLiveTrack* live, int64_t frames, bool finished) {
    {
        std::lock_guard<std::mutex> hold(live->lock);
        live->readyFrames.store(frames, std::memory_order_release);
        if (frames > 0) live->playable = true;
        live->finished = finished;
    }
    live->changed.notify_all();
}

// Decodes an MP3 held in memory into pcm (room for capacity stereo frames), frame by frame.
// Returns the number of frames kept, or -1 when the decoder cannot be set up or the data does not
// decode to the wanted format. With live, publishes the frames that are final as it goes, and
// stops early when asked to.
int64_t DecodeFrames(const unsigned char* data, size_t size, int mixRate, int16_t* pcm, int64_t capacity,
                     DecodeReport* report, SoundLiveTrack* live) {
    int err = MPG123_OK;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    if (mh == nullptr) {
        std::fprintf(stderr, "sound: cannot create an MP3 decoder: %s\n", mpg123_plain_strerror(err));
        return -1;
    }
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_FORCE_STEREO, 0.0);
    mpg123_param(mh, MPG123_FORCE_RATE, mixRate, 0.0);
    // Look for the next frame however far the damage reaches; data that holds no frame at all is
    // still refused once it has been scanned.
    mpg123_param(mh, MPG123_RESYNC_LIMIT, -1, 0.0);
    mpg123_format_none(mh);
    bool ok = mpg123_format(mh, mixRate, MPG123_STEREO, MPG123_ENC_SIGNED_16) == MPG123_OK &&
              mpg123_open_feed(mh) == MPG123_OK;
    if (!ok) std::fprintf(stderr, "sound: cannot set the MP3 decoder up: %s\n", mpg123_strerror(mh));

    const size_t feedChunk = 64 * 1024;
    size_t fed = 0;
    int64_t kept = 0;
    FrameChain chain;
    bool finished = false;
    int64_t published = 0;
    bool stopped = false;
    while (ok && !finished) {
        if (live != nullptr) {
            if (live->stopRequested.load(std::memory_order_relaxed)) {
                stopped = true;
                break;
            }
            // Frames after damage may still move (silence can be put in where the damage was),
            // so only those before it are final until the end.
            const int64_t final = report->damageFrame >= 0 ? report->damageFrame : kept;
            if (final > published) PublishFrames(live, published = final, false);
        }
        const int ret = mpg123_framebyframe_next(mh);
        switch (ret) {
        case MPG123_NEW_FORMAT: {
            long rate = 0;
            int channels = 0, encoding = 0;
            mpg123_getformat(mh, &rate, &channels, &encoding);
            if (rate != mixRate || channels != 2 || encoding != MPG123_ENC_SIGNED_16) {
                std::fprintf(stderr,
                             "sound: the MP3 decodes to %ld Hz, %d channels, not %d Hz "
                             "stereo\n",
                             rate, channels, mixRate);
                ok = false;
                break;
            }
            // A frame is ready as well.
            finished = !TakeFrame(mh, pcm, capacity, &kept, &chain, report);
            break;
        }
        case MPG123_OK:
            finished = !TakeFrame(mh, pcm, capacity, &kept, &chain, report);
            break;
        case MPG123_NEED_MORE:
            if (fed < size) {
                const size_t n = std::min(feedChunk, size - fed);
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
            // The decoder gave up: keep what was decoded before.
            std::fprintf(stderr, "sound: MP3 decoding stopped: %s\n", mpg123_strerror(mh));
            finished = true;
            break;
        }
    }
    // Damage that no confirmed frame ended runs to the end of the data.
    if (chain.damageStart >= 0) report->skippedBytes += int64_t(fed) - chain.damageStart;
    // Music lost with the damage (frames whose headers it destroyed or hid) shifts all that
    // follows. When the file's own tag gives the track's length and one damaged stretch can
    // account for the frames missing, they come back as silence where the damage was, so the
    // music after it keeps its time.
    const off_t tagged =
        ok && !stopped && !report->cut && report->damagedStretches == 1 ? mpg123_length(mh) : -1;
    if (tagged > kept && tagged <= capacity && chain.haveKind) {
        const int64_t missing = int64_t(tagged) - kept;
        const int64_t bitsPerSecond = int64_t(std::max(chain.kind.bitrate, 8)) * 1000;
        const int64_t mostLost = report->skippedBytes * 8 * mixRate / bitsPerSecond;
        if (missing <= mostLost) {
            int16_t* gap = pcm + report->damageFrame * 2;
            std::memmove(gap + missing * 2, gap, size_t(kept - report->damageFrame) * 2 * sizeof(int16_t));
            std::memset(gap, 0, size_t(missing) * 2 * sizeof(int16_t));
            kept += missing;
            report->silencedFrames = missing;
        }
    }
    mpg123_delete(mh);
    return ok ? kept : -1;
}

}  // namespace

bool SoundDecodeTrack(const unsigned char* data, size_t size, int mixRate, int maxMs, SoundTrack* track,
                      SoundLiveTrack* live) {
    *track = SoundTrack{};
    if (data == nullptr || size == 0 || mixRate < 8000 || mixRate > 192000) {
        if (live != nullptr) PublishFrames(live, 0, true);
        return false;
    }
    mpg123_init();
    maxMs = std::clamp(maxMs, 1, SoundMaxTrackMs);
    // One buffer for the bound, never grown: pages the track does not reach are never touched.
    const int64_t capacity = int64_t(maxMs) * mixRate / 1000;
    int16_t* pcm = static_cast<int16_t*>(std::malloc(size_t(capacity) * 2 * sizeof(int16_t)));
    if (pcm == nullptr) {
        std::fprintf(stderr, "sound: no memory for %d s of decoded music\n", maxMs / 1000);
        if (live != nullptr) PublishFrames(live, 0, true);
        return false;
    }
    if (live != nullptr) {
        std::lock_guard<std::mutex> hold(live->lock);
        live->pcm = pcm;
        live->mixRate = mixRate;
    }
    DecodeReport report;
    int64_t frames = DecodeFrames(data, size, mixRate, pcm, capacity, &report, live);
    // Frames a live stream may already be playing stay the track's, whatever came after them.
    if (live != nullptr && frames < 0) frames = live->readyFrames.load(std::memory_order_relaxed);
    if (frames <= 0) {
        const bool stopped = live != nullptr && live->stopRequested.load(std::memory_order_relaxed);
        if (frames == 0 && !stopped) std::fprintf(stderr, "sound: the data holds no MPEG audio\n");
        if (live != nullptr) {
            std::lock_guard<std::mutex> hold(live->lock);
            live->pcm = nullptr;
        }
        std::free(pcm);
        if (live != nullptr) PublishFrames(live, 0, true);
        return false;
    }
    if (report.damagedStretches > 0) {
        std::fprintf(stderr,
                     "sound: warning: the MP3 is damaged at %.3f s of music; %lld bytes "
                     "skipped there",
                     double(report.damageFrame) / mixRate, static_cast<long long>(report.skippedBytes));
        if (report.damagedStretches > 1)
            std::fprintf(stderr, " and in %d more damaged stretches", report.damagedStretches - 1);
        if (report.silencedFrames > 0)
            std::fprintf(stderr, ", %d ms of music lost with it (silent now)",
                         int(report.silencedFrames * 1000 / mixRate));
        std::fprintf(stderr, "; the music after the damage plays on\n");
    }
    if (report.cut)
        std::fprintf(stderr,
                     "sound: warning: the track is longer than %.1f s; the rest is "
                     "ignored\n",
                     maxMs / 1000.0);
    if (live != nullptr) {
        // The PCM stays where a stream may be reading it.
        PublishFrames(live, frames, true);
        return true;
    }
    // Give back the address space the track did not reach (a large block shrinks in place).
    if (frames < capacity) {
        void* smaller = std::realloc(pcm, size_t(frames) * 2 * sizeof(int16_t));
        if (smaller != nullptr) pcm = static_cast<int16_t*>(smaller);
    }
    track->pcm = pcm;
    track->frameCount = frames;
    track->mixRate = mixRate;
    return true;
}

void SoundFreeTrack(SoundTrack* track) {
    std::free(track->pcm);
    *track = SoundTrack{};
}

bool SoundWaitLiveTrackStart(SoundLiveTrack* live) {
    std::unique_lock<std::mutex> hold(live->lock);
    live->changed.wait(hold, [live] { return live->playable || live->finished; });
    return live->playable;
}

void SoundReleaseLiveTrack(SoundLiveTrack* live) {
    std::lock_guard<std::mutex> hold(live->lock);
    std::free(live->pcm);
    live->pcm = nullptr;
    live->mixRate = 0;
    live->finished = false;
    live->playable = false;
    live->readyFrames.store(0);
    live->stopRequested.store(false);
}

namespace {

// Makes the stream the open one under a new handle, in place of any stream before it. Takes the
// track's PCM (none for a silent stream).
int ReplaceStream(bool silent, SoundTrack* track, SoundLiveTrack* live = nullptr) {
    SoundStream fresh;
    fresh.open = true;
    fresh.silent = silent;
    if (live != nullptr) {
        std::lock_guard<std::mutex> hold(live->lock);
        fresh.pcm = live->pcm;
        fresh.live = live;
    } else {
        fresh.pcm = track->pcm;
        fresh.frameCount = track->frameCount;
        *track = SoundTrack{};
    }
    LockStream();
    std::swap(Sound.stream, fresh);
    Sound.streamHandle = Sound.streamHandle < 2147483647 ? Sound.streamHandle + 1 : 1;
    const int handle = Sound.streamHandle;
    UnlockStream();
    if (fresh.live == nullptr) std::free(fresh.pcm);  // the stream replaced, freed outside the lock
    return handle;
}

}  // namespace

int SoundStreamOpenTrack(SoundTrack* track) {
    if (!Sound.ready || track->pcm == nullptr || track->mixRate != Sound.mixRate) {
        if (Sound.ready && track->pcm != nullptr)
            std::fprintf(stderr, "sound: the track was decoded at %d Hz, not at the mix rate %d Hz\n",
                         track->mixRate, Sound.mixRate);
        SoundFreeTrack(track);
        return 0;
    }
    return ReplaceStream(false, track);
}

int SoundStreamOpenLive(SoundLiveTrack* live) {
    if (!Sound.ready || live == nullptr) return 0;
    {
        std::lock_guard<std::mutex> hold(live->lock);
        if (!live->playable || live->pcm == nullptr) return 0;
        if (live->mixRate != Sound.mixRate) {
            std::fprintf(stderr, "sound: the track was decoded at %d Hz, not at the mix rate %d Hz\n",
                         live->mixRate, Sound.mixRate);
            return 0;
        }
    }
    return ReplaceStream(false, nullptr, live);
}

int SoundStreamOpen(const unsigned char* data, size_t size, int maxMs) {
    if (!Sound.ready || data == nullptr || size == 0) return 0;
    SoundTrack track;
    if (!SoundDecodeTrack(data, size, Sound.mixRate, maxMs, &track)) return 0;
    return ReplaceStream(false, &track);
}

int SoundStreamOpenSilent() {
    if (!Sound.ready) return 0;
    SoundTrack none;
    return ReplaceStream(true, &none);
}

int SoundStreamPlay(int stream, bool paused) {
    LockStream();
    int channel = -1;
    SoundStream* s = StreamFromHandle(stream);
    if (s != nullptr) {
        const int64_t nowNs = MonotonicNs();
        s->started = true;
        s->paused = paused;
        SetRunning(s, !paused, nowNs);
        channel = 0;
    }
    UnlockStream();
    return channel;
}

void SoundSetPaused(int channel, bool paused) {
    LockStream();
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
    UnlockStream();
}

int SoundStreamGetTime(int stream) {
    LockStream();
    int ms = 0;
    SoundStream* s = StreamFromHandle(stream);
    if (s != nullptr) ms = FrameToMs(CurrentFrame(s, MonotonicNs()));
    UnlockStream();
    return ms;
}

void SoundStreamSetTime(int stream, int ms) {
    LockStream();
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
        s->anchorRunning = s->started && !s->paused && Sound.output == SoundOutputSilent;
    }
    UnlockStream();
}

int SoundStreamLength(int stream) {
    // The frame count is written only by this thread's calls: no lock needed to read it.
    const SoundStream* s = StreamFromHandle(stream);
    if (s == nullptr) return 0;
    if (s->live == nullptr) return FrameToMs(double(s->frameCount));
    WaitForFrames(*s, INT64_MAX);  // the length is known when the decode has ended
    return FrameToMs(double(ReadyFrames(*s)));
}

void SoundSpectrumEnable(bool active) {
    SoundSpectrumState& spectrum = Sound.spectrum;
    spectrum.active = active && Sound.ready;
    if (!spectrum.active) std::fill(spectrum.bins, spectrum.bins + SoundSpectrumBins, 0.0f);
}

const float* SoundGetSpectrum(int windows, int spacingFrames) {
    SoundSpectrumState& spectrum = Sound.spectrum;
    std::fill(spectrum.bins, spectrum.bins + SoundSpectrumBins, 0.0f);
    const SoundStream& s = Sound.stream;
    const bool playing = s.open && s.started && !s.paused && !s.silent;
    if (!spectrum.active || spectrum.plan == nullptr || !playing) return spectrum.bins;
    windows = std::clamp(windows, 1, SoundSpectrumMaxWindows);
    spacingFrames = std::clamp(spacingFrames, 0, SoundSpectrumMaxSpacing);

    LockStream();
    const int64_t centre = int64_t(CurrentFrame(&Sound.stream, MonotonicNs()));
    UnlockStream();
    // The PCM is only replaced by this thread's calls, so it is read without the lock.
    const int64_t span = SoundSpectrumWindow + int64_t(windows - 1) * spacingFrames;
    const int64_t first = centre - span / 2;
    // The same bins whether the decode is done or still on its way.
    WaitForFrames(s, first + span);
    const int64_t frameCount = ReadyFrames(s);
    for (int w = 0; w < windows; ++w) {
        const int64_t start = first + int64_t(w) * spacingFrames;
        float windowed[SoundSpectrumWindow];
        for (int n = 0; n < SoundSpectrumWindow; ++n) {
            // The mono mix; silence before the start and after the end of the track.
            const int64_t frame = start + n;
            float mono = 0.0f;
            if (frame >= 0 && frame < frameCount) {
                const int16_t* p = s.pcm + frame * 2;
                mono = (float(p[0]) + float(p[1])) * (0.5f / 32768.0f);
            }
            windowed[n] = mono * spectrum.hann[n];
        }
        kiss_fft_cpx bins[SoundSpectrumWindow / 2 + 1];
        kiss_fftr(spectrum.plan, windowed, bins);
        for (int k = 0; k < SoundSpectrumBins; ++k) {
            float magnitude = std::sqrt(bins[k].r * bins[k].r + bins[k].i * bins[k].i) * spectrum.hannScale;
            spectrum.bins[k] = std::max(spectrum.bins[k], std::min(magnitude, 1.0f));
        }
    }
    return spectrum.bins;
}
