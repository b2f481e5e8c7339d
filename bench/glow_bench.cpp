// Times one ApplyGlow on the 800x600 canvas at each setting the timeline uses.
// usage: glow_bench [calls per setting, default 100]
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "glow/glow.h"
#include "platform/platform.h"
#include "common/demo_types.h"

namespace {

// A scene with bright and dark parts, painted anew before every call.
void PaintScene() {
    glClearColor(0.1f, 0.1f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    for (int i = 0; i < 12; ++i) {
        glScissor((i * 131) % 700, (i * 71) % 500, 40 + i * 5, 30 + i * 3);
        glClearColor((i % 3) / 2.0f, (i % 4) / 3.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
}

}  // namespace

int main(int argc, char** argv) {
    int calls = argc > 1 ? std::atoi(argv[1]) : 100;
    if (calls < 1 || calls > 100000) {
        std::fprintf(stderr, "usage: glow_bench [calls per setting, 1-100000]\n");
        return 2;
    }
    if (!PlatformOpenHeadless(DesignWidth, DesignHeight)) {
        std::fprintf(stderr, "glow_bench: no OpenGL canvas: %s\n", PlatformLastError());
        return 1;
    }
    glViewport(0, 0, DesignWidth, DesignHeight);
    CreateGlowTargets();
    std::printf("glow bench: %d calls per setting, %s, %dx%d\n", calls,
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)), DesignWidth, DesignHeight);
    std::printf("radius base add intensity   median ms   p99 ms   min ms\n");

    // The timeline's settings, in the order of the scenes.
    const GlowSettings settings[] = {
        {4, 2, 3, 1}, {3, 2, 3, 1}, {6, 1, 3, 1}, {3, 1, 3, 1},
        {4, 1, 4, 1}, {4, 1, 3, 1}, {4, 0, 3, 1}, {4, 1, 3, 1},
    };
    for (const GlowSettings& s : settings) {
        std::vector<double> ms;
        for (int i = -3; i < calls; ++i) {  // three calls to warm up
            PaintScene();
            glFinish();
            auto start = std::chrono::steady_clock::now();
            ApplyGlow(s);
            glFinish();
            auto end = std::chrono::steady_clock::now();
            if (i >= 0) ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        }
        std::sort(ms.begin(), ms.end());
        size_t p99 = std::min(ms.size() - 1, size_t(ms.size() * 0.99));
        std::printf("%6.0f %4.0f %3.0f %9.1f %11.2f %8.2f %8.2f\n", s.radius, s.basePasses,
                    s.addPasses, s.intensity, ms[ms.size() / 2], ms[p99], ms[0]);
    }
    PlatformDestroyWindow();
    return 0;
}
