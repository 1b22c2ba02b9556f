// select and rselect: named selection sets of the drawing state (select's subcommands), and
// picking drawn objects or mesh vertices inside a circle or a rectangle of the view.

#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <geocmd/dbi_state.h>
#include <geocmd/display_list.h>
#include <geocmd/util.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/bot.h>
#include <tracer/walk.h>
#include <tracer/wdb.h>
#include <zn/vmath.h>
#include <zu/cmd.h>
#include <zu/getopt.h>
#include <zu/opt.h>
#include <zu/vls.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/vlist.h>

#include "../ged_checks_private.h"
#include "../ged_private.h"
#include "../ged_view_cmds_private.h"

namespace {

// ---- Selection sets ----

struct select_ctx {
    struct ged *gedp;
    struct zu_vls set_name;  ///< -S, empty when not given
};

// Answers the two query words only when they are the sole argument. True means the text is printed
// and *ret is set, and the caller must return at once without touching any set.
bool sub_help(struct ged *gedp, int argc, const char **argv, const char *usage,
              const char *purpose, int *ret) {
    if (argc == 2 && strcmp(argv[1], "--print-help") == 0) {
        zu_vls_printf(gedp->ged_result, "%s\n%s\n", usage, purpose);
        *ret = GED_OK;
        return true;
    }
    if (argc == 2 && strcmp(argv[1], "--print-purpose") == 0) {
        zu_vls_printf(gedp->ged_result, "%s\n", purpose);
        *ret = GED_OK;
        return true;
    }
    return false;
}

// Null stands for "no -S given". The pointer refers into c->set_name, so it lasts only until
// select_sets frees that string.
const char *opt_set(const select_ctx *c) {
    return zu_vls_strlen(&c->set_name) ? zu_vls_cstr(&c->set_name) : nullptr;
}

// Shared body of add and rm. argv[0] is the sub-command's name, so the paths start at 1; they are
// handled in order, and the first that cannot be resolved or applied ends the call.
int add_rm(void *d, int argc, const char **argv, bool add) {
    auto *c = static_cast<select_ctx *>(d);
    struct ged *gedp = c->gedp;
    int ret = GED_OK;
    if (add ? sub_help(gedp, argc, argv, "select [options] add path1 [path2] ... [pathN]",
                       "add paths to either the default set, or (if set with options) the "
                       "specified set",
                       &ret)
            : sub_help(gedp, argc, argv, "select [options] rm path1 [path2] ... [pathN]",
                       "remove paths from either the default set, or (if set with options) the "
                       "specified set",
                       &ret))
        return ret;
    if (!gedp->dbi_state) return GED_ERROR;
    if (argc < 2) {
        zu_vls_printf(gedp->ged_result, add ? "need at least one path to add"
                                            : "need at least one path to remove");
        return GED_ERROR;
    }
    const char *sname = opt_set(c);
    std::vector<ZSelectState *> ss = gedp->dbi_state->get_selected_states(sname);
    // The change needs one definite target: a pattern that matches several sets is turned down
    // here, as is a name that yields none.
    if (ss.size() != 1) {
        if (sname) zu_vls_printf(gedp->ged_result, ": %s does not match one selection set\n", sname);
        return GED_ERROR;
    }
    for (int k = 1; k < argc; k++) {
        std::string path = argv[k];
        // Relative words are taken from the root: hull is digested as /hull, while messages show
        // the word as it was typed.
        if (path.empty() || path[0] != '/') path = "/" + path;
        std::vector<unsigned long long> h = gedp->dbi_state->digest_path(path.c_str());
        const bool ok = !h.empty() && (add ? ss[0]->select_hpath(h) : ss[0]->deselect_hpath(h));
        if (!ok) {
            zu_vls_printf(gedp->ged_result,
                          add ? "Selection set %s: unable to add path: %s"
                              : "Selection set %s: unable to remove path: %s",
                          sname ? sname : "default", argv[k]);
            return GED_ERROR;
        }
    }
    ss[0]->characterize();
    return GED_OK;
}

int sub_add(void *d, int argc, const char **argv) { return add_rm(d, argc, argv, true); }
int sub_rm(void *d, int argc, const char **argv) { return add_rm(d, argc, argv, false); }

// The sets a name matches, without making a set of a name that matches none (the default
// set is made on first use).
std::vector<ZSelectState *> matching_sets(DbiState *dbis, const char *name) {
    // get_selected_states may make a set for a plain name, so only a null name and patterns with *
    // go straight to it.
    if (!name || strchr(name, '*')) return dbis->get_selected_states(name);
    std::vector<ZSelectState *> out;
    if (ZSelectState *ss = dbis->find_selected_state(name)) out.push_back(ss);
    // A plain unknown name leaves the result empty for the caller to report; "default" alone is
    // worth making on the spot.
    if (out.empty() && strcmp(name, "default") == 0) return dbis->get_selected_states(name);
    return out;
}

// The set name of clear, collapse and expand: the argument, else -S, else the default.
const char *pattern_of(const select_ctx *c, int argc, const char **argv) {
    return argc > 1 ? argv[1] : opt_set(c);
}

int sub_clear(void *d, int argc, const char **argv) {
    auto *c = static_cast<select_ctx *>(d);
    struct ged *gedp = c->gedp;
    int ret = GED_OK;
    if (sub_help(gedp, argc, argv, "select [options] clear [set_name_pattern]",
                 "clear contents of specified sets (or default set if none specified)", &ret))
        return ret;
    if (!gedp->dbi_state) return GED_ERROR;
    const char *p = pattern_of(c, argc, argv);
    std::vector<ZSelectState *> ss = matching_sets(gedp->dbi_state, p);
    if (ss.empty() && p) {
        zu_vls_printf(gedp->ged_result, ": %s does not match any selection sets\n", p);
        return GED_ERROR;
    }
    for (ZSelectState *s : ss) s->clear();
    return GED_OK;
}

int collapse_expand(void *d, int argc, const char **argv, bool collapse) {
    auto *c = static_cast<select_ctx *>(d);
    struct ged *gedp = c->gedp;
    int ret = GED_OK;
    if (collapse ? sub_help(gedp, argc, argv, "select [options] collapse [set_name_pattern]",
                            "collapse specified set(s)", &ret)
                 : sub_help(gedp, argc, argv, "select [options] expand [set_name_pattern]",
                            "expand specified set(s)", &ret))
        return ret;
    if (!gedp->dbi_state) return GED_ERROR;
    const char *p = pattern_of(c, argc, argv);
    std::vector<ZSelectState *> ss = matching_sets(gedp->dbi_state, p);
    if (ss.empty() && p) {
        zu_vls_printf(gedp->ged_result, ": %s does not match any selection sets\n", p);
        return GED_ERROR;
    }
    // All sets are changed before any is printed, so the output shows the final state of each.
    for (ZSelectState *s : ss) collapse ? s->collapse() : s->expand();
    for (ZSelectState *s : ss)
        for (const std::string &path : s->list_selected_paths())
            zu_vls_printf(gedp->ged_result, "%s\n", path.c_str());
    return GED_OK;
}

int sub_collapse(void *d, int argc, const char **argv) {
    return collapse_expand(d, argc, argv, true);
}
int sub_expand(void *d, int argc, const char **argv) {
    return collapse_expand(d, argc, argv, false);
}

int sub_list(void *d, int argc, const char **argv) {
    auto *c = static_cast<select_ctx *>(d);
    struct ged *gedp = c->gedp;
    int ret = GED_OK;
    if (sub_help(gedp, argc, argv, "select [options] list [set_name_pattern]",
                 "list currently defined selection sets, or the contents of specified sets",
                 &ret))
        return ret;
    if (!gedp->dbi_state) return GED_ERROR;
    if (argc == 1) {
        for (const std::string &n : gedp->dbi_state->list_selection_sets())
            zu_vls_printf(gedp->ged_result, "%s\n", n.c_str());
        return GED_OK;
    }
    if (argc > 2) return GED_ERROR;
    std::vector<ZSelectState *> ss = matching_sets(gedp->dbi_state, argv[1]);
    if (ss.empty()) {
        zu_vls_printf(gedp->ged_result, ": %s does not match any selection sets\n", argv[1]);
        return GED_ERROR;
    }
    for (ZSelectState *s : ss)
        for (const std::string &path : s->list_selected_paths())
            zu_vls_printf(gedp->ged_result, "%s\n", path.c_str());
    return GED_OK;
}

// The null entry ends the table for zu_cmd and zu_cmd_valid; a new sub-command goes before it.
const struct zu_cmdtab select_cmds[] = {{"add", sub_add},           {"clear", sub_clear},
                                        {"collapse", sub_collapse}, {"expand", sub_expand},
                                        {"list", sub_list},         {"rm", sub_rm},
                                        {nullptr, nullptr}};

// Splits the words at the first known sub-command: options before it fill c, the rest goes to the
// sub-command, which gets c as its data pointer. c.set_name must be freed on both ways out.
int select_sets(struct ged *gedp, int argc, const char *argv[]) {
    select_ctx c;
    c.gedp = gedp;
    zu_vls_init(&c.set_name);
    int help = 0;
    struct zu_opt_desc d[] = {
        {"h", "help", "", nullptr, &help, "Print help"},
        {"S", "set", "name", zu_opt_vls, &c.set_name, "Specify set to operate on"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    int cmd_pos = -1;
    for (int k = 1; k < argc; k++) {
        if (zu_cmd_valid(select_cmds, argv[k]) == 0) {
            cmd_pos = k;
            break;
        }
    }
    // For select -S foo add /a, cmd_pos is 3 and nopts is 2, leaving -S and foo to the option
    // parser; with no sub-command, every word after the name is an option.
    const int nopts = (cmd_pos >= 0 ? cmd_pos : argc) - 1;
    // The parser gets its own array of pointers, so any reordering it does leaves argv intact for
    // the dispatch.
    std::vector<const char *> opts(argv + 1, argv + 1 + nopts);
    const int left = opts.empty() ? 0 : zu_opt_parse(nullptr, opts.size(), opts.data(), d);
    int ret;
    // Any word the parser did not take, or a parse error, leads to the help text as -h does. When
    // a sub-command follows, its words are passed along too.
    if (left != 0 || help) {
        ret = _ged_subcmd_help(gedp, d, select_cmds, "select", "[options] subcommand [args]", &c,
                               cmd_pos >= 0 ? argc - cmd_pos : 0,
                               cmd_pos >= 0 ? argv + cmd_pos : nullptr);
        zu_vls_free(&c.set_name);
        return ret == GED_ERROR ? GED_ERROR : GED_OK;
    }
    ret = GED_ERROR;
    // zu_cmd's own result tells whether the word could be dispatched; the sub-command's result
    // comes back through ret.
    if (cmd_pos < 0 || zu_cmd(select_cmds, argc - cmd_pos, argv + cmd_pos, 0, &c, &ret) != 0) {
        // The word the dispatch was given, empty when there was none.
        zu_vls_printf(gedp->ged_result, "subcommand %s not defined",
                      cmd_pos >= 0 ? argv[cmd_pos] : "");
        ret = GED_ERROR;
    }
    zu_vls_free(&c.set_name);
    return ret;
}

// ---- Picking ----

struct pick_area {
    // Tells which of the fields below hold the area; all are in view coordinates.
    bool circle;
    double vx, vy, vr;  ///< circle centre and radius
    double xlo, xhi, ylo, yhi;  ///< rectangle, ordered
};

// Negative sizes extend left or down from the corner: vx 10 and vw -4 give xlo 6 and xhi 10.
// inside relies on this ordering.
pick_area make_rect(double vx, double vy, double vw, double vh) {
    pick_area a = {};
    a.circle = false;
    a.xlo = vw < 0 ? vx + vw : vx;
    a.xhi = vw < 0 ? vx : vx + vw;
    a.ylo = vh < 0 ? vy + vh : vy;
    a.yhi = vh < 0 ? vy : vy + vh;
    return a;
}

bool inside(const pick_area &a, double x, double y) {
    if (a.circle) return hypot(x - a.vx, y - a.vy) <= a.vr;
    return x >= a.xlo && x <= a.xhi && y >= a.ylo && y <= a.yhi;
}

// Tells the commands whose point is a position from those carrying a normal or a mere marker,
// which must not enter a position test.
bool point_cmd(int cmd) {
    switch (cmd) {
        case ZV_VLIST_LINE_MOVE:
        case ZV_VLIST_LINE_DRAW:
        case ZV_VLIST_POLY_MOVE:
        case ZV_VLIST_POLY_DRAW:
        case ZV_VLIST_POLY_END:
        case ZV_VLIST_TRI_MOVE:
        case ZV_VLIST_TRI_DRAW:
        case ZV_VLIST_TRI_END:
            return true;
        default:
            return false;
    }
}

// Commands the all-inside test passes over without a word: normals and block markers.
bool silent_cmd(int cmd) {
    return cmd == ZV_VLIST_POLY_START || cmd == ZV_VLIST_POLY_VERTNORM ||
           cmd == ZV_VLIST_TRI_START || cmd == ZV_VLIST_TRI_VERTNORM ||
           cmd == ZV_VLIST_DISPLAY_BEGIN || cmd == ZV_VLIST_DISPLAY_END;
}

// With any_point the first point inside decides; otherwise the extent of all points across the
// object's vlist blocks is gathered and tested at the end. Depth plays no part in either.
bool object_picked(struct ged *gedp, struct zv_scene_obj *so, const mat_t m2v,
                   const pick_area &a, bool any_point) {
    bool have = false;
    double xmin = INFINITY, xmax = -INFINITY, ymin = INFINITY, ymax = -INFINITY;
    struct zv_vlist *vp;
    ZU_LIST_FOR(vp, zv_vlist, &so->vlist) {
        for (size_t i = 0; i < vp->nused; i++) {
            const int cmd = vp->cmd[i];
            if (point_cmd(cmd)) {
                point_t p;
                // Stored points are in model space and the area is in view space, so each point is
                // transformed before comparing.
                MAT4X3PNT(p, m2v, vp->pt[i]);
                if (any_point) {
                    if (inside(a, p[0], p[1])) return true;
                } else {
                    have = true;
                    if (p[0] < xmin) xmin = p[0];
                    if (p[0] > xmax) xmax = p[0];
                    if (p[1] < ymin) ymin = p[1];
                    if (p[1] > ymax) ymax = p[1];
                }
                continue;
            }
            // The modes report different commands: with any_point, codes above
            // ZV_VLIST_TRI_VERTNORM; otherwise, those silent_cmd does not list. Either way the
            // scan goes on.
            if (any_point ? cmd > ZV_VLIST_TRI_VERTNORM : !silent_cmd(cmd))
                zu_vls_printf(gedp->ged_result, "unknown vlist op %d\n", cmd);
        }
    }
    // have matters for an object without points: its untouched limits, +infinity as minimum and
    // -infinity as maximum, would pass the rectangle test below.
    if (any_point || !have) return false;
    if (a.circle) return inside(a, xmin, ymin) && inside(a, xmax, ymax);
    return xmin >= a.xlo && xmax <= a.xhi && ymin >= a.ylo && ymax <= a.yhi;
}

// Common to both commands: checks, options, then the area, from numbers or, for rselect, from the
// view's interactive rectangle. With -b it lists mesh vertex indices, otherwise the paths of drawn
// objects.
int pick(struct ged *gedp, int argc, const char *argv[], bool rselect) {
    const char *usage = rselect ? "[-b bot] [-p] [-z vminz]"
                                : "[-b bot] [-p] [-z vminz] vx vy {vr | vw vh}";
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    // The chain is tested link by link because the display-list walk at the end follows it;
    // _ged_check_drawable supplies the result.
    if (!gedp->i || !gedp->i->ged_gdp || !gedp->i->ged_gdp->gd_headDisplay)
        return _ged_check_drawable(gedp);
    if (_ged_check_view(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    struct zview *v = gedp->ged_current_view;

    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    // True exactly while intern holds an imported object to free; each exit after a successful
    // import depends on it.
    bool have_bot = false;
    bool any_point = false;
    // Vertices with a view z below this are left out; the drawn-object branch does not read it.
    double vminz = -1000.0;
    auto usage_err = [&]() {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage);
        if (have_bot) rt_db_free_internal(&intern);
        return GED_ERROR;
    };
    std::vector<char *> av;
    for (int k = 0; k < argc; k++) av.push_back(const_cast<char *>(argv[k]));
    // Ends the copy as a C argument vector ends. It holds the same words in the same order, so
    // zu_optind can index argv too.
    av.push_back(nullptr);
    zu_optind = 1;
    const int saved_opterr = zu_opterr;
    // zu_opterr is global: the library's own messages are switched off for this scan and the old
    // value is put back on both ways out of the loop.
    zu_opterr = 0;
    int c;
    int ret = GED_OK;
    // A negative number ends the options: it is a coordinate, not an option letter.
    auto negative_number = [&]() {
        // Checked before each zu_getopt call, which would read -0.5 or -.5 as option letters; -p
        // and -z pass because a letter follows the dash.
        if (zu_optind >= argc) return false;
        const char *w = argv[zu_optind];
        return w[0] == '-' && (isdigit((unsigned char)w[1]) || w[1] == '.');
    };
    while (!negative_number() && (c = zu_getopt(argc, av.data(), "b:pz:")) != -1) {
        if (c == 'b') {
            // The first mesh wins; importing again would overwrite intern and lose what it holds.
            if (have_bot) continue;
            mat_t mat;
            struct zu_vls log = ZU_VLS_EMPTY;
            if (wdb_import_from_path2(&log, &intern, zu_optarg,
                                      wdb_dbopen(gedp->dbip, RT_WDB_TYPE_DB_DEFAULT), mat) != 0) {
                zu_vls_free(&log);
                zu_vls_printf(gedp->ged_result, "%s: failed to find %s", argv[0], zu_optarg);
                ret = GED_ERROR;
                break;
            }
            zu_vls_free(&log);
            have_bot = true;
            // The path may name any kind of object, so the type is checked before idb_ptr is read
            // as a mesh below.
            if (intern.idb_major_type != 1 || intern.idb_minor_type != ID_BOT) {
                zu_vls_printf(gedp->ged_result, "%s: %s is not a BOT", argv[0], zu_optarg);
                rt_db_free_internal(&intern);
                have_bot = false;
                ret = GED_ERROR;
                break;
            }
        } else if (c == 'p') {
            any_point = true;
        } else if (c == 'z') {
            double z;
            if (!_ged_view_read_double(zu_optarg, &z)) {
                zu_vls_printf(gedp->ged_result, "%s: bad vminz - %s", argv[0], zu_optarg);
                zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage);
                if (have_bot) {
                    // The mesh is released here and the command ends.
                    rt_db_free_internal(&intern);
                    have_bot = false;
                    ret = GED_ERROR;
                    break;
                }
                continue;
            }
            vminz = z;
        } else {
            zu_opterr = saved_opterr;
            return usage_err();
        }
    }
    zu_opterr = saved_opterr;
    if (ret != GED_OK) return ret;

    // Words left after the options: 3 make a circle and 4 a rectangle, so -1 -1 2 2 spans -1 to 1
    // both ways; rselect accepts none.
    const int nnum = argc - zu_optind;
    pick_area area = {};
    if (rselect) {
        if (nnum != 0) return usage_err();
        const zv_interactive_rect_state &r = v->gv_settings->irect;
        // Goes through make_rect so a negative stored width or height still gives ordered limits.
        area = make_rect(r.x, r.y, r.width, r.height);
    } else {
        if (nnum != 3 && nnum != 4) return usage_err();
        double n[4] = {0, 0, 0, 0};
        for (int k = 0; k < nnum; k++)
            if (!_ged_view_read_double(argv[zu_optind + k], &n[k])) return usage_err();
        if (nnum == 3) {
            area.circle = true;
            area.vx = n[0];
            area.vy = n[1];
            area.vr = n[2];
        } else {
            area = make_rect(n[0], n[1], n[2], n[3]);
        }
    }

    if (have_bot) {
        auto *bot = static_cast<struct rt_bot_internal *>(intern.idb_ptr);
        for (size_t i = 0; i < bot->num_vertices; i++) {
            point_t p;
            // Coordinates are packed three to a vertex, so vertex 2 starts at element 6.
            MAT4X3PNT(p, v->gv_model2view, &bot->vertices[3 * i]);
            if (p[2] < vminz) continue;
            if (inside(area, p[0], p[1])) zu_vls_printf(gedp->ged_result, "%zu ", i);
        }
        rt_db_free_internal(&intern);
        return GED_OK;
    }

    struct display_list *gdlp;
    ZU_LIST_FOR(gdlp, display_list, gedp->i->ged_gdp->gd_headDisplay) {
        struct zv_scene_obj *so;
        ZU_LIST_FOR(so, zv_scene_obj, &gdlp->dl_head_scene_obj) {
            auto *d = static_cast<ged_zv_data *>(so->user_data);
            // Without user data there is no path to print, so the object is passed over before the
            // costlier point test.
            if (!d) continue;
            if (!object_picked(gedp, so, v->gv_model2view, area, any_point)) continue;
            struct zu_vls path = ZU_VLS_EMPTY;
            db_path_to_vls(&path, &d->path);
            zu_vls_printf(gedp->ged_result, "%s\n", zu_vls_cstr(&path));
            zu_vls_free(&path);
        }
    }
    return GED_OK;
}

}  // namespace

int ged_select_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_context(gedp) != GED_OK) return GED_ERROR;
    // With ged_new_draw the command manages named sets; otherwise it picks from the display lists.
    if (gedp->ged_new_draw) {
        zu_vls_trunc(gedp->ged_result, 0);
        if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
        return select_sets(gedp, argc, argv);
    }
    return pick(gedp, argc, argv, false);
}

int ged_rselect_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_context(gedp) != GED_OK) return GED_ERROR;
    // The selection sets have no part here: ged_new_draw is not consulted.
    return pick(gedp, argc, argv, true);
}
