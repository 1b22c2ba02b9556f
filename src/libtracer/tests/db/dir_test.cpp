// The directory: name hash, collisions, lookup, adding, deleting, renaming, buckets.

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "db/db_fixture.h"
#include <tracer/db.h>
#include <zu/vls.h>

namespace {

// An in-memory database closed at the end of the test.
class DirTest : public ::testing::Test {
  protected:
    void SetUp() override { dbip_ = db_open_inmem(); }
    void TearDown() override { db_close(dbip_); }

    // Adds a solid with no stored body behind it, which is enough for tests that deal with names
    // and chains only. The minor type travels by pointer, and db_diradd refuses a null one.
    struct directory *add(const char *name) {
        unsigned char minor = 4;
        return db_diradd(dbip_, name, RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
    }

    struct db_i *dbip_ = nullptr;
};

// Each byte is multiplied by its position counted from 1, the products are summed, and the sum is
// taken modulo 8192. "ab" gives 97 + 2 * 98 = 293. The byte 0xff has to count as 255 and not as a
// negative number, and a null name hashes like an empty one.
TEST(DirHash, WeightedSumOfBytes) {
    // Has to outlive the table of cases, which keeps only a pointer to its characters.
    std::string longz(200, 'z');
    struct Case {
        const char *name;
        const char *text;
        int hash;
    } cases[] = {
        {"single", "a", 97},
        {"weighted", "ab", 97 + 2 * 98},
        {"empty", "", 0},
        {"null", nullptr, 0},
        {"high bytes unsigned", "\xff", 255},
        // 200 letters 'z': 122 * (1 + ... + 200) = 2452200, modulo 8192.
        {"wraps", longz.c_str(), (int)(2452200 % 8192)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(db_dirhash(c.text), c.hash);
    }
}

// The first x keeps its name. The second finds it taken and becomes A_x, and the third finds A_x
// taken too and becomes B_x. The caller must therefore read the name from the returned entry and
// not assume the one it asked for.
TEST_F(DirTest, DuplicateNameGetsLetterPrefix) {
    ASSERT_NE(add("x"), nullptr);
    {
        DbLogCapture log;
        struct directory *dp = add("x");
        ASSERT_NE(dp, nullptr);
        EXPECT_STREQ(dp->d_namep, "A_x");
        EXPECT_EQ(log.text(), "db_dircheck: Duplicate of 'x', given temporary name 'A_x'\n");
    }
    // The earlier capture ended with its block, so two captures are not active at once.
    DbLogCapture log;
    struct directory *dp = add("x");
    ASSERT_NE(dp, nullptr);
    EXPECT_STREQ(dp->d_namep, "B_x");
    EXPECT_EQ(db_lookup(dbip_, "B_x", 0), dp);
}

// Taking the variants directly as names fills them all, from A_x to Z_x. The next x has nowhere to
// go and gets a null entry, and the message names the last variant tried.
TEST_F(DirTest, AllTwentySixVariantsTakenRefusesName) {
    ASSERT_NE(add("x"), nullptr);
    for (char c = 'A'; c <= 'Z'; c++) {
        std::string n = std::string(1, c) + "_x";
        ASSERT_NE(add(n.c_str()), nullptr);
    }
    DbLogCapture log;
    EXPECT_EQ(add("x"), nullptr);
    EXPECT_TRUE(log.has("db_dircheck: Duplicate of name 'Z_x', ignored\n")) << log.text();
    // x itself and its 26 variants; the refused name has added nothing.
    EXPECT_EQ(db_directory_size(dbip_), 27u);
}

// Fifteen characters and the terminating zero are the longest name kept inside the entry. One more
// character and the name gets storage of its own.
TEST_F(DirTest, ShortNamesInlineLongNamesAllocated) {
    struct Case {
        const char *name;
        std::string text;
        bool inline_name;
    } cases[] = {
        {"15 characters", std::string(15, 'n'), true},
        {"16 characters", std::string(16, 'm'), false},
        {"300 characters", std::string(300, 'k'), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct directory *dp = add(c.text.c_str());
        ASSERT_NE(dp, nullptr);
        // The name pointer aims at the entry's own buffer exactly when the name is stored inline.
        EXPECT_EQ(dp->d_namep == dp->d_namebuf, c.inline_name);
        EXPECT_EQ(c.text, dp->d_namep);
        EXPECT_EQ(db_lookup(dbip_, c.text.c_str(), 0), dp);
    }
}

// ab gives 97 + 2 * 98 and ca gives 99 + 2 * 97, both 293, so the two entries hang in one chain
// and only a comparison of the names can separate them.
TEST_F(DirTest, NamesSharingAChainAreToldApart) {
    // "ab" and "ca" both weigh 293.
    ASSERT_EQ(db_dirhash("ab"), db_dirhash("ca"));
    struct directory *ab = add("ab");
    struct directory *ca = add("ca");
    ASSERT_NE(ab, nullptr);
    ASSERT_NE(ca, nullptr);
    EXPECT_STREQ(ca->d_namep, "ca");  // no clash: names differ
    EXPECT_EQ(db_lookup(dbip_, "ab", 0), ab);
    EXPECT_EQ(db_lookup(dbip_, "ca", 0), ca);
    // The start of a held name and a longer name that begins with it must both miss.
    EXPECT_EQ(db_lookup(dbip_, "a", 0), nullptr);
    EXPECT_EQ(db_lookup(dbip_, "abc", 0), nullptr);

    // Unlinking one entry must leave the other one in the chain reachable.
    EXPECT_EQ(db_dirdelete(dbip_, ab), 0);
    EXPECT_EQ(db_lookup(dbip_, "ab", 0), nullptr);
    EXPECT_EQ(db_lookup(dbip_, "ca", 0), ca);
}

// The result is a null entry in each case; only the log depends on the noisy argument. A null name
// is treated like an empty one and has its own message, different from that for a name that does
// not exist.
TEST_F(DirTest, LookupMessagesOnlyWhenNoisy) {
    struct Case {
        const char *name;
        const char *text;
        int noisy;
        const char *message;
    } cases[] = {
        {"quiet miss", "nope", 0, ""},
        {"noisy miss", "nope", 1, "db_lookup(nope) failed: nope does not exist\n"},
        {"quiet empty", "", 0, ""},
        {"noisy empty", "", 1, "db_lookup received NULL or empty name\n"},
        {"noisy null", nullptr, 1, "db_lookup received NULL or empty name\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DbLogCapture log;
        EXPECT_EQ(db_lookup(dbip_, c.text, c.noisy), nullptr);
        // Compares the whole log, so a quiet lookup must write nothing at all.
        EXPECT_EQ(log.text(), c.message);
    }
}

// A refused name returns null and logs the reason. The final count shows that neither refusal left
// an entry behind.
TEST_F(DirTest, AddRefusesBadInput) {
    unsigned char minor = 4;
    {
        DbLogCapture log;
        EXPECT_EQ(db_diradd(dbip_, "", RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor), nullptr);
        EXPECT_EQ(log.text(), "db_diradd() object with empty name is illegal, ignored\n");
    }
    {
        DbLogCapture log;
        EXPECT_EQ(db_diradd(dbip_, "m", RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, nullptr), nullptr);
        EXPECT_EQ(log.text(),
                  "WARNING: db_diradd() called with a null minor type pointer for object m\n"
                  "Ignoring m\n");
    }
    // v5 names may hold slashes.
    EXPECT_NE(db_diradd(dbip_, "a/b", RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor), nullptr);
    EXPECT_EQ(db_directory_size(dbip_), 1u);
}

// The address, length and minor type are taken as given. The major type is not an argument:
// db_diradd sets it to 1 itself.
TEST_F(DirTest, AddFillsEntry) {
    unsigned char minor = 31;
    struct directory *dp =
        db_diradd(dbip_, "c", 4096, 64, RT_DIR_COMB | RT_DIR_REGION | RT_DIR_INMEM, &minor);
    ASSERT_NE(dp, nullptr);
    EXPECT_EQ(dp->d_addr, 4096);
    EXPECT_EQ(dp->d_len, 64u);
    EXPECT_EQ(dp->d_flags, RT_DIR_COMB | RT_DIR_REGION);  // RT_DIR_INMEM is not taken
    EXPECT_EQ(dp->d_major_type, 1);
    EXPECT_EQ(dp->d_minor_type, 31);
    // A new entry starts with no references and an empty use list.
    EXPECT_EQ(dp->d_nref, 0);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&dp->d_use_list));
}

// The flags are worked out from the major and minor types, the hidden mark and the attributes. The
// region attribute matters for a combination only: the last case passes the same set with a
// primitive and still gets RT_DIR_SOLID alone.
TEST_F(DirTest, Diradd5FlagsFromTypes) {
    zu_attribute_value_set region;
    zu_avs_init(&region, 2, "test");
    zu_avs_add(&region, "region", "R");
    struct Case {
        const char *name;
        unsigned char major, minor, hidden;
        zu_attribute_value_set *avs;
        int flags;
    } cases[] = {
        {"binary", 9, 2, 0, nullptr, RT_DIR_NON_GEOM},
        {"major 10", 10, 0, 0, nullptr, RT_DIR_NON_GEOM},
        {"attribute only hidden", 2, 0, 1, nullptr, RT_DIR_HIDDEN},
        {"combination", 1, 31, 0, nullptr, RT_DIR_COMB},
        {"region", 1, 31, 0, &region, RT_DIR_COMB | RT_DIR_REGION},
        {"primitive", 1, 4, 0, &region, RT_DIR_SOLID},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct directory *dp =
            db_diradd5(dbip_, c.name, RT_DIR_PHONY_ADDR, c.major, c.minor, c.hidden, 0, c.avs);
        ASSERT_NE(dp, nullptr);
        EXPECT_EQ(dp->d_flags, c.flags);
        EXPECT_EQ(dp->d_major_type, c.major);
        EXPECT_EQ(dp->d_minor_type, c.minor);
    }
    zu_avs_free(&region);
}

// Delete and rename both find the chain from the entry's current name. Changing q to r moves the
// hash from 113 to 114, so both search a chain that does not hold the entry, and they fail.
TEST_F(DirTest, DeleteOfEntryOutsideItsChainFails) {
    struct directory *dp = add("q");
    ASSERT_NE(dp, nullptr);
    // The name changed behind the directory's back: the entry is not in that name's chain.
    dp->d_namebuf[0] = 'r';
    EXPECT_EQ(db_dirdelete(dbip_, dp), -1);
    EXPECT_EQ(db_rename(dbip_, dp, "s"), -1);
    // With the old name back, the entry is found and removed, which also shows that the failed
    // calls left it in its chain.
    dp->d_namebuf[0] = 'q';
    EXPECT_EQ(db_dirdelete(dbip_, dp), 0);
    EXPECT_FALSE(db_is_directory_non_empty(dbip_));
}

// The entry of a deleted object is handed out again for the next one. A pointer kept after
// db_dirdelete may thus come to describe a different object.
TEST_F(DirTest, DeletedEntriesAreReused) {
    struct directory *dp = add("first");
    ASSERT_EQ(db_dirdelete(dbip_, dp), 0);
    struct directory *again = add("second");
    EXPECT_EQ(again, dp);
    EXPECT_STREQ(again->d_namep, "second");
}

// The entry keeps its address through a rename, so pointers to it stay good, but its name moves:
// from the inline buffer to allocated storage and back again. A saved d_namep must not be used
// after a rename.
TEST_F(DirTest, RenameMovesEntryBetweenChains) {
    struct directory *dp = add("short");
    ASSERT_NE(dp, nullptr);
    std::string long_name(40, 'L');
    ASSERT_EQ(db_rename(dbip_, dp, long_name.c_str()), 0);
    EXPECT_EQ(db_lookup(dbip_, "short", 0), nullptr);
    EXPECT_EQ(db_lookup(dbip_, long_name.c_str(), 0), dp);
    EXPECT_NE(dp->d_namep, dp->d_namebuf);
    ASSERT_EQ(db_rename(dbip_, dp, "tiny"), 0);
    EXPECT_EQ(db_lookup(dbip_, "tiny", 0), dp);
    EXPECT_EQ(dp->d_namep, dp->d_namebuf);
    EXPECT_EQ(db_directory_size(dbip_), 1u);
}

// The bucket number is the hash, so a, with hash 97, heads bucket 97. Bucket 8191 is the last
// valid one and is merely empty, while 8192 and -1 lie outside the table and must give null.
TEST_F(DirTest, BucketsAndCounts) {
    EXPECT_EQ(db_directory_size(dbip_), 0u);
    EXPECT_EQ(db_is_directory_non_empty(dbip_), 0);
    struct directory *dp = add("a");
    EXPECT_EQ(db_dirptr(dbip_, 97), dp);
    EXPECT_EQ(db_dirptr(dbip_, 8191), nullptr);
    EXPECT_EQ(db_dirptr(dbip_, 8192), nullptr);
    EXPECT_EQ(db_dirptr(dbip_, -1), nullptr);
    EXPECT_EQ(db_is_directory_non_empty(dbip_), 1);
    EXPECT_EQ(db_ck_directory(dbip_), 0);
}

// Enough entries to need at least three blocks. The lookups of the first and the last name show
// that growing leaves earlier entries reachable.
TEST_F(DirTest, ManyEntriesSpanSeveralBlocks) {
    for (int k = 0; k < 2500; k++) {
        std::string n = "obj" + std::to_string(k);
        ASSERT_NE(add(n.c_str()), nullptr);
    }
    EXPECT_EQ(db_directory_size(dbip_), 2500u);
    // A lower bound only, so the test does not fix how many entries a block holds.
    EXPECT_GE(dbip_->i->dbi_directory_blocks.count, 3);
    EXPECT_NE(db_lookup(dbip_, "obj2499", 0), nullptr);
    EXPECT_NE(db_lookup(dbip_, "obj0", 0), nullptr);
}

// One entry of each kind: the region flag gives REG, a combination without it COM, and a solid
// SOL. Lengths are padded to five digits and the two counts to two, while the address is not
// padded.
TEST_F(DirTest, DumpListsEntriesByKind) {
    unsigned char minor = 31;
    db_diradd(dbip_, "reg", 0, 8, RT_DIR_COMB | RT_DIR_REGION, &minor);
    db_diradd(dbip_, "com", 16, 8, RT_DIR_COMB, &minor);
    // The variable can be changed between calls because the entries made so far have already taken
    // its value.
    minor = 4;
    db_diradd(dbip_, "sol", 128, 24, RT_DIR_SOLID, &minor);
    DbLogCapture log;
    db_pr_dir(dbip_);
    EXPECT_TRUE(log.has("Read/Write]\n")) << log.text();
    EXPECT_TRUE(log.has("Title = Untitled Zarvik Database\n"));
    EXPECT_TRUE(log.has(" REG d_addr=0 len=00008 use=00 nref=00 reg\n")) << log.text();
    EXPECT_TRUE(log.has(" COM d_addr=16 len=00008 use=00 nref=00 com\n"));
    EXPECT_TRUE(log.has(" SOL d_addr=128 len=00024 use=00 nref=00 sol\n"));
}

// What a walk of the name's chain finds: the reference the lookups must agree with.
struct directory *chain_find(const struct db_i *dbip, const char *name) {
    // Starts at the head of the bucket, so if two entries share a name, the one nearer the head is
    // returned.
    for (struct directory *dp = db_dirptr(dbip, db_dirhash(name)); dp; dp = dp->d_next)
        if (strcmp(dp->d_namep, name) == 0) return dp;
    return nullptr;
}

// Every name the chains hold is found as the chain walk finds it, and every name of `gone`
// (no longer held) is not found at all.
void expect_lookups_follow_chains(const struct db_i *dbip, const std::vector<std::string> &gone) {
    // Counted by walking the chains themselves, so that it can be held against db_directory_size
    // afterwards.
    size_t entries = 0;
    for (int b = 0; b < RT_DBNHASH; b++) {
        for (struct directory *dp = db_dirptr(dbip, b); dp; dp = dp->d_next) {
            entries++;
            // An entry has to hang in the bucket its present name hashes to; a rename that forgot
            // to move it would be caught here.
            ASSERT_EQ(db_dirhash(dp->d_namep), b) << dp->d_namep;
            // Compares addresses and not names, so finding another entry of the same name counts
            // as a failure.
            ASSERT_EQ(db_lookup(dbip, dp->d_namep, 0), chain_find(dbip, dp->d_namep))
                << dp->d_namep;
        }
    }
    EXPECT_EQ(entries, db_directory_size(dbip));
    for (const std::string &n : gone) {
        if (chain_find(dbip, n.c_str())) continue;  // taken again since
        EXPECT_EQ(db_lookup(dbip, n.c_str(), 0), nullptr) << n;
    }
}

// Names such as "obj12.s" crowd into few chains; the lookups must still give what the chains
// give through every kind of edit, including a table that grows while entries come and go.
TEST_F(DirTest, LookupsFollowChainsThroughEdits) {
    std::vector<std::string> gone;
    std::vector<struct directory *> live;
    // Names of one length often share a hash. "obj60.s" and "obj14.s" differ only in positions 4
    // and 5, where 4 * 54 + 5 * 48 and 4 * 49 + 5 * 52 are both 456.
    auto name_of = [](int k) { return "obj" + std::to_string(k) + ".s"; };
    for (int k = 0; k < 3000; k++) {
        struct directory *dp = add(name_of(k).c_str());
        ASSERT_NE(dp, nullptr);
        live.push_back(dp);
    }
    expect_lookups_follow_chains(dbip_, gone);

    // Delete every third entry, rename every fifth to a long name, every seventh to a short one.
    for (size_t k = 0; k < live.size(); k++) {
        struct directory *dp = live[k];
        if (!dp) continue;
        // Copied now, because deleting or renaming the entry gives up the storage of its name.
        std::string old = dp->d_namep;
        // The first test that matches decides. Entry 15 is deleted and not renamed, entry 35 gets
        // a long name and not a short one, and entry 0 is deleted.
        if (k % 3 == 0) {
            ASSERT_EQ(db_dirdelete(dbip_, dp), 0);
            live[k] = nullptr;
            gone.push_back(old);
        } else if (k % 5 == 0) {
            ASSERT_EQ(db_rename(dbip_, dp, ("renamed_with_a_long_name_" + old).c_str()), 0);
            gone.push_back(old);
        } else if (k % 7 == 0) {
            ASSERT_EQ(db_rename(dbip_, dp, ("r" + std::to_string(k)).c_str()), 0);
            gone.push_back(old);
        }
    }
    expect_lookups_follow_chains(dbip_, gone);

    // Adding names that exist gives "A_" names; deleted names can be used again.
    for (int k = 0; k < 30; k++) {
        std::string n = name_of(k);
        struct directory *dp = add(n.c_str());
        ASSERT_NE(dp, nullptr);
        // The same three tests as in the edits above: these names were given up, so they can be
        // taken as they are. Entry 1 was left alone, so adding its name again gives "A_obj1.s".
        if (k % 3 == 0 || k % 5 == 0 || k % 7 == 0)
            EXPECT_EQ(n, dp->d_namep);
        else
            EXPECT_EQ("A_" + n, dp->d_namep);
    }
    // Some names in gone are now held again; the helper skips those and still checks the rest.
    expect_lookups_follow_chains(dbip_, gone);
}

// A rename does not look for clashes, so two entries can share a name; lookups then give the
// one that a walk of the chain meets first, and the other once that one has gone.
TEST_F(DirTest, SharedNameAfterRenameFollowsChainOrder) {
    struct Case {
        const char *name;
        bool rename_first;  // which entry takes the other's name
    } cases[] = {{"second takes the name of the first", false},
                 {"first takes the name of the second", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct directory *a = add("twin_a");
        struct directory *b = add("twin_b");
        // The entry that takes over the other's name. Trying both ways shows that the outcome
        // depends on the rename and not on which entry was added first.
        struct directory *moved = c.rename_first ? a : b;
        struct directory *kept = c.rename_first ? b : a;
        ASSERT_EQ(db_rename(dbip_, moved, kept->d_namep), 0);
        // A copy is needed, as the name is still looked up after both entries have been deleted.
        const std::string shared = kept->d_namep;
        EXPECT_EQ(db_lookup(dbip_, shared.c_str(), 0), chain_find(dbip_, shared.c_str()));
        // The renamed entry is met first whether it was the older or the newer of the two, so it
        // hides the other one until it is deleted.
        EXPECT_EQ(db_lookup(dbip_, shared.c_str(), 0), moved);
        ASSERT_EQ(db_dirdelete(dbip_, moved), 0);
        EXPECT_EQ(db_lookup(dbip_, shared.c_str(), 0), kept);
        ASSERT_EQ(db_dirdelete(dbip_, kept), 0);
        EXPECT_EQ(db_lookup(dbip_, shared.c_str(), 0), nullptr);
        // Neither name may remain, or the next case would get "A_" names from add.
        EXPECT_EQ(db_lookup(dbip_, "twin_b", 0), nullptr);
    }
}

// Each record starts with a number that identifies its type, and memory without the right one ends
// the process with exit code 12 and a message naming the type expected.
TEST(DirDeath, WrongRecordsAreFatal) {
    // Has GoogleTest run the test program anew for each death test instead of only forking.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    uint64_t not_a_db[8] = {};
    EXPECT_EXIT(db_lookup((struct db_i *)not_a_db, "a", 0), testing::ExitedWithCode(12),
                "struct db_i");
    struct db_i *dbip = db_open_inmem();
    EXPECT_EXIT(db_dirdelete(dbip, (struct directory *)not_a_db), testing::ExitedWithCode(12),
                "directory");
    // The fatal call happened in a child process, so the database in this one is still open and
    // has to be closed.
    db_close(dbip);
}

}  // namespace
