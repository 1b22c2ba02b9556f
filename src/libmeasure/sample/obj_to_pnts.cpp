// Point sampling: surface points with outward normals of an object, where grid, random and Sobol
// rays enter and leave it, returned as a point cloud of normals with their average
// half-thickness.

#include <measure/grid.h>
#include <measure/mesh.h>
#include <measure/rays.h>

#include <math.h>
#include <string.h>
#include <time.h>
#include <tracer/functab.h>
#include <tracer/overlap.h>
#include <tracer/shoot.h>
#include <zn/rand.h>
#include <zn/sobol.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/env.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/parallel.h>
#include <zu/ptbl.h>

#include "rays/rays_private.h"

namespace {

// Shoots rays at one object and turns the places where they enter and leave it into a linked list
// of points with normals. analyze_obj_to_pnts prepares the model and gives each worker slot a
// state with its own point table; the hit handlers reach that table through the application and
// append to it without a lock. Grid, random and Sobol passes each fill a separate set of tables,
// which stay apart until all shooting is over. Collection then empties the tables, moving points
// to the caller's list or freeing them, and must come before the final release, which frees the
// tables but not the points in them.
struct pnt_normal_thickness {
    struct pnt_normal *pt;
    // Half the distance between the paired entry and exit; stays 0 for a point whose exit was not
    // kept.
    fastf_t thickness;
};

// Normals shorter than this in every component count as missing.
constexpr double kNearZero = 1.0 / (1 << 23);

double seconds_since(int64_t t) { return (double)(zu_gettime() - t) / 1e6; }

// Compares only as many characters as the prefix has, so a longer label that begins with it
// matches too.
bool label_is(const struct soltab *stp, const char *prefix) {
    ZU_CK_MAGIC(&stp->l, RT_SOLTAB_MAGIC, "struct soltab");
    RT_CK_FUNCTAB(stp->st_meth);
    return strncmp(stp->st_meth->ft_label, prefix, strlen(prefix)) == 0;
}

// Cones and elliptical cylinders number their caps in ways their normal routine does not know.
void tidy_surfaces(struct partition *pp) {
    const struct soltab *stp = pp->pt_inseg->seg_stp;
    // Must run before make_point, because the normal routine is called on these hits. A surface
    // number of 0 or 7 becomes 2, while 1, 2 and 3 are left alone.
    if (!label_is(stp, "rec") && !label_is(stp, "tgc")) return;
    int *s[2] = {&pp->pt_inhit->hit_surfno, &pp->pt_outhit->hit_surfno};
    for (int *n : s)
        if (*n != 1 && *n != 2 && *n != 3) *n = 2;
}

// A new point at the hit's distance along the ray with the hit's normal on its solid.
pnt_normal_thickness *make_point(struct application *ap, struct hit *h, struct soltab *stp,
                                 char flip) {
    ZU_CK_MAGIC(h, RT_HIT_MAGIC, "struct hit");
    auto *pn = static_cast<pnt_normal *>(zu_calloc(1, sizeof(pnt_normal), "pnt_normal"));
    VJOIN1(pn->v, ap->a_ray.r_pt, h->hit_dist, ap->a_ray.r_dir);
    // A solid type without a normal routine leaves the zeroed normal in place, which near_zero
    // then reports as missing.
    if (stp->st_meth->ft_norm) {
        stp->st_meth->ft_norm(h, stp, &ap->a_ray);
        VMOVE(pn->n, h->hit_normal);
        if (flip) VREVERSE(pn->n, pn->n);
    }
    // The wrapper owns the point until collection separates them, so discarding one before that
    // takes drop_point, which frees both.
    auto *pt = static_cast<pnt_normal_thickness *>(
        zu_calloc(1, sizeof(pnt_normal_thickness), "pnt_normal_thickness"));
    pt->pt = pn;
    return pt;
}

bool near_zero(const vect_t n) {
    return fabs(n[0]) < kNearZero && fabs(n[1]) < kNearZero && fabs(n[2]) < kNearZero;
}

void drop_point(pnt_normal_thickness *p) {
    zu_free(p->pt, "pnt_normal");
    zu_free(p, "pnt_normal_thickness");
}

// Valid only while a_uptr holds the slot's ray_worker_state and fresh_tables has set its data for
// the current pass.
zu_ptbl *points_of(struct application *ap) {
    return static_cast<zu_ptbl *>(static_cast<ray_worker_state *>(ap->a_uptr)->data);
}

// The exit of a partition on its own solid (which may differ from the entry's).
pnt_normal_thickness *exit_point(struct application *ap, struct partition *pp) {
    ZU_CK_MAGIC(pp->pt_outseg, RT_SEG_MAGIC, "struct seg");
    return make_point(ap, pp->pt_outhit, pp->pt_outseg->seg_stp, pp->pt_outflip);
}

// An entry at (0,0,0) and an exit at (0,0,10) give both points a thickness of 5.
void pair_thickness(pnt_normal_thickness *in, pnt_normal_thickness *out) {
    const double t = DIST_PNT_PNT(in->pt->v, out->pt->v) * 0.5;
    in->thickness = t;
    out->thickness = t;
}

// Samples every partition, so inner surfaces and the sides of gaps yield points as well. An entry
// without a normal skips its whole partition; an exit without one loses only itself, and the entry
// stays with thickness 0.
int all_hits(struct application *ap, struct partition *part_head, struct seg *) {
    zu_ptbl *tbl = points_of(ap);
    for (partition *pp = part_head->pt_forw; pp != part_head; pp = pp->pt_forw) {
        tidy_surfaces(pp);
        pnt_normal_thickness *in = make_point(ap, pp->pt_inhit, pp->pt_inseg->seg_stp,
                                              pp->pt_inflip);
        if (near_zero(in->pt->n)) {
            drop_point(in);
            continue;
        }
        zu_ptbl_ins(tbl, in);
        // A half-space has no far side to sample, so only its entry is kept.
        if (label_is(pp->pt_inseg->seg_stp, "half")) continue;
        pnt_normal_thickness *out = exit_point(ap, pp);
        if (near_zero(out->pt->n)) {
            drop_point(out);
            continue;
        }
        zu_ptbl_ins(tbl, out);
        pair_thickness(in, out);
    }
    return 0;
}

// Takes only the first entry and the last exit, so the thickness spans any gaps between them. With
// partitions at 2 to 4 and 7 to 9 along a unit direction, the points lie at 2 and 9 and each gets
// 3.5.
int outer_hits(struct application *ap, struct partition *part_head, struct seg *) {
    zu_ptbl *tbl = points_of(ap);
    partition *first = part_head->pt_forw, *last = part_head->pt_back;
    tidy_surfaces(first);
    if (last != first) tidy_surfaces(last);
    pnt_normal_thickness *in =
        make_point(ap, first->pt_inhit, first->pt_inseg->seg_stp, first->pt_inflip);
    zu_ptbl_ins(tbl, in);
    if (label_is(last->pt_inseg->seg_stp, "half")) return 0;
    pnt_normal_thickness *out = exit_point(ap, last);
    if (near_zero(out->pt->n)) {
        drop_point(out);
        return 0;
    }
    zu_ptbl_ins(tbl, out);
    pair_thickness(in, out);
    return 0;
}

int quiet_miss(struct application *) { return 0; }
int quiet_overlap(struct application *, struct partition *, struct region *, struct region *,
                  struct partition *) {
    return 0;
}

// Shoots all the rays of its own slot's buffer, unlike the grid pass, where the slots share one
// array.
void sampling_worker(int cpu, void *ptr) {
    ray_worker_state *st = &static_cast<ray_worker_state *>(ptr)[cpu];
    struct application ap;
    analyze_worker_application(&ap, st);
    for (size_t i = 0; i < st->ray_count; i++) {
        // A ray takes six numbers, origin then direction: ray 2 has its origin at 12 to 14 and its
        // direction at 15 to 17.
        VMOVE(ap.a_ray.r_pt, st->rays + 6 * i);
        VMOVE(ap.a_ray.r_dir, st->rays + 6 * i + 3);
        st->current_index = (int)i;
        (void)rt_shootray(&ap);
    }
}

// One method's point tables, one per slot (a table's link points at itself: it never moves).
struct MethodTables {
    zu_ptbl *tables = nullptr;
    int count = 0;
    // Gives 0 for a method that never ran, so collection needs no special case for it.
    int64_t entries() const {
        int64_t n = 0;
        for (int i = 0; i < count; i++) n += tables[i].count;
        return n;
    }
    void release() {
        for (int i = 0; i < count; i++) zu_ptbl_free(&tables[i]);
        zu_free(tables, "sampling tables");
        tables = nullptr;
        count = 0;
    }
};

void fresh_tables(MethodTables &m, ray_worker_state *states, int slots) {
    m.tables = static_cast<zu_ptbl *>(zu_calloc((size_t)slots, sizeof(zu_ptbl), "sampling tables"));
    m.count = slots;
    for (int i = 0; i < slots; i++) {
        zu_ptbl_init(&m.tables[i], 64, "first and last hit points");
        states[i].data = &m.tables[i];
    }
}

}  // namespace

// Returns 0 when points were found, 1 when there were none and -1 when the object's tree could not
// be loaded; a null database, object name or tolerance also returns 0, with the outputs untouched.
// rpnts and avg_thickness may each be null, and are written only when points were found.
extern "C" int analyze_obj_to_pnts(struct rt_pnts_internal *rpnts, double *avg_thickness,
                                   struct db_i *dbip, const char *obj, struct zn_tol *tol,
                                   int flags, int max_pnts, int max_time, int verbosity) {
    if (!dbip || !obj || !tol) return 0;
    const int64_t start = zu_gettime();
    const int n = zu_avail_cpus();
    // One slot more than the workers started, so processor numbers 0 to n all index a valid state.
    const int slots = n + 1;
    auto *states = static_cast<ray_worker_state *>(
        zu_calloc((size_t)slots, sizeof(ray_worker_state), "sampling states"));
    auto *resp = static_cast<resource *>(
        zu_calloc((size_t)slots, sizeof(resource), "sampling resources"));
    struct rt_i *rtip = rt_i_create(dbip);
    for (int i = 0; i < slots; i++) rt_init_resource(&resp[i], i, rtip);

    MethodTables grid, random, sobol;
    // Each ray buffer still set in a state is freed here, so no two states may hold the same one
    // at this point. The resources are cleaned with a null instance because the instance is
    // already destroyed.
    auto release = [&]() {
        for (int i = 0; i < slots; i++) {
            if (states[i].rays) zu_free(states[i].rays, "sampling rays");
        }
        grid.release();
        random.release();
        sobol.release();
        rt_i_destroy(rtip);
        for (int i = 0; i < slots; i++) rt_clean_resource_basic(nullptr, &resp[i]);
        zu_free(resp, "sampling resources");
        zu_free(states, "sampling states");
    };

    if (rt_gettree(rtip, obj) < 0) {
        release();
        return -1;
    }
    rt_prep_parallel(rtip, n);
    if (verbosity > 1) zu_log("Object to Point Set prep time: %.1f\n", seconds_since(start));
    for (int i = 0; i < slots; i++) {
        states[i].instance = rtip;
        states[i].resource = &resp[i];
        states[i].miss = quiet_miss;
        states[i].overlap = quiet_overlap;
        states[i].hit = (flags & ANALYZE_OBJ_TO_PNTS_OUTER) ? outer_hits : all_hits;
    }

    // Grid pass.
    if ((flags & ANALYZE_OBJ_TO_PNTS_GRID) ||
        !(flags & (ANALYZE_OBJ_TO_PNTS_RANDOM | ANALYZE_OBJ_TO_PNTS_SOBOL))) {
        // Also reached when the flags name no method at all, as with the outer flag alone.
        fresh_tables(grid, states, slots);
        fastf_t *rays = nullptr;
        long count = analyze_get_bbox_rays(&rays, rtip->rti_model_min, rtip->rti_model_max, tol);
        if (count < 0) count = 0;
        int next = 0;
        for (int i = 0; i < slots; i++) {
            states[i].rays = rays;
            states[i].ray_count = (size_t)count;
            states[i].step = analyze_chunk_size((size_t)count, n);
            // The slots all get the same array and the same counter, which has to outlive the
            // parallel call.
            states[i].next_index = &next;
        }
        if (count > 0) zu_parallel(ray_worker, (size_t)n, states);
        for (int i = 0; i < slots; i++) {
            // The array was shared, so the pointers are cleared: release would otherwise free it
            // once per slot, and the later passes would take it for their own buffers.
            states[i].rays = nullptr;
            states[i].ray_count = 0;
        }
        if (rays) zu_free(rays, "bbox rays");
        if (verbosity > 1) zu_log("analyze time: %.1f\n", seconds_since(start));
    }

    // Random and Sobol passes.
    const long budget = max_pnts ? (long)(1.5 * max_pnts) : 2000000;
    // Rays per slot in one round: 100 wanted points give a budget of 150, and with 5 slots each
    // gets 30.
    const long per_slot = budget / slots;
    const double time_limit = max_time < 1 ? 2147483647.0 : (double)max_time;
    point_t center;
    VADD2(center, rtip->rti_model_min, rtip->rti_model_max);
    VSCALE(center, center, 0.5);
    const double radius = rtip->rti_radius;
    const int methods[2] = {ANALYZE_OBJ_TO_PNTS_RANDOM, ANALYZE_OBJ_TO_PNTS_SOBOL};
    for (int method : methods) {
        if (!(flags & method)) continue;
        MethodTables &mt = method == ANALYZE_OBJ_TO_PNTS_RANDOM ? random : sobol;
        fresh_tables(mt, states, slots);
        const size_t m = per_slot > 0 ? (size_t)per_slot : 0;
        for (int i = 0; i < slots; i++) {
            if (!states[i].rays) {
                // The second method reuses the first one's buffers, as the ray count is the same
                // for both. The extra element keeps the size above zero when there are no rays.
                states[i].rays = static_cast<fastf_t *>(
                    zu_calloc(6 * m + 1, sizeof(fastf_t), "sampling rays"));
            }
            states[i].ray_count = m;
        }
        zn_sobol *sob = nullptr;
        if (method == ANALYZE_OBJ_TO_PNTS_SOBOL) {
            sob = zn_sobol_create(2, (unsigned long)time(nullptr));
            zn_sobol_skip(sob, (unsigned)m);
        }
        // The time limit counts from here, so each method gets the full allowance, whatever
        // preparation and earlier passes took.
        const int64_t pass_start = zu_gettime();
        long counted = 0;
        if (budget != 0 && max_pnts >= 0) {
            do {
                for (int i = 0; i < slots; i++) {
                    for (size_t r = 0; r < m; r++) {
                        fastf_t *ray = states[i].rays + 6 * r;
                        point_t p1, p2;
                        if (sob) {
                            // A Sobol ray starts on the sphere and aims at its centre; a random
                            // ray runs between two random points. Rays are generated here, on one
                            // thread, so the workers never touch the generators.
                            zn_sobol_sph_sample(p1, center, radius, sob);
                            VSUB2(ray + 3, center, p1);
                        } else {
                            zn_rand_sph_sample(p1, center, radius);
                            zn_rand_sph_sample(p2, center, radius);
                            VSUB2(ray + 3, p2, p1);
                        }
                        VMOVE(ray, p1);
                        VUNITIZE(ray + 3);
                    }
                }
                zu_parallel(sampling_worker, (size_t)n, states);
                // The limits are tested only after a full round, so at least one is shot and the
                // tables may hold more than max_pnts, which collection trims. With 7 slots and a
                // budget of 150, a round counts 147 and a second may follow.
                counted += (long)(m * (size_t)slots);
            } while (!(max_pnts && mt.entries() >= max_pnts) &&
                     seconds_since(pass_start) < time_limit && counted < budget);
        }
        if (sob) zn_sobol_destroy(sob);
    }

    // Collection.
    const int64_t g = grid.entries();
    // Applies to random and Sobol points separately and never to grid points: with max_pnts 100,
    // counts of 500, 130 and 80 give 500 + 100 + 80 = 680. Zero means no cap, a negative value
    // keeps none.
    auto capped = [&](int64_t c) {
        if (max_pnts == 0) return c;
        const int64_t cap = max_pnts < 0 ? 0 : max_pnts;
        return c < cap ? c : cap;
    };
    const int64_t r = capped(random.entries()), s = capped(sobol.entries());
    const int64_t total = g + r + s;
    int result = 1;
    struct zu_list *head = nullptr;
    if (total >= 1) {
        result = 0;
        if (rpnts) {
            rpnts->count = (uint64_t)total;
            // The list head is allocated at the size of a whole point, though only its link is
            // used; it passes to the caller with the points.
            head = static_cast<zu_list *>(zu_calloc(1, sizeof(pnt_normal), "pnt_normal head"));
            ZU_LIST_INIT(head);
            rpnts->point = head;
        }
    }
    double sum = 0;
    int64_t kept = 0;
    const int64_t keep[3] = {g, r, s};
    MethodTables *order[3] = {&grid, &random, &sobol};
    for (int k = 0; k < 3; k++) {
        // Points are kept in slot order until the quota runs out: with 100 to keep from tables of
        // 60, 50 and 20, the first gives 60, the second 40, and the other 30 are freed.
        int64_t left = result == 0 ? keep[k] : 0;
        for (int ti = 0; ti < order[k]->count; ti++) {
            zu_ptbl &t = order[k]->tables[ti];
            for (int64_t e = 0; e < t.count; e++) {
                auto *p = static_cast<pnt_normal_thickness *>(t.buffer[e]);
                if (left > 0) {
                    left--;
                    // Unpaired points count with thickness 0 and lower the average: 5, 5 and 0
                    // give about 3.3.
                    sum += p->thickness;
                    kept++;
                    if (head) {
                        zu_list_append(head, &p->pt->l);
                        p->pt->l.magic = ZU_LIST_HEAD_MAGIC;
                        // Only the wrapper goes, since the point now belongs to the list. Without
                        // a list, a kept point is counted and then freed below like a surplus one.
                        zu_free(p, "pnt_normal_thickness");
                        continue;
                    }
                }
                drop_point(p);
            }
        }
    }
    if (result == 0 && avg_thickness) *avg_thickness = kept ? sum / (double)kept : 0.0;
    release();
    return result;
}
