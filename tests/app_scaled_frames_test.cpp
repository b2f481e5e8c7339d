// The show drawn on a larger canvas looks like the 800x600 show: frames at k = 3 reduced to 800x600
// with an area filter are compared with the k = 1 frames, one instant in every scene window and
// every kind of card window. The similarity is measured within the band between the letterbox bars
// (outside it both are black, which would only flatter the figure). A 16:9 output holds the band at
// full width with black above and below it, the same picture as the 4:3 frame's band.
#include "common/opengl.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "app/headless.h"
#include "app/output_size.h"
#include "app/playthrough.h"
#include "app/startup.h"
#include "common/canvas.h"
#include "runtime/composer.h"
#include "scenes/timeline.h"
#include "support/image_compare.h"
#include "support/show_frames.h"
#include "platform/platform.h"

namespace {

// The band's whole rows on the 800x600 canvas (the bars end at 162.5 and start at 437.5).
const int BandTop = 163;
const int WholeBandRows = 437 - 163;

Picture FrameAt(int ms) {
    RenderShowAt(ms);
    return LumaOf(ReadShowCanvas(), CurrentCanvas.width, CurrentCanvas.height);
}

}  // namespace

TEST(ScaledFrames, ThreeTimesTheCanvasReducedMatchesTheDesignSize) {
    ASSERT_TRUE(OpenHeadlessShow()) << PlatformLastError();
    struct Instant {
        int ms;
        const char* what;
    } instants[] = {
        {7000, "sphere"},
        {19000, "sphere, zuv card"},
        {33500, "torus, card"},
        {45500, "ring tunnel, card"},
        {53500, "ribbons, greet card"},
        {58500, "ribbons"},
        {79000, "particles, card"},
        {92000, "twin spheres"},
        {104000, "twin spheres, card"},
        {112000, "spikeball, card"},
        {118000, "landscape, card"},
    };
    std::vector<Picture> design;
    for (const Instant& instant : instants)
        design.push_back(RowsOf(FrameAt(instant.ms), BandTop, WholeBandRows));

    const CanvasSize large = CanvasAtScale(3.0);
    ASSERT_TRUE(ResizeCanvas(large.width, large.height)) << PlatformLastError();
    // Thresholds from the measured figures (SSIM 0.987-0.999, PSNR 36-49 dB at k = 3): a blur
    // that keeps its reach in texels instead of design units (SSIM down to 0.94, PSNR to 25.5 dB)
    // or loses brightness falls below them.
    const double minSsim = 0.98, minPsnr = 34.0;
    for (size_t i = 0; i < design.size(); ++i) {
        Picture reduced =
            RowsOf(AreaResize(FrameAt(instants[i].ms), DesignWidth, DesignHeight), BandTop, WholeBandRows);
        double ssim = MeanSsim(reduced, design[i]);
        double psnr = Psnr(reduced, design[i]);
        std::printf("  %6d ms %-20s SSIM %.4f  PSNR %5.2f dB\n", instants[i].ms, instants[i].what, ssim,
                    psnr);
        EXPECT_GE(ssim, minSsim) << instants[i].ms << " ms";
        EXPECT_GE(psnr, minPsnr) << instants[i].ms << " ms";
    }
    ASSERT_TRUE(ResizeCanvas(DesignWidth, DesignHeight)) << PlatformLastError();
}

TEST(ScaledFrames, SixteenByNineHoldsTheBandAtFullWidth) {
    ASSERT_TRUE(OpenHeadlessShow()) << PlatformLastError();
    const int ms = 45500;  // the ring tunnel under its card: bright parts up to the bars
    const Picture design = RowsOf(FrameAt(ms), BandTop, WholeBandRows);

    int maxWidth = 0, maxHeight = 0;
    ASSERT_TRUE(PlatformCanvasLimits(&maxWidth, &maxHeight));
    OutputLayout layout{};
    std::string error;
    ASSERT_TRUE(LayoutForOutput(1920, 1080, maxWidth, maxHeight, &layout, &error)) << error;
    ASSERT_TRUE(ResizeCanvas(layout.canvas.width, layout.canvas.height)) << PlatformLastError();
    RenderShowAt(ms);
    std::vector<unsigned char> rgba(size_t(1920) * 1080 * 4);
    ComposeOutput(layout, ReadShowCanvas().data(), rgba.data());
    ASSERT_TRUE(ResizeCanvas(DesignWidth, DesignHeight)) << PlatformLastError();

    // The band: output rows 210 to 870 (canvas rows 390 to 1050 of 1440, 180 cut above).
    auto rowIsBlack = [&](int y) {
        for (int x = 0; x < 1920; ++x)
            for (int c = 0; c < 3; ++c)
                if (rgba[(size_t(y) * 1920 + x) * 4 + c] != 0) return false;
        return true;
    };
    for (int y : {0, 100, 209, 871, 1000, 1079}) EXPECT_TRUE(rowIsBlack(y)) << "bar row " << y;
    int litColumnsLeft = 0, litColumnsRight = 0;  // the picture reaches both edges
    for (int y = 211; y < 870; ++y) {
        const unsigned char* left = &rgba[size_t(y) * 1920 * 4];
        const unsigned char* right = &rgba[(size_t(y) * 1920 + 1919) * 4];
        litColumnsLeft += (left[0] | left[1] | left[2]) != 0;
        litColumnsRight += (right[0] | right[1] | right[2]) != 0;
    }
    EXPECT_GT(litColumnsLeft, 100);
    EXPECT_GT(litColumnsRight, 100);

    // Scaled back to the design's 800 columns, the band is the 4:3 frame's band.
    // Design rows 163 to 437 of 600 are rows 391.2 to 1048.8 of the 1440-row canvas, 211.2 to 868.8
    // of the output: output rows 211 to 869 reduced to the design's 274 rows.
    const Picture wide = LumaOf(rgba, 1920, 1080);
    const Picture band = AreaResize(RowsOf(wide, 211, 658), DesignWidth, WholeBandRows);
    double ssim = MeanSsim(band, design), psnr = Psnr(band, design);
    std::printf("  16:9 band against the 4:3 band at %d ms: SSIM %.4f  PSNR %5.2f dB\n", ms, ssim, psnr);
    EXPECT_GE(ssim, 0.97);  // measured 0.991, 35.8 dB
    EXPECT_GE(psnr, 32.0);
}

// Reading only the rows an output keeps gives the picture laid out from the whole canvas: for an
// output that cuts bar rows, one that is the whole canvas and one padded with black rows.
TEST(ScaledFrames, ReadingTheOutputRowsGivesTheLaidOutPicture) {
    ASSERT_TRUE(OpenHeadlessShow()) << PlatformLastError();
    int maxWidth = 0, maxHeight = 0;
    ASSERT_TRUE(PlatformCanvasLimits(&maxWidth, &maxHeight));
    const struct { int width, height; } sizes[] = {{1280, 720}, {800, 600}, {640, 900}};
    for (const auto& size : sizes) {
        OutputLayout layout{};
        std::string error;
        ASSERT_TRUE(LayoutForOutput(size.width, size.height, maxWidth, maxHeight, &layout, &error)) << error;
        ASSERT_TRUE(ResizeCanvas(layout.canvas.width, layout.canvas.height)) << PlatformLastError();
        RenderShowAt(45500);
        std::vector<unsigned char> composed(size_t(size.width) * size.height * 4);
        ComposeOutput(layout, ReadShowCanvas().data(), composed.data());
        std::vector<unsigned char> read(composed.size(), 7);
        ASSERT_TRUE(ReadOutputPicture(layout, read.data()));
        EXPECT_TRUE(read == composed) << size.width << "x" << size.height;
    }
    ASSERT_TRUE(ResizeCanvas(DesignWidth, DesignHeight)) << PlatformLastError();
}

// Shading only the rows that reach the band between the bars changes no pixel: frames with the row
// limit on and off are the same colours, at the design size, at k = 3 and at the 1920x1080 output's
// canvas (k = 2.4, where the glow's taps fall between texels), and at an odd half height. The
// instants cover the glow at every blur radius of the timeline (3, 4, 6), under and without cards.
TEST(ScaledFrames, RowLimitChangesNoPixel) {
    ASSERT_TRUE(OpenShowOnce()) << PlatformLastError();
    const struct {
        int width, height;
        std::vector<int> instants;
    } cases[] = {
        {800, 600, {0, 13500, 30000, 45500, 80000}},
        {2400, 1800, {5000, 30000, 45500, 53000, 112000}},
        {1920, 1440, {13500, 45500, 60000, 95000, 118000}},
        {1002, 751, {45500, 105000}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(ResizeCanvas(c.width, c.height)) << PlatformLastError();
        for (int ms : c.instants) {
            const LimitOnAndOff frames = FramesWithLimitOnAndOff(ms);
            EXPECT_FALSE(frames.scissorLeftOn) << "the limit outlived the frame";
            EXPECT_TRUE(ColoursOf(frames.limited) == ColoursOf(frames.whole))
                << c.width << "x" << c.height << " at " << ms << " ms";
        }
    }
    ASSERT_TRUE(ResizeCanvas(DesignWidth, DesignHeight)) << PlatformLastError();
}

// Where two scene entries run at once, the second captures the first one's glow from rows outside
// the band, whose glow reaches further still: the same colours with the limit on and off.
TEST(ScaledFrames, RowLimitChangesNoPixelUnderTwoEntries) {
    ASSERT_TRUE(OpenShowOnce()) << PlatformLastError();
    SceneEntry both[2] = {SceneSchedule[3], SceneSchedule[2]};  // ribbons (3 taps), then the tunnel (6)
    for (SceneEntry& entry : both) {
        entry.startMs = 0.0f;
        entry.endMs = float(ShowEndMs);
    }
    InstallTimeline({both, 2, nullptr, 0, nullptr});
    for (int size : {600, 1440}) {
        ASSERT_TRUE(ResizeCanvas(size * 4 / 3, size)) << PlatformLastError();
        const LimitOnAndOff frames = FramesWithLimitOnAndOff(53000);
        EXPECT_TRUE(ColoursOf(frames.limited) == ColoursOf(frames.whole)) << "height " << size;
    }
    InstallTimeline(ShowTimeline);
    ASSERT_TRUE(ResizeCanvas(DesignWidth, DesignHeight)) << PlatformLastError();
}
