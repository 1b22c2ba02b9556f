#pragma once
// What the height-field files share.

#include <stdint.h>
#include <tracer/internal.h>
#include <tracer/prim/hf.h>

namespace hf {

// The shared, converted samples of one data file: their width, count and values.
struct Samples {
    int32_t shorts;  // 1: unsigned 16-bit, 0: doubles
    uint64_t count;  // samples converted
    alignas(8) unsigned char data[8];
};

// The height field's unitizing rule: a vector within 2^-23 of unit length squared is kept, one
// shorter than the double epsilon becomes zero, any other is divided by its length.
void unitize(double v[3]);

// The deprecation line of the storage slots.
extern const char *const kDeprecated;

// Height of sample (i, j) before file2mm, each index clamped into the grid.
inline double sample(const void *samples, int shorts, int w, int n, int64_t i, int64_t j) {
    i = i < 0 ? 0 : (i >= w ? w - 1 : i);
    j = j < 0 ? 0 : (j >= n ? n - 1 : j);
    const size_t at = (size_t)j * (size_t)w + (size_t)i;
    return shorts ? (double)static_cast<const uint16_t *>(samples)[at]
                  : static_cast<const double *>(samples)[at];
}

}  // namespace hf

namespace hf {

// The height-field record of an internal, its magics checked.
inline const rt_hf_internal *record_of(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *hip = static_cast<const rt_hf_internal *>(ip->idb_ptr);
    RT_HF_CK_MAGIC(hip);
    return hip;
}

}  // namespace hf
