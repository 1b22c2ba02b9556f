// The planar triangulation method's 2D vertex table (one record per vertexuse of the face, sorted
// top to bottom in the face's own frame) and the joining of hole loops to outer loops, which
// keeps that table complete as the topology changes.

#include <math.h>
#include <stdio.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_pr.h>
#include <topomesh/nmg_tri.h>
#include <zg/plane.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/log.h>

#include <vector>

#include "tri/tri_private.h"

#ifndef V3ARGS
#define V3ARGS(a) (a)[0], (a)[1], (a)[2]
#endif

namespace {

// Records whose y differ by less than this (model units) count as one row of the table.
constexpr fastf_t kRowTol = 1.0e-10;

bool tri_debug() {
    return (nmg_debug & NMG_DEBUG_TRI) != 0;
}

// True when record p sorts above record q: higher, or in the same row and further left.
bool is_above(const struct pt2d *p, const struct pt2d *q) {
    const fastf_t dy = p->coord[Y] - q->coord[Y];
    if (dy > kRowTol) return true;
    return fabs(dy) < kRowTol && p->coord[X] < q->coord[X];
}

// The record comes back zeroed and not yet in a list; the caller must link it into a table, which
// then owns it and frees it in free_table(). The vertexuse is only pointed to, never owned.
struct pt2d *new_record(const fastf_t coord[3], struct vertexuse *vu) {
    struct pt2d *p = static_cast<struct pt2d *>(zu_calloc(1, sizeof(struct pt2d), "pt2d"));
    zu_list_init_magic(&p->l, NMG_PT2D_MAGIC);
    VMOVE(p->coord, coord);
    p->vu_p = vu;
    return p;
}

// The edgeuse a vertexuse hangs under, or NULL.
struct edgeuse *eu_of(const struct vertexuse *vu) {
    // The parent pointer is a union, so the magic number at the start of the parent has to be read
    // before choosing which member to use. A vertexuse that is the lone child of a loopuse gives
    // NULL here.
    return *vu->up.magic_p == NMG_EDGEUSE_MAGIC ? vu->up.eu_p : nullptr;
}

// The loopuse holding the edgeuse over vu, or NULL.
struct loopuse *lu_of(const struct vertexuse *vu) {
    const struct edgeuse *eu = eu_of(vu);
    if (!eu || *eu->up.magic_p != NMG_LOOPUSE_MAGIC) return nullptr;
    return eu->up.lu_p;
}

// The next or previous edgeuse of eu in its loop, the list head skipped.
struct edgeuse *eu_next(const struct edgeuse *eu) {
    // The list is circular and its head sits inside the loopuse, not in an edgeuse, so landing on
    // the head means stepping once more. This needs an eu whose parent is a loopuse. In a loop of
    // one edgeuse the result is eu itself.
    const struct zu_list *hd = &eu->up.lu_p->down_hd;
    const struct zu_list *n = eu->l.forw;
    if (n == hd) n = n->forw;
    return (struct edgeuse *)n;
}
struct edgeuse *eu_prev(const struct edgeuse *eu) {
    const struct zu_list *hd = &eu->up.lu_p->down_hd;
    const struct zu_list *p = eu->l.back;
    if (p == hd) p = p->back;
    return (struct edgeuse *)p;
}

const fastf_t *pt_of(const struct vertexuse *vu) {
    return vu->v_p->vg_p->coord;
}

// Unit length unless already unit within float precision; the zero vector when too short.
void unitise(vect_t v) {
    const fastf_t len_sq = MAGSQ(v);
    if (fabs(len_sq - 1.0) <= 1.1920928955078125e-07) return;
    const fastf_t len = sqrt(len_sq);
    // Avoids dividing by a length close to zero. The zero vector makes later dot products 0, so
    // callers that compare them still get a defined order.
    if (len < 2.220446049250313e-16) {
        VSETALL(v, 0.0);
        return;
    }
    VSCALE(v, v, 1.0 / len);
}

// The record of vu, fatal with msg when it has none.
struct pt2d *record_or_bomb(const struct zu_list *tbl2d, const struct vertexuse *vu,
                            const char *msg) {
    struct pt2d *p = find_pt2d(tbl2d, vu);
    if (!p) zu_bomb(msg);
    return p;
}

}  // namespace

namespace {

// The tables made on this thread and not yet freed, oldest first: a caller that runs the
// triangulator under a recovery point frees those a jump back abandoned.
std::vector<struct zu_list *> &live_tables() {
    // Being thread_local, a mark or a release on one thread cannot see or free the tables of
    // another.
    thread_local std::vector<struct zu_list *> tables;
    return tables;
}

void free_table(struct zu_list *tbl2d) {
    while (!ZU_LIST_IS_EMPTY(tbl2d)) {
        struct zu_list *l = tbl2d->forw;
        zu_list_dequeue(l);
        // The record is freed through its list link, which works only while l stays the first
        // member of pt2d. The vertexuses the records point to are left alone.
        zu_free(l, "pt2d free");
    }
    zu_free(tbl2d, "discard tbl2d");
}

}  // namespace

// Makes an empty table and registers it with the thread. The caller ends it with
// nmg_tri_tbl2d_free(); if a fatal error jumps past that call, the registration lets
// nmg_tri_scratch_release() find it.
struct zu_list *nmg_tri_tbl2d_new(void) {
    struct zu_list *tbl2d =
        static_cast<struct zu_list *>(zu_calloc(1, sizeof(struct zu_list), "tbl2d"));
    zu_list_init_magic(tbl2d, NMG_TBL2D_MAGIC);
    live_tables().push_back(tbl2d);
    return tbl2d;
}

void nmg_tri_tbl2d_free(struct zu_list *tbl2d) {
    NMG_CK_TBL2D(tbl2d);
    std::vector<struct zu_list *> &live = live_tables();
    // Searches from the newest end, where a table that was made last is found at once. The entry
    // must go before the memory does, or a later release would free the same table twice.
    for (size_t i = live.size(); i-- > 0;) {
        if (live[i] != tbl2d) continue;
        live.erase(live.begin() + (std::ptrdiff_t)i);
        break;
    }
    free_table(tbl2d);
}

// The mark is simply the number of live tables, so it stays meaningful only while the tables older
// than it are still alive. Freeing one of those shifts the count and would leave a newer table
// below the mark.
size_t nmg_tri_scratch_mark(void) {
    return live_tables().size();
}

// Frees the tables made since the mark, newest first. With mark 1 and three live tables, the third
// and then the second go and the first stays. Tables already freed the normal way have left the
// list, and when nothing is above the mark this does nothing.
void nmg_tri_scratch_release(size_t mark) {
    std::vector<struct zu_list *> &live = live_tables();
    while (live.size() > mark) {
        struct zu_list *tbl2d = live.back();
        live.pop_back();
        free_table(tbl2d);
    }
}

// Matches by the address of the vertexuse, not by position, because several uses of one vertex
// have separate records with equal coordinates. It is a linear walk, so calling it for a whole
// face costs time quadratic in the number of records.
struct pt2d *find_pt2d(const struct zu_list *tbl2d, const struct vertexuse *vu) {
    NMG_CK_TBL2D(tbl2d);
    if (!vu) return nullptr;
    struct pt2d *p;
    ZU_LIST_FOR(p, pt2d, tbl2d) {
        if (p->vu_p == vu) return p;
    }
    return nullptr;
}

void nmg_tri_flatten_vu(struct vertexuse *vu, struct zu_list *tbl2d, const mat_t tform,
                        const struct faceuse *fu) {
    NMG_CK_VERTEXUSE(vu);
    NMG_CK_TBL2D(tbl2d);
    NMG_CK_FACEUSE(fu);
    // A vertexuse may already be here because flattening another use of its vertex mapped it too.
    // Returning early lets the caller pass the vertexuses of a face without tracking which are
    // done.
    if (find_pt2d(tbl2d, vu)) return;

    struct vertex *v = vu->v_p;
    NMG_CK_VERTEX(v);
    NMG_CK_VERTEX_G(v->vg_p);
    const fastf_t *P = v->vg_p->coord;
    const fastf_t *M = tform;
    // The matrix is stored row by row, and its last row gives the homogeneous divisor. For a pure
    // rotation that row is 0 0 0 1, so w is 1 and the division changes nothing.
    const fastf_t w = M[12] * P[X] + M[13] * P[Y] + M[14] * P[Z] + M[15];
    const fastf_t inv = 1.0 / w;
    point_t c;
    c[X] = (M[0] * P[X] + M[1] * P[Y] + M[2] * P[Z] + M[3]) * inv;
    c[Y] = (M[4] * P[X] + M[5] * P[Y] + M[6] * P[Z] + M[7]) * inv;
    c[Z] = (M[8] * P[X] + M[9] * P[Y] + M[10] * P[Z] + M[11]) * inv;
    struct pt2d *np = new_record(c, vu);
    if (tri_debug())
        zu_log("Transforming %p 3D(%g, %g, %g) to 2D(%g, %g, %g)\n", (void *)vu, V3ARGS(P),
               V3ARGS(c));

    // Before the first record that is not above it: ahead of any record at the same position
    struct pt2d *p;
    // With records at (0,5) and (2,3), a new (1,3) passes the first, which is above it, and stops
    // at the second, which is in the same row but further right. When nothing stops the walk, as
    // in an empty table, p ends on the list head, and inserting before the head places the record
    // last.
    ZU_LIST_FOR(p, pt2d, tbl2d) {
        if (!is_above(p, np)) break;
    }
    zu_list_insert(&p->l, &np->l);

    if (tri_debug()) zu_log("transforming other vertexuses...\n");
    struct vertexuse *other;
    // The remaining uses of this vertex in the same faceuse are mapped now, with the very same
    // coordinates instead of a second transform, so their positions are equal to the bit.
    // Appending them right behind np keeps the table sorted. Uses in other faceuses are passed
    // over, as the table describes one face only.
    ZU_LIST_FOR(other, vertexuse, &v->vu_hd) {
        NMG_CK_VERTEXUSE(other);
        if (other == vu || nmg_find_fu_of_vu(other) != fu) continue;
        if (tri_debug()) zu_log("transform %p... ", (void *)other);
        if (find_pt2d(tbl2d, other)) {
            if (tri_debug()) {
                zu_log("%p vertexuse already transformed\n", (void *)other);
                nmg_pr_vu(other, nullptr);
            }
            continue;
        }
        struct pt2d *op = new_record(np->coord, other);
        zu_list_append(&np->l, &op->l);
        if (tri_debug()) zu_log("vertexuse transformed\n");
    }
    if (tri_debug()) zu_log("Done.\n");
}

// Gives a record to a vertexuse that appeared after the table was built. The 2D position comes
// from another use of the same vertex that is already mapped, so no matrix is needed here; if no
// use of the vertex is mapped, the call is fatal.
void map_new_vertexuse(struct zu_list *tbl2d, struct vertexuse *vu) {
    NMG_CK_TBL2D(tbl2d);
    NMG_CK_VERTEXUSE(vu);
    if (find_pt2d(tbl2d, vu)) {
        if (tri_debug())
            zu_log("%s %d map_new_vertexuse() vertexuse already mapped!\n", __FILE__, __LINE__);
        return;
    }
    struct vertexuse *other;
    ZU_LIST_FOR(other, vertexuse, &vu->v_p->vu_hd) {
        struct pt2d *p = find_pt2d(tbl2d, other);
        if (!p) continue;
        struct pt2d *np = new_record(p->coord, vu);
        // Directly behind a record of equal position is a valid place in the sort order, so no
        // search for the row is needed.
        zu_list_append(&p->l, &np->l);
        return;
    }
    zu_bomb("Couldn't find mapped vertexuse of vertex!\n");
}

// Finds the record of the next vertexuse round the loop for dir of zero or more, and of the
// previous one for a negative dir. A vertexuse directly under a loopuse has no neighbours, so its
// own record is returned. A neighbour without a record is fatal, so the result is not NULL.
struct pt2d *nmg_tri_adjacent_pt2d(const struct zu_list *tbl2d, const struct pt2d *p, int dir) {
    NMG_CK_TBL2D(tbl2d);
    NMG_CK_PT2D(&p->l);
    struct vertexuse *vu = p->vu_p;
    NMG_CK_VERTEXUSE(vu);
    const uint32_t up = *vu->up.magic_p;
    if (up == NMG_LOOPUSE_MAGIC) return const_cast<struct pt2d *>(p);
    if (up != NMG_EDGEUSE_MAGIC) {
        zu_log("%s %d Bad vertexuse parent (%g %g %g)\n", __FILE__, __LINE__,
               V3ARGS(vu->v_p->vg_p->coord));
        zu_bomb("goodbye\n");
    }
    const struct edgeuse *eu = vu->up.eu_p;
    const struct edgeuse *adj = dir >= 0 ? eu_next(eu) : eu_prev(eu);
    struct pt2d *q = find_pt2d(tbl2d, adj->vu_p);
    if (!q) {
        zu_log(dir >= 0 ? "can't find next of %g %g\n" : "can't find prev of %g %g\n", p->coord[X],
               p->coord[Y]);
        zu_bomb("goodbye\n");
    }
    return q;
}

void validate_tbl2d(const char *msg, const struct zu_list *tbl2d, const struct faceuse *fu) {
    // The check does a table search per edgeuse, so it runs only with triangulation debugging on.
    // In other runs a gap in the table shows up later, at the lookup that needs the record.
    if (!tri_debug()) return;
    NMG_CK_TBL2D(tbl2d);
    NMG_CK_FACEUSE(fu);
    int missing = 0;
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        NMG_CK_LOOPUSE(lu);
        if (!tri_is_edge_loop(lu)) continue;
        const struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            if (find_pt2d(tbl2d, eu->vu_p)) continue;
            // Missing records are logged one by one before the fatal stop below, so the log shows
            // the whole extent of the gap and not just its first vertexuse. Loops made of a lone
            // vertex are not checked.
            missing++;
            zu_log(
                "validate_tbl2d(): %d: fu = %p fu_orient = %d lu = %p lu_orient = %d missing "
                "vu = %p coord = %f %f %f \n",
                missing, (const void *)fu, fu->orientation, (const void *)lu, lu->orientation,
                (void *)eu->vu_p, V3ARGS(pt_of(eu->vu_p)));
        }
    }
    if (missing) {
        zu_log("validate_tbl2d(): %s\n", msg);
        zu_bomb("validate_tbl2d(): missing entries in tbl2d table\n");
    }
}

/* ---- Bridge test ---- */

int nmg_isect_lseg3_eu(const struct vertexuse *a, const struct vertexuse *b,
                       const struct faceuse *fu, const struct zn_tol *tol) {
    // Answers 1 when the straight bridge from a to b is clear of the edges of fu, and 0 when it is
    // blocked, which is the reverse of what the name suggests. Touching an edge at a shared end
    // does not block it. The test is done on the 3D coordinates, so it does not use the 2D table.
    NMG_CK_VERTEXUSE(a);
    NMG_CK_VERTEXUSE(b);
    NMG_CK_FACEUSE(fu);
    NMG_CK_TOL(tol);
    // So small that, for doubles, a parameter counts as 1 only when it is exactly 1.0, and as 0
    // only when it is practically zero. The end tests below therefore depend on the intersection
    // routine reporting ends as exact 0 or 1.
    constexpr fastf_t eps = 1.0e-77;
    const fastf_t *A = pt_of(a);
    const fastf_t *B = pt_of(b);
    vect_t ab;
    VSUB2(ab, B, A);

    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        if (!tri_is_edge_loop(lu)) continue;
        const struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            NMG_CK_EDGEUSE(eu);
            // These edges start at an end of the bridge. Edges that finish there, or start at
            // another use of the same vertex, are still tested and are let through by the end test
            // below.
            if (eu->vu_p == a || eu->vu_p == b) continue;
            const struct vertex *vs = eu->vu_p->v_p;
            const struct vertex *ve = eu->eumate_p->vu_p->v_p;
            if (vs->vg_p == ve->vg_p) zu_bomb("nmg_isect_lseg3_eu(): found zero length edge\n");
            vect_t edir;
            VSUB2(edir, ve->vg_p->coord, vs->vg_p->coord);
            fastf_t dist[2];
            const int code = zg_isect_lseg3_lseg3(dist, A, ab, vs->vg_p->coord, edir, tol);
            if (code == 0) return 0;  // runs along an edge
            if (code != 1) continue;
            // t is the fraction along the bridge, 0 at a and 1 at b; s is the fraction along the
            // edge, 0 at vs and 1 at ve.
            const fastf_t t = dist[0], s = dist[1];
            const bool at_a = fabs(t) < eps && fabs(s) < eps;
            const bool at_b = fabs(t - 1.0) < eps && fabs(s) < eps;
            // Topology and geometry must agree: the hit is at the bridge end and the edge start
            // together exactly when both are the same vertex. Two distinct vertices at one point
            // would break this and are fatal.
            if (at_a != (a->v_p == vs) || at_b != (b->v_p == vs))
                zu_bomb("nmg_isect_lseg3_eu(): logic error possibly in 'zg_isect_lseg3_lseg3'\n");
            const bool end_touch = (fmin(fabs(t), fabs(t - 1.0)) < eps && fabs(s) < eps) ||
                                   (fabs(t) < eps && fabs(s - 1.0) < eps) ||
                                   (fabs(t - 1.0) < eps && fabs(s - 1.0) < eps);
            // Only corner-to-corner contact is allowed. t=1, s=1 is an edge ending at b and
            // passes. t=0.5, s=0 means the bridge runs through some other vertex, and t=1, s=0.5
            // means b lies in the middle of an edge; both block the bridge.
            if (!end_touch) return 0;
        }
    }
    return 1;
}

/* ---- Choosing the uses to join at ---- */

struct edgeuse *pick_eu(struct edgeuse *e0, const struct faceuse *fu, const vect_t dir,
                        int find_max) {
    // Looks at the uses of one edge and keeps the one in fu whose left side, the direction into
    // the face from the edge, points most along dir, or most against it when find_max is 0.
    // Returns NULL when none of the uses belongs to fu.
    NMG_CK_EDGEUSE(e0);
    NMG_CK_FACEUSE(fu);
    if (tri_debug())
        zu_log("\t    pick_eu(%g %g %g  <-> %g %g %g, dir:%g %g %g,  %s)\n",
               V3ARGS(pt_of(e0->vu_p)), V3ARGS(pt_of(e0->eumate_p->vu_p)), V3ARGS(dir),
               find_max ? "find max" : "find min");

    struct edgeuse *kept = nullptr;
    // The dot product of two unit vectors lies between -1 and 1, so starting at -2 or 2 makes the
    // first candidate win. That relies on dir being unit length, which
    // nmg_tri_find_first_last_vu() sees to. The strict comparison below keeps the earlier one on a
    // tie.
    fastf_t best = find_max ? -2.0 : 2.0;
    struct edgeuse *eu = e0;
    bool to_radial = true;
    do {
        NMG_CK_EDGEUSE(eu);
        if (*eu->up.magic_p == NMG_LOOPUSE_MAGIC && eu->up.lu_p->up.fu_p == fu) {
            vect_t left;
            if (nmg_find_eu_leftvec(left, eu) != 0) {
                zu_log("%s %d: edgeuse no longer in faceuse?\n", __FILE__, __LINE__);
                zu_bomb("bombing");
            }
            const fastf_t vdot = VDOT(left, dir);
            if (tri_debug())
                zu_log("\t\tchecking: %g %g %g -> %g %g %g left vdot:%g\n", V3ARGS(pt_of(eu->vu_p)),
                       V3ARGS(pt_of(eu->eumate_p->vu_p)), vdot);
            if (find_max ? vdot > best : vdot < best) {
                best = vdot;
                kept = eu;
                if (tri_debug()) zu_log(find_max ? "\t\tnew max\n" : "\t\tnew min\n");
            }
        }
        // Alternating radial and mate steps goes round the edge through its uses in turn, one face
        // after another, until e0 comes up again. Taking the same kind of step twice would only
        // bounce between two edgeuses.
        eu = to_radial ? eu->radial_p : eu->eumate_p;
        to_radial = !to_radial;
    } while (eu != e0);

    if (tri_debug()) {
        if (kept)
            zu_log("\t\tpick_eu() returns %g %g %g -> %g %g %g\n\t\t\tbecause vdot(left) = %g\n",
                   V3ARGS(pt_of(kept->vu_p)), V3ARGS(pt_of(kept->eumate_p->vu_p)), best);
        else
            zu_log("pick_eu() returns NULL");
    }
    return kept;
}

namespace {

// The use of v at the picked edgeuse: its start, or the start of the edgeuse after it.
struct vertexuse *use_at_v(const struct edgeuse *picked, const struct vertex *v,
                           const char *which) {
    // An edgeuse holds the vertexuse of its start only. When v is at its far end, the use within
    // this same loop belongs to the next edgeuse; the mate's vertexuse is at v too, but lies in
    // the mate's loop.
    if (picked->vu_p->v_p == v) return picked->vu_p;
    if (picked->eumate_p->vu_p->v_p == v) return eu_next(picked)->vu_p;
    zu_log("I got %s: %g %g %g -> %g %g %g but...\n", which, V3ARGS(pt_of(picked->vu_p)),
           V3ARGS(pt_of(picked->eumate_p->vu_p)));
    zu_bomb("I can't find the right vertex\n");
}

}  // namespace

// Works in two stages: first it finds the edges at v that point most against and most along dir,
// then pick_eu() settles which use of each edge to take. Both results are vertexuses of v itself.
// They stay NULL when v has no usable edge in fu, and both can be the same use.
void nmg_tri_find_first_last_vu(struct vertex *v, struct vertexuse **vu_first,
                                struct vertexuse **vu_last, const vect_t dir_in,
                                const struct faceuse *fu) {
    NMG_CK_VERTEX(v);
    NMG_CK_FACEUSE(fu);
    *vu_first = nullptr;
    *vu_last = nullptr;
    vect_t dir;
    VMOVE(dir, dir_in);
    unitise(dir);
    const fastf_t *V = v->vg_p->coord;
    if (tri_debug()) {
        zu_log("\t  nmg_find_first(v:(%g %g %g) dir:(%g %g %g))\n", V3ARGS(V), V3ARGS(dir));
        zu_log("\t    pick_edges(v:(%g %g %g) dir:(%g %g %g))\n", V3ARGS(V), V3ARGS(dir));
    }

    // The edges at v lying most against and most along dir
    struct edgeuse *eu_first = nullptr, *eu_last = nullptr;
    fastf_t vdot_max = -2.0, vdot_min = 2.0;
    struct vertexuse *vu;
    ZU_LIST_FOR(vu, vertexuse, &v->vu_hd) {
        NMG_CK_VERTEXUSE(vu);
        if (vu->v_p != v) zu_bomb("vertexuse does not acknowledge parents\n");
        // A vertexuse of a lone-vertex loop has no edges and so no direction to compare; one in
        // another faceuse must not be joined to this face.
        if (nmg_find_fu_of_vu(vu) != fu || !eu_of(vu)) {
            if (tri_debug()) zu_log("\t\tskipping irrelevant vertexuse\n");
            continue;
        }
        struct edgeuse *eu = vu->up.eu_p;
        // Two edges meet at each use: the one leaving it and the one arriving. For the arriving
        // edge the previous edgeuse is recorded, while the vertexuse kept is still the one at v.
        for (int backward = 0; backward < 2; backward++) {
            struct edgeuse *edge_eu = backward ? eu_prev(eu) : eu;
            const fastf_t *other = backward ? pt_of(edge_eu->vu_p) : pt_of(eu_next(eu)->vu_p);
            if (tri_debug())
                zu_log(backward ? "\t\tchecking reverse edgeuse to %g %g %g\n"
                                : "\t\tchecking forward edgeuse to %g %g %g\n",
                       V3ARGS(other));
            vect_t eu_dir;
            VSUB2(eu_dir, other, V);
            // An edge whose ends coincide has no direction, and its zero dot product could
            // otherwise be chosen over a real edge.
            if (MAGSQ(eu_dir) <= 1.0e-77) continue;
            unitise(eu_dir);
            const fastf_t vdot = VDOT(eu_dir, dir);
            const char *arrow = backward ? "<-" : "->";
            // With dir (1,0,0) and neighbours lying in directions (1,0,0), (0,1,0) and (-1,0,0),
            // the dot products are 1, 0 and -1, so the last use comes from the first neighbour and
            // the first use from the third.
            if (vdot > vdot_max) {
                vdot_max = vdot;
                *vu_last = vu;
                eu_last = edge_eu;
                if (tri_debug()) {
                    zu_log(backward ? "\t\t\t-eu_dir %g %g %g\n" : "\t\t\teu_dir %g %g %g\n",
                           V3ARGS(eu_dir));
                    zu_log("\t\t\tnew_last/max %p %g %g %g %s %g %g %g vdot %g\n", (void *)vu,
                           V3ARGS(V), arrow, V3ARGS(other), vdot);
                }
            }
            if (vdot < vdot_min) {
                vdot_min = vdot;
                *vu_first = vu;
                eu_first = edge_eu;
                if (tri_debug()) {
                    zu_log(backward ? "\t\t\t-eu_dir %g %g %g\n" : "\t\t\teu_dir %g %g %g\n",
                           V3ARGS(eu_dir));
                    zu_log("\t\t\tnew_first/min %p %g %g %g %s %g %g %g vdot %g\n", (void *)vu,
                           V3ARGS(V), arrow, V3ARGS(other), vdot);
                }
            }
        }
    }

    // Among the faceuse's uses of each chosen edge, the one whose side faces dir best
    if (eu_first) {
        // One edge can be used more than once in the same faceuse, for example a bridge that a
        // loop walks in both directions. The edge direction alone cannot tell those uses apart, so
        // the side decides. When nothing is picked, the use from the search above stands.
        struct edgeuse *picked = pick_eu(eu_first, fu, dir, 0);
        if (picked) {
            *vu_first = use_at_v(picked, v, "eu_first");
            if (tri_debug())
                zu_log("\t   first_eu: %g %g %g -> %g %g %g\n", V3ARGS(pt_of(picked->vu_p)),
                       V3ARGS(pt_of(picked->eumate_p->vu_p)));
        }
    }
    if (eu_last) {
        struct edgeuse *picked = pick_eu(eu_last, fu, dir, 1);
        if (picked) {
            *vu_last = use_at_v(picked, v, "eu_last");
            if (tri_debug())
                zu_log("\t   last_eu: %g %g %g -> %g %g %g\n", V3ARGS(pt_of(picked->vu_p)),
                       V3ARGS(pt_of(picked->eumate_p->vu_p)));
        }
    }
}

// Swaps the two records for those of the uses, at the same two vertices, that best face each
// other, since a vertex may have several uses in the face. Nothing changes when both are already
// in one loop. Either pointer can come back NULL if the chosen use has no record, so the caller
// has to check.
void pick_pt2d_for_cutjoin(struct zu_list *tbl2d, struct pt2d **p1, struct pt2d **p2,
                           const struct zn_tol *tol) {
    NMG_CK_TBL2D(tbl2d);
    NMG_CK_TOL(tol);
    if (tri_debug()) zu_log("\tpick_pt2d_for_cutjoin()\n");
    struct vertexuse *vu1 = (*p1)->vu_p, *vu2 = (*p2)->vu_p;
    NMG_CK_VERTEXUSE(vu1);
    NMG_CK_VERTEXUSE(vu2);
    if (nmg_find_lu_of_vu(vu1) == nmg_find_lu_of_vu(vu2)) return;

    vect_t dir;
    VSUB2(dir, pt_of(vu2), pt_of(vu1));
    if (tri_debug()) fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "\t\tdir", V3ARGS(dir));

    const struct faceuse *fu = nmg_find_fu_of_vu(vu1);
    if (!fu) {
        zu_log("%s: %d no faceuse parent of vu\n", __FILE__, __LINE__);
        zu_bomb("Bye now\n");
    }

    // A use that is not found leaves its record as it was
    struct vertexuse *first = nullptr, *last = nullptr;
    nmg_tri_find_first_last_vu(vu1->v_p, &first, &last, dir, fu);
    // dir runs from the first vertex to the second, so here the use most along dir faces the other
    // end, while at the second vertex it is the one most against dir. For vertices (0,0) and
    // (4,0), an edge from the second to (3,1) has dot product about -0.71 and beats one to (5,0)
    // with 1.
    if (last) *p1 = find_pt2d(tbl2d, last);
    if (tri_debug() && first && last && *p1) {
        struct pt2d *pf = find_pt2d(tbl2d, first);
        if (pf) {
            struct pt2d *pfn = nmg_tri_adjacent_pt2d(tbl2d, pf, 1);
            struct pt2d *pln = nmg_tri_adjacent_pt2d(tbl2d, *p1, 1);
            zu_log("\tp1 pick %g %g -> %g %g (first)\n\t\t%g %g -> %g %g (last)\n", pf->coord[X],
                   pf->coord[Y], pfn->coord[X], pfn->coord[Y], (*p1)->coord[X], (*p1)->coord[Y],
                   pln->coord[X], pln->coord[Y]);
        }
    }

    first = last = nullptr;
    nmg_tri_find_first_last_vu(vu2->v_p, &first, &last, dir, fu);
    if (first) *p2 = find_pt2d(tbl2d, first);
    if (tri_debug() && first && last && *p2) {
        struct pt2d *pl = find_pt2d(tbl2d, last);
        if (pl) {
            struct pt2d *pfn = nmg_tri_adjacent_pt2d(tbl2d, *p2, 1);
            struct pt2d *pln = nmg_tri_adjacent_pt2d(tbl2d, pl, 1);
            zu_log("\tp2 pick %g %g -> %g %g (first)\n\t\t%g %g -> %g %g (last)\n", (*p2)->coord[X],
                   (*p2)->coord[Y], pfn->coord[X], pfn->coord[Y], pl->coord[X], pl->coord[Y],
                   pln->coord[X], pln->coord[Y]);
        }
    }
}

/* ---- Joining loops ---- */

void join_mapped_loops(struct zu_list *tbl2d, struct pt2d *p1, struct pt2d *p2,
                       const struct zn_tol *tol) {
    // Merges the loops of p1 and p2 into one and then completes the table. The two must lie in
    // different loops, and at most one may be OT_OPPOSITE, as a hole can only be absorbed by an
    // outer loop. Violations are fatal and are caught before the topology is touched.
    NMG_CK_TBL2D(tbl2d);
    NMG_CK_TOL(tol);
    NMG_CK_PT2D(&p1->l);
    NMG_CK_PT2D(&p2->l);
    if (tri_debug()) zu_log("join_mapped_loops()\n");

    struct vertexuse *vu1 = p1->vu_p, *vu2 = p2->vu_p;
    NMG_CK_VERTEXUSE(vu1);
    NMG_CK_VERTEXUSE(vu2);
    const struct loopuse *lu1 = nmg_find_lu_of_vu(vu1);
    const struct loopuse *lu2 = nmg_find_lu_of_vu(vu2);
    NMG_CK_LOOPUSE(lu1);
    NMG_CK_LOOPUSE(lu2);
    auto valid = [](int o) { return o == OT_SAME || o == OT_OPPOSITE; };
    if (!valid(lu1->orientation) || !valid(lu2->orientation))
        zu_bomb("join_mapped_loops(): loopuse orientation is not OT_SAME or OT_OPPOSITE\n");
    if (lu1->orientation == OT_OPPOSITE && lu2->orientation == OT_OPPOSITE)
        zu_bomb("join_mapped_loops(): both loopuse can not have orientation OT_OPPOSITE (1)\n");
    if (p1 == p2) {
        zu_log("join_mapped_loops(): %s %d Attempting to join loop to itself at (%g %g %g)?\n",
               __FILE__, __LINE__, V3ARGS(pt_of(vu1)));
        zu_bomb("join_mapped_loops(): bombing\n");
    }
    if (lu1 == lu2) {
        zu_log("join_mapped_loops(): parent loops are the same %s %d\n", __FILE__, __LINE__);
        zu_bomb("join_mapped_loops(): bombing\n");
    }

    struct vertexuse *vu;
    // Loops that already meet at a vertex need no bridge, so the choice of facing uses is skipped
    // and the given vertexuses are joined directly.
    if (vu1->v_p == vu2->v_p) {
        if (tri_debug())
            zu_log("join_mapped_loops(): Joining two loops that share a vertex at (%g %g %g)\n",
                   V3ARGS(pt_of(vu1)));
        vu = nmg_join_2loops(vu1, vu2);
    } else {
        pick_pt2d_for_cutjoin(tbl2d, &p1, &p2, tol);
        // A picked use without a record means the table no longer matches the face
        if (!p1 || !p2) zu_bomb("join_mapped_loops(): picked vertexuse missing from tbl2d table\n");
        vu1 = p1->vu_p;
        vu2 = p2->vu_p;
        NMG_CK_VERTEXUSE(vu1);
        NMG_CK_VERTEXUSE(vu2);
        // The picked uses may hang in other loops than the ones passed in, so the loops are looked
        // up again and the earlier checks repeated on them.
        lu1 = nmg_find_lu_of_vu(vu1);
        lu2 = nmg_find_lu_of_vu(vu2);
        if (lu1 == lu2) zu_bomb("join_mapped_loops(): attempting to join a loopuse to itself\n");
        if (vu1 == vu2) zu_bomb("join_mapped_loops(): attempting to join a vertexuse to itself\n");
        if (lu1->orientation == OT_OPPOSITE && lu2->orientation == OT_OPPOSITE)
            zu_bomb("join_mapped_loops(): both loopuse can not have orientation OT_OPPOSITE (2)\n");
        if (!eu_of(vu2)) zu_bomb("join_mapped_loops(): vertexuse vu2 must belong to an edgeuse\n");
        if (tri_debug()) {
            zu_log(
                "join_mapped_loops(): joining loops between:\n\t%g %g %g -> (%g %g %g)\n\tand%g "
                "%g %g -> (%g %g %g)\n",
                V3ARGS(pt_of(vu1)), V3ARGS(pt_of(eu_next(vu1->up.eu_p)->vu_p)), V3ARGS(pt_of(vu2)),
                V3ARGS(pt_of(eu_next(vu2->up.eu_p)->vu_p)));
        }
        vu = nmg_join_2loops(vu1, vu2);
        if (vu == vu2) zu_bomb("join_mapped_loops(): vu == vu2\n");
    }

    // Map what the join made
    NMG_CK_VERTEXUSE(vu);
    struct loopuse *lu = lu_of(vu);
    NMG_CK_LOOPUSE(lu);
    struct edgeuse *eu;
    // Joining can create vertexuses, and later lookups are fatal for one without a record.
    // Bridging a four-sided hole to a four-sided outer loop gives 4 + 4 + 2 edgeuses, because the
    // bridge is walked both ways, so two new uses need records. Their vertices are mapped already,
    // which is what map_new_vertexuse() needs.
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        if (!find_pt2d(tbl2d, eu->vu_p)) map_new_vertexuse(tbl2d, eu->vu_p);
    }
}

// Joins the edge-loop holes of fu to outer loops until none is left. The table must already cover
// the face, since a lookup that fails is fatal. Each join turns two loopuses into one, so the
// number of restarts is limited by the number of loopuses.
void nmg_triangulate_rm_holes(struct faceuse *fu, struct zu_list *tbl2d, const struct zn_tol *tol) {
    NMG_CK_FACEUSE(fu);
    NMG_CK_TBL2D(tbl2d);
    NMG_CK_TOL(tol);
    static const char kMissing[] = "nmg_triangulate_rm_holes(): failed to find vu in tbl2d table\n";

    // Every join restarts the walk. A walk that meets holes and joins none of them ends here:
    // those holes can never be bridged, and walking again would only retry them forever.
    for (;;) {
        bool hole_seen = false;
        bool joined = false;
        struct loopuse *hole;
        ZU_LIST_FOR(hole, loopuse, &fu->lu_hd) {
            NMG_CK_LOOPUSE(hole);
            // A hole that is just a lone vertex has no edges to join and is left as it is.
            if (hole->orientation != OT_OPPOSITE || !tri_is_edge_loop(hole)) continue;
            hole_seen = true;

            // A vertex the hole shares with an outer loop joins them without a bridge
            struct edgeuse *heu;
            ZU_LIST_FOR(heu, edgeuse, &hole->down_hd) {
                struct vertexuse *other;
                ZU_LIST_FOR(other, vertexuse, &heu->vu_p->v_p->vu_hd) {
                    if (other == heu->vu_p) continue;
                    const struct loopuse *olu = lu_of(other);
                    // The shared vertex may also be used by other faces, by other holes or by a
                    // lone-vertex loop; only an outer loop of this same faceuse will do.
                    if (!olu || olu->orientation != OT_SAME || olu->up.fu_p != fu) continue;
                    join_mapped_loops(tbl2d, record_or_bomb(tbl2d, other, kMissing),
                                      record_or_bomb(tbl2d, heu->vu_p, kMissing), tol);
                    joined = true;
                    break;
                }
                if (joined) break;
            }
            if (joined) break;

            // Otherwise the first bridge from a hole vertex to an outer vertex that crosses nothing
            ZU_LIST_FOR(heu, edgeuse, &hole->down_hd) {
                struct vertexuse *b = heu->vu_p;
                struct loopuse *olu;
                ZU_LIST_FOR(olu, loopuse, &fu->lu_hd) {
                    if (olu->orientation == OT_OPPOSITE || !tri_is_edge_loop(olu)) continue;
                    struct edgeuse *oeu;
                    ZU_LIST_FOR(oeu, edgeuse, &olu->down_hd) {
                        struct vertexuse *a = oeu->vu_p;
                        // Both ends share one geometry, so the bridge would have no length.
                        if (a->v_p->vg_p == b->v_p->vg_p) continue;
                        if (!nmg_isect_lseg3_eu(a, b, fu, tol)) continue;
                        join_mapped_loops(tbl2d, record_or_bomb(tbl2d, a, kMissing),
                                          record_or_bomb(tbl2d, b, kMissing), tol);
                        joined = true;
                        break;
                    }
                    if (joined) break;
                }
                if (joined) break;
            }
            // The join has changed the loopuse list being walked, so the walk must not continue
            // from here. A new walk can also succeed where this one could not: a hole hidden
            // behind another may be bridged once that other hole is part of an outer loop.
            if (joined) break;
            // No bridge for this hole yet: go on with the next loopuse
        }
        if (!hole_seen) return;
        if (!joined) zu_bomb("nmg_triangulate_rm_holes(): cannot bridge hole\n");
    }
}

/* ---- The planar method ---- */

int nmg_tri_planar_fu(struct faceuse *fu, const vect_t N, struct zu_list *vlfree,
                      const struct zn_tol *tol) {
    // Runs the whole method on one faceuse: flatten the loops, join the holes, clip ears, remove
    // degenerate loops, then set the orientations again. Returns 0 normally, and 1 when
    // nmg_triangulate_rm_degen_loopuse() gives a nonzero result, in which case fu is not touched
    // again here.
    NMG_CK_FACEUSE(fu);
    NMG_CK_TOL(tol);
    // A fatal error further down that jumps back to a recovery point skips the free at the end;
    // the table is then still registered for nmg_tri_scratch_release().
    struct zu_list *tbl2d = nmg_tri_tbl2d_new();

    // The rotation that turns the faceuse normal onto +Z
    mat_t tform;
    const vect_t zaxis = {0.0, 0.0, 1.0};
    // After this rotation x and y lie in the plane of the face and z is the same across it. For N
    // = (1,0,0) and a face in the plane x = 7, the vertices get z = 7, up to rounding.
    zn_mat_fromto(tform, N, zaxis, tol);
    if (tri_debug()) zn_mat_print("TformMat", tform);

    static const char *const kOrient[] = {
        "flattening OT_NONE loop\n", "flattening OT_SAME loop\n", "flattening OT_OPPOSITE loop\n",
        "flattening OT_UNSPEC loop\n", "flattening OT_BOOLPLACE loop\n"};
    struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        NMG_CK_LOOPUSE(lu);
        if (tri_debug()) {
            const int o = lu->orientation;
            zu_log("%s", (o >= 0 && o <= 4) ? kOrient[o] : "flattening bad orientation loop\n");
        }
        const uint32_t child = NMG_LU_CHILD_MAGIC(lu);
        if (child == NMG_EDGEUSE_MAGIC) {
            if (tri_debug()) zu_log("edge loop\n");
            struct edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                NMG_CK_EDGEUSE(eu);
                if (tri_debug())
                    zu_log("(%g %g %g) -> (%g %g %g)\n", V3ARGS(pt_of(eu->vu_p)),
                           V3ARGS(pt_of(eu->eumate_p->vu_p)));
                // Many of these calls return at once, because flattening one use of a vertex maps
                // its other uses in the face as well.
                nmg_tri_flatten_vu(eu->vu_p, tbl2d, tform, fu);
            }
        } else if (child == NMG_VERTEXUSE_MAGIC) {
            if (tri_debug()) zu_log("vertex loop\n");
            // In a loop made of a lone vertex, the first list entry is the vertexuse itself and
            // not an edgeuse.
            nmg_tri_flatten_vu((struct vertexuse *)lu->down_hd.forw, tbl2d, tform, fu);
        } else {
            zu_bomb("bad magic of loopuse child\n");
        }
    }

    validate_tbl2d("before nmg_triangulate_rm_holes", tbl2d, fu);
    // Has to come after the flattening of the whole face, because it looks up records of outer
    // loops and holes alike, and before the ear clipping, so that the clipper meets holes already
    // merged into outer loops.
    nmg_triangulate_rm_holes(fu, tbl2d, tol);
    validate_tbl2d("after nmg_triangulate_rm_holes", tbl2d, fu);

    nmg_tri_clip_ears(fu, tbl2d, vlfree, tol);

    validate_tbl2d("nmg_triangulate_fu() after triangulation, before lu_reorient", tbl2d, fu);
    int result = 1;
    if (nmg_triangulate_rm_degen_loopuse(fu, tol) == 0) {
        // Clipping and joining have changed the loops, so their orientation is worked out anew.
        // This happens only after the degenerate loops are gone.
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) nmg_set_lu_orientation(lu, 0);
        validate_tbl2d("nmg_triangulate_fu() after triangulation, after lu_reorient", tbl2d, fu);
        result = 0;
    }

    nmg_tri_tbl2d_free(tbl2d);
    return result;
}
