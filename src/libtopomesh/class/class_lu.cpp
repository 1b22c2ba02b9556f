// Loop against loop of one face (identical, inside or outside), the older nearest-element
// point-in-loop test, and the lookup of a vertex's use in a loop.
#include <math.h>
#include <stdio.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_plot.h>
#include <topomesh/nmg_pr.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zv/plot3.h>

#include <atomic>

#include "core/fu_plane_private.h"
#include "plot/plot_util.h"

namespace {

// Numbers of the next point-in-loop debug plot; never reset.
std::atomic<int> faceclass_plot_count{0};

// Returned by the decision rule when the test point does not decide.
constexpr int kUndecided = -2;

// Hands back the coordinates stored in the vertex geometry itself, not a copy, so the pointer is
// good only while that geometry exists. The vertex must have geometry, because vg_p is checked and
// then read.
const fastf_t *vertex_pt(const struct vertex *v) {
    NMG_CK_VERTEX(v);
    NMG_CK_VERTEX_G(v->vg_p);
    return v->vg_p->coord;
}

// Steps round the circular edgeuse list of a loop. The result is never the list head, and in a
// loop with a single edgeuse it is eu itself. The cast from list link to edgeuse needs the link to
// be the first member of the structure.
const struct edgeuse *loop_next(const struct edgeuse *eu) {
    const struct zu_list *n = eu->l.forw;
    // The head sits in the ring between the last and the first edgeuse but is not an edgeuse, so
    // it is stepped over. With A, B, C in the list, the step from C lands on the head and then on
    // A.
    if (n->magic == ZU_LIST_HEAD_MAGIC) n = n->forw;
    return reinterpret_cast<const struct edgeuse *>(n);
}

const struct edgeuse *loop_prev(const struct edgeuse *eu) {
    const struct zu_list *p = eu->l.back;
    if (p->magic == ZU_LIST_HEAD_MAGIC) p = p->back;
    return reinterpret_cast<const struct edgeuse *>(p);
}

bool classify_dbg() {
    return (nmg_debug & NMG_DEBUG_CLASSIFY) != 0;
}

// Class of lu1 decided by the test point q against lu2, or kUndecided. A point on lu2 does not
// decide; for a hole (lu2 not OT_SAME) inside and outside trade places.
int decide(const point_t q, const struct loopuse *lu2, struct zu_list *vlfree,
           const struct zn_tol *tol) {
    const int a = nmg_class_pnt_lu_except(q, lu2, NULL, vlfree, tol);
    // Being on lu2 says nothing about which side the rest of lu1 lies on, so the caller must try
    // another point.
    if (a == NMG_CLASS_AonBshared || a == NMG_CLASS_AonBanti) return kUndecided;
    if (lu2->orientation == OT_SAME) {
        if (classify_dbg()) zu_log("nmg_classify_lu_lu returning %s\n", nmg_class_name(a));
        return a;
    }
    // For a hole the enclosed area is what the raw class calls outside, so the answer is turned
    // round to tell whether lu1 lies within the outline of lu2. A raw AoutB therefore comes back
    // as AinB.
    if (a == NMG_CLASS_AoutB) {
        if (classify_dbg()) zu_log("nmg_classify_lu_lu returning NMG_CLASS_AinB\n");
        return NMG_CLASS_AinB;
    }
    if (a == NMG_CLASS_AinB) {
        if (classify_dbg()) zu_log("nmg_classify_lu_lu returning NMG_CLASS_AoutB\n");
        return NMG_CLASS_AoutB;
    }
    // Reached only when lu2 is not OT_SAME and the raw class is neither inside, outside nor on.
    // With OT_SAME such a class goes back to the caller as it is.
    return kUndecided;
}

// Tries the start vertices of lu1's edgeuses, from `first` round the loop, that lu2 does not use.
int decide_by_vertices(const struct edgeuse *first, const struct loopuse *lu2,
                       struct zu_list *vlfree, const struct zn_tol *tol) {
    // The first vertex that decides answers for the whole loop and the rest are not compared with
    // it, so the result relies on the two loops not crossing.
    const struct edgeuse *eu = first;
    do {
        const struct vertex *v = eu->vu_p->v_p;
        // A vertex that lu2 uses is on lu2 by topology, so testing it could not decide. A vertex
        // that merely lies on lu2 without being shared passes this check and is left undecided by
        // decide().
        if (!nmg_find_vertex_in_lu(v, lu2)) {
            const int c = decide(vertex_pt(v), lu2, vlfree, tol);
            if (c != kUndecided) return c;
        }
        eu = loop_next(eu);
    } while (eu != first);
    return kUndecided;
}

// True when walking lu1 forward from e1 and lu2 (forward or backward) from e2 meets the same
// edges all the way round lu1.
bool same_edges(const struct edgeuse *e1, const struct edgeuse *e2, bool lu2_forward) {
    // Both starting edgeuses should use the same edge, otherwise the first comparison already
    // fails. The walk ends when lu1 is back at e1 and does not look at whether lu2 is also back at
    // e2, so the caller has to compare the lengths.
    const struct edgeuse *a = e1, *b = e2;
    do {
        if (a->e_p != b->e_p) return false;
        a = loop_next(a);
        // lu2 may wrap round several times, or stop part of the way, depending on how its length
        // compares with that of lu1.
        b = lu2_forward ? loop_next(b) : loop_prev(b);
    } while (a != e1);
    return true;
}

// The class of a point found on an edge (or at a vertex) of lu's loop.
int joint_hitmiss2(const struct edgeuse *eu) {
    if (classify_dbg()) zu_log("joint_hitmiss2\n");
    // The class comes from loop orientations and not from geometry: the loop of eu is compared
    // with the loop that uses the same edge in the radially neighbouring face.
    const struct edgeuse *eu2 = nmg_faceradial(eu);
    // Getting eu back means that no other face use was found on this edge, which leaves nothing to
    // compare with.
    if (eu2 == eu) zu_bomb("joint_hitmiss2: radial eu is me?\n");
    const struct loopuse *lu = eu->up.lu_p;
    const struct loopuse *lu2 = eu2->up.lu_p;
    NMG_CK_LOOPUSE(lu2);
    if (lu->orientation != lu2->orientation) {
        zu_bomb(
            "joint_hitmiss2: cannot resolve ray/edge hit between loops of different orientation\n");
    }
    if (lu->orientation == OT_SAME) return NMG_CLASS_AonBshared;
    if (lu->orientation == OT_OPPOSITE) return NMG_CLASS_AoutB;
    // Only orientations other than OT_SAME and OT_OPPOSITE get here. The loop is printed first
    // because the bomb ends the call, which is also why no value is returned after it.
    nmg_pr_lu_briefly(lu, "");
    zu_bomb("joint_hitmiss2: bad loop orientation\n");
}

void print_pt(const char *label, const point_t p) {
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", label, p[0], p[1], p[2]);
}

// Debug plot of a point classified against an edge: the face in blue, the point's stroke from
// the edge in green and the edge's left vector in red.
void plot_faceclass(const struct edgeuse *eu, const point_t pt, const point_t pca,
                    const vect_t left, struct zu_list *vlfree) {
    char name[64];
    // The counter is advanced atomically, so concurrent calls get different file names. A number
    // is used up even if the file then cannot be opened.
    snprintf(name, sizeof name, "faceclass%d.plot3", faceclass_plot_count.fetch_add(1));
    // A file that cannot be created is reported and skipped rather than ending the process.
    FILE *fp = nmgplot::open_plot_file(name);
    if (!fp) return;
    // The parent pointers are followed without a check, so eu must belong to a loop of a face. The
    // caller tests this before it gets here.
    const struct faceuse *fu = eu->up.lu_p->up.fu_p;
    const struct model *m = nmg_find_model(&fu->l.magic);
    long *tab = nmgplot::new_tab(m, "faceclass tab");
    nmg_pl_fu(fp, fu, tab, 0, 0, 255, vlfree);
    zu_free(tab, "faceclass tab");
    plot3_pl_color(fp, 0, 255, 0);
    plot3_pdv_3line(fp, pca, pt);
    point_t mid, tip;
    VADD2(mid, vertex_pt(eu->vu_p->v_p), vertex_pt(eu->eumate_p->vu_p->v_p));
    // The left vector is drawn from the middle of the edge, 500 times its own length, so that it
    // stands out beside the face.
    VSCALE(mid, mid, 0.5);
    VJOIN1(tip, mid, 500.0, left);
    plot3_pl_color(fp, 255, 0, 0);
    plot3_pdv_3line(fp, mid, tip);
    fclose(fp);
    zu_log("wrote %s\n", name);
}

}  // namespace

// Compares vertex pointers, not coordinates, so a different vertex at the same place is not found.
// If the loop passes through v more than once, the first use in list order is returned; if it does
// not use v, the result is null.
struct vertexuse *nmg_find_vertex_in_lu(const struct vertex *v, const struct loopuse *lu) {
    NMG_CK_VERTEX(v);
    NMG_CK_LOOPUSE(lu);
    const uint32_t child = NMG_LU_CHILD_MAGIC(lu);
    if (child == NMG_VERTEXUSE_MAGIC) {
        // In a loop made of a single vertex the list head points straight at the vertexuse, so
        // there is no list to walk.
        struct vertexuse *vu = reinterpret_cast<struct vertexuse *>(lu->down_hd.forw);
        return vu->v_p == v ? vu : nullptr;
    }
    if (child != NMG_EDGEUSE_MAGIC) return nullptr;
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        if (eu->vu_p->v_p == v) return eu->vu_p;
    }
    return nullptr;
}

// Works from the cheapest evidence to the dearest: identity, loops of a single vertex, equal edge
// sequences, then test points of lu1 against lu2. The answer describes lu1 relative to lu2, so
// swapping the arguments can change it.
int nmg_classify_lu_lu(const struct loopuse *lu1, const struct loopuse *lu2, struct zu_list *vlfree,
                       const struct zn_tol *tol) {
    NMG_CK_LOOPUSE(lu1);
    NMG_CK_LOOPUSE(lu2);
    NMG_CK_TOL(tol);
    if (classify_dbg())
        zu_log("nmg_classify_lu_lu(lu1=%p, lu2=%p)\n", (const void *)lu1, (const void *)lu2);
    // A loopuse and its mate are the two uses of one loop, so either one counts as identical.
    if (lu1 == lu2 || lu1 == lu2->lumate_p) return NMG_CLASS_AonBshared;

    if (*lu1->up.magic_p != NMG_FACEUSE_MAGIC) {
        zu_log("nmg_classify_lu_lu: lu1 not part of a faceuse\n");
        return NMG_CLASS_Unknown;
    }
    if (*lu2->up.magic_p != NMG_FACEUSE_MAGIC) {
        zu_log("nmg_classify_lu_lu: lu2 not part of a faceuse\n");
        return NMG_CLASS_Unknown;
    }
    // Faces are compared, not faceuses, so loops taken from the two sides of one face are
    // accepted.
    if (lu1->up.fu_p->f_p != lu2->up.fu_p->f_p) {
        zu_log("nmg_classify_lu_lu: loops are not in same face\n");
        return NMG_CLASS_Unknown;
    }

    // The magic number of the first child tells whether the loop is a lone vertex or a ring of
    // edges. The casts of down_hd.forw below are valid only after this has been checked.
    const uint32_t child1 = NMG_LU_CHILD_MAGIC(lu1);
    const uint32_t child2 = NMG_LU_CHILD_MAGIC(lu2);

    // A vertex loop against a vertex loop or an edge loop
    if (child1 == NMG_VERTEXUSE_MAGIC) {
        const struct vertexuse *vu1 = reinterpret_cast<const struct vertexuse *>(lu1->down_hd.forw);
        NMG_CK_VERTEXUSE(vu1);
        if (child2 == NMG_VERTEXUSE_MAGIC) {
            const struct vertexuse *vu2 =
                reinterpret_cast<const struct vertexuse *>(lu2->down_hd.forw);
            NMG_CK_VERTEXUSE(vu2);
            if (vu1->v_p == vu2->v_p) {
                if (classify_dbg()) zu_log("nmg_classify_lu_lu returning NMG_CLASS_AonBshared\n");
                return NMG_CLASS_AonBshared;
            }
            if (classify_dbg()) zu_log("nmg_classify_lu_lu returning NMG_CLASS_AoutB\n");
            return NMG_CLASS_AoutB;
        }
        if (child2 == NMG_EDGEUSE_MAGIC) {
            // Unlike decide(), this returns an on-the-loop class directly, since a single vertex
            // offers no other point to try.
            int a = nmg_class_pnt_lu_except(vertex_pt(vu1->v_p), lu2, NULL, vlfree, tol);
            if (lu2->orientation == OT_OPPOSITE) {
                if (a == NMG_CLASS_AoutB) {
                    a = NMG_CLASS_AinB;
                } else if (a == NMG_CLASS_AinB) {
                    a = NMG_CLASS_AoutB;
                }
            }
            if (classify_dbg()) zu_log("nmg_classify_lu_lu returning %s\n", nmg_class_name(a));
            return a;
        }
    }

    // lu1 is not a lone vertex here, and a lone vertex encloses no area, so an edge loop cannot be
    // inside it.
    if (child2 == NMG_VERTEXUSE_MAGIC) return NMG_CLASS_AoutB;
    if (child1 != NMG_EDGEUSE_MAGIC || child2 != NMG_EDGEUSE_MAGIC) {
        zu_log("nmg_classify_lu_lu: ERROR, Should not get here!!!\n");
        zu_bomb("nmg_classify_lu_lu: ERROR, Should not get here!!!\n");
    }

    // Both are edge loops
    const int n1 = zu_list_len(&lu1->down_hd);
    // The lengths are needed because same_edges() only goes once round lu1.
    const int n2 = zu_list_len(&lu2->down_hd);
    const struct edgeuse *e1 = reinterpret_cast<const struct edgeuse *>(lu1->down_hd.forw);
    NMG_CK_EDGEUSE(e1);
    const struct edgeuse *e2 = nullptr;
    const struct edgeuse *eu;
    // Only the first edge of lu1 is looked for. That is enough to detect identical loops, since
    // these share every edge. Loops that share some other edge go on to the vertex and midpoint
    // tests.
    ZU_LIST_FOR(eu, edgeuse, &lu2->down_hd) {
        if (eu->e_p == e1->e_p) {
            e2 = eu;
            break;
        }
    }

    if (e2) {
        // The same edges in the same or in reversed order
        bool match = same_edges(e1, e2, true);
        // Two uses of the same edges can run in opposite directions, so lu2 is also walked
        // backward from the shared edge.
        if (!match) match = same_edges(e1, e2, false);
        // Without the length test, lu1 with edges A, B would match lu2 with edges A, B, C, D,
        // because the walk stops after two steps.
        if (match && n1 == n2) {
            if (classify_dbg())
                zu_log("nmg_classify_lu_lu returning %s\n", nmg_class_name(NMG_CLASS_AonBshared));
            return NMG_CLASS_AonBshared;
        }

        const int c = decide_by_vertices(e1, lu2, vlfree, tol);
        if (c != kUndecided) return c;

        // Every unshared vertex lies on lu2: the sides of the shared edge decide
        vect_t left1, left2;
        (void)nmg_find_eu_leftvec(left1, e1);
        (void)nmg_find_eu_leftvec(left2, e2);
        // The left vector points to the face side of an edge, which for a hole is away from the
        // area it encloses. After the reversal both vectors point into the area enclosed by their
        // own loop.
        if (lu1->orientation == OT_OPPOSITE) VREVERSE(left1, left1);
        if (lu2->orientation == OT_OPPOSITE) VREVERSE(left2, left2);
        // Opposite vectors mean that the loops lie on different sides of the shared edge. Take lu1
        // as the triangle (0,0), (1,0), (0,1) in the unit square lu2: all its vertices are shared,
        // both left vectors on the bottom edge are (0,1,0), the dot product is 1 and the answer is
        // AinB.
        if (VDOT(left1, left2) < -SMALL_FASTF) {
            if (classify_dbg()) zu_log("nmg_classify_lu_lu returning NMG_CLASS_AoutB\n");
            return NMG_CLASS_AoutB;
        }
        if (classify_dbg()) zu_log("nmg_classify_lu_lu returning NMG_CLASS_AinB\n");
        return NMG_CLASS_AinB;
    }

    // No shared edge: unshared vertices, then edge midpoints
    int c = decide_by_vertices(e1, lu2, vlfree, tol);
    if (c != kUndecided) return c;
    // Midpoints settle loops that touch only at vertices. A triangle through alternate corners of
    // a regular hexagon has no vertex to test, but the midpoint of its first edge is already
    // strictly inside.
    ZU_LIST_FOR(eu, edgeuse, &lu1->down_hd) {
        point_t mid;
        VADD2(mid, vertex_pt(eu->vu_p->v_p), vertex_pt(eu->eumate_p->vu_p->v_p));
        VSCALE(mid, mid, 0.5);
        c = decide(mid, lu2, vlfree, tol);
        if (c != kUndecided) return c;
    }
    zu_log("nmg_classify_lu_lu: Cannot classify lu %p w.r.t. lu %p\n", (const void *)lu1,
           (const void *)lu2);
    return NMG_CLASS_Unknown;
}

// Keeps the class given by the nearest element of the loop found so far, and lets a closer edge,
// or in some ties an equally close one, replace it. The warning is logged on every call.
int nmg_classify_pnt_loop(const point_t pt, const struct loopuse *lu, struct zu_list *vlfree,
                          const struct zn_tol *tol) {
    NMG_CK_LOOPUSE(lu);
    NMG_CK_TOL(tol);
    zu_log(
        "DANGER: nmg_classify_pnt_loop() is calling nmg_class_pnt_l(), which does not work well\n");
    const bool dbg = classify_dbg();

    if (*lu->up.magic_p != NMG_FACEUSE_MAGIC) {
        zu_log("nmg_classify_pnt_loop: lu not part of a faceuse!!\n");
        return NMG_CLASS_Unknown;
    }
    const struct faceuse *fu = lu->up.fu_p;
    plane_t n;
    nmgcore::fu_plane(n, fu);
    // This is the signed distance from the face plane, given a unit normal. With the plane
    // (0,0,1,5) and a point at z = 5.2 it is 0.2. Such a point is refused unless tol->dist is at
    // least that large, since the left-of-edge test below only has meaning within the plane.
    const double off = VDOT(n, pt) - n[3];
    if (fabs(off) > tol->dist) {
        zu_log("nmg_classify_pnt_l() ERROR, point (%g, %g, %g) not on face, dist=%g\n", pt[0],
               pt[1], pt[2], off);
        return NMG_CLASS_Unknown;
    }

    // Nearest-element classification
    double closest = MAX_FASTF;
    // May point at the magic number of an edgeuse or of a vertexuse, so the number has to be
    // checked before the pointer is cast back.
    const uint32_t *nearest = nullptr;
    // This default is also the result when the point is outside the bounding box or when no edge
    // decides.
    int cls = NMG_CLASS_AoutB;
    if (dbg) {
        print_pt("nmg_class_pnt_l\tPt:", pt);
        nmg_pr_lu_briefly(lu, "");
        fprintf(stderr, "%s (%.6f, %.6f, %.6f, %.6f)\n", "\tplane eqn", n[0], n[1], n[2], n[3]);
    }

    NMG_CK_LOOP(lu->l_p);
    const struct loop_a *lg = lu->l_p->lg_p;
    NMG_CK_LOOP_A(lg);
    bool outside = false;
    // The box is widened by the tolerance on each side, so a point just outside it but still
    // within tolerance of the loop is tested against the edges.
    for (int i = 0; i < 3; i++) {
        if (pt[i] < lg->min_pt[i] - tol->dist || pt[i] > lg->max_pt[i] + tol->dist) outside = true;
    }

    const uint32_t child = NMG_LU_CHILD_MAGIC(lu);
    if (outside) {
        if (dbg) zu_log("\tPoint is outside loop RPP\n");
    } else if (child == NMG_VERTEXUSE_MAGIC) {
        const struct vertexuse *vu = reinterpret_cast<const struct vertexuse *>(lu->down_hd.forw);
        NMG_CK_VERTEXUSE(vu);
        const fastf_t *vp = vertex_pt(vu->v_p);
        vect_t delta;
        VSUB2(delta, pt, vp);
        const double d = sqrt(MAGSQ(delta));
        if (d < closest) {
            closest = d;
            nearest = &vu->l.magic;
            if (lu->orientation == OT_OPPOSITE) {
                cls = NMG_CLASS_AoutB;
            } else if (lu->orientation == OT_SAME) {
                cls = NMG_CLASS_AonBanti;
            } else {
                nmg_pr_orient(lu->orientation, "\t");
                zu_bomb("nmg_class_pnt_l: bad orientation for face loopuse\n");
            }
            if (dbg) zu_log("\t\t closer to loop pt (%g, %g, %g)\n", vp[0], vp[1], vp[2]);
        }
    } else if (child == NMG_EDGEUSE_MAGIC) {
        const struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            NMG_CK_EDGEUSE(eu);
            const fastf_t *a = vertex_pt(eu->vu_p->v_p);
            const fastf_t *b = vertex_pt(eu->eumate_p->vu_p->v_p);
            if (dbg) {
                print_pt("nmg_class_pnt_e\tPt", pt);
                nmg_euprint("          \tvs. eu", eu);
            }
            fastf_t d;
            point_t pca;
            const int code = zg_dist_pnt3_lseg3(&d, pca, a, b, pt, tol);
            // Code 0 is handled as a hit on the edge, so the distance is set to zero, whatever the
            // call left in d, before it is compared with closest.
            if (code == 0) d = 0.0;
            if (dbg) {
                zu_log("          \tcode=%d, dist: %g\n", code, d);
                print_pt("          \tpca:", pca);
            }

            // Distances fall into three bands. With closest = 2.0 and a tolerance of 0.005, an
            // edge at 2.005 or more is skipped, one from 1.995 up to 2.005 is a tie, and one below
            // 1.995 takes over.
            bool process = true;
            if (d >= closest + tol->dist) {
                if (dbg) zu_log("\t\tskipping, earlier eu is closer (%g)\n", closest);
                process = false;
            } else if (d >= closest - tol->dist) {
                // A tie with the element found so far
                const bool same_lu =
                    nearest && *nearest == NMG_EDGEUSE_MAGIC &&
                    reinterpret_cast<const struct edgeuse *>(nearest)->up.lu_p == eu->up.lu_p;
                // In a tie between edges of the loop, OUT or ON stands and IN may be replaced. At
                // the sharp corner (0,0) between edges (0,0)->(10,-1) and (10,1)->(0,0), the point
                // (-1,0.5) is left of the first and right of the second at the same distance. OUT
                // results in either order.
                if (same_lu) {
                    if (cls == NMG_CLASS_AonBshared || cls == NMG_CLASS_AonBanti ||
                        cls == NMG_CLASS_AoutB) {
                        if (dbg)
                            zu_log(
                                "\t\tSkipping, earlier eu from same lu at same dist, is OUT or "
                                "ON.\n");
                        process = false;
                    } else if (dbg) {
                        zu_log(
                            "\t\tEarlier eu from same lu at same dist, is IN, continue "
                            "processing.\n");
                    }
                } else {
                    // Comes into play once nearest holds a vertexuse from a hit at an edge end.
                    // The preference is then reversed: IN or ON stands and OUT may be replaced.
                    if (cls == NMG_CLASS_AinB || cls == NMG_CLASS_AonBshared ||
                        cls == NMG_CLASS_AonBanti) {
                        if (dbg)
                            zu_log(
                                "\t\tSkipping, earlier eu from other another lu at same dist, is "
                                "IN or ON\n");
                        process = false;
                    } else if (dbg) {
                        zu_log(
                            "\t\tEarlier eu from other lu at same dist, is OUT, continue "
                            "processing.\n");
                    }
                }
            }

            if (process) {
                if (dbg) zu_log("\t\tCLOSER dist=%g (closest=%g), tol=%g\n", d, closest, tol->dist);
                if (*eu->up.magic_p != NMG_LOOPUSE_MAGIC ||
                    *eu->up.lu_p->up.magic_p != NMG_FACEUSE_MAGIC) {
                    zu_log(
                        "Trying to classify a pt (%g, %g, %g)\n\tvs a wire edge? (%g, %g, %g -> "
                        "%g, %g, %g)\n",
                        pt[0], pt[1], pt[2], a[0], a[1], a[2], b[0], b[1], b[2]);
                } else if (code > 2) {
                    // The nearest point is off the edge's ends: the side of the edge decides
                    if (dbg) zu_log("\t\tThe point is not on the edge\n");
                    vect_t left, ptvec;
                    if (nmg_find_eu_leftvec(left, eu) < 0)
                        zu_bomb("nmg_class_pnt_e() bad LEFT vector\n");
                    // Only the direction from the nearest point to pt matters, so it is scaled to
                    // unit length to make the threshold below independent of distance. Points on
                    // the edge go to the other branch, which keeps this vector from being zero.
                    VSUB2(ptvec, pt, pca);
                    VUNITIZE(ptvec);
                    if (dbg) {
                        print_pt("\t\tptvec unnorm", ptvec);
                        print_pt("\t\tleft", left);
                    }
                    const double dot = VDOT(left, ptvec);
                    // Along the extension of the edge the left vector cannot tell the sides apart.
                    // closest and nearest stay unchanged, so this edge does not stop another one
                    // from deciding.
                    if (fabs(dot) < 0.001) {
                        if (dbg)
                            zu_log(
                                "\t\tpt lies on line of edge, outside verts. Skipping this edge\n");
                    } else {
                        closest = d;
                        nearest = &eu->l.magic;
                        if (dot > -SMALL_FASTF) {
                            cls = NMG_CLASS_AinB;
                            if (dbg) zu_log("\t\tpt is left of edge, INSIDE loop, dot=%g\n", dot);
                        } else {
                            cls = NMG_CLASS_AoutB;
                            if (dbg) zu_log("\t\tpt is right of edge, OUTSIDE loop\n");
                        }
                        if (dbg) plot_faceclass(eu, pt, pca, left, vlfree);
                    }
                } else {
                    // On the edge or at one of its ends, within tolerance
                    if (dbg) zu_log("\t\tThe point is ON the edge, calling joint_hitmiss2()\n");
                    cls = joint_hitmiss2(eu);
                    if (code == 0) {
                        nearest = &eu->l.magic;
                    } else if (code == 1) {
                        nearest = &eu->vu_p->l.magic;
                    } else {
                        // The end vertex of this edge is the start vertex of the next edgeuse, and
                        // loop_next() also gives the right one for the last edge in the list.
                        nearest = &loop_next(eu)->vu_p->l.magic;
                    }
                    // From here on, only edges nearer than the tolerance can still be processed,
                    // and then only as ties.
                    closest = 0.0;
                    if (dbg) zu_log("\t\t%s\n", nmg_class_name(cls));
                }
            }

            if (cls == NMG_CLASS_AonBanti) break;
            if (cls == NMG_CLASS_AonBshared)
                zu_bomb(
                    "nmg_class_pnt_l(): nmg_class_pnt_e returned AonBshared but can only return "
                    "AonBanti\n");
        }
    } else {
        zu_bomb("nmg_class_pnt_l() bad child of loopuse\n");
    }

    if (dbg) zu_log("nmg_class_pnt_l\treturning, closest=%g %s\n", closest, nmg_class_name(cls));
    return cls;
}
