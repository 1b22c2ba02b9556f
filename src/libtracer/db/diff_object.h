#pragma once
// Private to the comparisons: the value equality, the object reader and the pair recorder that
// the two-way and three-way comparisons share.

#include <tracer/internal.h>
#include <zu/avs.h>

struct db_i;
struct diff_avp;
struct directory;
struct zn_tol;
struct zu_ptbl;

namespace rt_diff {

// One object read for comparison.
struct DiffObject {
    const char *name;
    int error;                     // the object could not be read
    struct rt_db_internal intern;  // owned until object_free
    int params_failed;             // no parameter list could be made
    void *idb_ptr;                 // the internal form's own record
    struct zu_attribute_value_set params;
    struct zu_attribute_value_set attrs;
};

// Equal texts, or both numbers (or both three numbers) within the tolerance's distance.
bool value_equal(const char *a, const char *b, const struct zn_tol *tol);

// Empty sets for an absent object (null entry or database).
void object_init(DiffObject *obj);
void object_read(DiffObject *obj, const struct db_i *dbip, const struct directory *dp);
void object_free(DiffObject *obj);

// Appends a new pair with copies of the given values to tbl.
struct diff_avp *record(struct zu_ptbl *tbl, const char *name, int state, const char *left,
                        const char *ancestor, const char *right);

// Whether the two internal records differ in their first ft_internal_size bytes.
bool records_differ(const DiffObject *a, const DiffObject *b);

}  // namespace rt_diff
