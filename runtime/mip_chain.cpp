// Nearest-texel resampling to powers of two and the box-filtered mipmap levels below.
#include "runtime/mip_chain.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Nearest-texel resample of a picture into a texture of width x height.
void ResampleNearest(const unsigned char* source, int sourceWidth, int sourceHeight, unsigned char* target,
                     int width, int height, int channels) {
    for (int y = 0; y < height; ++y) {
        // Multiplying before dividing, in 64 bits, keeps the fraction and avoids int overflow. The
        // result rounds down and stays below sourceHeight: going from 5 rows to 4 picks rows 0, 1,
        // 2 and 3, and row 4 is dropped.
        int sourceY = int(int64_t(y) * sourceHeight / height);
        const unsigned char* sourceRow = source + size_t(sourceY) * sourceWidth * channels;
        unsigned char* targetRow = target + size_t(y) * width * channels;
        for (int x = 0; x < width; ++x) {
            int sourceX = int(int64_t(x) * sourceWidth / width);
            std::memcpy(targetRow + size_t(x) * channels, sourceRow + size_t(sourceX) * channels, channels);
        }
    }
}

// The next level: each texel the truncated mean of its 2x2 block (of its 2 texels where one side
// is already 1).
void HalveLevel(const unsigned char* source, int width, int height, unsigned char* target, int channels) {
    int halfWidth = HalfSide(width);
    int halfHeight = HalfSide(height);
    // A step of 0 marks a side that is already 1, so the sums below skip the neighbour that would
    // lie outside the level.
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
                // Four texels add up to at most 1020, so the quotient fits a byte; 255, 255, 255
                // and 254 give 1019 / 4 = 254.
                out[c] = static_cast<unsigned char>(sum / count);
            }
        }
    }
}

}  // namespace

// Whatever the chain held before is overwritten, not freed, so a chain in use must go through
// FreeMipChain first.
bool BuildMipChain(const PngPicture& picture, int maxSide, MipChain* chain) {
    *chain = MipChain{};
    const int channels = picture.channels;
    int width = TextureSide(picture.width, maxSide);
    int height = TextureSide(picture.height, maxSide);
    chain->width = width;
    chain->height = height;
    chain->channels = channels;
    chain->top = picture.pixels;
    if (width != picture.width || height != picture.height) {
        chain->resampled = static_cast<unsigned char*>(std::malloc(size_t(width) * height * channels));
        if (chain->resampled == nullptr) {
            *chain = MipChain{};
            return false;
        }
        ResampleNearest(picture.pixels, picture.width, picture.height, chain->resampled, width, height,
                        channels);
        chain->top = chain->resampled;
    }
    size_t belowBytes = 0;
    // Walks the same sides as the build loop further down, so the sizes agree: 8x2 is followed by
    // 4x1, 2x1 and 1x1, 7 texels in all.
    for (int w = width, h = height; w > 1 || h > 1;) {
        w = HalfSide(w);
        h = HalfSide(h);
        belowBytes += size_t(w) * h * channels;
    }
    // A 1x1 picture has no lower levels; skipping malloc(0), which may return null, keeps that
    // from looking like a failure.
    if (belowBytes > 0) {
        chain->below = static_cast<unsigned char*>(std::malloc(belowBytes));
        if (chain->below == nullptr) {
            FreeMipChain(chain);
            return false;
        }
    }
    const unsigned char* level = chain->top;
    unsigned char* next = chain->below;
    while (width > 1 || height > 1) {
        HalveLevel(level, width, height, next, channels);
        level = next;
        // The sides are halved before next moves, so it advances by the size of the level just
        // written.
        width = HalfSide(width);
        height = HalfSide(height);
        next += size_t(width) * height * channels;
    }
    return true;
}

void FreeMipChain(MipChain* chain) {
    // top is not freed: it points at either resampled or the picture's own pixels.
    std::free(chain->resampled);
    std::free(chain->below);
    *chain = MipChain{};
}
