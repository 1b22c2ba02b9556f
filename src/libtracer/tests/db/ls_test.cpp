// Listing entries by kind and pattern, globbing database paths, and name/entry conversions.

#include <gtest/gtest.h>
#include <tracer/ls.h>
#include <zu/path.h>

#include <set>
#include <string>

#include "walk_test_db.h"

namespace {

// A small tree of combinations around one primitive is listed with db_ls, globbed with
// db_path_glob and converted between names and entries. Results are gathered into sets, so the
// tests do not depend on the order in which entries come back. Arrays of entries and names end
// with a null pointer, and the caller frees them.
std::set<std::string> names_of(directory **dpv) {
    std::set<std::string> out;
    for (size_t i = 0; dpv && dpv[i]; i++) out.insert(dpv[i]->d_namep);
    return out;
}

// a1, a2 combinations (a2 a region), ab a primitive, b a combination holding a1 twice and ab;
// loop contains itself; _GLOBAL is hidden.
class Listing : public testing::Test {
  protected:
    void SetUp() override {
        db_.leaf("ab");
        db_.comb("a1", "l ab");
        CombData r;
        r.region = true;
        db_.comb("a2", "l ab", r);
        db_.comb("b", "u {u {l a1} {l ab}} {l a1}");
        db_.comb("loop", "u {l ab} {l loop}");
        // Reference counts as a recount would leave them.
        db_.dp("ab")->d_nref = 4;
        // The counts match the tree: ab is used by a1, a2, b and loop, a1 twice by b, and loop
        // once by itself. The tops case expects a2 and b, the two combinations given no count
        // here; its own reference keeps loop out.
        db_.dp("a1")->d_nref = 2;
        db_.dp("loop")->d_nref = 1;
    }
    std::set<std::string> ls(int flags, const char *pattern) {
        // Starts null because db_ls leaves the pointer alone when nothing matches.
        directory **dpv = nullptr;
        size_t n = db_ls(db_.dbip(), flags, pattern, &dpv);
        std::set<std::string> out = names_of(dpv);
        // A set drops repeats, so an entry listed twice would make it smaller than the returned
        // count.
        EXPECT_EQ(out.size(), n);
        // Only the array is released; the entries still belong to the database.
        if (dpv) zu_free(dpv, "directory pointer array");
        return out;
    }
    TreeDb db_;
};

TEST_F(Listing, SelectsByKindAndPattern) {
    using S = std::set<std::string>;
    struct Case {
        const char *name;
        int flags;
        const char *pattern;
        S want;
    } cases[] = {
        {"everything visible", 0, nullptr, S{"ab", "a1", "a2", "b", "loop"}},
        {"hidden too", LS_SEL_HIDDEN, nullptr, S{"ab", "a1", "a2", "b", "loop", "_GLOBAL"}},
        {"combinations named a*", LS_SEL_COMB, "a*", S{"a1", "a2"}},
        {"primitives", LS_SEL_PRIM, nullptr, S{"ab"}},
        {"regions", LS_SEL_REGION, nullptr, S{"a2"}},
        {"tops", LS_SEL_TOP, nullptr, S{"a2", "b"}},
        {"cyclic", LS_SEL_CYCLIC, nullptr, S{"loop"}},
        {"no match", LS_SEL_COMB, "zz*", S{}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ls(c.flags, c.pattern), c.want);
    }
    // Without an output array only the count comes back.
    EXPECT_EQ(db_ls(db_.dbip(), LS_SEL_PRIM, nullptr, nullptr), 1u);
    // A marker address that is never dereferenced: it shows that a search with no match does not
    // write to the output pointer.
    directory **untouched = reinterpret_cast<directory **>(0x1);
    EXPECT_EQ(db_ls(db_.dbip(), LS_SEL_COMB, "zz*", &untouched), 0u);
    EXPECT_EQ(untouched, reinterpret_cast<directory **>(0x1));
}

TEST_F(Listing, GlobsMembersAsFiles) {
    using S = std::set<std::string>;
    struct Case {
        const char *name;
        const char *pattern;
        S want;
    } cases[] = {
        {"distinct members", "/b/*", S{"/b/a1", "/b/ab"}},
        {"nested", "/b/a1/*", S{"/b/a1/ab"}},
        {"root", "/a*", S{"/a1", "/a2", "/ab"}},
        {"primitive has no members", "/ab/*", S{}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zu_glob_context *ctx = zu_glob_ctx_create();
        EXPECT_EQ(db_path_glob(ctx, c.pattern, 0, db_.dbip()), 0);
        S got;
        for (int i = 0; i < ctx->path_count; i++) got.insert(zu_vls_cstr(ctx->paths[i]));
        EXPECT_EQ(got, c.want);
        zu_glob_ctx_destroy(ctx);
    }
    zu_glob_context *ctx = zu_glob_ctx_create();
    // A missing pattern, database or context is each refused with -1.
    EXPECT_EQ(db_path_glob(ctx, nullptr, 0, db_.dbip()), -1);
    EXPECT_EQ(db_path_glob(ctx, "/b/*", 0, nullptr), -1);
    EXPECT_EQ(db_path_glob(nullptr, "/b/*", 0, db_.dbip()), -1);
    zu_glob_ctx_destroy(ctx);
}

TEST_F(Listing, NamesAndEntries) {
    const char *argv[] = {"a1", "nosuch", nullptr};
    // An unknown name still yields an entry, marked by the phony address and not entered in the
    // directory, so position i of the result answers argv[i].
    directory **dpv = db_argv_to_dpv(db_.dbip(), argv);
    ASSERT_NE(dpv, nullptr);
    EXPECT_EQ(dpv[0], db_.dp("a1"));
    ASSERT_NE(dpv[1], nullptr);
    EXPECT_STREQ(dpv[1]->d_namep, "nosuch");
    EXPECT_EQ(dpv[1]->d_addr, RT_DIR_PHONY_ADDR);
    EXPECT_EQ(db_lookup(db_.dbip(), "nosuch", 0), nullptr);
    EXPECT_EQ(dpv[2], nullptr);

    char **names = db_dpv_to_argv(dpv);
    ASSERT_NE(names, nullptr);
    // The name array borrows the entries' own strings, so it is freed alone and its strings are
    // not.
    EXPECT_EQ(names[0], dpv[0]->d_namep);
    EXPECT_STREQ(names[1], "nosuch");
    EXPECT_EQ(names[2], nullptr);
    zu_free(names, "char pointer array");

    // The made-up entry belongs to the caller. Its name goes first, since it is reached through
    // the entry; dpv[0] is the database's and is not freed.
    zu_free(dpv[1]->d_namep, "d_namep");
    zu_free(dpv[1], "struct directory");
    zu_free(dpv, "directory pointer array");

    const char *empty[] = {nullptr};
    // An empty list gives null, not an array holding just the terminator.
    EXPECT_EQ(db_argv_to_dpv(db_.dbip(), empty), nullptr);
    EXPECT_EQ(db_dpv_to_argv(nullptr), nullptr);
}

}  // namespace
