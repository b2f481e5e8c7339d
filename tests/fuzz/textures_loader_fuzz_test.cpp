// libFuzzer target for the texture loader's PNG decoder (tests/fuzz/run_png_fuzz.sh builds and runs
// it, linked with the decoder alone): any bytes must decode into a picture or fail with a message,
// without reading or writing outside an array, and a decoded picture must fit the loader's texture
// limit.
//
// Random mutations nearly always break a chunk's CRC, which stops libpng at the first chunk. The
// custom mutator therefore works on the file's structure and repairs what a decoder checks before
// it looks at the contents: the signature, each chunk's length and CRC, and (for mutations of the
// pixel rows) the zlib stream, which it inflates, mutates and compresses again.
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/png_decode.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

const uint8_t Signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// Larger pixel data is left to the byte-level mutations.
constexpr size_t MaxRawBytes = size_t(1) << 20;

int InputFile = -1;
char InputPath[64];

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

void PutU32(std::vector<uint8_t>* out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(v >> shift));
}

struct Chunk {
    size_t offset;  // of its length field
    uint32_t length;
    bool complete;  // length, type, data and CRC all inside the file
};

// The chunks after the signature, up to the first that does not fit in the file.
std::vector<Chunk> Chunks(const uint8_t* data, size_t size) {
    std::vector<Chunk> chunks;
    size_t offset = 8;
    while (offset + 8 <= size) {
        uint32_t length = GetU32(data + offset);
        bool complete = offset + 12 <= size && length <= size - offset - 12;
        chunks.push_back({offset, length, complete});
        if (!complete) break;
        offset += size_t(length) + 12;
    }
    return chunks;
}

// Writes the signature and the CRC of every complete chunk in place.
void Repair(uint8_t* data, size_t size) {
    std::memcpy(data, Signature, size < 8 ? size : 8);
    for (const Chunk& c : Chunks(data, size)) {
        if (!c.complete) break;
        const uint8_t* body = data + c.offset + 4;
        uint32_t crc = uint32_t(crc32(0, body, uInt(c.length + 4)));
        uint8_t* at = data + c.offset + 8 + c.length;
        for (int i = 0; i < 4; ++i) at[i] = uint8_t(crc >> (24 - 8 * i));
    }
}

void AppendChunk(std::vector<uint8_t>* out, const uint8_t* type, const uint8_t* body, size_t length) {
    PutU32(out, uint32_t(length));
    size_t start = out->size();
    out->insert(out->end(), type, type + 4);
    out->insert(out->end(), body, body + length);
    PutU32(out, uint32_t(crc32(0, out->data() + start, uInt(length + 4))));
}

// Copies the rebuilt file back when it fits; returns its size, 0 when it does not fit.
size_t Store(const std::vector<uint8_t>& file, uint8_t* data, size_t maxSize) {
    if (file.empty() || file.size() > maxSize) return 0;
    std::memcpy(data, file.data(), file.size());
    return file.size();
}

// Mutates the contents of one chunk (its length follows), or drops or doubles one.
size_t MutateChunk(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
    std::vector<Chunk> chunks = Chunks(data, size);
    if (chunks.empty() || !chunks[0].complete) return 0;
    size_t count = chunks.back().complete ? chunks.size() : chunks.size() - 1;
    size_t pick = (seed >> 4) % count;
    int action = (seed >> 12) % 8;  // 0: drop, 1: double, others: mutate the contents
    std::vector<uint8_t> file(data, data + 8);
    for (size_t i = 0; i < count; ++i) {
        const Chunk& c = chunks[i];
        const uint8_t* type = data + c.offset + 4;
        const uint8_t* body = data + c.offset + 8;
        if (i != pick) {
            file.insert(file.end(), data + c.offset, data + c.offset + 12 + c.length);
            continue;
        }
        if (action == 0) continue;
        if (action == 1) {
            file.insert(file.end(), data + c.offset, data + c.offset + 12 + c.length);
            file.insert(file.end(), data + c.offset, data + c.offset + 12 + c.length);
            continue;
        }
        size_t room = maxSize > size ? maxSize - size + c.length : c.length;
        if (room > 65536 + c.length) room = 65536 + c.length;
        std::vector<uint8_t> contents(body, body + c.length);
        contents.resize(room > 0 ? room : 1);
        size_t length = LLVMFuzzerMutate(contents.data(), c.length, contents.size());
        AppendChunk(&file, type, contents.data(), length);
    }
    // What followed the last complete chunk (a cut-off chunk) stays as it was.
    size_t tail = count < chunks.size() ? chunks[count].offset : size;
    file.insert(file.end(), data + tail, data + size);
    return Store(file, data, maxSize);
}

// Inflates the image data of every IDAT chunk, mutates the filtered rows and writes them back
// as one IDAT chunk in place of the first.
size_t MutatePixelRows(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
    std::vector<Chunk> chunks = Chunks(data, size);
    std::vector<uint8_t> compressed;
    for (const Chunk& c : chunks) {
        if (c.complete && std::memcmp(data + c.offset + 4, "IDAT", 4) == 0)
            compressed.insert(compressed.end(), data + c.offset + 8, data + c.offset + 8 + c.length);
    }
    if (compressed.empty()) return 0;
    std::vector<uint8_t> raw(MaxRawBytes);
    z_stream stream = {};
    if (inflateInit(&stream) != Z_OK) return 0;
    stream.next_in = compressed.data();
    stream.avail_in = uInt(compressed.size());
    stream.next_out = raw.data();
    stream.avail_out = uInt(raw.size() / 2);  // half the room is left for the mutation to grow
    int status = inflate(&stream, Z_FINISH);
    size_t rawSize = stream.total_out;
    inflateEnd(&stream);
    if (status != Z_STREAM_END && status != Z_BUF_ERROR && status != Z_DATA_ERROR) return 0;
    rawSize = LLVMFuzzerMutate(raw.data(), rawSize, raw.size());

    uLongf packedSize = compressBound(uLong(rawSize));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(rawSize), int(seed % 10)) != Z_OK) return 0;
    std::vector<uint8_t> file(data, data + 8);
    bool written = false;
    for (const Chunk& c : chunks) {
        if (!c.complete) {
            file.insert(file.end(), data + c.offset, data + size);
            break;
        }
        if (std::memcmp(data + c.offset + 4, "IDAT", 4) != 0) {
            file.insert(file.end(), data + c.offset, data + c.offset + 12 + c.length);
        } else if (!written) {
            AppendChunk(&file, reinterpret_cast<const uint8_t*>("IDAT"), packed.data(), packedSize);
            written = true;
        }
    }
    return Store(file, data, maxSize);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The decoder reads a path: each input goes into a file in memory.
    InputFile = memfd_create("png_fuzz_input", 0);
    if (InputFile < 0) {
        std::perror("png_fuzz: memfd_create");
        std::exit(1);
    }
    std::snprintf(InputPath, sizeof InputPath, "/proc/self/fd/%d", InputFile);
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    size_t result = 0;
    switch (seed % 4) {
    case 0:
        result = MutateChunk(data, size, maxSize, seed);
        break;
    case 1:
        result = MutatePixelRows(data, size, maxSize, seed);
        break;
    default:
        break;
    }
    if (result == 0) result = LLVMFuzzerMutate(data, size, maxSize);
    Repair(data, result);
    return result;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Check(ftruncate(InputFile, 0) == 0);
    Check(pwrite(InputFile, data, size, 0) == ssize_t(size));
    PngPicture picture;
    char message[160];
    const PngReadResult result = ReadPngFile(InputPath, &picture, message, sizeof message);
    Check(result != PngReadNoFile && result != PngReadCloseFailed);
    if (result != PngReadOk) {
        Check(picture.pixels == nullptr);
        Check(result != PngReadDamaged || message[0] != '\0');
        return 0;
    }
    Check(picture.pixels != nullptr && picture.width > 0 && picture.height > 0);
    Check(picture.channels == 3 || picture.channels == 4);
    Check(size_t(TextureSide(picture.width, 1 << 30)) * TextureSide(picture.height, 1 << 30) <=
          MaxTextureTexels);
    // Every byte of the picture is read once, so that ASan sees it lies inside its buffer.
    const size_t bytes = size_t(picture.width) * picture.height * picture.channels;
    unsigned sum = 0;
    for (size_t i = 0; i < bytes; ++i) sum += picture.pixels[i];
    volatile unsigned sink = sum;
    (void)sink;
    FreePngPicture(&picture);
    return 0;
}
