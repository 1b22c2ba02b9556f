// rm: removes member arcs given as paths (comb/member, comb/member@N) and deletes objects given
// by name, guarded against deleting what is still referenced or still has children; -r takes
// the unshared descendants along, -f lifts the guards, -n only reports.

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <geocmd/display_list.h>
#include <geocmd/util.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/internal.h>
#include <tracer/ls.h>
#include <tracer/tree.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/path.h>
#include <zu/vls.h>

#include "ged_edit_cmds_private.h"
#include "ged_private.h"

namespace {

// Sorts the operands into member paths and plain names once options and patterns are dealt with.
// Each path is resolved and its arc removed straight away. Plain names are handled together
// afterwards: they are judged against a reference graph first and deleted only then, so arcs just
// removed no longer count as references. One Rm object carries the option flags and the failed
// mark through both stages; an operand that is refused does not stop the next ones, but the
// command then returns GED_ERROR.
#define RM_USAGE "Usage: rm [-f | --force] [-r | --recursive] [-n | --dry-run] object|path ..."
const char *kUsage = RM_USAGE;
const char *kHelpUsage = RM_USAGE "\n";

bool has_glob(const std::string &s) { return s.find_first_of("*?[") != std::string::npos; }
// Stricter than the opposite of has_glob, as a slash also rules a word out: arm is bare, while
// arm/a and arm* are not.
bool is_bare(const std::string &s) { return s.find_first_of("*?[/") == std::string::npos; }

// An instance specifier name@N. valid is false for empty text, "@digits" and an N outside
// 1..LONG_MAX-1; n is 0 when there is no @N.
struct Spec {
    bool valid = false;
    std::string name;
    long n = 0;
};

Spec parse_spec(const std::string &text) {
    Spec s;
    if (text.empty()) return s;
    // The last @ counts, and only when digits alone follow it: arm@2 is the second arm, a@1@2 is
    // the second a@1, and a@b or arm@ is taken whole as a name.
    const size_t at = text.rfind('@');
    const bool digits = at != std::string::npos && at + 1 < text.size() &&
                        text.find_first_not_of("0123456789", at + 1) == std::string::npos;
    if (!digits) {
        s.valid = true;
        s.name = text;
        return s;
    }
    if (at == 0) return s;
    // strtol sets errno on overflow but does not clear it otherwise, so an old ERANGE would reject
    // a good number.
    errno = 0;
    const long n = strtol(text.c_str() + at + 1, nullptr, 10);
    if (errno == ERANGE || n < 1 || n == LONG_MAX) return s;
    s.valid = true;
    s.name = text.substr(0, at);
    s.n = n;
    return s;
}

// Compares names with the same strcmp test as remove_nth, so the count can be used to check the N
// that is passed there.
size_t count_leaves(union tree *tp, const char *name) {
    size_t n = 0;
    _ged_edit_each_leaf(tp, [&](union tree *leaf) { n += strcmp(leaf->tr_l.tl_name, name) == 0; });
    return n;
}

// Frees the n-th leaf named name in tree order (left before right); a binary node left with one
// operand becomes that operand, a unary node left without one goes with it. True when removed.
bool remove_nth(union tree **tpp, const char *name, long &n) {
    union tree *tp = *tpp;
    if (!tp) return false;
    switch (tp->tr_op) {
        case OP_DB_LEAF:
            // n goes down on matches alone, since --n is not reached for another name. In (a u b)
            // - a with n = 2, the left a brings it to 1 and the right a to 0, and that second one
            // is freed.
            if (strcmp(tp->tr_l.tl_name, name) != 0 || --n != 0) return false;
            db_free_tree(tp);
            *tpp = nullptr;
            return true;
        case OP_UNION:
        case OP_INTERSECT:
        case OP_SUBTRACT:
        case OP_XOR:
            // These are the addresses of the links, so that the recursive call can null the one it
            // empties. n is shared by reference, so the right side goes on counting where the left
            // stopped.
            for (union tree **side : {&tp->tr_b.tb_left, &tp->tr_b.tb_right}) {
                if (!remove_nth(side, name, n)) continue;
                if (!*side) {
                    *tpp = side == &tp->tr_b.tb_left ? tp->tr_b.tb_right : tp->tr_b.tb_left;
                    // Only the node itself is freed, because the other operand has just taken its
                    // place and must live on.
                    zu_free(tp, "union tree");
                }
                return true;
            }
            return false;
        case OP_NOT:
        case OP_UNARY_G:
        case OP_UNARY_X:
            if (!remove_nth(&tp->tr_b.tb_left, name, n)) return false;
            if (!tp->tr_b.tb_left) {
                *tpp = nullptr;
                zu_free(tp, "union tree");
            }
            return true;
        default:
            return false;
    }
}

// The arcs of one directory entry in both directions. An entry may be listed more than once, as
// graph_clbk adds without looking; the walk in plain_operands copes with that.
struct RefLists {
    std::vector<struct directory *> parents;
    std::vector<struct directory *> children;
};
using RefGraph = std::unordered_map<struct directory *, RefLists>;

void graph_clbk(struct db_i *, struct directory *parent, struct directory *child, const char *,
                int, const fastf_t *, void *u_data) {
    // An arc needs both ends. A combination whose members have no directory entry therefore gets
    // no children in the graph, which plain_operands allows for.
    if (!parent || !child) return;
    auto &g = *static_cast<RefGraph *>(u_data);
    g[parent].children.push_back(child);
    g[child].parents.push_back(parent);
}

// State for one run of the command. ged_rm_core sets the three flags before the first operand is
// handled; failed is raised along the way and not lowered again.
struct Rm {
    struct ged *gedp;
    bool force = false, recursive = false, dry = false;
    bool failed = false;

    // A failure that -f passes over silently.
    void guarded(const std::string &msg) {
        if (force) return;
        zu_vls_printf(gedp->ged_result, "%s", msg.c_str());
        failed = true;
    }
    // For failures that -f does not excuse, such as an ambiguous path or a write error.
    void always(const std::string &msg) {
        zu_vls_printf(gedp->ged_result, "%s", msg.c_str());
        failed = true;
    }

    // Removes one arc. The caller passes only text whose last slash is neither its first nor its
    // last character, so both parts are non-empty. The part before that slash is walked to find
    // the combination to edit, and the last word selects the leaf in it.
    void path_operand(const std::string &op) {
        struct db_i *dbip = gedp->dbip;
        const size_t slash = op.rfind('/');
        std::string parent = op.substr(0, slash);
        const std::string member_text = op.substr(slash + 1);
        std::vector<std::string> comps;
        size_t pos = 0;
        while (pos < parent.size()) {
            size_t next = parent.find('/', pos);
            if (next == std::string::npos) next = parent.size();
            // Empty pieces are skipped, so a//b is split like a/b.
            if (next > pos) comps.push_back(parent.substr(pos, next - pos));
            pos = next + 1;
        }
        if (comps.empty()) {
            failed = true;
            return;
        }
        const Spec root = parse_spec(comps[0]);
        // The root is named as an object and not as a member of something, so an @N has no meaning
        // there.
        if (!root.valid || root.n) {
            guarded("rm: invalid root path component '" + comps[0] + "'\n");
            return;
        }
        struct directory *cur = db_lookup(dbip, root.name.c_str(), 0);
        if (!cur) {
            guarded("rm: '" + root.name + "': no such object\n");
            return;
        }
        // The path rebuilt without its @N parts, for the display call further down.
        std::string clean = root.name;
        for (size_t k = 1; k < comps.size(); ++k) {
            const Spec s = parse_spec(comps[k]);
            if (!s.valid) {
                guarded("rm: invalid instance specifier '" + comps[k] + "' (use @N with N >= 1)\n");
                return;
            }
            if (!(cur->d_flags & RT_DIR_COMB)) {
                guarded(std::string("rm: '") + cur->d_namep + "' is not a combination\n");
                return;
            }
            struct rt_db_internal intern;
            if (rt_db_get_internal(&intern, cur, dbip, nullptr) < 0) {
                guarded(std::string("rm: database read error for '") + cur->d_namep + "'\n");
                return;
            }
            // Each step must be a real member of the one before it; existing as an object
            // somewhere in the database is not enough.
            const size_t count = count_leaves(
                static_cast<struct rt_comb_internal *>(intern.idb_ptr)->tree, s.name.c_str());
            rt_db_free_internal(&intern);
            if (count == 0) {
                guarded("rm: '" + s.name + "' is not a member of '" + cur->d_namep + "'\n");
                return;
            }
            // On the way down N is checked for existence and nothing more: the instances of one
            // name lead to the same object, so the walk goes on by name.
            if (s.n && count < (size_t)s.n) {
                struct zu_vls m = ZU_VLS_EMPTY;
                zu_vls_printf(&m, "rm: '%s/%s@%ld' does not exist; %zu instances match\n",
                              cur->d_namep, s.name.c_str(), s.n, count);
                guarded(zu_vls_cstr(&m));
                zu_vls_free(&m);
                return;
            }
            cur = db_lookup(dbip, s.name.c_str(), 0);
            if (!cur) {
                guarded("rm: '" + s.name + "': no such object\n");
                return;
            }
            clean += "/" + s.name;
        }
        if (!(cur->d_flags & RT_DIR_COMB)) {
            guarded("rm: '" + parent + "' is not a combination\n");
            return;
        }
        // This copy stays open past the checks, as its tree is the one that is edited and written
        // back.
        struct rt_db_internal intern;
        if (rt_db_get_internal(&intern, cur, dbip, nullptr) < 0) {
            always(std::string("rm: database read error for '") + cur->d_namep + "'\n");
            return;
        }
        auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
        const Spec m = parse_spec(member_text);
        if (!m.valid) {
            rt_db_free_internal(&intern);
            always("rm: invalid instance specifier '" + member_text + "' (use @N with N >= 1)\n");
            return;
        }
        const size_t count = count_leaves(comb->tree, m.name.c_str());
        struct zu_vls msg = ZU_VLS_EMPTY;
        bool stop = false;
        if (count == 0) {
            guarded("rm: '" + m.name + "' is not a member of '" + cur->d_namep + "'\n");
            stop = true;
        } else if (!m.n && count != 1) {
            // Not a guarded failure: -f does not choose among equal names, so the user has to add
            // @N.
            zu_vls_printf(&msg, "rm: '%s/%s' is ambiguous: %zu instances match; use %s/%s@N\n",
                          cur->d_namep, m.name.c_str(), count, cur->d_namep, m.name.c_str());
            always(zu_vls_cstr(&msg));
            stop = true;
        } else if (m.n && count < (size_t)m.n) {
            zu_vls_printf(&msg, "rm: '%s/%s@%ld' does not exist; %zu instances match\n",
                          cur->d_namep, m.name.c_str(), m.n, count);
            guarded(zu_vls_cstr(&msg));
            stop = true;
        }
        zu_vls_free(&msg);
        if (stop || dry) {
            // A dry run echoes the path only after the same checks as a real one, and stops before
            // the tree is changed.
            if (!stop) zu_vls_printf(gedp->ged_result, "%s\n", op.c_str());
            rt_db_free_internal(&intern);
            return;
        }
        // Without @N the count is known to be 1 here, so the first match is the one meant.
        long n = m.n ? m.n : 1;
        if (!remove_nth(&comb->tree, m.name.c_str(), n)) {
            rt_db_free_internal(&intern);
            always("rm: failed to remove '" + member_text + "' from '" + cur->d_namep + "'\n");
            return;
        }
        const std::string drawn = clean + "/" + m.name;
        _dl_eraseAllPathsFromDisplay(gedp, drawn.c_str(), 0);
        // If the removed leaf was the only one, comb->tree is now null and the combination is
        // stored empty, not deleted.
        if (rt_db_put_internal(cur, dbip, &intern, nullptr) < 0)
            always(std::string("rm: database write error for '") + cur->d_namep + "'\n");
    }

    void plain_operands(const std::vector<std::string> &ops) {
        struct db_i *dbip = gedp->dbip;
        RefGraph graph;
        // The counting pass in db_update_nref feeds graph_clbk, so it yields both d_nref and the
        // graph. The callback is taken off straight after, since graph ends with this function and
        // a later pass must not write to it.
        if (db_add_update_nref_clbk(dbip, graph_clbk, &graph) != 0) {
            always("rm: failed to build reference graph\n");
            return;
        }
        db_update_nref(dbip);
        db_rm_update_nref_clbk(dbip, graph_clbk, &graph);

        // Operands only collect entries here, and deletion waits until the last one has been
        // judged, so the graph holds no deleted entries meanwhile. The set lets an entry reached
        // from two operands be deleted once.
        std::vector<struct directory *> doomed;
        std::unordered_set<struct directory *> doomed_set;
        auto take = [&](struct directory *dp) {
            if (dry) {
                zu_vls_printf(gedp->ged_result, "%s\n", dp->d_namep);
                return;
            }
            if (doomed_set.insert(dp).second) doomed.push_back(dp);
        };
        // The counts were taken before the first deletion, so without -f a member is still refused
        // as referenced even when its parent is named in the same command.
        for (const std::string &op : ops) {
            struct directory *dp = db_lookup(dbip, op.c_str(), 0);
            if (!dp) {
                guarded("rm: '" + op + "': no such object\n");
                continue;
            }
            // An entry without a stored record is passed over and does not count as a failure.
            if (dp->d_addr == RT_DIR_PHONY_ADDR) continue;
            if (!force && dp->d_major_type == DB5_MAJORTYPE_ATTRIBUTE_ONLY && dp->d_minor_type == 0) {
                always("rm: refusing to delete _GLOBAL (use -f to override)\n");
                continue;
            }
            if (!recursive) {
                if (!force) {
                    if (dp->d_nref > 0) {
                        always("rm: '" + op + "' is referenced by other objects (use -f to force)\n");
                        continue;
                    }
                    bool children = graph.count(dp) && !graph[dp].children.empty();
                    // The graph may show no children although the combination has members, namely
                    // when none of them has a directory entry, so its tree decides.
                    if (!children && (dp->d_flags & RT_DIR_COMB)) {
                        struct rt_db_internal intern;
                        if (rt_db_get_internal(&intern, dp, dbip, nullptr) >= 0) {
                            children = static_cast<struct rt_comb_internal *>(intern.idb_ptr)->tree != nullptr;
                            rt_db_free_internal(&intern);
                        }
                    }
                    if (children) {
                        always("rm: '" + op + "' has child references (use -r or -f)\n");
                        continue;
                    }
                }
                take(dp);
                continue;
            }
            // The subtree, depth first, a parent before its children, each entry once.
            std::vector<struct directory *> subtree;
            std::unordered_set<struct directory *> in_subtree;
            std::vector<struct directory *> stack{dp};
            while (!stack.empty()) {
                struct directory *e = stack.back();
                stack.pop_back();
                // An entry can be on the stack twice, or come round again through a loop of
                // references; the insert keeps it to one visit, so the walk ends.
                if (!in_subtree.insert(e).second) continue;
                subtree.push_back(e);
                auto it = graph.find(e);
                if (it == graph.end()) continue;
                // Pushed in reverse, so that the first child is popped first.
                for (auto c = it->second.children.rbegin(); c != it->second.children.rend(); ++c)
                    if (!in_subtree.count(*c)) stack.push_back(*c);
            }
            auto outside_parent = [&](struct directory *e) {
                auto it = graph.find(e);
                if (it == graph.end()) return false;
                for (struct directory *p : it->second.parents)
                    if (!in_subtree.count(p)) return true;
                return false;
            };
            // One reference from outside, to the top object or to a descendant, refuses the whole
            // operand. With top holding a and b, and other also holding b, nothing of top is
            // taken.
            if (!force) {
                struct directory *shared = nullptr;
                for (struct directory *e : subtree)
                    if (outside_parent(e)) {
                        shared = e;
                        break;
                    }
                if (shared) {
                    always("rm: '" + std::string(dp->d_namep) +
                           "' cannot be recursively deleted because '" + shared->d_namep +
                           "' is referenced outside the subtree (use -f to force the top object)\n");
                    continue;
                }
            }
            for (struct directory *e : subtree)
                if (e == dp || !outside_parent(e)) take(e);
        }
        if (!dry) {
            for (struct directory *dp : doomed) {
                // Operands were checked for this above, but descendants come from the graph
                // unchecked.
                if (dp->d_addr == RT_DIR_PHONY_ADDR) continue;
                // Copied, since db_dirdelete removes the entry that holds the name and the message
                // may still need it.
                const std::string name = dp->d_namep;
                _dl_eraseAllNamesFromDisplay(gedp, name.c_str(), 0);
                // The stored record goes first; if that fails, the || leaves the directory entry
                // in place as well.
                if (db_delete(dbip, dp) != 0 || db_dirdelete(dbip, dp) != 0)
                    always("rm: error deleting '" + name + "'\n");
            }
        }
        // Brings the reference counts in line with what is left, this time without graph_clbk.
        db_update_nref(dbip);
    }
};

}  // namespace

int ged_rm_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_edit_cmd_open_drawable(gedp, 0) != GED_OK) return GED_ERROR;
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    Rm rm{gedp};
    int force = 0, recursive = 0, dry = 0, help = 0;
    // The entries with empty help text repeat others under a second letter and share their
    // variable, so -F acts as -f.
    struct zu_opt_desc desc[] = {
        {"f", "force", "", nullptr, &force, "Force deletion"},
        {"r", "recursive", "", nullptr, &recursive, "Recursively delete unshared descendants"},
        {"n", "dry-run", "", nullptr, &dry,
         "Report what would be deleted without modifying the database"},
        {"F", "", "", nullptr, &force, ""},
        {"R", "", "", nullptr, &recursive, ""},
        {"N", "", "", nullptr, &dry, ""},
        {"h", "help", "", nullptr, &help, "Print help and exit"},
        {"?", "", "", nullptr, &help, ""},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    if (argc == 1) {
        _ged_cmd_help(gedp, kHelpUsage, desc);
        return GED_HELP;
    }
    std::vector<const char *> words(argv + 1, argv + argc);
    struct zu_vls msgs = ZU_VLS_EMPTY;
    // Returns how many words are left as operands, or a negative value on a bad option; the
    // operands are then read from the front of words.
    const int nops = zu_opt_parse(&msgs, words.size(), words.data(), desc);
    if (nops < 0) {
        zu_vls_printf(gedp->ged_result, "%s\n", zu_vls_cstr(&msgs));
        zu_vls_free(&msgs);
        return GED_ERROR;
    }
    zu_vls_free(&msgs);
    if (help) {
        _ged_cmd_help(gedp, kHelpUsage, desc);
        return GED_HELP;
    }
    if (nops == 0) {
        zu_vls_printf(gedp->ged_result, "%s", kUsage);
        return GED_ERROR;
    }
    rm.force = force != 0;
    rm.recursive = recursive != 0;
    rm.dry = dry != 0;
    std::vector<std::string> ops(words.begin(), words.begin() + nops);
    struct db_i *dbip = gedp->dbip;

    // A combination followed by bare names is most likely meant as comb ... rm.
    if (!rm.force && ops.size() >= 2 && is_bare(ops[0])) {
        struct directory *dp = db_lookup(dbip, ops[0].c_str(), 0);
        bool bare_after = false;
        for (size_t k = 1; k < ops.size(); ++k)
            if (is_bare(ops[k])) bare_after = true;
        // With arm a combination, "rm arm a b" is refused, while "rm arm arm/a" passes because no
        // bare word follows. The words are tested as typed, before patterns are replaced, so "rm
        // arm a*" passes too.
        if (dp && (dp->d_flags & RT_DIR_COMB) && bare_after) {
            const char *first = ops[0].c_str();
            zu_vls_printf(gedp->ged_result,
                          "rm: ambiguous request: '%s' is a combination followed by bare object "
                          "names.\nrm: no objects were deleted.\nrm: to remove members from the "
                          "combination, use: comb %s rm",
                          first, first);
            std::string all = ops[0];
            for (size_t k = 1; k < ops.size(); ++k) {
                zu_vls_printf(gedp->ged_result, " %s", ops[k].c_str());
                all += " " + ops[k];
            }
            zu_vls_printf(gedp->ged_result,
                          "\nrm: or use explicit paths such as: rm %s/%s\nrm: to force object "
                          "deletion for this command, use: rm -f %s\n",
                          first, ops[1].c_str(), all.c_str());
            return GED_ERROR;
        }
    }

    // Patterns are replaced by their matches.
    std::vector<std::string> expanded;
    for (const std::string &op : ops) {
        if (!has_glob(op)) {
            expanded.push_back(op);
            continue;
        }
        struct zu_glob_context *ctx = zu_glob_ctx_create();
        // A pattern without matches adds nothing. If no operand is left after this loop, the
        // command ends with GED_OK and has changed nothing.
        if (db_path_glob(ctx, op.c_str(), 0, dbip) >= 0 && ctx->paths)
            for (int k = 0; k < ctx->path_count && ctx->paths[k]; ++k)
                expanded.emplace_back(zu_vls_cstr(ctx->paths[k]));
        zu_glob_ctx_destroy(ctx);
    }
    if (expanded.empty()) return GED_OK;

    std::vector<std::string> plain;
    for (const std::string &op : expanded) {
        const size_t slash = op.rfind('/');
        // arm/a is a path, while /arm and arm/ are looked up as plain names, slash included.
        if (slash != std::string::npos && slash != 0 && slash + 1 != op.size())
            rm.path_operand(op);
        else
            plain.push_back(op);
    }
    // Comes last so that "rm arm/a a" can work: the arc is gone before plain_operands counts what
    // still refers to a.
    if (!plain.empty()) rm.plain_operands(plain);
    return rm.failed ? GED_ERROR : GED_OK;
}
