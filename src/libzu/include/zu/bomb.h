#pragma once
// Fatal errors: zu_bomb and its hooks, per-worker recovery, magic-number checks and assertions.

#include <setjmp.h>
#include <stdint.h>
#include <zu/export.h>
#include <zu/hook.h>
#include <zu/log.h>

// Largest number of workers that one parallel section runs.
#ifndef MAX_PSW
#define MAX_PSW 4096
#endif

// Bits of zu_debug.
#define ZU_DEBUG_COREDUMP 0x00000001  // zu_bomb aborts with a core dump instead of exiting
#define ZU_DEBUG_UNUSED_0 0x00000002
#define ZU_DEBUG_UNUSED_1 0x00000004
#define ZU_DEBUG_UNUSED_2 0x00000008
#define ZU_DEBUG_PARALLEL 0x00000010  // notices from the allocator, executor and cache
#define ZU_DEBUG_UNUSED_3 0x00000020
#define ZU_DEBUG_BACKTRACE 0x00000040  // backtraces on fatal signals
#define ZU_DEBUG_ATTACH 0x00000080     // attach a debugger on fatal signals
#define ZU_DEBUG_MATH 0x00000100
#define ZU_DEBUG_PTBL 0x00000200         // pointer-table tracing
#define ZU_DEBUG_AVS 0x00000400          // attribute/value set tracing
#define ZU_DEBUG_MAPPED_FILE 0x00000800  // mapped-file tracing
#define ZU_DEBUG_PATHS 0x00001000        // path and directory tracing
#define ZU_DEBUG_UNUSED_4 0x00002000
#define ZU_DEBUG_UNUSED_5 0x00004000
#define ZU_DEBUG_UNUSED_6 0x00008000
#define ZU_DEBUG_TABDATA 0x00010000
#define ZU_DEBUG_UNUSED_7 0x00020000
#define ZU_DEBUG_UNUSED_8 0x00040000
#define ZU_DEBUG_UNUSED_9 0x00080000

ZU_EXTERN_C_BEGIN

// The utility library's debug word (ZU_DEBUG_* bits); zero at start, set by the libraries above.
extern ZU_EXPORT int zu_debug;

// Per-worker recovery flags, indexed by zu_parallel_id(): non-zero makes zu_bomb jump back to
// the worker's zu_jmpbuf entry instead of ending the process.
// One entry more than MAX_PSW so that worker number MAX_PSW (workers count from 1) is in range.
extern ZU_EXPORT int zu_setjmp_valid[MAX_PSW + 1];

// Per-worker jump buffers that zu_bomb longjmps to (value 1) when the worker armed recovery.
extern ZU_EXPORT jmp_buf zu_jmpbuf[MAX_PSW + 1];

// Reports an unrecoverable error, runs the bomb hooks, then recovers or ends the process (12).
ZU_EXPORT ZU_NORETURN void zu_bomb(const char *str);

// Shows a printf-style message as zu_bomb does, runs the bomb hooks and exits with `status`.
ZU_EXPORT ZU_NORETURN void zu_exit(int status, const char *fmt, ...);

// Reports a failed magic-number check on `ptr` (expected `magic` of type `str`) and bombs.
ZU_EXPORT ZU_NORETURN void zu_badmagic(const void *ptr, uint32_t magic, const char *str,
                                       const char *file, int line);

// Appends a hook to the bomb hook list; it is called with the fatal message as its data.
ZU_EXPORT void zu_bomb_add_hook(zu_hook_t func, void *clientdata);

// Appends every bomb hook, in order, to `save_hlp`.
ZU_EXPORT void zu_bomb_save_all_hooks(struct zu_hook_list *save_hlp);

// Removes every bomb hook.
ZU_EXPORT void zu_bomb_delete_all_hooks(void);

// Replaces the bomb hooks by those of `restore_hlp`.
ZU_EXPORT void zu_bomb_restore_hooks(const struct zu_hook_list *restore_hlp);

ZU_EXTERN_C_END

#ifdef __cplusplus
#include <string.h>
#include <zu/parallel.h>

/// Runs fn() under the calling worker's recovery point; false when a fatal error inside jumped
/// back, after on_jump() ran. However fn() ends (return, jump back or exception), the caller's
/// own point is given back as it was, so that a later fatal error never jumps into this frame.
template <class F, class J>
inline bool zu_recovering(F &&fn, J &&on_jump) {
    const int id = zu_parallel_id();
    const int was_valid = zu_setjmp_valid[id];
    jmp_buf saved;
    memcpy(saved, zu_jmpbuf[id], sizeof(jmp_buf));
    volatile bool ok = true;
    if (setjmp(zu_jmpbuf[id]) == 0) {
        zu_setjmp_valid[id] = 1;
        try {
            fn();
        } catch (...) {
            zu_setjmp_valid[id] = was_valid;
            memcpy(zu_jmpbuf[id], saved, sizeof(jmp_buf));
            throw;
        }
    } else {
        on_jump();
        ok = false;
    }
    zu_setjmp_valid[id] = was_valid;
    memcpy(zu_jmpbuf[id], saved, sizeof(jmp_buf));
    return ok;
}

/// zu_recovering with nothing to do after a jump back.
template <class F>
inline bool zu_recovering(F &&fn) {
    return zu_recovering(static_cast<F &&>(fn), [] {});
}
#endif


// Ends through zu_badmagic unless `_ptr` is non-null, 8-byte aligned and starts with `_magic`.
#define ZU_CK_MAGIC(_ptr, _magic, _str)                                              \
    do {                                                                             \
        const void *zu_ck_ptr_ = (const void *)(_ptr);                               \
        if (!zu_ck_ptr_ || ((uintptr_t)zu_ck_ptr_ & 7) != 0 ||                       \
            *(const uint32_t *)zu_ck_ptr_ != (uint32_t)(_magic)) {                   \
            zu_badmagic(zu_ck_ptr_, (uint32_t)(_magic), (_str), __FILE__, __LINE__); \
        }                                                                            \
    } while (0)

// Logs the failed expression with its file and line, then bombs with "ZU_ASSERT FAILED\n".
#define ZU_ASSERT(_expr)                                                                       \
    do {                                                                                       \
        if (!(_expr)) {                                                                        \
            zu_log("ZU_ASSERT(%s) failure in file %s, line %d\n", #_expr, __FILE__, __LINE__); \
            zu_bomb("ZU_ASSERT FAILED\n");                                                     \
        }                                                                                      \
    } while (0)
