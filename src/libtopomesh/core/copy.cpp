// Cloning of NMG models. A table indexed by the source records' index numbers holds each copy as
// soon as it is allocated, so that shared records are copied once and links between uses whose
// partners are not yet copied are closed when the partner is reached.
#include <string.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_copy.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nurb.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>

namespace {

// One slot per index number, holding the copy of the record with that index, or null while it is
// not copied. Records of all kinds share the table, so an index must be unique across the whole
// model and not just within one kind.
struct CopyTable {
    void **ptrs;
    int64_t size;
};

// An index outside the table would read or write past it; such a model is broken beyond copying.
void check_index(const CopyTable &t, int64_t index) {
    // Valid indexes run from 0 to size - 1: with size 10, index 9 passes and 10 ends the copy.
    // With size 0 no index passes.
    if (index < 0 || index >= t.size) {
        zu_log("nmg_clone_model: index %ld outside 0..%ld\n", (long)index, (long)t.size - 1);
        zu_bomb("nmg_clone_model: record index out of range\n");
    }
}

// Returns null when the record has not been copied yet, which callers take as the signal to make
// it. The slot is untyped, so T must be the type that was entered under this index.
template <typename T>
T *found(const CopyTable &t, int64_t index) {
    check_index(t, index);
    return static_cast<T *>(t.ptrs[index]);
}

// Must run before a record's partners or children are followed. They may lead back to the same
// record, and without the entry a second copy would be made.
void enter(CopyTable &t, int64_t index, void *p) {
    check_index(t, index);
    t.ptrs[index] = p;
}

// Appends link e at the end of the ring behind head hp.
void append_to_ring(struct zu_list *hp, struct zu_list *e) {
    // A null back link means the head was not set up as a ring. The loopuse of a vertex loop is
    // left in that state on purpose, so edgeuses must not be appended to it.
    ZU_ASSERT(hp->back != NULL);
    zu_list_insert(hp, e);
}

// The new block belongs to the record that receives it and shares nothing with the source. An
// absent or empty array yields null, not a block of length zero.
fastf_t *copy_values(const fastf_t *src, size_t n, const char *label) {
    if (!src || n == 0) return NULL;
    fastf_t *dst = static_cast<fastf_t *>(zu_malloc(n * sizeof(fastf_t), label));
    memcpy(dst, src, n * sizeof(fastf_t));
    return dst;
}

// Number of values stored for one control point, taken from the packed point type. Four points of
// 3 values make an array of 12 numbers.
size_t coords_of(int pt_type) {
    return (size_t)RT_NURB_EXTRACT_COORDS(pt_type);
}

// Copies a bounding-box record (region_a, shell_a, loop_a share one shape).
template <typename T>
T *copy_box(const T *src, CopyTable &t) {
    // The lookup makes a repeated call harmless: a box reached again gives back the first copy.
    T *dst = found<T>(t, src->index);
    if (dst) return dst;
    dst = static_cast<T *>(zu_calloc(1, sizeof(T), "NMG_GETSTRUCT"));
    dst->magic = src->magic;
    for (int i = 0; i < 3; i++) {
        dst->min_pt[i] = src->min_pt[i];
        dst->max_pt[i] = src->max_pt[i];
    }
    dst->index = src->index;
    enter(t, src->index, dst);
    return dst;
}

struct vertex_g *copy_vertex_g(const struct vertex_g *src, CopyTable &t) {
    struct vertex_g *dst = found<struct vertex_g>(t, src->index);
    if (dst) return dst;
    NMG_GETSTRUCT(dst, vertex_g);
    dst->magic = src->magic;
    for (int i = 0; i < 3; i++) dst->coord[i] = src->coord[i];
    dst->index = src->index;
    enter(t, src->index, dst);
    return dst;
}

// Copies the vertex with an empty ring of uses. Each vertexuse copy joins that ring when it is
// built, so the ring follows the order of construction, which may differ from the order in the
// source.
struct vertex *copy_vertex(const struct vertex *src, CopyTable &t) {
    struct vertex *dst = found<struct vertex>(t, src->index);
    if (dst) return dst;
    NMG_GETSTRUCT(dst, vertex);
    dst->magic = src->magic;
    ZU_LIST_INIT(&dst->vu_hd);
    dst->index = src->index;
    enter(t, src->index, dst);
    if (src->vg_p) dst->vg_p = copy_vertex_g(src->vg_p, t);
    return dst;
}

// Returns a pointer to the magic word of the copy, which serves as the generic attribute pointer.
// The source must not be null, and a kind other than these two gives null, leaving the copied
// vertexuse without an attribute.
uint32_t *copy_vu_attr(const uint32_t *src, CopyTable &t) {
    if (*src == NMG_VERTEXUSE_A_PLANE_MAGIC) {
        auto *s = reinterpret_cast<const struct vertexuse_a_plane *>(src);
        struct vertexuse_a_plane *d = found<struct vertexuse_a_plane>(t, s->index);
        if (!d) {
            NMG_GETSTRUCT(d, vertexuse_a_plane);
            d->magic = s->magic;
            for (int i = 0; i < 3; i++) d->N[i] = s->N[i];
            d->index = s->index;
            enter(t, s->index, d);
        }
        return &d->magic;
    }
    if (*src == NMG_VERTEXUSE_A_CNURB_MAGIC) {
        auto *s = reinterpret_cast<const struct vertexuse_a_cnurb *>(src);
        struct vertexuse_a_cnurb *d = found<struct vertexuse_a_cnurb>(t, s->index);
        if (!d) {
            NMG_GETSTRUCT(d, vertexuse_a_cnurb);
            d->magic = s->magic;
            for (int i = 0; i < 3; i++) d->param[i] = s->param[i];
            d->index = s->index;
            enter(t, s->index, d);
        }
        return &d->magic;
    }
    return NULL;
}

// Builds a new copy without looking in the table, so callers must do that first. The parent is the
// address of the owner's magic word, since the owner may be a shell, a loopuse or an edgeuse.
struct vertexuse *nmg_construct_vertexuse(uint32_t *parent, const struct vertexuse *vu,
                                          CopyTable &t) {
    struct vertexuse *dst;
    NMG_GETSTRUCT(dst, vertexuse);
    zu_list_init_magic(&dst->l, vu->l.magic);
    dst->up.magic_p = parent;
    dst->index = vu->index;
    enter(t, vu->index, dst);

    struct vertex *v = copy_vertex(vu->v_p, t);
    dst->v_p = v;
    // The link l puts the vertexuse on its vertex's ring. It is therefore not free for a ring of
    // its parent, which refers to the vertexuse by a plain pointer instead.
    append_to_ring(&v->vu_hd, &dst->l);

    if (vu->a.magic_p) dst->a.magic_p = copy_vu_attr(vu->a.magic_p, t);
    return dst;
}

// Copies the line's point and direction but starts with no users. The edgeuses that lie on it add
// themselves to eu_hd2 through their second link, l2.
struct edge_g_lseg *copy_edge_g_lseg(const struct edge_g_lseg *src, CopyTable &t) {
    struct edge_g_lseg *dst = found<struct edge_g_lseg>(t, src->index);
    if (dst) return dst;
    NMG_GETSTRUCT(dst, edge_g_lseg);
    dst->l.magic = src->l.magic;
    ZU_LIST_INIT(&dst->eu_hd2);
    for (int i = 0; i < 3; i++) {
        dst->e_pt[i] = src->e_pt[i];
        dst->e_dir[i] = src->e_dir[i];
    }
    dst->index = src->index;
    enter(t, src->index, dst);
    return dst;
}

struct edge_g_cnurb *nmg_construct_edge_g_cnurb(const struct edge_g_cnurb *src, CopyTable &t) {
    struct edge_g_cnurb *dst = found<struct edge_g_cnurb>(t, src->index);
    if (dst) return dst;
    NMG_GETSTRUCT(dst, edge_g_cnurb);
    dst->l.magic = src->l.magic;
    ZU_LIST_INIT(&dst->eu_hd2);
    dst->order = src->order;
    dst->k.magic = NMG_KNOT_VECTOR_MAGIC;
    dst->k.k_size = src->k.k_size;
    dst->k.knots = copy_values(src->k.knots, src->k.k_size > 0 ? (size_t)src->k.k_size : 0,
                               "nmg_construct_edge_g_cnurb(): k.knots");
    dst->c_size = src->c_size;
    dst->pt_type = src->pt_type;
    // A count that is not positive is turned into 0 before the cast; a negative number cast to
    // size_t would ask for a huge block.
    const size_t n = src->c_size > 0 ? (size_t)src->c_size * coords_of(src->pt_type) : 0;
    dst->ctl_points = copy_values(src->ctl_points, n, "nmg_construct_edge_g_cnurb(): ctl_points");
    dst->index = src->index;
    enter(t, src->index, dst);
    return dst;
}

// Makes the edgeuse and what hangs from it, but leaves it off its parent's ring; the caller
// appends it. Mate and radial links are closed by whichever of the two partners is copied second.
struct edgeuse *nmg_construct_edgeuse(uint32_t *parent, const struct edgeuse *eu, CopyTable &t) {
    struct edgeuse *dst;
    NMG_GETSTRUCT(dst, edgeuse);
    zu_list_init_magic(&dst->l, eu->l.magic);
    zu_list_init_magic(&dst->l2, NMG_EDGEUSE2_MAGIC);
    dst->up.magic_p = parent;
    dst->orientation = eu->orientation;
    dst->index = eu->index;
    // Entered before the links are resolved, so an edgeuse whose radial use is itself finds its
    // own copy below.
    enter(t, eu->index, dst);

    if (eu->eumate_p) {
        // For mates A and B, copying A finds no B and leaves the link open. Copying B later finds
        // the copy of A and sets both directions at once. This relies on the source's links being
        // mutual, as does the radial case that follows.
        struct edgeuse *mate = found<struct edgeuse>(t, eu->eumate_p->index);
        if (mate) {
            dst->eumate_p = mate;
            mate->eumate_p = dst;
        }
    }
    if (eu->radial_p) {
        struct edgeuse *rad = found<struct edgeuse>(t, eu->radial_p->index);
        if (rad) {
            dst->radial_p = rad;
            rad->radial_p = dst;
        }
    }

    if (eu->e_p) {
        // The first copied use of an edge creates it and becomes its eu_p; later uses find it in
        // the table and share it. The copy may thus name another use of the edge than the source
        // does.
        struct edge *e = found<struct edge>(t, eu->e_p->index);
        if (!e) {
            NMG_GETSTRUCT(e, edge);
            e->magic = eu->e_p->magic;
            e->eu_p = dst;
            e->is_real = eu->e_p->is_real;
            e->index = eu->e_p->index;
            enter(t, e->index, e);
        }
        dst->e_p = e;
    }

    if (eu->vu_p) {
        struct vertexuse *vu = found<struct vertexuse>(t, eu->vu_p->index);
        dst->vu_p = vu ? vu : nmg_construct_vertexuse(&dst->l.magic, eu->vu_p, t);
    }

    // Edgeuses on the same geometry share one copy of it. The kind is read from the magic word
    // before the union is used, and a kind other than these two leaves the edgeuse off any
    // geometry ring.
    if (eu->g.magic_p) {
        struct zu_list *hd = NULL;
        if (*eu->g.magic_p == NMG_EDGE_G_LSEG_MAGIC) {
            struct edge_g_lseg *g = copy_edge_g_lseg(eu->g.lseg_p, t);
            dst->g.lseg_p = g;
            hd = &g->eu_hd2;
        } else if (*eu->g.magic_p == NMG_EDGE_G_CNURB_MAGIC) {
            struct edge_g_cnurb *g = nmg_construct_edge_g_cnurb(eu->g.cnurb_p, t);
            dst->g.cnurb_p = g;
            hd = &g->eu_hd2;
        }
        if (hd) append_to_ring(hd, &dst->l2);
    }
    return dst;
}

// Copies a loopuse and its contents, leaving the caller to append it to the ring of the faceuse or
// shell. Mates are joined as for edgeuses, by the one copied second.
struct loopuse *nmg_construct_loopuse(uint32_t *parent, const struct loopuse *lu, CopyTable &t) {
    struct loopuse *dst;
    NMG_GETSTRUCT(dst, loopuse);
    zu_list_init_magic(&dst->l, lu->l.magic);
    dst->up.magic_p = parent;
    dst->orientation = lu->orientation;
    ZU_LIST_INIT(&dst->down_hd);
    dst->index = lu->index;
    enter(t, lu->index, dst);

    if (lu->lumate_p) {
        struct loopuse *mate = found<struct loopuse>(t, lu->lumate_p->index);
        if (mate) {
            dst->lumate_p = mate;
            mate->lumate_p = dst;
        }
    }

    if (lu->l_p) {
        // Both loopuses of a pair share one loop, so the bounding box is handled when the loop is
        // first made.
        struct loop *l = found<struct loop>(t, lu->l_p->index);
        if (!l) {
            NMG_GETSTRUCT(l, loop);
            l->magic = lu->l_p->magic;
            l->lu_p = dst;
            l->index = lu->l_p->index;
            enter(t, l->index, l);
            if (lu->l_p->lg_p) l->lg_p = copy_box(lu->l_p->lg_p, t);
        }
        dst->l_p = l;
    }

    const struct zu_list *first = lu->down_hd.forw;
    if (!first) return dst;
    // The magic of the first link tells a lone vertexuse from a ring of edgeuses. In an empty loop
    // the link is the list head, which matches neither, and the copy keeps the empty ring set up
    // above.
    if (first->magic == NMG_VERTEXUSE_MAGIC) {
        auto *svu = reinterpret_cast<const struct vertexuse *>(first);
        struct vertexuse *vu = found<struct vertexuse>(t, svu->index);
        if (!vu) vu = nmg_construct_vertexuse(&dst->l.magic, svu, t);
        // A vertex loop names its vertexuse in the forward link and leaves the backward link null.
        dst->down_hd.forw = &vu->l;
        dst->down_hd.back = NULL;
    } else if (first->magic == NMG_EDGEUSE_MAGIC) {
        const struct edgeuse *seu;
        ZU_LIST_FOR(seu, edgeuse, &lu->down_hd) {
            struct edgeuse *eu = found<struct edgeuse>(t, seu->index);
            if (!eu) eu = nmg_construct_edgeuse(&dst->l.magic, seu, t);
            append_to_ring(&dst->down_hd, &eu->l);
        }
    }
    return dst;
}

// Faces may share a plane, so it is copied once and starts with an empty f_hd; faces join that
// ring as they are copied. The four values are the normal and the distance.
struct face_g_plane *copy_face_g_plane(const struct face_g_plane *src, CopyTable &t) {
    struct face_g_plane *dst = found<struct face_g_plane>(t, src->index);
    if (dst) return dst;
    NMG_GETSTRUCT(dst, face_g_plane);
    dst->magic = src->magic;
    ZU_LIST_INIT(&dst->f_hd);
    for (int i = 0; i < 4; i++) dst->N[i] = src->N[i];
    dst->index = src->index;
    enter(t, src->index, dst);
    return dst;
}

void copy_knots(struct knot_vector *dst, const struct knot_vector &src, const char *label) {
    dst->magic = src.magic;
    dst->k_size = src.k_size;
    dst->knots = copy_values(src.knots, src.k_size > 0 ? (size_t)src.k_size : 0, label);
}

struct face_g_snurb *nmg_construct_face_g_snurb(const struct face_g_snurb *src, CopyTable &t) {
    struct face_g_snurb *dst = found<struct face_g_snurb>(t, src->index);
    if (dst) return dst;
    NMG_GETSTRUCT(dst, face_g_snurb);
    dst->l.magic = src->l.magic;
    ZU_LIST_INIT(&dst->f_hd);
    dst->order[0] = src->order[0];
    dst->order[1] = src->order[1];
    copy_knots(&dst->u, src->u, "nmg_construct_face_g_snurb(): u.knots");
    copy_knots(&dst->v, src->v, "nmg_construct_face_g_snurb(): v.knots");
    dst->s_size[0] = src->s_size[0];
    dst->s_size[1] = src->s_size[1];
    dst->pt_type = src->pt_type;
    size_t n = 0;
    // Both counts must be positive before they are cast and multiplied. A net of 4 by 5 points
    // with 4 values each gives 80 numbers.
    if (src->s_size[0] > 0 && src->s_size[1] > 0)
        n = (size_t)src->s_size[0] * (size_t)src->s_size[1] * coords_of(src->pt_type);
    dst->ctl_points = copy_values(src->ctl_points, n, "nmg_construct_face_g_snurb(): ctl_points");
    dst->dir = src->dir;
    for (int i = 0; i < 3; i++) {
        dst->min_pt[i] = src->min_pt[i];
        dst->max_pt[i] = src->max_pt[i];
    }
    dst->index = src->index;
    enter(t, src->index, dst);
    return dst;
}

// Copies a faceuse together with its mate, its face and its loops. The result is not yet on the
// shell's ring, nor is the mate; copy_shell appends each one when its walk reaches it.
struct faceuse *nmg_construct_faceuse(struct shell *s, const struct faceuse *fu, CopyTable &t) {
    struct faceuse *dst;
    NMG_GETSTRUCT(dst, faceuse);
    zu_list_init_magic(&dst->l, fu->l.magic);
    dst->s_p = s;
    dst->orientation = fu->orientation;
    dst->spare = fu->spare;
    ZU_LIST_INIT(&dst->lu_hd);
    dst->index = fu->index;
    enter(t, fu->index, dst);

    if (fu->fumate_p) {
        struct faceuse *mate = found<struct faceuse>(t, fu->fumate_p->index);
        // Copying A first enters A's copy, then calls this function for B. B finds A's copy in the
        // table, so the recursion stops there. B's face and loops are then finished before A goes
        // on, so the copied face names B's copy as its fu_p.
        if (!mate) mate = nmg_construct_faceuse(s, fu->fumate_p, t);
        dst->fumate_p = mate;
    }

    if (fu->f_p) {
        const struct face *sf = fu->f_p;
        struct face *f = found<struct face>(t, sf->index);
        if (!f) {
            NMG_GETSTRUCT(f, face);
            zu_list_init_magic(&f->l, sf->l.magic);
            f->fu_p = dst;
            f->flip = sf->flip;
            for (int i = 0; i < 3; i++) {
                f->min_pt[i] = sf->min_pt[i];
                f->max_pt[i] = sf->max_pt[i];
            }
            f->index = sf->index;
            enter(t, f->index, f);
            // The face joins the ring of its geometry through its own link l. This happens inside
            // the branch that creates the face, because the second faceuse would otherwise insert
            // the same link again.
            if (sf->g.magic_p) {
                if (*sf->g.magic_p == NMG_FACE_G_PLANE_MAGIC) {
                    struct face_g_plane *g = copy_face_g_plane(sf->g.plane_p, t);
                    append_to_ring(&g->f_hd, &f->l);
                    f->g.plane_p = g;
                } else if (*sf->g.magic_p == NMG_FACE_G_SNURB_MAGIC) {
                    struct face_g_snurb *g = nmg_construct_face_g_snurb(sf->g.snurb_p, t);
                    append_to_ring(&g->f_hd, &f->l);
                    f->g.snurb_p = g;
                }
            }
        }
        dst->f_p = f;
    }

    const struct loopuse *slu;
    ZU_LIST_FOR(slu, loopuse, &fu->lu_hd) {
        struct loopuse *lu = found<struct loopuse>(t, slu->index);
        // The table is asked first, and a loopuse is appended whether it was found or made now, so
        // the copied ring keeps the source's order.
        if (!lu) lu = nmg_construct_loopuse(&dst->l.magic, slu, t);
        append_to_ring(&dst->lu_hd, &lu->l);
    }
    return dst;
}

// Copies the contents of one shell in a set order: faceuses, wire loops, wire edges and then a
// lone vertexuse. Vertices, edges and geometry met in an earlier part are found in the table and
// shared by the later ones.
struct shell *copy_shell(struct nmgregion *r, const struct shell *ss, CopyTable &t) {
    struct shell *s;
    NMG_GETSTRUCT(s, shell);
    zu_list_init_magic(&s->l, ss->l.magic);
    s->r_p = r;
    ZU_LIST_INIT(&s->fu_hd);
    ZU_LIST_INIT(&s->lu_hd);
    ZU_LIST_INIT(&s->eu_hd);
    s->index = ss->index;
    enter(t, ss->index, s);
    if (ss->sa_p) s->sa_p = copy_box(ss->sa_p, t);

    const struct faceuse *sfu;
    ZU_LIST_FOR(sfu, faceuse, &ss->fu_hd) {
        struct faceuse *fu = found<struct faceuse>(t, sfu->index);
        if (!fu) fu = nmg_construct_faceuse(s, sfu, t);
        // A faceuse built earlier as somebody's mate is found here and linked in at its own place.
        // Appending inside nmg_construct_faceuse as well would put it on the ring twice.
        append_to_ring(&s->fu_hd, &fu->l);
    }
    const struct loopuse *slu;
    ZU_LIST_FOR(slu, loopuse, &ss->lu_hd) {
        struct loopuse *lu = found<struct loopuse>(t, slu->index);
        if (!lu) lu = nmg_construct_loopuse(&s->l.magic, slu, t);
        append_to_ring(&s->lu_hd, &lu->l);
    }
    const struct edgeuse *seu;
    ZU_LIST_FOR(seu, edgeuse, &ss->eu_hd) {
        struct edgeuse *eu = found<struct edgeuse>(t, seu->index);
        if (!eu) eu = nmg_construct_edgeuse(&s->l.magic, seu, t);
        append_to_ring(&s->eu_hd, &eu->l);
    }
    if (ss->vu_p) {
        struct vertexuse *vu = found<struct vertexuse>(t, ss->vu_p->index);
        s->vu_p = vu ? vu : nmg_construct_vertexuse(&s->l.magic, ss->vu_p, t);
    }
    return s;
}

}  // namespace

// Returns a new model that belongs to the caller; the source is left unchanged. Regions and shells
// are built here from the top down, so that a parent exists before its children point to it.
struct model *nmg_clone_model(const struct model *m) {
    NMG_CK_MODEL(m);

    CopyTable t;
    t.size = m->maxindex > 0 ? m->maxindex : 0;
    // The table must start out zeroed, because a null slot means not copied. At least one slot is
    // requested, so the allocation is never for zero items.
    t.ptrs = static_cast<void **>(zu_calloc(t.size > 0 ? (size_t)t.size : 1, sizeof(void *),
                                            "nmg_clone_model() structArray"));

    struct model *nm = nmg_mm();
    // Copies keep the index numbers of their sources, so the new model takes over maxindex as
    // well; arrays sized by it then fit the copied records.
    nm->index = m->index;
    nm->maxindex = m->maxindex;
    enter(t, m->index, nm);

    const struct nmgregion *sr;
    ZU_LIST_FOR(sr, nmgregion, &m->r_hd) {
        // A region whose index already has a copy is passed over, so it is neither copied nor
        // linked a second time.
        if (found<struct nmgregion>(t, sr->index)) continue;
        struct nmgregion *r;
        NMG_GETSTRUCT(r, nmgregion);
        zu_list_init_magic(&r->l, sr->l.magic);
        r->m_p = nm;
        ZU_LIST_INIT(&r->s_hd);
        r->index = sr->index;
        enter(t, sr->index, r);
        if (sr->ra_p) r->ra_p = copy_box(sr->ra_p, t);

        const struct shell *ss;
        ZU_LIST_FOR(ss, shell, &sr->s_hd) {
            struct shell *s = found<struct shell>(t, ss->index);
            if (!s) s = copy_shell(r, ss, t);
            append_to_ring(&r->s_hd, &s->l);
        }
        append_to_ring(&nm->r_hd, &r->l);
    }

    // Frees the lookup array alone. The copies it pointed to now belong to the new model.
    zu_free(t.ptrs, "nmg_clone_model() structArray");
    return nm;
}
