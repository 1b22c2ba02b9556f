// npush: the matrices on the arcs of combination trees pushed down to the primitives (or to the
// arc above where the push stops), with every distinct use of an object tracked, conflicting uses
// refused or (forced) given new copies, and a final check of the tops and of missing members.
//
// Stored trees hold union, intersection, subtraction, exclusive-or and NOT nodes; the walks pass
// through a NOT node to its one child. A member that already lies on the current path is a cycle:
// the run is refused before anything is written.

#include <limits.h>
#include <stdarg.h>
#include <string.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/internal.h>
#include <tracer/ls.h>
#include <tracer/tree.h>
#include <tracer/wdb.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/str.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_edit_cmds_private.h"
#include "../ged_private.h"
#include "../push_private.h"

// Calls f on the leaves from left to right, so a tree for (A + B) - C visits A, B, C. A null tree,
// as in an empty combination, makes no calls. The walk cannot be stopped from within f, which is
// why the callbacks test their own stop flags first. f may change the matrix and name of a leaf,
// as the update walk does.
void _ged_push_tree_leaves(union tree *tp, const char *walker,
                           const std::function<void(union tree *)> &f) {
    if (!tp) return;
    switch (tp->tr_op) {
        case OP_DB_LEAF:
            f(tp);
            return;
        case OP_UNION:
        case OP_INTERSECT:
        case OP_SUBTRACT:
        case OP_XOR:
            _ged_push_tree_leaves(tp->tr_b.tb_left, walker, f);
            _ged_push_tree_leaves(tp->tr_b.tb_right, walker, f);
            return;
        case OP_NOT:
            _ged_push_tree_leaves(tp->tr_b.tb_left, walker, f);
            return;
        // The children of a node with an unknown operator cannot be located, so the walk gives up
        // instead of skipping part of the tree.
        default:
            zu_log("%s: unrecognized operator %d\n", walker, tp->tr_op);
            zu_bomb((std::string(walker) + ": unrecognized operator\n").c_str());
    }
}

namespace {

// One distinct use of an object: which object, under which matrix, and how the push treats it. A
// ball under two arcs with the same resulting matrix gives one record, and with two different
// matrices it gives two. Two or more records for one object are what the conflict and naming steps
// look for.
struct PushInstance {
    struct directory *dp = nullptr;
    struct directory *parent_dp = nullptr;
    mat_t mat;
    // Index into PushState::mats, with -1 for not looked up yet. Comparing indices gives the set a
    // strict order, which comparing floating point matrices within a tolerance would not.
    long mat_ind = -1;
    bool is_idn = false;
    bool applies_mat = false;
    // Stays 0 unless a depth limit is set and the object is a combination; only then does the same
    // combination at two depths count as two uses.
    int tree_depth = 0;
    size_t position = 0;
    // Name of the new copy this use is given; empty means the object keeps its name and is edited
    // in place.
    std::string iname;
    const struct zn_tol *tol = nullptr;
    // False for uses met in survey mode, which are counted for conflicts but whose trees are not
    // edited.
    bool push_obj = true;
    // For a pushed use, the push stops here and any matrix left over belongs on the arc above; for
    // a surveyed use, it only says that the object is a push target.
    bool is_leaf = false;
    bool apply_to_solid = false;

    // Only these four fields identify a use. Flags such as push_obj and is_leaf are not compared,
    // so when two records agree in all four, the one inserted first stays. The update walk has to
    // rebuild exactly these fields to find a record again.
    bool operator<(const PushInstance &o) const {
        // std::less gives a total order even for unrelated pointers, which the plain operator does
        // not promise.
        if (dp != o.dp) return std::less<struct directory *>()(dp, o.dp);
        if (mat_ind != o.mat_ind) return mat_ind < o.mat_ind;
        if (applies_mat != o.applies_mat) return applies_mat;
        return tree_depth < o.tree_depth;
    }
};

struct CanonMat {
    mat_t m;
    bool idn;
};

// Shared by all stages of one run. The validation fills the missing names, the push walk fills
// instances and mats, and the update walk reads those and collects the new forms that the write
// stage stores. The forms in updated and added are owned here; dbip, msgs and tol are borrowed.
struct PushState {
    // Changes how validation treats a missing member: noted before the push, judged against those
    // notes after it.
    bool final_check = false;
    bool valid_push = true;
    bool walk_error = false;
    bool cyclic = false;
    // Names that were already missing before the run, so that the final check does not blame the
    // push for them.
    std::set<std::string> initial_missing;
    std::set<std::string> target_objs;
    struct zu_vls *msgs = nullptr;
    std::string problem_obj;
    bool dry_run = false, stop_at_regions = false, stop_at_shapes = false;
    int max_depth = 0;
    int verbosity = 0;
    std::set<PushInstance> instances;
    // Entries are appended and never moved or removed, so an index held in a record stays valid
    // for the whole run. Index 0 is the identity.
    std::vector<CanonMat> mats;
    const struct zn_tol *tol = nullptr;
    struct db_i *dbip = nullptr;
    // Keyed by directory entry, so each object gets at most one new form in a run, however often
    // it is reached.
    std::map<struct directory *, struct rt_db_internal *> updated;
    std::map<struct directory *, struct rt_db_internal *> added;

    // Covers the early returns, where forms are still waiting to be written. Those already dealt
    // with have been set to null and are skipped.
    ~PushState() {
        for (auto &e : updated) free_intern(e.second);
        for (auto &e : added) free_intern(e.second);
    }
    static void free_intern(struct rt_db_internal *ip) {
        if (!ip) return;
        rt_db_free_internal(ip);
        zu_free(ip, "rt_db_internal");
    }

    // Finds (or, with add, appends) the matrix in the canonical list; -1 when absent.
    long canon(mat_t m, bool *idn, bool add) {
        // The first entry within tolerance wins, so the answer depends on the order in which
        // matrices were added. Both walks build their products in the same way and so arrive at
        // the same entries.
        for (size_t i = 0; i < mats.size(); ++i) {
            if (zn_mat_is_equal(m, mats[i].m, tol)) {
                // The caller's matrix is replaced by the stored one, so that all records with the
                // same index hold the same numbers.
                MAT_COPY(m, mats[i].m);
                *idn = mats[i].idn;
                return (long)i;
            }
        }
        // Here idn is left unset, so a caller has to test for -1 before it reads the flag.
        if (!add) return -1;
        CanonMat c;
        MAT_COPY(c.m, m);
        c.idn = zn_mat_is_equal(m, zn_mat_identity, tol) != 0;
        mats.push_back(c);
        *idn = c.idn;
        return (long)mats.size() - 1;
    }
};

std::string path_str(const struct db_full_path *p) {
    char *s = db_path_to_string(p);
    std::string out = s ? s : "";
    zu_free(s, "path string");
    return out;
}

// Only the length goes down, so this undoes exactly one db_add_node_to_full_path. An empty path
// stays empty.
void pop(struct db_full_path *p) {
    if (p->fp_len) p->fp_len--;
}

bool is_comb(const struct directory *dp) { return dp->d_flags & RT_DIR_COMB; }
bool is_region(const struct directory *dp) { return dp->d_flags & RT_DIR_REGION; }

// A member already on the path: the run is refused.
bool refuse_cycle(PushState &s, const struct db_full_path *path, struct directory *dp) {
    // This must run before dp is added to the path, or dp would always find itself. With the path
    // a/b and a member a of b, a is found and the run is refused.
    if (!db_full_path_search(path, dp)) return false;
    // Only the first cycle is reported; later ones just find the flag set.
    if (!s.cyclic)
        zu_vls_printf(s.msgs, "NOTE: cyclic path found: %s is below itself", dp->d_namep);
    s.cyclic = true;
    s.valid_push = false;
    return true;
}

// ---- Validation ----

void validate_walk(PushState &s, struct db_full_path *path);

void validate_walk_subtree(PushState &s, struct db_full_path *path, union tree *tp) {
    _ged_push_tree_leaves(tp, "validate_walk_subtree", [&](union tree *leaf) {
        // The leaves after a failure are still visited, but do nothing.
        if (!s.valid_push) return;
        struct directory *dp = db_lookup(s.dbip, leaf->tr_l.tl_name, 1);
        if (!dp) {
            // Before the push a missing name is only noted. Afterwards it fails the check if it
            // was not in those notes, since then the push must have produced a reference without
            // an object.
            if (!s.final_check)
                s.initial_missing.insert(leaf->tr_l.tl_name);
            else if (!s.initial_missing.count(leaf->tr_l.tl_name))
                s.valid_push = false;
            return;
        }
        // A target under another target would be pushed from two starting points. This also
        // catches a target that contains itself, ahead of the cycle test; problem_obj then equals
        // the target's own name, and run_npush words its message accordingly.
        if (!s.final_check && s.target_objs.count(dp->d_namep)) {
            db_add_node_to_full_path(path, dp);
            s.valid_push = false;
            zu_vls_printf(s.msgs,
                          "W1[%s]: user specified push object %s is below user specified push "
                          "object %s\n",
                          path_str(path).c_str(), dp->d_namep, path->fp_names[0]->d_namep);
            s.problem_obj = dp->d_namep;
            pop(path);
            return;
        }
        if (refuse_cycle(s, path, dp)) return;
        // The add and the pop bracket the descent, so the path is the same again for the next
        // leaf.
        db_add_node_to_full_path(path, dp);
        if (is_comb(dp)) validate_walk(s, path);
        pop(path);
    });
}

// Reads the combination at the end of the path, so the caller must have added it first. The form
// stays loaded while its members are walked, which means one open form for each level of nesting.
void validate_walk(PushState &s, struct db_full_path *path) {
    if (!s.valid_push) return;
    struct directory *dp = DB_FULL_PATH_CUR_DIR(path);
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, s.dbip, nullptr) < 0) {
        zu_vls_printf(s.msgs, "W1[%s]: rt_db_get_internal5 failure reading comb %s\n",
                      path_str(path).c_str(), dp->d_namep);
        s.valid_push = false;
        return;
    }
    auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
    validate_walk_subtree(s, path, comb->tree);
    rt_db_free_internal(&intern);
}

bool validate_target(PushState &s, const std::string &name) {
    struct directory *dp = db_lookup(s.dbip, name.c_str(), 1);
    if (!dp) return false;
    // A primitive has no members and therefore nothing to validate.
    if (!is_comb(dp)) return true;
    struct db_full_path path;
    db_full_path_init(&path);
    db_add_node_to_full_path(&path, dp);
    validate_walk(s, &path);
    db_free_full_path(&path);
    return s.valid_push;
}

// ---- The push walk ----

void print_mat(PushState &s, const std::string &title, const mat_t m) {
    zn_mat_print_vls(title.c_str(), m, s.msgs);
}

// The format attribute lets the compiler check the arguments against the format text, as it does
// for printf.
__attribute__((format(printf, 1, 2))) std::string fmt(const char *f, ...) {
    va_list ap;
    va_start(ap, f);
    struct zu_vls v = ZU_VLS_EMPTY;
    zu_vls_vprintf(&v, f, ap);
    va_end(ap);
    std::string out = zu_vls_cstr(&v);
    zu_vls_free(&v);
    return out;
}

// Extends the current matrix by the arc's matrix, with the found messages of walk wN.
void extend_matrix(PushState &s, const char *wn, const struct db_full_path *path,
                   union tree *leaf, struct directory *dp, mat_t curr) {
    // The arc's matrix is multiplied on the right, so outer arcs stay on the left. An arc moving
    // by 10 in x above one moving by 5 gives a move of 15. A null matrix means identity and leaves
    // curr alone. The product goes into t first because curr is one of its operands.
    if (leaf->tr_l.tl_mat) {
        mat_t t;
        zn_mat_mul(t, curr, leaf->tr_l.tl_mat);
        MAT_COPY(curr, t);
    }
    // The member itself has not been added to the path yet, so this prints the path of its parent.
    const std::string ps = path_str(path);
    if (s.verbosity >= 3) {
        if (leaf->tr_l.tl_mat && !zn_mat_is_equal(curr, zn_mat_identity, s.tol)) {
            zu_vls_printf(s.msgs, "%s[%s]: found [M]%s\n", wn, ps.c_str(), dp->d_namep);
            if (s.verbosity >= 4)
                print_mat(s, fmt("%s[%s]: %s instance matrix", wn, ps.c_str(), dp->d_namep),
                          leaf->tr_l.tl_mat);
        } else {
            zu_vls_printf(s.msgs, "%s[%s]: found %s\n", wn, ps.c_str(), dp->d_namep);
        }
    }
    if (s.verbosity >= 4) {
        print_mat(s, fmt("%s[%s]: %s current overall path matrix", wn, ps.c_str(), dp->d_namep),
                  curr);
    }
}

// The record key of a member reached in push mode.
void push_mode_flags(PushState &s, PushInstance &inst, int depth) {
    // Both the push walk and the update walk set their keys here, and they must agree or the
    // update walk will not find its records. is_idn has to be known beforehand, so the matrix
    // lookup comes before this call.
    const bool comb = is_comb(inst.dp);
    if (comb && s.max_depth > 0) inst.tree_depth = depth;
    // The push ends at a primitive, at a region when told to stop there, or at the depth limit.
    // With a limit of 2, a combination at depth 1 is passed through and one at depth 2 is a leaf.
    inst.is_leaf = !comb || (is_region(inst.dp) && s.stop_at_regions) ||
                   (s.max_depth > 0 && depth >= s.max_depth);
    // Decides whether the matrix goes into the primitive's own parameters or stays on the arc.
    // With a limit of 2, a primitive at depth 1 takes it in and one at depth 2 leaves it above.
    if (!comb) inst.apply_to_solid = (s.max_depth == 0 || depth < s.max_depth) && !s.stop_at_shapes;
    inst.applies_mat = inst.apply_to_solid && !inst.is_idn && !comb;
}

void push_walk(PushState &s, struct db_full_path *path, int depth, mat_t curr, bool survey);

void push_walk_subtree(PushState &s, struct db_full_path *path, union tree *tp, int depth,
                       mat_t curr, bool survey) {
    _ged_push_tree_leaves(tp, "push_walk_subtree", [&](union tree *leaf) {
        // Once a cycle is known, the run will be refused, so no more records are collected.
        if (s.cyclic) return;
        struct directory *dp = db_lookup(s.dbip, leaf->tr_l.tl_name, 1);
        // A member missing from the database has no entry to record; validation has noted such
        // names for the targets.
        if (!dp) return;
        // The one running matrix is shared by the whole walk and is extended in place. Each leaf
        // puts it back at its end, or its siblings would inherit this arc.
        mat_t saved;
        MAT_COPY(saved, curr);
        extend_matrix(s, "W2", path, leaf, dp, curr);
        const std::string ps = path_str(path);

        PushInstance inst;
        inst.dp = dp;
        inst.parent_dp = DB_FULL_PATH_CUR_DIR(path);
        inst.push_obj = !survey;
        inst.tol = s.tol;
        // A survey keeps the arc's own matrix, because those trees are not pushed and their arcs
        // keep what they hold. A push records the product of all arcs from the target down.
        if (survey) {
            if (leaf->tr_l.tl_mat)
                MAT_COPY(inst.mat, leaf->tr_l.tl_mat);
            else
                MAT_IDN(inst.mat);
        } else {
            MAT_COPY(inst.mat, curr);
        }
        // The canonical form is taken of the record's copy, so curr keeps its own unrounded
        // product for the levels below.
        inst.mat_ind = s.canon(inst.mat, &inst.is_idn, true);
        if (survey) {
            // Surveyed uses skip push_mode_flags, so their apply_to_solid and tree_depth keep the
            // defaults.
            inst.is_leaf = s.target_objs.count(dp->d_namep) != 0;
            if (!inst.is_leaf && s.verbosity >= 5)
                zu_vls_printf(s.msgs, "W2[%s]: survey comb instance %s\n", ps.c_str(), dp->d_namep);
        } else {
            push_mode_flags(s, inst, depth);
            if (inst.apply_to_solid && s.verbosity >= 3)
                zu_vls_printf(s.msgs, "W2[%s]: push leaf (finalize matrix or solid params): %s\n",
                              ps.c_str(), dp->d_namep);
            if (is_comb(dp) && !inst.is_leaf && s.verbosity >= 5)
                zu_vls_printf(s.msgs, "W2[%s]: pushed comb instance %s\n", ps.c_str(),
                              dp->d_namep);
        }
        inst.applies_mat = inst.apply_to_solid && !inst.is_idn && !is_comb(dp);
        // The insert reports false for a use that is already known, so the message appears once
        // for each distinct use.
        if (s.instances.insert(inst).second && s.verbosity >= 4) {
            zu_vls_printf(s.msgs, "W2[%s]: %s is a new unique instance\n", ps.c_str(),
                          dp->d_namep);
            print_mat(s, "W2[" + ps + "]: instance matrix", inst.mat);
        }
        // The validation has covered only the targets, so a cycle under another top can show up
        // here for the first time, during the survey.
        if (is_comb(dp) && !refuse_cycle(s, path, dp)) {
            bool sub_survey = survey;
            // Nothing below a stopping point is moved, but its uses still count: a ball that is
            // pushed elsewhere and also sits inside a stopped region must not be altered for both.
            // The rest of this branch is therefore surveyed.
            if (!survey && inst.is_leaf) {
                sub_survey = true;
                if (s.verbosity >= 5)
                    zu_vls_printf(s.msgs,
                                  "W2[%s]: switching from push to survey - non-shape leaf %s "
                                  "found\n",
                                  ps.c_str(), dp->d_namep);
            }
            db_add_node_to_full_path(path, dp);
            push_walk(s, path, depth + 1, curr, sub_survey);
            pop(path);
        }
        MAT_COPY(curr, saved);
    });
}

// The combination is only read here and then released; no tree is edited before the update walk.
void push_walk(PushState &s, struct db_full_path *path, int depth, mat_t curr, bool survey) {
    struct directory *dp = DB_FULL_PATH_CUR_DIR(path);
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, s.dbip, nullptr) < 0) return;
    auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
    push_walk_subtree(s, path, comb->tree, depth, curr, survey);
    rt_db_free_internal(&intern);
}

// ---- The update walk ----

struct rt_db_internal *read_new(PushState &s, struct directory *dp, const fastf_t *mat) {
    // The form is placed on the heap because it outlives the walk: file_result hands it to the
    // updated or added map until the write.
    auto *ip = static_cast<struct rt_db_internal *>(zu_malloc(sizeof(struct rt_db_internal), "rt_db_internal"));
    // A matrix given here is applied as the object is read, which is how a primitive takes its
    // push matrix into its parameters.
    if (rt_db_get_internal(ip, dp, s.dbip, mat) < 0) {
        zu_free(ip, "rt_db_internal");
        return nullptr;
    }
    return ip;
}

// Files a new form under the existing entry (no new name) or under a new entry for the name.
// False when the new entry could not be made.
bool file_result(PushState &s, const PushInstance &rec, struct rt_db_internal *ip,
                 const char *fail_fmt) {
    // This function takes over ip on every path: it is filed in one of the maps or released, so
    // callers must not touch it afterwards.
    if (rec.iname.empty()) {
        // A combination reached twice gets a fresh edited copy each time. The first one filed
        // stays and the later one is released.
        if (!s.updated.emplace(rec.dp, ip).second) PushState::free_intern(ip);
        return true;
    }
    // New names were chosen so that none existed in the directory, so an entry found here was made
    // earlier in this run for the same record.
    if (db_lookup(s.dbip, rec.iname.c_str(), 0)) {
        PushState::free_intern(ip);
        return true;
    }
    unsigned char minor = (unsigned char)ip->idb_minor_type;
    struct directory *ndp = db_diradd(s.dbip, rec.iname.c_str(), RT_DIR_PHONY_ADDR, 0,
                                      rec.dp->d_flags, &minor);
    if (!ndp) {
        zu_vls_printf(s.msgs, fail_fmt, rec.iname.c_str());
        PushState::free_intern(ip);
        return false;
    }
    // The directory call is given only the minor type, so the major type is copied over from the
    // original entry.
    ndp->d_major_type = rec.dp->d_major_type;
    s.added.emplace(ndp, ip);
    return true;
}

void tree_update_walk(PushState &s, const PushInstance &rec, struct db_full_path *path, int depth,
                      mat_t curr);

void tree_update_walk_subtree(PushState &s, const PushInstance &parent, struct db_full_path *path,
                              union tree *tp, int depth, mat_t curr, bool *changed) {
    // The tree belongs to a copy read by tree_update_walk, so the edits below do not reach the
    // database until that copy is written.
    _ged_push_tree_leaves(tp, "tree_update_walk_subtree", [&](union tree *leaf) {
        if (s.walk_error || s.cyclic) return;
        struct directory *dp = db_lookup(s.dbip, leaf->tr_l.tl_name, 1);
        if (!dp) return;
        mat_t saved;
        MAT_COPY(saved, curr);
        extend_matrix(s, "W3", path, leaf, dp, curr);
        const std::string ps = path_str(path);
        PushInstance key;
        key.dp = dp;
        MAT_COPY(key.mat, curr);
        // Nothing may be added at this stage. A matrix that is not in the list means that this
        // walk has come to a use the push walk did not record, and the run is abandoned.
        key.mat_ind = s.canon(key.mat, &key.is_idn, false);
        if (key.mat_ind < 0) {
            zu_vls_printf(s.msgs, "[%s]: Error - no canonical instance found: %s->%s!\n",
                          ps.c_str(), parent.dp->d_namep, dp->d_namep);
            print_mat(s, "Missing matrix", curr);
            s.walk_error = true;
            MAT_COPY(curr, saved);
            return;
        }
        push_mode_flags(s, key, depth);
        auto it = s.instances.find(key);
        if (it == s.instances.end()) {
            zu_vls_printf(s.msgs, "[%s]: Error - no instance found: %s->%s!\n", ps.c_str(),
                          parent.dp->d_namep, dp->d_namep);
            print_mat(s, "Missing matrix", curr);
            // Lists the records that do exist for this object, to show which part of the key
            // differs.
            for (const PushInstance &r : s.instances) {
                if (r.dp != dp) continue;
                print_mat(s, fmt("Have %s matrix", dp->d_namep), r.mat);
                if (!r.iname.empty())
                    zu_vls_printf(s.msgs, "%s: iname: %s\n", dp->d_namep, r.iname.c_str());
                if (r.apply_to_solid)
                    zu_vls_printf(s.msgs, "%s: apply_to_solid set\n", dp->d_namep);
            }
            s.walk_error = true;
            MAT_COPY(curr, saved);
            return;
        }
        // The stored record is used from here on, not the key, because only the record carries the
        // new name.
        const PushInstance &rec = *it;
        // The matrix leaves this arc in two cases: the push goes on below, or the primitive takes
        // it in. A leaf of any other kind gets the whole accumulated matrix on its arc. With arcs
        // of 10 and then 5 above a ball, and the push halted at solids, the first arc is cleared
        // and the second becomes 15.
        if (!rec.is_leaf || rec.apply_to_solid) {
            if (leaf->tr_l.tl_mat) {
                zu_free(leaf->tr_l.tl_mat, "tl_mat");
                leaf->tr_l.tl_mat = nullptr;
                *changed = true;
            }
        } else if (leaf->tr_l.tl_mat) {
            // An arc that already holds the right matrix is left alone, so a combination without
            // real changes is not marked for writing.
            if (!zn_mat_is_equal(leaf->tr_l.tl_mat, rec.mat, s.tol)) {
                MAT_COPY(leaf->tr_l.tl_mat, rec.mat);
                *changed = true;
            }
        } else if (!rec.is_idn) {
            leaf->tr_l.tl_mat = zn_mat_dup(rec.mat);
            *changed = true;
        }
        // The reference is moved to the new copy. This changes the parent's tree as well, so the
        // parent will be filed even if its matrices stayed the same.
        if (!rec.iname.empty()) {
            zu_free(leaf->tr_l.tl_name, "tl_name");
            leaf->tr_l.tl_name = zu_strdupm(rec.iname.c_str(), "tl_name");
            *changed = true;
        }
        const bool limited = (s.max_depth > 0 && depth >= s.max_depth) ||
                             (is_region(dp) && s.stop_at_regions);
        // Past a stopping point there is nothing to edit, with one exception: an object that was
        // given a new name still has to be copied under it.
        if (!limited || !rec.iname.empty()) {
            if (!refuse_cycle(s, path, dp)) {
                db_add_node_to_full_path(path, dp);
                // The depth is passed on as it is, since tree_update_walk adds one for the
                // members. The numbers then match those of the push walk.
                tree_update_walk(s, rec, path, depth, curr);
                pop(path);
            }
        }
        MAT_COPY(curr, saved);
    });
}

void tree_update_walk(PushState &s, const PushInstance &rec, struct db_full_path *path, int depth,
                      mat_t curr) {
    struct directory *dp = rec.dp;
    if (is_comb(dp)) {
        // A combination at the limit can still arrive here because it needs a copy. Its tree is
        // then taken over without being walked.
        const bool walked = (s.max_depth == 0 || depth < s.max_depth) &&
                            !(is_region(dp) && s.stop_at_regions);
        struct rt_db_internal *copy = read_new(s, dp, nullptr);
        if (!copy) return;
        bool changed = false;
        if (walked) {
            auto *comb = static_cast<struct rt_comb_internal *>(copy->idb_ptr);
            tree_update_walk_subtree(s, rec, path, comb->tree, depth + 1, curr, &changed);
        }
        // A copy is kept if its tree was edited or if it has to appear under a new name; otherwise
        // it is dropped, so untouched combinations are not rewritten.
        if (changed || !rec.iname.empty())
            file_result(s, rec, copy, "Unable to add %s to the database directory");
        else
            PushState::free_intern(copy);
        return;
    }
    // A primitive that keeps its name under an identity matrix would come out as it went in.
    if (rec.iname.empty() && rec.is_idn) return;
    const std::string parent = rec.parent_dp ? rec.parent_dp->d_namep : "";
    if (s.verbosity >= 4)
        zu_vls_printf(s.msgs, "Solid process %s->%s\n", parent.c_str(),
                      rec.iname.empty() ? dp->d_namep : rec.iname.c_str());
    struct rt_db_internal *ip = nullptr;
    if (rec.apply_to_solid) {
        // A matrix that would skew the primitive's axes is refused before the primitive is read,
        // and walk_error makes the whole run give up before the write.
        if (zn_mat_ck(dp->d_namep, rec.mat) < 0) {
            zu_vls_printf(s.msgs,
                          "%s: attempting to apply a matrix that does does not preserve axis "
                          "perpendicularity to solid %s\n",
                          path_str(path).c_str(), dp->d_namep);
            s.walk_error = true;
            return;
        }
        if (s.verbosity >= 4) {
            print_mat(s, dp->d_namep, rec.mat);
            print_mat(s, "curr_mat", curr);
        }
        ip = read_new(s, dp, rec.mat);
    } else {
        // With the matrix left on the arc above, the contents are read unchanged; under a new name
        // this makes a plain copy.
        ip = read_new(s, dp, nullptr);
    }
    if (!ip) {
        zu_vls_printf(s.msgs, "Read error fetching '%s'\n", dp->d_namep);
        s.walk_error = true;
        return;
    }
    if (s.verbosity >= 2)
        zu_vls_printf(s.msgs, "Write solid %s contents\n",
                      rec.iname.empty() ? dp->d_namep : rec.iname.c_str());
    if (!file_result(s, rec, ip, "Unable to add %s to the database directory\n"))
        s.walk_error = true;
}

// Which objects are tops follows from the reference counts, so db_update_nref has to run before
// this when trees have changed. Only the pointer array is released; the entries belong to the
// database.
std::set<std::string> tops(struct db_i *dbip) {
    std::set<std::string> out;
    struct directory **dpv = nullptr;
    const size_t n = db_ls(dbip, LS_SEL_TOP, nullptr, &dpv);
    for (size_t i = 0; i < n; ++i) out.insert(dpv[i]->d_namep);
    zu_free(dpv, "directory pointer array");
    return out;
}

const char kUsage[] = "Usage: npush [options] obj\n";

// Runs the stages in a fixed order: validate, walk and record, look for conflicts, choose names,
// build the new forms, write, check again. Object data is stored only in the write stage, so an
// error before it leaves the stored objects as they were. New directory entries do appear earlier,
// during the update walk, and are taken out again on failure or in a dry run.
int run_npush(struct ged *gedp, PushState &s, bool force, bool local) {
    struct db_i *dbip = gedp->dbip;
    db_update_nref(dbip);
    mat_t idn;
    MAT_IDN(idn);
    bool idn_flag;
    // The identity is entered before anything else and so gets index 0, which the top records of
    // the update walk rely on.
    s.canon(idn, &idn_flag, true);

    // Validation.
    for (const std::string &t : s.target_objs) {
        if (!db_lookup(dbip, t.c_str(), 1)) return GED_ERROR;
        validate_target(s, t);
        if (!s.valid_push) {
            // The target was found below itself, so a note about the cycle follows the more
            // general message.
            if (s.problem_obj == t)
                zu_vls_printf(s.msgs, "NOTE: cyclic path found: %s is below itself", t.c_str());
            return GED_ERROR;
        }
    }
    // Taken before the first change, for comparison with the tops after the write.
    const std::set<std::string> tops_before = tops(dbip);

    // The push walk, and the survey of the other tops with -L.
    auto walk_from = [&](struct directory *dp, bool survey) {
        // Members of the starting object are at depth 1. The returned value tells whether the
        // running matrix came back to the identity, which holds if every level restored what it
        // had changed.
        struct db_full_path path;
        db_full_path_init(&path);
        db_add_node_to_full_path(&path, dp);
        mat_t curr;
        MAT_IDN(curr);
        push_walk(s, &path, 1, curr, survey);
        db_free_full_path(&path);
        return zn_mat_is_identity(curr) != 0;
    };
    for (const std::string &t : s.target_objs) {
        struct directory *dp = db_lookup(dbip, t.c_str(), 0);
        // A primitive as target has no arcs above it in this run, so there is nothing to push.
        if (!is_comb(dp)) continue;
        if (!walk_from(dp, false)) {
            zu_vls_trunc(s.msgs, 0);
            zu_vls_printf(s.msgs, "Error - initial tree walk down %s finished with non-IDN matrix.\n",
                          t.c_str());
            return GED_ERROR;
        }
    }
    // Targets are walked first, so where a surveyed use has the same key as a pushed one, the
    // pushed record is already in the set and stays.
    if (local) {
        for (const std::string &t : tops_before) {
            struct directory *dp = db_lookup(dbip, t.c_str(), 0);
            if (s.target_objs.count(t) || !dp || !is_comb(dp)) continue;
            walk_from(dp, true);
        }
    }
    // Validation cannot have caught a cycle that lies only under one of the other tops; the survey
    // sets this flag.
    if (s.cyclic) return GED_ERROR;

    // Conflicts.
    std::vector<PushInstance> list(s.instances.begin(), s.instances.end());
    std::map<struct directory *, std::vector<size_t>> groups;
    // Combinations whose own tree is edited in at least one of their uses.
    std::set<struct directory *> pushed_through;
    for (size_t i = 0; i < list.size(); ++i) {
        list[i].position = i;
        groups[list[i].dp].push_back(i);
        if (list[i].push_obj && !list[i].is_leaf) pushed_through.insert(list[i].dp);
    }
    // Tells whether the object itself would be altered by this use. Where the push stops at a
    // combination, only the arc above it changes, unless the same combination is pushed through
    // somewhere else.
    auto will_change = [&](const PushInstance &r) {
        return r.push_obj && !(is_comb(r.dp) && r.is_leaf && !pushed_through.count(r.dp));
    };
    static const char kConflict[] =
        "Operation failed - force not enabled and one or more solids are being moved in "
        "conflicting directions by multiple comb instances.";
    if (!force) {
        struct zu_vls report = ZU_VLS_EMPTY;
        std::set<struct directory *> reported;
        bool conflict = false;
        for (const PushInstance &r : list) {
            // An object with a single record has one matrix for all its uses and can be edited in
            // place. With two records, say a ball moved by +5 and by -5, one stored object cannot
            // satisfy both.
            if (!will_change(r) || groups[r.dp].size() < 2) continue;
            conflict = true;
            // Without verbosity no details are printed, so the first conflict is enough.
            if (s.verbosity == 0) break;
            if (!reported.insert(r.dp).second) continue;
            zu_vls_printf(&report, "Conflicting instances found: %s->%s%s",
                          r.parent_dp ? r.parent_dp->d_namep : "", r.dp->d_namep,
                          s.verbosity >= 2 ? ":\n" : "\n");
            if (s.verbosity < 2) continue;
            const std::vector<size_t> &g = groups[r.dp];
            for (size_t k = 0; k < g.size(); ++k) {
                struct zu_vls title = ZU_VLS_EMPTY;
                if (k == 0)
                    zu_vls_printf(&title, "Initial instance");
                else
                    zu_vls_printf(&title, "Conflicting Instance #%zd", (ssize_t)k);
                if (!list[g[k]].push_obj) zu_vls_printf(&title, " (non-local)");
                zn_mat_print_vls(zu_vls_cstr(&title), list[g[k]].mat, &report);
                zu_vls_free(&title);
            }
        }
        if (conflict) {
            if (s.verbosity == 0)
                zu_vls_printf(s.msgs, "%s", kConflict);
            else
                zu_vls_printf(s.msgs, "%s\n%s", zu_vls_cstr(&report), kConflict);
            zu_vls_free(&report);
            return GED_ERROR;
        }
        zu_vls_free(&report);
    }

    // New names.
    std::set<std::string> names;
    // Collects all names in the directory, so that a new name cannot collide with an existing
    // object.
    for (int i = 0; i < RT_DBNHASH; ++i)
        for (struct directory *dp = db_dirptr(dbip, i); dp; dp = dp->d_next) names.insert(dp->d_namep);
    for (auto &g : groups) {
        if (g.second.size() < 2) continue;
        std::vector<size_t> changing;
        bool all_push = true;
        for (size_t i : g.second) {
            if (!list[i].push_obj) all_push = false;
            if (will_change(list[i])) changing.push_back(i);
        }
        int counter = 0;
        // If all uses are pushed, the first one keeps the original object and the rest get copies:
        // three uses of ball give ball, ball_0 and ball_1. If one use was only surveyed, the
        // original must stay as it is, and every changing use gets a copy, starting with ball_0.
        for (size_t k = all_push ? 1 : 0; k < changing.size(); ++k) {
            std::string cand;
            for (;;) {
                // Stops before the counter could overflow.
                if (counter == INT_MAX) {
                    zu_vls_printf(s.msgs, "Unable to generate valid push name for %s\n",
                                  g.first->d_namep);
                    return GED_ERROR;
                }
                cand = std::string(g.first->d_namep) + "_" + std::to_string(counter);
                if (!names.count(cand)) break;
                ++counter;
            }
            // The name is reserved at once, so the next use of this object, or of another one,
            // moves on to a different number.
            names.insert(cand);
            list[changing[k]].iname = cand;
        }
    }
    // Names are not part of the ordering, so the rebuilt set has the same records in the same
    // order, now with their new names.
    s.instances = std::set<PushInstance>(list.begin(), list.end());

    if (s.verbosity >= 5) {
        zu_log("\n\n\nDirectory pointer instance set (final state before application walk):\n\n");
        for (const PushInstance &r : s.instances) {
            if (!r.push_obj) continue;
            if (is_comb(r.dp) && !r.is_leaf) {
                if (!r.iname.empty())
                    zu_vls_printf(s.msgs, "%s tree edited && matrix to IDN\n", r.iname.c_str());
                else
                    zu_vls_printf(s.msgs, "%s matrix to IDN\n", r.dp->d_namep);
            } else if (r.is_leaf && !r.is_idn) {
                zu_vls_printf(s.msgs, "%s\n", r.iname.empty() ? r.dp->d_namep : r.iname.c_str());
                print_mat(s, "applied", r.mat);
            }
        }
    }

    // The update walk.
    for (const std::string &t : s.target_objs) {
        struct directory *dp = db_lookup(dbip, t.c_str(), 0);
        if (!is_comb(dp)) continue;
        bool f;
        mat_t m;
        MAT_IDN(m);
        if (s.canon(m, &f, false) < 0) {
            zu_vls_printf(s.msgs, "Error - unable to locate canonical identity matrix for tree walk.\n");
            return GED_ERROR;
        }
        // The target has no arc above it and so no record in the set; this one stands for it. Its
        // empty iname means that the target is edited under its own name.
        PushInstance top;
        top.dp = dp;
        MAT_IDN(top.mat);
        top.mat_ind = 0;
        top.is_idn = true;
        top.tol = s.tol;
        struct db_full_path path;
        db_full_path_init(&path);
        db_add_node_to_full_path(&path, dp);
        mat_t curr;
        MAT_IDN(curr);
        // Depth 0 is the target itself, so its members come out at depth 1, as in the push walk.
        tree_update_walk(s, top, &path, 0, curr);
        db_free_full_path(&path);
    }
    if (s.walk_error || s.cyclic) {
        if (s.walk_error) zu_vls_printf(s.msgs, "Fatal error preparing new trees\n");
        // The update walk has already put these entries in the directory, so they are removed
        // along with their forms. Clearing the map keeps the destructor from releasing the forms
        // again; those in updated are left to it.
        for (auto &e : s.added) {
            PushState::free_intern(e.second);
            db_dirdelete(dbip, e.first);
        }
        s.added.clear();
        return GED_ERROR;
    }

    // The write.
    for (auto &e : s.updated) {
        if (s.verbosity >= 5) zu_log("Writing %s to database\n", e.first->d_namep);
        if (!s.dry_run && rt_db_put_internal(e.first, dbip, e.second, nullptr) < 0)
            zu_log("Unable to store %s to the database", e.first->d_namep);
        // Setting the pointer to null after the release is what makes the destructor pass over
        // this entry.
        PushState::free_intern(e.second);
        e.second = nullptr;
    }
    for (auto &e : s.added) {
        if (s.verbosity >= 5) zu_log("Adding %s to database\n", e.first->d_namep);
        // A dry run went through the same update walk and made the same directory entries, so they
        // have to be dropped here.
        if (s.dry_run)
            db_dirdelete(dbip, e.first);
        else if (rt_db_put_internal(e.first, dbip, e.second, nullptr) < 0)
            zu_log("Unable to store %s to the database", e.first->d_namep);
        PushState::free_intern(e.second);
        e.second = nullptr;
    }
    // Nothing was stored in a dry run, so there is no new state to check.
    if (s.dry_run) return GED_OK;

    // The final check.
    s.final_check = true;
    // Both flags are set before the targets are walked again. The missing names from the first
    // validation are kept on purpose, as the walk now compares against them.
    s.valid_push = true;
    for (const std::string &t : s.target_objs) validate_target(s, t);
    if (!s.valid_push) {
        zu_vls_printf(s.msgs, "failed to generate one or more objects listed in pushed trees.");
        return GED_ERROR;
    }
    // The trees have changed, so the references are counted again before the tops are listed.
    db_update_nref(dbip);
    const std::set<std::string> tops_after = tops(dbip);
    int ret = GED_OK;
    // A push should not change which objects are tops. One that vanished is now used by something
    // else or gone; one that appeared has lost its last user or is a copy that nothing refers to.
    // Both loops run to the end, so every difference is reported.
    for (const std::string &t : tops_before)
        if (!tops_after.count(t)) {
            zu_vls_printf(s.msgs, "Error: object %s is no longer a tops object\n", t.c_str());
            ret = GED_ERROR;
        }
    for (const std::string &t : tops_after)
        if (!tops_before.count(t)) {
            zu_vls_printf(s.msgs, "Error: object %s is now a tops object\n", t.c_str());
            ret = GED_ERROR;
        }
    return ret;
}

}  // namespace

int ged_npush_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    int help = 0, force = 0, regions = 0, shapes = 0, local = 0, dry = 0, depth = 0;
    long verbosity = 0;
    // Two spellings may share a variable: -x sets force just like -f, and -? sets help like -h.
    struct zu_opt_desc desc[] = {
        {"h", "help", "", nullptr, &help, "Print help and exit"},
        {"?", "", "", nullptr, &help, ""},
        {"v", "verbosity", "", zu_opt_incr_long, &verbosity,
         "Increase output verbosity (multiple specifications of -v increase verbosity)"},
        {"f", "force", "", nullptr, &force, "Create new objects if needed to push matrices (xpush)"},
        {"x", "xpush", "", nullptr, &force, ""},
        {"r", "regions", "", nullptr, &regions,
         "Halt push at regions (matrix will be above region reference)"},
        {"s", "solids", "", nullptr, &shapes,
         "Halt push at solids (matrix will be above solid reference)"},
        {"d", "max-depth", "#", zu_opt_int, &depth,
         "Halt at depth # from tree root (matrix will be above item # layers deep)"},
        {"L", "local", "", nullptr, &local,
         "Ensure push operations do not impact geometry outside the specified trees."},
        {"D", "dry-run", "", nullptr, &dry, "Calculate the changes but do not apply them."},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    auto print_help = [&]() {
        zu_vls_trunc(gedp->ged_result, 0);
        zu_vls_printf(gedp->ged_result, "%s", kUsage);
        zu_vls_printf(gedp->ged_result,
                      "\nPushes position/rotation matrices 'down' the tree hierarchy, altering "
                      "existing geometry as needed.  Default behavior clears all matrices from "
                      "tree, unless push requires creation of new geometry objects.\n\n");
        char *d = zu_opt_describe(desc, nullptr);
        if (d) {
            zu_vls_printf(gedp->ged_result, "Options:\n%s\n", d);
            zu_free(d, "help");
        }
        return GED_OK;
    };
    if (argc < 2) return print_help();
    // The parser works on a copy of the pointers without the command name, so argv is not
    // rearranged.
    std::vector<const char *> words(argv + 1, argv + argc);
    struct zu_vls msgs = ZU_VLS_EMPTY;
    // The count covers the words that are not options, which are then found at the front of the
    // vector; the loop that fills target_objs depends on this.
    const int left = zu_opt_parse(&msgs, words.size(), words.data(), desc);
    zu_vls_free(&msgs);
    // Help is tested before the count, so asking for it works without naming an object.
    if (help) return print_help();
    if (left <= 0) {
        zu_vls_trunc(gedp->ged_result, 0);
        return GED_CMD_NAME_MISSING(gedp);
    }
    zu_vls_trunc(gedp->ged_result, 0);

    // The state lives on the stack, so its destructor releases any leftover forms on whichever
    // path run_npush returns.
    PushState s;
    s.msgs = gedp->ged_result;
    s.dry_run = dry;
    s.stop_at_regions = regions;
    s.stop_at_shapes = shapes;
    s.max_depth = depth;
    s.verbosity = (int)verbosity;
    s.dbip = gedp->dbip;
    s.tol = &wdb_dbopen(gedp->dbip, RT_WDB_TYPE_DB_DEFAULT)->wdb_tol;
    // The targets form a set, so a name given twice is pushed once, and they are handled in sorted
    // order and not in the order typed.
    for (int i = 0; i < left; ++i) s.target_objs.insert(words[i]);
    return run_npush(gedp, s, force, local);
}
