// Placeholder until the model scenes land.
#include "scenes/model_scenes.h"

void DrawTorusScene() {}
void DrawSpikeballScene() {}
void DrawLandscapeScene() {}
void RunTorusEntry() {}
void RunSpikeballEntry() {}
void RunLandscapeEntry() {}
