// The triangle engine's kd-tree: bounds and tolerance, the recursive build with its two split
// strategies, the triangle/box overlap test, and the release of the tree.

#include <math.h>
#include <string.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <immintrin.h>

#include <algorithm>
#include <type_traits>
#include <new>

#include "tie_private.h"

namespace tie {
namespace {

constexpr unsigned kLeafMax = 4;         // a node with this many triangles or fewer stays a leaf
constexpr int kMaxCandidates = 100;      // sampled planes per axis
constexpr uint32_t kInterior = 4;        // node flag of an interior node
constexpr size_t kBlockBytes = 8 << 20;  // usual size of a block of the tree's store
constexpr size_t kBlockAlign = 2 << 20;  // blocks start on a huge-page boundary

// Storage of one tree. Nodes and leaf payloads are carved from large blocks in the order the
// build makes them: a shot's walk down the tree then reads memory that lies close together
// instead of small blocks strewn over the heap.
class Arena {
  public:
    // Blocks of block_bytes, or larger for a larger request.
    explicit Arena(size_t block_bytes) : block_bytes_(block_bytes) {}

    // Zero-filled room for bytes, aligned to align bytes (a power of two, kCacheLine at most).
    void *take(size_t bytes, size_t align = 16) {
        bytes = (bytes + 15) & ~(size_t)15;
        if (head_) head_->used = (head_->used + align - 1) & ~(align - 1);
        if (!head_ || head_->used + bytes > head_->size) {
            size_t size = std::max(bytes, block_bytes_);
            // The block record first, the data from the next boundary on: a huge-page one for
            // a large block, whose skipped pages are never touched and cost address space only
            const bool huge = size >= kBlockAlign;
            const size_t boundary = huge ? kBlockAlign : kCacheLine;
            char *raw =
                static_cast<char *>(zu_malloc(size + boundary + sizeof(Block), "tie kdtree block"));
            char *data = raw + sizeof(Block);
            data += (boundary - (uintptr_t)data % boundary) % boundary;
            if (huge) zu_advise_huge_pages(data, size);
            Block *b = reinterpret_cast<Block *>(raw);
            b->next = head_;
            b->data = data;
            b->used = 0;
            b->size = size;
            head_ = b;
        }
        void *p = head_->data + head_->used;
        head_->used += bytes;
        memset(p, 0, bytes);
        return p;
    }
    // Bytes handed out so far.
    size_t used() const {
        size_t n = 0;
        for (const Block *b = head_; b; b = b->next) n += b->used;
        return n;
    }
    void release() {
        while (head_) {
            Block *next = head_->next;
            zu_free(head_, "tie kdtree block");
            head_ = next;
        }
    }

  private:
    struct Block {
        Block *next;
        char *data;
        size_t used, size;
    };
    size_t block_bytes_;
    Block *head_ = nullptr;
};

void free_packed(const PackedTree &t) {
    if (t.mapped)
        zu_huge_unmap(t.mem, t.mapped);
    else
        zu_free(t.mem, "tie packed tree");
}

struct TreeStore {
    explicit TreeStore(size_t block_bytes) : nodes(block_bytes) {}
    Arena nodes;  // blocks of nodes, each followed by its leaves' payloads
    PackedTree packed = {nullptr, nullptr, 0};
};

// Packs a built tree block by block, in the order of the tree's own blocks: a block's nodes
// breadth first, starting on a cache line, then the lists of its leaves, then the blocks below
// its bottom level in turn. Nodes and lists share one array of 32-bit cells, a node taking two.
template <class S>
class Packer {
    using Tri = typename S::Tri;
    using Geom = typename S::Geom;

  public:
    // Packs into room for bytes, which no tree can outgrow that took at most half as much in
    // its own nodes and payloads.
    Packer(const Tri *base, size_t bytes) : base_(base) {
        // A large tree is read at random: a mapping of huge pages of its own spares the
        // translation misses
        if (bytes >= ZU_HUGE_PAGE && (tree_.mem = zu_huge_map(bytes))) {
            tree_.mapped = bytes;
            cells_ = static_cast<uint32_t *>(tree_.mem);
        } else {
            char *mem = static_cast<char *>(zu_calloc(1, bytes + kCacheLine, "tie packed tree"));
            tree_.mem = mem;
            cells_ = reinterpret_cast<uint32_t *>(mem + (kCacheLine - (uintptr_t)mem % kCacheLine));
        }
        cap_ = bytes / sizeof(uint32_t);
        tree_.nodes = reinterpret_cast<PackedNode *>(cells_);
    }
    ~Packer() { free_packed(tree_); }
    Packer(const Packer &) = delete;
    Packer &operator=(const Packer &) = delete;

    // Packs the tree of root; false when it does not fit its room or the node word.
    bool pack(const tie_kdtree_s *root) {
        const size_t at = grow(2, 2);
        if (too_large_) return false;
        set(at, root);
        if (root->flags & kInterior) pack_block(root, at);
        return !too_large_;
    }
    // Hands the packed tree over to the caller.
    PackedTree release() {
        PackedTree t = tree_;
        tree_ = {nullptr, nullptr, 0};
        return t;
    }

  private:
    static constexpr size_t kLimit = (size_t)1 << 28;
    static constexpr uint32_t kOpensBlock = 8;  // the node's children start a block
    static constexpr size_t kLineCells = kCacheLine / sizeof(uint32_t);

    // Room for count more cells, the first at a multiple of align cells; its index.
    size_t grow(size_t count, size_t align) {
        const size_t at = (used_ + align - 1) / align * align;
        if (at + count > std::min(cap_, kLimit)) {
            too_large_ = true;
            return 0;
        }
        used_ = at + count;
        return at;
    }
    PackedNode &node_at(size_t cell) { return *reinterpret_cast<PackedNode *>(cells_ + cell); }
    // A leaf's entry and list, or an interior node's split and axis (its children come later).
    void set(size_t at, const tie_kdtree_s *node) {
        if (node->flags & kInterior) {
            node_at(at).split = node->split;
            node_at(at).word = kInterior | (node->flags & 3);
            return;
        }
        const Geom *g = static_cast<const Geom *>(node->data);
        const uint32_t count = g ? g->tri_count : 0;
        const size_t list = count ? grow(count, 1) : 0;
        if (too_large_) return;
        for (uint32_t j = 0; j < count; j++) cells_[list + j] = (uint32_t)(g->tri_list[j] - base_);
        node_at(at).count = count;
        node_at(at).word = (uint32_t)(list << 4);
    }
    // The block of node's descendants for kNodeBlockLevels levels, node itself at cell at.
    void pack_block(const tie_kdtree_s *node, size_t at) {
        struct Item {
            const tie_kdtree_s *node;
            size_t at;
        };
        Item level[kNodeBlockNodes], next[kNodeBlockNodes];
        // The block's size first, so that its nodes lie together, on a cache line
        size_t size = 0;
        unsigned nlevel = 1, nnext = 0;
        level[0] = {node, at};
        for (unsigned l = 0; l < kNodeBlockLevels; l++) {
            nnext = 0;
            for (unsigned k = 0; k < nlevel; k++) {
                if (!(level[k].node->flags & kInterior)) continue;
                const auto *c = static_cast<const tie_kdtree_s *>(level[k].node->data);
                next[nnext++] = {&c[0], 0};
                next[nnext++] = {&c[1], 0};
            }
            size += nnext;
            std::copy(next, next + nnext, level);
            nlevel = nnext;
        }
        size_t first = grow(2 * size, 2 * size >= kLineCells / 2 ? kLineCells : 4);
        if (too_large_) return;
        nlevel = 1;
        level[0] = {node, at};
        for (unsigned l = 0; l < kNodeBlockLevels; l++) {
            nnext = 0;
            for (unsigned k = 0; k < nlevel; k++) {
                const Item &it = level[k];
                if (!(it.node->flags & kInterior)) continue;
                const auto *c = static_cast<const tie_kdtree_s *>(it.node->data);
                node_at(it.at).word |= (uint32_t)(first / 2) << 4 | (l == 0 ? kOpensBlock : 0);
                next[nnext++] = {&c[0], first};
                next[nnext++] = {&c[1], first + 2};
                first += 4;
            }
            for (unsigned k = 0; k < nnext; k++) set(next[k].at, next[k].node);
            std::copy(next, next + nnext, level);
            nlevel = nnext;
        }
        for (unsigned k = 0; k < nlevel && !too_large_; k++)
            if (level[k].node->flags & kInterior) pack_block(level[k].node, level[k].at);
    }

    const Tri *base_;
    PackedTree tree_ = {nullptr, nullptr, 0};
    uint32_t *cells_ = nullptr;
    size_t used_ = 0, cap_ = 0;
    bool too_large_ = false;
};

// Block size for a tree over count triangles: about what the tree will take, so that a small
// tree holds a small block and a large one few large blocks.
size_t store_block_bytes(uint32_t count) {
    constexpr size_t kPerTriangle = 64, kSmallest = 64 << 10;
    return std::clamp((size_t)count * kPerTriangle, kSmallest, kBlockBytes);
}

// std::min and std::max by value, so that the compiler keeps the numbers in registers and
// needs no branch
template <typename T>
inline T lesser(T a, T b) {
    return b < a ? b : a;
}
template <typename T>
inline T greater(T a, T b) {
    return a < b ? b : a;
}

// Separating-axis test of a triangle (vertices v) against the box of centre c and half-size h:
// the box's axes, the nine edge/axis cross products, then the triangle's plane. Touching counts
// as overlap. The plane test only rejects a box wholly behind the plane (against the normal),
// so the test is conservative.
template <typename T>
inline bool tri_box_overlap(const T c[3], const T h[3], const T v[3][3]) {
    T p[3][3];
    for (int k = 0; k < 3; k++)
        for (int i = 0; i < 3; i++) p[k][i] = v[k][i] - c[i];

    // The box's own axes against the triangle's extent
    for (int i = 0; i < 3; i++) {
        T lo = lesser(p[0][i], lesser(p[1][i], p[2][i]));
        T hi = greater(p[0][i], greater(p[1][i], p[2][i]));
        if (lo > h[i] || hi < -h[i]) return false;
    }

    // Each edge crossed with each box axis
    T e[3][3];
    for (int i = 0; i < 3; i++) {
        e[0][i] = p[1][i] - p[0][i];
        e[1][i] = p[2][i] - p[1][i];
        e[2][i] = p[0][i] - p[2][i];
    }
    for (int k = 0; k < 3; k++) {
        const T *ed = e[k];
        const T axes[3][3] = {{0, ed[2], -ed[1]}, {-ed[2], 0, ed[0]}, {ed[1], -ed[0], 0}};
        for (const auto &a : axes) {
            T q0 = a[0] * p[0][0] + a[1] * p[0][1] + a[2] * p[0][2];
            T q1 = a[0] * p[1][0] + a[1] * p[1][1] + a[2] * p[1][2];
            T q2 = a[0] * p[2][0] + a[1] * p[2][1] + a[2] * p[2][2];
            T rad = std::fabs(a[0]) * h[0] + std::fabs(a[1]) * h[1] + std::fabs(a[2]) * h[2];
            T lo = lesser(q0, lesser(q1, q2));
            T hi = greater(q0, greater(q1, q2));
            if (lo > rad || hi < -rad) return false;
        }
    }

    // The triangle's plane, one-sided
    T n[3] = {e[0][1] * e[1][2] - e[0][2] * e[1][1], e[0][2] * e[1][0] - e[0][0] * e[1][2],
              e[0][0] * e[1][1] - e[0][1] * e[1][0]};
    T reach = std::fabs(n[0]) * h[0] + std::fabs(n[1]) * h[1] + std::fabs(n[2]) * h[2];
    return reach >= n[0] * p[0][0] + n[1] * p[0][1] + n[2] * p[0][2];
}

// A box by its corners, and by the centre and half-size that the overlap test takes, computed
// once for every triangle tested against the box.
template <typename T>
struct TestBox {
    T lo[3], hi[3], c[3], h[3];
    TestBox(const T bmin[3], const T bmax[3]) {
        for (int i = 0; i < 3; i++) {
            lo[i] = bmin[i];
            hi[i] = bmax[i];
            c[i] = (bmin[i] + bmax[i]) * T(0.5);
            h[i] = (bmax[i] - bmin[i]) * T(0.5);
        }
    }
};

// Whether a vertex lies strictly inside the box.
template <typename T>
inline bool inside_box(const T v[3][3], const TestBox<T> &b) {
    bool inside = false;
    for (int k = 0; k < 3; k++) {
        inside |= (v[k][0] > b.lo[0]) & (v[k][0] < b.hi[0]) & (v[k][1] > b.lo[1]) &
                  (v[k][1] < b.hi[1]) & (v[k][2] > b.lo[2]) & (v[k][2] < b.hi[2]);
    }
    return inside;
}

// Whether a triangle belongs to the box: a vertex strictly inside it, or the overlap test.
template <typename T>
inline bool touches_box(const T v[3][3], const TestBox<T> &b) {
    return inside_box(v, b) || tri_box_overlap(b.c, b.h, v);
}

// The overlap test alone, its test on the given axis first: for a triangle on the far side of
// a child's splitting plane that test mostly decides by itself.
template <typename T>
inline bool overlaps_box(const T v[3][3], const TestBox<T> &b, int axis) {
    const T p0 = v[0][axis] - b.c[axis], p1 = v[1][axis] - b.c[axis], p2 = v[2][axis] - b.c[axis];
    const T lo = lesser(p0, lesser(p1, p2));
    const T hi = greater(p0, greater(p1, p2));
    if (lo > b.h[axis] || hi < -b.h[axis]) return false;
    return tri_box_overlap(b.c, b.h, v);
}

// A triangle in a list of the build: its index in the instance's array, and in known what is
// known of it in the node's box, once the bit kKnown is set: bit 4k + i when vertex k lies
// strictly inside the box on axis i, and bit 12 + i when the overlap test's own test on axis
// i does not separate the triangle from the box. A child's box is its parent's but on the
// split axis, so the child keeps the bits of the other axes and learns those of the split
// axis from the triangle's three coordinates there.
struct Ref {
    uint32_t tri;
    uint32_t known;
};
static_assert(sizeof(Ref) == 8, "a reference fills one 64-bit lane");
constexpr uint32_t kKnown = 1u << 15;
constexpr int kApartBits = 12;

// The payload of a node while the build works on it.
struct Refs {
    Ref *list;
    uint32_t count;
};

// Room for the payloads and lists of the nodes that the build works on, taken and given back
// in stack order: what a block of the tree takes while it is built is given back once the
// subtrees below it are done. Given-back room is kept for the next taker.
class ListStack {
    struct Chunk {
        Chunk *next;
        char *data;
        size_t used, size;
    };

  public:
    struct Mark {
        Chunk *chunk;
        size_t used;
    };
    ListStack() = default;
    ListStack(const ListStack &) = delete;
    ListStack &operator=(const ListStack &) = delete;
    ~ListStack() {
        for (Chunk *list : {head_, spare_}) {
            while (list) {
                Chunk *next = list->next;
                zu_free(list, "tie build lists");
                list = next;
            }
        }
    }
    Mark mark() const { return {head_, head_ ? head_->used : 0}; }
    void release(Mark m) {
        while (head_ != m.chunk) {
            Chunk *c = head_;
            head_ = c->next;
            c->next = spare_;
            spare_ = c;
        }
        if (head_) head_->used = m.used;
    }
    // Room for bytes at the top of the stack, not yet taken.
    void *room(size_t bytes) {
        bytes = round(bytes);
        if (!head_ || head_->used + bytes > head_->size) push(bytes);
        return head_->data + head_->used;
    }
    // Takes bytes of the room at the top.
    void *take(size_t bytes) {
        void *p = room(bytes);
        head_->used += round(bytes);
        return p;
    }

  private:
    static constexpr size_t kChunkBytes = 4 << 20;
    static size_t round(size_t bytes) { return (bytes + 15) & ~(size_t)15; }
    void push(size_t bytes) {
        Chunk **at = &spare_;
        while (*at && (*at)->size < bytes) at = &(*at)->next;
        Chunk *c = *at;
        if (c) {
            *at = c->next;
        } else {
            const size_t size = std::max(bytes, kChunkBytes);
            c = static_cast<Chunk *>(zu_malloc(sizeof(Chunk) + 16 + size, "tie build lists"));
            c->data = reinterpret_cast<char *>(c + 1);
            c->data += (16 - (uintptr_t)c->data % 16) % 16;
            c->size = size;
        }
        c->used = 0;
        c->next = head_;
        head_ = c;
    }
    Chunk *head_ = nullptr;
    Chunk *spare_ = nullptr;
};

// The rest of tri_box_overlap, past the box's own axes, for the double set: the nine edge/axis
// cross products three lanes at a time (lane m holds axis m of one edge), then the plane, with
// tri_box_overlap's operations in its order, so that it answers the same. Every axis is tested
// and the answers are taken together at the end, which is the same answer as stopping at the
// first that separates, without a branch per axis. p holds the vertices less the box's centre,
// h the box's half-size, both in lanes x, y, z.
__attribute__((target("avx2"))) inline bool edges_and_plane_overlap(const __m256d p[3],
                                                                   const double h[3]) {
    const __m256d zero = _mm256_setzero_pd(), sign_bit = _mm256_set1_pd(-0.0);
    const __m256d e[3] = {_mm256_sub_pd(p[1], p[0]), _mm256_sub_pd(p[2], p[1]),
                          _mm256_sub_pd(p[0], p[2])};
    const __m256d hx = _mm256_set1_pd(h[0]), hy = _mm256_set1_pd(h[1]), hz = _mm256_set1_pd(h[2]);
    const __m256d px[3] = {_mm256_permute4x64_pd(p[0], 0x00), _mm256_permute4x64_pd(p[1], 0x00),
                           _mm256_permute4x64_pd(p[2], 0x00)};
    const __m256d py[3] = {_mm256_permute4x64_pd(p[0], 0x55), _mm256_permute4x64_pd(p[1], 0x55),
                           _mm256_permute4x64_pd(p[2], 0x55)};
    const __m256d pz[3] = {_mm256_permute4x64_pd(p[0], 0xAA), _mm256_permute4x64_pd(p[1], 0xAA),
                           _mm256_permute4x64_pd(p[2], 0xAA)};
    const __m256d abs_mask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
    __m256d apart = zero;
#pragma GCC unroll 3
    for (int k = 0; k < 3; k++) {
        // Axis m of edge (x, y, z): (0, z, -y), (-z, 0, x), (y, -x, 0); by component:
        // a0 = (0, -z, y), a1 = (z, 0, -x), a2 = (-y, x, 0)
        const __m256d a0 = _mm256_blend_pd(
            _mm256_xor_pd(_mm256_permute4x64_pd(e[k], 0xD8), _mm256_setr_pd(0.0, -0.0, 0.0, 0.0)),
            zero, 0x9);  // (x, z, y, -) -> (0, -z, y, 0)
        const __m256d a1 = _mm256_blend_pd(
            _mm256_xor_pd(_mm256_permute4x64_pd(e[k], 0xC6), _mm256_setr_pd(0.0, 0.0, -0.0, 0.0)),
            zero, 0xA);  // (z, y, x, -) -> (z, 0, -x, 0)
        const __m256d a2 = _mm256_blend_pd(
            _mm256_xor_pd(_mm256_permute4x64_pd(e[k], 0xE1), _mm256_setr_pd(-0.0, 0.0, 0.0, 0.0)),
            zero, 0xC);  // (y, x, z, -) -> (-y, x, 0, 0)
        __m256d q[3];
#pragma GCC unroll 3
        for (int j = 0; j < 3; j++)
            q[j] = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(a0, px[j]), _mm256_mul_pd(a1, py[j])),
                                 _mm256_mul_pd(a2, pz[j]));
        const __m256d rad = _mm256_add_pd(
            _mm256_add_pd(_mm256_mul_pd(_mm256_and_pd(a0, abs_mask), hx),
                          _mm256_mul_pd(_mm256_and_pd(a1, abs_mask), hy)),
            _mm256_mul_pd(_mm256_and_pd(a2, abs_mask), hz));
        const __m256d lo = _mm256_min_pd(_mm256_min_pd(q[2], q[1]), q[0]);
        const __m256d hi = _mm256_max_pd(_mm256_max_pd(q[2], q[1]), q[0]);
        apart = _mm256_or_pd(
            apart, _mm256_or_pd(_mm256_cmp_pd(lo, rad, _CMP_GT_OQ),
                                _mm256_cmp_pd(hi, _mm256_xor_pd(rad, sign_bit), _CMP_LT_OQ)));
    }
    // The triangle's plane, one-sided
    alignas(32) double e0[4], e1[4], v0[4];
    _mm256_store_pd(e0, e[0]);
    _mm256_store_pd(e1, e[1]);
    _mm256_store_pd(v0, p[0]);
    const double n[3] = {e0[1] * e1[2] - e0[2] * e1[1], e0[2] * e1[0] - e0[0] * e1[2],
                         e0[0] * e1[1] - e0[1] * e1[0]};
    const double reach = std::fabs(n[0]) * h[0] + std::fabs(n[1]) * h[1] + std::fabs(n[2]) * h[2];
    const bool plane = reach >= n[0] * v0[0] + n[1] * v0[1] + n[2] * v0[2];
    return ((_mm256_movemask_pd(apart) & 7) == 0) & plane;
}

// The full test of one triangle against both children, vertices in lanes x, y, z: whether
// it touches each child's box (inside_box, then tri_box_overlap), and what is then known of
// it there.
__attribute__((target("avx2"))) inline void touch_in_full(const tie_triangle_s *t,
                                                          const TestBox<double> boxes[2],
                                                          const __m256d lo[2], const __m256d hi[2],
                                                          const __m256d c[2], const __m256d h[2],
                                                          bool in[2], uint32_t known[2]) {
    const __m256d sign_bit = _mm256_set1_pd(-0.0);
    const __m256d v0 = _mm256_loadu_pd(t->p0), v1 = _mm256_loadu_pd(t->normal),
                  v2 = _mm256_loadu_pd(&t->plane_d);
    for (int k = 0; k < 2; k++) {
        // Per vertex and axis, strictly inside the box
        const uint32_t m0 = (uint32_t)_mm256_movemask_pd(
                                _mm256_and_pd(_mm256_cmp_pd(v0, lo[k], _CMP_GT_OQ),
                                              _mm256_cmp_pd(v0, hi[k], _CMP_LT_OQ))) &
                            7,
                       m1 = (uint32_t)_mm256_movemask_pd(
                                _mm256_and_pd(_mm256_cmp_pd(v1, lo[k], _CMP_GT_OQ),
                                              _mm256_cmp_pd(v1, hi[k], _CMP_LT_OQ))) &
                            7,
                       m2 = (uint32_t)_mm256_movemask_pd(
                                _mm256_and_pd(_mm256_cmp_pd(v2, lo[k], _CMP_GT_OQ),
                                              _mm256_cmp_pd(v2, hi[k], _CMP_LT_OQ))) &
                            7;
        // The overlap test's first step, on the three axes at once: the triangle's extent
        // against the box's (lesser(a, b) is min(b, a) and greater(a, b) is max(b, a) lane by
        // lane, NaN included)
        const __m256d p0 = _mm256_sub_pd(v0, c[k]), p1 = _mm256_sub_pd(v1, c[k]),
                      p2 = _mm256_sub_pd(v2, c[k]);
        const __m256d plo = _mm256_min_pd(_mm256_min_pd(p2, p1), p0);
        const __m256d phi = _mm256_max_pd(_mm256_max_pd(p2, p1), p0);
        const uint32_t apart = (uint32_t)_mm256_movemask_pd(_mm256_or_pd(
                                   _mm256_cmp_pd(plo, h[k], _CMP_GT_OQ),
                                   _mm256_cmp_pd(phi, _mm256_xor_pd(h[k], sign_bit), _CMP_LT_OQ))) &
                               7;
        known[k] = kKnown | m0 | m1 << 4 | m2 << 8 | (~apart & 7) << kApartBits;
        in[k] = (m0 == 7) | (m1 == 7) | (m2 == 7);
        if (!in[k] && !apart) {
            const __m256d pk[3] = {p0, p1, p2};
            in[k] = edges_and_plane_overlap(pk, boxes[k].h);
        }
    }
}

// Known bits, where they sit in a reference's lane: in its upper half.
__attribute__((target("avx2"))) inline __m256i lane_bits(uint64_t bits) {
    return _mm256_set1_epi64x((long long)(bits << 32));
}

// For each mask of four lanes, the 32-bit halves of its lanes first, in order.
struct PackOrder {
    alignas(32) int32_t order[16][8];
    constexpr PackOrder() : order() {
        for (unsigned m = 0; m < 16; m++) {
            int n = 0;
            for (int l = 0; l < 4; l++)
                if (m >> l & 1) order[m][n++] = 2 * l, order[m][n++] = 2 * l + 1;
            for (; n < 8; n++) order[m][n] = n;
        }
    }
};
constexpr PackOrder kPackOrder;

// Stores the references of the lanes in mask, in lane order, from out on; their count.
__attribute__((target("avx2"))) inline uint32_t pack_refs(Ref *out, __m256i refs, unsigned mask) {
    const __m256i order =
        _mm256_load_si256(reinterpret_cast<const __m256i *>(kPackOrder.order[mask]));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), _mm256_permutevar8x32_epi32(refs, order));
    return (uint32_t)__builtin_popcount(mask);
}

// One child's box on the split axis, in every lane.
struct SplitSide {
    __m256d lo, hi, c, h, minus_h;
};

// Hands each of a node's triangles, in list order, to the lists of the children whose boxes
// it touches, with what is then known of it there: the double set's touches_box, which it
// answers alike.
//
// Four triangles at a time, one a lane. A triangle already known in the node's box takes its
// three coordinates on the split axis alone: a vertex lies inside a child's box when it lies
// inside on that axis and is known to on the others, and the triangle stays clear of the box
// when it is known to on another axis, or does on the split axis (with no NaN among the
// coordinates and a finite box, the extent's ends that tri_box_overlap takes with lesser and
// greater lie beyond one side exactly when all three coordinates do), or by the rest of the
// overlap test, which runs only where nothing else decides. The others take the full test.
__attribute__((target("avx2"))) void hand_out_avx2(const tie_triangle_s *base, const Ref *list,
                                                   uint32_t n, const TestBox<double> boxes[2],
                                                   int axis, Ref *out[2], uint32_t count[2]) {
    static_assert(offsetof(tie_triangle_s, normal) == 3 * sizeof(double) &&
                      offsetof(tie_triangle_s, plane_d) == 6 * sizeof(double) &&
                      offsetof(tie_triangle_s, edge_u) == 7 * sizeof(double),
                  "the pushed form holds the three vertices as nine consecutive doubles");
    const uint64_t others = 7u & ~(1u << axis);
    const __m256i known_bit = lane_bits(kKnown);
    const __m256i vertex_others[3] = {lane_bits(others), lane_bits(others << 4),
                                      lane_bits(others << 8)};
    const __m256i clear_others = lane_bits(others << kApartBits);
    const __m256i vertex_axis[3] = {lane_bits(1ull << axis), lane_bits(1ull << (4 + axis)),
                                    lane_bits(1ull << (8 + axis))};
    const __m256i clear_axis = lane_bits(1ull << (kApartBits + axis));
    const __m256i axis_bits = _mm256_or_si256(_mm256_or_si256(vertex_axis[0], vertex_axis[1]),
                                              _mm256_or_si256(vertex_axis[2], clear_axis));

    __m256d lo[2], hi[2], c[2], h[2];
    SplitSide side[2];
    bool finite = true;
    for (int k = 0; k < 2; k++) {
        const TestBox<double> &b = boxes[k];
        lo[k] = _mm256_setr_pd(b.lo[0], b.lo[1], b.lo[2], 0.0);
        hi[k] = _mm256_setr_pd(b.hi[0], b.hi[1], b.hi[2], 0.0);
        c[k] = _mm256_setr_pd(b.c[0], b.c[1], b.c[2], 0.0);
        h[k] = _mm256_setr_pd(b.h[0], b.h[1], b.h[2], 0.0);
        side[k] = {_mm256_set1_pd(b.lo[axis]), _mm256_set1_pd(b.hi[axis]),
                   _mm256_set1_pd(b.c[axis]), _mm256_set1_pd(b.h[axis]),
                   _mm256_set1_pd(-b.h[axis])};
        finite &= std::isfinite(b.c[axis]) && std::isfinite(b.h[axis]);
    }
    constexpr uint32_t kAhead = 32;
    Ref *out0 = out[0], *out1 = out[1];
    uint32_t n0 = 0, n1 = 0;
    for (uint32_t j = 0; j < n; j += 4) {
        const uint32_t lanes = n - j < 4 ? n - j : 4;
        alignas(32) Ref r[4];
        if (lanes == 4) {
            _mm256_store_si256(reinterpret_cast<__m256i *>(r),
                               _mm256_loadu_si256(reinterpret_cast<const __m256i *>(list + j)));
        } else {
            for (uint32_t l = 0; l < 4; l++) r[l] = list[j + (l < lanes ? l : lanes - 1)];
        }
        const __m256i refs = _mm256_load_si256(reinterpret_cast<const __m256i *>(r));
        const tie_triangle_s *t[4] = {base + r[0].tri, base + r[1].tri, base + r[2].tri,
                                      base + r[3].tri};
        // The lists run through the array in push order, but with gaps that defeat the
        // processor's own look-ahead: the coordinates of later triangles are asked for here
        if (j + kAhead + 4 <= n) {
            for (uint32_t l = 0; l < 4; l++) {
                const char *f =
                    reinterpret_cast<const char *>(base[list[j + kAhead + l].tri].p0 + axis);
                __builtin_prefetch(f);
                __builtin_prefetch(f + 6 * sizeof(double));
            }
        }
        const double *q[4] = {t[0]->p0 + axis, t[1]->p0 + axis, t[2]->p0 + axis, t[3]->p0 + axis};
        const __m256d x[3] = {_mm256_setr_pd(q[0][0], q[1][0], q[2][0], q[3][0]),
                              _mm256_setr_pd(q[0][3], q[1][3], q[2][3], q[3][3]),
                              _mm256_setr_pd(q[0][6], q[1][6], q[2][6], q[3][6])};
        unsigned fast = (unsigned)_mm256_movemask_pd(
            _mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_and_si256(refs, known_bit), known_bit)));
        fast &= ~(unsigned)_mm256_movemask_pd(_mm256_or_pd(
            _mm256_cmp_pd(x[0], x[1], _CMP_UNORD_Q), _mm256_cmp_pd(x[2], x[2], _CMP_UNORD_Q)));
        if (!finite) fast = 0;
        // Per vertex, known inside on the other axes; and no other axis known to separate
        __m256d vertex_in[3];
#pragma GCC unroll 3
        for (int k = 0; k < 3; k++)
            vertex_in[k] = _mm256_castsi256_pd(
                _mm256_cmpeq_epi64(_mm256_and_si256(refs, vertex_others[k]), vertex_others[k]));
        const __m256d near = _mm256_castsi256_pd(
            _mm256_cmpeq_epi64(_mm256_and_si256(refs, clear_others), clear_others));
        const __m256i kept = _mm256_andnot_si256(axis_bits, refs);

        unsigned in_mask[2], open_mask[2];
        __m256i next_refs[2];
#pragma GCC unroll 2
        for (int k = 0; k < 2; k++) {
            const SplitSide &sd = side[k];
            __m256d inside = _mm256_setzero_pd(),
                    beyond = _mm256_castsi256_pd(_mm256_set1_epi64x(-1)), before = beyond;
            __m256i bits = kept;
#pragma GCC unroll 3
            for (int v = 0; v < 3; v++) {
                const __m256d strict = _mm256_and_pd(_mm256_cmp_pd(x[v], sd.lo, _CMP_GT_OQ),
                                                     _mm256_cmp_pd(x[v], sd.hi, _CMP_LT_OQ));
                inside = _mm256_or_pd(inside, _mm256_and_pd(strict, vertex_in[v]));
                bits = _mm256_or_si256(
                    bits, _mm256_and_si256(_mm256_castpd_si256(strict), vertex_axis[v]));
                const __m256d p = _mm256_sub_pd(x[v], sd.c);
                beyond = _mm256_and_pd(beyond, _mm256_cmp_pd(p, sd.h, _CMP_GT_OQ));
                before = _mm256_and_pd(before, _mm256_cmp_pd(p, sd.minus_h, _CMP_LT_OQ));
            }
            const __m256d apart = _mm256_or_pd(beyond, before);
            bits =
                _mm256_or_si256(bits, _mm256_andnot_si256(_mm256_castpd_si256(apart), clear_axis));
            next_refs[k] = bits;
            in_mask[k] = (unsigned)_mm256_movemask_pd(inside);
            open_mask[k] =
                (unsigned)_mm256_movemask_pd(_mm256_andnot_pd(_mm256_or_pd(inside, apart), near));
        }
        const unsigned valid = (1u << lanes) - 1;
        // The rest of the overlap test where nothing else decides
        for (int k = 0; k < 2; k++) {
            for (unsigned m = open_mask[k] & fast & valid; m; m &= m - 1) {
                const int l = __builtin_ctz(m);
                const __m256d pk[3] = {_mm256_sub_pd(_mm256_loadu_pd(t[l]->p0), c[k]),
                                       _mm256_sub_pd(_mm256_loadu_pd(t[l]->normal), c[k]),
                                       _mm256_sub_pd(_mm256_loadu_pd(&t[l]->plane_d), c[k])};
                in_mask[k] |= (unsigned)edges_and_plane_overlap(pk, boxes[k].h) << l;
            }
        }
        if (lanes == 4 && fast == 15) {
            // Each child's references moved together, in order, and stored at once: the lists
            // have room for the four, as they have for all of the node's
            n0 += pack_refs(out0 + n0, next_refs[0], in_mask[0]);
            n1 += pack_refs(out1 + n1, next_refs[1], in_mask[1]);
            continue;
        }
        alignas(32) Ref next[2][4];
        _mm256_store_si256(reinterpret_cast<__m256i *>(next[0]), next_refs[0]);
        _mm256_store_si256(reinterpret_cast<__m256i *>(next[1]), next_refs[1]);
        // The full test for the rest
        for (unsigned m = ~fast & valid; m; m &= m - 1) {
            const int l = __builtin_ctz(m);
            bool in[2];
            uint32_t kn[2];
            touch_in_full(t[l], boxes, lo, hi, c, h, in, kn);
            for (int k = 0; k < 2; k++) {
                in_mask[k] = (in_mask[k] & ~(1u << l)) | (unsigned)in[k] << l;
                next[k][l].known = kn[k];
            }
        }
        for (uint32_t l = 0; l < lanes; l++) {
            out0[n0] = next[0][l];
            n0 += (in_mask[0] >> l) & 1;
            out1[n1] = next[1][l];
            n1 += (in_mask[1] >> l) & 1;
        }
    }
    count[0] = n0;
    count[1] = n1;
}

template <class S>
class Builder {
    using T = typename S::T;
    using Tri = typename S::Tri;
    using Geom = typename S::Geom;
    using Inst = typename S::Inst;

  public:
    // The root's payload comes from the build's own stack, its list holding every triangle in
    // push order.
    Builder(Inst *tie, TreeStore *store, tie_kdtree_s *root) : tie_(tie), store_(store) {
        // No node holds more triangles than the root, which holds them all
        scratch_ = static_cast<Ref *>(zu_malloc(tie->tri_count * sizeof(Ref), "tie scratch"));
        Refs *refs = static_cast<Refs *>(lists_.take(sizeof(Refs)));
        refs->list = static_cast<Ref *>(lists_.take(tie->tri_count * sizeof(Ref)));
        refs->count = tie->tri_count;
        for (uint32_t j = 0; j < tie->tri_count; j++) refs->list[j] = {j, 0};
        root->data = refs;
    }
    ~Builder() { zu_free(scratch_, "tie scratch"); }
    Builder(const Builder &) = delete;
    Builder &operator=(const Builder &) = delete;

    // Builds the subtree of one node at the given depth over its box. Nodes are split
    // kNodeBlockLevels levels at a time, breadth first, into one small block, so that a shot
    // descending those levels reads one place rather than one place per level.
    void build(tie_kdtree_s *node, unsigned depth, const T bmin[3], const T bmax[3]) {
        struct Pending {
            tie_kdtree_s *node;
            T bmin[3], bmax[3];
        };
        // The lists this block's nodes take go back once its subtrees are built
        struct GiveBack {
            ListStack &lists;
            ListStack::Mark mark;
            ~GiveBack() { lists.release(mark); }
        } give_back{lists_, lists_.mark()};
        tie_kdtree_s kids[2];
        T cmin[2][3], cmax[2][3];
        if (!divide(node, depth, bmin, bmax, kids, cmin, cmax)) {
            finish_leaf(node);
            return;
        }

        // The block is laid out here first and moved into the store once its size is known
        tie_kdtree_s local[kNodeBlockNodes];
        unsigned used = 0;
        Pending level[kNodeBlockNodes], next[kNodeBlockNodes];
        unsigned nlevel = 0, nnext = 0;
        auto place = [&](tie_kdtree_s *parent, tie_kdtree_s k[2], T lo[2][3], T hi[2][3]) {
            tie_kdtree_s *pair = &local[used];
            used += 2;
            pair[0] = k[0];
            pair[1] = k[1];
            parent->data = pair;
            for (int c = 0; c < 2; c++) {
                Pending &p = next[nnext++];
                p.node = &pair[c];
                for (int i = 0; i < 3; i++) p.bmin[i] = lo[c][i], p.bmax[i] = hi[c][i];
            }
        };
        place(node, kids, cmin, cmax);
        for (unsigned l = 1; l < kNodeBlockLevels; l++) {
            std::copy(next, next + nnext, level);
            nlevel = nnext;
            nnext = 0;
            for (unsigned k = 0; k < nlevel; k++) {
                Pending &p = level[k];
                if (divide(p.node, depth + l, p.bmin, p.bmax, kids, cmin, cmax))
                    place(p.node, kids, cmin, cmax);
            }
        }

        tie_kdtree_s *block = static_cast<tie_kdtree_s *>(
            store_->nodes.take(used * sizeof(tie_kdtree_s), kCacheLine));
        memcpy(block, local, used * sizeof(tie_kdtree_s));
        // Every interior node of the block has its children in the block
        for (unsigned k = 0; k < used; k++) {
            if (block[k].flags & kInterior)
                block[k].data = block + (static_cast<tie_kdtree_s *>(block[k].data) - local);
        }
        node->data = block;
        // The payloads of the block's leaves follow the block, so that a shot fetches them
        // with its nodes: first the leaves of the upper levels, then those of the bottom level
        // that stay leaves, in the block's order
        bool below[kNodeBlockNodes] = {};
        for (unsigned k = 0; k < nnext; k++) below[next[k].node - local] = true;
        for (unsigned k = 0; k < used; k++) {
            if (!(block[k].flags & kInterior) && !below[k]) finish_leaf(&block[k]);
        }
        const unsigned next_depth = depth + kNodeBlockLevels;
        bool leaf[kNodeBlockNodes];
        for (unsigned k = 0; k < nnext; k++) {
            tie_kdtree_s *child = block + (next[k].node - local);
            leaf[k] = stays_leaf(child, next_depth);
            if (leaf[k]) {
                tie_->leaf_tally += (int32_t) static_cast<Refs *>(child->data)->count;
                finish_leaf(child);
            }
        }
        for (unsigned k = 0; k < nnext; k++) {
            if (!leaf[k]) build(block + (next[k].node - local), next_depth, next[k].bmin, next[k].bmax);
        }
    }

  private:
    // Whether a node with a payload stays a leaf by its count or depth alone.
    bool stays_leaf(const tie_kdtree_s *node, unsigned depth) const {
        const Refs *refs = static_cast<const Refs *>(node->data);
        return refs && (refs->count <= kLeafMax || depth > tie_->depth_limit);
    }

    // Splits one node: fills its two children (payloads on the heap, not yet placed), their
    // boxes, and the node's plane and flags, and answers true. A node that stays a leaf keeps
    // its payload on the heap until finish_leaf places it, and the answer is false.
    bool divide(tie_kdtree_s *node, unsigned depth, const T bmin[3], const T bmax[3],
                tie_kdtree_s child[2], T cmin[2][3], T cmax[2][3]) {
        Refs *geom = static_cast<Refs *>(node->data);
        if (!geom) {
            zu_log("null geom, aborting\n");
            return false;
        }
        if (stays_leaf(node, depth)) {
            tie_->leaf_tally += (int32_t)geom->count;
            return false;
        }

        int axis = 0;
        T split = 0;
        bool within = false;  // sampled: the plane lies inside the triangles' span
        if (tie_->kdtree_method == TIE_KDTREE_MIDPOINT) {
            midpoint(bmin, bmax, &axis, &split);
        } else if (tie_->kdtree_method == TIE_KDTREE_SAMPLED) {
            sampled(geom, bmin, bmax, &axis, &split, &within);
        } else {
            zu_bomb("Illegal tie kdtree method\n");
        }
        // The node keeps its plane in single precision and the shots test against that value,
        // so the children are cut at the very same plane: with the unrounded value a triangle
        // lying between the two would sit in neither child on the ray's side of the plane.
        split = (T)(float)split;

        // Child 0 below the plane, child 1 above it
        for (int c = 0; c < 2; c++)
            for (int i = 0; i < 3; i++) cmin[c][i] = bmin[i], cmax[c][i] = bmax[i];
        cmax[0][axis] = split;
        cmin[1][axis] = split;

        // The children's lists live on the build's stack while the build works on them: child
        // 0's is written there at once, child 1's is gathered aside and moved behind it. The
        // lists of the leaves finally move into the store. Each triangle's vertices are read
        // once for both children.
        uint32_t n = geom->count;
        const TestBox<T> boxes[2] = {{cmin[0], cmax[0]}, {cmin[1], cmax[1]}};
        uint32_t count[2] = {0, 0};
        Ref *lists[2] = {static_cast<Ref *>(lists_.room(2 * (size_t)n * sizeof(Ref))), scratch_};
        hand_out(geom->list, n, boxes, axis, lists, count);
        lists_.take(count[0] * sizeof(Ref));
        lists[1] = static_cast<Ref *>(lists_.take(count[1] * sizeof(Ref)));
        memcpy(lists[1], scratch_, count[1] * sizeof(Ref));
        Refs *cg[2];
        for (int c = 0; c < 2; c++) {
            cg[c] = static_cast<Refs *>(lists_.take(sizeof(Refs)));
            cg[c]->list = lists[c];
            cg[c]->count = count[c];
            child[c].split = 0;
            child[c].flags = 0;
            child[c].data = cg[c];
        }

        // A sampled plane inside the triangles' span that still hands every triangle to one
        // child gains nothing: the node stays a leaf rather than recurse on the same set. A
        // plane beside them is kept, as it cuts empty space away from the child's box.
        if (tie_->kdtree_method == TIE_KDTREE_SAMPLED && within) {
            if (cg[0]->count == n || cg[1]->count == n) {
                tie_->leaf_tally += (int32_t)n;
                return false;
            }
        }

        node->data = nullptr;
        node->flags = kInterior + (uint32_t)axis;
        node->split = (float)split;
        return true;
    }

    // Hands each of a node's triangles, in list order, to the list in out of every child whose
    // box it touches; count gets the lengths of the two lists.
    void hand_out(const Ref *list, uint32_t n, const TestBox<T> boxes[2], int axis, Ref *out[2],
                  uint32_t count[2]) {
        if constexpr (std::is_same_v<S, Double>) {
            static const bool avx2 = __builtin_cpu_supports("avx2");
            if (avx2 && !keep_to_baseline())
                return hand_out_avx2(tie_->tri_list, list, n, boxes, axis, out, count);
        }
        // Here nothing is kept of what the tests find
        for (uint32_t j = 0; j < n; j++) {
            const Ref ref = {list[j].tri, 0};
            T v[3][3];
            for (int k = 0; k < 3; k++) pushed_vertex(&tie_->tri_list[ref.tri], k, v[k]);
            const bool in0 = inside_box(v, boxes[0]) || overlaps_box(v, boxes[0], axis);
            const bool in1 = inside_box(v, boxes[1]) || overlaps_box(v, boxes[1], axis);
            out[0][count[0]] = ref;
            count[0] += in0;
            out[1][count[1]] = ref;
            count[1] += in1;
        }
    }

    // The middle of the box's longest axis; ties go to x, then y.
    static void midpoint(const T bmin[3], const T bmax[3], int *axis, T *pos) {
        T ext[3] = {bmax[0] - bmin[0], bmax[1] - bmin[1], bmax[2] - bmin[2]};
        int a = 0;
        if (ext[1] > ext[a]) a = 1;
        if (ext[2] > ext[a]) a = 2;
        *axis = a;
        *pos = bmin[a] + (bmax[a] - bmin[a]) * T(0.5);
    }

    // The best of n sampled planes per axis: a wide gap of few shared triangles on a large
    // node, else the fewest shared triangles weighed against the distance from the middle.
    void sampled(const Refs *geom, const T bmin[3], const T bmax[3], int *axis, T *pos,
                 bool *within) {
        const uint32_t count = geom->count;
        const int n = (int)std::min<uint32_t>(count, kMaxCandidates);
        T frac[kMaxCandidates];
        for (int k = 0; k < n; k++) frac[k] = T(1) / T(n) + (T(k) / T(n - 1)) * T(n - 2) / T(n);

        int shared[3][kMaxCandidates] = {};
        int max_shared[3] = {0, 0, 0};
        int gap_first[3] = {0, 0, 0}, gap_last[3] = {0, 0, 0};
        T span_lo[3], span_hi[3];
        bool gap_found[3] = {false, false, false};

        for (int a = 0; a < 3; a++) {
            // Each triangle's extent on the axis, clamped to the box; kept in edge_v, which
            // prep fills only later
            T lo = bmax[a], hi = bmin[a];
            for (uint32_t j = 0; j < count; j++) {
                Tri *t = &tie_->tri_list[geom->list[j].tri];
                T v[3][3];
                for (int k = 0; k < 3; k++) pushed_vertex(t, k, v[k]);
                T tmin = std::min(v[0][a], std::min(v[1][a], v[2][a]));
                T tmax = std::max(v[0][a], std::max(v[1][a], v[2][a]));
                tmin = std::clamp(tmin, bmin[a], bmax[a]);
                tmax = std::clamp(tmax, bmin[a], bmax[a]);
                t->edge_v[0] = tmin;
                t->edge_v[1] = tmax;
                lo = std::min(lo, tmin);
                hi = std::max(hi, tmax);
            }
            span_lo[a] = lo;
            span_hi[a] = hi;

            for (int k = 0; k < n; k++) {
                T p = bmin[a] + frac[k] * (bmax[a] - bmin[a]);
                if (p < lo || p > hi) continue;
                T lmax[3] = {bmax[0], bmax[1], bmax[2]};
                T rmin[3] = {bmin[0], bmin[1], bmin[2]};
                lmax[a] = p;
                rmin[a] = p;
                const TestBox<T> left(bmin, lmax), right(rmin, bmax);
                for (uint32_t j = 0; j < count; j++) {
                    Tri *t = &tie_->tri_list[geom->list[j].tri];
                    // Only triangles that the plane cuts
                    if (t->edge_v[1] < p || t->edge_v[0] > p) continue;
                    T v[3][3];
                    for (int m = 0; m < 3; m++) pushed_vertex(t, m, v[m]);
                    if (touches_box(v, left) && touches_box(v, right)) shared[a][k]++;
                }
                max_shared[a] = std::max(max_shared[a], shared[a][k]);
            }

            // The widest run of candidates with few shared triangles
            const int low = (int)floor(0.01 * max_shared[a]);
            for (int k = 0; k < n;) {
                if (shared[a][k] >= low) {
                    k++;
                    continue;
                }
                int first = k;
                while (k + 1 < n && shared[a][k + 1] < low) k++;
                if (!gap_found[a] || k - first > gap_last[a] - gap_first[a]) {
                    gap_found[a] = true;
                    gap_first[a] = first;
                    gap_last[a] = k;
                }
                k++;
            }
        }

        int best_axis = 0;
        for (int a = 1; a < 3; a++) {
            if (gap_last[a] - gap_first[a] > gap_last[best_axis] - gap_first[best_axis])
                best_axis = a;
        }
        const int width = gap_last[best_axis] - gap_first[best_axis];
        if ((double)width / n > 0.15 && count > 500) {
            const int mid = n / 2;
            int k = abs(gap_first[best_axis] - mid) < abs(gap_last[best_axis] - mid)
                        ? gap_first[best_axis]
                        : gap_last[best_axis];
            *axis = best_axis;
            *pos = bmin[best_axis] + frac[k] * (bmax[best_axis] - bmin[best_axis]);
            *within = *pos >= span_lo[best_axis] && *pos <= span_hi[best_axis];
            return;
        }

        // The lowest score below the instance's triangle count, x first, then y, then z
        int win_axis = -1, win_k = 0;
        long win_score = 0;
        for (int a = 0; a < 3; a++) {
            for (int k = 0; k < n; k++) {
                long score =
                    shared[a][k] + (long)floor(std::fabs(frac[k] - T(0.5)) * 1.8 * max_shared[a]);
                if (score < (long)tie_->tri_count && (win_axis < 0 || score < win_score)) {
                    win_axis = a;
                    win_k = k;
                    win_score = score;
                }
            }
        }
        T t = T(0.5);
        if (win_axis < 0) {
            win_axis = 0;
        } else {
            t = frac[max_shared[win_axis] == 0 ? n / 2 : win_k];
        }
        *axis = win_axis;
        *pos = bmin[win_axis] + t * (bmax[win_axis] - bmin[win_axis]);
        *within = *pos >= span_lo[win_axis] && *pos <= span_hi[win_axis];
    }

    // Moves a finished leaf's payload into the store, the list right behind its record.
    void finish_leaf(tie_kdtree_s *node) {
        Refs *tmp = static_cast<Refs *>(node->data);
        if (!tmp) return;
        if (tmp->count == 0) {
            // Empty leaves share one payload, which stays in the cache for every shot
            static Geom empty;
            node->data = &empty;
            return;
        }
        Geom *g =
            static_cast<Geom *>(store_->nodes.take(sizeof(Geom) + tmp->count * sizeof(Tri *)));
        g->tri_count = tmp->count;
        g->tri_list = reinterpret_cast<Tri **>(g + 1);
        for (uint32_t j = 0; j < tmp->count; j++)
            g->tri_list[j] = &tie_->tri_list[tmp->list[j].tri];
        node->data = g;
    }

    Inst *tie_;
    TreeStore *store_;
    ListStack lists_;
    Ref *scratch_;  // room for child 1's list while a node is divided
};

}  // namespace

template <class S>
void kdtree_prep(typename S::Inst *tie) {
    using T = typename S::T;

    // A tree is built once; triangles already in prepared form no longer carry their vertices,
    // so no tree can be built from them either.
    if (tie->kdtree || tie->prepared || tie->tri_count == 0) return;

    // The root holds every triangle in push order
    TreeStore *store = new (zu_calloc(1, sizeof(TreeStore), "tie kdtree store"))
        TreeStore(store_block_bytes(tie->tri_count));
    tie->kdtree_store = store;
    tie_kdtree_s *root = static_cast<tie_kdtree_s *>(store->nodes.take(sizeof(tie_kdtree_s)));
    tie->kdtree = root;

    // Exact bounds, centre and radius
    for (uint32_t j = 0; j < tie->tri_count; j++) {
        for (int k = 0; k < 3; k++) {
            T v[3];
            pushed_vertex(&tie->tri_list[j], k, v);
            for (int i = 0; i < 3; i++) {
                if ((j == 0 && k == 0) || v[i] < tie->bound_min[i]) tie->bound_min[i] = v[i];
                if ((j == 0 && k == 0) || v[i] > tie->bound_max[i]) tie->bound_max[i] = v[i];
            }
        }
    }
    fastf_t r2 = 0;
    for (int i = 0; i < 3; i++) {
        tie->center[i] = (tie->bound_min[i] + tie->bound_max[i]) * 0.5;
        fastf_t d = tie->bound_max[i] - tie->center[i];
        r2 += d * d;
    }
    tie->radius = sqrt(r2);

    // Tolerance and working box, from the extents in the set's precision
    T ext[3];
    for (int i = 0; i < 3; i++) ext[i] = (T)(tie->bound_max[i] - tie->bound_min[i]);
    T largest = std::max(ext[0], std::max(ext[1], ext[2]));
    TIE_PREC = (fastf_t)(largest * (T)S::kPrecScale);
    for (int i = 0; i < 3; i++) {
        tie->box_min[i] = tie->bound_min[i] - (fastf_t)ext[i];
        tie->box_max[i] = tie->bound_max[i] + (fastf_t)ext[i];
    }

    unsigned limit = (unsigned)floor(1.4 * log2((double)tie->tri_count) + 1.0);
    tie->depth_limit = std::min(limit, kMaxDepthLimit);

    T bmin[3], bmax[3];
    for (int i = 0; i < 3; i++) bmin[i] = (T)tie->box_min[i], bmax[i] = (T)tie->box_max[i];
    Builder<S>(tie, store, root).build(root, 0, bmin, bmax);
    tie->leaf_tally = 0;

    Packer<S> packer(tie->tri_list, 2 * store->nodes.used() + kCacheLine);
    if (packer.pack(root)) store->packed = packer.release();
}

const PackedTree *packed_tree(const void *kdtree_store) {
    const TreeStore *store = static_cast<const TreeStore *>(kdtree_store);
    return store && store->packed.mem ? &store->packed : nullptr;
}

template <class S>
void kdtree_free(typename S::Inst *tie) {
    TreeStore *store = static_cast<TreeStore *>(tie->kdtree_store);
    if (store) {
        free_packed(store->packed);
        store->nodes.release();
        store->~TreeStore();
        zu_free(store, "tie kdtree store");
    }
    tie->kdtree_store = nullptr;
    // Cleared so that a later shot or free sees no tree rather than a released one.
    tie->kdtree = nullptr;
}

template void kdtree_prep<Double>(Double::Inst *);
template void kdtree_prep<Single>(Single::Inst *);
template void kdtree_free<Double>(Double::Inst *);
template void kdtree_free<Single>(Single::Inst *);

}  // namespace tie

extern "C" void tie_kdtree_prep_double(struct tie_instance_s *tie) {
    tie::kdtree_prep<tie::Double>(tie);
}

extern "C" void tie_kdtree_prep_single(struct tie_instance_single_s *tie) {
    tie::kdtree_prep<tie::Single>(tie);
}

extern "C" void tie_kdtree_free_double(struct tie_instance_s *tie) {
    tie::kdtree_free<tie::Double>(tie);
}

extern "C" void tie_kdtree_free_single(struct tie_instance_single_s *tie) {
    tie::kdtree_free<tie::Single>(tie);
}
