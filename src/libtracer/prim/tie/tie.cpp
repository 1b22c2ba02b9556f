// The triangle engine: instances, pushing and preparing triangles, and shooting rays through
// the kd-tree.

#include <math.h>
#include <string.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <immintrin.h>

#include <atomic>

#include <type_traits>
#include <utility>

#include "tie_private.h"

fastf_t TIE_PREC = 0.1;
int32_t tie_check_degenerate = 0;

namespace tie {

namespace {
std::atomic<bool> g_keep_to_baseline{false};
}  // namespace

bool keep_to_baseline() { return g_keep_to_baseline.load(std::memory_order_relaxed); }

namespace {

// Hits kept per leaf; the buffer has one slot more.
constexpr int kMaxLeafHits = 255;
// Cross products shorter than this make a degenerate triangle for push.
constexpr double kDegenerateLength = 1e-8;

template <class S>
void init(typename S::Inst *tie, uint32_t tri_num, uint32_t kdmethod) {
    using Tri = typename S::Tri;
    memset(tie, 0, sizeof(*tie));
    tie->kdtree_method = kdmethod;
    tie->tri_capacity = tri_num;
    if (tri_num) {
        tie->tri_list = static_cast<Tri *>(zu_calloc(tri_num, sizeof(Tri), "tie tri_list"));
        zu_advise_huge_pages(tie->tri_list, (size_t)tri_num * sizeof(Tri));
    }
}

template <class S>
void push(typename S::Inst *tie, typename S::T **tlist, uint32_t tri_num, void *plist,
          uint32_t pstride) {
    using T = typename S::T;
    using Tri = typename S::Tri;
    if (tri_num == 0) return;
    uint64_t need = (uint64_t)tie->tri_count + tri_num;
    if (need > UINT32_MAX) zu_bomb("tie_push: too many triangles\n");
    if (need > tie->tri_capacity) {
        const size_t old_bytes = (size_t)tie->tri_capacity * sizeof(Tri);
        tie->tri_list =
            static_cast<Tri *>(zu_realloc(tie->tri_list, need * sizeof(Tri), "tie tri_list"));
        // Advised again only as the array grows past a huge page, not on every small push
        if ((old_bytes >> 21) != ((need * sizeof(Tri)) >> 21))
            zu_advise_huge_pages(tie->tri_list, need * sizeof(Tri));
        tie->tri_capacity = (uint32_t)need;
    }

    for (uint32_t i = 0; i < tri_num; i++) {
        const T *v0 = tlist[3 * i], *v1 = tlist[3 * i + 1], *v2 = tlist[3 * i + 2];
        if (tie_check_degenerate) {
            T a[3] = {v1[0] - v0[0], v1[1] - v0[1], v1[2] - v0[2]};
            T b[3] = {v2[0] - v0[0], v2[1] - v0[1], v2[2] - v0[2]};
            T c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                      a[0] * b[1] - a[1] * b[0]};
            T len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
            if (len < (T)kDegenerateLength) {
                zu_log("WARNING: degenerate triangle found: %f %f %f | %f %f %f | %f %f %f\n",
                       (double)v0[0], (double)v0[1], (double)v0[2], (double)v1[0], (double)v1[1],
                       (double)v1[2], (double)v2[0], (double)v2[1], (double)v2[2]);
                continue;
            }
        }
        Tri *t = &tie->tri_list[tie->tri_count];
        for (int k = 0; k < 3; k++) {
            t->p0[k] = v0[k];
            t->normal[k] = v1[k];
        }
        t->plane_d = v2[0];
        t->edge_u[0] = v2[1];
        t->edge_u[1] = v2[2];
        t->edge_v[0] = t->edge_v[1] = 0;
        t->flags = 0;
        // The input index, not the stored one, picks the user pointer: a dropped triangle
        // does not shift the ones after it.
        t->user = plist ? static_cast<char *>(plist) + (size_t)i * pstride : nullptr;
        tie->tri_count++;
    }
}

// Turns one pushed triangle into its prepared form.
template <class S>
void prep_triangle(typename S::Tri *t) {
    using T = typename S::T;
    T v1[3], v2[3];
    pushed_vertex(t, 1, v1);
    pushed_vertex(t, 2, v2);
    T a[3] = {v1[0] - t->p0[0], v1[1] - t->p0[1], v1[2] - t->p0[2]};
    T b[3] = {v2[0] - t->p0[0], v2[1] - t->p0[1], v2[2] - t->p0[2]};
    T n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    for (int i = 0; i < 3; i++) t->normal[i] = n[i];
    T mag2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    if ((double)mag2 < kZero) return;

    T inv = T(1) / std::sqrt(mag2);
    for (int i = 0; i < 3; i++) n[i] *= inv, t->normal[i] = n[i];

    // Project on the plane of the two coordinates left when the dominant axis is dropped.
    // The dominant axis is a largest component, z before y before x among equal ones except
    // that x wins a tie with z or with both; y also wins its tie with z, since leaving y and z
    // to x would pick the smallest component (zero for a plane like z = y) and collapse the
    // projection, so that no ray would ever hit the triangle.
    T ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
    uint32_t dom = (az > ax && az > ay) ? 2 : (ay > ax && ay >= az) ? 1 : 0;
    int u = dom == 0 ? 1 : 0;
    int v = dom == 2 ? 1 : 2;
    t->flags = dom;
    t->edge_u[0] = v1[u] - t->p0[u];
    t->edge_u[1] = v2[u] - t->p0[u];
    t->edge_v[0] = v1[v] - t->p0[v];
    t->edge_v[1] = v2[v] - t->p0[v];
    t->plane_d = -(n[0] * t->p0[0] + n[1] * t->p0[1] + n[2] * t->p0[2]);
}

template <class S>
void prep(typename S::Inst *tie) {
    // A second prep does nothing: the triangles are already in prepared form, and preparing
    // them again would read their derived data as vertices.
    if (tie->prepared) return;
    kdtree_prep<S>(tie);
    for (uint32_t j = 0; j < tie->tri_count; j++) prep_triangle<S>(&tie->tri_list[j]);
    tie->prepared = 1;
}

template <class S>
struct LeafHit {
    typename S::Tri *tri;
    tie_hit_s hit;
};

// Records a hit of the leaf's triangle t at dist; a full buffer keeps the nearest hits, so that
// the first delivered is still the nearest one in the leaf.
template <class S>
inline void keep_hit(LeafHit<S> *hits, int &nhits, typename S::Tri *t, const double pos[3],
                     double dist, double b1, double b2) {
    int slot = nhits;
    if (nhits == kMaxLeafHits) {
        slot = 0;
        for (int k = 1; k < nhits; k++)
            if (hits[k].hit.dist >= hits[slot].hit.dist) slot = k;
        if (!(dist < hits[slot].hit.dist)) return;
    } else {
        nhits++;
    }
    LeafHit<S> &h = hits[slot];
    h.tri = t;
    h.hit.point[0] = pos[0];
    h.hit.point[1] = pos[1];
    h.hit.point[2] = pos[2];
    h.hit.dist = dist;
    h.hit.bary_p1 = b1;
    h.hit.bary_p2 = b2;
}

// Intersects the ray with one triangle; true with the hit's distance, point and weights when
// the plane is met within lo..hi and the point lies inside the triangle.
template <class S>
inline bool triangle_hit(const typename S::Tri *t, const typename S::T org[3],
                         const typename S::T dir[3], typename S::T lo, typename S::T hi,
                         typename S::T prec, typename S::T *dist_out, typename S::T pos[3],
                         typename S::T *b1_out, typename S::T *b2_out) {
    using T = typename S::T;
    T denom = t->normal[0] * dir[0] + t->normal[1] * dir[1] + t->normal[2] * dir[2];
    if (std::fabs((double)denom) < kZero) return false;
    T dist =
        -(t->plane_d + t->normal[0] * org[0] + t->normal[1] * org[1] + t->normal[2] * org[2]) /
        denom;
    if (!(dist >= lo && dist <= hi)) return false;

    for (int k = 0; k < 3; k++) pos[k] = org[k] + dist * dir[k];
    int u = t->flags == 0 ? 1 : 0;
    int v = t->flags == 2 ? 1 : 2;
    T du = pos[u] - t->p0[u];
    T dv = pos[v] - t->p0[v];
    // The weight of vertex 2 first: a triangle it rules out costs no more division
    T b1, b2;
    const bool narrow_u = std::fabs(t->edge_u[0]) <= prec;
    if (narrow_u) {
        b2 = du / t->edge_u[1];
    } else {
        b2 = (dv * t->edge_u[0] - t->edge_v[0] * du) /
             (t->edge_v[1] * t->edge_u[0] - t->edge_v[0] * t->edge_u[1]);
    }
    if (!(b2 >= 0 && b2 <= 1)) return false;
    if (narrow_u) {
        b1 = (dv - b2 * t->edge_v[1]) / t->edge_v[0];
    } else {
        b1 = (du - b2 * t->edge_u[1]) / t->edge_u[0];
    }
    if (!(b1 >= 0 && b1 + b2 <= 1)) return false;
    *dist_out = dist;
    *b1_out = b1;
    *b2_out = b2;
    return true;
}

// A leaf's triangles as the tree's payload lists them: by pointer.
template <class S>
struct PointerList {
    typename S::Tri *const *list;
    typename S::Tri *operator[](uint32_t j) const { return list[j]; }
};

// A leaf's triangles as the packed tree lists them: by index into the instance's array.
template <class S>
struct IndexList {
    typename S::Tri *base;
    const uint32_t *refs;
    typename S::Tri *operator[](uint32_t j) const { return base + refs[j]; }
};

// The hits of one leaf's triangles in list order, one at a time.
template <class S, class List>
int leaf_hits_scalar(List list, uint32_t n, const typename S::T org[3],
                     const typename S::T dir[3], typename S::T lo, typename S::T hi,
                     typename S::T prec, LeafHit<S> *hits) {
    using T = typename S::T;
    int nhits = 0;
    for (uint32_t j = 0; j < n; j++) {
        T dist, pos[3], b1, b2;
        if (!triangle_hit<S>(list[j], org, dir, lo, hi, prec, &dist, pos, &b1, &b2)) continue;
        const double p[3] = {pos[0], pos[1], pos[2]};
        keep_hit<S>(hits, nhits, list[j], p, dist, b1, b2);
    }
    return nhits;
}

// Four doubles of each of four records, turned so that vector k holds element k of every record.
__attribute__((target("avx2"))) inline void transpose4(__m256d r[4]) {
    const __m256d t0 = _mm256_unpacklo_pd(r[0], r[1]);  // a0 b0 a2 b2
    const __m256d t1 = _mm256_unpackhi_pd(r[0], r[1]);  // a1 b1 a3 b3
    const __m256d t2 = _mm256_unpacklo_pd(r[2], r[3]);  // c0 d0 c2 d2
    const __m256d t3 = _mm256_unpackhi_pd(r[2], r[3]);  // c1 d1 c3 d3
    r[0] = _mm256_permute2f128_pd(t0, t2, 0x20);
    r[1] = _mm256_permute2f128_pd(t1, t3, 0x20);
    r[2] = _mm256_permute2f128_pd(t0, t2, 0x31);
    r[3] = _mm256_permute2f128_pd(t1, t3, 0x31);
}

// The double set's leaf test four triangles at a time: the very operations of triangle_hit, in
// the same order, on four lanes, so that every hit has the same bits; the hits are then kept in
// list order. Branches on the triangles' data, which mostly mispredict, become lane masks.
template <class List>
__attribute__((target("avx2"))) int leaf_hits_avx2(List list, uint32_t n, const double org[3],
                                                    const double dir[3], double lo, double hi,
                                                    double prec, LeafHit<Double> *hits) {
    const __m256d ox = _mm256_set1_pd(org[0]), oy = _mm256_set1_pd(org[1]),
                  oz = _mm256_set1_pd(org[2]);
    const __m256d dx = _mm256_set1_pd(dir[0]), dy = _mm256_set1_pd(dir[1]),
                  dz = _mm256_set1_pd(dir[2]);
    const __m256d vlo = _mm256_set1_pd(lo), vhi = _mm256_set1_pd(hi), vprec = _mm256_set1_pd(prec);
    const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
    const __m256d tiny = _mm256_set1_pd(kZero);
    const __m256d abs_mask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
    const __m256d sign_bit = _mm256_castsi256_pd(_mm256_set1_epi64x((long long)0x8000000000000000ull));
    int nhits = 0;
    for (uint32_t j = 0; j < n; j += 4) {
        const uint32_t lanes = n - j < 4 ? n - j : 4;
        // Unrolled, so that the records' pointers and rows stay in registers
        tie_triangle_s *t[4];
#pragma GCC unroll 4
        for (uint32_t k = 0; k < 4; k++) t[k] = list[j + (k < lanes ? k : lanes - 1)];
        __m256d a[4], e[4], p[4];
#pragma GCC unroll 4
        for (int k = 0; k < 4; k++) {
            a[k] = _mm256_loadu_pd(t[k]->normal);  // normal, plane_d
            e[k] = _mm256_loadu_pd(t[k]->edge_u);  // edge_u, edge_v
            p[k] = _mm256_loadu_pd(t[k]->p0);      // p0, normal[0]
        }
        transpose4(a);
        transpose4(e);
        transpose4(p);
        const __m256d denom = _mm256_add_pd(
            _mm256_add_pd(_mm256_mul_pd(a[0], dx), _mm256_mul_pd(a[1], dy)), _mm256_mul_pd(a[2], dz));
        __m256d ok = _mm256_cmp_pd(_mm256_and_pd(denom, abs_mask), tiny, _CMP_NLT_UQ);
        const __m256d num = _mm256_add_pd(
            _mm256_add_pd(_mm256_add_pd(a[3], _mm256_mul_pd(a[0], ox)), _mm256_mul_pd(a[1], oy)),
            _mm256_mul_pd(a[2], oz));
        const __m256d dist = _mm256_div_pd(_mm256_xor_pd(num, sign_bit), denom);
        ok = _mm256_and_pd(ok, _mm256_cmp_pd(dist, vlo, _CMP_GE_OQ));
        ok = _mm256_and_pd(ok, _mm256_cmp_pd(dist, vhi, _CMP_LE_OQ));
        if (_mm256_movemask_pd(ok) == 0) continue;

        const __m256d px = _mm256_add_pd(ox, _mm256_mul_pd(dist, dx));
        const __m256d py = _mm256_add_pd(oy, _mm256_mul_pd(dist, dy));
        const __m256d pz = _mm256_add_pd(oz, _mm256_mul_pd(dist, dz));
        const __m256i flags = _mm256_set_epi64x(t[3]->flags, t[2]->flags, t[1]->flags, t[0]->flags);
        const __m256d u_is_y = _mm256_castsi256_pd(_mm256_cmpeq_epi64(flags, _mm256_setzero_si256()));
        const __m256d v_is_y = _mm256_castsi256_pd(_mm256_cmpeq_epi64(flags, _mm256_set1_epi64x(2)));
        const __m256d du = _mm256_sub_pd(_mm256_blendv_pd(px, py, u_is_y),
                                         _mm256_blendv_pd(p[0], p[1], u_is_y));
        const __m256d dv = _mm256_sub_pd(_mm256_blendv_pd(pz, py, v_is_y),
                                         _mm256_blendv_pd(p[2], p[1], v_is_y));
        // e: edge_u[0], edge_u[1], edge_v[0], edge_v[1]
        const __m256d narrow = _mm256_cmp_pd(_mm256_and_pd(e[0], abs_mask), vprec, _CMP_LE_OQ);
        const __m256d num2 = _mm256_blendv_pd(
            _mm256_sub_pd(_mm256_mul_pd(dv, e[0]), _mm256_mul_pd(e[2], du)), du, narrow);
        const __m256d den2 = _mm256_blendv_pd(
            _mm256_sub_pd(_mm256_mul_pd(e[3], e[0]), _mm256_mul_pd(e[2], e[1])), e[1], narrow);
        const __m256d b2 = _mm256_div_pd(num2, den2);
        ok = _mm256_and_pd(ok, _mm256_cmp_pd(b2, zero, _CMP_GE_OQ));
        ok = _mm256_and_pd(ok, _mm256_cmp_pd(b2, one, _CMP_LE_OQ));
        const __m256d num1 = _mm256_blendv_pd(_mm256_sub_pd(du, _mm256_mul_pd(b2, e[1])),
                                              _mm256_sub_pd(dv, _mm256_mul_pd(b2, e[3])), narrow);
        const __m256d b1 = _mm256_div_pd(num1, _mm256_blendv_pd(e[0], e[2], narrow));
        ok = _mm256_and_pd(ok, _mm256_cmp_pd(b1, zero, _CMP_GE_OQ));
        ok = _mm256_and_pd(ok, _mm256_cmp_pd(_mm256_add_pd(b1, b2), one, _CMP_LE_OQ));
        unsigned met = (unsigned)_mm256_movemask_pd(ok) & ((1u << lanes) - 1);
        if (!met) continue;

        alignas(32) double vd[4], vx[4], vy[4], vz[4], v1[4], v2[4];
        _mm256_store_pd(vd, dist);
        _mm256_store_pd(vx, px);
        _mm256_store_pd(vy, py);
        _mm256_store_pd(vz, pz);
        _mm256_store_pd(v1, b1);
        _mm256_store_pd(v2, b2);
        for (; met; met &= met - 1) {
            const int k = __builtin_ctz(met);
            const double pos[3] = {vx[k], vy[k], vz[k]};
            keep_hit<Double>(hits, nhits, t[k], pos, vd[k], v1[k], v2[k]);
        }
    }
    return nhits;
}

// The hits of one leaf, in list order; the leaf's triangles are asked for first.
template <class S, class List>
inline int leaf_hits(List list, uint32_t n, const typename S::T org[3],
                     const typename S::T dir[3], typename S::T lo, typename S::T hi,
                     typename S::T prec, LeafHit<S> *hits) {
    using Tri = typename S::Tri;
    // The triangles lie in push order, wherever the leaf's list leads: ask for all of them
    // at once rather than wait for each in turn
    for (uint32_t j = 0; j < n; j++) {
        const char *rec = reinterpret_cast<const char *>(list[j]);
        __builtin_prefetch(rec);
        __builtin_prefetch(rec + 64);
        __builtin_prefetch(rec + sizeof(Tri) - 1);
    }
    if constexpr (std::is_same_v<S, Double>) {
        static const bool avx2 = __builtin_cpu_supports("avx2");
        if (avx2 && !keep_to_baseline())
            return leaf_hits_avx2(list, n, org, dir, lo, hi, prec, hits);
    }
    return leaf_hits_scalar<S>(list, n, org, dir, lo, hi, prec, hits);
}

// Entering a block of nodes stored together: fetch its nodes and the leaf lists behind them.
inline void fetch_block(const void *child) {
    for (size_t off = kCacheLine; off < kNodeBlockFetch; off += kCacheLine)
        __builtin_prefetch(static_cast<const char *>(child) + off);
}

// The tree as the shot walks it: its nodes, each node's plane and children, and a leaf's hits.
// This one walks the tree's own nodes.
template <class S>
struct PointerWalk {
    using Node = const tie_kdtree_s *;
    static bool interior(Node n) { return n->data && (n->flags & 4); }
    static bool empty(Node n) { return !n->data; }
    static unsigned axis(Node n) { return n->flags & 3; }
    static float split(Node n) { return n->split; }
    static Node children(Node n) { return static_cast<Node>(n->data); }
    // The children of a node at a depth that is a multiple of kNodeBlockLevels start a block
    static constexpr bool kCountsLevels = true;
    static bool opens_block(Node, unsigned level) { return level == 0; }
    // What a node that waits on the stack leads to: its children or its leaf
    static void fetch_below(Node n) {
        __builtin_prefetch(n->data);
        __builtin_prefetch(static_cast<const char *>(n->data) + 64);
    }
    Node root;
    int leaf_hits(Node n, const typename S::T org[3], const typename S::T dir[3],
                  typename S::T lo, typename S::T hi, typename S::T prec, LeafHit<S> *hits) const {
        const auto *geom = static_cast<const typename S::Geom *>(n->data);
        // The list lies right behind the payload and runs into its next line
        __builtin_prefetch(reinterpret_cast<const char *>(geom) + 64);
        return tie::leaf_hits<S>(PointerList<S>{geom->tri_list}, geom->tri_count, org, dir, lo,
                                 hi, prec, hits);
    }
};

// This one walks the packed tree, half the size, whose leaves list their triangles by index.
template <class S>
struct PackedWalk {
    using Node = const PackedNode *;
    static constexpr bool kCountsLevels = false;
    static bool interior(Node n) { return n->word & 4; }
    static bool empty(Node n) { return !n->count; }
    static unsigned axis(Node n) { return n->word & 3; }
    static float split(Node n) { return n->split; }
    Node children(Node n) const { return nodes + (n->word >> 4); }
    static bool opens_block(Node n, unsigned) { return n->word & 8; }
    const uint32_t *list(Node n) const {
        return reinterpret_cast<const uint32_t *>(nodes) + (n->word >> 4);
    }
    // Nothing: the far child lies in the block being walked, and what it leads to is a block
    // fetched whole on entry or a leaf's list behind its nodes; asking for it when it is pushed
    // only crowds the reads that the walk waits on.
    static void fetch_below(Node) {}
    const PackedNode *nodes;
    typename S::Tri *base;
    Node root;
    int leaf_hits(Node n, const typename S::T org[3], const typename S::T dir[3], typename S::T lo,
                  typename S::T hi, typename S::T prec, LeafHit<S> *hits) const {
        return tie::leaf_hits<S>(IndexList<S>{base, list(n)}, n->count, org, dir, lo, hi, prec,
                                 hits);
    }
};

// An interval of the walk that waits on the stack: a far child, with its depth modulo
// kNodeBlockLevels where the walk counts levels.
template <class S, class Node>
struct Entry {
    Node node;
    typename S::T near, far;
    unsigned level;
};

// A leaf's hits, delivered nearest first; the hit function's result when it ends the shot, else
// null. Kept out of the walk, so that the descent keeps its state in registers.
template <class S, class Walk>
__attribute__((noinline)) void *leaf(const Walk &tree, typename Walk::Node node,
                                     const typename S::T org[3], const typename S::T dir[3],
                                     typename S::T lo, typename S::T hi, typename S::T prec,
                                     tie_shot_ray_s *ray, tie_hit_s *id, typename S::HitFn hitfunc,
                                     void *ptr, uint16_t &visited) {
    LeafHit<S> hits[kMaxLeafHits + 1];
    const int nhits = tree.leaf_hits(node, org, dir, lo, hi, prec, hits);
    // Nearest first
    for (int i = 0; i < nhits; i++) {
        for (int k = i + 1; k < nhits; k++)
            if (hits[k].hit.dist < hits[i].hit.dist) std::swap(hits[i], hits[k]);

        LeafHit<S> &h = hits[i];
        h.hit.normal[0] = h.tri->normal[0];
        h.hit.normal[1] = h.tri->normal[1];
        h.hit.normal[2] = h.tri->normal[2];
        ray->nodes_visited = visited;
        void *r = hitfunc(ray, &h.hit, h.tri, ptr);
        if (r) {
            *id = h.hit;
            return r;
        }
        visited = ray->nodes_visited;
    }
    return nullptr;
}

template <class S, class Walk>
void *walk(const Walk tree, typename S::Inst *tie, tie_shot_ray_s *ray, tie_hit_s *id,
           typename S::HitFn hitfunc, void *ptr) {
    using T = typename S::T;
    using Node = typename Walk::Node;

    ray->nodes_visited = 0;
    // Counted here and written to the ray before each call of the hit function and at the end,
    // rather than through the ray at every node
    uint16_t visited = 0;
    // Zero direction components become the tolerance, so that every inverse is finite; in
    // single precision that includes components too small to survive the rounding.
    for (int i = 0; i < 3; i++) {
        if (fabs(ray->dir[i]) < kZero || (T)ray->dir[i] == T(0)) ray->dir[i] = TIE_PREC;
    }
    const T prec = (T)TIE_PREC;
    T org[3], dir[3], inv[3];
    int sign[3];
    unsigned signs = 0;  // bit i: sign[i], so that a node finds its near child without a load
    for (int i = 0; i < 3; i++) {
        org[i] = (T)ray->origin[i];
        dir[i] = (T)ray->dir[i];
        inv[i] = T(1) / dir[i];
        sign[i] = dir[i] < 0;
        signs |= (unsigned)sign[i] << i;
    }

    Entry<S, Node> stack[kStackSize + 1];  // one more, for the slot written when nothing is pushed
    unsigned sp = 0;
    Node node = tree.root;
    unsigned level = 0;
    T near = 0;
    int root_axis = tie->kdtree->flags & 3;
    T far = ((T)(sign[root_axis] ? tie->box_min[root_axis] : tie->box_max[root_axis]) -
             org[root_axis]) *
            inv[root_axis];

    for (;;) {
        // Down to a leaf, keeping the far side of each straddled plane for later
        while (Walk::interior(node)) {
            visited++;
            const unsigned a = Walk::axis(node);
            const Node child = tree.children(node);
            // The near child by the ray's sign on the axis, found without a load
            const unsigned near_side = (signs >> a) & 1;
            const T d = ((T)Walk::split(node) - org[a]) * inv[a];
            if (Walk::opens_block(node, level)) fetch_block(child);
            if constexpr (Walk::kCountsLevels) level = level + 1 == kNodeBlockLevels ? 0 : level + 1;
            const Node near_child = &child[near_side];
            const Node far_child = &child[near_side ^ 1];
            // Only the far child when the plane lies before the interval, only the near one when
            // it lies beyond, else both: the far one waits on the stack.
            const bool only_far = near >= d;
            const bool straddle = !only_far && !(far < d);
            // The far child waits on the stack while the near side is walked: what it leads to
            // (its children or its leaf) is fetched meanwhile, rather than when it is popped
            if (straddle) tree.fetch_below(far_child);
            stack[sp] = {far_child, d, far, level};
            sp += straddle;
            node = only_far ? far_child : near_child;
            far = straddle ? d : far;
        }

        if (!Walk::empty(node)) {
            void *r = leaf<S>(tree, node, org, dir, near - prec, far + prec, prec, ray, id, hitfunc,
                              ptr, visited);
            if (r) return r;
        }

        if (sp == 0) {
            ray->nodes_visited = visited;
            return nullptr;
        }
        --sp;
        node = stack[sp].node;
        near = stack[sp].near;
        far = stack[sp].far;
        if constexpr (Walk::kCountsLevels) level = stack[sp].level;
    }
}

template <class S>
void *work(typename S::Inst *tie, tie_shot_ray_s *ray, tie_hit_s *id, typename S::HitFn hitfunc,
           void *ptr) {
    if (!tie->kdtree) return nullptr;
    const PackedTree *packed = packed_tree(tie->kdtree_store);
    if (packed && !keep_to_baseline()) {
        const PackedWalk<S> tree = {packed->nodes, tie->tri_list, packed->nodes};
        return walk<S>(tree, tie, ray, id, hitfunc, ptr);
    }
    return walk<S>(PointerWalk<S>{tie->kdtree}, tie, ray, id, hitfunc, ptr);
}

template <class S>
void free_all(typename S::Inst *tie) {
    zu_free(tie->tri_list, "tie tri_list");
    tie->tri_list = nullptr;
    tie->tri_count = 0;
    tie->tri_capacity = 0;
    tie->prepared = 0;
    kdtree_free<S>(tie);
}

}  // namespace
}  // namespace tie

void tie_keep_to_baseline(bool on) {
    tie::g_keep_to_baseline.store(on, std::memory_order_relaxed);
}

extern "C" {

void tie_init_double(struct tie_instance_s *tie, uint32_t tri_num, uint32_t kdmethod) {
    tie::init<tie::Double>(tie, tri_num, kdmethod);
}

void tie_init_single(struct tie_instance_single_s *tie, uint32_t tri_num, uint32_t kdmethod) {
    tie::init<tie::Single>(tie, tri_num, kdmethod);
}

void tie_push_double(struct tie_instance_s *tie, double **tlist, uint32_t tri_num, void *plist,
                     uint32_t pstride) {
    tie::push<tie::Double>(tie, tlist, tri_num, plist, pstride);
}

void tie_push_single(struct tie_instance_single_s *tie, float **tlist, uint32_t tri_num,
                     void *plist, uint32_t pstride) {
    tie::push<tie::Single>(tie, tlist, tri_num, plist, pstride);
}

void tie_prep_double(struct tie_instance_s *tie) {
    tie::prep<tie::Double>(tie);
}

void tie_prep_single(struct tie_instance_single_s *tie) {
    tie::prep<tie::Single>(tie);
}

void *tie_work_double(struct tie_instance_s *tie, struct tie_shot_ray_s *ray, struct tie_hit_s *id,
                      tie_hit_fn hitfunc, void *ptr) {
    return tie::work<tie::Double>(tie, ray, id, hitfunc, ptr);
}

void *tie_work_single(struct tie_instance_single_s *tie, struct tie_shot_ray_s *ray,
                      struct tie_hit_s *id, tie_hit_single_fn hitfunc, void *ptr) {
    return tie::work<tie::Single>(tie, ray, id, hitfunc, ptr);
}

void tie_free_double(struct tie_instance_s *tie) {
    tie::free_all<tie::Double>(tie);
}

void tie_free_single(struct tie_instance_single_s *tie) {
    tie::free_all<tie::Single>(tie);
}

}  // extern "C"
