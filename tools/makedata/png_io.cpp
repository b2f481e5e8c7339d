// PNG files through libpng, and the float canvas the pictures are painted on.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>

#include "makedata.h"

// A picture begins as four float planes, one value per pixel in row order, black with full alpha,
// so code that paints only colour yields an opaque picture. CanvasToPicture turns the planes into
// interleaved bytes, and WritePng stores such bytes, or one-byte indices when a palette comes with
// them. MirrorCanvas flips the planes in place, so it has to run before that conversion to show in
// the output. ReadPngRgba goes the other way and delivers four channels whatever layout the file
// has. Both file functions report failures on stderr and return false.
Canvas MakeCanvas(int width, int height) {
    Canvas canvas;
    canvas.width = width;
    canvas.height = height;
    size_t count = static_cast<size_t>(width) * height;
    canvas.r.assign(count, 0.0f);
    canvas.g.assign(count, 0.0f);
    canvas.b.assign(count, 0.0f);
    canvas.a.assign(count, 1.0f);
    return canvas;
}

namespace {

// Clamping first keeps painted values outside 0..1 from wrapping in the cast: 1.3 gives 255 and
// -0.2 gives 0. In between it rounds to nearest, so 0.5 becomes 128, not 127.
uint8_t ToByte(float value) {
    float clamped = std::min(1.0f, std::max(0.0f, value));
    return static_cast<uint8_t>(std::lround(clamped * 255.0f));
}

}  // namespace

Picture CanvasToPicture(const Canvas& canvas, int channels) {
    Picture picture;
    picture.width = canvas.width;
    picture.height = canvas.height;
    picture.channels = channels;
    size_t count = static_cast<size_t>(canvas.width) * canvas.height;
    picture.pixels.resize(count * channels);
    for (size_t i = 0; i < count; ++i) {
        uint8_t* out = &picture.pixels[i * channels];
        // One channel means luma: the weights sum to 1, so white stays 255, while pure green gives
        // 150. Alpha is dropped unless four channels are asked for.
        if (channels == 1) {
            out[0] = ToByte(0.299f * canvas.r[i] + 0.587f * canvas.g[i] + 0.114f * canvas.b[i]);
            continue;
        }
        out[0] = ToByte(canvas.r[i]);
        out[1] = ToByte(canvas.g[i]);
        out[2] = ToByte(canvas.b[i]);
        if (channels == 4) out[3] = ToByte(canvas.a[i]);
    }
    return picture;
}

void MirrorCanvas(Canvas& canvas) {
    for (int y = 0; y < canvas.height; ++y) {
        size_t row = static_cast<size_t>(y) * canvas.width;
        std::reverse(canvas.r.begin() + row, canvas.r.begin() + row + canvas.width);
        std::reverse(canvas.g.begin() + row, canvas.g.begin() + row + canvas.width);
        std::reverse(canvas.b.begin() + row, canvas.b.begin() + row + canvas.width);
        std::reverse(canvas.a.begin() + row, canvas.a.begin() + row + canvas.width);
    }
}

bool WritePng(const std::string& path, const Picture& picture, const std::vector<uint8_t>& palette) {
    const bool paletted = !palette.empty();
    // With a palette each pixel is a single index byte, whatever picture.channels says.
    const int channels = paletted ? 1 : picture.channels;
    // Checked before the file is opened, so a bad picture leaves an existing file untouched. The
    // exact size matters because rows are later handed over as bare pointers: 2x2 RGB needs 12
    // bytes.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() != static_cast<size_t>(picture.width) * picture.height * channels ||
        (paletted && (palette.size() % 3 != 0 || palette.size() > 256 * 3))) {
        std::fprintf(stderr, "makedata: bad picture for %s\n", path.c_str());
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "makedata: cannot write %s\n", path.c_str());
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, so a failure in a later png call lands
    // in this branch. Testing info first keeps png_jmpbuf away from a null png.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        std::fprintf(stderr, "makedata: cannot encode %s\n", path.c_str());
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 9);
    int colorType = PNG_COLOR_TYPE_RGB;
    if (paletted)
        colorType = PNG_COLOR_TYPE_PALETTE;
    else if (channels == 1)
        colorType = PNG_COLOR_TYPE_GRAY;
    else if (channels == 4)
        colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    png_set_IHDR(png, info, picture.width, picture.height, 8, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> colors;
    if (paletted) {
        for (size_t i = 0; i < palette.size(); i += 3)
            colors.push_back({palette[i], palette[i + 1], palette[i + 2]});
        // The palette must be set before png_write_info, which writes it out ahead of the pixel
        // rows.
        png_set_PLTE(png, info, colors.data(), static_cast<int>(colors.size()));
    }
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y) {
        png_write_row(png, &picture.pixels[static_cast<size_t>(y) * picture.width * channels]);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes buffered bytes, so a full disk may only show up here.
    if (std::fclose(file) != 0) {
        std::fprintf(stderr, "makedata: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

bool ReadPngRgba(const std::string& path, Picture& picture, std::string* kind) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        std::fprintf(stderr, "makedata: cannot read %s: %s\n", path.c_str(), image.message);
        return false;
    }
    // Taken now because image.format is overwritten below with the requested layout. The colour
    // map is tested first, since such files can carry the colour flag too.
    if (kind) {
        if (image.format & PNG_FORMAT_FLAG_COLORMAP)
            *kind = "palette";
        else if (image.format & PNG_FORMAT_FLAG_COLOR)
            *kind = (image.format & PNG_FORMAT_FLAG_ALPHA) ? "RGBA" : "RGB";
        else
            *kind = (image.format & PNG_FORMAT_FLAG_ALPHA) ? "grey+alpha" : "grey";
    }
    image.format = PNG_FORMAT_RGBA;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.channels = 4;
    // The size macro reads image.format, so RGBA has to be set before it: 2x3 pixels give 24
    // bytes.
    picture.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr)) {
        std::fprintf(stderr, "makedata: cannot decode %s: %s\n", path.c_str(), image.message);
        png_image_free(&image);
        return false;
    }
    return true;
}
