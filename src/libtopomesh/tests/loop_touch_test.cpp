// Touching loops and jaunts: spikes removed, self-touching loops split, touching loops joined.
#include <gtest/gtest.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_shell.h>
#include <zu/list.h>
#include <zu/ptbl.h>

#include <string>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"

namespace {

using nmgtest::LogCapture;
using nmgtest::Model;

const zn_tol kTol = ZN_TOL_INIT_STD;

// The loop's start vertices as labels of mdl.v, in ring order.
std::string labels_of(Model &mdl, const struct loopuse *lu) {
    // Matches by vertex pointer, so an edgeuse whose start vertex is not in mdl.v adds no letter
    // and the string comes out shorter than the loop.
    std::string out;
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        for (const auto &kv : mdl.v) {
            if (kv.second == eu->vu_p->v_p) out += kv.first;
        }
    }
    return out;
}

// ABCBDC has the edges A-B, B-C, C-B, B-D, D-C and C-A. B-C followed straight away by C-B is the
// jaunt; dropping that pair leaves A-B, B-D, D-C, C-A, hence ABDC. The loop is shortened, not
// split, so the face still holds one loopuse.
TEST(NmgTouchingJaunts, FoundThenRemovedAsAccordions) {
    Model mdl;
    struct faceuse *fu = mdl.face("ABCBDC");
    struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
    ASSERT_EQ(labels_of(mdl, lu), "ABCBDC");

    struct zu_ptbl tbl;
    // A value of 1 says tbl is not set up yet. The call clears it when it initialises the table,
    // and only then may tbl be read or freed, which is why the next check on it is an ASSERT.
    int need_init = 1;
    EXPECT_EQ(nmg_get_touching_jaunts(lu, &tbl, &need_init), 1);
    ASSERT_EQ(need_init, 0);
    ASSERT_EQ(tbl.count, 1);
    // The jaunt is named by its first edgeuse, B->C.
    EXPECT_EQ(((struct edgeuse *)ZU_PTBL_GET(&tbl, 0))->vu_p->v_p, mdl.v['B']);
    zu_ptbl_free(&tbl);

    EXPECT_EQ(nmg_loop_split_at_touching_jaunt(lu, &kTol), 0);
    EXPECT_EQ(labels_of(mdl, lu), "ABDC");
    EXPECT_EQ(zu_list_len(&fu->lu_hd), 1);
}

// A-B and B-A also run out and back, but they are the whole loop: removing them would leave
// nothing, so both functions must leave it alone. As need_init stays 1, tbl is not freed here.
TEST(NmgTouchingJaunts, TwoEdgeLoopIsNoJaunt) {
    Model mdl;
    struct faceuse *fu = mdl.face("AB");
    struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
    struct zu_ptbl tbl;
    int need_init = 1;
    EXPECT_EQ(nmg_get_touching_jaunts(lu, &tbl, &need_init), 0);
    EXPECT_EQ(need_init, 1);  // never touched
    nmg_kill_accordions(lu);
    EXPECT_EQ(zu_list_len(&lu->down_hd), 2);
}

TEST(NmgKillAccordions, SpikeRemovedAndLogged) {
    Model mdl;
    // Edges A-B, B-C, C-B, B-D, D-A: taking out the spike B-C, C-B leaves three, and the mate loop
    // must shrink by the same two.
    struct faceuse *fu = mdl.face("ABCBD");
    struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
    LogCapture cap(NMG_DEBUG_CUTLOOP);
    nmg_kill_accordions(lu);
    EXPECT_EQ(labels_of(mdl, lu), "ABD");
    EXPECT_EQ(zu_list_len(&lu->lumate_p->down_hd), 3);
    EXPECT_NE(cap.text().find("nmg_kill_accordions(): killing jaunt in accordion eu's "),
              std::string::npos);
}

TEST(NmgSplitTouchingLoops, FigureEightSplitsAndShellReorients) {
    nmgfix::FigureEight f8;
    nmg_s_split_touchingloops(f8.s, &kTol);
    EXPECT_EQ(zu_list_len(&f8.fu->lu_hd), 2);
    struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &f8.fu->lu_hd) {
        EXPECT_EQ(zu_list_len(&lu->down_hd), 3);
        EXPECT_EQ(lu->orientation, OT_SAME);
    }
    ZU_LIST_FOR(lu, loopuse, &f8.fu->fumate_p->lu_hd) { EXPECT_NE(lu->orientation, OT_UNSPEC); }
}

TEST(NmgSplitTouchingLoops, CrackVertexSplitWhenNoOtherRepeats) {
    // A B C B: the repeated vertex B lies on the crack B-C / C-B only.
    Model mdl;
    // The edges A-B, B-C, C-B, B-A pass through B twice. The split only deals them out between two
    // loops, so the lengths must still add up to 4.
    struct faceuse *fu = mdl.face("ABCB");
    mdl.place('A', 0, 0, 0);
    mdl.place('B', 1, 0, 0);
    mdl.place('C', 2, 0, 0);
    struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
    nmg_split_touchingloops(lu, &kTol);
    EXPECT_EQ(zu_list_len(&fu->lu_hd), 2);
    int edges = 0;
    struct loopuse *l;
    ZU_LIST_FOR(l, loopuse, &fu->lu_hd) { edges += zu_list_len(&l->down_hd); }
    EXPECT_EQ(edges, 4);
}

TEST(NmgJoinTouchingLoops, HoleTouchingOuterAtVertexJoins) {
    nmgfix::ModelHolder mh;
    struct vertex *outer[4] = {nullptr, nullptr, nullptr, nullptr};
    struct faceuse *fu = nmg_add_loop_to_face(mh.s, nullptr, outer, 4, OT_SAME);
    const fastf_t op[4][3] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
    for (int i = 0; i < 4; i++) nmg_vertex_gv(outer[i], op[i]);
    // A clockwise hole sharing the outer loop's corner at the origin.
    struct vertex *hole[3] = {outer[0], nullptr, nullptr};
    // Passing outer[0] makes the hole share that vertex itself, not just its position. The corners
    // (0,0), (1,2), (2,1) have the cross product 1*1 - 2*2 = -3, so they run clockwise seen from
    // +z.
    nmg_add_loop_to_face(mh.s, fu, hole, 3, OT_OPPOSITE);
    nmg_vertex_g(hole[1], 1, 2, 0);
    nmg_vertex_g(hole[2], 2, 1, 0);
    ASSERT_EQ(nmg_fu_planeeqn(fu, &kTol), 0);
    ASSERT_EQ(zu_list_len(&fu->lu_hd), 2);

    struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
    EXPECT_EQ(nmg_join_touchingloops(lu), 1);
    EXPECT_EQ(zu_list_len(&fu->lu_hd), 1);
    // Joining at a shared vertex neither adds nor drops edges: 4 + 3 = 7.
    EXPECT_EQ(zu_list_len(&((struct loopuse *)fu->lu_hd.forw)->down_hd), 7);

    // The shell form passes over wire loops instead of stopping on them.
    Model wires;
    wires.wire("ABC");
    nmg_s_join_touchingloops(wires.s, &kTol);
    // A wire loop's use and its mate both hang on the shell's own list, so one untouched wire
    // counts as 2.
    EXPECT_EQ(zu_list_len(&wires.s->lu_hd), 2);
}

TEST(NmgJoinTouchingLoopsDeath, WireLoopRefused) {
    Model mdl;
    struct loopuse *lu = mdl.wire("ABC");
    EXPECT_DEATH(nmg_join_touchingloops(lu), "faceuse");
}

}  // namespace
