// Boundary refinement: what the passes split and leave, the consistency of pieces, polygons and
// trees afterwards, and the singular refinement at poles.
#include <float.h>
#include <gtest/gtest.h>

#include "cdt/cdt_solids.h"
#include "ns_test_solids_more.h"

using namespace cdt_test;

namespace {

// The outer loop's singular polygon edges, counted by the pole they sit at.
std::map<ON_3dPoint *, size_t> pole_edge_counts(FaceMesh &m) {
    std::map<ON_3dPoint *, size_t> per_pole;
    for (const polyedge *pe : m.outer_loop.edges) {
        if (pe->bedge) continue;
        per_pole[m.points[m.p2d3d[m.outer_loop.poly_to_outer[pe->v[0]]]]]++;
    }
    return per_pole;
}

// Checks that pieces, polygon edges and trees agree after the refinement.
void expect_consistent_boundary(ON_Brep_CDT_Context *s) {
    const ON_Brep *brep = s->work_brep;
    std::map<int, size_t> polyedges, carried;
    for (int f = 0; f < brep->m_F.Count(); f++) {
        std::vector<polyedge *> edges;
        cdt_face_polyedges(edges, s, f);
        FaceMesh &m = cdt_face_mesh(s, f);
        EXPECT_TRUE(m.outer_loop.closed()) << "face " << f;
        size_t total = m.outer_loop.edges.size();
        for (auto &entry : m.inner_loops) {
            EXPECT_TRUE(entry.second->closed()) << "face " << f;
            total += entry.second->edges.size();
        }
        EXPECT_EQ(edges.size(), total) << "face " << f;
        for (const polyedge *pe : edges) {
            polyedges[f]++;
            if (pe->bedge) {
                carried[f]++;
                EXPECT_TRUE(pe->bedge->polyedge1 == pe || pe->bedge->polyedge2 == pe);
            }
        }
        EXPECT_EQ(s->face_trees_2d[f].size(), polyedges[f]) << "face " << f;
        EXPECT_EQ(s->face_trees_3d[f].size(), 2 * carried[f]) << "face " << f;
    }
    // Every piece is carried by two polygon edges that point back at it
    for (auto &entry : s->edge_segments) {
        for (bedge_seg *seg : entry.second) {
            ASSERT_TRUE(seg->polyedge1 && seg->polyedge2);
            EXPECT_EQ(seg->polyedge1->bedge, seg);
            EXPECT_EQ(seg->polyedge2->bedge, seg);
        }
    }
}

}  // namespace

TEST(CdtRefine, BoundaryStaysConsistent) {
    struct Case {
        const char *name;
        std::unique_ptr<ON_Brep> brep;
    };
    Case cases[] = {
        {"cube", make_nmg_cube()},
        {"cylinder", make_tgc_cylinder()},
        {"sphere", make_unit_sphere()},
        {"thin box", ns_test::make_box(0, 10, 0, 0.1, 0, 1)},
        {"holed plate", ns_test::make_holed_plate(0, 4, 0, 4, 0, 1, 2, 2, 1)},
        {"torus", ns_test::make_torus(3, 1)},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.brep);
        StatePtr s = setup_state(*c.brep);
        EXPECT_TRUE(cdt_boundary_refine(s.get()));
        expect_consistent_boundary(s.get());
    }
}

TEST(CdtRefine, CubeIsLeftAsItIs) {
    auto brep = make_nmg_cube();
    StatePtr s = setup_state(*brep);
    ASSERT_TRUE(cdt_boundary_refine(s.get()));
    for (auto &entry : s->edge_segments) EXPECT_EQ(entry.second.size(), 1u);
    // Every vertex's shortest piece is a whole unit edge; no loop has a curved edge
    ASSERT_EQ(s->vertex_seg_min.size(), 8u);
    for (const auto &entry : s->vertex_seg_min) EXPECT_DOUBLE_EQ(entry.second, 1.0);
    for (const auto &entry : s->loop_seg_median) EXPECT_EQ(entry.second, -1.0);
    // The 2D trees are rebuilt with the boxes hugging the edges
    for (int f = 0; f < 6; f++) {
        for (const polyedge *pe : cdt_face_mesh(s.get(), f).outer_loop.edges) {
            const ON_2dPoint &p = pe->polygon->points_2d[pe->v[0]];
            const ON_2dPoint &q = pe->polygon->points_2d[pe->v[1]];
            EXPECT_NEAR(pe->bbox.m_min.x, std::min(p.x, q.x), 1e-9);
            EXPECT_NEAR(pe->bbox.m_max.y, std::max(p.y, q.y), 1e-9);
        }
    }
}

TEST(CdtRefine, CloseParallelEdgesAreSplitApart) {
    // The long edges of a 10 x 0.1 face overlap each other's padded boxes: they are split until
    // they no longer do, in both faces of every split edge
    auto brep = ns_test::make_box(0, 10, 0, 0.1, 0, 1);
    StatePtr s = setup_state(*brep);
    ASSERT_TRUE(cdt_boundary_refine(s.get()));
    size_t long_edges = 0;
    for (auto &entry : s->edge_segments) {
        const ON_BrepEdge &edge = s->work_brep->m_E[entry.first];
        const double len = edge.PointAtStart().DistanceTo(edge.PointAtEnd());
        if (len > 5) {
            long_edges++;
            EXPECT_GT(entry.second.size(), 1u) << "edge " << entry.first;
        } else if (len < 0.5) {
            EXPECT_EQ(entry.second.size(), 1u) << "edge " << entry.first;
        }
    }
    EXPECT_EQ(long_edges, 4u);
    expect_consistent_boundary(s.get());
}

TEST(CdtRefine, PoleEdgesEndAsEightPieces) {
    // Three sweeps halve each pole's edge into 2, 4, then 8 edges, and its refinement ends
    auto brep = make_unit_sphere();
    StatePtr s = setup_state(*brep);
    refine_singular_polyedges(s.get());
    EXPECT_TRUE(s->singular_polyedges.empty());
    const std::map<ON_3dPoint *, size_t> per_pole = pole_edge_counts(cdt_face_mesh(s.get(), 0));
    ASSERT_EQ(per_pole.size(), 2u);
    for (const auto &entry : per_pole) EXPECT_EQ(entry.second, 8u);
    EXPECT_TRUE(cdt_face_mesh(s.get(), 0).outer_loop.closed());
}

TEST(CdtRefine, PolesSplitByOverlapsEndFinelyDivided) {
    // A pole's edge spans the whole face and runs into the seam's pieces, so the overlap pass
    // halves it first; its halves still go through the three singular sweeps
    for (NamedBrep &c : test_spheres()) {
        SCOPED_TRACE(c.name);
        StatePtr s = setup_state(*c.brep);
        ASSERT_TRUE(cdt_boundary_refine(s.get()));
        EXPECT_TRUE(s->singular_polyedges.empty());
        const std::map<ON_3dPoint *, size_t> per_pole = pole_edge_counts(cdt_face_mesh(s.get(), 0));
        ASSERT_EQ(per_pole.size(), 2u);
        for (const auto &entry : per_pole) EXPECT_GE(entry.second, 16u);
        expect_consistent_boundary(s.get());
    }
}
