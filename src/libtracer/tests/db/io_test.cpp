// Object I/O: reading and writing bytes at file offsets and whole objects through entries.

#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "db/db_fixture.h"
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/wdb.h>

namespace {

// A read-write database file holding the header, _GLOBAL and object "a" at 96.
class DbIoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.path("io.g");
        write_file(path_, concat({new_database_bytes(), small_object_a()}));
        dbip_ = db_open(path_.c_str(), "rw");
        ASSERT_NE(dbip_, nullptr);
        ASSERT_EQ(db_dirbuild(dbip_), 0);
        a_ = db_lookup(dbip_, "a", 0);
        ASSERT_NE(a_, nullptr);
    }
    void TearDown() override { db_close(dbip_); }

    ScratchDir dir_;
    std::string path_;
    struct db_i *dbip_ = nullptr;
    struct directory *a_ = nullptr;
};

TEST_F(DbIoTest, ReadBounds) {
    unsigned char buf[16];
    struct Case {
        const char *name;
        size_t count;
        b_off_t offset;
        int result;
        const char *message;
    } cases[] = {
        {"count 0", 0, 0, -1, ""},
        {"ends at eof", 16, 96, 0, ""},
        {"one past eof", 16, 97, -1, "db_read(" },
        {"header", 8, 0, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DbLogCapture log;
        EXPECT_EQ(db_read(dbip_, buf, c.count, c.offset), c.result);
        EXPECT_TRUE(log.has(c.message)) << log.text();
    }
    ASSERT_EQ(db_read(dbip_, buf, 16, 96), 0);
    EXPECT_EQ(Bytes(buf, buf + 16), small_object_a());
    DbLogCapture log;
    EXPECT_EQ(db_read(dbip_, buf, 16, 100), -1);
    EXPECT_TRUE(log.has("ERROR offset=100, count=16, dbi_eof=112\n")) << log.text();
}

TEST_F(DbIoTest, GetExternalCopiesObject) {
    zu_external ext;
    ASSERT_EQ(db_get_external(&ext, a_, dbip_), 0);
    EXPECT_EQ(ext.ext_magic, ZU_EXTERNAL_MAGIC);
    EXPECT_EQ(external_bytes(ext), small_object_a());
    zu_free_external(&ext);

    unsigned char minor = 4;
    struct directory *phony = db_diradd(dbip_, "phony", RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
    EXPECT_EQ(db_get_external(&ext, phony, dbip_), -1);
}

TEST_F(DbIoTest, PutExternalRenamesToEntry) {
    zu_external ext;
    make_external(&ext, named_object("other", 3));
    ASSERT_EQ(db_put_external(&ext, a_, dbip_), 0);
    // The external now carries the entry's name.
    EXPECT_EQ(external_bytes(ext), named_object("a", 3));
    zu_free_external(&ext);

    ASSERT_EQ(db_get_external(&ext, a_, dbip_), 0);
    EXPECT_EQ(external_bytes(ext), named_object("a", 3));
    zu_free_external(&ext);
}

TEST_F(DbIoTest, SameSizeRewriteKeepsPlace) {
    zu_external ext;
    Bytes same = small_object_a();
    make_external(&ext, same);
    ASSERT_EQ(db_put_external(&ext, a_, dbip_), 0);
    zu_free_external(&ext);
    EXPECT_EQ(a_->d_addr, 96);
    EXPECT_EQ(dbip_->i->dbi_free_map, nullptr);
    EXPECT_EQ(read_file(path_).size(), 112u);
}

TEST_F(DbIoTest, ReadOnlyRefusesWrites) {
    zu_external ext;
    make_external(&ext, small_object_a());
    dbip_->dbi_read_only = 1;
    {
        DbLogCapture log;
        EXPECT_EQ(db_put_external(&ext, a_, dbip_), -1);
        EXPECT_EQ(log.text(), "db_put_external(a):  READ-ONLY file\n");
    }
    {
        DbLogCapture log;
        EXPECT_EQ(db_put_external5(&ext, a_, dbip_), -1);
        EXPECT_EQ(log.text(), "db_put_external5(a):  READ-ONLY file\n");
    }
    zu_free_external(&ext);
}

TEST(DbIo, WriteOnReadOnlyOpenNeverReachesFile) {
    ScratchDir dir;
    std::string path = dir.path("ro.g");
    Bytes bytes = new_database_bytes();
    write_file(path, bytes);
    struct db_i *dbip = db_open(path.c_str(), "r");
    ASSERT_NE(dbip, nullptr);
    DbLogCapture log;
    const unsigned char junk[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(db_write(dbip, junk, 8, 0), -1);
    EXPECT_EQ(log.text(), "db_write(" + path + "):  READ-ONLY file\n");
    db_close(dbip);
    EXPECT_EQ(read_file(path), bytes);
}

TEST(DbIo, WriteThenReadBack) {
    ScratchDir dir;
    std::string path = dir.path("w.g");
    write_file(path, new_database_bytes());
    struct db_i *dbip = db_open(path.c_str(), "rw");
    ASSERT_NE(dbip, nullptr);
    const unsigned char bytes[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    EXPECT_EQ(db_write(dbip, bytes, 8, 96), 0);
    EXPECT_EQ(db_write(dbip, bytes, 0, 96), -1);
    unsigned char back[8] = {};
    // Before a scan dbi_eof is unknown and every range may be read.
    EXPECT_EQ(db_read(dbip, back, 8, 96), 0);
    EXPECT_EQ(Bytes(back, back + 8), Bytes(bytes, bytes + 8));
    db_close(dbip);
    EXPECT_EQ(read_file(path).size(), 104u);
}

// Threads reading one read-write (unmapped) database each get the bytes at their own offsets,
// and a read leaves the stream's position where its owner had it.
TEST(DbIo, ConcurrentReadsThroughOneStreamGetTheirOwnBytes) {
    ScratchDir dir;
    std::string path = dir.path("c.g");
    Bytes body(64 * 1024);
    for (size_t k = 0; k < body.size(); k++) body[k] = (unsigned char)((k * 7 + k / 251) & 0xff);
    const size_t base = new_database_bytes().size();
    write_file(path, concat({new_database_bytes(), body}));
    struct db_i *dbip = db_open(path.c_str(), "rw");
    ASSERT_NE(dbip, nullptr);
    ASSERT_EQ(dbip->i->dbi_map_buf, nullptr);

    ASSERT_EQ(fseeko(dbip->i->dbi_fp, 5, SEEK_SET), 0);
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; t++) {
        readers.emplace_back([&, t] {
            // Half the readers read ahead, each through its own window.
            if (t % 2) db_read_ahead_begin(dbip);
            unsigned char buf[97];
            for (int r = 0; r < 2000; r++) {
                const size_t at = (size_t)((r * 613 + t * 4099) % (int)(body.size() - sizeof(buf)));
                if (db_read(dbip, buf, sizeof(buf), (b_off_t)(base + at)) != 0 ||
                    memcmp(buf, body.data() + at, sizeof(buf)) != 0)
                    wrong++;
            }
            if (t % 2) db_read_ahead_end(dbip);
        });
    }
    for (std::thread &th : readers) th.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(ftello(dbip->i->dbi_fp), 5);
    db_close(dbip);
}

// Reads of a database beside a thread that writes large objects into it see each object whole,
// as it was before a write or after it, never half written: the file holds one object of 8 MiB
// whose bytes all have one value, and each write gives every byte the next value. Half the
// readers read inside a read-ahead scope, in pieces a window serves, the others whole.
TEST(DbIo, ReadsBesideLargeWritesSeeWholeObjects) {
    ScratchDir dir;
    const std::string path = dir.path("big.g");
    const size_t kBytes = (size_t)8 << 20;
    const size_t base = new_database_bytes().size();
    write_file(path, concat({new_database_bytes(), Bytes(kBytes, 0)}));
    struct db_i *dbip = db_open(path.c_str(), "rw");
    ASSERT_NE(dbip, nullptr);
    ASSERT_EQ(dbip->i->dbi_map_buf, nullptr);

    std::atomic<bool> writing{true};
    std::atomic<int> torn{0}, failed{0}, changed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; t++) {
        threads.emplace_back([&, t] {
            const bool pieces = t % 2 == 1;
            if (pieces) db_read_ahead_begin(dbip);
            Bytes buf(kBytes);
            unsigned char last = 0;
            while (writing.load()) {
                if (pieces) {
                    // One piece of a window's size, its place moving across the object.
                    const size_t n = 12000, at = (size_t)(last * 40503u) % (kBytes - n);
                    if (db_read(dbip, buf.data(), n, (b_off_t)(base + at)) != 0) failed++;
                    for (size_t k = 1; k < n; k++)
                        if (buf[k] != buf[0]) {
                            torn++;
                            break;
                        }
                } else {
                    if (db_read(dbip, buf.data(), kBytes, (b_off_t)base) != 0) failed++;
                    if (std::count(buf.begin(), buf.end(), buf[0]) != (std::ptrdiff_t)kBytes) torn++;
                }
                if (buf[0] != last) changed++;
                last = buf[0];
            }
            if (pieces) db_read_ahead_end(dbip);
        });
    }
    Bytes object(kBytes);
    for (int v = 1; v <= 24; v++) {
        std::fill(object.begin(), object.end(), (unsigned char)v);
        EXPECT_EQ(db_write(dbip, object.data(), kBytes, (b_off_t)base), 0);
    }
    writing = false;
    for (std::thread &th : threads) th.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(failed.load(), 0);
    EXPECT_GT(changed.load(), 0);  // the reads ran while the writes did
    db_close(dbip);
}

// Reads inside a read-ahead scope give the file's bytes wherever they fall against the window
// (inside, across its end, larger than it), and a write through the handle, from this thread
// or another, is seen by the next read, as is a change made by another program once the scope
// is closed.
TEST(DbIo, ReadAheadScopeReadsWhatTheFileHolds) {
    ScratchDir dir;
    std::string path = dir.path("ra.g");
    Bytes body(100 * 1024);
    for (size_t k = 0; k < body.size(); k++) body[k] = (unsigned char)((k * 13 + k / 509) & 0xff);
    const size_t base = new_database_bytes().size();
    write_file(path, concat({new_database_bytes(), body}));
    struct db_i *dbip = db_open(path.c_str(), "rw");
    ASSERT_NE(dbip, nullptr);
    ASSERT_EQ(dbip->i->dbi_map_buf, nullptr);
    auto expect_body = [&](size_t at, size_t n) {
        Bytes buf(n);
        ASSERT_EQ(db_read(dbip, buf.data(), n, (b_off_t)(base + at)), 0) << at << " " << n;
        EXPECT_EQ(buf, slice(body, at, n)) << at << " " << n;
    };

    db_read_ahead_begin(dbip);
    db_read_ahead_begin(dbip);  // scopes nest
    struct Case {
        size_t at, n;
    } cases[] = {{0, 100},     {100, 200},     {16300, 200}, {16384, 16384},
                 {50, 40000},  {90000, 10240}, {5, 1},       {102300, 100}};
    for (const Case &c : cases) expect_body(c.at, c.n);
    db_read_ahead_end(dbip);

    const unsigned char mine[4] = {1, 2, 3, 4};
    expect_body(200, 64);
    ASSERT_EQ(db_write(dbip, mine, 4, (b_off_t)(base + 220)), 0);
    memcpy(body.data() + 220, mine, 4);
    expect_body(200, 64);
    std::thread other([&] {
        const unsigned char theirs[4] = {5, 6, 7, 8};
        EXPECT_EQ(db_write(dbip, theirs, 4, (b_off_t)(base + 240)), 0);
    });
    other.join();
    body[240] = 5, body[241] = 6, body[242] = 7, body[243] = 8;
    expect_body(200, 64);
    db_read_ahead_end(dbip);

    // Outside any scope every read goes to the file, so another program's change shows.
    FILE *fp = fopen(path.c_str(), "r+b");
    ASSERT_NE(fp, nullptr);
    ASSERT_EQ(fseek(fp, (long)(base + 210), SEEK_SET), 0);
    const unsigned char outside[2] = {0xAA, 0xBB};
    ASSERT_EQ(fwrite(outside, 1, 2, fp), 2u);
    fclose(fp);
    body[210] = 0xAA, body[211] = 0xBB;
    expect_body(200, 64);
    db_close(dbip);
}

TEST(DbIo, MappedReadsComeFromImage) {
    ScratchDir dir;
    std::string path = dir.path("m.g");
    write_file(path, concat({new_database_bytes(), small_object_a()}));
    struct db_i *dbip = db_open(path.c_str(), "r");
    ASSERT_NE(dbip->i->dbi_map_buf, nullptr);
    EXPECT_EQ(dbip->i->dbi_eof, 112);
    unsigned char buf[16];
    ASSERT_EQ(db_read(dbip, buf, 16, 96), 0);
    EXPECT_EQ(Bytes(buf, buf + 16), small_object_a());
    EXPECT_EQ(db_read(dbip, buf, 16, 97), -1);
    db_close(dbip);
}

TEST(DbIo, InmemPutCopiesWithoutCallbacks) {
    struct db_i *dbip = db_create_inmem();
    zu_external ext;
    make_external(&ext, small_object_a());
    ASSERT_EQ(wdb_export_external(wdb_dbopen(dbip, RT_WDB_TYPE_DB_INMEM), &ext, "a",
                                  RT_DIR_SOLID, 4),
              0);
    struct directory *dp = db_lookup(dbip, "a", 0);
    ASSERT_NE(dp, nullptr);
    int calls = 0;
    auto count = [](struct db_i *, struct directory *, int, void *u) { ++*(int *)u; };
    db_add_changed_clbk(dbip, count, &calls);
    make_external(&ext, named_object("a", 30));
    ASSERT_EQ(db_put_external(&ext, dp, dbip), 0);
    zu_free_external(&ext);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(dp->d_len, 48u);
    ASSERT_EQ(db_get_external(&ext, dp, dbip), 0);
    EXPECT_EQ(external_bytes(ext), named_object("a", 30));
    zu_free_external(&ext);
    db_close(dbip);
}

TEST(DbIo, WrapRejectsDamagedExternal) {
    zu_external ext;
    Bytes broken = small_object_a();
    broken[15] = 0;  // magic2
    make_external(&ext, broken);
    DbLogCapture log;
    EXPECT_EQ(db_wrap_v5_external(&ext, "a"), -1);
    EXPECT_TRUE(log.has("db_put_external5(a) failure in db5_get_raw_internal_ptr()\n"))
        << log.text();
    zu_free_external(&ext);

    // An external shorter than its header claims is refused, not read past its end.
    make_external(&ext, slice(named_object("abc", 40), 0, 24));
    EXPECT_EQ(db_wrap_v5_external(&ext, "x"), -1);
    zu_free_external(&ext);

    // Header and free-storage objects (from a damaged file copied by db_dump) are refused, and
    // the process goes on.
    db5_export_object3(&ext, DB5HDR_HFLAGS_DLI_HEADER_OBJECT, "hdr", 0, nullptr, nullptr, 1, 0, 0, 0);
    EXPECT_EQ(db_wrap_v5_external(&ext, "hdr"), -1);
    EXPECT_TRUE(log.has("db_put_external5(hdr) failure: not an application data object\n"))
        << log.text();
    zu_free_external(&ext);
    db5_make_free_object(&ext, 32);
    EXPECT_EQ(db_wrap_v5_external(&ext, "free"), -1);
    zu_free_external(&ext);
}

TEST(DbIo, WrapKeepsMatchingNameAndHiddenBit) {
    zu_external ext;
    Bytes hidden = object_bytes("h", true, 2, 0, attr_block({{"k", "v"}}), {});
    make_external(&ext, hidden);
    uint8_t *before = ext.ext_buf;
    ASSERT_EQ(db_wrap_v5_external(&ext, "h"), 0);
    EXPECT_EQ(ext.ext_buf, before);
    ASSERT_EQ(db_wrap_v5_external(&ext, "renamed"), 0);
    EXPECT_EQ(external_bytes(ext),
              object_bytes("renamed", true, 2, 0, attr_block({{"k", "v"}}), {}));
    zu_free_external(&ext);
}

}  // namespace
