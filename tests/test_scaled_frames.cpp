// The show drawn on a larger canvas looks like the 800x600 show: frames at k = 3 reduced to 800x600
// with an area filter are compared with the k = 1 frames, one instant in every scene window and
// every kind of card window. The similarity is measured within the band between the letterbox bars
// (outside it both are black, which would only flatter the figure).
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "app/headless.h"
#include "app/shell.h"
#include "common/canvas.h"
#include "image_compare.h"
#include "platform/platform.h"

namespace {

// The band's whole rows on the 800x600 canvas (the bars end at 162.5 and start at 437.5).
const int BandTop = 163;
const int BandRows = 437 - 163;

std::vector<unsigned char> ReadCanvas() {
    std::vector<unsigned char> rgba(size_t(CurrentCanvas.width) * CurrentCanvas.height * 4);
    PlatformReadCanvas(rgba.data(), CurrentCanvas.width, CurrentCanvas.height);
    return rgba;
}

Picture FrameAt(int ms) {
    RenderShowAt(ms);
    return LumaOf(ReadCanvas(), CurrentCanvas.width, CurrentCanvas.height);
}

}  // namespace

TEST(ScaledFrames, ThreeTimesTheCanvasReducedMatchesTheDesignSize) {
    ASSERT_TRUE(OpenHeadlessShow()) << PlatformLastError();
    struct Instant {
        int ms;
        const char* what;
    } instants[] = {
        {7000, "sphere"},           {19000, "sphere, zuv card"},     {33500, "torus, card"},
        {45500, "ring tunnel, card"}, {53500, "ribbons, greet card"}, {58500, "ribbons"},
        {79000, "particles, card"}, {92000, "twin spheres"},        {104000, "twin spheres, card"},
        {112000, "spikeball, card"}, {118000, "landscape, card"},
    };
    std::vector<Picture> design;
    for (const Instant& instant : instants) design.push_back(RowsOf(FrameAt(instant.ms), BandTop, BandRows));

    const CanvasSize large = CanvasAtScale(3.0);
    ASSERT_TRUE(ResizeCanvas(large.width, large.height)) << PlatformLastError();
    // Thresholds from the measured figures (SSIM 0.987-0.999, PSNR 36-46 dB at k = 3): a blur
    // that keeps its reach in texels instead of design units (SSIM down to 0.94, PSNR to 25.5 dB)
    // or loses brightness falls below them.
    const double minSsim = 0.98, minPsnr = 34.0;
    for (size_t i = 0; i < design.size(); ++i) {
        Picture reduced = RowsOf(AreaResize(FrameAt(instants[i].ms), DesignWidth, DesignHeight), BandTop, BandRows);
        double ssim = MeanSsim(reduced, design[i]);
        double psnr = Psnr(reduced, design[i]);
        std::printf("  %6d ms %-20s SSIM %.4f  PSNR %5.2f dB\n", instants[i].ms, instants[i].what, ssim, psnr);
        EXPECT_GE(ssim, minSsim) << instants[i].ms << " ms";
        EXPECT_GE(psnr, minPsnr) << instants[i].ms << " ms";
    }
    ASSERT_TRUE(ResizeCanvas(DesignWidth, DesignHeight)) << PlatformLastError();
}
