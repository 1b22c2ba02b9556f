#pragma once
// The command registry: names to command functions, the static commands and their aliases,
// command plug-ins and their manifests, registry messages, name queries, column output and the
// library's version banner.

#include <stddef.h>
#include <stdint.h>
#include <geocmd/defines.h>

struct zu_vls;

ZU_EXTERN_C_BEGIN

/// One command of a plug-in manifest; an entry with a null name or function is skipped.
struct ged_plugin_cmd {
    const char *name;
    ged_cmd_func func;
};
typedef struct ged_plugin_cmd ged_plugin_cmd;

/// What a command plug-in exports through ged_plugin_info(); 40 bytes on a 64-bit platform.
struct ged_plugin_manifest {
    const char *name;                   ///< the plug-in's name, 1 to 1024 characters
    uint32_t version;                   ///< the plug-in's own version
    uint32_t cmd_count;                 ///< entries in cmds, at most 8192
    const struct ged_plugin_cmd *cmds;  ///< the commands; not null when cmd_count > 0
    uint64_t abi_version;               ///< layout version; its low 32 bits must be 1
    uint64_t struct_size;               ///< sizeof the record, 40 to 65536
};
typedef struct ged_plugin_manifest ged_plugin_manifest;

/// The layout version of ged_plugin_manifest that this library reads.
#define GED_PLUGIN_ABI_VERSION 1
/// The symbol a command plug-in exports: const struct ged_plugin_manifest *ged_plugin_info(void).
#define GED_PLUGIN_INFO_SYMBOL "ged_plugin_info"
/// Type of the exported manifest function.
typedef const struct ged_plugin_manifest *(*ged_plugin_info_func)(void);

/// Message function of the registry: level 0 information, 1 warning, 2 error.
typedef void (*zu_plugin_log_func)(int level, const char *msg);
/// Path policy of the plug-in loader: nonzero allows the path.
typedef int (*zu_plugin_path_allow_func)(const char *path);
/// Visitor of zu_plugin_cmd_foreach; a nonzero return stops the walk.
typedef int (*zu_plugin_cmd_visit_func)(const char *name, ged_cmd_func func, void *data);

// ---- Registry (names are trimmed of leading and trailing white space) ----

/// 0 registered, 1 already registered (the first stays), -1 null or empty name or null function.
GED_EXPORT int zu_plugin_cmd_register(const char *name, ged_cmd_func func);
/// 1 when the name is registered, else 0.
GED_EXPORT int zu_plugin_cmd_exists(const char *name);
/// The function registered under the name, or null.
GED_EXPORT ged_cmd_func zu_plugin_cmd_get(const char *name);
/// Number of registered names.
GED_EXPORT size_t zu_plugin_cmd_count(void);
/// Calls the visitor for every registered pair in ascending name order, without the lock held.
GED_EXPORT void zu_plugin_cmd_foreach(zu_plugin_cmd_visit_func visit, void *data);
/// Does nothing; 0.
GED_EXPORT int zu_plugin_init(void);

// ---- Messages ----

/// Sets the message function; null unsets it (messages are then queued).
GED_EXPORT void zu_plugin_set_logger(zu_plugin_log_func logger);
/// Formats a message (at most 2047 characters) for the message function or the queue.
GED_EXPORT void zu_plugin_logf(int level, const char *fmt, ...)
    __attribute__((format(printf, 2, 3)));
/// Empties the queue, handing every queued message in order to the function; 0.
GED_EXPORT int zu_plugin_flush_logs(zu_plugin_log_func logger);

// ---- Plug-ins ----

/// Sets the path policy of the loader; null restores the default policy.
GED_EXPORT void zu_plugin_set_path_allow(zu_plugin_path_allow_func allow);
/// Loads a plug-in: the number of commands newly registered, or -1 on failure.
GED_EXPORT int zu_plugin_load(const char *path);
/// Number of plug-in libraries kept loaded.
GED_EXPORT size_t zu_plugin_loaded_modules_count(void);
/// Closes every kept plug-in (last loaded first) and empties the registry for good.
GED_EXPORT void zu_plugin_shutdown(void);

// ---- Library entry points (each runs the one-time registration first) ----

/// All registry and loader messages since the registration began, one per line.
GED_EXPORT const char *ged_init_msgs(void);
/// 1 when the name is registered, else 0.
GED_EXPORT int ged_cmd_exists(const char *name);
/// 1 when both names are registered and run the same function, else 0.
GED_EXPORT int ged_cmd_same(const char *cmd1, const char *cmd2);
/// The smallest edit distance between text and a registered name, that name in *closest; -1
/// for null arguments or an empty registry.
GED_EXPORT int ged_cmd_lookup(const char **closest, const char *text);
/// A new array of copies of the registered names without the aliases, in name order, and its
/// length (no terminating null); 0 when names_out is null.
GED_EXPORT int ged_cmd_list(char ***names_out);
/// Appends a name to column output (five columns of 16 characters).
GED_EXPORT void vls_col_item(struct zu_vls *str, const char *cp);
/// Ends the current line of column output.
GED_EXPORT void vls_col_eol(struct zu_vls *str);
/// The library's version banner.
GED_EXPORT const char *ged_version(void);

ZU_EXTERN_C_END
