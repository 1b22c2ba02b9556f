// Truncated general cone wireframes: the fixed drawing of both ends and four connecting lines,
// and the view-driven drawing whose point and line counts follow the cone's size on screen.

#include <math.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/ell.h>
#include <tracer/prim/tgc.h>
#include <tracer/prim_util.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zv/view.h>
#include <zv/vlist.h>

#include "tgc_private.h"

namespace {

void move(zu_list *vhead, const fastf_t *p) {
    zv_vlist_append(&rt_vlfree, vhead, p, ZV_VLIST_LINE_MOVE);
}

void draw(zu_list *vhead, const fastf_t *p) {
    zv_vlist_append(&rt_vlfree, vhead, p, ZV_VLIST_LINE_DRAW);
}

// A closed ellipse of n points: a move to the last, draws to each from the first.
void closed(zu_list *vhead, const fastf_t *pts, int n) {
    move(vhead, &pts[3 * (n - 1)]);
    for (int i = 0; i < n; i++) draw(vhead, &pts[3 * i]);
}

// Perimeter estimate of the ellipse with semi-axes a and b.
double perimeter(double a, double b) {
    return M_PI * (3.0 * (a + b) - sqrt(3.0 * a * a + 10.0 * a * b + 3.0 * b * b));
}

}  // namespace

extern "C" {

int rt_tgc_plot(struct zu_list *vhead, struct rt_db_internal *ip, const struct zg_tess_tol *ttol,
                const struct zn_tol *tol, const struct zview *view) {
    (void)ttol;
    (void)tol;
    (void)view;
    ZU_CK_MAGIC(vhead, ZU_LIST_HEAD_MAGIC, "zu_list");
    const rt_tgc_internal *tip = tgc::record_of(ip);

    fastf_t top[16 * 3], base[16 * 3];
    point_t top_v;
    VADD2(top_v, tip->V, tip->H);
    rt_ell_16pnts(base, tip->V, tip->A, tip->B);
    rt_ell_16pnts(top, top_v, tip->C, tip->D);
    closed(vhead, top, 16);
    closed(vhead, base, 16);
    for (int i = 0; i < 16; i += 4) {
        move(vhead, &top[3 * i]);
        draw(vhead, &base[3 * i]);
    }
    return 0;
}

struct zv_vlist *rt_tgc_plot_rulings(struct zu_list *vhead, const point_t p, const vect_t a,
                                     const vect_t b, const vect_t h, int n) {
    for (int j = 0; j < n; j++) {
        const double t = 2.0 * M_PI * j / n;
        point_t q, r;
        VJOIN2(q, p, cos(t), a, sin(t), b);
        VADD2(r, q, h);
        move(vhead, q);
        draw(vhead, r);
    }
    return ZU_LIST_IS_EMPTY(vhead) ? nullptr : reinterpret_cast<zv_vlist *>(vhead->back);
}

int rt_tgc_adaptive_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                         const struct zn_tol *tol, const struct zview *v, fastf_t s) {
    ZU_CK_MAGIC(vhead, ZU_LIST_HEAD_MAGIC, "zu_list");
    const rt_tgc_internal *tip = tgc::record_of(ip);
    const double mag_a = MAGNITUDE(tip->A), mag_b = MAGNITUDE(tip->B);
    const double mag_c = MAGNITUDE(tip->C), mag_d = MAGNITUDE(tip->D);
    const double sum = mag_a + mag_b + mag_c + mag_d;

    // Points per ellipse: a chord of one pixel's sagitta on a quarter of the cone's size. A
    // window with no pixels gives no chord, and the cone is drawn as its axis.
    const double chord = rt_view_point_spacing(v, sum / 2.0);
    int n_e = 0;
    if (chord > 0.0 && isfinite(chord)) {
        const double count = (sum / 4.0) * 2.0 * M_PI / chord;
        n_e = count < 1.0e9 ? (int)count : 1000000000;
    }
    if (n_e <= 5) {
        point_t top;
        VADD2(top, tip->V, tip->H);
        move(vhead, tip->V);
        draw(vhead, top);
        return 0;
    }

    // Connecting lines from the mean perimeter of the ends; the count is clamped in floating
    // point before it becomes an int, so a zero or tiny spacing cannot overflow it.
    const zv_settings *set = v->gv_settings ? v->gv_settings : &v->gv_local_settings;
    const double curve_scale = set->curve_scale;
    double lines = ((perimeter(mag_a, mag_b) + perimeter(mag_c, mag_d)) / 2.0) /
                   ((s / 2.0) / curve_scale);
    if (!(lines > 4.0)) lines = 4.0;
    if (lines > 3600.0) lines = 3600.0;
    const int n_l = (int)lines;

    const double dist = tol ? tol->dist : 0.0005;
    bool cylinder = true;
    for (int i = 0; i < 3 && cylinder; i++) {
        const double da = tip->A[i] - tip->C[i], db = tip->B[i] - tip->D[i];
        cylinder = da > -dist && da < dist && db > -dist && db < dist;
    }

    if (cylinder) {
        auto *pts = static_cast<fastf_t *>(zu_malloc(sizeof(point_t) * n_e, "tgc points"));
        for (int j = 0; j < n_e; j++)
            rt_ellipse_pnt_at_angle(&pts[3 * j], tip->V, tip->A, tip->B, 2.0 * M_PI * j / n_e);
        closed(vhead, pts, n_e);
        for (int j = 0; j < n_e; j++) VADD2(&pts[3 * j], &pts[3 * j], tip->H);
        closed(vhead, pts, n_e);
        zu_free(pts, "tgc points");
        rt_tgc_plot_rulings(vhead, tip->V, tip->A, tip->B, tip->H, n_l);
        return 0;
    }

    point_t top;
    VADD2(top, tip->V, tip->H);
    rt_vlist_ellipse(&rt_vlfree, vhead, tip->V, tip->A, tip->B, n_e);
    rt_vlist_ellipse(&rt_vlfree, vhead, top, tip->C, tip->D, n_e);
    for (int j = 0; j < n_l; j++) {
        const double t = 2.0 * M_PI * j / n_l;
        point_t p, q;
        VJOIN2(p, tip->V, cos(t), tip->A, sin(t), tip->B);
        VJOIN2(q, top, cos(t), tip->C, sin(t), tip->D);
        move(vhead, p);
        draw(vhead, q);
    }
    return 0;
}

}  // extern "C"
