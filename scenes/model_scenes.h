// Model scenes: the torus, the spikeball and the landscape, and the show's models they draw.
#pragma once

#include "model/obj_model.h"

extern ObjModel TorusModel;
extern ObjModel SpikeballModel;
extern ObjModel LandscapeModel;
extern ObjModel TwisterModel;

// Loads the four models of the show in their fixed order.
void LoadShowModels();

void DrawTorusScene();
void DrawSpikeballScene();
void DrawLandscapeScene();

void RunTorusEntry();
void RunSpikeballEntry();
void RunLandscapeEntry();
