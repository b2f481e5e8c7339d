// Application shell: the window, its context, the main loop.
#pragma once

#include "app/output_size.h"

// The shell's state, written by the shell alone (its window events, the loop, the fullscreen
// toggle); everyone else reads it through Shell.
struct ShellState {
    bool IsActive = true;              // the window is not minimised
    bool IsFullscreen = true;          // the window runs fullscreen, cursor hidden
    bool KeyDown[256] = {};            // by Windows virtual-key code
    bool keySeenByPass[256] = {};      // a loop pass has run since the key went down
    bool keyReleasePending[256] = {};  // released before any pass saw it
    // The canvas size the window's show is drawn at, from the command line: taken up when the
    // window is created and whenever it changes size.
    SizeRequest canvasRequest = {SizeDefault, 0, 0};
    bool toldSoftware = false;   // the software renderer's note was written
    bool canvasResized = false;  // a new canvas since the last pass: its contents are undefined
    bool toldRefused = false;    // the refused --size's note was written
};
extern const ShellState& Shell;

enum WindowChoice { WindowAsk, WindowFullscreen, WindowWindowed };

// How the show runs, from the command line.
struct ShowSettings {
    WindowChoice window = WindowAsk;  // asking is the default
    bool loop = false;                // the end of the show starts it again from 0
    int startMs = 0;                  // music time to begin at, as a playthrough reaches it
    bool mute = false;                // silent, on the same clock
    bool vsync = true;
    // Moves the picture this many ms later against the sound (negative: earlier), for a display
    // that delays its picture (give its delay negated) or one's own taste.
    int avOffsetMs = 0;
    // The canvas: SizeDefault is the window's pixels, or the design size on a software renderer.
    SizeRequest size = {SizeDefault, 0, 0};
    // The clock moves only as a playthrough steps it, without sound: for drawing one instant as
    // demo-render draws it (the web build's --at).
    bool manualClock = false;
    bool reduceFlashing = false;  // --reduce-flashing: SetFlashReduction
};

bool CreateDemoWindow(const char* title, int width, int height, bool fullscreen);
void DestroyDemoWindow();
// Records one window event in the shell state (KeyDown, IsActive, quit request).
// Returns false for a quit request.
struct PlatformEvent;
bool HandleWindowEvent(const PlatformEvent& event);
// Called at the end of every loop pass that found no message: releases keys let go meanwhile.
void FinishLoopPass();

// Why the show's loop ended.
enum ShowEnd { ShowEndNone, ShowEndFinished, ShowEndEscape, ShowEndClosed, ShowEndFailed };

// The program in three steps, for a host that runs the loop itself (a browser calls one pass per
// display frame). BeginShow: the question (unless told), the window and the show's start-up, then
// the --start playthrough; false (with the message shown) when the window or its context could not
// be made. RunShowPass: the waiting window events, then one frame and the keys; false when the show
// ends (ShowEndReason says why). EndShow: the frame statistics, then the music, window and video
// closed; returns the exit status as DemoMain does.
bool BeginShow(const ShowSettings& settings);
bool RunShowPass();
ShowEnd ShowEndReason();
int EndShow();

// A host's own controls (the page's player in a browser), taken by the next pass as its keys are:
// pause or play, a seek to a music time, the end (as Escape ends it), the loop turned on or off.
void RequestShowPause(bool paused);
void RequestShowSeek(float ms);
void RequestShowEnd();
void SetShowLoop(bool loop);
bool ShowIsPaused();
// After RunShowPass ended the show by its end or by Escape, without EndShow: the show plays on from
// where its music is (a host that keeps the show to play it again or continue it).
void ContinueShow();

// The whole program: question, window, loop, shutdown. Returns the exit status: 0 when the show
// ended (its end, Escape, the window closed), 1 when the window or its context could not be made.
int DemoMain(const ShowSettings& settings);
