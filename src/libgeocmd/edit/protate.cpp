// protate: rotates a vector parameter of a primitive by angles about X, Y and Z.

#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/eto.h>
#include <tracer/prim/extrude.h>
#include <tracer/prim/hyp.h>
#include <tracer/prim/tgc.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/vls.h>

#include <cctype>

#include "edit_private.h"
#include "pcmd_private.h"

namespace {

// v = M v, with all three components taken from v as it was.
void rotate(fastf_t *v, const mat_t m) {
    // The copy is needed because each component reads all three old ones. With m[1] = -1 and m[4]
    // = 1, (1,0,0) becomes (0,1,0); done in place, v[0] would turn 0 first and v[1] would then be
    // 0 too.
    vect_t old;
    VMOVE(old, v);
    // The translation entries m[3], m[7] and m[11] are left out, so a vector turns without being
    // shifted.
    for (int i = 0; i < 3; ++i)
        v[i] = (m[4 * i] * old[0] + m[4 * i + 1] * old[1] + m[4 * i + 2] * old[2]) / m[15];
}

int rotate_tgc(struct ged *gedp, rt_tgc_internal *tgc, const char *attribute, const mat_t m) {
    const std::string a = pcmd_lower(attribute);
    if (a == "h") {
        rotate(tgc->H, m);
    } else if (a == "hab") {
        // One matrix turns all four cross-section vectors, so the angles between them and their
        // lengths are kept while H stays.
        rotate(tgc->A, m);
        rotate(tgc->B, m);
        rotate(tgc->C, m);
        rotate(tgc->D, m);
    } else {
        zu_vls_printf(gedp->ged_result, "bad tgc attribute - %s", attribute);
        return 1;
    }
    return 0;
}

int rotate_eto(struct ged *gedp, rt_eto_internal *eto, const char *attribute, const mat_t m) {
    if (pcmd_lower(attribute) != "c") {
        zu_vls_printf(gedp->ged_result, "bad eto attribute - %s", attribute);
        return 1;
    }
    rotate(eto->C, m);
    return 0;
}

int rotate_extrude(struct ged *gedp, rt_extrude_internal *ext, const char *attribute,
                   const mat_t m) {
    // The first letter decides here, so "height" works as well as "h"; the other primitives
    // compare the whole name.
    if (std::tolower(static_cast<unsigned char>(attribute[0])) != 'h') {
        zu_vls_printf(gedp->ged_result, "bad extrude attribute - %s", attribute);
        return 1;
    }
    // H turns alone; the sketch directions u_vec and v_vec stay as they are.
    rotate(ext->H, m);
    return 0;
}

int rotate_hyp(struct ged *gedp, rt_hyp_internal *hyp, const char *attribute, const mat_t m) {
    if (pcmd_lower(attribute) != "h") {
        zu_vls_printf(gedp->ged_result, "bad hyp attribute - %s", attribute);
        return 1;
    }
    rotate(hyp->H, m);
    return 0;
}

int apply(struct ged *gedp, struct rt_db_internal *ip, const char *attribute, const fastf_t *rvec,
          bool) {
    mat_t m;
    zn_mat_angles(m, rvec[0], rvec[1], rvec[2]);
    // The minor type tells which record idb_ptr points to, so each case must pair its id with the
    // matching cast.
    switch (ip->idb_minor_type) {
        case ID_TGC:
            return rotate_tgc(gedp, static_cast<rt_tgc_internal *>(ip->idb_ptr), attribute, m);
        case ID_ETO:
            return rotate_eto(gedp, static_cast<rt_eto_internal *>(ip->idb_ptr), attribute, m);
        case ID_EXTRUDE:
            return rotate_extrude(gedp, static_cast<rt_extrude_internal *>(ip->idb_ptr), attribute,
                                  m);
        case ID_HYP:
            return rotate_hyp(gedp, static_cast<rt_hyp_internal *>(ip->idb_ptr), attribute, m);
        default:
            return -1;
    }
}

// The three angles must come as one argument, such as "0 0 90", because pcmd_run reads them from a
// single string. The limit keeps its default of -1, so zero and negative angles are accepted.
const pcmd_desc desc = {"obj attribute rvec",
                        false,
                        3,
                        "%s: bad rotation vector - %s",
                        "%s: Object not eligible for rotating.",
                        apply};

}  // namespace

int ged_protate_core(struct ged *gedp, int argc, const char *argv[]) {
    return pcmd_run(gedp, argc, argv, desc);
}
