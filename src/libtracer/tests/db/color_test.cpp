// Region-id colour tables: ordered, overlap-free insertion, the text form, the per-database table
// with its fallback, and the table stored in _GLOBAL.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <tracer/attr.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/mem.h>
#include <tracer/raytrace.h>
#include <zu/avs.h>
#include <zu/external.h>
#include <zu/vls.h>

#include "../../libzu/tests/log_capture.h"

namespace {

// Holds one table entry as plain values, so that ranges_of can copy a linked table into a vector
// and a test can compare the whole table, order included, with one EXPECT_EQ. Ranges go in through
// add, db_mater_add or the text import and come back out this way. The process-wide table outlives
// a single test, so the fixture empties it before and after each one, while a database's table is
// reached through its db_i.
struct Range {
    long low, high;
    int r, g, b;
    bool operator==(const Range &o) const {
        return low == o.low && high == o.high && r == o.r && g == o.g && b == o.b;
    }
};
using Ranges = std::vector<Range>;

// EXPECT_EQ finds this operator through the type's namespace and uses it to print both tables when
// they differ; without it a failure would show raw bytes.
std::ostream &operator<<(std::ostream &os, const Range &r) {
    return os << "{" << r.low << ".." << r.high << " " << r.r << "," << r.g << "," << r.b << "}";
}

// Walks the next links in list order, so the order of the table is part of every comparison. A
// null head gives an empty vector, and the result stays valid after the list is freed.
Ranges ranges_of(const mater *mp) {
    Ranges out;
    for (; mp; mp = mp->next) out.push_back({(long)mp->low, (long)mp->high, mp->r, mp->g, mp->b});
    return out;
}

// These two carry a colour only; range() replaces the zero bounds.
const Range kRed = {0, 0, 255, 0, 0};
const Range kBlue = {0, 0, 0, 0, 255};

Range range(long low, long high, const Range &colour) {
    return {low, high, colour.r, colour.g, colour.b};
}

// Each test leaves the process-wide table empty.
class ProcessTable : public testing::Test {
  protected:
    // Emptied here as well as in TearDown, so a test does not depend on what ran earlier in the
    // same process.
    void SetUp() override { rt_color_free(); }
    void TearDown() override { rt_color_free(); }
    static void add(const Range &r) { rt_color_addrec(r.low, r.high, r.r, r.g, r.b, 0); }
};

// The newest range wins wherever ranges overlap, and older entries are cut, split or dropped
// around it. Bounds are inclusive: 5..6 put into 1..10 leaves 1..4 and 7..10, and 3..12 laid over
// 1..5 and 10..20 leaves 1..2 and 13..20.
TEST_F(ProcessTable, InsertKeepsRangesOrderedAndDisjoint) {
    struct Case {
        const char *name;
        Ranges inserts;
        Ranges want;
        const char *message;  // expected in the log, or null
    } cases[] = {
        {"inner range splits the entry",
         {range(1, 10, kRed), range(5, 6, kBlue)},
         {range(1, 4, kRed), range(5, 6, kBlue), range(7, 10, kRed)},
         "Splitting region-id based material property entry into 3 ranges\n"},
        {"same start, shorter",
         {range(1, 10, kRed), range(1, 5, kBlue)},
         {range(1, 5, kBlue), range(6, 10, kRed)},
         "Shortening region-id based material property entry rhs range, from:\n"},
        {"same start, longer replaces the entry",
         {range(1, 10, kRed), range(1, 20, kBlue)},
         {range(1, 20, kBlue)},
         "dropping overwritten region-id based material property entry:\n"},
        {"covering range in front drops the entry",
         {range(5, 10, kRed), range(1, 20, kBlue)},
         {range(1, 20, kBlue)},
         "dropping overlapping region-id based material property entry:\n"},
        {"overlap at the tail of an entry",
         {range(1, 10, kRed), range(8, 15, kBlue)},
         {range(1, 7, kRed), range(8, 15, kBlue)},
         "Shortening region-id based material property entry lhs range, from:\n"},
        {"an entry ending on the new first id",
         {range(1, 5, kRed), range(5, 10, kBlue)},
         {range(1, 4, kRed), range(5, 10, kBlue)},
         "lhs range"},
        {"bridging two entries",
         {range(1, 5, kRed), range(10, 20, kRed), range(3, 12, kBlue)},
         {range(1, 2, kRed), range(3, 12, kBlue), range(13, 20, kRed)},
         nullptr},
        {"disjoint in front",
         {range(10, 20, kRed), range(1, 5, kBlue)},
         {range(1, 5, kBlue), range(10, 20, kRed)},
         nullptr},
        {"disjoint behind",
         {range(1, 5, kRed), range(7, 9, kBlue)},
         {range(1, 5, kRed), range(7, 9, kBlue)},
         nullptr},
        {"disjoint between",
         {range(1, 5, kRed), range(20, 30, kRed), range(10, 12, kBlue)},
         {range(1, 5, kRed), range(10, 12, kBlue), range(20, 30, kRed)},
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole test, so each case has to clear the entries of the one
        // before it.
        rt_color_free();
        LogCapture log;
        for (const Range &r : c.inserts) add(r);
        EXPECT_EQ(ranges_of(rt_material_head()), c.want);
        // A null message means the log is not checked, not that it must be empty; the bridging
        // case overlaps two entries and still has none.
        if (c.message) {
            EXPECT_NE(log.text().find(c.message), std::string::npos) << log.text();
        }
    }
}

TEST_F(ProcessTable, TextFormAndCopies) {
    add(range(1, 10, kRed));
    add(range(5, 6, kBlue));
    zu_vls str;
    zu_vls_init(&str);
    // The prefix shows that rt_vls_color_map appends to the string instead of replacing it.
    zu_vls_strcpy(&str, "> ");
    rt_vls_color_map(&str);
    EXPECT_STREQ(zu_vls_cstr(&str), "> {1 4 255 0 0} {5 6 0 0 255} {7 10 255 0 0} ");
    zu_vls_free(&str);

    mater *copy = rt_dup_material_head();
    EXPECT_NE(copy, rt_material_head());
    EXPECT_EQ(ranges_of(copy), ranges_of(rt_material_head()));
    // Kept in a local because installing the copy replaces the head. rt_color_free then works on
    // the copy, and putting the original back at the end lets TearDown release it.
    mater *original = rt_material_head();
    rt_new_material_head(copy);
    EXPECT_EQ(rt_material_head(), copy);
    rt_color_free();
    rt_new_material_head(original);
}

TEST_F(ProcessTable, DatabaseTableFallsBackToTheProcessTable) {
    add(range(100, 200, kRed));
    db_i *dbip = db_open_inmem();
    ASSERT_NE(dbip, nullptr);
    // The pointers are compared, not the contents: a database with no entries of its own hands out
    // the process-wide list itself.
    EXPECT_EQ(db_mater_head(dbip), rt_material_head());

    db_mater_add(dbip, 1, 10, 0, 0, 255, 0);
    db_mater_add(dbip, 5, 6, 255, 0, 0, 0);
    EXPECT_EQ(ranges_of(db_mater_head(dbip)),
              (Ranges{range(1, 4, kBlue), range(5, 6, kRed), range(7, 10, kBlue)}));
    // Adding to the database's table must leave the process-wide one as it was, although the
    // lookups fall back to it.
    EXPECT_EQ(ranges_of(rt_material_head()), (Ranges{range(100, 200, kRed)}));

    zu_vls str;
    zu_vls_init(&str);
    db_mater_to_vls(&str, dbip);
    EXPECT_STREQ(zu_vls_cstr(&str), "{1 4 0 0 255} {5 6 255 0 0} {7 10 0 0 255} ");
    zu_vls_free(&str);

    // The copy has to be taken before db_mater_free. It keeps its three entries afterwards, while
    // the database falls back to the process-wide table until the copy is installed as its head.
    mater *copy = db_mater_dup(dbip);
    db_mater_free(dbip);
    EXPECT_EQ(db_mater_head(dbip), rt_material_head());
    EXPECT_EQ(ranges_of(copy),
              (Ranges{range(1, 4, kBlue), range(5, 6, kRed), range(7, 10, kBlue)}));
    db_mater_set_head(dbip, copy);
    EXPECT_EQ(db_mater_head(dbip), copy);
    db_close(dbip);
}

TEST_F(ProcessTable, RegionsColouredFromTheTables) {
    add(range(100, 200, {0, 0, 255, 128, 0}));
    db_i *dbip = db_open_inmem();
    ASSERT_NE(dbip, nullptr);
    db_mater_add(dbip, 1, 10, 0, 0, 255, 0);

    struct Case {
        const char *name;
        int id;
        bool use_db;
        int valid;
        float color[3];
    };
    // The expected components are (byte + 0.5) / 255, so 0 becomes about 0.002 and 128 about
    // 0.504. Ids 5 and 150 each lie in one table only, which shows which table a lookup reads.
    const Case cases[] = {
        {"database table first", 5, true, 1, {0.5f / 255, 0.5f / 255, 255.5f / 255}},
        {"only in the process-wide table", 150, true, 1, {255.5f / 255, 128.5f / 255, 0.5f / 255}},
        {"in no table: unchanged", 500, true, 0, {0.25f, 0.25f, 0.25f}},
        {"process-wide table alone", 150, false, 1, {255.5f / 255, 128.5f / 255, 0.5f / 255}},
        {"database entry not used by the process-wide lookup", 5, false, 0, {0.25f, 0.25f, 0.25f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        region r;
        memset(&r, 0, sizeof(r));
        // The region is built by hand from zeroed memory, so its magic number must be set before
        // it is passed to the lookups.
        r.l.magic = RT_REGION_MAGIC;
        r.reg_regionid = c.id;
        // No table colour here gives 0.25, so finding it afterwards proves that a failed lookup
        // left the colour alone.
        for (float &f : r.reg_mater.ma_color) f = 0.25f;
        if (c.use_db)
            db_mater_color_region(dbip, &r);
        else
            rt_region_color_map(&r);
        EXPECT_EQ(r.reg_mater.ma_color_valid, c.valid);
        for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(r.reg_mater.ma_color[k], c.color[k]);
    }
    // A full byte gives a component slightly above 1.
    region r;
    memset(&r, 0, sizeof(r));
    r.l.magic = RT_REGION_MAGIC;
    // The id is the first of 100..200, so this also shows that the lower bound belongs to the
    // range. Red comes out as 255.5 / 255, about 1.002.
    r.reg_regionid = 100;
    rt_region_color_map(&r);
    EXPECT_GT(r.reg_mater.ma_color[0], 1.0f);

    // A null database does nothing; a null region is reported.
    db_mater_color_region(nullptr, &r);
    // Starts after the call with the null database, so the text compared below comes from the two
    // null regions alone, in call order.
    LogCapture log;
    db_mater_color_region(dbip, nullptr);
    rt_region_color_map(nullptr);
    EXPECT_EQ(log.text(), "db_mater_color_region(NULL)\nrt_region_color_map(NULL)\n");
    db_close(dbip);
}

TEST(ColorTableText, Import) {
    struct Case {
        const char *name;
        const char *text;
        int result;
        Ranges want;
    } cases[] = {
        {"two entries", "{1 10 255 0 0} {11 20 0 0 255}", 0,
         {range(1, 10, kRed), range(11, 20, kBlue)}},
        {"an incomplete entry stops the import", "{1 10 255 0 0} {11 20}", 2,
         {range(1, 10, kRed)}},
        {"text without entries", "no colours here", 0, {}},
        {"later entries win", "{1 10 255 0 0}{5 6 0 0 255}", 0,
         {range(1, 4, kRed), range(5, 6, kBlue), range(7, 10, kRed)}},
    };
    // A non-zero result does not undo the work: with "{1 10 255 0 0} {11 20}" the call returns 2
    // and the entry 1..10 stays in the table.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db_i *dbip = db_open_inmem();
        ASSERT_NE(dbip, nullptr);
        LogCapture log;
        EXPECT_EQ(db5_import_color_table(dbip, c.text), c.result);
        // Reads the database's own list directly, because db_mater_head would fall back to the
        // process-wide table when nothing was imported.
        EXPECT_EQ(ranges_of(dbip->i->dbi_materials), c.want);
        db_close(dbip);
    }
}

TEST(ColorTableText, StoredInGlobalAndReadBack) {
    // A writable array is needed, since mkstemp replaces the X characters in place.
    char tmpl[] = "/tmp/zarvik_color_XXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    // Just the unique name is wanted; db_create opens the file again by that name.
    close(fd);
    db_i *dbip = db_create(tmpl, 5);
    ASSERT_NE(dbip, nullptr);
    db_mater_add(dbip, 1, 10, 255, 0, 0, 0);
    db_mater_add(dbip, 20, 30, 0, 0, 255, 0);
    EXPECT_EQ(db5_put_color_table(dbip), 0);

    // From here the stored object is read back and unpacked step by step, so the check covers the
    // attribute in the file and not the table in memory.
    directory *dp = db_lookup(dbip, DB5_GLOBAL_OBJECT_NAME, 0);
    ASSERT_NE(dp, nullptr);
    zu_external ext;
    ASSERT_EQ(db_get_external(&ext, dp, dbip), 0);
    db5_raw_internal raw;
    ASSERT_NE(db5_get_raw_internal_ptr_len(&raw, ext.ext_buf, ext.ext_nbytes), nullptr);
    zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    ASSERT_GT(db5_import_attributes(&avs, &raw.attributes), 0);
    const char *text = zu_avs_get(&avs, "regionid_colortable");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "{1 10 255 0 0} {20 30 0 0 255} ");
    // The title written when the file was created is still there.
    EXPECT_NE(zu_avs_get(&avs, "title"), nullptr);

    db_i *other = db_open_inmem();
    EXPECT_EQ(db5_import_color_table(other, text), 0);
    // Importing the stored text into an empty database must rebuild the same table, which ties the
    // writer's format to the reader's.
    EXPECT_EQ(ranges_of(other->i->dbi_materials), ranges_of(dbip->i->dbi_materials));
    db_close(other);

    // Released after the last use of text, which was looked up in this set.
    zu_avs_free(&avs);
    zu_free_external(&ext);
    db_close(dbip);
    unlink(tmpl);
}

}  // namespace
