// ptranslate: moves the end point of the height vector of a tgc or an extrusion, optionally
// turning the cross-section with it.

#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/extrude.h>
#include <tracer/prim/tgc.h>
#include <zn/vmath.h>
#include <zu/vls.h>

#include "edit_private.h"
#include "pcmd_private.h"

namespace {

// The new H (absolute: to the point tvec; relative: moved by tvec), or false when it is zero.
bool new_height(struct ged *gedp, vect_t out, const fastf_t *V, const fastf_t *H,
                const fastf_t *tvec, bool relative) {
    // With V = (0,0,5) and H = (0,0,2), a tvec of (0,0,8) gives (0,0,10) when relative and (0,0,3)
    // when absolute.
    if (relative)
        VADD2(out, H, tvec);
    else
        VSUB2(out, tvec, V);
    if (MAGNITUDE(out) <= 1e-39) {
        zu_vls_printf(gedp->ged_result, "Zero H vector not allowed.");
        return false;
    }
    return true;
}

// Turning the cross-section needs an H across the vector it is turned by: along it, the
// cross-section would collapse to nothing.
bool crushes(struct ged *gedp, const fastf_t *h, const fastf_t *along, const char *what) {
    vect_t w;
    VCROSS(w, h, along);
    // The squared cross product is the squared lengths times the squared sine of the angle, so the
    // test depends on direction and not on size. A zero vector gives 0 on both sides and counts as
    // crushed.
    if (MAGSQ(w) > 2.220446049250313e-16 * 2.220446049250313e-16 * MAGSQ(h) * MAGSQ(along))
        return false;
    zu_vls_printf(gedp->ged_result, "H may not lie along %s.", what);
    return true;
}

// 0 for "h", 1 for "hr", -1 for anything else.
int which(const char *attribute) {
    const std::string a = pcmd_lower(attribute);
    return a == "h" ? 0 : a == "hr" ? 1 : -1;
}

int translate_tgc(struct ged *gedp, rt_tgc_internal *tgc, const char *attribute,
                  const fastf_t *tvec, bool relative) {
    const int kind = which(attribute);
    if (kind < 0) {
        zu_vls_printf(gedp->ged_result, "bad tgc attribute - %s", attribute);
        return 1;
    }
    // The new height is held aside until every check has passed, so a refusal leaves the record
    // unchanged.
    vect_t h;
    if (!new_height(gedp, h, tgc->V, tgc->H, tvec, relative)) return 1;
    if (kind == 1 && crushes(gedp, h, tgc->A, "A")) return 1;
    VMOVE(tgc->H, h);
    if (kind == 1) {
        vect_t w, u;
        // w is across both H and A, and u is across H in the plane of H and A, on the side A was
        // on. For H = (0,0,2) and A = (1,0,0), w is (0,1,0) and u is (1,0,0) again.
        VCROSS(w, tgc->H, tgc->A);
        VUNITIZE(w);
        VCROSS(u, w, tgc->H);
        VUNITIZE(u);
        // The lengths must be read before the vectors are overwritten, as u and w carry directions
        // only.
        const fastf_t la = MAGNITUDE(tgc->A), lb = MAGNITUDE(tgc->B);
        const fastf_t lc = MAGNITUDE(tgc->C), ld = MAGNITUDE(tgc->D);
        // C takes the direction of A and D that of B, each with its own old length, so a taper is
        // kept.
        VSCALE(tgc->A, u, la);
        VSCALE(tgc->C, u, lc);
        VSCALE(tgc->B, w, lb);
        VSCALE(tgc->D, w, ld);
    }
    return 0;
}

int translate_extrude(struct ged *gedp, rt_extrude_internal *ext, const char *attribute,
                      const fastf_t *tvec, bool relative) {
    const int kind = which(attribute);
    if (kind < 0) {
        zu_vls_printf(gedp->ged_result, "bad extrude attribute - %s", attribute);
        return 1;
    }
    vect_t h;
    if (!new_height(gedp, h, ext->V, ext->H, tvec, relative)) return 1;
    if (kind == 1 && crushes(gedp, h, ext->u_vec, "the sketch's u direction")) return 1;
    VMOVE(ext->H, h);
    if (kind == 1) {
        // The order matters: v_vec is built from the old u_vec, and u_vec is then rebuilt from the
        // new v_vec. Both end at unit length and at right angles to H.
        VCROSS(ext->v_vec, ext->H, ext->u_vec);
        VUNITIZE(ext->v_vec);
        VCROSS(ext->u_vec, ext->v_vec, ext->H);
        VUNITIZE(ext->u_vec);
    }
    return 0;
}

int apply(struct ged *gedp, struct rt_db_internal *ip, const char *attribute, const fastf_t *value,
          bool relative) {
    vect_t tvec;
    // Converts the numbers from the database's local units to its base units, in which V and H are
    // stored. This must happen before either mode combines them.
    VSCALE(tvec, value, gedp->dbip->dbi_local2base);
    switch (ip->idb_minor_type) {
        case ID_TGC:
            return translate_tgc(gedp, static_cast<rt_tgc_internal *>(ip->idb_ptr), attribute, tvec,
                                 relative);
        case ID_EXTRUDE:
            return translate_extrude(gedp, static_cast<rt_extrude_internal *>(ip->idb_ptr),
                                     attribute, tvec, relative);
        default:
            return -1;
    }
}

// The vector is one argument of three numbers, and with no lower limit set its components may be
// zero or negative.
const pcmd_desc desc = {"[-r] obj attribute tvec",
                        true,
                        3,
                        "%s: bad translation vector - %s",
                        "%s: Object not eligible for translating.",
                        apply};

}  // namespace

int ged_ptranslate_core(struct ged *gedp, int argc, const char *argv[]) {
    return pcmd_run(gedp, argc, argv, desc);
}
