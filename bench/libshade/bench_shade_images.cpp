// Image and data-file shading throughput: 512 x 512 orthographic rays onto 100 regions on a
// 10 x 10 grid in the x-z plane on every core, shaded through viewshade by prj, spm and brick
// (spheres of radius 40) and bbd (cylinders of radius 40 and height 80 standing along z), against
// the bare shooter on the same rays: first partition only, and for bbd also the bare continuation
// ray behind the region that the billboard's transparency asks for. BM_Toyota shades the spheres
// with the spectral sky-lit shader under one light and reports the time per hit of its lobe
// integral.

#include <benchmark/benchmark.h>
#include <dbwrite/wdb.h>
#include <shade/shade.h>
#include <stdio.h>
#include <string.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <tracer/wdb.h>
#include <unistd.h>
#include <zu/log.h>
#include <zu/parallel.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ratio_reporter.h"
#include "shade_bench_scene.h"

namespace {

constexpr int kSize = 512;

// The data files of the shaders, written once into a scratch folder.
const std::string &data_dir() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/bench_shade_images-XXXXXX";
        const char *d = mkdtemp(tmpl);
        std::string out = d ? d : "/tmp";
        auto write = [&](const std::string &name, const std::vector<unsigned char> &bytes) {
            FILE *fp = fopen((out + "/" + name).c_str(), "wb");
            if (!fp) return;
            fwrite(bytes.data(), 1, bytes.size(), fp);
            fclose(fp);
        };
        std::vector<unsigned char> img;
        for (int r = 0; r < 256; r++)
            for (int c = 0; c < 256; c++) {
                // The left half of the billboard picture is dark: the ray goes on there.
                const bool dark = c < 128;
                img.push_back(dark ? 0 : (unsigned char)c);
                img.push_back(dark ? 0 : (unsigned char)r);
                img.push_back(dark ? 0 : 200);
            }
        write("img.pix", img);
        // A sphere map of 512 cells at the equator: 3 bytes a cell, at most 512 x 256 cells.
        std::vector<unsigned char> spm(512 * 256 * 3);
        for (size_t i = 0; i < spm.size(); i++) spm[i] = (unsigned char)(i * 7);
        write("map.spm", spm);
        std::vector<unsigned char> slice(64 * 64 * 3);
        for (size_t i = 0; i < slice.size(); i++) slice[i] = (unsigned char)(i * 13);
        write("brick.0", slice);
        const std::string refl =
            "6\n400 0 0.2\n400 45 0.3\n400 90 0.4\n500 0 0.3\n500 45 0.4\n500 90 0.5\n";
        write("refl.dat", std::vector<unsigned char>(refl.begin(), refl.end()));
        return out;
    }();
    return dir;
}

struct Model : ShadedScene {
};

// The 100 regions shaded by `shader` with `args`; cylinders instead of spheres, and one light
// sphere beside the grid when asked.
std::unique_ptr<Model> make_model(bool cylinders, const std::string &shader,
                                  const std::string &args, bool light) {
    static const bool quiet =
        (zu_log_add_hook([](void *, void *) -> int { return 0; }, nullptr), true);
    (void)quiet;
    auto m = std::make_unique<Model>();
    char db[] = "/tmp/bench_shade_images-XXXXXX";
    struct rt_wdb *wdbp = bench_scene_create(db);
    struct zu_list members;
    ZU_LIST_INIT(&members);
    for (int i = 0; i < 100; i++) {
        const point_t c = {100.0 * (i % 10), 0, 100.0 * (i / 10)};
        const std::string s = "b" + std::to_string(i) + ".s", r = "b" + std::to_string(i) + ".r";
        if (cylinders) {
            const point_t base = {c[0], c[1], c[2] - 40};
            const vect_t h = {0, 0, 80};
            mk_rcc(wdbp, s.c_str(), base, h, 40);
        } else {
            mk_sph(wdbp, s.c_str(), c, 40);
        }
        mk_region1(wdbp, r.c_str(), s.c_str(), shader.c_str(), args.c_str(), nullptr);
        mk_addmember(r.c_str(), &members, nullptr, 'u');
    }
    if (light) {
        const point_t c = {450, -900, 1200};
        mk_sph(wdbp, "l.s", c, 10);
        mk_region1(wdbp, "l.r", "l.s", "light", "shadows=0", nullptr);
        mk_addmember("l.r", &members, nullptr, 'u');
    }
    mk_comb(wdbp, "scene", &members, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
    wdb_close(wdbp);
    shaded_scene_load(*m, db, "scene", zu_avail_cpus());
    return m;
}

enum class Kind { Prj, Spm, Brick, Bbd, Toyota };

Model &model(Kind kind) {
    // The registry links static records: one set of regions is bound at a time.
    static std::unique_ptr<Model> current;
    static int current_kind = -1;
    if (current_kind != (int)kind) {
        if (current) {
            shaded_scene_release(*current);
        }
        const std::string &d = data_dir();
        switch (kind) {
            case Kind::Prj:
                current = make_model(
                    false, "prj",
                    "file=" + d +
                        "/img.pix w=256 n=256 viewsize=1000 "
                        "eye_pt=450,0,450 through=1 behind=1 antialias=0 orientation=0,0,0,1",
                    false);
                break;
            case Kind::Spm:
                current = make_model(false, "spm", "file=" + d + "/map.spm w=512", false);
                break;
            case Kind::Brick:
                current = make_model(false, "brick", "file=" + d + "/brick w=64", false);
                break;
            case Kind::Bbd:
                current = make_model(true, "bbd", "w=256 n=256 f=" + d + "/img.pix", false);
                break;
            case Kind::Toyota:
                current = make_model(false, "toyota", "material=" + d + "/refl.dat", true);
                break;
        }
        current_kind = (int)kind;
    }
    return *current;
}

enum class Mode { Bare, Continued, Shaded };

struct Run {
    Model *m;
    Mode mode;
    std::atomic<long> hits{0};
};

int bare_hit(struct application *, struct partition *, struct seg *) {
    return 1;
}
int bare_miss(struct application *) {
    return 0;
}

// The bare shot and the bare ray that goes on behind the region.
int continued_hit(struct application *ap, struct partition *PartHeadp, struct seg *) {
    const struct partition *pp = PartHeadp->pt_forw;
    struct application sub = *ap;
    for (int k = 0; k < 3; k++)
        sub.a_ray.r_pt[k] =
            ap->a_ray.r_pt[k] + (pp->pt_outhit->hit_dist + 0.0005) * ap->a_ray.r_dir[k];
    sub.a_hit = bare_hit;
    sub.a_miss = bare_miss;
    rt_shootray(&sub);
    return 1;
}

constexpr auto shaded_hit = shaded_scene_hit;

void rows(int worker, void *arg) {
    auto *run = static_cast<Run *>(arg);
    run->hits += shaded_scene_rows(*run->m, worker, kSize, [run](struct application &ap) {
        ap.a_hit = run->mode == Mode::Shaded ? shaded_hit
                   : run->mode == Mode::Bare ? bare_hit
                                             : continued_hit;
        ap.a_miss = bare_miss;
        ap.a_uptr = run;
    });
}

void BM_Image(benchmark::State &state, Kind kind, Mode mode) {
    Model &m = model(kind);
    long hits = 0;
    for (auto _ : state) {
        Run run{&m, mode};
        zu_parallel(rows, m.resources.size(), &run);
        hits = run.hits;
    }
    state.SetItemsProcessed(state.iterations() * hits);
    state.counters["hits"] = (double)hits;
}

}  // namespace

BENCHMARK_CAPTURE(BM_Image, prj_bare, Kind::Prj, Mode::Bare)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3);
BENCHMARK_CAPTURE(BM_Image, prj, Kind::Prj, Mode::Shaded)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3);
BENCHMARK_CAPTURE(BM_Image, spm_bare, Kind::Spm, Mode::Bare)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3);
BENCHMARK_CAPTURE(BM_Image, spm, Kind::Spm, Mode::Shaded)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3);
BENCHMARK_CAPTURE(BM_Image, brick_bare, Kind::Brick, Mode::Bare)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3);
BENCHMARK_CAPTURE(BM_Image, brick, Kind::Brick, Mode::Shaded)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3);
BENCHMARK_CAPTURE(BM_Image, bbd_bare, Kind::Bbd, Mode::Bare)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3);
BENCHMARK_CAPTURE(BM_Image, bbd_continued, Kind::Bbd, Mode::Continued)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3);
BENCHMARK_CAPTURE(BM_Image, bbd, Kind::Bbd, Mode::Shaded)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3);
BENCHMARK_CAPTURE(BM_Image, toyota_bare, Kind::Toyota, Mode::Bare)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3);
BENCHMARK_CAPTURE(BM_Image, toyota, Kind::Toyota, Mode::Shaded)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3);

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string tail = "/repeats:3/real_time";
    auto rate = [&](const char *name) {
        return reporter.rate(std::string("BM_Image/") + name + tail);
    };
    for (const char *s : {"prj", "spm", "brick", "bbd"}) {
        const double shaded = rate(s), bare = rate((std::string(s) + "_bare").c_str());
        if (shaded > 0 && bare > 0)
            printf("%-6s shaded %.0f hits/s, bare shooter %.0f hits/s: %.2fx (target <= 1.3x)\n", s,
                   shaded, bare, bare / shaded);
    }
    const double cont = rate("bbd_continued"), bbd = rate("bbd");
    if (cont > 0 && bbd > 0)
        printf("bbd    against the bare shot and its continuation ray %.0f hits/s: %.2fx\n", cont,
               cont / bbd);
    const double toyota = rate("toyota"), tbare = rate("toyota_bare");
    if (toyota > 0 && tbare > 0)
        printf(
            "toyota %.0f hits/s, bare %.0f hits/s: %.2f us of one core per hit for the shading "
            "(lobe integral and sky)\n",
            toyota, tbare, zu_avail_cpus() * (1e6 / toyota - 1e6 / tbare));
    benchmark::Shutdown();
    return 0;
}
