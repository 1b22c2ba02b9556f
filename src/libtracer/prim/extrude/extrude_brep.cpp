// The extrusion as a B-rep: the sketch's planar face placed where the shot puts the bottom of the
// solid, swept along H and capped.

#include <brepkit/brepkit.h>
#include <tracer/internal.h>
#include <tracer/prim/extrude.h>
#include <zn/vmath.h>

#include "../swept_private.h"
#include "extrude_private.h"

extern "C" void rt_extrude_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol) {
    const rt_extrude_internal *eip = extrude::record_of(ip);
    if (extrude::no_sketch(eip, "rt_extrude_brep")) return;
    if (!b || !*b) return;

    // The sketch's face spans unit axes, so the copy carries the lengths of A and B in its
    // vertices and the length of A in its arc radii.
    rt_sketch_internal *placed = rt_copy_sketch(eip->sketch);
    const double ulen = MAGNITUDE(eip->u_vec), vlen = MAGNITUDE(eip->v_vec);
    for (size_t i = 0; i < placed->vert_count; i++) {
        placed->verts[i][0] *= ulen;
        placed->verts[i][1] *= vlen;
    }
    for (size_t i = 0; i < placed->curve.count; i++) {
        auto *csg = static_cast<carc_seg *>(placed->curve.segment[i]);
        if (csg->magic == CURVE_CARC_MAGIC && csg->radius > 0.0) csg->radius *= ulen;
    }
    VMOVE(placed->V, eip->V);
    VMOVE(placed->u_vec, eip->u_vec);
    VMOVE(placed->v_vec, eip->v_vec);

    rt_db_internal tmp;
    swept::wrap_sketch(&tmp, placed);
    const int faces_before = (*b)->m_F.Count();
    rt_sketch_brep(b, &tmp, tol);
    swept::free_sketch(placed);
    if ((*b)->m_F.Count() <= faces_before) return;

    point_t top;
    VADD2(top, eip->V, eip->H);
    ON_LineCurve path(ON_3dPoint(eip->V[0], eip->V[1], eip->V[2]),
                      ON_3dPoint(top[0], top[1], top[2]));
    ON_BrepExtrudeFace(**b, faces_before, path, true);
}
