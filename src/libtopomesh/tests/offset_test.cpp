// Offsetting and hollowing shells, the clean-up of offset shells, and the repairs they rely on:
// faces cut against each other, crossing outer loops and holes split apart, self-crossing loops
// given a vertex at the crossing.
#include <gtest/gtest.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_fix.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_offset.h>
#include <topomesh/nmg_tab.h>
#include <zn/vmath.h>
#include <zu/ptbl.h>

#include <cmath>
#include <string>
#include <vector>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"
#include "solid_check.h"

namespace {

using nmgfix::Poly;
using nmgfix::Pt;

// Holds the tolerance and the vlfree list that the mesh calls take. googletest builds a new
// fixture for each test, so no list entries pass from one test to the next.
struct OffsetTest : ::testing::Test {
    zn_tol tol = nmgfix::std_tol();
    struct zu_list vlfree;
    // The list head must be linked to itself before any call receives it; an uninitialised head
    // has no valid links to follow.
    OffsetTest() { ZU_LIST_INIT(&vlfree); }

    // Lists the vertices below whatever structure magic_p heads. A vertex shared by several faces
    // appears once, so a box gives 8. The pointers still belong to the model and become invalid
    // when it changes.
    std::vector<struct vertex *> vertices(const uint32_t *magic_p) {
        struct zu_ptbl tab;
        // The table is not initialised here because the tabulation does that itself. Its storage
        // has to be freed afterwards, once the pointers are copied out.
        nmg_vertex_tabulate(&tab, magic_p, &vlfree);
        std::vector<struct vertex *> out;
        for (int64_t i = 0; i < tab.count; i++)
            out.push_back((struct vertex *)ZU_PTBL_GET(&tab, i));
        zu_ptbl_free(&tab);
        return out;
    }
    // Box of the vertices of s.
    void bounds(struct shell *s, point_t mn, point_t mx) {
        for (int k = 0; k < 3; k++) {
            // The box starts inverted so the first vertex replaces both limits. For a shell
            // without vertices the limits stay inverted, and a vertex without geometry must not
            // occur because vg_p is followed unchecked.
            mn[k] = 1e30;
            mx[k] = -1e30;
        }
        for (struct vertex *v : vertices(&s->l.magic)) {
            for (int k = 0; k < 3; k++) {
                mn[k] = std::fmin(mn[k], v->vg_p->coord[k]);
                mx[k] = std::fmax(mx[k], v->vg_p->coord[k]);
            }
        }
    }
    static int shell_count(struct nmgregion *r) {
        int n = 0;
        struct shell *s;
        ZU_LIST_FOR(s, shell, &r->s_hd) n++;
        return n;
    }
};

// ---- Offsetting ----

TEST_F(OffsetTest, CubeGrowsAndShrinksAlongItsNormals) {
    struct Case {
        const char *name;
        // The sign of the distance and the direction flag combine: a negative distance along the
        // normals shrinks the cube, and a negative distance against them grows it.
        fastf_t dist;
        int normal_ward;
        int approximate;
        // The expected range of every axis. The unit cube spans 0 to 1, so moving its faces out by
        // 0.1 gives -0.1 to 1.1 and moving them in gives 0.1 to 0.9.
        fastf_t lo, hi;
    };
    const Case cases[] = {
        {"out 0.1", 0.1, 1, 0, -0.1, 1.1},
        {"in by negative distance", -0.1, 1, 0, 0.1, 0.9},
        {"in by direction flag", 0.1, 0, 0, 0.1, 0.9},
        {"negative distance against normals", -0.1, 0, 0, -0.1, 1.1},
        {"approximate, planes refitted", 0.1, 1, 1, -0.1, 1.1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The extrusion replaces the shell, so each case needs a cube of its own.
        nmgfix::Box box;
        struct shell *out =
            nmg_extrude_shell(box.s, c.dist, c.normal_ward, c.approximate, &vlfree, &tol);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->r_p, box.r);
        EXPECT_EQ(shell_count(box.r), 1);
        // When the second link leads back to the list head, the model has exactly one region.
        EXPECT_EQ(box.m->r_hd.forw->forw, &box.m->r_hd) << "temporary regions are gone";
        point_t mn, mx;
        bounds(out, mn, mx);
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(mn[k], c.lo, 1e-9);
            EXPECT_NEAR(mx[k], c.hi, 1e-9);
        }
        EXPECT_EQ(solidcheck::face_count(out), 6);
        // Moving faces can leave a stored plane that disagrees with the winding of its loop, so
        // this is checked apart from the corner positions.
        EXPECT_TRUE(solidcheck::planes_follow_loops(out));
        // Zero means closed; the open box further down gives 1 for the same check.
        EXPECT_EQ(nmg_check_closed_shell(out, &tol), 0);
        nmg_vmodel(box.m);
    }
}

TEST_F(OffsetTest, CubeVolumeFollowsTheOffset) {
    for (fastf_t t : {0.1, -0.1, 0.2, -0.2, 0.3, -0.3}) {
        SCOPED_TRACE(t);
        nmgfix::Box box;
        struct shell *out = nmg_extrude_shell(box.s, t, 1, 0, &vlfree, &tol);
        ASSERT_NE(out, nullptr);
        // Both faces across an axis move by t, so the side becomes 1 + 2t: 1.2 cubed is 1.728 for
        // t = 0.1, and 0.4 cubed is 0.064 for t = -0.3. The t values must stay above -0.5, where
        // the side reaches zero.
        const double want = std::pow(1.0 + 2.0 * t, 3);
        // Dividing by the expected volume makes the tolerance relative, so the smallest cube is
        // tested as strictly as the largest.
        EXPECT_NEAR(solidcheck::signed_volume(out) / want, 1.0, 1e-9);
    }
}

TEST_F(OffsetTest, DistanceBelowToleranceLeavesShellAlone) {
    nmgfix::Box box;
    nmgtest::LogCapture log;
    // Half the tolerance is too short to move a face, and the caller gets its own shell back
    // rather than null. Code that frees or replaces the input must allow for the two pointers
    // being equal.
    EXPECT_EQ(nmg_extrude_shell(box.s, tol.dist / 2, 1, 0, &vlfree, &tol), box.s);
    EXPECT_NE(log.text().find("nmg_extrude_shell: Cannot extrude a distance less than tolerance "
                              "distance\n"),
              std::string::npos);
    point_t mn, mx;
    bounds(box.s, mn, mx);
    for (int k = 0; k < 3; k++) {
        // Compared exactly, since an untouched shell has had no arithmetic done on its
        // coordinates.
        EXPECT_EQ(mn[k], 0.0);
        EXPECT_EQ(mx[k], 1.0);
    }
}

// ---- Hollowing ----

TEST_F(OffsetTest, HollowCubeHasInwardInnerCube) {
    const point_t mn = {0, 0, 0}, mx = {2, 2, 2};
    nmgfix::Box box(mn, mx);
    nmg_hollow_shell(box.s, 0.2, 0, &vlfree, &tol);
    EXPECT_EQ(shell_count(box.r), 1);
    EXPECT_EQ(box.m->r_hd.forw->forw, &box.m->r_hd);
    struct shell *s = (struct shell *)box.r->s_hd.forw;
    // The result is left in the shell that was passed in, so the caller's pointer stays usable.
    EXPECT_EQ(s, box.s);
    EXPECT_EQ(solidcheck::face_count(s), 12);
    // The inner cube has side 2 - 2 * 0.2 = 1.6 and is wound inwards, so it counts as negative: 8
    // - 4.096 = 3.904. With the inner faces wound outwards the two volumes would add up instead.
    EXPECT_NEAR(solidcheck::signed_volume(s), 8.0 - 1.6 * 1.6 * 1.6, 1e-9);
    EXPECT_TRUE(solidcheck::planes_follow_loops(s));

    // Outer corners stay; inner corners at 0.2 and 1.8, their faces pointing into the cavity
    int outer = 0, inner = 0;
    for (struct vertex *v : vertices(&s->l.magic)) {
        const fastf_t *p = v->vg_p->coord;
        // A corner counts as outer or inner only if its three coordinates all fit that cube, so a
        // corner mixing 0.2 and 2 would be in neither count and the totals of 8 would fail.
        bool is_outer = true, is_inner = true;
        for (int k = 0; k < 3; k++) {
            is_outer = is_outer && (std::fabs(p[k]) < 1e-9 || std::fabs(p[k] - 2) < 1e-9);
            is_inner = is_inner && (std::fabs(p[k] - 0.2) < 1e-9 || std::fabs(p[k] - 1.8) < 1e-9);
        }
        outer += is_outer;
        inner += is_inner;
    }
    EXPECT_EQ(outer, 8);
    EXPECT_EQ(inner, 8);
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        // A face has two opposite uses; taking just this one tests every face once and with its
        // outward normal.
        if (fu->orientation != OT_SAME) continue;
        plane_t pl;
        ASSERT_TRUE(solidcheck::stored_plane(fu, pl));
        // Any corner of the face will do for the dot product below, so the first one of its first
        // loop is taken.
        const fastf_t *p =
            ((const struct edgeuse *)((const struct loopuse *)fu->lu_hd.forw)->down_hd.forw)
                ->vu_p->v_p->vg_p->coord;
        // The normal points away from the wall's middle (1, 1, 1) on the outside, towards it inside
        vect_t to_centre = {1 - p[0], 1 - p[1], 1 - p[2]};
        // The plane's distance tells the two cubes apart. Outer faces have 0 or 2, while inner
        // ones have 0.2 or, with the normal turned into the cavity, -1.8. The margin of 0.1 lies
        // between these values.
        const bool on_inner = std::fabs(pl[3]) > 0.1 && std::fabs(std::fabs(pl[3]) - 2) > 0.1;
        EXPECT_EQ(VDOT(pl, to_centre) > 0, on_inner);
    }
    nmg_vmodel(box.m);
}

TEST_F(OffsetTest, HollowRefusesBadThickness) {
    struct Case {
        const char *name;
        fastf_t thick;
        const char *msg;
    };
    for (const Case &c :
         {Case{"negative", -1.0, "nmg_extrude_shell: thickness less than zero not allowed"},
          Case{"zero", 0.0, "nmg_extrude_shell: thickness less than tolerance not allowed"}}) {
        SCOPED_TRACE(c.name);
        nmgfix::Box box;
        nmgtest::LogCapture log;
        // A negative thickness and a thickness below the tolerance have separate messages. The
        // call returns no status, so the log and the unchanged shell are what show the refusal.
        nmg_hollow_shell(box.s, c.thick, 0, &vlfree, &tol);
        EXPECT_NE(log.text().find(c.msg), std::string::npos) << log.text();
        EXPECT_EQ(solidcheck::face_count(box.s), 6);
        EXPECT_NEAR(solidcheck::signed_volume(box.s), 1.0, 1e-12);
        // The refusal must come without leaving a temporary region behind in the model.
        EXPECT_EQ(box.m->r_hd.forw->forw, &box.m->r_hd);
    }
}

TEST_F(OffsetTest, HollowOpenBoxBecomesAWall) {
    // A box of side 2 without its top face
    const std::vector<Pt> pts = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0},
                                 {0, 0, 2}, {2, 0, 2}, {2, 2, 2}, {0, 2, 2}};
    nmgfix::FaceSet fs(pts, {{0, 3, 2, 1}, {0, 1, 5, 4}, {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}});
    // Confirms the starting point: the shell has to be open, or the test would only repeat the
    // closed cube.
    ASSERT_EQ(nmg_check_closed_shell(fs.s, &tol), 1);
    nmg_hollow_shell(fs.s, 0.2, 0, &vlfree, &tol);
    // The shell is looked up again through its region, so the test does not depend on which shell
    // record carries the result.
    struct shell *s = (struct shell *)fs.r->s_hd.forw;
    EXPECT_EQ(shell_count(fs.r), 1);
    EXPECT_EQ(nmg_check_closed_shell(s, &tol), 0);
    // The cavity is 1.6 wide both ways but 1.8 high, from the floor at 0.2 up to the open top at
    // 2, because the missing face gets no wall: 8 - 4.608 = 3.392.
    EXPECT_NEAR(solidcheck::signed_volume(s), 8.0 - 1.6 * 1.6 * 1.8, 1e-9);
    nmg_vmodel(fs.m);
}

// ---- Clean-up ----

TEST_F(OffsetTest, CleanupKeepsPiecesOfTheAskedKind) {
    struct Case {
        const char *name;
        // 0 keeps solid pieces, 1 keeps voids and -1 keeps both. The cube's normals point
        // outwards, which makes it solid.
        int is_void;
        bool kept;
    };
    for (const Case &c :
         {Case{"solid wanted", 0, true}, Case{"either", -1, true}, Case{"void wanted", 1, false}}) {
        SCOPED_TRACE(c.name);
        nmgfix::Box box;
        struct shell *out = nmg_extrude_cleanup(box.s, c.is_void, &vlfree, &tol);
        EXPECT_EQ(out != nullptr, c.kept);
        // A piece of the wrong kind is removed from the region, not just left out of the result,
        // so box.s must not be used after the void case.
        EXPECT_EQ(shell_count(box.r), c.kept ? 1 : 0);
        EXPECT_EQ(box.m->r_hd.forw->forw, &box.m->r_hd);
        if (out) {
            EXPECT_EQ(out->r_p, box.r);
            EXPECT_NEAR(solidcheck::signed_volume(out), 1.0, 1e-12);
        }
    }
}

TEST_F(OffsetTest, CleanupSplitsLoopsThatTouchThemselves) {
    // A B C A D E: two triangles touching at A in one loop
    nmgfix::FigureEight f;
    // -1 is passed so that the pieces are kept whatever their kind and only the splitting is
    // tested.
    struct shell *out = nmg_extrude_cleanup(f.s, -1, &vlfree, &tol);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->r_p, f.r);
    EXPECT_EQ(shell_count(f.r), 1);
    int loops = 0;
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &out->fu_hd) {
        if (fu->orientation != OT_SAME) continue;
        const struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            loops++;
            // The six edge uses of the single loop must divide evenly into two closed triangles.
            EXPECT_EQ(zu_list_len(&lu->down_hd), 3);
            EXPECT_EQ(lu->orientation, OT_SAME);
            // Splitting makes a new loop on both sides of the face, so the mate's orientation has
            // to be set along with the loop's own.
            EXPECT_EQ(lu->lumate_p->orientation, OT_SAME);
        }
    }
    EXPECT_EQ(loops, 2);
    nmg_vmodel(f.m);
}

// ---- Repairs ----

TEST_F(OffsetTest, HoleInsideOuterLoopIsLeftAlone) {
    nmgfix::ListSquareWithHole f;
    const int before = solidcheck::face_count(f.s);
    nmg_fix_overlapping_loops(f.s, &vlfree, &tol);
    EXPECT_EQ(solidcheck::face_count(f.s), before);
    EXPECT_EQ(zu_list_len(&f.fu[0]->lu_hd), 2);
    // Four corners of the square and four of the hole: a ninth vertex would mean the repair had
    // found a crossing where there is none.
    EXPECT_EQ(vertices(&f.s->l.magic).size(), 8u);
}

TEST_F(OffsetTest, HolePokingOutIsSplitFromTheOuterLoop) {
    // Outer [0,4]^2, hole [3,5]^2 poking out over the corner (4,4)
    nmgfix::FaceSet f(
        {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {3, 3, 0}, {5, 3, 0}, {5, 5, 0}, {3, 5, 0}},
        {{0, 1, 2, 3}}, nmgfix::Build::cmface, {{0, {4, 7, 6, 5}}});
    nmg_fix_overlapping_loops(f.s, &vlfree, &tol);
    nmg_vmodel(f.m);

    // Crossing points (4,3) and (3,4) are shared by the new loops; one loop is the notched square
    const point_t xa = {4, 3, 0}, xb = {3, 4, 0};
    // The hole's edge along y = 3 leaves the square at x = 4, and its edge along x = 3 leaves it
    // at y = 4.
    EXPECT_NE(nmg_find_pnt_in_shell(f.s, xa, &tol), nullptr);
    EXPECT_NE(nmg_find_pnt_in_shell(f.s, xb, &tol), nullptr);
    // The parts of the hole outside the outer loop close into a loop wound against the face
    int loops = 0, notched = 0, outside = 0;
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &f.fu[0]->lu_hd) {
        loops++;
        plane_t pl;
        // Fills pl from the loop's own winding, so the sign of pl[2] tells whether the loop runs
        // with the face or against it, whatever orientation is stored.
        const fastf_t area = nmg_loop_plane_area(lu, pl);
        // The square and the hole share the area [3,4]^2, which is 1. The notched square therefore
        // keeps 16 - 1 = 15, and the part of the hole outside has 4 - 1 = 3. Adding the bool
        // counts the loops that match area, winding and orientation together.
        notched += std::fabs(area - 15.0) < 1e-9 && pl[2] > 0 && lu->orientation == OT_SAME;
        outside += std::fabs(area - 3.0) < 1e-9 && pl[2] < 0 && lu->orientation == OT_OPPOSITE;
    }
    EXPECT_EQ(loops, 2);
    EXPECT_EQ(notched, 1);
    EXPECT_EQ(outside, 1);
    EXPECT_EQ(nmg_bad_face_normals(f.s, &tol), 0);
}

TEST_F(OffsetTest, BowTieLoopGetsVertexAtItsCrossing) {
    // A -> B -> C -> D crosses itself at (1, 1)
    nmgfix::FaceSet f({{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}}, {{0, 1, 2, 3}});
    // The two halves of the bow tie cancel to a total area of zero, so the winding gives no normal
    // to derive an orientation from. Both uses are set by hand and must stay opposite.
    f.fu[0]->orientation = OT_SAME;
    f.fu[0]->fumate_p->orientation = OT_OPPOSITE;
    nmg_break_crossed_loops(f.s, &tol);
    const point_t x = {1, 1, 0};
    struct vertex *vx = nmg_find_pnt_in_shell(f.s, x, &tol);
    ASSERT_NE(vx, nullptr);
    const struct loopuse *lu = (const struct loopuse *)f.fu[0]->lu_hd.forw;
    // The crossing lies on two of the four edges, and cutting each of them in two gives 4 + 2 = 6.
    // The loop stays in one piece; only the vertex is added.
    EXPECT_EQ(zu_list_len(&lu->down_hd), 6);
    int visits = 0;
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) visits += eu->vu_p->v_p == vx;
    // Both cut edges must use the same vertex record. Two separate vertices at (1, 1) would look
    // alike but leave the loop unconnected there, and the count of 5 below would be 6.
    EXPECT_EQ(visits, 2);
    EXPECT_EQ(vertices(&f.s->l.magic).size(), 5u);
}

TEST_F(OffsetTest, SelfIntersectionSkipsNeighboursAndDistantFaces) {
    // A box: every face either shares an edge with another or lies apart from it
    nmgfix::Box box;
    // The debug flag is needed because the test reads from the log which face pairs were tried.
    nmgtest::LogCapture log(NMG_DEBUG_BASIC);
    nmg_isect_shell_self(box.s, &vlfree, &tol);
    EXPECT_EQ(log.text().find("calling nmg_isect_two_generic_faces"), std::string::npos);
    // Shows that logging was really on; without it, the absence of the other message would prove
    // nothing.
    EXPECT_NE(log.text().find("nmg_extrude_cleanup: fu="), std::string::npos);
    EXPECT_EQ(vertices(&box.s->l.magic).size(), 8u);
    EXPECT_EQ(solidcheck::face_count(box.s), 6);
    EXPECT_EQ(shell_count(box.r), 1);
}

TEST_F(OffsetTest, SelfIntersectionCutsCrossingFaces) {
    // Square in z = 0 and a square in x = 0 passing through it
    nmgfix::FaceSet f({{-1, -1, 0},
                       {1, -1, 0},
                       {1, 1, 0},
                       {-1, 1, 0},
                       {0, -0.5, -1},
                       {0, 0.5, -1},
                       {0, 0.5, 1},
                       {0, -0.5, 1}},
                      {{0, 1, 2, 3}, {4, 5, 6, 7}});
    nmgtest::LogCapture log(NMG_DEBUG_BASIC);
    nmg_isect_shell_self(f.s, &vlfree, &tol);
    EXPECT_NE(log.text().find("calling nmg_isect_two_generic_faces"), std::string::npos);
    EXPECT_EQ(shell_count(f.r), 1);
    // The faces are cut in place: they gain vertices along the crossing but neither is divided
    // into two faces.
    EXPECT_EQ(solidcheck::face_count(f.s), 2);
    // The vertical square now has vertices where it crosses z = 0
    for (fastf_t y : {-0.5, 0.5}) {
        // The vertical square spans y from -0.5 to 0.5, so its two upright edges pass z = 0 at
        // these points, both well inside the horizontal square.
        const point_t p = {0, y, 0};
        EXPECT_NE(nmg_find_pnt_in_shell(f.s, p, &tol), nullptr) << y;
    }
    nmg_vmodel(f.m);
}

}  // namespace
