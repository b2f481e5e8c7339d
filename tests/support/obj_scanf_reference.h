// The OBJ subset read the way its stream reader did: tokens with %s, the rest of a line with
// fgets (127 characters at most), numbers with %f and %d, two passes over the file. A reference
// for the loader (which must give the same models on files with lines of up to 126 characters)
// and the baseline of its benchmark. Records the second pass finds beyond the first pass's counts
// are dropped, as the loader does.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/demo_types.h"
#include "model/obj_model.h"

namespace obj_reference {

// The stream reading: tokens with %s, rest of lines with fgets, numbers with %f and %d.
struct ScanfModel {
    std::vector<Vector3> vertices;
    std::vector<TexCoord2> texCoords;
    std::vector<ObjTriangle> triangles;
    std::vector<std::string> groupNames;  // creation order
    std::vector<std::vector<int>> groupTriangles;
};

inline int FindOrAdd(ScanfModel& m, const char* name) {
    for (size_t i = 0; i < m.groupNames.size(); ++i) {
        if (m.groupNames[i] == name) return static_cast<int>(i);
    }
    m.groupNames.push_back(name);
    m.groupTriangles.emplace_back();
    return static_cast<int>(m.groupNames.size() - 1);
}

inline void GroupName(FILE* f, char* line, char* name) {
    if (!std::fgets(line, 128, f)) line[0] = '\0';
    if (std::sscanf(line, "%127s", name) != 1) std::strcpy(name, line);
}

// One face; calls emit(corner1, corner2, corner3) for each triangle of the fan.
template <typename Emit>
void ScanfFace(FILE* f, Emit emit) {
    char token[128] = "";
    if (std::fscanf(f, "%127s", token) != 1) token[0] = '\0';
    int v = 0, t = 0, n = 0;
    const char* pattern;
    int form;
    if (std::strstr(token, "//")) {
        pattern = "%d//%d";
        form = 3;
    } else if (std::sscanf(token, "%d/%d/%d", &v, &t, &n) == 3) {
        pattern = "%d/%d/%d";
        form = 2;
    } else if (std::sscanf(token, "%d/%d", &v, &t) == 2) {
        pattern = "%d/%d";
        form = 1;
    } else {
        pattern = "%d";
        form = 0;
    }
    auto scan = [&](FILE* file, const char* text) {
        if (form == 3) return file ? std::fscanf(file, pattern, &v, &n) : std::sscanf(text, pattern, &v, &n);
        if (form == 2)
            return file ? std::fscanf(file, pattern, &v, &t, &n) : std::sscanf(text, pattern, &v, &t, &n);
        if (form == 1) return file ? std::fscanf(file, pattern, &v, &t) : std::sscanf(text, pattern, &v, &t);
        return file ? std::fscanf(file, pattern, &v) : std::sscanf(text, pattern, &v);
    };
    v = t = n = 0;
    scan(nullptr, token);
    int c1[2] = {v, form == 1 || form == 2 ? t : 0};
    scan(f, nullptr);
    int c2[2] = {v, form == 1 || form == 2 ? t : 0};
    scan(f, nullptr);
    int c3[2] = {v, form == 1 || form == 2 ? t : 0};
    emit(c1, c2, c3);
    while (scan(f, nullptr) > 0) {
        int ck[2] = {v, form == 1 || form == 2 ? t : 0};
        emit(c1, c3, ck);
        c3[0] = ck[0];
        c3[1] = ck[1];
    }
}

// Reads an open stream and closes it.
inline bool ScanfLoadStream(FILE* f, ScanfModel& m) {
    char token[128], line[128], name[128];
    // Counting pass.
    size_t vertices = 0, texCoords = 0, triangles = 0;
    std::vector<size_t> groupCounts;
    int current = FindOrAdd(m, "default");
    groupCounts.resize(1);
    while (std::fscanf(f, "%127s", token) == 1) {
        if (token[0] == 'v') {
            if (token[1] == '\0')
                ++vertices;
            else if (token[1] == 't')
                ++texCoords;
            else if (token[1] != 'n')
                continue;
            if (!std::fgets(line, sizeof line, f)) break;
        } else if (token[0] == 'f') {
            ScanfFace(f, [&](const int*, const int*, const int*) {
                ++triangles;
                ++groupCounts[current];
            });
        } else if (token[0] == 'g') {
            GroupName(f, line, name);
            current = FindOrAdd(m, name);
            groupCounts.resize(m.groupNames.size());
        } else if (!std::fgets(line, sizeof line, f)) {
            break;
        }
    }
    m.vertices.assign(vertices + 1, Vector3{0, 0, 0});
    m.texCoords.assign(texCoords + 1, TexCoord2{0, 0});
    m.triangles.reserve(triangles);
    for (size_t g = 0; g < groupCounts.size(); ++g) m.groupTriangles[g].reserve(groupCounts[g]);
    // Filling pass.
    std::rewind(f);
    size_t nextVertex = 1, nextTexCoord = 1;
    current = 0;
    float discard[3];
    while (std::fscanf(f, "%127s", token) == 1) {
        if (token[0] == 'v') {
            // Records beyond the first pass's counts (the passes read v lines differently) are
            // read and dropped, as the loader does.
            if (token[1] == '\0') {
                float* p = nextVertex < m.vertices.size() ? &m.vertices[nextVertex++].x : discard;
                std::fscanf(f, "%f %f %f", &p[0], &p[1], &p[2]);
            } else if (token[1] == 't') {
                float* c = nextTexCoord < m.texCoords.size() ? &m.texCoords[nextTexCoord++].u : discard;
                std::fscanf(f, "%f %f", &c[0], &c[1]);
            } else if (token[1] == 'n') {
                std::fscanf(f, "%f %f %f", &discard[0], &discard[1], &discard[2]);
            }
        } else if (token[0] == 'f') {
            ScanfFace(f, [&](const int* a, const int* b, const int* c) {
                if (m.triangles.size() == triangles) return;
                if (current >= 0 && m.groupTriangles[current].size() < groupCounts[current]) {
                    m.groupTriangles[current].push_back(static_cast<int>(m.triangles.size()));
                }
                m.triangles.push_back(ObjTriangle{{a[0], b[0], c[0]}, {a[1], b[1], c[1]}});
            });
        } else if (token[0] == 'g') {
            GroupName(f, line, name);
            auto found = std::find(m.groupNames.begin(), m.groupNames.end(), name);
            current = found == m.groupNames.end() ? -1 : static_cast<int>(found - m.groupNames.begin());
        } else if (!std::fgets(line, sizeof line, f)) {
            break;
        }
    }
    std::fclose(f);
    return true;
}

inline bool ScanfLoad(const char* path, ScanfModel& m) {
    FILE* f = std::fopen(path, "rt");
    return f && ScanfLoadStream(f, m);
}

}  // namespace obj_reference
