// View polygons: selection of the nearest polygon, moves, copies and booleans.
#include <math.h>
#include <string.h>
#include <zg/plane.h>
#include <zg/polygon.h>
#include <zg/polygon_op.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/vls.h>
#include <zv/polygon.h>
#include <zv/scene_obj.h>
#include <zv/view.h>

#include "polygon_private.h"

namespace {

// Grid scale of the polygon clipper for view polygons.
constexpr fastf_t kClipScale = 1518500249.0;

// Callers cast type_data to zv_polygon after this test, so both the type flag and a non-null
// record are required.
bool is_polygon_obj(const zv_scene_obj *s) {
    return s && (s->type_flags & ZV_POLYGONS) && s->type_data;
}

// Squared distance from p to the nearest edge of the polygon, closing every contour.
fastf_t edge_distance_sq(const zg_polygon *poly, const point_t p) {
    // Stays infinite for a polygon without points, which therefore never wins in
    // zv_select_polygon.
    fastf_t best = INFINITY;
    for (size_t i = 0; i < poly->num_contours; i++) {
        const zg_polygon_contour *c = &poly->contour[i];
        for (size_t k = 0; k < c->num_points; k++) {
            const fastf_t *a = c->point[k];
            // The index wraps to close the contour: with four points, k = 3 pairs point 3 with
            // point 0. A single point pairs with itself.
            const fastf_t *b = c->point[(k + 1) % c->num_points];
            fastf_t d = zg_distsq_lseg3_pt(NULL, a, b, p);
            if (d < best) best = d;
        }
    }
    return best;
}

}  // namespace

ZU_EXTERN_C_BEGIN

void zv_polygon_cpy(zv_polygon *dst, const zv_polygon *src) {
    // Copying onto itself must stop here, because the steps below would drop the contours before
    // reading them.
    if (!dst || !src || dst == src) return;
    *dst = *src;
    // The assignment above made dst share src's arrays. Clearing the fields first lets the deep
    // copy give dst its own. Contours dst held before are overwritten, not released, so dst should
    // come in without them.
    dst->polygon.num_contours = 0;
    dst->polygon.hole = NULL;
    dst->polygon.contour = NULL;
    zg_polygon_cpy(&dst->polygon, &src->polygon);
}

zv_scene_obj *zv_select_polygon(zu_ptbl *objs, const point_t p) {
    if (!objs || !p || objs->count <= 0) return NULL;
    zv_scene_obj *best = NULL;
    fastf_t best_d = INFINITY;
    for (int64_t i = 0; i < objs->count; i++) {
        zv_scene_obj *s = static_cast<zv_scene_obj *>(ZU_PTBL_GET(objs, i));
        if (!is_polygon_obj(s)) continue;
        const zv_polygon *poly = static_cast<const zv_polygon *>(s->type_data);
        plane_t wp;
        zv_poly::working_plane(wp, poly);
        point_t pp;
        // Each polygon is measured in its own working plane, so the point's offset from that plane
        // does not count.
        zv_poly::project_onto(pp, wp, p);
        fastf_t d = edge_distance_sq(&poly->polygon, pp);
        // Of equally near polygons the first in the table wins.
        if (d < best_d) {
            best_d = d;
            best = s;
        }
    }
    return best;
}

int zv_move_polygon(zv_scene_obj *s, const point_t cp, const point_t pp) {
    if (!s || !s->type_data || !cp || !pp) return 0;
    zv_polygon *poly = static_cast<zv_polygon *>(s->type_data);
    plane_t wp;
    zv_poly::working_plane(wp, poly);
    fastf_t cu = 0.0, cv = 0.0, pu = 0.0, pv = 0.0;
    // Both points are measured in the working plane, but the coordinates are turned back into
    // points of the polygon's own plane. The difference is then a shift within that plane: from
    // (1,1) to (4,3) moves everything by 3 and 2 along its axes.
    zg_plane_closest_pt(&cu, &cv, wp, cp);
    zg_plane_closest_pt(&pu, &pv, wp, pp);
    point_t c3, p3;
    zg_plane_pt_at(c3, poly->plane, cu, cv);
    zg_plane_pt_at(p3, poly->plane, pu, pv);
    vect_t delta;
    VSUB2(delta, c3, p3);
    for (size_t i = 0; i < poly->polygon.num_contours; i++) {
        zg_polygon_contour *c = &poly->polygon.contour[i];
        for (size_t k = 0; k < c->num_points; k++) VADD2(c->point[k], c->point[k], delta);
    }
    zv_polygon_vlist(s);
    // The origin moves with the points, because a later reshape starts from it and would otherwise
    // jump back to the old place.
    VADD2(poly->origin_point, poly->origin_point, delta);
    s->rebuild_count++;
    return 0;
}

zv_scene_obj *zv_dup_view_polygon(const char *name, zv_scene_obj *src) {
    if (!name || !src || !src->type_data) return NULL;
    const zv_polygon *sp = static_cast<const zv_polygon *>(src->type_data);
    zv_polygon *copy = static_cast<zv_polygon *>(zu_calloc(1, sizeof(zv_polygon), "zv_polygon"));
    // The calloc above provides the empty destination that zv_polygon_cpy needs.
    zv_polygon_cpy(copy, sp);
    zv_scene_obj *s = zv_create_polygon_obj(src->view, (int)src->type_flags, copy);
    if (!s) {
        // Without an object nobody has taken over the copy, so contours and record are freed here.
        zg_polygon_free(&copy->polygon);
        zu_free(copy, "zv_polygon");
        return NULL;
    }
    // The copy stays in the source's plane: the current view plane may have turned away from
    // the points since the source was drawn
    memcpy(copy->plane, sp->plane, sizeof(plane_t));
    memcpy(s->color, src->color, sizeof(s->color));
    // The creation call already drew once, with the view's plane and default color. Hatch and hole
    // children depend on both, so they are drawn again after the two are restored.
    zv_polygon_vlist(s);
    zu_vls_sprintf(&s->name, "%s", name);
    return s;
}

int zv_polygon_csg(zv_scene_obj *target, zv_scene_obj *other, int op) {
    // Returns 1 only when the target was changed; each refusal returns 0 and leaves it as it was.
    if (!is_polygon_obj(target) || !is_polygon_obj(other) || op == 0) return 0;
    zv_polygon *tp = static_cast<zv_polygon *>(target->type_data);
    const zv_polygon *op_poly = static_cast<const zv_polygon *>(other->type_data);
    if (op_poly->polygon.num_contours == 0) return 0;

    if (op == ZG_UNION && tp->polygon.num_contours == 0) {
        // Union into nothing: the other polygon as it is
        zg_polygon_free(&tp->polygon);
        zg_polygon_cpy(&tp->polygon, &op_poly->polygon);
        tp->poly_type = op_poly->poly_type;
        tp->vZ = op_poly->vZ;
        tp->sel_contour = op_poly->sel_contour;
        tp->sel_point = op_poly->sel_point;
        VMOVE(tp->origin_point, op_poly->origin_point);
        memcpy(tp->plane, op_poly->plane, sizeof(plane_t));
    } else {
        // The view is needed for its scale, which the overlap test takes.
        if (!other->view) return 0;
        const zn_tol tol = ZN_TOL_INIT_STD;
        // This applies to a union as well: two polygons that do not overlap are not merged.
        if (!zg_polygons_overlap(&tp->polygon, &op_poly->polygon, &tp->plane, &tol,
                                 other->view->gv_scale))
            return 0;
        zg_polygon *res =
            zg_clip_polygon(op, &tp->polygon, &op_poly->polygon, kClipScale, &tp->plane);
        if (!res) return 0;
        // The target's old contours are an input of the clipper, so they are released only once a
        // result exists.
        zg_polygon_free(&tp->polygon);
        tp->polygon.num_contours = res->num_contours;
        tp->polygon.hole = res->hole;
        tp->polygon.contour = res->contour;
        // The arrays now belong to the target, so only the result's outer record is freed;
        // zg_polygon_free here would destroy them.
        zu_free(res, "clipped polygon");
        // The clipped outline no longer fits a circle or rectangle. As a general polygon it is
        // merely redrawn by the refresh below, while a shaped type would be rebuilt from the mouse
        // point.
        tp->poly_type = ZV_POLYGON_GENERAL;
    }

    zv_update_polygon(target, target->view, ZV_POLYGON_EDIT_REFRESH);
    return 1;
}

ZU_EXTERN_C_END
