// Mouse handlers of a view: each turns one pointer position into one step of rotating,
// translating or zooming the view, sizing the rubber-band rectangle, scaling the view's data,
// or rotating, scaling and translating an object or one attribute of a primitive, by running
// the matching library command with the value as argument text.

#include <tcl.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../ged/go_private.h"
#include "../ged/wrappers.h"
#include <display/dm.h>
#include <geocmd/commands.h>
#include <tracer/db.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/hash.h>
#include <zu/malloc.h>
#include <zv/view_set.h>

namespace {

// Hands rc back unchanged, so a caller can write the usage text and return its code in one
// expression.
int usage(ged *gedp, const char *name, const char *text, int rc) {
    zu_vls_printf(gedp->ged_result, "Usage: %s %s", name, text ? text : "");
    return rc;
}

dm *view_dm(zview *v) { return static_cast<dm *>(v->gv_display); }

// The common start: count, view, and the last two words as the pointer position.
zview *start(ged *gedp, int argc, const char *argv[], const char *usage_text, int want, double *mx,
             double *my, int *rc) {
    // Clears the result first, so the text a handler leaves holds only what this call wrote.
    zu_vls_trunc(gedp->ged_result, 0);
    // A bare command word asks for help and gets GED_HELP. This test comes before the count test,
    // which would turn the same call into an error.
    if (argc == 1) {
        *rc = usage(gedp, argv[0], usage_text, GED_HELP);
        return nullptr;
    }
    // The wanted count includes the command word: 4 stands for command, view, x and y.
    if (argc != want) {
        *rc = usage(gedp, argv[0], usage_text, GED_ERROR);
        return nullptr;
    }
    zview *v = zv_set_find_view(&gedp->ged_views, argv[1]);
    if (!v) {
        zu_vls_printf(gedp->ged_result, "View not found - %s", argv[1]);
        *rc = GED_ERROR;
        return nullptr;
    }
    // A null mx means the caller has no pointer words or reads them itself, as to_mouse_rect does.
    // my is written whenever mx is given, so the two must be passed together.
    if (mx && (std::sscanf(argv[argc - 2], "%lf", mx) != 1 || std::sscanf(argv[argc - 1], "%lf", my) != 1)) {
        *rc = usage(gedp, argv[0], usage_text, GED_ERROR);
        return nullptr;
    }
    // The window may have changed size since the last event, so its size is read again before a
    // handler divides by the width. Without a display the stored size stays in use.
    if (view_dm(v)) {
        v->gv_width = dm_get_width(view_dm(v));
        v->gv_height = dm_get_height(view_dm(v));
    }
    return v;
}

// Limits one step to the view's range: with limits of -20 and 20, a jump of 35 pixels counts as
// 20. The handlers store the real pointer position afterwards, so the cut-off part is dropped and
// not made up by the next event.
double clampd(zview *v, double d) {
    if (d < v->gv_minMousedelta) return v->gv_minMousedelta;
    if (d > v->gv_maxMousedelta) return v->gv_maxMousedelta;
    return d;
}

// Used as a divisor in the pixel scales. A view that has no width yet gives 1.0, which avoids a
// division by zero.
double width_of(zview *v) { return v->gv_width > 0 ? v->gv_width : 1.0; }
// Without an open database both unit factors are 1.0, so lengths pass through unconverted.
double l2b(ged *gedp) { return gedp->dbip ? gedp->dbip->dbi_local2base : 1.0; }
double b2l(ged *gedp) { return gedp->dbip ? gedp->dbip->dbi_base2local : 1.0; }

// Keeps six decimals, so a value such as 0.0000001 reaches the command as 0.000000.
std::string fmt(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%lf", v);
    return buf;
}

// Turns a vector given along the screen axes, (a, b, 0), into model axes by applying the inverse
// of the view rotation. With an identity rotation, (2, 3, 0) comes back unchanged.
void inverse_rotate(zview *v, double a, double b, point_t out) {
    mat_t inv;
    zn_mat_inv(inv, v->gv_rotation);
    const hvect_t p = {a, b, 0.0, 1.0};
    hvect_t q;
    MAT4X4PNT(q, inv, p);
    // The product is homogeneous, so it is divided by its fourth component. A zero there is
    // replaced by 1 to avoid dividing by zero.
    const double w = q[3] != 0.0 ? q[3] : 1.0;
    VSET(out, q[0] / w, q[1] / w, q[2] / w);
}

// The words are taken by value, so the character pointers collected here stay valid until the
// command returns. The closing null pointer is not part of the count passed on.
int run(ged *gedp, zview *v, std::vector<std::string> words) {
    std::vector<const char *> av;
    for (auto &w : words) av.push_back(w.c_str());
    av.push_back(nullptr);
    // The words carry no view name, so the view is handed over through ged_current_view. It stays
    // the current view after the call.
    gedp->ged_current_view = v;
    return vud_odov(gedp, static_cast<int>(words.size()), av.data());
}

// After a view mode: the callback and a refresh when the command succeeded; always 0.
int after_view(ged *gedp, zview *v, int ret) {
    // A failed step skips the callback and the redraw, yet GED_OK is returned, so the return code
    // of a mouse handler does not tell whether its command worked.
    if (ret & GED_ERROR) return GED_OK;
    riravu_view_data *vd = riravu::view_data(v);
    // The script needs the current object's interpreter, so it is skipped when there is none. It
    // runs before the refresh, so the redraw comes after whatever the script changes.
    if (vd && zu_vls_strlen(&vd->gdv_callback) && riravu_current_obj)
        (void)Tcl_Eval(riravu_current_obj->interp, zu_vls_addr(&vd->gdv_callback));
    riravu::refresh_view(v);
    return GED_OK;
}

// The counterpart of after_view for object edits: it redraws the one edited object and does not
// run the view's callback.
int after_object(ged *gedp, const char *obj, int ret) {
    if (ret & GED_ERROR) return GED_OK;
    const char *av[] = {"draw", obj, nullptr};
    (void)to_edit_redraw(gedp, 2, av);
    return GED_OK;
}

// The larger of two factors plus 1; ties take the second (prefer_second) or the first.
double factor(double fx, double fy, bool ties_to_y) {
    // Magnitudes are compared but the sign is kept: 0.02 and -0.05 give 0.95. The tie rule matters
    // for opposite signs: 0.1 and -0.1 give 0.9 when ties go to y, and 1.1 otherwise.
    if (ties_to_y) return (std::fabs(fx) > std::fabs(fy) ? fx : fy) + 1.0;
    return (std::fabs(fx) < std::fabs(fy) ? fy : fx) + 1.0;
}

// Missing view data and an unset script both give an empty string, so callers need only one test.
std::string edit_callback(zview *v) {
    riravu_view_data *vd = riravu::view_data(v);
    return vd ? zu_vls_addr(&vd->gdv_edit_motion_delta_callback) : "";
}

Tcl_Interp *obj_interp() { return riravu_current_obj ? riravu_current_obj->interp : riravu::current_interp(); }

}  // namespace

extern "C" {

// Vertical motion feeds the first angle and horizontal motion the second. With a gv_rscale of 0.4,
// moving from (100, 100) to (110, 95) gives deltas dy 5 and dx -10, and so the single argument
// "2.000000 -4.000000 0", if the limits allow these steps.
TO_HANDLER(to_mouse_rot) {
    (void)func, (void)maxargs;
    double mx, my;
    int rc = GED_OK;
    zview *v = start(gedp, argc, argv, usage, 4, &mx, &my, &rc);
    if (!v) return rc;
    const double dy = clampd(v, v->gv_prevMouseY - my), dx = clampd(v, v->gv_prevMouseX - mx);
    // Stored only after both deltas are taken, because each event is measured from the one before
    // it. Storing earlier would make every delta zero before clamping.
    v->gv_prevMouseX = mx;
    v->gv_prevMouseY = my;
    char arg[128];
    std::snprintf(arg, sizeof arg, "%lf %lf 0", dy * v->gv_rscale, dx * v->gv_rscale);
    return after_view(gedp, v, run(gedp, v, {"rot", "-v", arg}));
}

TO_HANDLER(to_mouse_trans) {
    (void)func, (void)maxargs;
    double mx, my;
    int rc = GED_OK;
    zview *v = start(gedp, argc, argv, usage, 4, &mx, &my, &rc);
    if (!v) return rc;
    const double dx = clampd(v, v->gv_prevMouseX - mx), dy = clampd(v, my - v->gv_prevMouseY);
    v->gv_prevMouseX = mx;
    v->gv_prevMouseY = my;
    // View size divided by window width is the length of one pixel. With a size of 1000 and a
    // width of 500, moving 10 pixels right gives a dx of -10 and a shift of -20 before unit
    // conversion. The width serves both axes, so equal pixel steps give equal lengths.
    const double s = v->gv_size / width_of(v) * l2b(gedp);
    char arg[128];
    std::snprintf(arg, sizeof arg, "%lf %lf 0", dx * s, dy * s);
    return after_view(gedp, v, run(gedp, v, {"tra", "-v", arg}));
}

TO_HANDLER(to_mouse_scale) {
    (void)func, (void)maxargs;
    double mx, my;
    int rc = GED_OK;
    zview *v = start(gedp, argc, argv, usage, 4, &mx, &my, &rc);
    if (!v) return rc;
    const double dx = clampd(v, mx - v->gv_prevMouseX), dy = clampd(v, v->gv_prevMouseY - my);
    v->gv_prevMouseX = mx;
    v->gv_prevMouseY = my;
    // With a gv_sscale of 2 and a width of 500, k is 0.004, so 25 pixels to the right give a zoom
    // of 1.1. Moving right or up enlarges, moving left or down shrinks, and no movement gives 1.
    const double k = v->gv_sscale / width_of(v);
    return after_view(gedp, v, run(gedp, v, {"zoom", fmt(factor(dx * k, dy * k, true))}));
}

// A coordinate word other than x, y or z gives the usage error.
static int constrained(ged *gedp, int argc, const char *argv[], const char *usage, bool rot) {
    // Shared body of the two constrained modes; rot chooses the command word and the scale. The
    // extra word, argv[2], names the axis, so five words are wanted.
    double mx, my;
    int rc = GED_OK;
    zview *v = start(gedp, argc, argv, usage, 5, &mx, &my, &rc);
    if (!v) return rc;
    const char *axis = argv[2];
    // Checked before the pointer position is stored, so a bad axis word leaves the starting point
    // of the next step unchanged.
    if (std::strlen(axis) != 1 || (axis[0] != 'x' && axis[0] != 'y' && axis[0] != 'z'))
        return ::usage(gedp, argv[0], usage, GED_ERROR);
    const double dx = clampd(v, mx - v->gv_prevMouseX), dy = clampd(v, v->gv_prevMouseY - my);
    v->gv_prevMouseX = mx;
    v->gv_prevMouseY = my;
    // Rotation scales pixels by gv_rscale alone, while translation uses the same pixel length as
    // to_mouse_trans.
    const double k = rot ? v->gv_rscale : v->gv_size / width_of(v) * l2b(gedp);
    const double fx = dx * k, fy = dy * k;
    // One axis takes one number, so the larger of the two movements wins and its sign is reversed.
    // Scaled movements of 3 and -5 give 5, and a tie takes the vertical one.
    const double val = -(std::fabs(fx) > std::fabs(fy) ? fx : fy);
    char arg[128];
    if (axis[0] == 'x')
        std::snprintf(arg, sizeof arg, "%lf 0 0", val);
    else if (axis[0] == 'y')
        std::snprintf(arg, sizeof arg, "0 %lf 0", val);
    else
        std::snprintf(arg, sizeof arg, "0 0 %lf", val);
    return after_view(gedp, v, run(gedp, v, {rot ? "rot" : "tra", "-m", arg}));
}

TO_HANDLER(to_mouse_constrain_rot) {
    (void)func, (void)maxargs;
    return constrained(gedp, argc, argv, usage, true);
}

TO_HANDLER(to_mouse_constrain_trans) {
    (void)func, (void)maxargs;
    return constrained(gedp, argc, argv, usage, false);
}

TO_HANDLER(to_mouse_rect) {
    (void)func, (void)maxargs;
    int rc = GED_OK;
    // Passes no pointer variables to start, because the rectangle wants whole pixels and reads the
    // words itself below.
    zview *v = start(gedp, argc, argv, usage, 4, nullptr, nullptr, &rc);
    if (!v) return rc;
    int mx, my;
    if (std::sscanf(argv[2], "%d", &mx) != 1 || std::sscanf(argv[3], "%d", &my) != 1)
        return ::usage(gedp, argv[0], usage, GED_ERROR);
    // The stored position is the fixed corner and is deliberately not updated here, so each event
    // measures the whole rectangle and not a step. Width and height may be negative.
    const int w = static_cast<int>(mx - v->gv_prevMouseX);
    // Window y counts down from the top, so it is flipped before the subtraction: with a height of
    // 400, a pointer y of 100 and a stored y of 250, the result is 300 - 250 = 50. The stored y
    // must already count from the bottom.
    const int h = static_cast<int>((v->gv_height - my) - v->gv_prevMouseY);
    const int ret = run(gedp, v, {"rect", "dim", std::to_string(w), std::to_string(h)});
    if (!(ret & GED_ERROR)) riravu::refresh_view(v);
    return GED_OK;
}

TO_HANDLER(to_mouse_ray) {
    (void)gedp, (void)argc, (void)argv, (void)func, (void)usage, (void)maxargs;
    return GED_OK;
}

TO_HANDLER(to_get_prev_mouse) {
    (void)func, (void)maxargs;
    int rc = GED_OK;
    zview *v = start(gedp, argc, argv, usage, 2, nullptr, nullptr, &rc);
    if (!v) return rc;
    // The cast drops the fraction, so a stored 12.7 is reported as 12.
    zu_vls_printf(gedp->ged_result, "%d %d", static_cast<int>(v->gv_prevMouseX), static_cast<int>(v->gv_prevMouseY));
    return GED_OK;
}

TO_HANDLER(to_mouse_orotate) {
    (void)func, (void)maxargs;
    double mx, my;
    int rc = GED_OK;
    // One handler serves two commands, told apart by the command word. The primitive form has one
    // word more, the attribute in argv[3], which shifts the pointer words; start still finds them
    // because it counts from the end.
    const bool prim = std::strcmp(argv[0], "mouse_protate") == 0;
    zview *v = start(gedp, argc, argv, usage, prim ? 6 : 5, &mx, &my, &rc);
    if (!v) return rc;
    // Both differences have the opposite sign to those in to_mouse_rot, because here the object
    // turns and not the view.
    const double dy = clampd(v, my - v->gv_prevMouseY), dx = clampd(v, mx - v->gv_prevMouseX);
    v->gv_prevMouseX = mx;
    v->gv_prevMouseY = my;
    point_t r;
    inverse_rotate(v, dy * v->gv_rscale, dx * v->gv_rscale, r);
    if (prim) {
        // The primitive command gets its three angles as one word, while orotate below gets three
        // separate words.
        char vec[192];
        std::snprintf(vec, sizeof vec, "%lf %lf %lf", r[0], r[1], r[2]);
        return after_object(gedp, argv[2], run(gedp, v, {"protate", argv[2], argv[3], vec}));
    }
    const std::string cb = edit_callback(v);
    // When a motion script is set, it receives the angles in place of the command. The object is
    // then neither changed nor redrawn here.
    if (!cb.empty()) {
        (void)riravu::eval_prefix(obj_interp(), cb.c_str(), {"orotate", fmt(r[0]), fmt(r[1]), fmt(r[2])});
        return GED_OK;
    }
    return after_object(gedp, argv[2], run(gedp, v, {"orotate", argv[2], fmt(r[0]), fmt(r[1]), fmt(r[2])}));
}

TO_HANDLER(to_mouse_oscale) {
    (void)func, (void)maxargs;
    double mx, my;
    int rc = GED_OK;
    const bool prim = std::strcmp(argv[0], "mouse_pscale") == 0;
    zview *v = start(gedp, argc, argv, usage, prim ? 6 : 5, &mx, &my, &rc);
    if (!v) return rc;
    const double dx = clampd(v, mx - v->gv_prevMouseX), dy = clampd(v, v->gv_prevMouseY - my);
    v->gv_prevMouseX = mx;
    v->gv_prevMouseY = my;
    const double k = v->gv_sscale / width_of(v);
    // Ties go to the horizontal movement here, unlike in to_mouse_scale, so 5 pixels right and 5
    // down enlarge the object.
    const std::string f = fmt(factor(dx * k, dy * k, false));
    if (prim) return after_object(gedp, argv[2], run(gedp, v, {"pscale", "-r", argv[2], argv[3], f}));
    const std::string cb = edit_callback(v);
    if (!cb.empty()) {
        (void)riravu::eval_prefix(obj_interp(), cb.c_str(), {"oscale", f});
        return GED_OK;
    }
    return after_object(gedp, argv[2], run(gedp, v, {"oscale", argv[2], f}));
}

TO_HANDLER(to_mouse_otranslate) {
    (void)func, (void)maxargs;
    double mx, my;
    int rc = GED_OK;
    const bool prim = std::strcmp(argv[0], "mouse_ptranslate") == 0;
    zview *v = start(gedp, argc, argv, usage, prim ? 6 : 5, &mx, &my, &rc);
    if (!v) return rc;
    const double dx = clampd(v, mx - v->gv_prevMouseX), dy = clampd(v, v->gv_prevMouseY - my);
    v->gv_prevMouseX = mx;
    v->gv_prevMouseY = my;
    // Pixels become local units here, as b2l converts the view size.
    const double s = v->gv_size / width_of(v) * b2l(gedp);
    if (prim) {
        point_t d;
        inverse_rotate(v, dx * s, dy * s, d);
        char vec[192];
        std::snprintf(vec, sizeof vec, "%lf %lf %lf", d[0], d[1], d[2]);
        return after_object(gedp, argv[2], run(gedp, v, {"ptranslate", "-r", argv[2], argv[3], vec}));
    }
    riravu_ged_data *gd = riravu::ged_data(gedp);
    // With a motion script set and a table of edited paths present, the movement is collected in
    // the table and shown through a matrix, and no command runs. The script is only tested for
    // being set; it is not called.
    if (!edit_callback(v).empty() && gd && gd->edited_paths) {
        const size_t key_len = std::strlen(argv[2]) + 1;  // the path with its terminating NUL
        auto *pe = static_cast<path_edit_params *>(zu_hash_get(gd->edited_paths, argv[2], key_len));
        if (!pe) {
            // The zeroed block makes the collected movement start at 0. The table keeps this
            // pointer, so the block must outlive the call.
            pe = static_cast<path_edit_params *>(zu_calloc(1, sizeof(path_edit_params), "path_edit_params"));
            pe->edit_mode = v->gv_data_mode;
            zu_hash_set(gd->edited_paths, argv[2], key_len, pe);
        }
        // The sum is kept along the screen axes and in local units; the conversion to model axes
        // comes after it.
        pe->edit_tr[0] += dx * s;
        pe->edit_tr[1] += dy * s;
        point_t t;
        inverse_rotate(v, pe->edit_tr[0], pe->edit_tr[1], t);
        // The matrix is rebuilt from identity with the whole sum each time, so earlier steps are
        // not applied twice.
        MAT_IDN(pe->edit_mat);
        // Elements 3, 7 and 11 hold the translation of the matrix, in base units: 2 local units at
        // 25.4 base units each are stored as 50.8.
        pe->edit_mat[3] = t[0] * l2b(gedp);
        pe->edit_mat[7] = t[1] * l2b(gedp);
        pe->edit_mat[11] = t[2] * l2b(gedp);
        riravu::refresh_view(v);
        return GED_OK;
    }
    point_t t;
    inverse_rotate(v, dx * s, dy * s, t);
    return after_object(gedp, argv[2], run(gedp, v, {"otranslate", argv[2], fmt(t[0]), fmt(t[1]), fmt(t[2])}));
}

TO_HANDLER(to_mouse_data_scale) {
    (void)func, (void)maxargs;
    double mx, my;
    int rc = GED_OK;
    zview *v = start(gedp, argc, argv, usage, 4, &mx, &my, &rc);
    if (!v) return rc;
    const double dx = clampd(v, mx - v->gv_prevMouseX), dy = clampd(v, v->gv_prevMouseY - my);
    v->gv_prevMouseX = mx;
    v->gv_prevMouseY = my;
    const double k = v->gv_sscale / width_of(v);
    // The factor goes through its text form and back, so the number applied is exactly the
    // six-decimal number an error message would show.
    const std::string ftext = fmt(factor(dx * k, dy * k, true));
    double f = 0;
    std::sscanf(ftext.c_str(), "%lf", &f);
    gedp->ged_current_view = v;
    // A step can drive the factor below zero: a scaled movement of -1.2 gives -0.2, which is
    // refused before any point is changed.
    if (f < 0) {
        zu_vls_printf(gedp->ged_result, "Invalid scale factor - %s", ftext.c_str());
        return GED_ERROR;
    }
    // Scales one point in place about the centre of the view. The point goes to view space, only x
    // and y are multiplied so its depth stays, and the result goes back to model space.
    auto scale_point = [&](point_t p) {
        point_t vp;
        MAT4X3PNT(vp, v->gv_model2view, p);
        vp[0] *= f;
        vp[1] *= f;
        MAT4X3PNT(p, v->gv_view2model, vp);
    };
    for (int i = 0; i < v->gv_data.arrows.num_points; i += 2) scale_point(v->gv_data.arrows.points[i]);
    for (int i = 0; i < v->gv_data.labels.num_labels; i++) scale_point(v->gv_data.labels.points[i]);
    riravu::refresh_view(v);
    return GED_OK;
}

}  // extern "C"
