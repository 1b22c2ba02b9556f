// data_lines and sdata_lines: the two sets of user line segments of the current view (draw
// flag, colour, line width, points) and the view's line-snapping flag.

#include <string.h>

#include <geocmd/view_data.h>
#include <geocmd/ged.h>
#include <zu/cmd.h>
#include <zu/malloc.h>
#include <zu/scan.h>
#include <zu/tcl_list.h>
#include <zu/vls.h>
#include <zv/view.h>

namespace {

struct lines_ctx {
    struct ged *gedp;
    struct zv_data_line_state *set;
};

// One "%d" number of the word; false when it does not read.
bool read_int(const char *word, int *out) { return zu_sscanf(word, "%d", out) == 1; }

int dl_draw(void *ds, int argc, const char **argv) {
    auto *c = static_cast<lines_ctx *>(ds);
    if (argc == 1) {
        zu_vls_printf(c->gedp->ged_result, "%d", c->set->draw);
        return GED_OK;
    }
    int v = 0;
    if (argc != 2 || !read_int(argv[1], &v)) return GED_ERROR;
    c->set->draw = v ? 1 : 0;
    ged_refresh_cb(c->gedp);
    return GED_OK;
}

int dl_color(void *ds, int argc, const char **argv) {
    auto *c = static_cast<lines_ctx *>(ds);
    if (argc == 1) {
        zu_vls_printf(c->gedp->ged_result, "%d %d %d", c->set->color[0], c->set->color[1],
                      c->set->color[2]);
        return GED_OK;
    }
    if (argc != 4) return GED_ERROR;
    int rgb[3];
    for (int k = 0; k < 3; k++)
        if (!read_int(argv[k + 1], &rgb[k]) || rgb[k] < 0 || rgb[k] > 255) return GED_ERROR;
    for (int k = 0; k < 3; k++) c->set->color[k] = rgb[k];
    ged_refresh_cb(c->gedp);
    return GED_OK;
}

int dl_line_width(void *ds, int argc, const char **argv) {
    auto *c = static_cast<lines_ctx *>(ds);
    if (argc == 1) {
        zu_vls_printf(c->gedp->ged_result, "%d", c->set->line_width);
        return GED_OK;
    }
    int v = 0;
    if (argc != 2 || !read_int(argv[1], &v)) return GED_ERROR;
    c->set->line_width = v;
    ged_refresh_cb(c->gedp);
    return GED_OK;
}

int dl_points(void *ds, int argc, const char **argv) {
    auto *c = static_cast<lines_ctx *>(ds);
    struct ged *gedp = c->gedp;
    struct zv_data_line_state *set = c->set;
    if (argc == 1) {
        for (int k = 0; k < set->num_points; k++)
            zu_vls_printf(gedp->ged_result, " {%lf %lf %lf} ", set->points[k][0],
                          set->points[k][1], set->points[k][2]);
        return GED_OK;
    }
    if (argc != 2) return GED_ERROR;
    int ac = 0;
    char **av = nullptr;
    if (zu_argv_from_tcl_list(argv[1], &ac, &av) != 0) {
        zu_vls_printf(gedp->ged_result, "failed to parse list");
        return GED_ERROR;
    }
    if (ac % 2) {
        zu_vls_printf(gedp->ged_result, "%s: must be an even number of points", argv[0]);
        zu_free(av, "av");
        return GED_ERROR;
    }
    if (set->num_points) zu_free(set->points, "data points");
    set->points = nullptr;
    set->num_points = 0;
    if (ac > 0) {
        set->points = static_cast<point_t *>(zu_calloc((size_t)ac, sizeof(point_t), "data points"));
        for (int k = 0; k < ac; k++) {
            double x, y, z;
            if (zu_sscanf(av[k], "%lf %lf %lf", &x, &y, &z) != 3) {
                zu_vls_printf(gedp->ged_result, "bad data point - %s\n", av[k]);
                zu_free(set->points, "data points");
                set->points = nullptr;
                set->num_points = 0;
                ged_refresh_cb(gedp);
                zu_free(av, "av");
                return GED_ERROR;
            }
            set->points[k][0] = x;
            set->points[k][1] = y;
            set->points[k][2] = z;
        }
        set->num_points = ac;
    }
    ged_refresh_cb(gedp);
    zu_free(av, "av");
    return GED_OK;
}

int dl_snap(void *ds, int argc, const char **argv) {
    auto *c = static_cast<lines_ctx *>(ds);
    struct zv_settings *s = c->gedp->ged_current_view->gv_settings;
    if (argc == 1) {
        zu_vls_printf(c->gedp->ged_result, "%d", s->snap_lines);
        return GED_OK;
    }
    int v = 0;
    if (argc != 2 || !read_int(argv[1], &v)) return GED_ERROR;
    s->snap_lines = v ? 1 : 0;
    return GED_OK;
}

const struct zu_cmdtab lines_cmds[] = {{"draw", dl_draw},   {"color", dl_color},
                                       {"line_width", dl_line_width},
                                       {"points", dl_points}, {"snap", dl_snap},
                                       {nullptr, nullptr}};

}  // namespace

// Without a current view the command fails with the usual message.
extern "C" int ged_view_data_lines(struct ged *gedp, int argc, const char *argv[]) {
    if (!gedp || argc < 1 || !argv) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    static const char *usage = "view [s]data_lines [subcommand]";
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage);
        return GED_HELP;
    }
    if (argc >= 7) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage);
        return GED_ERROR;
    }
    struct zview *v = gedp->ged_current_view;
    if (!v) {
        zu_vls_printf(gedp->ged_result, "A view does not exist.");
        return GED_ERROR;
    }
    lines_ctx c = {gedp, argv[0][0] == 's' ? &v->gv_sdata.lines : &v->gv_data.lines};
    if (zu_cmd_valid(lines_cmds, argv[1]) != 0) {
        zu_vls_printf(gedp->ged_result, "invalid subcommand: %s", argv[1]);
        return GED_ERROR;
    }
    int ret = GED_ERROR;
    (void)zu_cmd(lines_cmds, argc - 1, argv + 1, 0, &c, &ret);
    return ret;
}
