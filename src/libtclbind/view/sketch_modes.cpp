// Polygon sketch modes: circles, ellipses, rectangles and squares, and free contours drawn
// into a view's polygon set with the mouse, every step going through the polygon data command.

#include <tcl.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../ged/go_private.h"
#include "../ged/wrappers.h"
#include <display/dm.h>
#include <zn/vmath.h>
#include <zv/snap.h>
#include <zv/view_set.h>
#include <zv/view_xform.h>

namespace {

enum class Shape { Circle, Ellipse, Rect, Contour };

int usage(ged *gedp, const char *name, const char *text, int rc) {
    zu_vls_printf(gedp->ged_result, "Usage: %s %s", name, text ? text : "");
    return rc;
}

dm *view_dm(zview *v) { return static_cast<dm *>(v->gv_display); }

// The first letter of the command word picks the polygon set. The names in kRows start with p or
// m, so to_sketch works on gv_data; a caller of the go_ functions can pass a word starting with s
// to reach gv_sdata.
zv_data_polygon_state *state_of(zview *v, const char *word) {
    return word[0] == 's' ? &v->gv_sdata.polygons : &v->gv_data.polygons;
}
// Must test the same letter as state_of; otherwise the indexes read from one set would be used to
// edit the other.
const char *set_word(const char *word) { return word[0] == 's' ? "sdata_polygons" : "data_polygons"; }

// Copies the view's scale, centre, rotation and matrices into the polygon state, so the set holds
// the view as it was at this click even if the view moves later. The origin is the negated
// translation of gv_center.
void snapshot(zv_data_polygon_state *ps, zview *v) {
    ps->scale = v->gv_scale;
    ps->origin[0] = -v->gv_center[3];
    ps->origin[1] = -v->gv_center[7];
    ps->origin[2] = -v->gv_center[11];
    MAT_COPY(ps->rotation, v->gv_rotation);
    MAT_COPY(ps->view2model, v->gv_view2model);
    MAT_COPY(ps->model2view, v->gv_model2view);
    ps->data_vZ = v->gv_data_vZ;
}

// Reads x y, stores them as the previous position and gives the view point; snaps unless told.
bool common_start(ged *gedp, zview *v, const char *argv[], const char *usage_text, bool snap, point_t vp) {
    int x, y;
    // Both words are read before anything is stored, so a bad number leaves the previous position
    // and the view untouched.
    if (std::sscanf(argv[1], "%d", &x) != 1 || std::sscanf(argv[2], "%d", &y) != 1) {
        usage(gedp, argv[0], usage_text, GED_ERROR);
        return false;
    }
    v->gv_prevMouseX = x;
    v->gv_prevMouseY = y;
    if (view_dm(v)) {
        v->gv_width = dm_get_width(view_dm(v));
        v->gv_height = dm_get_height(view_dm(v));
    }
    fastf_t vx = 0, vy = 0;
    // Snapping and the polygon modes work in view coordinates, so the pixel position is converted
    // first, using the size refreshed above.
    zv_screen_to_view(v, &vx, &vy, x, y);
    gedp->ged_current_view = v;
    if (snap) {
        zv_settings *s = v->gv_settings;
        // Lines take precedence: the grid is tried only when no line caught the point, or when
        // line snapping is off.
        if (s->snap_lines) {
            s->snap_flags = 16;
            if (!zv_snap_lines_2d(v, &vx, &vy) && s->grid.snap) zv_snap_grid_2d(v, &vx, &vy);
        } else if (s->grid.snap) {
            zv_snap_grid_2d(v, &vx, &vy);
        }
    }
    // The pointer gives only x and y; the depth comes from the view's data plane.
    VSET(vp, vx, vy, v->gv_data_vZ);
    return true;
}

// Gives the three coordinates without braces; callers add braces where the point stands inside a
// contour.
std::string pt(const point_t p) {
    char buf[192];
    std::snprintf(buf, sizeof buf, "%lf %lf %lf", p[0], p[1], p[2]);
    return buf;
}

// Puts the name of the polygon set in front of the given words. The words are held by value, so
// their pointers last through the call, and the closing null is left out of the count.
int poly_cmd(Tcl_Interp *interp, ged *gedp, zview *v, const char *word, std::vector<std::string> words) {
    std::vector<const char *> av = {set_word(word)};
    for (auto &w : words) av.push_back(w.c_str());
    av.push_back(nullptr);
    return data_polygons_cmd(interp, gedp, v, static_cast<int>(av.size()) - 1, av.data());
}

// Builds the contour text: two points "1 2 3" and "4 5 6" give "{0 {1 2 3} {4 5 6} }".
std::string contour_of(const std::vector<std::string> &pts) {
    std::string s = "{0";
    for (auto &p : pts) s += " {" + p + "}";
    return s + " }";
}

int start_step(Tcl_Interp *interp, ged *gedp, zview *v, int argc, const char *argv[], const char *usage_text,
               Shape shape) {
    // Expects the words without a view name: command, x, y and, for the rectangle, an optional
    // number.
    zv_data_polygon_state *ps = state_of(v, argv[0]);
    snapshot(ps, v);
    gedp->ged_current_view = v;
    point_t vp;
    if (!common_start(gedp, v, argv, usage_text, true, vp)) return GED_ERROR;
    int mode = shape == Shape::Circle ? 15 : shape == Shape::Ellipse ? 17 : 18;
    // A nonzero fourth word asks for a square. The choice lives on in gv_data_mode as 19, which
    // motion_step reads on each later event.
    if (shape == Shape::Rect && argc == 4) {
        int s;
        if (std::sscanf(argv[3], "%d", &s) != 1) return usage(gedp, argv[0], usage_text, GED_ERROR);
        if (s) mode = 19;
    }
    v->gv_data_mode = mode;
    // The anchor is kept in view coordinates. Motion steps take it as the centre of a circle or
    // ellipse, or as the fixed corner of a rectangle.
    VMOVE(ps->prev_point, vp);
    point_t m;
    MAT4X3PNT(m, v->gv_view2model, vp);
    // Polygons are numbered from zero, so the count before appending is the index of the new one:
    // with 2 polygons present, the new one is number 2. Reading it after the append would point
    // one too far.
    ps->curr_poly = ps->polygons.num_polygons;
    // The new polygon starts as four copies of the clicked point; each motion step then replaces
    // it as a whole.
    const std::string p = pt(m);
    (void)poly_cmd(interp, gedp, v, argv[0], {"append_poly", contour_of({p, p, p, p})});
    return GED_OK;
}

// The contour step; the binding is installed when bind is set and there is a window.
int contour_step(Tcl_Interp *interp, ged *gedp, zview *v, const char *argv[], const char *usage_text, bool bind,
                 const std::string &obj, const std::string &view_name) {
    zv_data_polygon_state *ps = state_of(v, argv[0]);
    snapshot(ps, v);
    gedp->ged_current_view = v;
    point_t vp;
    if (!common_start(gedp, v, argv, usage_text, true, vp)) return GED_ERROR;
    v->gv_data_mode = 16;
    point_t m;
    MAT4X3PNT(m, v->gv_view2model, vp);
    const std::string p = pt(m), cp = std::to_string(ps->curr_poly);
    // The last point of an open contour follows the pointer. A click fixes that point and appends
    // a copy of it as the new moving point.
    if (ps->contour_in_progress) {
        (void)poly_cmd(interp, gedp, v, argv[0], {"replace_point", cp, "0", std::to_string(ps->curr_point), p});
        (void)poly_cmd(interp, gedp, v, argv[0], {"append_point", cp, "0", p});
        // Keeps curr_point on the moving point: after the first click the points are 0 and 1 with
        // curr_point 1, and the second click adds point 2 and sets it to 2.
        ps->curr_point++;
        return GED_OK;
    }
    ps->contour_in_progress = 1;
    // As in start_step, the index has to be taken before the polygon is appended.
    ps->curr_poly = ps->polygons.num_polygons;
    ps->curr_point = 1;
    (void)poly_cmd(interp, gedp, v, argv[0], {"append_poly", contour_of({p, p})});
    // Reached only on the first click of a contour, since later clicks return above, so the
    // binding is installed once per contour.
    zu_vls *pv = view_dm(v) ? dm_get_pathname(view_dm(v)) : nullptr;
    if (bind && pv && zu_vls_strlen(pv) && interp) {
        // The pointer fields are appended after quoting, so their percent signs stay single and Tk
        // fills them in at each event.
        const std::string script = riravu::bind_words_pct({obj, "mouse_poly_cont", view_name}) + " %x %y";
        (void)riravu::eval_words(interp, {"bind", zu_vls_addr(pv), "<Motion>", script.c_str()});
    }
    return GED_OK;
}

// Redraws the current polygon for a new pointer position. It relies on curr_poly, and on
// prev_point or curr_point, as left by the click that started the shape.
int motion_step(Tcl_Interp *interp, ged *gedp, zview *v, const char *argv[], const char *usage_text, Shape shape) {
    zv_data_polygon_state *ps = state_of(v, argv[0]);
    point_t vp;
    // The moving contour point follows the pointer without snapping; contour_step snaps it when it
    // is fixed by a click.
    if (!common_start(gedp, v, argv, usage_text, shape != Shape::Contour, vp)) return GED_ERROR;
    gedp->ged_current_view = v;
    const std::string cp = std::to_string(ps->curr_poly);
    // Shapes are computed in view space, where they face the screen, and each point is converted
    // to model space only as it is written.
    auto model = [&](double x, double y, double z) {
        point_t q = {x, y, z}, m;
        MAT4X3PNT(m, v->gv_view2model, q);
        return pt(m);
    };
    const point_t &pp = ps->prev_point;
    if (shape == Shape::Contour) {
        (void)poly_cmd(interp, gedp, v, argv[0],
                       {"replace_point", cp, "0", std::to_string(ps->curr_point), model(vp[0], vp[1], vp[2])});
        return GED_OK;
    }
    if (shape == Shape::Circle || shape == Shape::Ellipse) {
        double a, b, big;
        // A circle uses the distance from the anchor as its radius on both axes. An ellipse uses
        // the x and y offsets as half axes; their signs may be negative, which only changes where
        // the outline starts and which way it runs.
        if (shape == Shape::Circle) {
            const double r = std::sqrt((vp[0] - pp[0]) * (vp[0] - pp[0]) + (vp[1] - pp[1]) * (vp[1] - pp[1]) +
                                       (vp[2] - pp[2]) * (vp[2] - pp[2]));
            a = b = big = r;
        } else {
            a = vp[0] - pp[0];
            b = vp[1] - pp[1];
            big = a > b ? a : b;
        }
        // Larger shapes get more points, with 32 as the least. A gv_scale of 100 and a radius of
        // 0.5 give 78, while a scale of 10 gives 7, which is raised to 32.
        int n = static_cast<int>(v->gv_scale * big * M_PI / 2.0);
        if (n < 32) n = 32;
        std::string text = "{0 ";
        const double z = shape == Shape::Circle ? vp[2] : pp[2];
        for (int k = 0; k < n; k++) {
            // With 32 points the step is 11.25 degrees and the last point lies at 348.75, so the
            // first point is not repeated.
            const double ang = k * (360.0 / n) * M_PI / 180.0;
            text += " {" + model(pp[0] + a * std::cos(ang), pp[1] + b * std::sin(ang), z) + "}";
        }
        text += " }";
        (void)poly_cmd(interp, gedp, v, argv[0], {"replace_poly", cp, text});
        return GED_OK;
    }
    double x = vp[0], y = vp[1];
    if (v->gv_data_mode == 19) {
        // The longer side sets both sides, and the shorter one keeps its direction. From an anchor
        // at (0, 0), a pointer at (0.3, -0.1) gives the corner (0.3, -0.3).
        const double ax = std::fabs(x - pp[0]), ay = std::fabs(y - pp[1]);
        if (ax > ay)
            y = y - pp[1] < 0 ? pp[1] - ax : pp[1] + ax;
        else
            x = x - pp[0] < 0 ? pp[0] - ay : pp[0] + ay;
    }
    // The corners go round the outline, starting at the anchor, so the edges do not cross. All
    // four take the anchor's depth.
    const std::string text = "{0 {" + model(pp[0], pp[1], pp[2]) + "} {" + model(pp[0], y, pp[2]) + "} {" +
                             model(x, y, pp[2]) + "} {" + model(x, pp[1], pp[2]) + "} }";
    (void)poly_cmd(interp, gedp, v, argv[0], {"replace_poly", cp, text});
    return GED_OK;
}

// One sketch command. lo and hi count the words of the form used by to_sketch, including the
// command and the view name; go_step ignores them and takes its own limits.
struct SketchRow {
    const char *name;
    int lo, hi;
    int kind;  // 0 start, 1 contour step, 2 contour end, 3 motion
    Shape shape;
    const char *handler;  // the motion handler a start binds
};

const SketchRow kRows[] = {
    {"poly_circ_mode", 4, 4, 0, Shape::Circle, "mouse_poly_circ"},
    {"poly_ell_mode", 4, 4, 0, Shape::Ellipse, "mouse_poly_ell"},
    {"poly_rect_mode", 4, 5, 0, Shape::Rect, "mouse_poly_rect"},
    {"poly_cont_build", 4, 4, 1, Shape::Contour, "mouse_poly_cont"},
    {"poly_cont_build_end", 2, 2, 2, Shape::Contour, nullptr},
    {"mouse_poly_circ", 4, 4, 3, Shape::Circle, nullptr},
    {"mouse_poly_ell", 4, 4, 3, Shape::Ellipse, nullptr},
    {"mouse_poly_rect", 4, 4, 3, Shape::Rect, nullptr},
    {"mouse_poly_cont", 4, 4, 3, Shape::Contour, nullptr},
};

// Names the object command that the bindings call, falling back to the current name when there is
// no object with a context.
std::string object_name() {
    return riravu_current_obj && riravu_current_obj->context ? zu_vls_addr(&riravu_current_obj->context->ged_name)
                                                             : riravu::current_name();
}

// Entry for callers that already hold the view, so argv has no view name. The row is found by the
// fixed name and not by argv[0], which stays free to choose the polygon set.
int go_step(const char *name, Tcl_Interp *interp, ged *gedp, zview *v, int argc, const char *argv[],
            const char *usage_text, int lo, int hi) {
    zu_vls_trunc(gedp->ged_result, 0);
    const SketchRow *row = nullptr;
    for (const SketchRow &r : kRows)
        if (std::strcmp(r.name, name) == 0) row = &r;
    if (argc < lo || argc > hi || !v || !row) {
        // The end command takes no arguments, so a lone command word is its normal call and cannot
        // mean a request for help.
        if (row && row->kind == 2) return usage(gedp, argv[0], usage_text, GED_ERROR);
        return usage(gedp, argv[0], usage_text, argc == 1 ? GED_HELP : GED_ERROR);
    }
    // This path does not redraw the view, unlike to_sketch, which refreshes at its end.
    if (riravu_current_obj)
        if (riravu_ged_data *gd = riravu::ged_data(riravu_current_obj->context)) gd->refresh_on = 0;
    switch (row->kind) {
        case 0: return start_step(interp, gedp, v, argc, argv, usage_text, row->shape);
        // No binding is asked for here, so the object and view names are left empty.
        case 1: return contour_step(interp, gedp, v, argv, usage_text, false, "", "");
        case 2: state_of(v, argv[0])->contour_in_progress = 0; return GED_OK;
        default: return motion_step(interp, gedp, v, argv, usage_text, row->shape);
    }
}

}  // namespace

namespace riravu {

// Tcl_Merge quotes each word, so a name with spaces stays one word. Tk's bind reads percent signs
// as event fields, so "a%b" becomes "a%%b" and reaches the command as "a%b" again.
std::string bind_words_pct(std::initializer_list<std::string> words) {
    std::vector<const char *> av;
    for (const std::string &w : words) av.push_back(w.c_str());
    char *m = Tcl_Merge(static_cast<int>(av.size()), av.data());
    std::string out;
    for (const char *p = m; *p; ++p) {
        out += *p;
        if (*p == '%') out += '%';
    }
    // Tcl_Merge allocates the string, so it has to go back through Tcl_Free.
    Tcl_Free(m);
    return out;
}

}  // namespace riravu

extern "C" {

TO_HANDLER(to_sketch) {
    (void)func, (void)maxargs;
    zu_vls_trunc(gedp->ged_result, 0);
    const SketchRow *row = nullptr;
    for (const SketchRow &r : kRows)
        if (std::strcmp(r.name, argv[0]) == 0) row = &r;
    if (!row) return GED_ERROR;
    if (argc == 1) return ::usage(gedp, argv[0], usage, GED_HELP);
    if (argc < row->lo || argc > row->hi) return ::usage(gedp, argv[0], usage, GED_ERROR);
    zview *v = zv_set_find_view(&gedp->ged_views, argv[1]);
    if (!v) {
        zu_vls_printf(gedp->ged_result, "View not found - %s", argv[1]);
        return GED_ERROR;
    }
    Tcl_Interp *interp = riravu_current_obj ? riravu_current_obj->interp : riravu::current_interp();
    // Drops the view name so the step functions see the same layout as from go_step:
    // "poly_rect_mode v1 10 20 1" becomes "poly_rect_mode 10 20 1", with a count of 4.
    std::vector<const char *> av = {argv[0]};
    for (int i = 2; i < argc; i++) av.push_back(argv[i]);
    av.push_back(nullptr);
    const std::string obj = object_name(), vn = argv[1];
    int ret = GED_OK;
    switch (row->kind) {
        case 0: {
            ret = start_step(interp, gedp, v, argc - 1, av.data(), usage, row->shape);
            zu_vls *pv = view_dm(v) ? dm_get_pathname(view_dm(v)) : nullptr;
            // From now on each pointer movement over the window runs the row's motion handler for
            // this view. Tk replaces an earlier script on the same event, so the last shape
            // started receives the motion.
            if (pv && zu_vls_strlen(pv) && interp) {
                const std::string script = riravu::bind_words_pct({obj, row->handler, vn}) + " %x %y";
                (void)riravu::eval_words(interp, {"bind", zu_vls_addr(pv), "<Motion>", script.c_str()});
            }
            break;
        }
        case 1: ret = contour_step(interp, gedp, v, av.data(), usage, true, obj, vn); break;
        // Only the flag is cleared: the points stay, and the next poly_cont_build begins a new
        // polygon.
        case 2: state_of(v, argv[0])->contour_in_progress = 0; break;
        default: ret = motion_step(interp, gedp, v, av.data(), usage, row->shape); break;
    }
    riravu::refresh_view(v);
    return ret;
}

// Defines one function per command. The limits are one lower than in kRows because the view comes
// as a pointer and not as a word.
#define GO_STEP(fn, name, lo, hi)                                                                 \
    int fn(Tcl_Interp *interp, ged *gedp, zview *v, int argc, const char *argv[], const char *usage) { \
        return go_step(name, interp, gedp, v, argc, argv, usage, lo, hi);                          \
    }
GO_STEP(go_poly_circ_mode, "poly_circ_mode", 3, 3)
GO_STEP(go_poly_ell_mode, "poly_ell_mode", 3, 3)
GO_STEP(go_poly_rect_mode, "poly_rect_mode", 3, 4)
GO_STEP(go_poly_cont_build, "poly_cont_build", 3, 3)
GO_STEP(go_poly_cont_build_end, "poly_cont_build_end", 1, 1)
GO_STEP(go_mouse_poly_circ, "mouse_poly_circ", 3, 3)
GO_STEP(go_mouse_poly_ell, "mouse_poly_ell", 3, 3)
GO_STEP(go_mouse_poly_rect, "mouse_poly_rect", 3, 3)
GO_STEP(go_mouse_poly_cont, "mouse_poly_cont", 3, 3)

}  // extern "C"
