// Torus wireframes (fixed and view-driven) and tessellation into an NMG region: a grid of
// rings and tube circles for a ring torus, the outer sheet between its two cusps for a spindle
// torus.

#include <math.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_mk.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/tor.h>
#include <tracer/prim_util.h>
#include <zg/tol.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zv/view.h>
#include <zv/vlist.h>

#include <cmath>
#include <vector>

#include "../tess_floor_private.h"
#include "tor_private.h"
#include "toroidal_private.h"

namespace {

using toroidal::draw;
using toroidal::move;
using toroidal::set_vertex_normal;

// The point at sweep angle index i of nlen and tube angle phi; `normal` (when given) gets the
// unit outward normal there.
void grid_point(const rt_tor_internal *tip, double rh, int i, int nlen, double phi, point_t out,
                fastf_t *normal) {
    const double theta = i * 2.0 * M_PI / nlen;
    // tip->a and tip->b have length r_a, so g does too, and alpha brings it down to the tube
    // radius: r_a = 4 and rh = 1 give alpha = 0.25.
    const double alpha = rh / tip->r_a;
    vect_t g, off;
    VCOMB2(g, cos(theta), tip->a, sin(theta), tip->b);
    VCOMB2(off, cos(phi) * alpha, g, sin(phi) * rh, tip->h);
    VADD3(out, tip->v, g, off);
    // off runs from the centre of the tube circle to the point, so for a positive rh it already
    // has the direction of the outward normal.
    if (normal) {
        VMOVE(normal, off);
        VUNITIZE(normal);
    }
}

// A null entry stands for a face that could not be built and is passed over; spindle_tess stores
// such entries.
bool planes_ok(const std::vector<faceuse *> &faces, const zn_tol *tol) {
    for (faceuse *fu : faces) {
        if (fu && nmg_fu_planeeqn(fu, tol) < 0) return false;
    }
    return true;
}

int spindle_tess(nmgregion **r, model *m, const rt_tor_internal *tip, double rh, int nlen, int nw,
                 const zn_tol *tol) {
    // The outer sheet ends where the tube circle meets the axis, at r_a + rh cos(phi) = 0, and u
    // is the height of that cusp above or below the centre. This needs rh > r_a: r_a = 1 and rh =
    // 2 give phi_max = 120 degrees and u = 1.732.
    const double phi_max = acos(-tip->r_a / rh);
    const double u = rh * sqrt(1.0 - (tip->r_a / rh) * (tip->r_a / rh));
    point_t bottom, top;
    VJOIN1(bottom, tip->v, -u, tip->h);
    VJOIN1(top, tip->v, u, tip->h);

    const size_t n = (size_t)nw * nlen;
    std::vector<fastf_t> pts(3 * n), norms(3 * n);
    for (int k = 1; k <= nw; k++) {
        // The rows stay strictly between the cusps, which get one vertex each instead of a ring.
        // With nw = 3 and phi_max = 120 degrees the rows lie at -60, 0 and 60 degrees; row k is
        // stored at index k - 1.
        const double phi = k * 2.0 * phi_max / (nw + 1) - phi_max;
        for (int i = 0; i < nlen; i++) {
            const size_t g = (size_t)(k - 1) * nlen + i;
            grid_point(tip, rh, i, nlen, phi, &pts[3 * g], &norms[3 * g]);
        }
    }

    *r = nmg_mrsv(m);
    shell *s = reinterpret_cast<shell *>((*r)->s_hd.forw);
    // The slots start out null and nmg_cmface fills them as faces are made. Neighbouring faces
    // pass the same slot and so share the vertex. The faces hold on to slot addresses while being
    // built, so this vector must not be resized.
    std::vector<vertex *> verts(n, nullptr);
    vertex *bottom_v = nullptr, *top_v = nullptr;
    std::vector<faceuse *> faces;
    faces.reserve((size_t)(nw + 1) * nlen);
    auto slot = [&](int k, int i) { return &verts[(size_t)k * nlen + i]; };

    for (int i = 0; i < nlen; i++) {
        const int i1 = (i + 1) % nlen;
        // The bottom fan takes i1 before i and the top fan i before i1. Seen along the axis the
        // two wind opposite ways, so both face outward.
        vertex **tri[3] = {&bottom_v, slot(0, i1), slot(0, i)};
        faceuse *fu = nmg_cmface(s, tri, 3);
        if (!fu) zu_log("rt_tor_spindle_tess: nmg_cmface failed (bottom fan len=%d)\n", i);
        faces.push_back(fu);
    }
    for (int k = 0; k + 1 < nw; k++) {
        for (int i = 0; i < nlen; i++) {
            const int i1 = (i + 1) % nlen;
            // Going first along the sweep and then up the tube angle gives an outward face, in
            // line with the two fans.
            vertex **quad[4] = {slot(k, i), slot(k, i1), slot(k + 1, i1), slot(k + 1, i)};
            faceuse *fu = nmg_cmface(s, quad, 4);
            if (!fu) zu_log("rt_tor_spindle_tess: nmg_cmface failed (mid w=%d len=%d)\n", k, i);
            faces.push_back(fu);
        }
    }
    for (int i = 0; i < nlen; i++) {
        const int i1 = (i + 1) % nlen;
        vertex **tri[3] = {&top_v, slot(nw - 1, i), slot(nw - 1, i1)};
        faceuse *fu = nmg_cmface(s, tri, 3);
        if (!fu) zu_log("rt_tor_spindle_tess: nmg_cmface failed (top fan len=%d)\n", i);
        faces.push_back(fu);
    }

    // Coordinates can be attached only now, because the vertices come into being with the faces.
    // The plane equations below need them in turn.
    if (bottom_v) nmg_vertex_gv(bottom_v, bottom);
    if (top_v) nmg_vertex_gv(top_v, top);
    for (size_t g = 0; g < n; g++)
        if (verts[g]) nmg_vertex_gv(verts[g], &pts[3 * g]);
    if (!planes_ok(faces, tol)) return -1;
    // The two cusp vertices get no normal: the surface comes to a point there and has no single
    // one.
    for (size_t g = 0; g < n; g++)
        if (verts[g]) set_vertex_normal(verts[g], &norms[3 * g]);
    // nmg_keu_zl removes zero-length edges, so work through the verts pointers is finished before
    // it runs.
    nmg_keu_zl(s, tol);
    nmg_region_a(*r, tol);
    return 0;
}

int ring_tess(nmgregion **r, model *m, const rt_tor_internal *tip, double rh, int nlen, int nw,
              const zn_tol *tol) {
    const size_t n = (size_t)nw * nlen;
    std::vector<fastf_t> pts(3 * n), norms(3 * n);
    for (int j = 0; j < nw; j++) {
        // The nw rows cover a full turn without repeating the first one; nw = 4 gives 0, 90, 180
        // and 270 degrees.
        const double phi = j * 2.0 * M_PI / nw;
        for (int i = 0; i < nlen; i++) {
            const size_t g = (size_t)j * nlen + i;
            grid_point(tip, rh, i, nlen, phi, &pts[3 * g], &norms[3 * g]);
        }
    }

    *r = nmg_mrsv(m);
    shell *s = reinterpret_cast<shell *>((*r)->s_hd.forw);
    std::vector<vertex *> verts(n, nullptr);
    std::vector<faceuse *> faces;
    faces.reserve(n);
    auto slot = [&](int j, int i) { return &verts[(size_t)j * nlen + i]; };
    for (int j = 0; j < nw; j++) {
        // Both indices wrap, so the last row joins the first and the surface closes without end
        // caps. An 8 by 4 grid has 32 vertices and 32 faces.
        const int j1 = (j + 1) % nw;
        for (int i = 0; i < nlen; i++) {
            const int i1 = (i + 1) % nlen;
            vertex **quad[4] = {slot(j, i), slot(j, i1), slot(j1, i1), slot(j1, i)};
            faceuse *fu = nmg_cmface(s, quad, 4);
            if (!fu) {
                zu_log("rt_tor_tess() nmg_cmface failed, w=%d/%d, len=%d/%d\n", j, nw, i, nlen);
                continue;
            }
            faces.push_back(fu);
        }
    }
    for (size_t g = 0; g < n; g++)
        if (verts[g]) nmg_vertex_gv(verts[g], &pts[3 * g]);
    if (!planes_ok(faces, tol)) return -1;
    for (size_t g = 0; g < n; g++)
        if (verts[g]) set_vertex_normal(verts[g], &norms[3 * g]);
    nmg_keu_zl(s, tol);
    nmg_region_a(*r, tol);
    return 0;
}

}  // namespace

extern "C" {

int rt_tor_plot(struct zu_list *vhead, struct rt_db_internal *ip, const struct zg_tess_tol *ttol,
                const struct zn_tol *tol, const struct zview *view) {
    (void)tol;
    (void)view;
    ZU_CK_MAGIC(vhead, ZU_LIST_HEAD_MAGIC, "zu_list");
    const rt_tor_internal *tip = tor::record_of(ip);
    const double abs_rh = fabs(tip->r_h);
    // The relative tolerance is measured against the outer diameter, and one distance serves both
    // directions, unlike rt_tor_tess, which scales a relative tolerance separately for sweep and
    // tube.
    const double dtol = toroidal::chosen_tol(ttol->abs, ttol->rel, 2.0 * (tip->r_a + abs_rh));
    int nlen = rt_num_circular_segments(dtol, tip->r_a);
    int nw = rt_num_circular_segments(dtol, abs_rh);
    // The angle tolerance can raise the counts but not lower them.
    if (ttol->norm > 0.0) {
        const int m = toroidal::plot_angle_count(ttol->norm, prim::min_norm_tol());
        if (m > nlen) nlen = m;
        if (m > nw) nw = m;
    }

    // The wireframe keeps the signed tube radius: a negative one gives the same circles.
    std::vector<fastf_t> pts(3 * (size_t)nlen * nw);
    auto at = [&](int j, int i) { return &pts[3 * ((size_t)j * nlen + i)]; };
    for (int j = 0; j < nw; j++) {
        const double phi = j * 2.0 * M_PI / nw;
        for (int i = 0; i < nlen; i++) grid_point(tip, tip->r_h, i, nlen, phi, at(j, i), nullptr);
    }
    for (int j = 0; j < nw; j++) {
        // Starting at the last point and drawing from index 0 closes the loop without a special
        // case: nlen = 8 takes one move and eight draws. The tube circles below close the same
        // way.
        move(vhead, at(j, nlen - 1));
        for (int i = 0; i < nlen; i++) draw(vhead, at(j, i));
    }
    for (int i = 0; i < nlen; i++) {
        move(vhead, at(nw - 1, i));
        for (int j = 0; j < nw; j++) draw(vhead, at(j, i));
    }
    return 0;
}

int rt_tor_adaptive_plot(struct zu_list *vhead, struct rt_db_internal *ip, const struct zn_tol *tol,
                         const struct zview *v, fastf_t s_size) {
    ZU_CK_MAGIC(vhead, ZU_LIST_HEAD_MAGIC, "zu_list");
    const rt_tor_internal *tip = tor::record_of(ip);
    const double spacing = s_size > 0.0 ? rt_view_point_spacing(v, s_size) : 0.0;

    vect_t hs, bp;
    VSCALE(hs, tip->h, tip->r_h);
    // The second axis is rebuilt from a and the normal and given length r_a. For a positive r_h it
    // points opposite to the record's b, which leaves the circles unchanged.
    VCROSS(bp, tip->a, hs);
    VUNITIZE(bp);
    VSCALE(bp, bp, tip->r_a);
    const double k = tip->r_h / tip->r_a;
    const double mag_a = MAGNITUDE(tip->a), mag_b = MAGNITUDE(bp);

    // Outer, inner, top and bottom circles.
    const double rings[2] = {1.0 + k, 1.0 - k};
    for (double f : rings) {
        vect_t a, b;
        VSCALE(a, tip->a, f);
        VSCALE(b, bp, f);
        const int n =
            toroidal::view_count(2.0 * M_PI * (fabs(f) * (mag_a + mag_b) / 2.0), spacing, 6);
        rt_vlist_ellipse(&rt_vlfree, vhead, tip->v, a, b, n);
    }
    // This count comes from the sweep circle at radius r_a and is used again for the cross
    // sections below.
    const int c = toroidal::view_count(2.0 * M_PI * (mag_a + mag_b) / 2.0, spacing, 6);
    point_t centre;
    VADD2(centre, tip->v, hs);
    rt_vlist_ellipse(&rt_vlfree, vhead, centre, tip->a, bp, c);
    VSUB2(centre, tip->v, hs);
    rt_vlist_ellipse(&rt_vlfree, vhead, centre, tip->a, bp, c);

    // Cross sections, as many as the object's size on screen asks for.
    const int n = toroidal::section_count(ip, tol, v, s_size);
    double theta = 0.0;
    for (int i = 0; i < n; i++, theta += 2.0 * M_PI / n) {
        point_t cc;
        vect_t d;
        VJOIN2(cc, tip->v, cos(theta), tip->a, sin(theta), bp);
        // d is the radial direction at this section, cut to the tube radius. Together with hs,
        // which has the same length along the normal, it spans the tube circle.
        VSUB2(d, cc, tip->v);
        VUNITIZE(d);
        VSCALE(d, d, tip->r_h);
        rt_vlist_ellipse(&rt_vlfree, vhead, cc, d, hs, c);
    }
    return 0;
}

int rt_tor_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                const struct zg_tess_tol *ttol, const struct zn_tol *tol) {
    const rt_tor_internal *tip = tor::record_of(ip);
    ZU_CK_MAGIC(ttol, ZG_TESS_TOL_MAGIC, "zg_tess_tol");
    ZN_CK_TOL(tol);
    // A damaged record (a number that is not finite) builds nothing.
    const fastf_t *vecs[4] = {tip->v, tip->h, tip->a, tip->b};
    bool finite = std::isfinite(tip->r_h) && std::isfinite(tip->r_a) && std::isfinite(tip->r_b);
    for (const fastf_t *w : vecs)
        finite = finite && std::isfinite(w[X]) && std::isfinite(w[Y]) && std::isfinite(w[Z]);
    if (!finite) {
        zu_log("rt_tor_tess: values are not finite numbers\n");
        return -1;
    }
    if (!(tip->r_a > 0.0)) {
        zu_log("rt_tor_tess: r1 (r_a=%g) must be > 0\n", tip->r_a);
        return -1;
    }
    double rh = tip->r_h;
    if (rh < 0.0) {
        zu_log("rt_tor_tess: r_h (%g) is negative; using |r_h| = %g\n", tip->r_h, -tip->r_h);
        rh = -rh;
    }
    // The sign is gone by now, so this stops a zero radius, which would leave no tube.
    if (!(rh > 0.0)) {
        zu_log("rt_tor_tess: r2 (r_h=%g) must be != 0\n", tip->r_h);
        return -1;
    }
    // A tube this thin counts as success, so a caller must accept a region without faces.
    if (rh < tol->dist) {
        zu_log(
            "rt_tor_tess: tube radius (%g) smaller than calculational tolerance (%g); "
            "returning empty mesh\n",
            rh, tol->dist);
        *r = nmg_mrsv(m);
        return 0;
    }

    double tol_len, tol_w;
    const bool rel_set = ttol->rel > 0.0 && ttol->rel < 1.0;
    // The smaller of the two settings wins, compared as plain numbers. With r_a = 5 and rh = 1,
    // abs = 0.05 and rel = 0.1 use 0.05 for both directions, while abs = 0.2 and rel = 0.1 give
    // 1.0 along the sweep and 0.2 around the tube. With neither set, the fraction is 0.1.
    if (ttol->abs > 0.0 && (!rel_set || ttol->rel > ttol->abs)) {
        tol_len = tol_w = ttol->abs;
    } else {
        const double q = rel_set ? ttol->rel : 0.1;
        tol_len = 2.0 * tip->r_a * q;
        tol_w = 2.0 * rh * q;
    }
    // Only the absolute floor applies here: the angle handed over is a half turn.
    const double size = 2.0 * (rh + tip->r_a);
    fastf_t angle = M_PI;
    rt_prim_tess_tol_clamp(&tol_len, &angle, size);
    // The first call gets angle by address and may change it, so the second starts from a half
    // turn again.
    angle = M_PI;
    rt_prim_tess_tol_clamp(&tol_w, &angle, size);

    int nlen = rt_num_circular_segments(tol_len, tip->r_a);
    int nw = rt_num_circular_segments(tol_w, rh);
    if (ttol->norm > 0.0) {
        const int k = toroidal::tess_angle_count(ttol->norm, prim::min_norm_tol());
        if (k > nlen) nlen = k;
        if (k > nw) nw = k;
    }
    // Equal radii go to ring_tess: in spindle_tess u would be 0 and both cusps would fall on the
    // centre.
    if (rh > tip->r_a) return spindle_tess(r, m, tip, rh, nlen, nw, tol);
    return ring_tess(r, m, tip, rh, nlen, nw, tol);
}

}  // extern "C"
