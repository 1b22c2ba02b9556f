// Quaternion conversions, distances, spline steps, interpolation, exponential and logarithm.
#include <math.h>
#include <stdio.h>

#include <zn/quat.h>
#include <zn/vmath.h>

namespace {

// Scales all four components by 1/|q|, or to zero when |q| < 2^-52.
void quat_unitize4(fastf_t *q)
{
    const fastf_t n = sqrt(QMAGSQ(q));
    const fastf_t f = (n < VDIVIDE_TOL) ? 0.0 : 1.0 / n;
    QSCALE(q, q, f);
}

}  // namespace

extern "C" {

// Inverts quat_quat2mat for a pure rotation without scale. For a unit quaternion the trace is 4w²
// - 1, so s is 2|w|, and each off-diagonal difference, such as m[6] - m[9] = 4xw, times k gives a
// component.
void quat_mat2quat(quat_t q, const mat_t m)
{
    const fastf_t d0 = m[0], d1 = m[5], d2 = m[10];
    const fastf_t tr = d0 + d1 + d2;
    // A positive trace keeps s above 1, so the division is well conditioned; otherwise w may be
    // near zero and a larger component must be the divisor.
    if (tr > 0.0) {
        const fastf_t s = sqrt(tr + 1.0);
        const fastf_t k = 0.5 / s;
        q[W] = s * 0.5;
        q[X] = (m[6] - m[9]) * k;
        q[Y] = (m[8] - m[2]) * k;
        q[Z] = (m[1] - m[4]) * k;
        return;
    }
    // Build from the largest diagonal element.
    if (d0 >= d1 && d0 >= d2) {
        // A half turn about X has diagonal 1, -1, -1: the trace is -1, s = 2, and q becomes X = 1
        // with the rest 0.
        const fastf_t s = sqrt(d0 - (d1 + d2) + 1.0);
        const fastf_t k = 0.5 / s;
        q[X] = s * 0.5;
        q[W] = (m[6] - m[9]) * k;
        q[Y] = (m[1] + m[4]) * k;
        q[Z] = (m[2] + m[8]) * k;
    } else if (d1 >= d2) {
        const fastf_t s = sqrt(d1 - (d0 + d2) + 1.0);
        const fastf_t k = 0.5 / s;
        q[Y] = s * 0.5;
        q[W] = (m[8] - m[2]) * k;
        q[Z] = (m[6] + m[9]) * k;
        q[X] = (m[4] + m[1]) * k;
    } else {
        const fastf_t s = sqrt(d2 - (d0 + d1) + 1.0);
        const fastf_t k = 0.5 / s;
        q[Z] = s * 0.5;
        q[W] = (m[1] - m[4]) * k;
        q[X] = (m[8] + m[2]) * k;
        q[Y] = (m[9] + m[6]) * k;
    }
}

void quat_quat2mat(mat_t m, const quat_t q)
{
    quat_t n;
    QMOVE(n, q);
    // Normalising a copy lets callers pass any length and leaves q unchanged. A zero quaternion
    // stays zero and yields the identity matrix.
    quat_unitize4(n);
    const fastf_t x = n[X], y = n[Y], z = n[Z], w = n[W];

    m[0] = 1.0 - 2.0 * y * y - 2.0 * z * z;
    m[1] = 2.0 * x * y + 2.0 * z * w;
    m[2] = 2.0 * x * z - 2.0 * y * w;
    m[3] = 0.0;
    m[4] = 2.0 * x * y - 2.0 * z * w;
    m[5] = 1.0 - 2.0 * x * x - 2.0 * z * z;
    m[6] = 2.0 * y * z + 2.0 * x * w;
    m[7] = 0.0;
    m[8] = 2.0 * x * z + 2.0 * y * w;
    m[9] = 2.0 * y * z - 2.0 * x * w;
    m[10] = 1.0 - 2.0 * x * x - 2.0 * y * y;
    m[11] = 0.0;
    m[12] = m[13] = m[14] = 0.0;
    m[15] = 1.0;
}

// Straight-line distance in four dimensions, so q and -q are 2 apart at unit length although they
// are the same rotation.
double quat_distance(const quat_t q1, const quat_t q2)
{
    quat_t d;
    QSUB2(d, q1, q2);
    return sqrt(QMAGSQ(d));
}

// Reflects q1 across q2, giving the point equally far beyond q2 on the arc; both should be unit
// length. In a plane, (1, 0) and (0.8, 0.6) give (0.28, 0.96).
void quat_double(quat_t qout, const quat_t q1, const quat_t q2)
{
    const fastf_t scale = 2.0 * QDOT(q1, q2);
    quat_t t;
    QSCALE(t, q2, scale);
    QSUB2(qout, t, q1);
    quat_unitize4(qout);
}

// The normalised sum lies midway between unit inputs; exactly opposite inputs sum to zero, and the
// result is then zero.
void quat_bisect(quat_t qout, const quat_t q1, const quat_t q2)
{
    QADD2(qout, q1, q2);
    quat_unitize4(qout);
}

// Expects unit quaternions and does not renormalise. A negative dot product is not flipped, so
// callers wanting the shorter path apply quat_make_nearest first.
void quat_slerp(quat_t qout, const quat_t q1, const quat_t q2, fastf_t t)
{
    const fastf_t c = QDOT(q1, q2);
    if (1.0 + c > 1.0e-5) {
        fastf_t s1, s2;
        // This keeps sin(omega) away from zero as a divisor and sends a dot product rounded above
        // 1 to the linear blend, not to acos.
        if (1.0 - c > 1.0e-5) {
            const fastf_t omega = acos(c);
            const fastf_t so = sin(omega);
            s1 = sin((1.0 - t) * omega) / so;
            s2 = sin(t * omega) / so;
        } else {
            // Nearly equal: blend linearly.
            s1 = 1.0 - t;
            s2 = t;
        }
        for (int i = 0; i < 4; i++)
            qout[i] = s1 * q1[i] + s2 * q2[i];
        return;
    }
    // Nearly opposite: go from q1 through a perpendicular quaternion to -q1.
    quat_t p;
    QSET(p, -q1[Y], q1[X], -q1[W], q1[Z]);
    // This equals cos(πt): t = 0 gives q1, t = 0.5 gives p, and t = 1 gives -q1, which is close to
    // q2.
    const fastf_t s1 = sin((0.5 - t) * ZN_PI);
    const fastf_t s2 = sin(t * ZN_PI);
    for (int i = 0; i < 4; i++)
        qout[i] = s1 * q1[i] + s2 * p[i];
}

// De Casteljau's construction of a cubic Bézier curve with slerp in place of linear blending:
// three steps, then two, then one. The curve starts at q1 and ends at q2, with qa and qb as
// control points.
void quat_sberp(quat_t qout, const quat_t q1, const quat_t qa, const quat_t qb, const quat_t q2, fastf_t t)
{
    quat_t p1, p2, p3, p4, p5;
    quat_slerp(p1, q1, qa, t);
    quat_slerp(p2, qa, qb, t);
    quat_slerp(p3, qb, q2, t);
    quat_slerp(p4, p1, p2, t);
    quat_slerp(p5, p2, p3, t);
    quat_slerp(qout, p4, p5, t);
}

// Negating q1 keeps its rotation, so whichever sign lies closer to q2 is stored in q1 itself; a
// tie leaves it unchanged.
void quat_make_nearest(quat_t q1, const quat_t q2)
{
    quat_t neg;
    QSCALE(neg, q1, -1.0);
    if (quat_distance(neg, q2) < quat_distance(q1, q2))
        QMOVE(q1, neg);
}

// Reads only the vector part of in, whose length is half the rotation angle. Near zero the factor
// takes the limit of sin(theta) / theta, which is 1.
void quat_exp(quat_t out, const quat_t in)
{
    const fastf_t theta = sqrt(MAGSQ(in));
    const fastf_t f = (theta > VDIVIDE_TOL) ? sin(theta) / theta : 1.0;
    VSCALE(out, in, f);
    out[W] = cos(theta);
}

void quat_log(quat_t out, const quat_t in)
{
    const fastf_t l = sqrt(MAGSQ(in));
    // atan2 recovers the half angle without needing a unit input, and f must be computed before
    // out is written, in case out is in.
    const fastf_t f = (l > VDIVIDE_TOL) ? atan2(l, in[W]) / l : l;
    VSCALE(out, in, f);
    out[W] = 0.0;
}

void quat_print(const char *title, const quat_t q)
{
    vect_t axis;
    fprintf(stderr, "QUATERNION: %s\n", title);
    for (int i = 0; i < 4; i++)
        fprintf(stderr, "%8f  ", q[i]);
    fprintf(stderr, "\n");
    VMOVE(axis, q);
    ZN_UNITIZE(axis);
    // acos(w) is half the rotation angle in radians, so the factor is 2 · 180/π: w = 0.7071 prints
    // about 90 degrees. q should be unit length, as acos gives NaN outside [-1, 1].
    fprintf(stderr, "rot_angle = %8f deg", acos(q[W]) * 114.59155902616465);
    fprintf(stderr, ", Axis = (%f, %f, %f)\n", axis[X], axis[Y], axis[Z]);
}

}  // extern "C"
