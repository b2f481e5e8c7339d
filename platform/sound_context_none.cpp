// Where there is no browser audio context (the desktop builds): the Device output is SDL's device.
#include "platform/sound_internal.h"

bool SoundOpenContext() { return false; }
void SoundCloseContext() {}
void SoundContextFollowStream() {}
double SoundContextHeardFrame() { return 0.0; }
bool SoundContextRunning() { return false; }
double SoundContextLatencyMs() { return -1.0; }
void SoundContextSetMuted(bool) {}
