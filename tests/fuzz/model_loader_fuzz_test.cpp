// libFuzzer target for the OBJ loader: any bytes must load without reading or writing outside an
// array, and a loaded record must keep its invariants. Loads twice into one record so that the
// leak checker also sees the release of the first model.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "model/obj_model.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

void CheckModel(const ObjModel& m) {
    Check(m.vertices && m.normals);
    Check((m.texCoords != nullptr) == (m.texCoordCount != 0));
    uint32_t groups = 0;
    uint64_t grouped = 0;
    bool sawDefault = false;
    for (const ObjGroup* g = m.groups; g; g = g->next) {
        ++groups;
        grouped += g->triangleCount;
        sawDefault = g->next == nullptr && std::strcmp(g->name, "default") == 0;
        for (uint32_t i = 0; i < g->triangleCount; ++i) {
            const uint32_t number = static_cast<uint32_t>(g->triangleIndices[i]);
            Check(number < m.triangleCount);
            const ObjTriangle& t = m.triangles[number];
            for (int k = 0; k < 3; ++k) {
                Check(static_cast<uint32_t>(t.vertexIndex[k]) <= m.vertexCount);
                Check(static_cast<uint32_t>(t.texCoordIndex[k]) <= m.texCoordCount);
            }
        }
    }
    Check(groups == m.groupCount && sawDefault);
    Check(grouped <= m.triangleCount);
    for (uint32_t i = 0; i <= m.vertexCount; ++i) {
        const Vector3& n = m.normals[i];
        Check(!(n.x * n.x + n.y * n.y + n.z * n.z > 1.0001f));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    ObjModel model{};
    if (LoadObjModelFromMemory(&model, text, size, "fuzz") == 1) CheckModel(model);
    if (LoadObjModelFromMemory(&model, text, size / 2, "fuzz") == 1) CheckModel(model);
    ReleaseObjModel(&model);
    return 0;
}
