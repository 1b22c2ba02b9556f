#pragma once
// Shell-style pattern matching, globbing, and the splitting of path text into its parts.

#include <stdint.h>
#include <zu/export.h>

struct zu_vls;

ZU_EXTERN_C_BEGIN

// zu_path_match flag: a backslash is an ordinary character.
#define ZU_MATCH_NOESCAPE 0x01
// zu_path_match flag: a '/' in the string is matched only by a '/' in the pattern.
#define ZU_MATCH_PATHNAME 0x02
// zu_path_match flag: a leading period (of every segment with ZU_MATCH_PATHNAME) needs a literal one.
#define ZU_MATCH_PERIOD 0x04
// zu_path_match flag: the pattern may match a leading part of the string followed by a '/'.
#define ZU_MATCH_LEADING_DIR 0x08
// zu_path_match flag: letters compare without regard to case.
#define ZU_MATCH_CASEFOLD 0x10
// zu_path_match result for a string that does not match.
#define ZU_MATCH_NOMATCH 1

// zu_glob flag: keep the paths already in the context and add behind them.
#define ZU_GLOB_APPEND 0x0001
// zu_glob flag: leave the paths in the order found.
#define ZU_GLOB_NOSORT 0x0020
// zu_glob flag: a backslash is an ordinary character.
#define ZU_GLOB_NOESCAPE 0x2000
// zu_glob result when the error hook asked to stop.
#define ZU_GLOB_ABORTED (-2)

// What a glob stat hook reports about an existing path.
struct zu_glob_stat {
    int64_t size;  // size in bytes
    int is_dir;    // nonzero for a directory
};

// The record a glob readdir hook writes the next entry's name into.
struct zu_glob_dirent {
    struct zu_vls *name;  // receives the entry name
};

struct zu_glob_impl;

// Expansion state and optional directory-access hooks of zu_glob.
struct zu_glob_context {
    int32_t path_count;    // number of paths in paths
    int32_t match_count;   // paths added since the context was last cleared
    struct zu_vls **paths; // matched paths followed by a null pointer; null while empty
    void *(*opendir_hook)(const char *path, void *hook_data);
    int (*readdir_hook)(struct zu_glob_dirent *entry, void *handle);
    int (*closedir_hook)(void *handle);
    int (*stat_hook)(const char *path, struct zu_glob_stat *st, void *hook_data);
    int (*lstat_hook)(const char *path, struct zu_glob_stat *st, void *hook_data);
    int (*error_hook)(const char *path, int errnum, void *hook_data);
    void *hook_data;         // handed to the hooks that take it
    struct zu_glob_impl *i;  // private to the library
};
typedef struct zu_glob_context zu_glob_context;

// Returns 0 when string matches the shell pattern under flags, else ZU_MATCH_NOMATCH.
ZU_EXPORT int zu_path_match(const char *pattern, const char *string, int flags);

// Returns a new, zeroed glob context.
ZU_EXPORT struct zu_glob_context *zu_glob_ctx_create(void);

// Frees the context with all its paths; a null context is ignored.
ZU_EXPORT void zu_glob_ctx_destroy(struct zu_glob_context *ctx);

// Expands pattern into the existing paths that match it; 0, 1 for bad arguments, or ZU_GLOB_ABORTED.
ZU_EXPORT int zu_glob(const char *pattern, int flags, struct zu_glob_context *ctx);

// zu_path_component kind: the directory part.
#define ZU_PATH_COMPONENT_DIR 0
// zu_path_component kind: the last component.
#define ZU_PATH_COMPONENT_BASE 1
// zu_path_component kind: the last component without its extension.
#define ZU_PATH_COMPONENT_CORE 2
// zu_path_component kind: the extension of the last component, without the dot.
#define ZU_PATH_COMPONENT_EXT 3
// zu_path_component kind: the whole path without its extension.
#define ZU_PATH_COMPONENT_NOEXT 4

// Returns a new allocation (freed with zu_free) holding the directory part of path.
ZU_EXPORT char *zu_path_dirname(const char *path);

// Writes the last component of path into buf, or a new allocation when buf is null; returns it.
ZU_EXPORT char *zu_path_basename(const char *path, char *buf);

// Writes the asked-for part of path into vls (which may be null); 1 when that part exists.
ZU_EXPORT int zu_path_component(struct zu_vls *vls, const char *path, int kind);

// Returns a new null-terminated vector of the non-empty components of path and their number.
ZU_EXPORT char **zu_path_to_argv(const char *path, int *count);

// Returns the normalised absolute form of path in a static buffer, or null.
ZU_EXPORT const char *zu_path_normalize(const char *path);

ZU_EXTERN_C_END
