// The web build's entry points for the OpenGL and GLU calls the legacy GL emulation lacks or
// misreads (gl_compat.h says what each keeps). platform/web/gl/gl_compat_names.h names these in
// place of the real calls for every file that draws (through common/opengl.h).
#pragma once

#include <GL/gl.h>
#include <GL/glu.h>

#ifdef __cplusplus
extern "C" {
#endif

// Gives drawing code C-linkage functions that share one state kept in gl_entry.cpp. Vertices
// between ZuvGlBegin and ZuvGlEnd are only recorded; ZuvGlEnd brings the emulation's texture
// enable, binding and matrix up to date and then draws them. Calls on the 2D and rectangle targets
// both end at the emulation's 2D target, so mixing in the real binding or enable calls would put
// the recorded state out of step.
void ZuvGlBegin(GLenum mode);
void ZuvGlEnd(void);
void ZuvGlVertex2f(GLfloat x, GLfloat y);
void ZuvGlVertex3f(GLfloat x, GLfloat y, GLfloat z);
void ZuvGlVertex3fv(const GLfloat* v);
void ZuvGlTexCoord2f(GLfloat s, GLfloat t);
void ZuvGlTexCoord2fv(const GLfloat* v);
// The shorts are converted to float without normalising: 64 stays 64.0, a texel position on a
// rectangle texture.
void ZuvGlTexCoord2s(GLshort s, GLshort t);
void ZuvGlColor3f(GLfloat r, GLfloat g, GLfloat b);
void ZuvGlColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
void ZuvGlNormal3f(GLfloat x, GLfloat y, GLfloat z);
void ZuvGlNormal3fv(const GLfloat* v);
void ZuvGlBindTexture(GLenum target, GLuint name);
void ZuvGlDeleteTextures(GLsizei count, const GLuint* names);
void ZuvGlEnable(GLenum capability);
void ZuvGlDisable(GLenum capability);
GLboolean ZuvGlIsEnabled(GLenum capability);
void ZuvGlTexParameteri(GLenum target, GLenum pname, GLint value);
void ZuvGlTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                     GLint border, GLenum format, GLenum type, const void* pixels);
void ZuvGlCopyTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y, GLsizei width,
                         GLsizei height, GLint border);
void ZuvGlGetIntegerv(GLenum pname, GLint* values);
void ZuvGlGetFloatv(GLenum pname, GLfloat* values);
void ZuvGlClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
void ZuvGlScissor(GLint x, GLint y, GLsizei width, GLsizei height);
// For GL_VERSION the result points to one static buffer, rewritten by each such call.
const GLubyte* ZuvGlGetString(GLenum name);
void ZuvGlDrawBuffer(GLenum mode);
void ZuvGlReadBuffer(GLenum mode);
void ZuvGlMatrixMode(GLenum mode);
GLUquadric* ZuvGluNewQuadric(void);
void ZuvGluQuadricNormals(GLUquadric* quadric, GLenum normals);
// Quadrics bypass the recorder, so these three update the texturing themselves before drawing.
void ZuvGluSphere(GLUquadric* quadric, GLdouble radius, GLint slices, GLint stacks);
void ZuvGluCylinder(GLUquadric* quadric, GLdouble base, GLdouble top, GLdouble height, GLint slices,
                    GLint stacks);
void ZuvGluPartialDisk(GLUquadric* quadric, GLdouble inner, GLdouble outer, GLint slices, GLint loops,
                       GLdouble start, GLdouble sweep);

#ifdef __cplusplus
}
#endif
