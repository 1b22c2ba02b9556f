#pragma once
// Ear clipping of a polygon with holes given as rings of 2D points (holes joined to the outer
// ring by bridges first), with cleanup, self-intersection repair and splitting as fallbacks.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zg::earclip {

/** One ring of (x, y) points; ring 0 is the outer boundary, every further ring a hole. */
using Ring = std::vector<std::array<double, 2>>;

/** Triangles cut by one run: vertex numbers (positions in the concatenated rings), three each. */
struct Result {
    std::vector<uint32_t> indices;
    size_t holes_unbridged = 0;  ///< holes that found no bridge to the outer ring and were left out
};

/** Cuts the polygon described by rings into triangles, counter-clockwise in a y-up frame. */
Result triangulate(const std::vector<Ring> &rings);

}  // namespace zg::earclip
