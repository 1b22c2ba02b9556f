// View polygons: creation, the per-mode update callback and drawing of outline, holes,
// selection marker and hatch fill.
#include <math.h>
#include <string.h>
#include <zg/plane.h>
#include <zg/polygon.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/color.h>
#include <zu/list.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/vls.h>
#include <zv/polygon.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/view_xform.h>
#include <zv/vlist.h>

#include "polygon_private.h"

namespace {

// Fewest and most points of a round shape.
constexpr int kMinRoundPoints = 32;
// Upper bound on the points allocated for one circle or ellipse, however far the mouse is from the
// origin or however small a pixel becomes.
constexpr int kMaxRoundPoints = 10000;
// Closer than this, two points of an unshaped contour count as one.
constexpr fastf_t kSamePointSq = SMALL_FASTF;

// Model length of one pixel diagonal of the view's window, snapping included.
fastf_t pixel_diagonal(zview *v) {
    fastf_t x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    // The corners (0,0) and (1,1) in pixels go through view space into model space, so the length
    // follows the view's current transform.
    zv_screen_to_view(v, &x0, &y0, 0.0, 0.0);
    zv_screen_to_view(v, &x1, &y1, 1.0, 1.0);
    point_t a = {x0, y0, 0.0}, b = {x1, y1, 0.0}, ma, mb;
    MAT4X3PNT(ma, v->gv_view2model, a);
    MAT4X3PNT(mb, v->gv_view2model, b);
    return DIST_PNT_PNT(ma, mb);
}

// Number of points of a round shape of the given size: one per quarter-arc pixel.
int round_point_count(fastf_t length, fastf_t pixel) {
    // A zero pixel gives no measure of resolution; the count is bounded either way
    if (!(pixel > 0.0)) return kMinRoundPoints;
    // A quarter arc of radius length is length * pi/2 long. Length 50 with pixel 1 gives 78
    // points; length 10 gives 15, raised to 32; length 10000 gives 15707, cut to 10000.
    fastf_t k = length * ZN_HALFPI / pixel;
    // The negated test also catches infinity and NaN. It must come before the cast, because a
    // value beyond int range cannot be converted.
    if (!(k < (fastf_t)kMaxRoundPoints)) return kMaxRoundPoints;
    int n = (int)k;
    return n < kMinRoundPoints ? kMinRoundPoints : n;
}

// Replaces the polygon's contours by one closed contour of n points, not a hole.
zg_polygon_contour *single_contour(zg_polygon *poly, size_t n) {
    // The old arrays go first, so a contour pointer taken before this call is dead afterwards. The
    // new points start as zeros, and the caller fills in all n of them.
    zg_polygon_free(poly);
    poly->num_contours = 1;
    poly->hole = static_cast<int *>(zu_calloc(1, sizeof(int), "polygon hole"));
    poly->contour = static_cast<zg_polygon_contour *>(
        zu_calloc(1, sizeof(zg_polygon_contour), "polygon contour"));
    poly->contour[0].num_points = n;
    poly->contour[0].open = 0;
    poly->contour[0].point =
        static_cast<point_t *>(zu_calloc(n, sizeof(point_t), "polygon points"));
    return &poly->contour[0];
}

// Contour 0 with room for four points; a shorter one is replaced by a new four-point contour.
zg_polygon_contour *four_point_contour(zg_polygon *poly) {
    if (poly->num_contours == 0) return single_contour(poly, 4);
    zg_polygon_contour *c = &poly->contour[0];
    if (c->num_points < 4) {
        // A rectangle keeps one four-point contour; one that lost points gets a fresh one
        if (c->num_points) zu_free(c->point, "polygon points");
        // Just the point array is replaced; the contour's open state and its hole flag stay as
        // they were.
        c->point = static_cast<point_t *>(zu_calloc(4, sizeof(point_t), "polygon points"));
        c->num_points = 4;
    }
    return c;
}

// Compares squared lengths, so the tolerance is a squared length as well.
bool same_point(const point_t a, const point_t b) {
    return DIST_PNT_PNT_SQ(a, b) < kSamePointSq;
}

// A contour shown as a single point: one point, or a constrained shape not yet shaped.
bool drawn_as_point(const zv_polygon *p, const zg_polygon_contour *c) {
    if (c->num_points == 1) return true;
    // zv_create_polygon gives a new circle three coincident points and a new ellipse four. reshape
    // writes at least 32, so these counts cannot belong to a shaped one.
    if (p->poly_type == ZV_POLYGON_CIRCLE && c->num_points == 3) return true;
    if (p->poly_type == ZV_POLYGON_ELLIPSE && c->num_points == 4) return true;
    // A shaped rectangle has four points too, so the count cannot decide. Point 2 is the corner
    // opposite point 0: with zero width point 1 still differs from point 0, with zero height point
    // 2 does, and the shape is drawn as lines.
    if ((p->poly_type == ZV_POLYGON_RECTANGLE || p->poly_type == ZV_POLYGON_SQUARE) &&
        c->num_points >= 3 && same_point(c->point[1], c->point[0]) &&
        same_point(c->point[2], c->point[0]))
        return true;
    return false;
}

void append_cmd(zv_scene_obj *s, const point_t p, int cmd) {
    zv_vlist_append(s->vlfree, &s->vlist, p, cmd);
}

// Draws one contour into the object's vector list, with the selection marker when asked.
void draw_contour(zv_scene_obj *s, const zg_polygon_contour *c, bool as_point, ssize_t sel_point) {
    // An empty contour has no point 0 to start from.
    if (c->num_points == 0) return;
    if (as_point) {
        append_cmd(s, c->point[0], ZV_VLIST_POINT_DRAW);
        return;
    }
    append_cmd(s, c->point[0], ZV_VLIST_LINE_MOVE);
    for (size_t k = 0; k < c->num_points; k++) append_cmd(s, c->point[k], ZV_VLIST_LINE_DRAW);
    if (!c->open) append_cmd(s, c->point[0], ZV_VLIST_LINE_DRAW);
    // The marker follows the finished outline, so its pen move cannot break the line. An index of
    // -1 or past the end draws no marker.
    if (sel_point >= 0 && (size_t)sel_point < c->num_points) {
        const point_t size = {10.0, 0.0, 0.0};
        append_cmd(s, c->point[sel_point], ZV_VLIST_LINE_MOVE);
        // The size travels in the x component of the point argument and has to precede the point
        // it applies to.
        append_cmd(s, size, ZV_VLIST_POINT_SIZE);
        append_cmd(s, c->point[sel_point], ZV_VLIST_POINT_DRAW);
    }
}

// Returns the object's vector-list chunks to its free list.
void release_vlist(zv_scene_obj *s) {
    ZU_CK_MAGIC(&s->vlist, ZU_LIST_HEAD_MAGIC, "zu_list");
    if (!ZU_LIST_IS_EMPTY(&s->vlist)) {
        if (s->vlfree) {
            // Takes the head each time, because moving a chunk changes the list being walked. A
            // chunk is unlinked before it joins the free list, since its links can serve one list
            // at a time.
            while (!ZU_LIST_IS_EMPTY(&s->vlist)) {
                zu_list *chunk = s->vlist.forw;
                zu_list_dequeue(chunk);
                zu_list_insert(s->vlfree, chunk);
            }
        } else {
            zv_vlist_cleanup(&s->vlist);
        }
    }
    ZU_LIST_INIT(&s->vlist);
}

// Finds the hatch by name, so this pattern and the suffix that fill_step appends must change
// together.
zv_scene_obj *find_fill_child(zv_scene_obj *s) {
    return zv_find_child(s, "*fill*");
}

// Releases a child and takes it out of the parent's children.
void release_child(zv_scene_obj *s, zv_scene_obj *child) {
    // The table entry goes before the object is released, so the parent does not keep a pointer to
    // a released child.
    zu_ptbl_rm(&s->children, child);
    zv_obj_put(child);
}

void fill_child_color(zv_scene_obj *child, const zv_polygon *p) {
    zu_color_to_rgb_chars(&p->fill_color, child->color);
}

// Draws the hatch fill as a child of s.
void fill_step(zv_scene_obj *s) {
    // The old hatch goes before the checks below, so a polygon that no longer qualifies, for
    // example after its spacing dropped to zero, loses its hatch instead of keeping an outdated
    // one.
    zv_scene_obj *old = find_fill_child(s);
    if (old) release_child(s, old);
    zv_polygon *p = static_cast<zv_polygon *>(s->type_data);
    // An open first contour encloses nothing to fill. The lower limit also rejects zero and
    // negative spacing, and it keeps the number of hatch lines down.
    if (!p || p->polygon.num_contours == 0 || p->polygon.contour[0].open ||
        p->fill_spacing < 0.0005)
        return;
    // NULL here is an ordinary result, as with fewer than three points in contour 0 or a spacing
    // too wide for the shape. Bounds with a diagonal of 10 and spacing 6 give 10/2/6 + 1 = 1.83,
    // cut to 1, and no hatch.
    zg_polygon *segs =
        zv_polygon_fill_segments(&p->polygon, p->plane, p->fill_slope, p->fill_spacing);
    if (!segs) return;
    zv_scene_obj *child = zv_obj_get_child(s);
    if (child) {
        zu_vls_strcat(&child->name, ":fill");
        if (child->settings) child->settings->line_width = 1;
        child->line_style = 0;
        fill_child_color(child, p);
        for (size_t i = 0; i < segs->num_contours; i++) {
            // A shallow copy, so the open flag can be set without touching segs. The points still
            // belong to segs and must not be freed through the copy.
            zg_polygon_contour seg = segs->contour[i];
            seg.open = 1;
            draw_contour(child, &seg, false, -1);
        }
    }
    // Releases the contours but not the record holding them, which needs its own zu_free. Both run
    // even when no child could be made.
    zg_polygon_free(segs);
    zu_free(segs, "hatch segments");
}

// Successful reshapes and point edits end here, so the vector list and rebuild_count change
// together.
void redraw(zv_scene_obj *s) {
    zv_polygon_vlist(s);
    s->rebuild_count++;
}

// Shapes a circle, ellipse, rectangle or square from the mouse point; 1, or 0 for other types.
int reshape(zv_scene_obj *s, zv_polygon *p, zview *v) {
    plane_t wp;
    zv_poly::working_plane(wp, p);
    fastf_t s0 = 0.0, t0 = 0.0, sm = 0.0, tm = 0.0;
    // Origin and mouse point become 2D coordinates in the working plane. The shapes are built from
    // these, and a mouse point off the plane is projected onto it.
    zg_plane_closest_pt(&s0, &t0, wp, p->origin_point);
    zg_plane_closest_pt(&sm, &tm, wp, v->gv_point);
    point_t m;
    zg_plane_pt_at(m, wp, sm, tm);

    switch (p->poly_type) {
        case ZV_POLYGON_CIRCLE: {
            fastf_t r = DIST_PNT_PNT(m, p->origin_point);
            int k = round_point_count(r, pixel_diagonal(v));
            zg_polygon_contour *c = single_contour(&p->polygon, (size_t)k);
            for (int i = 0; i < k; i++) {
                // The steps stop one short of the full turn because the contour is closed. With 32
                // points a step is 11.25 degrees and the last point lies at 348.75.
                fastf_t th = i * (360.0 / k) * ZN_DEG2RAD;
                zg_plane_pt_at(c->point[i], p->plane, s0 + r * cos(th), t0 + r * sin(th));
            }
            break;
        }
        case ZV_POLYGON_ELLIPSE: {
            // The mouse offsets along the two plane axes are the half axes: a mouse 4 across and 2
            // up gives an ellipse 8 wide and 4 high. Negative offsets give the same outline.
            fastf_t a = sm - s0, b = tm - t0;
            int k =
                round_point_count(DIST_PNT_PNT(v->gv_point, p->origin_point), pixel_diagonal(v));
            zg_polygon_contour *c = single_contour(&p->polygon, (size_t)k);
            for (int i = 0; i < k; i++) {
                fastf_t th = i * (360.0 / k) * ZN_DEG2RAD;
                zg_plane_pt_at(c->point[i], wp, s0 + a * cos(th), t0 + b * sin(th));
            }
            break;
        }
        case ZV_POLYGON_RECTANGLE:
        case ZV_POLYGON_SQUARE: {
            if (p->poly_type == ZV_POLYGON_SQUARE) {
                // The longer side wins and the shorter is stretched to it, keeping its direction.
                // From origin (0,0) a mouse at (3,-2) gives the corner (3,-3). A zero offset
                // counts as positive.
                fastf_t du = fabs(sm - s0), dv = fabs(tm - t0);
                if (du > dv)
                    tm = (tm - t0 < 0.0) ? t0 - du : t0 + du;
                else
                    sm = (sm - s0 < 0.0) ? s0 - dv : s0 + dv;
            }
            zg_polygon_contour *c = four_point_contour(&p->polygon);
            // The corners run around the shape from the origin, with the mouse corner at index 2.
            // drawn_as_point relies on this order.
            zg_plane_pt_at(c->point[0], wp, s0, t0);
            zg_plane_pt_at(c->point[1], wp, s0, tm);
            zg_plane_pt_at(c->point[2], wp, sm, tm);
            zg_plane_pt_at(c->point[3], wp, sm, t0);
            if (p->poly_type == ZV_POLYGON_RECTANGLE) c->open = 0;
            break;
        }
        default:
            // No contour was touched, so there is no redraw.
            return 0;
    }
    redraw(s);
    return 1;
}

// Selects the point nearest to m: in the selected contour, or in all contours without one.
void select_point(zv_polygon *p, const point_t m) {
    // A selected contour limits the search to itself, so clearing the selection is the way to
    // reach points of another contour.
    bool in_contour = p->sel_contour >= 0 && (size_t)p->sel_contour < p->polygon.num_contours;
    size_t first = in_contour ? (size_t)p->sel_contour : 0;
    size_t last = in_contour ? first + 1 : p->polygon.num_contours;
    ssize_t best_c = -1, best_p = -1;
    fastf_t best = INFINITY;
    for (size_t i = first; i < last; i++) {
        const zg_polygon_contour *c = &p->polygon.contour[i];
        for (size_t k = 0; k < c->num_points; k++) {
            fastf_t d = DIST_PNT_PNT_SQ(c->point[k], m);
            // The strict comparison keeps the first of several equally near points. If there is no
            // point to search, the point index stays -1.
            if (d < best) {
                best = d;
                best_c = (ssize_t)i;
                best_p = (ssize_t)k;
            }
        }
    }
    if (!in_contour) p->sel_contour = best_c;
    p->sel_point = best_p;
}

// Both indexes are checked against the current counts, since a stored selection may be unset. A
// contour without a point is enough for appending.
bool selection_valid(const zv_polygon *p, bool need_point) {
    if (p->sel_contour < 0 || (size_t)p->sel_contour >= p->polygon.num_contours) return false;
    if (!need_point) return true;
    return p->sel_point >= 0 &&
           (size_t)p->sel_point < p->polygon.contour[p->sel_contour].num_points;
}

// Point operations of a general polygon.
int edit_general(zv_scene_obj *s, zv_polygon *p, zview *v, int mode) {
    // Handled before the view is read, because zv_update_polygon lets this mode through with a
    // null view.
    if (mode == ZV_POLYGON_EDIT_CLEAR_SELECTION) {
        if (s->type_flags & ZV_POLYGONS) {
            p->sel_contour = p->sel_point = -1;
            redraw(s);
        }
        return 1;
    }
    // Refused edits return -1 before anything is changed or redrawn; completed ones return 0.
    if ((mode == ZV_POLYGON_EDIT_MOVE_POINT && !selection_valid(p, true)) ||
        (mode == ZV_POLYGON_EDIT_APPEND_POINT && !selection_valid(p, false)))
        return -1;

    plane_t wp;
    zv_poly::working_plane(wp, p);
    fastf_t sm = 0.0, tm = 0.0;
    zg_plane_closest_pt(&sm, &tm, wp, v->gv_point);
    point_t m;
    zg_plane_pt_at(m, wp, sm, tm);

    if (mode == ZV_POLYGON_EDIT_SELECT_POINT) {
        select_point(p, m);
    } else if (mode == ZV_POLYGON_EDIT_MOVE_POINT) {
        VMOVE(p->polygon.contour[p->sel_contour].point[p->sel_point], m);
    } else if (mode == ZV_POLYGON_EDIT_APPEND_POINT) {
        zg_polygon_contour *c = &p->polygon.contour[p->sel_contour];
        size_t n = c->num_points + 1;
        // An empty contour has no array to grow, so it gets a new one. num_points rises after the
        // new point is written.
        c->point = static_cast<point_t *>(
            c->num_points ? zu_realloc(c->point, n * sizeof(point_t), "polygon points")
                          : zu_calloc(n, sizeof(point_t), "polygon points"));
        zv_poly::project_onto(c->point[n - 1], p->plane, v->gv_point);
        c->num_points = n;
    }
    redraw(s);
    return 0;
}

}  // namespace

namespace zv_poly {

void free_type_data(zv_scene_obj *s) {
    zv_polygon *p = static_cast<zv_polygon *>(s->type_data);
    // Clearing type_data below makes a second call return here instead of freeing twice.
    if (!p) return;
    zg_polygon_free(&p->polygon);
    zu_free(p, "zv_polygon");
    s->type_data = NULL;
}

}  // namespace zv_poly

ZU_EXTERN_C_BEGIN

zv_scene_obj *zv_create_polygon_obj(zview *v, int flags, zv_polygon *poly) {
    if (!v || !poly) return NULL;
    // Failure at this point leaves poly with the caller, who must free it; zv_create_polygon and
    // zv_dup_view_polygon both do.
    zv_scene_obj *s = zv_obj_get(v, flags);
    if (!s) return NULL;
    s->type_flags |= ZV_POLYGONS | ZV_VIEW_OBJS;
    // Replaces whatever plane the record held with the view's current one. A caller that needs
    // another plane has to set it again afterwards and redraw.
    zv_view_plane(poly->plane, v);
    if (s->settings) s->settings->line_width = 1;
    s->color[0] = 255;
    s->color[1] = 255;
    s->color[2] = 0;
    s->type_data = poly;
    s->update_callback = zv_update_polygon;
    // The object owns its polygon record: released with the object
    s->free_callback = zv_poly::free_type_data;
    // Drawing reads the polygon through type_data and hatches in its plane, so both are set by
    // now.
    zv_polygon_vlist(s);
    s->rebuild_count++;
    return s;
}

zv_scene_obj *zv_create_polygon(zview *v, int flags, int type, const point_t p) {
    if (!v || !p) return NULL;
    zv_polygon *poly = static_cast<zv_polygon *>(zu_calloc(1, sizeof(zv_polygon), "zv_polygon"));
    poly->poly_type = type;
    // -1 means nothing selected; the zero left by the allocation would select contour 0 and its
    // first point.
    poly->sel_contour = -1;
    poly->sel_point = -1;
    const unsigned char blue[3] = {0, 0, 255};
    zu_color_from_rgb_chars(&poly->fill_color, blue);
    // The plane has to exist before the start point can be projected onto it.
    zv_view_plane(poly->plane, v);
    zv_poly::project_onto(poly->origin_point, poly->plane, p);

    // The counts for circle and ellipse are the ones drawn_as_point recognizes as unshaped. All
    // points start at the origin, so a new polygon of these types shows as a single point until
    // the first update.
    size_t npts = 1;
    if (type == ZV_POLYGON_CIRCLE)
        npts = 3;
    else if (type == ZV_POLYGON_ELLIPSE || type == ZV_POLYGON_RECTANGLE ||
             type == ZV_POLYGON_SQUARE)
        npts = 4;
    zg_polygon_contour *c = single_contour(&poly->polygon, npts);
    for (size_t k = 0; k < npts; k++) VMOVE(c->point[k], poly->origin_point);
    // A general polygon stays open while points are appended, which also keeps fill_step from
    // hatching it.
    if (type == ZV_POLYGON_GENERAL) c->open = 1;

    zv_scene_obj *s = zv_create_polygon_obj(v, flags, poly);
    if (!s) {
        zg_polygon_free(&poly->polygon);
        zu_free(poly, "zv_polygon");
    }
    return s;
}

int zv_update_polygon(zv_scene_obj *s, zview *v, int mode) {
    if (!s) return 0;
    zv_polygon *p = static_cast<zv_polygon *>(s->type_data);
    if (!p) return 0;

    // An existing hatch takes the current fill color on every update, even when the mode does not
    // rebuild it.
    zv_scene_obj *fill = find_fill_child(s);
    if (fill) fill_child_color(fill, p);

    if (mode == ZV_POLYGON_EDIT_PROPERTIES) {
        // This pass gives the hatch the outline color too, but below the hatch is either rebuilt
        // in its fill color or released.
        for (int64_t i = 0; i < s->children.count; i++) {
            zv_scene_obj *c = static_cast<zv_scene_obj *>(ZU_PTBL_GET(&s->children, i));
            if (c) memcpy(c->color, s->color, sizeof(c->color));
        }
        if (p->fill_on) {
            fill_step(s);
        } else if (fill) {
            release_child(s, fill);
        }
        return 0;
    }

    // For shaped types the mode no longer matters: every update other than a property change
    // recomputes the shape from the view's mouse point.
    if (p->poly_type != ZV_POLYGON_GENERAL) {
        if (!v) return 0;
        return reshape(s, p, v);
    }

    switch (mode) {
        case ZV_POLYGON_EDIT_CLEAR_SELECTION:
            return edit_general(s, p, v, mode);
        case ZV_POLYGON_EDIT_SELECT_POINT:
        case ZV_POLYGON_EDIT_MOVE_POINT:
        case ZV_POLYGON_EDIT_APPEND_POINT:
            if (!v) return 0;
            return edit_general(s, p, v, mode);
        default:
            // Other modes, refresh among them, leave the points alone and just rebuild the
            // drawing.
            redraw(s);
            return 0;
    }
}

void zv_polygon_vlist(zv_scene_obj *s) {
    if (!s) return;
    release_vlist(s);

    // The child table is walked only if its magic number shows that it was set up. The reset drops
    // the pointers to the children just released.
    if (s->children.l.magic == ZU_PTBL_MAGIC) {
        for (int64_t i = 0; i < s->children.count; i++) {
            zv_scene_obj *c = static_cast<zv_scene_obj *>(ZU_PTBL_GET(&s->children, i));
            if (c) zv_obj_put(c);
        }
        zu_ptbl_reset(&s->children);
    }

    zv_polygon *p = static_cast<zv_polygon *>(s->type_data);
    if (!p) return;
    for (size_t i = 0; i < p->polygon.num_contours; i++) {
        const zg_polygon_contour *c = &p->polygon.contour[i];
        bool as_point = drawn_as_point(p, c);
        // Passes the point index to the selected contour alone; the others get -1 and no marker.
        ssize_t sel = ((ssize_t)i == p->sel_contour) ? p->sel_point : -1;
        // Line style belongs to a whole object, so each hole needs a child of its own to differ
        // from the outline. Color and view are copied to match the parent.
        if (p->polygon.hole && p->polygon.hole[i]) {
            zv_scene_obj *child = zv_obj_get_child(s);
            if (!child) continue;
            child->line_style = 1;
            memcpy(child->color, s->color, sizeof(child->color));
            child->view = s->view;
            draw_contour(child, c, as_point, sel);
        } else {
            draw_contour(s, c, as_point, sel);
        }
    }

    // The old hatch went with the other children above, so it has to be made again on each redraw.
    if (p->fill_on) fill_step(s);
}

int zv_polygon_calc_fdelta(const zv_polygon *p) {
    (void)p;
    return 0;
}

ZU_EXTERN_C_END
