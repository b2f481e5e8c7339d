// Glow post-process: captures the finished scene from the canvas into a rectangle texture, shrinks
// it into the lower-left quarter, raises it to a power by multiplying it with itself, blurs it with
// a separable box filter and lays it back over the whole frame with the scene added on top.
#include "glow/glow.h"

#include <GL/gl.h>

#include <cstdlib>

#include "common/demo_types.h"

#ifndef GL_TEXTURE_RECTANGLE
#define GL_TEXTURE_RECTANGLE 0x84F5
#endif
#ifndef GL_RGB8
#define GL_RGB8 0x8051
#endif

unsigned int GlowFullTexture = 0;
unsigned int GlowHalfTexture = 0;

namespace {

// Upper bound on the quads of one batch, so that an absurd setting cannot stall the frame or
// overflow a counter. The timeline's settings stay far below it.
constexpr int MaxQuadsPerBatch = 4096;

// The whole part of a pass count, truncated toward zero; none for negative or NaN values.
int WholeCount(float value)
{
    if (!(value >= 1.0f)) return 0;
    if (value >= float(MaxQuadsPerBatch)) return MaxQuadsPerBatch;
    return int(value);
}

void CreateTarget(GLuint* name, int width, int height, const void* zeros)
{
    glGenTextures(1, name);
    glBindTexture(GL_TEXTURE_RECTANGLE, *name);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGB8, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, zeros);
}

}  // namespace

bool CreateGlowTargets()
{
    // Without the zeroed buffer the targets are still created, with undefined contents that the
    // first capture overwrites.
    void* zeros = std::calloc(size_t(DesignWidth) * DesignHeight, 3);
    GLuint full = 0;
    GLuint half = 0;
    CreateTarget(&full, DesignWidth, DesignHeight, zeros);
    CreateTarget(&half, DesignWidth / 2, DesignHeight / 2, zeros);
    GlowFullTexture = full;
    GlowHalfTexture = half;
    std::free(zeros);
    return true;
}

void DrawTargetQuad(int width, int height, int offsetX, int offsetY)
{
    glTexCoord2f(float(offsetX), float(offsetY));
    glVertex3f(0.0f, 1.0f, -1.0f);
    glTexCoord2f(float(offsetX), float(height + offsetY));
    glVertex3f(0.0f, 0.0f, -1.0f);
    glTexCoord2f(float(width + offsetX), float(height + offsetY));
    glVertex3f(1.0f, 0.0f, -1.0f);
    glTexCoord2f(float(width + offsetX), float(offsetY));
    glVertex3f(1.0f, 1.0f, -1.0f);
}

void ApplyGlow(float radius, float basePasses, float addPasses, float intensity)
{
    const int fullWidth = DesignWidth;
    const int fullHeight = DesignHeight;
    const int halfWidth = DesignWidth / 2;
    const int halfHeight = DesignHeight / 2;

    // 1. Rectangle texturing on, opaque white, no depth test.
    glEnable(GL_TEXTURE_RECTANGLE);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glDisable(GL_DEPTH_TEST);

    // 2. Capture the scene.
    glBindTexture(GL_TEXTURE_RECTANGLE, GlowFullTexture);
    glCopyTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGB, 0, 0, fullWidth, fullHeight, 0);

    // 3. Unit square with y = 0 at the top of the viewport.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, 1.0, 1.0, 0.0, 0.1, 100.0);

    // 4. Work in the lower-left quarter.
    glViewport(0, 0, halfWidth, halfHeight);

    // 5. Shrink: each half-size pixel is the mean of a 2x2 block of the scene.
    glBindTexture(GL_TEXTURE_RECTANGLE, GlowFullTexture);
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    glDisable(GL_BLEND);
    glBegin(GL_QUADS);
    DrawTargetQuad(fullWidth, fullHeight, 0, 0);
    glEnd();

    // 6. Multiply passes: the shrunk scene raised to the power 1 + basePasses.
    glEnable(GL_BLEND);
    int multiplyPasses = WholeCount(basePasses);
    glBegin(GL_QUADS);
    for (int pass = 0; pass < multiplyPasses; ++pass) DrawTargetQuad(fullWidth, fullHeight, 0, 0);
    glEnd();

    // 7. The quarter becomes the working image.
    glBindTexture(GL_TEXTURE_RECTANGLE, GlowHalfTexture);
    glCopyTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGB, 0, 0, halfWidth, halfHeight, 0);

    // 8. Every tap carries the weight intensity / (2 radius + 1) as its alpha.
    double tapWeight = double(intensity) / (2.0 * double(radius) + 1.0);
    glColor4f(1.0f, 1.0f, 1.0f, float(tapWeight));
    int taps = WholeCount(radius);

    // 9. Horizontal blur: the weighted centre, then the side taps added.
    glBlendFunc(GL_SRC_ALPHA, GL_ZERO);
    glBegin(GL_QUADS);
    DrawTargetQuad(halfWidth, halfHeight, 0, 0);
    glEnd();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glBegin(GL_QUADS);
    for (int i = 1; i <= taps; ++i) {
        DrawTargetQuad(halfWidth, halfHeight, -i, 0);
        DrawTargetQuad(halfWidth, halfHeight, i, 0);
    }
    glEnd();

    // 10.
    glCopyTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGB, 0, 0, halfWidth, halfHeight, 0);

    // 11. Vertical blur.
    glBlendFunc(GL_SRC_ALPHA, GL_ZERO);
    glBegin(GL_QUADS);
    DrawTargetQuad(halfWidth, halfHeight, 0, 0);
    glEnd();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glBegin(GL_QUADS);
    for (int i = 1; i <= taps; ++i) {
        DrawTargetQuad(halfWidth, halfHeight, 0, -i);
        DrawTargetQuad(halfWidth, halfHeight, 0, i);
    }
    glEnd();

    // 12.
    glCopyTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGB, 0, 0, halfWidth, halfHeight, 0);

    // 13. Back to the whole canvas.
    glViewport(0, 0, fullWidth, fullHeight);

    // 14. Glow layers: the blurred image replaces the frame, further layers are added.
    glDisable(GL_BLEND);
    glBegin(GL_QUADS);
    DrawTargetQuad(halfWidth, halfHeight, 0, 0);
    glEnd();
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glBegin(GL_QUADS);
    for (int layer = 1; layer < MaxQuadsPerBatch && float(layer) < addPasses; ++layer) {
        DrawTargetQuad(halfWidth, halfHeight, 0, 0);
    }
    glEnd();

    // 15. The captured scene added on top.
    glBindTexture(GL_TEXTURE_RECTANGLE, GlowFullTexture);
    glBegin(GL_QUADS);
    DrawTargetQuad(fullWidth, fullHeight, 0, 0);
    glEnd();

    // 16. Restore the matrices; leave depth test on, blending and rectangle texturing off.
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glDisable(GL_TEXTURE_RECTANGLE);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
}
