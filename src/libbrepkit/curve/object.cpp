// Class ids, the object and geometry bases, the curve base and the curve array, X events.
#include <brepkit/curve.h>
#include <brepkit/plane.h>
#include <brepkit/line_curve.h>
#include <brepkit/nurbs_curve.h>
#include <brepkit/polyline_curve.h>
#include <brepkit/numeric.h>
#include <brepkit/text_log.h>
#include <brepkit/x_event.h>
#include <brepkit/xform.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

// ---- Class ids

ON_ClassId::ON_ClassId(const char *class_name, const ON_ClassId *base_class) : name_(class_name), base_(base_class) {}

// Follows the base links up to the root, whose base is null. Ids are compared by address, so a
// class must keep a single id object. A class counts as derived from itself, and a null argument
// matches nothing.
bool ON_ClassId::IsDerivedFrom(const ON_ClassId *other) const {
    for (const ON_ClassId *c = this; c; c = c->base_)
        if (c == other) return true;
    return false;
}

// ---- Objects

const ON_ClassId ON_Object::m_ON_Object_class_id{"ON_Object", nullptr};
ON_Object::~ON_Object() = default;
const ON_ClassId *ON_Object::ClassId() const { return &m_ON_Object_class_id; }
// The walk starts at whatever ClassId returns, so a class without its own override answers as its
// nearest base.
bool ON_Object::IsKindOf(const ON_ClassId *class_id) const { return class_id && ClassId()->IsDerivedFrom(class_id); }
ON::object_type ON_Object::ObjectType() const { return ON::unknown_object_type; }
ON_Object *ON_Object::DuplicateObject() const { return nullptr; }
bool ON_Object::IsValid(ON_TextLog *) const { return true; }
void ON_Object::Dump(ON_TextLog &log) const { log.Print("%s\n", ClassId()->ClassName()); }

// ---- Geometry

const ON_ClassId ON_Geometry::m_ON_Geometry_class_id{"ON_Geometry", &ON_Object::m_ON_Object_class_id};
const ON_ClassId *ON_Geometry::ClassId() const { return &m_ON_Geometry_class_id; }
int ON_Geometry::Dimension() const { return 3; }
bool ON_Geometry::GetBBox(double *, double *, bool) const { return false; }
bool ON_Geometry::HasBrepForm() const { return false; }
ON_Brep *ON_Geometry::BrepForm(ON_Brep *) const { return nullptr; }

bool ON_Geometry::GetBoundingBox(ON_BoundingBox &bbox, bool grow) const {
    int dim = Dimension();
    if (dim < 1) return false;
    // There are at least three entries, so that the missing coordinates of a 1D or 2D object stay
    // 0 and Set can read all three. Higher dimensions get more room because GetBBox may fill one
    // value per dimension.
    std::vector<double> lo(static_cast<size_t>(std::max(dim, 3)), 0.0), hi(lo);
    // Growing needs a valid box to start from. With an invalid one the object's own box is taken,
    // as if grow were false.
    bool have = grow && bbox.IsValid();
    if (have)
        for (int i = 0; i < std::min(dim, 3); ++i) {
            lo[static_cast<size_t>(i)] = bbox.m_min[i];
            hi[static_cast<size_t>(i)] = bbox.m_max[i];
        }
    // On failure the box is left alone, and the result says whether it was a valid one to be
    // grown.
    if (!GetBBox(lo.data(), hi.data(), have)) return have;
    bbox.m_min.Set(lo[0], lo[1], lo[2]);
    bbox.m_max.Set(hi[0], hi[1], hi[2]);
    return bbox.IsValid();
}

bool ON_Geometry::GetBoundingBox(ON_3dPoint &boxmin, ON_3dPoint &boxmax, bool grow) const {
    ON_BoundingBox box(boxmin, boxmax);
    // Without grow the corners passed in may hold anything, so the box is cleared before they can
    // count.
    if (!grow) box.Destroy();
    bool ok = GetBoundingBox(box, grow);
    boxmin = box.m_min;
    boxmax = box.m_max;
    return ok;
}

ON_BoundingBox ON_Geometry::BoundingBox() const {
    ON_BoundingBox box;
    GetBoundingBox(box, false);
    return box;
}

bool ON_Geometry::Transform(const ON_Xform &) { return false; }
// This, Rotate and Scale only build a matrix and hand it to Transform, so a class that implements
// Transform gets all three.
bool ON_Geometry::Translate(const ON_3dVector &d) { return Transform(ON_Xform::TranslationTransformation(d)); }
bool ON_Geometry::Rotate(double a, const ON_3dVector &axis, const ON_3dPoint &c) {
    return Transform(ON_Xform::RotationTransformation(a, axis, c));
}
bool ON_Geometry::Scale(double s) { return Transform(ON_Xform(s)); }

// ---- Curves

const ON_ClassId ON_Curve::m_ON_Curve_class_id{"ON_Curve", &ON_Geometry::m_ON_Geometry_class_id};
const ON_ClassId *ON_Curve::ClassId() const { return &m_ON_Curve_class_id; }
ON::object_type ON_Curve::ObjectType() const { return ON::curve_object; }
ON_Curve *ON_Curve::Cast(ON_Object *p) { return dynamic_cast<ON_Curve *>(p); }
const ON_Curve *ON_Curve::Cast(const ON_Object *p) { return dynamic_cast<const ON_Curve *>(p); }

// Either pointer may be null. The values are written even when the domain is not increasing and
// the result is false.
bool ON_Curve::GetDomain(double *t0, double *t1) const {
    ON_Interval d = Domain();
    if (t0) *t0 = d[0];
    if (t1) *t1 = d[1];
    return d.IsIncreasing();
}

namespace {
// Evaluates into 3D vectors whatever the curve's dimension (missing coordinates are 0).
bool eval3(const ON_Curve &c, double t, int der_count, ON_3dVector *out, int side, int *hint) {
    const int dim = c.Dimension();
    if (dim < 1) return false;
    // A row is at least three wide because ON_3dVector reads three values from it. Above dimension
    // 3 the further coordinates are dropped.
    const int stride = std::max(dim, 3);
    // Sixteen values hold four rows of four, enough for third derivatives up to dimension 4
    // without allocating.
    double small[4 * 4];
    std::vector<double> big;
    double *v = small;
    size_t need = static_cast<size_t>(stride) * static_cast<size_t>(der_count + 1);
    if (need > sizeof(small) / sizeof(small[0])) {
        big.resize(need);
        v = big.data();
    }
    // Evaluate may write only the curve's own dimension, so clearing first is what turns the
    // missing coordinates into 0.
    std::fill(v, v + need, 0.0);
    if (!c.Evaluate(t, der_count, stride, v, side, hint)) return false;
    for (int k = 0; k <= der_count; ++k) out[k] = ON_3dVector(v + k * stride);
    return true;
}
}  // namespace

bool ON_Curve::EvPoint(double t, ON_3dPoint &point, int side, int *hint) const {
    ON_3dVector v[1];
    if (!eval3(*this, t, 0, v, side, hint)) return false;
    point = ON_3dPoint(v[0]);
    return true;
}

bool ON_Curve::Ev1Der(double t, ON_3dPoint &point, ON_3dVector &d1, int side, int *hint) const {
    ON_3dVector v[2];
    if (!eval3(*this, t, 1, v, side, hint)) return false;
    point = ON_3dPoint(v[0]);
    d1 = v[1];
    return true;
}

bool ON_Curve::Ev2Der(double t, ON_3dPoint &point, ON_3dVector &d1, ON_3dVector &d2, int side, int *hint) const {
    ON_3dVector v[3];
    if (!eval3(*this, t, 2, v, side, hint)) return false;
    point = ON_3dPoint(v[0]);
    d1 = v[1];
    d2 = v[2];
    return true;
}

bool ON_Curve::EvTangent(double t, ON_3dPoint &point, ON_3dVector &tangent, int side, int *hint) const {
    // The higher derivatives are fetched in the same call, so the fallback below needs no second
    // evaluation.
    ON_3dVector v[4];
    if (!eval3(*this, t, 3, v, side, hint)) return false;
    point = ON_3dPoint(v[0]);
    // Where the first derivative vanishes the first non-zero higher one gives the direction.
    for (int k = 1; k <= 3; ++k) {
        tangent = v[k].UnitVector();
        if (!tangent.IsZero()) return true;
    }
    // All three derivatives vanished: the point is set, but the tangent is the zero vector.
    return false;
}

bool ON_Curve::EvCurvature(double t, ON_3dPoint &point, ON_3dVector &tangent, ON_3dVector &kappa, int side,
                           int *hint) const {
    ON_3dVector v[3];
    if (!eval3(*this, t, 2, v, side, hint)) return false;
    point = ON_3dPoint(v[0]);
    // The point is already set here, so a false result can still come with a usable point.
    return ON_EvCurvature(v[1], v[2], tangent, kappa);
}

ON_3dPoint ON_Curve::PointAt(double t) const {
    ON_3dPoint p;
    return EvPoint(t, p) ? p : ON_3dPoint::UnsetPoint;
}
ON_3dPoint ON_Curve::PointAtStart() const { return PointAt(Domain()[0]); }
ON_3dPoint ON_Curve::PointAtEnd() const { return PointAt(Domain()[1]); }
ON_3dVector ON_Curve::DerivativeAt(double t) const {
    ON_3dPoint p;
    ON_3dVector d;
    return Ev1Der(t, p, d) ? d : ON_3dVector::UnsetVector;
}
ON_3dVector ON_Curve::TangentAt(double t) const {
    ON_3dPoint p;
    ON_3dVector d;
    EvTangent(t, p, d);
    return d;
}
ON_3dVector ON_Curve::CurvatureAt(double t) const {
    ON_3dPoint p;
    ON_3dVector T, K;
    EvCurvature(t, p, T, K);
    return K;
}

bool ON_Curve::IsLinear(double tolerance) const {
    ON_NurbsCurve n;
    // n is an ON_NurbsCurve with its own IsLinear, which works on the control points, so the call
    // does not come back here.
    return GetNurbForm(n) > 0 && n.IsLinear(tolerance);
}

bool ON_Curve::IsPlanar(ON_Plane *plane, double tolerance) const {
    ON_NurbsCurve n;
    // The control points are tested instead of the curve, which lies within their hull when the
    // weights are positive. The test can therefore refuse a curve that is closer to the plane than
    // its control points are.
    if (GetNurbForm(n) <= 0 || n.CVCount() < 2) return false;
    ON_3dPointArray cv;
    for (int i = 0; i < n.CVCount(); ++i) {
        ON_3dPoint p;
        if (!n.GetCV(i, p)) return false;
        cv.Append(p);
    }
    // The frame: from the first point towards the farthest one, the normal from the point
    // farthest off that line.
    const ON_3dPoint o = cv[0];
    int far = 0;
    for (int i = 1; i < cv.Count(); ++i)
        if ((cv[i] - o).LengthSquared() > (cv[far] - o).LengthSquared()) far = i;
    // All control points coincide with the first, so there is no direction to build a plane from.
    if (far == 0) return false;
    const ON_3dVector x = (cv[far] - o).UnitVector();
    ON_3dVector normal;
    double best = 0.0;
    for (int i = 1; i < cv.Count(); ++i) {
        const ON_3dVector c = ON_CrossProduct(x, cv[i] - o);
        if (c.Length() > best) {
            best = c.Length();
            normal = c;
        }
    }
    // For points on one line any normal perpendicular to x will do, so a straight curve still
    // counts as planar.
    if (best <= ON_ZERO_TOLERANCE && !normal.PerpendicularTo(x)) return false;
    normal.Unitize();
    const ON_Plane fit(o, normal);
    if (!fit.IsValid()) return false;
    // The plane passes through the first control point and is not a best fit, so the deviation is
    // measured from there.
    for (int i = 0; i < cv.Count(); ++i)
        if (std::fabs(fit.DistanceTo(cv[i])) > tolerance) return false;
    if (plane) *plane = fit;
    return true;
}

// Returns the number of points, or 0 when the curve is neither a polyline nor a line curve. Both
// arrays are optional and are emptied in either case.
int ON_Curve::IsPolyline(ON_SimpleArray<ON_3dPoint> *pline_points, ON_SimpleArray<double> *pline_t) const {
    if (pline_points) pline_points->Empty();
    if (pline_t) pline_t->Empty();
    int count = 0;
    if (const auto *pl = ON_PolylineCurve::Cast(this)) {
        count = pl->PointCount();
        if (count < 2) return 0;
        for (int i = 0; i < count; ++i) {
            if (pline_points) pline_points->Append(pl->m_pline[i]);
            // When the parameters do not match the points in number, the point index serves as the
            // parameter: 0, 1, 2 and so on.
            if (pline_t) pline_t->Append(pl->m_t.Count() == count ? pl->m_t[i] : double(i));
        }
    } else if (const auto *lc = ON_LineCurve::Cast(this)) {
        count = 2;
        for (int i = 0; i < 2; ++i) {
            if (pline_points) pline_points->Append(lc->m_line[i]);
            if (pline_t) pline_t->Append(lc->m_t[i]);
        }
    }
    return count;
}

bool ON_Curve::IsClosed() const {
    ON_Interval d = Domain();
    if (!d.IsIncreasing()) return false;
    ON_3dPoint a = PointAtStart(), b = PointAtEnd();
    if (!a.IsValid() || a.DistanceTo(b) > ON_ZERO_TOLERANCE) return false;
    // A curve that never leaves its start is a point, not a closed curve.
    for (double s : {1.0 / 3.0, 0.5, 2.0 / 3.0})
        if (PointAt(d.ParameterAt(s)).DistanceTo(a) > ON_ZERO_TOLERANCE) return true;
    return false;
}

bool ON_Curve::IsPeriodic() const { return false; }
bool ON_Curve::SetStartPoint(ON_3dPoint) { return false; }
bool ON_Curve::SetEndPoint(ON_3dPoint) { return false; }

// With a null argument a new curve is made, and the caller owns it on success. On failure the
// unique_ptr frees it, while a curve supplied by the caller stays the caller's.
ON_NurbsCurve *ON_Curve::NurbsCurve(ON_NurbsCurve *nurbs_curve, double tolerance, const ON_Interval *subdomain) const {
    std::unique_ptr<ON_NurbsCurve> made;
    if (!nurbs_curve) {
        made = std::make_unique<ON_NurbsCurve>();
        nurbs_curve = made.get();
    }
    if (GetNurbForm(*nurbs_curve, tolerance, subdomain) < 1) return nullptr;
    // Gives up ownership of a new curve, which nurbs_curve still points to; it does nothing when
    // the caller supplied one.
    made.release();
    return nurbs_curve;
}

// ---- Curve arrays

ON_CurveArray::~ON_CurveArray() { Destroy(); }

// The array owns its curves, so a pointer stored here must not be deleted elsewhere. The base call
// needs its qualifier, or this method would call itself.
void ON_CurveArray::Destroy() {
    for (ON_Curve *c : *this) delete c;
    ON_SimpleArray<ON_Curve *>::Destroy();
}

bool ON_CurveArray::Duplicate(const ON_CurveArray &other) {
    // Copies are added after the curves already present. Null entries are kept, so that positions
    // within the copied run match the source.
    for (const ON_Curve *c : other) Append(c ? c->DuplicateCurve() : nullptr);
    return true;
}

bool ON_CurveArray::GetBoundingBox(ON_BoundingBox &bbox, bool grow) const {
    if (!grow) bbox.Destroy();
    // The box was cleared above if needed, so each curve can be asked to grow it. Null entries are
    // skipped.
    for (const ON_Curve *c : *this)
        if (c) c->GetBoundingBox(bbox, true);
    return bbox.IsValid();
}

// ---- Intersection events

ON_X_EVENT::ON_X_EVENT() {
    // Unset values let an unfilled event be told from a real one at the origin or at parameter 0.
    for (int i = 0; i < 2; ++i) {
        m_A[i] = ON_3dPoint::UnsetPoint;
        m_B[i] = ON_3dPoint::UnsetPoint;
        m_a[i] = ON_UNSET_VALUE;
    }
    for (double &b : m_b) b = ON_UNSET_VALUE;
}

void ON_X_EVENT::Dump(ON_TextLog &log) const {
    // The table is indexed by m_type, so its order must follow the values of the event type, with
    // csx_overlap last. A value above that is printed as unknown.
    static const char *const kTypeNames[] = {"no_x_event", "ccx_point", "ccx_overlap", "csx_point", "csx_overlap"};
    const char *name = m_type <= csx_overlap ? kTypeNames[m_type] : "unknown";
    log.Print("ON_X_EVENT: %s\n", name);
    log.PushIndent();
    if (IsPointEvent()) {
        log.Print("A: (%g, %g, %g) at %g\n", m_A[0].x, m_A[0].y, m_A[0].z, m_a[0]);
        // A csx_point event has two parameters on its B side, where the other point event has one.
        if (m_type == csx_point)
            log.Print("B: (%g, %g, %g) at (%g, %g)\n", m_B[0].x, m_B[0].y, m_B[0].z, m_b[0], m_b[1]);
        else
            log.Print("B: (%g, %g, %g) at %g\n", m_B[0].x, m_B[0].y, m_B[0].z, m_b[0]);
    } else if (IsOverlapEvent()) {
        log.Print("A: (%g, %g, %g) to (%g, %g, %g) over [%g, %g]\n", m_A[0].x, m_A[0].y, m_A[0].z, m_A[1].x,
                  m_A[1].y, m_A[1].z, m_a[0], m_a[1]);
        log.Print("B: (%g, %g, %g) to (%g, %g, %g) over [%g, %g]\n", m_B[0].x, m_B[0].y, m_B[0].z, m_B[1].x,
                  m_B[1].y, m_B[1].z, m_b[0], m_b[1]);
    }
    log.PopIndent();
}
