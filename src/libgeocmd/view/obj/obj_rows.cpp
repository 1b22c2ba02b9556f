// Rows of the view-object table for view-only objects: draw state, delete, colour, data axes,
// text labels and polylines; and view gobjs, which builds a view object from a database path.

#include <string.h>

#include <deque>
#include <vector>

#include <dbwrite/wdb.h>
#include <geocmd/draw.h>
#include <geocmd/util.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/internal.h>
#include <tracer/wdb.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/color.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/ptbl.h>
#include <zu/vls.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/view_xform.h>
#include <zv/vlist.h>

#include "../../ged_private.h"
#include "../../ged_view_cmds_private.h"
#include "../faceplate/settings_private.h"
#include "obj_private.h"

using view_settings::help_words;
using view_settings::read_fastf;

namespace {

// Handlers that create, edit, report and delete view objects, working on a view_subcmd_state
// passed as an untyped pointer: vobj holds the name asked for and s the object found under it, or
// null. The axes, label and line creators need s to be null and then set it to the new object,
// while the editing handlers need it filled in. Axes, label and line commands pass through
// sub_dispatch to a small table each. The gobjs command splits its own words and does its own
// lookup before running a handler. Replies and error messages are gathered in ged_result.
struct view_subcmd_state *state_of(void *ds) { return static_cast<struct view_subcmd_state *>(ds); }
const char *name_of(struct view_subcmd_state *s) { return s->vobj ? s->vobj : ""; }

// Appends the message and hands back GED_ERROR, so a handler can report and leave in one return
// statement. Callers empty ged_result first, otherwise the message would follow older text.
int no_such_object(struct view_subcmd_state *s) {
    zu_vls_printf(s->gedp->ged_result, "No view object named %s\n", name_of(s));
    return GED_ERROR;
}

// Reads three numbers; names the first word that does not read.
bool read_point(struct ged *gedp, const char **words, point_t p) {
    // Components are stored as they are read, so a failure leaves p partly filled: for "1 x 3",
    // p[0] is 1 and the other two are untouched. Callers therefore read into a local point and
    // copy it on success. They also check the word count beforehand, because three words are read
    // without a length.
    for (int k = 0; k < 3; k++) {
        double d = 0;
        if (!read_fastf(words[k], &d)) {
            zu_vls_printf(gedp->ged_result, "Invalid argument %s\n", words[k]);
            return false;
        }
        p[k] = d;
    }
    return true;
}

// A new view-only object in the shared table, or in the view's own one with -L.
struct zv_scene_obj *new_view_obj(struct view_subcmd_state *s) {
    // ZV_LOCAL_OBJS is added to ZV_VIEW_OBJS, not used in place of it, so a local object still
    // counts as view-only. The result can be null, and the create handlers test for that before
    // touching it.
    return zv_obj_get(s->gv, s->local_obj ? (ZV_VIEW_OBJS | ZV_LOCAL_OBJS) : ZV_VIEW_OBJS);
}

// Release callback that axes_create installs on its objects. The record is freed only while
// ZV_AXES is set, since type_data holds different structures for different kinds of object. The
// pointer is cleared in either case, so a second call finds nothing to free.
void free_axes(struct zv_scene_obj *so) {
    if ((so->type_flags & ZV_AXES) && so->type_data) zu_free(so->type_data, "zv_axes");
    so->type_data = nullptr;
}

}  // namespace

namespace view_obj {

int row_draw(void *ds, int argc, const char **argv) {
    struct view_subcmd_state *s = state_of(ds);
    struct ged *gedp = s->gedp;
    // Help is answered before the object is looked at, so it also works for a name that matches
    // nothing. The other handlers keep the same order.
    if (help_words(gedp, argc, argv, "view obj name draw [0|1]", "toggle view polygons"))
        return GED_OK;
    zu_vls_trunc(gedp->ged_result, 0);
    if (!s->s) return no_such_object(s);
    if (argc == 1) {
        // Only the value 1 reads as DOWN; any other value of hidden is reported as UP.
        zu_vls_printf(gedp->ged_result, s->s->hidden == 1 ? "DOWN\n" : "UP\n");
        return GED_OK;
    }
    if (!strcmp(argv[1], "DOWN")) {
        s->s->hidden = 1;
        return GED_OK;
    }
    if (!strcmp(argv[1], "UP")) {
        s->s->hidden = 0;
        return GED_OK;
    }
    zu_vls_printf(gedp->ged_result, "Invalid argument %s\n", argv[1]);
    return GED_ERROR;
}

int row_del(void *ds, int argc, const char **argv) {
    struct view_subcmd_state *s = state_of(ds);
    struct ged *gedp = s->gedp;
    if (help_words(gedp, argc, argv, "view obj name delete", "delete view object")) return GED_OK;
    zu_vls_trunc(gedp->ged_result, 0);
    if (!s->s) return no_such_object(s);
    // Only objects carrying ZV_VIEW_OBJS may be deleted here. One drawn from the database is
    // refused with a pointer to erase, and stays as it was.
    if (!(s->s->type_flags & ZV_VIEW_OBJS)) {
        zu_vls_printf(gedp->ged_result,
                      "View object %s is associated with a database object - use 'erase' cmd "
                      "to clear\n",
                      name_of(s));
        return GED_ERROR;
    }
    zv_obj_put(s->s);
    // The object has been given back, so the state must not keep pointing at it for code that runs
    // after this handler.
    s->s = nullptr;
    return GED_OK;
}

int row_color(void *ds, int argc, const char **argv) {
    struct view_subcmd_state *s = state_of(ds);
    struct ged *gedp = s->gedp;
    if (help_words(gedp, argc, argv, "view obj name color [r/g/b]", "show/set obj color"))
        return GED_OK;
    int recursive = 0;
    struct zu_opt_desc d[] = {
        {"r", "recursive", "", nullptr, &recursive, "Report (or set) color of all child objects"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    // The option parser works on a copy of the words after the command name, so the caller's argv
    // keeps its order. The leftover words are then read from the front of the copy, and left is
    // their count.
    std::vector<const char *> words(argv + 1, argv + argc);
    int left = words.empty() ? 0 : zu_opt_parse(nullptr, words.size(), words.data(), d);
    // A parse failure is treated as no leftover words, which turns the command into a colour
    // report.
    if (left < 0) left = 0;
    zu_vls_trunc(gedp->ged_result, 0);
    if (!s->s) return no_such_object(s);

    // The object, then its children in table order, then theirs, and so on.
    std::vector<struct zv_scene_obj *> order;
    // Breadth-first walk: taking from the front and adding children at the back lists a whole
    // level before the next. For A with children B and C, where B has child D, the order is A, B,
    // C, D. Visited objects are not recorded, so the child links must not form a loop.
    std::deque<struct zv_scene_obj *> todo = {s->s};
    while (!todo.empty()) {
        struct zv_scene_obj *o = todo.front();
        todo.pop_front();
        order.push_back(o);
        for (size_t k = 0; k < (size_t)o->children.count; k++) {
            auto *c = static_cast<struct zv_scene_obj *>(ZU_PTBL_GET(&o->children, k));
            if (c) todo.push_back(c);
        }
    }
    if (left > 0) {
        // The colour is one word such as 255/0/0, so the parser is given a single word and must
        // report exactly one used. This happens before the loop that writes, so a bad colour
        // changes no object.
        struct zu_color c;
        const char *w[1] = {words[0]};
        if (zu_opt_color(nullptr, 1, w, &c) != 1) {
            zu_vls_printf(gedp->ged_result, "Invalid argument %s\n", words[0]);
            return GED_ERROR;
        }
        unsigned char rgb[3];
        zu_color_to_rgb_chars(&c, rgb);
        // The found object is the first entry of order, so cutting the list to one limits the
        // change to it when -r was not given.
        if (!recursive) order.resize(1);
        for (struct zv_scene_obj *o : order) memcpy(o->color, rgb, 3);
        return GED_OK;
    }
    // The plain colour line comes first even with -r. The recursive listing then begins with the
    // same object again, this time with its name.
    zu_vls_printf(gedp->ged_result, "%d/%d/%d\n", s->s->color[0], s->s->color[1], s->s->color[2]);
    if (recursive)
        for (struct zv_scene_obj *o : order)
            zu_vls_printf(gedp->ged_result, "%s: %d/%d/%d\n", zu_vls_cstr(&o->name), o->color[0],
                          o->color[1], o->color[2]);
    return GED_OK;
}

// ---- Data axes ----

namespace {

// Builds the object in stages: all words are checked before new_view_obj is called, so bad input
// leaves no half-made object behind. The same position goes into the vector list and into the axes
// record.
int axes_create(void *ds, int argc, const char **argv) {
    struct view_subcmd_state *s = state_of(ds);
    struct ged *gedp = s->gedp;
    static const char *usage = "view obj <objname> axes create x y z";
    if (help_words(gedp, argc, argv, usage, "define data axes at point x,y,z")) return GED_OK;
    zu_vls_trunc(gedp->ged_result, 0);
    if (s->s) {
        zu_vls_printf(gedp->ged_result, "View object named %s already exists\n", name_of(s));
        return GED_ERROR;
    }
    if (argc != 4) {
        zu_vls_printf(gedp->ged_result, "Usage: %s\n", usage);
        return GED_ERROR;
    }
    point_t p;
    if (!read_point(gedp, argv + 1, p)) return GED_ERROR;
    struct zv_scene_obj *so = new_view_obj(s);
    if (!so) return GED_ERROR;
    vlist_add(so, p, ZV_VLIST_LINE_MOVE);
    so->color[0] = 255;
    so->color[1] = 255;
    so->color[2] = 0;
    // The record is zeroed at allocation, so fields not set below start at zero. The "zv_axes"
    // label matches the one free_axes passes when releasing it.
    auto *a = static_cast<struct zv_axes *>(zu_calloc(1, sizeof(struct zv_axes), "zv_axes"));
    VMOVE(a->axes_pos, p);
    a->axes_size = 10.0;
    a->line_width = 1;
    a->axes_color[0] = 255;
    a->axes_color[1] = 255;
    a->axes_color[2] = 0;
    so->type_data = a;
    so->free_callback = free_axes;
    // ZV_AXES is what axes_target and free_axes test before treating type_data as a zv_axes.
    // ZV_VIEW_OBJS is what lets row_del accept the object.
    so->type_flags |= ZV_AXES | ZV_VIEW_OBJS;
    zu_vls_sprintf(&so->name, "%s", name_of(s));
    s->s = so;
    return GED_OK;
}

// The axes record of the found object, or null with the message.
struct zv_axes *axes_target(struct view_subcmd_state *s) {
    if (!s->s) {
        zu_vls_printf(s->gedp->ged_result, "View object named %s does not exist\n", name_of(s));
        return nullptr;
    }
    // Both tests are needed before the cast: the flag says what type_data points to, and the
    // pointer itself may still be null.
    if (!(s->s->type_flags & ZV_AXES) || !s->s->type_data) {
        zu_vls_printf(s->gedp->ged_result, "View object %s is not an axes object\n", name_of(s));
        return nullptr;
    }
    return static_cast<struct zv_axes *>(s->s->type_data);
}

// With just its own name, argc is 1 and the position is printed; with three values, argc is 4 and
// it is replaced. Other counts get the usage text.
int axes_pos(void *ds, int argc, const char **argv) {
    struct view_subcmd_state *s = state_of(ds);
    struct ged *gedp = s->gedp;
    static const char *usage = "view obj <objname> axes pos [x y z]";
    if (help_words(gedp, argc, argv, usage, "adjust axes position")) return GED_OK;
    zu_vls_trunc(gedp->ged_result, 0);
    struct zv_axes *a = axes_target(s);
    if (!a) return GED_ERROR;
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "%f %f %f\n", a->axes_pos[0], a->axes_pos[1],
                      a->axes_pos[2]);
        return GED_OK;
    }
    if (argc == 4) {
        point_t p;
        if (!read_point(gedp, argv + 1, p)) return GED_ERROR;
        VMOVE(a->axes_pos, p);
        // The count goes up only after all three numbers were read and stored, so a rejected edit
        // changes neither the position nor the count.
        s->s->change_count++;
        return GED_OK;
    }
    zu_vls_printf(gedp->ged_result, "Usage: %s\n", usage);
    return GED_ERROR;
}

int axes_size(void *ds, int argc, const char **argv) {
    struct view_subcmd_state *s = state_of(ds);
    static const char *usage = "view obj <objname> axes size [#]";
    static const char *purpose = "adjust axes size";
    if (help_words(s->gedp, argc, argv, usage, purpose)) return GED_OK;
    zu_vls_trunc(s->gedp->ged_result, 0);
    struct zv_axes *a = axes_target(s);
    if (!a) return GED_ERROR;
    // The shared helper gets the address of the field and of the object's change_count, so it can
    // report or store the size without knowing about axes objects. The line width and colour
    // handlers hand over their fields in the same way.
    return view_settings::float_setting(s->gedp, argc, argv, usage, purpose, &a->axes_size,
                                        "%f\n", false, 0, nullptr, &s->s->change_count);
}

int axes_line_width(void *ds, int argc, const char **argv) {
    struct view_subcmd_state *s = state_of(ds);
    static const char *usage = "view obj <objname> axes linewidth [#]";
    static const char *purpose = "adjust axes line width";
    if (help_words(s->gedp, argc, argv, usage, purpose)) return GED_OK;
    zu_vls_trunc(s->gedp->ged_result, 0);
    struct zv_axes *a = axes_target(s);
    if (!a) return GED_ERROR;
    return view_settings::int_setting(s->gedp, argc, argv, usage, purpose, &a->line_width, false,
                                      1, &s->s->change_count);
}

int axes_color(void *ds, int argc, const char **argv) {
    struct view_subcmd_state *s = state_of(ds);
    static const char *usage = "view obj <objname> axes color [r/g/b]";
    static const char *purpose = "get/set color of axes";
    if (help_words(s->gedp, argc, argv, usage, purpose)) return GED_OK;
    zu_vls_trunc(s->gedp->ged_result, 0);
    struct zv_axes *a = axes_target(s);
    if (!a) return GED_ERROR;
    return view_settings::color_setting(s->gedp, argc, argv, usage, purpose, a->axes_color,
                                        &s->s->change_count);
}

// The closing null pair marks the end of the table, since no length is passed along with it. New
// entries belong before it.
const struct zu_cmdtab axes_cmds[] = {{"create", axes_create},
                                      {"pos", axes_pos},
                                      {"size", axes_size},
                                      {"line_width", axes_line_width},
                                      {"axes_color", axes_color},
                                      {nullptr, nullptr}};

// ---- Labels ----

int label_create(void *ds, int argc, const char **argv) {
    struct view_subcmd_state *s = state_of(ds);
    struct ged *gedp = s->gedp;
    static const char *usage = "view obj <objname> label create text x y [z] [px py pz]";
    if (help_words(gedp, argc, argv, usage,
                   "start a label at point x,y,[z], possibly targeting point px,py,pz"))
        return GED_OK;
    zu_vls_trunc(gedp->ged_result, 0);
    if (s->s) {
        zu_vls_printf(gedp->ged_result, "View object named %s already exists\n", name_of(s));
        return GED_ERROR;
    }
    // The word count alone tells the forms apart, counting the command name: 4 is text x y, 5 adds
    // z, 7 is text x y with a target, and 8 is text x y z with a target. Six words fit none of
    // these and are refused.
    if (argc != 4 && argc != 5 && argc != 7 && argc != 8) {
        zu_vls_printf(gedp->ged_result, "Usage: %s\n", usage);
        return GED_ERROR;
    }
    const char *text = argv[1];
    // A z value means the position is in model space. Without it, x and y are pixel positions on
    // the screen.
    const bool model = argc == 5 || argc == 8;
    double x = 0, y = 0, z = 0;
    if (!read_fastf(argv[2], &x)) {
        zu_vls_printf(gedp->ged_result, "Invalid argument %s\n", argv[2]);
        return GED_ERROR;
    }
    if (!read_fastf(argv[3], &y)) {
        zu_vls_printf(gedp->ged_result, "Invalid argument %s\n", argv[3]);
        return GED_ERROR;
    }
    if (model && !read_fastf(argv[4], &z)) {
        zu_vls_printf(gedp->ged_result, "Invalid argument %s\n", argv[4]);
        return GED_ERROR;
    }
    point_t target = {0, 0, 0};
    const bool has_target = argc >= 7;
    // The target starts after the position: at word 4 when argc is 7 (words 4, 5, 6), and at word
    // 5 when argc is 8 (words 5, 6, 7).
    if (has_target && !read_point(gedp, argv + (argc == 7 ? 4 : 5), target)) return GED_ERROR;
    point_t anchor;
    if (model) {
        VSET(anchor, x, y, z);
    } else {
        // Pixel position to the view plane, then to model space.
        fastf_t vx = 0, vy = 0;
        // The casts through int drop any fraction, so 12.9 becomes pixel 12. A failed conversion
        // ends the command before any object exists.
        if (zv_screen_to_view(s->gv, &vx, &vy, (fastf_t)(int)x, (fastf_t)(int)y) < 0)
            return GED_ERROR;
        // View depth 0 puts the anchor on the plane through the view centre, since a pixel by
        // itself gives no depth.
        const point_t vp = {vx, vy, 0.0};
        MAT4X3PNT(anchor, s->gv->gv_view2model, vp);
    }
    struct zv_scene_obj *so = new_view_obj(s);
    if (!so) return GED_ERROR;
    so->view = s->gv;
    vlist_add(so, anchor, ZV_VLIST_LINE_MOVE);
    so->color[0] = 255;
    so->color[1] = 255;
    so->color[2] = 0;
    auto *l = static_cast<struct zv_label *>(zu_calloc(1, sizeof(struct zv_label), "zv_label"));
    zu_vls_init(&l->label);
    zu_vls_strcpy(&l->label, text);
    VMOVE(l->p, anchor);
    // Without a target, line_flag and target keep the zeros from zu_calloc. Setting the flag
    // together with the point keeps a real target at 0 0 0 distinct from no target.
    if (has_target) {
        l->line_flag = 1;
        VMOVE(l->target, target);
    }
    so->type_data = l;
    so->type_flags |= ZV_LABELS | ZV_VIEW_OBJS;
    zu_vls_sprintf(&so->name, "%s", name_of(s));
    s->s = so;
    return GED_OK;
}

const struct zu_cmdtab label_cmds[] = {{"create", label_create}, {nullptr, nullptr}};

// ---- Polylines ----

int line_create(void *ds, int argc, const char **argv) {
    struct view_subcmd_state *s = state_of(ds);
    struct ged *gedp = s->gedp;
    static const char *usage = "view obj <objname> line create x y z";
    if (help_words(gedp, argc, argv, usage, "start a polyline at point x,y,z")) return GED_OK;
    zu_vls_trunc(gedp->ged_result, 0);
    if (s->s) {
        zu_vls_printf(gedp->ged_result, "View object named %s already exists\n", name_of(s));
        return GED_ERROR;
    }
    if (argc != 4) {
        zu_vls_printf(gedp->ged_result, "Usage: %s\n", usage);
        return GED_ERROR;
    }
    point_t p;
    if (!read_point(gedp, argv + 1, p)) return GED_ERROR;
    struct zv_scene_obj *so = new_view_obj(s);
    if (!so) return GED_ERROR;
    // A polyline starts with a move, which sets the position without drawing, and line_append adds
    // draws. Creating at 0 0 0, then appending 1 0 0 and 1 1 0, gives one move and two draws,
    // hence two segments.
    vlist_add(so, p, ZV_VLIST_LINE_MOVE);
    zu_vls_sprintf(&so->name, "%s", name_of(s));
    s->s = so;
    return GED_OK;
}

int line_append(void *ds, int argc, const char **argv) {
    struct view_subcmd_state *s = state_of(ds);
    struct ged *gedp = s->gedp;
    static const char *usage = "view obj <objname> line append x y z";
    if (help_words(gedp, argc, argv, usage, "append point to a polyline")) return GED_OK;
    zu_vls_trunc(gedp->ged_result, 0);
    if (!s->s) {
        zu_vls_printf(gedp->ged_result, "no view object named %s\n", name_of(s));
        return GED_ERROR;
    }
    if (argc != 4) {
        zu_vls_printf(gedp->ged_result, "Usage: %s\n", usage);
        return GED_ERROR;
    }
    point_t p;
    // The point is read completely before vlist_add runs, so a bad number leaves the polyline as
    // it was.
    if (!read_point(gedp, argv + 1, p)) return GED_ERROR;
    vlist_add(s->s, p, ZV_VLIST_LINE_DRAW);
    return GED_OK;
}

const struct zu_cmdtab line_cmds[] = {
    {"create", line_create}, {"append", line_append}, {nullptr, nullptr}};

// Common body of row_axes, row_label and row_line, which differ only in their table and texts.
// GroupDesc is filled by position, so the values here must stay in the order of its fields.
int sub_dispatch(void *ds, int argc, const char **argv, const struct zu_cmdtab *table,
                 const char *usage, const char *purpose, const char *cmdname,
                 const char *noview) {
    struct view_subcmd_state *s = state_of(ds);
    view_settings::GroupDesc g = {table, usage, purpose, cmdname, noview, nullptr, true};
    return view_settings::group_dispatch(s->gedp, s->gv, s, &s->gopts, g, argc, argv);
}

}  // namespace

int row_axes(void *ds, int argc, const char **argv) {
    return sub_dispatch(ds, argc, argv, axes_cmds, "view obj [options] axes [options] [args]",
                        "create/manipulate view axes", "view obj axes",
                        ": no view specified or current");
}

int row_label(void *ds, int argc, const char **argv) {
    return sub_dispatch(ds, argc, argv, label_cmds, "view obj [options] label [options] [args]",
                        "create/manipulate view labels", "view obj label",
                        ": no view specified or current in GED");
}

int row_line(void *ds, int argc, const char **argv) {
    return sub_dispatch(ds, argc, argv, line_cmds, "view obj [options] line [options] [args]",
                        "manipulate view lines", "view obj line",
                        ": no view specified or current in GED");
}

}  // namespace view_obj

// ---- view gobjs ----

namespace {

// Frees the path copy and the internal form a gobjs object keeps.
void free_gobj(struct zv_scene_obj *so) {
    if (so->fullpath) {
        db_free_full_path(so->fullpath);
        zu_free(so->fullpath, "gobjs path");
        so->fullpath = nullptr;
    }
    if (so->type_data) {
        auto *ip = static_cast<struct rt_db_internal *>(so->type_data);
        rt_db_free_internal(ip);
        zu_free(ip, "gobjs internal");
        so->type_data = nullptr;
    }
}

// Resolves the path, loads the solid or comb at its end with the path's matrix, and hands the
// result to a new object in the database table. Until the object takes them over, fp and ip belong
// to this function, so each early return releases what has been acquired by then.
int gobjs_create(void *ds, int argc, const char **argv) {
    struct view_subcmd_state *s = state_of(ds);
    struct ged *gedp = s->gedp;
    if (help_words(gedp, argc, argv, "view gobjs name create",
                   "create an editing view obj from a database solid/comb"))
        return GED_OK;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc != 3) {
        zu_vls_printf(gedp->ged_result, "view gobjs create g_obj_name view_obj_name\n");
        return GED_ERROR;
    }
    s->vobj = argv[1];
    if (zv_find_obj(s->gv, argv[2])) {
        zu_vls_printf(gedp->ged_result, "View object %s already exists\n", argv[2]);
        return GED_ERROR;
    }
    struct db_full_path fp;
    db_full_path_init(&fp);
    // An empty path must be refused here, because the code below uses fp_len - 1 as the index of
    // the last element and takes the directory entry found there.
    if (!gedp->dbip || db_string_to_path(&fp, gedp->dbip, argv[1]) != 0 || fp.fp_len == 0) {
        db_free_full_path(&fp);
        zu_vls_printf(gedp->ged_result, "Invalid path: %s\n", argv[1]);
        return GED_ERROR;
    }
    mat_t mat;
    MAT_IDN(mat);
    // The matrix starts as identity and gathers the placement along the path. For a/b/c, fp_len is
    // 3 and the index passed is 2, the last element.
    if (!db_path_to_mat(gedp->dbip, &fp, mat, (int)fp.fp_len - 1)) {
        db_free_full_path(&fp);
        zu_vls_printf(gedp->ged_result, "Invalid path matrix: %s\n", argv[1]);
        return GED_ERROR;
    }
    auto *ip = static_cast<struct rt_db_internal *>(
        zu_calloc(1, sizeof(struct rt_db_internal), "gobjs internal"));
    if (rt_db_get_internal(ip, DB_FULL_PATH_CUR_DIR(&fp), gedp->dbip, mat) < 0) {
        // Loading failed, so only the block itself is freed. Once loading has succeeded, the
        // contents must be released too, as the next error branch does.
        zu_free(ip, "gobjs internal");
        db_free_full_path(&fp);
        return GED_ERROR;
    }
    struct zv_scene_obj *so = zv_obj_get(s->gv, ZV_DB_OBJS);
    if (!so) {
        rt_db_free_internal(ip);
        zu_free(ip, "gobjs internal");
        db_free_full_path(&fp);
        return GED_ERROR;
    }
    // The object needs its own path because fp is a local that is freed before returning.
    auto *copy = static_cast<struct db_full_path *>(
        zu_calloc(1, sizeof(struct db_full_path), "gobjs path"));
    db_full_path_init(copy);
    db_dup_full_path(copy, &fp);
    so->fullpath = copy;
    db_path_to_vls(&so->name, &fp);
    so->type_data = ip;
    // From here the object owns the copy and ip, and free_gobj releases them with it.
    so->free_callback = free_gobj;

    // The empty braces zero the fields not named below, so setting only color[0] gives 255/0/0.
    struct zv_obj_settings defaults = {};
    defaults.draw_mode = 0;
    defaults.transparency = 1.0;
    defaults.color_override = 0;
    defaults.color[0] = 255;
    defaults.line_width = 1;
    zv_obj_settings_sync(so->settings ? so->settings : &so->local_settings, &defaults);

    struct rt_wdb *wdbp = wdb_dbopen(gedp->dbip, RT_WDB_TYPE_DB_DEFAULT);
    struct draw_gather_data_t dd = {};
    dd.dbip = gedp->dbip;
    dd.vs = so;
    dd.v = s->gv;
    dd.vs_settings = so->settings;
    // Without a database handle the tolerances are passed as null instead of reading through a
    // null wdbp.
    dd.tol = wdbp ? &wdbp->wdb_tol : nullptr;
    dd.ttol = wdbp ? &wdbp->wdb_ttol : nullptr;
    const double white[3] = {1.0, 1.0, 1.0};
    zu_color_from_rgb_floats(&dd.color, white);
    dd.mesh_c = gedp->ged_lod_ctx;
    draw_gather_paths(&fp, mat, &dd);
    // The path is freed only now because draw_gather_paths still reads it.
    db_free_full_path(&fp);
    return GED_OK;
}

int gobjs_del(void *ds, int argc, const char **argv) {
    struct view_subcmd_state *s = state_of(ds);
    struct ged *gedp = s->gedp;
    if (help_words(gedp, argc, argv, "view gobjs name delete", "delete view object"))
        return GED_OK;
    zu_vls_trunc(gedp->ged_result, 0);
    if (!s->s) return no_such_object(s);
    // A match through a child releases the whole database-based object.
    struct zv_scene_obj *entry = view_obj::find_db_entry(s->gv, name_of(s));
    zv_obj_put(entry ? entry : s->s);
    s->s = nullptr;
    return GED_OK;
}

const struct zu_cmdtab gobjs_cmds[] = {
    {"create", gobjs_create}, {"del", gobjs_del}, {nullptr, nullptr}};

}  // namespace

// The del subcommand releases the object named by the word before it, looked up as the obj
// dispatcher looks names up; the listing shows the view-only tables.
int ged_view_gobjs_row(void *ds, int argc, const char **argv) {
    struct view_subcmd_state *s = state_of(ds);
    struct ged *gedp = s->gedp;
    if (help_words(gedp, argc, argv, "view [options] gobjs [options] [args]",
                   "view-only scene objects based on geometry solids/combs"))
        return GED_OK;
    if (!s->gv) {
        zu_vls_printf(gedp->ged_result, ": no view specified or current in GED");
        return GED_ERROR;
    }
    const int nwords = argc - 1;
    const char **words = argv + 1;
    int cmd_pos = -1;
    // The first word that is a subcommand splits the line: words before it are options and the
    // object name, and the rest goes to the handler. In "gobjs foo del", cmd_pos is 1 and foo is
    // the name. An object called del or create cannot be named this way, as the word is taken as
    // the subcommand.
    for (int k = 0; k < nwords; k++) {
        if (zu_cmd_valid(gobjs_cmds, words[k]) == 0) {
            cmd_pos = k;
            break;
        }
    }
    int help = 0;
    struct zu_opt_desc d[] = {{"h", "help", "", nullptr, &help, "Print help"},
                              {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    std::vector<const char *> opts(words, words + (cmd_pos >= 0 ? cmd_pos : nwords));
    int left = opts.empty() ? 0 : zu_opt_parse(nullptr, opts.size(), opts.data(), d);
    if (left < 0) left = 0;
    // With no subcommand, no name and no help request, the names are listed, shared table first
    // and then the view's own.
    if (cmd_pos < 0 && left == 0 && !help) {
        static const int tables[2] = {ZV_VIEW_OBJS, ZV_VIEW_OBJS | ZV_LOCAL_OBJS};
        for (int flags : tables) {
            struct zu_ptbl *t = zv_view_objs(s->gv, flags);
            if (!t) continue;
            for (size_t k = 0; k < (size_t)t->count; k++) {
                auto *so = static_cast<struct zv_scene_obj *>(ZU_PTBL_GET(t, k));
                if (so) zu_vls_printf(gedp->ged_result, "%s\n", zu_vls_cstr(&so->name));
            }
        }
        return GED_OK;
    }
    // The first leftover word is the name. In "gobjs create a b" nothing precedes the subcommand,
    // so vobj and s are null and the handler receives three words.
    s->vobj = left > 0 ? opts[0] : nullptr;
    s->s = s->vobj ? view_obj::find_named(s->gv, s->vobj, true, false) : nullptr;
    // The option table d lives on this function's stack, so the previous pointer must be put back
    // before returning or gopts would point at a dead array.
    struct zu_opt_desc *saved = s->gopts;
    s->gopts = d;
    const int ret = _ged_subcmd_exec(gedp, d, gobjs_cmds, "view gobjs",
                                     "[options] subcommand [args]", s,
                                     cmd_pos >= 0 ? nwords - cmd_pos : 0,
                                     cmd_pos >= 0 ? words + cmd_pos : nullptr, help,
                                     cmd_pos >= 0 ? 0 : -1);
    s->gopts = saved;
    return ret;
}
