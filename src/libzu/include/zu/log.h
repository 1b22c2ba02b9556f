#pragma once
// Logging: indented printf-style messages to standard error or to the registered log hooks.

#include <stdio.h>
#include <zu/export.h>
#include <zu/hook.h>

struct zu_vls;

ZU_EXTERN_C_BEGIN

// Formats a message, indents it, and hands it to the log hooks or writes it to stderr; returns
// the length of the formatted text (0 for a null or empty format).
ZU_EXPORT int zu_log(const char *fmt, ...);

// As zu_log, but writes to `fp` when no log hook is registered; returns the formatted length.
ZU_EXPORT int zu_flog(FILE *fp, const char *fmt, ...);

// Logs one character; a newline is followed by one space per indentation level.
ZU_EXPORT void zu_putchar(int c);

// Changes the indentation level by `i`, never below 0.
ZU_EXPORT void zu_log_indent_delta(int i);

// Appends as many spaces as the current indentation level to `v`.
ZU_EXPORT void zu_log_indent_vls(struct zu_vls *v);

// Appends a log hook; while any is registered, log output goes to the hooks instead of stderr.
ZU_EXPORT void zu_log_add_hook(zu_hook_t func, void *clientdata);

// Removes the first log hook whose function and client data both match.
ZU_EXPORT void zu_log_delete_hook(zu_hook_t func, void *clientdata);

// Appends every log hook, in order, to `save_hlp`.
ZU_EXPORT void zu_log_hook_save_all(struct zu_hook_list *save_hlp);

// Removes every log hook.
ZU_EXPORT void zu_log_hook_delete_all(void);

// Replaces the log hooks by those of `restore_hlp`.
ZU_EXPORT void zu_log_hook_restore_all(const struct zu_hook_list *restore_hlp);

// Switches `fp` to line buffering (no effect for a null stream).
ZU_EXPORT void zu_setlinebuf(FILE *fp);

// The utility library's version banner, rebuilt in a static buffer on every call.
ZU_EXPORT const char *zu_version(void);

ZU_EXTERN_C_END
