// Annotations, sketches and extrusions.

#include <dbwrite/wdb.h>
#include <tracer/functab.h>
#include <tracer/prim/annot.h>
#include <tracer/prim/extrude.h>
#include <tracer/prim/sketch.h>
#include <tracer/wdb.h>
#include <zn/vmath.h>
#include <zu/str.h>

#include "prim/record.h"

extern "C" {

// The annotation is checked before it is copied, since the copy reads its contents. The export
// gets the copy, and the caller's const record stays apart from it.
int mk_annot(struct rt_wdb *wdbp, const char *name, const struct rt_annot_internal *ann) {
    RT_ANNOT_CK_MAGIC(ann);
    return wdb_export(wdbp, name, rt_copy_annot(ann), ID_ANNOT, mk_conv2mm);
}

int mk_sketch(struct rt_wdb *wdbp, const char *name, const struct rt_sketch_internal *skt) {
    RT_SKETCH_CK_MAGIC(skt);
    return wdb_export(wdbp, name, rt_copy_sketch(skt), ID_SKETCH, mk_conv2mm);
}

// The sketch is referred to by name, and this function does not look up whether it exists.
int mk_extrusion(struct rt_wdb *wdbp, const char *name, const char *sketch_name, const point_t V,
                 const vect_t h, const vect_t u_vec, const vect_t v_vec, int keypoint) {
    auto *extr = new_record<rt_extrude_internal>(RT_EXTRUDE_INTERNAL_MAGIC, "rt_extrude_internal");
    VMOVE(extr->V, V);
    VMOVE(extr->H, h);
    VMOVE(extr->u_vec, u_vec);
    VMOVE(extr->v_vec, v_vec);
    extr->keypoint = keypoint;
    // The record needs its own string, as the caller's buffer may not outlive it. A null name is
    // stored as an empty one.
    extr->sketch_name = zu_strdupm(sketch_name ? sketch_name : "", "rt_extrude_internal sketch_name");
    return wdb_export(wdbp, name, extr, ID_EXTRUDE, mk_conv2mm);
}

}  // extern "C"
