// The OpenGL and GLU calls the web build names to its compatibility's entry points
// (platform/web/gl_entry.h; gl_compat.h says what each keeps): the calls Emscripten's legacy GL
// emulation lacks or misreads, and the quadrics, drawn without normals and with the show's
// texturing. Included through common/opengl.h, and only in the web build, whose OpenGL target
// alone has this folder on its include path.
#pragma once

#include <GL/gl.h>
#include <GL/glu.h>

#include "../gl_entry.h"
#include "../gl_enums.h"

#define glBegin ZuvGlBegin
#define glEnd ZuvGlEnd
#define glVertex2f ZuvGlVertex2f
#define glVertex3f ZuvGlVertex3f
#define glVertex3fv ZuvGlVertex3fv
#define glTexCoord2f ZuvGlTexCoord2f
#define glTexCoord2fv ZuvGlTexCoord2fv
#define glTexCoord2s ZuvGlTexCoord2s
#define glColor3f ZuvGlColor3f
#define glColor4f ZuvGlColor4f
#define glNormal3f ZuvGlNormal3f
#define glNormal3fv ZuvGlNormal3fv
#define glBindTexture ZuvGlBindTexture
#define glDeleteTextures ZuvGlDeleteTextures
#define glEnable ZuvGlEnable
#define glDisable ZuvGlDisable
#define glIsEnabled ZuvGlIsEnabled
#define glTexParameteri ZuvGlTexParameteri
#define glTexImage2D ZuvGlTexImage2D
#define glCopyTexImage2D ZuvGlCopyTexImage2D
#define glGetIntegerv ZuvGlGetIntegerv
#define glGetFloatv ZuvGlGetFloatv
#define glClearColor ZuvGlClearColor
#define glScissor ZuvGlScissor
#define glGetString ZuvGlGetString
#define glDrawBuffer ZuvGlDrawBuffer
#define glReadBuffer ZuvGlReadBuffer
#define glMatrixMode ZuvGlMatrixMode
#define gluNewQuadric ZuvGluNewQuadric
#define gluQuadricNormals ZuvGluQuadricNormals
#define gluSphere ZuvGluSphere
#define gluCylinder ZuvGluCylinder
#define gluPartialDisk ZuvGluPartialDisk
