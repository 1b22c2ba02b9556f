#pragma once
// The vector from an edge into its face where the edge itself gives no direction across it.

#include <zn/defines.h>

struct edgeuse;

namespace nmgmisc {

// The mean of the unit vectors that point into eu's face from the nearest edgeuses before and
// after eu in its loop that run across the face (not within 60 degrees of its normal), made
// unit: the direction into the face for an edge that runs along the face's normal. False, with
// left untouched, for an edgeuse outside a face or a loop without two such neighbours.
bool eu_leftvec_of_neighbours(vect_t left, const struct edgeuse *eu);

}  // namespace nmgmisc
