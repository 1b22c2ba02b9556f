#pragma once
// Shared by the triangle engine's sources: the two precision sets as traits, and the operations
// that the kd-tree source provides for both.

#include <stddef.h>
#include <stdint.h>
#include <sys/mman.h>
#include <tracer/tie.h>

namespace tie {

// The double-precision set: triangles, node boxes and traversal in 64-bit floats.
struct Double {
    using T = double;
    using Tri = tie_triangle_s;
    using Geom = tie_geom_s;
    using Inst = tie_instance_s;
    using HitFn = tie_hit_fn;
    static constexpr double kPrecScale = 1e-12;
};

// The single-precision set: the same in 32-bit floats; rays, hits and bounds stay 64-bit.
struct Single {
    using T = float;
    using Tri = tie_triangle_single_s;
    using Geom = tie_geom_single_s;
    using Inst = tie_instance_single_s;
    using HitFn = tie_hit_single_fn;
    static constexpr double kPrecScale = 1e-9;
};

// Magnitudes below this count as zero.
constexpr double kZero = 1e-77;

// Deepest level at which a node may still split: a shot's traversal stack holds one entry per
// interior level, so the depth stays below the stack's size however many triangles there are.
constexpr unsigned kStackSize = 40;
constexpr unsigned kMaxDepthLimit = kStackSize - 1;

// The tree stores its nodes in blocks: a node's children and their descendants for
// kNodeBlockLevels levels, breadth first, in one block that starts on a cache line and holds
// only the nodes that exist, followed by the payloads of its leaves. A block is entered from a
// node whose depth is a multiple of kNodeBlockLevels (the root's children open the first one),
// which is how a shot knows when to fetch the block at once.
constexpr unsigned kNodeBlockLevels = 6;
constexpr unsigned kNodeBlockNodes = (2u << kNodeBlockLevels) - 2;
constexpr size_t kCacheLine = 64;
// Bytes fetched on entering a block: deep in the tree, where most shots spend their steps, a
// block holds few nodes, and this reaches into the payloads behind them; more only crowds out
// the reads that the walk is waiting for.
constexpr size_t kNodeBlockFetch = 512;

// Vertex k (0, 1, 2) of a triangle still in pushed form.
template <class Tri, typename T>
inline void pushed_vertex(const Tri *t, int k, T out[3]) {
    if (k == 0) {
        out[0] = t->p0[0], out[1] = t->p0[1], out[2] = t->p0[2];
    } else if (k == 1) {
        out[0] = t->normal[0], out[1] = t->normal[1], out[2] = t->normal[2];
    } else {
        out[0] = t->plane_d, out[1] = t->edge_u[0], out[2] = t->edge_u[1];
    }
}

// The tree again, packed for the walk of a shot: the same nodes in the same blocks, eight bytes
// each, in an array of 32-bit cells. An interior node holds its split and, in its word, the
// axis (bits 0-1), the interior flag (bit 2), whether its children start a block (bit 3) and,
// from bit 4, the node index of its two children. A leaf holds its triangle count where an
// interior node holds the split, and in its word, from bit 4, the cell where its list starts:
// the index of each of its triangles in the instance's array. A block's lists follow its nodes.
struct PackedNode {
    union {
        float split;
        uint32_t count;
    };
    uint32_t word;
};
struct PackedTree {
    PackedNode *nodes;  // starts on a cache line, inside mem
    void *mem;
    size_t mapped;      // the byte count of mem when it is a mapping of its own, else 0
};
// The packed tree of an instance's tree store, or null when the tree is too large to pack.
const PackedTree *packed_tree(const void *kdtree_store);

template <class S>
void kdtree_prep(typename S::Inst *tie);

// Whether the double set keeps to the baseline instructions even where the processor has AVX2,
// and the shots of both sets to the tree's own nodes rather than its packed copy (both ways
// build the same tree and give the same hits and counts).
bool keep_to_baseline();
template <class S>
void kdtree_free(typename S::Inst *tie);

}  // namespace tie

// Keeps the double set's build and leaf test to the baseline instructions and the shots to the
// tree's own nodes; false returns to the processor's best and the packed tree.
RT_EXPORT void tie_keep_to_baseline(bool on);
