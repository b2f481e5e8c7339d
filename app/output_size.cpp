/*
 * Turns a requested picture size into a canvas plus crop or padding, and fills the output pixels
 * from that canvas. LayoutForOutput checks the numbers and works out an OutputLayout, which
 * ComposeOutput applies to a canvas already in memory and ReadOutputPicture to the open one. Both
 * rely on the canvas being as wide as the output, so only whole rows are cut or added.
 * CanvasForWindow stands apart and picks a canvas for a window instead. No state is kept between
 * calls.
 */
#include "app/output_size.h"

#include <algorithm>
#include <cstring>

#include "common/band.h"
#include "platform/platform.h"

namespace {

// A whole number of decimal digits only (no sign, no spaces), at most MaxOutputSide.
bool ParseSide(const std::string& text, int* value) {
    // Six digits at most keep v at 999999 or below, so it fits an int; the limit of MaxOutputSide
    // is applied by ParseSizeRequest. An empty side, as in "x1080", is refused here too.
    if (text.empty() || text.size() > 6) return false;
    long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    *value = int(v);
    return true;
}

// Canvas height for a canvas of the given width: the design's 4:3, rounded.
int CanvasHeightFor(int width) { return int((static_cast<long long>(width) * 3 + 2) / 4); }

}  // namespace

bool ParseSizeRequest(const std::string& text, SizeRequest* request, std::string* error) {
    if (text == "native") {
        *request = {SizeNative, 0, 0};
        return true;
    }
    size_t x = text.find('x');
    int width = 0, height = 0;
    // Without the npos test "1920" would pass as 1920x1920, since npos + 1 wraps to 0 and both
    // substr calls give the whole text. A second x, as in "1920x1080x2", ends up in the height and
    // fails there as a non-digit.
    if (x == std::string::npos || !ParseSide(text.substr(0, x), &width) ||
        !ParseSide(text.substr(x + 1), &height)) {
        *error =
            "--size wants WIDTHxHEIGHT in pixels (such as 1920x1080) or \"native\", not \"" + text + "\"";
        return false;
    }
    if (width == 0 || height == 0) {
        *error = "--size " + text + ": a side of zero pixels has no picture";
        return false;
    }
    if (width > MaxOutputSide || height > MaxOutputSide) {
        *error = "--size " + text + ": at most " + std::to_string(MaxOutputSide) + " pixels on a side";
        return false;
    }
    *request = {SizeExact, width, height};
    return true;
}

bool LayoutForOutput(int width, int height, int maxCanvasWidth, int maxCanvasHeight, OutputLayout* layout,
                     std::string* error) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // A side of 1 passes ParseSizeRequest but is refused here.
    if (width < 2 || height < 2 || width > MaxOutputSide || height > MaxOutputSide) {
        *error = "size " + size + " is outside 2 to " + std::to_string(MaxOutputSide) + " pixels on a side";
        return false;
    }
    OutputLayout l{};
    l.outputWidth = width;
    l.outputHeight = height;
    l.canvas = {width, CanvasHeightFor(width)};
    if (static_cast<long long>(width) * 3 == static_cast<long long>(height) * 4) l.canvas.height = height;
    // 1920x1080 gets a 1920x1440 canvas and cropTop (1440 - 1080) / 2 = 180, so canvas rows 180 to
    // 1259 are kept.
    if (height < l.canvas.height) {
        // Wider than 4:3: the central rows, which must take in every row the band touches.
        l.cropTop = (l.canvas.height - height) / 2;
        const RowSpan band = BandRows(l.canvas.height);  // the same rows counted from the top
        const long long bandTop = band.first, bandEnd = band.end;
        if (l.cropTop > bandTop || l.cropTop + height < bandEnd) {
            long long needed = bandEnd - bandTop;
            // The band's own height is only a lower bound: the kept rows are centred on the
            // canvas, so the count grows until the centred rows cover the band at both ends.
            // Reaching the full canvas height ends the search.
            while (needed < l.canvas.height && ((l.canvas.height - needed) / 2 > bandTop ||
                                                (l.canvas.height - needed) / 2 + needed < bandEnd))
                ++needed;
            *error = "size " + size +
                     " is too low to hold the picture between the letterbox bars: at width " +
                     std::to_string(width) + " it needs at least " + std::to_string(needed) + " rows";
            return false;
        }
    } else {
        // 1000x1000 gets 750 canvas rows and padTop 125; when the difference is odd, the extra
        // black row falls below.
        l.padTop = (height - l.canvas.height) / 2;
    }
    if (l.canvas.width > maxCanvasWidth || l.canvas.height > maxCanvasHeight) {
        *error = "size " + size + " needs a canvas of " + std::to_string(l.canvas.width) + "x" +
                 std::to_string(l.canvas.height) + ", beyond this OpenGL's limit of " +
                 std::to_string(maxCanvasWidth) + "x" + std::to_string(maxCanvasHeight);
        return false;
    }
    *layout = l;
    return true;
}

// A padding row of the output: opaque black.
static void FillBlackRow(unsigned char* row, size_t rowBytes) {
    for (size_t x = 0; x < rowBytes; x += 4) {
        row[x] = row[x + 1] = row[x + 2] = 0;
        row[x + 3] = 255;
    }
}

void ComposeOutput(const OutputLayout& layout, const unsigned char* canvasRgba, unsigned char* outputRgba) {
    const size_t rowBytes = size_t(layout.outputWidth) * 4;
    for (int y = 0; y < layout.outputHeight; ++y) {
        unsigned char* out = outputRgba + size_t(y) * rowBytes;
        // With padTop 125, output row 0 gives -125 and turns black, while output row 125 shows
        // canvas row 0.
        const int canvasRow = y + layout.cropTop - layout.padTop;
        if (canvasRow < 0 || canvasRow >= layout.canvas.height) {
            FillBlackRow(out, rowBytes);
            continue;
        }
        // The canvas is drawn at the output's width, so a row is copied whole.
        std::memcpy(out, canvasRgba + size_t(canvasRow) * size_t(layout.canvas.width) * 4, rowBytes);
    }
}

bool ReadOutputPicture(const OutputLayout& layout, unsigned char* outputRgba) {
    const size_t rowBytes = size_t(layout.outputWidth) * 4;
    // Output rows [first, end) show canvas rows from first + cropTop - padTop on; the others are
    // black padding.
    const int shift = layout.cropTop - layout.padTop;
    const int first = std::max(0, -shift);
    // With padTop 125 at 1000x1000, shift is -125, first 125 and end 875. With cropTop 180 at
    // 1920x1080, shift is 180 and output rows 0 to 1079 take canvas rows 180 to 1259.
    const int end = std::min(layout.outputHeight, layout.canvas.height - shift);
    if (end > first && !PlatformReadCanvasRows(outputRgba + size_t(first) * rowBytes, layout.canvas.width,
                                               layout.canvas.height, first + shift, end - first))
        return false;
    for (int y = 0; y < layout.outputHeight; ++y)
        if (y < first || y >= end) FillBlackRow(outputRgba + size_t(y) * rowBytes, rowBytes);
    return true;
}

CanvasSize CanvasForWindow(int drawableWidth, int drawableHeight, int maxCanvasWidth, int maxCanvasHeight) {
    if (drawableWidth < 1 || drawableHeight < 1) return {DesignWidth, DesignHeight};
    // The same fit as presenting: the canvas at the window's width unless its band would then be
    // taller than the window.
    long long width = drawableWidth;
    long long height = CanvasHeightFor(drawableWidth);
    if (!BandFitsRows(height, drawableHeight)) {
        height = TallestCanvasForRows(drawableHeight);
        width = height * 4 / 3;
    }
    if (width > maxCanvasWidth) width = maxCanvasWidth;
    // The height follows from the width just limited, so it is worked out again. Rounding the new
    // width down keeps it in bounds: a limit of 1000 rows gives width 1333, whose height is (3999
    // + 2) / 4 = 1000.
    if (CanvasHeightFor(int(width)) > maxCanvasHeight)
        width = static_cast<long long>(maxCanvasHeight) * 4 / 3;
    if (width < 2) width = 2;
    return {int(width), CanvasHeightFor(int(width)) < 2 ? 2 : CanvasHeightFor(int(width))};
}
