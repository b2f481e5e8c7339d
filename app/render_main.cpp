// demo-render: renders instants of the show to PNG files, or the show to a video, without a window
// or sound.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/data_location.h"
#include "app/headless.h"
#include "app/options.h"
#include "app/output_size.h"
#include "app/shell.h"
#include "app/png_writer.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "common/demo_types.h"
#include "runtime/music.h"  // MusicTrackPath, MusicHasTrack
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
};

static const char* Synopsis =
    "usage: demo-render --at MS[,MS...] --out DIR [--fps N]\n"
    "       demo-render --video FILE [--fps N] [--from MS] [--to MS] [--lossless]\n"
    "\n"
    "Renders the show at the given instants (milliseconds of music time) to DIR/frame_<MS>.png,\n"
    "800x600 unless --size says otherwise, without a window or sound. Each frame is the state of a\n"
    "playthrough stepped from 0 at N frames per second.\n"
    "With --video, renders the show at N frames per second (default 60), 1920x1080 unless --size\n"
    "says otherwise, and encodes it into FILE with the track's MP3 copied as the sound (H.264\n"
    "through ffmpeg, which must be installed). On two cores without a GPU the whole show takes\n"
    "about 20 minutes at 1920x1080 and 60 fps (3840x2160: about 95; --size 800x600 --fps 30:\n"
    "about 2). Segments rendered with --from/--to join with ffmpeg's concat demuxer into the same\n"
    "frames as one whole render.\n"
    "--size: a 4:3 size is the whole picture; a wider one draws it at the full width and keeps the\n"
    "central rows (the band between the letterbox bars, with black above and below); a taller one\n"
    "adds black rows. A size too low to hold the band is refused.\n"
    "Reads data/ from the working directory, else from next to the program or its parent folder.\n"
    "Exit status: 0 done, 1 failed (data, canvas, writing, encoding), 2 a mistake on the command\n"
    "line, 130 / 143 stopped by SIGINT / SIGTERM (what was written stays valid).\n";

// --- Stopping -----------------------------------------------------------------------------------

// SIGINT and SIGTERM only raise a flag; the render loops look at it between frames.
static void CatchStopSignals() { PlatformCatchInterruptions(); }

static bool StopRequested() { return PlatformInterruptionRequested() != PlatformNotInterrupted; }

// The output's size and how it is laid out on the canvas (set once in main, before rendering).
static OutputLayout Output = {{DesignWidth, DesignHeight}, DesignWidth, DesignHeight, 0, 0};

// Reads the canvas into an output picture (RGBA, top row first), laid out.
static bool ReadOutput(unsigned char* outputRgba) { return ReadOutputPicture(Output, outputRgba); }

static int StoppedStatus() { return PlatformInterruptionExitStatus(PlatformInterruptionRequested()); }

static const char* StopSignalName() { return PlatformInterruptionName(PlatformInterruptionRequested()); }

// --- Progress and summary -----------------------------------------------------------------------

using Clock = std::chrono::steady_clock;

static Clock::time_point RenderStart;
static Clock::time_point LastProgress;
static bool ProgressOnTerminal;
static bool ProgressLineOpen;  // a self-updating line is on the terminal

static double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

static std::string Duration(double seconds) {
    if (seconds < 0) seconds = 0;
    long total = static_cast<long>(seconds + 0.5);
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

static std::string ByteSize(long long bytes) {
    char text[32];
    if (bytes >= 1000LL * 1000 * 1000)
        std::snprintf(text, sizeof text, "%.2f GB", bytes / 1e9);
    else if (bytes >= 1000 * 1000)
        std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    else if (bytes >= 1000)
        std::snprintf(text, sizeof text, "%.1f kB", bytes / 1e3);
    else
        std::snprintf(text, sizeof text, "%lld bytes", bytes);
    return text;
}

static long long FileSize(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<long long>(size);
}

static void StartProgress() {
    RenderStart = LastProgress = Clock::now();
    ProgressOnTerminal = PlatformErrorIsTerminal();
    ProgressLineOpen = false;
}

// After each frame: the show time reached, the share of the frames done, the frame rate and the
// time left. A terminal gets one line rewritten four times a second; anything else a line every
// five seconds.
static void ShowProgress(int showMs, long long done, long long total) {
    double interval = ProgressOnTerminal ? 0.25 : 5.0;
    if (done < total && SecondsSince(LastProgress) < interval) return;
    LastProgress = Clock::now();
    double elapsed = SecondsSince(RenderStart);
    double fps = elapsed > 0 ? done / elapsed : 0;
    double left = fps > 0 ? (total - done) / fps : 0;
    int percent = total > 0 ? static_cast<int>(100 * done / total) : 100;
    char line[160];
    std::snprintf(line, sizeof line, "%5.1f s of %.1f s  %3d%%  %5.1f fps  %s left", showMs / 1000.0,
                  ShowEndMs / 1000.0, percent, fps, Duration(left).c_str());
    if (ProgressOnTerminal) {
        std::fprintf(stderr, "\r\033[K%s", line);
        ProgressLineOpen = true;
    } else {
        std::fprintf(stderr, "demo-render: %s\n", line);
    }
}

static void EndProgressLine() {
    if (ProgressLineOpen) std::fputc('\n', stderr);
    ProgressLineOpen = false;
}

// --- Video --------------------------------------------------------------------------------------

// The first step at fps frames per second whose clock is at or after ms.
static long long FirstStepAtOrAfter(int ms, int fps) {
    long long step = static_cast<long long>(ms) * fps / 1000;
    while (step > 0 && StepTimeMs(step - 1, fps) >= ms) --step;
    while (StepTimeMs(step, fps) < ms) ++step;
    return step;
}

// The frames of the show from fromMs to before toMs, as a playthrough draws them, into ffmpeg.
// Frame k shows the clock at StepTimeMs(k): a segment holds exactly the frames of the whole render
// whose clock falls in [fromMs, toMs), drawn from the same state.
static int RenderVideo(const std::string& shownPath, const std::string& path, int fps, int fromMs, int toMs,
                       bool lossless) {
    long long firstFrame = FirstStepAtOrAfter(fromMs, fps);
    long long endFrame = FirstStepAtOrAfter(toMs < ShowEndMs ? toMs : ShowEndMs, fps);
    if (endFrame <= firstFrame) {
        std::fprintf(stderr, "demo-render: no frame at %d fps has its clock from %d ms to before %d ms\n",
                     fps, fromMs, toMs);
        return 2;
    }
    if (!MusicHasTrack())
        std::fprintf(stderr,
                     "demo-render: warning: the track %s is missing or not a playable MP3; "
                     "the video gets a silent soundtrack\n",
                     MusicTrackPath);
    VideoEncoderSettings settings;
    settings.width = Output.outputWidth;
    settings.height = Output.outputHeight;
    settings.fps = fps;
    settings.lossless = lossless;
    if (MusicHasTrack()) {
        settings.audioPath = MusicTrackPath;
        settings.audioCopy = true;  // it opened as an MP3
    }
    settings.audioStart = static_cast<double>(firstFrame) / fps;
    settings.audioLength = static_cast<double>(endFrame - firstFrame) / fps;
    if (!OpenVideoEncoder(path, settings)) {
        std::fprintf(stderr, "demo-render: cannot start the encoder: %s\n", VideoEncoderError());
        return 1;
    }
    StartProgress();
    if (firstFrame > 0)
        StepPlaythroughTo(StepTimeMs(firstFrame, fps), fps);
    else
        RestartPlaythrough();
    long long frames = 0;
    int lastMs = StepTimeMs(firstFrame, fps);
    for (long long step = firstFrame; step < endFrame && !StopRequested(); ++step) {
        lastMs = StepTimeMs(step, fps);
        if (!RenderNextShowFrame(lastMs)) break;  // the frame that ends the show is not shown
        unsigned char* frame = NextVideoFrame();
        if (!frame) break;  // the encoder failed; closing it says how
        if (!ReadOutput(frame)) {
            EndProgressLine();
            std::fprintf(stderr, "demo-render: encoding %s failed: cannot read the canvas\n",
                         shownPath.c_str());
            AbortVideoEncoder();
            return 1;
        }
        if (!SubmitVideoFrame()) break;
        ++frames;
        ShowProgress(lastMs, frames, endFrame - firstFrame);
    }
    EndProgressLine();
    // Also after an interruption: the encoder takes the frames so far and finishes the file.
    bool encoded = CloseVideoEncoder();
    std::string encoderFailure = encoded ? "" : VideoEncoderError();
    if (StopRequested()) {
        std::fprintf(stderr,
                     "demo-render: interrupted (%s) at %.3f s of the show; %s holds the %lld frames "
                     "before it%s%s\n",
                     StopSignalName(), lastMs / 1000.0, shownPath.c_str(), frames,
                     encoderFailure.empty() ? "" : ", but ", encoderFailure.c_str());
        return StoppedStatus();
    }
    if (!encoded) {
        std::fprintf(stderr, "demo-render: encoding %s failed: %s\n", shownPath.c_str(),
                     encoderFailure.c_str());
        return 1;
    }
    double seconds = SecondsSince(RenderStart);
    std::fprintf(stderr, "demo-render: %s: %lld frames (%.3f s to %.3f s of the show) in %s, %.1f fps, %s\n",
                 shownPath.c_str(), frames, StepTimeMs(firstFrame, fps) / 1000.0, lastMs / 1000.0,
                 Duration(seconds).c_str(), seconds > 0 ? frames / seconds : 0.0,
                 ByteSize(FileSize(path)).c_str());
    std::printf("%s (%lld frames at %d fps)\n", shownPath.c_str(), frames, fps);
    return 0;
}

// --- Frames -------------------------------------------------------------------------------------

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

static int RenderFrames(const std::vector<int>& times, const std::string& shownDir, const std::string& dir,
                        int fps) {
    std::vector<unsigned char> rgba(static_cast<size_t>(Output.outputWidth) * Output.outputHeight * 4);
    StartProgress();
    long long bytes = 0;
    size_t written = 0;
    int status = 0;
    // One playthrough for all the instants, each drawn as if it were the only one.
    RenderShowInstants(times, fps, [&](int ms, bool) {
        if (StopRequested()) {
            std::fprintf(stderr,
                         "demo-render: interrupted (%s) before writing the frame at %d ms; %zu frames "
                         "written\n",
                         StopSignalName(), ms, written);
            status = StoppedStatus();
            return false;
        }
        if (!ReadOutput(rgba.data())) {
            std::fprintf(stderr, "demo-render: cannot read the canvas\n");
            status = 1;
            return false;
        }
        std::string name = "/frame_" + std::to_string(ms) + ".png";
        std::string path = dir + name;
        if (!WriteRgbPng(path.c_str(), rgba.data(), Output.outputWidth, Output.outputHeight)) {
            std::fprintf(stderr, "demo-render: cannot write %s: %s\n", (shownDir + name).c_str(),
                         std::strerror(errno));
            status = 1;
            return false;
        }
        bytes += FileSize(path);
        ++written;
        std::printf("%s\n", (shownDir + name).c_str());
        std::fflush(stdout);
        return true;
    });
    if (status != 0) return status;
    std::fprintf(stderr, "demo-render: %zu frames in %.1f s, %s\n", written, SecondsSince(RenderStart),
                 ByteSize(bytes).c_str());
    return 0;
}

static int Refuse(const std::string& usage, const std::string& what) {
    std::fprintf(stderr, "demo-render: %s\n%s", what.c_str(), usage.c_str());
    return 2;
}

// Lays the output out on the canvas and gives the open canvas that size. 0, or the exit status:
// 2 for a size this OpenGL cannot take (said on stderr), 1 when the canvas cannot be made.
static int UseOutputSize(int width, int height) {
    int maxWidth = 0, maxHeight = 0;
    PlatformCanvasLimits(&maxWidth, &maxHeight);
    std::string error;
    if (!LayoutForOutput(width, height, maxWidth, maxHeight, &Output, &error)) {
        std::fprintf(stderr, "demo-render: --size: %s\n", error.c_str());
        return 2;
    }
    if ((Output.canvas.width != CurrentCanvas.width || Output.canvas.height != CurrentCanvas.height) &&
        !ResizeCanvas(Output.canvas.width, Output.canvas.height)) {
        std::fprintf(stderr, "demo-render: cannot make a %dx%d canvas: %s\n", Output.canvas.width,
                     Output.canvas.height, PlatformLastError());
        return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    std::string usage = OptionUsage(Synopsis, RenderOptions, RenderOptionCount);
    std::vector<OptionSeen> seen;
    if (!ParseOptions(argc, argv, "demo-render", usage.c_str(), RenderOptions, RenderOptionCount, &seen))
        return 2;
    if (!seen[OptHelp].values.empty()) {
        std::fputs(usage.c_str(), stdout);
        return 0;
    }
    if (!seen[OptVersion].values.empty()) {
        std::printf("demo-render %s\n", ShowVersion);
        return 0;
    }

    std::vector<int> times;
    for (const std::string& list : seen[OptAt].values) {
        if (!ParseTimes(list, &times)) {
            std::fprintf(stderr,
                         "demo-render: --at wants whole milliseconds from 0 to 3600000, separated by "
                         "commas, not \"%s\"\n",
                         list.c_str());
            return 2;
        }
    }
    long fps = 0;
    if (!seen[OptFps].values.empty() && !ParseWholeNumber(seen[OptFps].values.back(), 1, 1000, &fps)) {
        std::fprintf(stderr, "demo-render: --fps wants a whole number from 1 to 1000, not \"%s\"\n",
                     seen[OptFps].values.back().c_str());
        return 2;
    }
    long fromMs = 0, toMs = ShowEndMs;
    const int segmentOptions[] = {OptFrom, OptTo};
    for (int option : segmentOptions) {
        if (seen[option].values.empty()) continue;
        long* slot = option == OptFrom ? &fromMs : &toMs;
        if (!ParseWholeNumber(seen[option].values.back(), 0, 3600L * 1000L, slot)) {
            std::fprintf(stderr, "demo-render: %s wants whole milliseconds from 0 to 3600000, not \"%s\"\n",
                         RenderOptions[option].name, seen[option].values.back().c_str());
            return 2;
        }
    }
    SizeRequest size{SizeDefault, 0, 0};
    if (!seen[OptSize].values.empty()) {
        std::string error;
        if (!ParseSizeRequest(seen[OptSize].values.back(), &size, &error)) return Refuse(usage, error);
        if (size.kind == SizeNative)
            return Refuse(usage, "--size native is the show's; demo-render wants WxH");
    }
    std::string videoPath = seen[OptVideo].values.empty() ? "" : seen[OptVideo].values.back();
    std::string outDir = seen[OptOut].values.empty() ? "" : seen[OptOut].values.back();
    bool lossless = !seen[OptLossless].values.empty();

    if (!seen[OptVideo].values.empty()) {
        if (videoPath.empty()) return Refuse(usage, "--video needs a file name");
        if (!times.empty() || !seen[OptOut].values.empty())
            return Refuse(usage, "--video does not go with --at or --out");
        if (fromMs >= ShowEndMs) {
            std::fprintf(stderr, "demo-render: --from %ld is at or past the end of the show (%d ms)\n",
                         fromMs, ShowEndMs);
            return 2;
        }
        if (toMs <= fromMs) return Refuse(usage, "--to must come after --from");
        if (lossless && !VideoPathHasExtension(videoPath, ".mkv"))
            return Refuse(usage, "--lossless writes Matroska: name the file .mkv, not " + videoPath);
    } else {
        if (!seen[OptFrom].values.empty() || !seen[OptTo].values.empty() || lossless)
            return Refuse(usage, "--from, --to and --lossless go with --video");
        if (times.empty() || outDir.empty()) return Refuse(usage, "--at and --out are required");
        for (int ms : times) {
            if (ms >= ShowEndMs)
                std::fprintf(stderr,
                             "demo-render: warning: %d ms is past the end of the show (%d ms); its frame "
                             "shows the clock there all the same\n",
                             ms, ShowEndMs);
        }
    }

    // The default sizes: the design's for frames, what video sites serve for a video.
    if (size.kind == SizeDefault)
        size = videoPath.empty() ? SizeRequest{SizeExact, DesignWidth, DesignHeight}
                                 : SizeRequest{SizeExact, 1920, 1080};
    {
        // The shape is checked here; the OpenGL's own limits once it is open.
        OutputLayout layout{};
        std::string error;
        if (!LayoutForOutput(size.width, size.height, MaxOutputSide, MaxOutputSide, &layout, &error))
            return Refuse(usage, "--size: " + error);
    }

    CatchStopSignals();
    if (!FindShowData("demo-render", argv[0])) return 1;

    if (!videoPath.empty()) {
        if (!OpenHeadlessShow()) {
            std::fprintf(stderr, "demo-render: cannot open an offscreen OpenGL canvas: %s\n",
                         PlatformLastError());
            return 1;
        }
        int status = UseOutputSize(size.width, size.height);
        if (status != 0) return status;
        status = RenderVideo(videoPath, UserPath(videoPath), fps > 0 ? static_cast<int>(fps) : 60,
                             static_cast<int>(fromMs), static_cast<int>(toMs), lossless);
        PlatformDestroyWindow();
        return status;
    }

    std::string dir = UserPath(outDir);
    std::error_code missing;
    if (!std::filesystem::exists(dir, missing)) {
        // Made with its missing parents, as mkdir -p would.
        std::error_code error;
        std::filesystem::create_directories(dir, error);
        if (error) {
            std::fprintf(stderr, "demo-render: cannot create %s: %s\n", outDir.c_str(),
                         error.message().c_str());
            return 1;
        }
    } else if (!std::filesystem::is_directory(dir, missing)) {
        std::fprintf(stderr, "demo-render: %s is not a directory\n", outDir.c_str());
        return 1;
    }
    if (!OpenHeadlessShow()) {
        std::fprintf(stderr, "demo-render: cannot open an offscreen OpenGL canvas: %s\n",
                     PlatformLastError());
        return 1;
    }
    int status = UseOutputSize(size.width, size.height);
    if (status != 0) return status;
    status = RenderFrames(times, outDir, dir, fps > 0 ? static_cast<int>(fps) : PlaythroughFps);
    PlatformDestroyWindow();
    return status;
}
