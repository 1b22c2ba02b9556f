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

#include "../sketch/curve_seg_private.h"
#include "../sketch/sketch_private.h"
#include "annot_private.h"

namespace {

// Converts annotations between the stored big-endian body and the in-memory record, and also
// frees, copies and moves that record. The body holds the anchor, two counts, the 2-D vertices,
// the tagged segments and last a block of reverse flags, and import and export must keep to this
// same order. Text segments are handled here, while the other kinds go to the sketch code, which
// signals a kind it doesn't know so that the caller can fall back or fail. The record owns its
// arrays, its segments and their label strings, and free_record releases them all, even after an
// import that stopped halfway. Matrices act on the anchor alone.
constexpr size_t kHeaderBytes = 32;
constexpr size_t kTagBytes = 4;

// Four characters long, matching kTagBytes; the terminating null is not stored in the body.
constexpr char kTextTag[] = "tseg";

using sketch::ReadResult;
using sketch::put_double;
using BodyReader = sketch::Reader;

// Reads one segment by its tag into a new record in *out.
ReadResult read_segment(BodyReader *in, void **out) {
    // The test does not consume the tag, so the sketch reader still finds it at the current
    // position and can report one it doesn't know.
    if (!in->at(kTextTag)) return sketch::read_curve_segment(in, out);
    in->skip(kTagBytes);
    auto *tsg = (txt_seg *)zu_calloc(1, sizeof(txt_seg), "annotation segment");
    tsg->magic = ANN_TSEG_MAGIC;
    // The magic and the label are set up before the record is handed out and before any field is
    // read. If the body then runs short, free_record can already recognise the segment and release
    // its label.
    zu_vls_init(&tsg->label);
    *out = tsg;
    // The chain reads the fields in stored order and stops at the first one that doesn't fit. The
    // order must match write_segment.
    if (!in->word(&tsg->ref_pt) || !in->word(&tsg->rel_pos) || !in->text(&tsg->label) ||
        !in->doubles(&tsg->txt_size, 1) || !in->doubles(&tsg->txt_rot_angle, 1))
        return ReadResult::short_body;
    return ReadResult::ok;
}

// Bytes of one segment in the stored body; aborts on a record of an unknown kind.
size_t segment_size(const void *seg) {
    uint32_t magic = *(const uint32_t *)seg;
    // The 29 fixed bytes are the tag (4), reference vertex (4), position code (4), the label's
    // terminating null (1), text size (8) and angle (8). A label "AB" therefore takes 31 bytes.
    if (magic == ANN_TSEG_MAGIC) return 29 + zu_vls_strlen(&((const txt_seg *)seg)->label);
    size_t n = sketch::curve_segment_size(seg, false);
    if (n) return n;
    zu_log("rt_annot_export5: unsupported segment type (x%x)\n", magic);
    zu_bomb("rt_annot_export5: unsupported segment type\n");
}

// Returns the position just past what it wrote. It does no bounds check: the room comes from
// segment_size, so a change to either layout needs the same change in the other.
uint8_t *write_segment(uint8_t *cp, const void *seg, double local2mm) {
    // The sketch writer returns null for a kind that is not its own, and that is how a text
    // segment is told apart here.
    uint8_t *end = sketch::write_curve_segment(cp, seg, local2mm);
    if (end) return end;
    // ANN_TSEG_MAGIC, the only other kind segment_size lets through
    auto *tsg = (const txt_seg *)seg;
    memcpy(cp, kTextTag, kTagBytes);
    cp += kTagBytes;
    cp = zu_plong(cp, (uint32_t)tsg->ref_pt);
    cp = zu_plong(cp, (uint32_t)tsg->rel_pos);
    size_t n = zu_vls_strlen(&tsg->label);
    if (n) memcpy(cp, zu_vls_cstr(&tsg->label), n);
    // The null is written even for an empty label, because the reader needs it to find where the
    // text ends.
    cp[n] = '\0';
    cp += n + 1;
    cp = sketch::put_double(cp, tsg->txt_size);
    return sketch::put_double(cp, tsg->txt_rot_angle);
}

// Frees the segments, their arrays and the record itself.
void free_record(rt_annot_internal *aip) {
    // With the magic cleared, a stale pointer to this record is likely to fail the next magic
    // check instead of passing as a live annotation.
    aip->magic = 0;
    if (aip->verts) zu_free(aip->verts, "annot_ip->verts");
    if (aip->ant.count > 0) {
        if (aip->ant.reverse) zu_free(aip->ant.reverse, "ant->reverse");
        // Slots can be null when an import failed before reaching them, since the array starts out
        // zeroed.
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
    if (*(const uint32_t *)seg == ANN_TSEG_MAGIC) {
        auto *in = (const txt_seg *)seg;
        auto *out = (txt_seg *)zu_calloc(1, sizeof(txt_seg), "annotation segment");
        out->magic = in->magic;
        out->ref_pt = in->ref_pt;
        out->rel_pos = in->rel_pos;
        out->txt_size = in->txt_size;
        out->txt_rot_angle = in->txt_rot_angle;
        // The copy gets a string of its own. Copying the struct as a whole would leave both
        // records pointing at one label buffer, and freeing both would release it twice.
        zu_vls_init(&out->label);
        zu_vls_strcpy(&out->label, zu_vls_cstr(&in->label));
        return out;
    }
    void *out = sketch::copy_curve_segment(seg);
    if (!out) zu_bomb("ERROR: unrecognized segment type encountered while copying annotation\n");
    return out;
}

// Works in homogeneous coordinates, so a scale kept in the matrix's last element takes effect.
// With an identity matrix whose last element is 0.5, r[3] is 0.5 and the point (1, 2, 3) becomes
// (2, 4, 6). r[3] must not be zero.
void transform_v(point_t out, const mat_t mat, const point_t v) {
    hpoint_t h = {v[0], v[1], v[2], 1.0};
    hpoint_t r;
    MAT4X4PNT(r, mat, h);
    VSCALE(out, r, 1.0 / r[3]);
}

}  // namespace

bool annot::free_segment(void *seg) {
    if (*(uint32_t *)seg == ANN_TSEG_MAGIC) {
        auto *tsg = (txt_seg *)seg;
        // The label is freed only if its string was initialised, which its own magic shows.
        if (tsg->label.vls_magic == ZU_VLS_MAGIC) zu_vls_free(&tsg->label);
        *(uint32_t *)seg = 0;
        zu_free(seg, "annotation segment");
        return true;
    }
    if (sketch::free_segment(seg)) return true;
    zu_log("ERROR: rt_annot_free: unrecognized annotation segment type!\n");
    return false;
}

extern "C" int rt_annot_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                                const mat_t mat, const struct db_i *dbip) {
    if (dbip) RT_CK_DBI(dbip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    RT_CK_DB_INTERNAL(ip);

    // The type, function table and record pointer are filled in before the body is parsed; on
    // failure only the pointer is taken back.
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
    // Each vertex is two 8-byte doubles, hence 16 bytes. The check comes before the allocation, so
    // a corrupt count cannot ask for more memory than the body could justify.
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
                // The count is set before the segments are read so that free_record visits every
                // slot after a failure. Both arrays are zeroed, so slots not yet reached stay
                // null.
                aip->ant.count = seg_count;
                aip->ant.reverse = (int *)zu_calloc(seg_count, sizeof(int), "ant->reverse");
                aip->ant.segments = (void **)zu_calloc(seg_count, sizeof(void *), "ant->segments");
                for (size_t i = 0; i < seg_count && res == ReadResult::ok; i++)
                    res = read_segment(&in, &aip->ant.segments[i]);
                // The reverse flags are stored together after the last segment, not beside each
                // one, so they can be read only once all segments have been parsed.
                for (size_t i = 0; i < seg_count && res == ReadResult::ok; i++)
                    if (!in.word(&aip->ant.reverse[i])) res = ReadResult::short_body;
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
        // The record is already gone, so the pointer is cleared to keep a later release from
        // touching freed memory.
        ip->idb_ptr = nullptr;
        return -1;
    }

    point_t v;
    // Only the anchor is transformed; the vertices are 2-D offsets from it and keep their stored
    // values. A null matrix counts as identity.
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

    // The 32 header bytes are three doubles and two 4-byte counts. Two vertices and one label "AB"
    // give 32 + 32 + 4 for the reverse flag + 31 for the segment, 99 bytes in all.
    size_t len = kHeaderBytes + 16 * aip->vert_count + 4 * aip->ant.count;
    for (size_t i = 0; i < aip->ant.count; i++) len += segment_size(aip->ant.segments[i]);
    ep->ext_nbytes = len;
    // The buffer is handed to the caller through ep. Any buffer ep held before is not released
    // here.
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
    // Written last to match the import, which expects the flags after all segments.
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

// Only V is written to op, so op must already hold a valid annotation record; vertices and
// segments are not copied across. op and ip may be the same object, because the result goes
// through a local point.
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

// The anchor is the sole key point. A null keystr selects it by default, while a name other than
// "V" gives null and leaves pt unwritten. The point returned has mat applied.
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

// Makes a deep copy that shares no memory with the source, so each of the two can be edited and
// freed independently. Every segment slot in the source must be non-null, since copy_segment reads
// its magic straight away.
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

// Combines a horizontal and a vertical alignment into one position code from 1 to 9. Each input is
// first clamped to 1 to 3, so 0 counts as 1 and 7 as 3. Horizontal 2 with vertical 3 gives 2 + 9 -
// 3 = 8, the top center position.
extern "C" int rt_txt_pos_flag(int *pos_flag, int txt_align, int txt_valign) {
    if (!pos_flag) return 1;
    int h = txt_align < 2 ? 1 : (txt_align > 3 ? 3 : txt_align);
    int v = txt_valign < 2 ? 1 : (txt_valign > 3 ? 3 : txt_valign);
    *pos_flag = h + 3 * v - 3;
    return 0;
}
