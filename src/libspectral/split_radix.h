#pragma once
// The split-radix transforms of real data, written once over a set of data operations so that
// the general transforms run them on an array and the kernel generator runs them on symbols:
// both then perform the same arithmetic in the same order, and the generated 256-point kernels
// give the general transforms' results bit for bit.
//
// An Ops type provides
//   using Value = ...;                              a datum or a symbol for one
//   Value load(index_t i);                          the value now at position i
//   void store(index_t i, Value v);                 writes position i
//   Value let(Value v);                             binds an intermediate result
//   Value constant(double c);                       a constant factor
//   Twiddles<Value> twiddles(double step, index_t k);   cos/sin of step*k and of its triple
//   void exchange(index_t i, index_t j);            swaps two positions
//   void begin(Step s); void end();                 bracket one data step
// Every step loads all the values it needs before it stores any.
#include <math.h>
#include <stddef.h>

namespace spectral {

using index_t = ptrdiff_t;

// 2 pi and the square root of one half, as the doubles the transforms use.
constexpr double kTwoPi = 6.283185307179586;
constexpr double kSqrtHalf = 0.7071067811865476;

// The kinds of data step, as the generator counts them.
enum class Step { exchange, length2, zero_angle, sqrt_half, general, negation, scaling, count };

template <class V>
struct Twiddles {
    V c1, s1, c3, s3;
};

// cos A, sin A, cos 3A and sin 3A for A = step * k; one combined call per angle.
inline Twiddles<double> stage_twiddles(double step, index_t k) {
    const double a = step * static_cast<double>(k);
    const double a3 = a * 3;
    Twiddles<double> t;
    sincos(a, &t.s1, &t.c1);
    sincos(a3, &t.s3, &t.c3);
    return t;
}

// Calls f(i, j) for every position i < j = rev(i), rev reversing the lowest log2 n bits.
// For even i below h = n/2, j = rev(i) is even and below h too, and the reversals of i + 1,
// i + h and i + h + 1 are j + h, j + 1 and j + h + 1: one reversal serves four positions.
template <class F>
inline void bit_reversed_pairs(index_t n, F &&f) {
    if (n < 4) return;
    const index_t h = n / 2;
    index_t j = 0;
    for (index_t i = 0; i < h; i += 2) {
        if (i < j) {
            f(i, j);
            f(i + h + 1, j + h + 1);
        }
        f(i + 1, j + h);
        // Step j to the reversal of i + 2: add the reversed 2, carrying downwards.
        index_t bit = n >> 2;
        while (j & bit) {
            j ^= bit;
            bit >>= 1;
        }
        j |= bit;
    }
}

// Calls f(i) for the first position of every length-2 butterfly.
template <class F>
inline void length2_walk(index_t n, F &&f) {
    for (index_t s = 0, d = 4; s < n; s = 2 * d - 2, d *= 4)
        for (index_t i = s; i < n; i += d) f(i);
}

// Calls f(b) for every block start of the stage of length m.
template <class F>
inline void block_walk(index_t n, index_t m, F &&f) {
    for (index_t s = 0, d = 2 * m; s < n; s = 2 * d - m, d *= 4)
        for (index_t b = s; b < n; b += d) f(b);
}

template <class Ops>
inline void permute(Ops &ops, index_t n) {
    bit_reversed_pairs(n, [&](index_t i, index_t j) {
        ops.begin(Step::exchange);
        ops.exchange(i, j);
        ops.end();
    });
}

template <class Ops>
inline void length2_butterflies(Ops &ops, index_t n) {
    length2_walk(n, [&](index_t i) {
        ops.begin(Step::length2);
        const auto a = ops.load(i), b = ops.load(i + 1);
        ops.store(i, a + b);
        ops.store(i + 1, a - b);
        ops.end();
    });
}

// A general butterfly's eight positions, p1 ... p4 = b + k + i m/4 and p5 ... p8 = b + m/4 - k +
// i m/4 for i = 0 ... 3, and the values y1 ... y8 there.
template <class V>
struct Octet {
    index_t p1, p2, p3, p4, p5, p6, p7, p8;
    V y1, y2, y3, y4, y5, y6, y7, y8;
};

// The general butterflies of the stage of length m (m >= 16): for k = 1 ... m/8 - 1 and every
// block start, butterfly(octet, twiddles) with the octet's values loaded, as one data step. The
// twiddles of each k are evaluated once, before the pass that uses them; up to kTwiddleRun
// consecutive k share one pass over the blocks, so that the neighbouring positions they work
// on are brought into the cache once. Butterflies of one stage touch disjoint positions, so
// their order changes no result.
constexpr index_t kTwiddleRun = 8;

template <class Ops, class Butterfly>
inline void general_passes(Ops &ops, index_t n, index_t m, Butterfly &&butterfly) {
    using V = typename Ops::Value;
    const index_t m4 = m / 4, m8 = m / 8;
    if (m8 < 2) return;
    const double step = kTwoPi / static_cast<double>(m);
    for (index_t k0 = 1; k0 < m8; k0 += kTwiddleRun) {
        const index_t run = m8 - k0 < kTwiddleRun ? m8 - k0 : kTwiddleRun;
        Twiddles<V> w[kTwiddleRun];
        for (index_t j = 0; j < run; ++j) w[j] = ops.twiddles(step, k0 + j);
        block_walk(n, m, [&](index_t b) {
            for (index_t j = 0; j < run; ++j) {
                ops.begin(Step::general);
                const index_t p1 = b + k0 + j, p5 = b + m4 - k0 - j;
                const Octet<V> o{
                    p1,           p1 + m4,           p1 + 2 * m4,           p1 + 3 * m4,
                    p5,           p5 + m4,           p5 + 2 * m4,           p5 + 3 * m4,
                    ops.load(p1), ops.load(p1 + m4), ops.load(p1 + 2 * m4), ops.load(p1 + 3 * m4),
                    ops.load(p5), ops.load(p5 + m4), ops.load(p5 + 2 * m4), ops.load(p5 + 3 * m4)};
                butterfly(o, w[j]);
                ops.end();
            }
        });
    }
}

// Forward transform: permutation, length-2 butterflies, the stages m = 4 ... n, and the sign of
// the imaginary parts.
template <class Ops>
void forward(Ops &ops, index_t n) {
    permute(ops, n);
    length2_butterflies(ops, n);
    for (index_t m = 4; m <= n; m *= 2) {
        const index_t m4 = m / 4, m8 = m / 8;
        block_walk(n, m, [&](index_t b) {
            ops.begin(Step::zero_angle);
            const auto x0 = ops.load(b), x2 = ops.load(b + 2 * m4), x3 = ops.load(b + 3 * m4);
            const auto t = ops.let(x2 + x3);
            ops.store(b + 3 * m4, x2 - x3);
            ops.store(b + 2 * m4, x0 - t);
            ops.store(b, x0 + t);
            ops.end();
        });
        if (m < 8) continue;
        const auto sqrt_half = ops.constant(kSqrtHalf);
        block_walk(n, m, [&](index_t b) {
            ops.begin(Step::sqrt_half);
            const index_t r = b + m8;
            const auto x0 = ops.load(r), x1 = ops.load(r + m4);
            const auto x2 = ops.load(r + 2 * m4), x3 = ops.load(r + 3 * m4);
            const auto u = ops.let((x2 + x3) * sqrt_half);
            const auto v = ops.let((x2 - x3) * sqrt_half);
            ops.store(r + 2 * m4, u - x1);
            ops.store(r + 3 * m4, x1 + u);
            ops.store(r + m4, x0 - v);
            ops.store(r, x0 + v);
            ops.end();
        });
        general_passes(ops, n, m, [&](const auto &o, const auto &w) {
            const auto &[p1, p2, p3, p4, p5, p6, p7, p8, y1, y2, y3, y4, y5, y6, y7, y8] = o;
            const auto t1 = ops.let(y3 * w.c1 - y7 * w.s1);
            const auto t2 = ops.let(y3 * w.s1 + y7 * w.c1);
            const auto t3 = ops.let(y4 * w.c3 - y8 * w.s3);
            const auto t4 = ops.let(y4 * w.s3 + y8 * w.c3);
            const auto sum13 = ops.let(t1 + t3), diff13 = ops.let(t1 - t3);
            const auto diff42 = ops.let(t4 - t2), sum24 = ops.let(t2 + t4);
            ops.store(p1, y1 + sum13);
            ops.store(p6, y1 - sum13);
            ops.store(p4, diff13 + y2);
            ops.store(p7, diff13 - y2);
            ops.store(p2, y5 + diff42);
            ops.store(p5, y5 - diff42);
            ops.store(p8, y6 + sum24);
            ops.store(p3, sum24 - y6);
        });
    }
    // The butterflies leave the imaginary parts with the opposite sign.
    for (index_t i = n / 2 + 1; i < n; ++i) {
        ops.begin(Step::negation);
        ops.store(i, -ops.load(i));
        ops.end();
    }
}

// Inverse transform: the stages m = n ... 4, length-2 butterflies, permutation and scaling.
template <class Ops>
void inverse(Ops &ops, index_t n) {
    for (index_t m = n; m >= 4; m /= 2) {
        const index_t m4 = m / 4, m8 = m / 8;
        const auto two = ops.constant(2), minus_two = ops.constant(-2);
        const auto sqrt_half = ops.constant(kSqrtHalf);
        block_walk(n, m, [&](index_t b) {
            ops.begin(Step::zero_angle);
            const auto x0 = ops.load(b), x1 = ops.load(b + m4);
            const auto x2 = ops.load(b + 2 * m4), x3 = ops.load(b + 3 * m4);
            const auto t = ops.let(x0 - x2);
            const auto x3x2 = ops.let(two * x3);
            ops.store(b, x0 + x2);
            ops.store(b + m4, two * x1);
            ops.store(b + 2 * m4, t - x3x2);
            ops.store(b + 3 * m4, t + x3x2);
            ops.end();
            if (m < 8) return;
            // The same visit handles the shifted quarter positions.
            ops.begin(Step::sqrt_half);
            const index_t r = b + m8;
            const auto z0 = ops.load(r), z1 = ops.load(r + m4);
            const auto z2 = ops.load(r + 2 * m4), z3 = ops.load(r + 3 * m4);
            const auto u = ops.let((z1 - z0) * sqrt_half);
            const auto v = ops.let((z3 + z2) * sqrt_half);
            ops.store(r, z0 + z1);
            ops.store(r + m4, z3 - z2);
            ops.store(r + 2 * m4, minus_two * (u + v));
            ops.store(r + 3 * m4, two * (u - v));
            ops.end();
        });
        general_passes(ops, n, m, [&](const auto &o, const auto &w) {
            const auto &[p1, p2, p3, p4, p5, p6, p7, p8, y1, y2, y3, y4, y5, y6, y7, y8] = o;
            const auto d16 = ops.let(y1 - y6), s47 = ops.let(y4 + y7);
            const auto d52 = ops.let(y5 - y2), s83 = ops.let(y8 + y3);
            const auto g = ops.let(d16 - s47), h = ops.let(d52 - s83);
            const auto wv = ops.let(d16 + s47), z = ops.let(d52 + s83);
            ops.store(p1, y1 + y6);
            ops.store(p5, y5 + y2);
            ops.store(p6, y8 - y3);
            ops.store(p2, y4 - y7);
            ops.store(p3, g * w.c1 + h * w.s1);
            ops.store(p7, g * w.s1 - h * w.c1);
            ops.store(p4, wv * w.c3 - z * w.s3);
            ops.store(p8, z * w.c3 + wv * w.s3);
        });
    }
    length2_butterflies(ops, n);
    permute(ops, n);
    // n is a power of two, so multiplying by 1/n is the division by n, exactly.
    const auto scale = ops.constant(1.0 / static_cast<double>(n));
    for (index_t i = 0; i < n; ++i) {
        ops.begin(Step::scaling);
        ops.store(i, ops.load(i) * scale);
        ops.end();
    }
}

}  // namespace spectral
