// Cost of a video of the show at an output size: short stretches of consecutive frames rendered,
// read back, laid out for the output and encoded as demo-render --video does (the same encoder
// module and settings), then extrapolated to the whole show.
// usage: video_size_bench [WxH, default 1920x1080] [fps, default 60] [frames per stretch, default 30]
//        (run from the directory that holds data/; needs ffmpeg)
#include "common/opengl.h"

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/headless.h"
#include "app/output_size.h"
#include "app/playthrough.h"
#include "app/startup.h"
#include "video/video_encoder.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    int width = 1920, height = 1080;
    int fps = argc > 2 ? std::atoi(argv[2]) : 60;
    int frames = argc > 3 ? std::atoi(argv[3]) : 30;
    if ((argc > 1 && std::sscanf(argv[1], "%dx%d", &width, &height) != 2) || fps < 1 || fps > 240 ||
        frames < 1 || frames > 10000) {
        std::fprintf(stderr, "usage: video_size_bench [WxH] [fps 1-240] [frames per stretch]\n");
        return 2;
    }
    if (!OpenHeadlessShow()) {
        std::fprintf(stderr, "video_size_bench: no OpenGL canvas: %s\n", PlatformLastError());
        return 1;
    }
    int maxWidth = 0, maxHeight = 0;
    PlatformCanvasLimits(&maxWidth, &maxHeight);
    OutputLayout layout{};
    std::string error;
    if (!LayoutForOutput(width, height, maxWidth, maxHeight, &layout, &error) ||
        !ResizeCanvas(layout.canvas.width, layout.canvas.height)) {
        std::fprintf(stderr, "video_size_bench: %s%s\n", error.c_str(), PlatformLastError());
        return 1;
    }
    // The encoder as demo-render runs it (its default preset), into a file thrown away after.
    VideoEncoderSettings settings;
    settings.width = width;
    settings.height = height;
    settings.fps = fps;
    const std::string path = "/tmp/video_size_bench.mp4";
    if (!OpenVideoEncoder(path, settings)) {
        std::fprintf(stderr, "video_size_bench: cannot start the encoder: %s\n", VideoEncoderError());
        return 1;
    }
    std::vector<unsigned char> canvas(size_t(layout.canvas.width) * layout.canvas.height * 4);
    const int starts[] = {19000, 58500, 79000, 104000, 118000};  // one stretch in five scene windows
    const auto begin = std::chrono::steady_clock::now();
    const std::clock_t cpuBegin = std::clock();
    long long total = 0;
    for (int start : starts) {
        StepPlaythroughTo(start, fps);
        for (int i = 0; i < frames; ++i) {
            RenderNextShowFrame(start + int(static_cast<long long>(i) * 1000 / fps));
            unsigned char* frame = NextVideoFrame();
            if (!frame) break;
            PlatformReadCanvas(canvas.data(), layout.canvas.width, layout.canvas.height);
            ComposeOutput(layout, canvas.data(), frame);
            if (!SubmitVideoFrame()) break;
            ++total;
        }
    }
    const bool encoded = CloseVideoEncoder();
    std::remove(path.c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const double cpuSeconds = double(std::clock() - cpuBegin) / CLOCKS_PER_SEC;
    if (!encoded) std::fprintf(stderr, "video_size_bench: the encoder failed: %s\n", VideoEncoderError());
    const double showFrames = 122.3 * fps;
    std::printf("video bench: %dx%d (canvas %dx%d) at %d fps, %s\n", width, height, layout.canvas.width,
                layout.canvas.height, fps, reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    std::printf(
        "%lld frames in %.1f s wall (%.3f s per frame), %.1f s CPU of the renderer (%.3f s per frame; "
        "the encoder's own is on top)\n",
        total, seconds, seconds / double(total), cpuSeconds, cpuSeconds / double(total));
    std::printf("the whole show (%.0f frames) at this wall rate: about %.0f minutes\n", showFrames,
                seconds / double(total) * showFrames / 60.0);
    PlatformDestroyWindow();
    return 0;
}
