// BoT ray intersection: traversal of the prepared hierarchy, the triangle test, and the rules by
// which each mode turns the sorted hits into segments; with the normal, curvature, texture and
// print slots that complete a hit.

#include <math.h>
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

#include "bot_private.h"

namespace {

// Directions closer than this to a triangle's plane (times the edge cross product) miss it.
constexpr double kParallel = 1.0e-9;
// Hit distance tolerance of a solid when the ray query has no instance.
constexpr double kDefaultDist = 0.0005;
constexpr size_t kFirstHits = 128;
// Nodes kept on the call stack before the traversal stack moves to the heap.
constexpr size_t kLocalStack = 256;
// Sorts of up to this many hits use the insertion sort.
constexpr size_t kInsertionSortMax = 32;

// Growable per-thread storage: the hits of the current shot, and work space for sorting them.
struct SortKey {
    double dist;
    size_t idx;
};
struct ThreadHits {
    hit *hits = nullptr;
    size_t n = 0, cap = 0;
    hit *scratch = nullptr;
    SortKey *keys = nullptr;
    size_t sort_cap = 0;
};
thread_local ThreadHits t_hits;

void reserve_hits(size_t want) {
    ThreadHits &t = t_hits;
    if (want <= t.cap) return;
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
void add_seg(seg *seghead, soltab *stp, application *ap, const hit &in, const hit &out) {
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

// Traverses the hierarchy and collects every triangle hit into the thread's hit array.
void collect_hits(const spatial_partition_s *part, const xray *rp, double edge_tol) {
    ThreadHits &t = t_hits;
    const double *P = rp->r_pt, *D = rp->r_dir;

    // Box tests start at the traversal origin; hits are measured from the ray's start.
    const double t0 = rp->r_min < 0.0 ? rp->r_min : 0.0;
    double origin[3], inv[3];
    int near_idx[3], far_idx[3];
    for (int a = 0; a < 3; a++) {
        origin[a] = P[a] + t0 * D[a];
        inv[a] = 1.0 / (D[a] + copysign(1.0e-73, D[a]));
        near_idx[a] = inv[a] >= 0.0 ? a : a + 3;
        far_idx[a] = inv[a] >= 0.0 ? a + 3 : a;
    }

    // Slab test against the whole line, like the other primitives' shots. The shooter moves the
    // ray's start to the cell it enters, and a subtracted mesh may reach outside the model box the
    // walk starts from: culling boxes behind the start would lose those entry hits and pair the
    // rest wrongly.
    auto box_hit = [&](const bvh_flat_node *node) {
        double tn = -INFINITY, tf = INFINITY;
        for (int a = 0; a < 3; a++) {
            const double e = (node->bounds[near_idx[a]] - origin[a]) * inv[a];
            const double x = (node->bounds[far_idx[a]] - origin[a]) * inv[a];
            tn = e > tn ? e : tn;
            tf = x < tf ? x : tf;
        }
        return tn <= tf;
    };

    // Depth first, first child first. Both children of a node are tested together, so that
    // their two reads overlap; only nodes whose box the ray meets go on the stack.
    const bvh_flat_node *local[kLocalStack];
    const bvh_flat_node **stack = local;
    size_t cap = kLocalStack, top = 0;
    if (box_hit(part->nodes)) stack[top++] = part->nodes;
    while (top) {
        const bvh_flat_node *node = stack[--top];
        while (node->n_primitives == 0) {
            const bvh_flat_node *c0 = node + 1, *c1 = node->data.other_child;
            const bool h0 = box_hit(c0), h1 = box_hit(c1);
            if (h0 && h1) {
                // The traversal stack grows instead of overflowing on a lopsided tree.
                if (top == cap) {
                    const size_t ncap = cap * 2;
                    auto *grown = static_cast<const bvh_flat_node **>(
                        zu_malloc(ncap * sizeof(bvh_flat_node *), "bot shot stack"));
                    memcpy(grown, stack, top * sizeof(bvh_flat_node *));
                    if (stack != local) zu_free(stack, "bot shot stack");
                    stack = grown;
                    cap = ncap;
                }
                stack[top++] = c1;
                node = c0;
            } else if (h0) {
                node = c0;
            } else if (h1) {
                node = c1;
            } else {
                node = nullptr;
                break;
            }
        }
        if (!node) continue;

        const uint64_t first = node->data.first_prim_offset;
        ZU_ASSERT(first + node->n_primitives <= part->n_tris);
        for (uint64_t k = first; k < first + node->n_primitives; k++) {
            const bot_triangle *tri = &part->tris[k];
            vect_t W;
            VSCALE(W, tri->face_norm, tri->face_norm_scalar);
            const double dn = VDOT(W, D);
            const double abs_dn = fabs(dn);
            if (abs_dn < kParallel) continue;
            vect_t Q, Xv;
            VSUB2(Q, tri->A, P);
            VCROSS(Xv, Q, D);
            double alpha = VDOT(tri->AC, Xv);
            double beta = VDOT(tri->AB, Xv);
            if (dn < 0.0) alpha = -alpha;
            if (dn > 0.0) beta = -beta;
            if (alpha + beta > abs_dn + edge_tol / (abs_dn + 1.0) || alpha < -edge_tol ||
                beta < -edge_tol)
                continue;

            if (t.n == t.cap) reserve_hits(t.n + 1);
            hit *h = &t.hits[t.n++];
            h->hit_magic = RT_HIT_MAGIC;
            h->hit_dist = VDOT(Q, W) / dn;
            VSETALL(h->hit_point, 0.0);
            VMOVE(h->hit_normal, tri->face_norm);
            h->hit_vpriv[X] = VDOT(tri->face_norm, D);
            h->hit_vpriv[Y] = alpha / abs_dn;
            h->hit_vpriv[Z] = beta / abs_dn;
            h->hit_private = const_cast<bot_triangle *>(tri);
            h->hit_surfno = (int)tri->face_id;
            h->hit_rayp = const_cast<xray *>(rp);
        }
    }
    if (stack != local) zu_free(stack, "bot shot stack");
}

}  // namespace

void bot_release_thread_hits() {
    ThreadHits &t = t_hits;
    if (t.hits) zu_free(t.hits, "DA free");
    if (t.scratch) zu_free(t.scratch, "bot hit sort");
    if (t.keys) zu_free(t.keys, "bot hit keys");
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

    t_hits.n = 0;
    const bool oriented_solid =
        bs->bot_mode == RT_BOT_SOLID && bs->bot_orientation != RT_BOT_UNORIENTED;
    const double edge_tol = oriented_solid ? 10.0 * 0x1p-52 * stp->st_aradius : 0.0;
    collect_hits(bs->tie, rp, edge_tol);
    size_t n = t_hits.n;
    if (n == 0) return 0;
    sort_hits(t_hits.hits, n);

    switch (bs->bot_mode) {
        case RT_BOT_SURFACE:
            return (int)surface_segs(t_hits.hits, n, seghead, stp, ap);
        case RT_BOT_PLATE:
        case RT_BOT_PLATE_NOCOS:
            return (int)plate_segs(t_hits.hits, n, seghead, stp, ap, bs);
        case RT_BOT_SOLID:
            if (bs->bot_orientation == RT_BOT_UNORIENTED)
                return (int)rt_bot_unoriented_segs(t_hits.hits, n, stp, rp, ap, seghead, bs);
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
    zn_vec_ortho(cvp->crv_pdir, hitp->hit_normal);
    cvp->crv_c1 = 0.0;
    cvp->crv_c2 = 0.0;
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
