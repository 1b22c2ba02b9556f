#pragma once
// Mapped files: shared, use-counted, read-only images of whole files, cached per path and tag.

#include <stddef.h>
#include <stdint.h>
#include <time.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

/// One cached image of a file; it keeps its address until zu_free_mapped_files releases it.
struct zu_mapped_file {
    char *name;       // the path the file was opened by (own copy)
    void *buf;        // the file's bytes
    size_t buflen;    // length of buf, the file's size when it was opened
    int is_mapped;    // 1 for a read-only private mapping, 0 for a heap copy with a NUL after it
    char *appl;       // application tag of the first open (own copy), or null
    void *apbuf;      // the application's parsed form; set, used and freed by the application
    size_t apbuflen;  // length of apbuf, kept by the application
    time_t modtime;   // the file's modification time in seconds when it was opened
    int32_t uses;     // number of current users
};
typedef struct zu_mapped_file zu_mapped_file;

/// Returns the cached image of the file for the tag (null as empty) with its use count raised,
/// reading it anew when it changed on disk; null when it cannot be opened or is empty.
ZU_EXPORT struct zu_mapped_file *zu_open_mapped_file(const char *name, const char *appl);

/// A new image of the file open on `fd` (which stays open and the caller's), recorded under
/// `name` and the tag with one use; no cached image is reused, since a path does not tell which
/// file a descriptor holds. Null when the file cannot be examined or read, or is empty.
ZU_EXPORT struct zu_mapped_file *zu_open_mapped_file_fd(int fd, const char *name, const char *appl);

/// zu_open_mapped_file on each directory of the null-terminated search path joined with name.
ZU_EXPORT struct zu_mapped_file *zu_open_mapped_file_with_path(char *const *pathp, const char *name,
                                                               const char *appl);

/// Lowers the record's use count; the image stays cached. Returns 0.
ZU_EXPORT int zu_close_mapped_file(struct zu_mapped_file *mp);

/// Releases every cached image that nobody uses. Returns 0.
ZU_EXPORT int zu_free_mapped_files(int verbose);

/// Logs one record with a title; a null record logs nothing.
ZU_EXPORT void zu_pr_mapped_file(const char *title, const struct zu_mapped_file *mp);

ZU_EXTERN_C_END
