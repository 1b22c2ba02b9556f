#pragma once
// Observer lists: named parties notified by a command text when an object changes.

#include <stddef.h>
#include <zu/export.h>
#include <zu/vls.h>

ZU_EXTERN_C_BEGIN

/// One observer: its name, unique in its list, and the text evaluated on notification.
struct zu_observer {
    struct zu_vls observer_name; /* the observer's name */
    struct zu_vls notify_cmd;    /* the command to evaluate; empty for "<name> update <object>" */
};

/// A caller-owned list of observers; starts zeroed.
struct zu_observer_list {
    size_t size;                   /* number of entries */
    size_t capacity;               /* number of allocated entries */
    struct zu_observer *observers; /* the entries, allocated by the library */
};

/// Evaluation callback of zu_observer_notify: (context, command text); its result is unused.
typedef int (*zu_observer_eval_t)(void *context, const char *cmd);

/// Runs the "attach", "detach" or "show" sub-command named by argv[0]; 0 on success, 1 on error.
ZU_EXPORT int zu_observer_cmd(struct zu_observer_list *list, int argc, const char **argv);

/// Hands each observer's command (or "<name> update <object>") to `cmd_eval`, in list order.
ZU_EXPORT void zu_observer_notify(void *context, struct zu_observer_list *list, const char *self,
                                  zu_observer_eval_t cmd_eval);

/// Releases every entry and the entry array, leaving the list empty.
ZU_EXPORT void zu_observer_free(struct zu_observer_list *list);

ZU_EXTERN_C_END
