#pragma once
// The prepared record of a hyperboloid of one sheet, shared by its sources.

#include <tracer/prim/hyp.h>
#include <zn/defines.h>

// Prepared values of a hyperboloid. Local frame: x along hyp_Aunit, y along hyp_Bunit, z along
// hyp_Hunit, origin at the centre; the solid is x^2/r1^2 + y^2/r2^2 - (c^2/r1^2) z^2 <= 1 with
// -h <= z <= h.
struct hyp_specific {
    point_t hyp_V;   // centre of the solid, V + H/2
    vect_t hyp_Hf;   // H/2
    vect_t hyp_Au;   // unit A
    fastf_t hyp_r1;  // neck semi-major axis, bnr |A|
    fastf_t hyp_r2;  // neck semi-minor axis, bnr b
    fastf_t hyp_c;   // slope of the asymptotic cone
    vect_t hyp_Hunit;
    vect_t hyp_Aunit;
    vect_t hyp_Bunit;
    fastf_t hyp_h;       // half height
    fastf_t hyp_rx;      // 1/r1^2
    fastf_t hyp_ry;      // 1/r2^2
    fastf_t hyp_rz;      // c^2/r1^2
    fastf_t hyp_bounds;  // x^2/r1^2 + y^2/r2^2 on the rim of a cap: 1 + (c^2/r1^2) h^2
};

namespace hyp {

// Fills `out` from the record.
void prepare(hyp_specific *out, const rt_hyp_internal *hip);

// A value within 2^-23 of a whole number prints as that number.
double snap(double v);

}  // namespace hyp
