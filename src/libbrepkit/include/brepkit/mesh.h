#pragma once
// Polygon meshes of triangles and quads over single-precision vertices, point objects and
// instance references.
#include <brepkit/archive.h>
#include <brepkit/array.h>
#include <brepkit/object.h>
#include <brepkit/point.h>
#include <brepkit/xform.h>

/// A point of three floats.
struct BK_EXPORT ON_3fPoint {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    ON_3fPoint() = default;
    ON_3fPoint(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    explicit ON_3fPoint(const ON_3dPoint &p)
        : x(static_cast<float>(p.x)), y(static_cast<float>(p.y)), z(static_cast<float>(p.z)) {}
    bool operator==(const ON_3fPoint &o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const ON_3fPoint &o) const { return !(*this == o); }
};

/// A vector of three floats.
struct BK_EXPORT ON_3fVector {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    ON_3fVector() = default;
    ON_3fVector(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    bool operator==(const ON_3fVector &o) const { return x == o.x && y == o.y && z == o.z; }
    /// Scales to length 1; false (unchanged) for a zero vector.
    bool Unitize();
};

/// A face of a mesh: four vertex indices; a triangle repeats its third index in the fourth.
struct BK_EXPORT ON_MeshFace {
    int vi[4] = {0, 0, 0, 0};
    bool IsTriangle() const { return vi[2] == vi[3]; }
    bool IsQuad() const { return vi[2] != vi[3]; }
    /// True when every index is below the vertex count and no two corners coincide.
    bool IsValid(int mesh_vertex_count) const;
};

/// A mesh of triangles and quads. The face normals, vertex normals and texture coordinates are
/// optional: each array is either empty or holds one entry per face or per vertex.
class BK_EXPORT ON_Mesh : public ON_Geometry {
public:
    static const ON_ClassId m_ON_Mesh_class_id;
    const ON_ClassId *ClassId() const override;
    static ON_Mesh *Cast(ON_Object *p);
    static const ON_Mesh *Cast(const ON_Object *p);

    ON_Mesh() = default;
    ON::object_type ObjectType() const override { return ON::mesh_object; }
    ON_Object *DuplicateObject() const override { return new ON_Mesh(*this); }
    bool IsValid(ON_TextLog *text_log = nullptr) const override;
    void Dump(ON_TextLog &text_log) const override;
    bool GetBBox(double *boxmin, double *boxmax, bool bGrowBox = false) const override;
    bool Transform(const ON_Xform &xform) override;

    int VertexCount() const { return m_V.Count(); }
    int FaceCount() const { return m_F.Count(); }
    int TriangleCount() const;
    int QuadCount() const;
    bool HasFaceNormals() const { return m_FN.Count() > 0 && m_FN.Count() == m_F.Count(); }
    bool HasVertexNormals() const { return m_N.Count() > 0 && m_N.Count() == m_V.Count(); }
    bool HasTextureCoordinates() const { return m_T.Count() > 0 && m_T.Count() == m_V.Count(); }

    bool SetVertex(int vertex_index, const ON_3dPoint &p);
    bool SetTriangle(int face_index, int a, int b, int c);
    bool SetQuad(int face_index, int a, int b, int c, int d);
    /// Computes the face normals from the corners (a quad's from its diagonals).
    bool ComputeFaceNormals();
    /// Scales every face normal to length 1.
    bool UnitizeFaceNormals();

    /// Splits every quad along its shorter diagonal into two triangles; the split faces follow
    /// the others. The face normals are recomputed when the mesh had them.
    bool ConvertQuadsToTriangles();
    /// Makes vertices of equal location (and, unless ignored, equal normal and texture
    /// coordinates) into one, renumbering the faces. False when nothing changed.
    bool CombineIdenticalVertices(bool bIgnoreVertexNormals = false, bool bIgnoreTextureCoordinates = false);
    /// Drops faces that are not valid, vertices that no face uses and optional arrays of the
    /// wrong size (their entries follow the faces and vertices kept).
    bool Compact();

    /// Every edge is used by at most two faces.
    bool IsManifold() const;
    /// Every edge is used by exactly two faces.
    bool IsClosed() const;
    /// Faces sharing an edge traverse it in opposite directions.
    bool IsOriented() const;
    /// Closed, manifold and oriented.
    bool IsSolid() const;
    /// +1 for a solid of positive signed volume (outward faces), -1 for negative, 0 when the mesh
    /// is not a solid.
    int SolidOrientation() const;

    ON_SimpleArray<ON_3fPoint> m_V;
    ON_SimpleArray<ON_MeshFace> m_F;
    ON_SimpleArray<ON_3fVector> m_N;
    ON_SimpleArray<ON_3fVector> m_FN;
    ON_SimpleArray<ON_2dPoint> m_T;

private:
    // Uses of each edge: (smaller, larger) vertex index -> count and the signed direction sum.
    struct EdgeUse {
        int count = 0;
        int direction = 0;
    };
    void EdgeUses(std::vector<std::pair<std::pair<int, int>, EdgeUse>> &uses) const;
};

/// A single point as an object of a model.
class BK_EXPORT ON_Point : public ON_Geometry {
public:
    static const ON_ClassId m_ON_Point_class_id;
    const ON_ClassId *ClassId() const override;
    static ON_Point *Cast(ON_Object *p);
    static const ON_Point *Cast(const ON_Object *p);

    ON_Point() = default;
    explicit ON_Point(const ON_3dPoint &p) : point(p) {}
    ON::object_type ObjectType() const override { return ON::point_object; }
    ON_Object *DuplicateObject() const override { return new ON_Point(*this); }
    bool IsValid(ON_TextLog *text_log = nullptr) const override;
    void Dump(ON_TextLog &text_log) const override;
    bool GetBBox(double *boxmin, double *boxmax, bool bGrowBox = false) const override;
    bool Transform(const ON_Xform &xform) override;

    ON_3dPoint point{0.0, 0.0, 0.0};
};

/// A placement of an instance definition: the definition's identifier and the transform that
/// takes its geometry into the model.
class BK_EXPORT ON_InstanceRef : public ON_Geometry {
public:
    static const ON_ClassId m_ON_InstanceRef_class_id;
    const ON_ClassId *ClassId() const override;
    static ON_InstanceRef *Cast(ON_Object *p);
    static const ON_InstanceRef *Cast(const ON_Object *p);

    ON_InstanceRef();
    ON::object_type ObjectType() const override { return ON::instance_reference; }
    ON_Object *DuplicateObject() const override { return new ON_InstanceRef(*this); }
    bool IsValid(ON_TextLog *text_log = nullptr) const override;
    bool Transform(const ON_Xform &xform) override;

    ON_UUID m_instance_definition_uuid;
    ON_Xform m_xform;
};
