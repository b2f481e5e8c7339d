// Loading an OBJ model: the file read into memory, the counting pass, every array allocated once
// at the exact size the count gives, the filling pass, the normals; and releasing a model. No
// OpenGL here.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/file_reader.h"
#include "model/huge_pages.h"
#include "model/obj_load_state.h"
#include "model/obj_model.h"

namespace {

size_t LoadMemoryLimit = 0;

// Adds count * size to total unless it would pass limit.
bool AddBytes(uint64_t* total, uint64_t count, uint64_t size, uint64_t limit) {
    if (count != 0 && size > (limit - *total) / count) return false;
    *total += count * size;
    return true;
}

// Sizes and allocates every array from the counts of the counting pass.
bool AllocateArrays(LoadState& s) {
    ObjModel* m = s.model;
    if (s.vertexTotal >= UINT32_MAX || s.texCoordTotal >= UINT32_MAX || s.normalTotal > UINT32_MAX ||
        s.triangleTotal > static_cast<uint64_t>(INT32_MAX)) {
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
        m->texCoords = static_cast<TexCoord2*>(AllocateZeroed(m->texCoordCount + 1u, sizeof(TexCoord2)));
        if (!m->texCoords) return false;
    }
    m->triangles = static_cast<ObjTriangle*>(AllocateZeroed(m->triangleCount, sizeof(ObjTriangle)));
    if (!m->vertices || !m->normals || (m->triangleCount && !m->triangles)) return false;
    for (auto& entry : s.groupsByName) {
        GroupSlot& slot = entry.second;
        slot.group->triangleCount = 0;
        slot.group->triangleIndices = static_cast<int32_t*>(AllocateZeroed(slot.capacity, sizeof(int32_t)));
        if (slot.capacity && !slot.group->triangleIndices) return false;
    }
    return true;
}

// One line for a damaged file, naming it and everything found wrong; nothing for a sound one.
// A file ends in the middle of a record when its last record still lacked values and the text
// stops without a line break (a record cut inside its last number cannot be told apart).
void ReportDamage(const LoadState& s, const char* text, size_t size) {
    const bool cut = s.cutShort && size != 0 && text[size - 1] != '\n';
    if (!cut && s.indicesOutside == 0 && !s.dropped) return;
    char outside[200] = "";
    if (s.indicesOutside != 0) {
        std::snprintf(outside, sizeof outside,
                      "%llu face indices point at records that are not there (the file has %u "
                      "vertices and %u texture coordinates); those corners use entry 0",
                      static_cast<unsigned long long>(s.indicesOutside), s.model->vertexCount,
                      s.model->texCoordCount);
    }
    const char* parts[3] = {cut ? "it ends in the middle of a record" : "", outside,
                            s.dropped ? "records beyond those it counted were dropped" : ""};
    std::string line;
    for (const char* part : parts) {
        if (*part == '\0') continue;
        if (!line.empty()) line += "; ";
        line += part;
    }
    std::fprintf(stderr, "%s: damaged model: %s\n", s.label, line.c_str());
}

}  // namespace

void SetObjLoadMemoryLimit(size_t bytes) { LoadMemoryLimit = bytes; }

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
    ReportDamage(s, text, size);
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
