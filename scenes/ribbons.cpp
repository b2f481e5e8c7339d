// Ribbon curves: two bands that follow a closed-form curve of sines and cosines, each the stretch
// of 30 parameter units behind a head that advances with the music clock. Nothing is stored; both
// bands are recomputed every frame and drawn as quad strips.
#include "scenes/ribbons.h"

#include "common/opengl.h"

#include <cmath>

#include "runtime/music.h"

namespace {

// Float constants as their 32-bit values, widened.
const double HeadRate = 0.025f;         // parameter units per millisecond
const double ParameterStep = 0.02f;     // 0.019999999552965164
const double TurnRate = 0.0033333334f;  // degrees per millisecond about the view axis
const double FirstBandGrowth = 0.002f;

const double ParameterToAngle = 0.10471975511965977;  // pi / 30
const double BandLength = 30.0;
// Steps of one band: 30 units at the float step of 0.02 are 1500.00003 steps, so the loop always
// runs 1501 times. The same figure bounds it, so that a clock large enough for u + step to round
// back to u cannot hold the frame forever.
const int BandSteps = 1501;
const float BandWidth = 6.0f;

const float MagentaBand[3] = {0.6f, 0.0f, 0.6f};
const float CyanBand[3] = {0.0f, 0.6f, 0.6f};

}  // namespace

Vector3 RibbonCurvePoint(double u, float xAmplitude, float yAmplitude, float zAmplitude) {
    const double a = u * ParameterToAngle;
    const double a4 = static_cast<float>(4.0 * a);
    const double sin3a = std::sin(3.0 * a);
    const double x = xAmplitude * (std::cos(a) + std::cos(3.0 * a)) + std::cos(2.0 * a) + std::cos(a4);
    const double y = yAmplitude * std::sin(a) + 10.0 * sin3a;
    const double z = zAmplitude * sin3a * std::sin(2.5 * a) + 4.0 * std::sin(a4) - 2.0 * std::sin(6.0 * a);
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

void EmitRibbonSegment(float x, float y, float z, float width) {
    const float lowerY = y - width;
    glVertex3f(x, y, z);
    glVertex3f(x, lowerY, z);
    glVertex3f(x, y, z);
    glVertex3f(x, lowerY, z);
}

void DrawRibbon(float startMs, float endMs, float xAmplitude, float yAmplitude, float zAmplitude,
                const float colour[3]) {
    if (!(startMs < Music.frame.timeMs)) return;

    const float fadeEndMs = endMs + 500.0f;
    const float endRamp = Ramp(endMs, fadeEndMs, Music.frame.timeMs);

    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -8.0f);
    glRotatef(static_cast<float>(Music.frame.timeMs * TurnRate), 0.0f, 0.0f, 1.0f);
    glScalef(0.1f, 0.1f, 0.1f);

    glColor4f(colour[0], colour[1], colour[2], 1.0f);
    glBegin(GL_QUAD_STRIP);
    const double head = (static_cast<double>(Music.frame.timeMs) - startMs) * HeadRate;
    int steps = 0;
    for (double u = head - BandLength; u < head && steps < BandSteps; u += ParameterStep, ++steps) {
        if (endRamp < 1.0f) {
            const Vector3 p = RibbonCurvePoint(u, xAmplitude, yAmplitude, zAmplitude);
            EmitRibbonSegment(p.x, p.y, p.z, BandWidth);
        }
    }
    glEnd();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glDisable(GL_BLEND);
}

void DrawRibbonScene() {
    const float firstAmplitude = static_cast<float>(Music.frame.timeMs * FirstBandGrowth + 30.0);
    DrawRibbon(49500.0f, 170000.0f, firstAmplitude, 100.0f, 80.0f, MagentaBand);
    DrawRibbon(49500.0f, 170000.0f, 10.0f, 50.0f, 180.0f, CyanBand);
}
