#pragma once
// Points and vectors in two, three and four (homogeneous) dimensions.
#include <brepkit/defines.h>

class ON_2dVector;
class ON_3dVector;
class ON_4dPoint;
class ON_Xform;

/// A point of the plane.
class BK_EXPORT ON_2dPoint {
public:
    double x = 0.0, y = 0.0;

    ON_2dPoint() = default;
    ON_2dPoint(double x_, double y_) : x(x_), y(y_) {}
    /// The first two of two coordinates.
    explicit ON_2dPoint(const double *p) : x(p[0]), y(p[1]) {}

    static const ON_2dPoint Origin;
    static const ON_2dPoint UnsetPoint;

    double &operator[](int i) { return i == 0 ? x : y; }
    double operator[](int i) const { return i == 0 ? x : y; }
    operator const double *() const { return &x; }

    ON_2dPoint operator+(const ON_2dVector &v) const;
    ON_2dPoint operator-(const ON_2dVector &v) const;
    ON_2dVector operator-(const ON_2dPoint &p) const;
    ON_2dPoint operator+(const ON_2dPoint &p) const { return {x + p.x, y + p.y}; }
    ON_2dPoint operator*(double s) const { return {x * s, y * s}; }
    ON_2dPoint operator/(double s) const { return {x / s, y / s}; }
    bool operator==(const ON_2dPoint &p) const { return x == p.x && y == p.y; }
    bool operator!=(const ON_2dPoint &p) const { return !(*this == p); }

    /// Distance to another point.
    double DistanceTo(const ON_2dPoint &p) const;
    /// True when every coordinate is a valid number.
    bool IsValid() const;
    /// True when some coordinate holds the unset value.
    bool IsUnset() const;
    void Set(double x_, double y_) { x = x_; y = y_; }
};

/// A point of space.
class BK_EXPORT ON_3dPoint {
public:
    double x = 0.0, y = 0.0, z = 0.0;

    ON_3dPoint() = default;
    ON_3dPoint(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    /// The point of three coordinates, as a point_t holds them.
    explicit ON_3dPoint(const double *p) : x(p[0]), y(p[1]), z(p[2]) {}
    /// The point (x, y, 0).
    ON_3dPoint(const ON_2dPoint &p) : x(p.x), y(p.y), z(0.0) {}
    explicit ON_3dPoint(const ON_3dVector &v);
    /// The Euclidean point of a homogeneous one (divided by w unless w is 0 or 1).
    explicit ON_3dPoint(const ON_4dPoint &p);

    static const ON_3dPoint Origin;
    static const ON_3dPoint UnsetPoint;

    double &operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    operator const double *() const { return &x; }
    operator double *() { return &x; }

    ON_3dPoint operator+(const ON_3dVector &v) const;
    ON_3dPoint operator-(const ON_3dVector &v) const;
    ON_3dVector operator-(const ON_3dPoint &p) const;
    ON_3dPoint operator+(const ON_3dPoint &p) const { return {x + p.x, y + p.y, z + p.z}; }
    ON_3dPoint operator*(double s) const { return {x * s, y * s, z * s}; }
    ON_3dPoint operator/(double s) const { return {x / s, y / s, z / s}; }
    ON_3dPoint &operator+=(const ON_3dVector &v);
    ON_3dPoint &operator-=(const ON_3dVector &v);
    ON_3dPoint &operator+=(const ON_3dPoint &p) { x += p.x; y += p.y; z += p.z; return *this; }
    ON_3dPoint &operator*=(double s) { x *= s; y *= s; z *= s; return *this; }
    ON_3dPoint &operator/=(double s) { x /= s; y /= s; z /= s; return *this; }
    bool operator==(const ON_3dPoint &p) const { return x == p.x && y == p.y && z == p.z; }
    bool operator!=(const ON_3dPoint &p) const { return !(*this == p); }

    /// Distance to another point.
    double DistanceTo(const ON_3dPoint &p) const;
    /// Largest absolute coordinate.
    double MaximumCoordinate() const;
    bool IsValid() const;
    bool IsUnset() const;
    void Set(double x_, double y_, double z_) { x = x_; y = y_; z = z_; }
    /// Applies a transform, with the projective division.
    void Transform(const ON_Xform &xform);
};

BK_EXPORT ON_3dPoint operator*(double s, const ON_3dPoint &p);

/// A homogeneous point (w·P, w).
class BK_EXPORT ON_4dPoint {
public:
    double x = 0.0, y = 0.0, z = 0.0, w = 1.0;

    ON_4dPoint() = default;
    ON_4dPoint(double x_, double y_, double z_, double w_) : x(x_), y(y_), z(z_), w(w_) {}
    /// The point (x, y, z, 1).
    ON_4dPoint(const ON_3dPoint &p) : x(p.x), y(p.y), z(p.z), w(1.0) {}

    double &operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    bool operator==(const ON_4dPoint &p) const { return x == p.x && y == p.y && z == p.z && w == p.w; }
    bool operator!=(const ON_4dPoint &p) const { return !(*this == p); }
    bool IsValid() const;
    void Transform(const ON_Xform &xform);
};

/// A vector of the plane.
class BK_EXPORT ON_2dVector {
public:
    double x = 0.0, y = 0.0;

    ON_2dVector() = default;
    ON_2dVector(double x_, double y_) : x(x_), y(y_) {}
    explicit ON_2dVector(const ON_2dPoint &p) : x(p.x), y(p.y) {}

    static const ON_2dVector ZeroVector;

    double operator[](int i) const { return i == 0 ? x : y; }
    double &operator[](int i) { return i == 0 ? x : y; }
    ON_2dVector operator+(const ON_2dVector &v) const { return {x + v.x, y + v.y}; }
    ON_2dVector operator-(const ON_2dVector &v) const { return {x - v.x, y - v.y}; }
    ON_2dVector operator-() const { return {-x, -y}; }
    ON_2dVector operator*(double s) const { return {x * s, y * s}; }
    double operator*(const ON_2dVector &v) const { return x * v.x + y * v.y; }
    double Length() const;
    bool Unitize();
    bool IsZero() const { return x == 0.0 && y == 0.0; }
};

/// A vector of space.
class BK_EXPORT ON_3dVector {
public:
    double x = 0.0, y = 0.0, z = 0.0;

    ON_3dVector() = default;
    ON_3dVector(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    /// The vector of three coordinates, as a vect_t holds them.
    explicit ON_3dVector(const double *v) : x(v[0]), y(v[1]), z(v[2]) {}
    explicit ON_3dVector(const ON_3dPoint &p) : x(p.x), y(p.y), z(p.z) {}
    ON_3dVector(const ON_2dVector &v) : x(v.x), y(v.y), z(0.0) {}

    static const ON_3dVector ZeroVector;
    static const ON_3dVector XAxis;
    static const ON_3dVector YAxis;
    static const ON_3dVector ZAxis;
    static const ON_3dVector UnsetVector;

    double &operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    operator const double *() const { return &x; }

    ON_3dVector operator+(const ON_3dVector &v) const { return {x + v.x, y + v.y, z + v.z}; }
    ON_3dVector operator-(const ON_3dVector &v) const { return {x - v.x, y - v.y, z - v.z}; }
    ON_3dVector operator-() const { return {-x, -y, -z}; }
    ON_3dVector operator*(double s) const { return {x * s, y * s, z * s}; }
    ON_3dVector operator/(double s) const { return {x / s, y / s, z / s}; }
    /// Dot product.
    double operator*(const ON_3dVector &v) const { return x * v.x + y * v.y + z * v.z; }
    ON_3dVector &operator+=(const ON_3dVector &v) { x += v.x; y += v.y; z += v.z; return *this; }
    ON_3dVector &operator-=(const ON_3dVector &v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    ON_3dVector &operator*=(double s) { x *= s; y *= s; z *= s; return *this; }
    ON_3dVector &operator/=(double s) { x /= s; y /= s; z /= s; return *this; }
    bool operator==(const ON_3dVector &v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const ON_3dVector &v) const { return !(*this == v); }

    double Length() const;
    double LengthSquared() const { return x * x + y * y + z * z; }
    /// Scales to length 1; false (unchanged) for a zero or invalid vector.
    bool Unitize();
    /// The vector scaled to length 1, or the zero vector when that fails.
    ON_3dVector UnitVector() const;
    void Reverse() { x = -x; y = -y; z = -z; }
    bool IsZero() const { return x == 0.0 && y == 0.0 && z == 0.0; }
    bool IsTiny(double tiny_tol = ON_ZERO_TOLERANCE) const;
    bool IsUnitVector() const;
    bool IsValid() const;
    bool IsUnset() const;
    /// 1 when parallel, -1 when antiparallel within angle_tolerance (radians), 0 otherwise
    /// (also 0 when either vector is zero).
    int IsParallelTo(const ON_3dVector &v, double angle_tolerance = ON_DEFAULT_ANGLE_TOLERANCE) const;
    /// True when the angle between the vectors is within angle_tolerance of 90 degrees.
    bool IsPerpendicularTo(const ON_3dVector &v, double angle_tolerance = ON_DEFAULT_ANGLE_TOLERANCE) const;
    /// Makes this a unit vector perpendicular to v: (-v.y, v.x, 0) or (v.z, 0, -v.x), whichever
    /// is longer before unitizing (so the z axis gives the x axis). False when v is zero.
    bool PerpendicularTo(const ON_3dVector &v);
    void Set(double x_, double y_, double z_) { x = x_; y = y_; z = z_; }
    void Transform(const ON_Xform &xform);
};

BK_EXPORT ON_3dVector operator*(double s, const ON_3dVector &v);
/// Cross product.
BK_EXPORT ON_3dVector ON_CrossProduct(const ON_3dVector &a, const ON_3dVector &b);
/// Dot product.
BK_EXPORT double ON_DotProduct(const ON_3dVector &a, const ON_3dVector &b);
