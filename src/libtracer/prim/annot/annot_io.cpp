// Annotation storage: the big-endian v5 body, release, deep copy, the matrix and key point slots
// and the text position code.

#include <limits.h>
#include <stdint.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/internal.h>
#include <tracer/prim/annot.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include "annot_private.h"

namespace {

constexpr size_t kHeaderBytes = 32;
constexpr size_t kTagBytes = 4;

// The four tag bytes of each segment kind, as written.
constexpr char kLineTag[] = "lseg";
constexpr char kArcTag[] = "carc";
constexpr char kNurbTag[] = "nurb";
constexpr char kBezierTag[] = "bezi";
constexpr char kTextTag[] = "tseg";

// A reader over the body that never steps past its end.
struct BodyReader {
    const uint8_t *p;
    size_t left;

    bool has(size_t n) const { return n <= left; }
    bool u32(uint32_t *out) {
        if (left < 4) return false;
        *out = zu_glong(p);
        p += 4;
        left -= 4;
        return true;
    }
    // A count or index stored as 32 bits, read into an int; false past the end or above INT_MAX.
    bool i32(int *out) {
        uint32_t v;
        if (!u32(&v) || v > (uint32_t)INT_MAX) return false;
        *out = (int)v;
        return true;
    }
    // An index stored as 32 bits whose bit pattern is the int.
    bool index(int *out) {
        uint32_t v;
        if (!u32(&v)) return false;
        *out = (int)v;
        return true;
    }
    bool doubles(fastf_t *out, size_t n) {
        if (n > left / 8) return false;
        zu_cv_ntohd(out, p, n);
        p += 8 * n;
        left -= 8 * n;
        return true;
    }
    bool indices(int *out, size_t n) {
        if (n > left / 4) return false;
        for (size_t i = 0; i < n; i++) index(&out[i]);
        return true;
    }
    bool tag(char out[4]) {
        if (left < kTagBytes) return false;
        memcpy(out, p, kTagBytes);
        p += kTagBytes;
        left -= kTagBytes;
        return true;
    }
    // A NUL-terminated text; false when no NUL lies within the body.
    bool text(zu_vls *out) {
        const void *nul = left ? memchr(p, '\0', left) : nullptr;
        if (!nul) return false;
        size_t n = (size_t)((const uint8_t *)nul - p);
        zu_vls_strncpy(out, (const char *)p, n);
        p += n + 1;
        left -= n + 1;
        return true;
    }
};

enum class ReadResult { ok, short_body, unknown_tag };

void *new_segment(size_t size) {
    return zu_calloc(1, size, "annotation segment");
}

// Reads one segment by its tag into a new record in *out.
ReadResult read_segment(BodyReader *in, void **out) {
    char tag[4];
    if (!in->tag(tag)) return ReadResult::short_body;
    if (memcmp(tag, kLineTag, 4) == 0) {
        auto *lsg = (line_seg *)new_segment(sizeof(line_seg));
        lsg->magic = CURVE_LSEG_MAGIC;
        *out = lsg;
        if (!in->index(&lsg->start) || !in->index(&lsg->end)) return ReadResult::short_body;
    } else if (memcmp(tag, kArcTag, 4) == 0) {
        auto *csg = (carc_seg *)new_segment(sizeof(carc_seg));
        csg->magic = CURVE_CARC_MAGIC;
        *out = csg;
        if (!in->index(&csg->start) || !in->index(&csg->end) || !in->index(&csg->orientation) ||
            !in->index(&csg->center_is_left) || !in->doubles(&csg->radius, 1))
            return ReadResult::short_body;
    } else if (memcmp(tag, kNurbTag, 4) == 0) {
        auto *nsg = (nurb_seg *)new_segment(sizeof(nurb_seg));
        nsg->magic = CURVE_NURB_MAGIC;
        *out = nsg;
        int k_size = 0;
        if (!in->index(&nsg->order) || !in->index(&nsg->pt_type) || !in->i32(&k_size) ||
            !in->has(8 * (size_t)k_size))
            return ReadResult::short_body;
        nsg->k.knots = (fastf_t *)zu_calloc(k_size ? k_size : 1, sizeof(fastf_t), "nsg->k.knots");
        nsg->k.k_size = k_size;
        in->doubles(nsg->k.knots, (size_t)k_size);
        int c_size = 0;
        if (!in->i32(&c_size) || !in->has(4 * (size_t)c_size)) return ReadResult::short_body;
        nsg->ctl_points = (int *)zu_calloc(c_size ? c_size : 1, sizeof(int), "nsg->ctl_points");
        nsg->c_size = c_size;
        in->indices(nsg->ctl_points, (size_t)c_size);
        if (RT_NURB_IS_RATIONAL(nsg->pt_type)) {
            if (!in->has(8 * (size_t)c_size)) return ReadResult::short_body;
            nsg->weights =
                (fastf_t *)zu_calloc(c_size ? c_size : 1, sizeof(fastf_t), "nsg->weights");
            in->doubles(nsg->weights, (size_t)c_size);
        }
    } else if (memcmp(tag, kBezierTag, 4) == 0) {
        auto *bsg = (bezier_seg *)new_segment(sizeof(bezier_seg));
        bsg->magic = CURVE_BEZIER_MAGIC;
        *out = bsg;
        int degree = 0;
        if (!in->i32(&degree) || degree == INT_MAX || !in->has(4 * ((size_t)degree + 1)))
            return ReadResult::short_body;
        bsg->ctl_points = (int *)zu_calloc((size_t)degree + 1, sizeof(int), "bsg->ctl_points");
        bsg->degree = degree;
        in->indices(bsg->ctl_points, (size_t)degree + 1);
    } else if (memcmp(tag, kTextTag, 4) == 0) {
        auto *tsg = (txt_seg *)new_segment(sizeof(txt_seg));
        tsg->magic = ANN_TSEG_MAGIC;
        zu_vls_init(&tsg->label);
        *out = tsg;
        if (!in->index(&tsg->ref_pt) || !in->index(&tsg->rel_pos) || !in->text(&tsg->label) ||
            !in->doubles(&tsg->txt_size, 1) || !in->doubles(&tsg->txt_rot_angle, 1))
            return ReadResult::short_body;
    } else {
        return ReadResult::unknown_tag;
    }
    return ReadResult::ok;
}

// Bytes of one segment in the stored body; aborts on a record of an unknown kind.
size_t segment_size(const void *seg) {
    uint32_t magic = *(const uint32_t *)seg;
    switch (magic) {
        case CURVE_LSEG_MAGIC:
            return 12;
        case CURVE_CARC_MAGIC:
            return 28;
        case CURVE_NURB_MAGIC: {
            auto *nsg = (const nurb_seg *)seg;
            size_t n = 20 + 8 * (size_t)nsg->k.k_size + 4 * (size_t)nsg->c_size;
            if (RT_NURB_IS_RATIONAL(nsg->pt_type)) n += 8 * (size_t)nsg->c_size;
            return n;
        }
        case CURVE_BEZIER_MAGIC:
            return 8 + 4 * ((size_t)((const bezier_seg *)seg)->degree + 1);
        case ANN_TSEG_MAGIC:
            return 29 + zu_vls_strlen(&((const txt_seg *)seg)->label);
        default:
            zu_log("rt_annot_export5: unsupported segment type (x%x)\n", magic);
            zu_bomb("rt_annot_export5: unsupported segment type\n");
    }
}

uint8_t *put_double(uint8_t *cp, fastf_t v) {
    zu_cv_htond(cp, &v, 1);
    return cp + 8;
}

uint8_t *put_tag(uint8_t *cp, const char *tag) {
    memcpy(cp, tag, kTagBytes);
    return cp + kTagBytes;
}

uint8_t *write_segment(uint8_t *cp, const void *seg, double local2mm) {
    switch (*(const uint32_t *)seg) {
        case CURVE_LSEG_MAGIC: {
            auto *lsg = (const line_seg *)seg;
            cp = put_tag(cp, kLineTag);
            cp = zu_plong(cp, (uint32_t)lsg->start);
            return zu_plong(cp, (uint32_t)lsg->end);
        }
        case CURVE_CARC_MAGIC: {
            auto *csg = (const carc_seg *)seg;
            cp = put_tag(cp, kArcTag);
            cp = zu_plong(cp, (uint32_t)csg->start);
            cp = zu_plong(cp, (uint32_t)csg->end);
            cp = zu_plong(cp, (uint32_t)csg->orientation);
            cp = zu_plong(cp, (uint32_t)csg->center_is_left);
            return put_double(cp, csg->radius * local2mm);
        }
        case CURVE_NURB_MAGIC: {
            auto *nsg = (const nurb_seg *)seg;
            cp = put_tag(cp, kNurbTag);
            cp = zu_plong(cp, (uint32_t)nsg->order);
            cp = zu_plong(cp, (uint32_t)nsg->pt_type);
            cp = zu_plong(cp, (uint32_t)nsg->k.k_size);
            for (int i = 0; i < nsg->k.k_size; i++) cp = put_double(cp, nsg->k.knots[i]);
            cp = zu_plong(cp, (uint32_t)nsg->c_size);
            for (int i = 0; i < nsg->c_size; i++) cp = zu_plong(cp, (uint32_t)nsg->ctl_points[i]);
            if (RT_NURB_IS_RATIONAL(nsg->pt_type))
                for (int i = 0; i < nsg->c_size; i++) cp = put_double(cp, nsg->weights[i]);
            return cp;
        }
        case CURVE_BEZIER_MAGIC: {
            auto *bsg = (const bezier_seg *)seg;
            cp = put_tag(cp, kBezierTag);
            cp = zu_plong(cp, (uint32_t)bsg->degree);
            for (int i = 0; i <= bsg->degree; i++) cp = zu_plong(cp, (uint32_t)bsg->ctl_points[i]);
            return cp;
        }
        default: {  // ANN_TSEG_MAGIC, the only other kind segment_size lets through
            auto *tsg = (const txt_seg *)seg;
            cp = put_tag(cp, kTextTag);
            cp = zu_plong(cp, (uint32_t)tsg->ref_pt);
            cp = zu_plong(cp, (uint32_t)tsg->rel_pos);
            size_t n = zu_vls_strlen(&tsg->label);
            if (n) memcpy(cp, zu_vls_cstr(&tsg->label), n);
            cp[n] = '\0';
            cp += n + 1;
            cp = put_double(cp, tsg->txt_size);
            return put_double(cp, tsg->txt_rot_angle);
        }
    }
}

// Frees the segments, their arrays and the record itself.
void free_record(rt_annot_internal *aip) {
    aip->magic = 0;
    if (aip->verts) zu_free(aip->verts, "annot_ip->verts");
    if (aip->ant.count > 0) {
        if (aip->ant.reverse) zu_free(aip->ant.reverse, "ant->reverse");
        for (size_t i = 0; i < aip->ant.count; i++)
            if (aip->ant.segments[i]) annot::free_segment(aip->ant.segments[i]);
    }
    if (aip->ant.segments) zu_free(aip->ant.segments, "ant->segments");
    aip->ant.count = 0;
    aip->ant.reverse = nullptr;
    aip->ant.segments = nullptr;
    zu_free(aip, "annotation ifree");
}

void *copy_segment(const void *seg) {
    switch (*(const uint32_t *)seg) {
        case CURVE_LSEG_MAGIC: {
            auto *out = (line_seg *)new_segment(sizeof(line_seg));
            *out = *(const line_seg *)seg;
            return out;
        }
        case CURVE_CARC_MAGIC: {
            auto *out = (carc_seg *)new_segment(sizeof(carc_seg));
            *out = *(const carc_seg *)seg;
            return out;
        }
        case CURVE_NURB_MAGIC: {
            auto *in = (const nurb_seg *)seg;
            auto *out = (nurb_seg *)new_segment(sizeof(nurb_seg));
            *out = *in;
            out->ctl_points = nullptr;
            out->weights = nullptr;
            out->k.knots = nullptr;
            if (in->c_size > 0 && in->ctl_points) {
                out->ctl_points = (int *)zu_malloc(in->c_size * sizeof(int), "nsg_out->ctl_points");
                memcpy(out->ctl_points, in->ctl_points, in->c_size * sizeof(int));
            }
            if (RT_NURB_IS_RATIONAL(in->pt_type) && in->c_size > 0 && in->weights) {
                out->weights =
                    (fastf_t *)zu_malloc(in->c_size * sizeof(fastf_t), "nsg_out->weights");
                memcpy(out->weights, in->weights, in->c_size * sizeof(fastf_t));
            }
            if (in->k.k_size > 0 && in->k.knots) {
                out->k.knots =
                    (fastf_t *)zu_malloc(in->k.k_size * sizeof(fastf_t), "nsg_out->k.knots");
                memcpy(out->k.knots, in->k.knots, in->k.k_size * sizeof(fastf_t));
            }
            return out;
        }
        case CURVE_BEZIER_MAGIC: {
            auto *in = (const bezier_seg *)seg;
            auto *out = (bezier_seg *)new_segment(sizeof(bezier_seg));
            *out = *in;
            size_t n = (size_t)in->degree + 1;
            out->ctl_points = (int *)zu_malloc(n * sizeof(int), "bsg_out->ctl_points");
            memcpy(out->ctl_points, in->ctl_points, n * sizeof(int));
            return out;
        }
        case ANN_TSEG_MAGIC: {
            auto *in = (const txt_seg *)seg;
            auto *out = (txt_seg *)new_segment(sizeof(txt_seg));
            out->magic = in->magic;
            out->ref_pt = in->ref_pt;
            out->rel_pos = in->rel_pos;
            out->txt_size = in->txt_size;
            out->txt_rot_angle = in->txt_rot_angle;
            zu_vls_init(&out->label);
            zu_vls_strcpy(&out->label, zu_vls_cstr(&in->label));
            return out;
        }
        default:
            zu_bomb("ERROR: unrecognized segment type encountered while copying annotation\n");
    }
}

void transform_v(point_t out, const mat_t mat, const point_t v) {
    hpoint_t h = {v[0], v[1], v[2], 1.0};
    hpoint_t r;
    MAT4X4PNT(r, mat, h);
    VSCALE(out, r, 1.0 / r[3]);
}

}  // namespace

bool annot::free_segment(void *seg) {
    switch (*(uint32_t *)seg) {
        case CURVE_LSEG_MAGIC:
        case CURVE_CARC_MAGIC:
            break;
        case CURVE_BEZIER_MAGIC: {
            auto *bsg = (bezier_seg *)seg;
            if (bsg->ctl_points) zu_free(bsg->ctl_points, "bsg->ctl_points");
            break;
        }
        case CURVE_NURB_MAGIC: {
            auto *nsg = (nurb_seg *)seg;
            if (nsg->ctl_points) zu_free(nsg->ctl_points, "nsg->ctl_points");
            if (nsg->weights) zu_free(nsg->weights, "nsg->weights");
            if (nsg->k.knots) zu_free(nsg->k.knots, "nsg->k.knots");
            break;
        }
        case ANN_TSEG_MAGIC: {
            auto *tsg = (txt_seg *)seg;
            if (tsg->label.vls_magic == ZU_VLS_MAGIC) zu_vls_free(&tsg->label);
            break;
        }
        default:
            zu_log("ERROR: rt_annot_free: unrecognized annotation segment type!\n");
            return false;
    }
    *(uint32_t *)seg = 0;
    zu_free(seg, "annotation segment");
    return true;
}

extern "C" int rt_annot_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                                const mat_t mat, const struct db_i *dbip) {
    if (dbip) RT_CK_DBI(dbip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    RT_CK_DB_INTERNAL(ip);

    ip->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    ip->idb_type = ID_ANNOT;
    ip->idb_functab = &OBJ[ID_ANNOT];
    auto *aip = (rt_annot_internal *)zu_calloc(1, sizeof(rt_annot_internal), "rt_annot_internal");
    aip->magic = RT_ANNOT_INTERNAL_MAGIC;
    ip->idb_ptr = aip;

    // Counts come from the body: each array is allocated only once the body holds it.
    BodyReader in = {ep->ext_buf, ep->ext_buf ? ep->ext_nbytes : 0};
    uint32_t vert_count = 0, seg_count = 0;
    ReadResult res = ReadResult::short_body;
    if (in.doubles(aip->V, 3) && in.u32(&vert_count) && in.u32(&seg_count) &&
        in.has(16 * (size_t)vert_count)) {
        if (vert_count > 0) {
            aip->verts = (point2d_t *)zu_calloc(vert_count, sizeof(point2d_t), "annot_ip->verts");
            aip->vert_count = vert_count;
            in.doubles(&aip->verts[0][0], 2 * (size_t)vert_count);
        }
        // Every segment takes at least 12 bytes and a 4-byte reverse flag.
        res = ReadResult::ok;
        if (seg_count > 0) {
            if (!in.has(16 * (size_t)seg_count)) {
                res = ReadResult::short_body;
            } else {
                aip->ant.count = seg_count;
                aip->ant.reverse = (int *)zu_calloc(seg_count, sizeof(int), "ant->reverse");
                aip->ant.segments = (void **)zu_calloc(seg_count, sizeof(void *), "ant->segments");
                for (size_t i = 0; i < seg_count && res == ReadResult::ok; i++)
                    res = read_segment(&in, &aip->ant.segments[i]);
                for (size_t i = 0; i < seg_count && res == ReadResult::ok; i++)
                    if (!in.index(&aip->ant.reverse[i])) res = ReadResult::short_body;
            }
        }
    }
    if (res != ReadResult::ok) {
        if (res == ReadResult::unknown_tag)
            zu_log("rt_annot_import5: ERROR: unrecognized segment type!\n");
        else
            zu_log("rt_annot_import5: body of %zu bytes too short for its counts\n",
                   ep->ext_nbytes);
        free_record(aip);
        ip->idb_ptr = nullptr;
        return -1;
    }

    point_t v;
    transform_v(v, mat ? mat : zn_mat_identity, aip->V);
    VMOVE(aip->V, v);
    return 0;
}

extern "C" int rt_annot_export5(struct zu_external *ep, const struct rt_db_internal *ip,
                                double local2mm, const struct db_i *dbip) {
    if (dbip) RT_CK_DBI(dbip);
    RT_CK_DB_INTERNAL(ip);
    if (ip->idb_type != ID_ANNOT) return -1;
    auto *aip = static_cast<const rt_annot_internal *>(ip->idb_ptr);
    RT_ANNOT_CK_MAGIC(aip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");

    size_t len = kHeaderBytes + 16 * aip->vert_count + 4 * aip->ant.count;
    for (size_t i = 0; i < aip->ant.count; i++) len += segment_size(aip->ant.segments[i]);
    ep->ext_nbytes = len;
    ep->ext_buf = (uint8_t *)zu_calloc(1, len, "annotation external");

    uint8_t *cp = ep->ext_buf;
    for (int i = 0; i < 3; i++) cp = put_double(cp, aip->V[i] * local2mm);
    cp = zu_plong(cp, (uint32_t)aip->vert_count);
    cp = zu_plong(cp, (uint32_t)aip->ant.count);
    for (size_t i = 0; i < aip->vert_count; i++) {
        cp = put_double(cp, aip->verts[i][0] * local2mm);
        cp = put_double(cp, aip->verts[i][1] * local2mm);
    }
    for (size_t i = 0; i < aip->ant.count; i++)
        cp = write_segment(cp, aip->ant.segments[i], local2mm);
    for (size_t i = 0; i < aip->ant.count; i++) cp = zu_plong(cp, (uint32_t)aip->ant.reverse[i]);
    return 0;
}

extern "C" void rt_annot_ifree(struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *aip = static_cast<rt_annot_internal *>(ip->idb_ptr);
    RT_ANNOT_CK_MAGIC(aip);
    free_record(aip);
    ip->idb_ptr = nullptr;
}

extern "C" int rt_annot_mat(struct rt_db_internal *op, const mat_t mat,
                            const struct rt_db_internal *ip) {
    if (!op || !mat || !ip) return 0;
    RT_CK_DB_INTERNAL(op);
    RT_CK_DB_INTERNAL(ip);
    auto *tip = static_cast<const rt_annot_internal *>(ip->idb_ptr);
    auto *top = static_cast<rt_annot_internal *>(op->idb_ptr);
    RT_ANNOT_CK_MAGIC(tip);
    RT_ANNOT_CK_MAGIC(top);
    point_t v;
    transform_v(v, mat, tip->V);
    VMOVE(top->V, v);
    return 0;
}

extern "C" const char *rt_annot_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                         const struct rt_db_internal *ip,
                                         const struct zn_tol *tol) {
    (void)tol;
    if (!pt || !ip) return nullptr;
    RT_CK_DB_INTERNAL(ip);
    auto *aip = static_cast<const rt_annot_internal *>(ip->idb_ptr);
    RT_ANNOT_CK_MAGIC(aip);
    static const char kV[] = "V";
    if (keystr && strcmp(keystr, kV) != 0) return nullptr;
    transform_v(*pt, mat ? mat : zn_mat_identity, aip->V);
    return keystr ? keystr : kV;
}

extern "C" struct rt_annot_internal *rt_copy_annot(const struct rt_annot_internal *annot_ip) {
    RT_ANNOT_CK_MAGIC(annot_ip);
    auto *out = (rt_annot_internal *)zu_calloc(1, sizeof(rt_annot_internal), "rt_annot_internal");
    out->magic = RT_ANNOT_INTERNAL_MAGIC;
    VMOVE(out->V, annot_ip->V);
    out->vert_count = annot_ip->vert_count;
    if (annot_ip->vert_count > 0) {
        out->verts = (point2d_t *)zu_malloc(annot_ip->vert_count * sizeof(point2d_t), "out->verts");
        memcpy(out->verts, annot_ip->verts, annot_ip->vert_count * sizeof(point2d_t));
    }
    size_t n = annot_ip->ant.count;
    out->ant.count = n;
    if (n > 0) {
        out->ant.reverse = (int *)zu_malloc(n * sizeof(int), "ant->reverse");
        memcpy(out->ant.reverse, annot_ip->ant.reverse, n * sizeof(int));
        out->ant.segments = (void **)zu_calloc(n, sizeof(void *), "ant->segments");
        for (size_t i = 0; i < n; i++)
            out->ant.segments[i] = copy_segment(annot_ip->ant.segments[i]);
    }
    return out;
}

extern "C" int rt_txt_pos_flag(int *pos_flag, int txt_align, int txt_valign) {
    if (!pos_flag) return 1;
    int h = txt_align < 2 ? 1 : (txt_align > 3 ? 3 : txt_align);
    int v = txt_valign < 2 ? 1 : (txt_valign > 3 ? 3 : txt_valign);
    *pos_flag = h + 3 * v - 3;
    return 0;
}
