// Cost of a video of the show at an output size: short stretches of consecutive frames rendered,
// read back, laid out for the output and encoded as a video would be (x264 preset medium, CRF 18,
// through ffmpeg into nothing), then extrapolated to the whole show.
// usage: video_size_bench [WxH, default 1920x1080] [fps, default 60] [frames per stretch, default 30]
//        (run from the directory that holds data/; needs ffmpeg)
#include <GL/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/headless.h"
#include "app/output_size.h"
#include "app/shell.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    int width = 1920, height = 1080;
    int fps = argc > 2 ? std::atoi(argv[2]) : 60;
    int frames = argc > 3 ? std::atoi(argv[3]) : 30;
    if ((argc > 1 && std::sscanf(argv[1], "%dx%d", &width, &height) != 2) || fps < 1 || fps > 240 || frames < 1 ||
        frames > 10000) {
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
    std::string command = "ffmpeg -hide_banner -loglevel error -f rawvideo -pix_fmt rgb24 -s " +
                          std::to_string(width) + "x" + std::to_string(height) + " -r " + std::to_string(fps) +
                          " -i pipe:0 -c:v libx264 -preset medium -crf 18 -pix_fmt yuv420p -f null -";
    FILE* encoder = popen(command.c_str(), "w");
    if (!encoder) {
        std::fprintf(stderr, "video_size_bench: cannot start ffmpeg\n");
        return 1;
    }
    std::vector<unsigned char> rgba(size_t(layout.canvas.width) * layout.canvas.height * 4);
    std::vector<unsigned char> rgb(size_t(width) * height * 3);
    const int starts[] = {19000, 58500, 79000, 104000, 118000};  // one stretch in five scene windows
    const auto begin = std::chrono::steady_clock::now();
    long long total = 0;
    for (int start : starts) {
        RenderShowAt(start, fps);
        for (int i = 0; i < frames; ++i) {
            if (i > 0) RenderNextShowFrame(start + int(static_cast<long long>(i) * 1000 / fps));
            PlatformReadCanvas(rgba.data(), layout.canvas.width, layout.canvas.height);
            ComposeOutput(layout, rgba.data(), rgb.data());
            if (std::fwrite(rgb.data(), 1, rgb.size(), encoder) != rgb.size()) break;
            ++total;
        }
    }
    pclose(encoder);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const double perFrame = seconds / double(total);
    const double showFrames = 122.3 * fps;
    std::printf("video bench: %dx%d (canvas %dx%d) at %d fps, %s\n", width, height, layout.canvas.width,
                layout.canvas.height, fps, reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    std::printf("%lld frames in %.1f s: %.3f s per frame rendered and encoded; the whole show (%.0f frames) "
                "about %.0f minutes\n",
                total, seconds, perFrame, showFrames, perFrame * showFrames / 60.0);
    PlatformDestroyWindow();
    return 0;
}
