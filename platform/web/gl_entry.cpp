// The web build's entry points for the OpenGL calls the legacy GL emulation lacks or misreads:
// the show's calls recorded and mapped (gl_compat.cpp), then handed to the emulation. It includes
// the real headers, not common/opengl.h: here the names are the emulation's own.
#include <GL/gl.h>
#include <GL/glu.h>

#include "platform/web/gl_compat.h"
#include "platform/web/gl_entry.h"

#include "platform/web/gl_enums.h"

extern "C" void glDrawBuffers(GLsizei n, const GLenum* buffers);

namespace {

// Everything the compatibility keeps: the primitive being recorded, the texture targets, what the
// emulation was last given for texturing, and the matrix mode the show chose.
struct WebGlState {
    GlCompatRecorder recorder;
    GlCompatTextureState textures;
    GlCompatShadow shadow;
    struct {
        bool enabled = false;
        GLuint name = 0;
        float scaleS = 1.0f, scaleT = 1.0f;
        bool alphaFromColour = false;  // the texture environment combines the alpha from the colour
        bool combineSet = false;       // the combiner's sources have been given
    } given;
    GLenum matrixMode = GL_MODELVIEW;
    bool textureMatrixOn = false;  // the emulation's shaders apply the texture matrix
    char version[256] = {};
};

WebGlState Gl;

// The texture environment for a texture copied as RGBA for an RGB format: the colour modulated by
// the texture as GL_MODULATE does, the alpha the colour's alone (an RGB texture's alpha is 1).
void GiveAlphaFromColour(bool on) {
    if (on && !Gl.given.combineSet) {
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PREVIOUS);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PREVIOUS);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
        Gl.given.combineSet = true;
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, on ? GL_COMBINE : GL_MODULATE);
    Gl.given.alphaFromColour = on;
}

// Binds a name to the emulation's 2D target, for a call on the target it belongs to.
void GiveBinding(GLuint name) {
    if (Gl.given.name == name) return;
    glBindTexture(GL_TEXTURE_2D, name);
    Gl.given.name = name;
}

// Before anything is drawn: the emulation's texturing as OpenGL would have it, the texture matrix
// scaling a rectangle texture's texel coordinates. The emulation builds the texture matrix into
// its shaders only once the matrix has been chosen, and keeps the shaders it built before: it is
// chosen before the first draw, so that every shader has it.
void GiveTexturing() {
    if (!Gl.textureMatrixOn) {
        glMatrixMode(GL_TEXTURE);
        glMatrixMode(Gl.matrixMode);
        Gl.textureMatrixOn = true;
    }
    const GlCompatTexturing texturing = GlCompatResolve(Gl.textures);
    if (texturing.enabled != Gl.given.enabled) {
        if (texturing.enabled)
            glEnable(GL_TEXTURE_2D);
        else
            glDisable(GL_TEXTURE_2D);
        Gl.given.enabled = texturing.enabled;
    }
    if (!texturing.enabled) return;
    GiveBinding(texturing.name);
    if (texturing.alphaFromColour != Gl.given.alphaFromColour) GiveAlphaFromColour(texturing.alphaFromColour);
    if (texturing.scaleS != Gl.given.scaleS || texturing.scaleT != Gl.given.scaleT) {
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glScalef(texturing.scaleS, texturing.scaleT, 1.0f);
        glMatrixMode(Gl.matrixMode);
        Gl.given.scaleS = texturing.scaleS;
        Gl.given.scaleT = texturing.scaleT;
    }
}

// A texture call on target: the name bound to it given to the emulation's 2D target.
GLenum TargetForCall(GLenum target) {
    if (target == GL_TEXTURE_2D || GlCompatIsRectangleTarget(target)) {
        GiveBinding(GlCompatBound(Gl.textures, target));
        return GL_TEXTURE_2D;
    }
    return target;
}

// A rectangle texture just defined: its size for the texture matrix, and a rectangle texture's
// sampling (clamped to the edge, linear, a single level), which a 2D texture does not default to.
void DefineRectangle(GLsizei width, GLsizei height) {
    GlCompatNoteRectangleSize(&Gl.textures, width, height);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

}  // namespace

extern "C" {

void ZuvGlBegin(GLenum mode) { GlCompatBegin(&Gl.recorder, mode); }

void ZuvGlEnd(void) {
    GlCompatBatch batch;
    if (!GlCompatEnd(&Gl.recorder, &batch) || batch.count == 0) return;
    GiveTexturing();
    glBegin(batch.mode);
    for (size_t i = 0; i < batch.count; ++i) {
        const GlCompatVertex& v = batch.vertices[i];
        glTexCoord2f(v.texCoord[0], v.texCoord[1]);
        glColor4f(v.colour[0], v.colour[1], v.colour[2], v.colour[3]);
        glVertex3f(v.position[0], v.position[1], v.position[2]);
    }
    glEnd();
}

void ZuvGlVertex2f(GLfloat x, GLfloat y) { GlCompatAddVertex(&Gl.recorder, x, y, 0.0f, 1.0f); }
void ZuvGlVertex3f(GLfloat x, GLfloat y, GLfloat z) { GlCompatAddVertex(&Gl.recorder, x, y, z, 1.0f); }
void ZuvGlVertex3fv(const GLfloat* v) { GlCompatAddVertex(&Gl.recorder, v[0], v[1], v[2], 1.0f); }
void ZuvGlTexCoord2f(GLfloat s, GLfloat t) { GlCompatTexCoord(&Gl.recorder, s, t); }
void ZuvGlTexCoord2fv(const GLfloat* v) { GlCompatTexCoord(&Gl.recorder, v[0], v[1]); }
void ZuvGlTexCoord2s(GLshort s, GLshort t) { GlCompatTexCoord(&Gl.recorder, GLfloat(s), GLfloat(t)); }

void ZuvGlColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    GlCompatColour(&Gl.recorder, r, g, b, a);
    // Outside a primitive the colour is state that libGLU's quadrics draw with as well.
    if (!Gl.recorder.inside) glColor4f(r, g, b, a);
}
void ZuvGlColor3f(GLfloat r, GLfloat g, GLfloat b) { ZuvGlColor4f(r, g, b, 1.0f); }

// The show has no lighting: normals change nothing it draws.
void ZuvGlNormal3f(GLfloat, GLfloat, GLfloat) {}
void ZuvGlNormal3fv(const GLfloat*) {}

void ZuvGlBindTexture(GLenum target, GLuint name) {
    if (!GlCompatBind(&Gl.textures, target, name)) {
        glBindTexture(target, name);
        return;
    }
    GiveBinding(name);  // the calls on the target that follow act on it
}

void ZuvGlDeleteTextures(GLsizei count, const GLuint* names) {
    for (GLsizei i = 0; i < count; ++i) {
        GlCompatForget(&Gl.textures, names[i]);
        if (Gl.given.name == names[i]) Gl.given.name = 0;
    }
    glDeleteTextures(count, names);
}

void ZuvGlEnable(GLenum capability) {
    if (!GlCompatSetEnabled(&Gl.textures, capability, true)) glEnable(capability);
}

void ZuvGlDisable(GLenum capability) {
    if (!GlCompatSetEnabled(&Gl.textures, capability, false)) glDisable(capability);
}

GLboolean ZuvGlIsEnabled(GLenum capability) {
    if (capability == GL_TEXTURE_2D || GlCompatIsRectangleTarget(capability))
        return GlCompatIsEnabled(Gl.textures, capability) ? GL_TRUE : GL_FALSE;
    return glIsEnabled(capability);
}

void ZuvGlTexParameteri(GLenum target, GLenum pname, GLint value) {
    glTexParameteri(TargetForCall(target), pname, GlCompatTextureParameter(pname, value));
}

void ZuvGlTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                     GLint border, GLenum format, GLenum type, const void* pixels) {
    glTexImage2D(TargetForCall(target), level, internalFormat, width, height, border, format, type, pixels);
    if (level == 0) GlCompatNoteImage(&Gl.textures, target);
    if (GlCompatIsRectangleTarget(target)) DefineRectangle(width, height);
}

void ZuvGlCopyTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y, GLsizei width,
                         GLsizei height, GLint border) {
    // Level 0 alone decides how the texture samples (the show copies no other).
    const GLenum given =
        level == 0 ? GlCompatCopyFormat(&Gl.textures, target, internalFormat) : internalFormat;
    glCopyTexImage2D(TargetForCall(target), level, given, x, y, width, height, border);
    if (GlCompatIsRectangleTarget(target)) DefineRectangle(width, height);
}

void ZuvGlGetIntegerv(GLenum pname, GLint* values) {
    if (!GlCompatAnswerIntegers(Gl.shadow, pname, values)) glGetIntegerv(GlCompatQueryName(pname), values);
}

void ZuvGlGetFloatv(GLenum pname, GLfloat* values) {
    if (!GlCompatAnswerFloats(Gl.shadow, pname, values)) glGetFloatv(pname, values);
}

void ZuvGlClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    GlCompatNoteClearColour(&Gl.shadow, r, g, b, a);
    glClearColor(r, g, b, a);
}

void ZuvGlScissor(GLint x, GLint y, GLsizei width, GLsizei height) {
    GlCompatNoteScissor(&Gl.shadow, x, y, width, height);
    glScissor(x, y, width, height);
}

const GLubyte* ZuvGlGetString(GLenum name) {
    const GLubyte* real = glGetString(name);
    if (name != GL_VERSION) return real;
    GlCompatVersionString(reinterpret_cast<const char*>(real), Gl.version, sizeof Gl.version);
    return reinterpret_cast<const GLubyte*>(Gl.version);
}

void ZuvGlDrawBuffer(GLenum mode) { glDrawBuffers(1, &mode); }

// WebGL 2 reads the window's back buffer, or a framebuffer object's first colour attachment, which
// is all the show reads (GL_BACK, GL_COLOR_ATTACHMENT0): there is nothing to choose.
void ZuvGlReadBuffer(GLenum) {}

void ZuvGlMatrixMode(GLenum mode) {
    Gl.matrixMode = mode;
    glMatrixMode(mode);
}

GLUquadric* ZuvGluNewQuadric(void) {
    GLUquadric* quadric = gluNewQuadric();
    if (quadric != nullptr) gluQuadricNormals(quadric, GLU_NONE);
    return quadric;
}

// libGLU gives a quadric's normals outside its glBegin, which the emulation takes for a vertex's.
void ZuvGluQuadricNormals(GLUquadric* quadric, GLenum) { gluQuadricNormals(quadric, GLU_NONE); }

void ZuvGluSphere(GLUquadric* quadric, GLdouble radius, GLint slices, GLint stacks) {
    GiveTexturing();
    gluSphere(quadric, radius, slices, stacks);
}

void ZuvGluCylinder(GLUquadric* quadric, GLdouble base, GLdouble top, GLdouble height, GLint slices,
                    GLint stacks) {
    GiveTexturing();
    gluCylinder(quadric, base, top, height, slices, stacks);
}

void ZuvGluPartialDisk(GLUquadric* quadric, GLdouble inner, GLdouble outer, GLint slices, GLint loops,
                       GLdouble start, GLdouble sweep) {
    GiveTexturing();
    gluPartialDisk(quadric, inner, outer, slices, loops, start, sweep);
}

}  // extern "C"
