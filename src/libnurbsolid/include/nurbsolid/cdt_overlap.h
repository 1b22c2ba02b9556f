#pragma once
// The steps of overlap resolution between tessellated B-reps, and the consistency check that runs
// around it.
#include <nurbsolid/cdt_mesh.h>
#include <nurbsolid/export.h>

#include <map>
#include <set>
#include <utility>

/// Replaces the triangle by the two halves made by the new point p on its edge a, b.
NS_EXPORT void tri_split_edge(FaceMesh &m, const MeshTriangle &t, int64_t p, int64_t a, int64_t b);
/// Adds every pair of triangle ids of the two trees whose boxes overlap; the number of leaf pairs
/// met.
NS_EXPORT size_t rtree_overlap_pairs(const TriangleTree &a, const TriangleTree &b,
                                     std::set<std::pair<int64_t, int64_t>> &pairs);
/// Finds the triangles of different B-reps that cross and queues their long edges for splitting,
/// inside faces or as edge pieces; the number of edges queued.
NS_EXPORT int overlap_edges_find(std::map<FaceMesh *, std::set<uedge>> &interior,
                                 std::set<bedge_seg *> &segments,
                                 const std::set<std::pair<FaceMesh *, FaceMesh *>> &pairs,
                                 double threshold);
/// Checks the triangles at every edge piece and the validity of every face mesh of the pairs;
/// false, with reports and plot files, when something is broken.
NS_EXPORT bool overlap_meshes_check(const std::set<std::pair<FaceMesh *, FaceMesh *>> &pairs);
