#pragma once
// The vehicle track generator behind the track command.

#include <geocmd/export.h>
#include <zu/export.h>

struct rt_wdb;
struct zu_vls;

ZU_EXTERN_C_BEGIN

/// Writes the track of argv (word 1 the base name, words 2 to 14 the wheel and track numbers in
/// local units) through wdbp; messages go to msg. 0 on success, 1 (nothing written when the
/// arguments or names are refused) on failure.
GED_EXPORT int ged_track2(struct zu_vls *msg, struct rt_wdb *wdbp, const char *argv[]);

ZU_EXTERN_C_END
