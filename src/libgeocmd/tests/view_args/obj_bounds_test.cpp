// The world-space bounds of an object path.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <geocmd/trace.h>
#include <geocmd/view_args.h>

#include <zn/vmath.h>

#include "drawing_fixture.h"

namespace {

// top holds g moved by 100 along y; g holds b (the unit box) moved by 10 along x, and r (a
// region of s, a sphere of radius 2 at the origin).
class ObjBounds : public ::testing::Test {
  protected:
    // Expected boxes follow from these matrices: b spans 0 to 1, so under top/g it moves to x 10
    // to 11 and y 100 to 101, with z unchanged.
    void SetUp() override {
        db_.box("b");
        const point_t origin = {0, 0, 0};
        ASSERT_EQ(mk_sph(db_.wdbp(), "s", origin, 2.0), 0);
        db_.comb("r", {{"s"}}, true);
        mat_t x10, y100;
        MAT_IDN(x10);
        // Element 3 ends the first row of the 4x4 matrix and holds the x translation; element 7
        // does the same for y.
        x10[3] = 10;
        MAT_IDN(y100);
        y100[7] = 100;
        db_.comb("g", {{"b", 'u', x10}, {"r"}});
        db_.comb("top", {{"g", 'u', y100}});
    }

    // The words are taken by value, so the closing null pointer is added to a copy and is not
    // counted in argc. Clearing the trace record makes found speak for this call alone.
    int bounds(std::vector<const char *> words) {
        std::memset(&gtd_, 0, sizeof(gtd_));
        const int argc = static_cast<int>(words.size());
        words.push_back(nullptr);
        return _ged_get_obj_bounds2(ctx_.get(), argc, words.data(), &gtd_, min_, max_);
    }
    void expect_box(double x0, double y0, double z0, double x1, double y1, double z1) {
        const double want_min[3] = {x0, y0, z0};
        const double want_max[3] = {x1, y1, z1};
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(min_[k], want_min[k], 1e-6) << "min " << k;
            EXPECT_NEAR(max_[k], want_max[k], 1e-6) << "max " << k;
        }
    }
    // The start box is inside out, with the minimum above the maximum, so the first real point
    // would replace both. Finding it unchanged means that nothing was measured.
    void expect_start_values() { expect_box(1e73, 1e73, 1e73, -1e73, -1e73, -1e73); }

    TestDb db_;
    Context ctx_{db_.dbip()};
    ged_trace_data gtd_;
    point_t min_, max_;
};

TEST_F(ObjBounds, PathMatricesPlaceTheObject) {
    ASSERT_EQ(bounds({"top/g/b"}), GED_OK) << ctx_.result();
    expect_box(10, 100, 0, 11, 101, 1);
    EXPECT_EQ(gtd_.found, 1);
    EXPECT_EQ(ctx_.result(), "");

    // The same names as separate words, and empty pieces of the slash form, change nothing.
    ASSERT_EQ(bounds({"top", "g", "b"}), GED_OK);
    expect_box(10, 100, 0, 11, 101, 1);
    ASSERT_EQ(bounds({"/top//g/b/"}), GED_OK);
    expect_box(10, 100, 0, 11, 101, 1);

    ASSERT_EQ(bounds({"b"}), GED_OK);
    expect_box(0, 0, 0, 1, 1, 1);
    ASSERT_EQ(bounds({"top/g/r/s"}), GED_OK);
    // Only the move along y applies, as r sits in g without a matrix: the sphere of radius 2 gives
    // y from 100 - 2 to 100 + 2.
    expect_box(-2, 98, -2, 2, 102, 2);
}

TEST_F(ObjBounds, PathOutsideTheTreeKeepsTheIdentity) {
    // Both objects exist, but b hangs under g and not directly under top. The call still succeeds,
    // with found at 0 and the box of b where it was modelled.
    ASSERT_EQ(bounds({"top", "b"}), GED_OK);
    EXPECT_EQ(gtd_.found, 0);
    expect_box(0, 0, 0, 1, 1, 1);
}

TEST_F(ObjBounds, CombinationHasNoBoxOfItsOwn) {
    // The path is valid, so the result is GED_OK; only the bounds stay at their start values.
    ASSERT_EQ(bounds({"top/g"}), GED_OK);
    expect_start_values();
}

TEST_F(ObjBounds, RefusedPathsKeepTheStartValues) {
    struct Case {
        std::vector<const char *> words;
        const char *result;
    } cases[] = {
        {{"top/nope/b"}, "get_objpath_mat: Failed to find nope"},
        {{"top", "g", "nope"}, "get_objpath_mat: Failed to find nope"},
        {{"b/b/b/b/b/b/b/b/b/b/b/b/b"}, "get_objpath_mat: path too long\n"},
        {{"b", "b", "b", "b", "b", "b", "b", "b", "b", "b", "b", "b", "b"},
         "get_objpath_mat: path too long\n"},
    };
    // The length limit holds for both spellings of a path: thirteen elements are refused whether
    // they come in one word or in thirteen.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.result);
        zu_vls_trunc(ctx_.get()->ged_result, 0);
        EXPECT_EQ(bounds(c.words), GED_ERROR);
        EXPECT_EQ(ctx_.result(), c.result);
        expect_start_values();
    }
    EXPECT_EQ(bounds({}), GED_ERROR);
    expect_start_values();
    // A word of slashes alone holds no element and is refused just like an empty list.
    EXPECT_EQ(bounds({"///"}), GED_ERROR);
    expect_start_values();
}

// Twelve elements fit the record.
TEST_F(ObjBounds, TwelveElementsAreAccepted) {
    db_.comb("d11", {{"b"}});
    // The chain is built from the inner end: d10 holds d11, and so on up to d1 holding d2. With b
    // at the bottom that makes 11 + 1 = 12 elements.
    for (int k = 10; k >= 1; k--)
        db_.comb("d" + std::to_string(k), {{"d" + std::to_string(k + 1)}});
    ASSERT_EQ(bounds({"d1/d2/d3/d4/d5/d6/d7/d8/d9/d10/d11/b"}), GED_OK) << ctx_.result();
    EXPECT_EQ(gtd_.found, 1);
    expect_box(0, 0, 0, 1, 1, 1);
}

}  // namespace
