// Ear clipping of the hole-free loops of a face: cut_unimonotone walks a loop from its top
// vertex, cutting off every convex corner whose triangle holds no other vertex of the loop (a
// flat one only when a whole round finds nothing else to cut), until only triangles are left;
// the 2D vertex table is kept complete through every cut.

#include <math.h>
#include <stdio.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_plot.h>
#include <topomesh/nmg_pr.h>
#include <topomesh/nmg_tri.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zv/plot3.h>

#include <atomic>

#include "core/fu_plane_private.h"
#include "plot/plot_util.h"
#include "tri/tri_private.h"

#ifndef V3ARGS
// Spreads a point over three arguments of a %g %g %g format. The argument is evaluated three
// times, so it must have no side effects.
#define V3ARGS(a) (a)[0], (a)[1], (a)[2]
#endif

namespace {

// Number of the next "tri%02d.plot3" debug plot; shared by the whole process, never reset.
std::atomic<int> tri_plot_count{0};

bool tri_debug() {
    return (nmg_debug & NMG_DEBUG_TRI) != 0;
}

// A loop without edgeuses gives 0, so the callers' tests for fewer than three or at most three
// uses pass over vertex loops without a test of their own.
int eu_count(const struct loopuse *lu) {
    return tri_is_edge_loop(lu) ? zu_list_len(&lu->down_hd) : 0;
}

// The list is circular through its head, which is not an edgeuse. Stepping past the head joins the
// last use to the first; in a loop of one use the result is that use itself.
struct edgeuse *eu_next(const struct edgeuse *eu) {
    const struct zu_list *hd = &eu->up.lu_p->down_hd;
    const struct zu_list *n = eu->l.forw;
    if (n == hd) n = n->forw;
    return (struct edgeuse *)n;
}

// The mirror of eu_next: going back from the first use steps over the head to the last.
struct edgeuse *eu_prev(const struct edgeuse *eu) {
    const struct zu_list *hd = &eu->up.lu_p->down_hd;
    const struct zu_list *p = eu->l.back;
    if (p == hd) p = p->back;
    return (struct edgeuse *)p;
}

// The vertex must have geometry; there is no test for a missing vg_p.
const fastf_t *pt_of(const struct vertexuse *vu) {
    return vu->v_p->vg_p->coord;
}

// The loopuse of the edge loop holding the record's vertexuse, or NULL.
struct loopuse *lu_of(const struct pt2d *p) {
    // A record whose vertexuse was killed stays in the table with vu_p null, so that is tested
    // first. What the vertexuse hangs from is told by its magic, which must be checked before up
    // is read as an edgeuse.
    if (!p->vu_p || *p->vu_p->up.magic_p != NMG_EDGEUSE_MAGIC) return nullptr;
    const struct edgeuse *eu = p->vu_p->up.eu_p;
    if (*eu->up.magic_p != NMG_LOOPUSE_MAGIC) return nullptr;
    return eu->up.lu_p;
}

// The debug plot of the face after a cut, with each vertex labelled by its 2D position.
void plot_after_cut(const struct zu_list *tbl2d, const struct faceuse *fu, struct zu_list *vlfree) {
    char name[32];
    // The number has at least two digits: 5 gives tri05.plot3 and 100 gives tri100.plot3. It is
    // taken before the file is opened, so a plot that cannot be written still uses one up.
    snprintf(name, sizeof name, "tri%02d.plot3", tri_plot_count.fetch_add(1));
    FILE *fp = nmgplot::open_plot_file(name);
    if (!fp) return;
    zu_log("\tplotting %s\n", name);

    const struct face *f = fu->f_p;
    plot3_pl_erase(fp);
    point_t lo, hi;
    // The box is widened by one unit on each side so that a face lying flat along an axis still
    // gets some depth: z from 5 to 5 becomes 4 to 6.
    for (int k = 0; k < 3; k++) {
        lo[k] = f->min_pt[k] - 1.0;
        hi[k] = f->max_pt[k] + 1.0;
    }
    plot3_pdv_3space(fp, lo, hi);
    const struct model *m = nmg_find_model(&fu->l.magic);
    long *tab = nmgplot::new_tab(m, "tri plot flags");
    nmg_pl_fu(fp, fu, tab, 255, 255, 255, vlfree);

    auto label = [&](const struct vertexuse *vu, bool move_without_record) {
        const struct pt2d *p = find_pt2d(tbl2d, vu);
        char buf[128];
        if (p) {
            plot3_pdv_3move(fp, pt_of(vu));
            snprintf(buf, sizeof buf, "%g, %g", p->coord[X], p->coord[Y]);
        } else {
            if (move_without_record) plot3_pdv_3move(fp, pt_of(vu));
            snprintf(buf, sizeof buf, "X, Y (no 2D coords)");
        }
        plot3_pl_label(fp, buf);
    };
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        // An empty list has to be caught first, since the child magic is read from the first
        // child.
        if (ZU_LIST_IS_EMPTY(&lu->down_hd)) {
            zu_log("Empty child list for loopuse %s %d\n", __FILE__, __LINE__);
            continue;
        }
        if (NMG_LU_CHILD_MAGIC(lu) == NMG_VERTEXUSE_MAGIC) {
            label((const struct vertexuse *)lu->down_hd.forw, true);
        } else if (tri_is_edge_loop(lu)) {
            const struct edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) label(eu->vu_p, false);
        }
    }
    zu_free(tab, "tri plot flags");
    fclose(fp);
}

// Gives the uses of the vertex of p that lie in the cut loops the normal of p's vertexuse.
void share_vertex_normal(const struct pt2d *p, const struct loopuse *const loops[4]) {
    const struct vertexuse *vu = p->vu_p;
    // Without a plane attribute on p's own vertexuse there is no normal to hand on.
    if (!vu->a.magic_p || *vu->a.magic_p != NMG_VERTEXUSE_A_PLANE_MAGIC) return;
    vect_t N;
    VMOVE(N, vu->a.plane_p->N);
    const struct faceuse *fu = nmg_find_fu_of_vu(vu);
    // The normal is brought to the OT_SAME sense before it is shared. From an OT_OPPOSITE use with
    // (0, 0, -1), N becomes (0, 0, 1) and rev (0, 0, -1); each use below then gets the one that
    // fits its own faceuse.
    if (fu && fu->orientation == OT_OPPOSITE) VREVERSE(N, N);
    vect_t rev;
    VREVERSE(rev, N);
    struct vertexuse *other;
    ZU_LIST_FOR(other, vertexuse, &vu->v_p->vu_hd) {
        // A use that already has an attribute keeps it, and that includes vu itself.
        if (other->a.magic_p) continue;
        const struct loopuse *olu = nmg_find_lu_of_vu(other);
        // The vertex may also be used by neighbouring faces with normals of their own, so only
        // uses in the two halves of the cut and their mates are touched.
        if (!olu || (olu != loops[0] && olu != loops[1] && olu != loops[2] && olu != loops[3]))
            continue;
        const struct faceuse *ofu = nmg_find_fu_of_vu(other);
        if (!ofu) continue;
        if (ofu->orientation == OT_SAME)
            nmg_vertexuse_nv(other, N);
        else if (ofu->orientation == OT_OPPOSITE)
            nmg_vertexuse_nv(other, rev);
    }
}

// Whether current lies within the distance tolerance of the line through prev and next, those
// two being apart: the ear would be a triangle of no area, whether the loop runs straight on
// through current or turns straight back at it.
bool flat_corner(const struct pt2d *prev, const struct pt2d *current, const struct pt2d *next,
                 const struct zn_tol *tol) {
    const fastf_t ex = next->coord[X] - prev->coord[X], ey = next->coord[Y] - prev->coord[Y];
    const fastf_t len_sq = ex * ex + ey * ey;
    // Ends closer together than the tolerance define no line to measure from, so such a corner is
    // not called flat. This covers a prev and a next that sit on the same vertex.
    if (!(len_sq > tol->dist_sq)) return false;
    const fastf_t cx = current->coord[X] - prev->coord[X], cy = current->coord[Y] - prev->coord[Y];
    const fastf_t cross = ex * cy - ey * cx;
    // The cross product is the distance from the line times the length of prev to next, so
    // comparing squares avoids a root and a division. With prev (0, 0), next (10, 0) and a
    // tolerance of 0.005, current at (5, 0.004) gives 0.0016 against 0.0025 and is flat; at (5,
    // 0.006) it gives 0.0036 and is not.
    return cross * cross <= tol->dist_sq * len_sq;
}

}  // namespace

// Returns 1 when the path prev, current, next turns left or runs straight, which is convex only in
// a loop that runs counter-clockwise in the 2D coordinates. The tolerance is checked and logged
// but has no part in the decision.
int nmg_tri_is_convex(const struct pt2d *prev, const struct pt2d *current, const struct pt2d *next,
                      const struct zn_tol *tol) {
    NMG_CK_TOL(tol);
    vect_t A, B, left;
    VSUB2(A, current->coord, prev->coord);
    VSUB2(B, next->coord, current->coord);
    const vect_t zaxis = {0.0, 0.0, 1.0};
    // The incoming edge turned a quarter to the left is the second axis of the angle. For (0, 0),
    // (1, 0), (1, 1) the outgoing edge lies along it and the angle is pi/2, so the corner is
    // convex; with (1, -1) as the last point it falls outside 0 to pi.
    VCROSS(left, zaxis, A);
    const fastf_t angle = zg_angle_measure(B, A, left);
    if (tri_debug()) zu_log("\tangle == %g tol angle: %g\n", angle, tol->perp);
    // Both ends of the range are let in: 0 is a loop running straight on, pi one that turns
    // straight back. That is why cut_unimonotone asks flat_corner separately.
    return (angle >= -1.0e-77 && angle <= ZN_PI + 1.0e-77) ? 1 : 0;
}

// Removes places where the loop goes out along an edge and returns at once to the vertex it came
// from. Both edgeuses must have records in tbl2d, otherwise the process ends. Loops of fewer than
// three uses are left alone.
void nmg_tri_kill_accordions(struct loopuse *lu, struct zu_list *tbl2d) {
    NMG_CK_LOOPUSE(lu);
    NMG_CK_TBL2D(tbl2d);
    int c = eu_count(lu);
    if (c < 3) return;
    struct edgeuse *eu = (struct edgeuse *)lu->down_hd.forw;
    while ((void *)eu != (void *)&lu->down_hd && c > 2) {
        NMG_CK_EDGEUSE(eu);
        struct edgeuse *P = eu_prev(eu);
        struct edgeuse *X = eu_next(eu);
        // The uses before and after eu start at the same vertex exactly when P leaves it and eu
        // comes back to it. In a loop a b a c this holds at b; killing a to b and b to a leaves a
        // c, and the count of 2 ends the walk.
        if (P->vu_p->v_p != X->vu_p->v_p) {
            eu = (struct edgeuse *)eu->l.forw;
            continue;
        }
        // Out along P, straight back along eu
        if (nmg_debug & (NMG_DEBUG_CUTLOOP | NMG_DEBUG_BASIC))
            zu_log("nmg_tri_kill_accordions(): killing jaunt in accordion eu's %p and %p\n",
                   (void *)eu, (void *)P);
        struct pt2d *pc = find_pt2d(tbl2d, eu->vu_p);
        if (!pc)
            zu_bomb("nmg_tri_kill_accordions(): could not find eu_curr->vu_p in tbl2d table (1)\n");
        struct pt2d *pp = find_pt2d(tbl2d, P->vu_p);
        if (!pp)
            zu_bomb("nmg_tri_kill_accordions(): could not find eu_prev->vu_p in tbl2d table\n");
        // The records stay in the table, so they must let go of the vertexuses before the edgeuses
        // holding those are killed. lu_of gives null for such a record, and the ear test then
        // passes over it.
        pc->vu_p = nullptr;
        pp->vu_p = nullptr;
        (void)nmg_keu(eu);
        (void)nmg_keu(P);
        c -= 2;
        // eu and the use before it are gone, and their removal can bring a new pair together
        // earlier in the loop, so the search starts again from the head.
        eu = (struct edgeuse *)lu->down_hd.forw;
    }
}

// Cuts the loop holding p1 and p2 between the two and gives the new uses their 2D records. Returns
// the record of the use just before p1 in the loop that holds p1 afterwards. The order of the
// arguments therefore decides where the caller goes on.
struct pt2d *cut_mapped_loop(struct zu_list *tbl2d, struct pt2d *p1, struct pt2d *p2,
                             const struct zn_tol *tol, struct zu_list *vlfree) {
    NMG_CK_TBL2D(tbl2d);
    NMG_CK_TOL(tol);
    NMG_CK_PT2D(&p1->l);
    NMG_CK_PT2D(&p2->l);
    if (tri_debug())
        zu_log("\tcutting %g %g -> %g %g\n", p1->coord[X], p1->coord[Y], p2->coord[X],
               p2->coord[Y]);
    struct loopuse *old_lu = lu_of(p1);
    // Two records in different loops, or one outside any edge loop, cannot be joined by a cut, so
    // this ends the process before the topology is touched.
    if (!old_lu || old_lu != lu_of(p2)) {
        zu_log("parent loops are not the same %s %d\n", __FILE__, __LINE__);
        zu_bomb("cut_mapped_loop() goodnight 1\n");
    }

    struct loopuse *new_lu = nmg_cut_loop(p1->vu_p, p2->vu_p, vlfree);
    NMG_CK_LOOPUSE(new_lu);
    nmg_loop_a(new_lu->l_p, tol);

    // The mates belong to the list because the cut makes new uses on the other side of the face
    // too, and those take the reversed normal.
    const struct loopuse *const loops[4] = {old_lu, new_lu, old_lu->lumate_p, new_lu->lumate_p};
    share_vertex_normal(p1, loops);
    share_vertex_normal(p2, loops);

    // The two uses the cut's new edge started; the partner is mapped only when it lies in
    // this face (a split at a shared vertex makes no edge, and its radial neighbour may belong
    // to another face, whose uses have no place in this face's table).
    const struct faceuse *fu = old_lu->up.fu_p;
    if (tri_is_edge_loop(new_lu)) {
        struct edgeuse *last = (struct edgeuse *)new_lu->down_hd.back;
        NMG_CK_EDGEUSE(last);
        // Without a record for the new use, the next find_pt2d on it would fail and
        // cut_unimonotone could not walk on.
        map_new_vertexuse(tbl2d, last->vu_p);
        struct edgeuse *partner = last->radial_p;
        if (nmg_find_fu_of_eu(partner) == fu) map_new_vertexuse(tbl2d, partner->vu_p);
    }

    // Looked up after the cut, so the predecessor is the one in p1's present loop, which may be a
    // use the cut has just made. That is why the mapping above has to come first.
    struct pt2d *before = find_pt2d(tbl2d, eu_prev(p1->vu_p->up.eu_p)->vu_p);
    if (!before) zu_bomb("cut_unimonotone(): function cut_mapped_loop returned null\n");
    return before;
}

// Each turn of the main loop tries the corner at current. A refused corner moves the walk forward
// by one; a cut moves it to the use before next in what remains. The loop must run
// counter-clockwise in the 2D table, and each of its uses must have a record there.
void cut_unimonotone(struct zu_list *tbl2d, struct loopuse *lu, const struct zn_tol *tol,
                     struct zu_list *vlfree) {
    NMG_CK_TBL2D(tbl2d);
    NMG_CK_LOOPUSE(lu);
    NMG_CK_TOL(tol);
    struct faceuse *fu = lu->up.fu_p;
    NMG_CK_FACEUSE(fu);
    // Kept only for the log: lu itself changes when the remainder is exchanged with its mate.
    const struct loopuse *orig_lu = lu;
    plane_t N;
    nmgcore::fu_plane(N, fu);
    validate_tbl2d("start of function cut_unimonotone()", tbl2d, fu);

    // The top record (first) and the bottom one
    struct pt2d *first = nullptr, *bottom = nullptr;
    int verts = 0;
    struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        struct pt2d *p = find_pt2d(tbl2d, eu->vu_p);
        if (!p) {
            zu_log("cut_unimonotone(): can not find a 2D point for %g %g %g\n",
                   V3ARGS(pt_of(eu->vu_p)));
            zu_bomb("cut_unimonotone(): can not find a 2D point\n");
        }
        if (tri_debug()) zu_log("%g %g\n", p->coord[X], p->coord[Y]);
        verts++;
        if (!first) {
            first = bottom = p;
            continue;
        }
        fastf_t dy = p->coord[Y] - first->coord[Y];
        // Heights within 1e-10 count as level; among those the leftmost wins for the top and the
        // rightmost for the bottom. The rectangle (0, 0), (4, 0), (4, 3), (0, 3) gives (0, 3) as
        // first and (4, 0) as bottom. The bottom is used only in the log.
        if (dy > 1.0e-10 || (fabs(dy) < 1.0e-10 && p->coord[X] < first->coord[X])) first = p;
        dy = p->coord[Y] - bottom->coord[Y];
        if (dy < -1.0e-10 || (fabs(dy) < 1.0e-10 && p->coord[X] > bottom->coord[X])) bottom = p;
    }
    if (!first) return;
    if (tri_debug())
        zu_log("cut_unimonotone(): %d verts, min: %g %g  max: %g %g first:%g %g %p\n", verts,
               bottom->coord[X], bottom->coord[Y], first->coord[X], first->coord[Y],
               first->coord[X], first->coord[Y], (void *)first);

    // The first corner tried is the one after the top vertex, not the top vertex itself.
    struct pt2d *current = nmg_tri_adjacent_pt2d(tbl2d, first, 1);
    struct pt2d *prev = nullptr, *next = nullptr;
    // A flat corner counts as convex, but cutting it leaves a triangle of no area; when the
    // corners before and after it along a straight edge are cut that way one after the other,
    // the fan of empty triangles around the edge's far end cannot be flipped away afterwards.
    // So a flat corner waits until a whole round of the loop has cut nothing else (`misses`
    // corners passed over in a row), and each cut may then take up to two rounds.
    const long max_iter = 2 * (long)verts * verts;
    // Counts the corners tried, cut or not. A loop of ten vertices may try 2 * 10 * 10 = 200
    // before the walk is given up.
    long iter = 0;
    int misses = 0;
    while (verts > 3) {
        // Reaching the bound means that the walk keeps going round without finding enough corners
        // to cut. The process ends here rather than leaving a loop with more than three vertices.
        if (iter >= max_iter) {
            if (tri_debug()) {
                struct edgeuse *eu0 = (struct edgeuse *)lu->down_hd.forw;
                nmg_plot_lu_around_eu("cut_unimonotone_infinite_loopuse", eu0, vlfree, tol);
                nmg_pr_lu(lu, "cut_unimonotone_loopuse");
                nmg_tri_plot_fu_loops("cut_unimonotone_infinite_loopuse", fu);
            }
            zu_log("cut_unimonotone(): infinite loop %p\n", (void *)lu);
            zu_bomb("cut_unimonotone(): infinite loop\n");
        }

        prev = nmg_tri_adjacent_pt2d(tbl2d, current, -1);
        next = nmg_tri_adjacent_pt2d(tbl2d, current, 1);
        const struct loopuse *cur_lu = lu_of(current);

        // Is any other vertex of the loop strictly inside the ear (barycentric test)?
        bool inside = false;
        {
            vect_t e0, e1;
            // With prev as the origin, each point is u times the side to next plus v times the
            // side to current. The point is inside when u and v are positive and their sum is
            // below 1.
            VSUB2(e0, next->coord, prev->coord);
            VSUB2(e1, current->coord, prev->coord);
            const fastf_t d00 = VDOT(e0, e0), d01 = VDOT(e0, e1), d11 = VDOT(e1, e1);
            // At an exactly flat corner the determinant is zero and k is infinite. u and v then
            // come out infinite or not a number, which cannot pass all three comparisons below, so
            // the corner is left to the other tests.
            const fastf_t k = 1.0 / (d00 * d11 - d01 * d01);
            const int convex_for_log =
                tri_debug() ? nmg_tri_is_convex(prev, current, next, tol) : 0;
            const struct vertex_g *last_vg = nullptr;
            struct pt2d *p;
            ZU_LIST_FOR(p, pt2d, tbl2d) {
                // The table covers the whole face, so records of other loops are passed over, as
                // are those whose vertexuse has been killed.
                if (!p->vu_p || lu_of(p) != cur_lu) continue;
                // Neighbouring records with the same geometry are tested once. This only saves
                // work; a repeat further on is tested again with the same result.
                if (p->vu_p->v_p->vg_p == last_vg) continue;
                last_vg = p->vu_p->v_p->vg_p;
                vect_t w;
                VSUB2(w, p->coord, prev->coord);
                const fastf_t d02 = VDOT(e0, w), d12 = VDOT(e1, w);
                const fastf_t u = k * (d11 * d02 - d01 * d12);
                const fastf_t v = k * (d00 * d12 - d01 * d02);
                // For prev (0, 0), current (4, 0), next (0, 4), the point (1, 1) gives u = v =
                // 0.25 and is inside. The point (2, 2) gives 0.5 and 0.5, a sum of exactly 1, so
                // it is on the cut and left to the next test. The ear's own corners have a zero u
                // or v and need no exception.
                if (u > 1.0e-77 && v > 1.0e-77 && u + v - 1.0 < -1.0e-77) {
                    if (tri_debug())
                        zu_log(
                            "cut_unimonotone(): point inside triangle, lu_p = %p, point = %g %g "
                            "%g\n",
                            (void *)cur_lu, V3ARGS(pt_of(p->vu_p)));
                    inside = true;
                    break;
                }
                if (tri_debug())
                    zu_log(
                        "cut_unimonotone(): outside triangle, lu_p = %p, 3Dprev = %g %g %g "
                        "3Dcurr = %g %g %g 3Dnext = %g %g %g 3Dpoint = %g %g %g is_convex = "
                        "%d\n",
                        (void *)cur_lu, V3ARGS(pt_of(prev->vu_p)), V3ARGS(pt_of(current->vu_p)),
                        V3ARGS(pt_of(next->vu_p)), V3ARGS(pt_of(p->vu_p)), convex_for_log);
            }
        }

        // Does a vertex of the loop lie on the cut itself?
        bool on_cut = false;
        {
            // The strict test above lets through a vertex on the line from prev to next. Cutting
            // there would run the new edge over that vertex without joining it, so the corner is
            // refused. This test uses the 3D positions and the distance tolerance.
            const struct loopuse *next_lu = lu_of(next);
            const struct vertex *vp = prev->vu_p->v_p, *vc = current->vu_p->v_p,
                                *vn = next->vu_p->v_p;
            const struct edgeuse *ceu;
            ZU_LIST_FOR(ceu, edgeuse, &next_lu->down_hd) {
                const struct vertex *v = ceu->vu_p->v_p;
                // Compared by vertex rather than by use, so another use of one of the ear's
                // corners elsewhere in the loop does not block the cut.
                if (v == vp || v == vc || v == vn) continue;
                fastf_t t;
                if (zg_isect_pnt_lseg(&t, pt_of(prev->vu_p), pt_of(next->vu_p), v->vg_p->coord,
                                      tol) != 3)
                    continue;
                if (tri_debug()) {
                    zu_log(
                        "cut_unimonotone(): cut prev %g %g %g -> next %g %g %g point = %g %g "
                        "%g\n",
                        V3ARGS(pt_of(prev->vu_p)), V3ARGS(pt_of(next->vu_p)),
                        V3ARGS(v->vg_p->coord));
                    zu_log("cut_unimonotone(): cut and vertex intersect\n");
                }
                on_cut = true;
                break;
            }
        }

        // With five vertices left, a flat corner is refused while fewer than five corners in a row
        // have been passed over. After a full round without a cut, misses is 5 and the flat corner
        // may go.
        const bool waits = misses < verts && flat_corner(prev, current, next, tol);
        // The convexity test comes last and is run only when none of the cheaper findings has
        // already refused the corner.
        if (inside || on_cut || waits || !nmg_tri_is_convex(prev, current, next, tol)) {
            if (tri_debug()) {
                zu_log(
                    "cut_unimonotone(): not-cut orig_lu_p = %p lu_p = %p 3D %g %g %g --> lu_p "
                    "= %p 3D %g %g %g\n",
                    (void *)orig_lu, (void *)lu_of(prev), V3ARGS(pt_of(prev->vu_p)),
                    (void *)lu_of(next), V3ARGS(pt_of(next->vu_p)));
                zu_log("cut_unimonotone(): cut not performed, moving to next potential cut\n");
            }
            current = next;
            misses++;
        } else {
            // A cut changes the corners beside it, so flat corners have to wait for another full
            // round.
            misses = 0;
            if (tri_debug()) {
                zu_log("cut_unimonotone(): before cut loop:\n");
                nmg_pr_fu_briefly(fu, "");
                zu_log(
                    "cut_unimonotone(): before cut orig_lu_p = %p prev lu_p = %p 3D %g %g %g "
                    "curr lu_p = %p 3D %g %g %g next lu_p = %p 3D %g %g %g\n",
                    (void *)orig_lu, (void *)lu_of(prev), V3ARGS(pt_of(prev->vu_p)),
                    (void *)lu_of(current), V3ARGS(pt_of(current->vu_p)), (void *)lu_of(next),
                    V3ARGS(pt_of(next->vu_p)));
            }
            if (next->vu_p == prev->vu_p)
                zu_bomb("cut_unimonotone(): trying to cut to/from same vertexuse\n");

            validate_tbl2d("before cut_unimonotone -- cut_mapped_loop", tbl2d, fu);
            // next is passed first so that the record returned lies before it in the remainder.
            // Cutting the ear a b c off the loop a b c d leaves a c d, and current becomes the use
            // at a, the corner whose shape the cut has changed.
            current = cut_mapped_loop(tbl2d, next, prev, tol, vlfree);
            // The use before next can be next itself only in a loop of a single use, from which no
            // further corner could be taken.
            if (current == next) zu_bomb("cut_unimonotone(): current == next\n");
            validate_tbl2d("after cut_unimonotone -- cut_mapped_loop", tbl2d, fu);

            // The remainder: the loop still holding next
            struct loopuse *rest = lu_of(next);
            if (!rest || !tri_is_edge_loop(rest))
                zu_bomb("cut_unimonotone(): next loopuse contains no edgeuse\n");
            // Three outcomes: negative for a clockwise remainder, which is exchanged with its
            // mate; 0 when no sense can be told; positive for the ordinary case, where only the
            // orientation is set.
            const int ccw = nmg_loop_is_ccw(rest, N, tol);
            if (ccw < 0) {
                zu_log("cut_unimonotone(): after cut_mapped_loop, next loopuse was cw.\n");
                validate_tbl2d("cut_unimonotone() before flip direction", tbl2d, fu);
                // Exchange the remainder with its mate between the two faceuses
                struct loopuse *mate = rest->lumate_p;
                struct faceuse *mate_fu = mate->up.fu_p;
                // The mate runs through the same vertices the other way round, so with it in fu
                // the face again has a counter-clockwise loop. List and up pointer must change
                // together for both loops, because the way from a use to its face goes through up.
                zu_list_dequeue(&rest->l);
                zu_list_dequeue(&mate->l);
                zu_list_append(&fu->lu_hd, &mate->l);
                mate->up.fu_p = fu;
                zu_list_append(&mate_fu->lu_hd, &rest->l);
                rest->up.fu_p = mate_fu;
                struct edgeuse *meu;
                ZU_LIST_FOR(meu, edgeuse, &mate->down_hd) {
                    // The mate's uses belonged to the other faceuse and need records in this table
                    // before next, current and prev can be looked up among them.
                    map_new_vertexuse(tbl2d, meu->vu_p);
                    if (tri_debug() && !find_pt2d(tbl2d, meu->vu_p))
                        zu_bomb("cut_unimonotone(): vertexuse not added to tbl2d table\n");
                }
                next = find_pt2d(tbl2d, ((struct edgeuse *)mate->down_hd.forw)->vu_p);
                if (!next)
                    zu_bomb("cut_unimonotone(): unable to find next vertexuse in tbl2d table\n");
                nmg_set_lu_orientation(mate, 0);
                current = nmg_tri_adjacent_pt2d(tbl2d, next, -1);
                prev = nmg_tri_adjacent_pt2d(tbl2d, current, -1);
                // The walk goes on in the mate. Unless lu follows, the test below that next still
                // lies in lu would end the process.
                lu = mate;
                validate_tbl2d("cut_unimonotone() after flip direction", tbl2d, fu);
            } else if (ccw == 0) {
                validate_tbl2d("cut_unimonotone() before nmg_tri_kill_accordions", tbl2d, fu);
                // A remainder without a sense may consist of edges run out and back. These are
                // removed, and next is looked up afresh because its old record may have lost its
                // vertexuse.
                nmg_tri_kill_accordions(rest, tbl2d);
                if (!tri_is_edge_loop(rest))
                    zu_bomb(
                        "cut_unimonotone(): after nmg_tri_kill_accordions, loopuse has no "
                        "edgeuse\n");
                validate_tbl2d("cut_unimonotone() after nmg_tri_kill_accordions", tbl2d, fu);
                next = find_pt2d(tbl2d, ((struct edgeuse *)rest->down_hd.forw)->vu_p);
                if (!next) zu_bomb("cut_unimonotone(): unable to find next vertexuse\n");
                // Counted anew, as the removal may have taken several pairs of uses. More than
                // three left ends the process, so the main loop always finishes after this branch.
                verts = eu_count(rest);
                if (verts > 3)
                    zu_bomb(
                        "cut_unimonotone(): can not determine loopuse cw/ccw and loopuse "
                        "contains > 3 vertices\n");
            } else {
                nmg_set_lu_orientation(rest, 0);
            }

            if (tri_debug())
                zu_log(
                    "cut_unimonotone(): after cut orig_lu_p = %p lu_p = %p 3D %g %g %g --> "
                    "lu_p = %p 3D %g %g %g\n",
                    (void *)orig_lu, (void *)lu_of(prev), V3ARGS(pt_of(prev->vu_p)),
                    (void *)lu_of(next), V3ARGS(pt_of(next->vu_p)));
            if (lu_of(next) != lu)
                zu_bomb("cut_unimonotone(): next loopuse to cut is not the original loopuse\n");
            if (tri_debug()) {
                zu_log("cut_unimonotone(): after cut loop:\n");
                nmg_pr_fu_briefly(fu, "");
                plot_after_cut(tbl2d, fu, vlfree);
            }

            // An ear normally takes one vertex away. When prev and next are uses of the same
            // vertex the loop was split there and loses two: a b a c d, cut at b, leaves a c d, 5
            // - 2 = 3.
            verts -= (next->vu_p->v_p == prev->vu_p->v_p) ? 2 : 1;

            // The step back after a cut can land on the top vertex's use. The walk then takes the
            // corner after it, as it did at the start.
            if (current->vu_p == first->vu_p) {
                if (tri_debug())
                    zu_log("cut_unimonotone(): first(%p -> %g %g\n", (void *)first, first->coord[X],
                           first->coord[Y]);
                current = nmg_tri_adjacent_pt2d(tbl2d, current, 1);
                if (tri_debug())
                    zu_log("cut_unimonotone(): current(%p) -> %g %g\n", (void *)current,
                           current->coord[X], current->coord[Y]);
            }
        }
        iter++;
    }
}

// Cuts the loops of the faceuse until each edge loop has at most three uses, then checks the
// result. tbl2d must already hold the records of the face's vertexuses. A loop that runs clockwise
// ends the process, before cutting or after it.
void nmg_tri_clip_ears(struct faceuse *fu, struct zu_list *tbl2d, struct zu_list *vlfree,
                       const struct zn_tol *tol) {
    NMG_CK_FACEUSE(fu);
    NMG_CK_TBL2D(tbl2d);
    NMG_CK_TOL(tol);
    // The sense of a loop is judged about the faceuse normal (clockwise about it gives -1).
    plane_t N;
    nmgcore::fu_plane(N, fu);

    bool cut = true;
    while (cut) {
        cut = false;
        struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            NMG_CK_LOOPUSE(lu);
            // Triangles and vertex loops need no cutting. Their sense is not looked at here; that
            // of the triangles is checked after the last cut.
            if (eu_count(lu) <= 3) continue;
            const int ccw = nmg_loop_is_ccw(lu, N, tol);
            // Only a clear clockwise result is refused; a loop whose sense cannot be told goes on
            // to the cutting.
            if (ccw < 0) {
                zu_log("nmg_triangulate_fu(): lu = 0x%lx ccw_result = %d\n", (unsigned long)lu,
                       ccw);
                int k = 0;
                struct edgeuse *eu;
                ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                    zu_log("nmg_triangulate_fu(): %d ccw_result = %d lu = %p coord = %g %g %g\n",
                           k++, ccw, (void *)lu, V3ARGS(pt_of(eu->vu_p)));
                }
                zu_bomb("nmg_triangulate_fu(): attempted to cut problem loopuse\n");
            }
            if (lu->orientation != OT_SAME) nmg_set_lu_orientation(lu, 0);
            if (tri_debug()) zu_log("cutting unimonotone:\n");
            cut_unimonotone(tbl2d, lu, tol, vlfree);
            // The cutting adds loops to this list and may exchange one with the other faceuse, so
            // the walk is broken off and started again from the head. It ends with a pass that
            // finds no loop of more than three uses.
            cut = true;
            break;
        }
    }

    const struct loopuse *lu;
    // The ears cut off were never tested for their sense on the way, so this is where a clockwise
    // triangle is found. Loops with fewer than three uses, vertex loops among them, are passed
    // over.
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        const int n = eu_count(lu);
        if (n < 3) continue;
        if (nmg_loop_is_ccw(lu, N, tol) < 0)
            zu_bomb("nmg_triangulate_fu(): after ear-clipping found loopuse with cw rotation\n");
        if (n > 3)
            zu_bomb("nmg_triangulate_fu(): after ear-clipping found loopuse with > 3 vertices\n");
    }
}
