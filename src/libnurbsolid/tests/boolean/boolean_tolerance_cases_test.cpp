// Single booleans of primitives that meet within or just beyond the boolean's tolerance (1e-4):
// what is smaller than it is one point to the boolean, what is larger is cut, and the faces on
// either side of a crossing decide alike. Volumes against the analytic ones, to 1e-9 of
// themselves.
#include <nurbsolid/boolean_eval.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "brep_measure.h"
#include "curved_shapes.h"
#include "ns_log_capture.h"

namespace {

using ns_curved::cap;
using ns_curved::rows;
using ns_curved::Solid;

constexpr double kRel = 1e-9;
constexpr double kFar = 3.0;

double cone_volume(double r, double h) { return ON_PI * r * r * h / 3; }
// The cone's volume above the plane z across it.
double cone_tip(double r, double h, double z) {
    const double d = h - z, rho = r * d / h;
    return ON_PI * rho * rho * d / 3;
}

// A cone with its apex at (0, 0, h) and the half-space z >= z0 just below the apex.
struct ConeTip {
    const char *name;
    double r, h, z0;
    int op;
    bool empty;  // the result is nothing (the tip lies within the tolerance of the apex)
};

// The volume the boolean of the cone and the half-space of kFar on every side has.
double tip_case_volume(const ConeTip &c) {
    const double cone = cone_volume(c.r, c.h), tip = cone_tip(c.r, c.h, c.z0);
    if (c.op == BOOLEAN_INTERSECT) return c.empty ? 0.0 : tip;
    if (c.op == BOOLEAN_DIFF) return cone - tip;
    return cone - tip + 4 * kFar * kFar * (kFar - c.z0);
}

void PrintTo(const ConeTip &c, std::ostream *os) { *os << c.name; }

class ConeTipCases : public ::testing::TestWithParam<ConeTip> {};

// The plane meets the cone in a circle: where it lies within the tolerance of the apex, or is
// smaller than the tolerance across its box, neither the cone's side nor the plane's face is cut
// along it and the tip is nothing; otherwise both are, the plane's face round a disc less than
// the tolerance across too, and the tip is the solid they bound.
TEST_P(ConeTipCases, BothFacesDecideTheTipAlike) {
    const ConeTip &c = GetParam();
    const auto cone = ns_curved::cone(c.r, c.h).brep();
    const auto half = ns_curved::box(-kFar, kFar, -kFar, kFar, c.z0, kFar).brep();
    ASSERT_TRUE(cone && half);
    ON_Brep out;
    ns_test::LogCapture log;
    ASSERT_EQ(ON_Boolean(&out, cone.get(), half.get(), c.op), 0) << log.text();
    const double want = tip_case_volume(c);
    if (c.empty) {
        EXPECT_EQ(out.m_F.Count(), 0);
        return;
    }
    EXPECT_EQ(ns_test::validity_text(out), "");
    EXPECT_TRUE(out.IsSolid());
    EXPECT_EQ(out.SolidOrientation(), 1);
    EXPECT_EQ(ns_test::unmated_edges(out), 0);
    // Measured about the apex: about the origin the faces of a tip 1e-4 high enclose their
    // volume as a difference of integrals 1e4 times as large.
    ON_Brep about_apex(out);
    about_apex.Transform(ON_Xform::TranslationTransformation(0, 0, -c.h));
    EXPECT_NEAR(ns_test::enclosed_volume(about_apex), want, kRel * want);
}

// The circles: 9.4e-5 across (its box's diagonal 1.3e-4), 1.85e-4 from the apex; 6.6e-5
// across, 7.7e-5 from the apex; 6.1e-5 across on a slender cone (its box's diagonal 8.6e-5),
// 1.5e-4 from the apex; and 2.2e-4 across.
const ConeTip kConeTips[] = {
    {"circle_under_tolerance_across_less", 0.30928101236099453, 1.1763294905528969, 1.1761504122511202, BOOLEAN_DIFF,
     false},
    {"circle_under_tolerance_across_common", 0.30928101236099453, 1.1763294905528969, 1.1761504122511202,
     BOOLEAN_INTERSECT, false},
    {"circle_under_tolerance_across_united", 0.30928101236099453, 1.1763294905528969, 1.1761504122511202,
     BOOLEAN_UNION, false},
    {"slender_cone_less", 0.3, 1.5, 1.5 - 1.5e-4, BOOLEAN_DIFF, false},
    {"slender_cone_common", 0.3, 1.5, 1.5 - 1.5e-4, BOOLEAN_INTERSECT, true},
    {"slender_cone_united", 0.3, 1.5, 1.5 - 1.5e-4, BOOLEAN_UNION, false},
    {"circle_within_tolerance_of_apex_less", 0.53780683302090615, 1.1427273550897608, 1.1426572277988354,
     BOOLEAN_DIFF, false},
    {"circle_within_tolerance_of_apex_common", 0.53780683302090615, 1.1427273550897608, 1.1426572277988354,
     BOOLEAN_INTERSECT, true},
    {"circle_within_tolerance_of_apex_united", 0.53780683302090615, 1.1427273550897608, 1.1426572277988354,
     BOOLEAN_UNION, false},
    {"circle_twice_tolerance_across_common", 0.40882598171057166, 1.4485744456883336, 1.4481794056925259,
     BOOLEAN_INTERSECT, false},
};

INSTANTIATE_TEST_SUITE_P(Table, ConeTipCases, ::testing::ValuesIn(kConeTips),
                         [](const ::testing::TestParamInfo<ConeTip> &info) { return std::string(info.param.name); });

double ball(double r) { return 4 * ON_PI * r * r * r / 3; }

// A sphere and a box with a face on a plane through its poles, turned about them.
struct SphereMeridians {
    const char *name;
    double r;
    Solid box;
    int op;
    double volume;
};

void PrintTo(const SphereMeridians &c, std::ostream *os) { *os << c.name; }

class SphereMeridianCases : public ::testing::TestWithParam<SphereMeridians> {};

// The plane meets the sphere in two meridians from pole to pole, which both faces are cut along
// exactly; where the box's bottom face crosses the sphere too, the meridians end on its circle.
TEST_P(SphereMeridianCases, AreCutAlongExactly) {
    const SphereMeridians &c = GetParam();
    const auto sphere = ns_curved::sphere(c.r).brep(), box = c.box.brep();
    ASSERT_TRUE(sphere && box);
    ON_Brep out;
    ns_test::LogCapture log;
    ASSERT_EQ(ON_Boolean(&out, sphere.get(), box.get(), c.op), 0) << log.text();
    EXPECT_EQ(ns_test::validity_text(out), "");
    EXPECT_TRUE(out.IsSolid());
    EXPECT_EQ(out.SolidOrientation(), 1);
    EXPECT_EQ(ns_test::unmated_edges(out), 0);
    EXPECT_NEAR(ns_test::enclosed_volume(out), c.volume, kRel * c.volume);
}

constexpr double kR31 = 0.57811407883409582, kR24 = 0.90765755058751851, kR0 = 0.43545619459941343;
constexpr double kZ0 = -0.17177715012067871;

const SphereMeridians kSphereMeridians[] = {
    {"less_the_half_space", kR31,
     ns_curved::moved(ns_curved::box(0, 3, 0, 6, 0, 6),
                      rows({{0.58588103978224759, 0.81039706763022812, 0, -2.4311912028906844},
                            {-0.81039706763022812, 0.58588103978224759, 0, -1.7576431193467428},
                            {0, 0, 1, -3}})),
     BOOLEAN_DIFF, ball(kR31) / 2},
    {"common_with_the_half_space", kR24,
     ns_curved::moved(ns_curved::box(0, 3, 0, 6, 0, 6),
                      rows({{-0.6121550722558714, 0.79073773623838695, 0, -2.3722132087151611},
                            {-0.79073773623838695, -0.6121550722558714, 0, 1.8364652167676141},
                            {0, 0, 1, -3}})),
     BOOLEAN_INTERSECT, ball(kR24) / 2},
    {"common_with_a_corner_across_a_parallel", kR0,
     ns_curved::moved(ns_curved::box(0, 3, 0, 6, 0, 3.1717771501206786),
                      rows({{-0.56521854640033586, -0.82494120687785466, 0, 2.4748236206335639},
                            {0.82494120687785466, -0.56521854640033586, 0, 1.6956556392010076},
                            {0, 0, 1, kZ0}})),
     BOOLEAN_INTERSECT, cap(kR0, kR0 - kZ0) / 2},
};

INSTANTIATE_TEST_SUITE_P(Table, SphereMeridianCases, ::testing::ValuesIn(kSphereMeridians),
                         [](const ::testing::TestParamInfo<SphereMeridians> &info) {
                             return std::string(info.param.name);
                         });

// A cylinder on top of another whose radius differs from it by less than the tolerance: the
// ring of the wider one's face beyond the narrower one's rim, however narrow, bounds the union
// (a ring of 4.3e-4 in area lost puts the volume measured about the origin 1e-4 off), and
// bounds neither difference, each of which is the first cylinder whole.
struct StackedCylinders {
    const char *name;
    double r_low, h_low, r_high, h_high;
};

void PrintTo(const StackedCylinders &c, std::ostream *os) { *os << c.name; }

class StackedCylinderCases : public ::testing::TestWithParam<StackedCylinders> {};

TEST_P(StackedCylinderCases, KeepTheRingBetweenTheRimsInTheUnionAlone) {
    const StackedCylinders &c = GetParam();
    const auto low = ns_curved::cylinder(c.r_low, 0, c.h_low).brep();
    const auto high = ns_curved::cylinder(c.r_high, c.h_low, c.h_low + c.h_high).brep();
    ASSERT_TRUE(low && high);
    const double v_low = ON_PI * c.r_low * c.r_low * c.h_low, v_high = ON_PI * c.r_high * c.r_high * c.h_high;
    struct Step {
        const char *what;
        const ON_Brep *a, *b;
        int op;
        double volume;
    };
    const Step steps[] = {{"lower one united with the upper", low.get(), high.get(), BOOLEAN_UNION, v_low + v_high},
                          {"upper one united with the lower", high.get(), low.get(), BOOLEAN_UNION, v_low + v_high},
                          {"lower one less the upper", low.get(), high.get(), BOOLEAN_DIFF, v_low},
                          {"upper one less the lower", high.get(), low.get(), BOOLEAN_DIFF, v_high}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        ON_Brep out;
        ns_test::LogCapture log;
        ASSERT_EQ(ON_Boolean(&out, s.a, s.b, s.op), 0) << log.text();
        EXPECT_EQ(ns_test::validity_text(out), "");
        EXPECT_TRUE(out.IsSolid());
        EXPECT_EQ(out.SolidOrientation(), 1);
        EXPECT_EQ(ns_test::unmated_edges(out), 0);
        EXPECT_NEAR(ns_test::enclosed_volume(out), s.volume, kRel * s.volume);
    }
}

// Radii 7.85e-5 apart, the upper one wider and narrower; 2e-5 apart.
const StackedCylinders kStackedCylinders[] = {
    {"upper_wider", 0.86409232911018119, 0.68411670436124417, 0.86417083388207616, 0.25511338973254927},
    {"upper_narrower", 0.86417083388207616, 0.68411670436124417, 0.86409232911018119, 0.25511338973254927},
    {"radii_2e_5_apart", 0.6, 0.5, 0.60002, 0.4},
};

INSTANTIATE_TEST_SUITE_P(Table, StackedCylinderCases, ::testing::ValuesIn(kStackedCylinders),
                         [](const ::testing::TestParamInfo<StackedCylinders> &info) {
                             return std::string(info.param.name);
                         });

// Two boxes, an edge of each passing 2.1e-5 from an edge of the other: the corner of what they
// share that the first box's side cuts off there is a triangle 4e-5 across, a point to the
// boolean. The faces about it meet at one vertex, each carried on along its own lines: swung
// across to the other's end instead, the shared part's face on the first box's top loses a sliver
// 5.9e-7 in area that the union and the difference keep, and the volumes no longer add up. The
// shared part is the convex solid both boxes bound (0.0943387714442072 by its faces' polygons),
// less the corner, whose face of 3e-9 in area is left out.
TEST(BoxEdgesPassingWithinTheTolerance, CutTheCornerBetweenThemOffAsAPoint) {
    const Solid a = ns_curved::moved(
        ns_curved::box(0, 0.56739167191455075, 0, 0.90708298879247284, 0, 0.94566927787631583),
        rows({{-0.70290185002447991, -0.22015191543717663, 0.67635946312704565, 0.23492479358813356},
              {-0.70032126979282605, 0.38052900194714856, -0.60394353854716476, 0.07457688879301505},
              {-0.12441506463417928, -0.89818194860865974, -0.42165160842290583, 0.63375028588993199}}));
    const Solid b = ns_curved::moved(
        ns_curved::box(0, 0.83879171563460364, 0, 0.62223466227759738, 0, 0.99001565191157193),
        rows({{-0.087558046337041784, -0.99599478725229917, 0.018110005187403633, 0.096863668074761627},
              {0.4545965148902828, -0.02377401362961673, 0.89038014630019002, -0.7970019411807584},
              {-0.88638343687777099, 0.086192691350172601, 0.45485736532078325, -0.020318317109865647}}));
    const auto ba = a.brep(), bb = b.brep();
    ASSERT_TRUE(ba && bb);
    double v[3] = {};
    const int ops[3] = {BOOLEAN_UNION, BOOLEAN_INTERSECT, BOOLEAN_DIFF};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        ON_Brep out;
        ns_test::LogCapture log;
        ASSERT_EQ(ON_Boolean(&out, ba.get(), bb.get(), ops[k]), 0) << log.text();
        EXPECT_EQ(ns_test::validity_text(out), "");
        EXPECT_TRUE(out.IsSolid());
        EXPECT_EQ(out.SolidOrientation(), 1);
        EXPECT_EQ(ns_test::unmated_edges(out), 0);
        v[k] = ns_test::enclosed_volume(out);
    }
    const double va = a.volume(), vb = b.volume(), tol = kRel * (va + vb);
    EXPECT_NEAR(v[0] + v[1], va + vb, tol);
    EXPECT_NEAR(v[2] + v[1], va, tol);
    EXPECT_NEAR(v[1], 0.0943387714442072, tol);
}

}  // namespace
