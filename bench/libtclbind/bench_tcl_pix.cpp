// PIX images in Tk photos on a 4096 x 4096 picture under a virtual X server: writing and
// reading through the binding's PIX photo format beside Tk's own PPM format on the same photo
// in the same run. Prints ours/peer time ratios against the target (1.2 each way) and the
// floors: writing or reading the same bytes with one fwrite or fread, over the peer's time.
#include <benchmark/benchmark.h>
#include <tcl.h>
#include <tk.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <tclbind/tclbind.h>

#include "ratio_reporter.h"
#include "tk_session.h"
#include "xvfb.h"

namespace {

constexpr int kSide = 4096;
// The cast comes first so that the whole product is computed as size_t; it is 50331648 bytes.
constexpr size_t kBytes = size_t(kSide) * kSide * 3;
// Must agree with the iterations, repetitions and real-time setting in main, since the library
// builds them into the names looked up after the run.
constexpr const char *kRunSuffix = "/iterations:3/repeats:3/real_time";

backend_test::TkSession *tk = nullptr;

// The process id keeps the files of simultaneous runs apart.
std::string scratch(const char *name) {
    return std::string("/tmp/bench_tcl_pix_") + std::to_string(getpid()) + "_" + name;
}
const std::string pix = scratch("p.pix"), ppm = scratch("p.ppm"), raw = scratch("raw.bin");

// Stops the program on a Tcl error, so a failed command never enters the timings. tk must be set
// before the first call.
void eval(const std::string &s) {
    if (Tcl_Eval(tk->interp, s.c_str()) != TCL_OK) {
        std::fprintf(stderr, "%s: %s\n", s.c_str(), Tcl_GetStringResult(tk->interp));
        std::exit(1);
    }
}

// Creates the source photo and writes both files once. The read benchmarks thus have their input
// even when a filter leaves out the write benchmarks.
void make_photo() {
    Tk_PhotoHandle h;
    eval("image create photo src -width 4096 -height 4096");
    h = Tk_FindPhoto(tk->interp, "src");
    std::vector<unsigned char> rgb(kBytes);
    // Multiplying and shifting gives varied but repeatable bytes; the first three are 0, 187 and
    // 119.
    for (size_t i = 0; i < kBytes; i++) rgb[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
    Tk_PhotoImageBlock b{rgb.data(), kSide, kSide, kSide * 3, 3, {0, 1, 2, 0}};
    // Tk copies the pixels into the photo, so rgb may go away when the function returns.
    Tk_PhotoPutBlock(tk->interp, h, &b, 0, 0, kSide, kSide, TK_PHOTO_COMPOSITE_SET);
    eval("src write " + pix + " -format pix");
    eval("src write " + ppm + " -format ppm");
}

void BM_write(benchmark::State &state, const std::string &file, const char *fmt) {
    for (auto _ : state) eval("src write " + file + " -format " + fmt);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
// Deleting the photo is part of the timed work, and both formats pay for it. It makes every
// iteration create dst anew.
void BM_read(benchmark::State &state, const std::string &file, const char *fmt) {
    for (auto _ : state) {
        eval("image create photo dst -file " + file + " -format " + fmt);
        eval("image delete dst");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
void BM_ours_write(benchmark::State &s) { BM_write(s, pix, "pix"); }
void BM_peer_write(benchmark::State &s) { BM_write(s, ppm, "ppm"); }
// The picture size is spelled out in the format string, as in make_photo's image command, so both
// must change together with kSide.
void BM_ours_read(benchmark::State &s) { BM_read(s, pix, "pix-w4096-n4096"); }
void BM_peer_read(benchmark::State &s) { BM_read(s, ppm, "ppm"); }

void BM_floor_write(benchmark::State &state) {
    std::vector<unsigned char> buf(kBytes, 7);
    for (auto _ : state) {
        FILE *fp = std::fopen(raw.c_str(), "wb");
        std::fwrite(buf.data(), 1, buf.size(), fp);
        std::fclose(fp);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
void BM_floor_read(benchmark::State &state) {
    std::vector<unsigned char> buf(kBytes);
    for (auto _ : state) {
        // Reads the PIX file itself, which make_photo has to have written before the benchmarks
        // run.
        FILE *fp = std::fopen(pix.c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(buf.data(), 1, buf.size(), fp));
        std::fclose(fp);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    backend_test::Xvfb::Options opt;
    opt.glx = false;
    backend_test::Xvfb server(opt);
    if (!server.ok()) {
        std::fprintf(stderr, "no virtual X server: %s\n", server.why().c_str());
        return 1;
    }
    tk = new backend_test::TkSession(server.name());
    if (!tk->ok()) {
        std::fprintf(stderr, "Tk does not start: %s\n", tk->why().c_str());
        return 1;
    }
    // The format must be registered before make_photo, which already writes a file with it.
    Tk_CreatePhotoImageFormat(&tkImgFmtPIX);
    make_photo();
    // The part before the slash is the side and the part after it the transfer; the table below
    // rebuilds the same names.
    const struct {
        const char *name;
        void (*fn)(benchmark::State &);
    } benches[] = {{"ours/write", BM_ours_write}, {"peer/write", BM_peer_write}, {"floor/write", BM_floor_write},
                   {"ours/read", BM_ours_read},   {"peer/read", BM_peer_read},   {"floor/read", BM_floor_read}};
    for (const auto &b : benches)
        benchmark::RegisterBenchmark(b.name, b.fn)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3)
            ->Repetitions(3)
            ->UseRealTime()
            ->ReportAggregatesOnly(false);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-8s %10s %10s %10s %8s %8s %10s\n", "transfer", "ours ms", "peer ms", "ours/peer", "target",
                "floor", "ours MB/s");
    for (const char *r : {"write", "read"}) {
        // Looks up names such as ours/write/iterations:3/repeats:3/real_time.
        const double o = reporter.real_time(std::string("ours/") + r + kRunSuffix);
        const double p = reporter.real_time(std::string("peer/") + r + kRunSuffix);
        const double f = reporter.real_time(std::string("floor/") + r + kRunSuffix);
        // Times are in milliseconds, so 50.33 MB in 100 ms prints as 503.3 MB/s. A time that is
        // not positive gives 0 instead of a division by zero.
        std::printf("%-8s %10.1f %10.1f %9.2fx %7.2fx %7.2fx %10.1f\n", r, o, p, p > 0 ? o / p : 0.0, 1.2,
                    p > 0 ? f / p : 0.0, o > 0 ? kBytes / 1e6 / (o / 1e3) : 0.0);
    }
    // The Tk session is closed while its X server still runs, because server is only destroyed
    // when main returns.
    delete tk;
    unlink(pix.c_str());
    unlink(ppm.c_str());
    unlink(raw.c_str());
    benchmark::Shutdown();
    return 0;
}
