// draw (e), ev and redraw: paths put into views through the drawing state, or into the display
// list through the tree drawer.

#include <string.h>

#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include <geocmd/dbi_state.h>
#include <geocmd/display_list.h>
#include <geocmd/util.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <zu/argv.h>
#include <zu/avs.h>
#include <zu/color.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/ptbl.h>
#include <zu/str.h>
#include <zu/vls.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/view_set.h>

#include "../ged_checks_private.h"
#include "../ged_draw_cmds_private.h"
#include "../ged_private.h"

namespace {

constexpr const char *kDlUsage = "<[-R -C#/#/# -s] objects> | <-o -A attribute name/value pairs>";

struct zu_list *dl_head(struct ged *gedp) { return gedp->i->ged_gdp->gd_headDisplay; }

bool view_shows_something(struct zview *v) {
    for (int flags : {ZV_DB_OBJS, ZV_VIEW_OBJS, ZV_VIEW_OBJS | ZV_LOCAL_OBJS}) {
        struct zu_ptbl *t = zv_view_objs(v, flags);
        if (t && t->count > 0) return true;
    }
    return false;
}

// The colour option: the colour parser's result, and on success the override colour.
int color_option(struct zu_vls *msgs, size_t argc, const char **argv, void *target) {
    auto *vs = static_cast<zv_obj_settings *>(target);
    struct zu_color c;
    const int ret = zu_opt_color(msgs, argc, argv, &c);
    if (ret > 0) {
        vs->color_override = 1;
        zu_color_to_rgb_chars(&c, vs->color);
    }
    return ret;
}

// Picks the view a drawing-state command works on; null with the message written.
struct zview *pick_view(struct ged *gedp, const char *name) {
    if (name && *name) {
        struct zview *v = zv_set_find_view(&gedp->ged_views, name);
        if (!v) {
            zu_vls_printf(gedp->ged_result, "Specified view %s not found\n", name);
            return nullptr;
        }
        if (!v->gv_independent) {
            // Word for word as draw has always written it ("he command"); erase's own
            // message reads "the command".
            zu_vls_printf(gedp->ged_result,
                          "Specified view %s is not an independent view, and as such does not "
                          "support specifying db objects for display in only this view.  To "
                          "change the view's status, he command 'view independent %s 1' may be "
                          "applied.\n",
                          name, name);
            return nullptr;
        }
        return v;
    }
    struct zview *cv = gedp->ged_current_view;
    if (cv && !cv->gv_independent) return cv;
    if (struct zu_ptbl *views = zv_set_views(&gedp->ged_views)) {
        for (size_t k = 0; k < (size_t)views->count; k++) {
            auto *v = static_cast<struct zview *>(ZU_PTBL_GET(views, k));
            if (v && !v->gv_independent) return v;
        }
    }
    return cv;
}

int draw_new(struct ged *gedp, int argc, const char *argv[]) {
    const char *view_name = nullptr;
    std::vector<const char *> words(argv + 1, argv + argc);
    struct zu_opt_desc vd[] = {
        {"V", "view", "name", zu_opt_str, &view_name, "specify view to draw on"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    int left = words.empty() ? 0 : zu_opt_parse(nullptr, words.size(), words.data(), vd);
    if (left < 0) return GED_ERROR;
    words.resize((size_t)left);

    struct zview *v = pick_view(gedp, view_name);
    if (!v) return GED_ERROR;

    zv_obj_settings vs{};
    vs.transparency = 1.0;
    vs.color[0] = 255;
    vs.line_width = 1;
    int help = 0, wireframe = 0, shaded = 0, shaded_all = 0, evaluate = 0, hidden = 0;
    int mode = -1, bot_threshold = -1, no_autoview = 0;
    struct zu_opt_desc d[] = {
        {"h", "help", "", nullptr, &help, "Print help and exit"},
        {"?", "", "", nullptr, &help, ""},
        {"m", "mode", "#", zu_opt_int, &mode, "0=wireframe;1=shaded bots;2=shaded;3=evaluated"},
        {"", "wireframe", "", nullptr, &wireframe, "Draw using only wireframes (mode = 0)"},
        {"", "shaded", "", nullptr, &shaded, "Shade bots, breps and polysolids (mode = 1)"},
        {"", "shaded-all", "", nullptr, &shaded_all, "Shade all solids, not evaluated (mode = 2)"},
        {"E", "evaluate", "", nullptr, &evaluate, "Wireframe with evaluate booleans (mode = 3)"},
        {"", "hidden-line", "", nullptr, &hidden, "Hidden line wireframes"},
        {"A", "add-mode", "", nullptr, &vs.mixed_modes,
         "Don't erase other drawn modes for specified paths (allows simultaneous shaded and "
         "wireframe drawing for the same object)"},
        {"t", "transparency", "#", zu_opt_fastf_t, &vs.transparency,
         "Set transparency level in drawing: range 0 (clear) to 1 (opaque)"},
        {"x", "", "#", zu_opt_fastf_t, &vs.transparency, ""},
        {"L", "", "#", zu_opt_int, &bot_threshold,
         "Set face count level for drawing bounding boxes instead of BoT triangles (NOTE: "
         "passing this updates the global view setting - bot_threshold is a view property)."},
        {"S", "no-subtract", "", nullptr, &vs.no_subtract, "Do not draw subtraction solids"},
        {"", "no-dash", "", nullptr, &vs.no_dash,
         "Use solid lines rather than dashed for subtraction solids"},
        {"C", "color", "r/g/b", color_option, &vs, "Override object colors"},
        {"", "line-width", "#", zu_opt_int, &vs.line_width, "Override default line width"},
        {"R", "no-autoview", "", nullptr, &no_autoview,
         "Do not calculate automatic view, even if initial scene is empty."},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    const char *usage = "[options] path1 [path2 ...]";
    if (words.empty()) {
        _ged_cmd_help(gedp, usage, d);
        return GED_OK;
    }
    struct zu_vls msgs = ZU_VLS_EMPTY;
    left = zu_opt_parse(&msgs, words.size(), words.data(), d);
    if (left < 0) {
        zu_vls_printf(gedp->ged_result, "option parsing error: %s\n", zu_vls_cstr(&msgs));
        zu_vls_free(&msgs);
        return GED_ERROR;
    }
    zu_vls_free(&msgs);
    words.resize((size_t)left);
    if (help) {
        _ged_cmd_help(gedp, usage, d);
        return GED_OK;
    }
    const int flagged = wireframe + shaded + shaded_all + evaluate + hidden;
    if (flagged > 1 || (flagged == 1 && mode >= 0)) {
        zu_vls_printf(gedp->ged_result, "Multiple view modes specified\n");
        return GED_ERROR;
    }
    if (wireframe) vs.draw_mode = 0;
    else if (shaded) vs.draw_mode = 1;
    else if (shaded_all) vs.draw_mode = 2;
    else if (evaluate) vs.draw_mode = 3;
    else if (hidden) vs.draw_mode = 4;
    else if (mode >= 0) vs.draw_mode = mode;

    // -L updates the view's face-count setting before the redraw, as its help text says.
    if (bot_threshold >= 0) {
        zv_settings *gs = v->gv_settings ? v->gv_settings : &v->gv_local_settings;
        gs->bot_threshold = (size_t)bot_threshold;
    }

    if (!gedp->dbi_state) return GED_OK;
    no_autoview = (no_autoview || view_shows_something(v)) ? 1 : 0;
    if (v->gv_independent) {
        ZViewState *bvs = gedp->dbi_state->get_view_state(v);
        if (!bvs) return GED_OK;
        for (const char *w : words) bvs->add_path(w);
        std::unordered_set<struct zview *> views = {v};
        bvs->redraw(&vs, views, no_autoview);
        return GED_OK;
    }
    std::map<ZViewState *, std::unordered_set<struct zview *>> groups;
    ZViewState *shared = gedp->dbi_state->get_view_state(v);
    if (struct zu_ptbl *views = zv_set_views(&gedp->ged_views)) {
        for (size_t k = 0; k < (size_t)views->count; k++) {
            auto *sv = static_cast<struct zview *>(ZU_PTBL_GET(views, k));
            if (sv && !sv->gv_independent) groups[shared].insert(sv);
        }
    }
    if (groups.empty()) groups[shared].insert(v);
    for (auto &g : groups) {
        if (!g.first) continue;
        for (const char *w : words) {
            if (!w) continue;
            std::vector<unsigned long long> hp = gedp->dbi_state->digest_path(w);
            g.first->add_hpath(hp);
        }
        g.first->redraw(&vs, g.second, no_autoview);
    }
    return GED_OK;
}

bool takes_argument(char c, bool attribute_mode) {
    return c == 'm' || c == 'x' || c == 'C' || c == 'P' || (!attribute_mode && c == 'L');
}

}  // namespace

int ged_draw_guts(struct ged *gedp, int argc, const char *argv[], int kind) {
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    if (_ged_check_drawable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], kDlUsage);
        return GED_HELP;
    }

    // The leading option words, with the attribute letters taken out.
    std::string opts;
    bool any = false, attrs = false;
    int k = 1;
    for (; k < argc && argv[k][0] == '-'; k++) {
        const std::string w = argv[k];
        if (w.find_first_of("Ao") == std::string::npos) {
            opts += " " + w;
            continue;
        }
        if (w.find('o') != std::string::npos) any = true;
        if (w.find('A') != std::string::npos) attrs = true;
        if (w == "-A" || w == "-o" || w == "-Ao" || w == "-oA") continue;
        std::string kept;
        for (char c : w)
            if (c != 'A' && c != 'o') kept += c;
        opts += " " + kept;
    }
    if (k < argc - 1 && !ZU_LIST_IS_EMPTY(dl_head(gedp))) opts += " -R";

    std::vector<std::string> owned;
    if (attrs) {
        const int npairs = argc - k;
        if (npairs < 2 || npairs % 2) {
            zu_vls_printf(gedp->ged_result,
                          "Error: must have even number of arguments (name/value pairs)\n");
            return GED_ERROR;
        }
        struct zu_attribute_value_set avs;
        zu_avs_init_empty(&avs);
        for (int j = k; j + 1 < argc; j += 2) {
            if (argv[j][0] == '-') continue;
            if (any)
                zu_avs_add_nonunique(&avs, argv[j], argv[j + 1]);
            else
                zu_avs_add(&avs, argv[j], argv[j + 1]);
        }
        struct zu_ptbl *found = db_lookup_by_attr(
            gedp->dbip, RT_DIR_SOLID | RT_DIR_REGION | RT_DIR_COMB, &avs, any ? 2 : 1);
        zu_avs_free(&avs);
        if (!found) {
            zu_log("Error: db_lookup_by_attr() failed!!\n");
            return GED_ERROR;
        }
        if ((size_t)found->count == 0) {
            zu_ptbl_free(found);
            zu_free(found, "db_lookup_by_attr");
            return GED_OK;
        }
        for (size_t j = 0; j < (size_t)found->count; j++) {
            auto *dp = static_cast<struct directory *>(ZU_PTBL_GET(found, j));
            opts += std::string(" ") + dp->d_namep;
        }
        zu_ptbl_free(found);
        zu_free(found, "db_lookup_by_attr");
    }

    // The words to draw: the rewritten string split, or the words after the command name.
    std::vector<std::string> words;
    if (attrs) {
        size_t pos = 0;
        while (pos < opts.size()) {
            while (pos < opts.size() && opts[pos] == ' ') pos++;
            size_t end = opts.find(' ', pos);
            if (end == std::string::npos) end = opts.size();
            if (end > pos) words.push_back(opts.substr(pos, end - pos));
            pos = end;
        }
    } else {
        for (int j = 1; j < argc; j++) words.push_back(argv[j]);
    }

    // Erase pass: what is drawn again is taken out of the list first.
    for (size_t j = 0; j < words.size(); j++) {
        const std::string &w = words[j];
        if (w[0] == '-') {
            if (w.size() == 2 && takes_argument(w[1], attrs)) j++;
            continue;
        }
        dl_erasePathFromDisplay(gedp, w.c_str(), 0);
    }
    if (!attrs && !ZU_LIST_IS_EMPTY(dl_head(gedp))) words.insert(words.begin(), "-R");

    std::vector<const char *> vec;
    for (const std::string &w : words) vec.push_back(w.c_str());
    vec.push_back(nullptr);
    const int ret = ged_draw_paths(gedp, (int)vec.size() - 1, vec.data(), kind, nullptr);
    return ret ? GED_ERROR : GED_OK;
}

int ged_draw_core(struct ged *gedp, int argc, const char *argv[]) {
    if (!gedp->ged_new_draw) return ged_draw_guts(gedp, argc, argv, 1);
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    if (_ged_check_drawable(gedp) != GED_OK) return GED_ERROR;
    if (_ged_check_view(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    return draw_new(gedp, argc, argv);
}

int ged_ev_core(struct ged *gedp, int argc, const char *argv[]) {
    return ged_draw_guts(gedp, argc, argv, 3);
}

namespace {

int redraw_new(struct ged *gedp, int argc, const char *argv[]) {
    const char *view_name = nullptr;
    std::vector<const char *> words(argv + 1, argv + argc);
    struct zu_opt_desc d[] = {
        {"V", "view", "name", zu_opt_str, &view_name, "specify view to draw on"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    int left = words.empty() ? 0 : zu_opt_parse(nullptr, words.size(), words.data(), d);
    if (left < 0) return GED_ERROR;
    words.resize((size_t)left);
    words.push_back(nullptr);
    const int n = left;
    auto refresh = [&](struct zview *v) {
        if (!gedp->dbi_state) return false;
        ZViewState *vs = gedp->dbi_state->get_view_state(v);
        if (!vs) return false;
        vs->refresh(v, n, words.data());
        return true;
    };
    if (view_name) {
        struct zview *v = zv_set_find_view(&gedp->ged_views, view_name);
        if (!v) {
            zu_vls_printf(gedp->ged_result, "Specified view %s not found\n", view_name);
            return GED_ERROR;
        }
        return refresh(v) ? GED_OK : GED_ERROR;
    }
    struct zu_ptbl *views = zv_set_views(&gedp->ged_views);
    if (!views || (size_t)views->count == 0) {
        zu_vls_printf(gedp->ged_result, "No views defined\n");
        return GED_OK;
    }
    int ret = GED_OK;
    for (size_t k = 0; k < (size_t)views->count; k++) {
        auto *v = static_cast<struct zview *>(ZU_PTBL_GET(views, k));
        if (!v) {
            zu_log("WARNING, draw2:%d - null view stored in ged_views index %zu, skipping\n",
                   __LINE__, k);
            continue;
        }
        if (!refresh(v)) ret = GED_ERROR;
    }
    return ret;
}

}  // namespace

int ged_redraw_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    if (_ged_check_drawable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (gedp->ged_new_draw) return redraw_new(gedp, argc, argv);

    struct zu_list *hdlp = dl_head(gedp);
    struct display_list *gdlp;
    if (argc == 1) {
        ZU_LIST_FOR(gdlp, display_list, hdlp) {
            if (draw_plot_entry(gdlp, gedp, 0) < 0) {
                zu_vls_printf(gedp->ged_result, "%s: redraw failure\n", argv[0]);
                return GED_ERROR;
            }
        }
        return GED_OK;
    }
    for (int k = 1; k < argc; k++) {
        struct db_full_path want;
        db_full_path_init(&want);
        if (db_string_to_path(&want, gedp->dbip, argv[k])) {
            zu_vls_printf(gedp->ged_result, "%s: %s is not a valid path\n", argv[0], argv[k]);
            db_free_full_path(&want);
            return GED_ERROR;
        }
        bool found = false;
        ZU_LIST_FOR(gdlp, display_list, hdlp) {
            struct db_full_path have;
            db_full_path_init(&have);
            if (db_string_to_path(&have, gedp->dbip, zu_vls_cstr(&gdlp->dl_pathname))) {
                zu_vls_printf(gedp->ged_result, "%s: %s is not a valid path\n", argv[0],
                              zu_vls_cstr(&gdlp->dl_pathname));
                db_free_full_path(&have);
                db_free_full_path(&want);
                return GED_ERROR;
            }
            const bool top = db_full_path_match_top(&have, &want) != 0;
            db_free_full_path(&have);
            if (!top) continue;
            found = true;
            if (draw_plot_entry(gdlp, gedp, 0) < 0) {
                zu_vls_printf(gedp->ged_result, "%s: %s redraw failure\n", argv[0], argv[k]);
                db_free_full_path(&want);
                return GED_ERROR;
            }
            break;
        }
        db_free_full_path(&want);
        if (!found) {
            zu_vls_printf(gedp->ged_result, "%s: %s is not being displayed\n", argv[0], argv[k]);
            return GED_ERROR;
        }
    }
    return GED_OK;
}
