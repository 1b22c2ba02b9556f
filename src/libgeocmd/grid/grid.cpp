// grid: the view grid of the current view (drawing, snapping, anchor, spacing, major lines,
// colour) and snapping the view centre to it; grid2model_lu and grid2view_lu convert a grid
// position in local units to model or view coordinates.

#include <string.h>

#include <zn/vmath.h>
#include <zu/scan.h>
#include <zu/vls.h>
#include <zv/snap.h>
#include <zv/view.h>

#include "../ged_checks_private.h"
#include "../ged_private.h"
#include "../ged_view_cmds_private.h"

namespace {

// Appends the usage to the result without clearing what is already there, so the
// unrecognized-command message stays above it.
void help_text(struct ged *gedp, const char *cmd) {
    zu_vls_printf(gedp->ged_result, "Usage: %s\n", cmd);
    zu_vls_printf(gedp->ged_result,
                  "  grid vname color [r g b]\tset or get the color\n"
                  "  grid vname draw [0|1]\t\tset or get the draw parameter\n"
                  "  grid vname help\t\tprints this help message\n"
                  "  grid vname mrh [ival]\t\tset or get the major resolution (horizontal)\n"
                  "  grid vname mrv [ival]\t\tset or get the major resolution (vertical)\n"
                  "  grid vname rh [fval]\t\tset or get the resolution (horizontal)\n"
                  "  grid vname rv [fval]\t\tset or get the resolution (vertical)\n"
                  "  grid vname snap [0|1]\t\tset or get the snap parameter\n"
                  "  grid vname vars\t\tprint a list of all variables (i.e. var = val)\n"
                  "  grid vname vsnap\t\tsnaps the view center to the nearest grid point\n");
}

// Moves the view centre onto the nearest grid point.
void snap_view_center(struct zview *v) {
    // Elements 3, 7 and 11 of gv_center hold the view centre with its sign reversed, so the centre
    // is the negated translation: a stored -10 means x = 10.
    const point_t c = {-v->gv_center[3], -v->gv_center[7], -v->gv_center[11]};
    point_t vc;
    MAT4X3PNT(vc, v->gv_model2view, c);
    // Snapping works on view x and y. vc[2] is not passed, so the centre keeps its depth along the
    // line of sight.
    zv_snap_grid_2d(v, &vc[0], &vc[1]);
    point_t mc;
    MAT4X3PNT(mc, v->gv_view2model, vc);
    // The signs are reversed again to match how the matrix stores the centre: a snapped x of 12
    // goes back as -12.
    v->gv_center[3] = -mc[0];
    v->gv_center[7] = -mc[1];
    v->gv_center[11] = -mc[2];
    // Runs after all three elements are stored, so the update sees the complete new centre.
    zv_update(v);
}

// fmt needs exactly one %s, because cmd is the sole argument. Returning GED_ERROR lets the callers
// report and leave in one statement.
int wrong(struct ged *gedp, const char *fmt, const char *cmd) {
    zu_vls_printf(gedp->ged_result, fmt, cmd);
    return GED_ERROR;
}

}  // namespace

int ged_grid_core(struct ged *gedp, int argc, const char *argv[]) {
    // The lines below use ged_current_view without testing it, so this check has to stay first.
    GED_VIEW_PREAMBLE(gedp, argc, 0);
    struct zview *v = gedp->ged_current_view;
    // Tested before gv_settings, so the bare command prints its usage with GED_OK even for a view
    // that has no settings.
    if (argc == 1) {
        help_text(gedp, argv[0]);
        return GED_OK;
    }
    // The upper bound also protects val: at most argc 5 gets through, so n is at most 3 and the
    // parsing loop stays within the array.
    if (argc >= 6 || !v->gv_settings) {
        help_text(gedp, argv[0]);
        return GED_ERROR;
    }
    const int n = argc - 2;
    double val[3] = {0, 0, 0};
    // Values are parsed before the subcommand is looked at. A word that is not a number therefore
    // gives the usage text whatever the subcommand is, and the branches below can rely on val[0]
    // to val[n-1].
    for (int k = 0; k < n; k++) {
        if (zu_sscanf(argv[2 + k], "%lf", &val[k]) != 1) {
            help_text(gedp, argv[0]);
            return GED_ERROR;
        }
    }
    struct zv_grid_state *g = &v->gv_settings->grid;
    struct zu_vls *out = gedp->ged_result;
    const char *cmd = argv[0];
    const char *word = argv[1];
    // Lengths are kept in base units and shown in local ones: b2l is applied on output and l2b on
    // input. If l2b is 25.4, "rh 2" stores 50.8 and reading it back prints 2.
    const double b2l = _ged_base2local(gedp);
    const double l2b = _ged_local2base(gedp);

    if (!strcmp(word, "draw") || !strcmp(word, "snap")) {
        // The reference lets one branch serve both flags; the first letter is enough to tell the
        // two words apart.
        int &flag = word[0] == 'd' ? g->draw : g->snap;
        if (n == 0) {
            zu_vls_printf(out, "%d", flag);
            return GED_OK;
        }
        if (n != 1)
            return wrong(gedp,
                         word[0] == 'd' ? "The '%s draw' command accepts 0 or 1 argument\n"
                                        : "The '%s snap' command accepts 0 or 1 argument\n",
                         cmd);
        // The value is cut to an integer before the test, so 0.5 gives 0 while 2 and -1 both give
        // 1.
        flag = (int)val[0] ? 1 : 0;
        return GED_OK;
    }
    if (!strcmp(word, "vsnap")) {
        if (n != 0) return wrong(gedp, "The '%s vsnap' command accepts no arguments\n", cmd);
        snap_view_center(v);
        return GED_OK;
    }
    // Without a value the branch prints the spacing, with one it stores it. The second letter
    // selects the direction.
    if (!strcmp(word, "rh") || !strcmp(word, "rv")) {
        double &res = word[1] == 'h' ? g->res_h : g->res_v;
        if (n == 0) {
            zu_vls_printf(out, "%g", res * b2l);
            return GED_OK;
        }
        if (n != 1)
            return wrong(gedp,
                         word[1] == 'h' ? "The '%s rh' command accepts 0 or 1 argument\n"
                                        : "The '%s rv' command accepts 0 or 1 argument\n",
                         cmd);
        res = val[0] * l2b;
        return GED_OK;
    }
    if (!strcmp(word, "mrh") || !strcmp(word, "mrv")) {
        // The major resolutions are integers without a unit, so no conversion applies and a
        // fraction is dropped: 5.9 is stored as 5.
        int &res = word[2] == 'h' ? g->res_major_h : g->res_major_v;
        if (n == 0) {
            zu_vls_printf(out, "%d", res);
            return GED_OK;
        }
        if (n != 1)
            return wrong(gedp,
                         word[2] == 'h' ? "The '%s mrh' command accepts 0 or 1 argument\n"
                                        : "The '%s mrv' command accepts 0 or 1 argument\n",
                         cmd);
        res = (int)val[0];
        return GED_OK;
    }
    if (!strcmp(word, "anchor")) {
        if (n == 0) {
            zu_vls_printf(out, "%g %g %g", g->anchor[0] * b2l, g->anchor[1] * b2l,
                          g->anchor[2] * b2l);
            return GED_OK;
        }
        if (n != 3) return wrong(gedp, "The '%s anchor' command requires 0 or 3 arguments\n", cmd);
        // All three coordinates were parsed before this point, so a bad number cannot leave the
        // anchor half changed.
        for (int k = 0; k < 3; k++) g->anchor[k] = val[k] * l2b;
        return GED_OK;
    }
    if (!strcmp(word, "color")) {
        if (n == 0) {
            zu_vls_printf(out, "%d %d %d", g->color[0], g->color[1], g->color[2]);
            return GED_OK;
        }
        if (n != 3) return wrong(gedp, "The '%s color' command requires 0 or 3 arguments\n", cmd);
        // Each component is cut to an integer: 127.9 is stored as 127.
        for (int k = 0; k < 3; k++) g->color[k] = (int)val[k];
        return GED_OK;
    }
    if (!strcmp(word, "vars")) {
        // Uses the same units and number formats as the single queries, so a value reads the same
        // either way.
        zu_vls_printf(out, "anchor = %g %g %g\n", g->anchor[0] * b2l, g->anchor[1] * b2l,
                      g->anchor[2] * b2l);
        zu_vls_printf(out, "color = %d %d %d\n", g->color[0], g->color[1], g->color[2]);
        zu_vls_printf(out, "draw = %d\n", g->draw);
        zu_vls_printf(out, "mrh = %d\n", g->res_major_h);
        zu_vls_printf(out, "mrv = %d\n", g->res_major_v);
        zu_vls_printf(out, "rh = %g\n", g->res_h * b2l);
        zu_vls_printf(out, "rv = %g\n", g->res_v * b2l);
        zu_vls_printf(out, "snap = %d\n", g->snap);
        return GED_OK;
    }
    if (!strcmp(word, "help")) {
        help_text(gedp, cmd);
        return GED_HELP;
    }
    zu_vls_printf(out, "%s: unrecognized command '%s'\n", cmd, word);
    help_text(gedp, cmd);
    return GED_ERROR;
}

namespace {

// Reads u and v; false with the usage text.
bool read_uv(struct ged *gedp, int argc, const char *argv[], double uv[2]) {
    // The count is tested first, so argv[1] and argv[2] are read only when they exist. On failure
    // uv may be partly filled and must not be used.
    if (argc != 3 || zu_sscanf(argv[1], "%lf", &uv[0]) != 1 ||
        zu_sscanf(argv[2], "%lf", &uv[1]) != 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], "u v");
        return false;
    }
    return true;
}

// The model origin in view coordinates.
void view_origin(const struct zview *v, point_t o) {
    // Both conversions measure u and v from this point, which ties the grid position to the model
    // origin wherever the view has been moved.
    const point_t zero = {0, 0, 0};
    MAT4X3PNT(o, v->gv_model2view, zero);
}

}  // namespace

int ged_grid2model_lu_core(struct ged *gedp, int argc, const char *argv[]) {
    GED_VIEW_PREAMBLE(gedp, argc, 1);
    double uv[2];
    if (!read_uv(gedp, argc, argv, uv)) return GED_ERROR;
    struct zview *v = gedp->ged_current_view;
    const double b2l = _ged_base2local(gedp);
    // s is the number of local units in one view unit, so dividing by it turns u and v into view
    // distances. With gv_scale 100 and b2l 1, u = 50 becomes 0.5.
    const double s = v->gv_scale * b2l;
    point_t o;
    view_origin(v, o);
    // The depth of the model origin is kept, so the point lies in the plane through that origin
    // parallel to the screen.
    const point_t gp = {uv[0] / s + o[0], uv[1] / s + o[1], o[2]};
    point_t mp;
    MAT4X3PNT(mp, v->gv_view2model, gp);
    // gv_view2model yields base units; the result is reported in local ones.
    VSCALE(mp, mp, b2l);
    _ged_view_write_vect(gedp, mp);
    return GED_OK;
}

int ged_grid2view_lu_core(struct ged *gedp, int argc, const char *argv[]) {
    GED_VIEW_PREAMBLE(gedp, argc, 1);
    double uv[2];
    if (!read_uv(gedp, argc, argv, uv)) return GED_ERROR;
    struct zview *v = gedp->ged_current_view;
    const double s = v->gv_scale * _ged_base2local(gedp);
    point_t o;
    view_origin(v, o);
    // Here the sum stays in local units, so the origin is scaled up instead of u and v being
    // scaled down: with s = 100, u = 50 and o[0] = 0.2 the first value is 70.
    const point_t vp = {uv[0] + o[0] * s, uv[1] + o[1] * s, o[2] * s};
    _ged_view_write_vect(gedp, vp);
    return GED_OK;
}
