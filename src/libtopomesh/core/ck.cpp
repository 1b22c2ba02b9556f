// Structure validators: a top-down walk of an NMG model checking every record against its
// neighbours; the first fault ends the process.
#include <math.h>
#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_pr.h>
#include <zn/vmath.h>
#include <setjmp.h>
#include <string.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/parallel.h>
#include <zu/vls.h>

#include <mutex>
#include <optional>

#include "core/index_marks_private.h"

#define V3ARGS(a) (a)[0], (a)[1], (a)[2]

namespace {

constexpr double kPlaneZero = 1e-77;

// The magic word at p, or 0 for a null pointer.
inline uint32_t magic_at(const void *p) {
    return p ? *static_cast<const uint32_t *>(p) : 0;
}

// The edgeuse after (before) eu in its ring, stepping over the list head.
const struct edgeuse *next_eu(const struct edgeuse *eu) {
    const struct zu_list *p = eu->l.forw;
    if (p->magic == ZU_LIST_HEAD_MAGIC) p = p->forw;
    return reinterpret_cast<const struct edgeuse *>(p);
}
const struct edgeuse *prev_eu(const struct edgeuse *eu) {
    const struct zu_list *p = eu->l.back;
    if (p->magic == ZU_LIST_HEAD_MAGIC) p = p->back;
    return reinterpret_cast<const struct edgeuse *>(p);
}

inline const struct vertex *vertex_of(const struct edgeuse *eu) {
    return eu->vu_p->v_p;
}

// The point of a vertex for a report; a vertex without one reads as the origin.
const fastf_t *point_of(const struct vertex *v) {
    static const point_t kNoPoint = {0, 0, 0};
    return (v && v->vg_p) ? v->vg_p->coord : kNoPoint;
}

// Logs "<label> (start) <--> (end)" for an edgeuse.
void log_eu_ends(const char *fmt, const struct edgeuse *eu) {
    const fastf_t *a = point_of(vertex_of(eu));
    const fastf_t *b = point_of(vertex_of(eu->eumate_p));
    zu_log(fmt, V3ARGS(a), V3ARGS(b));
}

// The brief prints of eu's loopuse and its mate that close a discontinuity report.
void log_loop_pair(const struct edgeuse *eu) {
    nmg_pr_lu_briefly(eu->up.lu_p, nullptr);
    nmg_pr_lu_briefly(eu->up.lu_p->lumate_p, nullptr);
}

// Reports and ends on a loop whose edgeuse eu does not start where the previous one ended.
[[noreturn]] void discontinuous_mine_last(const struct edgeuse *eu, const struct edgeuse *last) {
    zu_log("eu=%p, e=%p\n", (const void *)eu, (const void *)eu->e_p);
    zu_log("eulast=%p, e=%p\n", (const void *)last, (const void *)last->e_p);
    log_eu_ends("\t    eu: (%g, %g, %g) <--> (%g, %g, %g)\n", eu);
    log_eu_ends("\teulast: (%g, %g, %g) <--> (%g, %g, %g)\n", last);
    const struct vertex *mine = vertex_of(eu);
    const struct vertex *lastv = vertex_of(last->eumate_p);
    zu_log("unshared vertex (mine) v=%p: (%g, %g, %g)\n", (const void *)mine,
           V3ARGS(point_of(mine)));
    zu_log("\t\t (last->eumate_p) v=%p: (%g, %g, %g)\n", (const void *)lastv,
           V3ARGS(point_of(lastv)));
    log_loop_pair(eu);
    zu_bomb("nmg_veu() discontinuous edgeloop mine/last\n");
}

// Reports and ends on a loop whose next edgeuse does not start where eu ends.
[[noreturn]] void discontinuous_next_mate(const struct edgeuse *eu, const struct edgeuse *next) {
    zu_log("eu=%p, e=%p\n", (const void *)eu, (const void *)eu->e_p);
    zu_log("eunext=%p, e=%p\n", (const void *)next, (const void *)next->e_p);
    log_eu_ends("\t    eu: (%g, %g, %g) <--> (%g, %g, %g)\n", eu);
    log_eu_ends("\teunext: (%g, %g, %g) <--> (%g, %g, %g)\n", next);
    const struct vertex *matev = vertex_of(eu->eumate_p);
    const struct vertex *nextv = vertex_of(next);
    zu_log("unshared vertex (mate) v=%p: (%g, %g, %g)\n", (const void *)matev,
           V3ARGS(point_of(matev)));
    zu_log("\t\t (next) v=%p: (%g, %g, %g)\n", (const void *)nextv, V3ARGS(point_of(nextv)));
    log_loop_pair(eu);
    zu_bomb("nmg_veu() discontinuous edgeloop next/mate\n");
}

// True when min exceeds max on some axis (a NaN never does).
bool inverted(const point_t min_pt, const point_t max_pt) {
    for (int i = 0; i < 3; i++) {
        if (min_pt[i] > max_pt[i]) return true;
    }
    return false;
}

// Vertex rings already walked during one shell validation. Every use of a vertex repeats the walk
// of its vertex's ring, which on a vertex of many uses is the same walk many times over; the
// model does not change while it is validated, so a ring that passed once passes again, and what
// is left to learn is whether the use itself was met in it. The first walk of a ring marks the
// vertex and each use it meets by record index. A use that is not marked, or whose index lies
// outside the model's range, is checked by the full walk as before.
struct RingMemo {
    nmgcore::IndexMarks marks;
    explicit RingMemo(int64_t n) : marks(n) {}
    bool in_range(int64_t i) const { return i >= 0 && i < marks.size(); }
};

thread_local RingMemo *ring_memo = nullptr;

// Installs a memo for the duration of one shell validation, unless an outer one is active.
class RingMemoScope {
  public:
    explicit RingMemoScope(const struct nmgregion *r) {
        if (ring_memo || !r || r->l.magic != NMG_REGION_MAGIC) return;
        const struct model *m = r->m_p;
        if (!m || m->magic != NMG_MODEL_MAGIC || m->maxindex <= 0) return;
        memo_.emplace(m->maxindex);
        ring_memo = &*memo_;
    }
    ~RingMemoScope() {
        if (memo_) ring_memo = nullptr;
    }
    RingMemoScope(const RingMemoScope &) = delete;
    RingMemoScope &operator=(const RingMemoScope &) = delete;

  private:
    std::optional<RingMemo> memo_;
};

// Checks v's ring of uses (each names v, vup among them) and its point, handing each use met to
// `seen`.
template <class Seen>
void check_vertex_ring(const struct vertex *v, const struct vertexuse *vup, Seen &&seen) {
    bool met = false;
    for (const struct zu_list *p = v->vu_hd.forw; p && p != &v->vu_hd; p = p->forw) {
        const struct vertexuse *vu = reinterpret_cast<const struct vertexuse *>(p);
        NMG_CK_VERTEXUSE(vu);
        if (vu->v_p != v) zu_bomb("nmg_vvertex() a vertexuse in my list doesn't share my vertex\n");
        if (vu == vup) met = true;
        seen(vu);
    }
    if (v->vg_p) nmg_vvg(v->vg_p);
    if (!met) zu_bomb("nmg_vvertex() vup not found in list of vertexuses\n");
}

// nmg_vvertex (v, vup), with the ring walks remembered in memo.
void vvertex_memo(RingMemo &memo, const struct vertex *v, const struct vertexuse *vup) {
    // A use marked was met in a walk of the ring of its own vertex, v (every use the walk marks
    // names it), and that walk passed: the vertex, its ring and its point are as they were then.
    if (memo.in_range(vup->index) && memo.marks.test(vup->index)) return;
    NMG_CK_VERTEX(v);
    const bool indexed = memo.in_range(v->index);
    if (indexed && memo.marks.test(v->index)) {
        // The ring and the point passed their checks on the first walk, which did not meet vup.
        nmg_vvertex(v, vup);
        return;
    }
    check_vertex_ring(v, vup, [&](const struct vertexuse *vu) {
        if (indexed && memo.in_range(vu->index)) memo.marks.set(vu->index);
    });
    if (indexed) memo.marks.set(v->index);
}

}  // namespace

void nmg_vmodel(const struct model *m) {
    NMG_CK_MODEL(m);
    nmg_vregion(&m->r_hd, m);
}

namespace {

// The message of the fault caught by nmg_vmodel_report on this thread, while it validates.
thread_local bool report_wanted = false;
thread_local struct zu_vls report_text = ZU_VLS_EMPTY;

int capture_bomb_text(void *, void *data) {
    if (report_wanted && data) zu_vls_strcat(&report_text, static_cast<const char *>(data));
    return 0;
}

}  // namespace

int nmg_vmodel_report(const struct model *m, struct zu_vls *msg) {
    static std::once_flag hooked;
    std::call_once(hooked, [] { zu_bomb_add_hook(capture_bomb_text, nullptr); });

    // The memo of the walk lives here: a fault leaves the walk by a jump that runs no
    // destructor below this frame, so nothing below may own one.
    const int64_t n = (m && m->magic == NMG_MODEL_MAGIC && m->maxindex > 0) ? m->maxindex : 0;
    std::optional<RingMemo> memo;
    if (!ring_memo && n > 0) {
        memo.emplace(n);
        ring_memo = &*memo;
    }
    zu_vls_trunc(&report_text, 0);
    report_wanted = true;

    const int ret = zu_recovering([m] { nmg_vmodel(m); }) ? 0 : -1;

    report_wanted = false;
    if (memo) ring_memo = nullptr;
    if (ret != 0 && msg) zu_vls_vlscat(msg, &report_text);
    zu_vls_free(&report_text);
    return ret;
}

void nmg_vregion(const struct zu_list *hp, const struct model *m) {
    for (const struct zu_list *p = hp->forw; p && p != hp;) {
        const struct nmgregion *r = reinterpret_cast<const struct nmgregion *>(p);
        NMG_CK_REGION(r);
        if (r->m_p != m) {
            zu_log("nmgregion pointer m_p %8p should be %8p\n", (const void *)r->m_p,
                   (const void *)m);
            zu_bomb("nmg_vregion()\n");
        }
        if (r->ra_p) NMG_CK_REGION_A(r->ra_p);
        for (const struct zu_list *sp = r->s_hd.forw; sp && sp != &r->s_hd; sp = sp->forw) {
            nmg_vsshell(reinterpret_cast<const struct shell *>(sp), r);
        }
        // A null forward link is a broken ring: it is reported, never followed.
        const struct zu_list *next = r->l.forw;
        if (!next || next->back != &r->l)
            zu_bomb("nmg_vregion() forw nmgregion's back is not me\n");
        p = next;
    }
}

void nmg_vshell(const struct zu_list *hp, const struct nmgregion *r) {
    NMG_CK_REGION(r);
    for (const struct zu_list *p = hp->forw; p && p != hp; p = p->forw) {
        nmg_vsshell(reinterpret_cast<const struct shell *>(p), r);
    }
}

void nmg_vsshell(const struct shell *s, const struct nmgregion *r) {
    NMG_CK_SHELL(s);
    if (s->r_p != r) {
        zu_log("shell's r_p (%8p) doesn't point to parent (%8p)\n", (const void *)s->r_p,
               (const void *)r);
        zu_bomb("nmg_vsshell()\n");
    }
    const RingMemoScope memo_scope(r);
    if (!s->l.forw) zu_bomb("nmg_vshell(): Shell's forw ptr is null\n");
    if (s->l.forw->back != &s->l) {
        zu_log("forw shell's back(%8p) is not me (%8p)\n", (const void *)s->l.forw->back,
               (const void *)s);
        zu_bomb("nmg_vsshell()\n");
    }
    if (s->sa_p) {
        NMG_CK_SHELL_A(s->sa_p);
        if (inverted(s->sa_p->min_pt, s->sa_p->max_pt)) {
            zu_log("nmg_vsshell(): ad min_pt/max_pt for shell(%8p)'s extent\n", (const void *)s);
            zu_log("Min_pt %g %g %g\n", V3ARGS(s->sa_p->min_pt));
            zu_log("Max_pt %g %g %g\n", V3ARGS(s->sa_p->max_pt));
        }
    }
    if (s->vu_p) {
        if (!ZU_LIST_IS_EMPTY(&s->fu_hd) || !ZU_LIST_IS_EMPTY(&s->lu_hd) ||
            !ZU_LIST_IS_EMPTY(&s->eu_hd)) {
            zu_log("shell (%8p) with vertexuse (%8p) has other children\n", (const void *)s,
                   (const void *)s->vu_p);
            zu_bomb("nmg_vsshell()\n");
        }
    }
    nmg_vfu(&s->fu_hd, s);
    nmg_vlu(&s->lu_hd, &s->l.magic);
    nmg_veu(&s->eu_hd, &s->l.magic);
}

void nmg_vfu(const struct zu_list *hp, const struct shell *s) {
    NMG_CK_SHELL(s);
    for (const struct zu_list *p = hp->forw; p && p != hp; p = p->forw) {
        const struct faceuse *fu = reinterpret_cast<const struct faceuse *>(p);
        NMG_CK_FACEUSE(fu);
        if (fu->s_p != s) {
            zu_log("faceuse claims shell parent (%8p) instead of (%8p)\n", (const void *)fu->s_p,
                   (const void *)s);
            zu_bomb("nmg_vfu()\n");
        }
        if (!fu->l.forw) zu_bomb("nmg_vfu() faceuse forw is NULL\n");
        if (fu->l.forw->back != &fu->l) zu_bomb("nmg_vfu() faceuse->forw->back != faceuse\n");
        const struct faceuse *mate = fu->fumate_p;
        if (!mate) zu_bomb("nmg_vfu() null faceuse fumate_p pointer\n");
        if (mate->l.magic != NMG_FACEUSE_MAGIC)
            zu_bomb("nmg_vfu() faceuse mate is bad faceuse ptr\n");
        if (mate->fumate_p != fu) zu_bomb("nmg_vfu() faceuse mate spurns faceuse!\n");
        switch (fu->orientation) {
            case OT_NONE:
            case OT_UNSPEC:
                break;
            case OT_SAME:
                if (mate->orientation != OT_OPPOSITE) {
                    zu_bomb(
                        "nmg_vfu() faceuse of \"SAME\" orientation has mate that is not "
                        "\"OPPOSITE\" "
                        "orientation\n");
                }
                break;
            case OT_OPPOSITE:
                if (mate->orientation != OT_SAME) {
                    zu_bomb(
                        "nmg_vfu() faceuse of \"OPPOSITE\" orientation has mate that is not "
                        "\"SAME\" "
                        "orientation\n");
                }
                break;
            default:
                zu_bomb("nmg_vfu() unknown faceuse orientation\n");
        }
        NMG_CK_FACE(fu->f_p);
        nmg_vface(fu->f_p, fu);
        nmg_vlu(&fu->lu_hd, &fu->l.magic);
    }
}

void nmg_vface(const struct face *f, const struct faceuse *fu) {
    NMG_CK_FACE(f);
    NMG_CK_FACEUSE(fu);
    if (!f->fu_p) zu_bomb("nmg_vface() null faceuse pointer\n");
    for (int i = 0; i < 3; i++) {
        if (f->min_pt[i] > f->max_pt[i]) {
            zu_log("nmg_vface() face min_pt[%d]:%g greater than max_pt[%d]:%g\n", i, f->min_pt[i],
                   i, f->max_pt[i]);
            zu_log("min_pt(%g %g %g)  ", V3ARGS(f->min_pt));
            zu_log("max_pt(%g %g %g)\n", V3ARGS(f->max_pt));
            zu_bomb("Invalid NMG\n");
        }
    }
    if (f->g.magic_p) nmg_vfg(f->g.magic_p);
}

void nmg_vfg(const uint32_t *magic_p) {
    NMG_CK_FACE_G_EITHER(magic_p);
    if (*magic_p != NMG_FACE_G_PLANE_MAGIC) return;
    const fastf_t *N = reinterpret_cast<const struct face_g_plane *>(magic_p)->N;
    if (fabs(N[0]) < kPlaneZero && fabs(N[1]) < kPlaneZero && fabs(N[2]) < kPlaneZero &&
        fabs(N[3]) < kPlaneZero) {
        zu_log("bad NMG plane equation %fX + %fY + %fZ = %f\n", N[0], N[1], N[2], N[3]);
        zu_bomb("nmg_vfg() Bad NMG geometry\n");
    }
}

void nmg_vlu(const struct zu_list *hp, const uint32_t *up_magic_p) {
    for (const struct zu_list *p = hp->forw; p && p != hp; p = p->forw) {
        const struct loopuse *lu = reinterpret_cast<const struct loopuse *>(p);
        NMG_CK_LOOPUSE(lu);
        if (lu->up.magic_p != up_magic_p) {
            zu_log("nmg_vlu() up is %p, s/b %p\n", (const void *)lu->up.magic_p,
                   (const void *)up_magic_p);
            zu_bomb("nmg_vlu() loopuse denies parentage\n");
        }
        if (!lu->l.forw) zu_bomb("nmg_vlu() loopuse has null forw pointer\n");
        if (lu->l.forw->back != &lu->l)
            zu_bomb("nmg_vlu() forw loopuse has back pointing somewhere else\n");
        const struct loopuse *mate = lu->lumate_p;
        if (!mate) zu_bomb("nmg_vlu() loopuse has null mate pointer\n");
        if (mate->l.magic != NMG_LOOPUSE_MAGIC) zu_bomb("nmg_vlu() loopuse mate is bad loopuse\n");
        if (mate->lumate_p != lu) zu_bomb("nmg_vlu() lumate spurns loopuse\n");
        if (lu->orientation < OT_NONE || lu->orientation > OT_BOOLPLACE) {
            zu_log("lu=%p, orientation=%d\n", (const void *)lu, lu->orientation);
            zu_bomb("nmg_vlu() unknown loopuse orientation\n");
        }
        if (mate->orientation != lu->orientation)
            zu_bomb("nmg_vlu() loopuse and mate have different orientation\n");
        if (!lu->l_p) zu_bomb("nmg_vlu() loopuse has Null loop pointer\n");
        nmg_vloop(lu->l_p, lu);
        switch (magic_at(lu->down_hd.forw)) {
            case NMG_VERTEXUSE_MAGIC:
                nmg_vvu(reinterpret_cast<const struct vertexuse *>(lu->down_hd.forw), &lu->l.magic);
                break;
            case NMG_EDGEUSE_MAGIC:
                nmg_veu(&lu->down_hd, &lu->l.magic);
                break;
            default:
                zu_bomb("nmg_vlu() bad down_hd magic\n");
        }
    }
}

void nmg_vloop(const struct loop *l, const struct loopuse *lu) {
    NMG_CK_LOOP(l);
    NMG_CK_LOOPUSE(lu);
    if (!l->lu_p) zu_bomb("nmg_vloop() null loopuse pointer\n");
    if (l->lg_p) nmg_vlg(l->lg_p);
}

void nmg_vlg(const struct loop_a *lg) {
    NMG_CK_LOOP_A(lg);
    if (inverted(lg->min_pt, lg->max_pt))
        zu_bomb("nmg_vlg() loop geom min_pt greater than max_pt\n");
}

void nmg_veu(const struct zu_list *hp, const uint32_t *up_magic_p) {
    zu_ck_list_magic(hp, "nmg_veu() edegeuse list head", NMG_EDGEUSE_MAGIC);
    const uint32_t up_magic = magic_at(up_magic_p);
    if (up_magic != NMG_SHELL_MAGIC && up_magic != NMG_LOOPUSE_MAGIC)
        zu_bomb("nmg_veu() bad up_magic_p\n");

    for (const struct zu_list *p = hp->forw; p && p != hp; p = p->forw) {
        const struct edgeuse *eu = reinterpret_cast<const struct edgeuse *>(p);
        NMG_CK_EDGEUSE(eu);
        if (eu->up.magic_p != up_magic_p) zu_bomb("nmg_veu() edgeuse denies parentage\n");

        // Ring neighbours
        if (!eu->l.forw) zu_bomb("nmg_veu() edgeuse has Null \"forw\" pointer\n");
        const struct edgeuse *next = next_eu(eu);
        const struct edgeuse *prev = prev_eu(eu);
        if (next->l.magic != NMG_EDGEUSE_MAGIC) zu_bomb("nmg_veu() edgeuse forw is bad edgeuse\n");
        if (prev->l.magic != NMG_EDGEUSE_MAGIC) zu_bomb("nmg_veu() edgeuse back is bad edgeuse\n");
        NMG_CK_EDGEUSE(next);
        NMG_CK_EDGEUSE(prev);
        if (prev_eu(next) != eu) zu_bomb("nmg_veu() next edgeuse has back that points elsewhere\n");

        // Continuity of a loop
        if (up_magic == NMG_LOOPUSE_MAGIC) {
            if (vertex_of(eu) != vertex_of(prev->eumate_p)) discontinuous_mine_last(eu, prev);
            if (vertex_of(next) != vertex_of(eu->eumate_p)) discontinuous_next_mate(eu, next);
        }

        // Mate and radial
        const struct edgeuse *mate = eu->eumate_p;
        if (magic_at(mate) != NMG_EDGEUSE_MAGIC) zu_bomb("nmg_veu() edgeuse mate is bad edgeuse\n");
        if (mate->eumate_p != eu) zu_bomb("nmg_veu() edgeuse mate spurns edgeuse\n");
        if (magic_at(eu->radial_p) != NMG_EDGEUSE_MAGIC)
            zu_bomb("nmg_veu() edgeuse radial is bad edgeuse\n");
        if (eu->radial_p->radial_p != eu)
            zu_bomb("nmg_veu() edgeuse radial denies knowing edgeuse\n");

        nmg_vedge(eu->e_p, eu);

        // Geometry, except for an edge that starts and ends at one vertex
        if (vertex_of(eu) != vertex_of(mate)) {
            if (!eu->l2.forw) zu_bomb("nmg_veu() l2.forw is NULL\n");
            if (!eu->l2.back) zu_bomb("nmg_veu() l2.back is NULL\n");
            if (eu->g.magic_p != mate->g.magic_p)
                zu_bomb("nmg_veu() edgeuse and mate don't share geometry\n");
            if (eu->g.magic_p) nmg_veg(eu->g.magic_p);
        }

        if (eu->orientation < OT_NONE || eu->orientation > OT_UNSPEC) {
            zu_bomb("nmg_veu() unknown loopuse orientation\n");
        }
        nmg_vvu(eu->vu_p, &eu->l.magic);
    }
}

void nmg_vedge(const struct edge *e, const struct edgeuse *eup) {
    NMG_CK_EDGE(e);
    NMG_CK_EDGEUSE(eup);
    NMG_CK_VERTEXUSE(eup->vu_p);
    NMG_CK_VERTEX(eup->vu_p->v_p);
    NMG_CK_EDGEUSE(eup->eumate_p);
    NMG_CK_VERTEXUSE(eup->eumate_p->vu_p);
    NMG_CK_VERTEX(eup->eumate_p->vu_p->v_p);
    const struct vertex *start = vertex_of(eup);
    const struct vertex *end = vertex_of(eup->eumate_p);

    if (!e->eu_p) zu_bomb("nmg_vedge() edge has null edgeuse pointer\n");
    NMG_CK_EDGEUSE(e->eu_p);

    bool met_eu_p = false;
    const struct edgeuse *eu = eup;
    do {
        NMG_CK_EDGEUSE(eu);
        NMG_CK_EDGEUSE(eu->eumate_p);
        if (eu == e->eu_p || eu->eumate_p == e->eu_p) met_eu_p = true;
        NMG_CK_VERTEXUSE(eu->vu_p);
        NMG_CK_VERTEX(eu->vu_p->v_p);
        const struct vertex *v = vertex_of(eu);
        const struct vertex *mv = vertex_of(eu->eumate_p);
        const char *fault = nullptr;
        if (v == start) {
            if (mv != end) fault = "nmg_vedge() edgeuse mate does not have correct vertex\n";
        } else if (v == end) {
            if (mv != start) fault = "nmg_vedge() edgeuse does not have correct vertex\n";
        } else {
            fault = "nmg_vedge() edgeuse does not share vertex endpoint\n";
        }
        if (fault) {
            zu_log("%s", fault);
            zu_log("(eu=%p, eu->vu_p->v_p=%p, eu->eumate_p->vu_p->v_p=%p)\n", (const void *)eu,
                   (const void *)v, (const void *)mv);
            zu_log("(eup=%p, eup->vu_p->v_p=%p, eup->eumate_p->vu_p->v_p=%p)\n", (const void *)eup,
                   (const void *)start, (const void *)end);
            zu_bomb(fault);
        }
        eu = eu->eumate_p->radial_p;
    } while (eu != eup);

    if (!met_eu_p) zu_bomb("nmg_vedge() Cannot get from edge to parent edgeuse\n");
}

void nmg_veg(const uint32_t *eg_magic_p) {
    NMG_CK_EDGE_G_EITHER(eg_magic_p);
    const struct zu_list *hd;
    if (*eg_magic_p == NMG_EDGE_G_LSEG_MAGIC) {
        hd = &reinterpret_cast<const struct edge_g_lseg *>(eg_magic_p)->eu_hd2;
        zu_ck_list_magic(hd, "nmg_veg() edge_g_lseg eu_hd2 list", NMG_EDGEUSE2_MAGIC);
    } else {
        hd = &reinterpret_cast<const struct edge_g_cnurb *>(eg_magic_p)->eu_hd2;
        zu_ck_list_magic(hd, "nmg_veg() edge_g_cnurb eu_hd2 list", NMG_EDGEUSE2_MAGIC);
    }
    for (const struct zu_list *l2 = hd->forw; l2 && l2 != hd; l2 = l2->forw) {
        const struct edgeuse *eu = NMG_EU_FROM_L2(l2);
        NMG_CK_EDGEUSE(eu);
        if (eu->g.magic_p != eg_magic_p) {
            zu_log("eg=%p, eu=%p, eu->g=%p\n", (const void *)eg_magic_p, (const void *)eu,
                   (const void *)eu->g.magic_p);
            zu_log("nmg_veg() edgeuse is on wrong eu_hd2 list for eu->g\n");
        }
    }
}

void nmg_vvu(const struct vertexuse *vu, const uint32_t *up_magic_p) {
    NMG_CK_VERTEXUSE(vu);
    if (vu->up.magic_p != up_magic_p) {
        zu_log("nmg_vvu() up is %s, s/b %s\n", zu_identify_magic(magic_at(vu->up.magic_p)),
               zu_identify_magic(magic_at(up_magic_p)));
        zu_bomb("nmg_vvu() vertexuse denies parent\n");
    }
    if (!vu->l.forw) zu_bomb("nmg_vvu() vertexuse has null forw pointer\n");
    if (vu->l.forw->magic != NMG_VERTEXUSE_MAGIC && vu->l.forw->magic != ZU_LIST_HEAD_MAGIC) {
        zu_bomb("nmg_vvu() vertexuse forw is bad vertexuse\n");
    }
    if (vu->l.forw->back != &vu->l) zu_bomb("nmg_vvu() vertexuse not back of next vertexuse\n");
    if (ring_memo)
        vvertex_memo(*ring_memo, vu->v_p, vu);
    else
        nmg_vvertex(vu->v_p, vu);
    if (vu->a.magic_p) nmg_vvua(vu->a.magic_p);
}

void nmg_vvertex(const struct vertex *v, const struct vertexuse *vup) {
    NMG_CK_VERTEX(v);
    check_vertex_ring(v, vup, [](const struct vertexuse *) {});
}

void nmg_vvua(const uint32_t *magic_p) {
    NMG_CK_VERTEXUSE_A_EITHER(magic_p);
}

void nmg_vvg(const struct vertex_g *vg) {
    NMG_CK_VERTEX_G(vg);
}
