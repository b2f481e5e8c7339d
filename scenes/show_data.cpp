// The show's data files, gathered from the tables of those who load them.
#include "scenes/show_data.h"

#include "runtime/music.h"
#include "scenes/model_scenes.h"
#include "scenes/show_textures.h"

std::vector<const char*> ShowDataFiles() {
    std::vector<const char*> files{ShowTrackPath};
    for (int slot = 0; slot < ShowTextures.count; ++slot) files.push_back(ShowTextures.files[slot].path);
    for (const char* model : ShowModelFiles) files.push_back(model);
    return files;
}
