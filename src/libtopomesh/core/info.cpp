// Topology queries: owner walks, membership tests, radial walks and edge searches.
#include <topomesh/nmg_info.h>
#include <zu/log.h>

#include <initializer_list>

#include "core/radial_step_private.h"

namespace {

// The magic word of a record's parent, or 0 for a null parent.
inline uint32_t up_magic(const uint32_t *up) {
    // Zero sends a null parent to the default branch of the switches below, beside the unknown
    // words.
    return up ? *up : 0;
}

// The vertex at the far end of an edgeuse.
inline const struct vertex *end_vertex(const struct edgeuse *eu) {
    return eu->eumate_p->vu_p->v_p;
}

}  // namespace

// Climbs one owner per turn, the magic word at p telling which record type to read next. Records
// that are shared by uses (face, loop, edge, vertex) first step to one of those uses and go on
// from there.
struct model *nmg_find_model(const uint32_t *magic_p) {
    const uint32_t *p = magic_p;
    for (;;) {
        // Tested at every step, so a broken link halfway up is fatal too; the message shows the
        // pointer the search began with, not the record where it broke off.
        if (!p) {
            zu_log("nmg_find_model(%p) encountered null pointer\n", (const void *)magic_p);
            zu_bomb("nmg_find_model() null pointer\n");
        }
        switch (*p) {
            case NMG_MODEL_MAGIC:
                return (struct model *)p;
            case NMG_REGION_MAGIC:
                p = (const uint32_t *)((const struct nmgregion *)p)->m_p;
                break;
            case NMG_SHELL_MAGIC:
                p = (const uint32_t *)((const struct shell *)p)->r_p;
                break;
            case NMG_FACEUSE_MAGIC:
                p = (const uint32_t *)((const struct faceuse *)p)->s_p;
                break;
            case NMG_FACE_MAGIC:
                p = (const uint32_t *)((const struct face *)p)->fu_p;
                break;
            case NMG_LOOPUSE_MAGIC:
                p = ((const struct loopuse *)p)->up.magic_p;
                break;
            case NMG_LOOP_MAGIC:
                p = (const uint32_t *)((const struct loop *)p)->lu_p;
                break;
            case NMG_EDGEUSE_MAGIC:
                p = ((const struct edgeuse *)p)->up.magic_p;
                break;
            case NMG_EDGE_MAGIC:
                p = (const uint32_t *)((const struct edge *)p)->eu_p;
                break;
            case NMG_VERTEXUSE_MAGIC:
                p = ((const struct vertexuse *)p)->up.magic_p;
                break;
            case NMG_VERTEX_MAGIC:
                // The ring link sits at the start of a vertexuse, so forw is the first use itself.
                // A vertex with no uses leads back to its own list head, whose word matches no
                // case and is fatal below.
                p = (const uint32_t *)((const struct vertex *)p)->vu_hd.forw;
                break;
            // Geometry and attribute records end here: they have no case above, so there is no
            // step up from them.
            default:
                zu_log("nmg_find_model() can't get model for magic=%x (%s)\n", *p,
                       zu_identify_magic(*p));
                zu_bomb("nmg_find_model() failure\n");
        }
    }
}

// Works like nmg_find_model but stops at the shell; a region or model is fatal, as it lies above
// any one shell. For a vertex used in two shells the answer is the shell of the first vertexuse in
// its list.
struct shell *nmg_find_shell(const uint32_t *magic_p) {
    const uint32_t *p = magic_p;
    for (;;) {
        if (!p) {
            zu_log("nmg_find_shell(%p) encountered null pointer\n", (const void *)magic_p);
            zu_bomb("nmg_find_shell() null pointer\n");
        }
        switch (*p) {
            case NMG_SHELL_MAGIC:
                return (struct shell *)p;
            case NMG_FACEUSE_MAGIC:
                p = (const uint32_t *)((const struct faceuse *)p)->s_p;
                break;
            case NMG_FACE_MAGIC:
                p = (const uint32_t *)((const struct face *)p)->fu_p;
                break;
            case NMG_LOOPUSE_MAGIC:
                p = ((const struct loopuse *)p)->up.magic_p;
                break;
            case NMG_LOOP_MAGIC:
                p = (const uint32_t *)((const struct loop *)p)->lu_p;
                break;
            case NMG_EDGEUSE_MAGIC:
                p = ((const struct edgeuse *)p)->up.magic_p;
                break;
            case NMG_EDGE_MAGIC:
                p = (const uint32_t *)((const struct edge *)p)->eu_p;
                break;
            case NMG_VERTEXUSE_MAGIC:
                p = ((const struct vertexuse *)p)->up.magic_p;
                break;
            case NMG_VERTEX_MAGIC:
                p = (const uint32_t *)((const struct vertex *)p)->vu_hd.forw;
                break;
            default:
                zu_log("nmg_find_shell() can't get shell for magic=%x (%s)\n", *p,
                       zu_identify_magic(*p));
                zu_bomb("nmg_find_shell() failure\n");
        }
    }
}

// A wire loop hangs from the shell itself, a face loop from a faceuse one level down; no other
// parent, null included, is accepted.
struct shell *nmg_find_s_of_lu(const struct loopuse *lu) {
    switch (up_magic(lu->up.magic_p)) {
        case NMG_SHELL_MAGIC:
            return lu->up.s_p;
        case NMG_FACEUSE_MAGIC:
            return lu->up.fu_p->s_p;
        default:
            zu_bomb("nmg_find_s_of_lu() bad parent for loopuse\n");
    }
}

struct shell *nmg_find_s_of_eu(const struct edgeuse *eu) {
    switch (up_magic(eu->up.magic_p)) {
        case NMG_SHELL_MAGIC:
            return eu->up.s_p;
        case NMG_LOOPUSE_MAGIC:
            return nmg_find_s_of_lu(eu->up.lu_p);
        default:
            zu_bomb("nmg_find_s_of_eu() bad parent for edgeuse\n");
    }
}

// Null is the one parent refused here. Anything that is neither shell nor loopuse is taken for an
// edgeuse and handed on to nmg_find_s_of_eu.
struct shell *nmg_find_s_of_vu(const struct vertexuse *vu) {
    NMG_CK_VERTEXUSE(vu);
    switch (up_magic(vu->up.magic_p)) {
        case NMG_SHELL_MAGIC:
            return vu->up.s_p;
        case NMG_LOOPUSE_MAGIC:
            return nmg_find_s_of_lu(vu->up.lu_p);
        default:
            if (!vu->up.magic_p) zu_bomb("nmg_find_s_of_eu() bad parent for edgeuse\n");
            return nmg_find_s_of_eu(vu->up.eu_p);
    }
}

struct faceuse *nmg_find_fu_of_eu(const struct edgeuse *eu) {
    NMG_CK_EDGEUSE(eu);
    if (up_magic(eu->up.magic_p) == NMG_LOOPUSE_MAGIC &&
        up_magic(eu->up.lu_p->up.magic_p) == NMG_FACEUSE_MAGIC)
        return eu->up.lu_p->up.fu_p;
    return nullptr;
}

// Stricter than nmg_find_fu_of_eu: a wire loop gives NULL, but a parent that is neither faceuse
// nor shell is fatal.
struct faceuse *nmg_find_fu_of_lu(const struct loopuse *lu) {
    switch (up_magic(lu->up.magic_p)) {
        case NMG_FACEUSE_MAGIC:
            return lu->up.fu_p;
        case NMG_SHELL_MAGIC:
            return nullptr;
        default:
            zu_log("Error at %s %d:\nInvalid loopuse parent magic (%x)\n", __FILE__, __LINE__,
                   up_magic(lu->up.magic_p));
            zu_bomb("nmg_find_fu_of_lu() giving up on loopuse");
    }
}

// Climbs from a loop of one vertex directly, or from an edgeuse through its loop; uses under a
// shell give NULL. An unknown parent of the vertexuse or edgeuse is logged and gives NULL, while a
// bad parent of the loopuse is fatal in nmg_find_fu_of_lu.
struct faceuse *nmg_find_fu_of_vu(const struct vertexuse *vu) {
    NMG_CK_VERTEXUSE(vu);
    switch (up_magic(vu->up.magic_p)) {
        case NMG_LOOPUSE_MAGIC:
            return nmg_find_fu_of_lu(vu->up.lu_p);
        case NMG_SHELL_MAGIC:
            if (nmg_debug & NMG_DEBUG_BASIC)
                zu_log("nmg_find_fu_of_vu(vu=%p) vertexuse is child of shell, can't find faceuse\n",
                       (const void *)vu);
            return nullptr;
        case NMG_EDGEUSE_MAGIC: {
            const struct edgeuse *eu = vu->up.eu_p;
            switch (up_magic(eu->up.magic_p)) {
                case NMG_SHELL_MAGIC:
                    if (nmg_debug & NMG_DEBUG_BASIC)
                        zu_log(
                            "nmg_find_fu_of_vu(vu=%p) vertexuse is child of shell/edgeuse, can't "
                            "find "
                            "faceuse\n",
                            (const void *)vu);
                    return nullptr;
                case NMG_LOOPUSE_MAGIC:
                    return nmg_find_fu_of_lu(eu->up.lu_p);
                default:
                    zu_log("Error at %s %d:\nInvalid loopuse parent magic %x\n", __FILE__, __LINE__,
                           up_magic(eu->up.magic_p));
                    return nullptr;
            }
        }
        default:
            zu_log("Error at %s %d:\nInvalid vertexuse parent magic %x\n", __FILE__, __LINE__,
                   up_magic(vu->up.magic_p));
            return nullptr;
    }
}

// NULL covers the vertexuse held by a shell, the end of a wire edge and a bad parent alike;
// nothing is logged.
struct loopuse *nmg_find_lu_of_vu(const struct vertexuse *vu) {
    NMG_CK_VERTEXUSE(vu);
    switch (up_magic(vu->up.magic_p)) {
        case NMG_LOOPUSE_MAGIC:
            return vu->up.lu_p;
        case NMG_EDGEUSE_MAGIC:
            if (up_magic(vu->up.eu_p->up.magic_p) == NMG_LOOPUSE_MAGIC) return vu->up.eu_p->up.lu_p;
            return nullptr;
        default:
            return nullptr;
    }
}

struct edgeuse *nmg_find_eu_of_vu(const struct vertexuse *vu) {
    NMG_CK_VERTEXUSE(vu);
    if (up_magic(vu->up.magic_p) == NMG_EDGEUSE_MAGIC) return vu->up.eu_p;
    return nullptr;
}

// All four kinds of children must be missing; a shell holding one lone vertexuse is not empty.
int nmg_shell_is_empty(const struct shell *s) {
    NMG_CK_SHELL(s);
    return ZU_LIST_IS_EMPTY(&s->fu_hd) && ZU_LIST_IS_EMPTY(&s->lu_hd) &&
           ZU_LIST_IS_EMPTY(&s->eu_hd) && s->vu_p == nullptr;
}

// Looks for the vertexuse itself, not its vertex, so another use of the same vertex in the loop
// does not match. Never returns NULL: a loop without edges and a vertexuse from elsewhere are both
// fatal.
struct edgeuse *nmg_find_eu_with_vu_in_lu(const struct loopuse *lu, const struct vertexuse *vu) {
    NMG_CK_LOOPUSE(lu);
    NMG_CK_VERTEXUSE(vu);
    if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC)
        zu_bomb("nmg_find_eu_with_vu_in_lu: loop has no edges!\n");
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        if (eu->vu_p == vu) return (struct edgeuse *)eu;
    }
    zu_bomb("nmg_find_eu_with_vu_in_lu:  Unable to find vu!\n");
}

// The loopuse a vertexuse lies in: its parent, or its parent edgeuse's parent; NULL otherwise.
static const struct loopuse *lu_holding_vu(const struct vertexuse *vu) {
    uint32_t m = up_magic(vu->up.magic_p);
    if (m == NMG_LOOPUSE_MAGIC) return vu->up.lu_p;
    if (m == NMG_EDGEUSE_MAGIC && up_magic(vu->up.eu_p->up.magic_p) == NMG_LOOPUSE_MAGIC)
        return vu->up.eu_p->up.lu_p;
    return nullptr;
}

// Matches one side of the face only: a use in fu's mate does not count. Loops of a single vertex
// do count, and the first match in the vertex's list is returned.
struct vertexuse *nmg_find_v_in_face(const struct vertex *v, const struct faceuse *fu) {
    NMG_CK_VERTEX(v);
    const struct vertexuse *vu;
    ZU_LIST_FOR(vu, vertexuse, &v->vu_hd) {
        const struct loopuse *lu = lu_holding_vu(vu);
        if (lu && up_magic(lu->up.magic_p) == NMG_FACEUSE_MAGIC && lu->up.fu_p == fu)
            return (struct vertexuse *)vu;
    }
    return nullptr;
}

// Differs from nmg_find_v_in_face in two ways: either faceuse of f will do, and only edgeuse
// starts are looked at, so a vertex standing alone in a loop of f gives NULL.
struct vertexuse *nmg_is_vertex_in_face(const struct vertex *v, const struct face *f) {
    NMG_CK_VERTEX(v);
    NMG_CK_FACE(f);
    const struct vertexuse *vu;
    ZU_LIST_FOR(vu, vertexuse, &v->vu_hd) {
        if (up_magic(vu->up.magic_p) != NMG_EDGEUSE_MAGIC) continue;
        const struct faceuse *fu = nmg_find_fu_of_eu(vu->up.eu_p);
        if (fu && fu->f_p == f) return (struct vertexuse *)vu;
    }
    return nullptr;
}

// With edges_only set, uses held directly by a loopuse or shell are passed over, and a match must
// be the start of an edgeuse, in a loop or wire. An unknown parent is fatal either way.
struct vertexuse *nmg_find_v_in_shell(const struct vertex *v, const struct shell *s,
                                      int edges_only) {
    NMG_CK_VERTEX(v);
    const struct vertexuse *vu;
    ZU_LIST_FOR(vu, vertexuse, &v->vu_hd) {
        const struct shell *vs;
        switch (up_magic(vu->up.magic_p)) {
            case NMG_LOOPUSE_MAGIC:
                if (edges_only) continue;
                vs = nmg_find_s_of_lu(vu->up.lu_p);
                break;
            case NMG_SHELL_MAGIC:
                if (edges_only) continue;
                vs = vu->up.s_p;
                break;
            case NMG_EDGEUSE_MAGIC:
                vs = nmg_find_s_of_eu(vu->up.eu_p);
                break;
            default:
                zu_bomb("nmg_find_v_in_shell(): bad vu up ptr\n");
        }
        if (vs == s) return (struct vertexuse *)vu;
    }
    return nullptr;
}

// Counts only wire loops of one vertex, hung from s itself. A vertex alone in a face loop, or held
// by s->vu_p, gives 0.
int nmg_is_vertex_a_selfloop_in_shell(const struct vertex *v, const struct shell *s) {
    NMG_CK_VERTEX(v);
    NMG_CK_SHELL(s);
    const struct vertexuse *vu;
    ZU_LIST_FOR(vu, vertexuse, &v->vu_hd) {
        if (up_magic(vu->up.magic_p) != NMG_LOOPUSE_MAGIC) continue;
        const struct loopuse *lu = vu->up.lu_p;
        if (up_magic(lu->up.magic_p) == NMG_SHELL_MAGIC && lu->up.s_p == s) return 1;
    }
    return 0;
}

// Compares start vertices only. In a closed loop that covers all of them, because each edgeuse
// ends where the next one starts.
int nmg_is_vertex_in_edgelist(const struct vertex *v, const struct zu_list *hd) {
    NMG_CK_VERTEX(v);
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, hd) {
        if (eu->vu_p->v_p == v) return 1;
    }
    return 0;
}

// singletons decides whether a loop that is one vertex can answer yes. A loopuse whose child is
// neither a vertexuse nor an edgeuse is fatal.
int nmg_is_vertex_in_looplist(const struct vertex *v, const struct zu_list *hd, int singletons) {
    NMG_CK_VERTEX(v);
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, hd) {
        uint32_t m = NMG_LU_CHILD_MAGIC(lu);
        if (m == NMG_VERTEXUSE_MAGIC) {
            if (singletons && ((const struct vertexuse *)lu->down_hd.forw)->v_p == v) return 1;
        } else if (m == NMG_EDGEUSE_MAGIC) {
            if (nmg_is_vertex_in_edgelist(v, &lu->down_hd)) return 1;
        } else {
            zu_bomb("nmg_is_vertex_in_loopuse() bad magic\n");
        }
    }
    return 0;
}


// Any use will do: mates and radial edgeuses share the edge record that is compared.
int nmg_is_edge_in_edgelist(const struct edge *e, const struct zu_list *hd) {
    NMG_CK_EDGE(e);
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, hd) {
        if (eu->e_p == e) return 1;
    }
    return 0;
}

int nmg_is_edge_in_looplist(const struct edge *e, const struct zu_list *hd) {
    NMG_CK_EDGE(e);
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, hd) {
        uint32_t m = NMG_LU_CHILD_MAGIC(lu);
        if (m == NMG_VERTEXUSE_MAGIC) continue;
        if (m != NMG_EDGEUSE_MAGIC) zu_bomb("nmg_is_edge_in_loopuse() bad magic\n");
        if (nmg_is_edge_in_edgelist(e, &lu->down_hd)) return 1;
    }
    return 0;
}

namespace {

// True when the edgeuse hangs in a loop of a face.
bool eu_in_face_loop(const struct edgeuse *eu) {
    if (up_magic(eu->up.magic_p) != NMG_LOOPUSE_MAGIC) return false;
    return up_magic(eu->up.lu_p->up.magic_p) == NMG_FACEUSE_MAGIC;
}

// The faceuse of an edgeuse in a face loop, else NULL.
const struct faceuse *face_loop_fu(const struct edgeuse *eu) {
    return eu_in_face_loop(eu) ? eu->up.lu_p->up.fu_p : nullptr;
}

// What the uses of e tell about e being in the faceuse list hd, without walking hd: the uses of
// an edge are those around its radial ring, and a faceuse lies on its shell's fu_hd. 0 when no
// use is in a face loop; 1 when one is in a face loop of a faceuse whose shell's fu_hd is hd;
// -1 otherwise, or when the ring is longer than is walked here or does not close.
int edge_in_facelist_by_uses(const struct edge *e, const struct zu_list *hd) {
    // Caps the walk at 1024 steps, each looking at an edgeuse and its mate, so a ring that never
    // returns to its start ends in -1 instead of an endless loop.
    constexpr int kMaxUses = 1024;
    const struct edgeuse *first = e->eu_p;
    if (!first) return -1;
    bool in_face = false;
    const struct edgeuse *r = first;
    for (int n = 0; n < kMaxUses; n++) {
        if (!r || !r->eumate_p) return -1;
        for (const struct edgeuse *u : {r, (const struct edgeuse *)r->eumate_p}) {
            const struct faceuse *fu = face_loop_fu(u);
            if (!fu) continue;
            // The list is recognised by address, so 1 can come only when hd is the head inside a
            // shell.
            if (fu->s_p && &fu->s_p->fu_hd == hd) return 1;
            in_face = true;
        }
        // Crossing to the mate and then to its radial lands on the next pair of uses. An edge with
        // four uses in two pairs is back at first after two steps.
        r = r->eumate_p->radial_p;
        // With no use in a face loop, no faceuse list can hold the edge and 0 is final. Otherwise
        // the answer stays open, because hd may be a list that is not a shell's own, and the
        // caller has to walk it.
        if (r == first) return in_face ? -1 : 0;
    }
    return -1;
}

// The same for a vertex, over its uses: in a face loop as an edgeuse's start or as a vertex loop.
int vertex_in_facelist_by_uses(const struct vertex *v, const struct zu_list *hd) {
    bool in_face = false;
    const struct vertexuse *vu;
    ZU_LIST_FOR(vu, vertexuse, &v->vu_hd) {
        const struct loopuse *lu = nullptr;
        if (up_magic(vu->up.magic_p) == NMG_EDGEUSE_MAGIC) {
            const struct edgeuse *eu = vu->up.eu_p;
            if (up_magic(eu->up.magic_p) == NMG_LOOPUSE_MAGIC) lu = eu->up.lu_p;
        } else if (up_magic(vu->up.magic_p) == NMG_LOOPUSE_MAGIC) {
            lu = vu->up.lu_p;
        }
        if (!lu || up_magic(lu->up.magic_p) != NMG_FACEUSE_MAGIC) continue;
        const struct faceuse *fu = lu->up.fu_p;
        if (fu->s_p && &fu->s_p->fu_hd == hd) return 1;
        in_face = true;
    }
    return in_face ? -1 : 0;
}

}  // namespace

// Asks the uses of v first. 0 and 1 are final; -1 leaves the question open, and only then are the
// loops in hd searched, with singletons set so that vertex loops count as they do in the first
// look.
int nmg_is_vertex_in_facelist(const struct vertex *v, const struct zu_list *hd) {
    NMG_CK_VERTEX(v);
    const int by_uses = vertex_in_facelist_by_uses(v, hd);
    if (by_uses >= 0) return by_uses;
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, hd) {
        if (nmg_is_vertex_in_looplist(v, &fu->lu_hd, 1)) return 1;
    }
    return 0;
}

// Runs the same two stages for an edge: the radial ring first, then the loops of hd when the ring
// gives -1.
int nmg_is_edge_in_facelist(const struct edge *e, const struct zu_list *hd) {
    NMG_CK_EDGE(e);
    const int by_uses = edge_in_facelist_by_uses(e, hd);
    if (by_uses >= 0) return by_uses;
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, hd) {
        if (nmg_is_edge_in_looplist(e, &fu->lu_hd)) return 1;
    }
    return 0;
}

int nmg_is_loop_in_facelist(const struct loop *l, const struct zu_list *hd) {
    NMG_CK_LOOP(l);
    // A loop has two uses, lu_p and its mate; when neither hangs from a faceuse (a wire loop),
    // no list of faceuses holds the loop.
    const struct loopuse *lu1 = l->lu_p;
    // Both uses must be at hand for the early answer; with either pointer null the list is
    // searched.
    if (lu1 && lu1->lumate_p && up_magic(lu1->up.magic_p) != NMG_FACEUSE_MAGIC &&
        up_magic(lu1->lumate_p->up.magic_p) != NMG_FACEUSE_MAGIC)
        return 0;
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, hd) {
        const struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            if (lu->l_p == l) return 1;
        }
    }
    return 0;
}

// eu must lie in a face loop; the faceuse test stops a wire edgeuse before fu is read. Returns the
// next use around the edge in the same face, on either side of it. When the face uses the edge
// just once, the walk comes round to eu's own mate, which shares the face, and ends there.
struct edgeuse *nmg_faceradial(const struct edgeuse *eu) {
    NMG_CK_EDGEUSE(eu);
    const struct faceuse *fu = nmg_find_fu_of_eu(eu);
    NMG_CK_FACEUSE(fu);
    const struct face *f = fu->f_p;
    const struct edgeuse *r = eu->radial_p;
    for (;;) {
        const struct faceuse *rfu = nmg_find_fu_of_eu(r);
        if (rfu && rfu->f_p == f) return (struct edgeuse *)r;
        r = r->eumate_p->radial_p;
    }
}

struct edgeuse *nmg_radial_face_edge_in_shell(const struct edgeuse *eu) {
    NMG_CK_EDGEUSE(eu);
    return const_cast<struct edgeuse *>(nmgcore::radial_face_eu_in(eu, nmg_find_s_of_eu(eu)));
}

// Looks at each pair around the edge until a use in an OT_SAME faceuse turns up. When there is
// none, as for a wire edge, the edge's first use is returned instead, so a caller that depends on
// the side must check the faceuse.
struct edgeuse *nmg_find_ot_same_eu_of_e(const struct edge *e) {
    NMG_CK_EDGE(e);
    const struct edgeuse *first = e->eu_p;
    const struct edgeuse *eu = first;
    do {
        NMG_CK_EDGEUSE(eu);
        const struct faceuse *fu = nmg_find_fu_of_eu(eu);
        if (fu && fu->orientation == OT_SAME) return (struct edgeuse *)eu;
        const struct edgeuse *mate = eu->eumate_p;
        NMG_CK_EDGEUSE(mate);
        fu = nmg_find_fu_of_eu(mate);
        if (fu && fu->orientation == OT_SAME) return (struct edgeuse *)mate;
        eu = eu->radial_p->eumate_p;
    } while (eu != first);
    return (struct edgeuse *)first;
}

namespace {

// False when no face other than f1 that uses f1's plane record has its uses in shell s: the
// faces of one plane record are the members of its f_hd list, so a short look there spares the
// walk over every faceuse of the shell. A long list is not read through (true: look in s).
bool other_face_of_fg_may_be_in(const struct face *f1, const struct shell *s) {
    // Up to 64 faces are read; the 65th gives true without being looked at, which costs the caller
    // a walk but never a wrong answer.
    constexpr int kMaxLook = 64;
    const struct zu_list *hd = &f1->g.plane_p->f_hd;
    int looked = 0;
    for (const struct zu_list *p = hd->forw; p != hd; p = p->forw) {
        if (++looked > kMaxLook) return true;
        const struct face *f = (const struct face *)p;
        if (f == f1) continue;
        const struct faceuse *fu = f->fu_p;
        // A face without a faceuse or mate cannot be ruled out, so it counts as a possible match.
        if (!fu || !fu->fumate_p || fu->s_p == s || fu->fumate_p->s_p == s) return true;
    }
    return false;
}

}  // namespace

// Finds another face in s1 on the very plane record of fu1's face and returns its faceuse that
// points the same way. Planes are compared by address: an equal plane kept in a second record does
// not match. fu1 need not lie in s1.
struct faceuse *nmg_find_fu_with_fg_in_s(const struct shell *s1, const struct faceuse *fu1) {
    NMG_CK_SHELL(s1);
    NMG_CK_FACEUSE(fu1);
    const struct face *f1 = fu1->f_p;
    NMG_CK_FACE(f1);
    NMG_CK_FACE_G_PLANE(f1->g.plane_p);
    // True when fu1 points along the stored normal: an OT_SAME use gives true on an unflipped face
    // and false on a flipped one, and its mate the reverse.
    const bool points1 = (fu1->orientation == OT_SAME) != (f1->flip != 0);
    if (!other_face_of_fg_may_be_in(f1, s1)) return nullptr;
    const struct faceuse *fu2;
    ZU_LIST_FOR(fu2, faceuse, &s1->fu_hd) {
        if (fu2 == fu1 || fu2 == fu1->fumate_p) continue;
        const struct face *f2 = fu2->f_p;
        if (f2->g.magic_p != f1->g.magic_p) continue;
        const bool points2 = (fu2->orientation == OT_SAME) != (f2->flip != 0);
        // The two uses of a face point opposite ways, so when fu2 disagrees its mate is the
        // answer. With fu1 OT_SAME on an unflipped face and fu2 OT_SAME on a flipped one, points1
        // is true, points2 false, and fu2's mate is returned.
        return (struct faceuse *)(points1 == points2 ? fu2 : fu2->fumate_p);
    }
    return nullptr;
}

namespace {

// Selects the rules inside search_eu_between: find_e excludes a whole edge, the other two exclude
// one edgeuse and its mate, and in_face also tests the faceuse.
enum class Search { findeu, in_face, find_e };

const char *search_name(Search which) {
    switch (which) {
        case Search::findeu:
            return "nmg_findeu";
        case Search::in_face:
            return "nmg_find_eu_in_face";
        default:
            return "nmg_find_e";
    }
}

// The edge search behind nmg_findeu, nmg_find_eu_in_face and nmg_find_e.
struct edgeuse *search_eu_between(Search which, const struct vertex *va, const struct vertex *vb,
                                  const struct shell *s, const struct faceuse *fu,
                                  const struct edgeuse *eup, const struct edge *e_excl,
                                  int dangling_only) {
    const char *name = search_name(which);

    NMG_CK_VERTEX(va);
    NMG_CK_VERTEX(vb);
    if (s) NMG_CK_SHELL(s);
    if (fu) NMG_CK_FACEUSE(fu);
    if (eup) {
        NMG_CK_EDGEUSE(eup);
        NMG_CK_EDGEUSE(eup->eumate_p);
    }

    // Reference orientation: the side the answer should lie on
    int ref_orientation = OT_SAME;
    // Taken from the excluded edgeuse, so the answer lies on the same side as eup. With no eup,
    // with a wire eup or for find_e it stays OT_SAME.
    if (which != Search::find_e && eup) {
        const struct faceuse *efu = nmg_find_fu_of_eu(eup);
        if (efu) ref_orientation = efu->orientation;
    }

    if (nmg_debug & NMG_DEBUG_FINDEU) {
        if (which == Search::find_e)
            zu_log("nmg_find_e() seeking e!=%8p between (%8p, %8p)\n", (const void *)e_excl,
                   (const void *)va, (const void *)vb);
        else
            zu_log("%s() seeking eu!=%8p/%8p between (%8p, %8p) %s\n", name, (const void *)eup,
                   eup ? (const void *)eup->eumate_p : nullptr, (const void *)va, (const void *)vb,
                   dangling_only ? "[dangling]" : "[any]");
    }

    const struct edgeuse *found = nullptr;
    const struct vertexuse *vu;
    // Starting from va's uses limits the search to edgeuses that begin at va; the first that
    // passes each test below wins.
    ZU_LIST_FOR(vu, vertexuse, &va->vu_hd) {
        if (!vu->up.magic_p) {
            zu_bomb(which == Search::findeu
                        ? "nmg_findeu() vertexuse in vu_hd list has null parent\n"
                    : which == Search::in_face
                        ? "nmg_find_eu_in_face() vertexuse in vu_hd list has null parent\n"
                        : "nmg_find_e() vertexuse in vu_hd list has null parent\n");
        }
        if (*vu->up.magic_p != NMG_EDGEUSE_MAGIC) continue;
        const struct edgeuse *eu = vu->up.eu_p;
        if (end_vertex(eu) != vb) continue;

        if (nmg_debug & NMG_DEBUG_FINDEU)
            zu_log("%s: check eu=%8p vertex=(%8p, %8p)\n", name, (const void *)eu,
                   (const void *)eu->vu_p->v_p, (const void *)vb);

        // find_e drops each use of the excluded edge. The other searches drop just eup and its
        // mate, so another use of the same edge, in a different face, can still be found.
        if (which == Search::find_e) {
            if (e_excl && eu->e_p == e_excl) {
                if (nmg_debug & NMG_DEBUG_FINDEU) zu_log("\tIgnoring -- excluded edge\n");
                continue;
            }
        } else if (eup && (eu == eup || eu == eup->eumate_p)) {
            if (nmg_debug & NMG_DEBUG_FINDEU) zu_log("\tIgnoring -- excluded edgeuse\n");
            continue;
        }

        if (s && nmg_find_s_of_eu(eu) != s) {
            if (nmg_debug & NMG_DEBUG_FINDEU)
                zu_log("\tIgnoring %p -- eu in wrong shell s=%p\n", (const void *)eu,
                       (const void *)eu->up.magic_p);
            continue;
        }
        if (which == Search::in_face && fu && nmg_find_fu_of_eu(eu) != fu) {
            if (nmg_debug & NMG_DEBUG_FINDEU)
                zu_log("\tIgnoring %p -- eu not in faceuse\n", (const void *)eu);
            continue;
        }

        // A radial that is the mate means the edge has no further pair of uses.
        if (dangling_only && eu->radial_p != eu->eumate_p) {
            if (nmg_debug & NMG_DEBUG_FINDEU)
                zu_log("\tIgnoring %8p/%8p (radial=%p)\n", (const void *)eu,
                       (const void *)eu->eumate_p, (const void *)eu->radial_p);
            continue;
        }

        if (nmg_debug & NMG_DEBUG_FINDEU)
            zu_log("\tFound %8p/%8p\n", (const void *)eu, (const void *)eu->eumate_p);
        found = eu;
        break;
    }

    // Answer with the use on the reference side of the face
    if (found) {
        // A wire edgeuse has no side and is returned as found. Changing to the mate also reverses
        // the direction, so the result may run from vb to va. In an in_face search it may also
        // leave fu: with eup null and an OT_OPPOSITE fu, the match in fu is exchanged for its
        // mate.
        const struct faceuse *ffu = nmg_find_fu_of_eu(found);
        if (ffu && ffu->orientation != ref_orientation) found = found->eumate_p;
    }

    if (nmg_debug & (NMG_DEBUG_BASIC | NMG_DEBUG_FINDEU))
        zu_log("%s() returns %p\n", name, (const void *)found);
    return (struct edgeuse *)found;
}

}  // namespace

// A null s searches all shells, a null eup excludes nothing, and dangling_only accepts only edges
// with a single pair of uses.
struct edgeuse *nmg_findeu(const struct vertex *va, const struct vertex *vb, const struct shell *s,
                           const struct edgeuse *eup, int dangling_only) {
    return search_eu_between(Search::findeu, va, vb, s, nullptr, eup, nullptr, dangling_only);
}

// A null fu lifts the faceuse test, so wire edgeuses can match too.
struct edgeuse *nmg_find_eu_in_face(const struct vertex *va, const struct vertex *vb,
                                    const struct faceuse *fu, const struct edgeuse *eup,
                                    int dangling_only) {
    return search_eu_between(Search::in_face, va, vb, nullptr, fu, eup, nullptr, dangling_only);
}

// Excludes by edge, so with e given the result belongs to a different edge between the two
// vertices; a null e excludes nothing.
struct edgeuse *nmg_find_e(const struct vertex *va, const struct vertex *vb, const struct shell *s,
                           const struct edge *e) {
    return search_eu_between(Search::find_e, va, vb, s, nullptr, nullptr, e, 0);
}

// Passing eu1 as the excluded edgeuse keeps it and its mate out of the answer when s2 is its own
// shell, and also sets the side the answer should lie on.
struct edgeuse *nmg_find_matching_eu_in_s(const struct edgeuse *eu1, const struct shell *s2) {
    NMG_CK_EDGEUSE(eu1);
    NMG_CK_SHELL(s2);
    // The far end through the mate: in a loop it is also where the next edgeuse starts, but a
    // wire edgeuse's ring neighbour in the shell may belong to another wire edge.
    const struct vertex *va = eu1->vu_p->v_p;
    const struct vertex *vb = end_vertex(eu1);
    // An edge in s2 needs an edgeuse of that shell at both ends, so a miss at either vertex
    // settles the answer before the search.
    if (!nmg_find_v_in_shell(va, s2, 1) || !nmg_find_v_in_shell(vb, s2, 1)) return nullptr;
    return nmg_findeu(va, vb, s2, eu1, 0);
}

// A crack runs out and back: a loop a to b to a has two edgeuses, each the partner of the other,
// and gives 1, while a triangle gives 0. Partners are matched by vertices, not by edge record.
// Loops outside a face and loops of one vertex give 0.
int nmg_loop_is_a_crack(const struct loopuse *lu) {
    NMG_CK_LOOPUSE(lu);
    if (up_magic(lu->up.magic_p) != NMG_FACEUSE_MAGIC) {
        if (nmg_debug & NMG_DEBUG_BASIC) zu_log("lu up is not faceuse\n");
        return 0;
    }
    NMG_CK_FACEUSE(lu->up.fu_p);
    if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) {
        if (nmg_debug & NMG_DEBUG_BASIC) zu_log("lu down is not edgeuse\n");
        return 0;
    }

    // Every edgeuse needs a partner in this loopuse running back between its two vertices
    int ret = 1;
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        const struct vertex *start = eu->vu_p->v_p;
        bool partnered = false;
        const struct vertexuse *vu;
        ZU_LIST_FOR(vu, vertexuse, &end_vertex(eu)->vu_hd) {
            if (up_magic(vu->up.magic_p) != NMG_EDGEUSE_MAGIC) continue;
            const struct edgeuse *eu2 = vu->up.eu_p;
            if (eu2 == eu || eu2 == eu->eumate_p) continue;
            // Compares addresses without reading the parent, so a wire edgeuse, whose parent is a
            // shell, simply fails to match.
            if (eu2->up.lu_p != lu) continue;
            if (end_vertex(eu2) != start) continue;
            partnered = true;
            break;
        }
        if (!partnered) {
            ret = 0;
            break;
        }
    }

    if (nmg_debug & NMG_DEBUG_BASIC)
        zu_log("nmg_loop_is_a_crack(lu=%p) ret=%d\n", (const void *)lu, ret);
    return ret;
}

// Returns the first vertexuse, in loop order, whose vertex is used by a second edgeuse of lu. A
// loop through a, b, c, a, d, e meets a twice and returns the first use of a. NULL for a loop of
// one vertex or with no repeat.
struct vertexuse *nmg_loop_touches_self(const struct loopuse *lu) {
    if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) return nullptr;
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        const struct vertexuse *vu;
        ZU_LIST_FOR(vu, vertexuse, &eu->vu_p->v_p->vu_hd) {
            if (vu == eu->vu_p) continue;
            if (up_magic(vu->up.magic_p) != NMG_EDGEUSE_MAGIC) continue;
            if (vu->up.eu_p->up.lu_p == lu) return eu->vu_p;
        }
    }
    return nullptr;
}
