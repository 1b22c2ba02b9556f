#pragma once
// Shared kernels of the curve classes: interval search with the side rule, B-spline basis
// functions and their derivatives, the quotient rule for homogeneous derivatives, control-point
// access, and the split-based helpers of Split and Trim.
#include <brepkit/curve.h>
#include <brepkit/nurbs_curve.h>
#include <brepkit/xform.h>

/// Index i (0 <= i < n) of the non-empty interval [b[i], b[i + 1]] of the increasing breaks
/// b[0..n] that holds t under the side rule (side < 0: the interval below a break; otherwise
/// the one above, except at b[n]). Outside [b[0], b[n]] the end interval. A valid hint is used
/// and updated. -1 when every interval is empty.
int bk_find_interval(const double *b, int n, double t, int side, int *hint);

/// Values and derivatives 0..der_count of the order nonzero B-spline basis functions of one
/// span at t. knot points at the span's 2·(order − 1) local knots, t's span being
/// [knot[order − 2], knot[order − 1]]. ders receives (der_count + 1)·order values, derivative k
/// of function j at ders[k·order + j]; derivatives above the degree are 0.
void bk_basis_derivatives(int order, const double *knot, double t, int der_count, double *ders);

/// Turns homogeneous derivatives into Euclidean ones in place: value k (stride values apart)
/// holds dim coordinates and the weight's derivative after them. False when the weight is 0.
bool bk_homogeneous_to_euclidean(int dim, int der_count, int stride, double *v);

/// Binomial coefficient for small arguments.
double bk_binomial(int n, int k);

// Control points are stored as dim coordinates followed, when rational, by the weight.

/// The Euclidean point (divided by the weight); false for a zero weight.
bool bk_cv_get_point(const double *cv, int dim, bool rational, ON_3dPoint &point);
/// The homogeneous point (w·P, w), w = 1 when not rational.
void bk_cv_get_homogeneous(const double *cv, int dim, bool rational, ON_4dPoint &point);
/// Stores the Euclidean point; a rational point gets weight 1.
void bk_cv_set_point(double *cv, int dim, bool rational, const ON_3dPoint &point);
/// Stores the homogeneous point as given, or divided by w when not rational (false for w = 0).
bool bk_cv_set_homogeneous(double *cv, int dim, bool rational, const ON_4dPoint &point);
/// Transforms a homogeneous control point in place.
void bk_cv_transform(double *cv, int dim, bool rational, const ON_Xform &xform);
/// True when the transform's last row is (0, 0, 0, 1).
bool bk_xform_is_affine(const ON_Xform &xform);

// bk_insert_knot_rows: see brepkit/nurbs_curve.h.

/// Puts value into a Split result slot: a new curve when the slot is null, else into the slot's
/// curve, which must be of type T.
template <class T>
bool bk_assign_or_new(ON_Curve *&slot, const T &value) {
    if (!slot) {
        slot = new T(value);
        return true;
    }
    T *typed = dynamic_cast<T *>(slot);
    if (!typed) return false;
    *typed = value;
    return true;
}

/// Keeps the part of the curve over the interval by splitting off what lies outside it.
template <class T>
bool bk_trim_by_splitting(T &curve, const ON_Interval &in) {
    ON_Interval d = curve.Domain();
    if (!in.IsIncreasing() || !d.Includes(in)) return false;
    T work(curve);
    for (int end = 1; end >= 0; --end) {
        if (end ? !(in[1] < d[1]) : !(in[0] > d[0])) continue;
        ON_Curve *l = nullptr, *r = nullptr;
        bool ok = work.Split(in[end], l, r);
        if (ok) work = *static_cast<T *>(end ? l : r);
        delete l;
        delete r;
        if (!ok) return false;
    }
    curve = work;
    return true;
}
