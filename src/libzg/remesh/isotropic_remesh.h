#pragma once
// Our own isotropic remesher: edge split, collapse and flip with tangential smoothing, every vertex
// projected back onto the input surface.
#include <stddef.h>

#include <array>
#include <vector>

namespace zg::remesh {

/// An indexed triangle mesh; a triangle's index order is its orientation.
struct TriMesh {
    std::vector<std::array<double, 3>> points;  ///< vertex positions
    std::vector<std::array<int, 3>> tris;       ///< three vertex numbers per triangle
};

/// Merges vertices closer than merge_dist (exact duplicates when 0), drops triangles that name a
/// vertex twice and repeated triangles, and renumbers the vertices that are still used.
TriMesh clean_mesh(const TriMesh &in, double merge_dist);

/// Length of the diagonal of the mesh's vertex bounding box.
double bbox_diagonal(const TriMesh &mesh);

/// Remeshes `in` (edge-manifold and consistently oriented; boundaries are kept in place) to about
/// target_vertices vertices of even edge length in `rounds` rounds. The result keeps the input's
/// orientation. Returns false, leaving `out` empty, when the input is not edge-manifold or not
/// consistently oriented.
bool isotropic_remesh(const TriMesh &in, size_t target_vertices, int rounds, TriMesh &out);

}  // namespace zg::remesh
