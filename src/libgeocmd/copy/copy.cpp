// cp (copy), copyeval and copymat: a byte-for-byte copy of one object under a new name, a new
// primitive with the matrices along a path applied, and the matrix accumulated along one arc a/b
// put on another arc c/d.

#include <string.h>

#include <string>
#include <vector>

#include <geocmd/trace.h>
#include <tracer/functab.h>

#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/internal.h>
#include <tracer/tree.h>
#include <tracer/walk.h>
#include <tracer/wdb.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_edit_cmds_private.h"
#include "../ged_private.h"

namespace {

// The opening checks and the argument count of the three commands: GED_OK to go on, else
// GED_ERROR with the flags to return in *flags.
int open_two_args(struct ged *gedp, int argc, const char *argv[], const char *usage,
                  int *flags) {
    *flags = GED_ERROR;
    // The check runs before the result is emptied, so text it may leave there is still present on
    // this return.
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    // The usage calls below read argv[0], so an empty argv is turned away first. The caller
    // returns *flags, which still holds the GED_ERROR set at the top.
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    // The command name alone asks for help. The function still returns GED_ERROR, which here just
    // means stop; the value meant for the user travels in *flags.
    if (argc == 1) {
        *flags = _ged_edit_usage(gedp, argv[0], usage, GED_HELP);
        return GED_ERROR;
    }
    // argc counts the command name, so 3 means two operands. After GED_OK the three commands read
    // argv[1] and argv[2] without testing argc again.
    if (argc != 3) {
        *flags = _ged_edit_usage(gedp, argv[0], usage, GED_ERROR);
        return GED_ERROR;
    }
    return GED_OK;
}

// An arc holds exactly one "/".
bool one_slash(const char *arc) {
    // The second search starts one past the first hit: "a/b" passes, "ab" fails on the first
    // search and "a/b/c" on the second. The names around the slash are not looked at.
    const char *s = strchr(arc, '/');
    return s && !strchr(s + 1, '/');
}

}  // namespace

// Moves the stored record as bytes: db_get_external reads it and wdb_export_external writes it
// under argv[2], with the flags and minor type of the source entry. The object is never unpacked
// into an rt_db_internal, so this works alike for combinations and primitives.
int ged_copy_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "from to";
    int flags = GED_OK;
    if (open_two_args(gedp, argc, argv, usage, &flags) != GED_OK) return flags;
    struct db_i *dbip = gedp->dbip;
    struct directory *from = db_lookup(dbip, argv[1], 1);
    // A missing source is told through the result text while the return stays GED_OK; the taken
    // name below returns GED_ERROR. copyeval treats a missing component in the same way.
    if (!from) {
        zu_vls_printf(gedp->ged_result, "Unable to find %s in the database.", argv[1]);
        return GED_OK;
    }
    if (db_lookup(dbip, argv[2], 0)) {
        zu_vls_printf(gedp->ged_result, "%s already exists.", argv[2]);
        return GED_ERROR;
    }
    struct zu_external ext;
    if (db_get_external(&ext, from, dbip) < 0) {
        zu_vls_printf(gedp->ged_result, "Database read error, aborting\n");
        return GED_ERROR;
    }
    struct rt_wdb *wdbp = wdb_dbopen(dbip, RT_WDB_TYPE_DB_DEFAULT);
    // A failed open and a failed export both end as a negative rc, so the bytes in ext are
    // released in one place before the outcome is tested.
    const int rc = wdbp ? wdb_export_external(wdbp, &ext, argv[2], from->d_flags,
                                              from->d_minor_type)
                        : -1;
    zu_free_external(&ext);
    if (rc < 0) {
        zu_vls_printf(gedp->ged_result, "Failed to write new object (%s) to database - aborting!!\n",
                      argv[2]);
        return GED_ERROR;
    }
    return GED_OK;
}

// Works in two halves: it follows a/b to get a matrix, then loads combination c, sets that matrix
// on its leaf d and writes c back. The old matrix of c/d is replaced, not multiplied. Nothing is
// written until the leaf has been found.
int ged_copymat_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "a/b c/d";
    int flags = GED_OK;
    if (open_two_args(gedp, argc, argv, usage, &flags) != GED_OK) return flags;
    // Both arcs are checked before the database is read, so a malformed destination stops the
    // command early. The split of argv[2] further down relies on this test having found a slash.
    for (int i = 1; i < 3; ++i) {
        if (!one_slash(argv[i])) {
            zu_vls_printf(gedp->ged_result, "%s: bad arc: '%s'\n", argv[0], argv[i]);
            return GED_ERROR;
        }
    }
    struct db_i *dbip = gedp->dbip;
    struct rt_wdb *wdbp = wdb_dbopen(dbip, RT_WDB_TYPE_DB_DEFAULT);
    if (!wdbp) return GED_ERROR;

    // The matrix accumulated along the source arc.
    struct db_tree_state init = wdbp->wdb_initial_tree_state;
    // init is a struct copy, so setting ts_dbip here leaves the state held in wdbp as it was.
    init.ts_dbip = dbip;
    struct db_tree_state ts;
    db_dup_db_tree_state(&ts, &init);
    // Starting from identity keeps a matrix that the initial tree state may carry out of the
    // result; what remains is the arc's own.
    MAT_IDN(ts.ts_mat);
    struct db_full_path fp;
    db_full_path_init(&fp);
    // The outcome is kept in a variable and tested after the cleanup, so a failed walk releases
    // the path and the tree state too.
    const int followed = db_follow_path_for_state(&ts, &fp, argv[1], 1);
    db_free_full_path(&fp);
    mat_t m;
    // The matrix must be copied out before the tree state that holds it is freed.
    MAT_COPY(m, ts.ts_mat);
    db_free_db_tree_state(&ts);
    if (followed < 0) {
        zu_vls_printf(gedp->ged_result, "%s: cannot follow path for arc: '%s'\n", argv[0],
                      argv[1]);
        return GED_ERROR;
    }

    // The destination combination c and its first arc to d.
    const char *dest = argv[2];
    const char *slash = strchr(dest, '/');
    // "c/d" has its slash at offset 1, giving c = "c" and d = "d". slash cannot be null, since
    // one_slash accepted this argument.
    std::string c(dest, slash - dest), d(slash + 1);
    struct directory *dp = nullptr;
    struct rt_db_internal intern;
    if (!rt_db_lookup_internal(dbip, c.c_str(), &dp, &intern, 1)) return GED_ERROR;
    // This test must come before the cast of idb_ptr to rt_comb_internal below. From here on, each
    // early exit has to free intern.
    if (intern.idb_minor_type != ID_COMBINATION) {
        zu_vls_printf(gedp->ged_result, "%s: Object '%s' is not a combination\n", argv[0],
                      c.c_str());
        rt_db_free_internal(&intern);
        return GED_ERROR;
    }
    // The loaded type and the directory flags must agree, because dp is the entry the changed
    // combination is written back to.
    if (!(dp->d_flags & RT_DIR_COMB)) {
        zu_vls_printf(gedp->ged_result,
                      "%s: Non-combination directory <%p> '%s' for combination rt_db_internal "
                      "<%p>\nThis should not happen\n",
                      argv[0], (void *)dp, c.c_str(), (void *)&intern);
        zu_vls_printf(gedp->ged_result, "%s: Object '%s' is not a combination\n", argv[0],
                      c.c_str());
        rt_db_free_internal(&intern);
        return GED_ERROR;
    }
    auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
    union tree *leaf = db_find_named_leaf(comb->tree, d.c_str());
    if (!leaf) {
        zu_vls_printf(gedp->ged_result, "%s: unable to find instance of '%s' in combination '%s'\n",
                      argv[0], d.c_str(), c.c_str());
        rt_db_free_internal(&intern);
        return GED_ERROR;
    }
    // A leaf without a matrix stands for identity, so an identity result is stored as a null
    // pointer. The old matrix is freed first, or it would leak when the pointer is cleared.
    if (zn_mat_is_identity(m)) {
        if (leaf->tr_l.tl_mat) zu_free(leaf->tr_l.tl_mat, "tl_mat");
        leaf->tr_l.tl_mat = nullptr;
    } else {
        // An existing matrix buffer is overwritten in place; a new one is allocated only when the
        // leaf had none. The leaf needs its own heap copy because m lives on this function's
        // stack.
        if (!leaf->tr_l.tl_mat) leaf->tr_l.tl_mat = (matp_t)zu_malloc(sizeof(mat_t), "tl_mat");
        MAT_COPY(leaf->tr_l.tl_mat, m);
    }
    // The put is the last use of intern: the exits above free it, and neither exit after this call
    // does.
    if (rt_db_put_internal(dp, dbip, &intern, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "%s: Database write error, aborting\n", argv[0]);
        return GED_ERROR;
    }
    return GED_OK;
}

// Loads the last component of the path, applies the matrix summed along the path and stores the
// outcome as a new object. Without a slash in the argument the matrix step is skipped and the
// object is written as loaded.
int ged_copyeval_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "path_to_old_prim new_prim";
    int flags = GED_OK;
    if (open_two_args(gedp, argc, argv, usage, &flags) != GED_OK) return flags;
    struct db_i *dbip = gedp->dbip;
    if (db_lookup(dbip, argv[2], 0)) {
        zu_vls_printf(gedp->ged_result, "%s already exists.", argv[2]);
        return GED_ERROR;
    }
    std::vector<struct directory *> comps;
    const std::string arg = argv[1];
    // The slash decides, not the number of components: "/ball" has one component but counts as a
    // path and goes through the trace, while "ball" does not.
    const bool is_path = arg.find('/') != std::string::npos;
    // Empty pieces are skipped. For "a//b" the pieces are 0-1 ("a"), 2-2 (empty) and 3-4 ("b"); at
    // then becomes 5, past the size of 4, and the loop ends.
    for (size_t at = 0; at <= arg.size();) {
        size_t end = arg.find('/', at);
        if (end == std::string::npos) end = arg.size();
        if (end > at) {
            const std::string name = arg.substr(at, end - at);
            struct directory *dp = db_lookup(dbip, name.c_str(), 1);
            if (!dp) {
                zu_vls_printf(gedp->ged_result, "Unable to find %s in the database.", name.c_str());
                return GED_OK;
            }
            comps.push_back(dp);
        }
        at = end + 1;
    }
    // An argument that is empty or made of slashes leaves no component, and back() on an empty
    // vector is undefined.
    if (comps.empty()) return _ged_edit_usage(gedp, argv[0], usage, GED_ERROR);
    struct directory *last = comps.back();
    struct rt_db_internal intern;
    // Loading with identity keeps the object in its own coordinates, so the path matrix is applied
    // once, by the transform below.
    if (rt_db_get_internal(&intern, last, dbip, zn_mat_identity) < 0) {
        zu_vls_printf(gedp->ged_result, "Database read failure.");
        return GED_ERROR;
    }
    struct rt_db_internal out;
    // ip names the object to be written: intern for a plain name, out after a transform. The
    // shared code at the end frees and writes through it.
    struct rt_db_internal *ip = &intern;
    if (is_path) {
        if (last->d_flags & RT_DIR_COMB) {
            zu_vls_printf(gedp->ged_result, "final component on path must be a primitive!\n");
            rt_db_free_internal(&intern);
            return GED_ERROR;
        }
        // The matrix of the whole path; a path deeper than the walk can follow is not found.
        struct ged_trace_data gtd;
        // Zeroing sets found to 0, so a path too deep to be walked ends in the same NOT FOUND
        // report as one the walk could not match.
        memset(&gtd, 0, sizeof(gtd));
        gtd.gedp = gedp;
        gtd.mode = GED_TRACE_SUM;
        MAT_IDN(gtd.matrix);
        if (comps.size() <= GED_TRACE_MAX_DEPTH) {
            for (size_t k = 0; k < comps.size(); ++k) gtd.wanted[k] = comps[k];
            gtd.wanted_len = (int)comps.size();
            ged_trace(comps[0], 0, zn_mat_identity, &gtd, 0);
        }
        if (!gtd.found) {
            zu_vls_printf(gedp->ged_result, "PATH:  ");
            // The path is rebuilt from the directory entries, so "a//b" is reported as "/a/b".
            for (struct directory *dp : comps) zu_vls_printf(gedp->ged_result, "/%s", dp->d_namep);
            zu_vls_printf(gedp->ged_result, "  NOT FOUND\n");
            rt_db_free_internal(&intern);
            return GED_ERROR;
        }
        // out must be initialised before the transform, because the failure branch frees it as
        // well.
        RT_DB_INTERNAL_INIT(&out);
        if (rt_generic_xform(&out, gtd.matrix, &intern, 0, dbip) < 0) {
            zu_vls_printf(gedp->ged_result, "ged_copyeval: rt_generic_xform failed\n");
            rt_db_free_internal(&intern);
            rt_db_free_internal(&out);
            return GED_ERROR;
        }
        rt_db_free_internal(&intern);
        ip = &out;
    }
    unsigned char minor = (unsigned char)ip->idb_minor_type;
    // The entry is created with a placeholder address and length 0; the put below supplies the
    // stored data. The flags come from the source entry, the minor type from the object being
    // written.
    struct directory *dp =
        db_diradd(dbip, argv[2], RT_DIR_PHONY_ADDR, 0, last->d_flags, &minor);
    if (!dp) {
        zu_vls_printf(gedp->ged_result,
                      "An error has occurred while adding a new object to the database.");
        rt_db_free_internal(ip);
        return GED_ERROR;
    }
    // db_diradd is given the minor type but not the major one, so it is set by hand before the
    // put.
    dp->d_major_type = (unsigned char)ip->idb_major_type;
    if (rt_db_put_internal(dp, dbip, ip, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Database write error, aborting");
        return GED_ERROR;
    }
    return GED_OK;
}
