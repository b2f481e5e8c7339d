// Overlay cards drawn on the test canvas under the letterbox bars, and the card schedule.
#include "common/opengl.h"
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/gl_test_env.h"
#include "runtime/composer.h"
#include "scenes/show_textures.h"
#include "scenes/cards.h"
#include "scenes/timeline.h"

namespace {

constexpr int Background = 40;

// A frame as the composer leaves it before the cards: grey, depth test on, blending off.
void ClearFrame() {
    glViewport(0, 0, DesignWidth, DesignHeight);
    glClearColor(Background / 255.0f, Background / 255.0f, Background / 255.0f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// 128 x 128 RGB: red where s >= 0.5, green where t < 0.5, blue 200 in the three leftmost columns
// (inside the clipped strip) and blue 100 in the rightmost column.
unsigned int MakeCardPicture() {
    std::vector<unsigned char> rgb;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            unsigned char blue = x <= 2 ? 200 : x == 127 ? 100 : 0;
            rgb.insert(rgb.end(), {static_cast<unsigned char>(x >= 64 ? 200 : 0),
                                   static_cast<unsigned char>(y < 64 ? 200 : 0), blue});
        }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 128, 128, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return texture;
}

// Draws the card of slot with the bars over it, with the slot holding texture for the moment.
std::vector<unsigned char> DrawCardFrame(TextureSlot slot, unsigned int texture) {
    unsigned int saved = TextureTable[slot];
    TextureTable[slot] = texture;
    ClearFrame();
    DrawCard(slot);
    DrawLetterbox();
    TextureTable[slot] = saved;
    return ReadTestCanvas();
}

// Canvas rows (from the top) fully under the bars: the bars end at 162.5 and start at 437.5.
bool UnderBar(int y) { return y < 162 || y > 437; }

}  // namespace

TEST(Cards, PictureIsMirroredUprightClippedAndUnderTheBars) {
    ASSERT_TRUE(OpenTestCanvas());
    std::vector<unsigned char> frame = DrawCardFrame(2, MakeCardPicture());
    for (int y = 0; y < DesignHeight; ++y) {
        for (int x = 0; x < DesignWidth; ++x) {
            const unsigned char* p = CanvasPixel(frame, x, y);
            if (UnderBar(y)) {
                ASSERT_EQ(p[0] | p[1] | p[2], 0) << "bar at " << x << "," << y;
                continue;
            }
            // The three leftmost columns of the picture lie beyond x = 640 of the overlay space.
            ASSERT_LT(p[2], Background + 200) << x << "," << y;
        }
    }
    // The column s = 0.5 lies at x = 330 of 640, canvas x 412.5; mirrored, the red half (s >= 0.5)
    // is on the left. The row t = 0.5 lies at y = 247 of 480, canvas y 308.75; upright, the green
    // half (t < 0.5) is above.
    struct Probe {
        int x, y, red, green, blue;
    } probes[] = {
        {411, 200, 240, 240, 40},
        {414, 200, 40, 240, 40},
        {411, 400, 240, 40, 40},
        {414, 400, 40, 40, 40},
        {200, 307, 240, 240, 40},
        {200, 310, 240, 40, 40},
        // The picture's right edge (blue 100) at the left screen edge, 6.4 canvas pixels wide.
        {0, 250, 240, 240, 140},
        {5, 250, 240, 240, 140},
        {7, 250, 240, 240, 40},
        {799, 250, 40, 240, 40},
    };
    for (const Probe& probe : probes) {
        const unsigned char* p = CanvasPixel(frame, probe.x, probe.y);
        EXPECT_NEAR(p[0], probe.red, 1) << probe.x << "," << probe.y;
        EXPECT_NEAR(p[1], probe.green, 1) << probe.x << "," << probe.y;
        EXPECT_NEAR(p[2], probe.blue, 1) << probe.x << "," << probe.y;
    }
}

TEST(Cards, AddsTexelTimesAlphaAndAFailedSlotAddsWhite) {
    ASSERT_TRUE(OpenTestCanvas());
    const unsigned char texel[4] = {200, 100, 0, 128};
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);

    std::vector<unsigned char> frame = DrawCardFrame(6, texture);
    const unsigned char* p = CanvasPixel(frame, 400, 300);
    EXPECT_NEAR(p[0], Background + 200 * 128 / 255.0, 1.5);
    EXPECT_NEAR(p[1], Background + 100 * 128 / 255.0, 1.5);
    EXPECT_NEAR(p[2], Background, 1);

    // Slot 0 in the table: no image, the visible card area turns white.
    frame = DrawCardFrame(6, 0);
    for (int y = 163; y <= 437; y += 5)
        for (int x = 0; x < DesignWidth; x += 5) {
            const unsigned char* q = CanvasPixel(frame, x, y);
            ASSERT_EQ(q[0] & q[1] & q[2], 255) << x << "," << y;
        }
}

TEST(Cards, LeavesBlendAndTextureOffWithMatricesRestored) {
    ASSERT_TRUE(OpenTestCanvas());
    unsigned int texture = MakeCardPicture();
    for (bool depthTest : {true, false}) {
        SCOPED_TRACE(depthTest);
        ClearFrame();
        if (!depthTest) glDisable(GL_DEPTH_TEST);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-2, 3, -4, 5, 1, 10);
        GLfloat projectionBefore[16], projectionAfter[16], modelviewAfter[16], colour[4];
        glGetFloatv(GL_PROJECTION_MATRIX, projectionBefore);
        glMatrixMode(GL_MODELVIEW);
        glTranslatef(1, 2, 3);
        unsigned int saved = TextureTable[3];
        TextureTable[3] = texture;
        DrawCard(3);
        TextureTable[3] = saved;

        GLint mode = 0, source = 0, destination = 0, bound = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        glGetIntegerv(GL_BLEND_SRC, &source);
        glGetIntegerv(GL_BLEND_DST, &destination);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glGetFloatv(GL_CURRENT_COLOR, colour);
        glGetFloatv(GL_PROJECTION_MATRIX, projectionAfter);
        glGetFloatv(GL_MODELVIEW_MATRIX, modelviewAfter);
        EXPECT_EQ(mode, GL_MODELVIEW);
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), depthTest ? GL_TRUE : GL_FALSE);
        EXPECT_EQ(source, GL_SRC_ALPHA);
        EXPECT_EQ(destination, GL_ONE);
        EXPECT_EQ(GLuint(bound), texture);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(colour[i], 1.0f);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(projectionAfter[i], projectionBefore[i]);
        EXPECT_EQ(modelviewAfter[12], 1.0f);
        EXPECT_EQ(modelviewAfter[13], 2.0f);
        EXPECT_EQ(modelviewAfter[14], 3.0f);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
