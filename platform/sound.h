// Sound layer: plays one MP3 stream from memory and reports its audible position and spectrum.
// Nothing above this layer includes SDL or mpg123.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

enum SoundOutput {
    SoundOutputDevice,  // the sound card; without one, a warning and the silent clock
    SoundOutputSilent,  // no sound: the position follows the monotonic wall clock
    SoundOutputManual,  // no sound, the position moves only by SoundStreamSetTime
};

constexpr int SoundSpectrumBins = 512;

// Sets the output up at a mix rate of 8000 to 192000 Hz (another rate gives 44100). Always
// succeeds (falls back to the silent clock).
bool SoundInit(SoundOutput output, int mixRate);
// Stops playback and releases the stream; the layer can be initialised again afterwards.
void SoundClose();
// The output in use after SoundInit (Device falls back to Silent without a device).
SoundOutput SoundActiveOutput();
// The mix rate in use after SoundInit, in frames per second.
int SoundMixRate();
// Whether the Device output is playing: its device is open and, in a browser, the audio context
// runs (a page's autoplay rule holds it suspended until a click). False for the other outputs.
bool SoundOutputPlaying();
// The Device output given up for the silent clock, which runs on from the position heard now (for
// a browser that will not let the sound play: the show goes on muted, on time).
void SoundSwitchToSilent();
// The output plays silence while muted; the position runs on as before.
void SoundSetMuted(bool muted);

// How long the output takes from a frame handed to it until that frame is heard, in milliseconds:
// the sound system's own report where it gives one (PulseAudio, or PipeWire's PulseAudio service;
// the median of its last reports, with *reported true), else the estimate the clock assumes from
// the device's buffer size (*reported false); -1 without a device. The clock follows the same
// value.
double SoundOutputLatencyMs(bool* reported = nullptr);

// The longest track the layer decodes, whatever bound a caller asks for.
constexpr int SoundMaxTrackMs = 30 * 60 * 1000;

// A track decoded ahead of its stream: interleaved stereo S16 PCM at mixRate frames per second.
// Decoding needs neither SoundInit nor the main thread, so it can run on a worker while the
// rest of the program starts. The PCM belongs to the record until SoundStreamOpenTrack takes it
// or SoundFreeTrack releases it.
struct SoundTrack {
    int16_t* pcm = nullptr;
    int64_t frameCount = 0;
    int mixRate = 0;
};

// A track decoded on one thread while its stream plays on another. The decoder publishes how many
// frames from the start are final; the stream plays and analyses only those, and a reader that
// needs frames not yet final waits for them, so what it reads is what a whole decode would give.
// The record owns the PCM; it must outlive the decode and any stream opened on it, and is emptied
// for the next decode by SoundReleaseLiveTrack once both are over.
struct SoundLiveTrack {
    std::atomic<int64_t> readyFrames{0};     // frames from the start that will not change any more
    std::atomic<bool> stopRequested{false};  // the decoder stops at its next frame
    std::mutex lock;
    std::condition_variable changed;
    // Under lock:
    bool finished = false;   // the decode has ended: readyFrames is the track's length
    bool playable = false;   // frames have been published (the data is a playable MP3)
    int16_t* pcm = nullptr;  // interleaved stereo S16; set before the first frame is published
    int mixRate = 0;
};

// Decodes an MP3 held in memory into track, at most maxMs of it (clamped to 1..SoundMaxTrackMs):
// the PCM buffer is sized once for that bound, so memory and time stay bounded whatever the
// file holds, and a longer track is cut there with one message. Damaged stretches are skipped
// (one warning says where and how much) and the music after them is kept. Returns false, with
// a message and no PCM, when the data is not a playable MP3.
//
// With live, the decode publishes its progress there as it goes and the PCM stays with live (track
// is left empty); the track keeps its frames even if the decoder gives up or is stopped later.
bool SoundDecodeTrack(const unsigned char* data, size_t size, int mixRate, int maxMs, SoundTrack* track,
                      SoundLiveTrack* live = nullptr);
// Waits until the live decode has published its first frames (true) or has ended without any
// (false: the data is not a playable MP3).
bool SoundWaitLiveTrackStart(SoundLiveTrack* live);
// Frees the live track's PCM and readies the record for another decode. Only once its decode
// has ended and no stream plays from it (after SoundClose or another stream replaced it).
void SoundReleaseLiveTrack(SoundLiveTrack* live);
void SoundFreeTrack(SoundTrack* track);

// The layer plays one stream. Opening a stream replaces the one before it (its handle then names
// nothing: calls with it do nothing and read 0).
//
// Opens a stream on a decoded track and takes its PCM (the record is emptied). Returns a stream
// handle > 0, or 0 (the track released, the stream before it still open) before SoundInit or
// when the track was decoded at another rate than the mix rate.
int SoundStreamOpenTrack(SoundTrack* track);
// Opens a stream on a live track whose decode has started (SoundWaitLiveTrackStart): it plays
// while the rest decodes. Returns a stream handle > 0, or 0 before SoundInit, for a track decoded
// at another rate than the mix rate or one that is not playable.
int SoundStreamOpenLive(SoundLiveTrack* live);
// Decodes an MP3 held in memory (at most maxMs of it) and opens a stream on it. Returns a stream
// handle > 0, or 0 when the data is not a playable MP3 (the stream before it stays open then).
int SoundStreamOpen(const unsigned char* data, size_t size, int maxMs = SoundMaxTrackMs);
// A stream without audio whose position runs like a playing track's (a missing track file).
int SoundStreamOpenSilent();
// Prepares playback of the stream; returns its channel (0) or -1 for a handle that names nothing.
int SoundStreamPlay(int stream, bool paused);
void SoundSetPaused(int channel, bool paused);
// Audible position in whole milliseconds; keeps running past the end of the track (silence).
int SoundStreamGetTime(int stream);
// Moves the position; a negative target lands at 0.
void SoundStreamSetTime(int stream, int ms);
// Decoded length of the track in milliseconds (0 for a silent stream); for a live track, once its
// decode has ended.
int SoundStreamLength(int stream);

constexpr int SoundSpectrumWindow = 1024;  // frames per FFT window
constexpr int SoundSpectrumMaxWindows = 16;
constexpr int SoundSpectrumMaxSpacing = SoundSpectrumWindow;

void SoundSpectrumEnable(bool active);
// SoundSpectrumBins magnitudes of a SoundSpectrumWindow-frame Hann-windowed FFT of the mono mix
// around the current position, lowest first, in [0, 1] (a full-scale sine gives about 1 in its
// bin). `windows` such windows, `spacingFrames` apart, are centred together on the position and
// each bin is its largest value over them; one window is centred on the position. The counts are
// clamped to 1..SoundSpectrumMaxWindows and 0..SoundSpectrumMaxSpacing. All zero while the
// spectrum is off or nothing plays. The bins stay valid until the next call.
const float* SoundGetSpectrum(int windows, int spacingFrames);
