#pragma once
// Pieces shared by the primitives' B-rep conversions.

#include <brepkit/brep.h>

namespace prim {

// A planar face bounded by `curve` (a closed curve in `plane`, duplicated into the B-rep): its
// plane surface first spans [-100, 100] in both directions, then is shrunk to the box of the
// loop, and the trims get their iso flags. The face's index, or -1 when none could be made.
int brep_planar_cap(ON_Brep *brep, const ON_Plane &plane, ON_Curve *curve);

}  // namespace prim
