// Drawing the fast per-face tessellation as vector lists: shaded or wire triangles in 3D, their
// outlines in each face's (u, v) plane, or the (u, v) points handed to the triangulator.
#include "cdt/fast/fast_face_private.h"

#include <nurbsolid/surface_services.h>

#include <brepkit/text_log.h>

namespace {

// Point and normal of the three corners of triangle i in 3D; false when a corner cannot be
// evaluated, and the triangle is then not drawn.
bool corners_3d(const FastCdt &cdt, const FastCdtPlotContext &ctx, size_t i, point_t pt[3], vect_t nv[3]) {
    for (int k = 0; k < 3; ++k) {
        const int32_t v = cdt.triangles[i].v[k];
        // v numbers a point in ctx.points, and the same number is the key into trim_points.
        const FastCdtPoint &uv = (*ctx.points)[static_cast<size_t>(v)];
        ON_3dPoint p;
        ON_3dVector n;
        // The surface is evaluated even for a corner that has a trim point: the normal comes from
        // here, and only the position is replaced below.
        if (!surface_EvNormal(ctx.surf, uv.x, uv.y, p, n)) return false;
        if (ctx.trim_points) {
            auto it = ctx.trim_points->find(static_cast<uint64_t>(v));
            if (it != ctx.trim_points->end()) p = it->second;
        }
        // m_bRev marks a face whose orientation is opposite to that of its surface, so the normal
        // is turned. The order of the corners stays as it is.
        if (ctx.face && ctx.face->m_bRev) n = -n;
        pt[k][0] = p.x, pt[k][1] = p.y, pt[k][2] = p.z;
        nv[k][0] = n.x, nv[k][1] = n.y, nv[k][2] = n.z;
    }
    return true;
}

void append(const FastCdtPlotContext &ctx, const double *p, int cmd) { zv_vlist_append(ctx.vlfree, ctx.vhead, p, cmd); }

// Works on (u, v) alone, so a triangle that corners_3d would reject still gets its outline here.
// An edge shared by two region 0 triangles is drawn twice, once from each.
void uv_outlines(const FastCdt &cdt, const std::vector<FastCdtPoint> &points, zu_list *vhead, zu_list *vlfree) {
    for (size_t i = 0; i < cdt.triangles.size(); ++i) {
        // Region 0 lies inside an outer loop; 1 is a hole and 2 belongs to no loop, and neither is
        // drawn.
        if (cdt.triangle_region(i) != 0) continue;
        const int32_t *v = cdt.triangles[i].v;
        const int edges[3][2] = {{2, 0}, {0, 1}, {1, 2}};
        for (const auto &e : edges) {
            const FastCdtPoint &a = points[static_cast<size_t>(v[e[0]])], &b = points[static_cast<size_t>(v[e[1]])];
            const point_t pa = {a.x, a.y, 0.0}, pb = {b.x, b.y, 0.0};
            zv_vlist_append(vlfree, vhead, pa, ZV_VLIST_LINE_MOVE);
            zv_vlist_append(vlfree, vhead, pb, ZV_VLIST_LINE_DRAW);
        }
    }
}

}  // namespace

void facecdt_plot_shaded(const FastCdt &cdt, const FastCdtPlotContext &ctx) {
    point_t pt[3];
    vect_t nv[3];
    for (size_t i = 0; i < cdt.triangles.size(); ++i) {
        // The region is tested first, so the surface is not evaluated for triangles that are
        // skipped anyway.
        if (cdt.triangle_region(i) != 0 || !corners_3d(cdt, ctx, i, pt, nv)) continue;
        // Each triangle is a closed START ... END group. nv[0] serves both as the normal given
        // with START and as that of the first corner; each VERTNORM comes before the corner it
        // belongs to.
        append(ctx, nv[0], ZV_VLIST_TRI_START);
        append(ctx, nv[0], ZV_VLIST_TRI_VERTNORM);
        append(ctx, pt[0], ZV_VLIST_TRI_MOVE);
        append(ctx, nv[1], ZV_VLIST_TRI_VERTNORM);
        append(ctx, pt[1], ZV_VLIST_TRI_DRAW);
        append(ctx, nv[2], ZV_VLIST_TRI_VERTNORM);
        append(ctx, pt[2], ZV_VLIST_TRI_DRAW);
        append(ctx, pt[0], ZV_VLIST_TRI_END);
    }
}

// Four commands per triangle: move to corner 0, then draw to 1, 2 and back to 0. The normals go
// unused, yet a corner without one still drops the triangle.
void facecdt_plot_wire(const FastCdt &cdt, const FastCdtPlotContext &ctx) {
    point_t pt[3];
    vect_t nv[3];
    for (size_t i = 0; i < cdt.triangles.size(); ++i) {
        if (cdt.triangle_region(i) != 0 || !corners_3d(cdt, ctx, i, pt, nv)) continue;
        append(ctx, pt[0], ZV_VLIST_LINE_MOVE);
        append(ctx, pt[1], ZV_VLIST_LINE_DRAW);
        append(ctx, pt[2], ZV_VLIST_LINE_DRAW);
        append(ctx, pt[0], ZV_VLIST_LINE_DRAW);
    }
}

void facecdt_plot_uv(const FastCdt &cdt, const FastCdtPlotContext &ctx) {
    uv_outlines(cdt, *ctx.points, ctx.vhead, ctx.vlfree);
}

namespace {

void fast_face_cdt_plot(zu_list *vhead, const ON_BrepFace &face, const zg_tess_tol *ttol, const zn_tol *tol,
                        zu_list *vlfree, int plottype, FastCdtCaches &caches) {
    FastFaceWork w;
    std::map<uint64_t, ON_3dPoint> trim_points;
    // The callback collects the 3D positions that preparation reports by point index, and
    // corners_3d later prefers them to the surface point.
    const bool ok = fast_face_prepare(w, face, ttol, tol, caches, [&](int32_t pi, const ON_3dPoint &p) {
        trim_points[static_cast<uint64_t>(pi)] = p;
    });
    if (ok) {
        FastCdtPlotContext ctx;
        // ctx only borrows: its pointers lead into w, trim_points and the caller's face, so it
        // must not outlive this call.
        ctx.surf = w.surf;
        ctx.face = &face;
        ctx.points = &w.points;
        ctx.trim_points = &trim_points;
        ctx.vhead = vhead;
        ctx.vlfree = vlfree;
        // Types 2 and 3 give the same outlines; a type outside 0 to 4 draws nothing.
        switch (plottype) {
            case 0:
                facecdt_plot_shaded(w.cdt, ctx);
                break;
            case 1:
                facecdt_plot_wire(w.cdt, ctx);
                break;
            case 2:
                facecdt_plot_uv(w.cdt, ctx);
                break;
            case 3:
                uv_outlines(w.cdt, w.points, vhead, vlfree);
                break;
            case 4:
                // No region filter applies here: points that lie in holes or outside the loops are
                // drawn as well.
                for (const FastCdtPoint &p : w.points) {
                    const point_t pt = {p.x, p.y, 0.0};
                    zv_vlist_append(vlfree, vhead, pt, ZV_VLIST_POINT_DRAW);
                }
                break;
            default:
                break;
        }
    }
    // Runs after a failed preparation too, so what the caches hold for this face does not depend
    // on the outcome.
    caches.release_face(face);
}

}  // namespace

// Draws one face, or all of them for index -1. With 6 faces, 0 to 5 pick one, while 6 or -2 draws
// nothing and still returns 0. -1 is returned for rejected arguments or an exception; vectors
// appended before the exception stay in the chain.
extern "C" int brep_facecdt_plot(zu_vls *msgs, const char *name, const zg_tess_tol *ttol, const zn_tol *tol,
                                 ON_Brep *brep, zu_list *vhead, zv_vlblock *vbp, zu_list *vlfree, int index,
                                 int plottype, int num_points) {
    if (plottype == 2147483647 || num_points == 2147483647) return -1;
    if (!vhead) vhead = zv_vlblock_find(vbp, 255, 255, 0);
    ON_wString text;
    ON_TextLog log(text);
    // Without a chain, tolerances or B-rep there is nothing to draw into or with.
    if (!brep || !vhead || !ttol || !tol) return -1;
    const char *who = name ? name : "";

    try {
        // An invalid B-rep is reported but still drawn. IsValid comes first in the condition so
        // that its findings reach the log even when msgs is null.
        if (!brep->IsValid(&log) && msgs) {
            if (text.Length() == 0)
                zu_vls_printf(msgs, "brep (%s) is NOT valid.", who);
            else
                zu_vls_printf(msgs, "brep (%s) is NOT valid:%s", who, text.Array());
        }
        FastCdtCaches caches;
        // Modifies the caller's B-rep, and must come before any face is prepared, since
        // preparation works in the faces' parameters.
        fast_reparameterize_faces(*brep);
        const int nfaces = brep->m_F.Count();
        if (index == -1) {
            for (int fi = 0; fi < nfaces; ++fi)
                fast_face_cdt_plot(vhead, brep->m_F[fi], ttol, tol, vlfree, plottype, caches);
        } else if (index >= 0 && index < nfaces) {
            brep->m_F[index].Dump(log);
            fast_face_cdt_plot(vhead, brep->m_F[index], ttol, tol, vlfree, plottype, caches);
        }
    } catch (...) {
        return -1;  // nothing crosses the C interface
    }
    if (msgs) zu_vls_printf(msgs, "%s", text.Array());
    return 0;
}
