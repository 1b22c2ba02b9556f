// Wireframes and tessellation of the elliptical paraboloid and the elliptical hyperboloid. Both
// are cut into elliptical rings at heights chosen along the profile conic, so that chords between
// neighbouring samples keep within the distance and normal tolerances; ring segment counts halve
// towards the apex where the tolerances allow. A ring at signed height z (the apex at -h, the
// plate at 0) has centre V - z H^ and radii r_1 g(z) and r_2 g(z): g = sqrt(1 + z/h) for the
// paraboloid, sqrt(((z + h + c)^2 - c^2) / (h (2c + h))) for the hyperboloid.

#include <math.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_mk.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/ehy.h>
#include <tracer/prim/epa.h>
#include <tracer/prim_util.h>
#include <zg/tol.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zv/view.h>
#include <zv/vlist.h>

#include <array>
#include <cmath>
#include <vector>

#include "../conic_pnts_private.h"
#include "../wire_private.h"
#include "epa_private.h"

namespace {

using wire::draw;
using wire::free_list;
using wire::move;
using wire::new_node;
using wire::view_count;

// The most ring heights the refinement adds, and the most ring points a mesh is made of.
constexpr int kMaxRings = 1024;
constexpr size_t kMaxMeshPoints = size_t(1) << 21;

// Either solid, read through one view.
struct Profile {
    bool hyper;
    const char *name;  // "rt_epa_tess" or "rt_ehy_tess"
    const fastf_t *V, *H, *A;
    double r1, r2, c, h;
    vect_t Hu, Bu;  // unit H, A x unit H

    // The ring radius factor at height z.
    double g(double z) const {
        if (!hyper) return sqrt(fmax(0.0, 1.0 + z / h));
        const double t = z + h + c;
        return sqrt(fmax(0.0, (t * t - c * c) / (h * (2.0 * c + h))));
    }
    // Refines the span from `p` to the node after it for a profile of radius r.
    int refine(rt_pnt_node *p, double r, double dtol, double ntol, double mintol, int *budget) const {
        return hyper ? prim::mk_hyperbola_budget(p, r, h, c, dtol, ntol, mintol, budget)
                     : prim::mk_parabola_budget(p, r, h, dtol, ntol, mintol, budget);
    }
};

Profile epa_profile(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *x = static_cast<const rt_epa_internal *>(ip->idb_ptr);
    RT_EPA_CK_MAGIC(x);
    Profile p{false, "rt_epa_tess", x->V, x->H, x->A, x->r_1, x->r_2, 0.0, MAGNITUDE(x->H), {}, {}};
    VMOVE(p.Hu, x->H);
    VUNITIZE(p.Hu);
    VCROSS(p.Bu, x->A, p.Hu);
    return p;
}

Profile ehy_profile(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *x = static_cast<const rt_ehy_internal *>(ip->idb_ptr);
    RT_EHY_CK_MAGIC(x);
    Profile p{true, "rt_ehy_tess", x->V, x->H, x->A, x->r_1, x->r_2, x->c, MAGNITUDE(x->H), {}, {}};
    VMOVE(p.Hu, x->H);
    VUNITIZE(p.Hu);
    VCROSS(p.Bu, x->A, p.Hu);
    return p;
}

// A vertex that is not a finite point (a damaged record) would put every ring at a point and
// glue zero-length edges.
bool valid(const Profile &p) {
    if (!std::isfinite(p.V[X]) || !std::isfinite(p.V[Y]) || !std::isfinite(p.V[Z])) return false;
    if (!std::isfinite(p.r1) || !std::isfinite(p.r2) || !std::isfinite(p.c)) return false;
    return epa::valid_shape(p.H, p.A, p.r1, p.r2) && (!p.hyper || p.c > 0.0);
}

// The effective tolerances of the fixed drawing and the tessellation.
struct Tolerances {
    double dtol, ntol, mintol;
};

Tolerances tolerances(const Profile &p, const zg_tess_tol *ttol) {
    ZG_CK_TESS_TOL(ttol);
    Tolerances t;
    const bool rel_usable = ttol->rel > 0.0 && ttol->rel < 1.0;
    if (ttol->abs > 0.0 && (ttol->abs < ttol->rel || !rel_usable))
        t.dtol = ttol->abs;
    else
        t.dtol = (rel_usable ? ttol->rel : 0.1) * 2.0 * p.r2;
    t.ntol = ttol->norm > 0.0 ? ttol->norm : M_PI;
    rt_prim_tess_tol_clamp(&t.dtol, &t.ntol, sqrt(4.0 * p.r1 * p.r1 + p.h * p.h));
    t.mintol = rt_prim_min_abs_tol();
    return t;
}

// One ring: its height, its two radii, its segment count and whether it has twice the segments
// of the ring inside it.
struct Ring {
    double z, ra, rb;
    int segs = 0;
    bool doubled = false;
};

// The ring heights: the r_2 profile refined, then the r_1 profile at the same heights refined
// span by span. Rings run from the innermost to the plate; the apex is no ring.
// At most kMaxRings heights are added over both profiles: past that the profile is left coarser
// than the tolerances ask (a solid far larger than its tolerances).
std::vector<Ring> ring_heights(const Profile &p, const Tolerances &t) {
    int budget = kMaxRings;
    rt_pnt_node *r2 = new_node(0.0, -p.h, new_node(p.r2, 0.0, nullptr));
    p.refine(r2, p.r2, t.dtol, t.ntol, t.mintol, &budget);

    // The r_1 profile at the r_2 profile's heights.
    rt_pnt_node *r1 = nullptr;
    rt_pnt_node **tail = &r1;
    for (rt_pnt_node *q = r2; q; q = q->next) {
        *tail = new_node(p.r1 * p.g(q->p[Z]), q->p[Z], nullptr);
        tail = &(*tail)->next;
    }
    free_list(r2);
    for (rt_pnt_node *q = r1; q && q->next;) {
        rt_pnt_node *next = q->next;
        p.refine(q, p.r1, t.dtol, t.ntol, t.mintol, &budget);
        q = next;
    }

    std::vector<Ring> rings;
    for (rt_pnt_node *q = r1 ? r1->next : nullptr; q; q = q->next) {
        const double f = p.g(q->p[Z]);
        rings.push_back({q->p[Z], p.r1 * f, p.r2 * f});
    }
    free_list(r1);
    return rings;
}

// Segment counts: the plate ring's from the tolerances, halved inwards wherever a ring's own need
// allows; doubling flags mark a ring with twice the segments of the one inside it.
void count_segments(std::vector<Ring> &rings, const Tolerances &t) {
    if (rings.empty()) return;
    const int by_normal = t.ntol < M_PI ? view_count(M_PI / t.ntol, 0) + 1 : 0;
    auto need = [&](const Ring &r) {
        const int n = rt_num_circular_segments(t.dtol, r.ra);
        return n > by_normal ? n : by_normal;
    };
    Ring &plate = rings.back();
    int n = need(plate);
    if (n < 6) n = 6;
    if (n % 2) n++;
    plate.segs = n;
    for (size_t i = rings.size() - 1; i-- > 0;) {
        const int outer = rings[i + 1].segs;
        const int half = outer / 2;
        rings[i].segs = (outer % 2 == 0 && half >= 6 && half >= need(rings[i])) ? half : outer;
    }
    rings[0].doubled = false;
    for (size_t i = 1; i < rings.size(); i++) rings[i].doubled = rings[i].segs == 2 * rings[i - 1].segs;
}

// The n + 1 points of a ring (the last a copy of the first).
std::vector<std::array<fastf_t, 3>> ring_points(const Profile &p, const Ring &r) {
    point_t centre;
    VJOIN1(centre, p.V, -r.z, p.Hu);
    vect_t a, b;
    VSCALE(a, p.A, r.ra);
    VSCALE(b, p.Bu, r.rb);
    std::vector<std::array<fastf_t, 3>> pts((size_t)r.segs + 1);
    rt_ell(reinterpret_cast<fastf_t *>(pts.data()), centre, a, b, r.segs);
    return pts;
}

int plot(zu_list *vhead, const Profile &p, const zg_tess_tol *ttol) {
    ZU_CK_MAGIC(vhead, ZU_LIST_HEAD_MAGIC, "zu_list");
    if (!valid(p)) return -2;
    const Tolerances t = tolerances(p, ttol);
    std::vector<Ring> rings = ring_heights(p, t);
    count_segments(rings, t);
    std::vector<std::vector<std::array<fastf_t, 3>>> pts;
    for (const Ring &r : rings) pts.push_back(ring_points(p, r));

    for (size_t i = rings.size(); i-- > 0;) {
        const int n = rings[i].segs;
        move(vhead, pts[i][n - 1].data());
        for (int k = 0; k < n; k++) draw(vhead, pts[i][k].data());
        if (i + 1 == rings.size()) continue;
        // Lines out to the next ring.
        const bool doubled = rings[i + 1].doubled;
        for (int l = 0; l < n; l++) {
            move(vhead, pts[i][l].data());
            draw(vhead, pts[i + 1][doubled ? 2 * l : l].data());
        }
    }
    point_t apex;
    VADD2(apex, p.V, p.H);
    for (int k = 0; k < rings[0].segs; k++) {
        move(vhead, apex);
        draw(vhead, pts[0][k].data());
    }
    return 0;
}

int adaptive_plot(zu_list *vhead, const Profile &p, const zview *view, double s_size) {
    ZU_CK_MAGIC(vhead, ZU_LIST_HEAD_MAGIC, "zu_list");
    const double spacing = rt_view_point_spacing(view, s_size);
    const double mean_r = (p.r1 + p.r2) / 2.0;
    int per_ellipse = 6, n = 3;
    if (spacing > 0.0) {
        per_ellipse = view_count(2.0 * M_PI * mean_r / spacing, 6);
        vect_t slant;
        VJOIN1(slant, p.H, -mean_r, p.A);
        n = view_count(2.0 * MAGNITUDE(slant) / spacing, 3);
    }

    // The profile through the apex and the rim.
    rt_pnt_node *prof = new_node(0.0, -p.h, new_node(p.r1, 0.0, nullptr));
    if (p.hyper)
        rt_hyperbola_insert_pnts(prof, n - 2, p.c, p.r1 * p.c / sqrt(p.h * (2.0 * p.c + p.h)));
    else
        rt_parabola_insert_pnts(prof, n - 2, p.r1, p.h);

    // Ellipses from the plate towards the apex.
    const zv_settings *set = view->gv_settings ? view->gv_settings : &view->gv_local_settings;
    const int k = view_count(p.h / ((s_size / 2.0) / set->curve_scale), 2);
    const double step = p.h / k;
    for (int i = 0; i < k; i++) {
        const double d = i * step;
        const double f = p.g(-d);
        point_t centre;
        VJOIN1(centre, p.V, d, p.Hu);
        vect_t a, b;
        VSCALE(a, p.A, p.r1 * f);
        VSCALE(b, p.Bu, p.r2 * f);
        rt_vlist_ellipse(&rt_vlfree, vhead, centre, a, b, per_ellipse);
    }

    // Four profile curves through the list's heights.
    const struct {
        const fastf_t *dir;
        double r;
    } curves[4] = {{p.A, p.r1}, {p.A, -p.r1}, {p.Bu, p.r2}, {p.Bu, -p.r2}};
    for (const auto &cv : curves) {
        for (rt_pnt_node *q = prof; q; q = q->next) {
            point_t pt;
            VJOIN2(pt, p.V, -q->p[Z], p.Hu, cv.r * p.g(q->p[Z]), cv.dir);
            if (q == prof)
                move(vhead, pt);
            else
                draw(vhead, pt);
        }
    }
    free_list(prof);
    return 0;
}

// The outward normal at angle theta on the ring at height z.
void ring_normal(vect_t out, const Profile &p, const mat_t SoR, const mat_t invRoS,
                 const fastf_t *pt, double z, double theta) {
    if (p.hyper) {
        // The gradient of the sheet in canonical coordinates, carried to the model.
        vect_t rel, q, grad;
        VSUB2(rel, pt, p.V);
        MAT4X3VEC(q, SoR, rel);
        const double cp = p.c / p.h;
        VSET(grad, (2.0 * cp + 1.0) * q[X], (2.0 * cp + 1.0) * q[Y], -(q[Z] + cp + 1.0));
        MAT4X3VEC(out, invRoS, grad);
        VUNITIZE(out);
        return;
    }
    const double w = sqrt(1.0 + z / p.h);
    if (!(w > SMALL_FASTF)) zu_bomb("rt_epa_tess: rt_ell_norms: sqrt(1.0 -t) is zero\n");
    vect_t a, b, t1, t2;
    VSCALE(a, p.A, p.r1);
    VSCALE(b, p.Bu, p.r2);
    const double cs = cos(theta), sn = sin(theta);
    for (int i = 0; i < 3; i++) {
        t1[i] = p.H[i] - (cs * a[i] + sn * b[i]) / (2.0 * w);
        t2[i] = w * (cs * b[i] - sn * a[i]);
    }
    VCROSS(out, t1, t2);
    VUNITIZE(out);
}

int tess(nmgregion **r, model *m, const Profile &p, const zg_tess_tol *ttol, const zn_tol *tol) {
    NMG_CK_MODEL(m);
    ZN_CK_TOL(tol);
    ZG_CK_TESS_TOL(ttol);
    if (!valid(p)) return -2;
    const Tolerances t = tolerances(p, ttol);
    std::vector<Ring> all = ring_heights(p, t);
    count_segments(all, t);
    const int n_plate = all.empty() ? 6 : all.back().segs;

    // Rings too small to hold segments three distance tolerances long are dropped.
    const double min_r = tol->dist * (3.0 * n_plate) / (2.0 * M_PI);
    std::vector<Ring> rings;
    double last_ra = 0.0, last_rb = 0.0, last_z = -p.h;
    for (const Ring &ring : all) {
        if (!(ring.ra >= min_r)) continue;
        if (p.hyper) {
            if (!(ring.rb >= min_r)) continue;
            const double grow = fmin(ring.ra - last_ra, ring.rb - last_rb);
            const double dz = ring.z - last_z;
            if (grow * grow + dz * dz < 4.0 * tol->dist * tol->dist) continue;
            last_ra = ring.ra;
            last_rb = ring.rb;
            last_z = ring.z;
        }
        rings.push_back({ring.z, ring.ra, ring.rb});
    }
    if (rings.empty()) {
        if (p.hyper)
            zu_log("rt_ehy_tess: nell=%zu too small (all rings filtered)\n", (size_t)0);
        else
            zu_log("rt_epa_tess: nell=%d too small\n", 0);
        return -1;
    }
    count_segments(rings, t);
    size_t points = 0;
    for (const Ring &ring : rings) points += (size_t)ring.segs;
    if (points > kMaxMeshPoints) {
        zu_log("%s: %zu points in %zu rings are too many to mesh\n", p.name, points, rings.size());
        return -1;
    }

    vect_t Hunit, Bunit;
    mat_t SoR, invRoS;
    epa::build_frame(p.H, p.A, p.r1, p.r2, Hunit, Bunit, SoR, invRoS);

    // Points, normals and (empty) vertices of every ring.
    struct RingMesh {
        std::vector<std::array<fastf_t, 3>> pts, normals;
        std::vector<vertex *> verts;
    };
    std::vector<RingMesh> mesh(rings.size());
    for (size_t i = 0; i < rings.size(); i++) {
        mesh[i].pts = ring_points(p, rings[i]);
        const int n = rings[i].segs;
        mesh[i].normals.resize(n);
        mesh[i].verts.assign(n, nullptr);
        double theta = 0.0;
        for (int k = 0; k < n; k++) {
            ring_normal(mesh[i].normals[k].data(), p, SoR, invRoS, mesh[i].pts[k].data(),
                        rings[i].z, theta);
            theta += 2.0 * M_PI / n;
        }
    }

    *r = nmg_mrsv(m);
    shell *s = reinterpret_cast<shell *>((*r)->s_hd.forw);
    std::vector<faceuse *> faces;

    // The plate.
    RingMesh &plate = mesh.back();
    {
        std::vector<vertex **> vp;
        for (vertex *&v : plate.verts) vp.push_back(&v);
        faceuse *fu = nmg_cmface(s, vp.data(), (int)vp.size());
        if (!fu) {
            zu_log("%s() failure, top face\n", p.name);
            return -1;
        }
        faces.push_back(fu);
        for (size_t k = 0; k < plate.verts.size(); k++) nmg_vertex_gv(plate.verts[k], plate.pts[k].data());
        nmg_mark_edges_real(&fu->l.magic, &rt_vlfree);
    }

    auto triangle = [&](vertex **a, vertex **b, vertex **c) {
        vertex **vp[3] = {a, b, c};
        faceuse *fu = nmg_cmface(s, vp, 3);
        if (fu) faces.push_back(fu);
        return fu != nullptr;
    };

    // Bands from the plate inwards.
    for (size_t o = rings.size() - 1; o-- > 0;) {
        RingMesh &I = mesh[o], &O = mesh[o + 1];
        const int n = rings[o].segs, no = rings[o + 1].segs;
        auto iv = [&](int j) { return &I.verts[j % n]; };
        auto ov = [&](int j) { return &O.verts[j % no]; };
        for (int j = 0; j < n; j++) {
            bool ok;
            if (rings[o + 1].doubled) {
                ok = triangle(iv(j), ov(2 * j + 1), ov(2 * j)) &&
                     triangle(iv(j), iv(j + 1), ov(2 * j + 1)) &&
                     triangle(iv(j + 1), ov(2 * j + 2), ov(2 * j + 1));
            } else {
                ok = triangle(iv(j), ov(j + 1), ov(j)) && triangle(iv(j + 1), ov(j + 1), iv(j));
            }
            if (!ok) {
                zu_log("%s() failure\n", p.name);
                return -1;
            }
        }
        for (int k = 0; k < n; k++) nmg_vertex_gv(I.verts[k], I.pts[k].data());
    }

    // The apex.
    vertex *apex = nullptr;
    RingMesh &inner = mesh[0];
    const int n0 = rings[0].segs;
    for (int j = 0; j < n0; j++) {
        if (!triangle(&apex, &inner.verts[(j + 1) % n0], &inner.verts[j])) {
            zu_log("%s() failure\n", p.name);
            return -1;
        }
    }
    point_t apex_pt;
    VADD2(apex_pt, p.V, p.H);
    nmg_vertex_gv(apex, apex_pt);

    for (faceuse *fu : faces) {
        if (nmg_fu_planeeqn(fu, tol) < 0) return -1;
    }

    // Vertex normals everywhere but on the plate.
    const face *plate_face = faces[0]->f_p;
    auto give_normal = [&](vertex *v, const fastf_t *nrm) {
        vect_t rev;
        VREVERSE(rev, nrm);
        for (zu_list *l = v->vu_hd.forw; l != &v->vu_hd; l = l->forw) {
            auto *vu = reinterpret_cast<vertexuse *>(l);
            faceuse *fu = nmg_find_fu_of_vu(vu);
            if (!fu || fu->f_p == plate_face) continue;
            if (fu->orientation == OT_SAME)
                nmg_vertexuse_nv(vu, nrm);
            else if (fu->orientation == OT_OPPOSITE)
                nmg_vertexuse_nv(vu, rev);
        }
    };
    for (RingMesh &ring : mesh) {
        for (size_t k = 0; k < ring.verts.size(); k++) give_normal(ring.verts[k], ring.normals[k].data());
    }
    give_normal(apex, p.Hu);

    nmg_gluefaces(faces.data(), (int)faces.size(), &rt_vlfree, tol);
    nmg_region_a(*r, tol);
    return 0;
}

}  // namespace

extern "C" {

void rt_ell(fastf_t *ov, const point_t V, const vect_t A, const vect_t B, int sides) {
    double theta = 0.0;
    for (int k = 0; k < sides; k++) {
        const double c = cos(theta), s = sin(theta);
        for (int i = 0; i < 3; i++) ov[3 * k + i] = V[i] + c * A[i] + s * B[i];
        theta += 2.0 * M_PI / sides;
    }
    const int last = sides > 0 ? sides : 0;
    VMOVE(&ov[3 * last], &ov[0]);
}

int rt_epa_plot(struct zu_list *vhead, struct rt_db_internal *ip, const struct zg_tess_tol *ttol,
                const struct zn_tol *tol, const struct zview *view) {
    (void)tol;
    (void)view;
    return plot(vhead, epa_profile(ip), ttol);
}

int rt_ehy_plot(struct zu_list *vhead, struct rt_db_internal *ip, const struct zg_tess_tol *ttol,
                const struct zn_tol *tol, const struct zview *view) {
    (void)tol;
    (void)view;
    return plot(vhead, ehy_profile(ip), ttol);
}

int rt_epa_adaptive_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                         const struct zn_tol *tol, const struct zview *view, fastf_t s_size) {
    (void)tol;
    const Profile p = epa_profile(ip);
    if (!valid(p)) return -2;
    return adaptive_plot(vhead, p, view, s_size);
}

int rt_ehy_adaptive_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                         const struct zn_tol *tol, const struct zview *view, fastf_t s_size) {
    (void)tol;
    return adaptive_plot(vhead, ehy_profile(ip), view, s_size);
}

int rt_epa_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                const struct zg_tess_tol *ttol, const struct zn_tol *tol) {
    return tess(r, m, epa_profile(ip), ttol, tol);
}

// Parameters it refuses give -2, like the other tessellators: a positive result would be taken
// for a built region.
int rt_ehy_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                const struct zg_tess_tol *ttol, const struct zn_tol *tol) {
    return tess(r, m, ehy_profile(ip), ttol, tol);
}

}  // extern "C"
