// Offsetting the faces of a shell along their normals with the vertices solved anew, hollowing a
// solid into a wall of given thickness, and tidying an offset shell: faces cut where they pass
// through each other, loops repaired, and only the pieces that face the right way kept.
#include <topomesh/nmg.h>
#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_close.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_fix.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_offset.h>
#include <topomesh/nmg_pr.h>
#include <topomesh/nmg_shell.h>
#include <topomesh/nmg_tab.h>
#include <topomesh/nmg_vsolve.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <cmath>
#include <vector>

namespace {

bool basic_debug() {
    return (nmg_debug & NMG_DEBUG_BASIC) != 0;
}

std::vector<struct shell *> shells_of(struct nmgregion *r) {
    std::vector<struct shell *> out;
    struct shell *s;
    ZU_LIST_FOR(s, shell, &r->s_hd) out.push_back(s);
    return out;
}

// A new region of s's model holding s alone (decomposed into its pieces): the region's initial
// shell is killed and its box computed.
struct nmgregion *isolate_in_region(struct shell *s, struct zu_list *vlfree,
                                    const struct zn_tol *tol) {
    struct model *m = s->r_p->m_p;
    struct nmgregion *tmp_r = nmg_mrsv(m);
    struct shell *initial = (struct shell *)tmp_r->s_hd.forw;
    nmg_mv_shell_to_region(s, tmp_r);
    nmg_decompose_shell(s, vlfree, tol);
    nmg_ks(initial);
    nmg_region_a(tmp_r, tol);
    return tmp_r;
}

// Adds to the distance of every plane geometry of s's faces once: add_flipped for a face whose
// plane is its geometry's reversed, add_unflipped otherwise. flags is indexed by record index.
void shift_planes(struct shell *s, fastf_t add_unflipped, fastf_t add_flipped, int64_t *flags) {
    struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        struct face *f = fu->f_p;
        if (!f->g.magic_p || *f->g.magic_p != NMG_FACE_G_PLANE_MAGIC) continue;
        struct face_g_plane *fg = f->g.plane_p;
        if (flags[fg->index]) continue;
        flags[fg->index] = 1;
        fg->N[3] += f->flip ? add_flipped : add_unflipped;
    }
}

// Refits the plane of every OT_SAME face of s from its first OT_SAME edge loop of positive area;
// false when a face has none.
bool refit_planes(struct shell *s) {
    struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        if (fu->orientation != OT_SAME) continue;
        bool done = false;
        struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC || lu->orientation != OT_SAME) continue;
            plane_t pl;
            if (nmg_loop_plane_area(lu, pl) > 0.0) {
                nmg_face_g(fu, pl);
                done = true;
                break;
            }
        }
        if (!done) {
            zu_log("nmg_extrude_shell: Cannot recalculate plane for face:\n");
            nmg_pr_fu_briefly(fu, "");
            return false;
        }
    }
    return true;
}

// The use of an edgeuse's start vertex in another edgeuse of the same loopuse, or null.
struct vertexuse *loop_revisit(const struct loopuse *lu) {
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        const struct vertexuse *vu;
        ZU_LIST_FOR(vu, vertexuse, &eu->vu_p->v_p->vu_hd) {
            if (vu == eu->vu_p || *vu->up.magic_p != NMG_EDGEUSE_MAGIC) continue;
            if (vu->up.eu_p->up.lu_p == lu) return eu->vu_p;
        }
    }
    return nullptr;
}

// Splits every loop of s's OT_SAME faces that visits a vertex twice into loops that do not.
void split_touching_loops(struct shell *s) {
    struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        if (fu->orientation != OT_SAME) continue;
        std::vector<struct loopuse *> work;
        struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) work.push_back(lu);
        while (!work.empty()) {
            lu = work.back();
            work.pop_back();
            if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) continue;
            for (struct vertexuse *vu = loop_revisit(lu); vu; vu = loop_revisit(lu)) {
                const int orient = lu->orientation;
                struct loopuse *new_lu = nmg_split_lu_at_vu(lu, vu);
                if (!new_lu) break;
                lu->orientation = lu->lumate_p->orientation = orient;
                new_lu->orientation = new_lu->lumate_p->orientation = orient;
                // The piece split off may itself still touch itself
                work.push_back(new_lu);
            }
        }
    }
}

// True when s is to be dropped by the clean-up: bad normals, or not of the kind asked for.
bool unwanted(const struct shell *s, int is_void, const struct zn_tol *tol) {
    if (nmg_bad_face_normals(s, tol)) return true;
    return is_void != -1 && nmg_shell_is_void(s) != is_void;
}

}  // namespace

struct shell *nmg_extrude_cleanup(struct shell *in_shell, int is_void, struct zu_list *vlfree,
                                  const struct zn_tol *tol) {
    NMG_CK_SHELL(in_shell);
    NMG_CK_TOL(tol);
    if (basic_debug()) zu_log("nmg_extrude_cleanup(in_shell=%p)\n", (void *)in_shell);
    struct model *m = nmg_find_model(&in_shell->l.magic);

    nmg_isect_shell_self(in_shell, vlfree, tol);
    nmg_fix_overlapping_loops(in_shell, vlfree, tol);
    split_touching_loops(in_shell);
    nmg_rebound(m, tol);

    struct nmgregion *old_r = in_shell->r_p;
    struct nmgregion *tmp_r = nmg_mrsv(m);
    struct shell *initial = (struct shell *)tmp_r->s_hd.forw;
    nmg_mv_shell_to_region(in_shell, tmp_r);
    if (nmg_ks(initial)) zu_bomb("nmg_extrude_shell: Nothing got moved to new region\n");

    struct shell *result = nullptr;
    if (nmg_decompose_shell(in_shell, vlfree, tol) > 1) {
        for (struct shell *piece : shells_of(tmp_r)) {
            if (!unwanted(piece, is_void, tol)) continue;
            if (nmg_ks(piece)) {
                nmg_kr(tmp_r);
                return nullptr;
            }
        }
        std::vector<struct shell *> kept = shells_of(tmp_r);
        result = kept[0];
        for (size_t i = 1; i < kept.size(); i++) nmg_js(result, kept[i], vlfree, tol);
        nmg_mv_shell_to_region(result, old_r);
        if (!ZU_LIST_IS_EMPTY(&tmp_r->s_hd))
            zu_log("nmg_extrude_cleanup: temporary nmgregion not empty!!\n");
    } else if (unwanted(in_shell, is_void, tol)) {
        nmg_ks(in_shell);
    } else {
        nmg_mv_shell_to_region(in_shell, old_r);
        result = in_shell;
    }
    nmg_kr(tmp_r);
    return result;
}

struct shell *nmg_extrude_shell(struct shell *s, fastf_t dist, int normal_ward, int approximate,
                                struct zu_list *vlfree, const struct zn_tol *tol) {
    NMG_CK_SHELL(s);
    NMG_CK_TOL(tol);
    if (dist > -tol->dist && dist < tol->dist) {
        zu_log("nmg_extrude_shell: Cannot extrude a distance less than tolerance distance\n");
        return s;
    }
    const fastf_t D = std::fabs(dist);
    if (dist < 0.0) normal_ward = !normal_ward;

    struct nmgregion *home = s->r_p;
    struct model *m = home->m_p;
    struct nmgregion *tmp_r = isolate_in_region(s, vlfree, tol);
    struct zu_ptbl shells;
    zu_ptbl_init(&shells, 64, " &shells ");
    for (struct shell *piece : shells_of(tmp_r)) zu_ptbl_ins(&shells, piece);

    bool failed = false;
    for (int64_t i = 0; i < shells.count && !failed; i++) {
        struct shell *piece = (struct shell *)ZU_PTBL_GET(&shells, i);
        const int piece_void = nmg_shell_is_void(piece);

        // Move each plane once: with normal_ward at 1 every face moves out by D
        int64_t *flags =
            (int64_t *)zu_calloc((size_t)m->maxindex, sizeof(int64_t), "nmg_extrude_shell flags");
        const fastf_t unflipped = normal_ward ? D : -D;
        shift_planes(piece, unflipped, -unflipped, flags);
        zu_free(flags, "nmg_extrude_shell: flags");

        struct zu_ptbl verts;
        nmg_vertex_tabulate(&verts, &piece->l.magic, vlfree);
        for (int64_t k = 0; k < verts.count && !failed; k++) {
            struct vertex *v = (struct vertex *)ZU_PTBL_GET(&verts, k);
            const fastf_t *p = v->vg_p->coord;
            const point_t was = {p[0], p[1], p[2]};
            if (nmg_in_vert(v, approximate, vlfree, tol)) {
                zu_log("nmg_extrude_shell: Failed to calculate new vertex at v=%p was (%f %f %f)\n",
                       (void *)v, was[0], was[1], was[2]);
                failed = true;
            }
        }
        zu_ptbl_free(&verts);
        if (failed) break;
        if (approximate && !refit_planes(piece)) {
            failed = true;
            break;
        }

        nmg_region_a(tmp_r, tol);
        nmg_extrude_cleanup(piece, piece_void, vlfree, tol);
    }
    zu_ptbl_free(&shells);

    // Whatever is left goes home as one shell
    struct shell *result = nullptr;
    std::vector<struct shell *> left = shells_of(tmp_r);
    if (!left.empty()) {
        result = left[0];
        for (size_t i = 1; i < left.size(); i++) nmg_js(result, left[i], vlfree, tol);
        nmg_mv_shell_to_region(result, home);
    }
    nmg_kr(tmp_r);
    return failed ? nullptr : result;
}

void nmg_hollow_shell(struct shell *s, fastf_t thick, int approximate, struct zu_list *vlfree,
                      const struct zn_tol *tol) {
    NMG_CK_SHELL(s);
    NMG_CK_TOL(tol);
    if (basic_debug()) zu_log("nmg_extrude_shell(s=%p, thick=%f)\n", (void *)s, thick);
    if (thick < 0.0) {
        zu_log("nmg_extrude_shell: thickness less than zero not allowed");
        return;
    }
    if (thick < tol->dist) {
        zu_log("nmg_extrude_shell: thickness less than tolerance not allowed");
        return;
    }

    struct nmgregion *home = s->r_p;
    struct model *m = home->m_p;
    struct nmgregion *tmp_r = isolate_in_region(s, vlfree, tol);
    struct zu_ptbl shells;
    zu_ptbl_init(&shells, 64, " &shells ");
    for (struct shell *piece : shells_of(tmp_r)) zu_ptbl_ins(&shells, piece);
    if (shells.count == 0) {
        zu_ptbl_free(&shells);
        nmg_mv_shell_to_region(s, home);
        nmg_kr(tmp_r);
        return;
    }

    for (int64_t i = 0; i < shells.count; i++) {
        struct shell *outer = (struct shell *)ZU_PTBL_GET(&shells, i);
        void **copy_tbl = nullptr;
        struct shell *inner = nmg_dup_shell(outer, &copy_tbl, vlfree, tol);

        // Each face of the copy moves inwards by the thickness, then the copy is turned over
        int64_t *flags =
            (int64_t *)zu_calloc((size_t)m->maxindex, sizeof(int64_t), "nmg_extrude_shell flags");
        shift_planes(inner, -thick, thick, flags);
        nmg_invert_shell(inner);
        const int inner_void = nmg_shell_is_void(inner);

        // Solve each copied vertex once
        struct faceuse *fu;
        ZU_LIST_FOR(fu, faceuse, &outer->fu_hd) {
            if (fu->orientation != OT_SAME) continue;
            struct loopuse *lu;
            ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
                if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) continue;
                struct edgeuse *eu;
                ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                    struct vertex *new_v = (struct vertex *)copy_tbl[eu->vu_p->v_p->index];
                    NMG_CK_VERTEX(new_v);
                    if (flags[new_v->index]) continue;
                    flags[new_v->index] = 1;
                    if (nmg_in_vert(new_v, approximate, vlfree, tol))
                        zu_bomb("Failed to get a new point from nmg_inside_vert\n");
                }
            }
        }
        nmg_region_a(inner->r_p, tol);
        nmg_vregion(&m->r_hd, m);

        if (nmg_check_closed_shell(outer, tol) == 1) {
            if (nmg_check_closed_shell(inner, tol) == 1) {
                nmg_open_shells_connect(outer, inner, copy_tbl, vlfree, tol);
            } else {
                zu_log("nmg_extrude_shell: inside shell is closed, outer isn't!!\n");
                nmg_shell_coplanar_face_merge(inner, tol, 0, vlfree);
                nmg_simplify_shell(inner, vlfree);
                nmg_js(outer, inner, vlfree, tol);
            }
        } else {
            inner = nmg_extrude_cleanup(inner, inner_void, vlfree, tol);
            if (inner) {
                if (nmg_check_closed_shell(inner, tol) == 1) {
                    zu_log(
                        "nmg_extrude_shell: inside shell is not closed, calling nmg_close_shell\n");
                    nmg_close_shell(inner, vlfree, tol);
                }
                nmg_shell_coplanar_face_merge(inner, tol, 0, vlfree);
                nmg_simplify_shell(inner, vlfree);
                nmg_js(outer, inner, vlfree, tol);
            }
        }
        nmg_region_a(outer->r_p, tol);
        zu_free(flags, "nmg_extrude_shell: flags");
        zu_free(copy_tbl, "nmg_extrude_shell: copy_tbl");
    }
    zu_ptbl_free(&shells);

    // Everything in the temporary region goes back as s
    for (struct shell *piece : shells_of(tmp_r)) {
        if (piece != s) nmg_js(s, piece, vlfree, tol);
    }
    nmg_mv_shell_to_region(s, home);
    nmg_kr(tmp_r);
}
