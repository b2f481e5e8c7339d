// Times a stretch of the show rendered alone (each frame drawn and finished) and captured to video
// as demo-render --video captures it (each frame drawn, read back and handed to the encoder, the
// encoder started and finished inside the timing), in alternating rounds, and prints both times and
// their ratio. With --raw it writes the stretch's frames as raw RGBA instead (for measuring the
// quality of an encoding; see capture_quality.sh).
// With --pieces S it measures the stretch as one capture, as demo-render --video makes it (one
// encoder for the whole stretch), but timed in pieces of S seconds: each piece is rendered alone and
// captured, in alternating order, and the times are summed over the pieces. After each captured
// piece it waits until the encoder has caught up, and counts the wait, so that no encoding is left
// for the next piece rendered alone. A machine whose speed drifts over minutes then weighs on both
// sides alike, which two whole-stretch rounds minutes apart cannot promise.
// usage: capture_bench [--from MS] [--seconds S] [--fps N] [--rounds R] [--preset P] [--crf C]
//                      [--threads T] [--nice N] [--size WxH] [--keep FILE] [--raw FILE] [--null 1]
//                      [--pieces S]
// (run from the directory that holds data/). --null 1 hands the frames to `cat >/dev/null` instead of
// ffmpeg: the cost of reading back and writing alone.
#include "common/opengl.h"
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/headless.h"
#include "app/output_size.h"
#include "app/playthrough.h"
#include "app/startup.h"
#include "bench/encoder_caught_up.h"
#include "video/video_encoder.h"
#include "platform/platform.h"
#include "common/demo_types.h"
#include "runtime/music.h"

namespace {

int FromMs = 45000;
int Seconds = 20;
int Fps = 30;
int Rounds = 3;
VideoEncoderSettings Encoding;
SizeRequest Size = {SizeDefault, DesignWidth, DesignHeight};
// The output picture and its place on the canvas, as demo-render --size lays it out.
OutputLayout Output = {{DesignWidth, DesignHeight}, DesignWidth, DesignHeight, 0, 0};
std::string KeepPath;
std::string RawPath;
int PieceSeconds = 0;

int StepMs(long long step) { return static_cast<int>(step * 1000 / Fps); }
long long FirstStep() { return (static_cast<long long>(FromMs) * Fps + 999) / 1000; }
long long FrameCount() { return static_cast<long long>(Seconds) * Fps; }

// CPU time of this process (the rasteriser's threads included) and of its reaped children (the
// encoder), which other load on the machine does not inflate.
double CpuSeconds(bool childrenOnly = false) {
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        if (childrenOnly && who == RUSAGE_SELF) continue;
        rusage usage;
        getrusage(who, &usage);
        total += usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec +
                 usage.ru_stime.tv_usec * 1e-6;
    }
    return total;
}

double LastCpu = 0;         // CPU seconds of the last RenderOnly or Capture
double LastEncoderCpu = 0;  // of them, the encoder's (Capture only)
double LastWait = 0;        // seconds the renderer waited for a free frame buffer (Capture only)
double LastCatchUp = 0;     // seconds waited for the encoder to catch up after the pieces (--pieces)

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The playthrough just before the stretch, as a whole-show capture reaches it.
void GoToStretch() {
    RestartPlaythrough();
    StepPlaythroughTo(StepMs(FirstStep()), Fps, true);
}

int WriteRaw() {
    FILE* out = std::fopen(RawPath.c_str(), "wb");
    if (!out) {
        std::perror(RawPath.c_str());
        return 1;
    }
    std::vector<unsigned char> rgba(static_cast<size_t>(Output.outputWidth) * Output.outputHeight * 4);
    GoToStretch();
    for (long long k = 0; k < FrameCount(); ++k) {
        RenderNextShowFrame(StepMs(FirstStep() + k));
        if (!ReadOutputPicture(Output, rgba.data()) ||
            std::fwrite(rgba.data(), 1, rgba.size(), out) != rgba.size()) {
            std::fprintf(stderr, "capture_bench: cannot write %s\n", RawPath.c_str());
            return 1;
        }
    }
    if (std::fclose(out) != 0) return 1;
    std::printf("%s: %lld frames of %dx%d RGBA at %d fps from %d ms\n", RawPath.c_str(), FrameCount(),
                Output.outputWidth, Output.outputHeight, Fps, StepMs(FirstStep()));
    return 0;
}

bool ParseOptions(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const char* name = argv[i];
        const char* value = argv[i + 1];
        const int number = std::atoi(value);
        if (!std::strcmp(name, "--from") && number >= 0)
            FromMs = number;
        else if (!std::strcmp(name, "--seconds") && number > 0)
            Seconds = number;
        else if (!std::strcmp(name, "--fps") && number > 0 && number <= 1000)
            Fps = number;
        else if (!std::strcmp(name, "--rounds") && number > 0)
            Rounds = number;
        else if (!std::strcmp(name, "--preset"))
            Encoding.preset = value;
        else if (!std::strcmp(name, "--crf") && number >= 0 && number <= 51)
            Encoding.crf = number;
        else if (!std::strcmp(name, "--threads") && number >= 0)
            Encoding.threads = number;
        else if (!std::strcmp(name, "--nice") && number >= 0)
            Encoding.nice = number;
        else if (!std::strcmp(name, "--size")) {
            std::string error;
            if (!ParseSizeRequest(value, &Size, &error) || Size.kind != SizeExact) return false;
        } else if (!std::strcmp(name, "--keep"))
            KeepPath = value;
        else if (!std::strcmp(name, "--raw"))
            RawPath = value;
        else if (!std::strcmp(name, "--pieces") && number > 0)
            PieceSeconds = number;
        else if (!std::strcmp(name, "--null") && number == 1)
            Encoding.command = {"sh", "-c", "cat >/dev/null"};
        else
            return false;
    }
    return argc % 2 == 1;
}

// Frames [first, first + count) of the stretch, rendered alone, from the playthrough just before
// them, as a whole-show capture reaches it.
double RenderPiece(long long first, long long count) {
    RestartPlaythrough();
    StepPlaythroughTo(StepMs(FirstStep() + first), Fps, true);
    glFinish();
    const double cpu = CpuSeconds();
    const double start = Now();
    for (long long k = first; k < first + count; ++k) {
        RenderNextShowFrame(StepMs(FirstStep() + k));
        glFinish();
    }
    const double wall = Now() - start;
    LastCpu = CpuSeconds() - cpu;
    return wall;
}

// The same frames captured: the encoder opened first when open, closed at the end when close,
// otherwise waited for until it has caught up.
double CapturePiece(long long first, long long count, bool open, bool close, const std::string& path) {
    RestartPlaythrough();
    StepPlaythroughTo(StepMs(FirstStep() + first), Fps, true);
    glFinish();
    const double cpu = CpuSeconds();
    const double childCpu = CpuSeconds(true);
    const double start = Now();
    bool ok = !open || OpenVideoEncoder(path, Encoding);
    bool readBack = true;
    for (long long k = first; ok && k < first + count; ++k) {
        RenderNextShowFrame(StepMs(FirstStep() + k));
        const double asked = Now();
        unsigned char* frame = NextVideoFrame();
        LastWait += Now() - asked;
        readBack = frame == nullptr || ReadOutputPicture(Output, frame);
        ok = frame && readBack && SubmitVideoFrame();
    }
    const double caughtUp = Now();
    ok = ok && (close ? CloseVideoEncoder() : WaitVideoEncoderCaughtUp(Encoding.stallSeconds));
    LastCatchUp += Now() - caughtUp;
    if (!ok) {
        std::fprintf(stderr, "capture_bench: %s\n",
                     readBack ? VideoEncoderError() : "cannot read the frame back");
        std::exit(1);
    }
    const double wall = Now() - start;
    LastCpu = CpuSeconds() - cpu;
    LastEncoderCpu = CpuSeconds(true) - childCpu;  // the encoder counts once it is reaped
    return wall;
}

double RenderOnly() { return RenderPiece(0, FrameCount()); }

double Capture(const std::string& path) {
    LastWait = 0;
    return CapturePiece(0, FrameCount(), true, true, path);
}

int MeasureInPieces(const std::string& path) {
    const long long perPiece = static_cast<long long>(PieceSeconds) * Fps;
    double render = 0, capture = 0, renderCpu = 0, captureCpu = 0;
    int piece = 0;
    LastWait = LastCatchUp = 0;
    for (long long first = 0; first < FrameCount(); first += perPiece, ++piece) {
        const long long count = std::min(perPiece, FrameCount() - first);
        const bool open = first == 0, close = first + count >= FrameCount();
        double r = 0, c = 0, rCpu = 0, cCpu = 0;
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == (piece % 2 == 0)) {
                r = RenderPiece(first, count);
                rCpu = LastCpu;
            } else {
                c = CapturePiece(first, count, open, close, path);
                cCpu = LastCpu;
            }
        }
        render += r;
        capture += c;
        renderCpu += rCpu;
        captureCpu += cCpu;
        std::printf("piece from %d ms: render only %.2f s, capture %.2f s, ratio %.3f\n",
                    StepMs(FirstStep() + first), r, c, c / r);
        std::fflush(stdout);
    }
    if (KeepPath.empty()) std::remove(path.c_str());
    std::printf(
        "in pieces of %d s: render only %.2f s (%.1f ms/frame), capture %.2f s (%.1f ms/frame), ratio %.3f\n",
        PieceSeconds, render, 1000 * render / FrameCount(), capture, 1000 * capture / FrameCount(),
        capture / render);
    std::printf(
        "cpu (this process and the encoder, the encoder reaped at the end): render only %.2f s, capture %.2f "
        "s, ratio %.3f\n",
        renderCpu, captureCpu, captureCpu / renderCpu);
    std::printf(
        "of the capture: waited for a free frame %.2f s, for the encoder to catch up after the pieces %.2f s "
        "(the last: to finish)\n",
        LastWait, LastCatchUp);
    PlatformDestroyWindow();
    return 0;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (!ParseOptions(argc, argv)) {
        std::fprintf(stderr,
                     "usage: capture_bench [--from MS] [--seconds S] [--fps N] [--rounds R] [--preset P] "
                     "[--crf C] [--threads T] [--nice N] [--size WxH] [--keep FILE] [--raw FILE] [--null 1] "
                     "[--pieces S]\n");
        return 2;
    }
    if (!OpenHeadlessShow()) {
        std::fprintf(stderr, "capture_bench: no OpenGL canvas: %s\n", PlatformLastError());
        return 1;
    }
    if (Size.kind == SizeExact) {
        int maxWidth = 0, maxHeight = 0;
        PlatformCanvasLimits(&maxWidth, &maxHeight);
        std::string error;
        if (!LayoutForOutput(Size.width, Size.height, maxWidth, maxHeight, &Output, &error) ||
            !ResizeCanvas(Output.canvas.width, Output.canvas.height)) {
            std::fprintf(stderr, "capture_bench: --size: %s\n",
                         error.empty() ? PlatformLastError() : error.c_str());
            return 1;
        }
    }
    if (!RawPath.empty()) return WriteRaw();

    Encoding.width = Output.outputWidth;
    Encoding.height = Output.outputHeight;
    Encoding.fps = Fps;
    Encoding.audioPath = Music.playback.trackPath;
    Encoding.audioCopy = true;  // as demo-render --video takes the track
    Encoding.audioStart = StepMs(FirstStep()) / 1000.0;
    Encoding.audioLength = static_cast<double>(FrameCount()) / Fps;
    const std::string path =
        KeepPath.empty() ? "/tmp/capture_bench." + std::to_string(getpid()) + ".mp4" : KeepPath;
    std::printf(
        "capture bench: %lld frames (%d s from %d ms at %d fps), %s, %dx%d, x264 %s crf %d threads %s nice "
        "%d, the track's MP3 copied\n",
        FrameCount(), Seconds, StepMs(FirstStep()), Fps,
        reinterpret_cast<const char*>(glGetString(GL_RENDERER)), Encoding.width, Encoding.height,
        Encoding.preset.c_str(), Encoding.crf,
        Encoding.threads ? std::to_string(Encoding.threads).c_str() : "auto", Encoding.nice);
    if (PieceSeconds > 0) return MeasureInPieces(path);
    std::vector<double> renderTimes, captureTimes, ratios, renderCpu, captureCpu;
    for (int round = 0; round < Rounds; ++round) {
        double render = 0, capture = 0;
        if (round % 2 == 0) {
            render = RenderOnly();
            renderCpu.push_back(LastCpu);
            capture = Capture(path);
            captureCpu.push_back(LastCpu);
        } else {
            capture = Capture(path);
            captureCpu.push_back(LastCpu);
            render = RenderOnly();
            renderCpu.push_back(LastCpu);
        }
        renderTimes.push_back(render);
        captureTimes.push_back(capture);
        ratios.push_back(capture / render);
        std::printf(
            "round %d: render only %.2f s, capture %.2f s, ratio %.3f   (cpu %.2f s, %.2f s of which the "
            "encoder %.2f s; waited for a free frame "
            "%.2f s)\n",
            round + 1, render, capture, capture / render, renderCpu.back(), captureCpu.back(), LastEncoderCpu,
            LastWait);
        std::fflush(stdout);
    }
    if (KeepPath.empty()) std::remove(path.c_str());
    std::printf("median: render only %.2f s (%.1f ms/frame), capture %.2f s (%.1f ms/frame), ratio %.3f\n",
                Median(renderTimes), 1000 * Median(renderTimes) / FrameCount(), Median(captureTimes),
                1000 * Median(captureTimes) / FrameCount(), Median(ratios));
    std::printf("cpu (this process and the encoder): render only %.2f s, capture %.2f s, ratio %.3f\n",
                Median(renderCpu), Median(captureCpu), Median(captureCpu) / Median(renderCpu));
    PlatformDestroyWindow();
    return 0;
}
