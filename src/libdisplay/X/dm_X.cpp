// The display back-end "X": wireframes drawn with plain Xlib into an off-screen pixmap of a Tk
// window, copied into the window at the end of each frame; bitmap fonts chosen by window width,
// colours through a process-wide cache (TrueColor) or a 216-colour cube (PseudoColor), PNG
// output, and the "/dev/X" framebuffer opened over the window.
//
// Decisions kept here:
// - The init command runs as its text followed by the path name as one list element.
// - On a PseudoColor visual a colour takes the nearest cube entry, each level round(c * 5 / 255).
// - Pixel coordinates of segments are held to the 16-bit range of the protocol.

#include <X11/extensions/XInput.h>
#include <display/dm.h>
#include <display/draw.h>
#include <display/fb.h>
#include <png.h>
#include <tcl.h>
#include <tk.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zv/vlist.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dm_X.h"
#include "x24_private.h"
#include "x_fb.h"

namespace {

// Draws wireframes through a table of slots that make_template fills and X_open copies into each
// new display. Points go through the current matrix into a space of about -2048 to 2047 and from
// there to pixels of an off-screen pixmap. X_drawBegin clears the pixmap, the drawing slots add to
// it, and X_drawEnd copies it to the window. One graphics context carries colour, line style and
// font between calls, so their order matters. Image reading takes the window and so shows the last
// copied frame. X_close releases whatever X_open managed to set up.
constexpr int kNoEvent = 36;
constexpr const char *kFirstFont = "9x15";
constexpr const char *kFallbackFont = "-adobe-courier-medium-r-normal--10-100-75-75-m-60-iso8859-1";
constexpr int kSegBatch = 1024;

int open_count = 0;

// These accessors give null, or 0 for the debug level, when the display or its implementation
// record is missing. The slots that can run early test the result before they use it.
dm_Xvars *pub(struct dm *dmp) { return dmp && dmp->i ? static_cast<dm_Xvars *>(dmp->i->win_vars) : nullptr; }
x_vars *priv(struct dm *dmp) { return dmp && dmp->i ? static_cast<x_vars *>(dmp->i->backend_vars) : nullptr; }
X_mvars *mvars(struct dm *dmp) { return dmp && dmp->i ? static_cast<X_mvars *>(dmp->i->m_vars) : nullptr; }
int debug(struct dm *dmp) { return dmp && dmp->i ? dmp->i->debug : 0; }

// The table ties each printable name to its offset in dm_Xvars, for X_internal_var. The entry with
// the empty format ends it and must stay last.
const struct zu_structparse Xvars_parse[] = {
    {"%x", 1, "dpy", offsetof(dm_Xvars, dpy), nullptr, nullptr, nullptr},
    {"%x", 1, "win", offsetof(dm_Xvars, win), nullptr, nullptr, nullptr},
    {"%x", 1, "top", offsetof(dm_Xvars, top), nullptr, nullptr, nullptr},
    {"%x", 1, "tkwin", offsetof(dm_Xvars, tkwin), nullptr, nullptr, nullptr},
    {"%d", 1, "depth", offsetof(dm_Xvars, depth), nullptr, nullptr, nullptr},
    {"%x", 1, "cmap", offsetof(dm_Xvars, cmap), nullptr, nullptr, nullptr},
    {"%x", 1, "vip", offsetof(dm_Xvars, vip), nullptr, nullptr, nullptr},
    {"%x", 1, "fontstruct", offsetof(dm_Xvars, fontstruct), nullptr, nullptr, nullptr},
    {"%d", 1, "devmotionnotify", offsetof(dm_Xvars, devmotionnotify), nullptr, nullptr, nullptr},
    {"%d", 1, "devbuttonpress", offsetof(dm_Xvars, devbuttonpress), nullptr, nullptr, nullptr},
    {"%d", 1, "devbuttonrelease", offsetof(dm_Xvars, devbuttonrelease), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
};

// These are the settings a user can change by name. Each carries dm_generic_hook, and
// make_template hands the table out as vparse.
const struct zu_structparse X_vparse[] = {
    {"%g", 1, "bound", offsetof(X_mvars, bound), dm_generic_hook, nullptr, nullptr},
    {"%d", 1, "useBound", offsetof(X_mvars, useBound), dm_generic_hook, nullptr, nullptr},
    {"%d", 1, "zclip", offsetof(X_mvars, zclip), dm_generic_hook, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
};

// ---- The colour cache ----

struct allocated_colors {
    // The list link must stay the first member, because get_color casts link pointers straight to
    // entries.
    struct zu_list l;
    int r, g, b;
    XColor c;
};
allocated_colors *color_cache = nullptr;

// Looks up the exact 16-bit triple and asks the server only on a miss, which saves a round trip
// for each repeated colour. Entries stay in the list for the life of the process.
XColor get_color(Display *dpy, Colormap cmap, int r, int g, int b) {
    if (!color_cache) {
        color_cache = static_cast<allocated_colors *>(zu_calloc(1, sizeof(allocated_colors), "allocated_colors"));
        ZU_LIST_INIT(&color_cache->l);
        // The head is an entry of its own that holds no colour. The walk below starts after it,
        // and -1 matches no real component.
        color_cache->r = color_cache->g = color_cache->b = -1;
    }
    for (struct zu_list *q = color_cache->l.forw; q != &color_cache->l; q = q->forw) {
        auto *e = reinterpret_cast<allocated_colors *>(q);
        if (e->r == r && e->g == g && e->b == b) return e->c;
    }
    XColor c;
    std::memset(&c, 0, sizeof(c));
    c.red = static_cast<unsigned short>(r);
    c.green = static_cast<unsigned short>(g);
    c.blue = static_cast<unsigned short>(b);
    c.flags = DoRed | DoGreen | DoBlue;
    const Status st = XAllocColor(dpy, cmap, &c);
    if (!st) {
        // XAllocColor reports failure as 0; the server's error, when any, went to the handler.
        zu_log("XAllocColor error for (%3d, %3d, %3d) %04x, %04x, %04x\n", r >> 8, g >> 8, b >> 8, r, g, b);
    }
    auto *e = static_cast<allocated_colors *>(zu_calloc(1, sizeof(allocated_colors), "allocated_colors"));
    e->r = r;
    e->g = g;
    e->b = b;
    e->c = c;
    zu_list_insert(&color_cache->l, &e->l);
    return c;
}

// The pixel of a colour on this display's visual.
unsigned long pixel_of(struct dm *dmp, unsigned char r, unsigned char g, unsigned char b) {
    x_vars *p = priv(dmp);
    dm_Xvars *x = pub(dmp);
    // The 8-bit components are widened by 256, so 255 becomes 65280. That is a different cache key
    // from the 65535 X_open uses for its first red.
    if (p->true_color) return get_color(x->dpy, x->cmap, r * 256, g * 256, b * 256).pixel;
    if (r == 0 && g == 0 && b == 0) return p->cube_pixels[0];
    const unsigned long px = x24::dm_cube_pixel(r, g, b);
    // The cube starts at pixel 40, so taking 40 off gives the index: pixel 76 is entry 36.
    return p->cube_pixels[px - 40];
}

// ---- Slots ----

int X_close(struct dm *dmp);

int X_drawBegin(struct dm *dmp) {
    if (debug(dmp)) zu_log("X_drawBegin()\n");
    dm_Xvars *x = pub(dmp);
    x_vars *p = priv(dmp);
    // Before a pixmap exists there is nothing to clear, and the call still counts as a success.
    if (!x || !x->dpy || !p->back_pixmap) return 0;
    // The context is borrowed for the fill with the background colour. It must get the drawing
    // colour back afterwards, or the next lines would be invisible.
    XSetForeground(x->dpy, p->gc, p->back_pixel);
    XFillRectangle(x->dpy, p->back_pixmap, p->gc, 0, 0, static_cast<unsigned>(dmp->i->width + 1),
                   static_cast<unsigned>(dmp->i->height + 1));
    XSetForeground(x->dpy, p->gc, p->fore_pixel);
    return 0;
}

int X_drawEnd(struct dm *dmp) {
    if (debug(dmp)) zu_log("X_drawEnd()\n");
    dm_Xvars *x = pub(dmp);
    x_vars *p = priv(dmp);
    if (!x || !x->dpy || !p->back_pixmap) return 0;
    XCopyArea(x->dpy, p->back_pixmap, x->win, p->gc, 0, 0, static_cast<unsigned>(dmp->i->width),
              static_cast<unsigned>(dmp->i->height), 0, 0);
    // Waits until the server has handled the copy, so frames cannot pile up in the request queue.
    XSync(x->dpy, False);
    return 0;
}

int X_normal(struct dm *dmp) {
    if (debug(dmp)) zu_log("X_normal()\n");
    return 0;
}

int X_loadMatrix(struct dm *dmp, fastf_t *mat, int which_eye) {
    x_vars *p = priv(dmp);
    if (debug(dmp)) {
        zu_log("X_load_Matrix()\n");
        zu_log("which eye = %d\t", which_eye);
        zu_log("transformation matrix = \n");
        for (int r = 0; r < 4; r++)
            zu_log("%g %g %g %g\n", mat[4 * r], mat[4 * r + 1], mat[4 * r + 2], mat[4 * r + 3]);
    }
    // The matrix is copied, so the caller may reuse its own. The eye number has no effect beyond
    // the debug output.
    MAT_COPY(p->model_mat, mat);
    return 0;
}

int X_drawString2D(struct dm *dmp, const char *str, fastf_t x, fastf_t y, int size, int use_aspect) {
    if (debug(dmp)) {
        zu_log("X_drawString2D():\n");
        zu_log("\tstr - %s\n", str);
        zu_log("\tx - %g\n", x);
        zu_log("\ty - %g\n", y);
        zu_log("\tsize - %d\n", size);
        if (use_aspect)
            zu_log("\tuse_aspect - %d\t\taspect ratio - %g\n", use_aspect, dmp->i->aspect);
        else
            zu_log("\tuse_aspect - 0");
    }
    dm_Xvars *xv = pub(dmp);
    x_vars *p = priv(dmp);
    if (!str || !xv->dpy) return 0;
    // The position is given in normalised coordinates and converted with the current window size;
    // use_aspect affects the y conversion alone.
    const int sx = dm_Normal2Xx(dmp, x);
    const int sy = dm_Normal2Xy(dmp, y, use_aspect);
    XDrawString(xv->dpy, p->back_pixmap, p->gc, sx, sy, str, static_cast<int>(std::strlen(str)));
    return 0;
}

int X_drawLine2D(struct dm *dmp, fastf_t x1, fastf_t y1, fastf_t x2, fastf_t y2) {
    dm_Xvars *x = pub(dmp);
    x_vars *p = priv(dmp);
    const int sx1 = dm_Normal2Xx(dmp, x1), sy1 = dm_Normal2Xy(dmp, y1, 0);
    const int sx2 = dm_Normal2Xx(dmp, x2), sy2 = dm_Normal2Xy(dmp, y2, 0);
    if (debug(dmp)) {
        zu_log("X_drawLine2D()\n");
        zu_log("x1 = %g, y1 = %g\n", x1, y1);
        zu_log("x2 = %g, y2 = %g\n", x2, y2);
        zu_log("sx1 = %d, sy1 = %d\n", sx1, sy1);
        zu_log("sx2 = %d, sy2 = %d\n", sx2, sy2);
    }
    if (x->dpy) XDrawLine(x->dpy, p->back_pixmap, p->gc, sx1, sy1, sx2, sy2);
    return 0;
}

int X_drawLines3D(struct dm *dmp, int npoints, const point_t *points, int) {
    if (!dmp || !points || npoints < 0) return 1;
    return 0;
}

int X_drawPoint2D(struct dm *dmp, fastf_t x, fastf_t y) {
    dm_Xvars *xv = pub(dmp);
    x_vars *p = priv(dmp);
    const int sx = dm_Normal2Xx(dmp, x), sy = dm_Normal2Xy(dmp, y, 0);
    if (debug(dmp)) {
        zu_log("X_drawPoint2D()\n");
        zu_log("x = %g, y = %g\n", x, y);
        zu_log("sx = %d, sy = %d\n", sx, sy);
    }
    if (xv->dpy) XDrawPoint(xv->dpy, p->back_pixmap, p->gc, sx, sy);
    return 0;
}

// ---- Vector lists ----

// A point projected through m (divided by its w unless that is 1 or 0) and, when `scaled`,
// taken to X space with the aspect ratio. Computed in registers and stored once.
inline void project_to(point_t out, const fastf_t *m, const fastf_t *pt, bool scaled, double aspect) {
    // This is the homogeneous w of the point, the same value eye_distance returns. A w of 0 skips
    // the divide, so the result stays free of a division by zero.
    const double w = m[12] * pt[0] + m[13] * pt[1] + m[14] * pt[2] + m[15];
    double x = m[0] * pt[0] + m[1] * pt[1] + m[2] * pt[2] + m[3];
    double y = m[4] * pt[0] + m[5] * pt[1] + m[6] * pt[2] + m[7];
    double z = m[8] * pt[0] + m[9] * pt[1] + m[10] * pt[2] + m[11];
    // Views without perspective give w = 1 exactly: no divide then.
    if (w != 1.0 && w != 0.0) {
        const double inv = 1.0 / w;
        x *= inv;
        y *= inv;
        z *= inv;
    }
    if (scaled) {
        // With 2047 the right edge falls on the last column: x = 1 gives 2047, and column_of makes
        // (2047 / 4096 + 0.5) * 1000 = 999.75, thus 999 in a window 1000 wide.
        x *= 2047.0;
        y *= aspect * 2047.0;
        z *= 2047.0;
    }
    out[0] = x;
    out[1] = y;
    out[2] = z;
}
inline void project(point_t out, const fastf_t *m, const fastf_t *pt) { project_to(out, m, pt, false, 1.0); }

// For a perspective matrix this is positive in front of the eye and zero or negative at or behind
// it. X_drawVList cuts lines by this sign.
double eye_distance(const fastf_t *m, const fastf_t *pt) {
    return m[12] * pt[0] + m[13] * pt[1] + m[14] * pt[2] + m[15];
}

// Converting a double outside the target range is undefined in C++, so the value is held to the
// limits first. NaN needs its own test because it fails both comparisons. The fraction is cut
// towards zero.
short to_pixel(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 32767.0) return 32767;
    if (v <= -32768.0) return -32768;
    return static_cast<short>(static_cast<int>(v));
}
// Maps -2048 to column 0 and 0 to the middle, so in a window 1000 wide X = 0 gives 500.
short column_of(struct dm *dmp, double X) { return to_pixel((X / 4096.0 + 0.5) * dmp->i->width); }
// Rows count downwards on the screen, hence the subtraction: Y = 2048 gives row 0.
short row_of(struct dm *dmp, double Y) { return to_pixel((0.5 - Y / 4096.0) * dmp->i->height); }

// Tells whether either end lies beyond 16 bits in x or y, before the conversion to pixels. NaN
// compares false here and is dealt with later by to_pixel.
bool outside_short(const point_t a, const point_t b) {
    auto out = [](double v) { return v < -32768.0 || v > 32767.0; };
    return out(a[0]) || out(a[1]) || out(b[0]) || out(b[1]);
}

// Kept between calls: the pen point, the unclipped end of the last segment, and the count of
// commands since Tcl last serviced events.
point_t pen_point = {0, 0, 0};
// Clipping changes the end point in place, so the true end is kept here and becomes the start of
// the next segment.
point_t last_end = {0, 0, 0};
long event_counter = 0;

void log_point(struct dm *dmp, const char *title, const fastf_t *pt) {
    if (debug(dmp) >= 3) {
        zu_log("%s", title);
        zu_log("pt - %lf %lf %lf\n", pt[0], pt[1], pt[2]);
    }
}

// Walks the chunks of a list and keeps a pen: a move sets it, a draw makes a segment from it to
// the new point. Segments are collected and sent in batches, while points are sent at once. The
// pen outlives the call, so a list that begins with a draw continues from where the last one
// stopped.
int X_drawVList(struct dm *dmp, struct zv_vlist *vp) {
    dm_Xvars *xv = pub(dmp);
    x_vars *p = priv(dmp);
    X_mvars *mv = mvars(dmp);
    if (!xv || !p || !vp) return 0;
    dm_impl *d = dmp->i;
    XSegment segbuf[kSegBatch];
    int nseg = 0;
    double pointsize = 1.0;
    // Each call starts as if the previous point lay in front of the eye, so a first draw uses the
    // kept pen without a cut.
    double dist_prev = 1.0;
    point_t pt_prev = {0, 0, 0};
    // This is the small positive w at which lines through the eye plane are cut. It follows the
    // scale of the matrix: an element of 1 gives 0.0001. The negated test below also replaces NaN
    // by the lower limit.
    double delta = std::fabs(p->cur_mat[15]) * 0.0001;
    if (!(delta >= 1e-39)) delta = 1e-39;
    const bool persp = d->perspective > 0;
    // Sends the collected segments and empties the batch. Without a display connection the batch
    // is still emptied, so the buffer cannot overflow.
    auto flush_segments = [&]() {
        if (nseg > 0 && xv->dpy) XDrawSegments(xv->dpy, p->back_pixmap, p->gc, segbuf, nseg);
        nseg = 0;
    };
    struct zu_list *head = &vp->l;
    // The head is just the anchor of the list; its own commands are not drawn. An empty list
    // leaves at once.
    for (struct zu_list *q = head->forw; q && q != head; q = q->forw) {
        auto *tvp = reinterpret_cast<struct zv_vlist *>(q);
        // The count is held to the size of the arrays, so a damaged chunk cannot lead to reads
        // past their end.
        const size_t n = std::min<size_t>(tvp->nused, ZV_VLIST_CHUNK);
        for (size_t k = 0; k < n; k++) {
            const fastf_t *pt = tvp->pt[k];
            switch (tvp->cmd[k]) {
                case ZV_VLIST_DISPLAY_END:
                    // Points are in model space again from here on.
                    p->cur_mat = p->model_mat;
                    break;
                case ZV_VLIST_DISPLAY_BEGIN: {
                    point_t tr;
                    // Just the anchor goes through the model matrix. Its projected place becomes
                    // the shift of the display matrix, so the points that follow are offsets of
                    // fixed size on the screen, however the view is turned or scaled.
                    project(tr, p->model_mat, pt);
                    p->display_mat[3] = tr[0];
                    p->display_mat[7] = tr[1];
                    p->display_mat[11] = tr[2];
                    p->cur_mat = p->display_mat;
                    break;
                }
                case ZV_VLIST_POINT_SIZE:
                    // Sizes below one pixel count as one, which selects the single-point drawing
                    // below.
                    pointsize = pt[0] < 1.0 ? 1.0 : pt[0];
                    break;
                case ZV_VLIST_LINE_MOVE:
                case ZV_VLIST_POLY_MOVE:
                case ZV_VLIST_TRI_MOVE: {
                    log_point(dmp, "before transformation:\n", pt);
                    if (persp) {
                        const double dist = eye_distance(p->cur_mat, pt);
                        dist_prev = dist;
                        VMOVE(pt_prev, pt);
                        // A move to a point behind the eye leaves the pen alone. The recorded
                        // distance makes the next draw work out its own start at the cut.
                        if (dist <= 0.0) break;
                    }
                    project_to(pen_point, p->cur_mat, pt, true, d->aspect);
                    break;
                }
                case ZV_VLIST_LINE_DRAW:
                case ZV_VLIST_POLY_DRAW:
                case ZV_VLIST_POLY_END:
                case ZV_VLIST_TRI_DRAW:
                case ZV_VLIST_TRI_END: {
                    log_point(dmp, "before transformation:\n", pt);
                    point_t fin;
                    if (persp) {
                        const double dist = eye_distance(p->cur_mat, pt);
                        if (debug(dmp) >= 3) zu_log("dist=%g, dist_prev=%g\n", dist, dist_prev);
                        // Both ends are behind the eye, so nothing shows. The point must still be
                        // recorded, since the next draw may come back to the front.
                        if (dist <= 0.0 && dist_prev <= 0.0) {
                            dist_prev = dist;
                            VMOVE(pt_prev, pt);
                            continue;
                        }
                        if (dist <= 0.0) {
                            // The line leaves the front, so its end moves to where w equals delta.
                            // With distances 1 and -1 and delta 0.0001, t is 0.9999 / 2 = 0.49995,
                            // and w there is 1 - 2 * 0.49995 = 0.0001.
                            const double t = (dist_prev - delta) / (dist_prev - dist);
                            point_t cut;
                            for (int c = 0; c < 3; c++) cut[c] = pt_prev[c] + t * (pt[c] - pt_prev[c]);
                            project_to(fin, p->cur_mat, cut, true, d->aspect);
                        } else if (dist_prev <= 0.0) {
                            // The line comes to the front, so its start is cut instead. With
                            // distances -1 and 1, t is 1.0001 / 2 = 0.50005. The pen has to be
                            // replaced because the earlier point gave no usable projection.
                            const double t = (delta - dist_prev) / (dist - dist_prev);
                            point_t cut;
                            for (int c = 0; c < 3; c++) cut[c] = pt_prev[c] + t * (pt[c] - pt_prev[c]);
                            project_to(pen_point, p->cur_mat, cut, true, d->aspect);
                            project_to(fin, p->cur_mat, pt, true, d->aspect);
                        } else {
                            project_to(fin, p->cur_mat, pt, true, d->aspect);
                        }
                        dist_prev = dist;
                    } else {
                        project_to(fin, p->cur_mat, pt, true, d->aspect);
                    }
                    // This must come before the clipping, which may move fin.
                    VMOVE(last_end, fin);
                    if (debug(dmp) >= 3) {
                        zu_log("before clipping:\n");
                        zu_log("clipmin - %lf %lf %lf\n", d->clipmin[0], d->clipmin[1], d->clipmin[2]);
                        zu_log("clipmax - %lf %lf %lf\n", d->clipmax[0], d->clipmax[1], d->clipmax[2]);
                        zu_log("pt1 - %lf %lf %lf\n", pen_point[0], pen_point[1], pen_point[2]);
                        zu_log("pt2 - %lf %lf %lf\n", fin[0], fin[1], fin[2]);
                    }
                    bool accepted = true;
                    if (mv->zclip) {
                        // With zclip set, the segment is clipped against the full box from
                        // X_setWinBounds, depth included. Otherwise clipping runs just for ends
                        // that would not fit the 16-bit coordinates; the server cuts the rest at
                        // the pixmap edge.
                        accepted = vclip(pen_point, fin, d->clipmin, d->clipmax) != 0;
                    } else if (outside_short(pen_point, fin)) {
                        accepted = clip(&pen_point[0], &pen_point[1], &fin[0], &fin[1]) != -1;
                    }
                    if (accepted) {
                        if (debug(dmp) >= 3) {
                            zu_log("after clipping:\n");
                            zu_log("pt1 - %lf %lf %lf\n", pen_point[0], pen_point[1], pen_point[2]);
                            zu_log("pt2 - %lf %lf %lf\n", fin[0], fin[1], fin[2]);
                        }
                        XSegment &s = segbuf[nseg++];
                        s.x1 = column_of(dmp, pen_point[0]);
                        s.y1 = row_of(dmp, pen_point[1]);
                        s.x2 = column_of(dmp, fin[0]);
                        s.y2 = row_of(dmp, fin[1]);
                        // The batch is sent as soon as it is full, so the next segment has a free
                        // slot.
                        if (nseg == kSegBatch) flush_segments();
                    }
                    // Puts the unclipped end back as the pen, also after a rejected segment.
                    // Starting from a clipped end would bend the next line.
                    VMOVE(pen_point, last_end);
                    VMOVE(pt_prev, pt);
                    break;
                }
                case ZV_VLIST_POINT_DRAW: {
                    log_point(dmp, "before transformation:\n", pt);
                    // A point at or behind the eye plane has no valid projection and is left out.
                    if (persp && eye_distance(p->cur_mat, pt) <= 0.0) break;
                    project_to(pen_point, p->cur_mat, pt, true, d->aspect);
                    log_point(dmp, "after clipping:\n", pen_point);
                    const int sx = column_of(dmp, pen_point[0]), sy = row_of(dmp, pen_point[1]);
                    if (!xv->dpy) break;
                    if (pointsize > 1.0) {
                        const int size = static_cast<int>(pointsize);
                        // Centres the disc on the pixel: size 3 at column 100 starts at int(100 -
                        // 1.5 + 0.5) = 99 and so covers 99 to 101.
                        const int ux = static_cast<int>(sx - pointsize / 2.0 + 0.5);
                        const int uy = static_cast<int>(sy - pointsize / 2.0 + 0.5);
                        // The outline and the filling together make the disc. X counts angles in
                        // 64ths of a degree, so 23040 is the full circle of 360 degrees.
                        XDrawArc(xv->dpy, p->back_pixmap, p->gc, ux, uy, static_cast<unsigned>(size),
                                 static_cast<unsigned>(size), 0, 23040);
                        XFillArc(xv->dpy, p->back_pixmap, p->gc, ux, uy, static_cast<unsigned>(size),
                                 static_cast<unsigned>(size), 0, 23040);
                    } else {
                        XDrawPoint(xv->dpy, p->back_pixmap, p->gc, sx, sy);
                    }
                    break;
                }
                default:  // normals, line widths and unknown codes
                    break;
            }
        }
        // Whole chunks are counted, and the count carries over between calls, so many short lists
        // also reach the limit.
        event_counter += static_cast<long>(n);
        if (event_counter >= 100000) {
            if (debug(dmp)) zu_log("X_drawVList(): handle Tcl events\n");
            // The count is cleared before the events run, because an event handler may draw and
            // get back here.
            event_counter = 0;
            // Handles the waiting events and stops when there are none; TCL_DONT_WAIT keeps it
            // from blocking the drawing.
            while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) {
            }
        }
    }
    // Sends the last, partly filled batch, without which the end of the list would be missing.
    flush_segments();
    return 0;
}

int X_draw(struct dm *dmp, struct zv_vlist *(*callback)(void *), void *data) {
    // With a callback, data is the argument for that callback and must not be null. Without one,
    // data is itself the vector list, and null draws nothing.
    if (callback) {
        if (!data) return 1;
        callback(data);
        return 0;
    }
    if (data) X_drawVList(dmp, static_cast<struct zv_vlist *>(data));
    return 0;
}

// ---- Colours and attributes ----

int X_setFGColor(struct dm *dmp, unsigned char r, unsigned char g, unsigned char b, int strict, fastf_t transparency) {
    if (debug(dmp))
        zu_log("X_setFGColor() rgb=[%d, %d, %d] strict=%d transparency=%f\n", r, g, b, strict, transparency);
    dm_Xvars *x = pub(dmp);
    x_vars *p = priv(dmp);
    // The colour is recorded before the connection is checked, so it can be read back even when no
    // pixel can be found.
    dmp->i->fg[0] = r;
    dmp->i->fg[1] = g;
    dmp->i->fg[2] = b;
    if (!x->dpy) return 0;
    p->fore_pixel = pixel_of(dmp, r, g, b);
    XSetForeground(x->dpy, p->gc, p->fore_pixel);
    return 0;
}

int X_setBGColor(struct dm *dmp, unsigned char r, unsigned char g, unsigned char b, unsigned char, unsigned char,
                 unsigned char) {
    if (debug(dmp)) zu_log("X_setBGColor()\n");
    // This back-end has one background colour, so both stored entries take the first triple and
    // the second is ignored.
    dmp->i->bg[0][0] = dmp->i->bg[1][0] = r;
    dmp->i->bg[0][1] = dmp->i->bg[1][1] = g;
    dmp->i->bg[0][2] = dmp->i->bg[1][2] = b;
    if (!pub(dmp)->dpy) return 0;
    // The new pixel shows from the next X_drawBegin; the current frame is not cleared again.
    priv(dmp)->back_pixel = pixel_of(dmp, r, g, b);
    return 0;
}

int X_setLineAttr(struct dm *dmp, int width, int style) {
    if (debug(dmp)) zu_log("X_setLineAttr()\n");
    dmp->i->linewidth = width;
    dmp->i->linestyle = style;
    dm_Xvars *x = pub(dmp);
    if (!x->dpy) return 0;
    // Width 0 asks X for its fast one-pixel line, so widths below 2 all become 0. Style 1 gives
    // dashes and the other styles a solid line.
    XSetLineAttributes(x->dpy, priv(dmp)->gc, static_cast<unsigned>(width < 2 ? 0 : width),
                       style == 1 ? LineOnOffDash : LineSolid, CapButt, JoinMiter);
    return 0;
}

int X_setWinBounds(struct dm *dmp, fastf_t *w) {
    if (debug(dmp)) zu_log("X_setWinBounds()\n");
    // The array holds pairs of minimum and maximum for x, y and z, so the even elements go to
    // clipmin and the odd ones to clipmax.
    dmp->i->clipmin[0] = w[0];
    dmp->i->clipmin[1] = w[2];
    dmp->i->clipmin[2] = w[4];
    dmp->i->clipmax[0] = w[1];
    dmp->i->clipmax[1] = w[3];
    dmp->i->clipmax[2] = w[5];
    return 0;
}

void set_display_scale(struct dm *dmp) {
    x_vars *p = priv(dmp);
    const int w = dmp->i->width > 0 ? dmp->i->width : 1;
    p->display_mat[0] = 2.0 * p->px_per_mm_x / w;
    // The y scale is divided by the width as well, because project_to later multiplies y by width
    // / height. The width then cancels out and leaves 2 * px_per_mm_y / height.
    p->display_mat[5] = 2.0 * p->px_per_mm_y / w;
}

int X_reshape(struct dm *dmp, int width, int height) {
    dmp->i->width = width;
    dmp->i->height = height;
    // A height of zero gives an aspect of 1 instead of a division by zero.
    dmp->i->aspect = height ? static_cast<double>(width) / height : 1.0;
    set_display_scale(dmp);
    return 0;
}

// ---- Window configuration and fonts ----

int char_width(const XFontStruct *fs) { return fs->per_char ? fs->per_char[0].width : fs->max_bounds.width; }

// Takes the real size from the server, replaces the pixmap to match and chooses a font for the
// width. It returns 1 when there is no window or no first font. Without force, an unchanged size
// returns early and keeps the pixmap.
int X_configureWin(struct dm *dmp, int force) {
    dm_Xvars *x = pub(dmp);
    x_vars *p = priv(dmp);
    if (!x || !x->dpy || !x->win) return 1;
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(x->dpy, x->win, &attrs)) return 1;
    dm_impl *d = dmp->i;
    if (!force && d->width == attrs.width && d->height == attrs.height) return 0;
    d->width = attrs.width;
    d->height = attrs.height;
    d->aspect = d->height ? static_cast<double>(d->width) / d->height : 1.0;
    set_display_scale(dmp);
    if (debug(dmp)) {
        zu_log("X_configureWin_guts()\n");
        zu_log("width = %d, height = %d\n", d->width, d->height);
    }
    auto *tkwin = static_cast<Tk_Window>(x->tkwin);
    if (p->back_pixmap) Tk_FreePixmap(x->dpy, p->back_pixmap);
    // The size is held to at least 1, since X refuses an empty pixmap. The contents start
    // undefined, so a new frame has to be drawn before the next copy to the window.
    p->back_pixmap = Tk_GetPixmap(x->dpy, RootWindow(x->dpy, Tk_ScreenNumber(tkwin)),
                                  static_cast<int>(std::max(d->width, 1)), std::max(d->height, 1),
                                  Tk_Depth(tkwin));
    // The first call has no font to compare with, so one of two known names must load before a
    // better size is tried.
    if (!x->fontstruct) {
        x->fontstruct = XLoadQueryFont(x->dpy, kFirstFont);
        if (!x->fontstruct) x->fontstruct = XLoadQueryFont(x->dpy, kFallbackFont);
        if (!x->fontstruct) {
            zu_log("dm-X: Can't open font '%s' or '%s'\n", kFirstFont, kFallbackFont);
            return 1;
        }
        XSetFont(x->dpy, p->gc, x->fontstruct->fid);
    }
    struct Choice {
        int limit, width;
        const char *name;
    };
    static const Choice kChoices[] = {{581, 5, "5x7"}, {678, 6, "6x10"}, {775, 7, "7x13"}, {872, 8, "8x13"},
                                      {0, 9, "9x15"}};
    // The last entry has limit 0 and serves as the default for wide windows. The others are tried
    // in rising order: width 581 still takes 5x7, 600 takes 6x10 and 900 falls through to 9x15.
    const Choice *want = &kChoices[4];
    for (const Choice &c : kChoices)
        if (c.limit && d->width <= c.limit) {
            want = &c;
            break;
        }
    if (char_width(x->fontstruct) == want->width) return 0;
    XFontStruct *nf = XLoadQueryFont(x->dpy, want->name);
    // The preferred size is optional: if it is not installed, the present font stays in use and
    // the call succeeds.
    if (!nf) return 0;
    // The old font is released after the new one has loaded, so there is a valid font at each
    // moment.
    XFreeFont(x->dpy, x->fontstruct);
    x->fontstruct = nf;
    XSetFont(x->dpy, p->gc, nf->fid);
    return 0;
}

int X_setZClip(struct dm *dmp, int on) {
    if (debug(dmp)) zu_log("X_setZClip");
    // The flag takes effect in X_drawVList, where it selects the clipping against the full box.
    mvars(dmp)->zclip = on;
    return 0;
}
int X_getZClip(struct dm *dmp) {
    if (debug(dmp)) zu_log("X_getZClip");
    return mvars(dmp)->zclip;
}
int X_setBound(struct dm *dmp, fastf_t bound) {
    if (debug(dmp)) zu_log("X_setBound");
    // The bound and its flag are just kept for the getters and the named settings; the drawing
    // code here reads zclip alone.
    mvars(dmp)->bound = bound;
    return 0;
}
fastf_t X_getBound(struct dm *dmp) {
    if (debug(dmp)) zu_log("X_getBound");
    return mvars(dmp)->bound;
}
int X_setBoundFlag(struct dm *dmp, int flag) {
    if (debug(dmp)) zu_log("X_setBoundFlag");
    mvars(dmp)->useBound = flag;
    return 0;
}
int X_getBoundFlag(struct dm *dmp) {
    if (debug(dmp)) zu_log("X_getBoundFlag");
    return mvars(dmp)->useBound;
}

int X_debug(struct dm *dmp, int lvl) {
    dmp->i->debug = lvl;
    return 0;
}
int X_logfile(struct dm *dmp, const char *name) {
    // A null name clears the stored one.
    zu_vls_strcpy(&dmp->i->logfile, name ? name : "");
    return 0;
}

// ---- Reading the window back ----

int lowest_bit(unsigned long mask) {
    // An empty mask would shift for ever in the loop below, so it gives 0 at once.
    if (!mask) return 0;
    int s = 0;
    while (!(mask & 1UL)) {
        mask >>= 1;
        s++;
    }
    return s;
}
// Gives the position just above the first run of set bits: for 0x07e0 the run covers bits 5 to 10
// and the result is 11.
int run_end(unsigned long mask) {
    int s = lowest_bit(mask);
    mask >>= s;
    while (mask & 1UL) {
        mask >>= 1;
        s++;
    }
    return s;
}
bool host_lsb() {
    const uint16_t one = 1;
    unsigned char b;
    std::memcpy(&b, &one, 1);
    return b == 1;
}
// A mask moved to the other end of a 32-bit pixel.
unsigned long swap_mask(unsigned long m) {
    // Reverses the byte order of a mask one byte wide. For 0xff0000 the lowest bit is 16, s is 8,
    // and the mask moves down to 0xff00; 0xff moves up to 0xff000000.
    const int s = 24 - lowest_bit(m);
    switch (s) {
        case 0: return m >> 24;
        case 8: return m >> 8;
        case 16: return m << 8;
        case 24: return m << 24;
        default: return m;
    }
}

// The channel masks and shifts of a window image; false (with the message) for other sizes.
struct Channels {
    // After the mask, a positive shift moves a channel down and a negative one moves it up, so
    // that its top bit lands on bit 7.
    unsigned long mask[3];
    int shift[3];
    int bpp;
};
bool channels_of(XImage *img, Channels *c, std::string *why) {
    // The size comes from the line length, not from the depth, because a depth of 24 is commonly
    // stored in 4 bytes.
    c->bpp = img->width > 0 ? img->bytes_per_line / img->width : 0;
    const unsigned long m[3] = {img->red_mask, img->green_mask, img->blue_mask};
    if (c->bpp == 4) {
        // Pixels are later read in host order, so the masks are turned round when the image has
        // the other byte order.
        const bool swap = (img->byte_order == LSBFirst) != host_lsb();
        for (int k = 0; k < 3; k++) {
            c->mask[k] = swap ? swap_mask(m[k]) : m[k];
            c->shift[k] = lowest_bit(c->mask[k]);
        }
        return true;
    }
    if (c->bpp == 2) {
        for (int k = 0; k < 3; k++) {
            c->mask[k] = m[k];
            // Lines up the top of each channel with bit 8. In a 5-6-5 layout the masks 0xf800,
            // 0x07e0 and 0x001f give the shifts 8, 3 and -3.
            c->shift[k] = run_end(m[k]) - 8;
        }
        return true;
    }
    char buf[128];
    std::snprintf(buf, sizeof(buf), "png: %d bytes per pixel is not yet supported\n", c->bpp);
    *why = buf;
    return false;
}
unsigned char channel(unsigned long px, const Channels &c, int k) {
    const unsigned long v = px & c.mask[k];
    // A 5-bit blue of 31 with shift -3 becomes 248: the low bits stay zero and are not filled up.
    return static_cast<unsigned char>(c.shift[k] >= 0 ? v >> c.shift[k] : v << -c.shift[k]);
}
unsigned long raw_pixel(const unsigned char *p, int bpp) {
    if (bpp == 4) {
        uint32_t v;
        // The bytes are copied because the address need not be aligned for a direct 32-bit read.
        std::memcpy(&v, p, 4);
        return v;
    }
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Reads the window itself, so the image is what X_drawEnd last copied there. The caller must
// release the result with XDestroyImage.
XImage *window_image(struct dm *dmp) {
    dm_Xvars *x = pub(dmp);
    if (!x || !x->dpy || !x->win) return nullptr;
    return XGetImage(x->dpy, x->win, 0, 0, static_cast<unsigned>(dmp->i->width),
                     static_cast<unsigned>(dmp->i->height), AllPlanes, ZPixmap);
}

// Gives the window as tightly packed RGB rows, top row first, and returns 1 on refusal or failure
// without setting the result. On success the buffer comes from malloc and belongs to the caller.
int X_getDisplayImage(struct dm *dmp, unsigned char **image, int flip, int alpha) {
    if (flip) {
        zu_log("X: flipping unimplemented for this backend\n");
        return 1;
    }
    if (alpha) {
        zu_log("X: alpha support unimplemented for this backend\n");
        return 1;
    }
    XImage *img = window_image(dmp);
    if (!img) {
        zu_log("png: could not get XImage\n");
        return 1;
    }
    Channels c;
    std::string why;
    if (!channels_of(img, &c, &why)) {
        zu_log("%s", why.c_str());
        XDestroyImage(img);
        return 1;
    }
    const int w = dmp->i->width, h = dmp->i->height;
    // The extra byte keeps the request above zero for an empty window.
    auto *out = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(w) * h * 3 + 1));
    for (int r = 0; r < h; r++) {
        // Source rows are stepped by the line length of the image, which may include padding,
        // while the output rows have none.
        const auto *src = reinterpret_cast<const unsigned char *>(img->data) + static_cast<size_t>(r) * img->bytes_per_line;
        unsigned char *dst = out + static_cast<size_t>(r) * w * 3;
        for (int col = 0; col < w; col++) {
            const unsigned long px = raw_pixel(src + static_cast<size_t>(col) * c.bpp, c.bpp);
            for (int k = 0; k < 3; k++) dst[3 * col + k] = channel(px, c, k);
        }
    }
    XDestroyImage(img);
    *image = out;
    return 0;
}

void append(struct zu_vls *msgs, const char *text) {
    // Messages are optional, so callers may pass no string.
    if (msgs) zu_vls_strcat(msgs, text);
}

// Fetches and converts the whole image before any PNG output starts. Each failure on the way
// releases what exists so far and returns -1; the file stays open for the caller.
int X_write_image(struct zu_vls *msgs, FILE *fp, struct dm *dmp) {
    if (!fp || !pub(dmp)) return -1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) {
        append(msgs, "X_write_image: could not create PNG write structure\n");
        return -1;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        append(msgs, "X_write_image: could not create PNG info structure\n");
        png_destroy_write_struct(&png, nullptr);
        return -1;
    }
    XImage *img = window_image(dmp);
    if (!img) {
        append(msgs, "png: could not get XImage\n");
        png_destroy_write_struct(&png, &info);
        return -1;
    }
    Channels c;
    std::string why;
    if (!channels_of(img, &c, &why)) {
        append(msgs, why.c_str());
        XDestroyImage(img);
        png_destroy_write_struct(&png, &info);
        return -1;
    }
    const int w = dmp->i->width, h = dmp->i->height;
    std::vector<unsigned char> rows(static_cast<size_t>(w) * h * 4);
    for (int r = 0; r < h; r++) {
        const auto *src = reinterpret_cast<const unsigned char *>(img->data) + static_cast<size_t>(r) * img->bytes_per_line;
        unsigned char *dst = &rows[static_cast<size_t>(r) * w * 4];
        for (int col = 0; col < w; col++) {
            const unsigned long px = raw_pixel(src + static_cast<size_t>(col) * c.bpp, c.bpp);
            for (int k = 0; k < 3; k++) dst[4 * col + k] = channel(px, c, k);
            dst[4 * col + 3] = 255;
        }
    }
    XDestroyImage(img);
    // libpng reports errors by jumping back here, which skips the code in between. The X image is
    // already gone by then and the row buffer was made earlier, so the PNG structures are all that
    // is left to release.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return -1;
    }
    png_init_io(png, fp);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_gAMA(png, info, 0.77);
    png_write_info(png, info);
    for (int r = 0; r < h; r++) png_write_row(png, &rows[static_cast<size_t>(r) * w * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return 0;
}

// ---- Events, framebuffer, requests ----

int X_doevent(struct dm *dmp, void *, void *event) {
    auto *ev = static_cast<XEvent *>(event);
    // One uncovering can bring a series of Expose events whose count falls to 0. Waiting for the
    // last one marks the display for a redraw once per series.
    if (dmp && ev && ev->type == Expose && ev->xexpose.count == 0) {
        dm_set_dirty(dmp, 1);
        return 2;
    }
    return 0;
}

int X_openFb(struct dm *dmp) {
    dm_Xvars *x = pub(dmp);
    x_vars *p = priv(dmp);
    if (!x || !p) return 0;
    // The record is a loan: it is filled with the handles of this display, used by the open call
    // and given back at the end, whether or not the open succeeded.
    struct fb_platform_specific *rec = fb_get_platform_specific(FB_X24_MAGIC);
    if (!rec) return 0;
    auto *info = static_cast<X24_fb_info *>(rec->data);
    info->dpy = x->dpy;
    // The framebuffer gets the off-screen pixmap along with the window.
    info->d = p->back_pixmap;
    info->win = x->win;
    info->cmap = x->cmap;
    info->vip = x->vip;
    info->gc = p->gc;
    dmp->i->fb = fb_open_existing("X", dm_get_width(dmp), dm_get_height(dmp), rec);
    // The framebuffer needs the way back to its display; a failed open leaves fb null and is
    // skipped.
    if (dmp->i->fb) dmp->i->fb->i->dm = dmp;
    fb_put_platform_specific(rec);
    return 0;
}

int X_geometry_request(struct dm *dmp, int width, int height) {
    if (!dmp || !pub(dmp) || !pub(dmp)->tkwin) return -1;
    Tk_GeometryRequest(static_cast<Tk_Window>(pub(dmp)->tkwin), width, height);
    return 0;
}

int X_internal_var(struct zu_vls *result, struct dm *dmp, const char *key) {
    if (!result || !dmp || !pub(dmp)) return -1;
    // With a key just that one variable is printed, without one the whole table.
    if (key)
        zu_vls_struct_item_named(result, Xvars_parse, key, pub(dmp), ',');
    else
        zu_vls_struct_print2(result, "dm internal X variables", Xvars_parse, pub(dmp));
    return 0;
}

void X_flush(struct dm *dmp) {
    // Hands the queued requests to the server without waiting; X_sync below also waits until they
    // are done.
    if (pub(dmp) && pub(dmp)->dpy) XFlush(pub(dmp)->dpy);
}
void X_sync(struct dm *dmp) {
    if (pub(dmp) && pub(dmp)->dpy) XSync(pub(dmp)->dpy, False);
}

int X_event_cmp(struct dm *dmp, int type, int event) {
    dm_Xvars *x = pub(dmp);
    if (!x) return -1;
    // Returns 1 or 0 for a known type, and -1 for an unknown type or a missing record, so callers
    // must not treat the result as a plain truth value.
    switch (type) {
        case 0: return event == x->devmotionnotify;
        case 1: return event == x->devbuttonpress;
        case 2: return event == x->devbuttonrelease;
        default: return -1;
    }
}

int X_viable(const char *dpy_string) {
    // Opening and closing a connection is the whole test: 1 means the display can be reached, -1
    // that it cannot.
    Display *dpy = XOpenDisplay(dpy_string);
    if (!dpy) return -1;
    XCloseDisplay(dpy);
    return 1;
}

// ---- Opening ----

// Offers the visuals of one class (depth at least 8) to Tk, deepest below the last refusal
// first; the colormap made for the accepted one in `cmap`.
bool offer_class(Display *dpy, Tk_Window tkwin, int cls, XVisualInfo *chosen, Colormap *cmap) {
    XVisualInfo tmpl;
    std::memset(&tmpl, 0, sizeof(tmpl));
    tmpl.screen = DefaultScreen(dpy);
    tmpl.c_class = cls;
    int n = 0;
    XVisualInfo *list = XGetVisualInfo(dpy, VisualScreenMask | VisualClassMask, &tmpl, &n);
    if (!list) return false;
    std::vector<XVisualInfo> cands;
    for (int k = 0; k < n; k++)
        if (list[k].depth >= 8) cands.push_back(list[k]);
    XFree(list);
    // Each refusal lowers this bound, so the loop must end. Visuals of an equal depth count as
    // refused together: with depths 32, 24 and 24, the second 24 is not tried.
    int below = 1 << 30;
    for (;;) {
        const XVisualInfo *take = nullptr;
        for (const XVisualInfo &v : cands)
            if (v.depth < below && (!take || v.depth > take->depth)) take = &v;
        if (!take) return false;
        // TrueColor maps are read-only and must be made with AllocNone. PseudoColor needs
        // AllocAll, because load_cube writes the cells itself.
        const Colormap m = XCreateColormap(dpy, RootWindow(dpy, take->screen), take->visual,
                                           cls == TrueColor ? AllocNone : AllocAll);
        // Tk accepts a new visual just while the X window does not exist yet, so this has to run
        // before Tk_MakeWindowExist.
        if (Tk_SetWindowVisual(tkwin, take->visual, take->depth, m)) {
            *chosen = *take;
            *cmap = m;
            return true;
        }
        // A refused visual leaves no use for its colormap, so it is released before the next try.
        XFreeColormap(dpy, m);
        below = take->depth;
    }
}

// The first 40 colours of the screen's default map, then the 6 x 6 x 6 cube from pixel 40.
void load_cube(Display *dpy, Colormap cmap, unsigned long *cube_pixels) {
    XColor low[40];
    for (int i = 0; i < 40; i++) {
        low[i].pixel = static_cast<unsigned long>(i);
        low[i].flags = DoRed | DoGreen | DoBlue;
    }
    XQueryColors(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), low, 40);
    for (auto &c : low) c.flags = DoRed | DoGreen | DoBlue;
    // Copying these cells keeps their colours the same when this private map replaces the default
    // one on the screen.
    XStoreColors(dpy, cmap, low, 40);
    XColor cube[216];
    for (int r = 0; r < 6; r++)
        for (int g = 0; g < 6; g++)
            for (int b = 0; b < 6; b++) {
                // Red counts slowest and blue fastest, so red 5, green 0, blue 0 is entry 180 and
                // pixel 220. The 40 copied cells and the 216 of the cube fill 256 entries.
                const int k = 36 * r + 6 * g + b;
                cube[k].pixel = static_cast<unsigned long>(40 + k);
                // Five steps of 0x3333 make exactly 0xffff, so level 5 is full brightness.
                cube[k].red = static_cast<unsigned short>(r * 0x3333);
                cube[k].green = static_cast<unsigned short>(g * 0x3333);
                cube[k].blue = static_cast<unsigned short>(b * 0x3333);
                cube[k].flags = DoRed | DoGreen | DoBlue;
                cube_pixels[k] = static_cast<unsigned long>(40 + k);
            }
    XStoreColors(dpy, cmap, cube, 216);
}

// Dials are optional: a missing extension or device returns quietly, and a device that fails to
// open is logged without stopping X_open. The first device with the right name ends the search.
void open_dials(Display *dpy, Window win) {
    int opcode = 0, event = 0, error = 0;
    if (!XQueryExtension(dpy, "XInputExtension", &opcode, &event, &error)) return;
    int ndev = 0;
    XDeviceInfo *list = XListInputDevices(dpy, &ndev);
    if (!list) return;
    for (int k = 0; k < ndev; k++) {
        if (list[k].use != IsXExtensionDevice || !list[k].name || std::strcmp(list[k].name, "dial+buttons") != 0)
            continue;
        XDevice *dev = XOpenDevice(dpy, list[k].id);
        if (!dev) {
            zu_log("X_open: Couldn't open the dials+buttons\n");
            break;
        }
        XEventClass none[1];
        XSelectExtensionEvent(dpy, win, none, 0);
        break;
    }
    XFreeDeviceList(list);
}

Tk_Window create_window(struct dm *dmp, Tcl_Interp *interp, Tk_Window mainwin) {
    const char *path = zu_vls_addr(&dmp->i->pathname);
    const char *last = std::strrchr(path, '.');
    if (!last) return nullptr;
    // A top-level window is made from its full path and gets the display name, so it may be on
    // another screen.
    if (dmp->i->top) return Tk_CreateWindowFromPath(interp, mainwin, path, zu_vls_addr(&dmp->i->dname));
    Tk_Window parent = mainwin;
    // Splits the path at its last dot: ".a.b" looks up parent ".a" and creates "b". For ".dm_X0"
    // the last dot is the first character, so the main window is the parent.
    if (last != path) {
        const std::string parent_path(path, static_cast<size_t>(last - path));
        parent = Tk_NameToWindow(interp, parent_path.c_str(), mainwin);
        if (!parent) return nullptr;
    }
    // Without a screen name, Tk makes an ordinary child inside the parent.
    return Tk_CreateWindow(interp, parent, last + 1, nullptr);
}

bool run_init(Tcl_Interp *interp, const char *init, const char *path) {
    Tcl_Obj *elem = Tcl_NewListObj(0, nullptr);
    Tcl_IncrRefCount(elem);
    // As a list element the path is quoted by Tcl, so ".my win" becomes {.my win} and stays one
    // argument of the command.
    Tcl_ListObjAppendElement(interp, elem, Tcl_NewStringObj(path, -1));
    const std::string script = std::string(init) + " " + Tcl_GetString(elem) + "\n";
    // The string belongs to the object, so the script copies it before the reference is dropped.
    Tcl_DecrRefCount(elem);
    return Tcl_Eval(interp, script.c_str()) == TCL_OK;
}

struct dm *X_open(void *ctx, void *interp_v, int argc, const char **argv);

dm_impl make_template() {
    // Starts from the null back-end, so a slot not set below keeps the behaviour of that one. This
    // runs while the library is loaded, so dm_null must already be set up then.
    dm_impl d = *dm_null.i;
    d.open = X_open;
    d.close = X_close;
    d.viable = X_viable;
    d.drawBegin = X_drawBegin;
    d.drawEnd = X_drawEnd;
    d.hud_begin = X_normal;
    d.hud_end = X_normal;
    d.loadMatrix = X_loadMatrix;
    d.drawString2D = X_drawString2D;
    d.drawLine2D = X_drawLine2D;
    d.drawLine3D = draw_Line3D;
    d.drawLines3D = X_drawLines3D;
    d.drawPoint2D = X_drawPoint2D;
    d.drawVList = X_drawVList;
    // Hidden-line drawing is the same as plain drawing here.
    d.drawVListHiddenLine = X_drawVList;
    d.draw_data_axes = nullptr;
    d.draw = X_draw;
    d.setFGColor = X_setFGColor;
    d.setBGColor = X_setBGColor;
    d.setLineAttr = X_setLineAttr;
    d.configureWin = X_configureWin;
    d.setWinBounds = X_setWinBounds;
    d.setZClip = X_setZClip;
    d.getZClip = X_getZClip;
    d.setBound = X_setBound;
    d.getBound = X_getBound;
    d.setBoundFlag = X_setBoundFlag;
    d.getBoundFlag = X_getBoundFlag;
    d.dm_debug = X_debug;
    d.dm_logfile = X_logfile;
    d.draw_display_list = nullptr;
    d.getDisplayImage = X_getDisplayImage;
    d.reshape = X_reshape;
    d.doevent = X_doevent;
    d.openFb = X_openFb;
    d.get_internal = nullptr;
    d.put_internal = nullptr;
    d.geometry_request = X_geometry_request;
    d.internal_var = X_internal_var;
    d.write_image = X_write_image;
    d.flush = X_flush;
    d.sync = X_sync;
    d.event_cmp = X_event_cmp;
    d.fogHint = nullptr;
    d.share_dlist = nullptr;

    d.name = "X";
    d.lname = "X Window System (X11)";
    d.graphics_system = "Tk";
    d.graphical = 1;
    d.top = 1;
    d.displaylist = 0;
    d.stereo = 0;
    d.width = d.height = 0;
    d.aspect = 1.0;
    // These limits match the space project_to scales into, so a default box with zclip set passes
    // what is visible in x and y.
    d.clipmin[0] = d.clipmin[1] = d.clipmin[2] = -2048.0;
    d.clipmax[0] = d.clipmax[1] = d.clipmax[2] = 2047.0;
    d.vparse = X_vparse;
    return d;
}

dm_impl X_impl = make_template();
struct dm dm_X = {DM_MAGIC, &X_impl, 0};
const struct dm_plugin plugin = {DM_API, &dm_X};
const struct fb_plugin fb_plugin_rec = {&X24_interface};

// Lets an error path in X_open release the half-built display and return null in one statement. It
// needs the four strings of the record to be initialised.
struct dm *fail(struct dm *dmp) {
    X_close(dmp);
    return nullptr;
}

struct dm *X_open(void *ctx, void *interp_v, int argc, const char **argv) {
    auto *interp = static_cast<Tcl_Interp *>(interp_v);
    if (!interp) return nullptr;
    Tk_Window mainwin = Tk_MainWindow(interp);
    if (!mainwin) return nullptr;

    // The records are zeroed, and X_close relies on that: it skips each handle that is still null.
    auto *dmp = static_cast<struct dm *>(zu_calloc(1, sizeof(struct dm), "dm (X)"));
    auto *d = static_cast<dm_impl *>(zu_calloc(1, sizeof(dm_impl), "dm_impl (X)"));
    *d = X_impl;
    dmp->magic = DM_MAGIC;
    dmp->i = d;
    d->interp = interp;
    d->ctx = ctx;
    auto *x = static_cast<dm_Xvars *>(zu_calloc(1, sizeof(dm_Xvars), "dm_Xvars"));
    auto *p = static_cast<x_vars *>(zu_calloc(1, sizeof(x_vars), "x_vars"));
    auto *mv = static_cast<X_mvars *>(zu_calloc(1, sizeof(X_mvars), "X_mvars"));
    d->win_vars = x;
    d->backend_vars = p;
    d->m_vars = mv;
    mv->zclip = 0;
    mv->bound = 1000.0;
    mv->useBound = 1;
    zu_vls_init(&d->pathname);
    zu_vls_init(&d->tkname);
    zu_vls_init(&d->dname);
    zu_vls_init(&d->logfile);
    MAT_IDN(p->model_mat);
    MAT_IDN(p->display_mat);
    // The pointer must refer to a matrix inside the same record from the start, since X_drawVList
    // reads through it at once.
    p->cur_mat = p->model_mat;

    struct zu_vls init_proc;
    zu_vls_init(&init_proc);
    // The options may fill the path, display name and other fields, so the defaults below are
    // given just where a string is still empty.
    if (argc > 1 && argv) dm_processOptions(dmp, &init_proc, argc - 1, argv + 1);
    // The counter makes default names differ, ".dm_X0" then ".dm_X1". It also rises for displays
    // that were given a name.
    if (zu_vls_strlen(&d->pathname) == 0) zu_vls_sprintf(&d->pathname, ".dm_X%d", open_count);
    open_count++;
    if (zu_vls_strlen(&d->dname) == 0) {
        const char *env = std::getenv("DISPLAY");
        zu_vls_strcpy(&d->dname, env ? env : ":0.0");
    }
    x->devmotionnotify = x->devbuttonpress = x->devbuttonrelease = kNoEvent;
    d->aspect = 1.0;
    x->fontstruct = nullptr;

    Tk_Window tkwin = create_window(dmp, interp, mainwin);
    if (!tkwin) {
        zu_log("X_open: Failed to open %s\n", zu_vls_addr(&d->pathname));
        zu_vls_free(&init_proc);
        return fail(dmp);
    }
    x->tkwin = tkwin;
    // For an embedded window the parent is recorded instead, and the display connection is taken
    // from this one.
    x->top = d->top ? static_cast<void *>(tkwin) : static_cast<void *>(Tk_Parent(tkwin));
    zu_vls_strcpy(&d->tkname, Tk_PathName(tkwin));
    // The command runs when the Tk window exists by name, but before the visual is chosen and the
    // X window is made.
    if (zu_vls_strlen(&init_proc) > 0 && !run_init(interp, zu_vls_addr(&init_proc), zu_vls_addr(&d->pathname))) {
        zu_vls_free(&init_proc);
        return fail(dmp);
    }
    zu_vls_free(&init_proc);

    x->dpy = Tk_Display(static_cast<Tk_Window>(x->top));
    if (!x->dpy) {
        zu_log("ERROR: Unable to attach to display (%s)\n", zu_vls_addr(&d->pathname));
        return fail(dmp);
    }
    Screen *screen = DefaultScreenOfDisplay(x->dpy);
    if (!screen) {
        zu_log("ERROR: Unable to attach to screen (%s)\n", zu_vls_addr(&d->pathname));
        return fail(dmp);
    }
    // Both values are whole numbers before the division, so 1920 pixels over 508 mm give 3. A
    // screen that reports no size in millimetres gives 1.
    p->px_per_mm_x = WidthMMOfScreen(screen) ? WidthOfScreen(screen) / WidthMMOfScreen(screen) : 1;
    p->px_per_mm_y = HeightMMOfScreen(screen) ? HeightOfScreen(screen) / HeightMMOfScreen(screen) : 1;
    const bool both_zero = d->width == 0 && d->height == 0;
    if (d->width == 0) d->width = WidthOfScreen(screen) - 30;
    if (d->height == 0) d->height = HeightOfScreen(screen) - 30;
    // With no size requested the window is square: a 1920 x 1080 screen gives 1890 and 1050, thus
    // 1050 x 1050. If one side was given, the other takes the screen size less 30.
    if (both_zero) d->width = d->height = std::min(d->width, d->height);
    Tk_GeometryRequest(tkwin, d->width, d->height);

    XVisualInfo chosen;
    Colormap cmap = 0;
    // TrueColor is preferred. PseudoColor is the second choice, and true_color then sends pixel_of
    // to the cube.
    if (offer_class(x->dpy, tkwin, TrueColor, &chosen, &cmap)) {
        p->true_color = 1;
    } else if (offer_class(x->dpy, tkwin, PseudoColor, &chosen, &cmap)) {
        p->true_color = 0;
    } else {
        zu_log("X_open: Can't get an appropriate visual.\n");
        return fail(dmp);
    }
    x->cmap = cmap;
    // The chosen visual is a local variable, so the record keeps its own copy, which X_close
    // releases.
    x->vip = static_cast<XVisualInfo *>(zu_malloc(sizeof(XVisualInfo), "X visual"));
    *x->vip = chosen;
    x->depth = chosen.depth;

    // The X window is created here with the visual set above; its number is not valid before this
    // call.
    Tk_MakeWindowExist(tkwin);
    x->win = Tk_WindowId(tkwin);
    d->id = x->win;
    p->back_pixmap = Tk_GetPixmap(x->dpy, x->win, std::max(Tk_Width(tkwin), 1), std::max(Tk_Height(tkwin), 1),
                                  Tk_Depth(tkwin));
    if (p->true_color) {
        p->fore_pixel = get_color(x->dpy, x->cmap, 65535, 0, 0).pixel;
        p->back_pixel = get_color(x->dpy, x->cmap, 0, 0, 0).pixel;
    } else {
        load_cube(x->dpy, x->cmap, p->cube_pixels);
        p->back_pixel = p->cube_pixels[0];
        p->fore_pixel = p->cube_pixels[36];
    }
    XGCValues gcv;
    gcv.foreground = p->fore_pixel;
    gcv.background = p->back_pixel;
    // The context must exist before X_configureWin, which sets the font in it.
    p->gc = XCreateGC(x->dpy, x->win, GCForeground | GCBackground, &gcv);
    open_dials(x->dpy, x->win);
    MAT_IDN(p->model_mat);
    MAT_IDN(p->display_mat);
    p->cur_mat = p->model_mat;
    // Forced, because the stored size may already equal the window's, and the early return would
    // leave the display without a font.
    X_configureWin(dmp, 1);
    Tk_SetWindowBackground(tkwin, p->back_pixel);
    Tk_MapWindow(tkwin);
    return dmp;
}

// Also serves displays that X_open gave up halfway, so each handle is checked before its release.
// Null is accepted.
int X_close(struct dm *dmp) {
    if (!dmp) return 0;
    dm_impl *d = dmp->i;
    dm_Xvars *x = pub(dmp);
    x_vars *p = priv(dmp);
    // The framebuffer opened over the window goes with it.
    if (d->fb) fb_close_existing(d->fb);
    d->fb = nullptr;
    // The X resources need the connection, so they go before the Tk window and before the records
    // that hold their numbers.
    if (x && x->dpy) {
        if (p && p->gc) XFreeGC(x->dpy, p->gc);
        if (p && p->back_pixmap) Tk_FreePixmap(x->dpy, p->back_pixmap);
        if (x->fontstruct) XFreeFont(x->dpy, x->fontstruct);
        if (x->cmap) XFreeColormap(x->dpy, x->cmap);
    }
    if (x && x->tkwin) Tk_DestroyWindow(static_cast<Tk_Window>(x->tkwin));
    zu_vls_free(&d->pathname);
    zu_vls_free(&d->tkname);
    zu_vls_free(&d->dname);
    zu_vls_free(&d->logfile);
    if (d->m_vars) zu_free(d->m_vars, "X_mvars");
    if (p) zu_free(p, "x_vars");
    if (x) {
        if (x->vip) zu_free(x->vip, "X visual");
        zu_free(x, "dm_Xvars");
    }
    zu_free(d, "dm_impl (X)");
    // Clearing the magic number lets a check for a valid display fail on a stale pointer as long
    // as the memory is not reused.
    dmp->magic = 0;
    zu_free(dmp, "dm (X)");
    return 0;
}

}  // namespace

extern "C" {

// Both entry points have C names and default visibility, so they can be looked up by name even
// when other symbols of the library are hidden. They return pointers to static records, which the
// caller must not release.
__attribute__((visibility("default"))) const struct dm_plugin *dm_plugin_info(void) { return &plugin; }
__attribute__((visibility("default"))) const struct fb_plugin *fb_plugin_info(void) { return &fb_plugin_rec; }

}  // extern "C"
