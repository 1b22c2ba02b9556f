// Manifold classification by face painting: dangling faces are peeled off layer by layer, then
// connected sets of outward faceuses are painted one colour each, and a colour that reaches the
// inner side of another face marks its faces as touching an interior.
#include <topomesh/nmg.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_manif.h>
#include <topomesh/nmg_plot.h>
#include <topomesh/nmg_pr.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <vector>

#include "core/index_marks_private.h"
#include "core/radial_step_private.h"

namespace {

bool manif_debug() {
    return (nmg_debug & NMG_DEBUG_MANIF) != 0;
}

// Ends the process when a list element's neighbours do not point back at it.
void ck_link(const struct zu_list *p, const char *file, int line) {
    if (p->forw->back == p && p->back->forw == p) return;
    zu_log("%s[%d]: linked list integrity check failed\n", file, line);
    zu_log("%p->forw(%p)->back = %p\n", (const void *)p, (const void *)p->forw,
           (const void *)p->forw->back);
    zu_log("%p->back(%p)->forw = %p\n", (const void *)p, (const void *)p->back,
           (const void *)p->back->forw);
    zu_bomb("Goodbye\n");
}
#define CK_LINK(p) ck_link((const struct zu_list *)(p), __FILE__, __LINE__)

inline void set_flag(char *tbl, int64_t index, int flag) {
    tbl[index] = (char)(tbl[index] | flag);
}

void nmg_set_eu_manifolds(char *tbl, const struct edgeuse *eu, int flag) {
    NMG_CK_EDGEUSE(eu);
    set_flag(tbl, eu->index, flag);
    set_flag(tbl, eu->e_p->index, flag);
    set_flag(tbl, eu->vu_p->index, flag);
    set_flag(tbl, eu->vu_p->v_p->index, flag);
}

void nmg_set_lu_manifolds(char *tbl, const struct loopuse *lu, int flag) {
    NMG_CK_LOOPUSE(lu);
    set_flag(tbl, lu->index, flag);
    set_flag(tbl, lu->l_p->index, flag);
    const uint32_t child = NMG_LU_CHILD_MAGIC(lu);
    if (child == NMG_VERTEXUSE_MAGIC) {
        const struct vertexuse *vu = (const struct vertexuse *)lu->down_hd.forw;
        set_flag(tbl, vu->index, flag);
        set_flag(tbl, vu->v_p->index, flag);
    } else if (child == NMG_EDGEUSE_MAGIC) {
        const struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            CK_LINK(eu);
            nmg_set_eu_manifolds(tbl, eu, flag);
        }
    } else {
        zu_bomb("bad child of loopuse\n");
    }
}

void nmg_set_fu_manifolds(char *tbl, const struct faceuse *fu, int flag) {
    NMG_CK_FACEUSE(fu);
    set_flag(tbl, fu->index, flag);
    set_flag(tbl, fu->f_p->index, flag);
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        CK_LINK(lu);
        nmg_set_lu_manifolds(tbl, lu, flag);
    }
}

// The face edgeuse of shell s that follows eu round its edge, passing over faces flagged
// dangling in tbl (when given) until eu's own mate is reached.
const struct edgeuse *next_live_face_eu(const struct edgeuse *eu, const struct shell *s,
                                        const char *tbl) {
    const struct edgeuse *eur = nmgcore::radial_face_eu_in(eu, s);
    if (!tbl) return eur;
    while (eur != eu->eumate_p && (tbl[nmg_find_fu_of_eu(eur)->index] & NMG_MF_2MANIFOLD))
        eur = nmgcore::radial_face_eu_in(eur->eumate_p, s);
    return eur;
}

// Paints the faceuses reachable from start across edges with one colour: marks them painted and
// appends them to `members`; true when the colour touches an interior side. An explicit stack
// stands in for recursion, so that a large connected shell cannot overflow the thread's stack;
// the faces are painted, and the colour's meaning found, in the depth-first recursion's order.
bool nmg_paint_face(const struct faceuse *start, nmgcore::IndexMarks &painted, int64_t paint_color,
                    const char *tbl, std::vector<const struct faceuse *> &members,
                    std::vector<const struct faceuse *> &stack,
                    std::vector<const struct faceuse *> &next) {
    bool interior = false;
    stack.assign(1, start);
    while (!stack.empty()) {
        const struct faceuse *fu = stack.back();
        stack.pop_back();
        if (manif_debug()) zu_log("nmg_paint_face(%p, %ld)\n", (const void *)fu, (long)paint_color);
        if (painted.test_and_set(fu->index)) continue;
        members.push_back(fu);

        // Pushed in reverse so that faces are painted in the recursion's order.
        next.clear();
        const struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            CK_LINK(lu);
            if (manif_debug()) zu_log("\tlu=%p\n", (const void *)lu);
            const uint32_t child = NMG_LU_CHILD_MAGIC(lu);
            if (child == NMG_VERTEXUSE_MAGIC) continue;
            if (child != NMG_EDGEUSE_MAGIC) zu_bomb("bad child of loopuse\n");
            const struct edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                CK_LINK(eu);
                if (manif_debug()) zu_log("\t\teu=%p\n", (const void *)eu);
                const struct edgeuse *eur = nmgcore::radial_face_eu_in(eu, fu->s_p);
                const struct faceuse *newfu = nmg_find_fu_of_eu(eur);
                if (manif_debug())
                    zu_log("\t\t\teur=%p, newfu=%p\n", (const void *)eur, (const void *)newfu);
                while ((tbl[newfu->index] & NMG_MF_2MANIFOLD) && eur != eu->eumate_p) {
                    eur = nmgcore::radial_face_eu_in(eur->eumate_p, fu->s_p);
                    newfu = nmg_find_fu_of_eu(eur);
                }
                if (newfu == fu->fumate_p) continue;
                if (newfu->orientation == OT_SAME) {
                    next.push_back(newfu);
                } else {
                    interior = true;
                    if (manif_debug())
                        zu_log("\t---- Painting fu %p as interior, new_fu = %p, eu=%p, eur=%p\n",
                               (const void *)fu, (const void *)newfu, (const void *)eu,
                               (const void *)eur);
                }
            }
        }
        stack.insert(stack.end(), next.rbegin(), next.rend());
    }
    return interior;
}

}  // namespace

int nmg_dangling_face(const struct faceuse *fu, const char *manifolds) {
    NMG_CK_FACEUSE(fu);
    if (manif_debug())
        zu_log("nmg_dangling_face(%p %s)\n", (const void *)fu, nmg_orientation(fu->orientation));
    const struct edgeuse *dangling = nullptr;
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        CK_LINK(lu);
        if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) continue;
        const struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            CK_LINK(eu);
            if (next_live_face_eu(eu, fu->s_p, manifolds) == eu->eumate_p) {
                dangling = eu;
                break;
            }
        }
        if (dangling) break;
    }
    if (nmg_debug & NMG_DEBUG_BASIC) {
        zu_log("nmg_dangling_face(fu=%p, manifolds=%s) dangling_eu=%p\n", (const void *)fu,
               manifolds ? "given" : "none", (const void *)dangling);
        if (dangling) {
            const struct zn_tol tol = {ZN_TOL_MAGIC, 1.0, 1.0, 1e-05, 0.99999};
            nmg_pr_fu_around_eu(dangling, &tol);
        }
    }
    if (dangling && manif_debug()) zu_log("\tdangling eu %p\n", (const void *)dangling);
    return dangling ? 1 : 0;
}

char *nmg_shell_manifolds(struct shell *sp, char *tbl) {
    NMG_CK_SHELL(sp);
    if (manif_debug()) zu_log("nmg_shell_manifolds(%p)\n", (void *)sp);
    const struct model *m = nmg_find_model(&sp->l.magic);
    NMG_CK_MODEL(m);
    const int64_t maxindex = m->maxindex;
    if (!tbl) tbl = (char *)zu_calloc((size_t)maxindex, 1, "manifold table");

    if (sp->vu_p) {
        set_flag(tbl, sp->index, NMG_MF_POINT);
        set_flag(tbl, sp->vu_p->index, NMG_MF_POINT);
        set_flag(tbl, sp->vu_p->v_p->index, NMG_MF_POINT);
    }
    if (!ZU_LIST_IS_EMPTY(&sp->eu_hd)) {
        const struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &sp->eu_hd) {
            CK_LINK(eu);
            nmg_set_eu_manifolds(tbl, eu, NMG_MF_WIRE);
        }
        set_flag(tbl, sp->index, NMG_MF_WIRE);
    }
    if (!ZU_LIST_IS_EMPTY(&sp->lu_hd)) {
        const struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &sp->lu_hd) {
            CK_LINK(lu);
            nmg_set_lu_manifolds(tbl, lu, NMG_MF_WIRE);
        }
        set_flag(tbl, sp->index, NMG_MF_WIRE);
    }

    if (manif_debug()) zu_log("starting manifold classification on shell faces\n");
    if (ZU_LIST_IS_EMPTY(&sp->fu_hd)) return tbl;

    // Peel off dangling faces until a pass finds no new one.
    bool found;
    do {
        found = false;
        const struct faceuse *fu;
        ZU_LIST_FOR(fu, faceuse, &sp->fu_hd) {
            CK_LINK(fu);
            if (tbl[fu->index] & NMG_MF_2MANIFOLD) continue;
            if (nmg_dangling_face(fu, tbl)) {
                set_flag(tbl, fu->index, NMG_MF_2MANIFOLD);
                found = true;
                if (manif_debug()) zu_log("found dangling face\n");
            }
        }
    } while (found);

    if (manif_debug()) zu_log("starting to paint non-dangling faces\n");
    // Each colour's faceuses are kept together with its meaning; a faceuse never painted (every
    // one that is not OT_SAME) has colour 0, which never touches an interior. The flags are ORed
    // into the table, so setting them colour by colour gives what a walk in shell order gives.
    nmgcore::IndexMarks painted(maxindex);
    std::vector<const struct faceuse *> members, stack, next;
    std::vector<size_t> color_end;  // colour c's faceuses end at members[color_end[c - 1]]
    std::vector<char> color_inner;  // colour c touches an interior side: color_inner[c - 1]
    int64_t paint_color = 1;
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &sp->fu_hd) {
        CK_LINK(fu);
        if (fu->orientation != OT_SAME || painted.test(fu->index)) continue;
        const bool inner = nmg_paint_face(fu, painted, paint_color, tbl, members, stack, next);
        color_end.push_back(members.size());
        color_inner.push_back(inner ? 1 : 0);
        paint_color++;
    }

    if (manif_debug()) zu_log("painting done, looking at colors\n");
    if (paint_color - 1 >= maxindex) {
        zu_log("nmg_shell_manifolds(): ERROR, color index out of range (%ld > %ld)\n",
               (long)(paint_color - 1), (long)(maxindex - 1));
        zu_bomb("nmg_shell_manifolds(): ERROR, color index out of range\n");
    }
    size_t begin = 0;
    for (size_t c = 0; c < color_end.size(); c++) {
        const int flag = color_inner[c] ? NMG_MF_2MANIFOLD : NMG_MF_3MANIFOLD;
        for (size_t k = begin; k < color_end[c]; k++) nmg_set_fu_manifolds(tbl, members[k], flag);
        begin = color_end[c];
    }
    ZU_LIST_FOR(fu, faceuse, &sp->fu_hd) {
        CK_LINK(fu);
        if (!painted.test(fu->index)) nmg_set_fu_manifolds(tbl, fu, NMG_MF_3MANIFOLD);
    }

    // The inner side carries the flags of its outward mate.
    ZU_LIST_FOR(fu, faceuse, &sp->fu_hd) {
        CK_LINK(fu);
        if (fu->orientation != OT_SAME) tbl[fu->index] = tbl[fu->fumate_p->index];
    }
    return tbl;
}

char *nmg_manifolds(struct model *m) {
    NMG_CK_MODEL(m);
    if (manif_debug()) zu_log("nmg_manifolds(%p)\n", (void *)m);
    char *tbl = (char *)zu_calloc((size_t)m->maxindex, 1, "manifold table");
    const struct nmgregion *r;
    ZU_LIST_FOR(r, nmgregion, &m->r_hd) {
        CK_LINK(r);
        const struct shell *s;
        ZU_LIST_FOR(s, shell, &r->s_hd) {
            CK_LINK(s);
            nmg_shell_manifolds((struct shell *)s, tbl);
            tbl[r->index] = tbl[s->index];
        }
    }
    return tbl;
}
