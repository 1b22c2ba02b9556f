// The random unions and differences of boxes and upright cylinders (the run of the random boolean
// test: one seed, one generator) against OCCT's booleans of the same operands: wherever our
// boolean gives a result, OCCT's is closed exactly when ours is, and the volumes agree. A case our
// boolean refuses is printed, not failed here. OCCT's own result is held to the analytic volume:
// where it is wrong (invalid, open or of another volume), the case is printed and ours is held to
// the analytic volume alone. At the end the largest difference per kind of case is printed.
// 24 cases run by default; NS_BOOLEAN_RANDOM_CASES sets how many, NS_BOOLEAN_RANDOM_SEED the seed.
#include <nurbsolid/boolean_eval.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "brep_measure.h"
#include "ns_log_capture.h"
#include "occt_oracle.h"
#include "random_shapes.h"

namespace {

ns_test::OcctSolid occt_shape(const ns_random::Shape &s) {
    return s.cylinder ? ns_test::occt_cylinder(s.x0, s.y0, s.r, s.z0, s.z1)
                      : ns_test::occt_box(s.x0, s.x1, s.y0, s.y1, s.z0, s.z1);
}

// "box union cylinder" and the like.
std::string kind_of(const ns_random::Shape &a, const ns_random::Shape &b, int op) {
    return std::string(a.cylinder ? "cylinder" : "box") + (op == BOOLEAN_UNION ? " union " : " minus ") +
           (b.cylinder ? "cylinder" : "box");
}

// Relative tolerance of our volume against OCCT's. Every curve where these operands meet is a
// line or a circle, which both sides can compute exactly, and the volume measure integrates the
// faces to about 1e-7: the default cases agree within 1e-14. A case beyond it is a fault of the
// result (a vertex away from the exact crossing of the faces), not of the measure.
constexpr double kRel = 1e-6;

TEST(BooleanRandomOcct, ResultsAgreeWithOcctsBooleansOfTheSameOperands) {
    if (!ns_test::occt_available()) GTEST_SKIP() << "built without OCCT (libocct-modeling-algorithms-dev)";
    std::mt19937 rng(ns_random::seed());
    const int cases = ns_random::case_count();
    int refused = 0, oracle_wrong = 0;
    std::map<std::string, double> worst;  // largest |ours / OCCT - 1| per kind
    for (int i = 0; i < cases; ++i) {
        const ns_random::Shape a = ns_random::random_shape(rng), b = ns_random::random_shape(rng);
        const int op = ns_random::random_op(i);
        const std::string text = "case " + std::to_string(i) + ": " + ns_random::case_text(a, b, op);
        SCOPED_TRACE(text);
        const double want = ns_random::boolean_volume(a, b, op);

        const ns_test::OcctResult occt = ns_test::occt_boolean(occt_shape(a), occt_shape(b), op);
        // OCCT's own boolean fails on some of these operands (a box face tangent to a cylinder
        // gives it an invalid, open solid): such a case is held to the analytic volume alone.
        const bool oracle = occt.done && occt.valid &&
                            (want < 1e-12 ? occt.solids == 0 : occt.closed && std::fabs(occt.volume - want) <= 1e-9 * want);
        if (!oracle) {
            std::printf("OCCT's boolean is wrong, %s\n  %s\n", text.c_str(), occt.text().c_str());
            ++oracle_wrong;
        }

        const auto ba = a.brep(), bb = b.brep();
        ASSERT_TRUE(ba && bb);
        ON_Brep out;
        ns_test::LogCapture log;
        if (ON_Boolean(&out, ba.get(), bb.get(), op) != 0) {
            // The boolean's own reason, without the lines of the stages beneath it.
            const std::string &said = log.text();
            const size_t at = said.find("ON_Boolean() Error: ");
            const std::string why = at == std::string::npos ? said : said.substr(at, said.find('\n', at) - at);
            std::printf("refused, %s\n  %s\n", text.c_str(), why.c_str());
            ++refused;
            continue;
        }
        if (want < 1e-12) {
            EXPECT_EQ(out.m_F.Count(), 0);
            continue;
        }
        const bool closed = ns_test::validity_text(out).empty() && out.IsSolid() && ns_test::unmated_edges(out) == 0;
        const double ours = ns_test::enclosed_volume(out);
        if (!oracle) {
            EXPECT_TRUE(closed);
            EXPECT_NEAR(ours, want, kRel * want);
            continue;
        }
        EXPECT_EQ(closed, occt.closed) << occt.text();
        EXPECT_NEAR(ours, occt.volume, kRel * occt.volume) << occt.text();
        double &w = worst[kind_of(a, b, op)];
        w = std::max(w, std::fabs(ours / occt.volume - 1));
    }
    std::printf("%d of %d random booleans refused, OCCT's wrong on %d; largest |our volume / OCCT's - 1|:\n",
                refused, cases, oracle_wrong);
    for (const auto &[kind, rel] : worst) std::printf("  %-24s %.3g\n", kind.c_str(), rel);
}

}  // namespace
