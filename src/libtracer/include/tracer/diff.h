#pragma once
// Comparing objects and databases by meaning: each object becomes a set of parameters and a set
// of attributes, compared pair by pair under a numeric tolerance, two-way or against a common
// ancestor.

#include <tracer/export.h>
#include <zn/defines.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

struct db_i;
struct directory;
struct zu_attribute_value_set;
struct zu_ptbl;

/// States of a compared pair, also OR-ed into object and database results.
#define DIFF_SAME 1
#define DIFF_GONE 2
#define DIFF_NEW 4
#define DIFF_ALTERED 8
#define DIFF_CLASH 16

/// What to compare; 0 compares both.
#define DIFF_PARAMETERS 1
#define DIFF_ATTRIBUTES 2

/// One compared name/value pair; the strings are owned, a null value means no value.
struct diff_avp {
    char *name;
    int diff_state;  ///< one DIFF_ state
    char *left_value;
    char *ancestor_value;
    char *right_value;
};

/// The comparison of one object.
struct diff_result {
    char *obj_label;                ///< owned copy of the object's name, or null
    struct zn_tol *diff_tolerance;  ///< owned copy of the tolerance
    struct directory *left_dp;      ///< the compared versions, not owned; null when absent
    struct directory *ancestor_dp;
    struct directory *right_dp;
    int param_status;             ///< OR of the parameter pairs' states
    int attr_status;              ///< OR of the attribute pairs' states
    struct zu_ptbl *param_diffs;  ///< owned table of owned diff_avp records
    struct zu_ptbl *attr_diffs;   ///< owned table of owned diff_avp records
};

/// Sets the name and the three values of avp to null (the state is left as it is).
RT_EXPORT void diff_init_avp(struct diff_avp *avp);

/// Frees the name and values of avp; the record itself is the caller's.
RT_EXPORT void diff_free_avp(struct diff_avp *avp);

/// Prepares result for the object `name` (may be null) with a copy of tol (or a zero tolerance).
RT_EXPORT void diff_init_result(struct diff_result *result, const struct zn_tol *tol,
                                const char *name);

/// Frees everything result owns; the record itself is the caller's.
RT_EXPORT void diff_free_result(struct diff_result *result);

/// Callbacks of the set comparisons; each returns a value OR-ed into the comparison's result.
typedef int (*diff_added_t)(const char *name, const char *right_value, void *data);
typedef int (*diff_removed_t)(const char *name, const char *left_value, void *data);
typedef int (*diff_changed_t)(const char *name, const char *left_value, const char *right_value,
                              void *data);
typedef int (*diff_unchanged_t)(const char *name, const char *value, void *data);

/// Compares two attribute sets, calling the callback (when non-null) of each name's outcome;
/// the OR of the callbacks' values.
RT_EXPORT int db_avs_diff(const struct zu_attribute_value_set *left_set,
                          const struct zu_attribute_value_set *right_set,
                          const struct zn_tol *diff_tol, diff_added_t add_func,
                          diff_removed_t del_func, diff_changed_t chgd_func,
                          diff_unchanged_t unchgd_func, void *client_data);

/// Compares one object of two databases (either entry may be null) into result (or a temporary
/// one); the OR of the parameter and attribute states, or -1 without entries or tolerance.
RT_EXPORT int db_diff_dp(const struct db_i *left, const struct db_i *right,
                         const struct directory *left_dp, const struct directory *right_dp,
                         const struct zn_tol *diff_tol, int flags, struct diff_result *result);

/// Compares every object of two databases, appending a diff_result per object to results when
/// given; the OR of every object's value (1 alone: everything equal).
RT_EXPORT int db_diff(const struct db_i *left, const struct db_i *right,
                      const struct zn_tol *diff_tol, int flags, struct zu_ptbl *results);

/// Callbacks of the three-way set comparison.
typedef int (*diff3_added_t)(const char *name, const char *left_value, const char *right_value,
                             void *data);
typedef int (*diff3_changed_t)(const char *name, const char *left_value, const char *ancestor_value,
                               const char *right_value, void *data);
typedef int (*diff3_unchanged_t)(const char *name, const char *value, void *data);

/// Compares a left and a right set against their ancestor; the OR of the callbacks' values.
RT_EXPORT int db_avs_diff3(const struct zu_attribute_value_set *left_set,
                           const struct zu_attribute_value_set *ancestor_set,
                           const struct zu_attribute_value_set *right_set,
                           const struct zn_tol *diff_tol, diff3_added_t add_func,
                           diff3_changed_t del_func, diff3_changed_t chgd_func,
                           diff3_changed_t conflict_func, diff3_unchanged_t unchgd_func,
                           void *client_data);

/// Compares one object in three databases into result (or a temporary one); the OR of the
/// parameter and attribute states, or -1 without databases, entries or tolerance.
RT_EXPORT int db_diff3_dp(const struct db_i *left, const struct db_i *ancestor,
                          const struct db_i *right, const struct directory *left_dp,
                          const struct directory *ancestor_dp, const struct directory *right_dp,
                          const struct zn_tol *diff_tol, int flags, struct diff_result *result);

/// Compares every object of three databases, appending a diff_result per object to results
/// when given; the OR of every object's value.
RT_EXPORT int db_diff3(const struct db_i *left, const struct db_i *ancestor,
                       const struct db_i *right, const struct zn_tol *diff_tol, int flags,
                       struct zu_ptbl *results);

ZU_EXTERN_C_END
