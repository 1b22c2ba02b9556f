// Interior sampling of faces: where the samples lie, what they carry, and that a face gives the
// same samples on every run.
#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>

#include "cdt/cdt_solids.h"
#include "ns_test_solids_more.h"

using namespace cdt_test;

namespace {

// The uv samples of a face after set-up, refinement and sampling on a fresh state.
std::vector<ON_2dPoint> samples_of(const ON_Brep &brep, int face) {
    StatePtr s = setup_state(brep);
    cdt_boundary_refine(s.get());
    sinfo_tol_calc(s.get(), face);
    FaceMesh &m = cdt_face_mesh(s.get(), face);
    std::vector<ON_2dPoint> out;
    for (int64_t i : m.interior_points) out.push_back(m.points_2d[i]);
    return out;
}

}  // namespace

TEST(CdtSampling, SameFaceGivesSameSamples) {
    struct Case {
        const char *name;
        std::unique_ptr<ON_Brep> brep;
        int face;
    };
    Case cases[] = {
        {"torus, closed both ways", ns_test::make_torus(3, 1), 0},
        {"sphere", make_unit_sphere(), 0},
        {"cylinder side", make_tgc_cylinder(), 2},
        {"holed plate", ns_test::make_holed_plate(0, 4, 0, 4, 0, 1, 2, 2, 1), 0},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.brep);
        const std::vector<ON_2dPoint> first = samples_of(*c.brep, c.face);
        EXPECT_FALSE(first.empty());
        const std::vector<ON_2dPoint> second = samples_of(*c.brep, c.face);
        ASSERT_EQ(first.size(), second.size());
        for (size_t i = 0; i < first.size(); i++) EXPECT_EQ(first[i], second[i]) << i;
    }
}

TEST(CdtSampling, SamplesLieOnTheFaceWithOutwardNormals) {
    auto brep = make_tgc_cylinder();
    StatePtr s = setup_state(*brep);
    ASSERT_TRUE(cdt_boundary_refine(s.get()));
    for (int f = 0; f < 3; f++) {
        SCOPED_TRACE(f);
        sinfo_tol_calc(s.get(), f);
        FaceMesh &m = cdt_face_mesh(s.get(), f);
        ASSERT_FALSE(m.interior_points.empty());
        const ON_Surface *surf = s->work_brep->m_F[f].SurfaceOf();
        for (int64_t i2 : m.interior_points) {
            const ON_2dPoint uv = m.points_2d[i2];
            const int64_t i3 = m.p2d3d[i2];
            const ON_3dPoint &p = *m.points[i3];
            EXPECT_LT(p.DistanceTo(surf->PointAt(uv.x, uv.y)), 1e-9);
            // Inside the solid's boundary, off its rims
            const double r = hypot(p.x, p.y);
            const ON_3dPoint *n = m.normals[m.normal_map[i3]];
            const ON_3dVector nv(n->x, n->y, n->z);
            EXPECT_NEAR(nv.Length(), 1.0, 1e-9);
            if (f == 2) {
                EXPECT_NEAR(r, 1.0, 1e-6);
                EXPECT_GT(p.z, 0.0);
                EXPECT_LT(p.z, 2.0);
                EXPECT_GT(ON_DotProduct(nv, ON_3dVector(p.x, p.y, 0.0)), 0.99);
            } else {
                EXPECT_LT(r, 1.0);
                EXPECT_NEAR(nv.z, p.z > 1.0 ? 1.0 : -1.0, 1e-9);
            }
            // Registered with the face and the uv it was made at
            const point_origin *o = (*s->point_origins)[m.points[i3]];
            ASSERT_TRUE(o);
            EXPECT_EQ(o->face_index, f);
            EXPECT_EQ(o->uv, uv);
            EXPECT_EQ((*s->point_origins)[const_cast<ON_3dPoint *>(n)]->point, p);
        }
    }
}

TEST(CdtSampling, SquareFaceGetsNoSamples) {
    // A unit square bounded by four unit edges: every rectangle touches the boundary boxes, and
    // every bulge point lies in a neighbouring edge's box
    auto brep = make_nmg_cube();
    StatePtr s = setup_state(*brep);
    ASSERT_TRUE(cdt_boundary_refine(s.get()));
    for (int f = 0; f < 6; f++) {
        sinfo_tol_calc(s.get(), f);
        EXPECT_TRUE(cdt_face_mesh(s.get(), f).interior_points.empty()) << f;
    }
}

// A sphere's face runs from pole to pole, where its rows shrink to nothing: the samples still
// reach all the way round the axis, not only the strips beside the seam.
TEST(CdtSampling, SphereSamplesGoRoundTheAxis) {
    for (NamedBrep &c : test_spheres()) {
        SCOPED_TRACE(c.name);
        StatePtr s = setup_state(*c.brep);
        cdt_boundary_refine(s.get());
        sinfo_tol_calc(s.get(), 0);
        FaceMesh &m = cdt_face_mesh(s.get(), 0);
        const ON_Interval ud = s->work_brep->m_F[0].SurfaceOf()->Domain(0);
        int quarters[4] = {0, 0, 0, 0};
        for (int64_t i : m.interior_points) {
            const int q = static_cast<int>(4.0 * ud.NormalizedParameterAt(m.points_2d[i].x));
            quarters[std::min(std::max(q, 0), 3)]++;
        }
        for (int q = 0; q < 4; q++) EXPECT_GT(quarters[q], 0) << "quarter " << q;
    }
}
