// Superellipsoid wireframe (the three ellipses of its axis ellipsoid) and its tessellation slot,
// which declines: callers fall back as for any solid whose tessellation fails.

#include <topomesh/nmg.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/ell.h>
#include <tracer/prim/superell.h>
#include <tracer/prim_util.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zv/vlist.h>

#include "superell_private.h"

namespace {

// One closed 16-point ellipse: a move to its last point, draws to all sixteen.
void draw_ellipse(zu_list *vhead, const point_t v, const vect_t a, const vect_t b) {
    fastf_t pts[16 * 3];
    rt_superell_16pnts(pts, v, a, b);
    zv_vlist_append(&rt_vlfree, vhead, &pts[15 * 3], ZV_VLIST_LINE_MOVE);
    for (int k = 0; k < 16; k++)
        zv_vlist_append(&rt_vlfree, vhead, &pts[3 * k], ZV_VLIST_LINE_DRAW);
}

}  // namespace

extern "C" {

// The same sixteen coefficient pairs as the ellipsoid's ellipse.
void rt_superell_16pnts(fastf_t *ov, const point_t c, const vect_t a, const vect_t b) {
    rt_ell_16pnts(ov, c, a, b);
}

int rt_superell_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                     const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                     const struct zview *view) {
    (void)ttol;
    (void)tol;
    (void)view;
    ZU_CK_MAGIC(vhead, ZU_LIST_HEAD_MAGIC, "zu_list");
    const rt_superell_internal *sip = superell::record_of(ip);
    draw_ellipse(vhead, sip->V, sip->A, sip->B);
    draw_ellipse(vhead, sip->V, sip->B, sip->C);
    draw_ellipse(vhead, sip->V, sip->A, sip->C);
    return 0;
}

int rt_superell_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                     const struct zg_tess_tol *ttol, const struct zn_tol *tol) {
    (void)ttol;
    (void)tol;
    if (r && *r) NMG_CK_REGION(*r);
    NMG_CK_MODEL(m);
    superell::record_of(ip);
    zu_log("called rt_superell_tess()\n");
    return -1;
}

}  // extern "C"
