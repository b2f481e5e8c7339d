// OBJ loading speed: LoadObjModel against a reading of the same file with fscanf, two passes in
// the stream reader's manner. Writes a large generated model (a height-field grid with texture
// coordinates, normals and quads in v/t/n form, in eight groups), loads it several times with
// each, prints MB/s (median and the slowest run; by the wall clock and by the process's CPU
// time, which other work on a shared machine disturbs less) and checks that both readings agree.
//
// Usage: model_loader_bench [grid-side] [runs]   (default 700 vertices a side, about 65 MB)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "model/obj_model.h"
#include "support/obj_scanf_reference.h"

using obj_reference::ScanfLoad;
using obj_reference::ScanfModel;

namespace {

std::string WriteGrid(int side) {
    std::string path = "/tmp/model_loader_bench_" + std::to_string(side) + ".obj";
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fprintf(f, "# generated height field %d x %d\n", side, side);
    for (int z = 0; z < side; ++z) {
        for (int x = 0; x < side; ++x) {
            double h = 3.0 * std::sin(x * 0.05) * std::cos(z * 0.07);
            std::fprintf(f, "v %.6f %.6f %.6f\n", x * 0.1 - side * 0.05, h, z * 0.1 - side * 0.05);
        }
    }
    for (int z = 0; z < side; ++z) {
        for (int x = 0; x < side; ++x) {
            std::fprintf(f, "vt %.6f %.6f\n", x / (side - 1.0), z / (side - 1.0));
        }
    }
    for (int i = 0; i < side * side; ++i) std::fprintf(f, "vn 0.000000 1.000000 0.000000\n");
    const int groups = 8;
    for (int z = 0; z + 1 < side; ++z) {
        if (z % ((side - 1 + groups - 1) / groups) == 0) std::fprintf(f, "g strip%d\n", z);
        for (int x = 0; x + 1 < side; ++x) {
            int a = z * side + x + 1, b = a + 1, c = a + side + 1, d = a + side;
            std::fprintf(f, "f %d/%d/%d %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, c, c, c, d,
                         d, d);
        }
    }
    std::fclose(f);
    return path;
}

bool SameModel(const ObjModel& a, const ScanfModel& b) {
    if (a.vertexCount + 1 != b.vertices.size() || a.texCoordCount + 1 != b.texCoords.size() ||
        a.triangleCount != b.triangles.size() || a.groupCount != b.groupNames.size()) {
        return false;
    }
    if (std::memcmp(a.vertices, b.vertices.data(), b.vertices.size() * sizeof(Vector3)) != 0) return false;
    if (a.texCoordCount && std::memcmp(a.texCoords, b.texCoords.data(), b.texCoords.size() * sizeof(TexCoord2)) != 0) {
        return false;
    }
    if (std::memcmp(a.triangles, b.triangles.data(), b.triangles.size() * sizeof(ObjTriangle)) != 0) return false;
    size_t g = b.groupNames.size();
    for (const ObjGroup* group = a.groups; group; group = group->next) {
        --g;
        const std::vector<int>& list = b.groupTriangles[g];
        if (b.groupNames[g] != group->name || list.size() != group->triangleCount ||
            !std::equal(list.begin(), list.end(), group->triangleIndices)) {
            return false;
        }
    }
    return true;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int side = argc > 1 ? std::atoi(argv[1]) : 700;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    const std::string path = WriteGrid(side);
    FILE* f = std::fopen(path.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    const double megabytes = std::ftell(f) / 1e6;
    std::fclose(f);
    std::printf("file: %s, %.1f MB, %d x %d grid\n", path.c_str(), megabytes, side, side);

    using Clock = std::chrono::steady_clock;
    struct Figures {
        std::vector<double> wall, cpu;
    };
    auto measure = [&](Figures& f, auto load) {
        const std::clock_t cpuStart = std::clock();
        const auto start = Clock::now();
        if (!load()) std::exit(1);
        f.wall.push_back(megabytes / std::chrono::duration<double>(Clock::now() - start).count());
        f.cpu.push_back(megabytes / (double(std::clock() - cpuStart) / CLOCKS_PER_SEC));
    };
    ObjModel model{};
    Figures fast, slow;
    for (int i = 0; i < runs; ++i) {
        measure(fast, [&] { return LoadObjModel(&model, path.c_str()) == 1; });
    }
    ScanfModel reference;
    const int scanfRuns = std::max(1, runs / 2);
    for (int i = 0; i < scanfRuns; ++i) {
        reference = ScanfModel{};
        measure(slow, [&] { return ScanfLoad(path.c_str(), reference); });
    }
    auto print = [](const char* name, const Figures& f) {
        std::printf("%-38s wall: median %4.0f MB/s, slowest %4.0f MB/s; cpu: median %4.0f MB/s, "
                    "slowest %4.0f MB/s (%zu runs)\n",
                    name, Median(f.wall), *std::min_element(f.wall.begin(), f.wall.end()),
                    Median(f.cpu), *std::min_element(f.cpu.begin(), f.cpu.end()), f.wall.size());
    };
    print("LoadObjModel (read once, from_chars):", fast);
    print("fscanf two-pass reading:", slow);
    std::printf("speed-up (wall medians): %.1fx\n", Median(fast.wall) / Median(slow.wall));
    const bool same = SameModel(model, reference);
    std::printf("same vertices, texture coordinates, triangles and groups: %s\n", same ? "yes" : "NO");
    // The fixtures without long lines read the same way too.
    const char* fixtures[] = {"fan.obj", "groups.obj", "corner_forms.obj", "token_prefixes.obj",
                              "empty.obj", "crlf_unnamed_group.obj"};
    for (const char* name : fixtures) {
        std::string fixture = std::string("tests/model/fixtures/") + name;
        ScanfModel r;
        if (!ScanfLoad(fixture.c_str(), r) || !LoadObjModel(&model, fixture.c_str())) continue;
        std::printf("  fixture %-24s same: %s\n", name, SameModel(model, r) ? "yes" : "NO");
    }
    ReleaseObjModel(&model);
    std::remove(path.c_str());
    return same ? 0 : 1;
}
