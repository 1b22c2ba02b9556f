// Image operations on large pictures, each beside a peer in the same run: icv_resize bilinear of
// a 4096 x 4096 RGB picture to 1024 x 1024 and back beside MagickCore's ResizeImage with the
// triangle filter on one thread, and icv_rot -f of an 8192 x 8192 one-byte picture (file to
// file) beside netpbm's pamflip -cw (file to file, a child process). Prints megapixels per
// second of input pixels and, for the floor, the time of the unavoidable work alone: for the
// resize the pass over the samples that the image record's doubles impose, for the rotation
// reading and writing the files.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <icv/icv.h>

// clang-format off
#include <magick/MagickCore.h>
// clang-format on

namespace {

constexpr size_t kResizeSide = 4096, kSmallSide = 1024, kRotSide = 8192;

std::string scratch(const char *name) {
    const char *dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/bench_icv_ops_" + std::to_string(getpid()) + "_" + name;
}

std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++) v[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
    return v;
}

void BM_IcvResizeBilinear(benchmark::State &state) {
    const std::vector<uint8_t> bytes = pattern(kResizeSide * kResizeSide * 3);
    icv_image *img = icv_create(kResizeSide, kResizeSide, ICV_COLOR_SPACE_RGB);
    for (size_t i = 0; i < bytes.size(); i++) img->data[i] = bytes[i] / 255.0;
    for (auto _ : state) {
        icv_resize(img, ICV_RESIZE_BINTERP, kSmallSide, kSmallSide, 1);
        icv_resize(img, ICV_RESIZE_BINTERP, kResizeSide, kResizeSide, 1);
        benchmark::DoNotOptimize(img->data);
    }
    state.counters["MP/s"] = benchmark::Counter(double(kResizeSide * kResizeSide) * 2,
                                                benchmark::Counter::kIsIterationInvariantRate);
    icv_destroy(img);
}

void BM_MagickResizeTriangle(benchmark::State &state) {
    MagickCoreGenesis("bench_icv_ops", MagickFalse);
    SetMagickResourceLimit(ThreadResource, 1);
    ExceptionInfo *ex = AcquireExceptionInfo();
    const std::vector<uint8_t> bytes = pattern(kResizeSide * kResizeSide * 3);
    Image *img = ConstituteImage(kResizeSide, kResizeSide, "RGB", CharPixel, bytes.data(), ex);
    if (!img) {
        state.SkipWithError("ConstituteImage failed");
        return;
    }
    for (auto _ : state) {
        Image *small = ResizeImage(img, kSmallSide, kSmallSide, TriangleFilter, 1.0, ex);
        Image *big = ResizeImage(small, kResizeSide, kResizeSide, TriangleFilter, 1.0, ex);
        benchmark::DoNotOptimize(big);
        DestroyImage(small);
        DestroyImage(big);
    }
    state.counters["MP/s"] = benchmark::Counter(double(kResizeSide * kResizeSide) * 2,
                                                benchmark::Counter::kIsIterationInvariantRate);
    DestroyImage(img);
    DestroyExceptionInfo(ex);
    MagickCoreTerminus();
}

// The floor of the record: one read of every input sample and one write of every output
// sample of both passes, in doubles.
void BM_ResizeFloorSamplePasses(benchmark::State &state) {
    std::vector<double> big(kResizeSide * kResizeSide * 3, 0.5), small(kSmallSide * kSmallSide * 3);
    for (auto _ : state) {
        for (size_t i = 0; i < small.size(); i++) small[i] = big[i * 16];
        memcpy(big.data(), small.data(), small.size() * sizeof(double));
        for (size_t i = 0; i < big.size(); i++) big[i] = small[i / 16];
        benchmark::DoNotOptimize(big.data());
    }
    state.counters["MP/s"] = benchmark::Counter(double(kResizeSide * kResizeSide) * 2,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

struct RotFiles {
    std::string pix = scratch("in.pix"), pgm = scratch("in.pgm"), out = scratch("out");
    RotFiles() {
        const std::vector<uint8_t> bytes = pattern(kRotSide * kRotSide);
        FILE *fp = fopen(pix.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), fp);
        fclose(fp);
        fp = fopen(pgm.c_str(), "wb");
        fprintf(fp, "P5\n%zu %zu\n255\n", kRotSide, kRotSide);
        fwrite(bytes.data(), 1, bytes.size(), fp);
        fclose(fp);
    }
    ~RotFiles() {
        remove(pix.c_str());
        remove(pgm.c_str());
        remove(out.c_str());
    }
};

void BM_IcvRotQuarterTurn(benchmark::State &state) {
    RotFiles files;
    const std::string side = std::to_string(kRotSide);
    const char *argv[] = {"icv_rot", "-f", "-s", side.c_str(), "-o", files.out.c_str(),
                          files.pix.c_str()};
    for (auto _ : state)
        if (icv_rot(7, argv) != 0) state.SkipWithError("icv_rot failed");
    state.counters["MP/s"] = benchmark::Counter(double(kRotSide * kRotSide),
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PamflipCw(benchmark::State &state) {
    if (system("command -v pamflip > /dev/null 2>&1") != 0) {
        state.SkipWithError("pamflip (netpbm) is absent");
        return;
    }
    RotFiles files;
    const std::string cmd = "pamflip -cw '" + files.pgm + "' > '" + files.out + "'";
    for (auto _ : state)
        if (system(cmd.c_str()) != 0) state.SkipWithError("pamflip failed");
    state.counters["MP/s"] = benchmark::Counter(double(kRotSide * kRotSide),
                                                benchmark::Counter::kIsIterationInvariantRate);
}

// The floor of the rotation: reading the input file and writing an output file of its size.
void BM_RotFloorFileCopy(benchmark::State &state) {
    RotFiles files;
    std::vector<uint8_t> buf(kRotSide * kRotSide);
    for (auto _ : state) {
        FILE *in = fopen(files.pix.c_str(), "rb");
        const size_t got = fread(buf.data(), 1, buf.size(), in);
        fclose(in);
        FILE *out = fopen(files.out.c_str(), "wb");
        fwrite(buf.data(), 1, got, out);
        fclose(out);
    }
    state.counters["MP/s"] = benchmark::Counter(double(kRotSide * kRotSide),
                                                benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_IcvResizeBilinear)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_MagickResizeTriangle)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_ResizeFloorSamplePasses)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IcvRotQuarterTurn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_PamflipCw)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_RotFloorFileCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
