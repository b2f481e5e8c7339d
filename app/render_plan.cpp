// The command line of demo-render.
#include "app/render_plan.h"

#include <cstdio>

#include "app/options.h"
#include "app/output_size.h"
#include "app/playthrough.h"
#include "app/render_parts.h"
#include "app/render_set.h"
#include "system/cores.h"
#include "common/demo_types.h"
#include "video/video_encoder.h"

// Turns the command line into a RenderPlan, or into a message and an exit status. ReadRenderPlan
// has ReadCommandLine sort the arguments into one OptionSeen per RenderOption; ReadValues parses
// them one by one, then CheckRun and CheckSetRun refuse combinations that do not go together and
// pick the run. ReadRenderPlan ends by filling in the default fps and size and counting the
// frames. The order matters, since later checks read plan fields that earlier ones filled. The
// enum values index both RenderOptions and the seen vector, so a new option needs its enum value
// and its table row at the same position.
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
    OptParts,
    OptNoSound,
    OptJobs,
    OptStallTimeout,
    OptCheckOptions,
    OptCheckParts,
    OptJoin,
    OptTakePart,
    RenderOptionCount
};

// A row is found by its enum value, not by its name, so a row out of order would give an option
// the meaning of its neighbour. The array size does not catch a forgotten row: the last entry
// would just be left zeroed. The third field names the option's value and is nullptr for a plain
// switch. A switch still leaves an entry in its values when given, which is why the code below
// tests switches with values.empty() too.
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
    {"--part", nullptr, "K/N",
     "--video: only part K of the frames cut into N parts (1 <= K <= N); with --parts: K"},
    ReduceFlashingOption,
    {"--parts", nullptr, "N",
     "--video: FILE is made of N parts in its folder of parts (show.mp4: show.parts/)"},
    {"--no-sound", nullptr, nullptr, "--video: a silent soundtrack, without the show's track"},
    {"--jobs", nullptr, "N|auto", "--video: render parts N at a time on this machine, then join them"},
    {"--stall-timeout", nullptr, "S",
     "--jobs: a part that shows no progress for S seconds is tried again (600)"},
    {"--check-options", nullptr, nullptr,
     "check the options and stop; with --parts print the folder of parts"},
    {"--check-parts", nullptr, nullptr, "--parts: check the parts there, print those to render"},
    {"--join", nullptr, nullptr, "--parts: check the parts and join them into FILE"},
    {"--take-part", nullptr, "PATH", "--parts, --part K: check PATH as part K and move it into place"},
};

// OptionUsage combines this text with the table above. The defaults, file names and exit statuses
// here are typed by hand, so a change to them in the code has to be repeated here.
static const char* Synopsis =
    "usage: demo-render --at MS[,MS...] --out DIR [--fps N]\n"
    "       demo-render --video FILE [--fps N] [--from MS] [--to MS] [--lossless] [--part K/N]\n"
    "       demo-render --video FILE [OPTIONS] --parts N [--part K | --check-parts | --join | --jobs J]\n"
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
    "that a set can be checked and joined.\n"
    "--parts N names the set of N parts of FILE in its folder of parts (show.mp4: show.parts/\n"
    "part-K-of-N.mp4): --part K renders part K there, --check-parts prints the parts to render\n"
    "(missing, damaged or made otherwise, each fault said on stderr), --join checks every part\n"
    "(decoded whole, against the checksum of its pictures) and joins them with the track, and\n"
    "--jobs J (or auto) renders the missing parts here, J at a time, and joins them.\n"
    "Every output is written under a temporary name beside it, checked, and only then renamed over\n"
    "FILE: a failure or an interruption leaves an older FILE as it was.\n"
    "The track data/music/track.mp3 must be there unless --no-sound is given.\n"
    "--size: a 4:3 size is the whole picture; a wider one draws it at the full width and keeps the\n"
    "central rows (the band between the letterbox bars, with black above and below); a taller one\n"
    "adds black rows. A size too low to hold the band is refused.\n"
    "Reads data/ from the working directory, else from next to the program or its parent folder.\n"
    "Exit status: 0 done, 1 failed (data, canvas, writing, encoding), 2 a mistake on the command\n"
    "line, 130 / 143 stopped by SIGINT / SIGTERM (frames written stay; a video is not written).\n";

// Appends to times instead of replacing it, so several lists can be gathered into one vector, in
// the order given and with duplicates kept. On false, the items before the bad one have already
// been added; the caller ends the run then, so they are not used.
static bool ParseTimes(const std::string& list, std::vector<int>* times) {
    size_t start = 0;
    for (;;) {
        size_t comma = list.find(',', start);
        // For "0,1500" the first round finds the comma at 1 and takes "0", then start becomes 2;
        // the second finds no comma and takes the rest, "1500". Two commas in a row make an empty
        // item, which goes to ParseWholeNumber like the others.
        std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        long value = 0;
        // The upper limit is one hour, 3600000 ms, which fits the int the value is cast to.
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
    // Repeated --at options add up: --at 0,500 --at 2000 gives 0, 500 and 2000. The other options
    // with a value use back(), so the last one given wins.
    for (const std::string& list : seen[OptAt].values) {
        if (!ParseTimes(list, &plan->times)) {
            std::fprintf(stderr,
                         "demo-render: --at wants whole milliseconds from 0 to 3600000, separated by "
                         "commas, not \"%s\"\n",
                         list.c_str());
            // Stop and not Refuse: the message already quotes the bad value, and the long usage
            // text would push it out of sight.
            return Stop(2, exitStatus);
        }
    }
    // 0 stands for "not given". The range below starts at 1, so a typed 0 is refused and cannot be
    // taken for that mark; ReadRenderPlan later replaces it with PlaythroughFps.
    long fps = 0;
    if (!seen[OptFps].values.empty() && !ParseWholeNumber(seen[OptFps].values.back(), 1, 1000, &fps)) {
        std::fprintf(stderr, "demo-render: --fps wants a whole number from 1 to 1000, not \"%s\"\n",
                     seen[OptFps].values.back().c_str());
        return Stop(2, exitStatus);
    }
    plan->fps = static_cast<int>(fps);
    // Without --from and --to the stretch is the whole show. A --to past the end is accepted up to
    // one hour, because StretchFrames cuts it back to ShowEndMs.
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
        // ParseSizeRequest also understands the native size, but the layout in ReadRenderPlan
        // needs a stated width and height.
        if (size->kind == SizeNative)
            return Refuse(usage, "--size native is the show's; demo-render wants WxH", exitStatus);
    }
    // A missing option and an empty value both end up as an empty string here. CheckRun therefore
    // looks at seen[OptVideo] to tell them apart.
    plan->videoPath = seen[OptVideo].values.empty() ? "" : seen[OptVideo].values.back();
    plan->outDir = seen[OptOut].values.empty() ? "" : seen[OptOut].values.back();
    plan->lossless = !seen[OptLossless].values.empty();
    plan->reduceFlashing = !seen[OptReduceFlashing].values.empty();
    plan->noSound = !seen[OptNoSound].values.empty();
    // Has to come before --part, whose meaning and range depend on inSet and parts.
    if (!seen[OptParts].values.empty()) {
        long parts = 0;
        if (!ParseWholeNumber(seen[OptParts].values.back(), 1, MaxRenderParts, &parts))
            return Refuse(usage,
                          "--parts wants a whole number from 1 to " + std::to_string(MaxRenderParts) +
                              ", not \"" + seen[OptParts].values.back() + "\"",
                          exitStatus);
        plan->inSet = true;
        plan->parts = static_cast<int>(parts);
    }
    if (!seen[OptPart].values.empty()) {
        std::string error;
        const std::string& text = seen[OptPart].values.back();
        // With --parts 8, a bare "3" means part 3 of 8. Text with a slash, or any --part without
        // --parts, goes to ParsePartText below.
        if (plan->inSet && text.find('/') == std::string::npos) {
            long k = 0;
            if (!ParseWholeNumber(text, 1, plan->parts, &k))
                return Refuse(
                    usage,
                    "--part wants K from 1 to " + std::to_string(plan->parts) + ", not \"" + text + "\"",
                    exitStatus);
            plan->part = static_cast<int>(k);
        } else {
            int parts = 0;
            if (!ParsePartText(text, MaxRenderParts, &plan->part, &parts, &error))
                return Refuse(usage, error, exitStatus);
            // With --parts 8, "3/8" repeats the same count and passes, while "3/6" would name a
            // frame range from a different cut and is refused.
            if (plan->inSet && parts != plan->parts)
                return Refuse(usage,
                              "--part " + text + " is not a part of --parts " + std::to_string(plan->parts),
                              exitStatus);
            // Without --parts, K/N sets part and parts but leaves inSet false, so RunVideo writes
            // the part to FILE itself and not into the folder of parts.
            plan->parts = parts;
        }
    }
    // jobs stays 0 when the option is absent, and the tests for jobs > 0 rely on it; a typed value
    // starts at 1.
    if (!seen[OptJobs].values.empty()) {
        const std::string& text = seen[OptJobs].values.back();
        long jobs = 0;
        if (text == "auto")
            jobs = DefaultRenderJobs();
        else if (!ParseWholeNumber(text, 1, 256, &jobs))
            return Refuse(usage, "--jobs wants a whole number from 1 to 256 or auto, not \"" + text + "\"",
                          exitStatus);
        plan->jobs = static_cast<int>(jobs);
    }
    // The default is kept when the option is absent, as ParseWholeNumber is then not called. The
    // help row for --stall-timeout quotes the same 600.
    long stall = 600;
    if (!seen[OptStallTimeout].values.empty() &&
        !ParseWholeNumber(seen[OptStallTimeout].values.back(), 5, 86400, &stall))
        return Refuse(usage,
                      "--stall-timeout wants whole seconds from 5 to 86400, not \"" +
                          seen[OptStallTimeout].values.back() + "\"",
                      exitStatus);
    plan->stallSeconds = static_cast<int>(stall);
    if (!seen[OptTakePart].values.empty()) plan->takeFile = seen[OptTakePart].values.back();
    return true;
}

// What a video run does: render (the whole, a part), check or join a set, or render it here.
static bool CheckSetRun(const std::vector<OptionSeen>& seen, const std::string& usage, RenderPlan& plan,
                        int* exitStatus) {
    // Counts how many of the four modes were asked for; one mode given twice still counts once.
    int modes = 0;
    const int modeOptions[] = {OptCheckParts, OptJoin, OptTakePart, OptJobs};
    for (int option : modeOptions) modes += seen[option].values.empty() ? 0 : 1;
    // Two modes together are refused, and so is a single mode with --part, except --take-part,
    // which needs to know K. So --join --part 2/8 is refused, while --take-part with --part 2
    // passes here.
    if (modes > 1 || (modes == 1 && plan.part > 0 && seen[OptTakePart].values.empty()))
        return Refuse(usage, "--part, --check-parts, --join, --jobs and --take-part each go alone",
                      exitStatus);
    // At most one mode is left by now, so the order of these four tests does not matter. With none
    // of them, run keeps the RenderRunVideo set by ReadRenderPlan.
    if (!seen[OptCheckParts].values.empty()) plan.run = RenderRunCheckParts;
    if (!seen[OptJoin].values.empty()) plan.run = RenderRunJoin;
    if (!plan.takeFile.empty()) plan.run = RenderRunTakePart;
    if (plan.jobs > 0) plan.run = RenderRunJobs;
    // Last, so that it wins over whichever run was chosen above: main then goes to
    // RunCheckOptions, which renders nothing.
    if (!seen[OptCheckOptions].values.empty()) plan.run = RenderRunCheckOptions;
    const bool needsSet =
        plan.run == RenderRunCheckParts || plan.run == RenderRunJoin || plan.run == RenderRunTakePart;
    if (needsSet && !plan.inSet)
        return Refuse(usage, "--check-parts, --join and --take-part need --parts N", exitStatus);
    // Part numbers start at 1, so 0 means that no --part was given.
    if (plan.run == RenderRunTakePart && plan.part == 0)
        return Refuse(usage, "--take-part needs --part K", exitStatus);
    // --jobs makes parts even without --parts, so its file name is held to the same extensions.
    if (plan.inSet || plan.run == RenderRunJobs) {
        const std::string extension = VideoExtensionOf(plan.videoPath);
        if (!VideoPathHasExtension(plan.videoPath, ".mp4") &&
            !VideoPathHasExtension(plan.videoPath, ".mov") &&
            !VideoPathHasExtension(plan.videoPath, ".m4v") && !VideoPathHasExtension(plan.videoPath, ".mkv"))
            return Refuse(usage, "a video made of parts is .mp4, .mov, .m4v or .mkv, not " + plan.videoPath,
                          exitStatus);
    }
    return true;
}

// The options that go with --video, or with --at and --out, and nothing else.
static bool CheckRun(const std::vector<OptionSeen>& seen, const std::string& usage, RenderPlan& plan,
                     int* exitStatus) {
    // Tests whether the option was seen, not the path, so an empty --video is refused here instead
    // of being read as a render of frames.
    if (!seen[OptVideo].values.empty()) {
        if (plan.videoPath.empty()) return Refuse(usage, "--video needs a file name", exitStatus);
        if (!plan.times.empty() || !seen[OptOut].values.empty())
            return Refuse(usage, "--video does not go with --at or --out", exitStatus);
        if (plan.fromMs >= ShowEndMs) {
            std::fprintf(stderr, "demo-render: --from %d is at or past the end of the show (%d ms)\n",
                         plan.fromMs, ShowEndMs);
            return Stop(2, exitStatus);
        }
        // The stretch includes from and excludes to, so equal values would hold nothing. With --to
        // absent this cannot fail, since the test above has put from before ShowEndMs.
        if (plan.toMs <= plan.fromMs) return Refuse(usage, "--to must come after --from", exitStatus);
        if (plan.lossless && !VideoPathHasExtension(plan.videoPath, ".mkv"))
            return Refuse(usage, "--lossless writes Matroska: name the file .mkv, not " + plan.videoPath,
                          exitStatus);
        return CheckSetRun(seen, usage, plan, exitStatus);
    }
    // --from and --to are looked up in seen because their defaults, 0 and ShowEndMs, are also
    // values a user can type. --check-options is not in the list, as it goes with frames too.
    if (!seen[OptFrom].values.empty() || !seen[OptTo].values.empty() || plan.lossless || plan.parts > 0 ||
        plan.noSound || plan.jobs > 0 || !seen[OptCheckParts].values.empty() ||
        !seen[OptJoin].values.empty() || !plan.takeFile.empty())
        return Refuse(usage,
                      "--from, --to, --lossless, --part, --parts, --no-sound, --jobs, --check-parts, --join "
                      "and --take-part go with --video",
                      exitStatus);
    if (plan.times.empty() || plan.outDir.empty())
        return Refuse(usage, "--at and --out are required", exitStatus);
    // Only a warning: instants past the end stay in the plan and are rendered.
    for (int ms : plan.times) {
        if (ms >= ShowEndMs)
            std::fprintf(stderr,
                         "demo-render: warning: %d ms is past the end of the show (%d ms); its frame "
                         "shows the clock there all the same\n",
                         ms, ShowEndMs);
    }
    return true;
}

// Fills plan in full and returns true, or returns false with exitStatus set, which main returns at
// once. No canvas is open yet, so mistakes are reported before any slow start-up. Only the
// OpenGL's size limits and what is on disk are left for later.
bool ReadRenderPlan(int argc, char** argv, RenderPlan* plan, int* exitStatus) {
    std::string usage = OptionUsage(Synopsis, RenderOptions, RenderOptionCount);
    std::vector<OptionSeen> seen;
    if (!ReadCommandLine(argc, argv, "demo-render", usage, RenderOptions, RenderOptionCount, OptHelp,
                         OptVersion, &seen, exitStatus))
        return false;
    SizeRequest size{};
    plan->run = seen[OptVideo].values.empty() ? RenderRunFrames : RenderRunVideo;
    // The || stops at the first failure, so CheckRun only sees a plan whose values were all read.
    if (!ReadValues(seen, usage, plan, &size, exitStatus) || !CheckRun(seen, usage, *plan, exitStatus))
        return false;
    const bool frames = seen[OptVideo].values.empty();
    if (plan->fps == 0) plan->fps = PlaythroughFps;  // --at and --video alike

    // The default sizes: the design's for frames, what video sites serve for a video.
    if (size.kind == SizeDefault)
        size =
            frames ? SizeRequest{SizeExact, DesignWidth, DesignHeight} : SizeRequest{SizeExact, 1920, 1080};
    // The shape is checked here; the OpenGL's own limits once it is open.
    OutputLayout layout{};
    std::string error;
    // The layout made here is thrown away; only success or failure counts. UseOutputSize lays the
    // same size out again with the limits of the open canvas, which can still refuse it.
    if (!LayoutForOutput(size.width, size.height, MaxOutputSide, MaxOutputSide, &layout, &error))
        return Refuse(usage, "--size: " + error, exitStatus);
    plan->outputWidth = size.width;
    plan->outputHeight = size.height;
    // Frames are done here: the checks below concern --from, --to and --parts, which CheckRun has
    // refused without --video. --check-options is handled here because CheckSetRun is reached for
    // videos only.
    if (frames) {
        if (!seen[OptCheckOptions].values.empty()) plan->run = RenderRunCheckOptions;
        return true;
    }
    // The frames: the stretch must hold one at least, and one for every part.
    const FrameSpan stretch = StretchFrames(plan->fromMs, plan->toMs, ShowEndMs, plan->fps);
    // A stretch with milliseconds in it can still hold no frame: at 1 fps, no clock falls from 100
    // ms to before 900 ms, so both borders land on the same step.
    if (stretch.end <= stretch.first) {
        std::fprintf(stderr, "demo-render: no frame at %d fps has its clock from %d ms to before %d ms\n",
                     plan->fps, plan->fromMs, plan->toMs);
        return Stop(2, exitStatus);
    }
    // PartFrames gives an empty span for every part when there are fewer frames than parts, for
    // example 5 frames in 8 parts. parts is 0 for a whole render, which passes.
    if (plan->parts > stretch.end - stretch.first) {
        std::fprintf(stderr, "demo-render: the video has only %lld frames at %d fps, fewer than %d parts\n",
                     stretch.end - stretch.first, plan->fps, plan->parts);
        return Stop(2, exitStatus);
    }
    return true;
}

// The number of renders to run side by side for --jobs auto, from 1 to 8.
int DefaultRenderJobs() {
    // One render keeps about six of this machine's cores busy (the rasteriser's threads and the
    // encoder); several side by side fill the moments each spends alone (start-up, read-back).
    const int cores = SystemUsableCores();
    // Whole division, then held to the range below: 2 cores give 0, raised to 1; 16 give 5; 32
    // give 10, cut to 8.
    const int jobs = cores / 3;
    return jobs < 1 ? 1 : jobs > 8 ? 8 : jobs;
}
