// Tests of the animation matrix conversions.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include <zn/anim.h>
#include <zn/mat.h>
#include <zn/vmath.h>

#include "zn_test_util.h"

namespace {

// Exits the death-test child with 1 (after saying why) unless a and b agree within tol.
void require_near(double a, double b, double tol, const char *what)
{
    if (!(fabs(a - b) <= tol)) {
        fprintf(stderr, "%s: %.17g != %.17g\n", what, a, b);
        exit(1);
    }
}

// Rotation about one axis, as a full matrix.
void axis_rot(mat_t m, int axis, double a)
{
    const double s = sin(a), c = cos(a);
    memcpy(m, zn_mat_identity, sizeof(mat_t));
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    m[4 * i + i] = c;
    m[4 * i + j] = -s;
    m[4 * j + i] = s;
    m[4 * j + j] = c;
}

std::string printed(void (*print)(FILE *))
{
    FILE *fp = tmpfile();
    print(fp);
    fflush(fp);
    rewind(fp);
    std::string out;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, fp)) > 0)
        out.append(buf, n);
    fclose(fp);
    return out;
}

// Sequences that need the fresh memory of a new process; each exits 0 when all is well.

[[noreturn]] void zyx_sequence()
{
        mat_t m;
        vect_t a;
        anim_z_y_x2mat(m, 0.1, 0.2, 0.3);
        if (anim_mat2zyx(m, a) != 0)
            exit(1);
        require_near(a[0], 0.1, 1e-15, "x");
        require_near(a[1], 0.2, 1e-15, "y");
        require_near(a[2], 0.3, 1e-15, "z");
        // z = 3.1 then -3.1: the second comes back as 2 pi - 3.1.
        anim_z_y_x2mat(m, 0, 0, 3.1);
        anim_mat2zyx(m, a);
        require_near(a[2], 3.1, 1e-14, "z 3.1");
        anim_z_y_x2mat(m, 0, 0, -3.1);
        anim_mat2zyx(m, a);
        require_near(a[2], 2 * M_PI - 3.1, 1e-14, "z unwrapped");
        // cos y = 0 exactly: degenerate, x = 0.
        const mat_t up = {0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
        if (anim_mat2zyx(up, a) != 1)
            exit(2);
        require_near(a[0], 0, 0, "degenerate x");
        // Non-finite input fails the sine-cosine test: y is left alone.
        const mat_t bad = {NAN, 0, 0, 0, 0, NAN, 0, 0, 0, 0, NAN, 0, 0, 0, 0, 1};
        a[1] = 42;
        if (anim_mat2zyx(bad, a) != 2 || a[1] != 42)
            exit(3);
        exit(0);
}

[[noreturn]] void ypr_sequence()
{
        mat_t m;
        vect_t a;
        for (const double yaw : {0.4, 2.0, -2.9, 3.0}) {
            anim_y_p_r2mat(m, yaw, -0.3, 0.7);
            if (anim_mat2ypr(m, a) != 0)
                exit(1);
            require_near(fmod(a[0] - yaw + 4 * M_PI, 2 * M_PI), 0, 1e-12, "yaw");
            require_near(a[1], -0.3, 1e-12, "pitch");
            require_near(a[2], 0.7, 1e-12, "roll");
        }
        // Continuity: -2.9 after 2.0 came back as 2 pi - 2.9, and 3.0 stayed 3.0.
        require_near(a[0], 3.0, 1e-12, "yaw continuity");
        // Pitch of exactly 90 degrees: degenerate, roll 0.
        const mat_t up = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
        if (anim_mat2ypr(up, a) != 1)
            exit(2);
        require_near(a[2], 0, 0, "roll");
        require_near(a[1], M_PI / 2, 1e-15, "pitch");
        exit(0);
}

[[noreturn]] void quat_sequence()
{
        quat_t q;
        anim_mat2quat(q, zn_mat_identity);
        require_near(q[0], 0, 0, "x");
        require_near(q[3], 1, 0, "w");
        // Half turn about z: both signs equally far, q kept.
        const mat_t half = {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        if (anim_mat2quat(q, half) != 1)
            exit(1);
        require_near(q[2], 1, 0, "z");
        require_near(q[3], 0, 0, "w half");
        // A rotation near the half turn keeps the sign nearest the last result.
        mat_t m;
        const quat_t near_half = {0, 0, -cos(0.05), sin(0.05)};
        anim_quat2mat(m, near_half);
        anim_mat2quat(q, m);
        require_near(q[2], cos(0.05), 1e-12, "flipped z");
        require_near(q[3], -sin(0.05), 1e-12, "flipped w");
        exit(0);
}

[[noreturn]] void steer_sequence()
{
        mat_t m;
        vect_t p = {0, 0, 0};
        if (anim_steer_mat(m, p, 0) != 0)
            exit(1);
        VSET(p, 1, 0, 0);
        if (anim_steer_mat(m, p, 0) != 1)
            exit(2);
        require_near(p[0], 0, 0, "first point");
        require_near(m[0], 1, 1e-15, "first direction x");
        require_near(m[4], 0, 1e-15, "first direction y");
        VSET(p, 2, 1, 0);
        if (anim_steer_mat(m, p, 0) != 1)
            exit(3);
        require_near(p[0], 1, 0, "second point");
        require_near(m[0], 2 / sqrt(5.0), 1e-15, "second direction x");
        require_near(m[4], 1 / sqrt(5.0), 1e-15, "second direction y");
        VSET(p, 99, 99, 99);
        if (anim_steer_mat(m, p, 1) != 1)
            exit(4);
        require_near(p[0], 2, 0, "last point x");
        require_near(p[1], 1, 0, "last point y");
        require_near(m[0], M_SQRT1_2, 1e-15, "last direction x");
        require_near(m[4], M_SQRT1_2, 1e-15, "last direction y");
        // Back in the starting state: a single point then the end call.
        VSET(p, 5, 5, 5);
        if (anim_steer_mat(m, p, 0) != 0)
            exit(5);
        VSET(p, 0, 0, 0);
        if (anim_steer_mat(m, p, 1) != 1)
            exit(6);
        require_near(p[0], 5, 0, "lone point");
        require_near(m[0], 1, 1e-15, "lone direction");
        exit(0);
}

}  // namespace

TEST(Anim, BuildersMatchAxisRotationProducts)
{
    const double x = 0.3, y = -1.1, z = 2.4;
    mat_t rx, ry, rz, t, want, got;
    axis_rot(rx, 0, x);
    axis_rot(ry, 1, y);
    axis_rot(rz, 2, z);

    // Rx Ry Rz in every form, degrees included.
    zn_mat_mul(t, rx, ry);
    zn_mat_mul(want, t, rz);
    const vect_t a = {x, y, z};
    anim_zyx2mat(got, a);
    expect_mat_near(got, want, 1e-15);
    anim_z_y_x2mat(got, x, y, z);
    expect_mat_near(got, want, 1e-15);
    anim_dz_y_x2mat(got, x * ZN_RAD2DEG, y * ZN_RAD2DEG, z * ZN_RAD2DEG);
    expect_mat_near(got, want, 1e-14);

    // Rz Ry Rx.
    zn_mat_mul(t, rz, ry);
    zn_mat_mul(want, t, rx);
    anim_x_y_z2mat(got, x, y, z);
    expect_mat_near(got, want, 1e-15);
    anim_dx_y_z2mat(got, x * ZN_RAD2DEG, y * ZN_RAD2DEG, z * ZN_RAD2DEG);
    expect_mat_near(got, want, 1e-14);

    // Yaw-pitch-roll: yaw about z, pitch about y, roll about x with the stated signs:
    // Y = Rz(yaw) Ry(-pitch) Rx(roll).
    const double yaw = 0.8, pitch = 0.35, roll = -0.6;
    mat_t ryaw, rpitch, rroll;
    axis_rot(ryaw, 2, yaw);
    axis_rot(rpitch, 1, -pitch);
    axis_rot(rroll, 0, roll);
    zn_mat_mul(t, ryaw, rpitch);
    zn_mat_mul(want, t, rroll);
    const vect_t ypr = {yaw, pitch, roll};
    anim_ypr2mat(got, ypr);
    expect_mat_near(got, want, 1e-15);
    anim_y_p_r2mat(got, yaw, pitch, roll);
    expect_mat_near(got, want, 1e-15);
    anim_dy_p_r2mat(got, yaw * ZN_RAD2DEG, pitch * ZN_RAD2DEG, roll * ZN_RAD2DEG);
    expect_mat_near(got, want, 1e-14);

    // View form: rows are columns 1, 2, 0 of Y; the degree form agrees to single precision.
    mat_t v, vd;
    anim_ypr2vmat(v, ypr);
    for (int r = 0; r < 3; r++) {
        const int col = (r + 1) % 3;
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(v[4 * r + k], want[4 * k + col]) << "row " << r << " element " << k;
        EXPECT_EQ(v[4 * r + 3], 0.0);
    }
    EXPECT_EQ(v[15], 1.0);
    anim_dy_p_r2vmat(vd, yaw * ZN_RAD2DEG, pitch * ZN_RAD2DEG, roll * ZN_RAD2DEG);
    expect_mat_near(vd, v, 1e-6);
    bool differs = false;
    for (int i = 0; i < 16; i++) {
        differs = differs || vd[i] != v[i];
        EXPECT_EQ(vd[i], (double)(float)vd[i]) << "element " << i;
    }
    EXPECT_TRUE(differs);
}

TEST(Anim, QuaternionAndDirectionMatrices)
{
    // Quaternion of a rotation about z by theta (any scale).
    const double th = 0.9;
    const quat_t q = {0, 0, 3 * sin(th / 2), 3 * cos(th / 2)};
    mat_t m, want;
    anim_quat2mat(m, q);
    axis_rot(want, 2, th);
    expect_mat_near(m, want, 1e-15);
    const quat_t zero = {0, 0, 0, 1e-17};
    anim_quat2mat(m, zero);
    expect_mat_near(m, zn_mat_identity, 0.0);

    struct Case {
        const char *name;
        vect_t d, d2;
        double col0[3], col1[3], col2[3];
    };
    const double r = M_SQRT1_2;
    const Case cases[] = {
        {"down with a heading", {0, 0, -1}, {0, 1, 0}, {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
        {"up without a heading", {0, 0, 1}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
        {"along y", {0, 1, 0}, {0, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
        {"diagonal in xz", {r, 0, r}, {0, 0, 0}, {r, 0, r}, {0, 1, 0}, {-r, 0, r}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        anim_dir2mat(m, c.d, c.d2);
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(m[4 * k + 0], c.col0[k], 1e-15);
            EXPECT_NEAR(m[4 * k + 1], c.col1[k], 1e-15);
            EXPECT_NEAR(m[4 * k + 2], c.col2[k], 1e-15);
            EXPECT_EQ(m[4 * k + 3], 0.0);
        }
        EXPECT_EQ(m[15], 1.0);
    }

    // dirn2mat unitises d; vertical d takes its y axis from n, or (0, 1) without one.
    const vect_t d = {0, 0, -5}, n = {3, 4, 9};
    anim_dirn2mat(m, d, n);
    EXPECT_NEAR(m[0], 0, 1e-15);
    EXPECT_NEAR(m[8], -1, 1e-15);
    EXPECT_NEAR(m[1], 0.6, 1e-15);
    EXPECT_NEAR(m[5], 0.8, 1e-15);
    EXPECT_NEAR(m[2], 0.8, 1e-15);  // -s * ny with s = -1
    EXPECT_NEAR(m[6], -0.6, 1e-15);
    const vect_t slanted = {2, 0, 0};
    anim_dirn2mat(m, slanted, n);
    expect_mat_near(m, zn_mat_identity, 1e-15);

    // A zero direction is reported and the matrix left alone.
    mat_t keep;
    for (int i = 0; i < 16; i++)
        keep[i] = m[i] = i;
    LogCapture log;
    const vect_t nil = {0, 0, 0};
    anim_dirn2mat(m, nil, n);
    EXPECT_EQ(log.text(), "anim_dirn2mat: Need non-zero vector");
    expect_mat_near(m, keep, 0.0);
}

TEST(Anim, InPlaceReorderingsAndTranslations)
{
    mat_t m, orig;
    for (int i = 0; i < 16; i++)
        m[i] = orig[i] = 1.5 * i - 4;
    anim_v_permute(m);
    EXPECT_EQ(m[0], -orig[1]);
    EXPECT_EQ(m[1], orig[2]);
    EXPECT_EQ(m[2], -orig[0]);
    for (int i : {3, 7, 11, 12, 13, 14, 15})
        EXPECT_EQ(m[i], orig[i]) << "element " << i;
    anim_v_unpermute(m);
    expect_mat_near(m, orig, 0.0);

    anim_tran(m);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_EQ(m[4 * r + c], orig[4 * c + r]);
    anim_tran(m);
    expect_mat_near(m, orig, 0.0);

    anim_view_rev(m);
    for (int i = 0; i < 16; i++) {
        const bool neg = i == 0 || i == 1 || i == 4 || i == 5 || i == 8 || i == 9;
        EXPECT_EQ(m[i], neg ? -orig[i] : orig[i]) << "element " << i;
    }

    // Translation: rotation applied to pre, plus post.
    mat_t r;
    axis_rot(r, 2, M_PI / 2);
    const vect_t pre = {1, 0, 0}, post = {10, 20, 30};
    anim_add_trans(r, post, pre);
    EXPECT_NEAR(r[3], 10, 1e-15);
    EXPECT_NEAR(r[7], 21, 1e-15);
    EXPECT_NEAR(r[11], 30, 1e-15);

    vect_t v = {1, 2, 7};
    anim_rotatez(M_PI / 2, v);
    EXPECT_NEAR(v[0], -2, 1e-15);
    EXPECT_NEAR(v[1], 1, 1e-15);
    EXPECT_EQ(v[2], 7);
}

TEST(Anim, MatrixText)
{
    static mat_t m;
    for (int i = 0; i < 16; i++)
        m[i] = (i == 5) ? 1.0 / 3.0 : i;
    EXPECT_EQ(printed([](FILE *fp) { anim_mat_print(fp, m, 1); }),
              "0 1 2 3\n4 0.3333333333 6 7\n8 9 10 11\n12 13 14 15;\n");
    EXPECT_EQ(printed([](FILE *fp) { anim_mat_print(fp, m, 0); }),
              "0 1 2 3\n4 0.3333333333 6 7\n8 9 10 11\n12 13 14 15\n");
    EXPECT_EQ(printed([](FILE *fp) { anim_mat_printf(fp, m, "%.2f ", "|\n", "END\n"); }),
              "0.00 1.00 2.00 3.00 |\n4.00 0.33 6.00 7.00 |\n8.00 9.00 10.00 11.00 |\n"
              "12.00 13.00 14.00 15.00 END\n");
    // A format too long for the 80-byte row format (4 x 20 characters + "%s") writes nothing.
    LogCapture log;
    EXPECT_EQ(printed([](FILE *fp) {
                  anim_mat_printf(fp, m, "%-12.10f  <item>    ", "\n", "\n");
              }),
              "");
    EXPECT_NE(log.text().find("too long"), std::string::npos);
}

TEST(AnimDeath, AnalysersInvertTheBuildersAndStayContinuous)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each sequence runs in a fresh child, whose remembered angles start at zero.
    EXPECT_EXIT(zyx_sequence(), testing::ExitedWithCode(0), "");

    EXPECT_EXIT(ypr_sequence(), testing::ExitedWithCode(0), "");

    EXPECT_EXIT(quat_sequence(), testing::ExitedWithCode(0), "");
}

TEST(AnimDeath, SteeringAlongAPath)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(steer_sequence(), testing::ExitedWithCode(0), "");
}
