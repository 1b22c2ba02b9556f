// An ARBN as an NMG region with one planar face per plane, and the volume and surface area of
// that region's triangle mesh.

#include <math.h>
#include <stdint.h>
#include <string.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_fix.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_mk.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/arbn.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/nmg.h>
#include <zg/plane.h>
#include <zg/trimesh.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <vector>

#include "../tess_kill_private.h"

namespace {

// A candidate vertex: the point, the three planes that made it and the vertex slot it uses.
struct Candidate {
    point_t pt;
    size_t plane[3];
    size_t slot;
};

struct Edge {
    size_t a, b;  // point numbers of the two ends
};

bool has_plane(const Candidate &c, size_t f) {
    return c.plane[0] == f || c.plane[1] == f || c.plane[2] == f;
}

// Working storage, released on every way out.
struct Work {
    Candidate *pts = nullptr;
    vertex **verts = nullptr;
    Edge *edges = nullptr;
    size_t *edge_count = nullptr;
    faceuse **fu = nullptr;
    vertex ***loop_verts = nullptr;
    ~Work() {
        if (pts) zu_free(pts, "rt_arbn_tess: pts");
        if (verts) zu_free(verts, "rt_arbn_tess: verts");
        if (edges) zu_free(edges, "rt_arbn_tess: edges");
        if (edge_count) zu_free(edge_count, "rt_arbn_tess: edge_count");
        if (fu) zu_free(fu, "rt_arbn_tess: fu");
        if (loop_verts) zu_free(loop_verts, "rt_arbn_tess: loop_verts");
    }
};

// a * b, or false when it overflows (or exceeds what an allocation may ask for).
bool mul_ok(size_t a, size_t b, size_t *out) {
    if (__builtin_mul_overflow(a, b, out)) return false;
    return *out <= (SIZE_MAX >> 4);
}

// Puts edge q+1 in line after edge q for q = 0, 1, ...; false when some edge has no successor.
bool sort_edges(Edge *e, size_t count) {
    for (size_t q = 0; q + 1 < count; q++) {
        if (e[q].b == e[q + 1].a) continue;
        size_t found = count;
        for (size_t k = q + 1; k < count; k++) {
            if (e[k].a == e[q].b || e[k].b == e[q].b) {
                found = k;
                break;
            }
        }
        if (found == count) return false;
        std::swap(e[q + 1], e[found]);
        if (e[q + 1].b == e[q].b) std::swap(e[q + 1].a, e[q + 1].b);
    }
    return true;
}

}  // namespace

extern "C" int rt_arbn_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                            const struct zg_tess_tol *, const struct zn_tol *tol) {
    RT_CK_DB_INTERNAL(ip);
    auto *aip = static_cast<rt_arbn_internal *>(ip->idb_ptr);
    RT_ARBN_CK_MAGIC(aip);
    *r = nullptr;
    const size_t n = aip->neqn;
    for (size_t i = 0; i < n; i++)
        for (int k = 0; k < 4; k++)
            if (!isfinite(aip->eqn[i][k])) {
                zu_log("rt_arbn_tess: planes are not all finite numbers\n");
                return -1;
            }

    // Sizes of the working arrays: n(n-1)(n-2)/6 candidates and n x n edges.
    size_t ncand = 0, nedges = 0, bytes = 0;
    if (n >= 3) {
        size_t t;
        if (!mul_ok(n, n - 1, &t) || !mul_ok(t / 2, n - 2, &t)) {
            zu_log("rt_arbn_tess: too many planes (%zu)\n", n);
            return -1;
        }
        ncand = t / 3;
    }
    if (!mul_ok(n, n, &nedges) || !mul_ok(nedges, sizeof(Edge), &bytes) ||
        !mul_ok(ncand ? ncand : 1, sizeof(Candidate), &bytes)) {
        zu_log("rt_arbn_tess: too many planes (%zu)\n", n);
        return -1;
    }

    Work w;
    w.pts = static_cast<Candidate *>(
        zu_calloc(ncand ? ncand : 1, sizeof(Candidate), "rt_arbn_tess: pts"));

    // Candidate vertices: where three planes meet, inside every other plane.
    size_t npts = 0;
    for (size_t i = 0; i + 2 < n; i++) {
        for (size_t j = i + 1; j + 1 < n; j++) {
            for (size_t k = j + 1; k < n; k++) {
                point_t p;
                if (zg_make_pnt_3planes(p, aip->eqn[i], aip->eqn[j], aip->eqn[k]) != 0) continue;
                bool inside = true;
                for (size_t l = 0; l < n && inside; l++) {
                    if (l == i || l == j || l == k) continue;
                    if (VDOT(aip->eqn[l], p) - aip->eqn[l][3] > tol->dist) inside = false;
                }
                if (!inside) continue;
                if (!within_tolerance_reach(p, 3, tol)) {
                    zu_log("rt_arbn_tess: vertices lie too far out for the tolerance\n");
                    return -1;
                }
                Candidate &c = w.pts[npts];
                VMOVE(c.pt, p);
                c.plane[0] = i;
                c.plane[1] = j;
                c.plane[2] = k;
                c.slot = npts;
                npts++;
            }
        }
    }

    // Points closer than the tolerance share the slot of the first of them.
    for (size_t a = 0; a < npts; a++)
        for (size_t b = a + 1; b < npts; b++)
            if (DIST_PNT_PNT_SQ(w.pts[a].pt, w.pts[b].pt) < tol->dist_sq) w.pts[b].slot = w.pts[a].slot;
    // The lowest point number of each slot stands for it; a slot is always the number of the
    // first point that refers to it.
    auto rep = [&](size_t p) { return w.pts[p].slot; };
    w.verts = static_cast<vertex **>(zu_calloc(npts ? npts : 1, sizeof(vertex *), "rt_arbn_tess: verts"));

    // Edges of each face: pairs of its points that share a second plane.
    w.edges = static_cast<Edge *>(zu_calloc(nedges ? nedges : 1, sizeof(Edge), "rt_arbn_tess: edges"));
    w.edge_count = static_cast<size_t *>(zu_calloc(n ? n : 1, sizeof(size_t), "rt_arbn_tess: edge_count"));
    size_t most = 0;
    std::vector<size_t> on_face;
    for (size_t f = 0; f < n; f++) {
        Edge *fe = &w.edges[f * n];
        size_t &cnt = w.edge_count[f];
        on_face.clear();
        for (size_t k = 0; k < npts; k++)
            if (has_plane(w.pts[k], f)) on_face.push_back(k);
        for (size_t ik = 0; ik < on_face.size(); ik++) {
            const size_t k = on_face[ik];
            for (size_t il = ik + 1; il < on_face.size(); il++) {
                const size_t l = on_face[il];
                bool share = false;
                for (size_t t = 0; t < 3 && !share; t++) {
                    const size_t pl = w.pts[k].plane[t];
                    share = pl != f && has_plane(w.pts[l], pl);
                }
                if (!share) continue;
                const size_t a = rep(k), b = rep(l);
                if (a == b) continue;
                bool known = false;
                for (size_t e = 0; e < cnt && !known; e++)
                    known = (fe[e].a == a && fe[e].b == b) || (fe[e].a == b && fe[e].b == a);
                if (known) continue;
                if (cnt >= n) {
                    zu_log("Too many edges found for one face\n");
                    return -1;
                }
                fe[cnt++] = {a, b};
            }
        }
        if (cnt > most) most = cnt;
    }

    // Each face's edges in loop order.
    for (size_t f = 0; f < n; f++) {
        if (w.edge_count[f] < 3) continue;
        if (!sort_edges(&w.edges[f * n], w.edge_count[f])) {
            zu_log("rt_arbn_tess: Sort_edges: Cannot find next edge in loop\n");
            return -1;
        }
    }

    // One face per plane, through the second ends of its edges.
    *r = nmg_mrsv(m);
    auto *s = reinterpret_cast<shell *>((*r)->s_hd.forw);
    w.fu = static_cast<faceuse **>(zu_calloc(n ? n : 1, sizeof(faceuse *), "rt_arbn_tess: fu"));
    w.loop_verts = static_cast<vertex ***>(
        zu_calloc(most ? most : 1, sizeof(vertex **), "rt_arbn_tess: loop_verts"));
    size_t nfu = 0;
    for (size_t f = 0; f < n; f++) {
        const Edge *fe = &w.edges[f * n];
        size_t k = 0;
        for (size_t e = 0; e < w.edge_count[f]; e++) {
            if (w.pts[fe[e].a].slot == w.pts[fe[e].b].slot) continue;
            w.loop_verts[k++] = &w.verts[w.pts[fe[e].b].slot];
        }
        if (k > 2) w.fu[nfu++] = nmg_cmface(s, w.loop_verts, (int)k);
    }
    for (size_t p = 0; p < npts; p++) {
        vertex *v = w.verts[w.pts[p].slot];
        if (v && !v->vg_p) nmg_vertex_gv(v, w.pts[p].pt);
    }

    for (size_t i = 0; i < nfu; i++) {
        if (w.fu[i] && nmg_fu_planeeqn(w.fu[i], tol) < 0) {
            zu_log("Failed to calculate face plane equation\n");
            nmg_kr(*r);
            *r = nullptr;
            return -1;
        }
    }
    nmg_fix_normals(s, &rt_vlfree, tol);
    nmg_mark_edges_real(&s->l.magic, &rt_vlfree);
    nmg_region_a(*r, tol);
    return 0;
}

namespace {

// The triangle mesh of the solid's tessellation, or null. The distance tolerance is a tiny
// fraction of the solid's size rather than zero: at zero, rounding puts true corners of planes
// that are not axis-aligned a hair outside a neighbouring plane, and corners where more than
// three planes meet are not merged, so the mesh would lose faces or not be made at all.
rt_bot_internal *arbn_mesh(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *aip = static_cast<const rt_arbn_internal *>(ip->idb_ptr);
    RT_ARBN_CK_MAGIC(aip);
    double size = 1.0;
    for (size_t i = 0; i < aip->neqn; i++)
        if (fabs(aip->eqn[i][3]) > size) size = fabs(aip->eqn[i][3]);
    const double dist = 1e-9 * size;
    zn_tol tol = {ZN_TOL_MAGIC, dist, dist * dist, 0.0, 1.0};
    zu_list vlfree;
    ZU_LIST_INIT(&vlfree);
    model *m = nmg_mm();
    nmgregion *r = nullptr;
    if (rt_arbn_tess(&r, m, const_cast<rt_db_internal *>(ip), nullptr, &tol) != 0 || !r) {
        nmg_km(m);
        return nullptr;
    }
    rt_bot_internal *bot = nmg_mdl_to_bot(m, &vlfree, &tol);
    nmg_km(m);
    return bot;
}

void free_mesh(rt_bot_internal *bot) {
    if (bot->faces) zu_free(bot->faces, "arbn bot faces");
    if (bot->vertices) zu_free(bot->vertices, "arbn bot verts");
    bot->faces = nullptr;
    bot->vertices = nullptr;
    rt_bot_internal_free(bot);
    zu_free(bot, "arbn bot");
}

}  // namespace

extern "C" void rt_arbn_volume(fastf_t *vol, const struct rt_db_internal *ip) {
    *vol = 0.0;
    rt_bot_internal *bot = arbn_mesh(ip);
    if (!bot) return;
    if (bot->num_faces)
        *vol = zg_trimesh_volume(bot->faces, bot->num_faces,
                                 reinterpret_cast<const point_t *>(bot->vertices), bot->num_vertices);
    free_mesh(bot);
}

extern "C" void rt_arbn_surf_area(fastf_t *area, const struct rt_db_internal *ip) {
    rt_bot_internal *bot = arbn_mesh(ip);
    if (!bot) return;
    if (bot->num_faces)
        *area = zg_trimesh_area(bot->faces, bot->num_faces,
                                reinterpret_cast<const point_t *>(bot->vertices), bot->num_vertices);
    free_mesh(bot);
}
