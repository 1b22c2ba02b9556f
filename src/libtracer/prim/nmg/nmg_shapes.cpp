// Recognising NMG models that are exactly an ARB (a convex polyhedron of four to eight vertices)
// or a truncated general cone, and filling that primitive's record. Neither test changes the
// model; a record is filled only once every check has passed.

#include <math.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_tab.h>
#include <tracer/plot.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/nmg.h>
#include <tracer/prim/tgc.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/ptbl.h>

#include <vector>

#include "nmg_walk_private.h"

using nmgwalk::count_edgeuses;
using nmgwalk::first_child_is_edgeuse;
using nmgwalk::first_of;
using nmgwalk::next_eu;

namespace {

// A face may carry no geometry at all, so the pointer is tested before the magic is read.
// face_normal dereferences the plane without testing, so callers must have had true from here
// first.
bool planar(const struct faceuse *fu) {
    return fu->f_p->g.magic_p && *fu->f_p->g.magic_p == NMG_FACE_G_PLANE_MAGIC;
}

// The faceuse's outward normal: its face's plane normal, reversed when exactly one of "not
// OT_SAME" and "flipped" holds.
void face_normal(vect_t n, const struct faceuse *fu) {
    VMOVE(n, fu->f_p->g.plane_p->N);
    if ((fu->orientation != OT_SAME) != (fu->f_p->flip != 0)) VREVERSE(n, n);
}

// Two faceuses back each face and their normals point opposite ways; moving to the OT_SAME one
// lets normals from different faces be compared.
struct faceuse *same_side(struct faceuse *fu) {
    return fu->orientation == OT_SAME ? fu : fu->fumate_p;
}

struct loopuse *first_loop(const struct faceuse *fu) {
    return first_of<struct loopuse>(&fu->lu_hd);
}

struct edgeuse *first_eu(const struct loopuse *lu) {
    return first_of<struct edgeuse>(&lu->down_hd);
}


const fastf_t *point_of(const struct edgeuse *eu) {
    return eu->vu_p->v_p->vg_p->coord;
}

bool one_edge_loop(const struct faceuse *fu) {
    // The head's second successor is the head again exactly when the list has one entry. Faces
    // with holes are rejected here, which lets later code look at the first loop alone.
    if (ZU_LIST_IS_EMPTY(&fu->lu_hd) || fu->lu_hd.forw->forw != &fu->lu_hd) return false;
    return first_child_is_edgeuse(first_loop(fu));
}

// One entry per face, as the OT_OPPOSITE mates are left out; counting both sides would double the
// face totals. The pointers still belong to the model.
std::vector<struct faceuse *> same_faceuses(const struct shell *s) {
    std::vector<struct faceuse *> out;
    struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd)
        if (fu->orientation == OT_SAME) out.push_back(fu);
    return out;
}

// The single shell of a model of one region with one shell, or null.
struct shell *only_shell(const struct model *m) {
    if (ZU_LIST_IS_EMPTY(&m->r_hd) || m->r_hd.forw->forw != &m->r_hd) return nullptr;
    const auto *r = first_of<struct nmgregion>(&m->r_hd);
    if (ZU_LIST_IS_EMPTY(&r->s_hd) || r->s_hd.forw->forw != &r->s_hd) return nullptr;
    return first_of<struct shell>(&r->s_hd);
}

// The faceuse list entry after fu, wrapping over the head.
struct faceuse *next_fu(const struct shell *s, const struct faceuse *fu) {
    struct zu_list *p = fu->l.forw;
    // The head is embedded in the shell and is not a faceuse, so it has to be stepped over before
    // the cast.
    if (p == &s->fu_hd) p = p->forw;
    return reinterpret_cast<struct faceuse *>(p);
}

// Walking the faceuses circularly from the second, the first whose first loop has n edgeuses,
// on its OT_SAME side.
struct faceuse *first_with_loop_of(const struct shell *s, size_t n) {
    const struct faceuse *start = first_of<struct faceuse>(&s->fu_hd);
    struct faceuse *fu = next_fu(s, start);
    for (;;) {
        if (!ZU_LIST_IS_EMPTY(&fu->lu_hd) && first_child_is_edgeuse(first_loop(fu)) &&
            count_edgeuses(first_loop(fu)) == n)
            return same_side(fu);
        // The start is tested last, so one full lap has been made when null is returned.
        if (fu == start) return nullptr;
        fu = next_fu(s, fu);
    }
}

// Every face check of the ARB test passes for the shell.
bool faces_are_convex(const struct shell *s) {
    for (struct faceuse *fu : same_faceuses(s)) {
        if (!planar(fu) || !one_edge_loop(fu)) return false;
        vect_t nf;
        face_normal(nf, fu);
        struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &first_loop(fu)->down_hd) {
            // An edge with no other face in this shell leads back to itself or its own mate, or to
            // nothing. The surface is then open at that edge and cannot bound a solid.
            struct edgeuse *rad = nmg_next_radial_eu(eu, s, 0);
            if (!rad || rad == eu || rad == eu->eumate_p) return false;
            struct faceuse *nfu = nmg_find_fu_of_eu(rad);
            if (!nfu) return false;
            // The radial edgeuse may lie on either side of the neighbour, and the opposite side
            // would give a negated normal.
            nfu = same_side(nfu);
            if (!planar(nfu)) return false;
            vect_t nr;
            face_normal(nr, nfu);
            // Coplanar neighbours have a cross product near zero, whose direction means nothing,
            // so they are accepted before it is taken.
            if (fabs(VDOT(nf, nr) - 1.0) < 1e-5) continue;
            vect_t c, d;
            VCROSS(c, nf, nr);
            // d must run the way this loop traverses the edge. Without a usable line geometry it
            // is taken from the two end points; otherwise the stored direction is used, reversed
            // unless the edgeuse is OT_SAME.
            if (eu->orientation == OT_NONE || !eu->g.magic_p ||
                *eu->g.magic_p != NMG_EDGE_G_LSEG_MAGIC) {
                VSUB2(d, point_of(eu->eumate_p), point_of(eu));
            } else if (eu->orientation == OT_SAME) {
                VMOVE(d, eu->g.lseg_p->e_dir);
            } else {
                VREVERSE(d, eu->g.lseg_p->e_dir);
            }
            // At a convex edge the cross product runs along the loop's direction. On a cube's top
            // face, normal +z, the edge beside the +x face runs towards +y, and z cross x is +y,
            // so the dot product is positive. A wall rising from that edge has normal -x there,
            // giving -y and a negative product.
            if (VDOT(c, d) < 0.0) return false;
        }
    }
    return true;
}

// Squared distances of a loop's vertices from their centre: answers false when the spread
// exceeds 0.1 % of the mean; the centre and the largest squared distance otherwise.
bool circular(const struct loopuse *lu, point_t centre, double *max_sq) {
    VSETALL(centre, 0.0);
    size_t n = 0;
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        VADD2(centre, centre, point_of(eu));
        n++;
    }
    // The centre is the plain average of the vertices, so the loop must not be empty.
    VSCALE(centre, centre, 1.0 / (double)n);
    double lo = INFINITY, hi = 0.0, sum = 0.0;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        const double d = DIST_PNT_PNT_SQ(centre, point_of(eu));
        lo = fmin(lo, d);
        hi = fmax(hi, d);
        sum += d;
    }
    const double mean = sum / (double)n;
    // Rejects a loop whose vertices all coincide, and also a NaN mean, before the divisions below.
    if (!(mean > 0.0)) return false;
    // The limit applies to squared distances, so it allows about 0.05 % in radius. With a mean of
    // 100, a largest value of 100.05 passes and 100.2 fails.
    if (fabs(hi - mean) / mean >= 0.001 || fabs(lo - mean) / mean >= 0.001) return false;
    *max_sq = hi;
    return true;
}

}  // namespace

// Returns 1 with arb_int filled, or 0 with it untouched. The vertex and face counts choose the
// kind of ARB, and the eight points are then read by walking from one face to the one opposite.
// Kinds with fewer than eight vertices repeat points.
extern "C" int nmg_to_arb(const struct model *m, struct rt_arb_internal *arb_int) {
    NMG_CK_MODEL(m);
    struct shell *s = only_shell(m);
    if (!s) return 0;
    struct zu_ptbl verts;
    nmg_vertex_tabulate(&verts, &s->l.magic, &rt_vlfree);
    const int64_t nv = verts.count;
    // Every exit after the tabulation goes through this, so the vertex table is released on each
    // path.
    auto answer = [&](int ret) {
        zu_ptbl_free(&verts);
        return ret;
    };
    if (nv < 4 || nv > 8) return answer(0);
    // Has to come before the convexity test, which may read vertex coordinates through point_of
    // without checking for geometry.
    for (int64_t i = 0; i < nv; i++)
        if (!static_cast<struct vertex *>(ZU_PTBL_GET(&verts, i))->vg_p) return answer(0);
    if (!faces_are_convex(s)) return answer(0);

    size_t f = 0, t = 0, q = 0;
    for (struct faceuse *fu : same_faceuses(s)) {
        f++;
        const size_t n = count_edgeuses(first_loop(fu));
        if (n == 3) t++;
        if (n == 4) q++;
    }
    // Any face that is neither a triangle nor a quadrilateral makes the sum fall short.
    if (f != t + q) return answer(0);
    // Vertices, triangles and quadrilaterals of each accepted kind. For six vertices, 2 triangles
    // and 3 quadrilaterals have (2*3 + 3*4) / 2 = 9 edges, and 6 - 9 + 5 = 2, as Euler's formula
    // requires.
    const struct {
        int64_t v;
        size_t t, q;
    } kinds[] = {{4, 4, 0}, {5, 4, 1}, {6, 2, 3}, {7, 2, 4}, {8, 0, 6}};
    bool known = false;
    for (const auto &k : kinds) known = known || (k.v == nv && k.t == t && k.q == q);
    if (!known) return answer(0);

    point_t pt[8];
    auto vpt = [&](int64_t i) {
        return static_cast<const struct vertex *>(ZU_PTBL_GET(&verts, i))->vg_p->coord;
    };
    // Crosses the edge to the adjacent face, then takes the mate there. The mate runs the other
    // way round, so a far face is read in the same rotational order as the near one and pt[i + 4]
    // lines up with pt[i].
    auto mate_of_radial = [](const struct edgeuse *eu) { return eu->radial_p->eumate_p; };
    switch (nv) {
        case 4:
            // The base triangle repeats its third point to fill four places, and the fourth vertex
            // fills the whole upper half.
            VMOVE(pt[0], vpt(0));
            VMOVE(pt[1], vpt(1));
            VMOVE(pt[2], vpt(2));
            VMOVE(pt[3], vpt(2));
            for (int i = 4; i < 8; i++) VMOVE(pt[i], vpt(3));
            break;
        case 5: {
            struct faceuse *fu = first_with_loop_of(s, 4);
            if (!fu) return answer(0);
            struct edgeuse *e0 = first_eu(first_loop(fu));
            struct edgeuse *e = e0;
            for (int i = 0; i < 4; i++, e = next_eu(e)) VMOVE(pt[i], point_of(e));
            // The radial edgeuse lies on a side triangle. The edge after the shared one joins the
            // base to the apex, and one of its two ends is a base corner; its mate starts at the
            // other end, the apex.
            const struct edgeuse *apex = next_eu(e0->radial_p)->eumate_p;
            for (int i = 4; i < 8; i++) VMOVE(pt[i], point_of(apex));
            break;
        }
        case 6: {
            struct faceuse *fu = first_with_loop_of(s, 3);
            if (!fu) return answer(0);
            struct edgeuse *e0 = first_eu(first_loop(fu));
            struct edgeuse *e1 = next_eu(e0), *e2 = next_eu(e1);
            // From the triangle, cross e0 to a side quadrilateral, go two edges on to its far
            // edge, and cross that to the other triangle. e3, e4 and e5 then start opposite e0, e1
            // and e2.
            struct edgeuse *e3 = mate_of_radial(next_eu(next_eu(e0->radial_p)));
            struct edgeuse *e4 = next_eu(e3), *e5 = next_eu(e4);
            // The first four points go round the side quadrilateral shared by e0, not round a
            // triangle. The two remaining vertices, e2 and e5, are each doubled to form the other
            // half.
            VMOVE(pt[0], point_of(e1));
            VMOVE(pt[1], point_of(e0));
            VMOVE(pt[2], point_of(e3));
            VMOVE(pt[3], point_of(e4));
            VMOVE(pt[4], point_of(e2));
            VMOVE(pt[5], point_of(e2));
            VMOVE(pt[6], point_of(e5));
            VMOVE(pt[7], point_of(e5));
            break;
        }
        case 7: {
            struct faceuse *chosen = nullptr;
            for (struct faceuse *fu : same_faceuses(s)) {
                size_t tri = 0, quad = 0;
                struct edgeuse *eu;
                ZU_LIST_FOR(eu, edgeuse, &first_loop(fu)->down_hd) {
                    struct faceuse *nfu = nmg_find_fu_of_eu(eu->radial_p);
                    if (!nfu || ZU_LIST_IS_EMPTY(&nfu->lu_hd)) continue;
                    const size_t n = count_edgeuses(first_loop(nfu));
                    tri += n == 3;
                    quad += n == 4;
                }
                // Such a face has four edges, and both triangles of the solid are its neighbours.
                // The one face left over is a quadrilateral that shares a single vertex with it,
                // so that vertex will appear in both halves of pt.
                if (tri == 2 && quad == 2) {
                    chosen = same_side(fu);
                    break;
                }
            }
            if (!chosen) return answer(0);
            struct edgeuse *e0 = first_eu(first_loop(chosen));
            struct edgeuse *e = e0;
            for (int i = 0; i < 4; i++, e = next_eu(e)) VMOVE(pt[i], point_of(e));
            e = mate_of_radial(next_eu(next_eu(e0->radial_p)));
            struct faceuse *efu = nmg_find_fu_of_eu(e);
            // Two edges on is right when the neighbour across e0 is a quadrilateral, or a triangle
            // whose shared vertex is at the end of e0. If the shared vertex is at the start of e0,
            // two edges on leads to another neighbour of the chosen face, which the radial test
            // detects; one edge on then reaches the opposite face, and pt[4] equals pt[0].
            if (efu && nmg_faces_are_radial(efu, chosen)) e = mate_of_radial(next_eu(e0->radial_p));
            for (int i = 4; i < 8; i++, e = next_eu(e)) VMOVE(pt[i], point_of(e));
            break;
        }
        case 8: {
            // All six faces are quadrilaterals here, so any of them can serve as the first half.
            struct faceuse *fu = same_side(first_of<struct faceuse>(&s->fu_hd));
            struct edgeuse *e0 = first_eu(first_loop(fu));
            struct edgeuse *e = e0;
            for (int i = 0; i < 4; i++, e = next_eu(e)) VMOVE(pt[i], point_of(e));
            e = mate_of_radial(next_eu(next_eu(e0->radial_p)));
            for (int i = 4; i < 8; i++, e = next_eu(e)) VMOVE(pt[i], point_of(e));
            break;
        }
    }
    for (int i = 0; i < 8; i++) VMOVE(arb_int->pt[i], pt[i]);
    arb_int->magic = RT_ARB_INTERNAL_MAGIC;
    return answer(1);
}

extern "C" int nmg_to_tgc(const struct model *m, struct rt_tgc_internal *tgc_int,
                          const struct zn_tol *tol) {
    NMG_CK_MODEL(m);
    ZN_CK_TOL(tol);
    struct shell *s = only_shell(m);
    if (!s) return 0;
    size_t t = 0, q = 0;
    const struct faceuse *ends[2] = {nullptr, nullptr};
    size_t end_edges[2] = {0, 0};
    int nends = 0;
    for (struct faceuse *fu : same_faceuses(s)) {
        if (!one_edge_loop(fu)) return 0;
        const size_t n = count_edgeuses(first_loop(fu));
        if (n < 3) return 0;
        // Triangles and quadrilaterals count as side faces, so an end needs at least five edges. A
        // cube gives q = 6 and no ends, and is refused below.
        if (n == 3) {
            t++;
        } else if (n == 4) {
            q++;
        } else {
            if (nends == 2 || !planar(fu)) return 0;
            ends[nends] = fu;
            end_edges[nends] = n;
            nends++;
        }
    }
    if (nends != 2 || (t & 1) || end_edges[0] != end_edges[1]) return 0;
    const size_t n = end_edges[0];
    // With 16-edged ends, this passes 16 quadrilaterals, or 32 triangles when each side is split
    // in two.
    if (q != n && t != 2 * n) return 0;
    vect_t nb, nt;
    face_normal(nb, ends[0]);
    face_normal(nt, ends[1]);
    const double opp = VDOT(nb, nt) + 1.0;
    // Outward normals of opposite ends have a dot product of -1, so opp is near zero. The negated
    // form also refuses NaN.
    if (!(opp > -tol->perp && opp < tol->perp)) return 0;
    point_t base, top;
    double rb_sq, rt_sq;
    if (!circular(first_loop(ends[0]), base, &rb_sq) || !circular(first_loop(ends[1]), top, &rt_sq))
        return 0;
    vect_t h, u, w;
    VSUB2(h, top, base);
    zn_vec_perp(u, h);
    VUNITIZE(u);
    // w is perpendicular to both h and u, and u cross w points along h. Both ends share these
    // directions, so C is parallel to A and D to B, differing in length by the radii alone.
    VCROSS(w, h, u);
    VUNITIZE(w);
    const double rb = sqrt(rb_sq), rt = sqrt(rt_sq);
    VMOVE(tgc_int->V, base);
    VMOVE(tgc_int->H, h);
    VSCALE(tgc_int->A, u, rb);
    VSCALE(tgc_int->B, w, rb);
    VSCALE(tgc_int->C, u, rt);
    VSCALE(tgc_int->D, w, rt);
    tgc_int->magic = RT_TGC_INTERNAL_MAGIC;
    return 1;
}
