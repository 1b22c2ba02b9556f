// Polygon booleans in a view plane: contours go onto the clipper's integer grid in the plane's
// 2D frame, one boolean runs with the even-odd rule, and the nested result comes back as a new
// polygon in that plane.
#include <math.h>

#include <vector>

#include <polyclipping/clipper.hpp>

#include <zg/plane.h>
#include <zg/polygon.h>
#include <zg/polygon_op.h>
#include <zu/log.h>
#include <zu/malloc.h>

namespace {

// Integer coordinates must stay strictly inside this magnitude to be representable at all.
constexpr double kIntLimit = 9223372036854775807.0;

void log_clipper_error() { zu_log("Exception thrown by clipper\n"); }

// The contour on the integer grid of scale sf; false when a coordinate does not fit the grid's
// integers. Such a contour is skipped with the clipper's message rather than overflowing.
bool contour_path(ClipperLib::Path &path, const zg_polygon_contour &c, double sf, const plane_t *vp)
{
    path.clear();
    path.reserve(c.num_points);
    for (size_t k = 0; k < c.num_points; k++) {
        fastf_t u = c.point[k][0], v = c.point[k][1];
        if (vp) zg_plane_closest_pt(&u, &v, *vp, c.point[k]);
        double x = sf * u, y = sf * v;
        if (!(fabs(x) < kIntLimit && fabs(y) < kIntLimit)) return false;
        // Conversion truncates toward zero
        path.emplace_back(static_cast<ClipperLib::cInt>(x), static_cast<ClipperLib::cInt>(y));
    }
    return true;
}

void add_polygon(ClipperLib::Clipper &clipper, const zg_polygon &poly, ClipperLib::PolyType role, double sf,
                 const plane_t *vp)
{
    ClipperLib::Path path;
    for (size_t c = 0; c < poly.num_contours; c++) {
        const zg_polygon_contour &contour = poly.contour[c];
        if (!contour_path(path, contour, sf, vp)) {
            log_clipper_error();
            continue;
        }
        // A refused contour is logged and skipped; one declined quietly (too few distinct
        // points) is skipped without a word
        try {
            clipper.AddPath(path, role, contour.open == 0);
        } catch (...) {
            log_clipper_error();
        }
    }
}

// Number of contours enclosing the node in the tree.
int enclosing_count(const ClipperLib::PolyNode *node)
{
    int depth = 0;
    for (const ClipperLib::PolyNode *p = node->Parent; p && p->Parent; p = p->Parent) depth++;
    return depth;
}

zg_polygon *tree_to_polygon(const ClipperLib::PolyTree &tree, double sf, const plane_t *vp)
{
    zg_polygon *out = static_cast<zg_polygon *>(zu_calloc(1, sizeof(zg_polygon), "clipped polygon"));
    size_t count = 0;
    for (const ClipperLib::PolyNode *n = tree.GetFirst(); n; n = n->GetNext()) count++;
    if (count == 0) return out;

    out->hole = static_cast<int *>(zu_calloc(count, sizeof(int), "hole"));
    out->contour = static_cast<zg_polygon_contour *>(zu_calloc(count, sizeof(zg_polygon_contour), "contour"));
    const double inv = 1.0 / sf;
    size_t i = 0;
    // Depth first, each node before its children
    for (const ClipperLib::PolyNode *n = tree.GetFirst(); n; n = n->GetNext(), i++) {
        bool open = n->IsOpen();
        out->hole[i] = !open && enclosing_count(n) % 2 == 1;
        zg_polygon_contour &c = out->contour[i];
        c.num_points = n->Contour.size();
        c.open = open ? 1 : 0;
        if (c.num_points == 0) continue;
        c.point = static_cast<point_t *>(zu_calloc(c.num_points, sizeof(point_t), "point"));
        for (size_t k = 0; k < c.num_points; k++) {
            double u = static_cast<double>(n->Contour[k].X) * inv, v = static_cast<double>(n->Contour[k].Y) * inv;
            if (vp) {
                zg_plane_pt_at(c.point[k], *vp, u, v);
            } else {
                c.point[k][0] = u;
                c.point[k][1] = v;
                c.point[k][2] = 0.0;
            }
        }
    }
    out->num_contours = i;
    return out;
}

ClipperLib::ClipType clip_type(zg_clip_op op)
{
    switch (op) {
        case ZG_UNION:
            return ClipperLib::ctUnion;
        case ZG_DIFFERENCE:
            return ClipperLib::ctDifference;
        case ZG_INTERSECTION:
            return ClipperLib::ctIntersection;
        default:
            return ClipperLib::ctXor;
    }
}

template <typename AddInputs>
zg_polygon *run_clip(zg_clip_op op, double sf, const plane_t *vp, AddInputs add_inputs)
{
    ClipperLib::Clipper clipper;
    ClipperLib::PolyTree tree;
    add_inputs(clipper);
    // An error raised by the clipper during the operation is logged and gives the empty result,
    // like any failed operation
    try {
        clipper.Execute(clip_type(op), tree, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    } catch (...) {
        log_clipper_error();
        tree.Clear();
    }
    return tree_to_polygon(tree, sf, vp);
}

}  // namespace

zg_polygon *zg_clip_polygon(zg_clip_op op, const zg_polygon *subj, const zg_polygon *clip, fastf_t sf,
                            const plane_t *vp)
{
    return run_clip(op, sf, vp, [&](ClipperLib::Clipper &clipper) {
        add_polygon(clipper, *subj, ClipperLib::ptSubject, sf, vp);
        add_polygon(clipper, *clip, ClipperLib::ptClip, sf, vp);
    });
}

zg_polygon *zg_clip_polygons(zg_clip_op op, const zg_polygons *subj, const zg_polygons *clip, fastf_t sf,
                             const plane_t *vp)
{
    return run_clip(op, sf, vp, [&](ClipperLib::Clipper &clipper) {
        for (size_t i = 0; i < subj->num_polygons; i++) add_polygon(clipper, subj->polygons[i], ClipperLib::ptSubject, sf, vp);
        for (size_t i = 0; i < clip->num_polygons; i++) add_polygon(clipper, clip->polygons[i], ClipperLib::ptClip, sf, vp);
    });
}
