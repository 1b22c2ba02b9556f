// The Boolean driver: makes the first shells of two regions share topology wherever they touch,
// cleans the cracked shells, classifies each against the other into eight class lists, hands
// them to the evaluator and tidies what is left in region A.
#include <stdio.h>
#include <string.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_bool.h>
#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_crack.h>
#include <topomesh/nmg_eval.h>
#include <topomesh/nmg_fuse.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_index.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_manif.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_plot.h>
#include <topomesh/nmg_pr.h>
#include <topomesh/nmg_radial.h>
#include <topomesh/nmg_shell.h>
#include <topomesh/nmg_tab.h>
#include <topomesh/nmg_visit.h>
#include <zg/plane.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zv/plot3.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "class/face_index_private.h"
#include "core/index_marks_private.h"
#include "core/walk_private.h"
#include "plot/plot_util.h"

namespace {

constexpr double kInfinity = 1.0e73;

bool dbg(uint32_t bits) {
    return (nmg_debug & bits) == bits;
}

bool valid_op(int oper) {
    return oper == NMG_BOOL_SUBTRACT || oper == NMG_BOOL_UNION || oper == NMG_BOOL_INTERSECT;
}

bool shell_has_nothing(const struct shell *s) {
    return ZU_LIST_IS_EMPTY(&s->fu_hd) && ZU_LIST_IS_EMPTY(&s->lu_hd) &&
           ZU_LIST_IS_EMPTY(&s->eu_hd) && !s->vu_p;
}

struct edgeuse *first_eu(struct loopuse *lu) {
    return reinterpret_cast<struct edgeuse *>(lu->down_hd.forw);
}

struct edgeuse *next_eu(struct edgeuse *eu, struct loopuse *lu) {
    struct zu_list *n = eu->l.forw;
    if (n == &lu->down_hd) n = n->forw;
    return reinterpret_cast<struct edgeuse *>(n);
}

struct edgeuse *prev_eu(struct edgeuse *eu, struct loopuse *lu) {
    struct zu_list *p = eu->l.back;
    if (p == &lu->down_hd) p = p->back;
    return reinterpret_cast<struct edgeuse *>(p);
}

// A well-mixed 64-bit value of x, for order-independent sums.
uint64_t mix_bits(uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

// True when loop j runs over loop i's vertices in the reverse order: from the first edgeuse of j
// that starts at i's first vertex, j forwards and i backwards meet the same vertices all round.
bool back_to_back(struct loopuse *lu_i, struct loopuse *lu_j) {
    struct edgeuse *start_i = first_eu(lu_i);
    const struct vertex *v = start_i->vu_p->v_p;
    struct edgeuse *eu_j = nullptr, *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu_j->down_hd) {
        if (eu->vu_p->v_p == v) {
            eu_j = eu;
            break;
        }
    }
    if (!eu_j) return false;
    struct edgeuse *eu_i = start_i;
    do {
        if (eu_i->vu_p->v_p != eu_j->vu_p->v_p) return false;
        eu_i = prev_eu(eu_i, lu_i);
        eu_j = next_eu(eu_j, lu_j);
    } while (eu_i != start_i);
    return true;
}

// The shell of a face or wire edgeuse.
const struct shell *shell_of_eu(const struct edgeuse *eu) {
    if (*eu->up.magic_p == NMG_SHELL_MAGIC) return eu->up.s_p;
    const struct loopuse *lu = eu->up.lu_p;
    NMG_CK_LOOPUSE(lu);
    if (*lu->up.magic_p == NMG_FACEUSE_MAGIC) return lu->up.fu_p->s_p;
    return lu->up.s_p;
}

// Writes shell s into plot file `name`; a file that cannot be created is reported and skipped.
void plot_shell(const char *name, const struct shell *s, struct zu_list *vlfree) {
    zu_log("plotting %s\n", name);
    FILE *fp = nmgplot::open_plot_file(name);
    if (!fp) {
        zu_log("unable to open %s for writing\n", name);
        return;
    }
    nmg_pl_s(fp, s, vlfree);
    fclose(fp);
}

void verify(const struct model *m) {
    if (nmg_debug & NMG_DEBUG_VERIFY) nmg_vmodel(m);
}

// Reports shell s when it is open, and carries on.
void report_unclosed(const struct shell *s, const char *which, struct zu_list *vlfree,
                     const struct zn_tol *tol) {
    if (!nmg_check_closed_shell(s, tol)) return;
    if (dbg(NMG_DEBUG_BOOL | NMG_DEBUG_PLOTEM)) {
        FILE *fp = nmgplot::open_plot_file("Unclosed.plot3");
        if (fp) {
            zu_log("Plotting unclosed NMG shell\n");
            nmg_pl_s(fp, s, vlfree);
            fclose(fp);
        }
    }
    if (nmg_debug & NMG_DEBUG_BOOL) nmg_pr_s(s, "");
    zu_log("nmg_bool: %s is unclosed, barging ahead\n", which);
}

// Counts the dangling faces of region A, region B and the model and stops when any has some;
// `when` is "before classification" or "after boolean", `model_name` how the model is named.
void dangling_check_verbose(struct nmgregion *rA, struct nmgregion *rB, struct model *m,
                            const char *when, const char *model_name, struct zu_list *vlfree) {
    const int in_a = nmg_count_dangling_faces(&rA->l.magic, vlfree);
    if (in_a) zu_log("nmg_bool(): Dangling faces detected in rA %s\n", when);
    const int in_b = nmg_count_dangling_faces(&rB->l.magic, vlfree);
    const int in_m = nmg_count_dangling_faces(&m->magic, vlfree);
    char fatal[128];
    snprintf(fatal, sizeof fatal, "nmg_bool(): Dangling faces detected %s\n", when);
    if (in_b) {
        zu_log("nmg_bool(): Dangling faces detected in rB %s\n", when);
        if (in_m) zu_log("nmg_bool(): Dangling faces detected in %s %s\n", model_name, when);
        zu_bomb(fatal);
    }
    if (in_m) {
        zu_log("nmg_bool(): Dangling faces detected in %s %s\n", model_name, when);
        zu_bomb(fatal);
    }
    if (in_a) zu_bomb(fatal);
}

// Disjoint boxes: the result needs no cracking or classification.
void disjoint_bool(struct shell *sA, struct shell *sB, int oper) {
    switch (oper) {
        case NMG_BOOL_SUBTRACT:
            nmg_ks(sB);
            break;
        case NMG_BOOL_UNION: {
            point_t mn = {kInfinity, kInfinity, kInfinity};
            point_t mx = {-kInfinity, -kInfinity, -kInfinity};
            for (int k = 0; k < 3; k++) {
                mn[k] = fmin(mn[k], fmin(sA->sa_p->min_pt[k], sB->sa_p->min_pt[k]));
                mx[k] = fmax(mx[k], fmax(sA->sa_p->max_pt[k], sB->sa_p->max_pt[k]));
            }
            struct faceuse *fu;
            ZU_LIST_FOR(fu, faceuse, &sB->fu_hd) fu->s_p = sA;
            if (!ZU_LIST_IS_EMPTY(&sB->fu_hd)) {
                // Splice B's whole faceuse ring onto the end of A's.
                struct zu_list *first = sB->fu_hd.forw, *last = sB->fu_hd.back;
                first->back = sA->fu_hd.back;
                sA->fu_hd.back->forw = first;
                last->forw = &sA->fu_hd;
                sA->fu_hd.back = last;
                ZU_LIST_INIT(&sB->fu_hd);
            }
            for (int k = 0; k < 3; k++) {
                sA->sa_p->min_pt[k] = mn[k];
                sA->sa_p->max_pt[k] = mx[k];
            }
            nmg_ks(sB);
            break;
        }
        case NMG_BOOL_INTERSECT:
            while (!ZU_LIST_IS_EMPTY(&sA->fu_hd))
                nmg_kfu(reinterpret_cast<struct faceuse *>(sA->fu_hd.forw));
            while (!ZU_LIST_IS_EMPTY(&sA->lu_hd))
                nmg_klu(reinterpret_cast<struct loopuse *>(sA->lu_hd.forw));
            while (!ZU_LIST_IS_EMPTY(&sA->eu_hd))
                nmg_keu(reinterpret_cast<struct edgeuse *>(sA->eu_hd.forw));
            if (sA->vu_p) nmg_kvu(sA->vu_p);
            nmg_ks(sB);
            break;
        default:
            zu_bomb("nmg_bool(): unknown operation\n");
    }
}

bool boxes_disjoint(const struct shell_a *a, const struct shell_a *b, double d) {
    for (int k = 0; k < 3; k++)
        if (a->min_pt[k] > b->max_pt[k] + d) return true;
    for (int k = 0; k < 3; k++)
        if (b->min_pt[k] > a->max_pt[k] + d) return true;
    return false;
}

// Makes both shells share topology wherever they touch and cleans what cracking leaves behind.
void crack_and_clean(struct shell *sA, struct shell *sB, struct model *m, struct zu_list *vlfree,
                     const struct zn_tol *tol) {
    nmg_crackshells(sA, sB, vlfree, tol);
    if (nmg_debug & NMG_DEBUG_BOOL) {
        zu_log("Just After Crackshells:\nShell A:\n");
        nmg_pr_s_briefly(sA, "");
        zu_log("Just After Crackshells:\nShell B:\n");
        nmg_pr_s_briefly(sB, "");
    }

    nmg_vertex_fuse(&m->magic, vlfree, tol);
    nmg_kill_opposed_loops(sA);
    nmg_kill_opposed_loops(sB);
    // Single-vertex loops that cracking left as placeholders.
    nmg_sanitize_s_lv(sA, OT_BOOLPLACE);
    nmg_sanitize_s_lv(sB, OT_BOOLPLACE);
    nmg_s_split_touchingloops(sA, tol);
    nmg_s_split_touchingloops(sB, tol);
    nmg_kill_cracks(sA);
    nmg_kill_cracks(sB);
    nmg_simplify_shell_edges(sA, tol);
    nmg_simplify_shell_edges(sB, tol);
    if (nmg_break_e_on_v(&m->magic, vlfree, tol) > 0) {
        // Breaking an edge at a vertex within tolerance of it can fold a sliver face that
        // cracking cut off (its third corner that close to its opposite edge) into a loop that
        // runs there and straight back. Left in, the edge fuse below joins both runs with the
        // sliver's neighbours, so that four faces of one shell meet at the edge and the shell's
        // inside and outside swap there for the classifier: the slivers go as the cracks
        // before them did.
        nmg_s_split_touchingloops(sA, tol);
        nmg_s_split_touchingloops(sB, tol);
        nmg_kill_cracks(sA);
        nmg_kill_cracks(sB);
    }
    nmg_edge_fuse(&m->magic, vlfree, tol);

    if (nmg_debug & NMG_DEBUG_VERIFY) {
        nmg_vmodel(m);
        const int fused = nmg_model_fuse(m, vlfree, tol);
        if (fused > 0) {
            zu_log("NOTICE: nmg_bool: fused %d entities while cracking shells\n", fused);
            zu_bomb("nmg_bool() entities unfused after nmg_crackshells()\n");
        }
    }
    if (nmg_debug & NMG_DEBUG_BOOL)
        dangling_check_verbose(sA->r_p, sB->r_p, m, "before classification", "model", vlfree);

    verify(m);
    nmg_shell_a(sA, tol);
    nmg_shell_a(sB, tol);

    if (nmg_debug & NMG_DEBUG_BOOL) {
        zu_log("sA:\n");
        nmg_pr_s_briefly(sA, "");
        zu_log("sB:\n");
        nmg_pr_s_briefly(sB, "");
        if (nmg_debug & NMG_DEBUG_PLOTEM) {
            zu_log("plotting Cracked_Shells.plot3\n");
            FILE *fp = nmgplot::open_plot_file("Cracked_Shells.plot3");
            if (fp) {
                nmg_pl_s(fp, sA, vlfree);
                nmg_pl_s(fp, sB, vlfree);
                fclose(fp);
            } else {
                zu_log("unable to open Cracked_Shells.plot3 for writing\n");
            }
            nmg_pl_isect("isectA.plot3", sA, vlfree, tol);
            nmg_pl_isect("isectB.plot3", sB, vlfree, tol);
        }
        zu_log("check 2\n");
    }

    nmg_ck_closed_surf(sA, tol);
    nmg_ck_closed_surf(sB, tol);
    verify(m);
}

// Classifies each shell against the other into the eight class lists (A's against B in 0..3,
// B's against A in 4..7).
void classify(struct shell *sA, struct shell *sB, struct model *m, char **classlist,
              struct zu_list *vlfree, const struct zn_tol *tol) {
    const size_t n = (size_t)m->maxindex;
    nmg_classify_shared_edges_verts(sA, sB, classlist, vlfree);

    const bool show = (nmg_debug & (NMG_DEBUG_GRAPHCL | NMG_DEBUG_PL_LOOP)) != 0;
    if (show) {
        nmg_broken_shown = 0;
        nmg_show_broken_classifier_stuff(&sA->l.magic, classlist, 1, 1, "unclassed sA", vlfree);
        nmg_show_broken_classifier_stuff(&sB->l.magic, &classlist[4], 1, 1, "unclassed sB", vlfree);
    }

    if (m->manifolds) zu_free(m->manifolds, "free manifolds table");
    m->manifolds = nmg_manifolds(m);

    {
        // Both passes' rays share one hit table, sized to the model once.
        nmgclass::ClassifyPass passes;
        nmg_class_shells(sA, sB, classlist, vlfree, tol);
        // B's pass must see the on-shared, on-anti and outside marks A's pass made.
        memcpy(classlist[NMG_CLASS_BonAshared], classlist[NMG_CLASS_AonBshared], n);
        memcpy(classlist[NMG_CLASS_BonAanti], classlist[NMG_CLASS_AonBanti], n);
        memcpy(classlist[NMG_CLASS_BoutA], classlist[NMG_CLASS_AoutB], n);
        nmg_class_shells(sB, sA, &classlist[4], vlfree, tol);
    }

    zu_free(m->manifolds, "free manifolds table");
    m->manifolds = nullptr;

    if (show) {
        nmg_broken_shown = 0;
        nmg_show_each_loop_class(sA, classlist, "sA lu", vlfree);
        nmg_show_each_loop_class(sB, &classlist[4], "sB lu", vlfree);
        nmg_show_broken_classifier_stuff(&sA->l.magic, classlist, 1, 0, "sA classed", vlfree);
        nmg_show_broken_classifier_stuff(&sB->l.magic, &classlist[4], 1, 0, "sB classed", vlfree);
    }
    if (nmg_debug & NMG_DEBUG_BOOL) {
        zu_log("Just before nmg_evaluate_boolean:\nShell A:\n");
        nmg_pr_s_briefly(sA, "");
        zu_log("Shell B:\n");
        nmg_pr_s_briefly(sB, "");
    }
}

// Tidies the evaluated shell A: checks for dangling faces, simplifies and rebounds it.
void clean_result(struct shell *sA, struct nmgregion *rB, struct model *m, char **classlist,
                  struct zu_list *vlfree, const struct zn_tol *tol) {
    struct nmgregion *rA = sA->r_p;
    nmg_s_radial_check(sA, vlfree, tol);

    if (nmg_debug & NMG_DEBUG_BOOL) {
        dangling_check_verbose(rA, rB, m, "after boolean", "m", vlfree);
    } else if (nmg_count_dangling_faces(&rA->l.magic, vlfree)) {
        // The open edges are drawn only when plot files are asked for; the stop stays.
        if (nmg_debug & NMG_DEBUG_PLOTEM) nmg_plot_open_edges(&rA->l.magic, vlfree);
        zu_bomb("nmg_bool(): Dangling faces detected in rA after boolean\n");
    }

    if (nmg_debug & (NMG_DEBUG_GRAPHCL | NMG_DEBUG_PL_LOOP)) {
        nmg_broken_shown = 0;
        nmg_show_broken_classifier_stuff(&sA->l.magic, classlist, 1, 0, "sA result", vlfree);
    }

    nmg_simplify_shell(sA, vlfree);
    if (nmg_debug & NMG_DEBUG_VERIFY) nmg_vshell(&rA->s_hd, rA);
    nmg_unbreak_region_edges(&sA->l.magic, vlfree);
    if (nmg_debug & NMG_DEBUG_BOOL) {
        zu_log("Just after nmg_simplify_shell:\nShell A:\n");
        nmg_pr_s_briefly(sA, "");
    }

    nmg_shell_a(sA, tol);
    nmg_ck_closed_surf(sA, tol);
    nmg_s_radial_check(sA, vlfree, tol);
}

// The class lists of the booleans under way on this thread, the latest last. A boolean
// abandoned by a jump to a recovery point never reaches the end where it frees its lists; the
// recovering caller frees them by the depth it noted before (nmg_bool_scratch_mark,
// nmg_bool_scratch_release).
struct ClassLists {
    char *list[8];
};

std::vector<ClassLists> &live_class_lists() {
    static thread_local std::vector<ClassLists> live;
    return live;
}

void free_class_lists(const ClassLists &lists) {
    for (char *list : lists.list) zu_free(list, "nmg_bool classlist");
}

// Overlapping boxes: crack, classify, evaluate and tidy.
void overlapping_bool(struct shell *sA, struct shell *sB, int oper, struct zu_list *vlfree,
                      const struct zn_tol *tol) {
    struct model *m = sA->r_p->m_p;
    struct nmgregion *rB = sB->r_p;

    verify(m);
    nmg_shell_coplanar_face_merge(sA, tol, 1, vlfree);
    nmg_shell_coplanar_face_merge(sB, tol, 1, vlfree);
    nmg_model_fuse(m, vlfree, tol);

    report_unclosed(sA, "sA", vlfree, tol);
    report_unclosed(sB, "sB", vlfree, tol);
    if (dbg(NMG_DEBUG_BOOL | NMG_DEBUG_PLOTEM)) {
        plot_shell("shellA.plot3", sA, vlfree);
        plot_shell("shellB.plot3", sB, vlfree);
    }
    verify(m);

    crack_and_clean(sA, sB, m, vlfree, tol);

    nmg_m_reindex(m, 0);
    const size_t n = (size_t)m->maxindex;
    char *classlist[8];
    for (char *&list : classlist) list = static_cast<char *>(zu_calloc(n, 1, "nmg_bool classlist"));
    live_class_lists().push_back(ClassLists{});
    std::copy(std::begin(classlist), std::end(classlist), live_class_lists().back().list);

    classify(sA, sB, m, classlist, vlfree, tol);

    nmg_s_radial_check(sA, vlfree, tol);
    nmg_s_radial_check(sB, vlfree, tol);
    nmg_evaluate_boolean(sA, sB, oper, classlist, vlfree, tol);  // frees sB
    sB = nullptr;
    if (nmg_debug & NMG_DEBUG_BOOL) {
        zu_log("Just after nmg_evaluate_boolean:\nShell A:\n");
        nmg_pr_s_briefly(sA, "");
        zu_log("Shell B:\nFreed.");
    }
    if (nmg_debug & NMG_DEBUG_VERIFY) {
        nmg_vmodel(m);
        const int fused = nmg_model_fuse(m, vlfree, tol);
        if (fused > 0) {
            zu_log("ERROR: nmg_bool: fused %d entities after BOOLEAN.  Isect bug.\n", fused);
            zu_bomb("nmg_bool() entities unfused after nmg_evaluate_boolean()\n");
        }
    }

    if (!nmg_shell_is_empty(sA)) clean_result(sA, rB, m, classlist, vlfree, tol);

    free_class_lists(live_class_lists().back());
    live_class_lists().pop_back();
    if (nmg_debug & NMG_DEBUG_BOOL) zu_log("Returning from NMG_BOOL\n");
    verify(m);

    nmg_kill_wire_loops_and_edges(sA);
}

// ---- Dangling-face count ----

struct dangling_state {
    char *visited;
    int count;
};

void count_dangling_fu(uint32_t *magic_p, void *state, int, struct zu_list *) {
    const struct faceuse *fu = reinterpret_cast<const struct faceuse *>(magic_p);
    NMG_CK_FACEUSE(fu);
    auto *st = static_cast<dangling_state *>(state);
    if (fu->orientation != OT_SAME || st->visited[fu->index]) return;
    st->visited[fu->index] = 1;
    if (nmg_dangling_face(fu, nullptr)) st->count++;
}

// Stops the process, as nmg_region_v_unique does, when two vertices of r lie within tolerance of
// each other, naming the same pair it would: the first vertex in table order that has a later
// match, and its first match. Vertices are binned on a grid of cells a tolerance wide, so each
// is compared only with the vertices of the 27 cells around it.
void region_v_unique(struct nmgregion *r, struct zu_list *vlfree, const struct zn_tol *tol) {
    NMG_CK_REGION(r);
    NMG_CK_TOL(tol);
    struct zu_ptbl vtbl;
    nmg_vertex_tabulate(&vtbl, &r->l.magic, vlfree);
    const int64_t n = vtbl.count;
    const double cell = std::sqrt(std::fmax(tol->dist_sq, 0.0)) * (1.0 + 1e-9) + 1e-300;

    struct Binned {
        int64_t c[3];
        int64_t i;
        bool operator<(const Binned &o) const {
            for (int k = 0; k < 3; k++)
                if (c[k] != o.c[k]) return c[k] < o.c[k];
            return i < o.i;
        }
    };
    std::vector<Binned> bins;
    bins.reserve((size_t)n);
    bool gridded = true;
    for (int64_t i = 0; i < n && gridded; i++) {
        const struct vertex *v = static_cast<const struct vertex *>(ZU_PTBL_GET(&vtbl, i));
        NMG_CK_VERTEX(v);
        if (!v->vg_p) continue;
        Binned b = {{0, 0, 0}, i};
        for (int k = 0; k < 3; k++) {
            const double q = std::floor(v->vg_p->coord[k] / cell);
            if (!(std::fabs(q) < 1e15)) gridded = false;
            b.c[k] = gridded ? (int64_t)q : 0;
        }
        bins.push_back(b);
    }
    if (!gridded) {
        // Coordinates too far out for the grid: the pairwise check.
        zu_ptbl_free(&vtbl);
        nmg_region_v_unique(r, vlfree, tol);
        return;
    }
    // Regions seldom hold such a pair: a sweep along x, which meets only the vertices whose x
    // lies within the tolerance, shows that there is none. Otherwise the grid finds the pair
    // the pairwise check would name.
    {
        std::vector<std::pair<double, int64_t>> xs;
        xs.reserve(bins.size());
        for (const Binned &b : bins)
            xs.push_back(
                {static_cast<const struct vertex *>(ZU_PTBL_GET(&vtbl, b.i))->vg_p->coord[0], b.i});
        std::sort(xs.begin(), xs.end());
        bool any = false;
        for (size_t k = 0; k < xs.size() && !any; k++) {
            const fastf_t *pk =
                static_cast<const struct vertex *>(ZU_PTBL_GET(&vtbl, xs[k].second))->vg_p->coord;
            for (size_t l = k + 1; l < xs.size(); l++) {
                const double dx = xs[l].first - xs[k].first;
                if (dx * dx > tol->dist_sq) break;
                const fastf_t *pl =
                    static_cast<const struct vertex *>(ZU_PTBL_GET(&vtbl, xs[l].second))
                        ->vg_p->coord;
                if (zg_pnt3_pnt3_equal(pk, pl, tol)) {
                    any = true;
                    break;
                }
            }
        }
        if (!any) {
            zu_ptbl_free(&vtbl);
            return;
        }
    }
    std::vector<Binned> sorted = bins;
    std::sort(sorted.begin(), sorted.end());

    for (const Binned &b : bins) {
        const struct vertex *vi = static_cast<const struct vertex *>(ZU_PTBL_GET(&vtbl, b.i));
        int64_t first = n;
        for (int64_t dz = -1; dz <= 1; dz++) {
            for (int64_t dy = -1; dy <= 1; dy++) {
                for (int64_t dx = -1; dx <= 1; dx++) {
                    const Binned lo = {{b.c[0] + dx, b.c[1] + dy, b.c[2] + dz}, b.i + 1};
                    for (auto it = std::lower_bound(sorted.begin(), sorted.end(), lo);
                         it != sorted.end() && it->c[0] == lo.c[0] && it->c[1] == lo.c[1] &&
                         it->c[2] == lo.c[2] && it->i < first;
                         ++it) {
                        const struct vertex *vj =
                            static_cast<const struct vertex *>(ZU_PTBL_GET(&vtbl, it->i));
                        if (zg_pnt3_pnt3_equal(vi->vg_p->coord, vj->vg_p->coord, tol))
                            first = it->i;
                    }
                }
            }
        }
        if (first == n) continue;
        const struct vertex *vj = static_cast<const struct vertex *>(ZU_PTBL_GET(&vtbl, first));
        zu_log("nmg_region_v_unique():  2 verts are the same, within tolerance\n");
        nmg_pr_v(vi, "");
        nmg_pr_v(vj, "");
        // The stop jumps to the caller's recovery point past every destructor here: the
        // tables go first.
        zu_ptbl_free(&vtbl);
        std::vector<Binned>().swap(sorted);
        std::vector<Binned>().swap(bins);
        zu_bomb("nmg_region_v_unique()\n");
    }
    zu_ptbl_free(&vtbl);
}

}  // namespace

struct nmgregion *nmg_do_bool(struct nmgregion *rA, struct nmgregion *rB, int oper,
                              struct zu_list *vlfree, const struct zn_tol *tol) {
    NMG_CK_REGION(rA);
    NMG_CK_REGION(rB);
    NMG_CK_TOL(tol);
    // An unknown operation is refused before anything changes; when the boxes overlap it would
    // otherwise only be caught by the evaluator, after both shells had been cracked.
    if (!valid_op(oper)) zu_bomb("nmg_bool(): unknown operation\n");

    region_v_unique(rA, vlfree, tol);
    region_v_unique(rB, vlfree, tol);

    struct shell *sA = reinterpret_cast<struct shell *>(rA->s_hd.forw);
    struct shell *sB = reinterpret_cast<struct shell *>(rB->s_hd.forw);
    NMG_CK_SHELL(sA);
    NMG_CK_SHELL(sB);
    NMG_CK_REGION(sA->r_p);
    NMG_CK_REGION(sB->r_p);
    struct model *m = sA->r_p->m_p;
    NMG_CK_MODEL(m);
    if (sB->r_p->m_p != m)
        zu_bomb("nmg_bool(): internal error, both shells are not in the same nmg model\n");

    // A shell without its box yet gets one, so the disjointness test reads real bounds.
    if (!sA->sa_p) nmg_shell_a(sA, tol);
    if (!sB->sa_p) nmg_shell_a(sB, tol);

    if (boxes_disjoint(sA->sa_p, sB->sa_p, tol->dist))
        disjoint_bool(sA, sB, oper);
    else
        overlapping_bool(sA, sB, oper, vlfree, tol);

    rA = sA->r_p;
    nmg_kr(rB);
    if (shell_has_nothing(sA)) {
        nmg_ks(sA);
        if (ZU_LIST_IS_EMPTY(&rA->s_hd)) {
            nmg_kr(rA);
            return nullptr;
        }
        // Region A holds other shells: only the emptied shell A goes, and region A stays the
        // result (stopping here would end the process on valid input).
    }
    return rA;
}

size_t nmg_bool_scratch_mark(void) {
    return live_class_lists().size();
}

void nmg_bool_scratch_release(size_t mark) {
    std::vector<ClassLists> &live = live_class_lists();
    while (live.size() > mark) {
        free_class_lists(live.back());
        live.pop_back();
    }
}

void nmg_kill_opposed_loops(struct shell *s) {
    NMG_CK_SHELL(s);
    struct zu_ptbl loops;
    zu_ptbl_init(&loops, 64, " &loops");

    struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        NMG_CK_FACEUSE(fu);
        if (fu->orientation != OT_SAME) continue;
        struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            NMG_CK_LOOPUSE(lu);
            if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) continue;
            zu_ptbl_ins(&loops, lu);
        }
    }

    // Two loops can only be copies when they have the same length and the same vertices, so each
    // loop is compared only with the later loops of its group (in table order, as a scan of the
    // whole table would meet them). Killed loops leave the scan, like removal from the table.
    // The loops sorted by (key, table place): the later loops of loop i's group follow i's own
    // place in that order.
    const int64_t n = loops.count;
    std::vector<std::pair<uint64_t, int64_t>> by_key((size_t)n);
    std::vector<int64_t> place((size_t)n);
    std::vector<char> alive(n, 1);
    for (int64_t i = 0; i < n; i++) {
        auto *lu = static_cast<struct loopuse *>(ZU_PTBL_GET(&loops, i));
        uint64_t sum = 0, len = 0;
        struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            sum += mix_bits(reinterpret_cast<uintptr_t>(eu->vu_p->v_p));
            len++;
        }
        by_key[(size_t)i] = {sum ^ mix_bits(len), i};
    }
    std::sort(by_key.begin(), by_key.end());
    for (int64_t q = 0; q < n; q++) place[(size_t)by_key[(size_t)q].second] = q;

    for (int64_t i = 0; i + 1 < n; i++) {
        if (!alive[i]) continue;
        auto *lu_i = static_cast<struct loopuse *>(ZU_PTBL_GET(&loops, i));
        const int64_t at = place[(size_t)i];
        const uint64_t key = by_key[(size_t)at].first;
        for (int64_t q = at + 1; q < n && by_key[(size_t)q].first == key; q++) {
            const int64_t j = by_key[(size_t)q].second;
            if (!alive[j]) continue;
            auto *lu_j = static_cast<struct loopuse *>(ZU_PTBL_GET(&loops, j));
            // Loops of different lengths cannot be copies, even when a stretch of them matches.
            if (zu_list_len(&lu_i->down_hd) != zu_list_len(&lu_j->down_hd)) continue;
            if (!back_to_back(lu_i, lu_j) || lu_i->up.fu_p == lu_j->up.fu_p) continue;

            alive[i] = alive[j] = 0;
            for (struct loopuse *lu : {lu_i, lu_j}) {
                struct faceuse *owner = lu->up.fu_p;
                if (nmg_klu(lu) && nmg_kfu(owner)) {
                    zu_ptbl_free(&loops);
                    return;  // the shell is empty
                }
            }
            break;
        }
    }
    zu_ptbl_free(&loops);
}

int nmg_count_dangling_faces(const uint32_t *magic_p, struct zu_list *vlfree) {
    struct model *m = nmg_find_model(magic_p);
    NMG_CK_MODEL(m);
    // A region's or a model's faceuses are those of its shells, met once each in the order the
    // full visit meets them: walk the shells' faceuse lists only.
    if (*magic_p == NMG_REGION_MAGIC || *magic_p == NMG_MODEL_MAGIC) {
        int count = 0;
        auto count_region = [&count](const struct nmgregion *r) {
            NMG_CK_REGION(r);
            const struct shell *s;
            ZU_LIST_FOR(s, shell, &r->s_hd) {
                NMG_CK_SHELL(s);
                const struct faceuse *fu;
                ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
                    NMG_CK_FACEUSE(fu);
                    if (fu->orientation == OT_SAME && nmg_dangling_face(fu, nullptr)) count++;
                }
            }
        };
        if (*magic_p == NMG_REGION_MAGIC) {
            count_region(reinterpret_cast<const struct nmgregion *>(magic_p));
        } else {
            const struct nmgregion *r;
            ZU_LIST_FOR(r, nmgregion, &m->r_hd) count_region(r);
        }
        return count;
    }
    dangling_state st;
    st.visited = static_cast<char *>(zu_calloc((size_t)m->maxindex + 1, 1, "visited[]"));
    st.count = 0;
    struct nmg_visit_table htab = {};
    htab.before_faceuse = count_dangling_fu;
    nmg_visit(const_cast<uint32_t *>(magic_p), &htab, &st, vlfree);
    zu_free(st.visited, "visited[]");
    return st.count;
}

void nmg_classify_shared_edges_verts(struct shell *sA, struct shell *sB, char **classlist,
                                     struct zu_list *vlfree) {
    NMG_CK_SHELL(sA);
    NMG_CK_SHELL(sB);
    if (nmg_debug & NMG_DEBUG_CLASSIFY)
        zu_log("nmg_classify_shared_edges_verts(sA=%p, sB=%p)\n", (void *)sA, (void *)sB);

    // The vertices and edges that B uses, marked by one walk over B's uses: a vertex or edge of
    // A is then found shared by its mark, not by following each of its uses up to its shell.
    // Records are told apart by their index; one out of the marks' range leaves the search to
    // the uses.
    const struct model *m = nmg_find_model(&sA->l.magic);
    nmgcore::IndexMarks in_b(m->maxindex);
    bool marked = true;
    auto mark = [&](int64_t index) {
        if (index >= 0 && index < in_b.size())
            in_b.set(index);
        else
            marked = false;
    };
    // One faceuse of each face meets all of its vertices and edges.
    nmgcore::OneFaceuseOfEach one_side_b(in_b, false);
    (void)nmgcore::walk_uses(
        &sB->l.magic, [&](struct edgeuse *eu) { mark(eu->e_p->index); },
        [&](struct vertex *v) { mark(v->index); }, &one_side_b);
    auto used_by_b = [&](int64_t index) {
        return index >= 0 && index < in_b.size() && in_b.test(index);
    };
    auto mark_shared = [&](int64_t index) {
        classlist[NMG_CLASS_AonBshared][index] = 1;
        classlist[NMG_CLASS_BonAshared][index] = 1;
    };

    // Without the report of each shared record, one walk over A's uses finds its shared
    // vertices and edges: the marks tell them apart, and the order of marking does not matter.
    if (marked && !(nmg_debug & NMG_DEBUG_CLASSIFY)) {
        nmgcore::IndexMarks met(m->maxindex);
        nmgcore::OneFaceuseOfEach one_side_a(met, false);
        auto first_meeting = [&](int64_t index) {
            return index >= 0 && index < met.size() && !met.test_and_set(index);
        };
        (void)nmgcore::walk_uses(
            &sA->l.magic,
            [&](struct edgeuse *eu) {
                const struct edge *e = eu->e_p;
                NMG_CK_EDGE(e);
                if (first_meeting(e->index) && used_by_b(e->index)) mark_shared(e->index);
            },
            [&](struct vertex *v) {
                NMG_CK_VERTEX(v);
                if (first_meeting(v->index) && used_by_b(v->index)) mark_shared(v->index);
            },
            &one_side_a);
        return;
    }

    // A's vertices and edges in table order, each reported as found shared.
    struct zu_ptbl verts, edges;
    nmg_vertex_tabulate(&verts, &sA->l.magic, vlfree);
    nmg_edge_tabulate(&edges, &sA->l.magic, vlfree);

    for (int64_t i = 0; i < verts.count; i++) {
        auto *v = static_cast<struct vertex *>(ZU_PTBL_GET(&verts, i));
        NMG_CK_VERTEX(v);
        bool shared = false;
        if (marked) {
            shared = used_by_b(v->index);
        } else {
            struct vertexuse *vu;
            ZU_LIST_FOR(vu, vertexuse, &v->vu_hd) {
                if (nmg_find_s_of_vu(vu) == sB) {
                    shared = true;
                    break;
                }
            }
        }
        if (!shared) continue;
        classlist[NMG_CLASS_AonBshared][v->index] = 1;
        classlist[NMG_CLASS_BonAshared][v->index] = 1;
        if (nmg_debug & NMG_DEBUG_CLASSIFY)
            zu_log("nmg_classify_shared_edges_verts: v=%p is shared\n", (void *)v);
    }
    zu_ptbl_free(&verts);

    for (int64_t i = 0; i < edges.count; i++) {
        auto *e = static_cast<struct edge *>(ZU_PTBL_GET(&edges, i));
        NMG_CK_EDGE(e);
        bool shared = false;
        if (marked) {
            shared = used_by_b(e->index);
        } else {
            const struct edgeuse *start = e->eu_p;
            const struct edgeuse *eu = start;
            do {
                NMG_CK_EDGEUSE(eu);
                if (shell_of_eu(eu) == sB) {
                    shared = true;
                    break;
                }
                eu = eu->eumate_p->radial_p;
            } while (eu != start && eu != start->eumate_p);
        }
        if (!shared) continue;
        classlist[NMG_CLASS_AonBshared][e->index] = 1;
        classlist[NMG_CLASS_BonAshared][e->index] = 1;
        if (nmg_debug & NMG_DEBUG_CLASSIFY)
            zu_log("nmg_classify_shared_edges_verts: e=%p is shared\n", (void *)e);
    }
    zu_ptbl_free(&edges);
}

void nmg_plot_open_edges(const uint32_t *magic_p, struct zu_list *vlfree) {
    struct zu_ptbl faces;
    nmg_face_tabulate(&faces, magic_p, vlfree);
    FILE *fp = nullptr;
    bool open_failed = false;
    for (int64_t i = 0; i < faces.count && !open_failed; i++) {
        auto *f = static_cast<struct face *>(ZU_PTBL_GET(&faces, i));
        NMG_CK_FACE(f);
        struct faceuse *fu = f->fu_p;
        struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) continue;
            struct edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                if (nmg_radial_face_edge_in_shell(eu) != eu->eumate_p) continue;
                if (!fp) {
                    char name[128];
                    snprintf(name, sizeof name, "%s.%p.pl", "open_edges", (const void *)magic_p);
                    fp = nmgplot::open_plot_file(name);
                    if (!fp) {
                        // Only a debug drawing: report it and go on.
                        zu_log("nmg_plot_open_edges(): Unable to create plot file (%s)\n", name);
                        open_failed = true;
                        break;
                    }
                }
                plot3_pdv_3line(fp, eu->vu_p->v_p->vg_p->coord,
                                eu->eumate_p->vu_p->v_p->vg_p->coord);
            }
            if (open_failed) break;
        }
    }
    if (fp) fclose(fp);
    zu_ptbl_free(&faces);
}

void nmg_show_each_loop_class(struct shell *s, char **classlist, const char *title,
                              struct zu_list *vlfree) {
    NMG_CK_SHELL(s);
    const uint32_t saved_debug = nmg_debug;
    char text[128];
    struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        if (fu->orientation == OT_OPPOSITE) continue;
        struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            if (NMG_LU_CHILD_MAGIC(lu) == NMG_VERTEXUSE_MAGIC) continue;
            if (lu->orientation == OT_OPPOSITE) continue;
            snprintf(text, sizeof text, "%s=%p", title, (void *)lu);
            nmg_show_broken_classifier_stuff(&lu->l.magic, classlist, 1, 0, text, vlfree);
        }
    }
    struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &s->lu_hd) {
        snprintf(text, sizeof text, "%s=%p (wire)", title, (void *)lu);
        nmg_show_broken_classifier_stuff(&lu->l.magic, classlist, 1, 0, text, vlfree);
    }
    nmg_debug = saved_debug;
}

void nmg_kill_wire_loops_and_edges(struct shell *s) {
    NMG_CK_SHELL(s);
    while (!ZU_LIST_IS_EMPTY(&s->lu_hd)) nmg_klu(reinterpret_cast<struct loopuse *>(s->lu_hd.forw));
    while (!ZU_LIST_IS_EMPTY(&s->eu_hd)) nmg_keu(reinterpret_cast<struct edgeuse *>(s->eu_hd.forw));
}
