// Output sizes: the --size text, the layout of an output of any shape on the 4:3 canvas, the copy
// into the output picture and the canvas a window shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "app/output_size.h"
#include "common/band.h"

TEST(SizeRequest, ParsesSizesAndNative) {
    SizeRequest request{};
    std::string error;
    ASSERT_TRUE(ParseSizeRequest("1920x1080", &request, &error));
    EXPECT_EQ(request.kind, SizeExact);
    EXPECT_EQ(request.width, 1920);
    EXPECT_EQ(request.height, 1080);
    ASSERT_TRUE(ParseSizeRequest("native", &request, &error));
    EXPECT_EQ(request.kind, SizeNative);
}

TEST(SizeRequest, RefusesMalformedZeroAndHugeSizes) {
    const char* bad[] = {"",          "x",        "1920",     "1920x",    "x1080",         "1920x1080x2",
                         "1920X1080", "-800x600", "+800x600", " 800x600", "800x600 ",      "800.5x600",
                         "0x600",     "800x0",    "0x0",      "8193x100", "99999999999x1", "nativ",
                         "Native"};
    for (const char* text : bad) {
        SizeRequest request{SizeDefault, 7, 7};
        std::string error;
        EXPECT_FALSE(ParseSizeRequest(text, &request, &error)) << '"' << text << '"';
        EXPECT_FALSE(error.empty()) << '"' << text << '"';
        EXPECT_EQ(request.width, 7) << "left untouched for \"" << text << '"';
    }
}

TEST(OutputLayout, EveryShapeOfOutput) {
    struct Case {
        int width, height;
        int canvasWidth, canvasHeight, cropTop, padTop;
    } cases[] = {
        {800, 600, 800, 600, 0, 0},        // the design size
        {2400, 1800, 2400, 1800, 0, 0},    // 4:3: the whole canvas
        {1920, 1080, 1920, 1440, 180, 0},  // 16:9: central rows, the band whole
        {3840, 2160, 3840, 2880, 360, 0},
        {800, 276, 800, 600, 162, 0},     // the lowest output that holds the band at 800
        {1080, 1920, 1080, 810, 0, 555},  // portrait: black above and below
        {1366, 1025, 1366, 1025, 0, 0},   // 4:3 up to the rounding of the height
    };
    for (const Case& c : cases) {
        OutputLayout layout{};
        std::string error;
        ASSERT_TRUE(LayoutForOutput(c.width, c.height, 8192, 8192, &layout, &error)) << error;
        EXPECT_EQ(layout.canvas.width, c.canvasWidth) << c.width << "x" << c.height;
        EXPECT_EQ(layout.canvas.height, c.canvasHeight) << c.width << "x" << c.height;
        EXPECT_EQ(layout.cropTop, c.cropTop) << c.width << "x" << c.height;
        EXPECT_EQ(layout.padTop, c.padTop) << c.width << "x" << c.height;
    }
}

TEST(OutputLayout, RefusesTooLowAndBeyondTheLimits) {
    struct Case {
        int width, height, maxWidth, maxHeight;
        const char* says;
    } cases[] = {
        {800, 275, 16384, 16384, "at least 276 rows"},
        {3840, 1000, 16384, 16384, "too low"},
        {1920, 1080, 1024, 1024, "beyond this OpenGL's limit of 1024x1024"},
        {4000, 3000, 8192, 2048, "beyond"},
        {1, 600, 16384, 16384, "outside"},
    };
    for (const Case& c : cases) {
        OutputLayout layout{};
        std::string error;
        EXPECT_FALSE(LayoutForOutput(c.width, c.height, c.maxWidth, c.maxHeight, &layout, &error))
            << c.width << "x" << c.height;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

// A canvas whose rows are numbered in their red channel, composed into outputs of three shapes.
TEST(OutputLayout, ComposeCutsAndPadsRows) {
    const int width = 8, height = 6;
    std::vector<unsigned char> canvas(width * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &canvas[(y * width + x) * 4];
            p[0] = static_cast<unsigned char>(10 + y);
            p[1] = static_cast<unsigned char>(x);
            p[2] = 200;
            p[3] = 255;
        }
    struct Case {
        int outputHeight, cropTop, padTop;
        std::vector<int> rows;  // canvas row of each output row, -1 for black
    } cases[] = {
        {6, 0, 0, {0, 1, 2, 3, 4, 5}},
        {4, 1, 0, {1, 2, 3, 4}},
        {9, 0, 1, {-1, 0, 1, 2, 3, 4, 5, -1, -1}},
    };
    for (const Case& c : cases) {
        OutputLayout layout{{width, height}, width, c.outputHeight, c.cropTop, c.padTop};
        std::vector<unsigned char> out(width * c.outputHeight * 4, 99);
        ComposeOutput(layout, canvas.data(), out.data());
        for (int y = 0; y < c.outputHeight; ++y)
            for (int x = 0; x < width; ++x) {
                const unsigned char* p = &out[(y * width + x) * 4];
                EXPECT_EQ(p[3], 255) << "row " << y;
                if (c.rows[y] < 0) {
                    EXPECT_EQ(p[0] | p[1] | p[2], 0) << "row " << y;
                } else {
                    EXPECT_EQ(p[0], 10 + c.rows[y]) << "row " << y;
                    EXPECT_EQ(p[1], x);
                    EXPECT_EQ(p[2], 200);
                }
            }
    }
}

TEST(WindowCanvas, FitsTheBandToTheWindow) {
    struct Case {
        int drawableWidth, drawableHeight, maxSide;
        int width, height;
    } cases[] = {
        {800, 600, 16384, 800, 600},      // 4:3: the whole canvas, as always
        {1024, 1280, 16384, 1024, 768},   // taller: the width decides
        {1920, 1080, 16384, 1920, 1440},  // 16:9: the band spans the width
        {3840, 2160, 16384, 3840, 2880},
        {3000, 500, 16384, 1453, 1090},  // wider than the band: its height decides
        {3840, 2160, 2048, 2048, 1536},  // within the limits
        {0, 0, 16384, 800, 600},         // minimised
    };
    for (const Case& c : cases) {
        CanvasSize canvas = CanvasForWindow(c.drawableWidth, c.drawableHeight, c.maxSide, c.maxSide);
        EXPECT_EQ(canvas.width, c.width) << c.drawableWidth << "x" << c.drawableHeight;
        EXPECT_EQ(canvas.height, c.height) << c.drawableWidth << "x" << c.drawableHeight;
    }
}

// The band's canvas rows: the rows the bars cover only partly belong to it; the same span from
// either end of the canvas.
TEST(Band, RowsForCanvasHeights) {
    struct Case {
        int height, first, end;
    } cases[] = {
        {600, 162, 438},  {480, 130, 350}, {1440, 390, 1050}, {1081, 292, 789},
        {1080, 292, 788}, {2, 0, 2},       {1, 0, 1},         {0, 0, 0},
    };
    for (const Case& c : cases) {
        const RowSpan rows = BandRows(c.height);
        EXPECT_EQ(rows.first, c.first) << c.height;
        EXPECT_EQ(rows.end, c.end) << c.height;
        EXPECT_EQ(c.height - rows.end, rows.first) << c.height << ": not centred";
    }
}

// Where presenting puts a canvas: the fit of the band into the window and the window rows the
// blit writes (the band's rows scaled, a row to spare on each side, within the window).
TEST(Band, PlacesTheCanvasInTheWindow) {
    struct Case {
        const char* what;
        int canvasWidth, canvasHeight, windowWidth, windowHeight;
        WindowPlacement expected;
    } cases[] = {
        {"design size", 800, 600, 800, 600, {0, 0, 800, 600, {160, 440}}},
        {"16:9 window, 4:3 canvas", 800, 600, 1920, 1080, {0, -180, 1920, 1440, {205, 875}}},
        {"16:9 canvas at its pixels", 1920, 1440, 1920, 1080, {0, -180, 1920, 1440, {208, 872}}},
        {"taller than 4:3", 800, 600, 800, 1000, {0, 200, 800, 600, {360, 640}}},
        {"wider than the band", 800, 600, 3000, 500, {773, -295, 1453, 1090, {0, 500}}},
        {"half size", 800, 600, 400, 300, {0, 0, 400, 300, {79, 221}}},
        {"minimised", 800, 600, 0, 0, {0, 0, 0, 0, {0, 0}}},
    };
    for (const Case& c : cases) {
        const RowSpan band = BandRows(c.canvasHeight);
        const WindowPlacement p =
            PlaceCanvasInWindow(c.canvasWidth, c.canvasHeight, band, c.windowWidth, c.windowHeight);
        const WindowPlacement& e = c.expected;
        EXPECT_EQ(p.x, e.x) << c.what;
        EXPECT_EQ(p.y, e.y) << c.what;
        EXPECT_EQ(p.width, e.width) << c.what;
        EXPECT_EQ(p.height, e.height) << c.what;
        EXPECT_EQ(p.rows.first, e.rows.first) << c.what;
        EXPECT_EQ(p.rows.end, e.rows.end) << c.what;
    }
    // Nothing to show: no row is blitted.
    const WindowPlacement none = PlaceCanvasInWindow(800, 600, {0, 0}, 800, 600);
    EXPECT_EQ(none.rows.end - none.rows.first, 0);
}

// The window's canvas and the present agree: a canvas made for a window has its band inside the
// window's rows whole, and the band spans the window's width or height.
TEST(Band, WindowCanvasFillsTheWindowAsPresented) {
    for (int width : {640, 800, 1024, 1280, 1920, 2560, 3000, 3840})
        for (int height : {300, 480, 600, 768, 1080, 1440, 2160}) {
            const CanvasSize canvas = CanvasForWindow(width, height, 16384, 16384);
            const WindowPlacement p =
                PlaceCanvasInWindow(canvas.width, canvas.height, BandRows(canvas.height), width, height);
            EXPECT_TRUE(p.width == width || p.x > 0) << width << "x" << height;
            EXPECT_LE(std::abs(p.width - canvas.width), 2)
                << width << "x" << height << ": not pixel for pixel";
            const RowSpan band = BandRows(canvas.height);
            EXPECT_LE(p.rows.first, std::max(0, p.y + band.first)) << width << "x" << height;
            EXPECT_GE(p.rows.end, std::min(height, p.y + band.end)) << width << "x" << height;
        }
}
