// The recording of glBegin ... glEnd and the mapping of what the legacy GL emulation lacks
// (see gl_compat.h). Plain logic: only OpenGL's enumerants are used here.
#include "platform/web/gl_compat.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>

#include "platform/web/gl_enums.h"

// Records immediate-mode vertices and keeps a copy of texture, clear-colour and scissor state, so
// that both can be translated or answered without calling OpenGL here. A primitive runs from
// GlCompatBegin through GlCompatAddVertex to GlCompatEnd, which trims the vertices to whole shapes
// and points the batch into the recorder's own storage. Rectangle sizes and opaque copies are
// filed under the name bound at that moment, so a binding has to be recorded before the size or
// copy that belongs to it. GlCompatResolve then reads bindings, enables and both tables together
// for a draw.
bool GlCompatBegin(GlCompatRecorder* recorder, unsigned mode) {
    if (recorder->inside) return false;
    recorder->inside = true;
    recorder->mode = mode;
    recorder->vertices.clear();
    return true;
}

// Works the same inside and outside a primitive. GlCompatBegin leaves the colour alone, so one
// given before glBegin still reaches the vertices.
void GlCompatColour(GlCompatRecorder* recorder, float r, float g, float b, float a) {
    recorder->colour[0] = r;
    recorder->colour[1] = g;
    recorder->colour[2] = b;
    recorder->colour[3] = a;
}

void GlCompatTexCoord(GlCompatRecorder* recorder, float s, float t) {
    recorder->texCoord[0] = s;
    recorder->texCoord[1] = t;
}

void GlCompatAddVertex(GlCompatRecorder* recorder, float x, float y, float z, float w) {
    if (!recorder->inside) return;
    GlCompatVertex vertex;
    vertex.position[0] = x;
    vertex.position[1] = y;
    vertex.position[2] = z;
    vertex.position[3] = w;
    // Copied by value: a coordinate or colour set later in the primitive changes only the vertices
    // after it.
    std::memcpy(vertex.texCoord, recorder->texCoord, sizeof vertex.texCoord);
    std::memcpy(vertex.colour, recorder->colour, sizeof vertex.colour);
    recorder->vertices.push_back(vertex);
}

bool GlCompatDrawMode(unsigned mode, unsigned* drawMode, size_t* fewestVertices) {
    *drawMode = mode;
    switch (mode) {
    case GL_POINTS:
        *fewestVertices = 1;
        return true;
    case GL_LINES:
    case GL_LINE_STRIP:
    case GL_LINE_LOOP:
        *fewestVertices = 2;
        return true;
    case GL_TRIANGLES:
    case GL_TRIANGLE_STRIP:
    case GL_TRIANGLE_FAN:
        *fewestVertices = 3;
        return true;
    case GL_POLYGON:  // convex, as OpenGL requires: a fan
        *fewestVertices = 3;
        *drawMode = GL_TRIANGLE_FAN;
        return true;
    case GL_QUADS:
        *fewestVertices = 4;
        return true;
    case GL_QUAD_STRIP:
        // Quad k of a strip is v2k, v2k+1, v2k+3, v2k+2: the two triangles a triangle strip makes
        // of v2k .. v2k+3, with the same vertices in the same order.
        *fewestVertices = 4;
        *drawMode = GL_TRIANGLE_STRIP;
        return true;
    // drawMode already holds the unknown mode at this point, so a caller has to go by the false
    // returned.
    default:
        *fewestVertices = 0;
        return false;
    }
}

bool GlCompatEnd(GlCompatRecorder* recorder, GlCompatBatch* batch) {
    *batch = GlCompatBatch{};
    if (!recorder->inside) return false;
    recorder->inside = false;
    size_t fewest = 0;
    unsigned mode = 0;
    const bool drawn = GlCompatDrawMode(recorder->mode, &mode, &fewest);
    size_t count = recorder->vertices.size();
    // Whole shapes only, as OpenGL draws them.
    if (recorder->mode == GL_QUAD_STRIP) count &= ~size_t(1);
    // The remainder is cut off: 10 vertices of GL_QUADS leave 8, 7 of GL_TRIANGLES leave 6, 5 of
    // GL_LINES leave 4. Line strips, loops, fans and triangle strips are not trimmed, since one
    // more vertex extends them.
    if (recorder->mode == GL_QUADS) count -= count % 4;
    if (recorder->mode == GL_TRIANGLES) count -= count % 3;
    if (recorder->mode == GL_LINES) count &= ~size_t(1);
    // Still a proper glEnd, so the result is true with the batch left empty. A quad strip of 3
    // vertices was cut to 2 above and stops here, below its 4.
    if (!drawn || count < fewest) return true;
    batch->mode = mode;
    // Borrowed from the recorder, not copied; count may be smaller than the vector after the
    // trimming.
    batch->vertices = recorder->vertices.data();
    batch->count = count;
    return true;
}

bool GlCompatIsRectangleTarget(unsigned target) { return target == GL_TEXTURE_RECTANGLE; }

unsigned GlCompatTarget(unsigned target) {
    return GlCompatIsRectangleTarget(target) ? GL_TEXTURE_2D : target;
}

bool GlCompatBind(GlCompatTextureState* state, unsigned target, unsigned name) {
    if (target == GL_TEXTURE_2D)
        state->bound2D = name;
    else if (target == GL_TEXTURE_RECTANGLE)
        state->boundRectangle = name;
    else
        return false;
    return true;
}

bool GlCompatSetEnabled(GlCompatTextureState* state, unsigned capability, bool enabled) {
    if (capability == GL_TEXTURE_2D)
        state->enabled2D = enabled;
    else if (capability == GL_TEXTURE_RECTANGLE)
        state->enabledRectangle = enabled;
    else
        return false;
    return true;
}

// Whatever is not the rectangle target is answered as 2D, so callers check for the two targets
// first. GlCompatBound works the same way.
bool GlCompatIsEnabled(const GlCompatTextureState& state, unsigned capability) {
    return capability == GL_TEXTURE_RECTANGLE ? state.enabledRectangle : state.enabled2D;
}

unsigned GlCompatBound(const GlCompatTextureState& state, unsigned target) {
    return target == GL_TEXTURE_RECTANGLE ? state.boundRectangle : state.bound2D;
}

bool GlCompatNoteRectangleSize(GlCompatTextureState* state, int width, int height) {
    const unsigned name = state->boundRectangle;
    // A name already listed is updated in place, so it has one entry at most and redefining a
    // texture takes no new slot.
    for (int i = 0; i < state->rectangleCount; ++i) {
        if (state->rectangles[i].name == name) {
            state->rectangles[i].width = width;
            state->rectangles[i].height = height;
            return true;
        }
    }
    if (state->rectangleCount >= GlCompatMaxRectangles) return false;
    state->rectangles[state->rectangleCount++] = {name, width, height};
    return true;
}

namespace {

bool IsOpaqueCopy(const GlCompatTextureState& state, unsigned name) {
    for (int i = 0; i < state.opaqueCopyCount; ++i)
        if (state.opaqueCopies[i] == name) return true;
    return false;
}

void ForgetOpaqueCopy(GlCompatTextureState* state, unsigned name) {
    for (int i = 0; i < state->opaqueCopyCount; ++i) {
        if (state->opaqueCopies[i] == name) {
            // The last entry fills the gap, so the table's order means nothing. If the entry is
            // itself the last, it is copied onto itself and drops off the count.
            state->opaqueCopies[i] = state->opaqueCopies[--state->opaqueCopyCount];
            // One removal is enough, because GlCompatCopyFormat adds a name only when it is not
            // listed yet.
            return;
        }
    }
}

}  // namespace

unsigned GlCompatCopyFormat(GlCompatTextureState* state, unsigned target, unsigned internalFormat) {
    if (target != GL_TEXTURE_2D && target != GL_TEXTURE_RECTANGLE) return internalFormat;
    const unsigned name = GlCompatBound(*state, target);
    if (internalFormat != GL_RGB && internalFormat != GL_RGB8) {
        ForgetOpaqueCopy(state, name);
        return internalFormat;
    }
    // Tested before the capacity, so a listed name goes on being copied as RGBA even when the
    // table is full.
    if (IsOpaqueCopy(*state, name)) return GL_RGBA;
    if (state->opaqueCopyCount >= GlCompatMaxRectangles) return internalFormat;
    state->opaqueCopies[state->opaqueCopyCount++] = name;
    return GL_RGBA;
}

void GlCompatNoteImage(GlCompatTextureState* state, unsigned target) {
    if (target == GL_TEXTURE_2D || target == GL_TEXTURE_RECTANGLE)
        ForgetOpaqueCopy(state, GlCompatBound(*state, target));
}

void GlCompatForget(GlCompatTextureState* state, unsigned name) {
    ForgetOpaqueCopy(state, name);
    for (int i = 0; i < state->rectangleCount; ++i) {
        if (state->rectangles[i].name == name) {
            state->rectangles[i] = state->rectangles[--state->rectangleCount];
            break;
        }
    }
    // As in OpenGL, deleting a bound texture returns the binding to 0; otherwise GlCompatResolve
    // would hand on a deleted name.
    if (state->bound2D == name) state->bound2D = 0;
    if (state->boundRectangle == name) state->boundRectangle = 0;
}

GlCompatTexturing GlCompatResolve(const GlCompatTextureState& state) {
    if (state.enabledRectangle) {
        GlCompatTexturing texturing = {true, state.boundRectangle, 1.0f, 1.0f,
                                       IsOpaqueCopy(state, state.boundRectangle)};
        for (int i = 0; i < state.rectangleCount; ++i) {
            const GlCompatTextureState::Rectangle& r = state.rectangles[i];
            // The size test keeps the divisions below from dividing by zero; such a texture stays
            // at scale 1. A 256 x 128 texture gets 1/256 and 1/128, so texel coordinate (128, 64)
            // becomes (0.5, 0.5).
            if (r.name == state.boundRectangle && r.width > 0 && r.height > 0) {
                texturing.scaleS = 1.0f / float(r.width);
                texturing.scaleT = 1.0f / float(r.height);
            }
        }
        return texturing;
    }
    if (state.enabled2D) return {true, state.bound2D, 1.0f, 1.0f, IsOpaqueCopy(state, state.bound2D)};
    return {false, 0, 1.0f, 1.0f, false};
}

void GlCompatNoteClearColour(GlCompatShadow* shadow, float r, float g, float b, float a) {
    const float given[4] = {r, g, b, a};
    // A red of 1.5 is kept as 1 and one of -0.25 as 0, so a later query gives the clamped value
    // and not the one passed in.
    for (int i = 0; i < 4; ++i)
        shadow->clearColour[i] = given[i] < 0.0f ? 0.0f : given[i] > 1.0f ? 1.0f : given[i];
    shadow->clearColourKnown = true;
}

void GlCompatNoteScissor(GlCompatShadow* shadow, int x, int y, int width, int height) {
    if (width < 0 || height < 0) return;
    shadow->scissorBox[0] = x;
    shadow->scissorBox[1] = y;
    shadow->scissorBox[2] = width;
    shadow->scissorBox[3] = height;
    shadow->scissorKnown = true;
}

bool GlCompatAnswerFloats(const GlCompatShadow& shadow, unsigned pname, float* values) {
    if (pname == GL_COLOR_CLEAR_VALUE && shadow.clearColourKnown) {
        std::memcpy(values, shadow.clearColour, sizeof shadow.clearColour);
        return true;
    }
    if (pname == GL_SCISSOR_BOX && shadow.scissorKnown) {
        // Converted one by one because the box is kept as integers; values needs room for four
        // floats.
        for (int i = 0; i < 4; ++i) values[i] = float(shadow.scissorBox[i]);
        return true;
    }
    return false;
}

// The clear colour is not answered in integers: a query for it returns false and goes on to
// OpenGL.
bool GlCompatAnswerIntegers(const GlCompatShadow& shadow, unsigned pname, int* values) {
    if (pname == GL_SCISSOR_BOX && shadow.scissorKnown) {
        std::memcpy(values, shadow.scissorBox, sizeof shadow.scissorBox);
        return true;
    }
    return false;
}

int GlCompatTextureParameter(unsigned pname, int value) {
    const bool wrap = pname == GL_TEXTURE_WRAP_S || pname == GL_TEXTURE_WRAP_T || pname == 0x8072 /* R */;
    // The pname test matters: a value given for another parameter, such as a filter, passes
    // through unchanged.
    if (wrap && (value == GL_CLAMP || value == GL_CLAMP_TO_BORDER)) return GL_CLAMP_TO_EDGE;
    return value;
}

unsigned GlCompatQueryName(unsigned pname) {
    return pname == GL_MAX_RECTANGLE_TEXTURE_SIZE ? GL_MAX_TEXTURE_SIZE : pname;
}

const char* GlCompatVersionString(const char* webgl, char* out, size_t size) {
    // With a size of 0 there is no room even for the terminator, so out is not touched.
    if (size == 0) return out;
    out[0] = '\0';
    if (webgl == nullptr) return out;
    static const char prefix[] = "OpenGL ES ";
    // Without the terminator, so that the comparison covers the 10 characters of the prefix and
    // not the end of the string.
    const size_t prefixLength = sizeof prefix - 1;
    if (std::strncmp(webgl, prefix, prefixLength) == 0) {
        const char* number = webgl + prefixLength;
        size_t length = 0;
        while ((number[length] >= '0' && number[length] <= '9') || number[length] == '.') ++length;
        // A prefix with no number after it falls through to the plain copy below.
        if (length > 0) {
            // For "OpenGL ES 3.0 (WebGL 2.0)" length is 3, so "3.0" is written first and the whole
            // text follows in brackets.
            std::snprintf(out, size, "%.*s (%s)", int(length), number, webgl);
            return out;
        }
    }
    std::snprintf(out, size, "%s", webgl);
    return out;
}
