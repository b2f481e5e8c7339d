// The show: asks fullscreen or windowed (unless told), plays the track and its timeline, then exits.
#include <cstdio>
#include <string>
#include <vector>

#include "app/data_location.h"
#include "app/headless.h"
#include "app/options.h"
#include "app/output_size.h"
#include "app/shell.h"

enum DemoOption {
    OptHelp,
    OptVersion,
    OptFullscreen,
    OptWindowed,
    OptLoop,
    OptStart,
    OptMute,
    OptNoVsync,
    OptSize,
    DemoOptionCount
};

static const OptionSpec DemoOptions[DemoOptionCount] = {
    {"--help", "-h", nullptr, "print this help and exit"},
    {"--version", nullptr, nullptr, "print the version and exit"},
    {"--fullscreen", nullptr, nullptr, "start fullscreen without asking"},
    {"--windowed", nullptr, nullptr, "start in an 800x600 window without asking"},
    {"--loop", nullptr, nullptr, "start again from 0 at the end instead of exiting"},
    {"--start", nullptr, "MS", "begin at this music time (whole ms, 0 to 122299)"},
    {"--mute", nullptr, nullptr, "play without sound, on the same clock"},
    {"--no-vsync", nullptr, nullptr, "present frames as fast as they come"},
    {"--size", nullptr, "WxH", "draw at this size (or \"native\": the window's pixels), any renderer"},
};

static const char* Synopsis =
    "usage: demo [options]\n"
    "\n"
    "Plays the show: 122.3 seconds of music and pictures, then exits. The picture is drawn at the\n"
    "window's pixels, or at 800x600 on a software renderer unless --size says otherwise. Without\n"
    "--fullscreen or --windowed it asks. Keys: Escape ends, Space pauses and resumes, M / N seek\n"
    "400 ms forward / back while held, F1 toggles fullscreen.\n"
    "Reads data/ from the working directory, else from next to the program or its parent folder.\n"
    "Exit status: 0 when the show ended, 1 when the data or the window could not be had, 2 for a\n"
    "mistake on the command line.\n";

int main(int argc, char** argv) {
    std::string usage = OptionUsage(Synopsis, DemoOptions, DemoOptionCount);
    std::vector<OptionSeen> seen;
    if (!ParseOptions(argc, argv, "demo", usage.c_str(), DemoOptions, DemoOptionCount, &seen)) return 2;
    if (!seen[OptHelp].values.empty()) {
        std::fputs(usage.c_str(), stdout);
        return 0;
    }
    if (!seen[OptVersion].values.empty()) {
        std::printf("demo %s\n", ShowVersion);
        return 0;
    }
    ShowSettings settings;
    if (!seen[OptFullscreen].values.empty() && !seen[OptWindowed].values.empty()) {
        std::fprintf(stderr, "demo: --fullscreen and --windowed do not go together\n%s", usage.c_str());
        return 2;
    }
    if (!seen[OptFullscreen].values.empty()) settings.window = WindowFullscreen;
    if (!seen[OptWindowed].values.empty()) settings.window = WindowWindowed;
    settings.loop = !seen[OptLoop].values.empty();
    settings.mute = !seen[OptMute].values.empty();
    settings.vsync = seen[OptNoVsync].values.empty();
    if (!seen[OptStart].values.empty()) {
        long ms = 0;
        const std::string& text = seen[OptStart].values.back();
        if (!ParseWholeNumber(text, 0, ShowEndMs - 1, &ms)) {
            std::fprintf(stderr, "demo: --start wants whole milliseconds from 0 to %d, not \"%s\"\n",
                         ShowEndMs - 1, text.c_str());
            return 2;
        }
        settings.startMs = static_cast<int>(ms);
    }
    if (!seen[OptSize].values.empty()) {
        SizeRequest size{};
        std::string error;
        if (!ParseSizeRequest(seen[OptSize].values.back(), &size, &error)) {
            std::fprintf(stderr, "demo: %s\n%s", error.c_str(), usage.c_str());
            return 2;
        }
        OutputLayout layout{};
        if (size.kind == SizeExact &&
            !LayoutForOutput(size.width, size.height, MaxOutputSide, MaxOutputSide, &layout, &error)) {
            std::fprintf(stderr, "demo: --size: %s\n%s", error.c_str(), usage.c_str());
            return 2;
        }
        SetCanvasRequest(size);
    }
    if (!FindShowData("demo", argv[0])) return 1;
    return DemoMain(settings);
}
