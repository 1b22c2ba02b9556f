// Ten million binary floating plot3 commands written by the plot3 writer against fwrite of the
// same bytes, record by record, to the same kind of stream; prints their ratio.

#include <benchmark/benchmark.h>
#include <zu/external.h>
#include <zv/plot3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ratio_reporter.h"

namespace {

constexpr size_t kCommands = 10'000'000;
constexpr size_t kPoints = 4096;  // distinct points, cycled
// One command byte and three 8-byte doubles: 1 + 3 * 8.
constexpr size_t kRecord = 25;

// A fixed start value and wrapping 32-bit arithmetic give the same points on every call, so both
// benchmarks work on equal data. The shift leaves values below 16777216, so coordinates run from
// -8000 to just under 8384, and the division by a power of two keeps them exact.
std::vector<double> sample_points() {
    std::vector<double> p(kPoints * 3);
    uint32_t x = 12345;
    for (double &v : p) {
        x = x * 1664525u + 1013904223u;
        v = (double)(x >> 8) / 1024.0 - 8000.0;
    }
    return p;
}

struct Records {
    std::vector<unsigned char> bytes;
};

FILE *sink() {
    FILE *fp = fopen("/dev/null", "wb");
    // Set before any output, as setvbuf requires. Both sides write through the same 64 KiB of full
    // buffering, so the stream costs them the same.
    setvbuf(fp, nullptr, _IOFBF, 1 << 16);
    return fp;
}

void write_plot3(FILE *fp, const std::vector<double> &pts) {
    for (size_t i = 0; i < kCommands; i++) {
        const double *p = &pts[(i % kPoints) * 3];
        // Even commands move and odd ones continue. kPoints is even, so a given point gets the
        // same command in every cycle.
        if (i & 1)
            plot3_pdv_3cont(fp, p);
        else
            plot3_pdv_3move(fp, p);
    }
    // Counts the buffered tail in the timed work; write_records does the same.
    fflush(fp);
}

// The identical records, encoded beforehand.
std::vector<unsigned char> encoded(const std::vector<double> &pts) {
    // 8192 records of 25 bytes, 204,800 in total, which write_records cycles through.
    std::vector<unsigned char> records(kPoints * 2 * kRecord);
    for (size_t i = 0; i < kPoints * 2; i++) {
        unsigned char *r = &records[i * kRecord];
        r[0] = (i & 1) ? 'Q' : 'O';
        // Three doubles in network byte order, placed behind the command byte.
        // print_alternating_ratio compares these records with the writer's own output.
        zu_cv_htond(r + 1, &pts[(i % kPoints) * 3], 3);
    }
    return records;
}

bool write_records(FILE *fp, const std::vector<unsigned char> &records) {
    bool ok = true;
    for (size_t i = 0; i < kCommands; i++) {
        const unsigned char *r = &records[(i % (kPoints * 2)) * kRecord];
        // A short write is remembered, not acted on, so the loop always makes the full number of
        // calls.
        if (fwrite(r, 1, kRecord, fp) != kRecord) ok = false;
    }
    fflush(fp);
    return ok;
}

void BM_Plot3FloatingCommands(benchmark::State &state) {
    const auto pts = sample_points();
    // Has to precede the first command, since the peer's records are in the binary form.
    plot3_pl_setOutputMode(PLOT3_OUTPUT_BINARY);
    FILE *fp = sink();
    for (auto _ : state) write_plot3(fp, pts);
    fclose(fp);
    state.SetItemsProcessed((int64_t)(state.iterations() * kCommands));
}
// Both counts end up in the benchmark's name as "/iterations:3/repeats:3", which main uses for its
// lookup.
BENCHMARK(BM_Plot3FloatingCommands)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

// The peer: the identical records, encoded beforehand, each handed to fwrite.
void BM_FwriteSameBytes(benchmark::State &state) {
    const auto records = encoded(sample_points());
    FILE *fp = sink();
    for (auto _ : state)
        if (!write_records(fp, records)) state.SkipWithError("fwrite");
    fclose(fp);
    state.SetItemsProcessed((int64_t)(state.iterations() * kCommands));
}
BENCHMARK(BM_FwriteSameBytes)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

template <typename F>
double ms_of(F &&f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// Best of alternating rounds of each, so that load from elsewhere hits both alike; also checks
// that both wrote the same bytes.
void print_alternating_ratio() {
    const auto pts = sample_points();
    const auto records = encoded(pts);
    plot3_pl_setOutputMode(PLOT3_OUTPUT_BINARY);
    // Two separate streams, so neither side finds the other's bytes in its buffer.
    FILE *a = sink(), *b = sink();
    double ours = 1e30, peer = 1e30;
    for (int r = 0; r < 9; r++) {
        ours = std::min(ours, ms_of([&] { write_plot3(a, pts); }));
        peer = std::min(peer, ms_of([&] { write_records(b, records); }));
    }
    fclose(a);
    fclose(b);

    char *buf = nullptr;
    size_t len = 0;
    // `buf` and `len` are reliable only after the stream is flushed or closed, so they are read
    // after fclose. The buffer then belongs to the caller, who frees it.
    FILE *mem = open_memstream(&buf, &len);
    // One pass over the encoded records is enough: both streams only repeat this sequence.
    for (size_t i = 0; i < kPoints * 2; i++) {
        const double *p = &pts[(i % kPoints) * 3];
        if (i & 1)
            plot3_pdv_3cont(mem, p);
        else
            plot3_pdv_3move(mem, p);
    }
    fclose(mem);
    // The length is tested first, so memcmp never reads past the shorter buffer.
    if (len != records.size() || memcmp(buf, records.data(), len) != 0)
        printf("MISMATCH between the two byte streams\n");
    free(buf);
    printf("alternating rounds, best of 9: plot3 %.1f ms, fwrite %.1f ms, plot3/fwrite %.3fx\n",
           ours, peer, ours / peer);
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // CPU time here, whereas the alternating rounds below use the wall clock, so the two printed
    // ratios can differ.
    const double ours = reporter.cpu_time("BM_Plot3FloatingCommands/iterations:3/repeats:3");
    const double peer = reporter.cpu_time("BM_FwriteSameBytes/iterations:3/repeats:3");
    if (ours > 0 && peer > 0)
        printf("10M binary floating commands: plot3 %.1f ms, fwrite %.1f ms, plot3/fwrite %.3fx\n",
               ours, peer, ours / peer);
    print_alternating_ratio();
    return 0;
}
