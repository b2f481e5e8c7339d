// Start to first frame against the bare sequential decoding of the same files.
//
//   startup_bench [--rounds N] [--tuned-bare]   (run from the directory that holds data/)
//
// Each round runs two fresh processes of this program, one after the other, alternating which
// goes first:
//   --bare   an offscreen context, then one after the other: libpng on the 21 pictures, libmpg123
//            on the whole track, the OBJ loader on the four models;
//   --start  the headless show's startup and its first frame (what `demo-render --at 0` does
//            before writing the PNG), read back so that it is finished.
// With --tuned-bare the bare side sets the heap up as the show's startup does (SystemTuneHeap)
// before it starts, so that the ratio compares the two with the same allocator settings.
// Each child measures itself from its main to its end of work and prints milliseconds; the
// parent prints every round, the medians and the ratio start / bare (goal: at most 1.0).
#include <mpg123.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/headless.h"
#include "app/playthrough.h"
#include "app/startup.h"
#include "common/demo_types.h"
#include "model/obj_model.h"
#include "platform/platform.h"
#include "system/memory.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const Pictures[] = {"ball",     "tunnl",    "zuv",    "quillo", "marnet",  "dobrix",  "greet1",
                                "greet2",   "greet3",   "greet4", "greet5", "greet6",  "greet7",  "greet8",
                                "particle", "demoname", "pelwin", "spike",  "credits", "destroy", "ring"};
const char* const Models[] = {"data/3d/torus.obj", "data/3d/spikeball.obj", "data/3d/landskap.obj",
                              "data/3d/twister.obj"};
const char* const Track = "data/music/track.mp3";

// libpng's simplified reader, the pixels as the file holds them (RGB or RGBA).
size_t DecodePicture(const char* path) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return 0;
    image.format = (image.format & PNG_FORMAT_FLAG_ALPHA) ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    const bool ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok ? pixels.size() : 0;
}

std::vector<unsigned char> ReadFile(const char* path) {
    std::vector<unsigned char> bytes;
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return bytes;
    unsigned char chunk[1 << 16];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(file);
    return bytes;
}

// libmpg123 on the whole track from memory, 44.1 kHz stereo S16, into one buffer.
size_t DecodeTrack(const char* path) {
    const std::vector<unsigned char> mp3 = ReadFile(path);
    mpg123_init();
    mpg123_handle* mh = mpg123_new(nullptr, nullptr);
    if (mh == nullptr) return 0;
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_FORCE_STEREO, 0.0);
    mpg123_param(mh, MPG123_FORCE_RATE, 44100, 0.0);
    mpg123_format_none(mh);
    mpg123_format(mh, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    mpg123_open_feed(mh);
    mpg123_feed(mh, mp3.data(), mp3.size());
    // Room for more than the track, left untouched (not zeroed) until decoded into.
    const size_t room = size_t(200) * 44100 * 4;
    std::unique_ptr<unsigned char[]> pcm(new unsigned char[room]);
    size_t total = 0;
    for (;;) {
        size_t done = 0;
        const int ret = mpg123_read(mh, pcm.get() + total, room - total, &done);
        total += done;
        if (ret != MPG123_OK && ret != MPG123_NEW_FORMAT) break;
        if (total == room) break;
    }
    mpg123_delete(mh);
    return total;
}

// CPU time of the whole process so far (all threads), user and system.
double CpuMs() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-3;
}

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int RunBare(Clock::time_point start, bool tunedHeap) {
    if (tunedHeap) SystemTuneHeap(ShowHeapReserveBytes);
    if (!PlatformOpenHeadless(DesignWidth, DesignHeight)) return 1;
    const double contextMs = MsSince(start);
    size_t bytes = 0;
    for (const char* name : Pictures) {
        const std::string path = std::string("data/textures/") + name + ".png";
        const size_t size = DecodePicture(path.c_str());
        if (size == 0) {
            std::fprintf(stderr, "startup_bench: cannot decode %s\n", path.c_str());
            return 1;
        }
        bytes += size;
    }
    const double picturesMs = MsSince(start);
    bytes += DecodeTrack(Track);
    const double trackMs = MsSince(start);
    for (const char* path : Models) {
        ObjModel model = {};
        if (!LoadObjModel(&model, path)) {
            std::fprintf(stderr, "startup_bench: cannot load %s\n", path);
            return 1;
        }
        ReleaseObjModel(&model);
    }
    const double endMs = MsSince(start);
    std::printf("%.2f %.2f\n", endMs, CpuMs());
    std::fprintf(stderr,
                 "bare: context %.1f ms, pictures %.1f ms, track %.1f ms, models %.1f ms "
                 "(%zu bytes decoded)\n",
                 contextMs, picturesMs - contextMs, trackMs - picturesMs, endMs - trackMs, bytes);
    PlatformDestroyWindow();
    return 0;
}

int RunStart(Clock::time_point start) {
    if (!OpenHeadlessShow()) return 1;
    RenderShowAt(0);
    std::vector<unsigned char> rgba(size_t(DesignWidth) * DesignHeight * 4);
    if (!PlatformReadCanvas(rgba.data(), DesignWidth, DesignHeight)) return 1;
    std::printf("%.2f %.2f\n", MsSince(start), CpuMs());
    PlatformDestroyWindow();
    return 0;
}

struct Times {
    double wallMs = -1.0;
    double cpuMs = -1.0;
};

// Runs this program with one mode and returns the milliseconds it printed (wall and CPU), or -1.
Times RunChild(const char* self, const char* mode) {
    Times times;
    int fds[2];
    if (pipe(fds) != 0) return times;
    const pid_t child = fork();
    if (child == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        execl(self, self, mode, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char text[64] = {};
    size_t got = 0;
    ssize_t n = 0;
    while (got < sizeof text - 1 && (n = read(fds[0], text + got, sizeof text - 1 - got)) > 0)
        got += size_t(n);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return times;
    if (std::sscanf(text, "%lf %lf", &times.wallMs, &times.cpuMs) != 2) times = Times{};
    return times;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

}  // namespace

int main(int argc, char** argv) {
    const Clock::time_point start = Clock::now();
    int rounds = 9;
    const char* bareMode = "--bare";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--bare") == 0) return RunBare(start, false);
        if (std::strcmp(argv[i], "--bare-tuned") == 0) return RunBare(start, true);
        if (std::strcmp(argv[i], "--start") == 0) return RunStart(start);
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--tuned-bare") == 0) {
            bareMode = "--bare-tuned";
        } else {
            std::fprintf(
                stderr,
                "usage: startup_bench [--rounds N] [--tuned-bare]   (from the directory with data/)\n");
            return 2;
        }
    }
    std::vector<double> bare, started, ratios, bareCpu, startCpu;
    std::printf("round   bare ms  start ms  start/bare   (CPU ms: bare  start, all threads)\n");
    for (int round = 0; round < rounds; ++round) {
        Times b, s;
        if (round % 2 == 0) {
            b = RunChild(argv[0], bareMode);
            s = RunChild(argv[0], "--start");
        } else {
            s = RunChild(argv[0], "--start");
            b = RunChild(argv[0], bareMode);
        }
        if (b.wallMs <= 0.0 || s.wallMs <= 0.0) {
            std::fprintf(stderr, "startup_bench: a child failed (run it from the directory with data/)\n");
            return 1;
        }
        bare.push_back(b.wallMs);
        started.push_back(s.wallMs);
        ratios.push_back(s.wallMs / b.wallMs);
        bareCpu.push_back(b.cpuMs);
        startCpu.push_back(s.cpuMs);
        std::printf("%5d  %8.1f  %8.1f  %10.3f   %8.1f  %8.1f\n", round + 1, b.wallMs, s.wallMs,
                    s.wallMs / b.wallMs, b.cpuMs, s.cpuMs);
        std::fflush(stdout);
    }
    std::printf(
        "median %8.1f  %8.1f  %10.3f   %8.1f  %8.1f   (ratio: median of the rounds' "
        "ratios)\n",
        Median(bare), Median(started), Median(ratios), Median(bareCpu), Median(startCpu));
    return 0;
}
