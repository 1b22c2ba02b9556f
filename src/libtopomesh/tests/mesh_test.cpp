// Radial meshing: faces and shells whose edges between the same vertices are joined into one
// edge in angular order, the checks in front of the join, and the choice between two lines.
#include <gtest/gtest.h>
#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_radial.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"
#include "radial_fixture.h"

namespace {

using nmgtest::LogCapture;
using radialtest::Fins;
using radialtest::ring_angle_drops;
using radialtest::ring_faces;

// The one tolerance for the file, passed by address to each mesh, join and angle call, so two
// points judged close in one check are judged close in the next.
const zn_tol kTol = nmgfix::std_tol();

// Number of edgeuses on the ring of eu's edge: each face met brings a use and its mate.
size_t ring_uses(struct edgeuse *eu) {
    return 2 * ring_faces(eu).size();
}

// The return value counts joins of edge pairs: 1 when the two hinges are still separate edges, 0
// once they are one. The later calls with the faces in both orders show that a repeat is harmless
// and does not depend on which face comes first.
TEST(NmgMeshTwoFaces, TwoFacesOnSeparateEdgesShareOneEdge) {
    Fins f;
    struct faceuse *a = f.add(0), *b = f.add(120, true);
    struct edgeuse *ea = f.hinge(a), *eb = f.hinge(b);
    // Separate edges are the precondition of the test. If the fixture shared one edge from the
    // start, the join count would be 0 and the edge comparison below would prove nothing.
    ASSERT_NE(ea->e_p, eb->e_p);

    EXPECT_EQ(nmg_mesh_two_faces(a, b, &kTol), 1);
    EXPECT_EQ(ea->e_p, eb->e_p);
    // Two faces on one edge give 2 x 2 = 4 uses. A smaller number would mean that the edge
    // pointers agree while the radial ring does not link both faces.
    EXPECT_EQ(ring_uses(ea), 4u);
    // The two pairs now share one line
    ASSERT_NE(ea->g.magic_p, nullptr);
    EXPECT_EQ(ea->g.magic_p, eb->g.magic_p);
    nmg_vmodel(f.m);

    // Edgeuses already on one edge are not joined again
    EXPECT_EQ(nmg_mesh_two_faces(a, b, &kTol), 0);
    EXPECT_EQ(nmg_mesh_two_faces(b, a, &kTol), 0);
}

// Each edge already carries two faces before the meshing, so one call has to merge two rings. Just
// a1 and b1 are handed over; a2 and b2 come along because they hang on the same edges.
TEST(NmgMeshTwoFaces, FourFacesEndInAngularOrder) {
    struct Case {
        const char *name;
        double on_e1[2], on_e2[2];  // fin angles in degrees
        uint32_t debug;
    };
    const Case cases[] = {
        {"interleaved", {0, 150}, {60, 250}, 0},
        {"side by side", {0, 90}, {180, 270}, 0},
        {"one pair inside the other", {10, 200}, {30, 100}, 0},
        {"second edge's faces reversed", {45, 300}, {100, 200}, 0},
        {"traced", {0, 150}, {60, 250}, NMG_DEBUG_MESH_EU | NMG_DEBUG_MESH},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fins f;
        struct faceuse *a1 = f.add(c.on_e1[0]), *a2 = f.add(c.on_e1[1], true);
        // Each edge's two faces run it in opposite directions, as in a closed surface
        const bool rev = c.on_e2[0] > 90;
        // The flag is true for the second pairs starting at 180 and 100 degrees, and false for 60
        // and 30. In those two cases the first face is therefore the reversed one, which covers
        // both ways a pair can enter the merge.
        struct faceuse *b1 = f.add(c.on_e2[0], rev), *b2 = f.add(c.on_e2[1], !rev);
        nmg_je(f.hinge(a1), f.hinge(a2));
        nmg_je(f.hinge(b1), f.hinge(b2));
        ASSERT_NE(f.hinge(a1)->e_p, f.hinge(b1)->e_p);

        // Declared outside the block so that the result outlives the log capture, which ends
        // before the geometry is checked.
        int joined;
        {
            LogCapture log(c.debug);
            joined = nmg_mesh_two_faces(a1, b1, &kTol);
            if (c.debug) {
                EXPECT_NE(log.text().find("nmg_do_radial_join() DONE"), std::string::npos);
            }
        }
        EXPECT_EQ(joined, 1);

        struct edgeuse *ref = f.hinge(a1);
        for (struct faceuse *fu : f.fu) EXPECT_EQ(f.hinge(fu)->e_p, ref->e_p);
        std::vector<struct face *> faces = ring_faces(ref);
        // The size and the set size are both needed: four entries with a duplicate would hide a
        // lost face, and the set shows that the four are different faces.
        EXPECT_EQ(faces.size(), 4u);
        EXPECT_EQ(std::set<struct face *>(faces.begin(), faces.end()).size(), 4u);
        // Angles in sorted order fall once per turn, where the ring wraps. For the first case that
        // is 0, 60, 150, 250 and back to 0. Joining the rings without sorting, as 0, 150, 60, 250,
        // would fall twice.
        EXPECT_EQ(ring_angle_drops(ref, &kTol), 1);
        nmg_vmodel(f.m);
    }
}

// Passing one faceuse as both arguments must find pairs inside its own loop. The loop runs A-B,
// B-C, C-A, A-B, B-D, D-A, so the two A-B edges are the pair to join and the expected count is 1.
TEST(NmgMeshTwoFaces, FaceMeshedWithItselfJoinsItsSeam) {
    // One loop that runs from A to B twice on separate edges: A B C A B D
    nmgfix::ModelHolder h;
    std::vector<struct vertex *> v(4, nullptr);
    struct loopuse *lu = nmgfix::wire_loop(h.s, v, {0, 1, 2, 0, 1, 3});
    struct faceuse *fu = nmg_mf(lu);
    nmg_vertex_g(v[0], 0, 0, 0);
    nmg_vertex_g(v[1], 1, 0, 0);
    nmg_vertex_g(v[2], 0.5, 1, 0);
    nmg_vertex_g(v[3], 0.5, -1, 0);

    std::vector<struct edgeuse *> ab;
    struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        // A use starts at its own vertex and ends where its mate starts, so this picks the uses
        // that run from A to B. The loop never runs from B to A, which is why exactly two are
        // expected.
        if (eu->vu_p->v_p == v[0] && eu->eumate_p->vu_p->v_p == v[1]) ab.push_back(eu);
    }
    ASSERT_EQ(ab.size(), 2u);
    ASSERT_NE(ab[0]->e_p, ab[1]->e_p);

    EXPECT_EQ(nmg_mesh_two_faces(fu, fu, &kTol), 1);
    EXPECT_EQ(ab[0]->e_p, ab[1]->e_p);
    EXPECT_EQ(nmg_mesh_two_faces(fu, fu, &kTol), 0);
}

// The flat face is built on the patch's own vertices but in another shell, so the edges match in
// topology and the surface type is what keeps them apart. Both argument orders are tried, since
// either face may be the NURBS one.
TEST(NmgMeshTwoFaces, NurbsFaceOnEitherSideLeavesEdgesApart) {
    for (bool nurbs_first : {true, false}) {
        SCOPED_TRACE(nurbs_first ? "NURBS face first" : "NURBS face second");
        nmgfix::BicubicPatch p;
        // A planar face of another shell over the patch's first two corners
        struct shell *s2 = nmg_msv(p.r);
        // Listing corner 1 before corner 0 makes the flat face run the common edge against the
        // patch. The null entry asks for a new third vertex, which receives its position two lines
        // further on.
        std::vector<struct vertex *> v = {p.v[1], p.v[0], nullptr};
        struct faceuse *flat = nmgfix::face_over(s2, v, {0, 1, 2});
        nmg_vertex_g(v[2], 0.5, 0, 1);
        // Both sides take the patch's orientations together, so a faceuse and its mate keep
        // opposite roles.
        flat->orientation = p.fu->orientation;
        flat->fumate_p->orientation = p.fu->fumate_p->orientation;
        struct edgeuse *pe = nmgfix::eu_from(p.fu, p.v[0]);
        struct edgeuse *fe = nmgfix::eu_from(flat, p.v[1]);
        ASSERT_NE(pe->e_p, fe->e_p);

        const int n = nurbs_first ? nmg_mesh_two_faces(p.fu, flat, &kTol)
                                  : nmg_mesh_two_faces(flat, p.fu, &kTol);
        // The count is 1 although the edges stay separate, so the return value alone does not
        // prove that an edge was shared.
        EXPECT_EQ(n, 1);
        EXPECT_NE(pe->e_p, fe->e_p);
        // A mate whose radial pointer leads straight back to the use means a ring of one pair.
        // Checked on both edges, it shows that neither ring was partly linked to the other.
        EXPECT_EQ(pe->eumate_p->radial_p, pe);
        EXPECT_EQ(fe->eumate_p->radial_p, fe);
    }
}

// Escapes the characters that have a meaning in a regular expression, because the death tests
// match the error output as a pattern. For example "eu()" becomes "eu\(\)", which matches the
// brackets themselves instead of an empty group.
std::string literal(const std::string &s) {
    std::string out;
    for (char ch : s) {
        if (std::string("\\^$.|?*+()[]{}").find(ch) != std::string::npos) out += '\\';
        out += ch;
    }
    return out;
}

// Each case breaks one precondition of the join: the ends must be apart in space, must be two
// different vertices, and must be the same two for both edges. The expected text tells which check
// stopped the call.
TEST(NmgRadialJoinEuDeath, RefusesEdgesThatAreNotOneProperEdge) {
    struct Case {
        const char *name;
        fastf_t b[3];    // where B lies (A is at the origin)
        bool loop_edge;  // join two edges from A back to A
        bool other_end;  // join A-B with A-C
        std::string expect;
    };
    const Case cases[] = {
        {"ends within tolerance",
         {0.0001, 0, 0},
         false,
         false,
         literal("vertices should have been fused:\n") + "(.|\n)*" +
             literal("nmg_radial_join_eu(): 0 length edge (geometry)\n")},
        {"one vertex at both ends",
         {1, 0, 0},
         true,
         false,
         literal("nmg_radial_join_eu(): 0 length edge (topology)\n")},
        {"different end vertices",
         {1, 0, 0},
         false,
         true,
         literal("nmg_radial_join_eu() edgeuses don't share vertices.\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The model is built inside the lambda because the death test runs it in a process of its
        // own, so nothing made here reaches the other cases. If the join returned normally, the
        // expected exit would not happen and the case would fail.
        auto run = [&c] {
            nmgfix::ModelHolder h;
            struct edgeuse *e1 = nmg_me(nullptr, nullptr, h.s);
            struct vertex *a = e1->vu_p->v_p, *b = e1->eumate_p->vu_p->v_p;
            nmg_vertex_g(a, 0, 0, 0);
            nmg_vertex_g(b, c.b[0], c.b[1], c.b[2]);
            struct edgeuse *e2;
            if (c.loop_edge) {
                // The first edge is replaced by one that starts and ends at A, and the second is
                // made alike. They share their vertices, so the refusal has to come from the zero
                // length in topology.
                e1 = nmg_me(a, a, h.s);
                e2 = nmg_me(a, a, h.s);
            } else if (c.other_end) {
                e2 = nmg_me(a, nullptr, h.s);
                nmg_vertex_g(e2->eumate_p->vu_p->v_p, 0, 1, 0);
            } else {
                e2 = nmg_me(b, a, h.s);
            }
            nmg_radial_join_eu(e1, e2, &kTol);
        };
        EXPECT_EXIT(run(), testing::ExitedWithCode(12), c.expect);
    }
}

TEST(NmgRadialJoinEuDeath, MeshingFacesWithCoincidentEndsStops) {
    auto run = [] {
        nmgfix::ModelHolder h;
        std::vector<struct vertex *> v(4, nullptr);
        // The vector is filled by the first call and reused by the second, so both faces hang on
        // the same two vertices, which lie 0.0001 apart. Meshing thus reaches the same refusal as
        // a direct join.
        struct faceuse *f1 = nmgfix::face_over(h.s, v, {0, 1, 2});
        struct faceuse *f2 = nmgfix::face_over(h.s, v, {1, 0, 3});
        nmg_vertex_g(v[0], 0, 0, 0);
        nmg_vertex_g(v[1], 0.0001, 0, 0);
        nmg_vertex_g(v[2], 0, 1, 0);
        nmg_vertex_g(v[3], 0, 0, 1);
        nmg_mesh_two_faces(f1, f2, &kTol);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(12),
                literal("vertices should have been fused:\n") + "(.|\n)*" +
                    literal("nmg_radial_join_eu(): 0 length edge (geometry)\n"));
}

TEST(NmgMeshFaceShell, JoinsTheFaceWithEveryFaceOfTheShell) {
    Fins f;
    struct faceuse *a = f.add(0), *b = f.add(90), *c = f.add(200, true);
    // The shell also holds the face itself. The total of 2 is one join with b and one with c, so
    // meeting itself adds nothing.
    EXPECT_EQ(nmg_mesh_face_shell(a, f.s, &kTol), 2);
    EXPECT_EQ(f.hinge(b)->e_p, f.hinge(a)->e_p);
    EXPECT_EQ(f.hinge(c)->e_p, f.hinge(a)->e_p);
    EXPECT_EQ(ring_angle_drops(f.hinge(a), &kTol), 1);
    nmg_vmodel(f.m);
    EXPECT_EQ(nmg_mesh_face_shell(a, f.s, &kTol), 0);
}

TEST(NmgMeshShellShell, JoinsFacesOfTwoShellsInAngularOrder) {
    Fins f;
    struct shell *s2 = nmg_msv(f.r);
    struct faceuse *a1 = f.add(0), *a2 = f.add(180, true);
    struct faceuse *b1 = f.add(90, false, s2), *b2 = f.add(270, true, s2);
    nmg_je(f.hinge(a1), f.hinge(a2));
    nmg_je(f.hinge(b1), f.hinge(b2));

    // Each shell's pair was joined beforehand, so a single join brings all four faces together.
    // The ring must then alternate between the shells: 0, 90, 180, 270.
    EXPECT_EQ(nmg_mesh_shell_shell(f.s, s2, f.vl.get(), &kTol), 1);
    struct edgeuse *ref = f.hinge(a1);
    EXPECT_EQ(f.hinge(b1)->e_p, ref->e_p);
    EXPECT_EQ(f.hinge(b2)->e_p, ref->e_p);
    EXPECT_EQ(ring_faces(ref).size(), 4u);
    EXPECT_EQ(ring_angle_drops(ref, &kTol), 1);
    nmg_vmodel(f.m);
}

TEST(NmgMeshShellShell, CoincidentVerticesInARegionStop) {
    auto run = [] {
        Fins f;
        f.add(0);
        struct shell *s2 = nmg_msv(f.r);
        f.add(90, false, s2);
        // The shift of 1e-5 leaves two distinct vertices at nearly one place, one in each shell of
        // the region. The expected message names the uniqueness check, so the call ends there.
        nmg_vertex_g(f.v[3], 0.5, 1 + 1e-5, 0);  // onto the first fin's tip
        nmg_mesh_shell_shell(f.s, s2, f.vl.get(), &kTol);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(12), "nmg_region_v_unique");
}

TEST(NmgMeshFaces, MeshesEachFaceWithItselfThenTheOther) {
    Fins f;
    struct faceuse *a = f.add(30), *b = f.add(300, true);
    {
        LogCapture log(NMG_DEBUG_MESH_EU);
        nmg_mesh_faces(a, b, f.vl.get(), &kTol);
        const std::string &t = log.text();
        const size_t self1 = t.find(nmgtest::fmt("meshing self (fu1 %8p)\n", (void *)a));
        const size_t self2 = t.find(nmgtest::fmt("meshing self (fu2 %8p)\n", (void *)b));
        const size_t other =
            t.find(nmgtest::fmt("meshing to other (fu1:%8p fu2:%8p)\n", (void *)a, (void *)b));
        // The positions must be known to exist before they are compared: npos is the largest
        // value, so a missing last message would otherwise pass the "less than" checks.
        ASSERT_NE(self1, std::string::npos);
        ASSERT_NE(self2, std::string::npos);
        ASSERT_NE(other, std::string::npos);
        EXPECT_LT(self1, self2);
        EXPECT_LT(self2, other);
    }
    EXPECT_EQ(f.hinge(a)->e_p, f.hinge(b)->e_p);
}

// Two wire edges from A (0,0,0) to B (1,0,0), each with a line of its own.
struct TwoLines : nmgfix::ModelHolder {
    struct edgeuse *a = nullptr, *b = nullptr;
    TwoLines() {
        a = nmg_me(nullptr, nullptr, s);
        // The second edge reuses the vertices of the first, so the coordinates set below serve
        // both. They must be set before the lines are made, because a line takes its direction
        // from the end points.
        b = nmg_me(a->vu_p->v_p, a->eumate_p->vu_p->v_p, s);
        nmg_vertex_g(a->vu_p->v_p, 0, 0, 0);
        nmg_vertex_g(a->eumate_p->vu_p->v_p, 1, 0, 0);
        nmg_edge_g(a);
        nmg_edge_g(b);
    }
    // Turns b's line 10 degrees off the edge, keeping it unit-length or not.
    void tilt_b(double scale) {
        const double r = 10.0 * M_PI / 180.0;
        // The direction has length scale and keeps a 10 degree angle to the edge. With 7 it is
        // about (6.89, 1.22, 0), whose dot product with the unit edge beats the parallel line's 1
        // unless the length is divided out.
        VSET(b->g.lseg_p->e_dir, scale * std::cos(r), scale * std::sin(r), 0);
    }
};

TEST(NmgPickBestEdgeG, PrefersTheLineAlongTheEdge) {
    struct Case {
        const char *name;
        double scale;  // length of the tilted direction
        // The line of a is the parallel one throughout, so this flag just decides whether a is
        // passed first or second.
        bool parallel_on_eu1;
    };
    const Case cases[] = {
        {"parallel line on eu1", 1.0, true},
        {"parallel line on eu2", 1.0, false},
        {"long tilted direction, parallel on eu2", 7.0, false},
        {"short tilted direction, parallel on eu1", 0.01, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TwoLines t;
        // If both edges shared one line, tilting b would tilt a as well and there would be no
        // better line to find.
        ASSERT_NE(t.a->g.lseg_p, t.b->g.lseg_p);
        t.tilt_b(c.scale);
        struct edge_g_lseg *parallel = t.a->g.lseg_p;
        LogCapture log(NMG_DEBUG_BASIC);
        struct edge_g_lseg *got = c.parallel_on_eu1 ? nmg_pick_best_edge_g(t.a, t.b, &kTol)
                                                    : nmg_pick_best_edge_g(t.b, t.a, &kTol);
        EXPECT_EQ(got, parallel);
        const char *which =
            c.parallel_on_eu1 ? "Make eu2 use geometry of eu1" : "Make eu1 use geometry of eu2";
        EXPECT_NE(log.text().find(which), std::string::npos) << log.text();
    }
}

TEST(NmgPickBestEdgeG, SharedLineIsReturned) {
    TwoLines t;
    // After this both edges point at the same line, so there is nothing to choose and that line
    // must come back.
    nmg_use_edge_g(t.b, t.a->g.magic_p);
    EXPECT_EQ(nmg_pick_best_edge_g(t.a, t.b, &kTol), t.a->g.lseg_p);
}

}  // namespace
