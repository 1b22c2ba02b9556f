// Tabulation: distinct records beneath an NMG record, collected in walk order with one mark per
// index.
#include <math.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_tab.h>
#include <topomesh/nmg_visit.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/log.h>

#include <optional>

#include "core/index_marks_private.h"
#include "core/walk_private.h"

namespace {

constexpr size_t kTabInitLen = 64;

// The state every tabulating walk carries.
struct TabState {
    std::optional<nmgcore::IndexMarks> visited;  // one mark per record index
    struct zu_ptbl *tab;   // the caller's table (edgeuses for nmg_e_and_v_tabulate)
    struct zu_ptbl *tab2;  // vertices, nmg_e_and_v_tabulate only
    point_t pt;            // line point, edgeuse-on-line only
    vect_t dir;            // line direction, edgeuse-on-line only
    struct zn_tol tol;     // tolerance copy, edgeuse-on-line only
};

// Sets the mark of `index`; true when it was already set.
inline bool seen(TabState *st, int64_t index) {
    return st->visited->test_and_set(index);
}

// Runs the walk from `magic_p` with `htab` over a state whose tables are already initialised.
void tab_walk(const uint32_t *magic_p, const struct nmg_visit_table *htab, TabState *st,
              struct zu_list *vlfree) {
    nmg_visit(const_cast<uint32_t *>(magic_p), htab, st, vlfree);
    st->visited.reset();
}

// Finds and tests the start record's model and allocates the marks.
void tab_begin(const uint32_t *magic_p, TabState *st) {
    struct model *m = nmg_find_model(magic_p);
    NMG_CK_MODEL(m);
    st->visited.emplace(m->maxindex + 1);
}

void tab_vertex(uint32_t *magic_p, void *state, int, struct zu_list *) {
    struct vertex *v = reinterpret_cast<struct vertex *>(magic_p);
    NMG_CK_VERTEX(v);
    TabState *st = static_cast<TabState *>(state);
    if (seen(st, v->index)) return;
    zu_ptbl_ins(st->tab, v);
}

void tab_vertexuse_a(uint32_t *magic_p, void *state, int, struct zu_list *) {
    if (*magic_p != NMG_VERTEXUSE_A_PLANE_MAGIC) return;
    struct vertexuse_a_plane *va = reinterpret_cast<struct vertexuse_a_plane *>(magic_p);
    TabState *st = static_cast<TabState *>(state);
    if (seen(st, va->index)) return;
    zu_ptbl_ins(st->tab, va);
}

void tab_edgeuse(uint32_t *magic_p, void *state, int, struct zu_list *) {
    struct edgeuse *eu = reinterpret_cast<struct edgeuse *>(magic_p);
    NMG_CK_EDGEUSE(eu);
    TabState *st = static_cast<TabState *>(state);
    if (seen(st, eu->index)) return;
    zu_ptbl_ins(st->tab, eu);
}

void tab_edge(uint32_t *magic_p, void *state, int, struct zu_list *) {
    struct edge *e = reinterpret_cast<struct edge *>(magic_p);
    NMG_CK_EDGE(e);
    TabState *st = static_cast<TabState *>(state);
    if (seen(st, e->index)) return;
    zu_ptbl_ins(st->tab, e);
}

void tab_edge_g(uint32_t *magic_p, void *state, int, struct zu_list *) {
    NMG_CK_EDGE_G_EITHER(magic_p);
    TabState *st = static_cast<TabState *>(state);
    const int64_t index = (*magic_p == NMG_EDGE_G_LSEG_MAGIC)
                              ? reinterpret_cast<struct edge_g_lseg *>(magic_p)->index
                              : reinterpret_cast<struct edge_g_cnurb *>(magic_p)->index;
    if (seen(st, index)) return;
    zu_ptbl_ins(st->tab, magic_p);
}

void tab_face(uint32_t *magic_p, void *state, int, struct zu_list *) {
    struct face *f = reinterpret_cast<struct face *>(magic_p);
    NMG_CK_FACE(f);
    TabState *st = static_cast<TabState *>(state);
    if (seen(st, f->index)) return;
    zu_ptbl_ins(st->tab, f);
}

// The point of a vertexuse's vertex, tested on the way.
const fastf_t *vu_point(const struct vertexuse *vu) {
    NMG_CK_VERTEXUSE(vu);
    NMG_CK_VERTEX(vu->v_p);
    NMG_CK_VERTEX_G(vu->v_p->vg_p);
    return vu->v_p->vg_p->coord;
}

void tab_edgeuse_on_line(uint32_t *magic_p, void *state, int, struct zu_list *) {
    struct edgeuse *eu = reinterpret_cast<struct edgeuse *>(magic_p);
    NMG_CK_EDGEUSE(eu);
    TabState *st = static_cast<TabState *>(state);
    if (seen(st, eu->index)) return;
    NMG_CK_TOL(&st->tol);
    struct edge_g_lseg *eg = eu->g.lseg_p;
    NMG_CK_EDGE_G_LSEG(eg);

    // Nearly parallel: |cos| of the angle between the edge and the line at least 0.9
    if (fabs(VDOT(eg->e_dir, st->dir)) < 0.9 * MAGNITUDE(eg->e_dir) * MAGNITUDE(st->dir)) return;

    // Both endpoints on the line
    if (zg_distsq_line3_pnt3(st->pt, st->dir, vu_point(eu->vu_p)) > st->tol.dist_sq) return;
    if (zg_distsq_line3_pnt3(st->pt, st->dir, vu_point(eu->eumate_p->vu_p)) > st->tol.dist_sq)
        return;

    zu_ptbl_ins(st->tab, eu);
}

void tab_e_and_v_edge(uint32_t *magic_p, void *state, int, struct zu_list *) {
    struct edge *e = reinterpret_cast<struct edge *>(magic_p);
    NMG_CK_EDGE(e);
    TabState *st = static_cast<TabState *>(state);
    if (seen(st, e->index)) return;
    zu_ptbl_ins(st->tab, e->eu_p);
}

void tab_e_and_v_vertex(uint32_t *magic_p, void *state, int, struct zu_list *) {
    struct vertex *v = reinterpret_cast<struct vertex *>(magic_p);
    NMG_CK_VERTEX(v);
    TabState *st = static_cast<TabState *>(state);
    if (seen(st, v->index)) return;
    zu_ptbl_ins(st->tab2, v);
}

struct nmg_visit_table make_table(nmg_visit_fn nmg_visit_table::*slot, nmg_visit_fn fn) {
    struct nmg_visit_table t {};
    t.*slot = fn;
    return t;
}

const struct nmg_visit_table kVertexTab = make_table(&nmg_visit_table::visit_vertex, tab_vertex);
const struct nmg_visit_table kVertexuseATab =
    make_table(&nmg_visit_table::visit_vertexuse_a, tab_vertexuse_a);
const struct nmg_visit_table kEdgeuseTab =
    make_table(&nmg_visit_table::before_edgeuse, tab_edgeuse);
const struct nmg_visit_table kEdgeTab = make_table(&nmg_visit_table::visit_edge, tab_edge);
const struct nmg_visit_table kEdgeGTab = make_table(&nmg_visit_table::visit_edge_g, tab_edge_g);
const struct nmg_visit_table kFaceTab = make_table(&nmg_visit_table::visit_face, tab_face);
const struct nmg_visit_table kEdgeuseOnLineTab =
    make_table(&nmg_visit_table::before_edgeuse, tab_edgeuse_on_line);
const struct nmg_visit_table kEAndVTab = [] {
    struct nmg_visit_table t {};
    t.visit_edge = tab_e_and_v_edge;
    t.visit_vertex = tab_e_and_v_vertex;
    return t;
}();

// The common shape of the single-table walks.
void tabulate(struct zu_ptbl *tab, const uint32_t *magic_p, const struct nmg_visit_table *htab,
              struct zu_list *vlfree) {
    TabState st{};
    tab_begin(magic_p, &st);
    zu_ptbl_init(tab, kTabInitLen, " tab");
    st.tab = tab;
    tab_walk(magic_p, htab, &st, vlfree);
}

// The table from a direct walk of the uses: walk(marks) lists each record once, by its mark,
// and says whether it could start from magic_p; when not, the visit with htab lists them.
template <class Walk>
void tabulate_direct(struct zu_ptbl *tab, const uint32_t *magic_p,
                     const struct nmg_visit_table *htab, struct zu_list *vlfree, Walk walk) {
    TabState st{};
    tab_begin(magic_p, &st);
    zu_ptbl_init(tab, kTabInitLen, " tab");
    if (walk(*st.visited)) {
        st.visited.reset();
        return;
    }
    st.tab = tab;
    tab_walk(magic_p, htab, &st, vlfree);
}

}  // namespace

// The vertices, edges and uses of edges that a face's second faceuse meets were met, in the same
// order, under its first: walks for those alone pass over the second.
void nmg_vertex_tabulate(struct zu_ptbl *tab, const uint32_t *magic_p, struct zu_list *vlfree) {
    tabulate_direct(tab, magic_p, &kVertexTab, vlfree, [&](nmgcore::IndexMarks &marks) {
        nmgcore::OneFaceuseOfEach one_side(marks, false);
        return nmgcore::walk_uses(
            magic_p, [](struct edgeuse *) {},
            [&](struct vertex *v) {
                if (!marks.test_and_set(v->index)) zu_ptbl_ins(tab, v);
            },
            &one_side);
    });
}

void nmg_vertexuse_normal_tabulate(struct zu_ptbl *tab, const uint32_t *magic_p,
                                   struct zu_list *vlfree) {
    tabulate(tab, magic_p, &kVertexuseATab, vlfree);
}

void nmg_edgeuse_tabulate(struct zu_ptbl *tab, const uint32_t *magic_p, struct zu_list *vlfree) {
    tabulate_direct(tab, magic_p, &kEdgeuseTab, vlfree, [&](nmgcore::IndexMarks &marks) {
        return nmgcore::walk_edgeuses(magic_p, [&](struct edgeuse *eu) {
            if (!marks.test_and_set(eu->index)) zu_ptbl_ins(tab, eu);
        });
    });
}

// The edges (or edge geometries) come in order of first use along the walk's edgeuses, as the
// visit meets them; the direct walk reads only the edgeuses and their edges.
void nmg_edge_tabulate(struct zu_ptbl *tab, const uint32_t *magic_p, struct zu_list *vlfree) {
    tabulate_direct(tab, magic_p, &kEdgeTab, vlfree, [&](nmgcore::IndexMarks &marks) {
        nmgcore::OneFaceuseOfEach one_side(marks, false);
        return nmgcore::walk_edgeuses(
            magic_p,
            [&](struct edgeuse *eu) {
                struct edge *e = eu->e_p;
                NMG_CK_EDGE(e);
                if (!marks.test_and_set(e->index)) zu_ptbl_ins(tab, e);
            },
            &one_side);
    });
}

void nmg_edge_g_tabulate(struct zu_ptbl *tab, const uint32_t *magic_p, struct zu_list *vlfree) {
    tabulate_direct(tab, magic_p, &kEdgeGTab, vlfree, [&](nmgcore::IndexMarks &marks) {
        return nmgcore::walk_edgeuses(magic_p, [&](struct edgeuse *eu) {
            NMG_CK_EDGE(eu->e_p);
            uint32_t *g = eu->g.magic_p;
            if (!g) return;
            NMG_CK_EDGE_G_EITHER(g);
            const int64_t index = (*g == NMG_EDGE_G_LSEG_MAGIC)
                                      ? reinterpret_cast<struct edge_g_lseg *>(g)->index
                                      : reinterpret_cast<struct edge_g_cnurb *>(g)->index;
            if (!marks.test_and_set(index)) zu_ptbl_ins(tab, g);
        });
    });
}

// Under a model, region or shell the faces come in order of first use along the shells' faceuse
// lists, which is the order of the structure walk; they are read here directly.
void nmg_face_tabulate(struct zu_ptbl *tab, const uint32_t *magic_p, struct zu_list *vlfree) {
    const uint32_t kind = magic_p ? *magic_p : 0;
    if (kind != NMG_MODEL_MAGIC && kind != NMG_REGION_MAGIC && kind != NMG_SHELL_MAGIC) {
        tabulate(tab, magic_p, &kFaceTab, vlfree);
        return;
    }
    TabState st{};
    tab_begin(magic_p, &st);
    zu_ptbl_init(tab, kTabInitLen, " tab");
    nmgcore::IndexMarks &marks = *st.visited;
    auto shell = [&](const struct shell *s) {
        NMG_CK_SHELL(s);
        for (const struct zu_list *p = s->fu_hd.forw; p && p != &s->fu_hd; p = p->forw) {
            const struct faceuse *fu = reinterpret_cast<const struct faceuse *>(p);
            NMG_CK_FACEUSE(fu);
            struct face *f = fu->f_p;
            NMG_CK_FACE(f);
            if (!marks.test_and_set(f->index)) zu_ptbl_ins(tab, f);
        }
    };
    auto region = [&](const struct nmgregion *r) {
        NMG_CK_REGION(r);
        for (const struct zu_list *p = r->s_hd.forw; p && p != &r->s_hd; p = p->forw)
            shell(reinterpret_cast<const struct shell *>(p));
    };
    if (kind == NMG_SHELL_MAGIC) {
        shell(reinterpret_cast<const struct shell *>(magic_p));
    } else if (kind == NMG_REGION_MAGIC) {
        region(reinterpret_cast<const struct nmgregion *>(magic_p));
    } else {
        const struct model *m = reinterpret_cast<const struct model *>(magic_p);
        for (const struct zu_list *p = m->r_hd.forw; p && p != &m->r_hd; p = p->forw)
            region(reinterpret_cast<const struct nmgregion *>(p));
    }
}

void nmg_edgeuse_on_line_tabulate(struct zu_ptbl *tab, const uint32_t *magic_p, const point_t pt,
                                  const vect_t dir, struct zu_list *vlfree,
                                  const struct zn_tol *tol) {
    NMG_CK_TOL(tol);
    TabState st{};
    tab_begin(magic_p, &st);
    zu_ptbl_init(tab, kTabInitLen, " tab");
    st.tab = tab;
    VMOVE(st.pt, pt);
    VMOVE(st.dir, dir);
    st.tol = *tol;
    tab_walk(magic_p, &kEdgeuseOnLineTab, &st, vlfree);
}

void nmg_e_and_v_tabulate(struct zu_ptbl *eutab, struct zu_ptbl *vtab, const uint32_t *magic_p,
                          struct zu_list *vlfree) {
    TabState st{};
    tab_begin(magic_p, &st);
    zu_ptbl_init(eutab, kTabInitLen, " eutab");
    zu_ptbl_init(vtab, kTabInitLen, " vtab");
    nmgcore::IndexMarks &marks = *st.visited;
    nmgcore::OneFaceuseOfEach one_side(marks, false);
    const bool walked = nmgcore::walk_uses(
        magic_p,
        [&](struct edgeuse *eu) {
            const struct edge *e = eu->e_p;
            NMG_CK_EDGE(e);
            if (!marks.test_and_set(e->index)) zu_ptbl_ins(eutab, e->eu_p);
        },
        [&](struct vertex *v) {
            if (!marks.test_and_set(v->index)) zu_ptbl_ins(vtab, v);
        },
        &one_side);
    if (walked) {
        st.visited.reset();
        return;
    }
    st.tab = eutab;
    st.tab2 = vtab;
    tab_walk(magic_p, &kEAndVTab, &st, vlfree);
}

void nmg_edgeuse_with_eg_tabulate(struct zu_ptbl *tab, const uint32_t *eg_magic_p) {
    NMG_CK_EDGE_G_EITHER(eg_magic_p);
    // Both geometry kinds keep their use ring at the same place.
    const struct zu_list *hd =
        (*eg_magic_p == NMG_EDGE_G_LSEG_MAGIC)
            ? &reinterpret_cast<const struct edge_g_lseg *>(eg_magic_p)->eu_hd2
            : &reinterpret_cast<const struct edge_g_cnurb *>(eg_magic_p)->eu_hd2;
    zu_ptbl_init(tab, kTabInitLen, " tab");
    for (struct zu_list *l2 = hd->forw; l2 && l2 != hd; l2 = l2->forw) {
        struct edgeuse *eu = NMG_EU_FROM_L2(l2);
        if (eu->g.magic_p != eg_magic_p) zu_bomb("nmg_edgeuse_with_eg_tabulate() eu disavows eg\n");
        zu_ptbl_ins_unique(tab, eu);
    }
}
