#pragma once
// Run-time class information, the base of every object and the base of geometry.
#include <brepkit/bounding_box.h>

class ON_Brep;
class ON_TextLog;
class ON_Xform;

/// The run-time class of an object: its name and the class it derives from.
class BK_EXPORT ON_ClassId {
public:
    ON_ClassId(const char *class_name, const ON_ClassId *base_class);
    const char *ClassName() const { return name_; }
    const ON_ClassId *BaseClass() const { return base_; }
    /// True when this class is the other one or derives from it.
    bool IsDerivedFrom(const ON_ClassId *other) const;

private:
    const char *name_;
    const ON_ClassId *base_;
};

/// Base of all toolkit objects: run-time class, type code, validity and a text dump.
class BK_EXPORT ON_Object {
public:
    static const ON_ClassId m_ON_Object_class_id;

    ON_Object() = default;
    ON_Object(const ON_Object &) = default;
    ON_Object &operator=(const ON_Object &) = default;
    virtual ~ON_Object();

    virtual const ON_ClassId *ClassId() const;
    /// True when the object's class is the given one or derives from it.
    bool IsKindOf(const ON_ClassId *class_id) const;
    virtual ON::object_type ObjectType() const;
    /// A copy of the same dynamic type, owned by the caller (null when the class cannot copy).
    virtual ON_Object *DuplicateObject() const;
    /// Checks the object; problems are described in the log when one is given.
    virtual bool IsValid(ON_TextLog *text_log = nullptr) const;
    /// Writes a description; its first line names the class.
    virtual void Dump(ON_TextLog &text_log) const;
};

/// Base of geometric objects: dimension, bounding box and transformation.
class BK_EXPORT ON_Geometry : public ON_Object {
public:
    static const ON_ClassId m_ON_Geometry_class_id;
    const ON_ClassId *ClassId() const override;

    /// Number of coordinates of the object's points (2 or 3).
    virtual int Dimension() const;
    /// Writes the box corners (Dimension() values each), growing an existing box when asked.
    virtual bool GetBBox(double *boxmin, double *boxmax, bool bGrowBox = false) const;
    /// Sets (or grows) the box; false when the object has no box.
    bool GetBoundingBox(ON_BoundingBox &bbox, bool bGrowBox = false) const;
    bool GetBoundingBox(ON_3dPoint &boxmin, ON_3dPoint &boxmax, bool bGrowBox = false) const;
    ON_BoundingBox BoundingBox() const;
    /// Applies the transform; false when the object cannot take it.
    virtual bool Transform(const ON_Xform &xform);
    bool Translate(const ON_3dVector &delta);
    bool Rotate(double angle_radians, const ON_3dVector &axis, const ON_3dPoint &center);
    bool Scale(double scale_factor);
    /// True when the object can be given as a B-rep.
    virtual bool HasBrepForm() const;
    /// The object as a B-rep: filled into the given one (emptied first) or a new one owned by the
    /// caller; null when the object has no B-rep form.
    virtual ON_Brep *BrepForm(ON_Brep *brep = nullptr) const;
};
