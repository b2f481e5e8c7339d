// The browser's report of the sound's output latency: the audio context's outputLatency (the time
// from its output to the speaker, where the browser knows it) plus its baseLatency (its own
// processing), read every 100 ms. SDL's Emscripten driver hands the show's samples to a script
// processor of that context, whose buffers the device's estimate covers already; the report
// replaces that estimate with the browser's figure for the rest.
#include <emscripten.h>
#include <emscripten/eventloop.h>

#include <cstring>

#include "platform/sound_internal.h"

// JavaScript, which clang-format would take for C++ (=== becomes == =).
// clang-format off
EM_JS(double, ZuvAudioOutputLatencyMs, (), {
    var sdl = Module['SDL2'];
    var context = sdl && sdl.audioContext;
    if (!context || context.state !== 'running') return -1;
    var output = typeof context.outputLatency === 'number' ? context.outputLatency : 0;
    var base = typeof context.baseLatency === 'number' ? context.baseLatency : 0;
    if (output <= 0 && base <= 0) return -1;
    return 1000 * (output + base);
});
// clang-format on

namespace {
constexpr double ReportIntervalMs = 100.0;
long ReportTimer = 0;
int DeviceBufferFrames = 0;

void Report(void*) {
    const double browserMs = ZuvAudioOutputLatencyMs();
    if (browserMs < 0.0) return;
    // The script processor's buffer being played and the one queued, then the browser's part.
    const double bufferMs = 2000.0 * DeviceBufferFrames / double(Sound.mixRate);
    SoundNoteOutputLatency(bufferMs + browserMs);
}
}  // namespace

bool SoundStartLatencyReport(const char* driver) {
    if (driver == nullptr || std::strcmp(driver, "emscripten") != 0) return false;
    DeviceBufferFrames = Sound.deviceBufferFrames;
    ReportTimer = emscripten_set_interval(Report, ReportIntervalMs, nullptr);
    return true;
}

void SoundStopLatencyReport() {
    if (ReportTimer != 0) emscripten_clear_interval(ReportTimer);
    ReportTimer = 0;
}
