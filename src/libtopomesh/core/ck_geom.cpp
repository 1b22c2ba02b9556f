// Checks of the geometry hanging on NMG topology and of face orientation around shared edges:
// vertices off their edge lines and face planes, radial parity of two shells' faces, closed
// surface walks, and vertices that must lie in the faces that use them.
#include <topomesh/nmg.h>
#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_fuse.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_plot.h>
#include <topomesh/nmg_tab.h>
#include <topomesh/nmg_visit.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/vls.h>

#include <cmath>

#include "core/fu_plane_private.h"

namespace {

// Reads the leading magic word of a parent record, which tells its kind. A null or misaligned
// pointer gives 0, so fu_of_eu sees a bad parent as "some other kind" and returns NULL instead of
// stopping.
uint32_t up_magic(const uint32_t *p) {
    if (!p || ((uintptr_t)p & 7) != 0) return 0;
    return *p;
}

// Fatal unless p is a non-null, 8-byte aligned pointer (the record's kind is not tested).
void ck_aligned(const void *p, uint32_t magic, const char *name) {
    if (!p || ((uintptr_t)p & 7) != 0) zu_badmagic(p, magic, name, __FILE__, __LINE__);
}

// The plane is stored as normal and offset, n.x = pl[3], so the offset is subtracted. The result
// is a true distance only when the normal has unit length. For plane (0,0,1,5) and point (1,2,7)
// it is 7 - 5 = 2, positive on the side the normal points to.
double signed_dist(const plane_t pl, const point_t p) {
    return pl[0] * p[0] + pl[1] * p[1] + pl[2] * p[2] - pl[3];
}

// The band is open at both ends: with dist 0.005, a d of exactly 0.005 is out. A NaN distance
// fails both comparisons, so it is reported as well.
bool within(double d, const struct zn_tol *tol) {
    return d > -tol->dist && d < tol->dist;
}

// The faceuse holding edgeuse eu, or NULL for a wire edge or a wire loop's edge.
struct faceuse *fu_of_eu(const struct edgeuse *eu) {
    if (up_magic(eu->up.magic_p) != NMG_LOOPUSE_MAGIC) return nullptr;
    const struct loopuse *lu = eu->up.lu_p;
    if (up_magic(lu->up.magic_p) != NMG_FACEUSE_MAGIC) return nullptr;
    return lu->up.fu_p;
}

// Carried through nmg_visit's untyped state pointer. visited is indexed by vertex index and
// belongs to nmg_ck_vs_in_region, which allocates and frees it around the visit.
struct VsState {
    unsigned char *visited;
    int64_t n_visited;
    const struct zn_tol *tol;
};

// Visitor callback that checks a vertex against the planes of the faces using it. It follows the
// vertex's own use list without testing which region a face is in, so faces outside the visited
// region are checked too. Findings go only to the log.
void vs_in_region_vertex(uint32_t *magic_p, void *state, int, struct zu_list *) {
    struct vertex *v = (struct vertex *)magic_p;
    NMG_CK_VERTEX(v);
    VsState *st = static_cast<VsState *>(state);
    ZU_ASSERT(v->index >= 0 && v->index < st->n_visited);
    // The visit can reach one vertex through many uses. Since the loop below already covers all of
    // its uses, a second pass would only repeat the messages.
    if (st->visited[v->index]) return;
    st->visited[v->index] = 1;

    const struct vertexuse *vu;
    ZU_LIST_FOR(vu, vertexuse, &v->vu_hd) {
        const struct faceuse *fu = nmg_find_fu_of_vu(vu);
        // Uses outside a face have no plane to test. The two uses of a face share one plane, so
        // taking only the OT_SAME side avoids reporting the same error twice with the sign
        // flipped.
        if (!fu || fu->orientation != OT_SAME) continue;
        const struct face *f = fu->f_p;
        NMG_CK_FACE(f);
        if (!f->g.magic_p) {
            zu_log("ERROR - nmg_ck_vs_in_region: fu (%p) has no geometry\n", (const void *)fu);
            continue;
        }
        // Only planar face geometry has a plane equation, so other kinds are passed over.
        if (*f->g.magic_p != NMG_FACE_G_PLANE_MAGIC) continue;
        ck_aligned(f->g.magic_p, NMG_FACE_G_PLANE_MAGIC, "face_g_plane");
        plane_t pl;
        nmgcore::fu_plane(pl, fu);
        // A vertex of a face without a point is a broken record, not a distance.
        NMG_CK_VERTEX_G(v->vg_p);
        const fastf_t *p = v->vg_p->coord;
        const double d = signed_dist(pl, p);
        if (!within(d, st->tol))
            zu_log("ERROR - nmg_ck_vs_in_region: vertex %p (%g %g %g) is %g from faceuse %p\n",
                   (const void *)v, p[0], p[1], p[2], d, (const void *)fu);
    }
}

}  // namespace

// Returns the number of edgeuses on this line whose start vertex lies off it. It counts uses, not
// vertices: one stray vertex that starts three of these edgeuses adds 3. The mate's vertex serves
// only to name the other end in the message.
int nmg_ck_eg_verts(const struct edge_g_lseg *eg, const struct zn_tol *tol) {
    NMG_CK_EDGE_G_LSEG(eg);
    NMG_CK_TOL(tol);

    // The direction made unit (zero when it is too short to have one).
    vect_t u;
    const double len_sq =
        eg->e_dir[0] * eg->e_dir[0] + eg->e_dir[1] * eg->e_dir[1] + eg->e_dir[2] * eg->e_dir[2];
    // A direction already unit to within rounding is copied as it is. Otherwise it is divided by
    // its length: (2,0,0) has len_sq 4 and len 2, giving (1,0,0).
    if (std::fabs(len_sq - 1.0) < 1.1920928955078125e-07) {
        for (int k = 0; k < 3; k++) u[k] = eg->e_dir[k];
    } else {
        const double len = std::sqrt(len_sq);
        // With a zero u the projection below is 0, so off_sq becomes the squared distance to e_pt
        // and the line is treated as a single point, with no division by zero.
        for (int k = 0; k < 3; k++) u[k] = len < 2.220446049250313e-16 ? 0.0 : eg->e_dir[k] / len;
    }

    int count = 0;
    const struct zu_list *l2;
    // These links run through the second list head inside each edgeuse, not its first member, so
    // the edgeuse has to be recovered from the link by NMG_EU_FROM_L2.
    for (l2 = eg->eu_hd2.forw; l2 != &eg->eu_hd2; l2 = l2->forw) {
        const struct edgeuse *eu = NMG_EU_FROM_L2(l2);
        NMG_CK_EDGEUSE(eu);
        const struct vertex *v = eu->vu_p->v_p;
        NMG_CK_VERTEX(v);
        NMG_CK_VERTEX_G(v->vg_p);
        const struct vertex *mv = eu->eumate_p->vu_p->v_p;
        NMG_CK_VERTEX(mv);
        NMG_CK_VERTEX_G(mv->vg_p);

        const fastf_t *p = v->vg_p->coord;
        vect_t d;
        for (int k = 0; k < 3; k++) d[k] = p[k] - eg->e_pt[k];
        // Splits the offset from e_pt into a part along the line and a remainder across it. With
        // e_pt at the origin, u (1,0,0) and p (3,4,0), along is 3, the remainder is (0,4,0) and
        // off_sq is 16.
        const double along = d[0] * u[0] + d[1] * u[1] + d[2] * u[2];
        double off_sq = 0.0;
        for (int k = 0; k < 3; k++) {
            const double c = d[k] - along * u[k];
            off_sq += c * c;
        }
        // Squared values are compared, which needs no square root. A vertex exactly at the
        // tolerance passes.
        if (off_sq > tol->dist_sq) {
            const fastf_t *q = mv->vg_p->coord;
            count++;
            zu_log("vertex (%g %g %g) on eu to (%g %g %g)\n", p[0], p[1], p[2], q[0], q[1], q[2]);
            zu_log("\tnot on edge geometry: pt=(%g %g %g), dir=(%g %g %g)\n", eg->e_pt[0],
                   eg->e_pt[1], eg->e_pt[2], eg->e_dir[0], eg->e_dir[1], eg->e_dir[2]);
        }
    }
    return count;
}

// Returns the sum of the edge line and face findings, so 0 means neither check counted anything.
int nmg_ck_geometry(const struct model *m, struct zu_list *vlfree, const struct zn_tol *tol) {
    NMG_CK_MODEL(m);
    NMG_CK_TOL(tol);

    int count = 0;
    // Each tabulation initialises the table itself: it is handed over without storage.
    struct zu_ptbl g_tbl;
    nmg_edge_g_tabulate(&g_tbl, &m->magic, vlfree);
    for (int64_t i = 0; i < g_tbl.count; i++) {
        const uint32_t *g = (const uint32_t *)ZU_PTBL_GET(&g_tbl, i);
        // Edge geometry that is not a straight line has no e_pt and e_dir to test against.
        if (*g != NMG_EDGE_G_LSEG_MAGIC) continue;
        ck_aligned(g, NMG_EDGE_G_LSEG_MAGIC, "edge_g_lseg");
        count += nmg_ck_eg_verts((const struct edge_g_lseg *)g, tol);
    }

    // The table's storage must be released before the next tabulation initialises it afresh, or
    // the first list would leak.
    zu_ptbl_free(&g_tbl);
    nmg_face_tabulate(&g_tbl, &m->magic, vlfree);
    for (int64_t i = 0; i < g_tbl.count; i++) {
        struct face *f = (struct face *)ZU_PTBL_GET(&g_tbl, i);
        NMG_CK_FACE(f);
        count += nmg_ck_fg_verts(f->fu_p, f, tol);
    }
    zu_ptbl_free(&g_tbl);
    return count;
}

int nmg_check_radial(const struct edgeuse *eu, const struct zn_tol *tol) {
    NMG_CK_EDGEUSE(eu);
    NMG_CK_TOL(tol);
    const struct shell *s = nmg_find_s_of_eu(eu);
    NMG_CK_SHELL(s);
    return 0;
}

// Returns 1 when two neighbouring faces around the edge, counting only those of s1 and s2, turn
// unlike sides to each other, else 0. s2 may be NULL to check s1 alone. An edge with no face in s1
// also gives 0.
int nmg_eu_2s_orient_bad(const struct edgeuse *eu, const struct shell *s1, const struct shell *s2,
                         const struct zn_tol *tol) {
    NMG_CK_EDGEUSE(eu);
    NMG_CK_SHELL(s1);
    if (s2) NMG_CK_SHELL(s2);
    NMG_CK_TOL(tol);

    int ret = 0;
    // The first use around the edge lying in a face of s1.
    const struct edgeuse *cur = eu;
    bool found = false;
    do {
        const struct faceuse *fu = fu_of_eu(cur);
        if (fu) {
            NMG_CK_SHELL(fu->s_p);
            if (fu->s_p == s1) {
                found = true;
                break;
            }
        }
        // The radial step crosses to the neighbouring face and the mate step to that face's far
        // side, so each turn advances by one face.
        cur = cur->radial_p->eumate_p;
    } while (cur != eu);

    if (found) {
        int o = fu_of_eu(cur)->orientation;
        const struct edgeuse *eurstart = cur->radial_p;
        NMG_CK_EDGEUSE(eurstart);
        const struct edgeuse *eur = eurstart;
        // Two faces A and B that agree: cur is A's OT_SAME side and eur B's OT_SAME side, a match.
        // cur moves to B's OT_OPPOSITE side, whose radial is A's OT_OPPOSITE side, again a match.
        // cur is then A's OT_SAME side, its radial is eurstart, and the walk ends.
        do {
            NMG_CK_EDGEUSE(eur);
            const struct faceuse *fu = fu_of_eu(eur);
            if (fu) {
                NMG_CK_FACEUSE(fu);
                NMG_CK_SHELL(fu->s_p);
            }
            if (fu && (fu->s_p == s1 || (s2 && fu->s_p == s2))) {
                // Sides facing each other across the gap must have equal orientation. The
                // exception is a face that meets itself: when no other counted face lies between,
                // eur is cur's own mate, which naturally has the opposite orientation.
                if (fu->orientation != o && eur != cur->eumate_p) {
                    nmg_pr_fu_around_eu(eu, tol);
                    zu_log(
                        "nmg_eu_2s_orient_bad(eu=%p, s1=%p, s2=%p) bad radial parity eu1=%p, "
                        "eur=%p, "
                        "eurstart=%p\n",
                        (const void *)eu, (const void *)s1, (const void *)s2, (const void *)cur,
                        (const void *)eur, (const void *)eurstart);
                    ret = 1;
                    break;
                }
                // Cross the accepted face to its far side. The orientation there is what the next
                // counted face has to match.
                cur = eur->eumate_p;
                NMG_CK_LOOPUSE(cur->up.lu_p);
                const struct faceuse *cfu = cur->up.lu_p->up.fu_p;
                NMG_CK_FACEUSE(cfu);
                o = cfu->orientation;
                eur = cur->radial_p;
            } else {
                // Wires and faces of other shells are stepped over with cur and o unchanged, so
                // parity is compared between the counted faces on either side of them.
                const struct edgeuse *m = eur->eumate_p;
                NMG_CK_EDGEUSE(m);
                // The walk relies on mates pointing at each other. With a broken pair it might
                // never come back to eurstart.
                if (m->eumate_p != eur) zu_bomb("nmg_eu_2s_orient_bad: bad edgeuse mate\n");
                eur = m->radial_p;
                NMG_CK_EDGEUSE(eur);
            }
        } while (eur != eurstart);
    }

    if (nmg_debug & NMG_DEBUG_BASIC)
        zu_log("nmg_eu_2s_orient_bad(eu=%p, s1=%p, s2=%p) ret=%d\n", (const void *)eu,
               (const void *)s1, (const void *)s2, ret);
    return ret;
}

// Walks the loops of the shell's faces only; wire loops, wire edges and a lone vertex held
// directly by the shell are not visited.
int nmg_ck_closed_surf(const struct shell *s, const struct zn_tol *tol) {
    NMG_CK_SHELL(s);
    NMG_CK_TOL(tol);
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        NMG_CK_FACEUSE(fu);
        const struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            NMG_CK_LOOPUSE(lu);
            // A loopuse holds either one vertexuse or a ring of edgeuses, and the first child's
            // magic tells which. A single-vertex loop has no edges to go around, so only its
            // records are checked.
            if (NMG_LU_CHILD_MAGIC(lu) == NMG_VERTEXUSE_MAGIC) {
                const struct vertexuse *vu = (const struct vertexuse *)lu->down_hd.forw;
                ck_aligned(vu, NMG_VERTEXUSE_MAGIC, "vertexuse");
                NMG_CK_VERTEX(vu->v_p);
            } else {
                const struct edgeuse *eu;
                ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                    NMG_CK_EDGEUSE(eu);
                    (void)nmg_check_radial(eu, tol);
                }
            }
        }
    }
    return 0;
}

int nmg_ck_closed_region(const struct nmgregion *r, const struct zn_tol *tol) {
    NMG_CK_REGION(r);
    NMG_CK_TOL(tol);
    const struct shell *s;
    ZU_LIST_FOR(s, shell, &r->s_hd)(void) nmg_ck_closed_surf(s, tol);
    return 0;
}

// Stops the program unless v is used by both faceuses and lies within tolerance of both planes.
// Use is tested first, then position, so a missing use is reported before any distance is
// computed.
void nmg_ck_v_in_2fus(const struct vertex *v, const struct faceuse *fu1, const struct faceuse *fu2,
                      const struct zn_tol *tol) {
    NMG_CK_VERTEX(v);
    NMG_CK_FACEUSE(fu1);
    NMG_CK_FACEUSE(fu2);
    NMG_CK_TOL(tol);

    bool found1 = false, found2 = false;
    const struct vertexuse *vu;
    ZU_LIST_FOR(vu, vertexuse, &v->vu_hd) {
        const struct faceuse *fu = nmg_find_fu_of_vu(vu);
        // The match is on the exact faceuse, so a use in the opposite side of the same face does
        // not count. The two tests are independent, which lets fu1 and fu2 be the same faceuse.
        if (fu == fu1) found1 = true;
        if (fu == fu2) found2 = true;
        if (found1 && found2) break;
    }

    if (!found1 || !found2) {
        struct zu_vls str = ZU_VLS_EMPTY;
        zu_vls_printf(&str, "nmg_ck_v_in_2fus: vertex %p not used in", (const void *)v);
        if (!found1) zu_vls_printf(&str, " faceuse %p", (const void *)fu1);
        if (!found2) zu_vls_printf(&str, " faceuse %p", (const void *)fu2);
        zu_bomb(zu_vls_addr(&str));
    }

    plane_t pl1, pl2;
    nmgcore::fu_plane(pl1, fu1);
    nmgcore::fu_plane(pl2, fu2);
    NMG_CK_VERTEX_G(v->vg_p);
    const fastf_t *p = v->vg_p->coord;
    const double d1 = signed_dist(pl1, p);
    const double d2 = signed_dist(pl2, p);
    if (!within(d1, tol) || !within(d2, tol)) {
        struct zu_vls str = ZU_VLS_EMPTY;
        zu_vls_printf(&str, "nmg_ck_v_in_2fus: vertex %p (%g %g %g) not in plane of",
                      (const void *)v, p[0], p[1], p[2]);
        // Only the planes that failed are named: with d1 at 0 and d2 well beyond tolerance, the
        // message lists fu2 alone.
        if (!within(d1, tol)) zu_vls_printf(&str, " faceuse %p (off by %g)", (const void *)fu1, d1);
        if (!within(d2, tol)) zu_vls_printf(&str, " faceuse %p (off by %g)", (const void *)fu2, d2);
        zu_bomb(zu_vls_addr(&str));
    }
}

void nmg_ck_vs_in_region(const struct nmgregion *r, struct zu_list *vlfree,
                         const struct zn_tol *tol) {
    NMG_CK_REGION(r);
    NMG_CK_TOL(tol);
    const struct model *m = r->m_p;
    NMG_CK_MODEL(m);

    VsState st;
    // Indices run from 0 to maxindex inclusive, hence the extra slot: a maxindex of 9 needs 10
    // flags. The zeroed allocation marks every vertex as not yet seen.
    st.n_visited = m->maxindex + 1;
    st.visited = (unsigned char *)zu_calloc((size_t)st.n_visited, 1, "visited[]");
    st.tol = tol;
    // Zeroing the table leaves all other callbacks unset, so vertices are the only records acted
    // on.
    struct nmg_visit_table htab = {};
    htab.visit_vertex = vs_in_region_vertex;
    nmg_visit((uint32_t *)&r->l.magic, &htab, &st, vlfree);
    zu_free(st.visited, "visited[]");
}
