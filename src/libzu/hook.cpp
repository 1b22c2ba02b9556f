// Growable lists of callbacks with client data.

#include <zu/bomb.h>
#include <zu/hook.h>
#include <zu/malloc.h>

void zu_hook_list_init(struct zu_hook_list *hlp) {
    if (!hlp) zu_bomb("zu_hook_list_init passed NULL pointer");
    hlp->size = 0;
    hlp->capacity = 0;
    hlp->hooks = nullptr;
}

void zu_hook_add(struct zu_hook_list *hlp, zu_hook_t func, void *clientdata) {
    if (!hlp) return;
    if (hlp->capacity == 0) {
        hlp->hooks = static_cast<zu_hook *>(zu_malloc(sizeof(zu_hook), "first hook"));
        hlp->capacity = 1;
        hlp->size = 0;
    } else if (hlp->size == hlp->capacity) {
        hlp->capacity *= 2;
        hlp->hooks = static_cast<zu_hook *>(
            zu_realloc(hlp->hooks, hlp->capacity * sizeof(zu_hook), "resize hooks"));
    }
    hlp->hooks[hlp->size].function = func;
    hlp->hooks[hlp->size].client_data = clientdata;
    hlp->size++;
}

void zu_hook_delete(struct zu_hook_list *hlp, zu_hook_t func, void *clientdata) {
    if (!hlp) return;
    for (size_t i = 0; i < hlp->size; ++i) {
        if (hlp->hooks[i].function != func || hlp->hooks[i].client_data != clientdata) continue;
        for (size_t j = i + 1; j < hlp->size; ++j) hlp->hooks[j - 1] = hlp->hooks[j];
        hlp->size--;
        hlp->hooks[hlp->size].function = nullptr;
        hlp->hooks[hlp->size].client_data = nullptr;
        return;
    }
}

void zu_hook_call(struct zu_hook_list *hlp, void *data) {
    if (!hlp) return;
    // Size and slots are read again after each call: a hook may add or remove hooks.
    for (size_t i = 0; i < hlp->size; ++i) {
        zu_hook h = hlp->hooks[i];
        if (h.function) h.function(h.client_data, data);
    }
}

void zu_hook_save_all(const struct zu_hook_list *source, struct zu_hook_list *destination) {
    if (!source || !destination || source->size == 0) return;
    const size_t n = source->size;  // the source may be the destination itself
    for (size_t i = 0; i < n; ++i) {
        zu_hook h = source->hooks[i];
        zu_hook_add(destination, h.function, h.client_data);
    }
}

void zu_hook_delete_all(struct zu_hook_list *hlp) {
    if (!hlp) return;
    if (hlp->hooks) zu_free(hlp->hooks, "free hooks");
    hlp->size = 0;
    hlp->capacity = 0;
    hlp->hooks = nullptr;
}

void zu_hook_restore_all(struct zu_hook_list *hlp, const struct zu_hook_list *source) {
    if (!hlp) return;
    zu_hook_delete_all(hlp);
    zu_hook_save_all(source, hlp);
}
