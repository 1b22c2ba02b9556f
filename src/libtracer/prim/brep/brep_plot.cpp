// B-rep wireframes (fixed and view-dependent), shaded triangles and tessellation.

#include <math.h>
#include <string.h>
#include <tracer/functab.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/brep.h>
#include <zg/tol.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zv/view.h>
#include <zv/vlist.h>

#include <algorithm>
#include <list>
#include <vector>

#include <nurbsolid/brep_cdt_fast.h>
#include <nurbsolid/cdt.h>
#include <nurbsolid/surface_services.h>
#include <nurbsolid/surface_tree.h>

#include "brep_private.h"

namespace {

constexpr int kSideSteps = 100;   // steps of a leaf side without trims
constexpr int kClipSteps = 50;    // steps of a span between trim crossings
// Serves three ends in draw_clipped: slack in the trim queries, slack in matching the line to a
// leaf's box, and the smallest parameter step worth drawing.
constexpr double kClipTol = 0.001;

// Appends points to one vlist, taking list cells from rt_vlfree. A draw continues from the point
// before it, so a move must open each stroke.
struct Pen {
    struct zu_list *vhead;
    void move(const ON_3dPoint &p) const { put(p, ZV_VLIST_LINE_MOVE); }
    void draw(const ON_3dPoint &p) const { put(p, ZV_VLIST_LINE_DRAW); }
    void put(const ON_3dPoint &p, int cmd) const {
        point_t pt;
        VSET(pt, p.x, p.y, p.z);
        zv_vlist_append(&rt_vlfree, vhead, pt, cmd);
    }
    // Each step of [a, b] at constant `fixed` as its own move and draw.
    void steps(const ON_Surface *s, bool along_u, double fixed, double a, double b, int n) const {
        const double step = (b - a) / n;
        for (int k = 0; k < n; ++k) {
            const double t0 = a + k * step;
            // The last step ends at b itself rather than at a computed sum, so rounding cannot
            // leave a gap at the span's end.
            const double t1 = k == n - 1 ? b : a + (k + 1) * step;
            move(along_u ? s->PointAt(t0, fixed) : s->PointAt(fixed, t0));
            draw(along_u ? s->PointAt(t1, fixed) : s->PointAt(fixed, t1));
        }
    }
};

const rt_brep_internal *record_of(const struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    const auto *bip = static_cast<const rt_brep_internal *>(ip->idb_ptr);
    RT_BREP_CK_MAGIC(bip);
    return bip;
}

// A line of constant v (along_u) or constant u, drawn only where it lies inside the face's trims.
void draw_clipped(const Pen &pen, const zarvik::SurfaceTree &tree, bool along_u, double fixed, double from,
                  double to) {
    const ON_Surface *surf = tree.getSurface();
    const zarvik::CurveTree *ct = tree.curveTree;
    if (!surf || !ct) return;
    // The trims are queried from the low end of the domain in the line's direction, not from the
    // leaf side's start, because the pairing below needs the crossings that come before that start
    // as well.
    const ON_Interval dom = surf->Domain(along_u ? 0 : 1);
    std::list<const zarvik::BRNode *> leaves;
    std::vector<double> crossings;
    if (along_u) {
        ct->getLeavesRight(leaves, ON_2dPoint(dom[0], fixed), kClipTol);
    } else {
        ct->getLeavesAbove(leaves, ON_2dPoint(fixed, dom[0]), kClipTol);
    }
    for (const zarvik::BRNode *leaf : leaves) {
        if (along_u ? leaf->horizontal : leaf->vertical) continue;
        const ON_BoundingBox box = leaf->endPointBox();
        const double lo = along_u ? box.m_min.y : box.m_min.x, hi = along_u ? box.m_max.y : box.m_max.x;
        if (fixed >= lo - kClipTol && fixed <= hi + kClipTol)
            crossings.push_back(along_u ? leaf->getCurveEstimateOfU(fixed, kClipTol)
                                        : leaf->getCurveEstimateOfV(fixed, kClipTol));
    }
    // Pairing below reads the crossings as in, out, in, out along the line, which needs them in
    // rising order.
    std::sort(crossings.begin(), crossings.end());
    std::vector<double> kept;
    for (double c : crossings) {
        bool near = false;
        // Two trim pieces meeting on the line can each report the crossing; without the merge the
        // count would be odd or the pairs shifted. Crossings at 0.2, 0.2000001 and 0.8 become 0.2
        // and 0.8.
        for (double k : kept) near = near || fabs(c - k) < 1e-6;
        if (!near) kept.push_back(c);
    }
    if (kept.empty() || kept.size() % 2 == 1) return;
    for (size_t k = 0; k + 1 < kept.size(); k += 2) {
        // Each inside span is cut to the leaf side asked for: a span of 0.2 to 0.8 on a side from
        // 0 to 0.5 leaves 0.2 to 0.5. Its 50 steps of 0.006 pass the next test; spans of 0.05 or
        // less do not.
        const double a = std::max(kept[k], from), b = std::min(kept[k + 1], to);
        if (!(a < b) || !((b - a) / kClipSteps > kClipTol)) continue;
        pen.steps(surf, along_u, fixed, a, b, kClipSteps);
    }
}

// Walks down to the leaves and draws only those; a leaf wholly outside the trims gives nothing,
// and one that needs a trim check has its four sides clipped.
void draw_node(const Pen &pen, const zarvik::SurfaceTree &tree, const zarvik::BBNode *node) {
    if (!node->children.empty()) {
        for (const zarvik::BBNode *child : node->children) draw_node(pen, tree, child);
        return;
    }
    if (node->fullyTrimmed) return;
    const ON_Interval &U = node->uRange, &V = node->vRange;
    if (node->needsTrimCheck) {
        draw_clipped(pen, tree, true, V[0], U[0], U[1]);
        draw_clipped(pen, tree, true, V[1], U[0], U[1]);
        draw_clipped(pen, tree, false, U[0], V[0], V[1]);
        draw_clipped(pen, tree, false, U[1], V[0], V[1]);
        return;
    }
    const ON_Surface *surf = tree.getSurface();
    if (!surf) return;
    // An untrimmed leaf draws just its low-v and low-u sides, as the opposite ones are the low
    // sides of the next leaves, where there are such. The comparisons skip an empty range.
    if (U[0] < U[1]) pen.steps(surf, true, V[0], U[0], U[1], kSideSteps);
    if (V[0] < V[1]) pen.steps(surf, false, U[0], V[0], V[1], kSideSteps);
}

// Faces closed on themselves have seams without edges: their coarse tree's outline marks them.
void draw_seam_outlines(const Pen &pen, const ON_Brep &brep) {
    for (int fi = 0; fi < brep.m_F.Count(); ++fi) {
        const ON_BrepFace &face = brep.m_F[fi];
        const ON_Surface *surf = face.SurfaceOf();
        if (!surf) {
            zu_log("Surface index %d not defined.\n", fi);
            continue;
        }
        if (!surf->IsClosed(0) && !surf->IsClosed(1)) continue;
        int depth;
        // Only these two surface kinds get an outline. The depth stays well below the 8 that
        // preparation uses, so the outline has few lines.
        if (ON_SumSurface::Cast(surf))
            depth = 2;
        else if (ON_RevSurface::Cast(surf))
            depth = 0;
        else
            continue;
        const zarvik::SurfaceTree tree(&face, true, depth, 0.005);
        if (const zarvik::BBNode *root = tree.getRootNode()) draw_node(pen, tree, root);
    }
}

}  // namespace

int rt_brep_plot(struct zu_list *vhead, struct rt_db_internal *ip, const struct zg_tess_tol *ttol,
                 const struct zn_tol *tol, const struct zview *view) {
    (void)ttol;
    (void)view;
    ZU_CK_MAGIC(vhead, ZU_LIST_HEAD_MAGIC, "zu_list");
    const rt_brep_internal *bip = record_of(ip);
    if (!bip->brep) return 0;
    const ON_Brep &brep = *bip->brep;
    const Pen pen{vhead};
    draw_seam_outlines(pen, brep);
    const double dist = tol ? tol->dist : 0.0005;
    for (int ei = 0; ei < brep.m_E.Count(); ++ei) {
        ON_Polyline poly;
        if (ON_Curve_PolyLine_Approx(&poly, brep.m_E[ei].EdgeCurveOf(), dist) < 2 || poly.Count() < 2) continue;
        pen.move(poly[0]);
        for (int k = 1; k < poly.Count(); ++k) pen.draw(poly[k]);
    }
    return 0;
}

int rt_brep_adaptive_plot(struct zu_list *vhead, struct rt_db_internal *ip, const struct zn_tol *tol,
                          const struct zview *view, fastf_t s_size) {
    (void)tol;
    (void)s_size;
    ZU_CK_MAGIC(vhead, ZU_LIST_HEAD_MAGIC, "zu_list");
    const rt_brep_internal *bip = record_of(ip);
    if (!bip->brep) return 0;
    const ON_Brep &brep = *bip->brep;
    const Pen pen{vhead};

    // The typical size of the curved edges.
    double sum = 0.0;
    int curved = 0;
    for (int ei = 0; ei < brep.m_E.Count(); ++ei) {
        const ON_Curve *c = brep.m_E[ei].EdgeCurveOf();
        if (!c || c->IsLinear(1.0 / 4294967296.0)) continue;
        ON_BoundingBox box;
        if (c->GetBoundingBox(box))
            sum += box.Diagonal().Length();
        else
            sum += (c->PointAtStart() - c->PointAtEnd()).Length();
        ++curved;
    }
    const double average = curved ? sum / curved : 0.0;
    // F is about 2.55 times the average edge size, so an average of 10 gives 25.5. The floor keeps
    // it above zero when no edge is curved.
    const double F = std::max(average * 2.0 * 0.6366197723675814 * 2.0, 1e-39);

    // The largest chord along a curve: about the root of the object's size times a pixel. A view
    // without width or height has no pixel: curves are then drawn at fixed steps.
    double C = 0.0;
    if (view && view->gv_width > 0 && view->gv_height > 0) {
        const double size = view->gv_size;
        // A is the mean of the view's width and height in model units and P the model size of a
        // pixel: size 1000 on 1000 by 500 pixels gives A = (1000 + 500) / 2 = 750 and P = 750 /
        // 750 = 1.
        const double A = (size + size / (static_cast<double>(view->gv_width) / view->gv_height)) / 2.0;
        const double P = A / ((view->gv_width + view->gv_height) / 2.0);
        const double R = std::min(A, F) / 4.0;
        const double S = P < R ? R - P : R;
        // The lengths a and R - S are the legs of a right triangle with C as its longest side,
        // which makes C the root of 2 * R * P. With A = 750, F = 25.5 and P = 1, R is 6.4, S is
        // 5.4 and C is about 3.6. Where P is not below R, S equals R, C is 0 and the curves are
        // drawn at fixed steps.
        const double a = sqrt(std::max(R * R - S * S, 0.0));
        C = sqrt(a * a + (R - S) * (R - S));
    }

    draw_seam_outlines(pen, brep);
    for (int ei = 0; ei < brep.m_E.Count(); ++ei) {
        const ON_BrepEdge &edge = brep.m_E[ei];
        const ON_Curve *c = edge.EdgeCurveOf();
        if (!c) continue;
        if (c->IsLinear(1.0 / 4294967296.0)) {
            pen.move(brep.m_V[edge.m_vi[0]].point);
            pen.draw(brep.m_V[edge.m_vi[1]].point);
            continue;
        }
        const ON_Interval dom = c->Domain();
        const double step = 1.0 / (c->Degree() + 1);
        const ON_3dPoint end = c->PointAtEnd();
        ON_3dPoint last = c->PointAtStart();
        pen.move(last);
        double accepted = 0.0;
        int drawn = 0;
        while (accepted < 1.0) {
            // Each round tries the full step again from the last accepted parameter, so a tight
            // bend shortens only the chords near it.
            double t = std::min(accepted + step, 1.0);
            ON_3dPoint p = c->PointAt(dom.ParameterAt(t));
            // Halve back towards the last accepted parameter until the chord is short enough; a
            // step below 2^-52 is taken as it is.
            while (C > 0.0 && (p - last).Length() > C && (t - accepted) / 2.0 >= 1.0 / 4503599627370496.0) {
                t = 0.5 * (t + accepted);
                p = c->PointAt(dom.ParameterAt(t));
            }
            pen.draw(p);
            last = p;
            accepted = t;
            ++drawn;
            // Once the end lies within C, one closing chord is enough. The minimum count keeps a
            // closed curve, whose start is also its end, from stopping after its first short
            // chord.
            if (drawn >= c->Degree() + 1 && (last - end).Length() <= C) {
                if (accepted < 1.0) pen.draw(end);
                break;
            }
        }
    }
    return 0;
}

// Meshes the B-rep into triangles, wraps the arrays in a temporary BoT record and lets rt_bot_tess
// build the region from that. A null argument, a missing B-rep or a failed mesh returns -1 before
// r is touched.
int rt_brep_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                 const struct zg_tess_tol *ttol, const struct zn_tol *tol) {
    if (!r || !m || !ip || !ttol || !tol) return -1;
    const rt_brep_internal *bip = record_of(ip);
    if (!bip->brep) return -1;
    // Only the absolute, relative and normal tolerances are passed on; the limits stay unset.
    zg_tess_tol t;
    memset(&t, 0, sizeof(t));
    t.magic = ZG_TESS_TOL_MAGIC;
    t.abs = ttol->abs;
    t.rel = ttol->rel;
    t.norm = ttol->norm;
    ON_Brep_CDT_Context *state = ON_Brep_CDT_Create(bip->brep, nullptr);
    ON_Brep_CDT_Tol_Set(state, &t);
    if (ON_Brep_CDT_Tessellate(state, 0, nullptr) < 0) {
        ON_Brep_CDT_Destroy(state);
        return -1;
    }
    int *faces = nullptr, *face_normals = nullptr;
    double *vertices = nullptr, *normals = nullptr;
    int fcnt = 0, vcnt = 0, fncnt = 0, ncnt = 0;
    int ret = ON_Brep_CDT_Mesh(&faces, &fcnt, &vertices, &vcnt, &face_normals, &fncnt, &normals, &ncnt, state, 0,
                               nullptr);
    // A mesh without corner normals is still a mesh.
    if (ret != 0)
        ret = ON_Brep_CDT_Mesh(&faces, &fcnt, &vertices, &vcnt, nullptr, nullptr, nullptr, nullptr, state, 0,
                               nullptr);
    // The context is no longer needed whether or not the mesh succeeded, so it goes before the
    // test; the arrays are separate and stay in use.
    ON_Brep_CDT_Destroy(state);
    if (ret != 0) return -1;

    auto *bot = static_cast<rt_bot_internal *>(zu_calloc(1, sizeof(rt_bot_internal), "brep tess bot"));
    bot->magic = RT_BOT_INTERNAL_MAGIC;
    bot->bot_mode = RT_BOT_SOLID;
    bot->orientation = 2;
    bot->bot_flags = 0;
    bot->num_faces = static_cast<size_t>(fcnt);
    bot->faces = faces;
    bot->num_vertices = static_cast<size_t>(vcnt);
    bot->vertices = vertices;
    bot->num_normals = static_cast<size_t>(ncnt);
    bot->normals = normals;
    bot->num_face_normals = static_cast<size_t>(fncnt);
    bot->face_normals = face_normals;
    rt_db_internal bot_ip;
    RT_DB_INTERNAL_INIT(&bot_ip);
    bot_ip.idb_major_type = 1;
    bot_ip.idb_type = ID_BOT;
    bot_ip.idb_functab = &OBJ[ID_BOT];
    bot_ip.idb_ptr = bot;
    ret = rt_bot_tess(r, m, &bot_ip, ttol, tol);

    // Record and arrays are released by hand after the call, on success and failure alike. The two
    // normal arrays may be null, as a mesh without corner normals is accepted.
    bot->magic = 0;
    zu_free(bot, "brep tess bot");
    zu_free(faces, "faces");
    zu_free(vertices, "vertices");
    if (face_normals) zu_free(face_normals, "face_normals");
    if (normals) zu_free(normals, "normals");
    return ret;
}

int rt_brep_plot_poly(struct zu_list *vhead, const struct directory *dp, struct rt_db_internal *ip,
                      const struct zg_tess_tol *ttol, const struct zn_tol *tol, const struct zview *view) {
    (void)view;
    // A null argument other than the view is an error, and so is a record without a B-rep;
    // rt_brep_plot returns 0 for the latter.
    if (!vhead || !dp || !ip || !ttol || !tol) return -1;
    const rt_brep_internal *bip = record_of(ip);
    if (!bip->brep) return -1;
    ON_wString wide;
    ON_TextLog log(wide);
    // Plot type 0, the shaded 3D triangles of every face: the per-face plot draws nothing for
    // any type outside 0..4, which would leave shaded B-reps empty.
    const int ret = brep_facecdt_plot(nullptr, dp->d_namep, ttol, tol, bip->brep, vhead, nullptr, &rt_vlfree, -1,
                                      0, -1);
    return ret ? -1 : 0;
}
