#pragma once
// Shared between the BoT preparation and ray-intersection sources.

#include <stddef.h>
#include <stdint.h>
#include <tracer/export.h>

struct spatial_partition_s;

// Releases the calling thread's hit storage of the BoT shot, when it has any.
void bot_release_thread_hits();

// Limits the calling thread's shots of solid, oriented BoTs to the hits within `reach` (mm) of
// each query's start along its line, a segment left open at either end of the reach closed
// there, so that a shot's work does not grow with what the line meets farther off; 0 gives the
// shots the whole line again. Returns the reach before.
double bot_shot_set_reach(double reach);

// Keeps the shot to the baseline instructions even where the processor has the wide walk's
// instructions (AVX2, FMA, bit fields; both walks give the same hits); false returns to the
// processor's best.
RT_EXPORT void bot_shot_keep_to_baseline(bool on);

// Children of a node of the shot's hierarchy.
constexpr int kWide = 8;

// The shot's own copy of the hierarchy: the flat binary tree collapsed to nodes of up to kWide
// children whose boxes sit side by side per axis, so that one pass tests them all. Children keep
// the depth-first order of the flat tree, so leaves are reached in the same order.
//
// A child's box is kept on the node's grid: per axis a float origin and a float step, a power of
// two, and the bounds are bot_grid_value(origin, step, q) for a q from 0 to 255, in float (the
// product is exact; the sum's rounding is what the preparation checks). Each bound is a grid
// value outside the child's flat node's box (or the union of the boxes below it), so the ray
// meets the grid box whenever it meets the flat node's; a leaf's triangles count only when the
// ray meets its flat node's exact box. A node whose box has no such grid within float's range
// sets all_met, and all its children are taken as met.
struct bot_wide_node {
    uint8_t q_lo[3][kWide];  // box minimum of each child, per axis, in steps from the origin
    uint8_t q_hi[3][kWide];  // box maximum
    float origin[3];
    float step[3];
    // Per child: a wide node's index (>= 0), or ~(offset of the leaf in the leaf array, in
    // kLeafUnit bytes).
    int32_t child[kWide];
    uint16_t n_children;
    uint16_t leaf_mask;         // the children that are leaves
    uint8_t all_met;            // the mask of the children, or 0
    uint8_t leaf_lines[kWide];  // per leaf child: the cache lines of its record in the leaf array
    uint8_t inner_mask;         // the children that are wide nodes
    uint8_t pad[10];
};
static_assert(sizeof(bot_wide_node) == 128, "a wide node fills two cache lines");

// A bound on a node's grid.
inline float bot_grid_value(float origin, float step, unsigned q) {
    return origin + (float)q * step;
}

// Triangles of a leaf sieved in one pass.
constexpr int kSieveLanes = 8;

// A leaf of the wide hierarchy, followed in the leaf array by the sieve's copy of its n
// triangles: nine rows of n floats, the components x, y, z of the first vertex, of the first edge
// and of the second edge, each rounded to nearest, with triangle k at place k of each row. The
// sieve reads kSieveLanes places at a time from a row, running into the next row; zeros after the
// last row keep those reads inside the record. Its exact box is its flat node's: the triangles the
// sieve passes count only when the ray meets it. The largest edge component magnitude and the sum
// of the first vertices' component magnitudes over its triangles, rounded upwards, bound the
// rounding error of the sieve; a leaf too large for the bound to stay finite has infinite ones
// and passes every triangle.
struct bot_wide_leaf {
    double box[6];   // min x, y, z, max x, y, z
    uint32_t first;  // its first triangle in the prepared triangles
    uint32_t count;
    float edge_max, a_sum;
};
// Leaf records start on multiples of this many bytes (the leaf array on a cache line).
constexpr size_t kLeafUnit = 32;
static_assert(sizeof(bot_wide_leaf) % kLeafUnit == 0, "a leaf header keeps the records aligned");

// Floats of the sieve's rows of a leaf of n triangles, with the zeros after them.
constexpr size_t bot_leaf_floats(uint64_t n) {
    return (size_t)(9 * n + (kSieveLanes - n % kSieveLanes) % kSieveLanes);
}

// Bytes of a leaf of n triangles in the leaf array.
constexpr size_t bot_leaf_bytes(uint64_t n) {
    return (sizeof(bot_wide_leaf) + bot_leaf_floats(n) * sizeof(float) + kLeafUnit - 1) /
           kLeafUnit * kLeafUnit;
}

// Kept at the start of the block that holds everything the shot reads: the wide nodes, the leaf
// array and the prepared triangles, then the flat nodes.
struct bot_accel {
    bot_wide_node *wide;  // root first
    size_t n_wide;
    unsigned char *leaves;  // leaf headers with their sieve records, in depth-first order
    size_t leaf_bytes;
    // Per axis, the largest magnitude of a child box bound or a grid origin in the wide nodes
    // (infinite when a node has no grid).
    float box_mag[3];
    // How the block was taken: the bytes of its own mapping, or 0 when it is the allocation at
    // `allocation`.
    size_t mapped_bytes;
    void *allocation;
};

// Where the root wide node lies in the block: on the first aligned pair of lines after the
// bot_accel.
constexpr size_t kShotRootOffset = (sizeof(bot_accel) + 127) & ~(size_t)127;

// The shot's data of a prepared partition.
const bot_accel *bot_accel_of(const spatial_partition_s *part);
