// Keyboard and window events from SDL2, with keys mapped to Windows virtual-key codes.
#include <SDL.h>

#include "platform/platform.h"

// Turns SDL's event queue into the program's own events, with keys as Windows virtual-key codes.
// PlatformPollEvent takes events off the queue until one matters to the program. Key events first
// pass IsSystemKey, then this mapping, and are dropped when either rules them out. The ranges rely
// on SDL numbering each run of keys consecutively: SDLK_c is SDLK_a + 2 and gives 0x43. Left and
// right modifiers share one code, and 0 means the key has none.
int PlatformVirtualKey(int key) {
    if (key >= SDLK_a && key <= SDLK_z) return 0x41 + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return 0x30 + (key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12) return 0x70 + (key - SDLK_F1);
    if (key >= SDLK_F13 && key <= SDLK_F24) return 0x7C + (key - SDLK_F13);
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return 0x61 + (key - SDLK_KP_1);
    switch (key) {
    case SDLK_ESCAPE:
        return 0x1B;
    case SDLK_BACKSPACE:
        return 0x08;
    case SDLK_TAB:
        return 0x09;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return 0x0D;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return 0x10;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return 0x11;
    case SDLK_LALT:
    case SDLK_RALT:
        return 0x12;
    case SDLK_PAUSE:
        return 0x13;
    case SDLK_CAPSLOCK:
        return 0x14;
    case SDLK_SPACE:
        return 0x20;
    case SDLK_PAGEUP:
        return 0x21;
    case SDLK_PAGEDOWN:
        return 0x22;
    case SDLK_END:
        return 0x23;
    case SDLK_HOME:
        return 0x24;
    case SDLK_LEFT:
        return 0x25;
    case SDLK_UP:
        return 0x26;
    case SDLK_RIGHT:
        return 0x27;
    case SDLK_DOWN:
        return 0x28;
    case SDLK_PRINTSCREEN:
        return 0x2C;
    case SDLK_INSERT:
        return 0x2D;
    case SDLK_DELETE:
        return 0x2E;
    case SDLK_KP_0:
        return 0x60;
    case SDLK_KP_MULTIPLY:
        return 0x6A;
    case SDLK_KP_PLUS:
        return 0x6B;
    case SDLK_KP_MINUS:
        return 0x6D;
    case SDLK_KP_PERIOD:
        return 0x6E;
    case SDLK_KP_DIVIDE:
        return 0x6F;
    case SDLK_NUMLOCKCLEAR:
        return 0x90;
    case SDLK_SCROLLLOCK:
        return 0x91;
    default:
        return 0;
    }
}

// Keys that Windows reports as system keys (F10, anything with Alt held) are not key presses
// of the show.
static bool IsSystemKey(const SDL_KeyboardEvent& key) {
    // The Alt keys are named as well as the modifier mask, because the release of Alt itself may
    // arrive with the mask already cleared.
    return key.keysym.sym == SDLK_F10 || key.keysym.sym == SDLK_LALT || key.keysym.sym == SDLK_RALT ||
           (key.keysym.mod & KMOD_ALT) != 0;
}

// Skipped events continue the loop, so false means the queue is empty, not that the last event was
// of no interest. *event is reset for each event taken and left untouched when there was none.
bool PlatformPollEvent(PlatformEvent* event) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        *event = PlatformEvent{PlatformEventNone, 0, 0, 0};
        switch (e.type) {
        // SDL also sends this after the close event of the last window, so one closing can give
        // the caller two quit events.
        case SDL_QUIT:
            event->type = PlatformEventQuit;
            return true;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (IsSystemKey(e.key)) continue;
            int vk = PlatformVirtualKey(e.key.keysym.sym);
            if (vk == 0) continue;
            event->type = e.type == SDL_KEYDOWN ? PlatformEventKeyDown : PlatformEventKeyUp;
            event->key = vk;
            return true;
        }
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
                event->type = PlatformEventQuit;
                return true;
            case SDL_WINDOWEVENT_MINIMIZED:
                event->type = PlatformEventMinimized;
                return true;
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_MAXIMIZED:
                event->type = PlatformEventRestored;
                return true;
            // SDL sends this one for size changes made by the program too, not just for those made
            // by the user.
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                event->type = PlatformEventResized;
                event->width = e.window.data1;
                event->height = e.window.data2;
                return true;
            default:
                continue;
            }
        default:
            continue;
        }
    }
    return false;
}
