// Times one ApplyGlow at each setting the timeline uses, on canvases of several sizes, and the
// cost per million pixels (the filter's work should grow no faster than the pixels).
// usage: glow_bench [calls per setting, default 100] [WxH,WxH,... default 800x600,1920x1440,3840x2880]
#include "common/opengl.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/startup.h"
#include "common/canvas.h"
#include "glow/glow.h"
#include "platform/platform.h"
#include "common/demo_types.h"

namespace {

// A scene with bright and dark parts, painted anew before every call, the same picture at every
// canvas scale.
void PaintScene() {
    const double k = CanvasScale(CurrentCanvas);
    glClearColor(0.1f, 0.1f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // glClear ignores the viewport but obeys the scissor box, so each rectangle below is just a
    // clear. The box comes on only after the whole-canvas clear and goes off again at the end,
    // otherwise the next full clear would touch only the last rectangle.
    glEnable(GL_SCISSOR_TEST);
    for (int i = 0; i < 12; ++i) {
        // Positions and sizes are in design pixels and scaled by k: i = 6 gives x 86, y 426, 70
        // wide and 48 high, and with k = 2 that becomes 172, 852, 140 and 96. Unscaled, no
        // rectangle reaches past x 720 or y 548.
        glScissor(int(k * ((i * 131) % 700)), int(k * ((i * 71) % 500)), int(k * (40 + i * 5)),
                  int(k * (30 + i * 3)));
        // Red cycles through three levels and green through four, so the twelve rectangles show
        // each pairing once.
        glClearColor((i % 3) / 2.0f, (i % 4) / 3.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
}

}  // namespace

int main(int argc, char** argv) {
    int calls = argc > 1 ? std::atoi(argv[1]) : 100;
    // atoi returns 0 for text that is no number, so such an argument ends here too. At least one
    // call also means the sorted times below are never empty.
    if (calls < 1 || calls > 100000) {
        std::fprintf(stderr, "usage: glow_bench [calls per setting, 1-100000] [WxH,WxH,...]\n");
        return 2;
    }
    std::vector<CanvasSize> sizes;
    std::string list = argc > 2 ? argv[2] : "800x600,1920x1440,3840x2880";
    // A trailing comma ends the list quietly, while an empty item between two commas fails the
    // scan and is refused.
    for (size_t start = 0; start < list.size();) {
        size_t comma = list.find(',', start);
        std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        int width = 0, height = 0;
        if (std::sscanf(item.c_str(), "%dx%d", &width, &height) != 2 || width < 2 || height < 2) {
            std::fprintf(stderr, "glow_bench: size \"%s\" is not WxH\n", item.c_str());
            return 2;
        }
        sizes.push_back({width, height});
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (!PlatformOpenHeadless(DesignWidth, DesignHeight)) {
        std::fprintf(stderr, "glow_bench: no OpenGL canvas: %s\n", PlatformLastError());
        return 1;
    }
    // Needs the GL context that the headless canvas has just opened.
    CreateGlowTargets();
    std::printf("glow bench: %d calls per setting, %s\n", calls,
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)));

    // The timeline's settings, in the order of the scenes.
    const GlowSettings settings[] = {
        {4, 2, 3, 1}, {3, 2, 3, 1}, {6, 1, 3, 1}, {3, 1, 3, 1},
        {4, 1, 4, 1}, {4, 1, 3, 1}, {4, 0, 3, 1}, {4, 1, 3, 1},
    };
    std::vector<double> meanMedian;
    for (const CanvasSize& size : sizes) {
        if (!ResizeCanvas(size.width, size.height)) {
            std::fprintf(stderr, "glow_bench: no %dx%d canvas: %s\n", size.width, size.height,
                         PlatformLastError());
            return 1;
        }
        const double megapixels = double(size.width) * size.height / 1e6;
        std::printf("\n%dx%d (%.2f Mpixel)\n", size.width, size.height, megapixels);
        std::printf("radius base add intensity   median ms   p99 ms   min ms   ms per Mpixel\n");
        double sum = 0.0;
        for (const GlowSettings& s : settings) {
            std::vector<double> ms;
            for (int i = -3; i < calls; ++i) {  // three calls to warm up
                PaintScene();
                // GL may queue work and return early. This wait keeps the painting out of the
                // timing, and the one after ApplyGlow makes the clock include the glow's own work.
                glFinish();
                auto start = std::chrono::steady_clock::now();
                ApplyGlow(s);
                glFinish();
                auto end = std::chrono::steady_clock::now();
                if (i >= 0) ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
            }
            std::sort(ms.begin(), ms.end());
            // With 100 calls this is index 99, the slowest; with 200 it is 198, the second
            // slowest.
            size_t p99 = std::min(ms.size() - 1, size_t(ms.size() * 0.99));
            std::printf("%6.0f %4.0f %3.0f %9.1f %11.2f %8.2f %8.2f %15.2f\n", s.radius, s.basePasses,
                        s.addPasses, s.intensity, ms[ms.size() / 2], ms[p99], ms[0],
                        ms[ms.size() / 2] / megapixels);
            sum += ms[ms.size() / 2];
        }
        // One entry per size, in the order of sizes, which the summary relies on. Radius 4 with
        // passes 1 and 3 is listed twice, so it weighs double in the mean.
        meanMedian.push_back(sum / (sizeof settings / sizeof settings[0]));
    }
    std::printf("\nsize          Mpixel  pixels x  mean median ms  cost x  ms per Mpixel\n");
    for (size_t i = 0; i < sizes.size(); ++i) {
        const double megapixels = double(sizes[i].width) * sizes[i].height / 1e6;
        // Ratios are against the first size given. By default 1920x1440 has 5.76 times the pixels
        // of 800x600, so a cost ratio above 5.76 means the filter grows faster than the picture.
        const double base = double(sizes[0].width) * sizes[0].height / 1e6;
        std::printf("%5dx%-5d %8.2f %9.2f %15.2f %7.2f %14.2f\n", sizes[i].width, sizes[i].height, megapixels,
                    megapixels / base, meanMedian[i], meanMedian[i] / meanMedian[0],
                    meanMedian[i] / megapixels);
    }
    PlatformDestroyWindow();
    return 0;
}
