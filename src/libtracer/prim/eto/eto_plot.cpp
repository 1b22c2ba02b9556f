// Elliptical torus section points, wireframes (fixed and view-driven) and tessellation into an
// NMG region. Sections whose points would cross the axis are collapsed onto shared axis
// vertices.

#include <math.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_mk.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/eto.h>
#include <tracer/prim_util.h>
#include <tracer/raytrace.h>
#include <zg/tol.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zv/view.h>
#include <zv/vlist.h>

#include <cmath>
#include <vector>

#include "../tess_floor_private.h"
#include "../tor/toroidal_private.h"
#include "eto_private.h"

namespace {

using toroidal::chosen_tol;
using toroidal::draw;
using toroidal::move;
using toroidal::section_count;
using toroidal::set_vertex_normal;
using toroidal::view_count;

// Bounds both the recursion and the loop of eto_ellipse_refine, whatever tolerance is asked for.
constexpr int kMaxRefineDepth = 2048;
// The least chord make_ellipse will refine, and the least distance tolerance rt_eto_tess derives
// from a normal tolerance.
constexpr double kMinChord = 5.0e-4;
constexpr unsigned int kTessDebugBit = 1u << 27;

// The meridian frame of one section at sweep direction d: its semi-major direction cd and its
// semi-minor direction dd.
struct Meridian {
    // ch is the part of C along the axis, cv its part away from the axis, and phi the angle
    // between C and the axis. None depends on the sweep angle, so one Meridian serves all
    // sections.
    double ch, phi, cv;
};

// n_unit must have unit length and C must not be zero, since ch is divided by |C|. cv is a root
// and so never negative: the tip of C is taken to lean outward.
Meridian meridian_of(const rt_eto_internal *tip, const vect_t n_unit) {
    Meridian m;
    const double rc = MAGNITUDE(tip->C);
    m.ch = VDOT(tip->C, n_unit);
    m.phi = acos(fmax(-1.0, fmin(1.0, m.ch / rc)));
    m.cv = sqrt(fmax(rc * rc - m.ch * m.ch, 0.0));
    return m;
}

// The two results are perpendicular because cv = rc sin(phi) and ch = rc cos(phi), so the products
// cancel. Both are made unit length, as the section points already carry the lengths rc and r_d.
// For C = (3, 0, 4) with N along z, cd is 0.6 d + 0.8 n and dd is -0.8 d + 0.6 n.
void section_axes(const Meridian &m, double r_d, const vect_t d, const vect_t n_unit, vect_t cd,
                  vect_t dd) {
    VCOMB2(cd, m.cv, d, m.ch, n_unit);
    VUNITIZE(cd);
    VCOMB2(dd, -r_d * cos(m.phi), d, r_d * sin(m.phi), n_unit);
    VUNITIZE(dd);
}

void sweep_frame(const rt_eto_internal *tip, vect_t n_unit, vect_t a_unit, vect_t b_unit) {
    VMOVE(n_unit, tip->N);
    VUNITIZE(n_unit);
    zn_vec_ortho(a_unit, n_unit);
    VUNITIZE(a_unit);
    // The cross product of two perpendicular unit vectors is already of unit length, so b_unit
    // needs no scaling.
    VCROSS(b_unit, n_unit, a_unit);
}

}  // namespace

extern "C" {

// Refines the chord from pts to its successor on the quarter ellipse with semi-axis b along x and
// a along y, and returns the number of nodes inserted. The list is changed in place, and the new
// nodes belong to whoever frees the list.
int eto_ellipse_refine(struct rt_pnt_node *pts, int depth, fastf_t a, fastf_t b, fastf_t dtol,
                       fastf_t min_chord_sq) {
    rt_pnt_node *p = pts;
    rt_pnt_node *q = p->next;
    if (!q) return 0;
    // Lengths are compared squared, so the caller passes the square of the least chord. Coincident
    // ends also stop here, before the division by their difference in y.
    if (DIST_PNT_PNT_SQ(q->p, p->p) <= min_chord_sq) return 0;
    int count = 0;
    while (depth < kMaxRefineDepth) {
        // The point where the ellipse's tangent is parallel to the chord p q.
        const double w = (q->p[X] - p->p[X]) / (q->p[Y] - p->p[Y]);
        // Solves the tangent condition for the point farthest from the chord, in the first
        // quadrant. With a = b = 1 and the chord from (1, 0) to (0, 1), w is -1, the point is
        // (0.707, 0.707) and its distance from the chord is 0.293.
        const double ty = a / sqrt(b * b / (a * a * w * w) + 1.0);
        // Rounding may make ty slightly larger than a, so the value under the root is held at zero
        // or above.
        const double tx = b * sqrt(fmax(0.0, 1.0 - ty * ty / (a * a)));
        const double dist = fabs((p->p[X] - w * p->p[Y]) + (w * ty - tx)) / sqrt(w * w + 1.0);
        // Close enough, or no number to go on with.
        if (!(dist > dtol)) break;
        auto *t =
            static_cast<rt_pnt_node *>(zu_calloc(1, sizeof(rt_pnt_node), "struct rt_pnt_node"));
        VSET(t->p, tx, ty, 0.0);
        t->next = q;
        p->next = t;
        depth++;
        // The recursion handles the chord from p to t; the loop then moves p to t and goes on with
        // the chord from t to q. The raised depth is passed down, so nested calls are bounded as
        // well.
        count += 1 + eto_ellipse_refine(p, depth, a, b, dtol, min_chord_sq);
        p = t;
        if (!(DIST_PNT_PNT_SQ(q->p, t->p) > min_chord_sq)) break;
    }
    return count;
}

// Returns a closed ring of *n points, without repeating the first, in an array the caller must
// release with zu_free. x runs along the semi-axis b and y along a; callers here pass |C| as a and
// r_d as b.
fastf_t *make_ellipse(int *n, fastf_t a, fastf_t b, fastf_t dtol, fastf_t min_chord) {
    const double s = 2.0 * fmax(a, b);
    // An ellipse less than 1 across gets a floor of 1% of its size instead of the general minimum.
    // With a = 0.2 and b = 0.1, s is 0.4 and chords of 0.004 or less are not refined. The caller's
    // min_chord can only be raised.
    const double floor = (s > SMALL_FASTF && s < 1.0) ? 0.01 * s : rt_prim_min_abs_tol();
    min_chord = fmax(min_chord, fmax(floor, kMinChord));

    auto *first =
        static_cast<rt_pnt_node *>(zu_calloc(1, sizeof(rt_pnt_node), "struct rt_pnt_node"));
    auto *last =
        static_cast<rt_pnt_node *>(zu_calloc(1, sizeof(rt_pnt_node), "struct rt_pnt_node"));
    VSET(first->p, b, 0.0, 0.0);
    VSET(last->p, 0.0, a, 0.0);
    first->next = last;
    const int nins = eto_ellipse_refine(first, 0, a, b, dtol, min_chord * min_chord);

    // The quarter from (b, 0) to (0, a), then its mirror images round the ellipse.
    const int total = 4 * nins + 4;
    auto *pts = static_cast<fastf_t *>(zu_malloc(sizeof(point_t) * total, "make_ellipse pts"));
    auto at = [pts](int i) { return &pts[3 * i]; };
    int i = 0;
    for (rt_pnt_node *node = first; node;) {
        VMOVE(at(i), node->p);
        i++;
        // The successor is read before the node is freed; this walk copies the quarter and
        // releases the list together.
        rt_pnt_node *next = node->next;
        zu_free(node, "rt_pnt_node");
        node = next;
    }
    // The quarter is mirrored in reverse order and without its two end points, so the ring keeps
    // its direction and repeats no point. With nins = 1 the quarter fills slots 0 to 2, this loop
    // slot 3, and the next two loops slots 4 to 5 and 6 to 7.
    for (int k = 0; k < nins; k++) VSET(at(nins + 2 + k), -at(nins - k)[X], at(nins - k)[Y], 0.0);
    for (int k = 0; k <= nins; k++) VSET(at(2 * nins + 2 + k), -at(k)[X], -at(k)[Y], 0.0);
    // Reads the second quarter, so it must run after the loop that fills it.
    for (int k = 0; k <= nins; k++)
        VSET(at(3 * nins + 3 + k), -at(nins + 1 + k)[X], -at(nins + 1 + k)[Y], 0.0);
    *n = total;
    return pts;
}

int rt_eto_plot(struct zu_list *vhead, struct rt_db_internal *ip, const struct zg_tess_tol *ttol,
                const struct zn_tol *tol, const struct zview *view) {
    (void)tol;
    (void)view;
    ZU_CK_MAGIC(vhead, ZU_LIST_HEAD_MAGIC, "zu_list");
    const rt_eto_internal *tip = eto::record_of(ip);
    if (!eto::valid(tip)) return -1;
    const double rc = MAGNITUDE(tip->C);

    fastf_t dtol = chosen_tol(ttol->abs, ttol->rel, 2.0 * fmin(tip->r, tip->r_d));
    fastf_t angle = M_PI;
    if (ttol->norm > 0.0) {
        const double floor = prim::min_norm_tol();
        angle = ttol->norm;
        if (floor > angle) {
            zu_log(
                "Warning: eto plot norm tolerance clamped from %g rad to %g rad to prevent "
                "excessively dense plot\n",
                ttol->norm, floor);
            angle = floor;
        }
    }
    rt_prim_tess_tol_clamp(&dtol, &angle, 2.0 * fmax(rc, tip->r_d));
    int npts = 0;
    fastf_t *sec = make_ellipse(&npts, rc, tip->r_d, dtol, kMinChord);

    vect_t n_unit, a_unit, b_unit;
    sweep_frame(tip, n_unit, a_unit, b_unit);
    // This clamp is sized by the whole torus and may change dtol, so it comes after the section
    // has been made with the section's own tolerance.
    fastf_t half = M_PI;
    rt_prim_tess_tol_clamp(&dtol, &half, 2.0 * (rc + tip->r));
    const int nells = rt_num_circular_segments(dtol, tip->r);

    const Meridian m = meridian_of(tip, n_unit);
    // What this test catches is refused with -1 before anything is drawn, whereas rt_eto_tess logs
    // its overlap test and carries on.
    if (tip->r < m.cv || tip->r < -tip->r_d * cos(m.phi)) {
        zu_log("eto_plot: revolved ellipse overlaps itself\n");
        zu_free(sec, "make_ellipse pts");
        return -1;
    }

    // The index is widened to size_t before multiplying, so a dense grid does not overflow int.
    std::vector<fastf_t> ells(3 * (size_t)nells * npts);
    auto at = [&](int i, int k) { return &ells[3 * ((size_t)i * npts + k)]; };
    for (int i = 0; i < nells; i++) {
        const double theta = i * 2.0 * M_PI / nells;
        vect_t d, cd, dd;
        VCOMB2(d, cos(theta), a_unit, sin(theta), b_unit);
        VUNITIZE(d);
        section_axes(m, tip->r_d, d, n_unit, cd, dd);
        point_t centre;
        VJOIN1(centre, tip->V, tip->r, d);
        // The x of a section point goes along dd and its y along cd, matching the order of
        // semi-axes given to make_ellipse.
        for (int k = 0; k < npts; k++) VJOIN2(at(i, k), centre, sec[3 * k], dd, sec[3 * k + 1], cd);
    }
    for (int i = 0; i < nells; i++) {
        // Starting at the last point closes the loop: npts draws follow one move, and the first of
        // them joins the last point to point 0. The sweep lines below close in the same way.
        move(vhead, at(i, npts - 1));
        for (int k = 0; k < npts; k++) draw(vhead, at(i, k));
    }
    for (int k = 0; k < npts; k++) {
        move(vhead, at(nells - 1, k));
        for (int i = 0; i < nells; i++) draw(vhead, at(i, k));
    }
    zu_free(sec, "make_ellipse pts");
    return 0;
}

int rt_eto_adaptive_plot(struct zu_list *vhead, struct rt_db_internal *ip, const struct zn_tol *tol,
                         const struct zview *v, fastf_t s_size) {
    ZU_CK_MAGIC(vhead, ZU_LIST_HEAD_MAGIC, "zu_list");
    const rt_eto_internal *tip = eto::record_of(ip);
    if (!eto::valid(tip)) return -1;
    const double spacing = s_size > 0.0 ? rt_view_point_spacing(v, s_size) : 0.0;

    // The meridian plane of C; a C along the axis takes a perpendicular plane of its own.
    vect_t x, dhat, rhat, avec, bvec, n_unit;
    VCROSS(x, tip->C, tip->N);
    // N x C vanishes when C lies along the axis. (Nz, 0, -Nx) is perpendicular to N but is zero
    // for N along y, and the next line covers that case.
    if (MAGNITUDE(x) < VUNITIZE_TOL) VSET(x, tip->N[Z], 0.0, -tip->N[X]);
    if (MAGNITUDE(x) < VUNITIZE_TOL) VSET(x, 0.0, -tip->N[Z], tip->N[Y]);
    VCROSS(dhat, tip->C, x);
    VUNITIZE(dhat);
    // With x = C x N, this is the part of C perpendicular to N, so rhat points the way C leans.
    VCROSS(rhat, tip->N, x);
    VUNITIZE(rhat);
    VSCALE(avec, rhat, tip->r);
    VCROSS(bvec, tip->N, avec);
    VUNITIZE(bvec);
    VSCALE(bvec, bvec, tip->r);
    VMOVE(n_unit, tip->N);
    VUNITIZE(n_unit);

    // These are the axial and radial parts of C and of the semi-minor axis. For C = (3, 0, 4), N
    // along z and r_d = 2 they are ch = 4, cv = 3, dh = -1.2 and dv = 1.6.
    const double ch = VDOT(tip->C, n_unit), cv = VDOT(tip->C, rhat);
    const double dh = tip->r_d * VDOT(dhat, n_unit), dv = tip->r_d * VDOT(dhat, rhat);

    // Four circles round the axis: through the tips of C and of the semi-minor axis.
    const double heights[2] = {ch, dh}, reach[2] = {cv, dv};
    for (int c = 0; c < 2; c++) {
        // Factors that scale the centre circle to the circles through opposite tips. With r = 10
        // and a reach of 3 they are 1.3 and 0.7, drawn at opposite heights.
        const double f_up = 1.0 + reach[c] / tip->r, f_down = 1.0 - reach[c] / tip->r;
        const int count = view_count(2.0 * M_PI * fabs(f_up) * tip->r, spacing, 6);
        const double fs[2] = {f_up, f_down}, hs[2] = {heights[c], -heights[c]};
        for (int s = 0; s < 2; s++) {
            point_t centre;
            vect_t a, b;
            VJOIN1(centre, tip->V, hs[s], n_unit);
            VSCALE(a, avec, fs[s]);
            VSCALE(b, bvec, fs[s]);
            rt_vlist_ellipse(&rt_vlfree, vhead, centre, a, b, count);
        }
    }

    const int n = section_count(ip, tol, v, s_size);
    const int count = view_count(2.0 * M_PI * tip->r, spacing, 6);
    double theta = 0.0;
    for (int i = 0; i < n; i++, theta += 2.0 * M_PI / n) {
        point_t c;
        vect_t d, a, b;
        // avec and bvec both have length r, so this walks the centre circle, starting on the side
        // where C leans.
        VJOIN2(c, tip->V, cos(theta), avec, sin(theta), bvec);
        VSUB2(d, c, tip->V);
        VUNITIZE(d);
        VCOMB2(a, cv, d, ch, n_unit);
        VCOMB2(b, dv, d, dh, n_unit);
        rt_vlist_ellipse(&rt_vlfree, vhead, c, a, b, count);
    }
    return 0;
}

// Returns -2 for a record it will not mesh, with *r untouched, -1 when a face gets no plane, and 0
// on success. It applies its own limits rather than eto::valid, so r_d may exceed |C| here.
int rt_eto_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                const struct zg_tess_tol *ttol, const struct zn_tol *tol) {
    const rt_eto_internal *tip = eto::record_of(ip);
    ZU_CK_MAGIC(ttol, ZG_TESS_TOL_MAGIC, "zg_tess_tol");
    ZN_CK_TOL(tol);
    // A damaged record (a point or axis that is not a finite number) builds nothing.
    for (int i = 0; i < 3; i++) {
        if (!std::isfinite(tip->V[i]) || !std::isfinite(tip->N[i]) || !std::isfinite(tip->C[i])) {
            zu_log("eto_tess: values are not finite numbers\n");
            return -2;
        }
    }
    if (!std::isfinite(tip->r) || !std::isfinite(tip->r_d)) {
        zu_log("eto_tess: values are not finite numbers\n");
        return -2;
    }
    // Everything below works with er, so a negative r is meshed by its absolute value and the
    // record is not changed.
    double er = tip->r;
    if (er < 0.0) {
        zu_log("rt_eto_tess: eto_r (%g) is negative; using |eto_r| = %g\n", er, -er);
        er = -er;
    }
    const double rc = MAGNITUDE(tip->C), rd = tip->r_d;
    if (!(er >= 1e-4) || !(fabs(rd) >= 1e-4) || !(rc >= 1e-4)) {
        zu_log("eto_tess: r, rd, or rc zero length\n");
        return -2;
    }

    const bool abs_or_rel = ttol->abs > 0.0 || (ttol->rel > 0.0 && ttol->rel < 1.0);
    const double big = fmax(rd, rc);
    fastf_t angle = M_PI;
    fastf_t dtol = 0.0;
    bool normal_only = false;
    if (ttol->norm > 0.0) {
        const double floor = prim::min_norm_tol();
        angle = ttol->norm;
        if (floor > angle) {
            zu_log(
                "Warning: eto tessellation norm tolerance clamped from %g rad to %g rad to "
                "prevent excessively dense mesh\n",
                ttol->norm, floor);
            angle = floor;
        }
        if (!abs_or_rel) {
            normal_only = true;
            // With a normal tolerance alone, the distance tolerance is the height of an arc of
            // that angle on the larger semi-axis: 0.2 rad on a length of 5 gives about 0.025.
            dtol = fmax(big * (1.0 - cos(angle / 2.0)), kMinChord);
        }
    }
    if (!normal_only) dtol = chosen_tol(ttol->abs, ttol->rel, 2.0 * fmin(er, rd));
    rt_prim_tess_tol_clamp(&dtol, &angle, 2.0 * big);

    int npts = 0;
    fastf_t *sec = make_ellipse(&npts, rc, rd, dtol, tol->dist);

    vect_t n_unit, a_unit, b_unit;
    sweep_frame(tip, n_unit, a_unit, b_unit);
    int nells = 3;
    if (!normal_only) {
        // The clamp works on a copy, so dtol keeps the section's value for the debug line below.
        fastf_t copy = dtol, half = M_PI;
        rt_prim_tess_tol_clamp(&copy, &half, 2.0 * (er + rc));
        nells = rt_num_circular_segments(copy, er);
    }
    if (angle < M_PI) {
        // Makes half a sweep step smaller than the angle: 0.2 rad gives 15 + 1 = 16 sections,
        // whose half step is 0.196 rad.
        const int k = (int)(M_PI / angle) + 1;
        if (k > nells) nells = k;
    }
    if (rt_debug & kTessDebugBit)
        zu_log(
            "rt_eto_tess: dtol=%.6g ntol=%.6g abs_or_rel=%d norm=%d npts=%d nells=%d "
            "min_chord=%.6g\n",
            dtol, angle, abs_or_rel ? 1 : 0, normal_only ? 1 : 0, npts, nells, tol->dist);

    const Meridian mer = meridian_of(tip, n_unit);
    const double p = -rd * cos(mer.phi);
    if (er < sqrt(p * p + mer.cv * mer.cv))
        zu_log("rt_eto_tess: revolved ellipse overlaps itself; generating outer surface only\n");

    // The grid of section points and their normals.
    const size_t total = (size_t)nells * npts;
    std::vector<fastf_t> pts(3 * total), norms(3 * total);
    for (int i = 0; i < nells; i++) {
        const double theta = i * 2.0 * M_PI / nells;
        vect_t d, cd, dd;
        VCOMB2(d, cos(theta), a_unit, sin(theta), b_unit);
        VUNITIZE(d);
        section_axes(mer, rd, d, n_unit, cd, dd);
        point_t centre;
        VJOIN1(centre, tip->V, er, d);
        for (int k = 0; k < npts; k++) {
            const size_t g = (size_t)i * npts + k;
            const double xk = sec[3 * k], yk = sec[3 * k + 1];
            VJOIN2(&pts[3 * g], centre, yk, cd, xk, dd);
            // The gradient of (x/rd)^2 + (y/rc)^2, multiplied through by rc^2 rd^2 to avoid
            // dividing. With rc = 5 and rd = 2, the point (1.2, 4) gets a normal along (30, 16).
            VCOMB2(&norms[3 * g], rc * rc * xk, dd, rd * rd * yk, cd);
            VUNITIZE(&norms[3 * g]);
        }
    }

    // Points that would reach the axis become one axis vertex shared by every section.
    std::vector<size_t> id(total);
    // id maps a grid point to the one that stands for it. At first each stands for itself, and
    // id[g] == g later picks out the points that own a vertex.
    for (size_t g = 0; g < total; g++) id[g] = g;
    for (int k = 0; k < npts; k++) {
        const double xk = sec[3 * k], yk = sec[3 * k + 1];
        // The signed distance of point k from the axis, the same in all sections. With er = 2, C =
        // (3, 0, 4) and N along z, the point (0, -5) gives 2 - 3 = -1, so it moves to the axis at
        // height -4.
        const double rho = er + p * xk / rd + mer.cv * yk / rc;
        if (rho >= tol->dist) continue;
        VJOIN1(&pts[3 * k], tip->V, sin(mer.phi) * xk + mer.ch * yk / rc, n_unit);
        // Section 0 keeps the shared vertex, and the other sections point to its slot.
        for (int i = 1; i < nells; i++) id[(size_t)i * npts + k] = (size_t)k;
    }

    *r = nmg_mrsv(m);
    shell *s = reinterpret_cast<shell *>((*r)->s_hd.forw);
    std::vector<vertex *> verts(total, nullptr);
    std::vector<faceuse *> faces;
    faces.reserve(2 * total);
    for (int i = 0; i < nells; i++) {
        // Wrapping both indices joins the last section to the first and closes each ring, so the
        // mesh has no seam.
        const int i1 = (i + 1) % nells;
        for (int k = 0; k < npts; k++) {
            const int k1 = (k + 1) % npts;
            const size_t a = id[(size_t)i * npts + k], b = id[(size_t)i * npts + k1];
            const size_t c = id[(size_t)i1 * npts + k], e = id[(size_t)i1 * npts + k1];
            // Each grid cell is split along b-c, and a triangle with two equal corners is dropped.
            // If point k lies on the axis, a equals c and just the second triangle remains; if k1
            // does too, neither is made.
            if (a != b && b != c && a != c) {
                // Addresses of the slots are passed, so a vertex made for one triangle is found
                // and shared by its neighbours.
                vertex **tri[3] = {&verts[a], &verts[b], &verts[c]};
                faceuse *fu = nmg_cmface(s, tri, 3);
                if (fu)
                    faces.push_back(fu);
                else
                    zu_log("rt_eto_tess() nmg_cmface failed, i=%d/%d, j=%d/%d (tri1)\n", i, nells,
                           k, npts);
            }
            if (b != e && e != c && b != c) {
                vertex **tri[3] = {&verts[b], &verts[e], &verts[c]};
                faceuse *fu = nmg_cmface(s, tri, 3);
                if (fu)
                    faces.push_back(fu);
                else
                    zu_log("rt_eto_tess() nmg_cmface failed, i=%d/%d, j=%d/%d (tri2)\n", i, nells,
                           k, npts);
            }
        }
    }
    // Coordinates must be in place before the planes are computed below. Slots that no triangle
    // used are still null and are skipped.
    for (size_t g = 0; g < total; g++)
        if (id[g] == g && verts[g]) nmg_vertex_gv(verts[g], &pts[3 * g]);
    if (rt_debug & kTessDebugBit)
        zu_log("rt_eto_tess: built nfaces=%d (nells=%d npts=%d grid=%d)\n", (int)faces.size(),
               nells, npts, (int)total);

    for (size_t f = 0; f < faces.size(); f++) {
        // One face without a plane ends the call with -1 after its corners are logged; by then *r
        // already names the new region.
        if (nmg_fu_planeeqn(faces[f], tol) >= 0) continue;
        zu_log("rt_eto_tess: planeeqn FAIL face[%d] vertices:\n", (int)f);
        auto *lu = reinterpret_cast<loopuse *>(faces[f]->lu_hd.forw);
        int iv = 0;
        for (zu_list *ep = lu->down_hd.forw; ep != &lu->down_hd; ep = ep->forw, iv++) {
            auto *eu = reinterpret_cast<edgeuse *>(ep);
            const vertex_g *vg = eu->vu_p->v_p->vg_p;
            if (vg) zu_log("  v[%d]=(%g %g %g)\n", iv, vg->coord[X], vg->coord[Y], vg->coord[Z]);
        }
        zu_free(sec, "make_ellipse pts");
        return -1;
    }
    for (size_t g = 0; g < total; g++)
        if (id[g] == g && verts[g]) set_vertex_normal(verts[g], &norms[3 * g]);
    // The region's bounds are taken from its geometry, so this follows the placing of the
    // vertices.
    nmg_region_a(*r, tol);
    zu_free(sec, "make_ellipse pts");
    return 0;
}

}  // extern "C"
