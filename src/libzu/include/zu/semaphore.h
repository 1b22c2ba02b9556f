#pragma once
// Named semaphores: numbered, non-recursive mutual-exclusion locks registered by name.

#include <stdint.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

/// Semaphore for general shared state of the libraries above.
ZU_EXPORT extern int ZU_SEM_GENERAL;
/// Semaphore for stdio and other C library calls that are not thread-safe, and console output.
ZU_EXPORT extern int ZU_SEM_SYSCALL;
/// Semaphore for the mapped-file cache.
ZU_EXPORT extern int ZU_SEM_MAPPEDFILE;

// The five below are internal to the utility library (not exported).
/// Semaphore for the parallel executor's thread table.
extern int ZU_SEM_THREAD;
/// Semaphore for the labelled allocator and its counters.
extern int ZU_SEM_MALLOC;
/// Semaphore for time-stamp conversion.
extern int ZU_SEM_DATETIME;
/// Semaphore for the record of the initial working directory.
extern int ZU_SEM_DIR;
/// Semaphore for the log hook list.
extern int ZU_SEM_LOG_HOOK;

/// Registers a name (null is the empty name) and returns its semaphore number, at least 1.
ZU_EXPORT int zu_semaphore_register(const char *name);

/// Makes table entries 0 to n - 1 ready (0 counts as 1); more than 1024 exits with status 2.
ZU_EXPORT void zu_semaphore_init(uint32_t nsema);

/// Takes semaphore i, growing the table as needed; returns holding the lock.
ZU_EXPORT void zu_semaphore_acquire(int i);

/// Releases semaphore i.
ZU_EXPORT void zu_semaphore_release(int i);

/// Destroys every lock and empties the name registry.
ZU_EXPORT void zu_semaphore_free(void);

ZU_EXTERN_C_END
