// The command line of demo-render.
#include "app/render_plan.h"

#include <cstdio>

#include "app/options.h"
#include "app/output_size.h"
#include "app/playthrough.h"
#include "app/render_parts.h"
#include "common/demo_types.h"
#include "video/video_encoder.h"

enum RenderOption {
    OptHelp,
    OptVersion,
    OptAt,
    OptOut,
    OptFps,
    OptVideo,
    OptFrom,
    OptTo,
    OptLossless,
    OptSize,
    OptPart,
    OptReduceFlashing,
    RenderOptionCount
};

static const OptionSpec RenderOptions[RenderOptionCount] = {
    {"--help", "-h", nullptr, "print this help and exit"},
    {"--version", nullptr, nullptr, "print the version and exit"},
    {"--at", nullptr, "MS[,MS...]", "instants to render, whole ms of music time"},
    {"--out", nullptr, "DIR", "folder for the frames (made if missing)"},
    {"--fps", nullptr, "N", "steps per second of the playthrough (--at: 60, --video: 60)"},
    {"--video", nullptr, "FILE", "render the show into a video file"},
    {"--from", nullptr, "MS", "--video: begin at the first frame at or after MS (default 0)"},
    {"--to", nullptr, "MS", "--video: end before the first frame at or after MS (default: the end)"},
    {"--lossless", nullptr, nullptr, "--video: FFV1 and FLAC in Matroska (FILE ends in .mkv)"},
    {"--size", nullptr, "WxH", "picture size (--at: 800x600, --video: 1920x1080)"},
    {"--part", nullptr, "K/N", "--video: only part K of the frames cut into N parts (1 <= K <= N)"},
    ReduceFlashingOption,
};

static const char* Synopsis =
    "usage: demo-render --at MS[,MS...] --out DIR [--fps N]\n"
    "       demo-render --video FILE [--fps N] [--from MS] [--to MS] [--lossless] [--part K/N]\n"
    "\n"
    "Renders the show at the given instants (milliseconds of music time) to DIR/frame_<MS>.png,\n"
    "800x600 unless --size says otherwise, without a window or sound. Each frame is the state of a\n"
    "playthrough stepped from 0 at N frames per second.\n"
    "With --video, renders the show at N frames per second (default 60), 1920x1080 unless --size\n"
    "says otherwise, and encodes it into FILE with the track's MP3 copied as the sound (H.264\n"
    "through ffmpeg, which must be installed). On two cores without a GPU the whole show takes\n"
    "10 to 30 minutes at 1920x1080 and 60 fps (3840x2160: about four times that; --size 800x600\n"
    "--fps 30: about 2). Segments rendered with --from/--to join with ffmpeg's concat demuxer\n"
    "into the same frames as one whole render.\n"
    "--part K/N renders part K of the video's frames cut into N parts, for spreading one render over\n"
    "machines: the N parts hold every frame once, and the file says which part it is (its tags), so\n"
    "that render-join.sh can check the set and join it (see render-slurm.sh, render-ssh.sh).\n"
    "--size: a 4:3 size is the whole picture; a wider one draws it at the full width and keeps the\n"
    "central rows (the band between the letterbox bars, with black above and below); a taller one\n"
    "adds black rows. A size too low to hold the band is refused.\n"
    "Reads data/ from the working directory, else from next to the program or its parent folder.\n"
    "Exit status: 0 done, 1 failed (data, canvas, writing, encoding), 2 a mistake on the command\n"
    "line, 130 / 143 stopped by SIGINT / SIGTERM (what was written stays valid).\n";

static bool ParseTimes(const std::string& list, std::vector<int>* times) {
    size_t start = 0;
    for (;;) {
        size_t comma = list.find(',', start);
        std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        long value = 0;
        if (!ParseWholeNumber(item, 0, 3600L * 1000L, &value)) return false;
        times->push_back(static_cast<int>(value));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return !times->empty();
}

// Stops the reading with an exit status: false, for ReadRenderPlan to return.
static bool Stop(int status, int* exitStatus) {
    *exitStatus = status;
    return false;
}

// A mistake on the command line, said with the usage: exit status 2.
static bool Refuse(const std::string& usage, const std::string& what, int* exitStatus) {
    std::fprintf(stderr, "demo-render: %s\n%s", what.c_str(), usage.c_str());
    return Stop(2, exitStatus);
}

// The values of the options, each checked on its own, into plan (fps 0 when not given) and size.
static bool ReadValues(const std::vector<OptionSeen>& seen, const std::string& usage, RenderPlan* plan,
                       SizeRequest* size, int* exitStatus) {
    for (const std::string& list : seen[OptAt].values) {
        if (!ParseTimes(list, &plan->times)) {
            std::fprintf(stderr,
                         "demo-render: --at wants whole milliseconds from 0 to 3600000, separated by "
                         "commas, not \"%s\"\n",
                         list.c_str());
            return Stop(2, exitStatus);
        }
    }
    long fps = 0;
    if (!seen[OptFps].values.empty() && !ParseWholeNumber(seen[OptFps].values.back(), 1, 1000, &fps)) {
        std::fprintf(stderr, "demo-render: --fps wants a whole number from 1 to 1000, not \"%s\"\n",
                     seen[OptFps].values.back().c_str());
        return Stop(2, exitStatus);
    }
    plan->fps = static_cast<int>(fps);
    long fromMs = 0, toMs = ShowEndMs;
    const int segmentOptions[] = {OptFrom, OptTo};
    for (int option : segmentOptions) {
        if (seen[option].values.empty()) continue;
        long* slot = option == OptFrom ? &fromMs : &toMs;
        if (!ParseWholeNumber(seen[option].values.back(), 0, 3600L * 1000L, slot)) {
            std::fprintf(stderr, "demo-render: %s wants whole milliseconds from 0 to 3600000, not \"%s\"\n",
                         RenderOptions[option].name, seen[option].values.back().c_str());
            return Stop(2, exitStatus);
        }
    }
    plan->fromMs = static_cast<int>(fromMs);
    plan->toMs = static_cast<int>(toMs);
    *size = {SizeDefault, 0, 0};
    if (!seen[OptSize].values.empty()) {
        std::string error;
        if (!ParseSizeRequest(seen[OptSize].values.back(), size, &error))
            return Refuse(usage, error, exitStatus);
        if (size->kind == SizeNative)
            return Refuse(usage, "--size native is the show's; demo-render wants WxH", exitStatus);
    }
    plan->videoPath = seen[OptVideo].values.empty() ? "" : seen[OptVideo].values.back();
    plan->outDir = seen[OptOut].values.empty() ? "" : seen[OptOut].values.back();
    plan->lossless = !seen[OptLossless].values.empty();
    plan->reduceFlashing = !seen[OptReduceFlashing].values.empty();
    if (!seen[OptPart].values.empty()) {
        std::string error;
        if (!ParsePartText(seen[OptPart].values.back(), MaxRenderParts, &plan->part, &plan->parts, &error))
            return Refuse(usage, error, exitStatus);
    }
    return true;
}

// The options that go with --video, or with --at and --out, and nothing else.
static bool CheckRun(const std::vector<OptionSeen>& seen, const std::string& usage, const RenderPlan& plan,
                     int* exitStatus) {
    if (!seen[OptVideo].values.empty()) {
        if (plan.videoPath.empty()) return Refuse(usage, "--video needs a file name", exitStatus);
        if (!plan.times.empty() || !seen[OptOut].values.empty())
            return Refuse(usage, "--video does not go with --at or --out", exitStatus);
        if (plan.fromMs >= ShowEndMs) {
            std::fprintf(stderr, "demo-render: --from %d is at or past the end of the show (%d ms)\n",
                         plan.fromMs, ShowEndMs);
            return Stop(2, exitStatus);
        }
        if (plan.toMs <= plan.fromMs) return Refuse(usage, "--to must come after --from", exitStatus);
        if (plan.lossless && !VideoPathHasExtension(plan.videoPath, ".mkv"))
            return Refuse(usage, "--lossless writes Matroska: name the file .mkv, not " + plan.videoPath,
                          exitStatus);
        return true;
    }
    if (!seen[OptFrom].values.empty() || !seen[OptTo].values.empty() || plan.lossless || plan.parts > 0)
        return Refuse(usage, "--from, --to, --lossless and --part go with --video", exitStatus);
    if (plan.times.empty() || plan.outDir.empty())
        return Refuse(usage, "--at and --out are required", exitStatus);
    for (int ms : plan.times) {
        if (ms >= ShowEndMs)
            std::fprintf(stderr,
                         "demo-render: warning: %d ms is past the end of the show (%d ms); its frame "
                         "shows the clock there all the same\n",
                         ms, ShowEndMs);
    }
    return true;
}

bool ReadRenderPlan(int argc, char** argv, RenderPlan* plan, int* exitStatus) {
    std::string usage = OptionUsage(Synopsis, RenderOptions, RenderOptionCount);
    std::vector<OptionSeen> seen;
    if (!ReadCommandLine(argc, argv, "demo-render", usage, RenderOptions, RenderOptionCount, OptHelp, OptVersion, &seen, exitStatus))
        return false;
    SizeRequest size{};
    if (!ReadValues(seen, usage, plan, &size, exitStatus) || !CheckRun(seen, usage, *plan, exitStatus))
        return false;
    plan->run = plan->videoPath.empty() ? RenderRunFrames : RenderRunVideo;
    if (plan->fps == 0) plan->fps = PlaythroughFps;  // --at and --video alike

    // The default sizes: the design's for frames, what video sites serve for a video.
    if (size.kind == SizeDefault)
        size = plan->run == RenderRunFrames ? SizeRequest{SizeExact, DesignWidth, DesignHeight}
                                            : SizeRequest{SizeExact, 1920, 1080};
    // The shape is checked here; the OpenGL's own limits once it is open.
    OutputLayout layout{};
    std::string error;
    if (!LayoutForOutput(size.width, size.height, MaxOutputSide, MaxOutputSide, &layout, &error))
        return Refuse(usage, "--size: " + error, exitStatus);
    plan->outputWidth = size.width;
    plan->outputHeight = size.height;
    return true;
}
