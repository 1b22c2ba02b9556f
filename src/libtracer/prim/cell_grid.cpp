// The record text, binary-object cells, preparation and shading pieces shared by the extruded
// bitmap and the voxel volume.

#include <float.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/binunif.h>
#include <tracer/db.h>
#include <tracer/raytrace.h>
#include <zg/box.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/str.h>

#include <cmath>
#include <string>

#include "cell_grid_private.h"
#include "dsp/dsp_private.h"

namespace {

// A v4 record is 1024 bytes: the tag at byte 0, the keyword from byte 18 and the text from byte
// 34. That leaves 16 bytes for the keyword and 990 for the text, terminators included.
constexpr size_t kV4Bytes = 1024;
constexpr size_t kV4Keyword = 18;
constexpr size_t kV4Text = 34;

const mat_t kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace

namespace cell_grid {

void export_v4(zu_external *ep, const char *keyword, const zu_vls *text) {
    const std::string kw = keyword;
    ep->ext_nbytes = kV4Bytes;
    // The buffer starts zeroed, so bytes 1 to 17 and whatever follows the keyword and the text are
    // stored as zeros.
    ep->ext_buf = static_cast<uint8_t *>(zu_calloc(1, kV4Bytes, (kw + " external").c_str()));
    char *rp = reinterpret_cast<char *>(ep->ext_buf);
    rp[0] = 's';
    zu_strlcpym(rp + kV4Keyword, keyword, kV4Text - kV4Keyword, (kw + " keyword").c_str());
    zu_strlcpym(rp + kV4Text, zu_vls_addr(text), kV4Bytes - kV4Text, (kw + " text").c_str());
}

void export_v5(zu_external *ep, const char *keyword, const zu_vls *text) {
    const std::string kw = keyword;
    // The extra byte is the terminator. Only the text is copied below, and the last byte keeps the
    // zero it got from zu_calloc.
    ep->ext_nbytes = zu_vls_strlen(text) + 1;
    ep->ext_buf = static_cast<uint8_t *>(zu_calloc(1, ep->ext_nbytes, (kw + " external").c_str()));
    memcpy(ep->ext_buf, zu_vls_addr(text), ep->ext_nbytes - 1);
}

// The returned text points into the record, so it lives only as long as ep's buffer, and it may
// have no terminator when it fills the record: use *len. The stored keyword is not compared here.
// A tagged record of 34 bytes or fewer is accepted with an empty text.
bool v4_text(const zu_external *ep, const char *who, const char **text, size_t *len) {
    const char *rp = reinterpret_cast<const char *>(ep->ext_buf);
    if (!rp || ep->ext_nbytes < 1 || rp[0] != 's') {
        zu_log("%s: defective strsol record\n", who);
        return false;
    }
    *len = ep->ext_nbytes > kV4Text ? strnlen(rp + kV4Text, ep->ext_nbytes - kV4Text) : 0;
    *text = *len ? rp + kV4Text : "";
    return true;
}

// As with v4_text, the result points into ep's buffer and must be read by its length. A null body
// gives an empty text, not a failure.
void v5_text(const zu_external *ep, const char **text, size_t *len) {
    const char *body = reinterpret_cast<const char *>(ep->ext_buf);
    *len = body ? strnlen(body, ep->ext_nbytes) : 0;
    *text = *len ? body : "";
}

void apply_mat(fastf_t *rec_mat, const fastf_t *mat) {
    mat_t prod;
    // rec_mat is both an operand and the destination, so the product is built in a local first.
    // The record's own matrix acts first on a point, then mat.
    zn_mat_mul(prod, mat ? mat : kIdentity, rec_mat);
    MAT_COPY(rec_mat, prod);
}

const rt_binunif_internal *fetch_bytes(rt_db_internal **binobj, const db_i *dbip, const char *name,
                                       uint64_t count) {
    *binobj = static_cast<rt_db_internal *>(zu_calloc(1, sizeof(rt_db_internal), "rt_db_internal"));
    RT_DB_INTERNAL_INIT(*binobj);
    if (rt_retrieve_binunif(*binobj, dbip, name) != 0) {
        // The holder is freed and the pointer cleared together, so the caller never sees a freed
        // object. On the later failure *binobj stays set and still has to be released.
        zu_free(*binobj, "rt_db_internal");
        *binobj = nullptr;
        return nullptr;
    }
    const rt_db_internal *obj = *binobj;
    auto *bip = static_cast<rt_binunif_internal *>(obj->idb_ptr);
    RT_CK_BINUNIF(bip);
    if (rt_debug & RT_DEBUG_HF) {
        zu_log("db_internal magic: 0x%08x  major: %d  minor: %d\n", obj->magic, obj->idb_major_type,
               obj->idb_minor_type);
        zu_log("binunif magic: 0x%08x  type: %d count:%zu data[0]:%u\n", bip->magic, bip->type,
               (size_t)bip->count,
               (bip->data && bip->count) ? (unsigned)static_cast<uint8_t *>(bip->data)[0] : 0u);
    }
    // The count must match exactly; a larger object is refused as well as a smaller one.
    if (bip->type == 4 && bip->count == count && bip->data) return bip;
    zu_vls desc;
    zu_vls_init(&desc);
    rt_binunif_describe(&desc, obj, 0, 1.0);
    const char *text = zu_vls_addr(&desc);
    // The first line of the description is dropped and the message shows what follows it. Both
    // text and nl point into desc, so it is freed only after the log call.
    const char *nl = strchr(text, '\n');
    zu_log(
        "ERROR: Binary object '%s' has invalid data (expected type %d, found %d).\n"
        "       Expecting %zu 8-bit unsigned char (nuc) integer data values.\n"
        "       Encountered %s\n",
        name, 4, (int)bip->type, (size_t)count, nl ? nl + 1 : "");
    zu_vls_free(&desc);
    return nullptr;
}

void set_axes(const fastf_t *m, fastf_t *axis_x, fastf_t *axis_y, fastf_t *axis_z) {
    // The matrix is stored by rows, so one column is found at steps of four elements.
    VSET(axis_x, m[0], m[4], m[8]);
    VSET(axis_y, m[1], m[5], m[9]);
    VSET(axis_z, m[2], m[6], m[10]);
}

void bound_solid(soltab *stp, const fastf_t *mat, const fastf_t *lo, const fastf_t *hi) {
    zg_rotate_bbox(stp->st_min, stp->st_max, mat, lo, hi);
    vect_t diag;
    VSUB2(diag, stp->st_max, stp->st_min);
    VBLEND2(stp->st_center, 0.5, stp->st_min, 0.5, stp->st_max);
    // Both radii are half the box's diagonal, so the sphere about the centre encloses the box. A
    // box from (0,0,0) to (2,3,6) has diagonal 7 and radius 3.5.
    stp->st_aradius = stp->st_bradius = 0.5 * MAGNITUDE(diag);
}

// hit_dist and hit_surfno must be set beforehand. The axis is copied without being normalised, so
// the normal is only as long as the axis passed in. Surface number -2, for example, gives the
// reverse of axes[1].
void face_normal(hit *hitp, const soltab *stp, const xray *rp, const fastf_t *const axes[3],
                 const char *who) {
    VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
    const int s = hitp->hit_surfno;
    if (s >= 1 && s <= 3) {
        VMOVE(hitp->hit_normal, axes[s - 1]);
    } else if (s <= -1 && s >= -3) {
        VREVERSE(hitp->hit_normal, axes[-s - 1]);
    } else {
        zu_log("%s(%s): surfno=%d bad\n", who, dsp::solid_name(stp), s);
        VSETALL(hitp->hit_normal, 0.0);
    }
}

bool mesh_placement_ok(const fastf_t *mat, const fastf_t *cell, const fastf_t *lo,
                       const fastf_t *hi, double dist) {
    for (int i = 0; i < 16; i++)
        if (!std::isfinite(mat[i])) return false;
    // This must pass before the division by mat[15] below.
    if (mat[12] != 0.0 || mat[13] != 0.0 || mat[14] != 0.0 || !(mat[15] > 0.0)) return false;
    double m[3][3];
    // Each column is scaled by its cell size, so m turns a step counted in whole cells into a
    // model-space offset.
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) m[r][c] = mat[r * 4 + c] * cell[c] / mat[15];
    // The smallest singular value is 1 / |M^-1|_2, at least |det| / |adj M|_F; distinct corners
    // differ by a whole number of cells along some axis, so none come closer than it.
    double adj_frob = 0.0;
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            // Taking the indices cyclically gives each cofactor its sign without a separate factor
            // of -1.
            const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
            const double cof = m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1];
            adj_frob += cof * cof;
        }
    }
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (!std::isfinite(det) || !std::isfinite(adj_frob) || !(adj_frob > 0.0)) return false;
    // For the identity with unit cells, det is 1 and the adjugate's norm is sqrt(3), so the bound
    // is about 0.577 and dist must be below about 0.289.
    if (!(fabs(det) / sqrt(adj_frob) > 2.0 * dist)) return false;
    double reach = 0.0;
    for (int k = 0; k < 8; k++) {
        // The three low bits of k choose hi or lo per axis: k = 5 is (hi X, lo Y, hi Z).
        const point_t corner = {(k & 1) ? hi[X] : lo[X], (k & 2) ? hi[Y] : lo[Y],
                                (k & 4) ? hi[Z] : lo[Z]};
        point_t placed;
        MAT4X3PNT(placed, mat, corner);
        for (int i = 0; i < 3; i++) reach = fmax(reach, fabs(placed[i]));
    }
    // Coordinates must keep 64 rounding steps below dist: with dist 0.0005, reach may go to about
    // 3.5e10.
    return std::isfinite(reach) && reach * 64.0 * DBL_EPSILON < dist;
}

int64_t start_index(double v, uint32_t count) {
    // The negated test also catches NaN, and the next one runs before the cast, so an oversized
    // value is never converted. With count 10, -0.5 gives 0, 3.7 gives 3 and 10.0 gives 9.
    if (!(v > 0.0)) return 0;
    if (v >= (double)count) return (int64_t)count - 1;
    return (int64_t)v;
}

void print_vec(const char *title, const double *v) {
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", title, v[0], v[1], v[2]);
}

}  // namespace cell_grid
