// The page's events, the browser's frame loop and the audio context's state, through Emscripten.
#include "platform/web/page.h"

#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <cstring>

#include "platform/sound_internal.h"

// JavaScript, which clang-format would take for C++ (=== becomes == =).
// clang-format off
EM_JS(void, ZuvCallPageEvent, (const char* name, const char* detail, int isNumber, double number), {
    if (typeof Module['zuvEvent'] !== 'function') return;
    try {
        Module['zuvEvent'](UTF8ToString(name), isNumber ? number : (detail ? UTF8ToString(detail) : ""));
    } catch (e) {
        err("demo: the page's zuvEvent failed: " + e);
    }
});

EM_JS(int, ZuvAudioContextRunning, (), {
    var sdl = Module['SDL2'];
    var context = sdl && sdl.audioContext;
    return context && context.state === 'running' ? 1 : 0;
});
// clang-format on

void PlatformPageEvent(const char* name, const char* detail) {
    if (detail != nullptr && *detail && (std::strcmp(name, "error") == 0 || std::strcmp(name, "muted") == 0))
        std::fprintf(stderr, "demo: %s\n", detail);
    ZuvCallPageEvent(name, detail, 0, 0.0);
}

void PlatformPageEventNumber(const char* name, double detail) { ZuvCallPageEvent(name, nullptr, 1, detail); }

namespace {
bool (*FramePass)() = nullptr;

void RunOnePass() {
    if (FramePass != nullptr && !FramePass()) {
        FramePass = nullptr;
        emscripten_cancel_main_loop();
    }
}
}  // namespace

void PlatformRunFrameLoop(bool (*pass)()) {
    FramePass = pass;
    // Frames at the display's pace (fps 0: requestAnimationFrame); main's stack is kept.
    emscripten_set_main_loop(RunOnePass, 0, 1);
}

bool PlatformSoundPlaying() { return Sound.device != 0 && ZuvAudioContextRunning() != 0; }

void PlatformSoundKeepClockSilent() {
    if (Sound.device == 0) return;
    SoundStream& s = Sound.stream;
    const int64_t nowNs = SoundNowNs();
    const double heard = s.open ? SoundCurrentFrame(&s, nowNs) : 0.0;
    if (Sound.latency.reporting) SoundStopLatencyReport();
    Sound.latency.reporting = false;
    SDL_CloseAudioDevice(Sound.device);
    Sound.device = 0;
    Sound.output = SoundOutputSilent;
    if (!s.open) return;
    s.anchorFrame = heard;
    s.anchorTimeNs = nowNs;
    s.nextFrame = int64_t(heard);
    s.anchorRunning = s.started && !s.paused;
}
