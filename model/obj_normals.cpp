// Smooth vertex normals of a loaded model. No OpenGL here.
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "model/obj_model.h"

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
