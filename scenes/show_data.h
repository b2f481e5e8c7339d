// Every file the show reads from its data/ folder: the track, the pictures and the models.
#pragma once

#include <vector>

// The paths as the loaders open them ("data/..."), relative to the working directory: the
// track first, then the pictures in slot order, then the models in load order.
std::vector<const char*> ShowDataFiles();
