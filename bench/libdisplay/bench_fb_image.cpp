// Image transfer through a framebuffer on a 4096 x 4096 RGB picture: fb_read_png of a PNG file
// onto "/dev/mem" beside libpng's simplified reader (png_image_finish_read) of the same file
// into one buffer, and fb_write_fp of that framebuffer as a pix file beside one fwrite of the
// same bytes. Prints ours/peer time ratios against their targets (1.3 and 1.2) and the floors:
// the work that the framebuffer records leave no way around (the peer's own work plus moving
// the pixels through the framebuffer's read or write slot, scanline by scanline) over the
// peer's time.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include <display/fb.h>
#include <png.h>
#include <zu/vls.h>

#include "ratio_reporter.h"

namespace {

constexpr int kSide = 4096;
constexpr size_t kBytes = size_t(kSide) * kSide * 3;
constexpr const char *kRunSuffix = "/iterations:3/repeats:3/real_time";

std::string scratch(const char *name) {
    return std::string("/tmp/bench_fb_image_") + std::to_string(getpid()) + "_" + name;
}

const std::string &png_path() {
    static const std::string path = scratch("picture.png");
    return path;
}

const std::string &pix_path() {
    static const std::string path = scratch("picture.pix");
    return path;
}

// A rendering-like picture: smooth shading, a chequer and a little noise, written with
// libpng's defaults.
void write_picture() {
    std::vector<uint8_t> bytes(kBytes);
    uint32_t noise = 12345;
    for (int y = 0; y < kSide; y++) {
        for (int x = 0; x < kSide; x++) {
            noise = noise * 1664525u + 1013904223u;
            uint8_t *p = &bytes[(size_t(y) * kSide + x) * 3];
            const int chequer = ((x >> 7) + (y >> 7)) & 1 ? 40 : 0;
            p[0] = uint8_t((x >> 4) + chequer + (noise >> 30));
            p[1] = uint8_t((y >> 4) + chequer);
            p[2] = uint8_t(((x + y) >> 5) + (noise >> 29));
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kSide;
    image.height = kSide;
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, png_path().c_str(), 0, bytes.data(), 0, nullptr)) {
        fprintf(stderr, "cannot write %s: %s\n", png_path().c_str(), image.message);
        exit(1);
    }
}

struct fb *framebuffer() {
    static struct fb *f = fb_open("/dev/mem", kSide, kSide);
    return f;
}

void BM_ours_read_png(benchmark::State &state) {
    struct zu_vls msg = ZU_VLS_EMPTY;
    for (auto _ : state) {
        FILE *fp = fopen(png_path().c_str(), "rb");
        // No gAMA chunk: file gamma 0.5 and screen gamma 2.0 leave the samples as they are.
        if (fb_read_png(framebuffer(), fp, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2.0, &msg) != 0)
            state.SkipWithError(zu_vls_cstr(&msg));
        fclose(fp);
    }
    zu_vls_free(&msg);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void BM_peer_read_png(benchmark::State &state) {
    std::vector<uint8_t> buffer(kBytes);
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, png_path().c_str())) state.SkipWithError("begin");
        image.format = PNG_FORMAT_RGB;
        // Bottom row first, as a framebuffer holds it.
        if (!png_image_finish_read(&image, nullptr, buffer.data(), -int(kSide * 3), nullptr))
            state.SkipWithError("finish");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

// The floor of the read: libpng's row decoding into one buffer, then every row written into
// the framebuffer through its write slot.
void BM_floor_read_png(benchmark::State &state) {
    std::vector<uint8_t> buffer(kBytes);
    std::vector<png_bytep> rows(kSide);
    for (int r = 0; r < kSide; r++) rows[r] = buffer.data() + size_t(kSide - 1 - r) * kSide * 3;
    for (auto _ : state) {
        FILE *fp = fopen(png_path().c_str(), "rb");
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, fp);
        png_read_info(png, info);
        png_read_image(png, rows.data());
        png_read_end(png, info);
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(fp);
        for (int y = 0; y < kSide; y++)
            fb_write(framebuffer(), 0, y, buffer.data() + size_t(y) * kSide * 3, kSide);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void BM_ours_write_fp(benchmark::State &state) {
    for (auto _ : state) {
        FILE *fp = fopen(pix_path().c_str(), "wb");
        fb_write_fp(framebuffer(), fp, kSide, kSide, 0, 0, nullptr);
        fclose(fp);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void BM_peer_write_fp(benchmark::State &state) {
    std::vector<uint8_t> buffer(kBytes);
    fb_readrect(framebuffer(), 0, 0, kSide, kSide, buffer.data());
    for (auto _ : state) {
        FILE *fp = fopen(pix_path().c_str(), "wb");
        fwrite(buffer.data(), 1, buffer.size(), fp);
        fclose(fp);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

// The floor of the write: every row read through the framebuffer's read slot, then one fwrite.
void BM_floor_write_fp(benchmark::State &state) {
    std::vector<uint8_t> buffer(kBytes);
    for (auto _ : state) {
        for (int y = 0; y < kSide; y++)
            fb_read(framebuffer(), 0, y, buffer.data() + size_t(y) * kSide * 3, kSide);
        FILE *fp = fopen(pix_path().c_str(), "wb");
        fwrite(buffer.data(), 1, buffer.size(), fp);
        fclose(fp);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    write_picture();
    const struct {
        const char *name;
        void (*fn)(benchmark::State &);
    } benches[] = {{"ours/read_png", BM_ours_read_png},   {"peer/read_png", BM_peer_read_png},
                   {"floor/read_png", BM_floor_read_png}, {"ours/write_fp", BM_ours_write_fp},
                   {"peer/write_fp", BM_peer_write_fp},   {"floor/write_fp", BM_floor_write_fp}};
    for (const auto &b : benches)
        benchmark::RegisterBenchmark(b.name, b.fn)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3)
            ->Repetitions(3)
            ->UseRealTime()
            ->ReportAggregatesOnly(false);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    printf("\n%-10s %10s %10s %10s %8s %8s\n", "transfer", "ours ms", "peer ms", "ours/peer",
           "target", "floor");
    const struct {
        const char *name;
        double target;
    } rows[] = {{"read_png", 1.3}, {"write_fp", 1.2}};
    for (const auto &r : rows) {
        const double o = reporter.real_time(std::string("ours/") + r.name + kRunSuffix);
        const double p = reporter.real_time(std::string("peer/") + r.name + kRunSuffix);
        const double f = reporter.real_time(std::string("floor/") + r.name + kRunSuffix);
        printf("%-10s %10.1f %10.1f %9.2fx %7.2fx %7.2fx\n", r.name, o, p, p > 0 ? o / p : 0.0,
               r.target, p > 0 ? f / p : 0.0);
    }
    fb_close(framebuffer());
    unlink(png_path().c_str());
    unlink(pix_path().c_str());
    benchmark::Shutdown();
    return 0;
}
