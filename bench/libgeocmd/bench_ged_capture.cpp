// png of 10^5 drawn segments at size 1024 beside the floor: the same segments, already in
// pixel coordinates, drawn into the same canvas by a plain line loop and written with the same
// libpng settings (no filter, compression level 9). A third run times the libpng encoding of
// the canvas alone, the work that any writer of these records must do.

#include <benchmark/benchmark.h>
#include <dbwrite/wdb.h>
#include <geocmd/display_list.h>
#include <geocmd/ged.h>
#include <png.h>
#include <stdio.h>
#include <tracer/db.h>
#include <tracer/plot.h>
#include <tracer/wdb.h>
#include <unistd.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/vls.h>
#include <zv/view.h>
#include <zv/vlist.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "ratio_reporter.h"

namespace {

constexpr int kSegments = 100000;
constexpr int kSize = 1024;

// State shared by the three runs and by main: the open database, the output path that each run
// overwrites, and the segments, stored flat with four floats each, so segment k starts at seg[4 *
// k].
struct Setup {
    std::string dir, db, out;
    struct ged *gedp = nullptr;
    std::vector<float> seg;  // x0 y0 x1 y1 in view coordinates, -1..1
};

// Built on the first call and kept in a function static, so the command and the floor draw the
// same segments and later calls cost almost nothing.
Setup &setup() {
    static Setup s = [] {
        Setup st;
        char tmpl[] = "/tmp/bench_ged_capture_XXXXXX";
        st.dir = mkdtemp(tmpl);
        st.db = st.dir + "/capture.g";
        st.out = st.dir + "/out.png";
        struct rt_wdb *w = wdb_fopen(st.db.c_str());
        db_close(w->wdb_dbip);
        st.gedp = ged_open("db", st.db.c_str(), 1);
        struct zview *v = st.gedp->ged_current_view;
        // Identity rotation and centre with scale 1 and size 2 make view coordinates equal model
        // coordinates, so a point stored in seg can also serve as a model point at z = 0. The
        // derived values follow from these fields, hence zv_update comes last.
        MAT_IDN(v->gv_rotation);
        MAT_IDN(v->gv_center);
        v->gv_scale = 1.0;
        v->gv_size = 2.0;
        v->gv_isize = 0.5;
        v->gv_perspective = 0;
        zv_update(v);
        // The fixed seed gives the same segments in each process, which keeps timings comparable
        // between runs.
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        struct zu_list head;
        ZU_LIST_INIT(&head);
        for (int k = 0; k < kSegments; k++) {
            const float x0 = u(rng), y0 = u(rng), x1 = u(rng), y1 = u(rng);
            st.seg.insert(st.seg.end(), {x0, y0, x1, y1});
            const point_t a = {x0, y0, 0}, b = {x1, y1, 0};
            zv_vlist_append(&rt_vlfree, &head, a, ZV_VLIST_LINE_MOVE);
            zv_vlist_append(&rt_vlfree, &head, b, ZV_VLIST_LINE_DRAW);
        }
        // The colour is the same red that the floor's loops write as {255, 0, 0}.
        invent_solid(st.gedp, "_segments", &head, 0xff0000, 1, 1.0, 0, 0);
        zv_vlist_cleanup(&head);
        return st;
    }();
    return s;
}

// The floor's line loop: the same integer walk, nothing else.
void plain_line(unsigned char **rows, int x0, int y0, int x1, int y1, const unsigned char *c) {
    // Ordering the ends by y leaves dy at zero or more, so the walk only ever steps y upwards and
    // just x needs a sign.
    if (y1 < y0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const int dx = x1 - x0, dy = y1 - y0;
    const int xs = dx > 0 ? 1 : dx < 0 ? -1 : 0;
    const int adx = dx < 0 ? -dx : dx;
    const int major = adx > dy ? adx : dy, minor = adx > dy ? dy : adx;
    // A negative err means the next step also moves along the minor axis. From (0,0) to (4,2),
    // major is 4, minor 2 and err starts at 0; it then alternates between -2 and 0, giving (0,0),
    // (1,0), (2,1), (3,1), (4,2).
    int err = major / 2 - minor, x = x0, y = y0;
    // The exit test follows the write, so major + 1 pixels are set and a segment of zero length
    // still marks one.
    for (int n = major;; n--) {
        // There is no clipping here: callers must pass x and y within 0..kSize.
        unsigned char *p = rows[y] + 3 * x;
        p[0] = c[0], p[1] = c[1], p[2] = c[2];
        if (n == 0) break;
        if (adx > dy) {
            if (err < 0)
                err += major - minor, y++;
            else
                err -= minor;
            x += xs;
        } else {
            if (err < 0)
                err += major - minor, x += xs;
            else
                err -= minor;
            y++;
        }
    }
}

// Takes kSize row pointers, top row first, and reads kSize pixels from each, so the canvas's extra
// last column and its row 0 stay out of the image.
void write_png(const std::string &path, unsigned char **image) {
    FILE *fp = fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, fp);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, kSize, kSize, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_gAMA(png, info, 1.0);
    png_write_info(png, info);
    png_write_image(png, image);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    fclose(fp);
}

// A white canvas one pixel larger than the image each way, because view coordinate 1.0 maps to
// pixel 1024. The pointer tables refer into bytes, so a copied Canvas would still point at the
// original's pixels.
struct Canvas {
    std::vector<unsigned char> bytes;
    std::vector<unsigned char *> rows, image;
    Canvas()
        : bytes(size_t(3) * (kSize + 1) * (kSize + 1), 255), rows(kSize + 1), image(kSize + 1) {
        for (int j = 0; j <= kSize; j++) {
            rows[j] = bytes.data() + size_t(3) * (kSize + 1) * j;
            // The image table runs backwards, since y grows upwards in the view while PNG stores
            // the top row first: image[0] is canvas row 1024.
            image[j] = bytes.data() + size_t(3) * (kSize + 1) * (kSize - j);
        }
    }
};

void BM_Png(benchmark::State &state) {
    Setup &s = setup();
    std::string size = std::to_string(kSize);
    const char *argv[] = {"png", "-s", size.c_str(), s.out.c_str(), nullptr};
    for (auto _ : state) {
        if (vud_odov(s.gedp, 4, argv) != 0) state.SkipWithError("png failed");
    }
    state.SetItemsProcessed(state.iterations() * kSegments);
}

void BM_PngFloor(benchmark::State &state) {
    Setup &s = setup();
    const unsigned char red[3] = {255, 0, 0};
    const int half = kSize / 2;
    for (auto _ : state) {
        // A new canvas for each iteration puts allocation and clearing to white inside the floor's
        // time.
        Canvas c;
        for (int k = 0; k < kSegments; k++) {
            const float *q = &s.seg[4 * k];
            // Maps -1..1 to 0..1024: -1 gives 0, 0.5 gives 768 and 1 gives 1024.
            plain_line(c.rows.data(), int(q[0] * half + half), int(q[1] * half + half),
                       int(q[2] * half + half), int(q[3] * half + half), red);
        }
        write_png(s.out, c.image.data());
    }
    state.SetItemsProcessed(state.iterations() * kSegments);
}

// The encoding alone, of a canvas drawn once beforehand.
void BM_PngEncodeOnly(benchmark::State &state) {
    Setup &s = setup();
    Canvas c;
    const unsigned char red[3] = {255, 0, 0};
    const int half = kSize / 2;
    for (int k = 0; k < kSegments; k++) {
        const float *q = &s.seg[4 * k];
        plain_line(c.rows.data(), int(q[0] * half + half), int(q[1] * half + half),
                   int(q[2] * half + half), int(q[3] * half + half), red);
    }
    for (auto _ : state) write_png(s.out, c.image.data());
}

// The iteration count and the real-time flag become part of the reported names, which main looks
// up, so a change here needs the same change there.
BENCHMARK(BM_Png)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PngFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PngEncodeOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char **argv) {
    zu_log_add_hook([](void *, void *) -> int { return 0; }, nullptr);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.real_time("BM_Png/iterations:3/real_time");
    const double floor = reporter.real_time("BM_PngFloor/iterations:3/real_time");
    const double enc = reporter.real_time("BM_PngEncodeOnly/iterations:3/real_time");
    // Times are in milliseconds, so dividing by 1e3 gives seconds: 50 ms would print as 2000000
    // segments/s. The test also prevents a division by zero.
    if (ours > 0 && floor > 0)
        printf(
            "png %.0f segments/s  floor %.0f segments/s  ours/floor %.2fx (target <= 1.2)  "
            "encoding alone %.1f ms\n",
            kSegments / (ours / 1e3), kSegments / (floor / 1e3), ours / floor, enc);
    Setup &s = setup();
    {
        const char *zap[] = {"zap", nullptr};
        vud_odov(s.gedp, 1, zap);
    }
    ged_close(s.gedp);
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing at exit.
    std::filesystem::remove_all(s.dir, ec);
    return 0;
}
