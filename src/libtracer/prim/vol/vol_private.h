#pragma once
// What the voxel-volume files share.

#include <stdint.h>
#include <tracer/internal.h>
#include <tracer/export.h>
#include <tracer/prim/vol.h>
#include <zn/defines.h>

#include <functional>

namespace vol {

// (w + 4) (n + 4) (d + 4), computed in 64 bits; false when it does not fit.
bool padded_size(const rt_vol_internal *vip, uint64_t *bytes);

// A zeroed padded map for the record's dimensions.
unsigned char *new_map(const rt_vol_internal *vip);

// Whether a byte lies in the record's window [lo, hi].
inline bool on(const rt_vol_internal *vip, unsigned byte) {
    return vip->lo <= byte && byte <= vip->hi;
}

// The tessellation's sweep: for each face family (+z, -z, +y, -y, +x, -x) and slice, rows of
// boundary runs are merged into rectangles whose ends match from row to row; each finished
// rectangle is handed to `emit` with its four corners in voxel units, ordered to look outward.
// False when `emit` refused one (the sweep stops there).
RT_EXPORT bool sweep_faces(const rt_vol_internal *vip,
                           const std::function<bool(int family, const point_t corners[4])> &emit);

}  // namespace vol

namespace vol {

// The volume record of an internal, its magics checked.
inline const rt_vol_internal *record_of(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *vip = static_cast<const rt_vol_internal *>(ip->idb_ptr);
    RT_VOL_CK_MAGIC(vip);
    return vip;
}

}  // namespace vol
