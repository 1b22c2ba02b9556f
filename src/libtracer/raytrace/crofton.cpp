// Cauchy-Crofton estimates of surface area and volume: uniformly random lines through a sphere
// that encloses the model, each chord shot as a ray; the crossings per line give the area and
// the chord lengths inside the solids give the volume. Batches of rays are drawn on the calling
// thread from one seeded generator and shot on parallel workers, so that one model and one set
// of parameters give the same estimate on every run with the same number of processors.

#include <limits.h>
#include <math.h>
#include <string.h>
#include <tracer/comb.h>
#include <tracer/crofton.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/overlap.h>
#include <tracer/prim/dsp.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <tracer/wdb.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/parallel.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <vector>

namespace {

// Seed of the generator of every call.
constexpr uint64_t kSeed = 0x9e3779b97f4a7c15ULL;
// Rays of a batch when the batch size is not the whole budget, and of the first adaptive batch.
constexpr size_t kBatchRays = 2000;
// Growth of the adaptive batches.
constexpr double kBatchGrowth = 1.5;
// Statistics needed before convergence is tested.
constexpr uint64_t kMinRays = 20000;
constexpr uint64_t kMinCrossings = 500;
// Largest change (percent) between adaptive estimates that counts as settled.
constexpr double kSettledPercent = 1.0;
// An estimate that never settles stops after this many rays, keeping its last values.
constexpr uint64_t kRayCap = 100000000ULL;
// Name of the object in the temporary database of rt_crofton_sample.
constexpr const char *kTmpName = "_crofton_tmp";

// One parallel worker: its application, its slice of the batch and its own accumulators.
struct CroftonWorker {
    struct application ap;
    const fastf_t *rays;  // six values a ray: start, unit direction
    size_t first;
    size_t end;
    uint64_t crossings;
    fastf_t length;
    uint64_t rays_shot;
};

// What the workers of one batch share.
struct CroftonBatch {
    CroftonWorker *workers;
    size_t nworkers;
    std::atomic<size_t> next_record{0};
};

// Totals of one call.
struct CroftonTotals {
    uint64_t crossings = 0;
    fastf_t length = 0.0;
    uint64_t rays = 0;
};

int crofton_hit(struct application *ap, struct partition *PartHeadp, struct seg *) {
    auto *w = static_cast<CroftonWorker *>(ap->a_uptr);
    for (struct partition *pp = PartHeadp->pt_forw; pp != PartHeadp; pp = pp->pt_forw) {
        w->crossings += 2;
        w->length += pp->pt_outhit->hit_dist - pp->pt_inhit->hit_dist;
    }
    w->rays_shot++;
    return 1;
}

int crofton_miss(struct application *ap) {
    static_cast<CroftonWorker *>(ap->a_uptr)->rays_shot++;
    return 0;
}

void crofton_worker(int, void *arg) {
    auto *batch = static_cast<CroftonBatch *>(arg);
    // Records are taken in turn rather than by worker number: the inline run of a one-worker
    // section (numbered 0) takes record 0, and numbers that another section holds at the same
    // time can never point past the table. Each record's slice and sums are fixed, so the totals
    // do not depend on which thread ran which record.
    const size_t idx = batch->next_record.fetch_add(1);
    if (idx >= batch->nworkers) return;
    CroftonWorker *w = &batch->workers[idx];
    for (size_t j = w->first; j < w->end; j++) {
        const fastf_t *r = w->rays + 6 * j;
        if (ZERO(r[3]) && ZERO(r[4]) && ZERO(r[5])) {
            // Both ends of the chord fell on one point: a line with no direction meets nothing.
            w->rays_shot++;
            continue;
        }
        VMOVE(w->ap.a_ray.r_pt, r);
        VMOVE(w->ap.a_ray.r_dir, r + 3);
        (void)rt_shootray(&w->ap);
    }
}

// A uniform number in [0, 1) (1 itself after rounding the largest outputs).
double uniform(std::mt19937_64 &gen) {
    return static_cast<double>(gen()) * 0x1p-64;
}

class CroftonRun {
  public:
    CroftonRun(struct rt_i *rtip, const point_t center, double radius)
        : rtip_(rtip), radius_(radius) {
        VMOVE(center_, center);
        gen_.seed(kSeed);

        // One resource per CPU number the executor can hand out. Slots the caller had
        // registered are set aside and put back at the end.
        resources_ = static_cast<struct resource *>(
            zu_calloc(RT_MAX_CPUS, sizeof(struct resource), "crofton resources"));
        saved_slots_.resize(RT_MAX_CPUS);
        for (int i = 0; i < RT_MAX_CPUS; i++) {
            saved_slots_[i] = ZU_PTBL_GET(&rtip->rti_resources, i);
            rtip->rti_resources.buffer[i] = nullptr;
            rt_init_resource(&resources_[i], i, rtip);
        }

        memset(&template_, 0, sizeof(template_));
        template_.a_magic = RT_APPLICATION_MAGIC;
        template_.a_rt_i = rtip;
        template_.a_hit = crofton_hit;
        template_.a_miss = crofton_miss;
        template_.a_logoverlap = rt_silent_logoverlap;
        template_.a_onehit = 0;
    }

    ~CroftonRun() {
        for (int i = 0; i < RT_MAX_CPUS; i++) {
            // Cleaned without the instance: the resources never shot pieces, and cleaning
            // with it would reset the instance's count of solids shot by pieces.
            if (resources_[i].magic == RESOURCE_MAGIC)
                rt_clean_resource_basic(nullptr, &resources_[i]);
            rtip_->rti_resources.buffer[i] = saved_slots_[i];
        }
        zu_free(resources_, "crofton resources");
    }

    // Draws k lines, shoots them and adds the results to the totals.
    void shoot_batch(size_t k) {
        if (k == 0) return;
        const size_t npts = 2 * k;
        auto *pts = static_cast<fastf_t *>(zu_malloc(npts * 3 * sizeof(fastf_t), "crofton pts"));

        // Points uniform on the sphere.
        for (size_t i = 0; i < npts; i++) {
            const double u1 = uniform(gen_);
            const double u2 = uniform(gen_);
            const double phi = 2.0 * M_PI * u1;
            const double theta = acos(2.0 * u2 - 1.0);
            fastf_t *p = pts + 3 * i;
            p[0] = center_[0] + radius_ * sin(theta) * cos(phi);
            p[1] = center_[1] + radius_ * sin(theta) * sin(phi);
            p[2] = center_[2] + radius_ * cos(theta);
        }

        // Fisher-Yates shuffle of the points.
        for (size_t i = npts - 1; i >= 1; i--) {
            const double u = uniform(gen_);
            const size_t j = std::min(i, (size_t)(u * (double)(i + 1)));
            for (int c = 0; c < 3; c++) std::swap(pts[3 * i + c], pts[3 * j + c]);
        }

        // Ray j runs from point 2j toward point 2j+1; it is written over the pair in place, so
        // the rays of a batch take no more room than its points.
        for (size_t j = 0; j < k; j++) {
            fastf_t *r = pts + 6 * j;
            vect_t dir;
            VSUB2(dir, r + 3, r);
            VUNITIZE(dir);
            VMOVE(r + 3, dir);
        }

        size_t n = (size_t)zu_avail_cpus();
        n = std::clamp<size_t>(n, 1, RT_MAX_CPUS);
        auto *workers =
            static_cast<CroftonWorker *>(zu_calloc(n, sizeof(CroftonWorker), "crofton wdata"));
        const size_t per = k / n;
        for (size_t i = 0; i < n; i++) {
            CroftonWorker *w = &workers[i];
            w->ap = template_;
            w->ap.a_resource = &resources_[i];
            w->ap.a_uptr = w;
            w->rays = pts;
            w->first = i * per;
            w->end = (i + 1 == n) ? k : (i + 1) * per;
        }
        CroftonBatch batch;
        batch.workers = workers;
        batch.nworkers = n;
        zu_parallel(crofton_worker, n, &batch);

        for (size_t i = 0; i < n; i++) {
            totals_.crossings += workers[i].crossings;
            totals_.length += workers[i].length;
            totals_.rays += workers[i].rays_shot;
        }
        zu_free(workers, "crofton wdata");
        zu_free(pts, "crofton pts");
    }

    const CroftonTotals &totals() const { return totals_; }

    fastf_t area() const {
        if (totals_.rays == 0) return 0.0;
        return 4.0 * M_PI * radius_ * radius_ * (double)totals_.crossings /
               (2.0 * (double)totals_.rays);
    }
    fastf_t volume() const {
        if (totals_.rays == 0) return 0.0;
        return M_PI * radius_ * radius_ * totals_.length / (double)totals_.rays;
    }

  private:
    struct rt_i *rtip_;
    point_t center_;
    double radius_;
    std::mt19937_64 gen_;
    struct resource *resources_ = nullptr;
    std::vector<void *> saved_slots_;
    struct application template_;
    CroftonTotals totals_;
};

// The sphere enclosing the model: from the given box, else from the prepared solids' boxes,
// else from the model box. False when it is empty.
bool enclosing_sphere(struct rt_i *rtip, const fastf_t *min, const fastf_t *max, point_t center,
                      double *radius) {
    if (min && max) {
        VADD2(center, min, max);
        VSCALE(center, center, 0.5);
        vect_t diag;
        VSUB2(diag, max, min);
        *radius = MAGNITUDE(diag) / 2.0;
        return *radius > 0.0 && isfinite(*radius);
    }

    point_t lo, hi;
    VSETALL(lo, RT_INFINITY_DIST);
    VSETALL(hi, -RT_INFINITY_DIST);
    bool found = false;
    for (size_t b = 0; b < RT_DBNHASH; b++) {
        const struct zu_list *head = &rtip->i->rti_solidheads[b];
        for (const struct zu_list *lp = head->forw; lp != head; lp = lp->forw) {
            const auto *stp = reinterpret_cast<const struct soltab *>(lp);
            // A solid of infinite extent (or not yet bounded) cannot be enclosed.
            bool bounded = true;
            for (int c = 0; c < 3; c++)
                if (!isfinite(stp->st_min[c]) || !isfinite(stp->st_max[c]) ||
                    stp->st_min[c] > stp->st_max[c])
                    bounded = false;
            if (!bounded) continue;
            VMINMAX(lo, hi, stp->st_min);
            VMINMAX(lo, hi, stp->st_max);
            found = true;
        }
    }
    if (found) {
        VADD2(center, lo, hi);
        VSCALE(center, center, 0.5);
        vect_t diag;
        VSUB2(diag, hi, lo);
        *radius = MAGNITUDE(diag) / 2.0;
        if (!(*radius > 0.0)) *radius = rtip->rti_radius;
    } else {
        VADD2(center, rtip->rti_model_min, rtip->rti_model_max);
        VSCALE(center, center, 0.5);
        *radius = rtip->rti_radius;
    }
    return *radius > 0.0 && isfinite(*radius) && isfinite(center[0]) && isfinite(center[1]) &&
           isfinite(center[2]);
}

double pct_change(double now, double before) {
    return fabs(now - before) / before * 100.0;
}

// Batches that grow by half until both estimates settle within 1 %.
void run_adaptive(CroftonRun &run) {
    std::vector<double> areas, volumes;
    for (int m = 0;; m++) {
        size_t k = std::max(kBatchRays, (size_t)floor(pow(kBatchGrowth, m) * (double)kBatchRays));
        const uint64_t done = run.totals().rays;
        if (done >= kRayCap) break;
        k = (size_t)std::min<uint64_t>(k, kRayCap - done);
        run.shoot_batch(k);
        if (run.totals().rays == 0) break;
        areas.push_back(run.area());
        volumes.push_back(run.volume());

        const CroftonTotals &t = run.totals();
        if (m < 2 || t.rays < kMinRays || t.crossings < kMinCrossings) continue;
        const double a0 = areas[m], a1 = areas[m - 1], a2 = areas[m - 2];
        const double v0 = volumes[m], v1 = volumes[m - 1], v2 = volumes[m - 2];
        if (!(a1 > 0.0 && a2 > 0.0 && v1 > 0.0 && v2 > 0.0)) continue;
        if (pct_change(a0, a1) <= kSettledPercent && pct_change(a1, a2) <= kSettledPercent &&
            pct_change(v0, v1) <= kSettledPercent && pct_change(v1, v2) <= kSettledPercent)
            break;
    }
}

// A fixed budget, a tolerance on the equivalent radii, a time limit, or any mix of them.
void run_bounded(CroftonRun &run, const struct rt_crofton_params &p, bool want_area,
                 bool want_volume) {
    const bool budget_only = p.n_rays > 0 && !(p.tolerance > 0.0) && !(p.time_ms > 0.0);
    const size_t b = budget_only ? p.n_rays : kBatchRays;
    // A tolerance alone bounds nothing when the estimates never settle: such a run stops at the
    // same cap as the adaptive mode.
    const uint64_t limit = p.n_rays > 0      ? (uint64_t)p.n_rays
                           : p.time_ms > 0.0 ? UINT64_MAX
                                             : kRayCap;
    const auto start = std::chrono::steady_clock::now();
    auto out_of_time = [&]() {
        if (!(p.time_ms > 0.0)) return false;
        const std::chrono::duration<double, std::milli> spent =
            std::chrono::steady_clock::now() - start;
        return spent.count() >= p.time_ms;
    };

    int batches = 0;
    int agreeing = 0;
    bool have_previous = false;
    double prev_ra = 0.0, prev_rv = 0.0;
    for (;;) {
        if (batches > 0 && out_of_time()) break;
        const uint64_t done = run.totals().rays;
        if (done >= limit) break;
        const size_t k = (size_t)std::min<uint64_t>(b, limit - done);
        run.shoot_batch(k);
        batches++;
        if (run.totals().rays == 0) break;
        const double area = run.area(), volume = run.volume();

        const CroftonTotals &t = run.totals();
        if (p.tolerance > 0.0 && t.rays >= kMinRays && t.crossings >= kMinCrossings) {
            const double ra = area > 0.0 ? sqrt(area / (4.0 * M_PI)) : 0.0;
            const double rv = volume > 0.0 ? cbrt(3.0 * volume / (4.0 * M_PI)) : 0.0;
            if (have_previous) {
                const bool agree = (!want_area || fabs(ra - prev_ra) < p.tolerance) &&
                                   (!want_volume || fabs(rv - prev_rv) < p.tolerance);
                agreeing = agree ? agreeing + 1 : 0;
            }
            prev_ra = ra;
            prev_rv = rv;
            have_previous = true;
            if (agreeing >= 2) break;
        }
        if (out_of_time()) break;
    }
}

// Copies the binary object holding a displacement map's heights into the temporary database.
void export_dsp_data(const struct rt_db_internal *ip, struct db_i *dbip, struct rt_wdb *wdbp) {
    if (ip->idb_minor_type != ID_DSP || !ip->idb_ptr) return;
    const auto *dsp = static_cast<const struct rt_dsp_internal *>(ip->idb_ptr);
    RT_DSP_CK_MAGIC(dsp);
    if (dsp->dsp_datasrc != RT_DSP_SRC_OBJ || !dsp->dsp_bip) return;
    struct rt_db_internal *bip = dsp->dsp_bip;
    RT_CK_DB_INTERNAL(bip);
    const char *name = zu_vls_addr(&dsp->dsp_name);
    struct zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    if (rt_db_cvt_to_ext5(&ext, name, bip, dbip, bip->idb_major_type, 1.0) < 0) {
        zu_log("rt_crofton: failed to export DSP data object '%s'\n", name);
    } else {
        (void)wdb_export_external(wdbp, &ext, name, RT_DIR_NON_GEOM,
                                  (unsigned char)bip->idb_minor_type);
    }
    zu_free_external(&ext);
}

}  // namespace

extern "C" {

int rt_crofton_shoot(fastf_t *surf_area, fastf_t *volume, struct rt_i *rtip,
                     const struct rt_crofton_params *params, const fastf_t *min,
                     const fastf_t *max) {
    if (!rtip || (!surf_area && !volume)) return -1;
    ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");

    point_t center;
    double radius = 0.0;
    if (!enclosing_sphere(rtip, (min && max) ? min : nullptr, (min && max) ? max : nullptr, center,
                          &radius)) {
        if (surf_area) *surf_area = 0.0;
        if (volume) *volume = 0.0;
        return 0;
    }

    struct rt_crofton_params p = {0, 0.0, 0.0};
    if (params) p = *params;

    CroftonRun run(rtip, center, radius);
    if (p.n_rays == 0 && !(p.tolerance > 0.0) && !(p.time_ms > 0.0))
        run_adaptive(run);
    else
        run_bounded(run, p, surf_area != nullptr, volume != nullptr);

    if (surf_area) *surf_area = run.area();
    if (volume) *volume = run.volume();
    const uint64_t crossings = run.totals().crossings;
    return crossings > (uint64_t)INT_MAX ? INT_MAX : (int)crossings;
}

void rt_crofton_sample(fastf_t *surf_area, fastf_t *volume, const struct rt_db_internal *ip,
                       const struct rt_crofton_params *params) {
    if ((!surf_area && !volume) || !ip) return;
    RT_CK_DB_INTERNAL(ip);

    fastf_t area = 0.0, vol = 0.0;
    bool ok = false;
    struct db_i *dbip = db_open_inmem();
    if (!dbip) {
        zu_log("rt_crofton: db_open_inmem() failed\n");
    } else {
        struct rt_wdb *wdbp = wdb_dbopen(dbip, RT_WDB_TYPE_DB_INMEM);
        if (!wdbp) {
            zu_log("rt_crofton: wdb_dbopen() failed\n");
        } else {
            // A displacement map whose heights live in a database object takes that object
            // along under its data name, so that the map loads in the temporary database.
            export_dsp_data(ip, dbip, wdbp);

            struct rt_db_internal local;
            RT_DB_INTERNAL_INIT(&local);
            local.idb_major_type = ip->idb_major_type;
            local.idb_minor_type = ip->idb_minor_type;
            local.idb_ptr = ip->idb_ptr;
            local.idb_functab = (ip->idb_minor_type >= 0 && ip->idb_minor_type <= ID_MAXIMUM + 1)
                                    ? &OBJ[ip->idb_minor_type]
                                    : ip->idb_functab;

            struct zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
            if (rt_db_cvt_to_ext5(&ext, kTmpName, &local, dbip, local.idb_major_type, 1.0) < 0) {
                zu_log("rt_crofton: rt_db_cvt_to_ext5() failed\n");
            } else {
                int flags = RT_DIR_SOLID;
                if (ip->idb_minor_type == ID_COMBINATION) {
                    const auto *comb = static_cast<const struct rt_comb_internal *>(ip->idb_ptr);
                    flags =
                        (comb && comb->region_flag) ? (RT_DIR_COMB | RT_DIR_REGION) : RT_DIR_COMB;
                }
                const int stored = wdb_export_external(wdbp, &ext, kTmpName, flags,
                                                       (unsigned char)ip->idb_minor_type);
                if (stored < 0) {
                    zu_log("rt_crofton: wdb_export_external() failed\n");
                } else {
                    db_update_nref(dbip);
                    struct rt_i *rtip = rt_i_create(dbip);
                    if (!rtip) {
                        zu_log("rt_crofton: rt_i_create() failed\n");
                    } else {
                        const char *argv[] = {kTmpName};
                        const int loaded = rt_gettrees_and_attrs(rtip, nullptr, 1, argv, 1);
                        if (loaded != 0 && loaded != -2) {
                            zu_log("rt_crofton: rt_gettree() failed for '%s'\n", kTmpName);
                        } else {
                            rt_prep_parallel(rtip, 1);
                            (void)rt_crofton_shoot(&area, &vol, rtip, params, nullptr, nullptr);
                            ok = true;
                        }
                        rt_i_destroy(rtip);
                    }
                }
            }
            zu_free_external(&ext);
        }
        db_close(dbip);
    }

    if (!ok) area = vol = 0.0;
    if (surf_area) *surf_area = area;
    if (volume) *volume = vol;
}

void rt_crofton_surf_area(fastf_t *surf_area, const struct rt_db_internal *ip) {
    const struct rt_crofton_params p = {0, 0.0, 0.0};
    rt_crofton_sample(surf_area, nullptr, ip, &p);
}

void rt_crofton_volume(fastf_t *volume, const struct rt_db_internal *ip) {
    const struct rt_crofton_params p = {0, 0.0, 0.0};
    rt_crofton_sample(nullptr, volume, ip, &p);
}

void rt_crofton_surf_area_implicit(fastf_t *surf_area, const struct rt_db_internal *ip) {
    const struct rt_crofton_params p = {50000, 0.0, 0.0};
    rt_crofton_sample(surf_area, nullptr, ip, &p);
}

void rt_crofton_volume_implicit(fastf_t *volume, const struct rt_db_internal *ip) {
    const struct rt_crofton_params p = {50000, 0.0, 0.0};
    rt_crofton_sample(nullptr, volume, ip, &p);
}

}  // extern "C"
