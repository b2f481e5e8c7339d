// Where the sound system gives no report of its output latency (Windows through SDL's drivers):
// the device's clock falls back to its estimate from the buffer size.
#include "platform/sound_internal.h"

bool SoundStartLatencyReport(const char*) { return false; }
void SoundStopLatencyReport() {}
