// Sizes of the picture: what a command line asks for ("WxH" or "native"), the canvas a window
// shows, and how an output picture of any shape is made from the 4:3 canvas.
#pragma once

#include <string>

#include "common/canvas.h"

enum SizeKind {
    SizeDefault,  // nothing asked for: the program's own default
    SizeNative,   // the screen's or window's pixels
    SizeExact,    // width x height
};

struct SizeRequest {
    SizeKind kind;
    int width;
    int height;
};

// The largest output side taken at all, whatever the OpenGL: 8K, whose canvas and read-back
// buffers take about 200 MB each.
constexpr int MaxOutputSide = 8192;

// Parses "WxH" (whole numbers, 1 to MaxOutputSide) or "native". False with a message in error.
bool ParseSizeRequest(const std::string& text, SizeRequest* request, std::string* error);

// An output picture made from the canvas. The canvas is drawn at the output's width; an output
// wider than 4:3 keeps the canvas's central rows (only bar rows are cut, the band stays whole), an
// output taller than 4:3 gets black rows above and below the canvas.
struct OutputLayout {
    CanvasSize canvas;
    int outputWidth;
    int outputHeight;
    int cropTop;  // canvas rows above the output's first row
    int padTop;   // black output rows above the canvas's first row
};

// The layout for an output of width x height on an OpenGL whose canvas can be at most
// maxCanvasWidth x maxCanvasHeight. False with a message in error when the output is too low to
// hold the band between the bars or the canvas is beyond the limits.
bool LayoutForOutput(int width, int height, int maxCanvasWidth, int maxCanvasHeight, OutputLayout* layout,
                     std::string* error);

// Copies a canvas read back as RGBA (top row first) into the output picture, RGBA as well, with
// the layout's cut rows left out and its padding opaque black. canvasRgba holds the layout's
// canvas, outputRgba outputWidth x outputHeight x 4 bytes.
void ComposeOutput(const OutputLayout& layout, const unsigned char* canvasRgba, unsigned char* outputRgba);
// The same output picture read from the open canvas (of the layout's size): only the rows the
// output keeps are read, straight into it. False when the canvas cannot be read.
bool ReadOutputPicture(const OutputLayout& layout, unsigned char* outputRgba);

// The canvas that fills a window of the given drawable size pixel for pixel, as presenting places
// it: the band between the bars fits the window, the canvas's width is the width it is shown at.
// Kept within maxCanvasWidth x maxCanvasHeight (scaled down with its shape kept); the design size
// for an empty drawable.
CanvasSize CanvasForWindow(int drawableWidth, int drawableHeight, int maxCanvasWidth, int maxCanvasHeight);
