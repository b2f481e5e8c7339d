// The canvas pace: where it starts, that a slow rate steps the canvas down and a held one steps it
// up to the window's canvas and no further, and that a step which gains nothing is the last.
#include <gtest/gtest.h>

#include "app/canvas_pace.h"

namespace {

constexpr CanvasSize FullHd = {1920, 1440};  // the canvas of a 1920x1080 window
constexpr double Display = 1000.0 / 60.0;

// Frames of the given interval until the pace asks for a change (at most `limit`); whether it did.
bool RunUntilChange(double intervalMs, int limit = 1000) {
    for (int i = 0; i < limit; ++i)
        if (NoteCanvasPaceFrame(intervalMs, Display)) return true;
    return false;
}

}  // namespace

TEST(CanvasPace, StartsAtTheWindowOnAGpuAndAboutTheDesignAreaOnSoftware) {
    StartCanvasPace(false, FullHd);
    EXPECT_EQ(PacedCanvas(FullHd).width, 1920);
    StartCanvasPace(true, FullHd);
    const CanvasSize soft = PacedCanvas(FullHd);
    EXPECT_LE(double(soft.width) * soft.height, 800.0 * 600.0 * 1.0001);
    EXPECT_GT(double(soft.width) * soft.height, 800.0 * 600.0 * 0.6);
    // A window no larger than the design size starts at its own pixels either way.
    StartCanvasPace(true, {800, 600});
    EXPECT_EQ(PacedCanvas({800, 600}).width, 800);
}

TEST(CanvasPace, ASlowRateStepsDownAndAHeldOneStepsBackUpToTheWindowOnly) {
    StartCanvasPace(false, FullHd);
    ASSERT_TRUE(RunUntilChange(25.0));  // 40 fps
    const int down = PacedCanvas(FullHd).width;
    EXPECT_LT(down, 1920);
    EXPECT_NEAR(PacedCanvas(FullHd).height, down * 1440.0 / 1920.0, 0.5);  // the shape kept
    ASSERT_TRUE(RunUntilChange(Display));                                  // held: back up
    EXPECT_EQ(PacedCanvas(FullHd).width, 1920);
    EXPECT_FALSE(RunUntilChange(Display, 2000));  // never above the window's canvas
}

TEST(CanvasPace, OneSlowFrameInTwentyChangesNothing) {
    StartCanvasPace(false, FullHd);
    for (int i = 0; i < 2000; ++i)
        EXPECT_FALSE(NoteCanvasPaceFrame(i % 20 == 0 ? 80.0 : Display, Display)) << i;
}

TEST(CanvasPace, AStepDownThatGainsNothingIsTheLast) {
    StartCanvasPace(false, FullHd);
    ASSERT_TRUE(RunUntilChange(25.0));
    const int first = PacedCanvas(FullHd).width;
    // Just as slow at the smaller canvas (the time goes elsewhere): no further down.
    EXPECT_FALSE(RunUntilChange(25.0, 3000));
    EXPECT_EQ(PacedCanvas(FullHd).width, first);
}
