// The OpenGL the show draws with, on top of Emscripten's emulation of OpenGL 1.x over WebGL 2.
// The emulation lacks a few things the show uses: GL_QUAD_STRIP, glTexCoord2s, glDrawBuffer and
// glReadBuffer, GL_CLAMP, rectangle textures, a version string that reads as a number; and it
// misreads a glBegin whose vertices do not all carry the same attributes, or a normal given
// outside glBegin (libGLU's quadrics do that). The web build's GL/gl.h and GL/glu.h
// (platform/web/gl/) include the real headers and then turn those calls into the ZuvGl* entry
// points below, which keep the show's meaning on what the emulation does draw:
//   - every glBegin is recorded here and handed on at glEnd with the same attributes on every
//     vertex (the current colour and texture coordinate, as OpenGL carries them), a quad strip as
//     a triangle strip;
//   - normals are dropped (the show has no lighting), and libGLU's quadrics are made without them;
//   - rectangle textures are 2D textures addressed in texels through the texture matrix, with a
//     rectangle texture's defaults (clamped to the edge, linear, no mipmaps), each target keeping
//     its own binding and enable as in OpenGL;
//   - a copy from the canvas into an RGB texture is made as an RGBA one, and the draws that
//     sample such a texture take their alpha from the colour alone (as an RGB texture's alpha of 1
//     gives it): the browser's rasteriser copies RGBA to RGBA directly, where an RGB copy cost
//     the ring tunnel a quarter of its frame;
//   - the clear colour and the scissor box the show sets are kept here and answered from here: a
//     query of either waits for the browser's GPU process to finish everything drawn before it;
//   - GL_CLAMP is clamp-to-edge; GL_VERSION reads "3.0 (...)" on WebGL 2; the rectangle-texture
//     size limit is the 2D one; glDrawBuffer is glDrawBuffers of one, glReadBuffer keeps the
//     only buffer WebGL reads.
// The recording and the mapping are plain logic (GlCompat*, tested natively); the entry points
// (gl_entry.cpp) exist in the web build only.
#pragma once

#include <cstddef>
#include <vector>

// --- The recording of one glBegin ... glEnd ------------------------------------------------------

struct GlCompatVertex {
    float position[4];
    float texCoord[2];
    float colour[4];
};

struct GlCompatRecorder {
    bool inside = false;                         // between glBegin and glEnd
    unsigned mode = 0;                           // as given to glBegin
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // OpenGL's current values
    float texCoord[2] = {0.0f, 0.0f};
    std::vector<GlCompatVertex> vertices;
};

// What glEnd hands on: a mode the emulation draws and every vertex complete.
struct GlCompatBatch {
    unsigned mode = 0;
    const GlCompatVertex* vertices = nullptr;
    size_t count = 0;  // 0: nothing to draw
};

// False when already inside a glBegin (OpenGL's GL_INVALID_OPERATION; the call is ignored).
bool GlCompatBegin(GlCompatRecorder* recorder, unsigned mode);
void GlCompatColour(GlCompatRecorder* recorder, float r, float g, float b, float a);
void GlCompatTexCoord(GlCompatRecorder* recorder, float s, float t);
// A vertex inside glBegin takes the current colour and texture coordinate; outside it, nothing.
void GlCompatAddVertex(GlCompatRecorder* recorder, float x, float y, float z, float w);
// Ends the primitive: the batch to draw (valid until the next GlCompatBegin). A quad strip becomes
// a triangle strip over the same vertices (an odd last vertex dropped); a primitive with too few
// vertices for one of its shapes, or a mode the emulation does not draw, gives nothing. False
// outside glBegin.
bool GlCompatEnd(GlCompatRecorder* recorder, GlCompatBatch* batch);
// The mode the emulation draws for a glBegin mode (GL_QUAD_STRIP: GL_TRIANGLE_STRIP) and the fewest
// vertices that draw anything in it; false for a mode that is not OpenGL's.
bool GlCompatDrawMode(unsigned mode, unsigned* drawMode, size_t* fewestVertices);

// --- Texture targets -----------------------------------------------------------------------------

// What OpenGL keeps per target of the one texture unit the show uses, and the rectangle textures'
// sizes. Names not known as rectangle textures have no size (0 x 0).
constexpr int GlCompatMaxRectangles = 16;

struct GlCompatTextureState {
    unsigned bound2D = 0;
    unsigned boundRectangle = 0;
    bool enabled2D = false;
    bool enabledRectangle = false;
    struct Rectangle {
        unsigned name;
        int width, height;
    } rectangles[GlCompatMaxRectangles] = {};
    int rectangleCount = 0;
    // Textures last defined by a copy into an RGB format, made as RGBA (their alpha is not 1).
    unsigned opaqueCopies[GlCompatMaxRectangles] = {};
    int opaqueCopyCount = 0;
};

// Whether a target is one the emulation lacks and the compatibility maps (the rectangle target).
bool GlCompatIsRectangleTarget(unsigned target);
// The target the emulation is given for target: GL_TEXTURE_2D for the rectangle target.
unsigned GlCompatTarget(unsigned target);
// Records glBindTexture / glEnable / glDisable for a texture target; false for another target or
// capability (nothing recorded).
bool GlCompatBind(GlCompatTextureState* state, unsigned target, unsigned name);
bool GlCompatSetEnabled(GlCompatTextureState* state, unsigned capability, bool enabled);
// Whether a target's texturing is on as OpenGL reports it (glIsEnabled).
bool GlCompatIsEnabled(const GlCompatTextureState& state, unsigned capability);
// The name bound to a target (the 2D or the rectangle one).
unsigned GlCompatBound(const GlCompatTextureState& state, unsigned target);
// Records the size of the rectangle texture now bound, from a glTexImage2D or glCopyTexImage2D on
// the rectangle target. False when the table is full (the texture then draws unscaled).
bool GlCompatNoteRectangleSize(GlCompatTextureState* state, int width, int height);
// The internal format a glCopyTexImage2D on target is given: GL_RGBA for GL_RGB and GL_RGB8 (the
// name bound to target then samples with its alpha ignored), any other as it is (the name samples
// as usual again). An RGB copy stays RGB when the table of such names is full.
unsigned GlCompatCopyFormat(GlCompatTextureState* state, unsigned target, unsigned internalFormat);
// A glTexImage2D on target: the name bound to it samples as usual again.
void GlCompatNoteImage(GlCompatTextureState* state, unsigned target);
// Forgets deleted names.
void GlCompatForget(GlCompatTextureState* state, unsigned name);

// The texturing a draw gets: OpenGL gives the rectangle target precedence over 2D. scale turns the
// texture coordinates into the 2D texture's (1/width, 1/height for a rectangle texture, 1 for 2D).
// alphaFromColour: the texture was copied as RGBA for an RGB format, so a draw takes its alpha from
// the colour alone.
struct GlCompatTexturing {
    bool enabled;
    unsigned name;
    float scaleS, scaleT;
    bool alphaFromColour;
};
GlCompatTexturing GlCompatResolve(const GlCompatTextureState& state);

// --- State answered without asking the browser -------------------------------------------------------

struct GlCompatShadow {
    bool clearColourKnown = false;
    float clearColour[4] = {};
    bool scissorKnown = false;
    int scissorBox[4] = {};
};

// glClearColor's values as OpenGL ES keeps them (each clamped to 0..1).
void GlCompatNoteClearColour(GlCompatShadow* shadow, float r, float g, float b, float a);
// glScissor's box; a negative width or height is GL_INVALID_VALUE and changes nothing.
void GlCompatNoteScissor(GlCompatShadow* shadow, int x, int y, int width, int height);
// The answer to glGetFloatv / glGetIntegerv for pname from what was set (GL_COLOR_CLEAR_VALUE,
// GL_SCISSOR_BOX); false when it must be asked for (another pname, or not set yet).
bool GlCompatAnswerFloats(const GlCompatShadow& shadow, unsigned pname, float* values);
bool GlCompatAnswerIntegers(const GlCompatShadow& shadow, unsigned pname, int* values);

// --- Values ---------------------------------------------------------------------------------------

// glTexParameteri's value as the emulation takes it: GL_CLAMP (and GL_CLAMP_TO_BORDER, which WebGL
// lacks) for a wrap mode become GL_CLAMP_TO_EDGE.
int GlCompatTextureParameter(unsigned pname, int value);
// The limit glGetIntegerv asks the emulation for: the 2D texture size for the rectangle one.
unsigned GlCompatQueryName(unsigned pname);
// GL_VERSION as desktop OpenGL writes it, from WebGL's "OpenGL ES 3.0 (WebGL 2.0 ...)":
// "3.0 (OpenGL ES 3.0 (WebGL 2.0 ...))", so that the number leads. Another text is kept as it is.
// Writes at most size bytes (always terminated); returns out.
const char* GlCompatVersionString(const char* webgl, char* out, size_t size);
