#pragma once
// Object attributes: the v5 attribute block and its conversion from and to attribute sets, in-place
// attribute updates, the database identification in _GLOBAL, and the attribute registry.

#include <stdio.h>
#include <tracer/export.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

struct db_i;
struct directory;
struct zu_attribute_value_set;
struct zu_external;

/// Fills avs (its previous contents discarded) from an attribute block: the number of pairs, or
/// -1 for a malformed block.
RT_EXPORT int db5_import_attributes(struct zu_attribute_value_set *avs,
                                    const struct zu_external *ap);

/// Encodes avs into ext, which gets a new buffer, or length 0 and no buffer for an empty set.
RT_EXPORT void db5_export_attributes(struct zu_external *ext,
                                     const struct zu_attribute_value_set *avs);

/// Makes the object's attributes exactly avs: the write's result, or -1 read-only, -2 unreadable,
/// -3 undecodable. avs is emptied whenever the write is attempted.
RT_EXPORT int db5_replace_attributes(struct directory *dp, struct zu_attribute_value_set *avs,
                                     struct db_i *dbip);

/// Merges avs into the object's attributes: as db5_replace_attributes, and -8 when the stored
/// attributes are malformed.
RT_EXPORT int db5_update_attributes(struct directory *dp, struct zu_attribute_value_set *avs,
                                    struct db_i *dbip);

/// Sets one attribute of the named object: -1 when the object does not exist, else the result of
/// db5_update_attributes.
RT_EXPORT int db5_update_attribute(const char *obj_name, const char *aname, const char *value,
                                   struct db_i *dbip);

/// Stores title and units in _GLOBAL (recreating it when missing) and sets the database's title.
RT_EXPORT int db5_update_ident(struct db_i *dbip, const char *title, double local2mm);

/// Writes the header object and _GLOBAL (title, units) as the first objects of a new file: 0 or -1.
RT_EXPORT int db5_fwrite_ident(FILE *fp, const char *title, double local2mm);

// ---- Attribute registry ----

/// Description of one attribute name.
struct db5_attr_desc {
    int kind;                      ///< classification number, stored as given
    int binary;                    ///< 1 when the value is binary data
    int subkind;                   ///< further classification number, stored as given
    char *name;                    ///< the attribute name and index key; never empty
    char *description;             ///< kind of value, or null
    char *examples;                ///< example values, or null
    char *aliases;                 ///< comma-separated alternative names, or null
    char *property;                ///< short display label, or null
    char *long_description;        ///< longer explanation, or null
};

/// Handle of a registry of attribute descriptions; the index is private.
struct db5_attr_registry {
    void *internal;
};

/// Gives the handle a new, empty index; a null handle is ignored.
RT_EXPORT void db5_attr_registry_init(struct db5_attr_registry *registry);

/// Releases every record and empties the index; the handle stays usable.
RT_EXPORT void db5_attr_registry_free(struct db5_attr_registry *registry);

/// Creates and registers a record with copies of the strings: 0, or -1 for a null handle, a null
/// or empty name, or a name already registered.
RT_EXPORT int db5_attr_create(struct db5_attr_registry *registry, int attr_type, int is_binary,
                              int attr_subtype, const char *name, const char *description,
                              const char *examples, const char *aliases, const char *property,
                              const char *long_description);

/// Registers a caller-built record, which the registry then owns: 0, 1 when the name is taken
/// (the caller keeps the record), -1 for a null handle or a record without a name.
RT_EXPORT int db5_attr_register(struct db5_attr_registry *registry, struct db5_attr_desc *attr);

/// Removes and releases the record of a name: 0, 1 when not registered, -1 for a null handle.
RT_EXPORT int db5_attr_deregister(struct db5_attr_registry *registry, const char *name);

/// The record of a name (still owned by the registry), or null.
RT_EXPORT struct db5_attr_desc *db5_attr_get(struct db5_attr_registry *registry, const char *name);

/// A new null-ended array of every record in ascending name order, or null when there is none;
/// the caller frees the array, never the records.
RT_EXPORT struct db5_attr_desc **db5_attr_dump(struct db5_attr_registry *registry);

ZU_EXTERN_C_END
