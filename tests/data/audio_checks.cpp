/*
 * Turns an MP3 into float samples and measures them for the soundtrack tests. DecodeTrack fills a
 * DecodedTrack, which FindKickOnsets and PeakLevel only read. Callers look at its error first,
 * since a decode that fails midway still returns the frames gathered so far. FindKickOnsets takes
 * its thresholds from the track's own envelope, so they scale with its loudness.
 */
#include "audio_checks.h"

#include <mpg123.h>

#include <algorithm>
#include <cmath>

DecodedTrack DecodeTrack(const std::string& path) {
    DecodedTrack track;
    int err = MPG123_OK;
    mpg123_handle* handle = mpg123_new(nullptr, &err);
    if (!handle) {
        track.error = "cannot create decoder";
        return track;
    }
    mpg123_param(handle, MPG123_FLAGS, MPG123_GAPLESS | MPG123_FORCE_FLOAT | MPG123_QUIET, 0.0);
    // Clears the accepted output formats, so that only the float ones added below remain; the read
    // loop casts the bytes to float and relies on this.
    mpg123_format_none(handle);
    mpg123_format(handle, 44100, MPG123_STEREO | MPG123_MONO, MPG123_ENC_FLOAT_32);
    mpg123_format(handle, 48000, MPG123_STEREO | MPG123_MONO, MPG123_ENC_FLOAT_32);
    mpg123_format(handle, 22050, MPG123_STEREO | MPG123_MONO, MPG123_ENC_FLOAT_32);
    if (mpg123_open(handle, path.c_str()) != MPG123_OK) {
        track.error = "cannot open " + path;
        mpg123_delete(handle);
        return track;
    }
    int encoding = 0;
    // The channel check also guards the division and the indexing in the read loop.
    if (mpg123_getformat(handle, &track.rate, &track.channels, &encoding) != MPG123_OK ||
        track.channels < 1 || track.channels > 2) {
        track.error = "no audio format in " + path;
        mpg123_close(handle);
        mpg123_delete(handle);
        return track;
    }
    std::vector<unsigned char> buffer(1 << 16);
    for (;;) {
        size_t done = 0;
        // The frames are stored before err is examined, because the call that reports the end or
        // an error may still have delivered data.
        err = mpg123_read(handle, buffer.data(), buffer.size(), &done);
        const float* samples = reinterpret_cast<const float*>(buffer.data());
        size_t frames = done / sizeof(float) / track.channels;
        for (size_t i = 0; i < frames; ++i) {
            track.left.push_back(samples[i * track.channels]);
            // Stereo takes index 2i + 1; mono takes index i, the same sample as left, so both
            // vectors always have equal length.
            track.right.push_back(samples[i * track.channels + track.channels - 1]);
        }
        if (err == MPG123_DONE) break;
        if (err != MPG123_OK && err != MPG123_NEW_FORMAT) {
            track.error = std::string("decoding failed: ") + mpg123_plain_strerror(err);
            break;
        }
    }
    mpg123_close(handle);
    mpg123_delete(handle);
    return track;
}

namespace {

// Second-order low-pass (RBJ), run forward and then backward so that it adds no delay.
void ZeroPhaseLowPass(std::vector<double>& x, double hz, double rate) {
    const double pi = 3.14159265358979323846;
    double w = 2.0 * pi * hz / rate;
    // With this Q of 0.7071 one pass has a gain of about 0.71 at hz, so the two passes together
    // halve that frequency.
    double alpha = std::sin(w) / (2.0 * 0.7071);
    double c = std::cos(w);
    double a0 = 1.0 + alpha;
    double b0 = (1.0 - c) / 2.0 / a0, b1 = (1.0 - c) / a0, b2 = b0;
    double a1 = -2.0 * c / a0, a2 = (1.0 - alpha) / a0;
    for (int pass = 0; pass < 2; ++pass) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (size_t k = 0; k < x.size(); ++k) {
            // The second pass walks from the last sample to the first, over the output of the
            // first pass.
            size_t i = pass == 0 ? k : x.size() - 1 - k;
            double y = b0 * x[i] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            // The input must be saved before y overwrites it in place.
            x1 = x[i];
            y2 = y1;
            y1 = y;
            x[i] = y;
        }
    }
}

}  // namespace

std::vector<double> FindKickOnsets(const DecodedTrack& track, double lowHz) {
    std::vector<double> onsets;
    if (track.left.empty() || track.rate <= 0) return onsets;
    const double rate = static_cast<double>(track.rate);
    std::vector<double> low(track.left.size());
    for (size_t i = 0; i < low.size(); ++i) low[i] = 0.5 * (track.left[i] + track.right[i]);
    ZeroPhaseLowPass(low, lowHz, rate);
    // Envelope: a peak follower with a 10 ms decay, so the zero crossings of the 50 Hz body do
    // not read as silence. It rises exactly with the rectified band, so it adds no delay.
    std::vector<double> envelope(low.size());
    // At 44100 Hz the envelope falls to about 37 % after 441 samples.
    const double decay = std::exp(-1.0 / (0.01 * rate));
    double loudest = 0.0;
    for (size_t i = 0; i < low.size(); ++i) {
        double previous = i > 0 ? envelope[i - 1] * decay : 0.0;
        envelope[i] = std::max(std::fabs(low[i]), previous);
        loudest = std::max(loudest, envelope[i]);
    }
    // Silence would make the reference zero, and every sample would then pass the thresholds.
    if (loudest <= 0.0) return onsets;
    // Reference level of a hit: the upper quartile of the loudest envelope in each 400 ms.
    const size_t window = static_cast<size_t>(0.4 * rate);
    std::vector<double> windowPeaks;
    // Only whole windows count, so a track shorter than 400 ms yields no onsets.
    for (size_t begin = 0; begin + window <= envelope.size(); begin += window) {
        windowPeaks.push_back(*std::max_element(envelope.begin() + begin, envelope.begin() + begin + window));
    }
    if (windowPeaks.empty()) return onsets;
    std::sort(windowPeaks.begin(), windowPeaks.end());
    // With 8 windows this picks index 6, the second loudest, so one exceptional impact does not
    // set the level.
    const double reference = windowPeaks[windowPeaks.size() * 3 / 4];
    // A hit: the envelope rises through 60 % of the reference after at least 60 ms below 40 %.
    // Its onset is where the envelope last stood below a fifth of the hit's own peak.
    const long quietSpan = static_cast<long>(0.06 * rate);
    const size_t lookBack = static_cast<size_t>(0.04 * rate);
    const size_t peakSpan = static_cast<size_t>(0.08 * rate);
    // Starting one quiet span before the track lets a hit on the very first sample count.
    long lastLoud = -quietSpan;
    bool armed = true;
    for (size_t i = 0; i < envelope.size(); ++i) {
        if (envelope[i] >= 0.4 * reference) {
            // The gap since the last loud sample has to be tested before lastLoud moves on.
            if (static_cast<long>(i) - lastLoud >= quietSpan) armed = true;
            lastLoud = static_cast<long>(i);
        }
        if (armed && envelope[i] >= 0.6 * reference) {
            armed = false;
            double peak = *std::max_element(envelope.begin() + i,
                                            envelope.begin() + std::min(envelope.size(), i + peakSpan));
            // Walks back at most 40 ms, even if the envelope stays above a fifth of the peak.
            size_t first = i;
            while (first > 0 && i - first < lookBack && envelope[first - 1] >= 0.2 * peak) --first;
            onsets.push_back(1000.0 * static_cast<double>(first) / rate);
        }
    }
    return onsets;
}

// Returns 0 for an empty track.
float PeakLevel(const DecodedTrack& track) {
    float peak = 0.0f;
    for (float v : track.left) peak = std::max(peak, std::fabs(v));
    for (float v : track.right) peak = std::max(peak, std::fabs(v));
    return peak;
}
