// The band between the letterbox bars: the only rows of a frame that are ever lit. The canvas rows
// it reaches, and where presenting puts a canvas in a window so that the band fits it. Everything
// that depends on the band (the frame's row limit, the output sizes, the window's canvas, the
// present) asks here.
#pragma once

#include <cmath>

#include "common/demo_types.h"

// A run of rows [first, end).
struct RowSpan {
    int first;
    int end;
};

// The band is centred: the same rows counted from the top or from the bottom (as OpenGL counts).
static_assert(BandTopRows + BandBottomRows == OverlayRows,
              "the band sits in the middle of the overlay space");

// The canvas rows the band reaches for a canvas of the given height, with the rows the bars cover
// only partly at its edges. Being centred, the span is the same counted from either end.
inline RowSpan BandRows(int canvasHeight) {
    const double first = double(canvasHeight) * double(BandTopRows) / double(OverlayRows);
    const double end = double(canvasHeight) * double(BandBottomRows) / double(OverlayRows);
    RowSpan rows = {int(std::floor(first)), int(std::ceil(end))};
    if (rows.first < 0) rows.first = 0;
    if (rows.end > canvasHeight) rows.end = canvasHeight;
    return rows;
}

// Whether the band of a canvas canvasHeight rows tall fits into windowHeight rows (the band's
// exact share of the canvas, 220 of 480 overlay rows).
inline bool BandFitsRows(long long canvasHeight, int windowHeight) {
    return canvasHeight * (BandBottomRows - BandTopRows) / OverlayRows <= windowHeight;
}

// The tallest canvas whose band fits into windowHeight rows.
inline long long TallestCanvasForRows(int windowHeight) {
    return static_cast<long long>(windowHeight) * OverlayRows / (BandBottomRows - BandTopRows);
}

// Where presenting puts a canvas in a window: the canvas scaled onto the rectangle at (x, y) of
// width x height window pixels (rows counted from the bottom; y is below zero when bar rows fall
// outside the window), of which only the window rows in `rows` receive it; every other window row
// is black.
struct WindowPlacement {
    int x, y, width, height;
    RowSpan rows;
};

// The band fits the window, centred, with the canvas's shape kept. Everything outside the band is
// black in every frame, so on a window wider than 4:3 the canvas grows until the band spans the
// full width and only bar rows fall outside the window; on a 4:3 or taller window the whole canvas
// fits. On a window wider than the band itself, the band fills the height with black at the sides.
//
// The window rows the placement keeps are the canvas rows `shown` scaled into it, with a canvas
// row and a window row to spare on each side for the linear filter: every other window row would
// only receive the bars' black, which a clear gives it far more cheaply than the blit's filtered
// copy on a software renderer.
inline WindowPlacement PlaceCanvasInWindow(int canvasWidth, int canvasHeight, RowSpan shown, int windowWidth,
                                           int windowHeight) {
    WindowPlacement placement = {0, 0, 0, 0, {0, 0}};
    if (canvasWidth < 1 || canvasHeight < 1 || windowWidth < 1 || windowHeight < 1) return placement;
    int fitWidth = windowWidth;
    int fitHeight = static_cast<int>(static_cast<long long>(windowWidth) * canvasHeight / canvasWidth);
    if (!BandFitsRows(fitHeight, windowHeight)) {
        fitHeight = static_cast<int>(TallestCanvasForRows(windowHeight));
        fitWidth = static_cast<int>(static_cast<long long>(fitHeight) * canvasWidth / canvasHeight);
    }
    placement.x = (windowWidth - fitWidth) / 2;
    placement.y = (windowHeight - fitHeight) / 2;
    placement.width = fitWidth;
    placement.height = fitHeight;
    if (shown.end <= shown.first) return placement;
    const double scale = double(fitHeight) / canvasHeight;
    int low = placement.y + static_cast<int>(std::floor((shown.first - 1) * scale)) - 1;
    int high = placement.y + static_cast<int>(std::ceil((shown.end + 1) * scale)) + 1;
    if (low < 0) low = 0;
    if (high > windowHeight) high = windowHeight;
    if (high > low) placement.rows = {low, high};
    return placement;
}
