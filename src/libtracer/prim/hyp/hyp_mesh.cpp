// Hyperboloid wireframe and tessellation: seven sections joined by sixteen lines along the
// side; and a closed shell of two elliptical caps and triangle bands between sections whose
// heights follow a refined approximation of the hyperbola.

#include <math.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_tab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/hyp.h>
#include <tracer/prim_util.h>
#include <zg/plane.h>
#include <zg/tol.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/ptbl.h>
#include <zv/vlist.h>

#include <vector>

#include "../use_normals_private.h"
#include "hyp_private.h"

namespace {

const rt_hyp_internal *record_of(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *hip = static_cast<const rt_hyp_internal *>(ip->idb_ptr);
    RT_HYP_CK_MAGIC(hip);
    return hip;
}

// One point of the hyperbola in the (x, z) half-plane: x the section's semi-major radius at the
// local height z.
struct HypPoint {
    double x, z;
};

// The refined approximation of x^2 - c^2 z^2 = r1^2 for |z| <= h: no chord strays further than
// dtol from the curve nor turns more than ntol from its normals, unless it is shorter than
// min_len.
constexpr size_t kMaxProfilePoints = 3600;

std::vector<HypPoint> refine_hyperbola(double r1, double c, double h, double dtol, double ntol,
                                       double min_len) {
    const double xe = sqrt(r1 * r1 + c * c * h * h);
    std::vector<HypPoint> pts = {{xe, -h}, {r1, 0.0}, {xe, h}};
    const bool use_angles = ntol < M_PI;

    // The unit normal of the curve at a point, pointing towards the axis.
    auto curve_normal = [c](const HypPoint &p, double out[2]) {
        if (p.x <= SMALL_FASTF) {
            out[0] = -1.0;
            out[1] = 0.0;
            return;
        }
        out[0] = -1.0;
        out[1] = c * c * p.z / p.x;
        const double len = hypot(out[0], out[1]);
        out[0] /= len;
        out[1] /= len;
    };
    auto angle = [](const double a[2], const double b[2]) {
        return fabs(acos(fmax(-1.0, fmin(1.0, a[0] * b[0] + a[1] * b[1]))));
    };

    for (;;) {
        std::vector<HypPoint> next;
        next.reserve(2 * pts.size());
        bool inserted = false;
        for (size_t i = 0; i + 1 < pts.size(); i++) {
            const HypPoint &p = pts[i], &q = pts[i + 1];
            next.push_back(p);

            // The curve point whose tangent is parallel to the chord.
            const double m = (q.z - p.z) / (q.x - p.x);
            const double xt = fabs(r1 * c * m) / sqrt(c * c * m * m - 1.0);
            double zt = sqrt(xt * xt - r1 * r1) / c;
            if (p.z + q.z < 0.0) zt = -zt;

            const double dx = q.x - p.x, dz = q.z - p.z;
            const double len = hypot(dx, dz);
            const double d = fabs((xt - p.x) * dz - (zt - p.z) * dx) / len;
            double ap = 0.0, aq = 0.0;
            if (use_angles) {
                double chord_n[2] = {-dz / len, dx / len}, np[2], nq[2];
                curve_normal(p, np);
                curve_normal(q, nq);
                ap = angle(chord_n, np);
                aq = angle(chord_n, nq);
            }
            if (d <= dtol && ap <= ntol && aq <= ntol) continue;
            // A profile far longer than its tolerances (a damaged or absurd record) stops
            // gaining points at the section count's own bound rather than exhausting memory.
            const size_t planned = next.size() + (pts.size() - i);
            if (isfinite(xt) && isfinite(zt) && fmin(p.z, q.z) < zt && zt < fmax(p.z, q.z) &&
                len >= min_len && planned < kMaxProfilePoints) {
                next.push_back({xt, zt});
                inserted = true;
            }
        }
        next.push_back(pts.back());
        pts.swap(next);
        if (!inserted) return pts;
    }
}

// Points per section: from the distance tolerance on the neck, raised for the normal tolerance.
int points_per_ellipse(double r1, double dtol, double ntol) {
    int n;
    if (dtol >= r1 || dtol <= SMALL_FASTF || r1 <= SMALL_FASTF || 1.0 - dtol / r1 <= SMALL_FASTF) {
        n = 6;
    } else {
        const double step = acos(1.0 - dtol / r1);
        const double count = step <= SMALL_FASTF ? 3600.0 : M_PI / step + 0.99;
        n = count >= 3600.0 ? 3600 : (count < 6.0 ? 6 : (int)count);
    }
    if (ntol < M_PI) n = std::max(n, (int)floor(M_PI / ntol) + 1);
    return std::max(n, 6);
}

// A face of vertices `slots` (null entries are made and stored back); null when none is made.
faceuse *cface(shell *s, std::initializer_list<vertex **> slots) {
    std::vector<vertex *> verts;
    for (vertex **v : slots) verts.push_back(*v);
    faceuse *fu = nmg_cface(s, verts.data(), (int)verts.size());
    size_t i = 0;
    for (vertex **v : slots) *v = verts[i++];
    return fu;
}

// Marks every edge of the face real.
void mark_real(faceuse *fu) {
    for (zu_list *lp = fu->lu_hd.forw; lp != &fu->lu_hd; lp = lp->forw) {
        auto *lu = reinterpret_cast<loopuse *>(lp);
        NMG_CK_LOOPUSE(lu);
        for (zu_list *ep = lu->down_hd.forw; ep != &lu->down_hd; ep = ep->forw) {
            auto *eu = reinterpret_cast<edgeuse *>(ep);
            NMG_CK_EDGEUSE(eu);
            eu->e_p->is_real = 1;
        }
    }
}

}  // namespace

extern "C" int rt_hyp_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                           const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                           const struct zview *view) {
    (void)ttol;
    (void)tol;
    (void)view;
    ZU_CK_MAGIC(vhead, ZU_LIST_HEAD_MAGIC, "zu_list");
    const rt_hyp_internal *hip = record_of(ip);
    hyp_specific hs;
    hyp::prepare(&hs, hip);

    // Seven sections from the end at V + H to the end at V, sixteen points each.
    static const double kLevels[7] = {1.0, 0.5, 0.25, 0.0, -0.25, -0.5, -1.0};
    point_t pts[7][16];
    for (int l = 0; l < 7; l++) {
        vect_t o, a, b;
        VSCALE(o, hs.hyp_Hf, kLevels[l]);
        const double s = sqrt(MAGSQ(o) * hs.hyp_c * hs.hyp_c / (hs.hyp_r1 * hs.hyp_r1) + 1.0);
        VSCALE(a, hs.hyp_Aunit, hs.hyp_r1 * s);
        VSCALE(b, hs.hyp_Bunit, hs.hyp_r2 * s);
        for (int j = 0; j < 16; j++) {
            const double t = j * M_PI / 8.0;
            VADD2(pts[l][j], hs.hyp_V, o);
            VJOIN2(pts[l][j], pts[l][j], cos(t), a, sin(t), b);
        }
        zv_vlist_append(&rt_vlfree, vhead, pts[l][15], ZV_VLIST_LINE_MOVE);
        for (int j = 0; j < 16; j++)
            zv_vlist_append(&rt_vlfree, vhead, pts[l][j], ZV_VLIST_LINE_DRAW);
    }
    for (int j = 0; j < 16; j++) {
        zv_vlist_append(&rt_vlfree, vhead, pts[0][j], ZV_VLIST_LINE_MOVE);
        for (int l = 1; l < 7; l++) zv_vlist_append(&rt_vlfree, vhead, pts[l][j], ZV_VLIST_LINE_DRAW);
    }
    return 0;
}

extern "C" int rt_hyp_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                           const struct zg_tess_tol *ttol, const struct zn_tol *tol) {
    const rt_hyp_internal *hip = record_of(ip);
    ZG_CK_TESS_TOL(ttol);
    ZN_CK_TOL(tol);
    hyp_specific hs;
    hyp::prepare(&hs, hip);

    // Refused parameters build nothing.
    const double mag_h = MAGNITUDE(hs.hyp_Hf);
    const double au_sq = MAGSQ(hs.hyp_Au) - 1.0;
    if (mag_h < 1e-8 || !(au_sq > -1e-8 && au_sq < 1e-8) || !(hs.hyp_r1 > 0.0) ||
        !(hs.hyp_r2 > 0.0) || !(hs.hyp_c > 0.0) || !(fabs(VDOT(hs.hyp_Au, hs.hyp_Hf)) / mag_h < 0.001))
        return -2;
    const double r1 = hs.hyp_r1, r2 = hs.hyp_r2, c = hs.hyp_c, h = hs.hyp_h;

    // Tolerances: the distance from the absolute one or from the neck's minor axis, the normal
    // angle when one is given, both raised to their floors.
    const double rel = ttol->rel;
    const bool rel_ok = rel > 0.0 && rel < 1.0;
    double dtol;
    if (ttol->abs > 0.0 && (!rel_ok || rel > ttol->abs))
        dtol = ttol->abs;
    else
        dtol = 2.0 * r2 * (rel_ok ? rel : 0.1);
    double ntol = ttol->norm > 0.0 ? ttol->norm : M_PI;
    const double min_abs = rt_prim_min_abs_tol();
    rt_prim_tess_tol_clamp(&dtol, &ntol, sqrt(4.0 * r1 * r1 + h * h));
    const double min_len =
        0.1 * fmin(dtol, fmax(min_abs, ntol < M_PI ? r1 * ntol / (c * c) : dtol));

    const std::vector<HypPoint> hyperbola = refine_hyperbola(r1, c, h, dtol, ntol, min_len);
    const size_t n_sec = hyperbola.size();
    const int n_e = points_per_ellipse(r1, dtol, ntol);

    // Section k lies at the hyperbola's height z_k below the centre (section 0 at V + H).
    std::vector<std::vector<fastf_t>> rings(n_sec, std::vector<fastf_t>(3 * (size_t)n_e));
    vect_t minor_dir;
    VCROSS(minor_dir, hs.hyp_Hunit, hs.hyp_Au);
    for (size_t k = 0; k < n_sec; k++) {
        const double z = hyperbola[k].z, x = hyperbola[k].x;
        const double y = r2 * sqrt(1.0 + z * z * c * c / (r1 * r1));
        point_t centre;
        VJOIN1(centre, hs.hyp_V, -z, hs.hyp_Hunit);
        for (int j = 0; j < n_e; j++) {
            const double t = j * 2.0 * M_PI / n_e;
            VJOIN2(&rings[k][3 * j], centre, cos(t) * x, hs.hyp_Au, sin(t) * y, minor_dir);
        }
    }

    // Every point must be finite, and every edge of the mesh must join points the gluing keeps
    // apart: points within the distance tolerance (or with a coordinate that is no number) are
    // fused into one vertex, and an edge whose two ends become one vertex stops the gluing.
    // Such a record builds nothing: a neck that shrinks below the tolerance, radii whose
    // squares underflow to zero (the sections' minor radii become infinite or no number),
    // sections too close in height.
    auto ring_point = [&](size_t k, int j) { return &rings[k][3 * (size_t)(j % n_e)]; };
    for (size_t k = 0; k < n_sec; k++) {
        for (int j = 0; j < n_e; j++) {
            const fastf_t *p = ring_point(k, j);
            if (!isfinite(p[X]) || !isfinite(p[Y]) || !isfinite(p[Z])) return -2;
        }
    }
    for (size_t k = 0; k < n_sec; k++) {
        for (int j = 0; j < n_e; j++) {
            if (zg_pnt3_pnt3_equal(ring_point(k, j), ring_point(k, j + 1), tol)) return -2;
            if (k + 1 < n_sec &&
                (zg_pnt3_pnt3_equal(ring_point(k, j), ring_point(k + 1, j), tol) ||
                 zg_pnt3_pnt3_equal(ring_point(k, j), ring_point(k + 1, j + 1), tol)))
                return -2;
        }
    }

    *r = nmg_mrsv(m);
    shell *s = reinterpret_cast<shell *>((*r)->s_hd.forw);
    std::vector<std::vector<vertex *>> verts(n_sec, std::vector<vertex *>(n_e, nullptr));
    std::vector<faceuse *> faces;
    faces.reserve(2 + 2 * (size_t)n_e * (n_sec - 1));
    auto ring_vertex = [&](size_t k, int j) { return &verts[k][((j % n_e) + n_e) % n_e]; };

    // Every loop runs counter-clockwise seen from outside, so that the planes the faces get
    // from their loops point out of the solid. The cap at V first.
    std::vector<vertex *> v_ring(n_e, nullptr);
    faceuse *v_cap = nmg_cface(s, v_ring.data(), n_e);
    if (!v_cap) {
        zu_log("rt_hyp_tess() failure, top face\n");
        return -1;
    }
    for (int j = 0; j < n_e; j++) verts[n_sec - 1][j] = v_ring[n_e - 1 - j];
    faces.push_back(v_cap);
    for (int j = 0; j < n_e; j++) nmg_vertex_gv(verts[n_sec - 1][j], &rings[n_sec - 1][3 * j]);

    // Bands from the V end towards the end at V + H.
    for (size_t i = n_sec - 1; i-- > 0;) {
        for (int k = 0; k < n_e; k++) {
            faceuse *a = cface(s, {ring_vertex(i, k), ring_vertex(i + 1, k), ring_vertex(i + 1, k + 1)});
            faceuse *b = a ? cface(s, {ring_vertex(i, k + 1), ring_vertex(i, k), ring_vertex(i + 1, k + 1)})
                           : nullptr;
            if (!a || !b) {
                zu_log("rt_hyp_tess() failure\n");
                return -1;
            }
            faces.push_back(a);
            faces.push_back(b);
        }
        for (int j = 0; j < n_e; j++) nmg_vertex_gv(verts[i][j], &rings[i][3 * j]);
    }

    // The cap at V + H.
    faceuse *h_cap = nmg_cface(s, verts[0].data(), n_e);
    if (!h_cap) {
        zu_log("rt_hyp_tess() failure, bottom face\n");
        return -1;
    }
    faces.push_back(h_cap);

    for (size_t i = 0; i < faces.size(); i++) {
        if (nmg_fu_planeeqn(faces[i], tol) < 0) {
            const face *f = faces[i]->f_p;
            zu_log("planeeqn fail:\n\ti:\t%zu\n\toutfaceuses:\n\tmin:\t%f\t%f\t%f\n\tmax:\t%f\t%f\t%f\n",
                   i, f->min_pt[X], f->min_pt[Y], f->min_pt[Z], f->max_pt[X], f->max_pt[Y],
                   f->max_pt[Z]);
            return -1;
        }
    }
    nmg_gluefaces(faces.data(), (int)faces.size(), &rt_vlfree, tol);
    // The caps' rims are real edges; marked once the gluing has settled which edge each rim
    // shares with its band.
    mark_real(v_cap);
    mark_real(h_cap);
    nmg_region_a(*r, tol);

    // Side vertex normals from the surface's gradient; the caps keep their planes.
    const faceuse *caps[4] = {v_cap, v_cap->fumate_p, h_cap, h_cap->fumate_p};
    auto on_side = [&caps](const faceuse *fu) {
        for (const faceuse *cap : caps)
            if (fu == cap) return false;
        return true;
    };
    zu_ptbl vtab;
    nmg_vertex_tabulate(&vtab, &s->l.magic, &rt_vlfree);
    for (int64_t i = 0; i < vtab.count; i++) {
        auto *v = static_cast<vertex *>(ZU_PTBL_GET(&vtab, i));
        vect_t d, nrm;
        VSUB2(d, v->vg_p->coord, hs.hyp_V);
        const double x = VDOT(d, hs.hyp_Aunit), y = VDOT(d, hs.hyp_Bunit),
                     z = VDOT(d, hs.hyp_Hunit);
        VCOMB2(nrm, x * hs.hyp_rx, hs.hyp_Aunit, y * hs.hyp_ry, hs.hyp_Bunit);
        VJOIN1(nrm, nrm, -z * hs.hyp_rz, hs.hyp_Hunit);
        VUNITIZE(nrm);
        prim::give_use_normals(v, nrm, on_side);
    }
    zu_ptbl_free(&vtab);
    return 0;
}
