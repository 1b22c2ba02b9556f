// Half-spaces, grips, clines, submodels, scripts, datum sets, splines and B-reps.

#include <brepkit/brepkit.h>
#include <dbwrite/wdb.h>
#include <tracer/functab.h>
#include <tracer/prim/brep.h>
#include <tracer/prim/bspline.h>
#include <tracer/prim/cline.h>
#include <tracer/prim/datum.h>
#include <tracer/prim/grip.h>
#include <tracer/prim/half.h>
#include <tracer/prim/script.h>
#include <tracer/prim/submodel.h>
#include <tracer/wdb.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/vls.h>

#include "prim/record.h"

extern "C" {

// The normal is stored at the length given and d is not rescaled to match, so the two must already
// belong together.
int mk_half(struct rt_wdb *wdbp, const char *name, const vect_t norm, fastf_t d) {
    auto *half = new_record<rt_half_internal>(RT_HALF_INTERNAL_MAGIC, "rt_half_internal");
    VMOVE(half->N, norm);
    half->d = d;
    return wdb_export(wdbp, name, half, ID_HALF, mk_conv2mm);
}

// The normal and the magnitude are separate fields, and the normal is not brought to unit length
// here.
int mk_grip(struct rt_wdb *wdbp, const char *name, const point_t center, const vect_t normal,
            fastf_t magnitude) {
    auto *grip = new_record<rt_grip_internal>(RT_GRIP_INTERNAL_MAGIC, "rt_grip_internal");
    VMOVE(grip->V, center);
    VMOVE(grip->N, normal);
    grip->L = magnitude;
    return wdb_export(wdbp, name, grip, ID_GRIP, mk_conv2mm);
}

int mk_cline(struct rt_wdb *wdbp, const char *name, const point_t V, const vect_t height,
             fastf_t radius, fastf_t thickness) {
    auto *cline = new_record<rt_cline_internal>(RT_CLINE_INTERNAL_MAGIC, "rt_cline_internal");
    VMOVE(cline->V, V);
    VMOVE(cline->H, height);
    cline->r = radius;
    cline->t = thickness;
    return wdb_export(wdbp, name, cline, ID_CLINE, mk_conv2mm);
}

// A submodel keeps names and not geometry: the file and the treetop are stored as text and neither
// is looked up here.
int mk_submodel(struct rt_wdb *wdbp, const char *name, const char *file, const char *treetop,
                int meth) {
    auto *sub = new_record<rt_submodel_internal>(RT_SUBMODEL_INTERNAL_MAGIC,
                                                 "rt_submodel_internal");
    // Both strings must be initialised before text is copied into them, even though the record is
    // already zero-filled.
    zu_vls_init(&sub->file);
    zu_vls_init(&sub->treetop);
    if (file) zu_vls_strcpy(&sub->file, file);
    // A null treetop ends up as an empty string. A null file does too, because its string is
    // simply left as initialised.
    zu_vls_strcpy(&sub->treetop, treetop ? treetop : "");
    sub->meth = meth;
    return wdb_export(wdbp, name, sub, ID_SUBMODEL, mk_conv2mm);
}

// The caller's own record goes to the export without a copy, after its magic has been checked.
int mk_script(struct rt_wdb *wdbp, const char *name, struct rt_script_internal *script) {
    RT_SCRIPT_CK_MAGIC(script);
    return wdb_export(wdbp, name, script, ID_SCRIPT, mk_conv2mm);
}

// A null name or an empty list gives -1. Otherwise the whole linked list is copied node by node,
// in order, and the copies are exported as one object through their head.
int mk_datums(struct rt_wdb *wdbp, const char *name, const struct rt_datum_internal *datums) {
    if (!name || !datums) return -1;
    // The tail pointer addresses the link to fill next: first head itself, then the next field of
    // the latest copy. That spares a special case for the first node and keeps the order, so A, B
    // is copied as A, B.
    struct rt_datum_internal *head = nullptr, **tail = &head;
    for (const struct rt_datum_internal *d = datums; d; d = d->next) {
        RT_DATUM_CK_MAGIC(d);
        auto *copy = new_record<rt_datum_internal>(RT_DATUM_INTERNAL_MAGIC, "rt_datum_internal");
        VMOVE(copy->V, d->V);
        VMOVE(copy->DIR, d->DIR);
        copy->W = d->W;
        *tail = copy;
        // The next field of the new copy is still null from new_record, so the list is properly
        // ended after every pass.
        tail = &copy->next;
    }
    return wdb_export(wdbp, name, head, ID_DATUM, mk_conv2mm);
}

// The surface array carries no count and must end in a null pointer. The record refers to the
// caller's array and does not copy it.
int mk_bspline(struct rt_wdb *wdbp, const char *name, struct face_g_snurb **surfs) {
    auto *nurb = new_record<rt_nurb_internal>(RT_NURB_INTERNAL_MAGIC, "rt_nurb_internal");
    // An array of two surfaces and a null counts 2. A null array counts 0 and is still exported.
    int count = 0;
    while (surfs && surfs[count]) count++;
    nurb->nsrf = count;
    nurb->srfs = surfs;
    return wdb_export(wdbp, name, nurb, ID_BSPLINE, mk_conv2mm);
}

// The record gets a duplicate, which leaves the caller's const model out of the export. The
// duplicate is made before the record, so a failed copy returns -1 with no record to clean up.
int mk_brep(struct rt_wdb *wdbp, const char *name, const ON_Brep *brep) {
    ZU_ASSERT(brep != NULL);
    ON_Brep *copy = ON_Brep::New(*brep);
    // Nothing is written without a model to hold.
    if (!copy) {
        zu_log("mk_brep: Unable to copy BREP\n");
        return -1;
    }
    auto *bip = new_record<rt_brep_internal>(RT_BREP_INTERNAL_MAGIC, "rt_brep_internal");
    bip->brep = copy;
    return wdb_export(wdbp, name, bip, ID_BREP, mk_conv2mm);
}

}  // extern "C"
