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
#include "app/options.h"  // ShowVersion
#include "app/playthrough.h"
#include "app/render_parts.h"
#include "app/render_plan.h"
#include "app/render_progress.h"
#include "app/startup.h"
#include "platform/platform.h"
#include "system/process.h"
#include "common/demo_types.h"
#include "runtime/music.h"  // the track path, MusicHasTrack
#include "video/video_encoder.h"

// --- Stopping -----------------------------------------------------------------------------------

// SIGINT and SIGTERM (Ctrl-C and closing the console elsewhere) only raise a flag; the render
// loops look at it between frames.
static void CatchStopSignals() { PlatformCatchInterruptions(); }

static bool StopRequested() { return PlatformInterruptionRequested() != PlatformNotInterrupted; }

static int StoppedStatus() { return PlatformInterruptionExitStatus(PlatformInterruptionRequested()); }

static const char* StopSignalName() { return PlatformInterruptionName(PlatformInterruptionRequested()); }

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

// The codec settings a part's tags name: parts made with other ones do not join.
static std::string CodecSettingsText(const VideoEncoderSettings& settings) {
    if (settings.lossless) return "ffv1 level 3 gop 1 bgr0";
    return "h264 " + settings.preset + " crf " + std::to_string(settings.crf) + " yuv420p bt709";
}

// What a part's file says about itself (ffmpeg's -metadata): which part of how many, its frames
// and the stretch's, the frame rate, size, codec settings and the program's version. render-join.sh
// reads these to check the set before joining it.
static std::vector<std::string> PartTags(const RenderPlan& plan, FrameSpan stretch, FrameSpan part,
                                         const VideoEncoderSettings& settings) {
    auto range = [](FrameSpan span) { return std::to_string(span.first) + "-" + std::to_string(span.end); };
    return {"zuv_part=" + std::to_string(plan.part) + "/" + std::to_string(plan.parts),
            "zuv_frames=" + range(part),
            "zuv_stretch=" + range(stretch),
            "zuv_fps=" + std::to_string(plan.fps),
            "zuv_size=" + std::to_string(settings.width) + "x" + std::to_string(settings.height),
            "zuv_codec=" + CodecSettingsText(settings),
            std::string("zuv_version=") + ShowVersion};
}

// The frames of the show from fromMs to before toMs (or the plan's part of them), as a playthrough
// draws them, into ffmpeg. Frame k shows the clock at StepTimeMs(k): a segment or a part holds
// exactly the frames of the whole render whose clock falls in its range, drawn from the same state.
static int RenderVideo(const RenderPlan& plan, const OutputLayout& output, const std::string& path) {
    const std::string& shownPath = plan.videoPath;
    const int fps = plan.fps, fromMs = plan.fromMs, toMs = plan.toMs;
    const FrameSpan stretch = StretchFrames(fromMs, toMs, ShowEndMs, fps);
    if (stretch.end <= stretch.first) {
        std::fprintf(stderr, "demo-render: no frame at %d fps has its clock from %d ms to before %d ms\n",
                     fps, fromMs, toMs);
        return 2;
    }
    const FrameSpan span = plan.parts > 0 ? PartFrames(stretch, plan.part, plan.parts) : stretch;
    if (span.end <= span.first) {
        std::fprintf(stderr, "demo-render: --part %d/%d: the video has only %lld frames, fewer than %d parts\n",
                     plan.part, plan.parts, stretch.end - stretch.first, plan.parts);
        return 2;
    }
    const long long firstFrame = span.first, endFrame = span.end;
    if (!MusicHasTrack())
        std::fprintf(stderr,
                     "demo-render: warning: the track %s is missing or not a playable MP3; "
                     "the video gets a silent soundtrack\n",
                     Music.playback.trackPath);
    VideoEncoderSettings settings;
    settings.width = output.outputWidth;
    settings.height = output.outputHeight;
    settings.fps = fps;
    settings.lossless = plan.lossless;
    if (MusicHasTrack()) {
        settings.audioPath = Music.playback.trackPath;
        settings.audioCopy = true;  // it opened as an MP3
    }
    settings.audioStart = static_cast<double>(firstFrame) / fps;
    settings.audioLength = static_cast<double>(endFrame - firstFrame) / fps;
    if (plan.parts > 0) {
        settings.videoOnly = true;  // the join lays the soundtrack over the whole
        settings.metadata = PartTags(plan, stretch, span, settings);
        std::fprintf(stderr, "demo-render: part %d of %d: frames %lld to %lld of %lld to %lld (%.3f s to %.3f s)\n",
                     plan.part, plan.parts, firstFrame, endFrame - 1, stretch.first, stretch.end - 1,
                     StepTimeMs(firstFrame, fps) / 1000.0, StepTimeMs(endFrame - 1, fps) / 1000.0);
    }
    StartProgress();
    if (!OpenVideoEncoder(path, settings)) {
        std::fprintf(stderr, "demo-render: cannot start the encoder: %s\n", VideoEncoderError());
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
    double seconds = SecondsRendering();
    std::fprintf(stderr, "demo-render: %s: %lld frames (%.3f s to %.3f s of the show) in %s, %.1f fps, %s\n",
                 shownPath.c_str(), frames, StepTimeMs(firstFrame, fps) / 1000.0, lastMs / 1000.0,
                 Duration(seconds).c_str(), seconds > 0 ? frames / seconds : 0.0,
                 ByteSize(FileSize(path)).c_str());
    std::printf("%s (%lld frames at %d fps)\n", shownPath.c_str(), frames, fps);
    return 0;
}

static int RunVideo(const RenderPlan& plan) {
    OutputLayout output{};
    int status = OpenRenderCanvas(plan, &output);
    if (status != 0) return status;
    status = RenderVideo(plan, output, UserPath(plan.videoPath));
    PlatformDestroyWindow();
    return status;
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
    return plan.run == RenderRunVideo ? RunVideo(plan) : RunFrames(plan);
}
