#pragma once
// Helpers shared by the triangle-mesh sources.
#include <stddef.h>
#include <stdint.h>

#include <utility>

namespace zg_trimesh_detail {

// An undirected edge: its two vertex indices, smaller first.
using EdgeKey = std::pair<int, int>;
inline EdgeKey edge_key(int a, int b) {
    return a < b ? EdgeKey{a, b} : EdgeKey{b, a};
}

// Face indices often come straight from database files: true when every index of the faces
// names one of the num_pts vertices.
inline bool faces_in_range(const int *faces, size_t num_faces, size_t num_pts) {
    for (size_t i = 0; i < 3 * num_faces; i++)
        if (faces[i] < 0 || (size_t)faces[i] >= num_pts) return false;
    return true;
}

}  // namespace zg_trimesh_detail

#include <zn/defines.h>
#include <zn/vmath.h>

#include <array>
#include <vector>

namespace zg_trimesh_detail {

// Area of the triangle a, b, c: half the length of the cross product of two edge vectors.
inline fastf_t tri_area(const fastf_t *a, const fastf_t *b, const fastf_t *c) {
    vect_t ab, ac, n;
    VSUB2(ab, b, a);
    VSUB2(ac, c, a);
    VCROSS(n, ab, ac);
    return 0.5 * MAGNITUDE(n);
}

using Vertex = std::array<fastf_t, 3>;
using Face = std::array<int, 3>;
using VertexList = std::vector<Vertex>;
using FaceList = std::vector<Face>;
using Adjacency = std::vector<std::array<int, 3>>;

// Half the length of the cross product of two edge vectors.
fastf_t face_area(const VertexList &v, const Face &f);
fastf_t total_area(const VertexList &v, const FaceList &f);

// Cleanup stages of the repair; all work in place.
void weld_and_clean(VertexList &verts, FaceList &faces, fastf_t eps);
int label_components(const FaceList &faces, std::vector<int> &labels);
void orient_outward(const VertexList &verts, FaceList &faces);
void face_adjacency(const FaceList &faces, Adjacency &adj);
void propagate_orientation(FaceList &faces, Adjacency &adj);
void split_nonmanifold_vertices(VertexList &verts, FaceList &faces, const Adjacency &adj);

// Parameters of one hole-filling pass.
struct FillParams {
    fastf_t area_limit;     // patches are kept when their area is below this, or when it is <= 0
    uint64_t vertex_limit;  // longer loops are skipped; 0: no limit
    int method;             // 1: advancing front; otherwise boundary parameterisation first
    bool fallback;          // hand failed loops to the advancing front
};
void fill_holes(const VertexList &verts, FaceList &faces, const FillParams &params);

}  // namespace zg_trimesh_detail
