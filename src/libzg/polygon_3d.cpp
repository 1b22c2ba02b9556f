// Measures of planar 3D polygons: area, centroid, vertices from face planes and vertex order.
#include <math.h>
#include <zg/plane.h>
#include <zg/polygon.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/sort.h>

#include "geom_private.h"

using zg::detail::unit_copy;

namespace {

// Tolerance of the plane through the first three points of an area measure.
const zn_tol kAreaTol = {ZN_TOL_MAGIC, 0.0, 2.5e-7, 0.0, 1.0};

// A vertex from three planes is kept when it lies at most this far outside every other plane.
constexpr double kOutsideLimit = 5e-4;

// An in-plane frame of a face: unit axes u and v with u x v along the normal.
struct FaceFrame {
    vect_t u, v;
};

// Frame of the plane with (not necessarily unit) normal n; false for a zero normal.
bool face_frame(FaceFrame *frame, const vect_t n) {
    vect_t unit, perp;
    unit_copy(unit, n);
    if (VZERO(unit)) return false;
    zn_vec_perp(perp, unit);
    unit_copy(frame->u, perp);
    VCROSS(frame->v, unit, frame->u);
    VUNITIZE(frame->v);
    return true;
}

// Angle of a centred point about the face normal, counter-clockwise seen from the normal.
double angle_in_frame(const FaceFrame &frame, const double *p) {
    return atan2(VDOT(p, frame.v), VDOT(p, frame.u));
}

// Orders centred points by angle about the face normal, then by distance from the centre.
int compare_by_angle(const void *a, const void *b, void *context) {
    const FaceFrame &frame = *static_cast<const FaceFrame *>(context);
    const double *pa = static_cast<const double *>(a);
    const double *pb = static_cast<const double *>(b);
    double angle_a = angle_in_frame(frame, pa);
    double angle_b = angle_in_frame(frame, pb);
    if (angle_a < angle_b) return -1;
    if (angle_a > angle_b) return 1;
    double ra = MAGSQ(pa), rb = MAGSQ(pb);
    if (ra < rb) return -1;
    if (ra > rb) return 1;
    return 0;
}

}  // namespace

int zg_3d_polygon_area(fastf_t *area, size_t npts, const point_t *pts) {
    if (npts < 3 || !area || !pts) return 1;
    plane_t plane;
    if (zg_make_plane_3pnts(plane, pts[0], pts[1], pts[2], &kAreaTol) < 0) return 1;

    vect_t sum = {0.0, 0.0, 0.0};
    for (size_t i = 0; i < npts; i++) {
        vect_t cross;
        VCROSS(cross, pts[i], pts[(i + 1) % npts]);
        VADD2(sum, sum, cross);
    }
    *area = 0.5 * fabs(VDOT(plane, sum));
    return 0;
}

// The centroid is taken in the polygon's own plane, so a face parallel to a coordinate plane
// gets a finite centroid too; for other faces this equals the centroid of the coordinate-plane
// projections. A polygon without area has no centroid and is refused.
int zg_3d_polygon_centroid(point_t cent, size_t npts, const point_t *pts) {
    if (npts < 3 || !cent || !pts) return 1;

    // Normal of the polygon from the sum of its edge cross products about the first point
    vect_t normal = {0.0, 0.0, 0.0};
    for (size_t i = 1; i + 1 < npts; i++) {
        vect_t a, b, cross;
        VSUB2(a, pts[i], pts[0]);
        VSUB2(b, pts[i + 1], pts[0]);
        VCROSS(cross, a, b);
        VADD2(normal, normal, cross);
    }
    FaceFrame frame;
    if (!face_frame(&frame, normal)) return 1;

    // Area-weighted centroid of the polygon in its frame, about the first point
    double twice_area = 0.0, sum_x = 0.0, sum_y = 0.0;
    for (size_t i = 0; i < npts; i++) {
        vect_t a, b;
        VSUB2(a, pts[i], pts[0]);
        VSUB2(b, pts[(i + 1) % npts], pts[0]);
        double ax = VDOT(a, frame.u), ay = VDOT(a, frame.v);
        double bx = VDOT(b, frame.u), by = VDOT(b, frame.v);
        double w = ax * by - bx * ay;
        twice_area += w;
        sum_x += (ax + bx) * w;
        sum_y += (ay + by) * w;
    }
    if (ZERO(twice_area)) return 1;

    double cx = sum_x / (3.0 * twice_area);
    double cy = sum_y / (3.0 * twice_area);
    point_t centroid;
    VJOIN2(centroid, pts[0], cx, frame.u, cy, frame.v);
    VADD2(cent, cent, centroid);
    return 0;
}

int zg_3d_polygon_make_pnts_planes(size_t *npts, point_t **pts, size_t neqs, const plane_t *eqs) {
    if (!npts || !pts || !eqs || neqs < 4) return 1;

    for (size_t i = 0; i < neqs; i++) {
        for (size_t j = i + 1; j < neqs; j++) {
            for (size_t k = j + 1; k < neqs; k++) {
                point_t pt;
                if (zg_make_pnt_3planes(pt, eqs[i], eqs[j], eqs[k]) < 0) continue;

                // Keep the vertex only when it lies inside every other plane
                bool keep = true;
                for (size_t l = 0; l < neqs && keep; l++) {
                    if (l == i || l == j || l == k) continue;
                    if (VDOT(eqs[l], pt) - eqs[l][3] > kOutsideLimit) keep = false;
                }
                if (!keep) continue;

                VMOVE(pts[i][npts[i]], pt);
                npts[i]++;
                VMOVE(pts[j][npts[j]], pt);
                npts[j]++;
                VMOVE(pts[k][npts[k]], pt);
                npts[k]++;
            }
        }
    }
    return 0;
}

// Sorting by angle about the centre within the face plane: a comparison by the triple product
// alone is cyclic and gives no consistent order.
int zg_3d_polygon_sort_ccw(size_t npts, point_t *pts, const plane_t cmp) {
    if (npts < 3 || !pts || !cmp) return 1;

    point_t center = {0.0, 0.0, 0.0};
    for (size_t i = 0; i < npts; i++) VADD2(center, center, pts[i]);
    VSCALE(center, center, 1.0 / static_cast<double>(npts));

    FaceFrame frame;
    if (!face_frame(&frame, cmp)) return 1;

    for (size_t i = 0; i < npts; i++) VSUB2(pts[i], pts[i], center);
    zu_sort(pts, npts, sizeof(point_t), compare_by_angle, &frame);
    for (size_t i = 0; i < npts; i++) VADD2(pts[i], pts[i], center);
    return 0;
}
