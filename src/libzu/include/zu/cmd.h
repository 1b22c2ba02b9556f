#pragma once
// Command tables: running the entry named by one element of an argument vector.

#include <zu/export.h>

ZU_EXTERN_C_BEGIN

// One command of a table; a null command ends the table.
struct zu_cmdtab {
    const char *command;                                     // the command name
    int (*handler)(void *data, int argc, const char **argv);  // run with the whole vector
};
typedef struct zu_cmdtab zu_cmdtab;

// 0 when some entry of table is named name, else 1 (also for a null argument).
ZU_EXPORT int zu_cmd_valid(const struct zu_cmdtab *table, const char *name);

// Runs the entry named by argv[index] with data, argc and argv, storing its result through result
// when that is not null; 0 when an entry ran, 1 otherwise (an unknown name is logged).
ZU_EXPORT int zu_cmd(const struct zu_cmdtab *table, int argc, const char **argv, int index,
                     void *data, int *result);

ZU_EXTERN_C_END
