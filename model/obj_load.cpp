// Loading an OBJ model: the file read into memory, the counting pass, every array allocated once
// at the exact size the count gives, the filling pass, the normals; and releasing a model. No
// OpenGL here.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
