#pragma once
// Helpers shared by the commands: the result lines, command and subcommand help, subcommand
// dispatch, column listings of objects, argument reordering, the list of drawn paths, the
// one-object description and directory-entry arrays.

#include <stddef.h>
#include <geocmd/defines.h>
#include <geocmd/ged.h>

struct db_i;
struct directory;
struct zu_cmdtab;
struct zu_opt_desc;
struct zu_vls;

ZU_EXTERN_C_BEGIN

// ---- Result lines ----

/// Appends a copy of text: 0, or 1 for null results or a missing table (null text: 0, nothing).
GED_EXPORT int _ged_results_add(struct ged_results *results, const char *result_string);
/// The last flags, or 1 for null results.
GED_EXPORT int ged_results_ret(struct ged_results *results);
/// Number of lines; 0 for null results or table.
GED_EXPORT size_t ged_results_count(struct ged_results *results);
/// The line at index (no bounds check).
GED_EXPORT const char *ged_results_get(struct ged_results *results, size_t index);
/// Frees every line and empties the table.
GED_EXPORT void ged_results_clear(struct ged_results *results);
/// Frees every line and the table; the record itself stays.
GED_EXPORT void ged_results_free(struct ged_results *results);

// ---- Help and subcommands ----

/// Appends the usage text and, when the table describes any option, "Options:\n%s\n".
GED_EXPORT void _ged_cmd_help(struct ged *gedp, const char *usage, struct zu_opt_desc *d);
/// Prints the full subcommand listing (no arguments or "help") or one subcommand's help.
GED_EXPORT int _ged_subcmd_help(struct ged *gedp, struct zu_opt_desc *gopts,
                                const struct zu_cmdtab *cmds, const char *cmdname,
                                const char *cmdargs, void *gd, int argc, const char **argv);
/// Runs the subcommand at argv[0] (or help, or reports a missing subcommand).
GED_EXPORT int _ged_subcmd_exec(struct ged *gedp, struct zu_opt_desc *gopts,
                                const struct zu_cmdtab *cmds, const char *cmdname,
                                const char *cmdargs, void *gd, int argc, const char **argv,
                                int help, int cmd_pos);

// ---- Listings ----

/// Sorts the entries (by name, or by size with the size flag) and appends them in columns.
GED_EXPORT void _ged_vls_col_pr4v(struct zu_vls *vls, struct directory **list_of_names,
                                  size_t num_in_list, int no_decorate, int ssflag);
/// Moves the names found in the database to the front of argv; the number not found (1 for a
/// null database).
GED_EXPORT int _ged_sort_existing_objs(struct db_i *dbip, int argc, const char *argv[],
                                       struct directory **dpa);
/// Number of drawn paths (the size of the vector ged_who_argv fills).
GED_EXPORT size_t ged_who_argc(struct ged *gedp);
/// Fills start..end with new copies of the drawn paths; the number stored.
GED_EXPORT int ged_who_argv(struct ged *gedp, char **start, const char **end);
/// Appends a description of one object to the result string.
GED_EXPORT void _ged_do_list(struct ged *gedp, struct directory *dp, int verbose);
/// The directory entries named by a '/'-separated path, null-terminated, or null ("-1").
GED_EXPORT struct directory **_ged_build_dpp(struct ged *gedp, const char *path);
/// A new array of count+1 entry pointers (count 0: the directory's size).
GED_EXPORT struct directory **_ged_dir_getspace(struct db_i *dbip, size_t num_entries);

ZU_EXTERN_C_END
