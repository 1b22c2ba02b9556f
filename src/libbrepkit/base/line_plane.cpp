// Lines, polylines and planes.
#include <brepkit/line.h>
#include <brepkit/plane.h>
#include <brepkit/xform.h>

#include <algorithm>
#include <cmath>

// ---- Lines

bool ON_Line::Create(const ON_3dPoint &a, const ON_3dPoint &b) {
    from = a;
    to = b;
    // Both points are stored before the check, so a false result still leaves the line holding the
    // points that were passed in.
    return IsValid();
}
bool ON_Line::IsValid() const { return from.IsValid() && to.IsValid() && from != to; }
double ON_Line::Length() const { return from.DistanceTo(to); }
// UnitVector gives the zero vector when the direction cannot be normalised, so a line with
// coincident ends has a zero tangent.
ON_3dVector ON_Line::Tangent() const { return Direction().UnitVector(); }
ON_3dPoint ON_Line::PointAt(double t) const {
    // Exact at both ends.
    double s = 1.0 - t;
    // Where both ends share a coordinate it is copied, because s * v + t * v can round away from
    // v. A line parallel to an axis thus keeps its fixed coordinates exact at any t.
    return {from.x == to.x ? from.x : s * from.x + t * to.x, from.y == to.y ? from.y : s * from.y + t * to.y,
            from.z == to.z ? from.z : s * from.z + t * to.z};
}
bool ON_Line::ClosestPointTo(const ON_3dPoint &p, double *t) const {
    ON_3dVector d = Direction();
    double dd = d * d;
    if (!(dd > 0.0)) {
        if (t) *t = 0.0;
        return false;
    }
    // The parameter is not clamped, so it refers to the infinite line. With ends (0,0,0) and
    // (10,0,0) and p = (9,3,0), the squared distances are 90 and 10, so t = 1 + (-10) / 100 = 0.9.
    if (t) {
        // Measure from the nearer end for accuracy.
        if ((p - from) * (p - from) <= (p - to) * (p - to))
            *t = ((p - from) * d) / dd;
        else
            *t = 1.0 + ((p - to) * d) / dd;
    }
    return true;
}
ON_3dPoint ON_Line::ClosestPointTo(const ON_3dPoint &p) const {
    double t = 0.0;
    ClosestPointTo(p, &t);
    return PointAt(t);
}
double ON_Line::DistanceTo(const ON_3dPoint &p) const { return ClosestPointTo(p).DistanceTo(p); }
// The clamp keeps the foot on the segment, unlike DistanceTo. For the segment from (0,0,0) to
// (10,0,0) and p = (13,4,0), t = 1.3 becomes 1 and the result is 5, where DistanceTo gives 4.
double ON_Line::MinimumDistanceTo(const ON_3dPoint &p) const {
    double t = 0.0;
    ClosestPointTo(p, &t);
    return PointAt(std::clamp(t, 0.0, 1.0)).DistanceTo(p);
}

double ON_Line::MinimumDistanceTo(const ON_Line &o) const {
    // Closest points of two segments: minimise |P(s) - Q(t)|² over the unit square.
    ON_3dVector d1 = Direction(), d2 = o.Direction(), r = from - o.from;
    double a = d1 * d1, e = d2 * d2, f = d2 * r;
    double s = 0.0, t = 0.0;
    // The zero-length cases are split off first because the divisions below need a or e to be
    // positive. A line that is a point keeps its own parameter at 0.
    if (a <= 0.0 && e <= 0.0) return from.DistanceTo(o.from);
    if (a <= 0.0) {
        t = std::clamp(f / e, 0.0, 1.0);
    } else {
        double c = d1 * r;
        if (e <= 0.0) {
            s = std::clamp(-c / a, 0.0, 1.0);
        } else {
            double b = d1 * d2, den = a * e - b * b;
            // A zero den means parallel lines, where s can be chosen freely, so 0 is taken and t
            // follows from it.
            s = den > 0.0 ? std::clamp((b * f - c * e) / den, 0.0, 1.0) : 0.0;
            t = (b * s + f) / e;
            // Once t is clamped, the earlier s no longer belongs to it, so s is solved again for
            // the fixed end of the other segment and clamped in turn.
            if (t < 0.0) {
                t = 0.0;
                s = std::clamp(-c / a, 0.0, 1.0);
            } else if (t > 1.0) {
                t = 1.0;
                s = std::clamp((b - c) / a, 0.0, 1.0);
            }
        }
    }
    return PointAt(s).DistanceTo(o.PointAt(t));
}

ON_BoundingBox ON_Line::BoundingBox() const {
    ON_BoundingBox box;
    GetBoundingBox(box, false);
    return box;
}
bool ON_Line::GetBoundingBox(ON_BoundingBox &box, bool grow) const {
    // With grow false the old contents are dropped first. With grow true the two ends only enlarge
    // a box that is already valid.
    if (!grow) box.Destroy();
    box.Set(from, true);
    box.Set(to, true);
    return box.IsValid();
}
bool ON_Line::Transform(const ON_Xform &x) {
    from = x * from;
    to = x * to;
    return true;
}
void ON_Line::Reverse() { std::swap(from, to); }

// ---- Polylines

bool ON_Polyline::IsValid(double tolerance) const {
    if (Count() < 2) return false;
    for (int i = 0; i < Count(); ++i)
        if (!(*this)[i].IsValid()) return false;
    // One step longer than the tolerance is enough, so repeated neighbouring points are allowed as
    // long as the points do not all coincide.
    for (int i = 1; i < Count(); ++i)
        if ((*this)[i].DistanceTo((*this)[i - 1]) > tolerance) return true;
    return false;
}
bool ON_Polyline::IsClosed(double tolerance) const {
    // The smallest closed polyline is a triangle with its first point repeated at the end, which
    // takes four points.
    if (Count() < 4) return false;
    return (*this)[0].DistanceTo((*this)[Count() - 1]) <= tolerance;
}
double ON_Polyline::Length() const {
    double len = 0.0;
    for (int i = 1; i < Count(); ++i) len += (*this)[i].DistanceTo((*this)[i - 1]);
    return len;
}
ON_Line ON_Polyline::Segment(int i) const {
    if (i < 0 || i >= SegmentCount()) return ON_Line(ON_3dPoint::UnsetPoint, ON_3dPoint::UnsetPoint);
    return ON_Line((*this)[i], (*this)[i + 1]);
}
ON_3dPoint ON_Polyline::PointAt(double t) const {
    int n = SegmentCount();
    if (n < 1) return Count() == 1 ? (*this)[0] : ON_3dPoint::UnsetPoint;
    if (!std::isfinite(t)) return ON_3dPoint::UnsetPoint;
    int i = static_cast<int>(std::floor(t));
    // The index is clamped but t is not, so values outside the range extend the first or last
    // segment. With three segments, t = 3 gives i = 2 and local parameter 1, the exact last point.
    i = std::clamp(i, 0, n - 1);
    return Segment(i).PointAt(t - i);
}

// ---- Planes

bool ON_PlaneEquation::Create(const ON_3dPoint &p, const ON_3dVector &normal) {
    ON_3dVector n = normal.UnitVector();
    if (n.IsZero()) return false;
    x = n.x;
    y = n.y;
    z = n.z;
    // This makes p satisfy the equation: p = (0,0,5) with normal (0,0,2) gives (0,0,1) and d = -5.
    d = -(n.x * p.x + n.y * p.y + n.z * p.z);
    return true;
}

const ON_Plane ON_Plane::World_xy{};
const ON_Plane ON_Plane::World_yz{ON_3dPoint::Origin, ON_3dVector::YAxis, ON_3dVector::ZAxis};
const ON_Plane ON_Plane::World_zx{ON_3dPoint::Origin, ON_3dVector::ZAxis, ON_3dVector::XAxis};

// The constructors drop the success flag, so a caller with doubtful input has to ask IsValid
// afterwards.
ON_Plane::ON_Plane(const ON_3dPoint &o, const ON_3dVector &n) { CreateFromNormal(o, n); }
ON_Plane::ON_Plane(const ON_3dPoint &o, const ON_3dVector &x, const ON_3dVector &y) { CreateFromFrame(o, x, y); }
ON_Plane::ON_Plane(const ON_3dPoint &P, const ON_3dPoint &Q, const ON_3dPoint &R) { CreateFromPoints(P, Q, R); }

bool ON_Plane::CreateFromNormal(const ON_3dPoint &o, const ON_3dVector &n) {
    origin = o;
    zaxis = n.UnitVector();
    // PerpendicularTo writes xaxis from zaxis, so zaxis must be set first. A zero normal skips the
    // call and leaves xaxis as it was.
    bool ok = !zaxis.IsZero() && xaxis.PerpendicularTo(zaxis);
    yaxis = ON_CrossProduct(zaxis, xaxis);
    yaxis.Unitize();
    UpdateEquation();
    return ok;
}

bool ON_Plane::CreateFromFrame(const ON_3dPoint &o, const ON_3dVector &x_dir, const ON_3dVector &y_dir) {
    // Gram-Schmidt: x along x_dir, y the part of y_dir perpendicular to it.
    origin = o;
    xaxis = x_dir.UnitVector();
    yaxis = y_dir - (y_dir * xaxis) * xaxis;
    bool ok = !xaxis.IsZero() && yaxis.Unitize();
    // A second pass removes what rounding left of the x component.
    if (ok) {
        yaxis = yaxis - (yaxis * xaxis) * xaxis;
        ok = yaxis.Unitize();
    }
    zaxis = ON_CrossProduct(xaxis, yaxis);
    // Unitize stands on the left so that it runs even when ok is already false.
    ok = zaxis.Unitize() && ok;
    UpdateEquation();
    return ok;
}

bool ON_Plane::CreateFromPoints(const ON_3dPoint &P, const ON_3dPoint &Q, const ON_3dPoint &R) {
    return CreateFromFrame(P, Q - P, R - P);
}

bool ON_Plane::IsValid() const {
    if (!origin.IsValid() || !xaxis.IsUnitVector() || !yaxis.IsUnitVector() || !zaxis.IsUnitVector()) return false;
    const double tol = 1.0e-10;
    if (std::fabs(xaxis * yaxis) > tol || std::fabs(yaxis * zaxis) > tol || std::fabs(zaxis * xaxis) > tol)
        return false;
    // This also enforces a right-handed frame, since a reversed zaxis would differ from the cross
    // product by a length of 2.
    return (ON_CrossProduct(xaxis, yaxis) - zaxis).Length() <= tol;
}

void ON_Plane::SetOrigin(const ON_3dPoint &p) {
    origin = p;
    UpdateEquation();
}
ON_3dPoint ON_Plane::PointAt(double s, double t) const { return origin + s * xaxis + t * yaxis; }
ON_3dPoint ON_Plane::PointAt(double s, double t, double c) const { return origin + s * xaxis + t * yaxis + c * zaxis; }
bool ON_Plane::ClosestPointTo(const ON_3dPoint &p, double *s, double *t) const {
    ON_3dVector v = p - origin;
    if (s) *s = v * xaxis;
    if (t) *t = v * yaxis;
    return IsValid();
}
ON_3dPoint ON_Plane::ClosestPointTo(const ON_3dPoint &p) const {
    double s = 0.0, t = 0.0;
    ClosestPointTo(p, &s, &t);
    return PointAt(s, t);
}
double ON_Plane::DistanceTo(const ON_3dPoint &p) const { return (p - origin) * zaxis; }
// The equation is derived from origin and zaxis, so whatever changes either must call this or the
// two disagree.
bool ON_Plane::UpdateEquation() { return plane_equation.Create(origin, zaxis); }
bool ON_Plane::Flip() {
    // Swapping x and y reverses their cross product, which matches the reversed zaxis and keeps
    // the frame right-handed.
    std::swap(xaxis, yaxis);
    zaxis.Reverse();
    return UpdateEquation();
}
bool ON_Plane::Transform(const ON_Xform &x) {
    ON_3dPoint o = x * origin;
    // Subtracting the mapped origin cancels any translation. CreateFromFrame then removes scale
    // and shear, and derives zaxis from the new x and y.
    ON_3dVector xd = (x * (origin + xaxis)) - o, yd = (x * (origin + yaxis)) - o;
    return CreateFromFrame(o, xd, yd);
}
bool ON_Plane::Translate(const ON_3dVector &d) {
    origin += d;
    return UpdateEquation();
}
