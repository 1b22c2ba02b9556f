// Pointer tables: growth, searches, removal, concatenation, truncation and release.

#include <gtest/gtest.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <string>
#include <vector>

namespace {

// Distinct pointers to use as entries.
int g_obj[8];
// Only the addresses matter; the integers behind them are never read. The index must stay from 0
// to 7, so loops that run further pass i % 8 and thereby insert duplicates.
void *P(int i) {
    return &g_obj[i];
}

// Copies the first count slots, not the whole capacity, so comparing the result checks both the
// contents and the length of the table.
std::vector<void *> entries(const struct zu_ptbl *b) {
    return std::vector<void *>(b->buffer, b->buffer + b->count);
}

// Collects zu_log output while alive.
class PtblLogCapture {
  public:
    // The hook is registered with this object's address as its client pointer. The capture must
    // therefore stay at one address until the destructor deletes the same pair of function and
    // client.
    PtblLogCapture() { zu_log_add_hook(&PtblLogCapture::hook, this); }
    ~PtblLogCapture() { zu_log_delete_hook(&PtblLogCapture::hook, this); }
    std::string text;

  private:
    // Static because the log takes a plain function pointer; the object comes back through client.
    // Text is appended, so a message delivered in several pieces still reads as one string.
    static int hook(void *client, void *data) {
        static_cast<PtblLogCapture *>(client)->text += static_cast<const char *>(data);
        return 0;
    }
};

class PtblTest : public testing::Test {
  protected:
    // Frees t_ even when a failed ASSERT leaves a test early. A test that works only on local
    // tables leaves t_ zeroed, so its magic does not match and the free is skipped.
    void TearDown() override {
        if (t_.l.magic == ZU_PTBL_MAGIC) zu_ptbl_free(&t_);
    }
    struct zu_ptbl t_ = {};
};

TEST_F(PtblTest, GrowthFollowsInitialCapacity) {
    struct Case {
        const char *name;
        size_t init;
        int inserts;
        uint64_t capacity;
    } cases[] = {
        {"zero means 16", 0, 0, 16},
        {"five fit in five", 5, 5, 5},
        {"sixth of five grows to 20", 5, 6, 20},
        {"sixteen fit in sixteen", 16, 16, 16},
        {"seventeenth of 16 grows to 64", 16, 17, 64},
    };
    // An insertion into a full table multiplies the capacity by four: the sixth entry takes 5 to
    // 20 and the seventeenth takes 16 to 64. An initial size of 0 gives 16 slots before anything
    // is inserted.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct zu_ptbl b;
        zu_ptbl_init(&b, c.init, "test ptbl");
        for (int i = 0; i < c.inserts; i++) EXPECT_EQ(zu_ptbl_ins(&b, P(i % 8)), i);
        EXPECT_EQ(b.capacity, c.capacity);
        EXPECT_EQ(b.count, c.inserts);
        EXPECT_EQ(b.l.magic, ZU_PTBL_MAGIC);
        // A table in no list links to itself. The link holds the structure's own address, so a
        // plain struct copy would still point at the original.
        EXPECT_EQ(b.l.forw, &b.l);
        for (int i = 0; i < c.inserts; i++) EXPECT_EQ(ZU_PTBL_GET(&b, i), P(i % 8));
        zu_ptbl_free(&b);
    }
}

TEST_F(PtblTest, InsertIntoTableWithoutSlotsSetsItUp) {
    zu_ptbl_init(&t_, 4, "test ptbl");
    // Takes away the slots that init allocated, leaving count and capacity both 0. Four times 0 is
    // still 0, so the insertion has to choose a size itself, and it picks 16 rather than the 4
    // asked for at init.
    zu_free(t_.buffer, "test");
    t_.buffer = nullptr;
    t_.capacity = 0;
    EXPECT_EQ(zu_ptbl_ins(&t_, P(1)), 0);
    EXPECT_EQ(t_.capacity, 16u);
    EXPECT_EQ(ZU_PTBL_GET(&t_, 0), P(1));
}

TEST_F(PtblTest, LocateZeroAndInsUnique) {
    zu_ptbl_init(&t_, 0, "test ptbl");
    for (int i : {0, 1, 2, 3, 1, 5}) zu_ptbl_ins(&t_, P(i));

    // The search runs from the end: P(1) sits in slots 1 and 4, and 4 is returned.
    EXPECT_EQ(zu_ptbl_locate(&t_, P(1)), 4);
    EXPECT_EQ(zu_ptbl_locate(&t_, P(7)), -1);

    // A pointer already present yields its index and leaves the table alone; -1 means that the
    // pointer was missing and has now been appended.
    EXPECT_EQ(zu_ptbl_ins_unique(&t_, P(3)), 3);
    EXPECT_EQ(t_.count, 6);
    EXPECT_EQ(zu_ptbl_ins_unique(&t_, P(7)), -1);
    EXPECT_EQ(t_.count, 7);
    EXPECT_EQ(ZU_PTBL_GET(&t_, 6), P(7));

    // Every occurrence is overwritten with null, but the slots stay, so the count and the other
    // indexes do not change. Null can then be searched for like any entry, and the last one is in
    // slot 4.
    zu_ptbl_zero(&t_, P(1));
    EXPECT_EQ(t_.count, 7);
    EXPECT_EQ(ZU_PTBL_GET(&t_, 1), nullptr);
    EXPECT_EQ(ZU_PTBL_GET(&t_, 4), nullptr);
    EXPECT_EQ(zu_ptbl_locate(&t_, P(1)), -1);
    EXPECT_EQ(zu_ptbl_locate(&t_, nullptr), 4);
}

TEST_F(PtblTest, InsUniqueGrowsFullTable) {
    zu_ptbl_init(&t_, 1, "test ptbl");
    EXPECT_EQ(zu_ptbl_ins_unique(&t_, P(0)), -1);
    // The single slot is taken, so the capacity goes from 1 to 4 before the append. The -1 reports
    // an addition here, not a failure.
    EXPECT_EQ(zu_ptbl_ins_unique(&t_, P(1)), -1);
    EXPECT_EQ(t_.capacity, 4u);
    EXPECT_EQ(entries(&t_), (std::vector<void *>{P(0), P(1)}));
}

TEST_F(PtblTest, RemoveKeepsOrderOfTheRest) {
    struct Case {
        const char *name;
        std::vector<int> before;
        int target;
        int64_t removed;
        std::vector<int> after;
    } cases[] = {
        {"slots 1, 2 and 5 of seven", {0, 9, 9, 3, 4, 9, 6}, 9, 3, {0, 3, 4, 6}},
        {"absent", {0, 1, 2}, 9, 0, {0, 1, 2}},
        {"every slot", {9, 9, 9}, 9, 3, {}},
        {"first and last", {9, 1, 2, 9}, 9, 2, {1, 2}},
        {"empty table", {}, 9, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct zu_ptbl b;
        // Two slots make the seven-entry case grow to 8 before the removal, so compaction is also
        // tested on a buffer that was reallocated.
        zu_ptbl_init(&b, 2, "test ptbl");
        // Index 9 stands for the pointer being removed.
        auto ptr = [&b](int i) { return i == 9 ? (void *)&b : P(i); };
        for (int i : c.before) zu_ptbl_ins(&b, ptr(i));
        // The table's own address serves as the entry to remove, since it can equal no element of
        // g_obj. The result counts removed slots, not distinct pointers.
        EXPECT_EQ(zu_ptbl_rm(&b, &b), c.removed);
        std::vector<void *> want;
        for (int i : c.after) want.push_back(ptr(i));
        EXPECT_EQ(entries(&b), want);
        zu_ptbl_free(&b);
    }
}

TEST_F(PtblTest, CatAppendsAndCatUniqAddsMissingInReverse) {
    struct zu_ptbl src;
    zu_ptbl_init(&src, 0, "test src");
    for (int i : {0, 1, 2}) zu_ptbl_ins(&src, P(i));

    zu_ptbl_init(&t_, 0, "test dest");
    // The source is walked from its last entry to its first, hence 2, 1, 0 in the empty
    // destination. On the second call only P(3) is missing, so it alone is added.
    zu_ptbl_cat_uniq(&t_, &src);
    EXPECT_EQ(entries(&t_), (std::vector<void *>{P(2), P(1), P(0)}));

    zu_ptbl_ins(&src, P(3));
    zu_ptbl_cat_uniq(&t_, &src);
    EXPECT_EQ(entries(&t_), (std::vector<void *>{P(2), P(1), P(0), P(3)}));

    // Plain concatenation keeps source order and does not look for duplicates.
    zu_ptbl_cat(&t_, &src);
    EXPECT_EQ(entries(&t_), (std::vector<void *>{P(2), P(1), P(0), P(3), P(0), P(1), P(2), P(3)}));
    zu_ptbl_free(&src);
}

TEST_F(PtblTest, CatGrowsDestination) {
    struct zu_ptbl src;
    zu_ptbl_init(&src, 0, "test src");
    for (int i = 0; i < 20; i++) zu_ptbl_ins(&src, P(i % 8));
    zu_ptbl_init(&t_, 2, "test dest");
    zu_ptbl_ins(&t_, P(7));
    zu_ptbl_cat(&t_, &src);
    // The new size is computed from the destination's capacity (2, not its count of 1) and the
    // source's count (20, not its capacity of 64): (2 + 20) * 2 + 8 = 52.
    EXPECT_EQ(t_.capacity, (2u + 20u) * 2 + 8);
    ASSERT_EQ(t_.count, 21);
    for (int i = 0; i < 20; i++) EXPECT_EQ(ZU_PTBL_GET(&t_, i + 1), P(i % 8));
    zu_ptbl_free(&src);
}

TEST_F(PtblTest, TruncateShortensAndRaisesOverClearedSlots) {
    zu_ptbl_init(&t_, 4096, "test ptbl");
    // Raising the count of an empty table up to its capacity is allowed and shows that the slots
    // start out null.
    zu_ptbl_trunc(&t_, 4096);
    ASSERT_EQ(t_.count, 4096);
    for (int64_t i = 0; i < t_.count; i++) ASSERT_EQ(ZU_PTBL_GET(&t_, i), nullptr);

    // One more than the capacity is not honoured: the count stays at 4096 and the table does not
    // grow.
    zu_ptbl_trunc(&t_, 4097);
    EXPECT_EQ(t_.count, 4096);

    zu_ptbl_reset(&t_);
    for (int i = 0; i < 5; i++) zu_ptbl_ins(&t_, P(i));
    zu_ptbl_trunc(&t_, 2);
    EXPECT_EQ(entries(&t_), (std::vector<void *>{P(0), P(1)}));
    // Raising the count again exposes null slots, never the entries cut off before.
    zu_ptbl_trunc(&t_, 4);
    EXPECT_EQ(entries(&t_), (std::vector<void *>{P(0), P(1), nullptr, nullptr}));
    zu_ptbl_trunc(&t_, 0);
    EXPECT_EQ(t_.count, 0);
}

TEST_F(PtblTest, TruncateRefusesNegativeCount) {
    zu_ptbl_init(&t_, 0, "test ptbl");
    zu_ptbl_ins(&t_, P(0));
    PtblLogCapture log;
    zu_ptbl_trunc(&t_, -1);
    EXPECT_EQ(t_.count, 1);
    EXPECT_NE(log.text.find("negative"), std::string::npos) << log.text;
}

TEST_F(PtblTest, PrintListsEntriesWithTheirTypes) {
    zu_ptbl_init(&t_, 0, "test ptbl");
    struct zu_ptbl other;
    zu_ptbl_init(&other, 0, "test other");
    zu_ptbl_ins(&t_, &other);
    zu_ptbl_ins(&t_, nullptr);
    PtblLogCapture log;
    zu_pr_ptbl("tbl", &t_, 0);
    EXPECT_EQ(log.text, "tbl: zu_ptbl array with 2 entries\n");
    log.text.clear();
    zu_pr_ptbl("tbl", &t_, 1);
    EXPECT_NE(log.text.find(" zu_ptbl\n"), std::string::npos) << log.text;
    EXPECT_NE(log.text.find(" NULL entry\n"), std::string::npos) << log.text;
    zu_ptbl_free(&other);
}

TEST_F(PtblTest, TracingLogsCalls) {
    int saved = zu_debug;
    // The bit is added to whatever is already set. zu_debug is global, so it is restored before
    // the checks; otherwise the free in TearDown and later tests would be traced too.
    zu_debug |= ZU_DEBUG_PTBL;
    PtblLogCapture log;
    zu_ptbl_init(&t_, 0, "traced");
    zu_ptbl_ins(&t_, P(0));
    zu_ptbl_rm(&t_, P(0));
    zu_debug = saved;
    EXPECT_NE(log.text.find("len=0, traced)\n"), std::string::npos) << log.text;
    EXPECT_NE(log.text.find("zu_ptbl_ins("), std::string::npos) << log.text;
    EXPECT_NE(log.text.find(") ndel=1\n"), std::string::npos) << log.text;
}

TEST_F(PtblTest, FreeOfNullIsNoOpAndFreedTableFailsChecks) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    zu_ptbl_free(nullptr);
    struct zu_ptbl b;
    zu_ptbl_init(&b, 0, "test ptbl");
    zu_ptbl_free(&b);
    // The cleared magic is what lets later calls recognise a freed table: each child below exits
    // with status 12 and a message naming zu_ptbl.
    EXPECT_EQ(b.l.magic, 0u);
    EXPECT_EQ(b.buffer, nullptr);
    EXPECT_EXIT(zu_ptbl_ins(&b, P(0)), testing::ExitedWithCode(12), "zu_ptbl");
    EXPECT_EXIT(zu_ptbl_locate(&b, P(0)), testing::ExitedWithCode(12), "zu_ptbl");
}

}  // namespace
