// Moving a cline in and out of database objects (v5 body, v4 record), its matrix slot, release,
// box, description, text editing, labels and key points, and its conversion to a B-rep through
// a two-point pipe.

#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/cline.h>
#include <tracer/prim/pipe.h>
#include <tracer/prim_util.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/struct.h>
#include <zu/vls.h>

#include <initializer_list>

#include "../marker_private.h"

// A const array at namespace scope would be private to its source file in C++; extern "C" on the
// declaration gives it external linkage. Each row ties a name to a field by its offset, and the
// row with an empty format ends the table.
extern "C" const struct zu_structparse rt_cline_parse[] = {
    {"%f", 3, "V", offsetof(rt_cline_internal, V), nullptr, nullptr, nullptr},
    {"%f", 3, "H", offsetof(rt_cline_internal, H), nullptr, nullptr, nullptr},
    {"%f", 1, "r", offsetof(rt_cline_internal, r), nullptr, nullptr, nullptr},
    {"%f", 1, "t", offsetof(rt_cline_internal, t), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
};

namespace {

// The v5 body is exactly eight doubles, 64 bytes, with t first.
constexpr size_t kV5Bytes = 8 * 8;  // t, r, V, H
constexpr size_t kV4Bytes = 128;
// The eight doubles of a v4 record take bytes 18 to 81 of its 128. Their order differs from v5:
// the vectors come first and r stands before t.
constexpr size_t kV4Values = 18;  // V, H, r, t from here
constexpr unsigned char kV4Id = 'c';

const rt_cline_internal *record_of(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *cip = static_cast<const rt_cline_internal *>(ip->idb_ptr);
    RT_CLINE_CK_MAGIC(cip);
    return cip;
}

rt_cline_internal *new_cline(rt_db_internal *ip) {
    return special::new_record<rt_cline_internal>(ip, ID_CLINE, RT_CLINE_INTERNAL_MAGIC,
                                                  "rt_cline_internal");
}

// Three numbers of a Tcl list into v (left unchanged unless the list yields three).
bool three_numbers(const char *text, fastf_t *v) {
    fastf_t buf[3];
    // arr points at buf, so the parser fills local storage. v is written only after three numbers
    // were read, and a bad list cannot leave a half-changed vector.
    fastf_t *arr = buf;
    int len = 3;
    if (rt_tcl_list_to_fastf_array(text, &arr, &len) != 3) return false;
    VMOVE(v, buf);
    return true;
}

}  // namespace

extern "C" {

// Checks the length, decodes into locals, makes the record and then places it with rt_cline_mat. A
// body of the wrong length is refused before new_cline runs, so ip gets no record.
int rt_cline_import5(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                     const struct db_i *dbip) {
    special::check_io(ip, ep, dbip);
    // The body has exactly one length; any other is not read.
    if (!ep->ext_buf || ep->ext_nbytes != kV5Bytes) return -1;
    double vals[8];
    // Values are stored in network byte order and converted to the host's doubles here.
    zu_cv_ntohd(vals, ep->ext_buf, 8);
    rt_cline_internal *cip = new_cline(ip);
    cip->t = vals[0];
    cip->r = vals[1];
    VMOVE(cip->V, &vals[2]);
    VMOVE(cip->H, &vals[5]);
    // The record is transformed in place, with ip as both input and output; rt_cline_mat allows
    // for that. A null matrix counts as the identity.
    return rt_cline_mat(ip, mat ? mat : zn_mat_identity, ip);
}

int rt_cline_export5(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                     const struct db_i *dbip) {
    special::check_io(ip, ep, dbip);
    // The type is tested before record_of, so another kind of solid gives -1 and never reaches the
    // cline magic check.
    if (ip->idb_type != ID_CLINE) return -1;
    const rt_cline_internal *cip = record_of(ip);
    double vals[8];
    // Lengths are scaled on their way into vals and the record itself is not changed. With
    // local2mm 25.4, a radius of 2 is stored as 50.8.
    vals[0] = cip->t * local2mm;
    vals[1] = cip->r * local2mm;
    VSCALE(&vals[2], cip->V, local2mm);
    VSCALE(&vals[5], cip->H, local2mm);
    ep->ext_nbytes = kV5Bytes;
    // No zeroing is needed, since the eight doubles fill the whole buffer. The buffer is handed
    // over to ep.
    ep->ext_buf = static_cast<uint8_t *>(zu_malloc(kV5Bytes, "cline external"));
    zu_cv_htond(ep->ext_buf, vals, 8);
    return 0;
}

int rt_cline_import4(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                     const struct db_i *dbip) {
    special::check_io(ip, ep, dbip);
    const unsigned char *rp = ep->ext_buf;
    // The values must lie inside what was read: a short record is as defective as a foreign one.
    if (!rp || ep->ext_nbytes < kV4Values + 8 * 8 || rp[0] != kV4Id) {
        zu_log("rt_cline_import4: defective record\n");
        return -1;
    }
    double vals[8];
    zu_cv_ntohd(vals, rp + kV4Values, 8);
    rt_cline_internal *cip = new_cline(ip);
    VMOVE(cip->V, &vals[0]);
    VMOVE(cip->H, &vals[3]);
    // Here r precedes t, the reverse of the v5 body; swapping them would exchange radius and plate
    // thickness.
    cip->r = vals[6];
    cip->t = vals[7];
    return rt_cline_mat(ip, mat ? mat : zn_mat_identity, ip);
}

int rt_cline_export4(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                     const struct db_i *dbip) {
    special::check_io(ip, ep, dbip);
    if (ip->idb_type != ID_CLINE) return -1;
    const rt_cline_internal *cip = record_of(ip);
    double vals[8];
    VSCALE(&vals[0], cip->V, local2mm);
    VSCALE(&vals[3], cip->H, local2mm);
    vals[6] = cip->r * local2mm;
    vals[7] = cip->t * local2mm;
    ep->ext_nbytes = kV4Bytes;
    // Zeroed, unlike the v5 buffer, because bytes 1 to 17 and 82 to 127 are never written and
    // would otherwise store whatever the memory held.
    ep->ext_buf = static_cast<uint8_t *>(zu_calloc(1, kV4Bytes, "cline external"));
    ep->ext_buf[0] = kV4Id;
    zu_cv_htond(ep->ext_buf + kV4Values, vals, 8);
    return 0;
}

// Transforms a cline from ip into op. The output must already hold a cline record, since none is
// allocated here. A null argument makes the call do nothing and still return 0.
int rt_cline_mat(struct rt_db_internal *op, const mat_t mat, const struct rt_db_internal *ip) {
    if (!op || !mat || !ip) return 0;
    RT_CK_DB_INTERNAL(op);
    const rt_cline_internal *in = record_of(ip);
    auto *out = static_cast<rt_cline_internal *>(op->idb_ptr);
    RT_CLINE_CK_MAGIC(out);
    // Read everything first: the output may be the input.
    point_t v;
    vect_t h;
    // With op equal to ip, writing out->V or out->H would overwrite the input, hence the copies of
    // all four values.
    VMOVE(v, in->V);
    VMOVE(h, in->H);
    const double r = in->r, t = in->t;
    MAT4X3PNT(out->V, mat, v);
    MAT4X3VEC(out->H, mat, h);  // the 3x3 product divided by mat[15]
    // Element 15 carries the inverse of the overall scale, so dividing by it scales the lengths:
    // with mat[15] = 0.5, a radius of 3 becomes 6.
    out->r = r / mat[15];
    out->t = t / mat[15];
    return 0;
}

void rt_cline_ifree(struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *cip = static_cast<rt_cline_internal *>(ip->idb_ptr);
    RT_CLINE_CK_MAGIC(cip);
    // Clearing the magic marks the record as released, and the null idb_ptr below keeps ip from
    // holding on to freed memory.
    cip->magic = 0;
    zu_free(cip, "cline ifree");
    ip->idb_ptr = nullptr;
}

// Encloses a cube of half-side r around each end point, which holds the cylinder whatever its
// direction but can be larger than it. With V at the origin, H (0,0,10) and r 2, the box runs from
// (-2,-2,-2) to (2,2,12), though the cylinder stops at z 0 and 10.
int rt_cline_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                  const struct zn_tol *) {
    const rt_cline_internal *cip = record_of(ip);
    // Starting from reversed infinities lets the first point set both limits.
    VSETALL(*min, INFINITY);
    VSETALL(*max, -INFINITY);
    point_t ends[2];
    VMOVE(ends[0], cip->V);
    VADD2(ends[1], cip->V, cip->H);
    for (const point_t &e : ends) {
        // Two opposite corners are enough to fix the limits of each cube.
        for (double s : {1.0, -1.0}) {
            point_t p;
            VSET(p, e[X] + s * cip->r, e[Y] + s * cip->r, e[Z] + s * cip->r);
            VMINMAX(*min, *max, p);
        }
    }
    return 0;
}

int rt_cline_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                      double mm2local) {
    ZU_CK_MAGIC(str, ZU_VLS_MAGIC, "zu_vls");
    const rt_cline_internal *cip = record_of(ip);
    zu_vls_strcat(str, "cline solid (CLINE)\n");
    if (!verbose) return 0;
    auto s = [mm2local](double v) { return special::snap(v * mm2local); };
    // A positive thickness means plate mode; zero or less is described as a solid volume. That
    // second format has one conversion fewer, so the thickness passed last goes unused.
    const char *fmt = cip->t > 0.0
                          ? "\tV (%g %g %g)\n\tH (%g %g %g)\n\tradius %g\n\tplate mode thickness %g"
                          : "\tV (%g %g %g)\n\tH (%g %g %g)\n\tradius %g\n\tVolume mode\n";
    zu_vls_printf(str, fmt, s(cip->V[X]), s(cip->V[Y]), s(cip->V[Z]), s(cip->H[X]), s(cip->H[Y]),
                  s(cip->H[Z]), s(cip->r), s(cip->t));
    return 0;
}

// With no attribute, writes the whole cline as names and values; with one, writes only its value.
// Only the first letter counts and it must be a capital, so "Vx" reads V while "v" is an error.
int rt_cline_get(struct zu_vls *logstr, const struct rt_db_internal *ip, const char *attr) {
    ZU_CK_MAGIC(logstr, ZU_VLS_MAGIC, "zu_vls");
    const rt_cline_internal *cip = record_of(ip);
    if (!attr) {
        zu_vls_strcat(logstr, "cline");
        // 25 significant digits are more than the 17 a double needs, so reading the text back
        // gives the same value.
        zu_vls_printf(logstr, " V {%.25G %.25G %.25G}", cip->V[X], cip->V[Y], cip->V[Z]);
        zu_vls_printf(logstr, " H {%.25G %.25G %.25G}", cip->H[X], cip->H[Y], cip->H[Z]);
        zu_vls_printf(logstr, " R %.25G T %.25G", cip->r, cip->t);
        return 0;
    }
    switch (attr[0]) {
        case 'V':
            zu_vls_printf(logstr, "%.25G %.25G %.25G", cip->V[X], cip->V[Y], cip->V[Z]);
            return 0;
        case 'H':
            zu_vls_printf(logstr, "%.25G %.25G %.25G", cip->H[X], cip->H[Y], cip->H[Z]);
            return 0;
        case 'R':
            zu_vls_printf(logstr, "%.25G", cip->r);
            return 0;
        case 'T':
            zu_vls_printf(logstr, "%.25G", cip->t);
            return 0;
        default:
            zu_vls_strcat(logstr, "ERROR: unrecognized attribute, must be V, H, R, or T!!!");
            return 1;
    }
}

// Applies name and value pairs in order, directly to the record. When a vector is malformed the
// call stops with 1, and the pairs before it stay applied.
int rt_cline_adjust(struct zu_vls *logstr, struct rt_db_internal *ip, int argc,
                    const char **argv) {
    ZU_CK_MAGIC(logstr, ZU_VLS_MAGIC, "zu_vls");
    RT_CK_DB_INTERNAL(ip);
    auto *cip = static_cast<rt_cline_internal *>(ip->idb_ptr);
    RT_CLINE_CK_MAGIC(cip);
    // The loop needs a full pair, so a last name without a value is passed over.
    for (; argc > 1; argc -= 2, argv += 2) {
        const char *name = argv[0], *value = argv[1];
        switch (name[0]) {
            case 'V':
                if (!three_numbers(value, cip->V)) {
                    zu_vls_strcat(logstr, "ERROR: Incorrect number of coordinates for point\n");
                    return 1;
                }
                break;
            case 'H':
                if (!three_numbers(value, cip->H)) {
                    zu_vls_strcat(logstr, "ERROR: Incorrect number of coordinates for vector\n");
                    return 1;
                }
                break;
            case 'R':
                cip->r = atof(value);
                break;
            case 'T':
                cip->t = atof(value);
                break;
            // Names starting with any other letter are skipped without a message, and the call
            // still succeeds.
            default:
                break;
        }
    }
    return 0;
}

int rt_cline_form(struct zu_vls *logstr, const struct rt_functab *ftp) {
    RT_CK_FUNCTAB(ftp);
    // The doubled percent signs print as single ones: the text is itself a format description.
    zu_vls_printf(logstr, "V {%%f %%f %%f} H {%%f %%f %%f} R %%f T %%f");
    return 0;
}

int rt_cline_params(struct rt_parameter_set *, const struct rt_db_internal *ip) {
    if (ip) RT_CK_DB_INTERNAL(ip);
    return 0;
}

int rt_cline_labels(struct rt_point_labels *pl, int pl_max, const mat_t xform,
                    const struct rt_db_internal *ip, const struct zn_tol *) {
    // Two labels are written, so a buffer with room for fewer gets none.
    if (!pl || pl_max <= 1 || !ip) return 0;
    const rt_cline_internal *cip = record_of(ip);
    if (!xform) xform = zn_mat_identity;
    point_t top;
    // The label H marks the end point V + H, not the vector, so it is transformed as a point.
    VADD2(top, cip->V, cip->H);
    MAT4X3PNT(pl[0].pt, xform, cip->V);
    snprintf(pl[0].str, sizeof(pl[0].str), "V");
    MAT4X3PNT(pl[1].pt, xform, top);
    snprintf(pl[1].str, sizeof(pl[1].str), "H");
    return 2;
}

// Gives the point named "V" or "H", the latter being the end V + H, and takes V when no name is
// passed. The returned name is the caller's own string or the literal "V". For an unknown name the
// result is null and *pt is not written.
const char *rt_cline_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                              const struct rt_db_internal *ip, const struct zn_tol *) {
    if (!pt || !ip) return nullptr;
    const rt_cline_internal *cip = record_of(ip);
    const char *key = keystr ? keystr : "V";
    point_t p;
    if (strcmp(key, "V") == 0) {
        VMOVE(p, cip->V);
    } else if (strcmp(key, "H") == 0) {
        VADD2(p, cip->V, cip->H);
    } else {
        return nullptr;
    }
    if (!mat) mat = zn_mat_identity;
    MAT4X3PNT(*pt, mat, p);
    return key;
}

// Builds a new two-point pipe with the cline's ends and sizes. The caller owns the pipe and its
// points, and cip is only read.
struct rt_pipe_internal *rt_cline_to_pipe(const struct rt_cline_internal *cip) {
    RT_CLINE_CK_MAGIC(cip);
    auto *pip = static_cast<rt_pipe_internal *>(
        zu_calloc(1, sizeof(rt_pipe_internal), "rt_pipe_internal"));
    pip->magic = RT_PIPE_INTERNAL_MAGIC;
    ZU_LIST_INIT(&pip->points);
    point_t ends[2];
    VMOVE(ends[0], cip->V);
    VADD2(ends[1], cip->V, cip->H);
    // Each point goes to the front: the pipe runs from V + H to V.
    for (const point_t &e : ends) {
        auto *pp = static_cast<wdb_pipe_pnt *>(zu_calloc(1, sizeof(wdb_pipe_pnt), "wdb_pipe_pnt"));
        pp->l.magic = WDB_PIPESEG_MAGIC;
        VMOVE(pp->coord, e);
        // A pipe is sized by diameters and a cline by its radius. With r 5 and t 1 the outer
        // diameter is 10 and the inner 8; a thickness of zero gives no bore.
        pp->od = 2.0 * cip->r;
        pp->id = cip->t > 0.0 ? 2.0 * (cip->r - cip->t) : 0.0;
        // The two points make one straight run with no corner to round.
        pp->bend_radius = 0.0;
        zu_list_append(&pip->points, &pp->l);
    }
    pip->point_count = 2;
    return pip;
}

void rt_cline_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol) {
    const rt_cline_internal *cip = record_of(ip);
    rt_db_internal tmp;
    RT_DB_INTERNAL_INIT(&tmp);
    // The pipe routines take a database object, so a temporary on the stack is dressed up as one,
    // with the pipe's type and function table.
    tmp.idb_major_type = DB5_MAJORTYPE_ZARVIK;
    tmp.idb_type = ID_PIPE;
    tmp.idb_functab = &OBJ[ID_PIPE];
    tmp.idb_ptr = rt_cline_to_pipe(cip);
    rt_pipe_brep(b, &tmp, tol);
    // Releases the temporary pipe once the B-rep has been made; the cline in ip stays as it was.
    rt_pipe_ifree(&tmp);
}

}  // extern "C"
