// The rows a frame can show: the letterbox bars cover every canvas row outside the band between
// them, so the frame's passes only shade the band and the rows the glow samples to fill it.
//
// The frame composer starts the limit after the frame's clear and ends it after the bars: every row
// outside the limit keeps the clear's black, so the bars need only cover the rows drawn. The glow
// moves the limit between the canvas and its lower-left quarter as it changes its viewport.
// ZUV_FULL_FRAME=1 in the environment turns it off (for comparisons and benchmarks).
#pragma once

// A run of canvas rows, counted from the bottom as OpenGL does: [first, end).
struct RowSpan {
    int first;
    int end;
};

// The rows that reach the band, counted from the bottom, for each kind of the frame's passes.
struct GlowRows {
    RowSpan canvas;   // the whole canvas: the scene (the bars: this and the glow's spans below)
    RowSpan shown;    // the rows the glow's layers and the card fill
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
// Ends the limit, after the bars.
void EndVisibleRows();
// Inside a limited frame: the glow's passes over the quarter and over its working image, the
// passes that lay the finished picture over the band, and every row the frame drew (for the bars).
void LimitRowsToQuarter();
void LimitRowsToWorkingImage();
void LimitRowsToShown();
void LimitRowsToDrawn();

// The canvas rows between the bars, with the partly covered rows at their edges, for a canvas of
// the given height.
RowSpan VisibleBandRows(int canvasHeight);
