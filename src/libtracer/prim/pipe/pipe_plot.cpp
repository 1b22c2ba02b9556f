// The pipe's wireframes: circles at the two ends, lines along every straight piece and arcs
// along every bend, at a fixed density or at one that follows the view.

#include <math.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/pipe.h>
#include <tracer/prim_util.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zv/view.h>
#include <zv/vlist.h>

#include <vector>

#include "pipe_private.h"

namespace {

// Applied with fmin while the count is still a double, so that the cast to int stays in range
// however small the chord gets.
constexpr double kMaxCount = 3600.0;

// Densities of one drawing: lines along a piece, points of a circle of radius r, segments of an
// arc of radius R through theta.
struct Counts {
    int lines = 4;
    bool adaptive = false;
    double chord = 0.0;  // chord length of the adaptive drawing, 0 for the floors
    // A radius of 10 with chord 5 gives 62.8 / 5, so 12 points; a radius of 2 gives 2 and falls to
    // the floor of 5.
    int circle(double r) const {
        if (!adaptive) return 16;
        if (!(chord > 0.0)) return 5;
        double n = floor(2.0 * M_PI * r / chord);
        // Written as a negated comparison so that a NaN also takes the floor.
        if (!(n >= 6.0)) return 5;
        return (int)fmin(n, kMaxCount);
    }
    int arc(double radius, double theta) const {
        if (!adaptive) return 16;
        if (!(chord > 0.0)) return 3;
        double m = floor(radius * theta / (2.0 * M_PI) / chord);
        if (!(m >= 4.0)) return 3;
        return (int)fmin(m, kMaxCount);
    }
};

// The walker: the orientation perpendicular to the pipe at the current place.
struct Walker {
    zu_list *vhead;
    const Counts *counts;
    // Unit vectors spanning the cross-section plane. circle() and lines() scale them by a radius,
    // and draw_pipe turns them through every bend it draws.
    vect_t a, b;
    // Where the part drawn so far ends, and so where the next straight piece starts.
    point_t last;

    void move(const point_t p) { zv_vlist_append(&rt_vlfree, vhead, p, ZV_VLIST_LINE_MOVE); }
    void draw(const point_t p) { zv_vlist_append(&rt_vlfree, vhead, p, ZV_VLIST_LINE_DRAW); }

    void circle(const point_t c, double r) {
        vect_t ra, rb;
        VSCALE(ra, a, r);
        VSCALE(rb, b, r);
        rt_vlist_ellipse(&rt_vlfree, vhead, c, ra, rb, counts->circle(r));
    }

    void lines(const point_t from, double rf, const point_t to, double rt) {
        const int k = counts->lines;
        for (int i = 0; i < k; i++) {
            // Both ends use the same angle and the same a and b, so the lines run straight along
            // the wall without twisting around it.
            const double phi = 2.0 * M_PI * i / k;
            point_t p, q;
            VJOIN2(p, from, rf * cos(phi), a, rf * sin(phi), b);
            VJOIN2(q, to, rt * cos(phi), a, rt * sin(phi), b);
            move(p);
            draw(q);
        }
    }

    // A straight piece from the last position to `to`, between the points `prev` and `cur`.
    void straight(const point_t to, const wdb_pipe_pnt *prev, const wdb_pipe_pnt *cur) {
        // The radius goes from that of `prev` at the start to that of `cur` at the end, so a
        // change of diameter is drawn as a taper over the straight piece.
        lines(last, prev->od / 2.0, to, cur->od / 2.0);
        // The bore is drawn only if both points have one; a bore that starts or stops between them
        // gets no lines here.
        if (prev->id > 0.0 && cur->id > 0.0) lines(last, prev->id / 2.0, to, cur->id / 2.0);
    }
};

// One bend's drawing record.
struct Bend {
    // v is the centre of the bend circle, n the normal of its plane, u the unit vector from v to
    // the start, and w the direction of travel there. A point at angle t on the centre line is v +
    // radius * (cos(t) u + sin(t) w).
    point_t v, start, end;
    vect_t u, w, n;
    double radius, theta;
};

void arcs(Walker &wk, const Bend &bd, double r, const mat_t rot) {
    const int k = wk.counts->lines;
    const int m = wk.counts->arc(bd.radius, bd.theta);
    for (int i = 0; i < k; i++) {
        const double phi = 2.0 * M_PI * i / k;
        point_t p, c, q;
        // Picks the same positions around the pipe as lines() does, so the arcs continue the lines
        // of the straight piece before them.
        VJOIN2(p, bd.start, r * cos(phi), wk.a, r * sin(phi), wk.b);
        vect_t pv;
        VSUB2(pv, p, bd.v);
        // Each arc has its own centre: the foot of p on the bend's axis, which is v shifted along
        // n.
        VJOIN1(c, bd.v, VDOT(pv, bd.n), bd.n);
        MAT4X3PNT(q, rot, p);
        vect_t qc;
        VSUB2(qc, q, c);
        pipe_prim::unit(qc);
        double dot = VDOT(bd.u, qc);
        // Rounding can push the product of two unit vectors just past 1, and acos would then
        // return NaN.
        if (dot > 1.0) dot = 1.0;
        if (dot < -1.0) dot = -1.0;
        const double psi = acos(dot);
        const double g = DIST_PNT_PNT(p, c);
        point_t s;
        // Starting at c + g u reproduces p as long as the bend radius is not below the drawn
        // radius r; otherwise p would lie on the other side of the axis.
        VJOIN1(s, c, g, bd.u);
        wk.move(s);
        for (int j = 1; j <= m; j++) {
            const double ang = j * psi / m;
            VJOIN2(s, c, g * cos(ang), bd.u, g * sin(ang), bd.w);
            wk.draw(s);
        }
    }
}

void draw_pipe(zu_list *vhead, const rt_pipe_internal *pip, const Counts &counts) {
    const std::vector<const wdb_pipe_pnt *> pts = pipe_prim::point_list(pip);
    const size_t n = pts.size();
    // Without two points there is no direction to orient the circles by, so nothing is drawn.
    if (n < 2) return;
    Walker wk{vhead, &counts, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    vect_t d;
    VSUB2(d, pts[1]->coord, pts[0]->coord);
    zn_vec_ortho(wk.a, d);
    // The cross product has the length of d, so b is scaled to unit length before circle() and
    // lines() multiply it by a radius.
    VCROSS(wk.b, d, wk.a);
    pipe_prim::unit(wk.b);

    wk.circle(pts[0]->coord, pts[0]->od / 2.0);
    if (pts[0]->id > 0.0) wk.circle(pts[0]->coord, pts[0]->id / 2.0);
    VMOVE(wk.last, pts[0]->coord);

    for (size_t k = 1; k + 1 < n; k++) {
        const wdb_pipe_pnt *pa = pts[k - 1], *p = pts[k], *pb = pts[k + 1];
        vect_t v1, v2, raw1, raw2, cr;
        VSUB2(raw1, pa->coord, p->coord);
        VSUB2(raw2, pb->coord, p->coord);
        VMOVE(v1, raw1);
        VMOVE(v2, raw2);
        pipe_prim::unit(v1);
        pipe_prim::unit(v2);
        double dot = VDOT(v1, v2);
        double theta = M_PI - acos(dot);
        // Rounding can take dot slightly outside -1 to 1. For a straight run dot is near -1, so
        // theta becomes pi - pi = 0 and the point is handled as straight below.
        if (isnan(theta)) theta = M_PI - acos(dot > 0.0 ? 1.0 : -1.0);
        const double t = p->bend_radius * tan(theta / 2.0);
        VCROSS(cr, raw1, raw2);
        // Needed beside the test on t: when the pipe doubles back on itself, tan near pi / 2 comes
        // out huge but finite, so isinf alone would miss it.
        const bool straight = fabs(cr[X]) < 1e-39 && fabs(cr[Y]) < 1e-39 && fabs(cr[Z]) < 1e-39;
        if (isinf(t) || t < 1e-39 || straight) {
            wk.straight(p->coord, pa, p);
            VMOVE(wk.last, p->coord);
            continue;
        }
        Bend bd;
        bd.radius = p->bend_radius;
        bd.theta = theta;
        VJOIN1(bd.start, p->coord, t, v1);
        VJOIN1(bd.end, p->coord, t, v2);
        VMOVE(bd.n, cr);
        pipe_prim::unit(bd.n);
        // For points (-10,0,0), (0,0,0), (0,10,0) and radius 2, t is 2, the start (-2,0,0), n
        // (0,0,-1), u (0,-1,0), w (1,0,0) and the centre (-2,2,0).
        VCROSS(bd.u, v1, bd.n);
        VCROSS(bd.w, bd.u, bd.n);
        VJOIN1(bd.v, bd.start, -bd.radius, bd.u);

        // Drawn before the frame is turned, because this piece still runs in the incoming
        // direction.
        wk.straight(bd.start, pa, p);
        VMOVE(wk.last, bd.start);
        mat_t rot;
        vect_t axis;
        // Turning from u towards w is a positive rotation about -n, hence the reversed axis.
        VREVERSE(axis, bd.n);
        zn_mat_arb_rot(rot, bd.v, axis, bd.theta);
        arcs(wk, bd, p->od / 2.0, rot);
        if (pa->id > 0.0 && p->id > 0.0) arcs(wk, bd, p->id / 2.0, rot);
        vect_t na, nb;
        // The frame must follow the bend, or the next lines and the end circle would not be
        // perpendicular to the pipe. MAT4X3VEC leaves out the translation, as a and b are
        // directions.
        MAT4X3VEC(na, rot, wk.a);
        MAT4X3VEC(nb, rot, wk.b);
        VMOVE(wk.a, na);
        VMOVE(wk.b, nb);
        VMOVE(wk.last, bd.end);
    }
    const wdb_pipe_pnt *pl = pts[n - 1];
    // Covers the stretch after the last interior point; with two points the loop does not run and
    // this is the whole pipe.
    wk.straight(pl->coord, pts[n - 2], pl);
    wk.circle(pl->coord, pl->od / 2.0);
    if (pl->id > 0.0) wk.circle(pl->coord, pl->id / 2.0);
}

}  // namespace

extern "C" {

int rt_pipe_plot(struct zu_list *vhead, struct rt_db_internal *ip, const struct zg_tess_tol *ttol,
                 const struct zn_tol *tol, const struct zview *view) {
    (void)ttol;
    (void)tol;
    (void)view;
    ZU_CK_MAGIC(vhead, ZU_LIST_HEAD_MAGIC, "zu_list");
    const rt_pipe_internal *pip = pipe_prim::record_of(ip);
    // The defaults give the fixed density: 4 lines, 16 points a circle and 16 segments an arc.
    Counts counts;
    draw_pipe(vhead, pip, counts);
    return 0;
}

// Decision: the counts are formed in floating point; a view of width or height 0, a chord of 0
// or a size not above 0 gives the floors (5-point circles, 3 segments an arc, 4 lines), and
// every count is capped at 3600.
int rt_pipe_adaptive_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                          const struct zn_tol *tol, const struct zview *view, fastf_t s) {
    (void)tol;
    ZU_CK_MAGIC(vhead, ZU_LIST_HEAD_MAGIC, "zu_list");
    const rt_pipe_internal *pip = pipe_prim::record_of(ip);
    Counts counts;
    counts.adaptive = true;
    const double width = view ? view->gv_width : 0.0, height = view ? view->gv_height : 0.0;
    if (view && width > 0.0 && height > 0.0 && s > 0.0) {
        const zv_settings *set = view->gv_settings ? view->gv_settings : &view->gv_local_settings;
        const double size = view->gv_size;
        // Mean extent of the view in model units, which divided by the mean of width and height
        // gives the size of a pixel. Size 100 on 200 by 100 gives 75 and a pixel of 0.5.
        const double wv = (size + size / (width / height)) / 2.0;
        const double pix = wv / ((width + height) / 2.0);
        const double r0 = fmin(wv, fmax(s, 1e-39)) / 4.0;
        // Distance from the centre to a chord lying one pixel inside a circle of radius r0. If a
        // pixel is not smaller than r0, e equals r0, the chord becomes 0 and the floors apply.
        const double e = pix < r0 ? r0 - pix : r0;
        const double half = sqrt(fmax(r0 * r0 - e * e, 0.0));
        // Length from one end of that chord to the top of its arc. With s = 40 and the pixel of
        // 0.5, r0 is 10, e is 9.5 and the result is sqrt(9.75 + 0.25), about 3.16.
        counts.chord = sqrt(half * half + (r0 - e) * (r0 - e));
        double sum = 0.0;
        int terms = 0;
        if (pip->points.magic != 0)
            for (const wdb_pipe_pnt *p = pipe_prim::first(&pip->points); p;
                 p = pipe_prim::next(&pip->points, p)) {
                sum += p->od;
                terms++;
                // Bores of 0 are left out, so solid points do not pull the mean diameter down.
                if (p->id > 0.0) {
                    sum += p->id;
                    terms++;
                }
            }
        const double mean = terms ? sum / terms : 0.0;
        // Mean circumference over the wanted spacing: a mean diameter of 20, s = 10 and a
        // curve_scale of 1 give 62.8 / 5, so 12 lines.
        const double lines = floor(M_PI * mean / ((s / 2.0) / set->curve_scale));
        counts.lines = lines >= 5.0 ? (int)fmin(lines, kMaxCount) : 4;
    }
    draw_pipe(vhead, pip, counts);
    return 0;
}

}  // extern "C"
