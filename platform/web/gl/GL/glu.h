// The web build's GL/glu.h (first on its include path): the real one, then the quadric calls named
// to the compatibility's entry points (platform/web/gl_entry.h: quadrics without normals, drawn
// with the show's texturing).
#ifndef ZUV_WEB_GLU_H
#define ZUV_WEB_GLU_H

#include <GL/gl.h>
#include_next <GL/glu.h>

#ifndef ZUV_GL_COMPAT_REAL
#ifdef __cplusplus
extern "C" {
#endif
GLUquadric* ZuvGluNewQuadric(void);
void ZuvGluQuadricNormals(GLUquadric* quadric, GLenum normals);
void ZuvGluSphere(GLUquadric* quadric, GLdouble radius, GLint slices, GLint stacks);
void ZuvGluCylinder(GLUquadric* quadric, GLdouble base, GLdouble top, GLdouble height, GLint slices,
                    GLint stacks);
void ZuvGluPartialDisk(GLUquadric* quadric, GLdouble inner, GLdouble outer, GLint slices, GLint loops,
                       GLdouble start, GLdouble sweep);
#ifdef __cplusplus
}
#endif
#define gluNewQuadric ZuvGluNewQuadric
#define gluQuadricNormals ZuvGluQuadricNormals
#define gluSphere ZuvGluSphere
#define gluCylinder ZuvGluCylinder
#define gluPartialDisk ZuvGluPartialDisk
#endif

#endif
