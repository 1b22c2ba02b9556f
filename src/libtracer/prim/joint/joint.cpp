// The joint marker: storage (v5 body), the matrix slot, mirroring, release, description, the
// made record, key point, the slots a ray never reaches, and the three-circle drawing.

#include <math.h>
#include <stddef.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/ell.h>
#include <tracer/prim/joint.h>
#include <tracer/raytrace.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/struct.h>
#include <zu/vls.h>
#include <zv/vlist.h>

#include <initializer_list>

#include "../marker_private.h"
#include "../mirror_private.h"

// Keeps a joint as a record of a location, two directions, a value and two object paths, and
// carries it between disk, memory and the ray tracer. Import builds the record and runs it through
// the matrix slot at once; export writes the same byte layout back. Prep copies the record into a
// private struct that print reads and free releases. A shot reports no hits, so the normal,
// curvature and uv slots stop the program when given a hit, while the plot slot draws three
// circles.
extern "C" const struct zu_structparse rt_joint_parse[] = {
    {"%f", 3, "V", offsetof(rt_joint_internal, V), nullptr, nullptr, nullptr},
    {"%V", 1, "RP1", offsetof(rt_joint_internal, RP1), nullptr, nullptr, nullptr},
    {"%V", 1, "RP2", offsetof(rt_joint_internal, RP2), nullptr, nullptr, nullptr},
    {"%f", 3, "V1", offsetof(rt_joint_internal, V1), nullptr, nullptr, nullptr},
    {"%f", 3, "V2", offsetof(rt_joint_internal, V2), nullptr, nullptr, nullptr},
    {"%f", 1, "A", offsetof(rt_joint_internal, A), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
};

namespace {

// Ten 8-byte doubles open the body: V at byte 0, V1 at 24, V2 at 48 and A at 72. The first path
// starts at byte 80.
constexpr size_t kValues = 10 * 8;

// The prepared copy owns its two strings, so it does not depend on the record after prep.
struct joint_specific {
    uint32_t magic;
    point_t location;
    zu_vls RP1, RP2;
    vect_t V1, V2;
    fastf_t value;
};

constexpr uint32_t kSpecificMagic = 0x6a6f7370;

const rt_joint_internal *record_of(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *jip = static_cast<const rt_joint_internal *>(ip->idb_ptr);
    RT_JOINT_CK_MAGIC(jip);
    return jip;
}

// Both strings must be initialised before import fills them or free_joint releases them, so new
// records are made here.
rt_joint_internal *new_joint(rt_db_internal *ip) {
    auto *jip = special::new_record<rt_joint_internal>(ip, ID_JOINT, RT_JOINT_INTERNAL_MAGIC,
                                                       "rt_joint_internal");
    zu_vls_init(&jip->RP1);
    zu_vls_init(&jip->RP2);
    return jip;
}

// The strings go first, while the record that holds them still exists.
void free_joint(rt_joint_internal *jip) {
    zu_vls_free(&jip->RP1);
    zu_vls_free(&jip->RP2);
    jip->magic = 0;
    zu_free(jip, "joint ifree");
}

// The direction rule of the matrix slot: false (logged) for a vanishing vector; a length off 1
// by 0.001 or more is divided out.
bool direction(vect_t out, const mat_t mat, const vect_t in, const char *msg) {
    MAT4X3VEC(out, mat, in);  // the 3x3 part over mat[15]
    const double len = MAGNITUDE(out);
    // Written as a negated test so that a NaN length is refused as well.
    if (!(len > 1.0e-39)) {
        zu_log(msg, len);
        return false;
    }
    // A matrix that doubles lengths turns a unit vector into one of length 2, which is halved
    // here. A length such as 1.0005 is left alone, so small rounding does not rewrite the stored
    // direction.
    if (fabs(len - 1.0) >= 0.001) VSCALE(out, out, 1.0 / len);
    return true;
}

}  // namespace

extern "C" {

int rt_joint_import5(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                     const struct db_i *dbip) {
    special::check_io(ip, ep, dbip);
    const unsigned char *buf = ep->ext_buf;
    // This only proves that the first path has a byte to read. An 81-byte body holding one NUL
    // passes here but fails below, where no room is left for the second path; the shortest body
    // accepted is 82 bytes, with both paths empty.
    if (!buf || ep->ext_nbytes < kValues + 1) return -1;
    const char *rp1 = reinterpret_cast<const char *>(buf) + kValues;
    const size_t room = ep->ext_nbytes - kValues;
    const size_t len1 = strnlen(rp1, room);
    if (len1 >= room) return -1;  // no NUL after the first path
    const char *rp2 = rp1 + len1 + 1;
    const size_t len2 = strnlen(rp2, room - len1 - 1);
    if (len2 == room - len1 - 1) return -1;  // no NUL after the second path
    if (!mat) mat = zn_mat_identity;
    // Points and vectors are divided by element 15, so a value near zero cannot be used. Testing
    // it before new_joint means that a refusal leaves no record behind.
    if (fabs(mat[15]) < 0.001) {
        zu_log("rt_joint_import5, scale factor near zero.");
        return -1;
    }
    double vals[10];
    zu_cv_ntohd(vals, buf, 10);
    rt_joint_internal *jip = new_joint(ip);
    VMOVE(jip->V, &vals[0]);
    VMOVE(jip->V1, &vals[3]);
    VMOVE(jip->V2, &vals[6]);
    jip->A = vals[9];
    zu_vls_strncpy(&jip->RP1, rp1, len1);
    zu_vls_strncpy(&jip->RP2, rp2, len2);
    // Source and destination are the same record; rt_joint_mat allows this because it computes
    // into locals first.
    return rt_joint_mat(ip, mat, ip);
}

int rt_joint_export5(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                     const struct db_i *dbip) {
    special::check_io(ip, ep, dbip);
    if (ip->idb_type != ID_JOINT) return -1;
    const rt_joint_internal *jip = record_of(ip);
    const size_t len1 = zu_vls_strlen(&jip->RP1), len2 = zu_vls_strlen(&jip->RP2);
    // The 2 counts the NUL after each path. Paths of 3 and 1 characters give 80 + 3 + 1 + 2 = 86
    // bytes, with the second path at byte 84.
    ep->ext_nbytes = kValues + len1 + len2 + 2;
    // The zeroed buffer supplies both NULs, since the copies below leave them out.
    ep->ext_buf = static_cast<uint8_t *>(zu_calloc(1, ep->ext_nbytes, "joint external"));
    double vals[10];
    // Only the location is a length in local units; the directions and A are written unscaled.
    VSCALE(&vals[0], jip->V, local2mm);
    VMOVE(&vals[3], jip->V1);
    VMOVE(&vals[6], jip->V2);
    vals[9] = jip->A;
    zu_cv_htond(ep->ext_buf, vals, 10);
    memcpy(ep->ext_buf + kValues, zu_vls_addr(&jip->RP1), len1);
    memcpy(ep->ext_buf + kValues + len1 + 1, zu_vls_addr(&jip->RP2), len2);
    return 0;
}

// Version 4 bodies are not supported in either direction: both slots fail without touching their
// arguments.
int rt_joint_import4(struct rt_db_internal *, const struct zu_external *, const mat_t,
                     const struct db_i *) {
    return -1;
}

int rt_joint_export4(struct zu_external *, const struct rt_db_internal *, double,
                     const struct db_i *) {
    return -1;
}

int rt_joint_mat(struct rt_db_internal *op, const mat_t mat, const struct rt_db_internal *ip) {
    if (!op || !mat || !ip) return 0;
    RT_CK_DB_INTERNAL(op);
    const rt_joint_internal *in = record_of(ip);
    // The destination must already hold a joint. Its paths are not written here, only V, V1, V2
    // and A.
    auto *out = static_cast<rt_joint_internal *>(op->idb_ptr);
    RT_JOINT_CK_MAGIC(out);
    // Results stay in locals until both directions have passed, so a failure leaves the
    // destination unchanged.
    vect_t v1, v2;
    if (!direction(v1, mat, in->V1, "rt_joint_mat:  bad vector1, len=%g\n")) return -1;
    if (!direction(v2, mat, in->V2, "rt_joint_mat:  bad vector2, len=%g\n")) return -1;
    point_t v;
    MAT4X3PNT(v, mat, in->V);
    VMOVE(out->V, v);
    VMOVE(out->V1, v1);
    VMOVE(out->V2, v2);
    out->A = in->A;
    return 0;
}

void rt_joint_ifree(struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *jip = static_cast<rt_joint_internal *>(ip->idb_ptr);
    RT_JOINT_CK_MAGIC(jip);
    free_joint(jip);
    // Clearing the pointer keeps the freed record from being reached through ip.
    ip->idb_ptr = nullptr;
}

int rt_joint_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                      double mm2local) {
    ZU_CK_MAGIC(str, ZU_VLS_MAGIC, "zu_vls");
    const rt_joint_internal *jip = record_of(ip);
    using special::snap;
    zu_vls_strcat(str, "joint\n");
    // Only V is converted to local units; the verbose line prints the directions and A as stored.
    zu_vls_printf(str, "\tV (%g, %g, %g)\n", snap(jip->V[X] * mm2local),
                  snap(jip->V[Y] * mm2local), snap(jip->V[Z] * mm2local));
    if (verbose)
        zu_vls_printf(str, "\tV1 (%g %g %g) V2 (%g %g %g) A=%g RP1=%s RP2=%s\n", snap(jip->V1[X]),
                      snap(jip->V1[Y]), snap(jip->V1[Z]), snap(jip->V2[X]), snap(jip->V2[Y]),
                      snap(jip->V2[Z]), snap(jip->A), zu_vls_addr(&jip->RP1),
                      zu_vls_addr(&jip->RP2));
    return 0;
}

void rt_joint_make(const struct rt_functab *ftp, struct rt_db_internal *ip, double) {
    RT_CK_FUNCTAB(ftp);
    RT_CK_DB_INTERNAL(ip);
    rt_joint_internal *jip = new_joint(ip);
    // Both directions start along y, already of unit length as the matrix slot expects; the size
    // argument is ignored.
    VSET(jip->V1, 0, 1, 0);
    VSET(jip->V2, 0, 1, 0);
}

int rt_joint_params(struct rt_parameter_set *, const struct rt_db_internal *) {
    return 0;
}

const char *rt_joint_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                              const struct rt_db_internal *ip, const struct zn_tol *) {
    if (!pt || !ip) return nullptr;
    const rt_joint_internal *jip = record_of(ip);
    // A null key asks for the default, which is V. Any other name than "V" gives null.
    if (keystr && strcmp(keystr, "V") != 0) return nullptr;
    MAT4X3PNT(*pt, mat ? mat : zn_mat_identity, jip->V);
    return "V";
}

// The location goes through the shared mirror matrix; the directions are reflected.
int rt_joint_mirror(struct rt_db_internal *ip, const plane_t plane) {
    RT_CK_DB_INTERNAL(ip);
    auto *jip = static_cast<rt_joint_internal *>(ip->idb_ptr);
    RT_JOINT_CK_MAGIC(jip);
    mat_t m;
    mirror::matrix(m, plane);
    mirror::point(m, jip->V);
    // Each direction is made unit length, then becomes u - 2(u.n)n, with n the first three plane
    // values, which must be of unit length. The plane's distance plays no part for a direction.
    // With u = (0,1,0) and n = (0,1,0), d is 1 and u becomes (0,-1,0); a u lying in the plane has
    // d = 0 and stays.
    for (fastf_t *u : {jip->V1, jip->V2}) {
        VUNITIZE(u);
        const double d = VDOT(u, plane);
        VJOIN1(u, u, -2.0 * d, plane);
    }
    return 0;
}

int rt_joint_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *) {
    const rt_joint_internal *jip = record_of(ip);
    auto *js = static_cast<joint_specific *>(
        zu_calloc(1, sizeof(joint_specific), "joint_specific"));
    // The magic marks the struct as live; rt_joint_free clears it again.
    js->magic = kSpecificMagic;
    VMOVE(js->location, jip->V);
    zu_vls_init(&js->RP1);
    zu_vls_init(&js->RP2);
    zu_vls_strcpy(&js->RP1, zu_vls_addr(&jip->RP1));
    zu_vls_strcpy(&js->RP2, zu_vls_addr(&jip->RP2));
    VMOVE(js->V1, jip->V1);
    VMOVE(js->V2, jip->V2);
    js->value = jip->A;
    stp->st_specific = js;
    // A joint has no extent: the radii and both box corners are zero wherever V lies, in keeping
    // with a shot that never reports a hit.
    stp->st_aradius = stp->st_bradius = 0.0;
    VSETALL(stp->st_min, 0.0);
    VSETALL(stp->st_max, 0.0);
    return 0;
}

int rt_joint_shot(struct soltab *, struct xray *, struct application *,
                  struct seg *) {
    return 0;
}

void rt_joint_norm(struct hit *hitp, struct soltab *, struct xray *) {
    // A hit passed in here cannot have come from rt_joint_shot, so it is treated as a fatal error;
    // a null one is let through.
    if (hitp) zu_bomb("rt_joint_norm: joints are never hit\n");
}

void rt_joint_curve(struct curvature *cvp, struct hit *hitp, struct soltab *) {
    if (cvp || hitp) zu_bomb("rt_joint_curve: joints are never hit\n");
}

void rt_joint_uv(struct application *, struct soltab *, struct hit *hitp,
                 struct uv_coords *uvp) {
    if (hitp || uvp) zu_bomb("rt_joint_uv: joints are never hit\n");
}

void rt_joint_print(const struct soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    auto *js = static_cast<const joint_specific *>(stp->st_specific);
    // True after rt_joint_free, which nulls the pointer, so printing a released solid logs a line
    // instead of reading freed memory.
    if (!js) {
        zu_log("joint(%s):  no data?\n", special::solid_name(stp));
        return;
    }
    special::pr_vector("Location", js->location);
    special::pr_vector("Vector1", js->V1);
    special::pr_vector("Vector2", js->V2);
    zu_log("reference_path_1 = %s\n", zu_vls_addr(&js->RP1));
    zu_log("reference_path_2 = %s\n", zu_vls_addr(&js->RP2));
    zu_log("Value = %f\n", js->value);
}

void rt_joint_free(struct soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    auto *js = static_cast<joint_specific *>(stp->st_specific);
    // Makes a second call harmless, because the first one nulls the pointer.
    if (!js) return;
    zu_vls_free(&js->RP1);
    zu_vls_free(&js->RP2);
    js->magic = 0;
    zu_free(js, "joint_specific");
    stp->st_specific = nullptr;
}

int rt_joint_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                  const struct zg_tess_tol *, const struct zn_tol *,
                  const struct zview *) {
    const rt_joint_internal *jip = record_of(ip);
    const vect_t ax = {5, 0, 0}, ay = {0, 5, 0}, az = {0, 0, 5};
    // One pair of radius vectors per circle, in the xy, yz and xz planes. The radius is fixed at 5
    // and does not follow A or the directions.
    const fastf_t *pairs[3][2] = {{ax, ay}, {ay, az}, {ax, az}};
    for (const auto &pr : pairs) {
        fastf_t pts[16 * 3];
        rt_ell_16pnts(pts, jip->V, pr[0], pr[1]);
        // Moving to the last point first closes the loop: the 16 draws then run from point 15 to 0
        // and on round to 15. The three circles add 3 moves and 48 draws.
        zv_vlist_append(&rt_vlfree, vhead, &pts[15 * 3], ZV_VLIST_LINE_MOVE);
        for (int k = 0; k < 16; k++)
            zv_vlist_append(&rt_vlfree, vhead, &pts[k * 3], ZV_VLIST_LINE_DRAW);
    }
    return 0;
}

int rt_joint_tess(struct nmgregion **r, struct model *, struct rt_db_internal *,
                  const struct zg_tess_tol *, const struct zn_tol *) {
    // There is no surface to mesh, so the region is nulled for callers that look at it and the
    // call fails.
    if (r) *r = nullptr;
    return -1;
}

void rt_joint_brep(ON_Brep **b, struct rt_db_internal *, const struct zn_tol *) {
    // A null result says that there is no boundary form.
    if (b) *b = nullptr;
}

}  // extern "C"
