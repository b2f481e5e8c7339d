// Checks on the committed show data: every picture decodes and keeps its content where the show
// can see it, every model parses in the subset with texture coordinates on every face, and the
// soundtrack decodes long enough, unclipped (its timing against the show: soundtrack_test.cpp).
//
// ZUV_DATA_DIR overrides the data folder (default: data, relative to the source tree).
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio_checks.h"
#include "obj_census.h"
#include "model/obj_model.h"

namespace {

std::string DataDir() {
    const char* dir = std::getenv("ZUV_DATA_DIR");
    return dir && *dir ? dir : "data";
}

struct PngFile {
    bool ok = false;
    int width = 0, height = 0;
    bool alpha = false, colour = true, palette = false;
    std::vector<unsigned char> rgba;
};

PngFile LoadPng(const std::string& path) {
    PngFile file;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return file;
    file.width = static_cast<int>(image.width);
    file.height = static_cast<int>(image.height);
    file.alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    file.colour = (image.format & PNG_FORMAT_FLAG_COLOR) != 0;
    file.palette = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
    image.format = PNG_FORMAT_RGBA;
    file.rgba.resize(PNG_IMAGE_SIZE(image));
    file.ok = png_image_finish_read(&image, nullptr, file.rgba.data(), 0, nullptr) != 0;
    if (!file.ok) png_image_free(&image);
    return file;
}

// What a texel adds to the frame on an additive card: its brightest channel weighted by alpha.
int Added(const PngFile& p, int x, int y) {
    const unsigned char* t = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
    return std::max({t[0], t[1], t[2]}) * t[3] / 255;
}

bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

const char* const TextureFiles[21] = {
    "ball.png",     "tunnl.png",    "zuv.png",    "quillo.png", "marnet.png",  "dobrix.png",  "greet1.png",
    "greet2.png",   "greet3.png",   "greet4.png", "greet5.png", "greet6.png",  "greet7.png",  "greet8.png",
    "particle.png", "demoname.png", "pelwin.png", "spike.png",  "credits.png", "destroy.png", "ring.png",
};

// Overlay cards, drawn and loaded-only alike (they share the card layout).
const int CardSlots[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 19, 20};

TEST(DataPictures, AllTwentyOneDecodeAndCoverTheLoaderPaths) {
    bool anyAlpha = false, anyGreyOrPalette = false, anyNonPowerOfTwo = false;
    for (const char* name : TextureFiles) {
        PngFile p = LoadPng(DataDir() + "/textures/" + name);
        ASSERT_TRUE(p.ok) << name << " does not decode";
        EXPECT_GT(p.width, 0) << name;
        EXPECT_LE(std::max(p.width, p.height), 2048) << name;
        anyAlpha = anyAlpha || p.alpha;
        anyGreyOrPalette = anyGreyOrPalette || !p.colour || p.palette;
        anyNonPowerOfTwo = anyNonPowerOfTwo || !IsPowerOfTwo(p.width) || !IsPowerOfTwo(p.height);
    }
    EXPECT_TRUE(anyAlpha) << "no picture carries alpha";
    EXPECT_TRUE(anyGreyOrPalette) << "no grey or palette picture";
    EXPECT_TRUE(anyNonPowerOfTwo) << "every picture has power-of-two sides";
}

// A card is shown mirrored, only rows 75/384..295/384 of its height survive the letterbox, and
// its leftmost 20/660 of the width are clipped away: nothing may be drawn there, and something
// must be drawn in the band.
TEST(DataPictures, CardsKeepTheirContentInTheVisibleBand) {
    for (int slot : CardSlots) {
        const char* name = TextureFiles[slot];
        PngFile p = LoadPng(DataDir() + "/textures/" + name);
        ASSERT_TRUE(p.ok) << name;
        const int bandTop = static_cast<int>(std::ceil(p.height * 75.0 / 384.0));
        const int bandBottom = static_cast<int>(std::floor(p.height * 295.0 / 384.0));
        const int clipped = static_cast<int>(std::ceil(p.width * 20.0 / 660.0));
        int hidden = 0, shown = 0;
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < p.width; ++x) {
                bool visible = y >= bandTop && y < bandBottom && x >= clipped;
                int added = Added(p, x, y);
                if (!visible && added > 6) ++hidden;
                if (visible && added > 128) ++shown;
            }
        }
        EXPECT_EQ(hidden, 0) << name << ": drawn texels under the letterbox or in the clipped strip";
        EXPECT_GT(shown, 2000) << name << ": hardly anything in the visible band";
    }
}

// Mean absolute difference between two columns (or rows) of a picture.
double EdgeStep(const PngFile& p, bool columns, int a, int b) {
    double sum = 0.0;
    int n = columns ? p.height : p.width;
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < 3; ++c) {
            int ia = columns ? (i * p.width + a) : (a * p.width + i);
            int ib = columns ? (i * p.width + b) : (b * p.width + i);
            sum += std::abs(p.rgba[ia * 4 + c] - p.rgba[ib * 4 + c]);
        }
    }
    return sum / (3.0 * n);
}

TEST(DataPictures, SurfacesWrapAndTheParticleFadesToBlack) {
    // Wrapped surfaces: the step across the seam is no larger than steps inside the picture.
    struct Seam {
        const char* name;
        bool vertical;
    };
    for (Seam seam : {Seam{"tunnl.png", false}, Seam{"tunnl.png", true}, Seam{"pelwin.png", false}}) {
        PngFile p = LoadPng(DataDir() + "/textures/" + seam.name);
        ASSERT_TRUE(p.ok) << seam.name;
        bool columns = !seam.vertical;
        int last = (columns ? p.width : p.height) - 1;
        double inside = 0.0;
        for (int k = 1; k < last; k += 7) inside = std::max(inside, EdgeStep(p, columns, k - 1, k));
        EXPECT_LE(EdgeStep(p, columns, last, 0), inside + 1.0)
            << seam.name << (seam.vertical ? " top/bottom" : " left/right") << " seam shows";
    }
    PngFile blob = LoadPng(DataDir() + "/textures/particle.png");
    ASSERT_TRUE(blob.ok);
    EXPECT_GT(Added(blob, blob.width / 2, blob.height / 2), 200);
    for (int i = 0; i < blob.width; ++i) {
        EXPECT_EQ(Added(blob, i, 0), 0);
        EXPECT_EQ(Added(blob, i, blob.height - 1), 0);
        EXPECT_EQ(Added(blob, 0, i), 0);
        EXPECT_EQ(Added(blob, blob.width - 1, i), 0);
    }
}

TEST(DataModels, FourModelsParseWithTextureCoordinatesOnEveryFace) {
    struct Expected {
        const char* name;
        unsigned vertices, texCoords, triangles, groups;  // groups besides "default"
        bool normals;                                     // written in the v/t/n form
        double minRadius, maxRadius;                      // extent from the origin
    };
    const Expected models[] = {
        {"torus.obj", 3072, 3201, 6144, 4, true, 13.0, 15.0},
        {"spikeball.obj", 1944, 5688, 3380, 2, true, 3.0, 3.4},
        {"landskap.obj", 4225, 4225, 8192, 2, false, 44.0, 47.0},
        {"twister.obj", 3872, 4025, 7740, 2, false, 6.0, 7.0},
    };
    for (const Expected& e : models) {
        ObjCensus c = TakeObjCensus(DataDir() + "/3d/" + e.name);
        ASSERT_TRUE(c.error.empty()) << e.name << ": " << c.error;
        EXPECT_EQ(c.vertexCount, e.vertices) << e.name;
        EXPECT_EQ(c.texCoordCount, e.texCoords) << e.name;
        EXPECT_EQ(c.triangleCount, e.triangles) << e.name;
        EXPECT_EQ(c.groupNames.size(), e.groups) << e.name;
        EXPECT_EQ(c.facesWithoutTexCoords, 0u) << e.name;
        EXPECT_EQ(c.facesWithNormals > 0, e.normals) << e.name;
        EXPECT_EQ(c.facesDefaultGroup, 0u) << e.name << ": faces before the first group line";
        EXPECT_GE(c.maxRadius, e.minRadius) << e.name;
        EXPECT_LE(c.maxRadius, e.maxRadius) << e.name;
        EXPECT_GE(c.triangleCount, 2000u) << e.name;
        EXPECT_LE(c.triangleCount, 20000u) << e.name;
    }
}

// The show's own loader agrees with the census: same counts, one more group ("default"), every
// corner indexes a real vertex and texture coordinate, and every vertex gets a smooth normal.
TEST(DataModels, TheShowsLoaderReadsEveryModelWhole) {
    for (const char* name : {"torus.obj", "spikeball.obj", "landskap.obj", "twister.obj"}) {
        std::string path = DataDir() + "/3d/" + name;
        ObjCensus census = TakeObjCensus(path);
        ASSERT_TRUE(census.error.empty()) << name << ": " << census.error;
        ObjModel model{};
        ASSERT_EQ(LoadObjModel(&model, path.c_str()), 1) << name;
        EXPECT_EQ(model.vertexCount, census.vertexCount) << name;
        EXPECT_EQ(model.texCoordCount, census.texCoordCount) << name;
        EXPECT_EQ(model.triangleCount, census.triangleCount) << name;
        EXPECT_EQ(model.groupCount, census.groupNames.size() + 1) << name;
        unsigned badCorners = 0;
        for (uint32_t i = 0; i < model.triangleCount; ++i) {
            for (int k = 0; k < 3; ++k) {
                const ObjTriangle& t = model.triangles[i];
                if (t.vertexIndex[k] < 1 || static_cast<uint32_t>(t.vertexIndex[k]) > model.vertexCount ||
                    t.texCoordIndex[k] < 1 || static_cast<uint32_t>(t.texCoordIndex[k]) > model.texCoordCount)
                    ++badCorners;
            }
        }
        EXPECT_EQ(badCorners, 0u) << name;
        unsigned flatNormals = 0;
        for (uint32_t v = 1; v <= model.vertexCount; ++v) {
            const Vector3& n = model.normals[v];
            if (std::fabs(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z) - 1.0) > 1e-3) ++flatNormals;
        }
        EXPECT_EQ(flatNormals, 0u) << name << ": vertices without a usable normal";
        ReleaseObjModel(&model);
    }
}

TEST(DataSoundtrack, DecodesToAtLeast125SecondsUnclipped) {
    DecodedTrack track = DecodeTrack(DataDir() + "/music/track.mp3");
    ASSERT_TRUE(track.error.empty()) << track.error;
    EXPECT_EQ(track.rate, 44100);
    EXPECT_EQ(track.channels, 2);
    double seconds = static_cast<double>(track.left.size()) / track.rate;
    EXPECT_GE(seconds, 125.0);
    float peak = PeakLevel(track);
    double peakDb = 20.0 * std::log10(std::max(peak, 1e-9f));
    std::printf("duration %.3f s, peak %.2f dBFS\n", seconds, peakDb);
    EXPECT_LE(peakDb, -0.3);
    EXPECT_GT(peakDb, -6.0) << "the track is mastered far too quietly";
    // A clean end: the last half second is silent.
    float tail = 0.0f;
    for (size_t i = track.left.size() - track.rate / 2; i < track.left.size(); ++i)
        tail = std::max({tail, std::fabs(track.left[i]), std::fabs(track.right[i])});
    EXPECT_LT(tail, 0.001f);
}

}  // namespace
