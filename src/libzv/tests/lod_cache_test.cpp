// Tests of the on-disk mesh level-of-detail cache: store naming, the format file, the name
// store, and clearing one mesh, one database or the whole folder.

#include <gtest/gtest.h>
#include <unistd.h>
#include <zu/hash.h>
#include <zv/lod.h>

#include <fstream>
#include <sstream>
#include <string>

#include "lod_test_util.h"

namespace {

using namespace lodtest;

// A file that is missing or cannot be opened reads as an empty string, so only an expected
// non-empty text such as "2\n" also proves that the file exists.
std::string read_file(const std::string &path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Makes missing parent folders and replaces whatever the file held. The stream is a temporary, so
// the text is flushed and the file closed when that statement ends, before the caller opens a
// context. No line end is added; it has to be part of the text.
void write_file(const std::string &path, const std::string &text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
}

// The hash goes into the name in decimal. The text is hashed exactly as passed, so the caller must
// already have normalised the path and added any padding.
std::string hashed(const std::string &stem, const std::string &text) {
    return stem + "_" + std::to_string(zu_data_hash(text.data(), text.size()));
}

class LodContextTest : public LodCacheTest {};

TEST_F(LodContextTest, StoresAreNamedByStemAndPathHash) {
    struct Case {
        const char *name;
        const char *path;
        std::string store;
    };
    // The rows pin the order of two steps: the path is normalised first, which also gives a
    // relative path a leading slash, and only then is its length judged. "//sv//geo.g" has eleven
    // characters but becomes "/sv/geo.g" with nine and is padded to 22; "/srv/geo.g" has ten and
    // is hashed as it stands. The first row spells its hash out as a number, so a change of the
    // hash function itself is noticed, which hashed() would silently follow.
    const Case cases[] = {
        // Nine characters: hashed with thirteen G appended
        {"short path padded", "/data/a.g", "a_16662602503180540363"},
        {"long path as is", "/data/models/tank.g", hashed("tank", "/data/models/tank.g")},
        {"relative path normalised", "x/../models/./ship.g", hashed("ship", "/models/ship.g")},
        {"nine after normalising", "//sv//geo.g",
         hashed("geo", "/sv/geo.g" + std::string(13, 'G'))},
        {"ten after normalising", "/./srv/geo.g", hashed("geo", "/srv/geo.g")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zv_mesh_lod_context *ctx = zv_mesh_lod_context_create(c.path);
        ASSERT_NE(ctx, nullptr);
        // Closing first shows that both folders outlive the context, and that creating a context
        // is enough to make them, with nothing stored.
        zv_mesh_lod_context_destroy(ctx);
        EXPECT_TRUE(fs::is_directory(lod_dir_ + "/" + c.store));
        EXPECT_TRUE(fs::is_directory(lod_dir_ + "/" + c.store + "_namekey"));
        EXPECT_EQ(read_file(lod_dir_ + "/format"), "2\n");
    }
}

TEST_F(LodContextTest, SameFileNameInOtherFoldersGetsOtherStores) {
    zv_mesh_lod_context *a = zv_mesh_lod_context_create("/one/part.g");
    zv_mesh_lod_context *b = zv_mesh_lod_context_create("/two/part.g");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Both contexts are open together and the name goes in through one only. The stem "part" is
    // the same for both, so just the path hash keeps the stores apart.
    ASSERT_EQ(zv_mesh_lod_key_put(a, "wheel", 5), 0);
    EXPECT_EQ(zv_mesh_lod_key_get(b, "wheel"), 0u);
    EXPECT_EQ(zv_mesh_lod_key_get(a, "wheel"), 5u);
    zv_mesh_lod_context_destroy(a);
    zv_mesh_lod_context_destroy(b);

    // x/../a.g and a.g name the same stores
    zv_mesh_lod_context *c = zv_mesh_lod_context_create("x/../a.g");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(zv_mesh_lod_key_put(c, "hull", 9), 0);
    zv_mesh_lod_context_destroy(c);
    zv_mesh_lod_context *d = zv_mesh_lod_context_create("a.g");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(zv_mesh_lod_key_get(d, "hull"), 9u);
    zv_mesh_lod_context_destroy(d);
}

TEST_F(LodContextTest, NullOrEmptyPathGivesNoContext) {
    EXPECT_EQ(zv_mesh_lod_context_create(nullptr), nullptr);
    EXPECT_EQ(zv_mesh_lod_context_create(""), nullptr);
    // Destroying null has to be harmless: the teardown of LodClearTest passes null after tests
    // that closed their context themselves.
    zv_mesh_lod_context_destroy(nullptr);
}

// The rows expect clearing for a positive number other than 2. Zero, a negative number and text
// that atoi reads as 0 leave the folder alone without a message, and in each case the file ends up
// holding "2\n".
TEST_F(LodContextTest, FormatFileOfOtherVersionClearsTheFolder) {
    struct Case {
        const char *name;
        const char *content;  // null: no format file
        bool clears;
    };
    const Case cases[] = {
        {"old version", "1\n", true},      {"newer version", "3", true},
        {"current version", "2\n", false}, {"zero", "0\n", false},
        {"negative", "-4\n", false},       {"not a number", "version two\n", false},
        {"empty file", "", false},         {"no file", nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(lod_dir_);
        // Another database's stores and a stray file stand for everything in the folder
        zv_mesh_lod_context *other = zv_mesh_lod_context_create("/data/other.g");
        ASSERT_NE(other, nullptr);
        ASSERT_EQ(zv_mesh_lod_key_put(other, "part", 3), 0);
        zv_mesh_lod_context_destroy(other);
        write_file(lod_dir_ + "/stray", "x");
        // Creating the context above wrote a format file. It has to go, or the row with null
        // content would start with the current version.
        fs::remove(lod_dir_ + "/format");
        if (c.content) write_file(lod_dir_ + "/format", c.content);

        // Capturing starts after the setup, so the text compared below comes from the reopening
        // alone.
        LogCapture log;
        zv_mesh_lod_context *ctx = zv_mesh_lod_context_create(kDbPath);
        ASSERT_NE(ctx, nullptr);
        zv_mesh_lod_context_destroy(ctx);

        if (c.clears) {
            // Rows that clear have non-null content, which atoi needs; a new clearing row must
            // keep to that.
            const std::string version = std::to_string(atoi(c.content));
            EXPECT_EQ(log.text(), "Old mesh lod cache version (" + version +
                                      ") found in format file at " + lod_dir_ +
                                      "/format - clearing\n");
            EXPECT_FALSE(fs::exists(lod_dir_ + "/stray"));
        } else {
            EXPECT_EQ(log.text(), "");
            EXPECT_TRUE(fs::exists(lod_dir_ + "/stray"));
        }
        // The reopened stores are there and the file holds the current version
        EXPECT_TRUE(fs::is_directory(lod_dir_ + "/a_16662602503180540363"));
        EXPECT_EQ(read_file(lod_dir_ + "/format"), "2\n");
        zv_mesh_lod_context *again = zv_mesh_lod_context_create("/data/other.g");
        ASSERT_NE(again, nullptr);
        // The name belongs to another database than the one opened above, so 0 shows that clearing
        // reached past the opened stores, and 3 that nothing was touched.
        EXPECT_EQ(zv_mesh_lod_key_get(again, "part"), c.clears ? 0u : 3u);
        zv_mesh_lod_context_destroy(again);
    }
}

TEST_F(LodContextTest, UnusableCacheDirectoryGivesNoContext) {
    // The cache directory is a plain file: no store can be made below it
    write_file(cache_dir_, "not a folder");
    EXPECT_EQ(zv_mesh_lod_context_create(kDbPath), nullptr);
}

TEST_F(LodContextTest, NamesMapToMeshKeys) {
    zv_mesh_lod_context *ctx = zv_mesh_lod_context_create(kDbPath);
    ASSERT_NE(ctx, nullptr);
    struct Case {
        const char *name;
        const char *object;
        uint64_t key;
    };
    // Keys may be as large as 64 bits allow. Zero is the one value left out, because the getter
    // returns it for an absent name. An empty name is a valid name, unlike a null one.
    const Case cases[] = {
        {"short name", "a", 1},
        {"ten characters", "abcdefghij", 0xffffffffffffffffull},
        {"path-like name", "group/region.r", 123456789012345ull},
        {"empty name", "", 42},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zv_mesh_lod_key_put(ctx, c.object, c.key), 0);
        EXPECT_EQ(zv_mesh_lod_key_get(ctx, c.object), c.key);
    }
    // A new key replaces the old one
    EXPECT_EQ(zv_mesh_lod_key_put(ctx, "a", 2), 0);
    EXPECT_EQ(zv_mesh_lod_key_get(ctx, "a"), 2u);

    // Refusals store nothing
    EXPECT_EQ(zv_mesh_lod_key_put(ctx, "zero", 0), -1);
    EXPECT_EQ(zv_mesh_lod_key_get(ctx, "zero"), 0u);
    EXPECT_EQ(zv_mesh_lod_key_put(ctx, nullptr, 5), -1);
    EXPECT_EQ(zv_mesh_lod_key_put(nullptr, "a", 5), -1);
    EXPECT_EQ(zv_mesh_lod_key_get(ctx, "never stored"), 0u);
    EXPECT_EQ(zv_mesh_lod_key_get(ctx, nullptr), 0u);
    EXPECT_EQ(zv_mesh_lod_key_get(nullptr, "a"), 0u);
    zv_mesh_lod_context_destroy(ctx);

    // The map outlives the context
    ctx = zv_mesh_lod_context_create(kDbPath);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(zv_mesh_lod_key_get(ctx, "group/region.r"), 123456789012345ull);
    zv_mesh_lod_context_destroy(ctx);
}

TEST_F(LodContextTest, NameValueOfWrongSizeReadsAsAbsent) {
    // A name-store value shorter than a mesh key
    const std::string key =
        std::to_string(zu_data_hash(("short" + std::string(13, 'G')).c_str(), 18)) + ":namekey";
    // Three bytes stand where a mesh key takes eight. They are written before the context opens
    // the store.
    ASSERT_TRUE(write_store((std::string(kDbStore) + "_namekey").c_str(), {{key, Bytes{1, 2, 3}}}));
    zv_mesh_lod_context *ctx = zv_mesh_lod_context_create(kDbPath);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(zv_mesh_lod_key_get(ctx, "short"), 0u);
    zv_mesh_lod_context_destroy(ctx);
}

// Two meshes whose keys share the leading digits, each with a name, in one database.
class LodClearTest : public LodCacheTest {
  protected:
    void SetUp() override {
        LodCacheTest::SetUp();
        ctx_ = zv_mesh_lod_context_create(kDbPath);
        ASSERT_NE(ctx_, nullptr);
        const Mesh m = tetrahedron();
        for (uint64_t key : {12ull, 123ull}) {
            ASSERT_EQ(zv_mesh_lod_cache(ctx_, m.pts(), m.point_count(), nullptr, m.faces.data(),
                                        m.face_count(), key, 1.0),
                      key);
        }
        // Two names lead to mesh 12, so that clearing it has to find each name of a mesh and not
        // stop at the first.
        ASSERT_EQ(zv_mesh_lod_key_put(ctx_, "twelve", 12), 0);
        ASSERT_EQ(zv_mesh_lod_key_put(ctx_, "dozen", 12), 0);
        ASSERT_EQ(zv_mesh_lod_key_put(ctx_, "one-two-three", 123), 0);
    }
    // The context may be null here, when the test has closed it. It goes before the base teardown,
    // in the reverse order of SetUp.
    void TearDown() override {
        zv_mesh_lod_context_destroy(ctx_);
        LodCacheTest::TearDown();
    }

    // Data-store keys of a mesh after closing the context.
    std::vector<std::string> keys_of(const std::map<std::string, Bytes> &store, uint64_t key) {
        std::vector<std::string> out;
        // The colon ends the number: "12:" matches "12:bb" but not "123:bb". The map is sorted, so
        // the suffixes come out in order and can be compared with a sorted list.
        const std::string prefix = std::to_string(key) + ":";
        for (const auto &[k, v] : store)
            if (k.compare(0, prefix.size(), prefix) == 0) out.push_back(k.substr(prefix.size()));
        return out;
    }

    zv_mesh_lod_context *ctx_ = nullptr;
};

TEST_F(LodClearTest, OneMeshLeavesTheMeshWithALongerKey) {
    zv_mesh_lod_clear_cache(ctx_, 12);
    EXPECT_EQ(zv_mesh_lod_key_get(ctx_, "twelve"), 0u);
    EXPECT_EQ(zv_mesh_lod_key_get(ctx_, "dozen"), 0u);
    EXPECT_EQ(zv_mesh_lod_key_get(ctx_, "one-two-three"), 123u);
    // The context is closed before the store is read directly, and the pointer set to null so that
    // TearDown does not destroy it again.
    zv_mesh_lod_context_destroy(ctx_);
    ctx_ = nullptr;

    const auto store = read_store(kDbStore);
    EXPECT_TRUE(keys_of(store, 12).empty());
    const std::vector<std::string> kept = {"bb", "sw", "t1", "tc", "th", "v1", "vc"};
    EXPECT_EQ(keys_of(store, 123), kept);
}

TEST_F(LodClearTest, KeyZeroEmptiesThisDatabaseOnly) {
    zv_mesh_lod_context *other = zv_mesh_lod_context_create("/data/b.g");
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(zv_mesh_lod_key_put(other, "twelve", 12), 0);

    // Key 0 is never a stored mesh key, so here it stands for every mesh and name of the context's
    // database.
    zv_mesh_lod_clear_cache(ctx_, 0);
    EXPECT_EQ(zv_mesh_lod_key_get(ctx_, "one-two-three"), 0u);
    EXPECT_EQ(zv_mesh_lod_key_get(other, "twelve"), 12u);
    zv_mesh_lod_context_destroy(other);

    // The emptied stores still work
    EXPECT_EQ(zv_mesh_lod_key_put(ctx_, "again", 7), 0);
    EXPECT_EQ(zv_mesh_lod_key_get(ctx_, "again"), 7u);
    zv_mesh_lod_context_destroy(ctx_);
    ctx_ = nullptr;
    // The name "again" was just stored, yet this store is empty: names go to the separate
    // "_namekey" store, and no mesh was cached since the clearing.
    EXPECT_TRUE(read_store(kDbStore).empty());
}

TEST_F(LodClearTest, NullContextRemovesTheFolderButNoLinkTarget) {
    // The next clearing deletes the folder from under any open store, so the test closes its own
    // context first.
    zv_mesh_lod_context_destroy(ctx_);
    ctx_ = nullptr;
    // A link planted in the folder, pointing at a folder outside the cache
    const std::string outside = root_ + "/precious";
    write_file(outside + "/keep.txt", "keep");
    // A recursive removal has to delete the link itself; following it would delete keep.txt.
    fs::create_directory_symlink(outside, lod_dir_ + "/link");

    // Without a context the key is ignored: 12 does not limit the clearing to one mesh.
    zv_mesh_lod_clear_cache(nullptr, 12);
    EXPECT_FALSE(fs::exists(lod_dir_));
    EXPECT_EQ(read_file(outside + "/keep.txt"), "keep");

    // A new context starts over with a format file
    ctx_ = zv_mesh_lod_context_create(kDbPath);
    ASSERT_NE(ctx_, nullptr);
    EXPECT_EQ(zv_mesh_lod_key_get(ctx_, "twelve"), 0u);
    EXPECT_EQ(read_file(lod_dir_ + "/format"), "2\n");
}

TEST_F(LodClearTest, ClearedMeshIsCachedAnew) {
    zv_mesh_lod_clear_cache(ctx_, 12);
    // This check gives the next call its meaning, since caching under a key that is still present
    // would also return 12.
    EXPECT_EQ(zv_mesh_lod_create(ctx_, 12), nullptr);
    const Mesh m = tetrahedron();
    EXPECT_EQ(zv_mesh_lod_cache(ctx_, m.pts(), m.point_count(), nullptr, m.faces.data(),
                                m.face_count(), 12, 1.0),
              12u);
    zv_mesh_lod *lod = zv_mesh_lod_create(ctx_, 12);
    EXPECT_NE(lod, nullptr);
    zv_mesh_lod_destroy(lod);
}

}  // namespace
