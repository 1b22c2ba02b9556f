// Three-way comparison of objects and databases against a common ancestor.

#include <string.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/diff.h>
#include <tracer/internal.h>
#include <zu/avs.h>
#include <zu/bomb.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include "diff_object.h"

namespace {

using rt_diff::DiffObject;

// Compares a left and a right version with the ancestor both came from, and tells changes that fit
// together from those that clash. Objects are read by the reader shared with the two-way
// comparison; db_avs_diff3 then classifies each parameter or attribute by which sides still agree
// with the ancestor, and these callbacks store the outcome and return its bit. db_diff3 applies
// this to whole databases in three walks, over the ancestor, then the left, then the right, each
// passing over names an earlier walk has handled. States are combined with OR, so a single clash
// remains visible in the final value.
int added3(const char *name, const char *left, const char *right, void *data) {
    rt_diff::record((struct zu_ptbl *)data, name, DIFF_NEW, left, nullptr, right);
    return DIFF_NEW;
}
int removed3(const char *name, const char *left, const char *ancestor, const char *right,
             void *data) {
    rt_diff::record((struct zu_ptbl *)data, name, DIFF_GONE, left, ancestor, right);
    return DIFF_GONE;
}
int changed3(const char *name, const char *left, const char *ancestor, const char *right,
             void *data) {
    rt_diff::record((struct zu_ptbl *)data, name, DIFF_ALTERED, left, ancestor, right);
    return DIFF_ALTERED;
}
// A null among the three values tells which version lacks the name: a null ancestor means that
// both sides added it with different values, a null side that it was removed there and edited on
// the other.
int conflict3(const char *name, const char *left, const char *ancestor, const char *right,
              void *data) {
    rt_diff::record((struct zu_ptbl *)data, name, DIFF_CLASH, left, ancestor, right);
    return DIFF_CLASH;
}
int unchanged3(const char *name, const char *value, void *data) {
    // Stores the ancestor's text for all three versions, even where a side differs from it within
    // the tolerance.
    rt_diff::record((struct zu_ptbl *)data, name, DIFF_SAME, value, value, value);
    return DIFF_SAME;
}

bool wants(int flags, int bit) {
    return flags == 0 || (flags & bit);
}

// False for a missing entry, so callers test separately that the entry exists.
bool attr_only(const struct directory *dp) {
    return dp && dp->d_major_type == DB5_MAJORTYPE_ATTRIBUTE_ONLY;
}

// Reads the stored bytes of each given entry and releases them; false when one read failed.
bool read_serialized(const struct db_i *const dbips[], const struct directory *const dps[], int n) {
    // The two arrays run in parallel: entry i is read from database i. A failed read does not stop
    // the loop, so the remaining entries are still tried.
    bool ok = true;
    for (int i = 0; i < n; i++) {
        struct zu_external ext;
        memset(&ext, 0, sizeof(ext));
        ext.ext_magic = ZU_EXTERNAL_MAGIC;
        if (db_get_external(&ext, dps[i], dbips[i]) < 0) {
            ok = false;
            // Skips the release below, as a failed read is treated as leaving nothing to free.
            continue;
        }
        zu_free_external(&ext);
    }
    return ok;
}

// Both comparisons write into one result, which then passes to the results table or, without a
// table, is freed here so that only the state is returned.
int diff3_one(const struct db_i *left, const struct db_i *ancestor, const struct db_i *right,
              const struct directory *ldp, const struct directory *adp, const struct directory *rdp,
              const char *name, const struct zn_tol *tol, int flags, struct zu_ptbl *results) {
    struct diff_result *result =
        (struct diff_result *)zu_calloc(1, sizeof(struct diff_result), "diff result");
    diff_init_result(result, tol, name);
    int ret = 0;
    if (wants(flags, DIFF_PARAMETERS))
        ret |= db_diff3_dp(left, ancestor, right, ldp, adp, rdp, tol, DIFF_PARAMETERS, result);
    if (wants(flags, DIFF_ATTRIBUTES))
        ret |= db_diff3_dp(left, ancestor, right, ldp, adp, rdp, tol, DIFF_ATTRIBUTES, result);
    if (results) {
        zu_ptbl_ins(results, result);
    } else {
        diff_free_result(result);
        zu_free(result, "diff result");
    }
    return ret;
}

}  // namespace

extern "C" {

// Three passes cover each name once: names of the ancestor, names only the left or both sides
// added, and names only the right added. A null callback drops its outcome from both the records
// and the state.
int db_avs_diff3(const struct zu_attribute_value_set *left_set,
                 const struct zu_attribute_value_set *ancestor_set,
                 const struct zu_attribute_value_set *right_set, const struct zn_tol *diff_tol,
                 diff3_added_t add_func, diff3_changed_t del_func, diff3_changed_t chgd_func,
                 diff3_changed_t conflict_func, diff3_unchanged_t unchgd_func, void *client_data) {
    // Binds the tolerance, so each test below uses the same notion of equality as the two-way
    // comparison.
    auto eq = [diff_tol](const char *a, const char *b) {
        return rt_diff::value_equal(a, b, diff_tol);
    };
    int state = 0;
    // Deletions, changes and conflicts share one callback type, so this helper makes the null
    // check and adds the bit for all three.
    auto changed = [&](diff3_changed_t f, const char *n, const char *l, const char *a,
                       const char *r) {
        if (f) state |= f(n, l, a, r, client_data);
    };

    for (size_t i = ancestor_set->count; i-- > 0;) {
        const char *n = ancestor_set->avp[i].name;
        const char *A = ancestor_set->avp[i].value;
        const char *L = zu_avs_get(left_set, n);
        const char *R = zu_avs_get(right_set, n);
        if (L && R) {
            // Every test that holds records its outcome; with a tolerance, A may equal both
            // sides while they differ, which records two changes.
            const bool lr = eq(L, R), al = eq(A, L), ar = eq(A, R);
            // Both sides must agree with each other and the left with the ancestor, as with 1, 1,
            // 1.
            if (lr && al && unchgd_func) state |= unchgd_func(n, A, client_data);
            // Both sides made the same change: ancestor 1 with left and right 2 is a change, not a
            // conflict.
            if (lr && !al) changed(chgd_func, n, L, A, R);
            // Only the right moved away, as with ancestor 1, left 1 and right 2.
            if (!lr && al) changed(chgd_func, n, L, A, R);
            // Only the left moved away. With a distance of 0.5, ancestor 0, left -0.4 and right
            // 0.4, this test and the one before both hold, because the sides are 0.8 apart while
            // each is within 0.5 of the ancestor.
            if (!lr && ar) changed(chgd_func, n, L, A, R);
            // All three differ, as with ancestor 1, left 2 and right 3, so neither side's value
            // can be preferred.
            if (!lr && !al && !ar) changed(conflict_func, n, L, A, R);
        } else if (!L && !R) {
            // Both sides dropped the name, so they agree and there is nothing to clash.
            changed(del_func, n, nullptr, A, nullptr);
        } else if (L) {
            // The right removed the name. If the left still has the ancestor's value the removal
            // stands: ancestor 5 and left 5 give a deletion, while ancestor 5 and left 6 give a
            // conflict, since an edit would be lost.
            changed(eq(A, L) ? del_func : conflict_func, n, L, A, nullptr);
        } else {
            // The mirror case, with the name removed on the left and the right's value deciding.
            changed(eq(A, R) ? del_func : conflict_func, n, nullptr, A, R);
        }
    }

    for (size_t i = left_set->count; i-- > 0;) {
        const char *n = left_set->avp[i].name;
        // Names the ancestor has were settled in the first pass, including those a side removed.
        if (zu_avs_get(ancestor_set, n)) continue;
        const char *L = left_set->avp[i].value;
        const char *R = zu_avs_get(right_set, n);
        if (!R) {
            if (add_func) state |= add_func(n, L, nullptr, client_data);
        } else if (eq(R, L)) {
            // The same addition on both sides is reported once, with both values, which is why the
            // last pass skips names the left has.
            if (add_func) state |= add_func(n, L, R, client_data);
        } else {
            // Both sides added the name with different values, and there is no ancestor value to
            // tell which one to keep.
            changed(conflict_func, n, L, nullptr, R);
        }
    }

    for (size_t i = right_set->count; i-- > 0;) {
        const char *n = right_set->avp[i].name;
        // What remains was added on the right alone.
        if (zu_avs_get(ancestor_set, n) || zu_avs_get(left_set, n)) continue;
        if (add_func) state |= add_func(n, nullptr, right_set->avp[i].value, client_data);
    }
    return state;
}

// The three-way counterpart of db_diff_dp, with the same treatment of the result: the caller's is
// filled if given, otherwise a temporary one is used and freed. It returns -1 if all databases or
// all entries are null, or if there is no tolerance.
int db_diff3_dp(const struct db_i *left, const struct db_i *ancestor, const struct db_i *right,
                const struct directory *left_dp, const struct directory *ancestor_dp,
                const struct directory *right_dp, const struct zn_tol *diff_tol, int flags,
                struct diff_result *ext_result) {
    if ((!left && !ancestor && !right) || (!left_dp && !ancestor_dp && !right_dp) || !diff_tol)
        return -1;

    struct diff_result tmp;
    struct diff_result *result = ext_result;
    if (!result) {
        diff_init_result(&tmp, diff_tol, "tmp");
        result = &tmp;
    }
    // These point into the databases and are not owned, so a kept result relies on the databases
    // staying open.
    result->left_dp = const_cast<struct directory *>(left_dp);
    result->ancestor_dp = const_cast<struct directory *>(ancestor_dp);
    result->right_dp = const_cast<struct directory *>(right_dp);

    // A missing entry becomes an empty object. For an object added on the left alone, ancestor and
    // right are both empty, so each of its parameters, the type word included, is reported as new.
    DiffObject l, a, r;
    rt_diff::object_read(&l, left, left_dp);
    rt_diff::object_read(&a, ancestor, ancestor_dp);
    rt_diff::object_read(&r, right, right_dp);

    if (wants(flags, DIFF_PARAMETERS)) {
        result->param_status |=
            db_avs_diff3(&l.params, &a.params, &r.params, diff_tol, added3, removed3, changed3,
                         conflict3, unchanged3, result->param_diffs);
        // Types without a text form are compared by the bytes of their records.
        if (l.params_failed && a.params_failed && r.params_failed && l.idb_ptr && a.idb_ptr &&
            r.idb_ptr && l.intern.idb_minor_type == a.intern.idb_minor_type &&
            a.intern.idb_minor_type == r.intern.idb_minor_type) {
            if (rt_diff::records_differ(&l, &r) && rt_diff::records_differ(&a, &r)) {
                if (result->param_status <= 1) result->param_status |= DIFF_ALTERED;
            } else if (result->param_status == 0) {
                result->param_status = DIFF_SAME;
            }
        }
    }
    if (wants(flags, DIFF_ATTRIBUTES)) {
        result->attr_status |=
            db_avs_diff3(&l.attrs, &a.attrs, &r.attrs, diff_tol, added3, removed3, changed3,
                         conflict3, unchanged3, result->attr_diffs);
    }

    // Freed only after the record comparison, which reads the records through idb_ptr; the strings
    // in the result are copies.
    rt_diff::object_free(&l);
    rt_diff::object_free(&a);
    rt_diff::object_free(&r);
    // Joins both statuses, so the second call from diff3_one also returns the parameter status
    // that the first one stored.
    int ret = result->param_status | result->attr_status;
    if (!ext_result) diff_free_result(&tmp);
    return ret;
}

// Returns the OR of the states of all objects; with a results table it also adds one result per
// distinct name, which the caller then has to free.
int db_diff3(const struct db_i *left, const struct db_i *ancestor, const struct db_i *right,
             const struct zn_tol *diff_tol, int flags, struct zu_ptbl *results) {
    RT_CK_DBI(ancestor);
    int ret = 0;

    // Objects of the ancestor.
    for (int i = RT_DBNHASH - 1; i >= 0; i--) {
        for (struct directory *adp = db_dirptr(ancestor, i); adp; adp = adp->d_next) {
            // Either lookup may give null, meaning that side removed the object; the comparison
            // then sees an empty object there.
            const struct directory *ldp = db_lookup(left, adp->d_namep, 0);
            const struct directory *rdp = db_lookup(right, adp->d_namep, 0);
            // The stored bytes are read only in a full comparison in which all three versions
            // exist and hold more than attributes. A failure is logged and the comparison still
            // goes ahead.
            if (flags == 0 && ldp && rdp && !attr_only(ldp) && !attr_only(adp) && !attr_only(rdp)) {
                // The order left, ancestor, right has to match that of the entries below, because
                // read_serialized pairs them by index.
                const struct db_i *dbips[3] = {left, ancestor, right};
                const struct directory *dps[3] = {ldp, adp, rdp};
                if (!read_serialized(dbips, dps, 3))
                    zu_log("WARNING: unexpected failure reading serialized data for %s and %s\n",
                           ldp->d_namep, adp->d_namep);
            }
            ret |= diff3_one(left, ancestor, right, ldp, adp, rdp, adp->d_namep, diff_tol, flags,
                             results);
        }
    }

    // Objects added on the left.
    RT_CK_DBI(left);
    for (int i = RT_DBNHASH - 1; i >= 0; i--) {
        for (struct directory *ldp = db_dirptr(left, i); ldp; ldp = ldp->d_next) {
            // Objects of the ancestor, whether kept or removed, were all handled in the first
            // walk.
            if (db_lookup(ancestor, ldp->d_namep, 0)) continue;
            // Finds an object of the same name that the right added too; both are then compared
            // together, so differing additions come out as a conflict.
            const struct directory *rdp = db_lookup(right, ldp->d_namep, 0);
            if (flags == 0 && rdp && !attr_only(ldp) && !attr_only(rdp)) {
                const struct db_i *dbips[2] = {left, right};
                const struct directory *dps[2] = {ldp, rdp};
                if (!read_serialized(dbips, dps, 2))
                    zu_log("WARNING: Unexpected failure reading serialized data\n");
            }
            ret |= diff3_one(left, ancestor, right, ldp, nullptr, rdp, ldp->d_namep, diff_tol,
                             flags, results);
        }
    }

    // Objects added on the right only.
    RT_CK_DBI(right);
    for (int i = RT_DBNHASH - 1; i >= 0; i--) {
        for (struct directory *rdp = db_dirptr(right, i); rdp; rdp = rdp->d_next) {
            // Both tests are needed: the first leaves out objects of the ancestor's walk, the
            // second those the left's walk compared with their right counterpart.
            if (db_lookup(ancestor, rdp->d_namep, 0) || db_lookup(left, rdp->d_namep, 0)) continue;
            ret |= diff3_one(left, ancestor, right, nullptr, nullptr, rdp, rdp->d_namep, diff_tol,
                             flags, results);
        }
    }
    return ret;
}

}  // extern "C"
