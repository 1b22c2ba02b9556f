// Quality check of B-reps as closed solids.
#include <gtest/gtest.h>
#include <nurbsolid/brep_quality.h>

#include <brepkit/brepkit.h>

#include <string>

#include "ns_fixtures.h"

namespace {

// Runs the check and keeps its text.
struct Checked {
    // The return value of the check; warnings show up in the text but add nothing here.
    int errors;
    std::string text;
};

// Runs the check twice, with a message buffer and with a null one, and expects the same count, so
// each test that goes through here also covers the null buffer.
Checked check(const ON_Brep *brep, const brep_quality_options *options = nullptr) {
    zu_vls msgs;
    zu_vls_init(&msgs);
    const int errors = ON_Brep_Quality_Check(brep, &msgs, options);
    // The text must be copied into the string before zu_vls_free releases the buffer.
    Checked c{errors, zu_vls_addr(&msgs)};
    zu_vls_free(&msgs);
    EXPECT_EQ(ON_Brep_Quality_Check(brep, nullptr, options), errors);
    return c;
}

// A flat rectangle face of the given size on the xy plane with its natural loop.
void add_rectangle(ON_Brep &brep, double x0, double y0, double w, double h) {
    ON_NurbsSurface s(3, false, 2, 2, 2, 2);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) s.SetCV(i, j, ON_3dPoint(x0 + w * i, y0 + h * j, 0));
    s.MakeClampedUniformKnotVector(0);
    s.MakeClampedUniformKnotVector(1);
    // NewFace copies the surface and adds new vertices, edges and trims on each call, so two
    // rectangles in one B-rep share nothing.
    brep.NewFace(s);
}

int top_face(const ON_Brep &brep) {
    for (int i = 0; i < brep.m_F.Count(); ++i) {
        ON_BoundingBox box;
        brep.m_F[i].GetBoundingBox(box);
        // Both ends must equal 1, which rules out faces that only reach up to z = 1. The
        // comparison is exact, so the corners must lie exactly there.
        if (box.m_min.z == 1.0 && box.m_max.z == 1.0) return i;
    }
    return -1;
}

TEST(BrepQualityTest, DefaultsAndNull) {
    brep_quality_options o;
    EXPECT_EQ(ON_Brep_Quality_Defaults(&o), &o);
    EXPECT_EQ(o.vertex_tolerance, 1e-8);
    EXPECT_EQ(o.max_face_aspect_ratio, 100000.0);
    EXPECT_EQ(o.face_pair_samples, 1);
    EXPECT_TRUE(o.check_face_pairs);
    EXPECT_EQ(ON_Brep_Quality_Defaults(nullptr), nullptr);
    const Checked c = check(nullptr);
    EXPECT_EQ(c.errors, 1);
    EXPECT_EQ(c.text, "BREP quality error: null BREP pointer\n");
}

TEST(BrepQualityTest, ClosedCubeAndItsDefects) {
    auto cube = ns_test::make_cube();
    const Checked clean = check(cube.get());
    EXPECT_EQ(clean.errors, 0);
    EXPECT_EQ(clean.text, "");

    auto open = ns_test::make_cube();
    const int top = top_face(*open);
    ASSERT_GE(top, 0);
    // Passing false keeps the four edges around the top, each now with one trim instead of two,
    // which gives the four errors.
    open->DeleteFace(open->m_F[top], false);
    // Compact renumbers what is left, so the expected text has to use edge indices read after it.
    open->Compact();
    const Checked opened = check(open.get());
    EXPECT_EQ(opened.errors, 4);
    std::string expected;
    for (int e = 0; e < open->m_E.Count(); ++e)
        if (open->m_E[e].TrimCount() == 1)
            expected += "BREP quality error: edge " + std::to_string(e) +
                        " has 1 trims; solid BREP quality requires two mated trims\n";
    EXPECT_EQ(opened.text, expected);

    auto doubled = ns_test::make_cube();
    // The cube's own vertices are 0 to 7, so the added one is 8; it lies at distance 0 from vertex
    // 3. Having no edges, it causes no other message.
    doubled->NewVertex(doubled->m_V[3].point, 0.0);
    const Checked dup = check(doubled.get());
    EXPECT_EQ(dup.errors, 1);
    EXPECT_EQ(dup.text, "BREP quality error: vertices 3 and 8 are duplicates or unmerged within 1e-08\n");

    auto turned = ns_test::make_cube();
    ON_BrepEdge &edge = turned->m_E[0];
    ON_BrepTrim *t0 = turned->Trim(edge.m_ti[0]);
    ON_BrepTrim *t1 = turned->Trim(edge.m_ti[1]);
    // Two mated trims of a solid run along their edge in opposite directions; copying the flag
    // makes them agree.
    t1->m_bRev3d = t0->m_bRev3d;
    EXPECT_EQ(check(turned.get()).text, "BREP quality error: edge 0 has adjacent trims with matching 3D orientation\n");
}

TEST(BrepQualityTest, FaceAspectAndPairs) {
    ON_Brep strip;
    // 1000 by 1 gives a ratio of 1000, below the limit of 100000; the needle gives 1000 / 0.001 =
    // 1000000. The zero extent in z does not enter.
    add_rectangle(strip, 0, 0, 1000, 1);
    EXPECT_EQ(check(&strip).text.find("aspect"), std::string::npos);

    ON_Brep needle;
    add_rectangle(needle, 0, 0, 1000, 0.001);
    EXPECT_NE(check(&needle).text.find("BREP quality error: face 0 bounding box aspect ratio 1000000"), std::string::npos);

    // Two separate faces on top of each other.
    ON_Brep twice;
    add_rectangle(twice, 0, 0, 1, 1);
    // Shifted by 0.25, the squares overlap but share no corner, so no duplicate vertices add to
    // the 2 x 4 edge errors.
    add_rectangle(twice, 0.25, 0.25, 1, 1);
    const std::string warning =
        "BREP quality warning: 1 non-adjacent face pairs have overlapping bounding boxes and sampled interior overlap; "
        "possible self-intersection risk\n";
    const Checked both = check(&twice);
    EXPECT_NE(both.text.find(warning), std::string::npos);
    EXPECT_EQ(both.errors, 8);  // every edge has one trim; the warning is not counted
    brep_quality_options o;
    ON_Brep_Quality_Defaults(&o);
    o.check_face_pairs = false;
    EXPECT_EQ(check(&twice, &o).text.find("warning"), std::string::npos);
    // Turns check_face_pairs back on, so that only the sample count of 0 can suppress the warning.
    ON_Brep_Quality_Defaults(&o);
    o.face_pair_samples = 0;
    EXPECT_EQ(check(&twice, &o).text.find("warning"), std::string::npos);
}

TEST(BrepQualityTest, DegenerateEdgesAndTrims) {
    ON_Brep brep;
    add_rectangle(brep, 0, 0, 1, 1);
    // A closed trim curve: start and end meet.
    const int c2 = brep.AddTrimCurve(new ON_LineCurve(ON_2dPoint(0.5, 0.5), ON_2dPoint(0.5, 0.5 + 1e-12)));
    ON_BrepLoop &loop = brep.NewLoop(ON_BrepLoop::inner, brep.m_F[0]);
    ON_BrepVertex &v = brep.NewVertex(ON_3dPoint(0.5, 0.5, 0), 0.0);
    const int c3 = brep.AddEdgeCurve(new ON_LineCurve(ON_3dPoint(0.5, 0.5, 0), ON_3dPoint(0.5, 0.5 + 1e-12, 0)));
    ON_BrepEdge &e = brep.NewEdge(v, v, c3);
    ASSERT_GE(e.m_edge_index, 0);
    const ON_BrepTrim &t = brep.NewTrim(e, false, loop, c2);
    ASSERT_GE(t.m_trim_index, 0);
    const std::string text = check(&brep).text;
    // The edge starts and ends at the same vertex, hence the length 0, although the ends of its
    // curve are about 1e-12 apart.
    EXPECT_NE(text.find("edge " + std::to_string(e.m_edge_index) + " has zero or near-zero endpoint length 0\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("trim " + std::to_string(t.m_trim_index) + " has zero or near-zero 2D length"), std::string::npos)
        << text;
}

}  // namespace
