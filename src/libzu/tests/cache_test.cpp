// Tests of the persistent key/value stores: opening and naming, one-shot and held transactions,
// the key limit, key listing, and erasing.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zu/argv.h>
#include <zu/cache.h>
#include <zu/hook.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "log_capture.h"

namespace fs = std::filesystem;

namespace {

// A fresh temporary cache directory (ZU_DIR_CACHE) per test, beside a directory outside it.
class CacheTest : public testing::Test {
  protected:
    // Each test works under its own mkdtemp root, so stores left by one test are not seen by the
    // next. The variable's old value is copied into old_ before setenv, because the pointer from
    // getenv need not stay valid once the variable is overwritten.
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the template has to be a writable array
        // rather than a pointer to a literal.
        char tmpl[] = "/tmp/zu_cache_test.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        cache_dir_ = root_ + "/cache";
        // A sibling of the cache directory, so a name that climbs one level with ".." lands in
        // root_, where the tests can look for it.
        outside_ = root_ + "/outside";
        fs::create_directories(cache_dir_);
        fs::create_directories(outside_);
        if (const char *old = getenv("ZU_DIR_CACHE")) {
            had_old_ = true;
            old_ = old;
        }
        setenv("ZU_DIR_CACHE", cache_dir_.c_str(), 1);
    }
    void TearDown() override {
        if (had_old_)
            setenv("ZU_DIR_CACHE", old_.c_str(), 1);
        else
            unsetenv("ZU_DIR_CACHE");
        // The error_code overload reports a failed removal through ec instead of throwing out of
        // TearDown.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // Opens with the create flag set and a map size of 0, which selects the large default. A
    // failed open is recorded but does not stop the test, since ASSERT macros cannot be used in a
    // function that returns a value.
    zu_cache *open_store(const char *name = "store") {
        zu_cache *c = zu_cache_open(name, 1, 0);
        EXPECT_NE(c, nullptr);
        return c;
    }

    // Reads with no transaction slot, so the value arrives in a buffer the caller must release
    // with zu_free. It is copied by length, which keeps embedded zero bytes. A missing key comes
    // back as an empty string, so tests of absence call zu_cache_get directly.
    std::string get_string(zu_cache *c, const char *key) {
        void *data = nullptr;
        const size_t n = zu_cache_get(&data, key, c, nullptr);
        std::string out = n ? std::string(static_cast<char *>(data), n) : std::string();
        if (data) zu_free(data, "test");
        return out;
    }

    // With t null the write is a transaction of its own, finished on return. With a slot, the
    // write starts a transaction there or joins the one already held, and nothing is final until
    // commit. Returns the number of bytes stored, 0 on refusal.
    size_t put_string(zu_cache *c, const char *key, const std::string &value,
                      zu_cache_txn **t = nullptr) {
        return zu_cache_write(value.data(), value.size(), key, c, t);
    }

    std::string root_, cache_dir_, outside_;
    bool had_old_ = false;
    std::string old_;
};

TEST_F(CacheTest, OpenCreatesNestedStoresOnlyWhenAsked) {
    // Without the create flag a missing store gives null, and the failed open must not leave a
    // directory behind.
    EXPECT_EQ(zu_cache_open("missing", 0, 0), nullptr);
    EXPECT_FALSE(fs::exists(cache_dir_ + "/missing"));
    EXPECT_EQ(zu_cache_open(nullptr, 1, 0), nullptr);

    struct Case {
        const char *name;
        const char *dir;  // below the cache directory
    };
    // Slashes nest directories, and one leading slash is dropped: "/p/q" ends up at p/q below the
    // cache directory, not at the file system root.
    const Case cases[] = {{"a/b/c", "a/b/c"}, {"/p/q", "p/q"}, {"plain", "plain"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zu_cache *cache = zu_cache_open(c.name, 1, 0);
        ASSERT_NE(cache, nullptr);
        EXPECT_TRUE(fs::is_directory(cache_dir_ + "/" + c.dir));
        EXPECT_EQ(put_string(cache, "k", "v"), 1u);
        EXPECT_EQ(zu_cache_close(cache), 0);
        // Open again without the create flag: the value is still there
        cache = zu_cache_open(c.name, 0, 0);
        ASSERT_NE(cache, nullptr);
        EXPECT_EQ(get_string(cache, "k"), "v");
        EXPECT_EQ(zu_cache_close(cache), 0);
    }
    EXPECT_EQ(zu_cache_close(nullptr), 0);
}

// Erase is tried with the same names as open because a wrongly resolved name would be worse there:
// "" or "/" could take the whole cache directory and ".." its parent. The checks after the loop
// confirm that both directories survive.
TEST_F(CacheTest, NamesThatLeaveTheirPlaceAreRefused) {
    // "../escape" and "a/../../escape" both resolve to root_/escape, the path checked below.
    // "a//b" and "a/" stay inside but contain an empty component, which is refused too.
    const char *names[] = {"", "/", "..", "../escape", "a/../../escape", "a//b", "a/"};
    for (const char *name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(zu_cache_open(name, 1, 0), nullptr);
        EXPECT_EQ(zu_cache_erase(name), 0);
    }
    EXPECT_FALSE(fs::exists(root_ + "/escape"));
    EXPECT_TRUE(fs::is_directory(cache_dir_));
    EXPECT_TRUE(fs::is_directory(outside_));
}

TEST_F(CacheTest, WriteGetReplaceAndClear) {
    zu_cache *c = open_store();
    // The length is given explicitly because the literal contains a zero byte: 5 + 1 + 9 = 15.
    // Without it the string would end after "bytes".
    const std::string value("bytes\0with zero", 15);
    EXPECT_EQ(put_string(c, "k1", value), value.size());
    EXPECT_EQ(get_string(c, "k1"), value);

    // Existence test: no out pointer, nothing copied
    EXPECT_EQ(zu_cache_get(nullptr, "k1", c, nullptr), value.size());

    // The new value is shorter than the old 15 bytes, so leftovers of the old one would show in
    // the read that follows.
    EXPECT_EQ(put_string(c, "k1", "replaced"), 8u);
    EXPECT_EQ(get_string(c, "k1"), "replaced");

    // Starting from a non-null pointer shows that a miss stores null rather than leaving the
    // variable alone. The pointer is not dereferenced.
    void *data = reinterpret_cast<void *>(0x1);
    EXPECT_EQ(zu_cache_get(&data, "absent", c, nullptr), 0u);
    EXPECT_EQ(data, nullptr);

    zu_cache_clear("k1", c, nullptr);
    EXPECT_EQ(zu_cache_get(nullptr, "k1", c, nullptr), 0u);
    zu_cache_clear("never there", c, nullptr);  // quietly nothing

    // Null arguments
    EXPECT_EQ(zu_cache_write(nullptr, 1, "k", c, nullptr), 0u);
    EXPECT_EQ(zu_cache_write("x", 1, nullptr, c, nullptr), 0u);
    EXPECT_EQ(zu_cache_write("x", 1, "k", nullptr, nullptr), 0u);
    EXPECT_EQ(zu_cache_get(nullptr, "k", nullptr, nullptr), 0u);
    EXPECT_EQ(zu_cache_close(c), 0);
}

TEST_F(CacheTest, KeyLengthLimit) {
    zu_cache *c = open_store();
    // 510 and 511 characters sit on either side of the limit, so an off-by-one in the check fails
    // one of the two blocks.
    const std::string longest(510, 'k');
    const std::string too_long(511, 'k');
    {
        LogCapture log;
        EXPECT_EQ(put_string(c, longest.c_str(), "v510"), 4u);
        EXPECT_EQ(get_string(c, longest.c_str()), "v510");
        EXPECT_EQ(log.text(), "");
    }
    {
        LogCapture log;
        EXPECT_EQ(put_string(c, too_long.c_str(), "v"), 0u);
        EXPECT_EQ(log.text(), "") << "writes refuse long keys silently";
        // Clearing an overlong key is silent as well: the text compared below holds the message of
        // the get alone.
        zu_cache_clear(too_long.c_str(), c, nullptr);
        EXPECT_EQ(zu_cache_get(nullptr, too_long.c_str(), c, nullptr), 0u);
        EXPECT_EQ(
            log.text(),
            "zu_cache_get called with a key string longer than the supported length (510):\n" +
                too_long + "\n");
    }
    {
        LogCapture log;
        EXPECT_EQ(put_string(c, "", "v"), 0u);
        EXPECT_EQ(zu_cache_get(nullptr, "", c, nullptr), 0u);
        EXPECT_EQ(log.text(), "");
    }
    EXPECT_EQ(zu_cache_close(c), 0);
}

TEST_F(CacheTest, HeldReadTransactionHandsOutMappedValues) {
    zu_cache *c = open_store();
    ASSERT_EQ(put_string(c, "a", "alpha"), 5u);
    ASSERT_EQ(put_string(c, "b", "beta"), 4u);

    // The slot starts out null and the first get fills it. Later gets reuse that transaction, and
    // their values point into the map, so they are not passed to zu_free and are copied into
    // strings before the transaction ends.
    zu_cache_txn *t = nullptr;
    void *data = nullptr;
    EXPECT_EQ(zu_cache_get(&data, "missing", c, &t), 0u);
    EXPECT_EQ(data, nullptr);
    ASSERT_NE(t, nullptr) << "the slot keeps its transaction after a miss";
    EXPECT_EQ(zu_cache_get(&data, "a", c, &t), 5u);
    EXPECT_EQ(std::string(static_cast<char *>(data), 5), "alpha");
    EXPECT_EQ(zu_cache_get(&data, "b", c, &t), 4u);
    EXPECT_EQ(std::string(static_cast<char *>(data), 4), "beta");
    // Ending the transaction also nulls the slot, which is why a repeated call, or one with no
    // slot, has nothing to do.
    zu_cache_get_done(&t);
    EXPECT_EQ(t, nullptr);
    zu_cache_get_done(&t);
    zu_cache_get_done(nullptr);
    EXPECT_EQ(zu_cache_close(c), 0);
}

TEST_F(CacheTest, HeldWriteTransactionCommitAndAbort) {
    zu_cache *c = open_store();
    zu_cache_txn *t = nullptr;
    EXPECT_EQ(put_string(c, "one", "1", &t), 1u);
    EXPECT_EQ(put_string(c, "two", "22", &t), 2u);
    // The clear joins the same transaction and undoes the first write, so after the commit only
    // "two" exists.
    zu_cache_clear("one", c, &t);
    ASSERT_NE(t, nullptr);

    {
        // One write transaction per handle
        LogCapture log;
        zu_cache_txn *second = nullptr;
        EXPECT_EQ(put_string(c, "three", "333", &second), 0u);
        EXPECT_EQ(second, nullptr);
        // A one-shot write needs a write transaction of its own, so it is refused like the held
        // one. That accounts for the second log line.
        EXPECT_EQ(put_string(c, "three", "333"), 0u);
        EXPECT_EQ(log.text(),
                  "Error: Attempt to start a second write transaction on the same cache.\n"
                  "Error: Attempt to start a second write transaction on the same cache.\n");
    }
    {
        LogCapture log;
        // A refused close returns 1 and leaves the handle open, as the commit through it below
        // shows.
        EXPECT_EQ(zu_cache_close(c), 1);
        EXPECT_EQ(log.text(),
                  "Error - attempted to close cache with a write transaction active - commit or "
                  "abort write before close\n");
    }
    EXPECT_EQ(zu_cache_write_commit(c, &t), 0);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(zu_cache_write_commit(c, &t), 1) << "nothing to commit";
    EXPECT_EQ(get_string(c, "two"), "22");
    EXPECT_EQ(zu_cache_get(nullptr, "one", c, nullptr), 0u);

    // An aborted transaction leaves nothing behind and frees the handle for writing
    EXPECT_EQ(put_string(c, "gone", "x", &t), 1u);
    zu_cache_write_abort(&t);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(zu_cache_get(nullptr, "gone", c, nullptr), 0u);
    // This write would be refused if the abort had left the handle's write transaction active.
    EXPECT_EQ(put_string(c, "after", "y"), 1u);
    EXPECT_EQ(zu_cache_close(c), 0);
}

TEST_F(CacheTest, KeysAreListedInByteOrder) {
    zu_cache *c = open_store();
    char **keys = reinterpret_cast<char **>(0x1);
    EXPECT_EQ(zu_cache_keys(&keys, c), 0);
    EXPECT_EQ(keys, reinterpret_cast<char **>(0x1)) << "left alone for an empty store";
    EXPECT_EQ(zu_cache_keys(nullptr, c), 0);

    // Inserted out of order so that sorting is visible. Bytes compare as unsigned values: 'B'
    // (0x42) precedes 'a' (0x61), and "a" precedes "ab" as its prefix.
    for (const char *k : {"b", "a", "ab", "B"}) ASSERT_EQ(put_string(c, k, "v"), 1u);
    keys = nullptr;
    const int n = zu_cache_keys(&keys, c);
    ASSERT_EQ(n, 4);
    std::vector<std::string> got(keys, keys + n);
    EXPECT_EQ(got, (std::vector<std::string>{"B", "a", "ab", "b"}));
    // The caller owns the key vector and frees it with its count; the strings in got are copies
    // and outlive it.
    zu_argv_free(n, keys);
    EXPECT_EQ(zu_cache_close(c), 0);
}

TEST_F(CacheTest, MapSizeBoundsWhatFits) {
    // 256 KiB is 262144 bytes, 32 times the small map. The write fails with 0, and the handle can
    // still be closed normally.
    const std::string big(256 * 1024, 'x');
    zu_cache *small = zu_cache_open("small", 1, 10000);  // rounds down to 8192 bytes
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(put_string(small, "big", big), 0u);
    EXPECT_EQ(zu_cache_close(small), 0);

    zu_cache *large = zu_cache_open("large", 1, 0);  // 4 GiB
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(put_string(large, "big", big), big.size());
    EXPECT_EQ(get_string(large, "big"), big);
    EXPECT_EQ(zu_cache_close(large), 0);
}

TEST_F(CacheTest, EraseRemovesOnlyBelowTheCacheDirectory) {
    zu_cache *c = open_store("group/store");
    ASSERT_EQ(put_string(c, "k", "v"), 1u);
    ASSERT_EQ(zu_cache_close(c), 0);
    // Erase returns 1 when something was removed and 0 otherwise. Only the last component goes;
    // the parent "group" stays although it is now empty.
    EXPECT_EQ(zu_cache_erase("group/store"), 1);
    EXPECT_FALSE(fs::exists(cache_dir_ + "/group/store"));
    EXPECT_TRUE(fs::is_directory(cache_dir_ + "/group"));
    EXPECT_EQ(zu_cache_erase(nullptr), 0);

    // A store that is a link to a directory outside: the link goes, what it points at stays
    std::ofstream(outside_ + "/keep") << "keep";
    fs::create_directory_symlink(outside_, cache_dir_ + "/link");
    // The link is followed when it is a leading component, so the target is outside_/keep and is
    // refused. As the last component, in the next erase, the link itself is removed without being
    // followed.
    EXPECT_EQ(zu_cache_erase("link/keep"), 0) << "resolves outside the cache directory";
    EXPECT_TRUE(fs::exists(outside_ + "/keep"));
    EXPECT_EQ(zu_cache_erase("link"), 1);
    // fs::exists follows links, and the target directory still exists, so false here can only mean
    // that the link is gone.
    EXPECT_FALSE(fs::exists(cache_dir_ + "/link"));
    EXPECT_TRUE(fs::exists(outside_ + "/keep"));

    // The cache directory itself is never a store
    EXPECT_EQ(zu_cache_erase("."), 0);
    EXPECT_TRUE(fs::is_directory(cache_dir_));
}

}  // namespace
