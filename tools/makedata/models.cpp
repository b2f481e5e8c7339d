// The four models, written in the OBJ subset the show reads: v, vt, vn, g and f records, faces in
// the forms v/t/n or v/t, texture coordinates on every face, several groups per model.
//
// Sizes follow the cameras of the model scenes (45-degree lens, a visible slit 220/480 of the
// frame's height, so the slit is 0.38 * depth units high and 1.1 * depth units wide):
//   torus      outer radius 14.3 before the scene's (0.5, 0.7, 0.6) scale, seen at depth 44..58:
//              at a beat it spans the slit's height, receding to about 3/4 of it;
//   spikeball  spikes reach radius 3.2, seen at depth 20 (85 % of the slit) coming to about 8,
//              where it bursts out of the slit;
//   landskap   a 64 x 64 unit height field around y = -1, seen from about 20 units above, wide
//              enough that the swinging camera always sees ground across the whole slit;
//   twister    a twisted column 12 units high (loaded, never drawn).
// The surfaces are textured with the seamless tunnl.png (GL_REPEAT), so texture coordinates run
// beyond 1 to repeat the tile.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "makedata.h"

namespace {

constexpr double Pi = 3.14159265358979323846;

struct Vec3 {
    double x, y, z;
};

Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec3 Normalize(Vec3 a) {
    double l = std::sqrt(Dot(a, a));
    return l > 0.0 ? a * (1.0 / l) : Vec3{0, 1, 0};
}

// A face: 1-based indices per corner; normal indices are empty for v/t faces.
struct Face {
    std::vector<int> v, t, n;
};

struct Group {
    std::string name;
    std::vector<Face> faces;
};

struct Mesh {
    std::vector<Vec3> positions;
    std::vector<std::pair<double, double>> texCoords;
    std::vector<Vec3> normals;
    std::vector<Group> groups;
};

int AddPosition(Mesh& mesh, Vec3 p) {
    mesh.positions.push_back(p);
    return static_cast<int>(mesh.positions.size());
}
int AddTexCoord(Mesh& mesh, double u, double v) {
    mesh.texCoords.push_back({u, v});
    return static_cast<int>(mesh.texCoords.size());
}
int AddNormal(Mesh& mesh, Vec3 n) {
    mesh.normals.push_back(Normalize(n));
    return static_cast<int>(mesh.normals.size());
}

// Fills a list by appending (assigning an initializer list trips a false -Wnonnull in GCC 12).
template <typename T>
void SetList(std::vector<T>& out, std::initializer_list<T> values) {
    out.clear();
    for (const T& v : values) out.push_back(v);
}

Group& GroupNamed(Mesh& mesh, const std::string& name) {
    for (Group& g : mesh.groups)
        if (g.name == name) return g;
    mesh.groups.push_back({name, {}});
    return mesh.groups.back();
}

// Positions are written with 4 decimals; "-0.0000" is written as "0.0000" so that the text does
// not depend on the sign of a rounded zero.
void FormatNumber(char* out, size_t size, double value) {
    if (std::fabs(value) < 0.00005) value = 0.0;
    std::snprintf(out, size, "%.4f", value);
}

bool WriteObj(const std::string& path, const Mesh& mesh, const char* title) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file) {
        std::fprintf(stderr, "makedata: cannot write %s\n", path.c_str());
        return false;
    }
    size_t triangles = 0;
    for (const Group& g : mesh.groups)
        for (const Face& f : g.faces) triangles += f.v.size() - 2;
    std::fprintf(
        file,
        "# %s\n# written by makedata: %zu vertices, %zu texture coordinates, %zu normals, %zu triangles\n",
        title, mesh.positions.size(), mesh.texCoords.size(), mesh.normals.size(), triangles);
    char a[32], b[32], c[32];
    for (const Vec3& p : mesh.positions) {
        FormatNumber(a, sizeof a, p.x);
        FormatNumber(b, sizeof b, p.y);
        FormatNumber(c, sizeof c, p.z);
        std::fprintf(file, "v %s %s %s\n", a, b, c);
    }
    for (const auto& t : mesh.texCoords) {
        FormatNumber(a, sizeof a, t.first);
        FormatNumber(b, sizeof b, t.second);
        std::fprintf(file, "vt %s %s\n", a, b);
    }
    for (const Vec3& n : mesh.normals) {
        FormatNumber(a, sizeof a, n.x);
        FormatNumber(b, sizeof b, n.y);
        FormatNumber(c, sizeof c, n.z);
        std::fprintf(file, "vn %s %s %s\n", a, b, c);
    }
    for (const Group& g : mesh.groups) {
        std::fprintf(file, "g %s\n", g.name.c_str());
        for (const Face& f : g.faces) {
            std::fputc('f', file);
            for (size_t k = 0; k < f.v.size(); ++k) {
                if (f.n.empty())
                    std::fprintf(file, " %d/%d", f.v[k], f.t[k]);
                else
                    std::fprintf(file, " %d/%d/%d", f.v[k], f.t[k], f.n[k]);
            }
            std::fputc('\n', file);
        }
    }
    bool ok = std::ferror(file) == 0;
    ok = std::fclose(file) == 0 && ok;
    if (!ok) std::fprintf(stderr, "makedata: cannot write %s\n", path.c_str());
    return ok;
}

// ---------------------------------------------------------------------------------------------

// A torus with spiral ridges around its tube, quads in the v/t/n form, four groups around the
// ring.
Mesh Torus() {
    Mesh mesh;
    const int ring = 96, tube = 32;
    const double major = 10.0, minor = 3.9;
    auto point = [&](double a, double b) {
        double r = minor * (1.0 + 0.1 * std::cos(6.0 * b + 4.0 * a));
        return Vec3{(major + r * std::cos(b)) * std::cos(a), r * std::sin(b),
                    (major + r * std::cos(b)) * std::sin(a)};
    };
    // Positions and normals are shared around both seams; texture coordinates are not, so the
    // tile wraps cleanly: four times around the ring, once around the tube.
    for (int i = 0; i < ring; ++i) {
        for (int j = 0; j < tube; ++j) {
            double a = 2 * Pi * i / ring, b = 2 * Pi * j / tube;
            AddPosition(mesh, point(a, b));
            const double e = 1e-4;
            Vec3 da = point(a + e, b) - point(a - e, b), db = point(a, b + e) - point(a, b - e);
            AddNormal(mesh, Cross(db, da));
        }
    }
    for (int i = 0; i <= ring; ++i)
        for (int j = 0; j <= tube; ++j) AddTexCoord(mesh, 4.0 * i / ring, static_cast<double>(j) / tube);
    auto vertex = [&](int i, int j) { return (i % ring) * tube + (j % tube) + 1; };
    auto tex = [&](int i, int j) { return i * (tube + 1) + j + 1; };
    for (int i = 0; i < ring; ++i) {
        Group& group = GroupNamed(mesh, "segment" + std::to_string(i * 4 / ring));
        for (int j = 0; j < tube; ++j) {
            Face f;
            const int corners[4][2] = {{i, j}, {i, j + 1}, {i + 1, j + 1}, {i + 1, j}};
            for (const auto& c : corners) {
                f.v.push_back(vertex(c[0], c[1]));
                f.t.push_back(tex(c[0], c[1]));
                f.n.push_back(vertex(c[0], c[1]));
            }
            group.faces.push_back(f);
        }
    }
    return mesh;
}

// Icosahedron subdivided `levels` times, on the unit sphere.
void Icosphere(int levels, std::vector<Vec3>& points, std::vector<std::array<int, 3>>& triangles) {
    const double t = (1.0 + std::sqrt(5.0)) / 2.0;
    const Vec3 corners[12] = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                              {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    points.clear();
    for (const Vec3& p : corners) points.push_back(Normalize(p));
    const int faces[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                              {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                              {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                              {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    triangles.clear();
    for (const auto& f : faces) triangles.push_back({f[0], f[1], f[2]});
    for (int level = 0; level < levels; ++level) {
        std::vector<std::array<int, 3>> next;
        std::vector<std::pair<std::pair<int, int>, int>> midpoints;
        auto midpoint = [&](int a, int b) {
            std::pair<int, int> key{std::min(a, b), std::max(a, b)};
            for (const auto& m : midpoints)
                if (m.first == key) return m.second;
            points.push_back(Normalize((points[a] + points[b]) * 0.5));
            int index = static_cast<int>(points.size()) - 1;
            midpoints.push_back({key, index});
            return index;
        };
        for (const auto& tri : triangles) {
            int ab = midpoint(tri[0], tri[1]), bc = midpoint(tri[1], tri[2]), ca = midpoint(tri[2], tri[0]);
            next.push_back({tri[0], ab, ca});
            next.push_back({tri[1], bc, ab});
            next.push_back({tri[2], ca, bc});
            next.push_back({ab, bc, ca});
        }
        triangles = next;
    }
}

// A ball with 42 curved spikes: an icosphere body and cones, in the v/t/n form.
Mesh Spikeball() {
    Mesh mesh;
    const double bodyRadius = 2.0, spikeTip = 3.2;
    std::vector<Vec3> points;
    std::vector<std::array<int, 3>> triangles;
    Icosphere(3, points, triangles);
    // Body: spherical texture coordinates, twice around; a triangle that straddles the seam gets
    // its own coordinates moved by one whole tile so the texture does not smear across it.
    Group& body = GroupNamed(mesh, "body");
    int first = static_cast<int>(mesh.positions.size()) + 1;
    for (const Vec3& p : points) {
        AddPosition(mesh, p * bodyRadius);
        AddNormal(mesh, p);
    }
    for (const auto& tri : triangles) {
        Face f;
        double u[3], v[3];
        for (int k = 0; k < 3; ++k) {
            const Vec3& p = points[tri[k]];
            u[k] = (std::atan2(p.z, p.x) + Pi) / (2 * Pi) * 2.0;
            v[k] = std::acos(std::clamp(p.y, -1.0, 1.0)) / Pi * 2.0;
        }
        double low = std::min({u[0], u[1], u[2]}), high = std::max({u[0], u[1], u[2]});
        for (int k = 0; k < 3; ++k) {
            if (high - low > 1.0 && u[k] < 1.0) u[k] += 2.0;
            f.v.push_back(first + tri[k]);
            f.n.push_back(first + tri[k]);
            f.t.push_back(AddTexCoord(mesh, u[k], v[k]));
        }
        body.faces.push_back(f);
    }
    // Spikes along the 42 directions of a once-subdivided icosahedron, each bent slightly.
    std::vector<Vec3> directions;
    std::vector<std::array<int, 3>> unused;
    Icosphere(1, directions, unused);
    Group& spikes = GroupNamed(mesh, "spikes");
    const int sides = 10, rings = 3;
    for (size_t s = 0; s < directions.size(); ++s) {
        Vec3 axis = directions[s];
        Vec3 side = Normalize(Cross(axis, std::fabs(axis.y) < 0.9 ? Vec3{0, 1, 0} : Vec3{1, 0, 0}));
        Vec3 up = Cross(side, axis);
        double length = (s % 3 == 0) ? spikeTip : spikeTip - 0.35;
        // Ring k at height h(k) along the axis, bent sideways a little toward the tip.
        int ringStart[rings];
        for (int k = 0; k < rings; ++k) {
            double f = static_cast<double>(k) / rings;
            double height = bodyRadius * 0.92 + (length - bodyRadius * 0.92) * f;
            double radius = 0.42 * (1.0 - f) * (1.0 - 0.3 * f);
            Vec3 centre = axis * height + side * (0.25 * f * f);
            ringStart[k] = static_cast<int>(mesh.positions.size()) + 1;
            for (int j = 0; j < sides; ++j) {
                double a = 2 * Pi * j / sides;
                Vec3 out = side * std::cos(a) + up * std::sin(a);
                AddPosition(mesh, centre + out * radius);
                AddNormal(mesh, out + axis * 0.35);
            }
        }
        int tip = AddPosition(mesh, axis * length + side * 0.25);
        int tipNormal = AddNormal(mesh, axis);
        int texBase = static_cast<int>(mesh.texCoords.size()) + 1;
        for (int k = 0; k <= rings; ++k)
            for (int j = 0; j <= sides; ++j)
                AddTexCoord(mesh, static_cast<double>(j) / sides, 0.5 * k / rings);
        auto texAt = [&](int k, int j) { return texBase + k * (sides + 1) + j; };
        for (int k = 0; k + 1 < rings; ++k) {
            for (int j = 0; j < sides; ++j) {
                int j1 = (j + 1) % sides;
                Face f;
                SetList(f.v,
                        {ringStart[k] + j, ringStart[k] + j1, ringStart[k + 1] + j1, ringStart[k + 1] + j});
                f.n = f.v;
                SetList(f.t, {texAt(k, j), texAt(k, j + 1), texAt(k + 1, j + 1), texAt(k + 1, j)});
                spikes.faces.push_back(f);
            }
        }
        for (int j = 0; j < sides; ++j) {
            int j1 = (j + 1) % sides;
            Face f;
            SetList(f.v, {ringStart[rings - 1] + j, ringStart[rings - 1] + j1, tip});
            SetList(f.n, {ringStart[rings - 1] + j, ringStart[rings - 1] + j1, tipNormal});
            SetList(f.t, {texAt(rings - 1, j), texAt(rings - 1, j + 1), texAt(rings, j)});
            spikes.faces.push_back(f);
        }
    }
    return mesh;
}

// Height of the landscape at (x, z): rolling hills, ridges, and a valley through the middle.
double LandHeight(double x, double z) {
    double h = 1.6 * std::sin(x * 0.21 + 0.5) * std::cos(z * 0.17 - 0.3) +
               0.9 * std::sin(x * 0.47 + z * 0.31) + 0.5 * std::cos(x * 0.83 - z * 0.67 + 1.1) +
               0.25 * std::sin(x * 1.7 + 2.0) * std::sin(z * 1.9);
    double ridge = 1.0 - std::fabs(std::sin(x * 0.12 + z * 0.09));
    h += 2.2 * ridge * ridge;
    double valley = std::exp(-std::pow((x - 4.0 * std::sin(z * 0.1)) / 6.0, 2.0));
    return h - 3.0 * valley - 1.5;
}

// A height field from -32 to 32 in x and z, in the v/t form; triangles split by height into
// "peaks" and "valleys".
Mesh Landscape() {
    Mesh mesh;
    const int cells = 64;
    const double extent = 32.0, step = 2.0 * extent / cells;
    for (int iz = 0; iz <= cells; ++iz) {
        for (int ix = 0; ix <= cells; ++ix) {
            double x = -extent + ix * step, z = -extent + iz * step;
            AddPosition(mesh, {x, LandHeight(x, z), z});
            AddTexCoord(mesh, x / 8.0, z / 8.0);  // the tile repeats every 8 units
        }
    }
    auto index = [&](int ix, int iz) { return iz * (cells + 1) + ix + 1; };
    for (int iz = 0; iz < cells; ++iz) {
        for (int ix = 0; ix < cells; ++ix) {
            // Alternate the diagonal so the mesh has no directional grain.
            bool flip = (ix + iz) % 2 == 1;
            int a = index(ix, iz), b = index(ix + 1, iz), c = index(ix + 1, iz + 1), d = index(ix, iz + 1);
            std::array<int, 3> tris[2] = {{a, d, c}, {a, c, b}};
            if (flip) {
                tris[0] = {a, d, b};
                tris[1] = {b, d, c};
            }
            for (const auto& tri : tris) {
                double y = (mesh.positions[tri[0] - 1].y + mesh.positions[tri[1] - 1].y +
                            mesh.positions[tri[2] - 1].y) /
                           3.0;
                Face f;
                SetList(f.v, {tri[0], tri[1], tri[2]});
                f.t = f.v;
                GroupNamed(mesh, y > 0.0 ? "peaks" : "valleys").faces.push_back(f);
            }
        }
    }
    return mesh;
}

// A column of rounded-square section twisting once and a half around its axis, with one
// many-cornered face as each cap, in the v/t form.
Mesh Twister() {
    Mesh mesh;
    const int rings = 120, sides = 32;
    const double height = 12.0;
    auto section = [&](double a) {
        // Superellipse of exponent 4: convex, so a cap is a valid fan.
        double c = std::cos(a), s = std::sin(a);
        double r = 1.0 / std::pow(std::pow(std::fabs(c), 4.0) + std::pow(std::fabs(s), 4.0), 0.25);
        return std::make_pair(1.5 * r * c, 1.5 * r * s);
    };
    for (int k = 0; k <= rings; ++k) {
        double f = static_cast<double>(k) / rings;
        double twist = 3.0 * Pi * f;
        double swell = 1.0 + 0.25 * std::sin(Pi * f * 3.0);
        for (int j = 0; j < sides; ++j) {
            auto p = section(2 * Pi * j / sides);
            double x = p.first * swell, z = p.second * swell;
            AddPosition(mesh, {x * std::cos(twist) - z * std::sin(twist), -height / 2 + height * f,
                               x * std::sin(twist) + z * std::cos(twist)});
        }
    }
    for (int k = 0; k <= rings; ++k)
        for (int j = 0; j <= sides; ++j) AddTexCoord(mesh, 2.0 * j / sides, 6.0 * k / rings);
    Group& column = GroupNamed(mesh, "column");
    for (int k = 0; k < rings; ++k) {
        for (int j = 0; j < sides; ++j) {
            int j1 = (j + 1) % sides;
            Face f;
            SetList(f.v, {k * sides + j + 1, (k + 1) * sides + j + 1, (k + 1) * sides + j1 + 1,
                          k * sides + j1 + 1});
            int t = k * (sides + 1) + j + 1;
            SetList(f.t, {t, t + sides + 1, t + sides + 2, t + 1});
            column.faces.push_back(f);
        }
    }
    Group& caps = GroupNamed(mesh, "caps");
    int capTex = static_cast<int>(mesh.texCoords.size()) + 1;
    for (int j = 0; j < sides; ++j) {
        auto p = section(2 * Pi * j / sides);
        AddTexCoord(mesh, 0.5 + p.first / 4.0, 0.5 + p.second / 4.0);
    }
    Face bottom, top;
    for (int j = 0; j < sides; ++j) {
        bottom.v.push_back(j + 1);
        bottom.t.push_back(capTex + j);
        top.v.push_back(rings * sides + (sides - 1 - j) + 1);
        top.t.push_back(capTex + (sides - 1 - j));
    }
    caps.faces.push_back(bottom);
    caps.faces.push_back(top);
    return mesh;
}

}  // namespace

bool MakeModels(const std::string& outDir) {
    const std::string dir = outDir + "/3d/";
    return WriteObj(dir + "torus.obj", Torus(), "torus with spiral ridges") &&
           WriteObj(dir + "spikeball.obj", Spikeball(), "spikeball") &&
           WriteObj(dir + "landskap.obj", Landscape(), "landscape height field") &&
           WriteObj(dir + "twister.obj", Twister(), "twisted column");
}
