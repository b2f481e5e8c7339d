// The two passes of the OBJ loader over text in memory. No OpenGL here.
//
// The file is read into memory once and walked twice. The counting pass counts records and the
// triangles of every group, so that every array is allocated once at its exact size; the filling
// pass stores them. The walk follows the rules of the stream reader this format was written
// for: whitespace-separated tokens, the first corner of a face decides how all its corners are
// read, corners that fail to read repeat the values before them, and further corners are read
// as long as one reads.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "model/obj_load_state.h"
#include "model/obj_number_scan.h"

namespace {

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

// Maps a file index to an array position: 1..count as is, a negative index relative to the
// records read so far, anything else to the spare entry 0 (counted for the load's report).
[[gnu::noinline]] int32_t ResolveOddIndex(LoadState& s, int32_t index, uint32_t readSoFar) {
    if (index < 0 && index != OverflowIndex) {
        int64_t resolved = static_cast<int64_t>(readSoFar) + 1 + index;
        if (resolved >= 1) return static_cast<int32_t>(resolved);
    }
    ++s.indicesOutside;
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

inline void WarnDropped(LoadState& s) { s.dropped = true; }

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

// The number of values a whole corner of the form gives ScanCorner.
inline int FullCorner(CornerForm form) {
    return form == FormVertex ? 1 : form == FormVertexTextureNormal ? 3 : 2;
}

template <bool Fill>
void ReadFace(LoadState& s, Cursor& c) {
    const char* tokenBegin = c.p;
    const char* tokenEnd = c.p;
    bool ended = !NextToken(c, &tokenBegin, &tokenEnd);
    int32_t raw[3] = {0, 0, 0};
    CornerForm form = ReadFirstCorner(tokenBegin, tokenEnd, raw);
    Corner first = MakeCorner<Fill>(s, form, raw);
    ended |= ScanCorner(c, form, raw) < 0;
    Corner second = MakeCorner<Fill>(s, form, raw);
    int last = ScanCorner(c, form, raw);
    ended |= last < 0;
    Corner previous = MakeCorner<Fill>(s, form, raw);

    uint64_t triangles = 1;
    if (Fill) EmitTriangle(s, first, second, previous);
    for (int read; (read = ScanCorner(c, form, raw)) > 0; last = read) {
        Corner next = MakeCorner<Fill>(s, form, raw);
        if (Fill) EmitTriangle(s, first, previous, next);
        previous = next;
        ++triangles;
    }
    // At the end of the text: a face without three corners, or whose last corner lacks values.
    if (Fill && c.p == c.end && (ended || last < FullCorner(form))) s.cutShort = true;
    if (!Fill) {
        s.triangleTotal += triangles;
        if (s.current) {
            uint64_t groupCount = s.current->capacity + triangles;
            s.current->capacity = groupCount > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(groupCount);
        }
    }
}

// Reads up to count numbers; true when the text ended before all were read.
bool ReadFloats(Cursor& c, float* out, int count) {
    for (int i = 0; i < count; ++i) {
        const int read = ScanFloat(c, &out[i]);
        if (read <= 0) return read < 0;
    }
    return false;
}

}  // namespace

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
                s.cutShort |= ReadFloats(c, target, 3);
            } else if (second == 'n') {
                s.cutShort |= ReadFloats(c, scratch, 3);
            } else if (second == 't') {
                float* target = scratch;
                if (s.texCoordsRead < m->texCoordCount) {
                    target = &m->texCoords[++s.texCoordsRead].u;
                } else {
                    WarnDropped(s);
                }
                s.cutShort |= ReadFloats(c, target, 2);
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
