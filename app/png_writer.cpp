/*
 * Encodes an RGBA picture as an 8-bit RGB PNG through libpng, converting and writing one row at a
 * time. Once the file is open, each failure leaves through Fail, which deletes the partial file
 * and sets errno last so that the cleanup calls cannot overwrite it.
 */
#include "app/png_writer.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <vector>

// On failure the partial file is removed and errno says why (EIO when the library gave no reason).
static bool Fail(FILE* file, const char* path, int error) {
    if (file) std::fclose(file);
    std::remove(path);
    errno = error != 0 ? error : EIO;
    return false;
}

bool WriteRgbPng(const char* path, const unsigned char* rgba, int width, int height) {
    // Cleared so that a value left by an earlier call is not reported as the reason for a failure
    // here.
    errno = 0;
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        return Fail(file, path, ENOMEM);
    }
    // Built before setjmp, so a jump back from libpng does not cross its construction and the
    // return still frees it.
    std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
    if (setjmp(png_jmpbuf(png))) {
        // Saved first, since freeing the libpng structs may change errno.
        int error = errno;
        png_destroy_write_struct(&png, &info);
        return Fail(file, path, error);
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const unsigned char* src = rgba + static_cast<size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            row[x * 3 + 0] = src[x * 4 + 0];
            row[x * 3 + 1] = src[x * 4 + 1];
            row[x * 3 + 2] = src[x * 4 + 2];
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fflush(file) != 0 || std::ferror(file)) return Fail(file, path, errno);
    // The stream is gone even when fclose fails, so Fail gets null and does not close it twice.
    if (std::fclose(file) != 0) return Fail(nullptr, path, errno);
    return true;
}
