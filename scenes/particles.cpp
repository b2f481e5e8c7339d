// Particle billboards: a cloud of camera-facing textured squares from a fixed pseudo-random
// sequence, wobbling with the music clock, drawn twice additively (magenta, then cyan turned
// 180 degrees about a diagonal).
#include "scenes/particles.h"

#include "common/opengl.h"

#include <cmath>
#include <cstdint>

#include "runtime/music.h"
#include "scenes/show_textures.h"

// Turns a stored cloud into quads each frame: SeedParticles fills the positions from NextRandom,
// DrawParticleScene sets the matrix and blending, and DrawBillboards reads that matrix back to
// face the squares to the viewer. Drawing never writes the positions; the wobble is computed
// afresh from the clock, so it cannot accumulate. Until SeedParticles has run, every position is
// the origin.
ParticleState Particles;

namespace {

// Must not exceed ParticleCount, or DrawBillboards reads past the array.
const int DrawnParticleCount = 100;

// Float constants as their 32-bit values, widened.
const double SeedStep = 0.1f;
const float BillboardHalfSize = 0.65f;
const double WobbleRateY = 0.001f;
const double WobbleRateZ = 0.0015f;
const double WobbleRateZ2 = 0.005f;
const double CloudTurnRateZ = 0.083333336f;

// Steps of 0.1 from -5.5 to 4.4: a draw of 41 gives 4.1 - 5.5 = -1.4.
float SeedCoordinate() { return static_cast<float>((NextRandom() % 100) * SeedStep - 5.5); }

void BillboardCorner(short s, short t, Vector3 corner) {
    const float vertex[3] = {corner.x, corner.y, corner.z};
    glTexCoord2s(s, t);
    glVertex3fv(vertex);
}

}  // namespace

// The state wraps modulo 2^32 and bits 16 to 30 give 0 to 32767; state 1 becomes 2745024, which
// returns 41.
int NextRandom() {
    Particles.randomState = Particles.randomState * 214013u + 2531011u;
    return static_cast<int>((Particles.randomState >> 16) & 0x7FFFu);
}

void RestartRandom() { Particles.randomState = 1; }

void SeedParticles() {
    for (Vector3& p : Particles.positions) {
        p.x = SeedCoordinate();
        p.y = SeedCoordinate();
        p.z = SeedCoordinate();
    }
}

Vector3 Vector3Add(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

Vector3 Vector3Subtract(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

void DrawBillboards(const Vector3* positions, int count, bool animate) {
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // Rows 0 and 1 of the column-major matrix are the eye's x and y axes in model space, provided
    // the matrix only rotates and translates.
    const Vector3 right = {BillboardHalfSize * m[0], BillboardHalfSize * m[4], BillboardHalfSize * m[8]};
    const Vector3 up = {BillboardHalfSize * m[1], BillboardHalfSize * m[5], BillboardHalfSize * m[9]};
    const double t = Music.frame.timeMs;

    if (!positions) count = 0;
    glBegin(GL_QUADS);
    for (int i = 0; i < count; ++i) {
        const Vector3& p = positions[i];
        Vector3 a = p;
        if (animate) {
            // Phases come from the stored p, so particles move out of step; y shifts by at most 1,
            // z by at most 3.
            a.y = static_cast<float>(p.y + std::sin(t * WobbleRateY + p.x));
            a.z = static_cast<float>(p.z + std::sin(t * WobbleRateZ + 2.0 * p.y) +
                                     2.0 * std::sin(t * WobbleRateZ2 + p.x));
        }
        BillboardCorner(0, 0, Vector3Subtract(Vector3Subtract(a, right), up));
        BillboardCorner(1, 0, Vector3Subtract(Vector3Add(a, right), up));
        BillboardCorner(1, 1, Vector3Add(Vector3Add(a, right), up));
        BillboardCorner(0, 1, Vector3Subtract(Vector3Add(a, up), right));
    }
    glEnd();
}

void DrawParticleScene() {
    const double t = Music.frame.timeMs;

    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -10.0f);
    glRotatef(static_cast<float>(t * 0.0625), 0.0f, 1.0f, 0.0f);
    glRotatef(static_cast<float>(t * CloudTurnRateZ), 0.0f, 0.0f, 1.0f);

    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    // Sums do not depend on drawing order, so the particles need no sorting.
    glBlendFunc(GL_ONE, GL_ONE);
    glBindTexture(GL_TEXTURE_2D, SlotTexture(ParticleSlot));

    glColor4f(0.6f, 0.0f, 0.6f, 1.0f);
    DrawBillboards(Particles.positions, DrawnParticleCount, true);

    // Sends (x, y, z) to (z, -y, x); DrawBillboards rereads the matrix, so these squares face the
    // viewer too.
    glRotatef(180.0f, 1.0f, 0.0f, 1.0f);
    glColor4f(0.0f, 0.6f, 0.6f, 1.0f);
    DrawBillboards(Particles.positions, DrawnParticleCount, true);
}
