#pragma once
// The attr command: listing, showing, setting, appending, copying, removing and standardising
// the attributes of the database objects that match a pattern.

#include <tracer/export.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

struct db_i;
struct zu_vls;

/// Runs "attr [-c sep] subcommand pattern words..." on the database, writing output and
/// messages into result (may be null); 0 on success, 1 on failure.
RT_EXPORT int rt_cmd_attr(struct zu_vls *result, struct db_i *dbip, int argc, const char **argv);

ZU_EXTERN_C_END
