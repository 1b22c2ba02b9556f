// Unions and differences of random boxes and upright capped cylinders, on a grid of quarters so
// that faces often lie on one plane: each result is a valid closed solid facing outward with
// every edge on two faces, and its volume is the one the shapes' overlap gives, or the boolean
// refuses with -1, says why and leaves the output empty; no more than one case in eight is
// refused. 24 cases run by default; NS_BOOLEAN_RANDOM_CASES sets how many and
// NS_BOOLEAN_RANDOM_SEED another seed. Each refused case is printed with its reason, each taking
// over half a second with its time, and at the end the slowest.
#include <nurbsolid/boolean_eval.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "brep_measure.h"
#include "ns_log_capture.h"
#include "ns_test_solids.h"

namespace {

// A box [x0, x1] × [y0, y1] × [z0, z1], or a cylinder of radius r about the upright line through
// (x0, y0) from z0 to z1.
struct Shape {
    bool cylinder;
    double x0, x1, y0, y1, z0, z1, r;

    std::unique_ptr<ON_Brep> brep() const {
        return cylinder ? ns_test::make_capped_cylinder(x0, y0, r, z0, z1) : ns_test::make_box(x0, x1, y0, y1, z0, z1);
    }
    double area() const { return cylinder ? ON_PI * r * r : (x1 - x0) * (y1 - y0); }
    std::string text() const {
        char s[160];
        if (cylinder)
            std::snprintf(s, sizeof s, "cylinder (%g, %g) r %g, z %g..%g", x0, y0, r, z0, z1);
        else
            std::snprintf(s, sizeof s, "box %g..%g x %g..%g x %g..%g", x0, x1, y0, y1, z0, z1);
        return s;
    }
};

double overlap(double a0, double a1, double b0, double b1) { return std::max(0.0, std::min(a1, b1) - std::max(a0, b0)); }

// Area where two discs of radii r and s with centres d apart overlap.
double disc_overlap(double r, double s, double d) {
    if (d >= r + s) return 0.0;
    if (d <= std::fabs(r - s)) return ON_PI * std::min(r, s) * std::min(r, s);
    const double a = std::acos((d * d + r * r - s * s) / (2 * d * r)), b = std::acos((d * d + s * s - r * r) / (2 * d * s));
    return r * r * (a - std::sin(2 * a) / 2) + s * s * (b - std::sin(2 * b) / 2);
}

// Area where the disc of radius r about (cx, cy) overlaps the rectangle: the chord at
// x = cx + r cos t, integrated over t span by span between the kinks.
double disc_rect_overlap(double cx, double cy, double r, double x0, double x1, double y0, double y1) {
    std::vector<double> kinks = {0.0, ON_PI};
    for (double x : {x0, x1})
        if (std::fabs(x - cx) < r) kinks.push_back(std::acos((x - cx) / r));
    for (double y : {y0, y1})
        if (std::fabs(y - cy) < r) {
            const double t = std::asin(std::fabs(y - cy) / r);
            kinks.push_back(t);
            kinks.push_back(ON_PI - t);
        }
    std::sort(kinks.begin(), kinks.end());
    double area = 0.0;
    for (size_t k = 0; k + 1 < kinks.size(); ++k)
        area += ns_test::integrate(kinks[k], kinks[k + 1], 4, [&](double t) {
            const double x = cx + r * std::cos(t), h = r * std::sin(t);
            if (x < x0 || x > x1) return 0.0;
            return overlap(cy - h, cy + h, y0, y1) * r * std::sin(t);
        });
    return area;
}

double common_volume(const Shape &a, const Shape &b) {
    const double dz = overlap(a.z0, a.z1, b.z0, b.z1);
    if (dz == 0.0) return 0.0;
    if (!a.cylinder && !b.cylinder) return dz * overlap(a.x0, a.x1, b.x0, b.x1) * overlap(a.y0, a.y1, b.y0, b.y1);
    if (a.cylinder && b.cylinder) return dz * disc_overlap(a.r, b.r, std::hypot(a.x0 - b.x0, a.y0 - b.y0));
    const Shape &c = a.cylinder ? a : b, &x = a.cylinder ? b : a;
    return dz * disc_rect_overlap(c.x0, c.y0, c.r, x.x0, x.x1, x.y0, x.y1);
}

Shape random_shape(std::mt19937 &rng) {
    std::uniform_int_distribution<int> corner(0, 8), size(2, 8), kind(0, 2);
    auto q = [&](int n) { return n / 4.0; };
    Shape s{};
    s.cylinder = kind(rng) == 0;
    s.x0 = q(corner(rng));
    s.y0 = q(corner(rng));
    s.z0 = q(corner(rng));
    s.z1 = s.z0 + q(size(rng));
    if (s.cylinder) {
        s.r = q(size(rng)) / 2.0;
    } else {
        s.x1 = s.x0 + q(size(rng));
        s.y1 = s.y0 + q(size(rng));
    }
    return s;
}

// The last error the boolean logged.
std::string why(const std::string &log) {
    const size_t at = log.rfind("ON_Boolean() Error: ");
    return log.substr(at == std::string::npos ? 0 : at, 160);
}

int case_count() {
    const char *n = std::getenv("NS_BOOLEAN_RANDOM_CASES");
    return n ? std::max(1, std::atoi(n)) : 24;
}

// Cases of the random run that were refused. Cylinders whose sides cross at a shallow angle:
// the ends of their crossing line, placed on each side from its own parameters, lie several
// tolerances apart, and the two halves of the line are joined all the same. A cylinder meeting
// a box's faces near their ends: the (u, v) curve of an intersection stops short of its 3D
// curve or collapses to a point, and is rebuilt from the 3D curve.
TEST(BooleanRandom, CasesOnceRefusedClose) {
    const struct {
        Shape a, b;
        int op;
    } cases[] = {
        {{true, 0.25, 0, 1.5, 0, 0.25, 1, 0.25}, {true, 1, 0, 1.25, 0, 0.25, 2, 0.875}, BOOLEAN_DIFF},
        {{true, 0.75, 0, 0.75, 0, 1.5, 2, 0.625}, {true, 1.75, 0, 0.5, 0, 0.75, 2.5, 1}, BOOLEAN_DIFF},
        {{true, 1.25, 0, 0.25, 0, 1.5, 3, 1}, {false, 0, 0.75, 1, 1.5, 1.75, 3.25, 0}, BOOLEAN_DIFF},
        {{true, 1.25, 0, 0.5, 0, 0.5, 2.25, 0.5}, {false, 1.75, 2.25, 0.5, 2.25, 1.75, 3, 0}, BOOLEAN_UNION},
        // Sides of upright cylinders, and a cylinder's side and a box's upright face, meet along
        // upright lines, taken exact: fitted, these stopped short of the faces' ends (the first
        // two by 2.5e-4 under caps on one plane), broke up where the sides cross at a shallow
        // angle, or left the loops running through vertices they did not share.
        {{true, 0.25, 0, 1, 0, 1.5, 2, 0.625}, {true, 1.5, 0, 1.5, 0, 0, 2, 0.75}, BOOLEAN_DIFF},
        {{true, 0.75, 0, 2, 0, 0.5, 2.5, 0.5}, {true, 0, 0, 2, 0, 1.5, 2.5, 0.75}, BOOLEAN_DIFF},
        {{true, 0.75, 0, 1.5, 0, 2, 2.75, 0.875}, {true, 1.5, 0, 0.25, 0, 1, 2.25, 0.625}, BOOLEAN_DIFF},
        {{true, 2, 0, 1.5, 0, 0.75, 1.75, 0.625}, {false, 0.75, 2.25, 1, 2.5, 1.25, 3.25, 0}, BOOLEAN_DIFF},
        {{true, 0.75, 0, 0.75, 0, 0, 0.5, 0.25}, {true, 1.5, 0, 1.5, 0, 0.25, 2.25, 0.875}, BOOLEAN_DIFF},
        {{true, 1.5, 0, 2, 0, 0, 1.75, 0.5}, {false, 1.5, 3.25, 1.25, 2.5, 0.25, 1.75, 0}, BOOLEAN_DIFF},
        // A cylinder's side meets a plane square to its axis (a box's face, another cylinder's
        // cap) along the exact circle: fitted, the arcs leaving a face smaller than the circle
        // ended where their loops could not be closed.
        {{true, 1, 0, 1, 0, 1.75, 2.5, 0.5}, {true, 0.5, 0, 1.5, 0, 1.5, 2, 0.875}, BOOLEAN_DIFF},
        {{true, 1, 0, 1.5, 0, 1.5, 2, 0.625}, {false, 1.5, 3.5, 1.75, 2.25, 1.75, 3.75, 0}, BOOLEAN_UNION},
        {{true, 1.5, 0, 1.25, 0, 0, 1.25, 0.75}, {true, 2, 0, 1.75, 0, 0.5, 2, 0.625}, BOOLEAN_UNION},
        {{true, 1.25, 0, 1, 0, 1, 3, 0.75}, {true, 0.75, 0, 0.5, 0, 1.75, 2.75, 0.375}, BOOLEAN_UNION},
        // Sides that touch along a line without crossing divide neither face: a cylinder
        // touching the inside of another's side, and one touching a box's face along its edge.
        {{true, 0, 0, 2, 0, 1.25, 2.5, 0.875}, {true, 0.5, 0, 2, 0, 1.75, 3.75, 0.375}, BOOLEAN_DIFF},
        {{false, 0, 2, 0, 1, 2, 4, 0}, {true, 0, 0, 0.75, 0, 0.75, 2.5, 0.25}, BOOLEAN_DIFF},
        // A box's face through a cylinder's axis, the box's corner edge inside the cylinder and
        // the next one just outside: the cap's circle and the arc of it left in a loop met as an
        // overlap ending where the subdivision cut them, 1.7e-4 short of the arc's end, and the
        // cap kept a corner off both curves, joined to the box's face the wrong way round.
        {{false, 1.25, 1.75, 1.25, 1.75, 1, 2, 0}, {true, 2, 0, 1.25, 0, 1.5, 3.25, 0.875}, BOOLEAN_UNION},
        // A box on a cylinder's base plane, its face through the axis: the side's bottom circle,
        // cut a rounding past a knot, came out with knots out of order, no split of it worked,
        // and the search for points on it found none, so that the cap's arc and the side's were
        // never joined (the cap's arc was, besides, a polyline 2e-4 off the circle).
        {{false, 2, 3.25, 0.75, 1.5, 0, 1.75, 0}, {true, 2, 0, 0, 0, 0, 0.5, 0.875}, BOOLEAN_UNION},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.a.text() + (c.op == BOOLEAN_UNION ? " union " : " minus ") + c.b.text());
        const auto ba = c.a.brep(), bb = c.b.brep();
        ASSERT_TRUE(ba && bb);
        ON_Brep out;
        ns_test::LogCapture log;
        ASSERT_EQ(ON_Boolean(&out, ba.get(), bb.get(), c.op), 0) << log.text();
        const double va = c.a.area() * (c.a.z1 - c.a.z0), vb = c.b.area() * (c.b.z1 - c.b.z0);
        const double vab = common_volume(c.a, c.b);
        const double want = c.op == BOOLEAN_UNION ? va + vb - vab : va - vab;
        EXPECT_EQ(ns_test::validity_text(out), "");
        EXPECT_TRUE(out.IsSolid());
        EXPECT_EQ(out.SolidOrientation(), 1);
        EXPECT_EQ(ns_test::unmated_edges(out), 0);
        EXPECT_NEAR(ns_test::enclosed_volume(out), want, 1e-4 * want);
    }
}

// A cylinder whose side pokes 1e-10 out through the side of another it all but touches inside
// (too near a tangency to be taken as lines, yet not touching): their intersection curve, fitted,
// zigzags along the line by about the tolerance, and the boolean refuses, with the reason and
// the output left empty, rather than hand back slivers that face every way.
TEST(BooleanRandom, CylinderAllButTouchingAnotherInsideIsRefused) {
    const Shape a{true, 0, 0, 2, 0, 1.25, 2.5, 0.875}, b{true, 0.5000000001, 0, 2, 0, 1.75, 3.75, 0.375};
    const auto ba = a.brep(), bb = b.brep();
    ASSERT_TRUE(ba && bb);
    ON_Brep out;
    ns_test::LogCapture log;
    ASSERT_EQ(ON_Boolean(&out, ba.get(), bb.get(), BOOLEAN_DIFF), -1);
    EXPECT_NE(log.text().find("ON_Boolean() Error: "), std::string::npos) << log.text();
    EXPECT_EQ(out.m_F.Count(), 0);
}

TEST(BooleanRandom, UnionsAndDifferencesAreClosedSolidsOfTheRightVolume) {
    const char *seed = std::getenv("NS_BOOLEAN_RANDOM_SEED");
    std::mt19937 rng(seed ? std::strtoul(seed, nullptr, 10) : 20261228);
    const int cases = case_count();
    int refused = 0;
    double slowest = 0.0;
    int slowest_case = -1;
    for (int i = 0; i < cases; ++i) {
        const Shape a = random_shape(rng), b = random_shape(rng);
        const int op = i % 2 == 0 ? BOOLEAN_UNION : BOOLEAN_DIFF;
        SCOPED_TRACE("case " + std::to_string(i) + ": " + a.text() + (op == BOOLEAN_UNION ? " union " : " minus ") + b.text());
        const auto ba = a.brep(), bb = b.brep();
        ASSERT_TRUE(ba && bb);
        const double va = a.area() * (a.z1 - a.z0), vb = b.area() * (b.z1 - b.z0), vab = common_volume(a, b);
        const double want = op == BOOLEAN_UNION ? va + vb - vab : va - vab;
        ON_Brep out;
        ns_test::LogCapture log;
        const auto t0 = std::chrono::steady_clock::now();
        const int rc = ON_Boolean(&out, ba.get(), bb.get(), op);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (took > slowest) slowest = took, slowest_case = i;
        if (took > 0.5) std::printf("SLOW %.2f s case %d\n", took, i);
        if (rc != 0) {
            std::printf("REFUSED case %d: %s%s%s: %s\n", i, a.text().c_str(), op == BOOLEAN_UNION ? " union " : " minus ", b.text().c_str(), why(log.text()).c_str());
            EXPECT_EQ(rc, -1);
            EXPECT_NE(log.text().find("ON_Boolean() Error: "), std::string::npos) << log.text();
            EXPECT_EQ(out.m_F.Count(), 0);
            ++refused;
            continue;
        }
        if (want < 1e-12) {
            EXPECT_EQ(out.m_F.Count(), 0);
            continue;
        }
        EXPECT_EQ(ns_test::validity_text(out), "");
        EXPECT_TRUE(out.IsSolid());
        EXPECT_EQ(ns_test::unmated_edges(out), 0);
        // Operands apart or touching come back as they are, one solid each.
        if (vab > 0.0) {
            EXPECT_EQ(out.SolidOrientation(), 1);
        }
        // Curves where cylinders meet each other are fitted within the tolerance.
        EXPECT_NEAR(ns_test::enclosed_volume(out), want, 1e-4 * want);
    }
    std::printf("%d of %d random booleans refused; slowest case %d, %.3f s\n", refused, cases, slowest_case, slowest);
    EXPECT_LE(8 * refused, cases);
}

}  // namespace
