#pragma once
// Meshes the mesh-boolean tests build their solids from.

#include <math.h>
#include <stdint.h>
#include <tracer/mesh_bool.h>

#include <array>
#include <utility>
#include <vector>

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

// A tube along z from z0 to z1 with n sides, outer radius r1 and inner radius r0 (a solid
// cylinder when r0 is 0), centred at (cx, cy).
inline zarvik::mesh_bool::MeshGL64 tube(double cx, double cy, double z0, double z1, double r0, double r1, int n) {
    zarvik::mesh_bool::MeshGL64 m;
    const bool solid = r0 <= 0;
    auto ring = [&](double r, double z) {
        for (int k = 0; k < n; k++) {
            const double a = 2 * M_PI * k / n;
            m.vertProperties.insert(m.vertProperties.end(), {cx + r * cos(a), cy + r * sin(a), z});
        }
    };
    ring(r1, z0);  // 0: outer bottom
    ring(r1, z1);  // n: outer top
    if (!solid) {
        ring(r0, z0);  // 2n: inner bottom
        ring(r0, z1);  // 3n: inner top
    }
    const uint64_t N = (uint64_t)n;
    for (uint64_t k = 0; k < N; k++) {
        const uint64_t k1 = (k + 1) % N;
        m.triVerts.insert(m.triVerts.end(), {k, k1, N + k1, k, N + k1, N + k});
        if (!solid) {
            m.triVerts.insert(m.triVerts.end(), {2 * N + k, 3 * N + k1, 2 * N + k1, 2 * N + k, 3 * N + k, 3 * N + k1});
            m.triVerts.insert(m.triVerts.end(), {k, 2 * N + k1, k1, k, 2 * N + k, 2 * N + k1});
            m.triVerts.insert(m.triVerts.end(), {N + k, N + k1, 3 * N + k1, N + k, 3 * N + k1, 3 * N + k});
        }
    }
    if (solid) {
        const uint64_t bottom = 2 * N, top = 2 * N + 1;
        m.vertProperties.insert(m.vertProperties.end(), {cx, cy, z0, cx, cy, z1});
        for (uint64_t k = 0; k < N; k++) {
            const uint64_t k1 = (k + 1) % N;
            m.triVerts.insert(m.triVerts.end(), {bottom, k1, k, top, N + k, N + k1});
        }
    }
    return m;
}

// The polygon (x, y pairs, counter-clockwise, star-shaped about its mean) swept along z from
// z0 to z1; each cap is a fan about the polygon's mean.
inline zarvik::mesh_bool::MeshGL64 prism(const std::vector<std::array<double, 2>> &poly, double z0, double z1) {
    zarvik::mesh_bool::MeshGL64 m;
    const uint64_t n = poly.size();
    double cx = 0, cy = 0;
    for (const auto &p : poly) cx += p[0] / (double)n, cy += p[1] / (double)n;
    for (double z : {z0, z1})
        for (const auto &p : poly) m.vertProperties.insert(m.vertProperties.end(), {p[0], p[1], z});
    m.vertProperties.insert(m.vertProperties.end(), {cx, cy, z0, cx, cy, z1});
    for (uint64_t k = 0; k < n; k++) {
        const uint64_t k1 = (k + 1) % n;
        m.triVerts.insert(m.triVerts.end(), {k, k1, n + k1, k, n + k1, n + k, 2 * n, k1, k, 2 * n + 1, n + k, n + k1});
    }
    return m;
}

// The meshes as the parts of one mesh.
inline zarvik::mesh_bool::MeshGL64 joined(const std::vector<zarvik::mesh_bool::MeshGL64> &parts) {
    zarvik::mesh_bool::MeshGL64 m;
    for (const auto &p : parts) {
        const uint64_t off = m.NumVert();
        m.vertProperties.insert(m.vertProperties.end(), p.vertProperties.begin(), p.vertProperties.end());
        for (uint64_t v : p.triVerts) m.triVerts.push_back(v + off);
    }
    return m;
}

inline zarvik::mesh_bool::MeshGL64 moved(zarvik::mesh_bool::MeshGL64 m, const std::array<double, 3> &v) {
    for (size_t i = 0; i < m.vertProperties.size(); i++) m.vertProperties[i] += v[i % 3];
    return m;
}
