// Model scenes: the torus, the spikeball and the landscape.
#pragma once

void DrawTorusScene();
void DrawSpikeballScene();
void DrawLandscapeScene();

void RunTorusEntry();
void RunSpikeballEntry();
void RunLandscapeEntry();
