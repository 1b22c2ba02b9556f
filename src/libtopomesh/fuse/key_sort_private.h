#pragma once
// Sorting of records by an unsigned 64-bit key alone. The fuses pick keepers and join partners by
// position among equal keys, so their results depend on the order equal keys are left in:
// key_sort leaves them in exactly the order the C++ library's std::sort leaves them in, doing
// the partitioning without a branch per record; radix_sort_stable keeps them in the order they
// came.
//
// std::sort's order among equal keys depends only on the outcomes of its comparisons, which
// follow the introspective sort of the C++ library shipped with the compiler: median-of-three
// pivots moved to the front, Hoare partitions, runs of 16 or fewer records left for one final
// insertion pass, and heap sort below a depth of twice log2 of the length. The same steps are
// taken here; only the partition is done in blocks. A partition's outcome is the pairing of the
// k-th record from the left not below the pivot with the k-th record from the right not above
// it, swapped while the first lies left of the second; the blocks find those records by
// position without a branch each, and the last few pairings are made one at a time.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace nmgfuse {

namespace key_sort_detail {

template <class T, class K>
void move_median_to_first(T *result, T *a, T *b, T *c, K key) {
    if (key(*a) < key(*b)) {
        if (key(*b) < key(*c))
            std::swap(*result, *b);
        else if (key(*a) < key(*c))
            std::swap(*result, *c);
        else
            std::swap(*result, *a);
    } else if (key(*a) < key(*c)) {
        std::swap(*result, *a);
    } else if (key(*b) < key(*c)) {
        std::swap(*result, *c);
    } else {
        std::swap(*result, *b);
    }
}

// The Hoare partition of [first, last) around the key p, one record at a time: lo is where
// the left scan resumes and hi one past where the right scan resumes.
template <class T, class K>
T *partition_scalar(T *lo, T *hi, uint64_t p, K key) {
    while (true) {
        while (key(*lo) < p) ++lo;
        --hi;
        while (p < key(*hi)) --hi;
        if (!(lo < hi)) return lo;
        std::swap(*lo, *hi);
        ++lo;
    }
}

// The same partition: the records at first - 1 (the pivot) and beyond stop both scans.
template <class T, class K>
T *partition(T *first, T *last, uint64_t p, K key) {
    constexpr ptrdiff_t kBlock = 64;
    uint8_t loff[kBlock], roff[kBlock];
    size_t ln = 0, li = 0, rn = 0, ri = 0;
    // Records in [wl, wr] have been looked at by neither side; blocks are taken from the
    // window's two ends, so every left block lies below every right block.
    T *wl = first, *wr = last - 1;
    // Where the one-at-a-time partition would resume after the pairings made so far.
    T *lo = first, *hi = last;
    T *lbase = first, *rbase = last - 1;
    while (true) {
        if (li == ln) {
            if (wr - wl + 1 < 2 * kBlock) break;
            lbase = wl;
            ln = li = 0;
            for (ptrdiff_t i = 0; i < kBlock; i++) {
                loff[ln] = (uint8_t)i;
                ln += !(key(wl[i]) < p);
            }
            wl += kBlock;
        }
        if (ri == rn) {
            if (wr - wl + 1 < kBlock) break;
            rbase = wr;
            rn = ri = 0;
            for (ptrdiff_t i = 0; i < kBlock; i++) {
                roff[rn] = (uint8_t)i;
                rn += !(p < key(wr[-i]));
            }
            wr -= kBlock;
        }
        const size_t m = std::min(ln - li, rn - ri);
        for (size_t k = 0; k < m; k++) {
            T *a = lbase + loff[li + k], *b = rbase - roff[ri + k];
            std::swap(*a, *b);
        }
        if (m) {
            li += m;
            ri += m;
            lo = lbase + loff[li - 1] + 1;
            hi = rbase - roff[ri - 1];
        }
    }
    // Records looked at but not paired still hold their first values: the scans find them again.
    return partition_scalar(lo, hi, p, key);
}

template <class T, class K>
void introsort_loop(T *first, T *last, long depth_limit, K key) {
    while (last - first > 16) {
        if (depth_limit == 0) {
            std::partial_sort(first, last, last,
                              [&](const T &a, const T &b) { return key(a) < key(b); });
            return;
        }
        --depth_limit;
        T *mid = first + (last - first) / 2;
        move_median_to_first(first, first + 1, mid, last - 1, key);
        T *cut = partition(first + 1, last, key(*first), key);
        introsort_loop(cut, last, depth_limit, key);
        last = cut;
    }
}

inline int floor_log2(size_t n) {
    return (int)(sizeof(unsigned long long) * 8 - 1) - __builtin_clzll((unsigned long long)n);
}

}  // namespace key_sort_detail

// Sorts [first, last) by key(record), a uint64_t; records with equal keys end in the order
// std::sort with a comparison of keys leaves them in.
template <class T, class K>
void key_sort(T *first, T *last, K key) {
    namespace d = key_sort_detail;
    if (first == last) return;
    d::introsort_loop(first, last, (long)d::floor_log2((size_t)(last - first)) * 2, key);
    // Insertion leaves equal keys as they are; every record is at most 16 places from home.
    for (T *i = first + 1; i < last; ++i) {
        const T v = *i;
        const uint64_t kv = key(v);
        T *j = i;
        while (j > first && kv < key(j[-1])) {
            *j = j[-1];
            --j;
        }
        *j = v;
    }
}

// Sorts the n records of a by key(record), a uint64_t, keeping records with equal keys in the
// order they had: a least-significant-digit radix sort over the bits in which the keys differ,
// using tmp (room for n records) as the other half of each pass.
template <class T, class K>
void radix_sort_stable(T *a, size_t n, T *tmp, K key) {
    if (n < 2) return;
    // The range of the keys, and the bits in which any key differs from the first: low bits
    // that every key shares (record alignment, say) carry no order.
    const uint64_t k0 = key(a[0]);
    uint64_t lo = k0, hi = k0, differ = 0;
    for (size_t i = 1; i < n; i++) {
        const uint64_t k = key(a[i]);
        lo = k < lo ? k : lo;
        hi = k > hi ? k : hi;
        differ |= k ^ k0;
    }
    if (lo == hi) return;
    const int shift = __builtin_ctzll(differ);
    const int bits = 64 - __builtin_clzll((hi - lo) >> shift);
    // Digits of at most 13 bits, as few passes as that allows, the bits shared out evenly.
    constexpr int kMaxDigit = 13;
    const int passes = (bits + kMaxDigit - 1) / kMaxDigit;
    const int digit_bits = (bits + passes - 1) / passes;
    const size_t buckets = size_t(1) << digit_bits;
    auto digit = [&](const T &r, int p) {
        return (size_t)((((key(r) - lo) >> shift) >> (p * digit_bits)) & (buckets - 1));
    };
    T *src = a, *dst = tmp;
    size_t start[size_t(1) << kMaxDigit];
    for (int p = 0; p < passes; p++) {
        std::fill(start, start + buckets, size_t(0));
        for (size_t i = 0; i < n; i++) start[digit(src[i], p)]++;
        size_t sum = 0;
        for (size_t b = 0; b < buckets; b++) {
            const size_t c = start[b];
            start[b] = sum;
            sum += c;
        }
        for (size_t i = 0; i < n; i++) dst[start[digit(src[i], p)]++] = src[i];
        std::swap(src, dst);
    }
    if (src != a) std::copy(src, src + n, a);
}

}  // namespace nmgfuse
