// Decoding and measuring the soundtrack for the data checks.
#pragma once

#include <string>
#include <vector>

struct DecodedTrack {
    long rate = 0;
    int channels = 0;
    std::vector<float> left, right;  // one entry per sample frame
    std::string error;               // empty on success
};

// Decodes an MP3 with libmpg123 (gapless, so the encoder delay is removed), as floats.
DecodedTrack DecodeTrack(const std::string& path);

// Onsets of the bass drum, in milliseconds: the low band (below lowHz, filtered without delay)
// rising from quiet to loud. Each onset is where that rise begins.
std::vector<double> FindKickOnsets(const DecodedTrack& track, double lowHz);

// Largest absolute sample over both channels.
float PeakLevel(const DecodedTrack& track);
