// Debug output and small utilities: event dumps, TikZ and plot3 drawings, control-vertex nudges.
#include <gtest/gtest.h>
#include <nurbsolid/brep_debug.h>

#include <brepkit/brepkit.h>

#include <cfloat>
#include <cstdio>
#include <string>

#include "ns_fixtures.h"
#include "ns_log_capture.h"

namespace {

// Keeps the low byte of each wide character, so it suits plain ASCII dumps; other characters would
// be mangled. An empty string gives an empty result.
std::string narrow(const ON_wString &w) {
    std::string s;
    for (int i = 0; i < w.Length(); ++i) s += static_cast<char>(w.Array()[i]);
    return s;
}

// Bytes a plot3 writer puts into a temporary file.
template <class F>
long plot_size(F write) {
    // The file starts empty and is written from its beginning, so the position after the flush
    // equals the number of bytes written. Closing it also deletes it.
    FILE *fp = std::tmpfile();
    write(fp);
    std::fflush(fp);
    const long size = std::ftell(fp);
    std::fclose(fp);
    return size;
}

TEST(BrepDebugTest, EventDumps) {
    ON_wString text;
    ON_TextLog log(text);
    // The indent set here must show up as the two leading spaces of the dump, and the count must
    // be back at 1 afterwards: a dump leaves the caller's indent as it found it.
    log.PushIndent();
    ON_SSX_EVENT event;
    event.m_type = static_cast<ON_SSX_EVENT::TYPE>(7);
    DumpSSXEvent(event, log);
    EXPECT_EQ(narrow(text), "  m_type: illegal value\n");
    EXPECT_EQ(log.IndentCount(), 1);

    ON_wString point_text;
    ON_TextLog point_log(point_text);
    event.m_type = ON_SSX_EVENT::ssx_tangent_point;
    event.m_pointA = ON_3dPoint(0.5, 0.25, 0);
    event.m_pointB = ON_3dPoint(1, 2, 0);
    event.m_point3d = ON_3dPoint(3, 4, 5);
    DumpSSXEvent(event, point_log);
    const std::string dumped = narrow(point_text);
    // rfind with position 0 matches at the very start or not at all, so this is a prefix test. The
    // evaluated points that follow are left out of the comparison.
    EXPECT_EQ(dumped.rfind("m_type: ssx_tangent_point\n  SurfaceA(0.5,0.25) = \n  SurfaceB(1,2) = \n    ", 0), 0u) << dumped;
    EXPECT_EQ(point_log.IndentCount(), 0);

    ON_wString curve_text;
    ON_TextLog curve_log(curve_text);
    // The event holds no curves, so the headings appear with nothing beneath them. The points set
    // for the previous dump must not be printed for this type.
    event.m_type = ON_SSX_EVENT::ssx_overlap;
    DumpSSXEvent(event, curve_log);
    EXPECT_EQ(narrow(curve_text), "m_type: ssx_overlap\n  SurfaceA:\n  SurfaceB:\n  3D curves:\n");
}

TEST(BrepDebugTest, TypeWordsAndSmallUtilities) {
    EXPECT_STREQ(ON_ObjectTypeToString(static_cast<ON::object_type>(16)), "brep_object");
    EXPECT_STREQ(ON_ObjectTypeToString(static_cast<ON::object_type>(1073741824)), "extrusion_object");
    EXPECT_STREQ(ON_ObjectTypeToString(static_cast<ON::object_type>(262144)), "unknown");
    EXPECT_STREQ(ON_ObjectTypeToString(static_cast<ON::object_type>(0)), "unknown");

    ON_3dPoint lo, hi;
    // The bounds start inverted, so the first point folded in replaces both. The upper one needs
    // -DBL_MAX, since DBL_MIN is a tiny positive number.
    ON_MinMaxInit(&lo, &hi);
    EXPECT_EQ(lo, ON_3dPoint(DBL_MAX, DBL_MAX, DBL_MAX));
    EXPECT_EQ(hi, ON_3dPoint(-DBL_MAX, -DBL_MAX, -DBL_MAX));

    ON_Plane plane(ON_3dPoint(0, 0, 0.5), ON_3dVector(0, 0, 1));
    struct Case {
        ON_Line line;
        ON_3dPoint hit;
    };
    // The plane is z = 0.5. The second line runs from z = 3 to z = 4 and is hit at parameter -2.5,
    // so lines count as infinite. A line lying in the plane yields -DBL_MAX in each coordinate, a
    // parallel line off the plane DBL_MAX.
    const Case cases[] = {
        {ON_Line(ON_3dPoint(0, 0, -1), ON_3dPoint(0, 0, 1)), {0, 0, 0.5}},
        {ON_Line(ON_3dPoint(1, 2, 3), ON_3dPoint(1, 2, 4)), {1, 2, 0.5}},
        {ON_Line(ON_3dPoint(0, 0, 0.5), ON_3dPoint(1, 0, 0.5)), {-DBL_MAX, -DBL_MAX, -DBL_MAX}},
        {ON_Line(ON_3dPoint(0, 0, 2), ON_3dPoint(1, 0, 2)), {DBL_MAX, DBL_MAX, DBL_MAX}},
    };
    for (Case c : cases) EXPECT_EQ(ON_LinePlaneIntersect(c.line, plane), c.hit);
}

TEST(BrepDebugTest, Plot3Drawings) {
    ON_BoundingBox box(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 2, 3));
    EXPECT_EQ(plot_size([&](FILE *fp) { ON_BoundingBox_Plot(fp, box); }), 500);
    ON_Plane plane(ON_3dPoint(1, 1, 1), ON_3dVector(0, 1, 0));
    const long one = plot_size([&](FILE *fp) { ON_Plane_Plot(fp, plane); });
    // Drawing the same plane twice must give the same number of bytes.
    EXPECT_EQ(one, plot_size([&](FILE *fp) { ON_Plane_Plot(fp, plane); }));
    EXPECT_GT(one, 14 * 25);
}

TEST(BrepDebugTest, TikzOfTheCube) {
    auto cube = ns_test::make_cube();
    ON_String out;
    // Null colour and null prefix select gray and bare vertex names such as V0.
    EXPECT_TRUE(ON_BrepTikz(out, cube.get(), nullptr, nullptr));
    const std::string text = out.Array();
    EXPECT_NE(text.find("\\coordinate (V0) at ("), std::string::npos);
    EXPECT_NE(text.find("\\coordinate (V7) at ("), std::string::npos);
    size_t draws = 0;
    // Each search resumes one character past the last match, so the loop ends once no match is
    // left. The cube's 12 edges must each give one straight draw between named vertices.
    for (size_t at = text.find("\\draw[gray] (V"); at != std::string::npos; at = text.find("\\draw[gray] (V", at + 1)) ++draws;
    EXPECT_EQ(draws, 12u);

    ON_String named;
    auto holed = ns_test::make_holed_square();
    ON_BrepTikz(named, holed.get(), "red", "a");
    // The holed square yields both edge forms: a smooth plot through sampled coordinates and a
    // straight line between prefixed vertex names.
    const std::string t2 = named.Array();
    EXPECT_NE(t2.find("\\coordinate (aV0)"), std::string::npos);
    EXPECT_NE(t2.find("\\draw[red] plot [smooth] coordinates {("), std::string::npos);
    EXPECT_NE(t2.find("\\draw[red] (aV"), std::string::npos);
}

TEST(BrepDebugTest, ControlVertexNudge) {
    ON_Brep brep;
    brep.AddSurface(new ON_PlaneSurface());
    ns_test::LogCapture log;
    // Index 0 exists but holds a plane, not a NURBS surface, which gives -2 without a message. The
    // log text below therefore holds just the line for index 5.
    EXPECT_EQ(brep_translate_scv(&brep, 0, 0, 0, 1, 1, 1), -2);
    EXPECT_EQ(brep_translate_scv(&brep, 5, 0, 0, 1, 1, 1), -1);
    EXPECT_EQ(log.text(), "brep_translate_scv: invalid surface index 5\n");

    auto *ns = new ON_NurbsSurface(3, true, 2, 2, 2, 2);
    // Control vertices are homogeneous: (2i, 2j, 0) with weight 2 is the point (i, j, 0). The
    // nudge by (0, 0, 1) must move the Euclidean point to (1, 1, 1) and keep the weight at 2.
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) ns->SetCV(i, j, ON_4dPoint(2.0 * i, 2.0 * j, 0, 2.0));
    ns->MakeClampedUniformKnotVector(0);
    ns->MakeClampedUniformKnotVector(1);
    // The brep owns the surface from here on; ns stays usable for reading but must not be deleted.
    const int s = brep.AddSurface(ns);
    EXPECT_EQ(brep_translate_scv(&brep, s, 1, 1, 0, 0, 1), 0);
    ON_3dPoint p;
    ns->GetCV(1, 1, p);
    EXPECT_EQ(p, ON_3dPoint(1, 1, 1));
    EXPECT_EQ(ns->Weight(1, 1), 2.0);
    EXPECT_EQ(brep_translate_scv(&brep, s, 2, 0, 0, 0, 1), -3);
}

}  // namespace
