// The command line of the show (demo).
#include "app/demo_options.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/output_size.h"
#include "app/playthrough.h"

// Turns the command line into ShowSettings in two stages: the shared option reader sorts the words
// into one OptionSeen per table row, then ReadShowSettings checks the values and converts them.
// The enumerators index both the table and that list, so they, the rows and the lookups have to
// stay in step. A mistake found here is said on stderr and ends with status 2.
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
    OptAvOffset,
    OptReduceFlashing,
    DemoOptionCount
};

// Rows are matched to DemoOption by position alone: two swapped rows still compile, and each
// option would then act as the other. The --start range in the help is plain text while the check
// uses ShowEndMs, so a change of the show's length has to be made in both.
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
    {"--av-offset", nullptr, "MS",
     "show the picture MS ms later than the sound (negative: earlier; -1000 to 1000)"},
    ReduceFlashingOption,
};

static const char* Synopsis =
    "usage: demo [options]\n"
    "\n"
    "Plays the show: 122.3 seconds of music and pictures, then exits. The picture is drawn at the\n"
    "window's pixels, or at 800x600 on a software renderer unless --size says otherwise. Without\n"
    "--fullscreen or --windowed it asks. Keys: Escape ends, Space pauses and resumes, M / N seek\n"
    "400 ms forward / back while held, F1 toggles fullscreen.\n"
    "Each frame is drawn for the music heard when it reaches the screen: the sound system's own\n"
    "latency report (PulseAudio, PipeWire) or the device's buffer, plus the time frames take to be\n"
    "drawn. A display that delays its picture is made up for with --av-offset: a television 40 ms\n"
    "late wants --av-offset -40.\n"
    "Reads data/ from the working directory, else from next to the program or its parent folder.\n"
    "Exit status: 0 when the show ended, 1 when the data or the window could not be had, 2 for a\n"
    "mistake on the command line.\n";

// Stops the reading with an exit status: false, for ReadShowSettings to return.
static bool Stop(int status, int* exitStatus) {
    *exitStatus = status;
    return false;
}

// Window, startMs, avOffsetMs and size keep the caller's values when their options are absent; the
// four on/off fields are overwritten either way. Fields are filled as the checks go, so after a
// false return settings may be half changed.
bool ReadShowSettings(int argc, char** argv, ShowSettings* settings, int* exitStatus) {
    std::string usage = OptionUsage(Synopsis, DemoOptions, DemoOptionCount);
    std::vector<OptionSeen> seen;
    // Once this returns true, seen has an entry for every row, so indexing it by enumerator is in
    // range. A flag given leaves an empty string in values, which is why presence is tested on the
    // list and not on the text.
    if (!ReadCommandLine(argc, argv, "demo", usage, DemoOptions, DemoOptionCount, OptHelp, OptVersion, &seen,
                         exitStatus))
        return false;
    if (!seen[OptFullscreen].values.empty() && !seen[OptWindowed].values.empty()) {
        std::fprintf(stderr, "demo: --fullscreen and --windowed do not go together\n%s", usage.c_str());
        return Stop(2, exitStatus);
    }
    if (!seen[OptFullscreen].values.empty()) settings->window = WindowFullscreen;
    if (!seen[OptWindowed].values.empty()) settings->window = WindowWindowed;
    settings->loop = !seen[OptLoop].values.empty();
    settings->mute = !seen[OptMute].values.empty();
    // Inverted: the option turns vsync off, so its absence means true.
    settings->vsync = seen[OptNoVsync].values.empty();
    settings->reduceFlashing = !seen[OptReduceFlashing].values.empty();
    if (!seen[OptStart].values.empty()) {
        long ms = 0;
        // The last value wins and earlier ones are not even checked: "--start x --start 5000"
        // begins at 5000.
        const std::string& text = seen[OptStart].values.back();
        if (!ParseWholeNumber(text, 0, ShowEndMs - 1, &ms)) {
            std::fprintf(stderr, "demo: --start wants whole milliseconds from 0 to %d, not \"%s\"\n",
                         ShowEndMs - 1, text.c_str());
            return Stop(2, exitStatus);
        }
        // The range check above keeps the value within int, so the cast loses nothing.
        settings->startMs = static_cast<int>(ms);
    }
    if (!seen[OptAvOffset].values.empty()) {
        long ms = 0;
        const std::string& text = seen[OptAvOffset].values.back();
        if (!ParseWholeNumber(text, -1000, 1000, &ms)) {
            std::fprintf(stderr,
                         "demo: --av-offset wants whole milliseconds from -1000 to 1000, not \"%s\"\n",
                         text.c_str());
            return Stop(2, exitStatus);
        }
        settings->avOffsetMs = static_cast<int>(ms);
    }
    if (!seen[OptSize].values.empty()) {
        SizeRequest size{};
        std::string error;
        if (!ParseSizeRequest(seen[OptSize].values.back(), &size, &error)) {
            std::fprintf(stderr, "demo: %s\n%s", error.c_str(), usage.c_str());
            return Stop(2, exitStatus);
        }
        OutputLayout layout{};
        // Run only for its verdict; the layout is thrown away. A request of another kind, such as
        // "native", skips it, having no exact size to test yet.
        if (size.kind == SizeExact &&
            !LayoutForOutput(size.width, size.height, MaxOutputSide, MaxOutputSide, &layout, &error)) {
            std::fprintf(stderr, "demo: --size: %s\n%s", error.c_str(), usage.c_str());
            return Stop(2, exitStatus);
        }
        // Stored only after both checks, so a refused size never reaches settings.
        settings->size = size;
    }
    return true;
}
