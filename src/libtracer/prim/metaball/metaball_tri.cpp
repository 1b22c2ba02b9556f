// Metaball wireframe (three circles about each control point) and tessellation: marching cubes
// over a grid that covers the bounding sphere, every crossed cube edge bisected like a ray's
// crossing.

#include <math.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_fuse.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_mk.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/ell.h>
#include <tracer/prim/marching_cubes.h>
#include <tracer/prim/metaball.h>
#include <tracer/timer.h>
#include <zg/tol.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/vls.h>
#include <zv/vlist.h>

#include "metaball_private.h"

namespace {

// Corner k of the cube at (x, y, z) with edge d, in the numbering of the cell builder.
void cube_corner(point_t out, const point_t o, double d, int k) {
    static const int kOffsets[8][3] = {{0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {0, 0, 0},
                                       {0, 1, 1}, {1, 1, 1}, {1, 1, 0}, {0, 1, 0}};
    for (int i = 0; i < 3; i++) out[i] = o[i] + kOffsets[k][i] * d;
}

// The corners each cube edge joins, first corner first.
const int kEdgeCorners[12][2] = {{0, 1}, {1, 2}, {2, 3}, {0, 3}, {4, 5}, {5, 6},
                                 {6, 7}, {4, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

}  // namespace

extern "C" {

int rt_metaball_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                     const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                     const struct zview *view) {
    (void)ttol;
    (void)tol;
    (void)view;
    ZU_CK_MAGIC(vhead, ZU_LIST_HEAD_MAGIC, "zu_list");
    const rt_metaball_internal *mb = metaball::record_of(ip);
    point_t center;
    if (rt_metaball_bounding_sphere(&center, mb->threshold, mb) < 0.0) return 0;
    METABALL_FOR_EACH_POINT(p, mb) {
        const double r = p->field_strength / mb->threshold;
        vect_t a, b, c;
        VSET(a, r, 0.0, 0.0);
        VSET(b, 0.0, r, 0.0);
        VSET(c, 0.0, 0.0, r);
        const fastf_t *pairs[3][2] = {{a, b}, {b, c}, {a, c}};
        for (const auto &pair : pairs) {
            fastf_t pts[16 * 3];
            rt_ell_16pnts(pts, p->position, pair[0], pair[1]);
            zv_vlist_append(&rt_vlfree, vhead, &pts[15 * 3], ZV_VLIST_LINE_MOVE);
            for (int k = 0; k < 16; k++)
                zv_vlist_append(&rt_vlfree, vhead, &pts[3 * k], ZV_VLIST_LINE_DRAW);
        }
    }
    return 0;
}

int rt_metaball_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                     const struct zg_tess_tol *ttol, const struct zn_tol *tol) {
    if (!r || !m) return -1;
    *r = nullptr;
    NMG_CK_MODEL(m);
    const rt_metaball_internal *mb = metaball::record_of(ip);
    rt_prep_timer();

    const double minfstr = metaball::smallest_strength(mb);
    point_t center;
    const double radius = rt_metaball_bounding_sphere(&center, mb->threshold, mb);
    if (radius < 0.0) {
        zu_log("Attempting to tessellate metaball with no control points");
        return -1;
    }
    rt_metaball_bounding_sphere(&center, mb->threshold, mb);
    const double delta = fmax(fmax(ttol->abs, radius * ttol->rel * 10.0), tol->dist);
    // A cube edge of 0 would never advance the grid, nor would one below the spacing of
    // numbers at the grid's coordinates; an edge or radius that is no finite number gives no
    // grid either.
    bool advances = delta > 0.0 && isfinite(delta) && isfinite(radius);
    for (int i = 0; i < 3 && advances; i++) {
        const double far = fmax(fabs(center[i] - radius), fabs(center[i] + radius));
        advances = far + delta > far;
    }
    if (!advances) {
        zu_log("rt_metaball_tess: tolerances give no cube edge\n");
        return -1;
    }

    *r = nmg_mrsv(m);
    shell *s = reinterpret_cast<shell *>((*r)->s_hd.forw);
    const double finalstep = minfstr / 100000.0;
    int triangles = 0;
    point_t o;
    for (o[X] = center[X] - radius; o[X] < center[X] + radius; o[X] += delta) {
        for (o[Y] = center[Y] - radius; o[Y] < center[Y] + radius; o[Y] += delta) {
            for (o[Z] = center[Z] - radius; o[Z] < center[Z] + radius; o[Z] += delta) {
                point_t corners[8];
                int index = 0;
                for (int k = 0; k < 8; k++) {
                    cube_corner(corners[k], o, delta, k);
                    if (rt_metaball_point_inside(reinterpret_cast<const point_t *>(corners[k]), mb))
                        index |= 1 << k;
                }
                if (index == 0 || index == 255) continue;
                point_t edges[12];
                for (int e = 0; e < 12; e++) {
                    const int a = kEdgeCorners[e][0], b = kEdgeCorners[e][1];
                    if ((index >> a & 1) && (index >> b & 1)) {
                        VMOVE(edges[e], corners[a]);  // not used by the cell builder
                        continue;
                    }
                    rt_metaball_refine_crossing(edges[e], mb, corners[a], corners[b], delta,
                                                finalstep);
                }
                const int made = nmg_mc_realize_cube(s, index, edges, tol);
                if (made < 0) {
                    zu_log("Error attempting to realize a cube O.o\n");
                    return made;
                }
                triangles += made;
            }
        }
    }

    // A grid that caught no surface, or whose every face was removed again (a face whose
    // geometry cannot be computed, as with coordinates near the largest numbers), leaves a
    // shell with nothing in it, which has no box: nothing is built.
    if (ZU_LIST_IS_EMPTY(&s->fu_hd)) {
        nmg_kr(*r);
        *r = nullptr;
        zu_log("rt_metaball_tess: no faces made\n");
        return -1;
    }

    nmg_mark_edges_real(&s->l.magic, &rt_vlfree);
    nmg_region_a(*r, tol);
    nmg_model_fuse(m, &rt_vlfree, tol);

    zu_vls times;
    zu_vls_init(&times);
    rt_get_timer(&times, nullptr);
    zu_log("metaball tessellate (%d triangles): %s\n", triangles, zu_vls_addr(&times));
    zu_vls_free(&times);
    return 0;
}

}  // extern "C"
