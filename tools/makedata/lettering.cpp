// Lettering with FreeType and the DejaVu fonts of Debian's fonts-dejavu-core and fonts-dejavu-extra.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstdio>

#include "makedata.h"

namespace {

// Turns a line of ASCII text into a mask of coverage values from 0 to 1, using FreeType to render
// each glyph. The library handle and the opened faces are created on first use and then kept in
// shared globals. One layout routine walks the text and hands each glyph bitmap to a callback, so
// measuring and drawing share the same pen arithmetic. Drawing measures the line first to centre
// it, then lays it out again to fill the mask.
const char* const FontDirectory = "/usr/share/fonts/truetype/dejavu/";

const char* FontFile(FontFace face) {
    switch (face) {
    case FontSansBold:
        return "DejaVuSans-Bold.ttf";
    case FontSans:
        return "DejaVuSans.ttf";
    case FontSerifBold:
        return "DejaVuSerif-Bold.ttf";
    case FontMonoBold:
        return "DejaVuSansMono-Bold.ttf";
    case FontSansLight:
        return "DejaVuSans-ExtraLight.ttf";
    case FontCondensedBold:
        return "DejaVuSansCondensed-Bold.ttf";
    }
    return "DejaVuSans.ttf";
}

// The Debian package that holds the face's file: the light and condensed faces are not in core.
const char* FontPackage(FontFace face) {
    return face == FontSansLight || face == FontCondensedBold ? "fonts-dejavu-extra" : "fonts-dejavu-core";
}

FT_Library Library = nullptr;
// Indexed directly by the FontFace value, so a new face needs a larger array as well as its own
// file name case.
FT_Face Faces[6] = {};

FT_Face OpenFace(FontFace face) {
    if (!Library && FT_Init_FreeType(&Library) != 0) return nullptr;
    // A failed open leaves the slot null, so a later call tries again and prints the message
    // again.
    if (!Faces[face]) {
        std::string path = std::string(FontDirectory) + FontFile(face);
        if (FT_New_Face(Library, path.c_str(), 0, &Faces[face]) != 0) {
            std::fprintf(stderr, "makedata: cannot open the font %s (apt-get install %s)\n", path.c_str(),
                         FontPackage(face));
            Faces[face] = nullptr;
        }
    }
    return Faces[face];
}

// Calls draw(glyph bitmap, left, top) for every glyph, with the pen starting at x = 0 on the
// baseline y = 0; returns the advance. Pure ASCII text.
template <typename Draw>
double Layout(FT_Face face, const std::string& text, double pixelHeight, double squash, double tracking,
              Draw draw) {
    // Sizes are in 1/64 point, and at 72 dpi a point is one pixel: 40 pixels become 2560.
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(pixelHeight * 64.0)), 72, 72);
    // Only the vertical term of this 16.16 matrix carries the squash, so advances along the line
    // do not depend on it.
    FT_Matrix matrix{0x10000, 0, 0, static_cast<FT_Fixed>(std::lround(squash * 0x10000))};
    double pen = 0.0;
    FT_UInt previous = 0;
    for (unsigned char c : text) {
        FT_UInt index = FT_Get_Char_Index(face, c);
        if (previous && index && FT_HAS_KERNING(face)) {
            FT_Vector kern;
            FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &kern);
            pen += kern.x / 64.0;
        }
        // The pen's fraction is rendered into the glyph and its whole part positions the bitmap:
        // at 10.25 the outline shifts by 16/64 and the bitmap is placed from 10.
        FT_Vector delta{static_cast<FT_Pos>(std::lround((pen - std::floor(pen)) * 64.0)), 0};
        FT_Set_Transform(face, &matrix, &delta);
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) == 0) {
            // bitmap_top counts upwards from the baseline, while rows here grow downwards, hence
            // the sign change.
            draw(face->glyph->bitmap, std::floor(pen) + face->glyph->bitmap_left,
                 -static_cast<double>(face->glyph->bitmap_top));
            pen += face->glyph->advance.x / 64.0 + tracking;
        }
        previous = index;
    }
    // The face is cached and shared, so the transform must not outlast this call.
    FT_Set_Transform(face, nullptr, nullptr);
    // Tracking was added after the last glyph too; three glyphs keep two gaps.
    return pen - tracking;
}

}  // namespace

// Every face, so that a missing font fails the run instead of leaving its lettering out.
bool LetteringReady() {
    bool ready = true;
    // OpenFace stands before the && so that one missing font does not stop the others from being
    // tried and reported.
    for (FontFace face :
         {FontSansBold, FontSans, FontSerifBold, FontMonoBold, FontSansLight, FontCondensedBold})
        ready = OpenFace(face) != nullptr && ready;
    return ready;
}

double TextWidth(const std::string& text, FontFace face, double pixelHeight, double tracking) {
    FT_Face ft = OpenFace(face);
    if (!ft) return 0.0;
    return Layout(ft, text, pixelHeight, 1.0, tracking, [](const FT_Bitmap&, double, double) {});
}

std::vector<float> DrawText(int width, int height, const std::string& text, FontFace face, double pixelHeight,
                            double centreX, double baselineY, double squash, double tracking) {
    std::vector<float> mask(static_cast<size_t>(width) * height, 0.0f);
    FT_Face ft = OpenFace(face);
    if (!ft) return mask;
    // Measured without squash, which leaves the width unchanged.
    double advance = TextWidth(text, face, pixelHeight, tracking);
    // A width of 45 centred on 100 starts at 77.5, floored to 77.
    double originX = std::floor(centreX - advance / 2.0);
    double originY = std::floor(baselineY);
    Layout(ft, text, pixelHeight, squash, tracking, [&](const FT_Bitmap& bitmap, double left, double top) {
        if (bitmap.pitch < 0) return;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            for (unsigned col = 0; col < bitmap.width; ++col) {
                int x = static_cast<int>(originX + left) + static_cast<int>(col);
                int y = static_cast<int>(originY + top) + static_cast<int>(row);
                if (x < 0 || y < 0 || x >= width || y >= height) continue;
                float coverage = bitmap.buffer[static_cast<size_t>(row) * bitmap.pitch + col] / 255.0f;
                float& cell = mask[static_cast<size_t>(y) * width + x];
                // Neighbouring glyphs can touch the same pixel: 0.7 and 0.5 add up to a capped
                // 1.0.
                cell = std::min(1.0f, cell + coverage);
            }
        }
    });
    return mask;
}
