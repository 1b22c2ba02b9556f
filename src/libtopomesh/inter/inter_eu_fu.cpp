// Edgeuses against a face in 3D: each edge of one face is met with the other face's plane, loops
// and vertices, both faces' edges are broken where they meet, and the vertices of either face on
// the line of intersection are then enlisted with their distance from the line's point.
#include <topomesh/nmg.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_fuse.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_inter.h>
#include <topomesh/nmg_inter_geom.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_split.h>
#include <topomesh/nmg_tab.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <cmath>

#include "inter/inter_geom_private.h"

using nmginter::polysect;

namespace {

struct vertex *eu_start_v(const struct edgeuse *eu) {
    return eu->vu_p->v_p;
}
struct vertex *eu_end_v(const struct edgeuse *eu) {
    return eu->eumate_p->vu_p->v_p;
}

// An absolute bound on a bare number, not tol->dist: it is applied to positions given as a
// fraction of an edge, 0 at its start and 1 at its end.
bool near0(double x) {
    return x > -SMALL_FASTF && x < SMALL_FASTF;
}
bool near1(double x) {
    return near0(x - 1.0);
}

// Breaks every edge of fu and then the edge of eu at v.
void break_both_at(struct vertex *v, struct faceuse *fu, struct edgeuse *eu, struct zu_list *vlfree,
                   const struct zn_tol *tol) {
    nmg_break_all_es_on_v(&fu->l.magic, v, vlfree, tol);
    nmg_break_all_es_on_v(&eu->l.magic, v, vlfree, tol);
}

// Gives v a use in fu unless it has one, and records v among fu's vertices.
void give_use_in_fu(struct vertex *v, struct faceuse *fu, struct zu_ptbl *verts,
                    const struct zn_tol *tol) {
    if (nmg_find_v_in_face(v, fu)) return;
    (void)nmg_make_dualvu(v, fu, tol);
    // Later edges are tested against this same table, so a vertex added now can break one of them.
    zu_ptbl_ins_unique(verts, v);
}

// Contact with the border of the face does not count as inside; nmg_isect_eu_verts and
// nmg_isect_eu_eu look for those meetings.
bool strictly_inside(const point_t p, struct faceuse *fu, struct zu_list *vlfree,
                     const struct zn_tol *tol) {
    return nmg_class_pnt_fu_except(p, fu, nullptr, nullptr, nullptr, nullptr, 0, 0, vlfree, tol) ==
           NMG_CLASS_AinB;
}

}  // namespace

// Puts into inters the members of verts that lie on eu. Its ends are matched by pointer, the
// others by distance from the segment.
extern "C" void nmg_isect_eu_verts(struct edgeuse *eu, struct vertex_g *vg1, struct vertex_g *vg2,
                                   struct zu_ptbl *verts, struct zu_ptbl *inters,
                                   const struct zn_tol *tol) {
    NMG_CK_EDGEUSE(eu);
    NMG_CK_VERTEX_G(vg1);
    NMG_CK_VERTEX_G(vg2);
    NMG_CK_TOL(tol);
    for (int64_t i = 0; i < verts->count; i++) {
        struct vertex *v = (struct vertex *)ZU_PTBL_GET(verts, i);
        NMG_CK_VERTEX(v);
        if (v == eu_start_v(eu) || v == eu_end_v(eu)) {
            // An end breaks nothing, yet it has to be listed: with inters empty, nmg_isect_eu_fu
            // would go on to look for a crossing with the plane, although the edge already meets
            // the face here.
            zu_ptbl_ins_unique(inters, v);
            continue;
        }
        NMG_CK_VERTEX_G(v->vg_p);
        fastf_t dist;
        point_t pca;
        if (zg_dist_pnt3_lseg3(&dist, pca, vg1->coord, vg2->coord, v->vg_p->coord, tol) == 0)
            zu_ptbl_ins_unique(inters, v);
    }
}

// Records in inters where eu1 meets eu2, an edge of the other face, and leaves the breaking of eu1
// to the caller; at a plain crossing eu2 is split at once. dir1 must be the full vector from vg1a
// to vg1b, because positions are read as fractions of it.
extern "C" void nmg_isect_eu_eu(struct edgeuse *eu1, struct vertex_g *vg1a, struct vertex_g *vg1b,
                                const vect_t dir1, struct edgeuse *eu2, struct zu_ptbl *verts,
                                struct zu_ptbl *inters, const struct zn_tol *tol) {
    NMG_CK_EDGEUSE(eu1);
    NMG_CK_EDGEUSE(eu2);
    NMG_CK_VERTEX_G(vg1a);
    NMG_CK_VERTEX_G(vg1b);
    NMG_CK_TOL(tol);
    if (polysect()) zu_log("nmg_isect_eu_eu(eu1=%p, eu2=%p)\n", (void *)eu1, (void *)eu2);

    struct vertex *v1a = eu_start_v(eu1), *v1b = eu_end_v(eu1);
    struct vertex *v2a = eu_start_v(eu2), *v2b = eu_end_v(eu2);
    const struct vertex_g *vg2a = v2a->vg_p, *vg2b = v2b->vg_p;
    NMG_CK_VERTEX_G(vg2a);
    NMG_CK_VERTEX_G(vg2b);

    // Segments whose boxes lie apart by more than the tolerance cannot meet.
    for (int i = 0; i < 3; i++) {
        const double min1 = fmin(vg1a->coord[i], vg1b->coord[i]);
        const double max1 = fmax(vg1a->coord[i], vg1b->coord[i]);
        const double min2 = fmin(vg2a->coord[i], vg2b->coord[i]);
        const double max2 = fmax(vg2a->coord[i], vg2b->coord[i]);
        // A gap on one axis is enough. With a tolerance of 0.0005, the ranges 0 to 1 and 1.001 to
        // 2 are apart, while 0 to 1 and 1.0003 to 2 are not.
        if (min1 > max2 + tol->dist || min2 > max1 + tol->dist) return;
    }

    vect_t dir2;
    VSUB2(dir2, vg2b->coord, vg2a->coord);
    fastf_t dist[2];
    const int code = zg_isect_lseg3_lseg3(dist, vg1a->coord, dir1, vg2a->coord, dir2, tol);
    if (code < 0) {
        if (polysect()) zu_log("\tnmg_isect_eu_eu: No intersection\n");
        return;
    }

    if (code == 1) {
        // Edges that are not collinear meet once, so a shared vertex already is the meeting point.
        if (v1a == v2a || v1a == v2b || v1b == v2a || v1b == v2b) return;
        // An end of edgeuse 1 touches edgeuse 2, so edgeuse 1 needs no break. Edgeuse 2 can get
        // its break in the other order of faces in nmg_isect_fu_jra, where that end is in the
        // vertex table.
        if (near0(dist[0]) || near1(dist[0])) return;
        if (near0(dist[1]) || near1(dist[1])) {
            // The segments meet at an end of edgeuse 2. That end breaks edgeuse 1 only if it
            // lies on it within tolerance: the two segments can pass within tolerance of each
            // other next to an end that is itself farther off. Such an end would be the edge's
            // only break point, breaking nothing, and the edge's crossing with the face's
            // plane would be lost; it is left out, and the crossing is found as one.
            struct vertex *end = near0(dist[1]) ? v2a : v2b;
            fastf_t off;
            point_t pca;
            if (zg_dist_pnt3_lseg3(&off, pca, vg1a->coord, vg1b->coord, end->vg_p->coord, tol) <= 2)
                zu_ptbl_ins_unique(inters, end);
            return;
        }
        // The segments may pass within tolerance without touching, so the middle of the two points
        // is taken: z = 0 and z = 0.0004 give z = 0.0002.
        point_t p1, p2, hit;
        VJOIN1(p1, vg1a->coord, dist[0], dir1);
        VJOIN1(p2, vg2a->coord, dist[1], dir2);
        for (int i = 0; i < 3; i++) hit[i] = 0.5 * (p1[i] + p2[i]);

        // Searching the whole model lets a vertex from an earlier intersection be used again
        // instead of adding a second one at the same spot.
        struct vertex *v = nmg_find_pnt_in_model(nmg_find_model(&eu2->l.magic), hit, tol);
        if (polysect()) {
            zu_log("nmg_isect_eu_eu: intersection at (%g %g %g)\n", hit[0], hit[1], hit[2]);
            zu_log("splitting eu %p at v=%p\n", (void *)eu2, (void *)v);
        }
        // With v null the split makes its own vertex, which new_eu starts at and which still needs
        // coordinates.
        struct edgeuse *new_eu = nmg_esplit(v, eu2, 1);
        if (!v) {
            v = eu_start_v(new_eu);
            nmg_vertex_gv(v, hit);
            if (polysect()) zu_log("\tcreated new vertex %p\n", (void *)v);
        }
        // Through inters the caller breaks edgeuse 1 here; through verts later edges are tested
        // against this vertex.
        zu_ptbl_ins_unique(inters, v);
        zu_ptbl_ins_unique(verts, v);
        return;
    }

    // Collinear overlap: the other edge's ends strictly inside this edge.
    vect_t to_a, from_a, to_b, from_b;
    // Positive products mean past the start and short of the end. For an edge from x = 0 to 4 and
    // v2a at x = 1 they are 4 and 12, so v2a is taken; v2b at x = 6 gives -8 for the second and is
    // left out. Coinciding ends give 0 and add nothing.
    VSUB2(to_a, vg2a->coord, vg1a->coord);
    VSUB2(from_a, vg1b->coord, vg2a->coord);
    if (VDOT(to_a, dir1) > SMALL_FASTF && VDOT(from_a, dir1) > SMALL_FASTF)
        zu_ptbl_ins_unique(inters, v2a);
    VSUB2(to_b, vg2b->coord, vg1a->coord);
    VSUB2(from_b, vg1b->coord, vg2b->coord);
    if (VDOT(to_b, dir1) > SMALL_FASTF && VDOT(from_b, dir1) > SMALL_FASTF)
        zu_ptbl_ins_unique(inters, v2b);
}

// Vertices and edges of the face that meet eu come first, and both sides are broken there. Only if
// there are none is the crossing with the plane tried as a point inside the face, splitting eu
// where needed. verts has to start as the vertex table of fu and grows with the vertices added on
// the way.
extern "C" void nmg_isect_eu_fu(struct nmg_inter_struct *is, struct zu_ptbl *verts,
                                struct edgeuse *eu, struct faceuse *fu, struct zu_list *vlfree) {
    NMG_CK_INTER_STRUCT(is);
    NMG_CK_EDGEUSE(eu);
    NMG_CK_FACEUSE(fu);
    const struct zn_tol *tol = &is->tol;
    if (polysect()) zu_log("nmg_isect_eu_fu: eu=%p, fu=%p START\n", (void *)eu, (void *)fu);

    if (nmg_find_fu_of_eu(eu) == fu) {
        zu_log("nmg_isect_eu_fu() called with eu (%p) from its own fu (%p)\n", (void *)eu,
               (void *)fu);
        zu_bomb("nmg_isect_eu_fu() called with eu from its own fu");
    }
    struct model *m = nmg_find_model(&eu->l.magic);
    struct model *fu_m = nmg_find_model(&fu->l.magic);
    if (m != fu_m) {
        zu_log("nmg_isect_eu_fu() called with EU (%p) from model (%p)\n", (void *)eu, (void *)m);
        zu_log("\tand FU (%p) from model (%p)\n", (void *)fu, (void *)fu_m);
        zu_bomb("nmg_isect_eu_fu() called with EU and FU from different models");
    }

    struct vertex *v1 = eu_start_v(eu), *v2 = eu_end_v(eu);
    struct vertex_g *vg1 = v1->vg_p, *vg2 = v2->vg_p;
    NMG_CK_VERTEX_G(vg1);
    NMG_CK_VERTEX_G(vg2);

    vect_t edge_dir, u;
    VSUB2(edge_dir, vg2->coord, vg1->coord);
    const double len = MAGNITUDE(edge_dir);
    // Has to come before the division by len.
    if (len < tol->dist) {
        if (polysect()) zu_log("\tnmg_isec_eu_fu: 0 length edge\n");
        return;
    }
    VSCALE(u, edge_dir, 1.0 / len);

    // Where the edge's line meets the face's plane.
    plane_t pl;
    nmginter::fu_plane(pl, fu);
    fastf_t t;
    // As u has unit length, t is a distance from v1, negative behind it, and can be compared with
    // len and tol->dist below.
    if (zg_isect_line3_plane(&t, vg1->coord, u, pl, tol) < 1) {
        if (polysect()) zu_log("\tnmg_isec_eu_fu: no intersection\n");
        return;
    }
    point_t hit;
    VJOIN1(hit, vg1->coord, t, u);
    if (polysect()) zu_log("\tintersection point at (%g %g %g)\n", hit[0], hit[1], hit[2]);

    // Vertices of the face on the edge, and crossings of the edge with the face's edges.
    struct zu_ptbl inters;
    zu_ptbl_init(&inters, 64, " &inters");
    nmg_isect_eu_verts(eu, vg1, vg2, verts, &inters, tol);
    for (struct zu_list *lp = fu->lu_hd.forw; lp != &fu->lu_hd; lp = lp->forw) {
        struct loopuse *lu = (struct loopuse *)lp;
        NMG_CK_LOOPUSE(lu);
        if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) continue;
        for (struct zu_list *ep = lu->down_hd.forw; ep != &lu->down_hd; ep = ep->forw)
            nmg_isect_eu_eu(eu, vg1, vg2, edge_dir, (struct edgeuse *)ep, verts, &inters, tol);
    }

    if (inters.count == 1) {
        struct vertex *v = (struct vertex *)ZU_PTBL_GET(&inters, 0);
        if (polysect())
            zu_log("Only one intersect vertex (%p), just split all EU's at (%p)\n", (void *)v,
                   (void *)v);
        // An end of eu found here is already used by both the edge and the face, so there is
        // nothing to break.
        if (v != v1 && v != v2) break_both_at(v, fu, eu, vlfree, tol);
    } else if (inters.count > 1) {
        const size_t n = (size_t)inters.count;
        if (polysect()) zu_log("%zu intersect vertices along eu (%p)\n", n, (void *)eu);
        fastf_t *inter_dist =
            (fastf_t *)zu_calloc(n, sizeof(fastf_t), "nmg_isect_eu_fu: inter_dist");
        for (size_t i = 0; i < n; i++) {
            const struct vertex *v = (const struct vertex *)ZU_PTBL_GET(&inters, i);
            NMG_CK_VERTEX_G(v->vg_p);
            vect_t rel;
            VSUB2(rel, v->vg_p->coord, vg1->coord);
            if (VDOT(rel, u) < -SMALL_FASTF)
                zu_bomb("nmg_isect_eu_fu: intersection point not on eu\n");
            // Squares are enough to pick the farthest vertex, and the log below prints them as
            // they are.
            inter_dist[i] = MAGSQ(rel);
        }
        if (polysect()) {
            zu_log("Intersect vertices along eu %p:\n", (void *)eu);
            for (size_t i = 0; i < n; i++)
                zu_log("%zu %p %g\n", i + 1, ZU_PTBL_GET(&inters, i), inter_dist[i]);
        }
        // Break from the far end inwards, so that eu keeps running from v1 to the next break.
        for (;;) {
            // With squares 0, 4 and 9 the picks are 9, 4 and 0. Used entries become -10, below the
            // starting value of -1, so in the end far stays at n and the loop stops.
            size_t far = n;
            double far_dist = -1.0;
            for (size_t i = 0; i < n; i++) {
                if (inter_dist[i] > far_dist) {
                    far_dist = inter_dist[i];
                    far = i;
                }
            }
            if (far == n) break;
            inter_dist[far] = -10.0;
            struct vertex *v = (struct vertex *)ZU_PTBL_GET(&inters, far);
            // v1 and v2 were read before any break, so they are still the original ends even when
            // eu has become shorter.
            if (v == v1 || v == v2) continue;
            if (polysect())
                zu_log("Breaking edges at vertex #%zu, dist=%g, v=%p\n", far + 1, far_dist,
                       (void *)v);
            break_both_at(v, fu, eu, vlfree, tol);
        }
        zu_free(inter_dist, "nmg_isect_eu_fu: inter_dist");
    } else {
        if (polysect()) zu_log("\tNo intersection points found\n");
        const double d1 = VDOT(pl, vg1->coord) - pl[3];
        const double d2 = VDOT(pl, vg2->coord) - pl[3];
        // An end within tolerance of the plane needs no split, just a use in the face if it lies
        // inside. v2 is considered only when v1 is off the plane.
        if (fabs(d1) < tol->dist) {
            if (strictly_inside(vg1->coord, fu, vlfree, tol)) give_use_in_fu(v1, fu, verts, tol);
        } else if (fabs(d2) < tol->dist) {
            if (strictly_inside(vg2->coord, fu, vlfree, tol)) give_use_in_fu(v2, fu, verts, tol);
        } else if (t >= -tol->dist && t <= len + tol->dist) {
            struct vertex *cand = nullptr;
            if (zg_pnt3_pnt3_equal(hit, vg1->coord, tol)) {
                cand = v1;
                // Taking the vertex's own coordinates has the face tested at the very point that
                // may get a use in it.
                VMOVE(hit, vg1->coord);
            } else if (zg_pnt3_pnt3_equal(hit, vg2->coord, tol)) {
                cand = v2;
                VMOVE(hit, vg2->coord);
            } else if (polysect()) {
                zu_log("\tHit point is not within tolerance of eu endpoints\n");
            }
            if (strictly_inside(hit, fu, vlfree, tol)) {
                // The lookup can also return an end of eu, hence the comparison that follows;
                // splitting eu at its own end would make a zero-length edge.
                if (!cand) cand = nmg_find_pnt_in_model(m, hit, tol);
                if (cand == v1 || cand == v2) {
                    give_use_in_fu(cand, fu, verts, tol);
                } else {
                    if (polysect())
                        zu_log("\tsplitting eu (%p) at hit_pt (v=%p)\n", (void *)eu, (void *)cand);
                    struct edgeuse *new_eu = nmg_esplit(cand, eu, 1);
                    if (!cand) {
                        cand = eu_start_v(new_eu);
                        nmg_vertex_gv(cand, hit);
                        if (polysect()) zu_log("\tnew vertex at hit point is %p\n", (void *)cand);
                    }
                    // The vertex is then used in both faces, so nmg_is_vertex_on_inter accepts it
                    // without a distance test.
                    give_use_in_fu(cand, fu, verts, tol);
                }
            }
        } else if (polysect()) {
            zu_log("\tnmg_isec_eu_fu: intersection beyond ends of EU\n");
        }
    }

    zu_ptbl_free(&inters);
    if (polysect()) zu_log("nmg_isect_eu_fu: eu=%p, fu=%p END\n", (void *)eu, (void *)fu);
}

// Breaks the edges of both faces where they meet, then enlists the vertices on the line of
// intersection. Enlisting comes last because the breaks create vertices that belong on that line.
// The line, as pt and dir, and the tolerance must already be set in is.
extern "C" void nmg_isect_fu_jra(struct nmg_inter_struct *is, struct faceuse *fu1,
                                 struct faceuse *fu2, struct zu_ptbl *eu1_list,
                                 struct zu_ptbl *eu2_list, struct zu_list *vlfree) {
    NMG_CK_INTER_STRUCT(is);
    NMG_CK_FACEUSE(fu1);
    NMG_CK_FACEUSE(fu2);
    ZU_CK_MAGIC(eu1_list, ZU_PTBL_MAGIC, "zu_ptbl");
    ZU_CK_MAGIC(eu2_list, ZU_PTBL_MAGIC, "zu_ptbl");
    if (polysect()) zu_log("nmg_isect_fu_jra(fu1=%p, fu2=%p) START\n", (void *)fu1, (void *)fu2);

    // Each face's edges against the other face, in both orders.
    struct faceuse *const order[2][2] = {{fu1, fu2}, {fu2, fu1}};
    for (const auto &pair : order) {
        struct faceuse *fu_e = pair[0], *fu_v = pair[1];
        struct zu_ptbl verts, eus;
        // Built inside the loop, so the second pass sees the vertices and split edges left by the
        // first.
        nmg_vertex_tabulate(&verts, &fu_v->l.magic, vlfree);
        nmg_edgeuse_tabulate(&eus, &fu_e->l.magic, vlfree);
        for (int64_t i = 0; i < eus.count; i++) {  // count re-read: calls may add entries
            struct edgeuse *eu = (struct edgeuse *)ZU_PTBL_GET(&eus, i);
            NMG_CK_EDGEUSE(eu);
            // Curved edges are left out, as the steps that follow treat an edge as a straight run
            // between its vertices. An edge without geometry is let through.
            if (eu->g.magic_p && *eu->g.magic_p == NMG_EDGE_G_CNURB_MAGIC) continue;
            nmg_isect_eu_fu(is, &verts, eu, fu_v, vlfree);
        }
        zu_ptbl_free(&verts);
        zu_ptbl_free(&eus);
    }

    // Every vertex of either face lying on the line of intersection.
    struct zu_ptbl verts, verts2;
    // Tabulated afresh to include vertices added by the passes; the merge without duplicates
    // handles a vertex shared by both faces once.
    nmg_vertex_tabulate(&verts, &fu1->l.magic, vlfree);
    nmg_vertex_tabulate(&verts2, &fu2->l.magic, vlfree);
    zu_ptbl_cat_uniq(&verts, &verts2);
    zu_ptbl_free(&verts2);
    for (int64_t i = 0; i < verts.count; i++) {
        struct vertex *v = (struct vertex *)ZU_PTBL_GET(&verts, i);
        NMG_CK_VERTEX(v);
        if (!nmg_is_vertex_on_inter(v, fu1, fu2, is, vlfree)) continue;
        NMG_CK_VERTEX_G(v->vg_p);
        vect_t rel;
        // The distance has no sign, so it gives the order along the line only if is->pt lies
        // before all these vertices.
        VSUB2(rel, is->pt, v->vg_p->coord);
        const double dist = MAGNITUDE(rel);
        for (struct zu_list *p = v->vu_hd.forw; p != &v->vu_hd; p = p->forw) {
            struct vertexuse *vu = (struct vertexuse *)p;
            NMG_CK_VERTEXUSE(vu);
            struct faceuse *fu = nmginter::fu_of_vu(vu);
            // v may be used in other faces as well; the uses in these two are enlisted one by one,
            // all at the same distance.
            if (fu != fu1 && fu != fu2) continue;
            if (polysect())
                zu_log("\tenlisting vu %p (%p) from fu (%p)\n", (void *)vu, (void *)v, (void *)fu);
            nmg_enlist_one_vu(is, vu, dist);
        }
    }
    zu_ptbl_free(&verts);
    if (polysect()) zu_log("nmg_isect_fu_jra(fu1=%p, fu2=%p) END\n", (void *)fu1, (void *)fu2);
}
