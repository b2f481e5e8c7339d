// Model drawing and the model scenes in the offscreen context: what DrawObjModel sends (captured
// in feedback mode), the current values it leaves, and the transforms of the three scenes.
#include "common/opengl.h"
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/gl_test_env.h"
#include "model/obj_model.h"
#include "runtime/music.h"
#include "scenes/show_textures.h"
#include "scenes/model_scenes.h"

namespace {

struct FeedbackVertex {
    float x, y, s, t;  // window position, texture coordinate
};

// Draws the model under identity matrices in feedback mode; returns the triangles' corners.
std::vector<FeedbackVertex> CaptureModel(const ObjModel& model) {
    static std::vector<GLfloat> buffer(1 << 16);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    DrawObjModel(&model);
    const GLint count = glRenderMode(GL_RENDER);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();

    std::vector<FeedbackVertex> corners;
    for (GLint i = 0; i < count;) {
        EXPECT_EQ(static_cast<int>(buffer[i]), GL_POLYGON_TOKEN);
        const int n = static_cast<int>(buffer[i + 1]);
        EXPECT_EQ(n, 3);
        i += 2;
        for (int k = 0; k < n; ++k, i += 11) {
            corners.push_back({buffer[i], buffer[i + 1], buffer[i + 7], buffer[i + 8]});
        }
    }
    return corners;
}

int Load(ObjModel* m, const std::string& text) {
    return LoadObjModelFromMemory(m, text.data(), text.size(), "test");
}

const char* const Triangle = "v -0.5 -0.5 0\nv 0.5 -0.5 0\nv 0 0.5 0\n";

TEST(ModelDraw, GroupsNewestFirstWithTheirTextureCoordinates) {
    ASSERT_TRUE(OpenTestCanvas());
    ObjModel m{};
    ASSERT_EQ(Load(&m, std::string(Triangle) + "vt 0.125 0.25\nvt 0.375 0.5\nvt 0.625 0.75\n"
                                               "f 1/1 2/2 3/3\ng top\nf 1/3 2/2 3/1\nf 1 2 3\n"
                                               "g empty\n"),
              1);
    const std::vector<FeedbackVertex> c = CaptureModel(m);
    ASSERT_EQ(c.size(), 9u);
    // "top" first (the empty newest group sends nothing), then "default".
    const float expectedS[9] = {0.625f, 0.375f, 0.125f, 0, 0, 0, 0.125f, 0.375f, 0.625f};
    const float expectedT[9] = {0.75f, 0.5f, 0.25f, 0, 0, 0, 0.25f, 0.5f, 0.75f};
    for (int i = 0; i < 9; ++i) {
        EXPECT_FLOAT_EQ(c[i].s, expectedS[i]) << "corner " << i;
        EXPECT_FLOAT_EQ(c[i].t, expectedT[i]) << "corner " << i;
    }
    // Corner positions in corner order: the lower left corner of the canvas quarter first.
    EXPECT_FLOAT_EQ(c[0].x, DesignWidth * 0.25f);
    EXPECT_FLOAT_EQ(c[0].y, DesignHeight * 0.25f);
    EXPECT_FLOAT_EQ(c[2].x, DesignWidth * 0.5f);
    EXPECT_FLOAT_EQ(c[2].y, DesignHeight * 0.75f);
    // The current texture coordinate and normal stay at the last corner's.
    GLfloat tex[4], normal[3];
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, tex);
    glGetFloatv(GL_CURRENT_NORMAL, normal);
    EXPECT_FLOAT_EQ(tex[0], 0.625f);
    EXPECT_FLOAT_EQ(tex[1], 0.75f);
    EXPECT_FLOAT_EQ(normal[2], 1.0f);
    ReleaseObjModel(&m);
}

TEST(ModelDraw, ModelWithoutTextureCoordinatesSendsNone) {
    ASSERT_TRUE(OpenTestCanvas());
    ObjModel m{};
    ASSERT_EQ(Load(&m, std::string(Triangle) + "f 3 2 1\n"), 1);
    glTexCoord2f(0.5f, 0.25f);
    const std::vector<FeedbackVertex> c = CaptureModel(m);
    ASSERT_EQ(c.size(), 3u);
    for (const FeedbackVertex& v : c) {
        EXPECT_FLOAT_EQ(v.s, 0.5f);
        EXPECT_FLOAT_EQ(v.t, 0.25f);
    }
    GLfloat normal[3];
    glGetFloatv(GL_CURRENT_NORMAL, normal);
    EXPECT_FLOAT_EQ(normal[2], -1.0f);
    ReleaseObjModel(&m);
    // A record never loaded draws nothing.
    ObjModel empty{};
    EXPECT_TRUE(CaptureModel(empty).empty());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Scenes

struct SceneCase {
    const char* name;
    void (*draw)();
    float beatRamp;
    double depth;  // z of the model's origin in eye space
};

TEST(ModelScenes, TorusAndSpikeballMoveWithTheBeat) {
    ASSERT_TRUE(OpenTestCanvas());
    GLuint texture = 0;
    glGenTextures(1, &texture);
    TextureTable[1] = texture;
    const SceneCase cases[] = {
        {"torus on the beat", DrawTorusScene, 0.0f, -44.0},
        {"torus late in the beat", DrawTorusScene, 0.8f, -58.4},
        {"spikeball on the beat", DrawSpikeballScene, 0.0f, -20.0},
        {"spikeball late in the beat", DrawSpikeballScene, 0.8f, -8.0},
    };
    for (const SceneCase& c : cases) {
        SCOPED_TRACE(c.name);
        Music.frame.timeMs = 31234.0f;
        Music.frame.beatRamp = c.beatRamp;
        glMatrixMode(GL_MODELVIEW);
        glDisable(GL_TEXTURE_2D);
        c.draw();
        GLdouble m[16];
        glGetDoublev(GL_MODELVIEW_MATRIX, m);
        EXPECT_NEAR(m[12], 0.0, 1e-9);
        EXPECT_NEAR(m[13], 0.0, 1e-9);
        EXPECT_NEAR(m[14], c.depth, 1e-5);
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(static_cast<GLuint>(bound), texture);
    }
    // The torus is squashed: its scale (0.5, 0.7, 0.6) shows in the lengths of the matrix columns.
    DrawTorusScene();
    GLdouble m[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    const double scales[3] = {0.5, 0.7, 0.6};
    for (int col = 0; col < 3; ++col) {
        const double* v = &m[col * 4];
        EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), scales[col], 1e-6);
    }
    TextureTable[1] = 0;
    glDeleteTextures(1, &texture);
    glDisable(GL_TEXTURE_2D);
}

TEST(ModelScenes, LandscapeEyeHoversAboveTheCentre) {
    ASSERT_TRUE(OpenTestCanvas());
    glMatrixMode(GL_MODELVIEW);
    for (float t : {115001.0f, 118500.0f, 122299.0f}) {
        for (float b : {0.0f, 1.0f}) {
            SCOPED_TRACE("t " + std::to_string(t) + " b " + std::to_string(b));
            Music.frame.timeMs = t;
            Music.frame.beatRamp = b;
            DrawLandscapeScene();
            GLdouble m[16];
            glGetDoublev(GL_MODELVIEW_MATRIX, m);
            // The camera sits 3 units behind the eye space origin (the shift before the look-at);
            // in the model's frame it is R^T * ((0, 0, 3) - translation).
            const double d[3] = {-m[12], -m[13], 3.0 - m[14]};
            double eye[3];
            for (int r = 0; r < 3; ++r) eye[r] = m[r * 4] * d[0] + m[r * 4 + 1] * d[1] + m[r * 4 + 2] * d[2];
            // The model is only turned about its origin, so the eye's distance from it is that of
            // the look-at eye: height 19..21 (+2 b), within 5 in x and 16 in z.
            const double x = t * 0.01745277777777778;
            const double ex = 5 * std::sin(x / 13), ey = std::sin(x / 12) + 2 * b + 20,
                         ez = 16 * std::sin(x * 0.05);
            EXPECT_NEAR(std::sqrt(eye[0] * eye[0] + eye[1] * eye[1] + eye[2] * eye[2]),
                        std::sqrt(ex * ex + ey * ey + ez * ez), 1e-3);
        }
    }
    glDisable(GL_TEXTURE_2D);
}

}  // namespace
