// Boolean evaluation: with both shells classified against each other, each operation is a table
// of actions per classification code. Face loops, faces, wire loops, wire edges, vertex loops and
// the lone vertex are kept or destroyed by it, and what survives of shell B joins shell A.
#include <stdio.h>
#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_eval.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_index.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_plot.h>
#include <topomesh/nmg_pr.h>
#include <topomesh/nmg_shell.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zv/vlist.h>

#include <atomic>

#include "plot/plot_util.h"

namespace {

// Actions per classification code, A's four codes then B's four.
constexpr int subtract_actions[8] = {
    BACTION_KILL,   BACTION_KILL, BACTION_RETAIN, BACTION_RETAIN,  // A in, shared, anti, out
    BACTION_RETAIN, BACTION_KILL, BACTION_KILL,   BACTION_KILL,    // B in, shared, anti, out
};
constexpr int union_actions[8] = {
    BACTION_KILL, BACTION_RETAIN, BACTION_KILL, BACTION_RETAIN,
    BACTION_KILL, BACTION_KILL,   BACTION_KILL, BACTION_RETAIN,
};
constexpr int intersect_actions[8] = {
    BACTION_RETAIN, BACTION_RETAIN, BACTION_KILL, BACTION_KILL,
    BACTION_RETAIN, BACTION_KILL,   BACTION_KILL, BACTION_KILL,
};

// Number of the next evaluation step shown by nmg_eval_plot; never reset.
std::atomic<unsigned> eval_step_count{0};

struct nmg_eval_state {
    struct shell *sA;
    struct shell *sB;
    int evaluating_a;  // 1 while shell A is evaluated, 0 for shell B
    char **classlist;  // the eight class lists
    const int *actions;
    const struct zn_tol *tol;
    struct zu_list *vlfree;
};

bool booleval_dbg() {
    return (nmg_debug & NMG_DEBUG_BOOLEVAL) != 0;
}

const char *action_name(int action) {
    static const char *const names[] = {"*undefined 0*", "BACTION_KILL", "BACTION_RETAIN",
                                        "BACTION_RETAIN_AND_FLIP", "*undefined 4*"};
    if (action < 0 || action > 4) return "*undefined*";
    return names[action];
}

const char *orient_name(int orientation) {
    static const char *const names[] = {"OT_NONE", "OT_SAME", "OT_OPPOSITE", "OT_UNSPEC",
                                        "OT_BOOLPLACE"};
    if (orientation < 0 || orientation > OT_BOOLPLACE) return "OT_IS_BOGUS!!";
    return names[orientation];
}

// Draws both shells, into "nmg_eval<n>.plot3" and/or the interactive display, when the debug
// word asks for it.
void nmg_eval_plot(const nmg_eval_state *bs, unsigned n) {
    const bool to_file = (nmg_debug & NMG_DEBUG_BOOLEVAL) && (nmg_debug & NMG_DEBUG_PLOTEM);
    const bool animate = (nmg_debug & NMG_DEBUG_PL_ANIM) != 0;
    if (!to_file && !animate) return;

    if (to_file) {
        char name[128];
        snprintf(name, sizeof name, "nmg_eval%u.plot3", n);
        if (FILE *fp = nmgplot::open_plot_file(name)) {
            zu_log("Plotting %s\n", name);
            for (const struct shell *s : {bs->sA, bs->sB}) {
                struct zv_vlblock *vb = zv_vlblock_init(bs->vlfree, 32);
                nmg_vlblock_s(vb, s, 0, bs->vlfree);
                zv_plot_vlblock(fp, vb);
                zv_vlblock_free(vb);
            }
            fclose(fp);
        }
    }
    if (animate) {
        struct zv_vlblock *vb = zv_vlblock_init(bs->vlfree, 32);
        nmg_vlblock_s(vb, bs->sA, 0, bs->vlfree);
        nmg_vlblock_s(vb, bs->sB, 0, bs->vlfree);
        if (nmg_vlblock_anim_upcall)
            nmg_vlblock_anim_upcall(vb, (nmg_debug & NMG_DEBUG_PL_SLOW) ? 250000 : 0, 0);
        else
            zu_log("null nmg_vlblock_anim_upcall, no animation\n");
        zv_vlblock_free(vb);
    }
}

void plot_step(const nmg_eval_state *bs) {
    nmg_eval_plot(bs, eval_step_count++);
}

// Under VERIFY, validates every shell of s's region.
void verify_step(const struct shell *s) {
    if (!(nmg_debug & NMG_DEBUG_VERIFY)) return;
    const struct nmgregion *r = s->r_p;
    NMG_CK_REGION(r);
    const struct shell *sp;
    ZU_LIST_FOR(sp, shell, &r->s_hd) nmg_vsshell(sp, r);
}

// The action for element ptr (a loop, edge or vertex record) under the current shell's half of
// the class lists; unclassified elements are retained.
int nmg_eval_action(const uint32_t *ptr, const nmg_eval_state *bs) {
    const int index = nmg_index_of_struct(ptr);
    const int first = bs->evaluating_a ? NMG_CLASS_AinB : NMG_CLASS_BinA;
    int code = NMG_CLASS_BoutA + 1;  // prints as "*BAD*CLASS*"
    int action = BACTION_RETAIN;
    bool found = false;
    for (int c = first; c < first + 4; c++) {
        if (bs->classlist[c][index]) {
            code = c;
            action = bs->actions[c];
            found = true;
            break;
        }
    }
    if (!found)
        zu_log(bs->evaluating_a ? "nmg_eval_action(ptr=%p) %s has no A classification, retaining\n"
                                : "nmg_eval_action(ptr=%p) %s has no B classification, retaining\n",
               (const void *)ptr, zu_identify_magic(*ptr));
    if (booleval_dbg())
        zu_log("nmg_eval_action(ptr=%p) index=%d %s %s %s %s\n", (const void *)ptr, index,
               bs->evaluating_a ? "A" : "B", zu_identify_magic(*ptr), nmg_class_name(code),
               action_name(action));
    return action;
}

// The next element after p in its list, skipping p's mate when it comes next.
template <typename T>
T *next_skipping_mate(T *p, T *mate) {
    struct zu_list *n = reinterpret_cast<struct zu_list *>(p)->forw;
    if (n == reinterpret_cast<struct zu_list *>(mate)) n = n->forw;
    return reinterpret_cast<T *>(n);
}

[[noreturn]] void bad_action() {
    zu_bomb("nmg_eval_shell() bad BACTION\n");
}

// Applies the action table to every element of shell s.
void nmg_eval_shell(struct shell *s, const nmg_eval_state *bs) {
    NMG_CK_SHELL(s);
    verify_step(s);
    plot_step(bs);

    // Face loops, and faces left without loops.
    for (struct faceuse *fu = reinterpret_cast<struct faceuse *>(s->fu_hd.forw);
         reinterpret_cast<struct zu_list *>(fu) != &s->fu_hd;) {
        NMG_CK_FACEUSE(fu);
        // The mate is passed over only when this use is the one evaluated; an opposite use
        // listed before its OT_SAME mate must not make the walk skip that mate.
        if (fu->orientation != OT_SAME) {
            fu = reinterpret_cast<struct faceuse *>(fu->l.forw);
            continue;
        }
        struct faceuse *next_fu = next_skipping_mate(fu, fu->fumate_p);
        NMG_CK_FACE(fu->f_p);

        int retained = 0;
        for (struct loopuse *lu = reinterpret_cast<struct loopuse *>(fu->lu_hd.forw);
             reinterpret_cast<struct zu_list *>(lu) != &fu->lu_hd;) {
            NMG_CK_LOOPUSE(lu);
            struct loopuse *next_lu = next_skipping_mate(lu, lu->lumate_p);
            NMG_CK_LOOP(lu->l_p);
            nmg_ck_lu_orientation(lu, bs->tol);
            switch (nmg_eval_action(&lu->l_p->magic, bs)) {
                case BACTION_KILL:
                    if (NMG_LU_CHILD_MAGIC(lu) == NMG_VERTEXUSE_MAGIC) {
                        (void)nmg_klu(lu);
                    } else if (nmg_demote_lu(lu) == 0) {
                        plot_step(bs);
                    }
                    break;
                case BACTION_RETAIN:
                    retained++;
                    break;
                default:
                    bad_action();
            }
            lu = next_lu;
        }
        if (booleval_dbg()) zu_log("faceuse %p loops retained=%d\n", (void *)fu, retained);
        verify_step(s);

        if (ZU_LIST_IS_EMPTY(&fu->lu_hd)) {
            if (retained) zu_bomb("nmg_eval_shell() empty faceuse with retained loops?\n");
            if (booleval_dbg()) zu_log("faceuse %p empty, kill\n", (void *)fu);
            (void)nmg_kfu(fu);
            verify_step(s);
            plot_step(bs);
        } else if (retained == 0) {
            nmg_pr_fu(fu, "");
            zu_bomb("nmg_eval_shell() non-empty faceuse, no loops retained?\n");
        }
        fu = next_fu;
    }
    verify_step(s);
    plot_step(bs);

    // Wire loops with edges: killed ones become wire edges, evaluated below.
    for (struct loopuse *lu = reinterpret_cast<struct loopuse *>(s->lu_hd.forw);
         reinterpret_cast<struct zu_list *>(lu) != &s->lu_hd;) {
        NMG_CK_LOOPUSE(lu);
        struct loopuse *next_lu = next_skipping_mate(lu, lu->lumate_p);
        if (NMG_LU_CHILD_MAGIC(lu) != NMG_VERTEXUSE_MAGIC) {
            NMG_CK_LOOP(lu->l_p);
            switch (nmg_eval_action(&lu->l_p->magic, bs)) {
                case BACTION_RETAIN:
                    break;
                case BACTION_KILL:
                    if (nmg_demote_lu(lu) == 0) plot_step(bs);
                    break;
                default:
                    bad_action();
            }
        }
        lu = next_lu;
    }
    verify_step(s);
    plot_step(bs);

    // Wire edges: killed ones become vertex loops, evaluated below.
    for (struct edgeuse *eu = reinterpret_cast<struct edgeuse *>(s->eu_hd.forw);
         reinterpret_cast<struct zu_list *>(eu) != &s->eu_hd;) {
        NMG_CK_EDGEUSE(eu);
        struct edgeuse *next_eu = next_skipping_mate(eu, eu->eumate_p);
        NMG_CK_EDGE(eu->e_p);
        switch (nmg_eval_action(&eu->e_p->magic, bs)) {
            case BACTION_RETAIN:
                break;
            case BACTION_KILL:
                if (nmg_demote_eu(eu) == 0) plot_step(bs);
                break;
            default:
                bad_action();
        }
        eu = next_eu;
    }
    plot_step(bs);

    // Vertex loops.
    for (struct loopuse *lu = reinterpret_cast<struct loopuse *>(s->lu_hd.forw);
         reinterpret_cast<struct zu_list *>(lu) != &s->lu_hd;) {
        NMG_CK_LOOPUSE(lu);
        struct loopuse *next_lu = next_skipping_mate(lu, lu->lumate_p);
        if (NMG_LU_CHILD_MAGIC(lu) == NMG_VERTEXUSE_MAGIC) {
            const struct vertexuse *vu =
                reinterpret_cast<const struct vertexuse *>(lu->down_hd.forw);
            NMG_CK_VERTEXUSE(vu);
            switch (nmg_eval_action(&vu->v_p->magic, bs)) {
                case BACTION_RETAIN:
                    break;
                case BACTION_KILL:
                    (void)nmg_klu(lu);
                    break;
                default:
                    bad_action();
            }
        }
        lu = next_lu;
    }
    verify_step(s);

    // The lone vertex.
    if (s->vu_p) {
        NMG_CK_VERTEXUSE(s->vu_p);
        switch (nmg_eval_action(&s->vu_p->v_p->magic, bs)) {
            case BACTION_RETAIN:
                break;
            case BACTION_KILL:
                (void)nmg_kvu(s->vu_p);
                plot_step(bs);
                s->vu_p = nullptr;
                break;
            default:
                bad_action();
        }
    }
    verify_step(s);
    plot_step(bs);
}

}  // namespace

void nmg_evaluate_boolean(struct shell *sA, struct shell *sB, int op, char **classlist,
                          struct zu_list *vlfree, const struct zn_tol *tol) {
    NMG_CK_SHELL(sA);
    NMG_CK_SHELL(sB);
    NMG_CK_TOL(tol);
    if (booleval_dbg())
        zu_log("nmg_evaluate_boolean(sA=%p, sB=%p, op=%d) START\n", (void *)sA, (void *)sB, op);

    const int *actions;
    switch (op) {
        case NMG_BOOL_INTERSECT:
            actions = intersect_actions;
            break;
        case NMG_BOOL_UNION:
            actions = union_actions;
            break;
        case NMG_BOOL_SUBTRACT:
            // B's faces kept inside A become the walls of the cavity, facing into it.
            nmg_invert_shell(sB);
            actions = subtract_actions;
            break;
        default:
            zu_log("ERROR nmg_evaluate_boolean() op=%d.\n", op);
            zu_bomb("bad boolean\n");
    }

    nmg_eval_state bs = {sA, sB, 1, classlist, actions, tol, vlfree};
    nmg_eval_shell(sA, &bs);
    bs.evaluating_a = 0;
    nmg_eval_shell(sB, &bs);

    if (booleval_dbg())
        zu_log("nmg_evaluate_boolean(sA=%p, sB=%p, op=%d), evaluations done\n", (void *)sA,
               (void *)sB, op);

    nmg_js(sA, sB, vlfree, tol);

    if ((nmg_debug & NMG_DEBUG_BOOLEVAL) && (nmg_debug & NMG_DEBUG_PLOTEM)) {
        // An answer plot that cannot be created is reported by the opener and skipped.
        if (FILE *fp = nmgplot::open_plot_file("bool_ans.plot3")) {
            zu_log("plotting bool_ans.plot3\n");
            struct zv_vlblock *vb = zv_vlblock_init(vlfree, 32);
            nmg_vlblock_s(vb, sA, 0, vlfree);
            zv_plot_vlblock(fp, vb);
            zv_vlblock_free(vb);
            fclose(fp);
        }
    }

    nmg_rm_redundancies(sA, vlfree, tol);
}

void nmg_ck_lu_orientation(const struct loopuse *lu, const struct zn_tol *tol) {
    NMG_CK_LOOPUSE(lu);
    NMG_CK_TOL(tol);
    const struct faceuse *fu = lu->up.fu_p;
    NMG_CK_FACEUSE(fu);
    const struct face *f = fu->f_p;
    NMG_CK_FACE(f);
    NMG_CK_FACE_G_PLANE(f->g.plane_p);

    // The faceuse's normal: the face's, turned over for the opposite use or a flipped face.
    vect_t N;
    VMOVE(N, f->g.plane_p->N);
    if ((fu->orientation != OT_SAME) != (f->flip != 0)) VREVERSE(N, N);

    plane_t lu_pl;
    nmg_loop_plane_newell(lu, lu_pl);
    const double dot = VDOT(N, lu_pl);
    if (dot < 0.0 && dot <= -tol->perp) {
        zu_log("nmg_ck_lu_orientation() lu=%p, dot=%g, fu_orient=%s, lu_orient=%s\n",
               (const void *)lu, dot, orient_name(fu->orientation), orient_name(lu->orientation));
        zu_bomb("nmg_ck_lu_orientation() loop orientation flags do not match geometry\n");
    }
}
