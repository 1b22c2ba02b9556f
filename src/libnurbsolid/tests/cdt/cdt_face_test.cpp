// The face triangulation step: whole solids meshed without repair, aspect stretching, orientation
// by the surface normals, samples in holes, pole points, failures with their reproducer, and the
// loop index arrays.
#include <gtest/gtest.h>
#include <math.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zu/malloc.h>

#include "cdt/cdt_solids.h"
#include "ns_log_capture.h"
#include "ns_test_solids_more.h"

using namespace cdt_test;

namespace {

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// A state with every face of the B-rep through set-up, refinement and sampling, ready for the
// face step.
StatePtr sampled_state(const ON_Brep &brep) {
    // The order matters: the boundaries of all faces are refined first, and only then is each face
    // given its tolerances and samples, so that the samples meet the final boundary.
    StatePtr s = setup_state(brep);
    cdt_boundary_refine(s.get());
    for (int f = 0; f < s->work_brep->m_F.Count(); f++) {
        sinfo_tol_calc(s.get(), f);
        FaceMesh &m = cdt_face_mesh(s.get(), f);
        m.state = s.get();
        m.name = s->object_name;
    }
    return s;
}

// A hole polygon running through the same face points as the outer loop.
LoopPolygon *copy_of_outer(FaceMesh &m) {
    // The polygon is allocated here and handed over to the caller, which stores it in the
    // inner_loops of the face mesh.
    auto *hole = new LoopPolygon;
    // Points are added in the order of the outer loop, so each local index means the same point in
    // both polygons and the edges can be copied by number. The mapping to face points goes through
    // poly_to_outer.
    const LoopPolygon &outer = m.outer_loop;
    for (size_t i = 0; i < outer.points_2d.size(); i++)
        hole->add_point(outer.poly_to_outer.at(i), outer.points_2d[i].x, outer.points_2d[i].y);
    for (const polyedge *pe : outer.edges) hole->add_edge(pe->v[0], pe->v[1]);
    return hole;
}

}  // namespace

TEST(CdtFaceStep, SolidsMeshClosedWithoutRepair) {
    struct Case {
        const char *name;
        std::unique_ptr<ON_Brep> (*make)();
        int triangles;  // -1: not checked
        int vertices;
    };
    const Case cases[] = {
        {"cube", make_nmg_cube, 12, 8},
        {"cylinder", make_tgc_cylinder, -1, -1},
        {"sphere", make_unit_sphere, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto brep = c.make();
        StatePtr s = state_with_copy(*brep);
        // The return value of run_phases is compared with the face count, so one face that fails
        // to mesh stops the test here.
        ASSERT_EQ(run_phases(s.get()), brep->m_F.Count());
        EXPECT_EQ(cdt_mesh_solidity_check(s.get()), 0);
        int *faces = nullptr, fcnt = 0, vcnt = 0;
        double *vertices = nullptr;
        ASSERT_EQ(ON_Brep_CDT_Mesh(&faces, &fcnt, &vertices, &vcnt, nullptr, nullptr, nullptr,
                                   nullptr, s.get(), 0, nullptr),
                  0);
        // The exact counts are known only for the cube: 6 faces of 2 triangles over 8 corners. The
        // curved solids depend on the sampling, so they must only be closed.
        if (c.triangles >= 0) {
            EXPECT_EQ(fcnt, c.triangles);
            EXPECT_EQ(vcnt, c.vertices);
        }
        // Every face's boundary is recorded on its B-rep edges
        for (int f = 0; f < brep->m_F.Count(); f++) {
            FaceMesh &m = cdt_face_mesh(s.get(), f);
            EXPECT_FALSE(m.brep_edges.empty()) << f;
            // The boundary edges are recomputed before problem_edges is read, so that the set
            // reflects the finished triangles.
            boundary_edges_update(m);
            EXPECT_TRUE(m.problem_edges.empty()) << f;
        }
        zu_free(faces, "faces");
        zu_free(vertices, "vertices");
    }
}

TEST(CdtFaceStep, LongFacesAreStretched) {
    struct Case {
        double length;
        const char *message;  // null: no message for face 0
    };
    // A ratio of 20 is reported and scaled, while exactly 10 stays silent. The second case sits
    // where rounding could tip it over, which is why the points are cleaned up below.
    const Case cases[] = {
        {20.0, "Face 0: UV aspect ratio 20.0:1, normalizing (uscale=20 vscale=1)\n"},
        {10.0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        auto brep = ns_test::make_box(0, 1, 0, c.length, 0, 1);
        StatePtr s = sampled_state(*brep);
        // The surface size carries rounding from the plane's extents: the face's uv points are
        // put back on the exact grid so that the extents are exactly 1 and the length
        for (ON_2dPoint &q : cdt_face_mesh(s.get(), 0).points_2d)
            q = ON_2dPoint(round(q.x * 1e9) / 1e9, round(q.y * 1e9) / 1e9);
        ns_test::LogCapture log;
        EXPECT_TRUE(face_mesh_cdt(s.get(), cdt_face_mesh(s.get(), 0)));
        if (c.message) {
            EXPECT_TRUE(contains(log.text(), c.message)) << log.text();
        } else {
            EXPECT_FALSE(contains(log.text(), "UV aspect ratio")) << log.text();
        }
    }
}

TEST(CdtFaceStep, TrianglesAgainstTheNormalsAreTurned) {
    auto brep = make_nmg_cube();
    // Both states come from the same B-rep and go through the same steps, so the triangles can be
    // compared one by one and differ only through the normals.
    StatePtr plain = sampled_state(*brep);
    StatePtr turned = sampled_state(*brep);
    // The second state's normals of face 0 point into the solid
    for (ON_3dPoint *n : cdt_face_mesh(turned.get(), 0).normals) *n = ON_3dPoint(-n->x, -n->y, -n->z);
    FaceMesh &a = cdt_face_mesh(plain.get(), 0);
    FaceMesh &b = cdt_face_mesh(turned.get(), 0);
    ASSERT_TRUE(face_mesh_cdt(plain.get(), a));
    ASSERT_TRUE(face_mesh_cdt(turned.get(), b));
    ASSERT_EQ(a.triangles_vect.size(), 2u);
    ASSERT_EQ(b.triangles_vect.size(), 2u);
    // Turning a triangle keeps its first corner and swaps the other two: (0, 2, 1) becomes (0, 1,
    // 2). The order of the triangles stays the same.
    for (size_t i = 0; i < 2; i++) {
        const MeshTriangle &ta = a.triangles_vect[i], &tb = b.triangles_vect[i];
        EXPECT_EQ(tb.v[0], ta.v[0]);
        EXPECT_EQ(tb.v[1], ta.v[2]);
        EXPECT_EQ(tb.v[2], ta.v[1]);
        // The plain face's triangles face out of the cube (face 0 is its bottom)
        EXPECT_LT(a.tnorm(ta).z, -0.99);
    }
}

TEST(CdtFaceStep, SampleInsideAHoleIsNoSteinerPoint) {
    auto brep = ns_test::make_holed_plate(0, 4, 0, 4, 0, 1, 2, 2, 1);
    ASSERT_TRUE(brep);
    StatePtr s = sampled_state(*brep);
    FaceMesh &m = cdt_face_mesh(s.get(), 0);
    // The rest of the test takes the first inner loop as the hole, so it stops here unless there
    // is exactly one.
    ASSERT_EQ(m.inner_loops.size(), 1u);
    // A sample at the hole's centre, with its point and normal
    const LoopPolygon &hole = *m.inner_loops.begin()->second;
    // The mean of the hole's boundary points gives a uv position inside it. Each point is divided
    // by the count as it is added.
    double cu = 0.0, cv = 0.0;
    for (const ON_2dPoint &q : hole.points_2d) {
        cu += q.x / static_cast<double>(hole.points_2d.size());
        cv += q.y / static_cast<double>(hole.points_2d.size());
    }
    const ON_2dPoint centre(cu, cv);
    const ON_Surface *surf = s->work_brep->m_F[0].SurfaceOf();
    auto *p = new ON_3dPoint(surf->PointAt(centre.x, centre.y));
    auto *n = new ON_3dPoint(0, 0, -1);
    add_audited_point(s.get(), p, 0, -1, -1, centre.x, centre.y);
    add_audited_trim_point(s.get(), n, p, 0, -1, -1, -1, centre.x, centre.y);
    // Two numberings are in play: i2 counts the uv points and i3 the 3D points. p2d3d links them,
    // normal_map is keyed by the 3D index and interior_points by the uv index, so mixing them up
    // would attach the sample to another point.
    const int64_t i2 = m.add_point_2d(centre.x, centre.y);
    const int64_t i3 = m.add_point(p);
    m.p2d3d[i2] = i3;
    m.normal_map[i3] = m.add_normal(n);
    m.interior_points.insert(i2);

    ASSERT_TRUE(face_mesh_cdt(s.get(), m));
    EXPECT_GT(live_count(m), 0u);
    // The sample must take no part in any triangle, yet its entry in interior_points has to
    // survive. The face step skips it for this run and does not delete it.
    EXPECT_TRUE(m.vertex_triangles[i3].empty());
    EXPECT_EQ(m.interior_points.count(i2), 1u);
}

TEST(CdtFaceStep, PolePointsAreSingularities) {
    auto brep = make_unit_sphere();
    StatePtr s = state_with_copy(*brep);
    ASSERT_EQ(run_phases(s.get()), 1);
    FaceMesh &m = cdt_face_mesh(s.get(), 0);
    std::set<int64_t> poles;
    // The sphere's two B-rep vertices are its poles. Their shared 3D points are translated into
    // this face's own point numbers, since singularities holds those.
    for (int v = 0; v < 2; v++) poles.insert(m.point_index.at((*s->vertex_points)[v]));
    EXPECT_EQ(m.singularities, poles);
}

TEST(CdtFaceStep, SecondStepReplacesTheTriangles) {
    auto brep = make_nmg_cube();
    StatePtr s = sampled_state(*brep);
    FaceMesh &m = cdt_face_mesh(s.get(), 3);
    ASSERT_TRUE(face_mesh_cdt(s.get(), m));
    // This has to be a copy, because the second run replaces the contents of triangles_vect.
    const std::vector<MeshTriangle> first = m.triangles_vect;
    ASSERT_TRUE(face_mesh_cdt(s.get(), m));
    ASSERT_EQ(m.triangles_vect.size(), first.size());
    // A live count equal to the first run's shows that the old triangles were dropped and the new
    // ones were not added on top.
    EXPECT_EQ(live_count(m), first.size());
    for (size_t i = 0; i < first.size(); i++) EXPECT_EQ(m.triangles_vect[i], first[i]);
}

TEST(CdtFaceStep, OpenOuterLoopKeepsThePreviousTriangles) {
    auto brep = make_nmg_cube();
    StatePtr s = sampled_state(*brep);
    FaceMesh &m = cdt_face_mesh(s.get(), 2);
    ASSERT_TRUE(face_mesh_cdt(s.get(), m));
    // Any edge will do, since removing one is enough to open the loop. Its end points are read
    // before remove_edge takes it away.
    const polyedge *pe = *m.outer_loop.edges.begin();
    m.outer_loop.remove_edge(pe->v[0], pe->v[1]);
    ns_test::LogCapture log;
    EXPECT_FALSE(face_mesh_cdt(s.get(), m));
    EXPECT_TRUE(contains(log.text(), "2: outer loop reports not closed!\n")) << log.text();
    // The open loop is noticed before the old triangles are cleared, so the two from the first run
    // are still there.
    EXPECT_EQ(live_count(m), 2u);
}

TEST(CdtFaceStep, FailedTriangulationWritesAReproducer) {
    ScratchDir dir;
    auto brep = make_nmg_cube();
    StatePtr s = sampled_state(*brep);
    FaceMesh &m = cdt_face_mesh(s.get(), 0);
    // A successful run comes first so that there are triangles to lose. In contrast to an open
    // outer loop, a failed triangulation leaves the face empty.
    ASSERT_TRUE(face_mesh_cdt(s.get(), m));
    // A hole along the outer loop itself cannot be triangulated
    m.inner_loops[1] = copy_of_outer(m);
    {
        // The inner block ends this capture before the second one starts further down.
        ns_test::LogCapture log;
        EXPECT_FALSE(face_mesh_cdt(s.get(), m));
        EXPECT_TRUE(contains(log.text(),
                             "Face 0: zg_nested_poly_triangulate FAILED (bnd_pnts=4 steiner=0/0 holes=1)\n"))
            << log.text();
        EXPECT_TRUE(contains(log.text(), "Face 0: CDT failure inputs written to cdt_face0_fail.c\n"));
    }
    EXPECT_EQ(live_count(m), 0u);
    EXPECT_TRUE(m.triangles_vect.empty());
    const std::string text = slurp(dir.path("cdt_face0_fail.c"));
    EXPECT_EQ(text.rfind("#include <stdio.h>\n#include \"zu/malloc.h\"\n#include \"zg/polygon.h\"\nint main() {\n", 0), 0u);
    EXPECT_TRUE(contains(text, "    zgp_2d[3][Y] = 1;\n"));
    // The hole is a copy of the four-point outer loop, so the reproducer must list one hole with 4
    // points.
    EXPECT_TRUE(contains(text, "    holes[0] = hole0; holes_npts[0] = 4;\n"));
    EXPECT_TRUE(contains(text, "    int *steiner = NULL;\n"));
    EXPECT_TRUE(contains(text, "        NULL, NULL, opoly, 4, holes, holes_npts, 1,\n"));
    EXPECT_TRUE(contains(text, "    return !r;\n}\n"));

    // The reproducer is never written through a symbolic link
    write_file(dir.path("target"), "keep");
    // The earlier reproducer has to go first, because symlink fails when the name already exists.
    ASSERT_EQ(unlink(dir.path("cdt_face0_fail.c").c_str()), 0);
    ASSERT_EQ(symlink(dir.path("target").c_str(), dir.path("cdt_face0_fail.c").c_str()), 0);
    ns_test::LogCapture log;
    EXPECT_FALSE(face_mesh_cdt(s.get(), m));
    EXPECT_EQ(slurp(dir.path("target")), "keep");
    // The step still fails as before, but with the file refused it must not claim that the inputs
    // were written.
    EXPECT_FALSE(contains(log.text(), "inputs written")) << log.text();
}

TEST(CdtLoopIndices, ClosedLoopRepeatsItsFirstIndex) {
    LoopPolygon loop;
    // The outer indices 10, 11 and 12 differ from the local 0, 1 and 2, so a result in local
    // indices would be noticed.
    for (int i = 0; i < 3; i++) loop.add_point(10 + i, i, i * i);
    loop.add_edge(0, 1);
    loop.add_edge(1, 2);
    loop.add_edge(2, 0);
    // Three points give four entries. The start is left open, so 10, 11, 12, 10 and 11, 12, 10, 11
    // both pass.
    int *ind = polygon_loop_indices(loop);
    ASSERT_TRUE(ind);
    EXPECT_EQ(ind[0], ind[3]);
    // Each step is an edge of the loop, in outer indices
    for (int i = 0; i < 3; i++) EXPECT_EQ((ind[i] - 10 + 1) % 3, ind[i + 1] - 10);
    // The array belongs to the caller and has to be released with zu_free.
    zu_free(ind, "polygon points");
}

TEST(CdtLoopIndices, OpenChainGivesNothing) {
    LoopPolygon loop;
    for (int i = 0; i < 3; i++) loop.add_point(i, i, 0);
    // Two edges over three points form the chain 0-1-2, which never returns to its start. The walk
    // has to notice this and give up with a message.
    loop.add_edge(0, 1);
    loop.add_edge(1, 2);
    testing::internal::CaptureStderr();
    EXPECT_EQ(polygon_loop_indices(loop), nullptr);
    EXPECT_TRUE(contains(testing::internal::GetCapturedStderr(),
                         "cdt attempt on infinite loop in outer loop"));
    // A loop without points or edges also gives null, so callers need to handle that result for
    // both cases.
    LoopPolygon empty;
    EXPECT_EQ(polygon_loop_indices(empty), nullptr);
}
