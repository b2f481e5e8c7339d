// The OBJ loader on small fixture files (tests/model/fixtures, also the fuzzer's seed corpus) and
// on generated hostile input, and the smooth normals it computes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/obj_model.h"
#include "support/obj_scanf_reference.h"

namespace {

const std::string FixtureDir = "tests/model/fixtures/";

struct Tri {
    int v0, v1, v2, t0, t1, t2;
};

struct GroupExpect {
    std::string name;
    std::vector<int> triangles;
};

struct LoaderCase {
    const char* file;
    uint32_t vertexCount, texCoordCount, fileNormalCount;
    std::vector<GroupExpect> groups;  // in list order: newest first, "default" last
    std::vector<Tri> triangles;
    int warnings;  // lines on stderr
};

int CountLines(const std::string& text) {
    int lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

std::vector<GroupExpect> GroupList(const ObjModel& m) {
    std::vector<GroupExpect> list;
    for (const ObjGroup* g = m.groups; g; g = g->next) {
        list.push_back(
            {g->name, std::vector<int>(g->triangleIndices, g->triangleIndices + g->triangleCount)});
    }
    return list;
}

std::string Describe(const std::vector<GroupExpect>& groups) {
    std::string s;
    for (const auto& g : groups) {
        s += "[" + g.name + ":";
        for (int t : g.triangles) s += " " + std::to_string(t);
        s += "]";
    }
    return s;
}

int LoadText(ObjModel* m, const std::string& text) {
    return LoadObjModelFromMemory(m, text.data(), text.size(), "test");
}

TEST(ObjLoader, FixtureTable) {
    // One case a row.
    // clang-format off
    const std::vector<LoaderCase> cases = {
        // No g line: everything in "default". Fan of 5 corners; a face of two corners repeats
        // the second.
        {"fan.obj", 5, 0, 0, {{"default", {0, 1, 2, 3}}},
         {{1, 2, 3, 0, 0, 0}, {1, 3, 4, 0, 0, 0}, {1, 4, 5, 0, 0, 0}, {1, 2, 2, 0, 0, 0}}, 0},
        // Faces before the first g stay in "default" (drawn last); a returning name adds to its
        // group; the list is newest first.
        {"groups.obj", 3, 0, 0, {{"b", {2}}, {"a", {1, 3}}, {"default", {0}}},
         {{1, 2, 3, 0, 0, 0}, {1, 2, 3, 0, 0, 0}, {2, 3, 1, 0, 0, 0}, {3, 1, 2, 0, 0, 0}}, 0},
        // The four corner forms; forms without a texture index get the spare entry 0; corners
        // that read less than the pattern keep the earlier values (t 2 repeated); a face goes on
        // reading corners on the next line.
        {"corner_forms.obj", 3, 3, 1, {{"default", {0, 1, 2, 3, 4, 5, 6}}},
         {{1, 2, 3, 1, 2, 3}, {1, 2, 3, 0, 0, 0}, {3, 2, 1, 3, 2, 1}, {2, 3, 1, 0, 0, 0},
          {1, 2, 3, 1, 2, 2}, {1, 2, 3, 0, 0, 0}, {1, 3, 2, 0, 0, 0}}, 0},
        // Only the first characters decide: vnx is a normal, vx nothing, gr a group, fo a face.
        {"token_prefixes.obj", 3, 0, 1, {{"side", {0}}, {"default", {}}}, {{1, 2, 3, 0, 0, 0}}, 0},
        {"empty.obj", 0, 0, 0, {{"default", {}}}, {}, 0},
        // Negative indices relative to the records read so far; 0, overflowing and unresolvable
        // indices go to entry 0 with one warning for the file.
        {"hostile_indices.obj", 4, 1, 0, {{"default", {0, 1, 2, 3}}},
         {{1, 2, 3, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {4, 1, 2, 0, 0, 0}, {1, 2, 3, 1, 0, 0}}, 1},
        // The counting pass skips the rest of a v line, the filling pass reads only its numbers
        // and then finds a face there: the arrays keep their counted size and the face that no
        // longer fits is dropped with a warning.
        {"passes_disagree.obj", 3, 0, 0, {{"default", {0}}}, {{1, 1, 1, 0, 0, 0}}, 1},
        // A zero byte ends a token or a group name as the C reader sees them: "1\0//7" is a
        // plain corner (so "2/5" reads as 2 and the face stops at "/5"), "a\0b" names "a".
        {"zero_bytes.obj", 5, 0, 0, {{"a", {1}}, {"default", {0}}},
         {{1, 2, 2, 0, 0, 0}, {3, 2, 1, 0, 0, 0}}, 0},
        // A g line without a word names its group by the rest of the line as read.
        {"crlf_unnamed_group.obj", 3, 0, 0, {{"\r\n", {0}}, {"default", {}}},
         {{1, 2, 3, 0, 0, 0}}, 0},
    };
    // clang-format on
    for (const LoaderCase& c : cases) {
        SCOPED_TRACE(c.file);
        ObjModel m{};
        testing::internal::CaptureStderr();
        ASSERT_EQ(LoadObjModel(&m, (FixtureDir + c.file).c_str()), 1);
        EXPECT_EQ(CountLines(testing::internal::GetCapturedStderr()), c.warnings);
        EXPECT_EQ(m.vertexCount, c.vertexCount);
        EXPECT_EQ(m.texCoordCount, c.texCoordCount);
        EXPECT_EQ(m.fileNormalCount, c.fileNormalCount);
        EXPECT_NE(m.vertices, nullptr);
        EXPECT_NE(m.normals, nullptr);
        EXPECT_EQ(m.texCoords != nullptr, c.texCoordCount != 0);
        EXPECT_EQ(m.groupCount, c.groups.size());
        EXPECT_EQ(Describe(GroupList(m)), Describe(c.groups));
        ASSERT_EQ(m.triangleCount, c.triangles.size());
        for (size_t i = 0; i < c.triangles.size(); ++i) {
            const Tri& e = c.triangles[i];
            const ObjTriangle& t = m.triangles[i];
            EXPECT_EQ((std::vector<int>{t.vertexIndex[0], t.vertexIndex[1], t.vertexIndex[2],
                                        t.texCoordIndex[0], t.texCoordIndex[1], t.texCoordIndex[2]}),
                      (std::vector<int>{e.v0, e.v1, e.v2, e.t0, e.t1, e.t2}))
                << "triangle " << i;
        }
        ReleaseObjModel(&m);
    }
}

TEST(ObjLoader, NumbersOfVertexAndTextureLines) {
    ObjModel m{};
    // A fourth number on a v line and a third on a vt line are ignored; %f forms: sign, exponent,
    // leading point, hexadecimal, overflow to infinity.
    ASSERT_EQ(LoadText(&m, "v 1.5 -2 +3e2 9\nv .25 0x1.8p1 1e39\nvt 0.25 0.5 0.75\nvt 1 2\n"), 1);
    ASSERT_EQ(m.vertexCount, 2u);
    EXPECT_EQ(m.vertices[1].x, 1.5f);
    EXPECT_EQ(m.vertices[1].y, -2.0f);
    EXPECT_EQ(m.vertices[1].z, 300.0f);
    EXPECT_EQ(m.vertices[2].x, 0.25f);
    EXPECT_EQ(m.vertices[2].y, 3.0f);
    EXPECT_TRUE(std::isinf(m.vertices[2].z));
    ASSERT_EQ(m.texCoordCount, 2u);
    EXPECT_EQ(m.texCoords[1].u, 0.25f);
    EXPECT_EQ(m.texCoords[1].v, 0.5f);
    EXPECT_EQ(m.texCoords[2].u, 1.0f);
    EXPECT_EQ(m.texCoords[2].v, 2.0f);
    ReleaseObjModel(&m);
}

TEST(ObjLoader, NumbersReadAsTheCLibraryReadsThem) {
    // Halfway cases between two floats, long mantissas, the ends of the float range, exponents.
    const char* const numbers[] = {"16777217",
                                   "33554435",
                                   "-34.567890",
                                   "8388609.5",
                                   "0.1",
                                   "3.4028235e38",
                                   "3.4028236e38",
                                   "1.17549435e-38",
                                   "1e-45",
                                   "1e-46",
                                   "123456789.5",
                                   "9007199254740993",
                                   "4.7019774e-38",
                                   "0.000000000000000000001",
                                   "1.00000005960464477539",
                                   "7.038531e-26",
                                   "1e22",
                                   "-0",
                                   "00000000000000000000001.5",
                                   "8.336388111114502",
                                   "5.975836984362104e-06"};
    for (const char* number : numbers) {
        SCOPED_TRACE(number);
        ObjModel m{};
        ASSERT_EQ(LoadText(&m, std::string("v ") + number + " 0 0\n"), 1);
        const float expected = std::strtof(number, nullptr);
        EXPECT_EQ(std::memcmp(&m.vertices[1].x, &expected, sizeof(float)), 0)
            << m.vertices[1].x << " instead of " << expected;
        ReleaseObjModel(&m);
    }
}

TEST(ObjLoader, MalformedNumbersStopWhereTheCReaderStops) {
    // What %f consumes of a malformed number decides where the next one starts.
    struct Case {
        const char* line;
        float x, y, z;
    };
    const Case cases[] = {
        {"v 1e+ 3 4", 1, 3, 4}, {"v 1e 3 4", 1, 3, 4}, {"v 0x1p 3 4", 1, 3, 4},   {"v . 5 6", 0, 0, 0},
        {"v 0x 5 6", 0, 0, 0},  {"v -x 5 6", 0, 0, 0}, {"v +.5 2 3", 0.5f, 2, 3}, {"v nan(1) 5 6", NAN, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ObjModel m{};
        ASSERT_EQ(LoadText(&m, std::string(c.line) + "\n"), 1);
        ASSERT_EQ(m.vertexCount, 1u);
        const Vector3& v = m.vertices[1];
        if (std::isnan(c.x)) {
            EXPECT_TRUE(std::isnan(v.x));
        } else {
            EXPECT_EQ(v.x, c.x);
        }
        EXPECT_EQ(v.y, c.y);
        EXPECT_EQ(v.z, c.z);
        ReleaseObjModel(&m);
    }
}

TEST(ObjLoader, SameModelsAsTheStreamReader) {
    // Random texts from pieces of the format, glued with and without spaces and line breaks,
    // read by the loader and by the fscanf reading it replaces (lines kept under its 127-character
    // limit). Vertices, texture coordinates, triangles and groups must agree; corner indices
    // only where the reader's index is in range (the loader maps the others to entry 0).
    const char* const pieces[] = {"v",     "vt",  "vn",   "f",   "g",     "#",     "o",     "vx",     "fo",
                                  "gr",    "1",   "2",    "3",   "-1",    "-2",    "0",     "4",      "+2",
                                  "7",     "1/1", "2/2",  "3/3", "1/1/1", "2/2/2", "3/3/3", "1//1",   "2//2",
                                  "-3/-1", "1/",  "1/2/", "/",   "//",    "0.5",   "-0.25", "1e2",    "1e",
                                  "1e+",   ".",   "-",    ".5",  "1.",    "0x1p3", "0x",    "nan(1)", "a",
                                  "b",     "x",   "\n",   "\n",  "\n",    "\n",    "\t",    "\r\n",   "  "};
    const size_t pieceCount = sizeof(pieces) / sizeof(pieces[0]);
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    int compared = 0;
    while (compared < 5000) {
        std::string text;
        const uint32_t lines = 1 + next(12);
        for (uint32_t line = 0; line < lines; ++line) {
            text += pieces[next(10)];  // mostly a keyword first
            const uint32_t length = next(7);
            for (uint32_t i = 0; i < length; ++i) {
                if (next(4) != 0) text += ' ';
                text += pieces[next(pieceCount)];
            }
            text += next(6) != 0 ? "\n" : " ";
        }
        size_t run = 0, longest = 0;
        for (char ch : text) {
            run = ch == '\n' ? 0 : run + 1;
            longest = std::max(longest, run);
        }
        if (longest > 120) continue;
        ++compared;
        obj_reference::ScanfModel r;
        FILE* stream = fmemopen(&text[0], text.size(), "r");
        ASSERT_NE(stream, nullptr);
        ASSERT_TRUE(obj_reference::ScanfLoadStream(stream, r));
        ObjModel m{};
        testing::internal::CaptureStderr();
        ASSERT_EQ(LoadText(&m, text), 1);
        testing::internal::GetCapturedStderr();
        SCOPED_TRACE(text);
        ASSERT_EQ(m.vertexCount + 1, r.vertices.size());
        ASSERT_EQ(m.texCoordCount + 1, r.texCoords.size());
        ASSERT_EQ(m.triangleCount, r.triangles.size());
        ASSERT_EQ(m.groupCount, r.groupNames.size());
        EXPECT_EQ(std::memcmp(m.vertices, r.vertices.data(), r.vertices.size() * sizeof(Vector3)), 0);
        if (m.texCoordCount) {
            EXPECT_EQ(std::memcmp(m.texCoords, r.texCoords.data(), r.texCoords.size() * sizeof(TexCoord2)),
                      0);
        }
        for (uint32_t i = 0; i < m.triangleCount; ++i) {
            for (int k = 0; k < 3; ++k) {
                const int v = r.triangles[i].vertexIndex[k];
                if (v >= 1 && static_cast<uint32_t>(v) <= m.vertexCount) {
                    ASSERT_EQ(m.triangles[i].vertexIndex[k], v) << "triangle " << i;
                }
            }
        }
        size_t g = r.groupNames.size();
        for (const ObjGroup* group = m.groups; group; group = group->next) {
            --g;
            ASSERT_EQ(group->name, r.groupNames[g]);
            ASSERT_EQ(std::vector<int>(group->triangleIndices, group->triangleIndices + group->triangleCount),
                      r.groupTriangles[g]);
        }
        ReleaseObjModel(&m);
    }
}

TEST(ObjLoader, MissingFileLeavesTheRecordAsItWas) {
    ObjModel m{};
    ASSERT_EQ(LoadObjModel(&m, (FixtureDir + "groups.obj").c_str()), 1);
    const ObjModel before = m;
    EXPECT_EQ(LoadObjModel(&m, (FixtureDir + "no_such_file.obj").c_str()), 0);
    EXPECT_EQ(LoadObjModel(&m, FixtureDir.c_str()), 0);  // a directory opens but does not read
    EXPECT_EQ(std::memcmp(&m, &before, sizeof(ObjModel)), 0);
    // Loading again replaces the model (the old arrays are released; the fuzz target's leak
    // check covers that).
    ASSERT_EQ(LoadObjModel(&m, (FixtureDir + "fan.obj").c_str()), 1);
    EXPECT_EQ(m.vertexCount, 5u);
    EXPECT_EQ(m.groupCount, 1u);
    ReleaseObjModel(&m);
    EXPECT_EQ(m.groups, nullptr);
}

TEST(ObjLoader, DamagedModelsAreReportedInOneLineNamingTheFile) {
    const std::string sound =
        "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\ng top\n"
        "f 1/1/1 2/2/2 3/3/3\n";
    const char* const cut = "ends in the middle of a record";
    const char* const outside = "point at records that are not there";
    struct Case {
        const char* name;
        std::string text;
        std::vector<const char*> phrases;  // none: a sound file, nothing reported
    };
    const std::vector<Case> cases = {
        {"sound", sound, {}},
        {"sound_without_last_line_break", sound.substr(0, sound.size() - 1), {}},
        // Cut short by the end of the file: inside a corner, after two corners, in a v and a vt.
        {"cut_in_corner", sound.substr(0, sound.size() - 4), {cut}},
        {"cut_after_two_corners", sound.substr(0, sound.size() - 7), {cut}},
        {"cut_in_vertex", sound.substr(0, 11), {cut}},
        {"cut_in_texture_coordinate", sound.substr(0, 28), {cut}},
        {"cut_after_f", "v 0 0 0\nf", {cut}},
        // Faces past the records: a fourth vertex and texture coordinate, a file without any.
        {"faces_past_records", sound + "f 1/1/1 3/3/3 4/4/4\n", {outside}},
        {"faces_without_records", "f 1 2 3\nf 3 2 1\n", {outside}},
        {"both", sound + "f 1/1 2/2 9/", {cut, outside}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = testing::TempDir() + "damaged_" + c.name + ".obj";
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(c.text.data(), 1, c.text.size(), f), c.text.size());
        ASSERT_EQ(std::fclose(f), 0);
        ObjModel m{};
        testing::internal::CaptureStderr();
        EXPECT_EQ(LoadObjModel(&m, path.c_str()), 1);  // loaded all the same, as far as it goes
        const std::string report = testing::internal::GetCapturedStderr();
        if (c.phrases.empty()) {
            EXPECT_EQ(report, "");
        } else {
            EXPECT_EQ(CountLines(report), 1) << report;
            EXPECT_EQ(report.rfind(path + ": ", 0), 0u) << report;
            for (const char* phrase : c.phrases) EXPECT_NE(report.find(phrase), std::string::npos) << report;
        }
        ReleaseObjModel(&m);
        std::remove(path.c_str());
    }
}

TEST(ObjLoader, LongLinesAndTokensHaveNoLimit) {
    const std::string longName(100000, 'n');
    const std::string digits(5000, '0');
    std::string text = "# " + std::string(1000000, 'c') + " f 1 2 3\n";
    text += std::string(200000, 'x') + " v 9 9 9\n";
    text += "v 1." + digits + "1 0 0\nv 0 1 0\nv 0 0 " + digits + "1\n";
    text += "g " + longName + " trailing words\nf 1 2 3\n";
    ObjModel m{};
    ASSERT_EQ(LoadText(&m, text), 1);
    ASSERT_EQ(m.vertexCount, 3u);
    EXPECT_EQ(m.vertices[1].x, 1.0f);
    EXPECT_EQ(m.vertices[3].z, 1.0f);
    ASSERT_EQ(m.triangleCount, 1u);
    ObjGroup* group = FindGroup(&m, longName.c_str());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->triangleCount, 1u);
    ReleaseObjModel(&m);
}

TEST(ObjLoader, FaceWithHundredsOfCornersIsAFan) {
    const int corners = 600;
    std::string text;
    for (int i = 0; i < corners; ++i) text += "v " + std::to_string(i) + " 0 0\n";
    text += "f";
    for (int i = 1; i <= corners; ++i) text += " " + std::to_string(i);
    text += "\n";
    ObjModel m{};
    ASSERT_EQ(LoadText(&m, text), 1);
    ASSERT_EQ(m.triangleCount, static_cast<uint32_t>(corners - 2));
    for (int k = 3; k <= corners; ++k) {
        const ObjTriangle& t = m.triangles[k - 3];
        ASSERT_EQ(t.vertexIndex[0], 1);
        ASSERT_EQ(t.vertexIndex[1], k - 1);
        ASSERT_EQ(t.vertexIndex[2], k);
    }
    ReleaseObjModel(&m);
}

TEST(ObjLoader, ModelTooLargeForMemoryFailsCleanly) {
    ObjModel m{};
    ASSERT_EQ(LoadObjModel(&m, (FixtureDir + "fan.obj").c_str()), 1);
    const ObjModel before = m;
    // A count bomb: 400 KB of the shortest faces, asking for 2.8 MB of triangles and indices.
    std::string bomb;
    for (int i = 0; i < 100000; ++i) bomb += "v\nf\n";
    SetObjLoadMemoryLimit(1 << 20);
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadText(&m, bomb), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not enough memory"), std::string::npos);
    EXPECT_EQ(std::memcmp(&m, &before, sizeof(ObjModel)), 0);
    SetObjLoadMemoryLimit(0);
    // Without the limit the same text loads with exact counts: every "f" takes the next "v" as
    // its first corner, so only the first "v" is a vertex.
    testing::internal::CaptureStderr();
    ASSERT_EQ(LoadText(&m, bomb), 1);
    EXPECT_EQ(CountLines(testing::internal::GetCapturedStderr()), 1);  // corners of index 0
    EXPECT_EQ(m.vertexCount, 1u);
    EXPECT_EQ(m.triangleCount, 100000u);
    ReleaseObjModel(&m);
}

// Normals

struct Vec {
    double x, y, z;
};

void ExpectNormal(const ObjModel& m, uint32_t vertex, Vec expected) {
    SCOPED_TRACE("vertex " + std::to_string(vertex));
    ASSERT_LE(vertex, m.vertexCount);
    EXPECT_NEAR(m.normals[vertex].x, expected.x, 1e-6);
    EXPECT_NEAR(m.normals[vertex].y, expected.y, 1e-6);
    EXPECT_NEAR(m.normals[vertex].z, expected.z, 1e-6);
}

TEST(ObjNormals, TriangleNormalFollowsCornerOrder) {
    ObjModel m{};
    ASSERT_EQ(LoadText(&m, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"), 1);
    for (uint32_t v = 1; v <= 3; ++v) ExpectNormal(m, v, {0, 0, 1});
    ASSERT_EQ(LoadText(&m, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 3 2 1\n"), 1);
    for (uint32_t v = 1; v <= 3; ++v) ExpectNormal(m, v, {0, 0, -1});
    ReleaseObjModel(&m);
}

TEST(ObjNormals, LargerTrianglesWeighMore) {
    ObjModel m{};
    // (0, 0, 1) from the small triangle, (0, 4, 0) from the large one.
    ASSERT_EQ(LoadText(&m, "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 2\nv 2 0 0\nf 1 2 3\nf 1 4 5\n"), 1);
    const double s = std::sqrt(17.0);
    ExpectNormal(m, 1, {0, 4 / s, 1 / s});
    ExpectNormal(m, 2, {0, 0, 1});
    ExpectNormal(m, 4, {0, 1, 0});
    ReleaseObjModel(&m);
}

TEST(ObjNormals, ZeroAreaAndUnusedVerticesStayZero) {
    ObjModel m{};
    // Triangle (4, 5, 5) has no area; vertex 6 is used by nothing; entry 0 is the spare one.
    ASSERT_EQ(LoadText(&m,
                       "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 5 5 5\nv 6 5 5\nv 7 7 7\n"
                       "f 1 2 3\nf 4 5\n"),
              1);
    ExpectNormal(m, 0, {0, 0, 0});
    ExpectNormal(m, 4, {0, 0, 0});
    ExpectNormal(m, 5, {0, 0, 0});
    ExpectNormal(m, 6, {0, 0, 0});
    ExpectNormal(m, 1, {0, 0, 1});
    // A coordinate that overflows to infinity leaves no direction: zero, not NaN or infinity.
    ASSERT_EQ(LoadText(&m, "v 0 0 0\nv 1 0 2e40\nv 0 1 0\nf 1 2 3\n"), 1);
    for (uint32_t v = 1; v <= 3; ++v) ExpectNormal(m, v, {0, 0, 0});
    ReleaseObjModel(&m);
}

TEST(ObjNormals, FanInOnePlaneGivesThePlaneNormal) {
    ObjModel m{};
    // Four triangles of a fan in z = 0, plus a zero-area one on vertex 1.
    ASSERT_EQ(LoadObjModel(&m, (FixtureDir + "fan.obj").c_str()), 1);
    for (uint32_t v = 1; v <= 5; ++v) ExpectNormal(m, v, {0, 0, 1});
    ReleaseObjModel(&m);
}

}  // namespace
