// Music clock, spectrum and beat tracker on top of the sound layer.
#include "runtime/music.h"

#include "platform/sound.h"
#include "platform/threads.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

float MusicTimeMs = 0.0f;
float Spectrum[SpectrumBinCount] = {};
float BeatTimes[BeatTableSize] = {};
int BeatIndex = 0;
float LastBeatMs = 0.0f;
float BeatRamp = 0.0f;

const char* MusicTrackPath = "data/music/track.mp3";

namespace {

constexpr int MixRate = 44100;
// The show ends at 122.3 s of music; what it decodes of the track reaches a margin beyond that
// (room for the show's own 127 s track and for seeking past the end), and no further.
constexpr int ShowLengthMs = 122300;
constexpr int TrackMarginMs = 30000;

MusicOutput musicOutput = MusicOutputDevice;
int musicStream = 0;                   // the stream the clock reads; 0 before StartMusic
int playbackChannel = -1;              // -1 until playback has been started
unsigned char* musicBuffer = nullptr;  // the whole track file, kept while the stream lives

// The track read and decoded on a worker thread that starts before StartMusic. The stream opens
// as soon as the decoder has the beginning of the track, and the rest decodes while the show
// runs: a reader that needs music not yet decoded waits for it (the sound layer's live track).
// The worker writes musicBuffer; the main thread reads it only once the decode has started, and
// frees it only after joining the worker. preparedTrack is for a decode without a worker.
SoundLiveTrack liveTrack;
// A program may end without CloseMusic while the decode still runs: it is stopped and waited for
// then, before the track it writes goes away.
struct DecodeWorker {
    std::thread thread;
    ~DecodeWorker() {
        if (!thread.joinable()) return;
        liveTrack.stopRequested.store(true);
        thread.join();
    }
};
DecodeWorker musicWorker;
SoundTrack preparedTrack;
bool trackPrepared = false;  // the read and decode have been done (with or without a track)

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

// Reads the whole track file into musicBuffer. On failure says why on stderr; a missing file also
// gets the two lines on stdout.
bool ReadTrackFile(const char* path, size_t* size) {
    FILE* file = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        const int openError = path != nullptr ? errno : EINVAL;
        std::fputs("Error!\n", stdout);
        std::fputs("File Not Found\n", stdout);
        std::fflush(stdout);
        std::fprintf(stderr, "music: cannot open the track %s: %s; the show runs without sound\n",
                     path != nullptr ? path : "(no path)", std::strerror(openError));
        return false;
    }
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
    if (length < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fprintf(stderr,
                     "music: cannot take the length of the track %s: %s; the show runs "
                     "without sound\n",
                     path, std::strerror(errno));
        std::fclose(file);
        return false;
    }
    if (length == 0) {
        std::fprintf(stderr, "music: the track %s is empty; the show runs without sound\n", path);
        std::fclose(file);
        return false;
    }
    unsigned char* buffer = static_cast<unsigned char*>(std::malloc(size_t(length)));
    if (buffer == nullptr) {
        std::fprintf(stderr,
                     "music: no memory for the track %s (%ld bytes); the show runs without "
                     "sound\n",
                     path, length);
        std::fclose(file);
        return false;
    }
    const size_t got = std::fread(buffer, 1, size_t(length), file);
    std::fclose(file);
    if (got != size_t(length)) {
        std::fprintf(stderr,
                     "music: read only %zu of %ld bytes of the track %s; the show runs "
                     "without sound\n",
                     got, length, path);
        std::free(buffer);
        return false;
    }
    musicBuffer = buffer;
    *size = size_t(length);
    return true;
}

// Reads the track file and decodes what the show can play of it, into live when given, else into
// preparedTrack (no PCM when the file is missing or not a playable MP3; the reasons go to stderr).
// Needs no sound device.
void ReadAndDecodeTrack(SoundLiveTrack* live) {
    size_t size = 0;
    const bool read = ReadTrackFile(MusicTrackPath, &size);
    if (read &&
        !SoundDecodeTrack(musicBuffer, size, MixRate, ShowLengthMs + TrackMarginMs, &preparedTrack, live)) {
        std::fprintf(stderr,
                     "music: the track %s is not a playable MP3; the show runs without "
                     "sound\n",
                     MusicTrackPath);
    }
    // Without a file there is nothing to decode: the live track ends empty, and StartMusic stops
    // waiting for it.
    if (!read && live != nullptr) SoundDecodeTrack(nullptr, 0, MixRate, 0, &preparedTrack, live);
    if (live == nullptr) trackPrepared = true;
}

// Stops a decode under way and waits for its worker.
void StopMusicWorker() {
    if (!musicWorker.thread.joinable()) return;
    liveTrack.stopRequested.store(true);
    musicWorker.thread.join();
}

}  // namespace

void SetMusicOutput(MusicOutput output) { musicOutput = output; }

void PrepareMusic() {
    if (playbackChannel >= 0 || trackPrepared || musicWorker.thread.joinable()) return;
    // The track is needed last, when the music starts: the decode yields to the main thread.
    musicWorker.thread = std::thread([] {
        PlatformLowerThreadPriority();
        ReadAndDecodeTrack(&liveTrack);
    });
}

void StartMusic() {
    // Started before (the startup sequence runs again after a fullscreen toggle): the music plays
    // on and its clock runs where it was.
    if (playbackChannel >= 0) return;

    SoundInit(SoundOutputFor(musicOutput), MixRate);
    if (musicWorker.thread.joinable()) {
        // The music starts with the beginning of the track; the rest is decoded while it plays.
        if (SoundWaitLiveTrackStart(&liveTrack)) musicStream = SoundStreamOpenLive(&liveTrack);
    } else {
        if (!trackPrepared) ReadAndDecodeTrack(nullptr);
        if (preparedTrack.pcm != nullptr) musicStream = SoundStreamOpenTrack(&preparedTrack);
    }
    // Without a track the clock still runs, on a stream of silence, so the show reaches its end.
    if (musicStream == 0) {
        StopMusicWorker();  // the file is no longer read once the decoder has ended
        std::free(musicBuffer);
        musicBuffer = nullptr;
        musicStream = SoundStreamOpenSilent();
    }
    playbackChannel = SoundStreamPlay(musicStream, true);
    if (playbackChannel >= 0) SoundSetPaused(playbackChannel, false);
}

void EnableSpectrum() { SoundSpectrumEnable(true); }

void BuildBeatTable(float beatsPerMinute) {
    for (int i = 0; i < BeatTableSize; ++i) BeatTimes[i] = float(double(60 * i) / double(beatsPerMinute));
}

void ReadMusicClock() { MusicTimeMs = float(SoundStreamGetTime(musicStream)); }

void AdvanceBeat() {
    // At most one beat per call, however many are due.
    if (BeatIndex < BeatTableSize && double(MusicTimeMs) * double(0.001f) >= double(BeatTimes[BeatIndex])) {
        ++BeatIndex;
        LastBeatMs = MusicTimeMs;
    }
    BeatRamp = Ramp(LastBeatMs, LastBeatMs + 500.0f, MusicTimeMs);
}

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
    for (int i = 0; i < SpectrumBinCount; ++i) Spectrum[i] = bins[i];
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
    SoundStreamSetTime(musicStream, target);
}

void CloseMusic() {
    StopMusicWorker();
    SoundFreeTrack(&preparedTrack);
    trackPrepared = false;
    SoundClose();
    SoundReleaseLiveTrack(&liveTrack);  // no stream plays from it now
    musicStream = 0;
    playbackChannel = -1;
    std::free(musicBuffer);
    musicBuffer = nullptr;
}

void SetMusicPaused(bool paused) {
    if (playbackChannel >= 0) SoundSetPaused(playbackChannel, paused);
}

bool MusicHasTrack() { return musicBuffer != nullptr && musicStream != 0; }

float Ramp(float start, float end, float t) {
    if (t < start) return 0.0f;
    if (!(t < end)) return 1.0f;
    return float((double(t) - double(start)) / (double(end) - double(start)));
}

void ResetMusicState() {
    MusicTimeMs = 0.0f;
    BeatIndex = 0;
    LastBeatMs = 0.0f;
    BeatRamp = 0.0f;
    for (float& bin : Spectrum) bin = 0.0f;
    if (musicStream != 0) SoundStreamSetTime(musicStream, 0);
}

MusicStepState SaveMusicStepState() {
    MusicStepState state;
    state.timeMs = MusicTimeMs;
    state.beatIndex = BeatIndex;
    state.lastBeatMs = LastBeatMs;
    state.beatRamp = BeatRamp;
    for (int i = 0; i < SpectrumBinCount; ++i) state.spectrum[i] = Spectrum[i];
    return state;
}

void RestoreMusicStepState(const MusicStepState& state) {
    MusicTimeMs = state.timeMs;
    BeatIndex = state.beatIndex;
    LastBeatMs = state.lastBeatMs;
    BeatRamp = state.beatRamp;
    for (int i = 0; i < SpectrumBinCount; ++i) Spectrum[i] = state.spectrum[i];
    SeekMusic(state.timeMs);
}
