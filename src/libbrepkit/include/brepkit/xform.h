#pragma once
// 4x4 transforms and general dense matrices.
#include <brepkit/point.h>

class ON_Plane;

/// A 4x4 transform acting on column vectors: p' = M·(p, 1). Translation lives in
/// m_xform[0][3], m_xform[1][3], m_xform[2][3], so sixteen doubles read row by row (a mat_t)
/// give the same transform.
class BK_EXPORT ON_Xform {
public:
    double m_xform[4][4];

    /// The identity.
    ON_Xform();
    /// diag(d, d, d, 1).
    explicit ON_Xform(double d);
    /// Sixteen values, row by row.
    explicit ON_Xform(const double m[16]);
    explicit ON_Xform(const double m[4][4]);

    static const ON_Xform IdentityTransformation;
    static const ON_Xform ZeroTransformation;

    double *operator[](int i) { return m_xform[i]; }
    const double *operator[](int i) const { return m_xform[i]; }
    ON_Xform operator*(const ON_Xform &rhs) const;
    /// Transforms a point with the projective division.
    ON_3dPoint operator*(const ON_3dPoint &p) const;
    ON_4dPoint operator*(const ON_4dPoint &p) const;
    /// Transforms a vector (no translation).
    ON_3dVector operator*(const ON_3dVector &v) const;
    bool operator==(const ON_Xform &o) const;
    bool operator!=(const ON_Xform &o) const { return !(*this == o); }

    void Identity();
    void Zero();
    /// diag(d, d, d, 1).
    void Diagonal(double d);
    /// True when every entry is within tolerance of the identity's.
    bool IsIdentity(double zero_tolerance = 0.0) const;
    bool IsValid() const;
    double Determinant() const;
    /// Inverts in place; false (unchanged) when singular.
    bool Invert(double *pivot = nullptr);
    ON_Xform Inverse(double *pivot = nullptr) const;
    void Transpose();

    static ON_Xform TranslationTransformation(const ON_3dVector &delta);
    static ON_Xform TranslationTransformation(double dx, double dy, double dz);
    static ON_Xform DiagonalTransformation(double d);
    static ON_Xform ScaleTransformation(const ON_3dPoint &fixed_point, double scale_factor);
    /// Rotation by angle (radians, right-handed) about the axis through center.
    static ON_Xform RotationTransformation(double angle, const ON_3dVector &axis, const ON_3dPoint &center);
    static ON_Xform MirrorTransformation(const ON_3dPoint &point_on_plane, const ON_3dVector &normal);

    void Rotation(double angle, const ON_3dVector &axis, const ON_3dPoint &center);
    void Rotation(double sin_angle, double cos_angle, const ON_3dVector &axis, const ON_3dPoint &center);
    /// The change of basis that takes plane0's frame to plane1's.
    void Rotation(const ON_Plane &plane0, const ON_Plane &plane1);
    void Translation(const ON_3dVector &delta);
    void Scale(double x_scale, double y_scale, double z_scale);
    void Mirror(const ON_3dPoint &point_on_plane, const ON_3dVector &normal);
};

/// A dense row-major matrix of doubles of any size.
class BK_EXPORT ON_Matrix {
public:
    ON_Matrix();
    ON_Matrix(int row_count, int col_count);
    ON_Matrix(const ON_Matrix &other);
    ON_Matrix &operator=(const ON_Matrix &other);
    ~ON_Matrix();

    /// Resizes (entries become 0); false for a negative size.
    bool Create(int row_count, int col_count);
    void Destroy();
    int RowCount() const { return m_row_count; }
    int ColCount() const { return m_col_count; }
    bool IsSquare() const { return m_row_count == m_col_count && m_row_count > 0; }
    /// Row i; null for a row out of range.
    double *operator[](int i);
    const double *operator[](int i) const;
    void Zero();
    /// The identity on the diagonal (square part), zero elsewhere.
    void SetDiagonal(double d);
    bool Transpose();
    /// this = a·b; false when the sizes do not agree.
    bool Multiply(const ON_Matrix &a, const ON_Matrix &b);
    /// Inverts a square matrix in place by Gauss-Jordan elimination with full pivoting; false
    /// (unchanged) when a pivot's magnitude is not above zero_tolerance.
    bool Invert(double zero_tolerance);
    /// Invert for the n x n matrix held row by row at m, which need not be an ON_Matrix (a small
    /// one on the caller's stack, say).
    static bool InvertRows(double *m, int n, double zero_tolerance);

private:
    int m_row_count = 0;
    int m_col_count = 0;
    double *m_a = nullptr;
};
