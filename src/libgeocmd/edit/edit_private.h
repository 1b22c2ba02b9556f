#pragma once
// What the parts of the edit command share: the standard tolerance, the sub-type of an object,
// and the generic subcommand objects.

#include <geocmd/edit.h>
#include <geocmd/subcmd.h>

#include <map>
#include <string>

struct rt_db_internal;
struct zn_tol;

/// The edit command's tolerance {0.0005, 2.5e-7, 1e-6, 0.999999}; it outlives every session.
const struct zn_tol *edit_std_tol();

/// The sub-type name of an object's internal form ("rcc", "arb6", ...), or "" when its type
/// has none.
std::string edit_subtype_of(const struct rt_db_internal *ip);

/// The one-element path [dp] (the caller frees it with db_free_full_path).
void edit_dp_path(struct db_full_path *path, struct directory *dp);

/// Points the buffered paths that hold an entry replaced in the directory at its new entry.
void edit_buf_replace_dp(struct ged *gedp, struct directory *old_dp, struct directory *new_dp);

/// The generic subcommands by name, as the edit command offers them.
std::map<std::string, ged_subcmd *> edit_generic_subcmds();

/// The edit command.
int ged_edit_core(struct ged *gedp, int argc, const char *argv[]);

// The parameter commands and the ARB commands.
int ged_protate_core(struct ged *gedp, int argc, const char *argv[]);
int ged_pscale_core(struct ged *gedp, int argc, const char *argv[]);
int ged_ptranslate_core(struct ged *gedp, int argc, const char *argv[]);
int ged_pset_core(struct ged *gedp, int argc, const char *argv[]);
int ged_edarb_core(struct ged *gedp, int argc, const char *argv[]);
int ged_arb_core(struct ged *gedp, int argc, const char *argv[]);
int ged_rotate_arb_face_core(struct ged *gedp, int argc, const char *argv[]);
int ged_find_arb_edge_core(struct ged *gedp, int argc, const char *argv[]);
int ged_move_arb_edge_core(struct ged *gedp, int argc, const char *argv[]);
int ged_move_arb_face_core(struct ged *gedp, int argc, const char *argv[]);
