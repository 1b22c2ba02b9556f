#pragma once
// What the voxel-volume files share.

#include <stdint.h>
#include <tracer/prim/vol.h>

namespace vol {

// (w + 4) (n + 4) (d + 4), computed in 64 bits; false when it does not fit.
bool padded_size(const rt_vol_internal *vip, uint64_t *bytes);

// A zeroed padded map for the record's dimensions.
unsigned char *new_map(const rt_vol_internal *vip);

// Whether a byte lies in the record's window [lo, hi].
inline bool on(const rt_vol_internal *vip, unsigned byte) {
    return vip->lo <= byte && byte <= vip->hi;
}

}  // namespace vol
