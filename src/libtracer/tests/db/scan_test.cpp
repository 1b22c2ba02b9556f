// Scanning files and memory object by object, and the directory that a build makes of them.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "db/db_fixture.h"
#include <tracer/db.h>
#include <tracer/mem.h>

namespace {

// What a scan handler saw: (address, dli) per object.
using Seen = std::vector<std::pair<b_off_t, int>>;

void record_handler(struct db_i *, const struct db5_raw_internal *rip, b_off_t addr, void *data) {
    static_cast<Seen *>(data)->push_back({addr, rip->h_dli});
}

// Header, _GLOBAL at 8, "a" at 96, a 32-byte free block at 112, "bb" (24 bytes) at 144.
Bytes mixed_database() {
    return concat({new_database_bytes(), small_object_a(), free_object(32), named_object("bb", 10)});
}

const char *const kModes[] = {"r", "rw"};

TEST(Db5Scan, HandlerSeesEveryObjectInFileOrder) {
    ScratchDir dir;
    std::string path = dir.path("mixed.g");
    Bytes bytes = mixed_database();
    ASSERT_EQ(bytes.size(), 168u);
    write_file(path, bytes);
    for (const char *mode : kModes) {
        SCOPED_TRACE(mode);
        struct db_i *dbip = db_open(path.c_str(), mode);
        ASSERT_NE(dbip, nullptr);
        Seen seen;
        EXPECT_EQ(db5_scan(dbip, record_handler, &seen), 0);
        Seen want = {{8, 0}, {96, 0}, {112, 2}, {144, 0}};
        EXPECT_EQ(seen, want);
        EXPECT_EQ(dbip->i->dbi_eof, 168);
        EXPECT_EQ(dbip->i->dbi_nrec, 4u);
        db_close(dbip);
    }
}

TEST(Db5Scan, DirectoryOfMixedFile) {
    ScratchDir dir;
    std::string path = dir.path("mixed.g");
    write_file(path, mixed_database());
    for (const char *mode : kModes) {
        SCOPED_TRACE(mode);
        struct db_i *dbip = db_open(path.c_str(), mode);
        ASSERT_EQ(db_dirbuild(dbip), 0);
        EXPECT_EQ(db_directory_size(dbip), 3u);
        struct directory *a = db_lookup(dbip, "a", 0);
        struct directory *bb = db_lookup(dbip, "bb", 0);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(bb, nullptr);
        EXPECT_EQ(a->d_addr, 96);
        EXPECT_EQ(a->d_len, 16u);
        EXPECT_EQ(a->d_flags, RT_DIR_SOLID);
        EXPECT_EQ(bb->d_addr, 144);
        EXPECT_EQ(bb->d_len, 24u);
        // The free object is in the map, not in the directory.
        ASSERT_NE(dbip->i->dbi_free_map, nullptr);
        EXPECT_EQ(dbip->i->dbi_free_map->m_addr, 112);
        EXPECT_EQ(dbip->i->dbi_free_map->m_size, 32u);
        EXPECT_EQ(dbip->i->dbi_free_map->next, nullptr);
        db_close(dbip);
    }
}

TEST(Db5Scan, FlagsFromObjectHeaders) {
    ScratchDir dir;
    std::string path = dir.path("kinds.g");
    Bytes region_attrs = attr_block({{"region", "R"}, {"los", "100"}});
    write_file(path, concat({new_database_bytes(),
                             object_bytes("comb", false, 1, 31, {}, {1, 2, 3}),
                             object_bytes("reg", false, 1, 31, region_attrs, {1, 2, 3}),
                             object_bytes("bad", false, 1, 31, {'a', 0, 0, 0, 0}, {1}),
                             object_bytes("hid", true, 1, 4, {}, {}),
                             object_bytes("data", false, 9, 4, {}, {7, 7}),
                             object_bytes("attrs", false, 2, 0, attr_block({{"k", "v"}}), {}),
                             object_bytes(nullptr, false, 1, 4, {}, {9})}));
    struct Case {
        const char *name;
        int flags;
        int major;
        int minor;
    } cases[] = {
        {"comb", RT_DIR_COMB, 1, 31},
        {"reg", RT_DIR_COMB | RT_DIR_REGION, 1, 31},
        {"bad", RT_DIR_COMB, 1, 31},
        {"hid", RT_DIR_SOLID | RT_DIR_HIDDEN, 1, 4},
        {"data", RT_DIR_NON_GEOM, 9, 4},
        {"attrs", 0, 2, 0},
    };
    struct db_i *dbip = db_open(path.c_str(), "r");
    DbLogCapture log;
    ASSERT_EQ(db_dirbuild(dbip), 0);
    EXPECT_TRUE(log.has("db5_diradd_handler: Bad attributes on combination 'bad'\n")) << log.text();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct directory *dp = db_lookup(dbip, c.name, 0);
        ASSERT_NE(dp, nullptr);
        EXPECT_EQ(dp->d_flags, c.flags);
        EXPECT_EQ(dp->d_major_type, c.major);
        EXPECT_EQ(dp->d_minor_type, c.minor);
    }
    // _GLOBAL and the six named objects; the nameless one is skipped.
    EXPECT_EQ(db_directory_size(dbip), 7u);
    db_close(dbip);
}

TEST(Db5Scan, DamageStopsScanAndMarksReadOnly) {
    ScratchDir dir;
    Bytes good = mixed_database();
    Bytes bad_magic2 = good;
    bad_magic2[111] = 0x00;  // last byte of "a"
    Bytes zero_length = good;
    zero_length[96 + 6] = 0;  // "a" claims 0 units
    Bytes overlong = good;
    overlong[96 + 6] = 0xFF;  // "a" runs past the end of the file
    Bytes bad_magic1 = good;
    bad_magic1[96] = 0x49;  // a v4 record inside a v5 file
    struct Case {
        const char *name;
        Bytes bytes;
        const char *message;
        bool stream_ends;  // a stream scan reads it as the end of the data
    } cases[] = {
        {"bad magic2", bad_magic2, "bad magic2: expected x35, got x0\n", false},
        {"zero length", zero_length, "too short, database possibly corrupted\n", true},
        {"past the end", overlong, "", true},
        {"bad magic1", bad_magic1, "Concatenation of different database versions detected.\n",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.path(std::string(c.name) + ".g");
        write_file(path, c.bytes);
        for (const char *mode : kModes) {
            SCOPED_TRACE(mode);
            struct db_i *dbip = db_open(path.c_str(), mode);
            ASSERT_NE(dbip, nullptr);
            DbLogCapture log;
            int built = db_dirbuild(dbip);
            if (std::string(mode) == "r" || !c.stream_ends) {
                EXPECT_EQ(built, -1);
                EXPECT_EQ(dbip->dbi_read_only, 1);
                EXPECT_TRUE(log.has(c.message)) << log.text();
                // Objects before the damage stay in the directory.
                EXPECT_NE(db_lookup(dbip, "_GLOBAL", 0), nullptr);
                EXPECT_EQ(db_lookup(dbip, "bb", 0), nullptr);
            } else {
                // A stream scan treats an impossible length as the end of the data.
                EXPECT_EQ(built, 0);
                EXPECT_TRUE(log.has(c.message)) << log.text();
                EXPECT_EQ(dbip->i->dbi_eof, 96);
            }
            db_close(dbip);
        }
    }
}

TEST(Db5Scan, BadHeaderRefused) {
    ScratchDir dir;
    std::string path = dir.path("nohdr.g");
    Bytes bytes = concat({{0x76, 0x01, 0, 0, 0, 0, 2, 0x35}, global_object()});
    write_file(path, bytes);
    for (const char *mode : kModes) {
        SCOPED_TRACE(mode);
        struct db_i *dbip = db_open(path.c_str(), mode);
        ASSERT_NE(dbip, nullptr);
        DbLogCapture log;
        Seen seen;
        EXPECT_EQ(db5_scan(dbip, record_handler, &seen), -1);
        EXPECT_TRUE(seen.empty());
        EXPECT_EQ(log.text(),
                  "db5_scan ERROR:  " + path + " is lacking a proper Zarvik v5 database header\n");
        EXPECT_EQ(dbip->dbi_read_only, 1);
        db_close(dbip);
    }
}

TEST(Db5Scan, UnreadableTailBecomesEndOfData) {
    ScratchDir dir;
    std::string path = dir.path("tail.g");
    // Three stray bytes after the last object.
    write_file(path, concat({new_database_bytes(), {0x76, 0x00, 0x00}}));
    struct db_i *dbip = db_open(path.c_str(), "rw");
    ASSERT_EQ(db_dirbuild(dbip), 0);
    // New objects go where the readable data ends, so a later scan finds them.
    EXPECT_EQ(dbip->i->dbi_eof, 96);
    db_close(dbip);
}

TEST(Db5ScanInmem, EntriesHoldTheirOwnCopies) {
    Bytes bytes = mixed_database();
    struct db_i *dbip = db_open_inmem();
    ASSERT_EQ(db_dirbuild_inmem(dbip, bytes.data(), (b_off_t)bytes.size()), 0);
    EXPECT_EQ(dbip->i->dbi_dirbuilt, 1);
    EXPECT_EQ(dbip->i->dbi_nrec, 4u);
    // In-memory databases keep no free-space map.
    EXPECT_EQ(dbip->i->dbi_free_map, nullptr);
    struct directory *a = db_lookup(dbip, "a", 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->d_flags, RT_DIR_SOLID | RT_DIR_INMEM);
    EXPECT_NE(a->d_un.ptr, (void *)(bytes.data() + 96));
    // The caller's bytes may go away.
    std::fill(bytes.begin(), bytes.end(), 0);
    zu_external ext;
    ASSERT_EQ(db_get_external(&ext, a, dbip), 0);
    EXPECT_EQ(external_bytes(ext), small_object_a());
    zu_free_external(&ext);
    EXPECT_STREQ(dbip->dbi_title, "Untitled Zarvik Database");
    // A second build does nothing.
    EXPECT_EQ(db_dirbuild_inmem(dbip, nullptr, 0), 0);
    EXPECT_EQ(db_directory_size(dbip), 3u);
    db_close(dbip);
}

TEST(Db5ScanInmem, RefusesBadData) {
    Bytes damaged = mixed_database();
    damaged[111] = 0;
    struct Case {
        const char *name;
        Bytes bytes;
        const char *message;
    } cases[] = {
        {"too short", {0x76, 0x01}, "ERROR: data chunk too short to be a Zarvik database\n"},
        {"not a database", text_bytes("not a database"),
         "ERROR: Cannot build object directory.\n\tData does not seem to be in Zarvik geometry "
         "database format.\n"},
        {"damaged object", damaged, "db_dirbuild_inmem(): db5_scan_inmem() failed\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct db_i *dbip = db_open_inmem();
        dbip->i->dbi_version = 0;
        DbLogCapture log;
        EXPECT_EQ(db_dirbuild_inmem(dbip, c.bytes.data(), (b_off_t)c.bytes.size()), -1);
        EXPECT_TRUE(log.has(c.message)) << log.text();
        EXPECT_EQ(dbip->i->dbi_dirbuilt, 0);
        db_close(dbip);
    }
}

TEST(Db5ScanInmem, HeaderOnlyHasNoGlobal) {
    Bytes bytes = header_object();
    struct db_i *dbip = db_open_inmem();
    DbLogCapture log;
    EXPECT_EQ(db_dirbuild_inmem(dbip, bytes.data(), (b_off_t)bytes.size()), 0);
    EXPECT_TRUE(log.has("db_dirbuild_inmem(): improper database, no _GLOBAL object\n"));
    EXPECT_STREQ(dbip->dbi_title, "_GLOBAL");
    EXPECT_EQ(dbip->i->dbi_dirbuilt, 1);
    db_close(dbip);
}

}  // namespace

namespace {

// Found by fuzzing: a database whose version was not yet decided read its in-memory entries as
// 128-byte records, far past their copies.
TEST(Db5ScanInmem, VersionDecidedFromDataIsKept) {
    const Bytes bytes = {0x76, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x35, 0x76, 0x20, 0x20,
                         0x20, 0x01, 0x1e, 0x03, 0x02, 0x78, 0x00, 0x09, 0x61, 0x00, 0x31,
                         0x00, 0x61, 0x00, 0x32, 0x00, 0x00, 0x01, 0x01, 0x00, 0x35};
    struct db_i *dbip = db_open_inmem();
    dbip->i->dbi_version = 0;
    ASSERT_EQ(db_dirbuild_inmem(dbip, bytes.data(), (b_off_t)bytes.size()), 0);
    EXPECT_EQ(db_version(dbip), 5);
    struct directory *dp = db_lookup(dbip, "x", 0);
    ASSERT_NE(dp, nullptr);
    zu_external ext;
    ASSERT_EQ(db_get_external(&ext, dp, dbip), 0);
    EXPECT_EQ(external_bytes(ext), slice(bytes, 8, 24));
    zu_free_external(&ext);
    db_close(dbip);
}

}  // namespace
