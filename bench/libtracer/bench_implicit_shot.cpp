// Rays through implicit solids on one thread and on every thread: a blob metaball of 100 points
// (128 x 128 rays; every field evaluation sums all its points) and 1000 random superellipsoids
// (512 x 512 rays), each scene beside POV-Ray 3.7 rendering its blob and superellipsoid
// primitives at the same size and thread count with +Q0 (the povray program, run as a child
// process and timed from start to exit). POV-Ray's blob field, (1 - (d/r)^2)^2 per component, is
// not the exponential one of a blob metaball, and its superellipsoid is traced as the true
// surface where ours is traced on its axis ellipsoid: the peer figures are for reference. The
// target is the speed-up on n threads, at least 0.7 n. A last run times the field evaluations
// that the blob's rays cannot avoid (the march's steps along the same rays), to show the floor.

#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/overlap.h>
#include <tracer/prim/metaball.h>
#include <tracer/prim/superell.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <tracer/tree.h>
#include <tracer/wdb.h>
#include <unistd.h>
#include <zn/vmath.h>
#include <zu/list.h>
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

enum Scene { kBlob = 0, kSuperell = 1 };
constexpr int kScenes = 2;
constexpr int kBlobPoints = 100;
constexpr int kSuperells = 1000;
constexpr int kSides[kScenes] = {128, 512};         // rays across and up
constexpr double kWorlds[kScenes] = {40.0, 100.0};  // the solids lie in [0, world]^3
constexpr int kRowsPerTake = 2;

struct Blob {
    point_t at;
    double strength, blobbiness;
};

struct Super {
    point_t v;
    vect_t a, b, c;
    double n, e;
};

struct Model {
    struct db_i *dbip = nullptr;
    struct rt_i *rtip = nullptr;
    std::vector<struct resource> resources;
    std::vector<Blob> blobs;
    std::vector<Super> supers;
    double threshold = 1.0;
};

// Two unit vectors perpendicular to each other and to `axis`.
void frame(const vect_t axis, vect_t a, vect_t b) {
    vect_t tmp = {1, 0, 0};
    if (fabs(axis[0]) > 0.9) VSET(tmp, 0, 1, 0);
    VCROSS(a, axis, tmp);
    VUNITIZE(a);
    VCROSS(b, axis, a);
    VUNITIZE(b);
}

Model build(Scene scene) {
    Model m;
    std::mt19937_64 gen(5757 + (unsigned)scene);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    m.dbip = db_create_inmem();
    struct rt_wdb *wdbp = wdb_dbopen(m.dbip, RT_WDB_TYPE_DB_INMEM);
    const double world = kWorlds[scene];
    std::vector<std::string> regions;
    if (scene == kBlob) {
        auto *mb = static_cast<rt_metaball_internal *>(
            zu_calloc(1, sizeof(rt_metaball_internal), "rt_metaball_internal"));
        mb->magic = RT_METABALL_INTERNAL_MAGIC;
        mb->method = METABALL_BLOB;
        mb->threshold = m.threshold;
        ZU_LIST_INIT(&mb->points);
        for (int i = 0; i < kBlobPoints; i++) {
            Blob b;
            VSET(b.at, world * unit(gen), world * unit(gen), world * unit(gen));
            b.strength = 2.5 + 2.5 * unit(gen);
            b.blobbiness = 1.0 + unit(gen);
            rt_metaball_add_point(mb, &b.at, b.strength, b.blobbiness);
            m.blobs.push_back(b);
        }
        wdb_export(wdbp, "blob.s", mb, ID_METABALL, 1.0);
        regions.push_back("blob.r");
        bench_db::put_comb(m.dbip, "blob.r", {"blob.s"}, true, 1000);
    } else {
        for (int i = 0; i < kSuperells; i++) {
            double u[9];
            for (double &x : u) x = unit(gen);
            Super s;
            VSET(s.v, world * u[0], world * u[1], world * u[2]);
            vect_t axis = {u[3] - 0.5, u[4] - 0.5, u[5] - 0.5};
            VUNITIZE(axis);
            vect_t fa, fb;
            frame(axis, fa, fb);
            VSCALE(s.a, fa, 1 + 2 * u[6]);
            VSCALE(s.b, fb, 1 + 2 * u[7]);
            VSCALE(s.c, axis, 1 + 2 * u[8]);
            s.n = 0.3 + 2.0 * unit(gen);
            s.e = 0.3 + 2.0 * unit(gen);
            m.supers.push_back(s);
            auto *sp = static_cast<rt_superell_internal *>(
                zu_calloc(1, sizeof(rt_superell_internal), "rt_superell_internal"));
            sp->magic = RT_SUPERELL_INTERNAL_MAGIC;
            VMOVE(sp->V, s.v);
            VMOVE(sp->A, s.a);
            VMOVE(sp->B, s.b);
            VMOVE(sp->C, s.c);
            sp->n = s.n;
            sp->e = s.e;
            const std::string name = "s" + std::to_string(i) + ".s";
            wdb_export(wdbp, name.c_str(), sp, ID_SUPERELL, 1.0);
            regions.push_back("s" + std::to_string(i) + ".r");
            bench_db::put_comb(m.dbip, regions.back(), {name}, true, 1000 + i);
        }
    }
    bench_db::put_comb(m.dbip, "all", regions, false, 0);
    m.rtip = rt_new_rti(m.dbip);
    const char *argv[] = {"all"};
    rt_gettrees(m.rtip, 1, argv, 1);
    rt_prep_parallel(m.rtip, 1);
    m.resources.resize((size_t)zu_avail_cpus() + 1);
    for (size_t i = 0; i < m.resources.size(); i++) {
        memset(&m.resources[i], 0, sizeof(struct resource));
        rt_init_resource(&m.resources[i], (int)i, m.rtip);
    }
    return m;
}

Model &model(Scene scene) {
    static Model models[kScenes];
    if (!models[scene].rtip) models[scene] = build(scene);
    return models[scene];
}

int first_hit(struct application *ap, struct partition *head, struct seg *) {
    if (head->pt_forw != head) ap->a_cumlen += head->pt_forw->pt_inhit->hit_dist;
    return 1;
}
int no_hit(struct application *) {
    return 0;
}

struct RenderJob {
    Model *m = nullptr;
    Scene scene = kBlob;
    size_t n = 0;
    std::atomic<int> next_row{0};
    std::vector<double> sum;
};

// Shoots the rows it takes: rays straight down -z from above the world, one per cell centre.
void render_worker(int worker, void *arg) {
    auto *job = static_cast<RenderJob *>(arg);
    const size_t slot = worker == 0 ? 0 : (size_t)worker - 1;
    if (slot >= job->n) return;
    struct application ap;
    memset(&ap, 0, sizeof(ap));
    ap.a_rt_i = job->m->rtip;
    ap.a_resource = &job->m->resources[(size_t)worker];
    ap.a_hit = first_hit;
    ap.a_miss = no_hit;
    ap.a_onehit = 1;
    ap.a_logoverlap = rt_silent_logoverlap;
    const int side = kSides[job->scene];
    const double world = kWorlds[job->scene];
    const double cell = (world + 20.0) / side;
    for (;;) {
        const int row = job->next_row.fetch_add(kRowsPerTake, std::memory_order_relaxed);
        if (row >= side) break;
        for (int y = row; y < std::min(row + kRowsPerTake, side); y++) {
            for (int x = 0; x < side; x++) {
                VSET(ap.a_ray.r_pt, -10.0 + (x + 0.5) * cell, -10.0 + (y + 0.5) * cell,
                     world + 20.0);
                VSET(ap.a_ray.r_dir, 0, 0, -1);
                (void)rt_shootray(&ap);
            }
        }
    }
    job->sum[slot] = ap.a_cumlen;
}

double render(Scene scene, size_t n) {
    RenderJob job;
    job.m = &model(scene);
    job.scene = scene;
    job.n = n;
    job.sum.assign(n, 0.0);
    zu_parallel(render_worker, n, &job);
    double total = 0;
    for (double s : job.sum) total += s;
    return total;
}

size_t threads_of(const benchmark::State &state) {
    return state.range(1) == 0 ? (size_t)zu_avail_cpus() : (size_t)state.range(1);
}

void BM_Render(benchmark::State &state) {
    const Scene scene = (Scene)state.range(0);
    model(scene);
    const size_t n = threads_of(state);
    state.counters["threads"] = (double)n;
    for (auto _ : state) benchmark::DoNotOptimize(render(scene, n));
    state.SetItemsProcessed(state.iterations() * (int64_t)kSides[scene] * kSides[scene]);
}
BENCHMARK(BM_Render)
    ->Args({kBlob, 1})
    ->Args({kBlob, 0})
    ->Args({kSuperell, 1})
    ->Args({kSuperell, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3);

// The floor of the blob scene: the field evaluations of the march alone, at the prepared step,
// along the same rays and over the bounding sphere's chord, without segments or bisection.
void BM_BlobFieldFloor(benchmark::State &state) {
    Model &m = model(kBlob);
    struct soltab *stp = nullptr;
    for (uint64_t i = 0; i < m.rtip->stats.nsolids && !stp; i++) {
        struct soltab *s = m.rtip->i->rti_Solids ? m.rtip->i->rti_Solids[i] : nullptr;
        if (s && s->st_id == ID_METABALL) stp = s;
    }
    if (!stp) {
        state.SkipWithError("no prepared metaball");
        return;
    }
    const auto *mb = static_cast<const rt_metaball_internal *>(stp->st_specific);
    const int side = kSides[kBlob];
    const double world = kWorlds[kBlob], cell = (world + 20.0) / side;
    const double r = stp->st_aradius, step = mb->init_step;
    for (auto _ : state) {
        double sum = 0;
        for (int y = 0; y < side; y++) {
            for (int x = 0; x < side; x++) {
                const double px = -10.0 + (x + 0.5) * cell, py = -10.0 + (y + 0.5) * cell;
                const double dx = px - stp->st_center[X], dy = py - stp->st_center[Y];
                const double h2 = r * r - dx * dx - dy * dy;
                if (h2 <= 0) continue;
                const double half = sqrt(h2);
                for (double z = stp->st_center[Z] + half; z > stp->st_center[Z] - half; z -= step) {
                    const point_t p = {px, py, z};
                    sum += rt_metaball_point_value(&p, mb);
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)side * side);
}
BENCHMARK(BM_BlobFieldFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

// A scene as a POV-Ray scene file, once per process; empty when it cannot be written.
const std::string &pov_scene(Scene scene) {
    static std::string paths[kScenes];
    std::string &path = paths[scene];
    if (!path.empty()) return path;
    char tmpl[] = "/tmp/bench_implicit_XXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd < 0) return path;
    FILE *fp = fdopen(fd, "w");
    const double world = kWorlds[scene], half = (world + 20.0) / 2;
    fprintf(fp, "camera { orthographic location <%g, %g, %g> look_at <%g, %g, 0>\n", half - 10,
            half - 10, world + 20.0, half - 10, half - 10);
    fprintf(fp, "  right <%g, 0, 0> up <0, %g, 0> }\n", 2 * half, 2 * half);
    fprintf(fp, "light_source { <0, 0, 1000> color rgb 1 }\n");
    const Model &m = model(scene);
    if (scene == kBlob) {
        // Each component's radius reaches as far as the metaball point's own sphere (strength).
        fprintf(fp, "blob { threshold %g\n", 0.5);
        for (const Blob &b : m.blobs)
            fprintf(fp, "  sphere { <%.17g, %.17g, %.17g>, %.17g, 1 }\n", b.at[0], b.at[1], b.at[2],
                    2 * b.strength);
        fprintf(fp, "  pigment { rgb 1 } }\n");
    } else {
        // The unit superellipsoid carried onto the axes by its matrix.
        for (const Super &s : m.supers)
            fprintf(fp,
                    "superellipsoid { <%.17g, %.17g> pigment { rgb 1 } matrix <%.17g, %.17g, "
                    "%.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g> }\n",
                    s.e, s.n, s.a[0], s.a[1], s.a[2], s.b[0], s.b[1], s.b[2], s.c[0], s.c[1],
                    s.c[2], s.v[0], s.v[1], s.v[2]);
    }
    fclose(fp);
    path = tmpl;
    return path;
}

// Renders a POV-Ray scene with `threads` threads; false when povray cannot be run.
bool run_povray(Scene which, size_t threads) {
    const std::string &scene = pov_scene(which);
    if (scene.empty()) return false;
    const std::string in = "+I" + scene;
    const std::string wt = "+WT" + std::to_string(threads);
    const std::string w = "+W" + std::to_string(kSides[which]);
    const std::string h = "+H" + std::to_string(kSides[which]);
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // Quiet, no display, no output file: only the render is timed.
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
        execlp("povray", "povray", in.c_str(), w.c_str(), h.c_str(), "+Q0", "-D", "-F", "-V", "-GA",
               wt.c_str(), (char *)nullptr);
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_PovRay(benchmark::State &state) {
    const Scene scene = (Scene)state.range(0);
    const size_t n = threads_of(state);
    state.counters["threads"] = (double)n;
    if (!run_povray(scene, n)) {
        state.SkipWithError("povray (Debian's povray package) is not installed");
        return;
    }
    for (auto _ : state) {
        if (!run_povray(scene, n)) {
            state.SkipWithError("povray failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)kSides[scene] * kSides[scene]);
}
BENCHMARK(BM_PovRay)
    ->Args({kBlob, 1})
    ->Args({kBlob, 0})
    ->Args({kSuperell, 1})
    ->Args({kSuperell, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const int n = zu_avail_cpus();
    const char *names[kScenes] = {"blob metaball", "superellipsoids"};
    for (int sc = 0; sc < kScenes; sc++) {
        const std::string ours1 = "BM_Render/" + std::to_string(sc) + "/1/repeats:3/real_time";
        const std::string oursn = "BM_Render/" + std::to_string(sc) + "/0/repeats:3/real_time";
        const std::string pov1 = "BM_PovRay/" + std::to_string(sc) + "/1/repeats:3/real_time";
        const std::string povn = "BM_PovRay/" + std::to_string(sc) + "/0/repeats:3/real_time";
        const double o1 = reporter.rate(ours1), on = reporter.rate(oursn);
        if (o1 > 0 && on > 0)
            printf(
                "%s: ours %.0f rays/s on 1 thread, %.0f on %d; speed-up %.2f "
                "(target >= %.2f)\n",
                names[sc], o1, on, n, on / o1, 0.7 * n);
        const double p1 = reporter.rate(pov1), pn = reporter.rate(povn);
        if (p1 > 0 && pn > 0)
            printf("%s: POV-Ray %.0f rays/s on 1 thread, %.0f on %d (reference)\n", names[sc], p1,
                   pn, n);
    }
    const double floor = reporter.rate("BM_BlobFieldFloor/repeats:3/real_time");
    if (floor > 0)
        printf("blob metaball: field evaluations alone %.0f rays/s on 1 thread\n", floor);
    for (int sc = 0; sc < kScenes; sc++)
        if (!pov_scene((Scene)sc).empty()) unlink(pov_scene((Scene)sc).c_str());
    benchmark::Shutdown();
    return 0;
}
