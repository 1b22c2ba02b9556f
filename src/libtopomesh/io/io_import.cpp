// Reader of the NMG external form. The bytes come from database files, so nothing in them is
// trusted: the header, the counts and every double array are bounded against the buffer before a
// record is made, every pointer, link and array subscript is range- and kind-checked as it is
// converted, and the finished model passes a structural check before its boxes are rebuilt. A
// refused form is logged and the records made so far are freed through the subscript table; no
// byte of a form ends the process.
#include <topomesh/nmg.h>
#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_index.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_io.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nurb.h>
#include <zg/box.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "io/io_form.h"

using namespace nmgio;

namespace {

constexpr uint32_t kGuardMagic = 0x999;

// Turns a kind into one bit, so that a set of allowed kinds fits in one word: K(3) | K(5) is 8 |
// 32 = 40. Record kinds end at 20, so 32 bits are enough. A shift by a negative amount or by 32
// and more is undefined, which is why pointer() tests the range of a kind before it calls this.
constexpr uint32_t K(int kind) {
    return 1u << kind;
}

// The dummy record in the two slots after the last subscript: its magic matches no record kind.
struct GuardRecord {
    uint32_t magic = kGuardMagic;
    uint32_t pad[15] = {};
};

// Turns one form into a model in four steps that read() runs in order: header() bounds the counts,
// allocate() makes blank records, locate_arrays() finds the double arrays and fill() converts the
// fields. Two tables indexed by subscript, ecnt_ and ptrs_, tie the steps together. Until read()
// hands the model over, the reader owns what it made. One reader serves one form, because totals
// such as fixed_bytes_ are added to and not reset.
class Reader {
  public:
    // The buffer and the matrix are kept by address, so both must outlive the reader.
    Reader(const unsigned char *buf, size_t nbytes, const fastf_t *mat, int ver)
        : buf_(buf), nbytes_(nbytes), mat_(mat), ver_(ver) {}
    // After a successful read() the tables are already null and the caller's model is left alone;
    // after a refusal this frees the partial model.
    ~Reader() { release(); }
    // A copy would hold the same tables and free the same records a second time.
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    struct model *read();

  private:
    bool header();
    // Makes the records of all subscripts before any field is read, because pointers in a form may
    // run forward: a region names shells whose bytes come after it. With the addresses known
    // beforehand, one pass of fill() can convert each field at once.
    bool allocate();
    bool locate_arrays();
    bool fill();
    int nmg_idisk(int64_t sub, const unsigned char *rec);
    bool fill_record(int kind, void *p, const unsigned char *rec, int64_t sub);
    void release();

    // Field conversion; each logs and returns false (or NULL through ok_) on a fault.
    bool pointer(const unsigned char *at, uint32_t kinds, bool nullable, const char *field,
                 uint32_t **out);
    bool link(const unsigned char *at, uint32_t kinds, struct zu_list *head, bool l2,
              const char *field, struct zu_list **out);
    bool link_pair(const unsigned char *at, uint32_t kinds, struct zu_list *head, bool l2,
                   const char *field, struct zu_list *l);
    bool knots(const unsigned char *at, int64_t expected, const char *field,
               struct knot_vector *kv);
    fastf_t *nmg_import4_fastf(int64_t sub, bool with_matrix, int64_t count, int pt_type);
    void point(fastf_t *out, const unsigned char *at) const;
    void vector(fastf_t *out, const unsigned char *at) const;
    void bbox(fastf_t *min_pt, fastf_t *max_pt, const unsigned char *rec) const;
    // Gives -1 for the null subscript 0, for negative subscripts and for those past the end, so
    // callers can pass a raw value from the form and test just the result.
    int kind_of(int64_t sub) const { return (sub > 0 && sub < nsub_) ? ecnt_[sub].kind : -1; }

    const unsigned char *buf_;
    size_t nbytes_;
    const fastf_t *mat_;
    int ver_;
    const unsigned char *records_ = nullptr;  // first fixed-size record
    int64_t records_len_ = 0;                 // bytes from there to the end of the buffer
    // Number of records of each kind as the form states it. Subscripts are handed out kind by kind
    // in this order, so these counts alone decide which subscript has which kind.
    int64_t counts_[kNumKinds] = {};
    int64_t fixed_bytes_ = 0;  // bytes of all fixed-size records
    int64_t nsub_ = 0;         // subscripts 0 .. nsub_ - 1
    int64_t cur_ = 0;          // subscript being filled, for messages
    // Both tables are indexed by subscript and live from allocate() until release() or the
    // handover in read(). For a double array ecnt_ holds its place and length while the slot in
    // ptrs_ stays null, which is how release() passes over it.
    Ecnt *ecnt_ = nullptr;
    uint32_t **ptrs_ = nullptr;
    struct model *m_ = nullptr;
    // A member and not a local, since ptrs_ keeps its address. The loop in release() stops before
    // the guard slots, so it is not passed to zu_free().
    GuardRecord guard_;
};

// ---- Header and counts ----

bool Reader::header() {
    // Version 4 keeps the format version in the single byte 1, version 5 in a big-endian word at
    // the start. Each branch makes sure that its own version bytes exist before reading them; the
    // full header length is tested afterwards, so a short form of a foreign version is reported by
    // its version.
    if (ver_ == 4) {
        if (nbytes_ < 2) {
            zu_log("nmg_import: form of %zu bytes has no header\n", nbytes_);
            return false;
        }
        if (buf_[1] != kFormVersion) {
            zu_log("nmg_import4:  expected NMG '.g' format version %d, got version %d, aborting.\n",
                   kFormVersion, (int)buf_[1]);
            return false;
        }
    } else {
        if (nbytes_ < 4) {
            zu_log("nmg_import: form of %zu bytes has no header\n", nbytes_);
            return false;
        }
        const int32_t version = get32(buf_);
        if (version != kFormVersion) {
            zu_log(
                "nmg_import: expected NMG '.g' format version %d, got %d, aborting nmg solid "
                "import\n",
                kFormVersion, (int)version);
            return false;
        }
    }
    // The header is a whole granule in version 4 and packed in version 5. In both cases the 26
    // counts of 4 bytes run exactly to its end: 24 + 104 = 128 and 4 + 104 = 108. That is why this
    // one length test also covers the loop that reads the counts.
    const int64_t header = ver_ == 4 ? kV4HeaderSize : kV5HeaderSize;
    if ((int64_t)nbytes_ < header) {
        zu_log("nmg_import: form of %zu bytes is shorter than its %ld-byte header\n", nbytes_,
               (long)header);
        return false;
    }
    const unsigned char *count_at = buf_ + (ver_ == 4 ? 24 : 4);
    records_ = buf_ + header;
    records_len_ = (int64_t)nbytes_ - header;

    // Counts are 31-bit at most, so the products and sums below cannot overflow 64 bits.
    for (int kind = 0; kind < kNumKinds; kind++) {
        // get32() is signed, so a count with its top bit set arrives as a negative number and is
        // refused here, before it can lower a sum.
        counts_[kind] = get32(count_at + 4 * kind);
        if (counts_[kind] < 0) {
            zu_log("nmg_import: negative count %ld for kind %d\n", (long)counts_[kind], kind);
            return false;
        }
    }
    // The unused kinds must count zero. They have size 0 in kKindSize, so a count here would add
    // subscripts to nsub_ that no bytes in the form and no record in allocate() stand for.
    for (int kind = NMG_N_KINDS; kind < kArrayKind; kind++) {
        if (counts_[kind] != 0) {
            zu_log("bad kind = %d\n", kind);
            zu_log("nmg_idisk kind=%d unknown\n", kind);
            return false;
        }
    }
    // Exactly one model is needed: allocate() keeps a single m_, and the other records draw their
    // index from it. Since the model is kind 0, it gets subscript 1.
    if (counts_[NMG_KIND_MODEL] != 1) {
        zu_log(counts_[NMG_KIND_MODEL] > 1 ? "multiple models?\n"
                                           : "nmg_import: form holds no model\n");
        return false;
    }
    // Sums the room the records need, for example one model and two regions: 16 + 2 * 28 = 72
    // bytes. The test that follows compares this first, so the subtraction for the arrays cannot
    // go negative. It also ties the counts to real bytes, at least 12 for a record and 8 for an
    // array, so a short form cannot ask allocate() for huge tables.
    for (int kind = 0; kind < NMG_N_KINDS; kind++) fixed_bytes_ += counts_[kind] * kKindSize[kind];
    // Every double array takes at least its 8-byte header.
    if (fixed_bytes_ > records_len_ || counts_[kArrayKind] * 8 > records_len_ - fixed_bytes_) {
        zu_log("nmg_import: counts need more than the %ld bytes after the header\n",
               (long)records_len_);
        return false;
    }
    // Starts at 1 because subscript 0 means null. One model, two regions and three arrays give
    // nsub_ = 7, with subscripts 1 to 6 in use.
    nsub_ = 1;
    for (int kind = 0; kind < kNumKinds; kind++) nsub_ += counts_[kind];
    return true;
}

// ---- Allocation of the records ----

bool Reader::allocate() {
    // One slot per subscript plus two guard slots whose record matches no kind.
    ecnt_ = (Ecnt *)zu_calloc((size_t)nsub_ + 3, sizeof(Ecnt), "ecnt[]");
    ptrs_ = (uint32_t **)zu_calloc((size_t)nsub_ + 3, sizeof(uint32_t *), "ptrs[]");
    ptrs_[nsub_] = &guard_.magic;
    ptrs_[nsub_ + 1] = &guard_.magic;
    ecnt_[0].kind = -1;
    ecnt_[nsub_].kind = -1;
    ecnt_[nsub_ + 1].kind = -1;

    // Walks the kinds in rising order and numbers the records on the way, which is the order of
    // the records in the buffer that fill() relies on. Each case sets the magic and makes the list
    // heads empty rings. The magic is needed early, because fill_record() looks at the magic of
    // records whose own fields have not been converted yet.
    int64_t sub = 1;
    for (int kind = 0; kind < NMG_N_KINDS; kind++) {
        for (int64_t j = 0; j < counts_[kind]; j++, sub++) {
            uint32_t *p = nullptr;
            switch (kind) {
                case NMG_KIND_MODEL:
                    m_ = nmg_mm();
                    // The magic is the first word of a record, so its address stands for the
                    // record. That is what lets ptrs_ hold all kinds as one pointer type and lets
                    // later code cast back.
                    p = &m_->magic;
                    break;
                case NMG_KIND_NMGREGION: {
                    struct nmgregion *r;
                    NMG_GETSTRUCT(r, nmgregion);
                    zu_list_init_magic(&r->l, NMG_REGION_MAGIC);
                    ZU_LIST_INIT(&r->s_hd);
                    p = &r->l.magic;
                    break;
                }
                case NMG_KIND_REGION_A: {
                    struct region_a *ra;
                    NMG_GETSTRUCT(ra, region_a);
                    ra->magic = NMG_REGION_A_MAGIC;
                    p = &ra->magic;
                    break;
                }
                case NMG_KIND_SHELL: {
                    struct shell *s;
                    NMG_GETSTRUCT(s, shell);
                    zu_list_init_magic(&s->l, NMG_SHELL_MAGIC);
                    ZU_LIST_INIT(&s->fu_hd);
                    ZU_LIST_INIT(&s->lu_hd);
                    ZU_LIST_INIT(&s->eu_hd);
                    p = &s->l.magic;
                    break;
                }
                case NMG_KIND_SHELL_A: {
                    struct shell_a *sa;
                    NMG_GETSTRUCT(sa, shell_a);
                    sa->magic = NMG_SHELL_A_MAGIC;
                    p = &sa->magic;
                    break;
                }
                case NMG_KIND_FACEUSE: {
                    struct faceuse *fu;
                    NMG_GETSTRUCT(fu, faceuse);
                    zu_list_init_magic(&fu->l, NMG_FACEUSE_MAGIC);
                    ZU_LIST_INIT(&fu->lu_hd);
                    p = &fu->l.magic;
                    break;
                }
                case NMG_KIND_FACE: {
                    struct face *f;
                    NMG_GETSTRUCT(f, face);
                    zu_list_init_magic(&f->l, NMG_FACE_MAGIC);
                    p = &f->l.magic;
                    break;
                }
                case NMG_KIND_FACE_G_PLANE: {
                    struct face_g_plane *fg;
                    NMG_GETSTRUCT(fg, face_g_plane);
                    fg->magic = NMG_FACE_G_PLANE_MAGIC;
                    ZU_LIST_INIT(&fg->f_hd);
                    p = &fg->magic;
                    break;
                }
                case NMG_KIND_FACE_G_SNURB: {
                    struct face_g_snurb *fg;
                    NMG_GETSTRUCT(fg, face_g_snurb);
                    zu_list_init_magic(&fg->l, NMG_FACE_G_SNURB_MAGIC);
                    ZU_LIST_INIT(&fg->f_hd);
                    // The knot vectors lie inside the record and have a magic of their own. Their
                    // arrays are attached later by knots().
                    fg->u.magic = NMG_KNOT_VECTOR_MAGIC;
                    fg->v.magic = NMG_KNOT_VECTOR_MAGIC;
                    p = &fg->l.magic;
                    break;
                }
                case NMG_KIND_LOOPUSE: {
                    struct loopuse *lu;
                    NMG_GETSTRUCT(lu, loopuse);
                    zu_list_init_magic(&lu->l, NMG_LOOPUSE_MAGIC);
                    ZU_LIST_INIT(&lu->down_hd);
                    p = &lu->l.magic;
                    break;
                }
                case NMG_KIND_LOOP: {
                    struct loop *l;
                    NMG_GETSTRUCT(l, loop);
                    l->magic = NMG_LOOP_MAGIC;
                    p = &l->magic;
                    break;
                }
                case NMG_KIND_LOOP_A: {
                    struct loop_a *lg;
                    NMG_GETSTRUCT(lg, loop_a);
                    lg->magic = NMG_LOOP_A_MAGIC;
                    p = &lg->magic;
                    break;
                }
                case NMG_KIND_EDGEUSE: {
                    struct edgeuse *eu;
                    NMG_GETSTRUCT(eu, edgeuse);
                    zu_list_init_magic(&eu->l, NMG_EDGEUSE_MAGIC);
                    // An edgeuse sits in two rings, one through l and one through l2. The second
                    // link has its own magic, so a walk can tell which of the two it has reached.
                    zu_list_init_magic(&eu->l2, NMG_EDGEUSE2_MAGIC);
                    p = &eu->l.magic;
                    break;
                }
                case NMG_KIND_EDGE: {
                    struct edge *e;
                    NMG_GETSTRUCT(e, edge);
                    e->magic = NMG_EDGE_MAGIC;
                    p = &e->magic;
                    break;
                }
                case NMG_KIND_EDGE_G_LSEG: {
                    struct edge_g_lseg *eg;
                    NMG_GETSTRUCT(eg, edge_g_lseg);
                    zu_list_init_magic(&eg->l, NMG_EDGE_G_LSEG_MAGIC);
                    ZU_LIST_INIT(&eg->eu_hd2);
                    p = &eg->l.magic;
                    break;
                }
                case NMG_KIND_EDGE_G_CNURB: {
                    struct edge_g_cnurb *eg;
                    NMG_GETSTRUCT(eg, edge_g_cnurb);
                    zu_list_init_magic(&eg->l, NMG_EDGE_G_CNURB_MAGIC);
                    ZU_LIST_INIT(&eg->eu_hd2);
                    eg->k.magic = NMG_KNOT_VECTOR_MAGIC;
                    p = &eg->l.magic;
                    break;
                }
                case NMG_KIND_VERTEXUSE: {
                    struct vertexuse *vu;
                    NMG_GETSTRUCT(vu, vertexuse);
                    zu_list_init_magic(&vu->l, NMG_VERTEXUSE_MAGIC);
                    p = &vu->l.magic;
                    break;
                }
                case NMG_KIND_VERTEXUSE_A_PLANE: {
                    struct vertexuse_a_plane *va;
                    NMG_GETSTRUCT(va, vertexuse_a_plane);
                    va->magic = NMG_VERTEXUSE_A_PLANE_MAGIC;
                    p = &va->magic;
                    break;
                }
                case NMG_KIND_VERTEXUSE_A_CNURB: {
                    struct vertexuse_a_cnurb *va;
                    NMG_GETSTRUCT(va, vertexuse_a_cnurb);
                    va->magic = NMG_VERTEXUSE_A_CNURB_MAGIC;
                    p = &va->magic;
                    break;
                }
                case NMG_KIND_VERTEX: {
                    struct vertex *v;
                    NMG_GETSTRUCT(v, vertex);
                    v->magic = NMG_VERTEX_MAGIC;
                    ZU_LIST_INIT(&v->vu_hd);
                    p = &v->magic;
                    break;
                }
                case NMG_KIND_VERTEX_G: {
                    struct vertex_g *vg;
                    NMG_GETSTRUCT(vg, vertex_g);
                    vg->magic = NMG_VERTEX_G_MAGIC;
                    p = &vg->magic;
                    break;
                }
            }
            if (kind != NMG_KIND_MODEL) {
                // Every record draws its index from the model, made first.
                struct model *m = m_;
                NMG_CK_MODEL(m);
                // Indexes are unique across the kinds, which lets ModelCheck use one table for
                // them all and size it by maxindex. Its last test wants each index below maxindex
                // owned exactly once, so an index drawn here without a record to carry it would
                // make sound forms fail.
                int64_t index = m->maxindex++;
                // Each kind keeps its index at the end of its record.
                switch (kind) {
                    case NMG_KIND_NMGREGION:
                        ((struct nmgregion *)p)->index = index;
                        break;
                    case NMG_KIND_REGION_A:
                        ((struct region_a *)p)->index = index;
                        break;
                    case NMG_KIND_SHELL:
                        ((struct shell *)p)->index = index;
                        break;
                    case NMG_KIND_SHELL_A:
                        ((struct shell_a *)p)->index = index;
                        break;
                    case NMG_KIND_FACEUSE:
                        ((struct faceuse *)p)->index = index;
                        break;
                    case NMG_KIND_FACE:
                        ((struct face *)p)->index = index;
                        break;
                    case NMG_KIND_FACE_G_PLANE:
                        ((struct face_g_plane *)p)->index = index;
                        break;
                    case NMG_KIND_FACE_G_SNURB:
                        ((struct face_g_snurb *)p)->index = index;
                        break;
                    case NMG_KIND_LOOPUSE:
                        ((struct loopuse *)p)->index = index;
                        break;
                    case NMG_KIND_LOOP:
                        ((struct loop *)p)->index = index;
                        break;
                    case NMG_KIND_LOOP_A:
                        ((struct loop_a *)p)->index = index;
                        break;
                    case NMG_KIND_EDGEUSE:
                        ((struct edgeuse *)p)->index = index;
                        break;
                    case NMG_KIND_EDGE:
                        ((struct edge *)p)->index = index;
                        break;
                    case NMG_KIND_EDGE_G_LSEG:
                        ((struct edge_g_lseg *)p)->index = index;
                        break;
                    case NMG_KIND_EDGE_G_CNURB:
                        ((struct edge_g_cnurb *)p)->index = index;
                        break;
                    case NMG_KIND_VERTEXUSE:
                        ((struct vertexuse *)p)->index = index;
                        break;
                    case NMG_KIND_VERTEXUSE_A_PLANE:
                        ((struct vertexuse_a_plane *)p)->index = index;
                        break;
                    case NMG_KIND_VERTEXUSE_A_CNURB:
                        ((struct vertexuse_a_cnurb *)p)->index = index;
                        break;
                    case NMG_KIND_VERTEX:
                        ((struct vertex *)p)->index = index;
                        break;
                    case NMG_KIND_VERTEX_G:
                        ((struct vertex_g *)p)->index = index;
                        break;
                }
            }
            // From here on release() can find the record. Nothing between its allocation and this
            // line may return early, or the record would be lost.
            ptrs_[sub] = p;
            ecnt_[sub].kind = kind;
            ecnt_[sub].kind_position = j;
            ecnt_[sub].disk_subscript = nmg_index_of_struct(p);
        }
    }
    return true;
}

// ---- Double arrays ----

bool Reader::locate_arrays() {
    // The arrays follow the last record and have varying lengths, so their places are found by
    // stepping from one to the next. With a single model and arrays of 4 and 6 values, the first
    // starts at 16 and takes 8 + 32 bytes, the second starts at 56 and takes 8 + 48, and the walk
    // ends at 112.
    int64_t offset = fixed_bytes_;
    // Double arrays are the last kind, so they hold the last subscripts: with nsub_ = 4 and two
    // arrays these are 2 and 3.
    const int64_t first = nsub_ - counts_[kArrayKind];
    for (int64_t sub = first; sub < nsub_; sub++) {
        if (records_len_ - offset < 8) {
            zu_log("nmg_import: double array %ld runs past the end of the form\n", (long)sub);
            return false;
        }
        const unsigned char *at = records_ + offset;
        const uint32_t magic = zu_glong(at);
        if (magic != kArrayDiskMagic) {
            zu_log("NMG_CK_DISKMAGIC: magic mismatch, got x%x, s/b x%x, file %s, line %d\n", magic,
                   kArrayDiskMagic, __FILE__, __LINE__);
            return false;
        }
        const int64_t n = get32(at + 4);
        // The room left is divided by 8 instead of multiplying n, and the test above leaves at
        // least zero bytes after the array header. With 50 bytes left from the header on, (50 - 8)
        // / 8 = 5 values are allowed.
        if (n < 0 || n > (records_len_ - offset - 8) / 8) {
            zu_log("nmg_import: double array %ld of %ld values runs past the end of the form\n",
                   (long)sub, (long)n);
            return false;
        }
        // The kind is set once the length has been checked, so a slot marked as an array has its
        // bytes inside the buffer and nmg_import4_fastf() need not test them again.
        ecnt_[sub].kind = kArrayKind;
        ecnt_[sub].byte_offset = offset;
        ecnt_[sub].n_values = n;
        offset += 8 + 8 * n;
    }
    return true;
}

// Copies one double array into new memory in host format and, if asked, moves its points through
// the matrix. The length in the form must equal the length that the calling record implies: 20
// points with 3 coordinates need exactly 60 values. Returns null after logging a fault; otherwise
// the caller must store the result in its record, where release() looks for it.
fastf_t *Reader::nmg_import4_fastf(int64_t sub, bool with_matrix, int64_t count, int pt_type) {
    // An array cannot lie at offset 0, because the model record of 16 bytes comes before it. A
    // zero offset therefore means a slot that locate_arrays() did not set.
    if (kind_of(sub) != kArrayKind || ecnt_[sub].byte_offset <= 0) {
        zu_log("subscript=%ld, byte_offset=%ld, kind=%d (expected %d)\n", (long)sub,
               (long)(kind_of(sub) == kArrayKind ? ecnt_[sub].byte_offset : 0), kind_of(sub),
               kArrayKind);
        zu_log("nmg_import4_fastf() bad ecnt table\n");
        return nullptr;
    }
    const int64_t expected = array_values(count, pt_type);
    const int64_t n = ecnt_[sub].n_values;
    if (n != expected) {
        zu_log("nmg_import4_fastf() subscript=%ld, expected len=%ld, got=%ld\n", (long)sub,
               (long)expected, (long)n);
        return nullptr;
    }
    const unsigned char *at = records_ + ecnt_[sub].byte_offset + 8;
    // Room for at least one value is requested, so a length of zero still gives a block and null
    // keeps its one meaning here, a refused array.
    fastf_t *out =
        (fastf_t *)zu_malloc((size_t)(n > 0 ? n : 1) * sizeof(fastf_t), "nmg_import4_fastf[]");
    // Knots and parameter-space points take this path: their values are not positions in model
    // space, so the matrix must not touch them.
    if (!with_matrix) {
        zu_cv_ntohd(out, at, (size_t)n);
        return out;
    }
    const int coords = RT_NURB_EXTRACT_COORDS(pt_type);
    const bool rational = RT_NURB_IS_PT_RATIONAL(pt_type);
    const char *fault = nullptr;
    // The matrix can be applied to plain 3-tuples and to homogeneous 4-tuples. The records that
    // ask for the matrix have passed nurb_layout_ok() with the same limits, so this guards against
    // a new caller that skips it.
    if (coords == 4 && !rational)
        fault = "nmg_import4_fastf() non-rational 4-tuple?\n";
    else if (coords == 3 && rational)
        fault = "nmg_import4_fastf() Rational 3-tuple?\n";
    else if (coords != 3 && coords != 4)
        fault = "nmg_import4_fastf() unsupported # of coords in ctl_point\n";
    if (fault) {
        zu_log("%s", fault);
        zu_free(out, "nmg_import4_fastf[]");
        return nullptr;
    }
    fastf_t *tmp =
        (fastf_t *)zu_malloc((size_t)(n > 0 ? n : 1) * sizeof(fastf_t), "nmg_import4_fastf tmp[]");
    // The converted values are kept apart from the output, so each transformed point is computed
    // from input that no earlier write has changed.
    zu_cv_ntohd(tmp, at, (size_t)n);
    // The length was matched against count times coordinates, so the steps come out even and no
    // values are left over at the end.
    for (int64_t i = 0; i + coords <= n; i += coords) {
        if (coords == 4)
            MAT4X4PNT(&out[i], mat_, &tmp[i]);
        else
            MAT4X3PNT(&out[i], mat_, &tmp[i]);
    }
    zu_free(tmp, "nmg_import4_fastf tmp[]");
    return out;
}

// Reads one knot vector whose length the caller has already matched to order plus control points.
// The layout type 0 passed below makes the expected length equal to that number itself.
bool Reader::knots(const unsigned char *at, int64_t expected, const char *field,
                   struct knot_vector *kv) {
    fastf_t *k = nmg_import4_fastf(get32(at), false, expected, 0);
    if (!k) {
        zu_log("nmg_import: bad %s of record %ld\n", field, (long)cur_);
        return false;
    }
    // The array goes into the record before its values are tested. If the test below fails,
    // release() then finds and frees it through the record.
    kv->k_size = (int)expected;
    kv->knots = k;
    // A knot vector runs through finite values and never decreases.
    for (int64_t i = 0; i < expected; i++) {
        // The finite test comes first, since a comparison with NaN is false and would let it
        // through as non-decreasing. Equal neighbours are accepted, so 0 0 0 1 1 1 passes while 0
        // 1 0.5 is refused.
        if (!std::isfinite(k[i]) || (i > 0 && k[i] < k[i - 1])) {
            zu_log("nmg_import: %s of record %ld are not finite and non-decreasing\n", field,
                   (long)cur_);
            return false;
        }
    }
    return true;
}

// ---- Fields ----

bool Reader::pointer(const unsigned char *at, uint32_t kinds, bool nullable, const char *field,
                     uint32_t **out) {
    // Reads a subscript and turns it into the address of the record made for it. A null is
    // accepted where the field may be empty. A negative value has a meaning in list links but none
    // here: kind_of() gives -1 for it and it is refused.
    const int64_t sub = get32(at);
    *out = nullptr;
    if (sub == 0) {
        if (nullable) return true;
        zu_log("nmg_import: record %ld has a null %s\n", (long)cur_, field);
        return false;
    }
    const int kind = kind_of(sub);
    // The range test must come before K(kind), which cannot shift by -1. It also turns away double
    // arrays, whose kind is 25 and whose slot in ptrs_ is null.
    if (kind < 0 || kind >= NMG_N_KINDS || !(kinds & K(kind))) {
        zu_log(
            "nmg_import: %s of record %ld reaches subscript %ld (kind %d), not a record it "
            "allows\n",
            field, (long)cur_, (long)sub, kind);
        return false;
    }
    *out = ptrs_[sub];
    return true;
}

// Converts one half of a list link. A positive subscript is a neighbour in the ring, a negative
// one closes the ring at head, whatever its exact value, and zero is refused because a ring has no
// null links. With l2 set, the result is the second link inside the edgeuse, so it must be used
// with edgeuse kinds alone.
bool Reader::link(const unsigned char *at, uint32_t kinds, struct zu_list *head, bool l2,
                  const char *field, struct zu_list **out) {
    const int64_t sub = get32(at);
    *out = nullptr;
    if (sub < 0) {
        // A negative link reaches the list head its field names.
        if (!head) {
            zu_log("nmg_import: %s of record %ld reaches a list head of nothing\n", field,
                   (long)cur_);
            return false;
        }
        *out = head;
        return true;
    }
    uint32_t *p;
    // Null is not allowed here, so sub == 0 ends in the message of pointer(). The cast below works
    // because linked kinds begin with their list link, whose first word is the magic that ptrs_
    // points to.
    if (!pointer(at, kinds, false, field, &p)) return false;
    *out = l2 ? &((struct edgeuse *)p)->l2 : (struct zu_list *)p;
    return true;
}

// Converts forw from the first word and back from the next. Both are resolved before either is
// stored, so a refused pair leaves the ring as allocate() made it. Whether forw and back agree
// with the neighbours cannot be told here, as those may not be filled yet; ModelCheck::ring()
// tests it later.
bool Reader::link_pair(const unsigned char *at, uint32_t kinds, struct zu_list *head, bool l2,
                       const char *field, struct zu_list *l) {
    struct zu_list *forw, *back;
    if (!link(at, kinds, head, l2, field, &forw) || !link(at + 4, kinds, head, l2, field, &back))
        return false;
    l->forw = forw;
    l->back = back;
    return true;
}

// The matrix is applied with its translation here and without it in vector(), so positions must go
// through this one and directions through the other.
void Reader::point(fastf_t *out, const unsigned char *at) const {
    point_t p;
    zu_cv_ntohd(p, at, 3);
    MAT4X3PNT(out, mat_, p);
}

void Reader::vector(fastf_t *out, const unsigned char *at) const {
    vect_t v;
    zu_cv_ntohd(v, at, 3);
    MAT4X3VEC(out, mat_, v);
}

// Reads the two corners that follow the magic: three doubles at 4 and three at 28, which end at
// byte 52, the size of the region_a, shell_a and loop_a records. The results start inverted, with
// the minimum far above the maximum, so no earlier content can widen the box.
void Reader::bbox(fastf_t *min_pt, fastf_t *max_pt, const unsigned char *rec) const {
    point_t mn, mx;
    zu_cv_ntohd(mn, rec + 4, 3);
    zu_cv_ntohd(mx, rec + 28, 3);
    VSETALL(min_pt, 1.0e73);
    VSETALL(max_pt, -1.0e73);
    zg_rotate_bbox(min_pt, max_pt, mat_, mn, mx);
}

// Checks the layout of NURBS control points: a known point kind with a coordinate count the
// transformation can handle (any count of 1 to 4 for parameter-space curves, which are copied).
bool nurb_layout_ok(int pt_type, bool parameter_space) {
    // A negative pt_type is refused below together with point kinds outside the known range.
    // Model-space points must be 3 plain or 4 rational coordinates, the two forms the matrix step
    // handles. In parameter space a rational point needs at least 3 values and a plain one at
    // least 2.
    const int kind = RT_NURB_EXTRACT_PT_TYPE(pt_type);
    const int coords = RT_NURB_EXTRACT_COORDS(pt_type);
    const bool rational = RT_NURB_IS_PT_RATIONAL(pt_type);
    if (pt_type < 0 || kind < RT_NURB_PT_XY || kind > RT_NURB_PT_UV) return false;
    if (parameter_space) return coords >= (rational ? 3 : 2) && coords <= 4;
    return (coords == 3 && !rational) || (coords == 4 && rational);
}

// Converts the fields of one record whose magic has been checked. The offsets are fixed by the
// form and stay within kKindSize for the kind. In many cases the order of the fields matters: a
// link needs the list head in its parent, so the parent pointer is converted before the link. On
// false the record may be half filled.
bool Reader::fill_record(int kind, void *p, const unsigned char *rec, int64_t sub) {
    (void)sub;
    uint32_t *ptr;
    switch (kind) {
        case NMG_KIND_MODEL: {
            struct model *m = (struct model *)p;
            return link_pair(rec + 8, K(NMG_KIND_NMGREGION), &m->r_hd, false, "r_hd", &m->r_hd);
        }
        case NMG_KIND_NMGREGION: {
            struct nmgregion *r = (struct nmgregion *)p;
            // The ring of regions has its head in the model, so m_p must be set before l can be
            // converted. Shells, faceuses, loopuses, edgeuses and vertexuses follow the same
            // pattern with their own parents.
            if (!pointer(rec + 12, K(NMG_KIND_MODEL), false, "m_p", &ptr)) return false;
            r->m_p = (struct model *)ptr;
            if (!link_pair(rec + 4, K(NMG_KIND_NMGREGION), &r->m_p->r_hd, false, "l", &r->l))
                return false;
            if (!pointer(rec + 16, K(NMG_KIND_REGION_A), true, "ra_p", &ptr)) return false;
            r->ra_p = (struct region_a *)ptr;
            return link_pair(rec + 20, K(NMG_KIND_SHELL), &r->s_hd, false, "s_hd", &r->s_hd);
        }
        case NMG_KIND_REGION_A: {
            struct region_a *ra = (struct region_a *)p;
            bbox(ra->min_pt, ra->max_pt, rec);
            return true;
        }
        case NMG_KIND_SHELL: {
            struct shell *s = (struct shell *)p;
            if (!pointer(rec + 12, K(NMG_KIND_NMGREGION), false, "r_p", &ptr)) return false;
            s->r_p = (struct nmgregion *)ptr;
            if (!link_pair(rec + 4, K(NMG_KIND_SHELL), &s->r_p->s_hd, false, "l", &s->l))
                return false;
            if (!pointer(rec + 16, K(NMG_KIND_SHELL_A), true, "sa_p", &ptr)) return false;
            s->sa_p = (struct shell_a *)ptr;
            // A shell heads three separate rings. An empty one is written as negative links, which
            // link() turns back into the head itself.
            if (!link_pair(rec + 20, K(NMG_KIND_FACEUSE), &s->fu_hd, false, "fu_hd", &s->fu_hd) ||
                !link_pair(rec + 28, K(NMG_KIND_LOOPUSE), &s->lu_hd, false, "lu_hd", &s->lu_hd) ||
                !link_pair(rec + 36, K(NMG_KIND_EDGEUSE), &s->eu_hd, false, "eu_hd", &s->eu_hd))
                return false;
            if (!pointer(rec + 44, K(NMG_KIND_VERTEXUSE), true, "vu_p", &ptr)) return false;
            s->vu_p = (struct vertexuse *)ptr;
            return true;
        }
        case NMG_KIND_SHELL_A: {
            struct shell_a *sa = (struct shell_a *)p;
            bbox(sa->min_pt, sa->max_pt, rec);
            return true;
        }
        case NMG_KIND_FACEUSE: {
            struct faceuse *fu = (struct faceuse *)p;
            if (!pointer(rec + 12, K(NMG_KIND_SHELL), false, "s_p", &ptr)) return false;
            fu->s_p = (struct shell *)ptr;
            if (!link_pair(rec + 4, K(NMG_KIND_FACEUSE), &fu->s_p->fu_hd, false, "l", &fu->l))
                return false;
            if (!pointer(rec + 16, K(NMG_KIND_FACEUSE), false, "fumate_p", &ptr)) return false;
            fu->fumate_p = (struct faceuse *)ptr;
            fu->orientation = get32(rec + 20);
            if (!pointer(rec + 24, K(NMG_KIND_FACE), false, "f_p", &ptr)) return false;
            fu->f_p = (struct face *)ptr;
            // The word at 28 is not read, so the loop list starts at 32 and not straight after
            // f_p. Changing this offset would shift both links.
            return link_pair(rec + 32, K(NMG_KIND_LOOPUSE), &fu->lu_hd, false, "lu_hd", &fu->lu_hd);
        }
        case NMG_KIND_FACE: {
            struct face *f = (struct face *)p;
            // The geometry comes first because the ring of faces that share it has its head there,
            // in a different place for planes and for NURBS surfaces. Its magic can be read even
            // if that record has not been filled, since allocate() has set it.
            if (!pointer(rec + 16, K(NMG_KIND_FACE_G_PLANE) | K(NMG_KIND_FACE_G_SNURB), false, "g",
                         &ptr))
                return false;
            f->g.magic_p = ptr;
            struct zu_list *f_hd =
                *ptr == NMG_FACE_G_PLANE_MAGIC ? &f->g.plane_p->f_hd : &f->g.snurb_p->f_hd;
            if (!link_pair(rec + 4, K(NMG_KIND_FACE), f_hd, false, "l", &f->l)) return false;
            if (!pointer(rec + 12, K(NMG_KIND_FACEUSE), false, "fu_p", &ptr)) return false;
            f->fu_p = (struct faceuse *)ptr;
            f->flip = get32(rec + 20);
            return true;
        }
        case NMG_KIND_FACE_G_PLANE: {
            struct face_g_plane *fg = (struct face_g_plane *)p;
            if (!link_pair(rec + 4, K(NMG_KIND_FACE), &fg->f_hd, false, "f_hd", &fg->f_hd))
                return false;
            plane_t pl;
            // The four plane values end at 12 + 32 = 44, the size of this record.
            zu_cv_ntohd(pl, rec + 12, 4);
            zg_rotate_plane(fg->N, mat_, pl);
            return true;
        }
        case NMG_KIND_FACE_G_SNURB: {
            struct face_g_snurb *fg = (struct face_g_snurb *)p;
            if (!link_pair(rec + 4, K(NMG_KIND_FACE), &fg->f_hd, false, "f_hd", &fg->f_hd))
                return false;
            // The sizes are read into the record and then tested together. For orders 3 and 4 and
            // a mesh of 6 rows by 5 columns, s_size is {6, 5}, u needs 3 + 5 = 8 knots and v needs
            // 4 + 6 = 10. The sums are made in 64 bits, so two large 32-bit values cannot wrap to
            // a match.
            fg->order[0] = get32(rec + 12);
            fg->order[1] = get32(rec + 16);
            const int64_t nu = get32(rec + 20), nv = get32(rec + 24);
            fg->s_size[0] = get32(rec + 36);
            fg->s_size[1] = get32(rec + 40);
            fg->pt_type = get32(rec + 44);
            // Knots number the order plus the control points in each direction: columns run in
            // u, rows in v.
            if (fg->order[0] < 1 || fg->order[1] < 1 || fg->s_size[0] < 1 || fg->s_size[1] < 1 ||
                nu != (int64_t)fg->order[0] + fg->s_size[1] ||
                nv != (int64_t)fg->order[1] + fg->s_size[0] ||
                !nurb_layout_ok(fg->pt_type, false)) {
                zu_log(
                    "nmg_import: face_g_snurb record %ld has orders %d %d, knots %ld %ld, mesh "
                    "%d x %d, pt_type %d\n",
                    (long)cur_, fg->order[0], fg->order[1], (long)nu, (long)nv, fg->s_size[0],
                    fg->s_size[1], fg->pt_type);
                return false;
            }
            if (!knots(rec + 28, nu, "u knots", &fg->u) || !knots(rec + 32, nv, "v knots", &fg->v))
                return false;
            // The mesh of 6 by 5 holds 30 points; with 3 coordinates nmg_import4_fastf() expects
            // 90 values. A null result refuses the form, and the knots already attached are freed
            // with the record.
            fg->ctl_points = nmg_import4_fastf(get32(rec + 48), true,
                                               (int64_t)fg->s_size[0] * fg->s_size[1], fg->pt_type);
            return fg->ctl_points != nullptr;
        }
        case NMG_KIND_LOOPUSE: {
            struct loopuse *lu = (struct loopuse *)p;
            // A look at the kind first gives the message about a bad parent, which covers null and
            // out-of-range subscripts as well, since their kind is -1. The call to pointer() then
            // does the conversion.
            const int up_kind = kind_of(get32(rec + 12));
            if (up_kind != NMG_KIND_SHELL && up_kind != NMG_KIND_FACEUSE) {
                zu_log("bad loopuse up, index=%d, kind=%d\n", (int)cur_, up_kind);
                return false;
            }
            if (!pointer(rec + 12, K(NMG_KIND_SHELL) | K(NMG_KIND_FACEUSE), false, "up", &ptr))
                return false;
            lu->up.magic_p = ptr;
            struct zu_list *head =
                *ptr == NMG_SHELL_MAGIC ? &lu->up.s_p->lu_hd : &lu->up.fu_p->lu_hd;
            if (!link_pair(rec + 4, K(NMG_KIND_LOOPUSE), head, false, "l", &lu->l)) return false;
            if (!pointer(rec + 16, K(NMG_KIND_LOOPUSE), false, "lumate_p", &ptr)) return false;
            lu->lumate_p = (struct loopuse *)ptr;
            lu->orientation = get32(rec + 20);
            if (!pointer(rec + 24, K(NMG_KIND_LOOP), false, "l_p", &ptr)) return false;
            lu->l_p = (struct loop *)ptr;
            if (get32(rec + 32) == 0) {
                zu_log("nmg_idisk: null loopuse down_hd.forw\n");
                return false;
            }
            struct zu_list *forw;
            // The first child decides the form of the loop: a vertexuse stands alone, edgeuses
            // make a ring. Both kinds are allowed for this one link, and back is looked at after
            // the choice.
            if (!link(rec + 32, K(NMG_KIND_EDGEUSE) | K(NMG_KIND_VERTEXUSE), &lu->down_hd, false,
                      "down_hd", &forw))
                return false;
            if (forw->magic == NMG_VERTEXUSE_MAGIC) {
                // A vertex loop: forw is its vertexuse and back is null.
                lu->down_hd.forw = forw;
                lu->down_hd.back = nullptr;
                return true;
            }
            struct zu_list *back;
            // Here back may be an edgeuse or the head. A loop whose forw was the head also comes
            // this way and stays empty; ModelCheck refuses it as a loopuse without children.
            if (!link(rec + 36, K(NMG_KIND_EDGEUSE), &lu->down_hd, false, "down_hd", &back))
                return false;
            lu->down_hd.forw = forw;
            lu->down_hd.back = back;
            return true;
        }
        case NMG_KIND_LOOP: {
            struct loop *l = (struct loop *)p;
            if (!pointer(rec + 4, K(NMG_KIND_LOOPUSE), false, "lu_p", &ptr)) return false;
            l->lu_p = (struct loopuse *)ptr;
            if (!pointer(rec + 8, K(NMG_KIND_LOOP_A), true, "lg_p", &ptr)) return false;
            l->lg_p = (struct loop_a *)ptr;
            return true;
        }
        case NMG_KIND_LOOP_A: {
            struct loop_a *lg = (struct loop_a *)p;
            bbox(lg->min_pt, lg->max_pt, rec);
            return true;
        }
        case NMG_KIND_EDGEUSE: {
            struct edgeuse *eu = (struct edgeuse *)p;
            const int up_kind = kind_of(get32(rec + 20));
            if (up_kind != NMG_KIND_SHELL && up_kind != NMG_KIND_LOOPUSE) {
                zu_log("bad edgeuse up, index=%d, kind=%d\n", (int)cur_, up_kind);
                return false;
            }
            if (!pointer(rec + 20, K(NMG_KIND_SHELL) | K(NMG_KIND_LOOPUSE), false, "up", &ptr))
                return false;
            eu->up.magic_p = ptr;
            struct zu_list *head =
                *ptr == NMG_SHELL_MAGIC ? &eu->up.s_p->eu_hd : &eu->up.lu_p->down_hd;
            if (!link_pair(rec + 4, K(NMG_KIND_EDGEUSE), head, false, "l", &eu->l)) return false;
            if (!pointer(rec + 48, K(NMG_KIND_EDGE_G_LSEG) | K(NMG_KIND_EDGE_G_CNURB), true, "g",
                         &ptr))
                return false;
            // Without geometry there is no ring of users to join, so l2 is made a ring of its own
            // and the two words at 12 are not converted.
            eu->g.magic_p = ptr;
            if (!ptr) {
                zu_list_init_magic(&eu->l2, NMG_EDGEUSE2_MAGIC);
            } else {
                struct zu_list *hd2 =
                    *ptr == NMG_EDGE_G_LSEG_MAGIC ? &eu->g.lseg_p->eu_hd2 : &eu->g.cnurb_p->eu_hd2;
                // With l2 set to true, neighbours are reached through their second link. Passing
                // false would tie this geometry ring into the rings of loops and shells.
                if (!link_pair(rec + 12, K(NMG_KIND_EDGEUSE), hd2, true, "l2", &eu->l2))
                    return false;
            }
            if (!pointer(rec + 24, K(NMG_KIND_EDGEUSE), false, "eumate_p", &ptr)) return false;
            eu->eumate_p = (struct edgeuse *)ptr;
            if (!pointer(rec + 28, K(NMG_KIND_EDGEUSE), false, "radial_p", &ptr)) return false;
            eu->radial_p = (struct edgeuse *)ptr;
            if (!pointer(rec + 32, K(NMG_KIND_EDGE), false, "e_p", &ptr)) return false;
            eu->e_p = (struct edge *)ptr;
            eu->orientation = get32(rec + 40);
            if (!pointer(rec + 44, K(NMG_KIND_VERTEXUSE), false, "vu_p", &ptr)) return false;
            eu->vu_p = (struct vertexuse *)ptr;
            return true;
        }
        case NMG_KIND_EDGE: {
            struct edge *e = (struct edge *)p;
            if (!pointer(rec + 4, K(NMG_KIND_EDGEUSE), false, "eu_p", &ptr)) return false;
            e->eu_p = (struct edgeuse *)ptr;
            e->is_real = get32(rec + 8);
            return true;
        }
        case NMG_KIND_EDGE_G_LSEG: {
            struct edge_g_lseg *eg = (struct edge_g_lseg *)p;
            if (!link_pair(rec + 4, K(NMG_KIND_EDGEUSE), &eg->eu_hd2, true, "eu_hd2", &eg->eu_hd2))
                return false;
            // The line is a position and a direction: the point takes the whole matrix, the
            // direction leaves out the translation.
            point(eg->e_pt, rec + 12);
            vector(eg->e_dir, rec + 36);
            return true;
        }
        case NMG_KIND_EDGE_G_CNURB: {
            struct edge_g_cnurb *eg = (struct edge_g_cnurb *)p;
            if (!link_pair(rec + 4, K(NMG_KIND_EDGEUSE), &eg->eu_hd2, true, "eu_hd2", &eg->eu_hd2))
                return false;
            eg->order = get32(rec + 12);
            // The record ends its conversion here, without knots or control points, and the
            // remaining words in the form are not looked at.
            if (eg->order == 0) return true;  // a straight line in parameter space
            const int64_t nk = get32(rec + 16);
            eg->c_size = get32(rec + 24);
            eg->pt_type = get32(rec + 28);
            // The point kind decides how the control points are treated further down:
            // parameter-space points may have 2 to 4 values and are copied, others must suit the
            // matrix. The knot rule is the same for both: order 4 with 7 points needs 11 knots.
            const bool uv = RT_NURB_EXTRACT_PT_TYPE(eg->pt_type) == RT_NURB_PT_UV;
            if (eg->order < 1 || eg->c_size < 1 || nk != (int64_t)eg->order + eg->c_size ||
                !nurb_layout_ok(eg->pt_type, uv)) {
                zu_log(
                    "nmg_import: edge_g_cnurb record %ld has order %d, knots %ld, points %d, "
                    "pt_type %d\n",
                    (long)cur_, eg->order, (long)nk, eg->c_size, eg->pt_type);
                eg->order = 0;  // nothing allocated yet
                return false;
            }
            if (!knots(rec + 20, nk, "knots", &eg->k)) return false;
            // Parameter-space points are neither scaled nor transformed.
            eg->ctl_points = nmg_import4_fastf(get32(rec + 32), !uv, eg->c_size, eg->pt_type);
            return eg->ctl_points != nullptr;
        }
        case NMG_KIND_VERTEXUSE: {
            struct vertexuse *vu = (struct vertexuse *)p;
            // Three kinds of parent are possible, and the one that fits depends on where the
            // vertexuse hangs. That is settled in ModelCheck, which compares this pointer with the
            // shell, loopuse or edgeuse it came from.
            if (!pointer(rec + 12, K(NMG_KIND_SHELL) | K(NMG_KIND_LOOPUSE) | K(NMG_KIND_EDGEUSE),
                         false, "up", &ptr))
                return false;
            vu->up.magic_p = ptr;
            if (!pointer(rec + 16, K(NMG_KIND_VERTEX), false, "v_p", &ptr)) return false;
            vu->v_p = (struct vertex *)ptr;
            if (!link_pair(rec + 4, K(NMG_KIND_VERTEXUSE), &vu->v_p->vu_hd, false, "l", &vu->l))
                return false;
            if (!pointer(rec + 20, K(NMG_KIND_VERTEXUSE_A_PLANE) | K(NMG_KIND_VERTEXUSE_A_CNURB),
                         true, "a", &ptr))
                return false;
            vu->a.magic_p = ptr;
            return true;
        }
        case NMG_KIND_VERTEXUSE_A_PLANE: {
            struct vertexuse_a_plane *va = (struct vertexuse_a_plane *)p;
            vector(va->N, rec + 4);
            return true;
        }
        case NMG_KIND_VERTEXUSE_A_CNURB: {
            struct vertexuse_a_cnurb *va = (struct vertexuse_a_cnurb *)p;
            // These are parameter values and not a place in model space, so they are copied
            // without the matrix.
            zu_cv_ntohd(va->param, rec + 4, 3);
            return true;
        }
        case NMG_KIND_VERTEX: {
            struct vertex *v = (struct vertex *)p;
            if (!link_pair(rec + 4, K(NMG_KIND_VERTEXUSE), &v->vu_hd, false, "vu_hd", &v->vu_hd))
                return false;
            if (!pointer(rec + 12, K(NMG_KIND_VERTEX_G), true, "vg_p", &ptr)) return false;
            v->vg_p = (struct vertex_g *)ptr;
            return true;
        }
        case NMG_KIND_VERTEX_G: {
            struct vertex_g *vg = (struct vertex_g *)p;
            point(vg->coord, rec + 4);
            return true;
        }
    }
    // Reached for a kind that has no case above; the form is then refused instead of keeping a
    // blank record.
    return false;
}

// Ties one stretch of the buffer to the record made for it. The magic in the form must be that of
// the kind the counts promise for this subscript, which catches counts that do not fit the order
// of the records before any field is used. Returns 0, or -1 after a fault.
int Reader::nmg_idisk(int64_t sub, const unsigned char *rec) {
    const int kind = ecnt_[sub].kind;
    if (kind < 0 || kind >= NMG_N_KINDS) {
        zu_log("nmg_idisk kind=%d unknown\n", kind);
        return -1;
    }
    uint32_t *p = ptrs_[sub];
    ZU_CK_MAGIC(p, kMemMagic[kind], kKindName[kind]);
    const uint32_t got = zu_glong(rec);
    if (got != disk_magic_word(kind)) {
        zu_log("NMG_CK_DISKMAGIC: magic mismatch, got x%x, s/b x%x, file %s, line %d\n", got,
               disk_magic_word(kind), __FILE__, __LINE__);
        return -1;
    }
    cur_ = sub;
    return fill_record(kind, p, rec, sub) ? 0 : -1;
}

// Steps through the buffer and the subscripts together: rec moves on by the size of the kind just
// read, so for a model and one region it goes from 0 to 16 to 44. It cannot run past the end,
// because header() compared the sum of the same sizes with the buffer.
bool Reader::fill() {
    const unsigned char *rec = records_;
    for (int64_t sub = 1; sub < nsub_; sub++) {
        const int kind = ecnt_[sub].kind;
        // The arrays come last, so the first one ends the work; they are converted when a record
        // asks for them.
        if (kind == kArrayKind) break;
        if (nmg_idisk(sub, rec) < 0) return false;
        rec += kKindSize[kind];
    }
    return true;
}

// Frees every record made so far, each through its own slot: after a refusal the links between
// them cannot be trusted.
void Reader::release() {
    // Before allocate() there are no tables and the loop is skipped. Walking the slots frees each
    // record once, no matter how the links run, so two records that name the same neighbour cause
    // no double free.
    if (ptrs_) {
        for (int64_t sub = 1; sub < nsub_; sub++) {
            uint32_t *p = ptrs_[sub];
            const int kind = ecnt_[sub].kind;
            if (!p || kind < 0 || kind >= NMG_N_KINDS) continue;
            // The two NURBS kinds own arrays made by nmg_import4_fastf(), and these must go before
            // the record that holds their addresses.
            if (kind == NMG_KIND_FACE_G_SNURB) {
                struct face_g_snurb *fg = (struct face_g_snurb *)p;
                zu_free(fg->u.knots, "nmg_import4_fastf[]");
                zu_free(fg->v.knots, "nmg_import4_fastf[]");
                zu_free(fg->ctl_points, "nmg_import4_fastf[]");
            } else if (kind == NMG_KIND_EDGE_G_CNURB) {
                struct edge_g_cnurb *eg = (struct edge_g_cnurb *)p;
                zu_free(eg->k.knots, "nmg_import4_fastf[]");
                zu_free(eg->ctl_points, "nmg_import4_fastf[]");
            }
            zu_free(p, "NMG_GETSTRUCT");
        }
    }
    zu_free(ptrs_, "ptrs[]");
    zu_free(ecnt_, "ecnt[]");
    ptrs_ = nullptr;
    ecnt_ = nullptr;
    // The model was freed above as the record of its own subscript, so just the pointer is
    // cleared.
    m_ = nullptr;
}

// ---- Structural check of the finished model ----

// Walks the model from the top and checks what the validators and the kill routines rely on:
// rings closed and consistent, parents named by their children, use pairs, radial rings,
// geometry rings, and every record owned exactly once. Every walk is bounded by the number of
// records. Planes are not tested.
class ModelCheck {
  public:
    // The tables have one entry per index, taken from maxindex after the records have been made.
    // Creating a record between that moment and the end of run() would give it an index outside
    // them.
    explicit ModelCheck(struct model *m)
        : m_(m),
          n_((size_t)m->maxindex),
          owned_(n_, 0),
          seen_(n_, 0),
          in_ring_(n_, 0),
          in_geom_ring_(n_, 0) {}

    // Goes down from the model to regions, shells and their contents, stopping at the first fault.
    // The walk itself shows that what it reaches is sound; the count at the end shows that nothing
    // was left out. Both are needed, as a loose group of records can be consistent in itself.
    bool run() {
        if (!own(&m_->magic)) return false;
        bool ok = ring(&m_->r_hd, NMG_REGION_MAGIC, [&](struct zu_list *p) {
            struct nmgregion *r = (struct nmgregion *)p;
            if (r->m_p != m_) return fail("region names another model");
            if (!own(&r->l.magic) || (r->ra_p && !own(&r->ra_p->magic))) return false;
            return ring(&r->s_hd, NMG_SHELL_MAGIC, [&](struct zu_list *q) {
                struct shell *s = (struct shell *)q;
                if (s->r_p != r) return fail("shell names another region");
                return own(&s->l.magic) && shell(s);
            });
        });
        if (!ok) return false;
        // A record that was made but not reached would be lost once read() drops the subscript
        // table, since no link from the model leads to it.
        for (size_t i = 0; i < n_; i++) {
            if (owned_[i] != 1) return fail("a record is not part of the model");
        }
        return true;
    }

  private:
    bool fail(const char *what) {
        zu_log("nmg_import: %s\n", what);
        return false;
    }
    size_t index_of(const uint32_t *p) const { return (size_t)nmg_index_of_struct(p); }
    // Marks a record as owned; a second owner is a fault.
    bool own(const uint32_t *p) {
        // The index comes from the record itself, so p must point to the start of a real record of
        // any kind and not to a list head.
        const size_t i = index_of(p);
        if (i >= n_) return fail("record index out of range");
        // The walk ends at the second owner, so the 8-bit counter does not go beyond 2.
        if (owned_[i]++) return fail("a record is owned twice");
        return true;
    }

    // Walks the ring behind hd: every link's back is its predecessor, every element carries
    // magic, and the walk returns to hd within the number of records.
    template <typename F>
    bool ring(struct zu_list *hd, uint32_t magic, F each) {
        // An empty ring has a head that points to itself both ways and returns true at once.
        // Otherwise the back link is compared before the magic, which stops the walk at a link
        // that enters another list or joins its own ring in the middle. The element is passed to
        // each() before the step to the next one, so each() must not unlink it.
        struct zu_list *prev = hd;
        size_t steps = 0;
        for (struct zu_list *p = hd->forw;; p = p->forw) {
            if (!p || p->back != prev) return fail("broken list link");
            if (p == hd) return true;
            if (p->magic != magic) return fail("list reaches a record of another kind");
            if (++steps > n_) return fail("list does not close");
            if (!each(p)) return false;
            prev = p;
        }
    }

    bool shell(struct shell *s) {
        if (s->sa_p && !own(&s->sa_p->magic)) return false;
        // The bounding boxes are rebuilt from the shell's contents.
        if (nmg_shell_is_empty(s)) return fail("empty shell");
        // A shell of a single vertex has no other content, so its three rings must be empty. The
        // parent is compared as an address in the union: a vertexuse that names a loopuse or an
        // edgeuse differs and fails.
        if (s->vu_p) {
            if (!ZU_LIST_IS_EMPTY(&s->fu_hd) || !ZU_LIST_IS_EMPTY(&s->lu_hd) ||
                !ZU_LIST_IS_EMPTY(&s->eu_hd))
                return fail("shell with a lone vertexuse holds other elements");
            if (s->vu_p->up.s_p != s) return fail("lone vertexuse names another parent");
            if (!own(&s->vu_p->l.magic) || !vertexuse(s->vu_p)) return false;
        }
        // The faceuses are walked twice. This pass settles that the ring closes, that the members
        // name this shell and that they are owned once; the second goes down into them, with the
        // list already known to be whole.
        if (!ring(&s->fu_hd, NMG_FACEUSE_MAGIC, [&](struct zu_list *p) {
                struct faceuse *fu = (struct faceuse *)p;
                if (fu->s_p != s) return fail("faceuse names another shell");
                return own(&fu->l.magic);
            }))
            return false;
        if (!ring(&s->fu_hd, NMG_FACEUSE_MAGIC,
                  [&](struct zu_list *p) { return faceuse((struct faceuse *)p); }))
            return false;
        // Loopuses and edgeuses directly in the shell go through the same functions as those
        // inside faces. These functions tell the two situations apart by the magic of the parent.
        if (!ring(&s->lu_hd, NMG_LOOPUSE_MAGIC, [&](struct zu_list *p) {
                struct loopuse *lu = (struct loopuse *)p;
                if (lu->up.s_p != s) return fail("loopuse names another parent");
                return own(&lu->l.magic) && loopuse(lu);
            }))
            return false;
        return ring(&s->eu_hd, NMG_EDGEUSE_MAGIC, [&](struct zu_list *p) {
            struct edgeuse *eu = (struct edgeuse *)p;
            if (eu->up.s_p != s) return fail("edgeuse names another parent");
            return own(&eu->l.magic) && edgeuse(eu);
        });
    }

    // Checks one of the two sides of a face. The mate gets its own call when the shell's list
    // reaches it, so tests made from one side, such as an UNSPEC orientation with a SAME mate, are
    // completed from the other. A mate that is on no list stays without an owner and fails at the
    // end of run().
    bool faceuse(struct faceuse *fu) {
        struct faceuse *mate = fu->fumate_p;
        if (mate == fu || mate->fumate_p != fu || mate->s_p != fu->s_p || mate->f_p != fu->f_p)
            return fail("faceuse and mate do not pair");
        switch (fu->orientation) {
            case OT_NONE:
            case OT_UNSPEC:
                break;
            case OT_SAME:
                if (mate->orientation != OT_OPPOSITE)
                    return fail("faceuse orientations do not pair");
                break;
            case OT_OPPOSITE:
                if (mate->orientation != OT_SAME) return fail("faceuse orientations do not pair");
                break;
            default:
                return fail("unknown faceuse orientation");
        }
        struct face *f = fu->f_p;
        if (f->fu_p != fu && f->fu_p != mate) return fail("face names another faceuse");

        // The face is handled from the faceuse it names and skipped from the other, which keeps
        // own() from counting it twice.
        if (f->fu_p == fu) {
            if (!own(&f->l.magic)) return false;
            uint32_t *g = f->g.magic_p;
            const size_t gi = index_of(g);
            // Several faces may share one geometry. The first to arrive owns it, walks its list
            // and marks the members; for the later ones the mark tested below is enough.
            if (!seen_[gi]) {
                seen_[gi] = 1;
                if (!own(g)) return false;
                struct zu_list *f_hd =
                    *g == NMG_FACE_G_PLANE_MAGIC ? &f->g.plane_p->f_hd : &f->g.snurb_p->f_hd;
                if (!ring(f_hd, NMG_FACE_MAGIC, [&](struct zu_list *p) {
                        struct face *member = (struct face *)p;
                        // The ring must hold users of this geometry alone, while the mark shows
                        // that a face using it is also on the list. Together they make the list
                        // and the pointers agree in both directions.
                        if (member->g.magic_p != g) return fail("face on another geometry's list");
                        in_ring_[index_of(&member->l.magic)] = 1;
                        return true;
                    }))
                    return false;
            }
            if (!in_ring_[index_of(&f->l.magic)])
                return fail("face missing from its geometry's list");
        }
        if (!ring(&fu->lu_hd, NMG_LOOPUSE_MAGIC, [&](struct zu_list *p) {
                struct loopuse *lu = (struct loopuse *)p;
                if (lu->up.fu_p != fu) return fail("loopuse names another parent");
                return own(&lu->l.magic) && loopuse(lu);
            }))
            return false;
        // A face's extent comes from its loops other than placeholders.
        const struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            if (lu->orientation != OT_BOOLPLACE) return true;
        }
        return fail("face without a bounding loop");
    }

    // Checks a loopuse in a face or directly in a shell. Its mate must have the same loop, the
    // same orientation and the same kind of parent, and must lie in the mate face or the same
    // shell. The children are either one vertexuse or a ring of edgeuses.
    bool loopuse(struct loopuse *lu) {
        struct loopuse *mate = lu->lumate_p;
        if (mate == lu || mate->lumate_p != lu || mate->l_p != lu->l_p)
            return fail("loopuse and mate do not pair");
        if (lu->orientation < OT_NONE || lu->orientation > OT_BOOLPLACE ||
            mate->orientation != lu->orientation)
            return fail("loopuse orientations do not pair");
        // The magic values are compared, not the addresses: this settles that both parents are of
        // one kind, so the union is read through the right member below.
        if (*lu->up.magic_p != *mate->up.magic_p)
            return fail("loopuse mates have different parents");
        if (*lu->up.magic_p == NMG_FACEUSE_MAGIC) {
            if (lu->up.fu_p->fumate_p != mate->up.fu_p)
                return fail("loopuse mate not in the mate face");
        } else if (lu->up.s_p != mate->up.s_p) {
            return fail("loopuse mate in another shell");
        }
        struct loop *l = lu->l_p;
        if (l->lu_p != lu && l->lu_p != mate) return fail("loop names another loopuse");
        // The loop and its box belong to the loopuse that the loop names; for the other one this
        // test does nothing.
        if (l->lu_p == lu && (!own(&l->magic) || (l->lg_p && !own(&l->lg_p->magic)))) return false;

        struct zu_list *first = lu->down_hd.forw;
        struct zu_list *mate_first = mate->down_hd.forw;
        if (first->magic != mate_first->magic) return fail("loopuse mates have different children");
        // A vertex loop must leave here, because its back link is null and the walk in ring()
        // would call it broken.
        if (first->magic == NMG_VERTEXUSE_MAGIC) {
            struct vertexuse *vu = (struct vertexuse *)first;
            // The vertexuse names the loopuse itself as parent, and its vertex must have a point,
            // since this loop has no other position.
            if (vu->up.lu_p != lu) return fail("vertexuse names another parent");
            if (!vu->v_p->vg_p) return fail("loop vertex without a point");
            return own(&vu->l.magic) && vertexuse(vu);
        }
        if (first->magic != NMG_EDGEUSE_MAGIC) return fail("loopuse without children");
        if (!ring(&lu->down_hd, NMG_EDGEUSE_MAGIC, [&](struct zu_list *p) {
                struct edgeuse *eu = (struct edgeuse *)p;
                if (eu->up.lu_p != lu) return fail("edgeuse names another parent");
                return own(&eu->l.magic) && edgeuse(eu);
            }))
            return false;
        // Each edgeuse starts where the one before it ends.
        struct edgeuse *eu;
        // Runs after the ring is known to close. In a triangle A, B, C the uses start at A, B and
        // C and their mates start at B, C and A. For the last use the next link is the list head,
        // which is not an edgeuse, so the first one is taken instead and must start at A.
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            struct zu_list *n = eu->l.forw == &lu->down_hd ? lu->down_hd.forw : eu->l.forw;
            struct edgeuse *next = (struct edgeuse *)n;
            if (next->vu_p->v_p != eu->eumate_p->vu_p->v_p) return fail("discontinuous edge loop");
        }
        return true;
    }

    // Checks one edgeuse with its mate and radial neighbour, then the edge and the geometry they
    // share. Edge and geometry are walked at the first use that reaches them; the marks left by
    // those walks then answer for the others.
    bool edgeuse(struct edgeuse *eu) {
        struct edgeuse *mate = eu->eumate_p;
        if (mate == eu || mate->eumate_p != eu || mate->e_p != eu->e_p)
            return fail("edgeuse and mate do not pair");
        if (*eu->up.magic_p != *mate->up.magic_p)
            return fail("edgeuse mates have different parents");
        if (*eu->up.magic_p == NMG_LOOPUSE_MAGIC) {
            // Inside a face the mate belongs to the mate loop, so a mate in the same loop is
            // refused even if the other pointers fit.
            if (eu->up.lu_p == mate->up.lu_p || eu->up.lu_p->lumate_p != mate->up.lu_p)
                return fail("edgeuse mate not in the mate loop");
        } else if (eu->up.s_p != mate->up.s_p) {
            return fail("edgeuse mate in another shell");
        }
        if (eu->orientation < OT_NONE || eu->orientation > OT_UNSPEC)
            return fail("unknown edgeuse orientation");
        // The radial link must lead back in one step. The walk around the edge below depends on
        // this pairing, as it alternates between mate and radial links.
        if (eu->radial_p->radial_p != eu || eu->radial_p->e_p != eu->e_p)
            return fail("radial edgeuses do not pair");
        const struct vertex *v1 = eu->vu_p->v_p, *v2 = mate->vu_p->v_p;
        // The geometry must be shared when the edge runs between two different vertices; an edge
        // that starts and ends at one vertex is excused.
        if (v1 != v2 && eu->g.magic_p != mate->g.magic_p)
            return fail("edgeuse and mate do not share geometry");
        // Edge ends need points; a line is made on rebounding for an edge without geometry, which
        // needs two distinct points.
        if (!v1->vg_p || !v2->vg_p) return fail("edge vertex without a point");
        if (!eu->g.magic_p && v1 != v2 &&
            std::fabs(v1->vg_p->coord[0] - v2->vg_p->coord[0]) < 1e-77 &&
            std::fabs(v1->vg_p->coord[1] - v2->vg_p->coord[1]) < 1e-77 &&
            std::fabs(v1->vg_p->coord[2] - v2->vg_p->coord[2]) < 1e-77)
            return fail("edge of zero length without geometry");
        // Each edgeuse has a vertexuse of its own. Naming the parent rules out one that is
        // borrowed from a neighbour, and own() counts it.
        if (eu->vu_p->up.eu_p != eu) return fail("vertexuse names another parent");
        if (!own(&eu->vu_p->l.magic) || !vertexuse(eu->vu_p)) return false;

        // The edge, once: every use around it runs between its two vertices.
        struct edge *e = eu->e_p;
        const size_t ei = index_of(&e->magic);
        if (!seen_[ei]) {
            seen_[ei] = 1;
            if (!own(&e->magic)) return false;
            // The ring starts from the use that the edge names and not from the one at hand.
            // Whether eu belongs to it is found by the mark after the walk.
            struct edgeuse *start = e->eu_p;
            if (start->e_p != e) return fail("edge names a use of another edge");
            const struct vertex *va = start->vu_p->v_p, *vb = start->eumate_p->vu_p->v_p;
            struct edgeuse *p = start;
            size_t steps = 0;
            // Each step marks a use with its mate and crosses to the radial of that mate. An edge
            // between two faces has four uses and takes two steps; a wire edge, whose two uses are
            // radial to each other, takes one.
            do {
                if (p->e_p != e || p->eumate_p->e_p != e)
                    return fail("radial ring leaves its edge");
                const struct vertex *a = p->vu_p->v_p, *b = p->eumate_p->vu_p->v_p;
                // Uses run in both directions along the edge, so the two vertices may come in
                // either order.
                if (!((a == va && b == vb) || (a == vb && b == va)))
                    return fail("edgeuses of one edge do not share its vertices");
                in_ring_[index_of(&p->l.magic)] = 1;
                in_ring_[index_of(&p->eumate_p->l.magic)] = 1;
                if (++steps > n_) return fail("radial ring does not close");
                p = p->eumate_p->radial_p;
            } while (p != start);
        }
        // Catches a use that names this edge but lies outside its radial ring.
        if (!in_ring_[index_of(&eu->l.magic)]) return fail("edgeuse missing from its edge's ring");

        // The edge geometry, once: its ring holds exactly its users.
        if (eu->g.magic_p) {
            uint32_t *g = eu->g.magic_p;
            const size_t gi = index_of(g);
            // Collinear edges can share one geometry, so it is owned and its ring walked at the
            // first use found, as with the geometry of faces.
            if (!seen_[gi]) {
                seen_[gi] = 1;
                if (!own(g)) return false;
                struct zu_list *hd2 =
                    *g == NMG_EDGE_G_LSEG_MAGIC ? &eu->g.lseg_p->eu_hd2 : &eu->g.cnurb_p->eu_hd2;
                if (!ring(hd2, NMG_EDGEUSE2_MAGIC, [&](struct zu_list *p) {
                        // The ring runs through l2, in the middle of the edgeuse, so the record
                        // has to be worked out from the link before its fields or its index are
                        // read.
                        struct edgeuse *user = NMG_EU_FROM_L2(p);
                        if (user->g.magic_p != g) return fail("edgeuse on another geometry's list");
                        in_geom_ring_[index_of(&user->l.magic)] = 1;
                        return true;
                    }))
                    return false;
            }
            if (!in_geom_ring_[index_of(&eu->l.magic)])
                return fail("edgeuse missing from its geometry's list");
        }
        return true;
    }

    // Checks a vertexuse after its caller has tested the parent. An attribute belongs to one
    // vertexuse and a point to one vertex: sharing either is refused as a second owner. A missing
    // point is accepted here, and the callers for loops and edges ask for it themselves.
    bool vertexuse(struct vertexuse *vu) {
        if (vu->a.magic_p && !own(vu->a.magic_p)) return false;
        struct vertex *v = vu->v_p;
        const size_t vi = index_of(&v->magic);
        if (!seen_[vi]) {
            seen_[vi] = 1;
            if (!own(&v->magic) || (v->vg_p && !own(&v->vg_p->magic))) return false;
            // The first vertexuse to reach a vertex walks its whole list, including members that
            // hang in other loops or shells, and marks them.
            if (!ring(&v->vu_hd, NMG_VERTEXUSE_MAGIC, [&](struct zu_list *p) {
                    struct vertexuse *member = (struct vertexuse *)p;
                    if (member->v_p != v) return fail("vertexuse on another vertex's list");
                    in_ring_[index_of(&member->l.magic)] = 1;
                    return true;
                }))
                return false;
        }
        if (!in_ring_[index_of(&vu->l.magic)])
            return fail("vertexuse missing from its vertex's list");
        return true;
    }

    struct model *m_;
    size_t n_;
    // One table can serve several kinds because an index belongs to a single record. The geometry
    // ring needs its own marks, though: an edgeuse lies both in the ring of its edge and in that
    // of its geometry, and one flag could not tell which was seen.
    std::vector<uint8_t> owned_, seen_, in_ring_, in_geom_ring_;
};

// The steps depend on each other and stop at the first that fails: the tables need the counts, the
// fields need the records and the array places, and the check needs the links complete. A null
// return leaves the clean-up to the destructor.
struct model *Reader::read() {
    if (!header() || !allocate() || !locate_arrays() || !fill()) return nullptr;
    if (!ModelCheck(m_).run()) return nullptr;

    // The form is sound: the model is the caller's from here on.
    struct model *m = m_;
    // The tables go and the records stay. Setting the pointers to null is what keeps the
    // destructor from freeing the model that is being returned.
    zu_free(ptrs_, "ptrs[]");
    zu_free(ecnt_, "ecnt[]");
    ptrs_ = nullptr;
    ecnt_ = nullptr;
    m_ = nullptr;

    // The third value is the square of the second, 0.0005 * 0.0005 = 2.5e-7, and the last two add
    // up to 1, so a change to one of a pair needs a change to the other.
    const struct zn_tol tol = {ZN_TOL_MAGIC, 0.0005, 2.5e-7, 1e-6, 0.999999};
    // Comes after the structural check, because it works through the links that the check has
    // confirmed.
    nmg_rebound(m, &tol);
    if (ver_ == 5) {
        NMG_CK_MODEL(m);
        if (nmg_debug) nmg_vregion(&m->r_hd, m);
    }
    return m;
}

}  // namespace

// Returns a model that the caller owns, or null if the form is refused. A null ep or a version
// other than 4 or 5 also gives null, without a message. A null matrix is a mistake of the calling
// code and goes to zu_bomb() instead.
struct model *nmg_import(const struct zu_external *ep, const mat_t mat, int ver) {
    if (!ep || (ver != 4 && ver != 5)) return nullptr;
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    if (!mat) zu_bomb("nmg_import: null matrix\n");
    if (!ep->ext_buf) {
        zu_log("nmg_import: form holds no bytes\n");
        return nullptr;
    }
    // The reader is local, so a refused form is cleaned up on return. It reads straight from the
    // caller's buffer, which must not change during the call.
    Reader reader(ep->ext_buf, ep->ext_nbytes, mat, ver);
    return reader.read();
}
