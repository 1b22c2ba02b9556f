// Ray grids: the refining generator, the triple generator and the bounding-box ray sets.

#include <gtest/gtest.h>
#include <measure/grid.h>
#include <string.h>
#include <zu/malloc.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

// A 4 x 3 grid with unit steps along x and y from the origin.
rectangular_grid small_grid(int corner_origin) {
    rectangular_grid g;
    // Zeroing first gives every field not set below a defined value, including the position the
    // generator moves forward.
    memset(&g, 0, sizeof(g));
    g.corner_origin = corner_origin;
    g.refine = 1;
    g.ray_dir[2] = 1;
    g.dx[0] = 1;
    g.dy[1] = 1;
    g.x_points = 4;
    // 4 points per row times 3 rows; it has to agree with x_points.
    g.total_points = 12;
    g.spacing = 1;
    return g;
}

// Runs the generator until it returns nonzero and collects the x and y of each ray start. The grid
// is taken by reference because the generator keeps its position in it, so a drained grid stays
// drained. The casts to int lose nothing, as the unit grid has whole coordinates.
std::vector<std::pair<int, int>> drain(rectangular_grid &g) {
    std::vector<std::pair<int, int>> pts;
    xray r;
    while (!rectangular_grid_generator(&r, &g)) {
        EXPECT_DOUBLE_EQ(r.r_dir[2], 1.0);
        pts.emplace_back((int)r.r_pt[0], (int)r.r_pt[1]);
    }
    return pts;
}

TEST(RectangularGrid, RefiningCornerGridSkipsEvenPoints) {
    rectangular_grid g = small_grid(1);
    // Points whose column and row are both even are left out: (0,0), (2,0), (0,2) and (2,2). That
    // leaves 12 - 4 = 8, row by row.
    const std::vector<std::pair<int, int>> want = {{1, 0}, {3, 0}, {0, 1}, {1, 1},
                                                   {2, 1}, {3, 1}, {1, 2}, {3, 2}};
    EXPECT_EQ(drain(g), want);
    xray r;
    EXPECT_EQ(rectangular_grid_generator(&r, &g), 1);
}

TEST(RectangularGrid, RefiningInsetGridSkipsOddPoints) {
    rectangular_grid g = small_grid(0);
    const auto pts = drain(g);
    // Here the points with odd column and odd row are skipped, (1,1) and (3,1), so 12 - 2 = 10
    // remain.
    EXPECT_EQ(pts.size(), 10u);
    for (const auto &p : pts) EXPECT_FALSE(p.first % 2 == 1 && p.second % 2 == 1);
}

TEST(RectangularGrid, FirstPassHandsOutEveryPoint) {
    rectangular_grid g = small_grid(1);
    // Without refinement there is no earlier pass to skip, so all 4 x 3 points come out.
    g.refine = 0;
    EXPECT_EQ(drain(g).size(), 12u);
    EXPECT_DOUBLE_EQ(rectangular_grid_spacing(&g), 1.0);
}

TEST(RectangularGrid, TripleGeneratorCoversThreeAxes) {
    rectangular_grid g;
    memset(&g, 0, sizeof(g));
    g.view_count = 3;
    g.cell_count[0] = 5;
    g.cell_count[1] = 4;
    g.cell_count[2] = 3;
    g.spacing = 1;
    int per_axis[3] = {0, 0, 0};
    xray r;
    while (!rectangular_triple_grid_generator(&r, &g)) {
        for (int a = 0; a < 3; a++)
            if (r.r_dir[a] == 1) per_axis[a]++;
    }
    // Each axis gets the product of the other two cell counts, each less one: (4-1)(3-1) = 6 along
    // x, (5-1)(3-1) = 8 along y and (5-1)(4-1) = 12 along z.
    EXPECT_EQ(per_axis[0], 6);
    EXPECT_EQ(per_axis[1], 8);
    EXPECT_EQ(per_axis[2], 12);
    EXPECT_EQ(rectangular_triple_grid_generator(&r, &g), 1);
}

// The analysis grid's cells tile the span, each ray inside its own cell and off the lines at
// whole and half spacings where faces tend to lie.
TEST(AnalysisGrid, CellsTileTheSpan) {
    struct Case {
        const char *name;
        double span, spacing;
        size_t rays;
    };
    // When the spacing does not divide the span, the end cells take up the difference: span 10
    // with spacing 3 gives 3 rays, not 4. A span much shorter than the spacing still gets one ray.
    const Case cases[] = {
        {"spacing divides the span", 10, 2.5, 4},
        {"spacing does not divide it", 10, 3, 3},
        {"fine", 100, 0.78125, 128},
        {"span below one and a third spacings", 10, 20, 1},
        {"span shorter than a third of a spacing", 1, 50, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        double first, first_cell, last_cell;
        const size_t n = analyze_grid_rays(c.span, c.spacing, &first, &first_cell, &last_cell);
        ASSERT_EQ(n, c.rays);
        // lo is the lower edge of the current cell, moved up by each cell's width, so the next
        // cell starts where the last one ended.
        double lo = 0, total = 0;
        for (size_t i = 0; i < n; i++) {
            const double w = analyze_grid_cell(i, n, c.spacing, first_cell, last_cell);
            const double ray = first + (double)i * c.spacing;
            EXPECT_GT(w, 0);
            EXPECT_GT(ray, lo);
            EXPECT_LT(ray, lo + w);
            // The ray position counted in half spacings. A whole number would put the ray on a
            // line to be avoided, and 0.1 here is a twentieth of a spacing. A single ray is exempt
            // from this check.
            const double in_spacings = ray / c.spacing * 2;
            if (n > 1) EXPECT_GT(std::fabs(in_spacings - std::round(in_spacings)), 0.1);
            lo += w;
            total += w;
        }
        // The allowed error grows with the span, since the widths are summed in floating point.
        EXPECT_NEAR(total, c.span, 1e-9 * c.span);
    }
    double first, first_cell, last_cell;
    // A span or spacing that is zero, negative or not finite has to give no rays, not a huge or
    // undefined count.
    for (double span : {0.0, -1.0}) EXPECT_EQ(analyze_grid_rays(span, 1, &first, &first_cell, &last_cell), 0u);
    EXPECT_EQ(analyze_grid_rays(10, 0, &first, &first_cell, &last_cell), 0u);
    EXPECT_EQ(analyze_grid_rays(10, NAN, &first, &first_cell, &last_cell), 0u);
    EXPECT_EQ(analyze_grid_rays(INFINITY, 1, &first, &first_cell, &last_cell), 0u);
}

TEST(BboxRays, ThreeGridsStartBeforeTheBox) {
    struct Case {
        const char *name;
        // The rays start before the low side by a tenth of its magnitude: 10 - 1 = 9 and -20 - 2 =
        // -22. Scaling by 0.9 alone would put the negative case inside the box.
        double lo, hi, start;
    } cases[] = {{"positive", 10, 20, 9}, {"negative", -20, -10, -22}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const point_t mn = {c.lo, c.lo, c.lo}, mx = {c.hi, c.hi, c.hi};
        const zn_tol tol = {ZN_TOL_MAGIC, 5, 25, 1e-6, 1 - 1e-6};
        fastf_t *rays = nullptr;
        const long n = analyze_get_bbox_rays(&rays, mn, mx, &tol);
        ASSERT_EQ(n, 27);  // three 3 x 3 grids
        for (long i = 0; i < n; i++) {
            // Rays come in blocks of nine per axis, x first, and each takes six numbers: the start
            // point, then the direction.
            const int axis = (int)(i / 9);
            EXPECT_DOUBLE_EQ(rays[6 * i + axis], c.start);
            EXPECT_DOUBLE_EQ(rays[6 * i + 3 + axis], 1.0);
        }
        zu_free(rays, "test");
    }
}

TEST(BboxRays, ScaledSpacingFollowsTheExtents) {
    const point_t mn = {0, 0, 0}, mx = {10, 20, 40};
    fastf_t *rays = nullptr;
    // Ratio 0.5: each grid is 3 x 3 whatever the extents.
    EXPECT_EQ(analyze_get_scaled_bbox_rays(&rays, mn, mx, 0.5), 27);
    zu_free(rays, "test");
}

TEST(BboxRays, ZeroSizeBoxGivesNoRays) {
    const point_t p = {1, 2, 3};
    const zn_tol tol = {ZN_TOL_MAGIC, 1, 1, 1e-6, 1 - 1e-6};
    fastf_t *rays = nullptr;
    EXPECT_EQ(analyze_get_bbox_rays(&rays, p, p, &tol), 0);
    EXPECT_EQ(analyze_get_scaled_bbox_rays(&rays, p, p, 0.1), 0);
    // With no rays nothing is allocated, so the pointer stays null and there is nothing to free.
    EXPECT_EQ(rays, nullptr);
    EXPECT_EQ(analyze_get_bbox_rays(&rays, p, p, nullptr), 0);
}

}  // namespace
