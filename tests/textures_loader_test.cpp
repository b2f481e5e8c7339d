// The PNG texture loader on small generated pictures: pixel formats, mipmaps, resampling, gamma,
// and damaged or hostile files.
#include "common/opengl.h"
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/gl_test_env.h"
#include "runtime/mip_chain.h"
#include "runtime/texture_table.h"
#include "scenes/show_textures.h"
#include "runtime/texture_upload.h"

namespace {

// ---- Writing fixtures -------------------------------------------------------------------------

struct PngSource {
    int width = 0, height = 0;
    int colorType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<unsigned char> rows;  // packed rows in the file's own layout, top first
    std::vector<png_color> palette;
    std::vector<png_byte> paletteAlpha;  // written as a tRNS chunk when not empty
    double gamma = 0.0;                  // written as a gAMA chunk when above 0
};

// Writes the picture through libpng and returns false when the file can't be opened, libpng
// reports an error or closing fails. source.rows must hold the packed row size times height bytes;
// nothing here checks its length.
bool WritePng(const std::string& path, const PngSource& source) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point with a nonzero value, so this branch
    // has to release both structs and the file before returning.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, source.width, source.height, source.bitDepth, source.colorType,
                 source.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The optional chunks have to be set before png_write_info, which writes them out along with
    // the header.
    if (!source.palette.empty()) png_set_PLTE(png, info, source.palette.data(), int(source.palette.size()));
    if (!source.paletteAlpha.empty())
        png_set_tRNS(png, info, source.paletteAlpha.data(), int(source.paletteAlpha.size()), nullptr);
    if (source.gamma > 0.0) png_set_gAMA(png, info, source.gamma);
    png_write_info(png, info);
    // The row size comes from libpng, so it suits packed formats as well: four 1-bit grey pixels
    // take 1 byte, four 16-bit RGB pixels take 24. Rows follow one another with no padding.
    size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<png_bytep> rows(source.height);
    for (int y = 0; y < source.height; ++y)
        rows[y] = const_cast<png_bytep>(source.rows.data() + rowBytes * y);
    // For an interlaced picture this call makes the seven Adam7 passes itself, so source.rows
    // stays in plain top-down order either way.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only at the close, so a failed close counts as a failed
    // write.
    return std::fclose(file) == 0;
}

// Gives an empty vector both for a file that can't be opened and for one without content, so a
// caller that needs the bytes has to check the size.
std::vector<unsigned char> ReadBytes(const std::string& path) {
    std::vector<unsigned char> bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return bytes;
    unsigned char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    return bytes;
}

// ASSERT_NE may be used only in a function returning void, and its failure leaves just this
// helper: the calling test is marked failed but runs on.
void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// Appends the high byte first, the byte order PNG uses for its integers: 4100 is 0x1004 and
// becomes 00 00 10 04.
void PutU32(std::vector<unsigned char>* out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<unsigned char>(v >> shift));
}

// Appends length, type, data and checksum. The length counts the data alone, while the CRC covers
// the type and the data, which is why those two are joined in body first. An empty IEND thus has
// length 0 and a CRC over its four type letters. type must have at least four characters.
void PutChunk(std::vector<unsigned char>* out, const char* type, const std::vector<unsigned char>& data) {
    PutU32(out, uint32_t(data.size()));
    std::vector<unsigned char> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out->insert(out->end(), body.begin(), body.end());
    PutU32(out, uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

// A hand-made PNG with the given header whose image data inflates to rawBytes zero bytes,
// produced in small pieces (a decompression bomb when the header is large).
std::vector<unsigned char> HandMadePng(uint32_t width, uint32_t height, int bitDepth, int colorType,
                                       size_t rawBytes) {
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<unsigned char> out(signature, signature + 8);
    std::vector<unsigned char> header;
    PutU32(&header, width);
    PutU32(&header, height);
    // Bit depth and colour type are followed by zeros for compression method, filter method and no
    // interlacing. With the two sides this makes the 13 bytes an IHDR must have.
    header.insert(header.end(),
                  {static_cast<unsigned char>(bitDepth), static_cast<unsigned char>(colorType), 0, 0, 0});
    PutChunk(&out, "IHDR", header);

    z_stream stream = {};
    deflateInit(&stream, 9);
    // The same block of zeros is fed again and again, so a large picture needs little memory here.
    // Read as image rows, a zero byte at the start means no filter, and the rest are zero samples.
    std::vector<unsigned char> zeros(1 << 16, 0), compressed;
    std::vector<unsigned char> buffer(1 << 16);
    size_t left = rawBytes;
    int flush = Z_NO_FLUSH;
    do {
        size_t piece = left < zeros.size() ? left : zeros.size();
        left -= piece;
        // Z_FINISH has to come with the last piece, also when that piece is a full 65536 bytes.
        // With rawBytes 0 the first round already finishes, giving a valid empty stream.
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = zeros.data();
        stream.avail_in = uInt(piece);
        // A full output buffer means that deflate may hold more, so it is called again until room
        // is left over. Only then has it taken the whole piece, and next_in may go back to the
        // start of zeros.
        do {
            stream.next_out = buffer.data();
            stream.avail_out = uInt(buffer.size());
            deflate(&stream, flush);
            compressed.insert(compressed.end(), buffer.data(),
                              buffer.data() + (buffer.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&stream);
    PutChunk(&out, "IDAT", compressed);
    PutChunk(&out, "IEND", {});
    return out;
}

// ---- Reading textures back --------------------------------------------------------------------

struct Level {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;  // top row first, as uploaded
    // Points at the four channel bytes of one texel. There is no range check, so x and y must lie
    // inside the level; callers compare the level's size first.
    const unsigned char* At(int x, int y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

// Reads one mipmap level back as RGBA and leaves the texture bound to GL_TEXTURE_2D. A texture
// stored without alpha reads back with alpha 255, which is what the expected pictures hold for
// such formats.
Level ReadLevel(unsigned int texture, int level) {
    Level result;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &result.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &result.height);
    result.rgba.resize(size_t(result.width) * result.height * 4);
    // Rows must come back without padding, because rgba is sized, and indexed by At, as width * 4
    // bytes a row.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // A level that doesn't exist reports sides of 0; there is then nothing to read and no buffer
    // to read into.
    if (!result.rgba.empty())
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, result.rgba.data());
    return result;
}

// Asks for the format of level 0 and, like ReadLevel, leaves the texture bound.
int InternalFormat(unsigned int texture) {
    GLint format = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    return format;
}

// Every level after the first halves the sides above 1; each texel is the mean of its 2x2 block
// (or 2 texels), rounded down. Checked over the whole chain down to 1x1.
void ExpectMipmapChain(unsigned int texture) {
    // Each level is checked against the stored level above it, not against the original, so
    // rounding adds up as it does in the chain. In the 4x2 RGB picture the first green block is
    // 200, 201, 203, 205: 809 / 4 gives 202. Its neighbour gives 78 / 4 = 19, and the 1x1 level
    // (202 + 19) / 2 = 110.
    Level above = ReadLevel(texture, 0);
    for (int level = 1; above.width > 1 || above.height > 1; ++level) {
        Level below = ReadLevel(texture, level);
        // The sizes are asserted before any texel is compared, since At would read outside rgba if
        // the level were smaller than expected.
        ASSERT_EQ(below.width, std::max(1, above.width / 2)) << "level " << level;
        ASSERT_EQ(below.height, std::max(1, above.height / 2)) << "level " << level;
        for (int y = 0; y < below.height; ++y) {
            for (int x = 0; x < below.width; ++x) {
                for (int c = 0; c < 4; ++c) {
                    int sum = 0, count = 0;
                    // A side that is already 1 adds one texel instead of two, so a 2x1 level is
                    // averaged over 2 texels, not 4. Larger sides are taken to be even, which
                    // powers of two are.
                    for (int dy = 0; dy < (above.height > 1 ? 2 : 1); ++dy)
                        for (int dx = 0; dx < (above.width > 1 ? 2 : 1); ++dx, ++count)
                            sum += above.At(2 * x + dx, 2 * y + dy)[c];
                    int expected = int(std::floor(double(sum) / count));
                    ASSERT_EQ(below.At(x, y)[c], expected)
                        << "level " << level << " texel " << x << "," << y << " channel " << c;
                }
            }
        }
        above = below;
    }
}

// ---- The cases --------------------------------------------------------------------------------

std::string& FixtureDirPath() {
    // The path lives in a function so that it is constructed at first use, and so that the cleanup
    // can see whether a directory was made without making one.
    static std::string dir;
    return dir;
}

// A fresh directory for this run's fixtures, removed when the tests end.
std::string FixtureDir() {
    std::string& dir = FixtureDirPath();
    if (dir.empty()) {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array.
        // On failure the path stays empty and the next call tries again.
        char pattern[] = "/tmp/texture-fixtures-XXXXXX";
        const char* made = mkdtemp(pattern);
        dir = made ? made : "";
    }
    return dir;
}

class FixtureCleanup : public ::testing::Environment {
public:
    void TearDown() override {
        // An empty path means that no test asked for a fixture directory, so there is nothing to
        // remove.
        if (!FixtureDirPath().empty()) std::filesystem::remove_all(FixtureDirPath());
    }
};
// Registered while globals are initialised, before the tests run. GoogleTest takes over the object
// and deletes it, so nothing here may do so.
const ::testing::Environment* const Cleanup = ::testing::AddGlobalTestEnvironment(new FixtureCleanup);

// A 4x2 picture: every texel differs, and the 2x2 means are not whole numbers.
const unsigned char Rgb4x2[4 * 2 * 3] = {
    10, 200, 0, 11, 201, 3, 90, 17, 255, 91, 18, 254, 13, 203, 1, 14, 205, 2, 97, 21, 250, 99, 22, 251,
};
// The block sums are 510 and 273, so the means 127.5 and 68.25 have to be cut to 127 and 68. Alpha
// is thereby tested for rounding like the colours.
const unsigned char Alpha4x2[4 * 2] = {0, 255, 128, 7, 1, 254, 129, 9};
const unsigned char Grey4x2[4 * 2] = {0, 3, 100, 255, 1, 6, 103, 250};

struct LoaderCase {
    const char* name;
    PngSource source;
    // The expected picture after expansion as RGBA, top row first (alpha 255 without alpha).
    std::vector<unsigned char> expected;
    // 4 makes the test expect a GL_RGBA texture, 3 a GL_RGB one. It describes the texture, not the
    // file: grey and palette pictures have 3.
    int components;
};

// Fills in the common fields and leaves interlacing, palette, transparency and gamma at their
// defaults; cases that need those set them afterwards.
PngSource Source(int width, int height, int colorType, int bitDepth, std::vector<unsigned char> rows) {
    PngSource s;
    s.width = width;
    s.height = height;
    s.colorType = colorType;
    s.bitDepth = bitDepth;
    s.rows = std::move(rows);
    return s;
}

// Builds each picture twice: as rows in the file's own layout, and as the RGBA bytes that should
// be read back. The expected side is worked out here without libpng, so a wrong conversion in the
// loader can't hide.
std::vector<LoaderCase> LoaderCases() {
    std::vector<LoaderCase> cases;
    std::vector<unsigned char> rgbRows(Rgb4x2, Rgb4x2 + sizeof Rgb4x2), rgbaRows,
        greyRows(Grey4x2, Grey4x2 + 8), greyAlphaRows, rgb16Rows, paletteRows = {0, 1, 2, 1, 2, 2, 0, 0};
    std::vector<unsigned char> rgbExpected, rgbaExpected, greyExpected, greyAlphaExpected, rgb16Expected;
    for (int i = 0; i < 8; ++i) {
        const unsigned char* p = Rgb4x2 + i * 3;
        rgbaRows.insert(rgbaRows.end(), {p[0], p[1], p[2], Alpha4x2[i]});
        rgbExpected.insert(rgbExpected.end(), {p[0], p[1], p[2], 255});
        rgbaExpected.insert(rgbaExpected.end(), {p[0], p[1], p[2], Alpha4x2[i]});
        greyAlphaRows.insert(greyAlphaRows.end(), {Grey4x2[i], Alpha4x2[i]});
        greyExpected.insert(greyExpected.end(), {Grey4x2[i], Grey4x2[i], Grey4x2[i], 255});
        greyAlphaExpected.insert(greyAlphaExpected.end(), {Grey4x2[i], Grey4x2[i], Grey4x2[i], Alpha4x2[i]});
        // 16 bits: the high byte is kept; a low byte of 0xFF would round up if it were scaled.
        for (int c = 0; c < 3; ++c)
            rgb16Rows.insert(rgb16Rows.end(), {static_cast<unsigned char>(p[c] / 2), 0xFF});
        // The green value 201 is stored as the bytes 100 and 0xFF, that is 25855. Scaling would
        // give 25855 / 257 = 100.6 and round to 101, whereas keeping the high byte gives the
        // expected 100.
        rgb16Expected.insert(rgb16Expected.end(),
                             {static_cast<unsigned char>(p[0] / 2), static_cast<unsigned char>(p[1] / 2),
                              static_cast<unsigned char>(p[2] / 2), 255});
    }
    cases.push_back({"rgb", Source(4, 2, PNG_COLOR_TYPE_RGB, 8, rgbRows), rgbExpected, 3});
    cases.push_back({"rgba", Source(4, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8, rgbaRows), rgbaExpected, 4});
    cases.push_back({"grey", Source(4, 2, PNG_COLOR_TYPE_GRAY, 8, greyRows), greyExpected, 3});
    cases.push_back(
        {"grey-alpha", Source(4, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 8, greyAlphaRows), greyAlphaExpected, 4});
    cases.push_back({"rgb16", Source(4, 2, PNG_COLOR_TYPE_RGB, 16, rgb16Rows), rgb16Expected, 3});

    // 1-bit grey: 0 and 1 expand to 0 and 255. Rows 1010 and 0110, packed from the high bit.
    std::vector<unsigned char> bitExpected;
    for (int bit : {1, 0, 1, 0, 0, 1, 1, 0}) {
        unsigned char v = bit ? 255 : 0;
        bitExpected.insert(bitExpected.end(), {v, v, v, 255});
    }
    // Four 1-bit pixels fill half a byte, and each row starts on a new one: 0xA0 is 1010 0000,
    // where the low four bits are padding.
    cases.push_back({"grey1", Source(4, 2, PNG_COLOR_TYPE_GRAY, 1, {0xA0, 0x60}), bitExpected, 3});

    PngSource palette = Source(4, 2, PNG_COLOR_TYPE_PALETTE, 8, paletteRows);
    palette.palette = {{250, 0, 10}, {0, 99, 7}, {33, 44, 201}};
    std::vector<unsigned char> paletteExpected;
    for (unsigned char index : paletteRows) {
        const png_color& c = palette.palette[index];
        paletteExpected.insert(paletteExpected.end(), {c.red, c.green, c.blue, 255});
    }
    cases.push_back({"palette", palette, paletteExpected, 3});
    // A palette with transparency still gives RGB: only an alpha channel makes RGBA.
    palette.paletteAlpha = {0, 128, 255};
    // The expected alpha stays 255 although entries 0 and 1 now have alpha 0 and 128, so a loader
    // that applied the tRNS values would fail here.
    cases.push_back({"palette-trns", palette, paletteExpected, 3});

    // Interlaced 8x8: every pixel distinct, so a pass put in the wrong place shows.
    std::vector<unsigned char> interlacedRows, interlacedExpected;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // No value overflows a byte: the largest are 210, 217 and 63. Blue alone numbers the
            // pixels from 0 to 63, which makes them distinct.
            unsigned char r = static_cast<unsigned char>(x * 30), g = static_cast<unsigned char>(y * 31),
                          b = static_cast<unsigned char>(x * 8 + y);
            interlacedRows.insert(interlacedRows.end(), {r, g, b});
            interlacedExpected.insert(interlacedExpected.end(), {r, g, b, 255});
        }
    PngSource interlaced = Source(8, 8, PNG_COLOR_TYPE_RGB, 8, interlacedRows);
    interlaced.interlaced = true;
    cases.push_back({"interlaced", interlaced, interlacedExpected, 3});
    return cases;
}

// Opens the GL canvas before each test and clears VIEWING_GAMMA before and after it, so that
// neither the caller's environment nor an earlier test changes the pixel values. If the canvas
// can't be opened, the fatal failure keeps the test body from running.
class TextureLoader : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(OpenTestCanvas());
        unsetenv("VIEWING_GAMMA");
    }
    void TearDown() override { unsetenv("VIEWING_GAMMA"); }
};

}  // namespace

TEST_F(TextureLoader, PixelFormatsGiveLevelZeroAndMipmaps) {
    for (const LoaderCase& c : LoaderCases()) {
        SCOPED_TRACE(c.name);
        std::string path = FixtureDir() + "/" + c.name + ".png";
        ASSERT_TRUE(WritePng(path, c.source));
        unsigned int texture = LoadPngTexture(path.c_str(), GL_CLAMP, GL_LINEAR, GL_NEAREST);
        ASSERT_NE(texture, 0u);
        EXPECT_EQ(InternalFormat(texture), c.components == 4 ? GL_RGBA : GL_RGB);
        Level level0 = ReadLevel(texture, 0);
        ASSERT_EQ(level0.width, c.source.width);
        ASSERT_EQ(level0.height, c.source.height);
        EXPECT_EQ(level0.rgba, c.expected);
        ExpectMipmapChain(texture);
    }
}

TEST_F(TextureLoader, ParametersAreSetAndNameStaysBoundEvenOnFailure) {
    for (const char* path : {"/nonexistent/picture.png", "tests/CMakeLists.txt"}) {
        SCOPED_TRACE(path);
        // Binding 0 first means that a nonzero binding after the call must come from the loader.
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(LoadPngTexture(path, GL_REPEAT, GL_NEAREST, GL_LINEAR), 0u);
        GLint bound = 0, wrapS = 0, wrapT = 0, minFilter = 0, magFilter = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        ASSERT_NE(bound, 0);
        EXPECT_TRUE(glIsTexture(GLuint(bound)));
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
        EXPECT_EQ(wrapS, GL_REPEAT);
        EXPECT_EQ(wrapT, GL_REPEAT);
        // The filter arguments are in the order minify, magnify: GL_NEAREST was passed third and
        // GL_LINEAR fourth.
        EXPECT_EQ(minFilter, GL_NEAREST);
        EXPECT_EQ(magFilter, GL_LINEAR);
    }
}

TEST_F(TextureLoader, SidesThatAreNotPowersOfTwoAreResampledNearest) {
    PngSource source;
    source.width = 300;
    source.height = 200;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            source.rows.insert(source.rows.end(),
                               {static_cast<unsigned char>(x % 256), static_cast<unsigned char>(y),
                                static_cast<unsigned char>(x / 256)});
    std::string path = FixtureDir() + "/npot.png";
    ASSERT_TRUE(WritePng(path, source));
    unsigned int texture = LoadPngTexture(path.c_str(), GL_CLAMP, GL_LINEAR, GL_NEAREST);
    ASSERT_NE(texture, 0u);
    Level level0 = ReadLevel(texture, 0);
    ASSERT_EQ(level0.width, 512);
    ASSERT_EQ(level0.height, 256);
    // Texel (X, Y) shows picture pixel (X * 300 / 512, Y * 200 / 256), rounded down.
    for (int y : {0, 1, 128, 200, 255}) {
        for (int x : {0, 1, 255, 256, 300, 511}) {
            // Both factors are below 1, so pixels are repeated rather than skipped. Column 511
            // shows pixel 511 * 300 / 512 = 299, stored as red 43 and blue 1 since 299 = 256 + 43;
            // row 255 shows pixel row 199.
            int px = x * 300 / 512, py = y * 200 / 256;
            const unsigned char* t = level0.At(x, y);
            EXPECT_EQ(t[0], px % 256) << x << "," << y;
            EXPECT_EQ(t[1], py) << x << "," << y;
            EXPECT_EQ(t[2], px / 256) << x << "," << y;
        }
    }
    // The longer side sets the length of the chain: 512 halves to 1 in nine steps, while 256 gets
    // there after eight and then stays at 1.
    Level last = ReadLevel(texture, 9);
    EXPECT_EQ(last.width, 1);
    EXPECT_EQ(last.height, 1);
}

// Grey 128 stored with or without a gamma value, loaded under a display gamma.
TEST_F(TextureLoader, GammaCorrectsOnlyPicturesWithTheirOwnGamma) {
    struct Case {
        const char* name;
        double fileGamma;          // 0: no gAMA chunk
        const char* viewingGamma;  // nullptr: unset
        // The expected value is 255 * (128/255)^(1 / (file gamma * viewing gamma)), with 2.2 as
        // the default viewing gamma. A file gamma of 1/2.2 under 2.2 makes the exponent 1 and
        // leaves 128 unchanged.
        int expected;
    } cases[] = {
        {"no-gama", 0.0, nullptr, 128},
        {"no-gama-viewing", 0.0, "1.0", 128},
        {"gama-matching", 1 / 2.2, nullptr, 128},
        {"gama-linear", 1.0, nullptr, 186},  // 255 * (128/255)^(1/2.2)
        {"gama-linear-viewing", 1.0, "1.0", 128},
        {"gama-linear-viewing-bad", 1.0, "abc", 186},   // unusable value: the default 2.2
        {"gama-matching-viewing", 1 / 2.2, "1.0", 56},  // 255 * (128/255)^2.2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PngSource source = Source(2, 2, PNG_COLOR_TYPE_GRAY, 8, {128, 128, 128, 128});
        source.gamma = c.fileGamma;
        std::string path = FixtureDir() + "/" + c.name + ".png";
        ASSERT_TRUE(WritePng(path, source));
        if (c.viewingGamma)
            setenv("VIEWING_GAMMA", c.viewingGamma, 1);
        else
            unsetenv("VIEWING_GAMMA");
        unsigned int texture = LoadPngTexture(path.c_str(), GL_CLAMP, GL_LINEAR, GL_NEAREST);
        ASSERT_NE(texture, 0u);
        // The exact results are fractions such as 186.4, so a difference of 1 is allowed for
        // rounding.
        EXPECT_NEAR(ReadLevel(texture, 0).At(1, 1)[0], c.expected, 1);
    }
}

TEST_F(TextureLoader, DamagedAndHostileFilesGiveZeroWithOneLineNamingTheFile) {
    std::string dir = FixtureDir();
    // A valid picture of noise, so that its compressed data is long enough to cut or damage.
    PngSource noise = Source(64, 64, PNG_COLOR_TYPE_RGB, 8, {});
    unsigned int seed = 12345;
    // Unsigned arithmetic wraps around by definition, and the fixed seed gives the same picture in
    // every run. Bits 16 to 23 are used because the low bits of such a generator repeat after
    // short periods.
    for (int i = 0; i < 64 * 64 * 3; ++i)
        noise.rows.push_back(static_cast<unsigned char>((seed = seed * 1103515245u + 12345u) >> 16));
    ASSERT_TRUE(WritePng(dir + "/noise.png", noise));
    std::vector<unsigned char> valid = ReadBytes(dir + "/noise.png");
    // The cases below depend on this length: half the file still has to reach into the image data,
    // and the damaged byte has to lie inside the file.
    ASSERT_GT(valid.size(), 1000u);

    std::vector<unsigned char> truncated(valid.begin(), valid.begin() + valid.size() / 2);
    WriteBytes(dir + "/truncated.png", truncated);
    std::vector<unsigned char> badCrc = valid;
    size_t idat = std::string(badCrc.begin(), badCrc.end()).find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    // Skips the four letters of the type and changes a byte 100 further on. XOR with a nonzero
    // value is sure to change it, and the stored CRC is left as it was, so the two no longer
    // agree.
    badCrc[idat + 4 + 100] ^= 0x55;
    WriteBytes(dir + "/bad-crc.png", badCrc);
    WriteBytes(dir + "/not-png.png", {'h', 'e', 'l', 'l', 'o', ' ', 'p', 'n', 'g', '\n'});
    WriteBytes(dir + "/empty.png", {});
    // The header claims 4 TB of pixels while the data inflates to 1000 bytes, so the size has to
    // be judged from the header.
    WriteBytes(dir + "/absurd.png", HandMadePng(1000000, 1000000, 8, PNG_COLOR_TYPE_RGB_ALPHA, 1000));
    // 8192 x 8192 grey: 64 MB of pixels from about 70 kB of file.
    WriteBytes(dir + "/bomb.png", HandMadePng(8192, 8192, 8, PNG_COLOR_TYPE_GRAY, size_t(8193) * 8192));
    // A complete 4100 x 2100 picture that would become an 8192 x 4096 texture.
    WriteBytes(dir + "/too-large.png",
               HandMadePng(4100, 2100, 8, PNG_COLOR_TYPE_RGB, size_t(4100 * 3 + 1) * 2100));

    for (const char* name : {"truncated", "bad-crc", "not-png", "empty", "absurd", "bomb", "too-large"}) {
        SCOPED_TRACE(name);
        std::string path = dir + "/" + name + ".png";
        testing::internal::CaptureStderr();
        unsigned int texture = LoadPngTexture(path.c_str(), GL_CLAMP, GL_LINEAR, GL_NEAREST);
        std::string message = testing::internal::GetCapturedStderr();
        EXPECT_EQ(texture, 0u);
        EXPECT_NE(message.find(path), std::string::npos) << message;
        // Exactly one line is allowed, so a libpng warning printed next to the loader's own
        // message would fail the test too.
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    }

    // A missing file fails silently.
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadPngTexture((dir + "/missing.png").c_str(), GL_CLAMP, GL_LINEAR, GL_NEAREST), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// ru_maxrss is a high-water mark, in kB on Linux, and doesn't fall when memory is freed. A
// difference of two calls therefore shows growth beyond the earlier peak, including memory already
// released.
long PeakResidentKb() {
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A chunk that libpng would read whole, claiming almost 2 GB in a file of a few hundred bytes:
// refused without that memory ever being touched (peak resident size grows by far less).
TEST_F(TextureLoader, HugeChunkClaimsInSmallFilesAreNotAllocated) {
    // Two rows of 13 bytes: one filter byte and four RGB pixels each.
    std::vector<unsigned char> picture = HandMadePng(4, 2, 8, PNG_COLOR_TYPE_RGB, 2 * 13);
    // Signature 8, then length, type and CRC 12, then the IHDR data 13: the first 33 bytes are
    // kept, so the huge chunk directly follows a valid header.
    const size_t afterHeader = 8 + 12 + 13;
    for (const char* type : {"tEXt", "zTXt", "iTXt", "sPLT", "eXIf", "pCAL", "sCAL"}) {
        SCOPED_TRACE(type);
        std::vector<unsigned char> bytes(picture.begin(), picture.begin() + afterHeader);
        // Just below 2^31 - 1, the longest chunk PNG permits, so the length can't be turned down
        // as malformed.
        PutU32(&bytes, 0x7FFFFFF0u);
        bytes.insert(bytes.end(), type, type + 4);
        // The file ends after these 300 bytes, at 33 + 8 + 300 = 341 in all, without the chunk's
        // CRC.
        bytes.insert(bytes.end(), 300, 'a');
        std::string path = FixtureDir() + "/huge-" + type + ".png";
        WriteBytes(path, bytes);
        long before = PeakResidentKb();
        testing::internal::CaptureStderr();
        unsigned int texture = LoadPngTexture(path.c_str(), GL_CLAMP, GL_LINEAR, GL_NEAREST);
        std::string message = testing::internal::GetCapturedStderr();
        EXPECT_EQ(texture, 0u);
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
        // The limit is 256 MB, far above what a 4x2 picture needs and far below the 2 GB claimed.
        EXPECT_LT(PeakResidentKb() - before, 256 * 1024) << "kB more at the peak";
    }
}

TEST_F(TextureLoader, TableWithoutItsDirectoryHoldsZeros) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The show's pictures are looked up relative to the working directory, and the fixture
    // directory has no data/textures in it.
    ASSERT_EQ(chdir(FixtureDir().c_str()), 0);
    LoadShowTextures();
    // Restored before the slots are checked, because later tests use paths relative to the old
    // directory.
    ASSERT_EQ(chdir(cwd), 0);
    for (int slot = 0; slot < TextureSlotCount; ++slot) EXPECT_EQ(TextureTable[slot], 0u) << slot;
}

// The committed pictures of the show, loaded from the source tree.
TEST_F(TextureLoader, TableLoadsEveryPictureOfTheShow) {
    if (access("data/textures", F_OK) != 0) GTEST_SKIP() << "no data/textures here";
    testing::internal::CaptureStderr();
    LoadShowTextures();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    for (int slot = 0; slot < TextureSlotCount; ++slot) {
        ASSERT_NE(TextureTable[slot], 0u) << slot;
        Level level0 = ReadLevel(TextureTable[slot], 0);
        EXPECT_GT(level0.width, 0) << slot;
        // n & (n - 1) is 0 for a power of two, as in 512 & 511, but 300 & 299 is 296. It is also 0
        // for n = 0, which is why the width is checked to be positive first.
        EXPECT_EQ(level0.width & (level0.width - 1), 0) << slot;
        EXPECT_EQ(level0.height & (level0.height - 1), 0) << slot;
    }
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), TextureTable[20]);
}

// Drawing code binds through SlotTexture: a slot inside the table gives its entry (also a failed 0),
// any other gives no texture instead of reading past the table.
TEST(TextureTableSlots, InsideGiveTheirEntryOutsideGiveNone) {
    // The table is shared by the whole program, so its entries are put aside and copied back at
    // the end. The checks between use EXPECT, which doesn't return early and so can't skip the
    // copy back.
    unsigned int saved[TextureSlotCount];
    std::copy(TextureTable, TextureTable + TextureSlotCount, saved);
    // Made-up names that tell the slot: 114 can come only from slot 14 and 120 only from slot 20.
    // Nothing is bound, so no GL canvas is needed.
    for (int slot = 0; slot < TextureSlotCount; ++slot) TextureTable[slot] = 100u + slot;
    TextureTable[PelwinSlot] = 0;
    EXPECT_EQ(SlotTexture(BallSlot), 100u);
    EXPECT_EQ(SlotTexture(ParticleSlot), 114u);
    EXPECT_EQ(SlotTexture(RingSlot), 120u);
    EXPECT_EQ(SlotTexture(PelwinSlot), 0u);
    // The values next to both ends catch an off-by-one check, and the extreme ones catch a check
    // that overflows or tests one side alone.
    for (TextureSlot outside : {-1, TextureSlotCount, TextureSlotCount + 1, INT_MIN, INT_MAX}) {
        EXPECT_EQ(SlotTexture(outside), 0u) << outside;
    }
    std::copy(saved, saved + TextureSlotCount, TextureTable);
}

// The chain a driver with a smaller texture limit gets: level 0 resampled (nearest) within the
// limit, then box-filtered levels down to 1x1, each stored right after the one above.
TEST(MipChainLimit, LevelZeroFitsTheLimitAndTheLevelsBelowFollowIt) {
    // A 3x5 RGB picture whose texel (x, y) holds 10 * y + x in every channel.
    unsigned char pixels[5][3][3];
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c) pixels[y][x][c] = static_cast<unsigned char>(10 * y + x);
    PngPicture picture;
    // Rows are packed without padding, 9 bytes each. The picture points into the local array, so
    // only the chains are freed below.
    picture.pixels = &pixels[0][0][0];
    picture.width = 3;
    picture.height = 5;
    picture.channels = 3;

    MipChain full;
    // The limit is far above the picture, so the sides are just rounded up to powers of two: 3 to
    // 4 and 5 to 8.
    ASSERT_TRUE(BuildMipChain(picture, 1 << 30, &full));
    EXPECT_EQ(full.width, 4);
    EXPECT_EQ(full.height, 8);
    FreeMipChain(&full);

    MipChain fitted;
    // A limit of 2 cuts the 4x8 size to 2x2. Row 1 then takes pixel row 1 * 5 / 2 = 2 and column 1
    // takes pixel column 1 * 3 / 2 = 1.
    ASSERT_TRUE(BuildMipChain(picture, 2, &fitted));
    ASSERT_EQ(fitted.width, 2);
    ASSERT_EQ(fitted.height, 2);
    // Nearest rows 0 and 2, columns 0 and 1; below them their truncated mean (0 + 1 + 20 + 21) / 4.
    const unsigned char expectedTop[4] = {0, 1, 20, 21};
    for (int texel = 0; texel < 4; ++texel) EXPECT_EQ(fitted.top[texel * 3], expectedTop[texel]) << texel;
    // The level under 2x2 is the single texel 1x1, so below starts with its three channels: 42 / 4
    // = 10.5 is cut to 10.
    for (int c = 0; c < 3; ++c) EXPECT_EQ(fitted.below[c], 10) << c;
    FreeMipChain(&fitted);
    // Freeing also clears the pointer, so a freed chain can be told from a filled one.
    EXPECT_EQ(fitted.below, nullptr);
}
