// NMG elements to vector lists: command sequences of loops in each style, whiskers, shells,
// NURBS faces and their trim curves.
#include <gtest/gtest.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_vlist.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zv/vlist.h>

#include <cmath>
#include <vector>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"

namespace {

struct Cmd {
    int cmd;
    point_t pt;
};

// A chain and its free list; every command appended is read back in order.
struct Chain {
    zu_list head, free_list;
    Chain() {
        ZU_LIST_INIT(&head);
        ZU_LIST_INIT(&free_list);
    }
    ~Chain() {
        zv_vlist_cleanup(&head);
        zv_vlist_cleanup(&free_list);
    }
    std::vector<Cmd> cmds() const {
        std::vector<Cmd> out;
        const struct zv_vlist *vp;
        ZU_LIST_FOR(vp, zv_vlist, &head) {
            for (size_t i = 0; i < vp->nused; i++) {
                Cmd c;
                c.cmd = vp->cmd[i];
                VMOVE(c.pt, vp->pt[i]);
                out.push_back(c);
            }
        }
        return out;
    }
    std::vector<int> codes() const {
        std::vector<int> out;
        for (const Cmd &c : cmds()) out.push_back(c.cmd);
        return out;
    }
};

// A face over the loop `labels` with points, OT_SAME on plane z = 0.
struct FlatFace : nmgtest::Model {
    struct faceuse *fu;
    struct loopuse *lu;
    FlatFace(const std::string &labels, const std::vector<std::array<fastf_t, 3>> &pts) {
        fu = face(labels);
        for (size_t i = 0; i < labels.size(); i++)
            place(labels[i], pts[i][0], pts[i][1], pts[i][2]);
        const plane_t pl = {0, 0, 1, 0};
        nmg_face_g(fu, pl);
        if (fu->orientation != OT_SAME) fu = fu->fumate_p;
        lu = (struct loopuse *)fu->lu_hd.forw;
    }
};

const vect_t kUp = {0, 0, 1};

TEST(NmgVlist, TriangleWireframeIsMoveAndThreeDraws) {
    FlatFace t("abc", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    Chain c;
    nmg_lu_to_vlist(&c.head, t.lu, 0, kUp, &c.free_list);
    const std::vector<Cmd> cmds = c.cmds();
    ASSERT_EQ(c.codes(), (std::vector<int>{ZV_VLIST_LINE_MOVE, ZV_VLIST_LINE_DRAW,
                                           ZV_VLIST_LINE_DRAW, ZV_VLIST_LINE_DRAW}));
    // The last draw returns to the first vertex.
    EXPECT_TRUE(VEQUAL(cmds[0].pt, cmds[3].pt));
    EXPECT_FALSE(VEQUAL(cmds[1].pt, cmds[2].pt));
}

TEST(NmgVlist, TrianglePolygonWithVertexNormals) {
    FlatFace t("abc", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    const vect_t n[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    int i = 0;
    struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &t.lu->down_hd) nmg_vertexuse_nv(eu->vu_p, n[i++]);
    Chain c;
    nmg_lu_to_vlist(&c.head, t.lu, NMG_STYLE_POLYGONS | NMG_STYLE_VU_NORMALS, kUp, &c.free_list);
    const std::vector<Cmd> cmds = c.cmds();
    ASSERT_EQ(c.codes(),
              (std::vector<int>{ZV_VLIST_POLY_START, ZV_VLIST_POLY_VERTNORM, ZV_VLIST_POLY_MOVE,
                                ZV_VLIST_POLY_VERTNORM, ZV_VLIST_POLY_DRAW, ZV_VLIST_POLY_VERTNORM,
                                ZV_VLIST_POLY_DRAW, ZV_VLIST_POLY_VERTNORM, ZV_VLIST_POLY_END}));
    EXPECT_TRUE(VEQUAL(cmds[0].pt, kUp));
    EXPECT_TRUE(VEQUAL(cmds[1].pt, n[0]));
    EXPECT_TRUE(VEQUAL(cmds[3].pt, n[1]));
    EXPECT_TRUE(VEQUAL(cmds[5].pt, n[2]));
    EXPECT_TRUE(VEQUAL(cmds[7].pt, n[0]));  // the first vertexuse's again, closing
    EXPECT_TRUE(VEQUAL(cmds[8].pt, cmds[2].pt));

    // Without the vertex-normal bit the polygon carries none.
    Chain plain;
    nmg_lu_to_vlist(&plain.head, t.lu, NMG_STYLE_POLYGONS, kUp, &plain.free_list);
    EXPECT_EQ(plain.codes(),
              (std::vector<int>{ZV_VLIST_POLY_START, ZV_VLIST_POLY_MOVE, ZV_VLIST_POLY_DRAW,
                                ZV_VLIST_POLY_DRAW, ZV_VLIST_POLY_END}));
}

TEST(NmgVlist, NormalWhiskers) {
    // A square of side 2: a whisker of half the centre-to-corner distance from the centre.
    FlatFace sq("abcd", {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}});
    Chain c;
    nmg_lu_to_vlist(&c.head, sq.lu, NMG_STYLE_NORMALS, kUp, &c.free_list);
    const std::vector<Cmd> cmds = c.cmds();
    ASSERT_EQ(cmds.size(), 7u);
    EXPECT_EQ(cmds[5].cmd, ZV_VLIST_LINE_MOVE);
    EXPECT_EQ(cmds[6].cmd, ZV_VLIST_LINE_DRAW);
    const point_t centre = {1, 1, 0};
    EXPECT_TRUE(VNEAR_EQUAL(cmds[5].pt, centre, 1e-12));
    const point_t tip = {1, 1, std::sqrt(2.0) / 2};
    EXPECT_TRUE(VNEAR_EQUAL(cmds[6].pt, tip, 1e-12));

    // Vertexuse normals get whiskers of the same length at their vertices.
    struct edgeuse *eu = (struct edgeuse *)sq.lu->down_hd.forw;
    const vect_t n = {1, 0, 0};
    nmg_vertexuse_nv(eu->vu_p, n);
    Chain c2;
    nmg_lu_to_vlist(&c2.head, sq.lu, NMG_STYLE_NORMALS, kUp, &c2.free_list);
    const std::vector<Cmd> cmds2 = c2.cmds();
    ASSERT_EQ(cmds2.size(), 9u);
    vect_t d;
    VSUB2(d, cmds2[8].pt, cmds2[7].pt);
    EXPECT_NEAR(MAGNITUDE(d), std::sqrt(2.0) / 2, 1e-12);

    // A loop of two vertices gets none.
    nmgtest::Model two;
    struct loopuse *lu = two.wire("ab");
    two.place('a', 0, 0, 0);
    two.place('b', 1, 0, 0);
    Chain c3;
    nmg_lu_to_vlist(&c3.head, lu, NMG_STYLE_NORMALS, kUp, &c3.free_list);
    EXPECT_EQ(c3.codes(),
              (std::vector<int>{ZV_VLIST_LINE_MOVE, ZV_VLIST_LINE_DRAW, ZV_VLIST_LINE_DRAW}));
}

TEST(NmgVlist, ShellDrawsOnlyOutwardFacesAndItsWires) {
    FlatFace t("abc", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    Chain c;
    nmg_s_to_vlist(&c.head, t.s, 0, &c.free_list);
    EXPECT_EQ(c.codes().size(), 4u);  // the OT_OPPOSITE side adds nothing

    struct edgeuse *wire = nmg_me(t.v['a'], t.v['b'], t.s);
    (void)wire;
    // Both edgeuses of a wire edge are on the shell's list: each draws its stroke.
    Chain c2;
    nmg_s_to_vlist(&c2.head, t.s, 0, &c2.free_list);
    EXPECT_EQ(c2.codes().size(), 8u);

    Chain c3;
    nmg_m_to_vlist(&c3.head, t.m, 0, &c3.free_list);
    EXPECT_EQ(c3.codes().size(), 8u);

    // A wire edge with an end lacking a point is skipped with a message.
    nmgtest::Model w;
    nmg_me(nullptr, nullptr, w.s);
    nmgtest::LogCapture log;
    Chain c4;
    nmg_s_to_vlist(&c4.head, w.s, 0, &c4.free_list);
    EXPECT_TRUE(c4.codes().empty());
    EXPECT_EQ(log.text(), "nmg_eu_to_vlist() no vg or mate?\nnmg_eu_to_vlist() no vg or mate?\n");
}

TEST(NmgVlist, LoneVertexIsADot) {
    nmgtest::Model md;
    nmg_vertex_g(md.s->vu_p->v_p, 1, 2, 3);
    Chain c;
    nmg_s_to_vlist(&c.head, md.s, 0, &c.free_list);
    const std::vector<Cmd> cmds = c.cmds();
    ASSERT_EQ(c.codes(), (std::vector<int>{ZV_VLIST_LINE_MOVE, ZV_VLIST_LINE_DRAW}));
    EXPECT_TRUE(VEQUAL(cmds[0].pt, cmds[1].pt));
}

TEST(NmgVlist, NurbsFaceTrimCurvesFollowTheSurface) {
    nmgfix::BicubicPatch p;
    p.fu->orientation = OT_SAME;
    p.fu->fumate_p->orientation = OT_OPPOSITE;
    // Trim loop only: 4 vertices, 10 curve points per edge, the closing draw.
    Chain c;
    nmg_s_to_vlist(&c.head, p.s, NMG_STYLE_NO_SURFACES, &c.free_list);
    const std::vector<Cmd> cmds = c.cmds();
    ASSERT_EQ(cmds.size(), 45u);
    EXPECT_EQ(cmds[0].cmd, ZV_VLIST_LINE_MOVE);
    // The first edge runs from (0, 0) to (1, 0) on the patch's boundary row z = 0, y = 0.
    for (int i = 1; i <= 10; i++) {
        const point_t want = {i / 11.0, 0, 0};
        EXPECT_TRUE(VNEAR_EQUAL(cmds[i].pt, want, 1e-9)) << i;
    }

    // With surfaces: the refined control mesh (14 x 14 points, rows then columns) comes first.
    Chain c2;
    nmg_s_to_vlist(&c2.head, p.s, 0, &c2.free_list);
    EXPECT_EQ(c2.cmds().size(), 2u * 14 * 14 + 45);
}

}  // namespace
