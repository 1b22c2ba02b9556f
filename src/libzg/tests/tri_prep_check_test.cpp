// The triangulation input preparation check: grid snapping, merging, perturbation and the test
// for vertices of outer minus holes that are no input point.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <zg/polygon.h>

#include "triangulate_test_util.h"

namespace {

// Arguments of one check call. The index lists are owned here, so a Call must outlive the pointers
// taken from it. The steiner count is kept apart from its pointer so that a case can pair a null
// list with a nonzero count.
struct Call {
    std::vector<int> outer;
    std::vector<std::vector<int>> holes;
    const int *steiner = nullptr;
    size_t nsteiner = 0;
    bool with_extra = false;
};

// Flattens the holes into parallel arrays of pointers and lengths, index k of both describing hole
// k. The pointers alias the vectors inside c, and nothing is copied.
int check(const point2d_t *pts, const Call &c, int **faces, int *nf)
{
    std::vector<const int *> hp;
    std::vector<size_t> hn;
    for (auto &h : c.holes) {
        hp.push_back(h.data());
        hn.push_back(h.size());
    }
    // Their addresses are passed only when with_extra is set; otherwise both arguments are null.
    // That alone turns the result for the overlapping holes from 1 into 0.
    point2d_t *extra = nullptr;
    int nextra = 0;
    return zg_poly2tri_test(faces, nf, c.with_extra ? &extra : nullptr, c.with_extra ? &nextra : nullptr,
                            c.outer.data(), c.outer.size(), hp.empty() ? nullptr : hp.data(),
                            hn.empty() ? nullptr : hn.data(), c.holes.size(), c.steiner, c.nsteiner, pts);
}

TEST(TriPrepCheckTest, Results)
{
    // A 10 x 10 square; holes 4-7 and 8-11 overlap, so the difference has crossing vertices.
    const point2d_t pts[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {1, 1}, {5, 1},
                             {5, 5}, {1, 5},  {3, 3},   {7, 3},  {7, 7}, {3, 7}};
    const int steiner[1] = {8};
    struct Case {
        const char *name;
        Call call;
        int want;
    };
    // Holes 4-7 and 8-11 span 1 to 5 and 3 to 7 on both axes, so their edges cross at (5, 3) and
    // (3, 5), neither of which is in pts. The self-crossing outline meets itself at (5, 5), the
    // coordinates of point 6, yet 1 is expected: that call does not list point 6.
    const Case cases[] = {
        {"square", {{0, 1, 2, 3}, {}, nullptr, 0, false}, 0},
        {"square with extra points wanted", {{0, 1, 2, 3}, {}, nullptr, 0, true}, 0},
        {"one hole", {{0, 1, 2, 3}, {{4, 5, 6, 7}}, steiner, 1, false}, 0},
        {"overlapping holes", {{0, 1, 2, 3}, {{4, 5, 6, 7}, {8, 9, 10, 11}}, nullptr, 0, false}, 1},
        {"overlapping holes, extra points wanted", {{0, 1, 2, 3}, {{4, 5, 6, 7}, {8, 9, 10, 11}}, nullptr, 0, true}, 0},
        {"self-crossing outline", {{0, 2, 1, 3}, {}, nullptr, 0, false}, 1},
        {"hole well inside the square", {{0, 1, 2, 3}, {{6, 9, 10}}, nullptr, 0, false}, 0},
        {"hole partly outside the outline", {{4, 5, 6, 7}, {{8, 9, 10, 11}}, nullptr, 0, false}, 1},
        {"steiner count with a null list", {{0, 1, 2, 3}, {}, nullptr, 2, false}, 1},
        {"no steiner points, null list", {{0, 1, 2, 3}, {}, nullptr, 0, false}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int *faces = (int *)&cases;  // any value: it must come back unchanged
        int nf = 42;
        LogCapture log;
        EXPECT_EQ(check(pts, c.call, &faces, &nf), c.want) << log.text();
        // Both outputs must keep their values even when the result is 0: the verdict comes back
        // through the return value alone.
        EXPECT_EQ(faces, (int *)&cases);
        EXPECT_EQ(nf, 42);
    }
}

TEST(TriPrepCheckTest, ArgumentsAndLog)
{
    const point2d_t pts[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {4, 0}};
    const int outer[4] = {0, 1, 2, 3};
    int *faces = nullptr, nf = 0;
    {
        // This capture has its own scope, so the empty text covers just the three refused calls:
        // null faces, an outline of length 0, and a hole count of 1 without hole arrays.
        LogCapture log;
        EXPECT_EQ(zg_poly2tri_test(nullptr, &nf, nullptr, nullptr, outer, 4, nullptr, nullptr, 0, nullptr, 0, pts), 1);
        EXPECT_EQ(zg_poly2tri_test(&faces, &nf, nullptr, nullptr, outer, 0, nullptr, nullptr, 0, nullptr, 0, pts), 1);
        EXPECT_EQ(zg_poly2tri_test(&faces, &nf, nullptr, nullptr, outer, 4, nullptr, nullptr, 1, nullptr, 0, pts), 1);
        EXPECT_EQ(log.text(), "");
    }
    // Point 4 repeats point 1: one group, named by its representative; extents and amplitudes
    // (extent 4: exponent 2, amplitude 4 * 2^(2 + 2 + 2)) are logged.
    LogCapture log;
    // The duplicate enters as a steiner point, so merging has to work across the outline and the
    // loose points.
    const int loose[1] = {4};
    EXPECT_EQ(zg_poly2tri_test(&faces, &nf, nullptr, nullptr, outer, 4, nullptr, nullptr, 0, loose, 1, pts), 0);
    EXPECT_NE(log.text().find("collapsed: 1\n"), std::string::npos) << log.text();
    // First and last match coincide, so exactly one group was logged.
    EXPECT_EQ(log.text().find("collapsed:"), log.text().rfind("collapsed:"));
    EXPECT_NE(log.text().find("deltaX: 4.000000 deltaY: 4.000000\n"), std::string::npos);
    EXPECT_NE(log.text().find("deltaX(2): 256.000000  deltaY(2): 256.000000\n"), std::string::npos) << log.text();
}

}  // namespace
