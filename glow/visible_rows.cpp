// The row limit: a scissor box over the rows that reach the band between the letterbox bars.
#include "glow/visible_rows.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "common/canvas.h"
#include "common/demo_types.h"

namespace {

struct RowLimitState {
    bool decided;  // the environment has been read
    bool on;
    bool active;  // between BeginVisibleRows and EndVisibleRows of a limited frame
    bool unseen;  // limited frames shade nothing
    GlowRows rows;
};

RowLimitState RowLimit = {false, true, false, false, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}};

void Scissor(RowSpan rows) { glScissor(0, rows.first, CurrentCanvas.width, rows.end - rows.first); }

}  // namespace

bool VisibleRowsLimitOn() {
    if (!RowLimit.decided) {
        const char* full = std::getenv("ZUV_FULL_FRAME");
        RowLimit.on = !(full && *full && std::strcmp(full, "0") != 0);
        RowLimit.decided = true;
    }
    return RowLimit.on;
}

void SetVisibleRowsLimit(bool on) {
    RowLimit.decided = true;
    RowLimit.on = on;
}

RowSpan VisibleBandRows(int canvasHeight) {
    // The bars end at BandTopRows and start at BandBottomRows of the overlay space, from the top.
    const double bottom = double(canvasHeight) * double(OverlayRows - BandBottomRows) / double(OverlayRows);
    const double top = double(canvasHeight) * double(OverlayRows - BandTopRows) / double(OverlayRows);
    RowSpan rows = {int(std::floor(bottom)), int(std::ceil(top))};
    if (rows.first < 0) rows.first = 0;
    if (rows.end > canvasHeight) rows.end = canvasHeight;
    return rows;
}

void SetFramesUnseen(bool unseen) { RowLimit.unseen = unseen; }

void BeginVisibleRows(const GlowRows& rows) {
    RowLimit.active = false;
    if (!VisibleRowsLimitOn()) return;
    RowLimit.rows = RowLimit.unseen ? GlowRows{{0, 0}, {0, 0}, {0, 0}, {0, 0}} : rows;
    RowLimit.active = true;
    Scissor(RowLimit.rows.canvas);
    glEnable(GL_SCISSOR_TEST);
}

void EndVisibleRows() {
    if (!RowLimit.active) return;
    glDisable(GL_SCISSOR_TEST);
    RowLimit.active = false;
}

void LimitRowsToQuarter() {
    if (RowLimit.active) Scissor(RowLimit.rows.quarter);
}

void LimitRowsToWorkingImage() {
    if (RowLimit.active) Scissor(RowLimit.rows.working);
}

void LimitRowsToShown() {
    if (RowLimit.active) Scissor(RowLimit.rows.shown);
}

void LimitRowsToDrawn() {
    if (!RowLimit.active) return;
    // The glow's passes in the lower-left quarter reach rows below the canvas span.
    RowSpan drawn = RowLimit.rows.canvas;
    for (RowSpan rows : {RowLimit.rows.quarter, RowLimit.rows.working}) {
        if (rows.end <= rows.first) continue;
        if (drawn.end <= drawn.first) drawn = rows;
        drawn.first = std::min(drawn.first, rows.first);
        drawn.end = std::max(drawn.end, rows.end);
    }
    Scissor(drawn);
}
