// The view command (also view2) with its subcommand table, the older view_func dispatcher
// and the print command; the rows height, width, list, selections, independent, print, snap
// and vZ live here, the others run the cores of the stand-alone commands.

#include <errno.h>
#include <float.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <geocmd/util.h>
#include <geocmd/view_data.h>
#include <zn/vmath.h>
#include <zu/cmd.h>
#include <zu/opt.h>
#include <zu/ptbl.h>
#include <zu/vls.h>
#include <zv/scene_obj.h>
#include <zv/snap.h>
#include <zv/view.h>
#include <zv/view_set.h>

#include "../ged_checks_private.h"
#include "../ged_private.h"
#include "../ged_view_cmds_private.h"

namespace {

// --print-help and --print-purpose of a row; true when one of them was answered.
bool row_help(struct ged *gedp, int argc, const char **argv, const char *usage,
              const char *purpose, int *ret) {
    // A purpose request is answered even with more words behind it, while --print-help must be the
    // only word after the row name; otherwise the row runs normally and sees the word as an
    // argument.
    if (argc == 2 && strcmp(argv[1], "--print-help") == 0) {
        zu_vls_printf(gedp->ged_result, "%s\n%s\n", usage, purpose);
        *ret = GED_OK;
        return true;
    }
    if (argc >= 2 && strcmp(argv[1], "--print-purpose") == 0) {
        zu_vls_printf(gedp->ged_result, "%s\n", purpose);
        *ret = GED_OK;
        return true;
    }
    return false;
}

// Runs a command core with the selected view made current for the time of the call.
int run_in_view(struct view_subcmd_state *s, ged_cmd_func core, int argc, const char **argv) {
    // The cores receive only gedp, so the view chosen with -V can reach them only through
    // ged_current_view. The old pointer has to be put back afterwards, or a single "view -V name
    // ..." call would switch the current view for good.
    struct ged *gedp = s->gedp;
    struct zview *saved = gedp->ged_current_view;
    gedp->ged_current_view = s->gv;
    const int ret = core(gedp, argc, argv);
    gedp->ged_current_view = saved;
    return ret;
}

// The count includes the row name: "dir 1 0 0" has argc 4 and goes to ged_qvrot_core, "dir -i" has
// argc 2 and goes to ged_viewdir_core. ged_view_func_core only compares against this function's
// address and applies its own count, so changing the threshold here does not change that command.
int dir_core(struct ged *gedp, int argc, const char *argv[]) {
    return argc > 3 ? ged_qvrot_core(gedp, argc, argv) : ged_viewdir_core(gedp, argc, argv);
}

// Rows that read the view itself; false with the message when there is none (a help request
// without a current view).
bool have_view(struct view_subcmd_state *s) {
    if (s->gv) return true;
    zu_vls_printf(s->gedp->ged_result, "A view does not exist.");
    return false;
}

// Builds a row with the signature view_cmds expects, where ds is the state filled by
// ged_view_core. Help is answered before run_in_view, so a help request neither swaps the current
// view nor runs the core.
#define VIEW_CORE_ROW(fname, core, usage, purpose)                                  \
    int fname(void *ds, int argc, const char **argv) {                              \
        auto *s = static_cast<struct view_subcmd_state *>(ds);                      \
        int ret = GED_OK;                                                           \
        if (row_help(s->gedp, argc, argv, usage, purpose, &ret)) return ret;        \
        return run_in_view(s, core, argc, argv);                                    \
    }

VIEW_CORE_ROW(row_ae, ged_ae_core, "view [options] aet [vals]",
              "get/set azimuth/elevation/twist of view")
VIEW_CORE_ROW(row_autoview, ged_autoview_core, "view [options] auto [options] [object ...]",
              "size and center the view to frame geometry")
VIEW_CORE_ROW(row_center, ged_center_core, "view [options] center [vals]", "get/set view center")
VIEW_CORE_ROW(row_dir, dir_core, "view [options] dir [-i] [x y z [twist]]",
              "get/set view direction and optional twist")
VIEW_CORE_ROW(row_eye, ged_eye_core, "view [options] eye [vals]", "get/set view eye point")
VIEW_CORE_ROW(row_knob, ged_knob_core, "view [options] knob [vals]",
              "low level view rotate/translate/scale operations")
VIEW_CORE_ROW(row_lookat, ged_lookat_core, "view [options] lookat x y z",
              "point the view at model coordinates")
VIEW_CORE_ROW(row_quat, ged_quat_core, "view [options] quat [vals]", "get/set quaternion of view")
VIEW_CORE_ROW(row_saveview, ged_saveview_core,
              "view [options] save [-e command] [-i input] [-l log] [-o output] file [args]",
              "save the current view as a raytrace script")
VIEW_CORE_ROW(row_size, ged_size_core, "view [options] size [vals]", "get/set view size")
VIEW_CORE_ROW(row_ypr, ged_ypr_core, "view [options] ypr [vals]", "get/set yaw/pitch/roll of view")
VIEW_CORE_ROW(row_print, ged_print_core, "view [options] print", "print the current view parameters")


VIEW_CORE_ROW(row_faceplate, ged_faceplate_core, "view [options] faceplate [vals]",
              "manage faceplate view elements")

int pixels_row(void *ds, int argc, const char **argv, bool height) {
    // Shared body of the height and width rows. Help comes before the view check, because
    // ged_view_core may hand over a null view when it is only collecting help.
    auto *s = static_cast<struct view_subcmd_state *>(ds);
    int ret = GED_OK;
    if (row_help(s->gedp, argc, argv,
                 height ? "view [options] height" : "view [options] width",
                 height ? "report current height in pixels of view."
                        : "report current width in pixels of view.",
                 &ret))
        return ret;
    if (!have_view(s)) return GED_ERROR;
    zu_vls_printf(s->gedp->ged_result, "%d\n", height ? s->gv->gv_height : s->gv->gv_width);
    return GED_OK;
}

int row_height(void *ds, int argc, const char **argv) { return pixels_row(ds, argc, argv, true); }
int row_width(void *ds, int argc, const char **argv) { return pixels_row(ds, argc, argv, false); }

int row_list(void *ds, int argc, const char **argv) {
    auto *s = static_cast<struct view_subcmd_state *>(ds);
    int ret = GED_OK;
    if (row_help(s->gedp, argc, argv, "view [options] ", "list available views", &ret)) return ret;
    // Lists the whole view set and never touches s->gv, so no have_view check is needed. A missing
    // table gives an empty result and still succeeds.
    struct zu_ptbl *views = zv_set_views(&s->gedp->ged_views);
    if (!views) return GED_OK;
    for (size_t k = 0; k < (size_t)(views)->count; k++) {
        auto *v = static_cast<struct zview *>(ZU_PTBL_GET(views, k));
        // The star follows ged_current_view by pointer, not the view named with -V; "view -V other
        // list" still marks the current one.
        zu_vls_printf(s->gedp->ged_result, v == s->gedp->ged_current_view ? "* %s\n" : "  %s\n",
                      zu_vls_cstr(&v->gv_name));
    }
    return GED_OK;
}

int row_selections(void *ds, int argc, const char **argv) {
    auto *s = static_cast<struct view_subcmd_state *>(ds);
    int ret = GED_OK;
    if (row_help(s->gedp, argc, argv, "view [options] selections [options] [args]",
                 "manipulate view selections", &ret))
        return ret;
    if (!s->gv) {
        zu_vls_printf(s->gedp->ged_result, "no current view selected\n");
        return GED_ERROR;
    }
    // Missing settings or a missing selections table both count as zero selections, so only the
    // lack of a view is an error here.
    const struct zu_ptbl *sel = s->gv->gv_settings ? s->gv->gv_settings->selections : nullptr;
    zu_vls_printf(s->gedp->ged_result, "%zd", sel ? (ssize_t)(size_t)(sel)->count : (ssize_t)0);
    return GED_OK;
}

int row_independent(void *ds, int argc, const char **argv) {
    auto *s = static_cast<struct view_subcmd_state *>(ds);
    struct ged *gedp = s->gedp;
    int ret = GED_OK;
    if (row_help(gedp, argc, argv, "view [options] independent <view> [0|1]",
                 "make a view independent (1) or part of the default view set (0)", &ret))
        return ret;
    // The view is named by the row's own argument and looked up in the set, so -V and the current
    // view play no part in which view is changed.
    if (argc < 2) {
        zu_vls_printf(gedp->ged_result, "no view specified\n");
        return GED_ERROR;
    }
    struct zview *v = zv_set_find_view(&gedp->ged_views, argv[1]);
    if (!v) {
        zu_vls_printf(gedp->ged_result, "view %s not found\n", argv[1]);
        return GED_ERROR;
    }
    // With the name alone the row only reports: "independent v1" has argc 2 and prints the stored
    // flag, "independent v1 1" has argc 3 and changes it.
    if (argc == 2) {
        zu_vls_printf(gedp->ged_result, "%d\n", v->gv_independent);
        return GED_OK;
    }
    // The value is compared as text, so just the exact words "1" and "0" are accepted; "01" or
    // "true" falls through to the error at the end.
    if (strcmp(argv[2], "1") == 0) {
        v->gv_independent = 1;
        struct zu_ptbl *objs = zv_view_objs(v, ZV_DB_OBJS);
        if (!objs) return GED_OK;
        // Copy the names first: each draw may change the shared table.
        std::vector<std::string> names;
        for (size_t k = 0; k < (size_t)(objs)->count; k++) {
            auto *so = static_cast<struct zv_scene_obj *>(ZU_PTBL_GET(objs, k));
            names.emplace_back(zu_vls_cstr(&so->name));
        }
        for (const std::string &n : names) {
            struct zu_vls oname = ZU_VLS_EMPTY;
            zu_vls_strcpy(&oname, n.c_str());
            // Redraws one object into this view alone by running the draw command on its name. The
            // count of 5 leaves out the closing null pointer. The status is dropped, so one failed
            // draw does not keep the remaining names from being drawn, and the row still returns
            // GED_OK.
            const char *av[] = {"draw", "-R", "-V", zu_vls_cstr(&v->gv_name),
                                zu_vls_cstr(&oname), nullptr};
            (void)vud_odov(gedp, 5, av);
            zu_vls_free(&oname);
        }
        return GED_OK;
    }
    if (strcmp(argv[2], "0") == 0) {
        v->gv_independent = 0;
        // Going back to the shared set gives up the database objects the view held for itself.
        // Each is handed to zv_obj_put first and the table is emptied after, so that no pointer to
        // a released object stays behind in it.
        struct zu_ptbl *objs = zv_view_objs(v, ZV_DB_OBJS | ZV_LOCAL_OBJS);
        if (objs) {
            for (size_t k = 0; k < (size_t)(objs)->count; k++)
                zv_obj_put(static_cast<struct zv_scene_obj *>(ZU_PTBL_GET(objs, k)));
            zu_ptbl_reset(objs);
        }
        return GED_OK;
    }
    zu_vls_printf(gedp->ged_result, "invalid value supplied: %s (need 0 or 1)\n", argv[2]);
    return GED_ERROR;
}

// The snapping tolerance option: a value, or a request to report the stored one.
struct snap_tol {
    // Set whenever the option appears, with or without a number.
    int given;
    // Set when no word follows the option, which turns it into a query.
    int report;
    // Meaningful only when given is set and report is not.
    double value;
};

// Option converter for zu_opt_parse. Its result tells how many words it used: 0 for a bare option
// at the end, 1 for a number, -1 to fail the parse. "-t 2.5" stores 2.5 and returns 1, "-t" as the
// last word asks for a report, and "-t abc" is an error.
int snap_tol_convert(struct zu_vls *msgs, size_t argc, const char **argv, void *target) {
    auto *t = static_cast<snap_tol *>(target);
    if (t) t->given = 1;
    if (argc < 1 || !argv || !argv[0]) {
        if (t) t->report = 1;
        return 0;
    }
    // strtod reports a range error only through errno and never clears it, so a stale ERANGE from
    // an earlier call would make a good number fail.
    errno = 0;
    char *end = nullptr;
    const double d = strtod(argv[0], &end);
    // The whole word must be a number: for "2x" the end pointer stops at the x and the word is
    // refused.
    if (*end != '\0') {
        if (msgs) zu_vls_printf(msgs, "Invalid string specifier for double: %s\n", argv[0]);
        return -1;
    }
    if (errno == ERANGE) {
        if (msgs) zu_vls_printf(msgs, "Invalid input for double (range error): %s\n", argv[0]);
        return -1;
    }
    if (t) t->value = d;
    return 1;
}

int row_snap(void *ds, int argc, const char **argv) {
    auto *s = static_cast<struct view_subcmd_state *>(ds);
    struct ged *gedp = s->gedp;
    static const char *usage = "view [options] snap [vals]";
    int ret = GED_OK;
    if (row_help(gedp, argc, argv, usage, "snap to view elements", &ret)) return ret;
    int help = 0, grid = 0, lines = 0, okeypt = 0, olines = 0;
    snap_tol tol = {0, 0, 0.0};
    // The table holds pointers to the locals above, so parsing fills them directly; a null
    // converter marks a plain flag.
    struct zu_opt_desc d[] = {
        {"h", "help", "", nullptr, &help, "Print help and exit"},
        {"t", "tol", "[#]", snap_tol_convert, &tol,
         "Set or report tolerance scale factor for snapping."},
        {"g", "grid", "", nullptr, &grid, "Snap to the view grid"},
        {"l", "lines", "", nullptr, &lines, "Snap to the view lines"},
        {"o", "obj-keypt", "", nullptr, &okeypt, "Snap to drawn object keypoints"},
        {"w", "obj-lines", "", nullptr, &olines, "Snap to drawn object lines"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    struct zview *v = s->gv;
    // Unlike the rows that run a core, this one reads the view's matrices and settings itself, so
    // it must stop here when there is none.
    if (!have_view(s)) return GED_ERROR;
    if (argc < 2) {
        _ged_cmd_help(gedp, "[options] x y [z]", d);
        return GED_OK;
    }
    struct zu_vls msgs = ZU_VLS_EMPTY;
    // Copies the argument pointers without the row name. Parsing works on this copy, and
    // afterwards the n words that are not options are read from its front.
    std::vector<const char *> av(argv + 1, argv + argc);
    const int n = av.empty() ? 0 : zu_opt_parse(&msgs, av.size(), av.data(), d);
    if (n < 0) {
        zu_vls_vlscat(gedp->ged_result, &msgs);
        zu_vls_free(&msgs);
        return GED_ERROR;
    }
    zu_vls_free(&msgs);
    if (help) {
        _ged_cmd_help(gedp, "[options] x y [z]", d);
        return GED_OK;
    }
    // A tolerance with a number is stored even when a point follows: "snap -t 5" stores 5 and
    // prints it, "snap -t 5 1 2" stores 5 and then goes on to snap. A bare -t prints the stored
    // factor and ends the row, and in "-t 5 -t" the report wins, so the 5 is not stored.
    if (tol.given && !tol.report) {
        v->gv_settings->snap_tol_factor = tol.value;
        if (n == 0) {
            zu_vls_printf(gedp->ged_result, "%g", v->gv_settings->snap_tol_factor);
            return GED_OK;
        }
    } else if (tol.report) {
        zu_vls_printf(gedp->ged_result, "%g", v->gv_settings->snap_tol_factor);
        return GED_OK;
    }
    // The word count picks the coordinate space: two words are a view point, three are a model
    // point.
    if (n < 2 || n > 3) {
        _ged_cmd_help(gedp, "[options] x y [z]", d);
        return GED_ERROR;
    }
    // The point is carried in both spaces, mp in model and vx, vy in view coordinates, since the
    // snaps work on one or the other and the result prints both.
    point_t mp = {0, 0, 0};
    fastf_t vx = 0, vy = 0;
    struct zu_vls m = ZU_VLS_EMPTY;
    if (n == 2) {
        // The model point is the view-to-model transform of the given view point.
        const char *wx[1] = {av[0]}, *wy[1] = {av[1]};
        if (zu_opt_fastf_t(&m, 1, wx, &vx) != 1) {
            zu_vls_printf(gedp->ged_result, "problem reading X value %s: %s\n", av[0],
                          zu_vls_cstr(&m));
            zu_vls_free(&m);
            return GED_ERROR;
        }
        if (zu_opt_fastf_t(&m, 1, wy, &vy) != 1) {
            zu_vls_printf(gedp->ged_result, "problem reading Y value %s: %s\n", av[1],
                          zu_vls_cstr(&m));
            zu_vls_free(&m);
            return GED_ERROR;
        }
        const point_t vp = {vx, vy, 0.0};
        MAT4X3PNT(mp, v->gv_view2model, vp);
    } else {
        if (zu_opt_vect_t(&m, 3, av.data(), &mp) != 3) {
            zu_vls_trunc(gedp->ged_result, 0);
            zu_vls_vlscat(gedp->ged_result, &m);
            zu_vls_free(&m);
            return GED_ERROR;
        }
        // Here the model point is the input and the view pair is derived from it; the view depth
        // is dropped, as the grid snap and the printed pair need only x and y.
        point_t vp;
        MAT4X3PNT(vp, v->gv_model2view, mp);
        vx = vp[0];
        vy = vp[1];
    }
    zu_vls_free(&m);
    // Clears what earlier steps may have written, so that callers can parse the result as just the
    // point, or the single message below.
    zu_vls_trunc(gedp->ged_result, 0);
    // The grid snap moves the view pair only. With -g and -l together the line snap starts from mp
    // and rewrites vx and vy, so its result is the one printed.
    if (grid) zv_snap_grid_2d(v, &vx, &vy);
    if (lines) {
        point_t out;
        // The snapped point goes to a separate variable and reaches mp only on success. Finding no
        // line near enough is a normal outcome: a message and GED_OK, with no coordinates.
        if (!zv_snap_lines_3d(out, v, mp)) {
            zu_vls_printf(gedp->ged_result, "no lines close enough for snapping");
            return GED_OK;
        }
        VMOVE(mp, out);
        point_t vp;
        // The view pair is worked out again from the moved model point, so both printed lines
        // describe the same place.
        MAT4X3PNT(vp, v->gv_model2view, mp);
        vx = vp[0];
        vy = vp[1];
    }
    // First line: model x, y, z. Second line: view x, y.
    zu_vls_printf(gedp->ged_result, "%g %g %g\n", mp[0], mp[1], mp[2]);
    zu_vls_printf(gedp->ged_result, "%g %g\n", vx, vy);
    return GED_OK;
}

// -N/-F of vZ: the flag, and the object name when a word follows.
struct vz_pick {
    // Stays 0 when the option is absent; this, not the name, tells whether it was used.
    int set;
    // Points into the caller's argument words and is not owned; null means that all objects are to
    // be searched.
    const char *name;
};

// Uses up the following word as the object name unless it starts with a dash, so "-N -h" leaves -h
// to be parsed as an option. It follows that a name beginning with a dash cannot be given, and
// that in "-N 5" the 5 is a name, not a value.
int vz_pick_convert(struct zu_vls *, size_t argc, const char **argv, void *target) {
    auto *p = static_cast<vz_pick *>(target);
    if (p) p->set = 1;
    if (argc < 1 || !argv || !argv[0] || argv[0][0] == '-') return 0;
    if (p) p->name = argv[0];
    return 1;
}

// The extreme view depth of an object: itself when it holds a vector list, else its children.
void vz_extreme(struct zv_scene_obj *so, struct zview *v, int far_side, double *ext, bool *met) {
    // Keeps the larger depth for the far side and the smaller for the near side, and records in
    // met that something was measured.
    auto consider = [&](struct zv_scene_obj *o) {
        const double z = zv_vZ_calc(o, v, far_side);
        *met = true;
        if (far_side ? z > *ext : z < *ext) *ext = z;
    };
    // An object with neither vectors nor children is still measured itself, so it too counts as
    // met.
    if (!ZU_LIST_IS_EMPTY(&so->vlist) || (size_t)(&so->children)->count == 0) {
        consider(so);
        return;
    }
    // Goes one level down only: children are measured directly and not passed back to vz_extreme.
    for (size_t k = 0; k < (size_t)(&so->children)->count; k++)
        consider(static_cast<struct zv_scene_obj *>(ZU_PTBL_GET(&so->children, k)));
}

int row_vZ(void *ds, int argc, const char **argv) {
    auto *s = static_cast<struct view_subcmd_state *>(ds);
    struct ged *gedp = s->gedp;
    static const char *usage = "view [options] vZ [opts] [val|x y z]";
    int ret = GED_OK;
    if (row_help(gedp, argc, argv, usage, "get/set/calc view data vZ value", &ret)) return ret;
    int help = 0;
    vz_pick near_p = {0, nullptr}, far_p = {0, nullptr};
    struct zu_opt_desc d[] = {
        {"h", "help", "", nullptr, &help, "Print help"},
        {"N", "near", "[obj]", vz_pick_convert, &near_p, "Find vZ value of closest view obj vertex"},
        {"F", "far", "[obj]", vz_pick_convert, &far_p, "Find vZ value of furthest view obj vertex"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    if (!have_view(s)) return GED_ERROR;
    std::vector<const char *> av(argv + 1, argv + argc);
    const int n = av.empty() ? 0 : zu_opt_parse(nullptr, av.size(), av.data(), d);
    struct zview *v = s->gv;
    // Near and far cannot be asked for together, since just one value is returned; that, a parse
    // error and -h all end in the usage text.
    if (n < 0 || help || (near_p.set && far_p.set)) {
        zu_vls_printf(gedp->ged_result,
                      "[WARNING] this command is deprecated - vZ values should be set on data "
                      "objects\n\nUsage:\n%s",
                      usage);
        return GED_HELP;
    }
    // Without -N or -F the row reads or sets the stored depth: no word prints it, one number sets
    // it, and a model point sets it to that point's view depth.
    if (!near_p.set && !far_p.set) {
        if (n == 0) {
            zu_vls_printf(gedp->ged_result, "%g\n", v->gv_data_vZ);
            return GED_OK;
        }
        double val = 0;
        if (n == 1) {
            char *end = nullptr;
            val = strtod(av[0], &end);
            // The word counts as a plain depth only if strtod used all of it. "5" is stored as 5,
            // while one quoted word "1 2 3" stops after the 1 and is tried as a point below.
            if (end != av[0] && *end == '\0') {
                v->gv_data_vZ = val;
                return GED_OK;
            }
        }
        if (n == 1 || n == 3) {
            point_t p;
            // The reader must use exactly the words given, one packed word or three separate ones;
            // anything else is reported as invalid and leaves the stored depth alone.
            if (zu_opt_vect_t(nullptr, n, av.data(), &p) == n) {
                point_t vp;
                MAT4X3PNT(vp, v->gv_model2view, p);
                // Of the transformed point only the z component, its depth in the view, is kept:
                // "vZ 1 2 3" stores the view z of model point (1, 2, 3).
                v->gv_data_vZ = vp[2];
                return GED_OK;
            }
            zu_vls_printf(gedp->ged_result, "Invalid argument %s\n", av[0]);
            return GED_ERROR;
        }
        zu_vls_printf(gedp->ged_result, "Usage:\n%s", usage);
        return GED_ERROR;
    }
    const int far_side = far_p.set ? 1 : 0;
    const char *name = far_side ? far_p.name : near_p.name;
    // A named object is measured on its own; neither the tables nor vz_extreme are used.
    if (name) {
        struct zv_scene_obj *so = zv_find_obj(v, name);
        zu_vls_trunc(gedp->ged_result, 0);
        if (!so) {
            zu_vls_printf(gedp->ged_result, "View object %s not found", name);
            return GED_ERROR;
        }
        zu_vls_printf(gedp->ged_result, "%0.15f", zv_vZ_calc(so, v, far_side));
        return GED_OK;
    }
    // Starts at the opposite end of the range, so that the first measured depth always replaces
    // it. Searching the near side begins at DBL_MAX, and an object at -3 makes it -3.
    double ext = far_side ? -DBL_MAX : DBL_MAX;
    bool met = false;
    // View objects are looked up without and with the local flag. Should an object turn up in both
    // tables, measuring it twice cannot change an extreme.
    static const int view_tables[2] = {ZV_VIEW_OBJS, ZV_VIEW_OBJS | ZV_LOCAL_OBJS};
    for (int flags : view_tables) {
        struct zu_ptbl *t = zv_view_objs(v, flags);
        if (!t) continue;
        for (size_t k = 0; k < (size_t)(t)->count; k++) {
            const double z =
                zv_vZ_calc(static_cast<struct zv_scene_obj *>(ZU_PTBL_GET(t, k)), v, far_side);
            met = true;
            if (far_side ? z > ext : z < ext) ext = z;
        }
    }
    // Database objects go through vz_extreme, because their vectors may sit in child objects.
    static const int db_tables[2] = {ZV_DB_OBJS, ZV_DB_OBJS | ZV_LOCAL_OBJS};
    for (int flags : db_tables) {
        struct zu_ptbl *t = zv_view_objs(v, flags);
        if (!t) continue;
        for (size_t k = 0; k < (size_t)(t)->count; k++)
            vz_extreme(static_cast<struct zv_scene_obj *>(ZU_PTBL_GET(t, k)), v, far_side, &ext,
                       &met);
    }
    // With no object measured, ext still holds its start value, so nothing is printed and the call
    // succeeds with an empty result.
    if (met) {
        zu_vls_trunc(gedp->ged_result, 0);
        zu_vls_printf(gedp->ged_result, "%0.15f", ext);
    }
    return GED_OK;
}

// One table serves three uses in ged_view_core: finding where the options end, listing help and
// running the row. A new row therefore needs only an entry here. Aliases such as ae and aet share
// a function, and the null pair at the end stops the scan and must stay last.
const struct zu_cmdtab view_cmds[] = {
    {"ae", row_ae},
    {"aet", row_ae},
    {"auto", row_autoview},
    {"autoview", row_autoview},
    {"center", row_center},
    {"dir", row_dir},
    {"eye", row_eye},
    {"faceplate", row_faceplate},
    {"gobjs", ged_view_gobjs_row},
    {"height", row_height},
    {"independent", row_independent},
    {"knob", row_knob},
    {"list", row_list},
    {"lod", ged_view_lod_row},
    {"lookat", row_lookat},
    {"obj", ged_view_obj_row},
    {"objs", ged_view_obj_row},
    {"print", row_print},
    {"quat", row_quat},
    {"save", row_saveview},
    {"saveview", row_saveview},
    {"selections", row_selections},
    {"size", row_size},
    {"snap", row_snap},
    {"vZ", row_vZ},
    {"width", row_width},
    {"ypr", row_ypr},
    {nullptr, nullptr}};

}  // namespace

// Splits the call at the first word that names a row: what stands before it is parsed as view
// options, the rest goes to the row. Help requests and calls without a row go to the help printer;
// otherwise the view is resolved from -V or the current one and the row runs through zu_cmd. In
// "view -V top size 5" the row is argv[3], so cmd_pos is 2, the options are "-V top", sub_argc is
// 5 - 1 - 2 = 2 and sub_argv starts at "size".
int ged_view_core(struct ged *gedp, int argc, const char *argv[]) {
    if (!gedp || argc < 1 || !argv) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);

    int help = 0;
    // Zeroing the state matters: s.gv must be null so that a failed name search can be told from a
    // hit.
    struct view_subcmd_state s = {};
    s.gedp = gedp;
    s.cmds = view_cmds;
    struct zu_vls view_name = ZU_VLS_EMPTY;
    struct zu_opt_desc d[] = {
        {"h", "help", "", nullptr, &help, "Print help"},
        {"v", "verbose", "", zu_opt_incr_long, &s.verbosity, "Verbose output"},
        {"V", "view", "name", zu_opt_vls, &view_name, "Specified view (default is GED current)"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    // The state points at this local option table, so it is valid only during the call and rows
    // must not keep it.
    s.gopts = d;

    // The first row name ends the options.
    int cmd_pos = -1;
    for (int k = 1; k < argc; k++) {
        // zu_cmd_valid returns 0 for a match. The position is counted from argv + 1, hence the k -
        // 1.
        if (zu_cmd_valid(view_cmds, argv[k]) == 0) {
            cmd_pos = k - 1;
            break;
        }
    }
    // Without a row name every word is treated as an option.
    const int nopts = cmd_pos >= 0 ? cmd_pos : argc - 1;
    std::vector<const char *> opts(argv + 1, argv + 1 + nopts);
    const int left = opts.empty() ? 0 : zu_opt_parse(nullptr, opts.size(), opts.data(), d);
    // Leftover words, or a negative count from a failed parse, mean the options were not
    // understood; the call then shows help instead of running the row.
    if (left != 0) help = 1;

    const int sub_argc = cmd_pos >= 0 ? argc - 1 - cmd_pos : 0;
    const char **sub_argv = cmd_pos >= 0 ? argv + 1 + cmd_pos : nullptr;
    int ret;
    if (help || cmd_pos < 0) {
        // Help of a row needs a view to hand to the row; the current one serves.
        s.gv = gedp->ged_current_view;
        ret = _ged_subcmd_exec(gedp, d, view_cmds, "view", "[options] subcommand [args]", &s,
                               sub_argc, sub_argv, help, cmd_pos >= 0 ? 0 : -1);
        zu_vls_free(&view_name);
        return ret;
    }

    // An empty name counts as no -V at all and falls back to the current view.
    if (zu_vls_strlen(&view_name)) {
        struct zu_ptbl *views = zv_set_views(&gedp->ged_views);
        if (views) {
            for (size_t k = 0; k < (size_t)(views)->count; k++) {
                auto *v = static_cast<struct zview *>(ZU_PTBL_GET(views, k));
                if (zu_vls_strcmp(&v->gv_name, &view_name) == 0) {
                    s.gv = v;
                    break;
                }
            }
        }
        // A wrong name is an error and never falls back to the current view, which would change a
        // view the user did not ask for.
        if (!s.gv) {
            zu_vls_printf(gedp->ged_result, ": invalid view name: %s", zu_vls_cstr(&view_name));
            zu_vls_free(&view_name);
            return GED_ERROR;
        }
    } else {
        s.gv = gedp->ged_current_view;
        if (!s.gv) {
            zu_vls_printf(gedp->ged_result,
                          ": no view specified and no view listed as current in GED");
            zu_vls_free(&view_name);
            return GED_ERROR;
        }
    }
    // The name is needed only for the lookup, so it is released before the row runs; each return
    // above releases it itself.
    zu_vls_free(&view_name);
    // Two results are kept apart: zu_cmd's own value tells whether the row was found, and ret
    // carries the row's status.
    ret = GED_ERROR;
    if (zu_cmd(view_cmds, sub_argc, sub_argv, 0, &s, &ret) != 0) {
        zu_vls_printf(gedp->ged_result, "subcommand %s not defined", sub_argv[0]);
        return GED_ERROR;
    }
    return ret;
}

// Runs five report commands in turn and joins their texts. They all write to the same ged_result,
// so it is cleared before each run and its text copied out before the next one wipes it. The order
// of the cores must match the order of the labels in the format below.
int ged_print_core(struct ged *gedp, int argc, const char *argv[]) {
    GED_VIEW_PREAMBLE(gedp, argc, 0);
    static const ged_cmd_func cores[5] = {ged_ae_core, ged_viewdir_core, ged_center_core,
                                          ged_eye_core, ged_size_core};
    std::string parts[5];
    for (int k = 0; k < 5; k++) {
        zu_vls_trunc(gedp->ged_result, 0);
        (void)cores[k](gedp, argc, argv);
        parts[k] = zu_vls_cstr(gedp->ged_result);
    }
    zu_vls_trunc(gedp->ged_result, 0);
    zu_vls_printf(gedp->ged_result,
                  "    ae: %s\n    dir: <%s>\n    center: (%s)\n    eye: (%s)\n    size: %s\n",
                  parts[0].c_str(), parts[1].c_str(), parts[2].c_str(), parts[3].c_str(),
                  parts[4].c_str());
    return GED_OK;
}

int ged_view_func_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "ae|aet|auto|center|eye|knob|lookat|print|quat|save|size|ypr [args]";
    // The context is checked before ged_new_draw is read. With new drawing on, the whole call goes
    // to ged_view_core, which resolves the view itself, so the current-view check applies only to
    // the older path.
    if (_ged_check_context(gedp) != GED_OK) return GED_ERROR;
    if (gedp->ged_new_draw) return ged_view_core(gedp, argc, argv);
    if (_ged_check_view(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    struct entry {
        const char *name;
        ged_cmd_func core;
    };
    // Names are matched exactly, so the order is free. The snap entry has no core and must be
    // caught in the loop before any entry's core is called.
    static const entry entries[] = {
        {"aet", ged_ae_core},        {"ae", ged_ae_core},          {"align", ged_align_core},
        {"autoview", ged_autoview_core}, {"auto", ged_autoview_core}, {"center", ged_center_core},
        {"data_lines", ged_view_data_lines}, {"sdata_lines", ged_view_data_lines},
        {"eye", ged_eye_core},
        {"faceplate", ged_faceplate_core}, {"knob", ged_knob_core},      {"lookat", ged_lookat_core},
        {"obj", ged_view_func_obj},  {"print", ged_print_core},    {"quat", ged_quat_core},
        {"qvrot", dir_core},         {"dir", dir_core},            {"saveview", ged_saveview_core},
        {"save", ged_saveview_core}, {"size", ged_size_core},      {"snap", nullptr},
        {"ypr", ged_ypr_core}};
    if (argc > 1) {
        for (const entry &e : entries) {
            if (strcmp(argv[1], e.name) != 0) continue;
            if (strcmp(e.name, "snap") == 0) {
                // row_snap expects the state ged_view_core would build, so a minimal one is made
                // with the current view; the options -v and -V do not exist on this path.
                struct view_subcmd_state s = {};
                s.gedp = gedp;
                s.cmds = view_cmds;
                s.gv = gedp->ged_current_view;
                return row_snap(&s, argc - 1, argv + 1);
            }
            // qvrot or viewdir by the count of the whole call.
            if (e.core == dir_core)
                return argc > 3 ? ged_qvrot_core(gedp, argc - 1, argv + 1)
                                : ged_viewdir_core(gedp, argc - 1, argv + 1);
            const int ret = e.core(gedp, argc - 1, argv + 1);
            // print always reports GED_OK here; other entries pass on the status of their core.
            return e.core == ged_print_core ? GED_OK : ret;
        }
    }
    // Reached with no subcommand or with an unknown one; both are errors.
    zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage);
    return GED_ERROR;
}
