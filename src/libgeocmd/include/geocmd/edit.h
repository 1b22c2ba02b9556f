#pragma once
// Editing objects by command: the buffer of editing sessions that a context keeps between
// commands, the state of one run of the edit command and its parsed geometry specifiers, the
// operation runner through which every change is applied, and the per-primitive operations
// that the editing framework describes for each primitive type.

#include <geocmd/defines.h>
#include <zn/defines.h>
#include <zu/export.h>

struct db_full_path;
struct db_i;
struct directory;
struct ged;
struct rt_edit;
struct rt_edit_cmd_desc;
struct rt_edit_prim_desc;

ZU_EXTERN_C_BEGIN

// ---- The edit buffer: one editing session per object path, owned by the context ----

/// The buffered session of a path, or null.
GED_EXPORT struct rt_edit *ged_edit_buf_get(struct ged *gedp, const struct db_full_path *path);
/// Stores a session for a path (the buffer takes the session and copies the path); an earlier
/// session of the same path is destroyed. A null session is refused.
GED_EXPORT void ged_edit_buf_set(struct ged *gedp, const struct db_full_path *path,
                                 struct rt_edit *edit);
/// Writes the path's session to the database and ends it; GED_OK, or GED_ERROR without an
/// entry or when the write fails (the change is then lost).
GED_EXPORT int ged_edit_buf_promote(struct ged *gedp, const struct db_full_path *path);
/// Ends the path's session without writing it.
GED_EXPORT void ged_edit_buf_abandon(struct ged *gedp, const struct db_full_path *path);
/// Writes and ends every buffered session.
GED_EXPORT void ged_edit_buf_flush(struct ged *gedp);

// ---- Per-primitive operations ----

/// Appends the text listing of one type's operations, narrowed to a sub-type when the filter
/// is not empty; a null descriptor prints nothing.
GED_EXPORT void edit_print_prim_ops(struct ged *gedp, const struct rt_edit_prim_desc *d,
                                    const char *filter);
/// Appends the listing of every type's operations, as text or (json set) as a JSON array.
GED_EXPORT void edit_list_all_prim_ops(struct ged *gedp, int json);
/// The primitive id whose descriptor has the type name, or -1.
GED_EXPORT int edit_prim_type_index(const char *name);
/// The primitive id of a stored object, or -1 when it cannot be read.
GED_EXPORT int edit_dp_type_index(struct directory *dp, struct db_i *dbip);
/// The operation of a descriptor that a typed word names (canonical name, alias or label in
/// any case), or null.
GED_EXPORT const struct rt_edit_cmd_desc *edit_find_prim_op(const struct rt_edit_prim_desc *d,
                                                            const char *word);
/// Runs one operation with its command-line values (argv[0] the word) on the target of an edit
/// run (a ged_edit_ctx); GED_OK or GED_ERROR with the reason in the result.
GED_EXPORT int _exec_desc_cmd(struct ged *gedp, void *ctx, const struct rt_edit_cmd_desc *cmd,
                              int argc, const char **argv);

// ---- Points of the generic subcommands ----

/// Reads a point from up to three numbers (one number v gives (v, v, v), two give (v, w, v))
/// or from an object name (its keypoint); the number of arguments used, or -1.
GED_EXPORT int edit_parse_point(point_t out, const char **argv, int argc, struct ged *gedp);
/// The keypoint of a named object; 0, or 1 when it cannot be found or read.
GED_EXPORT int edit_obj_keypoint(point_t out, const char *name, struct ged *gedp);

ZU_EXTERN_C_END

#ifdef __cplusplus
#include <functional>
#include <string>
#include <utility>
#include <vector>

class DbiState;

/// One parsed geometry specifier of the edit command.
struct ged_geom_spec {
    std::string text;                       ///< the specifier as given
    std::string path;                       ///< the object path, without a leading "/"
    std::string fragment;                   ///< the text after "#"
    std::string query;                      ///< the text between "?" and "#"
    bool is_dot = false;                    ///< the specifier "."
    std::vector<unsigned long long> hpath;  ///< name hashes, or the entry's pointer value
    struct directory *dp = nullptr;         ///< the object's entry, or null
};

/// The state of one run of the edit command, handed untyped to its subcommands and operations.
struct ged_edit_ctx {
    struct ged *gedp = nullptr;
    int verbose = 0;                     ///< -v (recorded only)
    const float *rand_cursor = nullptr;  ///< into zn_rand_halftab; stepped by perturb
    int use_selection = 0;               ///< -S: targets from the selection
    int force = 0;                       ///< -f: no conflict check
    int abandon = 0;                     ///< -F: no selection default, no conflict check
    int intermediate = 0;                ///< -i: keep the result in the buffered session
    std::vector<std::pair<std::string, std::string>> opts;  ///< -O pairs, in order
    std::vector<ged_geom_spec> targets;                     ///< the objects named for editing
    bool from_selection = false;                            ///< the targets came from the selection
    bool conflict = false;                                  ///< the conflict check failed
    struct directory *dp = nullptr;  ///< the object edited: the first target's entry
};

/// An operation on an editing session: 0 for success, nonzero for failure.
using ged_edit_op = std::function<int(struct rt_edit *)>;

/// Runs an operation on the target of an edit run through its buffered session (or a new one),
/// with the run's -O options and a lent view; without -i the result is written at once.
/// GED_OK or GED_ERROR.
GED_EXPORT int edit_run_op(ged_edit_ctx *ctx, const ged_edit_op &op);

/// Fills a specifier record from a text and tells whether it names something to edit; with a
/// drawing state the path is resolved through it, else by the leaf's name in the database.
GED_EXPORT bool edit_parse_specifier(ged_geom_spec *spec, const char *text, struct ged *gedp,
                                     DbiState *dbis);
#endif
