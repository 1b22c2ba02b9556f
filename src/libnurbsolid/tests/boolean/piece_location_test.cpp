// Interior points of face pieces and the location of points and pieces against a closed B-rep.
#include <nurbsolid/boolean_eval.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "boolean/loop_fixtures.h"
#include "ns_log_capture.h"
#include "ns_test_solids.h"
#include "ns_test_solids_more.h"

namespace {

// A B-rep with one surface tree per surface, as the intersection stage makes them.
struct Operand {
    std::unique_ptr<ON_Brep> brep;
    ON_SimpleArray<Subsurface *> trees;
    explicit Operand(std::unique_ptr<ON_Brep> b) : brep(std::move(b)) {
        for (int i = 0; i < brep->m_S.Count(); ++i) trees.Append(make_subsurface_root(*brep->m_S[i], nullptr, nullptr));
    }
    ~Operand() {
        for (int i = 0; i < trees.Count(); ++i) delete trees[i];
    }
};

// A piece of the face whose outer loop is the rectangle and whose holes are the given rectangles.
std::unique_ptr<TrimmedFace> rect_piece(const ON_BrepFace *face, double x0, double y0, double x1, double y1) {
    auto piece = std::make_unique<TrimmedFace>();
    piece->m_src_face = face;
    piece->m_boundary = ns_test::rect(x0, y0, x1, y1);
    return piece;
}

TEST(FindInteriorPoint, CentreOrTheFirstCandidateOffTheHoles) {
    auto square = rect_piece(nullptr, 0, 0, 4, 4);
    ON_2dPoint p = find_interior_point(*square);
    EXPECT_DOUBLE_EQ(p.x, 2.0);
    EXPECT_DOUBLE_EQ(p.y, 2.0);
    square->m_holes.Append(ns_test::rect(1.5, 1.5, 2.5, 2.5, false));
    p = find_interior_point(*square);
    EXPECT_DOUBLE_EQ(p.x, 1.0);
    EXPECT_DOUBLE_EQ(p.y, 1.0);
}

// A ring 1e-3 wide (a cap cut by a coaxial cylinder's rim of a radius 1e-3 smaller) holds none
// of the grids' points: it is found between the places where a line across it meets the loops,
// in the piece and clear of both circles. Before, the ring was dropped as unlocatable and the
// union of the two cylinders came back without its annular caps.
TEST(FindInteriorPoint, NarrowRingIsFoundBetweenItsLoops) {
    for (const double width : {1e-3, 4e-4}) {
        SCOPED_TRACE(width);
        TrimmedFace ring;
        ring.m_boundary = ns_test::circle_loop(0.25, -0.5, 1.0 + width);
        ring.m_holes.Append(ns_test::circle_loop(0.25, -0.5, 1.0));
        const ON_2dPoint p = find_interior_point(ring);
        const double r = std::hypot(p.x - 0.25, p.y + 0.5);
        EXPECT_GT(r, 1.0 + 1e-4);
        EXPECT_LT(r, 1.0 + width - 1e-4);
    }
}

TEST(FindInteriorPoint, ThinSliverAndInvalidLoopThrow) {
    auto sliver = rect_piece(nullptr, 0, 0, 1, 1.5e-4);
    try {
        find_interior_point(*sliver);
        ADD_FAILURE() << "no exception";
    } catch (const AlgorithmError &e) {
        EXPECT_STREQ(e.what(), "Cannot find a point inside this trimmed face. Aborted.\n");
    }
    TrimmedFace open;
    open.m_boundary.Append(ns_test::line2d(0, 0, 1, 0));
    ns_test::LogCapture log;
    EXPECT_THROW(find_interior_point(open), InvalidGeometry);
}

TEST(BrepPointLocation, PointsAgainstTheUnitCube) {
    Operand cube(ns_test::make_box(0, 1, 0, 1, 0, 1));
    struct Case {
        const char *name;
        ON_3dPoint p;
        bool on, inside;
    };
    const Case cases[] = {
        {"centre", {0.5, 0.5, 0.5}, false, true},
        {"near the top", {0.3, 0.6, 0.99}, false, true},
        {"on the top", {0.5, 0.5, 1.0}, true, false},
        {"on a side", {1.0, 0.2, 0.7}, true, false},
        {"beside", {2.0, 0.5, 0.5}, false, false},
        {"above, inside the box", {0.5, 0.5, 1.00005}, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_point_on_brep_surface(c.p, *cube.brep, cube.trees), c.on);
        if (!c.on) {
            EXPECT_EQ(is_point_inside_brep(c.p, *cube.brep, cube.trees), c.inside);
        }
    }
}

// From (1.5, 2, 0.5) the ray along the diagonal of the plate's box runs within the tolerance
// of the edge between its top and its side y = 4, where both faces report a crossing.
TEST(BrepPointLocation, RayGrazingAnEdgeDoesNotDecide) {
    Operand plate(ns_test::make_box(0, 4, 0, 4, 0, 1));
    EXPECT_TRUE(is_point_inside_brep(ON_3dPoint(1.5, 2, 0.5), *plate.brep, plate.trees));
    EXPECT_FALSE(is_point_inside_brep(ON_3dPoint(1.5, 2, 1.5), *plate.brep, plate.trees));
}

// From the middle of the tube at (0, -2, 0) the ray along the diagonal of the torus's box enters
// the tube again at a shallow angle, which the curve/surface intersection reports as an overlap
// a few tolerances long: its two ends are one crossing, not two.
TEST(BrepPointLocation, RayCrossingASurfaceAtAShallowAngleDoesNotDecide) {
    Operand torus(ns_test::make_torus(2, 0.5));
    for (const ON_3dPoint &p : {ON_3dPoint(0, -2, 0), ON_3dPoint(-2, 0, 0), ON_3dPoint(0, 2, 0)})
        EXPECT_TRUE(is_point_inside_brep(p, *torus.brep, torus.trees)) << p.x << " " << p.y;
    EXPECT_FALSE(is_point_inside_brep(ON_3dPoint(0, 0, 0), *torus.brep, torus.trees));
}

TEST(BrepPointLocation, BadArgumentsAreLoggedAndAnswerNo) {
    Operand cube(ns_test::make_box(0, 1, 0, 1, 0, 1));
    ON_SimpleArray<Subsurface *> none;
    ns_test::LogCapture log;
    EXPECT_FALSE(is_point_inside_brep(ON_3dPoint::UnsetPoint, *cube.brep, cube.trees));
    EXPECT_FALSE(is_point_on_brep_surface(ON_3dPoint(0.5, 0.5, 0.5), *cube.brep, none));
    EXPECT_EQ(log.text(),
              "is_point_inside_brep(): brep == NULL || pt.IsUnsetPoint()\n"
              "is_point_on_brep_surface(): surf_tree.Count() != brep->m_S.Count()\n");
}

// The face of the box whose outward normal is n.
const ON_BrepFace *face_facing(const ON_Brep &brep, const ON_3dVector &n) {
    for (int i = 0; i < brep.m_F.Count(); ++i) {
        const ON_BrepFace &f = brep.m_F[i];
        const ON_Interval u = f.Domain(0), v = f.Domain(1);
        ON_3dVector fn = f.NormalAt(u.Mid(), v.Mid());
        if (f.m_bRev) fn = -fn;
        if (fn * n > 0.99) return &f;
    }
    return nullptr;
}

// A piece covering the whole face.
std::unique_ptr<TrimmedFace> whole_face(const ON_BrepFace *face) {
    const ON_BoundingBox box = face->OuterLoop()->m_pbox;
    return rect_piece(face, box.m_min.x, box.m_min.y, box.m_max.x, box.m_max.y);
}

TEST(FaceBrepLocation, OutcomesAgainstTheUnitCube) {
    Operand cube(ns_test::make_box(0, 1, 0, 1, 0, 1));
    auto next = ns_test::make_box(1, 2, 0, 1, 0, 1);
    auto above = ns_test::make_box(0.25, 0.75, 0.25, 0.75, 0.5, 1);
    auto far = ns_test::make_box(5, 6, 0, 1, 0, 1);
    double dot = 0.0;
    // Facing each other across x = 1.
    auto touching = whole_face(face_facing(*next, ON_3dVector(-1, 0, 0)));
    EXPECT_EQ(face_brep_location(*touching, *cube.brep, cube.trees, &dot), FACE_ON_SURFACE);
    EXPECT_LT(dot, 0.0);
    // On the cube's top, facing the same way.
    auto top = whole_face(face_facing(*above, ON_3dVector(0, 0, 1)));
    EXPECT_EQ(face_brep_location(*top, *cube.brep, cube.trees, &dot), FACE_ON_SURFACE);
    EXPECT_GT(dot, 0.0);
    auto bottom = whole_face(face_facing(*above, ON_3dVector(0, 0, -1)));
    EXPECT_EQ(face_brep_location(*bottom, *cube.brep, cube.trees), FACE_INSIDE);
    auto beyond = whole_face(face_facing(*next, ON_3dVector(1, 0, 0)));
    EXPECT_EQ(face_brep_location(*beyond, *cube.brep, cube.trees), FACE_OUTSIDE);
    // Far away: outside without any point test, even untrimmed.
    TrimmedFace untrimmed;
    untrimmed.m_src_face = &far->m_F[0];
    EXPECT_EQ(face_brep_location(untrimmed, *cube.brep, cube.trees), FACE_OUTSIDE);
}

TEST(FaceBrepLocation, StructuralFaultsThrowTheirMessages) {
    Operand cube(ns_test::make_box(0, 1, 0, 1, 0, 1));
    TrimmedFace no_face;
    TrimmedFace untrimmed;
    untrimmed.m_src_face = &cube.brep->m_F[0];
    struct Case {
        const char *name;
        const TrimmedFace *piece;
        const char *what;
    };
    const Case cases[] = {
        {"no face", &no_face, "face_brep_location(): TrimmedFace has NULL face.\n"},
        {"no loop", &untrimmed, "face_brep_location(): the input TrimmedFace is not trimmed.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            face_brep_location(*c.piece, *cube.brep, cube.trees);
            ADD_FAILURE() << "no exception";
        } catch (const InvalidGeometry &e) {
            EXPECT_STREQ(e.what(), c.what);
        }
    }
}

// Strips of a box's bottom 1.5e-4 wide, every point of which lies within the tolerance of its
// sides: located at points between the sides, inside the other box or outside it.
TEST(FaceBrepLocation, StripNarrowerThanTwiceTheToleranceIsLocated) {
    Operand a(ns_test::make_box(0, 1, 0, 1, 0, 1));
    Operand b(ns_test::make_box(0.5, 1.5, 0.25, 0.75, 0.25, 0.75));
    const ON_BrepFace *bottom = face_facing(*b.brep, ON_3dVector(0, 0, -1));
    ASSERT_NE(bottom, nullptr);
    EXPECT_EQ(face_brep_location(*rect_piece(bottom, 0.6, 0.5, 0.9, 0.50015), *a.brep, a.trees), FACE_INSIDE);
    EXPECT_EQ(face_brep_location(*rect_piece(bottom, 1.1, 0.5, 1.4, 0.50015), *a.brep, a.trees), FACE_OUTSIDE);
    // Strips along A's face x = 1: one just beyond it is outside A; one just inside it, within
    // the tolerance of that face throughout, lies on the side of it its points do.
    EXPECT_EQ(face_brep_location(*rect_piece(bottom, 1.00005, 0.3, 1.0002, 0.7), *a.brep, a.trees), FACE_OUTSIDE);
    EXPECT_EQ(face_brep_location(*rect_piece(bottom, 0.99985, 0.3, 1.0, 0.7), *a.brep, a.trees), FACE_INSIDE);
}

TEST(ClassifyFacePieces, UnlocatablePieceIsLoggedAndDropped) {
    Operand a(ns_test::make_box(0, 1, 0, 1, 0, 1));
    Operand b(ns_test::make_box(0.5, 1.5, 0, 1, 0, 1));
    ON_ClassArray<ON_SimpleArray<TrimmedFace *>> lists;
    for (int i = 0; i < a.brep->m_F.Count() + b.brep->m_F.Count(); ++i) lists.AppendNew();
    // A sliver of A's top and the whole of B's bottom, which lies half in A. The sliver is too
    // narrow for any point in it to lie clear of its sides (a strip 1.5e-4 wide is located
    // between them).
    const ON_BrepFace *top = face_facing(*a.brep, ON_3dVector(0, 0, 1));
    const ON_BrepFace *bottom = face_facing(*b.brep, ON_3dVector(0, 0, -1));
    TrimmedFace *sliver = whole_face(top).release();
    ns_test::delete_curves(sliver->m_boundary);
    sliver->m_boundary = ns_test::rect(0, 0, 1, 1.5e-6);
    lists[top->m_face_index].Append(sliver);
    TrimmedFace *decided = whole_face(bottom).release();
    decided->m_keep = KEEP_NO;
    lists[a.brep->m_F.Count() + bottom->m_face_index].Append(decided);
    TrimmedFace *inner = rect_piece(bottom, 0.5, 0, 1, 1).release();
    lists[a.brep->m_F.Count() + bottom->m_face_index].Append(inner);
    ns_test::LogCapture log;
    classify_face_pieces(lists, *a.brep, *b.brep, a.trees, b.trees, BOOLEAN_DIFF);
    EXPECT_EQ(log.text(), "Cannot find a point inside this trimmed face. Aborted.\n");
    EXPECT_EQ(sliver->m_keep, KEEP_NO);
    EXPECT_EQ(decided->m_keep, KEEP_NO);
    EXPECT_FALSE(decided->m_flip);
    // B's bottom lies on A's bottom, facing the same way: dropped from a difference.
    EXPECT_EQ(inner->m_keep, KEEP_NO);
    for (int i = 0; i < lists.Count(); ++i)
        for (int k = 0; k < lists[i].Count(); ++k) delete lists[i][k];
}

}  // namespace
