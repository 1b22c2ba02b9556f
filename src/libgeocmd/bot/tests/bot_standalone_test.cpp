// The stand-alone mesh editing commands and their shared preamble.

#include <dirent.h>
#include <unistd.h>

#include <regex>

#include "bot_edit_fixture.h"

namespace {

using bot_test::BotEditTest;

// The tests call the stand-alone commands by their own names and check the return code, the exact
// message and the meshes read back from the database. The first one covers what ten commands
// share: usage when called bare, and refusal on a read-only database, which comes before the
// object names are looked up since "a" and "b" do not exist. The others build a small defect into
// a box, run one command and count faces or vertices in both the result and the untouched input.
// The fuse tests also watch the log and the current directory.
TEST_F(BotEditTest, PreambleUsageAndReadOnly) {
    const struct {
        const char *cmd;
        const char *usage;
    } cases[] = {{"bot_condense", "new_bot old_bot"},
                 {"bot_face_fuse", "new_bot old_bot"},
                 {"bot_vertex_fuse", "new_bot old_bot"},
                 {"bot_face_sort", "triangles_per_piece bot_solid1 [bot_solid2 bot_solid3 ...]"},
                 {"bot_flip", "bot [bot2 bot3 ...]"},
                 {"bot_sync", "bot [bot2 bot3 ...]"},
                 {"bot_split", "bot [bot2 bot3 ...]"},
                 {"bot_merge", "bot_dest bot1_src [botn_src]"},
                 {"bot_smooth", "[-t angle_tolerance] new_bot old_bot"},
                 {"bot_fuse", "[-s|-p] new_bot old_bot"}};
    for (const auto &c : cases) {
        EXPECT_EQ(run({c.cmd}), 2) << c.cmd;
        EXPECT_EQ(out(), std::string("Usage: ") + c.cmd + " " + c.usage) << c.cmd;
    }
    gedp_->dbip->dbi_read_only = 1;
    for (const auto &c : cases) {
        EXPECT_EQ(run({c.cmd, "a", "b"}), 1) << c.cmd;
        EXPECT_EQ(out(), "Sorry, this database is READ-ONLY.") << c.cmd;
    }
    gedp_->dbip->dbi_read_only = 0;
}

TEST_F(BotEditTest, CondenseDropsUnusedVerticesIntoANewObject) {
    bot_test::Mesh m = bot_test::box();
    // Two more vertices, 8 and 9, that no face refers to.
    m.v.insert(m.v.end(), {9, 9, 9, 8, 8, 8});
    put("old", m);
    EXPECT_EQ(run({"bot_condense", "new", "old"}), 0);
    EXPECT_EQ(out(), "bot_condense: 2 dead vertices eliminated\n");
    EXPECT_EQ(get("new")->m.nv(), 8u);
    EXPECT_EQ(get("old")->m.nv(), 10u);
    // An input that is not in the database is reported in the text but still returns 0, while a
    // missing argument returns 1.
    EXPECT_EQ(run({"bot_condense", "x", "missing"}), 0);
    EXPECT_EQ(out(), "Unable to find missing in the database.");
    EXPECT_EQ(run({"bot_condense", "x"}), 1);
}

TEST_F(BotEditTest, VertexAndFaceFuse) {
    // The box with its first face's vertices duplicated and the face repeated.
    bot_test::Mesh m = bot_test::box();
    // The copies repeat vertices 0, 2 and 1 in the corner order of face 0, and the added face 12
    // uses them as 8, 9, 10.
    m.v.insert(m.v.end(), {0, 0, 0, 1, 1, 0, 1, 0, 0});
    m.f.insert(m.f.end(), {8, 9, 10});
    put("dup", m);
    EXPECT_EQ(run({"bot_vertex_fuse", "fused", "dup"}), 0);
    EXPECT_EQ(out(), "Fused 3 vertices\n");
    EXPECT_EQ(get("fused")->m.nv(), 8u);
    // Vertex fusing has to run first. Before it, faces 0 and 12 have no index in common; after it
    // both read 0, 2, 1 and one can be dropped, taking 13 faces to 12.
    EXPECT_EQ(run({"bot_face_fuse", "fewer", "fused"}), 0);
    EXPECT_EQ(out(), "");
    EXPECT_EQ(get("fewer")->m.nf(), 12u);
    EXPECT_EQ(get("dup")->m.nf(), 13u);
}

TEST_F(BotEditTest, MergeSumsMeshesAndSkipsOtherObjects) {
    put("a", bot_test::box());
    put("b", bot_test::tetra());
    EXPECT_EQ(run({"bot_merge", "dest", "a", "b"}), 0) << out();
    // Faces and vertices simply add up: 12 + 4 and 8 + 4. Corners that coincide, such as the
    // origin of both meshes, stay separate.
    EXPECT_EQ(get("dest")->m.nf(), 16u);
    EXPECT_EQ(get("dest")->m.nv(), 12u);
    // A combination exists in the database but is not a mesh. It is skipped, and as no mesh
    // remains the command fails without creating the destination.
    ASSERT_EQ(run({"comb", "c", "u", "a"}), 0) << out();
    EXPECT_EQ(run({"bot_merge", "dest2", "c"}), 1);
    EXPECT_EQ(out(), "bot_merge: c is not a BOT solid!  Skipping.\nbot_merge: No BOT solids given.\n");
    EXPECT_FALSE(exists("dest2"));
    EXPECT_EQ(run({"bot_merge", "dest3"}), 1);
    EXPECT_EQ(out(), "bot_merge: No BOT solids given.\n");
}

TEST_F(BotEditTest, FaceSortRefusesBadCounts) {
    put("m", bot_test::box());
    // A piece size of 0 is rejected before the mesh is touched.
    EXPECT_EQ(run({"bot_face_sort", "0", "m"}), 1);
    EXPECT_EQ(out(), "Illegal value for triangle per piece (0)\nUsage: bot_face_sort "
                     "triangles_per_piece bot_solid1 [bot_solid2 bot_solid3 ...]");
    EXPECT_EQ(run({"bot_face_sort", "4"}), 1);
    ASSERT_EQ(run({"comb", "c", "u", "m"}), 0);
    geocmd_test::LogCapture log;
    // Here the combination is skipped with a message and the command still succeeds for the mesh
    // beside it.
    EXPECT_EQ(run({"bot_face_sort", "4", "m", "c"}), 0);
    EXPECT_EQ(out(), "c is not a BOT primitive, skipped\n");
    EXPECT_NE(log.text().find("processing m (12 triangles)\n"), std::string::npos);
    // Sorting reorders faces and must not lose one.
    EXPECT_EQ(get("m")->m.nf(), 12u);
}

TEST_F(BotEditTest, FlipAndSyncTakeTheLastPathComponent) {
    put("mesh", bot_test::box());
    // Neither "a" nor "b" exists, so success depends on the last component alone. The missing name
    // is reported and the loop goes on to the mesh.
    EXPECT_EQ(run({"bot_flip", "missing", "a/b/mesh"}), 0);
    EXPECT_EQ(out(), "bot_flip: db_lookup(missing) error\n");
    // Confirms through another command that the flip was written to the database.
    EXPECT_EQ(run({"bot", "flip", "-t", "mesh"}), 0);
    EXPECT_EQ(out(), "BoT is inside out");
    bot_test::Mesh m = bot_test::box();
    // Turns face 1 from 0, 3, 2 into 0, 2, 3, so its winding disagrees with its neighbours.
    std::swap(m.f[4], m.f[5]);
    put("r", m);
    EXPECT_EQ(run({"bot_sync", "r"}), 0) << out();
    // A second sync finding nothing to flip shows that the first one repaired the winding and
    // stored it.
    EXPECT_EQ(run({"bot", "sync", "r"}), 0);
    EXPECT_EQ(out(), "Performed 0 face flipping operations");
}

TEST_F(BotEditTest, SplitNamesPartsWithMakeName) {
    put("mesh", bot_test::two_of(bot_test::box(), 5, 0, 0));
    EXPECT_EQ(run({"bot_split", "mesh"}), 0);
    // The match results point into this string, so it must be a named variable that outlives them.
    const std::string text = out();
    std::smatch m;
    // The result is a Tcl list of two elements: the mesh with its part names, then the errors,
    // which are empty here. For the unknown name further down, the first is empty and the second
    // holds the message.
    ASSERT_TRUE(std::regex_match(text, m, std::regex(R"(\{mesh \{(\S+) (\S+) \}\}  \{\})")))
        << text;
    EXPECT_NE(m[1], m[2]);
    EXPECT_EQ(get(m[1].str().c_str())->m.nv(), 8u);
    EXPECT_EQ(get(m[2].str().c_str())->m.nv(), 8u);
    EXPECT_EQ(run({"bot_split", "nothere"}), 0);
    EXPECT_EQ(out(), " {bot_split: db_lookup(nothere) error\n}");
}

TEST_F(BotEditTest, SmoothNormalsOptionsAndNames) {
    put("old", bot_test::box());
    EXPECT_EQ(run({"bot_smooth", "-x", "new", "old"}), 1);
    EXPECT_EQ(out(), "Usage: bot_smooth [-t angle_tolerance] new_bot old_bot");
    EXPECT_EQ(run({"bot_smooth", "-t", "30", "new", "old"}), 0) << out();
    // Reads the object straight from the database, because the check concerns the normals and
    // their flag inside the mesh record.
    struct directory *dp = db_lookup(gedp_->dbip, "new", 0);
    ASSERT_NE(dp, nullptr);
    rt_db_internal in;
    RT_DB_INTERNAL_INIT(&in);
    ASSERT_GE(rt_db_get_internal(&in, dp, gedp_->dbip, nullptr), 0);
    auto *b = static_cast<rt_bot_internal *>(in.idb_ptr);
    EXPECT_TRUE(b->bot_flags & RT_BOT_HAS_SURFACE_NORMALS);
    EXPECT_GT(b->num_normals, 0u);
    // b points into the memory owned by in, so its fields are checked before this call.
    rt_db_free_internal(&in);
    EXPECT_EQ(run({"bot_smooth", "new", "old"}), 1);
    EXPECT_EQ(out(), "new already exists.");
    // An existing output name is refused unless it is the input itself, which is then rewritten in
    // place.
    EXPECT_EQ(run({"bot_smooth", "old", "old"}), 0) << out();
    EXPECT_EQ(run({"bot_smooth", "x", "missing"}), 1);
    EXPECT_EQ(out(), "Unable to find missing in the database.");
}

TEST_F(BotEditTest, FuseOfAClosedMeshHasNoOpenEdgesAndNoPlotFile) {
    put("old", bot_test::box());
    // The plot file goes to the current directory, so the test moves into an empty scratch
    // directory and remembers the way back.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    geocmd_test::ScratchDir here;
    ASSERT_EQ(chdir(here.file("").c_str()), 0);
    geocmd_test::LogCapture log;
    // The return code is kept and checked only after the directory is restored, so the file
    // listing and the change back happen whatever the command returned.
    const int r = run({"bot_fuse", "-p", "new", "old"});
    std::vector<std::string> files;
    if (DIR *d = opendir(".")) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.') files.push_back(e->d_name);
        closedir(d);
    }
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(r, 0) << out();
    // The warning line is logged even when the count is 0.
    EXPECT_NE(log.text().find("bot_fuse: WARNING 0 open edges, new BOT may be invalid!!!\n"),
              std::string::npos)
        << log.text();
    EXPECT_NE(log.text().find("bot_fuse: Created new BOT (new)\n"), std::string::npos);
    EXPECT_TRUE(files.empty());
    EXPECT_EQ(get("new")->m.nf(), 12u);
    EXPECT_EQ(run({"bot_fuse", "-q", "n2", "old"}), 2);
    EXPECT_EQ(out(), "Unknown option: 'q'");
    EXPECT_EQ(run({"bot_fuse", "a"}), 2);
}

TEST_F(BotEditTest, FuseWritesTheOpenEdgesOfAnOpenMesh) {
    bot_test::Mesh m = bot_test::box();
    // Removing one triangle leaves its three sides with a single neighbour each, which gives the 3
    // open edges expected below.
    m.f.resize(m.f.size() - 3);
    put("open", m);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    geocmd_test::ScratchDir here;
    ASSERT_EQ(chdir(here.file("").c_str()), 0);
    geocmd_test::LogCapture log;
    const int r = run({"bot_fuse", "-p", "new", "open"});
    std::vector<std::string> files;
    if (DIR *d = opendir(".")) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.') files.push_back(e->d_name);
        closedir(d);
    }
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(r, 0) << out();
    EXPECT_NE(log.text().find("WARNING 3 open edges"), std::string::npos) << log.text();
    ASSERT_EQ(files.size(), 1u);
    // Only the start of the file name is compared; what follows the object name is left open.
    EXPECT_EQ(files[0].rfind("open_edges.new.", 0), 0u);
    // -s draws the open edges instead.
    log.clear();
    // The log was cleared first, so the text found here must come from this run.
    EXPECT_EQ(run({"bot_fuse", "-s", "shown", "open"}), 0) << out();
    EXPECT_NE(log.text().find("Showing open edges...\n"), std::string::npos) << log.text();
}

}  // namespace
