// Drawing a loaded OBJ model in immediate mode: one triangle batch per group, newest group first.
#include "common/opengl.h"

#include "model/obj_model.h"

// Follows each group's triangle numbers into the shared triangle array, then each corner into the
// vertex arrays, whose spare entry 0 stands in for bad indices.
void DrawObjModel(const ObjModel* model) {
    const uint32_t lastVertex = model->vertexCount;
    const uint32_t lastTexCoord = model->texCoordCount;
    const bool textured = lastTexCoord != 0 && model->texCoords != nullptr;
    for (const ObjGroup* group = model->groups; group; group = group->next) {
        glBegin(GL_TRIANGLES);
        for (uint32_t i = 0; i < group->triangleCount; ++i) {
            uint32_t number = static_cast<uint32_t>(group->triangleIndices[i]);
            // A negative number turns huge when cast to unsigned, so this one test rejects it too.
            if (number >= model->triangleCount) continue;
            const ObjTriangle& triangle = model->triangles[number];
            for (int k = 0; k < 3; ++k) {
                if (textured) {
                    uint32_t t = static_cast<uint32_t>(triangle.texCoordIndex[k]);
                    // Entries run from 0 to the count inclusive: with 4 coordinates, 4 is valid
                    // and 5 falls back to 0.
                    glTexCoord2fv(&model->texCoords[t <= lastTexCoord ? t : 0].u);
                }
                uint32_t v = static_cast<uint32_t>(triangle.vertexIndex[k]);
                if (v > lastVertex) v = 0;
                // The normal goes first because glVertex emits the corner with the current
                // attributes.
                glNormal3fv(&model->normals[v].x);
                glVertex3fv(&model->vertices[v].x);
            }
        }
        glEnd();
    }
}
