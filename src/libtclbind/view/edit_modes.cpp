// Edit modes of a view: the mode commands that record the press position and an edit-mode
// number and bind pointer motion to a mouse handler, idle_mode that ends a mode and finishes
// the object edits of the drag, and the picking and moving of user data points.
//
// Every motion binding is built from list words (each name with its "%" doubled), so a view
// or object name is always one word; only %x and %y are left for Tk to fill in.

#include <tcl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../ged/go_private.h"
#include "../ged/wrappers.h"
#include <display/dm.h>
#include <geocmd/commands.h>
#include <tracer/db.h>
#include <zn/vmath.h>
#include <zu/hash.h>
#include <zu/malloc.h>
#include <zv/view_set.h>

namespace {

// Appends the usage text and hands rc back, so callers can return the call directly: GED_HELP for
// a bare command, GED_ERROR for bad arguments.
int usage(ged *gedp, const char *name, const char *text, int rc) {
    zu_vls_printf(gedp->ged_result, "Usage: %s %s", name, text ? text : "");
    return rc;
}

dm *view_dm(zview *v) { return static_cast<dm *>(v->gv_display); }

// An empty string stands for a view without a display or path name, and bind_motion then does
// nothing.
std::string path_of(zview *v) {
    dm *d = view_dm(v);
    zu_vls *p = d ? dm_get_pathname(d) : nullptr;
    return p ? zu_vls_addr(p) : "";
}

// Words as one Tcl list, each word's "%" doubled so that bind replaces nothing in it.
std::string bind_list(const std::vector<std::string> &words) {
    // These pointers refer to the strings in words, which must stay unchanged until Tcl_Merge has
    // copied them.
    std::vector<const char *> av;
    for (const std::string &w : words) av.push_back(w.c_str());
    char *m = Tcl_Merge(static_cast<int>(av.size()), av.data());
    std::string out;
    for (const char *p = m; *p; ++p) {
        out += *p;
        // Tk's bind reduces "%%" to "%", so a view named "a%x" is written as "a%%x" and reaches
        // the handler as "a%x" instead of receiving a pointer coordinate.
        if (*p == '%') out += '%';
    }
    Tcl_Free(m);
    return out;
}

// The first word of each motion script, that is, the command Tk will call. The current object's
// name is preferred, with current_name as the fallback.
std::string object_name() {
    return riravu_current_obj && riravu_current_obj->context
               ? zu_vls_addr(&riravu_current_obj->context->ged_name)
               : riravu::current_name();
}

// Sets the script as the window's <Motion> binding. It replaces an earlier one, so a new mode
// takes over from the last without a cleanup step.
void bind_motion(zview *v, const std::string &script) {
    const std::string path = path_of(v);
    Tcl_Interp *interp = riravu::current_interp();
    if (path.empty() || !interp) return;
    (void)riravu::eval_words(interp, {"bind", path.c_str(), "<Motion>", script.c_str()});
}

// Leaves a message in ged_result when the name is unknown, so callers only have to return
// GED_ERROR.
zview *find(ged *gedp, const char *name) {
    zview *v = zv_set_find_view(&gedp->ged_views, name);
    if (!v) zu_vls_printf(gedp->ged_result, "View not found - %s", name);
    return v;
}

// One row describes a mode command completely, so to_mode serves them all. pos and nwords must
// agree with argc: for constrain_rmode the words are command, view, axis, x, y, giving argc 5, pos
// 3 and nwords 1.
struct ModeRow {
    const char *name;
    int argc;      // exact word count; bot_move_pnts_mode takes at least this many
    int pos;       // index of the x word
    int mode;      // edit-mode number
    const char *handler;
    int nwords;    // further words, starting at argv[2]
};

// The mode numbers are stored in gv_data_mode and tested elsewhere: to_mode treats 4, 5, 23 and 24
// specially, and to_idle_mode acts on 2, 3 and 5. Changing a number here means changing those
// tests too.
const ModeRow kModes[] = {
    {"rotate_mode", 4, 2, 1, "mouse_rot", 0},
    {"translate_mode", 4, 2, 2, "mouse_trans", 0},
    {"scale_mode", 4, 2, 3, "mouse_scale", 0},
    {"constrain_rmode", 5, 3, 4, "mouse_constrain_rot", 1},
    {"constrain_tmode", 5, 3, 5, "mouse_constrain_trans", 1},
    {"orotate_mode", 5, 3, 6, "mouse_orotate", 1},
    {"oscale_mode", 5, 3, 7, "mouse_oscale", 1},
    {"otranslate_mode", 5, 3, 8, "mouse_otranslate", 1},
    {"move_arb_edge_mode", 6, 4, 9, "mouse_move_arb_edge", 2},
    {"move_arb_face_mode", 6, 4, 10, "mouse_move_arb_face", 2},
    {"rotate_arb_face_mode", 7, 5, 11, "mouse_rotate_arb_face", 3},
    {"protate_mode", 6, 4, 12, "mouse_protate", 2},
    {"pscale_mode", 6, 4, 13, "mouse_pscale", 2},
    {"ptranslate_mode", 6, 4, 14, "mouse_ptranslate", 2},
    {"metaball_move_pnt_mode", 6, 4, 21, "mouse_move_metaball_pnt", 2},
    {"pipe_pnt_mode", 6, 4, 22, "mouse_move_pipe_pnt", 2},
    {"bot_move_pnt_mode", 6, 4, 23, "mouse_move_bot_pnt", 2},
    {"bot_move_pnts_mode", 6, 2, 24, "mouse_move_bot_pnts", 0},
    {"data_scale_mode", 4, 2, 27, "mouse_data_scale", 0},
};

// Converts window pixels, with y growing downwards, to view coordinates centred on the window with
// y growing upwards. Both axes are scaled by the width, so x spans -1 to 1 and y spans plus or
// minus h/w. In an 800 by 600 window, pixel (600, 150) becomes (0.5, 0.375). The view must have a
// display.
void view_xy(zview *v, double x, double y, double *vx, double *vy) {
    const double w = dm_get_width(view_dm(v)), h = dm_get_height(view_dm(v));
    *vx = (2.0 / w) * (x - w / 2.0);
    *vy = (2.0 / w) * (h / 2.0 - y);
}

void to_view(zview *v, const point_t m, point_t out) { MAT4X3PNT(out, v->gv_model2view, m); }

// A square pick zone that ignores depth. In a window 800 pixels wide, 0.015 is 6 pixels to each
// side of the point.
bool near(const point_t vp, double vx, double vy) {
    return std::fabs(vp[0] - vx) < 0.015 && std::fabs(vp[1] - vy) < 0.015;
}

// Searches the data kinds in a fixed order: polygons, labels, first-set lines, second-set lines,
// arrows, axes. The first kind with a hit ends the search, even if a later kind has a point closer
// to the viewer. A miss leaves the result empty and still returns GED_OK.
int data_pick_xy(ged *gedp, zview *v, double x, double y) {
    double vx, vy;
    view_xy(v, x, y, &vx, &vy);
    // Polygons of the first set.
    const zv_data_polygon_state &ps = v->gv_data.polygons;
    if (ps.draw) {
        bool found = false;
        double best = -1e300;
        size_t bi = 0, bj = 0, bk = 0;
        for (size_t i = 0; i < ps.polygons.num_polygons; i++) {
            const zg_polygon &p = ps.polygons.polygons[i];
            for (size_t j = 0; j < p.num_contours; j++)
                for (size_t k = 0; k < p.contour[j].num_points; k++) {
                    point_t vp;
                    to_view(v, p.contour[j].point[k], vp);
                    // Among near points the one with the greatest view z wins. The comparison is
                    // strict, so of two points at equal depth the earlier one is kept.
                    if (near(vp, vx, vy) && (!found || vp[2] > best)) {
                        found = true;
                        best = vp[2];
                        bi = i, bj = j, bk = k;
                    }
                }
        }
        if (found) {
            const point_t &mp = ps.polygons.polygons[bi].contour[bj].point[bk];
            // Reports the stored model coordinates, not the projected ones. The braced index
            // triple has the form that data_move_words reads back for polygons.
            zu_vls_printf(gedp->ged_result, "%s {%zu %zu %zu} {%lf %lf %lf}", "data_polygons", bi, bj, bk,
                          mp[0], mp[1], mp[2]);
            return GED_OK;
        }
    }
    // Labels of both sets.
    {
        bool found = false;
        double best = -1e300;
        const char *set = nullptr;
        const zv_data_label_state *bl = nullptr;
        size_t bi = 0;
        for (const char *name : {"data_labels", "sdata_labels"}) {
            // Both label sets share one search, so depth decides between them; the first letter of
            // the name selects the set.
            const zv_data_label_state &l = name[0] == 's' ? v->gv_sdata.labels : v->gv_data.labels;
            if (!l.draw) continue;
            for (int i = 0; i < l.num_labels; i++) {
                point_t vp;
                to_view(v, l.points[i], vp);
                // A label's pick zone starts at its anchor and extends 0.03 to the right and
                // upwards. An anchor at (0.10, 0.20) is hit for x between 0.10 and 0.13 and y
                // between 0.20 and 0.23, edges excluded.
                const bool in = vp[0] < vx && vx < vp[0] + 0.03 && vp[1] < vy && vy < vp[1] + 0.03;
                if (in && (!found || vp[2] > best)) {
                    found = true;
                    best = vp[2];
                    set = name;
                    bl = &l;
                    bi = static_cast<size_t>(i);
                }
            }
        }
        if (found) {
            zu_vls_printf(gedp->ged_result, "%s %zu {{%s} {%lf %lf %lf}}", set, bi, bl->labels[bi],
                          bl->points[bi][0], bl->points[bi][1], bl->points[bi][2]);
            return GED_OK;
        }
    }
    // Lines of the first set: the first near point wins.
    if (v->gv_data.lines.draw) {
        const zv_data_line_state &l = v->gv_data.lines;
        for (int i = 0; i < l.num_points; i++) {
            point_t vp;
            to_view(v, l.points[i], vp);
            // Depth is not compared here, so where several points overlap the lowest index is
            // returned.
            if (near(vp, vx, vy)) {
                zu_vls_printf(gedp->ged_result, "data_lines %d {%lf %lf %lf}", i, l.points[i][0],
                              l.points[i][1], l.points[i][2]);
                return GED_OK;
            }
        }
    }
    // Then by depth: second-set lines; arrows; axes points.
    struct Set {
        const char *name;
        int draw;
        int n;
        const point_t *pts;
    };
    // Each inner list is one search step: its sets compete by depth, and a hit keeps later groups
    // from being searched. Second-set lines stand alone because the first set was handled above.
    const std::vector<std::vector<Set>> groups = {
        {{"sdata_lines", v->gv_sdata.lines.draw, v->gv_sdata.lines.num_points, v->gv_sdata.lines.points}},
        {{"data_arrows", v->gv_data.arrows.draw, v->gv_data.arrows.num_points, v->gv_data.arrows.points},
         {"sdata_arrows", v->gv_sdata.arrows.draw, v->gv_sdata.arrows.num_points, v->gv_sdata.arrows.points}},
        {{"data_axes", v->gv_data.axes.draw, v->gv_data.axes.num_points, v->gv_data.axes.points},
         {"sdata_axes", v->gv_sdata.axes.draw, v->gv_sdata.axes.num_points, v->gv_sdata.axes.points}},
    };
    for (const auto &group : groups) {
        bool found = false;
        double best = -1e300;
        const Set *bs = nullptr;
        int bi = 0;
        for (const Set &s : group) {
            if (!s.draw) continue;
            for (int i = 0; i < s.n; i++) {
                point_t vp;
                to_view(v, s.pts[i], vp);
                if (near(vp, vx, vy) && (!found || vp[2] > best)) {
                    found = true;
                    best = vp[2];
                    // Points into groups, which is not changed and outlives the loop, and the
                    // loops use references, so the pointer still holds when the result is printed.
                    bs = &s;
                    bi = i;
                }
            }
        }
        if (found) {
            zu_vls_printf(gedp->ged_result, "%s %zu {%lf %lf %lf}", bs->name, static_cast<size_t>(bi),
                          bs->pts[bi][0], bs->pts[bi][1], bs->pts[bi][2]);
            return GED_OK;
        }
    }
    return GED_OK;
}

// The point under the pointer at the view depth of p.
void moved_point(zview *v, const point_t p, double vx, double vy, point_t out) {
    point_t vp;
    to_view(v, p, vp);
    // Pointer x and y combined with the point's own view depth. Transformed back to model space,
    // the point therefore moves parallel to the screen, neither towards nor away from the viewer.
    point_t q = {vx, vy, vp[2]};
    MAT4X3PNT(out, v->gv_view2model, q);
}

// Shared by the to_ and go_ move commands. The view is already resolved and its name is not among
// the words, so argc must be 4 or 5 for a position to be accepted.
int data_move_words(ged *gedp, zview *v, int argc, const char *argv[], const char *usage_text) {
    // argv: subcommand, dtype, dindex, position (one or two words).
    const char *dtype = argv[1];
    int dindex = 0, x = 0, y = 0;
    // Polygons use three indices in one word, which are parsed further down. Other types need a
    // single index of zero or more.
    const bool idx_ok = std::strcmp(dtype, "data_polygons") == 0 || (std::sscanf(argv[2], "%d", &dindex) == 1 && dindex >= 0);
    bool pos_ok = false;
    // The position may be one word such as "120 45" or two separate words.
    if (argc == 4) pos_ok = std::sscanf(argv[3], "%d %d", &x, &y) == 2;
    if (argc == 5) pos_ok = std::sscanf(argv[3], "%d", &x) == 1 && std::sscanf(argv[4], "%d", &y) == 1;
    if (!idx_ok || !pos_ok) return usage(gedp, argv[0], usage_text, GED_ERROR);
    double vx, vy;
    view_xy(v, x, y, &vx, &vy);
    // Mode 25, set by the object move commands, carries neighbouring points along. With any other
    // mode only the addressed point moves.
    const bool mode25 = v->gv_data_mode == 25;
    if (std::strcmp(dtype, "data_polygons") == 0) {
        zv_data_polygon_state &ps = v->gv_data.polygons;
        size_t i, j, k;
        if (std::sscanf(argv[2], "%zu %zu %zu", &i, &j, &k) != 3) return usage(gedp, argv[0], usage_text, GED_ERROR);
        // Indices past the end are not an error: nothing is moved or redrawn, and GED_OK is
        // returned.
        if (i >= ps.polygons.num_polygons) return GED_OK;
        zg_polygon &p = ps.polygons.polygons[i];
        if (j >= p.num_contours || k >= p.contour[j].num_points) return GED_OK;
        point_t np, d;
        moved_point(v, p.contour[j].point[k], vx, vy, np);
        // The offset is taken before any point is written. The loops below can then add the same d
        // to the grabbed point and its neighbours without depending on their order.
        VSUB2(d, np, p.contour[j].point[k]);
        if (mode25) {
            // With move_all every contour of every polygon shifts. Otherwise only the contour
            // holding the grabbed point does, and other contours of the same polygon stay put.
            if (ps.move_all) {
                for (size_t a = 0; a < ps.polygons.num_polygons; a++)
                    for (size_t b = 0; b < ps.polygons.polygons[a].num_contours; b++)
                        for (size_t c = 0; c < ps.polygons.polygons[a].contour[b].num_points; c++)
                            VADD2(ps.polygons.polygons[a].contour[b].point[c],
                                  ps.polygons.polygons[a].contour[b].point[c], d);
            } else {
                for (size_t c = 0; c < p.contour[j].num_points; c++)
                    VADD2(p.contour[j].point[c], p.contour[j].point[c], d);
            }
        } else {
            VMOVE(p.contour[j].point[k], np);
        }
        riravu::refresh_view(v);
        return GED_OK;
    }
    point_t *pts = nullptr;
    int n = 0;
    bool paired = false;
    struct Row {
        const char *name;
        point_t *pts;
        int n;
        // True where points 0 and 1, 2 and 3, and so on belong together, as for arrows and lines.
        // Axes and labels have independent points.
        bool paired;
    };
    // The pointers lead into the view's own arrays, so writing through them edits the displayed
    // data in place.
    const Row rows[] = {
        {"data_arrows", v->gv_data.arrows.points, v->gv_data.arrows.num_points, true},
        {"sdata_arrows", v->gv_sdata.arrows.points, v->gv_sdata.arrows.num_points, true},
        {"data_lines", v->gv_data.lines.points, v->gv_data.lines.num_points, true},
        {"sdata_lines", v->gv_sdata.lines.points, v->gv_sdata.lines.num_points, true},
        {"data_axes", v->gv_data.axes.points, v->gv_data.axes.num_points, false},
        {"sdata_axes", v->gv_sdata.axes.points, v->gv_sdata.axes.num_points, false},
        {"data_labels", v->gv_data.labels.points, v->gv_data.labels.num_points, false},
        {"sdata_labels", v->gv_sdata.labels.points, v->gv_sdata.labels.num_points, false},
    };
    bool known = false;
    for (const Row &r : rows)
        if (std::strcmp(r.name, dtype) == 0) {
            pts = r.pts, n = r.n, paired = r.paired, known = true;
        }
    if (!known) return usage(gedp, argv[0], usage_text, GED_ERROR);
    // An index past the end or a set without points is accepted and changes nothing.
    if (dindex >= n || !pts) return GED_OK;
    point_t np, d;
    moved_point(v, pts[dindex], vx, vy, np);
    VSUB2(d, np, pts[dindex]);
    VMOVE(pts[dindex], np);
    if (paired && mode25) {
        // An even index pairs with the next point and an odd one with the previous: 4 goes with 5,
        // and 5 with 4.
        const int partner = dindex % 2 == 0 ? dindex + 1 : dindex - 1;
        // With an odd number of points the last has no partner. For n = 5 and index 4 the partner
        // would be 5, which fails the test, so the point moves alone.
        if (partner >= 0 && partner < n) VADD2(pts[partner], pts[partner], d);
    }
    riravu::refresh_view(v);
    return GED_OK;
}

// Called by the go_ commands before they do their work. refresh_view tests this flag, so the calls
// made by data_move_words draw nothing until refresh_on is set again.
void refresh_off() {
    if (riravu_current_obj)
        if (riravu_ged_data *gd = riravu::ged_data(riravu_current_obj->context)) gd->refresh_on = 0;
}

// Records the press position and the mode for data_move_words to consult later. It expects
// command, x and y, without a view name, and binds no motion script.
int move_mode(ged *gedp, zview *v, int argc, const char *argv[], const char *usage_text, int mode) {
    int x, y;
    if (argc != 3 || std::sscanf(argv[1], "%d", &x) != 1 || std::sscanf(argv[2], "%d", &y) != 1)
        return usage(gedp, argv[0], usage_text, argc == 1 ? GED_HELP : GED_ERROR);
    gedp->ged_current_view = v;
    v->gv_prevMouseX = x;
    v->gv_prevMouseY = y;
    v->gv_data_mode = mode;
    return GED_OK;
}

}  // namespace

extern "C" {

// Runs every command listed in kModes, choosing the row by argv[0]. All words are checked before
// the view is touched, so a rejected command leaves the previous mode and binding as they were.
TO_HANDLER(to_mode) {
    (void)func, (void)maxargs;
    zu_vls_trunc(gedp->ged_result, 0);
    const ModeRow *row = nullptr;
    for (const ModeRow &r : kModes)
        if (std::strcmp(r.name, argv[0]) == 0) row = &r;
    if (!row) return GED_ERROR;
    if (argc == 1) return ::usage(gedp, argv[0], usage, GED_HELP);
    // Mode 24 takes a variable number of trailing words, so its argc is a minimum. The other modes
    // need an exact count.
    const bool many = row->mode == 24;
    if (many ? argc < row->argc : argc != row->argc) return ::usage(gedp, argv[0], usage, GED_ERROR);
    zview *v = find(gedp, argv[1]);
    if (!v) return GED_ERROR;
    // The constrained modes accept one lower-case axis letter, checked here rather than on each
    // motion event.
    if (row->mode == 4 || row->mode == 5) {
        const char *axis = argv[2];
        if (std::strlen(axis) != 1 || (axis[0] != 'x' && axis[0] != 'y' && axis[0] != 'z'))
            return ::usage(gedp, argv[0], usage, GED_ERROR);
    }
    double x, y;
    if (std::sscanf(argv[row->pos], "%lf", &x) != 1 || std::sscanf(argv[row->pos + 1], "%lf", &y) != 1)
        return ::usage(gedp, argv[0], usage, GED_ERROR);
    v->gv_prevMouseX = x;
    v->gv_prevMouseY = y;
    v->gv_data_mode = row->mode;
    const std::string obj = object_name(), vn = argv[1];
    std::string script;
    if (many) {
        std::vector<std::string> tail = {argv[4]};
        for (int i = 5; i < argc; i++) tail.emplace_back(argv[i]);
        // The position comes before the trailing words here. With object g, view v and the words b
        // 3 7, the script is "g mouse_move_bot_pnts v %x %y b 3 7". The placeholders stay outside
        // bind_list, which would double their percent signs.
        script = bind_list({obj, row->handler, vn}) + " %x %y " + bind_list(tail);
    } else {
        std::vector<std::string> words = {obj, row->handler};
        // The handler for mode 23 gets "-r" ahead of the view name; no other mode adds an option.
        if (row->mode == 23) words.emplace_back("-r");
        words.push_back(vn);
        // Copies the words between the view name and x. For constrain_rmode with axis x, object g
        // and view v, the script is "g mouse_constrain_rot v x %x %y".
        for (int i = 0; i < row->nwords; i++) words.emplace_back(argv[2 + i]);
        script = bind_list(words) + " %x %y";
    }
    bind_motion(v, script);
    return GED_OK;
}

TO_HANDLER(to_rect_mode) {
    (void)func, (void)maxargs;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc == 1) return ::usage(gedp, argv[0], usage, GED_HELP);
    if (argc != 4) return ::usage(gedp, argv[0], usage, GED_ERROR);
    zview *v = find(gedp, argv[1]);
    if (!v) return GED_ERROR;
    int x, y;
    if (std::sscanf(argv[2], "%d", &x) != 1 || std::sscanf(argv[3], "%d", &y) != 1)
        return ::usage(gedp, argv[0], usage, GED_ERROR);
    gedp->ged_current_view = v;
    v->gv_prevMouseX = x;
    // The rectangle's y is measured from the bottom edge while the pointer's y comes from the top.
    // In a window 600 pixels high, y = 150 becomes 450.
    v->gv_prevMouseY = dm_get_height(view_dm(v)) - y;
    v->gv_data_mode = 20;
    char px[32], py[32];
    std::snprintf(px, sizeof px, "%d", static_cast<int>(v->gv_prevMouseX));
    std::snprintf(py, sizeof py, "%d", static_cast<int>(v->gv_prevMouseY));
    // The rectangle is set to zero size before it is positioned and switched on, so the size of an
    // earlier one does not appear at the new corner. Each command acts on the current view, set
    // above.
    const char *a1[] = {"rect", "dim", "0", "0", nullptr};
    const char *a2[] = {"rect", "pos", px, py, nullptr};
    const char *a3[] = {"rect", "draw", "1", nullptr};
    (void)vud_odov(gedp, 4, a1);
    (void)vud_odov(gedp, 4, a2);
    (void)vud_odov(gedp, 3, a3);
    // Drops text left by the three rect commands, so the caller gets an empty result.
    zu_vls_trunc(gedp->ged_result, 0);
    bind_motion(v, bind_list({object_name(), "mouse_rect", argv[1]}) + " %x %y");
    riravu::refresh_view(v);
    return GED_OK;
}

TO_HANDLER(to_data_move_mode) {
    (void)func, (void)maxargs;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc == 1) return ::usage(gedp, argv[0], usage, GED_HELP);
    if (argc != 4) return ::usage(gedp, argv[0], usage, GED_ERROR);
    zview *v = find(gedp, argv[1]);
    if (!v) return GED_ERROR;
    // The view name is removed, leaving command, x and y as move_mode expects. The command's own
    // name then selects the mode: 25 if it contains "object", otherwise 26.
    const char *av[] = {argv[0], argv[2], argv[3], nullptr};
    return move_mode(gedp, v, 3, av, usage, std::strstr(argv[0], "object") ? 25 : 26);
}

// Ends whatever mode the view is in. The order matters: the motion binding goes first, then
// snapping and the rebuilding of edited paths, then one refresh of all views, and the mode number
// is cleared last.
TO_HANDLER(to_idle_mode) {
    (void)func, (void)maxargs;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc == 1) return ::usage(gedp, argv[0], usage, GED_HELP);
    if (argc != 2) return ::usage(gedp, argv[0], usage, GED_ERROR);
    zview *v = find(gedp, argv[1]);
    if (!v) return GED_ERROR;
    Tcl_Interp *interp = riravu::current_interp();
    // Remembers the mode being ended, so the tests below do not depend on what the commands and
    // callbacks do to the view.
    const int mode = v->gv_data_mode;
    bool changed = false;
    zv_settings *s = v->gv_settings;
    // A scale drag with both level-of-detail flags set is followed by a redraw.
    if (s->lod_mesh && s->lod_other && mode == 3) {
        const char *av[] = {"redraw", nullptr};
        (void)vud_odov(gedp, 1, av);
        changed = true;
    }
    const std::string path = path_of(v);
    // An empty script removes the binding in Tk. It is kept while a contour is in progress in mode
    // 16, because that drawing continues to follow the pointer.
    if (!(mode == 16 && v->gv_data.polygons.contour_in_progress) && !path.empty() && interp)
        (void)riravu::eval_words(interp, {"bind", path.c_str(), "<Motion>", ""});
    // Snapping applies after the two view translations, modes 2 and 5. The window size and current
    // view are brought up to date first for the grid command, and the view callback then reports
    // the moved view.
    if (s->grid.snap && (mode == 2 || mode == 5)) {
        v->gv_width = dm_get_width(view_dm(v));
        v->gv_height = dm_get_height(view_dm(v));
        gedp->ged_current_view = v;
        const char *gv[] = {"grid", "vsnap", nullptr};
        (void)vud_odov(gedp, 2, gv);
        riravu::run_view_callback(gedp, v);
        changed = true;
    }
    if (interp) (void)Tcl_Eval(interp, "SetWaitCursor $::FendleCore::application");
    riravu_ged_data *gd = riravu::ged_data(gedp);
    riravu_view_data *vd = riravu::view_data(v);
    if (gd && gd->edited_paths) {
        int draw_mode = 0;
        for (zu_hash_entry *e = zu_hash_next(gd->edited_paths, nullptr); e; e = zu_hash_next(gd->edited_paths, e)) {
            const uint8_t *key = nullptr;
            size_t key_len = 0;
            zu_hash_key(e, &key, &key_len);
            // The key length may include a terminating null. The commands below receive c_str(),
            // so they see the path only up to that null.
            const std::string p(reinterpret_cast<const char *>(key), key_len);
            auto *pe = static_cast<path_edit_params *>(zu_hash_value(e, nullptr));
            // Mode 8 is the object translation. Only for it is the accumulated offset reported
            // through the motion callback; other edited paths go straight to the redraw.
            if (pe && pe->edit_mode == 8) {
                const double f = gedp->dbip ? gedp->dbip->dbi_base2local : 1.0;
                char nums[3][64];
                // Elements 3, 7 and 11 are the x, y and z translation of the matrix. They are
                // scaled from base to local units: with a factor of 0.001, an offset of 2500 is
                // reported as 2.5.
                std::snprintf(nums[0], 64, "%lf", pe->edit_mat[3] * f);
                std::snprintf(nums[1], 64, "%lf", pe->edit_mat[7] * f);
                std::snprintf(nums[2], 64, "%lf", pe->edit_mat[11] * f);
                // Reset before the callback runs. draw_object applies this matrix on each frame,
                // so an object already moved by the callback would otherwise be shown with the
                // offset added twice.
                MAT_IDN(pe->edit_mat);
                if (vd && interp) {
                    if (vd->edit_motion_delta_depth > 0) zu_log("Warning - recursive gdv_edit_motion_delta_callback call\n");
                    // The depth is raised during the callback and set back to its earlier value
                    // afterwards. A nested call is logged but still made.
                    const int saved = vd->edit_motion_delta_depth++;
                    (void)riravu::eval_prefix(interp, zu_vls_addr(&vd->gdv_edit_motion_delta_callback),
                                              {"otranslate", nums[0], nums[1], nums[2]});
                    vd->edit_motion_delta_depth = saved;
                }
            }
            const char *how[] = {"how", p.c_str(), nullptr};
            if (vud_odov(gedp, 2, how) == GED_OK) std::sscanf(zu_vls_addr(gedp->ged_result), "%d", &draw_mode);
            char opt[32];
            if (draw_mode == 5)
                std::snprintf(opt, sizeof opt, "-h");
            else
                std::snprintf(opt, sizeof opt, "-m%d", draw_mode);
            const char *erase[] = {"erase", p.c_str(), nullptr};
            // The path is drawn again only if the erase succeeded.
            if (vud_odov(gedp, 2, erase) == GED_OK) {
                const char *draw[] = {"draw", "-R", opt, p.c_str(), nullptr};
                (void)vud_odov(gedp, 4, draw);
            }
            changed = true;
        }
        // The parameters were allocated separately, so they are freed while the table can still be
        // walked, before it is destroyed.
        for (zu_hash_entry *e = zu_hash_next(gd->edited_paths, nullptr); e; e = zu_hash_next(gd->edited_paths, e))
            zu_free(zu_hash_value(e, nullptr), "path_edit_params");
        zu_hash_destroy(gd->edited_paths);
        // An empty table replaces the old one, so later edits find a valid table and resolve_edits
        // does not follow a freed pointer.
        gd->edited_paths = zu_hash_create(0);
    }
    if (interp) (void)Tcl_Eval(interp, "SetNormalCursor $::FendleCore::application");
    // Clears the interpreter result, including any error left by the cursor commands, whose status
    // is ignored. ged_result is emptied too, since the how command above wrote to it.
    if (interp) Tcl_ResetResult(interp);
    zu_vls_trunc(gedp->ged_result, 0);
    // One refresh covers all the changes above. Ending a mode that altered nothing does not
    // redraw.
    if (changed && riravu_current_obj) riravu::refresh_all_views(riravu_current_obj->context);
    v->gv_data_mode = 0;
    v->gv_sdata.polygons.contour_in_progress = 0;
    return GED_OK;
}

TO_HANDLER(to_data_pick) {
    (void)func, (void)maxargs;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc == 1) return ::usage(gedp, argv[0], usage, GED_HELP);
    if (argc != 3 && argc != 4) return ::usage(gedp, argv[0], usage, GED_ERROR);
    zview *v = find(gedp, argv[1]);
    if (!v) return GED_ERROR;
    double x, y;
    // Accepts the position as one word "x y" or as two words, and both forms must parse
    // completely.
    const bool ok = argc == 3 ? std::sscanf(argv[2], "%lf %lf", &x, &y) == 2
                              : std::sscanf(argv[2], "%lf", &x) == 1 && std::sscanf(argv[3], "%lf", &y) == 1;
    if (!ok) return ::usage(gedp, argv[0], usage, GED_ERROR);
    return data_pick_xy(gedp, v, x, y);
}

TO_HANDLER(to_data_move) {
    (void)func, (void)maxargs;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc == 1) return ::usage(gedp, argv[0], usage, GED_HELP);
    if (argc != 5 && argc != 6) return ::usage(gedp, argv[0], usage, GED_ERROR);
    zview *v = find(gedp, argv[1]);
    if (!v) return GED_ERROR;
    // Rebuilds the words without the view name. The array has no closing null, so data_move_words
    // must go by the count, argc - 1.
    std::vector<const char *> av = {argv[0]};
    for (int i = 2; i < argc; i++) av.push_back(argv[i]);
    return data_move_words(gedp, v, argc - 1, av.data(), usage);
}

// The variant for callers that already hold the view, so no name is looked up and argv passes
// through unchanged. The help case comes before the view test and therefore works with a null
// view.
int go_data_move(Tcl_Interp *, ged *gedp, zview *v, int argc, const char *argv[], const char *usage) {
    refresh_off();
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc == 1) return ::usage(gedp, argv[0], usage, GED_HELP);
    if ((argc != 4 && argc != 5) || !v) return ::usage(gedp, argv[0], usage, GED_ERROR);
    return data_move_words(gedp, v, argc, argv, usage);
}

int go_data_move_object_mode(Tcl_Interp *, ged *gedp, zview *v, int argc, const char *argv[], const char *usage) {
    refresh_off();
    zu_vls_trunc(gedp->ged_result, 0);
    // The view is tested before the word count, so a null view gives GED_ERROR even for a bare
    // command.
    if (!v) return ::usage(gedp, argv[0], usage, GED_ERROR);
    return move_mode(gedp, v, argc, argv, usage, 25);
}

int go_data_move_point_mode(Tcl_Interp *, ged *gedp, zview *v, int argc, const char *argv[], const char *usage) {
    refresh_off();
    zu_vls_trunc(gedp->ged_result, 0);
    if (!v) return ::usage(gedp, argv[0], usage, GED_ERROR);
    return move_mode(gedp, v, argc, argv, usage, 26);
}

// Matches to_data_pick without the view word, so the position starts at argv[1] and the accepted
// counts are one lower.
int go_data_pick(ged *gedp, zview *v, int argc, const char *argv[], const char *usage) {
    refresh_off();
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc == 1) return ::usage(gedp, argv[0], usage, GED_HELP);
    if ((argc != 2 && argc != 3) || !v) return ::usage(gedp, argv[0], usage, GED_ERROR);
    double x, y;
    const bool ok = argc == 2 ? std::sscanf(argv[1], "%lf %lf", &x, &y) == 2
                              : std::sscanf(argv[1], "%lf", &x) == 1 && std::sscanf(argv[2], "%lf", &y) == 1;
    if (!ok) return ::usage(gedp, argv[0], usage, GED_ERROR);
    return data_pick_xy(gedp, v, x, y);
}

}  // extern "C"
