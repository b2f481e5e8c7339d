// The shell's input: the platform's key table and the key and window events the shell records;
// the present: what reaches the window of the canvas.
#include <SDL.h>
#include <SDL_keycode.h>
#include <gtest/gtest.h>

#include "common/opengl.h"
#include <GL/glext.h>

#include <vector>

#include "app/shell.h"
#include "common/band.h"
#include "platform/platform.h"

TEST(KeyTable, SdlKeysMapToVirtualKeyCodes) {
    struct Case {
        int sdl, vk;
    } cases[] = {
        {SDLK_ESCAPE, 0x1B}, {SDLK_m, 0x4D},    {SDLK_n, 0x4E},    {SDLK_F1, 0x70},   {SDLK_a, 0x41},
        {SDLK_z, 0x5A},      {SDLK_0, 0x30},    {SDLK_9, 0x39},    {SDLK_F12, 0x7B},  {SDLK_SPACE, 0x20},
        {SDLK_RETURN, 0x0D}, {SDLK_LEFT, 0x25}, {SDLK_KP_5, 0x65}, {SDLK_UNKNOWN, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(PlatformVirtualKey(c.sdl), c.vk) << c.sdl;
}

TEST(KeyTable, EventsSetAndClearEntries) {
    PlatformEvent down{PlatformEventKeyDown, 0x4D, 0, 0};
    PlatformEvent up{PlatformEventKeyUp, 0x4D, 0, 0};
    EXPECT_TRUE(HandleWindowEvent(down));
    EXPECT_TRUE(Shell.KeyDown[0x4D]);
    EXPECT_TRUE(HandleWindowEvent(down));  // auto-repeat keeps it set
    FinishLoopPass();
    EXPECT_TRUE(HandleWindowEvent(up));
    EXPECT_FALSE(Shell.KeyDown[0x4D]);

    // A tap within one drain of the queue stays down for the next pass, then goes up.
    EXPECT_TRUE(HandleWindowEvent(down));
    EXPECT_TRUE(HandleWindowEvent(up));
    EXPECT_TRUE(Shell.KeyDown[0x4D]);
    FinishLoopPass();
    EXPECT_FALSE(Shell.KeyDown[0x4D]);

    EXPECT_TRUE(HandleWindowEvent({PlatformEventMinimized, 0, 0, 0}));
    EXPECT_FALSE(Shell.IsActive);
    EXPECT_TRUE(HandleWindowEvent({PlatformEventRestored, 0, 0, 0}));
    EXPECT_TRUE(Shell.IsActive);
    EXPECT_FALSE(HandleWindowEvent({PlatformEventQuit, 0, 0, 0}));
}

// The present on the offscreen window (800x600, the canvas's size, so the blit copies rows one to
// one): every row of the band reaches the window unchanged, the rows the placement keeps are the
// canvas's, every other window row is black.
TEST(Present, TheBandRowsReachTheWindow) {
    ASSERT_TRUE(PlatformOpenHeadless(DesignWidth, DesignHeight)) << PlatformLastError();
    auto bindFramebuffer =
        reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(SDL_GL_GetProcAddress("glBindFramebuffer"));
    ASSERT_NE(bindFramebuffer, nullptr);
    // Each canvas row its own colour, none black: red and green count the row, blue is 200.
    const int width = DesignWidth, height = DesignHeight;
    glEnable(GL_SCISSOR_TEST);
    for (int row = 0; row < height; ++row) {
        glScissor(0, row, width, 1);
        glClearColor(float(row % 256) / 255.0f, float(row / 256) / 255.0f, 200.0f / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 0.5f);

    const RowSpan band = BandRows(height);
    PlatformPresent(band);
    // The offscreen window keeps what was presented.
    std::vector<unsigned char> window(size_t(width) * height * 4);
    bindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, window.data());
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    const WindowPlacement place = PlaceCanvasInWindow(width, height, band, width, height);
    ASSERT_EQ(place.height, height);
    int wrongRows = 0;
    for (int y = 0; y < height; ++y) {
        const bool shown = y >= place.rows.first && y < place.rows.end;
        const unsigned char expected[3] = {shown ? (unsigned char)(y % 256) : (unsigned char)0,
                                           shown ? (unsigned char)(y / 256) : (unsigned char)0,
                                           shown ? (unsigned char)200 : (unsigned char)0};
        bool same = true;
        for (int x = 0; x < width; x += 7) {
            const unsigned char* p = &window[(size_t(y) * width + x) * 4];
            same = same && p[0] == expected[0] && p[1] == expected[1] && p[2] == expected[2];
        }
        if (!same && wrongRows++ < 5) {
            ADD_FAILURE() << "window row " << y << (shown ? " (shown)" : " (black)");
        }
        if (y >= band.first && y < band.end) {
            EXPECT_TRUE(shown) << "band row " << y << " not presented";
        }
    }
    EXPECT_EQ(wrongRows, 0);
}
