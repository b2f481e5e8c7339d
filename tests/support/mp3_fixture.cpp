/*
 * Builds test sound in three independent steps: sines become interleaved 16-bit PCM, LAME turns
 * that into 128 kbit/s MP3 bytes, and the bytes go to a temporary path. The caller carries the
 * data between steps and must keep channel count and rate the same. Rejected encoder settings give
 * an empty result.
 */
#include "support/mp3_fixture.h"

#include <lame.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "system/process.h"

void AppendSine(std::vector<int16_t>* pcm, int channels, int rate, double hz, double amplitude,
                double seconds) {
    const long frames = std::lround(seconds * rate);
    // Time continues from the frames already present, so a tone appended after 44100 frames at
    // 44100 Hz starts at t = 1 s, in phase with an earlier one of equal pitch.
    const size_t start = pcm->size() / size_t(channels);
    for (long i = 0; i < frames; ++i) {
        const double t = double(start + size_t(i)) / rate;
        const int16_t v = int16_t(std::lround(32767.0 * amplitude * std::sin(2.0 * M_PI * hz * t)));
        for (int c = 0; c < channels; ++c) pcm->push_back(v);
    }
}

std::vector<unsigned char> EncodeMp3(const std::vector<int16_t>& pcm, int channels, int rate) {
    lame_global_flags* gf = lame_init();
    lame_set_in_samplerate(gf, rate);
    lame_set_out_samplerate(gf, rate);
    lame_set_num_channels(gf, channels);
    lame_set_mode(gf, channels == 1 ? MONO : STEREO);
    lame_set_brate(gf, 128);
    lame_set_quality(gf, 5);
    lame_set_bWriteVbrTag(gf, 1);
    std::vector<unsigned char> mp3;
    if (lame_init_params(gf) < 0) {
        lame_close(gf);
        return mp3;
    }
    const int frames = int(pcm.size() / size_t(channels));
    // LAME's worst case is 1.25 bytes per frame plus 7200: 1152 frames need 8640. The flush below
    // reuses this buffer.
    std::vector<unsigned char> out(size_t(frames) * 5 / 4 + 7200);
    int n = 0;
    if (channels == 2) {
        n = lame_encode_buffer_interleaved(gf, const_cast<short*>(pcm.data()), frames, out.data(),
                                           int(out.size()));
    } else {
        // The interleaved call would read two samples per frame, past the end of mono data.
        n = lame_encode_buffer(gf, pcm.data(), pcm.data(), frames, out.data(), int(out.size()));
    }
    if (n >= 0) mp3.assign(out.begin(), out.begin() + n);
    n = lame_encode_flush(gf, out.data(), int(out.size()));
    if (n > 0) mp3.insert(mp3.end(), out.begin(), out.begin() + n);
    // The first frame was reserved for the tag; fill it in now that the totals are known.
    std::vector<unsigned char> tag(4096);
    const size_t tagSize = lame_get_lametag_frame(gf, tag.data(), tag.size());
    if (tagSize > 0 && tagSize <= tag.size() && tagSize <= mp3.size())
        std::memcpy(mp3.data(), tag.data(), tagSize);
    lame_close(gf);
    return mp3;
}

std::string WriteTempFile(const std::string& name, const std::vector<unsigned char>& bytes) {
    const char* dir = std::getenv("TMPDIR");
    // The process id keeps test binaries running at once apart; within one process, the same name
    // overwrites the earlier file.
    std::string path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/sound_test_" +
                       std::to_string(SystemOwnProcessId()) + "_" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file != nullptr) {
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    return path;
}
