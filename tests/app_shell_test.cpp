// The shell's input: the platform's key table and the key and window events the shell records.
#include <SDL_keycode.h>
#include <gtest/gtest.h>

#include "app/shell.h"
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
