// Circles, arcs, ellipses and the analytic shape records.
#include <brepkit/shapes.h>
#include <brepkit/xform.h>

#include <algorithm>
#include <cmath>

// ---- Circles

ON_Circle::ON_Circle(const ON_Plane &p, double r) { Create(p, r); }
// Only the origin is set, so the axes stay as the plane's default constructor leaves them. Nothing
// is checked here; IsValid tells whether the radius is usable.
ON_Circle::ON_Circle(const ON_3dPoint &c, double r) {
    plane.SetOrigin(c);
    radius = r;
}
ON_Circle::ON_Circle(const ON_Plane &p, const ON_3dPoint &c, double r) {
    plane = p;
    plane.SetOrigin(c);
    radius = r;
}
ON_Circle::ON_Circle(const ON_3dPoint &P, const ON_3dPoint &Q, const ON_3dPoint &R) { Create(P, Q, R); }

// Both values are stored even when they are rejected. The constructors drop the result, so their
// callers have to ask IsValid.
bool ON_Circle::Create(const ON_Plane &p, double r) {
    plane = p;
    radius = r;
    return IsValid();
}

bool ON_Circle::Create(const ON_3dPoint &P, const ON_3dPoint &Q, const ON_3dPoint &R) {
    // Circumcentre of the triangle: C = P + (|b|²(a×b)×a + |a|²b×(a×b)) / (2|a×b|²), a = Q-P, b = R-P.
    ON_3dVector a = Q - P, b = R - P, n = ON_CrossProduct(a, b);
    double nn = n * n;
    // The squared length of the normal is zero for collinear or coincident points. Writing the
    // test as a negation also turns away NaN. The zero radius then makes IsValid fail, while the
    // plane keeps its earlier value.
    if (!(nn > 0.0)) {
        radius = 0.0;
        return false;
    }
    // With P (0,0,0), Q (2,0,0) and R (0,2,0), n is (0,0,4) and nn is 16. The sum is (32,32,0),
    // divided by 32 gives (1,1,0), the centre, at distance sqrt(2) from all three points.
    ON_3dVector off = (ON_CrossProduct(n, a) * (b * b) + ON_CrossProduct(b, n) * (a * a)) / (2.0 * nn);
    ON_3dPoint c = P + off;
    // x axis towards P; the normal makes P, Q, R run counter-clockwise.
    plane.CreateFromFrame(c, P - c, ON_CrossProduct(n, P - c));
    radius = off.Length();
    return IsValid();
}

bool ON_Circle::IsValid() const { return ON_IsValid(radius) && radius > 0.0 && plane.IsValid(); }
double ON_Circle::Circumference() const { return 2.0 * ON_PI * std::fabs(radius); }
ON_3dPoint ON_Circle::PointAt(double t) const {
    return plane.PointAt(radius * std::cos(t), radius * std::sin(t));
}
namespace {
// The d-th derivatives of cos and sin at t.
void cos_sin_derivative(int d, double t, double &dc, double &ds) {
    const double c = std::cos(t), s = std::sin(t);
    // The derivatives repeat with period four. The double modulo keeps the index in 0..3 for
    // negative d too: -1 becomes 3, which gives sin and -cos, the antiderivatives.
    switch (((d % 4) + 4) % 4) {
        case 0: dc = c; ds = s; break;
        case 1: dc = -s; ds = c; break;
        case 2: dc = -c; ds = -s; break;
        default: dc = s; ds = -c; break;
    }
}
}  // namespace

// The centre takes no part, so d = 0 yields the vector from the centre to the point and not the
// point itself.
ON_3dVector ON_Circle::DerivativeAt(int d, double t) const {
    double a = 0.0, b = 0.0;
    cos_sin_derivative(d, t, a, b);
    return radius * (a * plane.xaxis + b * plane.yaxis);
}
ON_3dVector ON_Circle::TangentAt(double t) const { return DerivativeAt(1, t).UnitVector(); }
// The point is first projected to plane coordinates. A point on the circle's axis is equally far
// from the whole circle, so the result is false with the angle set to 0.
bool ON_Circle::ClosestPointTo(const ON_3dPoint &p, double *t) const {
    double s = 0.0, u = 0.0;
    plane.ClosestPointTo(p, &s, &u);
    if (s == 0.0 && u == 0.0) {
        if (t) *t = 0.0;
        return false;
    }
    double a = std::atan2(u, s);
    // atan2 answers in -pi..pi, and negative angles move up one turn. Plane coordinates (0,-1)
    // give -pi/2, which becomes 3pi/2.
    if (a < 0.0) a += 2.0 * ON_PI;
    if (t) *t = a;
    return true;
}
// The failure result is ignored on purpose of the default angle: a point on the axis maps to the
// point at angle 0.
ON_3dPoint ON_Circle::ClosestPointTo(const ON_3dPoint &p) const {
    double t = 0.0;
    ClosestPointTo(p, &t);
    return PointAt(t);
}
ON_BoundingBox ON_Circle::BoundingBox() const {
    // Extent along each world axis: r·sqrt(1 - n_i²).
    ON_3dVector e;
    // The clamp keeps rounding in a normal component near 1 from putting a negative number under
    // the root. A normal along z gives extents r, r and 0.
    for (int i = 0; i < 3; ++i) e[i] = std::fabs(radius) * std::sqrt(std::max(0.0, 1.0 - plane.zaxis[i] * plane.zaxis[i]));
    return ON_BoundingBox(Center() - e, Center() + e);
}
bool ON_Circle::Transform(const ON_Xform &x) {
    // Scale of the radius from the image of the x axis; exact for similarities.
    ON_3dPoint c = x * Center(), px = x * PointAt(0.0);
    // Both images must be computed before this call, because Center and PointAt read the plane
    // that it changes.
    bool ok = plane.Transform(x);
    radius = c.DistanceTo(px);
    return ok && IsValid();
}
bool ON_Circle::Translate(const ON_3dVector &d) { return plane.Translate(d); }
// The x axis stays and two axes flip, so the frame keeps its handedness and the point at angle t
// moves to angle -t. The plane equation depends on the normal and has to be refreshed.
void ON_Circle::Reverse() {
    plane.yaxis.Reverse();
    plane.zaxis.Reverse();
    plane.UpdateEquation();
}

// ---- Arcs

ON_Arc::ON_Arc(const ON_Circle &c, double a) { Create(c, ON_Interval(0.0, a)); }
ON_Arc::ON_Arc(const ON_Circle &c, const ON_Interval &i) { Create(c, i); }
ON_Arc::ON_Arc(const ON_Plane &p, double r, double a) { Create(ON_Circle(p, r), ON_Interval(0.0, a)); }
ON_Arc::ON_Arc(const ON_3dPoint &c, double r, double a) { Create(ON_Circle(c, r), ON_Interval(0.0, a)); }
ON_Arc::ON_Arc(const ON_3dPoint &P, const ON_3dPoint &Q, const ON_3dPoint &R) { Create(P, Q, R); }

bool ON_Arc::Create(const ON_Circle &c, const ON_Interval &i) {
    plane = c.plane;
    radius = c.radius;
    m_angle = i;
    if (i.IsDecreasing()) {
        // The circle's angle a is the angle -a of the flipped circle, which runs the other way.
        ON_Circle::Reverse();
        // An interval from 0 to -pi/2 becomes 0 to pi/2 on the flipped circle. Start and end
        // points stay the same, and the stored interval is increasing.
        m_angle.Set(-i.m_t[0], -i.m_t[1]);
    }
    return IsValid();
}

bool ON_Arc::Create(const ON_3dPoint &P, const ON_3dPoint &Q, const ON_3dPoint &R) {
    if (!ON_Circle::Create(P, Q, R)) {
        m_angle.Set(0.0, 0.0);
        return false;
    }
    // The circle starts at P and runs through Q to R.
    double t = 0.0;
    ClosestPointTo(R, &t);
    // R differs from P here, so an angle of 0 can only come from rounding and is taken as a full
    // turn rather than an empty arc.
    if (t <= 0.0) t = 2.0 * ON_PI;
    m_angle.Set(0.0, t);
    return IsValid();
}

bool ON_Arc::IsValid() const {
    return ON_Circle::IsValid() && m_angle.IsValid() && AngleRadians() > ON_ZERO_TOLERANCE &&
           AngleRadians() <= 2.0 * ON_PI + ON_ZERO_TOLERANCE;
}
bool ON_Arc::IsCircle() const { return std::fabs(AngleRadians() - 2.0 * ON_PI) <= ON_ZERO_TOLERANCE; }
double ON_Arc::AngleDegrees() const { return AngleRadians() * 180.0 / ON_PI; }
// The start angle is kept and the sweep is capped at one turn, so 3pi gives a full circle. Zero,
// negative and NaN sweeps leave the arc unchanged.
bool ON_Arc::SetAngleRadians(double a) {
    if (!(a > 0.0)) return false;
    m_angle.Set(m_angle.m_t[0], m_angle.m_t[0] + std::min(a, 2.0 * ON_PI));
    return true;
}
// Unlike Create, this refuses a decreasing interval instead of flipping the circle.
bool ON_Arc::SetAngleIntervalRadians(const ON_Interval &i) {
    if (!i.IsIncreasing() || i.Length() > 2.0 * ON_PI + ON_ZERO_TOLERANCE) return false;
    m_angle = i;
    return true;
}
ON_3dPoint ON_Arc::StartPoint() const { return PointAt(m_angle.m_t[0]); }
ON_3dPoint ON_Arc::MidPoint() const { return PointAt(m_angle.Mid()); }
ON_3dPoint ON_Arc::EndPoint() const { return PointAt(m_angle.m_t[1]); }
double ON_Arc::Length() const { return std::fabs(radius * AngleRadians()); }
ON_BoundingBox ON_Arc::BoundingBox() const {
    if (IsCircle()) return ON_Circle::BoundingBox();
    ON_BoundingBox box;
    box.Set(StartPoint(), true);
    box.Set(EndPoint(), true);
    // Points where the arc is extreme in a world direction: tangent perpendicular to that axis.
    for (int i = 0; i < 3; ++i) {
        // Coordinate i varies as xaxis[i]·cos t + yaxis[i]·sin t, whose slope vanishes at this
        // angle and every half turn from it. For an arc from 0 to pi in the world xy plane, the y
        // axis gives pi/2, the top that the end points miss. If both components are 0, atan2
        // returns 0 and the added points still lie on the arc.
        double a = std::atan2(plane.yaxis[i], plane.xaxis[i]);
        for (int k = -4; k <= 4; ++k) {
            double t = a + k * ON_PI;
            if (m_angle.Includes(t)) box.Set(PointAt(t), true);
        }
    }
    return box;
}
void ON_Arc::Reverse() {
    // Flipping the circle sends angle t to -t, so the interval has to change with it for the arc
    // to cover the same points.
    ON_Circle::Reverse();
    m_angle.Reverse();
}

// ---- Ellipses

ON_Ellipse::ON_Ellipse(const ON_Plane &p, double r0, double r1) { Create(p, r0, r1); }
ON_Ellipse::ON_Ellipse(const ON_Circle &c) { Create(c.plane, c.radius, c.radius); }
bool ON_Ellipse::Create(const ON_Plane &p, double r0, double r1) {
    plane = p;
    radius[0] = r0;
    radius[1] = r1;
    return IsValid();
}
bool ON_Ellipse::IsValid() const {
    return plane.IsValid() && ON_IsValid(radius[0]) && ON_IsValid(radius[1]) && radius[0] > 0.0 && radius[1] > 0.0;
}
bool ON_Ellipse::IsCircle() const { return IsValid() && radius[0] == radius[1]; }
ON_3dPoint ON_Ellipse::PointAt(double t) const { return plane.PointAt(radius[0] * std::cos(t), radius[1] * std::sin(t)); }
ON_3dVector ON_Ellipse::DerivativeAt(int d, double t) const {
    double a = 0.0, b = 0.0;
    cos_sin_derivative(d, t, a, b);
    return radius[0] * a * plane.xaxis + radius[1] * b * plane.yaxis;
}
bool ON_Ellipse::Transform(const ON_Xform &x) {
    ON_3dPoint c = x * Center();
    // Measured before the plane changes, as the images of the two semi-axis ends. Stretching x by
    // 3 turns world-aligned radii 2 and 2 into 6 and 2.
    double r0 = c.DistanceTo(x * PointAt(0.0)), r1 = c.DistanceTo(x * PointAt(ON_HALFPI));
    bool ok = plane.Transform(x);
    radius[0] = r0;
    radius[1] = r1;
    return ok && IsValid();
}

// ---- Spheres

ON_Sphere::ON_Sphere(const ON_3dPoint &c, double r) { Create(c, r); }
bool ON_Sphere::Create(const ON_3dPoint &c, double r) {
    // The orientation is reset to the world axes, so longitude 0 points along world x and the
    // poles lie along world z.
    plane = ON_Plane::World_xy;
    plane.SetOrigin(c);
    radius = r;
    return IsValid();
}
bool ON_Sphere::IsValid() const { return plane.IsValid() && ON_IsValid(radius) && radius > 0.0; }
ON_3dVector ON_Sphere::NormalAt(double lon, double lat) const {
    double cl = std::cos(lat);
    return cl * std::cos(lon) * plane.xaxis + cl * std::sin(lon) * plane.yaxis + std::sin(lat) * plane.zaxis;
}
ON_3dPoint ON_Sphere::PointAt(double lon, double lat) const { return Center() + radius * NormalAt(lon, lat); }
ON_BoundingBox ON_Sphere::BoundingBox() const {
    ON_3dVector e(radius, radius, radius);
    return ON_BoundingBox(Center() - e, Center() + e);
}

// ---- Cylinders

ON_Cylinder::ON_Cylinder(const ON_Circle &c, double h) { Create(c, h); }
bool ON_Cylinder::Create(const ON_Circle &c, double h) {
    circle = c;
    // The heights are stored in increasing order, as IsValid requires: -5 gives -5 and 0, while 5
    // gives 0 and 5. The given circle stays at height 0 either way.
    height[0] = h < 0.0 ? h : 0.0;
    height[1] = h < 0.0 ? 0.0 : h;
    return IsValid();
}
bool ON_Cylinder::IsValid() const {
    return circle.IsValid() && ON_IsValid(height[0]) && ON_IsValid(height[1]) && height[0] <= height[1];
}
ON_Circle ON_Cylinder::CircleAt(double h) const {
    ON_Circle c = circle;
    c.Translate(h * circle.plane.zaxis);
    return c;
}
ON_3dPoint ON_Cylinder::PointAt(double a, double h) const { return circle.PointAt(a) + h * circle.plane.zaxis; }

// ---- Cones

ON_Cone::ON_Cone(const ON_Plane &p, double h, double r) { Create(p, h, r); }
bool ON_Cone::Create(const ON_Plane &p, double h, double r) {
    plane = p;
    height = h;
    radius = r;
    return IsValid();
}
bool ON_Cone::IsValid() const {
    return plane.IsValid() && ON_IsValid(height) && ON_IsValid(radius) && height != 0.0 && radius != 0.0;
}
// The apex is the plane origin and the radius grows linearly from it: height 10 and radius 4 give
// radius 2 at h = 5. At h = 0 the circle is not valid, yet PointAt still gets the apex from it.
ON_Circle ON_Cone::CircleAt(double h) const {
    ON_Plane p = plane;
    p.Translate(h * plane.zaxis);
    return ON_Circle(p, height != 0.0 ? h * radius / height : 0.0);
}
ON_3dPoint ON_Cone::PointAt(double a, double h) const { return CircleAt(h).PointAt(a); }

// ---- Tori

ON_Torus::ON_Torus(const ON_Plane &p, double R, double r) { Create(p, R, r); }
bool ON_Torus::Create(const ON_Plane &p, double R, double r) {
    plane = p;
    major_radius = R;
    minor_radius = r;
    return IsValid();
}
bool ON_Torus::IsValid() const {
    return plane.IsValid() && ON_IsValid(major_radius) && ON_IsValid(minor_radius) && minor_radius > 0.0 &&
           major_radius > 0.0;
}
// With radii 5 and 2, angle 0 gives the outer circle of radius 7, and pi the inner one of radius
// 3, both at height 0.
ON_Circle ON_Torus::MajorCircleRadians(double minor_angle) const {
    ON_Plane p = plane;
    p.Translate(minor_radius * std::sin(minor_angle) * plane.zaxis);
    return ON_Circle(p, major_radius + minor_radius * std::cos(minor_angle));
}
ON_Circle ON_Torus::MinorCircleRadians(double major_angle) const {
    ON_3dVector radial = std::cos(major_angle) * plane.xaxis + std::sin(major_angle) * plane.yaxis;
    // The x axis points outwards and the y axis along the torus axis, so angle 0 is the outermost
    // point and angles agree with those of MajorCircleRadians. PointAt relies on this.
    ON_Plane p(Center() + major_radius * radial, radial, plane.zaxis);
    return ON_Circle(p, minor_radius);
}
ON_3dPoint ON_Torus::PointAt(double major_angle, double minor_angle) const {
    return MinorCircleRadians(major_angle).PointAt(minor_angle);
}
