// Objects the database itself owns: constraints, materials and uniform binary arrays.

#include <string.h>

#include <dbwrite/wdb.h>
#include <tracer/binunif.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/material.h>
#include <tracer/wdb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include "prim/record.h"

namespace {

// Writes a record of one of the database's own geometry kinds through wdb_put_internal.
int put_record(struct rt_wdb *wdbp, const char *name, void *rec, int id) {
    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    intern.idb_major_type = DB5_MAJORTYPE_ZARVIK;
    // The id is used twice, as the stored minor type and as the index into OBJ, so it must be a
    // valid ID_ value of this major type.
    intern.idb_minor_type = id;
    intern.idb_functab = &OBJ[id];
    intern.idb_ptr = rec;
    return wdb_put_internal(wdbp, name, &intern, mk_conv2mm);
}

// One row of the binary kinds: the database minor type and the element size in bytes.
struct BinaryKind {
    int minor;
    // mk_binunif compares this with the database's own element size before using it to size a
    // buffer.
    size_t bytes;
};

// Kinds 0 to 19; kinds 20 to 39 are the same kinds read from a file.
constexpr BinaryKind kBinaryKinds[20] = {
    {DB5_MINORTYPE_BINU_FLOAT, 4},        {DB5_MINORTYPE_BINU_DOUBLE, 8},
    {DB5_MINORTYPE_BINU_8BITINT, 1},      {DB5_MINORTYPE_BINU_8BITINT_U, 1},
    {DB5_MINORTYPE_BINU_16BITINT, 2},     {DB5_MINORTYPE_BINU_16BITINT_U, 2},
    {DB5_MINORTYPE_BINU_32BITINT, 4},     {DB5_MINORTYPE_BINU_32BITINT_U, 4},
    {DB5_MINORTYPE_BINU_64BITINT, 8},     {DB5_MINORTYPE_BINU_64BITINT_U, 8},
    {DB5_MINORTYPE_BINU_64BITINT, 8},     {DB5_MINORTYPE_BINU_64BITINT_U, 8},
    {DB5_MINORTYPE_BINU_8BITINT, 1},      {DB5_MINORTYPE_BINU_8BITINT_U, 1},
    {DB5_MINORTYPE_BINU_16BITINT, 2},     {DB5_MINORTYPE_BINU_16BITINT_U, 2},
    {DB5_MINORTYPE_BINU_32BITINT, 4},     {DB5_MINORTYPE_BINU_32BITINT_U, 4},
    {DB5_MINORTYPE_BINU_64BITINT, 8},     {DB5_MINORTYPE_BINU_64BITINT_U, 8},
};

}  // namespace

extern "C" {

int mk_constraint(struct rt_wdb *wdbp, const char *name) {
    RT_CK_WDB(wdbp);
    auto *con = new_record<rt_constraint_internal>(RT_CONSTRAINT_MAGIC, "rt_constraint_internal");
    con->id = 1432;
    con->type = 323;
    // The expression string has to be initialised even though it stays empty, because the record
    // is written with it.
    zu_vls_init(&con->expression);
    return put_record(wdbp, name, con, ID_CONSTRAINT);
}

int mk_material(struct rt_wdb *wdbp, const char *name, const char *material_name,
                const char *parent, const char *source,
                const struct zu_attribute_value_set *physical,
                const struct zu_attribute_value_set *mechanical,
                const struct zu_attribute_value_set *optical,
                const struct zu_attribute_value_set *thermal) {
    RT_CK_WDB(wdbp);
    auto *mat = new_record<rt_material_internal>(RT_MATERIAL_MAGIC, "rt_material_internal");
    zu_vls_init(&mat->name);
    zu_vls_init(&mat->parent);
    zu_vls_init(&mat->source);
    // A null string is stored as an empty one, so the two cannot be told apart once written.
    zu_vls_strcpy(&mat->name, material_name ? material_name : "");
    zu_vls_strcpy(&mat->parent, parent ? parent : "");
    zu_vls_strcpy(&mat->source, source ? source : "");
    // This array and given are walked with one index, so both must list the property sets in the
    // same order.
    struct zu_attribute_value_set *sets[4] = {&mat->physical, &mat->mechanical, &mat->optical,
                                              &mat->thermal};
    const struct zu_attribute_value_set *given[4] = {physical, mechanical, optical, thermal};
    for (int k = 0; k < 4; k++) {
        // Each set is initialised whether or not the caller supplied one, so a null argument
        // yields an empty set. Merging copies the pairs in, and the caller's set is only read.
        zu_avs_init_empty(sets[k]);
        if (given[k]) zu_avs_merge(sets[k], given[k]);
    }
    return put_record(wdbp, name, mat, ID_MATERIAL);
}

int mk_binunif(struct rt_wdb *wdbp, const char *name, const void *data, int data_kind,
               long count) {
    // The range check must come before the table lookup, since kBinaryKinds has 20 rows that serve
    // both halves of the range.
    if (data_kind < 0 || data_kind > 39) {
        zu_log("Unknown binunif data source type: %d", data_kind);
        return 1;
    }
    const bool from_file = data_kind >= 20;
    // File kinds fold onto the memory rows: kind 25 reads row 5, unsigned 16-bit with 2 bytes an
    // element.
    const BinaryKind kind = kBinaryKinds[from_file ? data_kind - 20 : data_kind];

    // The table's size is checked against the database's before either path runs. If they
    // differed, the buffer computed below would not match the element count stored with it.
    const size_t db_bytes = db5_type_sizeof_h_binu(kind.minor);
    if (db_bytes != kind.bytes) {
        zu_log("mk_binunif: size inconsistency found, bytes=%zu expecting bytes=%zu\n",
               kind.bytes, db_bytes);
        zu_log("Warning: the uniform-array binary data object was NOT created");
        return -1;
    }

    // For file kinds data is a path, not elements. A negative count is passed on as 0, which means
    // the whole file.
    if (from_file) {
        return rt_mk_binunif(wdbp, name, static_cast<const char *>(data),
                             (unsigned int)kind.minor, count > 0 ? (size_t)count : 0);
    }

    // An array of no elements is refused: there is nothing to store.
    if (count <= 0) return -1;
    RT_CK_WDB(wdbp);
    auto *bip = new_record<rt_binunif_internal>(RT_BINUNIF_INTERNAL_MAGIC, "rt_binunif_internal");
    bip->type = (uint32_t)kind.minor;
    bip->count = (uint64_t)count;
    // Ten elements of kind 4 give 2 * 10 = 20 bytes.
    const size_t nbytes = kind.bytes * (size_t)count;
    bip->data = zu_calloc(1, nbytes, "binunif");
    // With null data the object is still written, its elements all zero from zu_calloc. Otherwise
    // the elements are copied, so the caller keeps its array.
    if (data) memcpy(bip->data, data, nbytes);

    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    // put_record does not fit here: the major type differs, and the minor type is the element kind
    // while the OBJ index is ID_BINUNIF, so one id cannot supply both.
    intern.idb_major_type = DB5_MAJORTYPE_BINARY_UNIF;
    intern.idb_minor_type = kind.minor;
    intern.idb_functab = &OBJ[ID_BINUNIF];
    intern.idb_ptr = bip;
    return wdb_put_internal(wdbp, name, &intern, mk_conv2mm);
}

}  // extern "C"
