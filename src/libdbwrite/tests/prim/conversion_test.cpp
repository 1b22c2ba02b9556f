// The library-wide conversion factor and how every writer applies it.

#include "dbwrite_fixture.h"

#include <math.h>

#include <tracer/functab.h>
#include <tracer/prim/arb8.h>

namespace {

using ConversionTest = WriterTest;

// Changes the global millimetre factor and checks that later writes are scaled by it and that
// refused factors leave it alone.
TEST_F(ConversionTest, FactorScalesLaterWritesAndBadFactorsAreRefused) {
    EXPECT_EQ(mk_conv2mm, 1.0);
    const point_t lo = {0, 0, 0}, hi = {1, 2, 3};

    ASSERT_EQ(mk_set_conversion(25.4), 0);
    ASSERT_EQ(mk_rpp(wdbp_, "box", lo, hi), 0);
    ASSERT_EQ(read("box"), ID_ARB8);
    EXPECT_VEC(record<rt_arb_internal>()->pt[0], 25.4, 0, 0);
    // Vertex 2 is the far corner (1, 2, 3), each part times 25.4.
    EXPECT_VEC(record<rt_arb_internal>()->pt[2], 25.4, 50.8, 76.2);

    // All five calls run while the table is being filled, so the loop sees the factor as it stands
    // after the last of them.
    struct Case {
        const char *name;
        int result;
    } cases[] = {
        {"zero", mk_set_conversion(0.0)},
        {"negative", mk_set_conversion(-2.0)},
        {"nan", mk_set_conversion(NAN)},
        {"unknown units", mk_conversion("bogus")},
        {"null units", mk_conversion(nullptr)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, -1);
        EXPECT_EQ(mk_conv2mm, 25.4);
    }

    ASSERT_EQ(mk_conversion("ft"), 0);
    EXPECT_DOUBLE_EQ(mk_conv2mm, 304.8);
    ASSERT_EQ(mk_conversion("mm"), 0);
    EXPECT_EQ(mk_conv2mm, 1.0);
    EXPECT_EQ(mk_version, 5);
}

}  // namespace
