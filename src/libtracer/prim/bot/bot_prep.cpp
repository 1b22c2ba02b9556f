// BoT preparation for ray tracing: face checks, the bounding-volume hierarchy (Morton-coded
// linear treelets under a surface-area-heuristic top, flattened depth first), the prepared
// triangle records, and the release, bounding-box and centroid slots.

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/bot.h>
#include <tracer/raytrace.h>
#include <unistd.h>
#include <zg/trimesh.h>
#include <zn/vmath.h>
#include <zu/bitv.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <vector>

#include "bot_private.h"

namespace {

constexpr zn_tol kDefaultTol = {ZN_TOL_MAGIC, 0.0005, 2.5e-7, 1e-6, 0.999999};
// Leaf threshold of the treelet build when LIBTRACER_BOT_MINTIE is unset.
constexpr int kDefaultMinTie = 8;
// A leaf holds fewer triangles than this.
constexpr size_t kLeafLimit = 65536;
// Code bits above this one select the treelet.
constexpr int kTreeletBit = 17;
constexpr int kSahBuckets = 12;
constexpr size_t kNodeAlign = 64;
constexpr size_t kWideAlign = 2 * kNodeAlign;
static_assert(sizeof(bvh_flat_node) == kNodeAlign, "a flat node fills one cache line");

const char *solid_name(const soltab *stp) {
    return (stp->st_dp && stp->st_dp->d_namep) ? stp->st_dp->d_namep : "_unnamed_";
}

// The block of a prepared solid's shot data, of `bytes` bytes, with its bot_accel's record of how
// it was taken. The shot reads it at random, a few lines per node and leaf: a block of a huge page
// or more gets a mapping of its own that starts on a huge page's boundary and is marked for huge
// pages, so that a handful of translation entries cover it (the pages past its last whole huge
// page stay small); a smaller one, or one the system has no mapping for, comes from zu_malloc,
// aligned to kWideAlign.
bot_accel *alloc_shot_block(size_t bytes) {
    if (bytes >= ZU_HUGE_PAGE) {
        const size_t page = (size_t)sysconf(_SC_PAGESIZE);
        const size_t len = (bytes + page - 1) / page * page;
        if (void *m = zu_huge_map(len)) {
            auto *accel = static_cast<bot_accel *>(m);
            accel->mapped_bytes = len;
            accel->allocation = nullptr;
            return accel;
        }
    }
    void *raw = zu_malloc(bytes + kWideAlign, "bot shot block");
    auto *accel = reinterpret_cast<bot_accel *>(((uintptr_t)raw + kWideAlign - 1) &
                                                ~(uintptr_t)(kWideAlign - 1));
    accel->mapped_bytes = 0;
    accel->allocation = raw;
    return accel;
}

void free_shot_block(bot_accel *accel) {
    if (accel->mapped_bytes)
        zu_huge_unmap(accel, accel->mapped_bytes);
    else
        zu_free(accel->allocation, "bot shot block");
}

struct bvh_build_node {
    fastf_t bounds[6];
    bvh_build_node *children[2];
    size_t first_prim_offset;
    size_t n_primitives;
    int split_axis;
};

struct morton_primitive {
    uint64_t primitive_index;
    uint32_t morton_code;
};

void box_empty(fastf_t b[6]) {
    b[0] = b[1] = b[2] = INFINITY;
    b[3] = b[4] = b[5] = -INFINITY;
}

void box_union(fastf_t o[6], const fastf_t a[6], const fastf_t b[6]) {
    for (int i = 0; i < 3; i++) {
        o[i] = fmin(a[i], b[i]);
        o[i + 3] = fmax(a[i + 3], b[i + 3]);
    }
}

void box_grow(fastf_t o[6], const fastf_t a[6]) {
    box_union(o, o, a);
}

fastf_t box_area(const fastf_t b[6]) {
    const fastf_t dx = b[3] - b[0], dy = b[4] - b[1], dz = b[5] - b[2];
    if (!(dx >= 0.0) || !(dy >= 0.0) || !(dz >= 0.0)) return 0.0;
    return 2.0 * (dx * dy + dy * dz + dz * dx);
}

// Spreads the low 10 bits of v to every third bit.
uint32_t spread_bits(uint32_t v) {
    v &= 0x3ff;
    v = (v | (v << 16)) & 0x030000ff;
    v = (v | (v << 8)) & 0x0300f00f;
    v = (v | (v << 4)) & 0x030c30c3;
    v = (v | (v << 2)) & 0x09249249;
    return v;
}

// Builds the hierarchy over n triangles with the given centroids and boxes; the triangle numbers
// in leaf order go to `ordered`.
class HlbvhBuilder {
  public:
    HlbvhBuilder(size_t n, const fastf_t *centroids, const fastf_t *bounds, size_t min_tie,
                 size_t *ordered)
        : n_(n), centroids_(centroids), bounds_(bounds), min_tie_(min_tie), ordered_(ordered) {
        // A binary tree over n leaves or fewer has at most 2n - 1 nodes.
        arena_cap_ = 2 * n + 1;
        arena_ = static_cast<bvh_build_node *>(
            zu_malloc(arena_cap_ * sizeof(bvh_build_node), "bot bvh build nodes"));
        zu_advise_huge_pages(arena_, arena_cap_ * sizeof(bvh_build_node));
    }
    ~HlbvhBuilder() { zu_free(arena_, "bot bvh build nodes"); }
    HlbvhBuilder(const HlbvhBuilder &) = delete;
    HlbvhBuilder &operator=(const HlbvhBuilder &) = delete;

    // Builds and flattens; the flat nodes and their count, and the block that holds them (see
    // bot_accel; freed with free_shot_block), with room for the leaf array and for n_tris
    // prepared triangles at `tris`, which are left for the caller (fill_leaves).
    bvh_flat_node *create(size_t n_tris, size_t *n_nodes, bot_accel **block, bot_triangle **tris) {
        morton_primitive *prims = morton_codes();
        bvh_build_node *root = build_treelets(prims);
        zu_free(prims, "bot morton primitives");

        std::vector<bot_wide_node> wide;
        collapse(root, &wide);

        // A wide node fills an aligned pair of cache lines, which the processor fetches together;
        // a prepared triangle and a flat node start on a line. The flat nodes, which the shot does
        // not read, come last.
        const size_t wide_off = align_up(sizeof(bot_accel), kWideAlign);
        static_assert(kWideAlign == 128, "the shot finds the root at kShotRootOffset");
        const size_t leaves_off = wide_off + wide.size() * sizeof(bot_wide_node);
        const size_t tris_off = align_up(leaves_off + leaf_bytes_);
        const size_t flat_off = align_up(tris_off + n_tris * sizeof(bot_triangle));
        const size_t size = flat_off + total_nodes_ * sizeof(bvh_flat_node);
        bot_accel *accel = alloc_shot_block(size);
        auto *base = reinterpret_cast<unsigned char *>(accel);
        auto *flat = reinterpret_cast<bvh_flat_node *>(base + flat_off);
        accel->wide = reinterpret_cast<bot_wide_node *>(base + wide_off);
        accel->n_wide = wide.size();
        accel->leaves = base + leaves_off;
        accel->leaf_bytes = leaf_bytes_;
        for (int a = 0; a < 3; a++) {
            float mag = 0.0f;
            for (const bot_wide_node &w : wide) {
                if (w.all_met) {
                    mag = INFINITY;
                    continue;
                }
                for (unsigned i = 0; i < w.n_children; i++) {
                    const float lo = bot_grid_value(w.origin[a], w.step[a], w.q_lo[a][i]);
                    const float hi = bot_grid_value(w.origin[a], w.step[a], w.q_hi[a][i]);
                    mag = fmaxf(mag, fmaxf(fabsf(lo), fabsf(hi)));
                }
                mag = fmaxf(mag, fabsf(w.origin[a]));
            }
            accel->box_mag[a] = mag;
        }
        memcpy(accel->wide, wide.data(), wide.size() * sizeof(bot_wide_node));
        size_t next = 0;
        ZU_ASSERT(total_nodes_ <= UINT32_MAX);
        flatten(root, flat, &next);
        ZU_ASSERT(next == total_nodes_);
        *n_nodes = total_nodes_;
        *block = accel;
        *tris = reinterpret_cast<bot_triangle *>(base + tris_off);
        return flat;
    }

    // Writes the leaf array: each leaf's header and the sieve records of its triangles.
    void fill_leaves(unsigned char *leaves, const bot_triangle *tris) const {
        for (const PendingLeaf &p : leaves_) {
            auto *header = reinterpret_cast<bot_wide_leaf *>(leaves + p.offset);
            const size_t first = p.node->first_prim_offset, count = p.node->n_primitives;
            memset(header, 0, bot_leaf_bytes(count));
            memcpy(header->box, p.node->bounds, sizeof(header->box));
            header->first = (uint32_t)first;
            header->count = (uint32_t)count;
            auto *rows = reinterpret_cast<float *>(header + 1);
            fastf_t edge_max = 0.0, a_sum = 0.0;
            bool finite = true;
            for (size_t k = 0; k < count; k++) {
                const bot_triangle &t = tris[first + k];
                fastf_t s = 0.0;
                for (int a = 0; a < 3; a++) {
                    rows[a * count + k] = (float)t.A[a];
                    rows[(3 + a) * count + k] = (float)t.AB[a];
                    rows[(6 + a) * count + k] = (float)t.AC[a];
                    edge_max = fmax(edge_max, fmax(fabs(t.AB[a]), fabs(t.AC[a])));
                    s += fabs(t.A[a]);
                    finite = finite && isfinite(t.A[a]) && isfinite(t.AB[a]) && isfinite(t.AC[a]);
                }
                a_sum = fmax(a_sum, s);
            }
            // Within these sizes no float value of the sieve overflows; beyond them (or with a
            // coordinate that is not finite) the bounds are infinite.
            const bool in_range = finite && edge_max <= 0x1p32 && a_sum <= 0x1p32;
            header->edge_max = in_range ? float_above(edge_max) : INFINITY;
            // The double sums may have rounded down.
            header->a_sum = in_range ? float_above(a_sum * (1.0 + 0x1p-50)) : INFINITY;
        }
    }

  private:
    bvh_build_node *new_node() {
        ZU_ASSERT(arena_used_ < arena_cap_);
        bvh_build_node *node = &arena_[arena_used_++];
        memset(node, 0, sizeof(*node));
        total_nodes_++;
        return node;
    }

    // Morton codes of the centroids in the box of all centroids, sorted.
    morton_primitive *morton_codes() {
        fastf_t cb[6];
        box_empty(cb);
        for (size_t i = 0; i < n_; i++) {
            const fastf_t *c = &centroids_[3 * i];
            for (int a = 0; a < 3; a++) {
                cb[a] = fmin(cb[a], c[a]);
                cb[a + 3] = fmax(cb[a + 3], c[a]);
            }
        }
        auto *prims = static_cast<morton_primitive *>(
            zu_malloc(n_ * sizeof(morton_primitive), "bot morton primitives"));
        zu_advise_huge_pages(prims, n_ * sizeof(morton_primitive));
        for (size_t i = 0; i < n_; i++) {
            const fastf_t *c = &centroids_[3 * i];
            uint32_t code = 0;
            for (int a = 0; a < 3; a++) {
                const fastf_t ext = cb[a + 3] - cb[a];
                fastf_t v = (c[a] - cb[a]);
                v = ext > 0.0 ? v / ext * 1024.0 : v * 1024.0;
                ZU_ASSERT(v >= 0.0 && v <= 1024.0);
                uint32_t q = (uint32_t)v;
                if (q == 1024) q = 1023;
                code |= spread_bits(q) << a;
            }
            prims[i].primitive_index = i;
            prims[i].morton_code = code;
        }

        // Stable LSD radix sort: five passes of 6 bits.
        auto *tmp = static_cast<morton_primitive *>(
            zu_malloc(n_ * sizeof(morton_primitive), "bot morton sort"));
        zu_advise_huge_pages(tmp, n_ * sizeof(morton_primitive));
        morton_primitive *in = prims, *out = tmp;
        for (int pass = 0; pass < 5; pass++) {
            const int shift = pass * 6;
            size_t count[64] = {0};
            for (size_t i = 0; i < n_; i++) count[(in[i].morton_code >> shift) & 63]++;
            size_t start[64];
            size_t sum = 0;
            for (int b = 0; b < 64; b++) {
                start[b] = sum;
                sum += count[b];
            }
            for (size_t i = 0; i < n_; i++) out[start[(in[i].morton_code >> shift) & 63]++] = in[i];
            morton_primitive *t = in;
            in = out;
            out = t;
        }
        // An odd pass count leaves the result in tmp.
        if (in != prims) memcpy(prims, in, n_ * sizeof(morton_primitive));
        zu_free(tmp, "bot morton sort");
        return prims;
    }

    bvh_build_node *build_treelets(const morton_primitive *prims) {
        // Treelets: runs that agree in the code bits above kTreeletBit.
        const uint32_t mask = ~((1u << (kTreeletBit + 1)) - 1);
        size_t n_treelets = 0;
        for (size_t s = 0; s < n_;) {
            size_t e = s + 1;
            while (e < n_ && (prims[e].morton_code & mask) == (prims[s].morton_code & mask)) e++;
            n_treelets++;
            s = e;
        }
        auto *roots = static_cast<bvh_build_node **>(
            zu_malloc(n_treelets * sizeof(bvh_build_node *), "bot treelet roots"));
        size_t t = 0, ordered_next = 0;
        for (size_t s = 0; s < n_;) {
            size_t e = s + 1;
            while (e < n_ && (prims[e].morton_code & mask) == (prims[s].morton_code & mask)) e++;
            roots[t++] = emit_lbvh(prims + s, e - s, kTreeletBit, &ordered_next);
            s = e;
        }
        ZU_ASSERT(ordered_next == n_);
        bvh_build_node *root = build_upper_sah(roots, 0, n_treelets);
        zu_free(roots, "bot treelet roots");
        return root;
    }

    bvh_build_node *make_leaf(const morton_primitive *prims, size_t n, size_t *ordered_next) {
        bvh_build_node *node = new_node();
        node->first_prim_offset = *ordered_next;
        node->n_primitives = n;
        box_empty(node->bounds);
        for (size_t i = 0; i < n; i++) {
            const size_t tri = prims[i].primitive_index;
            ordered_[(*ordered_next)++] = tri;
            box_grow(node->bounds, &bounds_[6 * tri]);
        }
        return node;
    }

    bvh_build_node *emit_lbvh(const morton_primitive *prims, size_t n, int bit,
                              size_t *ordered_next) {
        if (n < min_tie_) return make_leaf(prims, n, ordered_next);

        // The highest bit in which the first and last code differ; the range splits where it
        // turns on.
        int split_bit = -1;
        for (int b = bit; b >= 0; b--) {
            const uint32_t m = 1u << b;
            if ((prims[0].morton_code & m) != (prims[n - 1].morton_code & m)) {
                split_bit = b;
                break;
            }
        }
        size_t split;
        int axis;
        if (split_bit >= 0) {
            const uint32_t m = 1u << split_bit;
            size_t lo = 0, hi = n - 1;  // prims[lo] has the bit clear, prims[hi] set
            while (hi - lo > 1) {
                const size_t mid = lo + (hi - lo) / 2;
                if (prims[mid].morton_code & m)
                    hi = mid;
                else
                    lo = mid;
            }
            split = hi;
            axis = split_bit % 3;
        } else {
            // Every code of the range is equal: split by count so that no leaf grows without
            // bound (and the leaf count always fits its field).
            if (n < 2) return make_leaf(prims, n, ordered_next);
            split = n / 2;
            axis = 0;
        }
        ZU_ASSERT(split > 0 && split < n);

        bvh_build_node *node = new_node();
        const int next_bit = split_bit >= 0 ? split_bit - 1 : -1;
        node->children[0] = emit_lbvh(prims, split, next_bit, ordered_next);
        node->children[1] = emit_lbvh(prims + split, n - split, next_bit, ordered_next);
        box_union(node->bounds, node->children[0]->bounds, node->children[1]->bounds);
        node->split_axis = axis;
        return node;
    }

    static void centre(const bvh_build_node *node, fastf_t c[3]) {
        for (int a = 0; a < 3; a++) c[a] = 0.5 * (node->bounds[a] + node->bounds[a + 3]);
    }

    bvh_build_node *build_upper_sah(bvh_build_node **roots, size_t start, size_t end) {
        if (end - start == 1) return roots[start];

        fastf_t all[6], cb[6];
        box_empty(all);
        box_empty(cb);
        for (size_t i = start; i < end; i++) {
            box_grow(all, roots[i]->bounds);
            fastf_t c[3];
            centre(roots[i], c);
            for (int a = 0; a < 3; a++) {
                cb[a] = fmin(cb[a], c[a]);
                cb[a + 3] = fmax(cb[a + 3], c[a]);
            }
        }
        const fastf_t ex = cb[3] - cb[0], ey = cb[4] - cb[1], ez = cb[5] - cb[2];
        const int axis = (ex > ey && ex > ez) ? 0 : (ey > ez ? 1 : 2);
        const fastf_t lo = cb[axis], ext = cb[axis + 3] - cb[axis];

        size_t mid;
        if (ext < SMALL_FASTF) {
            mid = start + (end - start) / 2;
        } else {
            auto bucket_of = [&](const bvh_build_node *node) {
                fastf_t c[3];
                centre(node, c);
                int b = (int)(kSahBuckets * ((c[axis] - lo) / ext));
                if (b == kSahBuckets) b = kSahBuckets - 1;
                ZU_ASSERT(b >= 0 && b < kSahBuckets);
                return b;
            };
            size_t count[kSahBuckets] = {0};
            fastf_t bbox[kSahBuckets][6];
            for (auto &b : bbox) box_empty(b);
            for (size_t i = start; i < end; i++) {
                const int b = bucket_of(roots[i]);
                count[b]++;
                box_grow(bbox[b], roots[i]->bounds);
            }
            const fastf_t total_area = box_area(all);
            fastf_t best_cost = INFINITY;
            int best = 0;
            for (int s = 0; s < kSahBuckets - 1; s++) {
                fastf_t b0[6], b1[6];
                box_empty(b0);
                box_empty(b1);
                size_t c0 = 0, c1 = 0;
                for (int j = 0; j <= s; j++) {
                    box_grow(b0, bbox[j]);
                    c0 += count[j];
                }
                for (int j = s + 1; j < kSahBuckets; j++) {
                    box_grow(b1, bbox[j]);
                    c1 += count[j];
                }
                const fastf_t cost =
                    0.125 + ((fastf_t)c0 * box_area(b0) + (fastf_t)c1 * box_area(b1)) /
                                (total_area > 0.0 ? total_area : 1.0);
                if (cost < best_cost) {
                    best_cost = cost;
                    best = s;
                }
            }
            // Roots in buckets up to the winner first.
            size_t i = start, j = end;
            while (i < j) {
                if (bucket_of(roots[i]) <= best) {
                    i++;
                } else {
                    j--;
                    bvh_build_node *t = roots[i];
                    roots[i] = roots[j];
                    roots[j] = t;
                }
            }
            mid = i;
            // The centres differ along the axis, so the extreme buckets are both used; a split
            // that still leaves one side empty falls back to the middle.
            if (mid == start || mid == end) mid = start + (end - start) / 2;
        }

        bvh_build_node *node = new_node();
        node->children[0] = build_upper_sah(roots, start, mid);
        node->children[1] = build_upper_sah(roots, mid, end);
        box_union(node->bounds, node->children[0]->bounds, node->children[1]->bounds);
        node->split_axis = axis;
        return node;
    }

    static size_t align_up(size_t n, size_t to = kNodeAlign) { return (n + to - 1) & ~(to - 1); }

    // The tree in nodes of up to kWide children: each wide node's entries are a cut of its binary
    // subtree of at most kWide nodes, chosen by plan_cuts. Entries keep the depth-first order of
    // the binary tree; nodes and leaves are laid out in depth-first order, so a leaf further on
    // in that order has a higher place in the leaf array.
    void collapse(const bvh_build_node *root, std::vector<bot_wide_node> *out) {
        plan_cuts(root);
        struct Job {
            const bvh_build_node *node;
            int64_t parent;  // wide node that refers to this entry, or -1 for the root
            int slot;
        };
        std::vector<Job> jobs;
        jobs.push_back({root, -1, 0});
        while (!jobs.empty()) {
            const Job job = jobs.back();
            jobs.pop_back();
            if (job.parent >= 0 && !job.node->children[0]) {
                const bvh_build_node *leaf = job.node;
                ZU_ASSERT(leaf->n_primitives < kLeafLimit);
                ZU_ASSERT(leaf_bytes_ / kLeafUnit < (size_t)INT32_MAX);
                (*out)[job.parent].child[job.slot] = ~(int32_t)(leaf_bytes_ / kLeafUnit);
                // The cache lines the record spans (the leaf array starts on a line).
                const size_t bytes = bot_leaf_bytes(leaf->n_primitives);
                const size_t lines = (leaf_bytes_ + bytes - 1) / 64 - leaf_bytes_ / 64 + 1;
                (*out)[job.parent].leaf_lines[job.slot] = (uint8_t)(lines < 255 ? lines : 255);
                (*out)[job.parent].leaf_mask |= (uint16_t)(1u << job.slot);
                ZU_ASSERT(leaf->first_prim_offset + leaf->n_primitives <= UINT32_MAX);
                PendingLeaf p;
                p.offset = leaf_bytes_;
                p.node = leaf;
                leaves_.push_back(p);
                leaf_bytes_ += bot_leaf_bytes(leaf->n_primitives);
                continue;
            }
            ZU_ASSERT(out->size() < (size_t)INT32_MAX);
            const size_t index = out->size();
            if (job.parent >= 0) {
                (*out)[job.parent].child[job.slot] = (int32_t)index;
                (*out)[job.parent].inner_mask |= (uint8_t)(1u << job.slot);
            }

            const bvh_build_node *kids[kWide] = {job.node};
            int n = 1;
            if (job.node->children[0]) {
                n = 0;
                const size_t at = (size_t)(job.node - arena_);
                cut(job.node->children[0], cuts_[at].open, kids, &n);
                cut(job.node->children[1], kWide - cuts_[at].open, kids, &n);
            }
            bot_wide_node w;
            memset(&w, 0, sizeof(w));
            w.n_children = (uint16_t)n;
            for (int i = n; i < kWide; i++)
                for (int a = 0; a < 3; a++) w.q_lo[a][i] = 255;  // empty boxes
            bool gridded = true;
            for (int a = 0; a < 3 && gridded; a++) gridded = quantise_axis(&w, kids, n, a);
            if (!gridded) w.all_met = (uint8_t)((1u << n) - 1u);
            out->push_back(w);
            // Last entry first, so that the first is taken next.
            for (int i = n - 1; i >= 0; i--) jobs.push_back({kids[i], (int64_t)index, i});
        }
        std::vector<Cut>().swap(cuts_);
    }

    // Of a binary subtree laid out in at most k entries of a wide node: the entries that are
    // interior nodes become wide nodes themselves.
    struct Cut {
        // cost[k - 1]: the least sum, over the wide nodes that the subtree's entries make, of
        // their box areas (the chance that a ray visits them) and a small cost per node.
        double cost[kWide];
        // split[k - 1]: how many of the k entries go to the first child, or 0 when the subtree
        // is one entry.
        uint8_t split[kWide];
        // As a wide node: how many of its entries go to the first child.
        uint8_t open;
    };

    // Chooses, for every binary node, how a wide node made of it divides its entries between
    // its two children so that the wide nodes' boxes have the least area in all: the nodes come
    // out full where the tree allows it, and a ray visits fewer of them.
    void plan_cuts(const bvh_build_node *root) {
        cuts_.assign(arena_used_, Cut());
        // A small cost of its own for each wide node, so that flat meshes (boxes of no area)
        // still get full nodes.
        const double per_node = box_area(root->bounds) * 1e-6 + 1e-300;
        std::vector<std::pair<const bvh_build_node *, bool>> stack;
        stack.push_back({root, false});
        while (!stack.empty()) {
            auto [node, children_done] = stack.back();
            stack.pop_back();
            Cut &c = cuts_[(size_t)(node - arena_)];
            if (!node->children[0]) {
                for (int k = 0; k < kWide; k++) {
                    c.cost[k] = 0.0;
                    c.split[k] = 0;
                }
                continue;
            }
            if (!children_done) {
                stack.push_back({node, true});
                stack.push_back({node->children[0], false});
                stack.push_back({node->children[1], false});
                continue;
            }
            const Cut &l = cuts_[(size_t)(node->children[0] - arena_)];
            const Cut &r = cuts_[(size_t)(node->children[1] - arena_)];
            // Opened as a wide node: the best division of its kWide entries.
            double best = INFINITY;
            c.open = 1;
            for (int k1 = 1; k1 < kWide; k1++) {
                const double v = l.cost[k1 - 1] + r.cost[kWide - k1 - 1];
                if (v < best) {
                    best = v;
                    c.open = (uint8_t)k1;
                }
            }
            c.cost[0] = box_area(node->bounds) + per_node + best;
            c.split[0] = 0;
            for (int k = 2; k <= kWide; k++) {
                c.cost[k - 1] = c.cost[0];
                c.split[k - 1] = 0;
                for (int k1 = 1; k1 < k; k1++) {
                    const double v = l.cost[k1 - 1] + r.cost[k - k1 - 1];
                    if (v < c.cost[k - 1]) {
                        c.cost[k - 1] = v;
                        c.split[k - 1] = (uint8_t)k1;
                    }
                }
            }
        }
    }

    // Appends the entries of the subtree at `node` laid out in at most k entries, in
    // depth-first order.
    void cut(const bvh_build_node *node, int k, const bvh_build_node **kids, int *n) const {
        const int split = node->children[0] ? cuts_[(size_t)(node - arena_)].split[k - 1] : 0;
        if (split == 0) {
            kids[(*n)++] = node;
            return;
        }
        cut(node->children[0], split, kids, n);
        cut(node->children[1], k - split, kids, n);
    }

    // Sets the node's grid on axis a and its children's bounds on it; false when the node's box
    // has no grid within float's range.
    static bool quantise_axis(bot_wide_node *w, const bvh_build_node *const *kids, int n, int a) {
        fastf_t lo = INFINITY, hi = -INFINITY;
        for (int i = 0; i < n; i++) {
            lo = fmin(lo, kids[i]->bounds[a]);
            hi = fmax(hi, kids[i]->bounds[a + 3]);
        }
        const float origin = float_below(lo);
        if (!isfinite(origin) || !isfinite(float_above(hi))) return false;
        // The smallest power of two whose 255 steps reach past the box, no smaller than float's
        // smallest normal.
        int e;
        (void)frexp((hi - (fastf_t)origin) / 255.0, &e);
        float step = ldexpf(1.0f, e < -125 ? -126 : (e > 127 ? 127 : e));
        while (!((fastf_t)bot_grid_value(origin, step, 255) >= hi)) {
            step *= 2.0f;
            if (!isfinite(step)) return false;
        }
        if (!isfinite(bot_grid_value(origin, step, 255))) return false;
        w->origin[a] = origin;
        w->step[a] = step;
        for (int i = 0; i < n; i++) {
            const fastf_t clo = kids[i]->bounds[a], chi = kids[i]->bounds[a + 3];
            const fastf_t f = floor((clo - (fastf_t)origin) / (fastf_t)step);
            unsigned ql = f <= 0.0 ? 0u : (f >= 255.0 ? 255u : (unsigned)f);
            while (ql > 0 && (fastf_t)bot_grid_value(origin, step, ql) > clo) ql--;
            const fastf_t c = ceil((chi - (fastf_t)origin) / (fastf_t)step);
            unsigned qh = c <= 0.0 ? 0u : (c >= 255.0 ? 255u : (unsigned)c);
            while (qh < 255 && (fastf_t)bot_grid_value(origin, step, qh) < chi) qh++;
            ZU_ASSERT((fastf_t)bot_grid_value(origin, step, ql) <= clo &&
                      (fastf_t)bot_grid_value(origin, step, qh) >= chi);
            w->q_lo[a][i] = (uint8_t)ql;
            w->q_hi[a][i] = (uint8_t)qh;
        }
        return true;
    }

    // The float nearest v on its low side, and on its high side.
    static float float_below(fastf_t v) {
        float f = (float)v;
        if ((fastf_t)f > v) f = nextafterf(f, -INFINITY);
        return f;
    }
    static float float_above(fastf_t v) {
        float f = (float)v;
        if ((fastf_t)f < v) f = nextafterf(f, INFINITY);
        return f;
    }

    // Depth first with an explicit stack, so a deep tree cannot overflow the call stack.
    void flatten(bvh_build_node *root, bvh_flat_node *flat, size_t *next) {
        struct Pending {
            const bvh_build_node *node;
            bvh_flat_node *parent;  // interior node waiting for its second child, or null
        };
        size_t cap = 64, top = 0;
        auto *stack =
            static_cast<Pending *>(zu_malloc(cap * sizeof(Pending), "bot bvh flatten stack"));
        stack[top++] = {root, nullptr};
        while (top) {
            const Pending p = stack[--top];
            ZU_ASSERT(*next < total_nodes_);
            bvh_flat_node *f = &flat[(*next)++];
            memcpy(f->bounds, p.node->bounds, sizeof(f->bounds));
            if (p.parent) p.parent->data.other_child = f;
            if (!p.node->children[0]) {
                ZU_ASSERT(p.node->n_primitives < kLeafLimit);
                f->n_primitives = p.node->n_primitives;
                f->data.first_prim_offset = p.node->first_prim_offset;
                continue;
            }
            f->n_primitives = 0;
            f->data.other_child = nullptr;
            if (top + 2 > cap) {
                cap *= 2;
                stack = static_cast<Pending *>(
                    zu_realloc(stack, cap * sizeof(Pending), "bot bvh flatten stack"));
            }
            stack[top++] = {p.node->children[1], f};
            stack[top++] = {p.node->children[0], nullptr};
        }
        zu_free(stack, "bot bvh flatten stack");
    }

    size_t n_;
    const fastf_t *centroids_;
    const fastf_t *bounds_;
    size_t min_tie_;
    size_t *ordered_;
    bvh_build_node *arena_ = nullptr;
    size_t arena_cap_ = 0;
    size_t arena_used_ = 0;
    size_t total_nodes_ = 0;
    struct PendingLeaf {
        size_t offset;
        const bvh_build_node *node;
    };
    std::vector<PendingLeaf> leaves_;
    std::vector<Cut> cuts_;
    size_t leaf_bytes_ = 0;
};

// Vertex i of the record.
const fastf_t *vert_of(const rt_bot_internal *bot, int i) {
    return &bot->vertices[3 * (size_t)i];
}

// The largest distance from c of a corner of the prepared triangles, as the shot forms them.
fastf_t triangles_reach(const bot_triangle *tris, size_t n, const point_t c) {
    double r2 = 0.0;
    for (size_t i = 0; i < n; i++) {
        const bot_triangle &t = tris[i];
        point_t corner[3];
        VMOVE(corner[0], t.A);
        VADD2(corner[1], t.A, t.AB);
        VADD2(corner[2], t.A, t.AC);
        for (const point_t &p : corner) {
            vect_t d;
            VSUB2(d, p, c);
            r2 = fmax(r2, MAGSQ(d));
        }
    }
    return sqrt(r2);
}

bool finite3(const fastf_t *v) {
    return isfinite(v[0]) && isfinite(v[1]) && isfinite(v[2]);
}

// Fills triangle t from face `face` of the record; corner normals go to `normals` (9 values)
// when it is not null and the face's normal indices are sound.
void bot_fill_triangle(bot_triangle *t, const rt_bot_internal *bot, size_t face, fastf_t *normals,
                       const char *name) {
    const int *f = &bot->faces[3 * face];
    const bool cw = bot->orientation == RT_BOT_CW;
    const fastf_t *a = vert_of(bot, f[0]);
    const fastf_t *b = vert_of(bot, cw ? f[2] : f[1]);
    const fastf_t *c = vert_of(bot, cw ? f[1] : f[2]);
    VMOVE(t->A, a);
    VSUB2(t->AB, b, a);
    VSUB2(t->AC, c, a);
    vect_t w;
    VCROSS(w, t->AB, t->AC);
    t->face_norm_scalar = MAGNITUDE(w);
    VMOVE(t->face_norm, w);
    VUNITIZE(t->face_norm);
    t->norms = nullptr;
    t->face_id = face;
    t->reserved = 0;

    if (!normals || face >= bot->num_face_normals) return;
    const int *fn = &bot->face_normals[3 * face];
    const long n0 = fn[0], n1 = cw ? fn[2] : fn[1], n2 = cw ? fn[1] : fn[2];
    const long lim = (long)bot->num_normals;
    if (n0 < 0 || n0 >= lim || n1 < 0 || n1 >= lim || n2 < 0 || n2 >= lim) {
        if (rt_debug & RT_DEBUG_SHOOT) {
            zu_log("%s: facet #%zu tried to have normals, but gave incorrect indexes\n", name,
                   face);
            zu_log("\t%ld %ld %ld a max number of %zu\n", (long)fn[0], (long)fn[1], (long)fn[2],
                   bot->num_normals);
        }
        return;
    }
    VMOVE(&normals[0], &bot->normals[3 * n0]);
    VMOVE(&normals[3], &bot->normals[3 * n1]);
    VMOVE(&normals[6], &bot->normals[3 * n2]);
    t->norms = normals;
}

// Whether a face of these corners can be traced: finite, with no edge shorter than the
// tolerance and no height (|W| over the longest edge) below it. Comparing |W|^2 itself with the
// squared tolerance would mix an area with a length and drop every face of a finely meshed
// small part. Coordinates so large that these overflow are treated like degenerate faces.
bool sound_face(const fastf_t *a, const fastf_t *b, const fastf_t *c, const zn_tol *tol) {
    if (!finite3(a) || !finite3(b) || !finite3(c)) return false;
    vect_t ab, bc, ca, w;
    VSUB2(ab, b, a);
    VSUB2(bc, c, b);
    VSUB2(ca, a, c);
    VCROSS(w, ab, ca);
    const fastf_t e2[3] = {MAGSQ(ab), MAGSQ(bc), MAGSQ(ca)};
    const fastf_t longest = fmax(e2[0], fmax(e2[1], e2[2]));
    bool ok = true;
    for (fastf_t v : e2)
        if (!(v >= tol->dist_sq) || !isfinite(v)) ok = false;
    const fastf_t w2 = MAGSQ(w);
    if (!(w2 >= tol->dist_sq * longest) || !isfinite(w2)) ok = false;
    return ok;
}

// The solid's box, centre and radii from the root's bounds; a flat axis gets the tolerance on
// both sides.
void set_solid_bounds(struct soltab *stp, const fastf_t *root, const zn_tol *tol) {
    vect_t half;
    for (int a = 0; a < 3; a++) {
        stp->st_min[a] = root[a];
        stp->st_max[a] = root[a + 3];
        stp->st_center[a] = 0.5 * (root[a] + root[a + 3]);
        half[a] = 0.5 * (root[a + 3] - root[a]);
        if (root[a + 3] - root[a] < tol->dist) {
            stp->st_min[a] -= tol->dist;
            stp->st_max[a] += tol->dist;
        }
    }
    stp->st_aradius = fmax(half[0], fmax(half[1], half[2]));
    stp->st_bradius = MAGNITUDE(half);
}

size_t min_tie_from_env() {
    const char *s = getenv("LIBTRACER_BOT_MINTIE");
    const int v = s ? atoi(s) : kDefaultMinTie;
    // A threshold below 1 would split single triangles; it means one triangle per leaf.
    return v < 1 ? 1 : (size_t)v;
}

}  // namespace

const bot_accel *bot_accel_of(const spatial_partition_s *part) {
    return static_cast<const bot_accel *>(part->nodes_block);
}

extern "C" int rt_bot_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    RT_CK_DB_INTERNAL(ip);
    auto *bot = static_cast<rt_bot_internal *>(ip->idb_ptr);
    RT_BOT_CK_MAGIC(bot);
    const zn_tol *tol = rtip ? &rtip->rti_tol : &kDefaultTol;
    const char *name = solid_name(stp);

    if (bot->num_faces == 0 || bot->num_vertices == 0) return -1;

    // Check every face; from the first skipped one on, keep a map from valid triangle to face.
    const size_t nf = bot->num_faces;
    auto *centroids = static_cast<fastf_t *>(zu_malloc(nf * 3 * sizeof(fastf_t), "bot centroids"));
    auto *bounds = static_cast<fastf_t *>(zu_malloc(nf * 6 * sizeof(fastf_t), "bot bounds"));
    zu_advise_huge_pages(centroids, nf * 3 * sizeof(fastf_t));
    zu_advise_huge_pages(bounds, nf * 6 * sizeof(fastf_t));
    size_t *valid_faces = nullptr;
    size_t n_valid = 0;
    for (size_t i = 0; i < nf; i++) {
        const int *f = &bot->faces[3 * i];
        for (int k = 0; k < 3; k++) {
            if (f[k] < 0 || (size_t)f[k] >= bot->num_vertices) {
                zu_log("face number %zu of bot(%s) references a non-existent vertex\n", i, name);
                zu_free(centroids, "bot centroids");
                zu_free(bounds, "bot bounds");
                if (valid_faces) zu_free(valid_faces, "bot valid faces");
                return -1;
            }
        }
        const fastf_t *a = vert_of(bot, f[0]), *b = vert_of(bot, f[1]), *c = vert_of(bot, f[2]);
        fastf_t *cen = &centroids[3 * n_valid];
        fastf_t *box = &bounds[6 * n_valid];
        bool ok = sound_face(a, b, c, tol);
        if (ok) {
            for (int k = 0; k < 3; k++) {
                cen[k] = (a[k] + b[k] + c[k]) / 3.0;
                box[k] = fmin(a[k], fmin(b[k], c[k]));
                box[k + 3] = fmax(a[k], fmax(b[k], c[k]));
            }
            ok = finite3(cen);
        }
        if (!ok) {
            if (!valid_faces) {
                valid_faces =
                    static_cast<size_t *>(zu_malloc(nf * sizeof(size_t), "bot valid faces"));
                for (size_t j = 0; j < n_valid; j++) valid_faces[j] = j;
            }
            continue;
        }
        if (valid_faces) valid_faces[n_valid] = i;
        n_valid++;
    }

    if (n_valid == 0) {
        if (rt_debug & RT_DEBUG_SHOOT) zu_log("%s: no valid faces (skipped %zu)\n", name, nf);
        zu_free(centroids, "bot centroids");
        zu_free(bounds, "bot bounds");
        if (valid_faces) zu_free(valid_faces, "bot valid faces");
        return -1;
    }

    // The hierarchy and the triangles in its leaf order.
    auto *ordered = static_cast<size_t *>(zu_malloc(n_valid * sizeof(size_t), "bot ordered"));
    zu_advise_huge_pages(ordered, n_valid * sizeof(size_t));
    size_t n_nodes = 0;
    bot_accel *accel = nullptr;
    bot_triangle *tris = nullptr;
    HlbvhBuilder builder(n_valid, centroids, bounds, min_tie_from_env(), ordered);
    bvh_flat_node *nodes = builder.create(n_valid, &n_nodes, &accel, &tris);

    fastf_t *normals = nullptr;
    const unsigned want = RT_BOT_HAS_SURFACE_NORMALS | RT_BOT_USE_NORMALS;
    if ((bot->bot_flags & want) == want && bot->num_normals != 0 && bot->normals &&
        bot->face_normals)
        normals = static_cast<fastf_t *>(zu_malloc(n_valid * 9 * sizeof(fastf_t), "bot normals"));
    for (size_t i = 0; i < n_valid; i++) {
        const size_t v = ordered[i];
        ZU_ASSERT(v < n_valid);
        const size_t face = valid_faces ? valid_faces[v] : v;
        bot_fill_triangle(&tris[i], bot, face, normals ? &normals[9 * i] : nullptr, name);
    }
    builder.fill_leaves(accel->leaves, tris);
    zu_free(ordered, "bot ordered");
    zu_free(centroids, "bot centroids");
    zu_free(bounds, "bot bounds");
    if (valid_faces) zu_free(valid_faces, "bot valid faces");

    auto *part = static_cast<spatial_partition_s *>(
        zu_calloc(1, sizeof(spatial_partition_s), "bot spatial partition"));
    part->nodes = nodes;
    part->nodes_block = accel;
    part->n_nodes = n_nodes;
    part->tris = tris;
    part->tris_block = nullptr;  // the triangles are in the nodes' block
    part->n_tris = n_valid;
    part->normals = normals;

    auto *bs = static_cast<bot_specific *>(zu_calloc(1, sizeof(bot_specific), "bot_specific"));
    bs->bot_mode = bot->bot_mode;
    bs->bot_orientation = bot->orientation;
    bs->bot_flags = bot->bot_flags;
    bs->bot_ntri = n_valid;
    if (bot->thickness) {
        bs->bot_thickness =
            static_cast<fastf_t *>(zu_malloc(nf * sizeof(fastf_t), "bot_thickness"));
        memcpy(bs->bot_thickness, bot->thickness, nf * sizeof(fastf_t));
    }
    if (bot->face_mode) bs->bot_facemode = zu_bitv_dup(bot->face_mode);
    bs->tie = part;
    stp->st_specific = bs;

    set_solid_bounds(stp, nodes[0].bounds, tol);
    part->reach = triangles_reach(tris, n_valid, stp->st_center);
    // A reach one float step too far only widens the test that uses it.
    bs->bot_reach = (float)part->reach;
    if ((double)bs->bot_reach < part->reach) bs->bot_reach = nextafterf(bs->bot_reach, INFINITY);
    bs->bot_shot_data = part->nodes_block;
    return 0;
}

extern "C" void rt_bot_free(struct soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    auto *bs = static_cast<bot_specific *>(stp->st_specific);
    bot_release_thread_hits();
    if (!bs) return;
    if (bs->tie) {
        spatial_partition_s *p = bs->tie;
        if (p->nodes_block) free_shot_block(static_cast<bot_accel *>(p->nodes_block));
        if (p->normals) zu_free(p->normals, "bot normals");
        zu_free(p, "bot spatial partition");
    }
    if (bs->bot_thickness) zu_free(bs->bot_thickness, "bot_thickness");
    if (bs->bot_facemode) zu_bitv_free(bs->bot_facemode);
    zu_free(bs, "bot_specific");
    stp->st_specific = nullptr;
}

extern "C" int rt_bot_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                           const struct zn_tol *tol) {
    (void)tol;
    if (!ip || !min || !max) return -1;
    RT_CK_DB_INTERNAL(ip);
    auto *bot = static_cast<const rt_bot_internal *>(ip->idb_ptr);
    if (!bot) return -1;
    RT_BOT_CK_MAGIC(bot);
    return zg_trimesh_aabb(*min, *max, bot->faces, bot->num_faces,
                           reinterpret_cast<const point_t *>(bot->vertices), bot->num_vertices);
}

extern "C" void rt_bot_centroid(point_t *cent, const struct rt_db_internal *ip) {
    if (!cent || !ip) return;
    RT_CK_DB_INTERNAL(ip);
    auto *bot = static_cast<rt_bot_internal *>(ip->idb_ptr);
    RT_BOT_CK_MAGIC(bot);
    VSETALL(*cent, 0.0);
    rt_bot_condense(bot);
    if (bot->num_vertices == 0) return;
    for (size_t i = 0; i < bot->num_vertices; i++) VADD2(*cent, *cent, &bot->vertices[3 * i]);
    VSCALE(*cent, *cent, 1.0 / (fastf_t)bot->num_vertices);
}
