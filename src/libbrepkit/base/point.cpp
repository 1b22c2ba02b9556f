// Points, vectors, intervals and boxes.
#include <brepkit/array.h>
#include <brepkit/bounding_box.h>
#include <brepkit/interval.h>
#include <brepkit/point.h>
#include <brepkit/vector_length.h>
#include <brepkit/xform.h>

#include <algorithm>
#include <cmath>

const ON_2dPoint ON_2dPoint::Origin{0.0, 0.0};
const ON_2dPoint ON_2dPoint::UnsetPoint{ON_UNSET_VALUE, ON_UNSET_VALUE};
const ON_3dPoint ON_3dPoint::Origin{0.0, 0.0, 0.0};
const ON_3dPoint ON_3dPoint::UnsetPoint{ON_UNSET_VALUE, ON_UNSET_VALUE, ON_UNSET_VALUE};
const ON_2dVector ON_2dVector::ZeroVector{0.0, 0.0};
const ON_3dVector ON_3dVector::ZeroVector{0.0, 0.0, 0.0};
const ON_3dVector ON_3dVector::XAxis{1.0, 0.0, 0.0};
const ON_3dVector ON_3dVector::YAxis{0.0, 1.0, 0.0};
const ON_3dVector ON_3dVector::ZAxis{0.0, 0.0, 1.0};
const ON_3dVector ON_3dVector::UnsetVector{ON_UNSET_VALUE, ON_UNSET_VALUE, ON_UNSET_VALUE};
const ON_Interval ON_Interval::EmptyInterval{};
const ON_Interval ON_Interval::ZeroToOne{0.0, 1.0};
const ON_BoundingBox ON_BoundingBox::EmptyBoundingBox{};

// The comparison is exact and accepts both sentinels, the negative and the positive one.
static bool is_unset(double v) { return v == ON_UNSET_VALUE || v == ON_UNSET_POSITIVE_VALUE; }

// ---- 2D points and vectors

ON_2dPoint ON_2dPoint::operator+(const ON_2dVector &v) const { return {x + v.x, y + v.y}; }
ON_2dPoint ON_2dPoint::operator-(const ON_2dVector &v) const { return {x - v.x, y - v.y}; }
ON_2dVector ON_2dPoint::operator-(const ON_2dPoint &p) const { return {x - p.x, y - p.y}; }
double ON_2dPoint::DistanceTo(const ON_2dPoint &p) const { return std::hypot(x - p.x, y - p.y); }
bool ON_2dPoint::IsValid() const { return ON_IsValid(x) && ON_IsValid(y); }
bool ON_2dPoint::IsUnset() const { return is_unset(x) || is_unset(y); }

double ON_2dVector::Length() const { return std::hypot(x, y); }
bool ON_2dVector::Unitize() {
    double len = Length();
    // Written as a negation so that a NaN length fails too. On failure the vector is left
    // unchanged.
    if (!(len > 0.0) || !std::isfinite(len)) return false;
    x /= len;
    y /= len;
    return true;
}

// ---- 3D points

ON_3dPoint::ON_3dPoint(const ON_3dVector &v) : x(v.x), y(v.y), z(v.z) {}
ON_3dPoint::ON_3dPoint(const ON_4dPoint &p) : x(p.x), y(p.y), z(p.z) {
    // A weight of 1 needs no division and a weight of 0 allows none, so x, y and z are then taken
    // as they stand. Otherwise (2,4,6) with w = 2 becomes (1,2,3).
    if (p.w != 1.0 && p.w != 0.0) {
        double s = 1.0 / p.w;
        x *= s;
        y *= s;
        z *= s;
    }
}
ON_3dPoint ON_3dPoint::operator+(const ON_3dVector &v) const { return {x + v.x, y + v.y, z + v.z}; }
ON_3dPoint ON_3dPoint::operator-(const ON_3dVector &v) const { return {x - v.x, y - v.y, z - v.z}; }
ON_3dVector ON_3dPoint::operator-(const ON_3dPoint &p) const { return {x - p.x, y - p.y, z - p.z}; }
ON_3dPoint &ON_3dPoint::operator+=(const ON_3dVector &v) {
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
}
ON_3dPoint &ON_3dPoint::operator-=(const ON_3dVector &v) {
    x -= v.x;
    y -= v.y;
    z -= v.z;
    return *this;
}
double ON_3dPoint::DistanceTo(const ON_3dPoint &p) const { return (p - *this).Length(); }
// The largest magnitude, not the largest signed value: (-7,2,3) gives 7.
double ON_3dPoint::MaximumCoordinate() const { return std::max({std::fabs(x), std::fabs(y), std::fabs(z)}); }
bool ON_3dPoint::IsValid() const { return ON_IsValid(x) && ON_IsValid(y) && ON_IsValid(z); }
bool ON_3dPoint::IsUnset() const { return is_unset(x) || is_unset(y) || is_unset(z); }
void ON_3dPoint::Transform(const ON_Xform &xform) { *this = xform * *this; }
ON_3dPoint operator*(double s, const ON_3dPoint &p) { return p * s; }

bool ON_4dPoint::IsValid() const { return ON_IsValid(x) && ON_IsValid(y) && ON_IsValid(z) && ON_IsValid(w); }
void ON_4dPoint::Transform(const ON_Xform &xform) { *this = xform * *this; }

// ---- 3D vectors

double ON_3dVector::Length() const { return bk_vector_length(x, y, z); }

bool ON_3dVector::Unitize() { return bk_vector_unitize(x, y, z); }

// Works on a copy and reports failure as the zero vector, which is why the plane code tests the
// result with IsZero.
ON_3dVector ON_3dVector::UnitVector() const {
    ON_3dVector u = *this;
    return u.Unitize() ? u : ZeroVector;
}

// The test is made on each component, so the length of a tiny vector may exceed the tolerance by a
// factor of up to the square root of 3.
bool ON_3dVector::IsTiny(double tiny_tol) const {
    return std::fabs(x) <= tiny_tol && std::fabs(y) <= tiny_tol && std::fabs(z) <= tiny_tol;
}
bool ON_3dVector::IsUnitVector() const { return IsValid() && std::fabs(Length() - 1.0) <= 1.0e-12; }
bool ON_3dVector::IsValid() const { return ON_IsValid(x) && ON_IsValid(y) && ON_IsValid(z); }
bool ON_3dVector::IsUnset() const { return is_unset(x) || is_unset(y) || is_unset(z); }

int ON_3dVector::IsParallelTo(const ON_3dVector &v, double angle_tolerance) const {
    double la = Length(), lb = v.Length();
    if (!(la > 0.0) || !(lb > 0.0)) return 0;
    double c = (*this * v) / (la * lb);
    double cos_tol = std::cos(angle_tolerance);
    // The cosine falls as the angle grows, so an angle within the tolerance means a cosine of at
    // least cos_tol. The result is 1 for the same direction, -1 for the opposite one and 0 for
    // neither or for a zero-length vector.
    if (c >= cos_tol) return 1;
    if (c <= -cos_tol) return -1;
    return 0;
}

bool ON_3dVector::IsPerpendicularTo(const ON_3dVector &v, double angle_tolerance) const {
    double la = Length(), lb = v.Length();
    if (!(la > 0.0) || !(lb > 0.0)) return false;
    double c = (*this * v) / (la * lb);
    // An angle that is off a right angle by the tolerance has a cosine of magnitude
    // sin(angle_tolerance), hence the sine here.
    return std::fabs(c) <= std::sin(angle_tolerance);
}

bool ON_3dVector::PerpendicularTo(const ON_3dVector &v) {
    // Both candidates have a zero dot product with v, but a vanishes when v lies along z and b
    // when v lies along y. Taking the longer one avoids both cases: v = (0,0,1) gives a = 0 and b
    // = (1,0,0), so the x axis is chosen. It fails only if v cannot give a unit vector.
    ON_3dVector a(-v.y, v.x, 0.0), b(v.z, 0.0, -v.x);
    ON_3dVector p = a.LengthSquared() >= b.LengthSquared() ? a : b;
    if (!p.Unitize()) {
        *this = ZeroVector;
        return false;
    }
    *this = p;
    return true;
}

void ON_3dVector::Transform(const ON_Xform &xform) { *this = xform * *this; }
ON_3dVector operator*(double s, const ON_3dVector &v) { return v * s; }
ON_3dVector ON_CrossProduct(const ON_3dVector &a, const ON_3dVector &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double ON_DotProduct(const ON_3dVector &a, const ON_3dVector &b) { return a * b; }

// ---- Intervals

double ON_Interval::Min() const { return std::min(m_t[0], m_t[1]); }
double ON_Interval::Max() const { return std::max(m_t[0], m_t[1]); }
// The order of the ends is not checked, so decreasing and single-point intervals are valid. Code
// that needs an order uses Min and Max or calls MakeIncreasing.
bool ON_Interval::IsValid() const { return ON_IsValid(m_t[0]) && ON_IsValid(m_t[1]); }
bool ON_Interval::IsEmptyInterval() const { return is_unset(m_t[0]) && is_unset(m_t[1]); }
double ON_Interval::ParameterAt(double x) const {
    // Both products are formed separately so that x = 0 and x = 1 give the ends exactly. For the
    // interval from 2 to 6, x = 0.25 gives 1.5 + 1.5 = 3, and x outside 0 to 1 extrapolates.
    return ON_IsValid(x) ? (1.0 - x) * m_t[0] + x * m_t[1] : ON_UNSET_VALUE;
}
ON_Interval ON_Interval::ParameterAt(const ON_Interval &x) const { return {ParameterAt(x[0]), ParameterAt(x[1])}; }
double ON_Interval::NormalizedParameterAt(double t) const {
    if (!ON_IsValid(t)) return ON_UNSET_VALUE;
    double len = Length();
    // A zero-length interval has no scale to divide by, so t is handed back unchanged.
    return len != 0.0 ? (t - m_t[0]) / len : t;
}
bool ON_Interval::Includes(double t, bool open) const {
    if (!IsValid() || !ON_IsValid(t)) return false;
    double lo = Min(), hi = Max();
    return open ? (lo < t && t < hi) : (lo <= t && t <= hi);
}
bool ON_Interval::Includes(const ON_Interval &o, bool proper) const {
    if (!IsValid() || !o.IsValid()) return false;
    if (!Includes(o.m_t[0]) || !Includes(o.m_t[1])) return false;
    // A proper subset may still share one end: 0 to 0.5 is proper in 0 to 1. The direction is
    // ignored, so 1 to 0 counts as equal to 0 to 1.
    return !proper || o.Min() != Min() || o.Max() != Max();
}
void ON_Interval::Swap() { std::swap(m_t[0], m_t[1]); }
void ON_Interval::Reverse() {
    if (IsEmptyInterval()) return;
    // Negating and exchanging the ends keeps an increasing interval increasing: 2 to 5 becomes -5
    // to -2. The temporary is needed because m_t[1] is overwritten before m_t[0] is set.
    double a = -m_t[1];
    m_t[1] = -m_t[0];
    m_t[0] = a;
}
bool ON_Interval::MakeIncreasing() {
    if (!IsValid()) return false;
    if (m_t[0] > m_t[1]) Swap();
    return true;
}
bool ON_Interval::Union(const ON_Interval &o) {
    // An unusable operand adds nothing, so the result only says whether this interval is itself
    // valid.
    if (o.IsEmptyInterval() || !o.IsValid()) return IsValid();
    if (IsEmptyInterval() || !IsValid()) {
        Set(o.Min(), o.Max());
        return true;
    }
    // The result spans any gap between the two: 0 to 1 joined with 3 to 4 gives 0 to 4.
    Set(std::min(Min(), o.Min()), std::max(Max(), o.Max()));
    return true;
}
bool ON_Interval::Union(double t) { return Union(ON_Interval(t, t)); }
bool ON_Interval::Intersection(const ON_Interval &o) {
    if (!IsValid() || !o.IsValid()) {
        Destroy();
        return false;
    }
    double lo = std::max(Min(), o.Min()), hi = std::min(Max(), o.Max());
    // Intervals that just touch pass this test, so 0 to 2 and 2 to 5 leave the single point 2.
    // Disjoint ones empty this interval.
    if (lo > hi) {
        Destroy();
        return false;
    }
    Set(lo, hi);
    return true;
}

// ---- Boxes

bool ON_BoundingBox::IsValid() const {
    // Equal corners are accepted on each axis, so a flat box or a single point is valid.
    return m_min.IsValid() && m_max.IsValid() && m_min.x <= m_max.x && m_min.y <= m_max.y && m_min.z <= m_max.z;
}
void ON_BoundingBox::Destroy() { *this = EmptyBoundingBox; }
void ON_BoundingBox::Set(const ON_3dPoint &p, bool grow) {
    // Growing a box that is not valid starts it afresh at p. The loops that collect points depend
    // on this, since they begin with an empty box.
    if (grow && IsValid()) {
        m_min.Set(std::min(m_min.x, p.x), std::min(m_min.y, p.y), std::min(m_min.z, p.z));
        m_max.Set(std::max(m_max.x, p.x), std::max(m_max.y, p.y), std::max(m_max.z, p.z));
    } else {
        m_min = m_max = p;
    }
}
bool ON_BoundingBox::Set(const ON_3dPoint &min_pt, const ON_3dPoint &max_pt) {
    // The corners are stored as given, without sorting, even when the result is false.
    // Intersection relies on that result to detect boxes that do not meet.
    m_min = min_pt;
    m_max = max_pt;
    return IsValid();
}
ON_3dPoint ON_BoundingBox::Center() const { return (m_min + m_max) * 0.5; }
ON_3dVector ON_BoundingBox::Diagonal() const { return m_max - m_min; }
ON_3dPoint ON_BoundingBox::Corner(int i, int j, int k) const {
    return {i ? m_max.x : m_min.x, j ? m_max.y : m_min.y, k ? m_max.z : m_min.z};
}
bool ON_BoundingBox::GetCorners(ON_3dPoint corners[8]) const {
    if (!IsValid()) return false;
    int n = 0;
    // The last index runs fastest, so corner n has n = 4i + 2j + k. Corner 5, for example, is at
    // maximum x, minimum y and maximum z.
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k) corners[n++] = Corner(i, j, k);
    return true;
}
bool ON_BoundingBox::IsPointIn(const ON_3dPoint &p, int strict) const {
    if (!IsValid() || !p.IsValid()) return false;
    // In strict mode the faces do not count, so a flat box contains no point at all.
    if (strict)
        return m_min.x < p.x && p.x < m_max.x && m_min.y < p.y && p.y < m_max.y && m_min.z < p.z && p.z < m_max.z;
    return m_min.x <= p.x && p.x <= m_max.x && m_min.y <= p.y && p.y <= m_max.y && m_min.z <= p.z &&
           p.z <= m_max.z;
}
bool ON_BoundingBox::Includes(const ON_BoundingBox &o, bool proper) const {
    if (!IsValid() || !o.IsValid()) return false;
    if (!IsPointIn(o.m_min) || !IsPointIn(o.m_max)) return false;
    // Both corners of o are already known to be inside, so with proper set the only box still
    // rejected is one equal to this.
    return !proper || IsPointIn(o.m_min, true) || IsPointIn(o.m_max, true) || o.m_min != m_min || o.m_max != m_max;
}
bool ON_BoundingBox::Union(const ON_BoundingBox &o) {
    if (!o.IsValid()) return IsValid();
    if (!IsValid()) {
        *this = o;
        return true;
    }
    // Two opposite corners are enough, as they hold the extremes of o on all three axes.
    Set(o.m_min, true);
    Set(o.m_max, true);
    return true;
}
// The copy keeps the first operand separate from this box, which the other overload overwrites.
bool ON_BoundingBox::Intersection(const ON_BoundingBox &o) { return Intersection(ON_BoundingBox(*this), o); }
bool ON_BoundingBox::Intersection(const ON_BoundingBox &a, const ON_BoundingBox &b) {
    if (!a.IsValid() || !b.IsValid()) {
        Destroy();
        return false;
    }
    ON_3dPoint lo(std::max(a.m_min.x, b.m_min.x), std::max(a.m_min.y, b.m_min.y), std::max(a.m_min.z, b.m_min.z));
    ON_3dPoint hi(std::min(a.m_max.x, b.m_max.x), std::min(a.m_max.y, b.m_max.y), std::min(a.m_max.z, b.m_max.z));
    // Boxes that do not meet have lo above hi on some axis, which makes Set return false after
    // storing those corners, so they are cleared again. Boxes sharing only a face give a valid
    // flat box.
    if (!Set(lo, hi)) {
        Destroy();
        return false;
    }
    return true;
}
ON_3dPoint ON_BoundingBox::ClosestPoint(const ON_3dPoint &p) const {
    // The box must be valid, because std::clamp requires its lower bound not to exceed the upper
    // one. A point already inside comes back unchanged.
    return {std::clamp(p.x, m_min.x, m_max.x), std::clamp(p.y, m_min.y, m_max.y), std::clamp(p.z, m_min.z, m_max.z)};
}
double ON_BoundingBox::MinimumDistanceTo(const ON_3dPoint &p) const {
    // The unset value is a marker, not a distance, so callers must test for it before comparing.
    if (!IsValid()) return ON_UNSET_VALUE;
    return ClosestPoint(p).DistanceTo(p);
}
double ON_BoundingBox::MinimumDistanceTo(const ON_BoundingBox &o) const {
    if (!IsValid() || !o.IsValid()) return ON_UNSET_VALUE;
    // On each axis at most one of the two differences is positive, and overlap leaves 0. Gaps of 3
    // in x and 4 in y with overlap in z give a distance of 5.
    ON_3dVector gap(std::max({0.0, o.m_min.x - m_max.x, m_min.x - o.m_max.x}),
                    std::max({0.0, o.m_min.y - m_max.y, m_min.y - o.m_max.y}),
                    std::max({0.0, o.m_min.z - m_max.z, m_min.z - o.m_max.z}));
    return gap.Length();
}
bool ON_BoundingBox::Transform(const ON_Xform &xform) {
    ON_3dPoint c[8];
    if (!GetCorners(c)) return false;
    ON_BoundingBox box;
    // All eight corners are mapped because a rotation can bring any of them to an extreme. The
    // result is again aligned to the axes, so it can be larger than the rotated box itself.
    for (auto &p : c) box.Set(xform * p, true);
    *this = box;
    return IsValid();
}

// ---- Point arrays

ON_BoundingBox ON_2dPointArray::BoundingBox() const {
    ON_BoundingBox box;
    for (const auto &p : *this) box.Set(ON_3dPoint(p), true);
    return box;
}
ON_BoundingBox ON_3dPointArray::BoundingBox() const {
    ON_BoundingBox box;
    GetBoundingBox(box, false);
    return box;
}
bool ON_3dPointArray::GetBoundingBox(ON_BoundingBox &bbox, bool grow) const {
    // With grow true an empty array leaves the box as it was, and the return value then tells only
    // whether that box was valid.
    if (!grow) bbox.Destroy();
    for (const auto &p : *this) bbox.Set(p, true);
    return bbox.IsValid();
}
bool ON_3dPointArray::Transform(const ON_Xform &xform) {
    for (auto &p : *this) p = xform * p;
    return true;
}
