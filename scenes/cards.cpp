// Overlay cards: title and greeting pictures added over the finished frame.
#include "scenes/cards.h"

#include "common/opengl.h"

#include "runtime/composer.h"
#include "scenes/show_textures.h"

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

void DrawCard(TextureSlot slot) {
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
