// The selection sets of a context: lookup-or-create by object name and set name, and their
// release with the context.

#include <cstring>

#include <geocmd/ged.h>
#include <geocmd/selections.h>
#include <zu/hash.h>
#include <zu/list.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include "ged_private.h"

namespace {

bool usable_name(const char *name) {
    // The hash table refuses an empty key, so an empty name could never be found again.
    return name && name[0] != '\0';
}

}  // namespace

extern "C" struct rt_object_selections *ged_get_object_selections(struct ged *gedp,
                                                                  const char *object_name) {
    if (!gedp || !usable_name(object_name)) return nullptr;
    // The table is made on the first call (ged_init leaves it null); ged_free releases it.
    if (!gedp->ged_selections) gedp->ged_selections = zu_hash_create(0);
    const size_t len = std::strlen(object_name);
    auto *obj = static_cast<struct rt_object_selections *>(
        zu_hash_get(gedp->ged_selections, object_name, len));
    if (obj) return obj;
    obj = static_cast<struct rt_object_selections *>(
        zu_calloc(1, sizeof(struct rt_object_selections), "rt_object_selections"));
    obj->sets = zu_hash_create(0);
    zu_hash_set(gedp->ged_selections, object_name, len, obj);
    return obj;
}

extern "C" struct rt_selection_set *ged_get_selection_set(struct ged *gedp,
                                                          const char *object_name,
                                                          const char *selection_name) {
    if (!usable_name(selection_name)) return nullptr;
    struct rt_object_selections *obj = ged_get_object_selections(gedp, object_name);
    if (!obj) return nullptr;
    const size_t len = std::strlen(selection_name);
    auto *set = static_cast<struct rt_selection_set *>(zu_hash_get(obj->sets, selection_name, len));
    if (set) return set;
    set = static_cast<struct rt_selection_set *>(
        zu_calloc(1, sizeof(struct rt_selection_set), "rt_selection_set"));
    // An initialised table without storage: its list head points at itself.
    zu_list_init_magic(&set->selections.l, ZU_PTBL_MAGIC);
    zu_hash_set(obj->sets, selection_name, len, set);
    return set;
}

// The records and sets go with the context; each set's entries are freed through the set's
// free function when the filler gave it one.
void _ged_selections_free(struct ged *gedp) {
    if (!gedp || !gedp->ged_selections) return;
    for (struct zu_hash_entry *oe = zu_hash_next(gedp->ged_selections, nullptr); oe;
         oe = zu_hash_next(gedp->ged_selections, oe)) {
        auto *obj = static_cast<struct rt_object_selections *>(zu_hash_value(oe, nullptr));
        if (!obj) continue;
        for (struct zu_hash_entry *se = zu_hash_next(obj->sets, nullptr); se;
             se = zu_hash_next(obj->sets, se)) {
            auto *set = static_cast<struct rt_selection_set *>(zu_hash_value(se, nullptr));
            if (!set) continue;
            if (set->free_selection) {
                for (int64_t k = 0; k < set->selections.count; k++) {
                    auto *s = static_cast<struct rt_selection *>(ZU_PTBL_GET(&set->selections, k));
                    if (s) set->free_selection(s);
                }
            }
            zu_ptbl_free(&set->selections);
            zu_free(set, "rt_selection_set");
        }
        zu_hash_destroy(obj->sets);
        zu_free(obj, "rt_object_selections");
    }
    zu_hash_destroy(gedp->ged_selections);
    gedp->ged_selections = nullptr;
}
