#pragma once
// The process-wide timer of a ray-tracing run.

#include <stddef.h>
#include <tracer/export.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

struct zu_vls;

/// Records the current processor clock and steady clock.
RT_EXPORT void rt_prep_timer(void);

/// Processor seconds since rt_prep_timer. Stores the elapsed wall seconds through `elapsed` and
/// appends "cpu = %g sec, elapsed = %s sec\n" to `vp`, each when given.
RT_EXPORT double rt_get_timer(struct zu_vls *vp, double *elapsed);

/// Processor seconds since rt_prep_timer; with a buffer, also copies the rt_get_timer line into
/// it, cut to fit and terminated.
RT_EXPORT double rt_read_timer(char *str, size_t len);

ZU_EXTERN_C_END
