// The contact sheet: all 21 pictures on one page, cards shown as they read on screen.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "makedata.h"

namespace {

// Each listed texture is read, scaled into its cell of a three-column grid and captioned with its
// slot number, name, size and PNG kind. A slot's place in the table sets both its cell and its
// printed number, and its card flag turns on the unmirroring and the dimming of hidden areas.
// Everything gathers in one float canvas, which is converted and written at the end. Lettering has
// to be ready before any of this starts, and one unreadable picture ends the run with no sheet
// written.
struct SlotInfo {
    const char* file;
    bool card;  // drawn (or meant to be drawn) as a mirrored overlay card
};

const SlotInfo Slots[21] = {
    {"ball.png", false},   {"tunnl.png", false}, {"zuv.png", true},       {"quillo.png", true},
    {"marnet.png", true},  {"dobrix.png", true}, {"greet1.png", true},    {"greet2.png", true},
    {"greet3.png", true},  {"greet4.png", true}, {"greet5.png", true},    {"greet6.png", true},
    {"greet7.png", true},  {"greet8.png", true}, {"particle.png", false}, {"demoname.png", true},
    {"pelwin.png", false}, {"spike.png", true},  {"credits.png", true},   {"destroy.png", true},
    {"ring.png", true},
};

}  // namespace

bool MakeContactSheet(const std::string& dataDir, const std::string& outPath) {
    if (!LetteringReady()) return false;
    const int columns = 3, cellWidth = 400, cellHeight = 240, imageHeight = 200;
    // Rounds up so that a partly filled last row still gets space: 21 slots give 7 rows, 22 would
    // give 8.
    const int rows = (21 + columns - 1) / columns;
    Canvas sheet = MakeCanvas(columns * cellWidth, rows * cellHeight);
    for (size_t i = 0; i < sheet.r.size(); ++i) sheet.r[i] = sheet.g[i] = sheet.b[i] = 0.12f;
    for (int slot = 0; slot < 21; ++slot) {
        Picture picture;
        std::string kind;
        if (!ReadPngRgba(dataDir + "/textures/" + Slots[slot].file, picture, &kind)) return false;
        // Slot 7 lands in column 1, row 2, so its cell starts at 400, 480.
        int cellX = (slot % columns) * cellWidth, cellY = (slot / columns) * cellHeight;
        // Fit the picture into the cell, keeping its aspect.
        double scale = std::min((cellWidth - 20.0) / picture.width,
                                static_cast<double>(imageHeight - 10) / picture.height);
        // A 1024x512 picture scales by about 0.371 to 380x190 and fills the space; a 512x512 one
        // becomes 190x190 and is centred with 105 pixels on either side.
        int w = static_cast<int>(picture.width * scale), h = static_cast<int>(picture.height * scale);
        int ox = cellX + (cellWidth - w) / 2, oy = cellY + 5 + (imageHeight - 10 - h) / 2;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Box filter over the source texels under this sheet pixel.
                int x0 = static_cast<int>(x / scale),
                    x1 = std::max(x0 + 1, static_cast<int>((x + 1) / scale));
                // At that scale sheet column 0 averages texels 0 and 1, and column 1 averages 2 to
                // 4. When a picture is enlarged the range could be empty, so the max keeps at
                // least one texel.
                int y0 = static_cast<int>(y / scale),
                    y1 = std::max(y0 + 1, static_cast<int>((y + 1) / scale));
                double sum[4] = {0, 0, 0, 0};
                int count = 0;
                for (int sy = y0; sy < std::min(y1, picture.height); ++sy) {
                    for (int sx = x0; sx < std::min(x1, picture.width); ++sx) {
                        // Cards are stored mirrored: read them back the way the screen shows them.
                        int px = Slots[slot].card ? picture.width - 1 - sx : sx;
                        const uint8_t* p =
                            &picture.pixels[(static_cast<size_t>(sy) * picture.width + px) * 4];
                        for (int k = 0; k < 4; ++k) sum[k] += p[k];
                        ++count;
                    }
                }
                if (count == 0) continue;
                double alpha = sum[3] / count / 255.0;
                double dim = 1.0;
                if (Slots[slot].card && picture.width == 1024 && picture.height == 512) {
                    // Rows outside 75/384..295/384 are under the letterbox; columns past 640/660
                    // of the screen are clipped.
                    double v = (y + 0.5) / h, u = (x + 0.5) / w;
                    if (v < 75.0 / 384.0 || v > 295.0 / 384.0 || u > 640.0 / 660.0) dim = 0.35;
                }
                size_t i = static_cast<size_t>(oy + y) * sheet.width + (ox + x);
                // Shown as added onto black with the picture's alpha as weight.
                sheet.r[i] = static_cast<float>(sum[0] / count / 255.0 * alpha * dim);
                // Assigned, not added, so transparent parts show black instead of the grey page.
                sheet.g[i] = static_cast<float>(sum[1] / count / 255.0 * alpha * dim);
                sheet.b[i] = static_cast<float>(sum[2] / count / 255.0 * alpha * dim);
            }
        }
        char label[160];
        std::snprintf(label, sizeof label, "%d  %s  %dx%d %s", slot, Slots[slot].file, picture.width,
                      picture.height, kind.c_str());
        std::vector<float> text = DrawText(sheet.width, sheet.height, label, FontSans, 16.0,
                                           cellX + cellWidth / 2.0, cellY + imageHeight + 20.0, 1.0);
        for (size_t i = 0; i < text.size(); ++i) {
            // The text values are indexed like the sheet's planes and added to them. Full strength
            // over the page grey gives 0.12 + 0.85 = 0.97, just short of clipping.
            if (text[i] <= 0.0f) continue;
            sheet.r[i] += text[i] * 0.85f;
            sheet.g[i] += text[i] * 0.85f;
            sheet.b[i] += text[i] * 0.85f;
        }
    }
    return WritePng(outPath, CanvasToPicture(sheet, 3));
}
