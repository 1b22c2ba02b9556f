// Entry points of the face cutter: sorting the vertexuses of each face along the line of
// intersection, checking the lists, setting up one ray state per face and meshing the pair once
// both faces are cut.
#include <topomesh/nmg.h>
#include <topomesh/nmg_fcut.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_pr.h>
#include <topomesh/nmg_radial.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/ptbl.h>

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "fcut/fcut_private.h"

using nmgfcut::kInfinite;
using nmgfcut::kSmall;

namespace {

void pr_pnt_stderr(const char *label, const fastf_t *p) {
    std::fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", label, p[0], p[1], p[2]);
}

// Records compared by index, so that equal distances get one well-defined order that does not
// depend on where the allocator placed them.
template <typename T>
bool index_less(const T *a, const T *b) {
    return a->index < b->index;
}

// Sorts the vertexuses of the list along the line pt + t * dir by their distances mag (computed
// where not known), gives two uses of one vertex within dist_tol of each other one distance, and
// drops a vertexuse listed twice.
void ptbl_vsort(struct zu_ptbl *b, const point_t pt, const vect_t dir, fastf_t *mag,
                fastf_t dist_tol) {
    // The lambda reads the table afresh on each call, so it stays right after the sort below has
    // exchanged or removed entries.
    auto vu_at = [b](int64_t i) { return (struct vertexuse *)ZU_PTBL_GET(b, i); };

    // Verify that every vertex lies on the line (only while debugging)
    if (nmg_debug) {
        for (int64_t i = 0; i < b->count; i++) {
            struct vertexuse *vu = vu_at(i);
            NMG_CK_VERTEXUSE(vu);
            const fastf_t *p = nmgfcut::vpt(vu->v_p);
            const fastf_t d = zg_dist_line3_pnt3(pt, dir, p);
            // A vertex slightly off the line is only reported, while one far off stops the run.
            // With dist_tol 0.0005, a vertex 0.001 away gets the warning and one 0.06 away passes
            // the 0.05 limit and ends in zu_bomb.
            if (d > dist_tol) {
                zu_log("WARNING ptbl_vsort() vu=%p point off line by %e %g*tol, tol=%e\n",
                       (void *)vu, d, d / dist_tol, dist_tol);
                if (nmg_debug & NMG_DEBUG_VU_SORT) {
                    pr_pnt_stderr("  vu", p);
                    pr_pnt_stderr("  pt", pt);
                    pr_pnt_stderr(" dir", dir);
                }
            }
            if (d > 100 * dist_tol) {
                zu_log("ERROR ptbl_vsort() vu=%p point off line by %g > 100*dist_tol\n", (void *)vu,
                       d);
                zu_bomb("ptbl_vsort()\n");
            }
        }
    }

    // Distances along the line; uses of one vertex within tolerance share one distance
    for (int64_t i = 0; i < b->count; i++) {
        struct vertexuse *vu = vu_at(i);
        NMG_CK_VERTEXUSE(vu);
        // An entry at kInfinite marks a distance the caller did not supply. It is computed as the
        // projection on dir, so it is a true length only when dir is a unit vector; supplied
        // values are taken as they are and must use the same scale.
        if (mag[i] - kInfinite > -kSmall) {
            vect_t vec;
            VSUB2(vec, nmgfcut::vpt(vu->v_p), pt);
            mag[i] = VDOT(vec, dir);
        }
        // Only entries before i are compared, because the later ones may still lack a distance.
        // The earlier entry takes the value of the later one: with dist_tol 0.0005, two uses of
        // one vertex at 5.0000 and 5.0003 both end at 5.0003. Without this, another vertex at
        // 5.0001 could be sorted in between them.
        for (int64_t j = 0; j < i; j++) {
            const fastf_t diff = mag[i] - mag[j];
            if (diff < -dist_tol || diff > dist_tol) continue;
            // A gap below kSmall already counts as equal in the sort, so there is nothing to force
            // or log.
            if (std::fabs(diff) < kSmall) continue;
            // Different vertices keep their own distances even when they are within tolerance of
            // each other.
            if (vu_at(j)->v_p != vu->v_p) continue;
            zu_log("ptbl_vsort: forcing vu=%p & vu=%p mag equal\n", (void *)vu, (void *)vu_at(j));
            mag[j] = mag[i];
        }
    }

    // The distances are filled in before this return, so a list with a single entry still comes
    // back with a usable mag.
    if (b->count < 2) return;

    // Exchange sort: by distance, then by vertex and vertexuse index
    for (int64_t i = 0; i < b->count - 1; i++) {
        for (int64_t j = i + 1; j < b->count; j++) {
            // Both entries are read again on each pass, since an exchange may have put another
            // vertexuse in slot i. Once the inner loop ends, slot i holds the entry that comes
            // first among those left.
            struct vertexuse *vi = vu_at(i);
            struct vertexuse *vj = vu_at(j);
            bool swap;
            if (std::fabs(mag[i] - mag[j]) < kSmall) {
                // Two listings of one vertexuse share a vertex, so distances within dist_tol were
                // made equal above and the pair meets here. The last entry fills the gap, and
                // stepping j back makes sure it is compared too: with four entries and a duplicate
                // in slot 1, entry 3 moves to slot 1, the count drops to 3 and slot 1 is looked at
                // again.
                if (vi == vj) {
                    zu_log("ptbl_vsort: vu duplication eliminated\n");
                    const int64_t last = b->count - 1;
                    b->buffer[j] = b->buffer[last];
                    mag[j] = mag[last];
                    zu_ptbl_trunc(b, last);
                    j--;
                    continue;
                }
                // At equal distance the vertex index decides first, which keeps the uses of one
                // vertex next to each other; the vertexuse index then orders them within that
                // group.
                if (vi->v_p != vj->v_p)
                    swap = index_less(vj->v_p, vi->v_p);
                else
                    swap = index_less(vj, vi);
            } else {
                swap = mag[i] > mag[j];
            }
            if (!swap) continue;
            // mag runs parallel to the table, so each exchange has to move the distance together
            // with its vertexuse.
            b->buffer[i] = vj;
            b->buffer[j] = vi;
            const fastf_t t = mag[i];
            mag[i] = mag[j];
            mag[j] = t;
        }
    }
}

// Logs when a list holds uses of another face than its own (debugging only).
void ck_list_face(const struct zu_ptbl *b, const struct faceuse *fu, int which) {
    if (b->count <= 0) return;
    // The first entry sets what the rest are compared with. A list wholly from another face gives
    // only the message below, while a mixed list is reported by the loop at the first entry that
    // disagrees. Neither case stops the cut.
    const bool belongs = nmg_find_fu_of_vu((const struct vertexuse *)ZU_PTBL_GET(b, 0)) == fu;
    if (!belongs)
        zu_log(
            "nmg_face_cutjoin: intersection list for face %d doesn't contain vertexuses from "
            "face %d!!!\n",
            which, which);
    for (int64_t i = 0; i < b->count; i++) {
        const bool here = nmg_find_fu_of_vu((const struct vertexuse *)ZU_PTBL_GET(b, i)) == fu;
        if (here != belongs) {
            zu_log("nmg_face_cutjoin: Intersection list is screwy for face %d\n", which);
            break;
        }
    }
}

// Fills the ray state of face fu1 from its sorted list.
void nmg_face_rs_init(struct nmg_ray_state *rs, struct zu_ptbl *b, struct faceuse *fu1,
                      struct faceuse *fu2, const point_t pt, const vect_t dir,
                      struct edge_g_lseg *eg, const struct zn_tol *tol) {
    NMG_CK_FACEUSE(fu1);
    NMG_CK_FACEUSE(fu2);
    NMG_CK_TOL(tol);
    // A null eg is allowed and means that no line geometry exists yet for this intersection.
    if (eg) NMG_CK_EDGE_G_LSEG(eg);

    rs->magic = NMG_RAY_STATE_MAGIC;
    rs->tol = tol;
    // The ray state borrows the table's buffer and takes a snapshot of its count. The list must
    // therefore be sorted and rid of duplicates beforehand, and the table must not be grown or
    // freed while rs is in use.
    rs->vu = (struct vertexuse **)b->buffer;
    rs->nvu = (int)b->count;
    rs->eg_p = eg;
    rs->sA = fu1->s_p;
    rs->sB = fu2->s_p;
    rs->fu1 = fu1;
    rs->fu2 = fu2;
    VMOVE(rs->pt, pt);
    VMOVE(rs->dir, dir);

    plane_t n;
    nmgfcut::fu_plane(n, fu1);
    // left lies in the face, square to the line. For n = (0, 0, 1) and dir = (1, 0, 0) the cross
    // product is (0, 1, 0); an OT_OPPOSITE faceuse with the same n and dir gets (0, -1, 0).
    VCROSS(rs->left, n, rs->dir);
    VUNITIZE(rs->left);
    switch (fu1->orientation) {
        case OT_SAME:
            break;
        case OT_OPPOSITE:
            VREVERSE(rs->left, rs->left);
            break;
        default:
            zu_bomb("nmg_face_rs_init: bad orientation\n");
    }

    if (nmgfcut::fcut_debug()) {
        zu_log("\tfu->orientation=%s\n", nmg_orientation(fu1->orientation));
        std::fprintf(stderr, "%s (%.6f, %.6f, %.6f, %.6f)\n", "\tfg N", n[0], n[1], n[2], n[3]);
        pr_pnt_stderr("\t  pt", rs->pt);
        pr_pnt_stderr("\t dir", rs->dir);
        pr_pnt_stderr("\tleft", rs->left);
        zu_log("\tvertexuses in fu that are on lintersect line:\n");
        for (int i = 0; i < rs->nvu; i++) nmg_pr_vu_briefly(rs->vu[i], "\t  ");
        zu_log("\tLoopuse in fu (%p):\n", (void *)fu1);
        struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu1->lu_hd) {
            NMG_CK_LOOPUSE(lu);
            zu_log("\tLOOPUSE %p:\n", (void *)lu);
            // The child of a vertex loop is a vertexuse, so walking it as a list of edgeuses would
            // misread it.
            if (nmgfcut::is_vertex_loop(lu)) {
                nmg_pr_vu_briefly((struct vertexuse *)lu->down_hd.forw, "\tVertex Loop: ");
                continue;
            }
            struct edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                NMG_CK_EDGEUSE(eu);
                nmg_pr_eu_briefly(eu, "\t\t");
                const struct edgeuse *nxt = nmgfcut::eu_next_circ(eu);
                vect_t eu_dir;
                VSUB2(eu_dir, nmgfcut::vpt(nxt->vu_p->v_p), nmgfcut::vpt(eu->vu_p->v_p));
                // The length has to be taken before VUNITIZE overwrites eu_dir.
                const fastf_t len = MAGNITUDE(eu_dir);
                VUNITIZE(eu_dir);
                zu_log("\t\t\teu_dir = (%g, %g, %g), length = %g\n", eu_dir[0], eu_dir[1],
                       eu_dir[2], len);
            }
        }
    }

    rs->state = 1;
    // Both axes are reversed, which turns the frame by half a circle and keeps its sense of
    // rotation: dir (1, 0, 0) and left (0, 1, 0) give x (-1, 0, 0) and y (0, -1, 0). Reversing
    // just one would make angles run the other way.
    VREVERSE(rs->ang_x_dir, rs->dir);
    VREVERSE(rs->ang_y_dir, rs->left);
}

}  // namespace

// Checks that a list is complete as well as pure: each entry must belong to fu, and if one use of
// a vertex in fu is listed, all its uses in fu must be. A violation ends in zu_bomb, so the return
// value is 0 whenever the call returns and carries no further news.
int nmg_ck_vu_ptbl(struct zu_ptbl *p, struct faceuse *fu) {
    NMG_CK_FACEUSE(fu);
    for (int64_t i = 0; i < p->count; i++) {
        struct vertexuse *vu = (struct vertexuse *)ZU_PTBL_GET(p, i);
        NMG_CK_VERTEXUSE(vu);
        struct vertex *v = vu->v_p;
        NMG_CK_VERTEX(v);
        struct faceuse *up_fu = nmg_find_fu_of_vu(vu);
        if (up_fu != fu) {
            zu_log("ERROR: vu=%p v=%p up_fu=%p != arg_fu=%p\n", (void *)vu, (void *)v,
                   (void *)up_fu, (void *)fu);
            zu_bomb(
                "nmg_ck_vu_ptbl() intersect list is confused about which face it belongs "
                "to.\n");
        }
        struct vertexuse *tvu;
        ZU_LIST_FOR(tvu, vertexuse, &v->vu_hd) {
            if (tvu == vu) continue;
            // Uses of the vertex in other faceuses, the mate of fu included, do not belong in this
            // list.
            if (nmg_find_fu_of_vu(tvu) != fu) continue;
            if (zu_ptbl_locate(p, tvu) >= 0) continue;
            zu_log("ERROR: vu=%p v=%p %s=%p is on isect line, tvu=%p %s=%p isn't.\n", (void *)vu,
                   (void *)v, zu_identify_magic(*vu->up.magic_p), (void *)vu->up.magic_p,
                   (void *)tvu, zu_identify_magic(*tvu->up.magic_p), (void *)tvu->up.magic_p);
            nmg_pr_ptbl("intersect line vu table", p, 1);
            zu_bomb("nmg_ck_vu_ptbl() missing vertexuse\n");
        }
    }
    return 0;
}

// Sorts and checks both lists, cuts each face along the shared line, then meshes the two. Both
// tables and their mag arrays are changed in place, so the caller finds them reordered and
// possibly shorter. Each mag array needs an entry for every vertexuse in its table.
struct edge_g_lseg *nmg_face_cutjoin(struct zu_ptbl *b1, struct zu_ptbl *b2, fastf_t *mag1,
                                     fastf_t *mag2, struct faceuse *fu1, struct faceuse *fu2,
                                     point_t pt, vect_t dir, struct edge_g_lseg *eg,
                                     struct zu_list *vlfree, const struct zn_tol *tol) {
    ZU_CK_MAGIC(b1, ZU_PTBL_MAGIC, "zu_ptbl");
    ZU_CK_MAGIC(b2, ZU_PTBL_MAGIC, "zu_ptbl");
    NMG_CK_FACEUSE(fu1);
    NMG_CK_FACEUSE(fu2);
    NMG_CK_TOL(tol);
    const bool dbg = nmgfcut::fcut_debug();

    if (dbg) {
        zu_log("\nnmg_face_cutjoin(fu1=%p, fu2=%p) eg=%p START\n", (void *)fu1, (void *)fu2,
               (void *)eg);
        if (b1->count <= 0 || b2->count <= 0)
            zu_log("nmg_face_cutjoin(fu1=%p, fu2=%p): WARNING empty list %zu %zu\n", (void *)fu1,
                   (void *)fu2, (size_t)b1->count, (size_t)b2->count);
    }

    // Sort both lists along the line
    ptbl_vsort(b1, pt, dir, mag1, tol->dist);
    // The same pt and dir serve both lists, so distances in mag1 and mag2 can be compared
    // directly.
    ptbl_vsort(b2, pt, dir, mag2, tol->dist);

    if (dbg) {
        zu_log("Ray vu intersection list:\n");
        for (int64_t i = 0; i < b1->count; i++) {
            zu_log(" %zu %e ", (size_t)i, mag1[i]);
            nmg_pr_vu_briefly((struct vertexuse *)ZU_PTBL_GET(b1, i), "");
        }
        for (int64_t i = 0; i < b2->count; i++) {
            zu_log(" %zu %e ", (size_t)i, mag2[i]);
            nmg_pr_vu_briefly((struct vertexuse *)ZU_PTBL_GET(b2, i), "");
        }
    }

    (void)nmg_ck_vu_ptbl(b1, fu1);
    (void)nmg_ck_vu_ptbl(b2, fu2);

    if (dbg) {
        ck_list_face(b1, fu1, 1);
        ck_list_face(b2, fu2, 2);
    }

    struct nmg_ray_state rs1, rs2;
    nmg_face_rs_init(&rs1, b1, fu1, fu2, pt, dir, eg, tol);
    // The faces trade places here, so sA and sB are swapped as well. The line direction stays the
    // same, while left is worked out from the plane of fu2.
    nmg_face_rs_init(&rs2, b2, fu2, fu1, pt, dir, eg, tol);

    (void)nmg_fcut_face(&rs1, vlfree);
    (void)nmg_fcut_face(&rs2, vlfree);

    // Join the coincident new edges of the two faces radially
    const int meshed = nmg_mesh_two_faces(fu1, fu2, tol);
    if (dbg) {
        if (meshed) zu_log("nmg_face_cutjoin() meshed %zu edges\n", (size_t)meshed);
        zu_log("nmg_face_cutjoin(fu1=%p, fu2=%p) eg=%p END\n", (void *)fu1, (void *)fu2,
               (void *)rs1.eg_p);
    }

    // The cut may replace the line geometry but must not lose it. Callers should go on with the
    // returned pointer rather than the eg they passed in; it can be null only if eg was null.
    if (eg && !rs1.eg_p) zu_bomb("nmg_face_cutjoin() lost edge_g_lseg?\n");
    if (eg && eg != rs1.eg_p)
        zu_log("nmg_face_cutjoin() changed from eg=%p to rs1.eg_p=%p\n", (void *)eg,
               (void *)rs1.eg_p);
    return rs1.eg_p;
}

// Cuts a single face along the x axis, with no second cut and no meshing. The list is neither
// sorted nor checked here and mag is ignored, so the caller must supply vu_list already in order
// of increasing x. fu2 only fills the ray state's fields for the other face.
int nmg_fcut_face_2d(struct zu_ptbl *vu_list, fastf_t *mag, struct faceuse *fu1,
                     struct faceuse *fu2, struct zu_list *vlfree, const struct zn_tol *tol) {
    (void)mag;
    ZU_CK_MAGIC(vu_list, ZU_PTBL_MAGIC, "zu_ptbl");
    NMG_CK_FACEUSE(fu1);
    NMG_CK_FACEUSE(fu2);
    NMG_CK_TOL(tol);

    const point_t pt = {0.0, 0.0, 0.0};
    const vect_t dir = {1.0, 0.0, 0.0};
    struct nmg_ray_state rs;
    nmg_face_rs_init(&rs, vu_list, fu1, fu2, pt, dir, nullptr, tol);
    return nmg_fcut_face(&rs, vlfree);
}
