// Ellipsoid wireframes: the fixed drawing of three ellipses and the view-driven drawing whose
// point and cross-section counts follow the ellipsoid's size on screen; and the points of an
// ellipse at steps of 22.5 degrees that the wireframes of several primitives share.

#include <math.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/ell.h>
#include <tracer/prim_util.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/magic.h>
#include <zv/view.h>
#include <zv/vlist.h>

extern "C" void rt_ell_16pnts(fastf_t *ov, const point_t V, const vect_t A, const vect_t B) {
    // The cosines of 0, 22.5, 45, 67.5 degrees as the drawings have always used them.
    static const double kCos[5] = {1.0, 0.92388, 0.7071067811865476, 0.382683, 0.0};
    for (int k = 0; k < 16; k++) {
        // Quadrant q, step s within it: cos and sin of 22.5 k degrees from the table.
        const int q = k / 4, s = k % 4;
        double c = kCos[s], n = kCos[4 - s];
        for (int r = 0; r < q; r++) {
            const double t = c;
            c = -n;
            n = t;
        }
        VJOIN2(&ov[3 * k], V, c, A, n, B);
    }
}

namespace {

const rt_ell_internal *plotted_record(zu_list *vhead, const rt_db_internal *ip) {
    ZU_CK_MAGIC(vhead, ZU_LIST_HEAD_MAGIC, "zu_list");
    RT_CK_DB_INTERNAL(ip);
    auto *eip = static_cast<const rt_ell_internal *>(ip->idb_ptr);
    RT_ELL_CK_MAGIC(eip);
    return eip;
}

// The 16-point ellipse of axes a and b about v: a move to its last point, draws to all 16.
void draw_16pnt_ellipse(zu_list *vhead, const point_t v, const vect_t a, const vect_t b) {
    fastf_t pts[16 * 3];
    rt_ell_16pnts(pts, v, a, b);
    zv_vlist_append(&rt_vlfree, vhead, &pts[15 * 3], ZV_VLIST_LINE_MOVE);
    for (int k = 0; k < 16; k++) zv_vlist_append(&rt_vlfree, vhead, &pts[3 * k], ZV_VLIST_LINE_DRAW);
}

// The largest cross-section count of the view-driven wireframe: a zero or tiny scene-object size
// would otherwise ask for an unbounded number.
constexpr double kMaxSections = 3600.0;

// Points per ellipse at most; larger counts only come from an ellipsoid vastly wider than the view.
constexpr double kMaxPoints = 1.0e9;

}  // namespace

extern "C" int rt_ell_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                           const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                           const struct zview *view) {
    (void)ttol;
    (void)tol;
    (void)view;
    const rt_ell_internal *eip = plotted_record(vhead, ip);
    draw_16pnt_ellipse(vhead, eip->V, eip->A, eip->B);
    draw_16pnt_ellipse(vhead, eip->V, eip->B, eip->C);
    draw_16pnt_ellipse(vhead, eip->V, eip->A, eip->C);
    return 0;
}

extern "C" int rt_ell_adaptive_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                                    const struct zn_tol *tol, const struct zview *v, fastf_t s) {
    const rt_ell_internal *eip = plotted_record(vhead, ip);
    const double mag_a = MAGNITUDE(eip->A), mag_b = MAGNITUDE(eip->B),
                 mag_c = MAGNITUDE(eip->C);

    // Points per ellipse from the spacing of wireframe points for an object of this size. A
    // spacing of 0 (the object spans a pixel or less) draws a point.
    const double chord = rt_view_point_spacing(v, s);
    const double count = chord > 0.0 ? ((mag_a + mag_b + mag_c) / 3.0) * (2.0 * M_PI) / chord : 0.0;
    if (!(count >= 4.0)) {
        zv_vlist_append(&rt_vlfree, vhead, eip->V, ZV_VLIST_POINT_DRAW);
        return 0;
    }
    const int points = count < kMaxPoints ? (int)count : (int)kMaxPoints;

    // Cross sections across A, as many as the box's mean extent holds spacings of half the
    // object's size over the curve scale.
    int sections = 0;
    const rt_functab *ft = ip->idb_functab;
    point_t min, max;
    if (ft && ft->ft_bbox && ft->ft_bbox(ip, &min, &max, tol) == 0) {
        const zv_settings *set = v->gv_settings ? v->gv_settings : &v->gv_local_settings;
        const double mean = (fabs(max[X] - min[X]) + fabs(max[Y] - min[Y]) +
                             fabs(max[Z] - min[Z])) / 3.0;
        const double n = mean / ((s * 0.5) / set->curve_scale);
        if (n > 0.0) sections = n < kMaxSections ? (int)n : (int)kMaxSections;
    }
    for (int k = 1; k <= sections; k++) {
        const double t = -mag_a + k * (2.0 * mag_a / (sections + 1));
        const double f = 1.0 - (t * t) / (mag_a * mag_a);
        const double r = sqrt(fmax(f, 0.0));
        point_t centre;
        vect_t b, c;
        VJOIN1(centre, eip->V, t / mag_a, eip->A);
        VSCALE(b, eip->B, r);
        VSCALE(c, eip->C, r);
        rt_vlist_ellipse(&rt_vlfree, vhead, centre, b, c, points);
    }
    rt_vlist_ellipse(&rt_vlfree, vhead, eip->V, eip->A, eip->C, points);
    rt_vlist_ellipse(&rt_vlfree, vhead, eip->V, eip->A, eip->B, points);
    return 0;
}
