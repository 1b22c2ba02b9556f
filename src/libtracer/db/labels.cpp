// Text labels for the points of a vector list.

#include <stdio.h>
#include <tracer/plot.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/magic.h>
#include <zv/font.h>
#include <zv/vlist.h>

extern "C" {

void rt_label_vlist_verts(struct zv_vlblock *vbp, struct zu_list *src, const mat_t rot,
                          fastf_t char_size, fastf_t mm2local) {
    ZU_CK_MAGIC(vbp, ZV_VLBLOCK_MAGIC, "zv_vlblock");
    struct zu_list *vhead = zv_vlblock_find(vbp, 255, 255, 255);
    for (struct zu_list *lp = src->forw; lp != src; lp = lp->forw) {
        const struct zv_vlist *vp = (const struct zv_vlist *)lp;
        ZU_CK_MAGIC(vp, ZV_VLIST_MAGIC, "zv_vlist");
        for (size_t i = 0; i < vp->nused && i < ZV_VLIST_CHUNK; i++) {
            char label[256];
            snprintf(label, sizeof(label), " %g, %g, %g", vp->pt[i][X] * mm2local,
                     vp->pt[i][Y] * mm2local, vp->pt[i][Z] * mm2local);
            zv_vlist_3string(vhead, vbp->free_vlist_hd, label, vp->pt[i], rot, char_size);
        }
    }
}

}  // extern "C"
