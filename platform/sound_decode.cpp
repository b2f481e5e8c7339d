// MP3 decoding with libmpg123 into whole-track PCM: damage is cut out and, where the file's own
// length allows, filled with silence so that the music after it keeps its time. A live track is
// decoded on one thread while its stream plays on another.
#include <mpg123.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sound.h"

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
