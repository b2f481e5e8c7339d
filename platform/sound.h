// Sound layer: plays one MP3 stream from memory and reports its audible position and spectrum.
// Nothing above this layer includes SDL or mpg123.
#pragma once

#include <cstddef>

enum SoundOutput {
    SoundOutputDevice,  // the sound card; without one, a warning and the silent clock
    SoundOutputSilent,  // no sound: the position follows the monotonic wall clock
    SoundOutputManual,  // no sound, the position moves only by SoundStreamSetTime
};

constexpr int SoundSpectrumBins = 512;

// Sets the output up. Always succeeds (falls back to the silent clock).
bool SoundInit(SoundOutput output, int mixRate);
// Stops playback and releases every stream; the layer can be initialised again afterwards.
void SoundClose();
// The output in use after SoundInit (Device falls back to Silent without a device).
SoundOutput SoundActiveOutput();

// Opens a stream on an MP3 held in memory (the caller keeps the buffer alive). The whole track
// is decoded here. Returns a stream handle > 0, or 0 when the data is not a playable MP3.
int SoundStreamOpen(const unsigned char* data, size_t size);
// A stream without audio whose position runs like a playing track's (a missing track file).
int SoundStreamOpenSilent();
// Prepares playback of a stream on a channel; returns the channel (>= 0) or -1.
int SoundStreamPlay(int stream, bool paused);
void SoundSetPaused(int channel, bool paused);
// Audible position in whole milliseconds; keeps running past the end of the track (silence).
int SoundStreamGetTime(int stream);
// Moves the position; a negative target lands at 0.
void SoundStreamSetTime(int stream, int ms);
// Decoded length of the track in milliseconds (0 for a silent stream).
int SoundStreamLength(int stream);

void SoundSpectrumEnable(bool active);
// SoundSpectrumBins magnitudes of a 1024-sample Hann-windowed FFT of the mono mix at the current
// position, lowest first, in [0, 1] (a full-scale sine gives about 1 in its bin). All zero while
// the spectrum is off or nothing plays.
const float* SoundGetSpectrum();
