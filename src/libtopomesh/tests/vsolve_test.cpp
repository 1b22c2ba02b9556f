// Vertex re-solving after faces move (simple and complex vertices, the on-plane check, corner
// faces, cracks at a vertex) and moving an edge through a point.
#include <gtest/gtest.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_tab.h>
#include <topomesh/nmg_vsolve.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"

namespace {

using nmgfix::Box;
using nmgfix::FaceSet;
using nmgfix::Pt;
using nmgtest::LogCapture;

// Owns the list head that the tabulate and solver calls take as their list argument. The
// constructor has to initialise it, because a local zu_list left alone would hold indeterminate
// links.
struct Vlfree {
    struct zu_list hd;
    Vlfree() { ZU_LIST_INIT(&hd); }
};

// Returns a pointer into the vertex's own point record, not a copy, so a later read through it
// sees a moved vertex and a write would move it. The vertex must already have a point, as vg_p is
// followed unchecked.
const fastf_t *P(const struct vertex *v) {
    return v->vg_p->coord;
}

// The tolerance applies to each axis separately, not to the distance between the two points.
void expect_at(const struct vertex *v, fastf_t x, fastf_t y, fastf_t z, fastf_t eps = 1e-9) {
    EXPECT_NEAR(P(v)[0], x, eps);
    EXPECT_NEAR(P(v)[1], y, eps);
    EXPECT_NEAR(P(v)[2], z, eps);
}

// The outward plane of an OT_SAME faceuse.
std::array<fastf_t, 4> plane_of(const struct faceuse *fu) {
    const fastf_t *n = fu->f_p->g.plane_p->N;
    // The stored plane may face away from the OT_SAME side, which flip records. All four numbers
    // change sign together: n.p = d and (-n).p = -d describe the same plane, so negating the
    // normal alone would move it to the other side of the origin.
    const fastf_t s = fu->f_p->flip ? -1.0 : 1.0;
    return {s * n[0], s * n[1], s * n[2], s * n[3]};
}

// Moves an OT_SAME face outward along its normal by delta.
void push_face(struct faceuse *fu, fastf_t delta) {
    std::array<fastf_t, 4> pl = plane_of(fu);
    // For a unit normal, raising the fourth number by delta shifts the plane by exactly delta:
    // (0,0,1,1) pushed by 0.1 becomes (0,0,1,1.1). The vertices are not touched, so they lie off
    // their face until a solver call moves them.
    plane_t np = {pl[0], pl[1], pl[2], pl[3] + delta};
    nmg_face_g(fu, np);
}

// Takes the plane as given, without normalising, so callers pass a unit normal if distances
// measured with dist_to are to mean lengths.
void set_plane(struct faceuse *fu, fastf_t a, fastf_t b, fastf_t c, fastf_t d) {
    plane_t np = {a, b, c, d};
    nmg_face_g(fu, np);
}

// Signed distance from the face's outward plane, positive on the outer side. The sign matters to
// the least-squares check below, where residuals on opposite sides have to cancel.
fastf_t dist_to(const struct faceuse *fu, const fastf_t *p) {
    std::array<fastf_t, 4> pl = plane_of(fu);
    return pl[0] * p[0] + pl[1] * p[1] + pl[2] * p[2] - pl[3];
}

size_t count_faces(struct shell *s) {
    Vlfree vl;
    struct zu_ptbl t;
    // The call sets up the table itself, so t goes in uninitialised; the caller then has to free
    // it, and the count is taken out before that.
    nmg_face_tabulate(&t, &s->l.magic, &vl.hd);
    size_t n = (size_t)t.count;
    zu_ptbl_free(&t);
    return n;
}

size_t count_edges(struct shell *s) {
    Vlfree vl;
    struct zu_ptbl t;
    nmg_edge_tabulate(&t, &s->l.magic, &vl.hd);
    size_t n = (size_t)t.count;
    zu_ptbl_free(&t);
    return n;
}

// Every vertex of the shell lies on the planes of all its faces.
void expect_all_on_planes(struct shell *s, const zn_tol &tol) {
    Vlfree vl;
    struct zu_ptbl t;
    nmg_vertex_tabulate(&t, &s->l.magic, &vl.hd);
    for (int64_t i = 0; i < t.count; i++) {
        const struct vertex *v = (const struct vertex *)ZU_PTBL_GET(&t, i);
        // The check returns 0 when the vertex is within tolerance of the planes of the faces
        // around it and 1 when it is not. The index in the message is the position in the table,
        // not a vertex number of the fixture.
        EXPECT_EQ(nmg_ck_vert_on_fus(v, &tol), 0) << "vertex " << i;
    }
    zu_ptbl_free(&t);
}

// A square pyramid: base corners 0..3 at z = 0 over [-1,1]^2, apex 4 at (0,0,1); fu[0] is the
// base, fu[1..4] the sides (outward).
struct Pyramid : FaceSet {
    // Corners are listed counterclockwise as seen from outside, which is what makes the planes
    // face outward. Side 0 1 4, for example, gets the normal (0,-1,1)/sqrt(2) and the distance
    // 1/sqrt(2); the base runs 0 3 2 1 so that it faces down.
    Pyramid()
        : FaceSet({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {0, 0, 1}},
                  {{0, 3, 2, 1}, {0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}}) {}
};

/* ---- Faces at a vertex ---- */

TEST(VsolveFindFaces, CountsDistinctFacesAndFreeEdges) {
    const zn_tol tol = nmgfix::std_tol();
    struct Case {
        const char *name;
        bool open_top;
        bool wire;
        size_t faces;
        int free_edges;
    };
    const Case cases[] = {
        {"closed corner", false, false, 3, 0},
        {"corner on the open border", true, false, 2, 2},
        {"a wire edge at the corner adds nothing", true, true, 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new box for each case, since the steps below remove a face or add an edge.
        Box b;
        // Vertex 4 is (0,0,1), where three faces meet. Without the top, two faces remain, and the
        // two top edges leaving the corner have a face on one side only, which gives the expected
        // 2 and 2.
        if (c.open_top) nmg_kfu(b.fu[1]);  // +z
        // The null second vertex makes a new one at the far end. The edge belongs to no face, so
        // it must raise neither the face count nor the free edge count.
        if (c.wire) (void)nmg_me(b.v[4], nullptr, b.s);
        struct zu_ptbl faces;
        zu_ptbl_init(&faces, 8, "faces");
        int free_edges = 0;
        EXPECT_EQ(nmg_find_isect_faces(b.v[4], &faces, &free_edges, &tol), c.faces);
        EXPECT_EQ(free_edges, c.free_edges);
        zu_ptbl_free(&faces);
    }
}

TEST(VsolveFindFaces, CoplanarFacesCountOnce) {
    const zn_tol tol = nmgfix::std_tol();
    // Two squares side by side in z = 0, sharing the edge 1-4.
    FaceSet fs({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {0, 1, 0}},
               {{0, 1, 4, 5}, {1, 2, 3, 4}});
    // The two faces hold separate plane records, so the single face counted below has to come from
    // comparing the planes by value; comparing pointers would give 2.
    ASSERT_NE(fs.fu[0]->f_p->g.plane_p, fs.fu[1]->f_p->g.plane_p);
    struct zu_ptbl faces;
    zu_ptbl_init(&faces, 8, "faces");
    int free_edges = 0;
    EXPECT_EQ(nmg_find_isect_faces(fs.v[1], &faces, &free_edges, &tol), 1u);
    zu_ptbl_free(&faces);
}

/* ---- Simple vertices ---- */

TEST(VsolveSimple, BoxCornerMovesDiagonally) {
    const zn_tol tol = nmgfix::std_tol();
    Vlfree vl;
    Box b;
    // Pushing all the faces leaves the vertices behind on the old box, which is why the check on
    // vertex 6 reports 1 before the solve and 0 after it.
    for (struct faceuse *fu : b.fu) push_face(fu, 0.1);
    {
        LogCapture log;
        EXPECT_EQ(nmg_ck_vert_on_fus(b.v[6], &tol), 1);
        EXPECT_EQ(nmg_in_vert(b.v[6], 0, &vl.hd, &tol), 0);
        EXPECT_EQ(nmg_in_vert(b.v[0], 0, &vl.hd, &tol), 0);
    }
    // Three planes fix the point completely: x = 1.1, y = 1.1 and z = 1.1 here. At vertex 0 the
    // outward normals are negative, so -x = 0.1 gives x = -0.1, and likewise for y and z.
    expect_at(b.v[6], 1.1, 1.1, 1.1);
    expect_at(b.v[0], -0.1, -0.1, -0.1);
    EXPECT_EQ(nmg_ck_vert_on_fus(b.v[6], &tol), 0);
}

TEST(VsolveSimple, CheckReportsVertexOffItsFaces) {
    const zn_tol tol = nmgfix::std_tol();
    Box b;
    // Vertex 4 at z = 1 is now 0.25 below the plane z = 1.25. Vertex 0 does not touch the top
    // face, so its check must still pass, and silently.
    push_face(b.fu[1], 0.25);  // +z
    LogCapture log;
    EXPECT_EQ(nmg_ck_vert_on_fus(b.v[4], &tol), 1);
    EXPECT_NE(log.text().find("max distance of 0.25 from faceuses"), std::string::npos);
    log.clear();
    EXPECT_EQ(nmg_ck_vert_on_fus(b.v[0], &tol), 0);
    EXPECT_EQ(log.text(), "");
}

TEST(VsolveSimple, FlatRegionProjectsOntoThePlane) {
    const zn_tol tol = nmgfix::std_tol();
    Vlfree vl;
    FaceSet fs({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {0, 1, 0}},
               {{0, 1, 4, 5}, {1, 2, 3, 4}});
    // Both faces lie in z = 0, so there is one distinct plane and the vertex has two free
    // directions. The solver must drop it straight down, from (1,0,0.3) to (1,0,0), without
    // sliding it in the plane.
    fs.v[1]->vg_p->coord[2] = 0.3;
    EXPECT_EQ(nmg_in_vert(fs.v[1], 0, &vl.hd, &tol), 0);
    expect_at(fs.v[1], 1, 0, 0);
}

TEST(VsolveSimple, CreaseVertexMovesToNearestPointOfNewCrease) {
    const zn_tol tol = nmgfix::std_tol();
    Vlfree vl;
    nmgfix::TwoFacesOneEdge t;
    for (struct faceuse *fu : t.fu) push_face(fu, 0.1);
    // Two planes meet in a line, which leaves one direction undecided. The two distance checks
    // below prove that the vertex is on the new line, and the x check that it took the nearest
    // point there.
    EXPECT_EQ(nmg_in_vert(t.v[0], 0, &vl.hd, &tol), 0);
    EXPECT_NEAR(P(t.v[0])[0], 0.0, 1e-9);  // no sliding along the crease
    EXPECT_NEAR(dist_to(t.fu[0], P(t.v[0])), 0.0, 1e-9);
    EXPECT_NEAR(dist_to(t.fu[1], P(t.v[0])), 0.0, 1e-9);
}

TEST(VsolveSimple, ParallelPlanes) {
    const zn_tol tol = nmgfix::std_tol();
    struct Case {
        const char *name;
        plane_t second;
        fastf_t z;
    };
    // Both cases describe the planes z = 0.1 and z = -0.1; they differ only in which way the
    // second normal points. With equal normals the answer is the mean, 0, while with opposite
    // normals the vertex keeps its height.
    const Case cases[] = {
        {"same normals: half way", {0, 0, 1, -0.1}, 0.0},
        {"opposite normals: no move", {0, 0, -1, 0.1}, 0.05},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Vlfree vl;
        // Two triangles touching only at vertex 0.
        FaceSet fs({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 0, 0}, {-1, -1, 0}},
                   {{0, 1, 2}, {0, 3, 4}});
        // Starting at 0.05, not at 0, keeps the two outcomes apart: from 0, moving half way and
        // not moving would give the same point.
        fs.v[0]->vg_p->coord[2] = 0.05;
        set_plane(fs.fu[0], 0, 0, 1, 0.1);
        set_plane(fs.fu[1], c.second[0], c.second[1], c.second[2], c.second[3]);
        EXPECT_EQ(nmg_in_vert(fs.v[0], 0, &vl.hd, &tol), 0);
        expect_at(fs.v[0], 0, 0, c.z);
    }
}

TEST(VsolveSimple, RefusesNoFacesAndComplexVertices) {
    const zn_tol tol = nmgfix::std_tol();
    Box b;
    struct zu_ptbl faces;
    zu_ptbl_init(&faces, 8, "faces");
    LogCapture log;
    // With an empty table there is no plane to solve for, so the call has to fail with a message
    // and not place the vertex anywhere.
    EXPECT_EQ(nmg_simple_vertex_solve(b.v[0], &faces, &tol), 1);
    EXPECT_NE(log.text().find("nmg_simple_vertex_solve: vertex not in any face planes!\n"),
              std::string::npos);

    log.clear();
    // The table takes faces, not faceuses. Four of them are one more than the simple solver
    // accepts, even though vertex 0 really touches three.
    for (int i = 0; i < 4; i++) zu_ptbl_ins(&faces, b.fu[i]->f_p);
    EXPECT_EQ(nmg_simple_vertex_solve(b.v[0], &faces, &tol), 1);
    EXPECT_EQ(log.text(),
              "nmg_simple_vertex_solve: Called for a complex vertex\n"
              "nmg_simple_vertex_solve: Failed to determine new coordinates for vertex at "
              "(0.000000 0.000000 0.000000)\n");
    // A refused solve must leave the old point in place.
    expect_at(b.v[0], 0, 0, 0);
    zu_ptbl_free(&faces);
}

TEST(VsolveSimple, ThreeFacesAndAFreeEdgeGoToTheComplexSolver) {
    const zn_tol tol = nmgfix::std_tol();
    Vlfree vl;
    // The pyramid without its fourth side: the apex has three faces and an open border.
    FaceSet fs({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {0, 0, 1}},
               {{0, 3, 2, 1}, {0, 1, 4}, {1, 2, 4}, {2, 3, 4}});
    // The debug flag passed here turns on the trace lines that show which solver ran; the return
    // value alone would not tell.
    LogCapture log(NMG_DEBUG_BASIC);
    // Three faces would normally mean a simple vertex, but the missing side leaves two free edges
    // at the apex, and those send it to the complex solver. The second argument, 1, asks for the
    // approximate mode, which moves the vertex and adds no edges or faces.
    EXPECT_EQ(nmg_in_vert(fs.v[4], 1, &vl.hd, &tol), 0);
    EXPECT_NE(log.text().find("nmg_complex_vertex_solve(new_v = "), std::string::npos);
    EXPECT_NE(log.text().find("found 3 faces at new_v, 2 free_edges"), std::string::npos);
    expect_at(fs.v[4], 0, 0, 1, 1e-9);  // the planes still meet there
}

/* ---- Complex vertices ---- */

TEST(VsolveComplex, FourPlanesStillMeetingJustMoveTheVertex) {
    const zn_tol tol = nmgfix::std_tol();
    Vlfree vl;
    Pyramid py;
    // Equal pushes keep the sides symmetric, so the four planes still share one point.
    for (int i = 1; i <= 4; i++) push_face(py.fu[i], 0.1);
    const size_t faces = count_faces(py.s), edges = count_edges(py.s);
    EXPECT_EQ(nmg_in_vert(py.v[4], 0, &vl.hd, &tol), 0);
    // On the axis a side plane reads z/sqrt(2) = 1/sqrt(2) + 0.1, hence z = 1 + 0.1*sqrt(2), about
    // 1.1414. With one common point the counts below must not change, as nothing has to be split.
    expect_at(py.v[4], 0, 0, 1 + 0.1 * std::sqrt(2.0), 1e-9);
    EXPECT_EQ(count_faces(py.s), faces);
    EXPECT_EQ(count_edges(py.s), edges);
    nmg_vmodel(py.m);
}

TEST(VsolveComplex, ApproximateModeOnlyMovesTheVertex) {
    const zn_tol tol = nmgfix::std_tol();
    Vlfree vl;
    Pyramid py;
    // Unequal pushes leave the four planes without a common point, so there is a real error to
    // spread over them.
    const fastf_t push[] = {0.05, 0.1, 0.2, 0.3};
    for (int i = 1; i <= 4; i++) push_face(py.fu[i], push[i - 1]);
    const size_t faces = count_faces(py.s), edges = count_edges(py.s);
    EXPECT_EQ(nmg_in_vert(py.v[4], 1, &vl.hd, &tol), 0);
    EXPECT_EQ(count_faces(py.s), faces);
    EXPECT_EQ(count_edges(py.s), edges);
    // The least-squares point: the residuals sum to zero along each normal direction's span.
    fastf_t grad[3] = {0, 0, 0};
    // At the point with the least sum of squared distances, the derivative of that sum is zero,
    // which means that the residuals times their normals add up to the zero vector. Checking this
    // avoids writing the solved coordinates into the test.
    for (int i = 1; i <= 4; i++) {
        std::array<fastf_t, 4> pl = plane_of(py.fu[i]);
        const fastf_t r = dist_to(py.fu[i], P(py.v[4]));
        for (int k = 0; k < 3; k++) grad[k] += r * pl[k];
    }
    for (fastf_t g : grad) EXPECT_NEAR(g, 0.0, 1e-9);
}

// Sides pushed out unevenly no longer meet in a point: the apex turns into a ridge between two
// new vertices (each where three side planes meet), and every face stays planar.
TEST(VsolveComplex, UnevenPyramidApexBecomesARidge) {
    const zn_tol tol = nmgfix::std_tol();
    Vlfree vl;
    Pyramid py;
    const fastf_t push[] = {0.05, 0.1, 0.2, 0.3};
    for (int i = 1; i <= 4; i++) push_face(py.fu[i], push[i - 1]);
    {
        LogCapture log;
        // The base corners touch three faces each and have one exact answer. The apex, with four
        // faces, comes after them.
        for (int i = 0; i < 4; i++) EXPECT_EQ(nmg_in_vert(py.v[i], 0, &vl.hd, &tol), 0);
        EXPECT_EQ(nmg_in_vert(py.v[4], 0, &vl.hd, &tol), 0);
    }
    nmg_vmodel(py.m);
    EXPECT_EQ(nmg_check_closed_shell(py.s, &tol), 0);
    expect_all_on_planes(py.s, tol);
    Vlfree vl2;
    struct zu_ptbl verts;
    nmg_vertex_tabulate(&verts, &py.s->l.magic, &vl2.hd);
    // The pyramid starts with five vertices, and the solve adds two.
    EXPECT_EQ(verts.count, 7);
    zu_ptbl_free(&verts);
}

// A hexagonal pyramid whose sides are pushed out by different amounts: the edges at the apex are
// split where their new lines leave, and corner faces keep every face planar.
TEST(VsolveComplex, UnevenHexPyramidStaysClosedAndPlanar) {
    const zn_tol tol = nmgfix::std_tol();
    Vlfree vl;
    std::vector<Pt> pts;
    for (int k = 0; k < 6; k++) {
        // Corners stand 60 degrees apart on the unit circle; k = 1 gives (0.5, 0.866, 0).
        const double a = k * M_PI / 3.0;
        pts.push_back({std::cos(a), std::sin(a), 0.0});
    }
    pts.push_back({0, 0, 1});
    std::vector<nmgfix::Poly> faces = {{0, 5, 4, 3, 2, 1}};
    // The remainder closes the ring: for k = 5 the side runs 5 0 6. The base is entry 0 of the
    // face list, so side k is found at fu[k + 1] later on.
    for (int k = 0; k < 6; k++) faces.push_back({k, (k + 1) % 6, 6});
    FaceSet fs(pts, faces);
    const fastf_t push[] = {0.02, 0.3, 0.07, 0.25, 0.01, 0.15};
    for (int k = 0; k < 6; k++) push_face(fs.fu[k + 1], push[k]);
    const size_t faces_before = count_faces(fs.s);
    {
        LogCapture log;
        for (int k = 0; k < 6; k++) EXPECT_EQ(nmg_in_vert(fs.v[k], 0, &vl.hd, &tol), 0);
        EXPECT_EQ(nmg_in_vert(fs.v[6], 0, &vl.hd, &tol), 0);
    }
    nmg_vmodel(fs.m);
    EXPECT_EQ(nmg_check_closed_shell(fs.s, &tol), 0);
    expect_all_on_planes(fs.s, tol);
    // Seven faces go in; a larger count shows that corner faces were really added and not just
    // that the apex moved.
    EXPECT_GT(count_faces(fs.s), faces_before);
}

TEST(VsolveComplex, DebugTracePrintsTheTableAfterEachStep) {
    const zn_tol tol = nmgfix::std_tol();
    Vlfree vl;
    Pyramid py;
    // Equal pushes need no new faces, yet the trace is expected to show the whole sequence of
    // steps.
    for (int i = 1; i <= 4; i++) push_face(py.fu[i], 0.1);
    LogCapture log(NMG_DEBUG_BASIC);
    EXPECT_EQ(nmg_in_vert(py.v[4], 0, &vl.hd, &tol), 0);
    const std::string &t = log.text();
    size_t at = 0;
    for (const char *step :
         {"After getting edge lines:\n", "After nmg_calc_new_v:\n",
          "After nmg_get_max_edge_inters:\n", "After splitting edges:\n",
          "After loops of same face\n", "After nmg_fix_crossed_loops:\n",
          "\nAfter nmg_simplify_inter:\n", "nmg_co, mplex_vertex_solve: new coords = "}) {
        SCOPED_TRACE(step);
        // Each search starts where the previous heading was found, so the test checks the order of
        // the steps as well as their presence. The assertion after it stops the test before a
        // failed search position is used again.
        at = t.find(step, at);
        ASSERT_NE(at, std::string::npos);
    }
    // The apex has four edges, numbered from 0, so 3 is the last.
    EXPECT_NE(t.find("edge number 3, "), std::string::npos);
    EXPECT_EQ(t.find("****ERROR****"), std::string::npos);
}

// A corner on an open border (three sides, the fourth missing): the walk runs from one border
// edge to the other and the faces stay planar; the border is never closed by a corner face.
TEST(VsolveComplex, OpenBorderCornerStaysOpenAndPlanar) {
    const zn_tol tol = nmgfix::std_tol();
    Vlfree vl;
    FaceSet fs({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {0, 0, 1}},
               {{0, 3, 2, 1}, {0, 1, 4}, {1, 2, 4}, {2, 3, 4}});
    const fastf_t push[] = {0.05, 0.2, 0.1};
    for (int i = 1; i <= 3; i++) push_face(fs.fu[i], push[i - 1]);
    {
        LogCapture log;
        EXPECT_EQ(nmg_in_vert(fs.v[4], 0, &vl.hd, &tol), 0);
    }
    nmg_vmodel(fs.m);
    // A result of 1 means that the shell is still open; a corner face laid across the border could
    // turn it into 0.
    EXPECT_EQ(nmg_check_closed_shell(fs.s, &tol), 1);
    for (int i = 1; i <= 3; i++) EXPECT_NEAR(dist_to(fs.fu[i], P(fs.v[4])), 0.0, tol.dist);
}

TEST(VsolveComplexDeathTest, NeighbourFacesWithoutACommonLineAreFatal) {
    const zn_tol tol = nmgfix::std_tol();
    Vlfree vl;
    Pyramid py;
    // Two neighbouring sides made parallel (and apart): their edge has no line any more.
    std::array<fastf_t, 4> pl = plane_of(py.fu[1]);
    // Same normal as the first side but 0.1 further out, so the two planes are parallel and
    // distinct and no line can be found for edge 1-4.
    set_plane(py.fu[2], pl[0], pl[1], pl[2], pl[3] + 0.1);
    // A death test runs the statement in a child process, so the fatal stop does not end this run,
    // and the pattern is matched against what the child writes to stderr.
    EXPECT_DEATH((void)nmg_in_vert(py.v[4], 0, &vl.hd, &tol), "Can't find plane intersection");
}

TEST(VsolveComplex, TablePrintoutFlagsWrongFreeEdgeMarks) {
    Box b;
    struct edgeuse *eu = nmgfix::eu_from(b.fu[0], b.v[0]);
    ASSERT_NE(eu, nullptr);
    // Zeroing the record leaves vp and the second faceuse null. The table keeps a pointer to this
    // local, so the record has to outlive the table's use.
    struct intersect_fus rec = {};
    rec.fu[0] = b.fu[0];
    rec.eu = eu;
    // Deliberately false: on a closed box the edge has a second face. The printout has to compare
    // the mark with the model and flag the difference.
    rec.free_edge = 1;
    struct zu_ptbl tbl;
    zu_ptbl_init(&tbl, 4, "tbl");
    zu_ptbl_ins(&tbl, &rec);
    LogCapture log;
    nmg_pr_int_faces(b.v[0], &tbl);
    const std::string &t = log.text();
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix.
    EXPECT_EQ(t.rfind("\nint_faces at vertex ", 0), 0u);
    EXPECT_NE(t.find("edge number 0, "), std::string::npos);
    EXPECT_NE(t.find("\tfree_edge = 1\n****ERROR**** this is NOT a free edge\n"),
              std::string::npos);
    EXPECT_NE(t.find("\tvp = NULL\n"), std::string::npos);
    EXPECT_EQ(t.find("eu is not in fu1"), std::string::npos);
    zu_ptbl_free(&tbl);
}

TEST(VsolveComplex, EdgesSharingTheVertexDoNotCross) {
    const zn_tol tol = nmgfix::std_tol();
    Box b;
    struct intersect_fus a = {}, c = {};
    a.eu = nmgfix::eu_from(b.fu[0], b.v[0]);  // 0 -> 3 in the -z face
    c.eu = nmgfix::eu_from(b.fu[2], b.v[0]);  // 0 -> 1 in the -y face
    ASSERT_NE(a.eu, nullptr);
    ASSERT_NE(c.eu, nullptr);
    point_t p;
    // Both edges leave vertex 0, so they meet there but do not cross further along. A negative
    // result means no crossing, and the point p is not examined.
    EXPECT_LT(nmg_dist_to_cross(&a, &c, p, &tol), 0.0);
}

TEST(VsolveComplex, CornerStepMovesVertexBetweenTwoNewVertices) {
    const zn_tol tol = nmgfix::std_tol();
    Vlfree vl;
    Box b;
    struct intersect_fus r0 = {}, r1 = {};
    // The neighbouring records carry the new vertices (1,0,0) and (0,1,0); the old vertex must end
    // up half way between them, at (0.5,0.5,0).
    r0.vp = b.v[1];
    r1.vp = b.v[3];
    struct zu_ptbl tbl;
    zu_ptbl_init(&tbl, 4, "tbl");
    zu_ptbl_ins(&tbl, &r0);
    zu_ptbl_ins(&tbl, &r1);
    nmg_make_faces_at_vert(b.v[0], &tbl, &vl.hd, &tol);
    expect_at(b.v[0], 0.5, 0.5, 0);
    zu_ptbl_free(&tbl);
}

TEST(VsolveComplex, KillCracksAtVertexRemovesSpikes) {
    // A square with a spike out to vertex 4 and back: 0 1 2 4 2 3.
    FaceSet fs({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 2, 0}}, {{0, 1, 2, 4, 2, 3}});
    struct loopuse *lu = (struct loopuse *)fs.fu[0]->lu_hd.forw;
    ASSERT_EQ(zu_list_len(&lu->down_hd), 6);
    nmg_kill_cracks_at_vertex(fs.v[2]);
    // The edges 2-4 and 4-2 cancel out, taking the loop from six edges to four. Vertex 2 was used
    // twice and must keep the use that forms the square's corner, which the next check confirms.
    EXPECT_EQ(zu_list_len(&lu->down_hd), 4);
    EXPECT_EQ(nmg_find_v_in_face(fs.v[2], fs.fu[0]) != nullptr, true);
    nmg_vmodel(fs.m);
}

TEST(VsolveComplex, KillCracksAtVertexKillsFacesThatWereOnlyACrack) {
    // A face whose loop runs 0 1 0, beside a real triangle at vertex 0.
    FaceSet fs({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    std::vector<struct vertex *> v = {fs.v[0], fs.v[1]};
    // The second face reuses the triangle's vertices 0 and 1, and its loop goes out and straight
    // back. Once both edges are gone nothing is left to carry the face, so the count must fall
    // from 2 to 1.
    struct faceuse *crack = nmgfix::face_over(fs.s, v, {0, 1});
    ASSERT_NE(crack, nullptr);
    ASSERT_EQ(count_faces(fs.s), 2u);
    nmg_kill_cracks_at_vertex(fs.v[0]);
    EXPECT_EQ(count_faces(fs.s), 1u);
    nmg_vmodel(fs.m);
}

/* ---- Moving an edge ---- */

TEST(VsolveEdgeMove, BoxEdgeMovedAlongBisector) {
    const zn_tol tol = nmgfix::std_tol();
    Box b;
    // Edge 4 -> 5 of the +z face: (0,0,1) to (1,0,1), shared with the -y face.
    struct edgeuse *eu = nmgfix::eu_from(b.fu[1], b.v[4]);
    ASSERT_NE(eu, nullptr);
    ASSERT_EQ(nmgfix::eu_from(b.fu[1], b.v[4])->eumate_p->vu_p->v_p, b.v[5]);
    // The edge lies on y = 0, z = 1 and runs along x, so the point asks for a shift of
    // (0,-0.1,0.1). The x part of the point must have no effect, since the edge may only slide
    // along the end faces x = 0 and x = 1.
    const point_t pt = {0.5, -0.1, 1.1};
    EXPECT_EQ(nmg_move_edge_thru_pnt(eu, pt, &tol), 0);
    expect_at(b.v[4], 0, -0.1, 1.1);
    expect_at(b.v[5], 1, -0.1, 1.1);
    const int still[] = {0, 1, 2, 3, 6, 7};
    const fastf_t was[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                               {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    // The two faces beside the edge tilt about their far edges: the top still passes through
    // vertices 6 and 7, the -y face through 0 and 1. Hence these six vertices stay where they
    // were.
    for (int i : still) expect_at(b.v[i], was[i][0], was[i][1], was[i][2]);
    expect_all_on_planes(b.s, tol);
    const struct edge_g_lseg *eg = eu->g.lseg_p;
    // The edge keeps its own line record besides the end points, and that has to follow the move
    // too.
    EXPECT_NEAR(zg_dist_line3_pnt3(eg->e_pt, eg->e_dir, pt), 0.0, 1e-9);
    nmg_vmodel(b.m);
}

TEST(VsolveEdgeMove, OpenBorderEdgeTiltsItsOnlyFace) {
    const zn_tol tol = nmgfix::std_tol();
    FaceSet fs({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
    struct edgeuse *eu = nmgfix::eu_from(fs.fu[0], fs.v[0]);
    ASSERT_NE(eu, nullptr);
    // The edge goes to the line y = -0.5, z = 0.5 while vertices 2 and 3 stay at y = 1, z = 0. The
    // tilted normal is (0,0.5,1.5) before scaling, so its z part, about 0.95, stays positive
    // below.
    const point_t pt = {0.5, -0.5, 0.5};
    EXPECT_EQ(nmg_move_edge_thru_pnt(eu, pt, &tol), 0);
    expect_at(fs.v[0], 0, -0.5, 0.5);
    expect_at(fs.v[1], 1, -0.5, 0.5);
    expect_at(fs.v[2], 1, 1, 0);
    expect_at(fs.v[3], 0, 1, 0);
    expect_all_on_planes(fs.s, tol);
    EXPECT_GT(plane_of(fs.fu[0])[2], 0.0);  // still facing up
}

TEST(VsolveEdgeMove, WireEdgeIsTranslated) {
    const zn_tol tol = nmgfix::std_tol();
    struct Case {
        const char *name;
        point_t pt;
        fastf_t a[3], b[3];
    };
    // The shift is the part of the offset perpendicular to the line. For (0.5,1,2) the nearest
    // point is (0.5,0,0), giving (0,1,2) for both ends; (5,0,0) is beyond the edge but on its
    // line, so nothing moves.
    const Case cases[] = {
        {"perpendicular offset", {0.5, 1, 2}, {0, 1, 2}, {1, 1, 2}},
        {"point on the line", {5, 0, 0}, {0, 0, 0}, {1, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        nmgfix::ModelHolder h;
        struct edgeuse *eu = nmg_me(nullptr, nullptr, h.s);
        nmg_vertex_g(eu->vu_p->v_p, 0, 0, 0);
        nmg_vertex_g(eu->eumate_p->vu_p->v_p, 1, 0, 0);
        // The line is derived from the two end points, so it has to be made after both have been
        // set.
        nmg_edge_g(eu);
        EXPECT_EQ(nmg_move_edge_thru_pnt(eu, c.pt, &tol), 0);
        expect_at(eu->vu_p->v_p, c.a[0], c.a[1], c.a[2]);
        expect_at(eu->eumate_p->vu_p->v_p, c.b[0], c.b[1], c.b[2]);
    }
}

// Snapshot of every vertex point and face plane of a shell, for "nothing changed" checks.
struct Snapshot {
    std::vector<std::array<fastf_t, 3>> pts;
    std::vector<std::array<fastf_t, 4>> planes;
    explicit Snapshot(struct shell *s) {
        Vlfree vl;
        struct zu_ptbl t;
        nmg_vertex_tabulate(&t, &s->l.magic, &vl.hd);
        for (int64_t i = 0; i < t.count; i++) {
            const fastf_t *p = P((const struct vertex *)ZU_PTBL_GET(&t, i));
            // Values are copied, because pointers into the model would show later changes on both
            // sides of the comparison.
            pts.push_back({p[0], p[1], p[2]});
        }
        zu_ptbl_free(&t);
        nmg_face_tabulate(&t, &s->l.magic, &vl.hd);
        for (int64_t i = 0; i < t.count; i++) {
            const struct face *f = (const struct face *)ZU_PTBL_GET(&t, i);
            const fastf_t *n = f->g.plane_p ? f->g.plane_p->N : nullptr;
            // A face without a plane is entered as zeros, which keeps the two lists the same
            // length and in step.
            planes.push_back(n ? std::array<fastf_t, 4>{n[0], n[1], n[2], n[3]}
                               : std::array<fastf_t, 4>{0, 0, 0, 0});
        }
        zu_ptbl_free(&t);
    }
    // The comparison is exact, with no tolerance, and goes by position, so it relies on the tables
    // listing an unchanged shell in the same order.
    bool operator==(const Snapshot &o) const { return pts == o.pts && planes == o.planes; }
};

TEST(VsolveEdgeMove, RefusalsLeaveTheModelUnchanged) {
    const zn_tol tol = nmgfix::std_tol();
    struct Case {
        const char *name;
        std::vector<Pt> pts;
        std::vector<nmgfix::Poly> faces;
        int from, to;  // the edge to move, in face 0
        point_t pt;
        const char *message;
    };
    // In the first case edge 0-1 belongs to three faces. In the second, edge 1-4 has two, but its
    // upper end is the pyramid apex with four, so the refusal has to come from looking at the end
    // vertices.
    const Case cases[] = {
        {"three faces on the edge",
         {{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {0.5, 0, 1}, {0.5, -1, -1}},
         {{0, 1, 2}, {1, 0, 3}, {1, 0, 4}},
         0,
         1,
         {0.5, 0.1, 0.1},
         "Cannot handle edges with more than two radial faces\n"},
        {"an end vertex with four faces",
         {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {0, 0, 1}},
         {{0, 1, 4}, {0, 3, 2, 1}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}},
         1,
         4,
         {0.6, -0.1, 0.6},
         "nmg_move_edge_thru_pnt: cannot handle complex vertices yet\n"},
        // The second face has no vertex off the edge line (all its points are on it); the first
        // face keeps its plane and the edge its line.
        {"second face with no vertex off the edge line",
         {{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {2, 0, 0}},
         {{0, 1, 2}, {1, 0, 3}},
         0,
         1,
         {0.5, 0, 0},
         "nmg_move_edge_thru_pnt: cannot calculate new plane eqn\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FaceSet fs(c.pts, c.faces);
        struct edgeuse *eu = nmgfix::eu_from(fs.fu[0], fs.v[c.from]);
        ASSERT_NE(eu, nullptr);
        ASSERT_EQ(eu->eumate_p->vu_p->v_p, fs.v[c.to]);
        nmgfix::join_shared_edges(fs.s);
        nmgfix::lines_for_all_edges(fs.s);
        // Taken after the two calls above, so that changes made in preparing the edges are not
        // mistaken for changes made by the refused move.
        const Snapshot before(fs.s);
        point_t e_pt = {0, 0, 0};
        // The pointer is tested first, since an edge may have no line. The line's point is kept
        // separately because the snapshot covers vertices and face planes, not edge lines.
        if (eu->g.magic_p) VMOVE(e_pt, eu->g.lseg_p->e_pt);
        LogCapture log;
        EXPECT_EQ(nmg_move_edge_thru_pnt(eu, c.pt, &tol), 1);
        EXPECT_NE(log.text().find(c.message), std::string::npos) << log.text();
        EXPECT_TRUE(Snapshot(fs.s) == before);
        if (eu->g.magic_p) {
            EXPECT_EQ(eu->g.lseg_p->e_pt[0], e_pt[0]);
            EXPECT_EQ(eu->g.lseg_p->e_pt[1], e_pt[1]);
            EXPECT_EQ(eu->g.lseg_p->e_pt[2], e_pt[2]);
        }
    }
}

}  // namespace
