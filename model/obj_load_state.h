// What the loader's pieces share while one model loads: the record being built, the group table
// the two passes walk with, and the counts the counting pass leaves for the allocation and the
// filling pass. Internal to the loader (model/); no OpenGL here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "model/obj_model.h"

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
    // Filling pass, and what it found wrong with the file (reported in one line at the end)
    uint32_t verticesRead, texCoordsRead, trianglesWritten;
    uint64_t indicesOutside;  // face indices with no record behind them
    bool cutShort;            // a record ran into the end of the text before its last value
    bool dropped;             // records beyond the counts were dropped
};

// The group table (obj_groups.cpp). Selecting a group makes it the one faces are counted into or
// filled into. The counting pass creates a group the first time it meets its name and sets
// outOfMemory when it cannot; the filling pass only finds the groups the count created.
void SelectGroupForCounting(LoadState& s, std::string_view name);
void SelectGroupForFilling(LoadState& s, std::string_view name);

// The two walks over the text (obj_passes.cpp): the first counts records and the triangles of
// every group, the second stores them into the arrays allocated from those counts.
void ObjCountPass(LoadState& s, const char* text, size_t size);
void ObjFillPass(LoadState& s, const char* text, size_t size);
