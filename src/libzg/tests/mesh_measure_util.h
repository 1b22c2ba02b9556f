/*
 * Measures indexed triangle meshes through header-only functions that keep no state. The small
 * vector helpers carry the rest: cross products give triangle normals and volumes, dot products
 * give projections and angles. Callers fill a Mesh first, and its indices must be valid for pts
 * because nothing checks them.
 */
#pragma once
// Triangle-mesh measures shared by the remeshing tests and benchmark: vector arithmetic, volume,
// bounding-box diagonal, point-to-triangle distance and the share of well-shaped triangles.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace mesh_measure {

using P3 = std::array<double, 3>;

struct Mesh {
    std::vector<P3> pts;
    std::vector<int> faces;  // three per triangle
};

inline P3 sub(const P3 &a, const P3 &b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
inline P3 cross(const P3 &a, const P3 &b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double dot(const P3 &a, const P3 &b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline double len(const P3 &a) {
    return std::sqrt(dot(a, a));
}

inline double signed_volume(const Mesh &m) {
    double v = 0;
    // Sums the signed tetrahedra between the origin and each triangle. The total is the enclosed
    // volume only for a closed, consistently wound mesh, and reversing the winding flips its sign.
    for (size_t f = 0; f < m.faces.size(); f += 3)
        v += dot(m.pts[m.faces[f]], cross(m.pts[m.faces[f + 1]], m.pts[m.faces[f + 2]])) / 6.0;
    return v;
}

inline double diagonal(const Mesh &m) {
    // Needs at least one point; points used by no face count as well.
    P3 lo = m.pts[0], hi = m.pts[0];
    for (const P3 &p : m.pts)
        for (int i = 0; i < 3; i++) lo[i] = std::min(lo[i], p[i]), hi[i] = std::max(hi[i], p[i]);
    return len(sub(hi, lo));
}

// Distance from p to triangle (a, b, c).
inline double point_tri_dist(const P3 &p, const P3 &a, const P3 &b, const P3 &c) {
    const P3 n = cross(sub(b, a), sub(c, a));
    const double nn = dot(n, n);
    if (nn > 0) {
        // n is not normalized, so s is the distance divided by its length. With n = (0, 0, 4) and
        // p 3 above the plane, s = 12 / 16 = 0.75 and the distance is 0.75 * 4 = 3.
        const double s = dot(sub(p, a), n) / nn;
        const P3 q = {p[0] - s * n[0], p[1] - s * n[1], p[2] - s * n[2]};
        if (dot(cross(sub(b, a), sub(q, a)), n) >= 0 && dot(cross(sub(c, b), sub(q, b)), n) >= 0 &&
            dot(cross(sub(a, c), sub(q, c)), n) >= 0)
            return std::fabs(s) * std::sqrt(nn);
    }
    // Reached when the projection falls outside the triangle or the triangle has no area; the
    // nearest point is then on an edge.
    double best = 1e300;
    const P3 *e[3][2] = {{&a, &b}, {&b, &c}, {&c, &a}};
    for (auto &s : e) {
        const P3 d = sub(*s[1], *s[0]);
        const double dd = dot(d, d);
        // An edge of zero length is treated as its start point, which avoids dividing by zero.
        double t = dd > 0 ? dot(sub(p, *s[0]), d) / dd : 0;
        t = std::clamp(t, 0.0, 1.0);
        const P3 q = {(*s[0])[0] + t * d[0], (*s[0])[1] + t * d[1], (*s[0])[2] + t * d[2]};
        best = std::min(best, len(sub(p, q)));
    }
    return best;
}

// Share of triangles whose smallest angle is at least `deg` degrees.
inline double share_min_angle_at_least(const Mesh &m, double deg) {
    int good = 0;
    const int n = (int)m.faces.size() / 3;
    for (int f = 0; f < n; f++) {
        double smallest = 180;
        for (int k = 0; k < 3; k++) {
            const P3 &p = m.pts[m.faces[3 * f + k]], &q = m.pts[m.faces[3 * f + (k + 1) % 3]],
                     &r = m.pts[m.faces[3 * f + (k + 2) % 3]];
            const P3 u = sub(q, p), v = sub(r, p);
            const double c = dot(u, v) / (len(u) * len(v));
            // Rounding can push the cosine slightly past 1 or -1, where acos would return NaN.
            smallest = std::min(smallest, std::acos(std::clamp(c, -1.0, 1.0)) * 180 / M_PI);
        }
        if (smallest >= deg) good++;
    }
    return (double)good / n;
}

}  // namespace mesh_measure
