// Object point sampling: rays on axis-aligned grids and random or Sobol chords through the
// bounding sphere are shot at an object on parallel workers, and the points where they enter and
// leave it, with the surface normal and half the local wall thickness, become a point cloud.

#include <math.h>
#include <string.h>
#include <time.h>
#include <tracer/application.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/overlap.h>
#include <tracer/pattern.h>
#include <tracer/plot.h>
#include <tracer/prim/pnts.h>
#include <tracer/raytrace.h>
#include <tracer/sample.h>
#include <tracer/shoot.h>
#include <tracer/wdb.h>
#include <zn/mat.h>
#include <zn/rand.h>
#include <zn/sobol.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/env.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/parallel.h>
#include <zu/ptbl.h>
#include <zu/semaphore.h>
#include <zv/scene_obj.h>
#include <zv/vlist.h>

#include <initializer_list>

namespace {

// A point collected while sampling runs.
struct pnt_normal_thickness {
    struct pnt_normal *pt;
    fastf_t thickness;  // half the distance to the partner point of the same partition, or 0
};

// One worker's sampling state.
struct sample_state {
    struct rt_i *rtip;
    struct resource *resp;
    size_t nrays;
    const fastf_t *rays;  // six values a ray: start, direction
    int (*hit)(struct application *, struct partition *, struct seg *);
    int (*miss)(struct application *);
    int (*overlap)(struct application *, struct partition *, struct region *, struct region *,
                   struct partition *);
    size_t chunk;      // grid only: rays taken per turn
    size_t *next_ray;  // grid only: the shared counter, guarded by RT_SEM_WORKER
    size_t ray_index;  // the ray being shot
    zu_ptbl *pnts;     // the current method's table
    zu_ptbl *grid_pnts;
    zu_ptbl *rand_pnts;
    zu_ptbl *sobol_pnts;
    fastf_t *chord_rays;  // this state's random or Sobol rays
};

// Everything one rt_gen_obj_pnts call creates, released on every path.
struct sample_run {
    size_t n = 0;  // workers
    sample_state *states = nullptr;
    struct resource *resources = nullptr;
    struct rt_i *rtip = nullptr;
    fastf_t *grid_rays = nullptr;
};

constexpr double kZeroNormal = VUNITIZE_TOL;
constexpr double kDegenerateBoxSq = VUNITIZE_TOL;

double seconds_since(int64_t start) {
    return (double)(zu_gettime() - start) / 1e6;
}

bool label_is(const struct soltab *stp, const char *prefix, size_t n) {
    RT_CK_FUNCTAB(stp->st_meth);
    return strncmp(stp->st_meth->ft_label, prefix, n) == 0;
}

// The normal of hit h on solid stp, reversed when flip is set; false without a normal slot.
bool hit_normal(vect_t n, struct hit *h, struct soltab *stp, struct xray *rp, char flip) {
    ZU_CK_MAGIC(h, RT_HIT_MAGIC, "struct hit");
    ZU_CK_MAGIC(&stp->l, RT_SOLTAB_MAGIC, "struct soltab");
    RT_CK_FUNCTAB(stp->st_meth);
    if (!stp->st_meth->ft_norm) return false;
    stp->st_meth->ft_norm(h, stp, rp);
    VMOVE(n, h->hit_normal);
    if (flip) VREVERSE(n, n);
    return true;
}

pnt_normal_thickness *new_point(const struct xray *rp, double dist, const vect_t n) {
    auto *pn = static_cast<struct pnt_normal *>(
        zu_calloc(1, sizeof(struct pnt_normal), "struct pnt_normal"));
    VJOIN1(pn->v, rp->r_pt, dist, rp->r_dir);
    VMOVE(pn->n, n);
    auto *pt = static_cast<pnt_normal_thickness *>(
        zu_calloc(1, sizeof(pnt_normal_thickness), "pnt_normal_thickness"));
    pt->pt = pn;
    pt->thickness = 0.0;
    return pt;
}

void free_point(pnt_normal_thickness *pt) {
    if (pt->pt) zu_free(pt->pt, "struct pnt_normal");
    zu_free(pt, "pnt_normal_thickness");
}

// Keeps a point at distance dist along the ray unless its normal is (nearly) zero; the kept
// point, or null.
pnt_normal_thickness *keep_point(sample_state *st, const struct xray *rp, double dist,
                                 const vect_t n, bool keep_zero) {
    if (!keep_zero && VNEAR_ZERO(n, kZeroNormal)) return nullptr;
    pnt_normal_thickness *pt = new_point(rp, dist, n);
    zu_ptbl_ins(st->pnts, pt);
    return pt;
}

void set_pair_thickness(pnt_normal_thickness *a, pnt_normal_thickness *b) {
    const double t = 0.5 * DIST_PNT_PNT(a->pt->v, b->pt->v);
    a->thickness = t;
    b->thickness = t;
}

// Right circular and general cones number their end caps 2 and 3 and their side 1; any other
// surface number some of their code paths leave is read as the bottom cap.
void fix_cone_surfaces(struct partition *pp) {
    struct soltab *stp = pp->pt_inseg->seg_stp;
    if (!label_is(stp, "rec", 3) && !label_is(stp, "tgc", 3)) return;
    for (struct hit *h : {pp->pt_inhit, pp->pt_outhit})
        if (h->hit_surfno < 1 || h->hit_surfno > 3) h->hit_surfno = 2;
}

// Every partition's entry and exit.
int hit_all(struct application *ap, struct partition *PartHeadp, struct seg *) {
    ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");
    auto *st = static_cast<sample_state *>(ap->a_uptr);
    for (struct partition *pp = PartHeadp->pt_forw; pp != PartHeadp; pp = pp->pt_forw) {
        fix_cone_surfaces(pp);
        struct soltab *in_stp = pp->pt_inseg->seg_stp;
        struct soltab *out_stp = pp->pt_outseg->seg_stp;
        vect_t n = {0, 0, 0};
        hit_normal(n, pp->pt_inhit, in_stp, &ap->a_ray, pp->pt_inflip);
        pnt_normal_thickness *in = keep_point(st, &ap->a_ray, pp->pt_inhit->hit_dist, n, false);
        // A half-space has no far side. The exit normal comes from the solid the exit lies on:
        // another solid's normal slot cannot read this hit's private data.
        if (!in || label_is(in_stp, "half", 4) || label_is(out_stp, "half", 4)) continue;
        VSETALL(n, 0.0);
        hit_normal(n, pp->pt_outhit, out_stp, &ap->a_ray, pp->pt_outflip);
        pnt_normal_thickness *out = keep_point(st, &ap->a_ray, pp->pt_outhit->hit_dist, n, false);
        if (out) set_pair_thickness(in, out);
    }
    return 0;
}

// Only the first entry and the last exit of the ray.
int hit_surface_only(struct application *ap, struct partition *PartHeadp, struct seg *) {
    ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");
    auto *st = static_cast<sample_state *>(ap->a_uptr);
    struct partition *first = PartHeadp->pt_forw;
    struct partition *last = PartHeadp->pt_back;
    if (first == PartHeadp) return 0;
    fix_cone_surfaces(first);
    if (last != first) fix_cone_surfaces(last);

    vect_t n = {0, 0, 0};
    hit_normal(n, first->pt_inhit, first->pt_inseg->seg_stp, &ap->a_ray, first->pt_inflip);
    pnt_normal_thickness *in = keep_point(st, &ap->a_ray, first->pt_inhit->hit_dist, n, true);

    struct soltab *out_stp = last->pt_outseg->seg_stp;
    if (label_is(last->pt_inseg->seg_stp, "half", 4) || label_is(out_stp, "half", 4)) return 0;
    VSETALL(n, 0.0);
    hit_normal(n, last->pt_outhit, out_stp, &ap->a_ray, last->pt_outflip);
    pnt_normal_thickness *out = keep_point(st, &ap->a_ray, last->pt_outhit->hit_dist, n, false);
    if (out) set_pair_thickness(in, out);
    return 0;
}

int miss_ignore(struct application *ap) {
    ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");
    return 0;
}

int overlap_ignore(struct application *ap, struct partition *, struct region *, struct region *,
                   struct partition *) {
    ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");
    return 0;
}

void init_application(struct application *ap, sample_state *st) {
    memset(ap, 0, sizeof(*ap));
    ap->a_magic = RT_APPLICATION_MAGIC;
    ap->a_ray.magic = RT_RAY_MAGIC;
    ap->a_rt_i = st->rtip;
    ap->a_resource = st->resp;
    ap->a_hit = st->hit;
    ap->a_miss = st->miss;
    ap->a_overlap = st->overlap;
    ap->a_logoverlap = rt_silent_logoverlap;
    ap->a_onehit = 0;
    ap->a_ray_length = 0.0;
    ap->a_uptr = st;
}

void shoot_ray(struct application *ap, sample_state *st, size_t i) {
    const fastf_t *r = &st->rays[6 * i];
    // A chord whose ends coincide has no direction to follow.
    if (VNEAR_ZERO(r + 3, SMALL_FASTF)) return;
    VMOVE(ap->a_ray.r_pt, r);
    VMOVE(ap->a_ray.r_dir, r + 3);
    ap->a_ray.index = (int)i;
    st->ray_index = i;
    rt_shootray(ap);
}

// The inline run of a single worker is numbered 0; it takes record 0, which exists for it.
sample_state *state_of(int worker, void *arg) {
    auto *run = static_cast<sample_run *>(arg);
    if (worker < 0 || (size_t)worker > run->n) zu_bomb("rt_gen_obj_pnts: bad worker number\n");
    return &run->states[worker];
}

void grid_worker(int worker, void *arg) {
    sample_state *st = state_of(worker, arg);
    struct application ap;
    init_application(&ap, st);
    for (;;) {
        zu_semaphore_acquire(RT_SEM_WORKER);
        const size_t b = *st->next_ray;
        *st->next_ray += st->chunk;
        zu_semaphore_release(RT_SEM_WORKER);
        if (b >= st->nrays) break;
        for (size_t i = b; i < b + st->chunk && i < st->nrays; i++) shoot_ray(&ap, st, i);
    }
}

void chord_worker(int worker, void *arg) {
    sample_state *st = state_of(worker, arg);
    struct application ap;
    init_application(&ap, st);
    for (size_t i = 0; i < st->nrays; i++) shoot_ray(&ap, st, i);
}

zu_ptbl *new_table() {
    auto *t = static_cast<zu_ptbl *>(zu_calloc(1, sizeof(zu_ptbl), "first and last hit points"));
    zu_ptbl_init(t, 64, "first and last hit points");
    return t;
}

void free_table(zu_ptbl *t) {
    if (!t) return;
    for (int64_t i = 0; i < t->count; i++) {
        auto *pt = static_cast<pnt_normal_thickness *>(ZU_PTBL_GET(t, i));
        if (pt) free_point(pt);
    }
    zu_ptbl_free(t);
    zu_free(t, "first and last hit points");
}

size_t count_points(const sample_run &run, zu_ptbl *sample_state::*table) {
    size_t c = 0;
    for (size_t i = 0; i <= run.n; i++)
        if (run.states[i].*table) c += (size_t)(run.states[i].*table)->count;
    return c;
}

// Builds the three axis grids into one array; the ray count (0 when the box is degenerate or
// a grid cannot be made).
size_t make_grid_rays(sample_run *run, double spacing) {
    const struct rt_i *rtip = run->rtip;
    const fastf_t *m = rtip->rti_model_min;
    const fastf_t *M = rtip->rti_model_max;
    if (DIST_PNT_PNT_SQ(m, M) < kDegenerateBoxSq) return 0;
    point_t c;
    VADD2(c, m, M);
    VSCALE(c, c, 0.5);

    struct rt_pattern_data pd[3];
    memset(pd, 0, sizeof(pd));
    vect_t vecs[3][2];
    fastf_t params[2] = {spacing, spacing};
    for (int axis = 0; axis < 3; axis++) {
        const int a = axis == 0 ? 1 : 0;  // the two other axes, in order
        const int b = axis == 2 ? 1 : 2;
        VMOVE(pd[axis].center, c);
        pd[axis].center[axis] = m[axis] - 0.1 * fabs(m[axis]);
        VSETALL(pd[axis].dir, 0.0);
        pd[axis].dir[axis] = 1.0;
        VSETALL(vecs[axis][0], 0.0);
        VSETALL(vecs[axis][1], 0.0);
        vecs[axis][0][a] = M[a] - c[a];
        vecs[axis][1][b] = M[b] - c[b];
        pd[axis].vec_count = 2;
        pd[axis].vecs = vecs[axis];
        pd[axis].param_count = 2;
        pd[axis].params = params;
    }
    size_t total = 0;
    bool ok = true;
    for (int axis = 0; axis < 3 && ok; axis++) {
        if (rt_pattern(&pd[axis], RT_PATTERN_GRID_ORTHO) < 0)
            ok = false;
        else
            total += pd[axis].ray_count;
    }
    if (ok && total > 0) {
        run->grid_rays =
            static_cast<fastf_t *>(zu_malloc(total * 6 * sizeof(fastf_t), "grid rays"));
        size_t at = 0;
        for (int axis = 0; axis < 3; axis++) {
            memcpy(&run->grid_rays[6 * at], pd[axis].rays,
                   pd[axis].ray_count * 6 * sizeof(fastf_t));
            at += pd[axis].ray_count;
        }
    }
    for (int axis = 0; axis < 3; axis++)
        if (pd[axis].rays) zu_free(pd[axis].rays, "rt_pattern rays");
    return ok ? total : 0;
}

void run_grid(sample_run *run, double spacing, int verbosity) {
    const int64_t start = zu_gettime();
    for (size_t i = 0; i <= run->n; i++) {
        run->states[i].grid_pnts = new_table();
        run->states[i].pnts = run->states[i].grid_pnts;
    }
    const size_t total = make_grid_rays(run, spacing);
    if (total > 0) {
        size_t next = 0;
        size_t chunk = (total / run->n) / 10;
        if (chunk < 1) chunk = 1;
        for (size_t i = 0; i <= run->n; i++) {
            sample_state *st = &run->states[i];
            st->nrays = total;
            st->rays = run->grid_rays;
            st->chunk = chunk;
            st->next_ray = &next;
        }
        zu_parallel(grid_worker, run->n, run);
    }
    if (verbosity > 1) zu_log("analyze time: %.1f\n", seconds_since(start));
}

// Shoots batches of chords (filled by fill(state's array, k)) until the point budget, the time
// limit or the ray budget is reached.
template <typename Fill>
void run_chords(sample_run *run, zu_ptbl *sample_state::*table, size_t k, size_t ray_budget,
                int max_pnts, int max_time, Fill fill) {
    const int64_t start = zu_gettime();
    for (size_t i = 0; i <= run->n; i++) {
        sample_state *st = &run->states[i];
        st->*table = new_table();
        st->pnts = st->*table;
        if (!st->chord_rays)
            st->chord_rays =
                static_cast<fastf_t *>(zu_calloc(k * 6, sizeof(fastf_t), "sample chord rays"));
        st->rays = st->chord_rays;
        st->nrays = k;
    }
    size_t shot = 0;
    for (;;) {
        for (size_t i = 0; i <= run->n; i++) fill(run->states[i].chord_rays, k);
        zu_parallel(chord_worker, run->n, run);
        shot += k * (run->n + 1);
        const size_t found = count_points(*run, table);
        if (max_pnts > 0 && found >= (size_t)max_pnts) break;
        if (max_time >= 1 && seconds_since(start) >= (double)max_time) break;
        if (shot >= ray_budget) break;
    }
}

// Moves the points of `table` of every state into the list behind head (up to limit when
// limit > 0, the rest freed); adds their thickness to *thick and their number to *moved.
void collect(sample_run *run, zu_ptbl *sample_state::*table, size_t limit, struct pnt_normal *head,
             double *thick, size_t *moved) {
    size_t taken = 0;
    for (size_t i = 0; i <= run->n; i++) {
        zu_ptbl *t = run->states[i].*table;
        if (!t) continue;
        for (int64_t j = 0; j < t->count; j++) {
            auto *pt = static_cast<pnt_normal_thickness *>(ZU_PTBL_GET(t, j));
            if (limit > 0 && taken >= limit) break;
            taken++;
            *thick += pt->thickness;
            if (head) {
                ZU_ASSERT(pt->pt != nullptr);
                zu_list_insert(&head->l, &pt->pt->l);
                ZU_ASSERT(pt->pt->l.forw != nullptr);
                pt->pt = nullptr;  // now the list's
            }
        }
    }
    *moved += taken;
}

void release_run(sample_run *run) {
    if (run->states) {
        for (size_t i = 0; i <= run->n; i++) {
            sample_state *st = &run->states[i];
            free_table(st->grid_pnts);
            free_table(st->rand_pnts);
            free_table(st->sobol_pnts);
            if (st->chord_rays) zu_free(st->chord_rays, "sample chord rays");
        }
        zu_free(run->states, "sample states");
    }
    if (run->grid_rays) zu_free(run->grid_rays, "grid rays");
    // Destroying the instance cleans and re-initialises the resources registered with it; what
    // that re-initialisation holds is released afterwards.
    if (run->rtip) rt_i_destroy(run->rtip);
    if (run->resources) {
        for (size_t i = 0; i <= run->n; i++) rt_clean_resource_basic(nullptr, &run->resources[i]);
        zu_free(run->resources, "sample resources");
    }
}

}  // namespace

extern "C" {

int rt_gen_obj_pnts(struct rt_pnts_internal *rpnts, fastf_t *avg_thickness, struct db_i *dbip,
                    const char *obj, const struct zn_tol *tol, int flags, int max_pnts,
                    int max_time, int verbosity) {
    if (!dbip || !obj || !tol) return 0;
    RT_CK_DBI(dbip);
    if (rpnts) RT_PNTS_CK_MAGIC(rpnts);

    const int64_t start = zu_gettime();
    sample_run run;
    run.n = (size_t)zu_avail_cpus();
    run.states =
        static_cast<sample_state *>(zu_calloc(run.n + 1, sizeof(sample_state), "sample states"));
    run.resources = static_cast<struct resource *>(
        zu_calloc(run.n + 1, sizeof(struct resource), "sample resources"));
    run.rtip = rt_i_create(dbip);
    for (size_t i = 0; i <= run.n; i++) {
        rt_init_resource(&run.resources[i], (int)i, run.rtip);
        sample_state *st = &run.states[i];
        st->rtip = run.rtip;
        st->resp = &run.resources[i];
        st->hit = (flags & RT_SAMPLE_SURFACE_ONLY) ? hit_surface_only : hit_all;
        st->miss = miss_ignore;
        st->overlap = overlap_ignore;
    }

    const char *argv[1] = {obj};
    const int loaded = rt_gettrees_and_attrs(run.rtip, nullptr, 1, argv, 1);
    if (loaded != 0 && loaded != -2) {
        release_run(&run);
        return -1;
    }
    rt_prep_parallel(run.rtip, (int)run.n);
    if (verbosity > 1) zu_log("Object to Point Set prep time: %.1f\n", seconds_since(start));

    const bool want_random = (flags & RT_SAMPLE_RANDOM) != 0;
    const bool want_sobol = (flags & RT_SAMPLE_SOBOL) != 0;
    if ((flags & RT_SAMPLE_GRID) || (!want_random && !want_sobol))
        run_grid(&run, tol->dist, verbosity);

    // Chord methods: one batch gives every state the same number of rays. At least one ray a
    // state, or a small point budget on many CPUs would never advance the ray count.
    const size_t ray_budget = max_pnts > 0 ? (size_t)(1.5 * max_pnts) : 2000000;
    size_t k = ray_budget / (run.n + 1);
    if (k < 1) k = 1;
    point_t center;
    VADD2(center, run.rtip->rti_model_min, run.rtip->rti_model_max);
    VSCALE(center, center, 0.5);
    const double radius = run.rtip->rti_radius;

    if (want_random) {
        run_chords(&run, &sample_state::rand_pnts, k, ray_budget, max_pnts, max_time,
                   [&](fastf_t *rays, size_t count) {
                       for (size_t r = 0; r < count; r++) {
                           point_t p1, p2;
                           zn_rand_sph_sample(p1, center, radius);
                           zn_rand_sph_sample(p2, center, radius);
                           VMOVE(&rays[6 * r], p1);
                           VSUB2(&rays[6 * r + 3], p2, p1);
                           VUNITIZE(&rays[6 * r + 3]);
                       }
                   });
    }
    if (want_sobol) {
        // Seeded from the clock: two runs give different points.
        zn_sobol *sob = zn_sobol_create(2, (unsigned long)time(nullptr));
        zn_sobol_skip(sob, (unsigned)k);
        run_chords(&run, &sample_state::sobol_pnts, k, ray_budget, max_pnts, max_time,
                   [&](fastf_t *rays, size_t count) {
                       for (size_t r = 0; r < count; r++) {
                           point_t q;
                           zn_sobol_sph_sample(q, center, radius, sob);
                           VMOVE(&rays[6 * r], q);
                           VSUB2(&rays[6 * r + 3], center, q);
                           VUNITIZE(&rays[6 * r + 3]);
                       }
                   });
        zn_sobol_destroy(sob);
    }

    const size_t limit = max_pnts > 0 ? (size_t)max_pnts : 0;
    const size_t g = count_points(run, &sample_state::grid_pnts);
    size_t r = count_points(run, &sample_state::rand_pnts);
    size_t s = count_points(run, &sample_state::sobol_pnts);
    if (limit) {
        if (r > limit) r = limit;
        if (s > limit) s = limit;
    }
    if (g + r + s < 1) {
        release_run(&run);
        return 1;
    }

    struct pnt_normal *head = nullptr;
    if (rpnts) {
        rpnts->count = g + r + s;
        head = static_cast<struct pnt_normal *>(
            zu_calloc(1, sizeof(struct pnt_normal), "struct pnt_normal"));
        ZU_LIST_INIT(&head->l);
        rpnts->point = head;
    }
    double thick = 0.0;
    size_t moved = 0;
    collect(&run, &sample_state::grid_pnts, 0, head, &thick, &moved);
    collect(&run, &sample_state::rand_pnts, limit, head, &thick, &moved);
    collect(&run, &sample_state::sobol_pnts, limit, head, &thick, &moved);
    if (avg_thickness) *avg_thickness = thick / (double)moved;
    release_run(&run);
    return 0;
}

int rt_sample_pnts(struct zv_scene_obj *s, struct rt_db_internal *ip) {
    if (!s || !ip) return 0;
    RT_CK_DB_INTERNAL(ip);

    // A combination is sampled where it lives; any other object in a database of its own.
    struct db_i *dbip = nullptr;
    struct db_i *tmp_dbip = nullptr;
    const char *name = nullptr;
    if (ip->idb_major_type == 1 && ip->idb_minor_type == ID_COMBINATION) {
        auto *comb = static_cast<struct rt_comb_internal *>(ip->idb_ptr);
        if (!comb || !comb->src_dbip || !comb->src_objname) return 1;
        dbip = comb->src_dbip;
        name = comb->src_objname;
    } else {
        tmp_dbip = db_open_inmem();
        if (!tmp_dbip) return 1;
        name = "tmp.s";
        // Written from an external copy: the caller keeps its record.
        struct zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
        if (rt_db_cvt_to_ext5(&ext, name, ip, tmp_dbip, 1, 1.0) < 0 ||
            wdb_export_external(wdb_dbopen(tmp_dbip, RT_WDB_TYPE_DB_INMEM), &ext, name,
                                RT_DIR_SOLID, (unsigned char)ip->idb_minor_type) < 0) {
            zu_free_external(&ext);
            db_close(tmp_dbip);
            return 1;
        }
        zu_free_external(&ext);
        dbip = tmp_dbip;
    }

    point_t bmin, bmax;
    const char *argv[1] = {name};
    if (rt_obj_bounds(nullptr, dbip, 1, argv, 0, bmin, bmax) != 0) {
        if (tmp_dbip) db_close(tmp_dbip);
        return 1;
    }
    struct zn_tol tol;
    tol.magic = ZN_TOL_MAGIC;
    tol.dist = 0.01 * DIST_PNT_PNT(bmin, bmax);
    tol.dist_sq = 2.5e-7;
    tol.perp = 1e-6;
    tol.para = 0.999999;

    struct rt_pnts_internal pnts;
    memset(&pnts, 0, sizeof(pnts));
    pnts.magic = RT_PNTS_INTERNAL_MAGIC;
    pnts.scale = 0.0;
    pnts.type = RT_PNT_TYPE_NRM;
    const int ret =
        rt_gen_obj_pnts(&pnts, nullptr, dbip, name, &tol, RT_SAMPLE_RANDOM, 100000, 0, 2);
    if (ret < 0) {
        if (tmp_dbip) db_close(tmp_dbip);
        return 1;
    }

    // One equilateral triangle of side f per point, centred on it and facing along its normal.
    const double f = tol.dist;
    const double h = f / sqrt(3.0);
    const struct zn_tol rot_tol = {ZN_TOL_MAGIC, 5e-4, 2.5e-7, 1e-6, 0.999999};
    const vect_t zaxis = {0, 0, 1};
    struct zu_list *vlfree = s->vlfree ? s->vlfree : &rt_vlfree;
    if (pnts.point) {
        auto *head = static_cast<struct pnt_normal *>(pnts.point);
        for (struct zu_list *lp = head->l.forw; lp != &head->l; lp = lp->forw) {
            auto *pn = reinterpret_cast<struct pnt_normal *>(lp);
            mat_t rot;
            zn_mat_fromto(rot, zaxis, pn->n, &rot_tol);
            const fastf_t local[3][3] = {{0, h, 0}, {-f / 2, -h / 2, 0}, {f / 2, -h / 2, 0}};
            point_t corner[3];
            for (int c = 0; c < 3; c++) {
                vect_t off;
                MAT4X3VEC(off, rot, local[c]);
                VADD2(corner[c], pn->v, off);
            }
            zv_vlist_append(vlfree, &s->vlist, pn->n, ZV_VLIST_TRI_START);
            zv_vlist_append(vlfree, &s->vlist, corner[0], ZV_VLIST_TRI_MOVE);
            zv_vlist_append(vlfree, &s->vlist, corner[1], ZV_VLIST_TRI_DRAW);
            zv_vlist_append(vlfree, &s->vlist, corner[2], ZV_VLIST_TRI_DRAW);
            zv_vlist_append(vlfree, &s->vlist, corner[0], ZV_VLIST_TRI_END);
        }
        while (!ZU_LIST_IS_EMPTY(&head->l)) {
            struct zu_list *lp = head->l.forw;
            zu_list_dequeue(lp);
            zu_free(lp, "struct pnt_normal");
        }
        zu_free(head, "struct pnt_normal");
    }
    if (tmp_dbip) db_close(tmp_dbip);
    zv_scene_obj_bound(s, s->view);
    return 0;
}

}  // extern "C"
