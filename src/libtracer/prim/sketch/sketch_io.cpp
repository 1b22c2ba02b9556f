// Sketch storage: the v5 body and the v4 record (both big-endian), release, deep copy, curve
// validation, segment reversal and ordering, the matrix and key point slots, and the ray slots of
// a primitive that is never hit.

#include <limits.h>
#include <stdint.h>
#include <string.h>
#include <topomesh/curvature.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/internal.h>
#include <tracer/prim/sketch.h>
#include <tracer/raytrace.h>
#include <tracer/v4.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include "curve_seg_private.h"
#include "sketch_private.h"

namespace {

using sketch::ReadResult;
using sketch::Reader;

// Converts a sketch between its in-memory record and two big-endian byte layouts, and supplies the
// copy, free, check and ordering helpers for its curve. Both importers create the record with
// new_record and read through a Reader that refuses to run past its bytes; a failed read goes to
// fail_import, which releases what was built so far. Both exporters add up the size first,
// allocate, then write through shared helpers in the order the importers read. A matrix changes
// just V, u_vec and v_vec, because the vertices are 2D coordinates within that frame. The ray
// functions at the end report no hit and keep no data.
constexpr size_t kV5HeaderBytes = 80;
// In both layouts V, u_vec and v_vec take 9 * 8 = 72 bytes. The v5 body adds two 4-byte counts,
// which gives 80. The v4 record has 18 bytes in front and three 4-byte words behind, so 18 + 72 +
// 12 = 102.
constexpr size_t kV4HeaderBytes = 102;
constexpr size_t kGranule = 128;

// Both importers reach this text through fail_import, so a v5 failure logs it as well.
const char kBadTag[] = "rt_sketch_import4: ERROR: unrecognized segment type!\n";

// Bytes of one stored segment; aborts on an unknown kind with the writer's messages.
size_t segment_size(const void *seg, bool v4) {
    // Zero means the segment's tag is unknown. The exporters call this for the whole curve before
    // they allocate, so an unknown kind stops them while ep is still as the caller passed it.
    size_t n = sketch::curve_segment_size(seg, v4);
    if (n) return n;
    uint32_t magic = *(const uint32_t *)seg;
    if (v4) {
        zu_log("rt_sketch_export4: unsupported segment type (x%x)\n", magic);
        zu_bomb("rt_sketch_export4: unsupported segment type\n");
    }
    zu_log("rt_sketch_export5: unsupported segment type (x%x)\n", magic);
    zu_bomb("rt_sketch_export5: unsupported segment type\n");
}

// Aborts rather than returning null, so rt_copy_curve can store the result without a test.
void *copy_segment(const void *seg) {
    void *out = sketch::copy_curve_segment(seg);
    if (!out) zu_bomb("rt_copy_sketch: ERROR: unrecognized segment type!\n");
    return out;
}

using sketch::put_double;

// Copes with a half-read record: verts may still be null, and rt_curve_free accepts missing arrays
// and null entries. Clearing magic first lets a later use through a stale pointer fail its magic
// check as long as the memory is not reused.
void free_record(rt_sketch_internal *sip) {
    sip->magic = 0;
    if (sip->verts) zu_free(sip->verts, "sketch_ip->verts");
    sip->verts = nullptr;
    rt_curve_free(&sip->curve);
    zu_free(sip, "sketch ifree");
}

// Logs the failure, frees the partial record and empties the internal; -1.
int fail_import(rt_db_internal *ip, rt_sketch_internal *sip, ReadResult res, const char *who,
                size_t nbytes) {
    switch (res) {
        case ReadResult::unknown_tag:
            zu_log(kBadTag);
            break;
        case ReadResult::bad_segment:
            zu_log("%s: ERROR: segment with a bad count, degree or order\n", who);
            break;
        default:
            zu_log("%s: record of %zu bytes too short for its counts\n", who, nbytes);
            break;
    }
    // The free walks curve.count entries, so the caller must first have set that count to the
    // segments really stored. Clearing idb_ptr then keeps ip from pointing at released memory.
    free_record(sip);
    ip->idb_ptr = nullptr;
    return -1;
}

// Attaches a zero-filled record to ip before anything is read. The zeros matter: null pointers and
// zero counts make the record fit for free_record at any stage of the import.
rt_sketch_internal *new_record(rt_db_internal *ip) {
    ip->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    ip->idb_type = ID_SKETCH;
    ip->idb_functab = &OBJ[ID_SKETCH];
    auto *sip = (rt_sketch_internal *)zu_calloc(1, sizeof(rt_sketch_internal),
                                                "rt_sketch_internal");
    sip->magic = RT_SKETCH_INTERNAL_MAGIC;
    ip->idb_ptr = sip;
    return sip;
}

// Reads vert_count vertices; false when the bytes do not hold them.
bool read_vertices(Reader *in, rt_sketch_internal *sip, uint32_t vert_count) {
    // Checked before the allocation, so a corrupt count cannot ask for memory the record could not
    // fill. The product is taken in 64 bits: 268435456 vertices need 2^32 bytes, which would wrap
    // to 0 in 32 bits and pass.
    if (!in->has(16 * (uint64_t)vert_count)) return false;
    if (vert_count > 0) {
        sip->verts = (point2d_t *)zu_calloc(vert_count, sizeof(point2d_t), "sketch_ip->verts");
        sip->vert_count = vert_count;
        // The vertices are contiguous pairs, so they are read as one run of 2 * vert_count
        // doubles.
        in->doubles(&sip->verts[0][0], 2 * (uint64_t)vert_count);
    }
    return true;
}

// Places V, u_vec and v_vec under mat, reading them all before writing.
void place(point_t V, vect_t u, vect_t v, const mat_t mat, const point_t V0, const vect_t u0,
           const vect_t v0) {
    // The temporaries let the outputs be the same storage as the inputs, as happens when
    // rt_sketch_mat gets one internal for both op and ip. V is transformed as a point; u and v are
    // vectors and take no translation.
    point_t pv;
    vect_t pu, pw;
    MAT4X3PNT(pv, mat, V0);
    MAT4X3VEC(pu, mat, u0);
    MAT4X3VEC(pw, mat, v0);
    VMOVE(V, pv);
    VMOVE(u, pu);
    VMOVE(v, pw);
}

// V, u_vec, v_vec, the counts' place left to the caller, then the vertices.
uint8_t *write_placement(uint8_t *cp, const rt_sketch_internal *sip, double local2mm) {
    // Writes 72 bytes and returns the position after them; the counts and vertices are the
    // caller's next steps. Only V is scaled here. Since the vertices get local2mm too, scaling
    // u_vec and v_vec as well would apply the unit factor twice.
    for (int i = 0; i < 3; i++) cp = put_double(cp, sip->V[i] * local2mm);
    for (int i = 0; i < 3; i++) cp = put_double(cp, sip->u_vec[i]);
    for (int i = 0; i < 3; i++) cp = put_double(cp, sip->v_vec[i]);
    return cp;
}

// Writes vertices, then segments, then one 4-byte reverse flag per segment, which is the order
// both importers expect. Nothing here checks for room: the exporter must have sized the buffer
// from the same counts and segments. A curve without a reverse array is written with flags of 0.
uint8_t *write_vertices_and_curve(uint8_t *cp, const rt_sketch_internal *sip, double local2mm) {
    for (size_t i = 0; i < sip->vert_count; i++) {
        cp = put_double(cp, sip->verts[i][0] * local2mm);
        cp = put_double(cp, sip->verts[i][1] * local2mm);
    }
    const rt_curve &crv = sip->curve;
    for (size_t i = 0; i < crv.count; i++) cp = sketch::write_curve_segment(cp, crv.segment[i], local2mm);
    for (size_t i = 0; i < crv.count; i++)
        cp = zu_plong(cp, (uint32_t)(crv.reverse ? crv.reverse[i] : 0));
    return cp;
}

const rt_sketch_internal *record_of(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *sip = static_cast<const rt_sketch_internal *>(ip->idb_ptr);
    RT_SKETCH_CK_MAGIC(sip);
    return sip;
}

// Start and end vertex of a segment as ordering sees them; false for a kind without them.
bool segment_ends(const void *seg, int *start, int *end) {
    switch (*(const uint32_t *)seg) {
        case CURVE_LSEG_MAGIC: {
            auto *lsg = (const line_seg *)seg;
            *start = lsg->start;
            *end = lsg->end;
            return true;
        }
        case CURVE_CARC_MAGIC: {
            // A negative radius marks a full circle, whose end field names the centre. The path
            // comes back to where it began, so start is given for both ends.
            auto *csg = (const carc_seg *)seg;
            *start = csg->start;
            *end = csg->radius < 0.0 ? csg->start : csg->end;
            return true;
        }
        case CURVE_BEZIER_MAGIC: {
            auto *bsg = (const bezier_seg *)seg;
            *start = bsg->ctl_points[0];
            *end = bsg->ctl_points[bsg->degree];
            return true;
        }
        case CURVE_NURB_MAGIC: {
            auto *nsg = (const nurb_seg *)seg;
            // Without control points there is no first or last one to read, and ordering treats
            // the segment as having no ends.
            if (nsg->c_size < 1) return false;
            *start = nsg->ctl_points[0];
            *end = nsg->ctl_points[nsg->c_size - 1];
            return true;
        }
        default:
            return false;
    }
}

// The reverse flag belongs to its segment, so both arrays must be permuted together.
void swap_segments(rt_curve *crv, size_t i, size_t j) {
    void *s = crv->segment[i];
    crv->segment[i] = crv->segment[j];
    crv->segment[j] = s;
    if (crv->reverse) {
        int r = crv->reverse[i];
        crv->reverse[i] = crv->reverse[j];
        crv->reverse[j] = r;
    }
}

bool bad_index(int idx, size_t vert_count) {
    // One comparison covers both limits: a negative index turns into a large unsigned value, so -1
    // becomes 4294967295 and fails against a smaller vert_count.
    return (size_t)(unsigned int)idx >= vert_count;
}

}  // namespace

extern "C" int rt_sketch_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                                 const mat_t mat, const struct db_i *dbip) {
    if (dbip) RT_CK_DBI(dbip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    RT_CK_DB_INTERNAL(ip);
    rt_sketch_internal *sip = new_record(ip);

    // A null buffer is given length 0, so the first read fails and the import ends as a short
    // body.
    Reader in = {ep->ext_buf, ep->ext_buf ? ep->ext_nbytes : 0};
    uint32_t vert_count = 0, seg_count = 0;
    if (!in.doubles(sip->V, 3) || !in.doubles(sip->u_vec, 3) || !in.doubles(sip->v_vec, 3) ||
        !in.u32(&vert_count) || !in.u32(&seg_count) || !read_vertices(&in, sip, vert_count))
        return fail_import(ip, sip, ReadResult::short_body, "rt_sketch_import5", ep->ext_nbytes);

    // Every segment takes at least 12 bytes and a 4-byte reverse flag.
    if (seg_count > 0) {
        // Bounds seg_count by the bytes left before the two arrays are allocated from it. With 160
        // bytes left, a count of 10 passes and 11 is refused.
        if (!in.has(16 * (uint64_t)seg_count))
            return fail_import(ip, sip, ReadResult::short_body, "rt_sketch_import5",
                               ep->ext_nbytes);
        rt_curve &crv = sip->curve;
        crv.count = seg_count;
        crv.reverse = (int *)zu_calloc(seg_count, sizeof(int), "crv->reverse");
        crv.segment = (void **)zu_calloc(seg_count, sizeof(void *), "crv->segments");
        for (size_t i = 0; i < seg_count; i++) {
            ReadResult res = sketch::read_curve_segment(&in, &crv.segment[i]);
            if (res != ReadResult::ok) {
                // Segments 0 to i-1 are complete. Segment i counts only if the reader stored
                // something before it failed, so the cleanup frees exactly what exists.
                crv.count = i + (crv.segment[i] ? 1 : 0);
                return fail_import(ip, sip, res, "rt_sketch_import5", ep->ext_nbytes);
            }
        }
        // The flags follow the last segment as one block, so they can be read only after the whole
        // segment list has been parsed.
        if (!in.words(crv.reverse, seg_count))
            return fail_import(ip, sip, ReadResult::short_body, "rt_sketch_import5",
                               ep->ext_nbytes);
    }

    // The record is source and destination at once, which place allows. With no matrix the
    // identity leaves the placement as stored.
    return rt_sketch_mat(ip, mat ? mat : zn_mat_identity, ip);
}

extern "C" int rt_sketch_import4(struct rt_db_internal *ip, const struct zu_external *ep,
                                 const mat_t mat, const struct db_i *dbip) {
    if (dbip) RT_CK_DBI(dbip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    RT_CK_DB_INTERNAL(ip);
    // Tested before new_record, so a defective record leaves ip unchanged. The length test also
    // covers the granule word at bytes 98 to 101, read just below.
    if (!ep->ext_buf || ep->ext_nbytes < kV4HeaderBytes || ep->ext_buf[0] != ID_SKETCH_REC) {
        zu_log("rt_sketch_import4: defective record\n");
        return -1;
    }
    rt_sketch_internal *sip = new_record(ip);

    // The record spans its first granule and the granules counted at byte 98, as far as the
    // bytes given reach.
    uint64_t granules = 1 + (uint64_t)zu_glong(ep->ext_buf + 98);
    // Takes the smaller of the two lengths. A granule word of 2 means 3 * 128 = 384 bytes: given
    // 500, reading stops at 384; given 300, it stops at 300. The span is at least 102, so taking
    // 18 from it cannot wrap.
    size_t span = ep->ext_nbytes;
    if (granules * kGranule < span) span = (size_t)(granules * kGranule);

    Reader in = {ep->ext_buf + 18, span - 18};
    point_t V;
    vect_t u, v;
    uint32_t vert_count = 0, unused = 0, granule_word = 0;
    if (!in.doubles(V, 3) || !in.doubles(u, 3) || !in.doubles(v, 3) || !in.u32(&vert_count) ||
        !in.u32(&unused) || !in.u32(&granule_word) || !read_vertices(&in, sip, vert_count))
        return fail_import(ip, sip, ReadResult::short_body, "rt_sketch_import4", ep->ext_nbytes);
    // The placement was read into locals, so the matrix is applied here directly. There is no
    // rt_sketch_mat call at the end as in the v5 import, and adding one would transform twice.
    place(sip->V, sip->u_vec, sip->v_vec, mat ? mat : zn_mat_identity, V, u, v);

    // No segment count is stored: segments follow while the next word is a segment tag, then
    // come their reverse flags.
    rt_curve &crv = sip->curve;
    size_t cap = 0;
    while (in.at_curve_tag()) {
        // The final count is unknown while reading, so capacity grows 8, 16, 32 and so on.
        if (crv.count == cap) {
            cap = cap ? 2 * cap : 8;
            crv.segment = (void **)zu_realloc(crv.segment, cap * sizeof(void *), "crv->segments");
        }
        // Grown memory is not cleared. The null marks the slot as empty in case the read fails
        // before storing a segment.
        crv.segment[crv.count] = nullptr;
        ReadResult res = sketch::read_curve_segment(&in, &crv.segment[crv.count]);
        crv.count++;
        if (res != ReadResult::ok) {
            // The count was raised before the result was looked at; it goes back by one when the
            // failed read left no segment to free.
            if (!crv.segment[crv.count - 1]) crv.count--;
            return fail_import(ip, sip, res, "rt_sketch_import4", ep->ext_nbytes);
        }
    }
    if (crv.count > 0) {
        crv.reverse = (int *)zu_calloc(crv.count, sizeof(int), "crv->reverse");
        if (!in.words(crv.reverse, crv.count))
            return fail_import(ip, sip, ReadResult::short_body, "rt_sketch_import4",
                               ep->ext_nbytes);
    }
    return 0;
}

extern "C" int rt_sketch_export5(struct zu_external *ep, const struct rt_db_internal *ip,
                                 double local2mm, const struct db_i *dbip) {
    if (dbip) RT_CK_DBI(dbip);
    RT_CK_DB_INTERNAL(ip);
    if (ip->idb_type != ID_SKETCH) return -1;
    const rt_sketch_internal *sip = record_of(ip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");

    // This sum must match what the writers below produce byte for byte, as they write without a
    // limit. A sketch with 4 vertices and no segments needs 80 + 64 = 144 bytes.
    size_t len = kV5HeaderBytes + 16 * sip->vert_count + 4 * sip->curve.count;
    for (size_t i = 0; i < sip->curve.count; i++)
        len += segment_size(sip->curve.segment[i], false);
    ep->ext_nbytes = len;
    ep->ext_buf = (uint8_t *)zu_calloc(1, len, "sketch external");

    uint8_t *cp = write_placement(ep->ext_buf, sip, local2mm);
    cp = zu_plong(cp, (uint32_t)sip->vert_count);
    cp = zu_plong(cp, (uint32_t)sip->curve.count);
    write_vertices_and_curve(cp, sip, local2mm);
    return 0;
}

extern "C" int rt_sketch_export4(struct zu_external *ep, const struct rt_db_internal *ip,
                                 double local2mm, const struct db_i *dbip) {
    if (dbip) RT_CK_DBI(dbip);
    RT_CK_DB_INTERNAL(ip);
    if (ip->idb_type != ID_SKETCH) return -1;
    const rt_sketch_internal *sip = record_of(ip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");

    // Rounded up to whole granules. With 4 vertices and no segments, n is 256 + 64 = 320, so (320
    // + 127) / 128 = 3 granules or 384 bytes. The unused tail stays zero from the calloc.
    size_t n = 256 + 16 * sip->vert_count + 4 * sip->curve.count;
    for (size_t i = 0; i < sip->curve.count; i++) n += segment_size(sip->curve.segment[i], true);
    size_t granules = (n + kGranule - 1) / kGranule;
    ep->ext_nbytes = granules * kGranule;
    ep->ext_buf = (uint8_t *)zu_calloc(1, ep->ext_nbytes, "sketch external");

    uint8_t *rec = ep->ext_buf;
    rec[0] = ID_SKETCH_REC;
    uint8_t *cp = write_placement(rec + 18, sip, local2mm);
    cp = zu_plong(cp, (uint32_t)sip->vert_count);
    cp = zu_plong(cp, 0);
    // Stores the granules after the first one, so 3 granules are written as 2; rt_sketch_import4
    // adds the one back.
    cp = zu_plong(cp, (uint32_t)(granules - 1));
    write_vertices_and_curve(cp, sip, local2mm);
    return 0;
}

extern "C" void rt_sketch_ifree(struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *sip = static_cast<rt_sketch_internal *>(ip->idb_ptr);
    RT_SKETCH_CK_MAGIC(sip);
    free_record(sip);
    ip->idb_ptr = nullptr;
}

extern "C" int rt_sketch_mat(struct rt_db_internal *op, const mat_t mat,
                             const struct rt_db_internal *ip) {
    // A null argument is accepted as nothing to do and reported as success.
    if (!op || !mat || !ip) return 0;
    const rt_sketch_internal *src = record_of(ip);
    RT_CK_DB_INTERNAL(op);
    auto *dst = static_cast<rt_sketch_internal *>(op->idb_ptr);
    RT_SKETCH_CK_MAGIC(dst);
    // Only the placement is carried over. When op is not ip, it must already hold a valid sketch,
    // and its vertices and curve stay as they were.
    place(dst->V, dst->u_vec, dst->v_vec, mat, src->V, src->u_vec, src->v_vec);
    return 0;
}

extern "C" const char *rt_sketch_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                          const struct rt_db_internal *ip,
                                          const struct zn_tol *tol) {
    (void)tol;
    if (!pt || !ip) return nullptr;
    const rt_sketch_internal *sip = record_of(ip);
    static const char kV[] = "V";
    // V is the one key point known here. A null keystr selects it by default, any other name gives
    // null and leaves pt unwritten.
    if (keystr && strcmp(keystr, kV) != 0) return nullptr;
    const fastf_t *m = mat ? mat : zn_mat_identity;
    MAT4X3PNT(*pt, m, sip->V);
    return keystr ? keystr : kV;
}

extern "C" struct rt_sketch_internal *rt_copy_sketch(const struct rt_sketch_internal *sketch_ip) {
    RT_SKETCH_CK_MAGIC(sketch_ip);
    auto *out = (rt_sketch_internal *)zu_calloc(1, sizeof(rt_sketch_internal),
                                                "rt_sketch_internal");
    out->magic = RT_SKETCH_INTERNAL_MAGIC;
    VMOVE(out->V, sketch_ip->V);
    VMOVE(out->u_vec, sketch_ip->u_vec);
    VMOVE(out->v_vec, sketch_ip->v_vec);
    out->vert_count = sketch_ip->vert_count;
    if (sketch_ip->vert_count > 0 && sketch_ip->verts) {
        out->verts =
            (point2d_t *)zu_malloc(sketch_ip->vert_count * sizeof(point2d_t), "out->verts");
        memcpy(out->verts, sketch_ip->verts, sketch_ip->vert_count * sizeof(point2d_t));
    }
    rt_copy_curve(&out->curve, &sketch_ip->curve);
    return out;
}

extern "C" void rt_copy_curve(struct rt_curve *crv_out, const struct rt_curve *crv_in) {
    size_t n = crv_in->count;
    crv_out->count = n;
    crv_out->reverse = nullptr;
    crv_out->segment = nullptr;
    if (n == 0) return;
    crv_out->reverse = (int *)zu_calloc(n, sizeof(int), "crv->reverse");
    crv_out->segment = (void **)zu_calloc(n, sizeof(void *), "crv->segments");
    for (size_t i = 0; i < n; i++) {
        // A source without a reverse array gives a copy with flags of 0, so a non-empty copy has
        // both arrays.
        crv_out->reverse[i] = crv_in->reverse ? crv_in->reverse[i] : 0;
        crv_out->segment[i] = copy_segment(crv_in->segment[i]);
    }
}

extern "C" void rt_curve_free(struct rt_curve *crv) {
    if (crv->count) {
        if (crv->reverse) zu_free(crv->reverse, "crv->reverse");
        for (size_t i = 0; i < crv->count; i++) {
            void *seg = crv->segment ? crv->segment[i] : nullptr;
            // The segment's own tag decides how it is released. Null entries are skipped, which is
            // what lets a partly read curve be freed; an unknown kind is logged and the loop goes
            // on.
            if (seg && !sketch::free_segment(seg))
                zu_log("ERROR: rt_curve_free: unrecognized curve segments type!\n");
        }
        if (crv->segment) zu_free(crv->segment, "crv->segments");
    } else {
        // A curve read as empty may still hold arrays of its own.
        if (crv->reverse) zu_free(crv->reverse, "crv->reverse");
        if (crv->segment) zu_free(crv->segment, "crv->segments");
    }
    crv->count = 0;
    crv->reverse = nullptr;
    crv->segment = nullptr;
}

extern "C" int rt_check_curve(const struct rt_curve *crv, const struct rt_sketch_internal *skt,
                              int noisy) {
    // An empty curve counts as one problem, so callers that test for 0 reject it too.
    if (crv->count == 0) {
        if (noisy) zu_log("sketch is empty\n");
        return 1;
    }
    size_t nv = skt->vert_count;
    int bad = 0;
    for (size_t i = 0; i < crv->count; i++) {
        const void *seg = crv->segment[i];
        bool wrong = false;
        switch (*(const uint32_t *)seg) {
            case CURVE_LSEG_MAGIC: {
                auto *lsg = (const line_seg *)seg;
                wrong = bad_index(lsg->start, nv) || bad_index(lsg->end, nv);
                break;
            }
            case CURVE_CARC_MAGIC: {
                auto *csg = (const carc_seg *)seg;
                wrong = bad_index(csg->start, nv) || bad_index(csg->end, nv);
                break;
            }
            case CURVE_BEZIER_MAGIC: {
                auto *bsg = (const bezier_seg *)seg;
                // A negative degree names no control point that could be read.
                wrong = bsg->degree < 0;
                // A Bezier of degree n has n + 1 control points, hence the inclusive limit. The
                // loop ends at the first bad index, since a segment adds at most 1 to the result.
                for (int k = 0; !wrong && k <= bsg->degree; k++)
                    wrong = bad_index(bsg->ctl_points[k], nv);
                break;
            }
            case CURVE_NURB_MAGIC: {
                auto *nsg = (const nurb_seg *)seg;
                for (int k = 0; !wrong && k < nsg->c_size; k++)
                    wrong = bad_index(nsg->ctl_points[k], nv);
                break;
            }
            default:
                wrong = true;
                if (noisy) zu_log("Unrecognized segment type in sketch\n");
                break;
        }
        if (wrong) bad++;
    }
    if (noisy && bad) zu_log("sketch references non-existent vertices!\n");
    return bad;
}

extern "C" void rt_curve_reverse_segment(uint32_t *lng) {
    switch (*lng) {
        case CURVE_LSEG_MAGIC: {
            auto *lsg = (line_seg *)lng;
            int t = lsg->start;
            lsg->start = lsg->end;
            lsg->end = t;
            break;
        }
        case CURVE_CARC_MAGIC: {
            auto *csg = (carc_seg *)lng;
            // On a full circle start is a rim point and end the centre, so swapping them would
            // make a different circle. Only the direction of travel is turned.
            if (csg->radius < 0.0) {
                csg->orientation = !csg->orientation;
            } else {
                int t = csg->start;
                csg->start = csg->end;
                csg->end = t;
                // Left is judged looking from start to end. Once the ends are swapped, the same
                // centre lies on the other side, so this flag has to flip with them; otherwise the
                // arc would bulge the other way.
                csg->center_is_left = !csg->center_is_left;
                csg->orientation = !csg->orientation;
            }
            break;
        }
        case CURVE_BEZIER_MAGIC: {
            auto *bsg = (bezier_seg *)lng;
            for (int i = 0, j = bsg->degree; i < j; i++, j--) {
                int t = bsg->ctl_points[i];
                bsg->ctl_points[i] = bsg->ctl_points[j];
                bsg->ctl_points[j] = t;
            }
            break;
        }
        default:
            break;
    }
}

extern "C" void rt_curve_order_segments(struct rt_curve *crv) {
    if (crv->count < 2) return;
    for (size_t i = 1; i < crv->count; i++) {
        int b = 0, d = 0, unused = 0;
        if (!segment_ends(crv->segment[i - 1], &unused, &b)) continue;
        if (segment_ends(crv->segment[i], &d, &unused) && b == d) continue;

        bool found = false;
        // A segment that already starts at b is preferred, since it needs no reversal. The search
        // begins past i because slot i was tested just above.
        for (size_t j = i + 1; j < crv->count && !found; j++) {
            int s = 0;
            if (segment_ends(crv->segment[j], &s, &unused) && s == b) {
                swap_segments(crv, i, j);
                found = true;
            }
        }
        // Here i itself is a candidate, as it may merely point the wrong way. It is then reversed
        // in place and needs no swap.
        for (size_t j = i; j < crv->count && !found; j++) {
            int e = 0;
            if (segment_ends(crv->segment[j], &unused, &e) && e == b) {
                rt_curve_reverse_segment((uint32_t *)crv->segment[j]);
                if (j != i) swap_segments(crv, i, j);
                found = true;
            }
        }
    }
}

extern "C" int rt_sketch_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip) {
    (void)ip;
    (void)rtip;
    if (!stp) return -1;
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    // No per-solid data is built, which is why rt_sketch_free has nothing to release.
    stp->st_specific = nullptr;
    return 0;
}

extern "C" int rt_sketch_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                              struct seg *seghead) {
    (void)stp;
    (void)rp;
    (void)ap;
    (void)seghead;
    // Zero hits: every ray misses a sketch, and seghead is left as it was.
    return 0;
}

extern "C" void rt_sketch_print(const struct soltab *stp) {
    (void)stp;
}

extern "C" void rt_sketch_norm(struct hit *hitp, struct soltab *stp, struct xray *rp) {
    (void)stp;
    ZU_CK_MAGIC(hitp, RT_HIT_MAGIC, "struct hit");
    ZU_CK_MAGIC(rp, RT_RAY_MAGIC, "struct xray");
    // Computes the hit point as the ray origin plus hit_dist times its direction; hit_normal is
    // not written.
    VJOIN1(hitp->hit_point, rp->r_pt, hitp->hit_dist, rp->r_dir);
}

extern "C" void rt_sketch_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp) {
    (void)stp;
    ZU_CK_MAGIC(hitp, RT_HIT_MAGIC, "struct hit");
    // Reports a flat surface, with a principal direction perpendicular to the hit normal.
    cvp->c1 = cvp->c2 = 0.0;
    zn_vec_ortho(cvp->pdir, hitp->hit_normal);
}

extern "C" void rt_sketch_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                             struct uv_coords *uvp) {
    (void)ap;
    (void)stp;
    (void)hitp;
    (void)uvp;
}

extern "C" void rt_sketch_free(struct soltab *stp) {
    (void)stp;
}
