// Tests of the rotation builders, view angles and perpendicular vectors.
#include <gtest/gtest.h>

#include <math.h>

#include <string>

#include <zn/zn.h>

#include "zn_test_util.h"

namespace {

// Checks rotation builders by what their matrices do: known directions are sent through them and
// the images compared, or the same matrix is built a second way. Where a rotation is not fixed by
// its inputs, the tests check only what must hold, such as a determinant of 1 or a kept distance.
// Exact comparisons are used where a builder must give true zeros or the identity. Several tests
// also capture the log, to require a message or its absence.
const zn_tol kTol = ZN_TOL_INIT_STD;

// Applies m to point p (with the homogeneous division).
void xform_pnt(fastf_t *out, const fastf_t *m, const fastf_t *p)
{
    MAT4X3PNT(out, m, p);
}

}  // namespace

TEST(RotAtan2, GuardsTinyArguments)
{
    struct Case {
        const char *name;
        double y, x, expected;
    };
    // For the tiny pair a plain atan2 would give pi / 4; zn_atan2 has to treat it as the origin
    // and give 0.
    const Case cases[] = {
        {"up", 1, 0, M_PI / 2},         {"down", -1, 0, -M_PI / 2},  {"origin", 0, 0, 0},
        {"both tiny", 1e-21, 1e-21, 0}, {"ordinary", 1, -1, 3 * M_PI / 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(zn_atan2(c.y, c.x), c.expected);
    }
}

TEST(RotViewAngles, AzimuthElevationOfDirections)
{
    struct Case {
        const char *name;
        vect_t v;
        double az, el;
    };
    // Azimuth is expected from 0 upwards, so minus y is 270 and not -90. Straight up has no
    // azimuth of its own and reports 0.
    const Case cases[] = {
        {"minus y", {0, -1, 0}, 270, 0},
        {"straight up", {0, 0, 1}, 0, 90},
        {"diagonal", {1, 1, 0}, 45, 0},
        {"behind and below", {-1, 0, -1}, 180, -45},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fastf_t az, el;
        zn_ae_vec(&az, &el, c.v);
        EXPECT_NEAR(az, c.az, 1e-12);
        EXPECT_NEAR(el, c.el, 1e-12);

        // The first column of zn_mat_ae is the direction of (az, el).
        mat_t m;
        vect_t dir, col;
        // zn_mat_ae takes degrees and zn_vec_ae radians, hence the conversion in the next call
        // only.
        zn_mat_ae(m, az, el);
        zn_vec_ae(dir, az * ZN_DEG2RAD, el * ZN_DEG2RAD);
        VSET(col, m[0], m[4], m[8]);
        expect_vec_near(col, dir, 1e-15);
        // Angles carry no length, so going back from them gives the unit vector of the input.
        vect_t unit;
        VMOVE(unit, c.v);
        ZN_UNITIZE(unit);
        expect_vec_near(dir, unit, 1e-15);
    }
    vect_t p;
    // Angles are in radians here too; a quarter turn of azimuth at distance 5 lands on (0, 5, 0).
    zn_vec_aed(p, M_PI / 2, 0, 5);
    const vect_t want = {0, 5, 0};
    expect_vec_near(p, want, 1e-15);
}

TEST(RotViewAngles, TwistAndStraightUp)
{
    fastf_t az, el, twist;
    const vect_t up = {0, 0, 1}, twist_x = {1, 0, 0};
    // Looking straight up, azimuth and twist would describe the same turn, so the twist stays 0
    // and the azimuth carries it.
    zn_aet_vec(&az, &el, &twist, up, twist_x, 1e-6);
    EXPECT_EQ(twist, 0.0);
    EXPECT_DOUBLE_EQ(az, -90.0);  // from the twist vector, not wrapped
    EXPECT_DOUBLE_EQ(el, 90.0);

    const vect_t along_x = {1, 0, 0}, twist_z = {0, 0, 1};
    zn_aet_vec(&az, &el, &twist, along_x, twist_z, 1e-6);
    EXPECT_DOUBLE_EQ(az, 0.0);
    EXPECT_DOUBLE_EQ(el, 0.0);
    EXPECT_DOUBLE_EQ(twist, 90.0);

    // Moving the twist vector a quarter turn on, from +z to -y, raises the twist from 90 to 180.
    const vect_t twist_y = {0, -1, 0};
    zn_aet_vec(&az, &el, &twist, along_x, twist_y, 1e-6);
    EXPECT_DOUBLE_EQ(twist, 180.0);
}

TEST(RotAngles, MatchesAxisProducts)
{
    // Three unequal angles, one of them negative, so that a swapped axis, order or sign changes
    // the result.
    const double a = 20, b = -35, g = 110;
    mat_t rx, ry, rz, want, m;
    zn_mat_xrot(rx, sin(a * ZN_DEG2RAD), cos(a * ZN_DEG2RAD));
    // zn_mat_yrot turns by -angle, so pass the negated sine for a right-handed turn.
    zn_mat_yrot(ry, -sin(b * ZN_DEG2RAD), cos(b * ZN_DEG2RAD));
    zn_mat_zrot(rz, sin(g * ZN_DEG2RAD), cos(g * ZN_DEG2RAD));
    // Rotations do not commute, so the order x, y, z is part of what is tested.
    zn_mat_mul3(want, rx, ry, rz);
    zn_mat_angles(m, a, b, g);
    expect_mat_near(m, want, 1e-15);
    zn_mat_angles_rad(m, a * ZN_DEG2RAD, b * ZN_DEG2RAD, g * ZN_DEG2RAD);
    expect_mat_near(m, want, 1e-15);

    // A half turn about x has exact zeros off the axis.
    zn_mat_angles(m, 180, 0, 0);
    // sin(pi) in doubles is about 1.2e-16, so these exact comparisons pass only if the builder
    // clears such residue.
    EXPECT_EQ(m[6], 0.0);
    EXPECT_EQ(m[9], 0.0);
    EXPECT_EQ(m[5], -1.0);

    zn_mat_angles_rad(m, 0, 0, 0);
    EXPECT_EQ(zn_mat_is_identity(m), 1);
}

TEST(RotEigen2x2, KnownDecompositions)
{
    struct Case {
        const char *name;
        double a, b, c;
        double val1, val2;
        vect_t vec1, vec2;
    };
    const double r = M_SQRT1_2;
    // The matrix is a, b over b, c. For 2, 1, 2 the vector (r, -r) is scaled by 1 and (r, r) by 3.
    // The smaller value comes first, and the second vector is the first turned a quarter turn
    // counterclockwise, which explains the (-1, 0, 0). Signs matter: a negated eigenvector is
    // equally valid in mathematics but would fail here.
    const Case cases[] = {
        {"coupled", 2, 1, 2, 1, 3, {r, -r, 0}, {r, r, 0}},
        {"diagonal, c smaller", 5, 0, -1, -1, 5, {0, 1, 0}, {-1, 0, 0}},
        {"diagonal, a smaller", 1, 0, 4, 1, 4, {1, 0, 0}, {0, 1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fastf_t v1, v2;
        vect_t e1, e2;
        zn_eigen2x2(&v1, &v2, e1, e2, c.a, c.b, c.c);
        EXPECT_NEAR(v1, c.val1, 1e-15);
        EXPECT_NEAR(v2, c.val2, 1e-15);
        expect_vec_near(e1, c.vec1, 1e-15);
        expect_vec_near(e2, c.vec2, 1e-15);
    }
}

TEST(RotPerpendicular, PerpAndOrtho)
{
    struct Case {
        const char *name;
        vect_t in;
        vect_t perp;
        vect_t ortho;
    };
    // The component of smallest magnitude becomes 0 and the other two swap places, one of them
    // negated. For (3, 0.5, -4) that drops y and gives (-4, 0, -3); the ortho form divides by the
    // length 5 to get (-0.8, 0, -0.6).
    const Case cases[] = {
        {"tie goes to x", {1, 1, 1}, {0, -1, 1}, {0, -M_SQRT1_2, M_SQRT1_2}},
        {"z axis", {0, 0, 5}, {0, -5, 0}, {0, -1, 0}},
        {"smallest is y", {3, 0.5, -4}, {-4, 0, -3}, {-0.8, 0, -0.6}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vect_t out;
        zn_vec_perp(out, c.in);
        expect_vec_near(out, c.perp, 1e-15);
        zn_vec_ortho(out, c.in);
        expect_vec_near(out, c.ortho, 1e-15);
        EXPECT_NEAR(VDOT(out, c.in), 0.0, 1e-15);
    }

    const vect_t zero = {0, 0, 0};
    // Filled with nines so that a call that wrote nothing would show. For a zero vector
    // zn_vec_perp answers with the z axis, while zn_vec_ortho gives zero and logs.
    vect_t out = {9, 9, 9};
    zn_vec_perp(out, zero);
    const vect_t z = {0, 0, 1};
    expect_vec_near(out, z, 0.0);

    LogCapture log;
    zn_vec_ortho(out, zero);
    expect_vec_near(out, zero, 0.0);
    EXPECT_NE(log.text().find("zn_vec_ortho(): zero magnitude input vector 0 0 0"), std::string::npos);
}

TEST(RotFromTo, KnownRotations)
{
    mat_t m;
    const vect_t x = {1, 0, 0}, y = {0, 1, 0};

    zn_mat_fromto(m, x, x, &kTol);
    EXPECT_EQ(zn_mat_is_identity(m), 1);

    zn_mat_fromto(m, x, y, &kTol);
    mat_t quarter;
    // Sine 1 and cosine 0 are passed directly, because cos(M_PI / 2) is not exactly 0.
    zn_mat_zrot(quarter, 1.0, 0.0);
    expect_mat_near(m, quarter, 1e-15);

    // Opposite directions: a proper half turn.
    const vect_t from = {1, 2, 3};
    // Opposite to from and twice as long. Such a pair fits a half turn about any perpendicular
    // axis, so no particular matrix can be expected.
    const vect_t to = {-2, -4, -6};
    LogCapture log;
    zn_mat_fromto(m, from, to, &kTol);
    // Negating all three axes would also send from to its opposite, but with determinant -1; this
    // tells a turn from a reflection.
    EXPECT_NEAR(zn_mat_det3(m), 1.0, 1e-12);
    vect_t image, want;
    MAT4X3VEC(image, m, from);
    VREVERSE(want, from);
    expect_vec_near(image, want, 1e-12);

    // A general pair, with unnormalised input.
    const vect_t a = {0.3, -2, 0.7}, b = {5, 1, -1};
    zn_mat_fromto(m, a, b, &kTol);
    // A rotation keeps lengths, so the image of a can match b only after both are scaled to unit
    // length.
    vect_t ua, ub;
    VMOVE(ua, a);
    ZN_UNITIZE(ua);
    VMOVE(ub, b);
    ZN_UNITIZE(ub);
    MAT4X3VEC(image, m, ua);
    expect_vec_near(image, ub, 1e-14);
    EXPECT_NEAR(zn_mat_det3(m), 1.0, 1e-12);
    EXPECT_EQ(zn_mat_ck("fromto", m), 0);
    // The capture began before the opposite pair, so neither that case nor the general one may log
    // anything.
    EXPECT_EQ(log.text(), "");
}

TEST(RotLookat, MapsDirectionOntoMinusZ)
{
    const vect_t minus_z = {0, 0, -1};
    {
        const vect_t dir = {0.6, 0, -0.8};
        mat_t rot;
        LogCapture log;
        zn_mat_lookat(rot, dir, 0);
        vect_t image;
        MAT4X3VEC(image, rot, dir);
        expect_vec_near(image, minus_z, 1e-15);
        EXPECT_EQ(log.text(), "");
        EXPECT_NEAR(zn_mat_det3(rot), 1.0, 1e-15);
    }
    {
        const vect_t dir = {1, 0, 0};
        mat_t rot;
        LogCapture log;
        // The capture has to start before the call, since part of the output goes to stderr and
        // not to the log.
        testing::internal::CaptureStderr();
        zn_mat_lookat(rot, dir, 1);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.text().find("Warning: zn_mat_lookat:  unable to twist correct"), std::string::npos);
        EXPECT_NE(err.find("xproj ("), std::string::npos);
        vect_t image;
        MAT4X3VEC(image, rot, dir);
        // Even when the twist cannot be corrected, the direction itself must still map onto minus
        // z.
        expect_vec_near(image, minus_z, 1e-15);
    }
    {
        // yflip makes the image of +z point up the screen.
        const vect_t dir = {0.48, 0.6, -0.64};
        mat_t rot;
        zn_mat_lookat(rot, dir, 1);
        const vect_t z = {0, 0, 1};
        vect_t image;
        MAT4X3VEC(image, rot, z);
        // Only the sign is tested, because how far up z appears depends on the direction.
        EXPECT_GE(image[Y], 0.0);
        MAT4X3VEC(image, rot, dir);
        expect_vec_near(image, minus_z, 1e-15);
    }
}

TEST(RotAboutPoint, ScaleXformArbRotAndFrame)
{
    mat_t m;
    const point_t p = {1, 1, 1};
    ASSERT_EQ(zn_mat_scale_about_pnt(m, p, 2.0), 0);
    const point_t q = {2, 2, 2};
    point_t out;
    xform_pnt(out, m, q);
    // The offset of q from p doubles from 1 to 2 on every axis, so 2 becomes 1 + 2 = 3.
    const point_t want = {3, 3, 3};
    expect_vec_near(out, want, 1e-15);

    // A zero scale is refused, and the matrix then holds zeros rather than its earlier contents.
    EXPECT_EQ(zn_mat_scale_about_pnt(m, p, 0.0), -1);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(m[i], 0.0);

    // A quarter turn about z through (1, 0, 0), built two ways.
    const point_t centre = {1, 0, 0};
    const vect_t axis = {0, 0, 1};
    mat_t arb, rz, about;
    zn_mat_arb_rot(arb, centre, axis, M_PI / 2);
    zn_mat_zrot(rz, 1.0, 0.0);
    zn_mat_xform_about_pnt(about, rz, centre);
    expect_mat_near(arb, about, 1e-15);
    // The point lies one unit along x from the centre; the quarter turn makes that one unit along
    // y, giving (1, 1, 0).
    const point_t two = {2, 0, 0};
    xform_pnt(out, arb, two);
    const point_t want_rot = {1, 1, 0};
    expect_vec_near(out, want_rot, 1e-15);

    zn_mat_arb_rot(arb, centre, axis, 0.0);
    EXPECT_EQ(zn_mat_is_identity(arb), 1);

    // A change about z applied in the frame at p whose z axis is x: a turn about the line p + t·x.
    const point_t base = {1, 2, 3};
    const vect_t dir = {1, 0, 0};
    mat_t wrt;
    zn_wrt_point_direc(wrt, rz, zn_mat_identity, base, dir, &kTol);
    point_t on_axis, off_axis, img;
    // Points on the axis must not move, which fixes the line of the turn but not its angle.
    VADD2(on_axis, base, dir);
    xform_pnt(img, wrt, on_axis);
    expect_vec_near(img, on_axis, 1e-14);
    VSET(off_axis, 1, 3, 3);  // one unit along +y from the axis
    xform_pnt(img, wrt, off_axis);
    // The turn carries the unit offset from y to z. Together x, the distance from base and y allow
    // z to be 4 or 2, so the test does not depend on which way the frame's other two axes point.
    EXPECT_NEAR(img[X], 1.0, 1e-14);
    EXPECT_NEAR(DIST_PNT_PNT(img, base), 1.0, 1e-14);
    EXPECT_NEAR(img[Y], 2.0, 1e-14);  // a quarter turn leaves the y offset
}
