#pragma once
// UTC time stamps in ISO 8601 form.

#include <stdint.h>
#include <zu/export.h>
#include <zu/vls.h>

ZU_EXTERN_C_BEGIN

/// Replaces the text of `vls` with `t` (seconds since 1970-01-01 UTC) as "YYYY-MM-DDTHH:MM:SSZ".
ZU_EXPORT void zu_utctime(struct zu_vls *vls, int64_t t);

ZU_EXTERN_C_END
