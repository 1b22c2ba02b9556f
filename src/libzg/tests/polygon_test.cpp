// The polygon record: release, copy, view box, winding, view-plane area and plot files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <zg/plane.h>
#include <zg/polygon.h>
#include <zu/external.h>
#include <zu/malloc.h>

namespace {

// A polygon whose contours hold copies of the given point lists.
zg_polygon make_polygon(const std::vector<std::vector<std::array<double, 3>>> &contours,
                        const std::vector<int> &hole)
{
    // The arrays come from zu_calloc so that zg_polygon_free can release them, and the caller must
    // do so. Zeroed memory also leaves each contour closed until a test sets open. The hole list
    // needs an entry for each contour.
    zg_polygon p{};
    p.num_contours = contours.size();
    p.hole = (int *)zu_calloc(contours.size(), sizeof(int), "hole");
    p.contour = (zg_polygon_contour *)zu_calloc(contours.size(), sizeof(zg_polygon_contour), "contour");
    for (size_t c = 0; c < contours.size(); c++) {
        p.hole[c] = hole[c];
        p.contour[c].num_points = contours[c].size();
        // An empty contour keeps the null point array it got from zu_calloc.
        if (contours[c].empty()) continue;
        p.contour[c].point = (point_t *)zu_calloc(contours[c].size(), sizeof(point_t), "point");
        for (size_t k = 0; k < contours[c].size(); k++)
            for (int a = 0; a < 3; a++) p.contour[c].point[k][a] = contours[c][k][a];
    }
    return p;
}

std::string read_file(const std::string &path)
{
    std::string out;
    FILE *fp = fopen(path.c_str(), "rb");
    // A file that can't be opened reads as empty, so a missing file and an empty one look the same
    // to the caller.
    if (!fp) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), fp)) > 0) out.append(buf, n);
    fclose(fp);
    return out;
}

std::string temp_path(const char *name)
{
    // The process id keeps test runs going on at the same time from writing to one file.
    return std::string(::testing::TempDir()) + "zg_" + name + "_" + std::to_string(getpid());
}

TEST(PolygonRecordTest, FreeReleasesAndIsIdempotent)
{
    // The second contour has no points and a null array, so the release has to cope with both
    // kinds.
    zg_polygon p = make_polygon({{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {}}, {0, 1});
    zg_polygon_free(&p);
    // The count is set back to zero, and that is what makes the second call below find nothing to
    // do.
    EXPECT_EQ(p.num_contours, 0u);
    zg_polygon_free(&p);  // harmless: nothing left to release
    EXPECT_EQ(p.num_contours, 0u);

    zg_polygons set{};
    zg_polygons_free(&set);  // empty set: nothing happens
    set.num_polygons = 2;
    set.polygons = (zg_polygon *)zu_calloc(2, sizeof(zg_polygon), "polygons");
    // Only the first of the two polygons is filled. The other stays zeroed, so releasing the set
    // also covers an empty member.
    set.polygons[0] = make_polygon({{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}}, {0});
    zg_polygons_free(&set);
    EXPECT_EQ(set.num_polygons, 0u);
    EXPECT_EQ(set.polygons, nullptr);
}

TEST(PolygonRecordTest, CopyIsDeepAndKeepsDisplayFields)
{
    zg_polygon src = make_polygon({{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}, {{1, 1, 0}, {2, 1, 0}, {2, 2, 0}}},
                                  {0, 1});
    src.contour[1].open = 1;
    zg_polygon dst{};
    // Color and width are set in the target before the copy, while the source holds zeros. Finding
    // 7 and 3 afterwards proves that the copy leaves display fields to the target.
    dst.color[0] = 7;
    dst.line_width = 3;
    zg_polygon_cpy(&dst, &src);
    ASSERT_EQ(dst.num_contours, 2u);
    EXPECT_EQ(dst.hole[1], 1);
    EXPECT_EQ(dst.contour[1].open, 1);
    ASSERT_EQ(dst.contour[0].num_points, 4u);
    EXPECT_NE(dst.contour[0].point, src.contour[0].point);
    EXPECT_EQ(dst.contour[0].point[2][0], 4.0);
    // Writing to the copy and reading the source shows that the points are not shared. For the
    // same reason both polygons are freed at the end.
    dst.contour[0].point[2][0] = 99;
    EXPECT_EQ(src.contour[0].point[2][0], 4.0);
    EXPECT_EQ(dst.color[0], 7);
    EXPECT_EQ(dst.line_width, 3);
    zg_polygon_cpy(nullptr, &src);  // null arguments do nothing
    zg_polygon_free(&dst);
    zg_polygon_free(&src);
}

TEST(PolygonRecordTest, ViewBbox)
{
    const mat_t ident = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The points lie at z = 5 to show that only the x and y of the transformed points enter the
    // box.
    zg_polygon p = make_polygon({{{0, 0, 5}, {2, 0, 5}, {2, 3, 5}, {0, 3, 5}}}, {0});
    point2d_t bmin, bmax;
    zg_polygon_view_bbox(&bmin, &bmax, &p, ident);
    EXPECT_EQ(bmin[0], 0.0);
    EXPECT_EQ(bmin[1], 0.0);
    EXPECT_EQ(bmax[0], 2.0);
    EXPECT_EQ(bmax[1], 3.0);

    // A perspective divide by w = 2 halves the box.
    const mat_t halve = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2};
    zg_polygon_view_bbox(&bmin, &bmax, &p, halve);
    EXPECT_EQ(bmax[0], 1.0);
    EXPECT_EQ(bmax[1], 1.5);

    zg_polygon empty{};
    zg_polygon_view_bbox(&bmin, &bmax, &empty, ident);
    // With no points the box stays inverted, minimum at +infinity and maximum at -infinity.
    // Callers must check for this before using it as a size.
    EXPECT_TRUE(std::isinf(bmin[0]) && bmin[0] > 0);
    EXPECT_TRUE(std::isinf(bmax[1]) && bmax[1] < 0);
    zg_polygon_free(&p);
}

TEST(PolygonRecordTest, Direction)
{
    const point2d_t sq[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const point2d_t rev[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    const point2d_t line[3] = {{0, 0}, {1, 1}, {2, 2}};
    const int order[4] = {0, 3, 2, 1};
    struct Case {
        const char *name;
        const point2d_t *pts;
        size_t n;
        const int *idx;
        int want;
    };
    // Counter-clockwise is -1 and clockwise is 1, the reverse of the usual sign of a signed area.
    // With an index list the points are visited in that order, so 0, 3, 2, 1 walks the same square
    // backwards. Collinear points and counts below two give 0.
    const Case cases[] = {
        {"counter-clockwise square", sq, 4, nullptr, -1},
        {"clockwise square", rev, 4, nullptr, 1},
        {"square through reversed indices", sq, 4, order, 1},
        {"collinear", line, 3, nullptr, 0},
        {"one point", sq, 1, nullptr, 0},
        {"no points", sq, 0, nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zg_polygon_direction(c.n, c.pts, c.idx), c.want);
    }
}

TEST(PolygonRecordTest, AreaInViewPlane)
{
    const plane_t vp = {0, 0, 1, 0};
    // The frame of vp: find which way u and v run by projecting the axes.
    fastf_t ux, vx, uy, vy;
    const point_t ex = {1, 0, 0}, ey = {0, 1, 0};
    zg_plane_closest_pt(&ux, &vx, vp, ex);
    zg_plane_closest_pt(&uy, &vy, vp, ey);
    // Map (u, v) back to a 3D point in the plane z = 0.
    double det = ux * vy - uy * vx;
    ASSERT_NE(det, 0.0);
    auto at = [&](double u, double v) -> std::array<double, 3> {
        return {(u * vy - v * uy) / det, (v * ux - u * vx) / det, 0};
    };
    std::vector<std::array<double, 3>> ccw = {at(0, 0), at(1, 0), at(1, 1), at(0, 1)};
    std::vector<std::array<double, 3>> cw(ccw.rbegin(), ccw.rend());
    std::vector<std::array<double, 3>> hole_same = {at(0.25, 0.25), at(0.75, 0.25), at(0.75, 0.75), at(0.25, 0.75)};
    std::vector<std::array<double, 3>> hole_opp(hole_same.rbegin(), hole_same.rend());
    struct Case {
        const char *name;
        std::vector<std::vector<std::array<double, 3>>> contours;
        double sf, want;
    };
    // Signed areas are added up: the inner square is 0.5 by 0.5, so it brings 0.25 when wound like
    // the outer one and -0.25 when reversed.
    const Case cases[] = {
        {"counter-clockwise square", {ccw}, 1000, 1.0},
        {"clockwise square", {cw}, 1000, -1.0},
        {"hole wound the same way", {ccw, hole_same}, 1000, 1.25},
        {"hole wound the other way", {ccw, hole_opp}, 1000, 0.75},
        {"zero scale", {ccw}, 0, 0.0},
        {"no contours", {}, 1000, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The hole flags are all 0, so the subtraction in the fourth case comes from winding
        // alone. The case without contours uses a zeroed record rather than arrays of length zero.
        zg_polygon p = c.contours.empty() ? zg_polygon{} : make_polygon(c.contours, std::vector<int>(c.contours.size(), 0));
        EXPECT_NEAR(zg_find_polygon_area(&p, c.sf, &vp, 1.0), c.want, 1e-9);
        zg_polygon_free(&p);
    }
}

TEST(PolygonRecordTest, PlotFiles)
{
    const point2d_t tri2[3] = {{0, 0}, {1, 0}, {0, 1}};
    std::string path = temp_path("plot2d");
    zg_polygon_plot_2d(path.c_str(), tri2, 3, 255, 128, 300);
    std::string data = read_file(path);
    // The file is 4 bytes of colour, then records of 25 bytes: a letter and three doubles, also
    // for 2D points. Three points make one move, two draws and a closing draw, 4 + 4 * 25 = 104,
    // so the letters sit at 4, 29, 54 and 79.
    ASSERT_EQ(data.size(), 104u);
    // Color parts are cut to one byte each: 300 is 0x12c and is stored as 0x2c.
    EXPECT_EQ(data.substr(0, 4), std::string("C\xff\x80\x2c", 4));
    EXPECT_EQ(data[4], 'O');
    EXPECT_EQ(data[29], 'Q');
    EXPECT_EQ(data[54], 'Q');
    EXPECT_EQ(data[79], 'Q');
    EXPECT_EQ(data.substr(80, 24), data.substr(5, 24));  // the closing draw returns to the start
    unsigned char want[24];
    const double one_y[3] = {1, 0, 0};
    zu_cv_htond(want, one_y, 3);
    // The second point starts after the letter at 29. Coordinates are stored in network byte order
    // with z = 0 filled in, so the expected bytes go through zu_cv_htond to match on any host.
    EXPECT_EQ(data.substr(30, 24), std::string((const char *)want, 24));

    const point_t tri3[2] = {{1, 2, 3}, {4, 5, 6}};
    zg_polygon_plot(path.c_str(), tri3, 2, 1, 2, 3);
    data = read_file(path);
    // Two points still get a closing draw, which makes three records.
    ASSERT_EQ(data.size(), 4u + 25 * 3);
    const double p0[3] = {1, 2, 3};
    zu_cv_htond(want, p0, 3);
    EXPECT_EQ(data.substr(5, 24), std::string((const char *)want, 24));
    remove(path.c_str());

    // No points, or a path that cannot be created: nothing is written and nothing breaks.
    zg_polygon_plot_2d(path.c_str(), tri2, 0, 1, 2, 3);
    EXPECT_EQ(read_file(path).size(), 0u);
    // These calls return nothing to check; the test is that they come back normally when the file
    // can't be opened.
    zg_polygon_plot_2d("/nonexistent-dir/x/plot.pl", tri2, 3, 1, 2, 3);
    zg_polygon_plot("/nonexistent-dir/x/plot.pl", tri3, 2, 1, 2, 3);
}

}  // namespace
