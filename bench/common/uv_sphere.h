/*
 * Builds one indexed triangle mesh on the first call and returns the same read-only object on
 * later calls. Vertices go in as north pole, rings from north to south, then south pole, and the
 * index arithmetic relies on that order.
 */
#pragma once
// The latitude/longitude unit sphere that the triangle-engine benchmarks trace: fans at the
// poles, two triangles per quad between; 500 stacks of 1000 slices give 998,000 triangles.

#include <cmath>
#include <vector>

namespace bench {

struct Mesh {
    std::vector<double> verts;      // x, y, z per vertex
    std::vector<unsigned> indices;  // three per triangle
    size_t triangles() const { return indices.size() / 3; }
};

inline const Mesh &uv_sphere() {
    constexpr int kStacks = 500;
    constexpr int kSlices = 1000;
    static const Mesh mesh = [] {
        Mesh m;
        m.verts.insert(m.verts.end(), {0, 0, 1});
        for (int i = 1; i < kStacks; i++) {
            double theta = M_PI * i / kStacks;
            for (int j = 0; j < kSlices; j++) {
                double phi = 2 * M_PI * j / kSlices;
                m.verts.insert(m.verts.end(),
                               {sin(theta) * cos(phi), sin(theta) * sin(phi), cos(theta)});
            }
        }
        m.verts.insert(m.verts.end(), {0, 0, -1});
        const unsigned south = (unsigned)(m.verts.size() / 3 - 1);
        // Vertex 0 is the pole, so ring i starts at 1 + (i - 1) * 1000. The modulo sends slice
        // 1000 back to slice 0, which closes the seam without duplicate vertices: ring(2, 1000) is
        // 1001.
        auto ring = [](int i, int j) { return 1u + (unsigned)((i - 1) * kSlices + j % kSlices); };
        for (int j = 0; j < kSlices; j++)
            m.indices.insert(m.indices.end(), {0, ring(1, j), ring(1, j + 1)});
        // 498 bands of 2000 triangles plus two fans of 1000 make up the total. All triangles wind
        // counterclockwise seen from outside.
        for (int i = 1; i < kStacks - 1; i++) {
            for (int j = 0; j < kSlices; j++) {
                m.indices.insert(m.indices.end(), {ring(i, j), ring(i + 1, j), ring(i + 1, j + 1)});
                m.indices.insert(m.indices.end(), {ring(i, j), ring(i + 1, j + 1), ring(i, j + 1)});
            }
        }
        for (int j = 0; j < kSlices; j++)
            m.indices.insert(m.indices.end(),
                             {ring(kStacks - 1, j), south, ring(kStacks - 1, j + 1)});
        return m;
    }();
    return mesh;
}

}  // namespace bench
