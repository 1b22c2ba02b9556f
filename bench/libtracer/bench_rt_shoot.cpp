// Shooting rays (rt_shootray) through 1000 random ellipsoids, each in a region of its own, on
// one thread and on every thread, beside a brute-force shooter: every solid's ft_shot over the
// whole ray, then every region's tree evaluated on every interval between the hit distances.

#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/overlap.h>
#include <tracer/prim/ell.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <tracer/tree.h>
#include <tracer/wdb.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/malloc.h>
#include <zu/parallel.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <vector>

#include "db_build.h"
#include "ratio_reporter.h"

namespace {

constexpr int kSolids = 1000;
// Enough rays that each of many workers shoots for tens of milliseconds, so that starting the
// workers does not weigh in the rate; the brute-force shooter, a rate too, takes the first few.
constexpr int kRays = 65536;
constexpr size_t kBruteRays = 4096;
constexpr size_t kRaysPerTake = 256;
constexpr double kWorld = 100.0;  // the ellipsoids' centres lie in [0, kWorld]^3

void put_comb(struct db_i *dbip, const std::string &name, const std::vector<std::string> &members,
              bool region, int id) {
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    rt_comb_make(&OBJ[ID_COMBINATION], &ip, 0.0);
    auto *c = static_cast<rt_comb_internal *>(ip.idb_ptr);
    c->tree = bench_db::union_of(members, 0, members.size());
    c->region_flag = region ? 1 : 0;
    c->region_id = id;
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    rt_db_cvt_to_ext5(&ext, name.c_str(), &ip, dbip, 1, 1.0);
    rt_db_free_internal(&ip);
    wdb_export_external(wdb_dbopen(dbip, RT_WDB_TYPE_DB_INMEM), &ext, name.c_str(),
                        RT_DIR_COMB | (region ? RT_DIR_REGION : 0), ID_COMBINATION);
    zu_free_external(&ext);
}

// The prepared model, its rays and one registered resource per worker.
struct Model {
    struct db_i *dbip = nullptr;
    struct rt_i *rtip = nullptr;
    std::vector<struct xray> rays;
    std::vector<struct resource> resources;
};

Model &shared_model() {
    static Model m;
    if (m.rtip) return m;
    std::mt19937_64 gen(12345);
    std::uniform_real_distribution<double> unit(0.0, 1.0);

    m.dbip = db_create_inmem();
    struct rt_wdb *wdbp = wdb_dbopen(m.dbip, RT_WDB_TYPE_DB_INMEM);
    std::vector<std::string> regions;
    for (int i = 0; i < kSolids; i++) {
        auto *ell = static_cast<rt_ell_internal *>(zu_calloc(1, sizeof(rt_ell_internal), "ell"));
        ell->magic = RT_ELL_INTERNAL_MAGIC;
        // The vector macros evaluate their arguments more than once: draw every number first.
        double u[12];
        for (double &x : u) x = unit(gen);
        VSET(ell->V, kWorld * u[0], kWorld * u[1], kWorld * u[2]);
        // Three perpendicular axes of random direction and length 1..4.
        vect_t a, b, c, tmp;
        VSET(a, u[3] - 0.5, u[4] - 0.5, u[5] - 0.5);
        VUNITIZE(a);
        VSET(tmp, u[6] - 0.5, u[7] - 0.5, u[8] - 0.5);
        VCROSS(b, a, tmp);
        VUNITIZE(b);
        VCROSS(c, a, b);
        VSCALE(ell->A, a, 1 + 3 * u[9]);
        VSCALE(ell->B, b, 1 + 3 * u[10]);
        VSCALE(ell->C, c, 1 + 3 * u[11]);
        const std::string name = "e" + std::to_string(i) + ".s";
        wdb_export(wdbp, name.c_str(), ell, ID_ELL, 1.0);
        regions.push_back("e" + std::to_string(i) + ".r");
        put_comb(m.dbip, regions.back(), {name}, true, 1000 + i);
    }
    put_comb(m.dbip, "all", regions, false, 0);

    m.rtip = rt_new_rti(m.dbip);
    const char *argv[] = {"all"};
    rt_gettrees(m.rtip, 1, argv, 1);
    rt_prep_parallel(m.rtip, 1);

    // Rays from random points outside one face toward random points of the far side.
    for (int i = 0; i < kRays; i++) {
        struct xray r;
        memset(&r, 0, sizeof(r));
        r.magic = RT_RAY_MAGIC;
        double u[4];
        for (double &x : u) x = unit(gen);
        VSET(r.r_pt, kWorld * u[0], kWorld * u[1], -10.0);
        point_t to;
        VSET(to, kWorld * u[2], kWorld * u[3], kWorld + 10.0);
        VSUB2(r.r_dir, to, r.r_pt);
        VUNITIZE(r.r_dir);
        m.rays.push_back(r);
    }

    // Worker w (1..n, or 0 for the inline run) shoots with resource w.
    m.resources.resize((size_t)zu_avail_cpus() + 1);
    for (size_t i = 0; i < m.resources.size(); i++) {
        memset(&m.resources[i], 0, sizeof(struct resource));
        rt_init_resource(&m.resources[i], (int)i, m.rtip);
    }
    return m;
}

// Adds up the length of the final partitions of a ray.
int count_hit(struct application *ap, struct partition *head, struct seg *) {
    for (struct partition *pp = head->pt_forw; pp != head; pp = pp->pt_forw)
        ap->a_cumlen += pp->pt_outhit->hit_dist - pp->pt_inhit->hit_dist;
    return 1;
}
int count_miss(struct application *) {
    return 0;
}

struct ShootJob {
    Model *m = nullptr;
    size_t n = 0;                // workers
    size_t count = 0;            // rays shot: the first `count` of the model's
    std::atomic<size_t> next{0};  // the first ray not yet taken by a worker
    std::vector<double> length;  // per worker slot, length claimed by regions
};

void shoot_worker(int worker, void *arg) {
    auto *job = static_cast<ShootJob *>(arg);
    const size_t slot = worker == 0 ? 0 : (size_t)worker - 1;
    if (slot >= job->n) return;
    struct application ap;
    memset(&ap, 0, sizeof(ap));
    ap.a_rt_i = job->m->rtip;
    ap.a_resource = &job->m->resources[(size_t)worker];
    ap.a_hit = count_hit;
    ap.a_miss = count_miss;
    ap.a_logoverlap = rt_silent_logoverlap;
    // Workers take rays in small runs as they finish the last, as a renderer hands out pixels,
    // so that a worker slowed by another process does not hold the others up.
    for (;;) {
        const size_t first = job->next.fetch_add(kRaysPerTake, std::memory_order_relaxed);
        if (first >= job->count) break;
        const size_t end = std::min(first + kRaysPerTake, job->count);
        for (size_t i = first; i < end; i++) {
            ap.a_ray = job->m->rays[i];
            (void)rt_shootray(&ap);
        }
    }
    job->length[slot] = ap.a_cumlen;
}

double shoot_all(Model &m, size_t n, size_t count) {
    ShootJob job;
    job.m = &m;
    job.n = n;
    job.count = count;
    job.length.assign(n, 0.0);
    zu_parallel(shoot_worker, n, &job);
    double total = 0;
    for (double l : job.length) total += l;
    return total;
}

void BM_ShootRay(benchmark::State &state) {
    Model &m = shared_model();
    const size_t n = state.range(0) == 0 ? (size_t)zu_avail_cpus() : (size_t)state.range(0);
    state.counters["threads"] = (double)n;
    for (auto _ : state) benchmark::DoNotOptimize(shoot_all(m, n, m.rays.size()));
    state.SetItemsProcessed(state.iterations() * (int64_t)m.rays.size());
}
BENCHMARK(BM_ShootRay)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3);

// Is point d of the ray inside solid `stp`, by the segments collected for it?
bool inside(const std::vector<std::vector<std::pair<double, double>>> &segs,
            const struct soltab *stp, double d) {
    for (const auto &s : segs[(size_t)stp->st_bit])
        if (s.first <= d && d <= s.second) return true;
    return false;
}

bool eval_tree(const union tree *tp,
               const std::vector<std::vector<std::pair<double, double>>> &segs, double d) {
    switch (tp->tr_op) {
        case OP_SOLID:
            return inside(segs, tp->tr_a.tu_stp, d);
        case OP_UNION:
            return eval_tree(tp->tr_b.tb_left, segs, d) || eval_tree(tp->tr_b.tb_right, segs, d);
        case OP_INTERSECT:
            return eval_tree(tp->tr_b.tb_left, segs, d) && eval_tree(tp->tr_b.tb_right, segs, d);
        case OP_SUBTRACT:
            return eval_tree(tp->tr_b.tb_left, segs, d) && !eval_tree(tp->tr_b.tb_right, segs, d);
        case OP_XOR:
            return eval_tree(tp->tr_b.tb_left, segs, d) != eval_tree(tp->tr_b.tb_right, segs, d);
        case OP_NOT:
            return !eval_tree(tp->tr_b.tb_left, segs, d);
        default:
            return false;
    }
}

// The brute-force shot of one ray: the length of the intervals that some region claims.
double brute_shoot(Model &m, const struct xray &ray, struct application *ap,
                   std::vector<std::vector<std::pair<double, double>>> &segs,
                   std::vector<double> &dists) {
    struct rt_i *rtip = m.rtip;
    struct resource *resp = ap->a_resource;
    dists.clear();
    for (auto &s : segs) s.clear();
    struct xray r = ray;
    for (uint64_t i = 0; i < rtip->stats.nsolids; i++) {
        struct soltab *stp = rtip->i->rti_Solids[i];
        if (!stp) continue;
        struct seg head;
        memset(&head, 0, sizeof(head));
        ZU_LIST_INIT(&head.l);
        if (stp->st_meth->ft_shot(stp, &r, ap, &head) <= 0) continue;
        while (!ZU_LIST_IS_EMPTY(&head.l)) {
            auto *sp = reinterpret_cast<struct seg *>(head.l.forw);
            zu_list_dequeue(&sp->l);
            segs[(size_t)i].push_back({sp->seg_in.hit_dist, sp->seg_out.hit_dist});
            dists.push_back(sp->seg_in.hit_dist);
            dists.push_back(sp->seg_out.hit_dist);
            RT_FREE_SEG(sp, resp);
        }
    }
    std::sort(dists.begin(), dists.end());
    double claimed = 0;
    for (size_t k = 0; k + 1 < dists.size(); k++) {
        if (dists[k + 1] - dists[k] <= 0.0) continue;
        const double mid = 0.5 * (dists[k] + dists[k + 1]);
        for (struct zu_list *lp = rtip->rti_regions.forw; lp != &rtip->rti_regions; lp = lp->forw) {
            const auto *regp = reinterpret_cast<const struct region *>(lp);
            if (eval_tree(regp->reg_treetop, segs, mid)) {
                claimed += dists[k + 1] - dists[k];
                break;
            }
        }
    }
    return claimed;
}

double brute_all(Model &m) {
    struct application ap;
    memset(&ap, 0, sizeof(ap));
    ap.a_magic = RT_APPLICATION_MAGIC;
    ap.a_rt_i = m.rtip;
    ap.a_resource = &m.resources[0];
    std::vector<std::vector<std::pair<double, double>>> segs(m.rtip->stats.nsolids);
    std::vector<double> dists;
    double total = 0;
    for (size_t i = 0; i < kBruteRays; i++) total += brute_shoot(m, m.rays[i], &ap, segs, dists);
    return total;
}

void BM_BruteForce(benchmark::State &state) {
    Model &m = shared_model();
    for (auto _ : state) benchmark::DoNotOptimize(brute_all(m));
    state.SetItemsProcessed(state.iterations() * (int64_t)kBruteRays);
}
BENCHMARK(BM_BruteForce)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    Model &m = shared_model();
    // A cross-check of the two shooters: the total length that regions claim along the rays.
    printf("claimed length: shooter %.3f mm, brute force %.3f mm\n", shoot_all(m, 1, kBruteRays),
           brute_all(m));

    const double one = reporter.rate("BM_ShootRay/1/repeats:3/real_time");
    const double all = reporter.rate("BM_ShootRay/0/repeats:3/real_time");
    const double brute = reporter.rate("BM_BruteForce/repeats:3/real_time");
    const int n = zu_avail_cpus();
    if (one > 0 && brute > 0)
        printf(
            "rt_shootray, 1 thread: %.0f rays/s; brute force: %.0f rays/s; ratio %.1fx "
            "(target >= 10x)\n",
            one, brute, one / brute);
    if (one > 0 && all > 0)
        printf("rt_shootray, %d threads: %.0f rays/s; speed-up %.2f (target >= %.1f)\n", n, all,
               all / one, 0.7 * n);
    benchmark::Shutdown();
    return 0;
}
