// The data-polygon calls of the scripting binding: export to and import from sketches, the
// overlap test and the hatch fill segments.

#include <math.h>

#include <array>
#include <deque>
#include <sstream>
#include <vector>

#include <dbwrite/wdb.h>
#include <geocmd/view_data.h>
#include <tracer/prim/sketch.h>
#include <zg/polygon.h>
#include <zn/mat.h>
#include <zn/vmath.h>

#include "view_settings_fixture.h"

namespace {

using view_settings_test::ViewTest;

// One sketch segment: a line (or an arc) from start to end, perhaps reversed.
struct Seg {
    // Indexes into the sketch's vertex list. They are passed on unchecked, so a test can name
    // vertices that do not exist, such as 9 or -1.
    int start, end;
    bool reverse = false;
    bool arc = false;
};

// Builds polygons and sketches by hand and passes them straight to the library calls. Polygons
// made by contour() belong to the fixture; those returned by ged_import_polygon belong to the
// test, which must free them.
class PolygonExchange : public ViewTest {
  protected:
    void TearDown() override {
        // Releases what each polygon holds. The zg_polygon structs themselves are elements of the
        // deque and go with the fixture, so they must not be passed to zu_free.
        for (zg_polygon &p : owned_) zg_polygon_free(&p);
        ViewTest::TearDown();
    }
    // A polygon of one closed contour, kept until the test ends.
    zg_polygon *contour(std::vector<std::array<double, 3>> pts) {
        owned_.emplace_back();
        zg_polygon &p = owned_.back();
        p = zg_polygon{};
        p.num_contours = 1;
        // Allocated with zu_calloc because zg_polygon_free later releases these arrays. The zeroed
        // memory also fills in what is not set here: hole 0, and open 0, which means a closed
        // contour.
        p.hole = static_cast<int *>(zu_calloc(1, sizeof(int), "hole"));
        p.contour = static_cast<zg_polygon_contour *>(
            zu_calloc(1, sizeof(zg_polygon_contour), "contour"));
        p.contour[0].num_points = pts.size();
        p.contour[0].point =
            static_cast<point_t *>(zu_calloc(pts.size(), sizeof(point_t), "points"));
        // Copies the three coordinates of each point, so the polygon does not depend on pts, which
        // is gone after the return.
        for (size_t k = 0; k < pts.size(); k++) VMOVE(p.contour[0].point[k], pts[k].data());
        return &p;
    }
    // A state in which model and view coordinates are the same.
    static zv_data_polygon_state identity_state(zg_polygon *polys, size_t n) {
        zv_data_polygon_state s = {};
        s.scale = 1.0;
        MAT_IDN(s.rotation);
        MAT_IDN(s.view2model);
        MAT_IDN(s.model2view);
        s.polygons.num_polygons = n;
        // Only borrowed: the state owns nothing and must not outlive the polygons. A test may pass
        // n = 0 with a valid pointer to get a state that holds no polygon.
        s.polygons.polygons = polys;
        return s;
    }
    // Writes a sketch called name into the test database. The vectors are taken by value because
    // the sketch structure points into them through non-const pointers.
    void sketch(const char *name, std::vector<std::array<double, 2>> verts,
                std::vector<Seg> segs) {
        rt_sketch_internal sk = {};
        sk.magic = RT_SKETCH_INTERNAL_MAGIC;
        // With u along x, v along y and the origin left at zero, a vertex (a, b) stands for the
        // model point (a, b, 0).
        VSET(sk.u_vec, 1, 0, 0);
        VSET(sk.v_vec, 0, 1, 0);
        sk.vert_count = verts.size();
        sk.verts = reinterpret_cast<point2d_t *>(verts.data());
        // Both vectors get their full size at once and never grow, because ptrs holds addresses of
        // their elements. For each segment the slot of the other kind stays unused.
        std::vector<line_seg> lines(segs.size());
        std::vector<carc_seg> arcs(segs.size());
        std::vector<void *> ptrs(segs.size());
        std::vector<int> rev(segs.size());
        for (size_t k = 0; k < segs.size(); k++) {
            if (segs[k].arc) {
                arcs[k] = carc_seg{CURVE_CARC_MAGIC, segs[k].start, segs[k].end, -1, 0, 0, 0};
                // Lines and arcs share one array of untyped pointers; the magic number at the
                // front of each segment tells them apart.
                ptrs[k] = &arcs[k];
            } else {
                lines[k] = line_seg{CURVE_LSEG_MAGIC, segs[k].start, segs[k].end};
                ptrs[k] = &lines[k];
            }
            rev[k] = segs[k].reverse;
        }
        sk.curve.count = segs.size();
        sk.curve.segment = ptrs.data();
        sk.curve.reverse = rev.data();
        // A failed assertion here returns from this helper only, not from the calling test, which
        // would then go on without the sketch. Everything sk points to is local and must last
        // until this call ends.
        ASSERT_EQ(mk_sketch(db_.wdbp(), name, &sk), 0);
    }
    // Adding at the end of a deque does not move the elements already there, so pointers handed
    // out by contour() stay valid. A vector could move them as it grows.
    std::deque<zg_polygon> owned_;  // stable addresses
};

TEST_F(PolygonExchange, ExportWritesOneClosedLoopPerContour) {
    zg_polygon *tri = contour({{0, 0, 0}, {4, 0, 0}, {0, 3, 0}});
    zv_data_polygon_state st = identity_state(tri, 1);
    ASSERT_EQ(ged_export_polygon(gedp(), &st, 0, "tri"), GED_OK);
    struct directory *dp = db_lookup(gedp()->dbip, "tri", 0);
    ASSERT_NE(dp, nullptr);
    struct rt_db_internal in;
    ASSERT_GE(rt_db_get_internal(&in, dp, gedp()->dbip, nullptr), 0);
    auto *sk = static_cast<rt_sketch_internal *>(in.idb_ptr);
    ASSERT_EQ(sk->vert_count, 3u);
    ASSERT_EQ(sk->curve.count, 3u);
    // Segment k runs from vertex k to k + 1 and the last returns to 0. The loop closes by index,
    // so three points give three vertices with no repeated first point.
    const int want[3][2] = {{0, 1}, {1, 2}, {2, 0}};
    for (int k = 0; k < 3; k++) {
        auto *ls = static_cast<line_seg *>(sk->curve.segment[k]);
        EXPECT_EQ(ls->start, want[k][0]);
        EXPECT_EQ(ls->end, want[k][1]);
    }
    // With identity matrices and scale 1, the sketch coordinates equal the model x and y that went
    // in.
    EXPECT_EQ(sk->verts[1][0], 4.0);
    EXPECT_EQ(sk->verts[2][1], 3.0);
    // sk, its vertices and its segments all belong to this unpacked copy, so nothing may read them
    // after this call.
    rt_db_free_internal(&in);

    // The export is called directly and not through run(), so the result text is emptied by hand
    // to let the comparison see this call's message alone.
    zu_vls_trunc(gedp()->ged_result, 0);
    EXPECT_EQ(ged_export_polygon(gedp(), &st, 0, "tri"), GED_ERROR);
    EXPECT_EQ(result(), "tri already exists.");

    // Out of range, no contours, or fewer than three points: refused silently.
    zg_polygon *two = contour({{0, 0, 0}, {1, 0, 0}});
    zv_data_polygon_state st2 = identity_state(two, 1);
    // The polygon itself is good, but the count of 0 puts index 0 out of range.
    zv_data_polygon_state none = identity_state(tri, 0);
    zu_vls_trunc(gedp()->ged_result, 0);
    EXPECT_EQ(ged_export_polygon(gedp(), &none, 0, "a"), GED_ERROR);
    EXPECT_EQ(ged_export_polygon(gedp(), &st2, 0, "b"), GED_ERROR);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(db_lookup(gedp()->dbip, "b", 0), nullptr);
}

TEST_F(PolygonExchange, ImportChainsSegmentsIntoContours) {
    // The segments are listed out of order on purpose: 0-1, 2-0, 1-2. Taken as listed they do not
    // join end to start, so the import has to find each follower by vertex.
    sketch("s1", {{0, 0}, {1, 0}, {0, 1}}, {{0, 1}, {2, 0}, {1, 2}});
    zg_polygon *p = ged_import_polygon(gedp(), "s1");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->num_contours, 1u);
    ASSERT_EQ(p->contour[0].num_points, 3u);
    EXPECT_EQ(p->contour[0].open, 0);
    // The chain 1-2, 2-0, 0-1: each segment starts where the one before ends.
    EXPECT_EQ(p->contour[0].point[0][0], 1.0);
    // Each contour point is the start of its segment: vertices 1, 2 and 0 give (1,0), (0,1) and
    // (0,0).
    EXPECT_EQ(p->contour[0].point[1][1], 1.0);
    EXPECT_EQ(p->contour[0].point[2][0], 0.0);
    EXPECT_EQ(p->contour[0].point[2][1], 0.0);
    // The caller owns the imported polygon: first its contents are released, then the struct,
    // since the contents are reached through it.
    zg_polygon_free(p);
    zu_free(p, "zg_polygon");

    // Two loops, a reversed segment, an arc and segments naming missing vertices.
    sketch("s2", {{0, 0}, {1, 0}, {1, 1}, {5, 5}, {6, 5}, {6, 6}},
           {{0, 1}, {3, 4}, {0, 2, true}, {1, 2}, {4, 5}, {5, 3}, {0, 4, false, true}, {2, 9},
            {-1, 0}});
    p = ged_import_polygon(gedp(), "s2");
    ASSERT_NE(p, nullptr);
    // The reversed 0-2 serves as 2-0 and closes the loop 0-1-2; 3-4-5 is the second loop. The arc
    // 0-4 would tie the two together, and vertices 9 and -1 do not exist among the six, so these
    // three segments add no points.
    ASSERT_EQ(p->num_contours, 2u);
    EXPECT_EQ(p->contour[0].num_points, 3u);
    EXPECT_EQ(p->contour[1].num_points, 3u);
    zg_polygon_free(p);
    zu_free(p, "zg_polygon");

    sketch("small", {{0, 0}, {1, 0}}, {{0, 1}});
    EXPECT_EQ(ged_import_polygon(gedp(), "small"), nullptr);
    // The cube exists, made by the fixture's SetUp, but it is a solid and not a sketch. The name
    // after it is not in the database at all; both give null.
    EXPECT_EQ(ged_import_polygon(gedp(), "cube"), nullptr);
    EXPECT_EQ(ged_import_polygon(gedp(), "nosuch"), nullptr);
}

TEST_F(PolygonExchange, OverlapNeedsDatabaseAndView) {
    zg_polygon *a = contour({{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}});
    zg_polygon *b = contour({{0, 0, 0}, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}});
    zg_polygon *c = contour({{50, 50, 0}, {60, 50, 0}, {60, 60, 0}});
    // Elevation 90 looks straight down z, so polygons in the z = 0 plane face the view instead of
    // being seen edge on.
    ASSERT_EQ(run({"ae", "270", "90"}), GED_OK);
    // Square a covers -10..10 and b covers 0..20, so they share 0..10 in both directions. Triangle
    // c starts at 50, clear of a.
    EXPECT_EQ(ged_polygons_overlap(gedp(), a, b), 1);
    EXPECT_EQ(ged_polygons_overlap(gedp(), a, c), 0);
    struct zview *v = gedp()->ged_current_view;
    gedp()->ged_current_view = nullptr;
    // Without a view the return is 1 even for polygons that lie apart, the same value as for an
    // overlap; only the message tells the two cases apart.
    EXPECT_EQ(ged_polygons_overlap(gedp(), a, c), 1);
    EXPECT_EQ(result(), "A view does not exist.");
    // TearDown skips clearing the data lines when there is no current view, so the view must be
    // put back.
    gedp()->ged_current_view = v;
}

// Reads a list such as {1 2 0} {3 4 0} into points by turning the braces into blanks and taking
// numbers three at a time. Reading stops at the first thing that is not a number, and an
// incomplete last triple is dropped.
std::vector<std::array<double, 3>> points_of(const std::string &text) {
    std::vector<std::array<double, 3>> out;
    std::string t = text;
    for (char &ch : t)
        if (ch == '{' || ch == '}') ch = ' ';
    std::istringstream in(t);
    std::array<double, 3> p;
    while (in >> p[0] >> p[1] >> p[2]) out.push_back(p);
    return out;
}

TEST_F(PolygonExchange, FillSegmentsLieInsideThePolygon) {
    ASSERT_EQ(run({"ae", "270", "90"}), GED_OK);
    ASSERT_EQ(run({"size", "200"}), GED_OK);
    // A square of half the view: model -50..50.
    zg_polygon *sq = contour({{-50, -50, 0}, {50, -50, 0}, {50, 50, 0}, {-50, 50, 0}});
    // The length is 2 on purpose: the call normalises the caller's array in place, so it holds 1,
    // 0 afterwards.
    fastf_t dir[2] = {2.0, 0.0};
    ged_polygon_fill_segments(gedp(), sq, dir, 0.25);
    EXPECT_EQ(dir[0], 1.0);
    auto pts = points_of(result());
    ASSERT_FALSE(pts.empty());
    // Each fill segment contributes two end points, so an odd count would mean a broken pair.
    EXPECT_EQ(pts.size() % 2, 0u);
    for (const auto &p : pts) {
        // The small allowance absorbs rounding in the conversion between model and view
        // coordinates.
        EXPECT_LE(fabs(p[0]), 50 + 1e-6);
        EXPECT_LE(fabs(p[1]), 50 + 1e-6);
    }
    // A spacing of 2 or more gives at most one line per family; zero gives nothing.
    ged_polygon_fill_segments(gedp(), sq, dir, 2.5);
    // Four points are two segments, one for each of the two line families.
    EXPECT_LE(points_of(result()).size(), 4u);
    ged_polygon_fill_segments(gedp(), sq, dir, 0.0);
    // The first fill's text is gone although the test never clears it, so a call that draws
    // nothing still replaces the old result.
    EXPECT_EQ(result(), "");
}

// Points far outside the view or not finite once made the segment test end the process.
TEST_F(PolygonExchange, FillOfUnusablePointsGivesNothing) {
    ASSERT_EQ(run({"size", "2"}), GED_OK);
    // 1e308 is close to the largest double, so adding or multiplying such coordinates overflows to
    // infinity.
    zg_polygon *huge = contour({{0, 0, 0}, {1e308, 1, 0}, {-1e308, 1e308, 0}});
    // NaN compares false with everything, so a check written as "too large" alone would let this
    // point through.
    zg_polygon *nan_pt = contour({{0, 0, 0}, {NAN, 1, 0}, {1, 1, 0}});
    zg_polygon *sq = contour({{-0.5, -0.5, 0}, {0.5, -0.5, 0}, {0.5, 0.5, 0}, {-0.5, 0.5, 0}});
    // The direction is extreme as well: squaring 1e308 to get its length overflows.
    fastf_t dir[2] = {0.0, 1e308};
    ged_polygon_fill_segments(gedp(), huge, dir, 0.0005);
    EXPECT_EQ(result(), "");
    fastf_t dir2[2] = {1.0, 0.5};
    ged_polygon_fill_segments(gedp(), nan_pt, dir2, 0.1);
    EXPECT_EQ(result(), "");
    // A zero vector has no direction and cannot be normalised. The square is a usable polygon, so
    // the empty result comes from the direction alone.
    fastf_t zero[2] = {0.0, 0.0};
    ged_polygon_fill_segments(gedp(), sq, zero, 0.1);
    EXPECT_EQ(result(), "");
}

TEST_F(PolygonExchange, FillLineThroughAVertexIsNudged) {
    ASSERT_EQ(run({"ae", "270", "90"}), GED_OK);
    ASSERT_EQ(run({"size", "2"}), GED_OK);
    // A diamond whose side vertices lie on the line y = 0, which the spacing 0.5 hits.
    zg_polygon *d = contour({{0, -0.5, 0}, {0.5, 0, 0}, {0, 0.5, 0}, {-0.5, 0, 0}});
    fastf_t dir[2] = {1.0, 0.0};
    // The line y = 0 would meet two edges at each side vertex, (0.5, 0) and (-0.5, 0), which
    // leaves it unclear how the crossings pair up.
    ged_polygon_fill_segments(gedp(), d, dir, 0.5);
    auto pts = points_of(result());
    ASSERT_EQ(pts.size() % 2, 0u);
    // No end point may lie on y = 0, which shows that the line was moved off the vertices.
    for (const auto &p : pts) EXPECT_GT(fabs(p[1]), 1e-9);
}

}  // namespace
