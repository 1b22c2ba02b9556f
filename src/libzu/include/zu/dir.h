#pragma once
// Installation, user and working directories, the program's name and path, and command lookup.

#include <stddef.h>
#include <stdint.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

// Directory keys, passed to zu_dir in place of a path piece.
// The current working directory.
#define ZU_DIR_CURR ((const char *)(uintptr_t)1)
// The initial working directory.
#define ZU_DIR_INIT ((const char *)(uintptr_t)2)
// The installation's "bin" directory.
#define ZU_DIR_BIN ((const char *)(uintptr_t)3)
// The installation's "lib" directory.
#define ZU_DIR_LIB ((const char *)(uintptr_t)4)
// The installation's "libexec" directory (plug-ins).
#define ZU_DIR_LIBEXEC ((const char *)(uintptr_t)5)
// The installation's "include" directory.
#define ZU_DIR_INCLUDE ((const char *)(uintptr_t)6)
// The installation's "share" directory.
#define ZU_DIR_DATA ((const char *)(uintptr_t)7)
// The installation's "share/doc" directory.
#define ZU_DIR_DOC ((const char *)(uintptr_t)8)
// The installation's "share/man" directory.
#define ZU_DIR_MAN ((const char *)(uintptr_t)9)
// The user's temporary directory.
#define ZU_DIR_TEMP ((const char *)(uintptr_t)10)
// The user's home directory.
#define ZU_DIR_HOME ((const char *)(uintptr_t)11)
// The user's cache directory for the system.
#define ZU_DIR_CACHE ((const char *)(uintptr_t)12)
// The user's configuration directory.
#define ZU_DIR_CONFIG ((const char *)(uintptr_t)13)
// The executable file-name suffix (empty here), appended without a separator.
#define ZU_DIR_EXT ((const char *)(uintptr_t)14)
// The shared-library file-name suffix ".so", appended without a separator.
#define ZU_DIR_LIBEXT ((const char *)(uintptr_t)15)

// Joins directory keys and path pieces (ended by a null pointer) into one path, returned in
// result (len > 0) or in a static buffer (len 0, or an empty path).
ZU_EXPORT char *zu_dir(char *result, size_t len, ...);

// Copies the current working directory into buf (size bytes), or a new 1024-byte allocation
// (freed with zu_free) when buf is null; returns it.
ZU_EXPORT char *zu_getcwd(char *buf, size_t size);

// Copies the process's initial working directory into `buf` (at most `size` - 1 characters),
// or into a new 1024-byte allocation (freed with zu_free) when `buf` is null; returns it.
ZU_EXPORT char *zu_getiwd(char *buf, size_t size);

// Writes the host name into buf of size bytes; 0, or -1 when no name was found.
ZU_EXPORT int zu_gethostname(char *buf, size_t size);

// Records the program name (null clears it).
ZU_EXPORT void zu_setprogname(const char *name);

// The program name without directories, in a static buffer.
ZU_EXPORT const char *zu_getprogname(void);

// The running program's full path, in a static buffer.
ZU_EXPORT const char *zu_argv0_full_path(void);

// Full path of a command found on PATH (or the system's default path), in a static buffer; or null.
ZU_EXPORT const char *zu_which(const char *cmd);

// Full path of a command found on the search path, in a static buffer; or null.
ZU_EXPORT const char *zu_whereis(const char *cmd);

// Canonical absolute form of path in buf (1024 bytes) or a new allocation; the input when unresolvable.
ZU_EXPORT char *zu_file_realpath(const char *path, char *buf);

ZU_EXTERN_C_END
