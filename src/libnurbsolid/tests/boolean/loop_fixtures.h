#pragma once
// 2D loops of the loop tests: polygons of lines and circles in the plane, owned by a holder that
// deletes their curves, and the signed area a loop encloses.
#include <nurbsolid/loop2d.h>

#include <brepkit/brepkit.h>

#include <cmath>


#include <vector>

namespace ns_test {

/// A loop whose curves it deletes when it goes.
class OwnedLoop {
public:
    OwnedLoop() = default;
    explicit OwnedLoop(const ON_SimpleArray<ON_Curve *> &curves) : curves_(curves) {}
    OwnedLoop(const OwnedLoop &) = delete;
    OwnedLoop &operator=(const OwnedLoop &) = delete;
    ~OwnedLoop() {
        for (int i = 0; i < curves_.Count(); i++) delete curves_[i];
    }
    ON_SimpleArray<ON_Curve *> &curves() { return curves_; }
    operator ON_SimpleArray<ON_Curve *> &() { return curves_; }
    int Count() const { return curves_.Count(); }
    /// Hands the curves over; the holder is left empty.
    ON_SimpleArray<ON_Curve *> release() {
        ON_SimpleArray<ON_Curve *> out = curves_;
        curves_.Empty();
        return out;
    }

private:
    ON_SimpleArray<ON_Curve *> curves_;
};

/// A 2D line.
inline ON_Curve *line2d(double x0, double y0, double x1, double y1) {
    return new ON_LineCurve(ON_2dPoint(x0, y0), ON_2dPoint(x1, y1));
}

/// The closed polygon through the points in order, one 2D line per side.
inline ON_SimpleArray<ON_Curve *> polygon(const std::vector<ON_2dPoint> &pts) {
    ON_SimpleArray<ON_Curve *> loop;
    for (size_t i = 0; i < pts.size(); i++) {
        const ON_2dPoint &a = pts[i], &b = pts[(i + 1) % pts.size()];
        loop.Append(line2d(a.x, a.y, b.x, b.y));
    }
    return loop;
}

/// The rectangle [x0, x1] × [y0, y1], counter-clockwise from (x0, y0), or clockwise.
inline ON_SimpleArray<ON_Curve *> rect(double x0, double y0, double x1, double y1, bool ccw = true) {
    if (ccw) return polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
    return polygon({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}});
}

/// The regular n-gon with its first vertex at angle phase about (cx, cy), counter-clockwise.
inline ON_SimpleArray<ON_Curve *> regular_polygon(int n, double cx, double cy, double r, double phase = 0.0) {
    std::vector<ON_2dPoint> pts;
    for (int i = 0; i < n; i++) {
        const double a = phase + 2.0 * ON_PI * i / n;
        pts.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return polygon(pts);
}

/// A 2D circle of radius r about (cx, cy), counter-clockwise, as one curve.
inline ON_Curve *circle2d(double cx, double cy, double r) {
    auto *arc = new ON_ArcCurve(ON_Circle(ON_3dPoint(cx, cy, 0.0), r));
    arc->m_dim = 2;
    return arc;
}

inline ON_SimpleArray<ON_Curve *> circle_loop(double cx, double cy, double r) {
    ON_SimpleArray<ON_Curve *> loop;
    loop.Append(circle2d(cx, cy, r));
    return loop;
}

/// The signed area the loop encloses (positive counter-clockwise), by the trapezoid rule on 256
/// steps per curve: exact for lines.
inline double loop_area(const ON_SimpleArray<ON_Curve *> &loop) {
    double area = 0.0;
    for (int i = 0; i < loop.Count(); i++) {
        const ON_Interval d = loop[i]->Domain();
        ON_3dPoint prev = loop[i]->PointAt(d[0]);
        for (int k = 1; k <= 256; k++) {
            const ON_3dPoint p = loop[i]->PointAt(d.ParameterAt(k / 256.0));
            area += 0.5 * (prev.x * p.y - p.x * prev.y);
            prev = p;
        }
    }
    return area;
}

inline void delete_curves(ON_SimpleArray<ON_Curve *> &loop) {
    for (int i = 0; i < loop.Count(); i++) delete loop[i];
    loop.Empty();
}

}  // namespace ns_test
