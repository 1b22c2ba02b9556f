// The booleans users make first, each as union, intersection and difference: boxes that share a
// face, an edge, a corner or overlap in part, a box poking out of a face, crossing bars, a plate
// with a rod through it or ending flush on it, capped cylinders on one plane, coaxial
// cylinders of one and of different radii, a sphere and a hemisphere on it, a sphere and a torus
// cut by a box, across their middles and through the poles or isocurves. Every result is a valid
// closed solid facing outward, every edge joins two faces, and the volume is the analytic one:
// within 1e-6 where the faces meet along lines, 1e-5 where curved faces meet along fitted curves.
#include <nurbsolid/boolean_eval.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "brep_measure.h"
#include "ns_log_capture.h"
#include "ns_test_solids.h"
#include "ns_test_solids_more.h"

namespace {

using Maker = std::function<std::unique_ptr<ON_Brep>()>;

std::unique_ptr<ON_Brep> box(double x0, double x1, double y0, double y1, double z0, double z1) {
    return ns_test::make_box(x0, x1, y0, y1, z0, z1);
}

// The sphere of radius r about the origin: one face revolved from a half circle.
std::unique_ptr<ON_Brep> sphere(double r) {
    const ON_Arc half(ON_3dPoint(0, 0, -r), ON_3dPoint(r, 0, 0), ON_3dPoint(0, 0, r));
    return ns_test::revolve(ON_ArcCurve(half), false);
}

// The lower half of that sphere: a face revolved from a quarter circle, on another surface of the
// same sphere, capped by a disc on z = 0.
std::unique_ptr<ON_Brep> lower_hemisphere(double r) {
    const double h = r * std::sqrt(0.5);
    const ON_Arc quarter(ON_3dPoint(0, 0, -r), ON_3dPoint(h, 0, -h), ON_3dPoint(r, 0, 0));
    return ns_test::revolve(ON_ArcCurve(quarter), true);
}

// Area of the lens where two discs of radius r with centres d apart overlap.
double lens(double r, double d) { return 2 * r * r * std::acos(d / (2 * r)) - 0.5 * d * std::sqrt(4 * r * r - d * d); }

struct Pair {
    const char *name;
    Maker a, b;
    // Volumes of A, B and of their intersection.
    double va, vb, vab;
    // Relative tolerance of the volume.
    double rel;
};

const double kPi = ON_PI;

const Pair kPairs[] = {
    {"boxes sharing a face", [] { return box(0, 1, 0, 1, 0, 1); }, [] { return box(1, 2, 0, 1, 0, 1); }, 1, 1, 0, 1e-6},
    {"boxes sharing part of a face", [] { return box(0, 1, 0, 1, 0, 1); },
     [] { return box(1, 2, 0.25, 0.75, 0.25, 0.75); }, 1, 0.25, 0, 1e-6},
    {"boxes sharing an edge", [] { return box(0, 1, 0, 1, 0, 1); }, [] { return box(0.5, 1.5, 0, 0.5, 0, 0.5); }, 1,
     0.25, 0.125, 1e-6},
    {"boxes sharing a corner", [] { return box(0, 1, 0, 1, 0, 1); }, [] { return box(0.5, 1, 0.5, 1, 0.5, 1); }, 1,
     0.125, 0.125, 1e-6},
    {"boxes overlapping in part", [] { return box(0, 1, 0, 1, 0, 1); }, [] { return box(0.5, 1.5, 0.5, 1.5, 0.5, 1.5); },
     1, 1, 0.125, 1e-6},
    {"box poking out of a side", [] { return box(0, 1, 0, 1, 0, 1); },
     [] { return box(0.5, 1.5, 0.25, 0.75, 0.25, 0.75); }, 1, 0.25, 0.125, 1e-6},
    {"box poking out along the bottom", [] { return box(0, 1, 0, 1, 0, 1); },
     [] { return box(0.5, 1.5, 0.25, 0.75, 0, 0.5); }, 1, 0.25, 0.125, 1e-6},
    {"bars crossing flush", [] { return box(0, 3, 1, 2, 0, 1); }, [] { return box(1, 2, 0, 3, 0, 1); }, 3, 3, 1, 1e-6},
    {"bars crossing", [] { return box(0, 3, 1, 2, 0, 1); }, [] { return box(1, 2, 0, 3, 0.5, 1.5); }, 3, 3, 0.5, 1e-6},
    {"bar notched across its top", [] { return box(0, 3, 0, 1, 0, 1); }, [] { return box(1, 2, -1, 2, 0.5, 1.5); }, 3,
     3, 0.5, 1e-6},
    {"plate and rod through it", [] { return box(0, 4, 0, 4, 0, 1); },
     [] { return ns_test::make_capped_cylinder(2, 2, 0.5, -0.5, 1.5); }, 16, kPi * 0.5, kPi * 0.25, 1e-5},
    {"plate and rod ending flush", [] { return box(0, 4, 0, 4, 0, 1); },
     [] { return ns_test::make_capped_cylinder(2, 2, 0.5, -0.5, 1); }, 16, kPi * 0.375, kPi * 0.25, 1e-5},
    {"cylinders sharing their bottom", [] { return ns_test::make_capped_cylinder(0, 0, 0.5, 0, 1); },
     [] { return ns_test::make_capped_cylinder(0.5, 0, 0.5, 0, 2); }, kPi * 0.25, kPi * 0.5, lens(0.5, 0.5), 1e-5},
    {"coaxial cylinders, different radii", [] { return ns_test::make_capped_cylinder(0, 0, 0.5, 0, 1); },
     [] { return ns_test::make_capped_cylinder(0, 0, 0.25, 0.5, 1.5); }, kPi * 0.25, kPi * 0.0625, kPi * 0.03125,
     1e-5},
    {"coaxial cylinders, one radius", [] { return ns_test::make_capped_cylinder(0, 0, 0.5, 0, 1); },
     [] { return ns_test::make_capped_cylinder(0, 0, 0.5, 0.5, 1.5); }, kPi * 0.25, kPi * 0.25, kPi * 0.125, 1e-6},
    {"sphere and a hemisphere on it", [] { return sphere(1); }, [] { return lower_hemisphere(1); }, 4 * kPi / 3,
     2 * kPi / 3, 2 * kPi / 3, 1e-6},
    {"sphere and box through its poles", [] { return sphere(1); }, [] { return box(0, 2, -2, 2, -2, 2); },
     4 * kPi / 3, 2 * 4 * 4, 2 * kPi / 3, 1e-5},
    {"torus and box along its x = 0 isocurves", [] { return ns_test::make_torus(2, 0.5); },
     [] { return box(0, 3, -3, 3, -1, 1); }, 2 * kPi * kPi * 2 * 0.25, 36, kPi * kPi * 2 * 0.25, 1e-5},
    {"sphere and box through its centre", [] { return sphere(1); }, [] { return box(-2, 2, -2, 2, 0, 2); },
     4 * kPi / 3, 16 * 2, 2 * kPi / 3, 1e-5},
    {"torus and box", [] { return ns_test::make_torus(2, 0.5); }, [] { return box(-3, 3, -3, 3, 0, 1); },
     2 * kPi * kPi * 2 * 0.25, 36, kPi * kPi * 2 * 0.25, 1e-5},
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

TEST_P(BooleanCases, ResultIsTheClosedSolidOfTheRightVolume) {
    const Pair &p = kPairs[std::get<0>(GetParam())];
    const Op &o = kOps[std::get<1>(GetParam())];
    const auto a = p.a(), b = p.b();
    ASSERT_TRUE(a && b);
    ASSERT_EQ(ns_test::validity_text(*a), "");
    ASSERT_EQ(ns_test::validity_text(*b), "");
    ON_Brep out;
    ns_test::LogCapture log;
    ASSERT_EQ(ON_Boolean(&out, a.get(), b.get(), o.op), 0) << log.text();
    const double want = expected_volume(p, o.op);
    if (want == 0.0) {
        EXPECT_EQ(out.m_F.Count(), 0);
        return;
    }
    EXPECT_EQ(ns_test::validity_text(out), "");
    EXPECT_TRUE(out.IsSolid());
    EXPECT_EQ(out.SolidOrientation(), 1);
    EXPECT_EQ(ns_test::unmated_edges(out), 0);
    EXPECT_NEAR(ns_test::enclosed_volume(out), want, p.rel * want);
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

}  // namespace
