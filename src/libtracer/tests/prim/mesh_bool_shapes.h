#pragma once
// Meshes the mesh-boolean tests build their solids from.

#include <tracer/mesh_bool.h>

#include <array>

// The box [lo, hi] as twelve outward triangles over eight shared corners.
inline zarvik::mesh_bool::MeshGL64 box(const std::array<double, 3> &lo, const std::array<double, 3> &hi) {
    zarvik::mesh_bool::MeshGL64 m;
    for (int i = 0; i < 8; i++) {
        m.vertProperties.push_back(i & 1 ? hi[0] : lo[0]);
        m.vertProperties.push_back(i & 2 ? hi[1] : lo[1]);
        m.vertProperties.push_back(i & 4 ? hi[2] : lo[2]);
    }
    m.triVerts = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                  2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
    return m;
}
