// plot: the display list's wireframe as a plot3 stream, to a file or into a filter program:
// projected integer coordinates in a -2048..2047 space, or with -f the model-space vectors.

#include <zn/vmath.h>
#include <zu/vls.h>
#include <zv/plot3.h>
#include <zv/view.h>
#include <zv/vlist.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "../png/capture_walk.h"
#include "ged_checks_private.h"
#include "ged_display_cmds_private.h"
#include "ged_private.h"

namespace {

const char *kUsage = "file [2|3] [f] [g] [z]";

ged_capture::Projection projection;

inline int to_plot(fastf_t v) {
    return static_cast<int>(v * 2047);
}

void set_line_style(FILE *fp, int style, int &current) {
    if (style == current) return;
    plot3_pl_linmod(fp, style ? "dotdashed" : "solid");
    current = style;
}

void write_integer_plot(struct ged *gedp, FILE *fp, bool three_d, bool clip_z) {
    static const fastf_t clip_min_z[3] = {-1.0, -1.0, -1.0};
    static const fastf_t clip_max_z[3] = {1.0, 1.0, 1.0};
    static const fastf_t clip_min[3] = {-1.0, -1.0, -1e20};
    static const fastf_t clip_max[3] = {1.0, 1.0, 1e20};
    if (three_d)
        plot3_pl_3space(fp, -2048, -2048, -2048, 2047, 2047, 2047);
    else
        plot3_pl_space(fp, -2048, -2048, 2047, 2047);
    plot3_pl_erase(fp);
    plot3_pl_linmod(fp, "solid");
    int current_style = 0;
    const unsigned char *colour = nullptr;
    mat_t m;
    ged_capture::capture_matrix(gedp->ged_current_view, m, false);
    ged_capture::walk_display_list(
        gedp->i->ged_gdp->gd_headDisplay, m, false, projection, clip_z ? clip_min_z : clip_min,
        clip_z ? clip_max_z : clip_max,
        [&](struct zv_scene_obj *s) {
            set_line_style(fp, s->line_style, current_style);
            colour = s->color;
        },
        [&](const fastf_t *a, const fastf_t *b) {
            if (three_d) {
                plot3_pl_color(fp, colour[0], colour[1], colour[2]);
                plot3_pl_3line(fp, to_plot(a[X]), to_plot(a[Y]), to_plot(a[Z]), to_plot(b[X]),
                               to_plot(b[Y]), to_plot(b[Z]));
            } else {
                plot3_pl_line(fp, to_plot(a[X]), to_plot(a[Y]), to_plot(b[X]), to_plot(b[Y]));
            }
        });
}

void write_float_plot(struct ged *gedp, FILE *fp) {
    struct zview *v = gedp->ged_current_view;
    // The view's centre in model space is the negated translation of its centre matrix.
    const point_t centre = {-v->gv_center[3], -v->gv_center[7], -v->gv_center[11]};
    plot3_pd_3space(fp, centre[X] - v->gv_scale, centre[Y] - v->gv_scale, centre[Z] - v->gv_scale,
                    centre[X] + v->gv_scale, centre[Y] + v->gv_scale, centre[Z] + v->gv_scale);
    plot3_pl_linmod(fp, "solid");
    int current_style = 0;
    struct zu_list *hdl = gedp->i->ged_gdp->gd_headDisplay;
    for (struct zu_list *dp = hdl->forw; dp != hdl; dp = dp->forw) {
        auto *gdlp = reinterpret_cast<struct display_list *>(dp);
        struct zu_list *sh = &gdlp->dl_head_scene_obj;
        for (struct zu_list *sp = sh->forw; sp != sh; sp = sp->forw) {
            auto *s = reinterpret_cast<struct zv_scene_obj *>(sp);
            plot3_pl_color(fp, s->color[0], s->color[1], s->color[2]);
            set_line_style(fp, s->line_style, current_style);
            zv_vlist_to_uplot(fp, &s->vlist);
        }
    }
}

}  // namespace

int ged_plot_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_context(gedp) != GED_OK) return GED_ERROR;
    if (_ged_check_drawable(gedp) != GED_OK) return GED_ERROR;
    if (_ged_check_view(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1 || !argv) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], kUsage);
        return GED_HELP;
    }

    bool three_d = true, floating = false, clip_z = false;
    int k = 1;
    for (; k < argc && argv[k][0] == '-'; k++) {
        switch (argv[k][1]) {
            case '2':
                three_d = false;
                break;
            case '3':
                three_d = true;
                break;
            case 'z':
            case 'Z':
                clip_z = true;
                zu_vls_printf(gedp->ged_result, "%s: Clipped in Z to viewing cube\n", argv[0]);
                break;
            case 'f':
                floating = true;
                break;
            case 'g':
                zu_vls_printf(gedp->ged_result, "%s: grid unimplemented\n", argv[0]);
                break;
            default:
                zu_vls_printf(gedp->ged_result, "%s: bad PLOT option %s\n", argv[0], argv[k]);
                break;
        }
    }
    if (k >= argc) {
        zu_vls_printf(gedp->ged_result, "%s: no filename or filter specified\n", argv[0]);
        return GED_ERROR;
    }

    FILE *fp = nullptr;
    bool piped = false;
    if (argv[k][0] == '|') {
        // The filter is the user's own shell command: running it is what they asked for.
        std::string command = argv[k] + 1;
        for (int w = k + 1; w < argc; w++) {
            command += " ";
            command += argv[w];
        }
        fp = popen(command.c_str(), "w");
        if (!fp) {
            std::perror(command.c_str());
            return GED_ERROR;
        }
        piped = true;
        zu_vls_printf(gedp->ged_result, "piped to %s\n", command.c_str());
    } else {
        fp = std::fopen(argv[k], "wb");
        if (!fp) {
            std::perror(argv[k]);
            return GED_ERROR;
        }
        zu_vls_printf(gedp->ged_result, "plot stored in %s\n", argv[k]);
    }

    if (floating)
        write_float_plot(gedp, fp);
    else
        write_integer_plot(gedp, fp, three_d, clip_z);

    if (piped)
        pclose(fp);
    else
        std::fclose(fp);
    return GED_OK;
}
