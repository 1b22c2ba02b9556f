// Tests of the perspective matrix builders.
#include <gtest/gtest.h>

#include <math.h>

#include <string>

#include <zn/zn.h>

#include "zn_test_util.h"

TEST(Persp, SymmetricFrustum)
{
    mat_t m;
    persp_mat(m, 90, 1, 1, 3, 0);
    EXPECT_NEAR(m[0], 1.0, 4e-16);
    EXPECT_NEAR(m[5], 1.0, 4e-16);
    EXPECT_EQ(m[10], 2.0);
    EXPECT_EQ(m[11], 3.0);
    EXPECT_EQ(m[14], -1.0);
    EXPECT_EQ(m[15], 0.0);

    // Near plane to depth +1, far plane to depth -1.
    hvect_t near_pt = {0, 0, -1, 1}, far_pt = {0, 0, -3, 1}, out;
    zn_matXvec(out, m, near_pt);
    EXPECT_DOUBLE_EQ(out[2] / out[3], 1.0);
    zn_matXvec(out, m, far_pt);
    EXPECT_DOUBLE_EQ(out[2] / out[3], -1.0);

    // Backoff is a translation by -backoff along z before the projection.
    mat_t back, p0, t;
    persp_mat(back, 60, 1.5, 2, 10, 4);
    persp_mat(p0, 60, 1.5, 2, 10, 0);
    MAT_IDN(t);
    t[11] = -4;
    mat_t want;
    zn_mat_mul(want, p0, t);
    expect_mat_near(back, want, 1e-15);
}

TEST(Persp, ShearedEye)
{
    mat_t m;
    const point_t eye = {0, 0, 1};
    rulo_persp_mat(m, eye);
    const mat_t want = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, -1, 0, 0, -1, 1};
    expect_mat_near(m, want, 0.0);

    // Lines through an off-axis eye become parallel to z.
    const point_t eye2 = {0.5, -0.25, 2};
    rulo_persp_mat(m, eye2);
    const point_t on_screen = {0.3, 0.4, 0};
    point_t mid, img_screen, img_mid;
    VBLEND2(mid, 0.5, eye2, 0.5, on_screen);
    MAT4X3PNT(img_screen, m, on_screen);
    MAT4X3PNT(img_mid, m, mid);
    EXPECT_NEAR(img_screen[X], 0.3, 1e-15);
    EXPECT_NEAR(img_screen[Y], 0.4, 1e-15);
    EXPECT_NEAR(img_mid[X], 0.3, 1e-15);
    EXPECT_NEAR(img_mid[Y], 0.4, 1e-15);

    struct Case {
        const char *name;
        point_t eye;
    };
    const Case bad[] = {{"behind the screen", {0, 0, -1}}, {"just below the bound", {0, 0, 1e-40}}};
    for (const Case &c : bad) {
        SCOPED_TRACE(c.name);
        mat_t untouched;
        for (int i = 0; i < 16; i++)
            untouched[i] = 42.0;
        testing::internal::CaptureStderr();
        rulo_persp_mat(untouched, c.eye);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("rulo_persp_mat(): ERROR, z<0, eye ("), std::string::npos);
        for (int i = 0; i < 16; i++)
            EXPECT_EQ(untouched[i], 42.0);
    }
}

TEST(Persp, OffAxisFrustum)
{
    mat_t m;
    const point_t l = {-1, -1, -1}, h = {1, 1, 1}, eye = {0, 0, 1};
    deering_persp_mat(m, l, h, eye);
    const mat_t want = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -0.5, 0, 0, -1, 1};
    expect_mat_near(m, want, 0.0);

    const point_t flat_l = {-1, -1, 0}, flat_h = {1, 1, 0};
    deering_persp_mat(m, flat_l, flat_h, eye);
    EXPECT_FALSE(isfinite(m[10]));
}
