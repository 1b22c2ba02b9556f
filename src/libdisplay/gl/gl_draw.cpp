// The OpenGL geometry operations shared by the OpenGL-based display back-ends: vector lists
// (plain and with hidden lines removed), lines and points, data axes, display lists and the
// read-back of the displayed image.

#include <display/dm_gl.h>
#include <display/fb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zv/display_list.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/vlist.h>

#include <cstdio>
#include <cstring>

#include "gl_fns.h"

using dmgl::gl;

namespace {

// A non-null result also proves that dmp and dmp->i are non-null, so callers that return early on
// null may then read dmp->i without another check.
gl_vars *mvars(struct dm *dmp) {
    return dmp && dmp->i ? static_cast<gl_vars *>(dmp->i->m_vars) : nullptr;
}

// Text is formatted into a fixed buffer and cut at 511 characters, so a long message loses its
// tail instead of overrunning.
template <typename... A>
void debugf(struct dm *dmp, const char *fmt, A... a) {
    char buf[512];
    std::snprintf(buf, sizeof(buf), fmt, a...);
    dmgl::debug_write(dmp, buf);
}

using dmgl::line_materials;

// Sets the lit appearance of filled faces. Emission is zeroed first, because material state
// persists in OpenGL and a glow set earlier would otherwise carry over to the faces.
void surface_materials(gl_vars *v) {
    static const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    gl.Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
    gl.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, v->ambientColor);
    gl.Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, v->specularColor);
    gl.Materialfv(GL_FRONT, GL_DIFFUSE, v->diffuseColor);
    // Only the back-face diffuse colour depends on the lighting mode: 1 leaves the current back
    // material as it is, 2 makes both sides match, 3 uses the dark variant, and other values use
    // the light one.
    switch (v->lighting_on) {
        case 1: break;
        case 2: gl.Materialfv(GL_BACK, GL_DIFFUSE, v->diffuseColor); break;
        case 3: gl.Materialfv(GL_BACK, GL_DIFFUSE, v->backDiffuseColorDark); break;
        default: gl.Materialfv(GL_BACK, GL_DIFFUSE, v->backDiffuseColorLight); break;
    }
    // Blending enabled here outlives this function; gl_drawVList turns it off again once its list
    // is finished.
    if (v->transparency_on) {
        gl.Enable(GL_BLEND);
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
}

// Calls f(command, point) for the commands of a circular list of chunks, in order. vp serves only
// as the list head: the walk starts at head->forw and stops on returning to head, so commands
// stored in vp itself are not visited. The casts need the list links to be the first member of
// zv_vlist.
template <typename F>
void each_command(struct zv_vlist *vp, F &&f) {
    auto *head = reinterpret_cast<struct zu_list *>(vp);
    // The null test on p ends the walk at once when the head has no forward link; an empty list
    // whose head points to itself also yields no calls.
    for (struct zu_list *p = head->forw; p && p != head; p = p->forw) {
        auto *tvp = reinterpret_cast<struct zv_vlist *>(p);
        // Clamping to the chunk capacity keeps a bad nused count from reading past the cmd and pt
        // arrays.
        const size_t n = tvp->nused < ZV_VLIST_CHUNK ? tvp->nused : ZV_VLIST_CHUNK;
        for (size_t k = 0; k < n; k++) f(tvp->cmd[k], tvp->pt[k]);
    }
}

}  // namespace

extern "C" {

int gl_drawLine2D(struct dm *dmp, fastf_t x1, fastf_t y1, fastf_t x2, fastf_t y2) {
    if (!dmp) return 1;
    if (dmp->i->debug) {
        gl_debug_print(dmp, "gl_drawLine2D()\n", dmp->i->debug);
        debugf(dmp, "%s (drawLine2D): %f,%f -> %f,%f", "gl_drawLine2D()\n", x1, y1, x2, y2);
    }
    gl.Begin(GL_LINES);
    gl.Vertex2d(x1, y1);
    gl.Vertex2d(x2, y2);
    gl.End();
    return 0;
}

int gl_drawLine3D(struct dm *dmp, const fastf_t *pt1, const fastf_t *pt2) {
    gl_vars *v = mvars(dmp);
    if (!v || !pt1 || !pt2) return 1;
    if (dmp->i->debug) {
        gl_debug_print(dmp, "gl_drawLine3D()\n", dmp->i->debug);
        debugf(dmp, "%s (drawLine3D): %f,%f,%f -> %f,%f,%f", "gl_drawLine3D()\n", pt1[0], pt1[1],
               pt1[2], pt2[0], pt2[1], pt2[2]);
        debugf(dmp, "%s: have wirecolor", "gl_drawLine3D()\n");
    }
    // With lighting enabled, OpenGL normally takes colour from the material instead of the current
    // colour, so the line material has to be in place before the vertices are sent.
    if (v->lighting_on) line_materials(v);
    gl.Begin(GL_LINES);
    gl.Vertex3dv(pt1);
    gl.Vertex3dv(pt2);
    gl.End();
    return 0;
}

// Draws one connected strip when lstrip is nonzero, otherwise separate segments from consecutive
// pairs. Five points give four joined segments as a strip, but as pairs they are an odd count, so
// nothing is drawn. Such unusable input still returns 0; 1 is returned only when the display has
// no GL state.
int gl_drawLines3D(struct dm *dmp, int npoints, const point_t *points, int lstrip) {
    gl_vars *v = mvars(dmp);
    if (!v) return 1;
    if (npoints < 2 || (!lstrip && npoints % 2) || !points) return 0;
    if (dmp->i->debug) {
        gl_debug_print(dmp, "gl_drawLine3D()\n", dmp->i->debug);
        const fastf_t *a = points[0], *b = points[npoints - 1];
        debugf(dmp, "%s (drawLines3D) %d pnts, flag %d: %f,%f,%f -> %f,%f,%f", "gl_drawLine3D()\n",
               npoints, lstrip, a[0], a[1], a[2], b[0], b[1], b[2]);
        debugf(dmp, "%s: have wirecolor", "gl_drawLine3D()\n");
    }
    if (v->lighting_on) line_materials(v);
    gl.Begin(lstrip ? GL_LINE_STRIP : GL_LINES);
    for (int k = 0; k < npoints; k++) gl.Vertex3dv(points[k]);
    gl.End();
    return 0;
}

int gl_drawPoint2D(struct dm *dmp, fastf_t x, fastf_t y) {
    if (!dmp) return 1;
    if (dmp->i->debug) {
        gl_debug_print(dmp, "gl_drawPoint2D", dmp->i->debug);
        debugf(dmp, "gl_drawPoint2D: \tdmp: %p\tx - %lf\ty - %lf\n", static_cast<void *>(dmp), x, y);
    }
    // Smoothing makes points wider than a pixel come out round instead of square.
    gl.Enable(GL_POINT_SMOOTH);
    gl.Begin(GL_POINTS);
    gl.Vertex2d(x, y);
    gl.End();
    return 0;
}

int gl_drawPoint3D(struct dm *dmp, const fastf_t *point) {
    if (!dmp || !point) return 1;
    if (dmp->i->debug) {
        gl_debug_print(dmp, "gl_drawPoint3D", dmp->i->debug);
        debugf(dmp, "   pt: %lf %lf %lf\n", point[0], point[1], point[2]);
    }
    gl.Enable(GL_POINT_SMOOTH);
    gl.Begin(GL_POINTS);
    gl.Vertex3dv(point);
    gl.End();
    return 0;
}

// A count of zero is accepted and draws nothing, while a negative count is rejected with 1.
int gl_drawPoints3D(struct dm *dmp, int npoints, const point_t *points) {
    if (!dmp || !points || npoints < 0) return 1;
    if (dmp->i->debug) gl_debug_print(dmp, "gl_drawPoint3D", dmp->i->debug);
    gl.Enable(GL_POINT_SMOOTH);
    gl.Begin(GL_POINTS);
    for (int k = 0; k < npoints; k++) gl.Vertex3dv(points[k]);
    gl.End();
    return 0;
}

// Replays a vector list in immediate mode. The flag open tracks whether a Begin is waiting for its
// End, and it carries over from one chunk to the next, so a primitive may span chunks. Point size
// and line width are read beforehand and put back at the end, so sizes set by the list do not leak
// into later drawing.
int gl_drawVList(struct dm *dmp, struct zv_vlist *vp) {
    gl_vars *v = mvars(dmp);
    if (!v || !vp) return 1;
    if (dmp->i->debug) gl_debug_print(dmp, "gl_drawVList", dmp->i->debug);
    GLfloat originalPointSize = 1.0f, originalLineWidth = 1.0f;
    gl.GetFloatv(GL_POINT_SIZE, &originalPointSize);
    gl.GetFloatv(GL_LINE_WIDTH, &originalLineWidth);
    // While first is true no line or face has started yet. Whichever of the two comes first
    // selects the material for the rest of the call, and only when lighting is on.
    bool open = false, first = true;
    // A negative value means the list has not given a point size, so the current GL size stays in
    // force.
    GLfloat pointSize = -1.0f;
    const int debug = dmp->i->debug;
    auto close_open = [&]() {
        if (open) gl.End();
        open = false;
    };
    each_command(vp, [&](int cmd, const fastf_t *pt) {
        if (debug > 4) debugf(dmp, "\t%d (%g %g %g)\n", cmd, pt[0], pt[1], pt[2]);
        switch (cmd) {
            // A move ends the previous primitive and begins a new strip. Move A, draw B, move C,
            // draw D therefore gives two separate lines, A-B and C-D, with no segment from B to C.
            case ZV_VLIST_LINE_MOVE:
                close_open();
                if (v->lighting_on && first) line_materials(v);
                first = false;
                gl.Begin(GL_LINE_STRIP);
                open = true;
                gl.Vertex3dv(pt);
                break;
            case ZV_VLIST_POLY_START:
            case ZV_VLIST_TRI_START:
                if (v->lighting_on && first) surface_materials(v);
                first = false;
                if (cmd == ZV_VLIST_POLY_START) {
                    close_open();
                    gl.Begin(GL_POLYGON);
                    open = true;
                } else if (!open) {
                    gl.Begin(GL_TRIANGLES);
                    open = true;
                }
                // For the start commands pt holds the face normal, not a position.
                gl.Normal3dv(pt);
                break;
            case ZV_VLIST_LINE_DRAW:
            case ZV_VLIST_POLY_MOVE:
            case ZV_VLIST_POLY_DRAW:
            case ZV_VLIST_TRI_MOVE:
            case ZV_VLIST_TRI_DRAW: gl.Vertex3dv(pt); break;
            case ZV_VLIST_POLY_END:
                close_open();
                break;
            case ZV_VLIST_POLY_VERTNORM:
            case ZV_VLIST_TRI_VERTNORM: gl.Normal3dv(pt); break;
            // The triangle batch is left open on purpose for the next triangle; a later command
            // that calls close_open, or the call after the loop, ends it. The point stored with
            // this command is not sent, since it would add a fourth vertex and shift the grouping
            // by three.
            case ZV_VLIST_TRI_END: break;
            case ZV_VLIST_POINT_DRAW:
                // Enable and PointSize are not allowed between Begin and End, so the open
                // primitive has to be closed before them.
                close_open();
                gl.Enable(GL_POINT_SMOOTH);
                if (pointSize > 0.0f) gl.PointSize(pointSize);
                gl.Begin(GL_POINTS);
                open = true;
                gl.Vertex3dv(pt);
                break;
            case ZV_VLIST_POINT_SIZE:
                pointSize = static_cast<GLfloat>(pt[0]);
                if (pointSize > 0.0f) gl.PointSize(pointSize);
                break;
            case ZV_VLIST_LINE_WIDTH: {
                const GLfloat w = static_cast<GLfloat>(pt[0]);
                if (w > 0.0f) gl.LineWidth(w);
                break;
            }
            // Switches to a frame anchored at pt whose x and y units depend on the window size
            // instead of the model scale. The matrix pushed here is popped by
            // ZV_VLIST_DISPLAY_END, so the two commands must come in pairs.
            case ZV_VLIST_DISPLAY_BEGIN: {
                GLdouble m[16];
                gl.GetDoublev(GL_MODELVIEW_MATRIX, m);
                // m is column-major: transform the point by it and divide by w.
                const double x = m[0] * pt[0] + m[4] * pt[1] + m[8] * pt[2] + m[12];
                const double y = m[1] * pt[0] + m[5] * pt[1] + m[9] * pt[2] + m[13];
                const double z = m[2] * pt[0] + m[6] * pt[1] + m[10] * pt[2] + m[14];
                double w = m[3] * pt[0] + m[7] * pt[1] + m[11] * pt[2] + m[15];
                // Avoids a division by zero for a degenerate matrix.
                if (w == 0.0) w = 1.0;
                gl.MatrixMode(GL_MODELVIEW);
                gl.PushMatrix();
                // Starting from identity drops the view's rotation and scale; only the transformed
                // position of pt is kept. If the modelview matrix just shifts x by 2, pt (1,0,0)
                // puts the new origin at (3,0,0).
                gl.LoadIdentity();
                gl.Translated(x / w, y / w, z / w);
                const double wd = dmp->i->width > 0 ? dmp->i->width : 1;
                const double ht = dmp->i->height > 0 ? dmp->i->height : 1;
                // Dividing by the window size keeps the drawn size in pixels steady as the window
                // changes. At 756 by 378, one unit becomes 0.01 in x and 0.02 in y. The fallback
                // to 1 above prevents division by zero.
                gl.Scaled(7.56 / wd, 7.56 / ht, 1.0);
                break;
            }
            case ZV_VLIST_DISPLAY_END:
                close_open();
                gl.MatrixMode(GL_MODELVIEW);
                gl.PopMatrix();
                break;
            default: break;
        }
    });
    close_open();
    if (v->lighting_on && v->transparency_on) gl.Disable(GL_BLEND);
    gl.PointSize(originalPointSize);
    gl.LineWidth(originalLineWidth);
    return 0;
}

// Works in two passes over the same list. The first fills the faces in the colour v->r, v->g, v->b
// and records their depth; the second draws lines and face outlines in wireColor, and the depth
// test drops the parts that lie behind a face. The order matters, because lines drawn first would
// have no face depths to be tested against.
int gl_drawVListHiddenLine(struct dm *dmp, struct zv_vlist *vp) {
    gl_vars *v = mvars(dmp);
    if (!v || !vp) return 1;
    if (dmp->i->debug) gl_debug_print(dmp, "gl_drawVListHiddenLine", dmp->i->debug);
    if (v->lighting_on) gl.Disable(GL_LIGHTING);
    gl.Disable(GL_BLEND);
    // Depth writes must be on for the fill pass, even if the display normally masks them, or the
    // faces would hide nothing.
    gl.DepthMask(GL_TRUE);
    gl.Enable(GL_DEPTH_TEST);
    // Less-or-equal, together with the positive polygon offset that pushes filled faces slightly
    // away from the viewer, lets an outline lying exactly on its own face pass the depth test
    // instead of flickering through it.
    gl.DepthFunc(GL_LEQUAL);
    gl.Enable(GL_POLYGON_OFFSET_FILL);
    gl.PolygonOffset(1.0f, 1.0f);
    gl.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);

    bool open = false;
    auto close_open = [&]() {
        if (open) gl.End();
        open = false;
    };
    gl.Color3f(v->r, v->g, v->b);
    // Fill pass: line and point commands fall to the default case and are skipped, so only faces
    // reach the depth buffer.
    each_command(vp, [&](int cmd, const fastf_t *pt) {
        switch (cmd) {
            case ZV_VLIST_POLY_START:
                close_open();
                gl.Begin(GL_POLYGON);
                open = true;
                gl.Normal3dv(pt);
                break;
            case ZV_VLIST_TRI_START:
                if (!open) {
                    gl.Begin(GL_TRIANGLES);
                    open = true;
                }
                gl.Normal3dv(pt);
                break;
            case ZV_VLIST_POLY_MOVE:
            case ZV_VLIST_POLY_DRAW:
            case ZV_VLIST_TRI_MOVE:
            case ZV_VLIST_TRI_DRAW: gl.Vertex3dv(pt); break;
            case ZV_VLIST_POLY_VERTNORM:
            case ZV_VLIST_TRI_VERTNORM: gl.Normal3dv(pt); break;
            case ZV_VLIST_POLY_END: close_open(); break;
            default: break;
        }
    });
    close_open();

    gl.Color3f(v->wireColor[0], v->wireColor[1], v->wireColor[2]);
    // Outline pass: faces are traced as line strips instead of being filled.
    each_command(vp, [&](int cmd, const fastf_t *pt) {
        switch (cmd) {
            case ZV_VLIST_LINE_MOVE:
                close_open();
                gl.Begin(GL_LINE_STRIP);
                open = true;
                gl.Vertex3dv(pt);
                break;
            // The strip starts without a vertex, because pt is the normal here; the first corner
            // arrives with the following move command.
            case ZV_VLIST_POLY_START:
            case ZV_VLIST_TRI_START:
                close_open();
                gl.Begin(GL_LINE_STRIP);
                open = true;
                break;
            case ZV_VLIST_POLY_END:
            case ZV_VLIST_TRI_END:
                // Unlike the fill pass, the end point is sent as a vertex to close the outline. A
                // triangle with corners A, B, C whose end command repeats A becomes the strip
                // A-B-C-A.
                gl.Vertex3dv(pt);
                close_open();
                break;
            case ZV_VLIST_POLY_VERTNORM:
            case ZV_VLIST_TRI_VERTNORM: gl.Normal3dv(pt); break;
            case ZV_VLIST_LINE_DRAW:
            case ZV_VLIST_POLY_MOVE:
            case ZV_VLIST_POLY_DRAW:
            case ZV_VLIST_TRI_MOVE:
            case ZV_VLIST_TRI_DRAW: gl.Vertex3dv(pt); break;
            default: break;
        }
    });
    close_open();

    // Puts lighting, depth testing and depth writes back according to the display's own settings,
    // since the passes above override them.
    if (v->lighting_on) gl.Enable(GL_LIGHTING);
    if (!v->zbuffer_on) gl.Disable(GL_DEPTH_TEST);
    if (!dmp->i->depth_mask) gl.DepthMask(GL_FALSE);
    gl.Disable(GL_POLYGON_OFFSET_FILL);
    return 0;
}

// Marks each data point either with a three-axis cross (draw below 2) or with a single GL point.
// An axes set with no points is a success that draws nothing and leaves the foreground colour
// untouched.
int gl_draw_data_axes(struct dm *dmp, struct zv_data_axes_state *axes, fastf_t sf) {
    gl_vars *v = mvars(dmp);
    if (!v || !axes) return 1;
    if (axes->num_points < 1) return 0;
    if (dmp->i->debug) gl_debug_print(dmp, "gl_draw_data_axes", dmp->i->debug);
    dm_set_fg(dmp, static_cast<unsigned char>(axes->color[0]),
              static_cast<unsigned char>(axes->color[1]), static_cast<unsigned char>(axes->color[2]),
              1, 1.0);
    if (axes->draw < 2) {
        // Half the arm length, scaled by sf. With sf 2 and size 3 it is 3, so the x arm of a cross
        // at (1,1,1) runs from (-2,1,1) to (4,1,1).
        const double half = sf * axes->size * 0.5;
        // Each cross takes six entries: three axes with two ends each. The ends are stored next to
        // each other, as the pairwise mode of dm_draw_lines_3d, called with a last argument of 0,
        // needs.
        const int n = axes->num_points * 6;
        auto *pts = static_cast<point_t *>(zu_malloc(sizeof(point_t) * n, "data axes points"));
        int k = 0;
        for (int p = 0; p < axes->num_points; p++) {
            for (int a = 0; a < 3; a++) {
                for (int s = -1; s <= 1; s += 2) {
                    pts[k][0] = axes->points[p][0];
                    pts[k][1] = axes->points[p][1];
                    pts[k][2] = axes->points[p][2];
                    pts[k][a] += s * half;
                    k++;
                }
            }
        }
        // The line attributes are display-wide state, so they are saved here and restored after
        // the crosses are drawn.
        const int saveLineWidth = dmp->i->linewidth;
        const int saveLineStyle = dmp->i->linestyle;
        dm_set_line_attr(dmp, axes->line_width, 0);
        dm_draw_lines_3d(dmp, n, pts, 0);
        zu_free(pts, "data axes points");
        dm_set_line_attr(dmp, saveLineWidth, saveLineStyle);
    } else {
        // Points are drawn unlit, and their size is in pixels, so sf does not affect it. The size
        // goes back to 1, the OpenGL default, afterwards.
        if (v->lighting_on) gl.Disable(GL_LIGHTING);
        gl.PointSize(static_cast<GLfloat>(axes->size));
        dm_draw_points_3d(dmp, axes->num_points, axes->points);
        gl.PointSize(1.0f);
        if (v->lighting_on) gl.Enable(GL_LIGHTING);
    }
    return 0;
}

// The meaning of data depends on the callback: with one, data is passed through to it and must not
// be null; without one, data is taken as a vector list, and null simply draws nothing.
int gl_draw(struct dm *dmp, struct zv_vlist *(*callback_function)(void *), void *data) {
    if (!dmp) return 1;
    if (callback_function) {
        if (!data) return 1;
        callback_function(data);
        return 0;
    }
    if (data) dm_draw_vlist(dmp, static_cast<struct zv_vlist *>(data));
    return 0;
}

// Commands issued from here until gl_endDList are recorded in the list, not executed. OpenGL does
// not allow a second list to be started in between.
int gl_beginDList(struct dm *dmp, unsigned int list) {
    if (dmp && dmp->i->debug) gl_debug_print(dmp, "gl_beginDList", dmp->i->debug);
    gl.NewList(list, GL_COMPILE);
    return 0;
}

int gl_endDList(struct dm *dmp) {
    if (dmp && dmp->i->debug) gl_debug_print(dmp, "gl_endDList", dmp->i->debug);
    gl.EndList();
    return 0;
}

int gl_drawDList(unsigned int list) {
    gl.CallList(list);
    return 0;
}

int gl_freeDLists(struct dm *dmp, unsigned int list, int range) {
    if (dmp && dmp->i->debug) gl_debug_print(dmp, "gl_freeDLists", dmp->i->debug);
    gl.DeleteLists(list, static_cast<GLsizei>(range));
    return 0;
}

// Returns the first of range consecutive list names, or 0 if OpenGL could not reserve them. The
// same base and count can later go to gl_freeDLists.
int gl_genDLists(struct dm *dmp, size_t range) {
    if (dmp && dmp->i->debug) gl_debug_print(dmp, "gl_genDLists", dmp->i->debug);
    return static_cast<int>(gl.GenLists(static_cast<GLsizei>(range)));
}

// Compiles one GL display list per scene object in the entry. GL_COMPILE only records, so nothing
// appears on screen until the lists are called.
int gl_draw_display_list(struct dm *dmp, struct zu_list *obj) {
    if (!dmp || !obj) return 1;
    if (dmp->i->debug) gl_debug_print(dmp, "gl_draw_obj", dmp->i->debug);
    auto *entry = reinterpret_cast<struct display_list *>(obj);
    struct zu_list *head = &entry->dl_head_scene_obj;
    for (struct zu_list *p = head->forw; p && p != head; p = p->forw) {
        auto *s = reinterpret_cast<struct zv_scene_obj *>(p);
        // Zero means the object has no list yet, as OpenGL never hands out 0 as a valid name. An
        // existing name is reused, and NewList replaces its old contents.
        if (!s->dlist) s->dlist = static_cast<int>(gl.GenLists(1));
        dm_make_current(dmp);
        gl.NewList(static_cast<GLuint>(s->dlist), GL_COMPILE);
        // Objects without settings are drawn fully opaque.
        const double alpha = s->settings ? s->settings->transparency : 1.0;
        if (s->illum)
            dm_set_fg(dmp, s->color[0], s->color[1], s->color[2], 0, alpha);
        else
            dm_set_fg(dmp, 255, 255, 255, 0, alpha);
        // The address of s->vlist is passed because that member is the head of the object's chunk
        // list.
        dm_draw_vlist(dmp, reinterpret_cast<struct zv_vlist *>(&s->vlist));
        gl.EndList();
    }
    return 0;
}

// Reads the window's pixels into a new buffer that becomes the caller's to free; it comes from
// zu_malloc. At 640 by 480 it takes 921600 bytes as RGB or 1228800 as RGBA.
int gl_getDisplayImage(struct dm *dmp, unsigned char **image, int flip, int alpha) {
    if (!dmp || !image) return 1;
    const int w = dmp->i->width, h = dmp->i->height;
    const size_t bpp = alpha ? 4 : 3;
    auto *buf = static_cast<unsigned char *>(
        zu_malloc(static_cast<size_t>(w) * h * bpp, alpha ? "rgba data" : "rgb data"));
    // The default alignment of 4 pads rows: a 5-pixel RGB row of 15 bytes would take 16 and
    // overrun the tightly sized buffer.
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, w, h, alpha ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, buf);
    *image = buf;
    // ReadPixels delivers the bottom row first, so callers that want the top row first ask for the
    // flip, which works on the buffer in place.
    if (flip) flip_display_image_vertically(buf, w, h, alpha);
    return 0;
}

}  // extern "C"
