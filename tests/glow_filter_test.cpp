// The glow filter on small test scenes painted into the canvas, checked against its closing formula:
// frame = scene + L x V, V = (k / (2r + 1))^2 x the box sum of P over (2r + 1)^2 half-size pixels,
// P = the shrunk scene to the power 1 + b.
#include "common/opengl.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/gl_test_env.h"
#include "glow/glow.h"

#ifndef GL_TEXTURE_RECTANGLE
#define GL_TEXTURE_RECTANGLE 0x84F5
#endif

namespace {

void OpenGlow() {
    static bool created = false;
    ASSERT_TRUE(OpenTestCanvas());
    if (!created) created = CreateGlowTargets();
    glViewport(0, 0, DesignWidth, DesignHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
}

// Paints a block of the canvas (x, y from the lower left, as OpenGL counts) in a grey level.
void PaintBlock(int x, int y, int width, int height, float grey) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, width, height);
    glClearColor(grey, grey, grey, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

void ClearCanvas() {
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Red channel of canvas pixel (x, y), y from the lower left.
int Red(const std::vector<unsigned char>& rgba, int x, int y) {
    return CanvasPixel(rgba, x, DesignHeight - 1 - y)[0];
}

}  // namespace

TEST(Glow, BlackStaysBlack) {
    OpenGlow();
    ClearCanvas();
    ApplyGlow({6, 1, 3, 20});
    std::vector<unsigned char> frame = ReadTestCanvas();
    for (size_t i = 0; i < frame.size(); i += 4)
        ASSERT_EQ(frame[i] | frame[i + 1] | frame[i + 2], 0) << i / 4;
}

TEST(Glow, IntensityZeroGivesBackTheScene) {
    OpenGlow();
    ClearCanvas();
    // Blocks of many levels and sizes, some at odd positions.
    for (int i = 0; i < 40; ++i)
        PaintBlock((i * 97) % 780, (i * 53) % 580, 1 + i % 19, 1 + (i * 7) % 23, (i * 37 % 256) / 255.0f);
    std::vector<unsigned char> scene = ReadTestCanvas();
    ApplyGlow({4, 2, 3, 0});
    std::vector<unsigned char> frame = ReadTestCanvas();
    for (size_t i = 0; i < frame.size(); i += 4)
        for (int c = 0; c < 3; ++c) ASSERT_EQ(frame[i + c], scene[i + c]) << "pixel " << i / 4;
}

// A 2 x 2 block of grey g aligned to the half-size grid shrinks to one half-size pixel of g. After
// the blur every half-size pixel within r of it holds (k / (2r + 1))^2 x g^(1 + b), nothing further
// out; magnified linearly, the full-size pixels over the box hold the full value and those more
// than one full-size pixel outside it hold none.
TEST(Glow, BrightPixelSpreadsIntoTheBoxOfTheFormula) {
    struct Case {
        float radius, basePasses, addPasses, intensity;
        int taps;   // whole radius
        int power;  // 1 + whole base passes
        int layers;
    } cases[] = {
        {2, 0, 1, 2.5f, 2, 1, 1},    {2, 1, 1, 2.5f, 2, 2, 1},
        {2, 2, 1, 2.5f, 2, 3, 1},    {2, 1.9f, 1, 2.5f, 2, 2, 1},
        {2, -1, 1, 2.5f, 2, 1, 1},   {0.5f, 0, 1, 1.0f, 0, 1, 1},  // no side taps, weight 1 / 2
        {2.5f, 0, 1, 3.0f, 2, 1, 1},                               // two taps each side, weight 3 / 6
        {4, 0, 1, 6.3f, 4, 1, 1},                                  // weight 0.7
        {2, 0, 0.5f, 2.5f, 2, 1, 1}, {2, 0, 2, 2.5f, 2, 1, 2},
        {2, 0, 2.5f, 2.5f, 2, 1, 3},
    };
    const float grey = 0.6f;
    const int hx = 100, hy = 80;  // the bright half-size pixel
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "settings " << c.radius << " " << c.basePasses << " "
                                        << c.addPasses << " " << c.intensity);
        OpenGlow();
        ClearCanvas();
        PaintBlock(2 * hx, 2 * hy, 2, 2, grey);
        ApplyGlow({c.radius, c.basePasses, c.addPasses, c.intensity});
        std::vector<unsigned char> frame = ReadTestCanvas();

        double weight = c.intensity / (2.0 * c.radius + 1.0);
        double value =
            c.layers * weight * weight * std::pow(double(std::lround(grey * 255)) / 255.0, c.power);
        double expected = 255.0 * std::min(1.0, value);
        const double tolerance = 3.0;  // 8-bit rounding in each of the passes
        // Full-size pixel X samples half-size texels X/2 - 1/4 .. X/2 + 1/4 (linear magnification), so
        // the box [a, b] of half-size pixels gives the full value on [2a + 1, 2b] and nothing
        // outside [2a - 1, 2b + 2].
        int left = 2 * (hx - c.taps) + 1, right = 2 * (hx + c.taps);
        int bottom = 2 * (hy - c.taps) + 1, top = 2 * (hy + c.taps);
        // Along the middle row and column, away from the bright block itself.
        for (int x = left; x <= right; ++x) {
            if (x == 2 * hx || x == 2 * hx + 1) continue;
            EXPECT_NEAR(Red(frame, x, 2 * hy), expected, tolerance) << "x " << x;
        }
        for (int y = bottom; y <= top; ++y) {
            if (y == 2 * hy || y == 2 * hy + 1) continue;
            EXPECT_NEAR(Red(frame, 2 * hx + 1, y), expected, tolerance) << "y " << y;
        }
        if (c.taps > 0) {
            EXPECT_NEAR(Red(frame, left, top), expected, tolerance) << "corner";
            EXPECT_NEAR(Red(frame, right, bottom), expected, tolerance) << "corner";
        }
        // The block itself: the scene added on the glow. A box of one half-size pixel reaches its
        // full-size pixels with the magnification weight 3/4 on each axis.
        double atBlock = c.taps > 0 ? expected : expected * 0.75 * 0.75;
        EXPECT_NEAR(Red(frame, 2 * hx, 2 * hy), std::min(255.0, std::lround(grey * 255) + atBlock),
                    tolerance);
        // Outside the box, nothing.
        for (int d : {0, 1, 8}) {
            EXPECT_EQ(Red(frame, left - 3 - d, 2 * hy), 0) << "left " << d;
            EXPECT_EQ(Red(frame, right + 3 + d, 2 * hy), 0) << "right " << d;
            EXPECT_EQ(Red(frame, 2 * hx, bottom - 3 - d), 0) << "below " << d;
            EXPECT_EQ(Red(frame, 2 * hx, top + 3 + d), 0) << "above " << d;
        }
    }
}

TEST(Glow, LargeIntensitySaturatesToWhite) {
    OpenGlow();
    ClearCanvas();
    PaintBlock(400, 300, 2, 2, 1.0f);
    ApplyGlow({3, 1, 3, 50});
    std::vector<unsigned char> frame = ReadTestCanvas();
    for (int x = 395; x <= 406; ++x) EXPECT_EQ(Red(frame, x, 301), 255) << x;
}

TEST(Glow, LeavesTheListedState) {
    OpenGlow();
    ClearCanvas();
    PaintBlock(100, 100, 50, 50, 0.5f);
    // A scene that left things switched differently, with non-identity matrices and a 2D texture.
    GLuint texture2d = 0;
    glGenTextures(1, &texture2d);
    glBindTexture(GL_TEXTURE_2D, texture2d);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ZERO, GL_SRC_COLOR);
    glViewport(10, 20, 300, 200);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1, 1, -1, 1, 1, 50);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(30, 0, 1, 0);
    GLfloat projectionBefore[16], modelviewBefore[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projectionBefore);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelviewBefore);
    // A depth value the glow must not touch.
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);

    ApplyGlow({2, 1, 2, 1.5f});

    GLint viewport[4], mode = 0, source = 0, destination = 0, rect = 0, bound2d = 0;
    GLfloat colour[4], projection[16], modelview[16], depth = 0;
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &destination);
    glGetIntegerv(0x84F6 /* GL_TEXTURE_BINDING_RECTANGLE */, &rect);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound2d);
    glGetFloatv(GL_CURRENT_COLOR, colour);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    glReadPixels(120, 120, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);

    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_RECTANGLE));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(source, GL_ONE);
    EXPECT_EQ(destination, GL_ONE);
    EXPECT_EQ(colour[0], 1.0f);
    EXPECT_EQ(colour[1], 1.0f);
    EXPECT_EQ(colour[2], 1.0f);
    EXPECT_FLOAT_EQ(colour[3], 1.5f / 5.0f);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], DesignWidth);
    EXPECT_EQ(viewport[3], DesignHeight);
    EXPECT_EQ(mode, GL_MODELVIEW);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(projection[i], projectionBefore[i]);
        EXPECT_EQ(modelview[i], modelviewBefore[i]);
    }
    EXPECT_EQ(GLuint(rect), GlowFullTexture);
    EXPECT_EQ(GLuint(bound2d), texture2d);
    EXPECT_NEAR(depth, 0.25f, 1e-6f);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture2d);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

TEST(Glow, TargetsAreLinearRectangleTextures) {
    OpenGlow();
    struct Target {
        unsigned int name;
        int width, height;
    } targets[] = {{GlowFullTexture, DesignWidth, DesignHeight},
                   {GlowHalfTexture, DesignWidth / 2, DesignHeight / 2}};
    for (const Target& target : targets) {
        ASSERT_NE(target.name, 0u);
        glBindTexture(GL_TEXTURE_RECTANGLE, target.name);
        GLint width = 0, height = 0, minFilter = 0, magFilter = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE, 0, GL_TEXTURE_HEIGHT, &height);
        glGetTexParameteriv(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, &minFilter);
        glGetTexParameteriv(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, &magFilter);
        EXPECT_EQ(width, target.width);
        EXPECT_EQ(height, target.height);
        EXPECT_EQ(minFilter, GL_LINEAR);
        EXPECT_EQ(magFilter, GL_LINEAR);
    }
}
