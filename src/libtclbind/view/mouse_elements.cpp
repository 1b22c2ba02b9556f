// Mouse handlers for the parts of primitives: finding the ARB edge, BoT edge or vertex,
// metaball or pipe point nearest the pointer; moving ARB edges and faces, rotating ARB faces,
// moving BoT vertices and metaball or pipe points; adding points at the pointer; and selecting
// and dragging B-rep elements and joints.

#include <tcl.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../ged/go_private.h"
#include "../ged/wrappers.h"
#include <display/dm.h>
#include <geocmd/commands.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/bot.h>
#include <tracer/walk.h>
#include <tracer/wdb.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zu/path.h>
#include <zv/snap.h>
#include <zv/view_set.h>
#include <zv/view_xform.h>

namespace {

// Returns the rc it is given, so a caller can append the text and leave in one statement: GED_HELP
// for a bare command name, GED_ERROR for bad arguments. A null text prints as an empty string.
int usage(ged *gedp, const char *name, const char *text, int rc) {
    zu_vls_printf(gedp->ged_result, "Usage: %s %s", name, text ? text : "");
    return rc;
}

dm *view_dm(zview *v) { return static_cast<dm *>(v->gv_display); }

zview *find_view(ged *gedp, const char *name) {
    zview *v = zv_set_find_view(&gedp->ged_views, name);
    if (!v) zu_vls_printf(gedp->ged_result, "View not found - %s", name);
    return v;
}

// Copies the window's present size into the view. With no display attached the view keeps the size
// it already had.
void size_from_dm(zview *v) {
    if (!view_dm(v)) return;
    v->gv_width = dm_get_width(view_dm(v));
    v->gv_height = dm_get_height(view_dm(v));
}

bool read_xy(const char *a, const char *b, double *x, double *y) {
    return std::sscanf(a, "%lf", x) == 1 && std::sscanf(b, "%lf", y) == 1;
}

// Refreshes the view's size first, because the conversion from pixels depends on it and the window
// may have been resized since the last event.
void screen_to_view(zview *v, double mx, double my, fastf_t *vx, fastf_t *vy) {
    size_from_dm(v);
    zv_screen_to_view(v, vx, vy, mx, my);
}

void view_to_model(zview *v, const point_t vp, point_t mp) { MAT4X3PNT(mp, v->gv_view2model, vp); }

// Joins the three coordinates into a single word, since the commands run here take a point as one
// argument. With the default format (1, 2.5, 0) becomes "1.000000 2.500000 0.000000".
std::string point_text(const point_t p, const char *f = "%lf %lf %lf") {
    char buf[192];
    std::snprintf(buf, sizeof buf, f, p[0], p[1], p[2]);
    return buf;
}

// Limits one pointer step to the view's range, so a sudden jump can't throw the object far away.
// With limits of -20 and 20, a step of 35 becomes 20 and a step of -7 stays as it is.
double clampd(zview *v, double d) {
    if (d < v->gv_minMousedelta) return v->gv_minMousedelta;
    if (d > v->gv_maxMousedelta) return v->gv_maxMousedelta;
    return d;
}

// Turns a vector given along the view's axes into model axes by applying the inverse of the view
// rotation. Only the rotation is used, so the view's centre and scale have no effect on the
// result.
void inverse_rotate(zview *v, double a, double b, double c, point_t out) {
    mat_t inv;
    zn_mat_inv(inv, v->gv_rotation);
    const hvect_t p = {a, b, c, 1.0};
    hvect_t q;
    MAT4X4PNT(q, inv, p);
    // A zero w is replaced by 1, so the division can't yield infinities.
    const double w = q[3] != 0.0 ? q[3] : 1.0;
    VSET(out, q[0] / w, q[1] / w, q[2] / w);
}

// The model delta of a relative motion; stores the new position as the previous one.
std::string model_delta(ged *gedp, zview *v, double mx, double my) {
    size_from_dm(v);
    // The two subtractions run in opposite directions because screen y grows downwards while view
    // y grows upwards: moving the pointer up gives a positive dy.
    const double dx = clampd(v, mx - v->gv_prevMouseX), dy = clampd(v, v->gv_prevMouseY - my);
    // The raw position is stored, not the clamped one, so the part of a step cut off by the clamp
    // is dropped and not made up by the next event. Both steps must be computed before this point.
    v->gv_prevMouseX = mx;
    v->gv_prevMouseY = my;
    // A width of zero or less counts as 1, to avoid dividing by zero.
    const double w = v->gv_width > 0 ? v->gv_width : 1.0;
    // Model length per pixel, converted to the database's local units. With a view size of 300, a
    // width of 600 and a factor of 1, s is 0.5, so a step of 30 pixels moves 15 units. Without an
    // open database the factor is 1.
    const double s = v->gv_size / w * (gedp->dbip ? gedp->dbip->dbi_base2local : 1.0);
    point_t d;
    inverse_rotate(v, dx * s, dy * s, 0.0, d);
    return point_text(d);
}

// The pointers refer to the strings in words, which outlive the call. The closing null is added to
// the array but is not part of the count passed on.
int run(ged *gedp, const std::vector<std::string> &words) {
    std::vector<const char *> av;
    for (auto &w : words) av.push_back(w.c_str());
    av.push_back(nullptr);
    return vud_odov(gedp, static_cast<int>(words.size()), av.data());
}

int redraw(ged *gedp, const char *obj) {
    const char *av[] = {"draw", obj, nullptr};
    return to_edit_redraw(gedp, 2, av);
}

// Checks count (want, or at least want), finds the view argv[1] and parses the last two words.
zview *common(ged *gedp, int argc, const char *argv[], const char *usage_text, int want, bool at_least,
              double *mx, double *my, int *rc, int xi = -1) {
    // Cleared first, so that the result holds only what this command writes. On failure the
    // function returns null and sets *rc; on success *rc is left alone.
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc == 1) {
        *rc = usage(gedp, argv[0], usage_text, GED_HELP);
        return nullptr;
    }
    // The count is checked before argv[1] and the coordinates are read, so the index used below
    // must lie within want.
    if (at_least ? argc < want : argc != want) {
        *rc = usage(gedp, argv[0], usage_text, GED_ERROR);
        return nullptr;
    }
    zview *v = find_view(gedp, argv[1]);
    if (!v) {
        *rc = GED_ERROR;
        return nullptr;
    }
    // Without xi the coordinates are the last two words. Handlers with words after the coordinates
    // pass the index of x instead: 3 for the find commands, 2 when a list of vertices follows.
    const int i = xi >= 0 ? xi : argc - 2;
    if (!read_xy(argv[i], argv[i + 1], mx, my)) {
        *rc = usage(gedp, argv[0], usage_text, GED_ERROR);
        return nullptr;
    }
    return v;
}

// Prefers the name held by the current object's context and falls back to the current name when
// there is no object or context.
std::string object_name() {
    return riravu_current_obj && riravu_current_obj->context ? zu_vls_addr(&riravu_current_obj->context->ged_name)
                                                             : riravu::current_name();
}

// A list of words, each "%" doubled for bind.
std::string bind_list(const std::vector<std::string> &words) {
    // Tk's bind replaces "%" sequences in a script before running it, so a literal one must be
    // doubled: a name such as "a%b" is written "a%%b" and arrives as "a%b". Tcl_Merge quotes words
    // with spaces or special characters, so each stays one word.
    std::vector<const char *> av;
    for (const std::string &w : words) av.push_back(w.c_str());
    char *m = Tcl_Merge(static_cast<int>(av.size()), av.data());
    std::string out;
    for (const char *p = m; *p; ++p) {
        out += *p;
        if (*p == '%') out += '%';
    }
    // Tcl_Merge allocates its result, which the caller must release with Tcl_Free; out already
    // holds its own copy.
    Tcl_Free(m);
    return out;
}

// Accepts a decimal integer that fills the whole string, so "12" passes while "12.5", "12px" and
// "" fail. errno is cleared first because strtol sets it on overflow but doesn't reset it. *v is
// written even on failure, and the callers' error messages print it.
bool whole_int(const char *s, long *v) {
    errno = 0;
    char *end = nullptr;
    *v = std::strtol(s, &end, 10);
    return end != s && *end == '\0' && errno == 0;
}

// Copies the allocated name into a string so that it can be freed here. A null result gives an
// empty string.
std::string basename_of(const char *path) {
    char *b = zu_path_basename(path, nullptr);
    std::string out = b ? b : "";
    if (b) zu_free(b, "basename");
    return out;
}

// Start point and direction of a pick ray through (mx, my).
void pick_ray(zview *v, double mx, double my, point_t start, vect_t dir) {
    // The ray starts at view depth 1 under the pointer and runs along the view's negative z axis,
    // into the scene. The start needs the full view-to-model transform, the direction only the
    // rotation.
    fastf_t vx = 0, vy = 0;
    screen_to_view(v, mx, my, &vx, &vy);
    const point_t vp = {vx, vy, 1.0};
    view_to_model(v, vp, start);
    inverse_rotate(v, 0.0, 0.0, -1.0, dir);
}

// Expects command, view, object, x and y, with x and y as whole numbers. *vout is set only when
// everything has been accepted, so callers must test for GED_OK before using it.
int selection_xy(ged *gedp, int argc, const char *argv[], const char *usage_text, zview **vout, long *mx, long *my) {
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc != 5) return usage(gedp, argv[0], usage_text, GED_ERROR);
    zview *v = find_view(gedp, argv[1]);
    if (!v) return GED_ERROR;
    if (!whole_int(argv[3], mx)) {
        zu_vls_printf(gedp->ged_result, "ERROR: bad x value %f\n", static_cast<double>(*mx));
        return usage(gedp, argv[0], usage_text, GED_ERROR);
    }
    if (!whole_int(argv[4], my)) {
        zu_vls_printf(gedp->ged_result, "ERROR: bad y value: %f\n", static_cast<double>(*my));
        return usage(gedp, argv[0], usage_text, GED_ERROR);
    }
    *vout = v;
    return GED_OK;
}

void set_save() {
    Tcl_Interp *interp = riravu_current_obj ? riravu_current_obj->interp : riravu::current_interp();
    if (!interp) return;
    // The script run below replaces the interpreter's result. The extra reference keeps the old
    // result object alive until it has been put back, and the matching decrement then gives it up.
    Tcl_Obj *saved = Tcl_GetObjResult(interp);
    Tcl_IncrRefCount(saved);
    (void)Tcl_Eval(interp, "$::FendleCore::application setSave");
    Tcl_SetObjResult(interp, saved);
    Tcl_DecrRefCount(saved);
}

}  // namespace

extern "C" {

TO_HANDLER(to_mouse_find) {
    (void)func, (void)maxargs;
    // One handler serves several commands and tells them apart by argv[0]. The ARB form has one
    // more word, argv[5], which is handed on to the search; that is why x is located by index 3
    // and not from the end.
    const bool arb = std::strcmp(argv[0], "mouse_find_arb_edge") == 0;
    double mx, my;
    int rc = GED_OK;
    zview *v = common(gedp, argc, argv, usage, arb ? 6 : 5, false, &mx, &my, &rc, 3);
    if (!v) return rc;
    fastf_t vx = 0, vy = 0;
    screen_to_view(v, mx, my, &vx, &vy);
    gedp->ged_current_view = v;
    // The ARB and BoT searches receive the point in view coordinates, the metaball and pipe
    // searches in model coordinates. The model flag records which one applies, and mp is filled
    // only when it is set.
    point_t vp = {vx, vy, 0.0}, mp;
    std::string cmd;
    bool model = false;
    if (arb) cmd = "find_arb_edge_nearest_pnt";
    else if (std::strcmp(argv[0], "mouse_find_bot_edge") == 0) cmd = "find_bot_edge_nearest_pnt";
    else if (std::strcmp(argv[0], "mouse_find_bot_pnt") == 0) cmd = "find_bot_pnt_nearest_pnt";
    else if (std::strcmp(argv[0], "mouse_find_metaball_pnt") == 0) cmd = "find_metaball_pnt_nearest_pnt", model = true;
    else cmd = "find_pipe_pnt_nearest_pnt", model = true;
    if (model) view_to_model(v, vp, mp);
    std::vector<std::string> words = {cmd, argv[2], point_text(model ? mp : vp)};
    if (arb) words.emplace_back(argv[5]);
    (void)run(gedp, words);
    // The status of the search is dropped, so once the arguments are accepted the handler returns
    // GED_OK.
    return GED_OK;
}

TO_HANDLER(to_mouse_move_arb) {
    (void)func, (void)maxargs;
    // Rotation takes seven words, one more than a move, because it also names the vertex in
    // argv[4] that is passed on with the face. In both forms the pointer position comes last.
    const bool rotate = std::strcmp(argv[0], "mouse_rotate_arb_face") == 0;
    double mx, my;
    int rc = GED_OK;
    zview *v = common(gedp, argc, argv, usage, rotate ? 7 : 6, false, &mx, &my, &rc);
    if (!v) return rc;
    int ret;
    if (rotate) {
        size_from_dm(v);
        // Vertical motion turns about the view's x axis and horizontal motion about its y axis, so
        // the steps swap places in the call below. Unlike in model_delta, y isn't flipped. With
        // gv_rscale at 0.4, moving 10 right and 5 down gives (2, 4, 0) before it is turned into
        // model axes.
        const double dy = clampd(v, my - v->gv_prevMouseY), dx = clampd(v, mx - v->gv_prevMouseX);
        v->gv_prevMouseX = mx;
        v->gv_prevMouseY = my;
        point_t r;
        inverse_rotate(v, dy * v->gv_rscale, dx * v->gv_rscale, 0.0, r);
        gedp->ged_current_view = v;
        ret = run(gedp, {"rotate_arb_face", argv[2], argv[3], argv[4], point_text(r)});
    } else {
        const std::string d = model_delta(gedp, v, mx, my);
        gedp->ged_current_view = v;
        ret = run(gedp, {std::strstr(argv[0], "edge") ? "move_arb_edge" : "move_arb_face", "-r", argv[2], argv[3], d});
    }
    // GED_ERROR is tested as a bit. A failed edit leaves the drawing alone, as there is nothing
    // new to show.
    if (!(ret & GED_ERROR)) (void)redraw(gedp, argv[2]);
    return GED_OK;
}

TO_HANDLER(to_mouse_move_bot_pnt) {
    (void)func, (void)maxargs;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc == 1) return ::usage(gedp, argv[0], usage, GED_HELP);
    // Seven words must start with "-r" and mean a relative move; six words place the vertex under
    // the pointer. The offset o skips the flag, so the rest is read the same way in both forms.
    const bool rel = argc == 7;
    if ((argc != 6 && argc != 7) || (rel && std::strcmp(argv[1], "-r") != 0))
        return ::usage(gedp, argv[0], usage, GED_ERROR);
    const int o = rel ? 1 : 0;
    zview *v = find_view(gedp, argv[1 + o]);
    if (!v) return GED_ERROR;
    const char *obj = argv[2 + o], *idx = argv[3 + o];
    double mx, my;
    if (!read_xy(argv[4 + o], argv[5 + o], &mx, &my)) return ::usage(gedp, argv[0], usage, GED_ERROR);
    int ret;
    if (rel) {
        const std::string d = model_delta(gedp, v, mx, my);
        gedp->ged_current_view = v;
        ret = run(gedp, {"bot_move_pnt", "-r", obj, idx, d});
    } else {
        const char *slash = std::strrchr(obj, '/');
        const char *last = slash ? slash + 1 : obj;
        // A path ending in "/", such as "a.g/", has no last component and is rejected before the
        // database is searched.
        if (!*last) {
            zu_vls_printf(gedp->ged_result, "%s: illegal input - %s", argv[0], obj);
            return GED_ERROR;
        }
        size_t i;
        if (std::sscanf(idx, "%zu", &i) != 1) {
            zu_vls_printf(gedp->ged_result, "%s: bad bot vertex index - %s", argv[0], idx);
            return GED_ERROR;
        }
        rt_db_internal intern;
        mat_t m;
        MAT_IDN(m);
        rt_wdb *wdb = gedp->dbip ? wdb_dbopen(gedp->dbip, RT_WDB_TYPE_DB_DISK) : nullptr;
        if (!wdb || wdb_import_from_path2(gedp->ged_result, &intern, obj, wdb, m) != 0) {
            // Whatever the import wrote to the result is replaced by one message that names the
            // command and the object.
            zu_vls_trunc(gedp->ged_result, 0);
            zu_vls_printf(gedp->ged_result, "%s: failed to find %s", argv[0], obj);
            return GED_ERROR;
        }
        if (intern.idb_major_type != 1 || intern.idb_minor_type != ID_BOT) {
            rt_db_free_internal(&intern);
            zu_vls_printf(gedp->ged_result, "Object is not a BOT");
            return GED_ERROR;
        }
        auto *bot = static_cast<rt_bot_internal *>(intern.idb_ptr);
        // Checked before the vertex array is indexed. Valid indexes run from 0 to num_vertices -
        // 1, and each exit from here on must free the imported object.
        if (i >= bot->num_vertices) {
            rt_db_free_internal(&intern);
            zu_vls_printf(gedp->ged_result, "%s: bad bot vertex index - %s", argv[0], idx);
            return GED_ERROR;
        }
        // The coordinates are copied out, three per vertex, because the next line frees the array
        // they come from.
        point_t vert = {bot->vertices[3 * i], bot->vertices[3 * i + 1], bot->vertices[3 * i + 2]}, vp;
        rt_db_free_internal(&intern);
        MAT4X3PNT(vp, v->gv_model2view, vert);
        fastf_t vx = 0, vy = 0;
        screen_to_view(v, mx, my, &vx, &vy);
        // The pointer supplies x and y, while the depth is the vertex's own view z. The vertex
        // therefore moves parallel to the screen and keeps its distance along the line of sight.
        point_t q = {vx, vy, vp[2]}, np;
        view_to_model(v, q, np);
        // The database stores base units and the command is given local ones. With a factor of
        // 0.1, a coordinate of 25 is sent as 2.5.
        VSCALE(np, np, gedp->dbip->dbi_base2local);
        gedp->ged_current_view = v;
        ret = run(gedp, {"bot_move_pnt", obj, idx, point_text(np)});
    }
    if (!(ret & GED_ERROR)) (void)redraw(gedp, obj);
    return GED_OK;
}

TO_HANDLER(to_mouse_move_bot_pnts) {
    (void)func, (void)maxargs;
    double mx, my;
    int rc = GED_OK;
    // Here the coordinates come before the object: x and y are words 2 and 3, the object is word
    // 4, and one or more vertex indexes follow.
    zview *v = common(gedp, argc, argv, usage, 6, true, &mx, &my, &rc, 2);
    if (!v) return rc;
    const std::string d = model_delta(gedp, v, mx, my);
    gedp->ged_current_view = v;
    // One delta is computed for the whole list, so the vertices move together. Calling model_delta
    // once per vertex would not work, as the first call already resets the previous position.
    std::vector<std::string> words = {"bot_move_pnts", argv[4], d};
    for (int i = 5; i < argc; i++) words.emplace_back(argv[i]);
    const int ret = run(gedp, words);
    if (!(ret & GED_ERROR)) (void)redraw(gedp, argv[4]);
    return GED_OK;
}

int to_wrap_mouse_add(ged *gedp, int argc, const char *argv[], to_ged_func_t func, const char *usage,
                      int maxargs) {
    (void)maxargs;
    double mx, my;
    int rc = GED_OK;
    zview *v = common(gedp, argc, argv, usage, 5, false, &mx, &my, &rc);
    if (!v) return rc;
    fastf_t vx = 0, vy = 0;
    screen_to_view(v, mx, my, &vx, &vy);
    gedp->ged_current_view = v;
    zv_settings *s = v->gv_settings;
    // Lines take precedence over the grid: the grid is tried only when line snapping is off or
    // finds nothing to snap to. Both calls adjust vx and vy in place.
    if (s->snap_lines) {
        s->snap_flags = 16;
        if (!zv_snap_lines_2d(v, &vx, &vy) && s->grid.snap) zv_snap_grid_2d(v, &vx, &vy);
    } else if (s->grid.snap) {
        zv_snap_grid_2d(v, &vx, &vy);
    }
    // The point is handed over in view coordinates at depth 0, without conversion to model space.
    const point_t p = {vx, vy, 0.0};
    const std::string pt = point_text(p);
    const char *av[] = {argv[0], argv[2], pt.c_str(), nullptr};
    const int ret = func(gedp, 3, av);
    if (!(ret & GED_ERROR)) (void)redraw(gedp, argv[2]);
    return GED_OK;
}

int to_wrap_mouse_move(ged *gedp, int argc, const char *argv[], to_ged_func_t func, const char *usage,
                       int maxargs) {
    (void)maxargs;
    double mx, my;
    int rc = GED_OK;
    zview *v = common(gedp, argc, argv, usage, 6, false, &mx, &my, &rc);
    if (!v) return rc;
    const std::string d = model_delta(gedp, v, mx, my);
    gedp->ged_current_view = v;
    // func sees the original command name followed by a relative move: "-r", object, element and
    // delta. The pointers stay valid because d lives until the handler returns.
    const char *av[] = {argv[0], "-r", argv[2], argv[3], d.c_str(), nullptr};
    const int ret = func(gedp, 5, av);
    if (!(ret & GED_ERROR)) (void)redraw(gedp, argv[2]);
    return GED_OK;
}

TO_HANDLER(to_mouse_select) {
    (void)func, (void)maxargs;
    zview *v = nullptr;
    long mx = 0, my = 0;
    const int rc = selection_xy(gedp, argc, argv, usage, &v, &mx, &my);
    if (rc != GED_OK) return rc;
    const bool brep = std::strstr(argv[0], "brep") != nullptr;
    const std::string name = basename_of(argv[2]);
    // to_mouse_selection_translate measures its first drag step from this position, so it has to
    // be stored before any motion event arrives.
    v->gv_prevMouseX = static_cast<double>(mx);
    v->gv_prevMouseY = static_cast<double>(my);
    point_t start;
    vect_t dir;
    pick_ray(v, static_cast<double>(mx), static_cast<double>(my), start, dir);
    gedp->ged_current_view = v;
    char nums[6][64];
    for (int i = 0; i < 3; i++) {
        std::snprintf(nums[i], 64, "%f", start[i]);
        std::snprintf(nums[3 + i], 64, "%f", dir[i]);
    }
    // B-rep picks add to the active selection, whereas a joint pick replaces it. The object is
    // named by its last path component, and the ray follows as start point and direction.
    const int ret = run(gedp, {brep ? "brep" : "joint2", name, "selection", brep ? "append" : "replace", "active",
                               nums[0], nums[1], nums[2], nums[3], nums[4], nums[5]});
    if (ret & GED_ERROR) return GED_ERROR;
    dm *d = view_dm(v);
    zu_vls *pv = d ? dm_get_pathname(d) : nullptr;
    Tcl_Interp *interp = riravu_current_obj ? riravu_current_obj->interp : riravu::current_interp();
    // The drag is bound only after a successful pick, and only if the display has a window path
    // and there is an interpreter to run bind.
    if (pv && zu_vls_strlen(pv) && interp) {
        const std::string obj = object_name(), vn = argv[1];
        // The fixed words go through bind_list, but "%x %y" is appended outside it so that Tk
        // still fills in the pointer position at each motion. The B-rep script also replots the
        // object after every step.
        std::string script;
        if (brep)
            script = bind_list({obj, "mouse_brep_selection_translate", vn, name}) + " %x %y; " +
                     bind_list({obj, "brep", name, "plot", "SCV"});
        else
            script = bind_list({obj, "mouse_joint_selection_translate", vn, name}) + " %x %y";
        (void)riravu::eval_words(interp, {"bind", zu_vls_addr(pv), "<Motion>", script.c_str()});
    }
    return GED_OK;
}

TO_HANDLER(to_mouse_selection_translate) {
    (void)func, (void)maxargs;
    zview *v = nullptr;
    long mx = 0, my = 0;
    const int rc = selection_xy(gedp, argc, argv, usage, &v, &mx, &my);
    if (rc != GED_OK) return rc;
    const bool brep = std::strstr(argv[0], "brep") != nullptr;
    const std::string name = basename_of(argv[2]);
    // Both pointer positions are converted at the same view depth, so their difference is a model
    // vector parallel to the screen. No clamp is applied, unlike in model_delta.
    auto model_at = [&](double x, double y, point_t out) {
        fastf_t vx = 0, vy = 0;
        screen_to_view(v, x, y, &vx, &vy);
        const point_t vp = {vx, vy, 1.0};
        view_to_model(v, vp, out);
    };
    point_t a, b, d;
    model_at(v->gv_prevMouseX, v->gv_prevMouseY, a);
    model_at(static_cast<double>(mx), static_cast<double>(my), b);
    VSUB2(d, b, a);
    char nums[3][64];
    for (int i = 0; i < 3; i++) std::snprintf(nums[i], 64, "%f", d[i]);
    int ret = run(gedp, {brep ? "brep" : "joint2", name, "selection", "translate", "active", nums[0], nums[1], nums[2]});
    if (ret & GED_ERROR) return GED_ERROR;
    set_save();
    // Updated only after the translation has succeeded. After a failure the old position stays, so
    // the next motion event covers the whole distance.
    v->gv_prevMouseX = static_cast<double>(mx);
    v->gv_prevMouseY = static_cast<double>(my);
    if (brep) return redraw(gedp, argv[2]);
    ret = run(gedp, {"get", name, "RP1"});
    if (ret & GED_ERROR) return ret;
    // Copied into a string because the commands that follow report through the same result buffer.
    const std::string path = zu_vls_addr(gedp->ged_result);
    char flag[32];
    ret = run(gedp, {"how", path});
    // Stays 0 if the command fails or its output doesn't start with a number.
    int mode = 0;
    if (!(ret & GED_ERROR)) std::sscanf(zu_vls_addr(gedp->ged_result), "%d", &mode);
    // Turns the reported mode into a draw option, so the path comes back in the style it had: 4
    // gives "-h", 2 gives "-m2", and a failed query gives "-m0".
    if (mode == 4 && !(ret & GED_ERROR))
        std::snprintf(flag, sizeof flag, "-h");
    else
        std::snprintf(flag, sizeof flag, "-m%d", (ret & GED_ERROR) ? 0 : mode);
    // The path is erased and drawn again to show the joint's new position. The mode had to be read
    // before this, while the path was still displayed. If erasing fails, nothing is drawn and that
    // status is returned.
    ret = run(gedp, {"erase", path});
    if (!(ret & GED_ERROR)) {
        ret = run(gedp, {"draw", "-R", flag, path});
        if (riravu_current_obj) riravu::refresh_all_views(riravu_current_obj->context);
    }
    return ret;
}

}  // extern "C"
