// Two-way comparison of objects and databases, and the records, value equality and object
// reader that the three-way comparison shares.

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tracer/attr.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/diff.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <zu/avs.h>
#include <zu/bomb.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/str.h>
#include <zu/tcl_list.h>
#include <zu/vls.h>

#include "diff_object.h"

namespace rt_diff {

// Compares two objects or two whole databases and sorts their parameters and attributes into
// added, removed, changed and unchanged records. object_read turns an entry into two name/value
// sets, db_avs_diff matches those sets by name, and its callbacks store a record and return a
// state bit. The bits are combined with OR, so one return value sums up an object or a whole
// database. This function decides when two values count as equal: the same text, or, given a
// tolerance, numbers or number triples closer than its distance. An entry missing on one side is
// read as an empty object, so whatever the other side holds shows up as added or removed.
bool value_equal(const char *a, const char *b, const struct zn_tol *tol) {
    if (zu_strcmp(a, b) == 0) return true;
    if (!a || !b || !tol) return false;

    // Both whole numbers: equal within the distance.
    char *end_a = nullptr, *end_b = nullptr;
    errno = 0;
    double da = strtod(a, &end_a);
    // The end pointer must reach the end of the text, so 12mm is not taken for a number.
    bool num_a = errno != EINVAL && *end_a == '\0';
    errno = 0;
    double db = strtod(b, &end_b);
    bool num_b = errno != EINVAL && *end_b == '\0';
    if (num_a && num_b) {
        double d = da - db;
        // The bounds are strict: with a distance of 0.5, 1 and 1.25 are equal but 1 and 1.5 are
        // not. With a distance of 0 no difference passes, and only the text comparison above can
        // make two values equal.
        return -tol->dist < d && d < tol->dist;
    }

    // Both three numbers: each component equal within the distance.
    float va[3], vb[3];
    // Reached when at least one side is not a single number, as with the points or vectors written
    // by ft_get.
    if (sscanf(a, "%f %f %f", &va[0], &va[1], &va[2]) == 3 &&
        sscanf(b, "%f %f %f", &vb[0], &vb[1], &vb[2]) == 3) {
        for (int i = 0; i < 3; i++) {
            double d = (double)va[i] - (double)vb[i];
            // Written as a negated test so that a NaN difference, which fails both comparisons,
            // counts as unequal.
            if (!(-tol->dist < d && d < tol->dist)) return false;
        }
        return true;
    }
    return false;
}

// Must precede any other use of the object. The memset comes first because it would wipe out what
// the initializers set; afterwards object_free can be called even if nothing was read.
void object_init(DiffObject *obj) {
    memset(obj, 0, sizeof(*obj));
    RT_DB_INTERNAL_INIT(&obj->intern);
    zu_avs_init_empty(&obj->params);
    zu_avs_init_empty(&obj->attrs);
}

namespace {

// Such an entry holds no geometry to import, so its attributes are taken straight from the stored
// bytes and the parameter set stays empty.
void read_attribute_only(DiffObject *obj, const struct db_i *dbip, const struct directory *dp) {
    struct zu_external ext;
    memset(&ext, 0, sizeof(ext));
    ext.ext_magic = ZU_EXTERNAL_MAGIC;
    // On failure the function leaves without releasing ext; past this point ext is freed on both
    // outcomes.
    if (db_get_external(&ext, dp, dbip) < 0) {
        obj->error = 1;
        return;
    }
    struct db5_raw_internal raw;
    if (!db5_get_raw_internal_ptr_len(&raw, ext.ext_buf, ext.ext_nbytes)) {
        obj->error = 1;
    } else if (raw.attributes.ext_buf && db5_import_attributes(&obj->attrs, &raw.attributes) < 0) {
        obj->error = 1;
    }
    // Released only after the import, because raw was built from these bytes.
    zu_free_external(&ext);
}

// The type word of the object: the ARB class for an ARB8, else the type's label.
void add_type_word(DiffObject *obj) {
    const struct rt_functab *ftp = obj->intern.idb_functab;
    const char *label = ftp ? ftp->ft_label : "";
    // Room for the longest name written here: arb, one digit and the terminator take 5 bytes.
    char arb[8];
    if (obj->intern.idb_minor_type == ID_ARB8) {
        const struct zn_tol arb_tol = ZN_TOL_INIT_STD;
        // Lets the comparison notice a change of shape within one primitive type: if the left
        // solid classifies as 8 and the right as 6, the words are arb8 and arb6 and DB5_MINORTYPE
        // is reported as changed. A result outside 4 to 8 keeps the general label.
        int type = rt_arb_std_type(&obj->intern, &arb_tol);
        if (type >= 4 && type <= 8) {
            snprintf(arb, sizeof(arb), "arb%d", type);
            label = arb;
        }
    }
    zu_avs_add(&obj->params, "DB5_MINORTYPE", label);
}

// Gets the parameters as text from the type's own ft_get and splits that as a Tcl list. When this
// is impossible params_failed is set, the set keeps just its type word, and db_diff_dp turns to
// comparing records.
void add_parameters(DiffObject *obj) {
    const struct rt_functab *ftp = obj->intern.idb_functab;
    if (!ftp || !ftp->ft_get) {
        obj->params_failed = 1;
        return;
    }
    struct zu_vls text;
    zu_vls_init(&text);
    if (ftp->ft_get(&text, &obj->intern, nullptr) == 1) {
        obj->params_failed = 1;
        zu_vls_free(&text);
        return;
    }
    int argc = 0;
    char **argv = nullptr;
    // One or two words cannot hold the keyword and a complete pair, so they count as failure. Five
    // words, such as a keyword followed by V, a point, H and a vector, give two pairs.
    if (zu_argv_from_tcl_list(zu_vls_cstr(&text), &argc, &argv) != 0 || argc == 1 || argc == 2) {
        obj->params_failed = 1;
    } else {
        // The first word is the type keyword; the rest are name/value pairs.
        for (int i = 1; i + 1 < argc; i += 2) zu_avs_add(&obj->params, argv[i], argv[i + 1]);
    }
    if (argv) zu_free(argv, "listv");
    zu_vls_free(&text);
}

}  // namespace

// Initializes the object itself, so the caller only has to pair it with object_free.
// Attribute-only entries take a separate path and leave idb_ptr null, which later keeps them out
// of the record comparison.
void object_read(DiffObject *obj, const struct db_i *dbip, const struct directory *dp) {
    object_init(obj);
    // An absent entry or database leaves both sets empty without marking an error.
    if (!dp || !dbip) return;
    obj->name = dp->d_namep;
    if (dp->d_major_type == DB5_MAJORTYPE_ATTRIBUTE_ONLY) {
        read_attribute_only(obj, dbip, dp);
        return;
    }
    if (rt_db_get_internal(&obj->intern, dp, dbip, nullptr) < 0) {
        rt_db_free_internal(&obj->intern);
        obj->error = 1;
        return;
    }
    add_type_word(obj);
    add_parameters(obj);
    zu_avs_merge(&obj->attrs, &obj->intern.idb_attrs);
    // A second pointer to the record owned by intern, not a copy; object_free clears it when that
    // record is released.
    obj->idb_ptr = obj->intern.idb_ptr;
}

void object_free(DiffObject *obj) {
    zu_avs_free(&obj->params);
    zu_avs_free(&obj->attrs);
    rt_db_free_internal(&obj->intern);
    obj->idb_ptr = nullptr;
}

// Copies each string because the sources belong to objects that db_diff_dp frees while the result
// lives on. A null value stays null and marks a side that lacks the name. The table owns the
// record, and diff_free_result releases it.
struct diff_avp *record(struct zu_ptbl *tbl, const char *name, int state, const char *left,
                        const char *ancestor, const char *right) {
    struct diff_avp *avp = (struct diff_avp *)zu_calloc(1, sizeof(struct diff_avp), "diff_avp");
    diff_init_avp(avp);
    avp->name = zu_strdupm(name, "diff_avp name");
    avp->diff_state = state;
    if (left) avp->left_value = zu_strdupm(left, "diff_avp left_value");
    if (ancestor) avp->ancestor_value = zu_strdupm(ancestor, "diff_avp ancestor_value");
    if (right) avp->right_value = zu_strdupm(right, "diff_avp right_value");
    zu_ptbl_ins(tbl, avp);
    return avp;
}

bool records_differ(const DiffObject *a, const DiffObject *b) {
    // The size comes from the first object alone, so callers check beforehand that both have the
    // same minor type and a record. Without a function table the size is 0 and the records count
    // as equal.
    size_t n = a->intern.idb_functab ? a->intern.idb_functab->ft_internal_size : 0;
    return memcmp(a->idb_ptr, b->idb_ptr, n) != 0;
}

}  // namespace rt_diff

namespace {

using rt_diff::DiffObject;

// The callbacks here share one contract: data is the table given to db_avs_diff as client data,
// and the returned state is combined into its result.
int added2(const char *name, const char *right, void *data) {
    rt_diff::record((struct zu_ptbl *)data, name, DIFF_NEW, nullptr, nullptr, right);
    return DIFF_NEW;
}
int removed2(const char *name, const char *left, void *data) {
    rt_diff::record((struct zu_ptbl *)data, name, DIFF_GONE, left, nullptr, nullptr);
    return DIFF_GONE;
}
int changed2(const char *name, const char *left, const char *right, void *data) {
    rt_diff::record((struct zu_ptbl *)data, name, DIFF_ALTERED, left, nullptr, right);
    return DIFF_ALTERED;
}
int unchanged2(const char *name, const char *value, void *data) {
    // The one value passed in is the left one, so it is stored for both sides even if the right
    // text differs within the tolerance.
    rt_diff::record((struct zu_ptbl *)data, name, DIFF_SAME, value, nullptr, value);
    return DIFF_SAME;
}

// Zero flags ask for both kinds of comparison, not for neither.
bool wants(int flags, int bit) {
    return flags == 0 || (flags & bit);
}

// Its outcome goes only to the log; the comparison that follows runs either way and does its own
// reading.
void read_serialized(const struct db_i *a_dbip, const struct directory *a,
                     const struct db_i *b_dbip, const struct directory *b) {
    struct zu_external ea, eb;
    memset(&ea, 0, sizeof(ea));
    memset(&eb, 0, sizeof(eb));
    ea.ext_magic = eb.ext_magic = ZU_EXTERNAL_MAGIC;
    int ra = db_get_external(&ea, a, a_dbip);
    int rb = db_get_external(&eb, b, b_dbip);
    if (ra < 0 || rb < 0)
        zu_log("WARNING: Unexpected failure reading serialized data for %s and %s\n", a->d_namep,
               b->d_namep);
    // Each buffer is released only if its own read succeeded, since one may fail without the
    // other.
    if (ra >= 0) zu_free_external(&ea);
    if (rb >= 0) zu_free_external(&eb);
}

// Runs the parameter and attribute comparisons as separate calls that fill the same result. With a
// results table the filled result is handed to the table's owner; otherwise it is freed here and
// only the combined state survives.
int diff_one(const struct db_i *left, const struct db_i *right, const struct directory *ldp,
             const struct directory *rdp, const char *name, const struct zn_tol *tol, int flags,
             struct zu_ptbl *results) {
    struct diff_result *result =
        (struct diff_result *)zu_calloc(1, sizeof(struct diff_result), "diff result");
    diff_init_result(result, tol, name);
    if (flags == 0 && ldp && rdp && ldp->d_major_type != DB5_MAJORTYPE_ATTRIBUTE_ONLY &&
        rdp->d_major_type != DB5_MAJORTYPE_ATTRIBUTE_ONLY)
        read_serialized(left, ldp, right, rdp);
    int ret = 0;
    if (wants(flags, DIFF_PARAMETERS))
        ret |= db_diff_dp(left, right, ldp, rdp, tol, DIFF_PARAMETERS, result);
    if (wants(flags, DIFF_ATTRIBUTES))
        ret |= db_diff_dp(left, right, ldp, rdp, tol, DIFF_ATTRIBUTES, result);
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

// Overwrites the pointers without freeing them, so it suits a new record or one whose strings are
// already released.
void diff_init_avp(struct diff_avp *avp) {
    if (!avp) return;
    avp->name = nullptr;
    avp->left_value = nullptr;
    avp->ancestor_value = nullptr;
    avp->right_value = nullptr;
}

void diff_free_avp(struct diff_avp *avp) {
    if (!avp) return;
    if (avp->name) zu_free(avp->name, "free diff_avp name");
    if (avp->left_value) zu_free(avp->left_value, "free diff_avp left_value");
    if (avp->ancestor_value) zu_free(avp->ancestor_value, "free diff_avp ancestor_value");
    if (avp->right_value) zu_free(avp->right_value, "free diff_avp right_value");
    // Resets the pointers so that a second call finds nothing to free. The record's own memory is
    // left to the caller.
    diff_init_avp(avp);
}

void diff_init_result(struct diff_result *result, const struct zn_tol *tol, const char *name) {
    if (!result) return;
    result->obj_label = name ? zu_strdupm(name, "diff result name") : nullptr;
    result->left_dp = result->ancestor_dp = result->right_dp = nullptr;
    result->param_status = result->attr_status = 0;
    // The result keeps a tolerance of its own, so it does not depend on how long the caller's
    // lives.
    result->diff_tolerance = (struct zn_tol *)zu_calloc(1, sizeof(struct zn_tol), "zn_tol");
    result->diff_tolerance->magic = ZN_TOL_MAGIC;
    if (tol) {
        result->diff_tolerance->dist = tol->dist;
        result->diff_tolerance->dist_sq = tol->dist_sq;
        result->diff_tolerance->perp = tol->perp;
        result->diff_tolerance->para = tol->para;
    } else {
        // The other fields stay 0 from zu_calloc, which with para 1 amounts to requiring exact
        // agreement.
        result->diff_tolerance->para = 1.0;
    }
    result->param_diffs = (struct zu_ptbl *)zu_calloc(1, sizeof(struct zu_ptbl), "param diffs");
    zu_ptbl_init(result->param_diffs, 8, "param diffs");
    result->attr_diffs = (struct zu_ptbl *)zu_calloc(1, sizeof(struct zu_ptbl), "attr diffs");
    zu_ptbl_init(result->attr_diffs, 8, "attr diffs");
}

// Frees what the result holds but not the struct itself, because db_diff_dp keeps one on the stack
// while diff_one allocates its own. The directory pointers belong to the databases and are left
// alone.
void diff_free_result(struct diff_result *result) {
    if (!result) return;
    if (result->obj_label) zu_free(result->obj_label, "free name copy in diff result");
    result->obj_label = nullptr;
    if (result->diff_tolerance) zu_free(result->diff_tolerance, "free diff tolerance");
    result->diff_tolerance = nullptr;
    struct zu_ptbl *tables[2] = {result->param_diffs, result->attr_diffs};
    for (struct zu_ptbl *tbl : tables) {
        if (!tbl) continue;
        for (int64_t i = 0; i < tbl->count; i++) {
            struct diff_avp *avp = (struct diff_avp *)ZU_PTBL_GET(tbl, i);
            diff_free_avp(avp);
            zu_free(avp, "free diff_avp");
        }
        zu_ptbl_free(tbl);
        zu_free(tbl, "free diff table");
    }
    result->param_diffs = result->attr_diffs = nullptr;
}

// Two passes give each name one outcome. For left a=1, b=2 and right b=3, c=4 and no tolerance,
// the first pass reports b changed and a removed, the second c added. A null callback skips that
// kind, which then adds nothing to the returned state.
int db_avs_diff(const struct zu_attribute_value_set *left_set,
                const struct zu_attribute_value_set *right_set, const struct zn_tol *diff_tol,
                diff_added_t add_func, diff_removed_t del_func, diff_changed_t chgd_func,
                diff_unchanged_t unchgd_func, void *client_data) {
    int state = 0;
    // Counts down from the last pair to index 0; testing before decrementing keeps the unsigned
    // index right for an empty set too.
    for (size_t i = left_set->count; i-- > 0;) {
        const struct zu_attribute_value_pair *avp = &left_set->avp[i];
        const char *rval = zu_avs_get(right_set, avp->name);
        if (rval) {
            if (rt_diff::value_equal(avp->value, rval, diff_tol)) {
                if (unchgd_func) state |= unchgd_func(avp->name, avp->value, client_data);
            } else if (chgd_func) {
                state |= chgd_func(avp->name, avp->value, rval, client_data);
            }
        } else if (del_func) {
            state |= del_func(avp->name, avp->value, client_data);
        }
    }
    for (size_t i = right_set->count; i-- > 0;) {
        const struct zu_attribute_value_pair *avp = &right_set->avp[i];
        // Names present on both sides were settled in the first pass, so only those the left lacks
        // remain.
        if (!zu_avs_get(left_set, avp->name) && add_func)
            state |= add_func(avp->name, avp->value, client_data);
    }
    return state;
}

int db_diff_dp(const struct db_i *left, const struct db_i *right, const struct directory *left_dp,
               const struct directory *right_dp, const struct zn_tol *diff_tol, int flags,
               struct diff_result *ext_result) {
    // One entry may be missing, since that is how an added or removed object looks, but not both,
    // and a tolerance is required.
    if ((!left_dp && !right_dp) || !diff_tol) return -1;

    struct diff_result tmp;
    struct diff_result *result = ext_result;
    // Callers that want only the state pass no result; a temporary one then gives the callbacks
    // their tables and is freed before returning.
    if (!result) {
        diff_init_result(&tmp, diff_tol, "tmp");
        result = &tmp;
    }
    // Borrowed pointers: a result that is kept must not be used for them after the databases are
    // closed.
    result->left_dp = const_cast<struct directory *>(left_dp);
    result->right_dp = const_cast<struct directory *>(right_dp);

    DiffObject l, r;
    rt_diff::object_read(&l, left, left_dp);
    rt_diff::object_read(&r, right, right_dp);

    if (wants(flags, DIFF_PARAMETERS)) {
        result->param_status |= db_avs_diff(&l.params, &r.params, diff_tol, added2, removed2,
                                            changed2, unchanged2, result->param_diffs);
        // Types without a text form are compared by the bytes of their records.
        if (l.params_failed && r.params_failed && l.idb_ptr && r.idb_ptr &&
            l.intern.idb_minor_type == r.intern.idb_minor_type) {
            // With both texts unavailable the parameter sets hold only the type word, so a
            // difference in the records would otherwise go unseen.
            if (rt_diff::records_differ(&l, &r)) {
                if (result->param_status <= 1) result->param_status |= DIFF_ALTERED;
            } else if (result->param_status == 0) {
                result->param_status = DIFF_SAME;
            }
        }
    }
    if (wants(flags, DIFF_ATTRIBUTES)) {
        result->attr_status |= db_avs_diff(&l.attrs, &r.attrs, diff_tol, added2, removed2, changed2,
                                           unchanged2, result->attr_diffs);
    }

    // The objects can go now, because the records hold copies of their strings.
    rt_diff::object_free(&l);
    rt_diff::object_free(&r);
    // Covers both statuses of the result, including one set by an earlier call on the same result,
    // as happens in diff_one.
    int ret = result->param_status | result->attr_status;
    if (!ext_result) diff_free_result(&tmp);
    return ret;
}

int db_diff(const struct db_i *left, const struct db_i *right, const struct zn_tol *diff_tol,
            int flags, struct zu_ptbl *results) {
    RT_CK_DBI(left);
    RT_CK_DBI(right);
    int ret = 0;
    for (int i = RT_DBNHASH - 1; i >= 0; i--) {
        for (struct directory *dp = db_dirptr(left, i); dp; dp = dp->d_next) {
            const struct directory *rdp = db_lookup(right, dp->d_namep, 0);
            // A name unknown on the right gives a null entry, which makes the object count as
            // removed. A null tolerance makes each comparison return -1, and the OR then keeps the
            // total at -1.
            ret |= diff_one(left, right, dp, rdp, dp->d_namep, diff_tol, flags, results);
        }
    }
    for (int i = RT_DBNHASH - 1; i >= 0; i--) {
        for (struct directory *dp = db_dirptr(right, i); dp; dp = dp->d_next) {
            // Shared names were compared in the first walk; skipping them keeps a second result
            // from being recorded for the same object.
            if (db_lookup(left, dp->d_namep, 0)) continue;
            ret |= diff_one(left, right, nullptr, dp, dp->d_namep, diff_tol, flags, results);
        }
    }
    return ret;
}

}  // extern "C"
