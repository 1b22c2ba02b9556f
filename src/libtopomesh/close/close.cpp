// Closing the holes of an open shell with new faces, and copying a shell into a new shell of the
// same region with a table that maps every copied record to its counterpart both ways.
#include <topomesh/nmg.h>
#include <topomesh/nmg_close.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_mk.h>
#include <zg/plane.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <vector>

#include "core/clean_private.h"

using namespace nmg_clean;

namespace {

struct edgeuse *tbl_eu(const struct zu_ptbl *tbl, size_t i) {
    return (struct edgeuse *)ZU_PTBL_GET(tbl, i);
}

size_t tbl_len(const struct zu_ptbl *tbl) {
    return (size_t)tbl->count;
}

bool in_chain(const long *chain, size_t chain_len, size_t pos) {
    for (size_t k = 0; k < chain_len; k++)
        if (chain[k] == (long)pos) return true;
    return false;
}

// The border edgeuses of s: for each face edge of an OT_SAME faceuse that no other face uses, its
// mate, which runs along the hole.
void collect_border(struct zu_ptbl *eu_tbl, const struct shell *s) {
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        NMG_CK_FACEUSE(fu);
        if (fu->orientation != OT_SAME) continue;
        const struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            NMG_CK_LOOPUSE(lu);
            if (!is_edge_loop(lu)) continue;
            const struct edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                NMG_CK_EDGEUSE(eu);
                if (eu->eumate_p == eu->radial_p) zu_ptbl_ins(eu_tbl, eu->eumate_p);
            }
        }
    }
}

// Removes from the table the entries running between va and vb (either way) whose edge is no
// longer a border: a face just made has joined it.
void drop_joined_entries(struct zu_ptbl *eu_tbl, const struct vertex *va, const struct vertex *vb) {
    for (size_t i = tbl_len(eu_tbl); i-- > 0;) {
        struct edgeuse *eu = tbl_eu(eu_tbl, i);
        const struct vertex *a = start_of(eu), *b = end_of(eu);
        if (!((a == va && b == vb) || (a == vb && b == va))) continue;
        if (eu->radial_p == eu->eumate_p) continue;
        zu_ptbl_rm(eu_tbl, eu);
    }
}

// Working state of one nmg_close_shell call.
struct Closer {
    struct shell *s;
    struct zu_list *vlfree;
    const struct zn_tol *tol;
    struct zu_ptbl eu_tbl;
    struct zu_ptbl vert_tbl;
    std::vector<struct vertex *> verts;  // storage whose slots vert_tbl points at
    long *chain = nullptr;
    size_t chain_cap = 0;
    size_t chain_len = 0;

    size_t size() const { return tbl_len(&eu_tbl); }
    struct edgeuse *at(size_t k) const {
        return tbl_eu(&eu_tbl, (size_t)chain[k]);
    }
    struct vertex *pv(size_t k) const {
        return start_of(at(k));
    }
    fastf_t *pt(size_t k) const { return pv(k)->vg_p->coord; }

    void build_chain(size_t start) {
        if (!chain || chain_cap < size()) {
            if (chain) zu_free(chain, "Table index");
            chain_cap = size();
            chain = (long *)zu_malloc(chain_cap * sizeof(long), "Table index");
        }
        nmg_close_shell_chain(&eu_tbl, start, chain, size(), &chain_len);
    }

    // The first chain from positions 0 .. size - 3 with at least min_len edgeuses; false when
    // none has (the last chain built is left in place).
    bool first_chain(size_t min_len) {
        for (size_t i = 0; i + 2 < size(); i++) {
            build_chain(i);
            if (chain_len >= min_len) return true;
        }
        return false;
    }

    // A face of s through the vertices in order (nmg_cmface, sharing existing edges).
    struct faceuse *make_face(const std::vector<struct vertex *> &vs) {
        verts = vs;
        zu_ptbl_reset(&vert_tbl);
        for (auto &v : verts) zu_ptbl_ins(&vert_tbl, &v);
        return nmg_cmface(s, (struct vertex ***)vert_tbl.buffer, (int)verts.size());
    }

    // Plane by best fit; the face is killed when there is none. True when the face stays.
    bool plane_by_fit(struct faceuse *fu) {
        plane_t pl;
        if (nmg_calc_face_plane(fu, pl, vlfree)) {
            zu_log("Failed planeeq\n");
            nmg_kfu(fu);
            return false;
        }
        nmg_face_g(fu, pl);
        nmg_face_bb(fu->f_p, tol);
        return true;
    }

    // Plane of the face's loop; the face is killed when the loop has no area.
    bool plane_by_loop(struct faceuse *fu) {
        plane_t pl;
        const struct loopuse *lu = (const struct loopuse *)fu->lu_hd.forw;
        if (nmg_loop_plane_area(lu, pl) < 0.0) {
            zu_log("Failed planeeq\n");
            nmg_kfu(fu);
            return false;
        }
        nmg_face_g(fu, pl);
        nmg_face_bb(fu->f_p, tol);
        return true;
    }

    // A triangle through the given vertices unless they lie on one line; the chain's first n
    // edgeuses leave the table either way.
    void cap_triangle(struct vertex *a, struct vertex *b, struct vertex *c, size_t n) {
        if (zg_3pnts_collinear(a->vg_p->coord, b->vg_p->coord, c->vg_p->coord, tol)) {
            zu_log("Not making face, edges are collinear!\n");
        } else {
            struct faceuse *fu = make_face({a, b, c});
            plane_by_fit(fu);
        }
        std::vector<struct edgeuse *> used;
        for (size_t k = 0; k < n; k++) used.push_back(at(k));
        for (struct edgeuse *eu : used) zu_ptbl_rm(&eu_tbl, eu);
    }

    void cap_chain2() { cap_triangle(pv(0), pv(1), end_of(at(1)), 2); }
    void cap_chain3() { cap_triangle(pv(0), pv(1), pv(2), 3); }

    // Reference plane from the first triple of chain vertices that has one; k receives the
    // triple's first position. The triple ending at the last vertex does not count.
    bool reference_plane(plane_t ref, size_t &k) {
        for (k = 0; k + 2 < chain_len; k++) {
            if (k + 3 == chain_len) return false;
            if (zg_make_plane_3pnts(ref, pt(k), pt(k + 1), pt(k + 2), tol) == 0) return true;
        }
        return false;
    }

    // Another chain of at least 3 edgeuses, started after the first position of the chain that
    // had no plane; fatal when the table runs out of start positions.
    void replacement_chain() {
        const std::vector<long> old(chain, chain + chain_len);
        auto in_old = [&](size_t pos) {
            for (long c : old)
                if (c == (long)pos) return true;
            return false;
        };
        size_t start = (size_t)old[0];
        for (;;) {
            start++;
            while (in_old(start)) start++;
            if (start + 3 >= size()) {
                zu_log("nmg_close_shell: cannot make any planes from loop, old_loop_size = %zu\n",
                       old.size());
                for (long c : old) {
                    const struct edgeuse *eu = tbl_eu(&eu_tbl, (size_t)c);
                    const fastf_t *a = start_of(eu)->vg_p->coord, *b = end_of(eu)->vg_p->coord;
                    zu_log("(%g %g %g) <-> (%g %g %g)\n", a[X], a[Y], a[Z], b[X], b[Y], b[Z]);
                }
                zu_bomb("nmg_close_shell: cannot make any planes from loop\n");
            }
            build_chain(start);
            if (chain_len >= 3) return;
        }
    }

    // True when every triple of the planarity walk (from the one after the reference, in steps
    // of three, the last ending at the last vertex) lies in the reference plane, winding either
    // way. A triple in a parallel plane apart from the reference is off it, not planar with it.
    bool chain_is_planar(const plane_t ref, size_t k) {
        const size_t last = chain_len - 3;
        for (size_t j = k + 3;; j += 3) {
            if (j > last) j = last;
            if (j != k) {
                plane_t test;
                if (zg_make_plane_3pnts(test, pt(j), pt(j + 1), pt(j + 2), tol) == 0 &&
                    zg_coplanar(ref, test, tol) <= 0)
                    return false;
            }
            if (j == last) return true;
        }
    }

    // One face through all the chain's start vertices.
    void cap_whole_chain() {
        std::vector<struct vertex *> vs;
        std::vector<struct edgeuse *> used;
        for (size_t k = 0; k < chain_len; k++) {
            vs.push_back(pv(k));
            used.push_back(at(k));
        }
        struct faceuse *fu = make_face(vs);
        plane_by_loop(fu);
        for (struct edgeuse *eu : used) zu_ptbl_rm(&eu_tbl, eu);
        if (nmg_find_e(vs.front(), vs.back(), nullptr, nullptr))
            drop_joined_entries(&eu_tbl, vs.front(), vs.back());
    }

    // Cuts a fan face from the chain's start: P0, P1 and the following vertices as long as the
    // last three stay collinear, ending with the first that does not.
    void cut_fan_face() {
        std::vector<struct vertex *> vs = {pv(0), pv(1)};
        std::vector<struct edgeuse *> used = {at(0)};
        for (size_t j = 2; j < chain_len; j++) {
            vs.push_back(pv(j));
            used.push_back(at(j - 1));
            const size_t n = vs.size();
            if (!zg_3pnts_collinear(vs[n - 3]->vg_p->coord, vs[n - 2]->vg_p->coord,
                                    vs[n - 1]->vg_p->coord, tol))
                break;
        }
        struct faceuse *fu = make_face(vs);
        for (struct edgeuse *eu : used) zu_ptbl_rm(&eu_tbl, eu);
        struct vertex *first = vs.front(), *last = vs.back();
        if (!plane_by_loop(fu)) return;

        // The edge that closes the face runs along what is left of the hole.
        struct edgeuse *eu_new = nullptr;
        for (struct faceuse *f : {fu, fu->fumate_p}) {
            const struct loopuse *lu = (const struct loopuse *)f->lu_hd.forw;
            struct edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                if (start_of(eu) == first && end_of(eu) == last) {
                    eu_new = eu;
                    break;
                }
            }
            if (eu_new) break;
        }
        if (!eu_new) {
            zu_log("NMG: encountered null 'eu_new' pointer at misc line %d\n", 2572);
            return;
        }
        if (eu_new->radial_p == eu_new->eumate_p)
            zu_ptbl_ins(&eu_tbl, eu_new);
        else
            drop_joined_entries(&eu_tbl, first, last);
    }

    // Caps the current chain and what the fan cuts leave of it.
    void close_chain() {
        for (;;) {
            if (chain_len == 2) return cap_chain2();
            if (chain_len == 3) return cap_chain3();

            plane_t ref;
            size_t k = 0;
            if (!reference_plane(ref, k)) {
                if (size() > chain_len) {
                    replacement_chain();
                    continue;
                }
                return cap_whole_chain();
            }
            if (chain_is_planar(ref, k)) return cap_whole_chain();

            cut_fan_face();
            if (size() < 3) {
                zu_ptbl_rm(&eu_tbl, tbl_eu(&eu_tbl, 0));
                return;
            }
            if (first_chain(3)) continue;
            if (chain_len == 2) return cap_chain2();
            zu_ptbl_rm(&eu_tbl, tbl_eu(&eu_tbl, 0));
            return;
        }
    }
};

// Records that a and b are copies of each other in the translation table.
void map_both(void **tbl, int64_t tbl_size, const void *old_rec, int64_t old_index,
              const void *new_rec, int64_t new_index) {
    if (old_index < 0 || new_index < 0 || old_index >= tbl_size || new_index >= tbl_size)
        zu_bomb("nmg_dup_shell: trans table exceeded\n");
    tbl[old_index] = (void *)new_rec;
    tbl[new_index] = (void *)old_rec;
}

// Maps a vertex and its point to their copies.
void map_vertex(void **tbl, int64_t tbl_size, const struct vertex *v, const struct vertex *nv) {
    map_both(tbl, tbl_size, v, v->index, nv, nv->index);
    if (v->vg_p && nv->vg_p)
        map_both(tbl, tbl_size, v->vg_p, v->vg_p->index, nv->vg_p, nv->vg_p->index);
}

// The reverse entries of a loop copied by nmg_dup_loop (which maps old to new only), and the
// forward entries of the loopuses and loop it does not map.
void map_loop_copy(void **tbl, int64_t tbl_size, const struct loopuse *lu,
                   const struct loopuse *new_lu) {
    map_both(tbl, tbl_size, lu, lu->index, new_lu, new_lu->index);
    map_both(tbl, tbl_size, lu->lumate_p, lu->lumate_p->index, new_lu->lumate_p,
             new_lu->lumate_p->index);
    map_both(tbl, tbl_size, lu->l_p, lu->l_p->index, new_lu->l_p, new_lu->l_p->index);
    if (NMG_LU_CHILD_MAGIC(lu) == NMG_VERTEXUSE_MAGIC) {
        const struct vertexuse *vu = (const struct vertexuse *)lu->down_hd.forw;
        const struct vertexuse *nvu = (const struct vertexuse *)new_lu->down_hd.forw;
        map_vertex(tbl, tbl_size, vu->v_p, nvu->v_p);
        return;
    }
    const struct zu_list *p = lu->down_hd.forw, *np = new_lu->down_hd.forw;
    for (; p != &lu->down_hd && np != &new_lu->down_hd; p = p->forw, np = np->forw) {
        const struct edgeuse *eu = (const struct edgeuse *)p;
        const struct edgeuse *neu = (const struct edgeuse *)np;
        map_both(tbl, tbl_size, eu, eu->index, neu, neu->index);
        map_both(tbl, tbl_size, eu->eumate_p, eu->eumate_p->index, neu->eumate_p,
                 neu->eumate_p->index);
        map_vertex(tbl, tbl_size, eu->vu_p->v_p, neu->vu_p->v_p);
    }
}

}  // namespace

void nmg_close_shell_chain(const struct zu_ptbl *eu_tbl, size_t start, long *chain, size_t tbl_size,
                           size_t *chain_len) {
    for (size_t i = 0; i < tbl_size; i++) chain[i] = -1;
    chain[0] = (long)start;
    size_t len = 1;
    const struct edgeuse *first = tbl_eu(eu_tbl, start);
    NMG_CK_EDGEUSE(first);
    const struct vertex *start_v = start_of(first);
    for (;;) {
        const struct vertex *end_v = end_of(tbl_eu(eu_tbl, (size_t)chain[len - 1]));
        if (end_v == start_v || len >= tbl_size) break;
        size_t next = tbl_size;
        for (size_t i = 0; i < tbl_size; i++) {
            if (in_chain(chain, len, i)) continue;
            if (start_of(tbl_eu(eu_tbl, i)) == end_v) {
                next = i;
                break;
            }
        }
        if (next == tbl_size) break;
        chain[len++] = (long)next;
    }
    *chain_len = len;
}

void nmg_close_shell(struct shell *s, struct zu_list *vlfree, const struct zn_tol *tol) {
    NMG_CK_SHELL(s);
    NMG_CK_TOL(tol);
    if (basic_debug()) zu_log("nmg_close_shell: s = %p\n", (void *)s);

    Closer c;
    c.s = s;
    c.vlfree = vlfree;
    c.tol = tol;
    zu_ptbl_init(&c.eu_tbl, 64, " &eu_tbl ");
    collect_border(&c.eu_tbl, s);
    if (c.size() == 0) {
        zu_ptbl_free(&c.eu_tbl);
        return;
    }
    zu_ptbl_init(&c.vert_tbl, 64, " &vert_tbl ");

    while (c.size() > 0) {
        if (!c.first_chain(2)) {
            zu_ptbl_rm(&c.eu_tbl, tbl_eu(&c.eu_tbl, 0));
            continue;
        }
        c.close_chain();
    }

    if (c.chain) zu_free(c.chain, "Table index");
    zu_ptbl_free(&c.eu_tbl);
    zu_ptbl_free(&c.vert_tbl);
}

struct shell *nmg_dup_shell(struct shell *s, void ***trans_tbl, struct zu_list *vlfree,
                            const struct zn_tol *tol) {
    NMG_CK_SHELL(s);
    NMG_CK_TOL(tol);
    if (basic_debug())
        zu_log("nmg_dup_shell(s = %p, trans_tbl = %p)\n", (void *)s, (void *)trans_tbl);

    struct model *m = nmg_find_model(&s->l.magic);
    const int64_t tbl_size = m->maxindex * 3;
    void **tbl = (void **)zu_calloc((size_t)tbl_size, sizeof(void *), "nmg_dup_shell trans_tbl");
    *trans_tbl = tbl;

    struct shell *new_s = nmg_msv(s->r_p);
    map_both(tbl, tbl_size, s, s->index, new_s, new_s->index);

    // Faces: the first loop makes the face, the others are copied into it.
    struct zu_ptbl faces;
    zu_ptbl_init(&faces, 64, " &faces ");
    struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        NMG_CK_FACEUSE(fu);
        if (fu->orientation != OT_SAME) continue;
        struct faceuse *new_fu = nullptr;
        struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            NMG_CK_LOOPUSE(lu);
            if (!new_fu) {
                struct loopuse *new_lu = nmg_dup_loop(lu, &new_s->l.magic, tbl);
                if (!new_lu) continue;
                map_loop_copy(tbl, tbl_size, lu, new_lu);
                new_fu = nmg_mf(new_lu);
                if (lu->orientation == OT_OPPOSITE) {
                    new_lu->orientation = OT_OPPOSITE;
                    new_lu->lumate_p->orientation = OT_OPPOSITE;
                }
                map_both(tbl, tbl_size, fu, fu->index, new_fu, new_fu->index);
                map_both(tbl, tbl_size, fu->fumate_p, fu->fumate_p->index, new_fu->fumate_p,
                         new_fu->fumate_p->index);
                map_both(tbl, tbl_size, fu->f_p, fu->f_p->index, new_fu->f_p, new_fu->f_p->index);
                continue;
            }
            struct loopuse *new_lu = nmg_dup_loop(lu, &new_fu->l.magic, tbl);
            if (new_lu) map_loop_copy(tbl, tbl_size, lu, new_lu);
        }
        if (!new_fu) continue;

        const struct face *f = fu->f_p;
        plane_t pl;
        if (f->g.magic_p && *f->g.magic_p == NMG_FACE_G_PLANE_MAGIC && fu_plane(fu, pl)) {
            nmg_face_g(new_fu, pl);
            const struct face_g_plane *fg = f->g.plane_p;
            const struct face_g_plane *nfg = new_fu->f_p->g.plane_p;
            map_both(tbl, tbl_size, fg, fg->index, nfg, nfg->index);
        }
        new_fu->orientation = fu->orientation;
        new_fu->fumate_p->orientation = fu->fumate_p->orientation;
        zu_ptbl_ins(&faces, new_fu);
    }

    if (faces.count > 0)
        nmg_gluefaces((struct faceuse **)faces.buffer, (int)faces.count, vlfree, tol);
    zu_ptbl_free(&faces);

    // Wire loops: the shell lists both uses of each; one copy per loop.
    struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &s->lu_hd) {
        NMG_CK_LOOPUSE(lu);
        if (tbl[lu->index] || tbl[lu->lumate_p->index]) continue;
        struct loopuse *new_lu = nmg_dup_loop(lu, &new_s->l.magic, tbl);
        if (new_lu) map_loop_copy(tbl, tbl_size, lu, new_lu);
    }

    // Wire edges: the shell lists both uses of each; one copy per edge.
    struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &s->eu_hd) {
        NMG_CK_EDGEUSE(eu);
        if (tbl[eu->index] || tbl[eu->eumate_p->index]) continue;
        struct vertex *old_v1 = start_of(eu), *old_v2 = end_of(eu);
        struct edgeuse *new_eu =
            nmg_me((struct vertex *)tbl[old_v1->index], (struct vertex *)tbl[old_v2->index], new_s);
        map_both(tbl, tbl_size, eu, eu->index, new_eu, new_eu->index);
        map_both(tbl, tbl_size, eu->eumate_p, eu->eumate_p->index, new_eu->eumate_p,
                 new_eu->eumate_p->index);
        const struct vertex *olds[2] = {old_v1, old_v2};
        struct vertex *news[2] = {start_of(new_eu), end_of(new_eu)};
        for (int k = 0; k < 2; k++) {
            if (!news[k]->vg_p && olds[k]->vg_p) nmg_vertex_gv(news[k], olds[k]->vg_p->coord);
            map_vertex(tbl, tbl_size, olds[k], news[k]);
        }
    }

    // A shell that held only a lone vertex keeps one at the same point.
    if (s->vu_p && new_s->vu_p) {
        struct vertex *ov = s->vu_p->v_p, *nv = new_s->vu_p->v_p;
        if (ov->vg_p && !nv->vg_p) nmg_vertex_gv(nv, ov->vg_p->coord);
        map_vertex(tbl, tbl_size, ov, nv);
    }
    return new_s;
}
