// view obj (also objs): finds a view object by name and runs one row of the object table on
// it, or lists the objects; the rows update, arrow and lcnt; the obj word of view_func.

#include <string.h>

#include <vector>

#include <geocmd/display_list.h>
#include <geocmd/util.h>
#include <tracer/db.h>
#include <zu/cmd.h>
#include <zu/list.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/magic.h>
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

namespace view_obj {

namespace {

// ZU_PTBL_GET hands back an untyped pointer; the cast is right only because the tables read here
// hold scene objects. A slot may be null, so callers test the result before using it.
struct zv_scene_obj *obj_at(struct zu_ptbl *t, size_t k) {
    return static_cast<struct zv_scene_obj *>(ZU_PTBL_GET(t, k));
}

// The forw test comes first because a list head that was never initialised has a null forw, and
// such an object counts as having no list. vlist_add relies on the same sign to decide when to
// initialise the head.
bool has_vlist(struct zv_scene_obj *s) { return s->vlist.forw && !ZU_LIST_IS_EMPTY(&s->vlist); }

// Scans the table in order and returns the first exact, case-sensitive match, so with duplicate
// names the earlier entry wins. Entries answer only to their own name here; children are not
// looked at, unlike in find_in_db_table.
struct zv_scene_obj *find_in_view_table(struct zview *v, int flags, const char *name) {
    struct zu_ptbl *t = zv_view_objs(v, flags);
    if (!t) return nullptr;
    for (size_t k = 0; k < (size_t)t->count; k++) {
        struct zv_scene_obj *s = obj_at(t, k);
        if (s && strcmp(zu_vls_cstr(&s->name), name) == 0) return s;
    }
    return nullptr;
}

// In a database table an object with its own vector list answers to its name, one without
// to the names of its children.
struct zv_scene_obj *find_in_db_table(struct zview *v, int flags, const char *name,
                                      bool top = false) {
    // The flags pick which table is read: the kind of object, plus ZV_LOCAL_OBJS for the view's
    // local one. No table is treated like an empty one.
    struct zu_ptbl *t = zv_view_objs(v, flags);
    if (!t) return nullptr;
    for (size_t k = 0; k < (size_t)t->count; k++) {
        struct zv_scene_obj *s = obj_at(t, k);
        if (!s) continue;
        // An entry with a list of its own is settled by its own name, and the continue keeps its
        // children out of the search even when the name differs.
        if (has_vlist(s)) {
            if (strcmp(zu_vls_cstr(&s->name), name) == 0) return s;
            continue;
        }
        // Only direct children are compared, not grandchildren. If an entry without a list has a
        // child named a.s, a search for a.s yields that child, or the entry holding it when top is
        // set.
        for (size_t c = 0; c < (size_t)s->children.count; c++) {
            struct zv_scene_obj *ch = obj_at(&s->children, c);
            if (ch && strcmp(zu_vls_cstr(&ch->name), name) == 0) return top ? s : ch;
        }
    }
    return nullptr;
}

}  // namespace

// The order of the searches decides which object wins when a name occurs twice: view-only shared,
// view-only local, database shared, database local. Without view_only the first two are skipped;
// with local both shared tables are skipped. A view_only search still falls through to the
// database tables, so a null result means that no permitted table knows the name.
struct zv_scene_obj *find_named(struct zview *v, const char *name, bool view_only, bool local) {
    if (!v || !name) return nullptr;
    struct zv_scene_obj *s = nullptr;
    if (view_only) {
        if (!local) s = find_in_view_table(v, ZV_VIEW_OBJS, name);
        if (!s) s = find_in_view_table(v, ZV_VIEW_OBJS | ZV_LOCAL_OBJS, name);
    }
    if (!s && !local) s = find_in_db_table(v, ZV_DB_OBJS, name);
    if (!s) s = find_in_db_table(v, ZV_DB_OBJS | ZV_LOCAL_OBJS, name);
    return s;
}

// Differs from find_named in passing top, so a name that belongs to a child gives the table entry
// that holds the child. Use it where the entry itself is needed, not the part that was named.
struct zv_scene_obj *find_db_entry(struct zview *v, const char *name) {
    if (!v || !name) return nullptr;
    struct zv_scene_obj *s = find_in_db_table(v, ZV_DB_OBJS, name, true);
    if (!s) s = find_in_db_table(v, ZV_DB_OBJS | ZV_LOCAL_OBJS, name, true);
    return s;
}

// Never falls back to database objects, which is what the second operand of the polygon commands
// needs. The shared table is tried before the local one.
struct zv_scene_obj *find_view_only(struct zview *v, const char *name) {
    if (!v || !name) return nullptr;
    struct zv_scene_obj *s = find_in_view_table(v, ZV_VIEW_OBJS, name);
    if (!s) s = find_in_view_table(v, ZV_VIEW_OBJS | ZV_LOCAL_OBJS, name);
    return s;
}

// Appends one point and its command to the last chunk of the object's vector list and adds a chunk
// when there is none or the last is full. With room for N commands in a chunk, call N+1 on an
// empty list opens the second chunk, where the point lands at index 0.
void vlist_add(struct zv_scene_obj *s, const point_t p, int cmd) {
    // A null forw means that the head was never set up; it must point to itself before the
    // emptiness test and the insertion can work on it.
    if (!s->vlist.forw) ZU_LIST_INIT(&s->vlist);
    struct zv_vlist *vp = nullptr;
    if (!ZU_LIST_IS_EMPTY(&s->vlist)) {
        vp = reinterpret_cast<struct zv_vlist *>(s->vlist.back);
        ZU_CK_MAGIC(vp, ZV_VLIST_MAGIC, "zv_vlist");
        // A count above the capacity means the chunk is already corrupt, so the program stops
        // here. A count equal to the capacity is normal and leads to a new chunk below.
        if (vp->nused > ZV_VLIST_CHUNK)
            zu_bomb("vlist_add: vector-list chunk holds more commands than it has room for\n");
    }
    if (!vp || vp->nused >= ZV_VLIST_CHUNK) {
        // A chunk from the object's free list is used before memory is allocated. It must be
        // unlinked from that list before it goes into vlist, since its one link field can sit in
        // only one list at a time.
        if (s->vlfree && s->vlfree->forw && !ZU_LIST_IS_EMPTY(s->vlfree)) {
            vp = reinterpret_cast<struct zv_vlist *>(s->vlfree->forw);
            ZU_CK_MAGIC(vp, ZV_VLIST_MAGIC, "zv_vlist");
            zu_list_dequeue(&vp->l);
        } else {
            // The magic number has to be set by hand on a fresh chunk, because the next call
            // checks it when it finds this chunk at the back of the list.
            vp = static_cast<struct zv_vlist *>(zu_calloc(1, sizeof(struct zv_vlist), "zv_vlist"));
            vp->l.magic = ZV_VLIST_MAGIC;
        }
        // A recycled chunk may still carry the count from its earlier use, so the count is reset
        // for both sources.
        vp->nused = 0;
        zu_list_insert(&s->vlist, &vp->l);
    }
    // nused is both the number of filled slots and the index of the next free one. Point and
    // command must go to the same index, so it is raised only after both are stored.
    VMOVE(vp->pt[vp->nused], p);
    vp->cmd[vp->nused] = cmd;
    vp->nused++;
    s->vlist_len++;
}

}  // namespace view_obj

using namespace view_obj;

namespace {

struct view_subcmd_state *state_of(void *ds) { return static_cast<struct view_subcmd_state *>(ds); }

// Children first, depth first; then the object takes the view and runs its update callback.
void update_obj(struct zv_scene_obj *s, struct zview *v) {
    // The recursion has no check for cycles, so the child tables must form a tree; an object
    // reachable from itself would never let this end.
    for (size_t k = 0; k < (size_t)s->children.count; k++) {
        auto *c = static_cast<struct zv_scene_obj *>(ZU_PTBL_GET(&s->children, k));
        if (c) update_obj(c, v);
    }
    s->view = v;
    // Cleared before the callback runs, so any count the callback sets survives.
    s->change_count = 0;
    if (s->update_callback) (void)s->update_callback(s, v, 0);
}

// Works in two forms: the bare word refreshes the object, and the word with x and y first moves
// the view's mouse position. argc counts the word itself, so the forms are 1 and 3; a single
// coordinate, argc 2, gets the usage text.
int row_update(void *ds, int argc, const char **argv) {
    struct view_subcmd_state *s = state_of(ds);
    struct ged *gedp = s->gedp;
    static const char *usage = "view obj update name [x y]";
    if (help_words(gedp, argc, argv, usage, "update object")) return GED_OK;
    // Clearing ged_result only after the help check leaves the result of the help path untouched.
    zu_vls_trunc(gedp->ged_result, 0);
    if (!s->s) {
        zu_vls_printf(gedp->ged_result, "No view object named %s\n", s->vobj ? s->vobj : "");
        return GED_ERROR;
    }
    if (argc == 1) {
        update_obj(s->s, s->gv);
        return GED_OK;
    }
    if (argc == 3) {
        // Both numbers are read and checked before the view is touched, so "update 10 -5" fails
        // without changing the mouse position. Zero is accepted.
        int xy[2];
        for (int k = 0; k < 2; k++) {
            if (!view_settings::read_int(argv[k + 1], &xy[k]) || xy[k] < 0) {
                zu_vls_printf(gedp->ged_result, "Invalid argument %s\n", argv[k + 1]);
                return GED_ERROR;
            }
        }
        // Mouse position and view point are stored before update_obj, because the callbacks
        // receive only the object and the view and can learn the new position from nowhere else.
        s->gv->gv_mouse_x = xy[0];
        s->gv->gv_mouse_y = xy[1];
        zv_screen_pt(s->gv->gv_point, xy[0], xy[1], s->gv);
        update_obj(s->s, s->gv);
        return GED_OK;
    }
    zu_vls_printf(gedp->ged_result, "Usage: %s\n", usage);
    return GED_ERROR;
}

// With no argument it prints the arrow flag, with 0 or 1 it sets it. The words width and length
// print their value, or set it when exactly one more word follows.
int row_arrow(void *ds, int argc, const char **argv) {
    struct view_subcmd_state *s = state_of(ds);
    struct ged *gedp = s->gedp;
    if (help_words(gedp, argc, argv, "view obj name arrow [0|1] [width [#]] [length [#]]",
                   "toggle arrow drawing, for those objects that support it"))
        return GED_OK;
    zu_vls_trunc(gedp->ged_result, 0);
    struct zv_scene_obj *so = s->s;
    if (!so) {
        zu_vls_printf(gedp->ged_result, "No view object named %s\n", s->vobj ? s->vobj : "");
        return GED_ERROR;
    }
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "%d\n", so->arrow);
        return GED_OK;
    }
    if (!strcmp(argv[1], "0") || !strcmp(argv[1], "1")) {
        so->arrow = argv[1][0] == '1' ? 1 : 0;
        return GED_OK;
    }
    // Separate settings take precedence over the object's built-in ones. Where several objects
    // point to the same settings, a new tip size applies to all of them; the arrow flag above
    // stays with the object.
    struct zv_obj_settings *st = so->settings ? so->settings : &so->local_settings;
    double *field = nullptr;
    if (!strcmp(argv[1], "width")) field = &st->arrow_tip_width;
    if (!strcmp(argv[1], "length")) field = &st->arrow_tip_length;
    if (!field) {
        zu_vls_printf(gedp->ged_result, "Invalid argument %s\n", argv[1]);
        return GED_ERROR;
    }
    if (argc == 3) {
        // The number goes into a local first, so a word that cannot be read leaves the stored tip
        // size as it was.
        double v = 0;
        if (!view_settings::read_fastf(argv[2], &v)) {
            zu_vls_printf(gedp->ged_result, "Invalid argument %s\n", argv[1]);
            return GED_ERROR;
        }
        *field = v;
        return GED_OK;
    }
    zu_vls_printf(gedp->ged_result, "%f\n", *field);
    return GED_OK;
}

// Counts the chunks of the list, not the commands in them: a chunk with one command counts the
// same as a full one. For the number of commands added through vlist_add, see vlist_len.
int row_lcnt(void *ds, int argc, const char **argv) {
    struct view_subcmd_state *s = state_of(ds);
    struct ged *gedp = s->gedp;
    if (help_words(gedp, argc, argv, "view obj name lcnt", "print the number of vlist entities"))
        return GED_OK;
    zu_vls_trunc(gedp->ged_result, 0);
    if (!s->s) {
        zu_vls_printf(gedp->ged_result, "No view object named %s\n", s->vobj ? s->vobj : "");
        return GED_ERROR;
    }
    int chunks = 0;
    // An uninitialised head has a null forw and must not be walked; it reports 0. An initialised
    // empty list points back to its head and gives 0 as well.
    if (s->s->vlist.forw)
        for (struct zu_list *l = s->s->vlist.forw; l != &s->s->vlist; l = l->forw) chunks++;
    zu_vls_printf(gedp->ged_result, "%d\n", chunks);
    return GED_OK;
}

// Serves twice: ged_view_obj_row uses it to find where the options end and the row begins, and
// then to run the row. The null pair marks the end and must stay last.
const struct zu_cmdtab obj_cmds[] = {{"draw", row_draw},     {"del", row_del},
                                     {"update", row_update}, {"color", row_color},
                                     {"axes", row_axes},     {"arrow", row_arrow},
                                     {"label", row_label},   {"lcnt", row_lcnt},
                                     {"line", row_line},     {"polygon", row_polygon},
                                     {nullptr, nullptr}};

// Writes the names of one table: database objects stand in by their children when they hold
// no vector list of their own.
void list_table(struct ged *gedp, struct zview *v, int flags, bool db) {
    struct zu_ptbl *t = zv_view_objs(v, flags);
    if (!t) return;
    for (size_t k = 0; k < (size_t)t->count; k++) {
        auto *so = static_cast<struct zv_scene_obj *>(ZU_PTBL_GET(t, k));
        if (!so) continue;
        // The same rule as in find_in_db_table, so each name printed for a database table is one
        // by which the object can be found there. Change both together.
        if (!db || (so->vlist.forw && !ZU_LIST_IS_EMPTY(&so->vlist))) {
            zu_vls_printf(gedp->ged_result, "%s\n", zu_vls_cstr(&so->name));
            continue;
        }
        for (size_t c = 0; c < (size_t)so->children.count; c++) {
            auto *ch = static_cast<struct zv_scene_obj *>(ZU_PTBL_GET(&so->children, c));
            if (ch) zu_vls_printf(gedp->ged_result, "%s\n", zu_vls_cstr(&ch->name));
        }
    }
}

}  // namespace

// Splits the words at the first one that names a row: options and object name stand before it, the
// row and its arguments after it. In "view obj -L foo line", the word line is at position 2, so -L
// and foo are parsed here. With neither row nor name it lists the objects.
int ged_view_obj_row(void *ds, int argc, const char **argv) {
    struct view_subcmd_state *s = state_of(ds);
    struct ged *gedp = s->gedp;
    if (help_words(gedp, argc, argv, "view [options] obj [options] [args]",
                   "manipulate view objects"))
        return GED_OK;
    if (!s->gv) {
        zu_vls_printf(gedp->ged_result, ": no view current in GED");
        return GED_ERROR;
    }
    int help = 0, local = 0, geom = 0, view_only = 0;
    struct zu_opt_desc d[] = {
        {"h", "help", "", nullptr, &help, "Print help"},
        {"L", "local", "", nullptr, &local, "Object is scoped only to current/specified view"},
        {"G", "geom_only", "", nullptr, &geom,
         "List view scene objects representing .g database objs"},
        {"", "view_only", "", nullptr, &view_only, "List view-only scene objects (default)"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    // The new option table lives on this function's stack, so each return below must put the old
    // pointer back; otherwise the state would keep pointing at a dead frame.
    struct zu_opt_desc *saved_opts = s->gopts;
    s->gopts = d;

    const int nwords = argc - 1;
    const char **words = argv + 1;
    int cmd_pos = -1;
    // The first match wins, so later arguments that happen to equal a row name do not move the
    // split.
    for (int k = 0; k < nwords; k++) {
        if (zu_cmd_valid(obj_cmds, words[k]) == 0) {
            cmd_pos = k;
            break;
        }
    }
    // The parser gets its own array of word pointers, so the caller's argv keeps its order. Words
    // from the row onwards are left out, which keeps the row's arguments from being read as
    // options.
    std::vector<const char *> opts(words, words + (cmd_pos >= 0 ? cmd_pos : nwords));
    int left = opts.empty() ? 0 : zu_opt_parse(nullptr, opts.size(), opts.data(), d);
    // A parse failure is handled as if no words were left over.
    if (left < 0) left = 0;
    // View-only is the default only when neither kind was asked for, so -G alone confines both the
    // listing and the name lookup to database objects.
    if (!geom && !view_only) view_only = 1;
    // Rows that create an object read this later to choose between the shared and the local table.
    s->local_obj = local;

    int ret;
    if (cmd_pos < 0 && left == 0 && !help) {
        if (geom) {
            list_table(gedp, s->gv, ZV_DB_OBJS, true);
            list_table(gedp, s->gv, ZV_DB_OBJS | ZV_LOCAL_OBJS, true);
        }
        if (view_only) {
            list_table(gedp, s->gv, ZV_VIEW_OBJS, false);
            list_table(gedp, s->gv, ZV_VIEW_OBJS | ZV_LOCAL_OBJS, false);
        }
        s->gopts = saved_opts;
        return GED_OK;
    }
    // A row was given but no name before it. Asking for help is exempt, since help needs no
    // object.
    if (left == 0 && !help) {
        zu_vls_printf(gedp->ged_result, "need view object name");
        s->gopts = saved_opts;
        return GED_ERROR;
    }
    // The first leftover word is the name. The lookup may fail without an error here, because rows
    // such as polygon create need a name that is still free; s->s is then null and each row
    // decides what that means.
    s->vobj = left > 0 ? opts[0] : nullptr;
    s->s = s->vobj ? find_named(s->gv, s->vobj, view_only != 0, local != 0) : nullptr;
    const int sub_argc = cmd_pos >= 0 ? nwords - cmd_pos : 0;
    const char **sub_argv = cmd_pos >= 0 ? words + cmd_pos : nullptr;
    // sub_argv already begins at the row word, so the row's position is 0; -1 tells that no row
    // was named.
    ret = _ged_subcmd_exec(gedp, d, obj_cmds, "view obj", "[options] subcommand [args]", s,
                           sub_argc, sub_argv, help, cmd_pos >= 0 ? 0 : -1);
    s->gopts = saved_opts;
    return ret;
}

// Answers "info mode" for the path in argv[1] with the name of its draw mode, taken from the first
// displayed object whose path begins with that path. A path that matches nothing gives "unknown"
// and still counts as success.
int ged_view_func_obj(struct ged *gedp, int argc, const char *argv[]) {
    if (!gedp || argc < 4 || strcmp(argv[2], "info") != 0 || strcmp(argv[3], "mode") != 0)
        return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    static const char *modes[] = {"wireframe", "shaded",           "shaded",          "evaluated",
                                  "hidden_line", "shaded_evaluated", "shaded_evaluated"};
    const char *answer = "unknown";
    struct directory **dpp = _ged_build_dpp(gedp, argv[1]);
    struct zu_list *head = (gedp->i && gedp->i->ged_gdp) ? gedp->i->ged_gdp->gd_headDisplay
                                                         : nullptr;
    if (dpp && head) {
        // The array ends with a null pointer; n is the number of path elements to compare.
        size_t n = 0;
        while (dpp[n]) n++;
        bool found = false;
        struct display_list *gdlp;
        ZU_LIST_FOR(gdlp, display_list, head) {
            struct zv_scene_obj *so;
            ZU_LIST_FOR(so, zv_scene_obj, &gdlp->dl_head_scene_obj) {
                auto *zd = static_cast<ged_zv_data *>(so->user_data);
                // Paths shorter than the request are dropped before the comparison, which keeps k
                // within fp_names. A request for a/b has n = 2: a/b/c passes this test and
                // matches, while a alone has length 1 and is skipped.
                if (!zd || zd->path.fp_len < n) continue;
                bool starts = true;
                for (size_t k = 0; k < n && starts; k++)
                    starts = zd->path.fp_names[k] == dpp[k];
                if (!starts) continue;
                const struct zv_obj_settings *st = so->settings ? so->settings
                                                                : &so->local_settings;
                // The range test guards the index into the seven names. Mode 2 gives "shaded" and
                // mode 5 "shaded_evaluated"; a mode outside 0 to 6 leaves "unknown", and the
                // search ends all the same.
                if (st->draw_mode >= 0 && st->draw_mode <= 6) answer = modes[st->draw_mode];
                found = true;
                break;
            }
            // The break above leaves only the inner loop, so the flag is needed to stop the outer
            // one at the first match.
            if (found) break;
        }
    }
    // Only the array is released; the directory entries it points to are not freed here.
    if (dpp) zu_free(dpp, "directory pointers");
    zu_vls_printf(gedp->ged_result, "%s", answer);
    return GED_OK;
}
