// OBJ models: loading a subset of the OBJ text format, smooth vertex normals, drawing.
#pragma once

#include <cstdint>

#include "runtime/demo_types.h"

struct ObjTriangle {
    int32_t vertexIndex[3];
    int32_t texCoordIndex[3];
};

struct ObjGroup {
    char* name;
    uint32_t triangleCount;
    int32_t* triangleIndices;
    ObjGroup* next;
};

struct ObjModel {
    uint32_t vertexCount;
    Vector3* vertices;  // vertexCount + 1 entries, entry 0 spare
    uint32_t fileNormalCount;
    Vector3* normals;   // vertexCount + 1 entries
    uint32_t texCoordCount;
    TexCoord2* texCoords;  // texCoordCount + 1 entries, or null
    uint32_t triangleCount;
    ObjTriangle* triangles;
    uint32_t groupCount;
    ObjGroup* groups;  // newest first, "default" last
};

extern ObjModel TorusModel;
extern ObjModel SpikeballModel;
extern ObjModel LandscapeModel;
extern ObjModel TwisterModel;

int LoadObjModel(ObjModel* model, const char* path);
ObjGroup* FindGroup(ObjModel* model, const char* name);
ObjGroup* AddGroup(ObjModel* model, const char* name);
void ComputeVertexNormals(ObjModel* model);
void DrawObjModel(const ObjModel* model);
// Loads the four models of the show in their fixed order.
void LoadShowModels();
