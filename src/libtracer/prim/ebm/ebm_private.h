#pragma once
// What the extruded-bitmap files share.

#include <stdint.h>
#include <tracer/internal.h>
#include <tracer/prim/ebm.h>

namespace ebm {

// (w + 4) x (n + 4), computed in 64 bits; false when it does not fit.
bool padded_size(uint64_t w, uint64_t n, uint64_t *bytes);

// Copies the w x n cells (row after row) into a zeroed padded bitmap.
void fill_padded(unsigned char *dst, const unsigned char *cells, uint32_t w, uint32_t n);

// Releases the file use, own bitmap and binary object a record or prepared copy owns.
void release_data(rt_ebm_internal *eip);

}  // namespace ebm

namespace ebm {

// The bitmap record of an internal, its magics checked.
inline const rt_ebm_internal *record_of(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *eip = static_cast<const rt_ebm_internal *>(ip->idb_ptr);
    RT_EBM_CK_MAGIC(eip);
    return eip;
}

}  // namespace ebm
