// Point-cloud storage (v5 body), release, description, the matrix slot and the bounding box.

#include <math.h>
#include <stdint.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/pnts.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/color.h>
#include <zu/external.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include "../marker_private.h"
#include "pnts_private.h"

namespace {

// Bytes ahead of the first point in the stored body: the default scale as a double at offset 0,
// the type in two bytes at 8 and the point count in 32 bits at 10. Import and export both rely on
// these offsets, so they must change together.
constexpr size_t kHeader = 14;

// Checks the magic numbers of both the wrapper and the record before giving a read-only view. The
// release and matrix functions repeat the checks themselves because they write to the record.
const rt_pnts_internal *record_of(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *pip = static_cast<const rt_pnts_internal *>(ip->idb_ptr);
    RT_PNTS_CK_MAGIC(pip);
    return pip;
}

// The size of a node depends on the point type. The link sits at the start of the zeroed block, so
// one pointer serves the list, the field lookups and zu_free.
zu_list *new_node(const pnts::Layout *lay, const char *label) {
    auto *l = static_cast<zu_list *>(zu_calloc(1, lay->size, label));
    return l;
}

}  // namespace

extern "C" {

int rt_pnts_import5(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                    const struct db_i *dbip) {
    special::check_io(ip, ep, dbip);
    const unsigned char *buf = ep->ext_buf;
    if (!buf || ep->ext_nbytes < kHeader) return -1;
    double scale;
    zu_cv_ntohd(&scale, buf, 1);
    // High byte first, so bytes 1 and 2 give 258.
    const int type = (buf[8] << 8) | buf[9];
    const uint32_t count = special::get_u32(buf + 10);
    // The layout gives the stored size of one point. The check below divides the remaining bytes
    // by it instead of multiplying by the count, so a huge count cannot overflow the test. With
    // 24-byte points and 50 bytes left, 50 / 24 = 2, so a count of 3 is refused.
    const pnts::Layout *lay = pnts::layout(type);
    if (!lay) {
        zu_log("ERROR: unknown points primitive type (type=%d)\n", type);
        return -1;
    }
    // The points must lie inside the body.
    if ((ep->ext_nbytes - kHeader) / lay->v5_bytes < count) return -1;

    // The record is made only after the type and the count have passed, so the early returns above
    // have no list to release.
    auto *pip = special::new_record<rt_pnts_internal>(ip, ID_PNTS, RT_PNTS_INTERNAL_MAGIC,
                                                      "rt_pnts_internal");
    pip->scale = scale;
    pip->type = (rt_pnt_type)type;
    pip->count = count;
    zu_list *head = new_node(lay, "pnts head");
    // The list is circular and its head carries no point: a walk starts at head->forw and stops on
    // coming back to head.
    ZU_LIST_INIT(head);
    pip->point = head;
    const unsigned char *p = buf + kHeader;
    for (uint32_t i = 0; i < count; i++) {
        // Room for the fullest point: position 3, colour 3, scale 1 and normal 3 make 10 doubles.
        double vals[10];
        zu_cv_ntohd(vals, p, lay->v5_bytes / 8);
        p += lay->v5_bytes;
        zu_list *node = new_node(lay, "pnts point");
        // q steps through the values in storage order: position, colour, scale, normal. A negative
        // layout entry means the type lacks that field and q stays put, so the scale is value 6
        // after a colour but value 3 without one. Export must write the same order.
        const double *q = vals;
        VMOVE(pnts::pos(node), q);
        q += 3;
        if (lay->c >= 0) {
            // Colours come back as they were stored, in range or not: the writers of text
            // formats refuse a colour they cannot turn into bytes, rather than see it as black.
            VMOVE(pnts::field<zu_color>(node, lay->c)->zuc_rgb, q);
            q += 3;
        }
        if (lay->s >= 0) *pnts::field<fastf_t>(node, lay->s) = *q++;
        if (lay->n >= 0) VMOVE(pnts::field<fastf_t>(node, lay->n), q);
        zu_list_insert(head, node);
    }
    // Passing ip as both output and input meets the same-object rule of rt_pnts_mat, which moves
    // the new points in place.
    return rt_pnts_mat(ip, mat ? mat : zn_mat_identity, ip);
}

int rt_pnts_export5(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                    const struct db_i *dbip) {
    special::check_io(ip, ep, dbip);
    if (ip->idb_type != ID_PNTS) return -1;
    const rt_pnts_internal *pip = record_of(ip);
    ep->ext_nbytes = kHeader;
    ep->ext_buf = static_cast<uint8_t *>(zu_calloc(1, kHeader, "pnts external"));
    zu_cv_htond(ep->ext_buf, &pip->scale, 1);
    ep->ext_buf[8] = (unsigned char)((unsigned)pip->type >> 8);
    ep->ext_buf[9] = (unsigned char)pip->type;
    special::put_u32(ep->ext_buf + 10, (uint32_t)pip->count);
    const pnts::Layout *lay = pnts::layout(pip->type);
    if (!lay) {
        zu_log("ERROR: unknown points primitive type (type=%d)\n", (int)pip->type);
        return 0;
    }
    const zu_list *head = pnts::head(pip);
    // The body is sized by walking the list, so the write loop below, which walks the same list,
    // stays inside the buffer.
    size_t n = 0;
    if (head)
        for (const zu_list *l = head->forw; l != head; l = l->forw) n++;
    ep->ext_nbytes = kHeader + n * lay->v5_bytes;
    ep->ext_buf = static_cast<uint8_t *>(
        zu_realloc(ep->ext_buf, ep->ext_nbytes, "pnts external realloc"));
    // Taken only after the realloc, which may move the buffer.
    unsigned char *p = ep->ext_buf + kHeader;
    if (!head) return 0;
    for (const zu_list *l = head->forw; l != head; l = l->forw) {
        double vals[10];
        double *q = vals;
        // Only lengths are converted; colours and normals pass unchanged. With local2mm 25.4, a
        // coordinate of 2 is stored as 50.8.
        VSCALE(q, pnts::pos(l), local2mm);
        q += 3;
        if (lay->c >= 0) {
            // As stored: a point read from text may carry a component outside 0..1.
            VMOVE(q, pnts::field<zu_color>(l, lay->c)->zuc_rgb);
            q += 3;
        }
        if (lay->s >= 0) *q++ = *pnts::field<fastf_t>(l, lay->s) * local2mm;
        if (lay->n >= 0) VMOVE(q, pnts::field<fastf_t>(l, lay->n));
        zu_cv_htond(p, vals, lay->v5_bytes / 8);
        p += lay->v5_bytes;
    }
    return 0;
}

void rt_pnts_ifree(struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *pip = static_cast<rt_pnts_internal *>(ip->idb_ptr);
    RT_PNTS_CK_MAGIC(pip);
    if (zu_list *head = pnts::head(pip)) {
        // A null forw covers a zeroed head that was never initialised. Each node is unlinked
        // before it is freed, because the next test reads head->forw again.
        while (head->forw && head->forw != head) {
            zu_list *l = head->forw;
            zu_list_dequeue(l);
            zu_free(l, "free point");
        }
        zu_free(head, "free head point");
    }
    pip->magic = 0;
    zu_free(pip, "pnts ifree");
    ip->idb_ptr = nullptr;
}

int rt_pnts_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                     double mm2local) {
    ZU_CK_MAGIC(str, ZU_VLS_MAGIC, "zu_vls");
    const rt_pnts_internal *pip = record_of(ip);
    zu_vls_strcat(str, "Point Cloud (PNTS)\n");
    if (verbose < 100) {
        zu_vls_strcat(str, "    use -v (verbose) for all data\n");
        return 1;
    }
    zu_vls_printf(str, "Total number of points: %lu\nDefault scale: %f\n",
                  (unsigned long)pip->count, pip->scale);
    const pnts::Layout *lay = pnts::layout(pip->type);
    if (!lay) {
        zu_log("ERROR: unknown points primitive type (type=%d)\n", (int)pip->type);
        return 1;
    }
    const zu_list *head = pnts::head(pip);
    if (pip->count == 0 || !head) return 0;
    // Indexed by the type, which must lie in 0 to 7: bit 0 adds colour, bit 1 scale and bit 2
    // normal. Type 5 is 4 + 1, hence colour and normal.
    static const char *const headers[8] = {
        "point#, (point)\n",
        "point#, (point), (color)\n",
        "point#, (point), (scale)\n",
        "point#, (point), (color), (scale)\n",
        "point#, (point), (normal)\n",
        "point#, (point), (color), (normal)\n",
        "point#, (point), (scale), (normal)\n",
        "point#, (point), (color), (scale), (normal)\n",
    };
    zu_vls_strcat(str, headers[pip->type]);
    unsigned long num = 1;
    for (const zu_list *l = head->forw; l != head; l = l->forw, num++) {
        const fastf_t *v = pnts::pos(l);
        zu_vls_printf(str, "%lu, \t (%f %f %f)", num, v[X] * mm2local, v[Y] * mm2local,
                      v[Z] * mm2local);
        if (lay->c >= 0) {
            const double *c = pnts::field<zu_color>(l, lay->c)->zuc_rgb;
            zu_vls_printf(str, ", (%f %f %f)", c[0], c[1], c[2]);
        }
        if (lay->s >= 0) zu_vls_printf(str, ", (%f)", *pnts::field<fastf_t>(l, lay->s));
        if (lay->n >= 0) {
            const fastf_t *n = pnts::field<fastf_t>(l, lay->n);
            zu_vls_printf(str, ", (%f %f %f)", n[X], n[Y], n[Z]);
        }
        zu_vls_strcat(str, "\n");
    }
    return 0;
}

int rt_pnts_mat(struct rt_db_internal *op, const mat_t mat, const struct rt_db_internal *ip) {
    if (!op || !mat) return 0;
    // A null ip is accepted and means op itself.
    if (ip && ip != op) {
        zu_log("rt_pnts_mat:  alignment of points between multiple pnts objects is unsupported - "
               "input pnts must be the same as the output pnts.\n");
        return 1;
    }
    RT_CK_DB_INTERNAL(op);
    auto *pip = static_cast<rt_pnts_internal *>(op->idb_ptr);
    RT_PNTS_CK_MAGIC(pip);
    const pnts::Layout *lay = pnts::layout(pip->type);
    if (!lay) {
        zu_log("rt_pnts_mat: unknown points primitive type (type=%d)\n", (int)pip->type);
        return 1;
    }
    zu_list *head = pnts::head(pip);
    if (!head) return 0;
    for (zu_list *l = head->forw; l != head; l = l->forw) {
        // The product is written over the point, so the old coordinates are copied first;
        // otherwise y would be computed from the new x.
        point_t v;
        VMOVE(v, pnts::pos(l));
        MAT4X3PNT(pnts::pos(l), mat, v);
        if (lay->n >= 0) {
            fastf_t *n = pnts::field<fastf_t>(l, lay->n);
            vect_t in;
            VMOVE(in, n);
            // Applies no translation, so a pure move leaves normals as they were.
            MAT4X3VEC(n, mat, in);
        }
    }
    return 0;
}

int rt_pnts_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                 const struct zn_tol *) {
    const rt_pnts_internal *pip = record_of(ip);
    const zu_list *head = pnts::head(pip);
    // An empty cloud leaves min and max untouched.
    if (pip->count == 0 || !head || head->forw == head) return 0;
    const pnts::Layout *lay = pnts::layout(pip->type);
    // The box starts inside out, so the first point sets both corners.
    VSETALL(*min, INFINITY);
    VSETALL(*max, -INFINITY);
    for (const zu_list *l = head->forw; l != head; l = l->forw) {
        double grow = pip->scale;
        if (lay && lay->s >= 0) grow = *pnts::field<fastf_t>(l, lay->s);
        // Written as a negated test so that NaN, like a negative size, becomes 0. At x = 10 a size
        // of 2 spans 8 to 12, while -2 gives just 10.
        if (!(grow > 0.0)) grow = 0.0;
        const fastf_t *v = pnts::pos(l);
        for (int k = 0; k < 3; k++) {
            (*min)[k] = fmin((*min)[k], v[k] - grow);
            (*max)[k] = fmax((*max)[k], v[k] + grow);
        }
    }
    return 0;
}

}  // extern "C"
