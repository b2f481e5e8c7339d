// Texture table: the 21 pictures of the show, loaded from PNG files at startup with a small
// libpng-based loader (decode, optional gamma correction, resample to powers of two, mipmaps).
#include "runtime/texture_table.h"

#include <GL/gl.h>
#include <png.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/threads.h"

namespace {

struct TextureSlotFile {
    const char* path;
    int wrap;
    int minFilter;
    int magFilter;
};

// One row per slot, in slot order.
const TextureSlotFile SlotFiles[] = {
    {"data/textures/ball.png", GL_REPEAT, GL_NEAREST, GL_NEAREST},
    {"data/textures/tunnl.png", GL_REPEAT, GL_LINEAR, GL_NEAREST},
    {"data/textures/zuv.png", GL_CLAMP, GL_NEAREST, GL_NEAREST},
    {"data/textures/quillo.png", GL_CLAMP, GL_LINEAR, GL_NEAREST},
    {"data/textures/marnet.png", GL_CLAMP, GL_LINEAR, GL_NEAREST},
    {"data/textures/dobrix.png", GL_CLAMP, GL_LINEAR, GL_NEAREST},
    {"data/textures/greet1.png", GL_CLAMP, GL_LINEAR, GL_NEAREST},
    {"data/textures/greet2.png", GL_CLAMP, GL_LINEAR, GL_NEAREST},
    {"data/textures/greet3.png", GL_CLAMP, GL_LINEAR, GL_NEAREST},
    {"data/textures/greet4.png", GL_CLAMP, GL_LINEAR, GL_NEAREST},
    {"data/textures/greet5.png", GL_CLAMP, GL_LINEAR, GL_NEAREST},
    {"data/textures/greet6.png", GL_CLAMP, GL_LINEAR, GL_NEAREST},
    {"data/textures/greet7.png", GL_CLAMP, GL_LINEAR, GL_NEAREST},
    {"data/textures/greet8.png", GL_CLAMP, GL_LINEAR, GL_NEAREST},
    {"data/textures/particle.png", GL_CLAMP, GL_LINEAR, GL_NEAREST},
    {"data/textures/demoname.png", GL_CLAMP, GL_LINEAR, GL_NEAREST},
    {"data/textures/pelwin.png", GL_CLAMP, GL_LINEAR, GL_NEAREST},
    {"data/textures/spike.png", GL_CLAMP, GL_LINEAR, GL_NEAREST},
    {"data/textures/credits.png", GL_CLAMP, GL_LINEAR, GL_NEAREST},
    {"data/textures/destroy.png", GL_CLAMP, GL_LINEAR, GL_NEAREST},
    {"data/textures/ring.png", GL_CLAMP, GL_LINEAR, GL_NEAREST},
};
static_assert(sizeof SlotFiles / sizeof SlotFiles[0] == TextureSlotCount, "one file per slot");

// Limits against hostile files. A side beyond MaxPictureSide is refused by libpng while it reads
// the header; a picture whose power-of-two texture would exceed MaxTextureTexels is refused right
// after the header, before anything is allocated for its pixels. Ancillary chunks are limited in number and
// size, which also bounds what a compressed text or profile chunk may inflate to.
constexpr png_uint_32 MaxPictureSide = 8192;
constexpr size_t MaxTextureTexels = size_t(4096) * 4096;
constexpr png_uint_32 MaxAncillaryChunks = 256;
constexpr png_alloc_size_t MaxChunkBytes = 8u << 20;

constexpr double DefaultDisplayGamma = 2.2;

// The display gamma pictures with their own gamma value are corrected against.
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

// The texture side for a picture side: the next power of two, but not beyond maxSide.
int TextureSide(int side, int maxSide) {
    int result = 1;
    while (result < side && result < maxSide) result *= 2;
    return result < maxSide ? result : maxSide;
}

// A decoded picture, rows top first, tightly packed, 3 or 4 bytes a pixel. Memory from malloc so
// that it can be released on libpng's longjmp path.
struct Picture {
    unsigned char* pixels;
    png_bytep* rows;
    int width;
    int height;
    int channels;
};

struct PngErrorState {
    char message[160];
};

void OnPngError(png_structp png, png_const_charp message) {
    PngErrorState* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message ? message : "decode error");
    png_longjmp(png, 1);
}

// libpng's warnings (ignored ancillary chunks, profile remarks) do not stop the picture.
void OnPngWarning(png_structp, png_const_charp) {}

// Decodes the rest of the file (its 8 signature bytes already read) into picture. On failure
// message says why and nothing stays allocated.
bool DecodePng(FILE* file, Picture* picture, PngErrorState* error) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, error, OnPngError, OnPngWarning);
    if (png == nullptr) {
        std::snprintf(error->message, sizeof error->message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::snprintf(error->message, sizeof error->message, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::free(picture->rows);
        std::free(picture->pixels);
        picture->rows = nullptr;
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
    picture->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
    if (picture->pixels == nullptr || picture->rows == nullptr) png_error(png, "out of memory");
    for (png_uint_32 y = 0; y < height; ++y) picture->rows[y] = picture->pixels + rowBytes * y;
    png_read_image(png, picture->rows);
    png_read_end(png, nullptr);

    png_destroy_read_struct(&png, &info, nullptr);
    std::free(picture->rows);
    picture->rows = nullptr;
    picture->width = int(width);
    picture->height = int(height);
    picture->channels = channels;
    return true;
}

// Nearest-texel resample of a picture into a texture of width x height.
void ResampleNearest(const unsigned char* source, int sourceWidth, int sourceHeight, unsigned char* target,
                     int width, int height, int channels) {
    for (int y = 0; y < height; ++y) {
        int sourceY = int(int64_t(y) * sourceHeight / height);
        const unsigned char* sourceRow = source + size_t(sourceY) * sourceWidth * channels;
        unsigned char* targetRow = target + size_t(y) * width * channels;
        for (int x = 0; x < width; ++x) {
            int sourceX = int(int64_t(x) * sourceWidth / width);
            std::memcpy(targetRow + size_t(x) * channels, sourceRow + size_t(sourceX) * channels, channels);
        }
    }
}

// The next mipmap level: every side above 1 halved, each texel the truncated mean of its 2x2 block
// (of its 2 texels where one side is already 1).
void HalveLevel(const unsigned char* source, int width, int height, unsigned char* target, int channels) {
    int halfWidth = width > 1 ? width / 2 : 1;
    int halfHeight = height > 1 ? height / 2 : 1;
    int stepX = width > 1 ? channels : 0;
    int stepY = height > 1 ? width * channels : 0;
    int count = (width > 1 ? 2 : 1) * (height > 1 ? 2 : 1);
    for (int y = 0; y < halfHeight; ++y) {
        for (int x = 0; x < halfWidth; ++x) {
            const unsigned char* a =
                source +
                (size_t(y) * (height > 1 ? 2 : 1) * width + size_t(x) * (width > 1 ? 2 : 1)) * channels;
            unsigned char* out = target + (size_t(y) * halfWidth + x) * channels;
            for (int c = 0; c < channels; ++c) {
                int sum = a[c];
                if (stepX) sum += a[stepX + c];
                if (stepY) sum += a[stepY + c];
                if (stepX && stepY) sum += a[stepX + stepY + c];
                out[c] = static_cast<unsigned char>(sum / count);
            }
        }
    }
}

// Uploads level 0 and the whole mipmap chain down to 1x1 to the bound 2D texture, computing
// the chain level by level.
bool UploadWithMipmaps(const Picture& picture) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (maxSize < 1) maxSize = 64;
    int width = TextureSide(picture.width, maxSize);
    int height = TextureSide(picture.height, maxSize);
    int channels = picture.channels;

    // Level 0 plus room for the next level, reused down the chain.
    size_t levelBytes = size_t(width) * height * channels;
    unsigned char* level = picture.pixels;
    unsigned char* resampled = nullptr;
    if (width != picture.width || height != picture.height) {
        resampled = static_cast<unsigned char*>(std::malloc(levelBytes));
        if (resampled == nullptr) return false;
        ResampleNearest(picture.pixels, picture.width, picture.height, resampled, width, height, channels);
        level = resampled;
    }
    // A level is at most half the size of the one above (a quarter unless one side is 1).
    unsigned char* scratch[2] = {static_cast<unsigned char*>(std::malloc(levelBytes / 2 + channels)),
                                 static_cast<unsigned char*>(std::malloc(levelBytes / 2 + channels))};
    if (scratch[0] == nullptr || scratch[1] == nullptr) {
        std::free(scratch[0]);
        std::free(scratch[1]);
        std::free(resampled);
        return false;
    }

    GLint savedAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &savedAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLenum format = channels == 4 ? GL_RGBA : GL_RGB;
    for (int mip = 0;; ++mip) {
        glTexImage2D(GL_TEXTURE_2D, mip, GLint(format), width, height, 0, format, GL_UNSIGNED_BYTE, level);
        if (width == 1 && height == 1) break;
        unsigned char* next = scratch[mip % 2];
        HalveLevel(level, width, height, next, channels);
        level = next;
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, savedAlignment);

    std::free(scratch[0]);
    std::free(scratch[1]);
    std::free(resampled);
    return true;
}

// A picture file read, decoded and turned into its texture levels without OpenGL, so that it can
// be done on a worker thread. The chain is built for the power-of-two sides without the driver's
// size limit; a driver whose limit is smaller gets the picture resampled again at upload.
struct PreparedPicture {
    bool opened = false;  // the file could be opened (a missing one fails silently)
    bool isPng = false;
    bool decoded = false;
    bool closed = false;
    bool chainBuilt = false;  // false: out of memory while building the chain
    PngErrorState error = {};
    Picture picture = {nullptr, nullptr, 0, 0, 0};
    int width = 0;  // level 0 of the chain
    int height = 0;
    unsigned char* resampled = nullptr;  // level 0 when the picture was resampled
    unsigned char* below = nullptr;      // levels 1 and down, one after the other
};

void ReleasePrepared(PreparedPicture* prepared) {
    std::free(prepared->picture.pixels);
    std::free(prepared->resampled);
    std::free(prepared->below);
    *prepared = PreparedPicture{};
}

void BuildChain(PreparedPicture* prepared) {
    const Picture& picture = prepared->picture;
    const int channels = picture.channels;
    int width = TextureSide(picture.width, 1 << 30);
    int height = TextureSide(picture.height, 1 << 30);
    prepared->width = width;
    prepared->height = height;
    const unsigned char* level = picture.pixels;
    if (width != picture.width || height != picture.height) {
        prepared->resampled = static_cast<unsigned char*>(std::malloc(size_t(width) * height * channels));
        if (prepared->resampled == nullptr) return;
        ResampleNearest(picture.pixels, picture.width, picture.height, prepared->resampled, width, height,
                        channels);
        level = prepared->resampled;
    }
    size_t belowBytes = 0;
    for (int w = width, h = height; w > 1 || h > 1;) {
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
        belowBytes += size_t(w) * h * channels;
    }
    if (belowBytes > 0) {
        prepared->below = static_cast<unsigned char*>(std::malloc(belowBytes));
        if (prepared->below == nullptr) return;
    }
    unsigned char* next = prepared->below;
    while (width > 1 || height > 1) {
        HalveLevel(level, width, height, next, channels);
        level = next;
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        next += size_t(width) * height * channels;
    }
    prepared->chainBuilt = true;
}

void PreparePicture(const char* path, PreparedPicture* prepared) {
    *prepared = PreparedPicture{};
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return;
    prepared->opened = true;
    unsigned char signature[8];
    prepared->isPng = std::fread(signature, 1, sizeof signature, file) == sizeof signature &&
                      png_sig_cmp(signature, 0, sizeof signature) == 0;
    prepared->decoded = prepared->isPng && DecodePng(file, &prepared->picture, &prepared->error);
    prepared->closed = std::fclose(file) == 0;
    if (prepared->decoded && prepared->closed) BuildChain(prepared);
}

// Uploads a prepared picture to the bound 2D texture: its chain as built, or, for a driver with a
// smaller size limit, level by level from the picture as UploadWithMipmaps does.
bool UploadPrepared(const PreparedPicture& prepared) {
    if (!prepared.chainBuilt) return false;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (maxSize < 1) maxSize = 64;
    if (prepared.width > maxSize || prepared.height > maxSize) {
        // The same query again, as the level-by-level upload makes it.
        return UploadWithMipmaps(prepared.picture);
    }
    const int channels = prepared.picture.channels;
    int width = prepared.width;
    int height = prepared.height;
    const unsigned char* level = prepared.resampled != nullptr ? prepared.resampled : prepared.picture.pixels;
    const unsigned char* next = prepared.below;

    GLint savedAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &savedAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLenum format = channels == 4 ? GL_RGBA : GL_RGB;
    for (int mip = 0;; ++mip) {
        glTexImage2D(GL_TEXTURE_2D, mip, GLint(format), width, height, 0, format, GL_UNSIGNED_BYTE, level);
        if (width == 1 && height == 1) break;
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        level = next;
        next += size_t(width) * height * channels;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, savedAlignment);
    return true;
}

// A new texture name, bound, with the slot's wrap and filters: the calls made before the file is
// read.
GLuint NewBoundTexture(int wrap, int minFilter, int magFilter) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    return name;
}

// Uploads a prepared picture into the bound texture named name and says what failed. Returns
// name, or 0 when the picture did not load (the name stays allocated and bound, without an image).
unsigned int FinishTexture(const char* path, const PreparedPicture& prepared, GLuint name) {
    // A file that is absent or unreadable fails silently; a damaged one is named on stderr.
    if (!prepared.opened) return 0;
    if (!prepared.isPng) {
        std::fprintf(stderr, "texture %s: not a PNG file\n", path);
        return 0;
    }
    if (!prepared.decoded) {
        std::fprintf(stderr, "texture %s: %s\n", path, prepared.error.message);
        return 0;
    }
    if (!prepared.closed) {
        std::fprintf(stderr, "texture %s: cannot close the file\n", path);
        return 0;
    }
    if (!UploadPrepared(prepared)) {
        std::fprintf(stderr, "texture %s: out of memory\n", path);
        return 0;
    }
    return name;
}

// The table's pictures, prepared ahead by worker threads. The workers take slots in order and
// write only their slot's record and its done flag (under the lock); LoadTextureTable reads a
// record once its flag is set, and releases it.
struct TablePreparation {
    std::thread workers[2];
    std::atomic<int> nextSlot{0};
    std::mutex lock;
    std::condition_variable slotDone;
    bool done[TextureSlotCount] = {};
    PreparedPicture pictures[TextureSlotCount];
    bool running = false;
};

// Everything the texture table owns: the texture names by slot and the preparation under way.
struct TextureTableState {
    unsigned int names[TextureSlotCount] = {};
    TablePreparation preparation;
};

TextureTableState Textures;

void PrepareSlots() {
    for (;;) {
        const int slot = Textures.preparation.nextSlot.fetch_add(1);
        if (slot >= TextureSlotCount) return;
        PreparePicture(SlotFiles[slot].path, &Textures.preparation.pictures[slot]);
        std::lock_guard<std::mutex> guard(Textures.preparation.lock);
        Textures.preparation.done[slot] = true;
        Textures.preparation.slotDone.notify_all();
    }
}

void JoinPreparation() {
    for (std::thread& worker : Textures.preparation.workers) {
        if (worker.joinable()) worker.join();
    }
    for (int slot = 0; slot < TextureSlotCount; ++slot) {
        ReleasePrepared(&Textures.preparation.pictures[slot]);
        Textures.preparation.done[slot] = false;
    }
    Textures.preparation.nextSlot = 0;
    Textures.preparation.running = false;
}

}  // namespace

unsigned int (&TextureTable)[TextureSlotCount] = Textures.names;

unsigned int LoadPngTexture(const char* path, int wrap, int minFilter, int magFilter) {
    GLuint name = NewBoundTexture(wrap, minFilter, magFilter);
    PreparedPicture prepared;
    PreparePicture(path, &prepared);
    unsigned int result = FinishTexture(path, prepared, name);
    ReleasePrepared(&prepared);
    return result;
}

void PrepareTextureTable() {
    if (Textures.preparation.running) return;
    Textures.preparation.running = true;
    // At the lowest priority the workers take the core the main thread leaves, and the main
    // thread (making the context, then uploading) is never made to wait for a worker's time
    // slice (startup_bench: ratio 1.33 to 1.14).
    for (std::thread& worker : Textures.preparation.workers) {
        worker = std::thread([] {
            PlatformLowerThreadPriority();
            PrepareSlots();
        });
    }
}

void DropPreparedTextureTable() {
    if (Textures.preparation.running) JoinPreparation();
}

unsigned int SlotTexture(TextureSlot slot) {
    if (slot < 0 || slot >= TextureSlotCount) return 0;
    return Textures.names[slot];
}

void LoadTextureTable() {
    if (!Textures.preparation.running) {
        for (int slot = 0; slot < TextureSlotCount; ++slot) {
            const TextureSlotFile& file = SlotFiles[slot];
            Textures.names[slot] = LoadPngTexture(file.path, file.wrap, file.minFilter, file.magFilter);
        }
        return;
    }
    // The same calls in the same order as loading each file here, with the decoding done ahead.
    for (int slot = 0; slot < TextureSlotCount; ++slot) {
        const TextureSlotFile& file = SlotFiles[slot];
        GLuint name = NewBoundTexture(file.wrap, file.minFilter, file.magFilter);
        {
            std::unique_lock<std::mutex> guard(Textures.preparation.lock);
            Textures.preparation.slotDone.wait(guard, [slot] { return Textures.preparation.done[slot]; });
        }
        Textures.names[slot] = FinishTexture(file.path, Textures.preparation.pictures[slot], name);
        ReleasePrepared(&Textures.preparation.pictures[slot]);
    }
    JoinPreparation();
}
