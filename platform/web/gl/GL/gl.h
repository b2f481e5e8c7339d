// The web build's GL/gl.h (first on its include path): the real one, then the calls the legacy GL
// emulation lacks or misreads named to the compatibility's entry points (platform/web/gl_entry.h).
// The entry points themselves see the real calls (ZUV_GL_COMPAT_REAL).
#ifndef ZUV_WEB_GL_H
#define ZUV_WEB_GL_H

#include_next <GL/gl.h>

#include "../../gl_enums.h"

#ifndef ZUV_GL_COMPAT_REAL
#include "../../gl_entry.h"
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
#endif

#endif
