#pragma once
// Sizes of stored objects: one object alone, or with everything below it.

#include <stddef.h>
#include <tracer/export.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

struct db_i;
struct directory;

/// Size of the object alone, even for combinations.
#define DB5_SIZE_OBJECT_ONLY 0x1
/// The object and every object below it, each distinct object counted once.
#define DB5_SIZE_TREE_DISTINCT 0x2
/// The object and every object below it, counted once per reference.
#define DB5_SIZE_TREE_INSTANCED 0x4
/// Adds each object's attribute-block length to its size.
#define DB5_SIZE_WITH_ATTRS 0x8

/// Bytes that the object (and, by the flags, its tree) takes in a v5 database; 0 for a null
/// database or entry.
RT_EXPORT size_t db5_size(struct db_i *dbip, struct directory *dp, int flags);

ZU_EXTERN_C_END
