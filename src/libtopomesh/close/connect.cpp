// Connecting two open shells: for each border edge of the destination, the chain of border edges
// of the source that corresponds to it (through the copy table), a strip of faces between the
// two, the new border edges split and joined, and the source merged into the destination.
#include <topomesh/nmg.h>
#include <topomesh/nmg_close.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_pr.h>
#include <topomesh/nmg_radial.h>
#include <topomesh/nmg_shell.h>
#include <topomesh/nmg_split.h>
#include <zg/plane.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <vector>

#include "core/clean_private.h"

using namespace nmg_clean;

namespace {

// Most vertices one strip face may hold.
constexpr size_t kMaxFaceVerts = 19;

// One border edge of the destination and the source vertices that correspond to its ends.
struct dangle {
    // The two ends follow the direction of the edgeuse in the OT_SAME faceuse, so va is where that
    // use starts and vb where its mate starts.
    struct vertex *va;
    struct vertex *vb;
    struct vertex *va_src;
    struct vertex *vb_src;
    struct zu_ptbl bad_verts;  // source vertices the connecting path must not pass through
    // Starts at 0 from zu_calloc and takes the result of nmg_make_connect_faces. It stays 0 when
    // no path is found, so such an edge is not split or joined later.
    int needs_edge_breaking;
};

// An edge with one pair of uses has no other face around it, so the radial partner of a use is its
// own mate. Gluing a second face to the edge makes this false, which is why borders change while
// strips are being built.
bool is_border(const struct edgeuse *eu) {
    return eu->radial_p == eu->eumate_p;
}

// The vertex must have a point: vg_p is followed without a test.
fastf_t *coord(const struct vertex *v) {
    return v->vg_p->coord;
}

// The edgeuse a vertexuse starts, or NULL when it belongs to a loop or shell.
struct edgeuse *eu_of(const struct vertexuse *vu) {
    // The parent is a union, so its magic word has to be read before eu_p can be used as an
    // edgeuse.
    if (!vu->up.magic_p || *vu->up.magic_p != NMG_EDGEUSE_MAGIC) return nullptr;
    return vu->up.eu_p;
}

// The source vertex that the copy table holds for v (fatal when it is not a vertex).
struct vertex *copy_of(void **copy_tbl, const struct vertex *v) {
    struct vertex *cv = (struct vertex *)copy_tbl[v->index];
    NMG_CK_VERTEX(cv);
    return cv;
}

bool in_tbl(const struct zu_ptbl *tbl, const void *p) {
    return zu_ptbl_locate(tbl, p) >= 0;
}

// The source copies of the far ends of the other border edges at v (except `skip` and edges
// ending at `other_end`).
void add_bad_verts(struct zu_ptbl *bad, void **copy_tbl, const struct vertex *v,
                   const struct edgeuse *skip, const struct vertex *other_end) {
    // These neighbours keep a path from running the long way round an opening. With a square
    // border A-B-C-D and the edge A-B, the neighbour at A is D and the one at B is C. Their copies
    // D' and C' are barred, so the search from A' to B' cannot return A'-D'-C'-B'.
    const struct vertexuse *vu;
    ZU_LIST_FOR(vu, vertexuse, &v->vu_hd) {
        const struct edgeuse *eu2 = eu_of(vu);
        if (!eu2 || eu2 == skip || !is_border(eu2)) continue;
        const struct vertex *far = end_of(eu2);
        // A second border edge between the same two vertices must not bar the copy of the other
        // end, since that is the goal of the search.
        if (far == other_end) continue;
        struct vertex *cv = (struct vertex *)copy_tbl[far->index];
        // Unlike copy_of, a null entry is tolerated here: a neighbour with no copy has nothing to
        // bar.
        if (cv) {
            NMG_CK_VERTEX(cv);
            zu_ptbl_ins_unique(bad, cv);
        }
    }
}

// Fills dangles with heap records. nmg_open_shells_connect frees the table inside each record
// after its path search, and the record itself in its last pass over the list.
void collect_dangles(struct zu_ptbl *dangles, const struct shell *dst, void **copy_tbl) {
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &dst->fu_hd) {
        NMG_CK_FACEUSE(fu);
        // Both uses of a face are in the list. Taking one side records a border edge once and
        // gives its ends a consistent direction.
        if (fu->orientation != OT_SAME) continue;
        const struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            NMG_CK_LOOPUSE(lu);
            if (!is_edge_loop(lu)) continue;
            const struct edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                NMG_CK_EDGEUSE(eu);
                if (!is_border(eu)) continue;
                struct dangle *dang = (struct dangle *)zu_calloc(1, sizeof(struct dangle),
                                                                 "nmg_open_shells_connect: dang");
                dang->va = start_of(eu);
                dang->vb = end_of(eu);
                dang->va_src = copy_of(copy_tbl, dang->va);
                dang->vb_src = copy_of(copy_tbl, dang->vb);
                zu_ptbl_init(&dang->bad_verts, 64, " &dang->bad_verts ");
                add_bad_verts(&dang->bad_verts, copy_tbl, dang->va, eu, dang->vb);
                // The use to skip must start at the vertex being walked, so at vb it is the mate
                // rather than eu.
                add_bad_verts(&dang->bad_verts, copy_tbl, dang->vb, eu->eumate_p, dang->va);
                zu_ptbl_ins(dangles, dang);
            }
        }
    }
}

void log_checking(const struct edgeuse *eu) {
    const struct vertex *a = start_of(eu), *b = end_of(eu);
    zu_log("\tchecking eu %p: %p (%f %f %f)\n\t\tto %p (%f %f %f)\n", (const void *)eu,
           (const void *)a, coord(a)[X], coord(a)[Y], coord(a)[Z], (const void *)b, coord(b)[X],
           coord(b)[Y], coord(b)[Z]);
}

// The chain of source border vertices from vpa to vpb into verts; empty when there is none.
void nmg_find_path(struct vertex *vpa, struct vertex *vpb, struct zu_ptbl *bad_verts,
                   const struct shell *s, struct zu_ptbl *verts) {
    const bool dbg = basic_debug();
    if (dbg) {
        zu_log("nmg_find_path(vpa=%p (%f %f %f), vpb=%p (%f %f %f)\n", (void *)vpa, coord(vpa)[X],
               coord(vpa)[Y], coord(vpa)[Z], (void *)vpb, coord(vpb)[X], coord(vpb)[Y],
               coord(vpb)[Z]);
        zu_log("\t%zu vertices to avoid\n", (size_t)bad_verts->count);
        for (int64_t i = 0; i < bad_verts->count; i++) {
            const struct vertex *bv = (const struct vertex *)ZU_PTBL_GET(bad_verts, i);
            zu_log("\t%p (%f %f %f)\n", (const void *)bv, coord(bv)[X], coord(bv)[Y], coord(bv)[Z]);
        }
    }

    // The start goes in first because nmg_follow_free_edges_to_vertex adds just the vertices after
    // it and looks in verts to detect loops.
    zu_ptbl_ins(verts, vpa);
    const struct vertexuse *vu;
    ZU_LIST_FOR(vu, vertexuse, &vpa->vu_hd) {
        const struct edgeuse *eu = eu_of(vu);
        if (!eu || nmg_find_s_of_eu(eu) != s) continue;
        if (dbg) log_checking(eu);
        const struct vertex *far = end_of(eu);
        // This test comes before the bad-vertex and border tests, so an edge leading straight to
        // vpb is accepted even when it is not a border. The path is then just the two ends.
        if (far == vpb) {
            if (dbg) zu_log("\t\tfound goal!!\n");
            zu_ptbl_ins(verts, vpb);
            return;
        }
        if (in_tbl(bad_verts, far)) {
            if (dbg) zu_log("\t\tOne of the bad vertices!!\n");
            continue;
        }
        if (!is_border(eu)) {
            if (dbg) zu_log("\t\tback the way we came!\n");
            continue;
        }
        if (dbg) zu_log("\tCall follow edges\n");
        // Set to 1 when the goal is reached and to -1 when the branch is a dead end. It must start
        // at 0 for each new branch.
        int found = 0;
        nmg_follow_free_edges_to_vertex(vpa, vpb, bad_verts, s, eu, verts, &found);
        if (found == 1) return;
        // Each attempt starts again from a table holding vpa alone, so nothing of a failed branch
        // can end up in the next path.
        zu_ptbl_reset(verts);
        zu_ptbl_ins(verts, vpa);
    }
    // Dropping vpa as well leaves a count of 0, which the caller's test for fewer than two
    // vertices takes as no path.
    zu_ptbl_reset(verts);
}

// One strip face through vs in dst, with its plane and box, glued to dst's border edges.
void make_strip_face(struct shell *dst, const std::vector<struct vertex *> &vs,
                     const struct zn_tol *tol) {
    if (basic_debug()) {
        zu_log("make face:\n");
        for (const struct vertex *v : vs)
            zu_log("\t%p (%f %f %f)\n", (const void *)v, coord(v)[X], coord(v)[Y], coord(v)[Z]);
    }
    std::vector<struct vertex *> verts = vs;
    struct faceuse *fu = nmg_cface(dst, verts.data(), (int)verts.size());
    struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
    NMG_CK_LOOPUSE(lu);
    plane_t pl;
    // An area of zero or less means the loop gives no usable plane. The new face is removed before
    // zu_bomb, so that it does not stay in dst if the process recovers from the bomb.
    if (nmg_loop_plane_area(lu, pl) <= 0.0) {
        zu_log("Bad lu:\n");
        nmg_pr_lu_briefly(lu, " ");
        nmg_kfu(fu);
        zu_bomb("nmg_make_connect_faces: Failed to calculate plane eqn\n");
    }
    nmg_face_g(fu, pl);
    nmg_loop_a(lu->l_p, tol);
    nmg_face_bb(fu->f_p, tol);
    // Gluing right away turns the edges shared with earlier faces into inner edges, while those
    // still unmatched stay borders for later faces to meet.
    nmg_glue_face_in_shell(fu, dst, tol);
}

// Testing the first two vertices and the last is enough, because the caller adds a vertex only
// while the previous ones are collinear. The newest is therefore the only one that can leave the
// line.
bool collinear(const std::vector<struct vertex *> &cand, const struct zn_tol *tol) {
    return zg_3pnts_collinear(coord(cand[0]), coord(cand[1]), coord(cand.back()), tol) != 0;
}

// The square is enough for comparing two distances and saves the root.
fastf_t dist_sq(const struct vertex *a, const struct vertex *b) {
    const fastf_t *p = coord(a), *q = coord(b);
    const fastf_t dx = p[X] - q[X], dy = p[Y] - q[Y], dz = p[Z] - q[Z];
    return dx * dx + dy * dy + dz * dz;
}

// The fan of faces from va and then from vb over the path; returns 1 when the last candidate
// ended on collinear vertices (no face could close it), else 0.
int nmg_make_connect_faces(struct shell *dst, struct vertex *va, struct vertex *vb,
                           const struct zu_ptbl *path, const struct zn_tol *tol) {
    if (basic_debug()) {
        zu_log("nmg_make_connect_faces(dst=%p, vpa=%p (%f %f %f), vpb=%p (%f %f %f)\n", (void *)dst,
               (void *)va, coord(va)[X], coord(va)[Y], coord(va)[Z], (void *)vb, coord(vb)[X],
               coord(vb)[Y], coord(vb)[Z]);
        for (int64_t i = 0; i < path->count; i++) {
            const struct vertex *v = (const struct vertex *)ZU_PTBL_GET(path, i);
            zu_log("\t%p (%f %f %f)\n", (const void *)v, coord(v)[X], coord(v)[Y], coord(v)[Z]);
        }
    }
    // The path must hold at least two vertices, since p(0) and p(1) are read without a test. The
    // caller checks this.
    const size_t n = (size_t)path->count;
    auto p = [path](size_t i) { return (struct vertex *)ZU_PTBL_GET(path, i); };

    // Take va (0,0,0), vb (1,0,0) and the path (0,1,0), (1,1,0). The first triangle is va, p0, p1.
    // The squared distance from p1 is 1 to vb and 2 to va, so the fan moves to vb and the second
    // triangle is vb, va, p1. The path is used up, the loop ends and the result is 0.
    std::vector<struct vertex *> cand = {va, p(0), p(1)};
    size_t next = 2;
    bool at_va = true;
    bool ends_collinear = false;
    for (;;) {
        // Three collinear points span no plane, so the candidate grows along the path until a
        // vertex leaves the line, the size limit is reached or the path runs out.
        while (collinear(cand, tol) && cand.size() < kMaxFaceVerts && next < n)
            cand.push_back(p(next++));
        // Overwritten on each pass, so a collinear candidate in the middle of the fan does not
        // show in the result; only the last one counts.
        ends_collinear = collinear(cand, tol);
        if (!ends_collinear) make_strip_face(dst, cand, tol);

        // The face shares its closing edge (last vertex to fan vertex) with the next one.
        struct vertex *last = cand.back();
        // The fan moves to vb once the last vertex is at least as near to it as to va; a tie moves
        // it too. The candidate made here carries the edge from vb to va, which meets the
        // destination's border edge. Clearing at_va makes the move happen once.
        if (at_va && dist_sq(vb, last) <= dist_sq(va, last)) {
            cand = {vb, va, last};
            at_va = false;
            continue;
        }
        if (next < n) {
            cand = {cand[0], last, p(next++)};
            continue;
        }
        // The path ran out while the fan was still at va, so the candidate holding the destination
        // edge has yet to be tried.
        if (at_va) {
            cand = {vb, va, last};
            at_va = false;
            continue;
        }
        break;
    }
    return ends_collinear ? 1 : 0;
}

// Splits the border edge between a and b at every one of the vertices lying inside it.
void break_border_edge(struct vertex *a, struct vertex *b, struct vertex *const four[4],
                       const struct zn_tol *tol) {
    struct edgeuse *eu = nmg_findeu(a, b, nullptr, nullptr, 1);
    if (!eu) return;
    // Holds the parts the edge has been cut into so far. With a at 0, b at 3 and vertices at 1 and
    // 2, the first cut gives 0-1 and 1-3; vertex 2 is then tried on both and cuts the second.
    std::vector<struct edgeuse *> pieces = {eu};
    for (int k = 0; k < 4; k++) {
        struct vertex *v = four[k];
        if (v == a || v == b || !v->vg_p) continue;
        for (size_t i = 0; i < pieces.size(); i++) {
            struct edgeuse *piece = pieces[i];
            fastf_t dist;
            point_t pca;
            if (start_of(piece) == v || end_of(piece) == v) continue;
            // Only a result of 0 counts as lying inside the piece within tolerance; other results,
            // such as being close to an end, leave the piece whole.
            if (zg_dist_pnt3_lseg3(&dist, pca, coord(start_of(piece)), coord(end_of(piece)),
                                   coord(v), tol) != 0)
                continue;
            pieces.push_back(nmg_esplit(v, piece, 1));
            break;
        }
    }
}

// The use of e that lies in an OT_SAME faceuse, else eu itself.
struct edgeuse *same_side_use(struct edgeuse *eu) {
    const struct faceuse *fu = nmg_find_fu_of_eu(eu);
    if (fu && fu->orientation != OT_SAME) return eu->eumate_p;
    return eu;
}

// Joins two distinct border edges between a and b; false when there are not two.
bool join_pair(struct vertex *a, struct vertex *b) {
    struct edgeuse *first = nullptr;
    const struct vertexuse *vu;
    ZU_LIST_FOR(vu, vertexuse, &a->vu_hd) {
        struct edgeuse *eu = eu_of(vu);
        if (!eu || end_of(eu) != b || !is_border(eu)) continue;
        if (!first) {
            first = eu;
        } else if (eu->e_p != first->e_p) {
            // Returns straight after the join, since the uses just examined have changed. The
            // caller calls again until no pair is left.
            nmg_je(same_side_use(first), same_side_use(eu));
            return true;
        }
    }
    return false;
}

// Splitting comes first for all six pairs of the four vertices, because two edges can be joined
// only when they run between the same two vertices. Pairs that are one and the same vertex are
// skipped.
void break_and_join(struct dangle *dang, const struct zn_tol *tol) {
    struct vertex *const four[4] = {dang->va, dang->vb, dang->va_src, dang->vb_src};
    for (int i = 0; i < 4; i++)
        for (int j = i + 1; j < 4; j++)
            if (four[i] != four[j]) break_border_edge(four[i], four[j], four, tol);
    for (bool joined = true; joined;) {
        joined = false;
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++)
                if (i != j && four[i] != four[j])
                    while (join_pair(four[i], four[j])) joined = true;
    }
}

}  // namespace

// Depth-first search along border edges from the far end of eu. The caller must already have put
// vpa into verts. For a chain A'-X-Y-B', the first call adds X and recurses, the second adds Y and
// B' and sets found to 1, leaving the chain in order. A null s allows edges of any shell.
void nmg_follow_free_edges_to_vertex(const struct vertex *vpa, const struct vertex *vpb,
                                     struct zu_ptbl *bad_verts, const struct shell *s,
                                     const struct edgeuse *eu, struct zu_ptbl *verts, int *found) {
    NMG_CK_VERTEX(vpa);
    NMG_CK_VERTEX(vpb);
    NMG_CK_EDGEUSE(eu);
    if (s) NMG_CK_SHELL(s);
    const bool dbg = basic_debug();
    if (dbg)
        zu_log("nmg_follow_free_edges_to_vertex(vpa=%p, vpb=%p s=%p, eu=%p, found=%d)\n",
               (const void *)vpa, (const void *)vpb, (const void *)s, (const void *)eu, *found);

    struct vertex *v = end_of(eu);
    const struct vertexuse *vu;
    ZU_LIST_FOR(vu, vertexuse, &v->vu_hd) {
        const struct edgeuse *eu2 = eu_of(vu);
        if (!eu2) continue;
        if (s && nmg_find_s_of_eu(eu2) != s) continue;
        if (dbg) log_checking(eu2);
        if (!is_border(eu2)) {
            if (dbg) zu_log("\t\tnot a dangling edge\n");
            continue;
        }
        if (eu2 == eu->eumate_p) {
            if (dbg) zu_log("\t\tback the way we came\n");
            continue;
        }
        const struct vertex *far = end_of(eu2);
        if (far == vpb) {
            if (dbg) zu_log("\t\tfound goal\n");
            zu_ptbl_ins(verts, v);
            zu_ptbl_ins(verts, (void *)vpb);
            *found = 1;
            return;
        }
        if (far == vpa) {
            if (dbg) zu_log("\t\tback at start\n");
            continue;
        }
        if (in_tbl(bad_verts, far)) {
            if (dbg) zu_log("\t\tA bad vertex\n");
            continue;
        }
        // Without this test a closed ring of borders that misses the goal would be followed
        // without end.
        if (in_tbl(verts, far)) {
            if (dbg) zu_log("a loop\n");
            continue;
        }
        if (dbg) zu_log("\t\tinserting vertex %p\n", (void *)v);
        zu_ptbl_ins(verts, v);
        if (dbg) zu_log("\t\tCalling follow edges\n");
        nmg_follow_free_edges_to_vertex(vpa, vpb, bad_verts, s, eu2, verts, found);
        if (*found == -1) {
            if (dbg) {
                zu_log("\t\treturn is %d\n", *found);
                zu_log("\t\t\tremove vertex %p\n", (void *)v);
            }
            // The branch failed, so v is taken out and found cleared before the next edge at v is
            // tried. Otherwise dead ends would stay in the path.
            zu_ptbl_rm(verts, v);
            *found = 0;
        }
        if (*found == 1) return;
    }
    *found = -1;
}

void nmg_glue_face_in_shell(const struct faceuse *fu, struct shell *s, const struct zn_tol *tol) {
    NMG_CK_FACEUSE(fu);
    NMG_CK_SHELL(s);
    NMG_CK_TOL(tol);
    struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        NMG_CK_LOOPUSE(lu);
        if (!is_edge_loop(lu)) continue;
        struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            NMG_CK_EDGEUSE(eu);
            // Passing eu keeps the search from returning the edge itself, and the last argument
            // limits it to border edges. An edge with no partner is left as it is.
            struct edgeuse *found = nmg_findeu(start_of(eu), end_of(eu), s, eu, 1);
            if (found) nmg_radial_join_eu(found, eu, tol);
        }
    }
}

int nmg_open_shells_connect(struct shell *dst, struct shell *src, void **copy_tbl,
                            struct zu_list *vlfree, const struct zn_tol *tol) {
    NMG_CK_SHELL(dst);
    NMG_CK_SHELL(src);
    NMG_CK_TOL(tol);
    if (basic_debug())
        zu_log("nmg_open_shells_connect(dst=%p, src=%p, copy_tbl=%p)\n", (void *)dst, (void *)src,
               (void *)copy_tbl);

    // A nonzero result means the shell is open. Two closed shells are simply merged; if just one
    // is closed, the function returns 1 before either shell is changed.
    const bool dst_open = nmg_check_closed_shell(dst, tol) != 0;
    const bool src_open = nmg_check_closed_shell(src, tol) != 0;
    if (!dst_open && !src_open) {
        nmg_js(dst, src, vlfree, tol);
        return 0;
    }
    if (!dst_open) {
        zu_log("nmg_open_shells_connect: destination shell is closed!\n");
        return 1;
    }
    if (!src_open) {
        zu_log("nmg_open_shells_connect: source shell is closed!\n");
        return 1;
    }

    struct zu_ptbl dangles;
    zu_ptbl_init(&dangles, 64, " &dangles ");
    // The border is recorded in full before the first strip is built, because strip faces cover
    // these edges and add new borders that must not get strips of their own.
    collect_dangles(&dangles, dst, copy_tbl);

    // A strip of faces for each border edge.
    for (int64_t i = 0; i < dangles.count; i++) {
        struct dangle *dang = (struct dangle *)ZU_PTBL_GET(&dangles, i);
        struct zu_ptbl verts;
        zu_ptbl_init(&verts, 64, " &verts ");
        nmg_find_path(dang->va_src, dang->vb_src, &dang->bad_verts, src, &verts);
        // An edge without a path gets no strip, but the others are still handled, and the function
        // still returns 0.
        if (verts.count < 2) {
            zu_log("nmg_open_shells_connect: unable to make connecting face\n");
            zu_log("\tfor edge from %p (%f %f %f)\n\t\tto %p (%f %f %f)\n", (void *)dang->va,
                   coord(dang->va)[X], coord(dang->va)[Y], coord(dang->va)[Z], (void *)dang->vb,
                   coord(dang->vb)[X], coord(dang->vb)[Y], coord(dang->vb)[Z]);
        } else {
            dang->needs_edge_breaking =
                nmg_make_connect_faces(dst, dang->va, dang->vb, &verts, tol);
        }
        zu_ptbl_free(&verts);
        zu_ptbl_free(&dang->bad_verts);
    }

    // Split and join the border edges left where a strip ended on collinear vertices.
    while (dangles.count > 0) {
        // Taken from the end, so that removing the record does not shift the ones still waiting.
        struct dangle *dang = (struct dangle *)ZU_PTBL_GET(&dangles, dangles.count - 1);
        if (dang->needs_edge_breaking) break_and_join(dang, tol);
        zu_ptbl_rm(&dangles, dang);
        zu_free(dang, "nmg_open_shells_connect: dang");
    }
    zu_ptbl_free(&dangles);

    // The strips already use the source's vertices but were glued within dst alone. The source
    // faces have to be in dst before the final gluing can join them to the strips.
    nmg_js(dst, src, vlfree, tol);

    struct zu_ptbl faces;
    zu_ptbl_init(&faces, 64, " &faces ");
    struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &dst->fu_hd) {
        // One use stands for each face, so no face is passed to nmg_gluefaces twice.
        if (fu->orientation == OT_SAME) zu_ptbl_ins(&faces, fu);
    }
    if (faces.count > 0)
        nmg_gluefaces((struct faceuse **)faces.buffer, (int)faces.count, vlfree, tol);
    zu_ptbl_free(&faces);
    return 0;
}
