// comb: appends operator/member pairs to a combination (creating it when missing), and reshapes
// an existing one: region flag on or off, wrap its content into a new inner combination, flatten
// a union-only tree, lift the region flag from the regions below, decimate the BoTs below, or
// remove members.

#include <math.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include <geocmd/display_list.h>
#include <geocmd/obj_util.h>
#include <tracer/attr.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/fullpath.h>
#include <tracer/internal.h>
#include <tracer/ls.h>
#include <tracer/prim/bot.h>
#include <tracer/raytrace.h>
#include <tracer/sample.h>
#include <tracer/search.h>
#include <tracer/tree.h>
#include <tracer/wdb.h>
#include <zg/trimesh.h>
#include <zn/defines.h>
#include <zn/vmath.h>
#include <zu/avs.h>
#include <zu/getopt.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/str.h>
#include <zu/vls.h>

#include "ged_edit_cmds_private.h"
#include "ged_private.h"

namespace {

// The three lines are the three call forms. ged_comb_core tries them in reverse order: first the
// one with -C, then name and subcommand, and last the option form, which takes whatever the others
// did not claim.
const char *kUsage =
    "[options] <combination> [<operator> <member> ...]\n"
    "       <combination> <command> [arguments ...]\n"
    "       <command> -C|--comb <combination> [arguments ...]";

// SUB_NONE doubles as "no match" from sub_of and as the start value of the option parser's action,
// so it has no row in kSubs.
enum Sub { SUB_NONE, SUB_RM, SUB_WRAP, SUB_FLATTEN, SUB_LIFT, SUB_REGION, SUB_UNREGION, SUB_DECIMATE };

struct SubName {
    const char *name;
    Sub sub;
};
// Read in both directions: sub_of turns a word into its Sub, and sub_name turns it back for usage
// messages. A new subcommand needs a row here and a branch in run_sub, where a Sub without one
// ends as GED_ERROR.
const SubName kSubs[] = {{"rm", SUB_RM},         {"wrap", SUB_WRAP},
                         {"flatten", SUB_FLATTEN}, {"lift", SUB_LIFT},
                         {"region", SUB_REGION},   {"unregion", SUB_UNREGION},
                         {"decimate", SUB_DECIMATE}};

// The match is exact and case-sensitive, and a null word gives SUB_NONE. Callers rely on SUB_NONE
// to go on and read the word as an operator or a combination name.
Sub sub_of(const char *s) {
    for (const SubName &n : kSubs)
        if (s && strcmp(s, n.name) == 0) return n.sub;
    return SUB_NONE;
}

// The inverse of sub_of. The text comes from the static table, so callers must not free it.
const char *sub_name(Sub sub) {
    for (const SubName &n : kSubs)
        if (n.sub == sub) return n.name;
    return "";
}

// Directory entries collected by a search (unique objects) or listed by db_ls, owned here.
struct EntryTable {
    struct zu_ptbl tbl;
    explicit EntryTable(const char *label) { zu_ptbl_init(&tbl, 8, label); }
    ~EntryTable() { zu_ptbl_free(&tbl); }
    // Copying is forbidden because two tables sharing one array would both free it in their
    // destructors.
    EntryTable(const EntryTable &) = delete;
    EntryTable &operator=(const EntryTable &) = delete;
    size_t size() const { return (size_t)tbl.count; }
    struct directory *at(size_t i) const { return (struct directory *)ZU_PTBL_GET(&tbl, i); }
    // A linear scan that compares pointers, not names. The cast drops const because the C call
    // takes a plain void pointer.
    bool has(const struct directory *dp) const { return zu_ptbl_locate(&tbl, (void *)dp) != -1; }
};

// The unique objects below (and including) dp that match expr; the search's count.
int search_below(struct db_i *dbip, struct directory *dp, const char *expr, EntryTable &out) {
    struct directory *start[1] = {dp};
    return db_search(&out.tbl, DB_SEARCH_UNIQUE_OBJECTS | DB_SEARCH_SILENT, expr, 1, start, dbip,
                     nullptr, nullptr, nullptr);
}

// The combinations that the top-level objects use outside the tree of dp.
void used_outside(struct db_i *dbip, struct directory *dp, EntryTable &out) {
    struct directory **tops = nullptr;
    const size_t ntops = db_ls(dbip, LS_SEL_TOP, nullptr, &tops);
    if (ntops > 0) {
        struct zu_vls expr = ZU_VLS_EMPTY;
        // Depth 1 and more leaves out the top objects themselves, and "! -below" drops what is
        // reached through dp. With t = {c, x} and c = {x, y}, the call for c lists x because of
        // the path t/x, but not y. The entry dp can itself be listed when something uses it, so
        // callers compare with dp separately.
        zu_vls_sprintf(&expr, "-mindepth 1 ! -below -name %s -type comb", dp->d_namep);
        db_search(&out.tbl, DB_SEARCH_UNIQUE_OBJECTS | DB_SEARCH_SILENT, zu_vls_cstr(&expr),
                  (int)ntops, tops, dbip, nullptr, nullptr, nullptr);
        zu_vls_free(&expr);
    }
    zu_free(tops, "directory pointer array");
}

// Sets the region flag: the directory bit and the attribute region = "R".
int region_action(struct ged *gedp, struct directory *dp) {
    struct zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    if (db5_get_attributes(gedp->dbip, &avs, dp)) {
        zu_vls_printf(gedp->ged_result, "Cannot get attributes for object %s\n", dp->d_namep);
        return GED_ERROR;
    }
    // The flag lives in two places, the in-memory directory bit and the stored attribute. Both
    // have to change together, since searches and later commands may look at either.
    dp->d_flags |= RT_DIR_REGION;
    zu_avs_add(&avs, "region", "R");
    const int ret = db5_update_attributes(dp, &avs, gedp->dbip);
    zu_avs_free(&avs);
    if (ret) {
        zu_vls_printf(gedp->ged_result, "Error: failed to update attributes\n");
        return GED_ERROR;
    }
    return GED_OK;
}

// Replaces the attributes of dp after removing the named ones (and the region flag with them
// when region is among them).
int remove_attributes(struct ged *gedp, struct directory *dp, std::initializer_list<const char *> names) {
    struct zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    if (db5_get_attributes(gedp->dbip, &avs, dp)) {
        zu_vls_printf(gedp->ged_result, "Cannot get attributes for object %s\n", dp->d_namep);
        return GED_ERROR;
    }
    for (const char *n : names) zu_avs_remove(&avs, n);
    // Replace rather than update: an update merges the given set into the stored one, so the
    // removed names would survive it.
    const int ret = db5_replace_attributes(dp, &avs, gedp->dbip);
    zu_avs_free(&avs);
    if (ret) {
        zu_vls_printf(gedp->ged_result, "Error: failed to update attributes\n");
        return GED_ERROR;
    }
    return GED_OK;
}

// Clears the region flag: the directory bit and the attribute region.
int unregion_action(struct ged *gedp, struct directory *dp) {
    dp->d_flags &= ~RT_DIR_REGION;
    return remove_attributes(gedp, dp, {"region"});
}

// Empties the tree of a combination, keeping its other data.
int tree_clear(struct ged *gedp, struct directory *dp) {
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, gedp->dbip, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Database read failure.");
        return GED_ERROR;
    }
    auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
    if (comb->tree) db_free_tree(comb->tree);
    // The pointer is reset right after the free, so that the export below writes an empty
    // combination instead of walking freed nodes.
    comb->tree = nullptr;
    // Brings the attribute set in line with the combination's fields before both are written as
    // one object.
    db5_sync_comb_to_attr(&intern.idb_attrs, comb);
    struct rt_wdb *wdbp = wdb_dbopen(gedp->dbip, RT_WDB_TYPE_DB_DEFAULT);
    if (!wdbp || wdb_put_internal(wdbp, dp->d_namep, &intern, 1.0) < 0) {
        zu_vls_printf(gedp->ged_result, "wdb_export(%s) failure", dp->d_namep);
        return GED_ERROR;
    }
    return GED_OK;
}

// Moves the content of C into a new combination "C.c", which becomes C's only member.
int wrap_action(struct ged *gedp, struct directory *dp) {
    struct db_i *dbip = gedp->dbip;
    const std::string name = dp->d_namep;
    const std::string wrapped = name + ".c";
    if (db_lookup(dbip, wrapped.c_str(), 0)) {
        zu_vls_printf(gedp->ged_result, "ERROR: %s already exists in the database, cannot wrap %s",
                      wrapped.c_str(), name.c_str());
        return GED_ERROR;
    }
    // The copy is made from the serialized form, so tree, matrices and attributes carry over
    // without being rebuilt.
    struct zu_external ext;
    if (db_get_external(&ext, dp, dbip) < 0) {
        zu_vls_printf(gedp->ged_result,
                      "Wrapping %s: Database read error retrieving external, aborting\n",
                      name.c_str());
        return GED_ERROR;
    }
    struct rt_wdb *wdbp = wdb_dbopen(dbip, RT_WDB_TYPE_DB_DEFAULT);
    // The new entry gets C's flags too, including the region bit if C has it. That is why the bit
    // is cleared on the copy further down.
    const int put = wdbp ? wdb_export_external(wdbp, &ext, wrapped.c_str(), dp->d_flags,
                                               dp->d_minor_type)
                         : -1;
    zu_free_external(&ext);
    if (put < 0) {
        zu_vls_printf(gedp->ged_result,
                      "Failed to write new object (%s) to database - aborting!!\n",
                      wrapped.c_str());
        return GED_ERROR;
    }
    struct directory *copy = db_lookup(dbip, wrapped.c_str(), 0);
    if (!copy) {
        zu_vls_printf(gedp->ged_result, "Wrapping %s: creation of %s failed!", name.c_str(),
                      wrapped.c_str());
        return GED_ERROR;
    }
    // The copy is a plain combination without colour or shaders; C keeps those.
    copy->d_flags &= ~RT_DIR_REGION;
    if (remove_attributes(gedp, copy, {"region", "rgb", "color", "shader", "oshader"}) != GED_OK)
        return GED_ERROR;
    // From here on C itself changes. The content now exists under the new name, so emptying C
    // loses nothing.
    if (tree_clear(gedp, dp) != GED_OK) {
        zu_vls_printf(gedp->ged_result, "ERROR: %s tree clearing failed", name.c_str());
        return GED_ERROR;
    }
    if (!db_lookup(dbip, name.c_str(), 0)) {
        zu_vls_printf(gedp->ged_result, "ERROR: %s tree clearing failed", name.c_str());
        return GED_ERROR;
    }
    // Added as a union with no region flag, ident or air code, so C keeps whatever region state it
    // had before.
    if (!_ged_combadd(gedp, copy, name.c_str(), 0, 'u', 0, 0)) {
        zu_vls_printf(gedp->ged_result, "Error adding '%s' (with op '%c') to '%s'\n",
                      wrapped.c_str(), 'u', name.c_str());
        return GED_ERROR;
    }
    return GED_OK;
}

// Replaces a union-only tree by the flat union of its primitives in name order and deletes the
// inner combinations that nothing outside the tree uses.
int flatten_action(struct ged *gedp, struct directory *dp) {
    struct db_i *dbip = gedp->dbip;
    const std::string name = dp->d_namep;
    {
        struct directory *start[1] = {dp};
        // With a null table the search just counts. One node joined by something other than a
        // union is enough to refuse, because a flat union would change the shape: in a u (b - d),
        // the node d matches.
        if (db_search(nullptr, DB_SEARCH_SILENT, "! -bool u", 1, start, dbip, nullptr, nullptr,
                      nullptr) > 0) {
            zu_vls_printf(gedp->ged_result, "ERROR: %s tree contains non-union booleans",
                          name.c_str());
            return GED_ERROR;
        }
    }
    EntryTable leaves("comb flatten leaves");
    EntryTable combs("comb flatten combs");
    // The list is unique, so a primitive that occurs several times in the tree becomes one member.
    search_below(dbip, dp, "! -type comb", leaves);
    search_below(dbip, dp, "-type comb", combs);
    // The search includes dp, so a hit other than dp is what shows that there is something to
    // flatten. Without one the function returns early, and the existing member order is kept, not
    // sorted.
    bool inner = false;
    for (size_t i = 0; i < combs.size(); ++i)
        if (combs.at(i) != dp) inner = true;
    if (!inner) return GED_OK;

    EntryTable outside("comb flatten outside");
    // Has to run before the tree is cleared. Afterwards the inner combinations no longer hang
    // below dp, and those nested in one another could be taken for used outside and kept.
    used_outside(dbip, dp, outside);

    if (tree_clear(gedp, dp) != GED_OK) {
        zu_vls_printf(gedp->ged_result, "ERROR: %s tree clearing failed", name.c_str());
        return GED_ERROR;
    }
    // Names are copied out of the entries so that they can be sorted and stay valid while the
    // database is being written. With no leaves the loop below adds nothing and the combination
    // stays empty.
    std::vector<std::string> names;
    for (size_t i = 0; i < leaves.size(); ++i) names.emplace_back(leaves.at(i)->d_namep);
    std::sort(names.begin(), names.end());
    for (const std::string &leaf : names) {
        const char *av[1] = {leaf.c_str()};
        const int ret = _ged_combadd2(gedp, name.c_str(), 1, av, 0, 'u', 0, 0, nullptr, 1);
        db_update_nref(dbip);
        if (ret != GED_OK || !db_lookup(dbip, name.c_str(), 0)) {
            zu_vls_printf(gedp->ged_result, "Error adding '%s' to '%s'\n", leaf.c_str(),
                          name.c_str());
            return GED_ERROR;
        }
    }
    // Runs after the leaves have been added, so that the primitives are already held by dp when
    // their old parents go. dp is skipped explicitly because it is in its own search result.
    for (size_t i = combs.size(); i-- > 0;) {
        struct directory *cdp = combs.at(i);
        if (cdp == dp || outside.has(cdp)) continue;
        const size_t mark = zu_vls_strlen(gedp->ged_result);
        // The message is written in advance, while the entry's name can still be read, and cut
        // back to mark afterwards. It remains in the result when removing the directory entry
        // fails, which also ends the command.
        zu_vls_printf(gedp->ged_result, "an error occurred while deleting %s", cdp->d_namep);
        if (db_delete(dbip, cdp) != 0) {
            zu_vls_trunc(gedp->ged_result, mark);
            continue;
        }
        if (db_dirdelete(dbip, cdp) != 0) return GED_ERROR;
        zu_vls_trunc(gedp->ged_result, mark);
    }
    return GED_OK;
}

// Moves the region flag from the regions below C up to C, wrapping the regions that are also
// used elsewhere so that they keep their flag there.
int lift_action(struct ged *gedp, struct directory *dp) {
    struct db_i *dbip = gedp->dbip;
    const std::string name = dp->d_namep;
    struct zu_ptbl paths;
    zu_ptbl_init(&paths, 8, "comb lift region paths");
    struct directory *start[1] = {dp};
    // Full paths are needed here, not unique objects, because the decision depends on the parent
    // through which each region is reached. One region can appear under several parents.
    db_search(&paths, DB_SEARCH_SILENT, "-type region", 1, start, dbip, nullptr, nullptr, nullptr);
    if ((size_t)paths.count == 0) {
        db_search_free(&paths);
        // No region in the tree, not even C: the flag can be set directly. The search includes C
        // itself, so a C that is already a region normally shows up as a path of length 1 and is
        // skipped in the loop.
        if (dp->d_flags & RT_DIR_REGION) return GED_OK;
        return region_action(gedp, dp);
    }

    EntryTable outside("comb lift outside");
    used_outside(dbip, dp, outside);
    EntryTable to_clear("regions to clear");
    EntryTable to_wrap("regions to wrap");
    bool failed = false;
    for (size_t i = (size_t)paths.count; i-- > 0;) {
        auto *fp = (struct db_full_path *)ZU_PTBL_GET(&paths, i);
        struct directory *r = DB_FULL_PATH_CUR_DIR(fp);
        if (!r || r == dp || fp->fp_len < 2) continue;
        struct directory *parent = fp->fp_names[fp->fp_len - 2];
        // Three cases. A region used just in this tree can lose its flag. One that is also used
        // elsewhere must keep it, so this tree has to refer to its content instead, which is
        // possible if the parent belongs to this tree alone. If the parent is shared as well,
        // rewriting its reference would change the other users, so the lift is refused. C counts
        // as a valid parent even when it is used elsewhere, since it is the object being changed.
        if (!outside.has(r)) {
            zu_ptbl_ins_unique(&to_clear.tbl, (void *)r);
        } else if (parent == dp || !outside.has(parent)) {
            zu_ptbl_ins_unique(&to_wrap.tbl, (void *)r);
        } else {
            if (!failed)
                zu_vls_printf(gedp->ged_result,
                              "Comb region lift failed - the following combs in the tree contain "
                              "regions and are also used outside the tree of %s:\n\n",
                              name.c_str());
            // The loop goes on after the first conflict, so that the user gets all the offending
            // pairs in one run.
            failed = true;
            zu_vls_printf(gedp->ged_result, "%s, containing region %s\n", parent->d_namep,
                          r->d_namep);
        }
    }
    db_search_free(&paths);  // frees the table's array too
    if (failed) {
        zu_vls_printf(gedp->ged_result,
                      "\nThe above combs must be reworked before region lifting the tree of %s "
                      "can succeed.\n",
                      name.c_str());
        return GED_ERROR;
    }
    // Whether a region is in outside does not depend on the path, so no region can be in both
    // lists.
    for (size_t i = 0; i < to_clear.size(); ++i)
        if (to_clear.at(i) != dp && unregion_action(gedp, to_clear.at(i)) != GED_OK)
            return GED_ERROR;

    // The combinations in which references may be rewritten: those of this tree, including dp. A
    // shared user elsewhere that is not part of the tree is not in the list and goes on pointing
    // at the flagged region.
    EntryTable combs("comb mvall working stack");
    search_below(dbip, dp, "-type comb", combs);
    zu_ptbl_ins_unique(&combs.tbl, (void *)dp);
    struct zu_ptbl stack;
    // Scratch space passed to db_comb_mvall and reused across the calls, so it is set up once and
    // freed after the loops.
    zu_ptbl_init(&stack, 64, "comb mvall working stack");
    int ret = GED_OK;
    for (size_t i = to_wrap.size(); i-- > 0 && ret == GED_OK;) {
        struct directory *r = to_wrap.at(i);
        if (r == dp) continue;
        const std::string rname = r->d_namep;
        const std::string wrapped = rname + ".c";
        // For a shared region r, this leaves r as a region holding r.c. The tree's references to r
        // are then renamed to r.c, so the tree gets the same geometry without the flag, while
        // outside users still see r.
        if (wrap_action(gedp, r) != GED_OK) {
            ret = GED_ERROR;
            break;
        }
        for (size_t k = combs.size(); k-- > 0;) {
            // A result of 2 is treated as failure. It ends the inner loop, and ret then stops the
            // outer one through its condition; wraps already done are not undone.
            if (db_comb_mvall(combs.at(k), dbip, rname.c_str(), wrapped.c_str(), &stack) == 2) {
                ret = GED_ERROR;
                break;
            }
        }
        // The copy takes the place of r in the working list: r.c is now the one in this tree, and
        // r serves the outside users, so later passes must leave r alone.
        struct directory *copy = db_lookup(dbip, wrapped.c_str(), 0);
        if (copy) zu_ptbl_ins_unique(&combs.tbl, (void *)copy);
        zu_ptbl_rm(&combs.tbl, (void *)r);
    }
    zu_ptbl_free(&stack);
    if (ret != GED_OK) return ret;
    return region_action(gedp, dp);
}

// Decimates one BoT; messages go to the log. False only when it cannot be read.
bool decimate_bot(struct ged *gedp, struct directory *dp, const struct zn_tol *tol) {
    struct db_i *dbip = gedp->dbip;
    const char *name = dp->d_namep;
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, dbip, zn_mat_identity) < 0) {
        zu_vls_printf(gedp->ged_result, "Database read failure.");
        return false;
    }
    auto *bot = static_cast<struct rt_bot_internal *>(intern.idb_ptr);
    point_t bmin = {0, 0, 0}, bmax = {0, 0, 0};
    const char *names[1] = {name};
    // Stays 0 when the bounds cannot be found. The fallback feature size is then 0 as well, and
    // the retry limit below allows no second pass.
    fastf_t diag = 0.0;
    if (rt_obj_bounds(nullptr, dbip, 1, names, 0, bmin, bmax) == 0) diag = DIST_PNT_PNT(bmin, bmax);
    fastf_t thickness = 0.0;
    // The starting size is 1% of the thickness found by random sampling, or 0.05% of the bounding
    // box diagonal if sampling fails. A thickness of 10 gives 0.1, and so does a diagonal of 200.
    fastf_t feature = rt_gen_obj_pnts(nullptr, &thickness, dbip, name, tol, RT_SAMPLE_RANDOM,
                                      100000, 5, 0) == 0
                          ? 0.01 * thickness
                          : 0.0005 * diag;
    // The decimation itself has no failure value: a feature size not above 0 (an empty or
    // flat mesh) is the failure.
    if (!(feature > 0.0)) {
        zu_log("%s: decimation failure\n", name);
        rt_db_free_internal(&intern);
        return true;
    }
    // Captures by reference and reads the counts at each call, so it judges the mesh as the latest
    // pass left it. A return value of 0 from the check means solid.
    auto is_solid = [&] {
        return zg_trimesh_solid2((int)bot->num_vertices, (int)bot->num_faces, bot->vertices,
                                 bot->faces, nullptr) == 0;
    };
    size_t faces_before = bot->num_faces;
    size_t edges = rt_bot_decimate_gct(bot, feature);
    bool solid = is_solid();
    zu_log("%s: %d edges removed, %zu faces removed, valid: %d\n", name, (int)edges,
           faces_before - bot->num_faces, solid ? 1 : 0);
    if (!solid) {
        // Retries double the feature size as long as it stays below a tenth of the diagonal. With
        // a start of 0.1 and a diagonal of 200 the limit is 20, so the sizes run 0.2, 0.4 and so
        // on up to 12.8; 25.6 is over, which makes eight passes at most.
        const fastf_t limit = 0.1 * diag;
        feature *= 2.0;
        if (!(feature < limit)) {
            zu_log("Unable to create a valid version of %s via decimation\n", name);
        } else {
            for (int attempt = 2;; ++attempt) {
                // Taken anew in each round because a pass works on the result of the one before,
                // not on the stored mesh. The log thus shows what this pass removed.
                faces_before = bot->num_faces;
                edges = rt_bot_decimate_gct(bot, feature);
                solid = is_solid();
                zu_log("%s(%d): %d edges removed, %zu faces removed, valid: %d\n", name, attempt,
                       (int)edges, faces_before - bot->num_faces, solid ? 1 : 0);
                if (solid) break;
                feature *= 2.0;
                if (!(feature < limit)) {
                    zu_log("Unable to create a valid version of %s via decimation\n", name);
                    break;
                }
            }
        }
    }
    // Nothing has been written so far, so freeing the in-memory mesh is enough to discard the
    // attempt.
    if (!solid) {
        rt_db_free_internal(&intern);
        return true;
    }
    struct rt_wdb *wdbp = wdb_dbopen(dbip, RT_WDB_TYPE_DB_DEFAULT);
    if (!wdbp || wdb_put_internal(wdbp, name, &intern, 1.0) < 0)
        zu_log("Failed to write decimated version of %s back to database\n", name);
    return true;
}

// Each mesh is handled once even if the tree uses it repeatedly, since the list is unique. An
// unreadable BoT stops the loop, and those before it that were written stay decimated.
int decimate_action(struct ged *gedp, struct directory *dp) {
    EntryTable bots("bot directory pointer table");
    if (search_below(gedp->dbip, dp, "-type bot", bots) < 0) {
        zu_log("Problem searching for BoTs - aborting.\n");
        return GED_ERROR;
    }
    const struct zn_tol tol = ZN_TOL_INIT_STD;
    for (size_t i = 0; i < bots.size(); ++i)
        if (!decimate_bot(gedp, bots.at(i), &tol)) return GED_ERROR;
    return GED_OK;
}

// comb C rm member...: removes every leaf of each member and erases the drawn paths below it.
int rm_members(struct ged *gedp, struct directory *dp, int argc, const char *argv[]) {
    if (argc < 1) {
        zu_vls_printf(gedp->ged_result, "Usage: comb combination rm member(s)");
        return GED_ERROR;
    }
    if (!gedp->i || !gedp->i->ged_gdp || !gedp->i->ged_gdp->gd_headDisplay) {
        // Drops text already in the result, so that this message stands alone.
        zu_vls_trunc(gedp->ged_result, 0);
        zu_vls_printf(gedp->ged_result, "A drawable does not exist.");
        return GED_ERROR;
    }
    struct db_i *dbip = gedp->dbip;
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Database read error, aborting");
        return GED_ERROR;
    }
    auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
    int ret = GED_OK;
    struct zu_vls path = ZU_VLS_EMPTY;
    for (int i = 0; i < argc; ++i) {
        if (db_tree_rm_dbleaf(&comb->tree, argv[i], 0) != 0) {
            zu_vls_printf(gedp->ged_result, "ERROR: Failure deleting %s/%s\n", dp->d_namep,
                          argv[i]);
            ret = GED_ERROR;
            continue;
        }
        zu_vls_sprintf(&path, "%s/%s", dp->d_namep, argv[i]);
        // The path below this combination is erased, not the member as such, so the same object
        // drawn through another parent stays on the display.
        _dl_eraseAllPathsFromDisplay(gedp, zu_vls_cstr(&path), 0);
        zu_vls_printf(gedp->ged_result, "deleted %s/%s\n", dp->d_namep, argv[i]);
    }
    zu_vls_free(&path);
    // One write after the loop covers all the removals; until then the stored combination is
    // unchanged.
    if (rt_db_put_internal(dp, dbip, &intern, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Database write error, aborting");
        ret = GED_ERROR;
    }
    db_update_nref(dbip);
    return ret;
}

// Runs a subcommand on the combination named (argv: the arguments after the subcommand).
int run_sub(struct ged *gedp, Sub sub, const char *name, int argc, const char *argv[]) {
    struct db_i *dbip = gedp->dbip;
    if (!name) {
        zu_vls_printf(gedp->ged_result, "comb: no combination specified\n");
        return GED_ERROR;
    }
    struct directory *dp = db_lookup(dbip, name, 0);
    if (!dp || !(dp->d_flags & RT_DIR_COMB)) {
        zu_vls_printf(gedp->ged_result, "ERROR: %s is not a combination", name);
        return GED_ERROR;
    }
    if (sub == SUB_RM) return rm_members(gedp, dp, argc, argv);
    if (argc > 0) {
        zu_vls_printf(gedp->ged_result, "Usage: comb combination %s", sub_name(sub));
        return GED_ERROR;
    }
    if (sub == SUB_REGION) return region_action(gedp, dp);
    if (sub == SUB_UNREGION) return unregion_action(gedp, dp);
    // Flatten and lift look up the top-level objects, which depends on current reference counts.
    // The second update further down accounts for the members the action has moved.
    db_update_nref(dbip);
    int ret = GED_ERROR;
    if (sub == SUB_WRAP) ret = wrap_action(gedp, dp);
    if (sub == SUB_FLATTEN) ret = flatten_action(gedp, dp);
    if (sub == SUB_LIFT) ret = lift_action(gedp, dp);
    if (sub == SUB_DECIMATE) ret = decimate_action(gedp, dp);
    if (ret != GED_OK) return GED_ERROR;
    db_update_nref(dbip);
    return GED_OK;
}

}  // namespace

// Decides which call form is meant and passes subcommands to run_sub; the option form is handled
// here. A bare "comb" prints the help, while "comb c" is an error, because even an existing
// combination needs something to be done to it.
int ged_comb_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_edit_cmd_open(gedp) != GED_OK) return GED_ERROR;
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc < 3) return _ged_edit_usage(gedp, argv[0], kUsage, argc == 1 ? GED_HELP : GED_ERROR);
    struct db_i *dbip = gedp->dbip;

    // <command> -C|--comb <combination> [arguments ...]
    if (strcmp(argv[2], "-C") == 0 || strcmp(argv[2], "--comb") == 0) {
        const Sub sub = sub_of(argv[1]);
        if (sub != SUB_NONE) {
            // With three words, -C is the last one and argv[3] would not name a combination.
            if (argc == 3) return _ged_edit_usage(gedp, argv[0], kUsage, GED_ERROR);
            return run_sub(gedp, sub, argv[3], argc - 4, argv + 4);
        }
        if (db_str2op(argv[1])) {
            if (argc == 3) return _ged_edit_usage(gedp, argv[0], kUsage, GED_ERROR);
            // comb u -C c1 a runs as comb c1 u a.
            std::vector<const char *> av;
            // The two words -C and name swap into place, so five words become four: comb, c1, u,
            // a. The closing null follows the argv convention and is not part of the count passed
            // on.
            av.push_back(argv[0]);
            av.push_back(argv[3]);
            av.push_back(argv[1]);
            for (int i = 4; i < argc; ++i) av.push_back(argv[i]);
            av.push_back(nullptr);
            return ged_comb_core(gedp, argc - 1, av.data());
        }
    }
    // <combination> <command> [arguments ...]
    if (argv[1][0] != '-') {
        const Sub sub = sub_of(argv[2]);
        if (sub != SUB_NONE) return run_sub(gedp, sub, argv[1], argc - 3, argv + 3);
    }

    // [options] <combination> [<operator> <member> ...]
    bool set_region = false, clear_region = false, strict = false, decimate = false;
    // Counts the reshaping options, so that giving two of them, or one twice, can be refused
    // below.
    int reshape = 0;
    Sub action = SUB_NONE;
    // The option index is global and keeps its value from the previous scan, so it has to be
    // reset.
    zu_optind = 1;
    int c;
    while ((c = zu_getopt(argc, (char *const *)argv, "cdflrswFS")) != -1) {
        switch (c) {
            case 'c':
                clear_region = true;
                break;
            case 'r':
                set_region = true;
                break;
            case 'w':
                ++reshape;
                action = SUB_WRAP;
                break;
            case 'f':
                ++reshape;
                action = SUB_FLATTEN;
                break;
            case 'l':
                ++reshape;
                action = SUB_LIFT;
                break;
            case 'd':
                decimate = true;
                break;
            case 'S':
                strict = true;
                break;
            case 's':
            case 'F':
                break;
            default:
                return _ged_edit_usage(gedp, argv[0], kUsage, GED_ERROR);
        }
    }
    const int rest = argc - zu_optind;
    const char **words = argv + zu_optind;
    // Set and clear exclude each other, and a reshape takes the name and nothing else. The name
    // itself is required in all cases.
    if ((set_region && clear_region) || reshape > 1 || (reshape && rest != 1) || rest < 1)
        return _ged_edit_usage(gedp, argv[0], kUsage, GED_ERROR);
    const char *name = words[0];

    struct directory *dp = db_lookup(dbip, name, 0);
    if (dp && !(dp->d_flags & RT_DIR_COMB)) {
        zu_vls_printf(gedp->ged_result, "ERROR: %s is not a combination", name);
        return GED_ERROR;
    }
    // With -S an existing name is refused. Decimation is exempt because it needs an existing
    // combination.
    if (dp && strict && !decimate) {
        zu_vls_printf(gedp->ged_result, "ERROR: %s already exists.", name);
        return GED_ERROR;
    }
    db_update_nref(dbip);

    if (decimate) {
        if (!dp) {
            zu_vls_printf(gedp->ged_result, "Combination '%s does not exist.\n", name);
            return GED_ERROR;
        }
        return decimate_action(gedp, dp);
    }

    if (!reshape) {
        // After the name the words must come in pairs: "c u a - b" leaves four, which is fine, and
        // "c u a -" leaves three. Zero is allowed, so that "comb -r c" can change just the flag.
        if ((rest - 1) % 2 != 0) {
            zu_vls_printf(gedp->ged_result, "error in number of args!");
            return GED_ERROR;
        }
        // A bad operator or a missing member skips its own pair with a message, and the remaining
        // pairs are still added. A failed add ends the command, with the earlier pairs already in
        // place.
        for (int i = 1; i + 1 < rest; i += 2) {
            const int oper = db_str2op(words[i]);
            if (!oper) {
                const unsigned char ch = (unsigned char)words[i][0];
                zu_vls_printf(gedp->ged_result,
                              "Unknown operator '%c' (0x%x) encountered, invalid syntax.\n", ch, ch);
                continue;
            }
            struct directory *member = db_lookup(dbip, words[i + 1], 1);
            if (!member) {
                zu_vls_printf(gedp->ged_result, "Object '%s does not exist.\n", words[i + 1]);
                continue;
            }
            // The combination is passed by name, not by entry, because it may not exist before the
            // first pair is added.
            if (!_ged_combadd(gedp, member, name, 0, oper, 0, 0)) {
                zu_vls_printf(gedp->ged_result, "Error adding '%s' (with op '%c') to '%s'\n",
                              words[i + 1], (char)oper, name);
                return GED_ERROR;
            }
        }
    } else {
        // Reshaping never creates a combination, unlike the pair form above.
        if (!dp) {
            zu_vls_printf(gedp->ged_result, "Combination '%s does not exist.\n", name);
            return GED_ERROR;
        }
        int ret = GED_ERROR;
        if (action == SUB_WRAP) ret = wrap_action(gedp, dp);
        if (action == SUB_FLATTEN) ret = flatten_action(gedp, dp);
        if (action == SUB_LIFT) ret = lift_action(gedp, dp);
        if (ret != GED_OK) return GED_ERROR;
        if (!db_lookup(dbip, name, 0)) {
            if (action == SUB_WRAP)
                zu_vls_printf(gedp->ged_result, "ERROR: wrap of %s failed", name);
            else if (action == SUB_FLATTEN)
                zu_vls_printf(gedp->ged_result, "ERROR: flattening of %s failed", name);
            else
                zu_vls_printf(gedp->ged_result, "ERROR: region lift to %s failed", name);
            return GED_ERROR;
        }
    }

    if (set_region || clear_region) {
        // Looked up again because the pairs may just have created it, in which case the earlier dp
        // is null. It is still missing if all pairs were skipped for a new name, and then there is
        // no flag to change. Coming after the reshape, "comb -w -r c" flags c and leaves c.c
        // plain.
        dp = db_lookup(dbip, name, 1);
        if (dp) {
            const int ret = set_region ? region_action(gedp, dp) : unregion_action(gedp, dp);
            if (ret != GED_OK) return GED_ERROR;
        }
    }
    db_update_nref(dbip);
    return GED_OK;
}
