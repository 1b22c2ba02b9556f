// The preparation cache: loading 200 B-rep solids (cylinders, spheres and tori of revolution,
// each placed apart) prepared afresh against loaded from a warm cache, and the cache's LZ4
// decoding of the same serialised bytes beside the Debian lz4 tool's own benchmark (lz4 -b1).
// BM_cache_LoadFloor times what a load from the cache cannot skip: importing the 200 objects and
// rebuilding their trees from the already decoded bytes.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tracer/attr.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/brep.h>
#include <tracer/raytrace.h>
#include <tracer/wdb.h>
#include <zu/avs.h>
#include <zu/external.h>
#include <zu/log.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "brep_fixture.h"
#include "cdt_bench_solids.h"
#include "ratio_reporter.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSolids = 200;

void silence_log() {
    static const bool quiet = (zu_log_add_hook([](void *, void *) -> int { return 0; }, nullptr), true);
    (void)quiet;
}

// The in-memory database of the 200 solids, their names, and a cache folder warmed with them.
struct Model {
    struct db_i *dbip = nullptr;
    std::vector<std::string> names;
    std::vector<const char *> argv;
    fs::path cache_dir;

    Model() {
        silence_log();
        dbip = db_create_inmem();
        for (int i = 0; i < kSolids; i++) {
            std::unique_ptr<ON_Brep> brep = cdt_bench::make_solid(i % 3);
            brep->Translate(ON_3dVector(12.0 * (i % 10), 12.0 * (i / 10 % 10), 12.0 * (i / 100)));
            names.push_back("s" + std::to_string(i));
            brep_test::store(dbip, names.back().c_str(), brep.release());
        }
        for (const std::string &n : names) argv.push_back(n.c_str());
        char tmpl[] = "/tmp/bench_rt_cache_XXXXXX";
        cache_dir = mkdtemp(tmpl);
        setenv("LIBTRACER_CACHE", cache_dir.c_str(), 1);
        load();  // warm
    }
    ~Model() {
        std::error_code ec;
        fs::remove_all(cache_dir, ec);
    }
    void load() const {
        rt_i *rtip = rt_i_create(dbip);
        rt_gettrees(rtip, (int)argv.size(), const_cast<const char **>(argv.data()), 1);
        rt_free_rti(rtip);
    }
};

Model &model() {
    static Model m;
    return m;
}

// One entry of the cache: the solid it was stored for, the announced size and the LZ4 block.
struct Entry {
    std::string source;
    uint32_t size;
    std::string block;
};

const std::vector<Entry> &entries() {
    static std::vector<Entry> out;
    if (!out.empty()) return out;
    for (const auto &f : fs::recursive_directory_iterator(model().cache_dir / "objects")) {
        if (!f.is_regular_file()) continue;
        std::ifstream in(f.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string bytes = ss.str();
        db5_raw_internal raw;
        if (!db5_get_raw_internal_ptr_len(&raw, reinterpret_cast<const unsigned char *>(bytes.data()),
                                          bytes.size()) ||
            raw.body.ext_nbytes < 4)
            continue;
        zu_attribute_value_set avs;
        zu_avs_init_empty(&avs);
        db5_import_attributes(&avs, &raw.attributes);
        const char *source = zu_avs_get(&avs, "rt_cache::source_obj");
        out.push_back({source ? source : "", zu_glong(raw.body.ext_buf),
                       std::string(reinterpret_cast<const char *>(raw.body.ext_buf) + 4,
                                   raw.body.ext_nbytes - 4)});
        zu_avs_free(&avs);
    }
    return out;
}

// The decoded (serialised) bytes of every entry.
const std::vector<std::string> &serialised() {
    static std::vector<std::string> out;
    if (!out.empty()) return out;
    for (const Entry &e : entries()) {
        std::string s(e.size, '\0');
        LZ4_decompress_safe(e.block.data(), s.data(), (int)e.block.size(), (int)e.size);
        out.push_back(s);
    }
    return out;
}

void BM_cache_PrepareAfresh(benchmark::State &state) {
    Model &m = model();
    setenv("LIBTRACER_CACHE", "0", 1);
    for (auto _ : state) m.load();
    setenv("LIBTRACER_CACHE", m.cache_dir.c_str(), 1);
    state.SetItemsProcessed(state.iterations() * kSolids);
}
BENCHMARK(BM_cache_PrepareAfresh)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

void BM_cache_LoadWarm(benchmark::State &state) {
    Model &m = model();
    setenv("LIBTRACER_CACHE", m.cache_dir.c_str(), 1);
    for (auto _ : state) m.load();
    state.SetItemsProcessed(state.iterations() * kSolids);
}
BENCHMARK(BM_cache_LoadWarm)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

// Importing each object and handing its decoded bytes to the row: what any load must do.
void BM_cache_LoadFloor(benchmark::State &state) {
    Model &m = model();
    const std::vector<Entry> &es = entries();
    const std::vector<std::string> &bytes = serialised();
    rt_i *rtip = rt_i_create(m.dbip);
    for (auto _ : state) {
        for (size_t e = 0; e < es.size(); e++) {
            directory *dp = db_lookup(m.dbip, es[e].source.c_str(), 0);
            if (!dp) continue;
            rt_db_internal ip;
            rt_db_get_internal(&ip, dp, m.dbip, nullptr);
            soltab st;
            memset(&st, 0, sizeof(st));
            st.l.magic = RT_SOLTAB_MAGIC;
            st.l2.magic = RT_SOLTAB2_MAGIC;
            st.st_id = ID_BREP;
            st.st_meth = &OBJ[ID_BREP];
            st.st_rtip = rtip;
            zu_external ext = {ZU_EXTERNAL_MAGIC, bytes[e].size(),
                               reinterpret_cast<uint8_t *>(const_cast<char *>(bytes[e].data()))};
            size_t version = 0;
            if (rt_obj_prep_serialize(&st, &ip, &ext, &version) == 0) rt_brep_free(&st);
            rt_db_free_internal(&ip);
        }
    }
    rt_free_rti(rtip);
    state.SetItemsProcessed(state.iterations() * (int64_t)es.size());
}
BENCHMARK(BM_cache_LoadFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

// The cache's decoding call on every entry's block.
void BM_cache_Lz4Decode(benchmark::State &state) {
    const std::vector<Entry> &es = entries();
    std::vector<char> out;
    size_t total = 0;
    for (const Entry &e : es) {
        total += e.size;
        if (e.size > out.size()) out.resize(e.size);
    }
    for (auto _ : state)
        for (const Entry &e : es)
            benchmark::DoNotOptimize(LZ4_decompress_safe_partial(e.block.data(), out.data(),
                                                                 (int)e.block.size(), (int)e.size,
                                                                 (int)e.size));
    state.SetBytesProcessed((int64_t)(state.iterations() * total));
}
BENCHMARK(BM_cache_Lz4Decode)->Repetitions(3);

// The decompression rate in MB/s that "lz4 -b1" reports for a file of the serialised bytes, cut
// into blocks of `block` bytes; 0 when the tool is missing or its report cannot be read.
double lz4_tool_rate(size_t block, size_t *total) {
    const fs::path file = model().cache_dir / "serialised.bin";
    {
        std::ofstream out(file, std::ios::binary);
        *total = 0;
        for (const std::string &s : serialised()) {
            out << s;
            *total += s.size();
        }
    }
    const std::string command = "lz4 -b1 -i3 -B" + std::to_string(block) + " " + file.string() + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    std::string text;
    char buf[512];
    while (pipe && fgets(buf, sizeof buf, pipe)) text += buf;
    if (pipe) pclose(pipe);
    fs::remove(file);
    // The tool redraws its line with carriage returns; the last report holds the final rates.
    for (char &c : text)
        if (c == '\r') c = '\n';
    double rate = 0;
    std::smatch m;
    const std::regex last(R"(([0-9.]+) MB/s\s*$)");
    std::string line;
    std::stringstream ss(text);
    while (std::getline(ss, line))
        if (std::regex_search(line, m, last)) rate = std::stod(m[1]);
    return rate;
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double afresh = reporter.real_time("BM_cache_PrepareAfresh/repeats:3/real_time");
    const double warm = reporter.real_time("BM_cache_LoadWarm/repeats:3/real_time");
    const double floor = reporter.real_time("BM_cache_LoadFloor/repeats:3/real_time");
    if (afresh > 0 && warm > 0)
        printf("ratio %-40s %.3fx (target 5x; floor %.2f ms of %.2f ms)\n",
               "prepared afresh / loaded from the cache", afresh / warm, floor, warm);

    size_t mean = 0;
    for (const Entry &e : entries()) mean += e.size;
    mean = entries().empty() ? 0 : mean / entries().size();
    size_t total = 0;
    const double cpu = reporter.cpu_time("BM_cache_Lz4Decode/repeats:3");  // ns per pass
    for (const Entry &e : entries()) total += e.size;
    const double our_rate = cpu > 0 ? (double)total / (cpu * 1e-9) / 1e6 : 0;
    const double tool_rate = lz4_tool_rate(mean < 32 ? 32 : mean, &total);
    printf("lz4 decoding of %zu serialised bytes (%zu entries, mean %zu): ours %.1f MB/s, lz4 -b1 -B%zu %.1f MB/s\n",
           total, entries().size(), mean, our_rate, mean, tool_rate);
    if (our_rate > 0 && tool_rate > 0)
        printf("ratio %-40s %.3fx (target at most 1.25x)\n", "lz4 tool rate / cache decoding rate",
               tool_rate / our_rate);
    benchmark::Shutdown();
    return 0;
}
