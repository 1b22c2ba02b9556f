// Writer of the NMG external form: numbers every structure of a model by kind, then writes the
// header, the fixed-size records in their kinds' areas and the double arrays after them.
#include <topomesh/nmg.h>
#include <topomesh/nmg_index.h>
#include <topomesh/nmg_io.h>
#include <topomesh/nurb.h>
#include <zu/bomb.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>

#include "io/io_form.h"

using namespace nmgio;

namespace {

// State of one export. The double-array write position and counter live here, so every export
// numbers its arrays from one past its own last record.
struct Writer {
    // Indexed by each structure's own index, with null at unused ones. It comes from
    // nmg_m_struct_count() and is released at the end of nmg_export().
    uint32_t **ptrs = nullptr;  // structure at each index
    // Entry 0 has a second use: its byte_offset holds the highest subscript in the form, arrays
    // included, which reindex() takes as its upper limit.
    Ecnt *ecnt = nullptr;       // one entry per index, maxindex + 1 of them
    int64_t n_ecnt = 0;
    double scale = 1.0;
    unsigned char *buf_end = nullptr;
    unsigned char *fastf_pos = nullptr;  // where the next double array goes
    // Starts one past the last record's subscript and goes up by one per array written, so the
    // order of the export calls decides each array's number.
    int64_t fastf_subscript = 0;         // subscript of the next double array
};

// Subscript in the form of the record a pointer reaches: 0 for null, -1 for a list head.
int64_t reindex(const void *p, const Writer &w) {
    if (!p) return 0;
    // Whatever the pointer's type, the structure is read through its leading magic word, so p must
    // point at the start of a structure or of a list head.
    const int idx = nmg_index_of_struct(static_cast<const uint32_t *>(p));
    if (idx == -1) return -1;
    if (idx < -1) zu_bomb("reindex(): unable to obtain struct index\n");
    // The extra last entry of ecnt[] has kind -1, like every unused index. A pointer to a
    // structure that was not counted therefore stops the export here instead of writing a
    // subscript that leads nowhere.
    if (idx >= w.n_ecnt || w.ecnt[idx].kind < 0) {
        zu_log("reindex(p=%p), p->index=%ld, ret=%ld, kind=%d\n", p, (long)idx, -1L,
               idx < w.n_ecnt ? w.ecnt[idx].kind : -1);
        zu_bomb("reindex() This index not found in ecnt[]\n");
    }
    const int64_t ret = w.ecnt[idx].disk_subscript;
    // Zero is in range on purpose: bounding boxes carry subscript 0, so a pointer to one is
    // written exactly as a null pointer would be.
    if (ret < 0 || ret > w.ecnt[0].byte_offset) {
        zu_log("reindex(p=%p) %s, p->index=%ld, ret=%ld, maxindex=%ld\n", p,
               zu_identify_magic(*static_cast<const uint32_t *>(p)), (long)idx, (long)ret,
               (long)w.ecnt[0].byte_offset);
        zu_bomb("reindex() subscript out of range\n");
    }
    return ret;
}

void put_ptr(unsigned char *at, const void *p, const Writer &w) {
    put32(at, reindex(p, w));
}

// Both halves of a list link; a forw reaching nothing is reported and written anyway.
void put_link(unsigned char *at, const struct zu_list &l, const Writer &w) {
    // The subscript is tested before it is written because a list member or head should always
    // reach something. The end of a list gives -1 rather than 0, so it raises no warning.
    const int64_t forw = reindex(l.forw, w);
    if (forw == 0) zu_log("INTERNAL WARNING: nmg_edisk() reindex forw to null?\n");
    put32(at, forw);
    put32(at + 4, reindex(l.back, w));
}

// Stores each value as 8 bytes in network order. The scaling is done on a local copy, so the
// model's own numbers stay as they are.
void put_doubles(unsigned char *at, const fastf_t *v, size_t n, double scale = 1.0) {
    for (size_t i = 0; i < n; i++) {
        const double d = v[i] * scale;
        zu_cv_htond(at + 8 * i, &d, 1);
    }
}

// Room for a double array of n values at the write position, or the end of the process: the
// sizes were computed from the same model, so running short is an internal fault.
unsigned char *array_slot(Writer &w, int64_t n) {
    // An array takes 8 bytes for its magic and count, plus 8 per value: 3 values need 32 bytes.
    // The test comes before any write, so nothing lands beyond the buffer.
    if (n < 0 || w.fastf_pos + 8 + 8 * n > w.buf_end)
        zu_bomb("nmg_export: double arrays overrun the form\n");
    unsigned char *at = w.fastf_pos;
    zu_plong(at, kArrayDiskMagic);
    put32(at + 4, n);
    // Moves past header and values together, so the caller must fill exactly the n values it asked
    // for at the returned address; the next array starts right behind them.
    w.fastf_pos += 8 + 8 * n;
    return at + 8;
}

// Appends a knot vector as a double array; returns its subscript.
int64_t export_knots(Writer &w, const struct knot_vector &kv) {
    unsigned char *at = array_slot(w, kv.k_size);
    put_doubles(at, kv.knots, (size_t)kv.k_size);
    // Returns the number of the array just written and then advances, in step with the write
    // position that array_slot() has already moved.
    return w.fastf_subscript++;
}

// Appends count control points of layout pt_type, scaled (weights of rational points are not);
// returns the array's subscript.
int64_t nmg_export4_fastf(Writer &w, const fastf_t *fp, int count, int pt_type, double scale) {
    const int64_t n = array_values(count, pt_type);
    unsigned char *at = array_slot(w, n);
    // Points of type 0, or a scale of 1, need no change and are written straight from the model
    // without a temporary copy.
    if (pt_type == 0 || scale == 1.0) {
        put_doubles(at, fp, (size_t)n);
    } else {
        const int coords = RT_NURB_EXTRACT_COORDS(pt_type);
        const bool rational = RT_NURB_IS_PT_RATIONAL(pt_type);
        fastf_t *scanp = (fastf_t *)zu_malloc((size_t)(n > 0 ? n : 1) * sizeof(fastf_t), "scanp");
        for (int64_t i = 0; i < n; i++) {
            // The weight is the last coordinate of each rational point. With 4 coordinates per
            // point, the values at i = 3, 7, 11 keep their value and the rest are multiplied by
            // scale.
            const bool weight = rational && coords > 0 && (i % coords) == coords - 1;
            scanp[i] = weight ? fp[i] : fp[i] * scale;
        }
        put_doubles(at, scanp, (size_t)n);
        zu_free(scanp, "scanp");
    }
    return w.fastf_subscript++;
}

void put_bbox(unsigned char *rec, const fastf_t *min_pt, const fastf_t *max_pt, double scale) {
    put_doubles(rec + 4, min_pt, 3, scale);
    put_doubles(rec + 28, max_pt, 3, scale);
}

// Writes structure p of the given kind into rec.
void nmg_edisk(unsigned char *rec, const uint32_t *p, int kind, Writer &w) {
    if (kind < 0 || kind >= NMG_N_KINDS) {
        zu_log("nmg_edisk kind=%d unknown\n", kind);
        return;
    }
    // A structure whose magic does not fit the kind would be read through the wrong type below, so
    // it is checked before the cast.
    ZU_CK_MAGIC(p, kMemMagic[kind], kKindName[kind]);
    // Word 0 of each record is its magic; the fields follow from byte 4. Bytes that a case leaves
    // alone stay zero because the form's buffer was allocated cleared.
    zu_plong(rec, disk_magic_word(kind));
    const double scale = w.scale;
    switch (kind) {
        case NMG_KIND_MODEL: {
            const struct model *m = (const struct model *)p;
            put32(rec + 4, 0);
            put_link(rec + 8, m->r_hd, w);
            break;
        }
        case NMG_KIND_NMGREGION: {
            const struct nmgregion *r = (const struct nmgregion *)p;
            put_link(rec + 4, r->l, w);
            put_ptr(rec + 12, r->m_p, w);
            // Comes out as 0 even when the region has a box, since boxes get subscript 0. The same
            // holds for sa_p in shells and lg_p in loops.
            put_ptr(rec + 16, r->ra_p, w);
            put_link(rec + 20, r->s_hd, w);
            break;
        }
        case NMG_KIND_REGION_A: {
            const struct region_a *ra = (const struct region_a *)p;
            put_bbox(rec, ra->min_pt, ra->max_pt, scale);
            break;
        }
        case NMG_KIND_SHELL: {
            const struct shell *s = (const struct shell *)p;
            put_link(rec + 4, s->l, w);
            put_ptr(rec + 12, s->r_p, w);
            put_ptr(rec + 16, s->sa_p, w);
            put_link(rec + 20, s->fu_hd, w);
            put_link(rec + 28, s->lu_hd, w);
            put_link(rec + 36, s->eu_hd, w);
            put_ptr(rec + 44, s->vu_p, w);
            break;
        }
        case NMG_KIND_SHELL_A: {
            const struct shell_a *sa = (const struct shell_a *)p;
            put_bbox(rec, sa->min_pt, sa->max_pt, scale);
            break;
        }
        case NMG_KIND_FACEUSE: {
            const struct faceuse *fu = (const struct faceuse *)p;
            // The mate is checked first because the comparison below reads through it. Differing
            // faces are only logged; the record then carries this use's own face.
            NMG_CK_FACEUSE(fu->fumate_p);
            NMG_CK_FACE(fu->f_p);
            if (fu->f_p != fu->fumate_p->f_p) zu_log("faceuse export, differing faces\n");
            put_link(rec + 4, fu->l, w);
            put_ptr(rec + 12, fu->s_p, w);
            put_ptr(rec + 16, fu->fumate_p, w);
            put32(rec + 20, fu->orientation);
            put_ptr(rec + 24, fu->f_p, w);
            put32(rec + 28, 0);
            put_link(rec + 32, fu->lu_hd, w);
            break;
        }
        case NMG_KIND_FACE: {
            const struct face *f = (const struct face *)p;
            put_link(rec + 4, f->l, w);
            put_ptr(rec + 12, f->fu_p, w);
            put_ptr(rec + 16, f->g.magic_p, w);
            put32(rec + 20, f->flip);
            break;
        }
        case NMG_KIND_FACE_G_PLANE: {
            const struct face_g_plane *fg = (const struct face_g_plane *)p;
            put_link(rec + 4, fg->f_hd, w);
            put_doubles(rec + 12, fg->N, 3);
            // The normal is a direction and stays as it is, while the distance is a length. The
            // plane (0, 0, 1, 5) with scale 25.4 is written as (0, 0, 1, 127).
            put_doubles(rec + 36, &fg->N[3], 1, scale);
            break;
        }
        case NMG_KIND_FACE_G_SNURB: {
            const struct face_g_snurb *fg = (const struct face_g_snurb *)p;
            put_link(rec + 4, fg->f_hd, w);
            put32(rec + 12, fg->order[0]);
            put32(rec + 16, fg->order[1]);
            put32(rec + 20, fg->u.k_size);
            put32(rec + 24, fg->v.k_size);
            // Each export call appends an array and uses up a number, so u knots, v knots and
            // control points get consecutive subscripts, such as 40, 41 and 42. The three arrays
            // must match what nmg_export() counted for this kind.
            put32(rec + 28, export_knots(w, fg->u));
            put32(rec + 32, export_knots(w, fg->v));
            put32(rec + 36, fg->s_size[0]);
            put32(rec + 40, fg->s_size[1]);
            put32(rec + 44, fg->pt_type);
            put32(rec + 48, nmg_export4_fastf(w, fg->ctl_points, fg->s_size[0] * fg->s_size[1],
                                              fg->pt_type, scale));
            break;
        }
        case NMG_KIND_LOOPUSE: {
            const struct loopuse *lu = (const struct loopuse *)p;
            put_link(rec + 4, lu->l, w);
            put_ptr(rec + 12, lu->up.magic_p, w);
            put_ptr(rec + 16, lu->lumate_p, w);
            put32(rec + 20, lu->orientation);
            put_ptr(rec + 24, lu->l_p, w);
            put32(rec + 28, 0);
            put_link(rec + 32, lu->down_hd, w);
            break;
        }
        case NMG_KIND_LOOP: {
            const struct loop *l = (const struct loop *)p;
            put_ptr(rec + 4, l->lu_p, w);
            put_ptr(rec + 8, l->lg_p, w);
            break;
        }
        case NMG_KIND_LOOP_A: {
            const struct loop_a *lg = (const struct loop_a *)p;
            put_bbox(rec, lg->min_pt, lg->max_pt, scale);
            break;
        }
        case NMG_KIND_EDGEUSE: {
            const struct edgeuse *eu = (const struct edgeuse *)p;
            put_link(rec + 4, eu->l, w);
            // The l2 links bypass put_link(), so a null here is written as 0 without a warning.
            put32(rec + 12, reindex(eu->l2.forw, w));
            put32(rec + 16, reindex(eu->l2.back, w));
            put_ptr(rec + 20, eu->up.magic_p, w);
            put_ptr(rec + 24, eu->eumate_p, w);
            put_ptr(rec + 28, eu->radial_p, w);
            put_ptr(rec + 32, eu->e_p, w);
            put32(rec + 36, 0);
            put32(rec + 40, eu->orientation);
            put_ptr(rec + 44, eu->vu_p, w);
            put_ptr(rec + 48, eu->g.magic_p, w);
            break;
        }
        case NMG_KIND_EDGE: {
            const struct edge *e = (const struct edge *)p;
            put_ptr(rec + 4, e->eu_p, w);
            put32(rec + 8, e->is_real);
            break;
        }
        case NMG_KIND_EDGE_G_LSEG: {
            const struct edge_g_lseg *eg = (const struct edge_g_lseg *)p;
            put_link(rec + 4, eg->eu_hd2, w);
            put_doubles(rec + 12, eg->e_pt, 3, scale);
            // A uniform scale moves the point of the line but does not turn the line, so the
            // direction is written unscaled.
            put_doubles(rec + 36, eg->e_dir, 3);
            break;
        }
        case NMG_KIND_EDGE_G_CNURB: {
            const struct edge_g_cnurb *eg = (const struct edge_g_cnurb *)p;
            put_link(rec + 4, eg->eu_hd2, w);
            put32(rec + 12, eg->order);
            // No arrays are written for order 0, and the counting pass in nmg_export() skips such
            // curves by the same test. The two tests must stay alike or the sizes no longer agree.
            if (eg->order == 0) break;  // bytes 16 to 35 stay zero
            put32(rec + 16, eg->k.k_size);
            put32(rec + 20, export_knots(w, eg->k));
            put32(rec + 24, eg->c_size);
            put32(rec + 28, eg->pt_type);
            // Parameter-space points are not lengths.
            const double s = RT_NURB_EXTRACT_PT_TYPE(eg->pt_type) == RT_NURB_PT_UV ? 1.0 : scale;
            put32(rec + 32, nmg_export4_fastf(w, eg->ctl_points, eg->c_size, eg->pt_type, s));
            break;
        }
        case NMG_KIND_VERTEXUSE: {
            const struct vertexuse *vu = (const struct vertexuse *)p;
            if (vu->a.magic_p) NMG_CK_VERTEXUSE_A_EITHER(vu->a.magic_p);
            put_link(rec + 4, vu->l, w);
            put_ptr(rec + 12, vu->up.magic_p, w);
            put_ptr(rec + 16, vu->v_p, w);
            put_ptr(rec + 20, vu->a.magic_p, w);
            break;
        }
        case NMG_KIND_VERTEXUSE_A_PLANE: {
            const struct vertexuse_a_plane *va = (const struct vertexuse_a_plane *)p;
            put_doubles(rec + 4, va->N, 3);
            break;
        }
        case NMG_KIND_VERTEXUSE_A_CNURB: {
            const struct vertexuse_a_cnurb *va = (const struct vertexuse_a_cnurb *)p;
            // Curve parameters are not lengths, so they are not scaled.
            put_doubles(rec + 4, va->param, 3);
            break;
        }
        case NMG_KIND_VERTEX: {
            const struct vertex *v = (const struct vertex *)p;
            put_link(rec + 4, v->vu_hd, w);
            put_ptr(rec + 12, v->vg_p, w);
            break;
        }
        case NMG_KIND_VERTEX_G: {
            const struct vertex_g *vg = (const struct vertex_g *)p;
            put_doubles(rec + 4, vg->coord, 3, scale);
            break;
        }
    }
}

// Kinds whose structures are numbered 0 and get no record in the form.
bool is_box_kind(int kind) {
    return kind == NMG_KIND_REGION_A || kind == NMG_KIND_SHELL_A || kind == NMG_KIND_LOOP_A;
}

}  // namespace

int nmg_magic_to_kind(uint32_t magic) {
    // A kind is the position of its magic in kMemMagic, so the order of that table fixes the kind
    // numbers used throughout the form. An unknown magic ends the process.
    for (int k = 0; k < NMG_N_KINDS; k++) {
        if (kMemMagic[k] == magic) return k;
    }
    zu_log("magic = x%x\n", magic);
    zu_bomb("nmg_magic_to_kind: bad magic");
}

int nmg_export(struct zu_external *ep, const struct model *m, double scale, int granule) {
    // Written as a negated comparison so that a NaN scale is refused along with negative ones;
    // zero passes.
    if (!m || !(scale >= 0.0)) return -1;
    NMG_CK_MODEL(m);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    // The v4 header fills one granule of exactly 128 bytes.
    if (granule != 0 && granule != kGranule) {
        zu_log("nmg_export: granule size %d, expected 0 (v5) or %d (v4)\n", granule, kGranule);
        return -1;
    }
    const bool v4 = granule != 0;

    // Count the structures of each kind and the double arrays of the NURBS geometry.
    struct nmg_kind_counts cntr;
    Writer w;
    w.scale = scale;
    w.ptrs = nmg_m_struct_count(&cntr, m);
    const int64_t maxindex = m->maxindex;
    // One entry more than there are indices. The counting loop never reads ptrs[] at that extra
    // position and marks the entry as unused.
    w.n_ecnt = maxindex + 1;
    w.ecnt = (Ecnt *)zu_calloc((size_t)w.n_ecnt, sizeof(Ecnt), "ecnt[]");
    int64_t kind_counts[kNumKinds] = {0};
    int64_t n_arrays = 0, n_values = 0;
    for (int64_t i = 0; i < w.n_ecnt; i++) {
        const uint32_t *p = i < maxindex ? w.ptrs[i] : nullptr;
        if (!p) {
            // Has to be set explicitly: the cleared table would otherwise read as kind 0, which is
            // a real kind.
            w.ecnt[i].kind = -1;
            continue;
        }
        const int kind = nmg_magic_to_kind(*p);
        w.ecnt[i].kind = kind;
        // Zero-based position within the kind. It later gives both the subscript and the place of
        // the record in its kind's area.
        w.ecnt[i].kind_position = kind_counts[kind]++;
        if (kind == NMG_KIND_FACE_G_SNURB) {
            const struct face_g_snurb *fg = (const struct face_g_snurb *)p;
            // Two knot vectors and one set of control points, the same arrays nmg_edisk() appends
            // for this kind. The buffer size rests on these totals, so a change there needs the
            // same change here.
            n_arrays += 3;
            n_values += fg->u.k_size + fg->v.k_size +
                        array_values((int64_t)fg->s_size[0] * fg->s_size[1], fg->pt_type);
        } else if (kind == NMG_KIND_EDGE_G_CNURB) {
            const struct edge_g_cnurb *eg = (const struct edge_g_cnurb *)p;
            if (eg->order != 0) {
                n_arrays += 2;
                n_values += eg->k.k_size + array_values(eg->c_size, eg->pt_type);
            }
        }
    }
    // Bounding boxes are not written: the reader rebuilds them.
    kind_counts[NMG_KIND_REGION_A] = 0;
    kind_counts[NMG_KIND_SHELL_A] = 0;
    kind_counts[NMG_KIND_LOOP_A] = 0;
    // Arrays are counted in the header like the other kinds, though they have no fixed-size record
    // area.
    kind_counts[kArrayKind] = n_arrays;

    // Number the structures kind by kind, in ascending index order within a kind: a structure's
    // subscript is its kind's first subscript plus its position among that kind's structures.
    int64_t first_subscript[kNumKinds] = {0};
    // Starts at 1 because 0 stands for null. If the first three numbered kinds have 1, 2 and 5
    // structures, they begin at 1, 2 and 4, and the next kind begins at 9.
    int64_t subscript = 1;
    for (int kind = 0; kind < kNumKinds; kind++) {
        first_subscript[kind] = subscript;
        if (!is_box_kind(kind) && kind != kArrayKind) subscript += kind_counts[kind];
    }
    // Arrays are numbered after all the records. With 8 records and 3 arrays, the arrays get 9, 10
    // and 11, and the limit stored below is 8 + 3 = 11.
    w.fastf_subscript = subscript;
    w.ecnt[0].byte_offset = (subscript - 1) + n_arrays;

    // All subscripts must be settled before the first record is written, since records point at
    // one another in both directions.
    for (int64_t i = 0; i < maxindex; i++) {
        if (!w.ptrs[i]) continue;
        const int kind = w.ecnt[i].kind;
        w.ecnt[i].disk_subscript =
            is_box_kind(kind) ? 0 : first_subscript[kind] + w.ecnt[i].kind_position;
        // reindex() goes by the index stored in the structure, while this table goes by position
        // in ptrs[]. Pointers resolve correctly when the two agree; a difference is logged and the
        // export goes on.
        const int idx = nmg_index_of_struct(w.ptrs[i]);
        if (idx != i) zu_log("***ERROR, ptrs[%d]->index = %d\n", (int)i, idx);
        if (*w.ptrs[i] != kMemMagic[kind]) {
            const int found = nmg_magic_to_kind(*w.ptrs[i]);
            zu_log(v4 ? "@@@ERROR, ptrs[%d] kind(%d) != %d\n" : "***ERROR, ptrs[%d] kind(%d) != %d\n",
                   (int)i, found, kind);
        }
    }

    // Size the form and write its header.
    int64_t records = 0;
    int64_t kind_start[kNumKinds] = {0};
    for (int kind = 0; kind < NMG_N_KINDS; kind++) {
        // Byte offset of the kind's area from the start of the records: the sizes of all lower
        // kinds added up.
        kind_start[kind] = records;
        records += kind_counts[kind] * kKindSize[kind];
    }
    // Two arrays with 22 values between them add 16 + 176 = 192 bytes to the records.
    const int64_t body = records + 8 * n_arrays + 8 * n_values;
    int64_t header, total;
    if (v4) {
        header = kV4HeaderSize;
        // Rounds up to whole granules. A body of 300 bytes with granule 128 takes 3, which makes
        // the total 512 with the header's granule.
        const int64_t granules = (body + granule - 1) / granule;
        total = (int64_t)granule * (1 + granules);
    } else {
        header = kV5HeaderSize;
        total = header + body;
    }
    unsigned char *buf =
        (unsigned char *)zu_calloc((size_t)total, 1, v4 ? "nmg external" : "nmg external5");
    int count_at;
    if (v4) {
        buf[0] = 'N';
        buf[1] = kFormVersion;
        // Counts the granules after the header, 3 in a form of 512 bytes.
        put32(buf + 20, (total - header) / granule);
        count_at = 24;
    } else {
        put32(buf, kFormVersion);
        count_at = 4;
    }
    for (int kind = 0; kind < kNumKinds; kind++)
        put32(buf + count_at + 4 * kind, kind_counts[kind]);

    // Write the records, highest index first; the arrays follow kind 20's area.
    unsigned char *recs = buf + header;
    w.buf_end = buf + total;
    w.fastf_pos = recs + records;
    // The order does not affect where records land, as each place is computed from kind and
    // position. It does set the order of the double arrays, which are appended as their owners are
    // written.
    for (int64_t i = maxindex - 1; i >= 0; i--) {
        const int kind = w.ecnt[i].kind;
        // Passes over unused indices and bounding boxes, whose counts were set to zero.
        if (kind < 0 || kind_counts[kind] == 0) continue;
        nmg_edisk(recs + kind_start[kind] + w.ecnt[i].kind_position * kKindSize[kind], w.ptrs[i],
                  kind, w);
    }

    zu_free(w.ptrs, "ptrs[]");
    zu_free(w.ecnt, "ecnt[]");
    // ep is filled in last, so a return of -1 leaves it untouched. The buffer is not freed here;
    // it goes to the caller through ep.
    ep->ext_nbytes = (size_t)total;
    ep->ext_buf = buf;
    return 0;
}
