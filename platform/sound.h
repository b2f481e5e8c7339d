// Sound layer: plays one MP3 stream from memory and reports its audible position and spectrum.
// Nothing above this layer includes SDL or mpg123.
#pragma once

#include <cstddef>
#include <cstdint>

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

// Decodes an MP3 held in memory into track, at most maxMs of it (clamped to 1..SoundMaxTrackMs):
// the PCM buffer is sized once for that bound, so memory and time stay bounded whatever the
// file holds, and a longer track is cut there with one message. Damaged stretches are skipped
// (one warning says where and how much) and the music after them is kept. Returns false, with
// a message and no PCM, when the data is not a playable MP3.
bool SoundDecodeTrack(const unsigned char* data, size_t size, int mixRate, int maxMs, SoundTrack* track);
void SoundFreeTrack(SoundTrack* track);

// The layer plays one stream. Opening a stream replaces the one before it (its handle then names
// nothing: calls with it do nothing and read 0).
//
// Opens a stream on a decoded track and takes its PCM (the record is emptied). Returns a stream
// handle > 0, or 0 (the track released, the stream before it still open) before SoundInit or
// when the track was decoded at another rate than the mix rate.
int SoundStreamOpenTrack(SoundTrack* track);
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
// Decoded length of the track in milliseconds (0 for a silent stream).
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
