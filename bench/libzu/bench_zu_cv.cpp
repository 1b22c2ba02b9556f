// zu_cv_w_cookie from network to host unsigned 16-bit on 16 MiB against a plain byte-swap loop,
// and the ratio of the two.

#include <benchmark/benchmark.h>
#include <zu/cv.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Converts one pseudo-random buffer of big-endian 16-bit values with `zu_cv_w_cookie` and with a
// hand-written loop. The registered benchmarks report throughput for each. `print_ratio` then
// times both again by itself, so its figures do not depend on which benchmarks were selected, and
// checks that the two outputs agree.
constexpr size_t kBytes = size_t{16} << 20;
constexpr size_t kItems = kBytes / 2;

std::vector<unsigned char> sample_input() {
    std::vector<unsigned char> in(kBytes);
    uint32_t x = 12345;
    for (auto &b : in) {
        // A linear congruential step that wraps modulo 2^32. The first pass gives x = 87,628,868,
        // whose top byte is 5.
        x = x * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after short
        // periods.
        b = static_cast<unsigned char>(x >> 24);
    }
    return in;
}

// The peer: a plain loop that assembles each 16-bit value most significant byte first.
__attribute__((noinline)) void plain_swap(uint16_t *out, const unsigned char *in, size_t n) {
    // Bytes 0x12 and 0x34 give 0x1234 whatever the host's byte order. The input must hold 2 * n
    // bytes.
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint16_t>((in[2 * i] << 8) | in[2 * i + 1]);
}

void BM_ZuCvNusToHus(benchmark::State &state) {
    const auto in = sample_input();
    std::vector<uint16_t> out(kItems);
    // The format strings are turned into cookies once, outside the loop, so parsing them is not
    // timed.
    const int ic = zu_cv_cookie("nus");
    const int oc = zu_cv_cookie("hus");
    for (auto _ : state) {
        // The output limit is given in bytes and the amount to convert in items: 16,777,216 bytes
        // for 8,388,608 values.
        benchmark::DoNotOptimize(zu_cv_w_cookie(out.data(), oc, kBytes, in.data(), ic, kItems));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_ZuCvNusToHus);

void BM_PlainByteSwap(benchmark::State &state) {
    const auto in = sample_input();
    std::vector<uint16_t> out(kItems);
    for (auto _ : state) {
        plain_swap(out.data(), in.data(), kItems);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_PlainByteSwap);

template <typename F>
double ms_of(F &&f) {
    // A steady clock cannot jump backwards when the system time is adjusted.
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// Best of several alternating rounds of each, printed with their ratio.
void print_ratio() {
    const auto in = sample_input();
    std::vector<uint16_t> a(kItems), b(kItems);
    const int ic = zu_cv_cookie("nus");
    const int oc = zu_cv_cookie("hus");
    // Starting values far above any real time, so the first round replaces them.
    double zu = 1e30, plain = 1e30;
    // Alternating the two spreads a slow spell of the machine over both, and keeping the smallest
    // time discards rounds that were interrupted.
    for (int r = 0; r < 15; ++r) {
        const double z = ms_of([&] { zu_cv_w_cookie(a.data(), oc, kBytes, in.data(), ic, kItems); });
        const double p = ms_of([&] { plain_swap(b.data(), in.data(), kItems); });
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(b.data());
        zu = z < zu ? z : zu;
        plain = p < plain ? p : plain;
    }
    // Compares the buffers as left by the last round. A mismatch is printed but does not change
    // the exit code.
    if (memcmp(a.data(), b.data(), kBytes) != 0) printf("MISMATCH between the two results\n");
    printf("16 MiB nus->hus: zu_cv_w_cookie %.3f ms, plain loop %.3f ms\n", zu, plain);
    printf("ratio zu_cv/plain: %.2f\n", zu / plain);
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs after the framework has shut down, so its lines follow the regular report.
    print_ratio();
    return 0;
}
