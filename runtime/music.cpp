// Music clock, spectrum and beat tracker on top of the sound layer.
#include "runtime/music.h"

#include "system/files.h"
#include "system/threads.h"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

MusicState Music;

MusicPlayback::DecodeWorker::~DecodeWorker() {
    if (!thread.joinable()) return;
    Music.playback.liveTrack.stopRequested.store(true);
    thread.join();
}

namespace {

constexpr int MixRate = 44100;
// What the show decodes of the track reaches a margin beyond its end (room for the show's own
// 127 s track and for seeking past the end), and no further.
constexpr int TrackMarginMs = 30000;

SoundOutput SoundOutputFor(MusicOutput output) {
    switch (output) {
    case MusicOutputSilent:
        return SoundOutputSilent;
    case MusicOutputManual:
        return SoundOutputManual;
    default:
        return SoundOutputDevice;
    }
}

// Room for the track from the heap: the playback buffer owns it, and frees it with free().
char* TakeHeap(void*, size_t bytes) { return static_cast<char*>(std::malloc(bytes)); }
void GiveBackHeap(void*, char* room, size_t) { std::free(room); }

// Reads the whole track file into the playback buffer. On failure says why on stderr; a file that
// cannot be opened (a missing one) also gets the two lines on stdout.
bool ReadTrackFile(const char* path, size_t* size) {
    char* bytes = nullptr;
    errno = 0;  // a system that says why a file did not open says it here
    const SystemReadResult result =
        path != nullptr ? SystemReadWholeFile(path, {TakeHeap, GiveBackHeap, nullptr}, &bytes, size)
                        : SystemReadCannotOpen;
    const char* shown = path != nullptr ? path : "(no path)";
    switch (result) {
    case SystemReadOk:
        if (*size == 0) {
            std::fprintf(stderr, "music: the track %s is empty; the show runs without sound\n", shown);
            return false;
        }
        Music.playback.buffer = reinterpret_cast<unsigned char*>(bytes);
        return true;
    case SystemReadCannotOpen:
        std::fputs("Error!\n", stdout);
        std::fputs("File Not Found\n", stdout);
        std::fflush(stdout);
        std::fprintf(stderr, "music: cannot open the track %s%s%s; the show runs without sound\n", shown,
                     errno != 0 ? ": " : "", errno != 0 ? std::strerror(errno) : "");
        return false;
    case SystemReadNoRoom:
        std::fprintf(stderr, "music: no memory for the track %s; the show runs without sound\n", shown);
        return false;
    case SystemReadKeptChanging:
        std::fprintf(stderr,
                     "music: the track %s kept changing while it was read; the show runs without sound\n",
                     shown);
        return false;
    default:
        std::fprintf(stderr, "music: cannot read the track %s; the show runs without sound\n", shown);
        return false;
    }
}

// Reads the track file and decodes what the show can play of it, into live when given, else into
// the prepared track (no PCM when the file is missing or not a playable MP3; the reasons go to
// stderr). Needs no sound device.
void ReadAndDecodeTrack(SoundLiveTrack* live) {
    MusicPlayback& playback = Music.playback;
    size_t size = 0;
    const bool read = ReadTrackFile(playback.trackPath, &size);
    if (read && !SoundDecodeTrack(playback.buffer, size, MixRate, ShowEndMs + TrackMarginMs,
                                  &playback.preparedTrack, live)) {
        std::fprintf(stderr,
                     "music: the track %s is not a playable MP3; the show runs without "
                     "sound\n",
                     playback.trackPath);
    }
    // Without a file there is nothing to decode: the live track ends empty, and StartMusic stops
    // waiting for it.
    if (!read && live != nullptr) SoundDecodeTrack(nullptr, 0, MixRate, 0, &playback.preparedTrack, live);
    if (live == nullptr) playback.trackPrepared = true;
}

// Stops a decode under way and waits for its worker.
void StopMusicWorker() {
    MusicPlayback& playback = Music.playback;
    if (!playback.worker.thread.joinable()) return;
    playback.liveTrack.stopRequested.store(true);
    playback.worker.thread.join();
}

}  // namespace

void SetMusicOutput(MusicOutput output) { Music.playback.output = output; }

void PrepareMusic() {
    MusicPlayback& playback = Music.playback;
    if (playback.channel >= 0 || playback.trackPrepared || playback.worker.thread.joinable()) return;
    // The track is needed last, when the music starts: the decode yields to the main thread.
    playback.worker.thread = std::thread([] {
        SystemLowerThreadPriority();
        ReadAndDecodeTrack(&Music.playback.liveTrack);
    });
}

void StartMusic() {
    MusicPlayback& playback = Music.playback;
    // Started before (the startup sequence runs again after a fullscreen toggle): the music plays
    // on and its clock runs where it was.
    if (playback.channel >= 0) return;

    SoundInit(SoundOutputFor(playback.output), MixRate);
    if (playback.worker.thread.joinable()) {
        // The music starts with the beginning of the track; the rest is decoded while it plays.
        if (SoundWaitLiveTrackStart(&playback.liveTrack))
            playback.stream = SoundStreamOpenLive(&playback.liveTrack);
    } else {
        if (!playback.trackPrepared) ReadAndDecodeTrack(nullptr);
        if (playback.preparedTrack.pcm != nullptr)
            playback.stream = SoundStreamOpenTrack(&playback.preparedTrack);
    }
    // Without a track the clock still runs, on a stream of silence, so the show reaches its end.
    if (playback.stream == 0) {
        StopMusicWorker();  // the file is no longer read once the decoder has ended
        std::free(playback.buffer);
        playback.buffer = nullptr;
        playback.stream = SoundStreamOpenSilent();
    }
    playback.channel = SoundStreamPlay(playback.stream, true);
    if (playback.channel >= 0) SoundSetPaused(playback.channel, false);
}

void EnableSpectrum() { SoundSpectrumEnable(true); }

void BuildBeatTable(float beatsPerMinute) {
    for (int i = 0; i < BeatTableSize; ++i)
        Music.beatTimes[i] = float(double(60 * i) / double(beatsPerMinute));
}

void ReadMusicClock() {
    MusicPlayback& playback = Music.playback;
    const long long heard = SoundStreamGetTime(playback.stream);
    const long long timeMs = std::max(0LL, heard + playback.clockLeadMs);
    playback.appliedLeadMs = int(timeMs - heard);
    Music.frame.timeMs = float(timeMs);
    ++Music.frameWrites;
}

void SetMusicClockLead(int ms) { Music.playback.clockLeadMs = ms; }

float HeardMusicTimeMs() { return Music.frame.timeMs - float(Music.playback.appliedLeadMs); }

void AdvanceBeat() {
    MusicFrameState& frame = Music.frame;
    // At most one beat per call, however many are due.
    if (frame.beatIndex < BeatTableSize &&
        double(frame.timeMs) * double(0.001f) >= double(Music.beatTimes[frame.beatIndex])) {
        ++frame.beatIndex;
        frame.lastBeatMs = frame.timeMs;
    }
    frame.beatRamp = Ramp(frame.lastBeatMs, frame.lastBeatMs + 500.0f, frame.timeMs);
    if (Music.reduceFlashing) frame.beatRamp = float(0.5 + FlashBeatSwing * (double(frame.beatRamp) - 0.5));
    ++Music.frameWrites;
}

void SetFlashReduction(bool on) { Music.reduceFlashing = on; }

// The show's spectrum is the peak, per bin, of four windows a quarter of a 50 Hz period apart
// (5 ms; 220 frames at 44.1 kHz), centred together on the position. A single window's lowest bin
// swings with the phase of a bass tone against the window (it is the real-valued DC bin); the peak
// over the windows follows the tone's envelope instead, so the bass-driven glow pulses rather
// than flickers.
SpectrumTuning SpectrumTuningFor(int mixRate) {
    SpectrumTuning tuning;
    tuning.windows = 4;
    tuning.spacingFrames = mixRate / (4 * 50);  // whole frames, rounded down
    return tuning;
}

void CaptureSpectrum() {
    const SpectrumTuning tuning = SpectrumTuningFor(SoundMixRate());
    const float* bins = SoundGetSpectrum(tuning.windows, tuning.spacingFrames);
    MusicFrameState& frame = Music.frame;
    const float bass = frame.spectrum[0];
    for (int i = 0; i < SpectrumBinCount; ++i) frame.spectrum[i] = bins[i];
    if (Music.reduceFlashing) {
        // The lowest bin as a slow follower of the bass, in music time (the same at any frame
        // rate); after a seek it starts again from the bin as it is.
        const double elapsedMs = double(frame.timeMs) - double(frame.spectrumMs);
        if (elapsedMs >= 0.0 && elapsedMs <= 1000.0) {
            const double follow = 1.0 - std::exp(-elapsedMs / (1000.0 * FlashBassSeconds));
            frame.spectrum[0] = float(double(bass) + follow * (double(bins[0]) - double(bass)));
        }
    }
    frame.spectrumMs = frame.timeMs;
    ++Music.frameWrites;
}

void SeekMusic(float timeMs) {
    // Truncation toward zero; a target outside the int range (or not a number) is pinned to it.
    int target = 0;
    if (timeMs >= 2147483520.0f)  // the largest float below 2^31
        target = INT_MAX;
    else if (timeMs <= -2147483648.0f)
        target = INT_MIN;
    else if (timeMs == timeMs)
        target = int(timeMs);
    SoundStreamSetTime(Music.playback.stream, target);
}

void CloseMusic() {
    MusicPlayback& playback = Music.playback;
    StopMusicWorker();
    SoundFreeTrack(&playback.preparedTrack);
    playback.trackPrepared = false;
    SoundClose();
    SoundReleaseLiveTrack(&playback.liveTrack);  // no stream plays from it now
    playback.stream = 0;
    playback.channel = -1;
    std::free(playback.buffer);
    playback.buffer = nullptr;
}

void SetMusicPaused(bool paused) {
    if (Music.playback.channel >= 0) SoundSetPaused(Music.playback.channel, paused);
}

bool MusicHasTrack() { return Music.playback.buffer != nullptr && Music.playback.stream != 0; }

float Ramp(float start, float end, float t) {
    if (t < start) return 0.0f;
    if (!(t < end)) return 1.0f;
    return float((double(t) - double(start)) / (double(end) - double(start)));
}

void ResetMusicState() {
    Music.frame = MusicFrameState{};
    ++Music.frameWrites;
    if (Music.playback.stream != 0) SoundStreamSetTime(Music.playback.stream, 0);
}

MusicFrameState SaveMusicStepState() { return Music.frame; }

void RestoreMusicStepState(const MusicFrameState& state) {
    Music.frame = state;
    ++Music.frameWrites;
    SeekMusic(state.timeMs);
}
