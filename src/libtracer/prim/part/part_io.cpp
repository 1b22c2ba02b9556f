// Moving a particle in and out of database objects (v4 record, v5 body), its matrix slot,
// release, description, measures and editing aids.

#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/part.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/struct.h>
#include <zu/vls.h>

#include "part_private.h"

// Offsets are taken from rt_part_internal, so the table follows changes of its layout. part_type
// has no row: setting fields through this table leaves the kind of particle as it was.
extern "C" const struct zu_structparse rt_part_parse[] = {
    {"%f", 3, "V", offsetof(rt_part_internal, part_V), nullptr, nullptr, nullptr},
    {"%f", 3, "H", offsetof(rt_part_internal, part_H), nullptr, nullptr, nullptr},
    {"%f", 1, "r_v", offsetof(rt_part_internal, part_vrad), nullptr, nullptr, nullptr},
    {"%f", 1, "r_h", offsetof(rt_part_internal, part_hrad), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
};

namespace {

// rt_part_import5 accepts exactly this length, and rt_part_export5 writes it.
constexpr size_t kV5Bytes = 8 * 8;  // V, H, r_v, r_h as big-endian doubles
constexpr size_t kV4Bytes = 128;    // one v4 record
// The eight doubles fill bytes 18 to 81, so rt_part_import4 needs at least 18 + 64 = 82 bytes, not
// the full 128 of a record.
constexpr size_t kV4Values = 18;    // offset of the first double in the v4 record
constexpr unsigned char kV4Id = 'p';

// The database pointer is optional and is checked only when given; the object and the external
// buffer must be there.
void check_args(const rt_db_internal *ip, const zu_external *ep, const db_i *dbip) {
    RT_CK_DB_INTERNAL(ip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    if (dbip) RT_CK_DBI(dbip);
}

const rt_part_internal *record_of(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *pip = static_cast<const rt_part_internal *>(ip->idb_ptr);
    RT_PART_CK_MAGIC(pip);
    return pip;
}

// Sets ip up as an ID_PARTICLE object with a new zero-filled record.
rt_part_internal *new_part(rt_db_internal *ip) {
    ip->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    ip->idb_type = ID_PARTICLE;
    ip->idb_functab = &OBJ[ID_PARTICLE];
    auto *pip =
        static_cast<rt_part_internal *>(zu_calloc(1, sizeof(rt_part_internal), "rt_part_internal"));
    // The mark has to be set before the record is used further: rt_part_import5 hands it to
    // rt_part_mat, which checks it on both input and output.
    pip->part_magic = RT_PART_INTERNAL_MAGIC;
    ip->idb_ptr = pip;
    return pip;
}

// Drops the record of a refused import.
void drop_part(rt_db_internal *ip) {
    zu_free(ip->idb_ptr, "rt_part_internal");
    // Cleared so that the caller is not left with a pointer to freed memory. The type and the
    // function table set by new_part stay in place.
    ip->idb_ptr = nullptr;
}

// The check of the radii that the imports make (on radii already divided by the matrix's scale)
// and the exports make on the radii they store, so that nothing is written that cannot be read
// back: 0, or the refusal code after logging its message, whose verb is "import" or "export".
int radius_refusal(double vrad, double hrad, const char *verb) {
    if (vrad < 0.0) {
        zu_log("unable to %s particle, negative v radius\n", verb);
        return -2;
    }
    if (hrad < 0.0) {
        zu_log("unable to %s particle, negative h radius\n", verb);
        return -3;
    }
    // Neither radius is negative by now, so for ordinary numbers this catches only two zeros. A
    // single zero is allowed: radii 3 and 0 pass, 0 and 0 give -4.
    if (fmax(vrad, hrad) <= 0.0) {
        zu_log("unable to %s particle, negative radius\n", verb);
        return -4;
    }
    return 0;
}

// Fixes the stored order: V in 0 to 2, H in 3 to 5, then the two radii. Both exports write it and
// both imports read by the same indices, so a change here must be made there too. With local2mm
// 25.4 a radius of 2 is stored as 50.8.
void scaled_values(double out[8], const rt_part_internal *pip, double local2mm) {
    VSCALE(&out[0], pip->part_V, local2mm);
    VSCALE(&out[3], pip->part_H, local2mm);
    out[6] = pip->part_vrad * local2mm;
    out[7] = pip->part_hrad * local2mm;
}

// p, or its homogeneous image under mat when one is given.
void map_point(point_t out, const mat_t mat, const point_t p) {
    if (mat) {
        MAT4X3PNT(out, mat, p);
    } else {
        VMOVE(out, p);
    }
}

// fmt must hold exactly one conversion, for a double. A line longer than the buffer is cut off by
// snprintf, not written past its end.
void add_line(zu_vls *str, const char *fmt, double a) {
    char buf[256];
    snprintf(buf, sizeof(buf), fmt, part::snap(a));
    zu_vls_strcat(str, buf);
}

void add_vec_line(zu_vls *str, const char *name, const fastf_t *v, double mm2local) {
    char buf[256];
    snprintf(buf, sizeof(buf), "\t%s (%g, %g, %g)\n", name, part::snap(v[X] * mm2local),
             part::snap(v[Y] * mm2local), part::snap(v[Z] * mm2local));
    zu_vls_strcat(str, buf);
}

}  // namespace

extern "C" {

int rt_part_import4(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                    const struct db_i *dbip) {
    check_args(ip, ep, dbip);
    const unsigned char *rp = ep->ext_buf;
    // The four values must lie inside what was read: a short record is refused as defective.
    if (!rp || ep->ext_nbytes < kV4Values + 8 * 8 || rp[0] != kV4Id) {
        zu_log("rt_part_import4: defective record\n");
        return -1;
    }
    double vals[8];
    // The doubles start at offset 18, which is no multiple of 8, so they are converted into a
    // local array and not read in place.
    zu_cv_ntohd(vals, rp + kV4Values, 8);

    rt_part_internal *pip = new_part(ip);
    // With the identity in place of a null matrix, the code below needs no second path, and the
    // divisor mat[15] is 1.
    if (!mat) mat = zn_mat_identity;
    point_t v;
    vect_t h;
    VMOVE(v, &vals[0]);
    VMOVE(h, &vals[3]);
    // V is a point and takes the matrix's translation; H is a direction with length and does not.
    // A pure shift by 10 along x moves V and leaves H alone.
    MAT4X3PNT(pip->part_V, mat, v);
    MAT4X3VEC(pip->part_H, mat, h);
    // The radii follow only the overall scale in mat[15]: a stored 4 with mat[15] of 0.5 becomes
    // 8.
    pip->part_vrad = vals[6] / mat[15];
    pip->part_hrad = vals[7] / mat[15];
    // Tested after the division, so a negative mat[15] also leads to a refusal here.
    const int refused = radius_refusal(pip->part_vrad, pip->part_hrad, "import");
    if (refused) {
        drop_part(ip);
        return refused;
    }
    // Runs last, when V, H and both radii have their final values.
    part::classify(pip);
    return 0;
}

int rt_part_export4(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                    const struct db_i *dbip) {
    check_args(ip, ep, dbip);
    // Tested before record_of, so an object of another type gives -1 without its record being
    // looked at as a particle.
    if (ip->idb_type != ID_PARTICLE) return -1;
    const rt_part_internal *pip = record_of(ip);
    double vals[8];
    scaled_values(vals, pip, local2mm);
    // Tested on the scaled values and before the buffer is allocated, so a refusal leaves ep
    // unchanged and nothing to free. The separate codes of radius_refusal all become -1 here.
    if (radius_refusal(vals[6], vals[7], "export")) return -1;
    ep->ext_nbytes = kV4Bytes;
    // Zero-filled because only byte 0 and bytes 18 to 81 are set below; the rest of the record
    // goes out as zeros. The buffer is left with ep for the caller to release.
    ep->ext_buf = static_cast<uint8_t *>(zu_calloc(1, kV4Bytes, "part external"));
    ep->ext_buf[0] = kV4Id;
    zu_cv_htond(ep->ext_buf + kV4Values, vals, 8);
    return 0;
}

int rt_part_import5(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                    const struct db_i *dbip) {
    check_args(ip, ep, dbip);
    if (!ep->ext_buf || ep->ext_nbytes != kV5Bytes) return -1;
    double vals[8];
    zu_cv_ntohd(vals, ep->ext_buf, 8);

    rt_part_internal *pip = new_part(ip);
    const double w = mat ? mat[15] : 1.0;
    // Checked here although rt_part_mat makes the same tests, because the import answers with -2,
    // -3 or -4 and rt_part_mat only with 1. It also lets the record be dropped before ip is handed
    // on.
    const int refused = radius_refusal(vals[6] / w, vals[7] / w, "import");
    if (refused) {
        drop_part(ip);
        return refused;
    }
    VMOVE(pip->part_V, &vals[0]);
    VMOVE(pip->part_H, &vals[3]);
    // Stored undivided, since rt_part_mat does the division. A stored 6 with mat[15] of 2 is
    // checked above as 3, kept as 6 and becomes 3 in the call below; dividing here as well would
    // give 1.5.
    pip->part_vrad = vals[6];
    pip->part_hrad = vals[7];
    // Input and output are the same object, which rt_part_mat allows for.
    return rt_part_mat(ip, mat ? mat : zn_mat_identity, ip);
}

int rt_part_export5(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                    const struct db_i *dbip) {
    check_args(ip, ep, dbip);
    if (ip->idb_type != ID_PARTICLE) return -1;
    const rt_part_internal *pip = record_of(ip);
    double vals[8];
    scaled_values(vals, pip, local2mm);
    if (radius_refusal(vals[6], vals[7], "export")) return -1;
    ep->ext_nbytes = kV5Bytes;
    // No zero fill is needed: the eight doubles cover all 64 bytes.
    ep->ext_buf = static_cast<uint8_t *>(zu_malloc(kV5Bytes, "part external"));
    zu_cv_htond(ep->ext_buf, vals, 8);
    return 0;
}

int rt_part_mat(struct rt_db_internal *op, const mat_t mat, const struct rt_db_internal *ip) {
    // A null argument is passed over quietly with 0, the same answer as success. op must already
    // hold a particle record, as none is allocated here.
    if (!op || !mat || !ip) return 0;
    RT_CK_DB_INTERNAL(op);
    const rt_part_internal *in = record_of(ip);
    auto *out = static_cast<rt_part_internal *>(op->idb_ptr);
    RT_PART_CK_MAGIC(out);

    // Both radii are worked out and tested before anything is written, so a refused matrix leaves
    // the output as it was.
    const double vrad = in->part_vrad / mat[15];
    const double hrad = in->part_hrad / mat[15];
    if (vrad < 0.0) {
        zu_log("rt_part_mat: unable to apply matrix, produces negative v radius\n");
        return 1;
    }
    if (hrad < 0.0) {
        zu_log("rt_part_mat: unable to apply matrix, negative h radius\n");
        return 1;
    }
    if (fmax(vrad, hrad) <= 0.0) {
        zu_log("rt_part_mat: unable to apply matrix, negative radius\n");
        return 1;
    }
    // Read everything before writing: the output may be the input.
    point_t v;
    vect_t h;
    VMOVE(v, in->part_V);
    VMOVE(h, in->part_H);
    MAT4X3VEC(out->part_H, mat, h);
    MAT4X3PNT(out->part_V, mat, v);
    out->part_vrad = vrad;
    out->part_hrad = hrad;
    part::classify(out);
    return 0;
}

void rt_part_ifree(struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *pip = static_cast<rt_part_internal *>(ip->idb_ptr);
    RT_PART_CK_MAGIC(pip);
    // The mark is wiped before the release so that a stale pointer to this memory has a chance of
    // failing the magic check.
    pip->part_magic = 0;
    zu_free(pip, "particle ifree");
    ip->idb_ptr = nullptr;
}

int rt_part_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                     double mm2local) {
    ZU_CK_MAGIC(str, ZU_VLS_MAGIC, "zu_vls");
    const rt_part_internal *pip = record_of(ip);

    // The text follows part_type, not the radii themselves. The line naming the kind is added even
    // without verbose; the measures follow only with it.
    switch (pip->part_type) {
        case RT_PARTICLE_TYPE_SPHERE:
            zu_vls_strcat(str, "spherical particle\n");
            if (!verbose) return 0;
            add_vec_line(str, "V", pip->part_V, mm2local);
            add_line(str, "\tradius = %g\n", pip->part_vrad * mm2local);
            return 0;
        case RT_PARTICLE_TYPE_CYLINDER:
            zu_vls_strcat(str, "cylindrical particle (lozenge)\n");
            if (!verbose) return 0;
            add_vec_line(str, "V", pip->part_V, mm2local);
            add_vec_line(str, "H", pip->part_H, mm2local);
            // One radius stands for both ends of a lozenge; only the cone case prints the two
            // separately.
            add_line(str, "\tradius = %g\n", pip->part_vrad * mm2local);
            return 0;
        case RT_PARTICLE_TYPE_CONE:
            zu_vls_strcat(str, "conical particle\n");
            if (!verbose) return 0;
            add_vec_line(str, "V", pip->part_V, mm2local);
            add_vec_line(str, "H", pip->part_H, mm2local);
            add_line(str, "\tv end radius = %g\n", pip->part_vrad * mm2local);
            add_line(str, "\th end radius = %g\n", pip->part_hrad * mm2local);
            return 0;
        default:
            zu_vls_strcat(str, "Unknown particle type\n");
            return -1;
    }
}

int rt_part_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip) {
    (void)ps;
    if (ip) RT_CK_DB_INTERNAL(ip);
    return 0;
}

// The body is the hull of its two end spheres, so the box around both spheres is exactly its box.
// With V at the origin, radius 1, H = (0, 0, 5) and h radius 2, the result runs from (-2, -2, -1)
// to (2, 2, 7).
int rt_part_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct zn_tol *tol) {
    (void)tol;
    const rt_part_internal *pip = record_of(ip);
    // The output first holds the radius in all three coordinates and is then replaced by V minus
    // itself; the maximum is built likewise.
    VSETALL((*min), pip->part_vrad);
    VSUB2((*min), pip->part_V, (*min));
    VSETALL((*max), pip->part_vrad);
    VADD2((*max), pip->part_V, (*max));
    // A sphere is done here; H and the h radius play no part in its box.
    if (pip->part_type == RT_PARTICLE_TYPE_SPHERE) return 0;

    point_t tip, lo, hi;
    VADD2(tip, pip->part_V, pip->part_H);
    for (int k = 0; k < 3; k++) {
        lo[k] = tip[k] - pip->part_hrad;
        hi[k] = tip[k] + pip->part_hrad;
    }
    // Both corners of the H sphere's box go in, so either end may be the larger one.
    VMINMAX((*min), (*max), lo);
    VMINMAX((*min), (*max), hi);
    return 0;
}

void rt_part_volume(fastf_t *vol, const struct rt_db_internal *ip) {
    if (!vol) return;
    const rt_part_internal *pip = record_of(ip);
    const double rv = pip->part_vrad;
    const double rh = pip->part_hrad;
    const double len = MAGNITUDE(pip->part_H);
    // Equal radii reduce to a full sphere and a cylinder: radius 1 and length 3 give 13 pi / 3, as
    // the general formula would. With radii 2 and 1 and length 3, the formula below gives 6 pi for
    // the hemispheres and 7 pi for the frustum.
    if (fabs(rv - rh) < SMALL_FASTF) {
        *vol = M_PI * rv * rv * (4.0 * rv / 3.0 + len);
        return;
    }
    // Two hemispheres and the frustum between the two end circles.
    *vol = (2.0 * M_PI / 3.0) * (rv * rv * rv + rh * rh * rh) +
           M_PI * len * (rv * rh + rh * rh + rv * rv) / 3.0;
}

void rt_part_surf_area(fastf_t *area, const struct rt_db_internal *ip) {
    if (!area) return;
    const rt_part_internal *pip = record_of(ip);
    const double rv = pip->part_vrad;
    const double rh = pip->part_hrad;
    const double len = MAGNITUDE(pip->part_H);
    // Equal radii make the side a plain cylinder. Otherwise the side is a cone frustum measured
    // along its slant: radii 2 and 1 with length 3 have a slant of sqrt(1 + 9), about 3.16.
    if (fabs(rv - rh) < SMALL_FASTF) {
        *area = 2.0 * M_PI * rv * (2.0 * rv + len);
        return;
    }
    *area = 2.0 * M_PI * (rv * rv + rh * rh) +
            M_PI * (rv + rh) * sqrt((rv - rh) * (rv - rh) + len * len);
}

// The centroid of the same body the volume measures (two hemispheres and the frustum between
// the end circles), each piece weighted by its volume. A plain mean of the three pieces'
// centroids, with the hemispheres' centroids placed inside the frustum, would only be right for
// symmetric lozenges; this is right for cones too.
void rt_part_centroid(point_t *cent, const struct rt_db_internal *ip) {
    if (!cent) return;
    const rt_part_internal *pip = record_of(ip);
    const double rv = pip->part_vrad;
    const double rh = pip->part_hrad;
    const double len = MAGNITUDE(pip->part_H);
    vect_t hu;
    VMOVE(hu, pip->part_H);
    VUNITIZE(hu);

    const double v_hemi = (2.0 * M_PI / 3.0) * rv * rv * rv;
    const double h_hemi = (2.0 * M_PI / 3.0) * rh * rh * rh;
    const double sum_sq = rv * rv + rh * rh + rv * rh;
    const double frustum = M_PI * len * sum_sq / 3.0;
    // Heights along the axis, from part_V, of each piece's centroid.
    const double z_frustum =
        sum_sq > 0.0 ? len * (3.0 * rv * rv + 2.0 * rv * rh + rh * rh) / (4.0 * sum_sq) : 0.0;
    // A hemisphere's centroid lies 3/8 of the radius from its flat face. This one bulges away from
    // H, so its height is negative; the other lies beyond the tip.
    const double z_v_hemi = -3.0 * rv / 8.0;
    const double z_h_hemi = len + 3.0 * rh / 8.0;
    // With radii 2 and 1 and length 3, the volumes are 16 pi / 3, 2 pi / 3 and 7 pi and the
    // heights -0.75, 3.375 and about 1.82. The weighted mean is 11 / 13, about 0.85, nearer the
    // thick V end than the middle.
    const double total = v_hemi + h_hemi + frustum;
    const double z =
        total > 0.0 ? (v_hemi * z_v_hemi + h_hemi * z_h_hemi + frustum * z_frustum) / total : 0.0;
    VJOIN1((*cent), pip->part_V, z, hu);
}

int rt_part_labels(struct rt_point_labels *labels, int n, const mat_t mat,
                   const struct rt_db_internal *ip, const struct zn_tol *tol) {
    (void)tol;
    // All four labels or none: with room for fewer, nothing is written and the count is 0.
    if (!labels || !ip || n < 4) return 0;
    const rt_part_internal *pip = record_of(ip);
    vect_t hu, ortho;
    VMOVE(hu, pip->part_H);
    VUNITIZE(hu);
    zn_vec_ortho(ortho, hu);

    point_t pts[4];
    VMOVE(pts[0], pip->part_V);
    VADD2(pts[1], pip->part_V, pip->part_H);
    // The two radius labels are set off from V and from the tip along the same perpendicular, so
    // they lie on the same side of the axis.
    VJOIN1(pts[2], pip->part_V, pip->part_vrad, ortho);
    VJOIN1(pts[3], pts[1], pip->part_hrad, ortho);
    const char *names[4] = {"V", "H", "v", "h"};
    for (int i = 0; i < 4; i++) {
        // Zeroing the text and copying at most one byte less than its size keeps it terminated.
        memset(labels[i].str, 0, sizeof(labels[i].str));
        strncpy(labels[i].str, names[i], sizeof(labels[i].str) - 1);
        map_point(labels[i].pt, mat, pts[i]);
    }
    return 4;
}

const char *rt_part_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                             const struct rt_db_internal *ip, const struct zn_tol *tol) {
    (void)tol;
    if (!pt || !ip) return nullptr;
    const rt_part_internal *pip = record_of(ip);
    // Without a key the vertex is meant. The answer is the caller's own string or this literal, so
    // it must not be freed; an unknown key gives null and leaves *pt alone.
    const char *key = keystr ? keystr : "V";
    point_t p;
    if (zu_strcmp(key, "V") == 0) {
        VMOVE(p, pip->part_V);
    } else if (zu_strcmp(key, "H") == 0) {
        VADD2(p, pip->part_V, pip->part_H);
    } else {
        return nullptr;
    }
    map_point(*pt, mat, p);
    return key;
}

int rt_part_perturb(struct rt_db_internal **oip, const struct rt_db_internal *ip, int planar_only,
                    fastf_t factor) {
    // A factor of practically zero counts as success but makes no new object: *oip is not written,
    // so the caller has to set it beforehand to tell the two cases apart.
    if (fabs(factor) < SMALL_FASTF) return 0;
    if (!oip || !ip) return 1;
    const rt_part_internal *pip = record_of(ip);

    auto *npip =
        static_cast<rt_part_internal *>(zu_malloc(sizeof(rt_part_internal), "rt_part_internal"));
    *npip = *pip;
    vect_t hu;
    VMOVE(hu, pip->part_H);
    VUNITIZE(hu);
    // V moves back by the factor and H grows by twice that, so both ends move outwards equally.
    // With factor 1, V at 0 and H of length 10, the new V is at -1 and the tip at 11.
    VJOIN1(npip->part_V, pip->part_V, -factor, hu);
    VJOIN1(npip->part_H, pip->part_H, 2.0 * factor, hu);
    // With planar_only the radii stay, and only the axis is lengthened.
    if (!planar_only) {
        npip->part_vrad += factor;
        npip->part_hrad += factor;
    }

    auto *nip = static_cast<rt_db_internal *>(zu_malloc(sizeof(rt_db_internal), "rt_db_internal"));
    // The memory comes uninitialised from zu_malloc, so this has to run before the fields below
    // are set.
    RT_DB_INTERNAL_INIT(nip);
    nip->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    nip->idb_type = ID_PARTICLE;
    nip->idb_functab = &OBJ[ID_PARTICLE];
    // The new object takes over the copied record, and the caller owns both. rt_part_ifree
    // releases only the record, not the rt_db_internal around it.
    nip->idb_ptr = npip;
    *oip = nip;
    return 0;
}

}  // extern "C"
