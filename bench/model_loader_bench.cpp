// OBJ loading speed: LoadObjModel against tinyobjloader (Debian's libtinyobjloader, linked by this
// benchmark only) on generated models of about 0.4, 7 and 70 MB and on the show's own four
// models. Each generated model is a height field with positions, texture coordinates and
// normals, faces in v/t/n form, triangles and quads mixed, in groups. Runs of the two readers
// alternate in one process, so both see the same machine; the figures are MB/s of file text,
// median over the runs, by the wall clock and by the process's CPU time (which other work on a
// shared machine disturbs less), and the ratio of the medians.
//
// On the generated models the loader also runs without huge pages, alternating with the other
// two: the default asks for them for the file text and the arrays from 2 MB up. (Files of up
// to 16 MB are read into a buffer kept from load to load, which the first load maps; only the
// arrays and larger files see the switch after that.)
//
// Usage: model_loader_bench [runs] [data directory]   (default 9 runs, "data")
#include <tiny_obj_loader.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "model/huge_pages.h"
#include "model/obj_model.h"

namespace {

// A height field of side x side vertices: v, vt and vn records, then the faces in groups of
// rows, cells alternately one quad and two triangles.
std::string GridText(int side) {
    std::string text;
    char line[160];
    auto add = [&](int n) { text.append(line, static_cast<size_t>(n)); };
    add(std::snprintf(line, sizeof line, "# generated height field %d x %d\n", side, side));
    auto height = [](double x, double z) { return 3.0 * std::sin(x * 0.05) * std::cos(z * 0.07); };
    for (int z = 0; z < side; ++z) {
        for (int x = 0; x < side; ++x) {
            add(std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", x * 0.1 - side * 0.05, height(x, z),
                              z * 0.1 - side * 0.05));
        }
    }
    for (int z = 0; z < side; ++z) {
        for (int x = 0; x < side; ++x) {
            add(std::snprintf(line, sizeof line, "vt %.6f %.6f\n", x / (side - 1.0), z / (side - 1.0)));
        }
    }
    for (int z = 0; z < side; ++z) {
        for (int x = 0; x < side; ++x) {
            const double dx = height(x + 1, z) - height(x - 1, z);
            const double dz = height(x, z + 1) - height(x, z - 1);
            const double length = std::sqrt(dx * dx + 4.0 * 0.01 + dz * dz);
            add(std::snprintf(line, sizeof line, "vn %.6f %.6f %.6f\n", -dx / length, 0.2 / length,
                              -dz / length));
        }
    }
    const int groups = 8;
    const int rowsPerGroup = (side - 1 + groups - 1) / groups;
    for (int z = 0; z + 1 < side; ++z) {
        if (z % rowsPerGroup == 0) add(std::snprintf(line, sizeof line, "g rows%d\n", z));
        for (int x = 0; x + 1 < side; ++x) {
            const int a = z * side + x + 1, b = a + 1, c = a + side + 1, d = a + side;
            if ((x + z) % 2 == 0) {
                add(std::snprintf(line, sizeof line, "f %d/%d/%d %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b,
                                  b, c, c, c, d, d, d));
            } else {
                add(std::snprintf(line, sizeof line, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, c, c,
                                  c));
                add(std::snprintf(line, sizeof line, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, c, c, c, d, d,
                                  d));
            }
        }
    }
    return text;
}

// The grid whose text comes closest to targetBytes, written to a file; returns its path.
std::string WriteGrid(double targetBytes, const char* name) {
    // Longer indices make bigger grids denser: two corrections of the side from a probe.
    int side = 100;
    std::string text = GridText(side);
    for (int step = 0; step < 2; ++step) {
        side = std::max(2, int(std::lround(side * std::sqrt(targetBytes / double(text.size())))));
        text = GridText(side);
    }
    const std::string path = std::string("/tmp/model_loader_bench_") + name + ".obj";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    return path;
}

double FileMegabytes(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0.0;
    std::fseek(f, 0, SEEK_END);
    const double megabytes = double(std::ftell(f)) / 1e6;
    std::fclose(f);
    return megabytes;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Figures {
    std::vector<double> wall, cpu;  // MB/s per run
};

// Calls load once (untimed, to warm the page cache and the allocator), then runs times, with
// setup (untimed) before each run.
void Measure(Figures& figures, double megabytes, const std::function<void()>& setup,
             const std::function<bool()>& load) {
    using Clock = std::chrono::steady_clock;
    setup();
    const std::clock_t cpuStart = std::clock();
    const auto start = Clock::now();
    if (!load()) {
        std::fprintf(stderr, "a load failed\n");
        std::exit(1);
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    figures.wall.push_back(megabytes / wall);
    figures.cpu.push_back(megabytes / std::max(cpu, 1e-6));
}

// One contestant: a name, an untimed setup and the timed load.
struct Reader {
    const char* name;
    std::function<void()> setup;
    std::function<bool()> load;
    Figures figures;
};

// Runs the readers in turn, runs times over, after one untimed warm-up each; prints one line
// per reader and the ratio of the first to each other.
void Compare(const char* title, double megabytes, std::vector<Reader>& readers, int runs) {
    for (Reader& r : readers) {
        r.setup();
        r.load();
    }
    for (int i = 0; i < runs; ++i) {
        for (Reader& r : readers) Measure(r.figures, megabytes, r.setup, r.load);
    }
    std::printf("%s (%.2f MB, %d runs each, alternating)\n", title, megabytes, runs);
    for (const Reader& r : readers) {
        std::printf("  %-28s wall %6.0f MB/s   cpu %6.0f MB/s\n", r.name, Median(r.figures.wall),
                    Median(r.figures.cpu));
    }
    for (size_t i = 1; i < readers.size(); ++i) {
        std::printf("  ratio %s / %s: wall %.2fx, cpu %.2fx\n", readers[0].name, readers[i].name,
                    Median(readers[0].figures.wall) / Median(readers[i].figures.wall),
                    Median(readers[0].figures.cpu) / Median(readers[i].figures.cpu));
    }
}

ObjModel Model{};
tinyobj::attrib_t TinyAttrib;
std::vector<tinyobj::shape_t> TinyShapes;
std::vector<tinyobj::material_t> TinyMaterials;

Reader Ours(const std::string& path, bool hugePages = true) {
    return Reader{hugePages ? "LoadObjModel" : "LoadObjModel, no huge pages",
                  [hugePages] {
                      SetLoaderHugePages(hugePages);
                      ReleaseObjModel(&Model);
                  },
                  [path] { return LoadObjModel(&Model, path.c_str()) == 1; },
                  {}};
}

Reader Tiny(const std::string& path) {
    return Reader{"tinyobjloader",
                  [] {
                      TinyAttrib = tinyobj::attrib_t();
                      TinyShapes.clear();
                      TinyShapes.shrink_to_fit();
                      TinyMaterials.clear();
                  },
                  [path] {
                      std::string warn, err;
                      return tinyobj::LoadObj(&TinyAttrib, &TinyShapes, &TinyMaterials, &warn, &err,
                                              path.c_str(), nullptr, true);
                  },
                  {}};
}

// Both readers must see the same positions, texture coordinates and number of triangles (they
// cut quads along different diagonals).
bool SameAsTiny() {
    if (TinyAttrib.vertices.size() != 3 * size_t(Model.vertexCount) ||
        TinyAttrib.texcoords.size() != 2 * size_t(Model.texCoordCount) ||
        std::memcmp(TinyAttrib.vertices.data(), Model.vertices + 1,
                    TinyAttrib.vertices.size() * sizeof(float)) != 0) {
        return false;
    }
    if (Model.texCoordCount && std::memcmp(TinyAttrib.texcoords.data(), Model.texCoords + 1,
                                           TinyAttrib.texcoords.size() * sizeof(float)) != 0) {
        return false;
    }
    size_t triangles = 0;
    for (const tinyobj::shape_t& shape : TinyShapes) triangles += shape.mesh.indices.size() / 3;
    return triangles == Model.triangleCount;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const std::string dataDir = argc > 2 ? argv[2] : "data";

    struct Size {
        const char* name;
        double bytes;
    };
    const Size sizes[] = {{"0.4MB", 0.4e6}, {"7MB", 7e6}, {"70MB", 70e6}};
    bool allSame = true;
    std::vector<std::string> paths;
    for (const Size& size : sizes) {
        const std::string path = WriteGrid(size.bytes, size.name);
        paths.push_back(path);
        std::vector<Reader> readers = {Ours(path), Tiny(path), Ours(path, false)};
        const std::string title = std::string("generated ") + size.name;
        Compare(title.c_str(), FileMegabytes(path), readers,
                size.bytes > 50e6 ? std::max(3, runs / 2) : runs);
        SetLoaderHugePages(true);
        LoadObjModel(&Model, path.c_str());
        const bool same = SameAsTiny();
        std::printf("  same positions, texture coordinates and triangle count: %s\n", same ? "yes" : "NO");
        allSame = allSame && same;
    }

    const char* showModels[] = {"torus.obj", "spikeball.obj", "landskap.obj", "twister.obj"};
    for (const char* name : showModels) {
        const std::string path = dataDir + "/3d/" + name;
        const double megabytes = FileMegabytes(path);
        if (megabytes == 0.0) {
            std::printf("show model %s: not found, skipped\n", path.c_str());
            continue;
        }
        std::vector<Reader> readers = {Ours(path), Tiny(path)};
        Compare(("show model " + std::string(name)).c_str(), megabytes, readers, runs * 3);
    }

    ReleaseObjModel(&Model);
    for (const std::string& path : paths) std::remove(path.c_str());
    return allSame ? 0 : 1;
}
