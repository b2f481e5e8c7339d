// OpenGL and GLU for every file that draws: the system's headers and, in the web build, the calls
// its GL emulation lacks or misreads named to the web compatibility's entry points
// (platform/web/gl/gl_compat_names.h, on the include path of the web build alone).
#pragma once

#include <GL/gl.h>
#include <GL/glu.h>

#ifdef __EMSCRIPTEN__
#include "gl_compat_names.h"
#endif
