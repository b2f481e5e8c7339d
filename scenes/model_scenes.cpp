// Model scenes: the torus (25-38 s), the spikeball (110-115 s) and the landscape (from 115 s),
// each textured with the tunnel picture (TunnelSlot) and moved by the music clock and the beat
// ramp.
#include "scenes/model_scenes.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <thread>

#include "glow/glow.h"
#include "model/obj_model.h"
#include "platform/threads.h"
#include "runtime/music.h"
#include "runtime/texture_table.h"

ObjModel TorusModel;
ObjModel SpikeballModel;
ObjModel LandscapeModel;
ObjModel TwisterModel;

namespace {

// Glow radius, base passes and add passes of each entry; the intensity follows the bass.
const GlowSettings TorusGlow = {3.0f, 2.0f, 3.0f, 0.0f};
const GlowSettings SpikeballGlow = {4.0f, 0.0f, 3.0f, 0.0f};
const GlowSettings LandscapeGlow = {4.0f, 1.0f, 3.0f, 0.0f};

void BeginModelScene() {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, SlotTexture(TunnelSlot));
    glLoadIdentity();
}

}  // namespace

void DrawTorusScene() {
    BeginModelScene();
    const double t = MusicTimeMs;
    const double b = BeatRamp;
    // At depth 44 on a beat, receding toward 62 as the ramp rises.
    glTranslatef(0.0f, 0.0f, static_cast<float>(-44.0 - 18.0 * b));
    glRotatef(static_cast<float>(t * static_cast<double>(0.1f)), 0.0f, 1.0f, 1.0f);
    glRotatef(static_cast<float>(b * 50.0), 0.0f, 1.0f, 0.0f);
    glRotatef(static_cast<float>(t * static_cast<double>(-0.14285715f)), 1.0f, 0.0f, 0.0f);
    glScalef(0.5f, 0.7f, 0.6f);
    DrawObjModel(&TorusModel);
}

void DrawSpikeballScene() {
    BeginModelScene();
    const double t = MusicTimeMs;
    const double b = BeatRamp;
    // At depth 20 on a beat, rushing toward the viewer as the ramp rises.
    glTranslatef(0.0f, 0.0f, static_cast<float>(15.0 * b - 20.0));
    glRotatef(static_cast<float>(t * static_cast<double>(0.1f)), 0.0f, 0.0f, 1.0f);
    glRotatef(static_cast<float>(t * static_cast<double>(0.05f)), 0.0f, 1.0f, 0.0f);
    glRotatef(static_cast<float>(t * static_cast<double>(0.06666667f)), 1.0f, 1.0f, 0.0f);
    DrawObjModel(&SpikeballModel);
}

void DrawLandscapeScene() {
    BeginModelScene();
    const double b = BeatRamp;
    // Applied before the camera, so it acts in eye space: the scene comes 3 units nearer.
    glTranslatef(0.0f, 0.0f, 3.0f);
    const double x = MusicTimeMs * ClockDegreesToRadians;
    // The eye hovers about 20 units above the centre, lifted by the beat, and swings +-5 in x
    // and +-16 in z.
    gluLookAt(5.0 * std::sin(x * 0.07692307692307693), std::sin(x * 0.08333333333333333) + 2.0 * b + 20.0,
              16.0 * std::sin(x * 0.05), 0.0, -1.0, 0.0, 0.0, -1.0, 0.0);
    glRotatef(20.0f, 1.0f, 0.0f, 0.0f);
    glRotatef(20.0f, 0.0f, 1.0f, 0.0f);
    DrawObjModel(&LandscapeModel);
}

namespace {

// The worker writes the four models; the main thread reads them only after joining it.
std::thread ModelReader;

void ReadShowModels() {
    LoadObjModel(&TorusModel, "data/3d/torus.obj");
    LoadObjModel(&SpikeballModel, "data/3d/spikeball.obj");
    LoadObjModel(&LandscapeModel, "data/3d/landskap.obj");
    LoadObjModel(&TwisterModel, "data/3d/twister.obj");
}

}  // namespace

void PrepareShowModels() {
    if (ModelReader.joinable()) return;
    ModelReader = std::thread([] {
        PlatformLowerThreadPriority();
        ReadShowModels();
    });
}

void LoadShowModels() {
    if (ModelReader.joinable()) {
        ModelReader.join();
        return;
    }
    ReadShowModels();
}

void DropPreparedShowModels() {
    if (ModelReader.joinable()) ModelReader.join();
}

void RunTorusEntry() {
    DrawTorusScene();
    const double intensity = Spectrum[0] * 2.0 + static_cast<double>(0.6f);
    ApplyGlow(WithIntensity(TorusGlow, static_cast<float>(intensity)));
}

void RunSpikeballEntry() {
    DrawSpikeballScene();
    const double intensity = Spectrum[0] * 2.0 + 0.5;
    ApplyGlow(WithIntensity(SpikeballGlow, static_cast<float>(intensity)));
}

void RunLandscapeEntry() {
    DrawLandscapeScene();
    const double intensity = Spectrum[0] * 2.0 + 0.5;
    ApplyGlow(WithIntensity(LandscapeGlow, static_cast<float>(intensity)));
}
