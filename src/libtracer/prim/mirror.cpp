// Object mirroring: checks the mirror direction, forms the plane and hands the object to its
// type's mirror function; ellipsoids, spheres, cones and cylinders are reflected here.

#include <math.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/mirror.h>
#include <tracer/prim/brep.h>
#include <tracer/prim/bspline.h>
#include <tracer/prim/dsp.h>
#include <tracer/prim/ebm.h>
#include <tracer/prim/vol.h>
#include <tracer/prim/ell.h>
#include <tracer/prim/grip.h>
#include <tracer/prim/half.h>
#include <tracer/prim/joint.h>
#include <tracer/prim/pipe.h>
#include <tracer/prim/poly.h>
#include <tracer/prim/rhc.h>
#include <tracer/prim/rpc.h>
#include <tracer/prim/superell.h>
#include <tracer/prim/tgc.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>

#include "mirror_private.h"

namespace {

// A direction whose squared length is further than this from 1 is refused.
constexpr double kDirectionTol = 2.5e-7;

void mirror_ell(rt_db_internal *ip, const plane_t plane) {
    auto *eip = static_cast<rt_ell_internal *>(ip->idb_ptr);
    RT_ELL_CK_MAGIC(eip);
    mat_t m;
    mirror::matrix(m, plane);
    mirror::point(m, eip->V);
    mirror::vector(m, eip->A);
    mirror::vector(m, eip->B);
    mirror::vector(m, eip->C);
}

// The cone's vertex is reflected as a point and its five vectors as directions, which keeps C
// along A and D along B as preparation requires.
void mirror_tgc(rt_db_internal *ip, const plane_t plane) {
    auto *tip = static_cast<rt_tgc_internal *>(ip->idb_ptr);
    RT_TGC_CK_MAGIC(tip);
    mat_t m;
    mirror::matrix(m, plane);
    mirror::point(m, tip->V);
    fastf_t *vectors[5] = {tip->H, tip->A, tip->B, tip->C, tip->D};
    for (fastf_t *v : vectors) mirror::vector(m, v);
}

}  // namespace

extern "C" struct rt_db_internal *rt_mirror(struct db_i *dbip, struct rt_db_internal *ip,
                                            const point_t mirror_pt, vect_t mirror_dir) {
    RT_CK_DBI(dbip);
    RT_CK_DB_INTERNAL(ip);

    const double s = MAGSQ(mirror_dir);
    if (!(fabs(s - 1.0) < kDirectionTol)) {
        zu_log("ERROR: mirror direction is invalid\n");
        return nullptr;
    }
    VUNITIZE(mirror_dir);  // leaves a direction within 2^-23 of unit length as it is

    plane_t plane;
    VMOVE(plane, mirror_dir);
    plane[W] = VDOT(mirror_dir, mirror_pt);

    switch (ip->idb_type) {
        case ID_TGC:
        case ID_REC:
            mirror_tgc(ip, plane);
            return ip;
        case ID_ELL:
        case ID_SPH:
            mirror_ell(ip, plane);
            return ip;
        case ID_ARB8:
            rt_arb_mirror(ip, plane);
            return ip;
        case ID_ARS:
            rt_ars_mirror(ip, plane);
            return ip;
        case ID_ARBN:
            rt_arbn_mirror(ip, plane);
            return ip;
        case ID_PARTICLE:
            rt_part_mirror(ip, plane);
            return ip;
        case ID_EPA:
            rt_epa_mirror(ip, plane);
            return ip;
        case ID_BOT:
            rt_bot_mirror(ip, plane);
            return ip;
        case ID_COMBINATION:
            rt_comb_mirror(ip, plane);
            return ip;
        case ID_HYP:
            rt_hyp_mirror(ip, plane);
            return ip;
        case ID_DSP:
            rt_dsp_mirror(ip, plane);
            return ip;
        case ID_EBM:
            rt_ebm_mirror(ip, plane);
            return ip;
        case ID_VOL:
            rt_vol_mirror(ip, plane);
            return ip;
        case ID_TOR:
            rt_tor_mirror(ip, plane);
            return ip;
        case ID_ETO:
            rt_eto_mirror(ip, plane);
            return ip;
        case ID_RPC:
            rt_rpc_mirror(ip, plane);
            return ip;
        case ID_RHC:
            rt_rhc_mirror(ip, plane);
            return ip;
        case ID_SUPERELL:
            rt_superell_mirror(ip, plane);
            return ip;
        case ID_POLY:
            rt_pg_mirror(ip, plane);
            return ip;
        case ID_NMG:
            return rt_nmg_mirror(ip, plane) == 0 ? ip : nullptr;
        case ID_PIPE:
            rt_pipe_mirror(ip, plane);
            return ip;
        case ID_HALF:
            rt_half_mirror(ip, plane);
            return ip;
        case ID_GRIP:
            rt_grip_mirror(ip, plane);
            return ip;
        case ID_JOINT:
            rt_joint_mirror(ip, plane);
            return ip;
        case ID_BREP:
            return rt_brep_mirror(ip, plane) == 0 ? ip : nullptr;
        case ID_BSPLINE:
            rt_nurb_mirror(ip, plane);
            return ip;
        // The extruded bitmap and volume (each by its own mirror function) are refused like the
        // unsupported types until their records exist in this library.
        default:
            zu_log("Unknown or unsupported object type (id==%d)\n", ip->idb_type);
            return nullptr;
    }
}
