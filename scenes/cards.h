// Overlay cards: full-width pictures added over the finished frame.
#pragma once

#include "common/demo_types.h"

void DrawCard(TextureSlot slot);
// The windows in which the cards show are the OverlaySchedule of scenes/timeline.h.
