// demo-render: renders instants of the show to PNG files, or the show to a video, without a window
// or sound.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/data_location.h"
#include "app/frame_files.h"
#include "app/headless.h"
#include "app/output_size.h"
#include "app/playthrough.h"
#include "app/render_parts.h"
#include "app/render_plan.h"
#include "app/render_progress.h"
#include "app/render_jobs.h"
#include "app/render_set.h"
#include "system/durable_files.h"
#include "app/startup.h"
#include "platform/platform.h"
#include "system/process.h"
#include "common/demo_types.h"
#include "runtime/music.h"  // the track path, MusicHasTrack
#include "video/video_encoder.h"

// --- Stopping -----------------------------------------------------------------------------------

// SIGINT and SIGTERM (Ctrl-C and closing the console elsewhere) only raise a flag; the render
// loops look at it between frames.
static void CatchStopSignals() { SystemCatchInterruptions(); }

static bool StopRequested() { return SystemInterruptionRequested() != SystemNotInterrupted; }

static int StoppedStatus() { return SystemInterruptionExitStatus(SystemInterruptionRequested()); }

static const char* StopSignalName() { return SystemInterruptionName(SystemInterruptionRequested()); }

// Seconds since the program started (its start-up: data, canvas, textures, models).
static const std::chrono::steady_clock::time_point ProgramStart = std::chrono::steady_clock::now();
static double SecondsSinceStart() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - ProgramStart).count();
}

// --- Output size --------------------------------------------------------------------------------

// Lays the output out on the open canvas (layout) and gives the canvas that size. 0, or the exit
// status: 2 for a size this OpenGL cannot take (said on stderr), 1 when the canvas cannot be made.
static int UseOutputSize(int width, int height, OutputLayout* layout) {
    int maxWidth = 0, maxHeight = 0;
    PlatformCanvasLimits(&maxWidth, &maxHeight);
    std::string error;
    if (!LayoutForOutput(width, height, maxWidth, maxHeight, layout, &error)) {
        std::fprintf(stderr, "demo-render: --size: %s\n", error.c_str());
        return 2;
    }
    if ((layout->canvas.width != CurrentCanvas.width || layout->canvas.height != CurrentCanvas.height) &&
        !ResizeCanvas(layout->canvas.width, layout->canvas.height)) {
        std::fprintf(stderr, "demo-render: cannot make a %dx%d canvas: %s\n", layout->canvas.width,
                     layout->canvas.height, PlatformLastError());
        return 1;
    }
    return 0;
}

// The headless show opened at the plan's output size. 0, or the exit status (said on stderr).
static int OpenRenderCanvas(const RenderPlan& plan, OutputLayout* layout) {
    if (!OpenHeadlessShow()) {
        std::fprintf(stderr, "demo-render: cannot open an offscreen OpenGL canvas: %s\n",
                     PlatformLastError());
        return 1;
    }
    return UseOutputSize(plan.outputWidth, plan.outputHeight, layout);
}

// --- Video --------------------------------------------------------------------------------------

// The set a plan's video belongs to (with --parts, or a part K/N written elsewhere: the set of
// the folder of parts its file would be in). Its track: the show's, or "none" with --no-sound.
static PartSet PlanPartSet(const RenderPlan& plan) {
    PartSet set;
    set.video = UserPath(plan.videoPath);
    set.folder = PartsFolderOf(set.video);
    set.extension = VideoExtensionOf(set.video);
    set.parts = plan.parts;
    set.stretch = StretchFrames(plan.fromMs, plan.toMs, ShowEndMs, plan.fps);
    set.fps = plan.fps;
    set.width = plan.outputWidth;
    set.height = plan.outputHeight;
    set.lossless = plan.lossless;
    set.reduceFlashing = plan.reduceFlashing;
    set.track = plan.noSound ? "none" : ShowTrackChecksum();
    return set;
}

// The track the pictures follow must be there, unless --no-sound says to do without it. 0, or the
// exit status (said).
static int NeedTrack(const RenderPlan& plan, const PartSet& set) {
    if (plan.noSound || !set.track.empty()) return 0;
    std::fprintf(stderr,
                 "demo-render: the show's track %s is not there; --no-sound makes the video without it "
                 "(silent, with the pictures of a show that hears nothing)\n",
                 std::filesystem::absolute(Music.playback.trackPath).c_str());
    return 1;
}

// The frames of the show from fromMs to before toMs (or the plan's part of them), as a playthrough
// draws them, into ffmpeg. Frame k shows the clock at StepTimeMs(k): a segment or a part holds
// exactly the frames of the whole render whose clock falls in its range, drawn from the same state.
static int RenderVideo(const RenderPlan& plan, const OutputLayout& output, const std::string& path) {
    const std::string& shownPath = path;
    const int fps = plan.fps;
    PartSet set = PlanPartSet(plan);
    const FrameSpan stretch = set.stretch;
    const FrameSpan span = plan.parts > 0 ? PartFrames(stretch, plan.part, plan.parts) : stretch;
    const long long firstFrame = span.first, endFrame = span.end;
    if (!plan.noSound && !MusicHasTrack()) {
        std::fprintf(stderr,
                     "demo-render: the track %s is missing or not a playable MP3; --no-sound makes the video "
                     "without it\n",
                     Music.playback.trackPath);
        return 1;
    }
    VideoEncoderSettings settings;
    settings.width = output.outputWidth;
    settings.height = output.outputHeight;
    settings.fps = fps;
    settings.lossless = plan.lossless;
    if (!plan.noSound) {
        settings.audioPath = Music.playback.trackPath;
        settings.audioCopy = true;  // it opened as an MP3
    }
    settings.audioStart = static_cast<double>(firstFrame) / fps;
    settings.audioLength = static_cast<double>(endFrame - firstFrame) / fps;
    if (plan.parts > 0) {
        settings.videoOnly = true;  // the join lays the soundtrack over the whole
        settings.metadata = PartTags(set, plan.part);
        std::fprintf(stderr,
                     "demo-render: part %d of %d: frames %lld to %lld of %lld to %lld (%.3f s to %.3f s)\n",
                     plan.part, plan.parts, firstFrame, endFrame - 1, stretch.first, stretch.end - 1,
                     StepTimeMs(firstFrame, fps) / 1000.0, StepTimeMs(endFrame - 1, fps) / 1000.0);
    }
    // Written beside the target under a name of its own, checked, and only then renamed over it.
    PendingOutput pending;
    std::string error;
    if (!StartOutput(path, "encoding", &pending, &error)) {
        std::fprintf(stderr, "demo-render: %s\n", error.c_str());
        return 1;
    }
    StartProgress();
    if (!OpenVideoEncoder(pending.path, settings)) {
        std::fprintf(stderr, "demo-render: cannot start the encoder: %s\n", VideoEncoderError());
        DropOutput(&pending);
        return 1;
    }
    const double encoderSeconds = SecondsRendering();
    if (firstFrame > 0)
        StepPlaythroughTo(StepTimeMs(firstFrame, fps), fps);
    else
        RestartPlaythrough();
    // What a part costs before its first frame, for spreading a render over machines.
    if (plan.parts > 0)
        std::fprintf(stderr,
                     "demo-render: before the first frame: %.2f s (start-up %.2f s, encoder %.2f s, "
                     "playthrough to %.3f s %.2f s)\n",
                     SecondsSinceStart(), SecondsSinceStart() - SecondsRendering(), encoderSeconds,
                     StepTimeMs(firstFrame, fps) / 1000.0, SecondsRendering() - encoderSeconds);
    long long frames = 0;
    int lastMs = StepTimeMs(firstFrame, fps);
    for (long long step = firstFrame; step < endFrame && !StopRequested(); ++step) {
        lastMs = StepTimeMs(step, fps);
        if (!RenderNextShowFrame(lastMs)) break;  // the frame that ends the show is not shown
        unsigned char* frame = NextVideoFrame();
        if (!frame) break;  // the encoder failed; closing it says how
        if (!ReadOutputPicture(output, frame)) {
            EndProgressLine();
            std::fprintf(stderr, "demo-render: encoding %s failed: cannot read the canvas\n",
                         shownPath.c_str());
            AbortVideoEncoder();
            DropOutput(&pending);
            return 1;
        }
        if (!SubmitVideoFrame()) break;
        ++frames;
        ShowProgress(lastMs, frames, endFrame - firstFrame);
    }
    EndProgressLine();
    if (StopRequested()) {
        AbortVideoEncoder();
        DropOutput(&pending);
        std::fprintf(stderr, "demo-render: interrupted (%s) at %.3f s of the show; %s not written%s\n",
                     StopSignalName(), lastMs / 1000.0, shownPath.c_str(),
                     FileSize(path) > 0 ? " (the one there is left as it was)" : "");
        return StoppedStatus();
    }
    bool encoded = CloseVideoEncoder();
    if (encoded && frames != endFrame - firstFrame) {
        encoded = false;
        std::fprintf(stderr, "demo-render: encoding %s failed: %lld of %lld frames drawn\n",
                     shownPath.c_str(), frames, endFrame - firstFrame);
        DropOutput(&pending);
        return 1;
    }
    if (!encoded) {
        std::fprintf(stderr, "demo-render: encoding %s failed: %s; %s not written\n", shownPath.c_str(),
                     VideoEncoderError(), shownPath.c_str());
        DropOutput(&pending);
        return 1;
    }
    if (!FinishVideoOutput(&pending, frames, plan.parts > 0 ? &set : nullptr, plan.part, &error)) {
        std::fprintf(stderr, "demo-render: %s: %s; %s not written\n", shownPath.c_str(), error.c_str(),
                     shownPath.c_str());
        return 1;
    }
    double seconds = SecondsRendering();
    std::fprintf(stderr, "demo-render: %s: %lld frames (%.3f s to %.3f s of the show) in %s, %.1f fps, %s\n",
                 shownPath.c_str(), frames, StepTimeMs(firstFrame, fps) / 1000.0, lastMs / 1000.0,
                 Duration(seconds).c_str(), seconds > 0 ? frames / seconds : 0.0,
                 ByteSize(FileSize(path)).c_str());
    std::printf("%s (%lld frames at %d fps)\n", shownPath.c_str(), frames, fps);
    return 0;
}

static int RunVideo(const RenderPlan& plan) {
    std::string path = UserPath(plan.videoPath);
    if (plan.inSet) {
        // Part K of the set, into its folder.
        const PartSet set = PlanPartSet(plan);
        std::error_code error;
        std::filesystem::create_directories(set.folder, error);
        if (error) {
            std::fprintf(stderr, "demo-render: cannot make %s: %s\n", set.folder.c_str(),
                         error.message().c_str());
            return 1;
        }
        path = PartFilePath(set, plan.part);
    }
    OutputLayout output{};
    int status = OpenRenderCanvas(plan, &output);
    if (status != 0) return status;
    status = RenderVideo(plan, output, path);
    PlatformDestroyWindow();
    return status;
}

// --- Sets of parts --------------------------------------------------------------------------------

static int RunCheckOptions(const RenderPlan& plan) {
    if (plan.run == RenderRunFrames || plan.videoPath.empty()) return 0;
    const PartSet set = PlanPartSet(plan);
    if (int status = NeedTrack(plan, set)) return status;
    // For the scripts: the video, its folder of parts and its extension, each ended by a NUL (any
    // name can be read back whole).
    if (plan.inSet || plan.jobs > 0) {
        std::fwrite(set.video.c_str(), 1, set.video.size() + 1, stdout);
        std::fwrite(set.folder.c_str(), 1, set.folder.size() + 1, stdout);
        std::fwrite(set.extension.c_str(), 1, set.extension.size() + 1, stdout);
    }
    return 0;
}

static int RunCheckParts(const RenderPlan& plan) {
    const PartSet set = PlanPartSet(plan);
    if (int status = NeedTrack(plan, set)) return status;
    PartsChecked checked;
    std::string error;
    if (!CheckPartSet(set, StopRequested, &checked, &error)) {
        std::fprintf(stderr, "demo-render: cannot check the parts: %s\n", error.c_str());
        return StopRequested() ? StoppedStatus() : 1;
    }
    for (int k : checked.redo) std::printf("%d\n", k);
    return 0;
}

static int RunJoin(const RenderPlan& plan) {
    const PartSet set = PlanPartSet(plan);
    if (int status = NeedTrack(plan, set)) return status;
    std::string holder;
    switch (
        LockPartSet(set, ".join.lock", "a join, process " + std::to_string(SystemOwnProcessId()), &holder)) {
    case RunLockTaken:
        break;
    case RunLockBusy:
        std::fprintf(stderr, "demo-render: %s is being joined already (%s)\n", set.video.c_str(),
                     holder.c_str());
        return 1;
    case RunLockFailed:
        std::fprintf(stderr, "demo-render: cannot lock %s: %s\n", set.folder.c_str(), holder.c_str());
        return 1;
    }
    const int status = JoinPartSet(
        set, plan.noSound ? "" : std::filesystem::absolute(Music.playback.trackPath).string(), StopRequested);
    return StopRequested() ? StoppedStatus() : status;
}

static int RunTakePart(const RenderPlan& plan) {
    const PartSet set = PlanPartSet(plan);
    if (int status = NeedTrack(plan, set)) return status;
    const std::string file = UserPath(plan.takeFile);
    std::vector<std::string> frames;
    std::string fault;
    if (!CheckPartFile(set, plan.part, file, StopRequested, &frames, &fault)) {
        std::fprintf(stderr, "demo-render: %s %s as part %d of %d; not taken\n", plan.takeFile.c_str(),
                     fault.c_str(), plan.part, plan.parts);
        return 1;
    }
    std::string error;
    std::error_code made;
    std::filesystem::create_directories(set.folder, made);
    if (!SystemSyncFile(file, &error) || !SystemRenameDurably(file, PartFilePath(set, plan.part), &error)) {
        std::fprintf(stderr, "demo-render: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

// --- Frames -------------------------------------------------------------------------------------

static int RenderFrames(const RenderPlan& plan, const OutputLayout& output, const std::string& dir) {
    const std::string& shownDir = plan.outDir;
    if (!StartFrameFiles(output.outputWidth, output.outputHeight)) {
        std::fprintf(stderr, "demo-render: not enough memory for %dx%d frames\n", output.outputWidth,
                     output.outputHeight);
        return 1;
    }
    StartProgress();
    int status = 0;
    int stoppedAtMs = -1;
    // One playthrough for all the instants, each drawn as if it were the only one; a worker writes
    // each frame's file while the next one is drawn.
    RenderShowInstants(plan.times, plan.fps, [&](int ms, bool) {
        if (StopRequested()) {
            stoppedAtMs = ms;
            status = StoppedStatus();
            return false;
        }
        if (FrameFileFailed()) return false;
        if (!ReadOutputPicture(output, FrameFileBuffer())) {
            std::fprintf(stderr, "demo-render: cannot read the canvas\n");
            status = 1;
            return false;
        }
        const std::string name = "/frame_" + std::to_string(ms) + ".png";
        QueueFrameFile(dir + name, shownDir + name);
        return true;
    });
    const FrameFilesResult files = FinishFrameFiles();
    if (files.failed) {
        std::fprintf(stderr, "demo-render: cannot write %s: %s\n", files.failedShownPath.c_str(),
                     std::strerror(files.error));
        return 1;
    }
    if (stoppedAtMs >= 0)
        std::fprintf(stderr,
                     "demo-render: interrupted (%s) before writing the frame at %d ms; %zu frames "
                     "written\n",
                     StopSignalName(), stoppedAtMs, files.written);
    if (status != 0) return status;
    std::fprintf(stderr, "demo-render: %zu frames in %.1f s, %s\n", files.written, SecondsRendering(),
                 ByteSize(files.bytes).c_str());
    return 0;
}

static int RunFrames(const RenderPlan& plan) {
    const std::string& outDir = plan.outDir;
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
    OutputLayout output{};
    int status = OpenRenderCanvas(plan, &output);
    if (status != 0) return status;
    status = RenderFrames(plan, output, dir);
    PlatformDestroyWindow();
    return status;
}

int main(int argc, char** argv) {
    RenderPlan plan;
    int exitStatus = 0;
    if (!ReadRenderPlan(argc, argv, &plan, &exitStatus)) return exitStatus;
    CatchStopSignals();
    if (!FindShowData("demo-render", argv[0])) return 1;
    SetFlashReduction(plan.reduceFlashing);
    switch (plan.run) {
    case RenderRunFrames:
        return RunFrames(plan);
    case RenderRunVideo:
        return RunVideo(plan);
    case RenderRunCheckOptions:
        return RunCheckOptions(plan);
    case RenderRunCheckParts:
        return RunCheckParts(plan);
    case RenderRunJoin:
        return RunJoin(plan);
    case RenderRunTakePart:
        return RunTakePart(plan);
    case RenderRunJobs:
        // One at a time is the plain render: no parts to join.
        return plan.jobs == 1 && !plan.inSet ? RunVideo(plan) : RunJobs(plan, argv[0], PlanPartSet(plan));
    }
    return 1;
}
