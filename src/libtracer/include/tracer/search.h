#pragma once
// Searching a database with a find-like expression: primaries such as -name, -type and -attr test
// the objects reached along paths from the top-level objects, operators combine them.

#include <tracer/export.h>

struct db_i;
struct directory;
struct zu_ptbl;

ZU_EXTERN_C_BEGIN

/// Search flags.
#define DB_SEARCH_NO_TREES 0x1        ///< test each start object alone; results are entries
#define DB_SEARCH_INCLUDE_HIDDEN 0x2  ///< hidden objects take part
#define DB_SEARCH_UNIQUE_OBJECTS 0x4  ///< -print adds each directory entry once, not paths
#define DB_SEARCH_SILENT 0x8          ///< no message for unknown options or missing arguments

/// Callback of -exec for db_search: (word count, words, client pointer 1, client pointer 2);
/// its value is the primary's value.
///
/// The words are built from the expression and may hold object names taken from the database:
/// a word that held "{}" stays exactly one word, whatever the name contains (blanks, ';', quotes,
/// "$("). A callback must therefore run argv directly (posix_spawn, execvp) or look the command
/// up in a command table of its own, and never hand the words to a shell (sh -c, system()).
/// The library itself never starts a process.
typedef int (*db_search_exec_t)(int argc, const char **argv, void *client1, void *client2);

/// Callback of -exec for db_search_old: (word count, words, the context's data); the same rule
/// about shells holds.
typedef int (*db_search_old_exec_t)(int argc, const char **argv, void *data);

/// The exec binding of the older search engine.
struct db_search_context {
    db_search_old_exec_t _e_callback;  ///< exec callback, or null
    void *_e_userdata;                 ///< passed to the callback
};

/// Runs expr over dbip from the first start_count entries of start (or from db_ls when start is
/// null); adds what -print selects to results (may be null) and returns the number of matching
/// paths, -1 when the expression does not parse, -2 for a null database.
RT_EXPORT int db_search(struct zu_ptbl *results, int flags, const char *expr, int start_count,
                        struct directory **start, struct db_i *dbip, db_search_exec_t callback,
                        void *client1, void *client2);

/// The older engine: the same language and results, always over the full table of paths, with
/// the exec callback of ctx (may be null).
RT_EXPORT int db_search_old(struct zu_ptbl *results, int flags, const char *expr, int start_count,
                            struct directory **start, struct db_i *dbip,
                            struct db_search_context *ctx);

/// Frees the paths that a search stored in results and the table's array; other entries stay.
RT_EXPORT void db_search_free(struct zu_ptbl *results);

/// A new search context with no callback and no data.
RT_EXPORT struct db_search_context *db_search_context_create(void);
/// Frees a context (null is ignored).
RT_EXPORT void db_search_context_destroy(struct db_search_context *ctx);
/// Sets the context's exec callback.
RT_EXPORT void db_search_register_exec(struct db_search_context *ctx, db_search_old_exec_t cb);
/// Sets the context's client data.
RT_EXPORT void db_search_register_data(struct db_search_context *ctx, void *data);

ZU_EXTERN_C_END
