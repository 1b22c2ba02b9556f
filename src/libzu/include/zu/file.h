#pragma once
// A portable layer over the file system: tests on paths, deletion, directory creation, clearing
// and listing, and full-count reads.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/types.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

// fchmod of the descriptor; its result.
ZU_EXPORT int zu_fchmod(int fd, unsigned long mode);

// fseek with a 64-bit offset; its result.
ZU_EXPORT int zu_fseek(FILE *stream, int64_t offset, int whence);

// lseek with a 64-bit offset; the new offset or -1.
ZU_EXPORT int64_t zu_lseek(int fd, int64_t offset, int whence);

// ftell with a 64-bit result.
ZU_EXPORT int64_t zu_ftell(FILE *stream);

// The name of the null device, "/dev/null".
ZU_EXPORT const char *zu_file_null(void);

// Reads until n bytes arrived or end of file; the count read, or the negative result of read.
ZU_EXPORT int64_t zu_mread(int fd, void *buf, size_t n);

// 1 when path exists ("-" is standard input); fd, when given, receives a read-only descriptor.
ZU_EXPORT int zu_file_exists(const char *path, int *fd);

// Size in bytes of an existing file, or -1 (also for a size that does not fit 32 bits).
ZU_EXPORT int zu_file_size(const char *path);

// 1 when both paths name the same file.
ZU_EXPORT int zu_file_same(const char *fn1, const char *fn2);

// 1 when the effective user may read the path.
ZU_EXPORT int zu_file_readable(const char *path);

// 1 when the effective user may write the path.
ZU_EXPORT int zu_file_writable(const char *path);

// 1 when the effective user may execute (search) the path.
ZU_EXPORT int zu_file_executable(const char *path);

// 1 when the path, following symbolic links, is a directory.
ZU_EXPORT int zu_file_directory(const char *path);

// 1 when the path itself is a symbolic link.
ZU_EXPORT int zu_file_symbolic(const char *path);

// Removes the path (retrying once with owner permissions added); 1 when it is gone afterwards.
ZU_EXPORT int zu_file_delete(const char *path);

// Creates the directory and every missing parent; 1 when it exists afterwards.
ZU_EXPORT int zu_mkdir(const char *path);

// Deletes the path, emptying a directory first without following symbolic links.
ZU_EXPORT int zu_dirclear(const char *path);

// Number of entries of dir whose names match pattern; *files, when given, gets them sorted.
ZU_EXPORT size_t zu_file_list(const char *dir, const char *pattern, char ***files);

ZU_EXTERN_C_END
