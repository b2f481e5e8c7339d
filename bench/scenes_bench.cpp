// Times the scene entries of the quadric scenes, the ribbon curves and the particle billboards on
// a canvas of the given size (800x600 unless asked), over frames spread evenly across each entry's
// window: the whole entry (scene and glow) and the scene drawing alone. Then whole frames
// (RenderFrame: clear, scene entry, card, bars) in every scene window of the timeline, with the
// row limit on and off in turn at each instant, so that other load on the machine weighs on both.
// usage: scenes_bench [frames per scene, default 200] [WxH]   (run from the directory that holds data/)
#include "common/opengl.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/headless.h"
#include "app/playthrough.h"
#include "app/startup.h"
#include "common/canvas.h"
#include "runtime/composer.h"
#include "platform/platform.h"
#include "runtime/music.h"
#include "scenes/timeline.h"

namespace {

struct BenchScene {
    const char* name;
    int entryIndex;  // in SceneSchedule
};

const BenchScene Scenes[] = {
    {"sphere", 0}, {"ring tunnel", 2}, {"ribbons", 3}, {"particles", 4}, {"twin spheres", 5},
};

// The state every scene entry finds after the frame's clear.
void StartFrame(int ms) {
    SeekMusic(static_cast<float>(ms));
    ReadMusicClock();
    AdvanceBeat();
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glFinish();
}

template <typename Operation>
double TimeMs(Operation operation) {
    const auto start = std::chrono::steady_clock::now();
    operation();
    glFinish();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count();
}

struct Figures {
    double median, p99, min, max;
};

Figures Summarise(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    const size_t p99 = std::min(ms.size() - 1, static_cast<size_t>(ms.size() * 0.99));
    return {ms[ms.size() / 2], ms[p99], ms.front(), ms.back()};
}

// The scene windows of the timeline.
const struct {
    const char* name;
    int startMs, endMs;
} Windows[] = {
    {"sphere", 0, 25000},          {"torus", 25000, 38000},       {"ring tunnel", 38000, 49010},
    {"ribbons", 49010, 77000},     {"particles", 77000, 89500},   {"twin spheres", 89500, 110000},
    {"spikeball", 110000, 115000}, {"landscape", 115000, 122300},
};

double FrameMs(int ms, bool limited) {
    SetFrameRowLimit(limited);
    SeekMusic(static_cast<float>(ms));
    glFinish();
    const auto start = std::chrono::steady_clock::now();
    RenderFrame();
    glFinish();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count();
}

void TimeFramesWithAndWithoutLimit(int frames) {
    std::printf("\nwhole frames, row limit on / off alternating at each instant (median ms, p99 ms)\n");
    std::printf("%-13s %10s %10s %8s   %8s %8s\n", "window", "on", "off", "on/off", "p99 on", "p99 off");
    const bool wasOn = FrameRowLimitOn();
    for (const auto& window : Windows) {
        RestartPlaythrough();
        std::vector<double> on, off;
        const double span = window.endMs - window.startMs;
        for (int i = -3; i < frames; ++i) {
            const int k = i < 0 ? 0 : i;
            const int ms = window.startMs + 1 + static_cast<int>(span * k / frames);
            if (ms >= window.endMs) continue;
            // Alternate which goes first, so that neither always follows the other.
            const bool onFirst = (i & 1) == 0;
            const double first = FrameMs(ms, onFirst);
            const double second = FrameMs(ms, !onFirst);
            if (i < 0) continue;
            on.push_back(onFirst ? first : second);
            off.push_back(onFirst ? second : first);
        }
        const Figures a = Summarise(on), b = Summarise(off);
        std::printf("%-13s %7.2f ms %7.2f ms %8.2f   %8.2f %8.2f\n", window.name, a.median, b.median,
                    a.median / b.median, a.p99, b.p99);
    }
    SetFrameRowLimit(wasOn);
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 200;
    if (frames < 1 || frames > 100000) {
        std::fprintf(stderr, "usage: scenes_bench [frames per scene, 1-100000]\n");
        return 2;
    }
    int width = DesignWidth, height = DesignHeight;
    if (argc > 2 && (std::sscanf(argv[2], "%dx%d", &width, &height) != 2 || width < 2 || height < 2)) {
        std::fprintf(stderr, "usage: scenes_bench [frames per scene, 1-100000] [WxH]\n");
        return 2;
    }
    if (!OpenHeadlessShow()) {
        std::fprintf(stderr, "scenes_bench: no OpenGL canvas: %s\n", PlatformLastError());
        return 1;
    }
    if (!ResizeCanvas(width, height)) {
        std::fprintf(stderr, "scenes_bench: no %dx%d canvas: %s\n", width, height, PlatformLastError());
        return 1;
    }
    std::printf("scenes bench: %d frames per scene across its window, %s, %dx%d\n", frames,
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)), CurrentCanvas.width,
                CurrentCanvas.height);
    std::printf("%-13s %13s %10s %10s %10s   %s\n", "scene", "entry median", "p99", "min", "max",
                "scene alone median / p99 / min (ms)");
    for (const BenchScene& scene : Scenes) {
        const SceneEntry& entry = SceneSchedule[scene.entryIndex];
        const int startMs = static_cast<int>(entry.startMs), endMs = static_cast<int>(entry.endMs);
        RestartPlaythrough();
        std::vector<double> entryMs, drawMs;
        const double span = endMs - startMs;
        for (int i = -3; i < frames; ++i) {  // three frames to warm up
            const int k = i < 0 ? 0 : i;
            const int ms = startMs + 1 + static_cast<int>(span * k / frames);
            if (ms >= endMs) continue;
            StartFrame(ms);
            const double whole = TimeMs([&entry] { RunSceneEntry(entry); });
            CaptureSpectrum();
            StartFrame(ms);
            const double draw = TimeMs(entry.draw);
            if (i >= 0) {
                entryMs.push_back(whole);
                drawMs.push_back(draw);
            }
        }
        const Figures e = Summarise(entryMs);
        const Figures d = Summarise(drawMs);
        std::printf("%-13s %10.2f ms %7.2f ms %7.2f ms %7.2f ms   %.2f / %.2f / %.2f\n", scene.name, e.median,
                    e.p99, e.min, e.max, d.median, d.p99, d.min);
    }
    TimeFramesWithAndWithoutLimit(frames);
    PlatformDestroyWindow();
    return 0;
}
