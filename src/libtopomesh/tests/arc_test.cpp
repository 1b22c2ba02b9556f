// Arcs as rational curves, joining curve chains, and vector lists to wire edges.
#include <gtest/gtest.h>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"

#include <topomesh/nmg_arc.h>
#include <topomesh/nurb.h>
#include <topomesh/nurb_eval.h>
#include <zu/list.h>
#include <zv/vlist.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

// Exercises arc-to-curve conversion, curve joining and vector-list conversion through their
// results and log text. The curve tests build arcs, compare knots, control points and sampled
// positions, then free each curve themselves. The vector-list tests share a fixture that fills a
// command list, convert it into wire edges of a shell and read these back as coordinate pairs. All
// curve calls use this one tolerance.
const zn_tol TOL = nmgfix::std_tol();

std::vector<double> knots_of(const struct edge_g_cnurb *c) { return {c->k.knots, c->k.knots + c->k.k_size}; }

// Every point of the curve lies on the circle of radius r about the origin (planar kinds).
void expect_on_circle(const struct edge_g_cnurb *c, double r) {
    // The parameter range comes from the first and last knots, so the 25 samples include both ends
    // of the curve whatever its number of pieces.
    const double lo = c->k.knots[0], hi = c->k.knots[c->k.k_size - 1];
    for (int i = 0; i <= 24; i++) {
        double p[4];
        nmg_nurb_c_eval(c, lo + (hi - lo) * i / 24, p);
        // The evaluated point is homogeneous with its weight in p[2], so x and y must be divided
        // by it before the radius means anything.
        EXPECT_NEAR(std::hypot(p[0] / p[2], p[1] / p[2]), r, 1e-9) << i;
    }
}

TEST(ArcToCnurb, SegmentsByAngle) {
    struct Case {
        const char *name;
        point_t end;
        std::vector<double> knots;
        int npts;
    };
    // The point count is the knot count less the order 3: 6 - 3 = 3, 8 - 3 = 5 and 10 - 3 = 7.
    // Each further piece adds one doubled knot and two points. In the full circle the end equals
    // the start, which must give a whole turn and not an empty arc.
    const Case cases[] = {
        {"quarter circle", {0, 2, 0}, {0, 0, 0, 1, 1, 1}, 3},
        {"half circle", {-2, 0, 0}, {0, 0, 0, 1, 1, 2, 2, 2}, 5},
        {"full circle", {2, 0, 0}, {0, 0, 0, 1, 1, 2, 2, 3, 3, 3}, 7},
    };
    const point_t centre = {0, 0, 0}, start = {2, 0, 0};
    nmgtest::LogCapture log;  // joining prints every piece
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct edge_g_cnurb *crv = nmg_arc2d_to_cnurb(centre, start, c.end, 1, &TOL);
        ASSERT_NE(crv, nullptr);
        EXPECT_EQ(crv->order, 3);
        EXPECT_EQ(crv->pt_type, 1 * 2 + 3 * 32 + 1);
        EXPECT_EQ(knots_of(crv), c.knots);
        EXPECT_EQ(crv->c_size, c.npts);
        expect_on_circle(crv, 2.0);
        // Control points are stored three numbers apart. Comparing x and y without a division also
        // requires the last point to have weight 1.
        const fastf_t *last = crv->ctl_points + (crv->c_size - 1) * 3;
        EXPECT_NEAR(last[0], c.end[0], 1e-9);
        EXPECT_NEAR(last[1], c.end[1], 1e-9);
        nmg_nurb_free_cnurb(crv);
    }
}

TEST(ArcToCnurb, QuarterCircleMiddlePoint) {
    // Spatial kind: the middle control point is the corner (1, 1) of the tangents' square, times
    // the weight cos(pi/4).
    const point_t centre = {0, 0, 5}, start = {1, 0, 5}, end = {0, 1, 5};
    struct edge_g_cnurb *crv = nmg_arc2d_to_cnurb(centre, start, end, 2, &TOL);
    ASSERT_NE(crv, nullptr);
    EXPECT_EQ(crv->pt_type, 2 * 2 + 4 * 32 + 1);
    const double w = std::cos(M_PI / 4);
    // Four numbers per point, already multiplied by the weight: the middle one, (w, w, 5w, w) with
    // w about 0.707, divides out to the corner (1, 1, 5).
    const double want[12] = {1, 0, 5, 1, w, w, 5 * w, w, 0, 1, 5, 1};
    for (int i = 0; i < 12; i++) EXPECT_NEAR(crv->ctl_points[i], want[i], 1e-12) << i;
    nmg_nurb_free_cnurb(crv);
}

TEST(ArcToCnurb, RefusedInputs) {
    struct Case {
        const char *name;
        point_t start, end;
        int kind;
        const char *message;
    };
    const Case cases[] = {
        {"different radii", {1, 0, 0}, {0, 2, 0}, 1,
         "nmg_arc2d_to_cnurb: distances from center to start and center to end are different\n"},
        {"start off the centre's z", {1, 0, 1}, {0, 1, 0}, 2,
         "nmg_arc2d_to_cnurb: center and start points not at same Z value (0 vs 1)\n"},
        {"unknown point kind", {1, 0, 0}, {0, 1, 0}, 7, ""},
    };
    const point_t centre = {0, 0, 0};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        nmgtest::LogCapture log;
        EXPECT_EQ(nmg_arc2d_to_cnurb(centre, c.start, c.end, c.kind, &TOL), nullptr);
        // Only the beginning of the log is compared, so the expected complaint has to come first.
        // In the Z case the start is also sqrt(2) from the centre in space against 1 for the end,
        // yet the Z message must lead.
        EXPECT_EQ(log.text().substr(0, std::string(c.message).size()), c.message);
    }
}

TEST(JoinCnurbs, RefusesUnjoinableChains) {
    const point_t centre = {0, 0, 0}, a = {1, 0, 0}, b = {0, 1, 0}, c = {-1, 0, 0};
    struct edge_g_cnurb *p = nmg_arc2d_to_cnurb(centre, a, b, 1, &TOL);
    // This arc starts at (-1, 0) while p ends at (0, 1), which leaves a gap between the two.
    struct edge_g_cnurb *q = nmg_arc2d_to_cnurb(centre, c, a, 1, &TOL);  // does not start at b
    struct zu_list hd;
    ZU_LIST_INIT(&hd);
    zu_list_insert(&hd, &p->l);
    zu_list_insert(&hd, &q->l);
    {
        nmgtest::LogCapture log;
        EXPECT_EQ(nmg_join_cnurbs(&hd), nullptr);
        EXPECT_NE(log.text().find("nmg_join_cnurbs: Curve endpoints do not match:\n"), std::string::npos);
    }
    // The endpoints still do not match, so the knot complaint has to be reached in spite of that.
    // Both curves are used again, so a refused join must leave them intact.
    q->k.knots[1] = 0.5;  // no longer clamped at the start
    {
        nmgtest::LogCapture log;
        EXPECT_EQ(nmg_join_cnurbs(&hd), nullptr);
        EXPECT_NE(log.text().find("Curve does not have multiplicity equal to order at start:\n"), std::string::npos);
    }
    // Unlinked before it is freed, otherwise the list would keep a link into released memory.
    zu_list_dequeue(&q->l);
    nmg_nurb_free_cnurb(q);
    {
        nmgtest::LogCapture log;
        EXPECT_EQ(nmg_join_cnurbs(&hd), p);  // a single curve comes back off the list
    }
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&hd));
    // The join returned p itself and not a copy, so this one call releases it.
    nmg_nurb_free_cnurb(p);
}

// Point pairs of the shell's wire edges, one per edge.
std::vector<std::pair<std::vector<double>, std::vector<double>>> wire_edges(struct shell *s) {
    std::vector<std::pair<std::vector<double>, std::vector<double>>> out;
    struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &s->eu_hd) {
        // Both uses of an edge are on the list, and the one at the lower address is kept. The
        // direction of a returned pair therefore depends on allocation, and callers must not rely
        // on it.
        if (eu->eumate_p < eu) continue;  // each edge once
        const fastf_t *a = eu->vu_p->v_p->vg_p->coord, *b = eu->eumate_p->vu_p->v_p->vg_p->coord;
        out.push_back({{a, a + 3}, {b, b + 3}});
    }
    return out;
}

// Holds the command list vh, the free list fl that supplies its chunks, and a model whose shell
// h.s receives the edges. Both lists must be initialised before the first add.
struct VlistFixture : ::testing::Test {
    struct zu_list fl, vh;
    nmgfix::ModelHolder h;
    void SetUp() override {
        ZU_LIST_INIT(&fl);
        ZU_LIST_INIT(&vh);
    }
    void TearDown() override {
        zv_vlist_cleanup(&vh);
        zv_vlist_cleanup(&fl);
    }
    void add(double x, double y, int cmd) {
        const point_t p = {x, y, 0};
        zv_vlist_append(&fl, &vh, p, cmd);
    }
};

TEST_F(VlistFixture, RepeatedDrawSkippedOnlyForWireEdges) {
    add(0, 0, ZV_VLIST_LINE_MOVE);
    add(1, 0, ZV_VLIST_LINE_DRAW);
    add(1, 0, ZV_VLIST_LINE_DRAW);
    add(1, 1, ZV_VLIST_LINE_DRAW);
    nmg_vlist_to_wire_edges(h.s, &vh);
    auto e = wire_edges(h.s);
    ASSERT_EQ(e.size(), 2u);
    // The two edges share the vertex at B.
    struct edgeuse *eu1 = (struct edgeuse *)h.s->eu_hd.forw;
    // Counts uses of the other edge that start at either vertex of the first. With edges A-B and
    // B-C only the use starting at B matches, giving 1 whichever edge is listed first; separate
    // vertices at the same point would give 0.
    int shared = 0;
    struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &h.s->eu_hd) {
        if (eu->e_p != eu1->e_p && (eu->vu_p->v_p == eu1->vu_p->v_p || eu->vu_p->v_p == eu1->eumate_p->vu_p->v_p))
            shared++;
    }
    EXPECT_EQ(shared, 1);
    struct edgeuse *any = (struct edgeuse *)h.s->eu_hd.forw;
    EXPECT_NE(any->g.magic_p, nullptr);  // lines computed

    // The same list is converted again, so the first conversion must not consume it. Here the
    // repeated point is kept as a zero-length edge from B to B, making three edges instead of two.
    nmgfix::ModelHolder h2;
    nmg_vlist_to_eu(&vh, h2.s);
    auto e2 = wire_edges(h2.s);
    ASSERT_EQ(e2.size(), 3u);
    int b_to_b = 0;
    for (auto &pr : e2)
        if (pr.first == std::vector<double>{1, 0, 0} && pr.second == std::vector<double>{1, 0, 0}) b_to_b++;
    EXPECT_EQ(b_to_b, 1);
}

TEST_F(VlistFixture, PolygonIsClosedByEdgeuses) {
    add(0, 0, ZV_VLIST_POLY_START);
    add(0, 0, ZV_VLIST_POLY_MOVE);
    add(1, 0, ZV_VLIST_POLY_DRAW);
    add(1, 1, ZV_VLIST_POLY_DRAW);
    // The end command repeats the last drawn point (1, 1), yet the third edge must run back to (0,
    // 0), where the polygon began.
    add(1, 1, ZV_VLIST_POLY_END);
    nmg_vlist_to_eu(&vh, h.s);
    auto e = wire_edges(h.s);
    ASSERT_EQ(e.size(), 3u);
    bool closing = false;
    for (auto &pr : e) {
        // Either direction is accepted, because wire_edges does not fix which end of an edge comes
        // first.
        const bool ca = pr.first == std::vector<double>{1, 1, 0} && pr.second == std::vector<double>{0, 0, 0};
        const bool ac = pr.first == std::vector<double>{0, 0, 0} && pr.second == std::vector<double>{1, 1, 0};
        closing = closing || ca || ac;
    }
    EXPECT_TRUE(closing);
}

TEST_F(VlistFixture, SingleCommandMakesNoWireEdges) {
    // A lone draw has no earlier point to start from, so the shell must stay without wire edges.
    add(1, 0, ZV_VLIST_LINE_DRAW);
    nmg_vlist_to_wire_edges(h.s, &vh);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&h.s->eu_hd));
}

}  // namespace
