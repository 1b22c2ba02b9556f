/*
 * Supplies the small vectors of two to four components that the renderer computes with, and an
 * axis-aligned box built on them. The operators are free templates that loop over the components
 * through operator[], so one body serves sizes 2, 3 and 4, and the specialisations add just
 * storage, constructors and indexing. dot feeds length, which feeds normalize, while min and max
 * do the work of box3f::extend. Indices and divisors are not checked, so callers must keep them in
 * range and nonzero.
 */
#pragma once
// Small fixed-size float vectors and boxes, with the arithmetic the renderer and its callers use.

#include <stdint.h>

#include <cmath>

namespace rkcommon {
namespace math {

/// An N-component vector of T; the components are x, y, z, w as far as N reaches.
template <typename T, int N>
struct vec_t;

template <typename T>
struct vec_t<T, 2> {
    // Components start at zero and are declared in order, because operator[] counts on from x; i
    // must be 0 or 1.
    T x{}, y{};
    constexpr vec_t() = default;
    constexpr vec_t(T a, T b) : x(a), y(b) {}
    // Fills both components with s; explicit, so a lone number does not silently become a vector.
    constexpr explicit vec_t(T s) : x(s), y(s) {}
    T &operator[](int i) { return (&x)[i]; }
    const T &operator[](int i) const { return (&x)[i]; }
};

template <typename T>
struct vec_t<T, 3> {
    T x{}, y{}, z{};
    constexpr vec_t() = default;
    constexpr vec_t(T a, T b, T c) : x(a), y(b), z(c) {}
    constexpr explicit vec_t(T s) : x(s), y(s), z(s) {}
    T &operator[](int i) { return (&x)[i]; }
    const T &operator[](int i) const { return (&x)[i]; }
};

template <typename T>
struct vec_t<T, 4> {
    T x{}, y{}, z{}, w{};
    constexpr vec_t() = default;
    constexpr vec_t(T a, T b, T c, T d) : x(a), y(b), z(c), w(d) {}
    constexpr explicit vec_t(T s) : x(s), y(s), z(s), w(s) {}
    T &operator[](int i) { return (&x)[i]; }
    const T &operator[](int i) const { return (&x)[i]; }
};

using vec2f = vec_t<float, 2>;
using vec3f = vec_t<float, 3>;
using vec4f = vec_t<float, 4>;
using vec2i = vec_t<int, 2>;
using vec3ui = vec_t<uint32_t, 3>;

template <typename T, int N>
inline vec_t<T, N> operator+(const vec_t<T, N> &a, const vec_t<T, N> &b) {
    vec_t<T, N> r;
    for (int i = 0; i < N; i++) r[i] = a[i] + b[i];
    return r;
}
template <typename T, int N>
inline vec_t<T, N> operator-(const vec_t<T, N> &a, const vec_t<T, N> &b) {
    vec_t<T, N> r;
    for (int i = 0; i < N; i++) r[i] = a[i] - b[i];
    return r;
}
template <typename T, int N>
inline vec_t<T, N> operator-(const vec_t<T, N> &a) {
    vec_t<T, N> r;
    for (int i = 0; i < N; i++) r[i] = -a[i];
    return r;
}
// Multiplies component by component: (1,2,3) * (4,5,6) gives (4,10,18), where dot gives 32.
template <typename T, int N>
inline vec_t<T, N> operator*(const vec_t<T, N> &a, const vec_t<T, N> &b) {
    vec_t<T, N> r;
    for (int i = 0; i < N; i++) r[i] = a[i] * b[i];
    return r;
}
// T is deduced from both operands, so 2.0f * v compiles for a vec3f and 2 * v does not.
template <typename T, int N>
inline vec_t<T, N> operator*(T s, const vec_t<T, N> &a) {
    vec_t<T, N> r;
    for (int i = 0; i < N; i++) r[i] = s * a[i];
    return r;
}
template <typename T, int N>
inline vec_t<T, N> operator*(const vec_t<T, N> &a, T s) {
    return s * a;
}
template <typename T, int N>
inline vec_t<T, N> operator/(const vec_t<T, N> &a, T s) {
    vec_t<T, N> r;
    for (int i = 0; i < N; i++) r[i] = a[i] / s;
    return r;
}
// A vector holding a NaN is unequal even to itself.
template <typename T, int N>
inline bool operator==(const vec_t<T, N> &a, const vec_t<T, N> &b) {
    for (int i = 0; i < N; i++)
        if (!(a[i] == b[i])) return false;
    return true;
}
template <typename T, int N>
inline bool operator!=(const vec_t<T, N> &a, const vec_t<T, N> &b) {
    return !(a == b);
}
template <typename T, int N>
inline T dot(const vec_t<T, N> &a, const vec_t<T, N> &b) {
    T s = 0;
    for (int i = 0; i < N; i++) s += a[i] * b[i];
    return s;
}
// Right-handed order: (1,0,0) with (0,1,0) gives (0,0,1), and swapping the arguments flips the
// sign.
template <typename T>
inline vec_t<T, 3> cross(const vec_t<T, 3> &a, const vec_t<T, 3> &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
template <typename T, int N>
inline T length(const vec_t<T, N> &a) {
    return std::sqrt(dot(a, a));
}
// The vector must have a nonzero length; a zero float vector would divide 0 by 0 and give NaN.
template <typename T, int N>
inline vec_t<T, N> normalize(const vec_t<T, N> &a) {
    return a / length(a);
}
// Takes b's component when the comparison is false, so a NaN on either side yields b's value.
template <typename T, int N>
inline vec_t<T, N> min(const vec_t<T, N> &a, const vec_t<T, N> &b) {
    vec_t<T, N> r;
    for (int i = 0; i < N; i++) r[i] = a[i] < b[i] ? a[i] : b[i];
    return r;
}
template <typename T, int N>
inline vec_t<T, N> max(const vec_t<T, N> &a, const vec_t<T, N> &b) {
    vec_t<T, N> r;
    for (int i = 0; i < N; i++) r[i] = a[i] > b[i] ? a[i] : b[i];
    return r;
}

/// An axis-aligned box; the empty box has lower +inf and upper -inf.
struct box3f {
    vec3f lower{INFINITY, INFINITY, INFINITY};
    vec3f upper{-INFINITY, -INFINITY, -INFINITY};
    // Written as a negated test so that a NaN bound also counts as empty.
    bool empty() const { return !(lower.x <= upper.x && lower.y <= upper.y && lower.z <= upper.z); }
    // Extending the empty box gives the point itself, since its infinities lose to finite values.
    void extend(const vec3f &p) {
        lower = min(lower, p);
        upper = max(upper, p);
    }
    void extend(const box3f &b) {
        // A box inverted on one axis is empty but may have finite bounds on the others, which must
        // not widen this one.
        if (b.empty()) return;
        lower = min(lower, b.lower);
        upper = max(upper, b.upper);
    }
};

}  // namespace math
}  // namespace rkcommon
