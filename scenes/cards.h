// Overlay cards: full-width pictures added over the finished frame.
#pragma once

#include "common/demo_types.h"

void DrawCard(TextureSlot slot);
// OverlaySchedule itself is declared in runtime/composer.h, which walks it.
