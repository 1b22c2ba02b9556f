// The display back-end "plot": what is drawn on it is written as a UNIX-plot (plot3) stream to
// a file or into a pipe to a filter program. Its vector-list walker is the PostScript
// back-end's; the matrices and the pen are kept per display.

#include <display/dm.h>
#include <tcl.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/vls.h>
#include <zv/plot3.h>
#include <zv/vlist.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "interp_result.h"
#include "output_slots.h"
#include "vlist_walk.h"

namespace {

// One record per display, reached through dmp->i->backend_vars. plot_open allocates it
// zero-filled, so an option that was not given reads as 0 and up_fp stays null until the target is
// open.
struct plot_vars {
    FILE *up_fp;
    // Stdio buffer of up_fp. It lives inside the record, so the stream has to be closed before the
    // record is freed.
    char ttybuf[1024];
    int floating;
    int grid;
    int is_3D;
    int is_pipe;
    // Holds the file name, or the shell command without its leading bar.
    struct zu_vls vls;
    dm_out::WalkState walk;
};

// new_display takes the display names from this counter. A failed open uses up numbers too,
// because the display is made before the arguments are read.
int plot_count = 0;

// Gives null for a null display, for one without an implementation and for one without a record,
// so callers need a single test.
plot_vars *pv(struct dm *dmp) {
    return dmp && dmp->i ? static_cast<plot_vars *>(dmp->i->backend_vars) : nullptr;
}
FILE *out(struct dm *dmp) {
    plot_vars *p = pv(dmp);
    return p ? p->up_fp : nullptr;
}

// Maps -1..1 to -2047..2047, just inside the -2048..2048 space that plot_open declares. For
// example, 0.25 gives 511.75, which is written as 511.
int dev(double v) { return dm_out::to_int(v * 2047.0); }

// Serves plot_close and the failed opens, where up_fp may still be null. The stream goes first
// because its buffer is in the record, then the record, and last the dm_impl through which the
// record was found.
void free_display(struct dm *dmp) {
    if (plot_vars *p = pv(dmp)) {
        if (p->up_fp) {
            std::fflush(p->up_fp);
            // pclose also waits for the filter to exit, so the filter has finished when plot_close
            // returns.
            if (p->is_pipe)
                pclose(p->up_fp);
            else
                std::fclose(p->up_fp);
        }
        zu_vls_free(&p->vls);
        zu_free(p, "plot_vars");
    }
    dm_out::free_display(dmp);
}

int plot_close(struct dm *dmp) {
    if (!dmp) return 1;
    free_display(dmp);
    return 0;
}

int plot_drawEnd(struct dm *dmp) {
    FILE *fp = out(dmp);
    if (!fp) return 1;
    plot3_pl_flush(fp);
    plot3_pl_erase(fp);
    // The plot3 commands may still sit in the stdio buffer; flushing here lets a filter see the
    // finished frame at once.
    std::fflush(fp);
    return 0;
}

int plot_loadMatrix(struct dm *dmp, fastf_t *mat, int) {
    plot_vars *p = pv(dmp);
    if (!p || !mat) return 1;
    MAT_COPY(p->walk.mod_mat, mat);
    MAT_COPY(p->walk.cur_mat, mat);
    return 0;
}

int plot_drawString2D(struct dm *dmp, const char *str, fastf_t x, fastf_t y, int size, int) {
    FILE *fp = out(dmp);
    // A negative size is refused; any other size has no effect on the output.
    if (!fp || !str || size < 0) return 1;
    plot3_pl_move(fp, dev(x), dev(y));
    plot3_pl_label(fp, str);
    return 0;
}

int plot_drawLine2D(struct dm *dmp, fastf_t x1, fastf_t y1, fastf_t x2, fastf_t y2) {
    FILE *fp = out(dmp);
    if (!fp) return 1;
    // Each line begins with its own move, so it does not depend on where an earlier call left the
    // pen.
    plot3_pl_move(fp, dev(x1), dev(y1));
    plot3_pl_cont(fp, dev(x2), dev(y2));
    return 0;
}

int plot_drawPoint2D(struct dm *dmp, fastf_t x, fastf_t y) { return plot_drawLine2D(dmp, x, y, x, y); }

int plot_drawVList(struct dm *dmp, struct zv_vlist *vp) {
    plot_vars *p = pv(dmp);
    if (!p || !p->up_fp || !vp) return 1;
    auto *head = reinterpret_cast<struct zu_list *>(vp);
    if (p->floating) {
        // Floating mode hands the list over as it is: neither the loaded matrix nor the clip box
        // is applied.
        zv_vlist_to_uplot(p->up_fp, head);
        return 0;
    }
    FILE *fp = p->up_fp;
    // The walker calls the lambda with the two ends of each line to write. A walk that writes
    // nothing, for instance because all of it was clipped away, is reported as 1.
    const bool wrote = dm_out::walk(dmp, &p->walk, head, dm_out::DisplayBlock::kPlot,
                                    [&](const point_t a, const point_t b) {
                                        if (p->is_3D)
                                            plot3_pl_3line(fp, dev(a[0]), dev(a[1]), dev(a[2]),
                                                           dev(b[0]), dev(b[1]), dev(b[2]));
                                        else
                                            plot3_pl_line(fp, dev(a[0]), dev(a[1]), dev(b[0]),
                                                          dev(b[1]));
                                    });
    return wrote ? 0 : 1;
}

int plot_setFGColor(struct dm *dmp, unsigned char r, unsigned char g, unsigned char b, int strict,
                    fastf_t transparency) {
    if (!dmp) return dm_out::warn_null_fg(r, g, b, strict, transparency);
    // Without an open stream the colour is dropped and the call still succeeds; strict and
    // transparency matter to the null warning alone.
    if (FILE *fp = out(dmp)) plot3_pl_color(fp, r, g, b);
    return 0;
}

int plot_setLineAttr(struct dm *dmp, int width, int style) {
    if (!dmp) return 1;
    dmp->i->linewidth = width;
    dmp->i->linestyle = style;
    // Style 1 is dot-dashed and every other value is solid. The width is recorded in the display
    // but never reaches the stream.
    if (FILE *fp = out(dmp)) plot3_pl_linmod(fp, style == 1 ? "dotdashed" : "solid");
    return 0;
}

int plot_setWinBounds(struct dm *dmp, fastf_t *w) {
    if (!dmp || !w) return 1;
    dm_out::set_win_bounds(dmp, w, dm_out::mvars(dmp)->zclip);
    return 0;
}

struct Names {
    static constexpr const char *kSetZClip = "plot_setZClip", *kGetZClip = "plot_getZClip",
                                *kSetBound = "plot_setBound", *kGetBound = "plot_getBound",
                                *kSetBoundFlag = "plot_setBoundFlag",
                                *kGetBoundFlag = "plot_getBoundFlag";
};

// Flushes the stream and says so in the interpreter's result.
void flushed(struct dm *dmp) {
    if (FILE *fp = out(dmp)) std::fflush(fp);
    dm_out::append_result(static_cast<Tcl_Interp *>(dmp->i->interp), "flushed\n");
}

// Declared ahead because make_template stores its address, while its body needs plot_impl, which
// make_template builds.
struct dm *plot_open(void *ctx, void *interp, int argc, const char **argv);

dm_impl make_template() {
    dm_impl d = dm_out::base_template<Names>();
    d.open = plot_open;
    d.close = plot_close;
    d.drawEnd = plot_drawEnd;
    d.loadMatrix = plot_loadMatrix;
    d.drawString2D = plot_drawString2D;
    d.drawLine2D = plot_drawLine2D;
    d.drawPoint2D = plot_drawPoint2D;
    d.drawVList = plot_drawVList;
    // Hidden-line drawing uses the same walker call, so no hidden lines are removed.
    d.drawVListHiddenLine = plot_drawVList;
    d.draw = dm_out::draw<plot_drawVList>;
    d.setFGColor = plot_setFGColor;
    d.setLineAttr = plot_setLineAttr;
    d.setWinBounds = plot_setWinBounds;
    d.dm_debug = [](struct dm *dmp, int lvl) {
        if (!dmp) return 1;
        dmp->i->debug = lvl;
        flushed(dmp);
        return 0;
    };
    d.dm_logfile = [](struct dm *dmp, const char *name) {
        if (!dmp) return 1;
        zu_vls_sprintf(&dmp->i->logfile, "%s", name ? name : "");
        flushed(dmp);
        return 0;
    };
    d.name = "plot";
    d.lname = "Screen to UNIX-Plot";
    return d;
}

// new_display copies this template into each display, so a setting changed on one display does not
// reach the others.
dm_impl plot_impl = make_template();
struct dm dm_plot = {DM_MAGIC, &plot_impl, 0};
const struct dm_plugin plugin = {DM_API, &dm_plot};

struct dm *plot_open(void *, void *interp_v, int argc, const char **argv) {
    auto *interp = static_cast<Tcl_Interp *>(interp_v);
    if (!interp) return nullptr;
    struct dm *dmp = dm_out::new_display(plot_impl, interp, "plot", &plot_count);
    auto *p = static_cast<plot_vars *>(zu_calloc(1, sizeof(plot_vars), "plot_vars"));
    dmp->i->backend_vars = p;
    // Must precede the option loop, since every failure there goes through free_display, which
    // frees this string.
    zu_vls_init(&p->vls);
    dm_out::OutputMVars *m = dm_out::mvars(dmp);
    // Messages collect here and reach the interpreter when the object is destroyed, so failed
    // opens report theirs as well.
    dm_out::InterpResult res(interp);
    p->is_3D = 1;

    bool target = false;
    // argv[0] is the display's name and is skipped. The first argument without a dash is the
    // target and ends the loop, so options after a file name are not read. Of -2 and -3 the later
    // one wins.
    for (int k = 1; k < argc && argv[k] && !target; k++) {
        const char *a = argv[k];
        if (a[0] == '-') {
            if (std::strcmp(a, "-2") == 0) {
                p->is_3D = 0;
            } else if (std::strcmp(a, "-3") == 0) {
                p->is_3D = 1;
            } else if (std::strcmp(a, "-z") == 0 || std::strcmp(a, "-Z") == 0) {
                res.append("Clipped in Z to viewing cube\n");
                m->zclip = 1;
            } else if (std::strcmp(a, "-f") == 0) {
                p->floating = 1;
            } else if (std::strcmp(a, "-g") == 0) {
                p->grid = 1;
            } else {
                res.append("bad PLOT option ", a, "\n");
                free_display(dmp);
                return nullptr;
            }
            continue;
        }
        target = true;
        if (a[0] == '|') {
            // The filter runs through the shell as the user wrote it.
            zu_vls_strcpy(&p->vls, a + 1);
            // The rest of the arguments belong to the command: "|cat", ">", "x" becomes "cat > x".
            for (int j = k + 1; j < argc && argv[j]; j++) zu_vls_printf(&p->vls, " %s", argv[j]);
            // Empties every open output stream first, so that text written earlier comes out ahead
            // of anything the filter prints.
            std::fflush(nullptr);
            p->up_fp = popen(zu_vls_addr(&p->vls), "w");
            if (!p->up_fp) {
                std::perror(zu_vls_addr(&p->vls));
                free_display(dmp);
                return nullptr;
            }
            p->is_pipe = 1;
            res.append("piped to ", zu_vls_addr(&p->vls), "\n");
        } else {
            zu_vls_strcpy(&p->vls, a);
            p->up_fp = std::fopen(a, "wb");
            if (!p->up_fp) {
                // The reason goes to standard error, not into the interpreter's result.
                std::perror(a);
                free_display(dmp);
                return nullptr;
            }
            res.append("plot stored in ", a, "\n");
        }
    }
    if (!target) {
        res.append("no filename or filter specified\n");
        free_display(dmp);
        return nullptr;
    }
    // setvbuf has to come before the first output on the stream, hence its place ahead of the
    // space command.
    std::setvbuf(p->up_fp, p->ttybuf, _IOFBF, sizeof(p->ttybuf));
    if (p->is_3D)
        plot3_pl_3space(p->up_fp, -2048, -2048, -2048, 2048, 2048, 2048);
    else
        plot3_pl_space(p->up_fp, -2048, -2048, 2048, 2048);
    dm_out::reset(&p->walk);
    return dmp;
}

}  // namespace

// C linkage and default visibility let a loader find this entry by its plain name; everything else
// here is in the unnamed namespace.
extern "C" __attribute__((visibility("default"))) const struct dm_plugin *dm_plugin_info(void) {
    return &plugin;
}
