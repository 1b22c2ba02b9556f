// The sketch's planar B-rep face: loops chained from lines, arcs and circles, the outer loop
// chosen by size, and nothing for a curve that names missing vertices.

#include <gtest/gtest.h>
#include <math.h>

#include <brepkit/brepkit.h>

#include "sketch_fixture.h"

using namespace sketch_test;

namespace {

struct Face {
    ON_Brep brep;
    explicit Face(Sketch &s) {
        ON_Brep *b = &brep;
        rt_sketch_brep(&b, &s.ip, nullptr);
    }
    // Trim count of each loop, in loop order, and each loop's type.
    std::vector<std::pair<int, int>> loops() const {
        std::vector<std::pair<int, int>> out;
        for (int i = 0; i < brep.m_L.Count(); i++)
            out.push_back({brep.m_L[i].TrimCount(), (int)brep.m_L[i].m_type});
        return out;
    }
};

using Loops = std::vector<std::pair<int, int>>;
const int kOuter = ON_BrepLoop::outer, kInner = ON_BrepLoop::inner;

TEST(SketchBrep, SquareIsOneOuterLoop) {
    Sketch s;
    s.square();
    Face f(s);
    EXPECT_EQ(f.brep.m_F.Count(), 1);
    EXPECT_EQ(f.loops(), (Loops{{4, kOuter}}));
    EXPECT_EQ(f.brep.m_E.Count(), 4);
    EXPECT_TRUE(f.brep.IsValid());
}

TEST(SketchBrep, CircleInsideIsAnInnerLoopInEitherOrder) {
    for (bool circle_first : {false, true}) {
        SCOPED_TRACE(circle_first);
        Sketch s;
        s.vertex(0, 0).vertex(4, 0).vertex(4, 4).vertex(0, 4).vertex(2, 2).vertex(3, 2);
        if (circle_first) s.arc(5, 4, -1, 0, 0);
        s.line(0, 1).line(1, 2).line(2, 3).line(3, 0);
        if (!circle_first) s.arc(5, 4, -1, 0, 0);
        Face f(s);
        EXPECT_EQ(f.loops(), (Loops{{4, kOuter}, {1, kInner}}));
        EXPECT_TRUE(f.brep.IsValid());
    }
}

TEST(SketchBrep, ArcsCloseTheirLoops) {
    Sketch s;
    s.vertex(1, 0).vertex(3, 0).vertex(4, 1).vertex(4, 3).vertex(3, 4).vertex(1, 4);
    s.vertex(0, 3).vertex(0, 1);
    for (int k = 0; k < 4; k++) s.line(2 * k, 2 * k + 1).arc(2 * k + 1, (2 * k + 2) % 8, 1, 1, 0);
    Face f(s);
    EXPECT_EQ(f.loops(), (Loops{{8, kOuter}}));
    EXPECT_TRUE(f.brep.IsValid());
    // The arcs bulge outwards: the face reaches x = 4 only along its right side.
    ON_BoundingBox box;
    for (int i = 0; i < f.brep.m_E.Count(); i++)
        f.brep.m_E[i].GetBoundingBox(box, i > 0);
    EXPECT_NEAR(box.m_max.x, 4.0, 1e-9);
    EXPECT_NEAR(box.m_min.y, 0.0, 1e-9);
}

TEST(SketchBrep, BezierAndNurbsSidesCloseTheSquare) {
    for (bool nurbs : {false, true}) {
        SCOPED_TRACE(nurbs ? "NURBS" : "Bezier");
        Sketch s;
        s.square();
        rt_curve_free(&s.curve());
        s.vertex(-0.5, 0.5).line(0, 1).line(1, 2).line(2, 3);
        if (nurbs)
            s.nurb(3, 1, {0, 0, 0, 1, 1, 1}, {3, 4, 0}, {1, 2, 1});
        else
            s.bezier({3, 4, 0});
        Face f(s);
        EXPECT_EQ(f.loops(), (Loops{{4, kOuter}}));
        EXPECT_TRUE(f.brep.IsValid());
    }
}

TEST(SketchBrep, PlaneFrameIgnoresAxisLengths) {
    Sketch unit, doubled;
    unit.square();
    doubled.square();
    VSET(doubled.rec()->u_vec, 2, 0, 0);
    Face a(unit), b(doubled);
    ASSERT_EQ(a.brep.m_V.Count(), b.brep.m_V.Count());
    for (int i = 0; i < a.brep.m_V.Count(); i++)
        EXPECT_LT(a.brep.m_V[i].point.DistanceTo(b.brep.m_V[i].point), 1e-12);
}

TEST(SketchBrep, BadCurvesAddNoFace) {
    Sketch s;
    s.square().line(0, 9);
    Face f(s);
    EXPECT_EQ(f.brep.m_F.Count(), 0);
    Sketch empty;
    Face g(empty);
    EXPECT_EQ(g.brep.m_F.Count(), 0);
}

}  // namespace
