// Pruning and chaining of a face's intersection curves, and the loops an open chain cuts from
// a face's outer loop.
#include <nurbsolid/boolean_eval.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "boolean/loop_fixtures.h"
#include "ns_log_capture.h"

namespace {

using ns_test::line2d;

ON_SimpleArray<SSICurve> ssi(const std::vector<ON_Curve *> &curves) {
    ON_SimpleArray<SSICurve> out;
    for (ON_Curve *c : curves) {
        SSICurve s;
        s.m_uv_curve = c;
        out.Append(s);
    }
    return out;
}

// Owns the chains' curves for a test.
struct Chains {
    ON_ClassArray<LinkedCurve> chains;
    ~Chains() {
        for (int i = 0; i < chains.Count(); ++i)
            for (int k = 0; k < chains[i].m_pieces.Count(); ++k) delete chains[i].m_pieces[k].m_uv_curve;
    }
};

Chains prune_and_chain(const std::vector<ON_Curve *> &curves, const ON_Surface *surface = nullptr) {
    return Chains{chain_ssi_curves(prune_ssi_curves(ssi(curves)), surface)};
}

void expect_point(const ON_3dPoint &p, double x, double y) {
    EXPECT_NEAR(p.x, x, 1e-9);
    EXPECT_NEAR(p.y, y, 1e-9);
}

TEST(PruneAndChain, CrossingCurvesKeepTheirLongerPartsAndLink) {
    Chains c = prune_and_chain({line2d(0, 0, 4, 0), line2d(1, -1, 1, 3)});
    ASSERT_EQ(c.chains.Count(), 1);
    const LinkedCurve &chain = c.chains[0];
    ASSERT_EQ(chain.m_pieces.Count(), 2);
    expect_point(chain.chain_start(), 4, 0);
    expect_point(chain.m_pieces[0].m_uv_curve->PointAtEnd(), 1, 0);
    expect_point(chain.chain_end(), 1, 3);
}

TEST(PruneAndChain, EqualHalvesKeepThePartBeforeTheCrossing) {
    ON_SimpleArray<ON_Curve *> w = prune_ssi_curves(ssi({line2d(0, 0, 2, 0), line2d(1, -1, 1, 1)}));
    ASSERT_EQ(w.Count(), 2);
    expect_point(w[0]->PointAtStart(), 0, 0);
    expect_point(w[0]->PointAtEnd(), 1, 0);
    expect_point(w[1]->PointAtEnd(), 1, 0);
    ns_test::delete_curves(w);
}

TEST(PruneAndChain, EndsWithinTheToleranceAreBridged) {
    struct Case {
        const char *name;
        double gap;
        int chains, pieces;
    };
    const Case cases[] = {{"5e-5 apart", 5e-5, 1, 3}, {"2e-4 apart", 2e-4, 2, 1}, {"touching", 0.0, 1, 2}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Chains c = prune_and_chain({line2d(0, 0, 1, 0), line2d(1, k.gap, 1, 1)});
        ASSERT_EQ(c.chains.Count(), k.chains);
        EXPECT_EQ(c.chains[0].m_pieces.Count(), k.pieces);
        EXPECT_NE(c.chains[0].joined_curve(), nullptr);
    }
}

// On a surface whose u runs a hundred times faster than space (as about a cone's apex), ends
// a few tolerances apart in u and within the tolerance in space meet; ends as far apart in v,
// which runs as space does, or too far apart in u, do not.
TEST(PruneAndChain, EndsMeetWhereTheirPointsOnTheSurfaceDo) {
    ON_PlaneSurface fast(ON_Plane::World_xy);
    fast.SetExtents(0, ON_Interval(0, 1));
    fast.SetExtents(1, ON_Interval(0, 1));
    fast.SetDomain(0, 0, 100);
    struct Case {
        const char *name;
        double du, dv;
        int chains;
    };
    const Case cases[] = {{"5e-4 apart in u", 5e-4, 0, 1}, {"5e-4 apart in v", 0, 5e-4, 2}, {"5e-3 apart in u", 5e-3, 0, 2}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(prune_and_chain({line2d(0, 0.5, 50, 0.5), line2d(50 + k.du, 0.5 + k.dv, 50 + k.du, 1)}, &fast)
                      .chains.Count(),
                  k.chains);
        // Without the surface, the ends meet in (u, v) alone.
        EXPECT_EQ(prune_and_chain({line2d(0, 0.5, 50, 0.5), line2d(50 + k.du, 0.5 + k.dv, 50 + k.du, 1)}).chains.Count(), 2);
    }
}

TEST(PruneAndChain, IdenticalCurvesLeaveOne) {
    Chains c = prune_and_chain({line2d(0, 0, 1, 1), line2d(0, 0, 1, 1)});
    ASSERT_EQ(c.chains.Count(), 1);
    EXPECT_EQ(c.chains[0].m_pieces.Count(), 1);
}

TEST(PruneAndChain, EndToEndCurvesLinkAfterReversal) {
    Chains c = prune_and_chain({line2d(0, 0, 1, 0), line2d(2, 0, 1, 0)});
    ASSERT_EQ(c.chains.Count(), 1);
    expect_point(c.chains[0].chain_start(), 0, 0);
    expect_point(c.chains[0].chain_end(), 2, 0);
}

TEST(PruneAndChain, ClosedCurveStandsAloneAndNearlyClosedChainCloses) {
    Chains c = prune_and_chain({ns_test::circle2d(0.5, 0.5, 0.25), line2d(2, 0, 3, 0), line2d(3, 0, 3, 1),
                                line2d(3, 1, 2, 5e-5)});
    ASSERT_EQ(c.chains.Count(), 2);
    EXPECT_EQ(c.chains[0].m_pieces.Count(), 1);
    EXPECT_TRUE(c.chains[0].chain_is_closed());
    EXPECT_TRUE(c.chains[1].chain_is_closed());
    EXPECT_EQ(c.chains[1].m_pieces.Count(), 4);
}

// A box's section on a cylinder's cap, clipped to the cap's circle at the corner poking out of
// it: four sides, given in the order the face pairs met them (first, second, third, then the
// side ending where the first starts). Linked in one pass, the first took the fourth and the
// second the third, and the two halves, whose ends meet, stayed apart: each crossed the cap's
// rim once and cut nothing. Whatever the order, they make one chain from rim to rim.
TEST(PruneAndChain, ChainsThatComeToMeetAfterLinkingAreLinked) {
    const double sides[4][4] = {
        {1.25, 0.75, 1.95, 0.75}, {2, 0.78, 2, 1.25}, {2, 1.25, 1.25, 1.25}, {1.25, 1.25, 1.25, 0.75}};
    const int orders[][4] = {{0, 1, 2, 3}, {0, 3, 1, 2}, {1, 3, 0, 2}, {3, 1, 0, 2}, {2, 0, 3, 1}};
    for (const auto &order : orders) {
        SCOPED_TRACE(::testing::Message() << order[0] << order[1] << order[2] << order[3]);
        std::vector<ON_Curve *> curves;
        for (int k : order) curves.push_back(line2d(sides[k][0], sides[k][1], sides[k][2], sides[k][3]));
        Chains c = prune_and_chain(curves);
        ASSERT_EQ(c.chains.Count(), 1);
        EXPECT_EQ(c.chains[0].m_pieces.Count(), 4);
        EXPECT_FALSE(c.chains[0].chain_is_closed());
        ASSERT_NE(c.chains[0].joined_curve(), nullptr);
        // From rim to rim, one way or the other.
        const ON_3dPoint s = c.chains[0].chain_start(), e = c.chains[0].chain_end();
        const bool forward = s.DistanceTo(ON_3dPoint(2, 0.78, 0)) < 1e-9;
        expect_point(s, forward ? 2 : 1.95, forward ? 0.78 : 0.75);
        expect_point(e, forward ? 1.95 : 2, forward ? 0.75 : 0.78);
    }
}

TEST(PruneAndChain, NoCurvesNoChains) { EXPECT_EQ(prune_and_chain({}).chains.Count(), 0); }

// The loops of one chain, owned for the test.
struct Loops {
    ON_ClassArray<ON_SimpleArray<ON_Curve *>> loops;
    ~Loops() {
        for (int i = 0; i < loops.Count(); ++i) ns_test::delete_curves(loops[i]);
    }
};

LinkedCurve chain_of(const std::vector<ON_Curve *> &curves) {
    LinkedCurve chain;
    for (ON_Curve *c : curves) chain.m_pieces.Append(SSICurve{c});
    return chain;
}

void delete_chain(LinkedCurve &chain) {
    for (int k = 0; k < chain.m_pieces.Count(); ++k) delete chain.m_pieces[k].m_uv_curve;
}

ON_BoundingBox loop_box(const ON_SimpleArray<ON_Curve *> &loop) {
    ON_BoundingBox box;
    for (int i = 0; i < loop.Count(); ++i) loop[i]->GetBoundingBox(box, true);
    return box;
}

TEST(LoopsFromOpenChain, ChainAcrossTheSquareCutsItInTwo) {
    ns_test::OwnedLoop square(ns_test::rect(0, 0, 1, 1));
    LinkedCurve chain = chain_of({line2d(0.5, -0.5, 0.5, 1.5)});
    Loops r{loops_from_open_chain(square, chain)};
    ASSERT_EQ(r.loops.Count(), 2);
    const ON_SimpleArray<ON_Curve *> &first = r.loops[0];
    EXPECT_TRUE(is_loop_valid(first));
    EXPECT_NEAR(ns_test::loop_area(first), 0.5, 1e-9);
    EXPECT_NEAR(loop_box(first).m_min.x, 0.5, 1e-9);
    // Closed by the chain stretch run downwards.
    const ON_Curve *stretch = first[first.Count() - 1];
    expect_point(stretch->PointAtStart(), 0.5, 1);
    expect_point(stretch->PointAtEnd(), 0.5, 0);
    EXPECT_NEAR(ns_test::loop_area(r.loops[1]), 0.5, 1e-9);
    EXPECT_NEAR(loop_box(r.loops[1]).m_max.x, 0.5, 1e-9);
    delete_chain(chain);
}

TEST(LoopsFromOpenChain, SingleCrossingGivesACopyOfTheOuterLoop) {
    ns_test::OwnedLoop square(ns_test::rect(0, 0, 1, 1));
    LinkedCurve chain = chain_of({line2d(0.5, 0.5, 0.5, 1.5)});
    Loops r{loops_from_open_chain(square, chain)};
    ASSERT_EQ(r.loops.Count(), 1);
    ASSERT_EQ(r.loops[0].Count(), 4);
    EXPECT_NE(r.loops[0][0], square.curves()[0]);
    delete_chain(chain);
}

TEST(LoopsFromOpenChain, ChainTouchingFromOutsideClosesNoLoop) {
    ns_test::OwnedLoop square(ns_test::rect(0, 0, 1, 1));
    LinkedCurve chain = chain_of({line2d(-1, 1, 0, 0.75), line2d(0, 0.75, -1, 0.5), line2d(-1, 0.5, 0, 0.25),
                                  line2d(0, 0.25, -1, 0)});
    Loops r{loops_from_open_chain(square, chain)};
    EXPECT_EQ(r.loops.Count(), 0);
    delete_chain(chain);
}

// A chain ending on the left side 5e-5 above the bottom-left corner, well within the tolerance of
// the bottom side too: the square is cut where the chain ends, on the left side, so that the part
// above keeps none of the side below the chain's end and the part below holds it (cut at the
// corner instead, the part above ran down to the corner and back).
TEST(LoopsFromOpenChain, ChainEndingNearACornerCutsTheSideItEndsOn) {
    ns_test::OwnedLoop square(ns_test::rect(0, 0, 1, 1));
    for (const bool from_corner : {false, true}) {
        SCOPED_TRACE(from_corner ? "chain from the end near the corner" : "chain to the end near the corner");
        LinkedCurve chain = chain_of({from_corner ? line2d(0, 5e-5, 1, 0.6) : line2d(1, 0.6, 0, 5e-5)});
        Loops r{loops_from_open_chain(square, chain)};
        ASSERT_EQ(r.loops.Count(), 2);
        const bool first_below = loop_box(r.loops[0]).m_min.y < loop_box(r.loops[1]).m_min.y;
        const ON_SimpleArray<ON_Curve *> &below = r.loops[first_below ? 0 : 1], &above = r.loops[first_below ? 1 : 0];
        for (const auto *loop : {&below, &above}) EXPECT_TRUE(is_loop_valid(*loop));
        EXPECT_NEAR(std::fabs(ns_test::loop_area(below)), 0.5 * (0.6 + 5e-5), 1e-12);
        EXPECT_NEAR(std::fabs(ns_test::loop_area(above)), 1 - 0.5 * (0.6 + 5e-5), 1e-12);
        EXPECT_NEAR(loop_box(above).m_min.y, 5e-5, 1e-12);
        EXPECT_NEAR(loop_box(below).m_max.y, 0.6, 1e-12);
        delete_chain(chain);
    }
}

// A chain entering the square, touching two of its sides from inside and leaving by the side
// it entered: each stretch between touching points closes one loop, so the square falls into
// the two corners cut off at the touches, the region the chain encloses with the side, and
// the rest (a stretch closed once was taken again, there and back, and the enclosed region
// stayed joined to the rest).
TEST(LoopsFromOpenChain, ChainTouchingTwoSidesFromInsideCutsFourLoops) {
    ns_test::OwnedLoop square(ns_test::rect(0, 0, 1, 1));
    LinkedCurve chain = chain_of({line2d(0, 0.2, 0.4, 0), line2d(0.4, 0, 1, 0.5), line2d(1, 0.5, 0, 0.8)});
    Loops r{loops_from_open_chain(square, chain)};
    ASSERT_EQ(r.loops.Count(), 4);
    std::vector<double> areas;
    for (int i = 0; i < r.loops.Count(); ++i) {
        EXPECT_TRUE(is_loop_valid(r.loops[i])) << i;
        areas.push_back(std::fabs(ns_test::loop_area(r.loops[i])));
    }
    std::sort(areas.begin(), areas.end());
    const double want[] = {0.04, 0.15, 0.35, 0.46};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(areas[static_cast<size_t>(i)], want[i], 1e-9) << i;
    delete_chain(chain);
}

}  // namespace
