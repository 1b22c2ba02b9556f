// The OpenGL state, frame and matrix operations shared by the OpenGL-based display back-ends,
// the per-display gl_vars record with its variable table, and the debug writer.

#include <display/dm_gl.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/str.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "gl_fns.h"

using dmgl::gl;

namespace dmgl {

// The one table of OpenGL entry points, through which the operations here make their GL calls.
// load_functions has to fill it before any of them runs, because an entry not yet filled is a null
// pointer. State beyond it is per display: gl_vars hangs on m_vars, and dm_impl holds the sizes,
// clip bounds and debug level.
Functions gl;

// Looks up every entry even after a failure, so the table is filled as far as the lookup allows.
// The result is false if a single name was not found; missing, which may be null, then receives
// the first such name and is left untouched on success.
bool load_functions(void *(*lookup)(const char *), const char **missing) {
    bool ok = true;
// One expansion per listed function: the entry Clear, for example, is looked up as "glClear" and
// cast to its own signature. The test of ok keeps a later failure from overwriting the first
// reported name.
#define DMGL_LOAD(ret, name, args)                                                 \
    gl.name = reinterpret_cast<ret(*) args>(lookup("gl" #name));                   \
    if (!gl.name && ok) {                                                          \
        ok = false;                                                                \
        if (missing) *missing = "gl" #name;                                        \
    }
    DMGL_FUNCTIONS(DMGL_LOAD)
#undef DMGL_LOAD
    return ok;
}

// Appends to the display's log file, opening and closing it on each call so that the text is
// handed over before the next GL call. Without a file name, or when the file cannot be opened, the
// text goes to zu_log instead.
void debug_write(struct dm *dmp, const char *text) {
    const char *name = zu_vls_addr(&dmp->i->logfile);
    if (name && name[0]) {
        if (FILE *fp = std::fopen(name, "a")) {
            std::fputs(text, fp);
            std::fclose(fp);
            return;
        }
    }
    // The text is passed as an argument, not as the format, so a percent sign in it is printed
    // literally.
    zu_log("%s", text);
}

// Sets up materials for lines drawn while lighting is on. The wire colour is put in the emission
// term and the reflecting terms are black, so a line shows its full colour whatever the light's
// direction.
void line_materials(gl_vars *v) {
    static const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    gl.Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, v->wireColor);
    gl.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, black);
    gl.Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
    gl.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, black);
    // Only blending itself is switched off; transparency_on keeps its value, so later code can
    // still tell that transparency was requested.
    if (v->transparency_on) gl.Disable(GL_BLEND);
}

// Points the display's operation slots at the shared functions. SwapBuffers and drawString2D are
// not assigned here, which is why their callers in this code test them for null first.
void set_shared_operations(struct dm_impl *d) {
    d->drawBegin = gl_drawBegin;
    d->drawEnd = gl_drawEnd;
    d->hud_begin = gl_hud_begin;
    d->hud_end = gl_hud_end;
    d->loadMatrix = gl_loadMatrix;
    d->loadPMatrix = gl_loadPMatrix;
    d->popPMatrix = gl_popPMatrix;
    d->drawLine2D = gl_drawLine2D;
    d->drawLine3D = gl_drawLine3D;
    d->drawLines3D = gl_drawLines3D;
    d->drawPoint2D = gl_drawPoint2D;
    d->drawPoint3D = gl_drawPoint3D;
    d->drawPoints3D = gl_drawPoints3D;
    d->drawVList = gl_drawVList;
    d->drawVListHiddenLine = gl_drawVListHiddenLine;
    d->draw_data_axes = gl_draw_data_axes;
    d->draw = gl_draw;
    d->setFGColor = gl_setFGColor;
    d->setBGColor = gl_setBGColor;
    d->setLineAttr = gl_setLineAttr;
    d->setWinBounds = gl_setWinBounds;
    d->setLight = gl_setLight;
    d->getLight = gl_getLight;
    d->setTransparency = gl_setTransparency;
    d->getTransparency = gl_getTransparency;
    d->setDepthMask = gl_setDepthMask;
    d->setZBuffer = gl_setZBuffer;
    d->getZBuffer = gl_getZBuffer;
    d->setZClip = gl_setZClip;
    d->getZClip = gl_getZClip;
    d->setBound = gl_setBound;
    d->getBound = gl_getBound;
    d->setBoundFlag = gl_setBoundFlag;
    d->getBoundFlag = gl_getBoundFlag;
    d->dm_debug = gl_debug;
    d->dm_logfile = gl_logfile;
    d->beginDList = gl_beginDList;
    d->endDList = gl_endDList;
    d->drawDList = gl_drawDList;
    d->freeDLists = gl_freeDLists;
    d->genDLists = gl_genDLists;
    d->draw_display_list = gl_draw_display_list;
    d->getDisplayImage = gl_getDisplayImage;
    d->reshape = gl_reshape;
    d->get_internal = gl_get_internal;
    d->put_internal = gl_put_internal;
    d->fogHint = gl_fogHint;
    d->vparse = gl_vparse;
}

}  // namespace dmgl

using dmgl::debug_write;

namespace {

// Gives null for a missing display, a missing implementation or a record not yet created, so
// callers cover all three cases with one test.
gl_vars *mvars(struct dm *dmp) {
    return dmp && dmp->i ? static_cast<gl_vars *>(dmp->i->m_vars) : nullptr;
}

// OpenGL returns matrices column by column, so stepping the index by 4 prints mathematical rows:
// the first line shows m[0], m[4], m[8], m[12], with the x translation last.
void debug_matrix(struct dm *dmp, const char *label, GLenum which) {
    GLfloat m[16];
    gl.GetFloatv(which, m);
    struct zu_vls v = ZU_VLS_EMPTY;
    zu_vls_printf(&v, "%s", label);
    for (int r = 0; r < 4; r++)
        zu_vls_printf(&v, "   %g %g %g %g\n", m[r], m[r + 4], m[r + 8], m[r + 12]);
    debug_write(dmp, zu_vls_addr(&v));
    zu_vls_free(&v);
}

// Reports the state a second time at the end of an operation, only from debug level 4 up, the
// level at which gl_debug_print also dumps the matrices.
void debug_after(struct dm *dmp, const char *title) {
    if (dmp && dmp->i->debug > 3) {
        char buf[128];
        std::snprintf(buf, sizeof(buf), "%s after:", title);
        gl_debug_print(dmp, buf, dmp->i->debug);
    }
}

// Multiplies the orthographic box onto the current matrix. Callers must first select the
// projection matrix and load the identity, or the box would combine with the previous projection.
void ortho_view(gl_vars *v, double znear, double zfar) {
    gl.Ortho(-v->xlim_view, v->xlim_view, -v->ylim_view, v->ylim_view, znear, zfar);
}

}  // namespace

// The background: one flat colour when both are equal, else a vertical gradient.
void dmgl_clear_background(struct dm *dmp) {
    // The equality test uses the bytes in bg while drawing uses the floats in gl_vars;
    // gl_setBGColor writes both together and they must stay in step. The record must exist, since
    // v is not tested here.
    gl_vars *v = mvars(dmp);
    dm_impl *d = dmp->i;
    if (std::memcmp(d->bg[0], d->bg[1], 3) == 0) {
        gl.ClearColor(v->r, v->g, v->b, 0.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    // The gradient is an ordinary quad, so lighting must not tint it. It is drawn under its own
    // projection, and the matrices it replaces are not put back: a caller that needs a projection
    // afterwards loads it after this call, as gl_reshape does.
    gl.Disable(GL_LIGHTING);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(-1.0, 1.0, -1.0, 1.0, 1.0, -1.0);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    // With the depth test off the quad covers the whole window regardless of the depths left from
    // the last frame, and writes no depth itself.
    gl.Disable(GL_DEPTH_TEST);
    gl.Begin(GL_QUADS);
    // The first colour belongs to the two bottom corners and the second to the two top ones;
    // OpenGL interpolates between them up the window.
    gl.Color3f(v->r, v->g, v->b);
    gl.Vertex2f(-1.0f, -1.0f);
    gl.Vertex2f(1.0f, -1.0f);
    gl.Color3f(v->r2, v->g2, v->b2);
    gl.Vertex2f(1.0f, 1.0f);
    gl.Vertex2f(-1.0f, 1.0f);
    gl.End();
    if (v->lighting_on) gl.Enable(GL_LIGHTING);
    // Only depth is cleared here, because clearing colour too would erase the gradient just drawn.
    gl.Clear(GL_DEPTH_BUFFER_BIT);
    if (v->zbuffer_on) {
        gl.DepthFunc(GL_LEQUAL);
        gl.Enable(GL_DEPTH_TEST);
    }
}

extern "C" {

// Level 0 prints nothing, 1 and 2 print the title, 3 adds pending GL errors, and 4 or more also
// adds both matrices.
void gl_debug_print(struct dm *dmp, const char *title, int lvl) {
    if (!dmp || !dmp->i || !lvl) return;
    struct zu_vls v = ZU_VLS_EMPTY;
    zu_vls_printf(&v, "%s\n", title);
    debug_write(dmp, zu_vls_addr(&v));
    zu_vls_free(&v);
    if (lvl >= 4) {
        debug_matrix(dmp, "   MODELVIEW:\n", GL_MODELVIEW_MATRIX);
        debug_matrix(dmp, "   PROJECTION:\n", GL_PROJECTION_MATRIX);
    }
    if (lvl >= 3) {
        // glGetError hands out one recorded error per call and clears it, so the loop runs until
        // none is left. Code that checks for errors after this will not see the ones printed here.
        for (GLenum err = gl.GetError(); err != GL_NO_ERROR; err = gl.GetError()) {
            char buf[64];
            std::snprintf(buf, sizeof(buf), "   Error: %x\n", static_cast<unsigned>(err));
            debug_write(dmp, buf);
        }
    }
}

// Appends the values in storage order, four to a line, which are the rows of a row-major matrix
// such as gl_loadMatrix takes.
void gl_printmat(struct zu_vls *tmp_vls, const double *mat) {
    if (!tmp_vls || !mat) return;
    for (int k = 0; k < 16; k += 4)
        zu_vls_printf(tmp_vls, "%g %g %g %g\n", mat[k], mat[k + 1], mat[k + 2], mat[k + 3]);
}

// Also prints in storage order, so for a matrix read back from OpenGL each line is a column,
// unlike the output of debug_matrix.
void gl_printglmat(struct zu_vls *tmp_vls, const float *m) {
    if (!tmp_vls || !m) return;
    for (int k = 0; k < 16; k += 4)
        zu_vls_printf(tmp_vls, "   %g %g %g %g\n", m[k], m[k + 1], m[k + 2], m[k + 3]);
}

// Fills in non-zero defaults and makes no GL calls, so a flag such as transparency_on takes effect
// in OpenGL only once its setter runs. It does nothing unless gl_get_internal has created the
// record.
void glvars_init(struct dm *dmp) {
    gl_vars *v = mvars(dmp);
    if (!v) return;
    v->default_viewscale = 1000.0;
    v->xlim_view = 1.0;
    v->ylim_view = 1.0;
    const float amb[4] = {0.3f, 0.3f, 0.3f, 1.0f};
    // A fourth component of 0 makes this a directional light, shining from the +z side towards the
    // scene.
    const float pos[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    const float dif[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::memcpy(v->amb_three, amb, sizeof(amb));
    std::memcpy(v->light0_position, pos, sizeof(pos));
    std::memcpy(v->light0_diffuse, dif, sizeof(dif));
    v->transparency_on = 1;
    v->fast_wireframe = 0;
    v->fast_wireframe_active = 0;
    v->adaptive_zclip = 0;
    v->adaptive_zclip_factor = 2.0;
    v->adaptive_zclip_min = 100.0;
    v->adaptive_zclip_max = 5000.0;
}

// Creates the record once; a repeated call keeps the existing one and still returns 0. Zeroed
// memory means flags and modes start off until glvars_init or a setter changes them.
int gl_get_internal(struct dm *dmp) {
    if (!dmp || !dmp->i) return 1;
    if (!dmp->i->m_vars) {
        auto *v = static_cast<gl_vars *>(zu_calloc(1, sizeof(gl_vars), "gl_vars"));
        // The variable hooks receive only the gl_vars pointer, and this back pointer is how they
        // reach the display.
        v->display = dmp;
        zu_vls_init(&v->log);
        dmp->i->m_vars = v;
    }
    return 0;
}

int gl_put_internal(struct dm *dmp) {
    gl_vars *v = mvars(dmp);
    if (!v) return 0;
    // The string owns its own storage and must be released before the record that contains it.
    zu_vls_free(&v->log);
    v->display = nullptr;
    zu_free(v, "gl_vars");
    // Clearing the pointer makes mvars return null from here on, so a second call does nothing and
    // the guarded operations decline to run.
    dmp->i->m_vars = nullptr;
    return 0;
}

// Starts a frame: makes the context current, adjusts the depth range if asked, clears the back
// buffer and leaves any faceplate mode still active from before. The context must come first,
// since the later steps issue GL calls.
int gl_drawBegin(struct dm *dmp) {
    if (!dmp) return 1;
    if (dmp->i->debug) gl_debug_print(dmp, "gl_drawBegin", dmp->i->debug);
    if (dm_make_current(dmp) != 0) return 1;
    gl_vars *v = mvars(dmp);
    dm_impl *d = dmp->i;
    // The depth range follows the view scale only while "zclip" is off and the caller has supplied
    // a scale through vp.
    if (v && v->adaptive_zclip && !v->zclipping_on && d->vp) {
        double scale = std::fabs(*d->vp);
        // A scale of practically zero is replaced by 1 before the range is derived from it.
        if (scale < 1e-77) scale = 1.0;
        double half = v->adaptive_zclip_factor * scale;
        // With the defaults (factor 2, limits 100 and 5000) a scale of 500 gives 1000, a scale of
        // 10 gives 20 and is raised to 100, and a scale of 4000 gives 8000 and is cut to 5000.
        if (half < v->adaptive_zclip_min) half = v->adaptive_zclip_min;
        if (half > v->adaptive_zclip_max) half = v->adaptive_zclip_max;
        // The bounds are set again only if the near or far value really differs, which avoids
        // rebuilding the projection each frame. The x and y bounds are passed through unchanged.
        if (std::fabs(d->clipmin[2] + half) >= 1e-77 || std::fabs(d->clipmax[2] - half) >= 1e-77) {
            fastf_t w[6] = {d->clipmin[0], d->clipmax[0], d->clipmin[1], d->clipmax[1], -half, half};
            dm_set_win_bounds(dmp, w);
        }
    }
    // The background is cleared here or, when clear_buffer_after is set, in gl_drawEnd right after
    // the swap, so a frame is cleared once.
    if (v && !d->clear_buffer_after && v->doublebuffer) dmgl_clear_background(dmp);
    dm_hud_end(dmp);
    debug_after(dmp, "gl_drawBegin");
    return 0;
}

int gl_drawEnd(struct dm *dmp) {
    gl_vars *v = mvars(dmp);
    if (!v) return 1;
    if (dmp->i->debug) gl_debug_print(dmp, "gl_drawEnd", dmp->i->debug);
    if (v->lighting_on) {
        // OpenGL transforms a light position by the modelview matrix current at the time of the
        // call. Loading the identity first fixes the light relative to the eye, not the model.
        gl.MatrixMode(GL_MODELVIEW);
        gl.LoadIdentity();
        gl.Lightfv(GL_LIGHT0, GL_POSITION, v->light0_position);
    }
    if (v->doublebuffer) {
        // The swap has to precede the clear, or the finished frame would be wiped before being
        // shown.
        if (dmp->i->SwapBuffers) dmp->i->SwapBuffers(dmp);
        if (dmp->i->clear_buffer_after) dmgl_clear_background(dmp);
    }
    debug_after(dmp, "gl_drawEnd");
    return 0;
}

// Switches to the faceplate projection for overlay drawing, saving both matrices on their stacks
// for gl_hud_end to restore.
int gl_hud_begin(struct dm *dmp) {
    gl_vars *v = mvars(dmp);
    if (!v) return 1;
    if (dmp->i->debug) gl_debug_print(dmp, "gl_hud_begin", dmp->i->debug);
    // A second call while the mode is active must not push again, because gl_hud_end pops just
    // once.
    if (v->faceFlag) return 0;
    gl.MatrixMode(GL_PROJECTION);
    gl.PushMatrix();
    gl.LoadMatrixd(v->faceplate_mat);
    gl.MatrixMode(GL_MODELVIEW);
    gl.PushMatrix();
    gl.LoadIdentity();
    v->faceFlag = 1;
    // The overlay should appear in its plain colours, so fog and lighting pause; cueing_on and
    // lighting_on stay set, telling gl_hud_end what to turn back on.
    if (v->cueing_on) gl.Disable(GL_FOG);
    if (v->lighting_on) gl.Disable(GL_LIGHTING);
    return 0;
}

int gl_hud_end(struct dm *dmp) {
    gl_vars *v = mvars(dmp);
    if (!v) return 1;
    if (dmp->i->debug) gl_debug_print(dmp, "gl_hud_end", dmp->i->debug);
    if (dmp->i->debug > 3) {
        char buf[64];
        std::snprintf(buf, sizeof(buf), "faceFlag: %d\n", v->faceFlag);
        debug_write(dmp, buf);
    }
    // Without a matching begin there is nothing to pop, which lets gl_drawBegin call this at every
    // frame start.
    if (!v->faceFlag) return 0;
    gl.MatrixMode(GL_MODELVIEW);
    gl.PopMatrix();
    gl.MatrixMode(GL_PROJECTION);
    gl.PopMatrix();
    gl.MatrixMode(GL_MODELVIEW);
    v->faceFlag = 0;
    if (v->cueing_on) {
        // Fog is rebuilt from the current view scale. At the default scale of 1000 it ends at
        // 2200, and the density becomes fogdensity x 0.0005, so zooming out thins the fog in
        // proportion.
        const double scale = dmp->i->vp ? *dmp->i->vp : v->default_viewscale;
        gl.Enable(GL_FOG);
        gl.Fogf(GL_FOG_END, static_cast<GLfloat>(2.2 * scale));
        gl.Fogf(GL_FOG_DENSITY, static_cast<GLfloat>(v->fogdensity * 0.5 / scale));
        gl.Fogi(GL_FOG_MODE, dmp->i->perspective ? GL_EXP : GL_LINEAR);
    }
    if (v->lighting_on) gl.Enable(GL_LIGHTING);
    return 0;
}

// Loads a row-major model-to-view matrix as the modelview matrix. Eye 1 or 2 first selects the
// lower or upper band of a fixed stereo layout; any other value leaves the viewport alone.
int gl_loadMatrix(struct dm *dmp, fastf_t *mat, int which_eye) {
    if (!dmp || !mat) return 1;
    if (dmp->i->debug) {
        gl_debug_print(dmp, "gl_loadMatrix", dmp->i->debug);
        if (dmp->i->debug == 3) {
            struct zu_vls v = ZU_VLS_EMPTY;
            zu_vls_printf(&v, "gl_loadMatrix input matrix = \n");
            for (int c = 0; c < 4; c++)
                zu_vls_printf(&v, "%g %g %g %g\n", mat[c], mat[c + 4], mat[c + 8], mat[c + 12]);
            debug_write(dmp, zu_vls_addr(&v));
            zu_vls_free(&v);
        }
    }
    if (which_eye == 2) {
        // The upper band spans rows 532 to 1023 and the lower one 0 to 491, leaving 40 rows
        // between them. The scissor box matches because a viewport alone does not confine glClear.
        gl.Viewport(0, 532, 1280, 492);
        gl.Scissor(0, 532, 1280, 492);
    } else if (which_eye == 1) {
        gl.Viewport(0, 0, 1280, 492);
        gl.Scissor(0, 0, 1280, 492);
        if (dmp->i->drawString2D) dmp->i->drawString2D(dmp, "R", 0.986, 0.0, 0, 1);
    }
    GLfloat m[16];
    const double a = dmp->i->aspect;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            double e = mat[r * 4 + c];
            // Only the y row is scaled by width / height, compensating for a box that is equally
            // wide and high by default. In a 1000 x 500 window y doubles, so a square stays square
            // on screen.
            if (r == 1) e *= a;
            // Swapping the indices turns row-major input into OpenGL's column-major order: the y
            // translation in mat[7] (r = 1, c = 3) lands in m[13].
            m[c * 4 + r] = static_cast<GLfloat>(e);
        }
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    gl.LoadMatrixf(m);
    debug_after(dmp, "gl_loadMatrix");
    return 0;
}

// A null matrix selects the orthographic box with the stored clip depths. Either way the
// projection matrix stays the current one on return, so a caller must select modelview before
// changing it.
int gl_loadPMatrix(struct dm *dmp, const fastf_t *mat) {
    gl_vars *v = mvars(dmp);
    if (!v) return 1;
    if (dmp->i->debug) gl_debug_print(dmp, "gl_loadPMatrix", dmp->i->debug);
    gl.MatrixMode(GL_PROJECTION);
    if (!mat) {
        gl.LoadIdentity();
        ortho_view(v, dmp->i->clipmin[2], dmp->i->clipmax[2]);
        return 0;
    }
    GLfloat m[16];
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            double e = mat[r * 4 + c];
            // Entries 10 and 11 are the z scale and z offset of the third row; negating them
            // reverses the direction of depth that the caller's matrix produces. They end up in
            // m[10] and m[14].
            if (r * 4 + c == 10 || r * 4 + c == 11) e = -e;
            m[c * 4 + r] = static_cast<GLfloat>(e);
        }
    gl.LoadMatrixf(m);
    return 0;
}

// Drops the current projection in favour of the one saved beneath it, such as the copy
// gl_setWinBounds pushes. The projection stack stays selected afterwards.
void gl_popPMatrix(struct dm *dmp) {
    if (dmp && dmp->i->debug) gl_debug_print(dmp, "gl_popPMatrix", dmp->i->debug);
    gl.MatrixMode(GL_PROJECTION);
    gl.PopMatrix();
}

// Records the colour in every case, because line_materials reads wireColor later, and then sends
// it to OpenGL as a plain colour or as materials.
int gl_setFGColor(struct dm *dmp, unsigned char r, unsigned char g, unsigned char b, int strict,
                  fastf_t transparency) {
    gl_vars *v = mvars(dmp);
    if (!v) return 1;
    if (dmp->i->debug) gl_debug_print(dmp, "gl_setFGColor", dmp->i->debug);
    dmp->i->fg[0] = r;
    dmp->i->fg[1] = g;
    dmp->i->fg[2] = b;
    const float a = static_cast<float>(transparency);
    v->wireColor[0] = r / 255.0f;
    v->wireColor[1] = g / 255.0f;
    v->wireColor[2] = b / 255.0f;
    v->wireColor[3] = a;
    // With lighting off, or when the caller insists on the exact colour, no materials are derived
    // and the previous ones stay as they were.
    if (strict || !v->lighting_on) {
        gl.Color3ub(r, g, b);
        return 0;
    }
    // Scales the three colour channels but never the alpha. Full red with k = 0.6 gives a diffuse
    // red of 0.6, still with the requested transparency.
    auto scaled = [&](float *out, float k) {
        for (int n = 0; n < 3; n++) out[n] = v->wireColor[n] * k;
        out[3] = a;
    };
    scaled(v->ambientColor, 0.2f);
    scaled(v->specularColor, 0.2f);
    scaled(v->diffuseColor, 0.6f);
    // The two back-side colours are only stored here; they are not sent to OpenGL by this
    // function.
    scaled(v->backDiffuseColorDark, 0.3f);
    scaled(v->backDiffuseColorLight, 0.9f);
    gl.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, v->ambientColor);
    gl.Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, v->specularColor);
    gl.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, v->diffuseColor);
    return 0;
}

int gl_setBGColor(struct dm *dmp, unsigned char r, unsigned char g, unsigned char b,
                  unsigned char r2, unsigned char g2, unsigned char b2) {
    gl_vars *v = mvars(dmp);
    if (!v) return 1;
    if (dmp->i->debug) gl_debug_print(dmp, "gl_setBGColor", dmp->i->debug);
    dm_impl *d = dmp->i;
    d->bg[0][0] = r;
    d->bg[0][1] = g;
    d->bg[0][2] = b;
    d->bg[1][0] = r2;
    d->bg[1][1] = g2;
    d->bg[1][2] = b2;
    v->r = r / 255.0f;
    v->g = g / 255.0f;
    v->b = b / 255.0f;
    v->r2 = r2 / 255.0f;
    v->g2 = g2 / 255.0f;
    v->b2 = b2 / 255.0f;
    if (v->doublebuffer) {
        // Swaps and then clears, so that the buffer drawn next already has the new background.
        if (d->SwapBuffers) d->SwapBuffers(dmp);
        dmgl_clear_background(dmp);
    }
    return 0;
}

// Style 1 turns stippling on and any other value means a solid line. The stipple pattern itself is
// not set here.
int gl_setLineAttr(struct dm *dmp, int width, int style) {
    if (!dmp) return 1;
    if (dmp->i->debug) gl_debug_print(dmp, "gl_setLineAttr", dmp->i->debug);
    dmp->i->linewidth = width;
    dmp->i->linestyle = style;
    gl.LineWidth(static_cast<GLfloat>(width));
    if (style == 1)
        gl.Enable(GL_LINE_STIPPLE);
    else
        gl.Disable(GL_LINE_STIPPLE);
    return 0;
}

// Takes the bounds as xmin, xmax, ymin, ymax, zmin, zmax. All six are stored, but only the z pair
// shapes the projection; its width and height come from xlim_view and ylim_view.
int gl_setWinBounds(struct dm *dmp, fastf_t *w) {
    gl_vars *v = mvars(dmp);
    if (!v || !w) return 1;
    if (dmp->i->debug) gl_debug_print(dmp, "gl_setWinBounds", dmp->i->debug);
    dm_impl *d = dmp->i;
    d->clipmin[0] = w[0];
    d->clipmin[1] = w[2];
    d->clipmin[2] = w[4];
    d->clipmax[0] = w[1];
    d->clipmax[1] = w[3];
    d->clipmax[2] = w[5];
    GLint mode = GL_MODELVIEW;
    // The caller's matrix mode is remembered and put back, since the work below has to happen on
    // the projection stack.
    gl.GetIntegerv(GL_MATRIX_MODE, &mode);
    gl.MatrixMode(GL_PROJECTION);
    // The pop discards the old saved projection and the push saves the new one, so the stack depth
    // stays the same and a later gl_popPMatrix returns to the new bounds.
    gl.PopMatrix();
    gl.LoadIdentity();
    ortho_view(v, d->clipmin[2], d->clipmax[2]);
    gl.PushMatrix();
    gl.MatrixMode(static_cast<GLenum>(mode));
    return 0;
}

int gl_setLight(struct dm *dmp, int lighting_on) {
    gl_vars *v = mvars(dmp);
    if (!v) return 1;
    if (dmp->i->debug) gl_debug_print(dmp, "gl_setLight", dmp->i->debug);
    v->lighting_on = lighting_on;
    if (!lighting_on) {
        gl.Disable(GL_LIGHTING);
        return 0;
    }
    // Mode 1 is ordinary lighting; a higher mode also lights the back faces of polygons. The
    // light's position is not sent here but at each gl_drawEnd.
    if (lighting_on > 1) gl.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    gl.LightModelfv(GL_LIGHT_MODEL_AMBIENT, v->amb_three);
    gl.LightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_FALSE);
    gl.Lightfv(GL_LIGHT0, GL_DIFFUSE, v->light0_diffuse);
    gl.Lightfv(GL_LIGHT0, GL_SPECULAR, v->light0_diffuse);
    gl.Enable(GL_LIGHTING);
    gl.Enable(GL_LIGHT0);
    return 0;
}

int gl_getLight(struct dm *dmp) {
    gl_vars *v = mvars(dmp);
    if (!v) return 0;
    if (dmp->i->debug) gl_debug_print(dmp, "gl_setLight", dmp->i->debug);
    return v->lighting_on;
}

int gl_setTransparency(struct dm *dmp, int transparency_on) {
    gl_vars *v = mvars(dmp);
    if (!v) return 1;
    if (dmp->i->debug) gl_debug_print(dmp, "gl_setTransparency", dmp->i->debug);
    v->transparency_on = transparency_on;
    if (transparency_on) {
        gl.Enable(GL_BLEND);
        // Mixes by the incoming alpha: a value of 0.25 gives a quarter of the new colour and three
        // quarters of what is already there, so the drawing order matters.
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        gl.Disable(GL_BLEND);
    }
    return 0;
}

int gl_getTransparency(struct dm *dmp) {
    gl_vars *v = mvars(dmp);
    return v ? v->transparency_on : 0;
}

// Controls only whether depths are written; whether they are tested is the business of
// gl_setZBuffer.
int gl_setDepthMask(struct dm *dmp, int depthMask_on) {
    if (!dmp) return 1;
    if (dmp->i->debug) gl_debug_print(dmp, "gl_setDepthMask", dmp->i->debug);
    dmp->i->depth_mask = depthMask_on;
    gl.DepthMask(depthMask_on ? GL_TRUE : GL_FALSE);
    return 0;
}

int gl_setZBuffer(struct dm *dmp, int zbuffer_on) {
    gl_vars *v = mvars(dmp);
    if (!v) return 1;
    if (dmp->i->debug) gl_debug_print(dmp, "gl_setZBuffer", dmp->i->debug);
    // A display without a depth buffer forces the flag to 0, so gl_getZBuffer reports what is in
    // effect and not what was asked for.
    v->zbuffer_on = v->zbuf ? zbuffer_on : 0;
    if (v->zbuffer_on) {
        gl.DepthFunc(GL_LEQUAL);
        gl.Enable(GL_DEPTH_TEST);
    } else {
        gl.Disable(GL_DEPTH_TEST);
    }
    return 0;
}

int gl_getZBuffer(struct dm *dmp) {
    gl_vars *v = mvars(dmp);
    return v ? v->zbuffer_on : 0;
}

// Only stores the flag, which gl_drawBegin consults; the clip bounds themselves change through
// gl_zclip_hook or gl_setWinBounds.
int gl_setZClip(struct dm *dmp, int zclip) {
    gl_vars *v = mvars(dmp);
    if (!v) return 1;
    v->zclipping_on = zclip;
    return 0;
}

int gl_getZClip(struct dm *dmp) {
    gl_vars *v = mvars(dmp);
    return v ? v->zclipping_on : 0;
}

int gl_setBound(struct dm *dmp, double bound) {
    gl_vars *v = mvars(dmp);
    if (!v) return 1;
    v->bound = bound;
    return 0;
}

double gl_getBound(struct dm *dmp) {
    gl_vars *v = mvars(dmp);
    return v ? v->bound : 0.0;
}

int gl_setBoundFlag(struct dm *dmp, int bound) {
    gl_vars *v = mvars(dmp);
    if (!v) return 1;
    v->boundFlag = bound;
    return 0;
}

int gl_getBoundFlag(struct dm *dmp) {
    gl_vars *v = mvars(dmp);
    return v ? v->boundFlag : 0;
}

int gl_debug(struct dm *dmp, int lvl) {
    if (!dmp) return 1;
    dmp->i->debug = lvl;
    return 0;
}

int gl_logfile(struct dm *dmp, const char *filename) {
    if (!dmp) return 1;
    // A null name is stored as an empty one, which sends debug_write back to zu_log.
    zu_vls_sprintf(&dmp->i->logfile, "%s", filename ? filename : "");
    return 0;
}

// Adopts a new window size. The context must be current, and height must not be 0 because the
// aspect ratio divides by it.
int gl_reshape(struct dm *dmp, int width, int height) {
    gl_vars *v = mvars(dmp);
    if (!v) return 1;
    if (dmp->i->debug) gl_debug_print(dmp, "gl_reshape", dmp->i->debug);
    dm_impl *d = dmp->i;
    d->width = width;
    d->height = height;
    d->aspect = static_cast<double>(width) / static_cast<double>(height);
    if (d->debug > 1) {
        char buf[64];
        std::snprintf(buf, sizeof(buf), "width = %d, height = %d\n", width, height);
        debug_write(dmp, buf);
    }
    GLint mode = GL_MODELVIEW;
    // Read before the background is drawn, because a gradient background changes the matrix mode.
    gl.GetIntegerv(GL_MATRIX_MODE, &mode);
    gl.Viewport(0, 0, width, height);
    dmgl_clear_background(dmp);
    // Comes after the background for the same reason: a gradient leaves its own projection behind,
    // which this replaces.
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    ortho_view(v, d->clipmin[2], d->clipmax[2]);
    gl.MatrixMode(static_cast<GLenum>(mode));
    return 0;
}

void gl_fogHint(struct dm *dmp, int fastfog) {
    gl_vars *v = mvars(dmp);
    if (!v) return;
    v->fastfog = fastfog;
    gl.Hint(GL_FOG_HINT, fastfog ? GL_FASTEST : GL_NICEST);
}

/* ---- Hooks of the variable table ---- */

#define GL_HOOK_ARGS \
    const struct zu_structparse *sdp, const char *name, void *base, const char *value, void *data
// Hands the hook's arguments on unchanged. It refers to the parameter names in GL_HOOK_ARGS, so
// the two macros must be changed together.
#define GL_HOOK_FORWARD dm_generic_hook(sdp, name, base, value, data)

// Like the other hooks, it relies on the new value already being in the record when it runs and
// reads the field instead of parsing the value text.
void gl_colorchange(GL_HOOK_ARGS) {
    auto *v = static_cast<gl_vars *>(base);
    if (v->cueing_on)
        gl.Enable(GL_FOG);
    else
        gl.Disable(GL_FOG);
    GL_HOOK_FORWARD;
}

void gl_zclip_hook(GL_HOOK_ARGS) {
    auto *v = static_cast<gl_vars *>(base);
    struct dm *dmp = v->display;
    // With clipping off the depth range is -2048 to 2047; with it on, the range narrows to -1 to
    // 1. The x and y bounds are the same in both cases.
    fastf_t bounds[6] = {-2048.0, 2047.0, -2048.0, 2047.0, -2048.0, 2047.0};
    if (v->zclipping_on) {
        bounds[4] = -1.0;
        bounds[5] = 1.0;
    }
    dm_make_current(dmp);
    dm_set_win_bounds(dmp, bounds);
    GL_HOOK_FORWARD;
}

void gl_zbuffer_hook(GL_HOOK_ARGS) {
    auto *v = static_cast<gl_vars *>(base);
    dm_make_current(v->display);
    // Goes through the display's setter, so a request of 1 can come back as 0 in the field if
    // has_zbuf is 0.
    dm_set_zbuffer(v->display, v->zbuffer_on);
    GL_HOOK_FORWARD;
}

void gl_lighting_hook(GL_HOOK_ARGS) {
    auto *v = static_cast<gl_vars *>(base);
    dm_make_current(v->display);
    dm_set_light(v->display, v->lighting_on);
    GL_HOOK_FORWARD;
}

// Keeps the request and its outcome apart: fast_wireframe holds what the user set, while
// fast_wireframe_active becomes 1 only if the display is also named "rarizi". On another display a
// request of 1 leaves it at 0.
void gl_fast_wireframe_hook(GL_HOOK_ARGS) {
    GL_HOOK_FORWARD;
    auto *v = static_cast<gl_vars *>(base);
    struct dm *dmp = v->display;
    v->fast_wireframe_active = dmp && dmp->i && dmp->i->name && v->fast_wireframe &&
                                       std::strcmp(dmp->i->name, "rarizi") == 0
                                   ? 1
                                   : 0;
}

void gl_transparency_hook(GL_HOOK_ARGS) {
    auto *v = static_cast<gl_vars *>(base);
    dm_make_current(v->display);
    dm_set_transparency(v->display, v->transparency_on);
    GL_HOOK_FORWARD;
}

void gl_fog_hook(GL_HOOK_ARGS) {
    auto *v = static_cast<gl_vars *>(base);
    dm_fogHint(v->display, v->fastfog);
    GL_HOOK_FORWARD;
}

void gl_logfile_hook(GL_HOOK_ARGS) {
    auto *v = static_cast<gl_vars *>(base);
    // Copies the "log" variable to the display's own log name, the one debug_write reads. A name
    // set through gl_logfile directly does not travel back to this variable.
    dm_logfile(v->display, zu_vls_addr(&v->log));
    GL_HOOK_FORWARD;
}

void gl_bound_hook(GL_HOOK_ARGS) { GL_HOOK_FORWARD; }
void gl_bound_flag_hook(GL_HOOK_ARGS) { GL_HOOK_FORWARD; }
void gl_debug_hook(GL_HOOK_ARGS) { GL_HOOK_FORWARD; }

// For variables that need no immediate GL call because they are read when next used, such as the
// fog density in gl_hud_end or the adaptive limits in gl_drawBegin.
static void generic_only(GL_HOOK_ARGS) { GL_HOOK_FORWARD; }

// Ties a variable name to a gl_vars field by its offset. The format must match the field's type:
// %d for int, %g for double and %V for zu_vls; changing a field's type means changing its format
// too.
#define GL_VAR(fmt, key, field, hook) \
    {fmt, 1, key, offsetof(gl_vars, field), hook, nullptr, nullptr}

// Offsets are relative to a gl_vars, so the table must be used with that record as its base. The
// entry with a null name closes the list and has to stay last.
const struct zu_structparse gl_vparse[] = {
    GL_VAR("%d", "depthcue", cueing_on, gl_colorchange),
    GL_VAR("%d", "zclip", zclipping_on, gl_zclip_hook),
    GL_VAR("%d", "zbuffer", zbuffer_on, gl_zbuffer_hook),
    GL_VAR("%d", "lighting", lighting_on, gl_lighting_hook),
    GL_VAR("%d", "fast_wireframe", fast_wireframe, gl_fast_wireframe_hook),
    GL_VAR("%d", "transparency", transparency_on, gl_transparency_hook),
    GL_VAR("%d", "fastfog", fastfog, gl_fog_hook),
    GL_VAR("%g", "density", fogdensity, generic_only),
    GL_VAR("%d", "has_zbuf", zbuf, generic_only),
    GL_VAR("%d", "has_rgb", rgb, generic_only),
    GL_VAR("%d", "has_doublebuffer", doublebuffer, generic_only),
    GL_VAR("%d", "depth", depth, generic_only),
    GL_VAR("%V", "log", log, gl_logfile_hook),
    GL_VAR("%g", "bound", bound, gl_bound_hook),
    GL_VAR("%d", "useBound", boundFlag, gl_bound_flag_hook),
    GL_VAR("%d", "adaptive_zclip", adaptive_zclip, generic_only),
    GL_VAR("%g", "adaptive_zclip_factor", adaptive_zclip_factor, generic_only),
    GL_VAR("%g", "adaptive_zclip_min", adaptive_zclip_min, generic_only),
    GL_VAR("%g", "adaptive_zclip_max", adaptive_zclip_max, generic_only),
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
};

}  // extern "C"
