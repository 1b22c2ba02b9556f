// BoT ray intersection: traversal of the prepared hierarchy, the triangle test, and the rules by
// which each mode turns the sorted hits into segments; with the normal, curvature, texture and
// print slots that complete a hit.

#include <immintrin.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/bot.h>
#include <tracer/raytrace.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bitv.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <algorithm>
#include <atomic>

#include "bot_private.h"

namespace {

// Directions closer than this to a triangle's plane (times the edge cross product) miss it.
constexpr double kParallel = 1.0e-9;
// Hit distance tolerance of a solid when the ray query has no instance.
constexpr double kDefaultDist = 0.0005;
constexpr size_t kFirstHits = 128;
// Cache lines of a leaf record read ahead when the leaf is met, at most, besides its last three.
constexpr unsigned kLeafPrefetchLines = 13;
// Cache lines a leaf of up to seven triangles spans at most.
constexpr unsigned kLeafCommonLines = 6;
// Nodes of a level whose reads are started without a branch on the level's size.
constexpr size_t kNodesAhead = 4;
// First size of the walk's per-thread lists of node references.
constexpr size_t kFirstRefs = 64;
// Sorts of up to this many hits use the insertion sort.
constexpr size_t kInsertionSortMax = 32;

// Growable per-thread storage: the hits of the current shot, and work space for sorting them.
struct SortKey {
    double dist;
    size_t idx;
};
// A growable list of node or triangle references.
void arm_thread_hits_release();

template <class T>
struct RefList {
    T *refs = nullptr;
    size_t n = 0, cap = 0;

    void push(T ref) {
        if (n == cap) grow(n + 1);
        refs[n++] = ref;
    }
    // Room for `more` further references, so that push_unchecked may add them.
    void reserve(size_t more) {
        if (n + more > cap) grow(n + more);
    }
    void push_unchecked(T ref) { refs[n++] = ref; }
    __attribute__((noinline)) void grow(size_t want) {
        if (!refs) arm_thread_hits_release();
        size_t c = cap ? 2 * cap : kFirstRefs;
        while (c < want) c *= 2;
        refs = static_cast<T *>(zu_realloc(refs, c * sizeof(T), "bot shot refs"));
        cap = c;
    }
    void release() {
        if (refs) zu_free(refs, "bot shot refs");
        *this = RefList();
    }
};
struct ThreadHits {
    hit *hits = nullptr;
    size_t n = 0, cap = 0;
    hit *scratch = nullptr;
    SortKey *keys = nullptr;
    size_t sort_cap = 0;
    // The walk: the nodes of the current and the next level, and the leaves met with the cache
    // lines of each one's record.
    RefList<int32_t> level, next, leaves, leaf_lines;
    // The triangles the sieve passed: each its leaf's place in the leaf array (high half) and its
    // triangle (low half).
    RefList<uint64_t> cands;
};
// Initial-exec: reached without a call. The object is small enough for the static thread
// storage that is set aside also for libraries opened at run time.
thread_local ThreadHits t_hits __attribute__((tls_model("initial-exec")));

// Gives the thread's buffers back when the thread ends: worker threads of a parallel section end
// with it, and the free slot releases only the buffers of the thread that calls it. Armed where a
// buffer first takes storage, so that the shot itself reaches t_hits without a guard.
struct ThreadHitsRelease {
    ~ThreadHitsRelease() { bot_release_thread_hits(); }
};
__attribute__((noinline)) void arm_thread_hits_release() {
    static thread_local ThreadHitsRelease release;
    (void)release;
}

void reserve_hits(size_t want) {
    ThreadHits &t = t_hits;
    if (want <= t.cap) return;
    if (!t.hits) arm_thread_hits_release();
    size_t cap = t.cap ? t.cap : kFirstHits;
    while (cap < want) cap *= 2;
    t.hits = static_cast<hit *>(zu_realloc(t.hits, cap * sizeof(hit), "bot hits"));
    ZU_ASSERT(t.hits != nullptr);
    t.cap = cap;
}

const char *solid_name(const soltab *stp) {
    return (stp->st_dp && stp->st_dp->d_namep) ? stp->st_dp->d_namep : "_unnamed_";
}

bool is_entry(const hit &h) {
    return h.hit_vpriv[X] < 0.0;
}

const bot_triangle *tri_of(const hit &h) {
    return static_cast<const bot_triangle *>(h.hit_private);
}

// Orders hits by distance; hits at equal distance end up in reverse order of discovery.
void sort_hits(hit *hits, size_t n) {
    if (n <= kInsertionSortMax) {
        for (size_t i = 1; i < n; i++) {
            const hit h = hits[i];
            size_t j = i;
            while (j > 0 && hits[j - 1].hit_dist >= h.hit_dist) {
                hits[j] = hits[j - 1];
                j--;
            }
            hits[j] = h;
        }
        return;
    }
    ThreadHits &t = t_hits;
    if (t.sort_cap < n) {
        if (!t.keys) arm_thread_hits_release();
        size_t cap = t.sort_cap ? t.sort_cap : kFirstHits;
        while (cap < n) cap *= 2;
        t.scratch = static_cast<hit *>(zu_realloc(t.scratch, cap * sizeof(hit), "bot hit sort"));
        t.keys = static_cast<SortKey *>(zu_realloc(t.keys, cap * sizeof(SortKey), "bot hit keys"));
        t.sort_cap = cap;
    }
    for (size_t i = 0; i < n; i++) t.keys[i] = {hits[i].hit_dist, i};
    std::sort(t.keys, t.keys + n, [](const SortKey &a, const SortKey &b) {
        return a.dist < b.dist || (a.dist == b.dist && a.idx > b.idx);
    });
    for (size_t i = 0; i < n; i++) t.scratch[i] = hits[t.keys[i].idx];
    memcpy(hits, t.scratch, n * sizeof(hit));
}

// Removes hit i of the n in hits.
void remove_hit(hit *hits, size_t *n, size_t i) {
    memmove(&hits[i], &hits[i + 1], (*n - i - 1) * sizeof(hit));
    (*n)--;
}

// The ray query's distance tolerance for telling hits apart.
double hit_tolerance(const application *ap, const soltab *stp) {
    if (ap && ap->a_rt_i) return ap->a_rt_i->rti_tol.dist;
    if (stp->st_rtip) return stp->st_rtip->rti_tol.dist;
    return kDefaultDist;
}

// Appends the segment in..out of the solid, with its normals set by the entry/exit rule.
__attribute__((always_inline)) inline void add_seg(seg *seghead, soltab *stp, application *ap,
                                                   const hit &in, const hit &out) {
    resource *resp = ap->a_resource ? ap->a_resource : &rt_uniresource;
    seg *segp;
    RT_GET_SEG(segp, resp);
    segp->l.magic = RT_SEG_MAGIC;
    segp->seg_stp = stp;
    segp->seg_in = in;
    segp->seg_out = out;
    const bot_triangle *ti = tri_of(in), *to = tri_of(out);
    VMOVE(segp->seg_in.hit_normal, ti->face_norm);
    VMOVE(segp->seg_out.hit_normal, to->face_norm);
    // The query's keep-stored-normals option holds in every mode.
    if (!ap->a_bot_reverse_normal_disabled) {
        if (in.hit_vpriv[X] > 0.0) VREVERSE(segp->seg_in.hit_normal, segp->seg_in.hit_normal);
        if (out.hit_vpriv[X] < 0.0) VREVERSE(segp->seg_out.hit_normal, segp->seg_out.hit_normal);
    }
    ZU_ASSERT(seghead->l.back != nullptr && seghead->l.back->forw == &seghead->l);
    zu_list_insert(&seghead->l, &segp->l);
}

// Pairs the hits in order into segments; the number of hits paired.
size_t pair_hits(const hit *hits, size_t n, seg *seghead, soltab *stp, application *ap) {
    size_t i = 0;
    for (; i + 1 < n; i += 2) add_seg(seghead, stp, ap, hits[i], hits[i + 1]);
    return i;
}

size_t surface_segs(const hit *hits, size_t n, seg *seghead, soltab *stp, application *ap) {
    for (size_t i = 0; i < n; i++) add_seg(seghead, stp, ap, hits[i], hits[i]);
    return 2 * n;
}

size_t plate_segs(hit *hits, size_t n, seg *seghead, soltab *stp, application *ap,
                  const bot_specific *bs) {
    for (size_t i = 0; i < n; i++) {
        hit in = hits[i];
        in.hit_rayp = &ap->a_ray;
        const size_t face = (size_t)in.hit_surfno;
        double t = bs->bot_thickness ? bs->bot_thickness[face] : 0.0;
        if (bs->bot_mode == RT_BOT_PLATE) t = fabs(t / in.hit_vpriv[X]);
        hit out = in;
        const bool append = bs->bot_facemode && face < zu_bitv_length(bs->bot_facemode) &&
                            zu_bitv_test(bs->bot_facemode, face);
        if (!append) in.hit_dist -= 0.5 * t;
        out.hit_dist = in.hit_dist + t;
        add_seg(seghead, stp, ap, in, out);
    }
    return 2 * n;
}

// Cleans up near-coincident hits of a closed, consistently wound mesh so that entries and exits
// alternate, then pairs them.
size_t oriented_segs(size_t n, seg *seghead, soltab *stp, xray *rp, application *ap) {
    const double d = hit_tolerance(ap, stp);
    hit *hits = t_hits.hits;

    // Runs of hits closer than the tolerance.
    size_t i = 0;
    while (i < n) {
        size_t j = i + 1;
        while (j < n && hits[j].hit_dist - hits[i].hit_dist < d) j++;
        const size_t run = j - i;
        if (run == 1) {
            i++;
            continue;
        }
        if (run == 2) {
            if (hits[i].hit_vpriv[X] * hits[i + 1].hit_vpriv[X] > 0.0) remove_hit(hits, &n, i);
            i++;
            continue;
        }

        size_t entries = 0, exits = 0;
        for (size_t k = 0; k < j; k++) (is_entry(hits[k]) ? entries : exits)++;
        const bool balanced = (j % 2 == 0) ? entries == exits : entries == exits + 1;
        if (balanced) {
            // Entries at even positions of the list, exits at odd ones.
            const double first = hits[i].hit_dist;
            bool swapped = false, ok = true;
            for (size_t k = i; k < j && ok; k++) {
                const bool want_entry = (k % 2) == 0;
                if (is_entry(hits[k]) == want_entry) continue;
                size_t m = k + 1;
                while (m < j && is_entry(hits[m]) != want_entry) m++;
                if (m == j) {
                    ok = false;
                    break;
                }
                std::swap(hits[k], hits[m]);
                swapped = true;
            }
            if (ok) {
                if (swapped)
                    for (size_t k = i; k < j; k++) hits[k].hit_dist = first;
                i = j;
                continue;
            }
        }

        // Keep only the two hits at which the direction turns a second time, and look again.
        bool last_entry = i > 0 ? is_entry(hits[i - 1]) : false;
        size_t changes = 0, first_change = 0, second_change = 0;
        for (size_t k = i; k < j; k++) {
            if (is_entry(hits[k]) == last_entry) continue;
            last_entry = is_entry(hits[k]);
            if (++changes == 1) {
                first_change = k;
            } else {
                second_change = k;
                break;
            }
        }
        if (changes >= 2) {
            const hit a = hits[first_change], b = hits[second_change];
            memmove(&hits[i + 2], &hits[j], (n - j) * sizeof(hit));
            hits[i] = a;
            hits[i + 1] = b;
            n -= run - 2;
            continue;
        }
        bool one_way = true;
        for (size_t k = i + 1; k < j; k++)
            if (is_entry(hits[k]) != is_entry(hits[i])) one_way = false;
        if (one_way) {
            memmove(&hits[i + 1], &hits[j], (n - j) * sizeof(hit));
            n -= run - 1;
            i++;
        } else {
            i = j;
        }
    }

    // Of consecutive entries the last stays, of consecutive exits the first.
    size_t w = 0;
    for (size_t k = 0; k < n; k++) {
        const bool drop = is_entry(hits[k]) ? (k + 1 < n && is_entry(hits[k + 1]))
                                            : (k > 0 && !is_entry(hits[k - 1]));
        if (!drop) hits[w++] = hits[k];
    }
    n = w;

    // No exit before the first entry, no entry after the last exit.
    size_t lead = 0;
    while (lead < n && !is_entry(hits[lead])) lead++;
    if (lead) {
        memmove(hits, &hits[lead], (n - lead) * sizeof(hit));
        n -= lead;
    }
    while (n && is_entry(hits[n - 1])) n--;

    if (n >= 3 && (n % 2) == 1) {
        bool prev_entry = false;
        for (size_t k = 0; k < n; k++) {
            const bool entry = is_entry(hits[k]);
            if (entry != prev_entry) {
                prev_entry = entry;
                continue;
            }
            // Two of a kind in a row: put the missing one between them.
            hit fict = entry ? hits[k - 1] : hits[k];
            fict.hit_vpriv[X] = -fict.hit_vpriv[X];
            zu_log(entry ? "\t\tadding fictitious exit at %f (%s)\n"
                         : "\t\tadding fictitious entry at %f (%s)\n",
                   fict.hit_dist, solid_name(stp));
            zu_log("\t\t\tray = (%g %g %g) -> (%g %g %g)\n", ap->a_ray.r_pt[X], ap->a_ray.r_pt[Y],
                   ap->a_ray.r_pt[Z], ap->a_ray.r_dir[X], ap->a_ray.r_dir[Y], ap->a_ray.r_dir[Z]);
            reserve_hits(n + 1);
            hits = t_hits.hits;
            memmove(&hits[k + 1], &hits[k], (n - k) * sizeof(hit));
            hits[k] = fict;
            n++;
            k++;  // the hit that was at k, now at k + 1, follows the fictitious one
            prev_entry = entry;
        }
    }
    if (n % 2) {
        reserve_hits(n + 1);
        hits = t_hits.hits;
        hits[n] = hits[n - 1];
        hits[n].hit_vpriv[X] = -hits[n].hit_vpriv[X];
        n++;
    }
    (void)rp;
    return pair_hits(hits, n, seghead, stp, ap);
}

// Starts the reads of `lines` cache lines from p. Written in the walk's lambdas, these reads were
// left out of the compiled walk.
__attribute__((always_inline)) inline void prefetch_lines(const void *p, unsigned lines) {
    const char *c = static_cast<const char *>(p);
    for (const char *end = c + 64 * (size_t)lines; c < end; c += 64) _mm_prefetch(c, _MM_HINT_T0);
}

// Starts the reads of the `lines` cache lines of a leaf record at p, kLeafPrefetchLines at most
// but for its last three. The lines of a common leaf are asked for without a branch on their
// number, as its first three and its last three lines: together they are all its lines. A leaf of
// fewer than three lines asks for a line or two beside it too, which a prefetch does not fault on.
__attribute__((always_inline)) inline void prefetch_leaf(const void *p, unsigned lines) {
    static_assert(kLeafCommonLines == 6, "three lines from each end");
    const uintptr_t c = reinterpret_cast<uintptr_t>(p);
    const uintptr_t last = c + 64 * (uintptr_t)(lines ? lines - 1 : 0);
#pragma GCC unroll 3
    for (uintptr_t l = 0; l < 3; l++) {
        _mm_prefetch(reinterpret_cast<const char *>(c + 64 * l), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char *>(last - 64 * l), _MM_HINT_T0);
    }
    if (__builtin_expect(lines > kLeafCommonLines, 0))
        for (unsigned l = 3; l + 3 < lines && l < kLeafPrefetchLines; l++)
            _mm_prefetch(reinterpret_cast<const char *>(c + 64 * (uintptr_t)l), _MM_HINT_T0);
}

// Where a ray finds the near and the far bound of each axis in a box.
struct AxisPlaces {
    // In a box of six bounds, min x, y, z, max x, y, z.
    int near_idx[3], far_idx[3];
    // Byte places in a wide node.
    size_t near_at[3], far_at[3];
};

// The places for each way a ray may point: bit a of the index set where it goes down axis a.
struct AxisPlacesTable {
    AxisPlaces by_signs[8];
    constexpr AxisPlacesTable() : by_signs() {
        for (unsigned m = 0; m < 8; m++)
            for (int a = 0; a < 3; a++) {
                const int neg = (int)((m >> a) & 1u);
                const size_t lo_at = offsetof(bot_wide_node, q_lo) + a * sizeof(uint8_t[kWide]);
                const size_t hi_at = offsetof(bot_wide_node, q_hi) + a * sizeof(uint8_t[kWide]);
                by_signs[m].near_idx[a] = a + 3 * neg;
                by_signs[m].far_idx[a] = a + 3 * (1 - neg);
                by_signs[m].near_at[a] = neg ? hi_at : lo_at;
                by_signs[m].far_at[a] = neg ? lo_at : hi_at;
            }
    }
};
constexpr AxisPlacesTable kAxisPlaces;

// What a walk needs of the ray.
struct WalkRay : AxisPlaces {
    // Each with a fourth place, so that a register of four lanes may be stored whole.
    alignas(32) double P[4];
    double D[4];
    double origin[4], inv[4];  // traversal origin, inverse direction
    double edge_tol;
    // The sieve's view: start and direction rounded to float, and what its error bounds need of
    // the ray (see sieve); sieve_on is false when the ray is too large for them.
    float Pf[3], Df[3];
    float p_sum, d_sum, slack;
    bool sieve_on;
    // The box tests' view (see box_setup): the inverse direction and the traversal origin times
    // it, rounded to float, and the slack of the test; boxes_in_float is false when the ray or
    // the mesh is too large for it, and the boxes are tested in double.
    float inv_f[3], o_inv_f[3];
    float box_slack;
    bool boxes_in_float;
    // The part of the line whose boxes are walked, from the traversal origin (the whole line
    // but for a walk over a span, see HitSpan), in double and widened to float; and for a walk
    // over a span, the hits kept: those at keep_lo or beyond and before keep_hi, from the start.
    double span_lo, span_hi;
    float span_lo_f, span_hi_f;
    bool spanned;
    double keep_lo, keep_hi;
};

// A walk over part of the line: the hits from `from` on and before `to` (distances from the
// ray's start), found in the boxes that reach from box_from to box_to.
struct HitSpan {
    double from, to, box_from, box_to;
};

// Slab test against the whole line, like the other primitives' shots. The shooter moves the ray's
// start to the cell it enters, and a subtracted mesh may reach outside the model box the walk
// starts from: culling boxes behind the start would lose those entry hits and pair the rest
// wrongly.
inline bool box_hit(const WalkRay &r, const double *bounds) {
    double tn = -INFINITY, tf = INFINITY;
    for (int a = 0; a < 3; a++) {
        const double e = (bounds[r.near_idx[a]] - r.origin[a]) * r.inv[a];
        const double x = (bounds[r.far_idx[a]] - r.origin[a]) * r.inv[a];
        tn = e > tn ? e : tn;
        tf = x < tf ? x : tf;
    }
    return tn <= tf;
}

// The exact triangle test on a prepared triangle; true on a hit, with the distance and the two
// barycentric values. The operations and their order are those every walk has always used, so the
// bits of a hit do not depend on the walk.
__attribute__((always_inline)) inline bool triangle_hit(const WalkRay &r, const bot_triangle *t,
                                                        double *dist, double *u, double *v) {
    const double *P = r.P, *D = r.D;
    double W[3];
    for (int a = 0; a < 3; a++) W[a] = t->face_norm[a] * t->face_norm_scalar;
    const double dn = VDOT(W, D);
    const double abs_dn = fabs(dn);
    if (abs_dn < kParallel) return false;
    vect_t Q, Xv;
    VSUB2(Q, t->A, P);
    VCROSS(Xv, Q, D);
    double alpha = VDOT(t->AC, Xv);
    double beta = VDOT(t->AB, Xv);
    if (dn < 0.0) alpha = -alpha;
    if (dn > 0.0) beta = -beta;
    // Without a tolerance the quotient is 0 (abs_dn is positive): its division is left out.
    const double sum_tol = r.edge_tol != 0.0 ? r.edge_tol / (abs_dn + 1.0) : 0.0;
    if (alpha + beta > abs_dn + sum_tol || alpha < -r.edge_tol || beta < -r.edge_tol) return false;
    *dist = VDOT(Q, W) / dn;
    *u = alpha / abs_dn;
    *v = beta / abs_dn;
    return true;
}

// The float nearest x, not below it, for x >= 0 (NaN stays NaN).
inline float float_up(double x) {
    float f = (float)x;
    // The next float up where f is below x: a positive float's bits count upwards. Without a
    // branch, which a ray's sums would take at random.
    uint32_t bits;
    memcpy(&bits, &f, sizeof(bits));
    bits += (uint32_t)((double)f < x);
    memcpy(&f, &bits, sizeof(f));
    return f;
}

// The rest of the sieve's view of a ray, from the sums of the magnitudes of its start's and its
// direction's components.
__attribute__((always_inline)) inline void sieve_sums(WalkRay *r, double p_sum, double d_sum) {
    // The bounds stay finite, and every float value of the sieve too, within these sizes.
    r->sieve_on = p_sum <= 0x1p32 && d_sum <= 0x1p8;
    r->slack = 0.0f;
    if (!r->sieve_on) return;
    // Rounded upwards: the double sums may have rounded down by a few parts in 2^53.
    r->p_sum = float_up(p_sum * (1.0 + 0x1p-50));
    r->d_sum = float_up(d_sum * (1.0 + 0x1p-50));
    // The edge tolerance with room for the rounding of the double limits and of the float sums
    // the bounds are made of, and a floor for the absolute error of results below float's
    // normal range.
    r->slack = float_up(r->edge_tol * (1.0 + 0x1p-18)) + 0x1p-70f;
}

// Sets up the sieve's view of a ray.
__attribute__((always_inline)) inline void sieve_setup(WalkRay *r) {
    double p_sum = 0.0, d_sum = 0.0;
    for (int a = 0; a < 3; a++) {
        r->Pf[a] = (float)r->P[a];
        r->Df[a] = (float)r->D[a];
        p_sum += fabs(r->P[a]);
        d_sum += fabs(r->D[a]);
    }
    sieve_sums(r, p_sum, d_sum);
}

// Sets up the float box tests of a ray through boxes whose bounds and grid origins are at most
// box_mag in magnitude.
//
// The float test of an axis compares values that stand for (b - o) inv, b the float bound, with
// inv and the double product o inv rounded to float (u = 2^-24 each, and 2^-53 for the product).
// The baseline test computes b inv - o inv: the roundings of inv, of o inv, of the product and of
// the difference make at most 3.01 u S_a, S_a = (box_mag_a + |o_a|) |inv_a|. The wide test
// computes q (step inv) + (origin inv - o inv) with one rounding per fused operation (the step
// is a power of two, so step inv is exact): against b, which is origin + q step rounded, that is
// b's own rounding and those of inv, of o inv, of the origin's term and of the result, at most
// 4.01 u S_a. Results below float's normal range add at most 2^-141 (255 times the rounding of a
// subnormal step inv). The double test on the exact bound differs from its exact value by some
// 2^-52 S_a, and the float bound lies outside the exact one, which moves its exact value only in
// the test's favour. So where the double test finds tn <= tf on the exact box, the float one
// finds tn <= tf + 2 (4.01 u + 2^-51) S + 2^-140, S the largest S_a; the slack added to tf,
// 2^-20 S + 2^-138, covers that and the rounding of the addition itself. Within the sizes
// allowed (S, |o|, box_mag below 2^100 and |inv| between 2^-100 and 2^100) every float value
// stays finite (a step is under box_mag or is float's smallest normal, so no term passes
// 8 S + 2^-18) and inv_f normal.
//
// The slack is one for all axes, and S grows as the direction's smallest component shrinks: a
// ray all but parallel to an axis (a component of 1e-16 left by rounding) would pass every box
// in its slab that way. Such a ray tests its boxes in double, which rounds each axis on its own
// scale: the float test is taken only while S is within kFloatSpread times M / |D|max, the scale
// of the distances along the ray's main axis (M the largest box_mag + |o| over the axes), so
// that its slack stays within 2^-20 kFloatSpread of that scale.
constexpr double kFloatSpread = 0x1p12;
inline float box_slack(double S) {
    return float_up(S * 0x1p-20 * (1.0 + 0x1p-40)) + 0x1p-138f;
}
void box_setup(WalkRay *r, const float *box_mag) {
    double S = 0.0, M = 0.0, d_max = 0.0;
    bool ok = true;
    for (int a = 0; a < 3; a++) {
        const double m = box_mag[a], o = fabs(r->origin[a]), iv = fabs(r->inv[a]);
        ok = ok && m < 0x1p100 && o < 0x1p100 && iv > 0x1p-100 && iv < 0x1p100;
        const double s = (m + o) * iv;
        S = s > S ? s : S;
        M = m + o > M ? m + o : M;
        d_max = fabs(r->D[a]) > d_max ? fabs(r->D[a]) : d_max;
        r->inv_f[a] = (float)r->inv[a];
        r->o_inv_f[a] = (float)(r->origin[a] * r->inv[a]);
    }
    // False on a NaN too.
    r->boxes_in_float = ok && S < 0x1p100 && S * d_max <= kFloatSpread * M;
    r->box_slack = r->boxes_in_float ? box_slack(S) : 0.0f;
}

// Sets up the walk's view of a ray, but for the sieve's (see sieve_setup): box tests start at
// the traversal origin, hits are measured from the ray's start.
void ray_setup(WalkRay *r, const xray *rp, double edge_tol, const float *box_mag) {
    const double t0 = rp->r_min < 0.0 ? rp->r_min : 0.0;
    unsigned signs = 0;
    for (int a = 0; a < 3; a++) {
        r->P[a] = rp->r_pt[a];
        r->D[a] = rp->r_dir[a];
        r->origin[a] = r->P[a] + t0 * r->D[a];
        r->inv[a] = 1.0 / (r->D[a] + copysign(1.0e-73, r->D[a]));
        // Chosen by arithmetic rather than a branch on the direction's sign, which is random.
        signs |= (unsigned)!(r->inv[a] >= 0.0) << a;
    }
    static_cast<AxisPlaces &>(*r) = kAxisPlaces.by_signs[signs];
    r->edge_tol = edge_tol;
    box_setup(r, box_mag);
}

// Limits the walk to a span of the line (whole-line walks leave the defaults of span_setup).
// Inlined into each walk, whose vector code uses its results at once: a call out of the wide
// walk into plain code costs it more than the set-up itself.
__attribute__((always_inline)) inline void span_setup(WalkRay *r, const HitSpan *span, double t0) {
    r->spanned = span != nullptr;
    r->span_lo = -INFINITY;
    r->span_hi = INFINITY;
    r->keep_lo = -INFINITY;
    r->keep_hi = INFINITY;
    if (span) {
        // Measured from the traversal origin, t0 along the ray from its start.
        r->span_lo = span->box_from - t0;
        r->span_hi = span->box_to - t0;
        r->keep_lo = span->from;
        r->keep_hi = span->to;
    }
    // Widened by more than the rounding to float, so that the float test passes wherever the
    // double one does; infinities stay as they are.
    r->span_lo_f = (float)(r->span_lo - fabs(r->span_lo) * 0x1p-20);
    r->span_hi_f = (float)(r->span_hi + fabs(r->span_hi) * 0x1p-20);
}

// What the sieve's bounds need of a leaf and the ray: edge_max (|A| + |P|) |D| and
// 2 edge_max^2 |D| (1-norms, sums over the leaf's first vertices at their largest).
struct SieveBounds {
    float G, H;
};
inline SieveBounds sieve_bounds(const WalkRay &r, const bot_wide_leaf *leaf) {
    const float G = leaf->edge_max * (leaf->a_sum + r.p_sum) * r.d_sum;
    const float H = 2.0f * leaf->edge_max * leaf->edge_max * r.d_sum;
    return {G, H};
}

// The ray's side of the sieve, spread over the lanes of V once per ray.
template <class V>
struct SieveRegs {
    typename V::T P[3], D[3], slack;
};
#define BOT_SIEVE_REGS(NAME, ATTR)                             \
    template <class V>                                         \
    ATTR inline void NAME(const WalkRay &r, SieveRegs<V> *s) { \
        for (int a = 0; a < 3; a++) {                          \
            s->P[a] = V::set1(r.Pf[a]);                        \
            s->D[a] = V::set1(r.Df[a]);                        \
        }                                                      \
        s->slack = V::set1(r.slack);                           \
    }
BOT_SIEVE_REGS(sieve_regs, __attribute__((always_inline)))
BOT_SIEVE_REGS(sieve_regs_avx, __attribute__((always_inline, target("avx2,fma,bmi,bmi2"))))
#undef BOT_SIEVE_REGS

// The sieve: the triangle test of a group's lanes in float, rejecting only where the exact test
// is sure to reject; the mask of the lanes left for the exact test.
//
// Each float value below differs from the exact value of the same expression on the double
// inputs by at most gamma_k = k u / (1 - k u), u = 2^-24, times that expression with every term
// made positive: k = 9 for alpha and beta (the inputs' own three roundings, then subtraction,
// product, difference, product and two sums; a product fused with its sum or difference rounds
// once, which only lowers the count), and for dn, whose W is the float cross product of
// the float edges, k = 8 counting W's own four, with the double W (the unit normal times the
// length) no further than 2^-22 of the positive cross product from the exact one. Results below
// float's normal range add absolute errors far below 2^-70 within the sizes allowed (coordinate
// sums and edges up to 2^32, directions up to 2^8). The double test's own error is some 2^-50 of
// the same. The positive expressions are bounded by G for alpha and beta (each edge component
// at most edge_max, each |Q| component at most |A| + |P|) and by H for dn (each cross product
// component at most 2 edge_max^2). The sieve rejects only when the sign of dn is certain (|dn|
// beyond its bound, so the float and the double negate alike) and alpha, beta or alpha + beta -
// |dn| is beyond the edge tolerance by more than 2^-19 times its bound, over twice what the
// errors (with the sums' own roundings and the double limits' roundings) can reach.
//
// The sieve runs on triangles off to off + V::kLanes - 1 of the n in the rows g of a leaf (lanes
// past the leaf's last triangle are to be ignored). V is the register of lanes; every lane goes
// through the same operations whatever the register, save that V's mul_add and mul_sub may or
// may not fuse.
#define BOT_SIEVE_LANES(NAME, ATTR)                                                          \
    template <class V>                                                                       \
    ATTR inline unsigned NAME(const SieveRegs<V> &s, const float *g, size_t n, size_t off,   \
                              const SieveBounds &bounds) {                                   \
        using T = typename V::T;                                                             \
        const T Dx = s.D[0], Dy = s.D[1], Dz = s.D[2];                                       \
        const T Qx = V::sub(V::load(g + off), s.P[0]);                                       \
        const T Qy = V::sub(V::load(g + n + off), s.P[1]);                                   \
        const T Qz = V::sub(V::load(g + 2 * n + off), s.P[2]);                               \
        const T X0 = V::mul_sub(Qy, Dz, V::mul(Qz, Dy));                                     \
        const T X1 = V::mul_sub(Qz, Dx, V::mul(Qx, Dz));                                     \
        const T X2 = V::mul_sub(Qx, Dy, V::mul(Qy, Dx));                                     \
        const T B0 = V::load(g + 3 * n + off), B1 = V::load(g + 4 * n + off),                \
                B2 = V::load(g + 5 * n + off);                                               \
        const T C0 = V::load(g + 6 * n + off), C1 = V::load(g + 7 * n + off),                \
                C2 = V::load(g + 8 * n + off);                                               \
        T alpha = V::mul_add(C2, X2, V::mul_add(C1, X1, V::mul(C0, X0)));                    \
        T beta = V::mul_add(B2, X2, V::mul_add(B1, X1, V::mul(B0, X0)));                     \
        const T W0 = V::mul_sub(B1, C2, V::mul(B2, C1));                                     \
        const T W1 = V::mul_sub(B2, C0, V::mul(B0, C2));                                     \
        const T W2 = V::mul_sub(B0, C1, V::mul(B1, C0));                                     \
        const T dn = V::mul_add(W2, Dz, V::mul_add(W1, Dy, V::mul(W0, Dx)));                 \
        const T sign = V::set1(-0.0f), zero = V::set1(0.0f);                                 \
        const T abs_dn = V::andnot(sign, dn);                                                \
        alpha = V::bxor(alpha, V::band(sign, V::gt(zero, dn)));                              \
        beta = V::bxor(beta, V::band(sign, V::gt(dn, zero)));                                \
                                                                                             \
        const T c = V::set1(0x1p-19f), slack = s.slack;                                      \
        const T G = V::set1(bounds.G), H = V::set1(bounds.H);                                \
        const T b_dn = V::add(V::mul(c, H), V::set1(0x1p-70f));                              \
        const T b_ab = V::add(V::mul(c, G), slack);                                          \
        const T b_sum = V::add(V::mul(c, V::add(V::add(G, G), H)), slack);                   \
        /* Every comparison is false on a NaN, which keeps the lane. */                      \
        T out = V::bor(V::gt(V::bxor(alpha, sign), b_ab), V::gt(V::bxor(beta, sign), b_ab)); \
        out = V::bor(out, V::gt(V::sub(V::add(alpha, beta), abs_dn), b_sum));                \
        out = V::band(out, V::gt(abs_dn, b_dn));                                             \
        return ~V::movemask(out) & ((1u << V::kLanes) - 1u);                                 \
    }
BOT_SIEVE_LANES(sieve_lanes, __attribute__((always_inline)))
BOT_SIEVE_LANES(sieve_lanes_avx, __attribute__((always_inline, target("avx2,fma,bmi,bmi2"))))
#undef BOT_SIEVE_LANES

struct Sse4 {
    using T = __m128;
    static constexpr int kLanes = 4;
    static T set1(float x) { return _mm_set1_ps(x); }
    static T load(const float *p) { return _mm_loadu_ps(p); }
    static T add(T a, T b) { return _mm_add_ps(a, b); }
    static T sub(T a, T b) { return _mm_sub_ps(a, b); }
    static T mul(T a, T b) { return _mm_mul_ps(a, b); }
    static T mul_add(T a, T b, T c) { return _mm_add_ps(_mm_mul_ps(a, b), c); }
    static T mul_sub(T a, T b, T c) { return _mm_sub_ps(_mm_mul_ps(a, b), c); }
    static T band(T a, T b) { return _mm_and_ps(a, b); }
    static T andnot(T a, T b) { return _mm_andnot_ps(a, b); }
    static T bor(T a, T b) { return _mm_or_ps(a, b); }
    static T bxor(T a, T b) { return _mm_xor_ps(a, b); }
    static T gt(T a, T b) { return _mm_cmpgt_ps(a, b); }
    static unsigned movemask(T a) { return (unsigned)_mm_movemask_ps(a); }
};

// Eight lanes per register; its functions are inlined into the AVX2 walk only.
struct Avx8 {
    using T = __m256;
    static constexpr int kLanes = 8;
#define BOT_AVX __attribute__((target("avx2,fma,bmi,bmi2"), always_inline)) static
    // clang-format off
    BOT_AVX T set1(float x) { return _mm256_set1_ps(x); }
    BOT_AVX T load(const float *p) { return _mm256_loadu_ps(p); }
    BOT_AVX T add(T a, T b) { return _mm256_add_ps(a, b); }
    BOT_AVX T sub(T a, T b) { return _mm256_sub_ps(a, b); }
    BOT_AVX T mul(T a, T b) { return _mm256_mul_ps(a, b); }
    BOT_AVX T mul_add(T a, T b, T c) { return _mm256_fmadd_ps(a, b, c); }
    BOT_AVX T mul_sub(T a, T b, T c) { return _mm256_fmsub_ps(a, b, c); }
    BOT_AVX T band(T a, T b) { return _mm256_and_ps(a, b); }
    BOT_AVX T andnot(T a, T b) { return _mm256_andnot_ps(a, b); }
    BOT_AVX T bor(T a, T b) { return _mm256_or_ps(a, b); }
    BOT_AVX T bxor(T a, T b) { return _mm256_xor_ps(a, b); }
    BOT_AVX T gt(T a, T b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
    BOT_AVX unsigned movemask(T a) { return (unsigned)_mm256_movemask_ps(a); }
    // clang-format on
#undef BOT_AVX
};

// For each mask of a node's children, the places of its set bits in order (the rest zero): the
// permutation that packs those children to the front.
struct PackTable {
    alignas(64) uint8_t at[1 << kWide][kWide];
    constexpr PackTable() : at() {
        for (unsigned m = 0; m < (1u << kWide); m++) {
            int n = 0;
            for (int c = 0; c < kWide; c++)
                if (m & (1u << c)) at[m][n++] = (uint8_t)c;
        }
    }
};
constexpr PackTable kPackTable;
constexpr const uint8_t (&kPack)[1 << kWide][kWide] = kPackTable.at;

// Baseline instructions: two lanes per register for the boxes in double, four in float.
struct BaseOps {
    // Bounds k to k + 3 of a node's children on an axis, from their grid steps at byte place at.
    static __m128 grid4(const bot_wide_node *node, size_t at, int k, int a) {
        int32_t q;
        memcpy(&q, reinterpret_cast<const unsigned char *>(node) + at + k, sizeof(q));
        const __m128i zero = _mm_setzero_si128();
        const __m128i q4 = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(q), zero), zero);
        return _mm_add_ps(_mm_set1_ps(node->origin[a]),
                          _mm_mul_ps(_mm_cvtepi32_ps(q4), _mm_set1_ps(node->step[a])));
    }

    // The test of box_setup on the children of a wide node, in float: it passes wherever the
    // exact test does. The mask of the children met.
    static unsigned children_met_f(const WalkRay &r, const bot_wide_node *node) {
        unsigned mask = 0;
        for (int k = 0; k < kWide; k += 4) {
            __m128 tn = _mm_set1_ps(-INFINITY), tf = _mm_set1_ps(INFINITY);
            for (int a = 0; a < 3; a++) {
                const __m128 oiv = _mm_set1_ps(r.o_inv_f[a]), iv = _mm_set1_ps(r.inv_f[a]);
                const __m128 n = grid4(node, r.near_at[a], k, a);
                const __m128 f = grid4(node, r.far_at[a], k, a);
                tn = _mm_max_ps(_mm_sub_ps(_mm_mul_ps(n, iv), oiv), tn);
                tf = _mm_min_ps(_mm_sub_ps(_mm_mul_ps(f, iv), oiv), tf);
            }
            // Within the walk's span too: tn before its end and tf beyond its start (both
            // always so on the whole line).
            const __m128 slack = _mm_set1_ps(r.box_slack);
            const __m128 lim = _mm_add_ps(_mm_min_ps(tf, _mm_set1_ps(r.span_hi_f)), slack);
            const __m128 in_span = _mm_cmpge_ps(_mm_add_ps(tf, slack), _mm_set1_ps(r.span_lo_f));
            mask |= (unsigned)_mm_movemask_ps(_mm_and_ps(_mm_cmple_ps(tn, lim), in_span)) << k;
        }
        return (mask | node->all_met) & ((1u << node->n_children) - 1u);
    }
    static unsigned children_met(const WalkRay &r, const bot_wide_node *node) {
        return r.boxes_in_float ? children_met_f(r, node) : children_met_d(r, node);
    }

    // The same test as box_hit on the children of a wide node, in double precision on their grid
    // boxes: it passes wherever the exact test does. The mask of the children met.
    static unsigned children_met_d(const WalkRay &r, const bot_wide_node *node) {
        unsigned mask = 0;
        for (int k = 0; k < kWide; k += 4) {
            const __m128d ninf = _mm_set1_pd(-INFINITY), pinf = _mm_set1_pd(INFINITY);
            __m128d tn0 = ninf, tn1 = ninf, tf0 = pinf, tf1 = pinf;
            for (int a = 0; a < 3; a++) {
                const __m128d o = _mm_set1_pd(r.origin[a]), iv = _mm_set1_pd(r.inv[a]);
                const __m128 n4 = grid4(node, r.near_at[a], k, a);
                const __m128 f4 = grid4(node, r.far_at[a], k, a);
                const __m128d n0 = _mm_cvtps_pd(n4), n1 = _mm_cvtps_pd(_mm_movehl_ps(n4, n4));
                const __m128d f0 = _mm_cvtps_pd(f4), f1 = _mm_cvtps_pd(_mm_movehl_ps(f4, f4));
                // max(e, tn) is e > tn ? e : tn, min(x, tf) is x < tf ? x : tf.
                tn0 = _mm_max_pd(_mm_mul_pd(_mm_sub_pd(n0, o), iv), tn0);
                tn1 = _mm_max_pd(_mm_mul_pd(_mm_sub_pd(n1, o), iv), tn1);
                tf0 = _mm_min_pd(_mm_mul_pd(_mm_sub_pd(f0, o), iv), tf0);
                tf1 = _mm_min_pd(_mm_mul_pd(_mm_sub_pd(f1, o), iv), tf1);
            }
            const __m128d hi = _mm_set1_pd(r.span_hi), lo = _mm_set1_pd(r.span_lo);
            const __m128d met0 = _mm_and_pd(_mm_cmple_pd(tn0, _mm_min_pd(tf0, hi)),
                                            _mm_cmpge_pd(tf0, lo));
            const __m128d met1 = _mm_and_pd(_mm_cmple_pd(tn1, _mm_min_pd(tf1, hi)),
                                            _mm_cmpge_pd(tf1, lo));
            mask |= ((unsigned)_mm_movemask_pd(met0) | ((unsigned)_mm_movemask_pd(met1) << 2))
                    << k;
        }
        return (mask | node->all_met) & ((1u << node->n_children) - 1u);
    }

    // Appends the children of node in `mask` that are wide nodes to inner and those that are
    // leaves to leaves (with their record's cache lines to lines), in the node's order, moving
    // the ends n_inner and n_leaves on. Room for kWide more entries of each is there.
    static void take_children(const bot_wide_node *node, unsigned mask, int32_t *inner,
                              size_t *n_inner, int32_t *leaves, int32_t *lines, size_t *n_leaves) {
        for (unsigned m = mask & ~node->leaf_mask; m; m &= m - 1)
            inner[(*n_inner)++] = node->child[__builtin_ctz(m)];
        for (unsigned m = mask & node->leaf_mask; m; m &= m - 1) {
            const int c = __builtin_ctz(m);
            lines[*n_leaves] = node->leaf_lines[c];
            leaves[(*n_leaves)++] = node->child[c];
        }
    }

    static void ray_setup(WalkRay *r, const xray *rp, double edge_tol, const float *box_mag) {
        ::ray_setup(r, rp, edge_tol, box_mag);
    }
    static void sieve_setup(WalkRay *r) { ::sieve_setup(r); }

    // What the box tests keep of the ray beyond the WalkRay: nothing here.
    struct BoxRegs {};
    static void box_regs(const WalkRay &, BoxRegs *) {}

    // Tests the n nodes refs of a level and takes the children met (see take_children).
    static void test_level(const WalkRay &r, const BoxRegs &, const bot_wide_node *wide,
                           const int32_t *refs, size_t n, int32_t *inner, size_t *n_inner,
                           int32_t *leaves, int32_t *lines, size_t *n_leaves) {
        for (size_t i = 0; i < n; i++) {
            const bot_wide_node *node = &wide[refs[i]];
            take_children(node, children_met(r, node), inner, n_inner, leaves, lines, n_leaves);
        }
    }

    // The mask of triangles off to off + kSieveLanes - 1 of the n in rows g left for the exact
    // test.
    using SieveRegs = ::SieveRegs<Sse4>;
    static void sieve_regs(const WalkRay &r, SieveRegs *s) { ::sieve_regs<Sse4>(r, s); }
    static unsigned sieve(const SieveRegs &s, const float *g, size_t n, size_t off,
                          const SieveBounds &bounds) {
        unsigned mask = 0;
        for (int k = 0; k < kSieveLanes; k += Sse4::kLanes)
            mask |= sieve_lanes<Sse4>(s, g, n, off + k, bounds) << k;
        return mask;
    }
};

// Four lanes per register in double, eight in float. Every lane goes through the same
// operations, in the same order, as BaseOps's, so both give the same bits; only the float box
// test takes a form of its own (see box_setup), which passes wherever the exact test does too.
struct AvxOps {
    // A node's children's grid steps on an axis, at byte place at.
    __attribute__((target("avx2,fma,bmi,bmi2"))) static __m256 steps8(const bot_wide_node *node,
                                                                      size_t at) {
        static_assert(kWide == 8, "one register holds a node's bounds of an axis");
        return _mm256_cvtepi32_ps(
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(
                reinterpret_cast<const unsigned char *>(node) + at))));
    }
    // A node's children's bounds on an axis, from their grid steps at byte place at.
    __attribute__((target("avx2,fma,bmi,bmi2"))) static __m256 grid8(const bot_wide_node *node,
                                                                     size_t at, int a) {
        // The product is exact (the step is a power of two and q has eight bits), so the fused
        // form rounds only the sum, as BaseOps's separate product and sum do.
        return _mm256_fmadd_ps(steps8(node, at), _mm256_broadcast_ss(&node->step[a]),
                               _mm256_broadcast_ss(&node->origin[a]));
    }

    __attribute__((target("avx2,fma,bmi,bmi2"))) static unsigned children_met_d(
        const WalkRay &r, const bot_wide_node *node) {
        const __m256 n8[3] = {grid8(node, r.near_at[0], 0), grid8(node, r.near_at[1], 1),
                              grid8(node, r.near_at[2], 2)};
        const __m256 f8[3] = {grid8(node, r.far_at[0], 0), grid8(node, r.far_at[1], 1),
                              grid8(node, r.far_at[2], 2)};
        unsigned mask = 0;
        for (int k = 0; k < kWide; k += 4) {
            __m256d tn = _mm256_set1_pd(-INFINITY), tf = _mm256_set1_pd(INFINITY);
            for (int a = 0; a < 3; a++) {
                const __m256d o = _mm256_broadcast_sd(&r.origin[a]);
                const __m256d iv = _mm256_broadcast_sd(&r.inv[a]);
                const __m128 nh =
                    k ? _mm256_extractf128_ps(n8[a], 1) : _mm256_castps256_ps128(n8[a]);
                const __m128 fh =
                    k ? _mm256_extractf128_ps(f8[a], 1) : _mm256_castps256_ps128(f8[a]);
                const __m256d n = _mm256_cvtps_pd(nh);
                const __m256d f = _mm256_cvtps_pd(fh);
                tn = _mm256_max_pd(_mm256_mul_pd(_mm256_sub_pd(n, o), iv), tn);
                tf = _mm256_min_pd(_mm256_mul_pd(_mm256_sub_pd(f, o), iv), tf);
            }
            const __m256d hi = _mm256_broadcast_sd(&r.span_hi), lo = _mm256_broadcast_sd(&r.span_lo);
            const __m256d met = _mm256_and_pd(_mm256_cmp_pd(tn, _mm256_min_pd(tf, hi), _CMP_LE_OQ),
                                              _mm256_cmp_pd(tf, lo, _CMP_GE_OQ));
            mask |= (unsigned)_mm256_movemask_pd(met) << k;
        }
        return (mask | node->all_met) & ((1u << node->n_children) - 1u);
    }
    // As BaseOps's, without a branch per child: the children are packed by a permutation. Places
    // of `mask` past the node's children are left out.
    __attribute__((target("avx2,fma,bmi,bmi2"))) static void take_children(
        const bot_wide_node *node, unsigned mask, int32_t *inner, size_t *n_inner, int32_t *leaves,
        int32_t *lines, size_t *n_leaves) {
        static_assert(kWide == 8, "one register holds a node's children");
        const __m256i child = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(node->child));
        // Both masks hold only the node's children, so both index the table.
        const unsigned in_mask = mask & node->inner_mask;
        const unsigned leaf_mask = mask & node->leaf_mask;
        const __m256i pin = _mm256_cvtepu8_epi32(
            _mm_loadl_epi64(reinterpret_cast<const __m128i *>(kPack[in_mask])));
        const __m256i pleaf = _mm256_cvtepu8_epi32(
            _mm_loadl_epi64(reinterpret_cast<const __m128i *>(kPack[leaf_mask])));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(inner + *n_inner),
                            _mm256_permutevar8x32_epi32(child, pin));
        *n_inner += (size_t)__builtin_popcount(in_mask);
        const __m256i n_lines = _mm256_cvtepu8_epi32(
            _mm_loadl_epi64(reinterpret_cast<const __m128i *>(node->leaf_lines)));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(leaves + *n_leaves),
                            _mm256_permutevar8x32_epi32(child, pleaf));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(lines + *n_leaves),
                            _mm256_permutevar8x32_epi32(n_lines, pleaf));
        *n_leaves += (size_t)__builtin_popcount(leaf_mask);
    }

    // ::ray_setup and ::box_setup on the axes side by side, with the same operations on each.
    __attribute__((target("avx2,fma,bmi,bmi2"))) static void ray_setup(WalkRay *r, const xray *rp,
                                                                       double edge_tol,
                                                                       const float *box_mag) {
        static_assert(offsetof(xray, r_dir) == offsetof(xray, r_pt) + 3 * sizeof(double) &&
                          offsetof(xray, r_min) == offsetof(xray, r_dir) + 3 * sizeof(double),
                      "the ray's start, direction and entry distance follow each other");
        // The fourth lanes hold the next values of the ray (and of the accelerator after the
        // magnitudes): computed on, never used.
        const __m256d P = _mm256_loadu_pd(rp->r_pt), D = _mm256_loadu_pd(rp->r_dir);
        const double t0 = rp->r_min < 0.0 ? rp->r_min : 0.0;
        const __m256d origin = _mm256_add_pd(P, _mm256_mul_pd(_mm256_set1_pd(t0), D));
        const __m256d sign = _mm256_set1_pd(-0.0);
        const __m256d tiny = _mm256_or_pd(_mm256_and_pd(D, sign), _mm256_set1_pd(1.0e-73));
        const __m256d inv = _mm256_div_pd(_mm256_set1_pd(1.0), _mm256_add_pd(D, tiny));
        _mm256_store_pd(r->P, P);
        _mm256_storeu_pd(r->D, D);
        _mm256_storeu_pd(r->origin, origin);
        _mm256_storeu_pd(r->inv, inv);
        const unsigned up =
            (unsigned)_mm256_movemask_pd(_mm256_cmp_pd(inv, _mm256_setzero_pd(), _CMP_GE_OQ));
        static_cast<AxisPlaces &>(*r) = kAxisPlaces.by_signs[~up & 7u];
        r->edge_tol = edge_tol;

        // box_setup.
        const __m256d m = _mm256_cvtps_pd(_mm_loadu_ps(box_mag));
        const __m256d o = _mm256_andnot_pd(sign, origin), iv = _mm256_andnot_pd(sign, inv);
        const __m256d big = _mm256_set1_pd(0x1p100), small = _mm256_set1_pd(0x1p-100);
        const __m256d fits = _mm256_and_pd(
            _mm256_and_pd(_mm256_cmp_pd(m, big, _CMP_LT_OQ), _mm256_cmp_pd(o, big, _CMP_LT_OQ)),
            _mm256_and_pd(_mm256_cmp_pd(iv, small, _CMP_GT_OQ),
                          _mm256_cmp_pd(iv, big, _CMP_LT_OQ)));
        const bool ok = (_mm256_movemask_pd(fits) & 7) == 7;
        // Where every axis fits no lane is a NaN, so the largest is that of any order. The fourth
        // lane gives way to box_setup's starting 0.
        const __m256d s =
            _mm256_blend_pd(_mm256_mul_pd(_mm256_add_pd(m, o), iv), _mm256_setzero_pd(), 8);
        const __m128d s2 = _mm_max_pd(_mm256_castpd256_pd128(s), _mm256_extractf128_pd(s, 1));
        const double S = _mm_cvtsd_f64(_mm_max_sd(s2, _mm_unpackhi_pd(s2, s2)));
        // The largest magnitude and direction component, for box_setup's spread (a NaN lane
        // leaves ok false).
        const __m256d mo = _mm256_blend_pd(_mm256_add_pd(m, o), _mm256_setzero_pd(), 8);
        const __m256d ad = _mm256_blend_pd(_mm256_andnot_pd(sign, D), _mm256_setzero_pd(), 8);
        const __m128d mo2 = _mm_max_pd(_mm256_castpd256_pd128(mo), _mm256_extractf128_pd(mo, 1));
        const __m128d ad2 = _mm_max_pd(_mm256_castpd256_pd128(ad), _mm256_extractf128_pd(ad, 1));
        const double M = _mm_cvtsd_f64(_mm_max_sd(mo2, _mm_unpackhi_pd(mo2, mo2)));
        const double d_max = _mm_cvtsd_f64(_mm_max_sd(ad2, _mm_unpackhi_pd(ad2, ad2)));
        const __m128 inv_f = _mm256_cvtpd_ps(inv);
        const __m128 o_inv_f = _mm256_cvtpd_ps(_mm256_mul_pd(origin, inv));
        memcpy(r->inv_f, &inv_f, sizeof(r->inv_f));
        memcpy(r->o_inv_f, &o_inv_f, sizeof(r->o_inv_f));
        r->boxes_in_float = ok && S < 0x1p100 && S * d_max <= kFloatSpread * M;
        r->box_slack = r->boxes_in_float ? box_slack(S) : 0.0f;
    }

    // ::sieve_setup on the axes side by side, with the same operations on each.
    __attribute__((target("avx2,fma,bmi,bmi2"))) static void sieve_setup(WalkRay *r) {
        const __m256d P = _mm256_load_pd(r->P), D = _mm256_loadu_pd(r->D);
        const __m128 Pf = _mm256_cvtpd_ps(P), Df = _mm256_cvtpd_ps(D);
        memcpy(r->Pf, &Pf, sizeof(r->Pf));
        memcpy(r->Df, &Df, sizeof(r->Df));
        // The sums from the first axis on, as ::sieve_setup's: (|x| + |y|) + |z|, the start's in
        // the low lane and the direction's in the high one.
        const __m256d sign = _mm256_set1_pd(-0.0);
        const __m256d aP = _mm256_andnot_pd(sign, P), aD = _mm256_andnot_pd(sign, D);
        const __m256d xz = _mm256_unpacklo_pd(aP, aD), y = _mm256_unpackhi_pd(aP, aD);
        const __m128d sums =
            _mm_add_pd(_mm_add_pd(_mm256_castpd256_pd128(xz), _mm256_castpd256_pd128(y)),
                       _mm256_extractf128_pd(xz, 1));
        sieve_sums(r, _mm_cvtsd_f64(sums), _mm_cvtsd_f64(_mm_unpackhi_pd(sums, sums)));
    }

    // The ray's side of the float box test, spread over the lanes once per ray.
    struct BoxRegs {
        __m256 iv[3], o_inv[3], slack, span_lo, span_hi;
    };
    __attribute__((target("avx2,fma,bmi,bmi2"))) static void box_regs(const WalkRay &r,
                                                                      BoxRegs *b) {
        for (int a = 0; a < 3; a++) {
            b->iv[a] = _mm256_set1_ps(r.inv_f[a]);
            b->o_inv[a] = _mm256_set1_ps(r.o_inv_f[a]);
        }
        b->slack = _mm256_set1_ps(r.box_slack);
        b->span_lo = _mm256_set1_ps(r.span_lo_f);
        b->span_hi = _mm256_set1_ps(r.span_hi_f);
    }

    // As BaseOps's, with the ray's side of the float box test set up once for the ray.
    __attribute__((target("avx2,fma,bmi,bmi2"))) static void test_level(
        const WalkRay &r, const BoxRegs &b, const bot_wide_node *wide, const int32_t *refs,
        size_t n, int32_t *inner, size_t *n_inner, int32_t *leaves, int32_t *lines,
        size_t *n_leaves) {
        if (!r.boxes_in_float) {
            for (size_t i = 0; i < n; i++) {
                const bot_wide_node *node = &wide[refs[i]];
                take_children(node, children_met_d(r, node), inner, n_inner, leaves, lines,
                              n_leaves);
            }
            return;
        }
        size_t ni = *n_inner, nl = *n_leaves;
        for (size_t i = 0; i < n; i++) {
            const bot_wide_node *node = &wide[refs[i]];
            // The wide form of BaseOps::children_met_f's test (see box_setup), eight children at
            // a time. Its first axis takes the place of the infinite starting values: no value
            // of the test is a NaN where the boxes are tested in float (a node without a grid has
            // all its children met).
            __m256 tn, tf;
#pragma GCC unroll 3
            for (int a = 0; a < 3; a++) {
                // A step's length along the ray, and where the grid starts.
                const __m256 len = _mm256_mul_ps(_mm256_broadcast_ss(&node->step[a]), b.iv[a]);
                const __m256 start =
                    _mm256_fmsub_ps(_mm256_broadcast_ss(&node->origin[a]), b.iv[a], b.o_inv[a]);
                const __m256 near = _mm256_fmadd_ps(steps8(node, r.near_at[a]), len, start);
                const __m256 far = _mm256_fmadd_ps(steps8(node, r.far_at[a]), len, start);
                tn = a ? _mm256_max_ps(near, tn) : near;
                tf = a ? _mm256_min_ps(far, tf) : far;
            }
            // Within the walk's span too (always so on the whole line).
            const __m256 lim = _mm256_add_ps(_mm256_min_ps(tf, b.span_hi), b.slack);
            const __m256 in_span =
                _mm256_cmp_ps(_mm256_add_ps(tf, b.slack), b.span_lo, _CMP_GE_OQ);
            const unsigned met = (unsigned)_mm256_movemask_ps(
                _mm256_and_ps(_mm256_cmp_ps(tn, lim, _CMP_LE_OQ), in_span));
            take_children(node, met | node->all_met, inner, &ni, leaves, lines, &nl);
        }
        *n_inner = ni;
        *n_leaves = nl;
    }

    using SieveRegs = ::SieveRegs<Avx8>;
    __attribute__((target("avx2,fma,bmi,bmi2"))) static void sieve_regs(const WalkRay &r,
                                                                        SieveRegs *s) {
        sieve_regs_avx<Avx8>(r, s);
    }
    __attribute__((target("avx2,fma,bmi,bmi2"))) static unsigned sieve(const SieveRegs &s,
                                                                       const float *g, size_t n,
                                                                       size_t off,
                                                                       const SieveBounds &bounds) {
        static_assert(kSieveLanes == Avx8::kLanes, "one register holds a sieve group");
        return sieve_lanes_avx<Avx8>(s, g, n, off, bounds);
    }
};

// Traverses the hierarchy and collects every triangle hit into the thread's hit array.
template <class Ops>
__attribute__((always_inline)) inline void walk(ThreadHits &t, const spatial_partition_s *part,
                                                const xray *rp, double edge_tol,
                                                const HitSpan *span) {
    const bot_accel *accel = bot_accel_of(part);
    const bot_wide_node *wide = accel->wide;
    const unsigned char *leaves = accel->leaves;

    WalkRay r;
    Ops::ray_setup(&r, rp, edge_tol, accel->box_mag);
    span_setup(&r, span, rp->r_min < 0.0 ? rp->r_min : 0.0);

    auto leaf_at = [&](int32_t ref) {
        return reinterpret_cast<const bot_wide_leaf *>(leaves + (size_t)~ref * kLeafUnit);
    };

    // The sieve passes the triangles that may be hit; those of a leaf whose exact box the ray
    // misses are dropped.
    RefList<uint64_t> &cands = t.cands;
    cands.n = 0;
    typename Ops::SieveRegs sieve_regs;  // set once the walk is done (see below)
    auto sieve_leaf = [&](int32_t ref) __attribute__((always_inline)) {
        const bot_wide_leaf *leaf = leaf_at(ref);
        ZU_ASSERT((uint64_t)leaf->first + leaf->count <= part->n_tris);
        const auto *rows = reinterpret_cast<const float *>(leaf + 1);
        const size_t start = cands.n;
        const uint64_t key = ((uint64_t)~ref << 32) + leaf->first;
        if (!r.sieve_on) {
            for (uint32_t k = 0; k < leaf->count; k++) cands.push(key + k);
        } else {
            cands.reserve(leaf->count);
            const SieveBounds bounds = sieve_bounds(r, leaf);
            for (uint32_t k0 = 0; k0 < leaf->count; k0 += kSieveLanes) {
                const unsigned n = leaf->count - k0 < kSieveLanes ? leaf->count - k0 : kSieveLanes;
                const unsigned lanes = (1u << n) - 1u;
                for (unsigned mask = Ops::sieve(sieve_regs, rows, leaf->count, k0, bounds) & lanes;
                     mask; mask &= mask - 1)
                    cands.push_unchecked(key + k0 + (unsigned)__builtin_ctz(mask));
            }
        }
        if (cands.n == start) return;
        if (!box_hit(r, leaf->box)) {
            cands.n = start;
            return;
        }
        // The exact test reads the full records: start the reads.
        for (size_t i = start; i < cands.n; i++) {
            const char *full = reinterpret_cast<const char *>(&part->tris[(uint32_t)cands.refs[i]]);
            _mm_prefetch(full, _MM_HINT_T0);
            _mm_prefetch(full + sizeof(bot_triangle) - 1, _MM_HINT_T0);
        }
    };

    // Level by level, so that the reads of all nodes of a level overlap; the reads of the nodes
    // and leaves a level meets start once the whole level is tested, which leaves the tests
    // without a branch per child. The leaves met are sieved once no nodes are left, so that
    // their reads go on under the rest of the walk.
    RefList<int32_t> *level = &t.level, *next = &t.next, *met = &t.leaves;
    RefList<int32_t> &met_lines = t.leaf_lines;
    level->n = next->n = met->n = met_lines.n = 0;
    level->push(0);
    typename Ops::BoxRegs boxes;
    Ops::box_regs(r, &boxes);
    // The lists' ends are kept here during the walk and stored at its end; the next level's list
    // is empty when a level starts.
    size_t n_level = level->n, n_met = 0;
    while (n_level) {
        // Room for every child of every node of the level. The leaves met and their lines are
        // only ever grown together, to the same want, so they always have the same room.
        const size_t more = n_level * kWide;
        if (more > next->cap) next->grow(more);
        if (n_met + more > met->cap) {
            met->grow(n_met + more);
            met_lines.grow(n_met + more);
        }
        int32_t *next_refs = next->refs, *met_refs = met->refs, *met_line_refs = met_lines.refs;
        size_t n_next = 0;
        const size_t first_met = n_met;
        Ops::test_level(r, boxes, wide, level->refs, n_level, next_refs, &n_next, met_refs,
                        met_line_refs, &n_met);
        // Start the reads of the next level's nodes and of the leaves met: the first few nodes
        // without a branch on their number (past the last node the reads repeat it), the rest
        // one by one.
        if (n_next) {
            const size_t last = n_next - 1;
#pragma GCC unroll 4
            for (size_t i = 0; i < kNodesAhead; i++)
                prefetch_lines(&wide[next_refs[i < last ? i : last]], sizeof(bot_wide_node) / 64);
            for (size_t i = kNodesAhead; i < n_next; i++)
                prefetch_lines(&wide[next_refs[i]], sizeof(bot_wide_node) / 64);
        }
        for (size_t i = first_met; i < n_met; i++)
            prefetch_leaf(leaf_at(met_refs[i]), (unsigned)met_line_refs[i]);
        std::swap(level, next);
        n_level = n_next;
    }
    met->n = met_lines.n = n_met;
    // The sieve's view of the ray is set up only now, while the last leaves' reads are on their
    // way.
    Ops::sieve_setup(&r);
    Ops::sieve_regs(r, &sieve_regs);
    // Read once: the compiler cannot tell that the candidates' stores leave the list alone.
    const int32_t *met_refs = met->refs;
    for (size_t i = 0; i < n_met; i++) sieve_leaf(met_refs[i]);

    // The passed triangles in depth-first order of the flat tree's leaves (the order of the leaf
    // array), and in leaf order within a leaf.
    uint64_t *cs = cands.refs;
    const size_t n_cands = cands.n;
    if (n_cands <= kInsertionSortMax) {
        for (size_t i = 1; i < n_cands; i++) {
            const uint64_t v = cs[i];
            size_t j = i;
            while (j > 0 && v < cs[j - 1]) {
                cs[j] = cs[j - 1];
                j--;
            }
            cs[j] = v;
        }
    } else {
        std::sort(cs, cs + n_cands);
    }

    // The exact tests.
    for (size_t i = 0; i < n_cands; i++) {
        const bot_triangle *full = &part->tris[(uint32_t)cs[i]];
        double dist, u, v;
        if (!triangle_hit(r, full, &dist, &u, &v)) continue;
        if (r.spanned && !(dist >= r.keep_lo && dist < r.keep_hi)) continue;
        if (t.n == t.cap) reserve_hits(t.n + 1);
        hit *h = &t.hits[t.n++];
        h->hit_magic = RT_HIT_MAGIC;
        h->hit_dist = dist;
        VSETALL(h->hit_point, 0.0);
        VMOVE(h->hit_normal, full->face_norm);
        h->hit_vpriv[X] = VDOT(full->face_norm, r.D);
        h->hit_vpriv[Y] = u;
        h->hit_vpriv[Z] = v;
        h->hit_private = const_cast<bot_triangle *>(full);
        h->hit_surfno = (int)full->face_id;
        h->hit_rayp = const_cast<xray *>(rp);
    }
}

__attribute__((noinline)) void collect_hits_base(ThreadHits &t, const spatial_partition_s *part,
                                                 const xray *rp, double edge_tol,
                                                 const HitSpan *span) {
    walk<BaseOps>(t, part, rp, edge_tol, span);
}

__attribute__((noinline, target("avx2,fma,bmi,bmi2"))) void collect_hits_avx(
    ThreadHits &t, const spatial_partition_s *part, const xray *rp, double edge_tol,
    const HitSpan *span) {
    walk<AvxOps>(t, part, rp, edge_tol, span);
}

std::atomic<bool> g_keep_to_baseline{false};

// The walk for this processor: the wide one needs AVX2, FMA and the bit-field instructions (both
// walks give the same hits). Over the whole line without a span, else over the span's part.
void collect_hits(ThreadHits &t, const spatial_partition_s *part, const xray *rp, double edge_tol,
                  const HitSpan *span = nullptr) {
    static const bool avx = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
                            __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
    if (avx && !g_keep_to_baseline.load(std::memory_order_relaxed))
        collect_hits_avx(t, part, rp, edge_tol, span);
    else
        collect_hits_base(t, part, rp, edge_tol, span);
}

// Where the ray's line enters the box lo..hi, from the ray's start: the latest entry over the
// axes it is not parallel to (-infinity when it is parallel to all three).
double box_entry(const xray *rp, const double lo[3], const double hi[3]) {
    double entry = -INFINITY;
    for (int a = 0; a < 3; a++) {
        const double d = rp->r_dir[a];
        if (d == 0.0) continue;
        const double t0 = (lo[a] - rp->r_pt[a]) / d, t1 = (hi[a] - rp->r_pt[a]) / d;
        entry = fmax(entry, fmin(t0, t1));
    }
    return entry;
}

// Whether the ray's line passes the sphere about the solid's centre that holds every triangle
// (of radius `reach`, 0 when unknown) by more than the roundings and the edge tolerance, so that
// it meets none of them. The line's squared distance from the centre is compared, so that no
// square root waits on the solid's record, and the reciprocal of the direction's square is taken
// before that record is read; its rounding and the 1-norm's excess over the length only widen
// the margin, which is far wider than the roundings.
bool passes_by(const soltab *stp, const xray *rp, double reach, double edge_tol) {
    const double dd = MAGSQ(rp->r_dir);
    if (!(reach > 0.0) || !(dd > 0.0)) return false;
    const double inv_dd = 1.0 / dd;
    vect_t to_centre, off_centre;
    VSUB2(to_centre, stp->st_center, rp->r_pt);
    VJOIN1(off_centre, to_centre, -VDOT(to_centre, rp->r_dir) * inv_dd, rp->r_dir);
    const double far = fabs(to_centre[X]) + fabs(to_centre[Y]) + fabs(to_centre[Z]);
    const double lim = reach + 0x1p-20 * (reach + far) + 2.0 * edge_tol;
    return MAGSQ(off_centre) > lim * lim;
}

// The hits of a solid for a ray that needs only what lies in front of its query's start (see
// rt_bot_shot): every hit of the line, or none when no hit lies in front. The part of the line
// ahead is walked first; only when it has hits is the part behind walked too, and the two hit
// sets are the whole line's, parted at one distance.
void collect_hits_ahead(ThreadHits &t, const spatial_partition_s *part, const soltab *stp,
                        const xray *rp, const application *ap, double edge_tol) {
    const double dd = MAGSQ(rp->r_dir);
    // The query's start, measured along this ray, which the shooter moves along the query's
    // ray into the cell. A ray off that line (a bundle's) walks the whole line.
    vect_t to_start, off_line;
    VSUB2(to_start, ap->a_ray.r_pt, rp->r_pt);
    const double start = VDOT(to_start, rp->r_dir) / dd;
    VJOIN1(off_line, to_start, -start, rp->r_dir);
    const double near_line = 0x1p-30 * (1.0 + MAGSQ(to_start));
    if (!VEQUAL(rp->r_dir, ap->a_ray.r_dir) || !(dd > 0.0) || !(MAGSQ(off_line) <= near_line)) {
        collect_hits(t, part, rp, edge_tol);
        return;
    }
    // A partition that ends before the distance tolerance is dropped by the evaluation; the cut
    // lies a little before it, by more than the roundings of the distances.
    const double tol = hit_tolerance(ap, stp);
    const double cut = start + tol - 0x1p-30 * (1.0 + fabs(start) + tol);
    // A box reaches a hit's computed distance up to the hit's own rounding.
    const double reach = 0x1p-20 * (1.0 + fabs(cut) + stp->st_aradius);
    const HitSpan ahead = {cut, INFINITY, cut - reach, INFINITY};
    collect_hits(t, part, rp, edge_tol, &ahead);
    if (t.n == 0) return;
    // Nothing lies behind the cut when the solid's box begins beyond it.
    if (box_entry(rp, stp->st_min, stp->st_max) > cut + 2.0 * reach) return;
    const HitSpan behind = {-INFINITY, cut, -INFINITY, cut + reach};
    collect_hits(t, part, rp, edge_tol, &behind);
}

// The reach of the calling thread's shots of solid, oriented BoTs (see bot_shot_set_reach); 0
// when they take the whole line.
thread_local double t_reach __attribute__((tls_model("initial-exec"))) = 0.0;

// Closes the sorted hits of a ray with a reach at the reach's ends lo and hi: an exit first gets
// an entry at lo before it, an entry last an exit at hi after it, each on the face of the hit it
// pairs with, as the line goes on inside the solid beyond the reach.
void close_at_reach(ThreadHits &t, double lo, double hi) {
    size_t n = t.n;
    if (n == 0) return;
    if (!is_entry(t.hits[0])) {
        reserve_hits(n + 1);
        memmove(&t.hits[1], &t.hits[0], n * sizeof(hit));
        t.hits[0].hit_dist = lo;
        t.hits[0].hit_vpriv[X] = -t.hits[0].hit_vpriv[X];
        n++;
    }
    if (is_entry(t.hits[n - 1])) {
        reserve_hits(n + 1);
        t.hits[n] = t.hits[n - 1];
        t.hits[n].hit_dist = hi;
        t.hits[n].hit_vpriv[X] = -t.hits[n].hit_vpriv[X];
        n++;
    }
    t.n = n;
}

// The sorted hits of a ray with the reach t_reach: those within it of the query's start along
// the line, closed at the reach's ends. False, with nothing collected, for a ray off the query's
// line (a bundle's), which takes the whole line.
bool collect_hits_near(ThreadHits &t, const spatial_partition_s *part, const soltab *stp,
                       const xray *rp, const application *ap, double edge_tol) {
    // The query's start, measured along this ray, which the shooter moves along the query's
    // ray into the cell.
    vect_t to_start, off_line;
    VSUB2(to_start, ap->a_ray.r_pt, rp->r_pt);
    const double dd = MAGSQ(rp->r_dir);
    if (!(dd > 0.0) || !VEQUAL(rp->r_dir, ap->a_ray.r_dir)) return false;
    const double start = VDOT(to_start, rp->r_dir) / dd;
    VJOIN1(off_line, to_start, -start, rp->r_dir);
    if (!(MAGSQ(off_line) <= 0x1p-30 * (1.0 + MAGSQ(to_start)))) return false;
    const double lo = start - t_reach, hi = start + t_reach;
    // A box reaches a hit's computed distance up to the hit's own rounding.
    const double pad = 0x1p-20 * (1.0 + fabs(lo) + fabs(hi) + stp->st_aradius);
    const HitSpan near = {lo, hi, lo - pad, hi + pad};
    collect_hits(t, part, rp, edge_tol, &near);
    sort_hits(t.hits, t.n);
    close_at_reach(t, lo, hi);
    return true;
}

}  // namespace

double bot_shot_set_reach(double reach) {
    const double was = t_reach;
    t_reach = reach > 0.0 && std::isfinite(reach) ? reach : 0.0;
    return was;
}

void bot_shot_keep_to_baseline(bool on) {
    g_keep_to_baseline.store(on, std::memory_order_relaxed);
}

void bot_release_thread_hits() {
    ThreadHits &t = t_hits;
    if (t.hits) zu_free(t.hits, "DA free");
    if (t.scratch) zu_free(t.scratch, "bot hit sort");
    if (t.keys) zu_free(t.keys, "bot hit keys");
    t.level.release();
    t.next.release();
    t.leaves.release();
    t.leaf_lines.release();
    t.cands.release();
    t = ThreadHits();
}

extern "C" size_t rt_bot_unoriented_segs(struct hit *hits, size_t nhits, struct soltab *stp,
                                         struct xray *rp, struct application *ap,
                                         struct seg *seghead, struct bot_specific *bot) {
    (void)bot;
    if (nhits == 0) return 0;
    if (nhits == 1) {
        add_seg(seghead, stp, ap, hits[0], hits[0]);
        return 1;
    }

    // Near duplicates: of two neighbours closer than the tolerance the first goes.
    const double d = hit_tolerance(ap, stp);
    size_t removed = 0;
    double kept_dist = 0.0;
    for (size_t k = 0; k + 1 < nhits;) {
        if (hits[k + 1].hit_dist - hits[k].hit_dist < d) {
            remove_hit(hits, &nhits, k);
            kept_dist = hits[k].hit_dist;
            removed++;
        } else {
            k++;
        }
    }
    if (nhits == 1) return 0;
    if ((nhits % 2) == 1 && removed) {
        for (size_t k = 0; k < nhits; k++) {
            if (NEAR_ZERO(hits[k].hit_dist - kept_dist, SMALL_FASTF)) {
                remove_hit(hits, &nhits, k);
                break;
            }
        }
    }

    const size_t paired = pair_hits(hits, nhits, seghead, stp, ap);
    if (paired < nhits && (rt_debug & RT_DEBUG_SHOOT)) {
        zu_log("rt_bot_unoriented_segs(%s): WARNING: odd number of hits (%zu), last hit ignored\n",
               solid_name(stp), nhits);
        zu_log("\tray = -p %g %g %g -d %g %g %g\n", rp->r_pt[X], rp->r_pt[Y], rp->r_pt[Z],
               rp->r_dir[X], rp->r_dir[Y], rp->r_dir[Z]);
    }
    return paired;
}

extern "C" int rt_bot_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                           struct seg *seghead) {
    if (!stp || !ap || !seghead || !stp->st_specific) return 0;
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    ZU_CK_MAGIC(rp, RT_RAY_MAGIC, "struct xray");
    ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");
    auto *bs = static_cast<bot_specific *>(stp->st_specific);

    ThreadHits &t = t_hits;
    t.n = 0;
    const bool oriented_solid =
        bs->bot_mode == RT_BOT_SOLID && bs->bot_orientation != RT_BOT_UNORIENTED;
    const double edge_tol = oriented_solid ? 10.0 * 0x1p-52 * stp->st_aradius : 0.0;
    // The cheapest test first, before the partition is read: every mode's segments come from
    // hits on the line.
    if (passes_by(stp, rp, bs->bot_reach, edge_tol)) return 0;
    // The walk starts from the partition, the data's header and the root node: their reads go
    // out together.
    {
        const auto *data = static_cast<const char *>(bs->bot_shot_data);
        _mm_prefetch(reinterpret_cast<const char *>(bs->tie), _MM_HINT_T0);
        _mm_prefetch(data, _MM_HINT_T0);
        _mm_prefetch(data + kShotRootOffset, _MM_HINT_T0);
        _mm_prefetch(data + kShotRootOffset + 64, _MM_HINT_T0);
    }
    if (oriented_solid && t_reach > 0.0 && collect_hits_near(t, bs->tie, stp, rp, ap, edge_tol))
        return t.n ? (int)oriented_segs(t.n, seghead, stp, rp, ap) : 0;
    // A ray that stops at its first partitions (and weaves them) drops every partition that ends
    // before its start: a solid whose segments all end there gives it nothing, and its hits
    // behind the start are not sought unless some hit lies in front.
    if (ap->a_onehit != 0 && !ap->a_no_booleans && bs->bot_mode == RT_BOT_SOLID)
        collect_hits_ahead(t, bs->tie, stp, rp, ap, edge_tol);
    else
        collect_hits(t, bs->tie, rp, edge_tol);
    size_t n = t.n;
    if (n == 0) return 0;
    sort_hits(t.hits, n);

    switch (bs->bot_mode) {
        case RT_BOT_SURFACE:
            return (int)surface_segs(t.hits, n, seghead, stp, ap);
        case RT_BOT_PLATE:
        case RT_BOT_PLATE_NOCOS:
            return (int)plate_segs(t.hits, n, seghead, stp, ap, bs);
        case RT_BOT_SOLID:
            if (bs->bot_orientation == RT_BOT_UNORIENTED)
                return (int)rt_bot_unoriented_segs(t.hits, n, stp, rp, ap, seghead, bs);
            return (int)oriented_segs(n, seghead, stp, rp, ap);
        default:
            return 0;
    }
}

extern "C" void rt_bot_norm(struct hit *hitp, struct soltab *stp, struct xray *rp) {
    ZU_CK_MAGIC(hitp, RT_HIT_MAGIC, "struct hit");
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    ZU_CK_MAGIC(rp, RT_RAY_MAGIC, "struct xray");
    VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);

    const auto *bs = static_cast<const bot_specific *>(stp->st_specific);
    const auto *tri = static_cast<const bot_triangle *>(hitp->hit_private);
    const unsigned both = RT_BOT_HAS_SURFACE_NORMALS | RT_BOT_USE_NORMALS;
    if (!bs || (bs->bot_flags & both) != both || !tri || !tri->norms) return;

    // Blend the corner normals by the hit's position in the triangle.
    vect_t G;
    VMOVE(G, hitp->hit_normal);
    const double u = fmin(1.0, fmax(0.0, hitp->hit_vpriv[Y]));
    const double v = fmin(1.0, fmax(0.0, hitp->hit_vpriv[Z]));
    const double w = fmax(0.0, 1.0 - u - v);
    vect_t n;
    VSETALL(n, 0.0);
    VJOIN1(n, n, w, &tri->norms[0]);
    VJOIN1(n, n, u, &tri->norms[3]);
    VJOIN1(n, n, v, &tri->norms[6]);
    VUNITIZE(n);
    if ((bs->bot_mode == RT_BOT_PLATE || bs->bot_mode == RT_BOT_PLATE_NOCOS) && VDOT(n, G) < 0.0)
        VREVERSE(n, n);

    // A blended normal must not face the other way along the ray than the face's.
    const double gd = VDOT(G, rp->r_dir), nd = VDOT(n, rp->r_dir);
    if ((gd < 0.0 && nd > 0.0) || (gd > 0.0 && nd < 0.0)) {
        vect_t c;
        VCROSS(c, rp->r_dir, n);
        VCROSS(n, c, rp->r_dir);
        VUNITIZE(n);
    }
    VMOVE(hitp->hit_normal, n);
}

extern "C" void rt_bot_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp) {
    (void)stp;
    zn_vec_ortho(cvp->pdir, hitp->hit_normal);
    cvp->c1 = 0.0;
    cvp->c2 = 0.0;
}

extern "C" void rt_bot_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                          struct uv_coords *uvp) {
    (void)uvp;
    ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    ZU_CK_MAGIC(hitp, RT_HIT_MAGIC, "struct hit");
}

extern "C" void rt_bot_print(const struct soltab *stp) {
    (void)stp;
}
