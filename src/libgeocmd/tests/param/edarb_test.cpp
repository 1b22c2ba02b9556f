// edarb: the subcommand table, edge directions, face extrusion, facedef's prompts and methods,
// mirrored faces and renumbered vertices.

#include "ged_private.h"
#include "param_fixture.h"

namespace {

// Drives the edarb subcommands on a cube, "box", and on an ARB5, "a5", and checks return codes,
// messages and stored corners. Usage errors and refusals come first, followed by the prompts that
// facedef gives for incomplete input. The last tests carry out real edits and read the object back
// after each one. Within those tests the edits build on each other, so the expected numbers depend
// on the order of the calls.
class EdarbTest : public PrimCmdTest {
  protected:
    void SetUp() override {
        PrimCmdTest::SetUp();
        cube("box");
        // Vertices 5-8 all at the apex: an ARB5.
        arb("a5", {{0, 0, 0},
                   {10, 0, 0},
                   {10, 10, 0},
                   {0, 10, 0},
                   {5, 5, 10},
                   {5, 5, 10},
                   {5, 5, 10},
                   {5, 5, 10}});
    }
    // Reads the cube afresh from the database on each call, so a copy taken before a command does
    // not follow later edits.
    rt_arb_internal box() { return stored<rt_arb_internal>("box"); }
};

TEST_F(EdarbTest, UsageAndUnknownSubcommand) {
    EXPECT_EQ(run({"edarb"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: edarb edgedir|extrude|mirror|permute arb [args]");
    geocmd_test::LogCapture log;
    // The table's entry is mirface, so mirror falls through as unknown. The list of accepted words
    // goes to the log and the usage line to the result, which is why both are checked.
    EXPECT_EQ(run({"edarb", "mirror", "box", "1234", "x"}), GED_ERROR);
    EXPECT_EQ(
        log.text(),
        "unknown command: mirror; must be one of:  edgedir extrude facedef mirface permute\n");
    EXPECT_EQ(result(), "Usage: edarb edgedir|extrude|mirror|permute arb [args]");
    // A missing argument gives GED_ERROR, while the bare subcommand below gives GED_HELP; each
    // prints the usage of its own subcommand.
    EXPECT_EQ(run({"edarb", "permute", "box"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: edarb permute arb tuple");
    EXPECT_EQ(run({"edarb", "extrude"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: edarb extrude arb face distance");
    EXPECT_EQ(run({"edarb", "facedef", "box"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: edarb facedef arb face [a|b|c|d parameters]");
}

TEST_F(EdarbTest, RefusalsLeaveTheObject) {
    const point_t o = {0, 0, 0};
    ASSERT_EQ(mk_sph(db_.wdbp(), "s", o, 1.0), 0);
    // A face is recognised by the product of its digits: 1239 gives 1 x 2 x 3 x 9 = 54, which
    // matches no face, and 0 leaves the product at 1. The slope 0 0 0 has no direction, and the
    // three points in the last row lie on one line, so they fix no plane.
    struct Case {
        std::vector<const char *> words;
        const char *text;
    } cases[] = {
        {{"edarb", "permute", "nope", "1234"}, "Unable to find nope in the database."},
        {{"edarb", "permute", "s", "1234"}, "edarb permute: solid type must be ARB\n"},
        {{"edarb", "edgedir", "box", "x", "0", "0"}, "bad edge - x"},
        {{"edarb", "edgedir", "box", "13", "0", "0"}, "bad edge - 13"},
        {{"edarb", "edgedir", "box", "1", "0", "0", "0"}, "edarb edgedir: BAD slope\n"},
        {{"edarb", "extrude", "a5", "1234", "1"}, "ARB5: extrusion of faces not allowed\n"},
        {{"edarb", "facedef", "a5", "1234"}, "ARB5: extrusion of faces not allowed\n"},
        {{"edarb", "facedef", "box", "1239"}, "bad face (product=54)\n"},
        {{"edarb", "facedef", "box", "0"}, "bad face (product=1)\n"},
        {{"edarb", "facedef", "box", "1234", "x"}, "facedef: x is not an option\n"},
        {{"edarb", "facedef", "box", "1234", "c", "0", "-80", "v9"}, "facedef: bad vertex - v9\n"},
        {{"edarb", "facedef", "box", "1234", "b", "0", "0", "0", "1", "1", "1", "2", "2", "2"},
         "facedef: not a plane\n"},
    };
    const std::string before = bytes("box");
    for (const Case &c : cases) {
        EXPECT_EQ(run(c.words), GED_ERROR) << c.text;
        EXPECT_EQ(result(), c.text);
    }
    EXPECT_EQ(bytes("box"), before);
}

TEST_F(EdarbTest, NeedsADrawable) {
    ged_drawable *keep = gedp()->i->ged_gdp;
    // The checks that follow are EXPECTs, which carry on after a failure, so the pointer is put
    // back before the context is torn down.
    gedp()->i->ged_gdp = nullptr;
    EXPECT_EQ(run({"edarb", "permute", "box", "1234"}), GED_ERROR);
    EXPECT_EQ(result(), "A drawable does not exist.");
    gedp()->i->ged_gdp = keep;
}

TEST_F(EdarbTest, FacedefPromptsUntilComplete) {
    // Nothing is remembered between calls: each row repeats the whole command with the values so
    // far. The prompt asks only for what is missing; after b 1 2 3 4, point 1 is complete and 4 is
    // the X of point 2, so Y and Z are requested.
    struct Case {
        std::vector<const char *> words;
        const char *prompt;
    } cases[] = {
        {{"edarb", "facedef", "box", "1234"},
         "\ta   planar equation\n\tb   3 points\n\tc   rot, fb angles + fixed pt\n"
         "\td   same plane thru fixed pt\n\tq   quit\nEnter form of new face definition: "},
        {{"edarb", "facedef", "box", "1234", "a", "0", "0"}, "Enter C, D of plane equation: "},
        {{"edarb", "facedef", "box", "1234", "b"}, "Enter X, Y, Z of point 1: "},
        {{"edarb", "facedef", "box", "1234", "b", "1", "2", "3"}, "Enter X, Y, Z of point 2: "},
        {{"edarb", "facedef", "box", "1234", "b", "1", "2", "3", "4"}, "Enter Y, Z of point 2: "},
        {{"edarb", "facedef", "box", "1234", "c", "0", "0"},
         "Enter fixed vertex(v#) or point(X Y Z): "},
        {{"edarb", "facedef", "box", "1234", "c", "0", "0", "1"}, "Enter Y, Z of point: "},
        {{"edarb", "facedef", "box", "1234", "d", "1", "2"}, "Enter Z of fixed point: "},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run(c.words), GED_MORE) << c.prompt;
        EXPECT_EQ(result(), c.prompt);
    }
    EXPECT_EQ(run({"edarb", "facedef", "box", "1234", "q"}), GED_OK);
}

TEST_F(EdarbTest, FacedefMethods) {
    // d: the bottom face (1234, normal along -z) through the point 0 0 -5.
    ASSERT_EQ(run({"edarb", "facedef", "box", "1234", "d", "0", "0", "-5"}), GED_OK) << result();
    rt_arb_internal a = box();
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(a.pt[i][2], -5, 1e-9);
    // Face 5678 selects the top plane (product 1680); a: the plane z = 20, in local units.
    db_.dbip()->dbi_local2base = 2.0;
    // The constant 10 is a length in local units, so it becomes 10 x 2 = 20 mm. The normal (0, 0,
    // 3) only gives the direction; its length 3 does not enter the expected height.
    ASSERT_EQ(run({"edarb", "facedef", "box", "5678", "a", "0", "0", "3", "10"}), GED_OK)
        << result();
    db_.dbip()->dbi_local2base = 1.0;
    a = box();
    for (int i = 4; i < 8; ++i) EXPECT_NEAR(a.pt[i][2], 20, 1e-9);
    // c with a fixed vertex: the bottom face tilts about vertex 3, which stays.
    ASSERT_EQ(run({"edarb", "facedef", "box", "1234", "c", "0", "-80", "v3"}), GED_OK) << result();
    const rt_arb_internal b = box();
    expect_vec(b.pt[2], 10, 10, -5);
    EXPECT_GT(std::fabs(b.pt[0][2] + 5), 1);
    // b: three points of the plane z = -1 make the bottom face.
    ASSERT_EQ(run({"edarb", "facedef", "box", "1234", "b", "0", "0", "-1", "0", "1", "-1", "1", "0",
                   "-1"}),
              GED_OK)
        << result();
    a = box();
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(a.pt[i][2], -1, 1e-9);
}

TEST_F(EdarbTest, EdgeDirection) {
    // Edge 1 of this box runs from vertex 1 at the origin along y to vertex 2.
    arb("ybox", {{0, 0, 0},
                 {0, 10, 0},
                 {10, 10, 0},
                 {10, 0, 0},
                 {0, 0, 10},
                 {0, 10, 10},
                 {10, 10, 10},
                 {10, 0, 10}});
    // Three numbers are a slope. From vertex 1 the edge follows (0.2, 1, 0) until it meets the
    // plane y = 10, which is 10 steps on, at (2, 10, 0).
    ASSERT_EQ(run({"edarb", "edgedir", "ybox", "1", "0.2", "1", "0"}), GED_OK) << result();
    rt_arb_internal a = stored<rt_arb_internal>("ybox");
    expect_vec(a.pt[0], 0, 0, 0);
    expect_vec(a.pt[1], 2, 10, 0);
    // Two numbers are rotation and fallback angles; 90 and 0 point along +y. The edge is scaled to
    // unit length below because only its direction is being checked.
    ASSERT_EQ(run({"edarb", "edgedir", "ybox", "1", "90", "0"}), GED_OK) << result();
    a = stored<rt_arb_internal>("ybox");
    vect_t d;
    VSUB2(d, a.pt[1], a.pt[0]);
    VUNITIZE(d);
    expect_vec(d, 0, 1, 0, 1e-12);
}

TEST_F(EdarbTest, ExtrudeMirrorAndPermute) {
    ASSERT_EQ(run({"edarb", "extrude", "box", "5678", "4"}), GED_OK) << result();
    rt_arb_internal a = box();
    double lo = 1e9, hi = -1e9;
    // The spread over all eight corners gives the height without assuming which of the two faces
    // moved. It goes from 10 to 4.
    for (auto &p : a.pt) lo = std::min(lo, p[2]), hi = std::max(hi, p[2]);
    EXPECT_NEAR(hi - lo, 4, 1e-9);
    ASSERT_EQ(run({"edarb", "mirface", "box", "1234", "z"}), GED_OK) << result();
    a = box();
    // Corners are compared in pairs across the body, so the test need not know at what height the
    // extrusion left face 1234.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(a.pt[i + 4][2], -a.pt[i][2], 1e-9);
    const std::string before = bytes("box");
    EXPECT_EQ(run({"edarb", "permute", "box", "9999"}), GED_ERROR);
    EXPECT_EQ(result(), "Permute failed\n");
    EXPECT_EQ(bytes("box"), before);
    // The new vertex 1 must be the old vertex 2. The copy in a is still current, because the
    // failed permute before it was shown to change no bytes.
    ASSERT_EQ(run({"edarb", "permute", "box", "2341"}), GED_OK) << result();
    const rt_arb_internal p = box();
    expect_vec(p.pt[0], a.pt[1][0], a.pt[1][1], a.pt[1][2]);
}

}  // namespace
