#pragma once
// Helpers shared by the ARS sources.

#include <tracer/prim/ars.h>
#include <zn/vmath.h>

namespace ars {

// Point j of curve c.
inline fastf_t *point(const rt_ars_internal *arip, size_t c, size_t j) {
    return &arip->curves[c][j * 3];
}

// Copies every curve's first point into its closing point.
inline void close_curves(rt_ars_internal *arip) {
    for (size_t i = 0; i < arip->ncurves; i++)
        if (arip->curves[i]) VMOVE(point(arip, i, arip->pts_per_curve), point(arip, i, 0));
}

// A new zero-filled record with its magic, attached to `ip` as an ARS.
rt_ars_internal *attach_record(rt_db_internal *ip);

}  // namespace ars
