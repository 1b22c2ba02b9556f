// The nested-polygon triangulation entry: argument checks, dispatch to the constrained
// Delaunay, ear-clipping and point Delaunay methods, and the ear-clipping ring preparation.
#include <zg/polygon.h>

#include <math.h>

#include <algorithm>
#include <vector>

#include <zu/log.h>
#include <zu/malloc.h>

#include "earclip/earclip.h"
#include "tri_private.h"

namespace {

// Copies an index ring, dropping one closing repetition of the first point.
std::vector<int> prepared_ring(const int *idx, size_t n, const point2d_t *pnts)
{
    // The copy leaves the caller's list untouched when the ring is shortened here or reversed
    // later. The test compares coordinates, not indices, so 0, 1, 2, 3 becomes 0, 1, 2 when points
    // 3 and 0 coincide.
    std::vector<int> ring(idx, idx + n);
    if (n > 1) {
        const fastf_t *first = pnts[ring.front()], *last = pnts[ring.back()];
        if (fabs(first[0] - last[0]) < SMALL_FASTF && fabs(first[1] - last[1]) < SMALL_FASTF)
            ring.pop_back();
    }
    return ring;
}

int ear_cut(int **faces, int *num_faces, const int *opoly, size_t opoly_npts, const int **holes,
            const size_t *holes_npts, size_t num_holes, const point2d_t *pnts_2d)
{
    std::vector<int> outer = prepared_ring(opoly, opoly_npts, pnts_2d);
    if (outer.size() < 3) return 1;
    // The outer ring is reversed on direction 1 and a hole on -1, so the two kinds reach the ear
    // clipper with opposite windings.
    if (zg_polygon_direction(outer.size(), pnts_2d, outer.data()) == 1)
        std::reverse(outer.begin(), outer.end());

    // flat lists the point indices in the same order in which rings lists the coordinates. A
    // skipped hole must stay out of both, or the mapping back would shift.
    std::vector<int> flat = outer;
    std::vector<zg::earclip::Ring> rings(1);
    for (int i : outer) rings[0].push_back({pnts_2d[i][0], pnts_2d[i][1]});
    for (size_t h = 0; h < num_holes; h++) {
        if (holes_npts[h] < 3) continue;
        std::vector<int> hole = prepared_ring(holes[h], holes_npts[h], pnts_2d);
        if (hole.size() < 3) continue;
        if (zg_polygon_direction(hole.size(), pnts_2d, hole.data()) == -1)
            std::reverse(hole.begin(), hole.end());
        flat.insert(flat.end(), hole.begin(), hole.end());
        rings.emplace_back();
        for (int i : hole) rings.back().push_back({pnts_2d[i][0], pnts_2d[i][1]});
    }

    zg::earclip::Result res = zg::earclip::triangulate(rings);
    // The result codes do not tell a partial triangulation from a full one, so say it here.
    size_t kept_holes = rings.size() - 1;
    // A full result has n + 2h - 2 triangles: a square with one triangular hole has 7 points and 1
    // hole, so 7 + 2 - 2 = 7. Holes skipped above for having too few points do not count.
    size_t expected = flat.size() + 2 * kept_holes - 2;
    size_t got = res.indices.size() / 3;
    if (got < expected || res.holes_unbridged)
        zu_log("zg_nested_poly_triangulate: ear clipping made %zu of %zu triangles, left out %zu of %zu holes\n",
               got, expected, res.holes_unbridged, kept_holes);
    if (res.indices.size() < 3) return 1;

    int *out = (int *)zu_calloc(res.indices.size(), sizeof(int), "faces");
    // The clipper numbers points by their place in the rings. With outer 10, 11, 12, 13 and hole
    // 20, 21, 22, its index 5 becomes flat[5] = 21.
    for (size_t i = 0; i < res.indices.size(); i++) out[i] = flat[res.indices[i]];
    *num_faces = (int)(res.indices.size() / 3);
    *faces = out;
    return 0;
}

int point_delaunay(int **faces, int *num_faces, const point2d_t *pnts_2d, size_t npnts)
{
    // Works on the whole point array; outline and holes play no part. The outputs are set only on
    // success, and the caller then owns the face array.
    std::vector<size_t> corners;
    if (!zg::detail::sweep_delaunay(pnts_2d, npnts, corners) || corners.empty()) return 1;
    int *out = (int *)zu_calloc(corners.size(), sizeof(int), "faces");
    for (size_t i = 0; i < corners.size(); i++) out[i] = (int)corners[i];
    *num_faces = (int)(corners.size() / 3);
    *faces = out;
    return 0;
}

}  // namespace

ZU_EXTERN_C_BEGIN

int zg_nested_poly_triangulate(int **faces, int *num_faces, point2d_t **extra_pts, int *num_extra_pts,
                               const int *opoly, size_t opoly_npts, const int **holes, const size_t *holes_npts,
                               size_t num_holes, const int *steiner, size_t steiner_npts,
                               const point2d_t *pnts_2d, size_t npnts, zg_triangulation_type type)
{
    // The outline is demanded for every type, even for point Delaunay, which does not read it.
    // Rejected arguments give 1, while an unknown type gives -1.
    if (opoly_npts < 3 || npnts < 3) return 1;
    if (!opoly || !faces || !num_faces || !pnts_2d) return 1;
    if (num_holes && (!holes || !holes_npts)) return 1;

    // The vectors used below can throw, for example when memory runs out. An exception must not
    // travel through the C interface, so it is logged and becomes the ordinary failure code.
    try {
        switch (type) {
            case TRI_DEFAULT:
            case TRI_CONSTRAINED_DELAUNAY:
                return zg_detria(faces, num_faces, extra_pts, num_extra_pts, opoly, opoly_npts, holes,
                                 holes_npts, num_holes, steiner, steiner_npts, pnts_2d);
            case TRI_EAR_CUT:
                // Ear clipping has no place for Steiner points, so a request with any is refused
                // rather than having them dropped silently.
                if (steiner_npts) return 1;
                return ear_cut(faces, num_faces, opoly, opoly_npts, holes, holes_npts, num_holes, pnts_2d);
            case TRI_POINT_DELAUNAY:
                return point_delaunay(faces, num_faces, pnts_2d, npnts);
            default:
                return -1;
        }
    } catch (const std::exception &e) {
        zu_log("zg_nested_poly_triangulate: %s\n", e.what());
        return 1;
    }
}

ZU_EXTERN_C_END
