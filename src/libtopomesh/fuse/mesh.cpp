// Radial meshing: the checked join of two edges between the same vertices, and the loops over
// faces and shells that find such pairs; and the choice between two edges' lines.
#include <topomesh/nmg.h>
#include <topomesh/nmg_fuse.h>
#include <topomesh/nmg_plot.h>
#include <topomesh/nmg_radial.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>

#include <algorithm>
#include <cmath>

#include "fuse/radial_util.h"

using namespace nmg_radial_detail;

namespace {

// A loop's child list holds either edgeuses or a vertexuse, told apart by the magic number of its
// first item. Emptiness is tested first, because the forward link of an empty list leads back to
// the list head, which is no child at all. Callers skip a loop with no children just as they skip
// a single-vertex one.
bool is_vertex_loop(const struct loopuse *lu) {
    return ZU_LIST_IS_EMPTY(&lu->down_hd) || lu->down_hd.forw->magic == NMG_VERTEXUSE_MAGIC;
}

// The point of a vertex, or the origin for one without a point (debug output only).
const fastf_t *coord_or_origin(const struct vertex *v) {
    // Static, because the caller reads through the returned pointer after this function has ended.
    static const point_t origin = {0, 0, 0};
    return v->vg_p ? v->vg_p->coord : origin;
}

void log_vertex(const struct vertex *v) {
    const fastf_t *p = coord_or_origin(v);
    zu_log("\tvertex %p (%.12f %.12f %.12f)\n", (const void *)v, p[X], p[Y], p[Z]);
}

}  // namespace

void nmg_radial_join_eu(struct edgeuse *eu1, struct edgeuse *eu2, const struct zn_tol *tol) {
    NMG_CK_EDGEUSE(eu1);
    NMG_CK_EDGEUSE(eu1->radial_p);
    NMG_CK_EDGEUSE(eu1->eumate_p);
    NMG_CK_EDGEUSE(eu2);
    NMG_CK_EDGEUSE(eu2->radial_p);
    NMG_CK_EDGEUSE(eu2->eumate_p);
    NMG_CK_TOL(tol);

    // Leaving before the vertex tests means that two uses of one edge are accepted whatever their
    // ends are.
    if (eu1->e_p == eu2->e_p) return;

    // The ends may match in either order: a use from A to B pairs with one from A to B or from B
    // to A. Vertices are compared by address, so two vertices at the same place do not match.
    struct vertex *v1a = eu_start(eu1), *v1b = eu_end(eu1);
    struct vertex *v2a = eu_start(eu2), *v2b = eu_end(eu2);
    if (!((v1a == v2a && v1b == v2b) || (v1a == v2b && v1b == v2a)))
        zu_bomb("nmg_radial_join_eu() edgeuses don't share vertices.\n");
    // The test above has matched the ends of eu2 to those of eu1, so looking at eu1 alone covers
    // both.
    if (v1a == v1b) zu_bomb("nmg_radial_join_eu(): 0 length edge (topology)\n");
    // Distinct vertices closer than the tolerance also make an edge of no length. The test is
    // passed over when either vertex has no point.
    if (v1a->vg_p && v1b->vg_p && zg_pnt3_pnt3_equal(v1a->vg_p->coord, v1b->vg_p->coord, tol)) {
        zu_log("vertices should have been fused:\n");
        log_vertex(v1a);
        log_vertex(v1b);
        zu_bomb("nmg_radial_join_eu(): 0 length edge (geometry)\n");
    }

    // The checks of nmg_radial_join_eu_NEW are those just made.
    join_eu_checked(eu1, eu2, tol);
}

// Tries each edgeuse of fu1 against each of fu2, so loops of 4 and 3 edges make 12 pairs. fu1 and
// fu2 may be the same faceuse, which joins duplicate edges within one face. Returns the number of
// pairs handed to nmg_radial_join_eu.
int nmg_mesh_two_faces(struct faceuse *fu1, struct faceuse *fu2, const struct zn_tol *tol) {
    const bool dbg = (nmg_debug & NMG_DEBUG_MESH) != 0;
    int count = 0;
    struct loopuse *lu1;
    ZU_LIST_FOR(lu1, loopuse, &fu1->lu_hd) {
        if (is_vertex_loop(lu1)) continue;
        struct edgeuse *eu1;
        ZU_LIST_FOR(eu1, edgeuse, &lu1->down_hd) {
            const struct vertex *a = eu_start(eu1), *b = eu_end(eu1);
            if (dbg) {
                const fastf_t *pa = coord_or_origin(a), *pb = coord_or_origin(b);
                zu_log("ref_e=%8p v:%8p--%8p (%g, %g, %g)->(%g, %g, %g)\n", (void *)eu1->e_p,
                       (const void *)a, (const void *)b, V3ARGS(pa), V3ARGS(pb));
            }
            struct loopuse *lu2;
            ZU_LIST_FOR(lu2, loopuse, &fu2->lu_hd) {
                if (is_vertex_loop(lu2)) continue;
                struct edgeuse *eu2;
                ZU_LIST_FOR(eu2, edgeuse, &lu2->down_hd) {
                    const struct vertex *c = eu_start(eu2), *d = eu_end(eu2);
                    if (dbg) {
                        const fastf_t *pc = coord_or_origin(c), *pd = coord_or_origin(d);
                        zu_log("\te:%8p v:%8p--%8p (%g, %g, %g)->(%g, %g, %g)\n", (void *)eu2->e_p,
                               (const void *)c, (const void *)d, V3ARGS(pc), V3ARGS(pd));
                    }
                    // Passes over eu1 itself when a face is meshed with itself. Both edge pointers
                    // are read anew for each pair, because a join made earlier in these loops can
                    // change them.
                    if (eu2->e_p == eu1->e_p) continue;
                    if ((c == a && d == b) || (c == b && d == a)) {
                        nmg_radial_join_eu(eu1, eu2, tol);
                        count++;
                    }
                }
            }
        }
    }
    return count;
}

// Each face is meshed with itself before the two are meshed together. The total goes only to the
// log, and only when plotting is on.
void nmg_mesh_faces(struct faceuse *fu1, struct faceuse *fu2, struct zu_list *vlfree,
                    const struct zn_tol *tol) {
    NMG_CK_FACEUSE(fu1);
    NMG_CK_FACEUSE(fu2);
    NMG_CK_TOL(tol);
    const bool dbg = (nmg_debug & NMG_DEBUG_MESH_EU) != 0;
    const bool plot = dbg && (nmg_debug & NMG_DEBUG_PLOTEM) != 0;

    if (plot) nmg_pl_2fu("Before_mesh%d.plot3", fu1, fu2, 1, vlfree);

    if (dbg) zu_log("meshing self (fu1 %8p)\n", (void *)fu1);
    int count = nmg_mesh_two_faces(fu1, fu1, tol);
    if (dbg) zu_log("meshing self (fu2 %8p)\n", (void *)fu2);
    count += nmg_mesh_two_faces(fu2, fu2, tol);
    if (dbg) zu_log("meshing to other (fu1:%8p fu2:%8p)\n", (void *)fu1, (void *)fu2);
    count += nmg_mesh_two_faces(fu1, fu2, tol);

    if (plot) {
        nmg_pl_2fu("After_mesh%d.plot3", fu1, fu2, 1, vlfree);
        zu_log("nmg_mes_faces count: %d\n", count);
    }
}

// Meshes fu1 with the shell's faces and each face with itself, but never two different faces of
// the shell with each other, unless one of them is fu1.
int nmg_mesh_face_shell(struct faceuse *fu1, struct shell *s, const struct zn_tol *tol) {
    NMG_CK_FACEUSE(fu1);
    NMG_CK_SHELL(s);
    NMG_CK_TOL(tol);
    int count = nmg_mesh_two_faces(fu1, fu1, tol);
    struct faceuse *fu2;
    ZU_LIST_FOR(fu2, faceuse, &s->fu_hd) {
        NMG_CK_FACEUSE(fu2);
        count += nmg_mesh_two_faces(fu2, fu2, tol);
        count += nmg_mesh_two_faces(fu1, fu2, tol);
    }
    return count;
}

int nmg_mesh_shell_shell(struct shell *s1, struct shell *s2, struct zu_list *vlfree,
                         const struct zn_tol *tol) {
    NMG_CK_SHELL(s1);
    NMG_CK_SHELL(s2);
    NMG_CK_TOL(tol);
    // This comes before the meshing because edges are paired by vertex address: faces of the two
    // shells can be joined only along vertices they share.
    nmg_region_v_unique(s1->r_p, vlfree, tol);
    nmg_region_v_unique(s2->r_p, vlfree, tol);

    int count = 0;
    struct faceuse *fu1, *fu2;
    // The faces of s2 are meshed with themselves here, outside the loop over s1, so that it
    // happens once per face. With 6 faces in s1 and 4 in s2 there are 4 + 6 + 24 = 34 calls in
    // all.
    ZU_LIST_FOR(fu2, faceuse, &s2->fu_hd) {
        NMG_CK_FACEUSE(fu2);
        count += nmg_mesh_two_faces(fu2, fu2, tol);
    }
    ZU_LIST_FOR(fu1, faceuse, &s1->fu_hd) {
        NMG_CK_FACEUSE(fu1);
        count += nmg_mesh_two_faces(fu1, fu1, tol);
        ZU_LIST_FOR(fu2, faceuse, &s2->fu_hd) {
            count += nmg_mesh_two_faces(fu1, fu2, tol);
        }
    }
    return count;
}

// Only chooses: neither edgeuse is changed, and the caller must apply the result. Both must carry
// line geometry, and both ends of eu1 need points unless the two already share one line.
struct edge_g_lseg *nmg_pick_best_edge_g(struct edgeuse *eu1, struct edgeuse *eu2,
                                         const struct zn_tol *tol) {
    NMG_CK_EDGEUSE(eu1);
    NMG_CK_EDGEUSE(eu2);
    NMG_CK_TOL(tol);
    struct edge_g_lseg *g1 = eu1->g.lseg_p, *g2 = eu2->g.lseg_p;
    NMG_CK_EDGE_G_LSEG(g1);
    NMG_CK_EDGE_G_LSEG(g2);
    if (g1 == g2) return g1;

    // How closely each line runs along eu1 itself
    vect_t d, dir1, dir2;
    VSUB2(d, eu_start(eu1)->vg_p->coord, eu_end(eu1)->vg_p->coord);
    VUNITIZE(d);
    // Unit copies are compared, so the length of e_dir does not affect the choice and the stored
    // lines stay as they are.
    VMOVE(dir1, g1->e_dir);
    VUNITIZE(dir1);
    VMOVE(dir2, g2->e_dir);
    VUNITIZE(dir2);
    // The absolute value makes a line that runs the opposite way count as equally close.
    const fastf_t x = std::fabs(VDOT(d, dir2));
    const fastf_t w = std::fabs(VDOT(d, dir1));

    // The larger cosine means the smaller angle to eu1. For eu1 along X, directions (0.6, 0.8, 0)
    // for g1 and (0.8, -0.6, 0) for g2 give w = 0.6 and x = 0.8, so g2 is taken. A tie keeps g1.
    const bool take2 = x > w;
    if (nmg_debug & NMG_DEBUG_BASIC) {
        // Rounding can bring the product of two unit vectors slightly above 1, where acos gives
        // NaN, hence the cap. The angles serve only the log, where s.d belongs to the line of eu2
        // and d.d to that of eu1.
        const fastf_t ang2 = std::acos(std::min<fastf_t>(x, 1.0)) * ZN_RAD2DEG;
        const fastf_t ang1 = std::acos(std::min<fastf_t>(w, 1.0)) * ZN_RAD2DEG;
        if (take2) {
            zu_log("nmg_pick_best_edge_g() Make eu1 use geometry of eu2, s.d=%g, d.d=%g\n", ang2,
                   ang1);
        } else {
            zu_log("nmg_pick_best_edge_g() Make eu2 use geometry of eu1, s.d=%g, d.d=%g\n", ang2,
                   ang1);
        }
    }
    return take2 ? g2 : g1;
}
