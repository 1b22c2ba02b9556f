#pragma once
// Recovery from fatal errors inside NMG work: the work runs under the calling worker's recovery
// point, so that a zu_bomb inside returns to the caller instead of ending the process.

#include <setjmp.h>
#include <string.h>
#include <topomesh/nmg_bool.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_fuse.h>
#include <topomesh/nmg_tri.h>
#include <zu/bomb.h>
#include <zu/parallel.h>

#ifdef __cplusplus
/** Runs fn() under the calling worker's recovery point (the caller's own point is restored
 *  afterwards); false when a fatal error inside jumped back, after the scratch of the point
 *  classification, the boolean, the triangulation and the fuses that the jump cut short was
 *  handed back. An exception out of fn() leaves through the caller's point again. */
template <class F>
inline bool nmg_recovering(F &&fn) {
    const size_t class_mark = nmg_class_scratch_mark();
    const size_t bool_mark = nmg_bool_scratch_mark();
    const size_t tri_mark = nmg_tri_scratch_mark();
    const size_t fuse_mark = nmg_fuse_scratch_mark();
    return zu_recovering(static_cast<F &&>(fn), [&] {
        nmg_class_scratch_release(class_mark);
        nmg_bool_scratch_release(bool_mark);
        nmg_tri_scratch_release(tri_mark);
        nmg_fuse_scratch_release(fuse_mark);
    });
}
#endif
