#pragma once
// A fractal terrain for the displacement-map benchmarks: octaves of smoothly interpolated lattice
// noise on a size x size grid (size a power of two of at least 512), heights 0 .. about 4000.

#include <stdint.h>

#include <algorithm>
#include <random>
#include <vector>

inline std::vector<uint16_t> fractal_terrain(uint32_t size) {
    std::mt19937 rng(7);
    std::vector<uint16_t> out((size_t)size * size);
    std::vector<double> acc(out.size(), 0.0);
    double amp = 2000.0;
    for (int period = 512; period >= 2; period /= 2, amp *= 0.5) {
        const int n = size / period + 2;
        std::uniform_real_distribution<double> u(0.0, 1.0);
        std::vector<double> lattice((size_t)n * n);
        for (double &v : lattice) v = u(rng);
        for (uint32_t y = 0; y < size; y++) {
            for (uint32_t x = 0; x < size; x++) {
                const double fx = (double)x / period, fy = (double)y / period;
                const int ix = (int)fx, iy = (int)fy;
                double tx = fx - ix, ty = fy - iy;
                tx = tx * tx * (3 - 2 * tx);
                ty = ty * ty * (3 - 2 * ty);
                auto L = [&](int i, int j) { return lattice[(size_t)j * n + i]; };
                const double a = L(ix, iy) + (L(ix + 1, iy) - L(ix, iy)) * tx;
                const double b = L(ix, iy + 1) + (L(ix + 1, iy + 1) - L(ix, iy + 1)) * tx;
                acc[(size_t)y * size + x] += amp * (a + (b - a) * ty);
            }
        }
    }
    for (size_t i = 0; i < out.size(); i++) out[i] = (uint16_t)std::min(acc[i], 65535.0);
    return out;
}
