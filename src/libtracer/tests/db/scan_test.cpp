// Scanning files and memory object by object, and the directory that a build makes of them.

#include <gtest/gtest.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/mem.h>
#include <zu/malloc.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "../../db/dir_private.h"
#include "db/db_fixture.h"

namespace {

// What a scan handler saw: (address, dli) per object.
using Seen = std::vector<std::pair<b_off_t, int>>;

void record_handler(struct db_i *, const struct db5_raw_internal *rip, b_off_t addr, void *data) {
    static_cast<Seen *>(data)->push_back({addr, rip->h_dli});
}

// Header, _GLOBAL at 8, "a" at 96, a 32-byte free block at 112, "bb" (24 bytes) at 144.
Bytes mixed_database() {
    return concat(
        {new_database_bytes(), small_object_a(), free_object(32), named_object("bb", 10)});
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
    write_file(path,
               concat({new_database_bytes(), object_bytes("comb", false, 1, 31, {}, {1, 2, 3}),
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
        {"comb", RT_DIR_COMB, 1, 31},    {"reg", RT_DIR_COMB | RT_DIR_REGION, 1, 31},
        {"bad", RT_DIR_COMB, 1, 31},     {"hid", RT_DIR_SOLID | RT_DIR_HIDDEN, 1, 4},
        {"data", RT_DIR_NON_GEOM, 9, 4}, {"attrs", 0, 2, 0},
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

namespace {

// A database large enough for the directory build to reserve its entries all at once; with
// `odd` also the cases that leave the common path: names met twice (next to each other and far
// apart), a name that a renaming will also produce, long names, free storage, a nameless
// object, a name without its NUL, a hidden object and a region.
Bytes large_database(int n, bool odd = true) {
    Bytes out = new_database_bytes();
    Bytes nonul = object_bytes("nonul", false, 1, 4, {}, {});
    nonul[7] = 5;  // the name part ends before the NUL, which becomes padding
    Bytes region_attrs = attr_block({{"region", "R"}});
    for (int k = 0; k < n; k++) {
        std::string name = "o" + std::to_string(k);
        if (k == 5 || k == 6) name = "dup";
        if (k == 40 || k == 9000) name = "far";
        if (k == 7000) name = "A_dup";
        if (k % 997 == 0) name = "an_object_with_a_long_name_" + std::to_string(k);
        if (!odd) name = "o" + std::to_string(k);
        Bytes obj = named_object(name.c_str(), (size_t)(k % 5) * 3);
        if (!odd) {
            out.insert(out.end(), obj.begin(), obj.end());
            continue;
        }
        if (k % 1500 == 7) obj = free_object(16);
        if (k == 12345) obj = object_bytes(nullptr, false, 1, 4, {}, {1, 2});
        if (k == 15000) obj = nonul;
        if (k == 16000) obj = object_bytes("hidden", true, 1, 4, {}, {3});
        if (k == 17000) obj = object_bytes("reg", false, 1, 31, region_attrs, {1, 2, 3});
        out.insert(out.end(), obj.begin(), obj.end());
    }
    return out;
}

using EntryView = std::tuple<std::string, b_off_t, size_t, int, int, int>;

// Every chain's entries in chain order.
std::vector<std::vector<EntryView>> chains_of(const struct db_i *dbip) {
    std::vector<std::vector<EntryView>> chains(RT_DBNHASH);
    for (int h = 0; h < RT_DBNHASH; h++)
        for (struct directory *dp = db_dirptr(dbip, h); dp; dp = dp->d_next)
            chains[h].emplace_back(dp->d_namep, dp->d_addr, dp->d_len, dp->d_flags,
                                   dp->d_major_type, dp->d_minor_type);
    return chains;
}

// The free-space map's blocks in order, as (address, size).
std::vector<std::pair<size_t, size_t>> free_blocks(const struct db_i *dbip) {
    std::vector<std::pair<size_t, size_t>> blocks;
    for (const struct mem_map *mp = dbip->i->dbi_free_map; mp; mp = mp->next)
        blocks.push_back({mp->m_addr, mp->m_size});
    return blocks;
}

// The mapped build on the calling thread alone, and cut into pieces built on threads (files
// this small are otherwise built on one thread); more pieces than the machine has CPUs too.
struct SplitCase {
    const char *what;
    rt_dir_bulk_split split;
};

void PrintTo(const SplitCase &c, std::ostream *os) {
    *os << c.what;
}

class Db5ScanSplit : public ::testing::TestWithParam<SplitCase> {
  protected:
    void SetUp() override {
        saved_ = rt_dir_bulk_split_setting;
        rt_dir_bulk_split_setting.min_objects = GetParam().split.min_objects;
        rt_dir_bulk_split_setting.max_pieces = GetParam().split.max_pieces;
    }
    void TearDown() override {
        rt_dir_bulk_split_setting.min_objects = saved_.min_objects;
        rt_dir_bulk_split_setting.max_pieces = saved_.max_pieces;
    }
    bool split() const { return GetParam().split.max_pieces > 1; }

  private:
    rt_dir_bulk_split saved_;
};

INSTANTIATE_TEST_SUITE_P(Pieces, Db5ScanSplit,
                         ::testing::Values(SplitCase{"one", {0, 1, 0}},
                                           SplitCase{"five", {1, 5, 0}},
                                           SplitCase{"sixteen", {1000, 16, 0}}),
                         [](const ::testing::TestParamInfo<SplitCase> &info) {
                             return std::string(info.param.what);
                         });

// A read-only open builds from the mapped image, a read-write open from the stream: the two
// directories must be the same, chain by chain, with the same messages.
TEST_P(Db5ScanSplit, MappedBuildMatchesStreamBuild) {
    ScratchDir dir;
    // Plain names only: every object takes the common path.
    {
        std::string path = dir.path("plain.g");
        write_file(path, large_database(20000, false));
        struct db_i *stream = db_open(path.c_str(), "rw");
        struct db_i *mapped = db_open(path.c_str(), "r");
        ASSERT_EQ(db_dirbuild(stream), 0);
        const size_t split_builds = rt_dir_bulk_split_setting.split_builds;
        ASSERT_EQ(db_dirbuild(mapped), 0);
        EXPECT_EQ(rt_dir_bulk_split_setting.split_builds, split_builds + (split() ? 1 : 0));
        EXPECT_EQ(chains_of(mapped), chains_of(stream));
        EXPECT_EQ(db_directory_size(mapped), 20001u);
        EXPECT_EQ(db_ck_directory(mapped), 0);
        for (int k = 0; k < 20000; k += 7) {
            const std::string name = "o" + std::to_string(k);
            struct directory *dp = db_lookup(mapped, name.c_str(), 0);
            ASSERT_NE(dp, nullptr) << name;
            EXPECT_EQ(dp->d_addr, db_lookup(stream, name.c_str(), 0)->d_addr);
        }
        db_close(stream);
        db_close(mapped);
    }
    std::string path = dir.path("large.g");
    write_file(path, large_database(20000));

    struct db_i *stream = db_open(path.c_str(), "rw");
    std::string stream_text;
    {
        DbLogCapture log;
        ASSERT_EQ(db_dirbuild(stream), 0);
        stream_text = log.text();
    }
    struct db_i *mapped = db_open(path.c_str(), "r");
    {
        DbLogCapture log;
        ASSERT_EQ(db_dirbuild(mapped), 0);
        EXPECT_EQ(log.text(), stream_text);
    }
    EXPECT_NE(stream_text.find("Duplicate of 'dup', given temporary name 'A_dup'"),
              std::string::npos);

    EXPECT_EQ(chains_of(mapped), chains_of(stream));
    EXPECT_EQ(db_directory_size(mapped), db_directory_size(stream));
    EXPECT_EQ(mapped->i->dbi_nrec, stream->i->dbi_nrec);
    EXPECT_EQ(mapped->i->dbi_eof, stream->i->dbi_eof);
    struct Case {
        const char *name;
        bool present;
    } cases[] = {
        {"dup", true},     {"A_dup", true},   {"B_A_dup", false},
        {"A_A_dup", true}, {"far", true},     {"A_far", true},
        {"o19999", true},  {"nonul", true},   {"hidden", true},
        {"reg", true},     {"o12345", false}, {"an_object_with_a_long_name_997", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct directory *m = db_lookup(mapped, c.name, 0);
        struct directory *s = db_lookup(stream, c.name, 0);
        EXPECT_EQ(m != nullptr, c.present);
        ASSERT_EQ(m != nullptr, s != nullptr);
        if (m) {
            EXPECT_EQ(m->d_addr, s->d_addr);
        }
    }
    EXPECT_EQ(db_lookup(mapped, "reg", 0)->d_flags, RT_DIR_COMB | RT_DIR_REGION);
    EXPECT_EQ(db_lookup(mapped, "hidden", 0)->d_flags, RT_DIR_SOLID | RT_DIR_HIDDEN);

    // The free-space maps hold the same blocks.
    EXPECT_EQ(free_blocks(mapped), free_blocks(stream));
    EXPECT_FALSE(free_blocks(mapped).empty());
    db_close(stream);
    db_close(mapped);
}

// A large file of plain objects "o<k>" with other objects in place of some of them.
Bytes large_file(int n, const std::vector<std::pair<int, Bytes>> &others) {
    Bytes out = new_database_bytes();
    for (int k = 0; k < n; k++) {
        Bytes obj = named_object(("o" + std::to_string(k)).c_str(), (size_t)(k % 5) * 3);
        for (const auto &o : others)
            if (o.first == k) obj = o.second;
        out.insert(out.end(), obj.begin(), obj.end());
    }
    return out;
}

// `count` objects, from position `at` on, whose names all sit in one small stretch of the
// name index, more than the bulk build expects of any stretch.
std::vector<std::pair<int, Bytes>> crowded_names(int count, int at) {
    std::vector<std::pair<int, Bytes>> out;
    for (int k = 0; (int)out.size() < count; k++) {
        const std::string name = "c" + std::to_string(k);
        if ((rt_dir_name_tag(name.c_str(), name.size()) & 0xFFE00) == 0)
            out.push_back({at + (int)out.size(), named_object(name.c_str(), 1)});
    }
    return out;
}

// A mapped build of an empty directory fills it in bulk and leaves to the object-by-object scan
// whatever it does not handle; either way the directory, the messages and the results must be
// those of the stream build.
TEST_P(Db5ScanSplit, MappedBuildMatchesStreamBuildAroundUnusualObjects) {
    Bytes nonul = object_bytes("nonul", false, 1, 4, {}, {});
    nonul[7] = 5;                             // the name part ends before the NUL
    Bytes overrun = {'r', 'e', 'g', 0, 'x'};  // the value runs off the block
    Bytes damaged = named_object("damaged", 4);
    damaged.back() = 0;  // no closing magic
    const Bytes region = object_bytes("reg", false, 1, 31, attr_block({{"region", "R"}}), {1, 2});
    const Bytes comb = object_bytes("comb", false, 1, 31, attr_block({{"color", "1/2/3"}}), {1});
    const std::string long_name = "a_name_longer_than_an_entry_holds";
    struct Case {
        const char *what;
        std::vector<std::pair<int, Bytes>> others;
        int built;
        bool whole = false;  // the bulk part takes every object (in pieces when split)
    } cases[] = {
        {"plain objects only", {}, 0, true},
        {"objects the bulk build takes",
         {{100, free_object(16)},
          {101, free_object(24)},
          {200, object_bytes(nullptr, false, 1, 4, {}, {1, 2})},
          {300, object_bytes("hidden", true, 1, 4, {}, {3})},
          {400, region},
          {401, comb},
          {500, named_object(long_name.c_str(), 2)},
          {600, header_object()},
          {700, object_bytes("bin", false, 9, 2, {}, {4})},
          {19999, free_object(8)}},
         0,
         true},
        {"a name met again near the end", {{19990, named_object("o10", 3)}}, 0},
        {"a name met again, then the name its renaming takes",
         {{50, named_object("o7", 1)}, {60, named_object("A_o7", 1)}},
         0},
        {"a name without its NUL, then a name met again",
         {{15000, nonul}, {16000, named_object("o10", 3)}, {16001, named_object("nonul", 3)}},
         0},
        {"combinations whose attributes do not decode",
         {{10000, object_bytes("bad1", false, 1, 31, overrun, {1})},
          {12000,
           object_bytes("bad2", false, 1, 31, attr_block({{"region", "R"}, {"region", "S"}}), {1})},
          {12001, named_object("o3", 1)}},
         0},
        {"a damaged object", {{18000, damaged}}, -1},
        {"many names of one stretch of the name index", crowded_names(400, 1000), 0, true},
    };
    ScratchDir dir;
    int file = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir.path("case" + std::to_string(file++) + ".g");
        write_file(path, large_file(20000, c.others));
        struct db_i *stream = db_open(path.c_str(), "rw");
        struct db_i *mapped = db_open(path.c_str(), "r");
        ASSERT_NE(stream, nullptr);
        ASSERT_NE(mapped, nullptr);
        std::string stream_text, mapped_text;
        {
            DbLogCapture log;
            EXPECT_EQ(db_dirbuild(stream), c.built);
            stream_text = log.text();
        }
        const size_t split_builds = rt_dir_bulk_split_setting.split_builds;
        {
            DbLogCapture log;
            EXPECT_EQ(db_dirbuild(mapped), c.built);
            mapped_text = log.text();
        }
        EXPECT_EQ(rt_dir_bulk_split_setting.split_builds,
                  split_builds + (split() && c.whole ? 1 : 0));
        // The damage is reported by the decoder of each kind of scan.
        const std::string fp_decoder = "db5_get_raw_internal_fp()";
        for (size_t at; (at = stream_text.find(fp_decoder)) != std::string::npos;)
            stream_text.replace(at, fp_decoder.size(), "db5_get_raw_internal_ptr()");
        EXPECT_EQ(mapped_text, stream_text);
        EXPECT_EQ(chains_of(mapped), chains_of(stream));
        EXPECT_EQ(db_directory_size(mapped), db_directory_size(stream));
        EXPECT_EQ(stream->dbi_read_only, c.built < 0 ? 1 : 0);
        if (c.built == 0) {
            EXPECT_EQ(mapped->i->dbi_nrec, stream->i->dbi_nrec);
            EXPECT_EQ(mapped->i->dbi_eof, stream->i->dbi_eof);
        }
        // Every name finds the entry a walk of its chain finds.
        for (int h = 0; h < RT_DBNHASH; h++) {
            for (struct directory *dp = db_dirptr(mapped, h); dp; dp = dp->d_next) {
                struct directory *first = db_dirptr(mapped, h);
                while (strcmp(first->d_namep, dp->d_namep) != 0) first = first->d_next;
                ASSERT_EQ(db_lookup(mapped, dp->d_namep, 0), first) << dp->d_namep;
            }
        }
        EXPECT_EQ(free_blocks(mapped), free_blocks(stream));
        EXPECT_EQ(db_ck_directory(mapped), 0);
        db_close(stream);
        db_close(mapped);
    }
}

// Objects whose bodies hold bytes that look like whole objects, on 8-byte boundaries of the
// file, the last of them ending with the object's own closing byte, so that a walk from any of
// them reaches the true next object. Where a piece of a split build guesses its first object
// among them, the count of the piece before it disagrees, and the build goes on as one piece
// with the same directory.
TEST_P(Db5ScanSplit, MappedBuildOfBodiesThatLookLikeObjects) {
    const Bytes lookalike = {0x76, 0x00, 0x00, 0x00, 0x01, 0x04, 0x01, 0x35};
    Bytes out = new_database_bytes();
    for (int k = 0; k < 20000; k++) {
        const std::string name = "d" + std::to_string(k);
        const Bytes marker(16, 0x11);
        const Bytes probe = object_bytes(name.c_str(), false, 1, 4, {}, marker);
        const size_t at = out.size() + (size_t)(std::search(probe.begin(), probe.end(),
                                                            marker.begin(), marker.end()) -
                                                probe.begin());
        Bytes body((8 - at % 8) % 8, 0x11);
        for (int i = 0; i < 12; i++) body.insert(body.end(), lookalike.begin(), lookalike.end());
        body.insert(body.end(), lookalike.begin(), lookalike.end() - 1);
        const Bytes obj = object_bytes(name.c_str(), false, 1, 4, {}, body);
        ASSERT_TRUE(std::equal(lookalike.begin(), lookalike.end(), obj.end() - 8));
        out.insert(out.end(), obj.begin(), obj.end());
    }
    ScratchDir dir;
    const std::string path = dir.path("lookalikes.g");
    write_file(path, out);
    struct db_i *stream = db_open(path.c_str(), "rw");
    struct db_i *mapped = db_open(path.c_str(), "r");
    ASSERT_EQ(db_dirbuild(stream), 0);
    const size_t split_builds = rt_dir_bulk_split_setting.split_builds;
    ASSERT_EQ(db_dirbuild(mapped), 0);
    EXPECT_EQ(rt_dir_bulk_split_setting.split_builds, split_builds);
    EXPECT_EQ(chains_of(mapped), chains_of(stream));
    EXPECT_EQ(db_directory_size(mapped), 20001u);
    EXPECT_EQ(mapped->i->dbi_nrec, stream->i->dbi_nrec);
    EXPECT_EQ(mapped->i->dbi_eof, stream->i->dbi_eof);
    for (int k = 0; k < 20000; k += 999) {
        const std::string name = "d" + std::to_string(k);
        struct directory *dp = db_lookup(mapped, name.c_str(), 0);
        ASSERT_NE(dp, nullptr) << name;
        EXPECT_EQ(dp->d_addr, db_lookup(stream, name.c_str(), 0)->d_addr);
    }
    EXPECT_EQ(db_ck_directory(mapped), 0);
    db_close(stream);
    db_close(mapped);
}

// Entries of a large build are released, renamed, reused and freed like any others.
TEST(Db5Scan, LargeBuildEntriesBehaveLikeOthers) {
    for (bool odd : {false, true}) {
        SCOPED_TRACE(odd ? "with unusual objects" : "plain objects");
        ScratchDir dir;
        std::string path = dir.path("large.g");
        write_file(path, large_database(20000, odd));
        struct db_i *dbip = db_open(path.c_str(), "r");
        ASSERT_EQ(db_dirbuild(dbip), 0);
        const size_t built = db_directory_size(dbip);
        for (int k = 1; k < 20000; k += 2) {
            struct directory *dp = db_lookup(dbip, ("o" + std::to_string(k)).c_str(), 0);
            if (dp) {
                ASSERT_EQ(db_dirdelete(dbip, dp), 0);
            }
        }
        const size_t kept = db_directory_size(dbip);
        EXPECT_LT(kept, built);
        struct directory *renamed = db_lookup(dbip, "o2", 0);
        ASSERT_NE(renamed, nullptr);
        ASSERT_EQ(db_rename(dbip, renamed, "a_name_longer_than_the_entry_holds"), 0);
        EXPECT_EQ(db_lookup(dbip, "a_name_longer_than_the_entry_holds", 0), renamed);
        EXPECT_EQ(db_lookup(dbip, "o2", 0), nullptr);
        EXPECT_EQ(db_lookup(dbip, "o3", 0), nullptr);
        for (int k = 0; k < 3000; k++) {
            std::string name = "new" + std::to_string(k);
            ASSERT_NE(db_diradd5(dbip, name.c_str(), RT_DIR_PHONY_ADDR, 1, 4, 0, 0, nullptr),
                      nullptr);
        }
        EXPECT_EQ(db_directory_size(dbip), kept + 3000);
        EXPECT_NE(db_lookup(dbip, "new2999", 0), nullptr);
        EXPECT_NE(db_lookup(dbip, "o19998", 0), nullptr);
        EXPECT_EQ(db_ck_directory(dbip), 0);
        db_close(dbip);
    }
}

// Callbacks registered before a read-only build hear of every entry, and the recount runs.
TEST(Db5Scan, MappedBuildRunsCallbacks) {
    ScratchDir dir;
    std::string path = dir.path("small.g");
    write_file(path, concat({new_database_bytes(), small_object_a(), named_object("bb", 10)}));
    struct db_i *dbip = db_open(path.c_str(), "r");
    std::vector<std::string> events;
    ASSERT_EQ(db_add_changed_clbk(
                  dbip,
                  [](struct db_i *, struct directory *dp, int mode, void *u) {
                      static_cast<std::vector<std::string> *>(u)->push_back(std::to_string(mode) +
                                                                            ":" + dp->d_namep);
                  },
                  &events),
              0);
    int recounts = 0;
    ASSERT_EQ(db_add_update_nref_clbk(
                  dbip,
                  [](struct db_i *, struct directory *, struct directory *, const char *, int op,
                     const fastf_t *, void *u) {
                      if (op == 'u') ++*static_cast<int *>(u);
                  },
                  &recounts),
              0);
    ASSERT_EQ(db_dirbuild(dbip), 0);
    EXPECT_EQ(events, (std::vector<std::string>{"1:_GLOBAL", "1:a", "1:bb"}));
    EXPECT_EQ(recounts, 1);
    db_close(dbip);
}

}  // namespace
