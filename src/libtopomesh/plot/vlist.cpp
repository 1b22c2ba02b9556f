// NMG elements to vector lists: loops as line strokes or polygons, wire edges, dots for lone
// vertices, NURBS trim curves mapped onto their surfaces and refined control meshes of surfaces.
#include <topomesh/nmg.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_vlist.h>
#include <topomesh/nurb.h>
#include <topomesh/nurb_eval.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zv/vlist.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Stands in as the normal of wire loops. Those are drawn with style 0, which takes no path that
// reads the normal.
const vect_t kZero = {0.0, 0.0, 0.0};

// The normal of a vertexuse, or NULL when it carries none.
const fastf_t *vu_normal(const struct vertexuse *vu) {
    // The attribute pointer may be null or refer to another kind of attribute, such as curve
    // parameters, so the magic number is tested before the normal is read. The result points into
    // the model.
    if (vu->a.magic_p && *vu->a.magic_p == NMG_VERTEXUSE_A_PLANE_MAGIC) return vu->a.plane_p->N;
    return nullptr;
}

// A copy of kv with n knots added evenly strictly between its first and last knot, in order.
std::vector<fastf_t> refined_knots(const struct knot_vector &kv, int n) {
    // The knot vector must hold at least one knot, since its first and last are read. With knots
    // 0, 0, 1, 1 and n of 1, the value 0.5 is added and the sorted result is 0, 0, 0.5, 1, 1. The
    // original knots all remain, repeats included, so the result is a proper refinement.
    std::vector<fastf_t> out(kv.knots, kv.knots + kv.k_size);
    const fastf_t k0 = kv.knots[0], k1 = kv.knots[kv.k_size - 1];
    for (int i = 1; i <= n; i++) out.push_back(k0 + i * (k1 - k0) / (n + 1));
    std::stable_sort(out.begin(), out.end());
    return out;
}

// The first three coordinates of point i of a control array, divided by the weight when the
// layout is rational; missing coordinates read as 0.
void mesh_point(point_t out, const fastf_t *pts, long i, int pt_type) {
    // In a rational layout the last coordinate is the weight and isn't a position. A point stored
    // as (2, 4, 6, 2) comes out as (1, 2, 3), while a plain two-coordinate point (5, 7) becomes
    // (5, 7, 0).
    const int coords = RT_NURB_EXTRACT_COORDS(pt_type);
    const fastf_t *p = pts + i * coords;
    const bool rational = RT_NURB_IS_PT_RATIONAL(pt_type);
    const int n = rational ? coords - 1 : coords;
    const fastf_t w = rational ? p[coords - 1] : 1.0;
    for (int k = 0; k < 3; k++) out[k] = k < n ? p[k] / w : 0.0;
}

}  // namespace

void nmg_vu_to_vlist(struct zu_list *vhead, const struct vertexuse *vu, struct zu_list *vlfree) {
    NMG_CK_VERTEXUSE(vu);
    const struct vertex *v = vu->v_p;
    NMG_CK_VERTEX(v);
    if (!v->vg_p) return;
    NMG_CK_VERTEX_G(v->vg_p);
    // A move followed by a draw to the same place gives a stroke of no length, which shows as a
    // dot.
    zv_vlist_append(vlfree, vhead, v->vg_p->coord, ZV_VLIST_LINE_MOVE);
    zv_vlist_append(vlfree, vhead, v->vg_p->coord, ZV_VLIST_LINE_DRAW);
}

void nmg_eu_to_vlist(struct zu_list *vhead, const struct zu_list *eu_hd, struct zu_list *vlfree) {
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, eu_hd) {
        NMG_CK_EDGEUSE(eu);
        const struct vertex_g *vg = eu->vu_p->v_p->vg_p;
        // The far end of the edge is read from the mate, because a use records only the vertex it
        // starts from.
        const struct vertex_g *vgm = eu->eumate_p->vu_p->v_p->vg_p;
        if (!vg || !vgm) {
            zu_log("nmg_eu_to_vlist() no vg or mate?\n");
            continue;
        }
        zv_vlist_append(vlfree, vhead, vg->coord, ZV_VLIST_LINE_MOVE);
        zv_vlist_append(vlfree, vhead, vgm->coord, ZV_VLIST_LINE_DRAW);
    }
}

// Walks the loop's edgeuses once to emit its outline, closes it at the first vertex that has
// geometry, and then adds normal whiskers if asked. The normal is used for the polygon start and
// for the centroid whisker, so a plain line drawing never reads it.
void nmg_lu_to_vlist(struct zu_list *vhead, const struct loopuse *lu, unsigned style,
                     const vect_t normal, struct zu_list *vlfree) {
    NMG_CK_LOOPUSE(lu);
    const uint32_t child = NMG_LU_CHILD_MAGIC(lu);
    if (child == NMG_VERTEXUSE_MAGIC) {
        // For a lone-vertex loop the list head's forward link leads to the vertexuse itself, so
        // the cast yields the loop's only child.
        nmg_vu_to_vlist(vhead, (const struct vertexuse *)lu->down_hd.forw, vlfree);
        return;
    }
    if (child != NMG_EDGEUSE_MAGIC) return;

    const bool poly = (style & NMG_STYLE_POLYGONS) != 0;
    const bool vu_normals = poly && (style & NMG_STYLE_VU_NORMALS) != 0;
    const struct vertex_g *first_vg = nullptr;
    const struct vertexuse *first_vu = nullptr;
    point_t sum = {0.0, 0.0, 0.0};
    int npoints = 0;

    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        NMG_CK_EDGEUSE(eu);
        const struct vertexuse *vu = eu->vu_p;
        const struct vertex_g *vg = vu->v_p->vg_p;
        // A vertex without geometry is passed over, so the outline joins its neighbours directly.
        // The curve of that edgeuse is skipped with it.
        if (!vg) continue;
        const fastf_t *vn = vu_normals ? vu_normal(vu) : nullptr;
        if (!first_vg) {
            if (poly) {
                // A polygon has to open with its normal before its first vertex, and a vertex
                // normal, when there is one, goes ahead of the vertex it belongs to.
                zv_vlist_append(vlfree, vhead, normal, ZV_VLIST_POLY_START);
                if (vn) zv_vlist_append(vlfree, vhead, vn, ZV_VLIST_POLY_VERTNORM);
                zv_vlist_append(vlfree, vhead, vg->coord, ZV_VLIST_POLY_MOVE);
            } else {
                zv_vlist_append(vlfree, vhead, vg->coord, ZV_VLIST_LINE_MOVE);
            }
            first_vg = vg;
            first_vu = vu;
        } else if (poly) {
            if (vn) zv_vlist_append(vlfree, vhead, vn, ZV_VLIST_POLY_VERTNORM);
            zv_vlist_append(vlfree, vhead, vg->coord, ZV_VLIST_POLY_DRAW);
        } else {
            zv_vlist_append(vlfree, vhead, vg->coord, ZV_VLIST_LINE_DRAW);
        }
        // The curve's inner points follow the edge's start vertex, and the next vertex or the
        // closing step supplies the end. A curved edge must lie in a loop of a face, because
        // nmg_cnurb_to_vlist stops the program otherwise.
        if (eu->g.magic_p && *eu->g.magic_p == NMG_EDGE_G_CNURB_MAGIC)
            nmg_cnurb_to_vlist(vhead, eu, 10, poly ? ZV_VLIST_POLY_DRAW : ZV_VLIST_LINE_DRAW,
                               vlfree);
        VADD2(sum, sum, vg->coord);
        npoints++;
    }
    // No vertex had geometry, so no polygon was opened and there is nothing to close.
    if (!first_vg) return;

    // Close the loop at its first vertex.
    if (poly) {
        const fastf_t *vn = vu_normals ? vu_normal(first_vu) : nullptr;
        if (vn) zv_vlist_append(vlfree, vhead, vn, ZV_VLIST_POLY_VERTNORM);
        zv_vlist_append(vlfree, vhead, first_vg->coord, ZV_VLIST_POLY_END);
    } else {
        zv_vlist_append(vlfree, vhead, first_vg->coord, ZV_VLIST_LINE_DRAW);
    }

    // Fewer than three points span no area, so such a loop gets no whiskers, not even at its
    // vertices.
    if (!(style & NMG_STYLE_NORMALS) || npoints < 3) return;

    // Whiskers of half the distance from the first vertex to the centroid.
    point_t centroid, tip;
    // The centroid averages the vertices only; points added along curves are not counted. For the
    // square (0,0,0), (2,0,0), (2,2,0), (0,2,0) it is (1,1,0), the first vertex is about 1.414
    // away, and the whiskers are about 0.707 long for unit normals.
    VSCALE(centroid, sum, 1.0 / npoints);
    vect_t d;
    VSUB2(d, first_vg->coord, centroid);
    const fastf_t half = MAGNITUDE(d) * 0.5;
    const struct face *f = *lu->up.magic_p == NMG_FACEUSE_MAGIC ? lu->up.fu_p->f_p : nullptr;
    // A wire loop has no face to take a normal from, and for a NURBS face nmg_s_to_vlist passes
    // only a placeholder, so neither gets a whisker at the centroid.
    if (f && !(f->g.magic_p && *f->g.magic_p == NMG_FACE_G_SNURB_MAGIC)) {
        VJOIN1(tip, centroid, half, normal);
        zv_vlist_append(vlfree, vhead, centroid, ZV_VLIST_LINE_MOVE);
        zv_vlist_append(vlfree, vhead, tip, ZV_VLIST_LINE_DRAW);
    }
    // Vertex whiskers depend on NMG_STYLE_NORMALS alone; NMG_STYLE_VU_NORMALS governs only the
    // normals put into polygons.
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        const struct vertexuse *vu = eu->vu_p;
        const fastf_t *vn = vu_normal(vu);
        const struct vertex_g *vg = vu->v_p->vg_p;
        if (!vn || !vg) continue;
        VJOIN1(tip, vg->coord, half, vn);
        zv_vlist_append(vlfree, vhead, vg->coord, ZV_VLIST_LINE_MOVE);
        zv_vlist_append(vlfree, vhead, tip, ZV_VLIST_LINE_DRAW);
    }
}

void nmg_cnurb_to_vlist(struct zu_list *vhead, const struct edgeuse *eu, int n, int cmd,
                        struct zu_list *vlfree) {
    NMG_CK_EDGEUSE(eu);
    // The loop's parent is read only once the first test has shown that the edgeuse is in a loop,
    // so the order of the two conditions matters.
    if (*eu->up.magic_p != NMG_LOOPUSE_MAGIC || *eu->up.lu_p->up.magic_p != NMG_FACEUSE_MAGIC)
        zu_bomb("nmg_cnurb_to_vlist() edgeuse is not in a faceuse\n");
    const struct faceuse *fu = eu->up.lu_p->up.fu_p;
    NMG_CK_FACEUSE(fu);
    const struct face *f = fu->f_p;
    NMG_CK_FACE(f);
    const struct edge_g_cnurb *eg = eu->g.cnurb_p;
    NMG_CK_EDGE_G_CNURB(eg);
    if (nmg_debug & NMG_DEBUG_BASIC)
        zu_log("nmg_cnurb_to_vlist() eu=%p, n=%d, order=%d\n", (const void *)eu, n, eg->order);
    const bool on_surface = f->g.magic_p && *f->g.magic_p == NMG_FACE_G_SNURB_MAGIC;

    // A curve of no order is the straight segment between its ends' parameters.
    struct edge_g_cnurb line;
    fastf_t line_knots[4] = {0.0, 0.0, 1.0, 1.0};
    fastf_t line_pts[4];
    const struct edge_g_cnurb *c = eg;
    if (eg->order <= 0) {
        // On a plane a straight segment needs no points between its ends, and the caller draws
        // both of those.
        if (!on_surface) return;
        const struct vertexuse *vu = eu->vu_p, *vum = eu->eumate_p->vu_p;
        // Both ends need curve parameters to place the segment on the surface. Without them
        // nothing is added and the caller's stroke runs straight between the vertices.
        if (!vu->a.magic_p || *vu->a.magic_p != NMG_VERTEXUSE_A_CNURB_MAGIC || !vum->a.magic_p ||
            *vum->a.magic_p != NMG_VERTEXUSE_A_CNURB_MAGIC)
            return;
        // The substitute curve lives on the stack, borrowing line_knots and line_pts, so it is
        // valid only during this call and the model's curve is left unchanged. With order 2 and
        // knots 0, 0, 1, 1 it interpolates linearly: from parameters (0,0) to (1,2), t of 0.5
        // gives (0.5,1).
        line = *eg;
        line.order = 2;
        line.k.magic = NMG_KNOT_VECTOR_MAGIC;
        line.k.k_size = 4;
        line.k.knots = line_knots;
        line.c_size = 2;
        line.pt_type = RT_NURB_MAKE_PT_TYPE(2, RT_NURB_PT_UV, RT_NURB_PT_NONRAT);
        line_pts[0] = vu->a.cnurb_p->param[0];
        line_pts[1] = vu->a.cnurb_p->param[1];
        line_pts[2] = vum->a.cnurb_p->param[0];
        line_pts[3] = vum->a.cnurb_p->param[1];
        line.ctl_points = line_pts;
        c = &line;
    }

    const int coords = RT_NURB_EXTRACT_COORDS(c->pt_type);
    if (on_surface) {
        const struct face_g_snurb *fg = f->g.snurb_p;
        const bool rational = RT_NURB_IS_PT_RATIONAL(c->pt_type);
        if (!rational && coords != 2) zu_log("nmg_cnurb_to_vlist() coords=%d\n", coords);
        const int scoords = RT_NURB_EXTRACT_COORDS(fg->pt_type);
        // The buffers hold at least four values, so reading two parameters or three surface
        // coordinates stays within them even for smaller point layouts.
        std::vector<fastf_t> crv_pt((size_t)std::max(coords, 4)),
            srf_pt((size_t)std::max(scoords, 4));
        const fastf_t k0 = c->k.knots[0], k1 = c->k.knots[c->k.k_size - 1];
        for (int i = 1; i <= n; i++) {
            // Only interior parameters are taken, as the ends are the edge's vertices. For knots
            // from 0 to 1 and n of 10 they run from 1/11 to 10/11.
            const fastf_t t = k0 + i * (k1 - k0) / (n + 1);
            nmg_nurb_c_eval(c, t, crv_pt.data());
            fastf_t u = crv_pt[0], v = crv_pt[1];
            // The curve lives in the surface's parameter space, so its point has to be divided by
            // its weight before it can serve as u and v. The surface point then gets the same
            // treatment with its own weight.
            if (rational) {
                u /= crv_pt[coords - 1];
                v /= crv_pt[coords - 1];
            }
            nmg_nurb_s_eval(fg, u, v, srf_pt.data());
            point_t pt;
            if (RT_NURB_IS_PT_RATIONAL(fg->pt_type)) {
                VSCALE(pt, srf_pt.data(), 1.0 / srf_pt[scoords - 1]);
            } else {
                VMOVE(pt, srf_pt.data());
            }
            zv_vlist_append(vlfree, vhead, pt, cmd);
        }
    } else if (c->c_size > 2) {
        // On a plane the curve is drawn through its inner control points.
        for (int i = 0; i < c->c_size - 2; i++) {
            point_t pt;
            VMOVE(pt, &c->ctl_points[(long)i * coords]);
            zv_vlist_append(vlfree, vhead, pt, cmd);
        }
    }
}

void nmg_snurb_to_vlist(struct zu_list *vhead, const struct face_g_snurb *fg, int n,
                        struct zu_list *vlfree) {
    NMG_CK_FACE_G_SNURB(fg);
    // Each direction gains n knots, which makes the control mesh denser and brings it closer to
    // the surface. What is drawn is that mesh, not points evaluated on the surface.
    std::vector<fastf_t> ukv = refined_knots(fg->u, n), vkv = refined_knots(fg->v, n);
    // The knot arrays belong to ukv and vkv, which stay alive until the function returns and must
    // not be resized while these structures refer to them.
    struct knot_vector tkv1 = {NMG_KNOT_VECTOR_MAGIC, (int)ukv.size(), ukv.data()};
    struct knot_vector tkv2 = {NMG_KNOT_VECTOR_MAGIC, (int)vkv.size(), vkv.data()};
    struct face_g_snurb *r1 = nmg_nurb_s_refine(fg, 0, &tkv1);
    struct face_g_snurb *r2 = nmg_nurb_s_refine(r1, 1, &tkv2);

    const int rows = r2->s_size[0], cols = r2->s_size[1];
    // Converting the control points once lets both passes below share them, since each point is
    // used in one stroke along its row and one along its column.
    std::vector<fastf_t> pts((size_t)rows * cols * 3);
    for (long i = 0; i < (long)rows * cols; i++)
        mesh_point(&pts[3 * i], r2->ctl_points, i, r2->pt_type);
    // Points are stored row by row. In a mesh of 2 rows and 3 columns, point (1,2) is number 5;
    // this pass draws 2 strokes of 3 points and the next draws 3 strokes of 2.
    for (int i = 0; i < rows; i++) {
        for (int j = 0; j < cols; j++)
            zv_vlist_append(vlfree, vhead, &pts[3 * ((size_t)i * cols + j)],
                            j == 0 ? ZV_VLIST_LINE_MOVE : ZV_VLIST_LINE_DRAW);
    }
    for (int j = 0; j < cols; j++) {
        for (int i = 0; i < rows; i++)
            zv_vlist_append(vlfree, vhead, &pts[3 * ((size_t)i * cols + j)],
                            i == 0 ? ZV_VLIST_LINE_MOVE : ZV_VLIST_LINE_DRAW);
    }
    // Both refinements were made here and are released here; fg stays with the caller.
    nmg_nurb_free_snurb(r1);
    nmg_nurb_free_snurb(r2);
}

void nmg_snurb_fu_to_vlist(struct zu_list *vhead, const struct faceuse *fu, unsigned style,
                           struct zu_list *vlfree) {
    NMG_CK_FACEUSE(fu);
    const struct face *f = fu->f_p;
    NMG_CK_FACE(f);
    const struct face_g_snurb *fg = f->g.snurb_p;
    NMG_CK_FACE_G_SNURB(fg);
    nmg_snurb_to_vlist(vhead, fg, 10, vlfree);
    if (!(style & NMG_STYLE_NORMALS)) return;

    const fastf_t u0 = fg->u.knots[0], v0 = fg->v.knots[0];
    // The whisker stands at the middle of the knot range: knots from 0 to 4 give a parameter of 2.
    const fastf_t u = 0.5 * (u0 + fg->u.knots[fg->u.k_size - 1]);
    const fastf_t v = 0.5 * (v0 + fg->v.knots[fg->v.k_size - 1]);
    vect_t norm;
    point_t mid, p0, tip;
    nmg_snurb_fu_get_norm(fu, u, v, norm);
    nmg_snurb_fu_eval(fu, u, v, mid);
    nmg_snurb_fu_eval(fu, u0, v0, p0);
    vect_t d;
    VSUB2(d, mid, p0);
    // Half the distance from the surface's first corner to its middle sets the length, so the
    // whisker scales with the face. If the two points coincide, it has no length.
    VJOIN1(tip, mid, 0.5 * MAGNITUDE(d), norm);
    zv_vlist_append(vlfree, vhead, mid, ZV_VLIST_LINE_MOVE);
    zv_vlist_append(vlfree, vhead, tip, ZV_VLIST_LINE_DRAW);
}

void nmg_s_to_vlist(struct zu_list *vhead, const struct shell *s, unsigned style,
                    struct zu_list *vlfree) {
    NMG_CK_SHELL(s);
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        NMG_CK_FACEUSE(fu);
        // A face has a use on each side; taking only the OT_SAME one draws each face once.
        if (fu->orientation != OT_SAME) continue;
        const struct face *f = fu->f_p;
        NMG_CK_FACE(f);
        vect_t normal = {0.0, 0.0, 0.0};
        if (f->g.magic_p && *f->g.magic_p == NMG_FACE_G_SNURB_MAGIC) {
            // NMG_STYLE_NO_SURFACES leaves out the control mesh and its whisker, but the trimming
            // loops below are still drawn.
            if (!(style & NMG_STYLE_NO_SURFACES)) nmg_snurb_fu_to_vlist(vhead, fu, style, vlfree);
            // A curved face has no single normal, yet a polygon needs one to start, so a fixed
            // direction fills the place.
            VSET(normal, 1.0, 0.0, 0.0);
        } else if (f->g.magic_p) {
            NMG_CK_FACE_G_PLANE(f->g.plane_p);
            // The plane is stored with the geometry while flip belongs to the face, so the normal
            // is reversed in a local copy and the shared plane is left alone. A face without
            // geometry keeps the zero normal.
            if (f->flip) {
                VREVERSE(normal, f->g.plane_p->N);
            } else {
                VMOVE(normal, f->g.plane_p->N);
            }
        }
        const struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) nmg_lu_to_vlist(vhead, lu, style, normal, vlfree);
    }
    const struct loopuse *lu;
    // Wire loops are always drawn as plain lines: style 0 drops both polygons and normals,
    // whatever the caller asked for.
    ZU_LIST_FOR(lu, loopuse, &s->lu_hd) nmg_lu_to_vlist(vhead, lu, 0, kZero, vlfree);
    nmg_eu_to_vlist(vhead, &s->eu_hd, vlfree);
    // A shell may consist of a single vertex, held here and not in any of the lists above.
    if (s->vu_p) nmg_vu_to_vlist(vhead, s->vu_p, vlfree);
}

void nmg_r_to_vlist(struct zu_list *vhead, const struct nmgregion *r, unsigned style,
                    struct zu_list *vlfree) {
    NMG_CK_REGION(r);
    const struct shell *s;
    ZU_LIST_FOR(s, shell, &r->s_hd) nmg_s_to_vlist(vhead, s, style, vlfree);
}

void nmg_m_to_vlist(struct zu_list *vhead, struct model *m, unsigned style,
                    struct zu_list *vlfree) {
    NMG_CK_MODEL(m);
    const struct nmgregion *r;
    ZU_LIST_FOR(r, nmgregion, &m->r_hd) nmg_r_to_vlist(vhead, r, style, vlfree);
}
