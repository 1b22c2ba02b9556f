// Index numbers of NMG records: renumbering, the largest index, counts of each kind, their report
// and model merging. All of them follow one walk over the model, described at walk_model().
#include <topomesh/nmg.h>
#include <topomesh/nmg_index.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/vls.h>

namespace {

// Marks an index as not yet renumbered. Indexes are 64 bits wide but the mark is bit 31, so the
// numbers handed out must lie between 0 and 0x7fffffff: one with bit 31 set would look unnumbered
// and change again at the record's next use.
constexpr int64_t HIGH_BIT = 0x80000000LL;

// Which records a walk tests for their magic word (a failed test is fatal).
enum class Check {
    none,        // renumbering: the high-bit pass before it has tested the model
    structural,  // loops, edges, vertices and vertex points; unknown edge geometry is fatal
    all,         // every record but the model
};

// Occurrence counters, by their position after the 21 kind counters.
enum Occurrence {
    // The values are offsets from the model field of nmg_kind_counts, written through
    // Counter::ctr, so their order has to follow the order of the int64_t fields there.
    FACE_LOOPS = 22,
    FACE_EDGES,
    FACE_LONE_VERTS,
    WIRE_LOOPS,
    WIRE_LOOP_EDGES,
    WIRE_EDGES,
    WIRE_LONE_VERTS,
    SHELLS_OF_LONE_VERT,
};

// Walks a model forward through every ring, handing each record reached to v.record(record's magic
// word, kind, its index) and each occurrence to v.occur(counter). Shared records are handed over
// once for every use that reaches them.
template <typename Visitor>
class Walker {
  public:
    Walker(Visitor &v, Check ck) : v_(v), ck_(ck) {}

    // Parents go before their children, so the model is the first record handed over and takes the
    // first number of a renumbering. Visitors may change a record's index but not its links, which
    // the walk is still following.
    void walk_model(struct model *m) {
        v_.record(&m->magic, NMG_KIND_MODEL, m->index);
        struct nmgregion *r;
        ZU_LIST_FOR(r, nmgregion, &m->r_hd) {
            if (ck_ == Check::all) NMG_CK_REGION(r);
            v_.record(&r->l.magic, NMG_KIND_NMGREGION, r->index);
            if (r->ra_p) {
                if (ck_ == Check::all) NMG_CK_REGION_A(r->ra_p);
                v_.record(&r->ra_p->magic, NMG_KIND_REGION_A, r->ra_p->index);
            }
            struct shell *s;
            ZU_LIST_FOR(s, shell, &r->s_hd) walk_shell(s);
        }
    }

  private:
    bool strict() const { return ck_ == Check::all; }
    bool structural() const { return ck_ != Check::none; }

    void walk_shell(struct shell *s) {
        if (strict()) NMG_CK_SHELL(s);
        v_.record(&s->l.magic, NMG_KIND_SHELL, s->index);
        if (s->sa_p) {
            if (strict()) NMG_CK_SHELL_A(s->sa_p);
            v_.record(&s->sa_p->magic, NMG_KIND_SHELL_A, s->sa_p->index);
        }
        struct faceuse *fu;
        ZU_LIST_FOR(fu, faceuse, &s->fu_hd) walk_faceuse(fu);
        struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &s->lu_hd) walk_loopuse(lu, false);
        struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &s->eu_hd) {
            v_.occur(WIRE_EDGES);
            walk_edgeuse(eu);
        }
        if (s->vu_p) {
            v_.occur(SHELLS_OF_LONE_VERT);
            walk_vertexuse(s->vu_p);
        }
    }

    void walk_faceuse(struct faceuse *fu) {
        if (strict()) NMG_CK_FACEUSE(fu);
        v_.record(&fu->l.magic, NMG_KIND_FACEUSE, fu->index);
        struct face *f = fu->f_p;
        if (strict()) NMG_CK_FACE(f);
        if (f) {
            v_.record(&f->l.magic, NMG_KIND_FACE, f->index);
            if (f->g.magic_p) {
                if (*f->g.magic_p == NMG_FACE_G_SNURB_MAGIC)
                    v_.record(f->g.magic_p, NMG_KIND_FACE_G_SNURB, f->g.snurb_p->index);
                else if (*f->g.magic_p == NMG_FACE_G_PLANE_MAGIC)
                    v_.record(f->g.magic_p, NMG_KIND_FACE_G_PLANE, f->g.plane_p->index);
            }
        }
        struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) walk_loopuse(lu, true);
    }

    void walk_loopuse(struct loopuse *lu, bool in_face) {
        if (strict()) NMG_CK_LOOPUSE(lu);
        v_.record(&lu->l.magic, NMG_KIND_LOOPUSE, lu->index);
        struct loop *l = lu->l_p;
        if (structural()) NMG_CK_LOOP(l);
        if (l) {
            v_.record(&l->magic, NMG_KIND_LOOP, l->index);
            if (l->lg_p) {
                if (strict()) NMG_CK_LOOP_A(l->lg_p);
                v_.record(&l->lg_p->magic, NMG_KIND_LOOP_A, l->lg_p->index);
            }
        }
        // down_hd plays two parts: head of a ring of edgeuses, or a bare pointer to a lone
        // vertexuse, so the first word decides before any ring macro is used. An empty ring shows
        // the head's own magic word, matches neither branch and adds nothing.
        const struct zu_list *first = lu->down_hd.forw;
        if (!first) return;
        if (first->magic == NMG_VERTEXUSE_MAGIC) {
            v_.occur(in_face ? FACE_LONE_VERTS : WIRE_LONE_VERTS);
            walk_vertexuse((struct vertexuse *)lu->down_hd.forw);
        } else if (first->magic == NMG_EDGEUSE_MAGIC) {
            // A loopuse of three edgeuses in a face adds 1 to FACE_LOOPS and 3 to FACE_EDGES; a
            // loopuse holding one vertex adds 1 to FACE_LONE_VERTS and nothing to FACE_LOOPS.
            v_.occur(in_face ? FACE_LOOPS : WIRE_LOOPS);
            struct edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                v_.occur(in_face ? FACE_EDGES : WIRE_LOOP_EDGES);
                walk_edgeuse(eu);
            }
        }
    }

    void walk_edgeuse(struct edgeuse *eu) {
        if (strict()) NMG_CK_EDGEUSE(eu);
        v_.record(&eu->l.magic, NMG_KIND_EDGEUSE, eu->index);
        struct edge *e = eu->e_p;
        if (structural()) NMG_CK_EDGE(e);
        if (e) v_.record(&e->magic, NMG_KIND_EDGE, e->index);
        // Geometry of an unknown kind is fatal in both checking modes and is passed over by
        // Check::none, which runs after a structural walk has met the same record.
        if (eu->g.magic_p) {
            if (*eu->g.magic_p == NMG_EDGE_G_CNURB_MAGIC) {
                v_.record(eu->g.magic_p, NMG_KIND_EDGE_G_CNURB, eu->g.cnurb_p->index);
            } else if (*eu->g.magic_p == NMG_EDGE_G_LSEG_MAGIC) {
                v_.record(eu->g.magic_p, NMG_KIND_EDGE_G_LSEG, eu->g.lseg_p->index);
            } else if (ck_ == Check::structural) {
                zu_bomb("nmg_mark_edge_g() unknown magic\n");
            } else if (ck_ == Check::all) {
                NMG_CK_EDGE_G_EITHER(eu->g.magic_p);
            }
        }
        // A strict walk passes even a null vertexuse on, so that the magic test meets it; the
        // other modes skip it.
        if (strict() || eu->vu_p) walk_vertexuse(eu->vu_p);
    }

    void walk_vertexuse(struct vertexuse *vu) {
        if (strict()) NMG_CK_VERTEXUSE(vu);
        v_.record(&vu->l.magic, NMG_KIND_VERTEXUSE, vu->index);
        if (vu->a.magic_p) {
            if (*vu->a.magic_p == NMG_VERTEXUSE_A_PLANE_MAGIC)
                v_.record(vu->a.magic_p, NMG_KIND_VERTEXUSE_A_PLANE, vu->a.plane_p->index);
            else if (*vu->a.magic_p == NMG_VERTEXUSE_A_CNURB_MAGIC)
                v_.record(vu->a.magic_p, NMG_KIND_VERTEXUSE_A_CNURB, vu->a.cnurb_p->index);
        }
        struct vertex *v = vu->v_p;
        if (structural()) NMG_CK_VERTEX(v);
        if (!v) return;
        v_.record(&v->magic, NMG_KIND_VERTEX, v->index);
        if (v->vg_p) {
            if (structural()) NMG_CK_VERTEX_G(v->vg_p);
            v_.record(&v->vg_p->magic, NMG_KIND_VERTEX_G, v->vg_p->index);
        }
    }

    Visitor &v_;
    Check ck_;
};

template <typename Visitor>
void walk(struct model *m, Visitor &v, Check ck) {
    Walker<Visitor> w(v, ck);
    w.walk_model(m);
}

struct HighBit {
    void record(uint32_t *, int, int64_t &index) { index |= HIGH_BIT; }
    void occur(int) {}
};

// The first visit clears the mark by storing the new number, so later visits through other uses
// leave it alone. An edge with four edgeuses is met four times and takes one number, in the place
// of its first use.
struct Renumber {
    int64_t next;
    void record(uint32_t *, int, int64_t &index) {
        if (index & HIGH_BIT) index = next++;
    }
    void occur(int) {}
};

// Leaves the model's own index out. The any flag lets the first index replace the starting 0 even
// when it is negative; with nothing below the model, max stays 0.
struct MaxIndex {
    bool any = false;
    int64_t max = 0;
    void record(uint32_t *, int kind, int64_t &index) {
        if (kind == NMG_KIND_MODEL) return;
        if (!any || index > max) max = index;
        any = true;
    }
    void occur(int) {}
};

// Counts each index once: the first record found at an index fills its table entry, and later
// visits find the entry taken. Unique indexes are therefore a precondition, since two records with
// one number would count as one.
struct Counter {
    int64_t *ctr;  // the counts record read as an array
    uint32_t **table;
    int64_t maxindex;
    void record(uint32_t *p, int kind, int64_t &index) {
        // The table has maxindex + 1 entries; a negative index would fall before it.
        if (index > maxindex || index < 0) {
            zu_log("%p (%s) has index %ld, m->maxindex=%ld\n", (void *)p, zu_identify_magic(*p),
                   (long)index, (long)maxindex);
            zu_bomb("nmg_m_struct_count index overflow\n");
        }
        if (!table[index]) {
            table[index] = p;
            ctr[kind]++;
        }
    }
    void occur(int which) { ctr[which]++; }
};

}  // namespace

// Reads the index through the record type named by the magic word. Ring heads give -1 and unknown
// words -2, so a result needs a sign test before it is used as a subscript.
int nmg_index_of_struct(const uint32_t *magicp) {
    int64_t index;
    switch (*magicp) {
        case NMG_MODEL_MAGIC:
            index = ((const struct model *)magicp)->index;
            break;
        case NMG_REGION_MAGIC:
            index = ((const struct nmgregion *)magicp)->index;
            break;
        case NMG_REGION_A_MAGIC:
            index = ((const struct region_a *)magicp)->index;
            break;
        case NMG_SHELL_MAGIC:
            index = ((const struct shell *)magicp)->index;
            break;
        case NMG_SHELL_A_MAGIC:
            index = ((const struct shell_a *)magicp)->index;
            break;
        case NMG_FACEUSE_MAGIC:
            index = ((const struct faceuse *)magicp)->index;
            break;
        case NMG_FACE_MAGIC:
            index = ((const struct face *)magicp)->index;
            break;
        case NMG_FACE_G_PLANE_MAGIC:
            index = ((const struct face_g_plane *)magicp)->index;
            break;
        case NMG_FACE_G_SNURB_MAGIC:
            index = ((const struct face_g_snurb *)magicp)->index;
            break;
        case NMG_LOOPUSE_MAGIC:
            index = ((const struct loopuse *)magicp)->index;
            break;
        case NMG_LOOP_MAGIC:
            index = ((const struct loop *)magicp)->index;
            break;
        case NMG_LOOP_A_MAGIC:
            index = ((const struct loop_a *)magicp)->index;
            break;
        case NMG_EDGEUSE_MAGIC:
            index = ((const struct edgeuse *)magicp)->index;
            break;
        // The pointer here is to the second ring link inside an edgeuse, not to its start, so the
        // enclosing record is recovered first.
        case NMG_EDGEUSE2_MAGIC:
            index = NMG_EU_FROM_L2((struct zu_list *)magicp)->index;
            break;
        case NMG_EDGE_MAGIC:
            index = ((const struct edge *)magicp)->index;
            break;
        case NMG_EDGE_G_LSEG_MAGIC:
            index = ((const struct edge_g_lseg *)magicp)->index;
            break;
        case NMG_EDGE_G_CNURB_MAGIC:
            index = ((const struct edge_g_cnurb *)magicp)->index;
            break;
        case NMG_VERTEXUSE_MAGIC:
            index = ((const struct vertexuse *)magicp)->index;
            break;
        case NMG_VERTEXUSE_A_PLANE_MAGIC:
            index = ((const struct vertexuse_a_plane *)magicp)->index;
            break;
        case NMG_VERTEXUSE_A_CNURB_MAGIC:
            index = ((const struct vertexuse_a_cnurb *)magicp)->index;
            break;
        case NMG_VERTEX_MAGIC:
            index = ((const struct vertex *)magicp)->index;
            break;
        case NMG_VERTEX_G_MAGIC:
            index = ((const struct vertex_g *)magicp)->index;
            break;
        // A ring head has no index of its own; neither it nor an unknown word stops the program.
        case ZU_LIST_HEAD_MAGIC:
            return -1;
        default:
            zu_log("nmg_index_of_struct: magicp = %p, magic = %x\n", (const void *)magicp,
                   (unsigned)*magicp);
            return -2;
    }
    // Keeps the low 32 bits as a signed number, so an index still carrying the mark comes out
    // negative: 5 with bit 31 set is 0x80000005 and returns -2147483643.
    return (int)(int32_t)(uint32_t)index;
}

// First half of a renumbering: the indexes are not usable as subscripts again until a Renumber
// walk has gone over the same records.
void nmg_m_set_high_bit(struct model *m) {
    NMG_CK_MODEL(m);
    HighBit v;
    walk(m, v, Check::structural);
}

// Numbers run on from newindex in walk order, the model first. With newindex 0 and ten records
// they are 0 to 9 and maxindex becomes 10, the next free number and not the largest one used.
// Tables indexed by the old numbers are out of date afterwards.
void nmg_m_reindex(struct model *m, long newindex) {
    NMG_CK_MODEL(m);
    if (m->index != 0) zu_log("nmg_m_reindex() m->index=%ld\n", (long)m->index);
    if (newindex < 0) zu_log("nmg_m_reindex() newindex(%ld) < 0\n", newindex);

    // The marking walk has to finish before any number is given out, because a shared record is
    // recognised as done by its cleared bit. It also makes the structural tests that the second
    // walk leaves out.
    nmg_m_set_high_bit(m);
    Renumber v{newindex};
    walk(m, v, Check::none);

    if (nmg_debug & NMG_DEBUG_BASIC)
        zu_log("nmg_m_reindex() oldmax=%ld, new%ld=>%ld\n", (long)m->maxindex, (long)m->index,
               (long)v.next);
    m->maxindex = v.next;
}

// Measures the indexes in the records instead of reading maxindex. After a reindex of ten records
// from 0 it gives 9 where maxindex is 10. Const is cast away for the shared Walker; MaxIndex
// writes to no record.
long nmg_find_max_index(const struct model *m) {
    MaxIndex v;
    walk(const_cast<struct model *>(m), v, Check::all);
    return (long)v.max;
}

// Returns a table with the record found at each index, null where no record has that number; the
// caller frees it with zu_free. An index outside 0 to maxindex is fatal, so maxindex must be up to
// date.
uint32_t **nmg_m_struct_count(struct nmg_kind_counts *ctr, const struct model *m) {
    NMG_CK_MODEL(m);
    *ctr = nmg_kind_counts{};
    // maxindex itself is a valid subscript, hence the extra entry. A negative maxindex still gets
    // one entry, and Counter then stops at the first record.
    const int64_t entries = m->maxindex >= 0 ? m->maxindex + 1 : 1;
    Counter v;
    v.ctr = &ctr->model;
    v.table = (uint32_t **)zu_calloc((size_t)entries, sizeof(uint32_t *), "nmg_m_count ptrs[]");
    v.maxindex = m->maxindex;
    walk(const_cast<struct model *>(m), v, Check::all);
    ctr->max_structs = m->maxindex;
    return v.table;
}

void nmg_vls_struct_counts(struct zu_vls *vls, const struct nmg_kind_counts *ctr) {
    zu_vls_printf(vls, " Actual structure counts:\n");
    // A row with a null value is a heading, printed as it stands. A new field of nmg_kind_counts
    // needs a row here to show up in the report.
    const struct {
        const int64_t *value;
        const char *name;
    } lines[] = {
        {&ctr->model, "model"},
        {&ctr->region, "region"},
        {&ctr->region_a, "region_a"},
        {&ctr->shell, "shell"},
        {&ctr->shell_a, "shell_a"},
        {&ctr->face, "face"},
        {&ctr->face_g_plane, "face_g_plane"},
        {&ctr->face_g_snurb, "face_g_snurb"},
        {&ctr->faceuse, "faceuse"},
        {&ctr->loopuse, "loopuse"},
        {&ctr->loop, "loop"},
        {&ctr->loop_a, "loop_a"},
        {&ctr->edgeuse, "edgeuse"},
        {&ctr->edge, "edge"},
        {&ctr->edge_g_lseg, "edge_g_lseg"},
        {&ctr->edge_g_cnurb, "edge_g_cnurb"},
        {&ctr->vertexuse, "vertexuse"},
        {&ctr->vertexuse_a_plane, "vertexuse_a_plane"},
        {&ctr->vertexuse_a_cnurb, "vertexuse_a_cnurb"},
        {&ctr->vertex, "vertex"},
        {&ctr->vertex_g, "vertex_g"},
        {nullptr, " Abstractions:\n"},
        {&ctr->max_structs, "max_structs"},
        {&ctr->face_loops, "face_loops"},
        {&ctr->face_edges, "face_edges"},
        {&ctr->face_lone_verts, "face_lone_verts"},
        {&ctr->wire_loops, "wire_loops"},
        {&ctr->wire_loop_edges, "wire_loop_edges"},
        {&ctr->wire_edges, "wire_edges"},
        {&ctr->wire_lone_verts, "wire_lone_verts"},
        {&ctr->shells_of_lone_vert, "shells_of_lone_vert"},
    };
    for (const auto &line : lines) {
        if (line.value)
            zu_vls_printf(vls, "\t%6ld %s\n", (long)*line.value, line.name);
        else
            zu_vls_printf(vls, "%s", line.name);
    }
}

void nmg_pr_struct_counts(const struct nmg_kind_counts *ctr, const char *str) {
    zu_log("nmg_pr_count(%s)\n", str);
    struct zu_vls report;
    zu_vls_init(&report);
    nmg_vls_struct_counts(&report, ctr);
    zu_log("%s", zu_vls_cstr(&report));
    zu_vls_free(&report);
}

void nmg_pr_m_struct_counts(const struct model *m, const char *str) {
    NMG_CK_MODEL(m);
    struct nmg_kind_counts ctr;
    uint32_t **table = nmg_m_struct_count(&ctr, m);
    zu_free(table, "nmg_m_struct_count");
    nmg_pr_struct_counts(&ctr, str);
}

// Moves all regions of m2 into m1 and frees m2, so the caller must drop that pointer; the regions
// keep their addresses. Passing one model twice just renumbers it.
void nmg_merge_models(struct model *m1, struct model *m2) {
    NMG_CK_MODEL(m1);
    NMG_CK_MODEL(m2);

    nmg_m_reindex(m1, 0);
    if (m1 == m2) return;

    // Starting m2 at m1's next free number keeps the ranges apart: ten records in m1 take 0 to 9,
    // five in m2 take 10 to 14, and the joint maxindex is 15. Number 10 was m2's model record and
    // falls vacant when m2 is freed.
    nmg_m_reindex(m2, m1->maxindex);
    m1->maxindex = m2->maxindex;

    struct nmgregion *r;
    // Runs before the splice, while m2's ring still holds its regions alone. nmg_find_model climbs
    // through m_p, so a region left pointing at m2 would lead to freed memory.
    ZU_LIST_FOR(r, nmgregion, &m2->r_hd) {
        NMG_CK_REGION(r);
        r->m_p = m1;
    }
    // An empty ring's head points at itself; splicing it would tie m2's head, soon freed, into
    // m1's ring.
    if (!ZU_LIST_IS_EMPTY(&m2->r_hd)) {
        // Splice m2's whole ring in after m1's last region, keeping its order.
        struct zu_list *first = m2->r_hd.forw;
        struct zu_list *last = m2->r_hd.back;
        struct zu_list *tail = m1->r_hd.back;
        tail->forw = first;
        first->back = tail;
        last->forw = &m1->r_hd;
        m1->r_hd.back = last;
        ZU_LIST_INIT(&m2->r_hd);
    }

    // The manifold tables are indexed by the old numbers.
    if (m1->manifolds) {
        zu_free(m1->manifolds, "free manifolds table");
        m1->manifolds = NULL;
    }
    if (m2->manifolds) {
        zu_free(m2->manifolds, "free manifolds table");
        m2->manifolds = NULL;
    }
    NMG_FREESTRUCT(m2, model);
}
