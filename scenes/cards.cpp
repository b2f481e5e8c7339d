// Placeholder until the overlay cards land: an empty card list.
#include "runtime/composer.h"
#include "scenes/cards.h"

void DrawCard(TextureSlot) {}
const OverlayEntry OverlaySchedule[1] = {{0.0f, 0.0f, 0}};
const int OverlayScheduleCount = 0;
