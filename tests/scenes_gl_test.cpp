// Scene drawing in the offscreen context: the ribbon strips and the billboard corners as OpenGL
// receives them (captured in feedback mode), and the state each scene leaves behind.
#include "common/opengl.h"
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "support/gl_test_env.h"
#include "runtime/music.h"
#include "scenes/show_textures.h"
#include "scenes/particles.h"
#include "scenes/quadric_scenes.h"
#include "scenes/ribbons.h"

namespace {

// One vertex of a feedback polygon, back in normalised device coordinates, with its texture
// coordinate.
struct CapturedVertex {
    float x, y, z, s, t;
};
// Vertices in the order the feedback buffer lists them; clipping can leave a polygon with more
// than three.
typedef std::vector<CapturedVertex> CapturedPolygon;

// Runs draw in feedback mode and returns the polygons OpenGL produced (quads and strips arrive
// split into triangles). Only polygons are expected; anything else fails the test.
std::vector<CapturedPolygon> CapturePolygons(const std::function<void()>& draw) {
    // Static, so the 1,048,576 floats are allocated once and reused by later calls. The largest
    // capture here, a strip of 6004 vertices, needs 6002 triangles of 35 values each (token,
    // vertex count, 3 x 11), about 210,000 floats.
    static std::vector<GLfloat> buffer(1 << 20);
    // The buffer has to be handed over before the switch to GL_FEEDBACK; OpenGL rejects the mode
    // change otherwise.
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    // Leaving feedback mode returns the number of floats written, or a negative number when they
    // did not fit. A negative count fails the expectation, skips the loop and gives an empty
    // result.
    const GLint count = glRenderMode(GL_RENDER);
    EXPECT_GE(count, 0) << "feedback buffer overflow";

    std::vector<CapturedPolygon> polygons;
    const int floatsPerVertex = 3 + 4 + 4;  // window position, colour, texture coordinate
    int i = 0;
    while (i < count) {
        const int token = static_cast<int>(buffer[i++]);
        // Only a polygon record has the layout read below. After another token the start of the
        // next record is unknown, so parsing stops and returns what it has so far.
        if (token != GL_POLYGON_TOKEN) {
            ADD_FAILURE() << "unexpected feedback token " << token;
            break;
        }
        const int n = static_cast<int>(buffer[i++]);
        CapturedPolygon polygon;
        // The second condition stops at the last whole vertex within count, so a truncated record
        // cannot read past the captured data.
        for (int k = 0; k < n && i + floatsPerVertex <= count; ++k, i += floatsPerVertex) {
            const GLfloat* v = &buffer[i];
            // Undoes the viewport transform: window x runs from 0 to DesignWidth, so 0 becomes -1
            // and DesignWidth becomes 1, and depth 0 to 1 becomes -1 to 1. This holds only while
            // the viewport covers the whole design size from (0, 0) and the depth range is the
            // default. v[3] to v[6] are the colour and are skipped; v[7] and v[8] are s and t.
            polygon.push_back({v[0] / (DesignWidth / 2.0f) - 1.0f, v[1] / (DesignHeight / 2.0f) - 1.0f,
                               v[2] * 2.0f - 1.0f, v[7], v[8]});
        }
        polygons.push_back(polygon);
    }
    return polygons;
}

// Vertices of the strip that produced the polygons: a strip of n vertices gives n - 2 triangles.
int StripVertexCount(const std::vector<CapturedPolygon>& polygons) {
    // Without this an empty capture would count as 2 vertices, and the tests that expect nothing
    // drawn could not compare with 0.
    if (polygons.empty()) return 0;
    int triangles = 0;
    // A polygon of k vertices counts as k - 2 triangles. Clipping changes the sum, so callers need
    // a projection that holds the whole strip. 6002 unclipped triangles give 6004 vertices.
    for (const CapturedPolygon& p : polygons) triangles += static_cast<int>(p.size()) - 2;
    return triangles + 2;
}

// The OpenGL state the tests compare around a draw. boundTexture is a texture name, not a slot,
// and has to be looked up through TextureTable for comparison.
struct GlSnapshot {
    GLboolean texture2D, blend, depthTest;
    GLint boundTexture, blendSrc, blendDst, modelviewDepth;
    GLfloat colour[4];
    GLfloat modelview[16];
};

// Only queries, so it can be taken between two draws without affecting the second.
GlSnapshot TakeSnapshot() {
    GlSnapshot s;
    s.texture2D = glIsEnabled(GL_TEXTURE_2D);
    s.blend = glIsEnabled(GL_BLEND);
    s.depthTest = glIsEnabled(GL_DEPTH_TEST);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.boundTexture);
    glGetIntegerv(GL_BLEND_SRC, &s.blendSrc);
    glGetIntegerv(GL_BLEND_DST, &s.blendDst);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &s.modelviewDepth);
    glGetFloatv(GL_CURRENT_COLOR, s.colour);
    glGetFloatv(GL_MODELVIEW_MATRIX, s.modelview);
    return s;
}

// Fixture for the tests that need a context. The quadric and texture names last for the whole
// process, while the clock, the beat ramp and the OpenGL state are set again before each test, so
// the tests do not depend on their order.
class SceneGl : public testing::Test {
protected:
    void SetUp() override {
        // Comes first because the calls below need a current context. A failure here returns from
        // SetUp, and googletest then does not run the test body.
        ASSERT_TRUE(OpenTestCanvas());
        static bool prepared = false;
        if (!prepared) {
            CreateQuadric();
            // Stand-in texture names for the table, so that bindings can be told apart.
            glGenTextures(TextureSlotCount, TextureTable);
            prepared = true;
        }
        // The scenes read their time and beat from this global, so a value left by an earlier test
        // would change what they draw.
        Music.frame.timeMs = 0.0f;
        Music.frame.beatRamp = 0.0f;
        ResetToFrameStart();
    }
    void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }

    // The state a scene entry finds right after the frame's clear, with the blend function and
    // texture binding the glow and the cards leave behind.
    static void ResetToFrameStart() {
        // CapturePolygons relies on this full-size viewport when it converts window positions
        // back.
        glViewport(0, 0, DesignWidth, DesignHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(45.0, static_cast<double>(DesignWidth) / DesignHeight, 0.1, 100.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDisable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        glDisable(GL_TEXTURE_2D);
        // Slot 20 is the marker binding: a scene that binds no texture must still show it
        // afterwards.
        glBindTexture(GL_TEXTURE_2D, TextureTable[20]);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    }
};

void ExpectNear3(float x, float y, float z, float ex, float ey, float ez, float tolerance) {
    EXPECT_NEAR(x, ex, tolerance);
    EXPECT_NEAR(y, ey, tolerance);
    EXPECT_NEAR(z, ez, tolerance);
}

const float CyanBand[3] = {0.0f, 0.6f, 0.6f};

}  // namespace

TEST(RibbonCurve, SecondBandAtZeroAndAtFifteen) {
    // At 0 the expected x is twice the amplitude plus 2: 2 x 10 + 2 = 22 here, and 2 x 129 + 2 =
    // 260 for the first band below.
    const Vector3 start = RibbonCurvePoint(0.0, 10.0f, 50.0f, 180.0f);
    EXPECT_EQ(start.x, 22.0f);
    EXPECT_EQ(start.y, 0.0f);
    EXPECT_EQ(start.z, 0.0f);
    const Vector3 quarter = RibbonCurvePoint(15.0, 10.0f, 50.0f, 180.0f);
    ExpectNear3(quarter.x, quarter.y, quarter.z, 0.0f, 40.0f, static_cast<float>(90.0 * std::sqrt(2.0)),
                1e-4f);
    // The first band's x amplitude at the start of its window.
    EXPECT_EQ(RibbonCurvePoint(0.0, 129.0f, 100.0f, 80.0f).x, 260.0f);
}

TEST_F(SceneGl, RibbonDrawsFifteenHundredAndOneStepsAtAnyClockPastItsStart) {
    // A projection that keeps the whole band inside the clip volume, so no vertex is lost.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-100, 100, -100, 100, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    for (float t : {49501.0f, 49502.0f, 50000.0f, 52345.0f, 63333.0f, 70001.0f, 76999.0f}) {
        SCOPED_TRACE(testing::Message() << "clock " << t);
        Music.frame.timeMs = t;
        // The first band's amplitude grows with the clock: 130 at 50000 ms, and 129 at 49500 ms,
        // the value the curve test uses. The arithmetic is done in double and rounded to float
        // once.
        const float firstAmplitude = static_cast<float>(t * static_cast<double>(0.002f) + 30.0);
        // Four vertices for each of 1501 steps, 6004 in all, whatever the clock's remainder or the
        // amplitude.
        EXPECT_EQ(StripVertexCount(CapturePolygons(
                      [&] { DrawRibbon(49500.0f, 170000.0f, firstAmplitude, 100.0f, 80.0f, CyanBand); })),
                  4 * 1501);
        EXPECT_EQ(StripVertexCount(CapturePolygons(
                      [] { DrawRibbon(49500.0f, 170000.0f, 10.0f, 50.0f, 180.0f, CyanBand); })),
                  4 * 1501);
    }
}

TEST_F(SceneGl, RibbonDrawsNothingAndChangesNothingAtOrBeforeItsStart) {
    // The start is exclusive: at exactly 49500 ms nothing may be drawn yet.
    for (float t : {49011.0f, 49499.0f, 49500.0f}) {
        SCOPED_TRACE(testing::Message() << "clock " << t);
        Music.frame.timeMs = t;
        // Blending on, an odd colour and a moved matrix all differ from what a ribbon leaves after
        // drawing, so an early return that still touched the state would show.
        glEnable(GL_BLEND);
        glColor4f(0.2f, 0.3f, 0.4f, 0.5f);
        glLoadIdentity();
        glTranslatef(1.0f, 2.0f, 3.0f);
        const GlSnapshot before = TakeSnapshot();
        EXPECT_TRUE(
            CapturePolygons([] { DrawRibbon(49500.0f, 170000.0f, 10.0f, 50.0f, 180.0f, CyanBand); }).empty());
        const GlSnapshot after = TakeSnapshot();
        EXPECT_TRUE(after.blend);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(after.colour[i], before.colour[i]);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(after.modelview[i], before.modelview[i]);
    }
}

TEST_F(SceneGl, RibbonKeepsDrawingDuringItsEndRampAndStopsAfterIt) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-100, 100, -100, 100, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    // With the end at 50000 ms the band is still complete at 50499 and gone at 50500, so the ramp
    // lasts 500 ms past the end.
    struct Case {
        float t;
        int vertices;
    } cases[] = {{50000.0f, 4 * 1501},
                 {50499.0f, 4 * 1501},
                 {50500.0f, 0},
                 {60000.0f, 0},
                 {1e18f, 0}};  // a clock at which the step no longer moves u: still returns
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "clock " << c.t);
        Music.frame.timeMs = c.t;
        glEnable(GL_BLEND);
        EXPECT_EQ(StripVertexCount(CapturePolygons(
                      [] { DrawRibbon(49500.0f, 50000.0f, 10.0f, 50.0f, 180.0f, CyanBand); })),
                  c.vertices);
        const GlSnapshot after = TakeSnapshot();
        // Past its start the ribbon turns blending off and restores white even when it draws no
        // vertex, unlike before its start, where it leaves both as they were.
        EXPECT_FALSE(after.blend);
        EXPECT_EQ(after.colour[0] + after.colour[1] + after.colour[2] + after.colour[3], 4.0f);
    }
}

TEST_F(SceneGl, BillboardCornersFaceTheViewer) {
    glMatrixMode(GL_PROJECTION);
    // With an identity projection the captured device coordinates equal eye coordinates, so
    // corners can be compared with eye-space positions directly.
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    struct Case {
        const char* name;
        float angle;     // modelview rotation about (1, 1, 0)
        Vector3 p;       // particle position
        Vector3 centre;  // where its centre lands in eye space
    } cases[] = {
        {"identity modelview", 0.0f, {0.1f, 0.2f, 0.3f}, {0.1f, 0.2f, 0.3f}},
        {"rotated modelview", 30.0f, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        glLoadIdentity();
        // The corners must stay parallel to the screen axes despite this rotation. The rotated
        // case puts the particle at the origin, which the rotation leaves in place.
        glRotatef(c.angle, 1.0f, 1.0f, 0.0f);
        const std::vector<CapturedPolygon> polygons =
            CapturePolygons([&] { DrawBillboards(&c.p, 1, false); });
        // Every corner by its texture coordinate; the square spans 0.65 to either side.
        std::map<std::pair<int, int>, CapturedVertex> corners;
        // The quad arrives as two triangles, six vertices; the two shared corners fall on the same
        // keys, leaving four entries.
        for (const CapturedPolygon& polygon : polygons)
            for (const CapturedVertex& v : polygon)
                corners[{static_cast<int>(std::lround(v.s)), static_cast<int>(std::lround(v.t))}] = v;
        // Has to stop the test, since the lookup below would insert a zeroed vertex for a missing
        // corner.
        ASSERT_EQ(corners.size(), 4u);
        const float h = 0.65f;
        const struct {
            int s, t;
            float dx, dy;
        } expected[] = {{0, 0, -h, -h}, {1, 0, h, -h}, {1, 1, h, h}, {0, 1, -h, h}};
        for (const auto& e : expected) {
            SCOPED_TRACE(testing::Message() << "corner (" << e.s << ", " << e.t << ")");
            // In the first case corner (0, 0) is expected at 0.1 - 0.65 = -0.55, 0.2 - 0.65 =
            // -0.45, with z still 0.3.
            const CapturedVertex& v = corners[{e.s, e.t}];
            ExpectNear3(v.x, v.y, v.z, c.centre.x + e.dx, c.centre.y + e.dy, c.centre.z, 1e-5f);
        }
    }
}

TEST_F(SceneGl, BillboardsDrawOneQuadPerEntryAndNoneForACountOfZeroOrLess) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Close to the origin on purpose: the farthest edge is 0.1 + 0.65 = 0.75, inside the clip
    // volume, so clipping cannot alter the triangle count.
    const Vector3 positions[3] = {{0.0f, 0.0f, 0.0f}, {0.1f, 0.0f, 0.0f}, {0.0f, 0.1f, 0.0f}};
    struct Case {
        int count;
        size_t triangles;
    } cases[] = {{3, 6}, {1, 2}, {0, 0}, {-4, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(CapturePolygons([&] { DrawBillboards(positions, c.count, false); }).size(), c.triangles)
            << "count " << c.count;
}

TEST_F(SceneGl, EachSceneLeavesItsDocumentedState) {
    const GLint untouched = -1;
    // One case a row.
    // clang-format off
    struct Case {
        const char* name;
        // The ramp shows in the final alpha: the sphere at 13001 ms ends with 1 - 0.25 = 0.75, but
        // at 13000 ms and before it stays 1. The ring tunnel ends with 0.5 x 1.4 = 0.7.
        float t, ramp;
        void (*draw)();
        GLboolean texture2D;
        GLint slot;  // bound 2D texture slot, or untouched
        GLboolean blend;
        GLint blendSrc, blendDst;
        GLboolean depthTest;
        GLfloat colour[4];
    } cases[] = {
        {"sphere, tumbling", 12999.0f, 0.3f, [] { DrawTexturedSphere(TunnelSlot, 90); }, GL_TRUE, TunnelSlot,
         GL_TRUE, GL_SRC_ALPHA, GL_ONE, GL_TRUE, {1.0f, 1.0f, 1.0f, 1.0f}},
        {"sphere, at 13 s", 13000.0f, 0.3f, [] { DrawTexturedSphere(TunnelSlot, 90); }, GL_TRUE, TunnelSlot,
         GL_TRUE, GL_SRC_ALPHA, GL_ONE, GL_TRUE, {1.0f, 1.0f, 1.0f, 1.0f}},
        {"sphere, on the beat", 13001.0f, 0.25f, [] { DrawTexturedSphere(TunnelSlot, 90); }, GL_TRUE, TunnelSlot,
         GL_TRUE, GL_SRC_ALPHA, GL_ONE, GL_TRUE, {1.0f, 1.0f, 1.0f, 0.75f}},
        {"ring tunnel", 40000.0f, 0.5f, DrawRingTunnelScene, GL_FALSE, untouched, GL_FALSE, GL_SRC_ALPHA,
         GL_ONE, GL_FALSE, {0.0f, 1.0f, 1.0f, static_cast<float>(0.5 * static_cast<double>(1.4f))}},
        {"ribbon entry's bands", 60000.0f, 0.5f,
         [] {
             // 150 is the first band's amplitude at this case's clock: 60000 x 0.002 + 30.
             DrawRibbon(49500.0f, 170000.0f, 150.0f, 100.0f, 80.0f, CyanBand);
             DrawRibbon(49500.0f, 170000.0f, 10.0f, 50.0f, 180.0f, CyanBand);
         },
         GL_FALSE, untouched, GL_FALSE, GL_ONE, GL_ONE, GL_TRUE, {1.0f, 1.0f, 1.0f, 1.0f}},
        {"particles", 80000.0f, 0.5f, DrawParticleScene, GL_TRUE, ParticleSlot, GL_TRUE, GL_ONE, GL_ONE, GL_FALSE,
         {0.0f, 0.6f, 0.6f, 1.0f}},
        {"twin spheres", 100000.0f, 0.5f, DrawTwinSpheresScene, GL_FALSE, PelwinSlot, GL_FALSE, GL_ONE, GL_ONE, GL_TRUE,
         {1.0f, 1.0f, 1.0f, 1.0f}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same state; otherwise one scene's leftovers could satisfy or
        // spoil the next case's expectations.
        ResetToFrameStart();
        Music.frame.timeMs = c.t;
        Music.frame.beatRamp = c.ramp;
        c.draw();
        const GlSnapshot s = TakeSnapshot();
        EXPECT_EQ(s.texture2D, c.texture2D);
        EXPECT_EQ(static_cast<GLuint>(s.boundTexture),
                  c.slot == untouched ? TextureTable[20] : TextureTable[c.slot]);
        EXPECT_EQ(s.blend, c.blend);
        EXPECT_EQ(s.blendSrc, c.blendSrc);
        EXPECT_EQ(s.blendDst, c.blendDst);
        EXPECT_EQ(s.depthTest, c.depthTest);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(s.colour[i], c.colour[i]) << "colour " << i;
        // A depth of 1 means only the base matrix is left on the stack.
        EXPECT_EQ(s.modelviewDepth, 1) << "pushes and pops balance";
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
        // Checked per case so that an error is reported under its scene's name; the check in
        // TearDown could not tell which scene raised it.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}
