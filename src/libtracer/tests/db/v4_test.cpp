// Files of 128-byte records: scanning, identification and units, byte-order detection, record
// I/O and file space.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/mem.h>
#include <tracer/v4.h>
#include <zu/external.h>

#include <string>
#include <vector>

#include "v4_fixture.h"

namespace {

// One object as db_scan reports it. The address is in bytes and nrec counts 128-byte records, the
// header record included: a region with three members right after the ident record is at 128 with
// 4 records.
struct Obj {
    std::string name;
    b_off_t addr;
    size_t nrec;
    int flags;
    // Lets EXPECT_EQ compare whole vectors, so order and number of the objects are checked as
    // well.
    bool operator==(const Obj &o) const {
        return name == o.name && addr == o.addr && nrec == o.nrec && flags == o.flags;
    }
};

// GoogleTest finds this by the type of its argument, so it has to stay in the same namespace as
// Obj. Flags are printed in hexadecimal because they are a set of bits.
void PrintTo(const Obj &o, std::ostream *os) {
    *os << "{" << o.name << ", " << o.addr << ", " << o.nrec << ", 0x" << std::hex << o.flags
        << "}";
}

// Callback for db_scan; cd is the vector that collects the results. The name is copied into a
// string, so nothing depends on the scan's own buffer afterwards.
int collect(struct db_i *, const char *name, b_off_t addr, size_t nrec, int flags, void *cd) {
    static_cast<std::vector<Obj> *>(cd)->push_back({name, addr, nrec, flags});
    return 0;
}

// The count at offset 18 says how many data records follow. It is stored high byte first, whatever
// the machine.
Bytes bot_head(const char *name, uint32_t count) {
    Bytes r = v4_rec('t', name);
    put_be32(r, 18, count);
    return r;
}

// The sum of the two counts is the number of data records that follow, in the byte order of this
// machine.
Bytes bsurf(int16_t a, int16_t b) {
    Bytes r = v4_rec('D');
    put_i16(r, 16, a);
    put_i16(r, 18, b);
    return r;
}

// A range of numbers, low to high, with the colour given to it.
Bytes colour_rec(int16_t low, int16_t high, uint8_t r, uint8_t g, uint8_t b) {
    Bytes rec = v4_rec('m');
    put_i16(rec, 2, low);
    put_i16(rec, 4, high);
    rec[6] = r;
    rec[7] = g;
    rec[8] = b;
    return rec;
}

// A v4 database file in a scratch directory, opened in the given mode.
class V4File {
  public:
    // The file is written before it is opened, so the checks made by db_open already see the
    // test's records. On failure dbip() is null, which tests assert against.
    V4File(const Bytes &bytes, const char *mode, const char *name = "v4.g") {
        path_ = dir_.path(name);
        write_file(path_, bytes);
        dbip_ = db_open(path_.c_str(), mode);
    }
    ~V4File() {
        if (dbip_) db_close(dbip_);
    }
    struct db_i *dbip() const {
        return dbip_;
    }
    const std::string &path() const { return path_; }
    // For tests that reopen the file: the scratch directory lives on, and the cleared pointer
    // keeps the destructor from closing the database a second time.
    void close() {
        db_close(dbip_);
        dbip_ = nullptr;
    }

  private:
    // Declared first and therefore destroyed last, after the destructor body has closed the
    // database inside it.
    ScratchDir dir_;
    std::string path_;
    struct db_i *dbip_ = nullptr;
};

constexpr int kComb = RT_DIR_COMB;
// A region carries the combination bit as well as its own.
constexpr int kRegion = RT_DIR_COMB | RT_DIR_REGION;
constexpr int kSolid = RT_DIR_SOLID;

TEST(V4Scan, ObjectsAndTheirRecords) {
    struct Case {
        const char *name;
        Bytes file;
        // Expected reports in file order; records that belong to no object do not appear.
        std::vector<Obj> objects;
        // Whole records in the file, the ident record included.
        size_t nrec;
    };
    const Bytes x = v4_rec('x');
    // The counts decide where the next object starts. For the B-spline surface with counts 1 and
    // 1, two data records follow, so the object has 4 records and s3 lies at 128 + 4 * 128 = 640;
    // the two unnamed 'S' records are its data and not solids. Counts of -5 and 2 add up to -3,
    // which is taken as no data. A count of 100 with just two records left is cut to those two.
    const Case cases[] = {
        {"region with three members",
         concat({v4_ident(1, "t"), v4_comb("r1", 'R'), v4_member('u', "a"), v4_member('-', "b"),
                 v4_member('+', "c")}),
         {{"r1", 128, 4, kRegion}},
         5},
        {"string solid cut short by the end of the file",
         concat({v4_ident(1, "t"), v4_rec('s', "str"), x, x, x, x}),
         {{"str", 128, 5, kSolid}},
         6},
        {"plain combination then a solid",
         concat({v4_ident(1, "t"), v4_comb("c", ' '), v4_member('u', "a"), v4_rec('S', "sph")}),
         {{"c", 128, 2, kComb}, {"sph", 384, 1, kSolid}},
         4},
        {"plate-mode region",
         concat({v4_ident(1, "t"), v4_comb("p", 'P')}),
         {{"p", 128, 1, kRegion}},
         2},
        {"ARS with its B records",
         concat(
             {v4_ident(1, "t"), v4_rec('A', "ars"), v4_rec('B'), v4_rec('B'), v4_rec('S', "s1")}),
         {{"ars", 128, 3, kSolid}, {"s1", 512, 1, kSolid}},
         5},
        {"counted records running past the end of the file",
         concat({v4_ident(1, "t"), bot_head("bot", 100), x, x}),
         {{"bot", 128, 3, kSolid}},
         4},
        {"B-spline surface with a negative count sum",
         concat({v4_ident(1, "t"), v4_rec('b', "bs"), bsurf(-5, 2), v4_rec('S', "s2")}),
         {{"bs", 128, 2, kSolid}, {"s2", 384, 1, kSolid}},
         4},
        {"B-spline surface with data records",
         concat({v4_ident(1, "t"), v4_rec('b', "bs"), bsurf(1, 1), v4_rec('S'), v4_rec('S'),
                 v4_rec('S', "s3")}),
         {{"bs", 128, 4, kSolid}, {"s3", 640, 1, kSolid}},
         6},
        {"unattached member, colour and free records",
         concat({v4_ident(1, "t"), v4_rec('M'), colour_rec(1, 2, 3, 4, 5), v4_rec('F'),
                 v4_rec('S', "s4")}),
         {{"s4", 512, 1, kSolid}},
         5},
        {"torn last record",
         concat({v4_ident(1, "t"), v4_rec('S', "s5"), Bytes(50, 'S')}),
         {{"s5", 128, 1, kSolid}},
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        V4File f(c.file, "r");
        ASSERT_NE(f.dbip(), nullptr);
        std::vector<Obj> got;
        DbLogCapture log;
        // Scanning directly, without db_dirbuild, shows the arguments of the callback as they are
        // and not the directory made from them.
        ASSERT_EQ(db_scan(f.dbip(), collect, 0, &got), 0);
        EXPECT_EQ(got, c.objects);
        EXPECT_EQ(f.dbip()->i->dbi_nrec, c.nrec);
        // The end is a multiple of the record size. The file with the torn record is 306 bytes
        // long, but its end is set to 256, so the 50 odd bytes are left out.
        EXPECT_EQ(f.dbip()->i->dbi_eof, (b_off_t)(c.nrec * 128));
    }
}

TEST(V4Scan, ReportsStrayRecords) {
    V4File f(concat({v4_ident(1, "t"), v4_rec('M'), v4_rec('B'), v4_rec('Q'), v4_rec('z')}), "r");
    ASSERT_NE(f.dbip(), nullptr);
    DbLogCapture log;
    std::vector<Obj> got;
    // Records out of place are logged and passed over; the scan still succeeds and reports no
    // object for them.
    ASSERT_EQ(db_scan(f.dbip(), collect, 0, &got), 0);
    EXPECT_TRUE(got.empty());
    EXPECT_TRUE(log.has("db_scan ERROR: Unattached combination MEMBER record\n"));
    EXPECT_TRUE(log.has("db_scan ERROR: Unattached ARS 'B' record\n"));
    EXPECT_TRUE(log.has("db_scan ERROR: Unattached P_DATA record\n"));
    // The message gives the kind letter in octal, 0172 for 'z', and the byte address, here 4 *
    // 128.
    EXPECT_TRUE(log.has("db_scan ERROR:  bad record z (0172), addr=512\n"));
}

TEST(V4Scan, RefusesFileWithoutIdentRecord) {
    V4File f(concat({v4_rec('S', "s"), v4_ident(1, "t")}), "r");
    ASSERT_NE(f.dbip(), nullptr);
    DbLogCapture log;
    std::vector<Obj> got;
    // The ident record has to come first. Finding one second does not help, and the scan stops
    // before any callback is made.
    EXPECT_EQ(db_scan(f.dbip(), collect, 0, &got), -1);
    EXPECT_TRUE(got.empty());
    EXPECT_TRUE(log.has("db_scan ERROR:  File is lacking a proper KEDRA database header\n"));
}

TEST(V4Dirbuild, EntriesTitleUnitsAndColours) {
    V4File f(concat({v4_ident(4, "Old tank"), v4_comb("r1", 'R'), v4_member('u', "s1"),
                     v4_rec('S', "s1"), colour_rec(10, 20, 200, 100, 50)}),
             "r");
    ASSERT_NE(f.dbip(), nullptr);
    ASSERT_EQ(db_dirbuild(f.dbip()), 0);
    EXPECT_STREQ(f.dbip()->dbi_title, "Old tank");
    // Unit code 4 in the ident record means inches, and the two factors are kept as reciprocals.
    EXPECT_DOUBLE_EQ(f.dbip()->dbi_local2base, 25.4);
    EXPECT_DOUBLE_EQ(f.dbip()->dbi_base2local, 1.0 / 25.4);

    struct directory *r1 = db_lookup(f.dbip(), "r1", 0);
    ASSERT_NE(r1, nullptr);
    EXPECT_EQ(r1->d_flags, kRegion);
    // The length is in records, the combination and its one member.
    EXPECT_EQ(r1->d_len, 2u);
    EXPECT_EQ(r1->d_addr, 128);
    struct directory *s1 = db_lookup(f.dbip(), "s1", 0);
    ASSERT_NE(s1, nullptr);
    EXPECT_EQ(s1->d_flags, kSolid);
    // Three records come before it: 3 * 128 = 384.
    EXPECT_EQ(s1->d_addr, 384);

    struct mater *mp = db_mater_head(f.dbip());
    ASSERT_NE(mp, nullptr);
    EXPECT_EQ(mp->low, 10);
    EXPECT_EQ(mp->high, 20);
    EXPECT_EQ(mp->r, 200);
    EXPECT_EQ(mp->g, 100);
    EXPECT_EQ(mp->b, 50);
    // The entry remembers the byte address of its colour record, the fifth in the file.
    EXPECT_EQ(mp->file_addr, 512);
}

TEST(V4Units, CodesOfNames) {
    struct Case {
        const char *name;
        int code;
    };
    // Names are matched by case, so "MM" is as unknown as "furlong". Unknown and empty names give
    // -1.
    const Case cases[] = {{"mm", 1},       {"millimeters", 1}, {"um", 6},   {"cm", 2},
                          {"meters", 3},   {"km", 7},          {"inch", 4}, {"inches", 4},
                          {"foot", 5},     {"ft", 5},          {"yard", 8}, {"mi", 9},
                          {"furlong", -1}, {"MM", -1},         {"", -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(db_v4_get_units_code(c.name), c.code);
    }
    // A null name gives 0, which sets it apart from a name that is unknown.
    EXPECT_EQ(db_v4_get_units_code(nullptr), 0);
}

TEST(V4Units, ConversionsOfCodes) {
    struct Case {
        int code;
        double mm;
    };
    // A code outside the table means millimetres. The same database is used for the whole loop, so
    // code 11 coming right after miles also shows that the factor is set back to 1 and not left
    // over.
    const Case cases[] = {{1, 1.0},       {2, 10.0}, {4, 25.4}, {5, 304.8}, {6, 0.001},
                          {9, 1609344.0}, {11, 1.0}, {0, 1.0},  {-3, 1.0}};
    struct db_i *dbip = db_open_inmem();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        db_conversions(dbip, c.code);
        EXPECT_DOUBLE_EQ(dbip->dbi_local2base, c.mm);
        EXPECT_DOUBLE_EQ(dbip->dbi_base2local, 1.0 / c.mm);
    }
    db_close(dbip);
}

TEST(V4Ident, WrittenRecordReadsBack) {
    ScratchDir dir;
    struct Case {
        const char *name;
        double local2mm;
        // A factor that matches no unit is written as 0xFF.
        uint8_t code;
        // Factor found after reopening. A code of 0xFF reads as millimetres, so a factor of 3.0 is
        // not kept.
        double read_back;
    };
    const Case cases[] = {
        {"inches", 25.4, 4, 25.4}, {"feet", 304.8, 5, 304.8}, {"unknown factor", 3.0, 0xFF, 1.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.path(std::string(c.name) + ".g");
        FILE *fp = fopen(path.c_str(), "wb");
        ASSERT_NE(fp, nullptr);
        ASSERT_EQ(db_fwrite_ident(fp, "My title", c.local2mm), 0);
        fclose(fp);
        Bytes b = read_file(path);
        ASSERT_EQ(b.size(), 128u);
        EXPECT_EQ(b[0], 'I');
        EXPECT_EQ(b[1], c.code);
        EXPECT_EQ(field(b, 2, 6), "v4");
        EXPECT_EQ(field(b, 8, 72), "My title");
        // The title field ends at byte 80, and the rest of the record has to be zero.
        EXPECT_EQ(Bytes(b.begin() + 80, b.end()), Bytes(48, 0));

        struct db_i *dbip = db_open(path.c_str(), "r");
        ASSERT_NE(dbip, nullptr);
        EXPECT_EQ(db_version(dbip), 4);
        ASSERT_EQ(db_dirbuild(dbip), 0);
        EXPECT_STREQ(dbip->dbi_title, "My title");
        EXPECT_DOUBLE_EQ(dbip->dbi_local2base, c.read_back);
        db_close(dbip);
    }
}

TEST(V4Ident, LongTitleKeepsItsTerminator) {
    ScratchDir dir;
    std::string path = dir.path("long.g");
    FILE *fp = fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    std::string title(100, 'x');
    ASSERT_EQ(db_fwrite_ident(fp, title.c_str(), 1.0), 0);
    fclose(fp);
    Bytes b = read_file(path);
    ASSERT_EQ(b.size(), 128u);
    // The field holds 72 bytes, so a title of 100 characters is cut to 71 to leave room for the
    // terminating zero.
    EXPECT_EQ(field(b, 8, 72), std::string(71, 'x'));
}

TEST(V4Ident, UpdateRewritesTitleAndUnits) {
    V4File f(concat({v4_ident(1, "Before"), v4_rec('S', "s1")}), "rw");
    ASSERT_NE(f.dbip(), nullptr);
    ASSERT_EQ(db_dirbuild(f.dbip()), 0);
    {
        DbLogCapture log;
        ASSERT_EQ(db_update_ident(f.dbip(), "After", 304.8), 0);
        EXPECT_EQ(log.text(), "");
    }
    EXPECT_STREQ(f.dbip()->dbi_title, "After");
    Bytes b = read_file(f.path());
    EXPECT_EQ(b[1], 5);
    EXPECT_EQ(field(b, 8, 72), "After");
    // The name field of the second record, at 128 + 2, shows that the update stayed within the
    // first record.
    EXPECT_EQ(field(b, 130, 16), "s1");

    // The database's own title may be passed back in.
    ASSERT_EQ(db_update_ident(f.dbip(), f.dbip()->dbi_title, 25.4), 0);
    // This holds only if the text is taken from the argument before the old title is given up, as
    // both are the same string here.
    EXPECT_STREQ(f.dbip()->dbi_title, "After");
    EXPECT_EQ(read_file(f.path())[1], 4);

    DbLogCapture log;
    ASSERT_EQ(db_update_ident(f.dbip(), "Odd", 3.0), 0);
    // An odd factor is not an error: the call warns, stores millimetres and still updates the
    // title. In contrast, db_fwrite_ident writes 0xFF for the same factor.
    EXPECT_TRUE(log.has("your\nediting units 3 will not be remembered"));
    b = read_file(f.path());
    EXPECT_EQ(b[1], 1);
    EXPECT_EQ(field(b, 8, 72), "Odd");
}

TEST(V4Ident, UpdateWithoutIdentRecordTurnsReadOnly) {
    V4File f(concat({v4_rec('X'), v4_rec('S', "s1")}), "rw");
    ASSERT_NE(f.dbip(), nullptr);
    DbLogCapture log;
    EXPECT_EQ(db_update_ident(f.dbip(), "t", 1.0), -1);
    EXPECT_TRUE(log.has("db_update_ident() corrupted database header!\n"));
    // The database was opened for writing, but without an ident record in front it is switched to
    // read-only, and the first record on disk stays as it was.
    EXPECT_EQ(f.dbip()->dbi_read_only, 1);
    EXPECT_EQ(read_file(f.path())[0], 'X');
}

// Combinations whose member matrix is the identity written in the other byte order, and one
// whose matrix is wrong either way.
Bytes flipped_file(int fixed, int broken) {
    // Wrong in both byte orders: rows of equal numbers are not perpendicular, and 2.0f with its
    // bytes reversed is about 9e-44, so close to zero that no rotation is left.
    static const float kTwos[16] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    Bytes b = v4_ident(1, "t");
    for (int i = 0; i < fixed; i++) {
        std::string n = "ok" + std::to_string(i);
        // Reversed, the ones of the identity read as about 4.6e-41, so the matrix looks damaged
        // until its bytes are swapped back.
        b = concat({b, v4_comb(n.c_str(), ' '), byte_reversed_matrix(v4_member('u', "s"))});
    }
    for (int i = 0; i < broken; i++) {
        std::string n = "bad" + std::to_string(i);
        b = concat({b, v4_comb(n.c_str(), ' '), v4_member('u', "s", kTwos)});
    }
    // The "clean" combination is valid as it stands and does not count as damaged, so only fixed +
    // broken enter the decision.
    return concat({b, v4_comb("clean", ' '), v4_member('u', "s"), v4_rec('S', "s")});
}

TEST(V4Flip, MostDamagedCombinationsFixedMeansFlipped) {
    // The capture has to start before the file is opened, because the byte-order check and its
    // warnings run inside db_open.
    DbLogCapture log;
    V4File f(flipped_file(3, 1), "r");
    ASSERT_NE(f.dbip(), nullptr);
    // The sign of the stored version records the flip, while db_version still answers 4, so
    // callers that ask for the format need not know about it.
    EXPECT_EQ(f.dbip()->i->dbi_version, -4);
    EXPECT_EQ(db_version(f.dbip()), 4);
    EXPECT_EQ(f.dbip()->dbi_read_only, 1);
    EXPECT_TRUE(log.has("WARNING: Invalid matrix detected within bad0\n"));
    EXPECT_TRUE(
        log.has("1 of 4 objects were NOT fixed by flipping endian interpretation.  Manual "
                "inspection and repair required.\n"));
    EXPECT_TRUE(log.has("WARNING: Binary-incompatible v4 geometry database detected.\n"));
    EXPECT_TRUE(log.has(" Endianness flipped.  Converting to READ ONLY.\n"));
    EXPECT_EQ(rt_db_flip_endian(f.dbip()), 1);

    // Members of a flipped database are read in the other byte order.
    ASSERT_EQ(db_dirbuild(f.dbip()), 0);
    struct directory *dp = db_lookup(f.dbip(), "ok0", 0);
    ASSERT_NE(dp, nullptr);
    struct rt_db_internal intern;
    ASSERT_EQ(rt_db_get_internal(&intern, dp, f.dbip(), nullptr), ID_COMBINATION);
    const struct rt_comb_internal *comb = (const struct rt_comb_internal *)intern.idb_ptr;
    ASSERT_NE(comb->tree, nullptr);
    // With a single member there is nothing to join, so the root of the tree is the leaf itself.
    EXPECT_EQ(comb->tree->tr_op, OP_DB_LEAF);
    // Read in the flipped order the matrix is the identity, which is stored as null. Without the
    // swap its tiny numbers would have given something else.
    EXPECT_EQ(comb->tree->tr_l.tl_mat, nullptr);
    rt_db_free_internal(&intern);
}

TEST(V4Flip, DecisionByShareOfFixedCombinations) {
    struct Case {
        const char *name;
        int fixed;
        int broken;
        int flipped;
    };
    // More than half of the damaged combinations must come right when flipped: 1 of 2 is not
    // enough, whereas 3 of 4 in the test above is. With nothing damaged there is no reason to
    // flip.
    const Case cases[] = {
        {"nothing damaged", 0, 0, 0},
        {"half fixed is not enough", 1, 1, 0},
        {"all damaged fixed", 2, 0, 1},
        {"none fixed", 0, 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DbLogCapture log;
        V4File f(flipped_file(c.fixed, c.broken), "r");
        ASSERT_NE(f.dbip(), nullptr);
        EXPECT_EQ(rt_db_flip_endian(f.dbip()), c.flipped);
        EXPECT_EQ(f.dbip()->i->dbi_version, c.flipped ? -4 : 4);
        // The warning about leftovers belongs to a flip that did not fix everything. Here a file
        // is either not flipped or wholly fixed, so it must not appear.
        EXPECT_FALSE(log.has("NOT fixed"));
    }
}

TEST(V4Flip, EnvironmentCanDisableTheCheck) {
    // Set before opening, since the check runs in db_open, and removed right after it, before an
    // assertion can leave the test and pass the setting on to later tests.
    setenv("LIBTRACER_V4FLIP", "no", 1);
    V4File f(flipped_file(3, 0), "r");
    unsetenv("LIBTRACER_V4FLIP");
    ASSERT_NE(f.dbip(), nullptr);
    EXPECT_EQ(f.dbip()->i->dbi_version, 4);
    EXPECT_EQ(f.dbip()->dbi_read_only, 1);  // opened "r"
}

TEST(V4Flip, CheckLeavesTheFreeSpaceMapAlone) {
    V4File f(concat({v4_ident(1, "t"), v4_rec('F'), v4_rec('F'), v4_rec('S', "s")}), "rw");
    ASSERT_NE(f.dbip(), nullptr);
    ASSERT_EQ(db_dirbuild(f.dbip()), 0);
    // The check also looks through the file's records. If that added the free records to the map
    // again, the single entry checked below would have grown or gained a neighbour.
    EXPECT_EQ(rt_db_flip_endian(f.dbip()), 0);
    struct mem_map *mp = f.dbip()->i->dbi_free_map;
    ASSERT_NE(mp, nullptr);
    // The map counts in records and not in bytes, and the two adjacent free records form one
    // entry: start 1, size 2.
    EXPECT_EQ(mp->m_addr, 1);
    EXPECT_EQ(mp->m_size, 2u);
    EXPECT_EQ(mp->next, nullptr);
}

TEST(V4Float, ConvertsWithAndWithoutFlip) {
    const float host[6] = {1.5f, -2.0f, 0.25f, 100.0f, 0.0f, -0.5f};
    Bytes raw(24);
    memcpy(raw.data(), host, sizeof(host));
    fastf_t out[6];
    // The count is in groups of three numbers, so 2 converts all six floats.
    db_v4_float_to_fastf(out, raw.data(), 2, 0);
    // Each value is exact as a float and as a double, so plain equality is right here.
    for (int i = 0; i < 6; i++) EXPECT_EQ(out[i], host[i]);

    Bytes rev = raw;
    for (size_t k = 0; k < 6; k++) {
        std::swap(rev[4 * k], rev[4 * k + 3]);
        std::swap(rev[4 * k + 1], rev[4 * k + 2]);
    }
    db_v4_float_to_fastf(out, rev.data(), 2, 1);
    for (int i = 0; i < 6; i++) EXPECT_EQ(out[i], host[i]);
}

TEST(V4Records, GetStaysInsideTheObject) {
    V4File f(
        concat({v4_ident(1, "t"), v4_comb("c", ' '), v4_member('u', "a"), v4_member('u', "b")}),
        "r");
    ASSERT_NE(f.dbip(), nullptr);
    ASSERT_EQ(db_dirbuild(f.dbip()), 0);
    struct directory *dp = db_lookup(f.dbip(), "c", 0);
    ASSERT_NE(dp, nullptr);
    union v4_record recs[4];
    // Offset and length are in records, counted from the start of the object: 1 and 2 skip the
    // combination and read both members.
    ASSERT_EQ(db_get(f.dbip(), dp, recs, 1, 2), 0);
    EXPECT_EQ(recs[0].u_id, 'M');
    EXPECT_EQ(field(Bytes(recs[1].u_bytes, recs[1].u_bytes + 128), 18, 16), "b");

    struct Case {
        const char *name;
        b_off_t off;
        size_t len;
    };
    // The object has three records. Starting at 1 and asking for 3 would end at 4, and an offset
    // of 4 is refused even when no records are asked for.
    const Case bad[] = {
        {"one record too many", 1, 3}, {"negative offset", -1, 1}, {"offset past the end", 4, 0}};
    for (const Case &c : bad) {
        SCOPED_TRACE(c.name);
        // A marker that shows the failed call clears the first record, so a caller that ignores
        // the result does not go on with old data.
        recs[0].u_id = 'Z';
        DbLogCapture log;
        EXPECT_EQ(db_get(f.dbip(), dp, recs, c.off, c.len), -1);
        EXPECT_EQ(recs[0].u_id, '\0');
        EXPECT_TRUE(log.has("exceeds 0..3\n"));
    }

    // Reads the whole object into memory that the caller has to free.
    union v4_record *all = db_getmrec(f.dbip(), dp);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all[0].u_id, 'C');
    EXPECT_EQ(all[2].u_id, 'M');
    zu_free(all, "test");

    DbLogCapture log;
    EXPECT_EQ(db_put(f.dbip(), dp, recs, 0, 1), -1);
    EXPECT_TRUE(log.has("db_put(c):  READ-ONLY file\n"));
}

TEST(V4Records, GetmrecRefusesV5Databases) {
    struct db_i *dbip = db_create_inmem();
    // A new in-memory database already holds this object, so there is an entry to ask for. Record
    // access is limited to the older format, and the answer is null.
    struct directory *dp = db_lookup(dbip, "_GLOBAL", 0);
    ASSERT_NE(dp, nullptr);
    EXPECT_EQ(db_getmrec(dbip, dp), nullptr);
    db_close(dbip);
}

TEST(V4Space, AllocationAtTheEndWritesFreeRecords) {
    V4File f(concat({v4_ident(1, "t"), v4_rec('S', "s1")}), "rw");
    ASSERT_NE(f.dbip(), nullptr);
    ASSERT_EQ(db_dirbuild(f.dbip()), 0);
    // The entry starts with no place in the file, and db_alloc fills in its address and length.
    struct directory *dp = db_diradd(f.dbip(), "n", RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, nullptr);
    ASSERT_NE(dp, nullptr);
    ASSERT_EQ(db_alloc(f.dbip(), dp, 3), 0);
    // No free records exist, so the space is added at the end of the file, which grows by 3 * 128
    // = 384 bytes.
    EXPECT_EQ(dp->d_addr, 256);
    EXPECT_EQ(dp->d_len, 3u);
    Bytes b = read_file(f.path());
    ASSERT_EQ(b.size(), 256u + 384u);
    // New space is written as empty 'F' records at once, so a scan passes over it until the object
    // itself is stored.
    for (size_t r = 2; r < 5; r++) {
        SCOPED_TRACE(r);
        Bytes want(128, 0);
        want[0] = 'F';
        EXPECT_EQ(slice(b, r * 128, 128), want);
    }
    DbLogCapture log;
    EXPECT_EQ(db_alloc(f.dbip(), dp, 0), -1);
    EXPECT_TRUE(log.has("db_alloc(0)\n"));
}

TEST(V4Space, FreeRecordsAreReused) {
    V4File f(concat({v4_ident(1, "t"), v4_rec('F'), v4_rec('F'), v4_rec('S', "s1")}), "rw");
    ASSERT_NE(f.dbip(), nullptr);
    ASSERT_EQ(db_dirbuild(f.dbip()), 0);
    struct directory *dp = db_diradd(f.dbip(), "n", RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, nullptr);
    ASSERT_NE(dp, nullptr);
    ASSERT_EQ(db_alloc(f.dbip(), dp, 2), 0);
    EXPECT_EQ(dp->d_addr, 128);
    // The file keeps its four records, since the request fitted the free ones exactly.
    EXPECT_EQ(read_file(f.path()).size(), 512u);
}

TEST(V4Space, PutDeleteAndReuse) {
    V4File f(concat({v4_ident(1, "t"), v4_rec('S', "s1")}), "rw");
    ASSERT_NE(f.dbip(), nullptr);
    ASSERT_EQ(db_dirbuild(f.dbip()), 0);
    struct directory *dp =
        db_diradd(f.dbip(), "thing", RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, nullptr);
    ASSERT_NE(dp, nullptr);

    // 129 bytes need two records.
    Bytes body(129, 0x5A);
    body[0] = 'S';
    zu_external ext;
    make_external(&ext, body);
    // The entry has no space yet, so storing also allocates it, rounding the 129 bytes up to whole
    // records.
    ASSERT_EQ(db_put_external(&ext, dp, f.dbip()), 0);
    zu_free_external(&ext);
    EXPECT_EQ(dp->d_len, 2u);
    EXPECT_EQ(dp->d_addr, 256);
    Bytes b = read_file(f.path());
    ASSERT_EQ(b.size(), 512u);
    EXPECT_EQ(b[256], 'S');
    // The name comes from the directory entry and replaces the filler bytes of the body in the
    // name field.
    EXPECT_EQ(field(b, 258, 16), "thing");
    // Byte 128 of the body, its last one, is the first byte of the second record.
    EXPECT_EQ(b[256 + 128], 0x5A);

    // Each record of the object turns into a zeroed 'F' record and the entry loses its address,
    // but dp itself can still be examined.
    ASSERT_EQ(db_delete(f.dbip(), dp), 0);
    EXPECT_EQ(dp->d_addr, RT_DIR_PHONY_ADDR);
    EXPECT_EQ(dp->d_len, 0u);
    b = read_file(f.path());
    EXPECT_EQ(b[256], 'F');
    EXPECT_EQ(b[384], 'F');
    EXPECT_EQ(b[257], 0);

    // The freed records take the next object, and a rescan sees it there.
    struct directory *dp2 =
        db_diradd(f.dbip(), "other", RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, nullptr);
    make_external(&ext, v4_rec('S'));
    ASSERT_EQ(db_put_external(&ext, dp2, f.dbip()), 0);
    zu_free_external(&ext);
    EXPECT_EQ(dp2->d_addr, 256);
    // Closing and reopening makes the scan read what is on disk and not what the open database
    // remembers.
    f.close();

    struct db_i *dbip = db_open(f.path().c_str(), "r");
    ASSERT_NE(dbip, nullptr);
    std::vector<Obj> got;
    ASSERT_EQ(db_scan(dbip, collect, 0, &got), 0);
    // The new object took only the first of the two freed records. The other one is still free and
    // so is not reported.
    std::vector<Obj> want = {{"s1", 128, 1, kSolid}, {"other", 256, 1, kSolid}};
    EXPECT_EQ(got, want);
    db_close(dbip);
}

TEST(V4Space, ReadOnlyDatabaseRefusesSpace) {
    V4File f(concat({v4_ident(1, "t"), v4_rec('S', "s1")}), "r");
    ASSERT_NE(f.dbip(), nullptr);
    ASSERT_EQ(db_dirbuild(f.dbip()), 0);
    struct directory *dp = db_lookup(f.dbip(), "s1", 0);
    ASSERT_NE(dp, nullptr);
    DbLogCapture log;
    // The allocation works on a copy, so that dp still describes s1 in the call after it.
    struct directory tmp = *dp;
    EXPECT_EQ(db_alloc(f.dbip(), &tmp, 2), -1);
    EXPECT_TRUE(log.has("db_alloc on READ-ONLY file\n"));
    EXPECT_EQ(db_zapper(f.dbip(), dp, 0), -1);
    // Both refusals must leave the file unchanged, so the kind letter of s1 is still there.
    EXPECT_EQ(read_file(f.path())[128], 'S');
}

TEST(V4Records, FwriteExternalNamesTheFirstRecord) {
    ScratchDir dir;
    std::string path = dir.path("out.g");
    FILE *fp = fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    zu_external ext;
    // The old name fills all 16 bytes of its field, so any part that was not overwritten would
    // show in the result.
    Bytes recs = concat({v4_rec('C', "junkjunkjunkjunk"), v4_member('u', "a")});
    make_external(&ext, recs);
    EXPECT_EQ(db_fwrite_external(fp, "a_name_longer_than_15", &ext), 0);
    fclose(fp);
    zu_free_external(&ext);
    Bytes b = read_file(path);
    ASSERT_EQ(b.size(), 256u);
    // The field is 16 bytes wide, so 15 characters of the new name are kept and the last byte is
    // zero.
    EXPECT_EQ(field(b, 2, 16), "a_name_longer_t");
    EXPECT_EQ(b[17], 0);
    // Just the first record carries the object's name. A member record holds the name of the
    // member and must pass through unchanged.
    EXPECT_EQ(slice(b, 128, 128), v4_member('u', "a"));
}

}  // namespace
