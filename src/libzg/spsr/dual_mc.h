#pragma once
// Level-set extraction over an adaptive octree by dual marching cubes: the dual grid joins the
// centres of neighbouring leaves into (possibly degenerate) hexahedra, which are marched like the
// cubes of a uniform grid. The result has no cracks between leaves of different depths.
#include <zg/export.h>

#include <functional>
#include <vector>

#include "octree.h"
#include "streams.h"

namespace zg::spsr {

/// Extracts the surface value(p) == iso over the leaves of `tree` (p in the unit cube). Each
/// vertex is written once to `vertices` and shared by every polygon that uses it (polygons refer to
/// vertices by the index that `vertices.write` returned); `polygons` receives triangles,
/// counter-clockwise seen from the side where value > iso. Triangles that name a vertex twice are
/// not written. Where the function is closed inside the cube's dual grid the surface is closed.
ZG_EXPORT void extract_level_set(const Octree &tree,
                                 const std::function<double(const Point3 &)> &value, double iso,
                                 OutputDataStream<Point3> &vertices,
                                 OutputDataStream<std::vector<int>> &polygons);

}  // namespace zg::spsr
