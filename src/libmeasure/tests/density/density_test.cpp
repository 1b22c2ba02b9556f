// The material density table: reading and writing the density text, lookups and the name index.

#include <gtest/gtest.h>
#include <measure/density.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <string>

namespace {

// Each test gets a fresh table, message string and error count. The helpers wrap the calls that
// need those three, so a test only passes text in and compares text or counts out. The fixture
// owns the table and the message string and releases both after the test.
class DensityTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(analyze_densities_create(&d_), 0); }
    void TearDown() override {
        zu_vls_free(&msgs_);
        analyze_densities_destroy(d_);
    }
    // Returns the number of lines taken into the table. Refused lines show up only in ecnt_ and
    // msgs_.
    long load(const char *text) { return analyze_densities_load(d_, text, &msgs_, &ecnt_); }
    std::string write() {
        char *buf = nullptr;
        // The writer allocates the buffer and returns its length. The string is built from that
        // length, and a buffer left null reads as empty text.
        const long n = analyze_densities_write(&buf, d_);
        std::string s = buf ? std::string(buf, (size_t)n) : std::string();
        zu_free(buf, "test");
        return s;
    }
    std::string msgs() const { return zu_vls_cstr(&msgs_); }

    analyze_densities *d_ = nullptr;
    zu_vls msgs_ = ZU_VLS_EMPTY;
    int ecnt_ = 0;
};

TEST_F(DensityTest, LineWithCommentLoadsAndWritesBack) {
    EXPECT_EQ(load("7 2.7 aluminium # comment"), 1);
    // The text value is divided by 1000 on loading: 2.7 becomes 0.0027. Writing turns it back into
    // 2.7.
    EXPECT_DOUBLE_EQ(analyze_densities_density(d_, 7), 0.0027);
    // The name comes back as memory the caller has to free.
    char *name = analyze_densities_name(d_, 7);
    EXPECT_STREQ(name, "aluminium");
    zu_free(name, "test");
    EXPECT_EQ(write(), "7\t2.7\taluminium\n");
    EXPECT_EQ(ecnt_, 0);
}

// A refused line adds nothing to the table and raises the count by one. A line with an id and a
// density but no name is refused too, but without a message, so the count is the only sign of it.
TEST_F(DensityTest, BadLinesAreReportedAndCountedOnce) {
    struct Case {
        const char *line;
        const char *message;
    } cases[] = {
        {"-3 1.0 x", "Error processing line: \"-3 1.0 x\"\nbad density index (-3 < 0)\n"},
        {"3 abc", "Error processing line: \"3 abc\"\ncould not convert density\n"},
        {"3 -1 x", "Error processing line: \"3 -1 x\"\nbad density (-1.000000 < 0)\n"},
        {"3 1.0", ""},
        {"3 1.0 # only a comment", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // The text and the count are shared by all rounds of the loop, so both go back to empty
        // before each line.
        zu_vls_trunc(&msgs_, 0);
        ecnt_ = 0;
        EXPECT_EQ(load(c.line), 0);
        EXPECT_EQ(ecnt_, 1);
        EXPECT_EQ(msgs(), c.message);
    }
    // Asking for the id after -1 gives the first id, so -1 here proves that none of the five lines
    // left an entry.
    EXPECT_EQ(analyze_densities_next(d_, -1), -1);
}

TEST_F(DensityTest, BlankAndCommentLinesAreIgnored) {
    EXPECT_EQ(load("   \n# steel\n\t\n1 7.8 steel\n"), 1);
    EXPECT_EQ(ecnt_, 0);
    EXPECT_EQ(msgs(), "");
}

// No blank is needed between the two numbers. The id stops at the first non-digit, so "2.7" reads
// as id 2 followed by density .7, which is stored as 0.0007.
TEST_F(DensityTest, IdRunsIntoDensity) {
    EXPECT_EQ(load("2.7 steel"), 1);
    EXPECT_DOUBLE_EQ(analyze_densities_density(d_, 2), 0.0007);
    char *name = analyze_densities_name(d_, 2);
    EXPECT_STREQ(name, "steel");
    zu_free(name, "test");
}

// Setting an id again replaces its name in the table, but the old name still finds the id. A hit
// in a name lookup therefore does not prove that the id carries that name now.
TEST_F(DensityTest, ResettingAnIdKeepsTheOldNameInTheIndex) {
    ASSERT_EQ(analyze_densities_set(d_, 4, "lead", 11.3, nullptr), 0);
    ASSERT_EQ(analyze_densities_set(d_, 4, "tin", 7.3, nullptr), 0);
    char *name = analyze_densities_name(d_, 4);
    EXPECT_STREQ(name, "tin");
    zu_free(name, "test");
    long id = -1;
    EXPECT_EQ(analyze_densities_id(&id, 1, d_, "lead"), 1);
    EXPECT_EQ(id, 4);
    // A null array with capacity 0 is allowed when one id matches, and the result here is still 1.
    EXPECT_EQ(analyze_densities_id(nullptr, 0, d_, "tin"), 1);
}

TEST_F(DensityTest, IdsOfANameBeyondTheCapacity) {
    ASSERT_EQ(load("1 1 iron\n2 2 iron\n3 3 iron\n"), 3);
    long ids[1] = {0};
    // Three ids match and one fits. The negative result tells of the overflow, here -2 for the two
    // left out, and the array is still filled up to its capacity.
    EXPECT_EQ(analyze_densities_id(ids, 1, d_, "iron"), -2);
    EXPECT_EQ(ids[0], 1);
}

TEST_F(DensityTest, NextWalksIdsInOrder) {
    EXPECT_EQ(analyze_densities_next(d_, -1), -1);
    ASSERT_EQ(load("9 1 a\n3 1 b\n"), 2);
    EXPECT_EQ(analyze_densities_next(d_, -1), 3);
    EXPECT_EQ(analyze_densities_next(d_, 3), 9);
    EXPECT_EQ(analyze_densities_next(d_, 9), -1);
    // 5 lies between the ids 3 and 9 but is not in the table, so the walk ends instead of moving
    // on to 9. Apart from the starting -1, pass only ids that exist.
    EXPECT_EQ(analyze_densities_next(d_, 5), -1);
}

TEST_F(DensityTest, RefusedSetsAndMissingTables) {
    EXPECT_EQ(analyze_densities_set(d_, -1, "x", 1, nullptr), -1);
    EXPECT_EQ(analyze_densities_set(d_, 1, "x", -1, nullptr), -1);
    EXPECT_EQ(analyze_densities_set(d_, 1, nullptr, 1, nullptr), -1);
    // -1 stands for an id without a density, which also shows that the three refused sets stored
    // nothing.
    EXPECT_EQ(analyze_densities_density(d_, 1), -1);
    // After a clear the table refuses sets, loads no lines and finds no names until it is
    // initialised again.
    analyze_densities_clear(d_);
    EXPECT_EQ(analyze_densities_set(d_, 1, "x", 1, nullptr), -1);
    EXPECT_EQ(analyze_densities_load(d_, "1 1 x", nullptr, nullptr), 0);
    EXPECT_EQ(analyze_densities_name(d_, 1), nullptr);
    ASSERT_EQ(analyze_densities_init(d_), 0);
    EXPECT_EQ(analyze_densities_set(d_, 1, "x", 1, nullptr), 0);
    EXPECT_EQ(analyze_densities_create(nullptr), -1);
}

// Lines are written in id order whatever order they were loaded in. Blanks around a name are
// dropped and those inside it stay, so "copper wire" survives the round trip.
TEST_F(DensityTest, WrittenTextLoadsToTheSameText) {
    ASSERT_EQ(load("5 19.32 gold\n1 0.0012 air\n12 8.96  copper wire \n"), 3);
    const std::string first = write();
    analyze_densities *again = nullptr;
    ASSERT_EQ(analyze_densities_create(&again), 0);
    EXPECT_EQ(analyze_densities_load(again, first.c_str(), nullptr, nullptr), 3);
    char *buf = nullptr;
    analyze_densities_write(&buf, again);
    EXPECT_EQ(first, buf);
    EXPECT_EQ(first, "1\t0.0012\tair\n5\t19.32\tgold\n12\t8.96\tcopper wire\n");
    zu_free(buf, "test");
    analyze_densities_destroy(again);
}

}  // namespace
