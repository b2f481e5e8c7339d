// The composer: its window rule, the timeline it walks, the end of the show, and the frames and
// OpenGL state it leaves on the headless canvas.
#include "common/opengl.h"
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/headless.h"
#include "app/playthrough.h"
#include "app/startup.h"
#include "platform/platform.h"
#include "runtime/composer.h"
#include "runtime/music.h"
#include "scenes/timeline.h"
#include "support/gl_test_env.h"
#include "support/show_frames.h"

namespace {

// Alpha tells the bars (drawn opaque) from the cleared picture (clear alpha 0.5) even though
// both are black.
void ExpectBarsOverClearFrame(const std::vector<unsigned char>& rgba) {
    for (int y = 0; y < DesignHeight; ++y) {
        if (y == 162 || y == 437) continue;  // on the bars' edges (162.5 and 437.5)
        bool inBar = y < 162 || y > 437;
        for (int x = 0; x < DesignWidth; x += 7) {
            const unsigned char* p = CanvasPixel(rgba, x, y);
            ASSERT_EQ(p[0] | p[1] | p[2], 0) << "x " << x << " y " << y;
            if (inBar)
                ASSERT_EQ(p[3], 255) << "bar pixel x " << x << " y " << y;
            else
                ASSERT_NEAR(p[3], 128, 1) << "picture pixel x " << x << " y " << y;
        }
    }
}

// Renders the show at ms with the row limit off and checks the bars over the cleared picture; then
// with the limit on, which leaves the rows outside it with the clear's black instead of drawing the
// bars there: the same colours.
void ExpectBarsOverClearFrameAt(int ms, int fps = 60) {
    const LimitOnAndOff frames = FramesWithLimitOnAndOff(ms, fps);
    const std::vector<unsigned char>& whole = frames.whole;
    const std::vector<unsigned char>& limited = frames.limited;
    ExpectBarsOverClearFrame(whole);
    ASSERT_EQ(limited.size(), whole.size());
    for (size_t i = 0; i < whole.size(); ++i) {
        if (i % 4 == 3) continue;  // alpha
        ASSERT_EQ(limited[i], whole[i]) << "byte " << i << " at " << ms << " ms";
    }
}

}  // namespace

TEST(WindowRule, OpenAtBothEnds) {
    struct Case {
        float start, end, t;
        bool inside;
    } cases[] = {
        {0, 25000, 0, false},
        {0, 25000, 1, true},
        {0, 25000, 24999, true},
        {0, 25000, 25000, false},
        {115000, INFINITY, 115000, false},
        {115000, INFINITY, 115001, true},
        {115000, INFINITY, 1e9f, true},
        {52000, 55000, 51999, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowContains(c.start, c.end, c.t), c.inside) << c.start << " " << c.end << " " << c.t;
}

TEST(HeadlessFrames, ClearFrameWithBarsAtZero) {
    ASSERT_TRUE(OpenShowOnce()) << PlatformLastError();
    EXPECT_TRUE(RenderShowAt(0));
    EXPECT_EQ(Music.frame.timeMs, 0.0f);
    ExpectBarsOverClearFrameAt(0);
}

TEST(HeadlessFrames, WindowBoundariesShowOnlyTheBars) {
    ASSERT_TRUE(OpenShowOnce()) << PlatformLastError();
    // 25000 is the one instant where no scene and no card runs.
    EXPECT_TRUE(RenderShowAt(25000));
    ExpectBarsOverClearFrameAt(25000);
}

TEST(HeadlessFrames, EmptySchedulesGiveBarsAndStillEnd) {
    ASSERT_TRUE(OpenShowOnce()) << PlatformLastError();
    const Timeline show = InstalledTimeline();
    InstallTimeline({nullptr, 0, nullptr, 0, nullptr});
    EXPECT_TRUE(RenderShowAt(60000, 10));
    ExpectBarsOverClearFrameAt(60000, 10);
    EXPECT_TRUE(RenderShowAt(122299, 10));   // one millisecond before the end goes on
    EXPECT_FALSE(RenderShowAt(122300, 10));  // 122.3 s exactly ends the show
    InstallTimeline(show);
}

// The composer walks the timeline it is given: the scene entries and the card operation run in
// their windows only, and a timeline with negative counts walks nothing.
namespace {
std::vector<int> RecordedCalls;
void RecordSceneA() { RecordedCalls.push_back(-1); }
void RecordSceneB() { RecordedCalls.push_back(-2); }
void RecordCard(TextureSlot slot) { RecordedCalls.push_back(slot); }
}  // namespace

TEST(HeadlessFrames, ComposerWalksTheInstalledTimeline) {
    ASSERT_TRUE(OpenShowOnce()) << PlatformLastError();
    static const SceneEntry scenes[] = {{0, 1000, RecordSceneA, {}, {}},
                                        {1000, INFINITY, RecordSceneB, {}, {}}};
    static const OverlayEntry overlays[] = {{0, 500, 7}, {400, 2000, 9}};
    struct Case {
        int ms;
        std::vector<int> calls;
    } cases[] = {
        {300, {-1, 7}}, {450, {-1, 7, 9}}, {1000, {9}}, {1500, {-2, 9}}, {2500, {-2}},
    };
    InstallTimeline({scenes, 2, overlays, 2, RecordCard});
    for (const Case& c : cases) {
        RecordedCalls.clear();
        RenderNextShowFrame(c.ms);
        EXPECT_EQ(RecordedCalls, c.calls) << c.ms;
    }
    InstallTimeline({scenes, -1, overlays, -5, RecordCard});
    RecordedCalls.clear();
    EXPECT_TRUE(RenderNextShowFrame(1500));
    EXPECT_TRUE(RecordedCalls.empty());
    InstallTimeline(ShowTimeline);
    RestartPlaythrough();
}

TEST(HeadlessFrames, FrameLeavesBlendOffWhiteIdentity) {
    ASSERT_TRUE(OpenShowOnce()) << PlatformLastError();
    for (int ms : {5000, 30000, 60000, 80000, 116000}) {
        RenderShowAt(ms, 10);
        EXPECT_FALSE(glIsEnabled(GL_BLEND)) << ms;
        GLfloat colour[4], modelview[16];
        GLint mode = 0;
        glGetFloatv(GL_CURRENT_COLOR, colour);
        glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW) << ms;
        EXPECT_EQ(colour[0], 1.0f);
        EXPECT_EQ(colour[1], 1.0f);
        EXPECT_EQ(colour[2], 1.0f);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(modelview[i], (i % 5 == 0) ? 1.0f : 0.0f) << ms;
    }
}

TEST(HeadlessFrames, ResizeViewTakesHeightZeroAsOne) {
    ASSERT_TRUE(OpenShowOnce()) << PlatformLastError();
    ResizeView(640, 0);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 640);
    EXPECT_EQ(viewport[3], 1);
    ResizeView(DesignWidth, DesignHeight);
}
