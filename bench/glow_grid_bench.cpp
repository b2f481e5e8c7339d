// The fine structure of the glow on a larger canvas: a lattice of small bright dots on black, the
// glow of each of the timeline's blur radii laid over it, and in the glow-only ring around every
// dot the part of the picture that a box of the blur's tap spacing (2k canvas pixels) removes: the
// grid that taps spaced k half-size texels apart leave. The same measure on the 800x600 picture
// magnified k times (bilinear) is the floor a smooth glow reaches.
// usage: glow_grid_bench [k, default 3]   (prints figures; luma levels 0-255)
#include "common/opengl.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/startup.h"
#include "common/canvas.h"
#include "glow/glow.h"
#include "platform/platform.h"

namespace {

constexpr int DotSpacing = 50;  // design pixels between dots
constexpr int DotSize = 4;      // design pixels

struct Luma {
    int width, height;
    std::vector<float> values;  // rows top down
    float At(int x, int y) const { return values[size_t(y) * width + x]; }
};

// Dots on black in the band, then the glow.
Luma GlowOfDots(GlowSettings settings) {
    const double k = CanvasScale(CurrentCanvas);
    glViewport(0, 0, CurrentCanvas.width, CurrentCanvas.height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glClearColor(1, 0.9f, 0.7f, 1);
    for (int y = 200; y < 400; y += DotSpacing)
        for (int x = 100; x < 700; x += DotSpacing) {
            glScissor(int(std::lround(x * k)), int(std::lround(y * k)), int(std::lround(DotSize * k)),
                      int(std::lround(DotSize * k)));
            glClear(GL_COLOR_BUFFER_BIT);
        }
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    ApplyGlow(settings);
    Luma luma{CurrentCanvas.width, CurrentCanvas.height, {}};
    std::vector<unsigned char> rgba(size_t(luma.width) * luma.height * 4);
    PlatformReadCanvas(rgba.data(), luma.width, luma.height);
    luma.values.resize(size_t(luma.width) * luma.height);
    for (size_t i = 0; i < luma.values.size(); ++i)
        luma.values[i] = 0.299f * rgba[i * 4] + 0.587f * rgba[i * 4 + 1] + 0.114f * rgba[i * 4 + 2];
    return luma;
}

Luma Magnify(const Luma& from, int width, int height) {
    Luma to{width, height, std::vector<float>(size_t(width) * height)};
    const double sx = double(from.width) / width, sy = double(from.height) / height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double fx = (x + 0.5) * sx - 0.5, fy = (y + 0.5) * sy - 0.5;
            int x0 = std::max(0, std::min(from.width - 2, int(std::floor(fx))));
            int y0 = std::max(0, std::min(from.height - 2, int(std::floor(fy))));
            double ax = std::min(1.0, std::max(0.0, fx - x0)), ay = std::min(1.0, std::max(0.0, fy - y0));
            to.values[size_t(y) * width + x] =
                float((1 - ay) * ((1 - ax) * from.At(x0, y0) + ax * from.At(x0 + 1, y0)) +
                      ay * ((1 - ax) * from.At(x0, y0 + 1) + ax * from.At(x0 + 1, y0 + 1)));
        }
    return to;
}

struct Grid {
    double residualRms, meanLuma;
};

// RMS of the picture minus its mean over a box of period x period pixels, over the glow-only ring
// (3 to 14 design pixels from a dot's edge, in the band), in luma levels.
Grid GridOf(const Luma& luma, double k, int period) {
    const int half = period / 2;
    double sum2 = 0, sum = 0;
    long count = 0;
    // Summed-area table for the box means.
    std::vector<double> area(size_t(luma.width + 1) * (luma.height + 1), 0.0);
    for (int y = 0; y < luma.height; ++y)
        for (int x = 0; x < luma.width; ++x)
            area[size_t(y + 1) * (luma.width + 1) + x + 1] =
                luma.At(x, y) + area[size_t(y) * (luma.width + 1) + x + 1] +
                area[size_t(y + 1) * (luma.width + 1) + x] - area[size_t(y) * (luma.width + 1) + x];
    auto boxMean = [&](int x0, int y0) {
        int x1 = x0 + period, y1 = y0 + period;
        double s = area[size_t(y1) * (luma.width + 1) + x1] - area[size_t(y0) * (luma.width + 1) + x1] -
                   area[size_t(y1) * (luma.width + 1) + x0] + area[size_t(y0) * (luma.width + 1) + x0];
        return s / (double(period) * period);
    };
    for (int y = half + 1; y < luma.height - period; ++y)
        for (int x = half + 1; x < luma.width - period; ++x) {
            // Design position, bottom up as the dots were placed.
            const double dx = (x + 0.5) / k, dy = (luma.height - y - 0.5) / k;
            if (dx < 100 || dx > 700 || dy < 200 || dy > 400) continue;
            const double cx = std::fmod(dx - 100, DotSpacing), cy = std::fmod(dy - 200, DotSpacing);
            const double ex = cx < DotSize ? 0 : std::min(cx - DotSize, DotSpacing - cx);
            const double ey = cy < DotSize ? 0 : std::min(cy - DotSize, DotSpacing - cy);
            const double distance = std::max(ex, ey);
            if (distance < 3 || distance > 14) continue;
            const double r = luma.At(x, y) - boxMean(x - half, y - half);
            sum2 += r * r;
            sum += luma.At(x, y);
            ++count;
        }
    return {std::sqrt(sum2 / std::max(1L, count)), sum / std::max(1L, count)};
}

}  // namespace

int main(int argc, char** argv) {
    const double k = argc > 1 ? std::atof(argv[1]) : 3.0;
    if (!(k >= 1.0 && k <= 6.0)) {
        std::fprintf(stderr, "usage: glow_grid_bench [k, 1-6]\n");
        return 2;
    }
    if (!PlatformOpenHeadless(DesignWidth, DesignHeight) || !CreateGlowTargets()) {
        std::fprintf(stderr, "glow_grid_bench: no OpenGL canvas: %s\n", PlatformLastError());
        return 1;
    }
    const CanvasSize large = CanvasAtScale(k);
    const int period = int(std::lround(2 * k));
    std::printf("glow grid: dots on black, glow-only ring, residual of a %dx%d box (luma levels)\n", period,
                period);
    std::printf("%-22s %14s %14s %12s\n", "radius/base/add/int", "k=1 magnified", "k canvas", "mean luma");
    const GlowSettings settings[] = {{3, 1, 3, 2.0f}, {4, 1, 3, 2.0f}, {6, 1, 3, 2.0f}, {4, 0, 3, 2.0f}};
    for (const GlowSettings& s : settings) {
        if (!ResizeCanvas(DesignWidth, DesignHeight)) return 1;
        const Grid design = GridOf(Magnify(GlowOfDots(s), large.width, large.height), k, period);
        if (!ResizeCanvas(large.width, large.height)) return 1;
        const Grid scaled = GridOf(GlowOfDots(s), k, period);
        std::printf("%4.0f/%.0f/%.0f/%.1f %21.2f %14.2f %6.1f / %.1f\n", s.radius, s.basePasses, s.addPasses,
                    s.intensity, design.residualRms, scaled.residualRms, design.meanLuma, scaled.meanLuma);
    }
    PlatformDestroyWindow();
    return 0;
}
