// Vertex and edge fuse: coincident vertices become one, edges between the same vertices become
// one edge with radial uses.
#include <gtest/gtest.h>
#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_copy.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_fuse.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_radial.h>
#include <topomesh/nmg_tab.h>
#include <topomesh/nurb.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"

namespace {

using nmgfix::ModelHolder;
using nmgtest::LogCapture;
using Pt = std::array<fastf_t, 3>;

const zn_tol kTol = ZN_TOL_INIT_STD;

// A tolerance whose dist and dist_sq are exact in binary, so "exactly dist apart" means it.
zn_tol exact_tol() {
    zn_tol t = ZN_TOL_INIT_STD;
    t.dist = 0.5;
    t.dist_sq = 0.25;
    return t;
}

// A lone vertex at p, as a single-vertex wire loop of s.
struct vertex *lone_vertex(struct shell *s, const Pt &p) {
    struct loopuse *lu = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    struct vertexuse *vu = (struct vertexuse *)lu->down_hd.forw;
    nmg_vertex_gv(vu->v_p, p.data());
    return vu->v_p;
}

// An unshared triangle of s with its own new vertices at pts and its plane.
struct faceuse *loose_triangle(struct shell *s, const std::array<Pt, 3> &pts) {
    struct vertex *verts[3] = {nullptr, nullptr, nullptr};
    struct faceuse *fu = nmg_cface(s, verts, 3);
    for (int i = 0; i < 3; i++) nmg_vertex_gv(verts[i], pts[i].data());
    EXPECT_EQ(nmg_fu_planeeqn(fu, &kTol), 0);
    return fu;
}

int vertex_count(struct shell *s) {
    struct zu_ptbl t;
    nmg_vertex_tabulate(&t, &s->l.magic, nullptr);
    const int n = (int)t.count;
    zu_ptbl_free(&t);
    return n;
}

// Number of uses around the edge of eu (both directions counted).
int radial_uses(struct edgeuse *eu) {
    int n = 0;
    struct edgeuse *e = eu;
    do {
        n += 2;
        e = e->radial_p->eumate_p;
    } while (e != eu);
    return n;
}

/* ---- Vertex fuse ---- */

TEST(NmgVertexFuse, PairsFuseWithinToleranceOnly) {
    const zn_tol tol = exact_tol();
    struct Case {
        const char *name;
        Pt a, b;
        int fused;
    };
    const Case cases[] = {
        {"same point", {{1, 2, 3}}, {{1, 2, 3}}, 1},
        {"exactly dist apart in x", {{0, 0, 0}}, {{0.5, 0, 0}}, 1},
        {"exactly dist apart in z", {{0, 0, 0}}, {{0, 0, 0.5}}, 1},
        {"exactly dist apart, reversed in x", {{0.5, 0, 0}}, {{0, 0, 0}}, 1},
        {"just beyond dist in x", {{0, 0, 0}}, {{0.5000001, 0, 0}}, 0},
        {"close in x, far in y", {{0, 0, 0}}, {{0.1, 0.49, 0}}, 0},
        {"close in x and y, far in z", {{0, 0, 0}}, {{0.1, 0.3, 0.4}}, 0},
        {"diagonal inside", {{0, 0, 0}}, {{0.28, 0.28, 0.28}}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ModelHolder mh;
        lone_vertex(mh.s, c.a);
        lone_vertex(mh.s, c.b);
        EXPECT_EQ(nmg_vertex_fuse(&mh.m->magic, nullptr, &tol), c.fused);
        EXPECT_EQ(vertex_count(mh.s), 2 - c.fused);
        if (c.fused) {
            // The keeper keeps its own coordinates: the lower x is kept.
            const struct vertex *kept =
                ((struct vertexuse *)((struct loopuse *)mh.s->lu_hd.forw)->down_hd.forw)->v_p;
            const Pt &lo = (c.a[0] <= c.b[0]) ? c.a : c.b;
            EXPECT_EQ(kept->vg_p->coord[0], lo[0]);
        }
    }
}

TEST(NmgVertexFuse, ZeroToleranceFusesCoincidentOnly) {
    ModelHolder mh;
    lone_vertex(mh.s, {{0, 0, 1e-9}});
    lone_vertex(mh.s, {{0, 0, 0}});
    lone_vertex(mh.s, {{0, 0, 0}});
    zn_tol tol = kTol;
    tol.dist_sq = 0.0;  // only coincident vertices may fuse
    EXPECT_EQ(nmg_vertex_fuse(&mh.s->l.magic, nullptr, &tol), 1);
    EXPECT_EQ(vertex_count(mh.s), 2);
}

TEST(NmgVertexFuse, NoChainsAreFollowed) {
    ModelHolder mh;
    const fastf_t step = 0.6 * kTol.dist;
    struct vertex *v0 = lone_vertex(mh.s, {{0, 0, 0}});
    struct vertex *v1 = lone_vertex(mh.s, {{step, 0, 0}});
    struct vertex *v2 = lone_vertex(mh.s, {{2 * step, 0, 0}});
    struct zu_ptbl t;
    zu_ptbl_init(&t, 4, "test verts");
    // Handed in out of order: the fuse sorts on x itself.
    zu_ptbl_ins(&t, v2);
    zu_ptbl_ins(&t, v0);
    zu_ptbl_ins(&t, v1);
    EXPECT_EQ(nmg_vertex_fuse(&t.l.magic, nullptr, &kTol), 1);
    // The slot of the absorbed vertex is emptied; the table keeps its length.
    EXPECT_EQ(t.count, 3);
    int empty = 0;
    for (int64_t i = 0; i < t.count; i++) empty += (ZU_PTBL_GET(&t, i) == nullptr);
    EXPECT_EQ(empty, 1);
    EXPECT_EQ(zu_ptbl_locate(&t, v0) >= 0, true);
    EXPECT_EQ(zu_ptbl_locate(&t, v2) >= 0, true);
    EXPECT_EQ(v0->vg_p->coord[0], 0.0);
    EXPECT_EQ(vertex_count(mh.s), 2);
    zu_ptbl_free(&t);
}

// A keeper among many vertices inside its x window but out of reach in y: wherever the near
// ones fall in that run, they and only they are absorbed.
TEST(NmgVertexFuse, NearVerticesAmongRunsOutOfReachInY) {
    const zn_tol tol = exact_tol();
    constexpr int kOthers = 11;
    struct Case {
        const char *name;
        std::vector<int> near;  // places (1 .. kOthers, in x order) within reach of the keeper
    };
    const Case cases[] = {
        {"none near", {}},          {"first", {1}},          {"second", {2}},
        {"first two", {1, 2}},      {"middle", {6}},         {"last", {kOthers}},
        {"every other", {1, 3, 5, 7, 9, 11}},              {"all", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ModelHolder mh;
        std::vector<struct vertex *> verts;
        verts.push_back(lone_vertex(mh.s, {{0, 0, 0}}));
        for (int i = 1; i <= kOthers; i++) {
            const bool near = std::find(c.near.begin(), c.near.end(), i) != c.near.end();
            // Far ones lie a whole unit apart in y, out of reach of each other too.
            verts.push_back(lone_vertex(mh.s, {{0.01 * i, near ? 0.0 : 5.0 + i, 0}}));
        }
        struct zu_ptbl t;
        zu_ptbl_init(&t, 16, "test verts");
        for (struct vertex *v : verts) zu_ptbl_ins(&t, v);
        EXPECT_EQ(nmg_vertex_fuse(&t.l.magic, nullptr, &tol), (int)c.near.size());
        for (int i = 1; i <= kOthers; i++) {
            const bool near = std::find(c.near.begin(), c.near.end(), i) != c.near.end();
            EXPECT_EQ(zu_ptbl_locate(&t, verts[i]) < 0, near) << "place " << i;
        }
        EXPECT_GE(zu_ptbl_locate(&t, verts[0]), 0);
        EXPECT_EQ(vertex_count(mh.s), 1 + kOthers - (int)c.near.size());
        zu_ptbl_free(&t);
    }
}

TEST(NmgVertexFuse, NegativeToleranceFusesNothing) {
    ModelHolder mh;
    lone_vertex(mh.s, {{0, 0, 0}});
    lone_vertex(mh.s, {{0, 0, 0}});
    lone_vertex(mh.s, {{0, 3, 0}});
    zn_tol tol = kTol;
    tol.dist_sq = -1.0;
    EXPECT_EQ(nmg_vertex_fuse(&mh.s->l.magic, nullptr, &tol), 0);
    EXPECT_EQ(vertex_count(mh.s), 3);
}

TEST(NmgVertexFuse, VerticesWithoutGeometryAndEmptyTablesAreLeft) {
    ModelHolder mh;
    lone_vertex(mh.s, {{0, 0, 0}});
    struct loopuse *lu = nmg_mlv(&mh.s->l.magic, nullptr, OT_SAME);
    (void)lu;  // a vertex with no point
    lone_vertex(mh.s, {{0, 0, 0}});
    EXPECT_EQ(nmg_vertex_fuse(&mh.s->l.magic, nullptr, &kTol), 1);
    EXPECT_EQ(vertex_count(mh.s), 2);

    struct zu_ptbl t;
    zu_ptbl_init(&t, 4, "empty");
    EXPECT_EQ(nmg_vertex_fuse(&t.l.magic, nullptr, &kTol), 0);
    EXPECT_EQ(nmg_edge_fuse(&t.l.magic, nullptr, &kTol), 0);
    zu_ptbl_free(&t);
}

TEST(NmgVertexFuse, LogsCountUnderBasic) {
    ModelHolder mh;
    lone_vertex(mh.s, {{0, 0, 0}});
    lone_vertex(mh.s, {{0, 0, 0}});
    lone_vertex(mh.s, {{0, 0, 0}});
    LogCapture cap(NMG_DEBUG_BASIC);
    EXPECT_EQ(nmg_vertex_fuse(&mh.m->magic, nullptr, &kTol), 2);
    EXPECT_NE(cap.text().find("nmg_vertex_fuse() 2\n"), std::string::npos);
}

TEST(NmgVertexFuseDeath, BadArguments) {
    EXPECT_EXIT(nmg_vertex_fuse(nullptr, nullptr, &kTol), testing::ExitedWithCode(12),
                "nmg_vertex_fuse\\(\\): passed null pointer");
    ModelHolder mh;
    struct zu_ptbl t;
    zu_ptbl_init(&t, 4, "bad");
    zu_ptbl_ins(&t, mh.s);
    EXPECT_EXIT(nmg_vertex_fuse(&t.l.magic, nullptr, &kTol), testing::ExitedWithCode(12),
                "nmg_vertex_fuse\\(\\): passed zu_ptbl structure not containing vertex");
    EXPECT_EXIT(nmg_edge_fuse(&t.l.magic, nullptr, &kTol), testing::ExitedWithCode(12),
                "nmg_edge_fuse\\(\\): passed zu_ptbl structure not containing edgeuse");
    zu_ptbl_free(&t);
}

/* ---- Edge fuse ---- */

TEST(NmgEdgeFuse, OppositeDirectionsJoin) {
    // Two loose triangles of a square whose diagonal runs A->C in one and C->A in the other.
    ModelHolder mh;
    struct faceuse *fu1 = loose_triangle(mh.s, {{{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}}});
    loose_triangle(mh.s, {{{{0, 0, 0}}, {{1, 1, 0}}, {{0, 1, 0}}}});
    EXPECT_EQ(vertex_count(mh.s), 6);
    EXPECT_EQ(nmg_edge_fuse(&mh.s->l.magic, nullptr, &kTol), 1);
    EXPECT_EQ(vertex_count(mh.s), 4);
    // Only fu1's diagonal carries both faces.
    struct loopuse *lu = (struct loopuse *)fu1->lu_hd.forw;
    struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        const fastf_t *a = eu->vu_p->v_p->vg_p->coord;
        const fastf_t *b = eu->eumate_p->vu_p->v_p->vg_p->coord;
        const bool diagonal = (a[0] == a[1] && b[0] == b[1]);
        EXPECT_EQ(radial_uses(eu), diagonal ? 4 : 2);
    }
    // Fusing again finds nothing left to join.
    EXPECT_EQ(nmg_edge_fuse(&mh.m->magic, nullptr, &kTol), 0);
}

TEST(NmgEdgeFuse, SameDirectionAndTablesAndDistinctEdges) {
    ModelHolder mh;
    // Two triangles on one side each; a third shares only a vertex.
    struct faceuse *fu1 = loose_triangle(mh.s, {{{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}}});
    struct faceuse *fu2 = loose_triangle(mh.s, {{{{0, 0, 0}}, {{1, 0, 0}}, {{0, 0, 1}}}});
    loose_triangle(mh.s, {{{{0, 0, 0}}, {{-1, 0, 0}}, {{0, -1, 0}}}});
    // A table of the first two faces' edgeuses only.
    struct zu_ptbl t, t2;
    nmg_edgeuse_tabulate(&t, &fu1->l.magic, nullptr);
    nmg_edgeuse_tabulate(&t2, &fu2->l.magic, nullptr);
    zu_ptbl_cat(&t, &t2);
    zu_ptbl_free(&t2);
    EXPECT_EQ(nmg_edge_fuse(&t.l.magic, nullptr, &kTol), 1);
    EXPECT_EQ(vertex_count(mh.s), 6);
    zu_ptbl_free(&t);

    struct zu_ptbl e;
    nmg_edge_tabulate(&e, &mh.m->magic, nullptr);
    EXPECT_EQ(e.count, 8);
    zu_ptbl_free(&e);
}

TEST(NmgEdgeFuse, LooseClosedBoxBecomesOneManifoldShell) {
    // Twelve loose triangles of a unit cube: every edge ends with exactly two faces around it.
    const Pt c[8] = {{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}, {{0, 1, 0}},
                     {{0, 0, 1}}, {{1, 0, 1}}, {{1, 1, 1}}, {{0, 1, 1}}};
    const int tri[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                            {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    ModelHolder mh;
    for (const auto &tr : tri) loose_triangle(mh.s, {{c[tr[0]], c[tr[1]], c[tr[2]]}});
    EXPECT_EQ(nmg_edge_fuse(&mh.r->l.magic, nullptr, &kTol), 18);
    EXPECT_EQ(vertex_count(mh.s), 8);
    struct zu_ptbl t;
    nmg_edgeuse_tabulate(&t, &mh.s->l.magic, nullptr);
    for (int64_t i = 0; i < t.count; i++)
        EXPECT_EQ(radial_uses((struct edgeuse *)ZU_PTBL_GET(&t, i)), 4);
    zu_ptbl_free(&t);
}

TEST(NmgEdgeFuse, JitteredLooseSphereClosesWhateverTheArgument) {
    // Every triangle of a subdivided icosahedron made loose, each copy of a point moved by up to
    // a quarter of the tolerance per axis: all copies of a point lie within tolerance of each
    // other and fuse, the copy with the lowest x keeping its coordinates.
    std::vector<nmgfix::Pt> pts;
    std::vector<nmgfix::Poly> tris;
    nmgfix::icosphere_lists(2, pts, tris);
    const int nt = (int)tris.size(), np = (int)pts.size();
    uint32_t seed = 12345;
    auto jitter = [&] {
        seed = seed * 1664525u + 1013904223u;
        return (((seed >> 8) & 0xffff) / 32767.5 - 1.0) * 0.25 * kTol.dist;
    };
    std::vector<std::vector<Pt>> corners(tris.size());
    std::vector<Pt> kept(pts.size(), Pt{{1e9, 0, 0}});  // the lowest-x copy of each point
    for (int f = 0; f < nt; f++) {
        for (int i = 0; i < 3; i++) {
            const nmgfix::Pt &p = pts[tris[f][i]];
            const Pt q = {{p[0] + jitter(), p[1] + jitter(), p[2] + jitter()}};
            corners[f].push_back(q);
            if (q[0] < kept[tris[f][i]][0]) kept[tris[f][i]] = q;
        }
    }

    enum class Arg { shell, model, region, table };
    struct Case {
        const char *name;
        Arg arg;
        bool vertex_fuse_first;
    };
    const Case cases[] = {
        {"vertices then edges of the shell", Arg::shell, true},
        {"edges of the shell", Arg::shell, false},
        {"edges of the model", Arg::model, false},
        {"edges of the region", Arg::region, false},
        {"a table of the shell's edgeuses", Arg::table, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ModelHolder mh;
        for (int f = 0; f < nt; f++)
            loose_triangle(mh.s, {{corners[f][0], corners[f][1], corners[f][2]}});
        if (c.vertex_fuse_first) {
            EXPECT_EQ(nmg_vertex_fuse(&mh.s->l.magic, nullptr, &kTol), 3 * nt - np);
        }
        struct zu_ptbl eus;
        nmg_edgeuse_tabulate(&eus, &mh.s->l.magic, nullptr);
        const uint32_t *arg = c.arg == Arg::shell    ? &mh.s->l.magic
                              : c.arg == Arg::model  ? &mh.m->magic
                              : c.arg == Arg::region ? &mh.r->l.magic
                                                     : &eus.l.magic;
        // Each edge of the closed sphere joins its two faces once.
        EXPECT_EQ(nmg_edge_fuse(arg, nullptr, &kTol), 3 * nt / 2);
        zu_ptbl_free(&eus);

        struct zu_ptbl verts;
        nmg_vertex_tabulate(&verts, &mh.s->l.magic, nullptr);
        EXPECT_EQ(verts.count, np);
        int wrong_keeper = 0;
        for (int64_t i = 0; i < verts.count; i++) {
            const fastf_t *got = ((struct vertex *)ZU_PTBL_GET(&verts, i))->vg_p->coord;
            int near = 0;
            for (int k = 1; k < np; k++) {
                const fastf_t dk = std::abs(pts[k][0] - got[0]) + std::abs(pts[k][1] - got[1]) +
                                   std::abs(pts[k][2] - got[2]);
                const fastf_t dn = std::abs(pts[near][0] - got[0]) +
                                   std::abs(pts[near][1] - got[1]) +
                                   std::abs(pts[near][2] - got[2]);
                if (dk < dn) near = k;
            }
            if (got[0] != kept[near][0] || got[1] != kept[near][1] || got[2] != kept[near][2])
                wrong_keeper++;
        }
        EXPECT_EQ(wrong_keeper, 0);
        zu_ptbl_free(&verts);

        struct zu_ptbl all;
        nmg_edgeuse_tabulate(&all, &mh.s->l.magic, nullptr);
        int not_two_faces = 0;
        for (int64_t i = 0; i < all.count; i++)
            not_two_faces += radial_uses((struct edgeuse *)ZU_PTBL_GET(&all, i)) != 4;
        EXPECT_EQ(not_two_faces, 0);
        zu_ptbl_free(&all);
        nmg_vmodel(mh.m);
    }
}

// The edge fuse as written out plainly: every edgeuse entered under both of its ends, the
// entries grouped by vertex address with ties in the order listed, and each entry joined to the
// later ones of its group that run between the same two vertices.
int edge_fuse_both_ends(struct shell *s, const zn_tol *tol) {
    (void)nmg_vertex_fuse(&s->l.magic, nullptr, tol);
    struct zu_ptbl t;
    nmg_edgeuse_tabulate(&t, &s->l.magic, nullptr);
    struct Entry {
        struct vertex *v;
        struct edgeuse *eu;
    };
    std::vector<Entry> e;
    for (int64_t i = 0; i < t.count; i++) {
        struct edgeuse *eu = (struct edgeuse *)ZU_PTBL_GET(&t, i);
        e.push_back({eu->vu_p->v_p, eu});
        e.push_back({eu->eumate_p->vu_p->v_p, eu});
    }
    zu_ptbl_free(&t);
    std::stable_sort(e.begin(), e.end(), [](const Entry &a, const Entry &b) {
        return (uintptr_t)a.v < (uintptr_t)b.v;
    });
    auto ends = [](const struct edgeuse *eu) {
        return std::array<struct vertex *, 2>{{eu->vu_p->v_p, eu->eumate_p->vu_p->v_p}};
    };
    int count = 0;
    for (size_t i = 0; i < e.size(); i++) {
        struct edgeuse *eu1 = e[i].eu;
        if (!eu1) continue;
        for (size_t j = i + 1; j < e.size() && e[j].v == e[i].v; j++) {
            struct edgeuse *eu2 = e[j].eu;
            if (!eu2) continue;
            if (eu2->e_p == eu1->e_p) {
                e[j].eu = nullptr;
                continue;
            }
            const auto a = ends(eu1), b = ends(eu2);
            if ((a[0] == b[0] && a[1] == b[1]) || (a[0] == b[1] && a[1] == b[0])) {
                nmg_radial_join_eu(eu1, eu2, tol);
                e[j].eu = nullptr;
                count++;
            }
        }
    }
    return count;
}

// Per edgeuse (by index), the indices of the edgeuses met going round its edge radially from
// it: which edgeuses share an edge, and in what order, whatever records were kept.
std::map<int64_t, std::vector<int64_t>> radial_rings(struct shell *s) {
    std::map<int64_t, std::vector<int64_t>> out;
    struct zu_ptbl t;
    nmg_edgeuse_tabulate(&t, &s->l.magic, nullptr);
    for (int64_t i = 0; i < t.count; i++) {
        struct edgeuse *eu = (struct edgeuse *)ZU_PTBL_GET(&t, i);
        std::vector<int64_t> &ring = out[eu->index];
        struct edgeuse *r = eu;
        do {
            ring.push_back(r->index);
            r = r->radial_p->eumate_p;
        } while (r != eu);
    }
    zu_ptbl_free(&t);
    return out;
}

// A loose triangle whose face is given a bilinear NURBS surface through its corners (the
// third corner doubled): the radial join has no angle to sort such a face by.
void loose_nurbs_triangle(struct shell *s, const std::array<Pt, 3> &pts) {
    struct vertex *verts[3] = {nullptr, nullptr, nullptr};
    struct faceuse *fu = nmg_cface(s, verts, 3);
    for (int i = 0; i < 3; i++) nmg_vertex_gv(verts[i], pts[i].data());
    auto *uk = (fastf_t *)zu_malloc(4 * sizeof(fastf_t), "test u knots");
    auto *vk = (fastf_t *)zu_malloc(4 * sizeof(fastf_t), "test v knots");
    auto *mesh = (fastf_t *)zu_malloc(4 * 3 * sizeof(fastf_t), "test mesh");
    for (int i = 0; i < 4; i++) uk[i] = vk[i] = i < 2 ? 0.0 : 1.0;
    const Pt corners[4] = {pts[0], pts[1], pts[2], pts[2]};
    for (int i = 0; i < 4; i++)
        for (int k = 0; k < 3; k++) mesh[3 * i + k] = corners[i][k];
    nmg_face_g_snurb(fu, 2, 2, 4, 4, uk, vk, 2, 2,
                     RT_NURB_MAKE_PT_TYPE(3, RT_NURB_PT_XYX, RT_NURB_PT_NONRAT), mesh);
}

TEST(NmgEdgeFuse, JoinsAsTheScanOverBothEndsDoes) {
    // Loose faces around the edge A-B, apexes at several angles about it and wound either way;
    // with a NURBS face among them, the joins that would sort it by angle are left undone.
    const Pt A{{0, 0, 0}}, B{{0, 0, 2}};
    auto apex = [](double deg) {
        const double r = deg * M_PI / 180.0;
        return Pt{{std::cos(r), std::sin(r), 0.7}};
    };
    struct Face {
        double deg;
        bool reversed, nurbs;
    };
    struct Case {
        const char *name;
        std::vector<Face> faces;
        bool other_side_first;
    };
    const std::vector<Face> plain = {{0, false, false}, {70, true, false}, {150, false, false},
                                     {220, true, false}, {300, false, false}};
    const Case cases[] = {
        {"five plain faces", plain, false},
        {"five plain faces, some met from the other side first", plain, true},
        {"a NURBS face made first",
         {{0, false, true}, {70, true, false}, {150, false, false}, {220, true, false}}, false},
        {"a NURBS face made last",
         {{0, false, false}, {70, true, false}, {150, false, false}, {220, true, true}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ModelHolder mh;
        for (const Face &f : c.faces) {
            std::array<Pt, 3> pts = {{A, B, apex(f.deg)}};
            if (f.reversed) std::swap(pts[0], pts[1]);
            if (f.nurbs)
                loose_nurbs_triangle(mh.s, pts);
            else
                loose_triangle(mh.s, pts);
        }
        // A loose box beside them: faces whose edges pair off two by two.
        const Pt c8[8] = {{{5, 5, 5}}, {{6, 5, 5}}, {{6, 7, 5}}, {{5, 7, 5}},
                          {{5, 5, 8}}, {{6, 5, 8}}, {{6, 7, 8}}, {{5, 7, 8}}};
        const int box[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                                {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
        for (const auto &tr : box) loose_triangle(mh.s, {{c8[tr[0]], c8[tr[1]], c8[tr[2]]}});

        // Every other face met first from its other side.
        if (c.other_side_first) nmgfix::other_side_first(mh.s, 2);

        struct model *copy = nmg_clone_model(mh.m);
        struct shell *copy_s = (struct shell *)((struct nmgregion *)copy->r_hd.forw)->s_hd.forw;
        const int want = edge_fuse_both_ends(copy_s, &kTol);
        EXPECT_EQ(nmg_edge_fuse(&mh.s->l.magic, nullptr, &kTol), want);
        EXPECT_EQ(radial_rings(mh.s), radial_rings(copy_s));
        nmg_km(copy);
    }
}

}  // namespace
