// A face's first piece cut along its intersection chains.
#include <nurbsolid/boolean_eval.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "boolean/loop_fixtures.h"
#include "ns_log_capture.h"

namespace {

using ns_test::line2d;

// A chain of the curves and the pieces of one split, both released when done.
struct Split {
    ON_ClassArray<LinkedCurve> chains;
    ON_SimpleArray<TrimmedFace *> pieces;
    ~Split() {
        for (int i = 0; i < pieces.Count(); ++i) delete pieces[i];
        for (int i = 0; i < chains.Count(); ++i)
            for (int k = 0; k < chains[i].m_pieces.Count(); ++k) delete chains[i].m_pieces[k].m_uv_curve;
    }
    void add_chain(const std::vector<ON_Curve *> &curves) {
        LinkedCurve &c = chains.AppendNew();
        for (ON_Curve *k : curves) c.m_pieces.Append(SSICurve{k});
    }
};

TrimmedFace *rect_face(double x0, double y0, double x1, double y1) {
    auto *piece = new TrimmedFace();
    piece->m_boundary = ns_test::rect(x0, y0, x1, y1);
    return piece;
}

TEST(SplitFacePiece, ClosedChainGivesTheRestThenTheInside) {
    std::unique_ptr<TrimmedFace> face(rect_face(0, 0, 4, 2));
    Split s;
    s.add_chain({ns_test::circle2d(1, 1, 0.5)});
    s.pieces = split_face_piece(*face, s.chains);
    ASSERT_EQ(s.pieces.Count(), 2);
    EXPECT_EQ(s.pieces[0]->m_holes.Count(), 1);
    EXPECT_NEAR(ns_test::loop_area(s.pieces[0]->m_boundary), 8.0, 1e-6);
    EXPECT_NEAR(ns_test::loop_area(s.pieces[0]->m_holes[0]), -ON_PI * 0.25, 1e-3);
    EXPECT_EQ(s.pieces[1]->m_holes.Count(), 0);
    EXPECT_NEAR(ns_test::loop_area(s.pieces[1]->m_boundary), ON_PI * 0.25, 1e-3);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(s.pieces[i]->m_keep, KEEP_UNDECIDED);
}

// Many closed chains, one after another: each circle lying apart from the others cuts only the
// piece it lies in (the rest, which takes it for one more hole, its inside put right after it),
// even where the circles' boxes meet; a circle inside an earlier one, or crossing it, cuts the
// pieces both lie in as the loop booleans do.
TEST(SplitFacePiece, ClosedChainsCutThePiecesTheyLieIn) {
    struct Circle {
        double x, y, r;
    };
    struct Piece {
        double area;
        std::vector<double> holes;
    };
    const double a = ON_PI * 0.25, small = ON_PI * 0.09, big = ON_PI * 0.64;
    struct Case {
        const char *name;
        std::vector<Circle> circles;
        std::vector<Piece> pieces;
    };
    const Case cases[] = {
        {"circles apart, their boxes apart",
         {{1, 1, 0.5}, {3, 1, 0.5}, {5, 1, 0.5}},
         {{18, {-a, -a, -a}}, {a, {}}, {a, {}}, {a, {}}}},
        {"circles apart, their boxes meeting",
         {{1, 1, 0.5}, {1.8, 1.8, 0.5}, {2.6, 1, 0.5}, {3.4, 1.8, 0.5}},
         {{18, {-a, -a, -a, -a}}, {a, {}}, {a, {}}, {a, {}}, {a, {}}}},
        {"a circle inside an earlier one",
         {{2, 1, 0.8}, {2, 1, 0.3}},
         {{18, {-big}}, {big, {-small}}, {small, {}}}},
        {"a circle beside one inside an earlier one",
         {{2, 1, 0.8}, {2, 1, 0.3}, {4.5, 1, 0.5}},
         {{18, {-big, -a}}, {a, {}}, {big, {-small}}, {small, {}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TrimmedFace> face(rect_face(0, 0, 6, 3));
        Split s;
        for (const Circle &k : c.circles) s.add_chain({ns_test::circle2d(k.x, k.y, k.r)});
        s.pieces = split_face_piece(*face, s.chains);
        ASSERT_EQ(s.pieces.Count(), static_cast<int>(c.pieces.size()));
        for (int i = 0; i < s.pieces.Count(); ++i) {
            SCOPED_TRACE(i);
            const Piece &want = c.pieces[static_cast<size_t>(i)];
            EXPECT_NEAR(ns_test::loop_area(s.pieces[i]->m_boundary), want.area, 1e-3);
            ASSERT_EQ(s.pieces[i]->m_holes.Count(), static_cast<int>(want.holes.size()));
            for (int h = 0; h < s.pieces[i]->m_holes.Count(); ++h)
                EXPECT_NEAR(ns_test::loop_area(s.pieces[i]->m_holes[h]),
                            want.holes[static_cast<size_t>(h)], 1e-3);
        }
    }
}

// A circle 5e-5 off the side of a face whose (u, v) spans space at its own length, nearer the
// side than the loops' tolerance: the strip between is part of the rest, which has the circle for
// its hole, apart from the side.
TEST(SplitFacePiece, ClosedChainJustOffASideStaysApartFromIt) {
    ON_Brep brep;
    auto *plane = new ON_PlaneSurface(ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 1)));
    plane->SetExtents(0, ON_Interval(0.0, 4.0), true);
    plane->SetExtents(1, ON_Interval(0.0, 2.0), true);
    const ON_BrepFace &src = brep.NewFace(brep.AddSurface(plane));
    std::unique_ptr<TrimmedFace> face(rect_face(0, 0, 4, 2));
    face->m_src_face = &src;
    Split s;
    s.add_chain({ns_test::circle2d(0.5 + 5e-5, 1, 0.5)});
    s.pieces = split_face_piece(*face, s.chains);
    ASSERT_EQ(s.pieces.Count(), 2);
    EXPECT_EQ(s.pieces[0]->m_boundary.Count(), 4);
    ASSERT_EQ(s.pieces[0]->m_holes.Count(), 1);
    EXPECT_NEAR(ns_test::loop_area(s.pieces[0]->m_boundary), 8.0, 1e-9);
    EXPECT_NEAR(ns_test::loop_area(s.pieces[0]->m_holes[0]), -ON_PI * 0.25, 1e-3);
    EXPECT_EQ(s.pieces[1]->m_holes.Count(), 0);
    EXPECT_NEAR(ns_test::loop_area(s.pieces[1]->m_boundary), ON_PI * 0.25, 1e-3);
}

TEST(SplitFacePiece, OpenChainCutsAcross) {
    std::unique_ptr<TrimmedFace> face(rect_face(0, 0, 1, 1));
    Split s;
    s.add_chain({line2d(0.25, -0.5, 0.25, 1.5)});
    s.pieces = split_face_piece(*face, s.chains);
    ASSERT_EQ(s.pieces.Count(), 2);
    double total = 0.0;
    for (int i = 0; i < 2; ++i) total += ns_test::loop_area(s.pieces[i]->m_boundary);
    EXPECT_NEAR(total, 1.0, 1e-9);
    EXPECT_NEAR(ns_test::loop_area(s.pieces[0]->m_boundary), 0.75, 1e-9);
}

// A chain from the bottom side to the left one, meeting it at a shallow angle (a rib's side
// 0.0073 rad off a plate's): it cuts off the thin triangle between them, or, ending just short
// of the bottom, the sliver of the same shape. Lines this close to parallel meet at the corner,
// not along all of the stretch they share, which would leave the chain's end crossing nothing.
TEST(SplitFacePiece, OpenChainMeetingASideAtAShallowAngleCutsTheSliver) {
    const struct {
        const char *name;
        double x0, y0, y1;
    } cases[] = {
        {"from the bottom side to the left one", 0.00365, 0.0, 0.5},
        {"from just above the bottom side", 0.00365, 2.7e-5, 0.498},
        {"to the left side within the tolerance", 0.00365, 0.0, 0.49},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TrimmedFace> face(rect_face(0, 0, 1.9, 1.04));
        Split s;
        s.add_chain({line2d(c.x0, c.y0, 0, c.y1)});
        s.pieces = split_face_piece(*face, s.chains);
        ASSERT_EQ(s.pieces.Count(), 2);
        std::vector<double> areas;
        for (int i = 0; i < 2; ++i) areas.push_back(std::fabs(ns_test::loop_area(s.pieces[i]->m_boundary)));
        std::sort(areas.begin(), areas.end());
        EXPECT_NEAR(areas[0], 0.5 * c.x0 * c.y1, 2e-6);
        EXPECT_NEAR(areas[0] + areas[1], 1.9 * 1.04, 1e-9);
    }
}

TEST(SplitFacePiece, ChainsThatCutNothingLeaveOneDuplicate) {
    struct Case {
        const char *name;
        bool open_outer;
        std::vector<ON_Curve *> chain;
    };
    std::vector<Case> cases = {
        {"no chain", false, {}},
        {"circle outside", false, {ns_test::circle2d(5, 5, 0.5)}},
        {"thin loop", false, {line2d(0.2, 0.2, 0.8, 0.2), line2d(0.8, 0.2, 0.2, 0.2)}},
        {"outer loop open", true, {ns_test::circle2d(0.5, 0.5, 0.25)}},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TrimmedFace> face(rect_face(0, 0, 1, 1));
        if (c.open_outer) {
            delete face->m_boundary[3];
            face->m_boundary.Remove(3);
        }
        Split s;
        if (!c.chain.empty()) s.add_chain(c.chain);
        s.pieces = split_face_piece(*face, s.chains);
        ASSERT_EQ(s.pieces.Count(), 1);
        EXPECT_NE(s.pieces[0]->m_boundary[0], face->m_boundary[0]);
        EXPECT_EQ(s.pieces[0]->m_boundary.Count(), face->m_boundary.Count());
    }
}

// A cone's side in its (u, v), its apex the top side, cut by a plane passing 7.7e-5 below the
// apex: the crossing rises from the base, turns back within the tolerance of the top side (the
// apex, which it meets nowhere in space) and falls to the base again. It cuts the side in two,
// the region under it and the rest: the middle of the chain, on the top side within the
// tolerance, told nothing of which way it runs, and the loop boolean found nothing in common
// between the face and either region, leaving the face uncut.
TEST(SplitFacePiece, OpenChainPassingWithinTheToleranceOfASideCutsTheFace) {
    const double top = 1.00683219, below = 7.7e-5;
    std::unique_ptr<TrimmedFace> face(rect_face(0, 0, 2 * ON_PI, top));
    Split s;
    // A cubic from the base up to 7.7e-5 under the apex and down again, its top within the
    // tolerance of the top side for a good part of a turn.
    auto *rise = new ON_NurbsCurve(2, false, 4, 4);
    const double peak = (top - below) / 0.75;
    rise->SetCV(0, ON_3dPoint(6.15, 0, 0));
    rise->SetCV(1, ON_3dPoint(5.1, peak, 0));
    rise->SetCV(2, ON_3dPoint(4.06, peak, 0));
    rise->SetCV(3, ON_3dPoint(3.0086, 0, 0));
    for (int k = 0; k < 6; ++k) rise->SetKnot(k, k < 3 ? 0.0 : 1.0);
    s.add_chain({rise});
    s.pieces = split_face_piece(*face, s.chains);
    // The rest may come in two, either side of where the chain all but touches the apex.
    ASSERT_GE(s.pieces.Count(), 2);
    ASSERT_LE(s.pieces.Count(), 3);
    // The area under the cubic, from its control points: y = 3 peak t (1 - t) against the
    // steps of x between them.
    const double under = 9 * peak * ((6.15 - 5.1) / 20 + (5.1 - 4.06) / 15 + (4.06 - 3.0086) / 20);
    int unders = 0;
    double total = 0.0;
    for (int i = 0; i < s.pieces.Count(); ++i) {
        const double area = std::fabs(ns_test::loop_area(s.pieces[i]->m_boundary));
        // The areas are of the loops' polygons through 256 points of each curve.
        unders += std::fabs(area - under) < 1e-4;
        total += area;
    }
    EXPECT_EQ(unders, 1);
    EXPECT_NEAR(total, 2 * ON_PI * top, 1e-4);
}

// A crossing traced just short of the face's edge (a seam), or of closing on itself, cannot
// cut the face: left uncut, the face would bound the wrong solid, so the split is refused with
// the reason. One that ends on the edge within the tolerance cuts as usual, and a stub ending
// well inside (where another chain meets it) cuts nothing, as before.
TEST(SplitFacePiece, OpenChainEndingInsideTheFaceIsRefused) {
    struct Case {
        const char *name;
        std::vector<ON_Curve *> chain;
        int pieces;  // 0 where the split is refused
    };
    std::vector<Case> cases = {
        {"stops short of the far edge", {line2d(0.3, 0.0, 0.4, 0.5), line2d(0.4, 0.5, 0.5, 0.997)}, 0},
        {"all but closes inside",
         {line2d(0.3, 0.3, 0.7, 0.3), line2d(0.7, 0.3, 0.7, 0.7), line2d(0.7, 0.7, 0.3, 0.7), line2d(0.3, 0.7, 0.3, 0.305)},
         0},
        {"ends on the edge within the tolerance", {line2d(0.3, 0.0, 0.4, 0.5), line2d(0.4, 0.5, 0.5, 0.99995)}, 2},
        {"stub ending well inside", {line2d(0.3, 0.0, 0.3, 0.4)}, 1},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TrimmedFace> face(rect_face(0, 0, 1, 1));
        Split s;
        s.add_chain(c.chain);
        try {
            s.pieces = split_face_piece(*face, s.chains);
            EXPECT_EQ(s.pieces.Count(), c.pieces);
        } catch (const GeometryGenerationError &e) {
            EXPECT_EQ(c.pieces, 0) << e.what();
            EXPECT_NE(std::string(e.what()).find("ends inside a face"), std::string::npos) << e.what();
        }
    }
}

// A curve that runs along a side of the face, stepping in and out of it (two surfaces all but
// touching along a line): each stretch inside cuts a sliver off, and past 32 of them the split
// is refused with the reason instead of cutting on.
TEST(SplitFacePiece, ChainCuttingTooManySliversIsRefused) {
    for (const int teeth : {8, 40}) {
        SCOPED_TRACE(teeth);
        std::unique_ptr<TrimmedFace> face(rect_face(0, 0, 1, 1));
        std::vector<ON_Curve *> zigzag;
        const double step = 1.0 / teeth;
        for (int k = 0; k < teeth; ++k) {
            const double x = k * step;
            zigzag.push_back(line2d(x, -0.01, x + 0.5 * step, 0.01));
            zigzag.push_back(line2d(x + 0.5 * step, 0.01, x + step, -0.01));
        }
        Split s;
        s.add_chain(zigzag);
        if (teeth <= 32) {
            s.pieces = split_face_piece(*face, s.chains);
            EXPECT_EQ(s.pieces.Count(), teeth + 1);
        } else {
            try {
                s.pieces = split_face_piece(*face, s.chains);
                ADD_FAILURE() << "split into " << s.pieces.Count() << " pieces";
            } catch (const GeometryGenerationError &e) {
                EXPECT_NE(std::string(e.what()).find("cuts a face into"), std::string::npos) << e.what();
            }
        }
    }
}

// The loop boolean refuses an outer loop with a gap; the pieces made so far are released.
TEST(SplitFacePiece, BrokenOuterLoopThrows) {
    auto *face = new TrimmedFace();
    face->m_boundary.Append(line2d(0, 0, 1, 0));
    face->m_boundary.Append(line2d(1, 5e-5, 1, 1));
    face->m_boundary.Append(line2d(1, 1, 0, 1));
    face->m_boundary.Append(line2d(0, 1, 0, 0));
    std::unique_ptr<TrimmedFace> owner(face);
    Split s;
    s.add_chain({ns_test::circle2d(0.5, 0.5, 0.25)});
    ns_test::LogCapture log;
    EXPECT_THROW(split_face_piece(*face, s.chains), InvalidGeometry);
}

}  // namespace
