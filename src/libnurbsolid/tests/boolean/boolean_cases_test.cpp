// The booleans users make first, each as union, intersection and difference: boxes that share a
// face, an edge, a corner or overlap in part, a box poking out of a face, crossing bars, a plate
// with a rod through it or ending flush on it, capped cylinders on one plane, coaxial
// cylinders of one and of different radii, a sphere and a hemisphere on it, a sphere and a torus
// cut by a box, across their middles and through the poles or isocurves. Every result is a valid
// closed solid facing outward, every edge joins two faces, and the volume is the analytic one
// and OCCT's for its boolean of the same operands, within 1e-6.
#include <nurbsolid/boolean_eval.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "brep_measure.h"
#include "ns_log_capture.h"
#include "ns_test_solids.h"
#include "ns_test_solids_more.h"
#include "occt_oracle.h"

namespace {

const double kPi = ON_PI;

// An operand, built as our B-rep and as OCCT's solid of the same shape.
struct Solid {
    enum Kind { Box, Cylinder, Sphere, LowerHemisphere, Torus, Cone } kind;
    double p[6];

    std::unique_ptr<ON_Brep> brep() const;
    ns_test::OcctSolid occt() const;
};

constexpr Solid box(double x0, double x1, double y0, double y1, double z0, double z1) {
    return {Solid::Box, {x0, x1, y0, y1, z0, z1}};
}
// The upright capped cylinder of radius r about (cx, cy) from z0 to z1.
constexpr Solid cylinder(double cx, double cy, double r, double z0, double z1) {
    return {Solid::Cylinder, {cx, cy, r, z0, z1}};
}
// The sphere of radius r about the origin: one face revolved from a half circle.
constexpr Solid sphere(double r) { return {Solid::Sphere, {r}}; }
// The lower half of that sphere: a face revolved from a quarter circle, on another surface of the
// same sphere, capped by a disc on z = 0.
constexpr Solid lower_hemisphere(double r) { return {Solid::LowerHemisphere, {r}}; }
// The ring torus about the z axis: tube radius minor around a circle of radius major.
constexpr Solid torus(double major, double minor) { return {Solid::Torus, {major, minor}}; }
// The upright cone with its base disc of radius r on z = 0 and its apex at (0, 0, h).
constexpr Solid cone(double r, double h) { return {Solid::Cone, {r, h}}; }

std::unique_ptr<ON_Brep> Solid::brep() const {
    switch (kind) {
        case Box: return ns_test::make_box(p[0], p[1], p[2], p[3], p[4], p[5]);
        case Cylinder: return ns_test::make_capped_cylinder(p[0], p[1], p[2], p[3], p[4]);
        case Sphere: {
            const double r = p[0];
            const ON_Arc half(ON_3dPoint(0, 0, -r), ON_3dPoint(r, 0, 0), ON_3dPoint(0, 0, r));
            return ns_test::revolve(ON_ArcCurve(half), false);
        }
        case LowerHemisphere: {
            const double r = p[0], h = r * std::sqrt(0.5);
            const ON_Arc quarter(ON_3dPoint(0, 0, -r), ON_3dPoint(h, 0, -h), ON_3dPoint(r, 0, 0));
            return ns_test::revolve(ON_ArcCurve(quarter), true);
        }
        case Torus: return ns_test::make_torus(p[0], p[1]);
        case Cone: return ns_test::make_cone(p[0], p[1]);
    }
    return nullptr;
}

ns_test::OcctSolid Solid::occt() const {
    switch (kind) {
        case Box: return ns_test::occt_box(p[0], p[1], p[2], p[3], p[4], p[5]);
        case Cylinder: return ns_test::occt_cylinder(p[0], p[1], p[2], p[3], p[4]);
        case Sphere: return ns_test::occt_sphere(p[0]);
        case LowerHemisphere: return ns_test::occt_lower_hemisphere(p[0]);
        case Torus: return ns_test::occt_torus(p[0], p[1]);
        case Cone: return ns_test::occt_cone(p[0], p[1]);
    }
    return {};
}

// Area of the lens where two discs of radius r with centres d apart overlap.
double lens(double r, double d) { return 2 * r * r * std::acos(d / (2 * r)) - 0.5 * d * std::sqrt(4 * r * r - d * d); }

// Area the square [-h, h]² shares with the disc of radius r about its centre, h < r < h√2: the
// disc less the four segments beyond the sides.
double square_in_disc(double h, double r) {
    return kPi * r * r - 4 * (r * r * std::acos(h / r) - h * std::sqrt(r * r - h * h));
}

struct Pair {
    const char *name;
    Solid a, b;
    // Volumes of A, B and of their intersection.
    double va, vb, vab;
};

// Relative tolerance of the volumes, ours against the analytic one and against OCCT's. Every
// curve where these operands meet comes out exact (lines, circles, the isocurves of spheres and
// tori); the volume measure integrates the faces to about 1e-7. The largest difference, 7e-7, is
// the intersection of the cylinders sharing their bottom; the rest are within 1e-13.
constexpr double kRel = 1e-6;

const Pair kPairs[] = {
    {"boxes sharing a face", box(0, 1, 0, 1, 0, 1), box(1, 2, 0, 1, 0, 1), 1, 1, 0},
    {"boxes sharing part of a face", box(0, 1, 0, 1, 0, 1), box(1, 2, 0.25, 0.75, 0.25, 0.75), 1, 0.25, 0},
    {"boxes sharing an edge", box(0, 1, 0, 1, 0, 1), box(0.5, 1.5, 0, 0.5, 0, 0.5), 1, 0.25, 0.125},
    {"boxes sharing a corner", box(0, 1, 0, 1, 0, 1), box(0.5, 1, 0.5, 1, 0.5, 1), 1, 0.125, 0.125},
    {"boxes overlapping in part", box(0, 1, 0, 1, 0, 1), box(0.5, 1.5, 0.5, 1.5, 0.5, 1.5), 1, 1, 0.125},
    {"box poking out of a side", box(0, 1, 0, 1, 0, 1), box(0.5, 1.5, 0.25, 0.75, 0.25, 0.75), 1, 0.25, 0.125},
    {"box poking out along the bottom", box(0, 1, 0, 1, 0, 1), box(0.5, 1.5, 0.25, 0.75, 0, 0.5), 1, 0.25, 0.125},
    {"bars crossing flush", box(0, 3, 1, 2, 0, 1), box(1, 2, 0, 3, 0, 1), 3, 3, 1},
    {"bars crossing", box(0, 3, 1, 2, 0, 1), box(1, 2, 0, 3, 0.5, 1.5), 3, 3, 0.5},
    {"bar notched across its top", box(0, 3, 0, 1, 0, 1), box(1, 2, -1, 2, 0.5, 1.5), 3, 3, 0.5},
    {"plate and rod through it", box(0, 4, 0, 4, 0, 1), cylinder(2, 2, 0.5, -0.5, 1.5), 16, kPi * 0.5, kPi * 0.25},
    {"plate and rod ending flush", box(0, 4, 0, 4, 0, 1), cylinder(2, 2, 0.5, -0.5, 1), 16, kPi * 0.375, kPi * 0.25},
    // The square's four sides cut the disc a little wider than it (a fuzz input that took seconds:
    // each shared stretch of a cap's rim and its arcs was sampled by full searches).
    {"box in a cylinder a little wider", box(-1, 1, -1, 1, -0.375, 1.625), cylinder(0, 0, 1.0625, -0.25, 1.75), 8,
     kPi * 1.0625 * 1.0625 * 2, 1.875 * square_in_disc(1, 1.0625)},
    {"cylinders sharing their bottom", cylinder(0, 0, 0.5, 0, 1), cylinder(0.5, 0, 0.5, 0, 2), kPi * 0.25, kPi * 0.5,
     lens(0.5, 0.5)},
    {"coaxial cylinders, different radii", cylinder(0, 0, 0.5, 0, 1), cylinder(0, 0, 0.25, 0.5, 1.5), kPi * 0.25,
     kPi * 0.0625, kPi * 0.03125},
    {"coaxial cylinders, one radius", cylinder(0, 0, 0.5, 0, 1), cylinder(0, 0, 0.5, 0.5, 1.5), kPi * 0.25,
     kPi * 0.25, kPi * 0.125},
    {"sphere and a hemisphere on it", sphere(1), lower_hemisphere(1), 4 * kPi / 3, 2 * kPi / 3, 2 * kPi / 3},
    {"sphere and box through its poles", sphere(1), box(0, 2, -2, 2, -2, 2), 4 * kPi / 3, 2 * 4 * 4, 2 * kPi / 3},
    {"torus and box along its x = 0 isocurves", torus(2, 0.5), box(0, 3, -3, 3, -1, 1), 2 * kPi * kPi * 2 * 0.25, 36,
     kPi * kPi * 2 * 0.25},
    {"sphere and box through its centre", sphere(1), box(-2, 2, -2, 2, 0, 2), 4 * kPi / 3, 16 * 2, 2 * kPi / 3},
    {"torus and box", torus(2, 0.5), box(-3, 3, -3, 3, 0, 1), 2 * kPi * kPi * 2 * 0.25, 36, kPi * kPi * 2 * 0.25},
    // A plane square to the torus's axis off its middle cuts two circles about the axis.
    {"torus and box above a quarter of its tube", torus(2, 0.5), box(-3, 3, -3, 3, 0.25, 1), 2 * kPi * kPi * 2 * 0.25,
     36 * 0.75, 2 * kPi * 2 * (0.25 * std::acos(0.5) - 0.25 * std::sqrt(0.1875))},
    // A plane through the cone's axis and its seam cuts two lines through the apex.
    {"cone and box through its axis and seam", cone(0.6, 1.2), box(-2, 2, 0, 2, -1, 2), kPi * 0.144, 24,
     kPi * 0.072},
    // A plane square to the axis 1.2e-4 below the apex cuts a tip of radius 6e-5 off.
    {"cone and box just below its apex", cone(0.6, 1.2), box(-2, 2, -2, 2, 1.2 - 1.2e-4, 2), kPi * 0.144,
     16 * (0.8 + 1.2e-4), kPi * 0.144e-12},
};

struct Op {
    const char *name;
    int op;
};
const Op kOps[] = {{"union", BOOLEAN_UNION}, {"intersection", BOOLEAN_INTERSECT}, {"difference", BOOLEAN_DIFF}};

double expected_volume(const Pair &p, int op) {
    switch (op) {
        case BOOLEAN_UNION: return p.va + p.vb - p.vab;
        case BOOLEAN_INTERSECT: return p.vab;
        default: return p.va - p.vab;
    }
}

class BooleanCases : public ::testing::TestWithParam<std::tuple<int, int>> {};

// Our result, and OCCT's boolean of the same operands: OCCT's is valid, closed and of the
// analytic volume (nothing where the operands only touch), so that the oracle is checked too, and
// ours agrees with it. Without OCCT only our side is checked (OcctOracle.SolidsAreBuilt skips
// and says why).
TEST_P(BooleanCases, ResultIsTheClosedSolidOfTheRightVolume) {
    const Pair &p = kPairs[std::get<0>(GetParam())];
    const Op &o = kOps[std::get<1>(GetParam())];
    const double want = expected_volume(p, o.op);
    const auto a = p.a.brep(), b = p.b.brep();
    ASSERT_TRUE(a && b);
    ASSERT_EQ(ns_test::validity_text(*a), "");
    ASSERT_EQ(ns_test::validity_text(*b), "");
    ON_Brep out;
    ns_test::LogCapture log;
    ASSERT_EQ(ON_Boolean(&out, a.get(), b.get(), o.op), 0) << log.text();
    const ns_test::OcctResult occt =
        ns_test::occt_available() ? ns_test::occt_boolean(p.a.occt(), p.b.occt(), o.op) : ns_test::OcctResult{};
    if (ns_test::occt_available()) {
        ASSERT_TRUE(occt.done) << occt.text();
        EXPECT_TRUE(occt.valid) << occt.text();
        if (want == 0.0) {
            EXPECT_EQ(occt.solids, 0) << occt.text();
            EXPECT_NEAR(occt.volume, 0.0, 1e-12) << occt.text();
        } else {
            // A difference may leave pieces apart (the bars crossing flush leave two).
            EXPECT_TRUE(occt.closed) << occt.text();
            // OCCT keeps the exact planes, cylinders, spheres and tori and integrates them to 1e-10.
            EXPECT_NEAR(occt.volume, want, 1e-9 * want) << occt.text();
        }
    }
    if (want == 0.0) {
        EXPECT_EQ(out.m_F.Count(), 0);
        return;
    }
    EXPECT_EQ(ns_test::validity_text(out), "");
    EXPECT_TRUE(out.IsSolid());
    EXPECT_EQ(out.SolidOrientation(), 1);
    EXPECT_EQ(ns_test::unmated_edges(out), 0);
    const double ours = ns_test::enclosed_volume(out);
    EXPECT_NEAR(ours, want, kRel * want);
    if (ns_test::occt_available()) {
        EXPECT_NEAR(ours, occt.volume, kRel * occt.volume) << occt.text();
    }
}

std::string case_name(const ::testing::TestParamInfo<std::tuple<int, int>> &info) {
    std::string s = std::string(kPairs[std::get<0>(info.param)].name) + "_" + kOps[std::get<1>(info.param)].name;
    for (char &c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return s;
}

INSTANTIATE_TEST_SUITE_P(Table, BooleanCases,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kPairs))),
                                            ::testing::Range(0, 3)),
                         case_name);

// The oracle's operands are the solids of the table: each is one valid closed solid of the
// analytic volume.
TEST(OcctOracle, SolidsAreBuilt) {
    if (!ns_test::occt_available()) GTEST_SKIP() << "built without OCCT (libocct-modeling-algorithms-dev): "
                                                    "the boolean cases are not compared with OCCT's";
    for (const Pair &p : kPairs) {
        SCOPED_TRACE(p.name);
        for (const auto &[solid, volume] : {std::pair{p.a, p.va}, std::pair{p.b, p.vb}}) {
            const ns_test::OcctResult r = ns_test::occt_measure(solid.occt());
            EXPECT_TRUE(r.closed) << r.text();
            EXPECT_EQ(r.solids, 1) << r.text();
            EXPECT_NEAR(r.volume, volume, 1e-9 * volume) << r.text();
        }
    }
}

}  // namespace
