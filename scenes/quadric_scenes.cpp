// Quadric scenes: the textured sphere (0-25 s), the ring tunnel (38-49.01 s) and the twin
// spheres (89.5-110 s), all drawn with one shared GLU quadric.
//
// Animation values are computed in double precision from the float clock and float constants;
// what goes to the float entry points of OpenGL is rounded to float, what goes to GLU stays double.
#include "scenes/quadric_scenes.h"

#include "common/opengl.h"

#include <cmath>

#include "runtime/music.h"
#include "scenes/show_textures.h"

namespace {

// The module's one piece of state: the GLU quadric all three scenes draw with; null when GLU could
// not make one, and every quadric drawing is then skipped.
GLUquadric* Quadric = nullptr;

// Float constants as their 32-bit values, widened.
const double SphereTumbleRateX = 0.07692308f;  // nearest float to 1/13
const double SphereSpinRate = 0.025f;
const double SpherePerspectiveNear = 0.1f;
const double TunnelAlphaScale = 1.4f;
const double TwinPairRate = 0.1f;
const double TwinSpinRate = 0.05f;
const double TwinSphereRadius = 1.8f;

}  // namespace

void CreateQuadric() {
    // Every run of the startup sequence (each F1 toggle) makes a new quadric; the previous one
    // holds no resources of the old context and is released.
    if (Quadric) gluDeleteQuadric(Quadric);
    Quadric = gluNewQuadric();
    if (!Quadric) return;
    gluQuadricNormals(Quadric, GLU_SMOOTH);
    gluQuadricTexture(Quadric, GL_TRUE);
}

void DrawTexturedSphere(TextureSlot slot, int fieldOfView) {
    const double t = Music.frame.timeMs;
    const double r = Music.frame.beatRamp;

    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -6.0f);
    gluPerspective(static_cast<double>(fieldOfView),
                   static_cast<double>(DesignWidth) / static_cast<double>(DesignHeight),
                   SpherePerspectiveNear, 100.0);

    if (t < 13000.0) {
        glRotatef(static_cast<float>(30.0 - t * SphereTumbleRateX), 1.0f, 0.0f, 0.0f);
        glRotatef(static_cast<float>(t * 0.125), 0.0f, 1.0f, 0.0f);
        glRotatef(static_cast<float>(t * -0.0625), 0.0f, 0.0f, 1.0f);
    }

    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, SlotTexture(slot));
    glEnable(GL_BLEND);

    if (t > 13000.0) {
        glRotatef(static_cast<float>(r * 50.0), 1.0f, 0.0f, 0.0f);
        glRotatef(static_cast<float>(t * SphereSpinRate + r * 10.0), 0.0f, 1.0f, 1.0f);
        glRotatef(static_cast<float>(r * 30.0), 1.0f, 0.0f, 0.0f);
        glColor4f(1.0f, 1.0f, 1.0f, static_cast<float>(1.0 - r));
    }

    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    if (Quadric) gluSphere(Quadric, 3.0, 32, 32);
}

void DrawRingTunnelScene() {
    const double t = Music.frame.timeMs;
    const double r = Music.frame.beatRamp;

    glDisable(GL_TEXTURE_2D);
    glLoadIdentity();

    const double a = t * ClockDegreesToRadians;
    const double b = a * 0.05;
    gluLookAt(5.0 * std::sin(b + 0.5 * r), std::cos(a * 0.08333333333333333) + 8.0,
              8.0 * std::cos(b - 0.25 * r),  //
              0.0, -1.0, 0.0,                //
              0.0, -1.0, 0.0);

    glColor4f(1.0f, 0.0f, 1.0f, 1.0f);
    GLUquadric* quadric = Quadric;
    for (int z = 5; z >= -5; z -= 2) {
        glPushMatrix();
        glTranslatef(0.0f, 0.0f, static_cast<float>(z));
        if (quadric) gluPartialDisk(quadric, 1.5, 2.0, 64, 1, 0.0, 360.0);
        glPopMatrix();
    }

    glTranslatef(0.0f, 0.0f, -10.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDisable(GL_DEPTH_TEST);
    glColor4f(0.0f, 1.0f, 1.0f, static_cast<float>(r * TunnelAlphaScale));
    if (quadric) gluCylinder(quadric, 0.5, 0.5, 20.0, 16, 16);
    glDisable(GL_BLEND);
}

void DrawTwinSpheresScene() {
    const double t = Music.frame.timeMs;
    const double r = Music.frame.beatRamp;

    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -12.0f);
    glRotatef(static_cast<float>(t * TwinPairRate - r * 40.0), 0.0f, 1.0f, 0.0f);

    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, SlotTexture(PelwinSlot));
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);

    GLUquadric* quadric = Quadric;
    glPushMatrix();
    glTranslatef(-2.5f, 1.0f, 0.0f);
    glRotatef(static_cast<float>(t * TwinSpinRate), 0.0f, 1.0f, 0.0f);
    if (quadric) gluSphere(quadric, TwinSphereRadius, 32, 32);
    glPopMatrix();

    glPushMatrix();
    glTranslatef(2.5f, -1.0f, 0.0f);
    glRotatef(static_cast<float>(t * -TwinSpinRate), 0.0f, 1.0f, 0.0f);
    if (quadric) gluSphere(quadric, TwinSphereRadius, 32, 32);
    glPopMatrix();

    glDisable(GL_TEXTURE_2D);
}

void DrawSphereScene() { DrawTexturedSphere(TunnelSlot, 90); }
