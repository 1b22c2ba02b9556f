#pragma once
// Tensor-product NURBS and Bézier surfaces.
#include <brepkit/surface.h>

class ON_BezierSurface;

/// A NURBS surface of the given dimension, orders k0 × k1 and n0 × n1 control points.
///
/// Each direction keeps the curves' knot convention: n + k − 2 knots, domain [knot[k−2],
/// knot[n−1]], span i over [knot[k−2+i], knot[k−1+i]]. Control point (i, j) (i along u) starts at
/// m_cv + i·m_cv_stride[0] + j·m_cv_stride[1]; rational points are homogeneous (w·P, w).
class BK_EXPORT ON_NurbsSurface : public ON_Surface {
public:
    static const ON_ClassId m_ON_NurbsSurface_class_id;
    const ON_ClassId *ClassId() const override;

    static ON_NurbsSurface *Cast(ON_Object *p);
    static const ON_NurbsSurface *Cast(const ON_Object *p);
    /// A new empty surface owned by the caller.
    static ON_NurbsSurface *New();
    static ON_NurbsSurface *New(const ON_NurbsSurface &other);
    /// A new surface with zero control points and knots; null for bad sizes.
    static ON_NurbsSurface *New(int dimension, bool bIsRational, int order0, int order1, int cv_count0,
                                int cv_count1);

    ON_NurbsSurface();
    ON_NurbsSurface(int dimension, bool bIsRational, int order0, int order1, int cv_count0, int cv_count1);
    ON_NurbsSurface(const ON_NurbsSurface &other);
    ON_NurbsSurface &operator=(const ON_NurbsSurface &other);
    ~ON_NurbsSurface() override;

    /// Sizes the surface; control points and knots become zero. False (and empty) for dimension
    /// < 1, an order < 2 or fewer points than the order.
    bool Create(int dimension, bool bIsRational, int order0, int order1, int cv_count0, int cv_count1);
    void Destroy();

    /// The ruled surface between two curves: u runs along the curves over the first curve's
    /// domain (or the subdomains given), v from curve A (v = 0) to curve B (v = 1), order 2.
    bool CreateRuledSurface(const ON_Curve &curveA, const ON_Curve &curveB,
                            const ON_Interval *curveA_domain = nullptr, const ON_Interval *curveB_domain = nullptr);

    ON_Surface *DuplicateSurface() const override { return new ON_NurbsSurface(*this); }
    bool IsValid(ON_TextLog *text_log = nullptr) const override;
    void Dump(ON_TextLog &text_log) const override;
    int Dimension() const override { return m_dim; }
    bool GetBBox(double *boxmin, double *boxmax, bool bGrowBox = false) const override;
    bool Transform(const ON_Xform &xform) override;

    ON_Interval Domain(int dir) const override;
    bool SetDomain(int dir, double t0, double t1) override;
    int SpanCount(int dir) const override;
    bool GetSpanVector(int dir, double *span_vector) const override;
    int Degree(int dir) const override;
    bool Evaluate(double u, double v, int der_count, int v_stride, double *value, int quadrant = 0,
                  int *hint = nullptr) const override;
    bool IsClosed(int dir) const override;
    bool IsSingular(int side) const override;
    ON_Curve *IsoCurve(int dir, double c) const override;
    bool Trim(int dir, const ON_Interval &domain) override;
    bool Split(int dir, double c, ON_Surface *&west_or_south_side, ON_Surface *&east_or_north_side) const override;
    int GetNurbForm(ON_NurbsSurface &nurbs_surface, double tolerance = 0.0) const override;

    bool IsRational() const { return m_is_rat != 0; }
    int Order(int dir) const;
    int CVCount(int dir) const;
    int CVCount() const { return m_cv_count[0] * m_cv_count[1]; }
    int KnotCount(int dir) const;
    int CVSize() const { return m_dim + (m_is_rat ? 1 : 0); }
    /// Knot i of the direction; the unset value out of range.
    double Knot(int dir, int knot_index) const;
    bool SetKnot(int dir, int knot_index, double knot_value);
    const double *Knot(int dir) const { return dir == 0 || dir == 1 ? m_knot[dir] : nullptr; }
    int KnotMultiplicity(int dir, int knot_index) const;
    /// Control point (i, j) as stored; null out of range.
    double *CV(int i, int j);
    const double *CV(int i, int j) const;
    bool GetCV(int i, int j, ON_3dPoint &point) const;
    bool GetCV(int i, int j, ON_4dPoint &point) const;
    /// Sets the Euclidean point; a rational surface's point gets weight 1.
    bool SetCV(int i, int j, const ON_3dPoint &point);
    /// Stores the homogeneous point as given (a non-rational surface takes x/w, y/w, z/w).
    bool SetCV(int i, int j, const ON_4dPoint &point);
    double Weight(int i, int j) const;
    /// Sets the stored weight alone; makes the surface rational when it is not 1.
    bool SetWeight(int i, int j, double weight);
    bool MakeRational();
    bool MakeNonRational();
    /// Knots of the direction: k − 1 zeros, then delta, 2·delta, …, k − 1 copies of the end.
    bool MakeClampedUniformKnotVector(int dir, double delta = 1.0);
    bool IsClamped(int dir, int end = 2) const;
    /// Inserts the knot in the direction until its multiplicity is knot_multiplicity.
    bool InsertKnot(int dir, double knot_value, int knot_multiplicity = 1);
    /// Raises the degree of the direction without changing the surface.
    bool IncreaseDegree(int dir, int desired_degree);
    /// The Bézier form of span (i, j) (0 <= i <= n0 − k0, 0 <= j <= n1 − k1, neither empty);
    /// false otherwise.
    bool ConvertSpanToBezier(int span_index0, int span_index1, ON_BezierSurface &bezier_surface) const;
    bool ZeroCVs();

    int m_dim = 0;
    int m_is_rat = 0;
    int m_order[2] = {0, 0};
    int m_cv_count[2] = {0, 0};
    int m_knot_capacity[2] = {0, 0};
    double *m_knot[2] = {nullptr, nullptr};
    int m_cv_stride[2] = {0, 0};
    int m_cv_capacity = 0;
    double *m_cv = nullptr;
};

/// A control net seen through strides: a NURBS surface's, or the rows of a split held elsewhere.
struct ON_NurbsNetView {
    int dim = 0, cs = 0;  ///< dimension, and numbers per control point
    int order[2] = {0, 0}, count[2] = {0, 0};
    const double *knot[2] = {nullptr, nullptr};
    const double *cv = nullptr;
    size_t stride[2] = {0, 0};  ///< numbers from one control point to the next along each direction
};

/// Whether the rows of the net along dir, taken as one curve, pass the NURBS curve's validity
/// test: knots that are numbers, never decrease, bound a domain and repeat at most the degree
/// times, and control points that are numbers. With bounded given, control points already known
/// to be numbers below 1e300 in size (*bounded set) are not looked at again; otherwise *bounded
/// tells whether they are.
BK_EXPORT bool ON_NurbsRowsValid(const ON_NurbsNetView &net, int dir, bool *bounded = nullptr);

/// A (rational) Bézier surface over [0, 1] × [0, 1]. An order may be 1 (the surface is then
/// constant in that direction); its NURBS form raises such a direction to order 2.
class BK_EXPORT ON_BezierSurface {
public:
    ON_BezierSurface();
    ON_BezierSurface(int dimension, bool bIsRational, int order0, int order1);
    ON_BezierSurface(const ON_BezierSurface &other);
    ON_BezierSurface &operator=(const ON_BezierSurface &other);
    virtual ~ON_BezierSurface();

    /// Sizes the surface with zero control points; false for dimension < 1 or an order < 1.
    bool Create(int dimension, bool bIsRational, int order0, int order1);
    void Destroy();
    bool IsValid() const;
    /// Writes a description; its first line names the class.
    void Dump(ON_TextLog &text_log) const;

    int Dimension() const { return m_dim; }
    bool IsRational() const { return m_is_rat != 0; }
    int Order(int dir) const { return dir == 0 || dir == 1 ? m_order[dir] : 0; }
    int Degree(int dir) const { return Order(dir) - 1; }
    int CVSize() const { return m_dim + (m_is_rat ? 1 : 0); }
    ON_Interval Domain(int dir) const;
    double *CV(int i, int j);
    const double *CV(int i, int j) const;
    bool GetCV(int i, int j, ON_3dPoint &point) const;
    bool GetCV(int i, int j, ON_4dPoint &point) const;
    bool SetCV(int i, int j, const ON_3dPoint &point);
    bool SetCV(int i, int j, const ON_4dPoint &point);
    double Weight(int i, int j) const;
    bool SetWeight(int i, int j, double weight);
    bool MakeRational();

    /// Point and partial derivatives, in the order of ON_Surface::Evaluate.
    bool Evaluate(double s, double t, int der_count, int v_stride, double *value) const;
    ON_3dPoint PointAt(double s, double t) const;
    ON_BoundingBox BoundingBox() const;
    bool GetBoundingBox(ON_BoundingBox &bbox, bool bGrowBox = false) const;
    bool Transform(const ON_Xform &xform);
    /// The NURBS form over [0, 1]²; returns 1, or 0 on failure.
    int GetNurbForm(ON_NurbsSurface &nurbs_surface) const;

    int m_dim = 0;
    int m_is_rat = 0;
    int m_order[2] = {0, 0};
    int m_cv_stride[2] = {0, 0};
    int m_cv_capacity = 0;
    double *m_cv = nullptr;
};
