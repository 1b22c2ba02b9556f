// Text labels for the points of a vector list and for the faces of a non-manifold model.

#include <stdio.h>
#include <topomesh/nmg.h>
#include <tracer/plot.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/magic.h>
#include <zv/font.h>
#include <zv/vlist.h>

extern "C" {

// Writes each point's coordinates beside it, into the white list of vbp. Only the printed numbers
// are scaled by mm2local: with 0.1, a point at x = 25 reads 2.5 but its label still sits at 25.
void rt_label_vlist_verts(struct zv_vlblock *vbp, struct zu_list *src, const mat_t rot,
                          fastf_t char_size, fastf_t mm2local) {
    ZU_CK_MAGIC(vbp, ZV_VLBLOCK_MAGIC, "zv_vlblock");
    struct zu_list *vhead = zv_vlblock_find(vbp, 255, 255, 255);
    for (struct zu_list *lp = src->forw; lp != src; lp = lp->forw) {
        const struct zv_vlist *vp = (const struct zv_vlist *)lp;
        ZU_CK_MAGIC(vp, ZV_VLIST_MAGIC, "zv_vlist");
        // The second bound keeps a bad nused from reading past the chunk's point array.
        for (size_t i = 0; i < vp->nused && i < ZV_VLIST_CHUNK; i++) {
            char label[256];
            snprintf(label, sizeof(label), " %g, %g, %g", vp->pt[i][X] * mm2local,
                     vp->pt[i][Y] * mm2local, vp->pt[i][Z] * mm2local);
            zv_vlist_3string(vhead, vbp->free_vlist_hd, label, vp->pt[i], rot, char_size);
        }
    }
}

// Labels each face with its index; an f_list whose head links to itself adds no labels.
void rt_label_vlist_faces(struct zv_vlblock *vbp, struct zu_list *f_list, const mat_t rot,
                          fastf_t char_size) {
    ZU_CK_MAGIC(vbp, ZV_VLBLOCK_MAGIC, "zv_vlblock");
    struct zu_list *vhead = zv_vlblock_find(vbp, 255, 255, 255);
    for (struct zu_list *lp = f_list->forw; lp != f_list; lp = lp->forw) {
        const struct face *f = (const struct face *)lp;
        NMG_CK_FACE(f);
        char label[32];
        snprintf(label, sizeof(label), " %lld", (long long)f->index);
        point_t center;
        // The middle of the stored bounding box, so those bounds must be current: (0,0,0) and
        // (10,4,0) give (5,2,0). On a face with a hole or notch this can lie off the surface.
        VADD2(center, f->min_pt, f->max_pt);
        VSCALE(center, center, 0.5);
        zv_vlist_3string(vhead, vbp->free_vlist_hd, label, center, rot, char_size);
    }
}

}  // extern "C"
