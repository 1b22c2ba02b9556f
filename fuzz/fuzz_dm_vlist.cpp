// Feeds vector lists of any command codes (0 to 20) and coordinates, with any matrix,
// perspective value and window bounds, through the PostScript and plot walkers into memory
// streams, through the "ps" and "plot" displays opened with arbitrary option words, and
// through the fast wireframe rasteriser into a 64 x 48 buffer.
//
// Input: a flags byte, a word count (up to 8), the words (a length byte and the bytes each),
// then 16 doubles of the matrix, the perspective value, 6 window bounds, the view scale, the
// aspect, then commands of one code byte and three doubles each until the input ends.
#include <display/dm.h>
#include <display/dm_gl.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tcl.h>
#include <zu/list.h>
#include <zv/vlist.h>

#include <string>
#include <vector>

#include "fuzz_input.h"
#include "vlist_walk.h"

namespace {

struct Reader {
    const uint8_t *p;
    size_t n;
    bool byte(uint8_t *out) {
        if (!n) return false;
        *out = *p++;
        n--;
        return true;
    }
    double real() {
        double v = 0.0;
        if (n >= sizeof(double)) {
            memcpy(&v, p, sizeof(double));
            p += sizeof(double);
            n -= sizeof(double);
        } else {
            n = 0;
        }
        return v;
    }
};

Tcl_Interp *interp() {
    static Tcl_Interp *in = Tcl_CreateInterp();
    return in;
}

// The null display carries the clip box and perspective the walkers read.
struct dm *null_display() {
    static struct dm *d = dm_open(nullptr, nullptr, "nu", 0, nullptr);
    return d;
}

void walk_into_memory(struct zu_list *head, const mat_t m, dm_out::DisplayBlock kind) {
    char *buf = nullptr;
    size_t len = 0;
    FILE *fp = open_memstream(&buf, &len);
    if (!fp) abort();
    dm_out::WalkState w;
    dm_out::reset(&w);
    MAT_COPY(w.mod_mat, m);
    MAT_COPY(w.cur_mat, m);
    dm_out::walk(null_display(), &w, head, kind, [&](const point_t a, const point_t b) {
        fprintf(fp, "newpath %d %d moveto %d %d lineto stroke\n", dm_out::to_int(a[0] * 2047 + 2048),
                dm_out::to_int(a[1] * 2047 + 2048), dm_out::to_int(b[0] * 2047 + 2048),
                dm_out::to_int(b[1] * 2047 + 2048));
    });
    fclose(fp);
    free(buf);
}

void through_display(const char *type, const std::vector<std::string> &words, struct zu_list *head,
                     mat_t m, double persp, fastf_t *bounds) {
    std::vector<const char *> argv{type};
    for (const std::string &w : words) argv.push_back(w.c_str());
    argv.push_back("/dev/null");
    Tcl_ResetResult(interp());
    struct dm *d = dm_open(nullptr, interp(), type, static_cast<int>(argv.size()), argv.data());
    if (!d) return;
    dm_set_win_bounds(d, bounds);
    dm_set_perspective(d, persp);
    dm_loadmatrix(d, m, 0);
    dm_draw_vlist(d, reinterpret_cast<struct zv_vlist *>(head));
    dm_draw_line_2d(d, m[0], m[1], m[2], m[3]);
    dm_draw_string_2d(d, "t", m[4], m[5], 1, 0);
    dm_draw_end(d);
    dm_close(d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    Reader r{data, size};
    uint8_t flags = 0, nwords = 0;
    if (!r.byte(&flags) || !r.byte(&nwords)) return 0;
    std::vector<std::string> words;
    for (int k = 0; k < nwords % 9; k++) {
        uint8_t len = 0;
        if (!r.byte(&len)) break;
        std::string w(reinterpret_cast<const char *>(r.p), std::min<size_t>(len % 16, r.n));
        r.p += w.size();
        r.n -= w.size();
        w = w.c_str();  // up to its first zero byte
        // Only option words: anything else would name a file or a filter to run.
        words.push_back(!w.empty() && w[0] == '-' ? w : std::string("/dev/null"));
    }
    mat_t m;
    for (int k = 0; k < 16; k++) m[k] = r.real();
    const double persp = r.real();
    fastf_t bounds[6];
    for (double &b : bounds) b = r.real();
    const double scale = r.real();
    const double aspect = r.real();

    struct zu_list free_list, head;
    ZU_LIST_INIT(&free_list);
    ZU_LIST_INIT(&head);
    size_t count = 0;
    uint8_t cmd = 0;
    while (count < 4096 && r.byte(&cmd)) {
        point_t p = {r.real(), r.real(), r.real()};
        zv_vlist_append(&free_list, &head, p, cmd % 21);
        count++;
    }

    struct dm *nd = null_display();
    dm_set_perspective(nd, persp);
    const fastf_t *cmin = bounds, *cmax = bounds + 3;
    for (int k = 0; k < 3; k++) {
        dm_get_clipmin(nd)[k] = flags & 1 ? cmin[k] : -1.0;
        dm_get_clipmax(nd)[k] = flags & 1 ? cmax[k] : 1.0;
    }
    walk_into_memory(&head, m, dm_out::DisplayBlock::kPostScript);
    walk_into_memory(&head, m, dm_out::DisplayBlock::kPlot);
    if (flags & 2) through_display("ps", words, &head, m, persp, bounds);
    if (flags & 4) through_display("plot", words, &head, m, persp, bounds);

    static unsigned char pixels[64 * 48 * 4];
    const unsigned char fg[3] = {255, 255, 0};
    gl_fast_wireframe(&head, m, aspect, scale, flags & 8 ? 1 : 0, pixels, 64, 48, fg);

    zv_vlist_cleanup(&head);
    zv_vlist_cleanup(&free_list);
    return 0;
}
