// The sound server's own report of the output latency, on systems with PulseAudio (or PipeWire's
// PulseAudio service). SDL plays into the server but does not say how long its stream takes to be
// heard, so a connection of our own asks the server, every 100 ms, for the latency of this
// process's playback stream: the data queued for it in the server plus the sink's own delay. Each
// answer is handed to the device's clock (SoundNoteOutputLatency), which takes the instant it
// arrived. Everything here runs on the client library's own thread.
#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/sound_internal.h"

namespace {

constexpr pa_usec_t QueryIntervalUs = 100000;

struct PulseLatencyQuery {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_time_event* timer = nullptr;
    bool queryPending = false;
};

PulseLatencyQuery Query;

void OnSinkInput(pa_context*, const pa_sink_input_info* info, int eol, void*) {
    if (eol != 0 || info == nullptr) {
        Query.queryPending = false;
        return;
    }
    if (info->corked) return;
    const char* pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
    if (pid == nullptr || std::strtol(pid, nullptr, 10) != long(getpid())) return;
    SoundNoteOutputLatency(double(info->buffer_usec + info->sink_usec) * 1e-3);
}

void OnTimer(pa_mainloop_api*, pa_time_event*, const struct timeval*, void*) {
    if (!Query.queryPending && pa_context_get_state(Query.context) == PA_CONTEXT_READY) {
        pa_operation* op = pa_context_get_sink_input_info_list(Query.context, OnSinkInput, nullptr);
        if (op != nullptr) {
            Query.queryPending = true;
            pa_operation_unref(op);
        }
    }
    pa_context_rttime_restart(Query.context, Query.timer, pa_rtclock_now() + QueryIntervalUs);
}

void OnContextState(pa_context* context, void*) {
    if (pa_context_get_state(context) == PA_CONTEXT_READY && Query.timer == nullptr)
        Query.timer = pa_context_rttime_new(context, pa_rtclock_now() + QueryIntervalUs, OnTimer, nullptr);
}

}  // namespace

bool SoundStartLatencyReport(const char* driver) {
    // SDL's "pulseaudio" driver, and its "pipewire" one, whose streams PipeWire's PulseAudio service
    // lists as well (when it runs).
    if (driver == nullptr || (std::strcmp(driver, "pulseaudio") != 0 && std::strcmp(driver, "pipewire") != 0))
        return false;
    Query.loop = pa_threaded_mainloop_new();
    if (Query.loop == nullptr) return false;
    Query.context = pa_context_new(pa_threaded_mainloop_get_api(Query.loop), "ZUV latency");
    bool started = Query.context != nullptr;
    if (started) {
        pa_context_set_state_callback(Query.context, OnContextState, nullptr);
        started = pa_context_connect(Query.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
                  pa_threaded_mainloop_start(Query.loop) >= 0;
    }
    if (!started) SoundStopLatencyReport();
    return started;
}

void SoundStopLatencyReport() {
    if (Query.loop != nullptr) pa_threaded_mainloop_stop(Query.loop);
    if (Query.context != nullptr) {
        if (Query.timer != nullptr) pa_threaded_mainloop_get_api(Query.loop)->time_free(Query.timer);
        pa_context_disconnect(Query.context);
        pa_context_unref(Query.context);
    }
    if (Query.loop != nullptr) pa_threaded_mainloop_free(Query.loop);
    Query = PulseLatencyQuery{};
}
