// Boundary set-up and edge pieces: vertex points, singular normals, edge kinds, the first splits,
// the loop polygons with their point mapping, and the median piece lengths.
#include <float.h>
#include <gtest/gtest.h>

#include "cdt/cdt_solids.h"
#include "ns_log_capture.h"

using namespace cdt_test;

namespace {

// The pieces of an edge in chain order from the edge's start vertex.
std::vector<bedge_seg *> chain_of(ON_Brep_CDT_Context *s, int e) {
    std::vector<bedge_seg *> out;
    const std::set<bedge_seg *> &pieces = s->edge_segments[e];
    for (bedge_seg *seg : pieces) {
        if (seg->p_start == (*s->vertex_points)[s->work_brep->m_E[e].m_vi[0]] &&
            seg->t_start == 0.0)
            out.push_back(seg);
    }
    while (!out.empty() && out.size() < pieces.size()) {
        bedge_seg *next = nullptr;
        for (bedge_seg *seg : pieces) {
            if (seg->p_start == out.back()->p_end && seg->t_start == out.back()->t_end) next = seg;
        }
        if (!next) break;
        out.push_back(next);
    }
    return out;
}

// The face index of a polygon edge's trim.
int face_of(ON_Brep_CDT_Context *s, const polyedge *pe) {
    return s->work_brep->m_T[pe->trim_index].FaceIndexOf();
}

}  // namespace

TEST(CdtBoundarySetup, EdgeKindsPiecesAndSingularNormals) {
    struct Case {
        const char *name;
        std::unique_ptr<ON_Brep> (*make)();
        std::vector<std::pair<int, size_t>> kind_pieces;  // per edge: kind, piece count
        size_t singular_normals;
    };
    const Case cases[] = {
        {"cube", make_nmg_cube, std::vector<std::pair<int, size_t>>(12, {4, 1}), 0},
        {"cylinder", make_tgc_cylinder, {{1, 8}, {1, 8}, {2, 1}}, 0},
        {"sphere", make_unit_sphere, {{1, 4}}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto brep = c.make();
        ASSERT_TRUE(brep);
        StatePtr s = setup_state(*brep);
        ASSERT_EQ(s->edge_segments.size(), c.kind_pieces.size());
        for (size_t e = 0; e < c.kind_pieces.size(); e++) {
            const std::set<bedge_seg *> &pieces = s->edge_segments[static_cast<int>(e)];
            ASSERT_EQ(pieces.size(), c.kind_pieces[e].second) << "edge " << e;
            // The pieces tile the edge's [0, cp_length] from vertex to vertex, sharing ends
            const std::vector<bedge_seg *> chain = chain_of(s.get(), static_cast<int>(e));
            ASSERT_EQ(chain.size(), pieces.size()) << "edge " << e;
            EXPECT_EQ(chain.back()->p_end, (*s->vertex_points)[brep->m_E[e].m_vi[1]]);
            EXPECT_DOUBLE_EQ(chain.back()->t_end, chain.back()->cp_length);
            for (bedge_seg *seg : pieces) {
                EXPECT_EQ(seg->edge_type, c.kind_pieces[e].first) << "edge " << e;
                // Each piece is carried by one polygon edge of each trim, pointing back at it
                ASSERT_TRUE(seg->polyedge1 && seg->polyedge2);
                EXPECT_EQ(seg->polyedge1->bedge, seg);
                EXPECT_EQ(seg->polyedge2->bedge, seg);
                EXPECT_NE(seg->polyedge1->trim_index, seg->polyedge2->trim_index);
                // A curved edge's pieces are chords of the curve
                EXPECT_LT(seg->p_start->DistanceTo(seg->nurbs_curve->PointAt(seg->t_start)), 1e-9);
                EXPECT_LT(seg->p_end->DistanceTo(seg->nurbs_curve->PointAt(seg->t_end)), 1e-9);
            }
        }
        EXPECT_EQ(s->vertex_normals->size(), c.singular_normals);
        EXPECT_EQ(s->point_normals->size(), c.singular_normals);
        EXPECT_EQ(s->vertex_points->size(), static_cast<size_t>(brep->m_V.Count()));
        EXPECT_EQ(s->edge_points->size(), s->owned_points->size());
    }
}

TEST(CdtBoundarySetup, PoleNormalsStoredByVertexAndPoint) {
    auto brep = make_unit_sphere();
    StatePtr s = setup_state(*brep);
    for (int v = 0; v < 2; v++) {
        SCOPED_TRACE(v);
        const ON_3dPoint *n = (*s->vertex_normals)[v];
        ASSERT_TRUE(n);
        EXPECT_EQ((*s->point_normals)[(*s->vertex_points)[v]], n);
        // The pole's outward normal
        const double z = s->work_brep->m_V[v].Point().z;
        EXPECT_NEAR(n->z, z, 1e-9);
        EXPECT_NEAR(n->x, 0.0, 1e-9);
        EXPECT_NEAR(n->y, 0.0, 1e-9);
        EXPECT_NE(std::find(s->owned_normals->begin(), s->owned_normals->end(), n),
                  s->owned_normals->end());
    }
    // Both poles' trims are singular polygon edges without pieces
    EXPECT_EQ(s->singular_polyedges.size(), 2u);
    for (const polyedge *pe : s->singular_polyedges) EXPECT_EQ(pe->bedge, nullptr);
    EXPECT_TRUE(cdt_face_mesh(s.get(), 0).has_singular_trims);
}

TEST(CdtBoundarySetup, LoopPolygonsMapEveryPointToItsVertex) {
    auto brep = make_nmg_cube();
    StatePtr s = setup_state(*brep);
    for (int f = 0; f < 6; f++) {
        SCOPED_TRACE(f);
        FaceMesh &m = cdt_face_mesh(s.get(), f);
        LoopPolygon &poly = m.outer_loop;
        ASSERT_TRUE(poly.closed());
        EXPECT_EQ(poly.edges.size(), 4u);
        EXPECT_EQ(poly.points_2d.size(), 4u);
        for (const polyedge *pe : poly.edges) {
            EXPECT_EQ(pe->loop_type, 1);
            EXPECT_EQ(face_of(s.get(), pe), f);
            // Both ends land on the B-rep vertices of the trim, with the face's plane normal
            const ON_BrepTrim &trim = s->work_brep->m_T[pe->trim_index];
            for (int i = 0; i < 2; i++) {
                const int64_t i3 = m.p2d3d[poly.poly_to_outer[pe->v[i]]];
                EXPECT_EQ(m.points[i3], (*s->vertex_points)[trim.m_vi[i]]);
                const ON_3dPoint *n = m.normals[m.normal_map[i3]];
                const ON_3dVector fn = s->work_brep->m_F[f].SurfaceOf()->NormalAt(0.5, 0.5);
                EXPECT_NEAR(ON_DotProduct(ON_3dVector(n->x, n->y, n->z), fn), 1.0, 1e-9);
            }
        }
    }
    // The face domains are the surfaces' sizes: a unit square each
    const ON_Interval d = s->work_brep->m_F[0].Domain(0);
    EXPECT_DOUBLE_EQ(d[0], 0.0);
    EXPECT_NEAR(d[1], 1.0, 1e-9);
}

TEST(CdtBoundarySetup, SeamTrimsShareOnePieceInOneFace) {
    auto brep = make_tgc_cylinder();
    StatePtr s = setup_state(*brep);
    const bedge_seg *seam = *s->edge_segments[2].begin();
    EXPECT_EQ(face_of(s.get(), seam->polyedge1), face_of(s.get(), seam->polyedge2));
    EXPECT_EQ(seam->polyedge1->polygon, seam->polyedge2->polygon);
}

TEST(CdtBoundarySetup, EdgeWithoutPieceFailsTheSetUp) {
    // A trim without a 2D curve leaves its edge without a piece: the loop builder names the
    // edge and the set-up fails, instead of treating the edge as singular
    auto brep = make_nmg_cube();
    brep->m_T[brep->m_E[5].m_ti[0]].m_c2i = -1;
    StatePtr s = state_with_copy(*brep);
    ns_test::LogCapture log;
    EXPECT_FALSE(cdt_boundary_setup(s.get()));
    EXPECT_NE(log.text().find("edge 5 has no edge segment"), std::string::npos) << log.text();
    EXPECT_EQ(s->edge_segments.count(5), 0u);
    EXPECT_TRUE(s->singular_polyedges.empty());
}

TEST(CdtBoundarySetup, ThirdTrimOnAnEdgeIsRefused) {
    auto brep = make_nmg_cube();
    StatePtr s = state_with_copy(*brep);
    ASSERT_TRUE(cdt_boundary_setup(s.get()));
    // Building the polygons again meets every piece already carried twice
    ns_test::LogCapture log;
    EXPECT_EQ(build_loop_polygons(s.get()), 0);
    EXPECT_NE(log.text().find("error - more than two trims associated with an edge\n"),
              std::string::npos);
}

TEST(CdtEdgeMedians, MedianOfPieceChords) {
    struct Case {
        std::vector<double> lengths;
        double median;
    };
    const Case cases[] = {
        {{1, 4, 2}, 2.0},
        {{1, 2, 3, 10}, 2.5},
        {{7}, 7.0},
    };
    auto brep = make_tgc_cylinder();
    for (const Case &c : cases) {
        StatePtr s = setup_state(*brep);
        // The base cap's loop holds only circle edge 0: its pieces become chords of the given
        // lengths along x
        std::set<bedge_seg *> &pieces = s->edge_segments[0];
        std::unique_ptr<ON_NurbsCurve> curve((*pieces.begin())->nurbs_curve);
        for (bedge_seg *seg : pieces) delete seg;
        pieces.clear();
        std::vector<std::unique_ptr<ON_3dPoint>> pts;
        for (double l : c.lengths) {
            pts.push_back(std::make_unique<ON_3dPoint>(0.0, 0.0, 0.0));
            pts.push_back(std::make_unique<ON_3dPoint>(l, 0.0, 0.0));
            auto *seg = new bedge_seg;
            seg->p_start = pts[pts.size() - 2].get();
            seg->p_end = pts.back().get();
            pieces.insert(seg);
        }
        EXPECT_DOUBLE_EQ(edge_median_seg_length(s.get(), 0), c.median);
        compute_loop_median_lengths(s.get());
        const int loop = s->work_brep->m_F[0].OuterLoop()->m_loop_index;
        EXPECT_DOUBLE_EQ(s->loop_seg_median[loop], c.median);
        for (bedge_seg *seg : pieces) delete seg;
        pieces.clear();
    }
}

TEST(CdtEdgeMedians, StraightLoopsAndEdgesWithoutPieces) {
    auto brep = make_nmg_cube();
    StatePtr s = setup_state(*brep);
    compute_loop_median_lengths(s.get());
    ASSERT_EQ(s->loop_seg_median.size(), 6u);
    for (const auto &entry : s->loop_seg_median) EXPECT_EQ(entry.second, -1.0);
    EXPECT_EQ(edge_median_seg_length(s.get(), 99), -1.7976931348623157e308);
}

TEST(CdtEdgeMedians, MeshEdgesOfAPiece) {
    auto brep = make_nmg_cube();
    StatePtr s = setup_state(*brep);
    bedge_seg *seg = *s->edge_segments[0].begin();
    const auto edges = bedge_seg_mesh_edges(seg);
    ASSERT_EQ(edges.size(), 2u);
    for (const auto &fe : edges) {
        FaceMesh &m = *fe.first;
        const std::set<ON_3dPoint *> ends{m.points[fe.second.v[0]], m.points[fe.second.v[1]]};
        EXPECT_EQ(ends, (std::set<ON_3dPoint *>{seg->p_start, seg->p_end}));
        EXPECT_LT(fe.second.v[0], fe.second.v[1]);
    }
    EXPECT_NE(edges[0].first, edges[1].first);
}
