// The page's events, the browser's frame loop and the browser's delay from a drawn frame to the
// screen, through Emscripten.
#include "platform/web/page.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <cstring>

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

// The delay from an animation frame's time to the moment its picture is on the screen, learned from
// the browser's own reports: twice a second a one-character mark (black, 1 px, in the corner of the
// black bars) is added in the frame's callback, and the browser's Element Timing entry for it says
// when the frame that first painted it was presented. The median of the last 9 reports is used;
// before the first report (or in a browser without Element Timing) the delay is taken as three
// animation-frame intervals (the median of the last 15), the depth of a compositor's pipeline.
// The state lives in Module.zuvFrames, written here alone.
EM_JS(void, ZuvFrameBegan, (double time), {
    var f = Module['zuvFrames'];
    if (!f) {
        f = Module['zuvFrames'] = {time: time, intervals: [], delays: [], marks: {}, next: 0, lastMark: -1e9,
                                   observer: null};
        if (typeof PerformanceObserver === 'function' && PerformanceObserver.supportedEntryTypes &&
            PerformanceObserver.supportedEntryTypes.indexOf('element') >= 0) {
            f.observer = new PerformanceObserver(function (list) {
                list.getEntries().forEach(function (entry) {
                    var mark = f.marks[entry.identifier];
                    if (!mark) return;
                    delete f.marks[entry.identifier];
                    mark.element.remove();
                    var shown = entry.renderTime || 0;
                    var delay = shown - mark.time;
                    if (shown > 0 && delay >= 0 && delay < 1000) {
                        f.delays.push(delay);
                        if (f.delays.length > 9) f.delays.shift();
                    }
                });
            });
            f.observer.observe({type: 'element', buffered: false});
        }
        return;
    }
    var interval = time - f.time;
    f.time = time;
    if (interval > 0 && interval < 1000) {
        f.intervals.push(interval);
        if (f.intervals.length > 15) f.intervals.shift();
        // The display's interval: the shortest seen, let go slowly (by half in about 23 s at
        // 60 Hz), so that a page late for many frames in a row still knows the display's pace.
        if (interval >= 4) f.shortest = Math.min(interval, (f.shortest || interval) * 1.0005);
    }
    if (f.observer && time - f.lastMark >= 500 && document.body) {
        f.lastMark = time;
        var id = 'zuv-frame-' + (f.next++);
        var element = document.createElement('span');
        element.setAttribute('elementtiming', id);
        element.setAttribute('aria-hidden', 'true');
        element.style.cssText = 'position:fixed;left:0;top:0;z-index:100;font:1px monospace;color:#000;' +
                                'pointer-events:none;user-select:none';
        element.textContent = '.';
        f.marks[id] = {time: time, element: element};
        document.body.appendChild(element);
        // A mark never reported (the page hidden meanwhile) is not kept.
        for (var key in f.marks) {
            if (time - f.marks[key].time > 3000) { f.marks[key].element.remove(); delete f.marks[key]; }
        }
    }
});

EM_JS(double, ZuvFrameOnScreenMs, (), {
    var f = Module['zuvFrames'];
    if (!f) return 0;
    function median(values) {
        var sorted = values.slice().sort(function (a, b) { return a - b; });
        return sorted[sorted.length >> 1];
    }
    var delay;
    if (f.delays.length) delay = median(f.delays);
    else delay = 3 * (f.intervals.length ? median(f.intervals) : 1000 / 60);
    return f.time + delay;
});

EM_JS(double, ZuvFrameIntervalMs, (), {
    var f = Module['zuvFrames'];
    return f && f.shortest ? f.shortest : 1000 / 60;
});
// clang-format on

double PlatformPageFrameIntervalMs() { return ZuvFrameIntervalMs(); }

void PlatformPageEvent(const char* name, const char* detail) {
    if (detail != nullptr && *detail && (std::strcmp(name, "error") == 0 || std::strcmp(name, "muted") == 0))
        std::fprintf(stderr, "demo: %s\n", detail);
    ZuvCallPageEvent(name, detail, 0, 0.0);
}

void PlatformPageEventNumber(const char* name, double detail) { ZuvCallPageEvent(name, nullptr, 1, detail); }

namespace {
bool (*FramePass)() = nullptr;

EM_BOOL RunOnePass(double time, void*) {
    if (FramePass == nullptr) return EM_FALSE;
    ZuvFrameBegan(time);
    if (!FramePass()) {
        FramePass = nullptr;
        return EM_FALSE;
    }
    return EM_TRUE;
}
}  // namespace

void PlatformRunFrameLoop(bool (*pass)()) {
    FramePass = pass;
    // One pass per animation frame, given the frame's time; main's stack is kept.
    emscripten_request_animation_frame_loop(RunOnePass, nullptr);
    emscripten_exit_with_live_runtime();
}

double PlatformPageScreenDelayMs() {
    const double delay = ZuvFrameOnScreenMs() - emscripten_get_now();
    return delay > 0.0 ? delay : 0.0;
}
