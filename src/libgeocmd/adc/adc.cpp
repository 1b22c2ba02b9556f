// adc: the angle-distance cursor of the current view: its position in model, view and grid
// coordinates, its two angles and tick distance, and the anchors tying them to model points.

#include <math.h>
#include <string.h>

#include <zn/vmath.h>
#include <zu/scan.h>
#include <zu/vls.h>
#include <zv/adc.h>
#include <zv/view.h>

#include "../ged_checks_private.h"
#include "../ged_private.h"
#include "../ged_view_cmds_private.h"

namespace {

// Turns one word and up to four numbers into a read or a change of the view's cursor state.
// ged_adc_core parses the numbers, works out the unit factors and passes them in an adc_run to
// run, which picks the word's branch. The position is held as model, view and grid coordinates; a
// branch that moves the cursor writes one of them and derives the others, with the view position
// as the link between model and grid. Angles and tick distance are each held twice, as a real
// value and as a screen integer, and both must be updated together.
constexpr double kScreen = 2047.0;
// Half the square root of two: the tick distance, in normalised view units, that odst 0 stands
// for. An odst of 2047 gives about 1.414, the distance from the view's centre to its corner.
constexpr double kCornerDist = 0.7071067811865476;
constexpr double kRadToDeg = 57.29577951308232;

void help_text(struct ged *gedp, const char *cmd) {
    static const char *lines[][2] = {
        {"vars", "print a list of all variables (i.e. var = val)"},
        {"draw [0|1]", "set or get the draw parameter"},
        {"a1   [#]", "set or get angle1"},
        {"a2   [#]", "set or get angle2"},
        {"dst  [#]", "set or get radius (distance) of tick"},
        {"odst [#]", "set or get radius (distance) of tick (+-2047)"},
        {"hv   [# #]", "set or get position (grid coordinates)"},
        {"xyz  [# # #]", "set or get position (model coordinates)"},
        {"x [#]", "set or get horizontal position (+-2047)"},
        {"y [#]", "set or get vertical position (+-2047)"},
        {"dh #", "add to horizontal position (grid coordinates)"},
        {"dv #", "add to vertical position (grid coordinates)"},
        {"dx #", "add to X position (model coordinates)"},
        {"dy #", "add to Y position (model coordinates)"},
        {"dz #", "add to Z position (model coordinates)"},
        {"anchor_pos [0|1]", "anchor ADC to current position in model coordinates"},
        {"anchor_a1  [0|1]", "anchor angle1 to go through anchorpoint_a1"},
        {"anchor_a2  [0|1]", "anchor angle2 to go through anchorpoint_a2"},
        {"anchor_dst [0|1]", "anchor tick distance to go through anchorpoint_dst"},
        {"anchorpoint_a1  [# # #]", "set or get anchor point for angle1"},
        {"anchorpoint_a2  [# # #]", "set or get anchor point for angle2"},
        {"anchorpoint_dst [# # #]", "set or get anchor point for tick distance"},
        {"-i", "any of the above appropriate commands will interpret parameters as increments"},
        {"reset", "reset angles, location, and tick distance"},
        {"help", "prints this help message"}};
    zu_vls_printf(gedp->ged_result, "Usage: %s \n", cmd);
    for (const auto &l : lines) zu_vls_printf(gedp->ged_result, " adc %-26s%s\n", l[0], l[1]);
}

// State of one command; the cursor is edited in place through a. Lengths are stored in normalised
// view units or base units while the user works in local ones, so they are converted with these
// factors: with a view scale of 500 and b2l 0.1, sc is 50 and a stored dst of 0.5 prints as 25.
struct adc_run {
    struct ged *gedp;
    struct zview *v;
    struct zv_adc_state *a;
    const char *cmd;
    bool incr;
    double sc;  // view scale times base-to-local: normalised view units to local lengths
    double l2b;
    double b2l;
};

// Reads pos_view, so the view position must be up to date first; that is why callers starting from
// grid coordinates run view_from_grid before it.
void model_from_view(adc_run &r) { MAT4X3PNT(r.a->pos_model, r.v->gv_view2model, r.a->pos_view); }
void view_from_grid(adc_run &r) { adc_grid_to_adc_view(r.a, r.v->gv_view2model, kScreen); }
void view_from_model(adc_run &r) { adc_model_to_adc_view(r.a, r.v->gv_model2view, kScreen); }
void grid_from_view(adc_run &r) { adc_view_to_adc_grid(r.a, r.v->gv_model2view); }

// Maps degrees to the screen integer: 0 gives 2047, 45 gives 0 and 90 gives -2047. The cast drops
// the fraction.
int screen_angle(double a) { return (int)((a / -45.0 + 1.0) * kScreen); }

// The screen position of a model point, with the cursor's screen position subtracted.
void screen_delta(adc_run &r, const point_t p, double *dx, double *dy) {
    point_t vp;
    MAT4X3PNT(vp, r.v->gv_model2view, p);
    *dx = vp[0] * kScreen - r.a->x;
    *dy = vp[1] * kScreen - r.a->y;
}

void reanchor_angle(adc_run &r, int which) {
    struct zv_adc_state *a = r.a;
    if (!(which == 1 ? a->anchor_a1 : a->anchor_a2)) return;
    double dx, dy;
    screen_delta(r, which == 1 ? a->anchor_pt_a1 : a->anchor_pt_a2, &dx, &dy);
    // A point on the cursor itself gives no direction, so the last angle is kept.
    if (fabs(dx) < 1e-77 && fabs(dy) < 1e-77) return;
    // Equal positive deltas give 45 degrees, for which the screen integer is 0; atan2 keeps the
    // quadrant, so results run from -180 to 180.
    const double ang = atan2(dy, dx) * kRadToDeg;
    if (which == 1) {
        a->a1 = ang;
        a->a1_screen = screen_angle(ang);
    } else {
        a->a2 = ang;
        a->a2_screen = screen_angle(ang);
    }
}

void reanchor_dist(adc_run &r) {
    struct zv_adc_state *a = r.a;
    if (a->anchor_dst) {
        double dx, dy;
        screen_delta(r, a->anchor_pt_dst, &dx, &dy);
        const double d = sqrt(dx * dx + dy * dy);
        // d is in screen units: 1024 gives dst 0.5 and odst 1448.15 - 2047, cut to -598.
        a->dst = d / 2048.0;
        a->odst = (int)(d / kCornerDist - kScreen);
    } else {
        // Without the anchor, odst is the source and dst is rebuilt from it, so this writes dst
        // even if only the anchor point was changed. An odst of 0 gives 0.7071.
        a->dst = (a->odst / 2048.0 + 1.0) * kCornerDist;
    }
}

void vars(adc_run &r) {
    struct zv_adc_state *a = r.a;
    struct zu_vls *out = r.gedp->ged_result;
    zu_vls_printf(out, "draw = %d\n", a->draw);
    zu_vls_printf(out, "a1 = %.15e\n", a->a1);
    zu_vls_printf(out, "a2 = %.15e\n", a->a2);
    // dst and the grid position are in normalised view units and take sc; model points are in base
    // units and take b2l. Angles and screen integers print as stored.
    zu_vls_printf(out, "dst = %.15e\n", a->dst * r.sc);
    zu_vls_printf(out, "odst = %d\n", a->odst);
    zu_vls_printf(out, "hv = %.15e %.15e\n", a->pos_grid[0] * r.sc, a->pos_grid[1] * r.sc);
    zu_vls_printf(out, "xyz = %.15e %.15e %.15e\n", a->pos_model[0] * r.b2l,
                  a->pos_model[1] * r.b2l, a->pos_model[2] * r.b2l);
    zu_vls_printf(out, "x = %d\n", a->x);
    zu_vls_printf(out, "y = %d\n", a->y);
    zu_vls_printf(out, "anchor_pos = %d\n", a->anchor_pos);
    zu_vls_printf(out, "anchor_a1 = %d\n", a->anchor_a1);
    zu_vls_printf(out, "anchor_a2 = %d\n", a->anchor_a2);
    zu_vls_printf(out, "anchor_dst = %d\n", a->anchor_dst);
    const fastf_t *pts[3] = {a->anchor_pt_a1, a->anchor_pt_a2, a->anchor_pt_dst};
    const char *names[3] = {"anchorpoint_a1", "anchorpoint_a2", "anchorpoint_dst"};
    for (int k = 0; k < 3; k++)
        zu_vls_printf(out, "%s = %.15e %.15e %.15e\n", names[k], pts[k][0] * r.b2l,
                      pts[k][1] * r.b2l, pts[k][2] * r.b2l);
}

int wrong_count(adc_run &r, const char *fmt) {
    zu_vls_printf(r.gedp->ged_result, fmt, r.cmd);
    return GED_ERROR;
}

void write_point(adc_run &r, const point_t p) {
    zu_vls_printf(r.gedp->ged_result, "%g %g %g", p[0] * r.b2l, p[1] * r.b2l, p[2] * r.b2l);
}

// Sets a model point from three local values (added with -i).
void set_point(adc_run &r, fastf_t *p, const double *val) {
    // Values come in local units and p is in base units: with l2b 10, an input of 2 over a stored
    // 5 gives 20, or 25 with -i.
    for (int k = 0; k < 3; k++) p[k] = val[k] * r.l2b + (r.incr ? p[k] : 0.0);
}

// Branches for settable values follow one order where the steps apply: no values prints the
// current setting, a wrong count is an error, an active anchor leaves the state alone, and only
// then is anything written. A setting held by its anchor still answers GED_OK, so the status does
// not tell the caller that the value was ignored.
int run(adc_run &r, const char *word, int n, const double *val) {
    struct zv_adc_state *a = r.a;
    struct zu_vls *out = r.gedp->ged_result;
    const bool incr = r.incr;
    if (!strcmp(word, "draw")) {
        if (n == 0) {
            zu_vls_printf(out, "%d", a->draw);
            return GED_OK;
        }
        if (n != 1) return wrong_count(r, "The '%s draw' command accepts 0 or 1 argument\n");
        a->draw = (int)val[0] ? 1 : 0;
        return GED_OK;
    }
    if (!strcmp(word, "a1") || !strcmp(word, "a2")) {
        const bool one = word[1] == '1';
        if (n == 0) {
            zu_vls_printf(out, "%g", one ? a->a1 : a->a2);
            return GED_OK;
        }
        if (n != 1)
            return wrong_count(r, one ? "The '%s a1' command accepts only 1 argument\n"
                                      : "The '%s a2' command accepts only 1 argument\n");
        if (one ? a->anchor_a1 : a->anchor_a2) return GED_OK;
        double &ang = one ? a->a1 : a->a2;
        // ang refers to the stored angle, so -i reads the old value here: 30 with an increment of
        // 15 becomes 45. The screen integer is then taken from the sum.
        ang = val[0] + (incr ? ang : 0.0);
        (one ? a->a1_screen : a->a2_screen) = screen_angle(ang);
        return GED_OK;
    }
    if (!strcmp(word, "dst")) {
        if (n == 0) {
            zu_vls_printf(out, "%g", a->dst * r.sc);
            return GED_OK;
        }
        if (n != 1) return wrong_count(r, "The '%s dst' command accepts 0 or 1 argument\n");
        if (a->anchor_dst) return GED_OK;
        // With sc 50, an input of 25 is stored as 0.5, and odst becomes (0.5 / 0.7071 - 1) * 2047,
        // cut to -599. odst has to come second because it is computed from the new dst.
        a->dst = val[0] / r.sc + (incr ? a->dst : 0.0);
        a->odst = (int)((a->dst / kCornerDist - 1.0) * kScreen);
        return GED_OK;
    }
    if (!strcmp(word, "odst")) {
        if (n == 0) {
            zu_vls_printf(out, "%d", a->odst);
            return GED_OK;
        }
        if (n != 1) return wrong_count(r, "The '%s odst' command accepts 0 or 1 argument\n");
        if (a->anchor_dst) return GED_OK;
        // Here the integer leads and dst follows: odst 1024 gives 1.5 * 0.7071, about 1.061.
        a->odst = (int)val[0] + (incr ? a->odst : 0);
        a->dst = (a->odst / 2048.0 + 1.0) * kCornerDist;
        return GED_OK;
    }
    if (!strcmp(word, "dh") || !strcmp(word, "dv")) {
        const int k = word[1] == 'h' ? 0 : 1;
        if (n != 1)
            return wrong_count(r, k == 0 ? "The '%s dh' command requires 1 argument\n"
                                         : "The '%s dv' command requires 1 argument\n");
        if (a->anchor_pos) return GED_OK;
        // The value is added with or without -i. With sc 50, an input of 5 moves the grid position
        // by 0.1.
        a->pos_grid[k] += val[0] / r.sc;
        // Grid to view to model: in the other order model_from_view would turn the old view
        // position into model coordinates.
        view_from_grid(r);
        model_from_view(r);
        return GED_OK;
    }
    if (!strcmp(word, "hv")) {
        if (n == 0) {
            zu_vls_printf(out, "%g %g", a->pos_grid[0] * r.sc, a->pos_grid[1] * r.sc);
            return GED_OK;
        }
        if (n != 2) return wrong_count(r, "The '%s hv' command requires 0 or 2 arguments\n");
        if (a->anchor_pos) return GED_OK;
        for (int k = 0; k < 2; k++) a->pos_grid[k] = val[k] / r.sc + (incr ? a->pos_grid[k] : 0.0);
        // Two values place the cursor in the grid plane, so any depth left from an earlier model
        // position is cleared.
        a->pos_grid[2] = 0.0;
        view_from_grid(r);
        model_from_view(r);
        return GED_OK;
    }
    if (!strcmp(word, "dx") || !strcmp(word, "dy") || !strcmp(word, "dz")) {
        const int k = word[1] - 'x';
        static const char *msgs[3] = {"The '%s dx' command requires 1 argument\n",
                                      "The '%s dy' command requires 1 argument\n",
                                      "The '%s dz' command requires 1 argument\n"};
        if (n != 1) return wrong_count(r, msgs[k]);
        if (a->anchor_pos) return GED_OK;
        a->pos_model[k] += val[0] * r.l2b;
        view_from_model(r);
        grid_from_view(r);
        return GED_OK;
    }
    if (!strcmp(word, "xyz")) {
        if (n == 0) {
            write_point(r, a->pos_model);
            return GED_OK;
        }
        if (n != 3) return wrong_count(r, "The '%s xyz' command requires 0 or 3 arguments\n");
        // There is no anchor_pos test on this path, so xyz moves the cursor even while the grid,
        // screen and relative words leave it alone.
        set_point(r, a->pos_model, val);
        view_from_model(r);
        grid_from_view(r);
        return GED_OK;
    }
    if (!strcmp(word, "x") || !strcmp(word, "y")) {
        const bool isx = word[0] == 'x';
        if (n == 0) {
            zu_vls_printf(out, "%d", isx ? a->x : a->y);
            return GED_OK;
        }
        if (n != 1)
            return wrong_count(r, isx ? "The '%s x' command requires 0 or 1 argument\n"
                                      : "The '%s y' command requires 0 or 1 argument\n");
        if (a->anchor_pos) return GED_OK;
        // c refers to the stored coordinate, so after the write below both view components can be
        // rebuilt from x and y; 1024 gives 0.5. The depth in pos_view[2] is kept.
        int &c = isx ? a->x : a->y;
        c = (int)val[0] + (incr ? c : 0);
        a->pos_view[0] = a->x / 2048.0;
        a->pos_view[1] = a->y / 2048.0;
        grid_from_view(r);
        model_from_view(r);
        return GED_OK;
    }
    if (!strcmp(word, "anchor_pos")) {
        if (n == 0) {
            zu_vls_printf(out, "%d", a->anchor_pos);
            return GED_OK;
        }
        if (n != 1) return wrong_count(r, "The '%s anchor_pos' command accepts 0 or 1 argument\n");
        const int mode = (int)val[0];
        if (mode < 0 || mode > 2) {
            zu_vls_printf(out, "The '%d anchor_pos' parameter accepts values of 0, 1, or 2.",
                          mode);
            return GED_ERROR;
        }
        a->anchor_pos = mode;
        // The mode names the position that is kept while the other two are derived from it: grid
        // for 2, model for 1 and view for 0.
        if (mode == 2) {
            view_from_grid(r);
            model_from_view(r);
        } else if (mode == 1) {
            view_from_model(r);
            grid_from_view(r);
        } else {
            grid_from_view(r);
            model_from_view(r);
        }
        return GED_OK;
    }
    if (!strcmp(word, "anchor_a1") || !strcmp(word, "anchor_a2")) {
        const bool one = word[8] == '1';
        int &flag = one ? a->anchor_a1 : a->anchor_a2;
        if (n == 0) {
            zu_vls_printf(out, "%d", flag);
            return GED_OK;
        }
        if (n != 1)
            return wrong_count(r, one ? "The '%s anchor_a1' command accepts 0 or 1 argument\n"
                                      : "The '%s anchor_a2' command accepts 0 or 1 argument\n");
        flag = (int)val[0] ? 1 : 0;
        // The flag must be stored first, since reanchor_angle returns at once if it is off.
        // Clearing the anchor therefore leaves the angle as it was.
        reanchor_angle(r, one ? 1 : 2);
        return GED_OK;
    }
    if (!strcmp(word, "anchorpoint_a1") || !strcmp(word, "anchorpoint_a2")) {
        const bool one = word[13] == '1';
        fastf_t *p = one ? a->anchor_pt_a1 : a->anchor_pt_a2;
        if (n == 0) {
            write_point(r, p);
            return GED_OK;
        }
        if (n != 3)
            return wrong_count(r, one
                                      ? "The '%s anchorpoint_a1' command accepts 0 or 3 arguments\n"
                                      : "The '%s anchorpoint_a2' command accepts 0 or 3 arguments\n");
        set_point(r, p, val);
        reanchor_angle(r, one ? 1 : 2);
        return GED_OK;
    }
    if (!strcmp(word, "anchor_dst")) {
        if (n == 0) {
            zu_vls_printf(out, "%d", a->anchor_dst);
            return GED_OK;
        }
        if (n != 1) return wrong_count(r, "The '%s anchor_dst' command accepts 0 or 1 argument\n");
        a->anchor_dst = (int)val[0] ? 1 : 0;
        // Turning the anchor on measures dst from the anchor point; turning it off rebuilds dst
        // from odst.
        reanchor_dist(r);
        return GED_OK;
    }
    if (!strcmp(word, "anchorpoint_dst")) {
        if (n == 0) {
            write_point(r, a->anchor_pt_dst);
            return GED_OK;
        }
        if (n != 3)
            return wrong_count(r, "The '%s anchorpoint_dst' command accepts 0 or 3 arguments\n");
        set_point(r, a->anchor_pt_dst, val);
        reanchor_dist(r);
        return GED_OK;
    }
    if (!strcmp(word, "reset")) {
        if (n != 0) return wrong_count(r, "The '%s reset' command accepts no arguments\n");
        adc_reset(a, r.v->gv_view2model, r.v->gv_model2view);
        return GED_OK;
    }
    if (!strcmp(word, "vars")) {
        vars(r);
        return GED_OK;
    }
    if (!strcmp(word, "help")) {
        help_text(r.gedp, r.cmd);
        return GED_HELP;
    }
    zu_vls_printf(out, "%s: unrecognized command '%s'\n", r.cmd, word);
    help_text(r.gedp, r.cmd);
    return GED_ERROR;
}

}  // namespace

int ged_adc_core(struct ged *gedp, int argc, const char *argv[]) {
    GED_VIEW_PREAMBLE(gedp, argc, 0);
    struct zview *v = gedp->ged_current_view;
    // The limit on argc keeps the numbers within val: without -i, six words leave four of them. A
    // view without settings has no cursor to work on, and the address taken below needs them.
    if (argc == 1 || argc > 6 || !v->gv_settings) {
        help_text(gedp, argv[0]);
        return GED_ERROR;
    }
    adc_run r = {gedp, v, &v->gv_settings->adc, argv[0], false, 1.0, 1.0, 1.0};
    int first = 1;
    if (!strcmp(argv[1], "-i")) {
        // -i needs a word and at least one value, so queries cannot be combined with it.
        if (argc < 4) {
            zu_vls_printf(gedp->ged_result, "%s: -i option specified without an op-val pair",
                          argv[0]);
            return GED_ERROR;
        }
        r.incr = true;
        first = 2;
    }
    const char *word = argv[first];
    const int n = argc - first - 1;
    double val[5] = {0, 0, 0, 0, 0};
    for (int k = 0; k < n; k++) {
        if (zu_sscanf(argv[first + 1 + k], "%lf", &val[k]) != 1) {
            help_text(gedp, argv[0]);
            return GED_ERROR;
        }
    }
    r.b2l = _ged_base2local(gedp);
    r.l2b = _ged_local2base(gedp);
    // sc is built from b2l, so b2l must be set first; run relies on all three factors, which were
    // 1.0 until here.
    r.sc = v->gv_scale * r.b2l;
    return run(r, word, n, val);
}
