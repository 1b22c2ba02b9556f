#pragma once
// The commands that build and reshape combinations and regions, rename objects and delete
// objects and members (the static table names them).

#include <geocmd/ged.h>

int ged_comb_core(struct ged *gedp, int argc, const char *argv[]);
int ged_comb_std_core(struct ged *gedp, int argc, const char *argv[]);
int ged_group_core(struct ged *gedp, int argc, const char *argv[]);
int ged_region_core(struct ged *gedp, int argc, const char *argv[]);
int ged_instance_core(struct ged *gedp, int argc, const char *argv[]);
int ged_item_core(struct ged *gedp, int argc, const char *argv[]);
int ged_edcomb_core(struct ged *gedp, int argc, const char *argv[]);
int ged_comb_color_core(struct ged *gedp, int argc, const char *argv[]);
int ged_regdef_core(struct ged *gedp, int argc, const char *argv[]);
int ged_move_core(struct ged *gedp, int argc, const char *argv[]);
int ged_move_all_core(struct ged *gedp, int argc, const char *argv[]);
int ged_prefix_core(struct ged *gedp, int argc, const char *argv[]);
int ged_kill_core(struct ged *gedp, int argc, const char *argv[]);
int ged_killall_core(struct ged *gedp, int argc, const char *argv[]);
int ged_killrefs_core(struct ged *gedp, int argc, const char *argv[]);
int ged_killtree_core(struct ged *gedp, int argc, const char *argv[]);
int ged_rm_core(struct ged *gedp, int argc, const char *argv[]);
int ged_copy_core(struct ged *gedp, int argc, const char *argv[]);
int ged_clone_core(struct ged *gedp, int argc, const char *argv[]);
int ged_copymat_core(struct ged *gedp, int argc, const char *argv[]);
int ged_bo_core(struct ged *gedp, int argc, const char *argv[]);
int ged_cc_core(struct ged *gedp, int argc, const char *argv[]);
int ged_npush_core(struct ged *gedp, int argc, const char *argv[]);
int ged_push_core(struct ged *gedp, int argc, const char *argv[]);
int ged_xpush_core(struct ged *gedp, int argc, const char *argv[]);
int ged_pull_core(struct ged *gedp, int argc, const char *argv[]);
int ged_putmat_core(struct ged *gedp, int argc, const char *argv[]);
int ged_arced_core(struct ged *gedp, int argc, const char *argv[]);
int ged_constraint_core(struct ged *gedp, int argc, const char *argv[]);
int ged_copyeval_core(struct ged *gedp, int argc, const char *argv[]);

/// The opening of a command that writes: the context, database and read-only checks, then the
/// emptied result. GED_OK to go on, else GED_ERROR with the check's report.
int _ged_edit_cmd_open(struct ged *gedp);

/// "Usage: %s %s" with the command name and the usage text into the result; returns flags.
int _ged_edit_usage(struct ged *gedp, const char *name, const char *usage, int flags);

struct directory;
struct rt_db_internal;

/// Looks a combination up noisily: its entry, or null with "Unable to find %s in the
/// database." or "%s is not a combination" in the result.
struct directory *_ged_edit_lookup_comb(struct ged *gedp, const char *name);

/// Looks a combination up noisily and reads it: its entry, or null with "Unable to find %s in
/// the database.", "%s is not a combination" or "Database read failure." in the result.
struct directory *_ged_edit_read_comb(struct ged *gedp, const char *name,
                                      struct rt_db_internal *intern);

/// Writes a combination read by _ged_edit_read_comb back: GED_OK, or GED_ERROR with "Database
/// write failure.".
int _ged_edit_write_comb(struct ged *gedp, struct directory *dp, struct rt_db_internal *intern);

/// As _ged_edit_cmd_open, with the drawable check ("A drawable does not exist.") between the
/// database and the read-only checks. The result is emptied unless keep_result is set.
int _ged_edit_cmd_open_drawable(struct ged *gedp, int keep_result);

#ifdef __cplusplus
#include <functional>
union tree;
/// Calls f with every database leaf of the tree, in tree order (left operand before right).
void _ged_edit_each_leaf(union tree *tp, const std::function<void(union tree *)> &f);
#endif
