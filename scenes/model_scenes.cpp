// Model scenes: the torus (25-38 s), the spikeball (110-115 s) and the landscape (from 115 s),
// each textured with the tunnel picture (TunnelSlot) and moved by the music clock and the beat
// ramp.
#include "scenes/model_scenes.h"

#include "common/opengl.h"

#include <cmath>
#include <thread>

#include "model/obj_model.h"
#include "runtime/music.h"
#include "scenes/show_textures.h"
#include "system/threads.h"

namespace {

// Everything the model scenes own: the show's four models (the twister is loaded but never drawn)
// and the worker that reads them ahead. The worker writes the models; the main thread reads them
// only after joining it.
struct ShowModelState {
    ObjModel torus;
    ObjModel spikeball;
    ObjModel landscape;
    ObjModel twister;
    std::thread reader;
};

ShowModelState ShowModels;

void BeginModelScene() {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, SlotTexture(TunnelSlot));
    glLoadIdentity();
}

}  // namespace

void DrawTorusScene() {
    BeginModelScene();
    const double t = Music.frame.timeMs;
    const double b = Music.frame.beatRamp;
    // At depth 44 on a beat, receding toward 62 as the ramp rises.
    glTranslatef(0.0f, 0.0f, static_cast<float>(-44.0 - 18.0 * b));
    glRotatef(static_cast<float>(t * static_cast<double>(0.1f)), 0.0f, 1.0f, 1.0f);
    glRotatef(static_cast<float>(b * 50.0), 0.0f, 1.0f, 0.0f);
    glRotatef(static_cast<float>(t * static_cast<double>(-0.14285715f)), 1.0f, 0.0f, 0.0f);
    glScalef(0.5f, 0.7f, 0.6f);
    DrawObjModel(&ShowModels.torus);
}

void DrawSpikeballScene() {
    BeginModelScene();
    const double t = Music.frame.timeMs;
    const double b = Music.frame.beatRamp;
    // At depth 20 on a beat, rushing toward the viewer as the ramp rises.
    glTranslatef(0.0f, 0.0f, static_cast<float>(15.0 * b - 20.0));
    glRotatef(static_cast<float>(t * static_cast<double>(0.1f)), 0.0f, 0.0f, 1.0f);
    glRotatef(static_cast<float>(t * static_cast<double>(0.05f)), 0.0f, 1.0f, 0.0f);
    glRotatef(static_cast<float>(t * static_cast<double>(0.06666667f)), 1.0f, 1.0f, 0.0f);
    DrawObjModel(&ShowModels.spikeball);
}

void DrawLandscapeScene() {
    BeginModelScene();
    const double b = Music.frame.beatRamp;
    // Applied before the camera, so it acts in eye space: the scene comes 3 units nearer.
    glTranslatef(0.0f, 0.0f, 3.0f);
    const double x = Music.frame.timeMs * ClockDegreesToRadians;
    // The eye hovers about 20 units above the centre, lifted by the beat, and swings +-5 in x
    // and +-16 in z.
    gluLookAt(5.0 * std::sin(x * 0.07692307692307693), std::sin(x * 0.08333333333333333) + 2.0 * b + 20.0,
              16.0 * std::sin(x * 0.05), 0.0, -1.0, 0.0, 0.0, -1.0, 0.0);
    glRotatef(20.0f, 1.0f, 0.0f, 0.0f);
    glRotatef(20.0f, 0.0f, 1.0f, 0.0f);
    DrawObjModel(&ShowModels.landscape);
}

namespace {

void ReadShowModels() {
    LoadObjModel(&ShowModels.torus, ShowModelFiles[0]);
    LoadObjModel(&ShowModels.spikeball, ShowModelFiles[1]);
    LoadObjModel(&ShowModels.landscape, ShowModelFiles[2]);
    LoadObjModel(&ShowModels.twister, ShowModelFiles[3]);
}

}  // namespace

const char* const ShowModelFiles[ShowModelCount] = {"data/3d/torus.obj", "data/3d/spikeball.obj",
                                                    "data/3d/landskap.obj", "data/3d/twister.obj"};

void PrepareShowModels() {
    if (ShowModels.reader.joinable()) return;
    ShowModels.reader = std::thread([] {
        SystemLowerThreadPriority();
        ReadShowModels();
    });
}

void LoadShowModels() {
    if (ShowModels.reader.joinable()) {
        ShowModels.reader.join();
        return;
    }
    ReadShowModels();
}

void DropPreparedShowModels() {
    if (ShowModels.reader.joinable()) ShowModels.reader.join();
}
