#pragma once
// Our own quickhull layer: the triangle hull of a 3D point cloud.
#include <stddef.h>

#include <array>
#include <vector>

namespace zg::hull {

/// A triangle hull: its own vertices and three vertex numbers per triangle.
struct TriangleHull {
    std::vector<std::array<double, 3>> vertices;  ///< hull vertices, numbered by first use in triangles
    std::vector<size_t> indices;                  ///< three entries per triangle
};

/// Triangle hull of the n points; every triangle (a, b, c) has (b - a) x (c - a) pointing out of
/// the hull. eps is relative to the largest absolute coordinate: points closer than eps times that
/// to a face plane count as on it. A flat, straight or single-point cloud gives an empty hull.
TriangleHull convex_hull3(const double (*pts)[3], size_t n, double eps);

}  // namespace zg::hull
