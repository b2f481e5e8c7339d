// Placeholder until the ribbon curves land.
#include "scenes/ribbons.h"

void DrawRibbon(float, float, float, float, float, const float*) {}
void EmitRibbonSegment(float, float, float, float) {}
void RunRibbonEntry() {}
