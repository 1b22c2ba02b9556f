// ARB8 as an NMG region: planar faces for the tessellate slot, bilinear NURBS faces for the
// trimmed-NURBS slot. Degenerate encodings whose distinct points are not one of the standard
// shapes go through their convex hull.

#include <math.h>
#include <string.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_fix.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nurb.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/arb8.h>
#include <tracer/raytrace.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include "../tess_kill_private.h"

namespace {

shell *first_shell(nmgregion *r) { return reinterpret_cast<shell *>(r->s_hd.forw); }

// The region made from the hull of the distinct points, or null (nothing made) when there is
// no hull.
int tess_from_hull(nmgregion **r, model *m, const rt_arb_internal *aip, const zn_tol *tol) {
    int *faces = nullptr, nfaces = 0, npoints = 0;
    point_t *points = nullptr;
    if (arb_convex_hull(aip, &faces, &nfaces, &points, &npoints, tol->dist_sq) != 0) {
        if (faces) zu_free(faces, "arb chull faces");
        if (points) zu_free(points, "arb chull points");
        return -1;
    }
    *r = nmg_mrsv(m);
    shell *s = first_shell(*r);
    auto *verts = static_cast<vertex **>(
        zu_calloc((size_t)npoints, sizeof(vertex *), "arb chull verts nmg"));
    auto *vertp = static_cast<vertex ***>(zu_calloc(3, sizeof(vertex **), "arb chull vertp"));
    auto *fus = static_cast<faceuse **>(
        zu_calloc((size_t)(nfaces > 0 ? nfaces : 1), sizeof(faceuse *), "arb chull fu"));
    for (int i = 0; i < nfaces; i++) {
        for (int k = 0; k < 3; k++) vertp[k] = &verts[faces[3 * i + k]];
        fus[i] = nmg_cmface(s, vertp, 3);
    }
    for (int i = 0; i < npoints; i++)
        if (verts[i]) nmg_vertex_gv(verts[i], points[i]);
    for (int i = 0; i < nfaces; i++)
        if (fus[i]) nmg_fu_planeeqn(fus[i], tol);
    nmg_fix_normals(s, &rt_vlfree, tol);
    nmg_mark_edges_real(&s->l.magic, &rt_vlfree);
    nmg_region_a(*r, tol);
    zu_free(verts, "arb chull verts nmg");
    zu_free(vertp, "arb chull vertp");
    zu_free(fus, "arb chull fu");
    zu_free(faces, "arb chull faces");
    zu_free(points, "arb chull points");
    return 0;
}

// Faces of the builder made into shell s; verts holds one vertex slot per stored position. The
// builder lists a face's points counter-clockwise about the normal of its first three points and
// marks the face flipped when that normal pointed inward; nmg_cmface's loop runs in the order
// given and must turn counter-clockwise about the outward plane that the face receives, so a
// flipped face is made in reverse.
void make_built_faces(shell *s, const arb_face_work &work, vertex *verts[8], faceuse *fus[6],
                      const char *fail_fmt) {
    for (int i = 0; i < work.nfaces; i++) {
        const int k = work.npts[i];
        const int *p = work.pts[i];
        vertex **vertp[4];
        for (int j = 0; j < k; j++) vertp[j] = &verts[p[work.flipped[i] ? k - 1 - j : j]];
        if (rt_debug & RT_DEBUG_ARB8)
            zu_log("face %d, npts=%d, verts %d %d %d %d\n", i, k, p[0], p[1], p[2],
                   k > 3 ? p[3] : -1);
        fus[i] = nmg_cmface(s, vertp, k);
        if (!fus[i]) zu_log(fail_fmt, i);
    }
}

void give_points(vertex *verts[8], const rt_arb_internal *aip) {
    for (int i = 0; i < 8; i++)
        if (verts[i]) nmg_vertex_gv(verts[i], aip->pt[i]);
}

const rt_arb_internal *arb_of(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *aip = static_cast<const rt_arb_internal *>(ip->idb_ptr);
    RT_ARB_CK_MAGIC(aip);
    return aip;
}

// Points that are no numbers, or so far out that the tolerance cannot resolve them, would reach
// the face builder and the triangulator as faces of no shape; such a record is refused.
bool usable_points(const rt_arb_internal *aip, const zn_tol *tol, const char *who) {
    for (int i = 0; i < 8; i++)
        for (int k = 0; k < 3; k++)
            if (!isfinite(aip->pt[i][k])) {
                zu_log("%s: ARB8 points are not all finite numbers\n", who);
                return false;
            }
    if (!within_tolerance_reach(&aip->pt[0][0], 24, tol)) {
        zu_log("%s: ARB8 points lie too far out for the tolerance\n", who);
        return false;
    }
    return true;
}

// The first built face whose four points do not turn one way around its normal (a face folded
// over itself, which no cutter can split into triangles), or -1.
int twisted_face(const arb_face_work &work, const rt_arb_internal *aip) {
    for (int i = 0; i < work.nfaces; i++) {
        if (work.npts[i] != 4) continue;
        const fastf_t *n = work.faces[i].peqn;
        int pos = 0, neg = 0;
        for (int k = 0; k < 4; k++) {
            const fastf_t *a = aip->pt[work.pts[i][k]], *b = aip->pt[work.pts[i][(k + 1) % 4]],
                          *c = aip->pt[work.pts[i][(k + 2) % 4]];
            vect_t e1, e2, x;
            VSUB2(e1, b, a);
            VSUB2(e2, c, b);
            VCROSS(x, e1, e2);
            const double turn = VDOT(x, n);
            pos += turn > 0.0;
            neg += turn < 0.0;
        }
        if (pos && neg) return i;
    }
    return -1;
}

// True when every point lies within the tolerance of the plane of the first built face: the
// faces then lie on one another and enclose nothing.
bool flat(const arb_face_work &work, const rt_arb_internal *aip, const zn_tol *tol) {
    if (work.nfaces < 1) return true;
    const fastf_t *pl = work.faces[0].peqn;
    for (int i = 0; i < 8; i++)
        if (fabs(VDOT(pl, aip->pt[i]) - pl[3]) > tol->dist) return false;
    return true;
}

edgeuse *first_eu_of(faceuse *fu) {
    NMG_CK_FACEUSE(fu);
    auto *lu = reinterpret_cast<loopuse *>(fu->lu_hd.forw);
    NMG_CK_LOOPUSE(lu);
    auto *eu = reinterpret_cast<edgeuse *>(lu->down_hd.forw);
    NMG_CK_EDGEUSE(eu);
    return eu;
}

// The vertexuse at the end of eu's mate, which lies on eu's start.
vertexuse *mate_end(edgeuse *eu) {
    edgeuse *mate = eu->eumate_p;
    NMG_CK_EDGEUSE(mate);
    zu_list *next = mate->l.forw;
    if (next == &mate->up.lu_p->down_hd) next = next->forw;
    return reinterpret_cast<edgeuse *>(next)->vu_p;
}

}  // namespace

extern "C" int rt_arb_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                           const struct zg_tess_tol *, const struct zn_tol *tol) {
    const rt_arb_internal *aip = arb_of(ip);
    if (!usable_points(aip, tol, "rt_arb_tess()")) return -2;

    if (rt_arb_nonstandard_encoding(aip, tol->dist_sq) && tess_from_hull(r, m, aip, tol) == 0)
        return 0;

    arb_face_work work;
    memset(&work, 0, sizeof(work));
    work.tol_sq = tol->dist_sq;
    work.uv_wanted = 0;
    if (arb_make_faces(&work, aip, "(tess)") < 0) return -2;
    if (flat(work, aip, tol)) {
        zu_log("rt_arb_tess(): ARB8 points all lie in one plane\n");
        return -2;
    }
    const int twisted = twisted_face(work, aip);
    if (twisted >= 0) {
        zu_log("rt_arb_tess(): ARB8 face %d is folded over itself\n", twisted);
        return -2;
    }

    *r = nmg_mrsv(m);
    shell *s = first_shell(*r);
    vertex *verts[8] = {};
    faceuse *fus[6] = {};
    make_built_faces(s, work, verts, fus, "rt_arb_tess(): nmg_cmface() fail on face %d\n");
    give_points(verts, aip);
    for (int i = 0; i < work.nfaces; i++)
        if (fus[i]) nmg_face_g(fus[i], work.faces[i].peqn);

    nmg_mark_edges_real(&s->l.magic, &rt_vlfree);
    nmg_region_a(*r, tol);
    nmg_make_faces_within_tol(s, &rt_vlfree, tol);
    return 0;
}

extern "C" int rt_arb_tnurb(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                            const struct zn_tol *tol) {
    const rt_arb_internal *aip = arb_of(ip);
    if (!usable_points(aip, tol, "rt_arb_tnurb()")) return -2;

    arb_face_work work;
    memset(&work, 0, sizeof(work));
    work.tol_sq = tol->dist_sq;
    work.uv_wanted = 0;
    if (arb_make_faces(&work, aip, "(tnurb)") < 0) return -2;
    if (flat(work, aip, tol)) {
        zu_log("rt_arb_tnurb(): ARB8 points all lie in one plane\n");
        return -2;
    }
    const int twisted = twisted_face(work, aip);
    if (twisted >= 0) {
        zu_log("rt_arb_tnurb(): ARB8 face %d is folded over itself\n", twisted);
        return -2;
    }

    *r = nmg_mrsv(m);
    shell *s = first_shell(*r);
    vertex *verts[8] = {};
    faceuse *fus[6] = {};
    make_built_faces(s, work, verts, fus, "rt_arb_tnurb(): nmg_cmface() fail on face %d\n");

    // Parameter corners of the unit square, in loop order, on both ends of each edge.
    static const fastf_t kCorners[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (int i = 0; i < work.nfaces; i++) {
        if (!fus[i]) continue;
        edgeuse *eu = first_eu_of(fus[i]);
        auto *lu = eu->up.lu_p;
        int k = 0;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            NMG_CK_EDGEUSE(eu);
            if (k >= 4) break;
            nmg_vertexuse_a_cnurb(eu->vu_p, kCorners[k]);
            nmg_vertexuse_a_cnurb(mate_end(eu), kCorners[k]);
            k++;
        }
    }
    give_points(verts, aip);

    // A bilinear patch per face: loop vertex k at parameter corner k; a triangle's fourth
    // corner completes the parallelogram.
    static const int kMeshPos[4] = {0, 1, 3, 2};
    static const fastf_t kKnots[4] = {0, 0, 1, 1};
    for (int i = 0; i < work.nfaces; i++) {
        if (!fus[i]) continue;
        edgeuse *eu = first_eu_of(fus[i]);
        auto *lu = eu->up.lu_p;
        NMG_CK_LOOPUSE(lu);
        auto *mesh = static_cast<fastf_t *>(zu_calloc(12, sizeof(fastf_t), "rt_arb_tnurb: mesh"));
        int k = 0;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            NMG_CK_EDGEUSE(eu);
            if (k < 4) VMOVE(&mesh[3 * kMeshPos[k]], eu->vu_p->v_p->vg_p->coord);
            k++;
        }
        if (k == 3) {
            for (int c = 0; c < 3; c++) mesh[3 * 2 + c] = mesh[3 * 3 + c] - mesh[3 * 1 + c] + mesh[c];
        }
        auto *ukv = static_cast<fastf_t *>(zu_malloc(4 * sizeof(fastf_t), "rt_arb_tnurb: u knots"));
        auto *vkv = static_cast<fastf_t *>(zu_malloc(4 * sizeof(fastf_t), "rt_arb_tnurb: v knots"));
        memcpy(ukv, kKnots, sizeof(kKnots));
        memcpy(vkv, kKnots, sizeof(kKnots));
        nmg_face_g_snurb(fus[i], 2, 2, 4, 4, ukv, vkv, 2, 2, RT_NURB_MAKE_PT_TYPE(3, 2, 0), mesh);
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) nmg_edge_g_cnurb_plinear(eu);
    }

    nmg_mark_edges_real(&s->l.magic, &rt_vlfree);
    nmg_region_a(*r, tol);
    return 0;
}
