// Identification and the region-id colour table.

#include "dbwrite_fixture.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// Checks the database title and units, the storing of the colour table, and the handle check that
// the writers share. Units are verified through the "units" attribute of the global object, which
// holds millimetres per unit.
class IdWriterTest : public WriterTest {
  protected:
    // The units factor stored in the global object.
    double stored_units() {
        struct zu_attribute_value_set avs;
        zu_avs_init_empty(&avs);
        struct directory *dp = db_lookup(dbip_, "_GLOBAL", 0);
        if (!dp || db5_get_attributes(dbip_, &avs, dp) < 0) return -1;
        const char *units = zu_avs_get(&avs, "units");
        // A factor is positive, so -1 marks a missing attribute without being mistaken for one.
        const double out = units ? atof(units) : -1;
        zu_avs_free(&avs);
        return out;
    }
};

TEST_F(IdWriterTest, TitleAndUnits) {
    ASSERT_EQ(mk_id_units(wdbp_, "inches", "in"), 0);
    EXPECT_STREQ(dbip_->dbi_title, "inches");
    EXPECT_DOUBLE_EQ(stored_units(), 25.4);

    // A name without a factor is refused before anything is stored.
    EXPECT_EQ(mk_id_units(wdbp_, "bogus", "parsecs-ish"), -1);
    EXPECT_STREQ(dbip_->dbi_title, "inches");
    EXPECT_DOUBLE_EQ(stored_units(), 25.4);

    // Without units the factor goes back to millimetres, replacing the 25.4 stored before.
    ASSERT_EQ(mk_id(wdbp_, "plain"), 0);
    EXPECT_STREQ(dbip_->dbi_title, "plain");
    EXPECT_DOUBLE_EQ(stored_units(), 1.0);
    ASSERT_EQ(mk_id_editunits(wdbp_, "feet", 304.8), 0);
    EXPECT_DOUBLE_EQ(stored_units(), 304.8);
}

TEST_F(IdWriterTest, ColorTableIsStoredOnlyInTheCurrentFormat) {
    EXPECT_EQ(mk_write_color_table(wdbp_), 0);

    char path[] = "/tmp/zarvik-v4-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // mkstemp only reserves a unique name; db_create opens the path itself.
    close(fd);
    struct db_i *v4 = db_create(path, 4);
    ASSERT_NE(v4, nullptr);
    const size_t before = db_directory_size(v4);
    LogCapture log;
    EXPECT_EQ(mk_write_color_table(wdb_dbopen(v4, RT_WDB_TYPE_DB_DISK)), 0);
    EXPECT_EQ(log.text(), "mk_write_color_table(): not implemented for v4 database\n");
    EXPECT_EQ(db_directory_size(v4), before);
    db_close(v4);
    unlink(path);
}

TEST_F(IdWriterTest, WrongHandleIsFatal) {
    // Zero-filled, so its magic number cannot match that of a real handle.
    struct rt_wdb bogus = {};
    // The death checks run in a child process, so the abort does not end the test run.
    EXPECT_DEATH(mk_id(&bogus, "x"), "rt_wdb");
    EXPECT_DEATH(mk_write_color_table(nullptr), "rt_wdb");
    const point_t p = {0, 0, 0};
    EXPECT_DEATH(mk_sph(nullptr, "s", p, 1), "rt_wdb");
}

}  // namespace
