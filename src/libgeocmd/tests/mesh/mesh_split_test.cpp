// fracture, shells, heal and shrinkwrap: NMG objects split into faces and shells, BoT holes
// closed in place.

#include <tracer/prim/bot.h>

#include "../mesh_fixture.h"

namespace {

// Runs the splitting and healing commands on small meshes and judges them by the objects they
// leave in the database. Before each test SetUp stores a cube of six faces and a pair of separate
// cubes with twelve. The split pieces are then found by their generated names and measured with
// kids(), while healed meshes are read back for their face count. Refusals are checked by return
// code and exact result text.
class MeshSplitTest : public MeshDbTest {
  protected:
    void SetUp() override {
        MeshDbTest::SetUp();
        nmg_boxes("nbox", {{0, 10}});
        nmg_boxes("n2", {{0, 10}, {20, 30}});
    }
};

TEST_F(MeshSplitTest, FractureWritesOneObjectPerFace) {
    ASSERT_EQ(run({"fracture", "nbox", "p"}), GED_OK);
    // Searching from position 0 for a match at 0 makes this a prefix test; whatever the command
    // reports after the digit count is left open.
    EXPECT_EQ(result().rfind("fracture: fracture nbox p\n6 = 1 digits\n", 0), 0u) << result();
    for (int i = 1; i <= 6; i++) {
        SCOPED_TRACE(i);
        Kids k = kids("p_" + std::to_string(i));
        EXPECT_EQ(k.faces, 1);
        EXPECT_EQ(k.points, 0);
    }
    EXPECT_FALSE(exists("p_7"));
    // The source object is read, not consumed: it keeps all its faces after the split.
    EXPECT_EQ(kids("nbox").faces, 6);
    // without a prefix the pieces take the object's name; twelve faces need two digits
    ASSERT_EQ(run({"fracture", "n2"}), GED_OK);
    // The width comes from the total number of faces, so with twelve the first piece is padded to
    // 01 and n2_1 must not appear.
    EXPECT_NE(result().find("12 = 2 digits\n"), std::string::npos);
    EXPECT_TRUE(exists("n2_01"));
    EXPECT_TRUE(exists("n2_12"));
    EXPECT_FALSE(exists("n2_1"));
}

TEST_F(MeshSplitTest, FractureLoneVertexKeepsItsPoint) {
    struct model *m = nmg_mm();
    // A new region comes with a shell that holds a single vertex and no faces, which is the case
    // under test.
    struct nmgregion *r = nmg_mrsv(m);
    auto *s = reinterpret_cast<struct shell *>(r->s_hd.forw);
    const point_t at = {1, 2, 3};
    nmg_vertex_gv(s->vu_p->v_p, at);
    ASSERT_EQ(mk_nmg(db_.wdbp(), "lone", m), 0);
    ASSERT_EQ(run({"fracture", "lone", "v"}), GED_OK);
    struct rt_db_internal intern;
    struct model *piece = model("v_1", &intern);
    ASSERT_NE(piece, nullptr);
    auto *pr = reinterpret_cast<struct nmgregion *>(piece->r_hd.forw);
    auto *ps = reinterpret_cast<struct shell *>(pr->s_hd.forw);
    // A set vu_p shows that the piece is again a shell with a lone vertex; the coordinates below
    // show that its geometry came along too.
    ASSERT_NE(ps->vu_p, nullptr);
    EXPECT_VEC3(ps->vu_p->v_p->vg_p->coord, 1, 2, 3);
    rt_db_free_internal(&intern);
}

TEST_F(MeshSplitTest, FractureStopsAtAnExistingName) {
    // Takes the third name in advance. The two pieces written before the clash stay in the
    // database, and the run ends there instead of going on to p_4.
    db_.box("p_3");
    EXPECT_EQ(run({"fracture", "nbox", "p"}), GED_ERROR);
    EXPECT_TRUE(exists("p_1"));
    EXPECT_TRUE(exists("p_2"));
    EXPECT_EQ(kids("p_3").faces, -1);  // still the box
    EXPECT_FALSE(exists("p_4"));
    EXPECT_NE(result().find("p_3: already exists\n"), std::string::npos);
}

TEST_F(MeshSplitTest, FractureLongPrefixKeepsEveryNumberWhole) {
    const std::string forty(40, 'a');
    // The prefix alone exceeds the 31 characters a name may have. The number has priority: the
    // prefix is cut to 29 and the underscore dropped. Cutting the finished name instead would lose
    // the digits and give all twelve pieces the same name.
    ASSERT_EQ(run({"fracture", "n2", forty.c_str()}), GED_OK) << result();
    // 31 characters: 29 of the prefix, then the two digits
    EXPECT_TRUE(exists(std::string(29, 'a') + "01"));
    EXPECT_TRUE(exists(std::string(29, 'a') + "12"));
    // a name that fits is unchanged
    const std::string twenty_nine(29, 'b');
    // 29 characters plus "_1" make exactly 31, the longest name that keeps its underscore.
    ASSERT_EQ(run({"fracture", "nbox", twenty_nine.c_str()}), GED_OK);
    EXPECT_TRUE(exists(twenty_nine + "_1"));
}

TEST_F(MeshSplitTest, FractureRefusals) {
    db_.box("box");
    struct Case {
        std::vector<const char *> words;
        int ret;
        std::string result;
    };
    // Argument errors give the bare usage. Once the arguments are accepted the echoed command line
    // comes first, and a missing object adds nothing to it, while one of the wrong type adds a
    // message.
    const Case cases[] = {
        {{"fracture"}, GED_HELP, "Usage: fracture nmg_solid [prefix]"},
        {{"fracture", "a", "b", "c"}, GED_ERROR, "Usage: fracture nmg_solid [prefix]"},
        {{"fracture", "nope"}, GED_ERROR, "fracture: fracture nope\n"},
        {{"fracture", "box", "q"}, GED_ERROR, "fracture: fracture box q\n is not an NMG solid!!\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run(c.words), c.ret);
        EXPECT_EQ(result(), c.result);
    }
    EXPECT_FALSE(exists("q_1"));
}

TEST_F(MeshSplitTest, ShellsSkipTakenNames) {
    // Occupies the first number, so the two shells of n2 move on to 1 and 2 instead of failing as
    // fracture does on a taken name.
    db_.box("shell.0");
    ASSERT_EQ(run({"shells", "n2"}), GED_OK);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(kids("shell.1").faces, 6);
    EXPECT_EQ(kids("shell.2").faces, 6);
    EXPECT_FALSE(exists("shell.3"));
    EXPECT_EQ(kids("n2").faces, 12);
    // both shells of one region are written apart as well
    nmg_boxes("n1r", {{0, 1}, {5, 6}}, true);
    // The earlier pieces are still stored, so numbering goes on at 3.
    ASSERT_EQ(run({"shells", "n1r"}), GED_OK);
    EXPECT_EQ(kids("shell.3").faces, 6);
    EXPECT_EQ(kids("shell.4").faces, 6);
}

TEST_F(MeshSplitTest, ShellsRefusals) {
    db_.box("box");
    db_.comb("c", {{"box"}});
    EXPECT_EQ(run({"shells"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: shells nmg_model");
    EXPECT_EQ(run({"shells", "a", "b"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: shells nmg_model");
    EXPECT_EQ(run({"shells", "c"}), GED_ERROR);
    EXPECT_EQ(result(), "Object is not an NMG!!!\n");
    // A missing object fails without any text, unlike an object of the wrong type.
    EXPECT_EQ(run({"shells", "nope"}), GED_ERROR);
    EXPECT_EQ(result(), "");
    EXPECT_FALSE(exists("shell.0"));
}

TEST_F(MeshSplitTest, HealClosesAHoleWithinTheZipperTolerance) {
    // a tent whose base is missing; its third corner lies 0.4 from the edge of the other two
    const fastf_t v[] = {0, 0, 0, 4, 0, 0, 2, 0.4, 0, 2, 0.13, 3};
    const int f[] = {0, 1, 3, 1, 2, 3, 2, 0, 3};
    auto faces = [&](const char *name) {
        struct rt_db_internal intern;
        // EXPECT rather than ASSERT, because the lambda returns a value and ASSERT needs a void
        // function.
        EXPECT_GE(rt_db_get_internal(&intern, db_.lookup(name), db_.dbip(), nullptr), 0);
        size_t n = static_cast<struct rt_bot_internal *>(intern.idb_ptr)->num_faces;
        rt_db_free_internal(&intern);
        return n;
    };
    // Two equal meshes, since heal changes its object in place and the second run needs an
    // untouched one.
    for (const char *name : {"t", "u"})
        ASSERT_EQ(mk_bot(db_.wdbp(), name, RT_BOT_SOLID, RT_BOT_CCW, 0, 4, 3, v, f, nullptr,
                         nullptr),
                  0);
    // 0.4 lies within 0.5, so the hole is closed with one triangle: 3 + 1 = 4 faces.
    ASSERT_EQ(run({"heal", "t", "0.5"}), GED_OK);
    EXPECT_EQ(result(), "Healed Mesh!");
    EXPECT_EQ(faces("t"), 4u);
    // without a tolerance the hole stays open
    ASSERT_EQ(run({"heal", "u"}), GED_OK);
    EXPECT_EQ(faces("u"), 3u);
}

TEST_F(MeshSplitTest, HealRefusals) {
    const point_t c = {0, 0, 0};
    ASSERT_EQ(mk_sph(db_.wdbp(), "s", c, 1.0), 0);
    EXPECT_EQ(run({"heal"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: heal <bot_solid>");
    EXPECT_EQ(run({"heal", "s"}), GED_ERROR);
    EXPECT_EQ(result(), "heal: s is not a BOT solid!");
    EXPECT_EQ(run({"heal", "nope"}), GED_ERROR);
    EXPECT_EQ(result(), "Unable to find nope in the database.");
}

TEST_F(MeshSplitTest, ShrinkwrapIsNotImplemented) {
    EXPECT_EQ(run({"shrinkwrap", "x"}), GED_OK);
    EXPECT_EQ(result(), "shrinkwrap command is not yet implemented\n");
    // A context without a database gets the same GED_OK, even with no argument given. The free
    // run() is used because the fixture's own would go to ctx_.
    Context none(nullptr);
    EXPECT_EQ(geocmd_test::run(none.get(), {"shrinkwrap"}), GED_OK);
}

TEST_F(MeshSplitTest, ReadOnlyDatabaseRefused) {
    ctx_->get()->dbip->dbi_read_only = 1;
    for (const char *cmd : {"fracture", "shells", "heal"}) {
        SCOPED_TRACE(cmd);
        // The read-only check comes before the type check: nbox is no BoT, yet heal answers with
        // the read-only message.
        EXPECT_EQ(run({cmd, "nbox"}), GED_ERROR);
        EXPECT_EQ(result(), "Sorry, this database is READ-ONLY.");
    }
    ctx_->get()->dbip->dbi_read_only = 0;
}

}  // namespace
