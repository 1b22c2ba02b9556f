// Tests of the quaternion operations.
#include <gtest/gtest.h>

#include <math.h>

#include <string>

#include <zn/zn.h>

#include "zn_test_util.h"

namespace {

void expect_quat_near(const fastf_t *a, const fastf_t *b, double tol)
{
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(a[i], b[i], tol) << "component " << i;
}

}  // namespace

TEST(Quat, MatrixRoundTripsInTransposedConvention)
{
    // (0, 0, sin(θ/2), cos(θ/2)) gives the rotation by -θ about z.
    const double theta = 0.7;
    const quat_t q = {0, 0, sin(theta / 2), cos(theta / 2)};
    mat_t m, want;
    quat_quat2mat(m, q);
    zn_mat_zrot(want, -sin(theta), cos(theta));
    expect_mat_near(m, want, 1e-15);

    // Round trips through every branch of the matrix conversion.
    struct Case {
        const char *name;
        quat_t q;
    };
    const double s = M_SQRT1_2;
    const Case cases[] = {
        {"positive trace", {0, 0, sin(0.35), cos(0.35)}},
        {"half turn about x", {1, 0, 0, 0}},
        {"half turn about y", {0, 1, 0, 0}},
        {"half turn about z", {0, 0, 1, 0}},
        {"near half turn, oblique", {0.6 * s, 0.8 * s, 0, -s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        quat_t back;
        quat_quat2mat(m, c.q);
        quat_mat2quat(back, m);
        quat_make_nearest(back, c.q);
        expect_quat_near(back, c.q, 1e-15);
    }

    const quat_t zero = {0, 0, 0, 0};
    quat_quat2mat(m, zero);
    EXPECT_EQ(zn_mat_is_identity(m), 1);
}

TEST(Quat, Slerp)
{
    const quat_t q1 = {0, 0, 0, 1};
    const quat_t q2 = {0, 0, M_SQRT1_2, M_SQRT1_2};
    quat_t out;
    quat_slerp(out, q1, q2, 0.0);
    expect_quat_near(out, q1, 1e-15);
    quat_slerp(out, q1, q2, 1.0);
    expect_quat_near(out, q2, 1e-15);
    quat_slerp(out, q1, q2, 0.5);
    const quat_t mid = {0, 0, sin(M_PI / 8), cos(M_PI / 8)};
    expect_quat_near(out, mid, 1e-15);

    // Equal inputs blend linearly and stay put.
    quat_slerp(out, q2, q2, 0.3);
    expect_quat_near(out, q2, 1e-15);

    // Opposite inputs go through the perpendicular quaternion.
    const quat_t a = {0.5, 0.5, 0.5, 0.5};
    const quat_t neg_a = {-0.5, -0.5, -0.5, -0.5};
    const quat_t p = {-0.5, 0.5, -0.5, 0.5};
    struct Case {
        double t;
        const fastf_t *want;
    };
    const Case cases[] = {{0.0, a}, {0.5, p}, {1.0, neg_a}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.t);
        quat_slerp(out, a, neg_a, c.t);
        expect_quat_near(out, c.want, 1e-15);
        EXPECT_NEAR(QMAGNITUDE(out), 1.0, 1e-15);
    }

    quat_sberp(out, q2, q2, q2, q2, 0.37);
    expect_quat_near(out, q2, 1e-15);
}

TEST(Quat, NearestDoubleBisectExpLog)
{
    quat_t q1 = {0, 0, 0, 1};
    const quat_t q2 = {0, 0, 0, -1};
    quat_make_nearest(q1, q2);
    expect_quat_near(q1, q2, 0.0);
    // Equal distances: unchanged.
    quat_t q3 = {1, 0, 0, 0};
    const quat_t q4 = {0, 1, 0, 0};
    quat_make_nearest(q3, q4);
    EXPECT_EQ(q3[0], 1.0);

    EXPECT_DOUBLE_EQ(quat_distance(q3, q4), M_SQRT2);

    const quat_t id = {0, 0, 0, 1};
    const quat_t z90 = {0, 0, M_SQRT1_2, M_SQRT1_2};
    quat_t out;
    quat_bisect(out, id, z90);
    const quat_t z45 = {0, 0, sin(M_PI / 8), cos(M_PI / 8)};
    expect_quat_near(out, z45, 1e-15);
    // Doubling id about z45 reaches z90.
    quat_double(out, id, z45);
    expect_quat_near(out, z90, 1e-15);

    const quat_t scalar = {0, 0, 0, 5};
    quat_exp(out, scalar);
    const quat_t one = {0, 0, 0, 1};
    expect_quat_near(out, one, 0.0);
    quat_log(out, one);
    const quat_t nil = {0, 0, 0, 0};
    expect_quat_near(out, nil, 0.0);

    // log then exp round trip for a unit quaternion.
    quat_t lg;
    quat_log(lg, z90);
    quat_exp(out, lg);
    expect_quat_near(out, z90, 1e-15);
}

TEST(Quat, Print)
{
    const quat_t id = {0, 0, 0, 1};
    testing::internal::CaptureStderr();
    quat_print("id", id);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "QUATERNION: id\n0.000000  0.000000  0.000000  1.000000  \n"
              "rot_angle = 0.000000 deg, Axis = (0.000000, 0.000000, 0.000000)\n");
}
