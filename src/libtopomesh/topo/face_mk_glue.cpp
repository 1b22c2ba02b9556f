// Gluing faces built apart: their vertices and edges are fused through the vertex and edge fuses.
#include <topomesh/nmg.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_fuse.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/ptbl.h>

namespace {

bool basic_debug() {
    return (nmg_debug & NMG_DEBUG_BASIC) != 0;
}

}  // namespace

void nmg_gluefaces(struct faceuse *fulist[], int n, struct zu_list *vlfree,
                   const struct zn_tol *tol) {
    struct zu_ptbl ftab;
    zu_ptbl_init(&ftab, 64, "ftab buffer");
    for (int i = 0; i < n; i++) {
        struct faceuse *fu = fulist[i];
        NMG_CK_FACEUSE(fu);
        struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            NMG_CK_LOOPUSE(lu);
            if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) continue;
            struct edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                NMG_CK_EDGEUSE(eu);
                (void)zu_ptbl_ins(&ftab, eu);
            }
        }
    }
    // Faces without edges leave nothing to fuse; the fuse would refuse an empty
    // table.
    if (ftab.count > 0) (void)nmg_edge_fuse(&ftab.l.magic, vlfree, tol);
    zu_ptbl_free(&ftab);
    if (basic_debug()) zu_log("nmg_gluefaces(fulist=%p, n=%d)\n", (void *)fulist, n);
}
