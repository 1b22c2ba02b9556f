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
#include "vlist_walk.h"

namespace {

struct plot_vars {
    FILE *up_fp;
    char ttybuf[1024];
    int floating;
    int grid;
    int is_3D;
    int is_pipe;
    struct zu_vls vls;
    dm_out::WalkState walk;
};

struct plot_mvars {
    int zclip;
    double bound;
    int boundFlag;
};

int plot_count = 0;

plot_vars *pv(struct dm *dmp) {
    return dmp && dmp->i ? static_cast<plot_vars *>(dmp->i->backend_vars) : nullptr;
}
plot_mvars *mv(struct dm *dmp) { return static_cast<plot_mvars *>(dmp->i->m_vars); }
FILE *out(struct dm *dmp) {
    plot_vars *p = pv(dmp);
    return p ? p->up_fp : nullptr;
}

int dev(double v) { return dm_out::to_int(v * 2047.0); }

void free_display(struct dm *dmp) {
    dm_impl *d = dmp->i;
    if (plot_vars *p = pv(dmp)) {
        if (p->up_fp) {
            std::fflush(p->up_fp);
            if (p->is_pipe)
                pclose(p->up_fp);
            else
                std::fclose(p->up_fp);
        }
        zu_vls_free(&p->vls);
        zu_free(p, "plot_vars");
    }
    if (d->m_vars) zu_free(d->m_vars, "plot_mvars");
    zu_vls_free(&d->pathname);
    zu_vls_free(&d->tkname);
    zu_vls_free(&d->dname);
    zu_vls_free(&d->logfile);
    zu_free(d, "dm_impl (plot)");
    dmp->magic = 0;
    zu_free(dmp, "dm (plot)");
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
    if (!fp || !str || size < 0) return 1;
    plot3_pl_move(fp, dev(x), dev(y));
    plot3_pl_label(fp, str);
    return 0;
}

int plot_drawLine2D(struct dm *dmp, fastf_t x1, fastf_t y1, fastf_t x2, fastf_t y2) {
    FILE *fp = out(dmp);
    if (!fp) return 1;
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
        zv_vlist_to_uplot(p->up_fp, head);
        return 0;
    }
    FILE *fp = p->up_fp;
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

int plot_draw(struct dm *dmp, struct zv_vlist *(*callback)(void *), void *data) {
    if (callback) {
        if (!data) return 1;
        callback(data);
        return 0;
    }
    if (data) plot_drawVList(dmp, static_cast<struct zv_vlist *>(data));
    return 0;
}

int plot_setFGColor(struct dm *dmp, unsigned char r, unsigned char g, unsigned char b, int strict,
                    fastf_t transparency) {
    if (!dmp) {
        zu_log("WARNING: NULL display (r/g/b => %d/%d/%d; strict => %d; transparency => %f)\n", r,
               g, b, strict, transparency);
        return 1;
    }
    if (FILE *fp = out(dmp)) plot3_pl_color(fp, r, g, b);
    return 0;
}

int plot_setBGColor(struct dm *dmp, unsigned char r, unsigned char g, unsigned char b,
                    unsigned char r2, unsigned char g2, unsigned char b2) {
    if (dmp) return 0;
    zu_log("WARNING: Null display (r/g/b==%d/%d/%d, color2==%d/%d/%d)\n", r, g, b, r2, g2, b2);
    return 1;
}

int plot_setLineAttr(struct dm *dmp, int width, int style) {
    if (!dmp) return 1;
    dmp->i->linewidth = width;
    dmp->i->linestyle = style;
    if (FILE *fp = out(dmp)) plot3_pl_linmod(fp, style == 1 ? "dotdashed" : "solid");
    return 0;
}

int plot_setWinBounds(struct dm *dmp, fastf_t *w) {
    if (!dmp || !w) return 1;
    dm_out::set_win_bounds(dmp, w, mv(dmp)->zclip);
    return 0;
}

void trace(struct dm *dmp, const char *name) {
    if (dmp->i->debug) zu_log("%s", name);
}

int plot_setZClip(struct dm *dmp, int z) {
    if (!dmp) return 1;
    trace(dmp, "plot_setZClip");
    mv(dmp)->zclip = z;
    return 0;
}
int plot_getZClip(struct dm *dmp) {
    if (!dmp) return 0;
    trace(dmp, "plot_getZClip");
    return mv(dmp)->zclip;
}
int plot_setBound(struct dm *dmp, fastf_t b) {
    if (!dmp) return 1;
    trace(dmp, "plot_setBound");
    mv(dmp)->bound = b;
    return 0;
}
fastf_t plot_getBound(struct dm *dmp) {
    if (!dmp) return 0.0;
    trace(dmp, "plot_getBound");
    return mv(dmp)->bound;
}
int plot_setBoundFlag(struct dm *dmp, int f) {
    if (!dmp) return 1;
    trace(dmp, "plot_setBoundFlag");
    mv(dmp)->boundFlag = f;
    return 0;
}
int plot_getBoundFlag(struct dm *dmp) {
    if (!dmp) return 0;
    trace(dmp, "plot_getBoundFlag");
    return mv(dmp)->boundFlag;
}

// Flushes the stream and says so in the interpreter's result.
void flushed(struct dm *dmp) {
    if (FILE *fp = out(dmp)) std::fflush(fp);
    dm_out::append_result(static_cast<Tcl_Interp *>(dmp->i->interp), "flushed\n");
}

const struct zu_structparse plot_vparse[] = {
    {"%g", 1, "bound", offsetof(plot_mvars, bound), dm_generic_hook, nullptr, nullptr},
    {"%d", 1, "useBound", offsetof(plot_mvars, boundFlag), dm_generic_hook, nullptr, nullptr},
    {"%d", 1, "zclip", offsetof(plot_mvars, zclip), dm_generic_hook, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
};

struct dm *plot_open(void *ctx, void *interp, int argc, const char **argv);

dm_impl make_template() {
    dm_impl d = *dm_null.i;  // the slots this back-end leaves to the null display
    d.open = plot_open;
    d.close = plot_close;
    d.viable = [](const char *) { return 1; };
    d.drawBegin = [](struct dm *dmp) { return dmp ? 0 : 1; };
    d.drawEnd = plot_drawEnd;
    d.hud_begin = [](struct dm *dmp) { return dmp ? 0 : 1; };
    d.hud_end = [](struct dm *dmp) { return dmp ? 0 : 1; };
    d.loadMatrix = plot_loadMatrix;
    d.drawString2D = plot_drawString2D;
    d.drawLine2D = plot_drawLine2D;
    d.drawLine3D = [](struct dm *dmp, const fastf_t *, const fastf_t *) { return dmp ? 0 : 1; };
    d.drawLines3D = [](struct dm *dmp, int n, const point_t *pts, int) {
        return !dmp || !pts || n < 0 ? 1 : 0;
    };
    d.drawPoint2D = plot_drawPoint2D;
    d.drawVList = plot_drawVList;
    d.drawVListHiddenLine = plot_drawVList;
    d.draw_data_axes = nullptr;
    d.draw = plot_draw;
    d.setFGColor = plot_setFGColor;
    d.setBGColor = plot_setBGColor;
    d.setLineAttr = plot_setLineAttr;
    d.setWinBounds = plot_setWinBounds;
    d.setZClip = plot_setZClip;
    d.getZClip = plot_getZClip;
    d.setBound = plot_setBound;
    d.getBound = plot_getBound;
    d.setBoundFlag = plot_setBoundFlag;
    d.getBoundFlag = plot_getBoundFlag;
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
    d.draw_display_list = nullptr;
    d.get_internal = nullptr;
    d.put_internal = nullptr;
    d.geometry_request = nullptr;
    d.internal_var = nullptr;
    d.write_image = nullptr;
    d.flush = nullptr;
    d.sync = nullptr;
    d.event_cmp = nullptr;
    d.fogHint = nullptr;
    d.share_dlist = nullptr;

    d.name = "plot";
    d.lname = "Screen to UNIX-Plot";
    d.graphical = 0;
    d.graphics_system = nullptr;
    d.top = 0;
    d.aspect = 1.0;
    d.clear_buffer_after = 0;
    for (int k = 0; k < 3; k++) d.clipmin[k] = d.clipmax[k] = 0.0;
    d.vparse = plot_vparse;
    return d;
}

dm_impl plot_impl = make_template();
struct dm dm_plot = {DM_MAGIC, &plot_impl, 0};
const struct dm_plugin plugin = {DM_API, &dm_plot};

struct dm *plot_open(void *, void *interp_v, int argc, const char **argv) {
    auto *interp = static_cast<Tcl_Interp *>(interp_v);
    if (!interp) return nullptr;
    auto *dmp = static_cast<struct dm *>(zu_calloc(1, sizeof(struct dm), "dm (plot)"));
    auto *d = static_cast<dm_impl *>(zu_calloc(1, sizeof(dm_impl), "dm_impl (plot)"));
    *d = plot_impl;
    dmp->magic = DM_MAGIC;
    dmp->i = d;
    d->interp = interp;
    zu_vls_init(&d->pathname);
    zu_vls_init(&d->tkname);
    zu_vls_init(&d->dname);
    zu_vls_init(&d->logfile);
    auto *p = static_cast<plot_vars *>(zu_calloc(1, sizeof(plot_vars), "plot_vars"));
    d->backend_vars = p;
    zu_vls_init(&p->vls);
    auto *m = static_cast<plot_mvars *>(zu_calloc(1, sizeof(plot_mvars), "plot_mvars"));
    d->m_vars = m;
    m->zclip = 0;
    m->bound = 1000.0;
    m->boundFlag = 1;
    dm_out::InterpResult res(interp);
    zu_vls_sprintf(&d->pathname, ".dm_plot%d", plot_count++);
    zu_vls_sprintf(&d->tkname, "dm_plot%d", plot_count++);
    p->is_3D = 1;

    bool target = false;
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
            for (int j = k + 1; j < argc && argv[j]; j++) zu_vls_printf(&p->vls, " %s", argv[j]);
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
    std::setvbuf(p->up_fp, p->ttybuf, _IOFBF, sizeof(p->ttybuf));
    if (p->is_3D)
        plot3_pl_3space(p->up_fp, -2048, -2048, -2048, 2048, 2048, 2048);
    else
        plot3_pl_space(p->up_fp, -2048, -2048, 2048, 2048);
    dm_out::reset(&p->walk);
    return dmp;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const struct dm_plugin *dm_plugin_info(void) {
    return &plugin;
}
