// The sketch editor's curve commands: splits, NURB curves with their knots and weights, arc side,
// radius and tangency, the sketch plane and the tangent of a segment at a vertex.

#include <gtest/gtest.h>
#include <math.h>
#include <tracer/prim/sketch.h>
#include <tracer/prim/sketch_edit.h>

#include <string>
#include <vector>

#include "shape_edit_fixture.h"

namespace {

using sketch_test::Sketch;

// Drives each sketch curve command through the shared edit() helper, which selects the command,
// loads its values and runs the sketch's edit slot, and then reads the stored record back. Return
// value 0 means the edit was made and 1 that it was refused with a line in msgs. A test keeps one
// context for all its steps, so a refusal must leave the sketch as it was for later steps to hold.
// The selected segment, curr_seg, and the count of pending values, e_inpara, are checked too,
// because commands differ in whether they reset them.
class SketchCurveEditor : public SketchEditDb {
  protected:
    // The cast is unchecked: the caller must know that segment i exists and is of type T.
    template <typename T>
    static T *seg(rt_edit *s, size_t i) {
        return static_cast<T *>(rec(s)->curve.segment[i]);
    }
    // A negative index becomes a huge size_t and fails the range check too. ASSERT_LT leaves only
    // this helper, so the calling test goes on after a failure.
    static void expect_vert(rt_edit *s, int i, double u, double v) {
        SCOPED_TRACE(i);
        ASSERT_LT(static_cast<size_t>(i), rec(s)->vert_count);
        EXPECT_NEAR(rec(s)->verts[i][0], u, 1e-12);
        EXPECT_NEAR(rec(s)->verts[i][1], v, 1e-12);
    }
};

TEST_F(SketchCurveEditor, SplittingALine) {
    Sketch sk;
    sk.vertex(0, 0).vertex(10, 0).line(0, 1).line(1, 0);
    rt_edit *s = sketch_ctx(sk);
    ASSERT_NE(s, nullptr);
    // Selects a segment first, so that the -1 expected below shows the split clearing the
    // selection. The insertion moves the old segment 1 to index 2, and a kept index would name a
    // different segment.
    st(s)->curr_seg = 1;
    EXPECT_EQ(edit(s, ECMD_SKETCH_SPLIT_SEGMENT, {0, 0.25}), 0);
    // A quarter of the way from (0,0) to (10,0) is (2.5,0), appended as vertex 2 so that existing
    // vertex indices stay valid.
    expect_vert(s, 2, 2.5, 0);
    ASSERT_EQ(rec(s)->curve.count, 3u);
    EXPECT_EQ(seg<line_seg>(s, 0)->start, 0);
    EXPECT_EQ(seg<line_seg>(s, 0)->end, 2);
    EXPECT_EQ(seg<line_seg>(s, 1)->start, 2);
    EXPECT_EQ(seg<line_seg>(s, 1)->end, 1);
    EXPECT_EQ(seg<line_seg>(s, 2)->start, 1);  // the old second segment follows
    EXPECT_EQ(rec(s)->curve.reverse[1], 0);
    EXPECT_EQ(st(s)->curr_seg, -1);
    EXPECT_EQ(s->e_inpara, 0);
}

TEST_F(SketchCurveEditor, RefusedSplits) {
    Sketch sk;
    sk.vertex(0, 0).vertex(10, 0).vertex(5, 5).line(0, 1).arc(0, 1, -1, 0, 0);
    sk.nurb(2, 66, {0, 0, 1, 1}, {0, 1}).arc(0, 0, 3, 0, 0).arc(0, 1, 2, 0, 0).line(0, 7);
    sk.bezier({2}).bezier({0, 8});
    rt_edit *s = sketch_ctx(sk);
    ASSERT_NE(s, nullptr);
    const char *pre = "ERROR: ECMD_SKETCH_SPLIT_SEGMENT: ";
    // msg is a std::string so that adding it to the plain pointer pre concatenates. Only the first
    // case keeps its pending value, since a command short of values waits for more; the others use
    // theirs up. NaN fails every comparison, so the range test has to refuse it explicitly or be
    // written to accept only t inside (0,1).
    struct Case {
        std::vector<double> vals;
        std::string msg;
        int inpara_after;
    } cases[] = {
        {{0}, "segment index and t parameter required (e_inpara=1)\n", 1},
        {{8, 0.5}, "segment index 8 out of range [0, 8)\n", 0},
        {{0, 0}, "t=0 must be in (0,1)\n", 0},
        {{0, 1}, "t=1 must be in (0,1)\n", 0},
        {{0, NAN}, "t=nan must be in (0,1)\n", 0},
        {{1, 0.5}, "cannot split a full-circle arc\n", 0},
        {{2, 0.5}, "segment type not supported (only LINE, CARC, BEZIER)\n", 0},
        {{3, 0.5}, "arc start/end too close\n", 0},
        {{4, 0.5}, "arc radius too small\n", 0},
        {{5, 0.5}, "segment 5 names a vertex the sketch lacks\n", 0},
        {{6, 0.5}, "Bezier of degree 0 cannot be split\n", 0},
        {{7, 0.5}, "control point index 8 out of range\n", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.msg);
        EXPECT_EQ(edit(s, ECMD_SKETCH_SPLIT_SEGMENT, c.vals), 1);
        EXPECT_EQ(take_msgs(s), pre + c.msg);
        EXPECT_EQ(s->e_inpara, c.inpara_after);
        // The counts must hold after each case, because the later cases address segments by index.
        EXPECT_EQ(rec(s)->curve.count, 8u);
        EXPECT_EQ(rec(s)->vert_count, 3u);
    }
}

TEST_F(SketchCurveEditor, SplittingAnArcKeepsItsCircle) {
    // The upper half of the unit circle, counter-clockwise from (1,0) to (-1,0) about (0,0).
    Sketch sk;
    // The chord has length 2, twice the radius, so the centre is its midpoint whichever side is
    // named.
    sk.vertex(1, 0).vertex(-1, 0).arc(0, 1, 1, 1, 0);
    rt_edit *s = sketch_ctx(sk);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(edit(s, ECMD_SKETCH_SPLIT_SEGMENT, {0, 0.5}), 0);
    // Half of the 180 degree sweep is 90 degrees, which puts the new vertex at (0,1).
    expect_vert(s, 2, 0, 1);
    ASSERT_EQ(rec(s)->curve.count, 2u);
    const carc_seg *a = seg<carc_seg>(s, 0), *b = seg<carc_seg>(s, 1);
    EXPECT_EQ(a->end, 2);
    EXPECT_EQ(b->start, 2);
    EXPECT_EQ(b->end, 1);
    // Radius and side are carried over to both halves, and with center at -1 they and the end
    // points are what fixes the circle.
    EXPECT_EQ(b->radius, 1.0);
    EXPECT_EQ(a->center_is_left, 1);
    EXPECT_EQ(b->center_is_left, 1);
    EXPECT_EQ(a->center, -1);
    EXPECT_EQ(b->center, -1);
}

TEST_F(SketchCurveEditor, SplittingBeziers) {
    Sketch sk;
    sk.vertex(0, 0).vertex(2, 4).vertex(4, 0).bezier({0, 1, 2});
    rt_edit *s = sketch_ctx(sk);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(edit(s, ECMD_SKETCH_SPLIT_SEGMENT, {0, 0.5}), 0);
    // Three vertices are added by repeated midpoints. The old middle control point, vertex 1,
    // stays in the table although neither half uses it.
    ASSERT_EQ(rec(s)->vert_count, 6u);
    expect_vert(s, 3, 1, 2);  // (P0 + P1) / 2
    expect_vert(s, 4, 2, 2);  // the curve point
    expect_vert(s, 5, 3, 2);  // (P1 + P2) / 2
    const bezier_seg *l = seg<bezier_seg>(s, 0), *r = seg<bezier_seg>(s, 1);
    EXPECT_EQ(std::vector<int>(l->ctl_points, l->ctl_points + 3), (std::vector<int>{0, 3, 4}));
    EXPECT_EQ(std::vector<int>(r->ctl_points, r->ctl_points + 3), (std::vector<int>{4, 5, 2}));
    EXPECT_EQ(r->degree, 2);
}

// Curves of any degree split: the tables follow the degree.
TEST_F(SketchCurveEditor, BezierOfDegreeTwentyFiveSplits) {
    Sketch sk;
    std::vector<int> ctl;
    for (int i = 0; i <= 25; i++) {
        sk.vertex(i, 0);
        ctl.push_back(i);
    }
    sk.bezier(ctl);
    rt_edit *s = sketch_ctx(sk);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(edit(s, ECMD_SKETCH_SPLIT_SEGMENT, {0, 0.5}), 0);
    // Each half needs 26 control points. The left keeps the old first point and the right the old
    // last, leaving 25 new ones each, and they share the split point: 25 + 25 - 1 = 49 = 25 + 24.
    EXPECT_EQ(rec(s)->vert_count, 26u + 25u + 24u);
    const bezier_seg *l = seg<bezier_seg>(s, 0), *r = seg<bezier_seg>(s, 1);
    EXPECT_EQ(l->ctl_points[25], r->ctl_points[0]);
    expect_vert(s, l->ctl_points[25], 12.5, 0);  // evenly spaced points: the middle
    EXPECT_EQ(r->ctl_points[25], 25);
}

TEST_F(SketchCurveEditor, AppendingNurbCurvesAndTheirKnotsAndWeights) {
    Sketch sk;
    sk.vertex(0, 0).vertex(1, 1).vertex(2, 0).vertex(3, 1).vertex(4, 0).line(0, 1);
    rt_edit *s = sketch_ctx(sk);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(edit(s, ECMD_SKETCH_APPEND_NURB, {3, 0, 1, 2, 3, 4}), 0);
    ASSERT_EQ(rec(s)->curve.count, 2u);
    // This pointer is used to the end of the test, which works because the later knot and weight
    // edits change the segment in place.
    nurb_seg *n = seg<nurb_seg>(s, 1);
    EXPECT_EQ(n->order, 3);
    EXPECT_EQ(n->pt_type, 66);
    EXPECT_EQ(n->c_size, 5);
    // The knot count is order + control points = 3 + 5. The end knots repeat three times, as often
    // as the order, so the curve starts and ends on its outer control points; 1 and 2 lie between.
    ASSERT_EQ(n->k.k_size, 8);
    EXPECT_EQ(std::vector<double>(n->k.knots, n->k.knots + 8),
              (std::vector<double>{0, 0, 0, 1, 2, 3, 3, 3}));
    EXPECT_EQ(n->weights, nullptr);

    const char *pre = "ERROR: ECMD_SKETCH_APPEND_NURB: ";
    struct Case {
        std::vector<double> vals;
        std::string msg;
    } refused[] = {
        {{3}, "at least order + 1 control points required (e_para[0]=order, e_para[1..]=vert_indices)\n"},
        {{1, 0, 1}, "order must be >= 2 (got 1)\n"},
        {{4, 0, 1, 2}, "c_size (3) must be >= order (4)\n"},
        {{2, 0, 9}, "control point index 9 out of range [0, 5)\n"},
    };
    for (const Case &c : refused) {
        EXPECT_EQ(edit(s, ECMD_SKETCH_APPEND_NURB, c.vals), 1);
        EXPECT_EQ(take_msgs(s), pre + c.msg);
    }
    EXPECT_EQ(rec(s)->curve.count, 2u);

    // Knots of the selected NURB.
    EXPECT_EQ(edit(s, ECMD_SKETCH_NURB_EDIT_KV, {8, 0, 0, 0, 1, 2, 3, 3, 3}), 1);
    EXPECT_EQ(take_msgs(s), "ERROR: ECMD_SKETCH_NURB_EDIT_KV: no segment selected\n");
    st(s)->curr_seg = 0;
    // The segment type is checked before the values are used up, so both are still pending.
    EXPECT_EQ(edit(s, ECMD_SKETCH_NURB_EDIT_KV, {1, 2}), 1);
    EXPECT_EQ(take_msgs(s), "ERROR: ECMD_SKETCH_NURB_EDIT_KV: selected segment is not a NURB\n");
    EXPECT_EQ(s->e_inpara, 2);
    st(s)->curr_seg = 1;
    EXPECT_EQ(edit(s, ECMD_SKETCH_NURB_EDIT_KV, {7, 0}), 1);
    EXPECT_EQ(take_msgs(s),
              "ERROR: ECMD_SKETCH_NURB_EDIT_KV: k_size 7 does not match order+c_size = 3+5 = 8\n");
    EXPECT_EQ(edit(s, ECMD_SKETCH_NURB_EDIT_KV, {8, 0, 0, 0, 2, 1, 3, 3, 3}), 1);
    EXPECT_EQ(take_msgs(s),
              "ERROR: ECMD_SKETCH_NURB_EDIT_KV: knot vector must be non-decreasing (knot[3]=2 > "
              "knot[4]=1)\n");
    // Lowering knot 3 from 1 to 0.5 keeps the order 0, 0.5, 2. Unlike a split, this edit keeps the
    // selection, as no index moves.
    EXPECT_EQ(edit(s, ECMD_SKETCH_NURB_EDIT_KV, {8, 0, 0, 0, 0.5, 2, 3, 3, 3}), 0);
    EXPECT_EQ(n->k.knots[3], 0.5);
    EXPECT_EQ(st(s)->curr_seg, 1);

    // Weights: one of 0 is refused and the curve stays non-rational.
    st(s)->curr_seg = -1;
    // Values are the segment index, the weight count and the weights, so no selection is needed.
    // All weights must be checked before any is stored, or the refused edit would leave a
    // half-changed curve.
    EXPECT_EQ(edit(s, ECMD_SKETCH_NURB_EDIT_WEIGHTS, {1, 5, 1, 1, 0, 1, 1}), 1);
    EXPECT_EQ(take_msgs(s), "ERROR: ECMD_SKETCH_NURB_EDIT_WEIGHTS: weight[2] = 0 must be > 0\n");
    EXPECT_EQ(n->pt_type, 66);
    EXPECT_EQ(n->weights, nullptr);
    EXPECT_EQ(edit(s, ECMD_SKETCH_NURB_EDIT_WEIGHTS, {1, 4, 1, 1, 1, 1}), 1);
    EXPECT_EQ(take_msgs(s),
              "ERROR: ECMD_SKETCH_NURB_EDIT_WEIGHTS: c_size mismatch (expected 4, segment has 5)\n");
    EXPECT_EQ(edit(s, ECMD_SKETCH_NURB_EDIT_WEIGHTS, {1, 5, 1, 2, 3, 4, 5}), 0);
    EXPECT_EQ(n->pt_type, 67);
    ASSERT_NE(n->weights, nullptr);
    EXPECT_EQ(n->weights[4], 5.0);
    // The edit selects the segment that its first value named.
    EXPECT_EQ(st(s)->curr_seg, 1);
}

// A count above the parameter array must not make a command read past it.
TEST_F(SketchCurveEditor, CountsBeyondTheParameterArrayAreCut) {
    Sketch sk;
    std::vector<int> ctl(23, 0);
    std::vector<double> knots(25, 0.0);
    // 23 control points of order 2 need 25 knots. They may all name vertex 0, as only the count
    // matters here.
    sk.vertex(0, 0).nurb(2, 66, knots, ctl);
    rt_edit *s = sketch_ctx(sk);
    ASSERT_NE(s, nullptr);
    rt_edit_set_edflag(s, ECMD_SKETCH_NURB_EDIT_WEIGHTS);
    // Fills the array directly because give() does not check its bounds. Weights of 1 are valid,
    // so the refusal can only come from the count.
    for (int i = 0; i < RT_EDIT_MAXPARA; i++) s->e_para[i] = 1.0;
    s->e_para[0] = 0;
    s->e_para[1] = 23;
    // 25 equals 2 + 23 and would pass the count check uncut; cut to the 20 seen in the message, it
    // does not match.
    s->e_inpara = 25;
    EXPECT_EQ(EDOBJ[ID_SKETCH].ft_edit(s), 1);
    EXPECT_EQ(take_msgs(s),
              "ERROR: ECMD_SKETCH_NURB_EDIT_WEIGHTS: e_inpara (20) must equal 2 + c_size (23)\n");
    EXPECT_EQ(seg<nurb_seg>(s, 0)->weights, nullptr);
}

TEST_F(SketchCurveEditor, ArcSideAndRadius) {
    Sketch sk;
    sk.vertex(0, 0).vertex(2, 0).arc(0, 1, 1.5, 0, 1).arc(0, 1, -1, 0, 0).line(0, 1);
    rt_edit *s = sketch_ctx(sk);
    ASSERT_NE(s, nullptr);
    st(s)->curr_seg = 0;
    // The toggle takes no values, so the 4 stays pending. It flips the side of the centre and
    // leaves the direction of travel alone.
    EXPECT_EQ(edit(s, ECMD_SKETCH_TOGGLE_ARC_ORIENT, {4}), 0);
    EXPECT_EQ(seg<carc_seg>(s, 0)->center_is_left, 1);
    EXPECT_EQ(seg<carc_seg>(s, 0)->orientation, 1);
    EXPECT_EQ(s->e_inpara, 1);
    s->local2base = 10.0;
    // Radii are typed in local units: 0.3 times 10 is stored as 3.
    EXPECT_EQ(edit(s, ECMD_SKETCH_SET_ARC_RADIUS, {0.3}), 0);
    EXPECT_DOUBLE_EQ(seg<carc_seg>(s, 0)->radius, 3.0);

    st(s)->curr_seg = 1;
    EXPECT_EQ(edit(s, ECMD_SKETCH_TOGGLE_ARC_ORIENT, {4}), 1);
    EXPECT_EQ(take_msgs(s),
              "ERROR: ECMD_SKETCH_TOGGLE_ARC_ORIENT: cannot toggle orientation of a full-circle "
              "arc (radius < 0)\n");
    EXPECT_EQ(s->e_inpara, 1);
    st(s)->curr_seg = 2;
    // Here the value is used up even though the segment type is refused, unlike in the knot
    // command.
    EXPECT_EQ(edit(s, ECMD_SKETCH_SET_ARC_RADIUS, {1}), 1);
    EXPECT_EQ(take_msgs(s), "ERROR: ECMD_SKETCH_SET_ARC_RADIUS: selected segment is not a CARC\n");
    EXPECT_EQ(s->e_inpara, 0);
}

TEST_F(SketchCurveEditor, TangencyToALine) {
    Sketch sk;
    sk.vertex(0, 0).vertex(2, 0).vertex(0, 1).arc(0, 1, 5, 1, 0).line(0, 2);
    rt_edit *s = sketch_ctx(sk);
    ASSERT_NE(s, nullptr);
    st(s)->curr_seg = 0;
    // Segment 1 runs straight up from the shared vertex (0,0). A circle tangent to it there has
    // its centre on the x axis, and to pass through (2,0) as well the centre must be (1,0) and the
    // radius 1. The end points stay put and the old radius of 5 is replaced.
    EXPECT_EQ(edit(s, ECMD_SKETCH_SET_TANGENCY, {1, 0}), 0);
    const carc_seg *a = seg<carc_seg>(s, 0);
    EXPECT_NEAR(a->radius, 1.0, 1e-12);
    EXPECT_EQ(a->orientation, 1);
    EXPECT_EQ(a->center_is_left, 0);
    EXPECT_EQ(a->center, -1);
    expect_vert(s, 0, 0, 0);
    expect_vert(s, 1, 2, 0);
    // The centre the arc now describes is (1, 0).
    fastf_t tx, ty;
    EXPECT_EQ(sketch_tangent_at_vertex(rec(s), 0, 1, &tx, &ty, s->msgs), 0);
    EXPECT_NEAR(tx, 0, 1e-12);
    // Either sign passes: tangency depends on the line, not on which way along it the vector
    // points.
    EXPECT_NEAR(fabs(ty), 1, 1e-12);

    const char *pre = "ERROR: ECMD_SKETCH_SET_TANGENCY: ";
    // These cases rely on segment 0 still being selected after the successful edit. In the last
    // one, a quarter turn from the vertical line points along the chord, which no arc of finite
    // radius can do.
    struct Case {
        std::vector<double> vals;
        std::string msg;
    } refused[] = {
        {{0, 0}, "adjacent segment is the same as curr_seg\n"},
        {{2, 0}, "adjacent segment index 2 out of range [0,2)\n"},
        {{1, M_PI / 2}, "impossible tangency (perpendicular to chord \xe2\x80\x94 would give a straight line)\n"},
    };
    for (const Case &c : refused) {
        EXPECT_EQ(edit(s, ECMD_SKETCH_SET_TANGENCY, c.vals), 1);
        EXPECT_EQ(take_msgs(s), pre + c.msg);
        EXPECT_EQ(s->e_inpara, 0);
    }
}

TEST_F(SketchCurveEditor, TangentAtAVertex) {
    Sketch sk;
    sk.vertex(0, 0).vertex(2, 0).vertex(0, 0).line(0, 1).arc(0, 1, -1, 0, 0).arc(0, 1, 1, 1, 0);
    sk.line(0, 2).bezier({0, 1});
    rt_edit *s = sketch_ctx(sk);
    ASSERT_NE(s, nullptr);
    struct Case {
        int seg, vert;
        int ret;
        double tx, ty;
        const char *msg;
    } cases[] = {
        {0, 1, 0, -1, 0, ""},
        {1, 0, 0, 0, 1, ""},
        {1, 1, 1, 0, 0, "sketch_tangent_at_vertex: full circle has no tangent at end\n"},
        {2, 0, 0, 0, 1, ""},  // the centre (1, 0): counter-clockwise from the start point
        {3, 0, 1, 0, 0, "sketch_tangent_at_vertex: zero-length line segment 3\n"},
        {4, 0, 1, 0, 0, "sketch_tangent_at_vertex: unsupported segment type (magic 0x62657a69)\n"},
        {5, 0, 1, 0, 0, "sketch_tangent_at_vertex: segment[5] is NULL\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seg);
        // Starting from 7 makes a success that fails to write the results show up.
        fastf_t tx = 7, ty = 7;
        EXPECT_EQ(sketch_tangent_at_vertex(rec(s), c.seg, c.vert, &tx, &ty, s->msgs), c.ret);
        EXPECT_EQ(take_msgs(s), c.msg);
        if (c.ret == 0) {
            EXPECT_NEAR(tx, c.tx, 1e-12);
            EXPECT_NEAR(ty, c.ty, 1e-12);
        }
    }
}

TEST_F(SketchCurveEditor, SettingThePlane) {
    Sketch sk;
    sk.vertex(1, 1);
    rt_edit *s = sketch_ctx(sk);
    ASSERT_NE(s, nullptr);
    s->local2base = 10.0;  // the plane is given in base units whatever the local unit
    EXPECT_EQ(edit(s, ECMD_SKETCH_SET_PLANE, {1, 2, 3, 2, 0, 0, 4, 0, 0}), 1);
    EXPECT_EQ(take_msgs(s), "ERROR: ECMD_SKETCH_SET_PLANE: v_vec (B) is parallel to u_vec (A)\n");
    EXPECT_VEC(rec(s)->V, 1, 2, 3);
    EXPECT_VEC(rec(s)->u_vec, 1, 0, 0);
    EXPECT_EQ(edit(s, ECMD_SKETCH_SET_PLANE, {0, 0, 0, 0, 0, 0, 0, 1, 0}), 1);
    EXPECT_EQ(take_msgs(s), "ERROR: ECMD_SKETCH_SET_PLANE: u_vec (A) has zero length\n");
    // A is scaled to unit length. B loses its part along A, so (1,1,1) becomes (1,1,0), and is
    // then scaled to unit length too, giving 1/sqrt(2) twice.
    EXPECT_EQ(edit(s, ECMD_SKETCH_SET_PLANE, {5, 5, 5, 0, 0, 3, 1, 1, 1}), 0);
    EXPECT_VEC(rec(s)->V, 5, 5, 5);
    EXPECT_VEC(rec(s)->u_vec, 0, 0, 1);
    EXPECT_VEC(rec(s)->v_vec, M_SQRT1_2, M_SQRT1_2, 0);
    // Vertices are stored in the plane's own two coordinates, so moving the plane does not change
    // them.
    expect_vert(s, 0, 1, 1);
    EXPECT_EQ(edit(s, ECMD_SKETCH_SET_PLANE, {1, 2, 3}), 1);
    EXPECT_EQ(take_msgs(s),
              "ERROR: ECMD_SKETCH_SET_PLANE: 9 parameters required (V[3] A[3] B[3] in base units)\n");
}

}  // namespace
