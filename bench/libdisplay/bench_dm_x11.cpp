// The plain X11 back-end on virtual X servers, side by side with raw Xlib: "/dev/X" repainting
// a 1024 x 1024 picture on a 24-bit TrueColor screen and, dithered, on an 8-bit PseudoColor
// screen, beside XPutImage of a prepared image of that size into a window of the same visual;
// and the "X" display drawing 10^6 segments from a vector list beside XDrawSegments of the same
// segments in batches of 1024 into a pixmap. Every iteration ends with XSync, so the server has
// drawn when the clock stops. Prints megapixels/s and segments/s, ours/peer time ratios against
// the targets (1.5 TrueColor, 3 dithered, 1.2 segments), and the floors: the conversion of the
// picture alone (no server), and the walk of the vector list with its projection alone.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <display/dm.h>
#include <display/fb.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zv/vlist.h>

#include "ratio_reporter.h"
#include "tk_session.h"
#include "x24_private.h"
#include "xvfb.h"

namespace {

// Side of the square picture in pixels. The server screen, the framebuffer, the raw window, the
// pixmap and the item counts must all agree with it.
constexpr int kSide = 1024;
constexpr int kSegments = 1000000;
// Google Benchmark appends these settings to a registered name, so "ours/repaint24" is reported as
// "ours/repaint24/iterations:5/repeats:3/real_time". The suffix has to change together with
// Iterations, Repetitions and UseRealTime in main, or the lookups for the final table match no
// run.
constexpr const char *kRunSuffix = "/iterations:5/repeats:3/real_time";

using backend_test::TkSession;
using backend_test::Xvfb;

// A server of one depth with a "/dev/X" framebuffer and a raw window of the same visual.
struct Screen {
    std::unique_ptr<Xvfb> server;
    struct fb *fb = nullptr;
    Display *dpy = nullptr;  // the peer's own connection
    Window win = 0;
    XImage *img = nullptr;   // the peer's prepared picture
    std::vector<unsigned char> rgb;
};

// Builds a Screen that is never deleted, so references to it stay valid until the process ends. A
// missing server or framebuffer ends the program, since no ratio could be formed without them.
Screen *open_screen(int depth, const char *device) {
    auto *s = new Screen;
    Xvfb::Options o;
    // Larger than kSide both ways, so a 1024 x 1024 window at the origin fits on the screen whole
    // and no part of the peer's picture falls outside it.
    o.width = 1280;
    o.height = 1100;
    o.depth = depth;
    o.glx = false;
    s->server = std::make_unique<Xvfb>(o);
    if (!s->server->ok()) {
        fprintf(stderr, "no Xvfb: %s\n", s->server->why().c_str());
        exit(1);
    }
    // The device string names no server, so DISPLAY has to be set before fb_open. Each call
    // overwrites it: once the 8-bit screen is open, code that needs the 24-bit one must name that
    // server itself, as lines() does for its Tk session.
    setenv("DISPLAY", s->server->name().c_str(), 1);
    s->fb = fb_open(device, kSide, kSide);
    if (!s->fb) {
        fprintf(stderr, "no %s framebuffer\n", device);
        exit(1);
    }
    // The fixed seed repeats the same noise in each run. The generator goes on to fill the peer's
    // image further down, so the two pictures differ in content but are both noise.
    std::mt19937 rng(11);
    s->rgb.resize(3 * static_cast<size_t>(kSide) * kSide);
    for (auto &c : s->rgb) c = static_cast<unsigned char>(rng());
    fb_writerect(s->fb, 0, 0, kSide, kSide, s->rgb.data());

    s->dpy = XOpenDisplay(s->server->name().c_str());
    const int scr = DefaultScreen(s->dpy);
    XVisualInfo vi;
    XMatchVisualInfo(s->dpy, scr, depth, depth == 8 ? PseudoColor : TrueColor, &vi);
    // A window whose visual differs from its parent's needs its own colormap and an explicit
    // border pixel. With the inherited defaults the X server can refuse the window with BadMatch.
    XSetWindowAttributes a{};
    a.colormap = XCreateColormap(s->dpy, RootWindow(s->dpy, scr), vi.visual, AllocNone);
    a.background_pixel = 0;
    a.border_pixel = 0;
    s->win = XCreateWindow(s->dpy, RootWindow(s->dpy, scr), 0, 0, kSide, kSide, 0, vi.depth, InputOutput,
                           vi.visual, CWColormap | CWBackPixel | CWBorderPixel, &a);
    XMapRaised(s->dpy, s->win);
    // Zero for the last argument lets Xlib work out the row length, and the data pointer stays
    // null until that is known. With 32 bits per pixel a row takes 4096 bytes and the image 4 MiB;
    // at depth 8 it is 1024 bytes and 1 MiB.
    s->img = XCreateImage(s->dpy, vi.visual, static_cast<unsigned>(vi.depth), ZPixmap, 0, nullptr, kSide, kSide,
                          depth == 8 ? 8 : 32, 0);
    const size_t bytes = static_cast<size_t>(s->img->bytes_per_line) * kSide;
    s->img->data = static_cast<char *>(std::malloc(bytes));
    for (size_t k = 0; k < bytes; k++) s->img->data[k] = static_cast<char>(rng());
    // Makes the server finish creating and mapping the window now, so that this work does not land
    // in the first timed XPutImage.
    XSync(s->dpy, False);
    return s;
}

Screen &truecolor() {
    static Screen *s = open_screen(24, "/dev/XT");
    return *s;
}
Screen &pseudocolor() {
    static Screen *s = open_screen(8, "/dev/XPt");
    return *s;
}

void ours_repaint(benchmark::State &state, Screen &s) {
    auto *xi = static_cast<xinfo *>(s.fb->i->private_data);
    for (auto _ : state) {
        fb_refresh(s.fb, 0, 0, kSide, kSide);
        XSync(xi->xi_display, False);
    }
    // Items are pixels: five iterations give 5 x 1,048,576 = 5,242,880.
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

void peer_put(benchmark::State &state, Screen &s) {
    for (auto _ : state) {
        XPutImage(s.dpy, s.win, DefaultGC(s.dpy, DefaultScreen(s.dpy)), s.img, 0, 0, 0, 0, kSide, kSide);
        XSync(s.dpy, False);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

// The conversion of the picture into the framebuffer's client image, without the server.
void floor_convert(benchmark::State &state, Screen &s) {
    auto *xi = static_cast<xinfo *>(s.fb->i->private_data);
    for (auto _ : state) x24::blit(xi, 1, 1, 0, 0, kSide, kSide, 0);
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

// The table in main holds plain function pointers, so each wrapper fixes the screen for a shared
// body.
void BM_ours_repaint24(benchmark::State &st) { ours_repaint(st, truecolor()); }
void BM_peer_put24(benchmark::State &st) { peer_put(st, truecolor()); }
void BM_floor_convert24(benchmark::State &st) { floor_convert(st, truecolor()); }
void BM_ours_repaint8(benchmark::State &st) { ours_repaint(st, pseudocolor()); }
void BM_peer_put8(benchmark::State &st) { peer_put(st, pseudocolor()); }
void BM_floor_convert8(benchmark::State &st) { floor_convert(st, pseudocolor()); }

// ---- Segments ----

struct Lines {
    std::unique_ptr<TkSession> tk;
    struct dm *display = nullptr;
    struct zu_list free_list;
    struct zu_list head;
    // The peer's segments, already projected to pixels, so its loop does no arithmetic on
    // coordinates.
    std::vector<XSegment> segs;
    // Borrowed from the 24-bit Screen, together with the window that the pixmap is created from.
    Display *dpy = nullptr;
    Pixmap pix = 0;
    GC gc = nullptr;
};

Lines &lines() {
    // Runs once, on the first call. main makes that call before the benchmarks start, which keeps
    // the building of a million segments out of the timings.
    static Lines *l = [] {
        auto *ln = new Lines;
        Screen &s = truecolor();
        ln->tk = std::make_unique<TkSession>(s.server->name());
        if (!ln->tk->ok()) {
            fprintf(stderr, "Tk does not start: %s\n", ln->tk->why().c_str());
            exit(1);
        }
        const char *argv[] = {"X", "-s", "1024", nullptr};
        ln->display = dm_open(nullptr, ln->tk->interp, "X", 3, argv);
        if (!ln->display) {
            fprintf(stderr, "no X display: %s\n", dm_init_msgs());
            exit(1);
        }
        // Events are handled and the window configured before the size is read below, because each
        // peer coordinate is scaled by that width and height.
        ln->tk->update();
        dm_configure_win(ln->display, 1);
        ZU_LIST_INIT(&ln->free_list);
        ZU_LIST_INIT(&ln->head);
        std::mt19937 rng(7);
        // Starts lie within 0.95 of the centre and ends at most 0.02 further, so all points stay
        // inside -0.97..0.97 and no segment crosses the edge of the -1..1 view. At a width of
        // 1024, 0.02 is about 10 pixels.
        std::uniform_real_distribution<double> u(-0.95, 0.95), len(-0.02, 0.02);
        const int w = dm_get_width(ln->display), h = dm_get_height(ln->display);
        ln->segs.reserve(kSegments);
        for (int k = 0; k < kSegments; k++) {
            point_t a = {u(rng), u(rng), 0}, b = {a[0] + len(rng), a[1] + len(rng), 0};
            // Each segment takes two records, a move and a draw, so the list holds 2,000,000
            // points.
            zv_vlist_append(&ln->free_list, &ln->head, a, ZV_VLIST_LINE_MOVE);
            zv_vlist_append(&ln->free_list, &ln->head, b, ZV_VLIST_LINE_DRAW);
            // Maps -1..1 to pixels, with rows growing downwards. For a size of 1024, x = 0.5 gives
            // (0.249878 + 0.5) * 1024 = 767.9, cut to column 767, and y = 0.5 gives row 256.
            auto col = [w](double x) { return static_cast<short>((x * 2047.0 / 4096.0 + 0.5) * w); };
            auto row = [h](double y) { return static_cast<short>((0.5 - y * 2047.0 / 4096.0) * h); };
            ln->segs.push_back({col(a[0]), row(a[1]), col(b[0]), row(b[1])});
        }
        ln->dpy = s.dpy;
        ln->pix = XCreatePixmap(s.dpy, s.win, kSide, kSide, 24);
        ln->gc = XCreateGC(s.dpy, ln->pix, 0, nullptr);
        XSetForeground(s.dpy, ln->gc, 0xFFFF00);
        mat_t idn;
        MAT_IDN(idn);
        // The peer's coordinates were computed without a matrix, so the display needs the identity
        // for both sides to draw the same segments.
        dm_loadmatrix(ln->display, idn, 0);
        dm_set_fg(ln->display, 255, 255, 0, 1, 1.0);
        return ln;
    }();
    return *l;
}

void BM_ours_segments(benchmark::State &state) {
    Lines &l = lines();
    for (auto _ : state) {
        // The list head stands in for a chunk here: it carries links but no points of its own.
        dm_draw_vlist(l.display, reinterpret_cast<struct zv_vlist *>(&l.head));
        l.display->i->sync(l.display);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSegments);
}

void BM_peer_segments(benchmark::State &state) {
    Lines &l = lines();
    for (auto _ : state) {
        // 1,000,000 segments make 976 full batches and a last one of 576, which the min keeps from
        // reading past the end of the vector.
        for (size_t k = 0; k < l.segs.size(); k += 1024)
            XDrawSegments(l.dpy, l.pix, l.gc, &l.segs[k], static_cast<int>(std::min<size_t>(1024, l.segs.size() - k)));
        XSync(l.dpy, False);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSegments);
}

// The walk of the chunks with the projection of every point and its pixel conversion, which
// the vector-list records leave no way around, without the server.
void BM_floor_segments(benchmark::State &state) {
    Lines &l = lines();
    const int w = dm_get_width(l.display), h = dm_get_height(l.display);
    mat_t m;
    MAT_IDN(m);
    for (auto _ : state) {
        long sum = 0;
        // The list is circular: the walk starts after the head, which has no points, and ends on
        // coming back to it. An empty list gives no steps.
        for (struct zu_list *q = l.head.forw; q != &l.head; q = q->forw) {
            auto *tvp = reinterpret_cast<struct zv_vlist *>(q);
            for (size_t k = 0; k < tvp->nused; k++) {
                const fastf_t *p = tvp->pt[k];
                const double w = m[12] * p[0] + m[13] * p[1] + m[14] * p[2] + m[15];
                double x = (m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3]) * 2047.0;
                double y = (m[4] * p[0] + m[5] * p[1] + m[6] * p[2] + m[7]) * 2047.0;
                if (w != 1.0 && w != 0.0) {
                    x /= w;
                    y /= w;
                }
                sum += static_cast<short>((x / 4096.0 + 0.5) * w) + static_cast<short>((0.5 - y / 4096.0) * h);
            }
        }
        // Uses the sum, so that the compiler cannot drop the whole walk as dead code.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSegments);
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    // All set-up comes before the first run, so server starts are not timed and a failure ends the
    // program early. lines() draws on the 24-bit screen's server and connection.
    truecolor();
    pseudocolor();
    lines();
    // These names are also lookup keys: the rows further down repeat them letter for letter.
    const struct {
        const char *name;
        void (*fn)(benchmark::State &);
    } benches[] = {{"ours/repaint24", BM_ours_repaint24}, {"peer/put24", BM_peer_put24},
                   {"floor/convert24", BM_floor_convert24}, {"ours/repaint8", BM_ours_repaint8},
                   {"peer/put8", BM_peer_put8},          {"floor/convert8", BM_floor_convert8},
                   {"ours/segments", BM_ours_segments},  {"peer/segments", BM_peer_segments},
                   {"floor/segments", BM_floor_segments}};
    for (const auto &b : benches)
        benchmark::RegisterBenchmark(b.name, b.fn)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5)
            ->Repetitions(3)
            ->UseRealTime()
            ->ReportAggregatesOnly(false);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    printf("\n%-10s %10s %16s %10s %8s %10s\n", "path", "ms", "rate", "ours/peer", "target", "floor/peer");
    const struct {
        const char *label;
        const char *ours;
        const char *peer;
        const char *floor;
        double target;
        // Work per iteration in the row's own unit: 1.048576 for megapixels, 1,000,000 for
        // segments. At 4 ms a picture gives 1.048576 / 0.004 = 262.1 Mpixel/s.
        double items;
        const char *unit;
    } rows[] = {{"TrueColor", "ours/repaint24", "peer/put24", "floor/convert24", 1.5, 1.0 * kSide * kSide / 1e6, "Mpixel/s"},
                {"dithered", "ours/repaint8", "peer/put8", "floor/convert8", 3.0, 1.0 * kSide * kSide / 1e6, "Mpixel/s"},
                {"segments", "ours/segments", "peer/segments", "floor/segments", 1.2, 1.0 * kSegments, "segments/s"}};
    for (const auto &r : rows) {
        const double o = reporter.real_time(std::string(r.ours) + kRunSuffix);
        const double p = reporter.real_time(std::string(r.peer) + kRunSuffix);
        const double f = reporter.real_time(std::string(r.floor) + kRunSuffix);
        // A time that is not positive prints as a zero rate or ratio instead of being divided by.
        printf("%-10s %10.2f %11.1f %-4s %9.2fx %7.2fx %9.2fx\n", r.label, o, o > 0 ? r.items / (o / 1e3) : 0.0,
               r.unit, p > 0 ? o / p : 0.0, r.target, p > 0 ? f / p : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}
