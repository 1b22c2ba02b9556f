#pragma once
// Constrained Delaunay triangulation of a planar straight-line graph made of points, closed
// outlines and holes. Used by the polygon triangulator and by meshers elsewhere in the system.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <zg/export.h>

namespace zg::cdt {

/** Thrown by Triangulation::triangulate with a description of why the input was refused. */
class ZG_EXPORT Error : public std::runtime_error {
public:
    explicit Error(const std::string &what) : std::runtime_error(what) {}
};

/** Where a triangle of the result lies relative to the outlines and holes. */
enum class Location : uint8_t {
    kInside,   ///< inside an outline and not in a hole
    kHole,     ///< inside a hole
    kOutside,  ///< outside every outline (in the convex hull of the points)
};

/** One triangle of the result: point indices, clockwise in a y-up frame, and its location. */
struct Triangle {
    uint32_t v[3];
    Location location;
};

/**
 * Builds the triangulation: give the points, the outlines and holes as closed polylines of point
 * indices, then call triangulate(). Edges of outlines and holes stay edges of the result; every
 * other edge is locally Delaunay (decided with exact predicates).
 */
class ZG_EXPORT Triangulation {
public:
    /** Uses the n points xy[0..2n-1] (x, y pairs); the array must outlive triangulate(). */
    void set_points(const double *xy, size_t n);
    /** Adds a closed outline: the polyline idx[0], ..., idx[n-1], back to idx[0]. */
    void add_outline(const uint32_t *idx, size_t n);
    /** Adds a closed hole polyline; holes lie directly inside an outline. */
    void add_hole(const uint32_t *idx, size_t n);
    /** Triangulates; throws Error on refused input. */
    void triangulate();
    /** The triangles of the convex hull of the points, each with its location. */
    const std::vector<Triangle> &triangles() const { return out_; }

private:
    struct Polyline {
        std::vector<uint32_t> idx;
        bool hole;
    };
    const double *xy_ = nullptr;
    size_t npts_ = 0;
    std::vector<Polyline> lines_;
    std::vector<Triangle> out_;
};

}  // namespace zg::cdt
