// Small MP3 fixtures made at test time from generated PCM (libmp3lame).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Appends `seconds` of a sine (amplitude 0..1 of full scale; 0 gives silence) to interleaved PCM.
void AppendSine(std::vector<int16_t>* pcm, int channels, int rate, double hz, double amplitude,
                double seconds);
// Encodes interleaved S16 PCM as a CBR MP3 with a LAME tag (encoder delay and padding recorded).
std::vector<unsigned char> EncodeMp3(const std::vector<int16_t>& pcm, int channels, int rate);
// Writes bytes to a file under the test's temporary directory and returns its path.
std::string WriteTempFile(const std::string& name, const std::vector<unsigned char>& bytes);
