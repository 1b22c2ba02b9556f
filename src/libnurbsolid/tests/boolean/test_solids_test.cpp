// The test solids are valid, closed and outward, with every trim mated.
#include "ns_test_solids.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// One builder with what its solid must look like. The builder is kept as a callable, so
// registering the cases builds no solid; the test makes it when it runs.
struct SolidCase {
    const char *name;
    std::function<std::unique_ptr<ON_Brep>()> make;
    int faces;
    ON_BoundingBox box;
};

class TestSolids : public ::testing::TestWithParam<SolidCase> {};

TEST_P(TestSolids, AreValidOutwardSolidsWithMatedTrims) {
    const SolidCase &c = GetParam();
    auto brep = c.make();
    ASSERT_NE(brep, nullptr);
    ON_wString text;
    // The validity check writes its findings through the log into this string, which is printed if
    // the check fails.
    ON_TextLog log(text);
    EXPECT_TRUE(brep->IsValid(&log)) << ON_String(text).Array();
    EXPECT_TRUE(brep->IsSolid());
    EXPECT_EQ(brep->SolidOrientation(), 1);
    EXPECT_EQ(brep->m_F.Count(), c.faces);
    // A trim may be mated or a seam, where a closed surface such as the cylinder's side meets
    // itself; a boundary trim would mean an open edge.
    for (int ti = 0; ti < brep->m_T.Count(); ti++) {
        const ON_BrepTrim::TYPE type = brep->m_T[ti].m_type;
        EXPECT_TRUE(type == ON_BrepTrim::mated || type == ON_BrepTrim::seam) << "trim " << ti << " type " << type;
    }
    ON_BoundingBox box = brep->BoundingBox();
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(box.m_min[k], c.box.m_min[k], 1e-6);
        EXPECT_NEAR(box.m_max[k], c.box.m_max[k], 1e-6);
    }
}

// The case name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    Builders, TestSolids,
    ::testing::Values(
        SolidCase{"Box", [] { return ns_test::make_box(0.5, 1.5, 0.25, 0.75, -1, 2); }, 6,
                  ON_BoundingBox(ON_3dPoint(0.5, 0.25, -1), ON_3dPoint(1.5, 0.75, 2))},
        SolidCase{"HoledPlate", [] { return ns_test::make_holed_plate(0, 4, 0, 4, 0, 1, 2, 2, 1); }, 7,
                  ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(4, 4, 1))},
        SolidCase{"CappedCylinder", [] { return ns_test::make_capped_cylinder(1, 2, 0.5, 0, 3); }, 3,
                  ON_BoundingBox(ON_3dPoint(0.5, 1.5, 0), ON_3dPoint(1.5, 2.5, 3))}),
    [](const ::testing::TestParamInfo<SolidCase> &info) { return std::string(info.param.name); });

}  // namespace
