#pragma once
// Profiles extruded along a line.
#include <brepkit/line.h>
#include <brepkit/array.h>
#include <brepkit/surface.h>

class ON_NurbsCurve;

/// A planar profile swept along a straight path. The profile is a 2D curve in the plane at the
/// path's start whose normal is the path direction and whose y axis is the up direction (made
/// perpendicular to the path). Direction 0 is the profile's parameter, direction 1 the path
/// parameter over m_t (mapped linearly onto the path). The extrusion owns its profile.
class BK_EXPORT ON_Extrusion : public ON_Surface {
public:
    static const ON_ClassId m_ON_Extrusion_class_id;
    const ON_ClassId *ClassId() const override;
    static ON_Extrusion *Cast(ON_Object *p);
    static const ON_Extrusion *Cast(const ON_Object *p);

    ON_Extrusion() = default;
    ON_Extrusion(const ON_Extrusion &other);
    ON_Extrusion &operator=(const ON_Extrusion &other);
    ~ON_Extrusion() override;
    void Destroy();

    /// Sets the path and the up direction; false for a degenerate path or an up direction
    /// parallel to it.
    bool SetPathAndUp(const ON_3dPoint &A, const ON_3dPoint &B, const ON_3dVector &up);
    /// Takes ownership of the 2D profile curve; false (and the curve deleted) for a null curve.
    bool SetOuterProfile(ON_Curve *outer_profile, bool bCap = false);
    const ON_Curve *Profile() const { return m_profile; }
    /// The profile's plane at the path's start.
    ON_Plane ProfilePlane() const;
    ON_3dPoint PathStart() const { return m_path.from; }
    ON_3dPoint PathEnd() const { return m_path.to; }

    ON::object_type ObjectType() const override { return ON::extrusion_object; }
    ON_Surface *DuplicateSurface() const override { return new ON_Extrusion(*this); }
    bool IsValid(ON_TextLog *text_log = nullptr) const override;
    void Dump(ON_TextLog &text_log) const override;
    bool Transform(const ON_Xform &xform) override;

    ON_Interval Domain(int dir) const override;
    bool SetDomain(int dir, double t0, double t1) override;
    int SpanCount(int dir) const override;
    bool GetSpanVector(int dir, double *span_vector) const override;
    int Degree(int dir) const override;
    bool Evaluate(double u, double v, int der_count, int v_stride, double *value, int quadrant = 0,
                  int *hint = nullptr) const override;
    bool IsClosed(int dir) const override;
    bool IsSingular(int side) const override { (void)side; return false; }
    bool Trim(int dir, const ON_Interval &domain) override;
    int GetNurbForm(ON_NurbsSurface &nurbs_surface, double tolerance = 0.0) const override;
    /// The side face alone; for a capped extrusion of a closed profile the closed solid of the
    /// side and both end caps, turned outward; with inner profiles their sides too, and caps
    /// holed by them.
    ON_Brep *BrepForm(ON_Brep *brep = nullptr) const override;
    /// IsoCurve(0, c) is the profile placed at path parameter c, IsoCurve(1, c) the straight
    /// ruling through the profile's point at c.
    ON_Curve *IsoCurve(int dir, double c) const override;
    /// The profile's NURBS form placed in its plane at the path's start; 0 when the extrusion is
    /// not valid.
    int PlacedProfile(ON_NurbsCurve &placed) const;
    /// The profiles, outer first: m_profile itself, or the segments of the poly curve that holds
    /// m_profile_count profiles. False when they are not there.
    bool GetProfiles(ON_SimpleArray<const ON_Curve *> &profiles) const;

    ON_Line m_path{ON_3dPoint(0.0, 0.0, 0.0), ON_3dPoint(0.0, 0.0, 1.0)};
    ON_Interval m_t{0.0, 1.0};
    ON_3dVector m_up{0.0, 1.0, 0.0};
    ON_Curve *m_profile = nullptr;
    /// Closed profiles held: with more than one, m_profile is a poly curve whose first segment is
    /// the outer profile and the others the holes.
    int m_profile_count = 1;
    bool m_bCap = false;
};
