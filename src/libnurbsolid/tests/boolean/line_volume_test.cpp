// The volume by lines of a boolean of analytic solids against the volumes the geometry gives in
// closed form: each kind of solid alone (turned any way), and booleans whose pieces are caps,
// rings, lenses, half tori, frustums and the solid common to two crossing cylinders.
#include "line_volume.h"

#include <nurbsolid/boolean_records.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

using ns_curved::cap;
using ns_curved::Solid;

// A turn about an axis far from any of the frame's, about the origin.
ON_Xform askew(double angle) { return ON_Xform::RotationTransformation(angle, ON_3dVector(0.3, -0.7, 0.5), ON_3dPoint(0, 0, 0)); }
ON_Xform shift(double x, double y, double z) { return ON_Xform::TranslationTransformation(x, y, z); }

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

// A solid of the given kind and sizes placed by the rows of a rigid motion.
Solid placed(Solid::Kind kind, double p0, double p1, double p2, const double (&rows)[3][4]) {
    Solid s{kind, p0, p1, p2, ON_Xform(1.0)};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) s.place[r][c] = rows[r][c];
    return s;
}

// A torus united with a box, less a sphere, within a cone: a small result, one of whose pieces
// lies, along lines across one direction, between where the torus less the sphere changes and
// the samples next to it. Missed there, the two directions fell 5.6e-5 apart.
TEST(LineVolumeOfAChain, FindsAPieceWhereAnEarlierStepChanges) {
    const double torus_at[3][4] = {{-0.72162996254220735, -0.59399412398357532, 0.35555755910164166, -0.12434455980462322},
                                   {0.26877496743028068, -0.71370878045942532, -0.64682284559063896, -0.32971669076563864},
                                   {0.63797352142873764, -0.37120177446788294, 0.67468439183644313, -0.34071815124187893}};
    const double box_at[3][4] = {{0.27502668216275716, -0.62325769350578941, 0.7320588580055496, -0.36338268229653892},
                                 {-0.11965264764887346, 0.73331403649462801, 0.66927854275374021, -0.55972008480171331},
                                 {-0.95396203698530924, -0.27166223765146091, 0.12710649324499879, 0.50872766138730774}};
    const double sphere_at[3][4] = {{-0.70096741878972146, -0.65636902275682241, -0.27897022020375106, -0.225274349795789},
                                    {0.15502173349779563, 0.24157979507978489, -0.95791829753510171, -0.19300436743832874},
                                    {0.69614146546417843, -0.71471596356487166, -0.067588101666810063, -0.19410621672046036}};
    const double cone_at[3][4] = {{0.354433526094591, 0.62278637655225944, -0.69750555894635147, 0.17535964540031143},
                                  {-0.28661185555987917, 0.78238202608960872, 0.55293038395845251, -0.0043986179867973041},
                                  {0.89007332272834572, 0.0039362968417139821, 0.45580037926102701, -0.4345797774743807}};
    const Solid first = placed(Solid::Torus, 0.73743370990974133, 0.23625659135872207, 0, torus_at);
    const std::vector<std::pair<int, Solid>> steps = {
        {BOOLEAN_UNION, placed(Solid::Box, 0.60106740910132106, 0.99840675788520217, 1.0277876607724006, box_at)},
        {BOOLEAN_DIFF, placed(Solid::Sphere, 0.91123056391615431, 0, 0, sphere_at)},
        {BOOLEAN_INTERSECT, placed(Solid::Cone, 0.62835732980258363, 1.4297533593845819, 0, cone_at)}};
    const ns_test::LineVolume v = ns_test::line_volume(first, steps, 1e-10, false);
    std::printf("%.15g (the two directions %.2g apart; %ld lines)\n", v.volume, v.spread(), v.lines);
    EXPECT_EQ(v.unresolved, 0);
    EXPECT_LE(v.spread(), 1e-8);
}

// Lines given a budget stop when it runs out and settle nothing; given as many as they need,
// they find what they find without one.
TEST(LineVolumeOfAChain, StopsWhereItsLinesRunOut) {
    const Solid first = ns_curved::sphere(0.8);
    const std::vector<std::pair<int, Solid>> steps = {
        {BOOLEAN_DIFF, ns_curved::moved(ns_curved::cylinder(0.3, -1, 1), ON_Xform::TranslationTransformation(0.2, 0.1, 0))},
        {BOOLEAN_INTERSECT, ns_curved::box(-1, 1, -1, 1, -0.5, 0.6)}};
    const ns_test::LineVolume free = ns_test::line_volume(first, steps, 1e-10, false);
    ASSERT_FALSE(free.exhausted);
    const ns_test::LineVolume cut = ns_test::line_volume(first, steps, 1e-10, false, free.lines / 2);
    EXPECT_TRUE(cut.exhausted);
    EXPECT_EQ(cut.lines, free.lines / 2);
    EXPECT_TRUE(std::isnan(cut.volume));
    const ns_test::LineVolume enough = ns_test::line_volume(first, steps, 1e-10, false, free.lines);
    EXPECT_FALSE(enough.exhausted);
    EXPECT_EQ(enough.lines, free.lines);
    EXPECT_EQ(enough.volume, free.volume);
}

}  // namespace
