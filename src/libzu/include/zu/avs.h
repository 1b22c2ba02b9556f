#pragma once
// Attribute/value sets: ordered sets of name/value string pairs.

#include <stddef.h>
#include <stdint.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

struct zu_vls;

/// One name/value pair; the strings belong to the set unless they lie in its read-only range.
struct zu_attribute_value_pair {
    const char *name;   ///< attribute name
    const char *value;  ///< attribute value, or null
};
typedef struct zu_attribute_value_pair zu_attribute_value_pair;

/// An ordered set of name/value pairs in one growable array.
struct zu_attribute_value_set {
    uint32_t magic;                       ///< ZU_AVS_MAGIC
    size_t count;                         ///< pairs in use, at the front of avp
    size_t max;                           ///< pairs avp has room for
    const void *readonly_min;             ///< lowest address of strings the set must not free
    const void *readonly_max;             ///< highest such address; null means no such range
    struct zu_attribute_value_pair *avp;  ///< the pairs; null when nothing is allocated
};
typedef struct zu_attribute_value_set zu_attribute_value_set;

/// Initialises an empty set that owns no array.
ZU_EXPORT void zu_avs_init_empty(struct zu_attribute_value_set *avsp);

/// Initialises a set with room for len pairs (64 when len is 0), the array labelled str.
ZU_EXPORT void zu_avs_init(struct zu_attribute_value_set *avsp, size_t len, const char *str);

/// New set record with room for len pairs (64 when len is 0).
ZU_EXPORT struct zu_attribute_value_set *zu_avs_new(size_t len, const char *str);

/// Stores a copy of name = value: 1 replaced, 2 appended, 0 for a null or empty name.
ZU_EXPORT int zu_avs_add(struct zu_attribute_value_set *avsp, const char *name, const char *value);

/// zu_avs_add with the text of a zu_vls as the value.
ZU_EXPORT int zu_avs_add_vls(struct zu_attribute_value_set *avsp, const char *name,
                             const struct zu_vls *value_vls);

/// Adds every pair of src to dest with zu_avs_add, last pair first.
ZU_EXPORT void zu_avs_merge(struct zu_attribute_value_set *dest,
                            const struct zu_attribute_value_set *src);

/// Value of the last pair named name, or null.
ZU_EXPORT const char *zu_avs_get(const struct zu_attribute_value_set *avsp, const char *name);

/// Removes every pair named name: 0 when one was removed, -1 otherwise.
ZU_EXPORT int zu_avs_remove(struct zu_attribute_value_set *avsp, const char *name);

/// Frees the owned strings and the array; the set stays valid and empty.
ZU_EXPORT void zu_avs_free(struct zu_attribute_value_set *avsp);

/// Logs the pairs, after a head line when title is non-null.
ZU_EXPORT void zu_avs_print(const struct zu_attribute_value_set *avsp, const char *title);

/// Appends a copy of name = value even when the name exists.
ZU_EXPORT void zu_avs_add_nonunique(struct zu_attribute_value_set *avsp, const char *name,
                                    const char *value);

ZU_EXTERN_C_END
