// tree: the combination tree below objects, indented by depth, with operator letters, matrix
// marks, attributes, a depth limit and an optional copy in a file.

#include <geocmd/ged.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/wdb.h>
#include <zn/mat.h>
#include <zu/argv.h>
#include <zu/avs.h>
#include <zu/str.h>
#include <zu/vls.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../ged_checks_private.h"
#include "../ged_inspect_private.h"
#include "../ged_private.h"

namespace {

// Turns the command line into a TreeWalk, the settings that one run shares, and prints the named
// objects with walk, which calls itself for the members of a combination. The text gathers in
// ged_result; walk has no status to return, so a read failure adds a message and ends just that
// branch. gedp and tol have to be set before the first walk, and path grows and shrinks with the
// recursion. With no object named, the names come from the who command. An output file is opened
// while the options are read and gets the finished text at the end.
struct TreeWalk {
    struct ged *gedp;
    bool attrs = false;
    bool combs_only = false;
    // Spaces per level; a negative value means one tab per level, and 0 means no indentation.
    int indent = -1;
    // Levels of existing members shown below a named object: 0 stops before its members, 1 shows
    // them without theirs.
    int depth = INT_MAX;
    int verbose = 0;
    const struct zn_tol *tol = nullptr;
    // The objects from the named one down to the current one; a member already on it is
    // shown but not entered, so a combination that contains itself ends the branch.
    std::vector<const struct directory *> path;
};

std::string indentation(const TreeWalk &w, int level) {
    if (level <= 0) return "";
    if (w.indent < 0) return std::string(static_cast<size_t>(level), '\t');
    return std::string(static_cast<size_t>(level) * static_cast<size_t>(w.indent), ' ');
}

bool marked(const TreeWalk &w, const union tree *leaf) {
    // A mark needs the verbose option as well as a matrix; a leaf without one, or with one equal
    // to identity within tol, stays unmarked.
    return w.verbose && leaf->tr_l.tl_mat &&
           !zn_mat_is_equal(leaf->tr_l.tl_mat, zn_mat_identity, w.tol);
}

void print_attributes(TreeWalk &w, struct directory *dp, const std::string &prefix, bool &ok) {
    struct zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    if (db5_get_attributes(w.gedp->dbip, &avs, dp) < 0) {
        zu_vls_printf(w.gedp->ged_result, "Cannot get attributes for object %s\n", dp->d_namep);
        zu_avs_free(&avs);
        ok = false;
        return;
    }
    // Sorting pointers leaves the set itself untouched; they point into avs, so it can be freed
    // only after the last line is printed.
    std::vector<const struct zu_attribute_value_pair *> pairs;
    int width = 0;
    for (size_t k = 0; k < avs.count; k++) {
        pairs.push_back(&avs.avp[k]);
        // The longest name sets the column: with "id" and "color" the width is 5, and "id" is
        // padded by three spaces.
        width = std::max(width, static_cast<int>(std::strlen(avs.avp[k].name)));
    }
    std::sort(pairs.begin(), pairs.end(),
              [](const zu_attribute_value_pair *a, const zu_attribute_value_pair *b) {
                  return zu_strcmp(a->name, b->name) < 0;
              });
    for (const zu_attribute_value_pair *p : pairs)
        zu_vls_printf(w.gedp->ged_result, "%s       @ %-*.*s    %s\n", prefix.c_str(), width, width,
                      p->name, p->value);
    zu_avs_free(&avs);
}

void walk(TreeWalk &w, struct directory *dp, int level, char op, bool mark, bool enter) {
    struct zu_vls *out = w.gedp->ged_result;
    // Tested before anything is printed, so with -c a named object that is not a combination gives
    // no line at all.
    if (w.combs_only && !(dp->d_flags & RT_DIR_COMB)) return;
    const std::string ind = indentation(w, level);
    zu_vls_printf(out, "%s", ind.c_str());
    if (mark) zu_vls_printf(out, "[M] ");
    if (op) zu_vls_printf(out, "%c ", op);
    zu_vls_printf(out, "%s", dp->d_namep);
    if (dp->d_flags & RT_DIR_COMB) zu_vls_printf(out, "/");
    if (dp->d_flags & RT_DIR_REGION) zu_vls_printf(out, "R");
    zu_vls_printf(out, "\n");
    if (w.attrs) {
        bool ok = true;
        // An object shown with an operator letter gets one more space before its attributes; if
        // they cannot be read, its members are not shown either.
        print_attributes(w, dp, op ? ind + " " : ind, ok);
        if (!ok) return;
    }
    if (!(dp->d_flags & RT_DIR_COMB) || !enter) return;

    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, w.gedp->dbip, nullptr) < 0) {
        zu_vls_printf(out, "Database read error, aborting");
        return;
    }
    auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
    {
        // The list lives in an inner block, so it is gone before rt_db_free_internal releases the
        // combination it was made from.
        GedMemberList list;
        if (list.flatten(comb, true) < 0) {
            zu_vls_printf(out, "Cannot flatten tree for listing");
        } else {
            // Pushed before the members are compared with the path, so a direct self-reference is
            // found too; popped afterwards, so an object used in two branches is expanded in both.
            w.path.push_back(dp);
            for (const struct rt_tree_array &m : list.members()) {
                const char letter = _ged_op_letter(m.op);
                const bool mmark = marked(w, m.node);
                struct directory *member = db_lookup(w.gedp->dbip, m.node->tr_l.tl_name, 0);
                // A member without a database entry is reported before the depth test, so it
                // appears even below the last level shown.
                if (!member) {
                    zu_vls_printf(out, "%s",
                                  std::string(static_cast<size_t>(level + 1), '\t').c_str());
                    if (mmark) zu_vls_printf(out, "[M] ");
                    zu_vls_printf(out, "%c %s\n", letter, m.node->tr_l.tl_name);
                    continue;
                }
                if (level >= w.depth) continue;
                bool on_path = false;
                for (const struct directory *p : w.path) on_path = on_path || p == member;
                walk(w, member, level + 1, letter, mmark, !on_path);
            }
            w.path.pop_back();
        }
    }
    rt_db_free_internal(&intern);
}

}  // namespace

int ged_tree_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char usage[] =
        "[-a] [-c] [-o outfile] [-i indentSize] [-d displayDepth] [object(s)]";
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    if (!gedp->i || !gedp->i->ged_gdp || !gedp->i->ged_gdp->gd_headDisplay) {
        zu_vls_trunc(gedp->ged_result, 0);
        zu_vls_printf(gedp->ged_result, "A drawable does not exist.");
        return GED_ERROR;
    }
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);

    TreeWalk w;
    w.gedp = gedp;
    FILE *fp = nullptr;
    auto fail = [&](int ret) {
        if (fp) fclose(fp);
        return ret;
    };
    {
        GedOptScan scan;
        int c;
        while ((c = zu_getopt(argc, (char *const *)argv, "d:i:o:cav")) != -1) {
            switch (c) {
                case 'i':
                    w.indent = std::atoi(zu_optarg);
                    break;
                case 'd':
                    w.depth = std::atoi(zu_optarg);
                    if (w.depth < 0) {
                        zu_vls_printf(gedp->ged_result,
                                      "Negative number supplied as depth - unsupported.");
                        return fail(GED_ERROR);
                    }
                    break;
                case 'c':
                    w.combs_only = true;
                    break;
                case 'a':
                    w.attrs = true;
                    break;
                case 'v':
                    w.verbose++;
                    break;
                case 'o':
                    if (fp) fclose(fp);
                    // The file is created or emptied here, before any object is looked up; a
                    // second -o closes the first file.
                    fp = fopen(zu_optarg, "w+b");
                    if (!fp) {
                        zu_vls_printf(gedp->ged_result, "Failed to open output file, %d", errno);
                        return GED_ERROR;
                    }
                    break;
                default:
                    zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage);
                    return fail(GED_ERROR);
            }
        }
    }
    struct rt_wdb *wdbp = wdb_dbopen(gedp->dbip, 0);
    static const struct zn_tol default_tol = {ZN_TOL_MAGIC, 0.0005, 0.0005 * 0.0005, 1e-6,
                                              1 - 1e-6};
    w.tol = wdbp ? &wdbp->wdb_tol : &default_tol;

    std::vector<std::string> names;
    if (zu_optind >= argc) {
        const char *who[] = {"who", nullptr};
        if (vud_odov(gedp, 1, who) == GED_OK) {
            // The who command leaves its names in ged_result. They are copied out and the result
            // is emptied, or they would stand in front of the tree.
            std::string copy = zu_vls_cstr(gedp->ged_result);
            zu_vls_trunc(gedp->ged_result, 0);
            std::vector<char> buf(copy.begin(), copy.end());
            buf.push_back('\0');
            std::vector<char *> words(257, nullptr);
            const size_t n = zu_argv_from_string(words.data(), 256, buf.data());
            // Stored as strings, because buf and words end with this block.
            for (size_t k = 0; k < n; k++) names.push_back(words[k]);
        } else {
            zu_vls_trunc(gedp->ged_result, 0);
        }
    } else {
        for (int k = zu_optind; k < argc; k++) names.push_back(argv[k]);
    }

    for (size_t k = 0; k < names.size(); k++) {
        if (k) zu_vls_printf(gedp->ged_result, "\n");
        struct directory *dp = db_lookup(gedp->dbip, names[k].c_str(), 1);
        // A name that is not found is passed over and the command still returns GED_OK.
        if (dp) walk(w, dp, 0, 0, false, true);
    }
    if (fp) {
        fputs(zu_vls_cstr(gedp->ged_result), fp);
        fclose(fp);
    }
    return GED_OK;
}
