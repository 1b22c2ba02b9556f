// Joining shells and regions, moving uses between shells, joining faces and turning them over.
#include <topomesh/nmg.h>
#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_radial.h>
#include <topomesh/nmg_shell.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>

namespace {

// Validates every shell of r when frequent validation is on.
void verify_region(const struct nmgregion *r) {
    if (!(nmg_debug & NMG_DEBUG_VERIFY)) return;
    const struct shell *s;
    ZU_LIST_FOR(s, shell, &r->s_hd) { nmg_vsshell(s, r); }
}

}  // namespace

// Only list links and s_p change, so the loops below the two uses follow without being touched.
// Both uses must belong to src, and those ownership checks run before anything is unlinked; a
// breach stops the process through zu_bomb.
extern "C" void nmg_mv_fu_between_shells(struct shell *dest, struct shell *src,
                                         struct faceuse *fu) {
    NMG_CK_FACEUSE(fu);
    struct faceuse *fumate = fu->fumate_p;
    NMG_CK_FACEUSE(fumate);
    if (fu->s_p != src) {
        zu_log("nmg_mv_fu_between_shells(dest=%p, src=%p, fu=%p), fu->s_p=%p isn't src shell\n",
               (void *)dest, (void *)src, (void *)fu, (void *)fu->s_p);
        zu_bomb("fu->s_p isn't source shell\n");
    }
    if (fumate->s_p != src) {
        zu_log("nmg_mv_fu_between_shells(dest=%p, src=%p, fu=%p), fumate->s_p=%p isn't src "
               "shell\n",
               (void *)dest, (void *)src, (void *)fu, (void *)fumate->s_p);
        zu_bomb("fumate->s_p isn't source shell\n");
    }
    zu_list_dequeue(&fu->l);
    // fu has just left the list, so its mate must still be in it. An empty list at this point
    // means the mate hangs somewhere else despite its s_p.
    if (ZU_LIST_IS_EMPTY(&src->fu_hd)) {
        zu_log("nmg_mv_fu_between_shells(dest=%p, src=%p, fu=%p), fumate=%p not in src shell\n",
               (void *)dest, (void *)src, (void *)fu, (void *)fumate);
        zu_bomb("src shell emptied before finding fumate\n");
    }
    zu_list_dequeue(&fumate->l);
    // The OT_SAME use is linked first and its mate straight after it, whichever of the two was
    // passed in. An OT_OPPOSITE fu with an OT_SAME mate therefore ends up in the order mate, fu.
    // Walks such as the one in nmg_js rely on a look at the next element to step over a mate.
    struct faceuse *first = (fu->orientation == OT_SAME) ? fu : fumate;
    struct faceuse *second = first->fumate_p;
    zu_list_append(&dest->fu_hd, &first->l);
    zu_list_append(&first->l, &second->l);
    fu->s_p = dest;
    fumate->s_p = dest;
    if (nmg_debug & NMG_DEBUG_BASIC)
        zu_log("nmg_mv_fu_between_shells(dest=%p, src=%p, fu=%p)\n", (void *)dest, (void *)src,
               (void *)fu);
}

extern "C" void nmg_mv_lu_between_shells(struct shell *dest, struct shell *src,
                                         struct loopuse *lu) {
    NMG_CK_LOOPUSE(lu);
    struct loopuse *lumate = lu->lumate_p;
    NMG_CK_LOOPUSE(lumate);
    // A loop inside a face has a faceuse as its parent and fails this comparison, so the function
    // accepts wire loops that hang directly from src.
    if (lu->up.s_p != src) {
        zu_log("nmg_mv_lu_between_shells(dest=%p, src=%p, lu=%p), lu->up.s_p=%p isn't source "
               "shell\n",
               (void *)dest, (void *)src, (void *)lu, (void *)lu->up.s_p);
        zu_bomb("lu->up.s_p isn't source shell\n");
    }
    if (lumate->up.s_p != src) {
        zu_log("nmg_mv_lu_between_shells(dest=%p, src=%p, lu=%p), lumate->up.s_p=%p isn't "
               "source shell\n",
               (void *)dest, (void *)src, (void *)lu, (void *)lumate->up.s_p);
        zu_bomb("lumate->up.s_p isn't source shell\n");
    }
    zu_list_dequeue(&lu->l);
    // With lu unlinked, a list that has become empty cannot hold lumate, and unlinking lumate next
    // would alter some other list.
    if (ZU_LIST_IS_EMPTY(&src->lu_hd)) {
        zu_log("nmg_mv_lu_between_shells(dest=%p, src=%p, lu=%p), lumate=%p not in src shell\n",
               (void *)dest, (void *)src, (void *)lu, (void *)lumate);
        zu_bomb("src shell emptied before finding lumate\n");
    }
    zu_list_dequeue(&lumate->l);
    zu_list_append(&dest->lu_hd, &lu->l);
    zu_list_append(&lu->l, &lumate->l);
    lu->up.s_p = dest;
    lumate->up.s_p = dest;
    if (nmg_debug & NMG_DEBUG_BASIC)
        zu_log("nmg_mv_lu_between_shells(dest=%p, src=%p, lu=%p)\n", (void *)dest, (void *)src,
               (void *)lu);
}

// Serves wire edges, whose parent is the shell itself; an edgeuse in a loop has that loop as its
// parent and is refused. The edge, its radial order and its vertices stay as they are, and only
// the shell that lists the pair changes.
extern "C" void nmg_mv_eu_between_shells(struct shell *dest, struct shell *src,
                                         struct edgeuse *eu) {
    NMG_CK_EDGEUSE(eu);
    struct edgeuse *eumate = eu->eumate_p;
    NMG_CK_EDGEUSE(eumate);
    if (eu->up.s_p != src) {
        zu_log("nmg_mv_eu_between_shells(dest=%p, src=%p, eu=%p), eu->up.s_p=%p isn't src "
               "shell\n",
               (void *)dest, (void *)src, (void *)eu, (void *)eu->up.s_p);
        zu_bomb("eu->up.s_p isn't source shell\n");
    }
    if (eumate->up.s_p != src) {
        zu_log("nmg_mv_eu_between_shells(dest=%p, src=%p, eu=%p), eumate->up.s_p=%p isn't src "
               "shell\n",
               (void *)dest, (void *)src, (void *)eu, (void *)eumate->up.s_p);
        zu_bomb("eumate->up.s_p isn't source shell\n");
    }
    zu_list_dequeue(&eu->l);
    if (ZU_LIST_IS_EMPTY(&src->eu_hd)) {
        zu_log("nmg_mv_eu_between_shells(dest=%p, src=%p, eu=%p), eumate=%p not in src shell\n",
               (void *)dest, (void *)src, (void *)eu, (void *)eumate);
        zu_bomb("src shell emptied before finding eumate\n");
    }
    zu_list_dequeue(&eumate->l);
    zu_list_append(&dest->eu_hd, &eu->l);
    zu_list_append(&eu->l, &eumate->l);
    eu->up.s_p = dest;
    eumate->up.s_p = dest;
    if (nmg_debug & NMG_DEBUG_BASIC)
        zu_log("nmg_mv_eu_between_shells(dest=%p, src=%p, eu=%p) new_eu=%p\n", (void *)dest,
               (void *)src, (void *)eu, (void *)eumate);
}

// Unlike the other uses, a vertexuse is not relinked: nmg_mlv gives the vertex a new use under
// dest, and then the old use is killed. In that order the vertex has a use throughout. vu is dead
// on return, so a caller must drop its pointer, as nmg_js does with s2->vu_p.
extern "C" void nmg_mv_vu_between_shells(struct shell *dest, struct shell *src,
                                         struct vertexuse *vu) {
    NMG_CK_VERTEXUSE(vu);
    NMG_CK_VERTEX(vu->v_p);
    if (nmg_debug & NMG_DEBUG_BASIC)
        zu_log("nmg_mv_vu_between_shells(dest_s=%p, src_s=%p, vu=%p)\n", (void *)dest,
               (void *)src, (void *)vu);
    (void)nmg_mlv(&dest->l.magic, vu->v_p, OT_SAME);
    if (vu->v_p->vg_p) NMG_CK_VERTEX_G(vu->v_p->vg_p);
    (void)nmg_kvu(vu);
}

// Empties s2 into s1 and then destroys s2, so a caller must not use s2 afterwards.
extern "C" void nmg_js(struct shell *s1, struct shell *s2, struct zu_list *vlfree,
                       const struct zn_tol *tol) {
    NMG_CK_SHELL(s1);
    NMG_CK_SHELL(s2);
    NMG_CK_TOL(tol);
    if (nmg_debug & NMG_DEBUG_BASIC)
        zu_log("nmg_js(s1=%p, s2=%p) START\n", (void *)s1, (void *)s2);
    verify_region(s1->r_p);

    // Faces: OT_SAME uses lead; their mates move with them.
    struct zu_list *hd = &s2->fu_hd;
    for (struct zu_list *p = hd->forw; p != hd;) {
        struct faceuse *fu = (struct faceuse *)p;
        // The successor is read before the face is handled, because both nmg_jf and the move take
        // fu out of this ring.
        struct zu_list *next = p->forw;
        // Only an OT_SAME use takes its mate along; an opposite use listed first must not make
        // the walk skip its OT_SAME mate (as after nmg_invert_shell).
        if (fu->orientation == OT_SAME && next == &fu->fumate_p->l) next = next->forw;
        if (fu->orientation == OT_SAME) {
            NMG_CK_FACEUSE(fu);
            NMG_CK_FACE(fu->f_p);
            struct faceuse *fu1 = nmg_find_fu_with_fg_in_s(s1, fu);
            // A face of s1 on the same geometry takes in fu's loops only if the use found is
            // OT_SAME, like fu. Otherwise the face moves over whole and stays a separate face of
            // s1.
            if (fu1 && fu1->orientation == OT_SAME) {
                if (nmg_debug & NMG_DEBUG_BASIC)
                    zu_log("nmg_js(): shared face_g_plane, doing nmg_jf()\n");
                nmg_jf(fu1, fu);
            } else {
                nmg_mv_fu_between_shells(s1, s2, fu);
            }
        }
        p = next;
    }

    hd = &s2->lu_hd;
    for (struct zu_list *p = hd->forw; p != hd;) {
        struct loopuse *lu = (struct loopuse *)p;
        NMG_CK_LOOP(lu->l_p);
        struct zu_list *next = p->forw;
        // Moving lu also moves its mate, so the walk must not land on it. With the ring A, A', B,
        // B' the step from A goes to B; resuming at A' would carry the walk on inside s1's list.
        if (next == &lu->lumate_p->l) next = next->forw;
        nmg_mv_lu_between_shells(s1, s2, lu);
        p = next;
    }

    hd = &s2->eu_hd;
    for (struct zu_list *p = hd->forw; p != hd;) {
        struct edgeuse *eu = (struct edgeuse *)p;
        NMG_CK_EDGE(eu->e_p);
        struct zu_list *next = p->forw;
        if (next == &eu->eumate_p->l) next = next->forw;
        nmg_mv_eu_between_shells(s1, s2, eu);
        p = next;
    }

    if (s2->vu_p) {
        NMG_CK_VERTEXUSE(s2->vu_p);
        NMG_CK_VERTEX(s2->vu_p->v_p);
        nmg_mv_vu_between_shells(s1, s2, s2->vu_p);
        s2->vu_p = nullptr;
    }

    // s2 must be bare before it is killed: anything still listed here has missed its move to s1.
    if (!ZU_LIST_IS_EMPTY(&s2->fu_hd)) zu_bomb("nmg_js():  s2 still has faces!\n");
    if (!ZU_LIST_IS_EMPTY(&s2->lu_hd)) zu_bomb("nmg_js():  s2 still has wire loops!\n");
    if (!ZU_LIST_IS_EMPTY(&s2->eu_hd)) zu_bomb("nmg_js():  s2 still has wire edges!\n");

    (void)nmg_ks(s2);
    // This waits until everything hangs from s1, so that it meets the uses of both former shells
    // together.
    nmg_s_radial_harmonize(s1, vlfree, tol);

    verify_region(s1->r_p);
    if (nmg_debug & NMG_DEBUG_BASIC)
        zu_log("nmg_js(s1=%p, s2=%p) END\n", (void *)s1, (void *)s2);
}

// The shells of r2 are handed to r1 as they are, not joined with each other as nmg_js would do. r2
// is destroyed, which is why the model is fetched from r1.
extern "C" void nmg_merge_regions(struct nmgregion *r1, struct nmgregion *r2,
                                  const struct zn_tol *tol) {
    NMG_CK_REGION(r1);
    NMG_CK_REGION(r2);
    NMG_CK_TOL(tol);
    struct model *m = r1->m_p;
    if (r2->m_p != m) zu_bomb("nmg_merge_regions: Tried to merge regions from different models!!");
    // Each pass unlinks the front shell, so the loop ends when r2 is empty; an r2 without shells
    // goes straight to nmg_kr.
    while (!ZU_LIST_IS_EMPTY(&r2->s_hd)) {
        struct shell *s = (struct shell *)r2->s_hd.forw;
        zu_list_dequeue(&s->l);
        s->r_p = r1;
        zu_list_append(&r1->s_hd, &s->l);
    }
    (void)nmg_kr(r2);
    nmg_rebound(m, tol);
}

// Moves the loops of one side of a face only. Their mates hang from src_fu's mate, so a caller
// must make a second call for the two mates, as nmg_jf does, or a loop and its mate would end up
// in different faces.
extern "C" void nmg_move_fu_fu(struct faceuse *dest_fu, struct faceuse *src_fu) {
    NMG_CK_FACEUSE(dest_fu);
    NMG_CK_FACEUSE(src_fu);
    if (dest_fu->orientation != src_fu->orientation)
        zu_bomb("nmg_move_fu_fu: differing orientations\n");
    while (!ZU_LIST_IS_EMPTY(&src_fu->lu_hd)) {
        struct loopuse *lu = (struct loopuse *)src_fu->lu_hd.forw;
        zu_list_dequeue(&lu->l);
        zu_list_insert(&dest_fu->lu_hd, &lu->l);
        lu->up.fu_p = dest_fu;
    }
    if (nmg_debug & NMG_DEBUG_BASIC)
        zu_log("nmg_move_fu_fu(dest_fu=%p, src_fu=%p)\n", (void *)dest_fu, (void *)src_fu);
}

extern "C" void nmg_jf(struct faceuse *dest_fu, struct faceuse *src_fu) {
    NMG_CK_FACEUSE(dest_fu);
    NMG_CK_FACEUSE(src_fu);
    if (nmg_debug & NMG_DEBUG_BASIC)
        zu_log("nmg_jf(dest_fu=%p, src_fu=%p)\n", (void *)dest_fu, (void *)src_fu);
    // Joining a face with itself would not end: nmg_move_fu_fu would take a loop off the list and
    // put it back on the same list, which then never becomes empty.
    if (dest_fu->f_p == src_fu->f_p) zu_bomb("nmg_jf() src and dest faces are the same\n");
    if (dest_fu->orientation == src_fu->orientation) {
        nmg_move_fu_fu(dest_fu, src_fu);
        nmg_move_fu_fu(dest_fu->fumate_p, src_fu->fumate_p);
    } else {
        // Uses are paired by orientation. If dest_fu is OT_SAME and src_fu is OT_OPPOSITE, the
        // loops of src_fu's mate go to dest_fu and those of src_fu go to dest_fu's mate. Either
        // way src_fu is left without loops before it is killed.
        nmg_move_fu_fu(dest_fu, src_fu->fumate_p);
        nmg_move_fu_fu(dest_fu->fumate_p, src_fu);
    }
    (void)nmg_kfu(src_fu);
}

extern "C" void nmg_reverse_face(struct faceuse *fu) {
    NMG_CK_FACEUSE(fu);
    struct faceuse *fumate = fu->fumate_p;
    NMG_CK_FACEUSE(fumate);
    NMG_CK_FACE(fu->f_p);
    NMG_CK_FACE_G_EITHER(fu->f_p->g.magic_p);

    // The flip belongs to the face, which both uses share, so it is toggled once per call and not
    // once per use. The plane's own numbers are not written.
    fu->f_p->flip = fu->f_p->flip ? 0 : 1;

    // The two uses swap orientations. The mate must hold the opposite value beforehand, since
    // otherwise the swap would hide a pair that was already inconsistent.
    if (fu->orientation == OT_OPPOSITE) {
        if (fumate->orientation != OT_SAME) {
            zu_log("nmg_reverse_face(fu=%p) fu:OPPOSITE, fumate:%d\n", (void *)fu,
                   fumate->orientation);
            zu_bomb("nmg_reverse_face() orientation clash\n");
        }
        fu->orientation = OT_SAME;
        fumate->orientation = OT_OPPOSITE;
    } else if (fu->orientation == OT_SAME) {
        if (fumate->orientation != OT_OPPOSITE) {
            zu_log("nmg_reverse_face(fu=%p) fu:SAME, fumate:%d\n", (void *)fu,
                   fumate->orientation);
            zu_bomb("nmg_reverse_face() orientation clash\n");
        }
        fu->orientation = OT_OPPOSITE;
        fumate->orientation = OT_SAME;
    } else {
        zu_log("ERROR nmg_reverse_face(fu=%p), orientation=%d.\n", (void *)fu, fu->orientation);
    }
    if (nmg_debug & NMG_DEBUG_BASIC)
        zu_log("nmg_reverse_face(fu=%p) fumate=%p\n", (void *)fu, (void *)fumate);
}

// Turns over each face in the shell's list. The ring order stays as it was, so a pair listed with
// its OT_SAME use first comes out with its OT_OPPOSITE use first.
extern "C" void nmg_invert_shell(struct shell *s) {
    NMG_CK_SHELL(s);
    struct model *m = s->r_p->m_p;
    NMG_CK_MODEL(m);
    if (nmg_debug & NMG_DEBUG_BASIC) zu_log("nmg_invert_shell(%p)\n", (void *)s);
    // One zeroed byte for each index from 0 to maxindex, hence the extra one.
    char *tags = (char *)zu_calloc((size_t)m->maxindex + 1, 1, "nmg_invert_shell() tags[]");
    struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        NMG_CK_FACEUSE(fu);
        struct face *f = fu->f_p;
        // Both uses of a face are in the list and lead to the same face. For a face with index 7,
        // the first use sets tags[7] and the second is skipped; reversing again would restore the
        // flip and both orientations.
        if (tags[f->index]) continue;
        tags[f->index] = 1;
        nmg_reverse_face(fu);
    }
    zu_free(tags, "nmg_invert_shell() tags[]");
}
