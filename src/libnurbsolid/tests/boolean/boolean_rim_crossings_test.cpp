// Booleans of upright capped cylinders with boxes and other cylinders whose faces cross a cap's
// rim: the vertices there land on the exact crossing, on every face through it, so that the
// volume is the analytic one. The crossings lie near a cylinder's seam, where the rim's arcs are
// cut and shared by several loops, and on caps whose other cylinder's circle touches the line of
// a side of the cap's domain beyond it (the operands lie on a grid of quarters); they were placed
// up to 1e-4 off, and sewing joined the edges anyway.
#include <nurbsolid/boolean_eval.h>

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "brep_measure.h"
#include "random_shapes.h"

namespace {

using ns_random::Shape;

Shape box(double x0, double x1, double y0, double y1, double z0, double z1) {
    return Shape{false, x0, x1, y0, y1, z0, z1, 0.0};
}

Shape cylinder(double cx, double cy, double r, double z0, double z1) {
    return Shape{true, cx, 0.0, cy, 0.0, z0, z1, r};
}

// How far p lies from each face of the shape, taken as a whole surface.
void face_distances(const Shape &s, const ON_3dPoint &p, std::vector<double> &out) {
    out.push_back(std::fabs(p.z - s.z0));
    out.push_back(std::fabs(p.z - s.z1));
    if (s.cylinder) {
        out.push_back(std::fabs(std::hypot(p.x - s.x0, p.y - s.y0) - s.r));
        return;
    }
    for (double d : {p.x - s.x0, p.x - s.x1, p.y - s.y0, p.y - s.y1}) out.push_back(std::fabs(d));
}

struct Case {
    const char *name;
    Shape a, b;
    int op;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class RimCrossings : public testing::TestWithParam<Case> {};

TEST_P(RimCrossings, VerticesLieOnTheFacesThroughThemAndTheVolumeIsExact) {
    const Case &c = GetParam();
    SCOPED_TRACE(ns_random::case_text(c.a, c.b, c.op));
    const auto a = c.a.brep(), b = c.b.brep();
    ASSERT_TRUE(a && b);
    ON_Brep out;
    ASSERT_EQ(ON_Boolean(&out, a.get(), b.get(), c.op), 0);
    EXPECT_EQ(ns_test::validity_text(out), "");
    EXPECT_TRUE(out.IsSolid());
    EXPECT_EQ(ns_test::unmated_edges(out), 0);
    // A vertex lies on a face's surface or well away from it, never just beside it.
    for (int vi = 0; vi < out.m_V.Count(); ++vi) {
        const ON_3dPoint p = out.m_V[vi].point;
        std::vector<double> d;
        face_distances(c.a, p, d);
        face_distances(c.b, p, d);
        int on = 0;
        for (double x : d) {
            if (x < 1e-9) ++on;
            EXPECT_FALSE(x >= 1e-9 && x < 1e-4) << "vertex " << vi << " (" << p.x << ", " << p.y << ", " << p.z
                                                << ") is " << x << " off a face";
        }
        EXPECT_GE(on, 2) << "vertex " << vi;
    }
    const double want = ns_random::boolean_volume(c.a, c.b, c.op);
    EXPECT_NEAR(ns_test::enclosed_volume(out), want, 1e-9 * want);
}

// The cases of the random booleans that showed it.
INSTANTIATE_TEST_SUITE_P(
    Table, RimCrossings,
    testing::Values(
        // The box's side y = 1.75 crosses both caps' rims just below the seam.
        Case{"box_side_across_caps_below_the_seam", box(2, 3.75, 1.25, 1.75, 1, 3), cylinder(1.25, 2, 0.875, 1.25, 2.75),
             BOOLEAN_UNION},
        // The box's side y = 0.5 crosses the bottom cap's rim between the seam and its lowest point.
        Case{"box_side_across_the_bottom_cap", cylinder(1.25, 0.75, 1, 1.5, 3), box(1.5, 2.5, 0, 0.5, 0, 2),
             BOOLEAN_UNION},
        // The other cylinder's circle on the bottom cap starts at its own seam and touches the
        // line of the cap's domain side y = 0.625 beyond the domain.
        Case{"cylinder_circle_from_its_seam_across_a_cap", cylinder(2, 1, 0.375, 0.5, 2.5),
             cylinder(1.5, 1.25, 0.625, 0.25, 1.25), BOOLEAN_DIFF},
        // The other cylinder's circle touches the lines of two sides of the bottom cap's domain
        // beyond it, and A's circle touches the side x = 1.625 of B's top cap's domain outside
        // B's disc.
        Case{"circles_touching_domain_sides_outside_the_caps", cylinder(1.25, 0.5, 0.375, 1.25, 3),
             cylinder(0.75, 0, 0.875, 0.5, 1.75), BOOLEAN_DIFF}),
    [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

}  // namespace
