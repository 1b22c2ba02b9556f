// Quadric solids: ellipsoids and spheres, general and circular cones and cylinders, the
// hyperboloid, the parabolic and hyperbolic solids and the particle.

#include <math.h>

#include <dbwrite/wdb.h>
#include <tracer/functab.h>
#include <tracer/prim/ehy.h>
#include <tracer/prim/ell.h>
#include <tracer/prim/epa.h>
#include <tracer/prim/hyp.h>
#include <tracer/prim/part.h>
#include <tracer/prim/rhc.h>
#include <tracer/prim/rpc.h>
#include <tracer/prim/tgc.h>
#include <tracer/wdb.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/log.h>

#include "prim/record.h"

namespace {

// Below this squared length (or length) a height or direction counts as zero.
constexpr double kZeroLength = SQRT_SMALL_FASTF;

// Writes a cone of base radius r1 and top radius r2 with the base axes along a and b.
int write_circular_tgc(struct rt_wdb *wdbp, const char *name, const point_t base,
                       const vect_t height, const vect_t a, const vect_t b, fastf_t r1,
                       fastf_t r2) {
    // The axes a and b must have unit length, or the radii come out scaled by their length. With
    // r1 = 2 and r2 = 1 the base axes are 2a and 2b and the top axes 1a and 1b. A radius of 0
    // gives two zero-length axes at that end.
    auto *tgc = new_record<rt_tgc_internal>(RT_TGC_INTERNAL_MAGIC, "rt_tgc_internal");
    VMOVE(tgc->V, base);
    VMOVE(tgc->H, height);
    VSCALE(tgc->A, a, r1);
    VSCALE(tgc->B, b, r1);
    VSCALE(tgc->C, a, r2);
    VSCALE(tgc->D, b, r2);
    return wdb_export(wdbp, name, tgc, ID_TGC, mk_conv2mm);
}

// The two unit base axes of a cone about the height vector h: a perpendicular to h and
// b = unit(a x h).
void circular_axes(vect_t a, vect_t b, const vect_t h) {
    zn_vec_ortho(a, h);
    // The product is as long as h when a is a unit vector, for instance 10 for a height of 10, so
    // it has to be scaled back to 1. A zero h would leave no direction to scale, which is why
    // mk_trc_h refuses it first.
    VCROSS(b, a, h);
    VUNITIZE(b);
}

}  // namespace

extern "C" {

// The sphere is stored as an ellipsoid whose semi-axes lie along x, y and z. A radius of 5 gives
// (5,0,0), (0,5,0) and (0,0,5). The radius is not tested here.
int mk_sph(struct rt_wdb *wdbp, const char *name, const point_t center, fastf_t radius) {
    auto *ell = new_record<rt_ell_internal>(RT_ELL_INTERNAL_MAGIC, "rt_ell_internal");
    VMOVE(ell->V, center);
    VSET(ell->A, radius, 0, 0);
    VSET(ell->B, 0, radius, 0);
    VSET(ell->C, 0, 0, radius);
    return wdb_export(wdbp, name, ell, ID_ELL, mk_conv2mm);
}

// The three semi-axis vectors are stored as given. That they are perpendicular to one another and
// not zero is up to the caller.
int mk_ell(struct rt_wdb *wdbp, const char *name, const point_t center, const vect_t a,
           const vect_t b, const vect_t c) {
    auto *ell = new_record<rt_ell_internal>(RT_ELL_INTERNAL_MAGIC, "rt_ell_internal");
    VMOVE(ell->V, center);
    VMOVE(ell->A, a);
    VMOVE(ell->B, b);
    VMOVE(ell->C, c);
    return wdb_export(wdbp, name, ell, ID_ELL, mk_conv2mm);
}

// The general form, with both ends given by their own pair of axis vectors: a and b at the base, c
// and d at the top. Nothing is derived or tested, unlike in the circular cones.
int mk_tgc(struct rt_wdb *wdbp, const char *name, const point_t base, const vect_t height,
           const vect_t a, const vect_t b, const vect_t c, const vect_t d) {
    auto *tgc = new_record<rt_tgc_internal>(RT_TGC_INTERNAL_MAGIC, "rt_tgc_internal");
    VMOVE(tgc->V, base);
    VMOVE(tgc->H, height);
    VMOVE(tgc->A, a);
    VMOVE(tgc->B, b);
    VMOVE(tgc->C, c);
    VMOVE(tgc->D, d);
    return wdb_export(wdbp, name, tgc, ID_TGC, mk_conv2mm);
}

// A cylinder is a cone with equal radii, so the -2 for a zero height comes back from here as well.
int mk_rcc(struct rt_wdb *wdbp, const char *name, const point_t base, const vect_t height,
           fastf_t radius) {
    return mk_trc_h(wdbp, name, base, height, radius, radius);
}

// Returns -2 for a height too short to give a direction, because the base axes are derived from
// it. The test is on the squared length. The radii are passed on untested.
int mk_trc_h(struct rt_wdb *wdbp, const char *name, const point_t base, const vect_t height,
             fastf_t radbase, fastf_t radtop) {
    // NaN components fail the comparison and are refused with the zero height.
    if (!(MAGSQ(height) > kZeroLength)) return -2;
    vect_t a, b;
    circular_axes(a, b, height);
    return write_circular_tgc(wdbp, name, base, height, a, b, radbase, radtop);
}

// From a base at (0,0,2) and a top at (0,0,10) the height becomes (0,0,8). Coinciding points give
// a zero height and so the -2 of mk_trc_h.
int mk_trc_top(struct rt_wdb *wdbp, const char *name, const point_t ibase, const point_t itop,
               fastf_t radbase, fastf_t radtop) {
    vect_t height;
    VSUB2(height, itop, ibase);
    return mk_trc_h(wdbp, name, ibase, height, radbase, radtop);
}

// Here the direction and the height are separate: the length of dirv does not matter as long as it
// is not zero, and height alone sets how long the cone is.
int mk_cone(struct rt_wdb *wdbp, const char *name, const point_t base, const vect_t dirv,
            fastf_t height, fastf_t base_radius, fastf_t nose_radius) {
    const double len = MAGNITUDE(dirv);
    // The length itself is compared, not its square as in mk_trc_h. Written as a negated test so
    // that a NaN length is refused too, before it is used as a divisor.
    if (!(len > kZeroLength)) return -2;
    vect_t d, h, a, b;
    VSCALE(d, dirv, 1.0 / len);
    // For dirv = (0,0,4) and height = 10, d is (0,0,1) and h is (0,0,10).
    VSCALE(h, d, height);
    // The axes are taken from the unit direction and not from h, so they stay well defined even
    // when height is 0, which is not tested.
    zn_vec_ortho(a, d);
    VUNITIZE(a);
    // d x a: the opposite turn from the cylinder's second axis.
    VCROSS(b, d, a);
    return write_circular_tgc(wdbp, name, base, h, a, b, base_radius, nose_radius);
}

// Two failure codes are in use: -2 without a message for a vanishing axis length, and -1 with a
// logged reason for the other refusals. When b is the longer semi-axis the two are exchanged
// before the record is written.
int mk_hyp(struct rt_wdb *wdbp, const char *name, const point_t vert, const vect_t height_vector,
           const vect_t vect_a, fastf_t mag_b, fastf_t base_neck_ratio) {
    const double mag_a = MAGNITUDE(vect_a);
    // The comparisons are negated so that NaN lengths also end up in the refusal.
    if (!(mag_b > SQRT_SMALL_FASTF) || !(mag_a > SQRT_SMALL_FASTF)) return -2;

    const double mag_h = MAGNITUDE(height_vector);
    // This adds the height and the ratio to the tested values, with an inclusive limit: exactly
    // 1e-8 passes.
    if (!(mag_h >= 1e-8) || !(base_neck_ratio >= 1e-8) || !(mag_b >= 1e-8) || !(mag_a >= 1e-8)) {
        zu_log("ERROR, height, axes, and distance to asymptotes must be greater than zero!\n");
        return -1;
    }
    // The dot product is not divided by the lengths, so the tolerance on the angle tightens as the
    // solid grows. With a height and an axis of 100 each, the cosine must stay below 1e-7.
    if (!(fabs(VDOT(height_vector, vect_a)) < 0.001)) {
        zu_log("ERROR, major axis must be perpendicular to height vector!\n");
        return -1;
    }
    // A ratio of exactly 1 is refused. Together with the earlier lower limit, the accepted range
    // is 1e-8 up to but not including 1.
    if (!(base_neck_ratio < 1.0)) {
        zu_log("ERROR, neck to base ratio must be between 0 and 1!\n");
        return -1;
    }

    // The record is allocated after the last refusal, so the early returns have nothing to
    // release.
    auto *hyp = new_record<rt_hyp_internal>(RT_HYP_INTERNAL_MAGIC, "rt_hyp_internal");
    VMOVE(hyp->V, vert);
    VMOVE(hyp->H, height_vector);
    // Equal lengths take the other branch and keep the caller's axis.
    if (mag_b > mag_a) {
        // The major axis must be the longer one: exchange the two semi-axes.
        vect_t along;
        // The cross product is perpendicular to both the height and vect_a, which is the direction
        // of the second axis. With H = (0,0,10), vect_a = (3,0,0) and mag_b = 5, along is (0,1,0),
        // A becomes (0,5,0) and b becomes 3.
        VCROSS(along, height_vector, vect_a);
        VUNITIZE(along);
        VSCALE(hyp->A, along, mag_b);
        hyp->b = mag_a;
    } else {
        VMOVE(hyp->A, vect_a);
        hyp->b = mag_b;
    }
    hyp->bnr = base_neck_ratio;
    return wdb_export(wdbp, name, hyp, ID_HYP, mk_conv2mm);
}

// Height and breadth are vectors and half_w is a plain length, all stored unchecked.
int mk_rpc(struct rt_wdb *wdbp, const char *name, const point_t vert, const vect_t height,
           const vect_t breadth, fastf_t half_w) {
    auto *rpc = new_record<rt_rpc_internal>(RT_RPC_INTERNAL_MAGIC, "rt_rpc_internal");
    VMOVE(rpc->V, vert);
    VMOVE(rpc->H, height);
    VMOVE(rpc->B, breadth);
    rpc->r = half_w;
    return wdb_export(wdbp, name, rpc, ID_RPC, mk_conv2mm);
}

// Takes the arguments of mk_rpc plus asymp, which goes into c.
int mk_rhc(struct rt_wdb *wdbp, const char *name, const point_t vert, const vect_t height,
           const vect_t breadth, fastf_t half_w, fastf_t asymp) {
    auto *rhc = new_record<rt_rhc_internal>(RT_RHC_INTERNAL_MAGIC, "rt_rhc_internal");
    VMOVE(rhc->V, vert);
    VMOVE(rhc->H, height);
    VMOVE(rhc->B, breadth);
    rhc->r = half_w;
    rhc->c = asymp;
    return wdb_export(wdbp, name, rhc, ID_RHC, mk_conv2mm);
}

// The breadth vector lands in A, while the two radii are stored separately. They are not compared
// or exchanged as mk_hyp does, so their order is the caller's responsibility.
int mk_epa(struct rt_wdb *wdbp, const char *name, const point_t vert, const vect_t height,
           const vect_t breadth, fastf_t r1, fastf_t r2) {
    auto *epa = new_record<rt_epa_internal>(RT_EPA_INTERNAL_MAGIC, "rt_epa_internal");
    VMOVE(epa->V, vert);
    VMOVE(epa->H, height);
    VMOVE(epa->A, breadth);
    epa->r_1 = r1;
    epa->r_2 = r2;
    return wdb_export(wdbp, name, epa, ID_EPA, mk_conv2mm);
}

// Filled like the record of mk_epa, with c as one more value.
int mk_ehy(struct rt_wdb *wdbp, const char *name, const point_t vert, const vect_t height,
           const vect_t breadth, fastf_t r1, fastf_t r2, fastf_t c) {
    auto *ehy = new_record<rt_ehy_internal>(RT_EHY_INTERNAL_MAGIC, "rt_ehy_internal");
    VMOVE(ehy->V, vert);
    VMOVE(ehy->H, height);
    VMOVE(ehy->A, breadth);
    ehy->r_1 = r1;
    ehy->r_2 = r2;
    ehy->c = c;
    return wdb_export(wdbp, name, ehy, ID_EHY, mk_conv2mm);
}

// Each end has its own radius: vradius belongs to the vertex and hradius to the far end of the
// height vector. No order between the two is required here.
int mk_particle(struct rt_wdb *wdbp, const char *name, const point_t vertex, const vect_t height,
                double vradius, double hradius) {
    auto *part = new_record<rt_part_internal>(RT_PART_INTERNAL_MAGIC, "rt_part_internal");
    VMOVE(part->part_V, vertex);
    VMOVE(part->part_H, height);
    part->part_vrad = vradius;
    part->part_hrad = hradius;
    return wdb_export(wdbp, name, part, ID_PARTICLE, mk_conv2mm);
}

}  // extern "C"
