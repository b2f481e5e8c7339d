// The rows a frame's passes shade. The letterbox bars cover every canvas row outside the band
// between them, so a frame's passes need only shade the band and the rows the glow samples to fill
// it. The frame composer decides a frame's rows and hands them to the glow and the bars; the rows
// outside keep the frame's clear (black).
#pragma once

#include "common/band.h"

// The rows of one frame, counted from the bottom as OpenGL does, for each kind of its passes.
struct FrameRows {
    bool limited;     // false: every pass covers the whole canvas (no scissor at all)
    RowSpan canvas;   // the whole canvas: the scene (the bars: this and the glow's spans below)
    RowSpan shown;    // the rows the glow's layers and the card fill
    RowSpan quarter;  // the glow's shrink of the canvas into its lower-left quarter
    RowSpan working;  // the glow's working image, where it is smaller than the quarter
};

// A frame drawn whole.
constexpr FrameRows WholeFrame = {false, {0, 0}, {0, 0}, {0, 0}, {0, 0}};

// Points the scissor at `rows` of the canvas, in a limited frame; nothing in a whole one.
void LimitPassesTo(const FrameRows& frame, RowSpan rows);

// Every row a limited frame drew: its canvas span, and the glow's spans in the lower-left quarter,
// which reach rows below it.
RowSpan DrawnRows(const FrameRows& frame);
