// The tire profile's conics: the solve's refusals, the body conics of a real tire and the
// conversion into ellipses.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "../geocmd_fixture.h"
#include "tire/tire_geometry.h"

namespace {

class ProfileConicsTest : public geocmd_test::GedWithDb {
protected:
    TireSpec spec(const TireSpecInputs &in = TireSpecInputs{}) {
        std::optional<TireSpec> s = build_tire_spec(gedp_, in);
        EXPECT_TRUE(s);
        return s ? *s : TireSpec{};
    }
};

double conic_at(const ProfileConic &k, double x, double y)
{
    return k.a * x * x + k.b * x * y + k.c * y * y + k.d * x + k.e * y + 1.0;
}

TEST_F(ProfileConicsTest, DefaultTireGivesAxisAlignedEllipses) {
    const TireSpec s = spec();
    for (bool inner : {false, true}) {
        const BodyProfile p = tire_body_profile(s.dims, s.tread, inner);
        const BodyConics bc = fit_body_conics(p);
        ASSERT_TRUE(bc.ok) << inner;
        for (const ProfileConic *k : {&bc.crown, &bc.shoulder, &bc.lower}) {
            EXPECT_LE(std::fabs(k->b), 1e-9 * (std::fabs(k->a) + std::fabs(k->c)));
            const ProfileEllipse e = conic_to_ellipse(*k);
            ASSERT_TRUE(e.ok);
            EXPECT_TRUE(std::fabs(e.ux) < 1e-9 * std::fabs(e.uy) || std::fabs(e.uy) < 1e-9 * std::fabs(e.ux));
        }
        // The crown's top, the shoulder's reach and the rim corners lie on their conics.
        const double scale = 1e-9;
        EXPECT_NEAR(conic_at(bc.crown, 0, p[5]), 0, scale);
        EXPECT_NEAR(conic_at(bc.crown, -p[0] / 2, p[5] - p[1]), 0, scale);
        EXPECT_NEAR(conic_at(bc.shoulder, p[3] / 2, p[4]), 0, scale);
        EXPECT_NEAR(conic_at(bc.lower, -p[6] / 2, p[7]), 0, scale);
        // The shoulder meets the crown with the crown's slope.
        EXPECT_NEAR(conic_slope(bc.shoulder, p[0] / 2, p[5] - p[1]), conic_slope(bc.crown, p[0] / 2, p[5] - p[1]),
                    1e-6);
        // The crown ellipse is centred on the mid-plane with radial semi-axis p2.
        const ProfileEllipse crown = conic_to_ellipse(bc.crown);
        EXPECT_NEAR(crown.cx, 0, 1e-9);
        EXPECT_NEAR(crown.cy, p[5] - p[2], 1e-6);
        const double radial = std::fabs(crown.uy) > std::fabs(crown.ux) ? std::hypot(crown.ux, crown.uy) : crown.minor;
        EXPECT_NEAR(radial, p[2], 1e-6);
    }
}

TEST(ProfileConics, WideEllipseHasItsMajorAxisAlongX) {
    // x²/100 + (y − 10)²/4 = 1 scaled so the constant is 1: centre (0, 10), semi-axes 10 and 2.
    // Expanded: x²/100 + y²/4 − 5y + 25 − 1 = 0, divided by 24.
    const ProfileConic k{1.0 / 2400, 0, 1.0 / 96, 0, -5.0 / 24};
    const ProfileEllipse e = conic_to_ellipse(k);
    ASSERT_TRUE(e.ok);
    EXPECT_NEAR(e.cx, 0, 1e-12);
    EXPECT_NEAR(e.cy, 10, 1e-9);
    EXPECT_NEAR(e.ux, 10, 1e-9);
    EXPECT_NEAR(e.uy, 0, 1e-12);
    EXPECT_NEAR(e.minor, 2, 1e-9);
}

TEST(ProfileConics, EqualSemiAxesGiveTheSecondDirection) {
    // a = c with a vanishing b ≠ 0: θ = ½·atan(+∞) = π/4 and both semi-axes equal √(ρ/a).
    const ProfileConic k{0.01, 1e-300, 0.01, 0, -0.3};
    const ProfileEllipse e = conic_to_ellipse(k);
    ASSERT_TRUE(e.ok);
    const double th = std::atan(1.0);
    EXPECT_NEAR(e.minor, std::hypot(e.ux, e.uy), 1e-9);
    EXPECT_NEAR(e.ux / std::hypot(e.ux, e.uy), -std::sin(th), 1e-12);
    EXPECT_NEAR(e.uy / std::hypot(e.ux, e.uy), std::cos(th), 1e-12);
}

TEST(ProfileConics, RefusesCirclesParabolasAndHyperbolas) {
    const double inf = std::numeric_limits<double>::infinity();
    const ProfileConic cases[] = {
        {0.01, 0, 0.01, 0, -0.3},  // circle: θ is not a number
        {1, 2, 1, 1, 1},           // parabola: 4ac − b² = 0
        {1, 0, -1, 0, 0},          // hyperbola
        {-1, 0, -1, 0, 0},         // imaginary ellipse: ρ / A′ < 0
        {inf, 0, 1, 0, 0},
        {std::nan(""), 0, 1, 0, 0},
    };
    for (const ProfileConic &k : cases)
        EXPECT_FALSE(conic_to_ellipse(k).ok) << k.a << " " << k.b << " " << k.c;
}

TEST(ProfileConics, SolveRefusesRankDeficientAndNonFiniteSystems) {
    ConicSystem sys;
    conic_point_row(sys, 0, 10, 300);
    conic_point_row(sys, 1, 10, 300);  // the same point twice: rank 4
    conic_point_row(sys, 2, 0, 320);
    conic_point_row(sys, 3, 0, 250);
    conic_point_row(sys, 4, -10, 300);
    ProfileConic k;
    EXPECT_FALSE(solve_conic_system(sys, k));
    conic_point_row(sys, 1, 10, 260);
    ASSERT_TRUE(solve_conic_system(sys, k));
    EXPECT_NEAR(conic_at(k, 0, 320), 0, 1e-9);
    sys.m[2][0] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(solve_conic_system(sys, k));

    // p2 = p1 makes the crown's second point coincide with the first.
    BodyProfile p = {172, 20, 20, 215, 263.2, 334, 180, 215.9};
    EXPECT_FALSE(fit_body_conics(p).ok);
}

TEST_F(ProfileConicsTest, TreadConicsOfTheDefaultTire) {
    TireSpecInputs in;
    in.tread_shape = 1;
    const TireSpec s = spec(in);
    const BodyProfile p = tire_body_profile(s.dims, TreadSettings{}, false);
    const BodyConics bc = fit_body_conics(tire_body_profile(s.dims, s.tread, false));
    ASSERT_TRUE(bc.ok);
    const double R = s.dims.outer_radius_mm, y0 = R - p[2];
    double x = 0;
    ASSERT_TRUE(tread_start_on_sidewall(bc.shoulder, y0, x));
    EXPECT_NEAR(conic_at(bc.shoulder, x, y0), 0, 1e-9);
    EXPECT_GT(x, 0);

    ProfileConic sq;
    ASSERT_TRUE(fit_squared_tread_conic(x, p[1], p[2], R, sq));
    EXPECT_NEAR(conic_at(sq, 0, R), 0, 1e-9);
    EXPECT_NEAR(conic_at(sq, -x, R - p[1]), 0, 1e-9);

    const CurvedTreadConics ct = fit_curved_tread_conics(p[0], p[1], p[2], R, x, y0);
    ASSERT_TRUE(ct.profile_ok && ct.slope_ok && ct.side_ok);
    EXPECT_NEAR(conic_at(ct.side, x, y0), 0, 1e-9);
    EXPECT_NEAR(conic_at(ct.profile, 0, R), 0, 1e-9);

    // A radius the shoulder never reaches has no tread start.
    EXPECT_FALSE(tread_start_on_sidewall(bc.shoulder, 10 * R, x));
    EXPECT_FALSE(tread_start_on_sidewall(ProfileConic{0, 0, 1, 1, 1}, y0, x));  // a = 0
}

} // namespace
