// view faceplate grid and view faceplate irect: the grid overlay and the interactive
// rectangle settings of the current view, each a table of get/set handlers.

#include <string.h>

#include <zu/opt.h>
#include <zu/vls.h>
#include <zv/view.h>

#include "../../ged_view_cmds_private.h"
#include "settings_private.h"

using namespace view_settings;

namespace {

// Serves two groups of view settings through one pattern. The entry points at the end of the file
// find the record inside the current view's shared settings, wrap it with the faceplate context in
// a GroupCtx on the stack, and pass it with a handler table to group_dispatch. A handler receives
// that GroupCtx as its untyped ds, recovers the command context and the record from it, and leaves
// parsing, range checks and printing to a get/set helper. One word reads a setting and more words
// write it, straight into the view's settings.
struct ged *gedp_of(void *ds) { return static_cast<GroupCtx *>(ds)->fp->gedp; }
// The rec pointer carries no type tag. This cast holds because grid_cmds is used only by
// ged_faceplate_grid, which stores a zv_grid_state there.
struct zv_grid_state *grid_of(void *ds) {
    return static_cast<struct zv_grid_state *>(static_cast<GroupCtx *>(ds)->rec);
}
// Counterpart of grid_of for irect_cmds. Mixing handlers of the two tables would reinterpret one
// record as the other without any compiler error.
struct zv_interactive_rect_state *rect_of(void *ds) {
    return static_cast<struct zv_interactive_rect_state *>(static_cast<GroupCtx *>(ds)->rec);
}

// Lower limit for res_h and res_v. The test in float_setting is a strict less-than, so 0.0004 is
// refused while 0.0005 itself is stored.
constexpr double kMinGridRes = 0.0005;

// ---- Grid ----

int gr_draw(void *ds, int argc, const char **argv) {
    // Flag mode stores any non-zero number as 1, so "draw 7" reads back as 1. The minimum of 0 is
    // not consulted in that mode.
    return int_setting(gedp_of(ds), argc, argv, "view faceplate grid draw [0|1]",
                       "enable/disable grid drawing", &grid_of(ds)->draw, true, 0, nullptr);
}
int gr_snap(void *ds, int argc, const char **argv) {
    return int_setting(gedp_of(ds), argc, argv, "view faceplate grid snap [0|1]",
                       "enable/disable grid snapping", &grid_of(ds)->snap, true, 0, nullptr);
}
// Reads or writes the three anchor coordinates. It does its own argument handling because the
// shared helpers cover only ints, single numbers and colours.
int gr_anchor(void *ds, int argc, const char **argv) {
    struct ged *gedp = gedp_of(ds);
    static const char *usage = "view faceplate grid anchor [# # #]";
    // Must come before the argc == 2 branch, which would otherwise try to read "--print-help" as a
    // vector.
    if (help_words(gedp, argc, argv, usage, "adjust grid size")) return GED_OK;
    zu_vls_trunc(gedp->ged_result, 0);
    struct zv_grid_state *g = grid_of(ds);
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "%g %g %g\n", g->anchor[0], g->anchor[1], g->anchor[2]);
        return GED_OK;
    }
    if (argc == 2) {
        // Parsed into a local first, so a word that does not read as a vector leaves the stored
        // anchor as it was. All three coordinates have to come from the single word in argv[1],
        // and the parser must report exactly one word used.
        vect_t p;
        const char *w[1] = {argv[1]};
        if (zu_opt_vect_t(nullptr, 1, w, &p) != 1) {
            zu_vls_printf(gedp->ged_result, "Invalid specification\n");
            return GED_ERROR;
        }
        for (int k = 0; k < 3; k++) g->anchor[k] = p[k];
        return GED_OK;
    }
    zu_vls_printf(gedp->ged_result, "Usage: %s\n", usage);
    return GED_ERROR;
}
// The minimum message is a printf format that receives kMinGridRes, so a value that is too small
// is answered with 0.000500 and the old spacing stays.
int gr_res_h(void *ds, int argc, const char **argv) {
    return float_setting(gedp_of(ds), argc, argv, "view faceplate grid res_ [#]",
                         "adjust grid line width", &grid_of(ds)->res_h, "%g\n", true, kMinGridRes,
                         "Smallest supported value is %f\n", nullptr);
}
int gr_res_v(void *ds, int argc, const char **argv) {
    return float_setting(gedp_of(ds), argc, argv, "view faceplate grid res_ [#]",
                         "adjust grid line width", &grid_of(ds)->res_v, "%g\n", true, kMinGridRes,
                         "Smallest supported value is %f\n", nullptr);
}
// Not a flag, so the minimum of 1 applies: "res_major_h 0" is an error and changes nothing, while
// 1 and above are stored as given.
int gr_res_major_h(void *ds, int argc, const char **argv) {
    return int_setting(gedp_of(ds), argc, argv, "view faceplate grid res_ [#]",
                       "adjust grid line width", &grid_of(ds)->res_major_h, false, 1, nullptr);
}
int gr_res_major_v(void *ds, int argc, const char **argv) {
    return int_setting(gedp_of(ds), argc, argv, "view faceplate grid res_major_v [#]",
                       "adjust grid line width", &grid_of(ds)->res_major_v, false, 1, nullptr);
}
// Takes the colour as one word or as three, and stores it as three ints in the record.
int gr_color(void *ds, int argc, const char **argv) {
    return color_setting(gedp_of(ds), argc, argv, "view faceplate [model|view]_grid color [r/g/b]",
                         "get/set color of grid", grid_of(ds)->color, nullptr);
}

// The null pair ends the table. group_dispatch also uses these names to tell where the options
// stop and the subcommand begins, so a new name must not look like an option or an option's value.
const struct zu_cmdtab grid_cmds[] = {{"draw", gr_draw},
                                      {"snap", gr_snap},
                                      {"anchor", gr_anchor},
                                      {"res_h", gr_res_h},
                                      {"res_v", gr_res_v},
                                      {"res_major_h", gr_res_major_h},
                                      {"res_major_v", gr_res_major_v},
                                      {"color", gr_color},
                                      {nullptr, nullptr}};

// ---- Interactive rectangle ----

// An int stored raised to a lower bound.
int clamped_int(struct ged *gedp, int argc, const char **argv, const char *usage,
                const char *purpose, int *field) {
    if (help_words(gedp, argc, argv, usage, purpose)) return GED_OK;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "%d\n", *field);
        return GED_OK;
    }
    // Low values are raised instead of refused, unlike in int_setting: 0 and -3 are both stored as
    // 1 and the command succeeds. Only a word that does not read as an int is an error.
    if (argc == 2) {
        int v = 0;
        if (!read_int(argv[1], &v)) {
            zu_vls_printf(gedp->ged_result, "Invalid argument %s\n", argv[1]);
            return GED_ERROR;
        }
        *field = v < 1 ? 1 : v;
        return GED_OK;
    }
    zu_vls_printf(gedp->ged_result, "Usage: %s\n", usage);
    return GED_ERROR;
}

// Two ints set together; negative values become 0 when not_negative is set.
int int_pair(struct ged *gedp, int argc, const char **argv, const char *usage,
             const char *purpose, int *field, bool not_negative) {
    if (help_words(gedp, argc, argv, usage, purpose)) return GED_OK;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "%d %d\n", field[0], field[1]);
        return GED_OK;
    }
    if (argc == 3) {
        // Both words are read before either field is written, so "pos 10 x" fails on the second
        // word and leaves the old pair whole.
        int v[2];
        for (int k = 0; k < 2; k++) {
            if (!read_int(argv[k + 1], &v[k])) {
                zu_vls_printf(gedp->ged_result, "Invalid argument %s\n", argv[k + 1]);
                return GED_ERROR;
            }
            // With not_negative set, "-5 200" is stored as 0 and 200. Without it, -5 is kept.
            if (not_negative && v[k] < 0) v[k] = 0;
        }
        field[0] = v[0];
        field[1] = v[1];
        return GED_OK;
    }
    zu_vls_printf(gedp->ged_result, "Usage: %s\n", usage);
    return GED_ERROR;
}

// The setting arrives as a plain value, not a pointer, so this helper cannot change the record.
// The caller reads the record before the help words are tested, which means the record has to
// exist even for a help request.
int report_only(struct ged *gedp, int argc, const char **argv, const char *usage,
                const char *purpose, double value) {
    if (help_words(gedp, argc, argv, usage, purpose)) return GED_OK;
    zu_vls_trunc(gedp->ged_result, 0);
    zu_vls_printf(gedp->ged_result, "%g\n", value);
    return GED_OK;
}

// Writes the same field that ged_faceplate_irect passes as draw_flag, so "irect 1" and "irect draw
// 1" have the same effect.
int ir_draw(void *ds, int argc, const char **argv) {
    return int_setting(gedp_of(ds), argc, argv, "view faceplate irect draw [0|1]",
                       "enable/disable irect rubber band drawing", &rect_of(ds)->draw, true, 0,
                       nullptr);
}
// Goes through clamped_int, so the stored width is at least 1 whatever number is given.
int ir_line_width(void *ds, int argc, const char **argv) {
    return clamped_int(gedp_of(ds), argc, argv, "view faceplate irect line_width [#]",
                       "irect line width", &rect_of(ds)->line_width);
}
int ir_line_style(void *ds, int argc, const char **argv) {
    return clamped_int(gedp_of(ds), argc, argv, "view faceplate irect line_style [#]",
                       "irect line style", &rect_of(ds)->line_style);
}
// Passes false for not_negative, so a negative position is stored unchanged. The record's pos must
// hold two adjacent ints, as int_pair writes field[0] and field[1].
int ir_pos(void *ds, int argc, const char **argv) {
    return int_pair(gedp_of(ds), argc, argv, "view faceplate irect pos [# #]",
                    "report/adjust irect position ", rect_of(ds)->pos, false);
}
int ir_dim(void *ds, int argc, const char **argv) {
    return int_pair(gedp_of(ds), argc, argv, "view faceplate irect dim [# #]",
                    "report/adjust irect size", rect_of(ds)->dim, false);
}
// x, y, width and height are doubles that can only be read here; the pairs that can be set are the
// ints pos, dim and cdim.
int ir_x(void *ds, int argc, const char **argv) {
    return report_only(gedp_of(ds), argc, argv, "view faceplate irect x",
                       "report irect x position in normalized (+-1.0) view coords",
                       rect_of(ds)->x);
}
int ir_y(void *ds, int argc, const char **argv) {
    return report_only(gedp_of(ds), argc, argv, "view faceplate irect y",
                       "report irect y position in normalized (+-1.0) view coords",
                       rect_of(ds)->y);
}
int ir_width(void *ds, int argc, const char **argv) {
    return report_only(gedp_of(ds), argc, argv, "view faceplate irect width",
                       "report irect width position in normalized view coords",
                       rect_of(ds)->width);
}
int ir_height(void *ds, int argc, const char **argv) {
    return report_only(gedp_of(ds), argc, argv, "view faceplate irect height",
                       "report irect height position in normalized view coords",
                       rect_of(ds)->height);
}
int ir_bg(void *ds, int argc, const char **argv) {
    return color_setting(gedp_of(ds), argc, argv, "view faceplate [model|view]_irect bg [r/g/b]",
                         "get/set color of irect background", rect_of(ds)->bg, nullptr);
}
int ir_color(void *ds, int argc, const char **argv) {
    return color_setting(gedp_of(ds), argc, argv,
                         "view faceplate [model|view]_irect color [r/g/b]",
                         "get/set color of irect", rect_of(ds)->color, nullptr);
}
// The one pair that is limited: a negative canvas size becomes 0 instead of being refused.
int ir_cdim(void *ds, int argc, const char **argv) {
    return int_pair(gedp_of(ds), argc, argv, "view faceplate irect cdim [# #]",
                    "report/adjust irect canvas dimension", rect_of(ds)->cdim, true);
}

// Same layout as grid_cmds, closed by a null pair. Handlers listed here must use rect_of.
const struct zu_cmdtab irect_cmds[] = {{"draw", ir_draw},
                                       {"line_width", ir_line_width},
                                       {"line_style", ir_line_style},
                                       {"pos", ir_pos},
                                       {"dim", ir_dim},
                                       {"x", ir_x},
                                       {"y", ir_y},
                                       {"width", ir_width},
                                       {"height", ir_height},
                                       {"bg", ir_bg},
                                       {"color", ir_color},
                                       {"cdim", ir_cdim},
                                       {nullptr, nullptr}};

}  // namespace

// Builds the context and description afresh for each call, so a change of current view is picked
// up by the next command. Both are locals and stay valid only until group_dispatch returns; a
// handler must not keep the ds pointer.
int ged_faceplate_grid(void *ds, int argc, const char **argv) {
    auto *fp = static_cast<FaceplateCtx *>(ds);
    struct zview *v = fp->gedp->ged_current_view;
    // Stays null when there is no view or the view has no settings, and both later uses of g test
    // for that.
    struct zv_grid_state *g = (v && v->gv_settings) ? &v->gv_settings->grid : nullptr;
    GroupCtx ctx = {fp, g};
    GroupDesc desc = {grid_cmds,
                      "view faceplate grid subcmd [args]",
                      "manipulate faceplate grid overlay",
                      "view faceplate grid",
                      ": no view current in GED",
                      g ? &g->draw : nullptr, false};
    // A null view is passed when the record is missing, even if a view exists. group_dispatch then
    // stops with the noview message before a handler can follow a null rec, yet still answers the
    // group's own help words.
    return group_dispatch(fp->gedp, g ? v : nullptr, &ctx, &fp->gopts, desc, argc, argv);
}

// Follows the same steps as ged_faceplate_grid with the rectangle record. The table, the record in
// ctx and the draw flag belong together and must be changed together.
int ged_faceplate_irect(void *ds, int argc, const char **argv) {
    auto *fp = static_cast<FaceplateCtx *>(ds);
    struct zview *v = fp->gedp->ged_current_view;
    struct zv_interactive_rect_state *r =
        (v && v->gv_settings) ? &v->gv_settings->irect : nullptr;
    // The record goes in untyped, and rect_of casts it back in the handlers.
    GroupCtx ctx = {fp, r};
    GroupDesc desc = {irect_cmds,
                      "view faceplate irect subcmd [args]",
                      "manipulate faceplate interactive rectangle",
                      "view faceplate irect",
                      ": no view current in GED",
                      r ? &r->draw : nullptr, false};
    return group_dispatch(fp->gedp, r ? v : nullptr, &ctx, &fp->gopts, desc, argc, argv);
}
