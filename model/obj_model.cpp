// OBJ loader and smooth vertex normals. No OpenGL here: this file also builds on its own into
// the loader's fuzz target.
//
// The file is read into memory once and walked twice. The counting pass counts records and the
// triangles of every group, so that every array is allocated once at its exact size; the filling
// pass stores them. Numbers are read with std::from_chars, which yields the same values as the
// C library's %d and %f conversions at a fraction of their cost. The walk follows the rules of
// the stream reader this format was written for: whitespace-separated tokens, the first corner
// of a face decides how all its corners are read, corners that fail to read repeat the values
// before them, and further corners are read as long as one reads.
#include "model/obj_model.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>

namespace {

size_t LoadMemoryLimit = 0;

// Value stored for an integer too large for 32 bits; it lies outside every index range.
constexpr int32_t OverflowIndex = INT32_MIN;

struct Cursor {
    const char* p;
    const char* end;
};

// Whitespace as the C library's isspace sees it in the "C" locale, by table.
struct SpaceTable {
    bool space[256];
};
constexpr SpaceTable MakeSpaceTable() {
    SpaceTable table{};
    for (int c = 0; c < 256; ++c) table.space[c] = c == ' ' || (c >= '\t' && c <= '\r');
    return table;
}
constexpr SpaceTable Spaces = MakeSpaceTable();

inline bool IsSpace(char c) {
    return Spaces.space[static_cast<unsigned char>(c)];
}

inline bool IsDigit(char c) {
    return static_cast<unsigned char>(c - '0') <= 9;
}

inline void SkipSpace(Cursor& c) {
    while (c.p < c.end && IsSpace(*c.p)) ++c.p;
}

// Past the next line break, or to the end.
inline void SkipLine(Cursor& c) {
    const void* nl = std::memchr(c.p, '\n', static_cast<size_t>(c.end - c.p));
    c.p = nl ? static_cast<const char*>(nl) + 1 : c.end;
}

// Next whitespace-separated token; false at the end of the text.
inline bool NextToken(Cursor& c, const char** begin, const char** end) {
    SkipSpace(c);
    if (c.p == c.end) return false;
    *begin = c.p;
    while (c.p < c.end && !IsSpace(*c.p)) ++c.p;
    *end = c.p;
    return true;
}

// A token or line is a C string to the reader: it ends at a zero byte.
inline const char* CutAtZero(const char* begin, const char* end) {
    const void* zero = std::memchr(begin, 0, static_cast<size_t>(end - begin));
    return zero ? static_cast<const char*>(zero) : end;
}

// The common case of %f, decimals such as 12.345678 or 1e-3, done inline: when the digits form
// an integer m < 2^24 and the power of ten lies within 10^-10 .. 10^10, both are exact floats
// and one float multiplication or division rounds correctly, giving the value std::from_chars
// gives. Anything it cannot settle exactly (more than 18 digits, inf, nan, hexadecimal, a tie)
// returns false and is left to from_chars.
[[gnu::always_inline]] inline bool ParsePlainDecimal(const char* s, const char* end, float* out, const char** next) {
    static const float PowersOfTen[11] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                          1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    static const double PowersOfTenDouble[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* p = s;
    uint64_t mantissa = 0;
    while (p < end && IsDigit(*p)) mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
    long digits = p - s;
    int exponent = 0;
    if (p < end && *p == '.') {
        const char* fraction = ++p;
        while (p < end && IsDigit(*p)) mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
        digits += p - fraction;
        exponent = -static_cast<int>(p - fraction > 100 ? 100 : p - fraction);
    }
    // More than 18 digits may have wrapped the mantissa: from_chars takes those.
    if (digits == 0 || digits > 18) return false;
    if (p < end && (*p == 'e' || *p == 'E')) {
        const char* e = p + 1;
        bool negative = false;
        if (e < end && (*e == '+' || *e == '-')) negative = *e++ == '-';
        if (e < end && static_cast<unsigned char>(*e - '0') <= 9) {
            int value = 0;
            while (e < end && static_cast<unsigned char>(*e - '0') <= 9) {
                if (value > 1000) return false;
                value = value * 10 + (*e++ - '0');
            }
            exponent += negative ? -value : value;
        }
        p = e;  // an exponent mark without digits is consumed all the same, as the C reader does
    }
    if (mantissa <= (uint64_t(1) << 24) && exponent >= -10 && exponent <= 10) {
        const float m = static_cast<float>(mantissa);
        *out = exponent < 0 ? m / PowersOfTen[-exponent] : m * PowersOfTen[exponent];
        *next = p;
        return true;
    }
    // Longer mantissas: one correctly rounded double operation, then rounding to float. The two
    // roundings agree with one rounding of the exact value unless the double lands exactly
    // halfway between two floats (the low 29 of its 52 fraction bits 1000...0); that case, and
    // results outside the normal float range, are left to from_chars.
    if (mantissa >= (uint64_t(1) << 53) || exponent < -22 || exponent > 22) return false;
    const double m = static_cast<double>(mantissa);
    const double d = exponent < 0 ? m / PowersOfTenDouble[-exponent] : m * PowersOfTenDouble[exponent];
    if (d != 0.0 && (d < 1.1754943508222875e-38 || d > 3.4e38)) return false;
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    if ((bits & 0x1FFFFFFFull) == 0x10000000ull) return false;
    *out = static_cast<float>(d);
    *next = p;
    return true;
}

// %f after the whitespace, for everything but the plain decimal: signs, hexadecimal, inf, nan,
// long mantissas, out-of-range values.
[[gnu::noinline]] int ScanFloatSlow(Cursor& c, float* out) {
    const char* start = c.p;
    const char* s = start;
    bool negative = false;
    if (*s == '+' || *s == '-') {
        negative = *s == '-';
        ++s;
        if (s == c.end || *s == '+' || *s == '-') {
            c.p = s;
            return 0;
        }
    }
    float value = 0.0f;
    std::from_chars_result r;
    if (c.end - s >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        const char* digits = s + 2;
        const bool hexDigit = digits < c.end && (std::isxdigit(static_cast<unsigned char>(*digits)) ||
                                                 *digits == '.');
        if (hexDigit) r = std::from_chars(digits, c.end, value, std::chars_format::hex);
        if (!hexDigit || r.ec == std::errc::invalid_argument) {
            // "0x" without hex digits is consumed and fails, as in the C reader.
            c.p = s + 2;
            return 0;
        }
    } else if (ParsePlainDecimal(s, c.end, &value, &r.ptr)) {
        r.ec = std::errc();
    } else {
        r = std::from_chars(s, c.end, value);
        if (r.ec == std::errc::invalid_argument) {
            c.p = s + (*s == '.');  // a lone point is consumed, as in the C reader
            return 0;
        }
        if (*s == 'n' || *s == 'N') {
            r.ptr = s + 3;  // the C reader takes "nan" without a following "(...)"
        }
    }
    // An exponent mark without digits is consumed, as in the C reader.
    if (r.ptr < c.end && IsDigit(r.ptr[-1]) &&
        (*r.ptr == 'e' || *r.ptr == 'E' || *r.ptr == 'p' || *r.ptr == 'P')) {
        const bool hexMark = *r.ptr == 'p' || *r.ptr == 'P';
        const bool hex = s + 1 < c.end && (s[1] == 'x' || s[1] == 'X');
        if (hexMark == hex) {
            ++r.ptr;
            if (r.ptr < c.end && (*r.ptr == '+' || *r.ptr == '-')) ++r.ptr;
        }
    }
    if (r.ec == std::errc::result_out_of_range) {
        // Overflow and underflow take the C library's values (infinity, zero or a denormal).
        std::string text(start, r.ptr);
        value = std::strtof(text.c_str(), nullptr);
        negative = false;
    }
    *out = negative ? -value : value;
    c.p = r.ptr;
    return 1;
}

// %f: 1 when a value was assigned, 0 when nothing matched, -1 at the end of the text. A sign
// without a number is consumed, as the C reader does.
[[gnu::always_inline]] inline int ScanFloat(Cursor& c, float* out) {
    SkipSpace(c);
    if (c.p == c.end) return -1;
    const char* s = c.p;
    const bool negative = *s == '-';
    s += negative;
    float value;
    const char* next;
    // "0x..." must not be read as the decimal 0.
    const bool hex = c.end - s >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    if (!hex && ParsePlainDecimal(s, c.end, &value, &next)) {
        *out = negative ? -value : value;
        c.p = next;
        return 1;
    }
    return ScanFloatSlow(c, out);
}

// %d, with the same return values as ScanFloat. Written out rather than std::from_chars: the
// faces are mostly integers and this is the loader's hottest loop.
[[gnu::always_inline]] inline int ScanInt(Cursor& c, int32_t* out) {
    SkipSpace(c);
    if (c.p == c.end) return -1;
    const char* s = c.p;
    bool negative = false;
    if (*s == '+' || *s == '-') {
        negative = *s == '-';
        ++s;
    }
    if (s == c.end || static_cast<unsigned char>(*s - '0') > 9) {
        c.p = s;  // a sign without digits is consumed
        return 0;
    }
    const uint64_t limit = negative ? 0x80000000ull : 0x7fffffffull;
    uint64_t value = 0;
    // Nine digits cannot pass the limit; longer numbers go on with the check.
    const char* quickEnd = c.end - s > 9 ? s + 9 : c.end;
    do {
        value = value * 10 + static_cast<unsigned>(*s++ - '0');
    } while (s < quickEnd && IsDigit(*s));
    while (s < c.end && IsDigit(*s)) {
        if (value <= limit) value = value * 10 + static_cast<unsigned>(*s - '0');
        ++s;
    }
    if (value > limit) {
        *out = OverflowIndex;
    } else {
        *out = negative ? static_cast<int32_t>(-static_cast<int64_t>(value))
                        : static_cast<int32_t>(value);
    }
    c.p = s;
    return 1;
}

inline bool MatchChar(Cursor& c, char ch) {
    if (c.p < c.end && *c.p == ch) {
        ++c.p;
        return true;
    }
    return false;
}

// How the corners of a face are written, decided by its first corner.
enum CornerForm { FormVertex, FormVertexTexture, FormVertexTextureNormal, FormVertexNormal };

// Reads one corner into (vertex, texture, normal); values not read keep what they held.
// Returns the number of values read, or -1 at the end of the text before any.
[[gnu::always_inline]] inline int ScanCorner(Cursor& c, CornerForm form, int32_t v[3]) {
    int r = ScanInt(c, &v[0]);
    if (r <= 0) return r;
    if (form == FormVertex || !MatchChar(c, '/')) return 1;
    if (form == FormVertexNormal) {
        if (!MatchChar(c, '/')) return 1;
        return ScanInt(c, &v[2]) > 0 ? 2 : 1;
    }
    if (ScanInt(c, &v[1]) <= 0) return 1;
    if (form == FormVertexTexture || !MatchChar(c, '/')) return 2;
    return ScanInt(c, &v[2]) > 0 ? 3 : 2;
}

// Decides the form of a face from its first corner and reads that corner into v. A "//" makes
// it vertex//normal; otherwise reading "%d/%d/%d" decides: 3 values vertex/texture/normal, 2
// values vertex/texture, else a plain vertex. The values of that reading are the corner's, since
// the shorter patterns read the same prefix.
CornerForm ReadFirstCorner(const char* begin, const char* end, int32_t v[3]) {
    // Usually the whole token reads as a corner; then it holds neither "//" nor a zero byte.
    Cursor whole{begin, end};
    int read = ScanCorner(whole, FormVertexTextureNormal, v);
    if (whole.p == end && read >= 1) {
        return read == 3 ? FormVertexTextureNormal : read == 2 ? FormVertexTexture : FormVertex;
    }
    v[0] = v[1] = v[2] = 0;
    // The token is a C string to the reader: it ends at a zero byte. One walk finds that end
    // and whether "//" comes before it.
    bool vertexNormal = false;
    const char* p = begin;
    for (; p < end && *p != '\0'; ++p) {
        if (*p == '/' && p + 1 < end && p[1] == '/') vertexNormal = true;
    }
    Cursor c{begin, p};
    if (vertexNormal) {
        ScanCorner(c, FormVertexNormal, v);
        return FormVertexNormal;
    }
    int r = ScanCorner(c, FormVertexTextureNormal, v);
    return r == 3 ? FormVertexTextureNormal : r == 2 ? FormVertexTexture : FormVertex;
}

struct GroupSlot {
    ObjGroup* group;
    uint32_t capacity;  // entries of triangleIndices, from the counting pass
};

struct LoadState {
    ObjModel* model;  // the record being built
    const char* label;
    std::unordered_map<std::string_view, GroupSlot> groupsByName;
    GroupSlot* current;
    bool outOfMemory;
    // Counting pass
    uint64_t vertexTotal, normalTotal, texCoordTotal, triangleTotal;
    // Filling pass
    uint32_t verticesRead, texCoordsRead, trianglesWritten;
    bool indexWarned, dropWarned;
};

ObjGroup* NewGroup(ObjModel* model, std::string_view name) {
    ObjGroup* group = static_cast<ObjGroup*>(std::calloc(1, sizeof(ObjGroup)));
    char* copy = static_cast<char*>(std::malloc(name.size() + 1));
    if (!group || !copy) {
        std::free(group);
        std::free(copy);
        return nullptr;
    }
    std::memcpy(copy, name.data(), name.size());
    copy[name.size()] = '\0';
    group->name = copy;
    group->next = model->groups;
    model->groups = group;
    ++model->groupCount;
    return group;
}

// The name of a group line: the first word of the rest of the line, or the rest itself when it
// holds no word. Leaves the cursor past the line.
std::string_view ReadGroupName(Cursor& c) {
    const char* begin = c.p;
    SkipLine(c);
    const char* end = CutAtZero(begin, c.p);
    const char* w = begin;
    while (w < end && IsSpace(*w)) ++w;
    if (w == end) return std::string_view(begin, static_cast<size_t>(end - begin));
    const char* wEnd = w;
    while (wEnd < end && !IsSpace(*wEnd)) ++wEnd;
    return std::string_view(w, static_cast<size_t>(wEnd - w));
}

void SelectGroupForCounting(LoadState& s, std::string_view name) {
    auto it = s.groupsByName.find(name);
    if (it != s.groupsByName.end()) {
        s.current = &it->second;
        return;
    }
    ObjGroup* group = NewGroup(s.model, name);
    if (!group) {
        s.outOfMemory = true;
        s.current = nullptr;
        return;
    }
    auto added = s.groupsByName.emplace(std::string_view(group->name, name.size()),
                                        GroupSlot{group, 0});
    s.current = &added.first->second;
}

void SelectGroupForFilling(LoadState& s, std::string_view name) {
    auto it = s.groupsByName.find(name);
    s.current = (it != s.groupsByName.end()) ? &it->second : nullptr;
}

// Maps a file index to an array position: 1..count as is, a negative index relative to the
// records read so far, anything else to the spare entry 0.
[[gnu::noinline]] int32_t ResolveOddIndex(LoadState& s, int32_t index, uint32_t readSoFar) {
    if (index < 0 && index != OverflowIndex) {
        int64_t resolved = static_cast<int64_t>(readSoFar) + 1 + index;
        if (resolved >= 1) return static_cast<int32_t>(resolved);
    }
    if (!s.indexWarned) {
        std::fprintf(stderr,
                     "%s: face index outside the model's records; such corners use entry 0\n",
                     s.label);
        s.indexWarned = true;
    }
    return 0;
}

inline int32_t ResolveIndex(LoadState& s, int32_t index, uint32_t count, uint32_t readSoFar) {
    if (index >= 1 && static_cast<uint32_t>(index) <= count) return index;
    return ResolveOddIndex(s, index, readSoFar);
}

struct Corner {
    int32_t vertex;
    int32_t texCoord;
};

[[gnu::noinline]] void WarnDropped(LoadState& s) {
    if (!s.dropWarned) {
        std::fprintf(stderr, "%s: records the counting pass did not see were dropped\n", s.label);
        s.dropWarned = true;
    }
}

inline void EmitTriangle(LoadState& s, const Corner& a, const Corner& b, const Corner& c) {
    ObjModel* m = s.model;
    if (s.trianglesWritten >= m->triangleCount) {
        WarnDropped(s);
        return;
    }
    uint32_t number = s.trianglesWritten++;
    ObjTriangle& t = m->triangles[number];
    t.vertexIndex[0] = a.vertex;
    t.vertexIndex[1] = b.vertex;
    t.vertexIndex[2] = c.vertex;
    t.texCoordIndex[0] = a.texCoord;
    t.texCoordIndex[1] = b.texCoord;
    t.texCoordIndex[2] = c.texCoord;
    GroupSlot* slot = s.current;
    if (!slot || slot->group->triangleCount >= slot->capacity) {
        WarnDropped(s);
        return;
    }
    slot->group->triangleIndices[slot->group->triangleCount++] = static_cast<int32_t>(number);
}

template <bool Fill>
Corner MakeCorner(LoadState& s, CornerForm form, const int32_t raw[3]) {
    Corner corner{0, 0};
    if (Fill) {
        ObjModel* m = s.model;
        corner.vertex = ResolveIndex(s, raw[0], m->vertexCount, s.verticesRead);
        bool hasTexture = form == FormVertexTexture || form == FormVertexTextureNormal;
        if (hasTexture && m->texCoordCount != 0) {
            corner.texCoord = ResolveIndex(s, raw[1], m->texCoordCount, s.texCoordsRead);
        }
    }
    return corner;
}

template <bool Fill>
void ReadFace(LoadState& s, Cursor& c) {
    const char* tokenBegin = c.p;
    const char* tokenEnd = c.p;
    NextToken(c, &tokenBegin, &tokenEnd);
    int32_t raw[3] = {0, 0, 0};
    CornerForm form = ReadFirstCorner(tokenBegin, tokenEnd, raw);
    Corner first = MakeCorner<Fill>(s, form, raw);
    ScanCorner(c, form, raw);
    Corner second = MakeCorner<Fill>(s, form, raw);
    ScanCorner(c, form, raw);
    Corner previous = MakeCorner<Fill>(s, form, raw);

    uint64_t triangles = 1;
    if (Fill) EmitTriangle(s, first, second, previous);
    while (ScanCorner(c, form, raw) > 0) {
        Corner next = MakeCorner<Fill>(s, form, raw);
        if (Fill) EmitTriangle(s, first, previous, next);
        previous = next;
        ++triangles;
    }
    if (!Fill) {
        s.triangleTotal += triangles;
        if (s.current) {
            uint64_t groupCount = s.current->capacity + triangles;
            s.current->capacity = groupCount > UINT32_MAX ? UINT32_MAX
                                                          : static_cast<uint32_t>(groupCount);
        }
    }
}

void ReadFloats(Cursor& c, float* out, int count) {
    for (int i = 0; i < count; ++i) {
        if (ScanFloat(c, &out[i]) <= 0) return;
    }
}

void ObjCountPass(LoadState& s, const char* text, size_t size) {
    Cursor c{text, text + size};
    SelectGroupForCounting(s, "default");
    const char* tb;
    const char* te;
    while (!s.outOfMemory && NextToken(c, &tb, &te)) {
        char second = (te - tb > 1) ? tb[1] : '\0';
        switch (tb[0]) {
        case 'v':
            if (second == '\0') {
                ++s.vertexTotal;
            } else if (second == 'n') {
                ++s.normalTotal;
            } else if (second == 't') {
                ++s.texCoordTotal;
            } else {
                break;
            }
            SkipLine(c);
            break;
        case 'f':
            ReadFace<false>(s, c);
            break;
        case 'g':
            SelectGroupForCounting(s, ReadGroupName(c));
            break;
        default:
            SkipLine(c);
            break;
        }
    }
}

void ObjFillPass(LoadState& s, const char* text, size_t size) {
    ObjModel* m = s.model;
    Cursor c{text, text + size};
    SelectGroupForFilling(s, "default");
    const char* tb;
    const char* te;
    float scratch[3];
    while (NextToken(c, &tb, &te)) {
        char second = (te - tb > 1) ? tb[1] : '\0';
        switch (tb[0]) {
        case 'v':
            if (second == '\0') {
                float* target = scratch;
                if (s.verticesRead < m->vertexCount) {
                    target = &m->vertices[++s.verticesRead].x;
                } else {
                    WarnDropped(s);
                }
                ReadFloats(c, target, 3);
            } else if (second == 'n') {
                ReadFloats(c, scratch, 3);
            } else if (second == 't') {
                float* target = scratch;
                if (s.texCoordsRead < m->texCoordCount) {
                    target = &m->texCoords[++s.texCoordsRead].u;
                } else {
                    WarnDropped(s);
                }
                ReadFloats(c, target, 2);
            }
            break;
        case 'f':
            ReadFace<true>(s, c);
            break;
        case 'g':
            SelectGroupForFilling(s, ReadGroupName(c));
            break;
        default:
            SkipLine(c);
            break;
        }
    }
}

// The per-model arrays. Small ones come from the heap; large ones are mapped and asked for huge
// pages: filling fresh memory 4 KB page by page costs more in faults than the parsing does, and
// pages zeroed all at once up front have left the cache by the time they are written. A header
// in front of each array says which kind it is.
struct ArrayHeader {
    size_t mappedBytes;  // 0 for a heap array
    size_t reserved;     // keeps the array 16-byte aligned
};
constexpr size_t MappedArrayMinBytes = size_t(1) << 20;

void* AllocateZeroed(size_t count, size_t size) {
    if (count == 0) return nullptr;
    if (size != 0 && count > (SIZE_MAX - sizeof(ArrayHeader)) / size) return nullptr;
    const size_t bytes = count * size + sizeof(ArrayHeader);
    ArrayHeader* header = nullptr;
    if (bytes >= MappedArrayMinBytes) {
        void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) return nullptr;
        madvise(map, bytes, MADV_HUGEPAGE);  // a hint; without it the pages stay small
        header = static_cast<ArrayHeader*>(map);
        header->mappedBytes = bytes;
    } else {
        header = static_cast<ArrayHeader*>(std::calloc(1, bytes));
        if (!header) return nullptr;
    }
    return header + 1;
}

void FreeArray(void* array) {
    if (!array) return;
    ArrayHeader* header = static_cast<ArrayHeader*>(array) - 1;
    if (header->mappedBytes) {
        munmap(header, header->mappedBytes);
    } else {
        std::free(header);
    }
}

// Adds count * size to total unless it would pass limit.
bool AddBytes(uint64_t* total, uint64_t count, uint64_t size, uint64_t limit) {
    if (count != 0 && size > (limit - *total) / count) return false;
    *total += count * size;
    return true;
}

// Sizes and allocates every array from the counts of the counting pass.
bool AllocateArrays(LoadState& s) {
    ObjModel* m = s.model;
    if (s.vertexTotal >= UINT32_MAX || s.texCoordTotal >= UINT32_MAX ||
        s.normalTotal > UINT32_MAX || s.triangleTotal > static_cast<uint64_t>(INT32_MAX)) {
        return false;
    }
    uint64_t limit = LoadMemoryLimit ? LoadMemoryLimit : SIZE_MAX;
    uint64_t total = 0;
    for (const ObjGroup* g = m->groups; g; g = g->next) {
        if (!AddBytes(&total, 1, sizeof(ObjGroup) + std::strlen(g->name) + 1, limit)) return false;
    }
    if (!AddBytes(&total, s.vertexTotal + 1, 2 * sizeof(Vector3), limit) ||
        !AddBytes(&total, s.texCoordTotal ? s.texCoordTotal + 1 : 0, sizeof(TexCoord2), limit) ||
        !AddBytes(&total, s.triangleTotal, sizeof(ObjTriangle) + sizeof(int32_t), limit)) {
        return false;
    }

    m->vertexCount = static_cast<uint32_t>(s.vertexTotal);
    m->fileNormalCount = static_cast<uint32_t>(s.normalTotal);
    m->texCoordCount = static_cast<uint32_t>(s.texCoordTotal);
    m->triangleCount = static_cast<uint32_t>(s.triangleTotal);
    m->vertices = static_cast<Vector3*>(AllocateZeroed(m->vertexCount + 1u, sizeof(Vector3)));
    m->normals = static_cast<Vector3*>(AllocateZeroed(m->vertexCount + 1u, sizeof(Vector3)));
    if (m->texCoordCount != 0) {
        m->texCoords =
            static_cast<TexCoord2*>(AllocateZeroed(m->texCoordCount + 1u, sizeof(TexCoord2)));
        if (!m->texCoords) return false;
    }
    m->triangles = static_cast<ObjTriangle*>(AllocateZeroed(m->triangleCount, sizeof(ObjTriangle)));
    if (!m->vertices || !m->normals || (m->triangleCount && !m->triangles)) return false;
    for (auto& entry : s.groupsByName) {
        GroupSlot& slot = entry.second;
        slot.group->triangleCount = 0;
        slot.group->triangleIndices =
            static_cast<int32_t*>(AllocateZeroed(slot.capacity, sizeof(int32_t)));
        if (slot.capacity && !slot.group->triangleIndices) return false;
    }
    return true;
}

// The text of a model file, read into memory.
struct FileText {
    char* text;
    size_t size;
    size_t mappedBytes;  // 0 for a heap buffer
};

// Reads a file of unknown length (a pipe, an empty file) in growing chunks.
bool ReadStream(FILE* file, FileText* out) {
    size_t capacity = 1 << 16;
    size_t used = 0;
    char* buffer = static_cast<char*>(std::malloc(capacity));
    while (buffer) {
        if (used == capacity) {
            char* grown = capacity <= SIZE_MAX / 2
                              ? static_cast<char*>(std::realloc(buffer, capacity * 2))
                              : nullptr;
            if (!grown) break;
            buffer = grown;
            capacity *= 2;
        }
        size_t got = std::fread(buffer + used, 1, capacity - used, file);
        used += got;
        if (got == 0) {
            if (std::ferror(file)) break;
            *out = FileText{buffer, used, 0};
            return true;
        }
    }
    std::free(buffer);
    return false;
}

// Reads a regular file of known length into fresh anonymous pages, faulted in at once and on
// huge pages where the system allows: copying into them is cheaper than faulting small pages in
// one by one. (The file itself is not mapped: a file truncated by someone else while mapped
// would fault the reader.) A file that turns out longer or shorter than it said is read again
// as a stream.
bool ReadRegularFile(FILE* file, size_t size, FileText* out) {
    void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return false;
    madvise(map, size, MADV_HUGEPAGE);
    char* text = static_cast<char*>(map);
    const int fd = fileno(file);
    size_t used = 0;
    while (used < size) {
        ssize_t got = read(fd, text + used, size - used);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        used += size_t(got);
    }
    char extra;
    if (used == size && read(fd, &extra, 1) == 0) {
        *out = FileText{text, size, size};
        return true;
    }
    munmap(map, size);
    return false;
}

// The whole file in memory, read once. False if it cannot be opened or read.
bool ReadWholeFile(const char* path, FileText* out) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    struct stat info;
    bool ok = false;
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        ok = ReadRegularFile(file, static_cast<size_t>(info.st_size), out);
    if (!ok && !std::ferror(file) && std::fseek(file, 0, SEEK_SET) == 0) ok = ReadStream(file, out);
    std::fclose(file);
    return ok;
}

void ReleaseFileText(const FileText& file) {
    if (file.mappedBytes)
        munmap(file.text, file.mappedBytes);
    else
        std::free(file.text);
}

}  // namespace

void SetObjLoadMemoryLimit(size_t bytes) {
    LoadMemoryLimit = bytes;
}

void ReleaseObjModel(ObjModel* model) {
    ObjGroup* group = model->groups;
    while (group) {
        ObjGroup* next = group->next;
        std::free(group->name);
        FreeArray(group->triangleIndices);
        std::free(group);
        group = next;
    }
    FreeArray(model->vertices);
    FreeArray(model->normals);
    FreeArray(model->texCoords);
    FreeArray(model->triangles);
    *model = ObjModel{};
}

ObjGroup* FindGroup(ObjModel* model, const char* name) {
    for (ObjGroup* group = model->groups; group; group = group->next) {
        if (std::strcmp(group->name, name) == 0) return group;
    }
    return nullptr;
}

ObjGroup* AddGroup(ObjModel* model, const char* name) {
    ObjGroup* group = FindGroup(model, name);
    return group ? group : NewGroup(model, name);
}

int LoadObjModelFromMemory(ObjModel* model, const char* text, size_t size, const char* label) {
    ObjModel built{};
    LoadState s{};
    s.model = &built;
    s.label = label;
    ObjCountPass(s, text, size);
    if (s.outOfMemory || !AllocateArrays(s)) {
        std::fprintf(stderr, "%s: not enough memory for the model\n", label);
        ReleaseObjModel(&built);
        return 0;
    }
    ObjFillPass(s, text, size);
    built.triangleCount = s.trianglesWritten;
    ComputeVertexNormals(&built);
    ReleaseObjModel(model);
    *model = built;
    return 1;
}

int LoadObjModel(ObjModel* model, const char* path) {
    FileText file{};
    if (!ReadWholeFile(path, &file)) return 0;
    int result = LoadObjModelFromMemory(model, file.text, file.size, path);
    ReleaseFileText(file);
    return result;
}

void ComputeVertexNormals(ObjModel* model) {
    Vector3* n = model->normals;
    const Vector3* v = model->vertices;
    if (!n || !v) return;
    const uint32_t last = model->vertexCount;
    for (uint32_t i = 0; i <= last; ++i) n[i] = Vector3{0.0f, 0.0f, 0.0f};
    for (const ObjGroup* g = model->groups; g; g = g->next) {
        for (uint32_t i = 0; i < g->triangleCount; ++i) {
            uint32_t number = static_cast<uint32_t>(g->triangleIndices[i]);
            if (number >= model->triangleCount) continue;
            const int32_t* idx = model->triangles[number].vertexIndex;
            uint32_t a = static_cast<uint32_t>(idx[0]);
            uint32_t b = static_cast<uint32_t>(idx[1]);
            uint32_t c = static_cast<uint32_t>(idx[2]);
            if (a > last || b > last || c > last) continue;
            float e1x = v[b].x - v[a].x, e1y = v[b].y - v[a].y, e1z = v[b].z - v[a].z;
            float e2x = v[c].x - v[a].x, e2y = v[c].y - v[a].y, e2z = v[c].z - v[a].z;
            float nx = e1y * e2z - e1z * e2y;
            float ny = e1z * e2x - e1x * e2z;
            float nz = e1x * e2y - e1y * e2x;
            for (uint32_t k : {a, b, c}) {
                n[k].x += nx;
                n[k].y += ny;
                n[k].z += nz;
            }
        }
    }
    // Normals of zero length (unused vertices, cancelled contributions) stay zero, and so does
    // a sum that overflowed or met a non-finite coordinate: it has no direction to keep.
    for (uint32_t i = 0; i <= last; ++i) {
        double x = n[i].x, y = n[i].y, z = n[i].z;
        double length = std::sqrt(x * x + y * y + z * z);
        if (!std::isfinite(length)) {
            n[i] = Vector3{0.0f, 0.0f, 0.0f};
            continue;
        }
        if (length == 0.0) continue;
        double scale = 1.0 / length;
        n[i] = Vector3{static_cast<float>(x * scale), static_cast<float>(y * scale),
                       static_cast<float>(z * scale)};
    }
}
