// The canvas the show draws into (a framebuffer object), presenting it in the window, and reading
// it back.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/window_internal.h"

// The band between the letterbox bars: 220 of the 480 rows of the overlay space, centred.
constexpr int PresentBandRows = 220;
constexpr int PresentOverlayRows = 480;

// Gives the canvas's colour and depth renderbuffers the size asked for; the canvas stays bound.
static bool StoreCanvas(int canvasWidth, int canvasHeight) {
    int maxWidth = 0, maxHeight = 0;
    PlatformCanvasLimits(&maxWidth, &maxHeight);
    if (canvasWidth < 1 || canvasHeight < 1 || canvasWidth > maxWidth || canvasHeight > maxHeight) {
        char detail[128];
        std::snprintf(detail, sizeof detail, "%dx%d asked for, this OpenGL takes at most %dx%d", canvasWidth,
                      canvasHeight, maxWidth, maxHeight);
        SetWindowError("cannot create the canvas", detail);
        return false;
    }
    auto& gl = Window.gl;
    auto& canvas = Window.canvas;
    while (glGetError() != GL_NO_ERROR) {
    }
    gl.bindFramebuffer(GL_FRAMEBUFFER, canvas.framebuffer);
    gl.bindRenderbuffer(GL_RENDERBUFFER, canvas.colour);
    gl.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, canvasWidth, canvasHeight);
    gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, canvas.colour);
    gl.bindRenderbuffer(GL_RENDERBUFFER, canvas.depth);
    gl.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, canvasWidth, canvasHeight);
    gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, canvas.depth);
    gl.bindRenderbuffer(GL_RENDERBUFFER, 0);
    bool outOfMemory = glGetError() == GL_OUT_OF_MEMORY;
    if (outOfMemory || gl.checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        char detail[128];
        std::snprintf(detail, sizeof detail, "%dx%d: %s", canvasWidth, canvasHeight,
                      outOfMemory ? "out of graphics memory" : "framebuffer incomplete");
        SetWindowError("cannot create the canvas", detail);
        return false;
    }
    canvas.width = canvasWidth;
    canvas.height = canvasHeight;
    return true;
}

bool PlatformMakeCurrent(int canvasWidth, int canvasHeight) {
    if (!Window.context || SDL_GL_MakeCurrent(Window.window, Window.context) != 0) {
        SetWindowError("cannot make the OpenGL context current", SDL_GetError());
        return false;
    }
    // Vsync where the driver offers it (unless turned off); presenting stays unthrottled elsewhere.
    SDL_GL_SetSwapInterval(Window.vsyncOff ? 0 : 1);

    auto& gl = Window.gl;
    auto& canvas = Window.canvas;
    gl.genFramebuffers(1, &canvas.framebuffer);
    gl.bindFramebuffer(GL_FRAMEBUFFER, canvas.framebuffer);
    gl.genRenderbuffers(1, &canvas.colour);
    gl.genRenderbuffers(1, &canvas.depth);
    if (!StoreCanvas(canvasWidth, canvasHeight)) return false;
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    return true;
}

bool PlatformResizeCanvas(int canvasWidth, int canvasHeight) {
    if (!Window.context || !Window.canvas.framebuffer) {
        SetWindowError("no canvas to resize", nullptr);
        return false;
    }
    if (canvasWidth == Window.canvas.width && canvasHeight == Window.canvas.height) return true;
    const int oldWidth = Window.canvas.width, oldHeight = Window.canvas.height;
    if (StoreCanvas(canvasWidth, canvasHeight)) return true;
    // Keep the canvas usable at its old size, and the message of the refusal.
    char refusal[sizeof Window.lastError];
    std::memcpy(refusal, Window.lastError, sizeof refusal);
    StoreCanvas(oldWidth, oldHeight);
    std::memcpy(Window.lastError, refusal, sizeof refusal);
    return false;
}

bool PlatformCanvasLimits(int* maxWidth, int* maxHeight) {
    *maxWidth = *maxHeight = 0;
    if (!Window.context) return false;
    GLint renderbuffer = 0, rectangle = 0, viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    glGetIntegerv(GL_MAX_RECTANGLE_TEXTURE_SIZE, &rectangle);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    int common = renderbuffer < rectangle ? renderbuffer : rectangle;
    *maxWidth = common < viewport[0] ? common : viewport[0];
    *maxHeight = common < viewport[1] ? common : viewport[1];
    return *maxWidth > 0 && *maxHeight > 0;
}

void PlatformPresent() {
    if (!Window.window || !Window.context || !Window.canvas.framebuffer) return;
    int windowWidth = 0, windowHeight = 0;
    SDL_GL_GetDrawableSize(Window.window, &windowWidth, &windowHeight);

    // Fit the band between the letterbox bars into the window, centred, with the canvas's shape
    // kept. Everything outside the band is black in every frame, so on a window wider than 4:3
    // the canvas grows until the band spans the full width and only bar rows fall outside the
    // window; on a 4:3 or taller window the whole canvas fits. On a window wider than the band
    // itself, the band fills the height with black at the sides.
    const int canvasWidth = Window.canvas.width, canvasHeight = Window.canvas.height;
    int fitWidth = windowWidth;
    int fitHeight = static_cast<int>(static_cast<long long>(windowWidth) * canvasHeight / canvasWidth);
    long long bandHeight = static_cast<long long>(fitHeight) * PresentBandRows / PresentOverlayRows;
    if (bandHeight > windowHeight) {
        fitHeight =
            static_cast<int>(static_cast<long long>(windowHeight) * PresentOverlayRows / PresentBandRows);
        fitWidth = static_cast<int>(static_cast<long long>(fitHeight) * canvasWidth / canvasHeight);
    }
    int x0 = (windowWidth - fitWidth) / 2;
    int y0 = (windowHeight - fitHeight) / 2;  // below zero when bar rows fall outside the window

    // The window's rows that the band reaches: the band's canvas rows scaled into the fit, with a
    // canvas row and a window row to spare on each side for the linear filter. Every other window
    // row would only receive the bars' black, which the clear gives it far more cheaply than the
    // blit's filtered copy on a software renderer.
    const double scale = double(fitHeight) / canvasHeight;
    const int bandLow = canvasHeight * ((PresentOverlayRows - PresentBandRows) / 2) / PresentOverlayRows;
    const int bandHigh = (canvasHeight * ((PresentOverlayRows + PresentBandRows) / 2) + PresentOverlayRows - 1) /
                         PresentOverlayRows;
    int shownLow = y0 + static_cast<int>(std::floor((bandLow - 1) * scale)) - 1;
    int shownHigh = y0 + static_cast<int>(std::ceil((bandHigh + 1) * scale)) + 1;
    if (shownLow < 0) shownLow = 0;
    if (shownHigh > windowHeight) shownHigh = windowHeight;

    GLfloat clearColour[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    GLint scissorBox[4];
    glGetIntegerv(GL_SCISSOR_BOX, scissorBox);
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    if (scissor) glDisable(GL_SCISSOR_TEST);
    Window.gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDrawBuffer(GL_BACK);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    Window.gl.bindFramebuffer(GL_READ_FRAMEBUFFER, Window.canvas.framebuffer);
    if (shownHigh > shownLow) {
        glScissor(0, shownLow, windowWidth, shownHigh - shownLow);
        glEnable(GL_SCISSOR_TEST);
        Window.gl.blitFramebuffer(0, 0, canvasWidth, canvasHeight, x0, y0, x0 + fitWidth, y0 + fitHeight,
                                  GL_COLOR_BUFFER_BIT, GL_LINEAR);
        glDisable(GL_SCISSOR_TEST);
    }
    SDL_GL_SwapWindow(Window.window);
    Window.gl.bindFramebuffer(GL_FRAMEBUFFER, Window.canvas.framebuffer);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    glScissor(scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]);
    if (scissor) glEnable(GL_SCISSOR_TEST);
}

bool PlatformReadCanvasRows(unsigned char* rgba, int width, int height, int firstRow, int rows) {
    if (!Window.context || !Window.canvas.framebuffer || width != Window.canvas.width ||
        height != Window.canvas.height || firstRow < 0 || rows < 1 || rows > height - firstRow)
        return false;
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glFinish();
    // OpenGL counts rows from the bottom.
    glReadPixels(0, height - firstRow - rows, width, rows, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    // OpenGL reads bottom row first; callers want the top row first.
    size_t rowBytes = static_cast<size_t>(width) * 4;
    unsigned char* swap = static_cast<unsigned char*>(std::malloc(rowBytes));
    if (!swap) return false;
    for (int y = 0; y < rows / 2; ++y) {
        unsigned char* top = rgba + y * rowBytes;
        unsigned char* bottom = rgba + (rows - 1 - y) * rowBytes;
        std::memcpy(swap, top, rowBytes);
        std::memcpy(top, bottom, rowBytes);
        std::memcpy(bottom, swap, rowBytes);
    }
    std::free(swap);
    return true;
}

bool PlatformReadCanvas(unsigned char* rgba, int width, int height) {
    return PlatformReadCanvasRows(rgba, width, height, 0, height);
}
