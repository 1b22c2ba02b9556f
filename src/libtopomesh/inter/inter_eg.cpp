// Queries and repairs around line edge geometries for the face intersector: the geometry lying on
// a line, vertices where edges on two lines meet, the geometry two planar faces share, on-line
// tests, and the merge of two vertices computed for one intersection point.
#include <topomesh/nmg.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_fuse.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_inter.h>
#include <topomesh/nmg_inter_geom.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_plot.h>
#include <topomesh/nmg_pr.h>
#include <topomesh/nmg_radial.h>
#include <topomesh/nmg_tab.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/ptbl.h>

#include <atomic>
#include <cmath>

#include "inter/inter_geom_private.h"

using nmginter::polysect;
using nmginter::print_pnt;

namespace {

// Counts the vertex merges done by nmg_repair_v_near_v, so that a walk over an edge-use ring can
// tell that a merge (and the zero-length edges it killed) may have changed the ring under it.
std::atomic<unsigned long> repair_count{0};

bool basic_debug() {
    return (nmg_debug & NMG_DEBUG_BASIC) != 0;
}

struct vertex *eu_end_v(const struct edgeuse *eu) {
    return eu->eumate_p->vu_p->v_p;
}

}  // namespace

// Returns null when no edgeuse under magic_p lies on the line. Geometries that differ along the
// line are compared, not merged, and the choice between them is by how well their direction agrees
// with dir.
extern "C" struct edge_g_lseg *nmg_find_eg_on_line(const uint32_t *magic_p, const point_t pt,
                                                   const vect_t dir, struct zu_list *vlfree,
                                                   const struct zn_tol *tol) {
    NMG_CK_TOL(tol);
    struct zu_ptbl eus;
    nmg_edgeuse_on_line_tabulate(&eus, magic_p, pt, dir, vlfree, tol);

    struct edge_g_lseg *best = nullptr;
    for (int64_t i = eus.count - 1; i >= 0; i--) {
        const struct edgeuse *eu = (const struct edgeuse *)ZU_PTBL_GET(&eus, i);
        NMG_CK_EDGEUSE(eu);
        struct edge_g_lseg *eg = eu->g.lseg_p;
        NMG_CK_EDGE_G_LSEG(eg);
        if (!best) {
            best = eg;
            continue;
        }
        if (eg == best) continue;
        zu_log("nmg_find_eg_on_line() 2 different eg's, taking better one.\n");
        // Only the geometry directions are unitized, on copies; the length of dir scales both dot
        // products alike and cannot change the choice. With dir (0,0,2), directions (0,0,1) and
        // (0,0.6,0.8) score 2 and 1.6, so the first wins. Taking absolute values lets a geometry
        // that runs against dir count equally.
        vect_t best_dir, new_dir;
        VMOVE(best_dir, best->e_dir);
        VUNITIZE(best_dir);
        VMOVE(new_dir, eg->e_dir);
        VUNITIZE(new_dir);
        // The one met first stays only when it is strictly better aligned.
        if (!(fabs(VDOT(best_dir, dir)) > fabs(VDOT(new_dir, dir)))) best = eg;
    }
    zu_ptbl_free(&eus);
    if (polysect()) zu_log("rt_find_eg_on_line(%p) ret=%p\n", (const void *)magic_p, (void *)best);
    return best;
}

// Removes the edges that start and end at v and returns how many went. Merging the two ends of an
// edge produces such edges, so nmg_repair_v_near_v calls this on the surviving vertex.
extern "C" int nmg_k0eu(struct vertex *v) {
    NMG_CK_VERTEX(v);
    int count = 0;
top:
    for (struct zu_list *p = v->vu_hd.forw; p != &v->vu_hd; p = p->forw) {
        struct vertexuse *vu = (struct vertexuse *)p;
        NMG_CK_VERTEXUSE(vu);
        if (*vu->up.magic_p != NMG_EDGEUSE_MAGIC) continue;
        struct edgeuse *eu = vu->up.eu_p;
        struct edgeuse *mate = eu->eumate_p;
        NMG_CK_EDGEUSE(mate);
        // Zero length is judged by topology: an edge between two distinct vertices at equal
        // coordinates stays.
        if (mate->vu_p->v_p != v) continue;
        zu_log("nmg_k0eu(v=%p) killing 0-len eu=%p, mate=%p\n", (void *)v, (void *)eu,
               (void *)mate);
        nmg_pr_eu_briefly(eu, " ");
        nmg_pr_eu_briefly(mate, " ");
        // Killing eu takes its mate along, so neither may be touched afterwards. A parent left
        // empty is reported but not removed here.
        if (nmg_keu(eu)) zu_log("nmg_k0eu() WARNING: parent now has no edgeuses\n");
        count++;
        goto top;  // the use list changed under the walk
    }
    return count;
}

// Merges v into hit_v and returns hit_v, so callers must drop their pointers to v. If the gap is
// too wide it bombs or, with bomb zero, returns null and leaves both vertices alone. eg1 may be
// null, but when it is given eg2 must be valid too.
extern "C" struct vertex *nmg_repair_v_near_v(struct vertex *hit_v, struct vertex *v,
                                              const struct edge_g_lseg *eg1,
                                              const struct edge_g_lseg *eg2, int bomb,
                                              const struct zn_tol *tol) {
    NMG_CK_VERTEX(hit_v);
    NMG_CK_VERTEX(v);
    NMG_CK_VERTEX_G(hit_v->vg_p);
    NMG_CK_VERTEX_G(v->vg_p);
    NMG_CK_TOL(tol);
    const fastf_t *vp = v->vg_p->coord;
    const fastf_t *hp = hit_v->vg_p->coord;

    zu_log("nmg_repair_v_near_v(hit_v=%p, v=%p)\n", (void *)hit_v, (void *)v);
    print_pnt("v ", vp);
    print_pnt("hit", hp);
    vect_t gap;
    VSUB2(gap, vp, hp);
    const double dist = MAGNITUDE(gap);
    zu_log("dist v-hit=%g, equal=%d\n", dist, zg_pnt3_pnt3_equal(vp, hp, tol));

    if (eg1) {
        NMG_CK_EDGE_G_LSEG(eg1);
        NMG_CK_EDGE_G_LSEG(eg2);
        if (zg_2line3_colinear(eg1->e_pt, eg1->e_dir, eg2->e_pt, eg2->e_dir, 100000.0, tol))
            zu_bomb("ERROR: nmg_repair_v_near_v() eg1 and eg2 are collinear!\n");
        zu_log("eg1: line/ vu dist=%g, hit dist=%g\n",
               zg_dist_line3_pnt3(eg1->e_pt, eg1->e_dir, vp),
               zg_dist_line3_pnt3(eg1->e_pt, eg1->e_dir, hp));
        zu_log("eg2: line/ vu dist=%g, hit dist=%g\n",
               zg_dist_line3_pnt3(eg2->e_pt, eg2->e_dir, vp),
               zg_dist_line3_pnt3(eg2->e_pt, eg2->e_dir, hp));
        nmg_pr_eg((const uint32_t *)eg1, 0);
        nmg_pr_eg((const uint32_t *)eg2, 0);
    }

    // A gap of ten tolerances or more is refused: with tol->dist at 0.0005, a gap of 0.004 is
    // fused and one of 0.006 is not. Lines that meet at a small angle can give crossing points
    // farther apart than tol->dist, which a plain equality test would keep separate.
    if (dist >= 10.0 * tol->dist) {
        if (bomb) zu_bomb("nmg_repair_v_near_v() separation is too great to repair.\n");
        zu_log("nmg_repair_v_near_v(v=%p) ret=%p\n", (void *)v, (void *)nullptr);
        return nullptr;
    }

    zu_log("NOTICE: The intersection of two lines has resulted in 2 different intersect points\n");
    zu_log(" Since the two points are 'close', they are being fused.\n");
    // An edge already joining the two vertices ends up with both ends at hit_v; nmg_k0eu removes
    // it after the join.
    struct edgeuse *eu0 = nmg_findeu(hit_v, v, nullptr, nullptr, 0);
    if (eu0) zu_log("DANGER: a 0-length edge is being created eu0=%p\n", (void *)eu0);
    nmg_jv(hit_v, v);
    // Must rise with each merge, because nmg_common_v_2eg learns that its ring may have changed
    // only by comparing this count before and after a search.
    repair_count.fetch_add(1, std::memory_order_relaxed);
    (void)nmg_k0eu(hit_v);
    zu_log("nmg_repair_v_near_v(v=%p) ret=%p\n", (void *)v, (void *)hit_v);
    return hit_v;
}

// Tests one end of eu, the start or, with second set, the far end, as the crossing of eg1 and eg2:
// it qualifies when edges on both geometries use it. hit_v is the answer so far and comes back
// unchanged if this end does not qualify. A qualifying vertex other than hit_v is merged into it,
// so one crossing keeps one vertex.
extern "C" struct vertex *nmg_search_v_eg(const struct edgeuse *eu, int second,
                                          const struct edge_g_lseg *eg1,
                                          const struct edge_g_lseg *eg2, struct vertex *hit_v,
                                          const struct zn_tol *tol) {
    NMG_CK_EDGEUSE(eu);
    NMG_CK_EDGE_G_LSEG(eg1);
    NMG_CK_EDGE_G_LSEG(eg2);
    NMG_CK_TOL(tol);
    if (hit_v) NMG_CK_VERTEX(hit_v);

    struct vertex *v;
    if (second) {
        v = eu_end_v(eu);
        // In a loop the next edgeuse must start where the mate starts; a wire edge has no loop.
        if (*eu->up.magic_p == NMG_LOOPUSE_MAGIC && nmginter::next_eu(eu)->vu_p->v_p != v)
            zu_bomb("nmg_search_v_eg() next vu not mate's vu?\n");
    } else {
        v = eu->vu_p->v_p;
    }
    NMG_CK_VERTEX(v);

    // eu must be on eg1 and its vertex within tolerance of that line; inconsistent data stops
    // here, before the vertex could be merged with another.
    if (eu->g.lseg_p != eg1) zu_bomb("nmg_search_v_eg() eu not on eg1\n");
    NMG_CK_VERTEX_G(v->vg_p);
    if (zg_distsq_line3_pnt3(eg1->e_pt, eg1->e_dir, v->vg_p->coord) > tol->dist_sq) {
        print_pnt("v", v->vg_p->coord);
        nmg_pr_eu(eu, 0);
        nmg_pr_eg((const uint32_t *)eg1, 0);
        zu_bomb("nmg_search_v_eg() eu vertex not on eg line\n");
    }

    struct vertex *ret = hit_v;
    // Both stay set from one use to the next, since the edges on eg1 and eg2 are different uses of
    // v. If the first use is on eg1 and the fourth on eg2, the walk stops at the fourth.
    const struct edgeuse *seen1 = nullptr, *seen2 = nullptr;
    for (struct zu_list *p = v->vu_hd.forw; p != &v->vu_hd; p = p->forw) {
        const struct vertexuse *vu = (const struct vertexuse *)p;
        NMG_CK_VERTEXUSE(vu);
        if (*vu->up.magic_p != NMG_EDGEUSE_MAGIC) continue;
        const struct edgeuse *ueu = vu->up.eu_p;
        if (ueu->g.lseg_p == eg1) seen1 = ueu;
        if (ueu->g.lseg_p == eg2) seen2 = ueu;
        if (!seen1 || !seen2) continue;

        if (polysect())
            zu_log(" seen1=%p, seen2=%p, hit_v=%p, v=%p\n", (const void *)seen1,
                   (const void *)seen2, (void *)hit_v, (void *)v);
        if (!hit_v || hit_v == v) {
            ret = v;
        } else {
            zu_log("ERROR seen1=%p, seen2=%p, hit_v=%p != v=%p\n", (const void *)seen1,
                   (const void *)seen2, (void *)hit_v, (void *)v);
            // With bomb passed as 0, a refused merge comes back as null and is reported here as
            // two vertices for one crossing.
            if (!nmg_repair_v_near_v(hit_v, v, eg1, eg2, 0, tol))
                zu_bomb("nmg_search_v_eg() two different vertices for intersect point?\n");
            // v has been merged away, so hit_v is the answer and the walk has to end: the list it
            // follows belonged to v.
            ret = hit_v;
        }
        break;
    }
    if (polysect())
        zu_log("nmg_search_v_eg(eu=%p, %d, eg1=%p, eg2=%p) ret=%p\n", (const void *)eu, second,
               (const void *)eg1, (const void *)eg2, (void *)ret);
    return ret;
}

// Tries both ends of the edgeuses on eg1 and returns null if no vertex is used by edges on both
// geometries. It can change the model, since nmg_search_v_eg merges a second crossing vertex into
// the first.
extern "C" struct vertex *nmg_common_v_2eg(struct edge_g_lseg *eg1, struct edge_g_lseg *eg2,
                                           const struct zn_tol *tol) {
    NMG_CK_EDGE_G_LSEG(eg1);
    NMG_CK_EDGE_G_LSEG(eg2);
    NMG_CK_TOL(tol);
    if (eg1 == eg2) zu_bomb("nmg_common_v_2eg() eg1 and eg2 are collinear\n");

    struct vertex *hit_v = nullptr;
restart:
    // Edgeuses on one geometry are strung together through their second list link, so p points
    // inside an edgeuse and must be converted before use.
    for (struct zu_list *p = eg1->eu_hd2.forw; p != &eg1->eu_hd2; p = p->forw) {
        NMG_CK_EDGEUSE2(p);
        const struct edgeuse *eu = NMG_EU_FROM_L2(p);
        NMG_CK_EDGEUSE(eu);
        if (eu->g.lseg_p != eg1) zu_bomb("nmg_common_v_2eg() eu disavows eg\n");
        // A repair merges two vertices and kills the zero-length edges it makes, which may take
        // uses out of this ring; walk it again from the start when that happened.
        const unsigned long repairs = repair_count.load(std::memory_order_relaxed);
        hit_v = nmg_search_v_eg(eu, 0, eg1, eg2, hit_v, tol);
        // Checked after either search because eu itself may have been killed, which would spoil
        // both the second search and the step to p->forw. hit_v is kept over the restart, being
        // the vertex that survived.
        if (repair_count.load(std::memory_order_relaxed) != repairs) goto restart;
        hit_v = nmg_search_v_eg(eu, 1, eg1, eg2, hit_v, tol);
        if (repair_count.load(std::memory_order_relaxed) != repairs) goto restart;
    }
    if (polysect())
        zu_log("nmg_common_v_2eg(eg1=%p, eg2=%p) hit_v=%p\n", (void *)eg1, (void *)eg2,
               (void *)hit_v);
    return hit_v;
}

// Returns 1 if v lies on the intersection of the two faces, judged by use first and by position
// second. A vertex that touches the border of a face without a use there can fail the position
// tests, which ask for a point inside both faces.
extern "C" int nmg_is_vertex_on_inter(struct vertex *v, struct faceuse *fu1, struct faceuse *fu2,
                                      struct nmg_inter_struct *is, struct zu_list *vlfree) {
    NMG_CK_VERTEX(v);
    NMG_CK_FACEUSE(fu1);
    NMG_CK_FACEUSE(fu2);
    NMG_CK_INTER_STRUCT(is);

    // Topology first: a vertex used in both faces is on their line of intersection.
    for (struct zu_list *p = v->vu_hd.forw; p != &v->vu_hd; p = p->forw) {
        const struct vertexuse *vu = (const struct vertexuse *)p;
        NMG_CK_VERTEXUSE(vu);
        // One use in fu1 is enough: if the search for a use in fu2 then fails, further uses in fu1
        // would give the same answer.
        if (nmginter::fu_of_vu(vu) != fu1) continue;
        for (struct zu_list *q = v->vu_hd.forw; q != &v->vu_hd; q = q->forw)
            if (nmginter::fu_of_vu((const struct vertexuse *)q) == fu2) return 1;
        break;
    }

    NMG_CK_VERTEX_G(v->vg_p);
    const fastf_t *p = v->vg_p->coord;
    plane_t pl1, pl2;
    nmginter::fu_plane(pl1, fu1);
    nmginter::fu_plane(pl2, fu2);
    // For plane (0,0,1,2) and a point at z = 2.0003 the distance is 0.0003, within a tolerance of
    // 0.0005. These cheap tests come ahead of classifying the point against the loops.
    if (fabs(VDOT(pl1, p) - pl1[3]) > is->tol.dist) return 0;
    if (fabs(VDOT(pl2, p) - pl2[3]) > is->tol.dist) return 0;
    if (zg_distsq_line3_pnt3(is->pt, is->dir, p) > is->tol.dist_sq) return 0;

    // The line runs on beyond the faces, so a point on it can still be outside a loop or in a
    // hole.
    if (nmg_class_pnt_fu_except(p, fu1, nullptr, nullptr, nullptr, nullptr, 0, 0, vlfree,
                                &is->tol) != NMG_CLASS_AinB)
        return 0;
    if (nmg_class_pnt_fu_except(p, fu2, nullptr, nullptr, nullptr, nullptr, 0, 0, vlfree,
                                &is->tol) != NMG_CLASS_AinB)
        return 0;
    return 1;
}

extern "C" int nmg_is_eu_on_line3(const struct edgeuse *eu, const point_t pt, const vect_t dir,
                                  const struct zn_tol *tol) {
    NMG_CK_EDGEUSE(eu);
    NMG_CK_TOL(tol);
    const struct edge_g_lseg *eg = eu->g.lseg_p;
    NMG_CK_EDGE_G_LSEG(eg);

    // A cosine of 0.9 admits angles up to about 26 degrees, in either sense. For (0,0,2) against
    // (0,1,1) the dot product is 2 and the limit about 2.55, so the edge fails. This matters for
    // very short edges, whose ends can both be within tolerance of a line they run across.
    if (fabs(VDOT(eg->e_dir, dir)) < 0.9 * MAGNITUDE(eg->e_dir) * MAGNITUDE(dir)) return 0;
    const struct vertex_g *vg1 = eu->vu_p->v_p->vg_p;
    const struct vertex_g *vg2 = eu->eumate_p->vu_p->v_p->vg_p;
    NMG_CK_VERTEX_G(vg1);
    NMG_CK_VERTEX_G(vg2);
    if (zg_distsq_line3_pnt3(pt, dir, vg1->coord) > tol->dist_sq) return 0;
    if (zg_distsq_line3_pnt3(pt, dir, vg2->coord) > tol->dist_sq) return 0;
    return 1;
}

// Finds an edge shared by the two plane geometries and returns its geometry, or null if there is
// none. Other faces on the same plane geometries take part too. The search goes on after the first
// find and joins shared edges whose geometries differ, so the call can change the model despite
// its const arguments.
extern "C" struct edge_g_lseg *nmg_find_eg_between_2fg(const struct faceuse *ofu1,
                                                       const struct faceuse *fu2,
                                                       struct zu_list *vlfree,
                                                       const struct zn_tol *tol) {
    NMG_CK_FACEUSE(ofu1);
    NMG_CK_FACEUSE(fu2);
    NMG_CK_TOL(tol);
    struct face_g_plane *fg1 = ofu1->f_p->g.plane_p;
    struct face_g_plane *fg2 = fu2->f_p->g.plane_p;
    NMG_CK_FACE_G_PLANE(fg1);
    NMG_CK_FACE_G_PLANE(fg2);
    if (fg1 == fg2)
        zu_bomb("nmg_find_eg_between_2fg() face_g_plane shared, infinitely many results\n");

    if (basic_debug()) {
        nmg_pr_fus_in_fg((const uint32_t *)fg1);
        nmg_pr_fus_in_fg((const uint32_t *)fg2);
    }

    struct edgeuse *ret = nullptr;
    for (struct zu_list *fp = fg1->f_hd.forw; fp != &fg1->f_hd; fp = fp->forw) {
        const struct face *f1 = (const struct face *)fp;
        NMG_CK_FACE(f1);
        // One faceuse per face will do, as its mate has loops over the same edges.
        const struct faceuse *fu1 = f1->fu_p;
        NMG_CK_FACEUSE(fu1);
        for (struct zu_list *lp = fu1->lu_hd.forw; lp != &fu1->lu_hd; lp = lp->forw) {
            const struct loopuse *lu1 = (const struct loopuse *)lp;
            NMG_CK_LOOPUSE(lu1);
            if (NMG_LU_CHILD_MAGIC(lu1) != NMG_EDGEUSE_MAGIC) continue;
            if (basic_debug())
                zu_log(" visiting lu1=%p, fu1=%p, fg1=%p\n", (const void *)lu1, (const void *)fu1,
                       (void *)fg1);
        restart:
            for (struct zu_list *ep = lu1->down_hd.forw; ep != &lu1->down_hd; ep = ep->forw) {
                struct edgeuse *eu1 = (struct edgeuse *)ep;
                NMG_CK_EDGEUSE(eu1);
                // Go round the edge from the radial neighbour until back at eu1's mate.
                for (struct edgeuse *eur = eu1->radial_p; eur != eu1->eumate_p;
                     eur = eur->eumate_p->radial_p) {
                    NMG_CK_EDGEUSE(eur);
                    if (*eur->up.magic_p != NMG_LOOPUSE_MAGIC) continue;
                    const struct faceuse *rfu = nmginter::fu_of_lu(eur->up.lu_p);
                    if (!rfu || rfu->f_p->g.plane_p != fg2) continue;

                    // A shared edge of the two plane geometries.
                    NMG_CK_EDGE_G_EITHER(eur->g.magic_p);
                    if (basic_debug()) {
                        zu_log(" Found shared edge, eur=%p, eg=%p\n", (void *)eur,
                               (void *)eur->g.magic_p);
                        nmg_pr_eu_briefly(eur, 0);
                        nmg_pr_eu_briefly(eur->eumate_p, 0);
                        nmg_pr_eg(eur->g.magic_p, 0);
                        nmg_pr_fu_around_eu(eur, tol);
                    }
                    if (!ret) {
                        ret = eur;
                        if (basic_debug()) nmg_pl_lu_around_eu(eur, vlfree);
                        continue;
                    }
                    // Nothing to reconcile when edge or geometry is already common. This also lets
                    // the restarts come to an end: a pair that has been joined is passed over here
                    // on the next walk.
                    if (ret->g.magic_p == eur->g.magic_p || ret->e_p == eur->e_p) continue;

                    // A second shared edge on a different geometry: reconcile the two.
                    const struct vertex *ra = ret->vu_p->v_p, *rb = eu_end_v(ret);
                    const struct vertex *ea = eur->vu_p->v_p, *eb = eu_end_v(eur);
                    // Both edges run between the same two vertices, in the same or the opposite
                    // sense, so they duplicate one edge, and the radial join gathers their uses
                    // around a single one.
                    if ((ra == ea && rb == eb) || (ra == eb && rb == ea)) {
                        nmg_radial_join_eu(ret, eur, tol);
                        if (basic_debug())
                            zu_log("nmg_find_eg_between_2fg() joining edges eur=%p, ret=%p\n",
                                   (void *)eur, (void *)ret);
                    } else {
                        zu_log("eur=%p, eg_p=%p;  ret=%p, eg_p=%p\n", (void *)eur,
                               (void *)eur->g.magic_p, (void *)ret, (void *)ret->g.magic_p);
                        nmg_pr_eg(ret->g.magic_p, 0);
                        nmg_pr_eg(eur->g.magic_p, 0);
                        nmg_pr_eu_endpoints(ret, 0);
                        nmg_pr_eu_endpoints(eur, 0);
                        struct edge_g_lseg *neg = eur->g.lseg_p;
                        NMG_CK_EDGE_G_LSEG(neg);
                        NMG_CK_EDGE_G_LSEG(ret->g.lseg_p);
                        NMG_CK_VERTEX_G(ra->vg_p);
                        NMG_CK_VERTEX_G(rb->vg_p);
                        // The edges are different stretches of what should be one line, so both
                        // ends of ret must lie within tolerance of the other geometry. Otherwise
                        // the two planes would seem to meet in two lines.
                        if (zg_distsq_line3_pnt3(neg->e_pt, neg->e_dir, ra->vg_p->coord) >
                                tol->dist_sq ||
                            zg_distsq_line3_pnt3(neg->e_pt, neg->e_dir, rb->vg_p->coord) >
                                tol->dist_sq)
                            zu_bomb(
                                "nmg_find_eg_between_2fg() 2 faces intersect with differing "
                                "edge geometries?\n");
                        zu_log(
                            "nmg_find_eg_between_2fg() belatedly fusing e1=%p, eg1=%p, e2=%p, "
                            "eg2=%p\n",
                            (void *)ret->e_p, (void *)ret->g.magic_p, (void *)eur->e_p,
                            (void *)neg);
                        // Edges on neg now use the geometry of ret, and neg must not be read
                        // again. The fuse that follows covers the whole model, not just these two
                        // faces.
                        nmg_jeg(ret->g.lseg_p, neg);
                        nmg_model_fuse(nmg_find_model((const uint32_t *)ret), vlfree, tol);
                    }
                    // Joining and fusing can change the loop and the order of uses around its
                    // edges, so the loop is walked again from its head. ret is kept as the
                    // reference.
                    goto restart;
                }
            }
        }
    }

    struct edge_g_lseg *eg = ret ? ret->g.lseg_p : nullptr;
    if (basic_debug())
        zu_log("nmg_find_eg_between_2fg(fu1=%p, fu2=%p) edge_g=%p\n", (const void *)ofu1,
               (const void *)fu2, (void *)eg);
    return eg;
}

// Returns the first matching edgeuse in loop order, or null. The match is by pointer, so an edge
// along the same line on a separate geometry is not found; coincident geometries have to be fused
// beforehand.
extern "C" struct edgeuse *nmg_does_fu_use_eg(const struct faceuse *fu1, const uint32_t *eg) {
    NMG_CK_FACEUSE(fu1);
    NMG_CK_EDGE_G_EITHER(eg);
    struct edgeuse *found = nullptr;
    for (struct zu_list *lp = fu1->lu_hd.forw; lp != &fu1->lu_hd && !found; lp = lp->forw) {
        const struct loopuse *lu1 = (const struct loopuse *)lp;
        NMG_CK_LOOPUSE(lu1);
        if (NMG_LU_CHILD_MAGIC(lu1) != NMG_EDGEUSE_MAGIC) continue;
        if (basic_debug())
            zu_log(" visiting lu1=%p, fu1=%p\n", (const void *)lu1, (const void *)fu1);
        for (struct zu_list *ep = lu1->down_hd.forw; ep != &lu1->down_hd; ep = ep->forw) {
            struct edgeuse *eu1 = (struct edgeuse *)ep;
            NMG_CK_EDGEUSE(eu1);
            if (eu1->g.magic_p == eg) {
                found = eu1;
                break;
            }
        }
    }
    if (basic_debug())
        zu_log("nmg_does_fu_use_eg(fu1=%p, eg=%p) eu1=%p\n", (const void *)fu1, (const void *)eg,
               (void *)found);
    return found;
}

extern "C" int rt_line_on_plane(const point_t pt, const vect_t dir, const plane_t plane,
                                const struct zn_tol *tol) {
    NMG_CK_TOL(tol);
    const double dist = VDOT(plane, pt) - plane[3];
    // The bounds are strict, so a point exactly tol->dist from the plane counts as off it. The
    // negated form also rejects a distance that is not a number.
    if (!(dist > -tol->dist && dist < tol->dist)) return 0;
    vect_t unitdir;
    VMOVE(unitdir, dir);
    VUNITIZE(unitdir);
    return fabs(VDOT(unitdir, plane)) >= tol->para ? 1 : 0;
}
