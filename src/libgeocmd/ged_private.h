#pragma once
// The private part of the command context and the library-internal helpers that the framework
// files and the command directories share. Never installed; hosts see only include/geocmd/.

#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include <geocmd/ged.h>
#include <tracer/fullpath.h>
#include <zu/bomb.h>

struct db_i;
struct rt_db_internal;
struct rt_edit;

/// A callback registration: the callback (may be null, read as none) and its data.
using ged_clbk_entry = std::pair<ged_clbk_func, void *>;

/// An in-progress edit kept by the buffered-edit calls of the edit commands.
struct ged_edit_buffer {
    struct rt_edit *edit = nullptr;  ///< the edit; destroyed with the context
    struct db_full_path path{};      ///< its path; freed with the context
};

/// Per-context tables of the executor, the callback registrations and the edit commands.
struct ged_context_tables {
    // Callback registrations keyed by the command function (compared as addresses), so that a
    // registration for one name also fires for every other name of the same function.
    std::map<ged_cmd_func, ged_clbk_entry> pre_clbks;
    std::map<ged_cmd_func, ged_clbk_entry> during_clbks;
    std::map<ged_cmd_func, ged_clbk_entry> post_clbks;
    std::map<ged_cmd_func, ged_clbk_entry> linger_clbks;
    // Nesting depths; an entry at 0 is not running. Entries stay once made (one per name or
    // callback ever run in the context), so that a run needs no allocation.
    std::map<ged_clbk_func, int> clbk_depth;     ///< nesting depth of each callback
    std::map<std::string, int, std::less<>> cmd_depth;  ///< nesting depth of each command name
    std::deque<std::string> exec_stack;          ///< names being run, innermost last
    std::map<std::string, void *> dm_ctx;        ///< display-manager contexts by name
    std::unordered_map<std::string, ged_edit_buffer> edit_buffers;  ///< path text to its edit

    ged_context_tables() { edit_buffers.max_load_factor(1.0f); }
};

/// The private part of a context.
struct ged_impl {
    uint32_t magic;                     ///< GED_MAGIC
    struct ged_context_tables *tables;  ///< created with the context
    struct ged_drawable *ged_gdp;       ///< the drawing record
    double ged_script_eye[3];           ///< eye point of the loadview and preview scripts
    double ged_script_rot[16];          ///< view rotation of the loadview and preview scripts
};

/// Fatal check of a context's private part (null context, null part or a wrong magic).
#define GED_CK_MAGIC(gedp)                                                              \
    ZU_CK_MAGIC(((gedp) != nullptr ? (const void *)(gedp)->i : nullptr), GED_MAGIC, "ged")

/// The callback map of a mode: -1 pre, 1 post, 0 during, any other value linger.
std::map<ged_cmd_func, ged_clbk_entry> &_ged_clbk_map(struct ged_context_tables *t, int mode);

/// Runs the one-time registration of the static commands and the plug-in scan.
void _ged_registry_init_once();

/// Opens a database file read-write, else read-only, else (unless existing_only) creates a
/// new v5 database; the database is entered in the table of databases the library holds.
struct db_i *_ged_open_dbip(const char *filename, int existing_only);
/// Enters a database in the table of databases that the library opened and still holds.
void _ged_dbip_hold(struct db_i *dbip);
/// Takes a database out of that table (before the library closes it).
void _ged_dbip_release(struct db_i *dbip);
/// Closes the context's database (taking it out of the held table) and destroys ged_lod_ctx.
void _ged_close_dbip(struct ged *gedp);
/// True when the library opened the database and still holds it.
bool _ged_dbip_held(const struct db_i *dbip);

/// The log-capture hook: appends the logged text (data) to the zu_vls given as client data.
GED_EXPORT int _ged_log_hook(void *clientdata, void *data);

/// Releases the context's selection records and sets (ged_free's share of them).
void _ged_selections_free(struct ged *gedp);

/// Ends every child of the context without waiting (the close command's way).
void _ged_subprocesses_abandon(struct ged *gedp);

/// True when the internal form is one that the database's reader takes back: written and read
/// again in the database's own format, as a write would store it.
bool _ged_reads_back(const struct rt_db_internal *ip, struct db_i *dbip);

/// The static command table: its rows in name order and their number.
struct ged_cmd_record {
    const char *name;
    ged_cmd_func func;
};
extern const struct ged_cmd_record ged_cmd_table[];
extern const size_t ged_cmd_table_size;

/// Looks a name up after the one-time registration; null when nothing is registered under it.
ged_cmd_func _ged_cmd_get_initialised(const char *name);

// Commands built so far (the static table names them).
int ged_opendb_core(struct ged *gedp, int argc, const char *argv[]);
int ged_close_core(struct ged *gedp, int argc, const char *argv[]);
int ged_sync_core(struct ged *gedp, int argc, const char *argv[]);
int ged_tol_core(struct ged *gedp, int argc, const char *argv[]);
int ged_quit_core(struct ged *gedp, int argc, const char *argv[]);
int ged_echo_core(struct ged *gedp, int argc, const char *argv[]);
int ged_delay_core(struct ged *gedp, int argc, const char *argv[]);
int ged_debugbu_core(struct ged *gedp, int argc, const char *argv[]);
int ged_debuglib_core(struct ged *gedp, int argc, const char *argv[]);
int ged_debugnmg_core(struct ged *gedp, int argc, const char *argv[]);
int ged_debugdir_core(struct ged *gedp, int argc, const char *argv[]);
int ged_log_core(struct ged *gedp, int argc, const char *argv[]);
int ged_process_core(struct ged *gedp, int argc, const char *argv[]);
int ged_set_output_script_core(struct ged *gedp, int argc, const char *argv[]);
int ged_man_core(struct ged *gedp, int argc, const char *argv[]);
int ged_help_core(struct ged *gedp, int argc, const char *argv[]);
int ged_editit_core(struct ged *gedp, int argc, const char *argv[]);
int ged_make_core(struct ged *gedp, int argc, const char *argv[]);
int ged_make_name_core(struct ged *gedp, int argc, const char *argv[]);
int ged_3ptarb_core(struct ged *gedp, int argc, const char *argv[]);
int ged_rfarb_core(struct ged *gedp, int argc, const char *argv[]);
int ged_cpi_core(struct ged *gedp, int argc, const char *argv[]);
int ged_sphgroup_core(struct ged *gedp, int argc, const char *argv[]);
int ged_human_core(struct ged *gedp, int argc, const char *argv[]);
int ged_coil_core(struct ged *gedp, int argc, const char *argv[]);
int ged_track_core(struct ged *gedp, int argc, const char *argv[]);
int ged_tire_core(struct ged *gedp, int argc, const char *argv[]);
int ged_pnts_core(struct ged *gedp, int argc, const char *argv[]);
int ged_make_pnts_core(struct ged *gedp, int argc, const char *argv[]);
int ged_importFg4Section_core(struct ged *gedp, int argc, const char *argv[]);
int ged_annotate_core(struct ged *gedp, int argc, const char *argv[]);
int ged_in_core(struct ged *gedp, int argc, const char *argv[]);
int ged_lint_core(struct ged *gedp, int argc, const char *argv[]);

/// The path of a source file from src/libgeocmd/ on (the whole path when it lies elsewhere),
/// for the "Command name not provided" report.
const char *_ged_src_path(const char *file);

/// Writes the report of a missing command name into the result ("Command name not provided on
/// (file:line).") and returns GED_ERROR.
#define GED_CMD_NAME_MISSING(gedp)                                                      \
    (zu_vls_printf((gedp)->ged_result, "Command name not provided on (%s:%d).",         \
                   _ged_src_path(__FILE__), __LINE__),                                  \
     GED_ERROR)
