// The grip marker: storage (v5 body, v4 record), the matrix slot, mirroring, description, key
// point, the empty ray-tracing slots and the arrow-headed drawing.

#include <math.h>
#include <stddef.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/grip.h>
#include <tracer/raytrace.h>
#include <topomesh/curvature.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/struct.h>
#include <zu/vls.h>
#include <zv/vlist.h>

#include "../marker_private.h"
#include "../mirror_private.h"

// Implements a marker made of a point V, a direction N and a length L, which can be stored, moved,
// mirrored and drawn but not hit by rays. Both imports build a record through new_grip; the v5 one
// then applies rt_grp_mat in place, the v4 one applies the matrix itself. check_normal guards
// imports, exports and the matrix slot alike, so a direction without length is refused at each of
// them. For ray tracing, rt_grip_prep copies the record into a grip_specific, which rt_grip_print
// reads and rt_grip_free releases.
extern "C" const struct zu_structparse rt_grip_parse[] = {
    {"%f", 3, "V", offsetof(rt_grip_internal, V), nullptr, nullptr, nullptr},
    {"%f", 3, "N", offsetof(rt_grip_internal, N), nullptr, nullptr, nullptr},
    {"%f", 1, "L", offsetof(rt_grip_internal, L), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
};

namespace {

// Seven 8-byte doubles: three for V, three for N, one for L.
constexpr size_t kV5Bytes = 7 * 8;
constexpr size_t kV4Bytes = 128;
// Byte offset of the first value; seven 4-byte floats fill bytes 20 to 47 of the record.
constexpr size_t kV4Values = 20;
constexpr unsigned char kV4Id = 'S';
// Written as the second byte on export; the import tests only the first.
constexpr unsigned char kV4Type = 31;

// Separate copy held by the soltab, so it does not point into the database record.
struct grip_specific {
    point_t V;
    vect_t N;
    fastf_t L;
};

// Checks the magic of container and record but not idb_type, which the exports compare themselves.
const rt_grip_internal *record_of(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *gip = static_cast<const rt_grip_internal *>(ip->idb_ptr);
    RT_GRIP_CK_MAGIC(gip);
    return gip;
}

rt_grip_internal *new_grip(rt_db_internal *ip) {
    return special::new_record<rt_grip_internal>(ip, ID_GRIP, RT_GRIP_INTERNAL_MAGIC,
                                                 "rt_grip_internal");
}

// The direction rule: false (logged as `who`'s) for a vanishing normal; a length off 1 by
// 0.001 or more is divided out.
bool check_normal(vect_t n, const char *who) {
    const double len = MAGNITUDE(n);
    // Written as a negated comparison so that a NaN length is refused too.
    if (!(len > 1.0e-39)) {
        zu_log("%s:  bad normal, len=%g\n", who, len);
        return false;
    }
    // Changes the caller's array: (0,0,2) becomes (0,0,1), while a length of 1.0005 is left alone.
    if (fabs(len - 1.0) >= 0.001) VSCALE(n, n, 1.0 / len);
    return true;
}

// Whether the imports take the grip back: they refuse a normal without length (logged as theirs,
// in `who`'s name).
bool storable(const rt_grip_internal *gip, const char *who) {
    // Tested on a copy because check_normal may rescale its argument; the exports write N as the
    // record holds it.
    vect_t n;
    VMOVE(n, gip->N);
    return check_normal(n, who);
}

// Undoes new_grip's record after a failed import; clearing the pointer prevents a second free.
void drop(rt_db_internal *ip) {
    zu_free(ip->idb_ptr, "rt_grip_internal");
    ip->idb_ptr = nullptr;
}

}  // namespace

extern "C" {

int rt_grip_import5(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                    const struct db_i *dbip) {
    special::check_io(ip, ep, dbip);
    // The body has one valid size, 56 bytes; shorter and longer ones are both refused.
    if (!ep->ext_buf || ep->ext_nbytes != kV5Bytes) return -1;
    if (!mat) mat = zn_mat_identity;
    // The matrix divides by this element. Testing before new_grip means there is no record to
    // drop.
    if (fabs(mat[15]) < 0.001) {
        zu_log("rt_grip_import5, scale factor near zero.");
        return -1;
    }
    double vals[7];
    // Stored doubles are in network byte order; this converts them to the host's.
    zu_cv_ntohd(vals, ep->ext_buf, 7);
    rt_grip_internal *gip = new_grip(ip);
    VMOVE(gip->V, &vals[0]);
    VMOVE(gip->N, &vals[3]);
    gip->L = vals[6];
    // Source and target are the same record, which works because rt_grp_mat copies its inputs
    // first. A vanishing normal comes back as -1.
    const int ret = rt_grp_mat(ip, mat, ip);
    if (ret < 0) drop(ip);
    return ret;
}

int rt_grip_export5(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                    const struct db_i *dbip) {
    special::check_io(ip, ep, dbip);
    if (ip->idb_type != ID_GRIP) return -1;
    const rt_grip_internal *gip = record_of(ip);
    // Tested before the buffer is allocated, so a refusal leaves ep untouched.
    if (!storable(gip, "rt_grip_export5")) return -1;
    double vals[7];
    // Point and length are scaled, the direction is not: with local2mm 25.4 a length of 2 is
    // stored as 50.8.
    VSCALE(&vals[0], gip->V, local2mm);
    VMOVE(&vals[3], gip->N);
    vals[6] = gip->L * local2mm;
    ep->ext_nbytes = kV5Bytes;
    // The buffer passes to the caller, which releases it as rt_generic_xform does with
    // zu_free_external.
    ep->ext_buf = static_cast<uint8_t *>(zu_malloc(kV5Bytes, "grip external"));
    zu_cv_htond(ep->ext_buf, vals, 7);
    return 0;
}

int rt_grp_import4(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                   const struct db_i *dbip) {
    special::check_io(ip, ep, dbip);
    const unsigned char *rp = ep->ext_buf;
    // At least 48 bytes are needed, enough for the last float, not the full 128. The pointer and
    // size tests come before the first byte is read.
    if (!rp || ep->ext_nbytes < kV4Values + 28 || rp[0] != kV4Id) {
        zu_log("rt_grp_import4: defective record, id=x%x\n", rp && ep->ext_nbytes ? rp[0] : 0);
        return -1;
    }
    if (!mat) mat = zn_mat_identity;
    if (fabs(mat[15]) < 0.001) {
        zu_log("rt_grip_import4, scale factor near zero.");
        return -1;
    }
    // The byte order of the floats depends on the database, so it is determined once before
    // reading them.
    const bool swap = special::v4_swapped(dbip);
    double vals[7];
    for (int i = 0; i < 7; i++) vals[i] = special::read_v4_float(rp + kV4Values + 4 * i, swap);
    point_t v;
    vect_t n;
    VMOVE(v, &vals[0]);
    VMOVE(n, &vals[3]);
    rt_grip_internal *gip = new_grip(ip);
    MAT4X3PNT(gip->V, mat, v);
    MAT4X3VEC(gip->N, mat, n);
    // The length follows mat[15] alone: 10 with mat[15] = 0.5 becomes 20.
    gip->L = vals[6] / mat[15];
    // Judged after the matrix, which may itself flatten the direction; the record exists by now
    // and has to be dropped.
    if (!check_normal(gip->N, "rt_grp_import4")) {
        drop(ip);
        return -1;
    }
    return 0;
}

int rt_grip_export4(struct zu_external *ep, const struct rt_db_internal *ip, double,
                    const struct db_i *dbip) {
    special::check_io(ip, ep, dbip);
    if (ip->idb_type != ID_GRIP) return -1;
    const rt_grip_internal *gip = record_of(ip);
    if (!storable(gip, "rt_grip_export4")) return -1;
    ep->ext_nbytes = kV4Bytes;
    // Zero-filled, so the bytes outside the id, the type and the seven floats are defined.
    ep->ext_buf = static_cast<uint8_t *>(zu_calloc(1, kV4Bytes, "grip external"));
    ep->ext_buf[0] = kV4Id;
    ep->ext_buf[1] = kV4Type;
    // Same order as rt_grp_import4 reads: V, N, L, written as held, without a unit factor.
    const double vals[7] = {gip->V[X], gip->V[Y], gip->V[Z], gip->N[X], gip->N[Y], gip->N[Z],
                            gip->L};
    for (int i = 0; i < 7; i++) special::write_v4_float(ep->ext_buf + kV4Values + 4 * i, vals[i]);
    return 0;
}

// op must already hold a grip record, since none is allocated here. A null argument returns 0 with
// nothing done, a scale near zero returns 1, and a vanishing normal returns -1.
int rt_grp_mat(struct rt_db_internal *op, const mat_t mat, const struct rt_db_internal *ip) {
    if (!op || !mat || !ip) return 0;
    RT_CK_DB_INTERNAL(op);
    const rt_grip_internal *in = record_of(ip);
    auto *out = static_cast<rt_grip_internal *>(op->idb_ptr);
    RT_GRIP_CK_MAGIC(out);
    if (fabs(mat[15]) < VUNITIZE_TOL) {
        zu_log("rt_grp_mat, scale factor too close to zero.");
        return 1;
    }
    point_t v;
    vect_t n;
    // Copied out first so that op and ip may be the same object.
    VMOVE(v, in->V);
    VMOVE(n, in->N);
    const double l = in->L;
    vect_t nn;
    MAT4X3VEC(nn, mat, n);
    // Decided before the first write to out, so a refusal leaves the target unchanged. It also
    // takes scaling back out of the direction.
    if (!check_normal(nn, "rt_grp_mat")) return -1;
    MAT4X3PNT(out->V, mat, v);
    VMOVE(out->N, nn);
    out->L = l / mat[15];
    return 0;
}

void rt_grip_ifree(struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *gip = static_cast<rt_grip_internal *>(ip->idb_ptr);
    RT_GRIP_CK_MAGIC(gip);
    // Cleared before the free so that a stale pointer is less likely to pass the magic check.
    gip->magic = 0;
    zu_free(gip, "grip ifree");
    ip->idb_ptr = nullptr;
}

int rt_grip_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                     double mm2local) {
    ZU_CK_MAGIC(str, ZU_VLS_MAGIC, "zu_vls");
    const rt_grip_internal *gip = record_of(ip);
    using special::snap;
    zu_vls_strcat(str, "grip\n");
    zu_vls_printf(str, "\tN (%g, %g, %g)\n", snap(gip->N[X]), snap(gip->N[Y]), snap(gip->N[Z]));
    // Only the verbose lines carry lengths, hence mm2local here and not on the direction above.
    if (verbose)
        zu_vls_printf(str, "\tC (%g %g %g) mag=%g\n", snap(gip->V[X] * mm2local),
                      snap(gip->V[Y] * mm2local), snap(gip->V[Z] * mm2local),
                      snap(gip->L * mm2local));
    return 0;
}

int rt_grip_params(struct rt_parameter_set *, const struct rt_db_internal *ip) {
    if (ip) RT_CK_DB_INTERNAL(ip);
    return 0;
}

// A null keystr picks the only key, "C", the transformed point V. Any other key returns null and
// leaves pt unwritten.
const char *rt_grip_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                             const struct rt_db_internal *ip, const struct zn_tol *) {
    if (!pt || !ip) return nullptr;
    const rt_grip_internal *gip = record_of(ip);
    if (keystr && strcmp(keystr, "C") != 0) return nullptr;
    MAT4X3PNT(*pt, mat ? mat : zn_mat_identity, gip->V);
    return "C";
}

// The centre goes through the shared mirror matrix; the direction turns about n x N.
int rt_grip_mirror(struct rt_db_internal *ip, const plane_t plane) {
    RT_CK_DB_INTERNAL(ip);
    auto *gip = static_cast<rt_grip_internal *>(ip->idb_ptr);
    RT_GRIP_CK_MAGIC(gip);
    mat_t m;
    mirror::matrix(m, plane);
    mirror::point(m, gip->V);

    vect_t n, axis;
    VMOVE(n, gip->N);
    VUNITIZE(n);
    VCROSS(axis, plane, n);
    VUNITIZE(axis);
    // VUNITIZE leaves a zero vector when the cross product vanishes, that is when n is parallel to
    // the plane's normal.
    if (MAGSQ(axis) == 0.0) {
        // A direction along the mirror's normal has no turning axis: it is reversed.
        VREVERSE(gip->N, n);
        return 0;
    }
    double c = VDOT(n, plane);
    // Rounding can push the dot product just past 1, where acos would return NaN.
    c = c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c);
    // Mirroring turns an angle A to the plane's normal into 180 - A degrees, a turn of 180 - 2A.
    // At 60 degrees the turn is 60, giving 120, so the component along the normal goes from 0.5 to
    // -0.5. The plane's normal must have unit length for this.
    const double ang = 2.0 * (M_PI_2 - acos(c));
    mat_t rot;
    const point_t origin = {0, 0, 0};
    zn_mat_arb_rot(rot, origin, axis, ang);
    MAT4X3VEC(gip->N, rot, n);
    return 0;
}

int rt_grip_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *) {
    const rt_grip_internal *gip = record_of(ip);
    auto *gs = static_cast<grip_specific *>(zu_calloc(1, sizeof(grip_specific), "grip_specific"));
    VMOVE(gs->V, gip->V);
    VMOVE(gs->N, gip->N);
    gs->L = gip->L;
    stp->st_specific = gs;
    // The marker takes up no space for rays: both radii and the bounding box are zero.
    stp->st_aradius = stp->st_bradius = 0.0;
    VSETALL(stp->st_min, 0.0);
    VSETALL(stp->st_max, 0.0);
    return 0;
}

// Reports zero hits for every ray, which is why the hit-based slots below can treat a call as an
// error.
int rt_grip_shot(struct soltab *stp, struct xray *, struct application *,
                 struct seg *) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    return 0;
}

void rt_grp_norm(struct hit *, struct soltab *, struct xray *) {
    zu_bomb("rt_grp_norm: grips should never be hit.\n");
}

// A null result pointer returns quietly; any other call aborts, as in rt_grp_uv.
void rt_grp_curve(struct curvature *cvp, struct hit *, struct soltab *) {
    if (!cvp) return;
    zu_bomb("rt_grp_curve: nobody should be asking for curve of a grip.\n");
}

void rt_grp_uv(struct application *, struct soltab *, struct hit *,
               struct uv_coords *uvp) {
    if (!uvp) return;
    zu_bomb("rt_grp_uv: nobody should be asking for UV of a grip.\n");
}

void rt_grip_print(const struct soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    auto *gs = static_cast<const grip_specific *>(stp->st_specific);
    // st_specific is null until prep has filled it.
    if (!gs) {
        zu_log("grip(%s):  no data?\n", special::solid_name(stp));
        return;
    }
    special::pr_vector("Center", gs->V);
    special::pr_vector("Normal", gs->N);
    zu_log("mag = %f\n", gs->L);
}

void rt_grip_free(struct soltab *stp) {
    special::free_specific(stp, "grip_specific");
}

int rt_grip_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                 const struct zg_tess_tol *, const struct zn_tol *,
                 const struct zview *) {
    const rt_grip_internal *gip = record_of(ip);
    vect_t p, a, b;
    // p is perpendicular to N, and p x N is perpendicular to both, so a and b span the plane
    // across the direction.
    zn_vec_perp(p, gip->N);
    VMOVE(a, p);
    VUNITIZE(a);
    VCROSS(b, p, gip->N);
    VUNITIZE(b);
    // Both arms are a quarter of the length: L = 8 gives a base reaching 2 units from V. They were
    // brought to unit length first because p may have another length.
    VSCALE(a, a, gip->L / 4.0);
    VSCALE(b, b, gip->L / 4.0);
    point_t tip, pa, pb, ma, mb;
    // Lies L along N from V, which relies on N having unit length.
    VJOIN1(tip, gip->V, gip->L, gip->N);
    VADD2(pa, gip->V, a);
    VADD2(pb, gip->V, b);
    VSUB2(ma, gip->V, a);
    VSUB2(mb, gip->V, b);
    auto add = [vhead](const fastf_t *pt, int cmd) { zv_vlist_append(&rt_vlfree, vhead, pt, cmd); };
    // The base is a closed diamond, pa, pb, ma, mb and back to pa.
    add(pa, ZV_VLIST_LINE_MOVE);
    add(pb, ZV_VLIST_LINE_DRAW);
    add(ma, ZV_VLIST_LINE_DRAW);
    add(mb, ZV_VLIST_LINE_DRAW);
    add(pa, ZV_VLIST_LINE_DRAW);
    // Each move starts a separate stroke: pa to tip to ma, then pb to tip to mb, giving the four
    // edges of the head.
    add(pa, ZV_VLIST_LINE_MOVE);
    add(tip, ZV_VLIST_LINE_DRAW);
    add(ma, ZV_VLIST_LINE_DRAW);
    add(pb, ZV_VLIST_LINE_MOVE);
    add(tip, ZV_VLIST_LINE_DRAW);
    add(mb, ZV_VLIST_LINE_DRAW);
    return 0;
}

int rt_grip_tess(struct nmgregion **r, struct model *, struct rt_db_internal *ip,
                 const struct zg_tess_tol *, const struct zn_tol *) {
    if (r) *r = nullptr;
    // Called only for its magic checks; the result is unused, and -1 with a null region reports
    // that there is no tessellation.
    record_of(ip);
    return -1;
}

void rt_grip_brep(ON_Brep **b, struct rt_db_internal *, const struct zn_tol *) {
    // A null result stands for a marker without a surface.
    if (b) *b = nullptr;
}

}  // extern "C"
