/*
 * Provides the three-float point and componentwise operators that the stencils are written in, and
 * moves points in and out of flat arrays holding x, y, z per vertex.
 */
#pragma once
// Single-precision point arithmetic of the subdivision schemes.

#include <cstddef>
#include <vector>

namespace subd {

struct Vec3 {
    float x = 0, y = 0, z = 0;
    Vec3 &operator+=(const Vec3 &o) {
        x += o.x, y += o.y, z += o.z;
        return *this;
    }
};
inline Vec3 operator+(const Vec3 &a, const Vec3 &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(const Vec3 &a, const Vec3 &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(float s, const Vec3 &a) { return {s * a.x, s * a.y, s * a.z}; }
inline Vec3 operator/(const Vec3 &a, float s) { return {a.x / s, a.y / s, a.z / s}; }

// Point 2 occupies floats 6 to 8. The index is not checked, so the array must already reach that
// far.
inline Vec3 at(const std::vector<float> &v, int i) {
    const float *p = v.data() + 3 * static_cast<size_t>(i);
    return {p[0], p[1], p[2]};
}
// Overwrites in place, so the array must be sized beforehand; push is the one that grows it.
inline void put(std::vector<float> &v, int i, const Vec3 &p) {
    float *q = v.data() + 3 * static_cast<size_t>(i);
    q[0] = p.x, q[1] = p.y, q[2] = p.z;
}
inline void push(std::vector<float> &v, const Vec3 &p) { v.insert(v.end(), {p.x, p.y, p.z}); }

}  // namespace subd
