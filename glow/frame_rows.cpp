// The frame's rows as a scissor box.
#include "glow/frame_rows.h"

#include "common/opengl.h"

#include <algorithm>
#include <initializer_list>

#include "common/canvas.h"

void LimitPassesTo(const FrameRows& frame, RowSpan rows) {
    // This sets only the box, which clips nothing unless GL_SCISSOR_TEST is enabled.
    if (frame.limited) glScissor(0, rows.first, CurrentCanvas.width, rows.end - rows.first);
}

RowSpan DrawnRows(const FrameRows& frame) {
    RowSpan drawn = frame.canvas;
    for (RowSpan rows : {frame.quarter, frame.working}) {
        // Merging an empty {0, 0} would pull first down to row 0, turning a canvas span of {160,
        // 440} into {0, 440}.
        if (rows.end <= rows.first) continue;
        if (drawn.end <= drawn.first) drawn = rows;
        drawn.first = std::min(drawn.first, rows.first);
        drawn.end = std::max(drawn.end, rows.end);
    }
    return drawn;
}
