// The perspective mode of a display from any view value: held to the int range, and parallel
// for a value that is not a number (a huge value once overflowed the conversion).

#include <display/dm.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

TEST(DisplayPerspective, AnyValueGivesAnIntMode) {
    struct dm *d = dm_open(nullptr, nullptr, "nu", 0, nullptr);
    ASSERT_NE(d, nullptr);
    const struct {
        double value;
        int mode;
    } cases[] = {{0.0, 0}, {1.9, 1}, {-3.5, -3}, {9.16445e252, INT_MAX}, {-1e300, INT_MIN},
                 {INFINITY, INT_MAX}, {NAN, 0}};
    for (const auto &c : cases) {
        dm_set_perspective(d, c.value);
        EXPECT_EQ(dm_get_perspective(d), c.mode) << c.value;
    }
    dm_close(d);
}

}  // namespace
