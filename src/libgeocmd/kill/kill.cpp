// kill, killrefs, killall and killtree: deleting objects, the references to them, both, and
// whole trees, each with a dry run (-n) that prints brace-delimited lists.

#include <string.h>

#include <string>
#include <vector>

#include <geocmd/display_list.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/internal.h>
#include <tracer/search.h>
#include <tracer/tree.h>
#include <zu/getopt.h>
#include <zu/vls.h>

#include "ged_checks_private.h"
#include "ged_edit_cmds_private.h"
#include "ged_private.h"

namespace {

// The object is recognised by its type pair, not by its name; ged_kill_core refuses to delete it
// unless -f is given.
bool is_global(const struct directory *dp) {
    return dp->d_major_type == DB5_MAJORTYPE_ATTRIBUTE_ONLY && dp->d_minor_type == 0;
}

// Runs a built argument vector through the executor.
int run_words(struct ged *gedp, std::vector<std::string> &words) {
    // The pointers refer into words, so that vector must not change until the call returns. The
    // closing null is not counted in the argument count.
    std::vector<const char *> av;
    for (const std::string &w : words) av.push_back(w.c_str());
    av.push_back(nullptr);
    return vud_odov(gedp, (int)words.size(), av.data());
}

// Deletes an object from the file and the directory: true on success.
bool delete_object(struct db_i *dbip, struct directory *dp) {
    // The directory entry goes only after the file delete has succeeded, so a failed delete leaves
    // the object findable. Callers copy d_namep beforehand, as dp is not to be used afterwards.
    return db_delete(dbip, dp) == 0 && db_dirdelete(dbip, dp) == 0;
}

// State of one killtree command. The caller sets top before each walk, while refs gathers names
// over all the arguments. It is built with a positional initialiser, so the order of the fields
// matters.
struct KillTree {
    struct ged *gedp;
    bool all, dry, force;
    std::string top;
    std::vector<std::string> refs;  // the killrefs command line being collected
    std::vector<std::string> path;  // names on the current walk path

    // Kept when some combination outside the top object's tree uses it.
    bool used_elsewhere(const char *name) {
        // The filter looks for name as a member, at a depth above 0, in places that are not
        // beneath top. One hit is enough to keep the object.
        struct zu_vls expr = ZU_VLS_EMPTY;
        zu_vls_sprintf(&expr, "-depth >0 -not -below -name %s -name %s", top.c_str(), name);
        const int n = db_search(nullptr, DB_SEARCH_SILENT, zu_vls_cstr(&expr), 0, nullptr,
                                gedp->dbip, nullptr, nullptr, nullptr);
        zu_vls_free(&expr);
        return n > 0;
    }

    // Handles one object once its members are done. With -f or -a the search for other users is
    // skipped, and -a also records the name for the later killrefs run.
    void kill_step(struct directory *dp) {
        const std::string name = dp->d_namep;
        if (!force && !all && used_elsewhere(name.c_str())) return;
        // The dry run leaves before the display or the database is touched.
        if (dry) {
            if (all) refs.push_back(name);
            zu_vls_printf(gedp->ged_result, "%s ", name.c_str());
            return;
        }
        _dl_eraseAllNamesFromDisplay(gedp, name.c_str(), 0);
        zu_vls_printf(gedp->ged_result, "KILL %s:  %s\n",
                      (dp->d_flags & RT_DIR_COMB) ? "COMB" : "Solid", name.c_str());
        if (!delete_object(gedp->dbip, dp)) {
            zu_vls_printf(gedp->ged_result, "an error occurred while deleting %s\n", name.c_str());
            return;
        }
        // Reached only after a successful delete, so references to an object that could not be
        // deleted are not queued for removal.
        if (all) refs.push_back(name);
    }

    // Members before their combination, depth first; a member already on the current path
    // (a cycle) is passed over.
    void walk(struct directory *dp) {
        const std::string name = dp->d_namep;
        for (const std::string &p : path)
            if (p == name) return;
        if (dp->d_flags & RT_DIR_COMB) {
            // Member names are copied out and the internal form is freed before the recursion,
            // which may delete objects and so must not depend on an open tree. A combination that
            // cannot be read yields no members, and the walk goes on to the combination itself.
            std::vector<std::string> members;
            struct rt_db_internal intern;
            if (rt_db_get_internal(&intern, dp, gedp->dbip, nullptr) >= 0) {
                _ged_edit_each_leaf(static_cast<struct rt_comb_internal *>(intern.idb_ptr)->tree,
                                    [&](union tree *leaf) { members.emplace_back(leaf->tr_l.tl_name); });
                rt_db_free_internal(&intern);
            }
            path.push_back(name);
            for (const std::string &m : members) {
                // The lookup is silent because a member may already be gone. If b and c both use
                // d, d is deleted under b, and the lookup under c finds nothing and moves on.
                struct directory *mdp = db_lookup(gedp->dbip, m.c_str(), 0);
                if (mdp) walk(mdp);
            }
            path.pop_back();
            // The combination may have gone while its members were handled (a cycle).
            dp = db_lookup(gedp->dbip, name.c_str(), 0);
            if (!dp) return;
        }
        kill_step(dp);
    }
};

}  // namespace

int ged_kill_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "[-f|-n] object(s)";
    if (_ged_edit_cmd_open_drawable(gedp, 0) != GED_OK) return GED_ERROR;
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) return _ged_edit_usage(gedp, argv[0], usage, GED_HELP);
    bool force = false, dry = false, quiet = false;
    // The option parser keeps its position in a global, so each command must reset it before
    // scanning.
    zu_optind = 1;
    int c;
    while ((c = zu_getopt(argc, (char *const *)argv, "fnq")) != -1) {
        switch (c) {
            case 'f':
                force = true;
                break;
            case 'n':
                dry = true;
                break;
            case 'q':
                quiet = true;
                break;
            default:
                return _ged_edit_usage(gedp, argv[0], usage, GED_ERROR);
        }
    }
    if (force && dry) return _ged_edit_usage(gedp, argv[0], usage, GED_ERROR);
    struct db_i *dbip = gedp->dbip;
    // The dry run repeats the names as typed, without looking them up. The second list is empty
    // because kill removes no references: "kill -n a b" gives "{a b } {}".
    if (dry) {
        zu_vls_printf(gedp->ged_result, "{");
        for (int i = zu_optind; i < argc; ++i) zu_vls_printf(gedp->ged_result, "%s ", argv[i]);
        zu_vls_printf(gedp->ged_result, "} {}");
        return GED_OK;
    }
    for (int i = zu_optind; i < argc; ++i) {
        struct directory *dp = db_lookup(dbip, argv[i], quiet ? 0 : 1);
        // Unknown names and entries with the phony address are skipped, and the remaining names
        // are still handled.
        if (!dp || dp->d_addr == RT_DIR_PHONY_ADDR) continue;
        if (!force && is_global(dp)) {
            zu_vls_printf(gedp->ged_result, "You attempted to delete the _GLOBAL object.\n");
            zu_vls_printf(gedp->ged_result,
                          "\tIf you delete the \"_GLOBAL\" object you will be losing some "
                          "important information\n");
            zu_vls_printf(gedp->ged_result,
                          "\tsuch as your preferred units and the title of the database.\n");
            zu_vls_printf(gedp->ged_result,
                          "\tUse the \"-f\" option, if you really want to do this.\n");
            continue;
        }
        // The name is copied and the object erased from the display while its entry still exists.
        const std::string name = dp->d_namep;
        _dl_eraseAllNamesFromDisplay(gedp, name.c_str(), 0);
        // A failure ends the command at once; objects named earlier stay deleted.
        if (!delete_object(dbip, dp)) {
            zu_vls_printf(gedp->ged_result, "an error occurred while deleting %s", argv[i]);
            return GED_ERROR;
        }
    }
    db_update_nref(dbip);
    return GED_OK;
}

int ged_killrefs_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "[-n] object(s)";
    // The check is called with a value read from gedp, so the pointer is tested first, before the
    // check itself gets a chance to reject it.
    if (_ged_edit_cmd_open_drawable(gedp, gedp && gedp->ged_internal_call) != GED_OK)
        return GED_ERROR;
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) return _ged_edit_usage(gedp, argv[0], usage, GED_HELP);
    struct db_i *dbip = gedp->dbip;
    // The option counts only as the first word after the command name. Callers that build a
    // killrefs line must therefore put "-n" directly behind it, as ged_killtree_core does.
    const bool dry = strcmp(argv[1], "-n") == 0;
    const int first = dry ? 2 : 1;
    // An internal call leaves the display alone: killtree has already erased its objects in
    // kill_step, and killall erases them in the kill that follows.
    if (!dry && !gedp->ged_internal_call)
        for (int k = first; k < argc; ++k) _dl_eraseAllNamesFromDisplay(gedp, argv[k], 1);

    int ret = GED_OK;
    // Walks the whole directory, bucket by bucket, since any combination may refer to the named
    // objects.
    for (int bucket = RT_DBNHASH - 1; bucket >= 0; --bucket) {
        for (struct directory *dp = db_dirptr(dbip, bucket); dp; dp = dp->d_next) {
            if (!(dp->d_flags & RT_DIR_COMB)) continue;
            struct rt_db_internal intern;
            // An unreadable combination does not stop the scan, but the final status becomes
            // GED_ERROR, which makes killall leave the objects in place.
            if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) {
                zu_vls_printf(gedp->ged_result, "rt_db_get_internal(%s) failure", dp->d_namep);
                ret = GED_ERROR;
                continue;
            }
            auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
            for (int k = first; k < argc; ++k) {
                // The last argument selects a mere test for the dry run. Code 0 means a reference
                // was found and -3 a failure; other codes print nothing. In a dry run a
                // combination is printed once for each name it refers to.
                const int code = db_tree_rm_dbleaf(&comb->tree, argv[k], dry ? 1 : 0);
                if (code == 0) {
                    if (dry)
                        zu_vls_printf(gedp->ged_result, "%s ", dp->d_namep);
                    else
                        zu_vls_printf(gedp->ged_result, "deleted %s/%s\n", dp->d_namep, argv[k]);
                } else if (code == -3) {
                    zu_vls_printf(gedp->ged_result, "ERROR: Failure deleting %s/%s\n",
                                  dp->d_namep, argv[k]);
                    ret = GED_ERROR;
                }
            }
            if (rt_db_put_internal(dp, dbip, &intern, nullptr) < 0) {
                zu_vls_printf(gedp->ged_result,
                              "ERROR: Unable to write new combination into database.\n");
                ret = GED_ERROR;
            }
        }
    }
    db_update_nref(dbip);
    return ret;
}

int ged_killall_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "[-n] object(s)";
    if (_ged_edit_cmd_open_drawable(gedp, 0) != GED_OK) return GED_ERROR;
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) return _ged_edit_usage(gedp, argv[0], usage, GED_HELP);
    const bool dry = strcmp(argv[1], "-n") == 0;
    if (dry) {
        // Opens the two-list form: the names as typed, then the combinations that killrefs prints,
        // closed further down. With c referring to a, "killall -n a" gives "{a } {c }".
        zu_vls_printf(gedp->ged_result, "{");
        for (int i = 2; i < argc; ++i) zu_vls_printf(gedp->ged_result, "%s ", argv[i]);
        zu_vls_printf(gedp->ged_result, "} {");
    }
    // The copy keeps a leading "-n", so killrefs makes the same choice of dry run as this command.
    std::vector<std::string> words(argv, argv + argc);
    words[0] = "killrefs";
    // The flag is raised just for the nested call and lowered before the status is looked at, so
    // an error return cannot leave it set for a later killrefs.
    gedp->ged_internal_call = 1;
    const int ret = run_words(gedp, words);
    gedp->ged_internal_call = 0;
    // References go first and objects second; if the first step fails, no object is deleted.
    if (ret != GED_OK) {
        zu_vls_printf(gedp->ged_result, "KILL skipped because of earlier errors.\n");
        return ret;
    }
    if (dry) {
        zu_vls_printf(gedp->ged_result, "}");
        return GED_OK;
    }
    // Turns the same vector into the kill command: "killrefs a b" becomes "-q a b" and then "kill
    // -q a b". No -f is added, so the guard on the _GLOBAL object still applies.
    words[0] = "-q";
    words.insert(words.begin(), "kill");
    return run_words(gedp, words);
}

int ged_killtree_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "[-a|-f|-n] object(s)";
    if (_ged_edit_cmd_open(gedp) != GED_OK) return GED_ERROR;
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) return _ged_edit_usage(gedp, argv[0], usage, GED_HELP);
    KillTree kt{gedp, false, false, false, {}, {"killrefs"}, {}};
    zu_optind = 1;
    int c;
    while ((c = zu_getopt(argc, (char *const *)argv, "afn")) != -1) {
        switch (c) {
            case 'a':
                kt.all = true;
                break;
            case 'f':
                kt.force = true;
                break;
            case 'n':
                kt.dry = true;
                break;
            default:
                return _ged_edit_usage(gedp, argv[0], usage, GED_ERROR);
        }
    }
    struct db_i *dbip = gedp->dbip;
    db_update_nref(dbip);
    if (kt.dry) {
        kt.refs.push_back("-n");
        zu_vls_printf(gedp->ged_result, "{");
    }
    // Counts the leading words that are not object names, 1 normally and 2 with "-n". More words
    // than this later means that something was collected.
    const size_t fixed = kt.refs.size();
    for (int i = zu_optind; i < argc; ++i) {
        struct directory *dp = db_lookup(dbip, argv[i], 1);
        if (!dp || dp->d_addr == RT_DIR_PHONY_ADDR) continue;
        // The exception for uses inside the tree is relative to the argument being walked, so top
        // changes with each one.
        kt.top = dp->d_namep;
        kt.walk(dp);
    }
    if (kt.dry) zu_vls_printf(gedp->ged_result, "} {");
    // One killrefs run covers the names from all arguments. In a dry run its output lands between
    // the second pair of braces, which stays empty without -a: a top with one member s gives "{s
    // top } {}".
    if (kt.all && kt.refs.size() > fixed) {
        gedp->ged_internal_call = 1;
        run_words(gedp, kt.refs);
        gedp->ged_internal_call = 0;
        if (!kt.dry)
            for (size_t k = fixed; k < kt.refs.size(); ++k)
                zu_vls_printf(gedp->ged_result, "Freeing %s\n", kt.refs[k].c_str());
    }
    if (kt.dry) zu_vls_printf(gedp->ged_result, "}");
    db_update_nref(dbip);
    return GED_OK;
}
