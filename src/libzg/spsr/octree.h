#pragma once
// Sparse adaptive octree over the unit cube [0,1]^3, shared by the Poisson solver (which builds
// it from the samples) and the level-set extraction (which walks its leaves).
//
// A cell at depth d has integer coordinates (i, j, k), each in [0, 2^d); it covers
// [i, i+1] x [j, j+1] x [k, k+1] times 2^-d. The root is the one cell of depth 0. A cell is either
// refined (all eight children exist) or a leaf; a cell exists when it is the root or its parent is
// refined.
#include <zg/export.h>

#include <cstdint>
#include <unordered_set>
#include <vector>

namespace zg::spsr {

/// Deepest depth an octree may have: 21 bits per coordinate in a packed key.
constexpr int kMaxDepth = 21;

/// Packs cell (or corner) coordinates of one depth into one key.
inline uint64_t cell_key(uint32_t i, uint32_t j, uint32_t k) {
    return uint64_t(i) | (uint64_t(j) << 21) | (uint64_t(k) << 42);
}
inline uint32_t key_i(uint64_t key) {
    return uint32_t(key & 0x1fffff);
}
inline uint32_t key_j(uint64_t key) {
    return uint32_t((key >> 21) & 0x1fffff);
}
inline uint32_t key_k(uint64_t key) {
    return uint32_t((key >> 42) & 0x1fffff);
}

struct Octree {
    /// refined[d] holds the keys of the refined cells of depth d, for d in [0, depth).
    std::vector<std::unordered_set<uint64_t>> refined;

    /// Depth of the deepest cells: refined.size().
    int depth() const { return int(refined.size()); }

    bool is_refined(int d, uint32_t i, uint32_t j, uint32_t k) const {
        return d < depth() && refined[size_t(d)].count(cell_key(i, j, k)) != 0;
    }
    bool exists(int d, uint32_t i, uint32_t j, uint32_t k) const {
        const uint32_t n = 1u << d;
        if (i >= n || j >= n || k >= n) return false;
        return d == 0 || is_refined(d - 1, i >> 1, j >> 1, k >> 1);
    }
    bool is_leaf(int d, uint32_t i, uint32_t j, uint32_t k) const {
        return exists(d, i, j, k) && !is_refined(d, i, j, k);
    }
    /// Refines cell (d, i, j, k), refining its ancestors first so that it exists.
    void refine(int d, uint32_t i, uint32_t j, uint32_t k) {
        if (d >= depth()) refined.resize(size_t(d) + 1);
        if (!refined[size_t(d)].insert(cell_key(i, j, k)).second) return;
        if (d > 0) refine(d - 1, i >> 1, j >> 1, k >> 1);
    }
};

}  // namespace zg::spsr
