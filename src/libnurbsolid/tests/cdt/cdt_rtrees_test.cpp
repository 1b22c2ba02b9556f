// Loop-edge R-trees: the padded boxes in parameter space and in 3D, removal, and the overlap
// search callback.
#include <gtest/gtest.h>

#include <algorithm>

#include "cdt/cdt_fixtures.h"

namespace {

// Margin expected on the 2D boxes and on the 3D chord box. A side set by a bulge point, and the
// cube at an end point, carry none.
constexpr double kEps = 2.3283064365386963e-10;

// The member order matters: the state is built from the square, and poly refers to the outer loop
// inside that state. Every edge that has a piece shares the one seg, whose ends are 4 apart.
struct RtreeFixture : ::testing::Test {
    std::unique_ptr<ON_Brep> square = ns_test::make_square();
    cdt_test::StatePtr s = cdt_test::state_with_copy(*square);
    LoopPolygon &poly = cdt_face_mesh(s.get(), 0).outer_loop;
    bedge_seg seg;
    ON_3dPoint a{0, 0, 0}, b{4, 0, 0};

    // Each call adds two new points, so edges never share polygon points even where coordinates
    // match. Without a piece, bedge stays unset, which is how a singular edge looks.
    polyedge *edge(double x0, double y0, double x1, double y1, bool with_piece) {
        const int64_t p = poly.add_point(-1, x0, y0);
        const int64_t q = poly.add_point(-1, x1, y1);
        polyedge *pe = poly.add_edge(p, q);
        pe->trim_index = 0;  // the south side of the square's face 0
        pe->trim_start = 0.0;
        pe->trim_end = 1.0;
        if (with_piece) pe->bedge = &seg;
        return pe;
    }
    void SetUp() override {
        seg.p_start = &a;
        seg.p_end = &b;
    }
    std::vector<TriangleTree::Rect> boxes_3d() {
        std::vector<TriangleTree::Rect> out;
        // Returning true keeps the walk going; stopping early would hide the second box of an
        // edge.
        s->face_trees_3d[0].walk([&out](polyedge *const &, const PolyedgeTree3d::Rect &r) {
            TriangleTree::Rect c;
            for (int d = 0; d < 3; d++) {
                c.min[d] = r.min[d];
                c.max[d] = r.max[d];
            }
            out.push_back(c);
            return true;
        });
        return out;
    }
};

void expect_box(const ON_BoundingBox &box, double x0, double y0, double x1, double y1) {
    EXPECT_DOUBLE_EQ(box.m_min.x, x0);
    EXPECT_DOUBLE_EQ(box.m_min.y, y0);
    EXPECT_DOUBLE_EQ(box.m_max.x, x1);
    EXPECT_DOUBLE_EQ(box.m_max.y, y1);
}

TEST_F(RtreeFixture, TwoDimensionalBoxes) {
    polyedge *pe = edge(0, 0, 2, 0, true);
    rtree_2d_add_polyedge(s.get(), pe, 0);
    EXPECT_TRUE(pe->has_bulge);
    EXPECT_DOUBLE_EQ(pe->bulge_point.x, 1.0);
    EXPECT_DOUBLE_EQ(pe->bulge_point.y, 1.0);
    // The edge is 2 long and is padded by 0.5 across its direction but only by the margin along
    // it. The bulge point at y = 1 lies beyond that padding, so the top is exactly 1.0.
    expect_box(pe->bbox, -kEps, -0.5 - kEps, 2 + kEps, 1.0);
    EXPECT_EQ(s->face_trees_2d[0].size(), 1u);

    rtree_2d_remove_polyedge(s.get(), pe);
    EXPECT_EQ(s->face_trees_2d[0].size(), 0u);
    rtree_2d_add_polyedge(s.get(), pe, 1);
    // The last argument 1 asks for a tight box: only the margin remains and the bulge is left out.
    expect_box(pe->bbox, -kEps, -kEps, 2 + kEps, kEps);

    // A singular edge gets no bulge
    polyedge *singular = edge(0, 0, 0, 2, false);
    rtree_2d_add_polyedge(s.get(), singular, 0);
    EXPECT_FALSE(singular->has_bulge);
    expect_box(singular->bbox, -0.5 - kEps, -kEps, 0.5 + kEps, 2 + kEps);

    // Removing an edge that is not in the tree reports both counts
    polyedge *stray = edge(5, 5, 6, 5, true);
    testing::internal::CaptureStdout();
    rtree_2d_remove_polyedge(s.get(), stray);
    // The tree holds the re-added first edge and the singular one, so a failed removal leaves 2
    // both times.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "2D count before: 2\n2D count after: 2\n");
}

TEST_F(RtreeFixture, ThreeDimensionalBoxes) {
    polyedge *pe = edge(0, 0, 1, 0, true);
    rtree_3d_add_polyedge(s.get(), pe);
    std::vector<TriangleTree::Rect> boxes = boxes_3d();
    ASSERT_EQ(boxes.size(), 2u);
    // The walk promises no order, so the boxes are sorted by their far x end: the chord reaches 4,
    // the cube 1.
    std::sort(boxes.begin(), boxes.end(),
              [](const TriangleTree::Rect &l, const TriangleTree::Rect &r) {
                  return l.max[0] > r.max[0];
              });
    // These boxes come from the piece's 3D ends, not from the polygon edge, which is only 1 long.
    // The chord from 0 to 4 is padded by 1 in y and z, and the cube reaches 1 around the start
    // point.
    const double chord[2][3] = {{-kEps, -1 - kEps, -1 - kEps}, {4 + kEps, 1 + kEps, 1 + kEps}};
    const double cube[2][3] = {{-1, -1, -1}, {1, 1, 1}};
    for (int d = 0; d < 3; d++) {
        EXPECT_DOUBLE_EQ(boxes[0].min[d], chord[0][d]);
        EXPECT_DOUBLE_EQ(boxes[0].max[d], chord[1][d]);
        EXPECT_DOUBLE_EQ(boxes[1].min[d], cube[0][d]);
        EXPECT_DOUBLE_EQ(boxes[1].max[d], cube[1][d]);
    }
    rtree_3d_remove_polyedge(s.get(), pe);
    EXPECT_TRUE(boxes_3d().empty());

    polyedge *singular = edge(0, 0, 1, 0, false);
    rtree_3d_add_polyedge(s.get(), singular);
    EXPECT_TRUE(boxes_3d().empty());
}

TEST_F(RtreeFixture, OverlapCallback) {
    polyedge *query = edge(0, 0, 1, 0, true);
    polyedge *prev = edge(0, 1, 0, 0, true);
    polyedge *next = edge(1, 0, 1, 1, true);
    // The links are set by hand because the three edges have separate points.
    query->prev = prev;
    query->next = next;

    for (polyedge *neighbour : {query, prev, next}) {
        // The 7 is a marker: if it survives, the callback passed over the edge itself or its
        // neighbour without judging it.
        query->split_status = 7;
        EXPECT_TRUE(polyedge_overlap_test(neighbour, query));
        EXPECT_EQ(query->split_status, 7);
    }
    polyedge *equal = edge(0, 0.5, 1, 0.5, true);
    // An edge of equal length already settles it: status 2, and false ends the search.
    EXPECT_FALSE(polyedge_overlap_test(equal, query));
    EXPECT_EQ(query->split_status, 2);

    // Against a longer edge the query gets only status 1 and the search goes on, since a later hit
    // may still raise it to 2, as the shorter edge below does.
    polyedge *longer = edge(0, 0.5, 1 + 1e-6, 0.5, true);
    query->split_status = 0;
    EXPECT_TRUE(polyedge_overlap_test(longer, query));
    EXPECT_EQ(query->split_status, 1);

    polyedge *shorter = edge(0, 0.5, 0.5, 0.5, true);
    EXPECT_FALSE(polyedge_overlap_test(shorter, query));
    EXPECT_EQ(query->split_status, 2);
}

}  // namespace
