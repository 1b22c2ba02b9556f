// The tessellation driver end to end: whole solids, face lists, repeated calls and B-reps it
// refuses.
#include <gtest/gtest.h>
#include <nurbsolid/cdt.h>
#include <zg/trimesh.h>
#include <zu/malloc.h>

#include <string>

#include "cdt/cdt_solids.h"
#include "cdt/fast_fixtures.h"
#include "ns_log_capture.h"
#include "ns_test_solids_more.h"

namespace cdt_test {
namespace {

struct Export {
    int *faces = nullptr;
    int fcnt = 0;
    double *vertices = nullptr;
    int vcnt = 0;
    ~Export() {
        if (faces) zu_free(faces, "faces");
        if (vertices) zu_free(vertices, "vertices");
    }
};

// Mesh export of the whole state; the result of ON_Brep_CDT_Mesh.
int export_mesh(ON_Brep_CDT_Context *s, Export &out) {
    return ON_Brep_CDT_Mesh(&out.faces, &out.fcnt, &out.vertices, &out.vcnt, nullptr, nullptr,
                            nullptr, nullptr, s, 0, nullptr);
}

bool solid(const Export &e) {
    zg_trimesh_solid_errors errors = {};
    const int bad = zg_trimesh_solid2(e.vcnt, e.fcnt, e.vertices, e.faces, &errors);
    zg_free_trimesh_solid_errors(&errors);
    return bad == 0;
}

TEST(CdtDriver, CubeTessellatesToTwelveTriangles) {
    std::unique_ptr<ON_Brep> cube = make_nmg_cube();
    StatePtr s(ON_Brep_CDT_Create(cube.get(), "cube"));
    ns_test::LogCapture log;
    testing::internal::CaptureStdout();
    EXPECT_EQ(ON_Brep_CDT_Tessellate(s.get(), 0, nullptr), 0);
    testing::internal::GetCapturedStdout();
    Export e;
    ASSERT_EQ(export_mesh(s.get(), e), 0);
    EXPECT_EQ(e.fcnt, 12);
    EXPECT_EQ(e.vcnt, 8);
    EXPECT_TRUE(solid(e));
}

TEST(CdtDriver, CylinderTessellatesToASolid) {
    std::unique_ptr<ON_Brep> cyl = make_tgc_cylinder();
    ASSERT_TRUE(cyl);
    StatePtr s(ON_Brep_CDT_Create(cyl.get(), "cyl"));
    ns_test::LogCapture log;
    testing::internal::CaptureStdout();
    EXPECT_EQ(ON_Brep_CDT_Tessellate(s.get(), 0, nullptr), 0) << log.text();
    testing::internal::GetCapturedStdout();
    Export e;
    ASSERT_EQ(export_mesh(s.get(), e), 0);
    EXPECT_TRUE(solid(e));
}

// A sphere is one face closed round its axis and singular at both poles: its interior needs
// samples from pole to pole, or the triangles span the face from one pole to the other.
TEST(CdtDriver, SpheresTessellateToSolids) {
    struct Case {
        const char *name;
        std::unique_ptr<ON_Brep> brep;
        double radius;
        double abs;         // 0: the default tolerances
        double min_volume;  // the least share of the ball's volume the mesh must enclose
    };
    Case cases[] = {
        {"NURBS unit sphere", make_unit_sphere(), 1.0, 0.0, 0.65},
        {"NURBS unit sphere at abs 0.01", make_unit_sphere(), 1.0, 0.01, 0.95},
        {"NURBS unit sphere at abs 0.001", make_unit_sphere(), 1.0, 0.001, 0.99},
        {"revolved sphere of size 10", fast_test::make_sphere(5.0), 5.0, 0.0, 0.65},
        {"revolved sphere of size 10 at abs 0.01", fast_test::make_sphere(5.0), 5.0, 0.01, 0.95},
        {"revolved sphere of size 10 at abs 0.001", fast_test::make_sphere(5.0), 5.0, 0.001, 0.99},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.brep);
        StatePtr s(ON_Brep_CDT_Create(c.brep.get(), "sph"));
        if (c.abs > 0.0) {
            zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
            ttol.abs = c.abs;
            ON_Brep_CDT_Tol_Set(s.get(), &ttol);
        }
        ns_test::LogCapture log;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int result = ON_Brep_CDT_Tessellate(s.get(), 0, nullptr);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, 0) << log.text();
        Export e;
        ASSERT_EQ(export_mesh(s.get(), e), 0);
        EXPECT_TRUE(solid(e));
        // Every vertex on the sphere, and the enclosed volume near the ball's: positive when the
        // triangles face outward
        double volume = 0.0;
        for (int i = 0; i < e.vcnt; i++) {
            const ON_3dPoint p(e.vertices + 3 * i);
            EXPECT_NEAR(p.DistanceTo(ON_3dPoint::Origin), c.radius, 1e-6 * c.radius) << i;
        }
        for (int t = 0; t < e.fcnt; t++) {
            const ON_3dVector a(e.vertices + 3 * e.faces[3 * t]);
            const ON_3dVector b(e.vertices + 3 * e.faces[3 * t + 1]);
            const ON_3dVector d(e.vertices + 3 * e.faces[3 * t + 2]);
            volume += ON_DotProduct(a, ON_CrossProduct(b, d)) / 6.0;
        }
        const double ball = 4.0 / 3.0 * ON_PI * c.radius * c.radius * c.radius;
        EXPECT_GT(volume, c.min_volume * ball);
        EXPECT_LE(volume, ball);
    }
}

// A face list meshes only its faces and answers 1; a later call without a list meshes the rest
// from the stored boundary.
TEST(CdtDriver, FaceListsAndRepeatedCalls) {
    std::unique_ptr<ON_Brep> cube = make_nmg_cube();
    StatePtr s(ON_Brep_CDT_Create(cube.get(), "cube"));
    ns_test::LogCapture log;
    testing::internal::CaptureStdout();
    int two[] = {2};
    EXPECT_EQ(ON_Brep_CDT_Tessellate(s.get(), 1, two), 1);
    EXPECT_EQ(s->face_meshes.count(2), 1u);
    EXPECT_EQ(live_count(s->face_meshes[2]), 2u);
    EXPECT_EQ(live_count(cdt_face_mesh(s.get(), 3)), 0u);
    EXPECT_EQ(log.text().find("unmatched"), std::string::npos);  // no solidity check ran

    const size_t points = s->owned_points->size();
    const ON_Brep *copy = s->work_brep;
    const size_t pieces = s->edge_segments.size();
    EXPECT_EQ(ON_Brep_CDT_Tessellate(s.get(), 0, nullptr), 0);
    EXPECT_EQ(s->work_brep, copy);
    EXPECT_EQ(s->edge_segments.size(), pieces);
    EXPECT_EQ(s->owned_points->size(), points);  // no second set-up

    // A count without a list meshes every face
    EXPECT_EQ(ON_Brep_CDT_Tessellate(s.get(), 3, nullptr), 0);
    // Indices out of range are skipped; a list of nothing else meshes nothing
    int six[] = {6};
    EXPECT_EQ(ON_Brep_CDT_Tessellate(s.get(), 1, six), -1);
    int mixed[] = {-1, 1, 6};
    EXPECT_EQ(ON_Brep_CDT_Tessellate(s.get(), 3, mixed), 1);
    testing::internal::GetCapturedStdout();
}

TEST(CdtDriver, RefusedInput) {
    EXPECT_EQ(ON_Brep_CDT_Tessellate(nullptr, 0, nullptr), -1);
    StatePtr empty(ON_Brep_CDT_Create(nullptr, "none"));
    EXPECT_EQ(ON_Brep_CDT_Tessellate(empty.get(), 0, nullptr), -1);

    // An open box: the edges around the gap have one trim each
    std::unique_ptr<ON_Brep> open = ns_test::make_open_box(0);
    ASSERT_TRUE(open);
    int first_bad = -1;
    for (int e = 0; e < open->m_E.Count() && first_bad < 0; e++) {
        if (open->m_E[e].TrimCount() != 2) first_bad = e;
    }
    ASSERT_GE(first_bad, 0);
    StatePtr s(ON_Brep_CDT_Create(open.get(), "open"));
    ns_test::LogCapture log;
    EXPECT_EQ(ON_Brep_CDT_Tessellate(s.get(), 0, nullptr), -1);
    EXPECT_NE(log.text().find("Edge " + std::to_string(first_bad) +
                              " trim count: 1 - can't (yet) do watertight meshing\n"),
              std::string::npos);
    EXPECT_EQ(ON_Brep_CDT_Brep(s.get()), nullptr);
}

// An edge that lists a third trim.
TEST(CdtDriver, EdgeOfThreeTrimsIsRefused) {
    std::unique_ptr<ON_Brep> cube = make_nmg_cube();
    cube->m_E[0].m_ti.Append(cube->m_E[0].m_ti[0]);
    StatePtr s(ON_Brep_CDT_Create(cube.get(), "fin"));
    ns_test::LogCapture log;
    EXPECT_EQ(ON_Brep_CDT_Tessellate(s.get(), 0, nullptr), -1);
    EXPECT_NE(log.text().find("Edge 0 trim count: 3 - can't (yet) do watertight meshing\n"),
              std::string::npos);
    EXPECT_EQ(ON_Brep_CDT_Brep(s.get()), nullptr);
}

}  // namespace
}  // namespace cdt_test
