// arb (create, repair, the older form), rotate_arb_face, move_arb_edge, move_arb_face and
// find_arb_edge: messages, the plate's corners, repairs, and edits in the frame of a path.

#include <tracer/prim/arb8.h>
#include <zv/view.h>

#include "param_fixture.h"

namespace {

// Runs the ARB commands as a user would type them and checks three things after each: the return
// code, the result text and the record read back from the database. Each test starts from its own
// fixture database holding a valid cube, "box", and a sphere, "s", which stands for an object of
// the wrong type. Refusals are shown to be harmless by comparing the stored bytes of the cube
// before and after. Edits are checked corner by corner, so vertex n of a command is index n - 1 of
// pt. Tests that change the database units, the read-only flag or the current view put them back
// themselves.
class ArbCmdTest : public PrimCmdTest {
  protected:
    void SetUp() override {
        PrimCmdTest::SetUp();
        cube("box");
        const point_t o = {0, 0, 0};
        ASSERT_EQ(mk_sph(db_.wdbp(), "s", o, 1.0), 0);
    }
    // The corners lie inside the struct, so the returned copy stays valid after the record is
    // freed. A name that cannot be read gives all-zero corners, which then fail the comparison
    // instead of crashing the test.
    rt_arb_internal arb_of(const char *name) { return stored<rt_arb_internal>(name); }
    // The plate of rot 0, fb 0: the face at x = 0 and its copy at x = -50.8.
    void expect_plate(const char *name) {
        const rt_arb_internal a = arb_of(name);
        const double face[4][3] = {{0, 0, 0}, {0, -508, 0}, {0, -508, 508}, {0, 0, 508}};
        for (int i = 0; i < 4; ++i) {
            // Corner i and corner i + 4 form a pair across the thickness. For i = 2 the pair is
            // (0, -508, 508) and (-50.8, -508, 508).
            expect_vec(a.pt[i], face[i][0], face[i][1], face[i][2]);
            expect_vec(a.pt[i + 4], face[i][0] - 50.8, face[i][1], face[i][2]);
        }
    }
};

TEST_F(ArbCmdTest, CreateWritesThePlate) {
    ASSERT_EQ(run({"arb", "create", "p", "0", "0"}), GED_OK) << result();
    expect_plate("p");
    // The capture starts after the first create, so the text compared below comes from the older
    // form alone. Both forms must end in the same plate.
    geocmd_test::LogCapture log;
    ASSERT_EQ(run({"arb", "q", "0", "0"}), GED_OK) << result();
    EXPECT_EQ(log.text(),
              "WARNING: The 'arb name rot fb' syntax is deprecated and will be removed in a future "
              "release.\n"
              "         Please use 'arb create name rot fb' instead.\n");
    expect_plate("q");
    // Straight up: a plate in the XY plane below the origin, whatever the database units.
    db_.dbip()->dbi_local2base = 25.4;
    // With 25.4 mm to the local unit, a scaled thickness would be 50.8 x 25.4 = 1290.32. The
    // expected -50.8 shows that the plate's size is not multiplied by the unit.
    ASSERT_EQ(run({"arb", "create", "flat", "0", "90"}), GED_OK) << result();
    db_.dbip()->dbi_local2base = 1.0;
    const rt_arb_internal f = arb_of("flat");
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(f.pt[i][2], 0, 1e-9);
        EXPECT_NEAR(f.pt[i + 4][2], -50.8, 1e-9);
    }
    // Only z is compared above, so corners that cross or coincide within a face would go unnoticed
    // there. The validator covers the shape as a whole.
    EXPECT_EQ(rt_arb_validate(nullptr, &f, nullptr, nullptr), 0);
}

TEST_F(ArbCmdTest, ArbUsageAndRefusals) {
    EXPECT_EQ(run({"arb"}), GED_HELP);
    EXPECT_EQ(result(),
              "Usage: arb <subcommand> [args]\nSubcommands: create, repair\nLegacy Usage: arb name "
              "rot fb\n");
    // One word that is no subcommand is also too short for the older form, which needs a name and
    // two angles. This usage text leaves out the legacy line that the bare command prints.
    EXPECT_EQ(run({"arb", "x"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: arb <subcommand> [args]\nSubcommands: create, repair\n");
    EXPECT_EQ(run({"arb", "create"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: create name rot fb");
    EXPECT_EQ(run({"arb", "create", "box", "0", "0"}), GED_ERROR);
    EXPECT_EQ(result(), "box already exists.");
    EXPECT_EQ(run({"arb", "create", "n", "r", "0"}), GED_ERROR);
    EXPECT_EQ(result(), "create: bad rotation angle - r");
    EXPECT_EQ(run({"arb", "create", "n", "0", "f"}), GED_ERROR);
    EXPECT_EQ(result(), "create: bad fallback angle - f");
    // Both bad angles were given with the unused name n. Its absence shows that the angles are
    // parsed before anything is added to the database.
    EXPECT_EQ(db_.lookup("n"), nullptr);
    db_.dbip()->dbi_read_only = 1;
    // The name is free and both angles are valid, so the read-only flag is the one reason left for
    // refusing.
    EXPECT_EQ(run({"arb", "create", "n", "0", "0"}), GED_ERROR);
    EXPECT_EQ(result(), "Sorry, this database is READ-ONLY.");
    db_.dbip()->dbi_read_only = 0;
}

TEST_F(ArbCmdTest, RepairReportsAndWrites) {
    const std::string before = bytes("box");
    EXPECT_EQ(run({"arb", "repair", "box"}), GED_OK);
    EXPECT_EQ(result(), "ARB box is already valid\n");
    // A valid ARB counts as success but is not rewritten, so its bytes stay the same.
    EXPECT_EQ(bytes("box"), before);
    // With an output name the result is written even though the input needs no repair. This also
    // creates the object that the next call must refuse to overwrite.
    EXPECT_EQ(run({"arb", "repair", "-o", "copy", "box"}), GED_OK);
    EXPECT_EQ(result(), "Repair completed successfully and written to copy\n");
    EXPECT_EQ(bytes("copy").empty(), false);
    EXPECT_EQ(run({"arb", "repair", "-o", "copy", "box"}), GED_ERROR);
    EXPECT_EQ(result(), "Object copy already exists!\n");
    EXPECT_EQ(run({"arb", "repair", "-o", "c2", "box", "copy"}), GED_ERROR);
    EXPECT_EQ(result(),
              "When specifying an output object name, only one input at a time may be processed.");
    EXPECT_EQ(run({"arb", "repair", "s"}), GED_ERROR);
    EXPECT_EQ(result(), "Object s is not an ARB.\n");
    EXPECT_EQ(run({"arb", "repair"}), GED_HELP);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. The option table after the heading is not compared word for word; the next check only
    // looks for one description in it.
    EXPECT_EQ(result().rfind("Usage: arb repair [options] input_arb\n\nAttempts to repair and "
                             "canonicalize an ARB.\n\n"
                             "Options:\n",
                             0),
              0u);
    EXPECT_NE(result().find("Output object name"), std::string::npos);
    // A face whose corners are listed out of order is put right and written in place.
    arb("twisted", {{0, 0, 0},
                    {10, 0, 0},
                    {0, 10, 0},
                    {10, 10, 0},
                    {0, 0, 10},
                    {10, 0, 10},
                    {10, 10, 10},
                    {0, 10, 10}});
    EXPECT_EQ(run({"arb", "repair", "twisted"}), GED_OK) << result();
    EXPECT_EQ(result(), "Repair completed successfully and written to twisted\n");
    const rt_arb_internal t = arb_of("twisted");
    // The success message alone would not prove that the corners were written in a usable order,
    // so the stored record is validated too.
    EXPECT_EQ(rt_arb_validate(nullptr, &t, nullptr, nullptr), 0);
}

TEST_F(ArbCmdTest, PathCommandRefusals) {
    // An ARB6: the box with its top edge pinched along x.
    arb("a6", {{0, 0, 0},
               {10, 0, 0},
               {10, 10, 0},
               {0, 10, 0},
               {0, 5, 10},
               {0, 5, 10},
               {10, 5, 10},
               {10, 5, 10}});
    // The expected code is kept per row because the commands differ: for the sphere, move_arb_face
    // and rotate_arb_face return GED_OK with the message, while move_arb_edge returns GED_ERROR.
    // The numbers sit just past each limit: face 6 on the five-faced ARB6, and face 7, edge 13 and
    // vertex 9 on the cube.
    struct Case {
        std::vector<const char *> words;
        int ret;
        const char *text;
    } cases[] = {
        {{"move_arb_face"}, GED_HELP, "Usage: move_arb_face [-r] arb face pt"},
        {{"move_arb_face", "-x", "box", "1", "0 0 0"},
         GED_ERROR,
         "Usage: move_arb_face [-r] arb face pt"},
        {{"move_arb_edge", "box", "1"}, GED_ERROR, "Usage: move_arb_edge [-r] arb edge pt"},
        {{"rotate_arb_face", "box", "1", "1"},
         GED_ERROR,
         "Usage: rotate_arb_face arb face pt rvec"},
        {{"move_arb_face", "a6", "6", "0 0 1"}, GED_ERROR, "bad face - 6"},
        {{"move_arb_face", "box", "x", "0 0 1"}, GED_ERROR, "bad face - x"},
        {{"move_arb_face", "box", "1", "0 1"}, GED_ERROR, "bad point - 0 1"},
        {{"move_arb_face", "top/", "1", "0 0 1"}, GED_ERROR, "illegal input - top/"},
        {{"move_arb_face", "nope", "1", "0 0 1"}, GED_ERROR, "nope not found"},
        {{"move_arb_face", "s", "1", "0 0 1"}, GED_OK, "Object not an ARB"},
        {{"rotate_arb_face", "s", "1", "1", "0 0 1"}, GED_OK, "Object not an ARB"},
        {{"move_arb_edge", "s", "1", "0 0 1"}, GED_ERROR, "Object not an ARB"},
        {{"move_arb_edge", "box", "13", "0 0 1"}, GED_ERROR, "bad edge - 13"},
        {{"move_arb_edge", "box", "e", "0 0 1"}, GED_ERROR, "bad edge - e"},
        {{"rotate_arb_face", "box", "7", "1", "0 0 1"}, GED_ERROR, "bad face - 7"},
        {{"rotate_arb_face", "box", "1", "x", "0 0 1"}, GED_ERROR, "bad vertex index - x"},
        {{"rotate_arb_face", "box", "1", "9", "0 0 1"}, GED_ERROR, "bad vertex - 9"},
        {{"rotate_arb_face", "box", "1", "1", "0 0"}, GED_ERROR, "bad point - 0 0"},
    };
    const std::string before = bytes("box");
    for (const Case &c : cases) {
        EXPECT_EQ(run(c.words), c.ret) << c.text;
        EXPECT_EQ(result(), c.text);
    }
    // One comparison after the loop is enough, since a write to the cube by an earlier row would
    // still show here.
    EXPECT_EQ(bytes("box"), before);
}

TEST_F(ArbCmdTest, MoveFaceInThePathFrame) {
    mat_t up;
    MAT_IDN(up);
    MAT_DELTAS(up, 0, 0, 5);
    db_.comb("top", {{"box", 'u', up}});
    // Through z = 2 in the frame of top is z = -3 in the box's own frame.
    ASSERT_EQ(run({"move_arb_face", "top/box", "1", "0 0 2"}), GED_OK) << result();
    rt_arb_internal a = arb_of("box");
    // Face 1 is the one at z = 0 and moves as a whole. The next loop shows that the opposite face
    // keeps its height.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(a.pt[i][2], -3, 1e-9);
    for (int i = 4; i < 8; ++i) EXPECT_NEAR(a.pt[i][2], 10, 1e-9);
    // Relative to the face's reference vertex (5 for the top face), in local units.
    db_.dbip()->dbi_local2base = 10;
    // Half a local unit is 0.5 x 10 = 5 mm, so the face at 10 goes to 15. The object is named
    // without a path, so no matrix takes part.
    ASSERT_EQ(run({"move_arb_face", "-r", "box", "2", "0 0 0.5"}), GED_OK) << result();
    db_.dbip()->dbi_local2base = 1;
    a = arb_of("box");
    for (int i = 4; i < 8; ++i) EXPECT_NEAR(a.pt[i][2], 15, 1e-9);
}

TEST_F(ArbCmdTest, MoveEdge) {
    const std::string before = bytes("box");
    ASSERT_EQ(run({"move_arb_edge", "-r", "box", "1", "0 0 0"}), GED_OK) << result();
    rt_arb_internal a = arb_of("box");
    expect_vec(a.pt[0], 0, 0, 0);
    expect_vec(a.pt[1], 10, 0, 0);
    // The edge keeps its direction along x and passes through the given point. Its ends still meet
    // the unmoved faces x = 0 and x = 10, which gives (0, -2, 0) and (10, -2, 0).
    ASSERT_EQ(run({"move_arb_edge", "box", "1", "0 -2 0"}), GED_OK) << result();
    a = arb_of("box");
    expect_vec(a.pt[0], 0, -2, 0);
    expect_vec(a.pt[1], 10, -2, 0);
    expect_vec(a.pt[6], 10, 10, 10);
}

TEST_F(ArbCmdTest, RotateFace) {
    ASSERT_EQ(run({"rotate_arb_face", "box", "1", "1", "10 0 0"}), GED_OK) << result();
    const rt_arb_internal a = arb_of("box");
    expect_vec(a.pt[0], 0, 0, 0);
    expect_vec(a.pt[1], 10, 0, 0);
    // Edge 1-2 lies on the turning axis and stays. Vertex 4 is 10 away from it, so a turn of 10
    // degrees shifts it by 10 x tan 10, about 1.76; the absolute value leaves the direction open.
    EXPECT_GT(std::fabs(a.pt[3][2]), 1);
    // On an ARB4 vertex 4 is the apex, stored as vertex 5: turning face 2 (1 2 4) by nothing
    // about it leaves the corners in place.
    arb("a4", {{0, 0, 0},
               {10, 0, 0},
               {0, 10, 0},
               {0, 10, 0},
               {0, 0, 10},
               {0, 0, 10},
               {0, 0, 10},
               {0, 0, 10}});
    const rt_arb_internal before = arb_of("a4");
    ASSERT_EQ(run({"rotate_arb_face", "a4", "2", "4", "0 0 0"}), GED_OK) << result();
    const rt_arb_internal after = arb_of("a4");
    // Index 3 is left out because it only repeats index 2 in the layout given above. The other
    // indices still cover the four distinct corners.
    for (int i : {0, 1, 2, 4, 5, 6, 7}) {
        SCOPED_TRACE(i);
        expect_vec(after.pt[i], before.pt[i][0], before.pt[i][1], before.pt[i][2], 1e-9);
    }
}

TEST_F(ArbCmdTest, FindEdge) {
    struct zview *view = gedp()->ged_current_view;
    // The pointer is cleared only for this one call and restored before the rest of the test needs
    // it. The check that it is not null must come before its matrix is written below.
    gedp()->ged_current_view = nullptr;
    EXPECT_EQ(run({"find_arb_edge", "box", "0 0 0", "1"}), GED_ERROR);
    EXPECT_EQ(result(), "A view does not exist.");
    gedp()->ged_current_view = view;
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(run({"find_arb_edge", "box", "0 0"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: find_arb_edge arb view_xyz ptol");
    EXPECT_EQ(run({"find_arb_edge", "box", "0 0", "1"}), GED_ERROR);
    EXPECT_EQ(result(), "find_arb_edge: bad view location - 0 0");
    EXPECT_EQ(run({"find_arb_edge", "box", "0 0 0", "p"}), GED_ERROR);
    EXPECT_EQ(result(), "find_arb_edge: bad ptol - p");
    EXPECT_EQ(run({"find_arb_edge", "s", "0 0 0", "1"}), GED_ERROR);
    EXPECT_EQ(result(), "Object is not an ARB");
    // With the model seen straight down, a point just off edge 1 near vertex 1 picks that edge;
    // the top of this solid is shifted so that no other edge lies over it.
    arb("lean", {{0, 0, 0},
                 {10, 0, 0},
                 {10, 10, 0},
                 {0, 10, 0},
                 {0, 5, 10},
                 {10, 5, 10},
                 {10, 15, 10},
                 {0, 15, 10}});
    // An identity matrix makes view and model coordinates the same. The point is then 0.1 from
    // edge 1, inside the tolerance of 1, while the nearest top edge, at y = 5, is 5.1 away. The
    // result reads as edge 1 with vertices 1 and 2.
    MAT_IDN(view->gv_model2view);
    ASSERT_EQ(run({"find_arb_edge", "lean", "3 -0.1 0", "1"}), GED_OK) << result();
    EXPECT_EQ(result(), "1 1 2");
}

}  // namespace
