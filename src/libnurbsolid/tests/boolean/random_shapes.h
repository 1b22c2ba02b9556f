#pragma once
// The random booleans of the boolean tests: boxes and upright capped cylinders on a grid of
// quarters (so that faces often lie on one plane), drawn from one seeded generator, with unions
// and differences taken in turn, and the volumes their overlaps give.
#include <nurbsolid/boolean_records.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "brep_measure.h"
#include "ns_test_solids.h"

namespace ns_random {

/// The seed of the random run: 20261228, or NS_BOOLEAN_RANDOM_SEED.
inline unsigned long seed() {
    const char *s = std::getenv("NS_BOOLEAN_RANDOM_SEED");
    return s ? std::strtoul(s, nullptr, 10) : 20261228ul;
}

/// A box [x0, x1] × [y0, y1] × [z0, z1], or a cylinder of radius r about the upright line through
/// (x0, y0) from z0 to z1.
struct Shape {
    bool cylinder;
    double x0, x1, y0, y1, z0, z1, r;

    std::unique_ptr<ON_Brep> brep() const {
        return cylinder ? ns_test::make_capped_cylinder(x0, y0, r, z0, z1) : ns_test::make_box(x0, x1, y0, y1, z0, z1);
    }
    double area() const { return cylinder ? ON_PI * r * r : (x1 - x0) * (y1 - y0); }
    double volume() const { return area() * (z1 - z0); }
    std::string text() const {
        char s[160];
        if (cylinder)
            std::snprintf(s, sizeof s, "cylinder (%g, %g) r %g, z %g..%g", x0, y0, r, z0, z1);
        else
            std::snprintf(s, sizeof s, "box %g..%g x %g..%g x %g..%g", x0, x1, y0, y1, z0, z1);
        return s;
    }
};

inline double overlap(double a0, double a1, double b0, double b1) {
    return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
}

/// Area where two discs of radii r and s with centres d apart overlap.
inline double disc_overlap(double r, double s, double d) {
    if (d >= r + s) return 0.0;
    if (d <= std::fabs(r - s)) return ON_PI * std::min(r, s) * std::min(r, s);
    const double a = std::acos((d * d + r * r - s * s) / (2 * d * r)), b = std::acos((d * d + s * s - r * r) / (2 * d * s));
    return r * r * (a - std::sin(2 * a) / 2) + s * s * (b - std::sin(2 * b) / 2);
}

/// Area where the disc of radius r about (cx, cy) overlaps the rectangle: the chord at
/// x = cx + r cos t, integrated over t span by span between the kinks.
inline double disc_rect_overlap(double cx, double cy, double r, double x0, double x1, double y0, double y1) {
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

/// Volume the two shapes share.
inline double common_volume(const Shape &a, const Shape &b) {
    const double dz = overlap(a.z0, a.z1, b.z0, b.z1);
    if (dz == 0.0) return 0.0;
    if (!a.cylinder && !b.cylinder) return dz * overlap(a.x0, a.x1, b.x0, b.x1) * overlap(a.y0, a.y1, b.y0, b.y1);
    if (a.cylinder && b.cylinder) return dz * disc_overlap(a.r, b.r, std::hypot(a.x0 - b.x0, a.y0 - b.y0));
    const Shape &c = a.cylinder ? a : b, &x = a.cylinder ? b : a;
    return dz * disc_rect_overlap(c.x0, c.y0, c.r, x.x0, x.x1, x.y0, x.y1);
}

/// Volume of a ∪ b (BOOLEAN_UNION), a ∩ b (BOOLEAN_INTERSECT) or a − b (BOOLEAN_DIFF).
inline double boolean_volume(const Shape &a, const Shape &b, int op) {
    const double vab = common_volume(a, b);
    if (op == BOOLEAN_INTERSECT) return vab;
    return op == BOOLEAN_UNION ? a.volume() + b.volume() - vab : a.volume() - vab;
}

/// The next shape of the run: one in three a cylinder.
inline Shape random_shape(std::mt19937 &rng) {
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

/// The operation of case i: unions and differences in turn.
inline int random_op(int i) { return i % 2 == 0 ? BOOLEAN_UNION : BOOLEAN_DIFF; }

/// "a union b", "a and b" or "a minus b" for messages.
inline std::string case_text(const Shape &a, const Shape &b, int op) {
    return a.text() + (op == BOOLEAN_UNION ? " union " : op == BOOLEAN_INTERSECT ? " and " : " minus ") + b.text();
}

/// How many cases run: 24, or NS_BOOLEAN_RANDOM_CASES.
inline int case_count() {
    const char *n = std::getenv("NS_BOOLEAN_RANDOM_CASES");
    return n ? std::max(1, std::atoi(n)) : 24;
}

}  // namespace ns_random
