// Welding of STL corners: hashes in front of the vertex tree, answering as the tree does.

#include "vertex_weld.h"

#include <math.h>
#include <string.h>

#include <algorithm>

namespace stl {

namespace {

uint64_t mix(uint64_t h, uint64_t v) {
    h = (h ^ v) * 0x9e3779b97f4a7c15ULL;
    return h ^ (h >> 29);
}

size_t hash_point(double x, double y, double z) {
    uint64_t h = 0;
    for (double c : {x, y, z}) {
        c += 0.0;  // -0 and +0 are the same coordinate
        uint64_t bits;
        memcpy(&bits, &c, sizeof(bits));
        h = mix(h, bits);
    }
    return static_cast<size_t>(h);
}

size_t hash_cell(const int64_t key[3]) {
    uint64_t h = 0;
    for (int k = 0; k < 3; ++k) h = mix(h, static_cast<uint64_t>(key[k]));
    return static_cast<size_t>(h);
}

// Squared distance as the vertex tree forms it.
double dist_sq(double x, double y, double z, const double *v) {
    const double d[3] = {x - v[0], y - v[1], z - v[2]};
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

// Tables hold a power of two of slots, at most half of them used.
size_t table_size(size_t at_least) {
    size_t n = 1024;
    while (n < at_least) n *= 2;
    return n;
}

}  // namespace

VertexWeld::VertexWeld(zg_vert_tree *tree, double merge_dist_sq)
    : tree_(tree),
      merge_dist_sq_(merge_dist_sq),
      merge_dist_(merge_dist_sq > 0 ? sqrt(merge_dist_sq) : 0),
      cell_size_(16 * merge_dist_) {}

void VertexWeld::reserve(size_t n) {
    vertices_.reserve(3 * n);
    if (2 * n > exact_.size()) grow_exact(2 * n);
    if (2 * n > cells_.size() && !in_tree_) grow_cells(2 * n);
}

// The tree's leaf of a stored vertex is where an exact repeat of it descends, unless a cut beside
// it rounded onto its value: a cut is the mean of two values at most one unit in the last place
// apart, and splitting them needs their squared distance (at most 3 m^2 2^-104, m the largest
// coordinate) above the tolerance. Points whose 12 m^2 2^-104 is within the tolerance never take
// part in such a cut, and their cells' coordinates fit in 64 bits.
bool VertexWeld::hashable(double x, double y, double z) const {
    if (!(merge_dist_sq_ > 0) || !isfinite(x) || !isfinite(y) || !isfinite(z)) return false;
    const double m = std::max(fabs(x), std::max(fabs(y), fabs(z)));
    return m * m * 12 <= merge_dist_sq_ * 0x1p104;
}

long VertexWeld::add(double x, double y, double z) {
    if (!hashable(x, y, z)) {
        use_tree();
        return tree_add(x, y, z, false);
    }
    const long exact = find_exact(x, y, z);
    if (exact >= 0) return exact;
    // Farther than the tolerance from every vertex: the tree stores the point whatever leaf it
    // reaches.
    if (!in_tree_ && !has_close_vertex(x, y, z)) return store(x, y, z);
    use_tree();
    return tree_add(x, y, z, true);
}

void VertexWeld::clear() {
    vertices_.clear();
    for (Exact &e : exact_) e.index = -1;
    exact_count_ = 0;
    for (Cell &c : cells_) c.head = -1;
    cell_count_ = 0;
    next_in_cell_.clear();
    in_tree_ = false;
    zg_vert_tree_clean(tree_);
}

long VertexWeld::store(double x, double y, double z) {
    const long index = static_cast<long>(count());
    vertices_.insert(vertices_.end(), {x, y, z});
    index_exact(index);
    index_cell(index);
    return index;
}

long VertexWeld::tree_add(double x, double y, double z, bool hashed) {
    const size_t before = tree_->vert_count;
    const long index = zg_vert_tree_add(tree_, x, y, z, merge_dist_sq_);
    if (tree_->vert_count != before) {
        vertices_.insert(vertices_.end(), {x, y, z});
        if (hashed) index_exact(index);
    }
    return index;
}

// The tree the points so far would have built: each of them was stored because no vertex lay
// within the tolerance, so adding them again in order stores each again, with the same cuts.
void VertexWeld::use_tree() {
    if (in_tree_) return;
    in_tree_ = true;
    for (size_t i = 0; i < count(); ++i)
        zg_vert_tree_add(tree_, vertices_[3 * i], vertices_[3 * i + 1], vertices_[3 * i + 2], merge_dist_sq_);
    std::vector<Cell>().swap(cells_);
    cell_count_ = 0;
    std::vector<long>().swap(next_in_cell_);
}

bool VertexWeld::has_close_vertex(double x, double y, double z) const {
    if (cells_.empty()) return false;
    // A vertex within the tolerance lies within one merge distance (and some rounding) on each
    // axis; the cells searched cover one and a half.
    const double p[3] = {x, y, z};
    int64_t lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
        lo[k] = static_cast<int64_t>(floor((p[k] - 1.5 * merge_dist_) / cell_size_));
        hi[k] = static_cast<int64_t>(floor((p[k] + 1.5 * merge_dist_) / cell_size_));
    }
    int64_t key[3];
    for (key[0] = lo[0]; key[0] <= hi[0]; ++key[0])
        for (key[1] = lo[1]; key[1] <= hi[1]; ++key[1])
            for (key[2] = lo[2]; key[2] <= hi[2]; ++key[2]) {
                const Cell &c = cells_[cell_slot(key)];
                for (long v = c.head; v >= 0; v = next_in_cell_[v])
                    if (dist_sq(x, y, z, &vertices_[3 * v]) <= merge_dist_sq_) return true;
            }
    return false;
}

long VertexWeld::find_exact(double x, double y, double z) const {
    if (exact_.empty()) return -1;
    const size_t mask = exact_.size() - 1;
    for (size_t at = hash_point(x, y, z) & mask; exact_[at].index >= 0; at = (at + 1) & mask) {
        const double *v = exact_[at].point;
        if (v[0] == x && v[1] == y && v[2] == z) return exact_[at].index;
    }
    return -1;
}

void VertexWeld::grow_exact(size_t slots) {
    std::vector<Exact> old(table_size(slots), Exact{{0, 0, 0}, -1});
    old.swap(exact_);
    const size_t mask = exact_.size() - 1;
    for (const Exact &e : old) {
        if (e.index < 0) continue;
        size_t at = hash_point(e.point[0], e.point[1], e.point[2]) & mask;
        while (exact_[at].index >= 0) at = (at + 1) & mask;
        exact_[at] = e;
    }
}

void VertexWeld::index_exact(long index) {
    if (2 * (exact_count_ + 1) > exact_.size()) grow_exact(2 * exact_.size());
    const double *v = &vertices_[3 * index];
    const size_t mask = exact_.size() - 1;
    size_t at = hash_point(v[0], v[1], v[2]) & mask;
    while (exact_[at].index >= 0) at = (at + 1) & mask;
    exact_[at] = Exact{{v[0], v[1], v[2]}, index};
    ++exact_count_;
}

size_t VertexWeld::cell_slot(const int64_t key[3]) const {
    const size_t mask = cells_.size() - 1;
    size_t at = hash_cell(key) & mask;
    while (cells_[at].head >= 0 && memcmp(cells_[at].key, key, sizeof(cells_[at].key)) != 0)
        at = (at + 1) & mask;
    return at;
}

void VertexWeld::grow_cells(size_t slots) {
    std::vector<Cell> old(table_size(slots), Cell{{0, 0, 0}, -1});
    old.swap(cells_);
    for (const Cell &c : old)
        if (c.head >= 0) cells_[cell_slot(c.key)] = c;
}

void VertexWeld::index_cell(long index) {
    if (2 * (cell_count_ + 1) > cells_.size()) grow_cells(2 * cells_.size());
    const double *v = &vertices_[3 * index];
    int64_t key[3];
    for (int k = 0; k < 3; ++k) key[k] = static_cast<int64_t>(floor(v[k] / cell_size_));
    Cell &c = cells_[cell_slot(key)];
    if (c.head < 0) {
        memcpy(c.key, key, sizeof(key));
        ++cell_count_;
    }
    next_in_cell_.resize(count(), -1);
    next_in_cell_[index] = c.head;
    c.head = index;
}

}  // namespace stl
