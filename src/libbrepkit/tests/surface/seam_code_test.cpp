// Seam codes of parameter points: exact domain ends of closed directions only.
#include <gtest/gtest.h>
#include <brepkit/brepkit.h>

namespace {

TEST(SeamCodeTest, ExactEndsOfClosedDirections) {
    ON_RevSurface cyl;
    ASSERT_TRUE(cyl.Create(ON_LineCurve(ON_3dPoint(1, 0, 0), ON_3dPoint(1, 0, 1)),
                           ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1))));
    struct Case {
        double u, v;
        int code;
    };
    const Case cases[] = {{0, 0.5, 1}, {2 * ON_PI, 0.5, 1}, {1e-12, 0.5, 0}, {1, 0, 0}, {0, 1, 1}};
    for (const Case &c : cases) EXPECT_EQ(cyl.IsAtSeam(c.u, c.v), c.code) << c.u << ", " << c.v;
    ON_PlaneSurface plane;
    EXPECT_EQ(plane.IsAtSeam(0, 0), 0);
}

}  // namespace
