// Principal axes, best-fit planes and oriented bounding rectangles of point sets.
#include <zg/obr.h>

#include <math.h>

#include <vector>

#include <Eigen/Dense>

#include <zg/coplanar.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/malloc.h>

#include "fit/gauss_fit2.h"

namespace {

// Half extents of a rectangle never fall below this, so it is never flat.
constexpr double kMinHalfExtent = 5e-4;

}  // namespace

// The axes are the left singular vectors of the centred points, which Eigen orders by falling
// singular value: axis1 follows the widest spread and axis3 the narrowest. Their signs are
// arbitrary. A null argument or a count of 0 returns 1 with the outputs untouched.
int zg_pca(point_t centroid, vect_t axis1, vect_t axis2, vect_t axis3, size_t count, const point_t *points)
{
    if (!centroid || !axis1 || !axis2 || !axis3 || !points || count == 0) return 1;

    VSETALL(centroid, 0.0);
    for (size_t i = 0; i < count; i++) VADD2(centroid, centroid, points[i]);
    VSCALE(centroid, centroid, 1.0 / static_cast<double>(count));

    // Singular value decomposition of the centred points, one point per column
    Eigen::MatrixXd centred(3, static_cast<Eigen::Index>(count));
    for (size_t i = 0; i < count; i++) {
        for (int r = 0; r < 3; r++) centred(r, static_cast<Eigen::Index>(i)) = points[i][r] - centroid[r];
    }
    // The thin U has min(3, count) columns, so a single point yields one axis and a pair yields
    // two; the steps below make up the rest.
    Eigen::JacobiSVD<Eigen::MatrixXd> svd(centred, Eigen::ComputeThinU);
    const Eigen::MatrixXd &u = svd.matrixU();

    double *axes[3] = {axis1, axis2, axis3};
    Eigen::Index found = u.cols();
    for (Eigen::Index c = 0; c < found && c < 3; c++) VSET(axes[c], u(0, c), u(1, c), u(2, c));

    // One or two points give fewer than three columns: complete the basis with perpendiculars
    if (found < 2) {
        zn_vec_perp(axis2, axis1);
        VUNITIZE(axis2);
    }
    // axis2 is ready here both when the decomposition gave two columns and when the step above
    // built it, so the order of the two blocks matters.
    if (found < 3) {
        VCROSS(axis3, axis1, axis2);
        VUNITIZE(axis3);
    }
    return 0;
}

// The direction of least spread serves as the normal, which makes this the least-squares plane
// through the centroid. Flatness is not tested: scattered points also return 0.
int zg_fit_plane(point_t center, vect_t normal, size_t count, point_t *points)
{
    if (!center || !normal || !points || count == 0) return -1;
    vect_t axis1, axis2;
    if (zg_pca(center, axis1, axis2, normal, count, points)) return -1;
    return 0;
}

int zg_2d_obr(point2d_t center, point2d_t u, point2d_t v, const point2d_t *points, int count)
{
    if (!center || !u || !v || !points || count <= 0) return -1;

    std::vector<int> indices(static_cast<size_t>(count));
    for (int i = 0; i < count; i++) indices[static_cast<size_t>(i)] = i;
    zg::fit::Gauss2 fit;
    // When the fit fails, a tiny axis-aligned square at the first point stands in and 0 is
    // returned, so a caller cannot tell this case from a fitted one.
    if (!zg::fit::gauss_fit2(&fit, points, indices.data(), indices.size())) {
        V2MOVE(center, points[0]);
        V2SET(u, kMinHalfExtent, 0.0);
        V2SET(v, 0.0, kMinHalfExtent);
        return 0;
    }

    // Extent of the points along each axis, relative to the mean
    double lo[2], hi[2];
    for (int i = 0; i < count; i++) {
        double rel[2] = {points[i][0] - fit.center[0], points[i][1] - fit.center[1]};
        for (int k = 0; k < 2; k++) {
            double proj = V2DOT(rel, fit.axis[k]);
            if (i == 0 || proj < lo[k]) lo[k] = proj;
            if (i == 0 || proj > hi[k]) hi[k] = proj;
        }
    }

    // The mean need not lie midway between the extremes, so the centre is shifted along both axes.
    // Projections from -1 to 3 give a shift of 1 and a half extent of 2.
    double mid0 = (lo[0] + hi[0]) * 0.5, mid1 = (lo[1] + hi[1]) * 0.5;
    for (int k = 0; k < 2; k++) center[k] = fit.center[k] + fit.axis[0][k] * mid0 + fit.axis[1][k] * mid1;
    double e0 = fmax((hi[0] - lo[0]) * 0.5, kMinHalfExtent);
    double e1 = fmax((hi[1] - lo[1]) * 0.5, kMinHalfExtent);
    V2SCALE(u, fit.axis[0], e0);
    V2SCALE(v, fit.axis[1], e1);
    return 0;
}

int zg_3d_coplanar_obr(point_t center, vect_t v1, vect_t v2, const point_t *points, int count)
{
    if (!center || !v1 || !v2 || !points || count <= 0) return -1;

    point_t origin;
    vect_t u_axis, v_axis;
    if (coplanar_2d_coord_sys(origin, u_axis, v_axis, points, count)) return -2;

    point2d_t *proj = static_cast<point2d_t *>(zu_calloc(static_cast<size_t>(count), sizeof(point2d_t), "proj2d"));
    coplanar_3d_to_2d(proj, origin, u_axis, v_axis, points, count);

    point2d_t rect[3];
    if (zg_2d_obr(rect[0], rect[1], rect[2], proj, count)) {
        zu_free(proj, "proj2d");
        return -1;
    }

    // The centre and the tips of the half extents, back in 3D
    V2ADD2(rect[1], rect[0], rect[1]);
    // The mapping to 3D acts on positions, not directions, so u and v first become points;
    // subtracting the mapped centre afterwards cancels the frame's origin.
    V2ADD2(rect[2], rect[0], rect[2]);
    point_t *corners = static_cast<point_t *>(zu_calloc(3, sizeof(point_t), "obr_pts3d"));
    coplanar_2d_to_3d(corners, origin, u_axis, v_axis, rect, 3);
    VMOVE(center, corners[0]);
    VSUB2(v1, corners[1], corners[0]);
    VSUB2(v2, corners[2], corners[0]);
    zu_free(corners, "obr_pts3d");
    zu_free(proj, "proj2d");
    return 0;
}
