#pragma once
// Full paths: one occurrence of an object in the combination hierarchy, as the chain of directory
// entries from a top object down to it, with the operator and instance number of every element.

#include <stddef.h>
#include <stdint.h>
#include <tracer/export.h>
#include <zn/defines.h>
#include <zu/magic.h>

struct db_i;
struct directory;
struct zu_vls;
struct zu_color;

ZU_EXTERN_C_BEGIN

/// One path through the combination hierarchy (magic DB_FULL_PATH_MAGIC); owns its three arrays,
/// never the directory entries.
struct db_full_path {
    uint32_t magic;
    size_t fp_len;                ///< elements in use
    size_t fp_capacity;           ///< allocated length of the arrays; 0 when none
    struct directory **fp_names;  ///< element 0 is the top object; null where parsing failed
    int *fp_bool;                 ///< operator joining element i to element i-1; 0 unrecorded
    int *fp_cinst;                ///< instance number of element i inside element i-1
};

/// The last element of a non-empty path.
#define DB_FULL_PATH_CUR_DIR(pp) (((pp)->fp_len > 0) ? (pp)->fp_names[(pp)->fp_len - 1] : NULL)
/// Element i of a path.
#define DB_FULL_PATH_GET(pp, i) ((pp)->fp_names[(i)])
/// Ends through zu_badmagic unless the pointer is a path.
#define RT_CK_FULL_PATH(p) ZU_CK_MAGIC(p, DB_FULL_PATH_MAGIC, "db_full_path")

/// db_fullpath_to_vls options.
#define DB_FP_SHOW_BOOL 0x1
#define DB_FP_SHOW_TYPE 0x2
#define DB_FP_SHOW_INSTANCE 0x8

/// Makes an empty path (null is ignored).
RT_EXPORT void db_full_path_init(struct db_full_path *pathp);
/// Appends one element; the first allocation holds 32 and each growth multiplies by 4.
RT_EXPORT void db_add_node_to_full_path(struct db_full_path *pp, struct directory *dp);
/// Makes room for incr more elements without changing the length.
RT_EXPORT void db_extend_full_path(struct db_full_path *pathp, size_t incr);
/// Appends the elements of src (may be null) to dest.
RT_EXPORT void db_append_full_path(struct db_full_path *dest, const struct db_full_path *src);
/// Copies oldp into newp, which must carry the magic; what newp held is not freed.
RT_EXPORT void db_dup_full_path(struct db_full_path *newp, const struct db_full_path *oldp);
/// Makes the path `dst` (initialised, possibly holding arrays) exactly what db_dup_full_path of
/// `src` into a fresh path gives, keeping its arrays when they have the capacity of `src`'s.
RT_EXPORT void db_copy_full_path(struct db_full_path *dst, const struct db_full_path *src);
/// Copies elements start..len-1 of oldp into newp; a start out of range is fatal.
RT_EXPORT void db_dup_path_tail(struct db_full_path *newp, const struct db_full_path *oldp,
                                long start);
/// Frees the arrays and leaves the path empty; the record itself stays.
RT_EXPORT void db_free_full_path(struct db_full_path *pp);

/// Appends the text form ("/a/b@1") to vls.
RT_EXPORT void db_path_to_vls(struct zu_vls *str, const struct db_full_path *pp);
/// The text form in a new string (zu_free it), or null for an empty path.
RT_EXPORT char *db_path_to_string(const struct db_full_path *pp);
/// Logs msg (or "FULL PATH: ") and the text form.
RT_EXPORT void db_pr_full_path(const char *msg, const struct db_full_path *pathp);
/// Appends the text form with the DB_FP_ options.
RT_EXPORT void db_fullpath_to_vls(struct zu_vls *vls, const struct db_full_path *full_path,
                                  const struct db_i *dbip, int fp_flags);

/// Fills path from its text form; 0, or -1 when an element failed (left null).
RT_EXPORT int db_string_to_path(struct db_full_path *pp, const struct db_i *dbip, const char *str);
/// Fills path from one name (optionally name@n) per argument; 0 or -1.
RT_EXPORT int db_argv_to_path(struct db_full_path *pp, struct db_i *dbip, int argc,
                              const char *const *argv);

/// 1 when both paths have the same entries and instance numbers (or both are null).
RT_EXPORT int db_identical_full_paths(const struct db_full_path *a, const struct db_full_path *b);
/// 1 when top is a leading part of b.
RT_EXPORT int db_full_path_match_top(const struct db_full_path *a, const struct db_full_path *b);
/// 1 when b occurs as a contiguous run inside a (not at element 0 when skip_first is set).
RT_EXPORT int db_full_path_subset(const struct db_full_path *a, const struct db_full_path *b,
                                  const int skip_first);
/// 1 when dp is an element of the path.
RT_EXPORT int db_full_path_search(const struct db_full_path *a, const struct directory *dp);
/// 1 when a name repeats along the path (see the flags).
RT_EXPORT int db_full_path_cyclic(const struct db_full_path *fp, const char *lname, int full_check);

/// Product of the member matrices along the path (depth 0: all arcs); 1 on success, 0 on failure.
RT_EXPORT int db_path_to_mat(struct db_i *dbip, struct db_full_path *pathp, mat_t mat, int depth);
/// Operator by which the end of the path contributes to its top; OP_NOP on failure.
RT_EXPORT int db_fp_op(const struct db_full_path *pathp, struct db_i *dbip, int depth);
/// The colour with which the end of the path is displayed.
RT_EXPORT void db_full_path_color(struct zu_color *rgb, const struct db_full_path *pathp,
                                  struct db_i *dbip);

ZU_EXTERN_C_END
