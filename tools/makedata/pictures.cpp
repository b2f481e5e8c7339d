// The 21 pictures of the texture table: overlay cards and surfaces.
//
// Cards are added onto the frame (black adds nothing), drawn mirrored left to right, and only
// part of them is ever on screen. They are painted here the way they read on screen and mirrored
// just before writing. In that unmirrored frame:
//   - screen x = 660 * u / 1024 for a column u, so the visible columns are u < 993 and the
//     screen's centre is column 496;
//   - only rows 100 to 393 of 512 are visible (the letterbox covers the rest); row 247 is the
//     middle of the visible band;
//   - a texel is 0.806 screen pixels wide and 0.9375 high, so lettering is drawn 0.86 as high as
//     wide to look right on screen.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "makedata.h"

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr int CardWidth = 1024;
constexpr int CardHeight = 512;
constexpr double CardCentreX = 496.0;
constexpr double CardCentreY = 247.0;
// Ratio of texel width to texel height on screen: 0.806 / 0.9375 is about 0.86. Scaling vertical
// lengths by it, as the ring and the cracks do, keeps shapes in proportion once the card is shown.
constexpr double CardSquash = 0.86;

// The constants below stay within 0 to 1, but strengths multiply them and canvas sums may pass 1.
struct Colour {
    float r, g, b;
};

const Colour Magenta{1.0f, 0.25f, 0.9f};
const Colour Cyan{0.2f, 0.9f, 1.0f};
const Colour White{1.0f, 1.0f, 1.0f};
const Colour Ember{1.0f, 0.35f, 0.1f};
const Colour Gold{1.0f, 0.8f, 0.35f};

using Mask = std::vector<float>;

// Three box blurs approximate a Gaussian of about the given radius.
void Blur(Mask& mask, int width, int height, int radius) {
    // The mask must hold width * height values and is blurred in place. A radius below 1 leaves it
    // untouched. Three passes can carry a value at most 3 * radius pixels along each axis, so
    // radius 10 reaches 30.
    if (radius < 1) return;
    Mask temp(mask.size());
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < height; ++y) {
            // A running sum over 2 * radius + 1 texels makes the cost per pixel independent of the
            // radius. It is first filled for x = 0, and positions beyond the border repeat the
            // edge texel, so an even area stays even up to the border.
            double sum = 0.0;
            const float* row = &mask[static_cast<size_t>(y) * width];
            for (int x = -radius; x <= radius; ++x) sum += row[std::clamp(x, 0, width - 1)];
            for (int x = 0; x < width; ++x) {
                temp[static_cast<size_t>(y) * width + x] = static_cast<float>(sum / (2 * radius + 1));
                // Slides the window one texel. With radius 3 at x = 10 the sum covers 7 to 13, so
                // texel 14 enters and 7 leaves. The rows are read from mask and written to temp,
                // because the leaving texel must still have its unblurred value.
                sum += row[std::min(x + radius + 1, width - 1)] - row[std::max(x - radius, 0)];
            }
        }
        // The same sliding sum down the columns, reading temp and writing back to mask, so each
        // pass starts from the finished result of the one before.
        for (int x = 0; x < width; ++x) {
            double sum = 0.0;
            for (int y = -radius; y <= radius; ++y)
                sum += temp[static_cast<size_t>(std::clamp(y, 0, height - 1)) * width + x];
            for (int y = 0; y < height; ++y) {
                mask[static_cast<size_t>(y) * width + x] = static_cast<float>(sum / (2 * radius + 1));
                sum += temp[static_cast<size_t>(std::min(y + radius + 1, height - 1)) * width + x] -
                       temp[static_cast<size_t>(std::max(y - radius, 0)) * width + x];
            }
        }
    }
}

// Adds colour * strength * mask onto the canvas.
void AddMask(Canvas& canvas, const Mask& mask, Colour colour, float strength) {
    // The canvas planes need at least as many values as the mask. Nothing is clamped here, so
    // overlapping layers add up and can exceed 1.
    for (size_t i = 0; i < mask.size(); ++i) {
        float m = mask[i] * strength;
        canvas.r[i] += colour.r * m;
        canvas.g[i] += colour.g * m;
        canvas.b[i] += colour.b * m;
    }
}

// Lettering with a soft coloured glow behind a bright core.
void GlowText(Canvas& canvas, const std::string& text, FontFace face, double size, double centreX,
              double baselineY, Colour core, Colour glow, double tracking = 0.0, int glowRadius = 10) {
    Mask mask =
        DrawText(canvas.width, canvas.height, text, face, size, centreX, baselineY, CardSquash, tracking);
    // The halo is a blurred copy, so the sharp mask survives for the core. Blurring spreads the
    // letters thin, and the 1.6 strength makes up for part of that loss.
    Mask halo = mask;
    Blur(halo, canvas.width, canvas.height, glowRadius);
    AddMask(canvas, halo, glow, 1.6f);
    AddMask(canvas, mask, core, 1.0f);
}

// A thin horizontal rule fading out at both ends.
void Rule(Canvas& canvas, double y, double halfLength, Colour colour, float strength) {
    // The fraction of y is dropped. Seven rows are touched: the neighbours of the middle row get
    // exp(-0.5), about 0.61 of its strength, and the outermost rows about 0.01.
    int row = static_cast<int>(y);
    for (int dy = -3; dy <= 3; ++dy) {
        int yy = row + dy;
        if (yy < 0 || yy >= canvas.height) continue;
        double fall = std::exp(-dy * dy / 2.0);
        for (int x = 0; x < canvas.width; ++x) {
            // Distance from the card's centre as a fraction of halfLength, which must not be zero.
            // Strength falls as 1 - d * d: with halfLength 300, column 646 gives d = 0.5 and three
            // quarters of the strength. The centre is CardCentreX whatever the canvas width.
            double d = std::fabs(x - CardCentreX) / halfLength;
            if (d >= 1.0) continue;
            double v = strength * fall * (1.0 - d * d);
            size_t i = static_cast<size_t>(yy) * canvas.width + x;
            canvas.r[i] += static_cast<float>(colour.r * v);
            canvas.g[i] += static_cast<float>(colour.g * v);
            canvas.b[i] += static_cast<float>(colour.b * v);
        }
    }
}

// Mirroring changes the canvas itself, so this has to be the last step: anything drawn afterwards
// would be the wrong way round, and a second mirrored save would turn the picture back. The result
// is that of WritePng.
bool Save(const std::string& outDir, const char* name, Canvas& canvas, int channels, bool mirror) {
    if (mirror) MirrorCanvas(canvas);
    return WritePng(outDir + "/textures/" + name, CanvasToPicture(canvas, channels));
}

// Alpha from brightness, for the cards that carry an alpha channel.
void AlphaFromBrightness(Canvas& canvas) {
    // Call this after all colour has been drawn, since alpha is taken from the sums present at
    // that moment. The brightest channel counts: 0.4 gives alpha 0.6, and anything from about 0.67
    // upwards is fully opaque.
    for (size_t i = 0; i < canvas.a.size(); ++i) {
        float v = std::max({canvas.r[i], canvas.g[i], canvas.b[i]});
        canvas.a[i] = std::min(1.0f, v * 1.5f);
    }
}

// ---------------------------------------------------------------------------------------------
// Cards.

bool LogoCard(const std::string& outDir) {
    Canvas c = MakeCanvas(CardWidth, CardHeight);
    const double size = 250.0, baseline = 330.0;
    Mask mask =
        DrawText(c.width, c.height, "ZUV", FontSansBold, size, CardCentreX, baseline, CardSquash, 18.0);
    Mask halo = mask;
    Blur(halo, c.width, c.height, 14);
    AddMask(c, halo, Magenta, 1.4f);
    // Letters: a cyan-to-white-to-magenta gradient cut by dark scanlines.
    for (int y = 0; y < c.height; ++y) {
        // Gradient position: 0 down to row 140, 0.5 at row 240, and 1 from row 340 on.
        double v = std::clamp((y - 140.0) / 200.0, 0.0, 1.0);
        Colour top = Cyan, bottom = Magenta;
        // White boost, strongest at v = 0.45 (row 230) and gone at v = 0.95. It turns negative
        // below that, hence the max with 0 where it is used. At its peak all three channels exceed
        // 1.
        double mid = 1.0 - std::fabs(v - 0.45) * 2.0;
        // Two rows in every eight keep only 35% of the letter's coverage, so the magenta halo
        // shows through there as a dark line.
        double line = (y % 8) < 2 ? 0.35 : 1.0;
        for (int x = 0; x < c.width; ++x) {
            size_t i = static_cast<size_t>(y) * c.width + x;
            float m = mask[i] * static_cast<float>(line);
            if (m <= 0.0f) continue;
            double r = top.r * (1 - v) + bottom.r * v + 0.6 * std::max(0.0, mid);
            double g = top.g * (1 - v) + bottom.g * v + 0.6 * std::max(0.0, mid);
            double b = top.b * (1 - v) + bottom.b * v + 0.6 * std::max(0.0, mid);
            // The letters are blended over the halo rather than added, otherwise the magenta glow
            // would tint the gradient. At m = 0.35 the pixel keeps 65% of the halo.
            c.r[i] = static_cast<float>(c.r[i] * (1 - m) + r * m);
            c.g[i] = static_cast<float>(c.g[i] * (1 - m) + g * m);
            c.b[i] = static_cast<float>(c.b[i] * (1 - m) + b * m);
        }
    }
    Rule(c, 356.0, 330.0, Cyan, 0.9f);
    return Save(outDir, "zuv.png", c, 3, true);
}

bool TitleCard(const std::string& outDir) {
    Canvas c = MakeCanvas(CardWidth, CardHeight);
    // The y arguments are baselines, and all three, like the rule at row 284, lie within the
    // visible rows 100 to 393. Every layer is added, so where the rule meets lettering or glow the
    // pixels simply get brighter.
    GlowText(c, "zuv presents", FontSans, 30.0, CardCentreX, 160.0, White, Cyan, 6.0, 6);
    GlowText(c, "LOWBAND", FontSansBold, 118.0, CardCentreX, 265.0, White, Magenta, 10.0, 12);
    GlowText(c, "BLOOM", FontSansLight, 118.0, CardCentreX, 352.0, White, Cyan, 26.0, 12);
    Rule(c, 284.0, 300.0, Magenta, 0.8f);
    return Save(outDir, "demoname.png", c, 3, true);
}

// Shared layout for the credits: a small role above a large name, with the rule 27 rows below the
// name's baseline. The glow colour also colours the rule.
bool CreditCard(const std::string& outDir, const char* file, const char* role, const char* name,
                Colour glow) {
    Canvas c = MakeCanvas(CardWidth, CardHeight);
    GlowText(c, role, FontSans, 40.0, CardCentreX, 190.0, White, glow, 8.0, 6);
    GlowText(c, name, FontSerifBold, 130.0, CardCentreX, 318.0, White, glow, 4.0, 12);
    Rule(c, 345.0, 250.0, glow, 0.8f);
    return Save(outDir, file, c, 3, true);
}

// Both names use a fixed size of 82, which is not adapted to their length here. When changing a
// name, check that it still fits within the visible columns.
bool GreetCard(const std::string& outDir, const char* file, const char* first, const char* second,
               Colour glow) {
    Canvas c = MakeCanvas(CardWidth, CardHeight);
    GlowText(c, "greetings to", FontSans, 30.0, CardCentreX, 160.0, White, glow, 6.0, 5);
    GlowText(c, first, FontSansBold, 82.0, CardCentreX, 255.0, White, glow, 2.0, 10);
    GlowText(c, second, FontSansBold, 82.0, CardCentreX, 355.0, White, glow, 2.0, 10);
    return Save(outDir, file, c, 3, true);
}

// The order of the layers matters: cracks first, then the fade to the visible band, then the
// darkening behind the word, and only then the word itself, so that neither multiplication dims
// the lettering.
bool DestroyCard(const std::string& outDir) {
    Canvas c = MakeCanvas(CardWidth, CardHeight);
    // A fixed seed gives the same cracks on each run. All cracks draw from this one sequence, so
    // changing the step count or the early exit of one crack reshapes those after it.
    Random random{0xde57e0u};
    // Jagged cracks radiating from behind the word.
    Mask cracks(static_cast<size_t>(c.width) * c.height, 0.0f);
    for (int k = 0; k < 14; ++k) {
        // The 14 cracks start about 25.7 degrees apart (2 * Pi / 14), each with a random offset
        // scaled to 0.6 of that spacing.
        double angle = 2.0 * Pi * (k + NextUniform(random) * 0.6) / 14.0;
        double x = CardCentreX, y = CardCentreY;
        for (int step = 0; step < 60; ++step) {
            // Subtracting 0.5 lets the crack turn either way. The direction carries over from step
            // to step, which gives a wandering line instead of noise around a straight one.
            angle += (NextUniform(random) - 0.5) * 0.7;
            x += 7.0 * std::cos(angle);
            y += 7.0 * std::sin(angle) * CardSquash;
            int ix = static_cast<int>(x), iy = static_cast<int>(y);
            // Ends the crack at the canvas border. This check also protects the writes below,
            // which do no checking of their own.
            if (ix < 1 || iy < 1 || ix >= c.width - 1 || iy >= c.height - 1) break;
            for (int t = 0; t < 7; ++t) {
                // Steps back from the new point by at most 3.5 * 6 / 7 = 3 pixels, less than the
                // distance just moved. Each texel therefore lies between two points already known
                // to be inside the canvas. Longer backtracking would break that guarantee.
                int px = static_cast<int>(x - 3.5 * std::cos(angle) * t / 7.0);
                int py = static_cast<int>(y - 3.5 * std::sin(angle) * t / 7.0);
                // Brightness falls from 1 at the centre to 0.5 at step 30 and nearly 0 at the last
                // step. The value is assigned, not added, so crossing cracks don't build up.
                cracks[static_cast<size_t>(py) * c.width + px] = static_cast<float>(1.0 - step / 60.0);
            }
        }
    }
    Mask crackGlow = cracks;
    Blur(crackGlow, c.width, c.height, 3);
    AddMask(c, crackGlow, Ember, 2.5f);
    AddMask(c, cracks, Gold, 0.6f);
    // Keep the cracks inside the visible band.
    for (int y = 0; y < c.height; ++y) {
        // Zero at row 112, half at 127, full from 142 to 352, and zero again at 382.
        float fade = static_cast<float>(std::clamp(std::min(y - 112.0, 382.0 - y) / 30.0, 0.0, 1.0));
        for (int x = 0; x < c.width; ++x) {
            size_t i = static_cast<size_t>(y) * c.width + x;
            c.r[i] *= fade;
            c.g[i] *= fade;
            c.b[i] *= fade;
        }
    }
    Mask word =
        DrawText(c.width, c.height, "DESTROY", FontCondensedBold, 150.0, CardCentreX, 300.0, CardSquash, 6.0);
    Mask shadow = word;
    Blur(shadow, c.width, c.height, 8);
    for (size_t i = 0; i < shadow.size(); ++i) {  // darken behind the word so it stands clear
        // Drawing masks can only brighten, so the dark surround has to be multiplied in. A blurred
        // value of 0.4 keeps 40% of the cracks, and from about 0.67 upwards nothing is left.
        float keep = 1.0f - std::min(1.0f, shadow[i] * 1.5f);
        c.r[i] *= keep;
        c.g[i] *= keep;
        c.b[i] *= keep;
    }
    Mask halo = word;
    Blur(halo, c.width, c.height, 12);
    AddMask(c, halo, Ember, 1.5f);
    AddMask(c, word, Colour{1.0f, 0.92f, 0.8f}, 1.0f);
    // Has to follow the last AddMask, or the word and its glow would be missing from the alpha
    // channel.
    AlphaFromBrightness(c);
    return Save(outDir, "destroy.png", c, 4, true);
}

bool RingCard(const std::string& outDir) {
    Canvas c = MakeCanvas(CardWidth, CardHeight);
    // A glowing ring, round on screen (hence the squashed vertical radius).
    Mask ring(static_cast<size_t>(c.width) * c.height, 0.0f);
    const double radius = 128.0;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            // Dividing the row distance by the squash turns the circle test into an ellipse in
            // texels: 128 columns wide from the centre but about 110 rows high, so it spans rows
            // 137 to 357.
            double dx = x - CardCentreX, dy = (y - CardCentreY) / CardSquash;
            // Distance from the ring's centre line, inside or outside. The clamp below gives full
            // coverage up to 4 units away and fades to zero at 5, which smooths both edges.
            double d = std::fabs(std::sqrt(dx * dx + dy * dy) - radius);
            ring[static_cast<size_t>(y) * c.width + x] = static_cast<float>(std::clamp(5.0 - d, 0.0, 1.0));
        }
    }
    Mask halo = ring;
    Blur(halo, c.width, c.height, 10);
    AddMask(c, halo, Cyan, 2.0f);
    AddMask(c, ring, White, 0.9f);
    // The offset of 34 rows is there because the position is a baseline: capitals stand above it,
    // so a baseline at the centre row would put the word too high.
    GlowText(c, "RING", FontSansBold, 96.0, CardCentreX, CardCentreY + 34.0, White, Magenta, 14.0, 10);
    return Save(outDir, "ring.png", c, 3, true);
}

// Never drawn by the show, kept in the same style: a grey credits roll (taller than wide).
bool CreditsRoll(const std::string& outDir) {
    // This canvas has its own size, so the lettering is centred on column 256 and drawn unsquashed
    // instead of using the card constants.
    Canvas c = MakeCanvas(512, 1024);
    struct Line {
        const char* text;
        FontFace face;
        double size;
    };
    const Line lines[] = {
        {"LOWBAND BLOOM", FontSansBold, 48},
        {"a zuv production", FontSans, 26},
        {"", FontSans, 30},
        {"code", FontSans, 24},
        {"quillo", FontSerifBold, 46},
        {"", FontSans, 20},
        {"music", FontSans, 24},
        {"marnet", FontSerifBold, 46},
        {"", FontSans, 20},
        {"graphics", FontSans, 24},
        {"dobrix", FontSerifBold, 46},
        {"", FontSans, 30},
        {"made with our own", FontSans, 24},
        {"synth, letters and meshes", FontSans, 24},
        {"", FontSans, 30},
        {"thanks for watching", FontSans, 28},
    };
    double y = 150.0;
    for (const Line& line : lines) {
        // y is a baseline and moves down by the line's own size before drawing, so the first line
        // lands at 150 + 48 * 1.35 = 214.8. The sizes sum to 490, which puts the last baseline at
        // 811.5 of 1024 rows; added lines must stay within the rest.
        y += line.size * 1.35;
        // An empty text is a spacer: its size has already moved y, so 30 leaves a gap of 40.5
        // rows.
        if (line.text[0] == '\0') continue;
        Mask mask = DrawText(c.width, c.height, line.text, line.face, line.size, 256.0, y, 1.0);
        AddMask(c, mask, White, 1.0f);
    }
    return Save(outDir, "credits.png", c, 1, true);
}

// ---------------------------------------------------------------------------------------------
// Surfaces.

// Value noise that repeats every `period` cells in both directions.
double LatticeValue(int x, int y, int period, uint32_t seed) {
    // In C++ the remainder of a negative number is negative, so the period is added and the
    // remainder taken again: with period 8, x = -1 becomes 7. This wrap makes the noise repeat,
    // and it needs a positive period.
    x = ((x % period) + period) % period;
    y = ((y % period) + period) % period;
    // Unsigned arithmetic is required here: the products overflow, and only unsigned overflow is
    // defined to wrap around.
    uint32_t h =
        static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // The low 24 bits divided by their largest value, so the result runs from 0 to 1 with both
    // ends included.
    return (h & 0xffffff) / static_cast<double>(0xffffff);
}

// Blends the four lattice values around the point. One unit of u or v spans exactly period cells,
// so u and u + 1 give the same result.
double PeriodicNoise(double u, double v, int period, uint32_t seed) {
    double x = u * period, y = v * period;
    // floor, not a bare cast, because warped coordinates can fall below zero: -0.3 must land in
    // cell -1 with a fraction of 0.7.
    int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    double fx = x - ix, fy = y - iy;
    // Smooths the fraction so that its slope is zero at both ends, for example 0.25 becomes about
    // 0.156. With a plain linear blend the cell borders would show as creases.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    double a = LatticeValue(ix, iy, period, seed), b = LatticeValue(ix + 1, iy, period, seed);
    double c = LatticeValue(ix, iy + 1, period, seed), d = LatticeValue(ix + 1, iy + 1, period, seed);
    return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
}

// Sums octaves of halving strength. The period doubles each time and so stays a whole number of
// cells, which keeps the sum seamless. Dividing by norm (0.875 for three octaves) brings the
// result back to 0 to 1; octaves must be at least 1, or norm would be zero.
double PeriodicFbm(double u, double v, int period, uint32_t seed, int octaves) {
    double sum = 0.0, amplitude = 0.5, norm = 0.0;
    for (int o = 0; o < octaves; ++o) {
        sum += amplitude * PeriodicNoise(u, v, period << o, seed + o);
        norm += amplitude;
        amplitude *= 0.5;
    }
    return sum / norm;
}

// Seamless tile: plates with a cloudy sheen, glowing cyan seams, a thin magenta inlay inside
// each plate and bright rivets at the crossings.
bool TunnelSurface(const std::string& outDir) {
    const int size = 512;
    Canvas c = MakeCanvas(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double u = (x + 0.5) / size, v = (y + 0.5) / size;
            // Bends the seams by at most 0.02 of the tile. The offset is itself periodic, so the
            // bent coordinates still match up across opposite edges.
            double warpU = u + 0.04 * (PeriodicFbm(u, v, 4, 11, 3) - 0.5);
            double warpV = v + 0.04 * (PeriodicFbm(u, v, 4, 23, 3) - 0.5);
            double n = PeriodicFbm(warpU, warpV, 8, 5, 5);
            // Plates on a 4 x 4 grid; distance to the nearest seam in plate units.
            double pu = warpU * 4.0, pv = warpV * 4.0;
            // Distance to the nearest whole number, from 0 to 0.5: 2.9 gives 0.1. The factor of 4
            // plates has to stay whole, or the grid would break where the tile repeats.
            double du = std::fabs(pu - std::round(pu)), dv = std::fabs(pv - std::round(pv));
            double edge = std::min(du, dv);
            // A seam drops to about 37% at 0.035 plate units. The inlay uses the same curve
            // centred on 0.13, about 17 pixels from the seam, since a plate is 128 pixels wide.
            double seam = std::exp(-std::pow(edge / 0.035, 2.0));
            double inlay = 0.45 * std::exp(-std::pow((edge - 0.13) / 0.012, 2.0));
            // Uses both distances instead of the smaller one, so it is bright only where two seams
            // cross.
            double rivet = std::exp(-(du * du + dv * dv) / (0.06 * 0.06));
            double plate = 0.2 + 0.8 * n * n;
            double r = 0.3 * plate + 0.1 * seam + 1.0 * inlay + 1.0 * rivet;
            double g = 0.14 * plate + 0.75 * seam + 0.2 * inlay + 0.3 * rivet;
            double b = 0.6 * plate + 0.95 * seam + 0.9 * inlay + 0.9 * rivet;
            size_t i = static_cast<size_t>(y) * size + x;
            c.r[i] = static_cast<float>(r);
            c.g[i] = static_cast<float>(g);
            c.b[i] = static_cast<float>(b);
        }
    }
    return Save(outDir, "tunnl.png", c, 3, false);
}

// A banded gas planet, seamless around (left edge meets right edge).
bool PlanetSurface(const std::string& outDir) {
    const int width = 512, height = 256;
    Canvas c = MakeCanvas(width, height);
    const Colour bands[5] = {{0.10f, 0.15f, 0.45f},
                             {0.20f, 0.70f, 0.85f},
                             {0.85f, 0.30f, 0.75f},
                             {0.95f, 0.85f, 0.95f},
                             {0.35f, 0.15f, 0.55f}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double u = (x + 0.5) / width, v = (y + 0.5) / height;
            // The sphere's poles squeeze every column into a point: calm the pattern there.
            double calm = std::min(1.0, std::min(v, 1.0 - v) / 0.2);
            double turbulence = (PeriodicFbm(u, v, 8, 91, 5) - 0.5) * calm;
            // Position in bands: nine from pole to pole, pushed about by noise and a wave. The
            // wave makes three whole turns around the planet; a fractional count would leave a
            // step where the left and right edges meet.
            double lat = v * 9.0 + 1.6 * turbulence + 0.4 * calm * std::sin(2 * Pi * (u * 3 + v * 2));
            // The whole part picks a colour and the fraction blends towards the next one, with the
            // fifth leading back to the first. At lat = 6.25, band 1 blends into band 2 with s of
            // about 0.16.
            double f = lat - std::floor(lat);
            int band = static_cast<int>(std::floor(lat)) % 5;
            if (band < 0) band += 5;
            const Colour& a = bands[band];
            const Colour& b = bands[(band + 1) % 5];
            double s = f * f * (3 - 2 * f);
            // Averages 1 and varies by at most 0.25 either way, settling to exactly 1 at the
            // poles.
            double shade = 0.75 + 0.5 * (PeriodicFbm(u, v, 16, 3, 3) - 0.5) * calm + 0.25;
            // A storm eye.
            double du = std::fabs(u - 0.3), dv = (v - 0.62) * 2.0;
            // Takes the shorter way around the planet: u = 0.9 is 0.6 from the eye directly but
            // 0.4 across the edge. The factors 4 and 2 offset the 2 to 1 picture shape, making the
            // storm about 18 pixels in radius both ways.
            du = std::min(du, 1.0 - du) * 4.0;
            double storm = std::exp(-(du * du + dv * dv) / 0.02);
            size_t i = static_cast<size_t>(y) * width + x;
            // Kept below full brightness: the glow that follows the scene brightens it again.
            c.r[i] = static_cast<float>(0.6 * ((a.r * (1 - s) + b.r * s) * shade + 0.8 * storm));
            c.g[i] = static_cast<float>(0.6 * ((a.g * (1 - s) + b.g * s) * shade + 0.5 * storm));
            c.b[i] = static_cast<float>(0.6 * ((a.b * (1 - s) + b.b * s) * shade + 0.3 * storm));
        }
    }
    return Save(outDir, "pelwin.png", c, 3, false);
}

// A soft round blob on black, grey (the show tints it).
bool ParticleSurface(const std::string& outDir) {
    const int size = 64;
    Canvas c = MakeCanvas(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double dx = (x + 0.5) / size * 2.0 - 1.0, dy = (y + 0.5) / size * 2.0 - 1.0;
            double d = std::sqrt(dx * dx + dy * dy);
            // A Gaussian falloff that reaches exactly zero at the rim, and a small hot core.
            double soft = (std::exp(-5.0 * d * d) - std::exp(-5.0)) / (1.0 - std::exp(-5.0));
            // The explicit zero matters in the corners, where d exceeds 1 and soft would turn
            // negative. The weights 0.8 and 0.2 keep the centre from passing 1, and the core fades
            // within about 3 pixels.
            double v = d >= 1.0 ? 0.0 : 0.8 * soft + 0.2 * std::exp(-d * d / 0.01);
            size_t i = static_cast<size_t>(y) * size + x;
            c.r[i] = c.g[i] = c.b[i] = static_cast<float>(std::min(1.0, v));
        }
    }
    return Save(outDir, "particle.png", c, 1, false);
}

// A checkered ball as a palette picture.
bool BallSurface(const std::string& outDir) {
    const int size = 128;
    // Pixels here are palette indices, not colours, so the picture is filled directly instead of
    // going through a Canvas and Save. It is also written unmirrored.
    Picture picture;
    picture.width = picture.height = size;
    picture.channels = 1;
    picture.pixels.resize(size * size);
    std::vector<uint8_t> palette;
    for (int i = 0; i < 16; ++i) {  // 0-7: magenta shades, 8-15: cyan shades
        // Shade runs from 0 to 1 over eight entries, so entries 0 and 8 are both black.
        double l = (i % 8) / 7.0;
        Colour base = i < 8 ? Magenta : Cyan;
        palette.push_back(static_cast<uint8_t>(std::lround(255 * base.r * l)));
        palette.push_back(static_cast<uint8_t>(std::lround(255 * base.g * l)));
        palette.push_back(static_cast<uint8_t>(std::lround(255 * base.b * l)));
    }
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double dx = (x + 0.5) / size * 2 - 1, dy = (y + 0.5) / size * 2 - 1;
            double d2 = dx * dx + dy * dy;
            uint8_t index = 0;
            // Pixels outside the disc keep index 0, which is black. The test also keeps the square
            // root and asin below within their valid ranges.
            if (d2 < 1.0) {
                double z = std::sqrt(1.0 - d2);
                double lon = std::atan2(dx, z), lat = std::asin(dy);
                // Squares of 30 degrees, coloured by whether the two cell numbers add up to odd or
                // even. floor keeps the pattern alternating across zero, where a plain cast would
                // merge the cells on either side into one.
                bool check = (static_cast<int>(std::floor(lon / (Pi / 6))) +
                              static_cast<int>(std::floor(lat / (Pi / 6)))) &
                             1;
                // y grows downwards, so the minus signs put the light at the upper left, towards
                // the viewer. The centre of the ball gets 0.3 + 0.56 = 0.86, which rounds to shade
                // 6.
                double light = std::clamp(0.3 + 0.7 * (z * 0.8 - dx * 0.3 - dy * 0.4), 0.0, 1.0);
                // The clamped light gives a shade of 0 to 7, so adding 8 selects the cyan half
                // without running past entry 15.
                index = static_cast<uint8_t>((check ? 8 : 0) + std::lround(light * 7));
            }
            picture.pixels[static_cast<size_t>(y) * size + x] = index;
        }
    }
    return WritePng(outDir + "/textures/ball.png", picture, palette);
}

// A spiky burst with alpha, deliberately not a power of two on either side.
bool SpikePicture(const std::string& outDir) {
    const int width = 600, height = 300;
    Canvas c = MakeCanvas(width, height);
    Random random{0x5b1ceu};
    double lengths[24];
    // All lengths are drawn before the pixel loop, so every pixel of a spike sees the same length.
    for (double& l : lengths) l = 0.45 + 0.55 * NextUniform(random);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double dx = (x - width / 2.0) / 110.0, dy = (y - 125.0) / 110.0 / CardSquash;
            double d = std::sqrt(dx * dx + dy * dy);
            double angle = std::atan2(dy, dx) + Pi;
            double sector = angle / (2 * Pi) * 24.0;
            // atan2 can return exactly Pi, which makes sector 24; the remainder maps that to spike
            // 0 and keeps the index inside lengths.
            int k = static_cast<int>(sector) % 24;
            double f = sector - std::floor(sector);
            // The reach is greatest in the middle of a sector and zero at its borders, which gives
            // each spike its point.
            double spike = lengths[k] * (1.0 - std::fabs(f - 0.5) * 2.0);
            // Turns the distance to the outline into a soft edge that is solid 1/12 of a unit
            // inside it. The added core can lift v to nearly 2 near the centre.
            double v = std::clamp((spike - d) * 12.0, 0.0, 1.0) + std::exp(-d * d / 0.02);
            size_t i = static_cast<size_t>(y) * width + x;
            c.r[i] = static_cast<float>(v * Magenta.r + 0.4 * v);
            c.g[i] = static_cast<float>(v * Magenta.g + 0.4 * v);
            c.b[i] = static_cast<float>(v * Magenta.b + 0.4 * v);
        }
    }
    // Centred on this picture's own width, not on CardCentreX, and drawn before the alpha is taken
    // so that the word is opaque too.
    GlowText(c, "spike", FontSansBold, 44.0, width / 2.0, 282.0, White, Cyan, 4.0, 6);
    AlphaFromBrightness(c);
    return Save(outDir, "spike.png", c, 4, true);
}

}  // namespace

bool MakePictures(const std::string& outDir) {
    // Checked before any picture is made, so nothing is written when the lettering isn't
    // available.
    if (!LetteringReady()) return false;
    bool ok = true;
    // The && chain stops at the first failure: later pictures are not attempted, but those already
    // written stay on disk. The slot numbers give each picture's place in the texture table, so
    // keep them in step when adding or moving a call.
    ok = ok && BallSurface(outDir);                                                             // slot 0
    ok = ok && TunnelSurface(outDir);                                                           // slot 1
    ok = ok && LogoCard(outDir);                                                                // slot 2
    ok = ok && CreditCard(outDir, "quillo.png", "code", "quillo", Cyan);                        // slot 3
    ok = ok && CreditCard(outDir, "marnet.png", "music", "marnet", Magenta);                    // slot 4
    ok = ok && CreditCard(outDir, "dobrix.png", "graphics", "dobrix", Gold);                    // slot 5
    ok = ok && GreetCard(outDir, "greet1.png", "Tin Comet", "Moss Engine", Magenta);            // 6
    ok = ok && GreetCard(outDir, "greet2.png", "Krill & Kettle", "Ninefold Fox", Cyan);         // 7
    ok = ok && GreetCard(outDir, "greet3.png", "Sorbet Cartel", "Hollow Sine", Magenta);        // 8
    ok = ok && GreetCard(outDir, "greet4.png", "Murmur Atelier", "Brass Lantern", Cyan);        // 9
    ok = ok && GreetCard(outDir, "greet5.png", "Pixel Orchard", "Glasshouse Ghosts", Magenta);  // 10
    ok = ok && GreetCard(outDir, "greet6.png", "Quasar Pickles", "Tapeworm Choir", Cyan);       // 11
    ok = ok && GreetCard(outDir, "greet7.png", "Lumen Dogs", "Velvet Abacus", Magenta);         // 12
    ok = ok && GreetCard(outDir, "greet8.png", "and everyone", "we forgot", Cyan);              // 13
    ok = ok && ParticleSurface(outDir);                                                         // slot 14
    ok = ok && TitleCard(outDir);                                                               // slot 15
    ok = ok && PlanetSurface(outDir);                                                           // slot 16
    ok = ok && SpikePicture(outDir);                                                            // slot 17
    ok = ok && CreditsRoll(outDir);                                                             // slot 18
    ok = ok && DestroyCard(outDir);                                                             // slot 19
    ok = ok && RingCard(outDir);                                                                // slot 20
    return ok;
}
