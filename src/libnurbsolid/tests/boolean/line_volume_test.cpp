// The volume by lines of a boolean of analytic solids against the volumes the geometry gives in
// closed form: each kind of solid alone (turned any way), and booleans whose pieces are caps,
// rings, lenses, half tori, frustums and the solid common to two crossing cylinders.
#include "line_volume.h"

#include <nurbsolid/boolean_records.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

using ns_curved::Solid;

// A turn about an axis far from any of the frame's, about the origin.
ON_Xform askew(double angle) { return ON_Xform::RotationTransformation(angle, ON_3dVector(0.3, -0.7, 0.5), ON_3dPoint(0, 0, 0)); }
ON_Xform shift(double x, double y, double z) { return ON_Xform::TranslationTransformation(x, y, z); }

double cap(double r, double h) { return ON_PI * h * h * (3 * r - h) / 3; }

struct Case {
    const char *name;
    Solid a, b;
    int op;
    double volume;
};

const double kR = 0.7, kHole = 0.3, kTube = 0.25, kMajor = 0.6;

const Case kCases[] = {
    // Each solid alone: cut by a box far larger than it, or united with a box far away.
    {"tilted box", ns_curved::moved(ns_curved::box(0, 0.5, 0, 0.9, 0, 1.3), askew(0.8)),
     ns_curved::box(-3, 3, -3, 3, -3, 3), BOOLEAN_INTERSECT, 0.5 * 0.9 * 1.3},
    {"tilted cylinder", ns_curved::moved(ns_curved::cylinder(0.45, -0.6, 0.7), askew(1.1)),
     ns_curved::box(5, 6, 5, 6, 5, 6), BOOLEAN_UNION, ON_PI * 0.45 * 0.45 * 1.3 + 1.0},
    {"sphere off the middle", ns_curved::moved(ns_curved::sphere(kR), shift(0.1, -0.2, 0.05)),
     ns_curved::box(5, 6, 5, 6, 5, 6), BOOLEAN_DIFF, 4 * ON_PI * kR * kR * kR / 3},
    {"tilted cone", ns_curved::moved(ns_curved::cone(0.55, 1.2), askew(2.0)), ns_curved::box(-3, 3, -3, 3, -3, 3),
     BOOLEAN_INTERSECT, ON_PI * 0.55 * 0.55 * 1.2 / 3},
    {"tilted torus", ns_curved::moved(ns_curved::torus(kMajor, kTube), askew(0.6)), ns_curved::box(-3, 3, -3, 3, -3, 3),
     BOOLEAN_INTERSECT, 2 * ON_PI * ON_PI * kMajor * kTube * kTube},
    // Booleans, all turned by one motion so that no face lies along the lines.
    {"cap of a sphere", ns_curved::moved(ns_curved::sphere(kR), askew(0.9)),
     ns_curved::moved(ns_curved::box(-3, 3, -3, 3, 0.4, 3), askew(0.9)), BOOLEAN_INTERSECT, cap(kR, kR - 0.4)},
    {"sphere less a coaxial hole right through it", ns_curved::moved(ns_curved::sphere(kR), askew(0.9)),
     ns_curved::moved(ns_curved::cylinder(kHole, -1, 1), askew(0.9)), BOOLEAN_DIFF,
     ON_PI / 6 * std::pow(2 * std::sqrt(kR * kR - kHole * kHole), 3)},
    {"lens of two spheres", ns_curved::moved(ns_curved::sphere(kR), askew(0.9)),
     ns_curved::moved(ns_curved::moved(ns_curved::sphere(kR), shift(0, 0, 0.8)), askew(0.9)), BOOLEAN_INTERSECT,
     2 * cap(kR, kR - 0.4)},
    {"two spheres united", ns_curved::moved(ns_curved::sphere(kR), askew(0.9)),
     ns_curved::moved(ns_curved::moved(ns_curved::sphere(kR), shift(0, 0, 0.8)), askew(0.9)), BOOLEAN_UNION,
     8 * ON_PI * kR * kR * kR / 3 - 2 * cap(kR, kR - 0.4)},
    {"half a torus, through its axis", ns_curved::moved(ns_curved::torus(kMajor, kTube), askew(1.7)),
     ns_curved::moved(ns_curved::box(0, 3, -3, 3, -3, 3), askew(1.7)), BOOLEAN_DIFF,
     ON_PI * ON_PI * kMajor * kTube * kTube},
    {"torus less its inner half", ns_curved::moved(ns_curved::torus(kMajor, kTube), askew(1.7)),
     ns_curved::moved(ns_curved::cylinder(kMajor, -1, 1), askew(1.7)), BOOLEAN_DIFF,
     ON_PI * ON_PI * kMajor * kTube * kTube + 4 * ON_PI * kTube * kTube * kTube / 3},
    {"frustum of a cone", ns_curved::moved(ns_curved::cone(0.55, 1.2), askew(2.0)),
     ns_curved::moved(ns_curved::box(-3, 3, -3, 3, 0.5, 3), askew(2.0)), BOOLEAN_DIFF,
     ON_PI * 0.55 * 0.55 * 1.2 / 3 * (1 - std::pow(0.7 / 1.2, 3))},
    {"two cylinders crossing at right angles", ns_curved::moved(ns_curved::cylinder(0.4, -1, 1), askew(0.3)),
     ns_curved::moved(ns_curved::moved(ns_curved::cylinder(0.4, -1, 1),
                                       ON_Xform::RotationTransformation(ON_PI / 2, ON_3dVector(1, 0, 0), ON_3dPoint(0, 0, 0))),
                      askew(0.3)),
     BOOLEAN_INTERSECT, 16 * 0.4 * 0.4 * 0.4 / 3},
};

class LineVolume : public ::testing::TestWithParam<Case> {};

TEST_P(LineVolume, IsTheVolumeTheGeometryGives) {
    const Case &c = GetParam();
    const ns_test::LineVolume v = ns_test::line_volume(c.a, c.b, c.op);
    std::printf("%s: %.15g, want %.15g (relative %.2g; the two directions %.2g apart; %ld lines)\n", c.name, v.volume,
                c.volume, v.volume / c.volume - 1, v.spread(), v.lines);
    EXPECT_NEAR(v.volume, c.volume, 1e-10 * c.volume);
    EXPECT_LE(v.spread(), 1e-10);
    EXPECT_EQ(v.unresolved, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, LineVolume, ::testing::ValuesIn(kCases), [](const ::testing::TestParamInfo<Case> &info) {
    std::string s = info.param.name;
    for (char &ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return s;
});

}  // namespace
