// Runs a stream for a while, reading its position once per ~60 Hz frame, and prints how far the
// clock strays from the monotonic wall clock and how evenly it steps from frame to frame.
//   sound_clock_drift [SECONDS] [--device] [--mp3 FILE]
// Default: 122.3 s on the silent clock over a stream of silence. --device plays through the sound
// card (SDL's driver choice; SDL_AUDIODRIVER=dummy or disk work without one).
#include "platform/sound.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    size_t index = size_t(std::lround(p * double(values.size() - 1)));
    return values[std::min(index, values.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 122.3;
    bool device = false;
    const char* mp3Path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--device") == 0) {
            device = true;
        } else if (std::strcmp(argv[i], "--mp3") == 0 && i + 1 < argc) {
            mp3Path = argv[++i];
        } else if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("usage: %s [SECONDS] [--device] [--mp3 FILE]\n", argv[0]);
            return 0;
        } else {
            char* end = nullptr;
            seconds = std::strtod(argv[i], &end);
            if (end == argv[i] || *end != '\0' || !(seconds > 0.0)) {
                std::fprintf(stderr, "sound_clock_drift: bad argument '%s' (try --help)\n", argv[i]);
                return 2;
            }
        }
    }

    SoundInit(device ? SoundOutputDevice : SoundOutputSilent, 44100);
    std::vector<unsigned char> mp3;
    int stream = 0;
    if (mp3Path != nullptr) {
        FILE* file = std::fopen(mp3Path, "rb");
        if (file == nullptr) {
            std::fprintf(stderr, "sound_clock_drift: cannot open %s\n", mp3Path);
            return 1;
        }
        unsigned char block[65536];
        size_t n = 0;
        while ((n = std::fread(block, 1, sizeof block, file)) > 0) mp3.insert(mp3.end(), block, block + n);
        std::fclose(file);
        stream = SoundStreamOpen(mp3.data(), mp3.size());
        if (stream == 0) {
            std::fprintf(stderr, "sound_clock_drift: %s is not a playable MP3\n", mp3Path);
            return 1;
        }
    } else {
        stream = SoundStreamOpenSilent();
    }
    const char* output = SoundActiveOutput() == SoundOutputDevice ? "device" : "silent";

    using Clock = std::chrono::steady_clock;
    const int channel = SoundStreamPlay(stream, true);
    const Clock::time_point start = Clock::now();
    SoundSetPaused(channel, false);

    std::vector<double> errors;  // clock - wall, ms
    std::vector<double> steps;   // clock advance per frame, ms
    int previous = SoundStreamGetTime(stream);
    double wall = 0.0;
    int position = previous;
    Clock::time_point nextFrame = start;
    while (wall < seconds * 1000.0) {
        nextFrame += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(nextFrame);
        position = SoundStreamGetTime(stream);
        wall = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        errors.push_back(double(position) - wall);
        steps.push_back(double(position - previous));
        previous = position;
    }
    SoundClose();

    std::vector<double> absErrors(errors.size());
    for (size_t i = 0; i < errors.size(); ++i) absErrors[i] = std::fabs(errors[i]);
    // Drift: the error at the end against the error over the first second (start-up latency).
    const size_t firstSecond = std::min(errors.size(), size_t(60));
    double early = 0.0;
    for (size_t i = 0; i < firstSecond; ++i) early += errors[i];
    early /= double(std::max<size_t>(firstSecond, 1));
    const double last = errors.empty() ? 0.0 : errors.back();
    std::printf("output %s, %.1f s, %zu frames\n", output, wall / 1000.0, errors.size());
    std::printf("clock - wall at the end: %.1f ms (first second's mean %.1f ms); drift %.1f ppm\n", last,
                early, (last - early) / wall * 1e6);
    std::printf("|clock - wall| per frame: median %.1f ms, p99 %.1f ms, max %.1f ms\n",
                Percentile(absErrors, 0.5), Percentile(absErrors, 0.99), Percentile(absErrors, 1.0));
    std::printf("clock step per frame: median %.1f ms, p99 %.1f ms, min %.1f ms, max %.1f ms\n",
                Percentile(steps, 0.5), Percentile(steps, 0.99), Percentile(steps, 0.0),
                Percentile(steps, 1.0));
    return 0;
}
