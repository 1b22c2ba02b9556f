// who and the solid report (solid_report, x, who solids, who report): what is drawn, listed
// from the drawing state or the display list.

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include <geocmd/dbi_state.h>
#include "../dbi_state/dbi_state_private.h"
#include <geocmd/display_list.h>
#include <geocmd/util.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/walk.h>
#include <tracer/wdb.h>
#include <zu/bomb.h>
#include <zu/opt.h>
#include <zu/ptbl.h>
#include <zu/vls.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/view_set.h>
#include <zv/vlist.h>

#include "../ged_checks_private.h"
#include "../ged_draw_cmds_private.h"
#include "../ged_private.h"

namespace {

// Reports what is drawn, either as a plain list or object by object with a chosen level of detail.
// Both forms exist twice: when ged_new_draw is set they read the view's state and scene objects,
// otherwise they walk the display list. ged_who_core sends "solids" and "report" to solid_report
// and the rest to who_new or who_dl, while ged_solid_report_core enters solid_report directly. The
// entry functions make their checks and clear the result first; the helpers only append to it.
constexpr const char *kLevels =
    "level <= -2 : print primitive names\nlevel == -1 : print full paths\nlevel == 0  : print "
    "full paths and ILLUM state\nlevel == 1  : add center, size, region, and color info\nlevel "
    "== 2  : add vector list counts\nlevel >= 3  : add vector list commands\n";

// The named view, or the current one; null with the message written (none_msg when there is
// no view at all).
struct zview *report_view(struct ged *gedp, const char *view_name, const char *none_msg) {
    // A name that isn't found gives null and does not fall back to the current view.
    struct zview *v = gedp->ged_current_view;
    if (view_name) {
        v = zv_set_find_view(&gedp->ged_views, view_name);
        if (!v) {
            zu_vls_printf(gedp->ged_result, "Specified view %s not found\n", view_name);
            return nullptr;
        }
    }
    if (!v) zu_vls_printf(gedp->ged_result, "%s", none_msg);
    return v;
}

// Lists the drawn paths of one view from the drawing state, one per line.
int who_new(struct ged *gedp, int argc, const char *argv[]) {
    int help = 0, mode = -1, expand = 0;
    const char *view_name = nullptr;
    struct zu_opt_desc d[] = {
        {"h", "help", "", nullptr, &help, "Print help and exit"},
        {"?", "", "", nullptr, &help, ""},
        {"V", "view", "name", zu_opt_str, &view_name, "specify view to work with"},
        {"m", "mode", "#", zu_opt_int, &mode,
         "only report paths drawn in the specified drawing mode"},
        {"E", "expand", "", nullptr, &expand, "report individual drawn objects"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    const char *usage = "Usage:\n  who [options]\n  who solids [-V view] [-m #] [level]\n";
    std::vector<const char *> words(argv, argv + argc);
    struct zu_vls msgs = ZU_VLS_EMPTY;
    // The parser's own messages are thrown away; a bad option is answered with the full usage
    // instead. Words left over, among them the command name, are ignored.
    const int left = zu_opt_parse(&msgs, words.size(), words.data(), d);
    zu_vls_free(&msgs);
    if (left < 0) {
        _ged_cmd_help(gedp, usage, d);
        return GED_ERROR;
    }
    if (help) {
        _ged_cmd_help(gedp, usage, d);
        return GED_OK;
    }
    struct zview *v = report_view(gedp, view_name,
                                  "No view specified and no current view defined in GED, "
                                  "nothing to generate a list of paths from");
    if (!v) return GED_ERROR;
    // A missing drawing state or view state counts as nothing drawn, so the command succeeds with
    // an empty list.
    if (!gedp->dbi_state) return GED_OK;
    ZViewState *vs = gedp->dbi_state->get_view_state(v);
    if (!vs) return GED_OK;
    for (const std::string &p : vs->list_drawn_paths(mode, !expand))
        zu_vls_printf(gedp->ged_result, "%s\n", p.c_str());
    return GED_OK;
}

// Lists the display list's paths on one line, each followed by a space.
int who_dl(struct ged *gedp, int argc, const char *argv[]) {
    const char *usage = "Usage:\n  who [real|phony|both]\n  who solids [level]";
    int which = 'r';
    if (argc == 2) {
        const char *w = argv[1];
        if (!strcmp(w, "-h") || !strcmp(w, "--help") || !strcmp(w, "-?")) {
            zu_vls_printf(gedp->ged_result, "%s", usage);
            return GED_HELP;
        }
        // Only the first letter decides, so "p" and "phony" mean the same.
        if (w[0] == 'b' || w[0] == 'p' || w[0] == 'r') {
            which = w[0];
        } else {
            zu_vls_printf(gedp->ged_result, "%s", usage);
            return GED_ERROR;
        }
    } else if (argc > 2) {
        zu_vls_printf(gedp->ged_result, "%s", usage);
        return GED_ERROR;
    }
    struct display_list *gdlp;
    ZU_LIST_FOR(gdlp, display_list, gedp->i->ged_gdp->gd_headDisplay) {
        // An entry without a leaf counts as real. With 'b' neither test on the next line applies
        // and every entry is listed.
        const bool phony = gdlp->dl_leaf && gdlp->dl_leaf->d_addr == RT_DIR_PHONY_ADDR;
        if ((which == 'p' && !phony) || (which == 'r' && phony)) continue;
        zu_vls_printf(gedp->ged_result, "%s ", zu_vls_cstr(&gdlp->dl_pathname));
    }
    return GED_OK;
}

// The vector-list lines of the report: every command at level 3, then the counts.
void report_vlists(struct zu_vls *out, struct zu_list *vhead, int level) {
    size_t blocks = 0, pts = 0;
    struct zv_vlist *vp;
    // The list is circular and its head is no vlist, so the walk ends on reaching the head's
    // address. The casts rely on the link being the first member of a vlist.
    for (vp = reinterpret_cast<struct zv_vlist *>(vhead->forw);
         &vp->l != vhead; vp = reinterpret_cast<struct zv_vlist *>(vp->l.forw)) {
        ZU_CK_MAGIC(vp, ZV_VLIST_MAGIC, "zv_vlist");
        blocks++;
        pts += vp->nused;
        // The totals above are still gathered at lower levels; only the listing of commands is
        // skipped.
        if (level < 3) continue;
        for (size_t k = 0; k < vp->nused; k++)
            zu_vls_printf(out, "  %s (%g, %g, %g)\n", zv_vlist_get_cmd_description(vp->cmd[k]),
                          vp->pt[k][0], vp->pt[k][1], vp->pt[k][2]);
    }
    zu_vls_printf(out, "  %zu vlist structures, %zu pts\n", blocks, pts);
    zu_vls_printf(out, "  %zu pts (via zv_ck_vlist)\n", zv_ck_vlist(vhead));
}

// Lengths are stored in base units and shown in local ones; without a database they are printed
// unscaled.
void report_centre(struct ged *gedp, const struct zv_scene_obj *s) {
    const fastf_t b2l = gedp->dbip ? gedp->dbip->dbi_base2local : 1.0;
    zu_vls_printf(gedp->ged_result, "  cent=(%.3f, %.3f, %.3f) sz=%g ", s->center[X] * b2l,
                  s->center[Y] * b2l, s->center[Z] * b2l, s->size * b2l);
}

// The name at the end of the path, or an empty string when there is no entry there, so the result
// can always be printed.
const char *last_name(const struct db_full_path *fp) {
    struct directory *dp = DB_FULL_PATH_CUR_DIR(fp);
    return dp ? dp->d_namep : "";
}

// Each level adds to the one before: an object's output stops as soon as its level is satisfied.
// Levels of -2 and below are the exception, writing the last name instead of the path.
void report_dl(struct ged *gedp, int level) {
    struct zu_vls *out = gedp->ged_result;
    struct display_list *gdlp;
    ZU_LIST_FOR(gdlp, display_list, gedp->i->ged_gdp->gd_headDisplay) {
        struct zv_scene_obj *s;
        ZU_LIST_FOR(s, zv_scene_obj, &gdlp->dl_head_scene_obj) {
            auto *d = static_cast<ged_zv_data *>(s->user_data);
            // Without this data there is no path or region to report, so the object is passed
            // over.
            if (!d) continue;
            if (level <= -2) {
                zu_vls_printf(out, "%s ", last_name(&d->path));
                continue;
            }
            db_path_to_vls(out, &d->path);
            if (level == -1) {
                zu_vls_printf(out, "\n");
                continue;
            }
            zu_vls_printf(out, "%s\n", s->illum ? "" : " ILLUM");
            if (level < 1) continue;
            report_centre(gedp, s);
            zu_vls_printf(out, "reg=%d\n", d->region_id);
            zu_vls_printf(out, "  basecolor=(%d, %d, %d) color=(%d, %d, %d)%s%s%s\n",
                          d->basecolor[0], d->basecolor[1], d->basecolor[2], s->color[0],
                          s->color[1], s->color[2], d->use_own_color ? " U" : "",
                          d->fallback_to_default ? " D" : "", d->default_color_in_use ? " C" : "");
            if (level >= 2) report_vlists(out, const_cast<struct zu_list *>(&s->vlist), level);
        }
    }
}

// The report for one view. Objects are first collected and sorted, then printed with the same
// levels as in report_dl.
void report_new(struct ged *gedp, struct zview *v, int mode, int level) {
    struct zu_vls *out = gedp->ged_result;
    std::vector<struct zv_scene_obj *> objs;
    std::unordered_set<struct zv_scene_obj *> seen;
    // The second request may return objects already met in the first; the seen set keeps each from
    // being listed twice.
    for (int flags : {ZV_DB_OBJS, ZV_DB_OBJS | ZV_LOCAL_OBJS}) {
        struct zu_ptbl *t = zv_view_objs(v, flags);
        for (size_t k = 0; t && k < (size_t)t->count; k++) {
            auto *s = static_cast<struct zv_scene_obj *>(ZU_PTBL_GET(t, k));
            if (!s || !seen.insert(s).second) continue;
            // A negative mode, the default, accepts every drawing mode.
            if (mode >= 0 && s->settings->draw_mode != mode) continue;
            objs.push_back(s);
        }
    }
    std::sort(objs.begin(), objs.end(), [](struct zv_scene_obj *a, struct zv_scene_obj *b) {
        return natural_compare(zu_vls_cstr(&a->name), zu_vls_cstr(&b->name)) < 0;
    });
    struct rt_wdb *wdbp = gedp->dbip ? wdb_dbopen(gedp->dbip, RT_WDB_TYPE_DB_DEFAULT) : nullptr;
    for (struct zv_scene_obj *s : objs) {
        const char *name = zu_vls_cstr(&s->name);
        if (level <= -2) {
            // The stored path is preferred. Without one, the text after the last slash of the name
            // is used, so "a/b/c" gives "c", and a name without a slash is printed whole.
            if (s->fullpath && s->fullpath->fp_len) {
                zu_vls_printf(out, "%s ", last_name(s->fullpath));
            } else {
                const char *slash = strrchr(name, '/');
                zu_vls_printf(out, "%s ", slash ? slash + 1 : name);
            }
            continue;
        }
        if (level == -1) {
            zu_vls_printf(out, "%s\n", name);
            continue;
        }
        zu_vls_printf(out, "%s%s\n", name, s->illum ? "" : " ILLUM");
        if (level < 1) continue;
        // This id and the object's own colour are what gets printed when there is no database or
        // the name can't be followed as a path.
        int region_id = -1;
        unsigned char base[3] = {s->color[0], s->color[1], s->color[2]};
        bool dflt = false;
        if (wdbp) {
            struct db_tree_state ts;
            // The handle's initial state names no database: the copy is given this one.
            struct db_tree_state init = wdbp->wdb_initial_tree_state;
            init.ts_dbip = gedp->dbip;
            // The state is duplicated because following the path changes it; the handle's initial
            // state must stay as it is for the next object.
            db_dup_db_tree_state(&ts, &init);
            struct db_full_path fp;
            db_full_path_init(&fp);
            if (db_follow_path_for_state(&ts, &fp, name, 0) == 0) {
                region_id = ts.ts_regionid;
                if (ts.ts_mater.ma_has_color) {
                    // Colour parts are scaled to bytes and cut, not rounded: 1.0 gives 255, and
                    // 0.5 gives 127.5 and so 127.
                    for (int k = 0; k < 3; k++)
                        base[k] = (unsigned char)((int)(ts.ts_mater.ma_color[k] * 255.0) & 0xff);
                } else {
                    // The path was followed but sets no colour, which is marked with " D" below.
                    dflt = true;
                }
            }
            // Path and state are released whether or not the path could be followed.
            db_free_full_path(&fp);
            db_free_db_tree_state(&ts);
        }
        report_centre(gedp, s);
        zu_vls_printf(out, "reg=%d\n", region_id);
        // Compares the colour found in the database with the one drawn; a difference is marked
        // with " C".
        const bool differs = memcmp(base, s->color, 3) != 0;
        zu_vls_printf(out, "  basecolor=(%d, %d, %d) color=(%d, %d, %d)%s%s\n", base[0], base[1],
                      base[2], s->color[0], s->color[1], s->color[2], dflt ? " D" : "",
                      differs ? " C" : "");
        if (level >= 2) report_vlists(out, &s->vlist, level);
    }
}

// The report; who_form is set when run as "who solids" or "who report" (argv starts there).
int solid_report(struct ged *gedp, int argc, const char *argv[], bool who_form,
                 const char *cmd) {
    const char *line = gedp->ged_new_draw ? "  who solids [-V view] [-m #] [level]\n"
                                          : "  who solids [level]\n";
    // In the who form the usage leaves out the line for the direct command name.
    auto usage = [&] {
        if (who_form)
            zu_vls_printf(gedp->ged_result, "Usage:\n%s%s", line, kLevels);
        else
            zu_vls_printf(gedp->ged_result, "Usage:\n  %s [level]\n%s%s", cmd, line, kLevels);
    };
    int help = 0, mode = -1;
    const char *view_name = nullptr;
    struct zu_opt_desc d[] = {
        {"h", "help", "", nullptr, &help, "Print help and exit"},
        {"?", "", "", nullptr, &help, ""},
        {"V", "view", "name", zu_opt_str, &view_name, "Specify view to report"},
        {"m", "mode", "#", zu_opt_int, &mode,
         "Only report objects drawn in the specified drawing mode"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    // argv[0] is dropped in both forms: for "who solids 2" the array starts at "solids", so only
    // "2" is parsed.
    std::vector<const char *> words(argv + 1, argv + argc);
    struct zu_vls msgs = ZU_VLS_EMPTY;
    // With no words the parser is not called, and the level stays 0.
    const int left = words.empty() ? 0 : zu_opt_parse(&msgs, words.size(), words.data(), d);
    zu_vls_free(&msgs);
    if (left < 0) {
        usage();
        return GED_ERROR;
    }
    if (help) {
        usage();
        return GED_OK;
    }
    int level = 0;
    if (left > 1) {
        usage();
        return GED_ERROR;
    }
    if (left == 1) {
        char *end = nullptr;
        const long l = strtol(words[0], &end, 10);
        // The whole word has to be a number, so an empty word and "2x" are both refused.
        if (!*words[0] || *end) {
            usage();
            return GED_ERROR;
        }
        // Levels above 3 report the same as 3, and those below -2 the same as -2. Limiting the
        // value first keeps the cast to int within range.
        level = l > 3 ? 3 : (l < -1000 ? -1000 : (int)l);
    }
    if (gedp->ged_new_draw) {
        struct zview *v =
            report_view(gedp, view_name, "No view specified and no current view defined in GED");
        if (!v) return GED_ERROR;
        report_new(gedp, v, mode, level);
        return GED_OK;
    }
    // The display list has no views or modes to select by, so these options are answered with the
    // usage.
    if (view_name || mode != -1) {
        usage();
        return GED_ERROR;
    }
    report_dl(gedp, level);
    return GED_OK;
}

// The shared opening of both report commands. The result is cleared only once the database and
// drawing checks have passed.
int report_checks(struct ged *gedp, int argc) {
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    if (_ged_check_drawable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    return GED_OK;
}

}  // namespace

int ged_who_core(struct ged *gedp, int argc, const char *argv[]) {
    // The count is tested first, so argv[1] is read only when it exists.
    if (argc > 1 && (!strcmp(argv[1], "solids") || !strcmp(argv[1], "report"))) {
        if (report_checks(gedp, argc) != GED_OK) return GED_ERROR;
        // Shifting by one makes the subcommand word take the place of the command name, which is
        // passed on separately.
        return solid_report(gedp, argc - 1, argv + 1, true, argv[0]);
    }
    // Plain who makes no database check of its own, unlike the report.
    if (_ged_check_drawable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    return gedp->ged_new_draw ? who_new(gedp, argc, argv) : who_dl(gedp, argc, argv);
}

int ged_solid_report_core(struct ged *gedp, int argc, const char *argv[]) {
    if (report_checks(gedp, argc) != GED_OK) return GED_ERROR;
    // The name typed is passed along so that the usage shows the command as it was called.
    return solid_report(gedp, argc, argv, false, argv[0]);
}
