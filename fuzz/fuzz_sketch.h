#pragma once
// Sketches and annotations of a fuzzed input: every slot a sketch that imported offers
// (description, get, drawing, bounds, containment and area, the B-rep face, both writers), and
// the annotation's drawing. Curves whose Bezier or NURBS pieces are large are drawn and measured
// only up to a size that keeps one run short.

#include <math.h>
#include <brepkit/brep.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/annot.h>
#include <tracer/prim/extrude.h>
#include <tracer/prim/revolve.h>
#include <tracer/prim/sketch.h>
#include <zg/tol.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/list.h>
#include <zu/vls.h>
#include <zv/vlist.h>

namespace fuzz {

// Segments whose drawing or area costs grow fast with their size.
inline bool curve_is_small(void *const *segs, size_t count) {
    if (count > 64) return false;
    for (size_t i = 0; i < count; i++) {
        uint32_t magic = *(const uint32_t *)segs[i];
        if (magic == CURVE_BEZIER_MAGIC && ((const bezier_seg *)segs[i])->degree > 8) return false;
        if (magic == CURVE_NURB_MAGIC && ((const nurb_seg *)segs[i])->c_size > 64) return false;
    }
    return true;
}

// An extrusion or revolution whose sketch is small enough to shoot and draw.
inline bool small_swept_solid(const struct rt_db_internal *ip) {
    const struct rt_sketch_internal *sk = nullptr;
    if (ip->idb_type == ID_EXTRUDE)
        sk = static_cast<const struct rt_extrude_internal *>(ip->idb_ptr)->sketch;
    else if (ip->idb_type == ID_REVOLVE)
        sk = static_cast<const struct rt_revolve_internal *>(ip->idb_ptr)->sketch;
    else
        return false;
    return !sk || (sk->vert_count <= 4096 && curve_is_small(sk->curve.segment, sk->curve.count));
}

inline void plot_internal(struct rt_db_internal *ip) {
    struct zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
    ttol.rel = 0.01;
    struct zu_list vhead;
    ZU_LIST_INIT(&vhead);
    ip->idb_functab->ft_plot(&vhead, ip, &ttol, nullptr, nullptr);
    zv_vlist_cleanup(&vhead);
}

inline void exercise_sketch(struct rt_db_internal *ip) {
    if (!ip->idb_ptr || ip->idb_type != ID_SKETCH) return;
    auto *sk = static_cast<struct rt_sketch_internal *>(ip->idb_ptr);
    zu_vls text;
    zu_vls_init(&text);
    rt_sketch_describe(&text, ip, 100, 1.0);
    rt_sketch_get(&text, ip, nullptr);
    zu_vls_free(&text);
    for (bool v4 : {false, true}) {
        zu_external out = {ZU_EXTERNAL_MAGIC, 0, nullptr};
        if ((v4 ? rt_sketch_export4 : rt_sketch_export5)(&out, ip, 1.0, nullptr) == 0)
            zu_free_external(&out);
    }
    if (!curve_is_small(sk->curve.segment, sk->curve.count)) return;
    plot_internal(ip);

    fastf_t area = 0;
    rt_sketch_surf_area(&area, ip);
    if (rt_check_curve(&sk->curve, sk, 0) == 0) {
        fastf_t b[4];
        rt_sketch_bounds(sk, b);
        point2d_t mid = {(b[0] + b[1]) / 2, (b[2] + b[3]) / 2};
        // The centroid samples this test on grids of a million points and more: too slow to
        // run here, it is left to the unit tests.
        rt_sketch_contains(sk, mid);
    }
    ON_Brep brep;
    ON_Brep *bp = &brep;
    rt_sketch_brep(&bp, ip, nullptr);
}

inline void exercise_annot(struct rt_db_internal *ip) {
    if (!ip->idb_ptr || ip->idb_type != ID_ANNOT) return;
    auto *an = static_cast<struct rt_annot_internal *>(ip->idb_ptr);
    if (curve_is_small(an->ant.segments, an->ant.count)) plot_internal(ip);
}

}  // namespace fuzz
