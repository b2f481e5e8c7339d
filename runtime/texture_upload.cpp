// Picture files into 2D textures: level 0 and every mipmap level down to 1x1.
#include "runtime/texture_upload.h"

#include "common/opengl.h"

#include <cstdio>

namespace {

// Turns a picture file into a mipmapped 2D texture in two stages. PreparePicture decodes the file
// and builds its mipmap chain without touching OpenGL, so workers can run it. NewBoundTexture and
// FinishTexture need the current context, and the texture bound by the first must still be bound
// when the second uploads, because the upload goes to whatever GL_TEXTURE_2D holds. LoadPngTexture
// runs both stages on one thread.
int DriverMaxTextureSide() {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // maxSize stays 0 if the query writes nothing, and a limit of 0 would leave no usable side for
    // a chain.
    return maxSize < 1 ? 64 : maxSize;
}

// Rows are tightly packed, whatever their length, so the unpack alignment is 1 for the upload.
void UploadChain(const MipChain& chain) {
    GLint savedAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &savedAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLenum format = chain.channels == 4 ? GL_RGBA : GL_RGB;
    int width = chain.width;
    int height = chain.height;
    const unsigned char* level = chain.top;
    const unsigned char* next = chain.below;
    for (int mip = 0;; ++mip) {
        glTexImage2D(GL_TEXTURE_2D, mip, GLint(format), width, height, 0, format, GL_UNSIGNED_BYTE, level);
        // Leaving before the halving means a 1x1 picture never reads chain.below.
        if (width == 1 && height == 1) break;
        width = HalfSide(width);
        height = HalfSide(height);
        level = next;
        // The levels under the top lie end to end in chain.below. For a 4x4 RGB picture, the 2x2
        // level takes bytes 0 to 11 and the 1x1 level starts at byte 12.
        next += size_t(width) * height * chain.channels;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, savedAlignment);
}

// False when memory ran out for the chain.
bool UploadPrepared(const PreparedPicture& prepared) {
    if (!prepared.chainBuilt) return false;
    const int maxSide = DriverMaxTextureSide();
    if (prepared.chain.width <= maxSide && prepared.chain.height <= maxSide) {
        UploadChain(prepared.chain);
        return true;
    }
    // The workers cannot ask the driver for its limit; a driver with a smaller one gets a chain
    // built again within it.
    MipChain fitted;
    // Rebuilds from the decoded pixels, so prepared.picture must stay allocated until the upload
    // is over.
    if (!BuildMipChain(prepared.picture, maxSide, &fitted)) return false;
    UploadChain(fitted);
    FreeMipChain(&fitted);
    return true;
}

}  // namespace

// Overwrites the record without freeing it, so a used record must go through ReleasePrepared
// first.
void PreparePicture(const char* path, PreparedPicture* prepared) {
    *prepared = PreparedPicture{};
    prepared->result = ReadPngFile(path, &prepared->picture, prepared->message, sizeof prepared->message);
    if (prepared->result == PngReadOk)
        prepared->chainBuilt = BuildMipChain(prepared->picture, 1 << 30, &prepared->chain);
}

// Leaves the record empty, since the table releases a slot after its upload and again in
// JoinPreparation.
void ReleasePrepared(PreparedPicture* prepared) {
    FreeMipChain(&prepared->chain);
    FreePngPicture(&prepared->picture);
    *prepared = PreparedPicture{};
}

unsigned int NewBoundTexture(int wrap, int minFilter, int magFilter) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    return name;
}

unsigned int FinishTexture(const char* path, const PreparedPicture& prepared, unsigned int name) {
    switch (prepared.result) {
    case PngReadOk:
        break;
    case PngReadNoFile:
        return 0;
    case PngReadNotPng:
        std::fprintf(stderr, "texture %s: not a PNG file\n", path);
        return 0;
    case PngReadDamaged:
        std::fprintf(stderr, "texture %s: %s\n", path, prepared.message);
        return 0;
    case PngReadCloseFailed:
        std::fprintf(stderr, "texture %s: cannot close the file\n", path);
        return 0;
    }
    if (!UploadPrepared(prepared)) {
        std::fprintf(stderr, "texture %s: out of memory\n", path);
        return 0;
    }
    return name;
}

unsigned int LoadPngTexture(const char* path, int wrap, int minFilter, int magFilter) {
    const unsigned int name = NewBoundTexture(wrap, minFilter, magFilter);
    PreparedPicture prepared;
    PreparePicture(path, &prepared);
    const unsigned int result = FinishTexture(path, prepared, name);
    // glTexImage2D has copied the pixels by now, so the texture does not depend on this memory.
    ReleasePrepared(&prepared);
    return result;
}
