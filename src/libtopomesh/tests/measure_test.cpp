// Face geometry and geometric queries: loop and face planes, areas, bounding-box refresh, NURBS
// face evaluation, left vectors and edge frames, loop sense, coincident lines, the nearest edge
// to a projected point and the vertex at a point.
#include <gtest/gtest.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_mk.h>
#include <zn/mat.h>
#include <zn/vmath.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"

namespace {

using nmgtest::fmt;
using nmgtest::LogCapture;
using nmgtest::Model;
using Pt = std::array<fastf_t, 3>;

// Its dist is 0.0005, which the 0.00025 pad and the dist_sq of 2.5e-07 expected further down bear
// out. The near and far points in the tests are chosen to fall on either side of that distance.
const zn_tol kTol = ZN_TOL_INIT_STD;

// Passing eps = 0 turns this into an exact comparison, which the tests use for sentinels, zeroed
// results and boxes. The default of 1e-12 leaves room for rounding in computed directions.
void expect_vec(const fastf_t *got, fastf_t x, fastf_t y, fastf_t z, fastf_t eps = 1e-12) {
    EXPECT_NEAR(got[0], x, eps);
    EXPECT_NEAR(got[1], y, eps);
    EXPECT_NEAR(got[2], z, eps);
}

// The first three numbers are the normal N and the fourth is the distance d, so a point p lies on
// the plane when N . p = d. Reversing a plane therefore negates all four: (0, 0, 1, 5) and (0, 0,
// -1, -5) hold the same points.
void expect_plane(const fastf_t *got, fastf_t a, fastf_t b, fastf_t c, fastf_t d,
                  fastf_t eps = 1e-12) {
    expect_vec(got, a, b, c, eps);
    EXPECT_NEAR(got[3], d, eps);
}

// Gives the distinct letters of `labels`, in order of first appearance, the points `pts`.
void place_all(Model &mdl, const std::string &labels, const std::vector<Pt> &pts) {
    // Collects each letter once, so that a loop returning to a vertex, such as "abcb", needs three
    // points and not four.
    std::string seen;
    for (char c : labels) {
        if (seen.find(c) == std::string::npos) seen += c;
    }
    // A failed ASSERT returns from place_all alone. The calling helper still goes on and hands
    // back a face or loop whose vertices may lack points.
    ASSERT_EQ(seen.size(), pts.size());
    for (size_t i = 0; i < seen.size(); i++) {
        // A vertex that already has a point keeps it, so a later loop that reuses a letter cannot
        // move the vertex, and the point given for it there is ignored.
        if (!mdl.v[seen[i]]->vg_p) nmg_vertex_gv(mdl.v[seen[i]], pts[i].data());
    }
}

// A face over `labels` with the given points (one per new letter); faceuse OT_SAME.
struct faceuse *poly_face(Model &mdl, const std::string &labels, const std::vector<Pt> &pts) {
    struct faceuse *fu = mdl.face(labels);
    place_all(mdl, labels, pts);
    return fu;
}

// A wire loop over `labels` with the given points.
struct loopuse *poly_wire(Model &mdl, const std::string &labels, const std::vector<Pt> &pts) {
    struct loopuse *lu = mdl.wire(labels);
    place_all(mdl, labels, pts);
    return lu;
}

// The list must hold at least one loopuse: with an empty list, forw would lead back to the list
// head and the cast would yield a bogus loopuse.
struct loopuse *first_lu(struct faceuse *fu) {
    return (struct loopuse *)fu->lu_hd.forw;
}

// Use this on loops made of edges only. The down_hd of a vertex loop holds a vertexuse instead,
// and the tests with such loops cast to that type themselves.
struct edgeuse *first_eu(struct loopuse *lu) {
    return (struct edgeuse *)lu->down_hd.forw;
}

// Moves the wire loop lu (and its mate) into fu (and fu's mate) as an inner loop of the given
// orientation, the mate's loopuse taking the same orientation.
void move_loop_into_face(struct loopuse *lu, struct faceuse *fu, int orientation) {
    struct loopuse *mate = lu->lumate_p;
    // Both uses must leave the shell's wire list before they join the faceuse lists, because a
    // link can sit in one list at a time. The parent pointers are changed afterwards to match the
    // new lists.
    zu_list_dequeue(&lu->l);
    zu_list_dequeue(&mate->l);
    zu_list_insert(&fu->lu_hd, &lu->l);
    zu_list_insert(&fu->fumate_p->lu_hd, &mate->l);
    lu->up.fu_p = fu;
    mate->up.fu_p = fu->fumate_p;
    lu->orientation = orientation;
    mate->orientation = orientation;
}

// Counter-clockwise seen from +z, with sides of 2, so the area is 4 and the plane is (0, 0, 1, 5).
// The z of 5 keeps the plane off the origin, so a wrong sign in the distance shows up.
const std::vector<Pt> kSquareZ5 = {{{0, 0, 5}}, {{2, 0, 5}}, {{2, 2, 5}}, {{0, 2, 5}}};

/* ---- Loop planes ---- */

TEST(NmgLoopPlane, SquareAtZ5HasAreaFourAndItsPlaneByEveryMethod) {
    Model mdl;
    struct loopuse *lu = first_lu(poly_face(mdl, "abcd", kSquareZ5));
    plane_t pl;
    // The same plane variable is reused for the three methods. Each expect_plane follows its own
    // call directly, so it checks what that call wrote, given that the previous result has already
    // been checked.
    EXPECT_DOUBLE_EQ(nmg_loop_plane_area(lu, pl), 4.0);
    expect_plane(pl, 0, 0, 1, 5);
    nmg_loop_plane_newell(lu, pl);
    expect_plane(pl, 0, 0, 1, 5);
    EXPECT_NEAR(nmg_loop_plane_area2(lu, pl, &kTol), 4.0, 1e-12);
    expect_plane(pl, 0, 0, 1, 5);

    // The mate runs the other way round: the normal follows the edgeuse order.
    EXPECT_DOUBLE_EQ(nmg_loop_plane_area(lu->lumate_p, pl), 4.0);
    // With the normal at -z, a vertex at z = 5 gives N . p = -5, so the distance changes sign
    // along with the normal while the area stays positive.
    expect_plane(pl, 0, 0, -1, -5);
    nmg_loop_plane_newell(lu->lumate_p, pl);
    expect_plane(pl, 0, 0, -1, -5);
}

TEST(NmgLoopPlane, OppositeLoopuseGetsTheNegatedNewellPlane) {
    Model mdl;
    struct loopuse *lu = first_lu(poly_face(mdl, "abcd", kSquareZ5));
    // Only the flag changes; the edgeuses keep their order. The negated plane that follows can
    // therefore come from nothing but the orientation.
    lu->orientation = OT_OPPOSITE;
    plane_t pl;
    nmg_loop_plane_newell(lu, pl);
    expect_plane(pl, 0, 0, -1, -5);
    // The fan of cross products ignores the orientation.
    nmg_loop_plane_area(lu, pl);
    expect_plane(pl, 0, 0, 1, 5);
}

// These loops enclose nothing, though each fails differently: no spread across a line, too few
// edgeuses, or edges walked out and back. The long crack has ten points and 10 + 8 = 18 edgeuses,
// which puts it beyond the sixteen that the crack test treats in its own way.
TEST(NmgLoopPlane, DegenerateLoopsHaveNoPlaneOrArea) {
    struct Case {
        const char *name;
        std::string labels;
        std::vector<Pt> pts;
    };
    const Case cases[] = {
        {"three collinear points", "abc", {{{0, 0, 0}}, {{1, 0, 0}}, {{2, 0, 0}}}},
        {"two edgeuses", "ab", {{{0, 0, 0}}, {{1, 0, 0}}}},
        {"crack", "abcb", {{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}}},
        {"crack of eighteen edgeuses",
         "abcdefghijihgfedcb",
         {{{0, 0, 0}},
          {{1, 0, 0}},
          {{2, 1, 0}},
          {{3, 1, 1}},
          {{4, 0, 1}},
          {{5, 2, 0}},
          {{6, 2, 2}},
          {{7, 0, 0}},
          {{8, 1, 0}},
          {{9, 3, 3}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Model mdl;
        struct loopuse *lu = first_lu(poly_face(mdl, c.labels, c.pts));
        // The sevens are sentinels. Finding exact zeros afterwards shows that the plane was
        // overwritten and not merely left alone.
        plane_t pl = {7, 7, 7, 7};
        // The two functions report failure differently: nmg_loop_plane_area returns -1, while
        // nmg_loop_plane_area2 returns 0. A caller that swaps one for the other has to change its
        // test as well.
        EXPECT_EQ(nmg_loop_plane_area(lu, pl), -1.0);
        EXPECT_EQ(nmg_loop_plane_area2(lu, pl, &kTol), 0.0);
        expect_plane(pl, 0, 0, 0, 0, 0);
    }
}

TEST(NmgLoopPlane, RegularPolygonOfAnySizeHasItsAreaAndPlane) {
    // The crack test reads loops of up to sixteen edgeuses in a way of its own; shorter and
    // longer loops must both agree with the geometry. Radius 3 about (1, -1, 2) in the plane
    // z = 2, counter-clockwise.
    for (int sides : {3, 16, 17, 40}) {
        SCOPED_TRACE(sides);
        Model mdl;
        std::string labels;
        std::vector<Pt> pts;
        for (int i = 0; i < sides; i++) {
            // Forty sides need the characters from 'A' (65) to 'h' (104). They run through some
            // punctuation, which does no harm because a label merely has to be distinct.
            labels += (char)('A' + i);
            const fastf_t a = 2.0 * M_PI * i / sides;
            pts.push_back({{1 + 3 * std::cos(a), -1 + 3 * std::sin(a), 2}});
        }
        struct faceuse *fu = poly_face(mdl, labels, pts);
        struct loopuse *lu = first_lu(fu);
        plane_t pl;
        // A regular polygon of n sides and radius r has the area n * r * r * sin(2 pi / n) / 2.
        // With r = 3 a triangle gives 0.5 * 3 * 9 * 0.8660 = 11.69, and forty sides come close to
        // the circle's 28.27.
        EXPECT_NEAR(nmg_loop_plane_area(lu, pl), 0.5 * sides * 9 * std::sin(2 * M_PI / sides),
                    1e-12);
        expect_plane(pl, 0, 0, 1, 2);
        nmg_loop_plane_newell(lu, pl);
        expect_plane(pl, 0, 0, 1, 2);
        nmg_loop_plane_newell(first_lu(fu->fumate_p), pl);
        expect_plane(pl, 0, 0, -1, -2);
        EXPECT_EQ(nmg_calc_face_g(fu, nullptr), 0);
        expect_plane(fu->f_p->g.plane_p->N, 0, 0, 1, 2);
    }
}

TEST(NmgLoopPlane, VertexLoopAndCrackGiveAZeroNewellPlane) {
    Model mdl;
    struct loopuse *vlu = nmg_mlv(&mdl.s->l.magic, nullptr, OT_SAME);
    // The child of a vertex loop is a vertexuse, hence this cast in place of first_eu.
    nmg_vertex_g(((struct vertexuse *)vlu->down_hd.forw)->v_p, 1, 2, 3);
    plane_t pl = {7, 7, 7, 7};
    nmg_loop_plane_newell(vlu, pl);
    expect_plane(pl, 0, 0, 0, 0, 0);
    EXPECT_EQ(nmg_loop_plane_area(vlu, pl), -1.0);

    struct loopuse *crack = first_lu(poly_face(mdl, "xy", {{{0, 0, 0}}, {{1, 1, 1}}}));
    // Sentinels are put back because the previous check left the plane at zero, and a call that
    // wrote nothing would otherwise pass.
    HSETALL(pl, 7.0);
    nmg_loop_plane_newell(crack, pl);
    expect_plane(pl, 0, 0, 0, 0, 0);
}

TEST(NmgLoopPlane, MissingPointLeavesThePlaneZero) {
    Model mdl;
    // The face is made without poly_face so that vertex c stays without a point. A single missing
    // point is enough to make all three functions give their failure result.
    struct faceuse *fu = mdl.face("abc");
    nmg_vertex_g(mdl.v['a'], 0, 0, 0);
    nmg_vertex_g(mdl.v['b'], 1, 0, 0);
    plane_t pl = {7, 7, 7, 7};
    nmg_loop_plane_newell(first_lu(fu), pl);
    expect_plane(pl, 0, 0, 0, 0, 0);
    EXPECT_EQ(nmg_loop_plane_area(first_lu(fu), pl), -1.0);
    EXPECT_EQ(nmg_loop_plane_area2(first_lu(fu), pl, &kTol), 0.0);
}

TEST(NmgLoopPlane, NewellDistanceIsTheMiddleOfTheSpread) {
    // A slightly warped quadrilateral: the distance sits halfway between the extreme vertices.
    Model mdl;
    // The diagonals are (1, 1, 0) and (-1, 1, 0), whose cross product is (0, 0, 2), so the normal
    // is +z. The vertices then lie at distances 0 and 0.2, and the plane has to sit at 0.1.
    struct loopuse *lu =
        first_lu(poly_face(mdl, "abcd", {{{0, 0, 0}}, {{1, 0, 0.2}}, {{1, 1, 0}}, {{0, 1, 0.2}}}));
    plane_t pl;
    nmg_loop_plane_newell(lu, pl);
    fastf_t lo = 1e9, hi = -1e9;
    for (char c : std::string("abcd")) {
        const fastf_t d = VDOT(pl, mdl.v[c]->vg_p->coord);
        lo = std::fmin(lo, d);
        hi = std::fmax(hi, d);
    }
    EXPECT_NEAR(pl[3], (lo + hi) / 2, 1e-12);
    EXPECT_NEAR(MAGNITUDE(pl), 1.0, 1e-12);
}

TEST(NmgLoopPlane, Area2OfTinyCoordinatesIsMeasuredUnscaled) {
    // Coordinates of about 1e-6: the working copy is scaled by 1/dist, the answer is not.
    Model mdl;
    struct loopuse *lu =
        first_lu(poly_face(mdl, "abc", {{{1e-6, 1e-6, 0}}, {{3e-6, 1e-6, 0}}, {{1e-6, 3e-6, 0}}}));
    plane_t pl;
    // Both legs are 2e-6 long, so the area is 2e-6 * 2e-6 / 2 = 2e-12. The allowed error of 1e-20
    // has to be this small, since the usual 1e-12 would nearly accept an area of zero.
    EXPECT_NEAR(nmg_loop_plane_area2(lu, pl, &kTol), 2e-12, 1e-20);
    expect_vec(pl, 0, 0, 1);
}

/* ---- Loop sense ---- */

TEST(NmgLoopIsCcw, SenseAboutTheGivenNormal) {
    Model mdl;
    struct loopuse *lu =
        first_lu(poly_face(mdl, "abcd", {{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}, {{0, 1, 0}}}));
    const plane_t up = {0, 0, 1, 0}, down = {0, 0, -1, 0};
    // The result flips with the normal and flips with the direction of the loopuse, so changing
    // both brings back 1. The four calls cover each combination.
    EXPECT_EQ(nmg_loop_is_ccw(lu, up, &kTol), 1);
    EXPECT_EQ(nmg_loop_is_ccw(lu, down, &kTol), -1);
    EXPECT_EQ(nmg_loop_is_ccw(lu->lumate_p, up, &kTol), -1);
    EXPECT_EQ(nmg_loop_is_ccw(lu->lumate_p, down, &kTol), 1);

    // The capture is made after the four calls above, so that the text compared below is the
    // single line of one more call.
    LogCapture log(NMG_DEBUG_BASIC);
    nmg_loop_is_ccw(lu, up, &kTol);
    EXPECT_EQ(log.text(), fmt("nmg_loop_is_ccw(lu=%p) ret=1\n", (void *)lu));
}

TEST(NmgLoopIsCcw, LoopSmallerThanTheToleranceHasNoSense) {
    Model mdl;
    // Area 1e-8, below dist_sq = 2.5e-7.
    struct loopuse *lu = first_lu(
        poly_face(mdl, "abcd", {{{0, 0, 0}}, {{1e-4, 0, 0}}, {{1e-4, 1e-4, 0}}, {{0, 1e-4, 0}}}));
    const plane_t up = {0, 0, 1, 0};
    LogCapture log(NMG_DEBUG_CLASSIFY);
    EXPECT_EQ(nmg_loop_is_ccw(lu, up, &kTol), 0);
    // Fragments are searched for separately so that neither the computed area printed between them
    // nor the rest of the loop dump is fixed by the test.
    EXPECT_NE(log.text().find("nmg_loop_is_ccw: Loop area ("), std::string::npos);
    EXPECT_NE(log.text().find(") is less than tol->dist_sq (2.5e-07)\n"), std::string::npos);
    EXPECT_NE(log.text().find(fmt(" LOOPUSE %p", (void *)lu)), std::string::npos);
}

/* ---- Face planes ---- */

TEST(NmgCalcFacePlane, SingleLoopFaceTakesItsNewellPlane) {
    Model mdl;
    struct faceuse *fu = poly_face(mdl, "abc", {{{1, 0, 0}}, {{0, 1, 0}}, {{0, 0, 1}}});
    plane_t pl;
    ASSERT_EQ(nmg_calc_face_plane(fu, pl, nullptr), 0);
    // The three points satisfy x + y + z = 1. Dividing by the normal's length sqrt(3) gives 0.577
    // for each component and for the distance too.
    const fastf_t k = 1 / std::sqrt(3.0);
    expect_plane(pl, k, k, k, k);

    ASSERT_EQ(nmg_calc_face_g(fu, nullptr), 0);
    ASSERT_NE(fu->f_p->g.plane_p, nullptr);
    expect_plane(fu->f_p->g.plane_p->N, k, k, k, k);
}

TEST(NmgCalcFacePlane, FaceThroughTheOriginNotOnAnAxisPlaneFails) {
    // The plane x + y = 0, a face of two loops: the moment matrix is singular.
    Model mdl;
    struct faceuse *fu =
        poly_face(mdl, "abcd", {{{0, 0, 0}}, {{4, -4, 0}}, {{4, -4, 4}}, {{0, 0, 4}}});
    // The second loop matters: a face with a single loop takes its Newell plane, as the test above
    // shows, and would never reach the matrix. For a plane through the origin N . p = 0 at each
    // vertex, so N itself is sent to zero by the sum of the p p^T products and no unique solution
    // exists.
    struct loopuse *hole = poly_wire(mdl, "efg", {{{1, -1, 1}}, {{2, -2, 2}}, {{2, -2, 1}}});
    move_loop_into_face(hole, fu, OT_OPPOSITE);

    plane_t pl;
    LogCapture log;
    EXPECT_EQ(nmg_calc_face_plane(fu, pl, nullptr), 1);
    // rfind with position 0 can match only at the start of the text, so a result of 0 means that
    // the message begins with this line. More output, such as the vertex list, may follow it.
    EXPECT_EQ(log.text().rfind(
                  fmt("nmg_calc_face_plane: Cannot calculate plane for fu %p\n", (void *)fu), 0),
              0u);
    // Four outer vertices and three of the inner loop make seven, which shows that the fit
    // gathered points from both loops.
    EXPECT_NE(log.text().find("\n7 verts\n"), std::string::npos);

    // The face geometry stays as it was.
    EXPECT_EQ(nmg_calc_face_g(fu, nullptr), 1);
    // poly_face gives no face geometry, so a null pointer here means that the failed call attached
    // nothing.
    EXPECT_EQ(fu->f_p->g.plane_p, nullptr);
}

TEST(NmgCalcFacePlane, AxisPlaneThroughTheOriginFollowsTheFirstLoop) {
    struct Case {
        const char *name;
        std::string outer;
        fastf_t expect_x;
    };
    const Case cases[] = {{"counter-clockwise about +x", "abcd", 1.0},
                          {"clockwise about +x", "adcb", -1.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Model mdl;
        struct faceuse *fu = mdl.face(c.outer);
        // The points are assigned by "abcd" and not by c.outer, so both cases have the same
        // corners. The order in which the loop visits them is then the sole difference, and it
        // decides the sign of the normal.
        place_all(mdl, "abcd", {{{0, 0, 0}}, {{0, 4, 0}}, {{0, 4, 4}}, {{0, 0, 4}}});
        struct loopuse *hole = poly_wire(mdl, "efg", {{{0, 1, 1}}, {{0, 2, 2}}, {{0, 2, 1}}});
        move_loop_into_face(hole, fu, OT_OPPOSITE);
        plane_t pl;
        ASSERT_EQ(nmg_calc_face_plane(fu, pl, nullptr), 0);
        expect_plane(pl, c.expect_x, 0, 0, 0);
    }
}

TEST(NmgCalcFacePlane, FitUsesEveryFaceSharingThePlane) {
    // Two squares in the tilted plane z = 0.5 x + 1 share one geometry; the fit recovers it
    // and the rest of the plane from all eight vertices.
    Model mdl;
    auto z = [](fastf_t x) { return 0.5 * x + 1; };
    struct faceuse *f1 =
        poly_face(mdl, "abcd", {{{0, 0, z(0)}}, {{1, 0, z(1)}}, {{1, 1, z(1)}}, {{0, 1, z(0)}}});
    struct faceuse *f2 =
        poly_face(mdl, "efgh", {{{5, 5, z(5)}}, {{6, 5, z(6)}}, {{6, 6, z(6)}}, {{5, 6, z(5)}}});
    // The plane z = 0 does not fit the squares and need not. It gives each face a geometry, which
    // nmg_jfg requires in order to join the two, and the fit then works from the vertices.
    const plane_t rough = {0, 0, 1, 0};
    nmg_face_g(f1, rough);
    nmg_face_g(f2, rough);
    nmg_jfg(f1->f_p, f2->f_p);
    ASSERT_EQ(f1->f_p->g.plane_p, f2->f_p->g.plane_p);

    struct zu_ptbl tab;
    nmg_tabulate_face_g_verts(&tab, f1->f_p->g.plane_p);
    EXPECT_EQ(tab.count, 8);
    // The caller owns the table that nmg_tabulate_face_g_verts fills and has to free it.
    zu_ptbl_free(&tab);

    plane_t pl;
    ASSERT_EQ(nmg_calc_face_plane(f1, pl, nullptr), 0);
    // The plane z = 0.5 x + 1 reads -0.5 x + z = 1, and its normal has the length sqrt(0.25 + 1) =
    // 1.118. Divided through, this is (-0.447, 0, 0.894, 0.894). The looser 1e-9 allows for the
    // rounding of a solved system.
    const fastf_t n = std::sqrt(1.25);
    expect_plane(pl, -0.5 / n, 0, 1 / n, 1 / n, 1e-9);
}

TEST(NmgCalcFacePlane, PlaneSitsInTheMiddleOfAWarpedFace) {
    Model mdl;
    struct faceuse *fu =
        poly_face(mdl, "abcd", {{{0, 0, 3}}, {{2, 0, 3.1}}, {{2, 2, 3}}, {{0, 2, 3.1}}});
    struct loopuse *hole =
        poly_wire(mdl, "efg", {{{0.5, 0.5, 3.05}}, {{0.5, 1, 3.05}}, {{1, 0.5, 3.05}}});
    move_loop_into_face(hole, fu, OT_OPPOSITE);
    plane_t pl;
    ASSERT_EQ(nmg_calc_face_plane(fu, pl, nullptr), 0);
    EXPECT_GT(pl[2], 0.99);
    fastf_t lo = 1e9, hi = -1e9;
    for (char c : std::string("abcdefg")) {
        // This is the signed distance from the plane, not from the origin, so a plane in the
        // middle of the spread has its farthest vertices at equal and opposite values.
        const fastf_t d = VDOT(pl, mdl.v[c]->vg_p->coord) - pl[3];
        lo = std::fmin(lo, d);
        hi = std::fmax(hi, d);
    }
    EXPECT_NEAR(lo, -hi, 1e-12);
}

TEST(NmgCalcFacePlane, NoUsableLoopOrNoSameUseFails) {
    Model mdl;
    struct faceuse *fu = poly_face(mdl, "abc", {{{0, 0, 0}}, {{1, 0, 0}}, {{2, 0, 0}}});
    plane_t pl;
    EXPECT_EQ(nmg_calc_face_plane(fu, pl, nullptr), 1);  // collinear: no Newell normal

    // A fresh model is needed because the letters a, b and c of the first one already stand for
    // vertices with collinear points.
    Model m2;
    struct faceuse *fu2 = poly_face(m2, "abcd", kSquareZ5);
    struct loopuse *hole = poly_wire(m2, "efg", {{{0.5, 0.5, 5}}, {{0.5, 1, 5}}, {{1, 0.5, 5}}});
    move_loop_into_face(hole, fu2, OT_OPPOSITE);
    fu2->orientation = OT_OPPOSITE;  // neither use is OT_SAME now
    LogCapture log;
    EXPECT_EQ(nmg_calc_face_plane(fu2, pl, nullptr), 1);
    EXPECT_EQ(log.text(), fmt("nmg_calc_face_plane: fu %p has no OT_SAME use\n", (void *)fu2));
}

/* ---- Areas ---- */

TEST(NmgArea, FaceWithAHoleIsOuterMinusHole) {
    Model mdl;
    struct faceuse *fu =
        poly_face(mdl, "abcd", {{{0, 0, 0}}, {{4, 0, 0}}, {{4, 4, 0}}, {{0, 4, 0}}});
    struct loopuse *hole =
        poly_wire(mdl, "efgh", {{{1, 1, 0}}, {{1, 3, 0}}, {{3, 3, 0}}, {{3, 1, 0}}});
    move_loop_into_face(hole, fu, OT_OPPOSITE);
    // The outer square measures 4 * 4 = 16 and the hole 2 * 2 = 4, which leaves 12. The shell
    // gives the same figure and not 24, although both uses of the face are in it.
    EXPECT_DOUBLE_EQ(nmg_faceuse_area(fu), 12.0);
    EXPECT_DOUBLE_EQ(nmg_shell_area(mdl.s), 12.0);  // only the OT_SAME use counts
}

TEST(NmgArea, UnknownLoopOrientationMakesTheFaceUnmeasurable) {
    Model mdl;
    struct faceuse *fu = poly_face(mdl, "abcd", kSquareZ5);
    first_lu(fu)->orientation = OT_UNSPEC;
    LogCapture log;
    EXPECT_EQ(nmg_faceuse_area(fu), -1.0);
    // The log is compared before nmg_shell_area is called, as that call measures the same face and
    // would add the message again.
    EXPECT_EQ(log.text(),
              "nmg_faceuse_area: Cannot calculate area (lu with OT_UNSPEC orientation)\n");
    // The shell leaves the face out; it does not add the -1 to its sum.
    EXPECT_EQ(nmg_shell_area(mdl.s), 0.0);
}

// A strip of 2 x quads triangles in one shell over the plane z = y / 2, quad i having the corners
// (i, 0, 0), (i + 1, 0, 0), (i + 1, 1, 0.5) and (i, 1, 0.5); each triangle has the area
// sqrt(1.25) / 2.
struct TriangleStrip {
    // Members are initialised in the order of their declaration, and each of these three uses the
    // one before it, so they must not be rearranged.
    struct model *m = nmg_mm();
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = (struct shell *)r->s_hd.forw;
    std::vector<struct faceuse *> fu;

    explicit TriangleStrip(int quads) {
        // A null slot means that the vertex is still to be made. triangle fills the slots, and
        // neighbouring triangles are passed the same ones, so they share vertices: for 50 quads
        // there are 102 vertices and 100 faces.
        std::vector<struct vertex *> bottom(quads + 1, nullptr), top(quads + 1, nullptr);
        for (int i = 0; i < quads; i++) {
            // Quad i yields fu[2i] and then fu[2i + 1], and the tests rely on this numbering. For
            // example fu[20] is the first triangle of quad 10, and fu[99] is the second one of
            // quad 49.
            triangle(&bottom[i], &bottom[i + 1], &top[i + 1]);
            triangle(&bottom[i], &top[i + 1], &top[i]);
        }
        // Points can be set only now, when the vertices exist, and the face planes below have to
        // wait for the points.
        for (int i = 0; i <= quads; i++) {
            nmg_vertex_g(bottom[i], i, 0, 0);
            nmg_vertex_g(top[i], i, 1, 0.5);
        }
        for (struct faceuse *f : fu) nmg_calc_face_g(f, nullptr);
    }
    ~TriangleStrip() { nmg_km(m); }

    // A face whose loop runs a -> b -> c, making the vertices not made yet.
    void triangle(struct vertex **a, struct vertex **b, struct vertex **c) {
        // The edges are made in the order c -> a, b -> c, a -> b. nmg_me makes a vertex for a null
        // argument, so each new one is written back to its slot before the next call; otherwise
        // the edges would not meet and the loop would not close.
        struct edgeuse *eu = nmg_me(*c, *a, s);
        if (!*c) *c = eu->vu_p->v_p;
        if (!*a) *a = eu->eumate_p->vu_p->v_p;
        eu = nmg_me(*b, *c, s);
        if (!*b) *b = eu->vu_p->v_p;
        nmg_me(*a, *b, s);
        // nmg_ml works on the wire edges lying in the shell, so each triangle is turned into a
        // loop and a face before the edges of the next one are made.
        fu.push_back(nmg_mf(nmg_ml(s)));
    }
};

TEST(NmgArea, LongShellSumsEveryFace) {
    TriangleStrip strip(50);
    // Each triangle has the area 1.118 / 2 = 0.559, so a hundred of them make 55.90; leaving one
    // out below gives 55.34.
    EXPECT_NEAR(nmg_model_area(strip.m), 100 * std::sqrt(1.25) / 2, 1e-9);
    // A face that cannot be measured is left out, wherever it lies in the shell.
    first_lu(strip.fu[70])->orientation = OT_UNSPEC;
    LogCapture log;
    EXPECT_NEAR(nmg_shell_area(strip.s), 99 * std::sqrt(1.25) / 2, 1e-9);
    EXPECT_EQ(log.text(),
              "nmg_faceuse_area: Cannot calculate area (lu with OT_UNSPEC orientation)\n");
}

TEST(NmgAreaDeath, DamagedFaceuseDeepInTheShellIsFatal) {
    TriangleStrip strip(50);
    // The damage is done to the mate of a face well inside the list, so a walk that checked just
    // the first faces, or just one use of each, would miss it.
    strip.fu[75]->fumate_p->l.magic = NMG_LOOPUSE_MAGIC;
    EXPECT_EXIT(nmg_model_area(strip.m), testing::ExitedWithCode(12), "s/b faceuse");
    EXPECT_EXIT(nmg_rebound(strip.m, &kTol), testing::ExitedWithCode(12), "s/b faceuse");
    // EXPECT_EXIT runs its statement in a child process, so this process still holds the damaged
    // model. The magic number has to be restored before the destructor hands the model to nmg_km.
    strip.fu[75]->fumate_p->l.magic = NMG_FACEUSE_MAGIC;
}

TEST(NmgArea, BoxSumsOverShellRegionAndModel) {
    const point_t mn = {0, 0, 0}, mx = {1, 2, 3};
    nmgfix::Box box(mn, mx);
    // The box has sides 1, 2 and 3. This face is the 1 by 2 one, and the whole surface is 2 * (2 +
    // 3 + 6) = 22.
    EXPECT_DOUBLE_EQ(nmg_faceuse_area(box.fu[0]), 2.0);
    EXPECT_DOUBLE_EQ(nmg_shell_area(box.s), 22.0);
    EXPECT_DOUBLE_EQ(nmg_region_area(box.r), 22.0);
    EXPECT_DOUBLE_EQ(nmg_model_area(box.m), 22.0);

    struct model *empty = nmg_mm();
    EXPECT_EQ(nmg_model_area(empty), 0.0);
    nmg_km(empty);
}

/* ---- Bounding boxes ---- */

TEST(NmgRebound, EveryBoxFollowsAMovedVertex) {
    nmgfix::Box box;
    box.v[6]->vg_p->coord[0] = 2;
    box.v[6]->vg_p->coord[1] = 3;
    box.v[6]->vg_p->coord[2] = 4;
    nmg_rebound(box.m, &kTol);
    // Flat loops are widened by half the tolerance across their plane.
    const fastf_t pad = kTol.dist / 2;
    // The loops that meet the moved corner now extend along all three axes and get no padding, so
    // the maximum is exactly the corner. The minimum comes from the flat faces still lying at 0
    // and carries the pad on each axis.
    expect_vec(box.r->ra_p->max_pt, 2, 3, 4, 0);
    expect_vec(box.r->ra_p->min_pt, -pad, -pad, -pad, 0);
    expect_vec(box.s->sa_p->max_pt, 2, 3, 4, 0);
    struct face *top = box.fu[1]->f_p;
    expect_vec(top->max_pt, 2, 3, 4, 0);
    expect_vec(top->min_pt, 0, 0, 1, 0);
    expect_vec(first_lu(box.fu[1])->l_p->lg_p->max_pt, 2, 3, 4, 0);
    // The bottom loop is still flat at z = 0, so its box reaches 0.0005 / 2 = 0.00025 above it.
    expect_vec(first_lu(box.fu[0])->l_p->lg_p->max_pt, 1, 1, 0.00025, 0);

    point_t bmin, bmax;
    nmg_model_bb(bmin, bmax, box.m);
    expect_vec(bmin, -pad, -pad, -pad, 0);
    expect_vec(bmax, 2, 3, 4, 0);
}

// Every box of a model, in walk order: region, shells, faces, loops.
std::vector<fastf_t> all_boxes(const struct model *m) {
    // The walk follows the box pointers without testing them, so the model must have been boxed
    // before. Numbers are kept in a flat vector so that two states can be compared exactly with
    // one EXPECT_EQ.
    std::vector<fastf_t> out;
    auto add = [&](const fastf_t *mn, const fastf_t *mx) {
        out.insert(out.end(), {mn[0], mn[1], mn[2], mx[0], mx[1], mx[2]});
    };
    const struct nmgregion *r;
    ZU_LIST_FOR(r, nmgregion, &m->r_hd) {
        add(r->ra_p->min_pt, r->ra_p->max_pt);
        const struct shell *s;
        ZU_LIST_FOR(s, shell, &r->s_hd) {
            add(s->sa_p->min_pt, s->sa_p->max_pt);
            const struct faceuse *fu;
            ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
                // Faceuses are walked, not faces, so the box of a face appears once for each of
                // its uses. That does not matter as long as both snapshots are taken in the same
                // way.
                add(fu->f_p->min_pt, fu->f_p->max_pt);
                const struct loopuse *lu;
                ZU_LIST_FOR(lu, loopuse, &fu->lu_hd)
                add(lu->l_p->lg_p->min_pt, lu->l_p->lg_p->max_pt);
            }
            const struct loopuse *wlu;
            ZU_LIST_FOR(wlu, loopuse, &s->lu_hd)
            add(wlu->l_p->lg_p->min_pt, wlu->l_p->lg_p->max_pt);
        }
    }
    return out;
}

TEST(NmgRebound, SameBoxesAsBoxingEachRegionAfresh) {
    // Faces, a wire loop, a wire edge, and a second shell holding only a lone vertex.
    nmgfix::Box box;
    std::vector<struct vertex *> wv(3, nullptr);
    struct loopuse *wire = nmgfix::wire_loop(box.s, wv, {0, 1, 2});
    nmg_vertex_g(wv[0], -3, 0, 0);
    nmg_vertex_g(wv[1], -3, 2, 0);
    nmg_vertex_g(wv[2], -3, 0, 7);
    struct edgeuse *weu = nmg_me(nullptr, nullptr, box.s);
    nmg_vertex_g(weu->vu_p->v_p, 4, -1, 0);
    nmg_vertex_g(weu->eumate_p->vu_p->v_p, 5, -1, 0);
    struct shell *lone = nmg_msv(box.r);
    nmg_vertex_g(lone->vu_p->v_p, 9, 9, -9);
    ASSERT_NE(wire, nullptr);

    nmg_rebound(box.m, &kTol);
    const std::vector<fastf_t> got = all_boxes(box.m);
    // Scramble every box, then let the region operation box everything beneath it.
    struct nmgregion *r = box.r;
    VSETALL(r->ra_p->min_pt, 42.0);
    nmg_region_a(r, &kTol);
    EXPECT_EQ(got, all_boxes(box.m));
    // The wire loop lies flat in x = -3 and is widened to -3.00025, whereas y = -1 comes from the
    // wire edge and z = -9 from the lone vertex, both without a pad.
    expect_vec(r->ra_p->min_pt, -3 - kTol.dist / 2, -1, -9, 0);  // wire edges add bare points
    expect_vec(r->ra_p->max_pt, 9, 9, 7, 0);
}

TEST(NmgRebound, LongShellGetsEveryBox) {
    // The two uses of a face lie side by side in a shell as faces are made; a shell whose uses
    // were put in another order must get the same boxes.
    for (bool reordered : {false, true}) {
        SCOPED_TRACE(reordered ? "a face's first use moved to the end" : "uses as made");
        TriangleStrip strip(50);
        if (reordered) {
            // The link is taken out and put back at another place in the same shell, so the two
            // uses of this face are no longer side by side.
            zu_list_dequeue(&strip.fu[20]->l);
            zu_list_append(&strip.s->fu_hd, &strip.fu[20]->l);
        }
        // Boxes already exist when the corner is lifted, so the second call has to replace old
        // values and not just fill in new ones.
        nmg_rebound(strip.m, &kTol);
        // Lift the far top corner, shared by the last two faces, and box again.
        struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &first_lu(strip.fu[99])->down_hd) {
            fastf_t *p = eu->vu_p->v_p->vg_p->coord;
            // The corner is found by its coordinates. Raising z from 0.5 to 3 changes the boxes of
            // fu[98] and fu[99], of the shell and of the region.
            if (p[0] == 50 && p[1] == 1) p[2] = 3;
        }
        nmg_rebound(strip.m, &kTol);
        const std::vector<fastf_t> got = all_boxes(strip.m);
        VSETALL(strip.r->ra_p->min_pt, 42.0);
        nmg_region_a(strip.r, &kTol);
        EXPECT_EQ(got, all_boxes(strip.m));
        // No pad appears because each triangle is tilted and extends along all three axes.
        expect_vec(strip.s->sa_p->min_pt, 0, 0, 0, 0);
        expect_vec(strip.s->sa_p->max_pt, 50, 1, 3, 0);
        const struct face *last = strip.fu[99]->f_p;  // the second triangle of the last quad
        expect_vec(last->min_pt, 49, 0, 0, 0);
        expect_vec(last->max_pt, 50, 1, 3, 0);
        // fu[97] belongs to quad 48, which ends at x = 49 and does not touch the lifted corner, so
        // its box must still stop at z = 0.5. The same holds for fu[20], which ends at x = 11.
        expect_vec(strip.fu[97]->f_p->max_pt, 49, 1, 0.5, 0);
        expect_vec(strip.fu[20]->f_p->max_pt, 11, 1, 0.5, 0);
    }
}

TEST(NmgModelBb, RegionBoxesOrTheEmptyCorners) {
    nmgfix::Box box;
    // The region's box is set by hand to differ from the geometry, so the result shows that
    // nmg_model_bb reads the stored box.
    VSET(box.r->ra_p->min_pt, 0, 0, 0);
    VSET(box.r->ra_p->max_pt, 1, 2, 3);
    point_t bmin, bmax;
    nmg_model_bb(bmin, bmax, box.m);
    expect_vec(bmin, 0, 0, 0, 0);
    expect_vec(bmax, 1, 2, 3, 0);

    struct model *empty = nmg_mm();
    nmg_model_bb(bmin, bmax, empty);
    // These corners are inside out, the minimum above the maximum, so that the first real box or
    // point would replace both. With no region, they come back as they are, and a caller can
    // recognise an empty model by them.
    expect_vec(bmin, 1e73, 1e73, 1e73, 0);
    expect_vec(bmax, -1e73, -1e73, -1e73, 0);
    nmg_km(empty);
}

// A region made but not yet boxed is a state every builder passes through; it counts through its
// shells: a shell's box where it has one, otherwise the points of the shell's vertices.
TEST(NmgModelBb, RegionWithoutBoxCountsThroughItsShells) {
    nmgfix::Box box;
    VSETALL(box.r->ra_p->min_pt, 0);
    VSETALL(box.r->ra_p->max_pt, 1);
    struct nmgregion *fresh = nmg_mrsv(box.m);
    ASSERT_EQ(fresh->ra_p, nullptr);
    point_t bmin, bmax;

    // Just made: one shell with a vertex that has no point yet
    nmg_model_bb(bmin, bmax, box.m);
    // The vertex without a point adds nothing, so the answer is still the box of the first region.
    expect_vec(bmin, 0, 0, 0, 0);
    expect_vec(bmax, 1, 1, 1, 0);

    // A wire edge in that shell
    struct shell *wire_s = (struct shell *)fresh->s_hd.forw;
    struct edgeuse *eu = nmg_me(nullptr, nullptr, wire_s);
    nmg_vertex_g(eu->vu_p->v_p, 5, -1, 0.5);
    nmg_vertex_g(eu->eumate_p->vu_p->v_p, 6, 0, 0.5);
    nmg_model_bb(bmin, bmax, box.m);
    // The edge's points (5, -1, 0.5) and (6, 0, 0.5) lower the minimum y to -1 and raise the
    // maximum x to 6; the other limits remain those of the 0 to 1 box.
    expect_vec(bmin, 0, -1, 0, 0);
    expect_vec(bmax, 6, 1, 1, 0);

    // A face in a second shell
    struct shell *face_s = nmg_msv(fresh);
    std::vector<struct vertex *> verts(3, nullptr);
    (void)nmgfix::face_over(face_s, verts, {0, 1, 2});
    nmg_vertex_g(verts[0], -3, 0.5, 0.5);
    nmg_vertex_g(verts[1], 0.5, 4, 0.5);
    nmg_vertex_g(verts[2], 0.5, 0.5, -2);
    nmg_model_bb(bmin, bmax, box.m);
    expect_vec(bmin, -3, -1, -2, 0);
    expect_vec(bmax, 6, 4, 1, 0);

    // Once that shell has a box, the box stands for it
    nmg_shell_a(face_s, &kTol);
    // nmg_shell_a makes the box exist, and its corners are then replaced by values that do not
    // enclose the face's points. The limits -3, 4 and -2 must vanish from the result, which shows
    // that those points are no longer read.
    VSETALL(face_s->sa_p->min_pt, -0.5);
    VSETALL(face_s->sa_p->max_pt, 2);
    nmg_model_bb(bmin, bmax, box.m);
    expect_vec(bmin, -0.5, -1, -0.5, 0);
    expect_vec(bmax, 6, 2, 2, 0);
}

/* ---- NURBS faces ---- */

TEST(NmgSnurbFace, EvaluationAndNormals) {
    nmgfix::BicubicPatch patch;
    point_t p;
    nmg_snurb_fu_eval(patch.fu, 0, 0, p);
    expect_vec(p, 0, 0, 0);
    nmg_snurb_fu_eval(patch.fu, 1, 1, p);
    expect_vec(p, 1, 1, 0);
    nmg_snurb_fu_eval(patch.fu, 0.5, 0.5, p);
    expect_vec(p, 0.5, 0.5, 0.5625);  // (3/8 + 3/8)^2 of the raised inner points

    vect_t n, nm, nvu;
    nmg_snurb_fu_get_norm(patch.fu, 0.5, 0.5, n);
    // The sign is left open here. The following checks need only that the mate, or a set flip,
    // gives the exact opposite of this vector.
    EXPECT_NEAR(std::fabs(n[2]), 1.0, 1e-9);
    nmg_snurb_fu_get_norm(patch.fu->fumate_p, 0.5, 0.5, nm);
    expect_vec(nm, -n[0], -n[1], -n[2]);
    patch.fu->f_p->flip = 1;
    nmg_snurb_fu_get_norm(patch.fu, 0.5, 0.5, nm);
    expect_vec(nm, -n[0], -n[1], -n[2]);
    patch.fu->f_p->flip = 0;

    // At a corner vertexuse: its stored parameters (1, 1).
    struct edgeuse *eu = nmgfix::eu_from(patch.fu, patch.v[2]);
    nmg_snurb_fu_get_norm_at_vu(patch.fu, eu->vu_p, nvu);
    nmg_snurb_fu_get_norm(patch.fu, 1, 1, n);
    expect_vec(nvu, n[0], n[1], n[2]);
}

TEST(NmgSnurbFace, TrimLoopOrientationInParameterSpace) {
    nmgfix::BicubicPatch patch;
    struct loopuse *lu = first_lu(patch.fu);
    EXPECT_EQ(nmg_snurb_calc_lu_uv_orient(lu), OT_SAME);
    EXPECT_EQ(nmg_snurb_calc_lu_uv_orient(lu->lumate_p), OT_OPPOSITE);
}

TEST(NmgSnurbFaceDeath, MalformedFacesAndUsesAreFatal) {
    nmgfix::BicubicPatch patch;
    Model mdl;
    struct faceuse *plane_fu = poly_face(mdl, "abc", {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}});
    const plane_t pl = {0, 0, 1, 0};
    vect_t n;
    point_t p;
    EXPECT_EXIT(nmg_snurb_fu_get_norm(plane_fu, 0, 0, n), testing::ExitedWithCode(12),
                "nmg_snurb_fu_get_norm: bad face");
    // Before this line the face has no geometry at all, and after it the face has a plane. Both
    // states have to be refused, which is why the calls are placed on either side.
    nmg_face_g(plane_fu, pl);
    EXPECT_EXIT(nmg_snurb_fu_eval(plane_fu, 0, 0, p), testing::ExitedWithCode(12),
                "nmg_snurb_fu_get_norm: bad face");
    EXPECT_EXIT(nmg_snurb_calc_lu_uv_orient(first_lu(plane_fu)), testing::ExitedWithCode(12),
                "LU is not part of a SNURB face");
    struct edgeuse *eu = first_eu(first_lu(plane_fu));
    EXPECT_EXIT(nmg_snurb_fu_get_norm_at_vu(patch.fu, eu->vu_p, n), testing::ExitedWithCode(12),
                "nmg_snurb_fu_get_norm_at_vu: bad VU");
}

/* ---- Left vectors, frames and angles ---- */

// The unit square in z = 0 with plane +z on its OT_SAME faceuse.
struct UnitSquare : Model {
    struct faceuse *fu;
    struct edgeuse *eu;  // (0,0,0) -> (1,0,0)
    UnitSquare() {
        fu = poly_face(*this, "abcd", {{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}, {{0, 1, 0}}});
        const plane_t pl = {0, 0, 1, 0};
        // The left vector depends on the face normal, so a face without a plane would not do for
        // these tests.
        nmg_face_g(fu, pl);
        eu = eu_from(first_lu(fu), v['a']);
    }
};

TEST(NmgLeftvec, PointsIntoTheFaceFromBothUses) {
    UnitSquare sq;
    vect_t left;
    ASSERT_EQ(nmg_find_eu_leftvec(left, sq.eu), 0);
    // The left vector is the normal crossed with the edge direction: +z x +x = +y. For the mate
    // both factors are reversed, -z x -x, which is +y again. Setting flip reverses only the
    // normal, so both results turn to -y.
    expect_vec(left, 0, 1, 0);
    ASSERT_EQ(nmg_find_eu_leftvec(left, sq.eu->eumate_p), 0);
    expect_vec(left, 0, 1, 0);

    sq.fu->f_p->flip = 1;
    ASSERT_EQ(nmg_find_eu_leftvec(left, sq.eu), 0);
    expect_vec(left, 0, -1, 0);
    ASSERT_EQ(nmg_find_eu_leftvec(left, sq.eu->eumate_p), 0);
    expect_vec(left, 0, -1, 0);
    sq.fu->f_p->flip = 0;

    vect_t raw;
    ASSERT_EQ(nmg_find_eu_left_non_unit(raw, sq.eu), 0);
    expect_vec(raw, 0, 1, 0);
}

TEST(NmgLeftvec, NonUnitVectorKeepsTheEdgeLength) {
    Model mdl;
    struct faceuse *fu = poly_face(mdl, "abc", {{{0, 0, 0}}, {{3, 0, 0}}, {{0, 3, 0}}});
    const plane_t pl = {0, 0, 1, 0};
    nmg_face_g(fu, pl);
    vect_t raw, unit;
    struct edgeuse *eu = Model::eu_from(first_lu(fu), mdl.v['a']);
    ASSERT_EQ(nmg_find_eu_left_non_unit(raw, eu), 0);
    // The cross product of +z with the edge (3, 0, 0) is (0, 3, 0), so the edge's length is kept.
    expect_vec(raw, 0, 3, 0);
    ASSERT_EQ(nmg_find_eu_leftvec(unit, eu), 0);
    expect_vec(unit, 0, 1, 0);
}

TEST(NmgLeftvec, WireEdgeuseHasNoLeftVector) {
    Model mdl;
    struct edgeuse *eu = nmg_me(nullptr, nullptr, mdl.s);
    nmg_vertex_g(eu->vu_p->v_p, 0, 0, 0);
    nmg_vertex_g(eu->eumate_p->vu_p->v_p, 1, 0, 0);
    // The odd values show that a return of -1 leaves the output vector untouched, so callers must
    // look at the return value before using it.
    vect_t left = {7, 8, 9};
    EXPECT_EQ(nmg_find_eu_leftvec(left, eu), -1);
    EXPECT_EQ(nmg_find_eu_left_non_unit(left, eu), -1);
    expect_vec(left, 7, 8, 9, 0);
    const vect_t x = {0, 1, 0}, y = {0, 0, 1};
    // Failure is reported as -pi, a negative number, unlike the angles from 0 to 3 pi / 2 measured
    // in the next test.
    EXPECT_EQ(nmg_measure_fu_angle(eu, x, y), -3.141592653589793);

    // An edgeuse of a wire loop is no better.
    struct loopuse *lu = poly_wire(mdl, "pqr", {{{0, 0, 1}}, {{1, 0, 1}}, {{0, 1, 1}}});
    EXPECT_EQ(nmg_find_eu_leftvec(left, first_eu(lu)), -1);
}

TEST(NmgLeftvec, AngleOfTheFaceInAGivenFrame) {
    UnitSquare sq;
    struct Case {
        const char *name;
        vect_t x, y;
        double angle;
    };
    const Case cases[] = {
        {"left along x", {0, 1, 0}, {0, 0, 1}, 0.0},
        {"left along y", {0, 0, 1}, {0, 1, 0}, ZN_PI / 2},
        {"left against y", {0, 0, 1}, {0, -1, 0}, 3 * ZN_PI / 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(nmg_measure_fu_angle(sq.eu, c.x, c.y), c.angle, 1e-12);
    }
}

TEST(NmgLeftvec, ZeroLengthEdgeGivesTheZeroVector) {
    Model mdl;
    // The repeated c makes an edge that starts and ends at the same vertex, while place_all still
    // needs just three points.
    struct faceuse *fu = poly_face(mdl, "abcc", {{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}});
    const plane_t pl = {0, 0, 1, 0};
    nmg_face_g(fu, pl);
    struct edgeuse *zl = nullptr;
    struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &first_lu(fu)->down_hd) {
        if (eu->vu_p->v_p == eu->eumate_p->vu_p->v_p) zl = eu;
    }
    ASSERT_NE(zl, nullptr);
    vect_t left = {7, 8, 9};
    // A zero-length edge counts as success with a zero vector, not as -1, so a return of 0 does
    // not guarantee a usable direction.
    EXPECT_EQ(nmg_find_eu_leftvec(left, zl), 0);
    expect_vec(left, 0, 0, 0, 0);
    vect_t x, y, z;
    EXPECT_EXIT(nmg_eu_2vecs_perp(x, y, z, zl, &kTol), testing::ExitedWithCode(12),
                "nmg_eu_2vecs_perp\\(\\) start&end vertex of edge are the same!");
}

TEST(NmgLeftvec, EdgeAlongTheNormalAveragesItsNeighbours) {
    // The plane says +z, and b->c runs along +z: the neighbours a->b and c->a decide.
    Model mdl;
    struct faceuse *fu =
        poly_face(mdl, "abcd", {{{0, 0, 0}}, {{1, 0, 0}}, {{1, 0, 1}}, {{0, 0, 1e-3}}});
    const plane_t pl = {0, 0, 1, 0};
    nmg_face_g(fu, pl);
    struct edgeuse *eu = Model::eu_from(first_lu(fu), mdl.v['b']);
    vect_t left;
    LogCapture log;
    ASSERT_EQ(nmg_find_eu_leftvec(left, eu), 0);
    EXPECT_EQ(
        log.text(),
        fmt("WARNING: eu %p (0.000000 0.000000 1.000000) parallel to normal (0.000000 0.000000 "
            "1.000000)\n",
            (void *)eu));
    // Forward: c->d (-1, 0, -0.999) is too steep, d->a (0, 0, -1e-3) too; a->b (1, 0, 0) wins.
    // Backward: a->b again. Both give +z x +x = +y.
    expect_vec(left, 0, 1, 0);
}

TEST(NmgLeftvecDeath, EveryEdgeAlongTheNormalIsFatal) {
    Model mdl;
    // Two edgeuses run up and down the same vertical edge, so the search for a neighbour that is
    // not parallel to +z finds none.
    struct faceuse *fu = poly_face(mdl, "ab", {{{0, 0, 0}}, {{0, 0, 1}}});
    const plane_t pl = {0, 0, 1, 0};
    nmg_face_g(fu, pl);
    vect_t left;
    EXPECT_EXIT(nmg_find_eu_leftvec(left, first_eu(first_lu(fu))), testing::ExitedWithCode(12),
                "Cannot find edge that is not parallel to face normal!!!");
}

TEST(NmgEu2VecsPerp, FrameOfAnEdgeAlongX) {
    UnitSquare sq;
    vect_t x, y, z, want_x, want_y;
    nmg_eu_2vecs_perp(x, y, z, sq.eu, &kTol);
    expect_vec(z, 1, 0, 0);
    // Many vectors are perpendicular to the edge, so the expected x is taken from zn_vec_perp and
    // not written as numbers. Then y = z x x completes a right-handed frame.
    zn_vec_perp(want_x, z);
    expect_vec(x, want_x[0], want_x[1], want_x[2]);
    VCROSS(want_y, z, x);
    expect_vec(y, want_y[0], want_y[1], want_y[2]);
    EXPECT_NEAR(VDOT(x, z), 0.0, 1e-15);
}

TEST(NmgEu2VecsPerpDeath, EdgeShorterThanTheToleranceIsFatal) {
    Model mdl;
    // The vertices a and b are distinct but 1e-4 apart, below the 0.0005 of the tolerance. This
    // reaches the check on geometry, not the one for an edge whose two ends are the same vertex.
    struct faceuse *fu = poly_face(mdl, "abc", {{{0, 0, 0}}, {{1e-4, 0, 0}}, {{0, 1, 0}}});
    vect_t x, y, z;
    EXPECT_EXIT(nmg_eu_2vecs_perp(x, y, z, Model::eu_from(first_lu(fu), mdl.v['a']), &kTol),
                testing::ExitedWithCode(12),
                "nmg_eu_2vecs_perp\\(\\): 0-length edge \\(geometry\\)");
}

/* ---- Coincident lines ---- */

struct edgeuse *wire_edge(Model &mdl, const Pt &a, const Pt &b) {
    struct edgeuse *eu = nmg_me(nullptr, nullptr, mdl.s);
    nmg_vertex_gv(eu->vu_p->v_p, a.data());
    nmg_vertex_gv(eu->eumate_p->vu_p->v_p, b.data());
    // The edge geometry is derived from the two end points, so it has to be made after they are
    // set.
    nmg_edge_g(eu);
    return eu;
}

TEST(Nmg2EdgeuseCoincident, LinesWithinTolerance) {
    struct Case {
        const char *name;
        Pt a, b;
        int expect;
    };
    // The comparison concerns whole lines, so segments that do not overlap or that run in opposite
    // directions still count. An offset of 0.0004 lies inside the 0.0005 limit, while 0.001 at one
    // end lies outside it.
    const Case cases[] = {
        {"collinear, apart", {{2, 0, 0}}, {{3, 0, 0}}, 1},
        {"collinear, reversed", {{3, 0, 0}}, {{-2, 0, 0}}, 1},
        {"within dist", {{2, 0.0004, 0}}, {{3, 0, 0}}, 1},
        {"one end off", {{2, 0, 0}}, {{3, 0.001, 0}}, 0},
        {"parallel", {{0, 1, 0}}, {{1, 1, 0}}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Model mdl;
        struct edgeuse *eu1 = wire_edge(mdl, {{0, 0, 0}}, {{1, 0, 0}});
        struct edgeuse *eu2 = wire_edge(mdl, c.a, c.b);
        EXPECT_EQ(nmg_2edgeuse_g_coincident(eu1, eu2, &kTol), c.expect);
    }
}

TEST(Nmg2EdgeuseCoincident, SharedGeometryAnswersAtOnce) {
    Model mdl;
    struct edgeuse *eu1 = wire_edge(mdl, {{0, 0, 0}}, {{1, 0, 0}});
    struct edgeuse *eu2 = wire_edge(mdl, {{5, 5, 5}}, {{6, 7, 8}});
    // The two lines are nowhere near coincident, so after the join a result of 1 can come only
    // from the shared geometry pointer.
    nmg_jeg(eu1->g.lseg_p, eu2->g.lseg_p);
    ASSERT_EQ(eu1->g.magic_p, eu2->g.magic_p);
    EXPECT_EQ(nmg_2edgeuse_g_coincident(eu1, eu2, &kTol), 1);
}

/* ---- Nearest edge ---- */

TEST(NmgFindENearestPt2, NearestProjectedEdge) {
    Model mdl;
    struct edgeuse *low = wire_edge(mdl, {{0, 0, 0}}, {{1, 0, 0}});
    struct edgeuse *high = wire_edge(mdl, {{0, 0, 5}}, {{1, 0, 5}});
    // Projection onto (x, z), with a homogeneous scale of 2 that the division takes out again.
    const mat_t to_xz = {2, 0, 0, 0, 0, 0, 2, 0, 0, 2, 0, 0, 0, 0, 0, 2};
    struct Case {
        const char *name;
        point_t pt;
        struct edge *expect;
    };
    const Case cases[] = {
        {"near the upper edge", {0.5, 4.5, 0}, high->e_p},
        {"near the lower edge", {0.5, 0.1, 0}, low->e_p},
        {"beyond an end", {-3, 0.2, 0}, low->e_p},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nmg_find_e_nearest_pt2(&mdl.m->magic, c.pt, to_xz, nullptr, &kTol), c.expect);
    }

    // Looking down z both edges project onto one segment: the first one visited wins.
    mat_t idn;
    MAT_IDN(idn);
    const point_t on = {0.5, 0, 0};
    // The expected edge is read from the list because the order in which nmg_me files new edges is
    // not assumed. An equally near edge visited later must not replace it.
    struct edgeuse *first = (struct edgeuse *)mdl.s->eu_hd.forw;
    EXPECT_EQ(nmg_find_e_nearest_pt2(&mdl.s->l.magic, on, idn, nullptr, &kTol), first->e_p);
}

TEST(NmgFindENearestPt2, ModelWithoutEdgesHasNone) {
    Model mdl;
    mat_t idn;
    MAT_IDN(idn);
    const point_t pt = {0, 0, 0};
    EXPECT_EQ(nmg_find_e_nearest_pt2(&mdl.m->magic, pt, idn, nullptr, &kTol), nullptr);
}

/* ---- Vertex at a point ---- */

TEST(NmgFindPnt, FindsTheVertexWithinTolerance) {
    UnitSquare sq;
    // The offsets 0.0002 and 0.001 lie on either side of the 0.0005 limit.
    const point_t near_c = {1.0002, 1, 0}, far_c = {1.001, 1, 0};
    struct loopuse *lu = first_lu(sq.fu);
    struct vertexuse *vu = nmg_find_pnt_in_lu(lu, near_c, &kTol);
    ASSERT_NE(vu, nullptr);
    EXPECT_EQ(vu->v_p, sq.v['c']);
    // The result is a use, not just a vertex, and it has to belong to the loop that was searched,
    // because the same vertex also has uses in the mate loop.
    EXPECT_EQ(vu->up.eu_p->up.lu_p, lu);
    EXPECT_EQ(nmg_find_pnt_in_lu(lu, far_c, &kTol), nullptr);
    EXPECT_EQ(nmg_find_pnt_in_face(sq.fu, near_c, &kTol), vu);
    EXPECT_EQ(nmg_find_pnt_in_face(sq.fu, far_c, &kTol), nullptr);
    EXPECT_EQ(nmg_find_pnt_in_shell(sq.s, near_c, &kTol), sq.v['c']);
    EXPECT_EQ(nmg_find_pnt_in_model(sq.m, near_c, &kTol), sq.v['c']);
    EXPECT_EQ(nmg_find_pnt_in_model(sq.m, far_c, &kTol), nullptr);
}

TEST(NmgFindPnt, WireElementsAndVertexLoops) {
    Model mdl;
    struct edgeuse *eu = wire_edge(mdl, {{0, 0, 0}}, {{1, 0, 0}});
    struct loopuse *vlu = nmg_mlv(&mdl.s->l.magic, nullptr, OT_SAME);
    struct vertex *lone = ((struct vertexuse *)vlu->down_hd.forw)->v_p;
    nmg_vertex_g(lone, 5, 5, 5);
    const point_t end = {1, 0, 0}, at_lone = {5, 5, 5};
    // The point is the far end of the wire edge, whose vertex hangs on the mate, so a search
    // limited to the first edgeuse's own vertex would not find it.
    EXPECT_EQ(nmg_find_pnt_in_shell(mdl.s, end, &kTol), eu->eumate_p->vu_p->v_p);
    EXPECT_EQ(nmg_find_pnt_in_shell(mdl.s, at_lone, &kTol), lone);
    EXPECT_EQ(nmg_find_pnt_in_lu(vlu, at_lone, &kTol)->v_p, lone);
}

TEST(NmgFindPntDeath, LoopWithoutChildrenIsFatal) {
    struct loopuse lu = {};
    // The initialised list is empty and its forw points back at the head, so what is read as the
    // first child is neither a vertexuse nor an edgeuse.
    ZU_LIST_INIT(&lu.down_hd);
    const point_t pt = {0, 0, 0};
    EXPECT_EXIT(nmg_find_pnt_in_lu(&lu, pt, &kTol), testing::ExitedWithCode(12),
                "nmg_find_pnt_in_lu\\(\\) Bogus child of loop");
}

}  // namespace
