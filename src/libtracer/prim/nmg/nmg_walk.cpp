// Triangulation of one face under a recovery point, for the conversions that turn faces of
// stored or edited models into triangles.

#include <setjmp.h>
#include <string.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_tri.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/parallel.h>

#include "nmg_walk_private.h"

namespace nmgwalk {

int triangulate_recovering(faceuse *fu, zu_list *vlfree, const zn_tol *tol) {
    const int id = zu_parallel_id();
    const int was_valid = zu_setjmp_valid[id];
    jmp_buf saved;
    memcpy(saved, zu_jmpbuf[id], sizeof(jmp_buf));
    const size_t class_mark = nmg_class_scratch_mark();
    const size_t tri_mark = nmg_tri_scratch_mark();
    volatile int ret = 1;
    if (setjmp(zu_jmpbuf[id]) == 0) {
        zu_setjmp_valid[id] = 1;
        ret = nmg_triangulate_fu(fu, vlfree, tol);
    } else {
        // The triangulator gave up on the face: what it was working with goes back, and the
        // caller leaves the face out.
        nmg_tri_scratch_release(tri_mark);
        nmg_class_scratch_release(class_mark);
        zu_log("triangulation stopped on face %p, the face is left out\n", (void *)fu->f_p);
        ret = -1;
    }
    zu_setjmp_valid[id] = was_valid;
    memcpy(zu_jmpbuf[id], saved, sizeof(jmp_buf));
    return ret;
}

}  // namespace nmgwalk
