// Edgeuse arrows, coloured vlist blocks and plot3 files of NMG structures.
#include <gtest/gtest.h>
#include <math.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_plot.h>
#include <zu/malloc.h>

#include <functional>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"
#include "plot_fixture.h"

using plottest::block_cmds;
using plottest::chain_cmd;
using plottest::chain_cmds;
using plottest::FreeList;
using plottest::TextPlot;

namespace {

// The visited table of a drawing over model m.
struct Tab {
    long *t;
    // Holds one zeroed slot for each index from 0 to maxindex. The size is taken once, so the
    // table has to be made after the last structure is added to the model.
    explicit Tab(const struct model *m)
        : t(static_cast<long *>(zu_calloc((size_t)m->maxindex + 1, sizeof(long), "test tab"))) {}
    ~Tab() { zu_free(t, "test tab"); }
    Tab(const Tab &) = delete;
    Tab &operator=(const Tab &) = delete;
};

// A vlblock freed at the end of the test.
struct Block {
    struct zv_vlblock *b;
    // The block draws on the caller's free list, so that list has to outlive it. The tests declare
    // the FreeList first, and destruction in reverse order then frees the block before the list is
    // emptied.
    explicit Block(struct zu_list *vlfree) : b(zv_vlblock_init(vlfree, 32)) {}
    ~Block() { zv_vlblock_free(b); }
    Block(const Block &) = delete;
    Block &operator=(const Block &) = delete;
};

// The cast relies on the list link being the first member of a loopuse. On an empty list the
// result would be the head itself, so the faceuse must have a loop.
struct loopuse *first_lu(struct faceuse *fu) {
    return reinterpret_cast<struct loopuse *>(fu->lu_hd.forw);
}

// Keeps nmg_eue_dist for the test's lifetime.
struct EueDist {
    // Read when the object is made, so EueDist has to be declared before the test writes
    // nmg_eue_dist. The destructor also runs when an ASSERT leaves the test early.
    double saved = nmg_eue_dist;
    ~EueDist() { nmg_eue_dist = saved; }
};

void expect_point(const fastf_t *got, double x, double y, double z) {
    EXPECT_NEAR(got[0], x, 1e-12);
    EXPECT_NEAR(got[1], y, 1e-12);
    EXPECT_NEAR(got[2], z, 1e-12);
}

// The top face of the unit cube, z = 1, loop 4 5 6 7 counter-clockwise from above.
TEST(NmgArrow, SquareCornerIsOffsetAlongBisectorAndLifted) {
    EueDist keep;
    nmgfix::Box box;
    struct edgeuse *eu = nmgfix::eu_from(box.fu[1], box.v[4]);  // (0,0,1) -> (1,0,1)
    // The base moves 1.3 * nmg_eue_dist along the corner's bisector: 1.3 * 0.05 = 0.065, which at
    // a right angle is 0.065 / sqrt(2), about 0.046, in both x and y. The lift is 0.8 * 0.05 =
    // 0.04, hence z = 1.04.
    const double h = 0.065 / sqrt(2.0);

    nmg_eue_dist = 0.05;
    point_t base, tip, radial, next;
    nmg_eu_coords(eu, base, tip);
    expect_point(base, h, h, 1.04);
    // The tip lies 60 % of the way to the next arrow's displaced start at (1,0,1).
    expect_point(tip, 0.4 * h + 0.6 * (1 - h), h, 1.04);

    // The radial point lies on the same arrow, 80 % of the way from base to tip: with the tip at x
    // = 0.591 it is at 0.8 * 0.591 + 0.2 * 0.046 = 0.482.
    nmg_eu_radial_point(eu, radial);
    expect_point(radial, 0.8 * tip[0] + 0.2 * base[0], h, 1.04);
    nmg_eu_next_point(eu, next);
    expect_point(next, 1 - h, h, 1.04);

    // The offset scales with nmg_eue_dist.
    nmg_eue_dist = 0.1;
    nmg_eu_coords(eu, base, tip);
    expect_point(base, 2 * h, 2 * h, 1.08);

    // The mate runs the other way in the OT_OPPOSITE faceuse: lifted below the face.
    nmg_eue_dist = 0.05;
    // The mate starts at (1,0,1). Its base still moves into the square, to x = 1 - h and y = h;
    // only the lift changes sign, from 1.04 to 0.96.
    nmg_eu_coords(eu->eumate_p, base, tip);
    expect_point(base, 1 - h, h, 1 - 0.04);
}

// In a two-edge loop the edges at a vertex lie on one line, so there is no bisector to follow. The
// offset then goes to the left of a single edge, 1.3 * d sideways and 0.8 * d up.
TEST(NmgArrow, CrackUsesOutgoingEdgeForBaseAndIncomingForTip) {
    nmgfix::ModelHolder mh;
    std::vector<struct vertex *> v;
    struct loopuse *lu = nmgfix::wire_loop(mh.s, v, {0, 1});  // 0 -> 1 -> 0
    nmg_vertex_g(v[0], 0, 0, 0);
    nmg_vertex_g(v[1], 1, 0, 0);
    struct edgeuse *eu = reinterpret_cast<struct edgeuse *>(lu->down_hd.forw);
    ASSERT_EQ(eu->vu_p->v_p, v[0]);

    // The wire loop has no face to take a normal from, so the test passes one. Left is up x
    // direction: (0,0,1) x (1,0,0) = (0,1,0) for 0 -> 1, and (0,-1,0) for 1 -> 0.
    const vect_t up = {0, 0, 1};
    const double d = nmg_eue_dist;
    point_t p;
    nmg_offset_eu_vert(p, eu, up, 0);  // left of 0 -> 1 is +y
    expect_point(p, 0, 1.3 * d, 0.8 * d);
    nmg_offset_eu_vert(p, eu, up, 1);  // left of the incoming 1 -> 0 is -y
    expect_point(p, 0, -1.3 * d, 0.8 * d);
}

// Edges outside a face get neither offset nor lift: the base is the start vertex itself and the
// tip is 60 % along the edge, 6 of the 10 units in both cases.
TEST(NmgArrow, WireArrowsRunAlongTheirEdge) {
    nmgfix::ModelHolder mh;
    struct edgeuse *wire = nmg_me(nullptr, nullptr, mh.s);
    nmg_vertex_g(wire->vu_p->v_p, 0, 0, 0);
    nmg_vertex_g(wire->eumate_p->vu_p->v_p, 10, 0, 0);
    std::vector<struct vertex *> v;
    struct loopuse *lu = nmgfix::wire_loop(mh.s, v, {0, 1, 2});
    nmg_vertex_g(v[0], 0, 0, 5);
    nmg_vertex_g(v[1], 0, 10, 5);
    nmg_vertex_g(v[2], 5, 5, 5);

    struct Case {
        const char *name;
        struct edgeuse *eu;
        point_t base, tip;
    } cases[] = {
        {"wire edge", wire, {0, 0, 0}, {6, 0, 0}},
        {"wire loop", nmgtest::Model::eu_from(lu, v[0]), {0, 0, 5}, {0, 6, 5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        point_t base, tip;
        nmg_eu_coords(c.eu, base, tip);
        expect_point(base, c.base[0], c.base[1], c.base[2]);
        expect_point(tip, c.tip[0], c.tip[1], c.tip[2]);
    }
}

TEST(NmgArrowDeathTest, EdgeuseUnderNeitherShellNorLoopIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    nmgfix::ModelHolder mh;
    struct edgeuse *eu = nmg_me(nullptr, nullptr, mh.s);
    point_t base, tip;
    // The statement runs in a child process, so the parent pointer is overwritten only there and
    // ModelHolder still destroys an intact model here. A region's magic is readable but belongs to
    // neither kind of parent that is accepted.
    EXPECT_DEATH(
        {
            eu->up.magic_p = &mh.r->l.magic;
            nmg_eu_coords(eu, base, tip);
        },
        "nmg_eu_coords: bad edgeuse up");
}

// Arrow colours by the orientations of the faceuse and loopuse and the fancy bits; the edges
// take the caller's colour and the vertices are white.
TEST(NmgVlblock, ArrowColoursFollowOrientationsAndFancyBits) {
    // Fancy is a set of bits: 1 selects OT_SAME faceuses and 2 selects OT_OPPOSITE ones. So 2 on
    // the top face or 1 on its mate leaves the arrows out, while 3 selects both.
    struct Case {
        const char *name;
        bool mate;  // draw the OT_OPPOSITE side of the top face
        int fu_orient, lu_orient, fancy;
        int r, g, b;  // arrow colour; r < 0: no arrows
    } cases[] = {
        {"same in same", false, OT_SAME, OT_SAME, 1, 75, 250, 75},
        {"opposite loop in same", false, OT_SAME, OT_OPPOSITE, 1, 250, 250, 75},
        {"other loop in same", false, OT_SAME, OT_UNSPEC, 3, 250, 50, 250},
        {"same face not selected", false, OT_SAME, OT_SAME, 2, -1, 0, 0},
        {"same loop in opposite", true, OT_OPPOSITE, OT_SAME, 2, 100, 100, 250},
        {"opposite in opposite", true, OT_OPPOSITE, OT_OPPOSITE, 3, 200, 100, 250},
        {"other loop in opposite", true, OT_OPPOSITE, OT_BOOLPLACE, 2, 125, 0, 125},
        {"opposite face not selected", true, OT_OPPOSITE, OT_OPPOSITE, 1, -1, 0, 0},
        {"not fancy", false, OT_SAME, OT_SAME, 0, -1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The box and the table are new for each case, since the loop's orientation is overwritten
        // and the table remembers what was drawn.
        nmgfix::Box box;
        FreeList fl;
        Tab tab(box.m);
        Block blk(fl.get());
        struct faceuse *fu = c.mate ? box.fu[1]->fumate_p : box.fu[1];
        ASSERT_EQ(fu->orientation, c.fu_orient);
        struct loopuse *lu = first_lu(fu);
        lu->orientation = c.lu_orient;

        nmg_vlblock_lu(blk.b, lu, tab.t, 10, 20, 30, c.fancy, fl.get());
        EXPECT_EQ(chain_cmds(blk.b, 10, 20, 30), 8u);     // four edges
        EXPECT_EQ(chain_cmds(blk.b, 255, 255, 255), 8u);  // four vertices
        if (c.r < 0) {
            EXPECT_EQ(block_cmds(blk.b), 16u);
            continue;
        }
        EXPECT_EQ(chain_cmds(blk.b, c.r, c.g, c.b), 8u);
        // An arrow has three parts in three chains: the arrow itself, the radial link with green
        // lowered by 20, and the next link with the colour halved. So 75 250 75 gives 75 230 75
        // and 37 125 37. For 125 0 125 the green becomes -20, which chain_cmds masks with 255 to
        // 236.
        EXPECT_EQ(chain_cmds(blk.b, c.r, c.g - 20, c.b), 8u);
        EXPECT_EQ(chain_cmds(blk.b, c.r / 2, c.g / 2, c.b / 2), 8u);
        // Edges, vertices and arrow parts take two commands each: 4 * 2 + 4 * 2 = 16 without
        // arrows, plus 3 * 8 with them. The total shows that no chain of another colour holds
        // commands.
        EXPECT_EQ(block_cmds(blk.b), 40u);
    }
}

TEST(NmgVlblock, FaceuseOfOtherOrientationGetsWhiteArrows) {
    nmgfix::Box box;
    FreeList fl;
    Tab tab(box.m);
    Block blk(fl.get());
    // With an orientation that is neither OT_SAME nor OT_OPPOSITE, fancy 1 still brings arrows,
    // and being white they share a chain with the vertices. The links follow the usual rule: 255 -
    // 20 = 235 and 255 / 2 = 127.
    box.fu[1]->orientation = OT_UNSPEC;
    nmg_vlblock_fu(blk.b, box.fu[1], tab.t, 1, fl.get());
    EXPECT_EQ(chain_cmds(blk.b, 80, 100, 170), 8u);
    EXPECT_EQ(chain_cmds(blk.b, 255, 255, 255), 8u + 8u);  // vertices and arrows
    EXPECT_EQ(chain_cmds(blk.b, 255, 235, 255), 8u);
    EXPECT_EQ(chain_cmds(blk.b, 127, 127, 127), 8u);
}

TEST(NmgVlblock, ArrowLinksEndOnRadialAndNextArrows) {
    nmgfix::Box box;
    FreeList fl;
    Tab tab(box.m);
    Block blk(fl.get());
    struct edgeuse *eu = nmgfix::eu_from(box.fu[1], box.v[4]);
    nmg_vlblock_eu(blk.b, eu, tab.t, 1, 2, 3, 1, fl.get());

    point_t base, tip, radial, next, pt;
    nmg_eu_coords(eu, base, tip);
    // The radial link ends on the arrow of the radial edgeuse, so that one is passed;
    // nmg_eu_next_point takes the edgeuse itself and finds its successor.
    nmg_eu_radial_point(eu->radial_p, radial);
    nmg_eu_next_point(eu, next);
    int cmd;
    const struct {
        int r, g, b;
        const fastf_t *from, *to;
    } lines[] = {{75, 250, 75, base, tip}, {75, 230, 75, tip, radial}, {37, 125, 37, tip, next}};
    for (const auto &l : lines) {
        ASSERT_TRUE(chain_cmd(blk.b, l.r, l.g, l.b, 0, &cmd, pt));
        EXPECT_EQ(cmd, ZV_VLIST_LINE_MOVE);
        expect_point(pt, l.from[0], l.from[1], l.from[2]);
        ASSERT_TRUE(chain_cmd(blk.b, l.r, l.g, l.b, 1, &cmd, pt));
        EXPECT_EQ(cmd, ZV_VLIST_LINE_DRAW);
        expect_point(pt, l.to[0], l.to[1], l.to[2]);
    }
    // The edge itself: from 90 % back to 10 % of the way along it, from the start of the use
    // it was made through.
    const double at_start = eu->e_p->eu_p->vu_p->v_p == box.v[4] ? 0 : 1;
    ASSERT_TRUE(chain_cmd(blk.b, 1, 2, 3, 0, &cmd, pt));
    // For an edge made from x = 0, at_start is 0 and the segment goes from |0 - 0.9| = 0.9 to 0.1;
    // made from x = 1, it goes from |1 - 0.9| = 0.1 to 0.9.
    expect_point(pt, fabs(at_start - 0.9), 0, 1);
    ASSERT_TRUE(chain_cmd(blk.b, 1, 2, 3, 1, &cmd, pt));
    expect_point(pt, fabs(at_start - 0.1), 0, 1);
}

TEST(NmgVlblock, CallersTableDrawsAShellOnceAndOwnTablesDrawItAgain) {
    nmgfix::Box box;
    FreeList fl;

    Block shared(fl.get());
    Tab tab(box.m);
    // The table keeps the marks of the first pass, so the second adds nothing. Fancy 3 gives
    // arrows to the faceuses of both orientations.
    for (int pass = 0; pass < 2; pass++) {
        struct faceuse *fu;
        ZU_LIST_FOR(fu, faceuse, &box.s->fu_hd) nmg_vlblock_fu(shared.b, fu, tab.t, 3, fl.get());
    }
    Block once(fl.get());
    nmg_vlblock_s(once.b, box.s, 3, fl.get());
    // Guards the comparisons below, which would also hold between empty blocks.
    EXPECT_GT(block_cmds(once.b), 0u);
    EXPECT_EQ(block_cmds(shared.b), block_cmds(once.b));

    Block twice(fl.get());
    // nmg_vlblock_s takes no table from the caller, so a second call starts unmarked and adds the
    // same commands again.
    nmg_vlblock_s(twice.b, box.s, 3, fl.get());
    nmg_vlblock_s(twice.b, box.s, 3, fl.get());
    EXPECT_EQ(block_cmds(twice.b), 2 * block_cmds(once.b));

    // A region and a model draw their one shell the same way.
    Block by_region(fl.get()), by_model(fl.get());
    nmg_vlblock_r(by_region.b, box.r, 3, fl.get());
    nmg_vlblock_m(by_model.b, box.m, 3, fl.get());
    EXPECT_EQ(block_cmds(by_region.b), block_cmds(once.b));
    EXPECT_EQ(block_cmds(by_model.b), block_cmds(once.b));
}

TEST(NmgVlblock, ShellColoursForFacesWiresAndLoneVertex) {
    nmgfix::ModelHolder mh;
    std::vector<struct vertex *> v;
    struct faceuse *fu = nmgfix::face_over(mh.s, v, {0, 1, 2});
    nmg_vertex_g(v[0], 0, 0, 0);
    nmg_vertex_g(v[1], 1, 0, 0);
    nmg_vertex_g(v[2], 0, 1, 0);
    const plane_t pl = {0, 0, 1, 0};
    nmg_face_g(fu, pl);
    std::vector<struct vertex *> w;
    nmgfix::wire_loop(mh.s, w, {0, 1});
    nmg_vertex_g(w[0], 5, 0, 0);
    nmg_vertex_g(w[1], 6, 0, 0);
    struct edgeuse *wire = nmg_me(nullptr, nullptr, mh.s);
    nmg_vertex_g(wire->vu_p->v_p, 7, 0, 0);
    nmg_vertex_g(wire->eumate_p->vu_p->v_p, 8, 0, 0);
    struct shell *lone = nmg_msv(mh.r);  // a shell of one vertex
    nmg_vertex_g(lone->vu_p->v_p, 9, 9, 9);

    struct Case {
        const char *name;
        int fancy;
        int loop_r;
    } cases[] = {{"plain", 0, 200}, {"fancy", 3, 255}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FreeList fl;
        Block blk(fl.get());
        nmg_vlblock_s(blk.b, mh.s, c.fancy, fl.get());
        // Both faceuses use the three edges, yet each edge is drawn once: 3 * 2 = 6 commands. In
        // the fancy case the arrows go to other chains and leave these counts alone.
        EXPECT_EQ(chain_cmds(blk.b, 80, 100, 170), 6u);    // three face edges
        EXPECT_EQ(chain_cmds(blk.b, c.loop_r, 0, 0), 4u);  // the wire loop's two edges
        EXPECT_EQ(chain_cmds(blk.b, 200, 200, 0), 2u);     // the wire edge
        EXPECT_EQ(chain_cmds(blk.b, 255, 255, 255), 14u);  // 3 + 2 + 2 vertices

        Block lone_blk(fl.get());
        nmg_vlblock_s(lone_blk.b, lone, c.fancy, fl.get());
        EXPECT_EQ(block_cmds(lone_blk.b), 2u);
        EXPECT_EQ(chain_cmds(lone_blk.b, 255, 255, 255), 2u);
    }
}

TEST(NmgVlblock, VertexLoopIsDrawnUnlessBoolplace) {
    struct Case {
        const char *name;
        int orientation;
        size_t cmds;
    } cases[] = {{"same", OT_SAME, 2}, {"boolplace", OT_BOOLPLACE, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        nmgfix::Box box;
        // Adds a loop of a single vertex to the top face; its down_hd.forw is then a vertexuse,
        // not an edgeuse. This has to come before the Tab, whose size must cover the indices of
        // the new structures.
        struct loopuse *lu = nmg_mlv(&box.fu[1]->l.magic, nullptr, c.orientation);
        struct vertexuse *vu = reinterpret_cast<struct vertexuse *>(lu->down_hd.forw);
        nmg_vertex_g(vu->v_p, 0.5, 0.5, 1);
        FreeList fl;
        Tab tab(box.m);
        Block blk(fl.get());
        nmg_vlblock_lu(blk.b, lu, tab.t, 1, 2, 3, 3, fl.get());
        EXPECT_EQ(block_cmds(blk.b), c.cmds);
        EXPECT_EQ(chain_cmds(blk.b, 255, 255, 255), c.cmds);
    }
}

TEST(NmgVlblock, VertexWithoutPointIsMarkedButNotDrawn) {
    nmgfix::ModelHolder mh;
    FreeList fl;
    Tab tab(mh.m);
    Block blk(fl.get());
    struct vertex *v = mh.s->vu_p->v_p;
    nmg_vlblock_v(blk.b, v, tab.t, fl.get());
    EXPECT_EQ(block_cmds(blk.b), 0u);
    // The mark is set although nothing was drawn, so the table records a visit and not a visible
    // result.
    EXPECT_NE(tab.t[v->index], 0);
}

// The plot-file form, read back in text form.
TEST(NmgPlotFile, EdgeuseArrowColoursShiftRedByFaceuseOrientation) {
    // From the caller's 100 100 100, an OT_SAME faceuse raises red by 50 and an OT_OPPOSITE one
    // lowers it by 50; OT_UNSPEC gives white. The radial link again has 20 less green.
    struct Case {
        const char *name;
        bool mate;
        int fu_orient;
        const char *arrow, *radial;
    } cases[] = {
        {"OT_SAME", false, OT_SAME, "C 150 100 100", "C 150 80 100"},
        {"OT_OPPOSITE", true, OT_OPPOSITE, "C 50 100 100", "C 50 80 100"},
        {"OT_UNSPEC", false, OT_UNSPEC, "C 255 255 255", "C 255 235 255"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        nmgfix::Box box;
        struct faceuse *fu = c.mate ? box.fu[1]->fumate_p : box.fu[1];
        fu->orientation = c.fu_orient;
        struct edgeuse *eu = nmgfix::eu_from(fu, box.v[4]);
        Tab tab(box.m);
        TextPlot out;
        nmg_pl_eu(out.fp(), eu, tab.t, 100, 100, 100);
        const std::vector<std::string> l = out.lines();
        // Twelve lines are the edge's colour and segment, two vertices of two lines each, then
        // colour and segment for the arrow, the radial link and the next link: 2 + 4 + 6.
        ASSERT_EQ(l.size(), 12u);
        EXPECT_EQ(l[0], "C 100 100 100");
        EXPECT_EQ(l[1].substr(0, 2), "V ");
        EXPECT_EQ(l[2], "C 255 255 255");
        EXPECT_EQ(l[6], c.arrow);
        EXPECT_EQ(l[8], c.radial);
        EXPECT_EQ(l[10], "C 0 100 0");
    }
}

TEST(NmgPlotFile, EdgeRunsFromFivePercentToNinetyFivePercent) {
    nmgfix::Box box;
    struct edgeuse *eu = nmgfix::eu_from(box.fu[1], box.v[4]);
    Tab tab(box.m);
    TextPlot out;
    nmg_pl_e(out.fp(), eu->e_p, tab.t, 1, 2, 3);
    nmg_pl_e(out.fp(), eu->e_p, tab.t, 1, 2, 3);  // already drawn
    // The edge runs from the start of the use it was made through.
    const bool forward = eu->e_p->eu_p->vu_p->v_p == box.v[4];
    // The plot-file edge leaves 5 % free at both ends, where the vlist form leaves 10 %. The
    // vertices follow in the edge's own direction, so the whole text depends on which end it was
    // made from.
    const std::vector<std::string> want = {
        "C 1 2 3",       forward ? "V 0.05 0 1 0.95 0 1" : "V 0.95 0 1 0.05 0 1",
        "C 255 255 255", forward ? "X 0 0 1" : "X 1 0 1",
        "C 255 255 255", forward ? "X 1 0 1" : "X 0 0 1"};
    EXPECT_EQ(out.lines(), want);
}

TEST(NmgPlotFile, VertexLabelUnderLabelPts) {
    nmgfix::Box box;
    struct Case {
        const char *name;
        uint32_t bits;
        std::vector<std::string> want;
    } cases[] = {
        {"plain", 0, {"C 255 255 255", "X 1 1 1"}},
        {"labelled", NMG_DEBUG_LABEL_PTS, {"C 255 255 255", "O 1 1 1", "t 1 1 1", "X 1 1 1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The vertex is at (1,1,1). With the label bit its coordinates are written as text after a
        // move to it, and the point itself follows.
        nmgtest::LogCapture cap(c.bits);
        Tab tab(box.m);
        TextPlot out;
        nmg_pl_v(out.fp(), box.v[6], tab.t);
        EXPECT_EQ(out.lines(), c.want);
    }
}

TEST(NmgPlotFile, WholeStructuresWriteValidPlots) {
    nmgfix::Box box;
    FreeList fl;
    struct Case {
        const char *name;
        std::function<void(FILE *)> write;
    } cases[] = {
        {"model", [&](FILE *fp) { nmg_pl_m(fp, box.m, fl.get()); }},
        {"region", [&](FILE *fp) { nmg_pl_r(fp, box.r, fl.get()); }},
        {"shell", [&](FILE *fp) { nmg_pl_s(fp, box.s, fl.get()); }},
        {"fancy shell", [&](FILE *fp) { nmg_pl_shell(fp, box.s, 3, fl.get()); }},
        {"faceuse",
         [&](FILE *fp) {
             // The table is new for this writer, as marks left by another case would suppress
             // output.
             Tab tab(box.m);
             nmg_pl_fu(fp, box.fu[2], tab.t, 1, 2, 3, fl.get());
         }},
        {"loopuse",
         [&](FILE *fp) {
             Tab tab(box.m);
             nmg_pl_lu(fp, first_lu(box.fu[3]), tab.t, 1, 2, 3, fl.get());
         }},
        {"edgeuse",
         [&](FILE *fp) {
             Tab tab(box.m);
             nmg_pl_eu(fp, nmgfix::eu_from(box.fu[4], box.v[0]), tab.t, 1, 2, 3);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FILE *fp = tmpfile();
        ASSERT_NE(fp, nullptr);
        c.write(fp);
        // An empty file could pass the validity check, so the length is tested first. The rewind
        // then takes the reader back to the start.
        EXPECT_GT(ftell(fp), 0);
        rewind(fp);
        EXPECT_EQ(plot3_plot3_invalid(fp, 0), 0);
        fclose(fp);
    }
}

TEST(NmgPlotFile, FaceuseAlreadyDrawnWritesNothing) {
    nmgfix::Box box;
    FreeList fl;
    Tab tab(box.m);
    TextPlot out;
    nmg_pl_fu(out.fp(), box.fu[1], tab.t, 1, 2, 3, fl.get());
    // lines() reads up to the end of the file, so output of a second drawing would land after the
    // first and raise the count.
    const size_t first = out.lines().size();
    EXPECT_GT(first, 0u);
    nmg_pl_fu(out.fp(), box.fu[1], tab.t, 1, 2, 3, fl.get());
    EXPECT_EQ(out.lines().size(), first);
}

}  // namespace
