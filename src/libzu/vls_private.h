#pragma once
// Private helpers shared by the zu_vls sources: the inline record check and raw appends.

#include <stddef.h>
#include <stdint.h>

#include <zu/bomb.h>
#include <zu/magic.h>
#include <zu/vls.h>

namespace zu_vls_detail {

// The inline magic check every zu_vls operation performs before touching a record.
inline void check(const struct zu_vls *vp, const char *file, int line) {
    if (vp == nullptr || (reinterpret_cast<uintptr_t>(vp) & 7) != 0 ||
        vp->vls_magic != ZU_VLS_MAGIC)
        zu_badmagic(vp, ZU_VLS_MAGIC, "zu_vls", file, line);
}

// True when the record owns a buffer.
inline bool has_buffer(const struct zu_vls *vp) {
    return vp->vls_max != 0 && vp->vls_str != nullptr;
}

// Appends n bytes (which may lie inside vp's own buffer) and the terminator.
void append(struct zu_vls *vp, const char *s, size_t n);

// Appends n copies of the character c and the terminator.
void append_fill(struct zu_vls *vp, char c, size_t n);

}  // namespace zu_vls_detail

#define ZU_VLS_CK(vp) zu_vls_detail::check((vp), "src/libzu/vls", __LINE__)
