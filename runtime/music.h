// Music clock, spectrum and beat tracker.
//
// Owns the playing track, the clock of the current frame (MusicTimeMs), the beat tracker and the
// copy of the lowest spectrum bins. Everything on screen is a function of these values.
#pragma once

#include <thread>

#include "common/demo_types.h"
#include "platform/sound.h"

constexpr int SpectrumBinCount = 32;
constexpr int BeatTableSize = 1024;

// Turns the clock's milliseconds, read as degrees, into radians for the scenes' curves. The show
// was made with this factor, slightly below pi / 180; the camera paths depend on its exact value.
constexpr double ClockDegreesToRadians = 0.01745277777777778;

// How the music is heard. Device plays through the sound card (falling back to a silent clock
// when there is none); Silent runs the clock on the wall clock; Manual freezes the clock so that
// it moves only by SeekMusic (the headless renderer and tests).
enum MusicOutput { MusicOutputDevice, MusicOutputSilent, MusicOutputManual };

// What a playthrough carries from one frame to the next: the clock, the beat tracker and the
// spectrum copy. A playthrough saves and restores it whole.
struct MusicFrameState {
    float timeMs;                      // MusicTimeMs: clock of the current frame, whole milliseconds
    int beatIndex;                     // next beat to take; never reset by the show
    float lastBeatMs;                  // timeMs of the frame that took the last beat
    float beatRamp;                    // BeatRamp: 0 at a beat, rising to 1 over the 500 ms after it
    float spectrum[SpectrumBinCount];  // lowest bins, captured at the end of the previous frame
    float spectrumMs;                  // timeMs of the frame that captured them
};

// The show's track, relative to the working directory.
constexpr const char* ShowTrackPath = "data/music/track.mp3";

// The track as it plays: read into memory, decoded on a worker thread that starts before
// StartMusic, and played as one stream. The stream opens as soon as the decoder has the beginning
// of the track, and the rest decodes while the show runs: a reader that needs music not yet decoded
// waits for it (the sound layer's live track). The worker writes buffer; the main thread reads it
// only once the decode has started, and frees it only after joining the worker. preparedTrack is
// for a decode without a worker.
struct MusicPlayback {
    MusicOutput output = MusicOutputDevice;
    const char* trackPath = ShowTrackPath;  // relative to the working directory
    int stream = 0;                         // the stream the clock reads; 0 before StartMusic
    int channel = -1;                       // -1 until playback has been started
    unsigned char* buffer = nullptr;        // the whole track file, kept while the stream lives
    SoundLiveTrack liveTrack;
    SoundTrack preparedTrack;
    bool trackPrepared = false;  // the read and decode have been done (with or without a track)
    int clockLeadMs = 0;         // how far ahead of what is heard ReadMusicClock reads
    int appliedLeadMs = 0;       // the lead the last ReadMusicClock added (less where it met 0)
    // A program may end without CloseMusic while the decode still runs: the worker is stopped and
    // waited for then, before the track it writes goes away.
    struct DecodeWorker {
        std::thread thread;
        ~DecodeWorker();
    } worker;
};

// Everything the music module owns. Other modules read it; only the operations below write it.
struct MusicState {
    MusicFrameState frame = {};
    // Counts the writes of frame (the clock, the beat tracker, the spectrum, a reset or a restore),
    // so that a playthrough can tell whether anything moved the music since it last looked.
    unsigned long frameWrites = 0;
    float beatTimes[BeatTableSize] = {};  // beat times in seconds
    MusicPlayback playback;
    bool reduceFlashing = false;  // SetFlashReduction
};

extern MusicState Music;

void SetMusicOutput(MusicOutput output);  // before StartMusic
// Reads and decodes the track on a worker thread, so that it is ready when StartMusic needs it
// (the startup calls it before the OpenGL context is created). Does nothing once the music plays.
void PrepareMusic();
// Once per run; later calls change nothing. Takes the track PrepareMusic decoded (waiting for it),
// or reads and decodes it here when nothing prepared it.
void StartMusic();
void EnableSpectrum();
void BuildBeatTable(float beatsPerMinute);
// MusicTimeMs = what is heard now plus the clock's lead (never below 0).
void ReadMusicClock();
// The show's window draws each frame for the music heard when the frame reaches the screen: it
// sets the lead to its expected time from the clock's read to the present, less the viewer's
// sound/picture offset. Negative draws earlier music. 0 (the default) for the headless renderer,
// a playthrough's steps and the tests; a frame is a function of MusicTimeMs alone either way.
void SetMusicClockLead(int ms);
// The music heard when the current frame's clock was read: MusicTimeMs without its lead (seeks
// start from it).
float HeardMusicTimeMs();
void AdvanceBeat();
void CaptureSpectrum();
// For viewers who need fewer flashes (off by default, where the frames follow the beat and the
// bass in full): BeatRamp swings around its middle at FlashBeatSwing of its depth, and the lowest
// bin follows the bass over FlashBassSeconds instead of at once, so that the glow no longer
// pulses with each bass drum. Both damp the flashing of the whole picture at its source.
constexpr double FlashBeatSwing = 0.3;
constexpr double FlashBassSeconds = 0.6;
void SetFlashReduction(bool on);
// How CaptureSpectrum reads the sound layer's spectrum at a mix rate: the peak over `windows`
// FFT windows `spacingFrames` apart.
struct SpectrumTuning {
    int windows;
    int spacingFrames;
};
SpectrumTuning SpectrumTuningFor(int mixRate);
// Moves the stream only; the frame state takes the new time at the next ReadMusicClock.
void SeekMusic(float timeMs);
void CloseMusic();
// Holds the clock and the sound together, or lets them go on from where they were held.
void SetMusicPaused(bool paused);
// Whether StartMusic found a playable track; false when the clock runs on silence instead.
bool MusicHasTrack();

float Ramp(float start, float end, float t);

// Headless renderer and tests only: back to the state before the first frame (clock 0, beat
// tracker and spectrum cleared). The show itself never resets the beat tracker.
void ResetMusicState();

// Headless renderer only: the frame state saved, so that a frame off the stepping grid can be drawn
// and the playthrough taken back to where it was.
MusicFrameState SaveMusicStepState();
// Also sets the stream's clock to the saved time.
void RestoreMusicStepState(const MusicFrameState& state);
