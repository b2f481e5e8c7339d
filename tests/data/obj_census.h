// A small independent reader of the OBJ subset for the data checks: counts records, triangles
// after fan splitting and groups, and checks that every face index is in range.
#pragma once

#include <set>
#include <string>

struct ObjCensus {
    unsigned vertexCount = 0, texCoordCount = 0, normalCount = 0, triangleCount = 0;
    unsigned facesWithoutTexCoords = 0;  // faces in the v or v//n form
    unsigned facesWithNormals = 0;       // faces in the v/t/n form
    unsigned facesDefaultGroup = 0;      // faces before the first g line
    std::set<std::string> groupNames;    // names of g lines
    double maxRadius = 0.0;              // largest distance of a vertex from the origin
    std::string error;                   // empty when the file is well formed
};

ObjCensus TakeObjCensus(const std::string& path);
