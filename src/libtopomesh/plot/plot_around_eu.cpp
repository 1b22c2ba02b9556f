// What lies around an edge: every use of the edge in radial order with its loop, face, faceuse,
// shell, orientations and the angle at which its face leaves the edge, printed to the log or
// drawn into a plot file.
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_plot.h>
#include <topomesh/nmg_pr.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zv/vlist.h>

#include <atomic>

#include "plot/plot_util.h"

namespace {

// Number of the next "eu_vicinity" plot file; never reset.
std::atomic<int> vicinity_count{0};

// The one-letter form of an orientation: the first letter after "OT_" of its long name.
const char *orient_letter(int orientation) {
    return nmg_orientation(orientation) + 3;
}

}  // namespace

void nmg_pr_one_eu_vecs(const struct edgeuse *eu, const vect_t xx, const vect_t yy) {
    NMG_CK_EDGEUSE(eu);
    const struct loopuse *lu = nullptr;
    const struct faceuse *fu = nullptr;
    const struct face *f = nullptr;
    const struct shell *s = nullptr;
    const char *lu_orient = "W";
    const char *fu_orient = "W";

    if (*eu->up.magic_p == NMG_LOOPUSE_MAGIC) {
        lu = eu->up.lu_p;
        NMG_CK_LOOPUSE(lu);
        lu_orient = orient_letter(lu->orientation);
        if (*lu->up.magic_p == NMG_FACEUSE_MAGIC) {
            fu = lu->up.fu_p;
            NMG_CK_FACEUSE(fu);
            fu_orient = orient_letter(fu->orientation);
            f = fu->f_p;
            s = fu->s_p;
        } else {
            s = lu->up.s_p;
        }
    } else {
        s = eu->up.s_p;
    }
    NMG_CK_SHELL(s);

    if (f && f->g.magic_p && *f->g.magic_p == NMG_FACE_G_SNURB_MAGIC) {
        zu_log(" %p, lu=%p=%1.1s, f=%p, fu=%p=%1.1s, s=%p SNURB\n", (const void *)eu,
               (const void *)lu, lu_orient, (const void *)f, (const void *)fu, fu_orient,
               (const void *)s);
        return;
    }

    double degrees = -180.0;
    vect_t left;
    if (lu && nmg_find_eu_leftvec(left, eu) == 0)
        degrees = zg_angle_measure(left, xx, yy) * 57.29577951308232;
    zu_log(" %p, lu=%p=%1.1s, f=%p, fu=%p=%1.1s, s=%p %g deg\n", (const void *)eu, (const void *)lu,
           lu_orient, (const void *)f, (const void *)fu, fu_orient, (const void *)s, degrees);
}

void nmg_pr_fu_around_eu_vecs(const struct edgeuse *eu, const vect_t xx, const vect_t yy,
                              const vect_t zz, const struct zn_tol *tol) {
    (void)zz;
    NMG_CK_EDGEUSE(eu);
    ZN_CK_TOL(tol);
    zu_log("nmg_pr_fu_around_eu_vecs(eu=%p) e=%p\n", (const void *)eu, (const void *)eu->e_p);

    const struct edgeuse *start = eu->eumate_p;
    const struct edgeuse *cur = start;
    do {
        NMG_CK_EDGEUSE(cur);
        nmg_pr_one_eu_vecs(cur, xx, yy);
        cur = cur->eumate_p;
        NMG_CK_EDGEUSE(cur);
        nmg_pr_one_eu_vecs(cur, xx, yy);
        cur = cur->radial_p;
    } while (cur != start);
}

void nmg_pr_fu_around_eu(const struct edgeuse *eu, const struct zn_tol *tol) {
    NMG_CK_EDGEUSE(eu);
    ZN_CK_TOL(tol);
    zu_log("nmg_pr_fu_around_eu(%p)\n", (const void *)eu);

    vect_t xvec, yvec, zvec;
    NMG_CK_EDGEUSE(eu->eumate_p);
    const bool one_vertex = eu->vu_p->v_p == eu->eumate_p->vu_p->v_p;
    const bool curve = eu->g.magic_p && *eu->g.magic_p == NMG_EDGE_G_CNURB_MAGIC;
    if (one_vertex || curve) {
        // No direction to build a frame from: measure in the fixed axes.
        VSET(xvec, 1, 0, 0);
        VSET(yvec, 0, 1, 0);
        VSET(zvec, 0, 0, 1);
    } else {
        nmg_eu_2vecs_perp(xvec, yvec, zvec, eu, tol);
    }
    nmg_pr_fu_around_eu_vecs(eu, xvec, yvec, zvec, tol);
}

void nmg_pl_lu_around_eu(const struct edgeuse *eu, struct zu_list *vlfree) {
    NMG_CK_EDGEUSE(eu);

    char name[128];
    snprintf(name, sizeof name, "eu_vicinity%d.plot3", vicinity_count.fetch_add(1));
    FILE *fp = nmgplot::open_plot_file(name);
    if (!fp) return;

    const struct model *m = nmg_find_model(&eu->l.magic);
    NMG_CK_MODEL(m);
    long *flags = nmgplot::new_tab(m, "nmg_pl_lu_around_eu flag[]");

    // One block per loop, all sharing the flags, so that an element is drawn once.
    const struct edgeuse *start = eu->eumate_p;
    const struct edgeuse *cur = start;
    do {
        NMG_CK_EDGEUSE(cur);
        const struct edgeuse *use = cur->eumate_p;
        NMG_CK_EDGEUSE(use);
        if (*use->up.magic_p == NMG_LOOPUSE_MAGIC) {
            struct zv_vlblock *vbp = zv_vlblock_init(vlfree, 32);
            nmg_vlblock_lu(vbp, use->up.lu_p, flags, 80, 100, 170, 0, vlfree);
            zv_plot_vlblock(fp, vbp);
            zv_vlblock_free(vbp);
        }
        cur = use->radial_p;
    } while (cur != start);

    zu_free(flags, "nmg_pl_lu_around_eu flag[]");
    fclose(fp);
    zu_log("Wrote %s\n", name);
}
