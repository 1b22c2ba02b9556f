// zu_data_hash against raw XXH64 on 1 MiB, and the zu_hash table against std::unordered_map
// with 100,000 string keys; prints the ratio of each pair after the runs.

#include <benchmark/benchmark.h>
#include <stdio.h>
#include <xxhash.h>
#include <zu/hash.h>

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "ratio_reporter.h"

namespace {

// Compares two pairs: hashing 1 MiB with `zu_data_hash` against XXH64, and filling and querying a
// `zu_hash` table against `std::unordered_map`. Buffer and keys are static and built on first use,
// so both sides of a pair work on the same memory. The tables hold pointers to the key strings as
// values, which works because those strings live until the program ends. `main` prints three
// ratios, looked up by benchmark name.
constexpr size_t kDataBytes = 1 << 20;
constexpr int kKeys = 100000;

const std::vector<unsigned char> &data() {
    static std::vector<unsigned char> d = [] {
        std::vector<unsigned char> v(kDataBytes);
        // The product is formed before the shift, and the cast keeps bits 13 to 20 of it. Index 1
        // gives 2654435761 >> 13 = 324,027, whose low byte is 187.
        for (size_t i = 0; i < v.size(); i++) v[i] = (unsigned char)(i * 2654435761u >> 13);
        return v;
    }();
    return d;
}

const std::vector<std::string> &keys() {
    static std::vector<std::string> k = [] {
        std::vector<std::string> v;
        v.reserve(kKeys);
        // Distinct keys such as object/7919.s. The largest product, 99,999 * 7919 = 791,892,081,
        // still fits an int.
        for (int i = 0; i < kKeys; i++) v.push_back("object/" + std::to_string(i * 7919) + ".s");
        return v;
    }();
    return k;
}

void BM_ZuDataHash(benchmark::State &state) {
    const auto &d = data();
    for (auto _ : state) benchmark::DoNotOptimize(zu_data_hash(d.data(), d.size()));
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)d.size());
}
BENCHMARK(BM_ZuDataHash);

void BM_RawXXH64(benchmark::State &state) {
    const auto &d = data();
    // The final 0 is the XXH64 seed.
    for (auto _ : state) benchmark::DoNotOptimize(XXH64(d.data(), d.size(), 0));
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)d.size());
}
BENCHMARK(BM_RawXXH64);

void BM_ZuHashSet(benchmark::State &state) {
    const auto &k = keys();
    for (auto _ : state) {
        // Creating the table is timed along with the insertions, while destroying it is not. The
        // expected number of entries is passed in, as `reserve` does for the peer.
        struct zu_hash_tbl *t = zu_hash_create(kKeys);
        // Keys are passed as pointer and length, so the terminating zero is not part of the key.
        for (int i = 0; i < kKeys; i++) zu_hash_set(t, k[i].data(), k[i].size(), (void *)&k[i]);
        benchmark::DoNotOptimize(t->num_entries);
        state.PauseTiming();
        zu_hash_destroy(t);
        state.ResumeTiming();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * kKeys);
}
BENCHMARK(BM_ZuHashSet)->Unit(benchmark::kMillisecond);

void BM_UnorderedMapSet(benchmark::State &state) {
    const auto &k = keys();
    for (auto _ : state) {
        // Allocated on the heap so that `delete` can run while the clock is paused; a local map
        // would be destroyed at the end of the body, with timing on.
        auto *m = new std::unordered_map<std::string, const void *>();
        // Reserving room for all keys keeps rehashing out of the measurement.
        m->reserve(kKeys);
        // Each insertion copies the key string into the map, and that copy is part of the measured
        // time.
        for (int i = 0; i < kKeys; i++) (*m)[k[i]] = &k[i];
        benchmark::DoNotOptimize(m->size());
        state.PauseTiming();
        delete m;
        state.ResumeTiming();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * kKeys);
}
BENCHMARK(BM_UnorderedMapSet)->Unit(benchmark::kMillisecond);

void BM_ZuHashGet(benchmark::State &state) {
    const auto &k = keys();
    struct zu_hash_tbl *t = zu_hash_create(kKeys);
    // The table is filled before the loop, so only lookups are timed. Every key queried is
    // present, so misses are not measured.
    for (int i = 0; i < kKeys; i++) zu_hash_set(t, k[i].data(), k[i].size(), (void *)&k[i]);
    for (auto _ : state)
        for (int i = 0; i < kKeys; i++)
            benchmark::DoNotOptimize(zu_hash_get(t, k[i].data(), k[i].size()));
    state.SetItemsProcessed((int64_t)state.iterations() * kKeys);
    zu_hash_destroy(t);
}
BENCHMARK(BM_ZuHashGet)->Unit(benchmark::kMillisecond);

void BM_UnorderedMapGet(benchmark::State &state) {
    const auto &k = keys();
    std::unordered_map<std::string, const void *> m;
    m.reserve(kKeys);
    for (int i = 0; i < kKeys; i++) m[k[i]] = &k[i];
    // One iteration looks up all 100,000 keys in the order they were inserted, as the zu benchmark
    // does.
    for (auto _ : state)
        for (int i = 0; i < kKeys; i++) benchmark::DoNotOptimize(m.find(k[i]));
    state.SetItemsProcessed((int64_t)state.iterations() * kKeys);
}
BENCHMARK(BM_UnorderedMapGet)->Unit(benchmark::kMillisecond);


}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Each call names our benchmark first and the peer second.
    reporter.PrintRatio("zu_data_hash / XXH64 (1 MiB, throughput)", "BM_ZuDataHash", "BM_RawXXH64");
    reporter.PrintRatio("zu_hash_set / unordered_map (100k keys)", "BM_ZuHashSet",
                        "BM_UnorderedMapSet");
    reporter.PrintRatio("zu_hash_get / unordered_map (100k keys)", "BM_ZuHashGet",
                        "BM_UnorderedMapGet");
    benchmark::Shutdown();
    return 0;
}
