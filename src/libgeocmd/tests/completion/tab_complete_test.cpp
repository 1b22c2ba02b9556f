// Completion of command names and of object and member names.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <geocmd/plugin.h>
#include <geocmd/tab_complete.h>

#include "drawing_fixture.h"

namespace {

// Takes a completion list over, returning its names and freeing it.
std::vector<std::string> take(const char **list, int n) {
    std::vector<std::string> names;
    // A null list counts as no names, which lets callers pass on the result of a call that stored
    // nothing.
    if (!list) return names;
    // Building a string from a null pointer is undefined, so a gap in the list becomes a visible
    // word that fails the comparison instead.
    for (int k = 0; k < n; k++) names.emplace_back(list[k] ? list[k] : "<null>");
    EXPECT_EQ(list[n], nullptr) << "the list must end in a null entry";
    // The names have been copied into strings by now, so the list can go.
    ged_free_completions(list);
    return names;
}

using Names = std::vector<std::string>;

TEST(CmdCompletions, SeedsSelectRegisteredNames) {
    const char **list = nullptr;
    int n = ged_cmd_completions(&list, "dra");
    EXPECT_EQ(take(list, n), Names{"draw"});

    list = nullptr;
    n = ged_cmd_completions(&list, "no_such_command_prefix");
    EXPECT_EQ(n, 0);
    // No match still stores a list that holds just the closing null, and the caller has to free
    // it. Null arguments, by contrast, store no list.
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[0], nullptr);
    ged_free_completions(list);
}

TEST(CmdCompletions, EmptySeedGivesEveryCommandOnceWithoutAliases) {
    const char **list = nullptr;
    const int n = ged_cmd_completions(&list, "");
    Names names = take(list, n);
    char **all = nullptr;
    const int count = ged_cmd_list(&all);
    // Each name and the array itself are separate allocations, so both levels are freed.
    for (int k = 0; k < count; k++) zu_free(all[k], "cmd name");
    zu_free(all, "ged_cmd_list");
    EXPECT_EQ(n, count);
    // A set drops duplicates, so equal sizes mean that no name came twice.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    for (const std::string &s : names) EXPECT_NE(s.rfind("_kedra_", 0), 0u) << s;
    EXPECT_NE(std::find(names.begin(), names.end(), "ls"), names.end());
}

TEST(CmdCompletions, NullArgumentsStoreNothing) {
    const char **list = nullptr;
    EXPECT_EQ(ged_cmd_completions(nullptr, "dra"), 0);
    EXPECT_EQ(ged_cmd_completions(&list, nullptr), 0);
    EXPECT_EQ(list, nullptr);
}

// r1, r10, r2, s1 and sph.s are boxes; all holds s1 then r1 (tree order differs from name
// order); top holds all. The top-level objects are r10, r2, sph.s and top.
class GeomCompletions : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char *name : {"r1", "r10", "r2", "s1", "sph.s"}) db_.box(name);
        db_.comb("all", {{"s1"}, {"r1"}});
        db_.comb("top", {{"all"}});
        zu_vls_init(&cprefix_);
        // A word that no completion produces, so a test can tell "set to empty" from "not written
        // at all".
        zu_vls_strcpy(&cprefix_, "untouched");
    }
    void TearDown() override { zu_vls_free(&cprefix_); }

    // Passes the list to take(), which frees it, so a test only handles strings. The prefix stays
    // in cprefix_ until the next call changes it.
    Names complete(const char *seed, int *n_out = nullptr) {
        const char **list = nullptr;
        const int n = ged_geom_completions(&list, &cprefix_, db_.dbip(), seed);
        if (n_out) *n_out = n;
        return take(list, n);
    }
    std::string cprefix() const { return zu_vls_cstr(&cprefix_); }

    TestDb db_;
    struct zu_vls cprefix_;
};

TEST_F(GeomCompletions, ObjectNamesInNaturalOrder) {
    // Digits are compared as numbers, which puts r10 after r2 where a plain character sort would
    // give r1, r10, r2. Without a slash all objects are searched, so r1 is found although it lies
    // below all.
    EXPECT_EQ(complete("r"), (Names{"r1", "r2", "r10"}));
    EXPECT_EQ(cprefix(), "r");
    EXPECT_EQ(complete("sph"), Names{"sph.s"});
    EXPECT_EQ(cprefix(), "sph");
}

TEST_F(GeomCompletions, MembersBelowAPath) {
    // cprefix is the text after the last slash. Members come in tree order, s1 before r1, and are
    // filtered by that text. Below a bare slash the top-level objects are listed without
    // filtering, so "/x" gives all four while "all/x" gives none.
    struct Case {
        const char *seed;
        Names names;
        const char *cprefix;
    } cases[] = {
        {"all/", {"s1", "r1"}, ""},
        {"all/r", {"r1"}, "r"},
        {"top/all/s", {"s1"}, "s"},
        {"all/x", {}, "x"},
        {"/x", {"r2", "r10", "sph.s", "top"}, "x"},
        {"/", {"r2", "r10", "sph.s", "top"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seed);
        // Reset for each case, or a call that wrote nothing could pass on the value left by the
        // one before.
        zu_vls_strcpy(&cprefix_, "untouched");
        EXPECT_EQ(complete(c.seed), c.names);
        EXPECT_EQ(cprefix(), c.cprefix);
    }
}

// One seed goes through a box, one through a name that does not exist, and one matches no object.
// None of them writes the prefix, whereas "all/x" also finds nothing but does write it, since all
// is a combination.
TEST_F(GeomCompletions, PathsThroughNoCombinationGiveNothing) {
    for (const char *seed : {"sph.s/x", "missing/x", "nomatch"}) {
        SCOPED_TRACE(seed);
        int n = -1;
        EXPECT_TRUE(complete(seed, &n).empty());
        EXPECT_EQ(n, 0);
        EXPECT_EQ(cprefix(), "untouched");
    }
}

TEST_F(GeomCompletions, NullArgumentsStoreNothing) {
    const char **list = nullptr;
    EXPECT_EQ(ged_geom_completions(&list, nullptr, db_.dbip(), "r"), 0);
    EXPECT_EQ(ged_geom_completions(&list, &cprefix_, nullptr, "r"), 0);
    EXPECT_EQ(ged_geom_completions(&list, &cprefix_, db_.dbip(), nullptr), 0);
    EXPECT_EQ(ged_geom_completions(nullptr, &cprefix_, db_.dbip(), "r"), 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(cprefix(), "untouched");
}

}  // namespace
