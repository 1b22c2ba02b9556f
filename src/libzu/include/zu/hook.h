#pragma once
// Growable lists of callbacks with client data (the bomb hooks and the log hooks are two of them).

#include <stddef.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

// A hook callback, called as function(client data, data); its result is never read.
typedef int (*zu_hook_t)(void *client_data, void *data);

// One slot of a hook list: the callback and the client data handed back to it.
struct zu_hook {
    zu_hook_t function;
    void *client_data;
};
typedef struct zu_hook zu_hook;

// A list of hooks in the order they were added; an all-zero list is a valid empty list.
struct zu_hook_list {
    size_t size;
    size_t capacity;
    struct zu_hook *hooks;
};
typedef struct zu_hook_list zu_hook_list;

// Sets the list to empty without freeing anything; a null list is fatal.
ZU_EXPORT void zu_hook_list_init(struct zu_hook_list *hlp);

// Appends one hook to the list; a null list is ignored.
ZU_EXPORT void zu_hook_add(struct zu_hook_list *hlp, zu_hook_t func, void *clientdata);

// Removes the first hook whose function and client data both match.
ZU_EXPORT void zu_hook_delete(struct zu_hook_list *hlp, zu_hook_t func, void *clientdata);

// Calls every hook with a non-null function, in list order, as function(client data, data).
ZU_EXPORT void zu_hook_call(struct zu_hook_list *hlp, void *data);

// Appends every hook of `source`, in order, to `destination` (which is not emptied first).
ZU_EXPORT void zu_hook_save_all(const struct zu_hook_list *source,
                                struct zu_hook_list *destination);

// Frees the list's slots and leaves it empty.
ZU_EXPORT void zu_hook_delete_all(struct zu_hook_list *hlp);

// Replaces the hooks of the list by those of `source`, in order; a null source leaves it empty.
ZU_EXPORT void zu_hook_restore_all(struct zu_hook_list *hlp, const struct zu_hook_list *source);

ZU_EXTERN_C_END
