// NMG models with planar faces as B-reps: every face on the flat bilinear patch of its plane's
// oriented bounding rectangle, its loops made of straight trims, every NMG vertex and edge one
// B-rep vertex and edge shared by the faces that use it. The polyhedral and volume primitives
// reach a B-rep through their tessellation into a model.

#include <brepkit/brep.h>
#include <brepkit/line_curve.h>
#include <brepkit/nurbs_surface.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_mk.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/nmg.h>
#include <zg/obr.h>
#include <zg/tol.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/ptbl.h>

#include <array>
#include <vector>

#include "../brep_from_tess_private.h"
#include "nmg_walk_private.h"

namespace {

// Walks the model by region, shell and faceuse and appends to the caller's B-rep: vertices first,
// then the surface and face, then loops, edges and trims. One table, indexed by the NMG
// structures' own indices, remembers which B-rep vertex or edge was made for which NMG item, so
// later faces reuse it. A face's vertices must be in that table before its edges are looked up
// there. A second entry point tessellates another primitive into a temporary model, sends it down
// the same path and then destroys the model.
constexpr int64_t kNotMade = -2147483647;

// The face's parameters of a point X: v along P0 -> P3, u along P0 -> P1.
ON_2dPoint face_uv(const point_t x, const point_t corners[4]) {
    vect_t d, xp;
    VSUB2(d, corners[2], corners[1]);
    VSUB2(xp, x, corners[0]);
    const double dd = MAGSQ(d);
    const double along = dd > 0.0 ? VDOT(xp, d) / dd : 0.0;
    vect_t across;
    VJOIN1(across, xp, -along, d);
    vect_t side;
    VSUB2(side, corners[0], corners[1]);
    const double lu = MAGNITUDE(side);
    const double u = lu > 0.0 ? MAGNITUDE(across) / lu : 0.0;
    return ON_2dPoint(u, fabs(along));
}

bool is_planar(const struct face *f) {
    return f->g.magic_p && *f->g.magic_p == NMG_FACE_G_PLANE_MAGIC;
}

}  // namespace

extern "C" void rt_nmg_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol) {
    RT_CK_DB_INTERNAL(ip);
    auto *m = static_cast<struct model *>(ip->idb_ptr);
    NMG_CK_MODEL(m);
    if (!b) return;
    if (!*b) *b = ON_Brep::New();
    ON_Brep *brep = *b;
    // Vertex geometry and edges share this table, which works because a model numbers its
    // structures from a single sequence. A negative maxindex counts as an empty table.
    std::vector<int64_t> brepi((size_t)(m->maxindex > 0 ? m->maxindex : 0), kNotMade);
    // An index outside the model's range reads as a slot of its own that is never kept.
    int64_t outside = kNotMade;
    auto slot = [&](int64_t index) -> int64_t & {
        if (index < 0 || (size_t)index >= brepi.size()) {
            outside = kNotMade;
            return outside;
        }
        return brepi[(size_t)index];
    };

    struct nmgregion *r;
    ZU_LIST_FOR(r, nmgregion, &m->r_hd) {
        struct shell *s;
        ZU_LIST_FOR(s, shell, &r->s_hd) {
            struct faceuse *fu;
            ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
                // The mate faceuse describes the same face from its other side, so taking one
                // orientation gives one B-rep face per NMG face.
                if (fu->orientation != OT_SAME) continue;
                if (!is_planar(fu->f_p)) continue;  // only planar faces have a rectangle
                const struct face_g_plane *fg = fu->f_p->g.plane_p;

                struct zu_ptbl verts;
                nmg_tabulate_face_g_verts(&verts, fg);
                std::vector<std::array<double, 3>> pts;
                for (int64_t i = verts.count - 1; i >= 0; i--) {
                    auto *v = static_cast<const struct vertex *>(ZU_PTBL_GET(&verts, i));
                    const struct vertex_g *vg = v->vg_p;
                    NMG_CK_VERTEX_G(vg);
                    int64_t &bv = slot(vg->index);
                    // A vertex already made for an earlier face keeps its B-rep index. Its point
                    // still goes into pts, since the rectangle has to enclose all the vertices of
                    // this face.
                    if (bv == kNotMade)
                        bv = brep->NewVertex(ON_3dPoint(vg->coord[X], vg->coord[Y], vg->coord[Z]),
                                             1e-77)
                                 .m_vertex_index;
                    pts.push_back({vg->coord[X], vg->coord[Y], vg->coord[Z]});
                }
                zu_ptbl_free(&verts);

                point_t c;
                vect_t u, v;
                // The empty test comes first, so the rectangle routine is not called without
                // points. On failure the conversion ends, and faces added earlier stay in the
                // caller's B-rep.
                if (pts.empty() || zg_3d_coplanar_obr(c, u, v, reinterpret_cast<const point_t *>(pts.data()), (int)pts.size()) != 0) {
                    zu_log("Failed to get oriented bounding rectangle for NMG faceuse #%lu\n",
                           (unsigned long)fu->index);
                    return;
                }
                point_t corners[4];
                // u and v are half sides measured from the centre c. With c = (2,1), u = (2,0) and
                // v = (0,1) the corners come out as (0,0), (4,0), (4,2), (0,2), in order around
                // the rectangle.
                VSUB2(corners[0], c, u);
                VSUB2(corners[0], corners[0], v);
                VADD2(corners[1], c, u);
                VSUB2(corners[1], corners[1], v);
                VADD2(corners[2], c, u);
                VADD2(corners[2], corners[2], v);
                VSUB2(corners[3], c, u);
                VADD2(corners[3], corners[3], v);

                // ref becomes the direction the B-rep face should look: the plane's normal,
                // reversed once if an OT_SAME loop runs clockwise about it, and once more if the
                // face is flipped. Two reversals cancel.
                vect_t ref;
                VMOVE(ref, fg->N);
                struct loopuse *lu;
                ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
                    if (lu->orientation != OT_SAME) continue;
                    if (nmg_loop_is_ccw(lu, fg->N, tol) == -1) {
                        VREVERSE(ref, ref);
                        break;
                    }
                }
                if (fu->f_p->flip) VREVERSE(ref, ref);
                point_t g;
                VSETALL(g, 0.0);
                for (int k = 0; k < 4; k++) VADD2(g, g, corners[k]);
                VSCALE(g, g, 0.25);
                vect_t a0, a1, x;
                VSUB2(a0, corners[0], g);
                VSUB2(a1, corners[1], g);
                VCROSS(x, a0, a1);
                // x is the normal implied by going from corner 0 to corner 1. When it opposes ref,
                // swapping 0 with 1 and 2 with 3 mirrors the u direction and turns the surface
                // over while covering the same rectangle. This must precede both the surface and
                // the trims, as face_uv reads the same corners.
                if (VDOT(ref, x) < 0.0) {
                    point_t t[4];
                    VMOVE(t[0], corners[1]);
                    VMOVE(t[1], corners[0]);
                    VMOVE(t[2], corners[3]);
                    VMOVE(t[3], corners[2]);
                    for (int k = 0; k < 4; k++) VMOVE(corners[k], t[k]);
                }

                ON_NurbsSurface *surf = ON_NurbsSurface::New(3, false, 2, 2, 2, 2);
                // The control points follow the corner order, so u runs from corner 0 to corner 1
                // and v from corner 0 to corner 3. With knots 0 and 1 this matches the parameters
                // face_uv returns.
                const int cv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                for (int k = 0; k < 4; k++)
                    surf->SetCV(cv[k][0], cv[k][1],
                                ON_3dPoint(corners[k][X], corners[k][Y], corners[k][Z]));
                for (int dir = 0; dir < 2; dir++) {
                    surf->SetKnot(dir, 0, 0.0);
                    surf->SetKnot(dir, 1, 1.0);
                }
                const int si = brep->AddSurface(surf);
                // The index is kept rather than the reference, because the B-rep's arrays can move
                // when they grow.
                const int fi = brep->NewFace(si).m_face_index;

                ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
                    // A loop made of a single vertexuse has no edges to trim with and yields no
                    // B-rep loop.
                    if (!nmgwalk::first_child_is_edgeuse(lu)) continue;
                    ON_BrepLoop &loop = brep->NewLoop(
                        lu->orientation == OT_SAME ? ON_BrepLoop::outer : ON_BrepLoop::inner,
                        *brep->Face(fi));
                    struct edgeuse *eu;
                    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                        const struct vertex_g *va = eu->vu_p->v_p->vg_p;
                        const struct vertex_g *vb = eu->eumate_p->vu_p->v_p->vg_p;
                        NMG_CK_VERTEX_G(va);
                        NMG_CK_VERTEX_G(vb);
                        int64_t &be = slot(eu->e_p->index);
                        if (be == kNotMade) {
                            // The edge runs from the vertex with the lower NMG index to the higher
                            // one, whichever edgeuse is met first. A slot still holding kNotMade
                            // is negative, so Vertex() returns null and the edgeuse is skipped.
                            const int64_t lo = slot(va->index < vb->index ? va->index : vb->index);
                            const int64_t hi = slot(va->index < vb->index ? vb->index : va->index);
                            ON_BrepVertex *v0 = brep->Vertex((int)lo);
                            ON_BrepVertex *v1 = brep->Vertex((int)hi);
                            if (!v0 || !v1) continue;
                            auto *line = new ON_LineCurve(v0->Point(), v1->Point());
                            line->SetDomain(0.0, 1.0);
                            const int c3 = brep->AddEdgeCurve(line);
                            ON_BrepEdge &edge = brep->NewEdge(*v0, *v1, c3);
                            edge.m_tolerance = 0.0;
                            be = edge.m_edge_index;
                        }
                        ON_BrepEdge *edge = brep->Edge((int)be);
                        const ON_3dPoint start = edge->Vertex(0)->Point();
                        // Exact comparison is enough here, because the B-rep points were copied
                        // from these same coordinates. If the edge goes from vertex 5 to 9 and
                        // this edgeuse from 9 to 5, va differs from the start and the trim is
                        // marked reversed. The trim curve itself keeps the loop's direction.
                        const bool rev = va->coord[X] != start.x || va->coord[Y] != start.y ||
                                         va->coord[Z] != start.z;
                        auto *trim_curve =
                            new ON_LineCurve(face_uv(va->coord, corners), face_uv(vb->coord, corners));
                        trim_curve->SetDomain(0.0, 1.0);
                        const int c2 = brep->AddTrimCurve(trim_curve);
                        ON_BrepTrim &trim = brep->NewTrim(*edge, rev, loop, c2);
                        trim.m_type = ON_BrepTrim::mated;
                        trim.m_tolerance[0] = trim.m_tolerance[1] = 0.0;
                    }
                }
            }
            brep->SetTrimIsoFlags();
        }
    }
}

void rt_brep_from_tess(ON_Brep **b, struct rt_db_internal *ip, const struct zg_tess_tol *ttol,
                       const struct zn_tol *tol) {
    RT_CK_DB_INTERNAL(ip);
    struct model *m = nmg_mm();
    struct nmgregion *r = nullptr;
    // The model belongs to this function: the wrapper tmp just lends it to rt_nmg_brep, and nmg_km
    // releases it on success and failure alike. That is possible because the B-rep holds copied
    // coordinates and no pointers into the model.
    const int ret = ip->idb_functab->ft_tessellate(&r, m, ip, ttol, tol);
    // A failed tessellation may leave part of the solid behind: nothing is converted.
    if (ret >= 0) {
        struct rt_db_internal tmp;
        RT_DB_INTERNAL_INIT(&tmp);
        tmp.idb_ptr = m;
        rt_nmg_brep(b, &tmp, tol);
    }
    nmg_km(m);
}
