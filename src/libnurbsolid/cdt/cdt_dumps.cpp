// Debug dumps of the face meshes: plot3 drawings of a triangle, of a loop polygon in its uv plane
// or in 3D, point markers, and the program that repeats a failed polygon triangulation.
#include <fcntl.h>
#include <math.h>
#include <nurbsolid/cdt_mesh.h>
#include <stdio.h>
#include <unistd.h>
#include <zu/color.h>
#include <zv/plot3.h>

// Writes debug files that show a mesh triangle or a loop polygon as plot3 strokes, or that replay
// a polygon triangulation as a small C program. Both polygon plots share one routine and differ
// only in the map that takes a polygon point to space. This opener serves the functions that take
// a path: it truncates an existing file, refuses a symbolic link as the last path component and
// returns null on failure. plot_point_cross instead draws into a stream its caller has already
// opened.
FILE *cdt_debug_fopen(const char *path) {
    if (!path) return nullptr;
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    FILE *fp = fdopen(fd, "w");
    if (!fp) close(fd);
    return fp;
}

namespace {

void move_to(FILE *fp, const ON_3dPoint &p) {
    const point_t pt = {p.x, p.y, p.z};
    plot3_pdv_3move(fp, pt);
}

void draw_to(FILE *fp, const ON_3dPoint &p) {
    const point_t pt = {p.x, p.y, p.z};
    plot3_pdv_3cont(fp, pt);
}

// Draws the loop from the first edge round; the point map takes a polygon point to model space.
// Returns the box of the points drawn.
template <typename Map>
ON_BoundingBox draw_loop(FILE *fp, const LoopPolygon &polygon, Map map) {
    // Stays invalid when the loop has no edges, which plot_polygon turns into a marker size of
    // zero.
    ON_BoundingBox box;
    if (polygon.edges.empty()) return box;
    // An index outside the point array is drawn at the mapped origin, so a damaged loop still
    // gives a plot.
    auto at = [&polygon, &map](int64_t i) {
        if (i < 0 || i >= static_cast<int64_t>(polygon.points_2d.size()))
            return map(ON_2dPoint(0.0, 0.0));
        return map(polygon.points_2d[i]);
    };
    const polyedge *first = *polygon.edges.begin();
    ON_3dPoint p = at(first->v[0]);
    move_to(fp, p);
    box.Set(p, false);
    p = at(first->v[1]);
    draw_to(fp, p);
    box.Set(p, true);
    const polyedge *pe = first;
    // The edge count bounds the walk, so a ring that never returns to its first edge still ends.
    // In a closed triangle, steps 0 and 1 draw the second and third edges, and step 2 reaches the
    // first edge again and stops.
    for (size_t steps = 0; steps < polygon.edges.size(); steps++) {
        pe = pe->next;
        if (!pe) break;
        p = at(pe->v[1]);
        draw_to(fp, p);
        box.Set(p, true);
        if (pe == first) break;
    }
    return box;
}

// The four-armed marker around a polygon point, each arm to a corner at (±r, ±r) and back.
template <typename Map>
void draw_markers(FILE *fp, const LoopPolygon &polygon, const std::set<int64_t> &which, double r,
                  Map map) {
    static const double kCorners[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
    for (int64_t i : which) {
        if (i < 0 || i >= static_cast<int64_t>(polygon.points_2d.size())) continue;
        const ON_2dPoint c = polygon.points_2d[i];
        const ON_3dPoint centre = map(c);
        move_to(fp, centre);
        // Corners are offset in polygon coordinates before mapping, so in a 3D plot the marker
        // lies in the polygon's plane. Returning to the centre after each arm keeps the marker one
        // unbroken stroke.
        for (const auto &k : kCorners) {
            draw_to(fp, map(ON_2dPoint(c.x + k[0] * r, c.y + k[1] * r)));
            draw_to(fp, centre);
        }
    }
}

template <typename Map>
void plot_polygon(const LoopPolygon &polygon, const char *path, Map map) {
    FILE *fp = cdt_debug_fopen(path);
    if (!fp) return;
    zu_color c;
    zu_color_rand(&c, ZU_COLOR_RANDOM_HUE);
    plot3_pl_color_zuc(fp, &c);
    const ON_BoundingBox box = draw_loop(fp, polygon, map);
    // Markers scale with the drawing: a loop box of 3 by 4 has a diagonal of 5, giving r = 0.05.
    const double r = box.IsValid() ? 0.01 * box.Diagonal().Length() : 0.0;
    plot3_pl_color(fp, 0, 255, 0);
    draw_markers(fp, polygon, polygon.interior_points, r, map);
    // Flagged points are drawn in red after the green interior ones, so a point in both sets gets
    // its red marker last.
    plot3_pl_color(fp, 255, 0, 0);
    draw_markers(fp, polygon, polygon.flagged_points, r, map);
    fclose(fp);
}

}  // namespace

void tri_plot(const FaceMesh &m, const MeshTriangle &t, const char *path) {
    // All three corners are checked before the file is opened, so an unusable triangle leaves an
    // existing plot untouched.
    for (int64_t i : t.v) {
        if (i < 0 || i >= static_cast<int64_t>(m.points.size()) || !m.points[i]) return;
    }
    FILE *fp = cdt_debug_fopen(path);
    if (!fp) return;
    zu_color c;
    zu_color_rand(&c, ZU_COLOR_RANDOM_HUE);
    plot3_pl_color_zuc(fp, &c);
    move_to(fp, *m.points[t.v[0]]);
    draw_to(fp, *m.points[t.v[0]]);
    draw_to(fp, *m.points[t.v[1]]);
    draw_to(fp, *m.points[t.v[2]]);
    draw_to(fp, *m.points[t.v[0]]);
    plot3_pl_color_zuc(fp, &c);
    fclose(fp);
}

void plot_2d(const LoopPolygon &polygon, const char *path) {
    plot_polygon(polygon, path, [](const ON_2dPoint &p) { return ON_3dPoint(p.x, p.y, 0.0); });
}

// Places the 2D points on the projection plane, so the plot shows the flattened loop and not the
// mesh's own 3D points.
void plot_3d(const LoopPolygon &polygon, const char *path) {
    const ON_Plane &plane = polygon.projection_plane;
    plot_polygon(polygon, path, [&plane](const ON_2dPoint &p) { return plane.PointAt(p.x, p.y); });
}

// Draws six arms of length s along the axes, each returning to p. The stream stays open, so
// several crosses can share one plot.
void plot_point_cross(FILE *plot, const ON_3dPoint &p, double s) {
    static const double kOffsets[6][3] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                          {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
    move_to(plot, p);
    for (const auto &o : kOffsets) {
        draw_to(plot, ON_3dPoint(p.x + o[0] * s, p.y + o[1] * s, p.z + o[2] * s));
        draw_to(plot, p);
    }
}

// Changes the polygon it dumps: points on the loop are removed from interior_points before the
// steiner list is written.
void cdt_reproducer(LoopPolygon &polygon, const char *path) {
    FILE *fp = cdt_debug_fopen(path);
    if (!fp) {
        fprintf(stderr, "Could not open file %s for writing\n", path ? path : "(null)");
        return;
    }
    const size_t n = polygon.points_2d.size();
    const size_t e = polygon.edges.size();
    fprintf(fp, "#include <stdio.h>\n");
    fprintf(fp, "#include \"zu/malloc.h\"\n");
    fprintf(fp, "#include \"zg/polygon.h\"\n");
    fprintf(fp, "int main() {\n");
    // The extra element keeps the generated allocation nonempty when the polygon has no points.
    fprintf(fp,
            "point2d_t *pnts_2d = (point2d_t *)zu_calloc(%zu, sizeof(point2d_t), \"2D points "
            "array\");\n",
            n + 1);
    for (size_t i = 0; i < n; i++) {
        fprintf(fp, "pnts_2d[%zu][X] = %g;\n", i, polygon.points_2d[i].x);
        fprintf(fp, "pnts_2d[%zu][Y] = %g;\n", i, polygon.points_2d[i].y);
    }
    fprintf(fp, "int *faces = NULL;\nint num_faces = 0;int *steiner = NULL;\n");
    // A closed ring of e edges lists e + 1 indices because the last repeats the first. For a
    // square, the first edge fills entries 0 and 1, and the other three fill 2 to 4.
    fprintf(fp, "int *opoly = (int *)zu_calloc(%zu, sizeof(int), \"polygon points\");\n", e + 1);

    // The loop from the first edge round; a ring that does not close stops the listing
    std::set<int64_t> loop_points;
    if (!polygon.edges.empty()) {
        const polyedge *first = *polygon.edges.begin();
        fprintf(fp, "opoly[0] = %lld;\n", (long long)first->v[0]);
        fprintf(fp, "opoly[1] = %lld;\n", (long long)first->v[1]);
        loop_points.insert(first->v[0]);
        loop_points.insert(first->v[1]);
        size_t j = 2;
        for (const polyedge *pe = first->next; pe && pe != first; pe = pe->next) {
            // Entry e is the last one allocated, so the listing stops there even if the ring has
            // not come back to its first edge.
            if (j > e) break;
            fprintf(fp, "opoly[%zu] = %lld;\n", j, (long long)pe->v[1]);
            loop_points.insert(pe->v[1]);
            j++;
        }
    }
    // A loop vertex must not be passed a second time as a steiner point.
    for (int64_t p : loop_points) polygon.interior_points.erase(p);
    if (!polygon.interior_points.empty()) {
        fprintf(fp, "steiner = (int *)zu_calloc(%zu, sizeof(int), \"interior points\");\n",
                polygon.interior_points.size());
        size_t k = 0;
        for (int64_t p : polygon.interior_points)
            fprintf(fp, "steiner[%zu] = %lld;\n", k++, (long long)p);
    }
    // The generated program negates the call's return value, so a return of zero prints success
    // and makes the program exit with 0.
    fprintf(fp, "int result = !zg_nested_poly_triangulate(&faces, &num_faces,\n");
    // The call as the triangulation makes it: the ring without its closing repetition
    fprintf(fp, "             NULL, NULL, opoly, %zu, NULL, NULL, 0,\n", e);
    fprintf(fp, "             steiner, %zu, pnts_2d, %zu, TRI_CONSTRAINED_DELAUNAY);\n",
            polygon.interior_points.size(), n);
    fprintf(fp, "if (result) printf(\"success\\n\");\n");
    fprintf(fp, "if (!result) printf(\"FAIL\\n\");\n");
    fprintf(fp, "return !result;\n");
    fprintf(fp, "};\n");
    fclose(fp);
}
