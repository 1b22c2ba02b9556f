// Sketch text interface: description at both verbosities, get by key, adjust by attribute/value
// pairs with their errors, and the form template.

#include <gtest/gtest.h>

#include "../../../libzu/tests/log_capture.h"
#include "sketch_fixture.h"

using namespace sketch_test;

namespace {

std::string describe(const Sketch &s, int verbose, double mm2local = 1.0) {
    zu_vls v;
    zu_vls_init(&v);
    EXPECT_EQ(rt_sketch_describe(&v, &s.ip, verbose, mm2local), 0);
    return vls_text(&v);
}

// The return code is checked here, so callers compare only the text. For a failing key that text
// is the error message.
std::string get(const Sketch &s, const char *attr, int expect = 0) {
    zu_vls v;
    zu_vls_init(&v);
    EXPECT_EQ(rt_sketch_get(&v, &s.ip, attr), expect);
    return vls_text(&v);
}

// Takes the arguments as alternating names and values, as on a command line. The message is handed
// back only if the caller asks for it.
int adjust(Sketch &s, std::vector<const char *> args, std::string *msg = nullptr) {
    zu_vls v;
    zu_vls_init(&v);
    int ret = rt_sketch_adjust(&v, &s.ip, (int)args.size(), args.data());
    std::string text = vls_text(&v);
    if (msg) *msg = text;
    return ret;
}

TEST(SketchText, DescribeBriefly) {
    Sketch s;
    s.square();
    EXPECT_EQ(describe(s, 1),
              "2D sketch (SKETCH)\n\tV = (0 0 0),  A = (1 0 0), B = (0 1 0)\n\t4 vertices\n"
              "    use -v (verbose) for all data\n");
    VSET(s.rec()->V, 10, 20, 30);
    // Verbosity 99 still gives the short form; the full listing below asks for 100. The factor 0.1
    // turns the origin (10, 20, 30) into (1, 2, 3) and scales the axes too.
    EXPECT_NE(describe(s, 99, 0.1).find("V = (1 2 3),  A = (0.1 0 0)"), std::string::npos);
}

TEST(SketchText, DescribeEverySegmentKind) {
    Sketch s;
    // The tiny excess in 2.00000001 must vanish in the output. The vertices are printed without
    // the factor 0.5, which applies to the origin, the axes and the radius: 2 becomes 1.
    s.vertex(0, 0).vertex(2.00000001, 0).vertex(1, 1).vertex(0, 1);
    // The first line is reversed, so it is printed from its end to its start. Vertex 9 does not
    // exist; such a segment is described by its vertex numbers, because there are no coordinates
    // to show.
    s.line(0, 1, 1).arc(1, 2, 2, 1, 0, 1).arc(3, 0, -1, 0, 0).bezier({0, 1, 2}).line(0, 9);
    // The last circle names two missing vertices and so falls back to numbers as well, with the
    // centre taken from the end index 8 and the point on it from 7.
    s.nurb(3, 1, {0, 0, 0, 2.5, 2.5, 2.5}, {0, 2, 3}, {1, 2, 1}).arc(7, 8, -1, 0, 0);
    EXPECT_EQ(describe(s, 100, 0.5),
              "2D sketch (SKETCH)\n\tV = (0 0 0),  A = (0.5 0 0), B = (0 0.5 0)\n\t4 vertices\n"
              "\tVertices:\n\t 0-(0 0) 1-(2 0) 2-(1 1)\n\t 3-(0 1)\n"
              "\n\tCurve:\n"
              "\t\tLine segment (2 0) <-> (0 0)\n"
              "\t\tCircular Arc:\n\t\t\tstart: (2, 0)\n\t\t\tend: (1, 1)\n\t\t\tradius: 1\n"
              "\t\t\tcurve is counter-clock-wise\n"
              "\t\t\tcenter of curvature is left of the line from start point to end point\n"
              "\t\t\tarc is reversed\n"
              "\t\tFull Circle:\n\t\t\tcenter: (0 0)\n\t\t\tpoint on circle: (0 1)\n"
              "\t\tBezier segment:\n\t\t\tdegree = 2\n\t\t\tstarts at (0 0)\n\t\t\tends at (1 1)\n"
              "\t\tLine segment from vertex #0 to #9\n"
              "\t\tNURB Curve:\n\t\t\tCurve is rational\n"
              "\t\t\torder = 3, number of control points = 3\n"
              "\t\t\tstarts at (0 0)\n\t\t\tends at (0 1)\n\t\t\tknot values are 0 to 2.5\n"
              "\t\tFull Circle:\n\t\tcenter at vertex #8\n\t\tpoint on circle at vertex #7\n");
}

TEST(SketchText, GetByKey) {
    Sketch s;
    s.vertex(0, 0).vertex(1, 0.5).line(0, 1);
    VSET(s.rec()->V, 1, 2, 3);
    // Lists begin with a space, which is part of the expected text. A null key returns the whole
    // sketch behind its type name.
    EXPECT_EQ(get(s, "SL"), " SL { { line S 0 E 1 } }");
    EXPECT_EQ(get(s, nullptr),
              "sketch V {1 2 3} A {1 0 0} B {0 1 0} VL { {0 0} {1 0.5} } SL { { line S 0 E 1 } }");
    EXPECT_EQ(get(s, "V"), "1 2 3");
    EXPECT_EQ(get(s, "B"), "0 1 0");
    EXPECT_EQ(get(s, "VL"), " {0 0} {1 0.5}");
    // A number after V picks a vertex counted from 0, so V1 is the second one. With two vertices
    // V2 is already out of range.
    EXPECT_EQ(get(s, "V1"), "1 0.5");
    EXPECT_EQ(get(s, "V2", 1), "ERROR: Illegal vertex number\n");
    EXPECT_EQ(get(s, "X", 1), "ERROR: Unknown attribute, choices are V, A, B, VL, SL, or V#\n");

    Sketch all;
    all.vertex(0, 0).vertex(1, 0).vertex(1, 1).arc(0, 1, 0.75, 1, 0).bezier({0, 1, 2});
    // Only the curve with T 1 has a W list; the one with T 0 leaves it out entirely.
    all.nurb(2, 1, {0, 0, 1, 1}, {0, 2}, {1, 0.5}).nurb(2, 0, {0, 0, 1, 1}, {0, 2});
    EXPECT_EQ(get(all, "SL"),
              " SL { { carc S 0 E 1 R 0.75 L 1 O 0 } { bezier D 2 P { 0 1 2 } }"
              " { nurb O 2 T 1 K { 0 0 1 1} P { 0 2} W { 1 0.5} }"
              " { nurb O 2 T 0 K { 0 0 1 1} P { 0 2} } }");
}

TEST(SketchText, AdjustSetsPlacementVerticesAndSegments) {
    Sketch s;
    s.square();
    // Extra numbers after the third are ignored for V. VL replaces the whole list, so the square's
    // four vertices become three.
    EXPECT_EQ(adjust(s, {"V", "1 2 3 4", "A", "0 2 0", "VL", "{0 0} {1 0} {1 1}"}), 0);
    EXPECT_EQ(s.rec()->V[2], 3.0);
    EXPECT_EQ(s.rec()->u_vec[1], 2.0);
    ASSERT_EQ(s.rec()->vert_count, 3u);
    EXPECT_EQ(s.rec()->verts[2][1], 1.0);
    EXPECT_EQ(adjust(s, {"V2", "5 6"}), 0);
    EXPECT_EQ(s.rec()->verts[2][0], 5.0);

    // SL replaces the entire curve. The text has no place for reverse flags, so the new segments
    // all start with 0.
    EXPECT_EQ(adjust(s, {"SL", "{line S 0 E 1} {carc S 1 E 0 R 5 L 1 O 0}"}), 0);
    ASSERT_EQ(s.curve().count, 2u);
    EXPECT_EQ(s.curve().reverse[0], 0);
    EXPECT_EQ(s.curve().reverse[1], 0);
    auto *a = (carc_seg *)s.curve().segment[1];
    EXPECT_EQ(a->radius, 5.0);
    EXPECT_EQ(a->center_is_left, 1);
    EXPECT_EQ(a->start, 1);

    // The knots match, 2 control points + order 2 = 4, and a Bezier of degree 1 has two points.
    // The weights are read back to show that they were stored.
    EXPECT_EQ(adjust(s, {"SL", "{nurb O 2 T 1 K {0 0 1 1} P {0 1} W {1 2}} {bezier D 1 P {0 2}}"}),
              0);
    ASSERT_EQ(s.curve().count, 2u);
    EXPECT_EQ(((nurb_seg *)s.curve().segment[0])->weights[1], 2.0);
    // A single empty element means no segments, and the curve is emptied rather than the call
    // refused.
    EXPECT_EQ(adjust(s, {"SL", "{}"}), 0);
    EXPECT_EQ(s.curve().count, 0u);
    EXPECT_EQ(s.curve().segment, nullptr);
}

TEST(SketchText, AdjustErrorsKeepTheCurve) {
    // For a Bezier the degree has to come before the points, so the first case fails although 2 +
    // 1 = 3. Degree -1 fails too, even though it would match zero points. Order 4 with 7 knots
    // adds up but exceeds the 3 control points. A valid line before an unknown type is dropped
    // with it.
    struct Case {
        std::vector<const char *> args;
        int ret;
        const char *msg;
    } cases[] = {
        {{"SL", "{bezier P {0 1 2} D 2}"},
         1,
         "ERROR: degree and number of control points disagree for a Bezier segment\n"},
        {{"SL", "{bezier D 2 P {0 1 2} D 5}"},
         1,
         "ERROR: degree and number of control points disagree for a Bezier segment\n"},
        {{"SL", "{bezier D -1 P {}}"},
         1,
         "ERROR: degree and number of control points disagree for a Bezier segment\n"},
        {{"SL", "{nurb O 3 T 0 K {0 0 0 1 1} P {0 1 2}}"},
         1,
         "ERROR: order, knots, control points and weights disagree for a NURB segment\n"},
        {{"SL", "{nurb O 4 T 0 K {0 0 0 0 1 1 1} P {0 1 2}}"},
         1,
         "ERROR: order, knots, control points and weights disagree for a NURB segment\n"},
        {{"SL", "{nurb O 2 T 1 K {0 0 1 1} P {0 1} W {1}}"},
         1,
         "ERROR: order, knots, control points and weights disagree for a NURB segment\n"},
        {{"SL", "{line S 0 E 1} {spline S 0}"}, 1, "ERROR: Unrecognized segment type: spline\n"},
        {{"SL", "{line S 0 E 1"}, -1, ""},
        {{"V", "1 2"}, 1, "ERROR: Incorrect number of coordinates for vertex\n"},
        {{"V4", "1 2"}, 1, "ERROR: Illegal vertex number\n"},
        {{"V0", "1"}, 1, "ERROR: Incorrect number of coordinates for vertex\n"},
        {{"VL", "0 0 1"}, 1, "ERROR: Incorrect number of coordinates for vertices\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[1]);
        Sketch s;
        s.square();
        // The same pointer afterwards shows that the old curve was left in place, not freed and
        // rebuilt. New segments may take over only once the whole list has been read.
        void *first = s.curve().segment[0];
        std::string msg;
        EXPECT_EQ(adjust(s, c.args, &msg), c.ret);
        EXPECT_EQ(msg, c.msg);
        EXPECT_EQ(s.curve().count, 4u);
        EXPECT_EQ(s.curve().segment[0], first);
        EXPECT_EQ(s.rec()->vert_count, 4u);
    }
    // Unknown attributes and a lone trailing word are ignored.
    Sketch s;
    s.square();
    // Q is skipped together with its value, and V has no value to go with it, so the call still
    // succeeds.
    EXPECT_EQ(adjust(s, {"Q", "1", "V"}), 0);
}

TEST(SketchText, FormAndParams) {
    zu_vls v;
    zu_vls_init(&v);
    EXPECT_EQ(rt_sketch_form(&v, &OBJ[ID_SKETCH]), 0);
    EXPECT_EQ(vls_text(&v),
              "V {%f %f %f} A {%f %f %f} B {%f %f %f} VL {{%f %f} {%f %f} ...} SL {{segment_data} "
              "{segment_data}}");
    Sketch s;
    // The call succeeds with a null first argument and an empty sketch.
    EXPECT_EQ(rt_sketch_params(nullptr, &s.ip), 0);
}

}  // namespace
