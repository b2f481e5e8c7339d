// The one stream: opening it on a track, playing and pausing it, and its clock.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "platform/sound_internal.h"

void SoundWaitForFrames(const SoundStream& s, int64_t frames) {
    if (s.live == nullptr || s.live->readyFrames.load(std::memory_order_acquire) >= frames) return;
    std::unique_lock<std::mutex> hold(s.live->lock);
    s.live->changed.wait(hold, [&] {
        return s.live->finished || s.live->readyFrames.load(std::memory_order_relaxed) >= frames;
    });
}

double SoundCurrentFrame(SoundStream* s, int64_t nowNs) {
    double frame = s->anchorFrame;
    if (Sound.context && Sound.output == SoundOutputDevice && s->open && s->started && !s->paused) {
        // The browser's clock of what its speaker plays.
        frame = SoundContextHeardFrame();
    } else if (s->anchorRunning && Sound.output != SoundOutputManual) {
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

namespace {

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

// Freezes or restarts the running of a stream's position at the current instant. Stream locked.
void SetRunning(SoundStream* s, bool running, int64_t nowNs) {
    double frame = SoundCurrentFrame(s, nowNs);
    s->anchorFrame = frame;
    s->anchorTimeNs = nowNs;
    // With a device the clock starts running with the first callback that hands out frames.
    s->anchorRunning = running && Sound.output == SoundOutputSilent;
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
    LockSoundStream();
    std::swap(Sound.stream, fresh);
    Sound.streamHandle = Sound.streamHandle < 2147483647 ? Sound.streamHandle + 1 : 1;
    const int handle = Sound.streamHandle;
    UnlockSoundStream();
    if (Sound.context) SoundContextFollowStream();    // the stream before it stops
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
    LockSoundStream();
    int channel = -1;
    SoundStream* s = StreamFromHandle(stream);
    if (s != nullptr) {
        const int64_t nowNs = SoundNowNs();
        s->started = true;
        s->paused = paused;
        SetRunning(s, !paused, nowNs);
        channel = 0;
    }
    UnlockSoundStream();
    if (s != nullptr && Sound.context) SoundContextFollowStream();
    return channel;
}

void SoundSetPaused(int channel, bool paused) {
    LockSoundStream();
    SoundStream* s = StreamFromChannel(channel);
    if (s != nullptr && s->paused != paused) {
        const int64_t nowNs = SoundNowNs();
        SetRunning(s, !paused, nowNs);
        s->paused = paused;
        // Resume handing out frames from what was heard, not from what was queued, and keep the
        // clock there until that is heard.
        s->nextFrame = int64_t(s->anchorFrame);
        if (!paused) s->seekFloorFrame = s->nextFrame;
    }
    UnlockSoundStream();
    if (s != nullptr && Sound.context) SoundContextFollowStream();
}

int SoundStreamGetTime(int stream) {
    LockSoundStream();
    int ms = 0;
    SoundStream* s = StreamFromHandle(stream);
    if (s != nullptr) ms = FrameToMs(SoundCurrentFrame(s, SoundNowNs()));
    UnlockSoundStream();
    return ms;
}

void SoundStreamSetTime(int stream, int ms) {
    LockSoundStream();
    SoundStream* s = StreamFromHandle(stream);
    if (s != nullptr) {
        const int64_t frame = MsToFrame(ms);
        s->nextFrame = frame;
        s->seekFloorFrame = frame;
        s->anchorFrame = double(frame);
        s->anchorTimeNs = SoundNowNs();
        s->lastReportedFrame = double(frame);
        // The silent clock runs on from the target at once; with a device the clock holds at the
        // target until the new position is heard.
        s->anchorRunning = s->started && !s->paused && Sound.output == SoundOutputSilent;
    }
    UnlockSoundStream();
    if (s != nullptr && Sound.context) SoundContextFollowStream();
}

int SoundStreamLength(int stream) {
    // The frame count is written only by this thread's calls: no lock needed to read it.
    const SoundStream* s = StreamFromHandle(stream);
    if (s == nullptr) return 0;
    if (s->live == nullptr) return FrameToMs(double(s->frameCount));
    SoundWaitForFrames(*s, INT64_MAX);  // the length is known when the decode has ended
    return FrameToMs(double(SoundReadyFrames(*s)));
}
