// mv, mvall (with its mapping file and listing form) and prefix.

#include <fstream>

#include <dbwrite/wdb.h>
#include <tracer/prim/extrude.h>
#include <tracer/prim/sketch.h>
#include <zn/vmath.h>

#include "comb_cmds_fixture.h"

namespace comb_cmds_test {
namespace {

// The fixture adds c1 = (a u c) - a. Naming a twice makes a rename that stops at the first
// matching leaf show up in the tree, and gives listings two entries for one combination.
class Move : public CombCmds {
  protected:
    void SetUp() override {
        CombCmds::SetUp();
        db_.comb("c1", {{"a"}, {"c"}, {"a", '-'}});
    }
};

TEST_F(Move, MvRenamesOnlyTheObject) {
    draw("a");
    draw("c1/a");
    EXPECT_EQ(run({"mv", "a", "x/y"}), GED_ERROR);
    EXPECT_EQ(result(), "x/y: destination name may not contain slashes");
    EXPECT_EQ(run({"mv", "a", "b"}), GED_ERROR);
    EXPECT_EQ(result(), "b: already exists");
    // A missing source returns an error with an empty result, unlike the two refusals of the
    // destination name, which explain themselves.
    EXPECT_EQ(run({"mv", "nope", "z"}), GED_ERROR);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(run({"move", "a", "z"}), GED_OK);
    EXPECT_FALSE(exists("a"));
    EXPECT_TRUE(exists("z"));
    EXPECT_EQ(tree("c1"), "((a u c) - a)");
    // The drawn path whose root is the renamed object follows it to z. The path through c1 keeps
    // a, in step with the tree of c1, which mv does not touch.
    EXPECT_EQ(drawn(), (std::vector<std::string>{"z", "c1/a"}));
    EXPECT_EQ(run({"mv", "a"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: mv from to");
    EXPECT_EQ(run({"mv"}), GED_HELP);
}

TEST_F(Move, MvallListsWithoutChanging) {
    EXPECT_EQ(run({"mvall", "-n", "a", "e"}), GED_OK);
    // The listing has one entry per reference, not per combination, so the two a leaves of c1
    // print its name twice.
    EXPECT_EQ(result(), "c1 c1 ");
    EXPECT_TRUE(exists("a"));
    EXPECT_FALSE(exists("e"));
    EXPECT_EQ(tree("c1"), "((a u c) - a)");
}

TEST_F(Move, MvallRenamesEveryReference) {
    draw("c1/a");
    EXPECT_EQ(run({"mvall", "a", "b"}), GED_ERROR);
    EXPECT_EQ(result(), "b: already exists");
    EXPECT_EQ(run({"mvall", "a", "x/y"}), GED_ERROR);
    EXPECT_EQ(run({"mvall", "a", "z"}), GED_OK);
    EXPECT_FALSE(exists("a"));
    EXPECT_TRUE(exists("z"));
    EXPECT_EQ(tree("c1"), "((z u c) - z)");
    // Unlike mv, mvall changes the arc inside c1, so the drawn path below c1 has to take the new
    // name as well.
    EXPECT_EQ(drawn(), std::vector<std::string>{"c1/z"});
}

TEST_F(Move, MvallRenamesDanglingReferences) {
    db_.comb("c2", {{"ghost"}});
    // No object called ghost exists. Renaming at least one reference is enough for the command to
    // succeed.
    EXPECT_EQ(run({"mvall", "ghost", "spirit"}), GED_OK);
    EXPECT_EQ(tree("c2"), "spirit");
}

TEST_F(Move, MvallWithNothingAnywhere) {
    // Only a primitive database: no combination read, no object renamed.
    TestDb bare;
    bare.box("p");
    Context ctx(bare.dbip());
    LogCapture log;
    // With neither an object nor a reference to rename the command fails, and the reason goes to
    // the log, not to the result string. A separate database and context are used because the one
    // from the fixture already holds c1.
    EXPECT_EQ(geocmd_test::run(ctx.get(), {"mvall", "q", "r"}), GED_ERROR);
    EXPECT_TRUE(log.has("ERROR: move q to r: no such object or reference\n")) << log.text();
}

TEST_F(Move, MvallMappingFile) {
    const std::string map = db_.folder().file("map.txt");
    {
        std::ofstream out(map);
        // The lines cover a pair followed by a comment, a single word, a line with only a comment,
        // and a plain pair. Only the two pairs rename something, and the lines between them do not
        // end the reading.
        out << "a x # note\n"
            << "lonely\n"
            << "# only a comment\n"
            << "c y\n";
    }
    EXPECT_EQ(run({"mvall", "-f", map.c_str()}), GED_OK) << result();
    EXPECT_EQ(tree("c1"), "((x u y) - x)");
    EXPECT_FALSE(exists("a"));
    EXPECT_TRUE(exists("x"));
    EXPECT_TRUE(exists("y"));
    EXPECT_FALSE(exists("lonely"));
    EXPECT_EQ(run({"mvall", "-f", "/nonexistent/map"}), GED_ERROR);
    EXPECT_EQ(result(), "cannot open /nonexistent/map\n");
    // With -f one operand is expected, the mapping file, so a second one is a usage error and
    // neither word is opened or renamed.
    EXPECT_EQ(run({"mvall", "-f", "a", "b"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: mvall [-n] {-f <mapping_file>|<from> <to>}");
    EXPECT_EQ(run({"mvall", "-z", "a", "b"}), GED_ERROR);
}

TEST_F(Move, MvallSketchAndExtrusions) {
    const point_t V = {0, 0, 0};
    const vect_t h = {0, 0, 1}, u = {1, 0, 0}, v = {0, 1, 0};
    // The extrusion refers to its sketch by name alone, so it can be written before the sketch
    // exists.
    ASSERT_EQ(mk_extrusion(db_.wdbp(), "ex", "sk", V, h, u, v, 0), 0);
    // An empty sketch is enough for the name.
    struct rt_sketch_internal empty{};
    empty.magic = RT_SKETCH_INTERNAL_MAGIC;
    VSET(empty.u_vec, 1, 0, 0);
    VSET(empty.v_vec, 0, 1, 0);
    ASSERT_EQ(mk_sketch(db_.wdbp(), "sk", &empty), 0);
    db_.comb("c2", {{"sk"}});
    EXPECT_EQ(run({"mvall", "-n", "sk", "sk2"}), GED_OK);
    // The extrusion is listed beside the combination because it holds the sketch name in its own
    // record, outside any combination tree.
    EXPECT_EQ(result(), "ex c2 ");
    EXPECT_EQ(run({"mvall", "sk", "sk2"}), GED_OK);
    EXPECT_EQ(tree("c2"), "sk2");
    struct rt_db_internal intern;
    ASSERT_GE(rt_db_get_internal(&intern, lookup("ex"), dbip(), nullptr), 0);
    // The name is compared before the internal form is freed, since the string lives in memory
    // that belongs to it.
    EXPECT_STREQ(static_cast<struct rt_extrude_internal *>(intern.idb_ptr)->sketch_name, "sk2");
    rt_db_free_internal(&intern);
}

TEST_F(Move, PrefixRenamesAndUpdatesMembers) {
    db_.box("pa");
    LogCapture log;
    // Each operand is handled on its own. a would become pa, which is taken, so it is reported and
    // keeps its name; c becomes pc; missing does not change the status. That is why c1 ends as (a
    // u pc) - a.
    EXPECT_EQ(run({"prefix", "p", "a", "c", "missing"}), GED_OK);
    EXPECT_EQ(result(), "pa: already exists\n");
    EXPECT_TRUE(log.has("!!! ged_prefix_core: step 1\n"));
    EXPECT_TRUE(log.has("XXXged_prefix_core: changed name from c to pc\n"));
    EXPECT_TRUE(exists("a"));
    EXPECT_TRUE(exists("pc"));
    EXPECT_EQ(tree("c1"), "((a u pc) - a)");
    EXPECT_EQ(run({"prefix", "p"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: prefix new_prefix object(s)");
}

}  // namespace
}  // namespace comb_cmds_test
