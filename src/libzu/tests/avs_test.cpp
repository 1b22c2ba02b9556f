// Attribute/value sets: placement of pairs on add, replace, merge and remove; ownership.

#include <gtest/gtest.h>
#include <zu/avs.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Collects zu_log output while alive.
class AvsLogCapture {
  public:
    // The hook is registered together with this object's address, so the object must stay where it
    // is until the destructor removes the same pair.
    AvsLogCapture() { zu_log_add_hook(&AvsLogCapture::hook, this); }
    ~AvsLogCapture() { zu_log_delete_hook(&AvsLogCapture::hook, this); }
    std::string text;

  private:
    // Static because the log takes a plain function pointer; client brings back the object that
    // was registered. Returned messages are appended, so a test clears text between steps.
    static int hook(void *client, void *data) {
        static_cast<AvsLogCapture *>(client)->text += static_cast<const char *>(data);
        return 0;
    }
};

// Gives each test an empty set and frees it afterwards, so a test must leave s_ in a state that
// zu_avs_free can handle, even after editing its fields directly.
class AvsTest : public testing::Test {
  protected:
    void SetUp() override { zu_avs_init_empty(&s_); }
    void TearDown() override { zu_avs_free(&s_); }

    // The pairs in array order; a null value reads as "<null>".
    Pairs pairs() const {
        Pairs out;
        for (size_t i = 0; i < s_.count; i++)
            out.emplace_back(s_.avp[i].name, s_.avp[i].value ? s_.avp[i].value : "<null>");
        return out;
    }

    // Goes through zu_avs_add, so a name repeated in ps replaces the earlier value instead of
    // adding a second pair.
    void add_all(const Pairs &ps) {
        for (const auto &p : ps) zu_avs_add(&s_, p.first.c_str(), p.second.c_str());
    }

    struct zu_attribute_value_set s_;
};

TEST_F(AvsTest, AddAppendsThenReplacesInPlace) {
    // The result tells what happened: 2 for an appended pair, 1 for a replaced value, 0 for a
    // refused name.
    EXPECT_EQ(zu_avs_add(&s_, "a", "1"), 2);
    EXPECT_EQ(zu_avs_add(&s_, "b", "2"), 2);
    EXPECT_EQ(zu_avs_add(&s_, "a", "3"), 1);
    EXPECT_EQ(pairs(), (Pairs{{"a", "3"}, {"b", "2"}}));
    EXPECT_STREQ(zu_avs_get(&s_, "a"), "3");
    EXPECT_EQ(zu_avs_get(&s_, "A"), nullptr);
    EXPECT_EQ(zu_avs_get(&s_, nullptr), nullptr);
}

TEST_F(AvsTest, RefusedNamesChangeNothing) {
    // The name is checked before the set: with a null name even a null set is just refused,
    // whereas a null set with a real name ends the process, as AvsDeath shows.
    EXPECT_EQ(zu_avs_add(nullptr, nullptr, "v"), 0);
    AvsLogCapture log;
    EXPECT_EQ(zu_avs_add(&s_, "", "v"), 0);
    EXPECT_EQ(log.text, "WARNING: zu_avs_add() received an attribute name with zero length\n");
    log.text.clear();
    zu_avs_add_nonunique(&s_, nullptr, "v");
    zu_avs_add_nonunique(&s_, nullptr, nullptr);
    // Two calls leave one warning: a null name with a null value is ignored silently.
    EXPECT_EQ(log.text, "WARNING: zu_avs_add_nonunique given NULL name and non-null value\n");
    EXPECT_EQ(s_.count, 0u);
    // No room was made either, so the refusal comes before the array is allocated.
    EXPECT_EQ(s_.max, 0u);
}

TEST_F(AvsTest, NullValueIsStoredAndPrinted) {
    EXPECT_EQ(zu_avs_add(&s_, "n", nullptr), 2);
    // A stored null value and an absent name both read as null, so zu_avs_get alone cannot tell
    // them apart.
    EXPECT_EQ(zu_avs_get(&s_, "n"), nullptr);
    AvsLogCapture log;
    zu_avs_print(&s_, "set");
    EXPECT_EQ(log.text, "set: 1 attributes:\n  n = NULL\n");
    log.text.clear();
    // Without a title the heading line with the count is left out.
    zu_avs_print(&s_, nullptr);
    EXPECT_EQ(log.text, "  n = NULL\n");
}

// A full array gains 32 slots: an empty set goes 0, 32, 64, and one with room for 3 goes to 35 on
// the fourth add. A requested room of 0 means the default of 64.
TEST(AvsGrowth, RoomGrowsBy32) {
    struct Case {
        const char *name;
        bool empty_init;
        size_t room;
        int adds;
        size_t max;
    } cases[] = {
        {"empty, none added", true, 0, 0, 0},         {"empty, first add", true, 0, 1, 32},
        {"empty, 33rd add", true, 0, 33, 64},         {"default room", false, 0, 64, 64},
        {"default room, 65th add", false, 0, 65, 96}, {"room 3, 4th add", false, 3, 4, 35},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct zu_attribute_value_set s;
        if (c.empty_init)
            zu_avs_init_empty(&s);
        else
            zu_avs_init(&s, c.room, "test avs");
        // The names differ, so each add appends and can trigger growth; a repeated name would only
        // replace.
        for (int i = 0; i < c.adds; i++) zu_avs_add(&s, ("n" + std::to_string(i)).c_str(), "v");
        EXPECT_EQ(s.max, c.max);
        EXPECT_EQ(s.count, (size_t)c.adds);
        if (c.adds) {
            EXPECT_STREQ(s.avp[c.adds - 1].name, ("n" + std::to_string(c.adds - 1)).c_str());
        }
        zu_avs_free(&s);
    }
}

TEST_F(AvsTest, RemoveFillsHoleWithLastPair) {
    struct Case {
        const char *name;
        const char *target;
        int result;
        Pairs after;
    } cases[] = {
        {"first", "a", 0, {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
        {"last", "c", 0, {{"a", "1"}, {"b", "2"}}},
        {"absent", "z", -1, {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
        {"null name", nullptr, -1, {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
    };
    // Removing a from a, b, c moves the last pair, c, into slot 0, so the order becomes c, b.
    // Callers cannot rely on order after a removal.
    cases[0].after = {{"c", "3"}, {"b", "2"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the set left by the previous case, so that each case starts from the same three
        // pairs.
        zu_avs_free(&s_);
        add_all({{"a", "1"}, {"b", "2"}, {"c", "3"}});
        EXPECT_EQ(zu_avs_remove(&s_, c.target), c.result);
        EXPECT_EQ(pairs(), c.after);
        // The slot just past the last pair must have a null name, also after a removal has
        // shortened the list.
        EXPECT_EQ(s_.avp[s_.count].name, nullptr);
    }
    zu_avs_free(&s_);
    EXPECT_EQ(zu_avs_remove(&s_, "a"), -1);
}

TEST_F(AvsTest, RepeatedNamesFromNonunique) {
    zu_avs_add_nonunique(&s_, "x", "1");
    zu_avs_add_nonunique(&s_, "x", "2");
    zu_avs_add_nonunique(&s_, "", "e");
    // Lookup takes the last of several equal names, and the replacement below changes that same
    // pair, leaving the first x at 1.
    EXPECT_STREQ(zu_avs_get(&s_, "x"), "2");
    EXPECT_EQ(zu_avs_add(&s_, "x", "3"), 1);
    EXPECT_EQ(pairs(), (Pairs{{"x", "1"}, {"x", "3"}, {"", "e"}}));
    // Removal takes out all pairs of that name, not just one, so a second call finds nothing and
    // returns -1.
    EXPECT_EQ(zu_avs_remove(&s_, "x"), 0);
    EXPECT_EQ(pairs(), (Pairs{{"", "e"}}));
    EXPECT_EQ(zu_avs_remove(&s_, "x"), -1);
}

TEST_F(AvsTest, MergeAddsSourceFromLastToFirst) {
    struct zu_attribute_value_set src;
    zu_avs_init(&src, 0, "test src");
    zu_avs_add(&src, "p", "1");
    zu_avs_add(&src, "q", "2");
    zu_avs_add(&src, "r", "3");
    zu_avs_add(&s_, "q", "old");
    zu_avs_merge(&s_, &src);
    // Traced from the end of src: r is appended after q, q then replaces "old" in slot 0, and p is
    // appended last.
    EXPECT_EQ(pairs(), (Pairs{{"q", "2"}, {"r", "3"}, {"p", "1"}}));
    zu_avs_free(&src);
}

TEST_F(AvsTest, AddingStringsOfTheSetItselfIsSafe) {
    add_all({{"a", "alpha"}, {"b", "beta"}});
    // Value and name read back from the set itself are copied before the old ones are freed.
    EXPECT_EQ(zu_avs_add(&s_, "a", zu_avs_get(&s_, "a")), 1);
    EXPECT_EQ(zu_avs_add(&s_, s_.avp[1].name, s_.avp[1].value), 1);
    EXPECT_EQ(pairs(), (Pairs{{"a", "alpha"}, {"b", "beta"}}));
    // Here source and destination are the same array; each pair is replaced by its own value, so
    // neither count nor order changes.
    zu_avs_merge(&s_, &s_);
    EXPECT_EQ(pairs(), (Pairs{{"a", "alpha"}, {"b", "beta"}}));
    // Appending a pair whose strings live in the array while it grows.
    for (int i = 0; i < 40; i++) zu_avs_add_nonunique(&s_, s_.avp[0].name, s_.avp[1].value);
    // 2 + 40 pairs pass the first 32 slots, so the array does grow during the loop.
    EXPECT_EQ(s_.count, 42u);
    EXPECT_STREQ(s_.avp[41].name, "a");
    EXPECT_STREQ(s_.avp[41].value, "beta");
}

TEST_F(AvsTest, AddVlsUsesTheText) {
    struct zu_vls v = ZU_VLS_EMPTY;
    // v holds no text yet and is stored as an empty string, not as null. That pair stays empty
    // after v is changed below, so the set does not follow later edits of v.
    EXPECT_EQ(zu_avs_add_vls(&s_, "empty", &v), 2);
    zu_vls_strcpy(&v, "text");
    EXPECT_EQ(zu_avs_add_vls(&s_, "t", &v), 2);
    EXPECT_EQ(pairs(), (Pairs{{"empty", ""}, {"t", "text"}}));
    zu_vls_free(&v);
}

TEST_F(AvsTest, ReadOnlyStringsAreNeverFreed) {
    // Strings in static storage: freeing any of them would be caught by the allocator.
    static char storage[] = "lo\0mid\0hi";
    // Offsets into storage: "lo" and its null take 0 to 2, "mid" and its null 3 to 6, and "hi"
    // starts at 7.
    char *lo = storage, *mid = storage + 3, *hi = storage + 7;
    // Both bounds are inclusive: strings that start exactly at lo or hi must be left alone too.
    s_.readonly_min = lo;
    s_.readonly_max = hi;
    // Point pairs at the read-only strings, dropping the owned copies the adds made.
    auto point = [this](size_t i, const char *name, const char *value) {
        // The owned copy has to be freed before its pointer is overwritten, or it would leak. A
        // null argument leaves that field as it is, which allows pairs with one owned and one
        // read-only string.
        if (name) zu_free((void *)s_.avp[i].name, "test");
        if (value) zu_free((void *)s_.avp[i].value, "test");
        if (name) s_.avp[i].name = name;
        if (value) s_.avp[i].value = value;
    };
    zu_avs_add(&s_, "seed", "v");
    point(0, lo, hi);
    zu_avs_add_nonunique(&s_, "two", "v");
    point(1, mid, nullptr);

    EXPECT_EQ(zu_avs_add(&s_, "lo", "new"), 1);  // replaces pair 0, its strings at the bounds
    EXPECT_STREQ(s_.avp[0].value, "new");
    // Pair 1 now has both strings in static storage, so its removal must free neither of them.
    point(1, nullptr, hi);
    EXPECT_EQ(zu_avs_remove(&s_, "mid"), 0);
    // The pair that is left gets a read-only name beside its owned value "new", so the free below
    // has to decide for each string separately.
    point(0, mid, nullptr);
    zu_avs_free(&s_);
    // Freeing empties the set but keeps its read-only bounds.
    EXPECT_EQ(s_.readonly_max, hi);
    EXPECT_EQ(s_.count, 0u);
}

TEST_F(AvsTest, FreeLeavesAReusableEmptySet) {
    zu_avs_free(&s_);  // nothing allocated: nothing happens
    add_all({{"a", "1"}});
    zu_avs_free(&s_);
    // The magic number stays valid, so the freed set can be used again without another init.
    EXPECT_EQ(s_.magic, ZU_AVS_MAGIC);
    EXPECT_EQ(s_.count, 0u);
    EXPECT_EQ(s_.max, 0u);
    EXPECT_EQ(s_.avp, nullptr);
    EXPECT_EQ(zu_avs_get(&s_, "a"), nullptr);
    EXPECT_EQ(zu_avs_add(&s_, "b", "2"), 2);
    EXPECT_EQ(s_.max, 32u);
}

TEST(AvsNew, NewSetAndTracing) {
    int saved = zu_debug;
    zu_debug |= ZU_DEBUG_AVS;
    AvsLogCapture log;
    struct zu_attribute_value_set *s = zu_avs_new(0, "caller");
    // Restored before the first ASSERT, which would leave the test early and keep tracing on for
    // later tests.
    zu_debug = saved;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->max, 64u);
    // Two trace lines appear: one from the set's initialisation, labelled zu_avs_new, and one from
    // zu_avs_new itself with the caller's label.
    EXPECT_NE(log.text.find(", len=0, zu_avs_new)\n"), std::string::npos) << log.text;
    EXPECT_NE(log.text.find("zu_avs_new(len=0, caller) = "), std::string::npos) << log.text;

    log.text.clear();
    zu_avs_print(s, "t");
    EXPECT_EQ(log.text, "t: 0 attributes:\n");
    zu_avs_free(s);
    // zu_avs_free releases only the contents; the record allocated by zu_avs_new has to be freed
    // separately, and after them.
    zu_free(s, "test avs");
}

TEST(AvsDeath, WrongRecordsAreFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(zu_avs_add(nullptr, "a", "b"), testing::ExitedWithCode(12),
                "zu_attribute_value_set");
    struct zu_attribute_value_set s;
    zu_avs_init_empty(&s);
    // The set is valid here, so the check that ends the process is the one on the string record,
    // and the message names zu_vls.
    uint64_t not_a_vls[4] = {};
    EXPECT_EXIT(zu_avs_add_vls(&s, "a", (struct zu_vls *)not_a_vls), testing::ExitedWithCode(12),
                "zu_vls");
}

}  // namespace
