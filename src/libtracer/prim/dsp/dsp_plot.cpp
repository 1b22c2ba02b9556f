// The wireframe of a displacement map: box outline, the height surface along the border, and a
// reduced grid of interior height lines that leaves areas of zero height empty.

#include <math.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/dsp.h>
#include <zg/tol.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zv/vlist.h>

#include <algorithm>

#include "dsp_private.h"

namespace {

// Appends one command at solid-space (x, y, z).
struct Pen {
    zu_list *vhead;
    const rt_dsp_internal *dsp;
    void cmd(double x, double y, double z, int c) const {
        const point_t s = {x, y, z};
        point_t m;
        MAT4X3PNT(m, dsp->dsp_stom, s);
        zv_vlist_append(&rt_vlfree, vhead, m, c);
    }
    void move(unsigned x, unsigned y, unsigned z) const { cmd(x, y, z, ZV_VLIST_LINE_MOVE); }
    void draw(unsigned x, unsigned y, unsigned z) const { cmd(x, y, z, ZV_VLIST_LINE_DRAW); }
};

// One interior line. Samples are taken at 0, then first, first + step, ... below lim, then at
// lim; at(i) gives the grid point of sample position i and its height.
template <typename At>
void interior_line(const Pen &pen, unsigned first, unsigned step, unsigned lim, At at) {
    bool down = false;
    unsigned px, py, ph;
    at(0u, &px, &py, &ph);
    if (ph != 0) {
        pen.move(px, py, ph);
        down = true;
    }
    auto sample = [&](unsigned i) {
        unsigned x, y, h;
        at(i, &x, &y, &h);
        if (h == 0) {
            if (down) {
                pen.draw(x, y, 0);
                down = false;
            }
        } else if (down) {
            pen.draw(x, y, h);
        } else {
            pen.move(px, py, ph);
            pen.draw(x, y, h);
            down = true;
        }
        px = x, py = y, ph = h;
    };
    for (unsigned i = first; i < lim; i += step) sample(i);
    sample(lim);
}

}  // namespace

namespace dsp {

bool source_at_hand(const rt_dsp_internal *dsp) {
    switch (dsp->dsp_datasrc) {
        case RT_DSP_SRC_V4_FILE:
        case RT_DSP_SRC_FILE:
            if (dsp->dsp_mp) return true;
            zu_log("WARNING: Cannot find data file for displacement map (DSP)\n");
            zu_log("         DSP data file [%s] not found or empty\n", zu_vls_addr(&dsp->dsp_name));
            return false;
        case RT_DSP_SRC_OBJ:
            if (dsp->dsp_bip) {
                RT_CK_DB_INTERNAL(dsp->dsp_bip);
                return true;
            }
            zu_log("WARNING: Cannot find data object for displacement map (DSP)\n");
            zu_log("         DSP data object [%s] not found or empty\n",
                   zu_vls_addr(&dsp->dsp_name));
            return false;
        default:
            return true;
    }
}

}  // namespace dsp

extern "C" int rt_dsp_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                           const struct zg_tess_tol *ttol, const struct zn_tol *,
                           const struct zview *) {
    if (dsp::debugging()) zu_log("rt_dsp_plot()\n");
    ZU_CK_MAGIC(vhead, ZU_LIST_HEAD_MAGIC, "zu_list");
    const rt_dsp_internal *dsp = dsp_usable_internal(ip);
    if (!dsp) return 0;
    if (!dsp::source_at_hand(dsp)) return 0;

    const Pen pen{vhead, dsp};
    const unsigned xlim = dsp->dsp_xcnt - 1, ylim = dsp->dsp_ycnt - 1;
    auto h = [&](unsigned x, unsigned y) { return (unsigned)DSP(dsp, x, y); };

    // Box outline and the four corner posts.
    pen.move(0, 0, 0);
    pen.draw(xlim, 0, 0);
    pen.draw(xlim, ylim, 0);
    pen.draw(0, ylim, 0);
    pen.draw(0, 0, 0);
    pen.draw(0, 0, h(0, 0));
    pen.move(xlim, 0, 0);
    pen.draw(xlim, 0, h(xlim, 0));
    pen.move(xlim, ylim, 0);
    pen.draw(xlim, ylim, h(xlim, ylim));
    pen.move(0, ylim, 0);
    pen.draw(0, ylim, h(0, ylim));

    // The surface along the border.
    for (unsigned y : {0u, ylim}) {
        pen.move(0, y, h(0, y));
        for (unsigned x = 0; x <= xlim; x++) pen.draw(x, y, h(x, y));
    }
    for (unsigned x : {0u, xlim}) {
        pen.move(x, 0, h(x, 0));
        for (unsigned y = 0; y <= ylim; y++) pen.draw(x, y, h(x, y));
    }

    // Spacing of the interior lines.
    long step;
    if (ttol && fabs(ttol->rel) >= 1e-77) {
        const double want = ttol->rel * std::max(dsp->dsp_xcnt, dsp->dsp_ycnt);
        // A step beyond the grid draws no interior line; keep the conversion in range.
        step = want < 1.0 ? 1 : (long)std::min(want, (double)std::max(dsp->dsp_xcnt, dsp->dsp_ycnt));
    } else {
        const long n = 9987 - 2 * ((long)dsp->dsp_xcnt + (long)dsp->dsp_ycnt);
        if (n < 1) return 0;
        step = (long)ceil(sqrt(2.0 * xlim * (double)ylim / n));
    }
    if (step < 2) step = 1;
    const unsigned st = (unsigned)step;
    const unsigned start_x = std::max(st + dsp->dsp_xcnt % st, 2u) / 2;
    const unsigned start_y = std::max(st + dsp->dsp_ycnt % st, 2u) / 2;

    for (unsigned y = start_y; y < ylim; y += st)
        interior_line(pen, start_x, st, xlim, [&](unsigned i, unsigned *px, unsigned *py,
                                                  unsigned *ph) {
            *px = i, *py = y, *ph = h(i, y);
        });
    for (unsigned x = start_x; x < xlim; x += st)
        interior_line(pen, start_y, st, ylim, [&](unsigned i, unsigned *px, unsigned *py,
                                                  unsigned *ph) {
            *px = x, *py = i, *ph = h(x, i);
        });
    return 0;
}
