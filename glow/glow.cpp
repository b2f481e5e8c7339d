// Glow post-process: captures the finished scene from the canvas into a rectangle texture, shrinks
// it into the lower-left quarter, raises it to a power by multiplying it with itself, blurs it with
// a separable box filter and lays it back over the whole frame with the scene added on top.
#include "glow/glow.h"

#include "common/opengl.h"

#include <cmath>
#include <cstdlib>

#include "common/canvas.h"

#ifndef GL_TEXTURE_RECTANGLE
#define GL_TEXTURE_RECTANGLE 0x84F5
#endif
#ifndef GL_RGB8
#define GL_RGB8 0x8051
#endif

unsigned int GlowFullTexture = 0;
unsigned int GlowHalfTexture = 0;

namespace {

// Every size is the canvas's: the full canvas and its integer half.
int FullWidth() { return CurrentCanvas.width; }
int FullHeight() { return CurrentCanvas.height; }
int HalfWidth() { return CurrentCanvas.width / 2; }
int HalfHeight() { return CurrentCanvas.height / 2; }

// Upper bound on the quads of one batch, so that an absurd setting cannot stall the frame or
// overflow a counter. The timeline's settings stay far below it.
constexpr int MaxQuadsPerBatch = 4096;

// The whole part of a pass count, truncated toward zero; none for negative or NaN values.
int WholeCount(float value) {
    if (!(value >= 1.0f)) return 0;
    if (value >= float(MaxQuadsPerBatch)) return MaxQuadsPerBatch;
    return int(value);
}

void CreateTarget(GLuint* name, int width, int height, const void* zeros) {
    glGenTextures(1, name);
    glBindTexture(GL_TEXTURE_RECTANGLE, *name);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGB8, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, zeros);
}

// Draws one batch of quads of the target texture scaled over the viewport.
void DrawTargetBatch(int width, int height, int quads) {
    glBegin(GL_QUADS);
    for (int quad = 0; quad < quads; ++quad) DrawTargetQuad(width, height, 0, 0);
    glEnd();
}

// The rows of a pass's source that its output rows `out` read, when the pass maps srcRows texel
// rows onto outRows viewport rows and its taps reach `reach` texels either way: the two texels of
// each linear sample, and a row to spare on each side against rounding.
RowSpan SourceRows(RowSpan out, int outRows, int srcRows, double reach) {
    const double scale = double(srcRows) / double(outRows);
    const double low = (double(out.first) + 0.5) * scale - 0.5 - reach;
    const double high = (double(out.end) - 0.5) * scale - 0.5 + reach;
    RowSpan rows = {int(std::floor(low)) - 1, int(std::floor(high)) + 3};
    if (rows.first < 0) rows.first = 0;
    if (rows.end > srcRows) rows.end = srcRows;
    return rows;
}

RowSpan Union(RowSpan a, RowSpan b) {
    return {a.first < b.first ? a.first : b.first, a.end > b.end ? a.end : b.end};
}

// The spacing of the blur's taps in working-image texels: the canvas's scale.
float TapSpacing() { return float(double(FullWidth()) / double(DesignWidth)); }

// The blur works on the canvas's half, or on the design's half (400x300) when the canvas's half is
// larger: the larger half is reduced to it first.
struct WorkingSize {
    int width, height;
    bool reduced;
};

WorkingSize WorkingImageSize() {
    const int designHalfWidth = DesignWidth / 2, designHalfHeight = DesignHeight / 2;
    if (HalfWidth() > designHalfWidth && HalfHeight() > designHalfHeight)
        return {designHalfWidth, designHalfHeight, true};
    return {HalfWidth(), HalfHeight(), false};
}

// Copies the lower-left width x height into the bound GlowHalfTexture, the working image.
void CopyToWorkingImage(int width, int height) {
    glCopyTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGB, 0, 0, width, height, 0);
}

// DrawTargetQuad with an offset of any fraction of a texel (linear filtering blends neighbours).
void DrawShiftedQuad(int width, int height, float offsetX, float offsetY) {
    glTexCoord2f(offsetX, offsetY);
    glVertex3f(0.0f, 1.0f, -1.0f);
    glTexCoord2f(offsetX, float(height) + offsetY);
    glVertex3f(0.0f, 0.0f, -1.0f);
    glTexCoord2f(float(width) + offsetX, float(height) + offsetY);
    glVertex3f(1.0f, 0.0f, -1.0f);
    glTexCoord2f(float(width) + offsetX, offsetY);
    glVertex3f(1.0f, 1.0f, -1.0f);
}

// One direction of the separable box blur, on the working image: the centre tap replaces the
// quarter, the side taps 1 .. taps on either side along (stepX, stepY), (1, 0) or (0, 1), spacing
// texels apart, are added, each weighted by the current alpha; the result becomes the new working
// image.
void BlurWorkingImage(WorkingSize size, int taps, int stepX, int stepY, float spacing) {
    glBlendFunc(GL_SRC_ALPHA, GL_ZERO);
    DrawTargetBatch(size.width, size.height, 1);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glBegin(GL_QUADS);
    for (int i = 1; i <= taps; ++i) {
        const float offset = float(i) * spacing;
        const float dx = stepX != 0 ? offset : 0.0f;  // no -0.0f on the other axis
        const float dy = stepY != 0 ? offset : 0.0f;
        DrawShiftedQuad(size.width, size.height, stepX != 0 ? -dx : 0.0f, stepY != 0 ? -dy : 0.0f);
        DrawShiftedQuad(size.width, size.height, dx, dy);
    }
    glEnd();
    CopyToWorkingImage(size.width, size.height);
}

// One axis of the reduction of the working image (fromWidth x fromHeight texels) to toWidth x
// toHeight, one of them unchanged: each pixel is the mean of taps spread evenly over the
// ratio-wide run of texels it covers, at least one tap per texel, linear filtering blending the
// texels between them.
void ReduceWorkingImageAlong(int fromWidth, int fromHeight, int toWidth, int toHeight) {
    const bool alongX = toWidth != fromWidth;
    const double ratio = alongX ? double(fromWidth) / toWidth : double(fromHeight) / toHeight;
    const int taps = int(std::ceil(ratio - 1e-9));
    glViewport(0, 0, toWidth, toHeight);
    glColor4f(1.0f, 1.0f, 1.0f, float(1.0 / taps));
    for (int i = 0; i < taps; ++i) {
        const float offset = float(((i + 0.5) / taps - 0.5) * ratio);
        glBlendFunc(GL_SRC_ALPHA, i == 0 ? GL_ZERO : GL_ONE);
        glBegin(GL_QUADS);
        DrawShiftedQuad(fromWidth, fromHeight, alongX ? offset : 0.0f, alongX ? 0.0f : offset);
        glEnd();
    }
    CopyToWorkingImage(toWidth, toHeight);
}

}  // namespace

bool CreateGlowTargets() {
    // Without the zeroed buffer the targets are still created, with undefined contents that the
    // first capture overwrites.
    void* zeros = std::calloc(size_t(FullWidth()) * FullHeight(), 3);
    GLuint full = 0;
    GLuint half = 0;
    CreateTarget(&full, FullWidth(), FullHeight(), zeros);
    CreateTarget(&half, HalfWidth(), HalfHeight(), zeros);
    GlowFullTexture = full;
    GlowHalfTexture = half;
    std::free(zeros);
    return true;
}

void ResizeGlowTargets() {
    // Every capture redefines the image anyway; the targets only need storage of the new size.
    const GLuint targets[2] = {GlowFullTexture, GlowHalfTexture};
    const int widths[2] = {FullWidth(), HalfWidth()};
    const int heights[2] = {FullHeight(), HalfHeight()};
    for (int i = 0; i < 2; ++i) {
        glBindTexture(GL_TEXTURE_RECTANGLE, targets[i]);
        glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGB8, widths[i], heights[i], 0, GL_RGB, GL_UNSIGNED_BYTE,
                     nullptr);
    }
}

FrameRows GlowReachRows(RowSpan canvasRows, int taps) {
    // Followed back from the result: the glow layers magnify the working image, the vertical blur
    // reads its taps, the horizontal blur and the shrink keep their rows, the shrink reads the
    // capture, and the scene on top reads the capture row for row.
    // A reduced working image adds the reduction between the shrink and the blur.
    const int fullRows = FullHeight(), halfRows = HalfHeight();
    const WorkingSize working = WorkingImageSize();
    const RowSpan magnified = SourceRows(canvasRows, fullRows, working.height, 0.0);
    const double spacing = working.reduced ? 1.0 : double(TapSpacing());
    const RowSpan blurred = SourceRows(magnified, working.height, working.height, double(taps) * spacing);
    RowSpan shrunk = blurred;
    if (working.reduced) {
        const double ratio = double(halfRows) / working.height;
        shrunk = SourceRows(blurred, working.height, halfRows, ratio / 2.0);
    }
    FrameRows rows = {true, {0, 0}, {0, 0}, {0, 0}, {0, 0}};
    rows.working = Union(magnified, blurred);
    rows.quarter = working.reduced ? shrunk : rows.working;
    rows.canvas =
        Union(SourceRows(shrunk, halfRows, fullRows, 0.0), SourceRows(canvasRows, fullRows, fullRows, 0.0));
    rows.shown = rows.canvas;
    return rows;
}

int GlowTaps(float radius) { return WholeCount(radius); }

void DrawTargetQuad(int width, int height, int offsetX, int offsetY) {
    glTexCoord2f(float(offsetX), float(offsetY));
    glVertex3f(0.0f, 1.0f, -1.0f);
    glTexCoord2f(float(offsetX), float(height + offsetY));
    glVertex3f(0.0f, 0.0f, -1.0f);
    glTexCoord2f(float(width + offsetX), float(height + offsetY));
    glVertex3f(1.0f, 0.0f, -1.0f);
    glTexCoord2f(float(width + offsetX), float(offsetY));
    glVertex3f(1.0f, 1.0f, -1.0f);
}

void ApplyGlow(const GlowSettings& settings, const FrameRows& rows) {
    // Rectangle texturing on, opaque white, no depth test, so the depth buffer stays untouched.
    glEnable(GL_TEXTURE_RECTANGLE);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glDisable(GL_DEPTH_TEST);

    // Capture the scene.
    glBindTexture(GL_TEXTURE_RECTANGLE, GlowFullTexture);
    glCopyTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGB, 0, 0, FullWidth(), FullHeight(), 0);

    // Unit square with y = 0 at the top of the viewport.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, 1.0, 1.0, 0.0, 0.1, 100.0);

    // Work in the lower-left quarter.
    glViewport(0, 0, HalfWidth(), HalfHeight());
    LimitPassesTo(rows, rows.quarter);

    // Shrink: each half-size pixel is the mean of a 2x2 block of the scene.
    glBindTexture(GL_TEXTURE_RECTANGLE, GlowFullTexture);
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    glDisable(GL_BLEND);
    DrawTargetBatch(FullWidth(), FullHeight(), 1);

    // Multiply passes: the shrunk scene raised to the power 1 + basePasses (on a reduced working
    // image, after the reduction).
    const WorkingSize working = WorkingImageSize();
    glEnable(GL_BLEND);
    DrawTargetBatch(FullWidth(), FullHeight(), working.reduced ? 0 : WholeCount(settings.basePasses));

    // The quarter becomes the working image.
    glBindTexture(GL_TEXTURE_RECTANGLE, GlowHalfTexture);
    CopyToWorkingImage(HalfWidth(), HalfHeight());

    // On a canvas larger than the design size the shrunk scene is reduced to the design's half
    // size (a box mean, along x and then y), raised to its power there and blurred with the
    // design's taps one texel apart, then magnified linearly as at the design size: taps spaced
    // k texels apart would leave a grid, and the blur costs the same at every size (README,
    // performance notes).
    if (working.reduced) {
        ReduceWorkingImageAlong(HalfWidth(), HalfHeight(), working.width, HalfHeight());
        LimitPassesTo(rows, rows.working);
        ReduceWorkingImageAlong(working.width, HalfHeight(), working.width, working.height);
        const int multiplies = WholeCount(settings.basePasses);
        if (multiplies > 0) {
            glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
            glBlendFunc(GL_DST_COLOR, GL_ZERO);
            DrawTargetBatch(working.width, working.height, multiplies);
            CopyToWorkingImage(working.width, working.height);
        }
    }

    // Every tap carries the weight intensity / (2 radius + 1) as its alpha.
    //
    // On a canvas smaller than the design size the blur keeps its reach in design units by
    // spacing its taps k (< 1) texels apart, with the same number of taps and the same weight; a
    // fractional spacing falls between texels, where linear filtering blends the neighbours. At
    // k = 1 the spacing is 1 and every call is the design's.
    const float spacing = working.reduced ? 1.0f : TapSpacing();
    double tapWeight = double(settings.intensity) / (2.0 * double(settings.radius) + 1.0);
    glColor4f(1.0f, 1.0f, 1.0f, float(tapWeight));
    int taps = WholeCount(settings.radius);

    // The separable blur: along x, then along y.
    BlurWorkingImage(working, taps, 1, 0, spacing);
    BlurWorkingImage(working, taps, 0, 1, spacing);

    // Back to the whole canvas.
    glViewport(0, 0, FullWidth(), FullHeight());
    LimitPassesTo(rows, rows.shown);

    // Glow layers: the blurred image replaces the frame, further layers are added.
    glDisable(GL_BLEND);
    DrawTargetBatch(working.width, working.height, 1);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glBegin(GL_QUADS);
    for (int layer = 1; layer < MaxQuadsPerBatch && float(layer) < settings.addPasses; ++layer) {
        DrawTargetQuad(working.width, working.height, 0, 0);
    }
    glEnd();

    // The captured scene added on top.
    glBindTexture(GL_TEXTURE_RECTANGLE, GlowFullTexture);
    DrawTargetBatch(FullWidth(), FullHeight(), 1);

    // Restore the matrices; leave depth test on, blending and rectangle texturing off.
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glDisable(GL_TEXTURE_RECTANGLE);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
}
