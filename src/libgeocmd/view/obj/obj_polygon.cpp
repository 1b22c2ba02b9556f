// view obj <name> polygon: creates and edits the interactive polygons of a view (points,
// contours, fill, booleans, area, overlap) and exchanges them with sketch objects.

#include <string.h>

#include <vector>

#include <geocmd/util.h>
#include <tracer/db.h>
#include <tracer/prim/sketch.h>
#include <tracer/wdb.h>
#include <zg/polygon.h>
#include <zg/polygon_op.h>
#include <zu/color.h>
#include <zu/opt.h>
#include <zu/vls.h>
#include <zv/polygon.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/view_xform.h>

#include "../../ged_private.h"
#include "../../ged_view_cmds_private.h"
#include "../faceplate/settings_private.h"
#include "obj_private.h"

using view_settings::help_words;
using view_settings::read_fastf;
using view_settings::read_int;

namespace {

struct view_subcmd_state *state_of(void *ds) { return static_cast<struct view_subcmd_state *>(ds); }
// Gives printf a valid string when no name was set.
const char *name_of(struct view_subcmd_state *s) { return s->vobj ? s->vobj : ""; }

// All conditions must hold before type_data may be cast to a polygon; target and other_polygon
// rely on this test alone. The null check on the object has to come first.
bool is_polygon(const struct zv_scene_obj *so) {
    return so && (so->type_flags & ZV_VIEW_OBJS) && (so->type_flags & ZV_POLYGONS) &&
           so->type_data;
}

// The polygon of the found object, or null with the common messages.
struct zv_polygon *target(struct view_subcmd_state *s) {
    // s->s is the result of the name lookup in ged_view_obj_row and is null when nothing was
    // found. Once this function has returned a polygon, s->s is known to be non-null, which update
    // and poly_view depend on.
    if (!s->s) {
        zu_vls_printf(s->gedp->ged_result, "View object %s does not exist\n", name_of(s));
        return nullptr;
    }
    if (!is_polygon(s->s)) {
        zu_vls_printf(s->gedp->ged_result, "Specified object is not a view polygon.\n");
        return nullptr;
    }
    return static_cast<struct zv_polygon *>(s->s->type_data);
}

// Returns the error code so that a caller can print the usage and leave in one statement.
int usage_error(struct view_subcmd_state *s, const char *usage) {
    zu_vls_printf(s->gedp->ged_result, "Usage: %s\n", usage);
    return GED_ERROR;
}

// A screen coordinate: an integer of at least 0.
bool read_coord(struct view_subcmd_state *s, const char *word, int *out) {
    // The sign is tested only after a successful read. When this returns false the value must not
    // be used.
    if (!read_int(word, out) || *out < 0) {
        zu_vls_printf(s->gedp->ged_result, "Invalid argument %s\n", word);
        return false;
    }
    return true;
}

// Puts the pixel position into the polygon's view as its mouse position and point.
void set_mouse(struct view_subcmd_state *s, struct zview *pv, int x, int y) {
    // A null view falls back to the command's own view.
    if (!pv) pv = s->gv;
    pv->gv_mouse_x = x;
    pv->gv_mouse_y = y;
    struct zview *cv = s->gedp->ged_current_view ? s->gedp->ged_current_view : s->gv;
    zv_screen_pt(pv->gv_point, x, y, cv);
}

// An object can belong to a view other than the one the command runs on; edits have to go to the
// object's view when it has one. It dereferences s->s, so call target first.
struct zview *poly_view(struct view_subcmd_state *s) { return s->s->view ? s->s->view : s->gv; }

// The library call receives only the object, the view and the mode. Coordinates and selections
// therefore have to be stored in the view and the polygon before this runs.
void update(struct view_subcmd_state *s, int mode) {
    (void)zv_update_polygon(s->s, poly_view(s), mode);
}

// An optional contour word, then x y: for append and select.
int point_edit(struct view_subcmd_state *s, int argc, const char **argv, const char *usage,
               const char *refusal, bool append) {
    // The object is checked before the argument count, so a missing object is reported even when
    // the arguments are wrong too.
    struct zv_polygon *p = target(s);
    if (!p) return GED_ERROR;
    // argc includes the subcommand word: 3 means x y, 4 means contour x y.
    if (argc != 3 && argc != 4) return usage_error(s, usage);
    // Circles, ellipses, rectangles and squares are constrained shapes without freely editable
    // points, so both edits are refused for them.
    if (p->poly_type != ZV_POLYGON_GENERAL) {
        zu_vls_printf(s->gedp->ged_result, "%s", refusal);
        return GED_ERROR;
    }
    // Without a contour word, append works on contour 0, while select hands on -1 and so names no
    // contour.
    ssize_t contour = append ? 0 : -1;
    // k is the index of x. In "append 1 40 50" the contour is 1 and k becomes 2, so x is 40 and y
    // is 50; in "append 40 50" k stays 1.
    int k = 1;
    if (argc == 4) {
        int c = 0;
        // The contour must be one the polygon has.
        if (!read_int(argv[1], &c) || c < 0 || (size_t)c >= p->polygon.num_contours) {
            zu_vls_printf(s->gedp->ged_result, "Invalid argument %s\n", argv[1]);
            return GED_ERROR;
        }
        contour = c;
        k = 2;
    }
    int x = 0, y = 0;
    // Everything is read before anything is stored, so a bad coordinate leaves the earlier
    // selection and mouse position as they were.
    if (!read_coord(s, argv[k], &x) || !read_coord(s, argv[k + 1], &y)) return GED_ERROR;
    // Contour and position are stored first because update passes on neither of them.
    p->sel_contour = contour;
    set_mouse(s, poly_view(s), x, y);
    update(s, append ? ZV_POLYGON_EDIT_APPEND_POINT : ZV_POLYGON_EDIT_SELECT_POINT);
    return GED_OK;
}

int pg_append(void *ds, int argc, const char **argv) {
    struct view_subcmd_state *s = state_of(ds);
    static const char *usage = "view obj <objname> polygon append [contour] x y";
    if (help_words(s->gedp, argc, argv, usage, "append point to polygon")) return GED_OK;
    zu_vls_trunc(s->gedp->ged_result, 0);
    // The last argument picks append mode, and with it both the default contour and the edit that
    // is run.
    return point_edit(s, argc, argv, usage,
                      "Point appending is only supported for general polygons - specified "
                      "object defines a constrained shape\n",
                      true);
}

int pg_select(void *ds, int argc, const char **argv) {
    struct view_subcmd_state *s = state_of(ds);
    static const char *usage = "view obj <objname> polygon select [contour] x y";
    if (help_words(s->gedp, argc, argv, usage, "select polygon point closest to point x,y"))
        return GED_OK;
    zu_vls_trunc(s->gedp->ged_result, 0);
    return point_edit(s, argc, argv, usage,
                      "Point selection is only supported for general polygons - specified "
                      "object defines a constrained shape\n",
                      false);
}

// Takes no contour or point index: the point to move is the one already selected in the polygon,
// so a select has to come before it.
int pg_move(void *ds, int argc, const char **argv) {
    struct view_subcmd_state *s = state_of(ds);
    static const char *usage = "view obj <objname> polygon move x y";
    if (help_words(s->gedp, argc, argv, usage, "move selected polygon point to x,y"))
        return GED_OK;
    zu_vls_trunc(s->gedp->ged_result, 0);
    struct zv_polygon *p = target(s);
    if (!p) return GED_ERROR;
    if (argc != 3) return usage_error(s, usage);
    if (p->poly_type != ZV_POLYGON_GENERAL) {
        zu_vls_printf(s->gedp->ged_result,
                      "Individual point movement is only supported for general polygons - "
                      "specified object defines a constrained shape.  Use \"update\" to adjust "
                      "constrained shapes.\n");
        return GED_ERROR;
    }
    int x = 0, y = 0;
    if (!read_coord(s, argv[1], &x) || !read_coord(s, argv[2], &y)) return GED_ERROR;
    // The target position travels through the view; update itself carries no coordinates.
    set_mouse(s, poly_view(s), x, y);
    update(s, ZV_POLYGON_EDIT_MOVE_POINT);
    return GED_OK;
}

// Writes only the two selection fields, so contours, fill and open flags keep their values. It
// works on constrained shapes as well, unlike select and move.
int pg_clear(void *ds, int argc, const char **argv) {
    struct view_subcmd_state *s = state_of(ds);
    static const char *usage = "view obj <objname> polygon clear";
    if (help_words(s->gedp, argc, argv, usage, "clear all modification flags")) return GED_OK;
    zu_vls_trunc(s->gedp->ged_result, 0);
    struct zv_polygon *p = target(s);
    if (!p) return GED_ERROR;
    p->sel_contour = 0;
    // -1 stands for no selected point, since 0 is a valid index.
    p->sel_point = -1;
    update(s, ZV_POLYGON_EDIT_REFRESH);
    return GED_OK;
}

// Sets the open flag on one contour, or on all of them when no index is given. With three
// contours, "open 2" changes only the last one and "open" changes all three.
int open_close(struct view_subcmd_state *s, int argc, const char **argv, bool open) {
    struct zv_polygon *p = target(s);
    if (!p) return GED_ERROR;
    if (p->poly_type != ZV_POLYGON_GENERAL) {
        // A constrained shape is closed by nature, so closing it succeeds without doing anything,
        // while opening it is an error. The index, if given, is not looked at in either case.
        if (!open) return GED_OK;
        zu_vls_printf(s->gedp->ged_result, "Constrained polygon shapes are always closed.\n");
        return GED_ERROR;
    }
    if (argc == 2) {
        int ind = 0;
        // The index is checked against the contour count before it is used on the contour array;
        // valid values are 0 to num_contours - 1.
        if (!read_int(argv[1], &ind) || ind < 0 || (size_t)ind >= p->polygon.num_contours) {
            zu_vls_printf(s->gedp->ged_result, "Invalid argument %s\n", argv[1]);
            return GED_ERROR;
        }
        p->polygon.contour[ind].open = open ? 1 : 0;
    } else {
        for (size_t k = 0; k < p->polygon.num_contours; k++)
            p->polygon.contour[k].open = open ? 1 : 0;
    }
    // One refresh after the loop covers all the flags that were changed.
    update(s, ZV_POLYGON_EDIT_REFRESH);
    return GED_OK;
}

int pg_close(void *ds, int argc, const char **argv) {
    struct view_subcmd_state *s = state_of(ds);
    if (help_words(s->gedp, argc, argv, "view obj <objname> polygon close [ind]",
                   "contour -> polygon"))
        return GED_OK;
    zu_vls_trunc(s->gedp->ged_result, 0);
    return open_close(s, argc, argv, false);
}

int pg_open(void *ds, int argc, const char **argv) {
    struct view_subcmd_state *s = state_of(ds);
    if (help_words(s->gedp, argc, argv, "view obj <objname> polygon open [ind]",
                   "polygon -> contour"))
        return GED_OK;
    zu_vls_trunc(s->gedp->ged_result, 0);
    return open_close(s, argc, argv, true);
}

// Unlike the editing subcommands it needs a name that is not taken, so it tests s->s itself
// instead of calling target. It builds the polygon at the given pixel and then names it.
int pg_create(void *ds, int argc, const char **argv) {
    struct view_subcmd_state *s = state_of(ds);
    struct ged *gedp = s->gedp;
    static const char *usage = "view obj <objname> polygon create x y [circ|ell|rect|sq]";
    if (help_words(gedp, argc, argv, usage, "create polygon")) return GED_OK;
    zu_vls_trunc(gedp->ged_result, 0);
    // The lookup behind s->s also covers database objects, so one of those with the same name
    // blocks creation too. With the local option only the local tables were searched, and a shared
    // object of that name does not get in the way.
    if (s->s) {
        zu_vls_printf(gedp->ged_result, "View object named %s already exists\n", name_of(s));
        return GED_ERROR;
    }
    if (argc != 3 && argc != 4) return usage_error(s, usage);
    // Without a type word the polygon is general, the one kind that append, select and move
    // accept.
    int type = ZV_POLYGON_GENERAL;
    if (argc == 4) {
        const char *t = argv[3];
        if (!strcmp(t, "circ") || !strcmp(t, "circle")) {
            type = ZV_POLYGON_CIRCLE;
        } else if (!strcmp(t, "ell") || !strcmp(t, "ellipse")) {
            type = ZV_POLYGON_ELLIPSE;
        } else if (!strcmp(t, "rect") || !strcmp(t, "rectangle")) {
            type = ZV_POLYGON_RECTANGLE;
        } else if (!strcmp(t, "sq") || !strcmp(t, "square")) {
            type = ZV_POLYGON_SQUARE;
        } else {
            zu_vls_printf(gedp->ged_result, "Unknown polygon type %s\n", t);
            return GED_ERROR;
        }
    }
    int x = 0, y = 0;
    if (!read_coord(s, argv[1], &x) || !read_coord(s, argv[2], &y)) return GED_ERROR;
    // Must run before the creation, which takes its starting point from gv_point. The command's
    // view is passed directly, because there is no object yet whose view could be used.
    set_mouse(s, s->gv, x, y);
    struct zv_scene_obj *so =
        zv_create_polygon(s->gv, s->local_obj ? (ZV_VIEW_OBJS | ZV_LOCAL_OBJS) : ZV_VIEW_OBJS,
                          type, s->gv->gv_point);
    if (!so) {
        zu_vls_printf(gedp->ged_result, "Failed to create %s\n", name_of(s));
        return GED_ERROR;
    }
    // The name is passed as an argument and not as the format, so a percent sign in it stays a
    // plain character.
    zu_vls_sprintf(&so->name, "%s", name_of(s));
    // The state now refers to the new object, so code that goes on with the same state sees it as
    // found.
    s->s = so;
    return GED_OK;
}

int pg_area(void *ds, int argc, const char **argv) {
    struct view_subcmd_state *s = state_of(ds);
    if (help_words(s->gedp, argc, argv, "view obj <objname> polygon area", "report polygon area"))
        return GED_OK;
    zu_vls_trunc(s->gedp->ged_result, 0);
    struct zv_polygon *p = target(s);
    if (!p) return GED_ERROR;
    // The polygon is measured in its own plane and at the scale of the view it belongs to, which
    // need not be the view the command runs on.
    double area =
        zg_find_polygon_area(&p->polygon, view_obj::kClipScale, &p->plane, poly_view(s)->gv_scale);
    if (s->gedp->dbip) area *= _ged_base2local(s->gedp);
    zu_vls_printf(s->gedp->ged_result, "%g", area);
    return GED_OK;
}

// "fill 0" switches the fill off; three numbers switch it on and set its direction and spacing. A
// bare "fill" is a usage error, not a query.
int pg_fill(void *ds, int argc, const char **argv) {
    struct view_subcmd_state *s = state_of(ds);
    static const char *usage = "view obj <obj1> polygon fill [dx dy spacing]";
    if (help_words(s->gedp, argc, argv, usage, "use lines to visualize polygon interior"))
        return GED_OK;
    zu_vls_trunc(s->gedp->ged_result, 0);
    struct zv_polygon *p = target(s);
    if (!p) return GED_ERROR;
    if (argc == 2 && !strcmp(argv[1], "0")) {
        // Only the switch is cleared. Slope and spacing stay stored, but switching on again still
        // requires all three numbers.
        p->fill_on = 0;
        update(s, ZV_POLYGON_EDIT_REFRESH);
        return GED_OK;
    }
    if (argc != 4) return usage_error(s, usage);
    // The numbers are collected first, so "fill 1 1 x" fails with the previous fill unchanged.
    double v[3];
    for (int k = 0; k < 3; k++) {
        if (!read_fastf(argv[k + 1], &v[k])) {
            zu_vls_printf(s->gedp->ged_result, "Invalid argument %s\n", argv[k + 1]);
            return GED_ERROR;
        }
    }
    p->fill_on = 1;
    // For "fill 1 1 10" the slope becomes (1, 1) and the spacing 10.
    p->fill_slope[0] = v[0];
    p->fill_slope[1] = v[1];
    p->fill_spacing = v[2];
    update(s, ZV_POLYGON_EDIT_REFRESH);
    return GED_OK;
}

int pg_fill_color(void *ds, int argc, const char **argv) {
    struct view_subcmd_state *s = state_of(ds);
    if (help_words(s->gedp, argc, argv, "view obj <obj1> polygon fill_color [r/g/b]",
                   "customize fill lines color (if fill is enabled)"))
        return GED_OK;
    zu_vls_trunc(s->gedp->ged_result, 0);
    struct zv_polygon *p = target(s);
    if (!p) return GED_ERROR;
    // Without an argument the current colour is reported as three bytes, for example 255/0/0 for
    // pure red.
    if (argc == 1) {
        unsigned char rgb[3];
        zu_color_to_rgb_chars(&p->fill_color, rgb);
        zu_vls_printf(s->gedp->ged_result, "%d/%d/%d\n", rgb[0], rgb[1], rgb[2]);
        return GED_OK;
    }
    struct zu_color c;
    const char *w[1] = {argv[1]};
    // The parser returns how many words it used, so anything but 1 means that the single word was
    // not a colour. Parsing into a local keeps the old colour on failure.
    if (zu_opt_color(nullptr, 1, w, &c) != 1) {
        zu_vls_printf(s->gedp->ged_result, "Invalid argument %s\n", argv[1]);
        return GED_ERROR;
    }
    p->fill_color = c;
    // No update is run here, so a fill child that already exists is recoloured directly. Without
    // one, only the stored colour changes.
    if (struct zv_scene_obj *fill = zv_find_child(s->s, "*fill*")) zu_color_to_rgb_chars(&c, fill->color);
    return GED_OK;
}

// The second polygon of csg and overlap, looked up among the view-only objects.
struct zv_polygon *other_polygon(struct view_subcmd_state *s, const char *name) {
    // Database objects are left out, in contrast to the first operand's lookup. Shared view
    // objects are tried before local ones, whatever the local option says.
    struct zv_scene_obj *o = view_obj::find_view_only(s->gv, name);
    if (!o) {
        zu_vls_printf(s->gedp->ged_result, "View object %s does not exist\n", name);
        return nullptr;
    }
    if (!is_polygon(o)) {
        zu_vls_printf(s->gedp->ged_result, "%s is not a view polygon.\n", name);
        return nullptr;
    }
    return static_cast<struct zv_polygon *>(o->type_data);
}

// The result replaces the polygon of the object the command was called on; the second polygon is
// only read. A circle clipped this way becomes a general polygon and can then be edited point by
// point.
int pg_csg(void *ds, int argc, const char **argv) {
    struct view_subcmd_state *s = state_of(ds);
    static const char *usage = "view obj <obj1> polygon csg <u|-|+> <obj2>";
    if (help_words(s->gedp, argc, argv, usage,
                   "replace obj1's polygon with the result of obj2 u/-/+ obj1"))
        return GED_OK;
    zu_vls_trunc(s->gedp->ged_result, 0);
    struct zv_polygon *p = target(s);
    if (!p) return GED_ERROR;
    if (argc != 3) return usage_error(s, usage);
    zg_clip_op op = ZG_UNION;
    switch (argv[1][0]) {
        case '+':
            op = ZG_INTERSECTION;
            break;
        case 'u':
            op = ZG_UNION;
            break;
        case '-':
            op = ZG_DIFFERENCE;
            break;
        default:
            zu_vls_printf(s->gedp->ged_result, "Invalid boolean operator \"%s\"\n", argv[1]);
            break;
    }
    // The second operand is resolved before the first one is altered, so an unknown name changes
    // nothing.
    struct zv_polygon *q = other_polygon(s, argv[2]);
    if (!q) return GED_ERROR;
    // The result is a new polygon, so the inputs are intact until it has succeeded; a null result
    // leaves the object as it was.
    zg_polygon *cp = zg_clip_polygon(op, &p->polygon, &q->polygon, view_obj::kClipScale, &p->plane);
    if (!cp) return GED_ERROR;
    // The old contours may be released only now, because they were an input of the clip, and both
    // inputs are the same polygon when obj2 names the object itself.
    zg_polygon_free(&p->polygon);
    // The arrays are taken over, not copied: from here on p->polygon owns them.
    p->polygon.num_contours = cp->num_contours;
    p->polygon.hole = cp->hole;
    p->polygon.contour = cp->contour;
    // Releases just the outer struct. Using zg_polygon_free here would also free the contours that
    // p->polygon has just taken over.
    zu_free(cp, "zg_polygon");
    // The clipped outline need not be a circle or rectangle any more, so the constraint is
    // dropped.
    p->poly_type = ZV_POLYGON_GENERAL;
    // The old indices refer to contours that no longer exist and could lie beyond the new ones.
    p->sel_contour = -1;
    p->sel_point = -1;
    update(s, ZV_POLYGON_EDIT_REFRESH);
    return GED_OK;
}

// A pure query: neither polygon is changed and no update is run. The answer goes into ged_result
// as a number, while the return code tells only whether the test could be made.
int pg_overlap(void *ds, int argc, const char **argv) {
    struct view_subcmd_state *s = state_of(ds);
    static const char *usage = "view obj <obj1> polygon overlap <obj2>";
    if (help_words(s->gedp, argc, argv, usage, "report if two polygons overlap")) return GED_OK;
    zu_vls_trunc(s->gedp->ged_result, 0);
    struct zv_polygon *p = target(s);
    if (!p) return GED_ERROR;
    if (argc != 2) return usage_error(s, usage);
    struct zv_polygon *q = other_polygon(s, argv[1]);
    if (!q) return GED_ERROR;
    // Without an open database the library's default distance tolerance serves.
    struct zn_tol tol = ZN_TOL_INIT_STD;
    if (s->gedp->dbip) {
        struct rt_wdb *wdbp = wdb_dbopen(s->gedp->dbip, RT_WDB_TYPE_DB_DEFAULT);
        // If no handle can be had for the database, the default tolerance set above stays in
        // force.
        if (wdbp) tol = wdbp->wdb_tol;
    }
    zu_vls_printf(s->gedp->ged_result, "%d",
                  zg_polygons_overlap(&p->polygon, &q->polygon, &p->plane, &tol, s->gv->gv_scale));
    return GED_OK;
}

// Writes the polygon to the open database as a new sketch; the view object itself remains.
int pg_export(void *ds, int argc, const char **argv) {
    struct view_subcmd_state *s = state_of(ds);
    static const char *usage = "view obj <objname> polygon export <sketchname>";
    if (help_words(s->gedp, argc, argv, usage, "export polygon to sketch")) return GED_OK;
    zu_vls_trunc(s->gedp->ged_result, 0);
    // p serves only as the check that the object is a polygon; the conversion below takes the
    // whole scene object.
    struct zv_polygon *p = target(s);
    if (!p) return GED_ERROR;
    if (argc != 2) return usage_error(s, usage);
    struct db_i *dbip = s->gedp->dbip;
    if (!dbip) {
        zu_vls_printf(s->gedp->ged_result, "no database open\n");
        return GED_ERROR;
    }
    // An existing name is refused, so an export never overwrites a database object. To export
    // again under the same name, the old sketch has to be removed first.
    if (db_lookup(dbip, argv[1], 0)) {
        zu_vls_printf(s->gedp->ged_result, "%s already exists.", argv[1]);
        return GED_ERROR;
    }
    if (!db_scene_obj_to_sketch(dbip, argv[1], s->s)) {
        zu_vls_printf(s->gedp->ged_result, "Failed to create sketch.\n");
        return GED_ERROR;
    }
    return GED_OK;
}

// The counterpart of export, with the precondition of create: the view object's name must still be
// free, while the sketch must already be in the database.
int pg_import(void *ds, int argc, const char **argv) {
    struct view_subcmd_state *s = state_of(ds);
    static const char *usage = "view obj <objname> polygon import <sketchname>";
    if (help_words(s->gedp, argc, argv, usage, "import polygon from sketch")) return GED_OK;
    zu_vls_trunc(s->gedp->ged_result, 0);
    if (s->s) {
        zu_vls_printf(s->gedp->ged_result, "View object named %s already exists\n", name_of(s));
        return GED_ERROR;
    }
    if (argc != 2) return usage_error(s, usage);
    struct db_i *dbip = s->gedp->dbip;
    if (!dbip) {
        zu_vls_printf(s->gedp->ged_result, "no database open\n");
        return GED_ERROR;
    }
    struct directory *dp = db_lookup(dbip, argv[1], 0);
    if (!dp) return GED_ERROR;
    // The name is handed to the conversion, so it is not set afterwards as pg_create does. The
    // local option again chooses the table.
    struct zv_scene_obj *so = db_sketch_to_scene_obj(
        name_of(s), dbip, dp, s->gv, s->local_obj ? (ZV_VIEW_OBJS | ZV_LOCAL_OBJS) : ZV_VIEW_OBJS);
    if (!so) {
        zu_vls_printf(s->gedp->ged_result, "Failed to create %s\n", name_of(s));
        return GED_ERROR;
    }
    s->s = so;
    return GED_OK;
}

// row_polygon uses this table to recognise the subcommand, to run it and to print the help. The
// null pair ends it and must stay last.
const struct zu_cmdtab polygon_cmds[] = {
    {"append", pg_append}, {"area", pg_area},         {"clear", pg_clear},
    {"close", pg_close},   {"create", pg_create},     {"csg", pg_csg},
    {"export", pg_export}, {"fill", pg_fill},         {"fill_color", pg_fill_color},
    {"import", pg_import}, {"move", pg_move},         {"open", pg_open},
    {"overlap", pg_overlap}, {"select", pg_select},   {nullptr, nullptr}};

}  // namespace

namespace view_obj {

// Finds the subcommand, handles the options in front of it and passes the state on, so the
// handlers work on the object that ged_view_obj_row looked up. Each handler receives its own name
// as argv[0].
int row_polygon(void *ds, int argc, const char **argv) {
    struct view_subcmd_state *s = state_of(ds);
    struct ged *gedp = s->gedp;
    static const char *usage = "view obj <objname> polygon [options] [args]";
    if (help_words(gedp, argc, argv, usage, "manipulate view polygons")) return GED_OK;
    // The handlers use s->gv without testing it, as the fallback in poly_view and as the view for
    // new polygons, so a missing view has to be caught here.
    if (!s->gv) {
        zu_vls_printf(gedp->ged_result, ": no view current in GED");
        return GED_ERROR;
    }
    int help = 0, sdata = 0;
    struct zu_opt_desc d[] = {{"h", "help", "", nullptr, &help, "Print help"},
                              {"s", "", "", nullptr, &sdata, "Work with S version of data"},
                              {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    const int nwords = argc - 1;
    const char **words = argv + 1;
    int cmd_pos = -1;
    // The first word that names a subcommand is taken. In "create 10 20 circ" that is position 0,
    // and the remaining words are its arguments.
    for (int k = 0; k < nwords; k++) {
        if (zu_cmd_valid(polygon_cmds, words[k]) == 0) {
            cmd_pos = k;
            break;
        }
    }
    // Only words ahead of the subcommand go to the option parser, so arguments such as a negative
    // slope for fill are not mistaken for options. At position 0 there is nothing to parse.
    if (cmd_pos > 0) {
        std::vector<const char *> opts(words, words + cmd_pos);
        (void)zu_opt_parse(nullptr, opts.size(), opts.data(), d);
    } else if (cmd_pos < 0 && nwords > 0) {
        std::vector<const char *> opts(words, words + nwords);
        (void)zu_opt_parse(nullptr, opts.size(), opts.data(), d);
    }
    // Tested before the missing subcommand, so that asking for help alone does not end in an
    // error.
    if (help) {
        _ged_cmd_help(gedp, usage, d);
        return GED_HELP;
    }
    if (cmd_pos < 0) {
        zu_vls_printf(gedp->ged_result, ": no valid subcommand specified\n");
        _ged_subcmd_help(gedp, d, polygon_cmds, "view obj <objname>", "[options] subcommand [args]",
                         s, 0, nullptr);
        return GED_ERROR;
    }
    // Starts as an error; the subcommand's own status comes back through the pointer, separate
    // from the return value of zu_cmd.
    int ret = GED_ERROR;
    if (zu_cmd(polygon_cmds, nwords, words, 0, s, &ret) != 0) {
        zu_vls_printf(gedp->ged_result, "subcommand %s not defined", words[0]);
        return GED_OK;
    }
    return ret;
}

}  // namespace view_obj
