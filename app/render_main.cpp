// demo-render: renders instants of the show to PNG files, without a window or sound.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/headless.h"
#include "app/png_writer.h"
#include "platform/platform.h"
#include "runtime/demo_types.h"

static const char* Usage =
    "usage: demo-render --at MS[,MS...] --out DIR [--fps N]\n"
    "\n"
    "Renders the show at the given instants (milliseconds of music time) to DIR/frame_<MS>.png,\n"
    "800x600, without a window or sound. Each frame is the state of a playthrough stepped from 0\n"
    "at N frames per second (default 60). Run from the directory that holds data/.\n";

static bool ParseInt(const char* text, long minimum, long maximum, long* value) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < minimum || v > maximum) return false;
    *value = v;
    return true;
}

static bool ParseTimes(const char* list, std::vector<int>* times) {
    std::string all(list);
    size_t start = 0;
    while (start <= all.size()) {
        size_t comma = all.find(',', start);
        std::string item = all.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        long value = 0;
        if (!ParseInt(item.c_str(), 0, 3600L * 1000L, &value)) return false;
        times->push_back(static_cast<int>(value));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return !times->empty();
}

int main(int argc, char** argv) {
    std::vector<int> times;
    std::string outDir;
    long fps = 60;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "demo-render: %s needs a value\n%s", arg, Usage);
            return 2;
        }
        const char* value = argv[++i];
        if (std::strcmp(arg, "--at") == 0) {
            if (!ParseTimes(value, &times)) {
                std::fprintf(stderr, "demo-render: --at wants whole milliseconds from 0 to 3600000, "
                                     "separated by commas, not \"%s\"\n", value);
                return 2;
            }
        } else if (std::strcmp(arg, "--out") == 0) {
            outDir = value;
        } else if (std::strcmp(arg, "--fps") == 0) {
            if (!ParseInt(value, 1, 1000, &fps)) {
                std::fprintf(stderr, "demo-render: --fps wants a whole number from 1 to 1000, not \"%s\"\n", value);
                return 2;
            }
        } else {
            std::fprintf(stderr, "demo-render: unknown option %s\n%s", arg, Usage);
            return 2;
        }
    }
    if (times.empty() || outDir.empty()) {
        std::fprintf(stderr, "demo-render: --at and --out are required\n%s", Usage);
        return 2;
    }
    struct stat info;
    if (stat(outDir.c_str(), &info) != 0) {
        if (mkdir(outDir.c_str(), 0777) != 0) {
            std::fprintf(stderr, "demo-render: cannot create %s: %s\n", outDir.c_str(), std::strerror(errno));
            return 1;
        }
    } else if (!S_ISDIR(info.st_mode)) {
        std::fprintf(stderr, "demo-render: %s is not a directory\n", outDir.c_str());
        return 1;
    }

    if (!OpenHeadlessShow()) {
        std::fprintf(stderr, "demo-render: cannot open an offscreen OpenGL canvas: %s\n", PlatformLastError());
        return 1;
    }
    std::vector<unsigned char> rgba(static_cast<size_t>(DesignWidth) * DesignHeight * 4);
    for (int ms : times) {
        RenderShowAt(ms, static_cast<int>(fps));
        if (!PlatformReadCanvas(rgba.data(), DesignWidth, DesignHeight)) {
            std::fprintf(stderr, "demo-render: cannot read the canvas\n");
            return 1;
        }
        std::string path = outDir + "/frame_" + std::to_string(ms) + ".png";
        if (!WriteRgbPng(path.c_str(), rgba.data(), DesignWidth, DesignHeight)) {
            std::fprintf(stderr, "demo-render: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    PlatformDestroyWindow();
    return 0;
}
