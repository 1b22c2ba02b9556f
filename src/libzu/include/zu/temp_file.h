#pragma once
// Temporary files: private scratch files deleted at normal exit, and short per-thread unique names.

#include <stddef.h>
#include <stdio.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

/// Creates, opens ("wb+") and records a new mode-0600 file in the temporary directory, deleted at
/// exit; copies its path into fname (capacity fnamelen) when given. Null on failure.
ZU_EXPORT FILE *zu_temp_file(char *fname, size_t fnamelen);

/// Builds "prefix_pid_thread" (prefix from buf when non-empty, else "Zarvik"); returns buf when
/// buflen is not 0, else a static buffer that the next call overwrites.
ZU_EXPORT char *zu_temp_file_name(char *buf, size_t buflen);

ZU_EXTERN_C_END
