// Music clock, spectrum and beat tracker.
//
// Owns the playing track, the clock of the current frame (MusicTimeMs), the beat tracker and the
// copy of the lowest spectrum bins. Everything on screen is a function of these values.
#pragma once

constexpr int SpectrumBinCount = 32;
constexpr int BeatTableSize = 1024;

// Turns the clock's milliseconds, read as degrees, into radians for the scenes' curves. The show
// was made with this factor, slightly below pi / 180; the camera paths depend on its exact value.
constexpr double ClockDegreesToRadians = 0.01745277777777778;

extern float MusicTimeMs;                 // clock of the current frame, whole milliseconds
extern float Spectrum[SpectrumBinCount];  // lowest bins, captured at the end of the previous frame
extern float BeatTimes[BeatTableSize];    // beat times in seconds
extern int BeatIndex;                     // next beat to take; never reset
extern float LastBeatMs;                  // MusicTimeMs of the frame that took the last beat
extern float BeatRamp;                    // 0 at a beat, rising to 1 over the 500 ms after it

// How the music is heard. Device plays through the sound card (falling back to a silent clock
// when there is none); Silent runs the clock on the wall clock; Manual freezes the clock so that
// it moves only by SeekMusic (the headless renderer and tests).
enum MusicOutput { MusicOutputDevice, MusicOutputSilent, MusicOutputManual };

// Path of the track, relative to the working directory.
extern const char* MusicTrackPath;

void SetMusicOutput(MusicOutput output);  // before StartMusic
// Reads and decodes the track on a worker thread, so that it is ready when StartMusic needs it
// (the startup calls it before the OpenGL context is created). Does nothing once the music plays.
void PrepareMusic();
// Once per run; later calls change nothing. Takes the track PrepareMusic decoded (waiting for it),
// or reads and decodes it here when nothing prepared it.
void StartMusic();
void EnableSpectrum();
void BuildBeatTable(float beatsPerMinute);
void ReadMusicClock();
void AdvanceBeat();
void CaptureSpectrum();
// How CaptureSpectrum reads the sound layer's spectrum at a mix rate: the peak over `windows`
// FFT windows `spacingFrames` apart.
struct SpectrumTuning {
    int windows;
    int spacingFrames;
};
SpectrumTuning SpectrumTuningFor(int mixRate);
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

// Headless renderer only: what a playthrough carries from one frame to the next (the clock, the
// beat tracker and the spectrum copy), saved so that a frame off the stepping grid can be drawn and
// the playthrough taken back to where it was.
struct MusicStepState {
    float timeMs;
    int beatIndex;
    float lastBeatMs;
    float beatRamp;
    float spectrum[SpectrumBinCount];
};
MusicStepState SaveMusicStepState();
// Also sets the stream's clock to the saved time.
void RestoreMusicStepState(const MusicStepState& state);
