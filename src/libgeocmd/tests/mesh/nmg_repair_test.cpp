// nmg_collapse and nmg_fix_normals: copies simplified by edge collapse, normals turned outwards.

#include <topomesh/nmg_fix.h>
#include <topomesh/nmg_shell.h>

#include "../mesh_fixture.h"

namespace {

// Covers commands that simplify, convert or mend an NMG solid, in two fixtures that start from
// stored cubes. nmg_collapse and nmg_simplify write a new object and leave the source alone, while
// nmg_fix_normals works on the object in place. The refusal tests run a table of bad calls,
// compare code and full text, and then make sure that the shared output name was not created.
class NmgRepairTest : public MeshDbTest {
  protected:
    void SetUp() override {
        MeshDbTest::SetUp();
        nmg_boxes("nbox", {{0, 10}});
    }
};

TEST_F(NmgRepairTest, CollapseWritesASimplifiedCopy) {
    ASSERT_EQ(run({"nmg_collapse", "nbox", "nc", "1"}), GED_OK) << result();
    // The number of collapsed edges is left open; what matters is that the copy still has faces
    // and that the original keeps its six.
    EXPECT_NE(result().find(" edges collapsed\n"), std::string::npos);
    EXPECT_GT(kids("nc").faces, 0);
    EXPECT_EQ(kids("nbox").faces, 6);
}

TEST_F(NmgRepairTest, CollapseRefusals) {
    db_.box("box");
    db_.comb("c", {{"box"}});
    const std::string usage = "Usage: nmg_collapse nmg_prim new_prim max_err_dist [min_angle]";
    struct Case {
        std::vector<const char *> words;
        int ret;
        std::string result;
    };
    // After the two usage rows, each row breaks a single condition and meets the others, so the
    // message can be traced to that one check.
    const Case cases[] = {
        {{"nmg_collapse"}, GED_HELP, usage},
        {{"nmg_collapse", "nbox", "nc"}, GED_ERROR, usage},
        {{"nmg_collapse", "nbox", "a/b", "1"}, GED_ERROR, "Do not use '/' in solid names: a/b\n"},
        {{"nmg_collapse", "nbox", "box", "1"}, GED_ERROR, "box already exists\n"},
        {{"nmg_collapse", "c", "nc", "1"}, GED_ERROR,
         "c is a combination, only NMG primitives are allowed here\n"},
        {{"nmg_collapse", "box", "nc", "1"}, GED_ERROR, "box is not an NMG solid!!!!\n"},
        {{"nmg_collapse", "nbox", "nc", "0"}, GED_ERROR, "tolerance distance too small\n"},
        {{"nmg_collapse", "nbox", "nc", "1", "-5"}, GED_ERROR,
         "Minimum angle cannot be less than zero\n"},
        {{"nmg_collapse", "nope", "nc", "1"}, GED_ERROR, ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run(c.words), c.ret);
        EXPECT_EQ(result(), c.result);
    }
    EXPECT_FALSE(exists("nc"));
}

TEST_F(NmgRepairTest, FixNormalsTurnsFacesOutwards) {
    struct rt_db_internal intern;
    struct model *m = model("nbox", &intern);
    ASSERT_NE(m, nullptr);
    auto *r = reinterpret_cast<struct nmgregion *>(m->r_hd.forw);
    auto *s = reinterpret_cast<struct shell *>(r->s_hd.forw);
    // Turns the copy in memory inside out and stores it under a new name; nbox in the database is
    // unchanged.
    nmg_invert_shell(s);
    ASSERT_EQ(wdb_put_internal(db_.wdbp(), "inv", &intern, 1.0), 0);
    ASSERT_EQ(run({"nmg_fix_normals", "inv"}), GED_OK);
    EXPECT_EQ(result(), "");
    // Loads the object again, so the check sees what the command stored.
    m = model("inv", &intern);
    ASSERT_NE(m, nullptr);
    r = reinterpret_cast<struct nmgregion *>(m->r_hd.forw);
    s = reinterpret_cast<struct shell *>(r->s_hd.forw);
    // every outward face side points away from the cube's centre
    struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        // The opposite use of each face points inwards by design and would fail the test.
        if (fu->orientation != OT_SAME) continue;
        const fastf_t *n = fu->f_p->g.plane_p->N;
        // With flip set the face uses its plane in reverse, so normal and distance both change
        // sign.
        const double sign = fu->f_p->flip ? -1.0 : 1.0;
        // Signed distance of the cube's centre (5, 5, 5) from the face's plane; negative means the
        // centre lies behind the face. For the top at z = 10, the normal (0, 0, 1) and distance 10
        // give 5 - 10 = -5. Turned inwards, (0, 0, -1) and -10 would give +5.
        const double dist = sign * (5 * n[0] + 5 * n[1] + 5 * n[2] - n[3]);
        EXPECT_LT(dist, 0.0);
    }
    rt_db_free_internal(&intern);
    EXPECT_EQ(run({"nmg_fix_normals"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: nmg_fix_normals nmg_prim");
    EXPECT_EQ(run({"nmg_fix_normals", "nope"}), GED_ERROR);
    EXPECT_EQ(result(), "nope does not exist\n");
}

}  // namespace

namespace {

// Tells the outcome of a conversion by the stored object's type, with -1 for a name that is
// missing or cannot be read. Both cubes of n2 go into one region, which gives the command two
// shells to refuse.
class NmgSimplifyTest : public MeshDbTest {
  protected:
    void SetUp() override {
        MeshDbTest::SetUp();
        nmg_boxes("nbox", {{0, 10}});
        nmg_boxes("n2", {{0, 10}, {20, 30}}, true);
    }
    int type(const char *name) {
        struct rt_db_internal intern;
        if (!exists(name) || rt_db_get_internal(&intern, db_.lookup(name), db_.dbip(), nullptr) < 0)
            return -1;
        int t = intern.idb_minor_type;
        rt_db_free_internal(&intern);
        return t;
    }
};

TEST_F(NmgSimplifyTest, ConversionsByKind) {
    // With no kind named the command picks one; a cube, with its eight corners, ends up as an
    // ARB8.
    ASSERT_EQ(run({"nmg_simplify", "nb2", "nbox"}), GED_OK) << result();
    EXPECT_EQ(type("nb2"), ID_ARB8);
    // a polysolid is made, but the database format has no record for it: nothing is left
    EXPECT_EQ(run({"nmg_simplify", "polygon", "nb3", "nbox"}), GED_ERROR);
    EXPECT_EQ(result(), "Database write error, aborting.\n");
    EXPECT_FALSE(exists("nb3"));
    // A named kind is binding: the cube is no TGC, and the command fails instead of falling back
    // to the ARB that worked above.
    EXPECT_EQ(run({"nmg_simplify", "tgc", "nb4", "nbox"}), GED_ERROR);
    EXPECT_EQ(result(), "Failed to construct a TGC equivalent to nbox\n");
    EXPECT_FALSE(exists("nb4"));
    EXPECT_EQ(type("nbox"), ID_NMG);
}

TEST_F(NmgSimplifyTest, Refusals) {
    const std::string usage = "Usage: nmg_simplify [arb|tgc|poly] new_prim nmg_prim";
    db_.box("box");
    struct Case {
        std::vector<const char *> words;
        int ret;
        std::string result;
    };
    // With two words the first is the new name; with three the first has to be a kind, which is
    // why cone is refused. The last two rows carry two messages, first the reason and then the
    // failure, which names the one kind asked for or all three when none was given.
    const Case cases[] = {
        {{"nmg_simplify"}, GED_HELP, usage + "\n"},
        {{"nmg_simplify", "x"}, GED_ERROR, usage},
        {{"nmg_simplify", "cone", "x", "nbox"}, GED_ERROR,
         "cone is unknown or simplification is not yet supported\n" + usage},
        {{"nmg_simplify", "box", "nbox"}, GED_ERROR, "box already exists\n"},
        {{"nmg_simplify", "x", "nope"}, GED_ERROR, "nope does not exist\n"},
        {{"nmg_simplify", "arb", "x", "box"}, GED_ERROR,
         "box is not an NMG solid\nFailed to construct an ARB equivalent to box\n"},
        {{"nmg_simplify", "x", "n2"}, GED_ERROR,
         "shell count is not one\nFailed to construct an ARB or TGC or POLY equivalent to n2\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run(c.words), c.ret);
        EXPECT_EQ(result(), c.result);
    }
    EXPECT_FALSE(exists("x"));
}

}  // namespace
