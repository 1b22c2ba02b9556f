// The on-disk drawing-state cache: folder layout, format check and clearing, store naming,
// keys and values, and the refusal of folders that are not the user's own.

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <geocmd/draw_cache.h>

#include "drawing_fixture.h"

namespace {

// Opens stores for database paths under files_ and checks both the values read back and what lands
// on disk below cache_. draw_cache_create turns a path into a store folder next to a format file
// that all stores share; values are then written, read and deleted by hash and suffix. A read that
// gets as far as the store is closed with draw_cache_get_done, and draw_cache_destroy ends the use
// of a handle. The helpers look at the file system directly, so the layout is not judged through
// the cache's own code.
std::string read_file(const std::string &path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Opening truncates, so old content never remains behind a shorter text, and an empty text leaves
// an empty file.
void write_file(const std::string &path, const std::string &text) {
    std::ofstream out(path);
    out << text;
}

// lstat reports on a link itself and not on its target. The mask drops the file type, so 0100600
// becomes 0600; a missing path gives 0, which matches none of the expected modes.
mode_t mode_of(const std::string &path) {
    struct stat sb;
    if (lstat(path.c_str(), &sb) != 0) return 0;
    return sb.st_mode & 07777;
}

// The path must already be in normalised form, since its hash is part of the name: base "model"
// gives "model_" and the hash in decimal.
std::string store_name(const std::string &path, const std::string &base) {
    return base + "_" + std::to_string(name_hash(path));
}

class DrawCacheTest : public ::testing::Test {
  protected:
    CacheFolder cache_;
    TempFolder files_;
};

TEST_F(DrawCacheTest, FirstUseCreatesPrivateLayout) {
    // The path serves only as a name; no database file is ever created there.
    const std::string db = files_.file("model.g");
    ged_draw_cache *c = draw_cache_create(db.c_str());
    ASSERT_NE(c, nullptr);
    const std::string store = cache_.dbi() + "/" + store_name(db, "model");
    EXPECT_STREQ(zu_vls_cstr(&c->store_name), store_name(db, "model").c_str());
    EXPECT_EQ(read_file(cache_.dbi() + "/format"), "1\n");
    EXPECT_EQ(mode_of(cache_.dbi()), 0700u);
    EXPECT_EQ(mode_of(store), 0700u);
    EXPECT_EQ(mode_of(store + "/data.mdb"), 0600u);
    EXPECT_EQ(mode_of(cache_.dbi() + "/format"), 0600u);
    draw_cache_destroy(c);
}

TEST_F(DrawCacheTest, ValuesRoundTripUnderHashAndSuffix) {
    const std::string db = files_.file("v.g");
    ged_draw_cache *c = draw_cache_create(db.c_str());
    ASSERT_NE(c, nullptr);
    const double box[6] = {0, 1, 2, 3, 4, 5};
    draw_cache_write(c, 42, "bb", box, sizeof(box));
    const int rid = -1;
    draw_cache_write(c, 42, "rid", &rid, sizeof(rid));

    void *data = nullptr;
    ASSERT_EQ(draw_cache_get(c, 42, "bb", &data), sizeof(box));
    EXPECT_EQ(memcmp(data, box, sizeof(box)), 0);
    draw_cache_get_done(c);
    // Another hash or suffix is another key
    EXPECT_EQ(draw_cache_get(c, 43, "bb", &data), 0u);
    // data still held the pointer from the read before, so null here shows that a miss resets it.
    EXPECT_EQ(data, nullptr);
    draw_cache_get_done(c);

    // Deletion takes away a single key: rid under the same hash must still be there.
    draw_cache_del(c, 42, "bb");
    EXPECT_EQ(draw_cache_get(c, 42, "bb", &data), 0u);
    draw_cache_get_done(c);
    EXPECT_EQ(draw_cache_get(c, 42, "rid", &data), sizeof(int));
    draw_cache_get_done(c);

    // Guards: no cache, no hash, no suffix
    EXPECT_EQ(draw_cache_get(nullptr, 42, "rid", &data), 0u);
    EXPECT_EQ(draw_cache_get(c, 0, "rid", &data), 0u);
    EXPECT_EQ(draw_cache_get(c, 42, nullptr, &data), 0u);
    // The refused reads return before a transaction is opened, which is why no draw_cache_get_done
    // follows them.
    EXPECT_EQ(c->txn, nullptr);
    // These calls have nothing to act on and return nothing to compare; the test passes if they
    // simply come back.
    draw_cache_write(c, 0, "rid", &rid, sizeof(rid));
    draw_cache_del(nullptr, 42, "rid");
    draw_cache_clear(nullptr);
    draw_cache_destroy(c);
}

TEST_F(DrawCacheTest, StoresFollowTheNormalisedPath) {
    ASSERT_EQ(mkdir(files_.file("one").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(files_.file("two").c_str(), 0700), 0);
    const std::string plain = files_.file("one/m.g");
    // The plain path, the one with "/./" and the one with doubled slashes all lead to one store.
    // The file in folder two has the same base name m, so only the hash of the path keeps it
    // apart.
    ged_draw_cache *a = draw_cache_create(plain.c_str());
    ged_draw_cache *b = draw_cache_create((files_.path() + "/one/./m.g").c_str());
    ged_draw_cache *d = draw_cache_create((files_.path() + "//one//m.g").c_str());
    ged_draw_cache *other = draw_cache_create(files_.file("two/m.g").c_str());
    ASSERT_TRUE(a && b && d && other);
    EXPECT_STREQ(zu_vls_cstr(&a->store_name), zu_vls_cstr(&b->store_name));
    EXPECT_STREQ(zu_vls_cstr(&a->store_name), zu_vls_cstr(&d->store_name));
    EXPECT_STRNE(zu_vls_cstr(&a->store_name), zu_vls_cstr(&other->store_name));

    const int v = 7;
    draw_cache_write(a, 9, "c", &v, sizeof(v));
    void *data = nullptr;
    // a and b are separate handles open at the same time, so the value must pass through the
    // shared store.
    EXPECT_EQ(draw_cache_get(b, 9, "c", &data), sizeof(int));
    draw_cache_get_done(b);
    EXPECT_EQ(draw_cache_get(other, 9, "c", &data), 0u);
    draw_cache_get_done(other);
    for (ged_draw_cache *c : {a, b, d, other}) draw_cache_destroy(c);
}

TEST_F(DrawCacheTest, OtherFormatClearsThisStoreOnly) {
    struct Case {
        const char *name;
        const char *format;
        const char *message;
    } cases[] = {
        {"old_version", "2\n", "Old GED drawing info cache (2) found - clearing\n"},
        {"not_a_number", "junk\n", "Old GED drawing info cache (0) found - clearing\n"},
        {"empty", "", "Old GED drawing info cache (0) found - clearing\n"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const std::string mine = files_.file(std::string(k.name) + ".g");
        const std::string theirs = files_.file(std::string(k.name) + "_other.g");
        const int v = 1;
        for (const std::string &p : {mine, theirs}) {
            ged_draw_cache *c = draw_cache_create(p.c_str());
            ASSERT_NE(c, nullptr);
            draw_cache_write(c, 5, "rf", &v, sizeof(v));
            draw_cache_destroy(c);
        }
        // Both stores are closed by now. The first open finds the wrong version, clears the store
        // of mine and writes "1\n" back; when theirs is opened next the version fits, so its value
        // 1 under hash 5 survives.
        write_file(cache_.dbi() + "/format", k.format);

        LogCapture log;
        ged_draw_cache *c = draw_cache_create(mine.c_str());
        ASSERT_NE(c, nullptr);
        // The whole log is compared, so a second message would fail the test as well.
        EXPECT_EQ(log.text(), k.message);
        EXPECT_EQ(read_file(cache_.dbi() + "/format"), "1\n");
        void *data = nullptr;
        EXPECT_EQ(draw_cache_get(c, 5, "rf", &data), 0u);
        draw_cache_get_done(c);
        draw_cache_destroy(c);

        ged_draw_cache *o = draw_cache_create(theirs.c_str());
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(draw_cache_get(o, 5, "rf", &data), sizeof(int));
        draw_cache_get_done(o);
        draw_cache_destroy(o);
    }
}

TEST_F(DrawCacheTest, FoldersOthersCouldWriteGiveNoCache) {
    const std::string db = files_.file("p.g");
    ged_draw_cache *c = draw_cache_create(db.c_str());
    ASSERT_NE(c, nullptr);
    const std::string store = cache_.dbi() + "/" + zu_vls_cstr(&c->store_name);
    draw_cache_destroy(c);

    // 0770 lets the group write to the store and 0702 lets everyone else write to the folder above
    // it; either is enough for a refusal. chmod is used because, unlike mkdir, it is not narrowed
    // by the umask.
    ASSERT_EQ(chmod(store.c_str(), 0770), 0);
    EXPECT_EQ(draw_cache_create(db.c_str()), nullptr);
    ASSERT_EQ(chmod(store.c_str(), 0700), 0);

    ASSERT_EQ(chmod(cache_.dbi().c_str(), 0702), 0);
    EXPECT_EQ(draw_cache_create(db.c_str()), nullptr);
    ASSERT_EQ(chmod(cache_.dbi().c_str(), 0700), 0);

    // The refusal follows the modes found at each call and leaves no lasting mark: with 0700
    // restored the store opens again.
    c = draw_cache_create(db.c_str());
    EXPECT_NE(c, nullptr);
    draw_cache_destroy(c);
}

TEST_F(DrawCacheTest, LinksAreNotFollowed) {
    // A link planted as the cache folder
    const std::string elsewhere = files_.file("elsewhere");
    // The target is a private folder of the same user, so the refusal can come only from the link
    // and not from its mode or owner.
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), cache_.dbi().c_str()), 0);
    EXPECT_EQ(draw_cache_create(files_.file("l.g").c_str()), nullptr);
    ASSERT_EQ(unlink(cache_.dbi().c_str()), 0);

    // A link planted as the format file: it is replaced, its target left alone
    ASSERT_EQ(mkdir(cache_.dbi().c_str(), 0700), 0);
    const std::string target = files_.file("victim");
    // The target holds the current version, so reading through the link would look like a valid
    // format file. What tells the cases apart is lstat below, which must find a regular file where
    // the link was.
    write_file(target, "1\n");
    ASSERT_EQ(symlink(target.c_str(), (cache_.dbi() + "/format").c_str()), 0);
    ged_draw_cache *c = draw_cache_create(files_.file("l.g").c_str());
    ASSERT_NE(c, nullptr);
    draw_cache_destroy(c);
    EXPECT_EQ(read_file(target), "1\n");
    struct stat sb;
    ASSERT_EQ(lstat((cache_.dbi() + "/format").c_str(), &sb), 0);
    EXPECT_TRUE(S_ISREG(sb.st_mode));
    EXPECT_EQ(read_file(cache_.dbi() + "/format"), "1\n");
}

TEST_F(DrawCacheTest, NoFileNameNoStore) {
    // Without a name the call gives up before it touches the disk, so the cache folder must not
    // exist afterwards.
    EXPECT_EQ(draw_cache_create(nullptr), nullptr);
    EXPECT_EQ(draw_cache_create(""), nullptr);
    EXPECT_FALSE(zu_file_exists(cache_.dbi().c_str(), nullptr));
}

}  // namespace
