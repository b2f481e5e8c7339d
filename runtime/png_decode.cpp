// PNG decoding on libpng: limits against hostile files, expansion to RGB or RGBA, gamma.
#include "runtime/png_decode.h"

#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

namespace {

// Limits against hostile files. A side beyond MaxPictureSide is refused by libpng while it reads
// the header; a picture whose power-of-two texture would exceed MaxTextureTexels is refused right
// after the header, before anything is allocated for its pixels. Ancillary chunks are limited in
// number and size, which also bounds what a compressed text or profile chunk may inflate to.
constexpr png_uint_32 MaxPictureSide = 8192;
constexpr png_uint_32 MaxAncillaryChunks = 256;
constexpr png_alloc_size_t MaxChunkBytes = 8u << 20;

constexpr double DefaultDisplayGamma = 2.2;

double DisplayGamma() {
    const char* text = std::getenv("VIEWING_GAMMA");
    if (text == nullptr || *text == '\0') return DefaultDisplayGamma;
    char* end = nullptr;
    double value = std::strtod(text, &end);
    if (end == text || !std::isfinite(value) || value <= 0.0 || value > 100.0) {
        return DefaultDisplayGamma;
    }
    return value;
}

struct PngErrorState {
    char* message;
    size_t messageSize;
};

void OnPngError(png_structp png, png_const_charp message) {
    PngErrorState* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
    std::snprintf(state->message, state->messageSize, "%s", message ? message : "decode error");
    png_longjmp(png, 1);
}

// libpng's warnings (ignored ancillary chunks, profile remarks) do not stop the picture.
void OnPngWarning(png_structp, png_const_charp) {}

// Decodes the rest of the file (its 8 signature bytes already read) into picture. The pixels and
// row pointers come from malloc, so that libpng's longjmp path can release them; on failure
// nothing stays allocated.
bool DecodePng(FILE* file, PngPicture* picture, PngErrorState* error) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, error, OnPngError, OnPngWarning);
    if (png == nullptr) {
        std::snprintf(error->message, error->messageSize, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::snprintf(error->message, error->messageSize, "out of memory");
        return false;
    }
    // Touched between setjmp and longjmp, so volatile.
    png_bytep* volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::free(rows);
        std::free(picture->pixels);
        picture->pixels = nullptr;
        return false;
    }

    png_set_user_limits(png, MaxPictureSide, MaxPictureSide);
    png_set_chunk_cache_max(png, MaxAncillaryChunks);
    png_set_chunk_malloc_max(png, MaxChunkBytes);
    // libpng reads these chunks whole into one buffer, and a chunk longer than the limit above is
    // only a warning to it: a few hundred bytes claiming a 2 GB text chunk would have 2 GB
    // allocated and cleared. None of them matters to a texture, so they are skipped unread.
    static const png_byte SkippedChunks[] = "tEXt\0zTXt\0iTXt\0sPLT\0eXIf\0pCAL\0sCAL";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, SkippedChunks, 7);
    png_init_io(png, file);
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);

    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    int bitDepth = png_get_bit_depth(png, info);
    int colorType = png_get_color_type(png, info);
    // Sides are at most MaxPictureSide here, so the power-of-two sides cannot overflow.
    if (size_t(TextureSide(int(width), 1 << 30)) * TextureSide(int(height), 1 << 30) > MaxTextureTexels) {
        png_error(png, "picture too large");
    }

    // Alpha pictures become RGBA, all others RGB; transparency given by a tRNS chunk is dropped.
    bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (!hasAlpha) png_set_strip_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(png);
    }
    if (bitDepth == 16) png_set_strip_16(png);
    // Only a picture that states its own gamma is corrected: screen gamma against file gamma.
    double fileGamma = 0.0;
    if (png_get_gAMA(png, info, &fileGamma) && fileGamma > 0.0) {
        png_set_gamma(png, DisplayGamma(), fileGamma);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    int channels = hasAlpha ? 4 : 3;
    size_t rowBytes = size_t(width) * channels;
    if (png_get_rowbytes(png, info) != rowBytes || png_get_bit_depth(png, info) != 8) {
        png_error(png, "unexpected pixel layout");
    }
    picture->pixels = static_cast<unsigned char*>(std::malloc(rowBytes * height));
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
    if (picture->pixels == nullptr || rows == nullptr) png_error(png, "out of memory");
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = picture->pixels + rowBytes * y;
    png_read_image(png, rows);
    png_read_end(png, nullptr);

    png_destroy_read_struct(&png, &info, nullptr);
    std::free(rows);
    picture->width = int(width);
    picture->height = int(height);
    picture->channels = channels;
    return true;
}

}  // namespace

int TextureSide(int side, int maxSide) {
    int result = 1;
    while (result < side && result < maxSide) result *= 2;
    return result < maxSide ? result : maxSide;
}

PngReadResult ReadPngFile(const char* path, PngPicture* picture, char* message, size_t messageSize) {
    *picture = PngPicture{};
    if (messageSize > 0) message[0] = '\0';
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return PngReadNoFile;
    unsigned char signature[8];
    const bool isPng = std::fread(signature, 1, sizeof signature, file) == sizeof signature &&
                       png_sig_cmp(signature, 0, sizeof signature) == 0;
    PngErrorState error = {message, messageSize};
    const bool decoded = isPng && DecodePng(file, picture, &error);
    const bool closed = std::fclose(file) == 0;
    if (decoded && closed) return PngReadOk;
    FreePngPicture(picture);
    if (!isPng) return PngReadNotPng;
    return decoded ? PngReadCloseFailed : PngReadDamaged;
}

void FreePngPicture(PngPicture* picture) {
    std::free(picture->pixels);
    *picture = PngPicture{};
}
