// Fuse checks and the edge-geometry fuse: collinear lines merged, vertices off another face's
// plane counted, coincident vertices of a region refused.
#include <gtest/gtest.h>
#include <topomesh/nmg_fuse.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_mk.h>
#include <zn/vmath.h>

#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"

namespace {

using nmgtest::fmt;
using nmgtest::LogCapture;
using nmgtest::Model;
using Pt = std::array<fastf_t, 3>;

const zn_tol kTol = ZN_TOL_INIT_STD;

// A wire edge from a to b with its own line.
struct edgeuse *wire_edge(Model &mdl, const Pt &a, const Pt &b) {
    struct edgeuse *eu = nmg_me(nullptr, nullptr, mdl.s);
    nmg_vertex_gv(eu->vu_p->v_p, a.data());
    nmg_vertex_gv(eu->eumate_p->vu_p->v_p, b.data());
    nmg_edge_g(eu);
    return eu;
}

// A face over `labels`; the distinct letters, in order of first appearance, get `pts`.
struct faceuse *poly_face(Model &mdl, const std::string &labels, const std::vector<Pt> &pts) {
    struct faceuse *fu = mdl.face(labels);
    std::string seen;
    for (char c : labels) {
        if (seen.find(c) == std::string::npos) seen += c;
    }
    for (size_t i = 0; i < seen.size() && i < pts.size(); i++)
        nmg_vertex_gv(mdl.v[seen[i]], pts[i].data());
    return fu;
}

/* ---- Edge-geometry fuse ---- */

TEST(NmgEdgeGFuse, CollinearLinesMergeOthersStay) {
    struct Case {
        const char *name;
        Pt a1, b1, a2, b2;
        int fused;
    };
    const Case cases[] = {
        {"overlapping along x", {{0, 0, 0}}, {{2, 0, 0}}, {{1, 0, 0}}, {{3, 0, 0}}, 1},
        {"disjoint along x, reversed", {{0, 0, 0}}, {{2, 0, 0}}, {{9, 0, 0}}, {{5, 0, 0}}, 1},
        {"diagonal", {{0, 0, 0}}, {{1, 1, 1}}, {{2, 2, 2}}, {{3, 3, 3}}, 1},
        {"along z (no x or y run)", {{1, 1, 0}}, {{1, 1, 1}}, {{1, 1, 2}}, {{1, 1, 3}}, 1},
        {"along y (no x run)", {{1, 0, 1}}, {{1, 1, 1}}, {{1, 3, 1}}, {{1, 4, 1}}, 1},
        {"within tolerance", {{0, 0, 0}}, {{2, 0, 0}}, {{1, 0.0004, 0}}, {{3, 0.0004, 0}}, 1},
        {"parallel, offset beyond dist",
         {{0, 0, 0}},
         {{2, 0, 0}},
         {{1, 0.001, 0}},
         {{3, 0.001, 0}},
         0},
        {"parallel in z only", {{0, 0, 0}}, {{2, 0, 0}}, {{1, 0, 1}}, {{3, 0, 1}}, 0},
        {"other slope", {{0, 0, 0}}, {{2, 0, 0}}, {{0, 0, 0.5}}, {{2, 1, 0.5}}, 0},
        {"crossing", {{0, 0, 0}}, {{2, 2, 0}}, {{0, 2, 0}}, {{2, 0, 0}}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Model mdl;
        struct edgeuse *e1 = wire_edge(mdl, c.a1, c.b1);
        struct edgeuse *e2 = wire_edge(mdl, c.a2, c.b2);
        ASSERT_NE(e1->g.magic_p, e2->g.magic_p);
        EXPECT_EQ(nmg_edge_g_fuse(&mdl.m->magic, nullptr, &kTol), c.fused);
        EXPECT_EQ(e1->g.magic_p == e2->g.magic_p, c.fused == 1);
        EXPECT_EQ(e1->g.magic_p, e1->eumate_p->g.magic_p);
        EXPECT_EQ(e2->g.magic_p, e2->eumate_p->g.magic_p);
    }
}

TEST(NmgEdgeGFuse, EdgesBetweenTheSameVerticesAlwaysMerge) {
    // Two edges a-b whose lines were set apart by hand: joining the same vertices is enough.
    Model mdl;
    struct edgeuse *e1 = wire_edge(mdl, {{0, 0, 0}}, {{1, 0, 0}});
    struct edgeuse *e2 = nmg_me(e1->eumate_p->vu_p->v_p, e1->vu_p->v_p, mdl.s);
    nmg_edge_g(e2);
    e2->g.lseg_p->e_pt[1] = 5;
    ASSERT_NE(e1->g.magic_p, e2->g.magic_p);
    LogCapture log(NMG_DEBUG_BASIC);
    EXPECT_EQ(nmg_edge_g_fuse(&mdl.s->l.magic, nullptr, &kTol), 1);
    EXPECT_EQ(e1->g.magic_p, e2->g.magic_p);
    EXPECT_NE(log.text().find("nmg_edge_g_fuse(): 1 edge_g_lseg's fused\n"), std::string::npos);
}

TEST(NmgEdgeGFuse, ManyCollinearLinesBecomeOne) {
    Model mdl;
    std::vector<struct edgeuse *> eus;
    for (int i = 0; i < 6; i++)
        eus.push_back(wire_edge(mdl, {{2.0 * i, 1, 1}}, {{2.0 * i + 1, 1, 1}}));
    struct edgeuse *off = wire_edge(mdl, {{0, 2, 1}}, {{1, 2, 1}});
    EXPECT_EQ(nmg_edge_g_fuse(&mdl.m->magic, nullptr, &kTol), 5);
    for (struct edgeuse *eu : eus) EXPECT_EQ(eu->g.magic_p, eus[0]->g.magic_p);
    EXPECT_NE(off->g.magic_p, eus[0]->g.magic_p);
    EXPECT_EQ(nmg_edge_g_fuse(&mdl.m->magic, nullptr, &kTol), 0);
}

// Many parallel lines of one slope: each row of collinear segments (run either way) becomes one
// line, a segment within tolerance of a row joins it, one just beyond does not, and rows apart
// only across the direction that orders them stay apart.
TEST(NmgEdgeGFuse, RowsOfSegmentsBecomeOneLineEach) {
    struct Case {
        const char *name;
        Pt dir, off;  // along the rows, and from one row to the next (unit, at right angles)
    };
    const double r = std::sqrt(0.2), q = std::sqrt(1.0 / 3.0), h = std::sqrt(0.5);
    const Case cases[] = {
        {"along x, rows in y", {{1, 0, 0}}, {{0, 1, 0}}},
        {"along x, rows in z", {{1, 0, 0}}, {{0, 0, 1}}},
        {"along y", {{0, 1, 0}}, {{1, 0, 0}}},
        {"along z", {{0, 0, 1}}, {{0, 1, 0}}},
        {"slope 2 in xy", {{r, 2 * r, 0}}, {{2 * r, -r, 0}}},
        {"slope 2 in xy, rows in z", {{r, 2 * r, 0}}, {{0, 0, 1}}},
        {"space diagonal", {{q, q, q}}, {{h, -h, 0}}},
    };
    constexpr int kRows = 5, kSegs = 6;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Model mdl;
        auto at = [&c](double along, double across) {
            Pt p;
            for (int k = 0; k < 3; k++) p[k] = 3 + along * c.dir[k] + across * c.off[k];
            return p;
        };
        std::vector<std::vector<struct edgeuse *>> rows(kRows);
        for (int row = 0; row < kRows; row++)
            for (int i = 0; i < kSegs; i++) {
                const double a = 2.0 * i, b = a + 1.0;
                rows[row].push_back(i % 2 ? wire_edge(mdl, at(b, row), at(a, row))
                                          : wire_edge(mdl, at(a, row), at(b, row)));
            }
        struct edgeuse *near = wire_edge(mdl, at(20, 2.0004), at(21, 2.0004));
        struct edgeuse *far = wire_edge(mdl, at(20, 3.001), at(21, 3.001));
        EXPECT_EQ(nmg_edge_g_fuse(&mdl.m->magic, nullptr, &kTol), kRows * (kSegs - 1) + 1);
        for (int row = 0; row < kRows; row++) {
            for (struct edgeuse *eu : rows[row]) EXPECT_EQ(eu->g.magic_p, rows[row][0]->g.magic_p);
            if (row > 0) {
                EXPECT_NE(rows[row][0]->g.magic_p, rows[row - 1][0]->g.magic_p);
            }
        }
        EXPECT_EQ(near->g.magic_p, rows[2][0]->g.magic_p);
        EXPECT_NE(far->g.magic_p, rows[3][0]->g.magic_p);
    }
}

// Lines whose stored geometry lies off their own vertices: among many parallel ones, an edge
// still merges with another between the same two vertices, and with nothing else.
TEST(NmgEdgeGFuse, TwinEdgesWithLinesOffTheirVerticesMerge) {
    Model mdl;
    constexpr int kPairs = 6;
    std::vector<std::pair<struct edgeuse *, struct edgeuse *>> twins;
    for (int i = 0; i < kPairs; i++) {
        struct edgeuse *a = wire_edge(mdl, {{2.0 * i, 1, 0}}, {{2.0 * i + 1, 1, 0}});
        struct edgeuse *b = nmg_me(a->eumate_p->vu_p->v_p, a->vu_p->v_p, mdl.s);
        nmg_edge_g(b);
        a->g.lseg_p->e_pt[1] = 10 + i;
        b->g.lseg_p->e_pt[1] = 30 + i;
        twins.push_back({a, b});
    }
    EXPECT_EQ(nmg_edge_g_fuse(&mdl.m->magic, nullptr, &kTol), kPairs);
    for (int i = 0; i < kPairs; i++) {
        EXPECT_EQ(twins[i].first->g.magic_p, twins[i].second->g.magic_p);
        if (i > 0) {
            EXPECT_NE(twins[i].first->g.magic_p, twins[i - 1].first->g.magic_p);
        }
    }
}

TEST(NmgEdgeGFuse, CurvesAreLeftAlone) {
    nmgfix::BicubicPatch patch;
    EXPECT_EQ(nmg_edge_g_fuse(&patch.m->magic, nullptr, &kTol), 0);
    Model empty;
    EXPECT_EQ(nmg_edge_g_fuse(&empty.m->magic, nullptr, &kTol), 0);
}

// Which of two collinear lines survives a merge follows the order the geometries are gathered
// in, so a fuse started at the shell must gather them as one started at its region does: faces
// (an OT_OPPOSITE use listed before its mate among them, its loop running the other way), then
// wire loops, then wire edges.
TEST(NmgEdgeGFuse, ShellAndRegionGatherLinesInOneOrder) {
    auto build = [](Model &mdl) {
        // Three squares in a row on y = 0 .. 1, the first with a fifth vertex on its lower
        // side; a triangle apart from them; a wire loop and a wire edge on y = 5, another wire
        // edge on y = 0.
        struct faceuse *f1 = poly_face(
            mdl, "bcdap", {{{1, 0, 0}}, {{1, 1, 0}}, {{0, 1, 0}}, {{0, 0, 0}}, {{0.5, 0, 0}}});
        poly_face(mdl, "befc", {{{1, 0, 0}}, {{2, 0, 0}}, {{2, 1, 0}}, {{1, 1, 0}}});
        poly_face(mdl, "eghf", {{{2, 0, 0}}, {{3, 0, 0}}, {{3, 1, 0}}, {{2, 1, 0}}});
        poly_face(mdl, "ijk", {{{5, 1, 0}}, {{6, 1, 0}}, {{5, 3, 0}}});
        // The first face's OT_OPPOSITE use goes to the front of the shell's list.
        zu_list_dequeue(&f1->fumate_p->l);
        zu_list_append(&mdl.s->fu_hd, &f1->fumate_p->l);
        mdl.wire("lmn");
        nmg_vertex_gv(mdl.v['l'], Pt{{7, 5, 0}}.data());
        nmg_vertex_gv(mdl.v['m'], Pt{{8, 5, 0}}.data());
        nmg_vertex_gv(mdl.v['n'], Pt{{7, 7, 0}}.data());
        wire_edge(mdl, {{9, 5, 0}}, {{10, 5, 0}});
        wire_edge(mdl, {{-2, 0, 0}}, {{-1, 0, 0}});
        // Every edgeuse, faces first, gets a line of its own where it has none.
        std::vector<struct edgeuse *> eus;
        struct faceuse *fu;
        ZU_LIST_FOR(fu, faceuse, &mdl.s->fu_hd) {
            struct loopuse *lu;
            ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
                struct edgeuse *eu;
                ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) eus.push_back(eu);
            }
        }
        struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &mdl.s->lu_hd) {
            struct edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) eus.push_back(eu);
        }
        struct edgeuse *weu;
        ZU_LIST_FOR(weu, edgeuse, &mdl.s->eu_hd) eus.push_back(weu);
        for (struct edgeuse *eu : eus)
            if (!eu->g.magic_p) nmg_edge_g(eu);
        return eus;
    };
    Model by_shell, by_region;
    const std::vector<struct edgeuse *> a = build(by_shell), b = build(by_region);
    ASSERT_EQ(a.size(), b.size());
    const int merged = nmg_edge_g_fuse(&by_shell.s->l.magic, nullptr, &kTol);
    EXPECT_EQ(merged, nmg_edge_g_fuse(&by_region.r->l.magic, nullptr, &kTol));
    EXPECT_GT(merged, 4);
    for (size_t i = 0; i < a.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a[i]->g.lseg_p->index, b[i]->g.lseg_p->index);
    }
}

/* ---- Vertices off a face's plane ---- */

TEST(NmgCkFuVerts, CountsOnlyWhenSomeVertexIsBeyondTolerance) {
    struct Case {
        const char *name;
        fastf_t z_last;
        int expect;
    };
    // Three vertices sit exactly dist above the plane z = 0; the fourth varies.
    const Case cases[] = {
        {"all exactly at dist", 0.0005, 0},
        {"one beyond dist", 0.001, 4},
        {"one below dist", -0.001, 4},
        {"one on the plane", 0.0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Model mdl;
        struct faceuse *fu1 =
            poly_face(mdl, "abcd",
                      {{{0, 0, 0.0005}}, {{1, 0, 0.0005}}, {{1, 1, 0.0005}}, {{0, 1, c.z_last}}});
        struct faceuse *fu2 = poly_face(mdl, "efg", {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}});
        const plane_t pl = {0, 0, 1, 0};
        nmg_face_g(fu2, pl);
        EXPECT_EQ(nmg_ck_fu_verts(fu1, fu2->f_p, &kTol), c.expect);
    }
}

TEST(NmgCkFuVerts, StoredPlaneIsUsedWhateverTheFlipAndLogsUnderMesh) {
    Model mdl;
    struct faceuse *fu1 = poly_face(mdl, "abc", {{{0, 0, 1}}, {{1, 0, 1}}, {{0, 1, 0}}});
    struct faceuse *fu2 = poly_face(mdl, "efg", {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}});
    const plane_t pl = {0, 0, 1, 0};
    nmg_face_g(fu2, pl);
    fu2->f_p->flip = 1;  // the face now faces -z, but the stored (0, 0, 1, 0) is what counts
    LogCapture log(NMG_DEBUG_MESH);
    EXPECT_EQ(nmg_ck_fu_verts(fu1, fu2->f_p, &kTol), 2);
    const std::string a = fmt("nmg_ck_fu_verts(%p, %p) v %p off face by %e\n", (void *)fu1,
                              (void *)fu2->f_p, (void *)mdl.v['a'], 1.0);
    EXPECT_NE(log.text().find(a), std::string::npos);
    EXPECT_EQ(log.text().find(fmt("v %p", (void *)mdl.v['c'])), std::string::npos);
}

TEST(NmgCkFuVerts, VertexLoopsCount) {
    Model mdl;
    struct faceuse *fu2 = poly_face(mdl, "efg", {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}});
    const plane_t pl = {0, 0, 1, 0};
    nmg_face_g(fu2, pl);
    struct loopuse *vlu = nmg_mlv(&fu2->l.magic, nullptr, OT_SAME);
    nmg_vertex_g(((struct vertexuse *)vlu->down_hd.forw)->v_p, 0.2, 0.2, 3);
    EXPECT_EQ(nmg_ck_fu_verts(fu2, fu2->f_p, &kTol), 1);
}

TEST(NmgCkFgVerts, SumsOverFacesSharingTheGeometry) {
    Model mdl;
    struct faceuse *f1 = poly_face(mdl, "abc", {{{0, 0, 1}}, {{1, 0, 1}}, {{0, 1, 1}}});
    struct faceuse *f2 = poly_face(mdl, "def", {{{5, 5, 1}}, {{6, 5, 1}}, {{5, 6, 0}}});
    struct faceuse *other = poly_face(mdl, "ghi", {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}});
    const plane_t up = {0, 0, 1, 1}, base = {0, 0, 1, 0};
    nmg_face_g(f1, up);
    nmg_face_g(f2, up);
    nmg_jfg(f1->f_p, f2->f_p);
    nmg_face_g(other, base);
    EXPECT_EQ(nmg_ck_fg_verts(f1, other->f_p, &kTol), 3 + 2);
    EXPECT_EQ(nmg_ck_fg_verts(other, f1->f_p, &kTol), 3);
}

TEST(NmgCkFuVertsDeath, VertexWithoutPointIsFatal) {
    Model mdl;
    struct faceuse *fu2 = poly_face(mdl, "efg", {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}});
    const plane_t pl = {0, 0, 1, 0};
    nmg_face_g(fu2, pl);
    struct faceuse *bare = mdl.face("xyz");
    EXPECT_EXIT(nmg_ck_fu_verts(bare, fu2->f_p, &kTol), testing::ExitedWithCode(12),
                "nmg_ck_fu_verts\\(\\): vertex with no geometry\\?");
}

/* ---- Region vertex uniqueness ---- */

TEST(NmgRegionVUnique, DistinctVerticesPass) {
    nmgfix::Box box;
    LogCapture log;
    nmg_region_v_unique(box.r, nullptr, &kTol);
    EXPECT_EQ(log.text(), "");
}

TEST(NmgRegionVUniqueDeath, TwoVerticesWithinToleranceAreFatal) {
    nmgfix::Box box;
    box.v[6]->vg_p->coord[0] = 0.0003;  // (0.0003, 1, 1) is within 0.0005 of vertex 7 (0, 1, 1)
    EXPECT_EXIT(nmg_region_v_unique(box.r, nullptr, &kTol), testing::ExitedWithCode(12),
                "nmg_region_v_unique\\(\\)\n");
}

}  // namespace
