// The show in a browser (the web build's program): the desktop's options from the page's address,
// the shell's passes called once per display frame, the page told what happens through its
// events. The page asks the fullscreen question itself and answers through ZuvAnswer; until then
// the show draws black and plays nothing. With --at MS the show draws that instant as demo-render
// --at draws it (the same playthrough to it), presents it and holds it.
#include "common/opengl.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/data_location.h"
#include "app/demo_options.h"
#include "app/options.h"
#include "app/playthrough.h"
#include "app/shell.h"
#include "common/band.h"
#include "common/canvas.h"
#include "common/demo_types.h"
#include "platform/platform.h"
#include "platform/sound.h"
#include "platform/web/page.h"
#include "runtime/music.h"
#include "scenes/timeline.h"

namespace {

// How long after the answer the browser may take to let the sound play before the show goes on
// muted (resuming the audio context completes later than the click).
constexpr double SoundGraceSeconds = 1.5;
// demo-render's bound for --at.
constexpr long MaxInstantMs = 3600000;

// The web program's own state: written by main, the passes and the page's calls alone.
struct WebShowState {
    ShowSettings settings;
    bool begun = false;         // BeginShow succeeded
    bool answered = false;      // ZuvAnswer came
    bool started = false;       // the music was let go
    bool soundDecided = false;  // playing, or given up for the silent clock
    bool ended = false;         // the show reached its end or was ended, and waits for the page
    std::chrono::steady_clock::time_point startedAt;
    int atMs = -1;  // --at: the instant drawn and held
};
WebShowState Web;

const char* EndName(ShowEnd end) {
    switch (end) {
    case ShowEndFinished:
        return "end";
    case ShowEndEscape:
        return "escape";
    case ShowEndClosed:
        return "closed";
    case ShowEndFailed:
        return "failed";
    default:
        return "end";
    }
}

// The music let go once the show has begun and the page has answered.
void StartWhenAnswered() {
    if (!Web.begun || !Web.answered || Web.started) return;
    Web.started = true;
    Web.startedAt = std::chrono::steady_clock::now();
    SetMusicPaused(false);
    PlatformPageEvent("started", "");
    if (Web.settings.mute) {
        Web.soundDecided = true;
    } else if (SoundActiveOutput() != SoundOutputDevice) {
        Web.soundDecided = true;
        PlatformPageEvent("muted", "no sound device could be opened; the show plays muted");
    }
}

// Whether the browser plays the sound yet; after the grace time the show goes on muted.
void WatchSound() {
    if (!Web.started || Web.soundDecided) return;
    if (SoundOutputPlaying()) {
        Web.soundDecided = true;
        return;
    }
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Web.startedAt).count();
    if (waited < SoundGraceSeconds) return;
    Web.soundDecided = true;
    SoundSwitchToSilent();
    PlatformPageEvent("muted", "the browser did not let the sound play; the show plays muted");
}

// Before the answer: the window's events taken (a resize still moves the canvas), black shown.
void DrawWaiting() {
    PlatformEvent event;
    while (PlatformPollEvent(&event)) HandleWindowEvent(event);
    FinishLoopPass();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    PlatformPresent(BandRows(CurrentCanvas.height));
}

bool ShowPass() {
    StartWhenAnswered();
    if (!Web.started || Web.ended) {
        DrawWaiting();
        return true;
    }
    WatchSound();
    if (RunShowPass()) return true;
    const ShowEnd end = ShowEndReason();
    if (end == ShowEndFinished || end == ShowEndEscape) {
        // Kept, held where it ended, for the end screen's "play again" and "continue".
        Web.ended = true;
        SetMusicPaused(true);
        PlatformPageEvent("ended", EndName(end));
        return true;
    }
    EndShow();  // the sound stops, the window goes
    PlatformPageEvent("ended", EndName(end));
    return false;
}

// --at: the instant drawn once, then presented again each display frame (the page's canvas may be
// redrawn at any time), the window's events taken.
bool HoldPass() {
    PlatformEvent event;
    while (PlatformPollEvent(&event)) HandleWindowEvent(event);
    FinishLoopPass();
    PlatformPresent(BandRows(CurrentCanvas.height));
    return true;
}

bool DrawInstant() {
    bool drawn = false;
    RenderShowInstants({Web.atMs}, PlaythroughFps, [&](int, bool) {
        drawn = true;
        return true;
    });
    if (!drawn) return false;
    PlatformPresent(BandRows(CurrentCanvas.height));
    PlatformPageEventNumber("drawn", Web.atMs);
    return true;
}

// Takes --at MS (or --at=MS) out of the arguments. False with the message when its value is wrong.
bool TakeInstant(std::vector<char*>* args, int* atMs) {
    for (size_t i = 1; i < args->size(); ++i) {
        std::string value;
        size_t taken = 0;
        const char* word = (*args)[i];
        if (std::strcmp(word, "--at") == 0) {
            if (i + 1 >= args->size()) {
                std::fprintf(stderr, "demo: --at wants a value\n");
                return false;
            }
            value = (*args)[i + 1];
            taken = 2;
        } else if (std::strncmp(word, "--at=", 5) == 0) {
            value = word + 5;
            taken = 1;
        } else {
            continue;
        }
        long ms = 0;
        if (!ParseWholeNumber(value, 0, MaxInstantMs, &ms)) {
            std::fprintf(stderr, "demo: --at wants whole milliseconds from 0 to %ld, not \"%s\"\n",
                         MaxInstantMs, value.c_str());
            return false;
        }
        *atMs = int(ms);
        args->erase(args->begin() + long(i), args->begin() + long(i + taken));
        --i;
    }
    return true;
}

}  // namespace

// The page's answer to its question (from the click on Yes or No, after it resumed the audio
// context and, for Yes, went fullscreen itself): the music starts.
// Fullscreen or not is the page's to make: the answer itself is not needed here.
extern "C" void ZuvAnswer() {
    if (Web.atMs >= 0) return;
    Web.answered = true;
    StartWhenAnswered();
}

// The music clock of the frame drawn last, for the page's player and tests.
extern "C" double ZuvMusicTimeMs() { return double(Music.frame.timeMs); }
// The music heard when the last frame was drawn (the clock without its lead): where a link or a
// "continue" takes the show.
extern "C" double ZuvHeardMs() { return double(HeardMusicTimeMs()); }
extern "C" int ZuvShowLengthMs() { return ShowEndMs; }
// The canvas the show draws at now (the pace's choice, or size=).
extern "C" int ZuvCanvasWidth() { return CurrentCanvas.width; }
extern "C" int ZuvCanvasHeight() { return CurrentCanvas.height; }
extern "C" int ZuvPaused() { return Web.started && ShowIsPaused() ? 1 : 0; }

// The page's player: its controls and the keys it hands on to the show (Windows virtual-key codes,
// as the desktop's window gives them).
extern "C" void ZuvKey(int key, int down) {
    PlatformEvent event{};
    event.type = down ? PlatformEventKeyDown : PlatformEventKeyUp;
    event.key = key;
    HandleWindowEvent(event);
}
extern "C" void ZuvSetPaused(int paused) { RequestShowPause(paused != 0); }
extern "C" void ZuvSeek(double ms) {
    const double end = double(ShowEndMs) - 1.0;
    RequestShowSeek(float(ms < 0.0 ? 0.0 : ms > end ? end : ms));
}
extern "C" void ZuvSetMuted(int muted) { SoundSetMuted(muted != 0); }
extern "C" void ZuvSetLoop(int loop) { SetShowLoop(loop != 0); }
extern "C" void ZuvEnd() { RequestShowEnd(); }
// After the end screen: from the start again, or on from where the show was ended.
extern "C" void ZuvContinue(int fromStart) {
    if (!Web.ended) return;
    Web.ended = false;
    if (fromStart) RestartPlaythrough();
    ContinueShow();
}

// The scenes' windows as the page's chapters: "start end;start end;..." in ms (the last end is the
// show's end).
extern "C" const char* ZuvChapters() {
    static std::string text;
    text.clear();
    for (int i = 0; i < SceneScheduleCount; ++i) {
        const double start = SceneSchedule[i].startMs;
        const double end = i + 1 < SceneScheduleCount ? SceneSchedule[i + 1].startMs : ShowEndMs;
        text += std::to_string(long(start)) + " " + std::to_string(long(end)) + ";";
    }
    return text.c_str();
}

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    int atMs = -1;
    if (!TakeInstant(&args, &atMs)) {
        PlatformPageEvent("error", "The address holds a wrong --at (see the console).");
        return 2;
    }
    ShowSettings settings;
    int exitStatus = 0;
    if (!ReadShowSettings(int(args.size()), args.data(), &settings, &exitStatus)) {
        if (exitStatus != 0)
            PlatformPageEvent("error", "The address holds a wrong option (see the console).");
        return exitStatus;
    }
    if (!FindShowData("demo", argv[0])) {
        PlatformPageEvent("error", "The show's data folder is missing from the site.");
        return 1;
    }
    // The page asks the question; the canvas is the page's size for it in device pixels, or less
    // where that does not hold the display's rate (as on the desktop).
    settings.window = WindowWindowed;
    Web.atMs = atMs;
    if (atMs >= 0) {
        // As demo-render --at: its default size, the manual clock, the same playthrough.
        if (settings.size.kind != SizeExact) settings.size = {SizeExact, DesignWidth, DesignHeight};
        settings.manualClock = true;
        settings.startMs = 0;
        settings.loop = false;
    }
    Web.settings = settings;
    if (!BeginShow(settings)) return 1;  // the message went to the page
    Web.begun = true;
    // Held until the page's answer, which may come at once: the page answers a question asked
    // while the data loaded as soon as it hears "ready".
    if (atMs < 0) SetMusicPaused(true);
    PlatformPageEvent("ready", "");
    if (atMs >= 0) {
        if (!DrawInstant()) {
            PlatformPageEvent("error", "The instant could not be drawn.");
            return 1;
        }
        PlatformRunFrameLoop(HoldPass);
        return 0;
    }
    StartWhenAnswered();  // an answer that came while the show was starting
    PlatformRunFrameLoop(ShowPass);
    return 0;
}
