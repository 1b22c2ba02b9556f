// vdraw: curves opened by name, written, inserted into, read and deleted by position across
// chunks, their parameters, drawing them as pseudo-objects, the curve list, and a broken chain.

#include "display_cmds_fixture.h"

namespace display_cmds_test {
namespace {

// vd() runs one vdraw subcommand, checks its return code and hands back the result text, so a test
// reads as a list of commands with their answers. The curve last opened stays current between
// calls, which is why write, read and delete name no curve.
class VdrawTest : public DisplayTest {
  protected:
    // The words are taken by value so that "vdraw" can be put in front. The pointers are not
    // owned: their strings must last until the call returns.
    std::string vd(std::vector<const char *> words, int expect = GED_OK) {
        words.insert(words.begin(), "vdraw");
        EXPECT_EQ(run(words), expect) << result();
        return result();
    }
    // Appends n draws to (k, 0, 0), k counting from `first`.
    void append(int n, int first = 0) {
        for (int k = first; k < first + n; k++) {
            // The string needs a name of its own so that its characters outlive the list of
            // pointers passed to vd().
            const std::string x = std::to_string(k);
            vd({"write", "next", "1", x.c_str(), "0", "0"});
        }
    }
};

TEST_F(VdrawTest, OpenWriteReadSend) {
    // Without a name, open is a question: "0" when no curve is open, "1" when one is. With a name,
    // "1" means the curve was created and "0" that it already existed.
    EXPECT_EQ(vd({"open"}), "0");
    EXPECT_EQ(vd({"open", "c1"}), "1");
    EXPECT_EQ(vd({"open", "c1"}), "0");
    EXPECT_EQ(vd({"open"}), "1");
    vd({"write", "next", "0", "0", "0", "0"});
    vd({"write", "next", "1", "1", "0", "0"});
    EXPECT_EQ(vd({"read", "length"}), "2");
    // Positions count from 0, and the answer is the command number followed by x, y and z.
    EXPECT_EQ(vd({"read", "1"}), "1 1.000000000000e+00 0.000000000000e+00 0.000000000000e+00");
    // One word holding the point replaces command 0.
    vd({"write", "0", "1", "5 6 7"});
    EXPECT_EQ(vd({"read", "0"}), "1 5.000000000000e+00 6.000000000000e+00 7.000000000000e+00");
    EXPECT_EQ(vd({"write", "5", "0", "1", "2", "3"}, GED_ERROR), "vdraw: write out of range\n");
    EXPECT_EQ(vd({"write", "0", "x", "1", "2", "3"}, GED_ERROR), "vdraw: cmd not an integer\n");
    // The curve has two commands, at 0 and 1, so the position equal to the length is already out
    // of range for read.
    EXPECT_EQ(vd({"read", "2"}, GED_ERROR), "vdraw read: read out of range\n");

    EXPECT_EQ(vd({"send"}), "0");
    struct directory *dp = db_lookup(gedp()->dbip, "_VDRWc1", 0);
    ASSERT_NE(dp, nullptr);
    // The phony address marks a directory entry for something drawn but not stored in the
    // database.
    EXPECT_EQ(dp->d_addr, RT_DIR_PHONY_ADDR);
}

TEST_F(VdrawTest, ChunksFillAndPositionsSpanThem) {
    vd({"open", "c1"});
    // A chunk holds 35 commands, so 36 of them fill one chunk and put a single command in a
    // second.
    append(36);
    EXPECT_EQ(vd({"read", "length"}), "36");
    auto *c = gedp()->i->ged_gdp->gd_currVHead;
    ASSERT_NE(c, nullptr);
    auto *first = reinterpret_cast<struct zv_vlist *>(c->vdc_vhd.forw);
    EXPECT_EQ(first->nused, 35u);
    // Index 35 is the first command of the second chunk.
    EXPECT_EQ(vd({"read", "35"}), "1 3.500000000000e+01 0.000000000000e+00 0.000000000000e+00");

    // Insert at 3 shifts everything after it by one, across the chunk boundary.
    vd({"insert", "3", "0", "-1", "-1", "-1"});
    EXPECT_EQ(vd({"read", "length"}), "37");
    EXPECT_EQ(vd({"read", "3"}), "0 -1.000000000000e+00 -1.000000000000e+00 -1.000000000000e+00");
    EXPECT_EQ(vd({"read", "4"}), "1 3.000000000000e+00 0.000000000000e+00 0.000000000000e+00");
    // The draw to x = 34 was last in the first chunk, at 34. The insert pushes it to 35, the first
    // place of the second chunk.
    EXPECT_EQ(vd({"read", "35"}), "1 3.400000000000e+01 0.000000000000e+00 0.000000000000e+00");
    EXPECT_EQ(vd({"read", "36"}), "1 3.500000000000e+01 0.000000000000e+00 0.000000000000e+00");

    // Deleting it pulls them back.
    vd({"delete", "3"});
    EXPECT_EQ(vd({"read", "length"}), "36");
    EXPECT_EQ(vd({"read", "3"}), "1 3.000000000000e+00 0.000000000000e+00 0.000000000000e+00");
    EXPECT_EQ(vd({"read", "35"}), "1 3.500000000000e+01 0.000000000000e+00 0.000000000000e+00");
    vd({"delete", "last"});
    EXPECT_EQ(vd({"read", "length"}), "35");
    EXPECT_EQ(vd({"delete", "70"}, GED_ERROR), "vdraw delete: delete out of range\n");
    vd({"delete", "all"});
    // The curve is emptied but stays open, so its length can still be read.
    EXPECT_EQ(vd({"read", "length"}), "0");
}

TEST_F(VdrawTest, InsertIntoAFullLastChunkAppendsAChunk) {
    vd({"open", "c1"});
    // Exactly 35 leaves no spare place, so the insert at 0 has to add a chunk for the command
    // pushed off the end, x = 34.
    append(35);
    vd({"insert", "0", "0", "9", "9", "9"});
    EXPECT_EQ(vd({"read", "length"}), "36");
    EXPECT_EQ(vd({"read", "0"}), "0 9.000000000000e+00 9.000000000000e+00 9.000000000000e+00");
    EXPECT_EQ(vd({"read", "35"}), "1 3.400000000000e+01 0.000000000000e+00 0.000000000000e+00");
}

TEST_F(VdrawTest, ParamsNamesAndTheCurveList) {
    vd({"open", "c1"});
    vd({"params", "color", "ff0000"});
    EXPECT_EQ(vd({"read", "color"}), "ff0000");
    vd({"open", "c2"});
    // The newest curve is listed first, and a space follows each name, the last one included.
    EXPECT_EQ(vd({"vlist", "list"}), "c2 c1 ");
    vd({"open", "c1"});
    EXPECT_EQ(vd({"params", "name", "c2"}, GED_ERROR), "vdraw params: name c2 is already in use\n");
    EXPECT_EQ(vd({"params", "name", "c3"}), "0");
    EXPECT_EQ(vd({"read", "name"}), "c3");
    const std::string long_name(40, 'n');
    // Names are cut to 30 characters, so the delete below must use the shortened name.
    EXPECT_EQ(vd({"open", long_name.c_str()}), "1");
    EXPECT_EQ(vd({"read", "name"}), std::string(30, 'n'));
    // Deleting the current curve makes the oldest current.
    vd({"vlist", "delete", std::string(30, 'n').c_str()});
    // c3 is the renamed c1, opened before c2, so it becomes current.
    EXPECT_EQ(vd({"read", "name"}), "c3");
    EXPECT_EQ(vd({"vlist", "foo", "x"}, GED_ERROR), "vdraw vlist: unknown option to vdraw vlist");
    EXPECT_EQ(vd({"vlist", "delete", "nosuch"}, GED_ERROR), "vdraw vlist: vlist nosuch not found");
    EXPECT_EQ(vd({"nosuch"}, GED_ERROR),
              "Usage: vdraw write|insert|delete|read|send|params|open|vlist [args]");
}

TEST_F(VdrawTest, SendRefusesADatabaseObjectsName) {
    db_.box("_VDRWc1");
    vd({"open", "c1"});
    // The refusal is told by the text "-1"; the command still returns GED_OK.
    EXPECT_EQ(vd({"send"}), "-1");
    EXPECT_EQ(vd({"read", "x"}, GED_ERROR), "vdraw read: read index not an integer\n");
}

TEST_F(VdrawTest, NoCurveOpen) {
    EXPECT_EQ(vd({"write", "next", "0", "0", "0", "0"}, GED_ERROR),
              "vdraw write: no vlist is currently open.");
    EXPECT_EQ(vd({"read", "length"}, GED_ERROR), "vdraw read: no vlist is currently open.");
    // The word count is checked before the open curve, so a bare insert gives its usage even with
    // no curve open.
    EXPECT_EQ(vd({"insert"}, GED_HELP), "Usage: vdraw insert i c x y z");
}

using VdrawDeathTest = VdrawTest;

TEST_F(VdrawDeathTest, BrokenChainIsFatal) {
    vd({"open", "c1"});
    // A full chunk is needed so that the insert has to go on to the chain's end.
    append(35);
    auto *c = gedp()->i->ged_gdp->gd_currVHead;
    // The block runs in a child process, so the damaged chain is left there and the curve in this
    // process can still be freed normally.
    EXPECT_DEATH(
        {
            // The head's last link is a full chunk whose forward link does not come back.
            static struct zv_vlist stray;
            stray.nused = 35;
            stray.l.forw = &stray.l;
            stray.l.back = c->vdc_vhd.back;
            c->vdc_vhd.back = &stray.l;
            vd({"insert", "0", "0", "1", "1", "1"});
        },
        "ZU_ASSERT\\(.*\\) failure in file");
}

}  // namespace
}  // namespace display_cmds_test
