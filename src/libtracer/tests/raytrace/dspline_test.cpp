// Cubic spline bases and their evaluation.

#include <gtest/gtest.h>
#include <tracer/dspline.h>

#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"

namespace {

TEST(DsplineMatrix, InterpolatingBasesPassThroughTheInnerValues) {
    struct Case {
        const char *name;
        const char *type;
        double tension;
    };
    // The second row mixes case, adds a suffix and passes tension 7.0, so the type must be matched
    // by its leading letters without regard to case, and Catmull must ignore tension.
    const Case cases[] = {
        {"catmull", "Catmull", 0.0},
        {"catmull, other case and suffix", "cATMULL-rom", 7.0},
        {"cardinal at tension 0.5", "Cardinal", 0.5},
        {"cardinal at tension 2", "cardinal", 2.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        mat_t m;
        rt_dspline_matrix(m, c.type, c.tension, 0.0);
        // With values 3, 5, -2, 11 the segment runs from the second to the third: 5 at parameter
        // 0, -2 at parameter 1. The outer two only shape the curve between them.
        EXPECT_DOUBLE_EQ(rt_dspline4(m, 3.0, 5.0, -2.0, 11.0, 0.0), 5.0);
        EXPECT_DOUBLE_EQ(rt_dspline4(m, 3.0, 5.0, -2.0, 11.0, 1.0), -2.0);
    }
}

TEST(DsplineMatrix, CardinalAtHalfTensionIsCatmullRom) {
    mat_t card, cat;
    rt_dspline_matrix(card, "Cardinal", 0.5, 9.0);
    // Tension 3.0 differs from the 0.5 given to Cardinal, so equal matrices also show that Catmull
    // does not use the argument.
    rt_dspline_matrix(cat, "Catmull", 3.0, 9.0);
    for (int i = 0; i < 16; i++) EXPECT_DOUBLE_EQ(card[i], cat[i]) << i;
    // Fixed numbers guard against an error shared by both matrices: with tension 0.5 these entries
    // are 2 * 0.5 = 1.0 and 0.5 - 3 = -2.5.
    EXPECT_DOUBLE_EQ(cat[4], 1.0);
    EXPECT_DOUBLE_EQ(cat[5], -2.5);
}

TEST(DsplineMatrix, BetaAtUnitBiasIsTheUniformBSpline) {
    mat_t m;
    rt_dspline_matrix(m, "beta", 0.0, 1.0);
    // Rows hold the cubic, quadratic, linear and constant coefficients, columns the four values.
    // At parameter 0 only the last row counts, so the value 6 in the check below gives 6 * 1/6 =
    // 1.
    const double expect[16] = {-1.0 / 6, 3.0 / 6,  -3.0 / 6, 1.0 / 6,  //
                               3.0 / 6,  -6.0 / 6, 3.0 / 6,  0.0,      //
                               -3.0 / 6, 0.0,      3.0 / 6,  0.0,      //
                               1.0 / 6,  4.0 / 6,  1.0 / 6,  0.0};
    for (int i = 0; i < 16; i++) EXPECT_NEAR(m[i], expect[i], 1e-15) << i;
    // A B-spline does not interpolate: at 0 it is the weighted mean of the first three values.
    EXPECT_DOUBLE_EQ(rt_dspline4(m, 6.0, 0.0, 0.0, 0.0, 0.0), 1.0);
}

TEST(DsplineMatrix, UnknownTypeWarnsAndFillsBeta) {
    mat_t beta, other;
    // Uneven tension and bias make the comparison show that the fallback also keeps the caller's
    // parameters.
    rt_dspline_matrix(beta, "Beta", 0.3, 1.7);
    LogCapture log;
    rt_dspline_matrix(other, "Bezier", 0.3, 1.7);
    for (int i = 0; i < 16; i++) EXPECT_DOUBLE_EQ(other[i], beta[i]) << i;
    // Two separate searches leave the text between prefix and message unchecked.
    EXPECT_NE(log.text().find("WARNING: src/libtracer/dspline:"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find(" spline type \"Bezier\" unknown\n"), std::string::npos) << log.text();
}

TEST(DsplineEval, VectorSegmentMatchesTheScalarOneComponentByComponent) {
    mat_t m;
    rt_dspline_matrix(m, "Catmull", 0.0, 0.0);
    const double a[3] = {0, 1, 2}, b[3] = {1, 3, -1}, c[3] = {2, 2, 4}, d[3] = {5, -4, 0};
    double out[3];
    // Component 0, for example, must equal the scalar curve through 0, 1, 2, 5 at 0.3.
    rt_dspline4v(out, m, a, b, c, d, 3, 0.3);
    for (int i = 0; i < 3; i++) EXPECT_DOUBLE_EQ(out[i], rt_dspline4(m, a[i], b[i], c[i], d[i], 0.3));
}

TEST(DsplineEval, CurveMapsTheGlobalParameterOntoSegments) {
    mat_t m;
    rt_dspline_matrix(m, "Catmull", 0.0, 0.0);
    // Two-component knots: component 0 counts up, component 1 squares.
    const std::vector<double> knots = {0, 0, 1, 1, 2, 4, 3, 9, 4, 16};
    struct Case {
        const char *name;
        int nknots;
        double alpha;
        int first;     // first knot of the segment
        double local;  // parameter within it
    };
    // n knots give n - 3 segments. With 5 knots, alpha 0.25 scales to 0.5 in segment 0 and alpha
    // 0.5 to the start of segment 1. Alpha 1 scales to 2.0, but a segment 2 would need a sixth
    // knot, so it must be parameter 1 of segment 1.
    const Case cases[] = {
        {"4 knots, start", 4, 0.0, 0, 0.0},
        {"4 knots, middle", 4, 0.5, 0, 0.5},
        {"4 knots, end", 4, 1.0, 0, 1.0},
        {"5 knots, half way starts the second segment", 5, 0.5, 1, 0.0},
        {"5 knots, a quarter", 5, 0.25, 0, 0.5},
        {"5 knots, end stays in the last segment", 5, 1.0, 1, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        double out[2];
        rt_dspline_n(out, m, knots.data(), c.nknots, 2, c.alpha);
        for (int i = 0; i < 2; i++) {
            // Knots are stored flat, so a stride of 2 stays in one component: first 1 and i 1 read
            // 1, 4, 9, 16.
            const double *p = &knots[2 * c.first + i];
            EXPECT_DOUBLE_EQ(out[i], rt_dspline4(m, p[0], p[2], p[4], p[6], c.local));
        }
    }
}

TEST(DsplineEvalDeathTest, BadArgumentsEndTheProcess) {
    mat_t m;
    rt_dspline_matrix(m, "Catmull", 0.0, 0.0);
    const double knots[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    double out[2];
    struct Case {
        const char *name;
        const double *knots;
        double *out;
        int nknots, depth;
        double alpha;
    };
    // Each row spoils one argument and keeps the others valid, so the exit can be traced to that
    // argument.
    const Case cases[] = {
        {"alpha above 1", knots, out, 4, 1, 1.5},
        {"alpha below 0", knots, out, 4, 1, -0.1},
        {"three knots", knots, out, 3, 1, 0.5},
        {"depth 0", knots, out, 4, 0, 0.5},
        {"no knots", nullptr, out, 4, 1, 0.5},
        {"no result", knots, nullptr, 4, 1, 0.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The call runs in a child process, which lets the loop go on after each exit; code and
        // stderr text must both match.
        EXPECT_EXIT(rt_dspline_n(c.out, m, c.knots, c.nknots, c.depth, c.alpha),
                    testing::ExitedWithCode(12), "invalid args given to rt_dspline_r");
    }
}

}  // namespace
