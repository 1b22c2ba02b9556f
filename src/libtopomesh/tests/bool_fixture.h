#pragma once
// Helpers of the Boolean tests: solids as regions of one model, the enclosed volume of a result
// and the checks every Boolean result must pass.

#include <gtest/gtest.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_bool.h>
#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_copy.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_tri.h>
#include <zu/list.h>
#include <zv/vlist.h>

#include <array>
#include <cmath>
#include <vector>

#include "nmg_fixtures.h"

namespace booltest {

using nmgfix::Poly;
using nmgfix::Pt;

// A vlist free list that empties itself.
struct VlFree {
    struct zu_list hd;
    VlFree() { ZU_LIST_INIT(&hd); }
    ~VlFree() { zv_vlist_cleanup(&hd); }
};

// A closed solid made of the polygons over pts (outward, counter-clockwise) in a new region of m,
// built as tessellators build them: nmg_cmface per face, points, face planes, edge lines, boxes.
inline struct nmgregion *add_mesh_region(struct model *m, const std::vector<Pt> &pts,
                                         const std::vector<Poly> &faces, const struct zn_tol *tol) {
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = (struct shell *)r->s_hd.forw;
    std::vector<struct vertex *> v(pts.size(), nullptr);
    std::vector<struct faceuse *> fus;
    for (const Poly &f : faces) {
        std::vector<struct vertex **> slots;
        for (int i : f) slots.push_back(&v[i]);
        fus.push_back(nmg_cmface(s, slots.data(), (int)slots.size()));
    }
    for (size_t i = 0; i < pts.size(); i++)
        if (v[i]) nmg_vertex_g(v[i], pts[i][0], pts[i][1], pts[i][2]);
    for (struct faceuse *fu : fus) nmg_fu_planeeqn(fu, tol);
    nmgfix::lines_for_all_edges(s);
    nmg_region_a(r, tol);
    return r;
}

// The axis-aligned box [mn, mx] as point and face lists.
inline void box_lists(const Pt &mn, const Pt &mx, std::vector<Pt> &pts, std::vector<Poly> &faces) {
    pts.clear();
    for (int i = 0; i < 8; i++) {
        const bool hx = (i % 4 == 1 || i % 4 == 2), hy = (i % 4 >= 2), hz = (i >= 4);
        pts.push_back({hx ? mx[0] : mn[0], hy ? mx[1] : mn[1], hz ? mx[2] : mn[2]});
    }
    faces = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};
}

inline struct nmgregion *add_box(struct model *m, const Pt &mn, const Pt &mx,
                                 const struct zn_tol *tol) {
    std::vector<Pt> pts;
    std::vector<Poly> faces;
    box_lists(mn, mx, pts, faces);
    return add_mesh_region(m, pts, faces, tol);
}

inline Pt add(const Pt &a, const Pt &b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

inline const fastf_t *pt_of(const struct edgeuse *eu) {
    return eu->vu_p->v_p->vg_p->coord;
}

// Signed volume enclosed by the OT_SAME face loops of the shells of r, summed as a fan from
// centre c of each loop's polygon (exact for planar loops, holes included).
inline double loops_volume(const struct nmgregion *r, const point_t c) {
    double vol = 0.0;
    const struct shell *s;
    ZU_LIST_FOR(s, shell, &r->s_hd) {
        const struct faceuse *fu;
        ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
            if (fu->orientation != OT_SAME) continue;
            const struct loopuse *lu;
            ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
                if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) continue;
                const struct edgeuse *eu;
                ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                    const struct zu_list *nx = eu->l.forw;
                    if (nx == &lu->down_hd) nx = nx->forw;
                    const fastf_t *pa = pt_of(eu), *pb = pt_of((const struct edgeuse *)nx);
                    const double a[3] = {pa[0] - c[0], pa[1] - c[1], pa[2] - c[2]};
                    const double b[3] = {pb[0] - c[0], pb[1] - c[1], pb[2] - c[2]};
                    // Tetrahedron (c, first, a, b) summed over the loop: use the loop's first
                    // point as the apex of the fan.
                    const fastf_t *p0 = pt_of((const struct edgeuse *)lu->down_hd.forw);
                    const double o[3] = {p0[0] - c[0], p0[1] - c[1], p0[2] - c[2]};
                    vol +=
                        (o[0] * (a[1] * b[2] - a[2] * b[1]) - o[1] * (a[0] * b[2] - a[2] * b[0]) +
                         o[2] * (a[0] * b[1] - a[1] * b[0])) /
                        6.0;
                }
            }
        }
    }
    return vol;
}

// Volume of Boolean result r of model m (0 for a null result): a copy of the model is
// triangulated and the signed volume of its OT_SAME triangles taken about the result's box
// centre, so that far-off solids keep their precision.
inline double result_volume(struct model *m, const struct nmgregion *r, const struct zn_tol *tol) {
    if (!r) return 0.0;
    int pos = 0;
    const struct nmgregion *rr;
    ZU_LIST_FOR(rr, nmgregion, &m->r_hd) {
        if (rr == r) break;
        pos++;
    }
    struct model *copy = nmg_clone_model(m);
    VlFree vlfree;
    nmg_triangulate_model(copy, &vlfree.hd, tol);
    struct nmgregion *cr = (struct nmgregion *)copy->r_hd.forw;
    for (int i = 0; i < pos; i++) cr = (struct nmgregion *)cr->l.forw;
    nmg_region_a(cr, tol);
    point_t c;
    for (int k = 0; k < 3; k++) c[k] = 0.5 * (cr->ra_p->min_pt[k] + cr->ra_p->max_pt[k]);
    const double vol = loops_volume(cr, c);
    nmg_km(copy);
    return vol;
}

inline int count_regions(const struct model *m) {
    return zu_list_len(&m->r_hd);
}

// The checks every non-empty Boolean result passes: one closed shell with faces, no dangling
// faces, no wire loops or edges, a valid model.
inline void expect_sound_result(struct model *m, struct nmgregion *r, const struct zn_tol *tol) {
    ASSERT_NE(r, nullptr);
    nmg_vmodel(m);
    ASSERT_EQ(zu_list_len(&r->s_hd), 1);
    const struct shell *s = (const struct shell *)r->s_hd.forw;
    EXPECT_FALSE(ZU_LIST_IS_EMPTY(&s->fu_hd));
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&s->lu_hd)) << "wire loops left";
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&s->eu_hd)) << "wire edges left";
    EXPECT_EQ(nmg_check_closed_shell(s, tol), 0) << "result is not closed";
    VlFree vlfree;
    EXPECT_EQ(nmg_count_dangling_faces(&r->l.magic, &vlfree.hd), 0);
}

}  // namespace booltest
