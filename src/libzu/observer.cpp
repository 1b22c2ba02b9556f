// Observer lists and their attach, detach and show sub-commands.

#include <string.h>
#include <zu/cmd.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/observer.h>
#include <zu/vls.h>

namespace {

// Capacity starts here and doubles when full: 8, 16, 32.
constexpr size_t kFirstCapacity = 8;

const char *or_empty(const char *s) {
    return s ? s : "";
}

// Index of the entry named `name`, or list->size when there is none.
size_t find(const struct zu_observer_list *list, const char *name) {
    // A null name is searched as "", which is also how attach stores it.
    name = or_empty(name);
    for (size_t i = 0; i < list->size; i++) {
        if (strcmp(zu_vls_cstr(&list->observers[i].observer_name), name) == 0) return i;
    }
    return list->size;
}

// argv[0] is the sub-command word, so argc 2 means a name alone and argc 3 a name with a command.
// Attaching a known name updates its entry instead of adding one, which keeps names unique and
// lets detach stop at the first match.
int observer_attach(void *data, int argc, const char **argv) {
    auto *list = static_cast<struct zu_observer_list *>(data);
    if (argc < 2 || argc > 3) {
        zu_log("ERROR: expecting only three arguments\n");
        return 1;
    }
    const size_t i = find(list, argv[1]);
    if (i < list->size) {
        struct zu_observer *op = &list->observers[i];
        if (argc == 2) {
            // An empty command makes zu_observer_notify fall back to its default "update" text.
            zu_vls_trunc(&op->notify_cmd, 0);
        } else if (argv[2]) {
            zu_vls_strcpy(&op->notify_cmd, argv[2]);
        }
        return 0;
    }

    // Growth comes before taking the address of the new slot, because reallocation may move the
    // array.
    if (list->size == list->capacity) {
        const size_t cap = list->capacity ? 2 * list->capacity : kFirstCapacity;
        list->observers = static_cast<struct zu_observer *>(
            zu_realloc(list->observers, cap * sizeof(struct zu_observer), "observers"));
        list->capacity = cap;
    }
    struct zu_observer *op = &list->observers[list->size++];
    // The slot may be raw memory from the reallocation or a leftover of a detached entry, so both
    // strings are initialised before anything is copied into them.
    zu_vls_init(&op->observer_name);
    zu_vls_init(&op->notify_cmd);
    zu_vls_strcpy(&op->observer_name, or_empty(argv[1]));
    if (argc == 3 && argv[2]) zu_vls_strcpy(&op->notify_cmd, argv[2]);
    return 0;
}

int observer_detach(void *data, int argc, const char **argv) {
    auto *list = static_cast<struct zu_observer_list *>(data);
    if (argc != 2) {
        zu_log("ERROR: expecting two arguments\n");
        return 1;
    }
    const size_t i = find(list, argv[1]);
    if (i == list->size) {
        zu_log("detach: %s not found", or_empty(argv[1]));
        return 1;
    }
    // The strings are released first, because the move below overwrites the only record of them.
    zu_vls_free(&list->observers[i].observer_name);
    zu_vls_free(&list->observers[i].notify_cmd);
    // Move the later entries down, keeping their order.
    memmove(&list->observers[i], &list->observers[i + 1],
            (list->size - i - 1) * sizeof(struct zu_observer));
    // After the move the last slot still duplicates its neighbour's bytes; shrinking the size
    // leaves one owner for those strings.
    list->size--;
    return 0;
}

int observer_show(void *data, int argc, const char ** /*argv*/) {
    auto *list = static_cast<struct zu_observer_list *>(data);
    if (argc != 1) {
        zu_log("ERROR: expecting only one argument\n");
        return 1;
    }
    for (size_t i = 0; i < list->size; i++) {
        zu_log("%s - %s\n", zu_vls_cstr(&list->observers[i].observer_name),
               zu_vls_cstr(&list->observers[i].notify_cmd));
    }
    return 0;
}

const struct zu_cmdtab kObserverCmds[] = {
    {"attach", observer_attach},
    {"detach", observer_detach},
    {"show", observer_show},
    {nullptr, nullptr},
};

}  // namespace

int zu_observer_cmd(struct zu_observer_list *list, int argc, const char **argv) {
    int result = 0;
    // A zero from zu_cmd is taken to mean that a sub-command ran, and its own status is then in
    // result. Any other value is reported as an unknown command.
    if (zu_cmd(kObserverCmds, argc, argv, 0, list, &result) == 0) return result;
    zu_log("ERROR: '%s' command not found\n", (argc > 0 && argv) ? or_empty(argv[0]) : "");
    return 1;
}

void zu_observer_notify(void *context, struct zu_observer_list *list, const char *self,
                        zu_observer_eval_t cmd_eval) {
    struct zu_vls cmd = ZU_VLS_EMPTY;
    for (size_t i = 0; i < list->size; i++) {
        const struct zu_observer *op = &list->observers[i];
        // For an observer "view" without a command and self "obj", the text becomes "view update
        // obj".
        if (zu_vls_strlen(&op->notify_cmd) > 0) {
            zu_vls_strcpy(&cmd, zu_vls_cstr(&op->notify_cmd));
        } else {
            zu_vls_sprintf(&cmd, "%s update %s", zu_vls_cstr(&op->observer_name), or_empty(self));
        }
        // The evaluator's result is dropped, so a failing command does not keep later observers
        // from being notified. With a null evaluator the texts are built but nothing runs.
        if (cmd_eval) (void)cmd_eval(context, zu_vls_cstr(&cmd));
    }
    zu_vls_free(&cmd);
}

void zu_observer_free(struct zu_observer_list *list) {
    for (size_t i = 0; i < list->size; i++) {
        zu_vls_free(&list->observers[i].observer_name);
        zu_vls_free(&list->observers[i].notify_cmd);
    }
    zu_free(list->observers, "freeing observers");
    // Clearing all three fields leaves a valid empty list, which attach can fill again from the
    // first capacity.
    list->observers = nullptr;
    list->size = 0;
    list->capacity = 0;
}
