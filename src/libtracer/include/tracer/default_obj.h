#pragma once
// Choosing the object to work on when the user names none.

#include <tracer/export.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

struct db_i;
struct directory;
struct zu_vls;

/// Chooses a default object: 1 with its entry stored through dpp (which may be null), 0 when none
/// could be chosen (the reason and the top-level objects appended to msg, which may be null), -1
/// without a database or when the database attributes cannot be read.
RT_EXPORT int db_default_object(struct db_i *dbip, struct directory **dpp, struct zu_vls *msg);

ZU_EXTERN_C_END
