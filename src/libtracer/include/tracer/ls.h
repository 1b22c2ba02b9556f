#pragma once
// Directory-wide services over paths: cyclic references, globbing database paths, listing
// entries by kind and pattern, and conversions between name arrays and entry arrays.

#include <tracer/db.h>
#include <tracer/export.h>

struct zu_glob_context;
struct zu_ptbl;

ZU_EXTERN_C_BEGIN

/// db_ls selection flags.
#define LS_SEL_PRIM 0x1
#define LS_SEL_COMB 0x2
#define LS_SEL_REGION 0x4
#define LS_SEL_HIDDEN 0x8
#define LS_SEL_NON_GEOM 0x10
#define LS_SEL_TOP 0x20
#define LS_SEL_CYCLIC 0x40
#define LS_SEL_PLACEHOLDER 0x80

/// Number of cyclic paths (from start, or from every combination); copies go into tbl.
RT_EXPORT int db_cyclic_paths(struct zu_ptbl *cyclic_paths, const struct db_i *dbip,
                              struct directory *sdp);
/// Expands a pattern over database paths into the context; -1 for bad arguments.
RT_EXPORT int db_path_glob(struct zu_glob_context *gp, const char *pattern, int flags,
                           struct db_i *dbip);
/// Number of entries selected; a new null-terminated array of them in dpv when any matched.
/// flags 0 selects every entry that is neither hidden nor a placeholder; otherwise an entry is
/// selected when it has any of the kinds asked for (LS_SEL_HIDDEN only adds hidden entries). A
/// null pattern matches every name, else it is a glob pattern ("a*", "part[12]").
/// The array belongs to the caller: free it with zu_free(dpv, "directory pointer array"), but
/// not its entries, which stay the database's and are valid while the database is open and the
/// objects are not killed.
/// With no match, or a null dpv, nothing is allocated and *dpv is left as it was, so set it to
/// null first:
///     struct directory **dpv = NULL;
///     size_t n = db_ls(dbip, LS_SEL_REGION, NULL, &dpv);
///     for (size_t k = 0; k < n; k++) puts(dpv[k]->d_namep);
///     zu_free(dpv, "directory pointer array");  // zu_free ignores null
RT_EXPORT size_t db_ls(const struct db_i *dbip, int flags, const char *pattern,
                       struct directory ***dpv);
/// Entries of a null-terminated name array; missing names get placeholder entries.
RT_EXPORT struct directory **db_argv_to_dpv(const struct db_i *dbip, const char **argv);
/// Name pointers of a null-terminated entry array.
RT_EXPORT char **db_dpv_to_argv(struct directory **dpv);

ZU_EXTERN_C_END
