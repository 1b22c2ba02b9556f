#pragma once
// Shared between the BoT preparation and ray-intersection sources.

#include <stddef.h>
#include <stdint.h>
#include <tracer/export.h>

struct spatial_partition_s;

// Releases the calling thread's hit storage of the BoT shot, when it has any.
void bot_release_thread_hits();

// Keeps the shot to the baseline instructions even where the processor has AVX2 (both walks give
// the same hits); false returns to the processor's best.
RT_EXPORT void bot_shot_keep_to_baseline(bool on);

// The shot's own copy of the hierarchy: the flat binary tree collapsed to nodes of up to four
// children whose boxes sit side by side per axis, so that one pass tests all four. A child's box
// is its flat node's box rounded outwards to float, so the ray meets it whenever it meets the
// flat node's; a leaf's triangles count only when the ray meets its flat node's exact box.
// Children keep the depth-first order of the flat tree, so leaves are reached in the same order.
struct bot_wide_node {
    float lo[3][4];  // box minimum of each child, per axis
    float hi[3][4];  // box maximum of each child, per axis
    // Per child: a wide node's index (>= 0), or ~(offset of the leaf in the leaf array, in
    // kLeafUnit bytes).
    int32_t child[4];
    uint32_t n_children;
    uint8_t leaf_lines[4];  // per leaf child: the cache lines of its record in the leaf array
    uint32_t pad[2];
};
static_assert(sizeof(bot_wide_node) == 128, "a wide node fills two cache lines");

// The sieve's copy of four prepared triangles of a leaf, side by side per lane, in float: the
// first vertex and the two edges, each rounded to nearest. Lanes past the leaf's last triangle are
// zero.
struct bot_tri_sieve {
    float A[3][4], AB[3][4], AC[3][4];
};

// A leaf of the wide hierarchy, followed in the leaf array by the sieve records of its triangles
// in groups of four. Its exact box is its flat node's, read only when the sieve passes one of its
// triangles. The largest edge component magnitude and the sum of the first vertices' component
// magnitudes over its triangles, rounded upwards, bound the rounding error of the sieve; a leaf
// too large for the bound to stay finite has infinite ones and passes every triangle.
struct bot_wide_leaf {
    uint32_t first;  // its first triangle in the prepared triangles
    uint32_t flat;   // its node in the flat nodes
    uint32_t count;
    float edge_max, a_sum;
    uint32_t pad[3];
};
static_assert(sizeof(bot_wide_leaf) == 32, "a leaf header keeps the records aligned");
constexpr size_t kLeafUnit = 16;
static_assert(sizeof(bot_tri_sieve) % kLeafUnit == 0, "leaf records stay on unit bounds");

// Bytes of a leaf of n triangles in the leaf array.
constexpr size_t bot_leaf_bytes(uint64_t n) {
    return sizeof(bot_wide_leaf) + (size_t)((n + 3) / 4) * sizeof(bot_tri_sieve);
}

// Kept at the start of the block that holds the flat nodes.
struct bot_accel {
    bot_wide_node *wide;  // root first
    size_t n_wide;
    unsigned char *leaves;  // leaf headers with their sieve records, in depth-first order
    size_t leaf_bytes;
};

// The shot's data of a prepared partition.
const bot_accel *bot_accel_of(const spatial_partition_s *part);
