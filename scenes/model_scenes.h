// Model scenes: the torus, the spikeball and the landscape, and the show's models they draw.
#pragma once

#include "model/obj_model.h"

// The files of the four models, in the order they load: the torus, the spikeball, the landscape
// and the twister.
constexpr int ShowModelCount = 4;
extern const char* const ShowModelFiles[ShowModelCount];

// Starts reading the four models on a worker thread (the loader makes no OpenGL call), so that
// they load while the context is made. Nothing happens when a read is already under way.
void PrepareShowModels();
// Loads the four models of the show in their fixed order, or waits for the read PrepareShowModels
// started; the models are complete when it returns.
void LoadShowModels();
// Waits for a read under way (a startup that stops before loading); the models stay as read.
void DropPreparedShowModels();

void DrawTorusScene();
void DrawSpikeballScene();
void DrawLandscapeScene();
