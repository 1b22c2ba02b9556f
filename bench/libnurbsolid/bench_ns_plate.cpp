// A 100 x 100 x 10 plate less a K x K grid of through holes, as a user makes it: one region
// `u plate.s - h0_0.s - h0_1.s ...` of an rpp and K^2 rcc primitives, converted into one B-rep
// by the combination conversion that `brep plate.r brep` runs (rt_comb_brep), beside OCCT's
// BRepAlgoAPI_Cut of the same box with all the cylinders as tools in one call. The program
// prints OCCT's time over ours per K and the growth exponent b of t ~ holes^b of each side.
//
// Two more modes make the files of the whole-process comparison (bench_ns_plate.sh):
//   bench_ns_plate --write-db K plate.g     writes the plate's database;
//   bench_ns_plate --occt-job K plate.brep  makes the box and cylinders, cuts them in one call
//                                           and writes the result (the peer's whole job).
#include <benchmark/benchmark.h>
#include <brepkit/brepkit.h>
#include <dbwrite/wdb.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/wdb.h>
#include <zu/log.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#ifdef NS_BENCH_OCCT
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepTools.hxx>
#include <TopTools_ListOfShape.hxx>

#include "occt_solids.h"
#endif
#include "ratio_reporter.h"

namespace {

const int kGrids[] = {2, 4, 6, 8, 16};

// The plate's holes: K x K at the centres of a K x K grid of cells, radius 0.3 of the cell,
// reaching 1 past both faces.
struct Hole {
    double x, y, r;
};
Hole hole(int k, int i, int j) {
    const double pitch = 100.0 / k;
    return {(i + 0.5) * pitch, (j + 0.5) * pitch, 0.3 * pitch};
}

std::string write_db(int k, const std::string &path) {
    std::filesystem::remove(path);
    rt_wdb *w = wdb_fopen(path.c_str());
    if (!w) return {};
    const point_t lo = {0, 0, 0}, hi = {100, 100, 10};
    mk_rpp(w, "plate.s", lo, hi);
    wmember head;
    ZU_LIST_INIT(&head.l);
    mk_addmember("plate.s", &head.l, nullptr, WMOP_UNION);
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) {
            const Hole h = hole(k, i, j);
            const std::string name = "h" + std::to_string(i) + "_" + std::to_string(j) + ".s";
            const point_t base = {h.x, h.y, -1};
            const vect_t height = {0, 0, 12};
            mk_rcc(w, name.c_str(), base, height, h.r);
            mk_addmember(name.c_str(), &head.l, nullptr, WMOP_SUBTRACT);
        }
    mk_comb(w, "plate.r", &head.l, 1, nullptr, nullptr, nullptr, 1000, 0, 1, 100, 0, 0, 0);
    wdb_close(w);
    return path;
}

const std::string &db_path(int k) {
    static std::string paths[17];
    if (paths[k].empty()) {
        const std::string dir = std::filesystem::temp_directory_path() / ("bench_ns_plate." + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        paths[k] = write_db(k, dir + "/plate" + std::to_string(k) + ".g");
    }
    return paths[k];
}

void silence_log() {
    static const bool quiet = (zu_log_add_hook([](void *, void *) -> int { return 0; }, nullptr), true);
    (void)quiet;
}

// The conversion `brep plate.r brep` makes of the region, from reading the region to the B-rep.
void BM_ns_Plate(benchmark::State &state) {
    silence_log();
    const int k = static_cast<int>(state.range(0));
    db_i *dbip = db_open(db_path(k).c_str(), "r");
    if (!dbip || db_dirbuild(dbip) < 0) {
        state.SkipWithError("cannot open the plate's database");
        return;
    }
    for (auto _ : state) {
        directory *dp = db_lookup(dbip, "plate.r", 0);
        rt_db_internal intern;
        if (!dp || rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) {
            state.SkipWithError("cannot read plate.r");
            break;
        }
        ON_Brep *b = ON_Brep::New();
        const int ret = rt_comb_brep(&b, &intern, nullptr, dbip);
        rt_db_free_internal(&intern);
        const int faces = b ? b->m_F.Count() : 0;
        delete b;
        if (ret != 0 || faces != 6 + k * k) {
            state.SkipWithError("the conversion failed");
            break;
        }
    }
    db_close(dbip);
}
BENCHMARK(BM_ns_Plate)->Arg(2)->Arg(4)->Arg(6)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

#ifdef NS_BENCH_OCCT
// The peer's operands: the plate and its holes' cylinders.
void occt_operands(int k, TopTools_ListOfShape &args, TopTools_ListOfShape &tools) {
    args.Append(occt_solids::box(0, 0, 0, 100, 100, 10));
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) {
            const Hole h = hole(k, i, j);
            tools.Append(occt_solids::cylinder(h.x, h.y, h.r, -1, 11));
        }
}

// The plate cut in one BRepAlgoAPI_Cut; a null shape when the cut fails.
TopoDS_Shape occt_cut(const TopTools_ListOfShape &args, const TopTools_ListOfShape &tools) {
    BRepAlgoAPI_Cut cut;
    cut.SetArguments(args);
    cut.SetTools(tools);
    cut.Build();
    return cut.IsDone() ? cut.Shape() : TopoDS_Shape();
}

// OCCT's cut alone: the operands are made once, outside the timing.
void BM_occt_Plate(benchmark::State &state) {
    TopTools_ListOfShape args, tools;
    occt_operands(static_cast<int>(state.range(0)), args, tools);
    for (auto _ : state) {
        const TopoDS_Shape r = occt_cut(args, tools);
        if (r.IsNull()) state.SkipWithError("OCCT's cut failed");
        benchmark::DoNotOptimize(r.IsNull());
    }
}
BENCHMARK(BM_occt_Plate)->Arg(2)->Arg(4)->Arg(6)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);
#endif

int other_mode(char **argv) {
    const int k = std::atoi(argv[2]);
    if (k < 1 || k > 16) {
        std::fprintf(stderr, "K must be 1 to 16\n");
        return 2;
    }
    if (std::strcmp(argv[1], "--write-db") == 0) return write_db(k, argv[3]).empty() ? 1 : 0;
#ifdef NS_BENCH_OCCT
    if (std::strcmp(argv[1], "--occt-job") == 0) {
        TopTools_ListOfShape args, tools;
        occt_operands(k, args, tools);
        const TopoDS_Shape r = occt_cut(args, tools);
        return !r.IsNull() && BRepTools::Write(r, argv[3]) ? 0 : 1;
    }
#endif
    std::fprintf(stderr, "unknown mode %s\n", argv[1]);
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 4 && std::strncmp(argv[1], "--", 2) == 0 && std::strchr(argv[1], '=') == nullptr)
        return other_mode(argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Target: ours at most 3 times OCCT's time (a ratio of at least 0.333), and a growth
    // exponent of at most 1.2 from 4 to 256 holes.
    for (int k : kGrids) {
        const std::string arg = "/" + std::to_string(k);
        const std::string label = std::to_string(k * k) + " holes (OCCT time / ours)";
        reporter.PrintRatio(label.c_str(), "BM_ns_Plate" + arg, "BM_occt_Plate" + arg);
    }
    // The exponent from 4 holes to the largest grid that ran, and over each step between.
    for (const char *side : {"BM_ns_Plate", "BM_occt_Plate"}) {
        auto time_at = [&](int k) { return reporter.cpu_time(std::string(side) + "/" + std::to_string(k)); };
        auto growth = [&](int k0, int k1) {
            const double t0 = time_at(k0), t1 = time_at(k1);
            if (t0 <= 0 || t1 <= 0) return;
            std::printf("growth %-14s %3d to %3d holes: b = %.3f\n", side, k0 * k0, k1 * k1,
                        std::log(t1 / t0) / std::log(double(k1 * k1) / (k0 * k0)));
        };
        for (size_t a = 0; a + 1 < std::size(kGrids); ++a) growth(kGrids[a], kGrids[a + 1]);
        for (size_t b = std::size(kGrids) - 1; b > 1; --b)
            if (time_at(kGrids[b]) > 0) {
                growth(kGrids[0], kGrids[b]);
                break;
            }
    }
    benchmark::Shutdown();
    return 0;
}
