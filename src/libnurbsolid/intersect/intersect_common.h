#pragma once
// Shared pieces of the intersection family: tolerances and domain reports.
#include <brepkit/vector_length.h>
#include <nurbsolid/intersect.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ns_intersect {

/// Zero tolerance of lengths, parameter differences and linearity tests.
constexpr double kZeroTol = ON_ZERO_TOLERANCE;
/// Intersection tolerance used when a caller passes none.
constexpr double kDefaultTol = 0.001;
/// Parallelism angle: one degree.
constexpr double kParallelAngle = ON_PI / 180.0;
constexpr int kMaxNewtonSteps = 100;

/// The parameter of d where dist is least: the least of `samples` + 1 even samples, then a
/// golden-section search between its neighbours.
template <class Dist> double least_on(const ON_Interval &d, int samples, Dist dist) {
    int best = 0;
    double best_d = dist(d[0]);
    for (int i = 1; i <= samples; ++i) {
        const double di = dist(d.ParameterAt(static_cast<double>(i) / samples));
        if (di < best_d) best_d = di, best = i;
    }
    double lo = d.ParameterAt(std::max(best - 1, 0) / static_cast<double>(samples));
    double hi = d.ParameterAt(std::min(best + 1, samples) / static_cast<double>(samples));
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    for (int it = 0; it < 80 && hi - lo > 1e-15 * (1.0 + std::fabs(hi)); ++it) {
        const double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
        if (dist(a) < dist(b))
            hi = b;
        else
            lo = a;
    }
    return 0.5 * (lo + hi);
}

/// Logs a domain that is not increasing or misses the whole domain; the search goes on.
void report_domain(const ON_Interval *given, const ON_Interval &whole, const char *name);

/// Parameters on each segment of the closest points to the other's ends, clamped to [0, 1], each
/// pair increasing: sa0, sa1 on la (to lb's ends), sb0, sb1 on lb (to la's ends).
void line_overlap_params(const ON_Line &la, const ON_Line &lb, double &sa0, double &sa1, double &sb0, double &sb1);
/// The segments' minimum distance, or when that is not below tol the least of it and the four
/// end-point distances.
double segment_gap(const ON_Line &la, const ON_Line &lb, double tol);
/// Overlaps go to overlaps in order; points to points unless one there matches at all four ends.
void keep_distinct_points(const ON_SimpleArray<ON_X_EVENT> &raw, double tol, ON_SimpleArray<ON_X_EVENT> &points,
                          ON_SimpleArray<ON_X_EVENT> &overlaps);
/// Orders events by m_a[0].
int compare_overlap_start(const ON_X_EVENT *a, const ON_X_EVENT *b);
/// Appends each point whose m_a[0] lies outside every event appended from first_new on (widened
/// by ta); the indices of the appended points go to appended when given. Returns the count.
int append_points_outside(const ON_SimpleArray<ON_X_EVENT> &points, int first_new, double ta,
                          ON_SimpleArray<ON_X_EVENT> &x, std::vector<int> *appended);

/// Splits the node as Subsurface::Split does where it cuts a NURBS piece on the stack, but gives
/// the four children their intervals and boxes alone, no pieces and no planarity: for the last
/// level of a subdivision of a tree that nothing searches or splits again (children without
/// pieces stand for a failed split). 0 when the node has all its children afterwards, made now or
/// before; -1 where Split takes another way, or the node has some children only.
int split_for_boxes(Subsurface *node);

/// Newton's method for the point of the curve nearest p, from t (not clamped).
double curve_closest_newton(const ON_Curve &curve, const ON_3dPoint &p, double t);

/// parallel_within_angle(a, b) below with the vectors' lengths la and lb given.
inline int parallel_within_angle(const ON_3dVector &a, double la, const ON_3dVector &b, double lb) {
    static const double cos_tol = std::cos(kParallelAngle);
    if (!(la > 0.0) || !(lb > 0.0)) return 0;
    const double c = (a * b) / (la * lb);
    if (c >= cos_tol) return 1;
    if (c <= -cos_tol) return -1;
    return 0;
}

/// ON_3dVector::IsParallelTo(b, kParallelAngle) with the cosine of the angle worked out once:
/// 1 for parallel, -1 for opposite, 0 otherwise or for a zero vector.
inline int parallel_within_angle(const ON_3dVector &a, const ON_3dVector &b) {
    return parallel_within_angle(a, a.Length(), b, b.Length());
}

/// Whether no piece of one curve comes within twice the tolerance of a piece of the other, by
/// their boxes, the planes along straight pieces and the hulls of NURBS pieces: such curves meet
/// nowhere within the tolerance.
bool curves_far_apart(const ON_Curve &ca, const ON_Curve &cb, double tol);

/// Whether a plane through the segment from `from` to `to` leaves the whole box on one side of
/// it, farther than `gap` (a plane along the segment and one of the box's axes).
bool segment_clear_of_box(const ON_3dPoint &from, const ON_3dPoint &to, const ON_BoundingBox &box, double gap);

/// The box grown by tol on every axis.
inline ON_BoundingBox grown(const ON_BoundingBox &box, double tol) {
    ON_BoundingBox out = box;
    for (int i = 0; i < 3; ++i) {
        out.m_min[i] -= tol;
        out.m_max[i] += tol;
    }
    return out;
}

/// ON_IsValid, inline: the subdivision tests boxes by the million.
inline bool coordinate_valid(double x) {
    return std::isfinite(x) && x != ON_UNSET_VALUE && x != ON_UNSET_POSITIVE_VALUE;
}

/// std::fmax and std::fmin, inline (a NaN gives the other number), for numbers that only
/// comparisons read, to which the sign of a zero makes no difference.
inline double max_of(double a, double b) { return b > a || std::isnan(a) ? b : a; }
inline double min_of(double a, double b) { return b < a || std::isnan(a) ? b : a; }

/// ON_CrossProduct, inline.
inline ON_3dVector cross_product(const ON_3dVector &a, const ON_3dVector &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

/// ON_3dPoint::DistanceTo, inline.
inline double point_distance(const ON_3dPoint &a, const ON_3dPoint &b) {
    return bk_vector_length(b.x - a.x, b.y - a.y, b.z - a.z);
}

/// ON_3dVector::Unitize, inline.
inline bool unitize(ON_3dVector &v) { return bk_vector_unitize(v.x, v.y, v.z); }

/// ON_BoundingBox::IsValid, inline and without branches: a coordinate is valid when its size is
/// finite and not the unset value's (ON_UNSET_VALUE is -ON_UNSET_POSITIVE_VALUE).
inline bool box_valid(const ON_BoundingBox &b) {
    static_assert(ON_UNSET_VALUE == -ON_UNSET_POSITIVE_VALUE);
    bool valid = true;
    for (int i = 0; i < 3; ++i) {
        const double lo = std::fabs(b.m_min[i]), hi = std::fabs(b.m_max[i]);
        valid &= (lo < HUGE_VAL) & (lo != ON_UNSET_POSITIVE_VALUE) & (hi < HUGE_VAL) & (hi != ON_UNSET_POSITIVE_VALUE) &
                 (b.m_min[i] <= b.m_max[i]);
    }
    return valid;
}

/// ON_BoundingBox::IsPointIn (not strict), inline: the point searches test a box a level.
inline bool point_in_box(const ON_BoundingBox &b, const ON_3dPoint &p) {
    if (!box_valid(b) || !coordinate_valid(p.x) || !coordinate_valid(p.y) || !coordinate_valid(p.z)) return false;
    return b.m_min.x <= p.x && p.x <= b.m_max.x && b.m_min.y <= p.y && p.y <= b.m_max.y && b.m_min.z <= p.z &&
           p.z <= b.m_max.z;
}

/// boxes_meet for boxes known to be valid: they hold no NaN, so the plain comparisons decide.
inline bool boxes_overlap(const ON_BoundingBox &a, const ON_BoundingBox &b) {
    for (int i = 0; i < 3; ++i)
        if (a.m_min[i] > b.m_max[i] || b.m_min[i] > a.m_max[i]) return false;
    return true;
}

/// True when the boxes share at least one point (both valid, as ON_BoundingBox::Intersection
/// asks).
inline bool boxes_meet(const ON_BoundingBox &a, const ON_BoundingBox &b) {
    return box_valid(a) && box_valid(b) && boxes_overlap(a, b);
}

/// ON_BoundingBox::Intersection, inline: the box both boxes hold, false (out unchanged) when
/// either is invalid or they share no point.
inline bool box_intersection(const ON_BoundingBox &a, const ON_BoundingBox &b, ON_BoundingBox &out) {
    if (!box_valid(a) || !box_valid(b)) return false;
    ON_BoundingBox both;
    for (int i = 0; i < 3; ++i) {
        both.m_min[i] = std::max(a.m_min[i], b.m_min[i]);
        both.m_max[i] = std::min(a.m_max[i], b.m_max[i]);
    }
    if (!box_valid(both)) return false;
    out = both;
    return true;
}

/// tolerance × domain length / box diagonal, or the tolerance itself for a box too small to tell.
inline double param_tolerance(double tol, double domain_length, const ON_BoundingBox &box) {
    const double diag = box.Diagonal().Length();
    return diag < kZeroTol ? tol : tol * domain_length / diag;
}

/// ON_Matrix::Invert of a small square matrix on the stack: the Newton steps of the searches
/// invert one a step, and the heap array of an ON_Matrix costs more than the arithmetic.
template <int N>
bool invert_small(double (&m)[N][N], double zero_tolerance) {
    return ON_Matrix::InvertRows(&m[0][0], N, zero_tolerance);
}

inline double clamp_to(const ON_Interval &d, double t) {
    if (std::isnan(t)) return t;
    return std::fmin(std::fmax(t, d.Min()), d.Max());
}

}  // namespace ns_intersect
