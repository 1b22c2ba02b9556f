// Cyclic references: combinations that reach themselves through their members.

#include <gtest/gtest.h>
#include <tracer/fullpath.h>
#include <tracer/ls.h>
#include <zu/ptbl.h>

#include <set>
#include <string>

#include "walk_test_db.h"

namespace {

// Searches combinations for paths that come back to where they started. The fixture builds a small
// database with a direct cycle, a cycle through two combinations and one without; the tests
// compare the counts and, through take_paths, the paths found. That helper turns the table into a
// set of strings, so the order of discovery does not matter, and frees the paths and the table.
std::set<std::string> take_paths(zu_ptbl *tbl) {
    std::set<std::string> out;
    for (int64_t i = 0; i < tbl->count; i++) {
        auto *p = static_cast<db_full_path *>(ZU_PTBL_GET(tbl, i));
        char *s = db_path_to_string(p);
        out.insert(s ? s : "");
        if (s) zu_free(s, "path string");
        db_free_full_path(p);
        zu_free(p, "db_full_path");
    }
    zu_ptbl_free(tbl);
    return out;
}

// g contains itself; h and k contain each other; plain holds only a primitive.
class Cyclic : public testing::Test {
  protected:
    void SetUp() override {
        db_.leaf("s");
        db_.comb("g", "u {l s} {l g}");
        db_.comb("h", "- {l s} {l k}");
        db_.comb("k", "n {l h} {l missing}");
        db_.comb("plain", "l s");
    }
    TreeDb db_;
};

TEST_F(Cyclic, DirectSelfReference) {
    zu_ptbl tbl;
    memset(&tbl, 0, sizeof(tbl));  // set up by the search itself
    // Inside g the path /g/g is back at its start and the search stops there, so one cycle is
    // counted.
    EXPECT_EQ(db_cyclic_paths(&tbl, db_.dbip(), db_.dp("g")), 1);
    EXPECT_EQ(take_paths(&tbl), (std::set<std::string>{"/g/g"}));
}

// A null table asks for the count alone. The missing member of k does no harm.
TEST_F(Cyclic, CountsPerStartAndOverTheDirectory) {
    struct Case {
        const char *name;
        const char *start;
        int count;
    } cases[] = {
        {"h reaches itself through k", "h", 1},
        {"k reaches itself through h", "k", 1},
        {"no cycle", "plain", 0},
        {"primitive start", "s", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(db_cyclic_paths(nullptr, db_.dbip(), db_.dp(c.start)), c.count);
    }
    zu_ptbl tbl;
    zu_ptbl_init(&tbl, 4, "test table");
    // Without a start, the combinations of the directory are tried as starts in turn. g gives
    // /g/g, and the loop between h and k counts twice, as /h/k/h and as /k/h/k.
    EXPECT_EQ(db_cyclic_paths(&tbl, db_.dbip(), nullptr), 3);
    EXPECT_EQ(take_paths(&tbl), (std::set<std::string>{"/g/g", "/h/k/h", "/k/h/k"}));
    EXPECT_EQ(db_cyclic_paths(nullptr, nullptr, nullptr), 0);
}

// Neither combination holds a primitive, so the search has to end on the repeated name alone.
TEST(CyclicPair, TwoCombinationsContainingEachOther) {
    TreeDb db;
    db.comb("g", "l h");
    db.comb("h", "l g");
    EXPECT_EQ(db_cyclic_paths(nullptr, db.dbip(), db.dp("g")), 1);
    EXPECT_EQ(db_cyclic_paths(nullptr, db.dbip(), db.dp("h")), 1);
    zu_ptbl tbl;
    zu_ptbl_init(&tbl, 4, "test table");
    EXPECT_EQ(db_cyclic_paths(&tbl, db.dbip(), nullptr), 2);
    EXPECT_EQ(take_paths(&tbl), (std::set<std::string>{"/g/h/g", "/h/g/h"}));
}

}  // namespace
