// Face triangulation: the driver's shortcuts, degenerate-loop removal and fatal checks; the
// polygon-triangulator path (outer loop choice, rebuilt faces, edge rejoining, orientation);
// whole closed shells keeping closure, area and validity; the vertex dump and loop plots.

#include <gtest/gtest.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_tri.h>
#include <zg/polygon.h>
#include <zn/vmath.h>
#include <zu/malloc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../tri/tri_private.h"
#include "nmg_fixture.h"
#include "nmg_fixtures.h"
#include "plot_fixture.h"

using nmgfix::FaceSet;
using nmgfix::Poly;
using nmgfix::Pt;
using nmgtest::LogCapture;

namespace {

// Escapes each regex metacharacter, because EXPECT_EXIT reads its message argument as a regular
// expression. "orientation. (2)" becomes "orientation\. \(2\)"; unescaped, the parentheses would
// form a group and the text with real parentheses would not match.
std::string literal(const std::string &s) {
    std::string out;
    for (char c : s) {
        if (std::string(".[]()*+?{}|^$\\").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

// A loop made of a lone vertexuse has no edge list, so the child magic is tested before down_hd is
// walked and such a loop counts as 0 edges.
int eu_count(const struct loopuse *lu) {
    if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) return 0;
    return zu_list_len(&lu->down_hd);
}

// Number of faces (OT_SAME faceuses) in the shell.
int face_count(const struct shell *s) {
    int n = 0;
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd)
    n += fu->orientation == OT_SAME;
    return n;
}

// True when every loop of every faceuse of s is an OT_SAME loop of three edges.
bool all_triangles(const struct shell *s) {
    // An empty shell also gives true, since there is no loop to fail on, so callers pair this with
    // a face count or an area.
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        const struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            if (eu_count(lu) != 3 || lu->orientation != OT_SAME) return false;
        }
    }
    return true;
}

// The faceuse normal as the triangulation sees it.
void fu_normal(const struct faceuse *fu, vect_t n) {
    // The plane belongs to the face and is shared by both faceuses. The faceuse's side and the
    // face's flip flag each reverse it, so an opposite use of a flipped face ends up with the
    // stored normal again.
    VMOVE(n, fu->f_p->g.plane_p->N);
    if (fu->orientation != OT_SAME) VREVERSE(n, n);
    if (fu->f_p->flip) VREVERSE(n, n);
}

// Every OT_SAME face of s winds (Newell) and is planed along `n`.
void expect_faces_face(const struct shell *s, const vect_t n) {
    // Two independent sources are compared with n: the stored plane, and a plane recomputed from
    // the order of the loop's vertices. A face with the right plane but reversed winding passes
    // the first test and fails the second. The dot product limit 0.999999 allows about 0.08
    // degrees.
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        if (fu->orientation != OT_SAME) continue;
        vect_t fn;
        fu_normal(fu, fn);
        EXPECT_GT(VDOT(fn, n), 0.999999);
        plane_t pl;
        // Takes the first entry of the loop list as the face's boundary, so the faces passed in
        // should carry a single edge loop, as triangulated ones do.
        nmg_loop_plane_newell((const struct loopuse *)fu->lu_hd.forw, pl);
        EXPECT_GT(VDOT(pl, n), 0.999999);
    }
}

// Extrusion of a counter-clockwise polygon in z = 0 to z = h: bottom, top, then the sides.
void extrude(const std::vector<std::array<double, 2>> &poly, double h, std::vector<Pt> &pts,
             std::vector<Poly> &faces) {
    // Bottom corner i is point i and the corner above it is point n + i; the face lists below rely
    // on this numbering.
    const int n = (int)poly.size();
    pts.clear();
    faces.clear();
    for (const auto &p : poly) pts.push_back({p[0], p[1], 0.0});
    for (const auto &p : poly) pts.push_back({p[0], p[1], h});
    Poly bottom, top;
    // The bottom runs backwards so that its normal points down, out of the solid. For a square the
    // bottom is 3 2 1 0 and the top 4 5 6 7.
    for (int i = n - 1; i >= 0; i--) bottom.push_back(i);
    for (int i = 0; i < n; i++) top.push_back(n + i);
    faces.push_back(bottom);
    faces.push_back(top);
    // Each side climbs from a bottom edge to the top edge above it. The modulus closes the ring:
    // with n = 4 and i = 3, j is 0 and the side is 3 0 4 7.
    for (int i = 0; i < n; i++) {
        const int j = (i + 1) % n;
        faces.push_back({i, j, n + j, n + i});
    }
}

// A 4 x 4 x 1 block with a 2 x 2 square hole through it: two faces with holes, eight sides.
struct Frame : FaceSet {
    // Points 0-3 and 8-11 are the outer corners at z = 0 and z = 1, points 4-7 and 12-15 the
    // hole's. Each hole loop winds against its face: the top is 8 9 10 11 but its hole 12 15 14
    // 13. The inner walls wind so that their normals point into the hole, away from the material.
    // fu[0] is the bottom and carries the first hole.
    Frame()
        : FaceSet({{0, 0, 0},
                   {4, 0, 0},
                   {4, 4, 0},
                   {0, 4, 0},
                   {1, 1, 0},
                   {3, 1, 0},
                   {3, 3, 0},
                   {1, 3, 0},
                   {0, 0, 1},
                   {4, 0, 1},
                   {4, 4, 1},
                   {0, 4, 1},
                   {1, 1, 1},
                   {3, 1, 1},
                   {3, 3, 1},
                   {1, 3, 1}},
                  {{0, 3, 2, 1},
                   {8, 9, 10, 11},
                   {0, 1, 9, 8},
                   {1, 2, 10, 9},
                   {2, 3, 11, 10},
                   {3, 0, 8, 11},
                   {4, 12, 13, 5},
                   {5, 13, 14, 6},
                   {6, 14, 15, 7},
                   {7, 15, 12, 4}},
                  nmgfix::Build::cmface, {{0, {4, 5, 6, 7}}, {1, {12, 15, 14, 13}}}) {
        // The hole loops are added after the walls: share their edges with the walls.
        nmgfix::join_shared_edges(s);
    }
};

// Two unit cubes side by side, x in [0,1] and [2,3], whose bottoms are one face of two OT_SAME
// loops: that face goes to the planar method.
struct TwoCubes : FaceSet {
    // Faces 0-5 are the first cube and 6-11 the second, each starting with its bottom, which is
    // why the merge below names fu[0] and fu[6].
    TwoCubes()
        : FaceSet({{0, 0, 0},
                   {1, 0, 0},
                   {1, 1, 0},
                   {0, 1, 0},
                   {0, 0, 1},
                   {1, 0, 1},
                   {1, 1, 1},
                   {0, 1, 1},
                   {2, 0, 0},
                   {3, 0, 0},
                   {3, 1, 0},
                   {2, 1, 0},
                   {2, 0, 1},
                   {3, 0, 1},
                   {3, 1, 1},
                   {2, 1, 1}},
                  {{0, 3, 2, 1},
                   {4, 5, 6, 7},
                   {0, 1, 5, 4},
                   {3, 7, 6, 2},
                   {0, 4, 7, 3},
                   {1, 2, 6, 5},
                   {8, 11, 10, 9},
                   {12, 13, 14, 15},
                   {8, 9, 13, 12},
                   {11, 15, 14, 10},
                   {8, 12, 15, 11},
                   {9, 10, 14, 13}}) {
        nmgfix::move_loops(fu[0], fu[6], OT_SAME);
        // The second bottom is no longer a face of its own, so its entry leaves the vector. From
        // here fu has 11 entries and fu[6] is the second cube's top.
        fu.erase(fu.begin() + 6);
    }
};

// gtest builds a new fixture object for each test, so no test sees a free list filled by another.
class TriTest : public ::testing::Test {
  protected:
    const zn_tol tol_ = nmgfix::std_tol();
    plottest::FreeList vlfree_;
};

// ---- Driver ----

TEST_F(TriTest, TriangleFacesAreLeftUntouched) {
    nmgfix::Icosphere ico(0);
    // The loop pointers are noted beforehand, so the comparison below catches a face that was
    // rebuilt into an identical triangle, which a count alone would miss.
    std::vector<struct loopuse *> loops;
    for (struct faceuse *fu : ico.fu) loops.push_back((struct loopuse *)fu->lu_hd.forw);
    LogCapture log;
    for (size_t i = 0; i < ico.fu.size(); i++) {
        EXPECT_EQ(nmg_triangulate_fu(ico.fu[i], vlfree_.get(), &tol_), 0);
        EXPECT_EQ((struct loopuse *)ico.fu[i]->lu_hd.forw, loops[i]);
        EXPECT_EQ(zu_list_len(&ico.fu[i]->lu_hd), 1);
    }
    EXPECT_EQ(face_count(ico.s), 20);
}

TEST_F(TriTest, VertexLoopBesideATriangleIsNoProblem) {
    FaceSet t({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    struct faceuse *fu = t.fu[0];
    // The null vertex argument gives the loop a new vertex of its own, so it shares nothing with
    // the triangle.
    struct loopuse *vlu = nmg_mlv(&fu->l.magic, nullptr, OT_SAME);
    EXPECT_EQ(nmg_triangulate_fu(fu, vlfree_.get(), &tol_), 0);
    EXPECT_EQ(zu_list_len(&fu->lu_hd), 2);
    // The new loop may sit at either end of the list, so both ends are accepted. With two loops in
    // the list, one of them must be it.
    EXPECT_TRUE(fu->lu_hd.forw == &vlu->l || fu->lu_hd.back == &vlu->l);
    EXPECT_EQ(NMG_LU_CHILD_MAGIC(vlu), NMG_VERTEXUSE_MAGIC);
}

TEST_F(TriTest, TwoEdgeLoopLeavesNothingAndTheShellKillsThePair) {
    nmgfix::ListBox box;
    // The extra face is hung on two existing box corners. The shell therefore gains a face but no
    // vertex, and must be a plain closed box again once that face is gone.
    nmgtest::VertexMap vm{{'a', box.v[0]}, {'b', box.v[6]}};
    struct faceuse *fu = nmgtest::face_of(box.s, "ab", vm);
    const plane_t pl = {0, 0, 1, 0};
    // Two points do not fix a plane, so the face is given one by hand.
    nmg_face_g(fu, pl);
    {
        // On its own the faceuse reports that nothing is left in it.
        nmgtest::Model other;
        struct faceuse *lone = other.face("ab");
        other.place('a', 0, 0, 0);
        other.place('b', 1, 0, 0);
        nmg_face_g(lone, pl);
        // A return of 1 tells the caller that the faceuse is now empty. The faceuse itself still
        // exists at that point, as the next check shows; removing it is left to the shell-level
        // function.
        EXPECT_EQ(nmg_triangulate_fu(lone, vlfree_.get(), &tol_), 1);
        EXPECT_TRUE(ZU_LIST_IS_EMPTY(&lone->lu_hd));
    }
    // Six box sides plus the two-edge face. After the call below the latter is gone and each side
    // has become two triangles, giving 12.
    EXPECT_EQ(face_count(box.s), 7);
    LogCapture log;  // the two-edge face's edges have no line to unbreak
    nmg_triangulate_shell(box.s, vlfree_.get(), &tol_);
    EXPECT_EQ(face_count(box.s), 12);
    EXPECT_TRUE(all_triangles(box.s));
    EXPECT_EQ(nmg_check_closed_shell(box.s, &tol_), 0);
}

TEST_F(TriTest, ShellWhoseOnlyFaceDegeneratesIsReturnedEmpty) {
    nmgtest::Model t;
    // A shell may hold a lone vertexuse. It is removed first, so that the two-edge face is all the
    // shell contains and killing that face leaves nothing.
    if (t.s->vu_p) nmg_kvu(t.s->vu_p);
    struct faceuse *fu = t.face("ab");
    t.place('a', 0, 0, 0);
    t.place('b', 1, 0, 0);
    const plane_t pl = {0, 0, 1, 0};
    nmg_face_g(fu, pl);
    LogCapture log;
    nmg_triangulate_shell(t.s, vlfree_.get(), &tol_);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&t.s->fu_hd));
    EXPECT_NE(log.text().find("nmg_triangulate_shell(): Shell contains no faceuse.\n"),
              std::string::npos);
}

TEST_F(TriTest, FatalInconsistencies) {
    struct Case {
        const char *name;
        // A plain function pointer is enough because the lambdas capture nothing; each damages the
        // box it is handed.
        void (*spoil)(nmgfix::ListBox &);
        const char *message;
    };
    // The two faceuse faults share their text apart from the closing number, so matching the whole
    // message also shows which of the two checks ended the run.
    const Case cases[] = {
        {"mate not OT_OPPOSITE",
         [](nmgfix::ListBox &b) { b.fu[0]->fumate_p->orientation = OT_SAME; },
         "nmg_triangulate_shell(): Invalid faceuse orientation. (2)\n"},
        {"faceuse OT_UNSPEC",
         [](nmgfix::ListBox &b) {
             // Both uses are changed together, so the fault lies in the orientation itself and not
             // in a mismatch between mates, which is the case above.
             b.fu[0]->orientation = OT_UNSPEC;
             b.fu[0]->fumate_p->orientation = OT_UNSPEC;
         },
         "nmg_triangulate_shell(): Invalid faceuse orientation. (1)\n"},
        {"loopuse OT_UNSPEC",
         [](nmgfix::ListBox &b) {
             struct loopuse *lu = (struct loopuse *)b.fu[0]->lu_hd.forw;
             lu->orientation = OT_UNSPEC;
             lu->lumate_p->orientation = OT_UNSPEC;
         },
         "nmg_triangulate_fu(): loopuse orientation must be OT_SAME or OT_OPPOSITE\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // EXPECT_EXIT runs the block in a child process. The spoiled box is built and abandoned
        // there, so it never reaches the next case, and the child's exit code and error output are
        // what is compared.
        EXPECT_EXIT(
            {
                nmgfix::ListBox box;
                c.spoil(box);
                zn_tol tol = nmgfix::std_tol();
                struct zu_list fl;
                ZU_LIST_INIT(&fl);
                nmg_triangulate_shell(box.s, &fl, &tol);
            },
            testing::ExitedWithCode(12), literal(c.message));
    }
}

TEST_F(TriTest, DegenerateLoopRemoval) {
    // A vertex loop and a two-edge loop go, the square stays.
    nmgtest::Model t;
    struct faceuse *fu = t.face("abcd");
    t.place('a', 0, 0, 0);
    t.place('b', 1, 0, 0);
    t.place('c', 1, 1, 0);
    t.place('d', 0, 1, 0);
    struct loopuse *square = (struct loopuse *)fu->lu_hd.forw;
    nmg_mlv(&fu->l.magic, nullptr, OT_SAME);
    // The two-edge loop joins opposite corners of the square and so adds no vertex. With the
    // vertex loop the face now has three loops, of which two are degenerate.
    struct vertex *two[2] = {t.v['a'], t.v['c']};
    nmg_add_loop_to_face(t.s, fu, two, 2, OT_OPPOSITE);
    ASSERT_EQ(zu_list_len(&fu->lu_hd), 3);
    // The messages checked below are debug output, so the capture is created with the
    // triangulation debug bit.
    LogCapture log(NMG_DEBUG_TRI);
    // The return is 0 because a usable loop remains; the pointer comparison below shows that it is
    // the original square and not a copy.
    EXPECT_EQ(nmg_triangulate_rm_degen_loopuse(fu, &tol_), 0);
    EXPECT_EQ(zu_list_len(&fu->lu_hd), 1);
    EXPECT_EQ((struct loopuse *)fu->lu_hd.forw, square);
    EXPECT_NE(log.text().find("killed single vertex loopuse"), std::string::npos);
    EXPECT_NE(log.text().find("with 2 vertices\n"), std::string::npos);
    EXPECT_NE(log.text().find("1 loopuse remain in faceuse"), std::string::npos);
}

TEST_F(TriTest, LoopVisitingAVertexTwiceIsFatal) {
    // The removal step is called directly on the figure-eight face, so no earlier stage can split
    // or reject the loop first.
    EXPECT_EXIT(
        {
            nmgfix::FigureEight f;
            zn_tol tol = nmgfix::std_tol();
            nmg_triangulate_rm_degen_loopuse(f.fu, &tol);
        },
        testing::ExitedWithCode(12),
        literal("nmg_triangulate_rm_degen_loopuse(): found duplicate vertex\n"));
}

// ---- Polygon-triangulator path ----

TEST_F(TriTest, SquareOfABoxBecomesTwoTrianglesJoinedToItsNeighbours) {
    nmgfix::ListBox box;
    vect_t n;
    // Normal and area are read before the call, because the face is replaced and box.fu[0] must
    // not be used afterwards.
    fu_normal(box.fu[0], n);
    const fastf_t area = nmg_shell_area(box.s);
    ASSERT_EQ(nmg_tri_fu_zg(box.fu[0], &tol_), 0);

    // Two new faces; every edge of theirs is shared, the diagonal between the two of them.
    std::vector<const struct faceuse *> fresh;
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &box.s->fu_hd) {
        if (fu->orientation != OT_SAME) continue;
        bool old = false;
        // Starts at 1 because side 0 is the one being replaced. Had its square survived, it would
        // count as fresh and upset the expected two.
        for (size_t i = 1; i < 6; i++) old |= fu == box.fu[i];
        if (!old) fresh.push_back(fu);
    }
    ASSERT_EQ(fresh.size(), 2u);
    int diagonal = 0;
    for (const struct faceuse *t : fresh) {
        const struct loopuse *lu = (const struct loopuse *)t->lu_hd.forw;
        ASSERT_EQ(eu_count(lu), 3);
        const struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            // An edgeuse whose radial is its own mate belongs to an edge with no other face on it,
            // which would leave a gap in the shell.
            EXPECT_NE(eu->radial_p, eu->eumate_p);
            const struct faceuse *other = nmg_find_fu_of_eu(eu->radial_p);
            // Faces are compared rather than faceuses, since the radial may lead to either use of
            // the neighbour. Each triangle meets the diagonal once, so the total is 2.
            if (other->f_p == fresh[0]->f_p || other->f_p == fresh[1]->f_p) diagonal++;
        }
        vect_t tn;
        fu_normal(t, tn);
        EXPECT_GT(VDOT(tn, n), 0.999999);
    }
    EXPECT_EQ(diagonal, 2);
    EXPECT_EQ(nmg_check_closed_shell(box.s, &tol_), 0);
    EXPECT_NEAR(nmg_shell_area(box.s), area, 1e-12);
    nmg_vmodel(box.m);
}

// A convex quadrilateral is cut without the triangulator, so it must come out exactly as the
// triangulator makes it: the same diagonal (also on a tie, four points on one circle), the same
// triangles in the same order and winding. Anything not strictly convex is left to it.
TEST(TriQuadCdt, CutsAsTheTriangulatorDoes) {
    using Quad = std::array<std::array<double, 2>, 4>;
    // The circle cases bracket a tie. (25, 0), (7, 24) and (-25, 0) lie at radius 25, and (24, -7)
    // would too, as 576 + 49 = 625. With y = -6 the sum is 612, just inside, and with y = -8 it is
    // 640, just outside, so the preferred diagonal is tested close to where it changes.
    std::vector<std::pair<std::string, Quad>> quads = {
        {"unit square", {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}},
        {"unit square, clockwise", {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}}},
        {"grid cell far out", {{{399, 249}, {400, 249}, {400, 250}, {399, 250}}}},
        {"square about the origin", {{{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}}}},
        {"rectangle", {{{0, 0}, {3, 0}, {3, 0.25}, {0, 0.25}}}},
        {"tall rectangle", {{{0.1, 0.3}, {0.2, 0.3}, {0.2, 7.9}, {0.1, 7.9}}}},
        {"diamond", {{{1, 0}, {0, 1}, {-1, 0}, {0, -1}}}},
        {"on one circle", {{{5, 0}, {3, 4}, {-5, 0}, {4, -3}}}},
        {"just inside that circle", {{{25, 0}, {7, 24}, {-25, 0}, {24, -6}}}},
        {"just outside it", {{{25, 0}, {7, 24}, {-25, 0}, {24, -8}}}},
        {"grid cell at 2^11", {{{2047, 2047}, {2048, 2047}, {2048, 2048}, {2047, 2048}}}},
        {"grid cell past 2^11", {{{2048, 2048}, {2049, 2048}, {2049, 2049}, {2048, 2049}}}},
        {"integer square far out",
         {{{-3e7, 5e7}, {-3e7 + 3, 5e7}, {-3e7 + 3, 5e7 + 3}, {-3e7, 5e7 + 3}}}},
        {"kite", {{{0, 0}, {2, -1}, {5, 0}, {2, 1}}}},
        {"trapezoid", {{{0, 0}, {4, 0}, {3, 1}, {1, 1}}}},
        {"thin sliver", {{{0, 0}, {100, 0}, {100, 1e-3}, {0, 2e-3}}}},
    };
    // Rotated squares (on one circle, but only just after rounding) and random convex ones,
    // each started at every corner and run both ways.
    for (int k = 1; k < 12; k++) {
        // The angles run from 0.13 to 1.43 radians, short of a quarter turn, so no square comes
        // back onto the axes.
        const double a = 0.13 * k, c = std::cos(a), sn = std::sin(a);
        Quad q;
        const double corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 4; i++)
            q[i] = {10 + c * corner[i][0] - sn * corner[i][1],
                    -3 + sn * corner[i][0] + c * corner[i][1]};
        quads.push_back({nmgtest::fmt("rotated square %d", k), q});
    }
    // The fixed seed makes the same quadrilaterals on each run, so a failure can be repeated by
    // its name and the exact count at the end stays valid.
    uint32_t seed = 7;
    auto rnd = [&seed]() {
        // Unsigned arithmetic wraps modulo 2^32, which is what this generator needs. The low 8
        // bits, the least random ones, are dropped, and the other 24 are scaled to the range from
        // 0 up to but not including 1.
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / double(1u << 24);
    };
    for (int k = 0; k < 200; k++) {
        double ang[4];
        for (double &x : ang) x = 2 * M_PI * rnd();
        // Points taken in order of angle around one ellipse form a convex counter-clockwise
        // quadrilateral; unsorted, the sides could cross.
        std::sort(ang, ang + 4);
        const double rx = 0.5 + 3 * rnd(), ry = 0.5 + 3 * rnd(), cx = 20 * rnd(), cy = -20 * rnd();
        Quad q;
        for (int i = 0; i < 4; i++) q[i] = {cx + rx * std::cos(ang[i]), cy + ry * std::sin(ang[i])};
        quads.push_back({nmgtest::fmt("random %d", k), q});
    }

    int decided = 0;
    for (const auto &[name, base] : quads) {
        for (int start = 0; start < 4; start++) {
            for (int dir : {1, -1}) {
                SCOPED_TRACE(nmgtest::fmt("%s, start %d, dir %d", name.c_str(), start, dir));
                point2d_t pts[4];
                for (int i = 0; i < 4; i++) {
                    // Adding 8 keeps the index from going negative. With start 0 and dir -1 the
                    // sums are 8, 7, 6, 5, giving corners 0, 3, 2, 1.
                    const auto &p = base[(size_t)((start + dir * i + 8) % 4)];
                    pts[i][0] = p[0];
                    pts[i][1] = p[1];
                }
                int mine[6] = {-1, -1, -1, -1, -1, -1};
                // A refusal is skipped here but not forgotten: the total after the loops falls
                // short if any quadrilateral was declined.
                if (nmg_tri_quad_cdt(pts, mine) != 0) continue;
                decided++;
                // Both methods number the corners by position in pts, so their triangle indices
                // can be compared directly.
                const int ring[4] = {0, 1, 2, 3};
                int *faces = nullptr, num = 0;
                ASSERT_EQ(zg_nested_poly_triangulate(&faces, &num, nullptr, nullptr, ring, 4,
                                                     nullptr, nullptr, 0, nullptr, 0, pts, 4,
                                                     TRI_CONSTRAINED_DELAUNAY),
                          0);
                // Must hold before the next line reads six indices from the array.
                ASSERT_EQ(num, 2);
                // The whole index lists are compared, so the same two triangles in another order,
                // or starting from another corner, would fail.
                EXPECT_EQ(std::vector<int>(mine, mine + 6), std::vector<int>(faces, faces + 6));
                // The triangulator allocates the array and the caller has to free it.
                zu_free(faces, "test faces");
            }
        }
    }
    // Four starts times two directions make 8 runs each: 16 listed, 11 rotated and 200 random
    // quadrilaterals give 1816.
    EXPECT_EQ(decided, 8 * (int)quads.size());  // every one of them is strictly convex

    struct Refused {
        const char *name;
        Quad q;
    };
    // Each entry breaks strict convexity in its own way: the dart turns the wrong way at (2, 1),
    // the bow tie's sides cross, three in a line has a zero turn at (1, 0), the repeated point
    // gives a side of no length, and a NaN coordinate fails to compare as greater or less.
    const Refused refused[] = {
        {"dart", {{{0, 0}, {2, 1}, {4, 0}, {2, 3}}}},
        {"bow tie", {{{0, 0}, {1, 1}, {1, 0}, {0, 1}}}},
        {"three in a line", {{{0, 0}, {1, 0}, {2, 0}, {1, 1}}}},
        {"repeated point", {{{0, 0}, {1, 0}, {1, 0}, {0, 1}}}},
        {"not a number", {{{0, 0}, {1, 0}, {NAN, 1}, {0, 1}}}},
    };
    for (const Refused &r : refused) {
        SCOPED_TRACE(r.name);
        point2d_t pts[4];
        for (int i = 0; i < 4; i++) {
            pts[i][0] = r.q[i][0];
            pts[i][1] = r.q[i][1];
        }
        int mine[6] = {-1, -1, -1, -1, -1, -1};
        EXPECT_EQ(nmg_tri_quad_cdt(pts, mine), 1);
        // The first output index still holds its starting -1, so a refusal has not begun to write
        // a result.
        EXPECT_EQ(mine[0], -1);
    }
}

TEST_F(TriTest, OuterLoopChoice) {
    struct Case {
        const char *name;
        std::vector<Pt> pts;
        Poly outer;
        int outer_orient;
        std::vector<Poly> extra;
        std::vector<int> extra_orient;
        int result;     // of nmg_tri_fu_zg
        int triangles;  // when it succeeds
        double area;    // of the result
    };
    // Legs of 6 give an area of 18 and legs of 2 an area of 2, hence the expected 18.0 - 2.0.
    const std::vector<Pt> tri_hole = {{0, 0, 0}, {6, 0, 0}, {0, 6, 0},
                                      {1, 1, 0}, {3, 1, 0}, {1, 3, 0}};
    const std::vector<Pt> two_squares = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                         {3, 0, 0}, {4, 0, 0}, {4, 1, 0}, {3, 1, 0}};
    const std::vector<Pt> big_small = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0},
                                       {1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}};
    // With v corners and h holes a polygon yields v + 2h - 2 triangles: 4 - 2 = 2 for the square,
    // 6 + 2 - 2 = 6 for the triangle with a hole and 8 + 2 - 2 = 8 for the nested squares. The
    // last two cases expect 15 = 16 - 1, so the larger loop has to serve as the boundary even when
    // it is OT_OPPOSITE or the smaller one is OT_SAME.
    const Case cases[] = {
        {"square", big_small, {0, 1, 2, 3}, OT_SAME, {}, {}, 0, 2, 16.0},
        {"triangle with a triangular hole",
         tri_hole,
         {0, 1, 2},
         OT_SAME,
         {{3, 5, 4}},
         {OT_OPPOSITE},
         0,
         6,
         18.0 - 2.0},
        {"two OT_SAME loops",
         two_squares,
         {0, 1, 2, 3},
         OT_SAME,
         {{4, 5, 6, 7}},
         {OT_SAME},
         1,
         0,
         0.0},
        {"lone triangle", {{0, 0, 0}, {6, 0, 0}, {0, 6, 0}}, {0, 1, 2}, OT_SAME, {}, {}, 1, 0, 0.0},
        {"OT_SAME loop smaller than the OT_OPPOSITE one",
         big_small,
         {4, 5, 6, 7},
         OT_SAME,
         {{0, 3, 2, 1}},
         {OT_OPPOSITE},
         0,
         8,
         15.0},
        {"OT_OPPOSITE loops only",
         big_small,
         {0, 3, 2, 1},
         OT_OPPOSITE,
         {{4, 5, 6, 7}},
         {OT_OPPOSITE},
         0,
         8,
         15.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<int, Poly>> holes;
        for (const Poly &p : c.extra) holes.push_back({0, p});
        FaceSet fs(c.pts, {c.outer}, nmgfix::Build::cmface, holes);
        struct faceuse *fu = fs.fu[0];
        // Loops take the orientations the case asks for.
        int k = 0;
        struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            // The second argument asks whether the loop is to be OT_OPPOSITE. k follows the list
            // order, so loop 0 takes outer_orient and loop k takes extra_orient[k - 1]; this
            // relies on the face keeping its loops in the order they were built.
            nmg_set_lu_orientation(
                lu, (k == 0 ? c.outer_orient : c.extra_orient[k - 1]) == OT_OPPOSITE);
            k++;
        }
        // The plane is set explicitly to face +z, because some cases list their first loop
        // clockwise and a plane taken from that winding would point down.
        const plane_t up = {0, 0, 1, 0};
        nmg_face_g(fu, up);
        const vect_t n = {0, 0, 1};
        ASSERT_EQ(nmg_tri_fu_zg(fu, &tol_), c.result);
        if (c.result != 0) {
            // When the function declines with 1, the face must keep its loops so that another
            // method can still take it.
            EXPECT_EQ(zu_list_len(&fu->lu_hd), 1 + (int)c.extra.size());
            continue;
        }
        EXPECT_EQ(face_count(fs.s), c.triangles);
        EXPECT_TRUE(all_triangles(fs.s));
        EXPECT_NEAR(nmg_shell_area(fs.s), c.area, 1e-9);
        expect_faces_face(fs.s, n);
        nmg_vmodel(fs.m);
    }
}

TEST_F(TriTest, HoleTouchingTheBoundaryAtAVertex) {
    // The shared vertex gets two point numbers; whichever method takes the face, the result must
    // be whole triangles covering the face minus the hole.
    FaceSet fs({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {1, 2, 0}, {2, 1, 0}}, {{0, 1, 2, 3}},
               nmgfix::Build::cmface, {{0, {0, 4, 5}}});
    const vect_t n = {0, 0, 1};
    // Measured before triangulating to confirm that the hole is subtracted. With corners (0, 0),
    // (1, 2) and (2, 1) its area is |1 * 1 - 2 * 2| / 2 = 1.5.
    EXPECT_NEAR(nmg_shell_area(fs.s), 16.0 - 1.5, 1e-12);
    // Goes through the driver rather than nmg_tri_fu_zg, so that a face declined by one method can
    // pass to the other.
    EXPECT_EQ(nmg_triangulate_fu(fs.fu[0], vlfree_.get(), &tol_), 0);
    EXPECT_TRUE(all_triangles(fs.s));
    EXPECT_NEAR(nmg_shell_area(fs.s), 16.0 - 1.5, 1e-9);
    expect_faces_face(fs.s, n);
    nmg_vmodel(fs.m);
}

// ---- Whole closed shells ----

TEST_F(TriTest, ClosedShellsStayClosedWithTheirArea) {
    struct Case {
        const char *name;
        // Each solid is built only when its case is reached, and the caller owns the object
        // returned.
        std::function<FaceSet *()> make;
    };
    auto extruded = [](std::vector<std::array<double, 2>> poly) {
        // The polygon is captured by value because the returned lambda runs long after extruded's
        // own argument is gone.
        return [poly]() {
            std::vector<Pt> pts;
            std::vector<Poly> faces;
            extrude(poly, 1.5, pts, faces);
            return new FaceSet(pts, faces);
        };
    };
    const Case cases[] = {
        {"cube", [] { return (FaceSet *)new nmgfix::ListBox(); }},
        {"L prism", extruded({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}})},
        {"frame with holes", [] { return (FaceSet *)new Frame(); }},
        {"extruded comb", extruded({{0, 0},
                                    {5, 0},
                                    {5, 3},
                                    {4, 3},
                                    {4, 1},
                                    {3, 1},
                                    {3, 3},
                                    {2, 3},
                                    {2, 1},
                                    {1, 1},
                                    {1, 3},
                                    {0, 3}})},
        {"icosphere", [] { return (FaceSet *)new nmgfix::Icosphere(1); }},
        // Caps of twenty edges, more than the small-face path of the rejoining takes.
        {"twenty-sided prism", extruded([] {
             std::vector<std::array<double, 2>> ring;
             for (int i = 0; i < 20; i++)
                 ring.push_back({2.0 * std::cos(M_PI * i / 10), 2.0 * std::sin(M_PI * i / 10)});
             return ring;
         }())},
        {"two cubes on one bottom face", [] { return (FaceSet *)new TwoCubes(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<FaceSet> fs(c.make());
        // The input has to be closed to begin with, otherwise the same check after triangulation
        // would say nothing about the triangulation.
        ASSERT_EQ(nmg_check_closed_shell(fs->s, &tol_), 0);
        const fastf_t area = nmg_shell_area(fs->s);
        nmg_triangulate_model(fs->m, vlfree_.get(), &tol_);
        EXPECT_TRUE(all_triangles(fs->s));
        EXPECT_EQ(nmg_check_closed_shell(fs->s, &tol_), 0);
        // The tolerance scales with the area, as the solids differ in size and rounding error
        // grows with the total.
        EXPECT_NEAR(nmg_shell_area(fs->s), area, 1e-9 * area);
        nmg_vmodel(fs->m);
    }
}

// ---- Vertex dump and loop plots ----

class TriFilesTest : public plottest::PlotDirTest {
  protected:
    const zn_tol tol_ = nmgfix::std_tol();
};

TEST_F(TriFilesTest, DumpAppendsOneLinePerEdgeuse) {
    nmgfix::ListBox box;
    ASSERT_EQ(nmg_dump_model(box.m), 0);
    // The second call shows that the dump appends: had it started the file afresh, only 48 of the
    // expected 96 lines would be there.
    ASSERT_EQ(nmg_dump_model(box.m), 0);
    std::ifstream in("nmg_vertex_dump.txt");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 2u * 12u * 4u);  // 6 faces, two uses each, four edgeuses, twice
    std::set<std::string> corners;
    for (size_t i = 0; i < lines.size(); i++) {
        size_t r, sh, f, l, e;
        double x, y, z;
        ASSERT_EQ(sscanf(lines[i].c_str(), "%zu %zu %zu %zu %zu %lf %lf %lf", &r, &sh, &f, &l, &e,
                         &x, &y, &z),
                  8)
            << lines[i];
        const size_t k = i % 48;
        EXPECT_EQ(r, 1u);
        EXPECT_EQ(sh, 1u);
        EXPECT_EQ(f, k / 4 + 1);
        EXPECT_EQ(l, 1u);
        EXPECT_EQ(e, k % 4 + 1);
        // Corners are collected as text in a set, so the many repeats of a corner collapse and a
        // box must leave exactly 8.
        corners.insert(nmgtest::fmt("%g %g %g", x, y, z));
    }
    EXPECT_EQ(corners.size(), 8u);
}

TEST_F(TriFilesTest, DumpRefusesASymbolicLink) {
    // The link carries the dump's own file name and points at nothing, so the dump meets a link
    // where it would open its file.
    ASSERT_EQ(symlink("/nonexistent_target", "nmg_vertex_dump.txt"), 0);
    EXPECT_EXIT(
        {
            nmgfix::ListBox box;
            nmg_dump_model(box.m);
        },
        testing::ExitedWithCode(12), literal("nmg_vertex_dump, open failed\n"));
}

TEST_F(TriFilesTest, LoopPlotsOnePerEdgeLoop) {
    Frame frame;
    nmg_tri_plot_fu_loops("pre", frame.fu[0]);
    const struct loopuse *outer = (const struct loopuse *)frame.fu[0]->lu_hd.forw;
    // The hole was added after the outer loop, so it is the next entry in the bottom face's loop
    // list.
    const struct loopuse *hole = (const struct loopuse *)outer->l.forw;
    const std::vector<std::string> f = files();
    ASSERT_EQ(f.size(), 2u);
    for (const struct loopuse *lu : {outer, hole}) {
        // The file names contain the addresses of the faceuse and loopuse, which change from run
        // to run, so the expected names are built from the live pointers.
        const std::string name =
            nmgtest::fmt("pre_faceuse_%p_loopuse_%p.pl", (void *)frame.fu[0], (void *)lu);
        EXPECT_TRUE(valid_plot(name)) << name;
    }
}

TEST_F(TriFilesTest, DebugBitWritesFacePlots) {
    nmgfix::ListSquareWithHole sq;
    plottest::FreeList vlfree;
    LogCapture log(NMG_DEBUG_TRI);
    nmg_triangulate_shell(sq.s, vlfree.get(), &tol_);
    int unprocessed = 0, cleaned = 0;
    for (const std::string &name : files()) {
        // rfind with position 0 can match only at the start of the name, so this is a prefix test;
        // the rest of the name varies with the addresses.
        unprocessed += name.rfind("nmg_triangulate_fu_unprocessed_faceuse_faceuse_", 0) == 0;
        cleaned +=
            name.rfind("nmg_triangulate_fu_after_cleanup_after_degen_loopuse_killed_", 0) == 0;
    }
    // One plot for the outer loop and one for the hole, at each of the two stages.
    EXPECT_EQ(unprocessed, 2);
    EXPECT_EQ(cleaned, 2);
    EXPECT_NE(log.text().find("nmg_triangulate_shell(): Triangulating NMG shell completed.\n"),
              std::string::npos);
    EXPECT_NE(log.text().find("nmg_triangulate_fu(): proceeding to triangulate face 0 0 1\n"),
              std::string::npos);
}

}  // namespace
