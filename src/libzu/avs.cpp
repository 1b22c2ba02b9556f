// Attribute/value sets: ordered name/value pairs in one growable array, scanned from the end.

#include <stdint.h>
#include <string.h>
#include <zu/avs.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/vls.h>

namespace {

constexpr size_t kDefaultRoom = 64;
constexpr size_t kGrowStep = 32;

bool tracing() {
    return (zu_debug & ZU_DEBUG_AVS) != 0;
}

// Fresh zu_malloc copy of s, or null for null.
char *copy_string(const char *s) {
    return s ? zu_strdupm(s, "zu_avs string") : NULL;
}

// True when the set owns s: s is non-null and outside the read-only range.
bool owned(const struct zu_attribute_value_set *avsp, const char *s) {
    if (!s) return false;
    // A null upper bound means no read-only range is set, so every non-null string belongs to the
    // set. Both init functions start that way.
    if (!avsp->readonly_max) return true;
    uintptr_t a = (uintptr_t)s;
    // Both bounds are inclusive: a string starting exactly at readonly_min or readonly_max is not
    // owned and is never freed. Integers are compared because ordering pointers into unrelated
    // objects is not well defined.
    return a < (uintptr_t)avsp->readonly_min || a > (uintptr_t)avsp->readonly_max;
}

void release_string(const struct zu_attribute_value_set *avsp, const char *s) {
    if (owned(avsp, s)) zu_free((void *)s, "zu_avs string");
}

// A null stored name compares as the empty string. The name searched for must not be null; callers
// check that first.
bool same_name(const char *pair_name, const char *name) {
    return strcmp(pair_name ? pair_name : "", name) == 0;
}

// Makes room for one more pair: 32 more slots each time the array is full.
void grow_if_full(struct zu_attribute_value_set *avsp) {
    // Growing may move the array, so pointers to pairs taken before this call must not be used
    // after it. Capacity goes from 0 to 32 for a set that began empty, or from 64 to 96 for one
    // with default room.
    if (avsp->count < avsp->max) return;
    avsp->max += kGrowStep;
    if (avsp->avp) {
        avsp->avp = (struct zu_attribute_value_pair *)zu_realloc(
            avsp->avp, avsp->max * sizeof(struct zu_attribute_value_pair),
            "attribute_value_pair.avp[] (add)");
    } else {
        avsp->avp = (struct zu_attribute_value_pair *)zu_calloc(
            avsp->max, sizeof(struct zu_attribute_value_pair), "attribute_value_pair.avp[] (add)");
    }
}

}  // namespace

// Allocates nothing; the first pair added brings in the array. Existing contents are overwritten,
// not released.
void zu_avs_init_empty(struct zu_attribute_value_set *avsp) {
    avsp->magic = ZU_AVS_MAGIC;
    avsp->count = 0;
    avsp->max = 0;
    avsp->readonly_min = NULL;
    avsp->readonly_max = NULL;
    avsp->avp = NULL;
}

void zu_avs_init(struct zu_attribute_value_set *avsp, size_t len, const char *str) {
    if (tracing()) zu_log("zu_avs_init(%p, len=%zu, %s)\n", (void *)avsp, len, str);
    avsp->magic = ZU_AVS_MAGIC;
    avsp->count = 0;
    avsp->max = len ? len : kDefaultRoom;
    avsp->readonly_min = NULL;
    avsp->readonly_max = NULL;
    avsp->avp = (struct zu_attribute_value_pair *)zu_calloc(
        avsp->max, sizeof(struct zu_attribute_value_pair), str);
}

// The str argument appears only in the trace line. The caller must release the structure itself,
// since zu_avs_free gives back only the strings and the array.
struct zu_attribute_value_set *zu_avs_new(size_t len, const char *str) {
    struct zu_attribute_value_set *avsp;
    ZU_ALLOC(avsp, zu_attribute_value_set);
    zu_avs_init(avsp, len, "zu_avs_new");
    if (tracing()) zu_log("zu_avs_new(len=%zu, %s) = %p\n", len, str, (void *)avsp);
    return avsp;
}

// Returns 0 when nothing was stored, 1 when an existing pair was replaced and 2 when a pair was
// appended. A null value is stored as null.
int zu_avs_add(struct zu_attribute_value_set *avsp, const char *name, const char *value) {
    if (!name) return 0;
    if (name[0] == '\0') {
        zu_log("WARNING: zu_avs_add() received an attribute name with zero length\n");
        return 0;
    }
    ZU_CK_MAGIC(avsp, ZU_AVS_MAGIC, "zu_attribute_value_set");

    // Copy before anything is freed: name or value may be strings of this very set (a value read
    // back from it, or a pair of a set merged into itself).
    char *new_name = copy_string(name);
    char *new_value = copy_string(value);

    // Only the last pair with this name is replaced; earlier duplicates made by
    // zu_avs_add_nonunique stay.
    for (size_t i = avsp->count; i-- > 0;) {
        struct zu_attribute_value_pair *app = &avsp->avp[i];
        if (!same_name(app->name, name)) continue;
        // The arguments may point at the strings released here, so only the new copies may be used
        // from this point.
        release_string(avsp, app->name);
        release_string(avsp, app->value);
        app->name = new_name;
        app->value = new_value;
        return 1;
    }

    grow_if_full(avsp);
    avsp->avp[avsp->count].name = new_name;
    avsp->avp[avsp->count].value = new_value;
    avsp->count++;
    return 2;
}

int zu_avs_add_vls(struct zu_attribute_value_set *avsp, const char *name,
                   const struct zu_vls *value_vls) {
    ZU_CK_MAGIC(avsp, ZU_AVS_MAGIC, "zu_attribute_value_set");
    ZU_CK_MAGIC(value_vls, ZU_VLS_MAGIC, "zu_vls");
    return zu_avs_add(avsp, name, zu_vls_cstr(value_vls));
}

void zu_avs_merge(struct zu_attribute_value_set *dest, const struct zu_attribute_value_set *src) {
    ZU_CK_MAGIC(dest, ZU_AVS_MAGIC, "zu_attribute_value_set");
    ZU_CK_MAGIC(src, ZU_AVS_MAGIC, "zu_attribute_value_set");
    // src may be dest: re-read its array on every step, as an add may move it.
    for (size_t i = src->count; i-- > 0;) zu_avs_add(dest, src->avp[i].name, src->avp[i].value);
}

// The result points into the set and lasts only until that pair is replaced or removed or the set
// is freed. Among duplicates the last one wins. NULL means either no such pair or a pair with a
// null value.
const char *zu_avs_get(const struct zu_attribute_value_set *avsp, const char *name) {
    ZU_CK_MAGIC(avsp, ZU_AVS_MAGIC, "zu_attribute_value_set");
    if (!name || avsp->count == 0) return NULL;
    for (size_t i = avsp->count; i-- > 0;)
        if (same_name(avsp->avp[i].name, name)) return avsp->avp[i].value;
    return NULL;
}

// Removes every pair with the name, not just the last, and returns 0 if there was at least one,
// otherwise -1. The order of the remaining pairs may change.
int zu_avs_remove(struct zu_attribute_value_set *avsp, const char *name) {
    ZU_CK_MAGIC(avsp, ZU_AVS_MAGIC, "zu_attribute_value_set");
    if (!name || avsp->count == 0) return -1;

    bool removed = false;
    for (size_t i = avsp->count; i-- > 0;) {
        struct zu_attribute_value_pair *app = &avsp->avp[i];
        if (!same_name(app->name, name)) continue;
        release_string(avsp, app->name);
        release_string(avsp, app->value);
        avsp->count--;
        // The last pair fills the hole
        struct zu_attribute_value_pair *last = &avsp->avp[avsp->count];
        // The pair moved into the hole comes from a higher index, which the backward scan has
        // already checked, so no match is skipped. Removing a from a, b, a, c gives a, b, c and
        // then c, b.
        if (app != last) *app = *last;
        // Clearing the vacated slot leaves each string referenced from one place only.
        last->name = NULL;
        last->value = NULL;
        removed = true;
    }
    return removed ? 0 : -1;
}

void zu_avs_free(struct zu_attribute_value_set *avsp) {
    ZU_CK_MAGIC(avsp, ZU_AVS_MAGIC, "zu_attribute_value_set");
    // A set that never had an array, or was already freed, has max 0, so a repeated call does
    // nothing.
    if (avsp->max == 0) return;
    for (size_t i = avsp->count; i-- > 0;) {
        release_string(avsp, avsp->avp[i].name);
        release_string(avsp, avsp->avp[i].value);
        avsp->avp[i].name = NULL;
        avsp->avp[i].value = NULL;
    }
    avsp->count = 0;
    if (avsp->avp) {
        zu_free(avsp->avp, "zu_avs_free avsp->avp");
        avsp->avp = NULL;
        // With count and max at 0 and the array null, the set can take new pairs again; the
        // read-only bounds are kept.
        avsp->max = 0;
    }
}

void zu_avs_print(const struct zu_attribute_value_set *avsp, const char *title) {
    ZU_CK_MAGIC(avsp, ZU_AVS_MAGIC, "zu_attribute_value_set");
    if (title) zu_log("%s: %zu attributes:\n", title, avsp->count);
    for (size_t i = 0; i < avsp->count; i++) {
        const struct zu_attribute_value_pair *app = &avsp->avp[i];
        // Null is replaced by a word because passing a null pointer for %s is undefined in
        // printf-style formatting.
        zu_log("  %s = %s\n", app->name ? app->name : "NULL", app->value ? app->value : "NULL");
    }
}

// Appends without searching, so a name can occur several times. Unlike zu_avs_add it accepts an
// empty name; a null name adds nothing, and is logged only if a value came with it.
void zu_avs_add_nonunique(struct zu_attribute_value_set *avsp, const char *name,
                          const char *value) {
    ZU_CK_MAGIC(avsp, ZU_AVS_MAGIC, "zu_attribute_value_set");
    if (!name) {
        if (value) zu_log("WARNING: zu_avs_add_nonunique given NULL name and non-null value\n");
        return;
    }
    // Copied before the array may move, for the same reason as in zu_avs_add.
    char *new_name = copy_string(name);
    char *new_value = copy_string(value);
    grow_if_full(avsp);
    avsp->avp[avsp->count].name = new_name;
    avsp->avp[avsp->count].value = new_value;
    avsp->count++;
}
