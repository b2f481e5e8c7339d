// The data generator: writes every asset the show reads from data/.
//
// Everything here is deterministic: fixed seeds, no clock, one thread. Two runs give the same
// bytes, so the committed data/ can always be checked against a fresh run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A picture in memory: 8-bit channels, rows top first. channels is 1 (grey), 3 (RGB) or 4 (RGBA).
struct Picture {
    int width = 0;
    int height = 0;
    int channels = 3;
    std::vector<uint8_t> pixels;
};

// A working canvas of linear floats in [0, 1] (values above 1 are clamped on output).
struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<float> r, g, b, a;
};

Canvas MakeCanvas(int width, int height);
Picture CanvasToPicture(const Canvas& canvas, int channels);
void MirrorCanvas(Canvas& canvas);  // left to right

// PNG files (png_io.cpp). A palette picture is written when palette is not empty: pixels then
// hold one index per pixel and palette holds RGB triples.
bool WritePng(const std::string& path, const Picture& picture, const std::vector<uint8_t>& palette = {});
// Any PNG to 8-bit RGBA; kind (when given) receives the file's colour type in words.
bool ReadPngRgba(const std::string& path, Picture& picture, std::string* kind = nullptr);

// Lettering (lettering.cpp). Draws text into a coverage mask of the canvas size with FreeType.
// The pen is the centre of the text line's baseline; pixelHeight is the em size; squash scales
// glyph heights (cards are stretched vertically on screen, so their glyphs are drawn flatter).
enum FontFace { FontSansBold, FontSans, FontSerifBold, FontMonoBold, FontSansLight, FontCondensedBold };
bool LetteringReady();
std::vector<float> DrawText(int width, int height, const std::string& text, FontFace face, double pixelHeight,
                            double centreX, double baselineY, double squash, double tracking = 0.0);
double TextWidth(const std::string& text, FontFace face, double pixelHeight, double tracking = 0.0);

// Deterministic random numbers shared by the generators (each generator seeds its own state).
struct Random {
    uint64_t state;
};
uint32_t NextRandom32(Random& random);
double NextUniform(Random& random);  // [0, 1)

// The parts of the generator. Each writes its files below outDir and returns false (with a
// message on stderr) when a file cannot be written.
bool MakePictures(const std::string& outDir);
bool MakeModels(const std::string& outDir);
bool MakeMusic(const std::string& outDir);
// Prints the soundtrack's sections: name, start, length and what plays.
void PrintArrangement();

// Reports for the people who tune the data (not part of a normal run).
bool MakeContactSheet(const std::string& dataDir, const std::string& outPath);
bool ReportFraming(const std::string& dataDir);
