// Rotation builders, view angles, perpendicular vectors and transforms about a point.
#include <math.h>
#include <stdio.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/log.h>

namespace {

// Classifies the coordinate pair (u, v) of a direction against t: 1 when only u is below t,
// 2 when only v is, 3 when both are, otherwise 0 with the slope v/u.
int classify_pair(fastf_t u, fastf_t v, fastf_t t, fastf_t *slope) {
    const fastf_t au = fabs(u);
    const fastf_t av = fabs(v);
    if (au < t && av > t) return 1;
    if (au > t && av < t) return 2;
    if (au < t && av < t) return 3;
    *slope = v / u;
    return 0;
}

// True when directions d1 and d2 are parallel (either sense) pair by pair within t.
bool directions_parallel(const fastf_t *d1, const fastf_t *d2, fastf_t t) {
    static const int kPairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto &pr : kPairs) {
        fastf_t s1 = 0.0, s2 = 0.0;
        // Slopes ignore length and sense: (1, 2) and (-2, -4) both give 2. The components meet t
        // as given, so the class does depend on the lengths passed in.
        const int c1 = classify_pair(d1[pr[0]], d1[pr[1]], t, &s1);
        const int c2 = classify_pair(d2[pr[0]], d2[pr[1]], t, &s2);
        if (c1 != c2) return false;
        // Written as a negated <= so that a NaN difference counts as not parallel.
        if (c1 == 0 && !(fabs(s1 - s2) <= t)) return false;
    }
    return true;
}

// Rx(alpha) Ry(beta) Rz(gamma) from the sines and cosines of the three angles.
void angles_matrix(fastf_t *m, fastf_t sa, fastf_t ca, fastf_t sb, fastf_t cb, fastf_t sg,
                   fastf_t cg) {
    m[0] = cb * cg;
    m[1] = -cb * sg;
    m[2] = sb;
    m[3] = 0.0;
    m[4] = sa * sb * cg + ca * sg;
    m[5] = -sa * sb * sg + ca * cg;
    m[6] = -sa * cb;
    m[7] = 0.0;
    m[8] = -ca * sb * cg + sa * sg;
    m[9] = ca * sb * sg + sa * cg;
    m[10] = ca * cb;
    m[11] = 0.0;
    m[12] = m[13] = m[14] = 0.0;
    m[15] = 1.0;
}

// m = translation by (x, y, z).
void mat_translation(fastf_t *m, fastf_t x, fastf_t y, fastf_t z) {
    MAT_IDN(m);
    MAT_DELTAS(m, x, y, z);
}

}  // namespace

extern "C" {

fastf_t zn_atan2(fastf_t y, fastf_t x) {
    // An x this close to zero counts as zero, giving exactly plus or minus ZN_HALFPI, or 0 when y
    // is tiny too, so a zero vector has a defined angle.
    if (x > -1.0e-20 && x < 1.0e-20) {
        if (y < -1.0e-20) return -ZN_HALFPI;
        if (y > 1.0e-20) return ZN_HALFPI;
        return 0.0;
    }
    return atan2(y, x);
}

void zn_mat_ae(mat_t m, fastf_t azimuth, fastf_t elev) {
    const fastf_t az = azimuth * ZN_DEG2RAD;
    const fastf_t el = elev * ZN_DEG2RAD;
    const fastf_t sin_az = sin(az), cos_az = cos(az);
    const fastf_t sin_el = sin(el), cos_el = cos(el);

    // The first column is the unit direction of the two angles, so the matrix carries +x onto it:
    // azimuth 90 with elevation 0 gives (0, 1, 0).
    m[0] = cos_az * cos_el;
    m[1] = -sin_az;
    m[2] = -cos_az * sin_el;
    m[3] = 0.0;
    m[4] = sin_az * cos_el;
    m[5] = cos_az;
    m[6] = -sin_az * sin_el;
    m[7] = 0.0;
    m[8] = sin_el;
    m[9] = 0.0;
    m[10] = cos_el;
    m[11] = 0.0;
    m[12] = m[13] = m[14] = 0.0;
    m[15] = 1.0;
}

void zn_ae_vec(fastf_t *azp, fastf_t *elp, const vect_t v) {
    // atan2 yields -180 to 180 degrees, so a negative azimuth moves up one turn: (0, -1, 0) gives
    // -90, then 270.
    fastf_t az = zn_atan2(v[Y], v[X]) * ZN_RAD2DEG;
    if (az < 0.0)
        az += 360.0;
    else if (az >= 360.0)
        az -= 360.0;
    *azp = az;
    *elp = zn_atan2(v[Z], hypot(v[X], v[Y])) * ZN_RAD2DEG;
}

void zn_aet_vec(fastf_t *az, fastf_t *el, fastf_t *twist, const vect_t v_ae, const vect_t v_twist,
                fastf_t accuracy) {
    zn_ae_vec(az, el, v_ae);
    if (NEAR_ZERO(*az - 360.0, accuracy)) *az = 0.0;

    // Looking straight up or down: the twist vector gives the azimuth.
    if (NEAR_ZERO(*el - 90.0, accuracy) || NEAR_ZERO(*el + 90.0, accuracy)) {
        *twist = 0.0;
        *az = zn_atan2(-v_twist[X], v_twist[Y]) * ZN_RAD2DEG;
        // A vertical v_ae has no horizontal part from which left could be built below.
        return;
    }

    // Left and up directions of the view, then the twist angle measured in them.
    vect_t left, up;
    // Left is the horizontal part of v_ae turned a quarter counterclockwise. For v_ae = (1, 0, 0),
    // left is (0, 1, 0) and up is (0, 0, 1); a twist vector along left gives 0, one along up gives
    // 90.
    VSET(left, -v_ae[Y], v_ae[X], 0.0);
    ZN_UNITIZE(left);
    VCROSS(up, v_ae, left);
    ZN_UNITIZE(up);
    *twist = zn_atan2(VDOT(v_twist, up), VDOT(v_twist, left)) * ZN_RAD2DEG;
    if (NEAR_ZERO(*twist + 180.0, accuracy)) *twist = 180.0;
}

// Angles are in radians here, unlike the degrees of zn_mat_ae.
void zn_vec_ae(vect_t v, fastf_t az, fastf_t el) {
    const fastf_t cos_el = cos(el);
    v[X] = cos(az) * cos_el;
    v[Y] = sin(az) * cos_el;
    v[Z] = sin(el);
    ZN_UNITIZE(v);
}

void zn_vec_aed(vect_t v, fastf_t az, fastf_t el, fastf_t d) {
    const fastf_t z = d * sin(el);
    // This is the magnitude of d * cos(el), so az alone sets the heading. With d = 5 and sin(el) =
    // 0.6, z is 3 and r is 4.
    const fastf_t r = sqrt(d * d - z * z);
    v[X] = r * cos(az);
    v[Y] = r * sin(az);
    v[Z] = z;
}

void zn_mat_angles(mat_t m, fastf_t alpha, fastf_t beta, fastf_t ggamma) {
    // The half-turn tests below compare degrees, where 180 is exact; the sine of the rounded
    // radian value would leave about 1.2e-16.
    const fastf_t a = alpha * ZN_DEG2RAD;
    const fastf_t b = beta * ZN_DEG2RAD;
    const fastf_t g = ggamma * ZN_DEG2RAD;

    // A half turn has an exact zero sine, so the matrix has exact zeros where it should.
    const fastf_t sa = NEAR_EQUAL(alpha, 180.0, ZN_SMALL_FASTF) ? 0.0 : sin(a);
    const fastf_t sb = NEAR_EQUAL(beta, 180.0, ZN_SMALL_FASTF) ? 0.0 : sin(b);
    const fastf_t sg = NEAR_EQUAL(ggamma, 180.0, ZN_SMALL_FASTF) ? 0.0 : sin(g);
    angles_matrix(m, sa, cos(a), sb, cos(b), sg, cos(g));
}

void zn_mat_angles_rad(mat_t m, fastf_t x, fastf_t y, fastf_t z) {
    if (ZERO(x) && ZERO(y) && ZERO(z)) {
        MAT_IDN(m);
        return;
    }
    angles_matrix(m, sin(x), cos(x), sin(y), cos(y), sin(z), cos(z));
}

// Eigenvalues and unit eigenvectors of the symmetric matrix [[a, b], [b, c]]. val1 is the one of
// smaller magnitude, and vec2 is vec1 turned a quarter counterclockwise. For a = c = 2 and b = 1,
// d is 0 and e is 1: val1 = 1 along (1, -1), val2 = 3 along (1, 1).
void zn_eigen2x2(fastf_t *val1, fastf_t *val2, vect_t vec1, vect_t vec2, fastf_t a, fastf_t b,
                 fastf_t c) {
    if (fabs(b) < 1.0e-10) {
        // Already diagonal.
        if (fabs(c) < fabs(a)) {
            *val1 = c;
            VSET(vec1, 0.0, 1.0, 0.0);
            *val2 = a;
            VSET(vec2, -1.0, 0.0, 0.0);
        } else {
            *val1 = a;
            VSET(vec1, 1.0, 0.0, 0.0);
            *val2 = c;
            VSET(vec2, 0.0, 1.0, 0.0);
        }
        return;
    }

    const fastf_t d = 0.5 * (c - a);
    const fastf_t e = sqrt(d * d + b * b);
    const fastf_t f = 0.5 * (a + c) - e;
    const fastf_t g = 0.5 * (a + c) + e;
    if (fabs(f) < fabs(g)) {
        *val1 = f;
        *val2 = g;
        // Solves the first row of (A - f)v = 0, where a - f equals e - d. b is not zero here, so
        // there is a length to normalise.
        VSET(vec1, b, d - e, 0.0);
    } else {
        *val1 = g;
        *val2 = f;
        VSET(vec1, e - d, b, 0.0);
    }
    ZN_UNITIZE(vec1);
    VSET(vec2, -vec1[Y], vec1[X], 0.0);
}

// Crossing with the axis of the smallest component keeps the result well away from zero length:
// (3, 1, 2) picks Y and gives (2, 0, -3). It is not a unit vector, so zn_mat_fromto normalises it.
void zn_vec_perp(vect_t out, const vect_t in) {
    if (ZERO(in[X]) && ZERO(in[Y]) && ZERO(in[Z])) {
        VSET(out, 0.0, 0.0, 1.0);
        return;
    }
    int i = (fabs(in[Y]) < fabs(in[X])) ? 1 : 0;
    if (fabs(in[Z]) < fabs(in[i])) i = 2;
    vect_t axis = {0.0, 0.0, 0.0};
    axis[i] = 1.0;
    VCROSS(out, axis, in);
}

void zn_vec_ortho(vect_t out, const vect_t in) {
    if (MAGSQ(in) < SQRT_SMALL_FASTF) {
        zu_log("zn_vec_ortho(): zero magnitude input vector %g %g %g\n", in[X], in[Y], in[Z]);
        VSETALL(out, 0.0);
        return;
    }
    int k = 0;
    if (fabs(in[Y]) < fabs(in[X])) k = 1;
    if (fabs(in[Z]) < fabs(in[k])) k = 2;
    const int i = (k + 1) % 3;
    const int j = (k + 2) % 3;
    const fastf_t h = hypot(in[i], in[j]);
    if (ZERO(h)) {
        zu_log("zn_vec_ortho(): zero hypot on %g %g %g\n", in[X], in[Y], in[Z]);
        VSETALL(out, 0.0);
        return;
    }
    // With the smallest component zeroed, swapping the other two and negating one cancels the dot
    // product: (3, 0, 4) has k = 1 and h = 5, giving (0.8, 0, -0.6).
    out[k] = 0.0;
    out[i] = -in[j] / h;
    out[j] = in[i] / h;
}

void zn_mat_fromto(mat_t m, const vect_t from, const vect_t to, const zn_tol *tol) {
    vect_t uf, ut, n, mid;
    VMOVE(uf, from);
    ZN_UNITIZE(uf);
    VMOVE(ut, to);
    ZN_UNITIZE(ut);

    // The rotation axis: across the two directions, or any perpendicular for opposite ones.
    if (directions_parallel(from, to, tol->dist)) {
        // The parallel test accepts either sense, so the sign of the dot product tells them apart.
        // Opposite directions have no usable cross product, hence zn_vec_perp below.
        if (VDOT(from, to) > ZN_SMALL_FASTF) {
            MAT_IDN(m);
            return;
        }
        zn_vec_perp(n, uf);
    } else {
        VCROSS(n, uf, ut);
    }
    ZN_UNITIZE(n);

    // Frame Q with rows uf, mid, n; the turn happens in its first two axes.
    VCROSS(mid, n, uf);
    ZN_UNITIZE(mid);
    // Coordinates of ut in the uf, mid plane, which are the cosine and sine of the turn. From +x
    // to +y, mid is +y, wx = 0 and wy = 1.
    const fastf_t wx = VDOT(uf, ut);
    const fastf_t wy = VDOT(mid, ut);

    mat_t q, q_t, turn;
    MAT_IDN(q);
    VMOVE(&q[0], uf);
    VMOVE(&q[4], mid);
    VMOVE(&q[8], n);
    // The rows of Q are orthonormal, so its transpose undoes it. The product reads right to left:
    // into the frame, turn, back out.
    zn_mat_trn(q_t, q);
    MAT_IDN(turn);
    turn[0] = wx;
    turn[1] = -wy;
    turn[4] = wy;
    turn[5] = wx;
    zn_mat_mul3(m, q_t, turn, q);

    // Check that from really went to to.
    vect_t went;
    MAT4X3VEC(went, m, uf);
    if (!directions_parallel(ut, went, tol->dist)) {
        zu_log(
            "zn_mat_fromto() ERROR!  from (%g, %g, %g) to (%g, %g, %g) went to (%g, %g, %g), "
            "dot=%g?\n",
            from[X], from[Y], from[Z], to[X], to[Y], to[Z], went[X], went[Y], went[Z],
            VDOT(ut, went));
    }
}

void zn_mat_xrot(mat_t m, fastf_t sinx, fastf_t cosx) {
    MAT_IDN(m);
    m[5] = cosx;
    m[6] = -sinx;
    m[9] = sinx;
    m[10] = cosx;
}

// A positive siny turns +x towards +z, the opposite sense to beta in angles_matrix. The signs
// chosen in zn_mat_lookat depend on this.
void zn_mat_yrot(mat_t m, fastf_t siny, fastf_t cosy) {
    MAT_IDN(m);
    m[0] = cosy;
    m[2] = -siny;
    m[8] = siny;
    m[10] = cosy;
}

void zn_mat_zrot(mat_t m, fastf_t sinz, fastf_t cosz) {
    MAT_IDN(m);
    m[0] = cosz;
    m[1] = -sinz;
    m[4] = sinz;
    m[5] = cosz;
}

void zn_mat_lookat(mat_t rot, const vect_t dir, int yflip) {
    mat_t first, second, prod12, third, prod345;

    // Turn dir about z into the xz-plane, then about y onto -Z.
    const fastf_t h = hypot(dir[X], dir[Y]);
    // The ratios serve directly as sine and cosine, which needs a dir of unit length. (0.6, 0,
    // -0.8) has h = 0.6, and the y turn with sine -0.6 and cosine 0.8 sends it to (0, 0, -1).
    zn_mat_zrot(first, -dir[Y] / h, dir[X] / h);
    zn_mat_yrot(second, -h, -dir[Z]);
    zn_mat_mul(prod12, second, first);

    // Twist so that the image of the x axis lies along +x.
    const vect_t x_axis = {1.0, 0.0, 0.0};
    vect_t xproj;
    MAT4X3VEC(xproj, prod12, x_axis);
    const fastf_t h2 = hypot(xproj[X], xproj[Y]);
    // When dir lies along x, the image of the x axis falls on z and has no twist to correct. The
    // untwisted matrix is returned, without the flip or the final check.
    if (h2 < 1.0e-10) {
        zu_log("Warning: zn_mat_lookat:  unable to twist correct, hypot=%g\n", h2);
        fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "xproj", xproj[X], xproj[Y], xproj[Z]);
        MAT_COPY(rot, prod12);
        return;
    }
    zn_mat_zrot(third, -xproj[Y] / h2, xproj[X] / h2);
    zn_mat_mul(prod345, third, prod12);

    if (yflip) {
        const vect_t z_axis = {0.0, 0.0, 1.0};
        vect_t zproj;
        MAT4X3VEC(zproj, prod345, z_axis);
        // The z axis would appear upside down, so the y row is negated. The matrix then includes a
        // reflection; dir stays on -Z because its y is 0.
        if (zproj[Y] < 0.0) {
            prod345[4] = -prod345[4];
            prod345[5] = -prod345[5];
            prod345[6] = -prod345[6];
            prod345[7] = -prod345[7];
        }
    }
    MAT_COPY(rot, prod345);

    vect_t t1;
    MAT4X3VEC(t1, rot, dir);
    // For a dir of length L this z is -L * L, so 0.9 gives -0.81 and is logged. rot is returned
    // either way.
    if (t1[Z] > -0.98) zu_log("Error:  zn_mat_lookat final= (%g, %g, %g)\n", t1[X], t1[Y], t1[Z]);
}

int zn_mat_scale_about_pnt(mat_t m, const point_t p, fastf_t scale) {
    if (ZERO(scale)) {
        MAT_ZERO(m);
        return -1;
    }
    // The scale sits in the homogeneous term, so results need the divide by w. Scale 2 about x =
    // 10 has inv = 0.5 and m[3] = -5: 10 gives 5 / 0.5 = 10, and 12 gives 7 / 0.5 = 14.
    const fastf_t inv = 1.0 / scale;
    MAT_IDN(m);
    m[3] = p[X] * (inv - 1.0);
    m[7] = p[Y] * (inv - 1.0);
    m[11] = p[Z] * (inv - 1.0);
    m[15] = inv;
    return 0;
}

void zn_mat_xform_about_pnt(mat_t m, const mat_t xform, const point_t p) {
    mat_t to_origin, from_origin;
    mat_translation(to_origin, -p[X], -p[Y], -p[Z]);
    mat_translation(from_origin, p[X], p[Y], p[Z]);
    zn_mat_mul3(m, from_origin, xform, to_origin);
}

// ang is in radians, and dir must be a unit vector because it is used as given. A quarter turn
// about +z through (1, 0, 0) gets m[3] = 1 and m[7] = -1, which brings p back to itself.
void zn_mat_arb_rot(mat_t m, const point_t p, const vect_t dir, fastf_t ang) {
    if (ZERO(ang)) {
        MAT_IDN(m);
        return;
    }
    const fastf_t c = cos(ang), s = sin(ang);
    const fastf_t nx = dir[X], ny = dir[Y], nz = dir[Z];
    const fastf_t omc = 1.0 - c;

    m[0] = (1.0 - nx * nx) * c + nx * nx;
    m[1] = nx * ny * omc - s * nz;
    m[2] = nx * nz * omc + s * ny;
    m[4] = nx * ny * omc + s * nz;
    m[5] = (1.0 - ny * ny) * c + ny * ny;
    m[6] = ny * nz * omc - s * nx;
    m[8] = nx * nz * omc - s * ny;
    m[9] = ny * nz * omc + s * nx;
    m[10] = (1.0 - nz * nz) * c + nz * nz;

    // Translation that keeps p fixed.
    m[3] = p[X] - (m[0] * p[X] + m[1] * p[Y] + m[2] * p[Z]);
    m[7] = p[Y] - (m[4] * p[X] + m[5] * p[Y] + m[6] * p[Z]);
    m[11] = p[Z] - (m[8] * p[X] + m[9] * p[Y] + m[10] * p[Z]);
    m[12] = m[13] = m[14] = 0.0;
    m[15] = 1.0;
}

// Applies in first, then change as expressed in a frame with p at the origin and dir along +z.
void zn_wrt_point_direc(mat_t out, const mat_t change, const mat_t in, const point_t p,
                        const vect_t dir, const zn_tol *tol) {
    mat_t t1, t2, d2z, z2d, a, b;
    mat_translation(t1, -p[X], -p[Y], -p[Z]);
    mat_translation(t2, p[X], p[Y], p[Z]);

    const vect_t z_axis = {0.0, 0.0, 1.0};
    zn_mat_fromto(d2z, dir, z_axis, tol);
    zn_mat_inv(z2d, d2z);

    // out = t2 · z2d · change · d2z · t1 · in, built from the right.
    zn_mat_mul(a, t1, in);
    // a and b take turns so that no product overwrites its own operand. out is written last, after
    // in and change have been read.
    zn_mat_mul(b, d2z, a);
    zn_mat_mul(a, change, b);
    zn_mat_mul(b, z2d, a);
    zn_mat_mul(out, t2, b);
}

}  // extern "C"
