// The rows a frame can show: the letterbox bars cover every canvas row outside the band between
// them, so the frame's passes only shade the band and the rows the glow samples to fill it.
//
// The frame composer starts the limit after the frame's clock is read and ends it before the bars;
// the glow moves it between the canvas and its lower-left quarter as it changes its viewport.
// ZUV_FULL_FRAME=1 in the environment turns it off (for comparisons and benchmarks).
#pragma once

// A run of canvas rows, counted from the bottom as OpenGL does: [first, end).
struct RowSpan {
    int first;
    int end;
};

// The rows that reach the band, counted from the bottom, for each kind of the frame's passes.
struct GlowRows {
    RowSpan canvas;   // the whole canvas: the scene, the glow's layers, the card
    RowSpan quarter;  // the glow's shrink of the canvas into its lower-left quarter
    RowSpan working;  // the glow's working image, where it is smaller than the quarter
};

// Whether frames are limited (on unless ZUV_FULL_FRAME is set to anything but "0" or empty).
bool VisibleRowsLimitOn();
void SetVisibleRowsLimit(bool on);

// For frames drawn only for the OpenGL state they leave (a playthrough's step before the instant it
// draws): while unseen, a limited frame shades no row at all; every call is still made. The rows
// a frame shows never depend on what an earlier frame shaded, so the next frame is the same.
void SetFramesUnseen(bool unseen);

// Limits the passes that follow to rows.canvas (and the glow's passes to its other spans), when
// the limit is on. The composer works the rows out from the glow the frame's entries lay.
void BeginVisibleRows(const GlowRows& rows);
// Lets the passes that follow (the bars) cover the whole canvas again.
void EndVisibleRows();

// Inside a limited frame: the glow's passes over the quarter, over its working image, and over the
// whole canvas.
void LimitRowsToQuarter();
void LimitRowsToWorkingImage();
void LimitRowsToCanvas();

// The canvas rows between the bars, with the partly covered rows at their edges, for a canvas of
// the given height.
RowSpan VisibleBandRows(int canvasHeight);
