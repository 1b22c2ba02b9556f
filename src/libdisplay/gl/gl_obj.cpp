// Drawing of one scene object on an OpenGL-based display: meshes with level of detail,
// level-of-detail line drawings of combinations and ordinary vector lists, the first two
// compiled into display lists when memory allows, the last with a fast wireframe path that
// rasterises lines straight into the software rasteriser's colour buffer.

#include <display/dm_gl.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/env.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zv/lod.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/vlist.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>

#include "gl_fns.h"

using dmgl::gl;

namespace {

// Replaces the system memory figure when set through gl_set_memory_query; while it is null,
// half_memory asks zu_mem instead.
long long (*memory_query)(void) = nullptr;

// The mode each compiled list was built in, keyed by its object.
std::map<const struct zv_scene_obj *, int> &list_modes() {
    // Local static, so the map is built on the first call and then shared by each list function
    // here; begin_list adds entries and delete_list removes them.
    static std::map<const struct zv_scene_obj *, int> modes;
    return modes;
}

// Null when the display or its implementation record is missing; gl_draw_obj turns that into a
// return of 1 before any OpenGL call.
gl_vars *mvars(struct dm *dmp) {
    return dmp && dmp->i ? static_cast<gl_vars *>(dmp->i->m_vars) : nullptr;
}

// Half the available memory, or 0 when it is unknown.
long long half_memory() {
    long long avail = 0;
    if (memory_query) {
        avail = memory_query();
    } else {
        size_t sz = 0;
        // A failed zu_mem leaves avail at 0, which callers read as "do not compile a list", so an
        // unknown amount of memory leads to immediate drawing.
        if (zu_mem(ZU_MEM_AVAIL, &sz) == 0) avail = static_cast<long long>(sz);
    }
    return avail > 0 ? avail / 2 : 0;
}

// An object without settings draws in mode 0, as lines, and the next function gives it an alpha of
// 1.0.
int obj_mode(const struct zv_scene_obj *s) { return s->settings ? s->settings->draw_mode : 0; }
double obj_alpha(const struct zv_scene_obj *s) { return s->settings ? s->settings->transparency : 1.0; }

// Loads model-to-view times the object's own matrix, so the object's vertices can be sent in its
// local coordinates. Whoever calls this must load the plain view matrix again afterwards.
void load_obj_matrix(struct dm *dmp, struct zv_scene_obj *s) {
    mat_t m;
    zn_mat_mul(m, s->view->gv_model2view, s->matrix);
    dm_loadmatrix(dmp, m, 0);
}

void load_view_matrix(struct dm *dmp, struct zv_scene_obj *s) {
    mat_t m;
    MAT_COPY(m, s->view->gv_model2view);
    dm_loadmatrix(dmp, m, 0);
}

// The lists hold no object matrix, so it is loaded around each call; a moved object or a changed
// view needs no recompiling. The plain view matrix is current again on return.
void call_list(struct dm *dmp, struct zv_scene_obj *s) {
    load_obj_matrix(dmp, s);
    gl.CallList(static_cast<GLuint>(s->dlist));
    load_view_matrix(dmp, s);
}

// Callers skip this for objects with illum set, which therefore keep the foreground colour already
// in force.
void white(struct dm *dmp, struct zv_scene_obj *s) { dm_set_fg(dmp, 255, 255, 255, 0, obj_alpha(s)); }

// Erasing the mode entry together with the list matters because the map is keyed by address:
// another object later placed at the same address would otherwise inherit a mode. Works on an
// object that has no list.
void delete_list(struct zv_scene_obj *s) {
    if (s->dlist) gl.DeleteLists(static_cast<GLuint>(s->dlist), 1);
    s->dlist = 0;
    list_modes().erase(s);
}

// Deletes the lists of all descendants first, then the object's own, and returns the list number
// it held, 0 if it had none or s is null. Needs the OpenGL context that owns the lists to be
// current, since DeleteLists acts on the current one.
int cleanup(struct zv_scene_obj *s) {
    if (!s) return 0;
    zu_log("dlist cleanup\n");
    for (int64_t k = 0; k < s->children.count; k++)
        cleanup(static_cast<struct zv_scene_obj *>(ZU_PTBL_GET(&s->children, k)));
    const int old = s->dlist;
    delete_list(s);
    s->stale = 0;
    return old;
}

void cleanup_cb(struct zv_scene_obj *s) { cleanup(s); }

// Starts compiling a new list for s in `mode`.
void begin_list(struct zv_scene_obj *s, int mode) {
    s->dlist = static_cast<int>(gl.GenLists(1));
    list_modes()[s] = mode;
    // Registers the cleanup with the object, so that the list and its map entry can go when the
    // object does.
    s->free_callback = cleanup_cb;
    // GL_COMPILE records without drawing, so the caller must finish with EndList and then use
    // call_list to put anything on screen.
    gl.NewList(static_cast<GLuint>(s->dlist), GL_COMPILE);
}

// A list with no recorded mode counts as a mismatch, so it is rebuilt instead of being drawn in an
// unknown style.
bool list_built_in(const struct zv_scene_obj *s, int mode) {
    auto it = list_modes().find(s);
    return it != list_modes().end() && it->second == mode;
}

bool valid_face(const zv_mesh_lod *lod, int f) {
    for (int c = 0; c < 3; c++) {
        // Faces are stored as three consecutive point indices, so face 2 uses entries 6, 7 and 8.
        // With 4 points, indices 0 to 3 pass and 4 is refused, which keeps the drawing loops
        // inside the point array.
        const int idx = lod->faces[3 * f + c];
        if (idx < 0 || idx >= lod->point_count) return false;
    }
    return true;
}

// Draws from an existing list when its mode still matches, otherwise compiles a new one or, if
// memory is short or unknown, sends the faces directly. Returns 0 when drawn and 1 when there is
// no data or the mode is above 1.
int draw_mesh(struct dm *dmp, gl_vars *v, struct zv_scene_obj *s) {
    auto *lod = static_cast<zv_mesh_lod *>(s->draw_data);
    if (!lod) return 1;
    // The list, settings and stale flag are taken from the object the mesh data names, which may
    // differ from the one passed in; s is the fallback.
    struct zv_scene_obj *owner = lod->scene_obj ? lod->scene_obj : s;
    const int mode = obj_mode(owner);
    if (mode > 1) return 1;
    GLfloat lineWidth = 1.0f;
    gl.GetFloatv(GL_LINE_WIDTH, &lineWidth);
    if (dmp->i->debug) gl_debug_print(dmp, "gl_draw_tri", dmp->i->debug);

    if (owner->stale) {
        delete_list(owner);
        // Rebuilding needs the face and point data, which may have been released after an earlier
        // compile. The level is then requested again, and lod is read afresh because the draw data
        // pointer may have changed.
        if (!lod->face_count || !lod->point_count) {
            const int level = zv_mesh_lod_level(owner, -1, 0);
            zv_mesh_lod_level(owner, level, 1);
            lod = static_cast<zv_mesh_lod *>(owner->draw_data ? owner->draw_data : s->draw_data);
            if (!lod) return 1;
        }
    }
    static const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (mode == 1) {
        if (!owner->illum) white(dmp, owner);
        if (v->lighting_on) {
            // Line drawing puts the wire colour into the emission term; without resetting it to
            // black, shaded triangles would glow in that colour.
            gl.Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
            gl.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, v->ambientColor);
            gl.Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, v->specularColor);
            gl.Materialfv(GL_FRONT, GL_DIFFUSE, v->diffuseColor);
            // The value of lighting_on picks the back-face colour: 1 leaves the back as it was, 2
            // repeats the front colour, 3 uses the dark variant and other values the light one.
            if (v->lighting_on == 2) gl.Materialfv(GL_BACK, GL_DIFFUSE, v->diffuseColor);
            else if (v->lighting_on == 3) gl.Materialfv(GL_BACK, GL_DIFFUSE, v->backDiffuseColorDark);
            else if (v->lighting_on != 1) gl.Materialfv(GL_BACK, GL_DIFFUSE, v->backDiffuseColorLight);
            if (v->transparency_on) {
                gl.Enable(GL_BLEND);
                gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            }
        }
    } else {
        if (!owner->illum) white(dmp, owner);
        if (v->lighting_on) dmgl::line_materials(v);
    }

    if (owner->dlist) {
        if (list_built_in(owner, mode)) {
            call_list(dmp, owner);
            gl.LineWidth(lineWidth);
            if (v->transparency_on) gl.Disable(GL_BLEND);
            return 0;
        }
        // The list was compiled for the other mode, for instance as outlines when shaded triangles
        // are now wanted, so it is dropped and the code below starts again.
        delete_list(owner);
    }

    const long long half = half_memory();
    // Three vertices per face at 24 bytes (three doubles) each, widened before multiplying so
    // large meshes do not overflow an int. A million faces give 72,000,000 bytes; with
    // 8,000,000,000 available, half is 4,000,000,000 and the list is compiled.
    const long long size = static_cast<long long>(lod->face_count) * 3 * 24;
    const bool compile = !owner->dlist && half >= 1 && size < half;
    if (!compile) {
        zu_log("Not using dlist\n");
        // Immediate drawing needs the object matrix now; a compiled list gets it later from
        // call_list.
        load_obj_matrix(dmp, owner);
    } else {
        begin_list(owner, mode);
    }

    GLboolean twoSided = GL_FALSE;
    if (mode == 1) {
        // State queries run at once even while a list is being compiled, so twoSided holds the
        // setting from before the change on the next line and can be put back at the end.
        gl.GetBooleanv(GL_LIGHT_MODEL_TWO_SIDE, &twoSided);
        gl.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
        gl.Begin(GL_TRIANGLES);
        // Normals come from orig_points when present while the vertices sent come from points, so
        // shading follows the original shape even if the drawn points differ. The same indices
        // address both arrays.
        const point_t *np = lod->orig_points ? lod->orig_points : lod->points;
        for (int f = 0; f < lod->face_count; f++) {
            if (!valid_face(lod, f)) {
                zu_log("bad face %d - skipping\n", f);
                continue;
            }
            const int *idx = &lod->faces[3 * f];
            const fastf_t *A = np[idx[0]], *B = np[idx[1]], *C = np[idx[2]];
            vect_t ab = {A[0] - B[0], A[1] - B[1], A[2] - B[2]};
            vect_t ac = {A[0] - C[0], A[1] - C[1], A[2] - C[2]};
            // Cross product of A-B and A-C, which points towards the side from which A, B, C run
            // counter-clockwise. For A=(0,0,0), B=(1,0,0), C=(0,1,0) it gives (0,0,1).
            vect_t n = {ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2],
                        ab[0] * ac[1] - ab[1] * ac[0]};
            const double sq = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
            // A triangle with practically no area gets a zero normal, since dividing by its length
            // would yield infinities or NaN. A normal already within 2^-23 of unit squared length
            // is left alone; one of (0,0,4) has sq 16 and is divided by 4.
            if (std::sqrt(sq) < 0x1p-52) {
                n[0] = n[1] = n[2] = 0.0;
            } else if (std::fabs(sq - 1.0) > 0x1p-23) {
                const double len = std::sqrt(sq);
                n[0] /= len;
                n[1] /= len;
                n[2] /= len;
            }
            gl.Normal3dv(n);
            for (int c = 0; c < 3; c++) gl.Vertex3dv(lod->points[idx[c]]);
        }
        gl.End();
    } else {
        for (int f = 0; f < lod->face_count; f++) {
            if (!valid_face(lod, f)) {
                zu_log("bad face %d - skipping\n", f);
                continue;
            }
            const int *idx = &lod->faces[3 * f];
            gl.Begin(GL_LINE_STRIP);
            // The index wraps through 0, 1, 2, 0, so the fourth vertex closes the triangle's
            // outline.
            for (int c = 0; c < 4; c++) gl.Vertex3dv(lod->points[idx[c % 3]]);
            gl.End();
        }
    }

    if (compile) {
        gl.EndList();
        owner->stale = 0;
        // The finished list carries its own copy of the vertices, so the mesh arrays can be
        // released once they exceed a hundredth of half the memory. In the example above that
        // limit is 40,000,000 bytes, and 72,000,000 exceeds it. This must stay after EndList, as
        // the loops read those arrays.
        if (half / 100 < size) zv_mesh_lod_memshrink(owner);
        dm_fire_dlist_sensors(dmp);
        call_list(dmp, owner);
    }
    if (mode == 1) {
        if (v->lighting_on && v->transparency_on) gl.Disable(GL_BLEND);
        gl.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, twoSided);
    } else if (v->transparency_on) {
        gl.Disable(GL_BLEND);
    }
    gl.LineWidth(lineWidth);
    // Undoes the object matrix loaded for immediate drawing; with a list, call_list has already
    // restored the view.
    if (!owner->dlist) load_view_matrix(dmp, owner);
    return 0;
}

size_t chunk_count(struct zu_list *head) {
    size_t n = 0;
    // Stops at a null link as well as at the head, so a list that was never initialised counts as
    // empty.
    for (struct zu_list *p = head->forw; p && p != head; p = p->forw) n++;
    return n;
}

int draw_csg(struct dm *dmp, gl_vars *v, struct zv_scene_obj *s) {
    // These objects are drawn as lines and points only; any other mode is refused before state is
    // touched.
    if (obj_mode(s) != 0) return 1;
    GLfloat pointSize = 1.0f, lineWidth = 1.0f;
    gl.GetFloatv(GL_POINT_SIZE, &pointSize);
    gl.GetFloatv(GL_LINE_WIDTH, &lineWidth);
    if (dmp->i->debug) gl_debug_print(dmp, "gl_csg_lod", dmp->i->debug);
    if (s->stale) delete_list(s);
    if (!s->illum) white(dmp, s);
    if (v->lighting_on) dmgl::line_materials(v);
    if (s->dlist) {
        if (list_built_in(s, 0)) {
            call_list(dmp, s);
            gl.LineWidth(lineWidth);
            return 0;
        }
        delete_list(s);
    }
    const long long half = half_memory();
    const long long size = static_cast<long long>(chunk_count(&s->vlist)) * 24;
    const bool compile = !s->dlist && half >= 1 && size < half;
    if (!compile) {
        zu_log("Not using dlist\n");
        load_obj_matrix(dmp, s);
    } else {
        begin_list(s, 0);
        zu_log("gen_dlist: %d\n", s->dlist);
    }
    // Tracks whether a Begin is pending. OpenGL does not allow one Begin inside another, so each
    // move and each point closes the previous group first, and the last group is closed after the
    // loop.
    bool open = false;
    GLfloat size_now = -1.0f;
    struct zu_list *head = &s->vlist;
    for (struct zu_list *p = head->forw; p && p != head; p = p->forw) {
        auto *tvp = reinterpret_cast<struct zv_vlist *>(p);
        // Clamps the used count to the chunk's capacity, so a corrupt count cannot read past the
        // arrays.
        const size_t n = tvp->nused < ZV_VLIST_CHUNK ? tvp->nused : ZV_VLIST_CHUNK;
        for (size_t k = 0; k < n; k++) {
            const fastf_t *pt = tvp->pt[k];
            switch (tvp->cmd[k]) {
                case ZV_VLIST_LINE_MOVE:
                    if (open) gl.End();
                    gl.Begin(GL_LINE_STRIP);
                    open = true;
                    gl.Vertex3dv(pt);
                    break;
                case ZV_VLIST_LINE_DRAW: gl.Vertex3dv(pt); break;
                case ZV_VLIST_POINT_DRAW:
                    if (open) gl.End();
                    if (size_now > 0) gl.PointSize(size_now);
                    gl.Begin(GL_POINTS);
                    open = true;
                    gl.Vertex3dv(pt);
                    break;
                case ZV_VLIST_POINT_SIZE:
                    // A size command carries its value in the first coordinate. It is kept in
                    // size_now and applied again before later points; the initial -1 means no size
                    // has been given.
                    size_now = static_cast<GLfloat>(pt[0]);
                    if (size_now > 0) gl.PointSize(size_now);
                    break;
                default: break;
            }
        }
    }
    if (open) gl.End();
    if (compile) {
        gl.EndList();
        s->stale = 0;
        if (half / 100 < size) {
            struct zu_list gone;
            ZU_LIST_INIT(&gone);
            // The list now holds the geometry, so the chunks are handed to the object's free list
            // if it has one, or else to the local list that is cleaned up below. Taking the first
            // chunk each time ends when the head points to itself; a null link would make that
            // impossible, hence the abort.
            while (head->forw != head) {
                struct zu_list *p = head->forw;
                if (!p || !p->forw || !p->back) zu_bomb("gl_draw_obj: null link in the vlist chain\n");
                zu_list_dequeue(p);
                zu_list_append(s->vlfree ? s->vlfree : &gone, p);
            }
            // Chunks may lie in the regions the vector lists cut them from: only the list code
            // frees them
            zv_vlist_cleanup(&gone);
            s->vlist_len = 0;
        }
        dm_fire_dlist_sensors(dmp);
        call_list(dmp, s);
    }
    if (v->lighting_on && v->transparency_on) gl.Disable(GL_BLEND);
    gl.PointSize(pointSize);
    gl.LineWidth(lineWidth);
    if (!s->dlist) load_view_matrix(dmp, s);
    return 0;
}

struct Pixel {
    int64_t col, row;
};

void plot(unsigned char *buf, int width, int height, int64_t col, int64_t row,
          const unsigned char *fg) {
    // Pixels outside the window are dropped here, so a write cannot leave the buffer.
    if (col < 0 || row < 0 || col >= width || row >= height) return;
    // Row 0 is the top of the window but the last row in memory, at four bytes per pixel. In a 4
    // by 3 window, column 1 of row 0 starts at byte 4 * (1 + 4 * 2) = 36.
    unsigned char *p = buf + 4 * (col + static_cast<int64_t>(width) * (height - 1 - row));
    p[0] = fg[0];
    p[1] = fg[1];
    p[2] = fg[2];
    p[3] = 255;
}

// One bit per window side: 1 left, 2 right, 4 above row 0, 8 beyond the last row. Zero means
// inside, and a bit shared by both ends means the whole segment lies off that side.
int outcode(const Pixel &p, int width, int height) {
    int c = 0;
    if (p.col < 0) c |= 1;
    if (p.col >= width) c |= 2;
    if (p.row < 0) c |= 4;
    if (p.row >= height) c |= 8;
    return c;
}

// Keeps a zero difference from becoming a divisor.
int64_t nz(int64_t d) { return d == 0 ? 1 : d; }

// Cohen-Sutherland clipping to the window; false when nothing remains.
bool clip_segment(Pixel &a, Pixel &b, int width, int height) {
    // Each pass moves one outside end onto a window edge; the bound ensures termination should
    // integer rounding keep an end outside.
    for (int guard = 0; guard < 64; guard++) {
        const int ca = outcode(a, width, height), cb = outcode(b, width, height);
        if (!ca && !cb) return true;
        if (ca & cb) return false;
        Pixel &o = ca ? a : b;
        const int c = ca ? ca : cb;
        const int64_t dx = b.col - a.col, dy = b.row - a.row;
        if (c & 8) {
            const int64_t r = height - 1;
            // The formula reads a even when o is a, so the coordinate being solved for is stored
            // first and the edge value second; swapping the two would make the offset zero. The
            // same order holds in the other branches.
            o.col = a.col + dx * (r - a.row) / nz(dy);
            o.row = r;
        } else if (c & 4) {
            o.col = a.col + dx * (0 - a.row) / nz(dy);
            o.row = 0;
        } else if (c & 2) {
            const int64_t col = width - 1;
            o.row = a.row + dy * (col - a.col) / nz(dx);
            o.col = col;
        } else {
            // In a 100 by 100 window, a=(-50,10) and b=(50,60) give dx 100 and dy 50, so a becomes
            // row 10 + 50 * 50 / 100 = 35 at column 0.
            o.row = a.row + dy * (0 - a.col) / nz(dx);
            o.col = 0;
        }
    }
    return false;
}

// Integer line drawing for all directions, with both ends included; equal ends give one pixel.
// From (0,0) to (3,1) the error starts at 2 and the pixels are (0,0), (1,0), (2,1) and (3,1).
// Clipping beforehand keeps the number of steps within the window's size.
void bresenham(Pixel a, const Pixel &b, unsigned char *buf, int width, int height,
               const unsigned char *fg) {
    const int64_t dx = b.col > a.col ? b.col - a.col : a.col - b.col;
    const int64_t dy = b.row > a.row ? b.row - a.row : a.row - b.row;
    const int sx = a.col < b.col ? 1 : -1, sy = a.row < b.row ? 1 : -1;
    int64_t err = dx - dy;
    for (;;) {
        plot(buf, width, height, a.col, a.row, fg);
        if (a.col == b.col && a.row == b.row) break;
        const int64_t e = 2 * err;
        if (e >= -dy) {
            err -= dy;
            a.col += sx;
        }
        if (e <= dx) {
            err += dx;
            a.row += sy;
        }
    }
}

// Pixels of a projected point; false when they are not finite or out of any usable range.
bool to_pixel(double X, double Y, int width, int height, Pixel *p) {
    // Maps view units from -2048 to 2048 onto the window, with Y pointing up and rows counting
    // down. At 800 by 600, the origin becomes column 400, row 300.
    const double c = (X / 4096.0 + 0.5) * width;
    const double r = (0.5 - Y / 4096.0) * height;
    if (!std::isfinite(c) || !std::isfinite(r)) return false;
    // Far outside the window the clipper's products would overflow; such ends are pulled in
    // along the same line before clipping is meaningful, so they are refused here.
    constexpr double kLimit = 1e9;
    // Differences then stay within 2e9 and products near 2e18, which fits in 64 bits. The test
    // also has to precede the casts, as converting an out-of-range double to an integer is
    // undefined.
    if (std::fabs(c) > kLimit || std::fabs(r) > kLimit) return false;
    p->col = static_cast<int64_t>(c);
    p->row = static_cast<int64_t>(r);
    return true;
}

}  // namespace

extern "C" {

// Visible in every module that carries the operations, so that tests can reach each copy.
__attribute__((visibility("default"))) void gl_set_memory_query(long long (*query)(void)) {
    // Passing null returns to the system's own figure.
    memory_query = query;
}

void gl_fast_wireframe(struct zu_list *vhead, const double *m2v, double aspect, double viewscale,
                       int perspective, unsigned char *buf, int width, int height,
                       const unsigned char *fg) {
    if (!vhead || !m2v || !buf || width <= 0 || height <= 0) return;
    const double *M = m2v;
    // Smallest depth a clipped end may have, scaled to the view: a scale of 500 gives 0.05. The
    // floor keeps it above zero for a zero scale, so project does not divide by zero there.
    const double nearv = std::fmax(std::fabs(viewscale) * 1e-4, 1e-39);
    // The last row of the row-major matrix gives the homogeneous w, the divisor for perspective;
    // with perspective on, w of 0 or less is treated as behind the eye.
    auto wof = [&](const fastf_t *p) { return M[12] * p[0] + M[13] * p[1] + M[14] * p[2] + M[15]; };
    bool have_pen = false;
    double penX = 0, penY = 0;
    // Two records of the last vertex are kept: the pen in projected units, where the next line
    // starts, and prev with prev_w in model space, needed to cut a segment by depth.
    point_t prev = {0, 0, 0};
    double prev_w = 1.0;
    auto project = [&](const fastf_t *p, double w, double *X, double *Y) {
        *X = 2047.0 * (M[0] * p[0] + M[1] * p[1] + M[2] * p[2] + M[3]) / w;
        *Y = aspect * 2047.0 * (M[4] * p[0] + M[5] * p[1] + M[6] * p[2] + M[7]) / w;
    };
    for (struct zu_list *q = vhead->forw; q && q != vhead; q = q->forw) {
        auto *tvp = reinterpret_cast<struct zv_vlist *>(q);
        const size_t n = tvp->nused < ZV_VLIST_CHUNK ? tvp->nused : ZV_VLIST_CHUNK;
        for (size_t k = 0; k < n; k++) {
            const fastf_t *pt = tvp->pt[k];
            switch (tvp->cmd[k]) {
                // Polygon and triangle moves act like line moves, and their draw and end commands
                // like line draws, so faces appear as outlines.
                case ZV_VLIST_LINE_MOVE:
                case ZV_VLIST_POLY_MOVE:
                case ZV_VLIST_TRI_MOVE: {
                    const double w = wof(pt);
                    if (perspective >= 1 && w <= 0) {
                        std::memcpy(prev, pt, sizeof(point_t));
                        prev_w = w;
                        break;
                    }
                    project(pt, w, &penX, &penY);
                    have_pen = true;
                    std::memcpy(prev, pt, sizeof(point_t));
                    prev_w = w;
                    break;
                }
                case ZV_VLIST_LINE_DRAW:
                case ZV_VLIST_POLY_DRAW:
                case ZV_VLIST_POLY_END:
                case ZV_VLIST_TRI_DRAW:
                case ZV_VLIST_TRI_END: {
                    // A draw before any successful move has no starting point and is ignored.
                    if (!have_pen) break;
                    point_t np = {pt[0], pt[1], pt[2]};
                    double w = wof(np);
                    if (perspective >= 1) {
                        if (w <= 0 && prev_w <= 0) {
                            std::memcpy(prev, pt, sizeof(point_t));
                            prev_w = w;
                            break;
                        }
                        if (w <= 0) {
                            // w changes linearly along the segment, so this finds where it equals
                            // nearv. With prev_w 1, w -1 and nearv 0.1, t is 0.9 / 2 = 0.45, and w
                            // there is 1 - 0.45 * 2 = 0.1.
                            const double t = (prev_w - nearv) / (prev_w - w);
                            for (int c = 0; c < 3; c++) np[c] = prev[c] + t * (pt[c] - prev[c]);
                            w = wof(np);
                        }
                    }
                    double X, Y;
                    project(np, w, &X, &Y);
                    Pixel a, b;
                    if (to_pixel(penX, penY, width, height, &a) &&
                        to_pixel(X, Y, width, height, &b) && clip_segment(a, b, width, height))
                        bresenham(a, b, buf, width, height, fg);
                    penX = X;
                    penY = Y;
                    // Stores the vertex as given, not the shortened np, so the next segment is
                    // judged by its true depth.
                    std::memcpy(prev, pt, sizeof(point_t));
                    prev_w = wof(pt);
                    break;
                }
                default: break;
            }
        }
    }
}

// Sends level-of-detail objects to their own routines and handles plain vector lists itself.
// Returns 0 when the object was drawn and 1 when there was nothing to draw or no usable display
// state.
int gl_draw_obj(struct dm *dmp, struct zv_scene_obj *s) {
    gl_vars *v = mvars(dmp);
    if (!v || !s) return 1;
    if (s->type_flags & ZV_MESH_LOD) return draw_mesh(dmp, v, s);
    if (s->type_flags & ZV_CSG_LOD) return draw_csg(dmp, v, s);

    // This test must follow the two branches above: draw_csg may have emptied the vector list
    // after compiling and then draws from its display list alone.
    if (s->vlist.forw == &s->vlist || !s->vlist.forw) return 1;
    const int mode = obj_mode(s);
    const bool software = std::strcmp(dm_get_dm_name(dmp), "rarizi") == 0 &&
                          (s->type_flags & ZV_DB_OBJS) && (mode == 0 || mode == 3);
    bool lit = false;
    bool shade_changed = false;
    GLint shade = GL_SMOOTH;
    if (software) {
        // Under lighting, the colour would come from the materials, so lighting is switched off
        // and the foreground colour set directly; lit remembers to switch it back on at either
        // exit.
        lit = gl.IsEnabled(GL_LIGHTING) == GL_TRUE;
        if (lit) {
            const unsigned char *fg = dm_get_fg(dmp);
            gl.Disable(GL_LIGHTING);
            gl.Color3ub(fg[0], fg[1], fg[2]);
        }
        // The software rasteriser's private record: its view first, its colour buffer third.
        struct sw_private {
            struct zview *view;
            void *context;
            unsigned char *buffer;
        };
        // The cast reads backend_vars through the layout declared above, so the order and types of
        // those members must match what that back-end stores. The display name test guards against
        // reading another back-end's record this way.
        auto *priv = static_cast<sw_private *>(dmp->i->backend_vars);
        // If any of these is missing, drawing continues through OpenGL below.
        if (v->fast_wireframe_active && priv && priv->buffer && priv->view && dmp->i->width > 0 &&
            dmp->i->height > 0) {
            // The buffer is written directly: what OpenGL still has queued must land first.
            gl.Finish();
            const double scale = dmp->i->vp ? *dmp->i->vp : v->default_viewscale;
            gl_fast_wireframe(&s->vlist, priv->view->gv_model2view, dmp->i->aspect, scale,
                              dmp->i->perspective, priv->buffer, dmp->i->width, dmp->i->height,
                              dm_get_fg(dmp));
            if (lit) gl.Enable(GL_LIGHTING);
            return 0;
        }
        gl.GetIntegerv(GL_SHADE_MODEL, &shade);
        // Each line has a single colour here, so flat shading spares the rasteriser interpolating
        // it; the previous model is restored after drawing.
        gl.ShadeModel(GL_FLAT);
        shade_changed = true;
    }
    // Mode 4 goes to the hidden-line routine; the remaining modes share the ordinary vector list
    // drawing.
    if (mode == 4)
        dm_draw_vlist_hidden_line(dmp, reinterpret_cast<struct zv_vlist *>(&s->vlist));
    else
        dm_draw_vlist(dmp, reinterpret_cast<struct zv_vlist *>(&s->vlist));
    if (shade_changed) gl.ShadeModel(static_cast<GLenum>(shade));
    if (lit) gl.Enable(GL_LIGHTING);
    return 0;
}

}  // extern "C"
