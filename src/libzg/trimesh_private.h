#pragma once
// Helpers shared by the triangle-mesh sources.
#include <stddef.h>

namespace zg_trimesh_detail {

// Face indices often come straight from database files: true when every index of the faces
// names one of the num_pts vertices.
inline bool faces_in_range(const int *faces, size_t num_faces, size_t num_pts) {
    for (size_t i = 0; i < 3 * num_faces; i++)
        if (faces[i] < 0 || (size_t)faces[i] >= num_pts) return false;
    return true;
}

}  // namespace zg_trimesh_detail
