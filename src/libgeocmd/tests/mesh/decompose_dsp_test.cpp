// decompose and dsp: NMG objects split into connected pieces, displacement maps queried and
// compared.

#include <vector>

#include <dbwrite/wdb.h>
#include <zn/vmath.h>

#include "../mesh_fixture.h"

namespace {

// Checks two mesh commands on small objects whose answers can be worked out by hand. For
// decompose, NMG boxes with gaps between them are split, and the face counts of the pieces and of
// the source are compared. For dsp, maps are filled from a formula with chosen samples changed, so
// that heights and differences are known beforehand. Both commands are also given wrong word
// counts, unknown names and objects of another kind.
class DecomposeTest : public MeshDbTest {};

TEST_F(DecomposeTest, DisjointShellsBecomeObjects) {
    // The gap between 10 and 20 keeps the boxes unconnected. Each piece must have a box's 6 faces,
    // and the source must keep its 12, since decompose adds objects and leaves the original alone.
    nmg_boxes("n2", {{0, 10}, {20, 30}}, true);
    ASSERT_EQ(run({"decompose", "n2", "part"}), GED_OK);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(kids("part_1").faces, 6);
    EXPECT_EQ(kids("part_2").faces, 6);
    EXPECT_FALSE(exists("part_3"));
    EXPECT_EQ(kids("n2").faces, 12);
    // the second run stops at the first name
    EXPECT_EQ(run({"decompose", "n2", "part"}), GED_ERROR);
    EXPECT_EQ(result(), "decompose: cannot create unique solid name (part_1)");
}

TEST_F(DecomposeTest, NumberingRunsOverRegions) {
    nmg_boxes("r2", {{0, 1}, {5, 6}, {10, 11}});
    // Without a prefix the pieces are called sh_, and the count runs on from one box to the next
    // instead of starting again at 1.
    ASSERT_EQ(run({"decompose", "r2"}), GED_OK);
    for (const char *name : {"sh_1", "sh_2", "sh_3"}) EXPECT_EQ(kids(name).faces, 6) << name;
    EXPECT_FALSE(exists("sh_4"));
}

TEST_F(DecomposeTest, Refusals) {
    // The sphere exists but is no NMG object, so it reaches the check of the kind. The unknown
    // name fails earlier, with GED_ERROR and an empty result from decompose.
    const point_t c = {0, 0, 0};
    ASSERT_EQ(mk_sph(db_.wdbp(), "s", c, 1.0), 0);
    // Too few words ask for help and return GED_HELP. Too many print the same usage but count as
    // an error.
    EXPECT_EQ(run({"decompose"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: decompose nmg [prefix]");
    EXPECT_EQ(run({"decompose", "a", "b", "c"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: decompose nmg [prefix]");
    EXPECT_EQ(run({"decompose", "s"}), GED_ERROR);
    EXPECT_EQ(result(), "decompose: s is not an NMG solid!");
    EXPECT_EQ(run({"decompose", "nope"}), GED_ERROR);
    EXPECT_EQ(result(), "");
    EXPECT_FALSE(exists("sh_1"));
}

class DspTest : public MeshDbTest {
  protected:
    // A map of n x n samples, sample (x, y) = (x + 2y) mod 1000, with the given changes.
    void map(const std::string &name, unsigned n,
             std::vector<std::pair<std::pair<unsigned, unsigned>, uint16_t>> changes = {}) {
        // Samples lie row by row, so (x, y) is at y * n + x. The widening to size_t comes before
        // the multiplication, which keeps the product from being formed in unsigned.
        std::vector<uint16_t> h(size_t(n) * n);
        for (unsigned y = 0; y < n; y++)
            for (unsigned x = 0; x < n; x++) h[size_t(y) * n + x] = (x + 2 * y) % 1000;
        // Changes are applied after the formula and win over it. Their positions are (x, y) pairs
        // and must lie inside the map, as nothing checks them here.
        for (auto [at, v] : changes) h[size_t(at.second) * n + at.first] = v;
        const std::string data = name + ".data";
        // The heights go into an object of their own, and the dsp object refers to it by name, so
        // each map adds two objects to the database.
        ASSERT_EQ(mk_binunif(db_.wdbp(), data.c_str(), h.data(), 5, long(h.size())), 0);
        mat_t m;
        MAT_IDN(m);
        ASSERT_EQ(mk_dsp_obj(db_.wdbp(), name.c_str(), data.c_str(), n, n, m), 0);
    }
};

TEST_F(DspTest, HeightAtAPosition) {
    // At 256 samples a side the largest height is 255 + 2 * 255 = 765, so the modulo never takes
    // effect.
    map("d1", 256);
    struct Case {
        const char *x, *y;
        int ret;
        std::string result;
    };
    // (3,4) gives 3 + 2 * 4 = 11. The word junk counts as 0 and gives 0 + 8 = 8 without an error.
    // 256 is one past the last index and is refused, as is -1, which the message shows with its
    // sign.
    const Case cases[] = {
        {"0", "0", GED_OK, "0"},
        {"3", "4", GED_OK, "11"},
        {"255", "255", GED_OK, "765"},
        {"junk", "4", GED_OK, "8"},
        {"256", "0", GED_ERROR,
         "Error - xy coordinate (256,0) is outside max data bounds of dsp: (256,256)"},
        {"0", "256", GED_ERROR,
         "Error - xy coordinate (0,256) is outside max data bounds of dsp: (256,256)"},
        {"-1", "0", GED_ERROR,
         "Error - xy coordinate (-1,0) is outside max data bounds of dsp: (256,256)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.x) + "," + c.y);
        EXPECT_EQ(run({"dsp", "d1", "xy", c.x, c.y}), c.ret);
        EXPECT_EQ(result(), c.result);
    }
}

TEST_F(DspTest, Differences) {
    map("d1", 256);
    // The formula gives 11, 202 and 27 at these places, so the absolute differences are 3, 202 and
    // 1.
    map("d3", 256, {{{3, 4}, 14}, {{200, 1}, 0}, {{9, 9}, 28}});
    map("d2", 128);
    // A map compared with itself has no differences and answers with an empty result.
    EXPECT_EQ(run({"dsp", "d1", "diff", "d1"}), GED_OK);
    EXPECT_EQ(result(), "");
    // x runs outer, y inner; the difference is absolute
    EXPECT_EQ(run({"dsp", "d1", "diff", "d3"}), GED_OK);
    EXPECT_EQ(result(), "(3,4): 3\n(9,9): 1\n(200,1): 202\n");
    EXPECT_EQ(run({"dsp", "d3", "diff", "d1"}), GED_OK);
    EXPECT_EQ(result(), "(3,4): 3\n(9,9): 1\n(200,1): 202\n");
    // a minimum difference leaves out the smaller ones
    EXPECT_EQ(run({"dsp", "d1", "diff", "d3", "3"}), GED_OK);
    EXPECT_EQ(result(), "(3,4): 3\n(200,1): 202\n");
    // Maps of different size are reported in the result with GED_OK, not with GED_ERROR.
    EXPECT_EQ(run({"dsp", "d1", "diff", "d2"}), GED_OK);
    EXPECT_EQ(result(), "d2 xy grid size (128,128) differs from that of d1: (256,256)");
}

TEST_F(DspTest, Refusals) {
    map("d1", 4);
    const point_t c = {0, 0, 0};
    ASSERT_EQ(mk_sph(db_.wdbp(), "s", c, 1.0), 0);
    const std::string usage =
        "Usage: dsp <obj> [command]\ncommands:\n"
        "\txy x y                  - report the height value at (x,y)\n"
        "\tdiff obj [min_diff_val] - report height differences at x,y coordinates between two "
        "dsp objects\n";
    struct Case {
        std::vector<const char *> words;
        std::string result;
    };
    // The object is looked up and its kind checked before the subcommand's own words, so nope and
    // s are reported although the coordinates are missing too. The object to compare against gets
    // the same check of its kind.
    const Case cases[] = {
        {{"dsp"}, usage},
        {{"dsp", "d1"}, usage},
        {{"dsp", "nope", "xy"}, "Unable to find nope in the database."},
        {{"dsp", "s", "xy"}, "dsp: s is not a DSP solid!"},
        {{"dsp", "d1", "diff"},
         "Error - diff subcommand specified, but not the object to diff against."},
        {{"dsp", "d1", "diff", "s"}, "dsp: s is not a DSP solid!"},
        {{"dsp", "d1", "frob"}, "Error - unknown dsp subcommand: frob"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run(c.words), GED_ERROR);
        EXPECT_EQ(result(), c.result);
    }
}

}  // namespace
