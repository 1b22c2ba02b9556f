// erase (d), zap (Z), blast (B) and clear: drawn paths and whole views taken away, through the
// drawing state or the display list.

#include <string.h>

#include <string>
#include <unordered_set>
#include <vector>

#include <geocmd/dbi_state.h>
#include <geocmd/display_list.h>
#include <geocmd/util.h>
#include <tracer/db.h>
#include <zu/avs.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/ptbl.h>
#include <zu/vls.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/view_set.h>

#include "../ged_checks_private.h"
#include "../ged_draw_cmds_private.h"
#include "../ged_private.h"
#include "../ged_release_private.h"

namespace {

// Used by the display-list form of erase only; erase_new takes other options and prints a usage of
// its own.
constexpr const char *kEraseUsage = "[[-r] | [[-o] -A attribute=value]] [object(s)]";

struct zu_list *dl_head(struct ged *gedp) { return gedp->i->ged_gdp->gd_headDisplay; }

// Erase through the drawing state: picks a view, then has that view's ZViewState drop the given
// paths. Errors are written to the result; a view without recorded state is a success, as there is
// nothing to take away.
int erase_new(struct ged *gedp, int argc, const char *argv[]) {
    const char *view_name = nullptr;
    // Stays -1 when -m is absent, and is passed on to erase_path like that to mean no particular
    // mode.
    int mode = -1;
    struct zu_opt_desc d[] = {
        {"V", "view", "name", zu_opt_str, &view_name, "specify view to draw on"},
        {"m", "mode", "#", zu_opt_int, &mode,
         "erase objects drawn in the specified drawing mode"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    // Parsing rearranges the array, so it works on a copy and the caller's argv keeps its order.
    std::vector<const char *> words(argv, argv + argc);
    const int left = zu_opt_parse(nullptr, words.size(), words.data(), d);
    if (left < 0) return GED_ERROR;
    // The command name is parsed along with the rest and remains as words[0]. For "erase -m 1 a b"
    // three words are left, and the two after the name are the paths.
    words.resize((size_t)left);

    struct zview *v = nullptr;
    if (view_name) {
        v = zv_set_find_view(&gedp->ged_views, view_name);
        if (!v) {
            zu_vls_printf(gedp->ged_result, "Specified view %s not found\n", view_name);
            return GED_ERROR;
        }
        // Only a view named with -V has to be independent; the current view, used by default, is
        // not tested for it.
        if (!v->gv_independent) {
            zu_vls_printf(gedp->ged_result,
                          "Specified view %s is not an independent view, and as such does not "
                          "support specifying db objects for display in only this view.  To "
                          "change the view's status, the command 'view independent %s 1' may be "
                          "applied.\n",
                          view_name, view_name);
            return GED_ERROR;
        }
    } else {
        v = gedp->ged_current_view;
        if (!v) {
            zu_vls_printf(gedp->ged_result, "No view specified and no current view defined in "
                                            "GED, nothing to erase from");
            return GED_ERROR;
        }
    }
    if (words.size() <= 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], "[object(s)]");
        return GED_HELP;
    }
    if (!gedp->dbi_state) return GED_OK;
    ZViewState *vs = gedp->dbi_state->get_view_state(v);
    if (vs) vs->erase_path(mode, (int)words.size() - 1, words.data() + 1);
    return GED_OK;
}

// Erases the objects whose attributes match the name/value pairs that start at argv[first]. With
// any set, one matching pair is enough; otherwise an object must match them all.
int erase_by_attributes(struct ged *gedp, int argc, const char *argv[], int first, bool any) {
    const int npairs = argc - first;
    // For "erase -A color red" argc is 4 and first is 2, which leaves 2 words, one pair. No words
    // or an odd number is refused before the database is searched.
    if (npairs < 2 || npairs % 2) {
        zu_vls_printf(gedp->ged_result,
                      "Error: must have even number of arguments (name/value pairs)\n");
        return GED_ERROR;
    }
    if (!gedp->dbip) {
        zu_vls_printf(gedp->ged_result, "Error: -A option requires an open database\n");
        return GED_ERROR;
    }
    struct zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    for (int j = first; j + 1 < argc; j += 2) {
        // In an "any" search the same name may be given with several values, each an alternative,
        // so repeated names must be kept side by side.
        if (any)
            zu_avs_add_nonunique(&avs, argv[j], argv[j + 1]);
        else
            zu_avs_add(&avs, argv[j], argv[j + 1]);
    }
    struct zu_ptbl *found = db_lookup_by_attr(gedp->dbip, RT_DIR_SOLID | RT_DIR_REGION | RT_DIR_COMB,
                                              &avs, any ? 2 : 1);
    // The search is over, so the set is freed before the result is tested and the error return
    // below has nothing to release.
    zu_avs_free(&avs);
    if (!found) {
        zu_log("Error: db_lookup_by_attr() failed!!\n");
        return GED_ERROR;
    }
    // The names are copied out so that the table can be released before erasing starts, and the
    // loop then depends on neither the table nor the directory entries.
    std::vector<std::string> names;
    for (size_t j = 0; j < (size_t)found->count; j++)
        names.push_back(static_cast<struct directory *>(ZU_PTBL_GET(found, j))->d_namep);
    zu_ptbl_free(found);
    // zu_ptbl_free gives up the table's contents; the table structure itself was allocated by the
    // lookup and is freed separately.
    zu_free(found, "db_lookup_by_attr");
    for (const std::string &n : names) dl_erasePathFromDisplay(gedp, n.c_str(), 1);
    return GED_OK;
}

// Erase through the display list. Options are read by hand: -r acts at once, -A leads to the
// attribute search with -o as its "any" switch, and words without options are paths.
int erase_dl(struct ged *gedp, int argc, const char *argv[]) {
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], kEraseUsage);
        return GED_HELP;
    }
    auto erase_rest = [&] {
        for (int k = 1; k < argc; k++) dl_erasePathFromDisplay(gedp, argv[k], 1);
        return GED_OK;
    };
    // The first word alone decides: when it has no dash, all the words are paths, including later
    // ones that begin with a dash.
    if (argv[1][0] != '-') return erase_rest();

    bool any = false, attrs = false;
    int k = 1;
    // The loop stops at the first word without a dash, and k then marks where the attribute pairs
    // begin: "erase -o -A color red" ends with k at 3.
    for (; k < argc && argv[k][0] == '-'; k++) {
        const std::string w = argv[k] + 1;
        if (w.find('r') != std::string::npos) {
            if (argc == 2) return GED_OK;
            for (int j = 2; j < argc; j++) _dl_eraseAllPathsFromDisplay(gedp, argv[j], 0);
            return GED_OK;
        }
        // What passes is "A", "o", "Ao" or "oA". A lone dash, another letter, a doubled letter
        // such as "AA", or more than two letters gives the usage and an error.
        if (w.empty() || w.find_first_not_of("Ao") != std::string::npos || w.size() > 2 ||
            (w.size() == 2 && w[0] == w[1])) {
            zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], kEraseUsage);
            return GED_ERROR;
        }
        if (w.find('o') != std::string::npos) any = true;
        if (w.find('A') != std::string::npos) attrs = true;
    }
    if (!attrs) return erase_rest();
    return erase_by_attributes(gedp, argc, argv, k, any);
}

// Declared ahead because zap_new calls it before its definition.
void clear_display_list(struct ged *gedp);

// Zap through the drawing state. Without a view name it clears the views that are not independent,
// or all views with --all; with -V it clears one view. The object kinds are chosen by -g and -v.
int zap_new(struct ged *gedp, int argc, const char *argv[]) {
    int help = 0, shared = 0, view_objs = 0, solid_objs = 0, all = 0;
    const char *view_name = nullptr;
    struct zu_opt_desc d[] = {
        {"h", "help", "", nullptr, &help, "Print help and exit"},
        {"?", "", "", nullptr, &help, ""},
        {"V", "view", "name", zu_opt_str, &view_name, "clear data specific to this view"},
        {"S", "shared", "", nullptr, &shared, "clear only data shared across views"},
        {"v", "view-objs", "", nullptr, &view_objs, "clear non-solid based view objects"},
        {"g", "solid-objs", "", nullptr, &solid_objs, "clear solid based view objects"},
        {"", "all", "", nullptr, &all, "clear shared and independent views"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    // The command name is left out here, unlike in erase_new, so zap accepts no plain words: a
    // result other than 0 is either a bad option or a stray word.
    std::vector<const char *> words(argv + 1, argv + argc);
    const int left = words.empty() ? 0 : zu_opt_parse(nullptr, words.size(), words.data(), d);
    if (help || left != 0) zu_vls_trunc(gedp->ged_result, 0);
    if (help) {
        _ged_cmd_help(gedp, "zap [options]\n", d);
        return GED_HELP;
    }
    if (left != 0) {
        _ged_cmd_help(gedp, "zap [options]\n", d);
        return GED_ERROR;
    }
    // Naming neither kind means both, so a bare zap acts like "zap -g -v".
    if (!solid_objs && !view_objs) solid_objs = view_objs = 1;
    const int flags = (solid_objs ? ZV_DB_OBJS : 0) | (view_objs ? ZV_VIEW_OBJS : 0);
    // The drawing state keeps its own record of drawn paths. It has to be cleared with the
    // objects, or it would go on reporting paths the view no longer holds.
    auto forget_paths = [&](struct zview *v) {
        if (!gedp->dbi_state) return;
        if (ZViewState *vs = gedp->dbi_state->get_view_state(v)) vs->clear();
    };
    // zv_clear's result is taken as the number of objects still there, and only 0 marks the view
    // as emptied. The mark goes into the settings the view points to, or into its local ones when
    // it points to none.
    auto mark_if_empty = [](struct zview *v, size_t remaining) {
        if (remaining) return;
        zv_settings *s = v->gv_settings ? v->gv_settings : &v->gv_local_settings;
        s->emptied_flag = 1;
    };

    // The commands that draw into the display list whatever the flag says (E, ev, eac) leave
    // their objects in the view's tables too: they go with the display list first, so that
    // clearing the tables leaves no entry holding released objects.
    if (all || !view_name) {
        if (solid_objs) clear_display_list(gedp);
        struct zu_ptbl *views = zv_set_views(&gedp->ged_views);
        for (size_t k = 0; views && k < (size_t)views->count; k++) {
            auto *v = static_cast<struct zview *>(ZU_PTBL_GET(views, k));
            if (!v || (!all && v->gv_independent)) continue;
            if (solid_objs) forget_paths(v);
            mark_if_empty(v, zv_clear(v, flags));
            // The second pass adds the view's local objects; -S leaves it out, so that only shared
            // data goes.
            if (!shared) mark_if_empty(v, zv_clear(v, flags | ZV_LOCAL_OBJS));
        }
        return GED_OK;
    }
    // Reached only with a view name and without --all, which takes precedence over -V. Clearing
    // only shared data contradicts naming one view, so the pair is refused before anything
    // changes.
    if (shared) {
        zu_vls_trunc(gedp->ged_result, 0);
        zu_vls_printf(gedp->ged_result,
                      "Zap scope defined as view %s - not clearing shared data\n", view_name);
        return GED_ERROR;
    }
    struct zview *v = zv_set_find_view(&gedp->ged_views, view_name);
    if (!v) {
        zu_vls_trunc(gedp->ged_result, 0);
        zu_vls_printf(gedp->ged_result, "Specified view %s not found\n", view_name);
        return GED_ERROR;
    }
    // Local objects go whatever kinds were chosen: "zap -V name -g" clears local and database
    // objects and keeps the shared view objects.
    int vflags = ZV_LOCAL_OBJS;
    if (solid_objs) {
        // The display list hangs from the context and not from a view, so it is emptied whole even
        // when one view is named.
        clear_display_list(gedp);
        forget_paths(v);
        vflags |= ZV_DB_OBJS;
    }
    if (view_objs) vflags |= ZV_VIEW_OBJS;
    mark_if_empty(v, zv_clear(v, vflags));
    return GED_OK;
}

// Empties the display list: the host hears of each entry's objects once, pseudo-objects lose
// their directory entries, the objects go back to the view set's free objects (through
// zv_obj_put alone when the set keeps no free list).
void clear_display_list(struct ged *gedp) {
    struct zu_list *hdlp = dl_head(gedp);
    std::vector<struct display_list *> gone;
    // Several objects can start from the same top entry; the set lets the first of them delete it
    // and the others pass by.
    std::unordered_set<struct directory *> deleted;
    // The objects leave the tables that refer to them before any is released, so no table is left
    // pointing at a released object.
    detach_from_tables(display_list_objs(hdlp));
    while (!ZU_LIST_IS_EMPTY(hdlp)) {
        auto *gdlp = reinterpret_cast<struct display_list *>(hdlp->forw);
        // The host gets the first number and a count taken from the ends of the object list: 12 to
        // 15 is reported as 12 and 4. This has to happen before the loop below empties that list.
        if (!ZU_LIST_IS_EMPTY(&gdlp->dl_head_scene_obj) && gedp->ged_destroy_vlist_callback) {
            auto *first = reinterpret_cast<struct zv_scene_obj *>(gdlp->dl_head_scene_obj.forw);
            auto *last = reinterpret_cast<struct zv_scene_obj *>(gdlp->dl_head_scene_obj.back);
            ged_destroy_vlist_cb(gedp, (unsigned int)first->dlist,
                                 last->dlist - first->dlist + 1);
        }
        // The head is taken again on each turn, so the loop ends only because _ged_dl_release_obj
        // unlinks the object it is given.
        while (!ZU_LIST_IS_EMPTY(&gdlp->dl_head_scene_obj)) {
            auto *s = reinterpret_cast<struct zv_scene_obj *>(gdlp->dl_head_scene_obj.forw);
            auto *d = static_cast<ged_zv_data *>(s->user_data);
            // The first name of the path is the top object. It is read before the release below,
            // which gives up the object and its data.
            struct directory *top = (d && d->path.fp_len) ? d->path.fp_names[0] : nullptr;
            if (top && top->d_addr == RT_DIR_PHONY_ADDR && gedp->dbip &&
                deleted.insert(top).second && db_dirdelete(gedp->dbip, top) < 0)
                zu_log("ged_zap: db_dirdelete failed\n");
            _ged_dl_release_obj(gedp, s);
        }
        // Unlinking moves the next entry to the head, which is what lets the outer loop advance;
        // the entry is kept in gone and freed after the list is empty.
        zu_list_dequeue(&gdlp->l);
        gone.push_back(gdlp);
    }
    for (struct display_list *gdlp : gone) _ged_dl_free_entry(gdlp);
}

// The display-list form takes no options or names, so an extra word gives the usage and clears
// nothing.
int zap_dl(struct ged *gedp, int argc, const char *argv[]) {
    if (argc > 1) {
        zu_vls_trunc(gedp->ged_result, 0);
        zu_vls_printf(gedp->ged_result, "Usage: %s", argv[0]);
        return GED_ERROR;
    }
    clear_display_list(gedp);
    return GED_OK;
}

}  // namespace

// Checks the context and picks the drawing-state or the display-list form by ged_new_draw. An open
// database is demanded up front only for the former; the latter asks for one just for attribute
// searches.
int ged_erase_core(struct ged *gedp, int argc, const char *argv[]) {
    if (gedp->ged_new_draw && _ged_check_database(gedp) != GED_OK) return GED_ERROR;
    if (_ged_check_drawable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    return gedp->ged_new_draw ? erase_new(gedp, argc, argv) : erase_dl(gedp, argc, argv);
}

// zap empties the result only when it writes: a command that reports and then zaps (closedb)
// keeps its report.
int ged_zap_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_drawable(gedp) != GED_OK) return GED_ERROR;
    if (argc < 1) {
        zu_vls_trunc(gedp->ged_result, 0);
        return GED_CMD_NAME_MISSING(gedp);
    }
    return gedp->ged_new_draw ? zap_new(gedp, argc, argv) : zap_dl(gedp, argc, argv);
}

// Clears the view and then draws the named objects, by running zap and draw as commands of their
// own through vud_odov. The status returned is that of draw; zap's is not looked at.
int ged_blast_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_drawable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    // Tested before the zap, so blast without objects prints its usage and leaves the view as it
    // was.
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], "object(s)");
        return GED_HELP;
    }
    const char *zap[] = {"zap", nullptr};
    vud_odov(gedp, 1, zap);
    // The words are copied so that the command name can become "draw" without changing the
    // caller's array. The closing null is not counted in argc.
    std::vector<const char *> words(argv, argv + argc);
    words[0] = "draw";
    words.push_back(nullptr);
    return vud_odov(gedp, argc, words.data());
}

int ged_clear_core(struct ged *, int, const char *[]) { return GED_OK; }
