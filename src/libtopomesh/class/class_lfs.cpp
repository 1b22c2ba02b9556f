// Loops, faces and whole shells against the other shell of a Boolean. A loop is decided by its
// edges; a loop lying entirely on the other shell is matched against a coinciding loop there
// (same-facing or opposite-facing copy) or judged by the faces of the other shell that it borders.
#include <stdio.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_plot.h>
#include <topomesh/nmg_pr.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zv/vlist.h>

#include <atomic>

#include "class/class_private.h"
#include "class/face_index_private.h"
#include "core/fu_plane_private.h"
#include "plot/plot_util.h"

namespace {

// Number of the next "badloop%d.plot3" file (loops crossing the other shell); never reset.
std::atomic<int> badloop_plot_count{0};

// Passes over a loop's edges before a loop with inside and outside edges is fatal.
constexpr int kMaxLoopPasses = 5;

// Adds one to the count of class `cls`; false for a class that is none of the three.
bool tally_class(int cls, int &in, int &on, int &out) {
    switch (cls) {
        case INSIDE:
            in++;
            return true;
        case ON_SURF:
            on++;
            return true;
        case OUTSIDE:
            out++;
            return true;
        default:
            return false;
    }
}

bool classify_dbg() {
    return (nmg_debug & NMG_DEBUG_CLASSIFY) != 0;
}

const char *orient_name(int orientation) {
    static const char *const names[] = {"OT_NONE", "OT_SAME", "OT_OPPOSITE", "OT_UNSPEC",
                                        "OT_BOOLPLACE"};
    if (orientation < 0 || orientation > OT_BOOLPLACE) return "OT_IS_BOGUS!!";
    return names[orientation];
}

// The edgeuse after / before eu in its loop, the list head skipped.
const struct edgeuse *next_eu(const struct edgeuse *eu) {
    const struct zu_list *n = eu->l.forw;
    if (n->magic == ZU_LIST_HEAD_MAGIC) n = n->forw;
    return reinterpret_cast<const struct edgeuse *>(n);
}

const struct edgeuse *prev_eu(const struct edgeuse *eu) {
    const struct zu_list *p = eu->l.back;
    if (p->magic == ZU_LIST_HEAD_MAGIC) p = p->back;
    return reinterpret_cast<const struct edgeuse *>(p);
}

const struct vertex *start_v(const struct edgeuse *eu) {
    return eu->vu_p->v_p;
}

// The loopuse holding eu, or NULL for a wire edgeuse.
const struct loopuse *lu_of(const struct edgeuse *eu) {
    return *eu->up.magic_p == NMG_LOOPUSE_MAGIC ? eu->up.lu_p : nullptr;
}

// The faceuse holding loopuse lu, or NULL for a wire loop.
const struct faceuse *fu_of(const struct loopuse *lu) {
    return *lu->up.magic_p == NMG_FACEUSE_MAGIC ? lu->up.fu_p : nullptr;
}

// Whether walking eu1's loop forward from eu1 meets the same start vertices as walking start2's
// loop (of the same length) from start2, forward or (reverse) backward; log_steps logs each
// comparison under CLASSIFY.
bool loops_match(const struct edgeuse *eu1, const struct edgeuse *start2, bool reverse,
                 bool log_steps = true) {
    // A loop is no copy of a longer loop whose first vertices it happens to share.
    if (zu_list_len(&eu1->up.lu_p->down_hd) != zu_list_len(&start2->up.lu_p->down_hd)) return false;
    const struct edgeuse *a = eu1;
    const struct edgeuse *b = start2;
    do {
        if (log_steps && classify_dbg())
            zu_log("\t\tcompare vertex %p to vertex %p\n", (const void *)start_v(a),
                   (const void *)start_v(b));
        if (start_v(a) != start_v(b)) return false;
        a = next_eu(a);
        b = reverse ? prev_eu(b) : next_eu(b);
    } while (a != eu1);
    return true;
}

// Moves the edges and vertices of an opposite-facing copy loop to the on-anti list.
void nmg_reclassify_lu_eu(const struct loopuse *lu, char **classlist) {
    NMG_CK_LOOPUSE(lu);
    if (nmg_debug & NMG_DEBUG_BASIC)
        zu_log("nmg_reclassify_lu_eu(lu=%p, classlist=%p, newclass=%s)\n", (const void *)lu,
               (void *)classlist, nmg_class_name(NMG_CLASS_AonBanti));
    auto to_anti = [classlist](int64_t i, const char *in_out_msg) {
        if (classlist[NMG_CLASS_AinB][i] || classlist[NMG_CLASS_AoutB][i]) zu_bomb(in_out_msg);
        classlist[NMG_CLASS_AonBshared][i] = 0;
        classlist[NMG_CLASS_AonBanti][i] = 1;
    };
    if (NMG_LU_CHILD_MAGIC(lu) == NMG_VERTEXUSE_MAGIC) {
        const struct vertexuse *vu = reinterpret_cast<const struct vertexuse *>(lu->down_hd.forw);
        to_anti(vu->v_p->index,
                "nmg_reclassify_lu_eu() changing in/out vert of lone vu loop to ON?\n");
        return;
    }
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        NMG_CK_EDGEUSE(eu);
        to_anti(eu->e_p->index, "nmg_reclassify_lu_eu() changing in/out edge to ON?\n");
        to_anti(eu->vu_p->v_p->index, "nmg_reclassify_lu_eu() changing in/out vert to ON?\n");
    }
}

// Class of loop lu, all of whose edges lie on the other shell, with respect to the coinciding
// loop lu_ref of that shell: on-shared, on-anti, or (when the two do not face each other along
// an edge) inside or outside by the faces around its edges; Unknown when nothing decides.
int class_shared_lu(const struct loopuse *lu, const struct loopuse *lu_ref, struct zu_list *vlfree,
                    const struct zn_tol *tol) {
    NMG_CK_LOOPUSE(lu);
    NMG_CK_LOOPUSE(lu_ref);
    if (classify_dbg())
        zu_log("class_shared_lu: classifying lu %p w.r.t. lu_ref %p\n", (const void *)lu,
               (const void *)lu_ref);

    const struct edgeuse *eu = reinterpret_cast<const struct edgeuse *>(lu->down_hd.forw);
    NMG_CK_EDGEUSE(eu);
    const struct edgeuse *eu_ref = nullptr;
    const struct edgeuse *cand;
    ZU_LIST_FOR(cand, edgeuse, &lu_ref->down_hd) {
        if (cand->e_p == eu->e_p) {
            eu_ref = cand;
            break;
        }
    }
    if (!eu_ref) {
        zu_log("class_shared_lu() couldn't find a shared EU between LU's %p and %p\n",
               (const void *)lu, (const void *)lu_ref);
        zu_bomb("class_shared_lu() couldn't find a shared EU between LU's\n");
    }

    vect_t left, left_ref;
    if (nmg_find_eu_leftvec(left, eu)) {
        zu_log("class_shared_lu() couldn't get a left vector for EU %p\n", (const void *)eu);
        zu_bomb("class_shared_lu() couldn't get a left vector for EU\n");
    }
    if (nmg_find_eu_leftvec(left_ref, eu_ref)) {
        zu_log("class_shared_lu() couldn't get a left vector for EU %p\n", (const void *)eu_ref);
        zu_bomb("class_shared_lu() couldn't get a left vector for EU\n");
    }

    // The two loops lie on the same side of the shared edge: copies of one another.
    if (VDOT(left, left_ref) > SMALL_FASTF) {
        if (classify_dbg()) {
            zu_log("eu %p goes from v %p to v %p\n", (const void *)eu, (const void *)start_v(eu),
                   (const void *)start_v(eu->eumate_p));
            zu_log("eu_ref %p goes from v %p to v %p\n", (const void *)eu_ref,
                   (const void *)start_v(eu_ref), (const void *)start_v(eu_ref->eumate_p));
        }
        if (start_v(eu) == start_v(eu_ref)) {
            if (classify_dbg()) zu_log("class_shared_lu returning NMG_CLASS_AonBshared\n");
            return NMG_CLASS_AonBshared;
        }
        if (classify_dbg()) zu_log("class_shared_lu returning NMG_CLASS_AonBanti\n");
        return NMG_CLASS_AonBanti;
    }

    // Otherwise look, edge by edge, for an edge not covered by another loop of lu's own face,
    // and let the reference shell's face around it decide.
    const struct shell *s_ref = nmg_find_s_of_eu(eu_ref);
    const struct faceuse *fu = nmg_find_fu_of_lu(lu);
    const struct faceuse *fu_mate = fu ? fu->fumate_p : nullptr;
    const struct edgeuse *e;
    ZU_LIST_FOR(e, edgeuse, &lu->down_hd) {
        NMG_CK_EDGEUSE(e);
        const struct edgeuse *start = e->eumate_p->radial_p;
        bool covered = false;
        for (const struct edgeuse *cur = start; cur != e; cur = cur->eumate_p->radial_p) {
            const struct loopuse *lu2 = lu_of(cur);
            if (!lu2 || !fu) continue;
            const struct faceuse *fu2 = fu_of(lu2);
            if (fu2 != fu && fu2 != fu_mate) continue;
            if (fu2 == fu_mate) lu2 = lu2->lumate_p;
            if (lu2 == lu) {
                covered = true;
                break;
            }
            const int c = nmg_classify_lu_lu(lu2, lu, vlfree, tol);
            if ((lu->orientation == OT_OPPOSITE && c == NMG_CLASS_AoutB) ||
                (lu->orientation == OT_SAME && c == NMG_CLASS_AinB)) {
                covered = true;
                break;
            }
        }
        if (covered) continue;
        for (const struct edgeuse *cur = start; cur != e; cur = cur->eumate_p->radial_p) {
            if (nmg_find_s_of_eu(cur) != s_ref) continue;
            const struct faceuse *fu_ref = nmg_find_fu_of_eu(cur);
            return (fu_ref && fu_ref->orientation == OT_SAME) ? NMG_CLASS_AoutB : NMG_CLASS_AinB;
        }
    }

    if (classify_dbg()) zu_log("class_shared_lu returning NMG_CLASS_Unknown at end\n");
    return NMG_CLASS_Unknown;
}

// Writes lu (white) and shell s into "badloop<n>.plot3" for a loop that crosses s.
void plot_bad_loop(const struct loopuse *lu, const struct shell *s, struct zu_list *vlfree) {
    char name[64];
    snprintf(name, sizeof name, "badloop%d.plot3", badloop_plot_count++);
    FILE *fp = nmgplot::open_plot_file(name);
    if (!fp) return;  // reported by the opener
    const struct model *m = nmg_find_model(&lu->l.magic);
    long *tab = nmgplot::new_tab(m, "badloop tab[]");
    struct zv_vlblock *vb = zv_vlblock_init(vlfree, 32);
    nmg_vlblock_lu(vb, lu, tab, 255, 255, 255, 0, vlfree);
    zv_plot_vlblock(fp, vb);
    zv_vlblock_free(vb);
    zu_free(tab, "badloop tab[]");
    vb = zv_vlblock_init(vlfree, 32);
    nmg_vlblock_s(vb, s, 0, vlfree);
    zv_plot_vlblock(fp, vb);
    zv_vlblock_free(vb);
    fclose(fp);
    zu_log("wrote %s\n", name);
}

// Logs every edgeuse of lu titled by its edge's class.
void print_loop_edges(const struct loopuse *lu, char **classlist) {
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        const int64_t i = eu->e_p->index;
        const char *title = "BAD: edgeuse";
        if (classlist[NMG_CLASS_AinB][i])
            title = "In:  edgeuse";
        else if (classlist[NMG_CLASS_AoutB][i])
            title = "Out: edgeuse";
        else if (classlist[NMG_CLASS_AonBshared][i])
            title = "OnShare:  edgeuse";
        else if (classlist[NMG_CLASS_AonBanti][i])
            title = "OnAnti:  edgeuse";
        nmg_euprint(title, eu);
    }
}

struct LoopClass {
    int status;
    int cls;
    const char *reason;
};

// The search of a loop lying entirely on s for a coinciding loop of s around its first edge.
int find_coinciding_class(const struct loopuse *lu, const struct shell *s, struct zu_list *vlfree,
                          const struct zn_tol *tol) {
    const struct edgeuse *eu1 = reinterpret_cast<const struct edgeuse *>(lu->down_hd.forw);
    const struct vertex *sv = start_v(eu1);
    int cls = NMG_CLASS_Unknown;
    for (const struct edgeuse *eu = eu1->radial_p->eumate_p; eu != eu1;
         eu = eu->radial_p->eumate_p) {
        NMG_CK_EDGEUSE(eu);
        const struct loopuse *lu2 = lu_of(eu);
        if (!lu2 || lu2 == lu) continue;
        const struct faceuse *fu2 = fu_of(lu2);
        if (!fu2 || fu2->s_p != s) continue;
        if (classify_dbg()) zu_log("\tfound radial lu (%p), check for match\n", (const void *)lu2);

        const struct edgeuse *start2;
        if (start_v(eu) == sv)
            start2 = eu;
        else if (start_v(eu->eumate_p) == sv)
            start2 = next_eu(eu);
        else
            start2 = prev_eu(eu);

        if (!loops_match(eu1, start2, false)) {
            if (classify_dbg()) {
                zu_log("\t\t\tnot a match\n");
                zu_log("\tChecking for match in opposite direction\n");
            }
            if (!loops_match(eu1, start2, true)) {
                if (classify_dbg()) zu_log("\t\t\tnot a match\n");
                continue;
            }
        }
        if (classify_dbg())
            zu_log("\tFound a matching LU's %p and %p\n", (const void *)lu, (const void *)lu2);

        const struct loopuse *ref;
        if (fu2->orientation == OT_SAME) {
            ref = lu2;
        } else if (fu2->orientation == OT_OPPOSITE) {
            ref = lu2->lumate_p;
        } else {
            zu_log("class_lu_vs_s: FU %p for lu %p matching lu %p has bad orientation (%s)\n",
                   (const void *)fu2, (const void *)lu, (const void *)lu2,
                   orient_name(fu2->orientation));
            zu_bomb("class_lu_vs_s: FU has bad orientation\n");
        }
        const int r = class_shared_lu(lu, ref, vlfree, tol);
        if (r == NMG_CLASS_AonBshared || r == NMG_CLASS_AonBanti || cls == NMG_CLASS_Unknown)
            cls = r;
        if (classify_dbg()) {
            zu_log("\tclass_shared_lu says %s\n", nmg_class_name(r));
            zu_log("\tclass set to %s\n", nmg_class_name(cls));
        }
        if (cls == NMG_CLASS_AonBshared) break;
    }
    return cls;
}

LoopClass class_lu_status(const struct loopuse *lu, const struct shell *s, char **classlist,
                          struct zu_list *vlfree, const struct zn_tol *tol);

// Set while a loop's neighbour is being classified, so that two neighbouring loops lying on s
// do not ask each other.
thread_local bool asking_neighbour = false;

// A loop whose edges all lie on s but which copies no loop of s may still have edges that s
// only passes within tolerance of, with no use of s around them. The loop cannot cross s at such
// an edge, so it lies on the same side of s as the face of its own shell beyond it. That face
// decides before the faces of s around the loop's other edges: a sliver tilted within tolerance
// to a face of s would otherwise be put inside by that face while the faces beyond its other
// edges lie outside, and the result would have a hole there. Status 0 when no such neighbour
// lies inside or outside s.
LoopClass class_by_own_neighbour(const struct loopuse *lu, const struct shell *s, char **classlist,
                                 struct zu_list *vlfree, const struct zn_tol *tol) {
    if (asking_neighbour) return {0, NMG_CLASS_Unknown, nullptr};
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        bool used_by_s = false;
        const struct loopuse *beyond = nullptr;
        for (const struct edgeuse *cur = eu->radial_p; cur != eu->eumate_p;
             cur = cur->eumate_p->radial_p) {
            if (nmg_find_s_of_eu(cur) == s) {
                used_by_s = true;
                break;
            }
            const struct loopuse *lu2 = lu_of(cur);
            if (!beyond && lu2 && lu2->l_p != lu->l_p && fu_of(lu2)) beyond = lu2;
        }
        if (used_by_s || !beyond) continue;
        asking_neighbour = true;
        const LoopClass r = class_lu_status(beyond, s, classlist, vlfree, tol);
        asking_neighbour = false;
        if (r.status == INSIDE) return {INSIDE, NMG_CLASS_AinB, "neighbour across unshared edge is IN"};
        if (r.status == OUTSIDE)
            return {OUTSIDE, NMG_CLASS_AoutB, "neighbour across unshared edge is OUT"};
    }
    return {0, NMG_CLASS_Unknown, nullptr};
}

// Classifies loop lu of one shell against shell s; the caller logs the result.
LoopClass class_lu_status(const struct loopuse *lu, const struct shell *s, char **classlist,
                          struct zu_list *vlfree, const struct zn_tol *tol) {
    const int64_t L = lu->l_p->index;

    if (classlist[NMG_CLASS_AinB][L]) return {INSIDE, NMG_CLASS_AinB, "of classlist"};
    if (classlist[NMG_CLASS_AonBshared][L]) return {ON_SURF, NMG_CLASS_AonBshared, "of classlist"};
    if (classlist[NMG_CLASS_AonBanti][L]) return {ON_SURF, NMG_CLASS_AonBanti, "of classlist"};
    if (classlist[NMG_CLASS_AoutB][L]) return {OUTSIDE, NMG_CLASS_AoutB, "of classlist"};

    const uint32_t child = NMG_LU_CHILD_MAGIC(lu);
    if (child == NMG_VERTEXUSE_MAGIC) {
        const struct vertexuse *vu = reinterpret_cast<const struct vertexuse *>(lu->down_hd.forw);
        const int status = class_vu_vs_s(vu, s, classlist, vlfree, tol);
        int cls;
        switch (status) {
            case OUTSIDE:
                cls = NMG_CLASS_AoutB;
                break;
            case ON_SURF:
                cls = NMG_CLASS_AonBshared;
                break;
            case INSIDE:
                cls = NMG_CLASS_AinB;
                break;
            default:
                zu_bomb("class_lu_vs_s(): bad vertexloop classification\n");
        }
        classlist[cls][L] = 1;
        return {status, cls, "of vertex classification"};
    }
    if (child != NMG_EDGEUSE_MAGIC) zu_bomb("class_lu_vs_s(): bad child of loopuse\n");

    // Count the edges inside, on and outside s. The edge classes are cached, so a repeated pass
    // gives the same counts; the passes only repeat the diagnostics of a crossing loop.
    int in = 0, on = 0, out = 0;
    for (int pass = 1;; pass++) {
        in = on = out = 0;
        const struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            if (!tally_class(class_eu_vs_s(eu, s, classlist, vlfree, tol), in, on, out))
                zu_bomb("class_lu_vs_s(): bad class for edgeuse\n");
        }
        if (classify_dbg())
            zu_log("class_lu_vs_s: Loopuse edges in:%d on:%d out:%d\n", in, on, out);
        if (in == 0 || out == 0) break;
        if (classify_dbg()) {
            print_loop_edges(lu, classlist);
            plot_bad_loop(lu, s, vlfree);
            nmg_pr_lu(lu, "");
        }
        if (pass >= kMaxLoopPasses)
            zu_bomb("class_lu_vs_s(): loop transits plane of shell/face?\n");
    }

    if (out > 0) {
        classlist[NMG_CLASS_AoutB][L] = 1;
        return {OUTSIDE, NMG_CLASS_AoutB, "edgeuses were OUT and ON"};
    }
    if (in > 0) {
        classlist[NMG_CLASS_AinB][L] = 1;
        return {INSIDE, NMG_CLASS_AinB, "edgeuses were IN and ON"};
    }
    if (on == 0) zu_bomb("class_lu_vs_s(): missing edgeuses\n");

    // Every edge lies on s.
    if (classify_dbg()) zu_log("class_lu_vs_s(): All edgeuses of loop are ON\n");
    if (*lu->up.magic_p == NMG_SHELL_MAGIC) {
        classlist[NMG_CLASS_AonBshared][L] = 1;
        return {ON_SURF, NMG_CLASS_AonBshared, "loop is a wire loop in the shell"};
    }

    const int cls = find_coinciding_class(lu, s, vlfree, tol);
    if (cls != NMG_CLASS_Unknown) {
        if (classify_dbg()) zu_log("Final nmg_class = %s\n", nmg_class_name(cls));
        classlist[cls][L] = 1;
        if (cls == NMG_CLASS_AonBanti) nmg_reclassify_lu_eu(lu, classlist);
        return {ON_SURF, cls, "edges identical with radial face"};
    }

    if (const LoopClass r = class_by_own_neighbour(lu, s, classlist, vlfree, tol); r.status) {
        classlist[r.cls][L] = 1;
        return r;
    }

    // No copy of the loop in s: the first face of s met around any of its edges decides.
    const struct edgeuse *eu1 = reinterpret_cast<const struct edgeuse *>(lu->down_hd.forw);
    if (classify_dbg()) {
        zu_log("Checking radial faces:\n");
        nmg_pr_fu_around_eu(eu1, tol);
    }
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        for (const struct edgeuse *cur = eu->radial_p; cur != eu->eumate_p;
             cur = cur->eumate_p->radial_p) {
            const struct loopuse *lu2 = lu_of(cur);
            if (!lu2) continue;
            const struct faceuse *fu2 = fu_of(lu2);
            if (!fu2 || fu2->s_p != s) continue;
            if (fu2->orientation == OT_SAME) {
                if (classify_dbg()) zu_log("Loop is OUTSIDEof fu %p\n", (const void *)fu2);
                classlist[NMG_CLASS_AoutB][L] = 1;
                return {OUTSIDE, NMG_CLASS_AoutB, "radial faceuse is OT_SAME"};
            }
            if (fu2->orientation == OT_OPPOSITE) {
                if (classify_dbg()) zu_log("Loop is INSIDE of fu %p\n", (const void *)fu2);
                classlist[NMG_CLASS_AinB][L] = 1;
                return {INSIDE, NMG_CLASS_AinB, "radial faceuse is OT_OPPOSITE"};
            }
            zu_bomb("class_lu_vs_s(): bad fu orientation\n");
        }
    }
    if (classify_dbg()) zu_log("Loop is OUTSIDE 'cause it isn't anything else\n");
    classlist[NMG_CLASS_AoutB][L] = 1;
    return {OUTSIDE, NMG_CLASS_AoutB, "loopuse is ON a wire loop in the shell"};
}

// Classifies loop lu against shell s into classlist[0..3]; returns INSIDE, ON_SURF or OUTSIDE.
int class_lu_vs_s(const struct loopuse *lu, const struct shell *s, char **classlist,
                  struct zu_list *vlfree, const struct zn_tol *tol) {
    NMG_CK_LOOPUSE(lu);
    NMG_CK_SHELL(s);
    NMG_CK_LOOP(lu->l_p);
    if (classify_dbg()) zu_log("class_lu_vs_s(lu=%p, s=%p)\n", (const void *)lu, (const void *)s);

    if (nmg_find_s_of_lu(lu) == s) {
        zu_log("class_lu_vs_s() is trying to classify lu %p vs its own shell (%p)\n",
               (const void *)lu, (const void *)s);
        zu_bomb("class_lu_vs_s() is trying to classify lu vs its own shell");
    }

    const LoopClass r = class_lu_status(lu, s, classlist, vlfree, tol);
    if (classify_dbg())
        zu_log("class_lu_vs_s(lu=%p) return %s (%s) because %s\n", (const void *)lu,
               nmgclass::status_name(r.status), nmg_class_name(r.cls), r.reason);
    return r.status;
}

// Classifies the face of fu by its loops: on-shared when every loop is on s, outside when every
// loop is outside, inside otherwise.
void class_fu_vs_s(const struct faceuse *fu, const struct shell *s, char **classlist,
                   struct zu_list *vlfree, const struct zn_tol *tol) {
    NMG_CK_FACEUSE(fu);
    NMG_CK_FACE(fu->f_p);
    if (classify_dbg() && fu->f_p->g.magic_p && *fu->f_p->g.magic_p == NMG_FACE_G_PLANE_MAGIC) {
        plane_t pl;
        nmgcore::fu_plane(pl, fu);
        zu_log("%s %gx + %gy + %gz = %g\n", "\nclass_fu_vs_s plane equation:", pl[0], pl[1], pl[2],
               pl[3]);
    }

    int in = 0, on = 0, out = 0;
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        if (!tally_class(class_lu_vs_s(lu, s, classlist, vlfree, tol), in, on, out))
            zu_bomb("class_fu_vs_s: bad class for faceuse\n");
    }

    const int64_t fi = fu->f_p->index;
    if (in == 0 && out == 0 && on > 0)
        classlist[NMG_CLASS_AonBshared][fi] = 1;
    else if (out > 0 && in == 0 && on == 0)
        classlist[NMG_CLASS_AoutB][fi] = 1;
    else
        classlist[NMG_CLASS_AinB][fi] = 1;

    if (classify_dbg()) zu_log("class_fu_vs_s() END\n");
}

// The element after p in the list behind hd, skipping p's mate when it comes next.
template <typename T>
T *next_skipping_mate(T *p, T *mate) {
    struct zu_list *n = reinterpret_cast<struct zu_list *>(p)->forw;
    if (n == reinterpret_cast<struct zu_list *>(mate)) n = n->forw;
    return reinterpret_cast<T *>(n);
}

}  // namespace

int nmg_class_shells(struct shell *sA, struct shell *sB, char **classlist, struct zu_list *vlfree,
                     const struct zn_tol *tol) {
    NMG_CK_SHELL(sA);
    NMG_CK_SHELL(sB);
    NMG_CK_TOL(tol);
    // Classification changes no shell, so sB's faces may be indexed for the whole pass.
    nmgclass::ClassifyPass pass;

    if (classify_dbg() && !ZU_LIST_IS_EMPTY(&sA->fu_hd)) zu_log("nmg_class_shells - doing faces\n");
    for (struct faceuse *fu = reinterpret_cast<struct faceuse *>(sA->fu_hd.forw);
         reinterpret_cast<struct zu_list *>(fu) != &sA->fu_hd;) {
        NMG_CK_FACEUSE(fu);
        struct faceuse *next = next_skipping_mate(fu, fu->fumate_p);
        // Loops are judged from the OT_SAME side of their face: a coinciding loop of the other
        // shell would otherwise count as anti merely because the opposite use came first.
        const struct faceuse *fu_same =
            (fu->orientation == OT_OPPOSITE && fu->fumate_p->orientation == OT_SAME) ? fu->fumate_p
                                                                                     : fu;
        class_fu_vs_s(fu_same, sB, classlist, vlfree, tol);
        fu = next;
    }

    if (classify_dbg() && !ZU_LIST_IS_EMPTY(&sA->lu_hd)) zu_log("nmg_class_shells - doing loops\n");
    for (struct loopuse *lu = reinterpret_cast<struct loopuse *>(sA->lu_hd.forw);
         reinterpret_cast<struct zu_list *>(lu) != &sA->lu_hd;) {
        NMG_CK_LOOPUSE(lu);
        struct loopuse *next = next_skipping_mate(lu, lu->lumate_p);
        (void)class_lu_vs_s(lu, sB, classlist, vlfree, tol);
        lu = next;
    }

    if (classify_dbg() && !ZU_LIST_IS_EMPTY(&sA->eu_hd)) zu_log("nmg_class_shells - doing edges\n");
    for (struct edgeuse *eu = reinterpret_cast<struct edgeuse *>(sA->eu_hd.forw);
         reinterpret_cast<struct zu_list *>(eu) != &sA->eu_hd;) {
        NMG_CK_EDGEUSE(eu);
        struct edgeuse *next = next_skipping_mate(eu, eu->eumate_p);
        (void)class_eu_vs_s(eu, sB, classlist, vlfree, tol);
        eu = next;
    }

    if (sA->vu_p) {
        if (nmg_debug) zu_log("nmg_class_shells - doing vertex\n");
        return class_vu_vs_s(sA->vu_p, sB, classlist, vlfree, tol);
    }
    return 0;
}

int nmg_2lu_identical(const struct edgeuse *eu1, const struct edgeuse *eu2) {
    NMG_CK_EDGEUSE(eu1);
    NMG_CK_EDGEUSE(eu2);
    if (eu1->e_p != eu2->e_p) zu_bomb("nmg_2lu_identical() differing edges?\n");
    if (start_v(eu2) != start_v(eu1)) {
        eu2 = eu2->eumate_p;
        if (start_v(eu2) != start_v(eu1))
            zu_bomb("nmg_2lu_identical() radial edgeuse doesn't share vertices\n");
    }
    const struct loopuse *lu1 = eu1->up.lu_p;
    const struct loopuse *lu2 = eu2->up.lu_p;
    NMG_CK_LOOPUSE(lu1);
    NMG_CK_LOOPUSE(lu2);

    int ret;
    if (!loops_match(eu1, eu2, false, false)) {
        ret = 0;
    } else if (*lu1->up.magic_p != NMG_FACEUSE_MAGIC || *lu2->up.magic_p != NMG_FACEUSE_MAGIC) {
        ret = 3;
    } else {
        const struct faceuse *fu1 = lu1->up.fu_p;
        const struct faceuse *fu2 = lu2->up.fu_p;
        NMG_CK_FACEUSE(fu1);
        NMG_CK_FACEUSE(fu2);
        const struct face *f1 = fu1->f_p;
        const struct face *f2 = fu2->f_p;
        NMG_CK_FACE(f1);
        NMG_CK_FACE(f2);
        if (f1->g.magic_p == f2->g.magic_p) {
            if (nmg_debug & NMG_DEBUG_BASIC) {
                zu_log("---- fu1, f=%p, flip=%d\n", (const void *)f1, f1->flip);
                nmg_pr_fu_briefly(fu1, "");
                zu_log("---- fu2, f=%p, flip=%d\n", (const void *)f2, f2->flip);
                nmg_pr_fu_briefly(fu2, "");
            }
            ret = (f1->flip == f2->flip) ? 1 : 2;
        } else {
            plane_t n1, n2;
            nmgcore::fu_plane(n1, fu1);
            nmgcore::fu_plane(n2, fu1->orientation == fu2->orientation ? fu2 : fu2->fumate_p);
            ret = VDOT(n1, n2) < -SMALL_FASTF ? 2 : 1;
        }
    }
    if (nmg_debug & NMG_DEBUG_BASIC)
        zu_log("nmg_2lu_identical(eu1=%p, eu2=%p) ret=%d\n", (const void *)eu1, (const void *)eu2,
               ret);
    return ret;
}
