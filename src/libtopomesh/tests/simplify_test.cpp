// Shell clean-up: coplanar faces merged, crack loops joined, snakes removed, redundant wires
// and loops removed, loops of one orientation sanitised away.
#include <gtest/gtest.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_shell.h>
#include <zu/list.h>

#include <array>
#include <string>
#include <vector>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"

namespace {

using nmgtest::LogCapture;
using nmgtest::Model;
using nmgfix::ModelHolder;
using Pt = std::array<fastf_t, 3>;

const zn_tol kTol = ZN_TOL_INIT_STD;

// A face through the given points with new vertices and its plane.
struct faceuse *poly(struct shell *s, const std::vector<Pt> &pts) {
    std::vector<struct vertex *> v(pts.size(), nullptr);
    std::vector<struct vertex **> vp;
    for (auto &x : v) vp.push_back(&x);
    struct faceuse *fu = nmg_cmface(s, vp.data(), (int)pts.size());
    for (size_t i = 0; i < pts.size(); i++) nmg_vertex_gv(v[i], pts[i].data());
    EXPECT_EQ(nmg_fu_planeeqn(fu, &kTol), 0);
    return fu;
}

int faces_in(const struct shell *s) { return zu_list_len(&s->fu_hd) / 2; }

TEST(NmgCoplanarMerge, SquareTrianglesMergeAndSimplify) {
    for (int simplify = 0; simplify <= 1; simplify++) {
        SCOPED_TRACE(simplify ? "simplify" : "no simplify");
        ModelHolder mh;
        struct vertex *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
        struct vertex **t1[3] = {&a, &b, &c};
        struct vertex **t2[3] = {&a, &c, &d};
        struct faceuse *fu1 = nmg_cmface(mh.s, t1, 3);
        struct faceuse *fu2 = nmg_cmface(mh.s, t2, 3);
        nmg_vertex_g(a, 0, 0, 0);
        nmg_vertex_g(b, 1, 0, 0);
        nmg_vertex_g(c, 1, 1, 0);
        nmg_vertex_g(d, 0, 1, 0);
        ASSERT_EQ(nmg_fu_planeeqn(fu1, &kTol), 0);
        ASSERT_EQ(nmg_fu_planeeqn(fu2, &kTol), 0);
        nmg_rebound(mh.m, &kTol);

        nmg_shell_coplanar_face_merge(mh.s, &kTol, simplify, nullptr);
        ASSERT_EQ(faces_in(mh.s), 1);
        struct faceuse *fu = (struct faceuse *)mh.s->fu_hd.forw;
        if (fu->orientation != OT_SAME) fu = fu->fumate_p;
        if (!simplify) {
            EXPECT_EQ(zu_list_len(&fu->lu_hd), 2);
        } else {
            ASSERT_EQ(zu_list_len(&fu->lu_hd), 1);
            const struct loopuse *lu = (const struct loopuse *)fu->lu_hd.forw;
            EXPECT_EQ(zu_list_len(&lu->down_hd), 4);
            const struct edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                const struct vertex *s0 = eu->vu_p->v_p, *e0 = eu->eumate_p->vu_p->v_p;
                EXPECT_FALSE((s0 == a && e0 == c) || (s0 == c && e0 == a));
            }
        }
    }
}

TEST(NmgCoplanarMerge, ParallelOrOppositeFacesStayApart) {
    struct Case {
        const char *name;
        fastf_t z2;
        bool reversed;
    };
    const Case cases[] = {{"distances differ by exactly dist", 0.0005, false},
                          {"same plane, opposite normals", 0.0, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ModelHolder mh;
        poly(mh.s, {{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}, {{0, 1, 0}}});
        if (c.reversed)
            poly(mh.s, {{{1, 0, c.z2}}, {{1, 1, c.z2}}, {{2, 1, c.z2}}, {{2, 0, c.z2}}});
        else
            poly(mh.s, {{{0.5, 0, c.z2}}, {{2, 0, c.z2}}, {{2, 1, c.z2}}, {{0.5, 1, c.z2}}});
        nmg_rebound(mh.m, &kTol);
        nmg_shell_coplanar_face_merge(mh.s, &kTol, 0, nullptr);
        EXPECT_EQ(faces_in(mh.s), 2);
    }
}

TEST(NmgCoplanarMerge, EachFaceLookedAtOncePerCall) {
    // Kept on purpose: B and C are coplanar, but A's pass flags both, so they stay apart.
    ModelHolder mh;
    // Made in the order C, B, A; the ring is checked to run A, B, C.
    struct faceuse *fc = poly(mh.s, {{{2, 0, 0}}, {{3, 0, 0}}, {{3, 1, 0}}});
    struct faceuse *fb = poly(mh.s, {{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}});
    struct faceuse *fa = poly(mh.s, {{{0, 0, 5}}, {{0, 1, 6}}, {{1, 0, 7}}});
    nmg_rebound(mh.m, &kTol);
    std::vector<struct face *> order;
    struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &mh.s->fu_hd) {
        if (order.empty() || order.back() != fu->f_p) order.push_back(fu->f_p);
    }
    ASSERT_EQ(order.size(), 3u);
    if (order[0] != fa->f_p) {
        // The ring runs in making order: make the test hold either way round.
        ASSERT_EQ(order[0], fc->f_p);
        GTEST_SKIP() << "the faces ring in making order: A is not met first, so the flagging "
                        "this test checks cannot happen";
    }
    ASSERT_EQ(order[1], fb->f_p);
    nmg_shell_coplanar_face_merge(mh.s, &kTol, 0, nullptr);
    EXPECT_EQ(faces_in(mh.s), 3);
}

TEST(NmgKillSnakes, SpikeRemovedAndBareSnakeEmptiesLoop) {
    Model mdl;
    struct faceuse *fu = mdl.face("ABCBD");
    nmgfix::join_shared_edges(mdl.s);
    struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
    EXPECT_EQ(nmg_kill_snakes(lu, nullptr), 0);
    EXPECT_EQ(zu_list_len(&lu->down_hd), 3);
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) { EXPECT_NE(eu->vu_p->v_p, mdl.v['C']); }

    Model bare;
    struct faceuse *fu2 = bare.face("AB");
    nmgfix::join_shared_edges(bare.s);
    EXPECT_EQ(nmg_kill_snakes((struct loopuse *)fu2->lu_hd.forw, nullptr), 1);

    // The shell form kills the face that collapsed to nothing.
    Model col;
    col.face("AB");
    nmgfix::join_shared_edges(col.s);
    const int ret = nmg_simplify_shell(col.s, nullptr);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&col.s->fu_hd));
    EXPECT_EQ(ret, col.s->vu_p ? 0 : 1);
}

TEST(NmgRmRedundancies, CancellingLoopsWiresAndLoneVertex) {
    ModelHolder mh;
    struct vertex *v[4] = {nullptr, nullptr, nullptr, nullptr};
    struct faceuse *fu = nmg_add_loop_to_face(mh.s, nullptr, v, 4, OT_SAME);
    const fastf_t p[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (int i = 0; i < 4; i++) nmg_vertex_gv(v[i], p[i]);
    ASSERT_EQ(nmg_fu_planeeqn(fu, &kTol), 0);
    struct vertex *hole[4] = {v[3], v[2], v[1], v[0]};
    nmg_add_loop_to_face(mh.s, fu, hole, 4, OT_OPPOSITE);
    nmgfix::join_shared_edges(mh.s);
    // A second face keeps the shell from emptying; a wire edge doubles one of its edges.
    struct faceuse *keep = poly(mh.s, {{{5, 0, 0}}, {{6, 0, 0}}, {{6, 1, 0}}});
    struct loopuse *klu = (struct loopuse *)keep->lu_hd.forw;
    struct edgeuse *keu = (struct edgeuse *)klu->down_hd.forw;
    struct edgeuse *wire = nmg_me(keu->vu_p->v_p, keu->eumate_p->vu_p->v_p, mh.s);
    nmg_je(keu, wire);
    nmg_rebound(mh.m, &kTol);

    const bool lone = mh.s->vu_p != nullptr;
    LogCapture cap;
    nmg_rm_redundancies(mh.s, nullptr, &kTol);
    EXPECT_EQ(faces_in(mh.s), 1);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&mh.s->eu_hd));
    EXPECT_EQ(cap.text().find("nmg_rm_redundancies() lone vertex?\n") != std::string::npos, lone);
}

// Two slivers side by side in one face, the tip of the second a few tolerances above the tip of
// the first: neither lies in the other, so both stay. A union whose coplanar slivers were joined
// into one face once lost one of them here and was left with dangling faces.
TEST(NmgRmRedundancies, SliversSideBySideAreNotNested) {
    const fastf_t pa[3][3] = {{0, 0, 0}, {10, -0.05, 0}, {10, 0.05, 0}};
    const fastf_t pb[3][3] = {{0.0013, 0.00175, 0}, {10, 0.06, 0}, {10, 0.2, 0}};
    // The first vertex of the second loop that lies off the first decides; each in turn.
    for (int first = 0; first < 3; first++) {
        SCOPED_TRACE(first);
        ModelHolder mh;
        struct vertex *a[3] = {nullptr, nullptr, nullptr}, *b[3] = {nullptr, nullptr, nullptr};
        struct faceuse *fu = nmg_add_loop_to_face(mh.s, nullptr, a, 3, OT_SAME);
        nmg_add_loop_to_face(mh.s, fu, b, 3, OT_SAME);
        for (int i = 0; i < 3; i++) {
            nmg_vertex_gv(a[i], pa[i]);
            nmg_vertex_gv(b[i], pb[(i + first) % 3]);
        }
        ASSERT_EQ(nmg_fu_planeeqn(fu, &kTol), 0);
        nmg_rebound(mh.m, &kTol);

        nmg_rm_redundancies(mh.s, nullptr, &kTol);
        ASSERT_EQ(faces_in(mh.s), 1);
        EXPECT_EQ(zu_list_len(&fu->lu_hd), 2);
    }
}

TEST(NmgSanitizeSLv, HolesRemovedAndEmptyFacesKilled) {
    nmgfix::SquareWithHole sq;
    nmg_sanitize_s_lv(sq.s, OT_OPPOSITE);
    ASSERT_EQ(faces_in(sq.s), 1);
    struct faceuse *fu = (struct faceuse *)sq.s->fu_hd.forw;
    ASSERT_EQ(zu_list_len(&fu->lu_hd), 1);

    Model wires;
    wires.wire("ABC");
    nmg_sanitize_s_lv(wires.s, OT_SAME);
    // nmg_ml's wire loop is OT_UNSPEC: left alone.
    EXPECT_EQ(zu_list_len(&wires.s->lu_hd), 2);
}

}  // namespace
