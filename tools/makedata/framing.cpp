// Framing report: how large each model appears through the show's camera, against the visible
// slit between the letterbox bars (220 of 480 rows, normalised device y within +-0.4583).
//
// The transforms are those of the model scenes: a 45-degree perspective with the 4:3 aspect of
// the 800 x 600 frame, the torus pushed from depth 44 to 62 by the beat ramp, the spikeball from
// 20 toward the viewer, the landscape seen by a camera swinging about 20 units above it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "makedata.h"

namespace {

// Reads three OBJ models, replays their scene transforms at fixed time steps and prints how much
// of the screen they cover. The matrix helpers multiply on the right, so the call written last
// acts first on a vertex. For the torus and the spikeball, Measure projects the vertices and keeps
// the extremes; the landscape goes the other way, from screen points back to the ground. That ray
// loop repeats the field of view and aspect used in Project, so the two must change together.
constexpr double Pi = 3.14159265358979323846;
constexpr double SlitHalf = 220.0 / 480.0;

struct Matrix {
    double m[16];  // column-major, like OpenGL
};

Matrix Identity() {
    Matrix r{};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0;
    return r;
}

// Computes a times b for column vectors: the result applies b first, then a. The sums accumulate
// into r, which must start zeroed.
Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k) r.m[c * 4 + row] += a.m[k * 4 + row] * b.m[c * 4 + k];
    return r;
}

void Translate(Matrix& m, double x, double y, double z) {
    Matrix t = Identity();
    t.m[12] = x;
    t.m[13] = y;
    t.m[14] = z;
    m = Multiply(m, t);
}

void Scale(Matrix& m, double x, double y, double z) {
    Matrix s = Identity();
    s.m[0] = x;
    s.m[5] = y;
    s.m[10] = z;
    m = Multiply(m, s);
}

// Axis-angle rotation. The axis is normalised first, so (1, 1, 0) turns about (0.707, 0.707, 0);
// an axis of length zero would be a division by zero.
void Rotate(Matrix& m, double degrees, double x, double y, double z) {
    double l = std::sqrt(x * x + y * y + z * z);
    x /= l;
    y /= l;
    z /= l;
    double a = degrees * Pi / 180.0, c = std::cos(a), s = std::sin(a), t = 1.0 - c;
    Matrix r = Identity();
    r.m[0] = t * x * x + c;
    r.m[4] = t * x * y - s * z;
    r.m[8] = t * x * z + s * y;
    r.m[1] = t * x * y + s * z;
    r.m[5] = t * y * y + c;
    r.m[9] = t * y * z - s * x;
    r.m[2] = t * x * z - s * y;
    r.m[6] = t * y * z + s * x;
    r.m[10] = t * z * z + c;
    m = Multiply(m, r);
}

// Puts the side, up and backward axes into the rows of a rotation, so the viewing direction lands
// on eye-space -z. The eye must differ from the centre, and the viewing direction must not be
// parallel to up, or a zero length is divided by.
void LookAt(Matrix& m, const double eye[3], const double centre[3], const double up[3]) {
    double f[3] = {centre[0] - eye[0], centre[1] - eye[1], centre[2] - eye[2]};
    double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (double& v : f) v /= fl;
    double s[3] = {f[1] * up[2] - f[2] * up[1], f[2] * up[0] - f[0] * up[2], f[0] * up[1] - f[1] * up[0]};
    double sl = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    for (double& v : s) v /= sl;
    double u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
    Matrix r = Identity();
    r.m[0] = s[0];
    r.m[4] = s[1];
    r.m[8] = s[2];
    r.m[1] = u[0];
    r.m[5] = u[1];
    r.m[9] = u[2];
    r.m[2] = -f[0];
    r.m[6] = -f[1];
    r.m[10] = -f[2];
    m = Multiply(m, r);
    // Multiplied on after the rotation, so it acts before it: the eye moves to the origin, then
    // the axes turn.
    Translate(m, -eye[0], -eye[1], -eye[2]);
}

// Eye-space point to normalised device coordinates of the 45-degree, 4:3 projection.
bool Project(const Matrix& modelView, const double p[3], double& x, double& y) {
    double e[4];
    for (int row = 0; row < 4; ++row)
        e[row] = modelView.m[row] * p[0] + modelView.m[4 + row] * p[1] + modelView.m[8 + row] * p[2] +
                 modelView.m[12 + row];
    // x and y are left unset here, so a caller must check the result before using them.
    if (-e[2] < 0.1) return false;  // behind the near plane
    // f is about 2.414. A point 10 units up at depth 44 gets y = 2.414 * 10 / 44 = 0.549, just
    // outside the slit edge at 0.458.
    double f = 1.0 / std::tan(22.5 * Pi / 180.0);
    x = f / (4.0 / 3.0) * e[0] / -e[2];
    y = f * e[1] / -e[2];
    return true;
}

// Appends the positions to vertices. A file without any also returns false, which lets
// ReportFraming divide by the vertex count.
bool ReadVertices(const std::string& path, std::vector<std::array<double, 3>>& vertices) {
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file) {
        std::fprintf(stderr, "makedata: cannot read %s\n", path.c_str());
        return false;
    }
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
        std::array<double, 3> v;
        // The space after the v keeps out vn and vt lines, which hold normals and texture
        // coordinates.
        if (line[0] == 'v' && line[1] == ' ' &&
            std::sscanf(line + 2, "%lf %lf %lf", &v[0], &v[1], &v[2]) == 3)
            vertices.push_back(v);
    }
    std::fclose(file);
    return !vertices.empty();
}

// Height of the model's projection in slit heights, over the given frames.
struct Extent {
    // The minimum starts huge and the maxima at zero, so the first sample replaces them.
    double minHeight = 1e9, maxHeight = 0.0, maxWidth = 0.0;
};

// Calls transform(t, ramp) for the modelview at each sampled time, with the ramp held constant.
// toMs is excluded: 25000 to 38000 gives 135 samples, the last at 37998.
template <typename Transform>
Extent Measure(const std::vector<std::array<double, 3>>& vertices, double fromMs, double toMs, double ramp,
               Transform transform) {
    Extent extent;
    for (double t = fromMs; t < toMs; t += 97.0) {
        Matrix m = transform(t, ramp);
        double minY = 1e9, maxY = -1e9, minX = 1e9, maxX = -1e9;
        for (const auto& v : vertices) {
            double x, y;
            // A vertex behind the near plane has no usable projection, so the extent covers only
            // those in front.
            if (!Project(m, v.data(), x, y)) continue;
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
        }
        // The slit spans 0.917 of the device range of 2, so a span of 0.917 counts as 1.0. Nothing
        // is clipped to the screen, so values above 1 are possible.
        double height = (maxY - minY) / (2.0 * SlitHalf);
        extent.minHeight = std::min(extent.minHeight, height);
        extent.maxHeight = std::max(extent.maxHeight, height);
        extent.maxWidth = std::max(extent.maxWidth, (maxX - minX) / 2.0);
    }
    return extent;
}

}  // namespace

// Returns false only when a model cannot be read; the measurements themselves do not affect the
// result.
bool ReportFraming(const std::string& dataDir) {
    std::vector<std::array<double, 3>> torus, spikeball, land;
    if (!ReadVertices(dataDir + "/3d/torus.obj", torus) ||
        !ReadVertices(dataDir + "/3d/spikeball.obj", spikeball) ||
        !ReadVertices(dataDir + "/3d/landskap.obj", land)) {
        return false;
    }
    std::printf(
        "Extent of each model on screen, in slit heights (the visible band between the bars)\n"
        "and in frame widths, over its scene's window, sampled every 97 ms:\n");
    for (double ramp : {0.0, 0.8}) {
        // Read from the bottom up: the vertex is scaled, spun, turned by the ramp, spun again and
        // finally pushed away. At ramp 0.8 the depth is 44 + 14.4 = 58.4.
        Extent e = Measure(torus, 25000, 38000, ramp, [](double t, double b) {
            Matrix m = Identity();
            Translate(m, 0, 0, -44 - 18 * b);
            Rotate(m, t * 0.1, 0, 1, 1);
            Rotate(m, b * 50, 0, 1, 0);
            Rotate(m, t * -0.14285715, 1, 0, 0);
            Scale(m, 0.5, 0.7, 0.6);
            return m;
        });
        std::printf(
            "  torus      ramp %.1f (depth %4.1f): height %.2f..%.2f slits, width up to %.2f frames\n", ramp,
            44 + 18 * ramp, e.minHeight, e.maxHeight, e.maxWidth);
    }
    for (double ramp : {0.0, 0.8}) {
        Extent e = Measure(spikeball, 110000, 115000, ramp, [](double t, double b) {
            Matrix m = Identity();
            // The ramp brings the model nearer: 15 * 0.8 - 20 = -8, a depth of 8 instead of 20.
            Translate(m, 0, 0, 15 * b - 20);
            Rotate(m, t * 0.1, 0, 0, 1);
            Rotate(m, t * 0.05, 0, 1, 0);
            Rotate(m, t * 0.06666667, 1, 1, 0);
            return m;
        });
        std::printf(
            "  spikeball  ramp %.1f (depth %4.1f): height %.2f..%.2f slits, width up to %.2f frames\n", ramp,
            20 - 15 * ramp, e.minHeight, e.maxHeight, e.maxWidth);
    }
    // Landscape: does ground fill the whole slit? Cast rays through a grid over the slit and
    // intersect them with the model's mean plane; count rays that miss the 64 x 64 field.
    auto landTransform = [](double t, double b) {
        // Only rotations and translations may go in here. The ray loop inverts this matrix by
        // transposing it, which a Scale would break.
        Matrix m = Identity();
        Translate(m, 0, 0, 3);
        double x = t * 0.01745277777777778;
        // The eye stays within 5 units in x and 16 in z; its height runs from 19 to 21 at ramp 0
        // and from 20.6 to 22.6 at ramp 0.8.
        double eye[3] = {5 * std::sin(x * 0.07692307692307693),
                         std::sin(x * 0.08333333333333333) + 2 * b + 20, 16 * std::sin(x * 0.05)};
        double centre[3] = {0, -1, 0}, up[3] = {0, -1, 0};
        LookAt(m, eye, centre, up);
        Rotate(m, 20, 1, 0, 0);
        Rotate(m, 20, 0, 1, 0);
        return m;
    };
    // The bounds in x and z and the mean height reduce the model to a flat rectangle, which is
    // what the rays are tested against.
    double minX = 1e9, maxX = -1e9, minZ = 1e9, maxZ = -1e9, meanY = 0.0;
    for (const auto& v : land) {
        minX = std::min(minX, v[0]);
        maxX = std::max(maxX, v[0]);
        minZ = std::min(minZ, v[2]);
        maxZ = std::max(maxZ, v[2]);
        meanY += v[1];
    }
    meanY /= land.size();
    int rays = 0, misses = 0;
    double nearest = 1e9, farthest = 0.0;
    for (double ramp : {0.0, 0.8}) {
        // 76 times for each of two ramps, with 11 x 11 rays each, make 18392 rays in total.
        for (double t = 115000; t < 122300; t += 97.0) {
            Matrix m = landTransform(t, ramp);
            // Invert the rigid modelview: R^T and -R^T * translation.
            double origin[3], dirs[3][3];
            for (int i = 0; i < 3; ++i) {
                // Component i is minus the dot product of matrix column i with the translation,
                // giving the eye's position in model space.
                origin[i] = -(m.m[i * 4 + 0] * m.m[12] + m.m[i * 4 + 1] * m.m[13] + m.m[i * 4 + 2] * m.m[14]);
                for (int j = 0; j < 3; ++j) dirs[j][i] = m.m[i * 4 + j];  // eye axis j in model space
            }
            double f = 1.0 / std::tan(22.5 * Pi / 180.0);
            for (int iy = 0; iy <= 10; ++iy) {
                for (int ix = 0; ix <= 10; ++ix) {
                    double nx = -1.0 + 0.2 * ix, ny = -SlitHalf + 2.0 * SlitHalf * iy / 10.0;
                    // Undoes the scaling in Project at depth 1: the right edge, nx = 1, gives ex =
                    // 1.333 / 2.414 = 0.552.
                    double ex = nx * (4.0 / 3.0) / f, ey = ny / f;  // eye-space direction (ex, ey, -1)
                    double d[3];
                    for (int i = 0; i < 3; ++i) d[i] = dirs[0][i] * ex + dirs[1][i] * ey - dirs[2][i];
                    ++rays;
                    // A ray parallel to the ground plane never meets it, and the division below
                    // would blow up.
                    if (std::fabs(d[1]) < 1e-9) {
                        ++misses;
                        continue;
                    }
                    double s = (meanY - origin[1]) / d[1];
                    double hx = origin[0] + s * d[0], hz = origin[2] + s * d[2];
                    // d is not of unit length, so s has to be multiplied by that length to give a
                    // distance in model units.
                    double distance = s * std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                    // s <= 0 puts the plane behind the eye. Such rays are counted as misses and
                    // kept out of nearest and farthest.
                    if (s <= 0 || hx < minX || hx > maxX || hz < minZ || hz > maxZ) {
                        ++misses;
                        continue;
                    }
                    nearest = std::min(nearest, distance);
                    farthest = std::max(farthest, distance);
                }
            }
        }
    }
    std::printf(
        "  landskap   %d rays through the slit, %d miss the ground; ground seen from %.1f to %.1f units\n",
        rays, misses, nearest, farthest);
    return true;
}
