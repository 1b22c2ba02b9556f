#pragma once
// Binary uniform objects: v5 objects of major type 9 whose body is an array of one number type.

#include <stddef.h>
#include <stdint.h>
#include <tracer/export.h>
#include <tracer/functab.h>
#include <zu/export.h>
#include <zu/magic.h>

ZU_EXTERN_C_BEGIN

struct db_i;
struct rt_db_internal;
struct rt_wdb;
struct zu_external;
struct zu_vls;

// An array of `count` numbers of the element type named by `type` (the object's minor type),
// held in host representation.
struct rt_binunif_internal {
    uint32_t magic;  // RT_BINUNIF_INTERNAL_MAGIC
    uint32_t type;   // minor type: 2 float, 3 double, 4/12 8-bit, 5/13 16-bit, 6/14 32-bit,
                     // 7/15 64-bit integers (the second of each pair signed)
    uint64_t count;  // number of elements
    void *data;      // the elements, owned; null when there are none
};

// Ends through zu_badmagic unless the pointer is an rt_binunif_internal.
#define RT_CK_BINUNIF(_p) ZU_CK_MAGIC(_p, RT_BINUNIF_INTERNAL_MAGIC, "rt_binunif_internal")

// Name of the element type of a major-9 object, such as "binary(float)"; null otherwise.
RT_EXPORT const char *rt_binunif_typestr(const struct rt_db_internal *ip);

// Logs the record's address, type, count and first data byte.
RT_EXPORT void rt_binunif_dump(const struct rt_binunif_internal *bip);

// Frees the record and its data.
RT_EXPORT void rt_binunif_free(struct rt_binunif_internal *bip);

// Writes the elements in network order into `ep`; 0, or -1 for 64-bit elements.
RT_EXPORT int rt_binunif_export5(struct zu_external *ep, const struct rt_db_internal *ip,
                                 double local2mm, const struct db_i *dbip);

// Frees the record of `ip` and clears idb_ptr.
RT_EXPORT void rt_binunif_ifree(struct rt_db_internal *ip);

// Appends a description of the object; 0, or 1 for a minor that holds no elements.
RT_EXPORT int rt_binunif_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                                  double mm2local);

// Writes the type (key "T"), the data bytes in hexadecimal (key "D"), or both (null key).
RT_EXPORT int rt_binunif_get(struct zu_vls *logstr, const struct rt_db_internal *ip,
                             const char *attr);

// Sets the type ("T") and data ("D") from key/value pairs; 0, 1 (bad value) or -1.
RT_EXPORT int rt_binunif_adjust(struct zu_vls *logstr, struct rt_db_internal *ip, int argc,
                                const char **argv);

// Makes `ip` an empty binary object of unsigned 8-bit elements.
RT_EXPORT void rt_binunif_make(const struct rt_functab *ftp, struct rt_db_internal *ip,
                               double diameter);

// Creates the object `name` from the contents of the file `filename`, read as elements of minor
// type `minor`, at most `max_count` of them (0: all); 0 or -1.
RT_EXPORT int rt_mk_binunif(struct rt_wdb *wdbp, const char *name, const char *filename,
                            unsigned int minor, size_t max_count);

// Reads the binary object `name` into `ip`; 0, or -1 when it is missing or not binary.
RT_EXPORT int rt_retrieve_binunif(struct rt_db_internal *ip, const struct db_i *dbip,
                                  const char *name);

ZU_EXTERN_C_END
