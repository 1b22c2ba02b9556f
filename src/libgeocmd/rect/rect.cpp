// The rect command: the interactive rectangle of the current view, its zoom and its ray trace.

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include <zn/vmath.h>
#include <zu/vls.h>
#include <zv/view.h>

#include "../ged_checks_private.h"
#include "../ged_private.h"
#include "../ged_view_cmds_private.h"

namespace {

void rect_help(struct ged *gedp, const char *name) {
    zu_vls_printf(gedp->ged_result, "Usage: %s\n", name);
    zu_vls_printf(gedp->ged_result,
                  " rect vname bg [r g b]\t\tset or get the background color\n"
                  " rect vname color [r g b]\tset or get the color\n"
                  " rect vname cdim w h\t\tset or get the canvas dimension\n"
                  " rect vname dim\tw h\t\tset or get the rectangle dimension\n"
                  " rect vname draw [0|1]\t\tset or get the draw parameter\n"
                  " rect vname help\t\tprints this help message\n"
                  " rect vname lstyle [0|1]\tset or get the line style, 0 - solid, 1 - dashed\n"
                  " rect vname lwidth w\t\tset or get the line width\n"
                  " rect vname pos\tx y\t\tset or get the rectangle position\n"
                  " rect vname rt port\t\trender the geometry within the rectangular area\n"
                  " rect vname vars\t\tprint a list of all variables (i.e. var = val)\n"
                  " rect vname zoom\t\tzoom view to tangle position\n");
}

// The view rectangle derived from position, dimension and canvas size.
void rect_derive(zv_interactive_rect_state *r) {
    if (r->cdim[0] == 0 || r->cdim[1] == 0 || r->aspect == 0) return;
    r->x = 2.0 * ((double)r->pos[0] / r->cdim[0] - 0.5);
    r->y = 2.0 * (0.5 - (double)(r->cdim[1] - r->pos[1]) / r->cdim[1]) / r->aspect;
    r->width = 2.0 * r->dim[0] / r->cdim[0];
    r->height = 2.0 * r->dim[1] / r->cdim[0];
}

int rect_zoom(struct ged *gedp, zv_interactive_rect_state *r) {
    struct zview *v = gedp->ged_current_view;
    if (!v) {
        zu_vls_printf(gedp->ged_result, "A view does not exist.");
        return GED_ERROR;
    }
    if (fabs(r->width) < SMALL_FASTF && fabs(r->height) < SMALL_FASTF) return GED_OK;
    // Match the canvas aspect.
    if (fabs(r->width) >= fabs(r->height)) {
        const double h = fabs(r->width) / r->aspect;
        r->height = r->height < 0 ? -h : h;
    } else {
        const double w = fabs(r->height) * r->aspect;
        r->width = r->width < 0 ? -w : w;
    }
    const double s =
        fabs(r->width) >= fabs(r->height) ? fabs(r->width) / 2.0 : fabs(r->height) / 2.0 * r->aspect;
    if (s <= SMALL_FASTF) return GED_OK;
    // The rectangle's centre, at the depth of the view centre, becomes the new centre.
    point_t c, centre_view, p, m;
    MAT_DELTAS_GET(c, v->gv_center);
    VSCALE(c, c, -1.0);
    MAT4X3PNT(centre_view, v->gv_model2view, c);
    VSET(p, r->x + r->width / 2.0, r->y + r->height / 2.0, centre_view[2]);
    MAT4X3PNT(m, v->gv_view2model, p);
    MAT_DELTAS(v->gv_center, -m[0], -m[1], -m[2]);
    v->gv_scale *= s;
    v->gv_size = 2.0 * v->gv_scale;
    v->gv_isize = 1.0 / v->gv_size;
    zv_update(v);
    return GED_OK;
}

int rect_rt(struct ged *gedp, zv_interactive_rect_state *r, int port) {
    if (fabs(r->width) < SMALL_FASTF && fabs(r->height) < SMALL_FASTF) return GED_OK;
    if (port < 0) {
        zu_vls_printf(gedp->ged_result, "rect_rt: invalid port number - %d\n", port);
        return GED_ERROR;
    }
    int xmin = r->pos[0], ymin = r->pos[1];
    int xmax = r->pos[0] + r->dim[0], ymax = r->pos[1] + r->dim[1];
    if (xmin > xmax) std::swap(xmin, xmax);
    if (ymin > ymax) std::swap(ymin, ymax);
    char w[32], n[32], asp[64], fport[32], win[128], bg[64];
    snprintf(w, sizeof(w), "%d", r->cdim[0]);
    snprintf(n, sizeof(n), "%d", r->cdim[1]);
    snprintf(asp, sizeof(asp), "%lf", r->aspect);
    snprintf(fport, sizeof(fport), "%d", port);
    snprintf(win, sizeof(win), "%d, %d, %d, %d", xmin, ymin, xmax, ymax);
    snprintf(bg, sizeof(bg), "%d/%d/%d", r->bg[0], r->bg[1], r->bg[2]);
    const char *av[] = {"rt", "-w", w, "-n", n, "-V", asp, "-F", fport, "-j", win, "-C", bg,
                        nullptr};
    return vud_odov(gedp, 13, av);
}

}  // namespace

int ged_rect_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_context(gedp) != GED_OK) return GED_ERROR;
    if (_ged_check_view(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    const char *name = argv[0];
    if (argc < 2 || argc > 5) {
        rect_help(gedp, name);
        return GED_ERROR;
    }
    const int nvals = argc - 2;
    int val[3] = {0, 0, 0};
    for (int k = 0; k < nvals; k++) {
        double d;
        if (!_ged_view_read_double(argv[2 + k], &d) || !(fabs(d) < 2147483647.0)) {
            rect_help(gedp, name);
            return GED_ERROR;
        }
        val[k] = (int)d;  // toward zero
    }
    struct zview *v = gedp->ged_current_view;
    zv_interactive_rect_state *r = &v->gv_settings->irect;
    const std::string sub = argv[1];
    struct zu_vls *out = gedp->ged_result;

    auto pair_cmd = [&](int *target, const char *what, bool derive) {
        if (nvals == 0) {
            zu_vls_printf(out, "%d %d", target[0], target[1]);
            return GED_OK;
        }
        if (nvals != 2) {
            zu_vls_printf(out, "The '%s %s' command requires 0 or 2 arguments\n", name, what);
            return GED_ERROR;
        }
        target[0] = val[0];
        target[1] = val[1];
        if (derive) rect_derive(r);
        return GED_OK;
    };
    auto triple_cmd = [&](int *target, const char *what) {
        if (nvals == 0) {
            zu_vls_printf(out, "%d %d %d", target[0], target[1], target[2]);
            return GED_OK;
        }
        if (nvals != 3) {
            zu_vls_printf(out, "The '%s %s' command requires 0 or 3 arguments\n", name, what);
            return GED_ERROR;
        }
        for (int k = 0; k < 3; k++) target[k] = val[k];
        return GED_OK;
    };
    auto single_cmd = [&](int *target, const char *what, int value) {
        if (nvals == 0) {
            zu_vls_printf(out, "%d", *target);
            return GED_OK;
        }
        if (nvals != 1) {
            zu_vls_printf(out, "The '%s %s' command accepts 0 or 1 argument\n", name, what);
            return GED_ERROR;
        }
        *target = value;
        return GED_OK;
    };

    if (sub == "bg") return triple_cmd(r->bg, "bg");
    if (sub == "color") return triple_cmd(r->color, "color");
    if (sub == "cdim") {
        if (nvals == 2 && val[1] == 0) {
            // A canvas without height has no aspect; keep the rectangle as it is.
            zu_vls_printf(out, "The '%s cdim' command requires 0 or 2 arguments\n", name);
            return GED_ERROR;
        }
        const int ret = pair_cmd(r->cdim, "cdim", false);
        if (ret == GED_OK && nvals == 2) {
            r->aspect = (double)r->cdim[0] / r->cdim[1];
            rect_derive(r);
        }
        return ret;
    }
    if (sub == "dim") return pair_cmd(r->dim, "dim", true);
    if (sub == "pos") return pair_cmd(r->pos, "pos", true);
    if (sub == "draw") return single_cmd(&r->draw, "draw", val[0] ? 1 : 0);
    if (sub == "lstyle") return single_cmd(&r->line_style, "lstyle", val[0] >= 1 ? 1 : 0);
    if (sub == "lwidth") return single_cmd(&r->line_width, "lwidth", val[0] < 1 ? 0 : val[0]);
    if (sub == "help") {
        rect_help(gedp, name);
        return GED_HELP;
    }
    if (sub == "rt") {
        if (nvals != 1) {
            zu_vls_printf(out, "The '%s rt' command accepts 1 argument\n", name);
            return GED_ERROR;
        }
        return rect_rt(gedp, r, val[0]);
    }
    if (sub == "vars") {
        zu_vls_printf(out, "bg = %d %d %d\n", r->bg[0], r->bg[1], r->bg[2]);
        zu_vls_printf(out, "cdim = %d %d\n", r->cdim[0], r->cdim[1]);
        zu_vls_printf(out, "color = %d %d %d\n", r->color[0], r->color[1], r->color[2]);
        zu_vls_printf(out, "dim = %d %d\n", r->dim[0], r->dim[1]);
        zu_vls_printf(out, "draw = %d\n", r->draw);
        zu_vls_printf(out, "lstyle = %d\n", r->line_style);
        zu_vls_printf(out, "lwidth = %d\n", r->line_width);
        zu_vls_printf(out, "pos = %d %d\n", r->pos[0], r->pos[1]);
        return GED_OK;
    }
    if (sub == "zoom") {
        if (nvals != 0) {
            zu_vls_printf(out, "The '%s zoom' command accepts no arguments\n", name);
            return GED_ERROR;
        }
        return rect_zoom(gedp, r);
    }
    zu_vls_printf(out, "%s: unrecognized command '%s'\n", name, argv[1]);
    rect_help(gedp, name);
    return GED_ERROR;
}
