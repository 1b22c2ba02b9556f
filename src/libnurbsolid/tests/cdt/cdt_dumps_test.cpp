// Debug dumps: plot3 drawings of triangles, polygons and point markers, and the reproducer text.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "cdt/cdt_fixtures.h"

namespace {

using cdt_test::plot3_commands;
using cdt_test::slurp;
using Commands = std::vector<std::string>;

// Colour commands are compared by kind only where the colour is random.
Commands kinds(const Commands &cmds) {
    Commands out;
    // A colour keeps its values only when it is pure green or pure red. A line such as C(12,200,7)
    // shrinks to a bare C, so a random colour cannot make a comparison fail, while O and Q pass
    // through unchanged.
    for (const std::string &c : cmds)
        out.push_back(c.substr(0, 1) == "C" && c != "C(0,255,0)" && c != "C(255,0,0)" ? "C" : c);
    return out;
}

// ScratchDir makes its directory the working directory, so the bare file name given to tri_plot
// and the full name built by dir.path mean the same file.
TEST(CdtDumps, TrianglePlot) {
    cdt_test::ScratchDir dir;
    FaceMesh m;
    ON_3dPoint a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    m.add_point(&a);
    m.add_point(&b);
    m.add_point(&c);
    tri_plot(m, MeshTriangle(0, 1, 2), "tri.plot3");
    EXPECT_EQ(kinds(plot3_commands(slurp(dir.path("tri.plot3")))),
              (Commands{"C", "O", "Q", "Q", "Q", "Q", "C"}));
}

TEST(CdtDumps, PolygonPlots) {
    cdt_test::ScratchDir dir;
    LoopPolygon poly;
    // The integer arithmetic walks the unit square in order: i = 0, 1, 2, 3 gives (0,0), (1,0),
    // (1,1), (0,1).
    for (int i = 0; i < 4; i++) poly.add_point(i, i % 3 ? 1 : 0, i / 2);
    for (int i = 0; i < 4; i++) poly.add_edge(i, (i + 1) % 4);

    // No interior or flagged point is set yet, but the green and red colour commands are still
    // expected, with nothing drawn after them.
    plot_2d(poly, "loop.plot3");
    EXPECT_EQ(kinds(plot3_commands(slurp(dir.path("loop.plot3")))),
              (Commands{"C", "O", "Q", "Q", "Q", "Q", "Q", "C(0,255,0)", "C(255,0,0)"}));

    // One interior and one flagged point: a move and eight draws each
    poly.interior_points.insert(0);
    poly.flagged_points.insert(2);
    poly.projection_plane = ON_Plane::World_yz;
    plot_3d(poly, "loop3d.plot3");
    // Interior points are drawn after the green command and flagged points after the red one, so
    // the order of the two groups matters here.
    Commands expect = {"C", "O", "Q", "Q", "Q", "Q", "Q", "C(0,255,0)", "O"};
    for (int i = 0; i < 8; i++) expect.push_back("Q");
    expect.push_back("C(255,0,0)");
    expect.push_back("O");
    for (int i = 0; i < 8; i++) expect.push_back("Q");
    EXPECT_EQ(kinds(plot3_commands(slurp(dir.path("loop3d.plot3")))), expect);
}

TEST(CdtDumps, PointCross) {
    cdt_test::ScratchDir dir;
    FILE *fp = cdt_debug_fopen("cross.plot3");
    ASSERT_NE(fp, nullptr);
    plot_point_cross(fp, ON_3dPoint(1, 2, 3), 0.5);
    fclose(fp);
    Commands expect = {"O"};
    for (int i = 0; i < 12; i++) expect.push_back("Q");
    EXPECT_EQ(plot3_commands(slurp(dir.path("cross.plot3"))), expect);
}

TEST(CdtDumps, DebugFilesRefuseSymbolicLinksAndTruncate) {
    cdt_test::ScratchDir dir;
    cdt_test::write_file(dir.path("victim"), "keep me");
    // The link is created by a relative name, which works only because the scratch directory is
    // current. Its target is an absolute path.
    ASSERT_EQ(symlink(dir.path("victim").c_str(), "link.plot3"), 0);
    EXPECT_EQ(cdt_debug_fopen("link.plot3"), nullptr);
    FaceMesh m;
    // An empty mesh is enough, because the point is only whether serialize would write through the
    // link and destroy the victim's text.
    m.serialize("link.plot3");
    EXPECT_EQ(slurp(dir.path("victim")), "keep me");

    // The old file starts with 1000 bytes, so opening it without truncation would leave text
    // behind and the comparison with an empty string would fail.
    cdt_test::write_file(dir.path("old.plot3"), std::string(1000, 'x'));
    FILE *fp = cdt_debug_fopen("old.plot3");
    ASSERT_NE(fp, nullptr);
    fclose(fp);
    EXPECT_EQ(slurp(dir.path("old.plot3")), "");
    struct stat st;
    ASSERT_EQ(stat(dir.path("old.plot3").c_str(), &st), 0);
}

TEST(CdtDumps, ReproducerOfFourPointPolygon) {
    cdt_test::ScratchDir dir;
    LoopPolygon poly;
    const double uv[4][2] = {{0, 0}, {1.5, 0}, {1.5, 1}, {0, 1}};
    for (int i = 0; i < 4; i++) poly.add_point(i, uv[i][0], uv[i][1]);
    for (int i = 0; i < 4; i++) poly.add_edge(i, (i + 1) % 4);
    // Point 1 is already a corner of the polygon. The expectations below want it left out of the
    // Steiner array and gone from interior_points, so the call changes the polygon it is given.
    poly.interior_points.insert(1);
    cdt_reproducer(poly, "repro.c");
    const std::string text = slurp(dir.path("repro.c"));
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(text.rfind("#include <stdio.h>\n#include \"zu/malloc.h\"\n#include "
                         "\"zg/polygon.h\"\nint main() {\n",
                         0),
              0u);
    // Five entries are requested for four points, one more than the point count.
    EXPECT_NE(text.find("zu_calloc(5, sizeof(point2d_t), \"2D points array\");\n"),
              std::string::npos);
    EXPECT_NE(text.find("pnts_2d[1][X] = 1.5;\npnts_2d[1][Y] = 0;\n"), std::string::npos);
    EXPECT_NE(text.find("(int *)zu_calloc(5, sizeof(int), \"polygon points\");\n"),
              std::string::npos);
    // Index 4 is the fifth entry of the outline, one past the four distinct corners, so the
    // written polygon has a closing entry.
    EXPECT_NE(text.find("opoly[4] = "), std::string::npos);
    EXPECT_EQ(text.find("steiner = (int *)"), std::string::npos);
    EXPECT_NE(text.find("NULL, NULL, opoly, 4, NULL, NULL, 0,\n"), std::string::npos);
    EXPECT_NE(text.find("             steiner, 0, pnts_2d, 4, TRI_CONSTRAINED_DELAUNAY);\n"),
              std::string::npos);
    EXPECT_TRUE(poly.interior_points.empty());
    EXPECT_NE(text.find("return !result;\n};\n"), std::string::npos);

    testing::internal::CaptureStderr();
    // The scratch directory is fresh, so this path has no parent directory and the open must fail.
    // The message has to repeat the name as given.
    cdt_reproducer(poly, "no/such/dir/repro.c");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Could not open file no/such/dir/repro.c for writing\n");
}

}  // namespace
