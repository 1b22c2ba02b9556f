#pragma once
// Environment variables with limits, the memory query, the choice of a text editor, and a
// microsecond clock.

#include <stddef.h>
#include <stdint.h>
#include <zu/export.h>

struct zu_ptbl;

ZU_EXTERN_C_BEGIN

// zu_mem type: total memory.
#define ZU_MEM_TOTAL 0
// zu_mem type: available memory.
#define ZU_MEM_AVAIL 1
// zu_mem type: page size.
#define ZU_MEM_PAGE_SIZE 2

// zu_editor mode: any editor.
#define ZU_EDITOR_ANY 0
// zu_editor mode: a console editor.
#define ZU_EDITOR_CONSOLE 1
// zu_editor mode: a graphical editor.
#define ZU_EDITOR_GUI 2

// setenv with limits: 22 for a null name or value, 12 for one of 2048 characters or more.
ZU_EXPORT int zu_setenv(const char *name, const char *value, int overwrite);

// The memory query: -1, or 0 with a size of 0 when "ZU_MEM_NOCHECK" is set.
ZU_EXPORT long zu_mem(int type, size_t *sz);

// Chooses an editor for mode from the environment, the candidates and the built-in lists; its
// path in a static buffer (options, when given, receives the options it needs), or null.
ZU_EXPORT const char *zu_editor(struct zu_ptbl *options, int mode, int check_for_cnt,
                                const char **check_for_editors);

// Wall-clock time in microseconds.
ZU_EXPORT int64_t zu_gettime(void);

ZU_EXTERN_C_END
