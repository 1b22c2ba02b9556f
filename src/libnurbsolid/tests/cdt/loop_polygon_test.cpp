// Loop polygons: points, linked and ordered edges, closure and self-intersection, point location
// and triangulation with its failure reproducer.
#include <gtest/gtest.h>
#include <zu/malloc.h>

#include "cdt/cdt_fixtures.h"
#include "ns_log_capture.h"

namespace {

// A polygon over the given uv points (outer index = polygon index) with edges i -> i + 1 round.
void ring(LoopPolygon &poly, const std::vector<ON_2dPoint> &pts) {
    // The polygon must start empty: add_point hands out indexes 0, 1, 2 and so on, so pts[i]
    // becomes polygon point i, which the edges below rely on.
    for (size_t i = 0; i < pts.size(); i++)
        poly.add_point(static_cast<int64_t>(i), pts[i].x, pts[i].y);
    // The modulo closes the ring: with four points the last edge starts at 3 and ends at (3 + 1) %
    // 4 = 0.
    for (size_t i = 0; i < pts.size(); i++)
        poly.add_edge(static_cast<int64_t>(i), (i + 1) % pts.size());
}

TEST(CdtLoopPolygon, PointsMapBothWays) {
    LoopPolygon poly;
    EXPECT_EQ(poly.add_point(10, 0.5, 0.5), 0);
    EXPECT_EQ(poly.add_point(11, 0.5, 0.5), 1);
    // Adding outer index 10 again makes a new polygon point instead of reusing point 0. The outer
    // map then gives the latest one, 2, while point 0 still maps back to 10.
    EXPECT_EQ(poly.add_point(10, 0.7, 0.1), 2);
    EXPECT_EQ(poly.outer_to_poly[10], 2);
    EXPECT_EQ(poly.poly_to_outer[0], 10);
    EXPECT_EQ(poly.points_2d.size(), 3u);
}

TEST(CdtLoopPolygon, EdgesLinkIntoRingInAnyOrder) {
    // The same directed triangle 0 -> 1 -> 2 -> 0 in its three rotations, so that each edge takes
    // a turn at being added first, in the middle and last, when it has to close the ring.
    const int orders[][3][2] = {
        {{0, 1}, {1, 2}, {2, 0}}, {{2, 0}, {0, 1}, {1, 2}}, {{1, 2}, {2, 0}, {0, 1}}};
    for (const auto &order : orders) {
        LoopPolygon poly;
        for (const auto &e : order) poly.add_edge(e[0], e[1]);
        ASSERT_EQ(poly.edges.size(), 3u);
        for (polyedge *pe : poly.edges) {
            ASSERT_NE(pe->next, nullptr);
            ASSERT_NE(pe->prev, nullptr);
            EXPECT_EQ(pe->next->v[0], pe->v[1]);
            EXPECT_EQ(pe->prev->v[1], pe->v[0]);
            EXPECT_EQ(pe->polygon, &poly);
        }
    }
    // A negative vertex index is refused before anything is recorded: no edge is made and no
    // vertex entry is left behind.
    LoopPolygon poly;
    EXPECT_EQ(poly.add_edge(-1, 4), nullptr);
    EXPECT_EQ(poly.add_ordered_edge(-1, 4), nullptr);
    EXPECT_TRUE(poly.edges.empty());
    EXPECT_TRUE(poly.vertex_polyedges.empty());
}

TEST(CdtLoopPolygon, OrderedEdgeContinuesTheLoop) {
    struct Case {
        const char *name;
        std::vector<std::pair<int, int>> existing;
        int from, to;
    };
    // The call below always asks for (1, 5), and the edges already there decide the direction.
    // 0->1 arrives at 1 and 5->7 leaves 5, so the new edge runs 1->5; 9->5 arrives at 5, so it has
    // to run 5->1. With no neighbour the given order stands.
    const Case cases[] = {
        {"beside 0->1 and 5->7", {{0, 1}, {5, 7}}, 1, 5},
        {"beside only 5->9", {{5, 9}}, 1, 5},
        {"beside only 9->5", {{9, 5}}, 5, 1},
        {"empty polygon", {}, 1, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LoopPolygon poly;
        for (const auto &e : c.existing) poly.add_edge(e.first, e.second);
        polyedge *pe = poly.add_ordered_edge(1, 5);
        ASSERT_NE(pe, nullptr);
        EXPECT_EQ(pe->v[0], c.from);
        EXPECT_EQ(pe->v[1], c.to);
        // The undirected key matches whichever way the edge was turned, so this holds for the 5->1
        // case too.
        EXPECT_TRUE(poly.active_uedges.count(uedge(1, 5)));
        EXPECT_TRUE(poly.used_points.count(1) && poly.used_points.count(5));
    }
}

TEST(CdtLoopPolygon, RemovingEdgesFlagsPointsLeftBare) {
    LoopPolygon poly;
    poly.add_ordered_edge(0, 1);
    poly.add_ordered_edge(1, 5);
    poly.blocking_points.insert(5);
    // The edge was added as 1->5, but here either direction finds it. Point 5 then has no edges
    // left, so it moves from the blocking points to the flagged ones; point 1 keeps 0->1 and is
    // not flagged.
    poly.remove_ordered_edge(5, 1);
    ASSERT_EQ(poly.edges.size(), 1u);
    polyedge *left = *poly.edges.begin();
    EXPECT_EQ(left->next, nullptr);
    EXPECT_FALSE(poly.active_uedges.count(uedge(1, 5)));
    EXPECT_TRUE(poly.blocking_points.empty());
    EXPECT_EQ(poly.flagged_points, std::set<int64_t>{5});

    // remove_edge only takes the given direction
    poly.remove_edge(1, 0);
    EXPECT_EQ(poly.edges.size(), 1u);
    poly.remove_edge(0, 1);
    EXPECT_TRUE(poly.edges.empty());
}

TEST(CdtLoopPolygon, SharedEdgesAndUnsharedVertex) {
    LoopPolygon poly;
    // Outer indexes 10 to 13 stand for polygon points 0 to 3: the triangles below use the outer
    // numbers, the edges the polygon's own.
    for (int i = 0; i < 4; i++) poly.add_point(10 + i, i, 0);
    EXPECT_EQ(poly.shared_edge_count(MeshTriangle(10, 11, 12)), 0);
    poly.add_ordered_edge(0, 1);
    EXPECT_EQ(poly.shared_edge_count(MeshTriangle(10, 11, 12)), 1);
    EXPECT_EQ(poly.unshared_vertex(MeshTriangle(10, 11, 12)), 12);
    poly.add_ordered_edge(1, 2);
    EXPECT_EQ(poly.shared_edge_count(MeshTriangle(10, 11, 12)), 2);
    EXPECT_EQ(poly.unshared_vertex(MeshTriangle(10, 11, 12)), -1);
}

TEST(CdtLoopPolygon, ClosureAndSelfIntersection) {
    // Two edges there and back link into a ring but bound no area, so they do not count as closed.
    LoopPolygon two;
    two.add_edge(0, 1);
    two.add_edge(1, 0);
    EXPECT_FALSE(two.closed());

    LoopPolygon square;
    ring(square, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    EXPECT_FALSE(square.self_intersecting());
    EXPECT_TRUE(square.closed());
    // The ring itself is unchanged; one blocking point is enough to make it count as not closed.
    square.blocking_points.insert(2);
    EXPECT_FALSE(square.closed());

    // Bow-tie: (0,0) (1,1) (1,0) (0,1) crosses in the middle
    LoopPolygon bowtie;
    ring(bowtie, {{0, 0}, {1, 1}, {1, 0}, {0, 1}});
    EXPECT_TRUE(bowtie.self_intersecting());
    // The crossing pair is 0->1 and 2->3, the two diagonals, which meet at (0.5, 0.5); the sides
    // at x = 1 and x = 0 stay out of the set.
    EXPECT_EQ(bowtie.self_isect_edges.size(), 2u);
    EXPECT_FALSE(bowtie.closed());

    // A point on three edges is flagged unless it lies on a B-rep edge
    for (bool on_brep_edge : {false, true}) {
        LoopPolygon three;
        ring(three, {{0, 0}, {1, 0}, {1, 1}});
        three.add_point(3, 2, 2);
        // Point 0 now carries 0->1, 2->0 and 0->3. The polygon reports self-intersection in both
        // runs; only the flagging of the point depends on the B-rep edge.
        three.add_edge(0, 3);
        if (on_brep_edge) three.brep_edge_points.insert(0);
        EXPECT_TRUE(three.self_intersecting());
        EXPECT_EQ(three.flagged_points.count(0), on_brep_edge ? 0u : 1u);
    }

    // An open chain of three edges is not closed
    LoopPolygon chain;
    // The points lie on a parabola, (0,0), (1,1), (2,4), (3,9), so no edges cross and the missing
    // edge back to 0 is what keeps the chain open.
    for (int i = 0; i < 4; i++) chain.add_point(i, i, i * i);
    for (int i = 0; i < 3; i++) chain.add_edge(i, i + 1);
    EXPECT_FALSE(chain.closed());
}

TEST(CdtLoopPolygon, PolylineAndPointLocation) {
    LoopPolygon poly;
    ring(poly, {{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    poly.add_point(4, 1, 1);
    poly.add_point(5, 3, 1);
    ON_2dPoint *pts = nullptr;
    // The result counts the edges, 4, while the array holds five points, the first repeated at the
    // end. The caller owns the array and frees it.
    ASSERT_EQ(poly.polyline(&pts), 4);
    EXPECT_TRUE(pts[0] == pts[4]);
    zu_free(pts, "polyline");

    // The second argument turns the question round: false asks whether the point is inside, true
    // whether it is outside.
    EXPECT_TRUE(poly.point_in_polygon(4, false));
    EXPECT_FALSE(poly.point_in_polygon(4, true));
    EXPECT_FALSE(poly.point_in_polygon(5, false));
    EXPECT_TRUE(poly.point_in_polygon(5, true));
    EXPECT_FALSE(poly.point_in_polygon(-1, false));
    polyedge *first = *poly.edges.begin();
    EXPECT_TRUE(poly.point_in_polygon(first->v[0], true));

    LoopPolygon open;
    open.add_edge(0, 1);
    EXPECT_EQ(open.polyline(&pts), -1);
}

TEST(CdtLoopPolygon, SquareWithInteriorPointTriangulates) {
    LoopPolygon poly;
    ring(poly, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    // Shifting the outer indexes to 100 and up tells them apart from polygon indexes, so the check
    // on the corners of tris proves that they were translated.
    for (int i = 0; i < 4; i++) poly.poly_to_outer[i] = 100 + i;
    poly.add_point(104, 0.5, 0.5);
    // Point 2 is a corner of the loop, not an interior point, and cdt() drops it from the set.
    poly.interior_points = {4, 2};
    ASSERT_TRUE(poly.cdt());
    EXPECT_EQ(poly.interior_points, std::set<int64_t>{4});
    // Four corners and one interior point give 4 + 2 * 1 - 2 = 4 triangles, a fan about the
    // centre.
    EXPECT_EQ(poly.poly_tris.size(), 4u);
    ASSERT_EQ(poly.tris.size(), 4u);
    for (const MeshTriangle &t : poly.tris) {
        EXPECT_EQ(t.index, kTriangleIndexUnset);
        EXPECT_EQ(t.mesh, nullptr);
        for (int64_t v : t.v) EXPECT_GE(v, 100);
    }
    EXPECT_FALSE(LoopPolygon().cdt());
}

TEST(CdtLoopPolygon, FailedTriangulationsWriteNumberedReproducers) {
    cdt_test::ScratchDir dir;
    ns_test::LogCapture log;
    // Three collinear points: closed and free of crossings, but nothing to triangulate
    for (int i = 0; i < 2; i++) {
        LoopPolygon poly;
        ring(poly, {{0, 0}, {1, 0}, {2, 0}});
        // Checked first so that the failure below comes from the triangulation and not from an
        // open loop.
        ASSERT_TRUE(poly.closed());
        EXPECT_FALSE(poly.cdt());
    }
    EXPECT_NE(log.text().find("patch CDT failure inputs written to cdt_patch_fail_000.c\n"),
              std::string::npos);
    EXPECT_NE(log.text().find("patch CDT failure inputs written to cdt_patch_fail_001.c\n"),
              std::string::npos);
    const std::string text = cdt_test::slurp(dir.path("cdt_patch_fail_001.c"));
    // Three points take four entries because the first is repeated to close the polygon, so
    // opoly[3] is the last one written.
    EXPECT_NE(text.find("(int *)zu_calloc(4, sizeof(int), \"polygon points\");\n"),
              std::string::npos);
    EXPECT_NE(text.find("opoly[3] = "), std::string::npos);
}

}  // namespace
