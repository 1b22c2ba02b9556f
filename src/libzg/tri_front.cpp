// Front ends of the polygon triangulator: a simple polygon as a point array, a 3D polygon record
// in its best-fit plane, the crossing-number point-in-polygon test and a plot of 2D triangles.
#include <zg/polygon.h>

#include <stdio.h>

#include <zg/obr.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/malloc.h>

#include "polygon_private.h"

// The triangulating calls reduce their input to index lists over one flat 2D point array and pass
// it to zg_nested_poly_triangulate, which picks the method from the type argument. The 3D call
// first fits a plane to the outer contour, projects every contour into it in order, and lifts the
// same array back afterwards, so one set of face indices fits both the 2D and the 3D points. The
// containment test and the plot writer stand apart from that path and keep no state between calls.
ZU_EXTERN_C_BEGIN

int zg_poly_triangulate(int **faces, int *num_faces, point2d_t **extra_pts, int *num_extra_pts,
                        const int *steiner, size_t steiner_npts, const point2d_t *pnts_2d, size_t npnts,
                        zg_triangulation_type type)
{
    if (type == TRI_POINT_DELAUNAY && (!extra_pts || !num_extra_pts)) return 1;
    // With no points the list stays NULL and the nested entry answers 1, since it wants at least
    // three outline points. Otherwise the outline is 0, 1, ..., npnts - 1, the points in array
    // order.
    int *verts_ind = NULL;
    if (npnts) {
        verts_ind = (int *)zu_calloc(npnts, sizeof(int), "vert indices");
        for (size_t i = 0; i < npnts; i++) verts_ind[i] = (int)i;
    }
    int ret = zg_nested_poly_triangulate(faces, num_faces, extra_pts, num_extra_pts, verts_ind, npnts, NULL,
                                         NULL, 0, steiner, steiner_npts, pnts_2d, npnts, type);
    if (verts_ind) zu_free(verts_ind, "vert indices");
    return ret;
}

int zg_polygon_triangulate(int **faces, int *num_faces, point_t **out_pts, int *num_outpts,
                           const zg_polygon *poly, zg_triangulation_type type)
{
    // Contour 0 is the outline, later contours are holes. Bad arguments and a failed plane fit
    // give -1 with no output written; after that the result is the nested entry's own code.
    if (!faces || !num_faces || !out_pts || !num_outpts || !poly) return -1;
    if (poly->num_contours == 0 || !poly->contour) return -1;
    const zg_polygon_contour *outer = &poly->contour[0];
    if (outer->num_points == 0 || !outer->point) return -1;

    // Best-fit plane of the outer contour.
    point_t center;
    vect_t ax1, ax2, ax3;
    if (outer->num_points < 3 || zg_pca(center, ax1, ax2, ax3, outer->num_points, outer->point) != 0) return -1;
    plane_t pl;
    VMOVE(pl, ax3);
    pl[3] = VDOT(ax3, center);

    // Project every contour into the plane, recording index lists.
    size_t count = 0;
    for (size_t i = 0; i < poly->num_contours; i++) count += poly->contour[i].num_points;
    point2d_t *pnts_2d = (point2d_t *)zu_calloc(count, sizeof(point2d_t), "projected points");
    size_t nholes = poly->num_contours - 1;
    int **holes = NULL;
    size_t *holes_cnt = NULL;
    if (nholes) {
        holes = (int **)zu_calloc(nholes, sizeof(int *), "holes");
        holes_cnt = (size_t *)zu_calloc(nholes, sizeof(size_t), "holes_cnt");
    }
    int *ocontour = NULL;
    size_t outer_cnt = 0, pos = 0;
    // pos runs on across contours: an outline of 4 points and a hole of 3 get indices 0 to 3 and 4
    // to 6. An empty hole keeps a NULL list with count 0.
    for (size_t c = 0; c < poly->num_contours; c++) {
        const zg_polygon_contour *ct = &poly->contour[c];
        int *idx = NULL;
        if (ct->num_points) idx = (int *)zu_calloc(ct->num_points, sizeof(int), "point indices");
        for (size_t j = 0; j < ct->num_points; j++) {
            zg_plane_closest_pt(&pnts_2d[pos][0], &pnts_2d[pos][1], pl, ct->point[j]);
            idx[j] = (int)pos++;
        }
        if (c == 0) {
            ocontour = idx;
            outer_cnt = ct->num_points;
        } else {
            holes[c - 1] = idx;
            holes_cnt[c - 1] = ct->num_points;
        }
    }

    int *lfaces = NULL, lnum_faces = 0, lnum_extra = 0;
    point2d_t *lextra = NULL;
    int ret = zg_nested_poly_triangulate(&lfaces, &lnum_faces, &lextra, &lnum_extra, ocontour, outer_cnt,
                                         (const int **)holes, holes_cnt, nholes, NULL, 0, pnts_2d, count, type);

    // Lift the projected points back into 3D.
    point_t *pts3d = (point_t *)zu_calloc(count, sizeof(point_t), "3D points");
    // The projections are lifted, not the input copied, so points of a slightly warped polygon
    // move into the fitted plane. This runs whatever ret is, so the caller owns this array even
    // after a failed triangulation.
    for (size_t i = 0; i < count; i++) zg_plane_pt_at(pts3d[i], pl, pnts_2d[i][0], pnts_2d[i][1]);
    *faces = lfaces;
    *num_faces = lnum_faces;
    *out_pts = pts3d;
    *num_outpts = lnum_extra;

    zu_free(ocontour, "free ocontour");
    for (size_t h = 0; h < nholes; h++)
        if (holes[h]) zu_free(holes[h], "free holes array");
    if (holes) zu_free(holes, "holes");
    if (holes_cnt) zu_free(holes_cnt, "hole cnts");
    zu_free(pnts_2d, "2d pnts");
    return ret;
}

int zg_pnt_in_polygon(size_t nvert, const point2d_t *pnts, const point2d_t *test)
{
    bool inside = false;
    const fastf_t tx = (*test)[0], ty = (*test)[1];
    // j trails i by one and starts at the last vertex, which closes the ring. With nvert 0 the
    // body never runs and the answer is 0.
    for (size_t i = 0, j = nvert - 1; i < nvert; j = i++) {
        const fastf_t *pi = pnts[i], *pj = pnts[j];
        // The first half holds only if the edge ends lie on different sides of ty, so the division
        // never sees a horizontal edge. For the square (0,0) (2,0) (2,2) (0,2) and the point
        // (1,1), only the edge at x = 2 toggles, giving 1; a point on the edge at x = 0 counts as
        // inside, one on x = 2 as outside.
        if (((ty < pj[1]) != (ty < pi[1])) && tx < pi[0] + (ty - pi[1]) * (pj[0] - pi[0]) / (pj[1] - pi[1]))
            inside = !inside;
    }
    return inside ? 1 : 0;
}

void zg_tri_plot_2d(const char *filename, const int *faces, int num_faces, const point2d_t *pnts, int r, int g,
                    int b)
{
    // A path that cannot be created writes nothing.
    if (!filename) return;
    FILE *fp = fopen(filename, "wb");
    if (!fp) return;
    zg::detail::plot_color(fp, r, g, b);
    for (int i = 0; i < num_faces; i++) {
        // Corner indices are used unchecked. The edges go out as AB, AC and BC, so an edge shared
        // by two triangles is written twice.
        const fastf_t *A = pnts[faces[3 * i]], *B = pnts[faces[3 * i + 1]], *C = pnts[faces[3 * i + 2]];
        zg::detail::plot_point(fp, 'O', A[0], A[1], 0);
        zg::detail::plot_point(fp, 'Q', B[0], B[1], 0);
        zg::detail::plot_point(fp, 'O', A[0], A[1], 0);
        zg::detail::plot_point(fp, 'Q', C[0], C[1], 0);
        zg::detail::plot_point(fp, 'O', B[0], B[1], 0);
        zg::detail::plot_point(fp, 'Q', C[0], C[1], 0);
    }
    fclose(fp);
}

ZU_EXTERN_C_END
