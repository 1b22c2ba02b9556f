// Hatch fill of view polygons: parallel segments across the polygon's bounds, clipped to it.
#include <limits.h>
#include <math.h>
#include <zg/plane.h>
#include <zg/polygon.h>
#include <zg/polygon_op.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zv/polygon.h>

namespace {

// Grid scale of the polygon clipper for view polygons.
constexpr fastf_t kClipScale = 1518500249.0;

// Makes a 2D vector unit length: kept when already within 2^-23 of unit, zero when degenerate.
void unit2(fastf_t v[2]) {
    fastf_t magsq = v[0] * v[0] + v[1] * v[1];
    if (fabs(magsq - 1.0) <= VUNITIZE_TOL) return;
    fastf_t mag = sqrt(magsq);
    if (mag < VDIVIDE_TOL) {
        v[0] = v[1] = 0.0;
        return;
    }
    v[0] /= mag;
    v[1] /= mag;
}

// Allocates the contour and hole arrays of an empty polygon for count contours.
void alloc_contours(zg_polygon *p, size_t count) {
    p->num_contours = count;
    p->hole = static_cast<int *>(zu_calloc(count, sizeof(int), "hatch holes"));
    p->contour = static_cast<zg_polygon_contour *>(
        zu_calloc(count, sizeof(zg_polygon_contour), "hatch contours"));
}

}  // namespace

ZU_EXTERN_C_BEGIN

zg_polygon *zv_polygon_fill_segments(const zg_polygon *poly, const plane_t plane,
                                     const fastf_t slope[2], fastf_t spacing) {
    if (!poly || !plane || !slope || poly->num_contours == 0 || !poly->contour) return NULL;
    if (poly->contour[0].num_points < 3) return NULL;

    // The polygon in the plane's 2D frame, and its bounds
    zg_polygon flat{};
    alloc_contours(&flat, poly->num_contours);
    fastf_t lo[2] = {MAX_FASTF, MAX_FASTF}, hi[2] = {-MAX_FASTF, -MAX_FASTF};
    for (size_t i = 0; i < poly->num_contours; i++) {
        const zg_polygon_contour &src = poly->contour[i];
        zg_polygon_contour &dst = flat.contour[i];
        flat.hole[i] = poly->hole ? poly->hole[i] : 0;
        dst.open = src.open;
        dst.num_points = src.num_points;
        if (!src.num_points) continue;
        dst.point =
            static_cast<point_t *>(zu_calloc(src.num_points, sizeof(point_t), "hatch points"));
        for (size_t k = 0; k < src.num_points; k++) {
            fastf_t u = 0.0, v = 0.0;
            zg_plane_closest_pt(&u, &v, plane, src.point[k]);
            VSET(dst.point[k], u, v, 0.0);
            if (u < lo[0]) lo[0] = u;
            if (v < lo[1]) lo[1] = v;
            if (u > hi[0]) hi[0] = u;
            if (v > hi[1]) hi[1] = v;
        }
    }

    // Number of lines on each side of the middle one
    fastf_t d = sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]));
    fastf_t c[2] = {(lo[0] + hi[0]) * 0.5, (lo[1] + hi[1]) * 0.5};
    fastf_t h = fabs(spacing);
    // A zero spacing or a count beyond int range has no meaningful hatch; refuse it rather
    // than convert an unrepresentable value.
    fastf_t nf = (h > 0.0) ? d / 2.0 / h + 1.0 : INFINITY;
    if (!(nf < (fastf_t)(INT_MAX / 2))) {
        zg_polygon_free(&flat);
        return NULL;
    }
    int n = (int)nf;
    if (n <= 1) {
        zg_polygon_free(&flat);
        return NULL;
    }

    fastf_t w[2] = {slope[0], slope[1]};
    unit2(w);
    fastf_t q[2] = {-w[1], w[0]};
    unit2(q);

    // The middle line, n lines on one side and n - 2 on the other
    zg_polygon lines{};
    alloc_contours(&lines, (size_t)(2 * n - 1));
    for (int i = 0; i < 2 * n - 1; i++) {
        fastf_t k = (i == 0) ? 0.0 : (i <= n) ? (fastf_t)i : -(fastf_t)(i - n);
        zg_polygon_contour &seg = lines.contour[i];
        seg.open = 1;
        seg.num_points = 2;
        seg.point = static_cast<point_t *>(zu_calloc(2, sizeof(point_t), "hatch line"));
        fastf_t mx = c[0] + k * h * q[0], my = c[1] + k * h * q[1];
        VSET(seg.point[0], mx + 0.51 * d * w[0], my + 0.51 * d * w[1], 0.0);
        VSET(seg.point[1], mx - 0.51 * d * w[0], my - 0.51 * d * w[1], 0.0);
    }

    zg_polygon *clipped = zg_clip_polygon(ZG_INTERSECTION, &lines, &flat, kClipScale, NULL);
    zg_polygon_free(&lines);
    zg_polygon_free(&flat);
    if (!clipped) return NULL;
    if (clipped->num_contours == 0) {
        zg_polygon_free(clipped);
        zu_free(clipped, "clipped polygon");
        return NULL;
    }

    // Back onto the plane
    zg_polygon *out = static_cast<zg_polygon *>(zu_calloc(1, sizeof(zg_polygon), "hatch segments"));
    alloc_contours(out, clipped->num_contours);
    for (size_t i = 0; i < clipped->num_contours; i++) {
        const zg_polygon_contour &src = clipped->contour[i];
        zg_polygon_contour &dst = out->contour[i];
        out->hole[i] = clipped->hole[i];
        dst.open = 1;
        dst.num_points = src.num_points;
        if (!src.num_points) continue;
        dst.point =
            static_cast<point_t *>(zu_calloc(src.num_points, sizeof(point_t), "hatch points"));
        for (size_t k = 0; k < src.num_points; k++)
            zg_plane_pt_at(dst.point[k], plane, src.point[k][0], src.point[k][1]);
    }
    zg_polygon_free(clipped);
    zu_free(clipped, "clipped polygon");
    return out;
}

ZU_EXTERN_C_END
