// The web build's OpenGL compatibility (platform/web/gl_compat.h): what a glBegin ... glEnd hands
// to the emulation, the texture targets it maps onto the 2D one, and the values it rewrites.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <vector>

#include "platform/web/gl_compat.h"

#include "platform/web/gl_enums.h"

namespace {

std::vector<GlCompatVertex> Drawn(const GlCompatBatch& batch) {
    return std::vector<GlCompatVertex>(batch.vertices, batch.vertices + batch.count);
}

}  // namespace

// Every vertex carries the colour and texture coordinate current when it was given, whether they
// were set for it, for an earlier vertex or before glBegin: the stream has no gaps.
TEST(WebGlCompatRecording, EveryVertexCarriesTheCurrentAttributes) {
    GlCompatRecorder recorder;
    GlCompatColour(&recorder, 0.5f, 0.25f, 1.0f, 0.75f);  // before glBegin
    ASSERT_TRUE(GlCompatBegin(&recorder, GL_TRIANGLES));
    GlCompatAddVertex(&recorder, 1, 2, 3, 1);  // no texture coordinate given yet: (0, 0)
    GlCompatTexCoord(&recorder, 4, 5);
    GlCompatAddVertex(&recorder, 6, 7, 8, 1);
    GlCompatColour(&recorder, 0, 1, 0, 1);
    GlCompatAddVertex(&recorder, 9, 10, 11, 1);  // keeps (4, 5)
    GlCompatBatch batch;
    ASSERT_TRUE(GlCompatEnd(&recorder, &batch));
    EXPECT_EQ(batch.mode, unsigned(GL_TRIANGLES));
    const std::vector<GlCompatVertex> v = Drawn(batch);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].texCoord[0], 0.0f);
    EXPECT_EQ(v[0].colour[3], 0.75f);
    EXPECT_EQ(v[1].texCoord[0], 4.0f);
    EXPECT_EQ(v[1].texCoord[1], 5.0f);
    EXPECT_EQ(v[1].colour[0], 0.5f);
    EXPECT_EQ(v[2].texCoord[1], 5.0f);
    EXPECT_EQ(v[2].colour[1], 1.0f);
    EXPECT_EQ(v[2].position[2], 11.0f);
    // The attributes stay current after glEnd, as in OpenGL.
    ASSERT_TRUE(GlCompatBegin(&recorder, GL_POINTS));
    GlCompatAddVertex(&recorder, 0, 0, 0, 1);
    ASSERT_TRUE(GlCompatEnd(&recorder, &batch));
    ASSERT_EQ(batch.count, 1u);
    EXPECT_EQ(batch.vertices[0].texCoord[0], 4.0f);
    EXPECT_EQ(batch.vertices[0].colour[1], 1.0f);
}

// The modes and how many vertices of a primitive are drawn: whole shapes only, a quad strip as the
// triangle strip of the same vertices, unknown modes and glEnd without glBegin draw nothing.
TEST(WebGlCompatRecording, ModesAndWholeShapes) {
    struct Case {
        unsigned mode;
        int given;
        unsigned drawnMode;
        size_t drawn;
    } cases[] = {
        {GL_QUAD_STRIP, 8, GL_TRIANGLE_STRIP, 8},
        {GL_QUAD_STRIP, 7, GL_TRIANGLE_STRIP, 6},
        {GL_QUAD_STRIP, 3, 0, 0},
        {GL_QUADS, 9, GL_QUADS, 8},
        {GL_QUADS, 3, 0, 0},
        {GL_TRIANGLES, 7, GL_TRIANGLES, 6},
        {GL_TRIANGLE_STRIP, 5, GL_TRIANGLE_STRIP, 5},
        {GL_TRIANGLE_FAN, 2, 0, 0},
        {GL_POLYGON, 5, GL_TRIANGLE_FAN, 5},
        {GL_LINES, 3, GL_LINES, 2},
        {GL_POINTS, 0, 0, 0},
        {0x7777, 8, 0, 0},
    };
    for (const Case& c : cases) {
        GlCompatRecorder recorder;
        ASSERT_TRUE(GlCompatBegin(&recorder, c.mode));
        for (int i = 0; i < c.given; ++i) GlCompatAddVertex(&recorder, float(i), 0, 0, 1);
        GlCompatBatch batch;
        ASSERT_TRUE(GlCompatEnd(&recorder, &batch));
        EXPECT_EQ(batch.count, c.drawn) << c.mode << " with " << c.given;
        if (c.drawn > 0) {
            EXPECT_EQ(batch.mode, c.drawnMode) << c.mode;
            for (size_t i = 0; i < batch.count; ++i) EXPECT_EQ(batch.vertices[i].position[0], float(i));
        }
    }
    GlCompatRecorder recorder;
    GlCompatBatch batch;
    EXPECT_FALSE(GlCompatEnd(&recorder, &batch));
    EXPECT_EQ(batch.count, 0u);
    GlCompatAddVertex(&recorder, 1, 1, 1, 1);  // outside glBegin: not recorded
    ASSERT_TRUE(GlCompatBegin(&recorder, GL_POINTS));
    EXPECT_FALSE(GlCompatBegin(&recorder, GL_POINTS));  // nested: refused, the first goes on
    GlCompatAddVertex(&recorder, 2, 2, 2, 1);
    ASSERT_TRUE(GlCompatEnd(&recorder, &batch));
    ASSERT_EQ(batch.count, 1u);
    EXPECT_EQ(batch.vertices[0].position[0], 2.0f);
}

// Each target keeps its binding and enable; a draw gets the rectangle texture when that target is
// on (OpenGL's precedence), addressed in texels through the scale, else the 2D texture.
TEST(WebGlCompatTextures, TargetsKeepTheirOwnBindingsAndScale) {
    GlCompatTextureState state;
    EXPECT_EQ(GlCompatTarget(GL_TEXTURE_RECTANGLE), unsigned(GL_TEXTURE_2D));
    EXPECT_EQ(GlCompatTarget(GL_TEXTURE_2D), unsigned(GL_TEXTURE_2D));
    EXPECT_FALSE(GlCompatBind(&state, GL_TEXTURE_1D, 3));
    EXPECT_FALSE(GlCompatSetEnabled(&state, GL_BLEND, true));
    EXPECT_FALSE(GlCompatResolve(state).enabled);

    ASSERT_TRUE(GlCompatBind(&state, GL_TEXTURE_2D, 5));
    ASSERT_TRUE(GlCompatSetEnabled(&state, GL_TEXTURE_2D, true));
    ASSERT_TRUE(GlCompatBind(&state, GL_TEXTURE_RECTANGLE, 9));
    ASSERT_TRUE(GlCompatNoteRectangleSize(&state, 800, 600));
    GlCompatTexturing t = GlCompatResolve(state);
    EXPECT_TRUE(t.enabled);
    EXPECT_EQ(t.name, 5u);  // the rectangle target is off
    EXPECT_EQ(t.scaleS, 1.0f);

    ASSERT_TRUE(GlCompatSetEnabled(&state, GL_TEXTURE_RECTANGLE, true));
    t = GlCompatResolve(state);
    EXPECT_EQ(t.name, 9u);
    EXPECT_FLOAT_EQ(t.scaleS, 1.0f / 800.0f);
    EXPECT_FLOAT_EQ(t.scaleT, 1.0f / 600.0f);
    // Another rectangle texture, its size given again later (a resized canvas).
    ASSERT_TRUE(GlCompatBind(&state, GL_TEXTURE_RECTANGLE, 10));
    ASSERT_TRUE(GlCompatNoteRectangleSize(&state, 400, 300));
    ASSERT_TRUE(GlCompatNoteRectangleSize(&state, 640, 240));
    t = GlCompatResolve(state);
    EXPECT_FLOAT_EQ(t.scaleS, 1.0f / 640.0f);
    EXPECT_FLOAT_EQ(t.scaleT, 1.0f / 240.0f);
    EXPECT_EQ(state.rectangleCount, 2);

    // Turning the rectangle target off leaves the 2D texture on, with its own binding.
    ASSERT_TRUE(GlCompatSetEnabled(&state, GL_TEXTURE_RECTANGLE, false));
    EXPECT_TRUE(GlCompatIsEnabled(state, GL_TEXTURE_2D));
    EXPECT_FALSE(GlCompatIsEnabled(state, GL_TEXTURE_RECTANGLE));
    t = GlCompatResolve(state);
    EXPECT_EQ(t.name, 5u);
    EXPECT_EQ(t.scaleT, 1.0f);

    // A deleted name is no longer bound nor sized.
    GlCompatForget(&state, 10);
    EXPECT_EQ(GlCompatBound(state, GL_TEXTURE_RECTANGLE), 0u);
    EXPECT_EQ(state.rectangleCount, 1);
    EXPECT_EQ(GlCompatBound(state, GL_TEXTURE_2D), 5u);

    // A full table refuses more sizes; a rectangle without one draws unscaled rather than wrongly.
    for (unsigned name = 100; state.rectangleCount < GlCompatMaxRectangles; ++name) {
        GlCompatBind(&state, GL_TEXTURE_RECTANGLE, name);
        ASSERT_TRUE(GlCompatNoteRectangleSize(&state, 2, 2));
    }
    GlCompatBind(&state, GL_TEXTURE_RECTANGLE, 999);
    EXPECT_FALSE(GlCompatNoteRectangleSize(&state, 8, 8));
    GlCompatSetEnabled(&state, GL_TEXTURE_RECTANGLE, true);
    t = GlCompatResolve(state);
    EXPECT_EQ(t.name, 999u);
    EXPECT_EQ(t.scaleS, 1.0f);
}

// An RGB copy is made as RGBA, and the texture then samples with the colour's alpha, per name, until
// the name is defined otherwise or deleted; other formats and targets are left as they are.
TEST(WebGlCompatTextures, RgbCopiesAreMadeAsRgbaWithTheColoursAlpha) {
    GlCompatTextureState state;
    GlCompatBind(&state, GL_TEXTURE_RECTANGLE, 7);
    GlCompatBind(&state, GL_TEXTURE_2D, 8);
    GlCompatSetEnabled(&state, GL_TEXTURE_RECTANGLE, true);
    EXPECT_FALSE(GlCompatResolve(state).alphaFromColour);
    EXPECT_EQ(GlCompatCopyFormat(&state, GL_TEXTURE_RECTANGLE, GL_RGB), unsigned(GL_RGBA));
    EXPECT_TRUE(GlCompatResolve(state).alphaFromColour);
    EXPECT_EQ(GlCompatCopyFormat(&state, GL_TEXTURE_RECTANGLE, 0x8051 /* GL_RGB8 */), unsigned(GL_RGBA));
    EXPECT_EQ(state.opaqueCopyCount, 1);  // the same name once
    GlCompatSetEnabled(&state, GL_TEXTURE_RECTANGLE, false);
    GlCompatSetEnabled(&state, GL_TEXTURE_2D, true);
    EXPECT_FALSE(GlCompatResolve(state).alphaFromColour);  // another name
    EXPECT_EQ(GlCompatCopyFormat(&state, GL_TEXTURE_2D, GL_RGBA), unsigned(GL_RGBA));
    EXPECT_FALSE(GlCompatResolve(state).alphaFromColour);
    EXPECT_EQ(GlCompatCopyFormat(&state, GL_TEXTURE_2D, GL_LUMINANCE), unsigned(GL_LUMINANCE));
    EXPECT_EQ(GlCompatCopyFormat(&state, GL_TEXTURE_CUBE_MAP, GL_RGB), unsigned(GL_RGB));

    // Defined from pixels, or defined again as RGBA, a texture samples as usual; deleted, it is gone.
    GlCompatSetEnabled(&state, GL_TEXTURE_RECTANGLE, true);
    GlCompatNoteImage(&state, GL_TEXTURE_RECTANGLE);
    EXPECT_FALSE(GlCompatResolve(state).alphaFromColour);
    GlCompatCopyFormat(&state, GL_TEXTURE_RECTANGLE, GL_RGB);
    GlCompatCopyFormat(&state, GL_TEXTURE_RECTANGLE, GL_RGBA);
    EXPECT_FALSE(GlCompatResolve(state).alphaFromColour);
    GlCompatCopyFormat(&state, GL_TEXTURE_RECTANGLE, GL_RGB);
    GlCompatForget(&state, 7);
    EXPECT_EQ(state.opaqueCopyCount, 0);

    // With the table full an RGB copy stays RGB (it then samples as OpenGL would anyway).
    for (unsigned name = 100; state.opaqueCopyCount < GlCompatMaxRectangles; ++name) {
        GlCompatBind(&state, GL_TEXTURE_2D, name);
        ASSERT_EQ(GlCompatCopyFormat(&state, GL_TEXTURE_2D, GL_RGB), unsigned(GL_RGBA));
    }
    GlCompatBind(&state, GL_TEXTURE_2D, 999);
    EXPECT_EQ(GlCompatCopyFormat(&state, GL_TEXTURE_2D, GL_RGB), unsigned(GL_RGB));
    GlCompatSetEnabled(&state, GL_TEXTURE_RECTANGLE, false);
    EXPECT_FALSE(GlCompatResolve(state).alphaFromColour);
}

// The clear colour and the scissor box are answered as set (the clear colour clamped as OpenGL ES
// keeps it), and asked for before they are set, for other names and for a refused box.
TEST(WebGlCompatValues, ClearColourAndScissorAnsweredAsSet) {
    GlCompatShadow shadow;
    float f[4] = {9, 9, 9, 9};
    int i[4] = {9, 9, 9, 9};
    EXPECT_FALSE(GlCompatAnswerFloats(shadow, GL_COLOR_CLEAR_VALUE, f));
    EXPECT_FALSE(GlCompatAnswerIntegers(shadow, GL_SCISSOR_BOX, i));
    GlCompatNoteScissor(&shadow, 0, -5, -1, 10);  // GL_INVALID_VALUE: nothing kept
    EXPECT_FALSE(GlCompatAnswerIntegers(shadow, GL_SCISSOR_BOX, i));

    GlCompatNoteClearColour(&shadow, 0.25f, -1.0f, 2.0f, 0.5f);
    ASSERT_TRUE(GlCompatAnswerFloats(shadow, GL_COLOR_CLEAR_VALUE, f));
    EXPECT_EQ(f[0], 0.25f);
    EXPECT_EQ(f[1], 0.0f);
    EXPECT_EQ(f[2], 1.0f);
    EXPECT_EQ(f[3], 0.5f);
    EXPECT_FALSE(GlCompatAnswerIntegers(shadow, GL_COLOR_CLEAR_VALUE, i));  // asked for as integers

    GlCompatNoteScissor(&shadow, 0, 75, 800, 450);
    GlCompatNoteScissor(&shadow, 1, 2, -3, 4);  // refused: the box stays
    ASSERT_TRUE(GlCompatAnswerIntegers(shadow, GL_SCISSOR_BOX, i));
    EXPECT_EQ(i[0], 0);
    EXPECT_EQ(i[1], 75);
    EXPECT_EQ(i[2], 800);
    EXPECT_EQ(i[3], 450);
    ASSERT_TRUE(GlCompatAnswerFloats(shadow, GL_SCISSOR_BOX, f));
    EXPECT_EQ(f[3], 450.0f);
    EXPECT_FALSE(GlCompatAnswerFloats(shadow, GL_VIEWPORT, f));
    EXPECT_FALSE(GlCompatAnswerIntegers(shadow, GL_VIEWPORT, i));
}

TEST(WebGlCompatValues, ParametersQueriesAndVersion) {
    EXPECT_EQ(GlCompatTextureParameter(GL_TEXTURE_WRAP_S, GL_CLAMP), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(GlCompatTextureParameter(GL_TEXTURE_WRAP_T, GL_CLAMP), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(GlCompatTextureParameter(GL_TEXTURE_WRAP_S, GL_REPEAT), GL_REPEAT);
    // GL_CLAMP's value as another parameter's is not a wrap mode.
    EXPECT_EQ(GlCompatTextureParameter(GL_TEXTURE_MIN_FILTER, GL_CLAMP), GL_CLAMP);
    EXPECT_EQ(GlCompatQueryName(GL_MAX_RECTANGLE_TEXTURE_SIZE), unsigned(GL_MAX_TEXTURE_SIZE));
    EXPECT_EQ(GlCompatQueryName(GL_VIEWPORT), unsigned(GL_VIEWPORT));

    char out[64];
    EXPECT_STREQ(GlCompatVersionString("OpenGL ES 3.0 (WebGL 2.0)", out, sizeof out),
                 "3.0 (OpenGL ES 3.0 (WebGL 2.0))");
    EXPECT_STREQ(GlCompatVersionString("4.5 (Compatibility Profile) Mesa", out, sizeof out),
                 "4.5 (Compatibility Profile) Mesa");
    EXPECT_STREQ(GlCompatVersionString("OpenGL ES (no number)", out, sizeof out), "OpenGL ES (no number)");
    EXPECT_STREQ(GlCompatVersionString(nullptr, out, sizeof out), "");
    char tiny[4];
    EXPECT_STREQ(GlCompatVersionString("OpenGL ES 3.0 (WebGL 2.0)", tiny, sizeof tiny), "3.0");
}
