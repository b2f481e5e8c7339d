// OBJ models: loading a subset of the OBJ text format, smooth vertex normals, drawing.
//
// Loading and normals need no OpenGL: every file in model/ but obj_draw.cpp, which draws, also
// builds on its own into the loader's fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/demo_types.h"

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
    Vector3* normals;  // vertexCount + 1 entries
    uint32_t texCoordCount;
    TexCoord2* texCoords;  // texCoordCount + 1 entries, or null
    uint32_t triangleCount;
    ObjTriangle* triangles;
    uint32_t groupCount;
    ObjGroup* groups;  // newest first, "default" last
};

// Reads the file into memory and loads it into model. Returns 1 on success. Returns 0 when the
// file cannot be read or the model's arrays cannot be allocated; the record is then unchanged.
// A record that already holds a model has its old arrays released on success.
// Indices outside 1..count (after resolving negative, relative ones) are mapped to the spare
// entry 0, with one warning per file on stderr. The counting pass skips the rest of a v, vn or
// vt line while the filling pass reads only its numbers, so on odd files the filling pass can
// meet records the count did not see; those are dropped (arrays never grow), with a warning.
int LoadObjModel(ObjModel* model, const char* path);
// The same from text already in memory; label names the source in warnings.
int LoadObjModelFromMemory(ObjModel* model, const char* text, size_t size, const char* label);
// Frees every array and group of a record filled by the loader (or all zero) and clears it.
void ReleaseObjModel(ObjModel* model);
// Largest number of heap bytes one load may allocate for a model's arrays and groups; 0 (the
// default) means no limit beyond what the allocator gives. A load that would need more fails.
void SetObjLoadMemoryLimit(size_t bytes);

ObjGroup* FindGroup(ObjModel* model, const char* name);
void ComputeVertexNormals(ObjModel* model);
void DrawObjModel(const ObjModel* model);
