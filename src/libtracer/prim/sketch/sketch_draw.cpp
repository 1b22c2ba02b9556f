// Drawing of sketch segments as vector lists: lines, arcs and full circles stepped by the
// tessellation tolerances, NURBS curves sampled by their parameter step, Bezier curves split
// into flat pieces. The annotation's drawing uses the same segment code.

#include <float.h>
#include <limits.h>
#include <math.h>
#include <string.h>
#include <topomesh/bezier.h>
#include <topomesh/nmg.h>
#include <topomesh/nurb.h>
#include <topomesh/nurb_eval.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/sketch.h>
#include <zg/tol.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zv/vlist.h>

#include "sketch_private.h"

namespace {

// More chords than this for one arc means the tolerances (or the radius) are degenerate; the
// drawing stops refining there instead of running without end.
constexpr double kMaxChords = 100000.0;

// Bezier pieces are split at most this many times deep in practice: a tolerance finer than the
// curve's extent over 4^16 is raised to that.
constexpr double kBezierSplitRatio = 4294967296.0;  // 4^16

// Maps sketch coordinates into space as P0 + x * A + y * B. It holds only pointers, so the
// caller's origin and axes must outlive it.
struct Placement {
    const fastf_t *P0, *A, *B;

    void at(point_t out, fastf_t x, fastf_t y) const { VJOIN2(out, P0, x, A, y, B); }
};

// A move begins a new polyline, which later draw_to calls extend from the last point.
void move_to(zu_list *vhead, const point_t p) {
    zv_vlist_append(&rt_vlfree, vhead, p, ZV_VLIST_LINE_MOVE);
}

void draw_to(zu_list *vhead, const point_t p) {
    zv_vlist_append(&rt_vlfree, vhead, p, ZV_VLIST_LINE_DRAW);
}

// One comparison also catches negative indices: -1 becomes 4294967295 as an unsigned int, which is
// beyond the vertex count of a normal sketch.
bool bad_index(int idx, size_t vert_count) {
    return (size_t)(unsigned int)idx >= vert_count;
}

// The angular step for circles and arcs of radius r.
double arc_step(const zg_tess_tol *ttol, double r) {
    // An eighth of a turn is the coarsest step, used when no tolerance is set; each tolerance
    // above zero can only make it finer.
    double step = M_PI / 4.0;
    // A chord spanning angle s departs from its circle by r * (1 - cos(s / 2)), solved here for s.
    // With r = 10 and abs = 0.1 the step is 2 * acos(0.99), about 0.283 radians, which makes 23
    // chords for a full circle. The relative tolerance is the same bound as a fraction of r.
    if (ttol->abs > 0.0 && ttol->abs / r < 1.0) step = fmin(step, 2.0 * acos(1.0 - ttol->abs / r));
    if (ttol->rel > 0.0 && ttol->rel < 1.0) step = fmin(step, 2.0 * acos(1.0 - ttol->rel));
    if (ttol->norm > 0.0) step = fmin(step, ttol->norm * M_PI / 180.0);
    return step;
}

// Chords for a sweep of `sweep` radians, rounded away from zero by ceil, at least `floor`.
int chord_count(double quotient, int floor_n) {
    double n = fabs(ceil(quotient));
    // The negated test also catches infinity, which a step of zero produces, and NaN. They become
    // the maximum and the minimum count, so the cast to int below stays in range.
    if (!(n < kMaxChords)) n = isnan(n) ? floor_n : kMaxChords;
    return n < floor_n ? floor_n : (int)n;
}

// The curve tolerance of NURBS and Bezier curves over the given control vertices.
double curve_tolerance(const zg_tess_tol *ttol, const point2d_t *verts, const int *idx, int n) {
    // MAX_FASTF stands for no limit and is what comes back when neither tolerance is set.
    double t = (ttol->abs > 0.0 && ttol->abs < MAX_FASTF) ? ttol->abs : MAX_FASTF;
    if (ttol->rel > 0.0) {
        double lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
        for (int i = 0; i < n; i++)
            for (int k = 0; k < 2; k++) {
                lo[k] = fmin(lo[k], verts[idx[i]][k]);
                hi[k] = fmax(hi[k], verts[idx[i]][k]);
            }
        // The relative tolerance is a fraction of the control points' bounding box diagonal: a box
        // of 30 by 40 with rel = 0.01 allows 0.5, unless the absolute tolerance is smaller. With
        // no points the box is still infinite, hence the zero.
        double diag = n > 0 ? hypot(hi[0] - lo[0], hi[1] - lo[1]) : 0.0;
        t = fmin(t, ttol->rel * diag);
    }
    return t;
}

// s2 is a point on the circle and c2 its centre. Points are formed in space as C + cos * a + sin *
// b, with a the radius to S and b a vector of equal length perpendicular to it in the sketch
// plane.
void draw_full_circle(zu_list *vhead, const zg_tess_tol *ttol, const Placement &pl,
                      const point2d_t s2, const point2d_t c2) {
    point_t S, C;
    pl.at(S, s2[0], s2[1]);
    pl.at(C, c2[0], c2[1]);
    vect_t a, N, b;
    VSUB2(a, S, C);
    double r = MAGNITUDE(a);
    VCROSS(N, pl.A, pl.B);
    VCROSS(b, N, a);
    VUNITIZE(b);
    VSCALE(b, b, r);

    int n = chord_count(2.0 * M_PI / arc_step(ttol, r), 1);
    double delta = 2.0 * M_PI / n;
    // Cosine and sine are computed once, and each further angle comes from the addition formulas.
    // cn holds the new cosine until the sine has used the old one.
    double cd = cos(delta), sd = sin(delta);
    double c = cd, s = sd;
    move_to(vhead, S);
    for (int k = 1; k < n; k++) {
        point_t p;
        VJOIN2(p, C, c, a, s, b);
        draw_to(vhead, p);
        double cn = c * cd - s * sd;
        s = s * cd + c * sd;
        c = cn;
    }
    // Closing on S itself, not on a computed point, leaves no rounding gap.
    draw_to(vhead, S);
}

void draw_arc(zu_list *vhead, const zg_tess_tol *ttol, const Placement &pl, const carc_seg *csg,
              const point2d_t s, const point2d_t e, const sketch::DrawMessages &msgs) {
    // An arc that cannot be drawn is logged and skipped without an error code, so
    // draw_curve_segment still returns 0 for it. The same holds when arc_center fails.
    if (csg->radius <= SMALL_FASTF) {
        zu_log(msgs.radius_too_small);
        return;
    }
    point2d_t c;
    if (!sketch::arc_center(c, s, e, csg->radius, csg->center_is_left, msgs.ends_too_close))
        return;
    double as = atan2(s[1] - c[1], s[0] - c[0]);
    double ae = atan2(e[1] - c[1], e[0] - c[0]);
    if (csg->orientation) {
        while (ae > as) ae -= 2.0 * M_PI;
    } else {
        while (ae < as) ae += 2.0 * M_PI;
    }
    // A clockwise sweep is negative. The count uses its size while delta keeps the sign: -90
    // degrees at a 45 degree step gives 2 chords, raised to 3, of -30 degrees each.
    int n = chord_count((ae - as) / arc_step(ttol, csg->radius), 3);
    double delta = (ae - as) / n;
    double cd = cos(delta), sd = sin(delta);
    double rx = s[0] - c[0], ry = s[1] - c[1];
    point_t p;
    pl.at(p, s[0], s[1]);
    move_to(vhead, p);
    for (int k = 1; k <= n; k++) {
        double nx = rx * cd - ry * sd;
        ry = rx * sd + ry * cd;
        rx = nx;
        // The last point is the end vertex itself, so the error built up by the repeated rotation
        // cannot open a gap to the next segment.
        if (k == n)
            pl.at(p, e[0], e[1]);
        else
            pl.at(p, c[0] + rx, c[1] + ry);
        draw_to(vhead, p);
    }
}

// Returns 1 for a control index out of range or knots that cannot be evaluated, in both cases
// before anything is drawn.
int draw_nurb(zu_list *vhead, const zg_tess_tol *ttol, const Placement &pl,
              const point2d_t *verts, size_t vert_count, const nurb_seg *nsg) {
    for (int i = 0; i < nsg->c_size; i++)
        if (bad_index(nsg->ctl_points[i], vert_count)) return 1;
    bool rational = RT_NURB_IS_RATIONAL(nsg->pt_type) && nsg->weights;

    // Up to order 2 the curve is its own control polygon, so the points are joined directly and
    // the knots are not looked at.
    if (nsg->order <= 2) {
        for (int i = 0; i < nsg->c_size; i++) {
            const fastf_t *v = verts[nsg->ctl_points[i]];
            point_t p;
            pl.at(p, v[0], v[1]);
            if (rational) VSCALE(p, p, 1.0 / nsg->weights[i]);
            if (i == 0)
                move_to(vhead, p);
            else
                draw_to(vhead, p);
        }
        return 0;
    }
    if (!sketch::nurb_evaluable(nsg)) return 1;

    int coords = rational ? 4 : 3;
    // This temporary curve borrows the segment's knots and owns only its control points, which are
    // freed at the end.
    edge_g_cnurb crv;
    memset(&crv, 0, sizeof(crv));
    crv.l.magic = NMG_EDGE_G_CNURB_MAGIC;
    crv.order = nsg->order;
    crv.k.magic = NMG_KNOT_VECTOR_MAGIC;
    crv.k.k_size = nsg->k.k_size;
    crv.k.knots = nsg->k.knots;
    crv.c_size = nsg->c_size;
    crv.pt_type = rational ? RT_NURB_MAKE_PT_TYPE(4, RT_NURB_PT_XYX, RT_NURB_PT_RATIONAL)
                           : RT_NURB_MAKE_PT_TYPE(3, RT_NURB_PT_XYX, RT_NURB_PT_NONRAT);
    crv.ctl_points =
        (fastf_t *)zu_malloc(sizeof(fastf_t) * coords * nsg->c_size, "ctl_points");
    for (int i = 0; i < nsg->c_size; i++) {
        const fastf_t *v = verts[nsg->ctl_points[i]];
        fastf_t *cp = crv.ctl_points + coords * i;
        // Control points are placed in space before evaluation, so the evaluator returns points in
        // space and the samples need no further mapping.
        pl.at(cp, v[0], v[1]);
        if (rational) cp[3] = nsg->weights[i];
    }

    double tol = curve_tolerance(ttol, verts, nsg->ctl_points, nsg->c_size);
    double first = nsg->k.knots[0], last = nsg->k.knots[nsg->k.k_size - 1];
    double q = (last - first) / rt_cnurb_par_edge(&crv, tol);
    int n;
    // Besides large counts this catches NaN and infinity, as from a zero parameter step. The
    // INT_MAX choice keeps the logged value's conversion to int within range.
    if (!(q < 501.0)) {
        zu_log("num_intervals was %d, clamped to 500\n", isnan(q) || q > INT_MAX ? INT_MAX : (int)ceil(q));
        n = 500;
    } else {
        n = (int)ceil(q);
        if (n < 3) n = 3;
    }
    double delta = (last - first) / n;
    for (int i = 0; i <= n; i++) {
        // The last sample uses the final knot itself, because first + n * delta could round to
        // just past the curve's range.
        double t = i == n ? last : first + i * delta;
        fastf_t pt[4];
        nmg_nurb_c_eval(&crv, t, pt);
        if (rational) VSCALE(pt, pt, 1.0 / pt[3]);
        if (i == 0)
            move_to(vhead, pt);
        else
            draw_to(vhead, pt);
    }
    zu_free(crv.ctl_points, "ctl_points");
    return 0;
}

int draw_bezier(zu_list *vhead, const zg_tess_tol *ttol, const Placement &pl,
                const point2d_t *verts, size_t vert_count, const bezier_seg *bsg,
                const sketch::DrawMessages &msgs) {
    if (bsg->degree < 1) {
        zu_log(msgs.bad_bezier_degree, bsg->degree);
        // A degree of 0 still has one control point. When the message set asks for it, a bad index
        // there raises the result from 1 to 2.
        return (msgs.degree_error_checks_index && bsg->degree == 0 &&
                bad_index(bsg->ctl_points[0], vert_count))
                   ? 2
                   : 1;
    }
    for (int i = 0; i <= bsg->degree; i++)
        if (bad_index(bsg->ctl_points[i], vert_count)) return 1;

    point_t p;
    if (bsg->degree == 1) {
        const fastf_t *a = verts[bsg->ctl_points[0]], *b = verts[bsg->ctl_points[1]];
        pl.at(p, a[0], a[1]);
        move_to(vhead, p);
        pl.at(p, b[0], b[1]);
        draw_to(vhead, p);
        return 0;
    }

    double lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
    for (int i = 0; i <= bsg->degree; i++)
        for (int k = 0; k < 2; k++) {
            double v = verts[bsg->ctl_points[i]][k];
            // A coordinate that is not finite would leave no usable extent or tolerance for the
            // subdivision below, so the curve is refused before anything is drawn.
            if (!isfinite(v)) return 1;
            lo[k] = fmin(lo[k], v);
            hi[k] = fmax(hi[k], v);
        }
    double tol = curve_tolerance(ttol, verts, bsg->ctl_points, bsg->degree + 1);
    double extent = hypot(hi[0] - lo[0], hi[1] - lo[1]);
    // Bounds the depth of splitting: a curve 100 units across is never split finer than about
    // 2.3e-8.
    if (extent / kBezierSplitRatio > tol) tol = extent / kBezierSplitRatio;

    zu_list scratch;
    ZU_LIST_INIT(&scratch);
    auto *node = (bezier_2d_list *)zu_malloc(sizeof(bezier_2d_list), "bezier_2d_list");
    node->ctl = (point2d_t *)zu_malloc(sizeof(point2d_t) * (bsg->degree + 1), "bezier_2d_list ctl");
    for (int i = 0; i <= bsg->degree; i++) V2MOVE(node->ctl[i], verts[bsg->ctl_points[i]]);
    zu_list_insert(&scratch, &node->l);
    bezier_2d_list *pieces = bezier_subdivide(node, bsg->degree, tol, 0);

    bool first = true;
    zu_list *e;
    while ((e = zu_list_pop(&pieces->l)) != nullptr) {
        // The cast relies on the list link being the first member of bezier_2d_list.
        auto *piece = (bezier_2d_list *)e;
        if (first) {
            pl.at(p, piece->ctl[0][0], piece->ctl[0][1]);
            move_to(vhead, p);
            first = false;
        }
        // Each piece is drawn as its control polygon. Point 0 is left out because it repeats the
        // end of the previous piece; only the first piece uses it, for the move.
        for (int i = 1; i <= bsg->degree; i++) {
            pl.at(p, piece->ctl[i][0], piece->ctl[i][1]);
            draw_to(vhead, p);
        }
        zu_free(piece->ctl, "bezier_2d_list ctl");
        zu_free(piece, "bezier_2d_list");
    }
    zu_free(pieces, "bezier_subdivide: head");
    return 0;
}

}  // namespace

// The wording is handed to draw_curve_segment as data, so another caller can report in its own
// words. The third text is a format that takes the degree, and the flag turns on the index check
// for degree 0.
const sketch::DrawMessages sketch::kSketchMessages = {
    "Radius too small in sketch!\n",
    "start and end points are too close together in circular arc of sketch\n",
    "g_sketch: ERROR: Bezier curve with illegal degree (%d)\n",
    true,
};

// Accepts only clamped knot vectors with matching sizes, such as those append_nurb builds.
// draw_nurb relies on this before it reads the first and last knot.
bool sketch::nurb_evaluable(const nurb_seg *nsg) {
    const fastf_t *k = nsg->k.knots;
    int n = nsg->k.k_size;
    if (nsg->order < 1 || nsg->c_size < nsg->order || n != nsg->c_size + nsg->order || !k)
        return false;
    for (int i = 0; i < n; i++)
        if (!isfinite(k[i]) || (i > 0 && k[i] < k[i - 1])) return false;
    // The knots are known to be in order here, so comparing the first with the order-th proves all
    // those between equal, and likewise at the end. For 0 0 0 1 2 3 3 3 and order 3 this compares
    // entries 0 with 2 and 7 with 5. The last test demands a range above zero.
    return k[0] == k[nsg->order - 1] && k[n - 1] == k[n - nsg->order] && k[0] < k[n - 1];
}

// Steps from the chord's midpoint along its left normal, or against it when center_is_left is
// zero. For s = (0,0), e = (0,8) and r = 5, q is 25 - 16 = 9, so the centre lies 3 away, at (-3,4)
// on the left or (3,4) on the right. Failures are logged and leave center unset.
bool sketch::arc_center(point2d_t center, const point2d_t s, const point2d_t e, fastf_t r,
                        int center_is_left, const char *ends_too_close) {
    point2d_t m = {(s[0] + e[0]) * 0.5, (s[1] + e[1]) * 0.5};
    point2d_t h = {m[0] - s[0], m[1] - s[1]};
    double hh = h[0] * h[0] + h[1] * h[1];
    if (hh <= SMALL_FASTF) {
        zu_log(ends_too_close);
        return false;
    }
    double q = r * r - hh;
    if (q < 0.0) {
        zu_log("Impossible radius for specified start and end points in circular arc\n");
        return false;
    }
    double dist = sqrt(q), len = sqrt(hh);
    double tx = h[0] / len, ty = h[1] / len;
    double sign = center_is_left ? 1.0 : -1.0;
    center[0] = m[0] + sign * dist * -ty;
    center[1] = m[1] + sign * dist * tx;
    return true;
}

// Picks the drawing routine by the segment's magic number. It returns 0 when the segment was
// handled, a positive value for bad indices or curve data, and -1 for an unknown type, which the
// caller has to report.
int sketch::draw_curve_segment(zu_list *vhead, const zg_tess_tol *ttol, const point_t P0,
                               const vect_t A, const vect_t B, const point2d_t *verts,
                               size_t vert_count, const void *seg, const DrawMessages &msgs) {
    Placement pl = {P0, A, B};
    static const zg_tess_tol kUnset = ZG_TESS_TOL_INIT_ZERO;  // no tolerances: every one unset
    if (!ttol) ttol = &kUnset;
    switch (*(const uint32_t *)seg) {
        case CURVE_LSEG_MAGIC: {
            auto *lsg = (const line_seg *)seg;
            if (bad_index(lsg->start, vert_count) || bad_index(lsg->end, vert_count)) return 1;
            point_t p;
            pl.at(p, verts[lsg->start][0], verts[lsg->start][1]);
            move_to(vhead, p);
            pl.at(p, verts[lsg->end][0], verts[lsg->end][1]);
            draw_to(vhead, p);
            return 0;
        }
        case CURVE_CARC_MAGIC: {
            auto *csg = (const carc_seg *)seg;
            if (bad_index(csg->start, vert_count) || bad_index(csg->end, vert_count)) return 1;
            // Zero or a negative radius means a full circle, with start on the circle and end as
            // its centre. draw_arc therefore sees only radii above zero.
            if (csg->radius <= 0.0)
                draw_full_circle(vhead, ttol, pl, verts[csg->start], verts[csg->end]);
            else
                draw_arc(vhead, ttol, pl, csg, verts[csg->start], verts[csg->end], msgs);
            return 0;
        }
        case CURVE_NURB_MAGIC:
            return draw_nurb(vhead, ttol, pl, verts, vert_count, (const nurb_seg *)seg);
        case CURVE_BEZIER_MAGIC:
            return draw_bezier(vhead, ttol, pl, verts, vert_count, (const bezier_seg *)seg, msgs);
        default:
            return -1;
    }
}

extern "C" int seg_to_vlist(struct zu_list *vhead, const struct zg_tess_tol *ttol,
                            const point_t V, const vect_t u_vec, const vect_t v_vec,
                            const struct rt_sketch_internal *sketch_ip, const void *seg) {
    ZU_CK_MAGIC(vhead, ZU_LIST_HEAD_MAGIC, "zu_list");
    RT_SKETCH_CK_MAGIC(sketch_ip);
    int ret = sketch::draw_curve_segment(vhead, ttol, V, u_vec, v_vec, sketch_ip->verts,
                                         sketch_ip->vert_count, seg, sketch::kSketchMessages);
    // An unknown segment type is logged but returned as 0, so rt_sketch_plot does not count it as
    // an error.
    if (ret < 0) {
        zu_log("seg_to_vlist: ERROR: unrecognized segment type!\n");
        return 0;
    }
    return ret;
}

extern "C" int rt_sketch_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                              const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                              const struct zview *info) {
    (void)tol;
    (void)info;
    ZU_CK_MAGIC(vhead, ZU_LIST_HEAD_MAGIC, "zu_list");
    RT_CK_DB_INTERNAL(ip);
    auto *sip = static_cast<const rt_sketch_internal *>(ip->idb_ptr);
    RT_SKETCH_CK_MAGIC(sip);
    if (sip->curve.count == 0) return 0;
    int errors = 0;
    // A bad segment does not stop the loop: the others are still drawn, and their lines stay in
    // vhead even when -1 is returned.
    for (size_t i = 0; i < sip->curve.count; i++)
        errors += seg_to_vlist(vhead, ttol, sip->V, sip->u_vec, sip->v_vec, sip,
                               sip->curve.segment[i]);
    if (errors) {
        zu_log("WARNING: Errors in sketch (%d segments reference non-existent vertices)\n",
               errors);
        return -1;
    }
    return 0;
}
