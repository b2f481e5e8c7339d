// Overlay cards: title and greeting pictures added over the finished frame, and the list of time
// windows in which they show.
#include "scenes/cards.h"

#include <GL/gl.h>

#include <limits>

#include "runtime/composer.h"
#include "runtime/texture_table.h"

const OverlayEntry OverlaySchedule[] = {
    {13000.0f, 25000.0f, ZuvSlot},        // over the sphere scene
    {25000.0f, 38000.0f, QuilloSlot},     // torus
    {38000.0f, 49010.0f, DemoNameSlot},   // ring tunnel
    {52000.0f, 55000.0f, Greet1Slot},     // the greetings, over the ribbon curves
    {55900.0f, 58000.0f, Greet2Slot},
    {59200.0f, 61000.0f, Greet3Slot},
    {62500.0f, 65000.0f, Greet4Slot},
    {65700.0f, 68000.0f, Greet5Slot},
    {69000.0f, 71000.0f, Greet6Slot},
    {72000.0f, 74000.0f, Greet7Slot},
    {77000.0f, 89500.0f, MarnetSlot},     // particle billboards
    {100000.0f, 110000.0f, DestroySlot},  // twin spheres
    {110000.0f, 115000.0f, RingSlot},     // spikeball
    {115000.0f, std::numeric_limits<float>::infinity(), ZuvSlot},  // again, to the end
};
const int OverlayScheduleCount = int(sizeof OverlaySchedule / sizeof OverlaySchedule[0]);

namespace {

// The card quad in the 640x480 overlay space: 660 wide (the right 20 units fall outside and are
// clipped), 384 high, the picture upright and mirrored left to right.
struct CardVertex {
    float s, t;
    float x, y;
};

const CardVertex CardQuad[4] = {
    {1.0f, 0.0f, 0.0f, 55.0f},
    {1.0f, 1.0f, 0.0f, 439.0f},
    {0.0f, 1.0f, 660.0f, 439.0f},
    {0.0f, 0.0f, 660.0f, 55.0f},
};

}  // namespace

void DrawCard(TextureSlot slot)
{
    Begin2D();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    // An out-of-range slot draws like a slot whose picture failed: untextured.
    glBindTexture(GL_TEXTURE_2D, SlotTexture(slot));
    glBegin(GL_QUADS);
    for (const CardVertex& vertex : CardQuad) {
        glTexCoord2f(vertex.s, vertex.t);
        glVertex2f(vertex.x, vertex.y);
    }
    glEnd();
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    End2D();
}
