#pragma once
// Combinations as text: edited in an editor (red), as one list of words (get_comb, put_comb),
// member matrices as parameters (combmem), and shader settings as text (shader, wmater,
// rmater, edmater).

#include <geocmd/ged.h>

int ged_red_core(struct ged *gedp, int argc, const char *argv[]);
int ged_get_comb_core(struct ged *gedp, int argc, const char *argv[]);
int ged_put_comb_core(struct ged *gedp, int argc, const char *argv[]);
int ged_combmem_core(struct ged *gedp, int argc, const char *argv[]);
int ged_shader_core(struct ged *gedp, int argc, const char *argv[]);
int ged_wmater_core(struct ged *gedp, int argc, const char *argv[]);
int ged_rmater_core(struct ged *gedp, int argc, const char *argv[]);
int ged_edmater_core(struct ged *gedp, int argc, const char *argv[]);

struct directory;
struct zu_vls;

/// Parses the edited combination text in file into the combination of dp (red's temporary
/// copy): 0, or -1 with the reason in the result. The value of the "name" line goes into
/// target_name.
GED_EXPORT int build_comb(struct ged *gedp, struct directory *dp, const char *file,
                          struct zu_vls *target_name);

#ifdef __cplusplus
#include <functional>
#include <string>
#include <vector>

struct rt_comb_internal;
struct rt_tree_array;
union tree;

/// The members of a combination in list order: a copy of its tree, normalised where it cannot
/// be written as a member list, flattened with union as the first operator. False when the
/// tree cannot be brought into that form. The leaves belong to the caller
/// (_ged_free_members).
bool _ged_comb_members(const struct rt_comb_internal *comb, std::vector<struct rt_tree_array> &out);
void _ged_free_members(std::vector<struct rt_tree_array> &members);

/// Appends " %c %s", then sep, then the matrix of the member (when it has one, and when it is
/// not the identity unless keep_identity), each element " %g" or " %.12e", one more blank
/// after every fourth, then "\n". False for an operator other than union, intersection and
/// subtraction (nothing appended).
bool _ged_member_line(struct zu_vls *out, const struct rt_tree_array &member, const char *sep,
                      bool keep_identity);

/// A new database leaf with a copy of the name and of the matrix (none for null).
union tree *_ged_member_leaf(const char *name, const double *matrix);

/// Stores a copy of the combination dp under copy_name (same flags and type): its entry, or
/// null; read_failed tells a combination that could not be read from a copy not stored.
struct directory *_ged_comb_copy(struct ged *gedp, struct directory *dp, const char *copy_name,
                                 bool *read_failed);

/// Runs a nested command (kill, mv ...) through the executor, keeping the result written so
/// far after the nested command's own; returns the nested flags.
int _ged_run_kept(struct ged *gedp, const std::vector<std::string> &words);

/// The editor round trip of a text file that one command writes and another reads back: the
/// writer runs on a temporary file and the names, prepare (when given) may change the file
/// (false stops with GED_ERROR), the editor (editor, or the chosen one when empty) runs on it
/// and the reader applies it. The reader's flags, or GED_ERROR; the file is removed.
int _ged_edit_through_file(struct ged *gedp, const char *writer, const char *reader,
                           const std::string &editor, int argc, const char *const argv[],
                           const std::function<bool(const char *path)> &prepare);
#endif
