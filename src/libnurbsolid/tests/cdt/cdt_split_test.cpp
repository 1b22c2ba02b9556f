// Splitting edge pieces and singular polygon edges, and the trim closest-point bisection.
#include <float.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "cdt/cdt_solids.h"
#include "ns_log_capture.h"
#include "ns_test_solids_more.h"

using namespace cdt_test;

namespace {

// The new polygon point a split put between a polygon edge's ends: the end of `first`, which is
// also the start of `second`.
bool joined(const polyedge *first, const polyedge *second) {
    return first->v[1] == second->v[0];
}

// The first edge whose piece has the kind.
int edge_of_kind(ON_Brep_CDT_Context *s, int kind) {
    for (auto &entry : s->edge_segments) {
        if ((*entry.second.begin())->edge_type == kind) return entry.first;
    }
    return -1;
}

}  // namespace

TEST(CdtSplit, StraightEdgeOnCurvedFaceUsesTheLoopMedian) {
    // The half-cylinder's upright edges join its flat side to its curved side (kind 2): the
    // flat side has no median, the curved side's loop median sets the length limits
    struct Case {
        double median;
        bool split;
        bool error;
    };
    const Case cases[] = {
        {0.4, true, false},    // max 2 < chord 3
        {1.0, false, false},   // chord 3 within [0.2, 5]
        {20.0, false, false},  // chord 3 below min 4
        {-1.0, false, true},   // neither loop has a median
    };
    auto brep = ns_test::make_half_cylinder(1.0, 3.0);
    ASSERT_TRUE(brep);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.median);
        StatePtr s = setup_state(*brep);
        const int e = edge_of_kind(s.get(), 2);
        ASSERT_GE(e, 0);
        bedge_seg *seg = *s->edge_segments[e].begin();
        for (polyedge *pe : {seg->polyedge1, seg->polyedge2}) {
            const ON_BrepTrim &trim = s->work_brep->m_T[pe->trim_index];
            s->loop_seg_median[trim.m_li] = c.median;
        }
        ns_test::LogCapture log;
        const std::set<bedge_seg *> pieces = split_bedge_seg(s.get(), seg, 0, nullptr, 0);
        EXPECT_EQ(pieces.size(), c.split ? 2u : 0u);
        EXPECT_EQ(log.text().find("Error - both loops report invalid median lengths\n") !=
                      std::string::npos,
                  c.error)
            << log.text();
        EXPECT_EQ(s->edge_segments[e].size(), c.split ? 2u : 1u);
    }
}

TEST(CdtSplit, BothFacesShareTheNewPoint) {
    auto brep = make_nmg_cube();
    StatePtr s = setup_state(*brep);
    const int e = 0;
    bedge_seg *seg = *s->edge_segments[e].begin();
    ON_3dPoint *a = seg->p_start, *b = seg->p_end;
    FaceMesh *meshes[2] = {&cdt_face_mesh(s.get(), s->work_brep->m_T[seg->polyedge1->trim_index].FaceIndexOf()),
                           &cdt_face_mesh(s.get(), s->work_brep->m_T[seg->polyedge2->trim_index].FaceIndexOf())};
    ASSERT_NE(meshes[0], meshes[1]);
    const size_t normals_before[2] = {meshes[0]->normals.size(), meshes[1]->normals.size()};
    const size_t owned_before = s->owned_points->size();

    const std::set<bedge_seg *> pieces = split_bedge_seg(s.get(), seg, 1, nullptr, 1);
    ASSERT_EQ(pieces.size(), 2u);
    ASSERT_EQ(s->owned_points->size(), owned_before + 1);
    ON_3dPoint *N = s->owned_points->back();
    EXPECT_NEAR(N->DistanceTo(ON_Line(*a, *b).PointAt(0.5)), 0.0, 1e-12);
    EXPECT_EQ(std::count(s->owned_points->begin(), s->owned_points->end(), N), 1);
    EXPECT_EQ(s->edge_points->count(N), 1u);
    EXPECT_EQ((*s->point_origins)[N]->edge_index, e);

    for (int k = 0; k < 2; k++) {
        SCOPED_TRACE(k);
        FaceMesh &m = *meshes[k];
        // The newest uv point of the face maps to N, with one new normal of that face
        const int64_t i2 = static_cast<int64_t>(m.points_2d.size()) - 1;
        EXPECT_EQ(m.points[m.p2d3d[i2]], N);
        EXPECT_EQ(m.normals.size(), normals_before[k] + 1);
        EXPECT_EQ(m.normal_map[m.p2d3d[i2]], static_cast<int64_t>(m.normals.size()) - 1);
        EXPECT_EQ((*s->point_origins)[m.normals.back()]->point, *N);
        EXPECT_TRUE(m.outer_loop.closed());
        EXPECT_EQ(m.outer_loop.edges.size(), 5u);
    }
    // The halves chain a -> N -> b and share N
    std::vector<bedge_seg *> halves(pieces.begin(), pieces.end());
    if (halves[0]->p_start != a) std::swap(halves[0], halves[1]);
    EXPECT_EQ(halves[0]->p_start, a);
    EXPECT_EQ(halves[0]->p_end, N);
    EXPECT_EQ(halves[1]->p_start, N);
    EXPECT_EQ(halves[1]->p_end, b);
    EXPECT_EQ(halves[0]->root_start, nullptr);
    EXPECT_EQ(s->edge_segments[e], pieces);
}

TEST(CdtSplit, TrimAgainstTheEdgeGivesTheFirstHalfItsSecondEdge) {
    auto brep = make_nmg_cube();
    StatePtr s = setup_state(*brep);
    bedge_seg *seg = *s->edge_segments[0].begin();
    const bool rev[2] = {s->work_brep->m_T[seg->polyedge1->trim_index].m_bRev3d,
                         s->work_brep->m_T[seg->polyedge2->trim_index].m_bRev3d};
    ASSERT_NE(rev[0], rev[1]);  // the two faces run the edge opposite ways
    ON_3dPoint *a = seg->p_start;
    std::set<bedge_seg *> pieces = split_bedge_seg(s.get(), seg, 1, nullptr, 0);
    ASSERT_EQ(pieces.size(), 2u);
    bedge_seg *s1 = *pieces.begin(), *s2 = *pieces.rbegin();
    if (s1->p_start != a) std::swap(s1, s2);
    const polyedge *s1_edges[2] = {s1->polyedge1, s1->polyedge2};
    const polyedge *s2_edges[2] = {s2->polyedge1, s2->polyedge2};
    for (int k = 0; k < 2; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(s1_edges[k]->bedge, s1);
        EXPECT_EQ(s2_edges[k]->bedge, s2);
        // Along the trim the first new edge ends where the second starts; against the edge the
        // first half of the edge is the trim's second new edge
        if (rev[k]) {
            EXPECT_TRUE(joined(s2_edges[k], s1_edges[k]));
        } else {
            EXPECT_TRUE(joined(s1_edges[k], s2_edges[k]));
        }
    }
}

TEST(CdtSplit, SingularEdgeGetsAUvPointAndNoPoint) {
    auto brep = make_unit_sphere();
    StatePtr s = setup_state(*brep);
    FaceMesh &m = cdt_face_mesh(s.get(), 0);
    polyedge *pe = *s->singular_polyedges.begin();
    LoopPolygon *poly = pe->polygon;
    const int64_t pole3d = m.p2d3d[poly->poly_to_outer[pe->v[0]]];
    const size_t points = m.points.size(), uv = m.points_2d.size(), owned = s->owned_points->size();
    const size_t edges = poly->edges.size();

    const std::set<polyedge *> halves = split_singular_polyedge(s.get(), pe, 1);
    ASSERT_EQ(halves.size(), 2u);
    EXPECT_EQ(m.points.size(), points);
    EXPECT_EQ(s->owned_points->size(), owned);
    ASSERT_EQ(m.points_2d.size(), uv + 1);
    EXPECT_EQ(m.p2d3d[uv], pole3d);
    EXPECT_EQ(poly->edges.size(), edges + 1);
    EXPECT_TRUE(poly->closed());
    EXPECT_EQ(s->singular_polyedges.size(), 1u);
    for (const polyedge *h : halves) {
        EXPECT_EQ(h->bedge, nullptr);
        EXPECT_EQ(s->singular_polyedges.count(const_cast<polyedge *>(h)), 0u);
    }
}

TEST(CdtSplit, PieceWithoutPolygonEdgesIsNeverSplit) {
    auto brep = make_nmg_cube();
    StatePtr s = state_with_copy(*brep);
    bedge_seg seg;
    seg.nurbs_curve = nullptr;
    EXPECT_TRUE(split_bedge_seg(s.get(), &seg, 1, nullptr, 1).empty());
}

TEST(CdtTrimBisect, ClosestTrimParameter) {
    auto brep = make_nmg_cube();
    StatePtr s = setup_state(*brep);
    // A trim of face 0 along a unit edge, over [0, 1]
    const ON_BrepTrim *trim = &s->work_brep->m_T[0];
    const ON_Interval dom = trim->Domain();
    auto S = [&](double t) {
        const ON_3dPoint uv = trim->PointAt(t);
        return trim->SurfaceOf()->PointAt(uv.x, uv.y);
    };
    const ON_3dPoint a = S(dom[0]), b = S(dom[1]);
    const ON_3dPoint beyond = b + (b - a);
    const double mid = dom.ParameterAt(0.5);
    struct Case {
        const char *name;
        ON_3dPoint target;
        int depth;
        double result;  // negative: expected exactly; else the distance within 1e-9
        double t;       // expected parameter; DBL_MAX: not written
        double tol;
    };
    const Case cases[] = {
        {"middle", S(mid), 0, 0.0, mid, 0.0},
        {"beyond at depth 0", beyond, 0, S(mid).DistanceTo(beyond), mid, 1e-12},
        {"beyond at depth 1", beyond, 1, -2.0, DBL_MAX, 0.0},
        // The bisection homes in on a point of the trim to within a few parts in a million
        {"on the trim", S(dom.ParameterAt(0.3)), 0, 0.0, dom.ParameterAt(0.3), 1e-5},
        {"depth limit", S(dom.ParameterAt(0.3)), 64, S(mid).DistanceTo(S(dom.ParameterAt(0.3))), mid,
         1e-12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        double t = DBL_MAX;
        const double r = trim_closest_point_bisect(t, trim, c.target, c.depth, dom[0], dom[1]);
        if (c.result < 0) {
            EXPECT_EQ(r, c.result);
        } else {
            EXPECT_NEAR(r, c.result, c.tol);
        }
        if (c.t == DBL_MAX) {
            EXPECT_EQ(t, DBL_MAX);
        } else {
            EXPECT_NEAR(t, c.t, c.tol);
        }
    }
}
