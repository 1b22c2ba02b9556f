// Cline wireframe and tessellation: the end circles with four side lines (and the inner wall of
// a thin plate), and a closed shell of triangles around the axis.

#include <math.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_pr.h>
#include <topomesh/nmg_recover.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/cline.h>
#include <tracer/prim/ell.h>
#include <zg/tol.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zv/vlist.h>

#include <cmath>
#include <initializer_list>
#include <vector>

namespace {

const rt_cline_internal *record_of(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *cip = static_cast<const rt_cline_internal *>(ip->idb_ptr);
    RT_CLINE_CK_MAGIC(cip);
    return cip;
}

// The circles at both ends of the axis and the four lines between them, for axis vectors A, B.
void walls(zu_list *vhead, const rt_cline_internal *cip, const vect_t A, const vect_t B) {
    point_t top;
    VADD2(top, cip->V, cip->H);
    fastf_t bottom_pts[16 * 3], top_pts[16 * 3];
    rt_ell_16pnts(bottom_pts, cip->V, A, B);
    rt_ell_16pnts(top_pts, top, A, B);
    for (const fastf_t *pts : {top_pts, bottom_pts}) {
        zv_vlist_append(&rt_vlfree, vhead, &pts[15 * 3], ZV_VLIST_LINE_MOVE);
        for (int k = 0; k < 16; k++)
            zv_vlist_append(&rt_vlfree, vhead, &pts[k * 3], ZV_VLIST_LINE_DRAW);
    }
    for (int k = 0; k < 16; k += 4) {
        zv_vlist_append(&rt_vlfree, vhead, &top_pts[k * 3], ZV_VLIST_LINE_MOVE);
        zv_vlist_append(&rt_vlfree, vhead, &bottom_pts[k * 3], ZV_VLIST_LINE_DRAW);
    }
}

// The angle one segment of a circle of radius r may span under the tessellation tolerance.
double segment_angle(const zg_tess_tol *ttol, double r) {
    if (ttol->abs <= 0.0 && ttol->rel <= 0.0 && ttol->norm <= 0.0) return 2.0 * acos(0.9);
    double angle = M_PI_2;
    if (ttol->abs > 0.0 && ttol->abs < r) angle = fmin(angle, 2.0 * acos(1.0 - ttol->abs / r));
    if (ttol->rel > 0.0 && ttol->rel < 1.0) angle = fmin(angle, 2.0 * acos(1.0 - ttol->rel));
    if (ttol->norm > 0.0) angle = fmin(angle, 2.0 * ttol->norm);
    return angle;
}

// Whether the circles and walls of the cline come out as separate vertices: finite values, a
// radius and a height above the distance tolerance and not lost beside the coordinates, and for
// a plate a thickness that neither loses the inner wall beside the radius nor leaves it no room.
bool meshable(const rt_cline_internal *cip, const zn_tol *tol) {
    const double h = MAGNITUDE(cip->H), v = MAGNITUDE(cip->V);
    if (!std::isfinite(h) || !std::isfinite(v) || !std::isfinite(cip->r) || !std::isfinite(cip->t))
        return false;
    const double scale = v + h + cip->r;
    const double least = fmax(tol->dist, scale * 1.0e-9);
    if (h <= least || cip->r <= least) return false;
    if (cip->t > 0.0 && cip->t < cip->r && (cip->t <= least || cip->r - cip->t <= least)) return false;
    return true;
}

}  // namespace

extern "C" {

int rt_cline_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                  const struct zg_tess_tol *, const struct zn_tol *,
                  const struct zview *) {
    const rt_cline_internal *cip = record_of(ip);
    vect_t a, b, A, B;
    zn_vec_ortho(a, cip->H);
    VCROSS(b, a, cip->H);
    VUNITIZE(b);
    VSCALE(A, a, cip->r);
    VSCALE(B, b, cip->r);
    walls(vhead, cip, A, B);
    if (cip->t > 0.0 && cip->t < cip->r) {
        const double inner = cip->r - cip->t;
        VSCALE(A, a, inner);
        VSCALE(B, b, inner);
        walls(vhead, cip, A, B);
    }
    return 0;
}

int rt_tess_cline(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                  const struct zg_tess_tol *ttol, const struct zn_tol *tol) {
    const rt_cline_internal *cip = record_of(ip);
    ZG_CK_TESS_TOL(ttol);
    ZN_CK_TOL(tol);
    // Coinciding vertices would make edges of no length.
    if (!meshable(cip, tol)) return -1;

    *r = nmg_mrsv(m);
    shell *s = reinterpret_cast<shell *>((*r)->s_hd.forw);

    int n = (int)(M_PI_2 / segment_angle(ttol, cip->r) + 0.9999);
    if (n < 2) n = 2;
    const int N = 4 * n;
    const bool plate = cip->t > 0.0 && cip->t < cip->r;

    std::vector<vertex *> B(N, nullptr), T(N, nullptr), BI, TI;
    if (plate) {
        BI.assign(N, nullptr);
        TI.assign(N, nullptr);
    }
    vertex *CB = nullptr, *CT = nullptr;
    std::vector<faceuse *> faces;
    faces.reserve(64);
    auto face = [&](vertex **v0, vertex **v1, vertex **v2) {
        vertex **slots[3] = {v0, v1, v2};
        faces.push_back(nmg_cmface(s, slots, 3));
    };
    auto nx = [N](int k) { return (k + 1) % N; };

    for (int k = 0; k < N; k++) {
        face(&B[k], &T[nx(k)], &T[k]);
        face(&B[nx(k)], &T[nx(k)], &B[k]);
    }
    if (plate) {
        for (int k = 0; k < N; k++) {
            face(&TI[k], &TI[nx(k)], &BI[k]);
            face(&BI[k], &TI[nx(k)], &BI[nx(k)]);
        }
    }
    for (int k = 0; k < N; k++) {
        if (plate) {
            face(&TI[nx(k)], &TI[k], &T[k]);
            face(&T[k], &T[nx(k)], &TI[nx(k)]);
        } else {
            face(&T[nx(k)], &CT, &T[k]);
        }
    }
    for (int k = 0; k < N; k++) {
        if (plate) {
            face(&B[k], &BI[k], &BI[nx(k)]);
            face(&BI[nx(k)], &B[nx(k)], &B[k]);
        } else {
            face(&B[k], &CB, &B[nx(k)]);
        }
    }

    vect_t a, b;
    zn_vec_ortho(a, cip->H);
    VCROSS(b, cip->H, a);
    VUNITIZE(b);
    point_t top;
    VADD2(top, cip->V, cip->H);
    if (CT) nmg_vertex_gv(CT, top);
    if (CB) nmg_vertex_gv(CB, cip->V);
    auto place = [&](std::vector<vertex *> &bottom, std::vector<vertex *> &upper, double radius) {
        for (int k = 0; k < N; k++) {
            const double ang = k * M_PI_2 / n;
            point_t p;
            VJOIN2(p, cip->V, radius * cos(ang), a, radius * sin(ang), b);
            nmg_vertex_gv(bottom[k], p);
            VADD2(p, p, cip->H);
            nmg_vertex_gv(upper[k], p);
        }
    };
    place(B, T, cip->r);
    if (plate) place(BI, TI, cip->r - cip->t);

    for (faceuse *fu : faces) {
        if (!fu || nmg_calc_face_g(fu, &rt_vlfree)) {
            zu_log("rt_tess_cline: failed to calculate plane equation\n");
            if (fu) nmg_pr_fu_briefly(fu, "");
            return -1;
        }
    }
    // A record whose walls come out too close for the edge geometry fails here, as a
    // tessellation that fails rather than the end of the process.
    if (!nmg_recovering([&] { nmg_region_a(*r, tol); })) {
        zu_log("rt_tess_cline: the cline's walls are too close to tessellate\n");
        return -1;
    }
    return 0;
}

}  // extern "C"
