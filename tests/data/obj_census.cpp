/*
 * Reads an OBJ file line by line into a set of totals and stops at the first malformed line. Each
 * face corner goes through the corner parser, and the parsed faces are kept until the file ends,
 * when their indices are compared with the final record counts. A failure is reported through the
 * error text, and the totals gathered up to that point are returned with it.
 */
#include "obj_census.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// Indices count from 1 as in the file; 0 in t or n means that the corner did not give one.
struct Corner {
    long v = 0, t = 0, n = 0;
};

// Parses "v", "v/t", "v/t/n" or "v//n"; returns false on anything else.
bool ParseCorner(const std::string& word, Corner& corner, int& form) {
    // Each pattern ends in %c, so a word with trailing characters converts one item too many and
    // fails the equality test: "3/4" yields 2 in the third pattern, "3/4x" yields 3.
    long a = 0, b = 0, c = 0;
    char tail = 0;
    if (std::sscanf(word.c_str(), "%ld//%ld%c", &a, &c, &tail) == 2) {
        corner = {a, 0, c};
        form = 3;
        return true;
    }
    if (std::sscanf(word.c_str(), "%ld/%ld/%ld%c", &a, &b, &c, &tail) == 3) {
        corner = {a, b, c};
        form = 2;
        return true;
    }
    if (std::sscanf(word.c_str(), "%ld/%ld%c", &a, &b, &tail) == 2) {
        corner = {a, b, 0};
        form = 1;
        return true;
    }
    if (std::sscanf(word.c_str(), "%ld%c", &a, &tail) == 1) {
        corner = {a, 0, 0};
        form = 0;
        return true;
    }
    return false;
}

}  // namespace

ObjCensus TakeObjCensus(const std::string& path) {
    ObjCensus census;
    std::ifstream in(path);
    if (!in) {
        census.error = "cannot open " + path;
        return census;
    }
    // Held back because a face may come before the vertices it refers to.
    std::vector<std::vector<Corner>> faces;
    std::string line;
    bool inGroup = false;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        std::istringstream words(line);
        std::string key;
        // Blank and comment lines are skipped after being counted, so the line numbers in errors
        // match the file.
        if (!(words >> key) || key[0] == '#') continue;
        if (key == "v" || key == "vn" || key == "vt") {
            double x = 0, y = 0, z = 0;
            bool ok =
                key == "vt" ? static_cast<bool>(words >> x >> y) : static_cast<bool>(words >> x >> y >> z);
            if (!ok) {
                census.error = "bad " + key + " record on line " + std::to_string(lineNumber);
                return census;
            }
            if (key == "v") {
                ++census.vertexCount;
                census.maxRadius = std::max(census.maxRadius, std::sqrt(x * x + y * y + z * z));
            } else if (key == "vt") {
                ++census.texCoordCount;
            } else {
                ++census.normalCount;
            }
        } else if (key == "g") {
            std::string name;
            if (!(words >> name)) {
                census.error = "group without a name on line " + std::to_string(lineNumber);
                return census;
            }
            census.groupNames.insert(name);
            inGroup = true;
        } else if (key == "f") {
            std::vector<Corner> corners;
            std::string word;
            int firstForm = -1;
            while (words >> word) {
                Corner corner;
                int form = 0;
                // All corners of a face must share one form, so "1/1 2/2 3" is rejected at its
                // third corner.
                if (!ParseCorner(word, corner, form) || (firstForm >= 0 && form != firstForm)) {
                    census.error = "bad face corner '" + word + "' on line " + std::to_string(lineNumber);
                    return census;
                }
                firstForm = form;
                corners.push_back(corner);
            }
            // This also stops a face without corners, whose firstForm is still -1.
            if (corners.size() < 3) {
                census.error = "face with fewer than 3 corners on line " + std::to_string(lineNumber);
                return census;
            }
            // A fan over n corners gives n - 2 triangles, so a quad adds 2.
            census.triangleCount += static_cast<unsigned>(corners.size() - 2);
            if (firstForm == 0 || firstForm == 3) ++census.facesWithoutTexCoords;
            if (firstForm == 2) ++census.facesWithNormals;
            if (!inGroup) ++census.facesDefaultGroup;
            faces.push_back(corners);
        } else {
            census.error = "unexpected record '" + key + "' on line " + std::to_string(lineNumber);
            return census;
        }
    }
    for (const auto& face : faces) {
        for (const Corner& c : face) {
            // A position index is required, so 0 and negative (relative) indices fail here.
            bool ok = c.v >= 1 && c.v <= census.vertexCount && c.t >= 0 && c.t <= census.texCoordCount &&
                      c.n >= 0 && c.n <= census.normalCount;
            if (!ok) {
                census.error = "face index out of range";
                return census;
            }
        }
    }
    return census;
}
