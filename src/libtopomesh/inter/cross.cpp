// Crossing face pairs and single elements against a face in 3D: two faces that cross along a
// line get every vertex on that line listed (their edges broken where they cross it) and are cut
// and meshed along it; a vertexuse gets a use in a face it lies on; an edgeuse is broken where
// it pierces a face's plane, or, lying in the plane, is intersected with the face in 2D.
#include <topomesh/nmg.h>
#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_crack.h>
#include <topomesh/nmg_cross.h>
#include <topomesh/nmg_fcut.h>
#include <topomesh/nmg_fuse.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_inter.h>
#include <topomesh/nmg_inter_geom.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_plot.h>
#include <topomesh/nmg_pr.h>
#include <topomesh/nmg_radial.h>
#include <topomesh/nmg_split.h>
#include <topomesh/nmg_tab.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <cmath>

#include "inter/cross_private.h"

using nmgcross::end_vu;
using nmgcross::fu_plane;
using nmgcross::plane_dist;
using nmgcross::polysect;
using nmgcross::print_pnt;
using nmgcross::vpt;

namespace {

// Cosine of 45 degrees, the least dot product nmg_break_3edge_at_plane accepts between the unit
// directions of an edge before and after its hit point. A straight edge gives 1 and one that
// doubles back gives -1.
constexpr double kCos45 = 0.7071067811865476;

// A distance array of n entries, every one "not known".
fastf_t *new_mag(size_t n, const char *label) {
    // With n of 0 one entry is still allocated, so that the caller has a real block to index and
    // to give back to zu_free.
    fastf_t *mag = static_cast<fastf_t *>(zu_malloc((n ? n : 1) * sizeof(fastf_t), label));
    for (size_t i = 0; i < n; i++) mag[i] = MAX_FASTF;
    return mag;
}

struct nmgregion *region_of_fu(const struct faceuse *fu) {
    NMG_CK_FACEUSE(fu);
    NMG_CK_SHELL(fu->s_p);
    return fu->s_p->r_p;
}

// The return values are dropped because the calls are made for their checks and debug log. Either
// faceuse may be null: an edge that belongs to no face brings no fu1.
void check_touching(const struct faceuse *fu1, const struct faceuse *fu2) {
    if (fu1) (void)nmg_fu_touchingloops(fu1);
    if (fu2) (void)nmg_fu_touchingloops(fu2);
}

// Each call is given the head of the shell's faceuse list, so the check covers the whole of both
// shells and not just the two faces at hand.
void verify_fus(const struct faceuse *fu1, const struct faceuse *fu2) {
    nmg_vfu(&fu1->s_p->fu_hd, fu1->s_p);
    nmg_vfu(&fu2->s_p->fu_hd, fu2->s_p);
}

// Prints one vertexuse list with its distances; entries beyond the array print as unknown.
void print_list(const char *label, const struct zu_ptbl *l, const fastf_t *mag, size_t mag_len) {
    if (!l) return;
    const size_t n = static_cast<size_t>(l->count);
    if (mag && mag_len >= n) {
        nmg_pr_ptbl_vert_list(label, l, mag);
        return;
    }
    // The list can outgrow its array because list_pair inserts vertexuses without recording
    // distances. The print therefore runs on a padded copy: with 5 uses and an array of 3, entries
    // 0 to 2 are copied and 3 and 4 stay MAX_FASTF. A null array leaves them all unknown.
    fastf_t *tmp = new_mag(n, "vert list distances");
    for (size_t i = 0; mag && i < mag_len; i++) tmp[i] = mag[i];
    nmg_pr_ptbl_vert_list(label, l, tmp);
    zu_free(tmp, "vert list distances");
}

void print_lists(const char *l1_label, const char *l2_label, const struct nmg_inter_struct *is) {
    print_list(l1_label, is->l1, is->mag1, is->mag_len);
    print_list(l2_label, is->l2, is->mag2, is->mag_len);
}

// Inserts vu into l1 and dual into l2, each only if absent.
void list_pair(struct nmg_inter_struct *is, struct vertexuse *vu, struct vertexuse *dual) {
    // A list may be null, as nmg_isect_two_face3p leaves both when it ends, and is then passed
    // over. The uniqueness test matters because edges that meet at a vertex can offer the same use
    // more than once. No distance is stored here.
    if (is->l1) (void)zu_ptbl_ins_unique(is->l1, vu);
    if (is->l2) (void)zu_ptbl_ins_unique(is->l2, dual);
}

// The in-plane branch: eu1 lies in fu2's plane and is intersected with fu2 in 2D on a copy of
// the state, so that the caller's 2D cache and lists stay as they are. 1 when faces were cut.
int isect_edge2p_face2p(struct nmg_inter_struct *is, struct edgeuse *eu1, struct faceuse *fu2,
                        struct faceuse *fu1, struct zu_list *vlfree) {
    if (polysect()) {
        zu_log(
            "nmg_isect_wireedge3p_face3p: edge lies ON face, using 2D code\n@ @ @ @ @ @ @ @ @ @ "
            "2D CODE, START\n");
        zu_log(" The status of the face/face intersect line, before 2d:\n");
        print_lists("l1", "l2", is);
    }

    // This is a shallow copy, so its pointers are still the caller's. The 2D cache is detached at
    // once, since nmg_isect2d_cleanup runs on the copy at the end and must not reach the caller's
    // cache. The lists and distance arrays are replaced further down, before anything is added to
    // them.
    struct nmg_inter_struct copy = *is;
    copy.vert2d = nullptr;
    copy.twod = nullptr;
    copy.maxindex = 0;

    if (polysect())
        zu_log("nmg_isect_edge2p_face2p(eu1=%p, fu2=%p, fu1=%p) START\n", (void *)eu1, (void *)fu2,
               (void *)fu1);
    if (fu2->orientation != OT_SAME) zu_bomb("nmg_isect_edge2p_face2p() fu2 not OT_SAME\n");
    if (fu1 && fu1->orientation != OT_SAME) zu_bomb("nmg_isect_edge2p_face2p() fu1 not OT_SAME\n");

    struct vertex *v_start = eu1->vu_p->v_p;
    struct vertex *v_end = eu1->eumate_p->vu_p->v_p;

    // Topology already shared
    struct edgeuse *on = nmg_find_eu_in_face(v_start, v_end, fu2, nullptr, 0);
    if (on) {
        // The face already has an edge between these two vertices. If it is a different edge from
        // eu1's, the two are joined so that both uses hang on one edge. Nothing has been allocated
        // yet, so the return below has nothing to free.
        if (on->e_p != eu1->e_p) {
            zu_log("nmg_isect_edge2p_face2p() fusing unshared shared edge\n");
            nmg_radial_join_eu(eu1, on, &copy.tol);
        }
        if (polysect()) zu_log("nmg_isect_edge2p_face2p() topology is shared\n");
        return 0;
    }

    struct zu_ptbl vert_list1, vert_list2, eu1_list, eu2_list;
    zu_ptbl_init(&vert_list1, 64, "vert_list1 buffer");
    zu_ptbl_init(&vert_list2, 64, "vert_list1 buffer");
    zu_ptbl_init(&eu1_list, 64, "eu1_list1 buffer");
    zu_ptbl_init(&eu2_list, 64, "eu2_list1 buffer");
    copy.l1 = &vert_list1;
    copy.l2 = &vert_list2;
    // The shell is found from the edgeuse and not from fu1, because fu1 is null when eu1 is a wire
    // edge.
    copy.s1 = nmg_find_s_of_eu(eu1);
    copy.s2 = fu2->s_p;
    copy.fu1 = fu1;
    copy.fu2 = fu2;
    // The caller's distance arrays are dropped from the copy, so that neither the enlisting nor
    // the frees below can touch them. They stay null until the edge tables have been counted.
    copy.mag1 = nullptr;
    copy.mag2 = nullptr;
    copy.mag_len = 0;

    int ret = 0;
    // Tells the frees at the end whether the distance arrays were made. The zero-length edge and
    // the failed ray both arrive there without them.
    bool have_arrays = false;
    // An edge that starts and ends at one vertex has no direction from which to build a line. It
    // falls through to the common frees with ret still 0.
    if (v_start == v_end) {
        zu_log("nmg_isect_edge2p_face2p(eu1=%p) skipping 0-len edge (topology)\n", (void *)eu1);
    } else {
        // An edge without line geometry gets one here; the line is what the cutter follows
        if (!eu1->g.magic_p) nmg_edge_g(eu1);
        NMG_CK_EDGE_G_LSEG(eu1->g.lseg_p);
        copy.on_eg = eu1->g.lseg_p;
        if (fu1 && nmgcross::plot_pairs()) nmg_pl_2fu("Iface%d.plot3", fu2, fu1, 0, vlfree);

        // A nonzero return means there is no usable ray in fu2's plane. Both passes and the cut
        // are then skipped, and control goes on to the frees.
        if (nmg_isect_construct_nice_ray(&copy, fu2) == 0) {
            if (nmgcross::verify()) {
                check_touching(fu2, fu1);
                nmg_region_v_unique(copy.s1->r_p, vlfree, &copy.tol);
                nmg_region_v_unique(copy.s2->r_p, vlfree, &copy.tol);
            }
            // The tabulations initialise the tables afresh: give back what they hold first.
            zu_ptbl_free(&eu1_list);
            zu_ptbl_free(&eu2_list);
            // With a face, all of its edgeuses take part, because the line through eu1 may cross
            // other edges of fu1 too. For a wire edge the tabulation starts from eu1 itself.
            nmg_edgeuse_tabulate(&eu1_list, fu1 ? &fu1->l.magic : &eu1->l.magic, vlfree);
            nmg_edgeuse_tabulate(&eu2_list, &fu2->l.magic, vlfree);
            // Two entries for each tabulated edgeuse are the starting size: tables of 4 and 6 give
            // 2 * (4 + 6) = 20. One length serves both arrays, so they must always be allocated
            // alike.
            copy.mag_len = 2 * static_cast<size_t>(eu1_list.count + eu2_list.count);
            copy.mag1 = new_mag(copy.mag_len, "mag1");
            copy.mag2 = new_mag(copy.mag_len, "mag2");
            have_arrays = true;

            // The line-against-face pass needs the other face for its inside tests: a wire edge
            // (no fu1) has none, so it is only matched against fu2 by shared topology above.
            if (fu1) {
                // The line is run through both faces in turn. The edge tables change places
                // together with the faces, so each face stays matched with its own edgeuses.
                nmg_isect_line2_face2pNEW(&copy, fu2, fu1, &eu2_list, &eu1_list, vlfree);
                nmg_isect_line2_face2pNEW(&copy, fu1, fu2, &eu1_list, &eu2_list, vlfree);
            } else if (polysect()) {
                zu_log("nmg_isect_edge2p_face2p(eu1=%p) wire edge, no face to cut\n", (void *)eu1);
            }
            if (nmgcross::fcut_dbg()) {
                zu_log("nmg_isect_edge2p_face2p(eu1=%p, fu2=%p) vert_lists C:\n", (void *)eu1,
                       (void *)fu2);
                print_lists("vert_list1", "vert_list2", &copy);
                zu_log("nmg_isect_edge2p_face2p(eu1=%p, fu2=%p) vert_lists D:\n", (void *)eu1,
                       (void *)fu2);
                print_lists("vert_list1", "vert_list2", &copy);
            }
            if (fu1 && (vert_list1.count > 0 || vert_list2.count > 0)) {
                // The cut needs two faces and at least one listed vertexuse. The edge geometry it
                // returns replaces the one passed in, and ret becomes 1 to tell the caller that
                // faces were cut.
                copy.on_eg =
                    nmg_face_cutjoin(&vert_list1, &vert_list2, copy.mag1, copy.mag2, fu1, fu2,
                                     copy.pt, copy.dir, copy.on_eg, vlfree, &copy.tol);
                ret = 1;
            }
        }
    }

    zu_ptbl_free(&vert_list1);
    zu_ptbl_free(&vert_list2);
    zu_ptbl_free(&eu1_list);
    zu_ptbl_free(&eu2_list);
    if (have_arrays) {
        // The arrays are freed through the record and not through saved pointers, since enlisting
        // may have replaced them with longer ones.
        zu_free(copy.mag1, "nmg_isect_edge2p_face2p: mag1");
        zu_free(copy.mag2, "nmg_isect_edge2p_face2p: mag2");
    }
    if (polysect())
        zu_log("nmg_isect_edge2p_face2p(eu1=%p, fu2=%p) ret=%d\n", (void *)eu1, (void *)fu2, ret);
    nmg_isect2d_cleanup(&copy);

    if (ret == 0 && polysect()) {
        zu_log(
            "nmg_isect_wireedge3p_face3p: @ @ @ @ @ @ @ @ @ @ 2D CODE, END, resume 3d problem.\n");
        zu_log(" The status of the face/face intersect line, so far:\n");
        print_lists("l1", "l2", is);
    }

    // The start vertex now lying in fu2 goes on the caller's lists
    struct vertexuse *vu2 = nmg_find_v_in_face(eu1->vu_p->v_p, fu2);
    // The lookup is made after the 2D work, which can give the vertex a use in fu2 that it did not
    // have before. The pair goes into the caller's record, not the copy: eu1's use on l1 and the
    // face's use on l2.
    if (vu2) {
        if (polysect()) zu_log("\tEdge start vertex lies on other face (2d topology).\n");
        list_pair(is, eu1->vu_p, vu2);
    }
    return ret;
}

}  // namespace

// Expects is->pt and is->dir to hold the line in which the two planes meet, as nmg_isect_2faceuse
// leaves them for nmg_isect_two_generic_faces. The work runs in a fixed order: nmg_isect_fu_jra
// collects the vertexuses on that line, nmg_face_cutjoin cuts both faces along it, and
// nmg_mesh_faces then joins the edges they have in common.
extern "C" void nmg_isect_two_face3p(struct nmg_inter_struct *is, struct faceuse *fu1,
                                     struct faceuse *fu2, struct zu_list *vlfree) {
    NMG_CK_INTER_STRUCT(is);
    NMG_CK_FACEUSE(fu1);
    NMG_CK_FACEUSE(fu2);

    if (polysect()) {
        zu_log("nmg_isect_two_face3p(fu1=%p, fu2=%p) START12\n", (void *)fu1, (void *)fu2);
        print_pnt("isect ray is->pt ", is->pt);
        print_pnt("isect ray is->dir", is->dir);
    }
    if (nmgcross::verify()) {
        verify_fus(fu1, fu2);
        check_touching(fu1, fu2);
    }
    if (nmgcross::plot_pairs()) nmg_pl_2fu("Iface%d.plot3", fu1, fu2, 0, vlfree);

    struct zu_ptbl vert_list1, vert_list2, eu1_tbl, eu2_tbl;
    zu_ptbl_init(&vert_list1, 64, "vert_list1 buffer");
    zu_ptbl_init(&vert_list2, 64, "vert_list2 buffer");
    // The edge tables get no zu_ptbl_init, since the tabulation initialises them itself; a second
    // initialisation would lose a buffer.
    nmg_edgeuse_tabulate(&eu1_tbl, &fu1->l.magic, vlfree);
    nmg_edgeuse_tabulate(&eu2_tbl, &fu2->l.magic, vlfree);

    // The starting length of both distance arrays: two tables of 3 edgeuses give 2 * (3 + 3) = 12
    // entries.
    const size_t mag_len = 2 * static_cast<size_t>(eu1_tbl.count + eu2_tbl.count);

    // The two sides are crossed over: side 1 of the record is fu2's, each list staying paired
    // with its own shell and distance array.
    is->l1 = &vert_list2;
    is->l2 = &vert_list1;
    is->s1 = fu2->s_p;
    is->s2 = fu1->s_p;
    is->fu1 = fu2;
    is->fu2 = fu1;
    is->mag_len = mag_len;
    // The labels are crossed over like the lists: is->mag1 holds the distances of vert_list2 and
    // is->mag2 those of vert_list1. Swapping one without the other would pair vertices with
    // distances from the wrong face.
    is->mag1 = new_mag(mag_len, "mag2");
    is->mag2 = new_mag(mag_len, "mag1");
    // No edge geometry is known to lie on the line yet. The cutter starts from null and hands back
    // what it settles on.
    is->on_eg = nullptr;

    // The faces and their edge tables are passed in their plain order, although the record holds
    // the sides the other way round.
    nmg_isect_fu_jra(is, fu1, fu2, &eu1_tbl, &eu2_tbl, vlfree);

    // Enlisting may have grown the arrays: always take them back from the record
    if (nmgcross::verify()) {
        check_touching(fu1, fu2);
        verify_fus(fu1, fu2);
    }
    if (nmgcross::fcut_dbg()) {
        zu_log("nmg_isect_two_face3p(fu1=%p, fu2=%p) vert_lists B:\n", (void *)fu1, (void *)fu2);
        nmg_pr_ptbl_vert_list("vert_list1", &vert_list1, is->mag2);
        nmg_pr_ptbl_vert_list("vert_list2", &vert_list2, is->mag1);
    }

    // If no vertex was found on the line in either face there is nothing to cut or mesh, and
    // control goes straight to the frees.
    if (vert_list1.count > 0 || vert_list2.count > 0) {
        if (polysect())
            zu_log("nmg_isect_two_face3p(fu1=%p, fu2=%p) MIDDLE\n", (void *)fu1, (void *)fu2);
        // Here the pairing is undone: vert_list1 goes with is->mag2 and fu1, and vert_list2 with
        // is->mag1 and fu2.
        is->on_eg = nmg_face_cutjoin(&vert_list1, &vert_list2, is->mag2, is->mag1, fu1, fu2, is->pt,
                                     is->dir, is->on_eg, vlfree, &is->tol);
        if (nmgcross::verify()) {
            check_touching(fu1, fu2);
            nmg_region_v_unique(region_of_fu(fu1), vlfree, &is->tol);
            nmg_region_v_unique(region_of_fu(fu2), vlfree, &is->tol);
            verify_fus(fu1, fu2);
        }
        // Meshing has to follow the cut, because the edges along the line that the two faces are
        // to share may not exist until both have been cut.
        nmg_mesh_faces(fu1, fu2, vlfree, &is->tol);
        if (nmgcross::verify()) check_touching(fu1, fu2);
    }

    zu_ptbl_free(&vert_list1);
    zu_ptbl_free(&vert_list2);
    zu_ptbl_free(&eu1_tbl);
    zu_ptbl_free(&eu2_tbl);
    zu_free(is->mag2, "nmg_isect_two_face3p: mag1");
    zu_free(is->mag1, "nmg_isect_two_face3p: mag2");
    // The record must not keep pointers to what lived in this frame
    is->mag1 = is->mag2 = nullptr;
    is->mag_len = 0;
    // The lists were tables in this frame. Once null, they make list_pair skip its inserts instead
    // of writing to dead stack memory.
    is->l1 = is->l2 = nullptr;

    if (nmgcross::verify()) verify_fus(fu1, fu2);
    if (polysect()) {
        zu_log("nmg_isect_two_face3p(fu1=%p, fu2=%p) END\n", (void *)fu1, (void *)fu2);
        print_pnt("isect ray is->pt ", is->pt);
        print_pnt("isect ray is->dir", is->dir);
    }
}

// Tries shared topology before geometry, so a vertex that already has a use in fu is only listed
// and does not get a second one. A vertex off the plane leaves both the model and the lists as
// they were.
extern "C" void nmg_isect_3vertex_3face(struct nmg_inter_struct *is, struct vertexuse *vu,
                                        struct faceuse *fu) {
    NMG_CK_INTER_STRUCT(is);
    NMG_CK_VERTEXUSE(vu);
    NMG_CK_FACEUSE(fu);
    struct vertex *v = vu->v_p;
    NMG_CK_VERTEX(v);
    if (polysect())
        zu_log("nmg_isect_3vertex_3face(, vu=%p, fu=%p) v=%p\n", (void *)vu, (void *)fu, (void *)v);

    // Topology: the vertex already has a use in the face
    struct vertexuse *in_fu = nmg_find_v_in_face(v, fu);
    if (in_fu) {
        if (polysect()) zu_log("\tvu lies in face (topology 1)\n");
        list_pair(is, vu, in_fu);
        return;
    }

    // Geometry: the vertex lies in the face's plane
    plane_t pl;
    fu_plane(pl, fu);
    const fastf_t s = plane_dist(pl, vpt(v));
    // Both bounds are strict: with a tolerance of 0.005 a vertex 0.004 from the plane passes and
    // one at exactly 0.005 does not. Being near the plane says nothing about fu's loops, so the 2D
    // routine takes over from here.
    if (s > -is->tol.dist && s < is->tol.dist) {
        nmg_isect_vert2p_face2p(is, vu, fu);
        return;
    }
    if (polysect()) zu_log("\tvu not on face (geometry)\n");
}

// Splits eu1 at hit_pt, puts the new vertexuse and its partner in fu2 on the lists, and returns
// the partner. The hit must lie more than the tolerance from both ends, which
// nmg_isect_wireedge3p_face3p makes sure of through its distance ranges before calling.
extern "C" struct vertexuse *nmg_break_3edge_at_plane(const point_t hit_pt, struct faceuse *fu2,
                                                      struct nmg_inter_struct *is,
                                                      struct edgeuse *eu1, struct zu_list *vlfree) {
    NMG_CK_INTER_STRUCT(is);
    NMG_CK_FACEUSE(fu2);
    NMG_CK_EDGEUSE(eu1);
    struct vertex *v1 = eu1->vu_p->v_p;
    struct vertex *v1mate = eu1->eumate_p->vu_p->v_p;
    const fastf_t *p1 = vpt(v1);
    const fastf_t *p1mate = vpt(v1mate);

    if (polysect()) {
        zu_log("nmg_break_3edge_at_plane() Splitting %g, %g, %g <-> %g, %g, %g\n", V3ARGS(p1),
               V3ARGS(p1mate));
        print_pnt("\tAt point of intersection", hit_pt);
    }

    // A hit at either end would split off an edge of no length, so it stops the run. Such hits are
    // for the caller to enlist without a break.
    if (zg_pnt3_pnt3_equal(hit_pt, p1, &is->tol))
        zu_bomb("nmg_break_3edge_at_plane() hit_pt equal to v1\n");
    if (zg_pnt3_pnt3_equal(hit_pt, p1mate, &is->tol))
        zu_bomb("nmg_break_3edge_at_plane() hit_pt equal to v1mate\n");

    // The edge must not turn back at the hit point
    vect_t a, b;
    // For an edge from (0,0,0) to (10,0,0), a hit at (4,0,0) gives two unit vectors (1,0,0) and a
    // dot product of 1. A hit at (12,0,0) makes the second one (-1,0,0), the product -1, and the
    // run stops.
    VSUB2(a, hit_pt, p1);
    VUNITIZE(a);
    VSUB2(b, p1mate, hit_pt);
    VUNITIZE(b);
    if (VDOT(a, b) < kCos45) zu_bomb("nmg_break_3edge_at_plane() eu1 changes direction?\n");

    // Four times the tolerance, used just to log hits that come close to an end. The squared
    // distance is recomputed along with it because point comparison works on squares: 0.005
    // becomes 0.02 and its square 0.0004.
    struct zn_tol wide = is->tol;
    wide.dist = 4.0 * is->tol.dist;
    wide.dist_sq = wide.dist * wide.dist;
    if (zg_pnt3_pnt3_equal(hit_pt, p1, &wide))
        zu_log("NOTICE: nmg_break_3edge_at_plane() hit_pt nearly equal to v1 %g*tol\n",
               zg_dist_pnt3_pnt3(hit_pt, p1) / is->tol.dist);
    if (zg_pnt3_pnt3_equal(hit_pt, p1mate, &wide))
        zu_log("NOTICE: nmg_break_3edge_at_plane() hit_pt nearly equal to v1mate %g*tol\n",
               zg_dist_pnt3_pnt3(hit_pt, p1mate) / is->tol.dist);

    struct vertexuse *vu1 = nullptr;
    struct vertexuse *vu2 = nullptr;
    // The whole model is searched, not just fu2, so that a vertex already at this point is used
    // again and no second one is made on top of it.
    struct vertex *v2 = nmg_find_pnt_in_model(nmg_find_model(&fu2->l.magic), hit_pt, &is->tol);
    if (v2) {
        if (polysect()) zu_log("re-using vertex v=%p from other shell\n", (void *)v2);
        // vu2 stays null on this path. The nmg_enlist_vu call at the end is then made without a
        // partner, and its return value is what the caller gets.
        struct edgeuse *eu1forw = nmg_ebreaker(v2, eu1, &is->tol);
        vu1 = eu1forw->vu_p;
    } else {
        const int cls = nmg_class_pnt_fu_except(hit_pt, fu2, nullptr, nullptr, nullptr, nullptr, 0,
                                                0, vlfree, &is->tol);
        struct edgeuse *eu1forw = nmg_ebreaker(nullptr, eu1, &is->tol);
        vu1 = eu1forw->vu_p;
        // A break without a given vertex makes one that has no coordinates. They must be set
        // before the log, the classification cases or the final listing read its point.
        nmg_vertex_gv(vu1->v_p, hit_pt);
        if (polysect()) {
            zu_log("Made new vertex vu=%p, v=%p\n", (void *)vu1, (void *)vu1->v_p);
            const fastf_t *q1 = vpt(eu1->vu_p->v_p);
            const fastf_t *q2 = vpt(eu1->eumate_p->vu_p->v_p);
            zu_log("After split eu1 %p= %g, %g, %g -> %g, %g, %g\n", (void *)eu1, V3ARGS(q1),
                   V3ARGS(q2));
            q1 = vpt(eu1forw->vu_p->v_p);
            q2 = vpt(eu1forw->eumate_p->vu_p->v_p);
            zu_log("\teu1forw %p = %g, %g, %g -> %g, %g, %g\n", (void *)eu1forw, V3ARGS(q1),
                   V3ARGS(q2));
        }
        switch (cls) {
            case NMG_CLASS_AinB:
            case NMG_CLASS_AoutB: {
                // Inside and outside are treated alike: fu2 gets a loop made of this lone vertex,
                // marked OT_BOOLPLACE, so that the vertex has a use in the face for the cutter to
                // work with. The loop's single child is that use, read from the head of its list.
                struct loopuse *plu = nmg_mlv(&fu2->l.magic, vu1->v_p, OT_BOOLPLACE);
                nmg_loop_a(plu->l_p, &is->tol);
                vu2 = reinterpret_cast<struct vertexuse *>(plu->down_hd.forw);
                NMG_CK_VERTEXUSE(vu2);
                if (polysect())
                    zu_log("Made vertexloop in other face. lu=%p vu=%p on v=%p\n", (void *)plu,
                           (void *)vu2, (void *)vu2->v_p);
                break;
            }
            case NMG_CLASS_AonBshared: {
                if (polysect()) zu_log("%%%%%% point is on loop boundary.  Break fu2 loop too?\n");
                // On the boundary a lone vertex loop would leave fu2's own edge unbroken at the
                // hit. The vertex is intersected with the face instead, and the use this yields is
                // looked up afterwards; finding none stops the run.
                nmg_isect_3vertex_3face(is, vu1, fu2);
                struct vertexuse *found = nmg_find_v_in_face(vu1->v_p, fu2);
                if (!found) zu_bomb("%%%%%% missed!\n");
                (void)nmg_enlist_vu(is, vu1, found, MAX_FASTF);
                return found;
            }
            default:
                zu_bomb(
                    "nmg_break_3edge_at_plane() bad classification return from "
                    "nmg_class_pnt_f()\n");
        }
    }

    if (polysect()) {
        const fastf_t *q1 = vpt(eu1->vu_p->v_p);
        const fastf_t *q2 = vpt(eu1->eumate_p->vu_p->v_p);
        zu_log("\tNow %g, %g, %g <-> %g, %g, %g\n", V3ARGS(q1), V3ARGS(q2));
        struct edgeuse *nxt = vu1->up.eu_p;
        q1 = vpt(nxt->vu_p->v_p);
        q2 = vpt(nxt->eumate_p->vu_p->v_p);
        zu_log("\tand %g, %g, %g <-> %g, %g, %g\n\n", V3ARGS(q1), V3ARGS(q2));
    }
    // Both lists get their use here, with MAX_FASTF standing for a distance not yet known.
    return nmg_enlist_vu(is, vu1, vu2, MAX_FASTF);
}

// Handles edges of faces as well as wire edges, in spite of the name. The result is 1 only when
// the edge lay in the plane and faces were cut; breaking the edge at a crossing still returns 0.
extern "C" int nmg_isect_wireedge3p_face3p(struct nmg_inter_struct *is, struct edgeuse *eu1,
                                           struct faceuse *fu2, struct zu_list *vlfree) {
    NMG_CK_INTER_STRUCT(is);
    NMG_CK_EDGEUSE(eu1);
    NMG_CK_FACEUSE(fu2);
    if (polysect())
        zu_log("nmg_isect_wireedge3p_face3p(, eu1=%p, fu2=%p) START\n", (void *)eu1, (void *)fu2);
    if (fu2->orientation != OT_SAME) zu_bomb("nmg_isect_wireedge3p_face3p() fu2 not OT_SAME\n");
    struct faceuse *fu1 = nmg_find_fu_of_eu(eu1);

    auto done = [&](int ret) {
        if (polysect())
            zu_log("nmg_isect_wireedge3p_face3p(, eu1=%p, fu2=%p) ret=%d END\n", (void *)eu1,
                   (void *)fu2, ret);
        return ret;
    };

    // The edge's line
    point_t start, end;
    VMOVE(start, vpt(eu1->vu_p->v_p));
    VMOVE(end, vpt(eu1->eumate_p->vu_p->v_p));
    vect_t edge_vect;
    VSUB2(edge_vect, end, start);
    const fastf_t edge_len = MAGNITUDE(edge_vect);

    // An edge that does not run along the state's line replaces it
    const fastf_t cos_off = std::fabs(std::fabs(VDOT(edge_vect, is->dir)) / edge_len - 1.0);
    // The quotient is the cosine between edge and line, whatever its sign: parallel or opposed
    // directions give an offset of 0 and perpendicular ones 1. The limit of 0.01 allows about 8
    // degrees. The negated comparison also catches the NaN of a zero-length edge, and the zero
    // direction in a fresh record from nmg_crackshells gives 1 and is replaced.
    if (!(cos_off < 0.01)) {
        if (polysect()) {
            zu_log("HACK HACK cough cough.  Resetting is->pt, is->dir\n");
            print_pnt("old is->pt ", is->pt);
            print_pnt("old is->dir", is->dir);
        }
        // This changes the caller's record for good, so the later distance-to-line tests, here and
        // for following edges, measure against the new line.
        VMOVE(is->pt, start);
        VMOVE(is->dir, edge_vect);
        VUNITIZE(is->dir);
        if (polysect()) {
            print_pnt("new is->pt ", is->pt);
            print_pnt("new is->dir", is->dir);
        }
    }

    plane_t pl;
    fu_plane(pl, fu2);
    if (polysect()) {
        zu_log("Testing (%g, %g, %g) -> (%g, %g, %g) dir=(%g, %g, %g)\n", V3ARGS(start),
               V3ARGS(end), V3ARGS(edge_vect));
        zu_log("%s %gx + %gy + %gz = %g\n", "\t", pl[0], pl[1], pl[2], pl[3]);
    }

    fastf_t t = 0.0;
    // The direction is the full edge vector and not a unit one, so t is a fraction of the edge.
    // From z = 2 to z = -6 against the plane z = 0, t is 0.25, and with a length of 8 the distance
    // along the edge is 2.
    const int status = zg_isect_line3_plane(&t, start, edge_vect, pl, &is->tol);
    if (polysect()) {
        if (status < 0)
            zu_log("\tMiss. Boring status of zg_isect_line3_plane: %d\n", status);
        else
            zu_log("\tHit. zg_isect_line3_plane=%d, dist=%g (%e)\n", status, t, t);
    }

    // The edge lies in the plane
    if (status == 0) return done(isect_edge2p_face2p(is, eu1, fu2, fu1, vlfree));

    struct vertexuse *vu1_final = nullptr;
    struct vertexuse *vu2_final = nullptr;
    struct vertexuse *in_fu = nmg_find_v_in_face(eu1->vu_p->v_p, fu2);
    // Shared topology is asked before the status is looked at: a start vertex already used in fu2
    // is the meeting point even where the computed hit would be a miss or fall slightly elsewhere.
    if (in_fu) {
        vu1_final = eu1->vu_p;
        vu2_final = in_fu;
        if (polysect())
            zu_log(
                "\tEdge start vertex lies on other face (topology).\n\tAdding vu1_final=%p "
                "(v=%p), vu2_final=%p (v=%p)\n",
                (void *)vu1_final, (void *)vu1_final->v_p, (void *)vu2_final,
                (void *)vu2_final->v_p);
        list_pair(is, vu1_final, vu2_final);
    } else if (status < 0) {
        // A negative status means the line misses the plane. A start point within tolerance of
        // that plane contradicts this, so the run stops rather than drop a contact.
        const fastf_t s = plane_dist(pl, start);
        if (s > -is->tol.dist && s < is->tol.dist)
            zu_bomb(
                "nmg_isect_wireedge3p_face3p: Edge start vertex lies on other face (geometry)\n");
        return done(0);
    } else {
        // Turns the fraction into a length that can be compared with the tolerance. For an edge of
        // 8 and a tolerance of 0.005, hits from -0.005 to 8.005 are kept: below 0.005 counts as
        // the start, below 7.995 breaks the edge, and the rest is the end.
        const fastf_t dist = edge_len * t;
        if (polysect())
            zu_log("\tedge_len=%g, dist=%g, dist_to_plane=%g\n", edge_len, dist,
                   plane_dist(pl, start));
        if (dist < -is->tol.dist) {
            if (polysect()) zu_log("\tplane behind first point\n");
            return done(0);
        }
        if (dist > edge_len + is->tol.dist) {
            if (polysect()) zu_log("\tplane beyond second point\n");
            return done(0);
        }

        point_t hit_pt;
        VJOIN1(hit_pt, start, t, edge_vect);
        // A hit away from the line is only logged at this point; the check at the end of the
        // method decides whether it is too far.
        const fastf_t off = zg_dist_line3_pnt3(is->pt, is->dir, hit_pt);
        if (off > is->tol.dist)
            zu_log(
                "WARNING nmg_isect_wireedge3p_face3p() hit_pt off f/f line %g*tol (%e, tol=%e)\n",
                off / is->tol.dist, off, is->tol.dist);

        if (dist < is->tol.dist) {
            if (polysect()) zu_log("\tedge starts at plane intersect\n");
            vu1_final = eu1->vu_p;
            // Passing no partner leaves it to nmg_enlist_vu to supply the use in the other face,
            // which must come back with the same vertex.
            vu2_final = nmg_enlist_vu(is, vu1_final, nullptr, MAX_FASTF);
        } else if (dist < edge_len - is->tol.dist) {
            vu2_final = nmg_break_3edge_at_plane(hit_pt, fu2, is, eu1, vlfree);
            // A broken loop edge ends at the hit; a broken wire edge is left running from it
            vu1_final = eu1->vu_p->v_p == vu2_final->v_p ? eu1->vu_p : end_vu(eu1);
        } else {
            if (polysect()) zu_log("\tedge ends at plane intersect\n");
            vu1_final = end_vu(eu1);
            // The use taken for the end of the edge must sit on the same vertex as the mate's
            // start. If it does not, the loop is not continuous and the listed vertex would be the
            // wrong one.
            if (vu1_final->v_p != eu1->eumate_p->vu_p->v_p)
                zu_bomb("nmg_isect_wireedge3p_face3p: discontinuous eu loop\n");
            vu2_final = nmg_enlist_vu(is, vu1_final, nullptr, MAX_FASTF);
        }
    }

    // Both uses must be of one vertex, lying on the line
    NMG_CK_VERTEXUSE(vu1_final);
    NMG_CK_VERTEXUSE(vu2_final);
    if (vu1_final->v_p != vu2_final->v_p)
        zu_bomb("nmg_isect_wireedge3p_face3p() vertex mismatch\n");
    const fastf_t *coord = vpt(vu1_final->v_p);
    const fastf_t e = zg_dist_line3_pnt3(is->pt, is->dir, coord);
    // Three grades of error: up to the tolerance passes silently, up to 100 times the tolerance is
    // logged, and beyond that the run stops. With 0.005, an offset of 0.3 is logged and 0.6 is
    // fatal.
    if (e > 100.0 * is->tol.dist) {
        zu_log(
            "ERROR nmg_isect_wireedge3p_face3p() vu1=%p point off line by %g > 100*dist_tol (%g)\n",
            (void *)vu1_final, e, 100.0 * is->tol.dist);
        print_pnt("is->pt|", is->pt);
        print_pnt("is->dir", is->dir);
        print_pnt(" coord ", coord);
        zu_bomb("nmg_isect_wireedge3p_face3p()\n");
    }
    if (e > is->tol.dist)
        zu_log("WARNING nmg_isect_wireedge3p_face3p() vu1=%p pt off line %g*tol (%e, tol=%e)\n",
               (void *)vu1_final, e / is->tol.dist, e, is->tol.dist);
    return done(0);
}
