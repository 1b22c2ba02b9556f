// Animation matrix conversions: Euler angles, quaternions, directions and path steering.
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <zn/anim.h>
#include <zn/vmath.h>
#include <zu/log.h>

namespace {

constexpr double kEps = VDIVIDE_TOL;  // 2^-52

// Rotation part set from three rows; translation 0 and bottom row (0, 0, 0, 1).
void set_rows(double *m, double a0, double a1, double a2, double b0, double b1, double b2,
              double c0, double c1, double c2) {
    m[0] = a0, m[1] = a1, m[2] = a2, m[3] = 0.0;
    m[4] = b0, m[5] = b1, m[6] = b2, m[7] = 0.0;
    m[8] = c0, m[9] = c1, m[10] = c2, m[11] = 0.0;
    m[12] = m[13] = m[14] = 0.0;
    m[15] = 1.0;
}

// Rotation part set from three columns.
void set_columns(double *m, const double *c0, const double *c1, const double *c2) {
    set_rows(m, c0[0], c1[0], c2[0], c0[1], c1[1], c2[1], c0[2], c1[2], c2[2]);
}

// Columns d, its horizontal normal (z up) and the third axis; false, writing nothing, when d is
// (nearly) vertical and has no horizontal direction to turn from.
bool set_frame_of(double *m, const double *d) {
    const double h = sqrt(d[X] * d[X] + d[Y] * d[Y]);
    if (!(h >= kEps)) return false;
    const double c1[3] = {-d[Y] / h, d[X] / h, 0.0};
    const double c2[3] = {-d[X] * d[Z] / h, -d[Y] * d[Z] / h, h};
    set_columns(m, d, c1, c2);
    return true;
}

// The horizontal direction of v as a unit (ux, uy); left as given when v is (nearly) vertical.
void horizontal_unit(const double *v, double *ux, double *uy) {
    const double h = sqrt(v[X] * v[X] + v[Y] * v[Y]);
    if (h >= kEps) {
        *ux = v[X] / h;
        *uy = v[Y] / h;
    }
}

// Y(yaw, pitch, roll) from the sines and cosines.
void ypr_rows(double *m, double y, double p, double r) {
    const double sy = sin(y), cy = cos(y), sp = sin(p), cp = cos(p), sr = sin(r), cr = cos(r);
    set_rows(m, cy * cp, -cy * sp * sr - cr * sy, -cy * sp * cr + sy * sr,  //
             sy * cp, -sy * sp * sr + cy * cr, -sy * sp * cr - sr * cy,     //
             sp, cp * sr, cp * cr);
}

// Rx(x)Ry(y)Rz(z).
void zyx_rows(double *m, double x, double y, double z) {
    const double sx = sin(x), cx = cos(x), sy = sin(y), cy = cos(y), sz = sin(z), cz = cos(z);
    set_rows(m, cy * cz, -cy * sz, sy,                                  //
             cx * sz + sx * sy * cz, cx * cz - sx * sy * sz, -sx * cy,  //
             sx * sz - cx * sy * cz, sx * cz + cx * sy * sz, cx * cy);
}

// Rz(z)Ry(y)Rx(x).
void xyz_rows(double *m, double x, double y, double z) {
    const double sx = sin(x), cx = cos(x), sy = sin(y), cy = cos(y), sz = sin(z), cz = cos(z);
    set_rows(m, cy * cz, sy * cz * sx - cx * sz, sy * cz * cx + sx * sz,  //
             cy * sz, sy * sz * sx + cx * cz, sy * sz * cx - sx * cz,     //
             -sy, sx * cy, cx * cy);
}

// The larger-magnitude one of a sine and its cosine (the sine only when strictly larger).
double dominant(double s, double c) {
    return (fabs(s) > fabs(c)) ? s : c;
}

// Moves angle by whole turns to within pi of prev.
double unwrap(double angle, double prev) {
    while (angle - prev > ZN_PI) angle -= ZN_2PI;
    while (prev - angle > ZN_PI) angle += ZN_2PI;
    return angle;
}

// Continuity memory of the analysers and the steering state; one animation at a time.
vect_t prev_zyx = {0.0, 0.0, 0.0};
vect_t prev_ypr = {0.0, 0.0, 0.0};
quat_t prev_quat = {0.0, 0.0, 0.0, 0.0};
struct SteerState {
    point_t last;
    point_t current;
    int state;
    vect_t heading;
} steer = {{0, 0, 0}, {0, 0, 0}, 0, {0, 0, 0}};

}  // namespace

extern "C" {

void anim_v_permute(mat_t m) {
    for (int i = 0; i < 12; i += 4) {
        const double a = m[i], b = m[i + 1], c = m[i + 2];
        m[i] = -b;
        m[i + 1] = c;
        m[i + 2] = -a;
    }
}

void anim_v_unpermute(mat_t m) {
    for (int i = 0; i < 12; i += 4) {
        const double a = m[i], b = m[i + 1], c = m[i + 2];
        m[i] = -c;
        m[i + 1] = -a;
        m[i + 2] = b;
    }
}

void anim_tran(mat_t m) {
    static const int pairs[6][2] = {{1, 4}, {2, 8}, {3, 12}, {6, 9}, {7, 13}, {11, 14}};
    for (const auto &p : pairs) {
        const double t = m[p[0]];
        m[p[0]] = m[p[1]];
        m[p[1]] = t;
    }
}

int anim_mat2zyx(const mat_t m, vect_t angle) {
    // Angles x and z from the first row and last column, or z alone when cos y = 0.
    int result;
    double x, z;
    if (ZERO(m[1]) && ZERO(m[0])) {
        x = 0.0;
        z = atan2(m[4], m[5]);
        result = 1;
    } else {
        z = atan2(-m[1], m[0]);
        x = atan2(-m[6], m[10]);
        result = 0;
    }
    angle[X] = x;
    angle[Z] = z;

    // y from the best-conditioned pair of elements.
    const double sx = sin(x), cx = cos(x), sz = sin(z), cz = cos(z);
    // Written so that non-finite input (a NaN product) fails the test too.
    if (!(fabs(dominant(sx, cx) * dominant(sz, cz)) >= kEps)) return 2;
    const bool sx_big = fabs(sx) > fabs(cx);
    const bool sz_big = fabs(sz) > fabs(cz);
    double num, den;
    if (sx_big && !sz_big) {
        num = (m[4] - cx * sz) / (sx * cz);
        den = -m[6] / sx;
    } else if (!sx_big && !sz_big) {
        num = (sx * sz - m[8]) / (cx * cz);
        den = m[0] / cz;
    } else if (sx_big && sz_big) {
        num = (cx * cz - m[5]) / (sx * sz);
        den = -m[1] / sz;
    } else {
        num = (m[9] - sx * cz) / (cx * sz);
        den = m[10] / cx;
    }
    const double y = atan2(num, den);

    // Stay continuous with the previous frame.
    prev_zyx[X] = angle[X] = unwrap(x, prev_zyx[X]);
    prev_zyx[Y] = angle[Y] = unwrap(y, prev_zyx[Y]);
    prev_zyx[Z] = angle[Z] = unwrap(z, prev_zyx[Z]);
    return result;
}

int anim_mat2ypr(const mat_t m, vect_t angle) {
    // Yaw and roll, or yaw alone when cos pitch = 0.
    int result;
    double yaw, roll;
    if (ZERO(m[9]) && ZERO(m[10])) {
        roll = 0.0;
        yaw = atan2(-m[1], m[5]);
        result = 1;
    } else {
        yaw = atan2(m[4], m[0]);
        roll = atan2(m[9], m[10]);
        result = 0;
    }
    angle[0] = yaw;
    angle[2] = roll;

    // Pitch from the best-conditioned pair of elements.
    const double sy = sin(yaw), cy = cos(yaw), sr = sin(roll), cr = cos(roll);
    if (!(fabs(dominant(sy, cy) * dominant(sr, cr)) >= kEps)) return 2;
    const bool sy_big = fabs(sy) > fabs(cy);
    const bool sr_big = fabs(sr) > fabs(cr);
    double num, den;
    if (!sy_big && sr_big) {
        num = (-sy * cr - m[1]) / (cy * sr);
        den = m[9] / sr;
    } else if (sy_big && !sr_big) {
        num = (-cy * sr - m[6]) / (sy * cr);
        den = m[10] / cr;
    } else if (sy_big && sr_big) {
        num = (cy * cr - m[5]) / (sy * sr);
        den = m[4] / sy;
    } else {
        num = (sy * sr - m[2]) / (cy * cr);
        den = m[0] / cy;
    }
    const double pitch = atan2(num, den);

    // Stay continuous with the previous frame.
    prev_ypr[0] = angle[0] = unwrap(yaw, prev_ypr[0]);
    prev_ypr[1] = angle[1] = unwrap(pitch, prev_ypr[1]);
    prev_ypr[2] = angle[2] = unwrap(roll, prev_ypr[2]);
    return result;
}

int anim_mat2quat(quat_t quat, const mat_t m) {
    quat_t q;
    const double t = (1.0 + m[0] + m[5] + m[10]) / 4.0;
    if (ZERO(t)) {
        // Half turn: w = 0, the axis from the diagonal.
        q[W] = 0.0;
        const double u = -(m[5] + m[10]) / 2.0;
        if (ZERO(u)) {
            q[X] = 0.0;
            const double v = (1.0 - m[10]) / 2.0;
            if (ZERO(v)) {
                q[Y] = 0.0;
                q[Z] = 1.0;
            } else {
                q[Y] = sqrt(v);
                q[Z] = m[9] / (2.0 * q[Y]);
            }
        } else {
            q[X] = sqrt(u);
            q[Y] = m[4] / (2.0 * q[X]);
            q[Z] = m[8] / (2.0 * q[X]);
        }
    } else {
        q[W] = sqrt(t);
        q[X] = (m[9] - m[6]) / (4.0 * q[W]);
        q[Y] = (m[2] - m[8]) / (4.0 * q[W]);
        q[Z] = (m[4] - m[1]) / (4.0 * q[W]);
    }

    // Of q and -q, keep the one nearer the previous result (q on a tie).
    double d_pos = 0.0, d_neg = 0.0;
    for (int i = 0; i < 4; i++) {
        d_pos += (q[i] - prev_quat[i]) * (q[i] - prev_quat[i]);
        d_neg += (-q[i] - prev_quat[i]) * (-q[i] - prev_quat[i]);
    }
    if (d_pos > d_neg) {
        for (int i = 0; i < 4; i++) q[i] = -q[i];
    }
    for (int i = 0; i < 4; i++) prev_quat[i] = quat[i] = q[i];
    return 1;
}

void anim_ypr2mat(mat_t m, const vect_t a) {
    ypr_rows(m, a[0], a[1], a[2]);
}

void anim_ypr2vmat(mat_t m, const vect_t a) {
    mat_t y;
    ypr_rows(y, a[0], a[1], a[2]);
    set_rows(m, y[1], y[5], y[9], y[2], y[6], y[10], y[0], y[4], y[8]);
}

void anim_y_p_r2mat(mat_t m, fastf_t y, fastf_t p, fastf_t r) {
    ypr_rows(m, y, p, r);
}

void anim_dy_p_r2mat(mat_t m, fastf_t y, fastf_t p, fastf_t r) {
    ypr_rows(m, y * ZN_DEG2RAD, p * ZN_DEG2RAD, r * ZN_DEG2RAD);
}

void anim_dy_p_r2vmat(mat_t m, fastf_t yaw, fastf_t pch, fastf_t rll) {
    // Everything in single precision, as the view code has always done it.
    const float y = (float)(yaw * ZN_DEG2RAD);
    const float p = (float)(pch * ZN_DEG2RAD);
    const float r = (float)(rll * ZN_DEG2RAD);
    const float sy = (float)sin(y), cy = (float)cos(y);
    const float sp = (float)sin(p), cp = (float)cos(p);
    const float sr = (float)sin(r), cr = (float)cos(r);
    const float y0 = cy * cp, y1 = -cy * sp * sr - cr * sy, y2 = -cy * sp * cr + sy * sr;
    const float y4 = sy * cp, y5 = -sy * sp * sr + cy * cr, y6 = -sy * sp * cr - sr * cy;
    const float y8 = sp, y9 = cp * sr, y10 = cp * cr;
    set_rows(m, y1, y5, y9, y2, y6, y10, y0, y4, y8);
}

void anim_x_y_z2mat(mat_t m, fastf_t x, fastf_t y, fastf_t z) {
    xyz_rows(m, x, y, z);
}

void anim_dx_y_z2mat(mat_t m, fastf_t x, fastf_t y, fastf_t z) {
    xyz_rows(m, x * ZN_DEG2RAD, y * ZN_DEG2RAD, z * ZN_DEG2RAD);
}

void anim_zyx2mat(mat_t m, const vect_t a) {
    zyx_rows(m, a[X], a[Y], a[Z]);
}

void anim_z_y_x2mat(mat_t m, fastf_t x, fastf_t y, fastf_t z) {
    zyx_rows(m, x, y, z);
}

void anim_dz_y_x2mat(mat_t m, fastf_t x, fastf_t y, fastf_t z) {
    zyx_rows(m, x * ZN_DEG2RAD, y * ZN_DEG2RAD, z * ZN_DEG2RAD);
}

void anim_quat2mat(mat_t m, const quat_t q) {
    const double n = sqrt(q[X] * q[X] + q[Y] * q[Y] + q[Z] * q[Z] + q[W] * q[W]);
    const double s = (n < kEps) ? 0.0 : 1.0 / n;
    const double x = q[X] * s, y = q[Y] * s, z = q[Z] * s, w = q[W] * s;
    set_rows(m, 1.0 - 2.0 * y * y - 2.0 * z * z, 2.0 * x * y - 2.0 * z * w,
             2.0 * x * z + 2.0 * y * w, 2.0 * x * y + 2.0 * z * w, 1.0 - 2.0 * x * x - 2.0 * z * z,
             2.0 * y * z - 2.0 * x * w, 2.0 * x * z - 2.0 * y * w, 2.0 * y * z + 2.0 * x * w,
             1.0 - 2.0 * x * x - 2.0 * y * y);
}

void anim_dir2mat(mat_t m, const vect_t d, const vect_t d2) {
    if (set_frame_of(m, d)) return;
    // Straight up or down: the heading comes from d2.
    const double s = (d[Z] < 0.0) ? -1.0 : 1.0;
    double hx = 1.0, hy = 0.0;
    horizontal_unit(d2, &hx, &hy);
    const double c0[3] = {0.0, 0.0, s};
    const double c1[3] = {-hy, hx, 0.0};
    const double c2[3] = {-s * hx, -s * hy, 0.0};
    set_columns(m, c0, c1, c2);
}

void anim_dirn2mat(mat_t m, const vect_t dx, const vect_t n) {
    const double len = MAGNITUDE(dx);
    if (len < kEps) {
        zu_log("anim_dirn2mat: Need non-zero vector");
        return;
    }
    const double inv = 1.0 / len;
    vect_t d;
    VSCALE(d, dx, inv);
    if (set_frame_of(m, d)) return;
    // Straight up or down: the y axis comes from n.
    const double s = (d[Z] < 0.0) ? -1.0 : 1.0;
    double nx = 0.0, ny = 1.0;
    horizontal_unit(n, &nx, &ny);
    const double c0[3] = {0.0, 0.0, s};
    const double c1[3] = {nx, ny, 0.0};
    const double c2[3] = {-s * ny, s * nx, 0.0};
    set_columns(m, c0, c1, c2);
}

int anim_steer_mat(mat_t m, vect_t point, int end) {
    point_t old_last, old_current;
    VMOVE(old_last, steer.last);
    VMOVE(old_current, steer.current);
    VMOVE(steer.last, old_current);
    VMOVE(steer.current, point);

    vect_t dir;
    if (steer.state == 1 && end) {
        VSET(dir, 1.0, 0.0, 0.0);
        VSET(steer.heading, 0.0, 1.0, 0.0);
        steer.state = 0;
    } else if (steer.state == 1) {
        VSUB2(dir, point, old_current);
        VUNITIZE(dir);
        VSET(steer.heading, 0.0, 1.0, 0.0);
        steer.state = 2;
    } else if (steer.state == 2 && end) {
        VSUB2(dir, old_current, old_last);
        VUNITIZE(dir);
        steer.state = 0;
    } else if (steer.state == 2) {
        // Direction across the neighbours of the point the matrix is for.
        VSUB2(dir, point, old_last);
        VUNITIZE(dir);
    } else {
        steer.state = end ? 0 : 1;
        return 0;
    }

    anim_dirn2mat(m, dir, steer.heading);
    VSET(steer.heading, m[1], m[5], 0.0);
    VMOVE(point, steer.last);
    return 1;
}

void anim_add_trans(mat_t m, const vect_t post, const vect_t pre) {
    for (int i = 0; i < 3; i++)
        m[4 * i + 3] += m[4 * i] * pre[0] + m[4 * i + 1] * pre[1] + m[4 * i + 2] * pre[2] + post[i];
}

void anim_rotatez(fastf_t a, vect_t v) {
    const double c = cos(a), s = sin(a);
    const double x = v[X] * c - v[Y] * s;
    const double y = v[X] * s + v[Y] * c;
    v[X] = x;
    v[Y] = y;
}

void anim_view_rev(mat_t m) {
    static const int idx[6] = {0, 1, 4, 5, 8, 9};
    for (int i : idx) m[i] = -m[i];
}

void anim_mat_print(FILE *fp, const mat_t m, int semicolon) {
    zu_flog(fp, "%.10g %.10g %.10g %.10g\n", m[0], m[1], m[2], m[3]);
    zu_flog(fp, "%.10g %.10g %.10g %.10g\n", m[4], m[5], m[6], m[7]);
    zu_flog(fp, "%.10g %.10g %.10g %.10g\n", m[8], m[9], m[10], m[11]);
    zu_flog(fp, "%.10g %.10g %.10g %.10g", m[12], m[13], m[14], m[15]);
    if (semicolon) zu_flog(fp, ";");
    zu_flog(fp, "\n");
}

void anim_mat_printf(FILE *fp, const mat_t m, const char *formstr, const char *linestr,
                     const char *endstr) {
    // The row format: four items, then the row end.
    char row[80];
    const int len = snprintf(row, sizeof row, "%s%s%s%s%%s", formstr, formstr, formstr, formstr);
    if (len < 0 || (size_t)len >= sizeof row) {
        // A cut format would no longer match its arguments: write nothing.
        zu_log("anim_mat_printf: item format \"%s\" is too long\n", formstr);
        return;
    }
    zu_flog(fp, row, m[0], m[1], m[2], m[3], linestr);
    zu_flog(fp, row, m[4], m[5], m[6], m[7], linestr);
    zu_flog(fp, row, m[8], m[9], m[10], m[11], linestr);
    zu_flog(fp, row, m[12], m[13], m[14], m[15], endstr);
}

}  // extern "C"
