// Hash tables keyed by byte strings, and the 64- and 128-bit data hashes.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>
#include <zu/hash.h>
#include <zu/magic.h>

namespace {

// Checks the chained hash table by its return values, its iteration order and its raw bucket
// lists, then the streaming and one-shot data hashes against xxHash itself. The fixture gives each
// of its tests a new table in t_ and wraps set and get so that std::string keys pass with their
// full length. Ordering tests first ask colliding_keys for keys that share a bucket, then compare
// iteration() with the expected chain. Tests that need another size, several threads or a bad
// table use plain TEST and manage their own table.
class HashTable : public testing::Test {
  protected:
    void SetUp() override { t_ = zu_hash_create(0); }
    void TearDown() override { zu_hash_destroy(t_); }

    // Gives 1 for a new key, 0 for a replaced value and -1 for a refused key.
    int set(const std::string &k, void *v) { return zu_hash_set(t_, k.data(), k.size(), v); }
    void *get(const std::string &k) { return zu_hash_get(t_, k.data(), k.size()); }

    std::vector<std::string> iteration() {
        std::vector<std::string> keys;
        // Passing null starts the walk and passing an entry moves to the one after it; null comes
        // back at the end.
        for (struct zu_hash_entry *e = zu_hash_next(t_, nullptr); e; e = zu_hash_next(t_, e)) {
            const uint8_t *k = nullptr;
            size_t len = 0;
            EXPECT_EQ(zu_hash_key(e, &k, &len), 0);
            keys.emplace_back((const char *)k, len);
        }
        return keys;
    }

    // The first `n` keys "k0", "k1", ... that share one bucket, in the order they were made.
    std::vector<std::string> colliding_keys(size_t n) {
        // The probe asks for the same size as t_, so keys that share a bucket here are expected to
        // share one there. With 64 buckets, 4096 keys average 64 to a bucket, ample for the three
        // that are needed.
        struct zu_hash_tbl *probe = zu_hash_create(0);
        for (int i = 0; i < 4096; i++) {
            std::string k = "k" + std::to_string(i);
            zu_hash_set(probe, k.data(), k.size(), nullptr);
        }
        std::vector<std::string> keys;
        for (uint64_t b = 0; b < probe->num_lists && keys.size() < n; b++) {
            // Starting afresh for each bucket keeps keys of different buckets apart. If no bucket
            // holds n keys, the last bucket's shorter list is returned, so callers must check the
            // size.
            keys.clear();
            for (struct zu_hash_entry *e = probe->lists[b]; e && keys.size() < n; e = e->next)
                keys.emplace_back((const char *)e->key, e->key_len);
        }
        zu_hash_destroy(probe);
        return keys;
    }

    struct zu_hash_tbl *t_ = nullptr;
    // Only the addresses serve, as distinct non-null values; the integers are never read.
    int v_[4] = {};
};

// A request is rounded up to a power of two with a floor of 64: 65 gives 128 buckets and a mask of
// 127, which has its low seven bits set.
TEST(HashCreate, BucketCountIsPowerOfTwoAtLeast64) {
    struct Case {
        const char *name;
        uint64_t requested;
        uint64_t buckets;
    } cases[] = {
        {"zero", 0, 64},      {"one", 1, 64},       {"64", 64, 64},       {"65", 65, 128},
        {"1000", 1000, 1024}, {"1024", 1024, 1024}, {"1025", 1025, 2048},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct zu_hash_tbl *t = zu_hash_create(c.requested);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->magic, ZU_HASH_TBL_MAGIC);
        EXPECT_EQ(t->num_lists, c.buckets);
        EXPECT_EQ(t->mask, c.buckets - 1);
        EXPECT_EQ(t->num_entries, 0u);
        zu_hash_destroy(t);
    }
}

TEST_F(HashTable, SetAddsThenReplaces) {
    EXPECT_EQ(set("alpha", &v_[0]), 1);
    EXPECT_EQ(set("alpha", &v_[1]), 0);
    EXPECT_EQ(t_->num_entries, 1u);
    EXPECT_EQ(get("alpha"), &v_[1]);
    EXPECT_EQ(iteration(), (std::vector<std::string>{"alpha"}));
}

// A null key or a zero length is refused by set with -1, found by no lookup and ignored by
// removal, so the table stays empty throughout.
TEST_F(HashTable, RefusedKeysChangeNothing) {
    EXPECT_EQ(zu_hash_set(t_, nullptr, 3, &v_[0]), -1);
    EXPECT_EQ(zu_hash_set(t_, "abc", 0, &v_[0]), -1);
    EXPECT_EQ(t_->num_entries, 0u);
    EXPECT_EQ(zu_hash_get(t_, "abc", 0), nullptr);
    EXPECT_EQ(zu_hash_get(t_, nullptr, 3), nullptr);
    EXPECT_EQ(get("abc"), nullptr);
    zu_hash_rm(t_, nullptr, 0);
    EXPECT_EQ(zu_hash_next(t_, nullptr), nullptr);
}

TEST_F(HashTable, KeysAreBinaryByteStrings) {
    // The explicit lengths matter: built from the literal alone, a string would stop at its first
    // zero byte and two and three would both become "a".
    const std::string two("a\0", 2), three("a\0\0", 3), high("\xff\x80", 2);
    EXPECT_EQ(set(two, &v_[0]), 1);
    EXPECT_EQ(set(three, &v_[1]), 1);
    EXPECT_EQ(set(high, &v_[2]), 1);
    EXPECT_EQ(set("a", &v_[3]), 1);
    EXPECT_EQ(t_->num_entries, 4u);
    EXPECT_EQ(get(two), &v_[0]);
    EXPECT_EQ(get(three), &v_[1]);
    EXPECT_EQ(get(high), &v_[2]);
    EXPECT_EQ(get("a"), &v_[3]);
    EXPECT_EQ(get(std::string("a\0\0\0", 4)), nullptr);
}

TEST_F(HashTable, NullValueIsStoredAndIterated) {
    EXPECT_EQ(set("n", nullptr), 1);
    // A lookup gives null both for a stored null and for an absent key, so the entry count and the
    // iteration have to prove that the entry exists.
    EXPECT_EQ(get("n"), nullptr);
    EXPECT_EQ(t_->num_entries, 1u);
    EXPECT_EQ(iteration(), (std::vector<std::string>{"n"}));
}

TEST_F(HashTable, ChainKeepsInsertionOrderThroughRemoval) {
    std::vector<std::string> keys = colliding_keys(3);
    ASSERT_EQ(keys.size(), 3u);
    for (const std::string &k : keys) set(k, &v_[0]);
    EXPECT_EQ(iteration(), keys);

    zu_hash_rm(t_, "absent", 6);
    EXPECT_EQ(t_->num_entries, 3u);

    // Taking out the middle key makes the chain join its two neighbours; removing an end would not
    // test that link.
    zu_hash_rm(t_, keys[1].data(), keys[1].size());
    EXPECT_EQ(t_->num_entries, 2u);
    EXPECT_EQ(iteration(), (std::vector<std::string>{keys[0], keys[2]}));
    EXPECT_EQ(get(keys[1]), nullptr);

    // A removed key added again goes to the end of its chain.
    set(keys[1], &v_[1]);
    EXPECT_EQ(iteration(), (std::vector<std::string>{keys[0], keys[2], keys[1]}));
}

TEST_F(HashTable, IterationVisitsEveryEntryOnceInBucketOrder) {
    std::map<std::string, void *> want;
    for (int i = 0; i < 500; i++) {
        std::string k = "key-" + std::to_string(i);
        // Keys whose number is a multiple of 7 carry null, so the walk must not take a null value
        // for its end. For example, key-5 gets &v_[1] and key-7 gets null.
        void *v = (i % 7) ? (void *)&v_[i % 4] : nullptr;
        set(k, v);
        want[k] = v;
    }
    std::map<std::string, void *> seen;
    uint64_t last_bucket = 0;
    for (struct zu_hash_entry *e = zu_hash_next(t_, nullptr); e; e = zu_hash_next(t_, e)) {
        std::string k((const char *)e->key, e->key_len);
        // emplace reports false for a key already in seen, which exposes an entry visited twice.
        // The null second argument reads the value without replacing it.
        EXPECT_TRUE(seen.emplace(k, zu_hash_value(e, nullptr)).second) << "twice: " << k;
        uint64_t b = 0;
        // Finds the entry's bucket by pointer, searching the lists directly. An entry found in no
        // list would leave b equal to num_lists.
        while (b < t_->num_lists) {
            bool here = false;
            for (struct zu_hash_entry *c = t_->lists[b]; c; c = c->next) here |= (c == e);
            if (here) break;
            b++;
        }
        // Equal is allowed because several entries may share a bucket.
        EXPECT_GE(b, last_bucket);
        last_bucket = b;
    }
    EXPECT_EQ(seen, want);
}

TEST_F(HashTable, EntryAccessors) {
    set("key", &v_[0]);
    struct zu_hash_entry *e = zu_hash_next(t_, nullptr);
    ASSERT_NE(e, nullptr);

    // Asking for neither key nor length fails with 1; either output alone is enough.
    EXPECT_EQ(zu_hash_key(e, nullptr, nullptr), 1);
    EXPECT_EQ(zu_hash_key(nullptr, nullptr, nullptr), 1);
    size_t len = 0;
    EXPECT_EQ(zu_hash_key(e, nullptr, &len), 0);
    EXPECT_EQ(len, 3u);
    const uint8_t *k = nullptr;
    EXPECT_EQ(zu_hash_key(e, &k, nullptr), 0);
    EXPECT_EQ(std::string((const char *)k, 3), "key");

    EXPECT_EQ(zu_hash_value(e, nullptr), &v_[0]);
    // A non-null second argument replaces the value in place and returns the new one, as the
    // following lookup confirms.
    EXPECT_EQ(zu_hash_value(e, &v_[2]), &v_[2]);
    EXPECT_EQ(get("key"), &v_[2]);
    EXPECT_EQ(zu_hash_value(nullptr, &v_[2]), nullptr);
}

// The thread number prefixes the key, so no two threads write the same one and the total must be 4
// * 2000 = 8000. Values start at 1, so a lookup that gives null can only mean a lost key.
TEST(HashConcurrency, WritersOnOneTableLoseNothing) {
    struct zu_hash_tbl *t = zu_hash_create(256);
    constexpr int kThreads = 4, kKeys = 2000;
    std::vector<std::thread> threads;
    for (int w = 0; w < kThreads; w++) {
        threads.emplace_back([t, w] {
            for (int i = 0; i < kKeys; i++) {
                std::string k = std::to_string(w) + ":" + std::to_string(i);
                zu_hash_set(t, k.data(), k.size(), (void *)(intptr_t)(i + 1));
            }
        });
    }
    // The count is read straight from the struct, so all writers must have finished first.
    for (std::thread &th : threads) th.join();
    EXPECT_EQ(t->num_entries, (uint64_t)kThreads * kKeys);
    std::string k = "3:1999";
    EXPECT_EQ(zu_hash_get(t, k.data(), k.size()), (void *)(intptr_t)2000);
    zu_hash_destroy(t);
}

TEST(HashDeath, BadTablesAreFatal) {
    // This style runs the death test in a newly executed process rather than continuing from a
    // plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(zu_hash_destroy(nullptr), testing::ExitedWithCode(12), "NULL zu_hash_tbl pointer");
    uint64_t not_a_table[8] = {};
    EXPECT_EXIT(zu_hash_get((struct zu_hash_tbl *)not_a_table, "a", 1), testing::ExitedWithCode(12),
                "zu_hash_tbl");
}

TEST(DataHash, OneShotKnownAnswersAndEmptyInput) {
    EXPECT_EQ(zu_data_hash("abc", 3), UINT64_C(0x44bc2cf5ad770999));
    // The one-shot form gives 0 for null or empty input, unlike a fresh streaming handle, which
    // gives the xxHash digest of zero bytes.
    EXPECT_EQ(zu_data_hash(nullptr, 3), 0u);
    EXPECT_EQ(zu_data_hash("abc", 0), 0u);

    struct zu_data_hash128_digest d = zu_data_hash128("abc", 3);
    XXH128_hash_t ref = XXH3_128bits("abc", 3);
    EXPECT_EQ(d.low, ref.low64);
    EXPECT_EQ(d.high, ref.high64);
    d = zu_data_hash128(nullptr, 0);
    EXPECT_EQ(d.low, 0u);
    EXPECT_EQ(d.high, 0u);
}

TEST(DataHash, FreshHandlesDigestEmptyInput) {
    struct zu_data_hash_state *s = zu_data_hash_create();
    EXPECT_EQ(zu_data_hash_val(s), XXH64(nullptr, 0, 0));
    EXPECT_NE(zu_data_hash_val(s), 0u);
    // Updates with null data or zero length leave the state as it was.
    zu_data_hash_update(s, nullptr, 5);
    zu_data_hash_update(s, "x", 0);
    EXPECT_EQ(zu_data_hash_val(s), XXH64(nullptr, 0, 0));
    zu_data_hash_destroy(s);

    struct zu_data_hash128_state *s128 = zu_data_hash128_create();
    struct zu_data_hash128_digest d = zu_data_hash128_val(s128);
    XXH128_hash_t ref = XXH3_128bits(nullptr, 0);
    EXPECT_EQ(d.low, ref.low64);
    EXPECT_EQ(d.high, ref.high64);
    EXPECT_NE(d.low | d.high, 0u);
    zu_data_hash128_destroy(s128);

    // Null handles are accepted: digests read as zero, while update and destroy do nothing.
    EXPECT_EQ(zu_data_hash_val(nullptr), 0u);
    d = zu_data_hash128_val(nullptr);
    EXPECT_EQ(d.low | d.high, 0u);
    zu_data_hash_update(nullptr, "abc", 3);
    zu_data_hash128_update(nullptr, "abc", 3);
    zu_data_hash_destroy(nullptr);
    zu_data_hash128_destroy(nullptr);
}

TEST(DataHash, SplittingInputDoesNotChangeDigest) {
    std::string data;
    // The cast keeps the low byte: i = 2 gives 269, stored as 13. As 131 is odd, the bytes repeat
    // only after 256 steps.
    for (int i = 0; i < 1000; i++) data += (char)(i * 131 + 7);
    struct Case {
        const char *name;
        size_t total;
        std::vector<size_t> pieces;
    } cases[] = {
        {"three bytes at once", 3, {3}},
        {"one then two", 3, {1, 2}},
        {"byte by byte", 5, {1, 1, 1, 1, 1}},
        {"across xxHash block sizes", 1000, {31, 33, 64, 200, 672}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct zu_data_hash_state *s = zu_data_hash_create();
        struct zu_data_hash128_state *s128 = zu_data_hash128_create();
        size_t off = 0;
        for (size_t n : c.pieces) {
            zu_data_hash_update(s, data.data() + off, n);
            zu_data_hash128_update(s128, data.data() + off, n);
            off += n;
            // Reading a digest mid-stream does not end the stream.
            EXPECT_EQ(zu_data_hash_val(s), zu_data_hash(data.data(), off));
        }
        // Guards the table itself: the pieces of a row must add up to its total, as 31 + 33 + 64 +
        // 200 + 672 = 1000 does.
        ASSERT_EQ(off, c.total);
        EXPECT_EQ(zu_data_hash_val(s), zu_data_hash(data.data(), c.total));
        struct zu_data_hash128_digest one = zu_data_hash128(data.data(), c.total);
        struct zu_data_hash128_digest inc = zu_data_hash128_val(s128);
        EXPECT_EQ(inc.low, one.low);
        EXPECT_EQ(inc.high, one.high);
        zu_data_hash_destroy(s);
        zu_data_hash128_destroy(s128);
    }
}

}  // namespace
