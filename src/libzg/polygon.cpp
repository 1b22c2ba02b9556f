// The polygon record: release, deep copy, view bounding box, winding, view-plane area and the
// plot3 dump of a point loop.
#include <zg/polygon.h>

#include <math.h>
#include <stdint.h>
#include <stdio.h>

#include <zg/plane.h>
#include <zu/external.h>
#include <zu/malloc.h>

#include "polygon_private.h"

namespace zg::detail {

// Masking keeps only the low 8 bits of each channel, so 255 stays 255 but 256 is written as 0. A
// short write is reported through perror and plotting carries on.
void plot_color(FILE *fp, int r, int g, int b)
{
    unsigned char rec[4] = {'C', (unsigned char)(r & 0xff), (unsigned char)(g & 0xff),
                            (unsigned char)(b & 0xff)};
    if (fwrite(rec, 1, sizeof(rec), fp) != sizeof(rec)) perror("fwrite");
}

void plot_point(FILE *fp, char cmd, double x, double y, double z)
{
    // One command byte plus three 8-byte doubles; the doubles start at offset 1 and are converted
    // to network byte order.
    unsigned char rec[25];
    const double xyz[3] = {x, y, z};
    rec[0] = (unsigned char)cmd;
    zu_cv_htond(rec + 1, xyz, 3);
    if (fwrite(rec, 1, sizeof(rec), fp) != sizeof(rec)) perror("fwrite");
}

}  // namespace zg::detail

namespace {

// Writes the closed loop through n points given by get(i, xyz).
template <typename Get>
void plot_loop(const char *filename, int npnts, int r, int g, int b, Get get)
{
    // A path that cannot be created, or no point at all, writes nothing.
    if (!filename || npnts <= 0) return;
    FILE *fp = fopen(filename, "wb");
    if (!fp) return;
    // The first point is held until the end because the loop is closed by drawing back to it. A
    // triangle gives one 'O' and three 'Q' records, so 4 + 4 * 25 = 104 bytes with the colour.
    double first[3], p[3];
    zg::detail::plot_color(fp, r, g, b);
    get(0, first);
    zg::detail::plot_point(fp, 'O', first[0], first[1], first[2]);
    for (int i = 1; i < npnts; i++) {
        get(i, p);
        zg::detail::plot_point(fp, 'Q', p[0], p[1], p[2]);
    }
    zg::detail::plot_point(fp, 'Q', first[0], first[1], first[2]);
    fclose(fp);
}

// Releases the contents of one polygon when it has any contours.
void release_contents(zg_polygon *p)
{
    // The contour count decides whether the arrays are owned. It is zeroed at the end while the
    // pointers keep their old values, so test the count before using them; a second call then does
    // nothing.
    if (p->num_contours == 0) return;
    for (size_t i = 0; i < p->num_contours; i++)
        if (p->contour[i].num_points) zu_free(p->contour[i].point, "contour points");
    zu_free(p->contour, "contour");
    zu_free(p->hole, "hole");
    p->num_contours = 0;
}

}  // namespace

ZU_EXTERN_C_BEGIN

void zg_polygon_free(zg_polygon *p) { release_contents(p); }

void zg_polygons_free(zg_polygons *gpoly)
{
    if (gpoly->num_polygons == 0) return;
    // The contours hang off the array elements, so they must go before the array itself.
    for (size_t i = 0; i < gpoly->num_polygons; i++) release_contents(&gpoly->polygons[i]);
    zu_free(gpoly->polygons, "data polygons");
    gpoly->num_polygons = 0;
    gpoly->polygons = NULL;
}

// Gives dest its own arrays, sharing none with src. Whatever dest held is overwritten without
// being released, so free its old contents first.
void zg_polygon_cpy(zg_polygon *dest, const zg_polygon *src)
{
    if (!dest || !src) return;
    dest->num_contours = src->num_contours;
    if (src->num_contours == 0) {
        dest->hole = NULL;
        dest->contour = NULL;
        return;
    }
    dest->hole = (int *)zu_calloc(src->num_contours, sizeof(int), "hole");
    dest->contour =
        (zg_polygon_contour *)zu_calloc(src->num_contours, sizeof(zg_polygon_contour), "contour");
    for (size_t j = 0; j < src->num_contours; j++) {
        const zg_polygon_contour *s = &src->contour[j];
        zg_polygon_contour *d = &dest->contour[j];
        dest->hole[j] = src->hole[j];
        d->num_points = s->num_points;
        d->open = s->open;
        // An empty contour keeps a null point array, matching the release code, which frees points
        // only when num_points is nonzero.
        d->point = NULL;
        if (s->num_points == 0) continue;
        d->point = (point_t *)zu_calloc(s->num_points, sizeof(point_t), "point");
        for (size_t k = 0; k < s->num_points; k++) {
            d->point[k][0] = s->point[k][0];
            d->point[k][1] = s->point[k][1];
            d->point[k][2] = s->point[k][2];
        }
    }
}

// Projects each point through the row-major matrix m and grows the box. With no points the box
// stays inverted, min at +infinity and max at -infinity, which callers can test for.
void zg_polygon_view_bbox(point2d_t *bmin, point2d_t *bmax, const zg_polygon *p, const mat_t m)
{
    if (!bmin || !bmax || !p) return;
    (*bmin)[0] = (*bmin)[1] = INFINITY;
    (*bmax)[0] = (*bmax)[1] = -INFINITY;
    if (p->num_contours == 0 || !p->contour) return;
    for (size_t i = 0; i < p->num_contours; i++) {
        const zg_polygon_contour *c = &p->contour[i];
        for (size_t j = 0; j < c->num_points; j++) {
            const fastf_t *P = c->point[j];
            // Homogeneous divisor from the bottom row. The third row, m[8] to m[11], is skipped
            // because view depth does not affect a 2D box.
            fastf_t w = m[12] * P[0] + m[13] * P[1] + m[14] * P[2] + m[15];
            fastf_t x = (m[0] * P[0] + m[1] * P[1] + m[2] * P[2] + m[3]) / w;
            fastf_t y = (m[4] * P[0] + m[5] * P[1] + m[6] * P[2] + m[7]) / w;
            if ((*bmin)[0] > x) (*bmin)[0] = x;
            if ((*bmin)[1] > y) (*bmin)[1] = y;
            if ((*bmax)[0] < x) (*bmax)[0] = x;
            if ((*bmax)[1] < y) (*bmax)[1] = y;
        }
    }
}

// Sums (x2 - x1) * (y2 + y1) over the edges, which is twice the signed area. With y up, clockwise
// gives 1 and counter-clockwise -1: the square (0,0), (1,0), (1,1), (0,1) sums to -2. Empty or
// degenerate input gives 0. When pt_indices is given, it must hold npts valid indices into pts.
int zg_polygon_direction(size_t npts, const point2d_t *pts, const int *pt_indices)
{
    if (npts == 0) return 0;
    int *tmp_pt_order = NULL;
    const int *order = pt_indices;
    if (!order) {
        tmp_pt_order = (int *)zu_calloc(npts, sizeof(int), "temp ordering array");
        for (size_t i = 0; i < npts; i++) tmp_pt_order[i] = (int)i;
        order = tmp_pt_order;
    }
    double sum = 0.0;
    for (size_t k = 0; k + 1 < npts; k++) {
        const fastf_t *a = pts[order[k]], *b = pts[order[k + 1]];
        sum += (b[0] - a[0]) * (b[1] + a[1]);
    }
    // The edge from the last point back to the first closes the polygon.
    const fastf_t *first = pts[order[0]], *last = pts[order[npts - 1]];
    sum += (first[0] - last[0]) * (first[1] + last[1]);
    if (tmp_pt_order) zu_free(tmp_pt_order, "free tmp_pt_order");
    if (fabs(sum) < SMALL_FASTF) return 0;
    return sum > 0 ? 1 : -1;
}

// The result is signed, counter-clockwise in the plane's u,v frame being positive, so a contour
// wound the other way subtracts. The hole flags are not consulted; winding alone decides.
fastf_t zg_find_polygon_area(const zg_polygon *gpoly, fastf_t sf, const plane_t *vp, fastf_t size)
{
    if (fabs(sf) < SMALL_FASTF) return 0.0;
    double total = 0.0;
    for (size_t c = 0; c < gpoly->num_contours; c++) {
        const zg_polygon_contour *ct = &gpoly->contour[c];
        size_t n = ct->num_points;
        if (n < 3) continue;
        // Project into the plane's frame and onto the integer grid of the clipper.
        int64_t *X = (int64_t *)zu_calloc(n, sizeof(int64_t), "area points x");
        int64_t *Y = (int64_t *)zu_calloc(n, sizeof(int64_t), "area points y");
        for (size_t i = 0; i < n; i++) {
            fastf_t u = 0, v = 0;
            zg_plane_closest_pt(&u, &v, *vp, ct->point[i]);
            // The cast truncates toward zero, so sf sets the resolution: at 1000, a u of 0.0019
            // becomes 1.
            X[i] = (int64_t)(sf * u);
            Y[i] = (int64_t)(sf * v);
        }
        double a = 0.0;
        // j trails i and starts at the last point, which brings in the closing edge. Converting to
        // double before multiplying avoids 64-bit integer overflow on large coordinates.
        for (size_t i = 0, j = n - 1; i < n; j = i++)
            a += ((double)X[j] + (double)X[i]) * ((double)Y[j] - (double)Y[i]);
        total += -a * 0.5;
        zu_free(X, "area points x");
        zu_free(Y, "area points y");
    }
    // Dividing by sf squared undoes the grid scaling, and size squared scales the area: a unit
    // square at sf 1000 totals 1000000, giving 1 for size 1 and 4 for size 2.
    return total * size * size / (sf * sf);
}

// Uses the same 3D records as zg_polygon_plot, with z fixed at 0.
void zg_polygon_plot_2d(const char *filename, const point2d_t *pnts, int npnts, int r, int g, int b)
{
    plot_loop(filename, npnts, r, g, b, [&](int i, double *p) {
        p[0] = pnts[i][0];
        p[1] = pnts[i][1];
        p[2] = 0.0;
    });
}

void zg_polygon_plot(const char *filename, const point_t *pnts, int npnts, int r, int g, int b)
{
    plot_loop(filename, npnts, r, g, b, [&](int i, double *p) {
        p[0] = pnts[i][0];
        p[1] = pnts[i][1];
        p[2] = pnts[i][2];
    });
}

ZU_EXTERN_C_END
