// The generated-object writer: name checks, the two passes, cleanup and the naming scheme.

#include <gtest/gtest.h>

#include <string>

#include <dbwrite/wdb.h>
#include <tracer/attr.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/wdb.h>
#include <zu/avs.h>

#include "../geocmd_fixture.h"
#include "tire/tire_tread.h"

namespace {

using geocmd_test::result_of;

// Drives GeneratedObjectWriter against the fixture's database, once as a dry run (second
// constructor argument true) and once as a write pass. An accepted add puts its name on the
// names() list, and the first refusal fixes the error() text and makes later adds fail. A write
// pass ends in one of two ways: set_committed() keeps the objects, while cleanup() or the
// destructor of an uncommitted writer deletes them. The tests compare that list and the error with
// what a direct lookup finds in the database.
const point_t kOrigin = {0, 0, 0};
const vect_t kUp = {0, 0, 10};
const vect_t kZero = {0, 0, 0};

class WriterTest : public geocmd_test::GedWithDb {
protected:
    void SetUp() override {
        GedWithDb::SetUp();
        // The base SetUp has to run first, because the handle is opened on the dbip it leaves in
        // gedp_.
        wdbp_ = wdb_dbopen(gedp_->dbip, RT_WDB_TYPE_DB_DISK);
        ASSERT_NE(wdbp_, nullptr);
    }
    bool exists(const char *name) const { return db_lookup(gedp_->dbip, name, 0) != nullptr; }

    rt_wdb *wdbp_ = nullptr;
};

TEST_F(WriterTest, DryRunChecksNamesAndWritesNothing) {
    GeneratedObjectWriter w(wdbp_, true);
    EXPECT_EQ(w.add_rcc("c1", kOrigin, kUp, 2), 0);
    // The dry run has written nothing, so this clash is found in the writer's own list of names.
    EXPECT_EQ(w.add_rcc("c1", kOrigin, kUp, 2), 1);
    EXPECT_EQ(w.error(), "duplicate generated object name: c1");
    EXPECT_TRUE(w.failed());
    // c2 clashes with nothing; it is refused because the writer has already failed, and the error
    // still names c1.
    EXPECT_EQ(w.add_rcc("c2", kOrigin, kUp, 2), 1);
    EXPECT_EQ(w.error(), "duplicate generated object name: c1");
    EXPECT_FALSE(w.check_name("c3"));
    EXPECT_EQ(w.names(), (std::vector<std::string>{"c1"}));
    EXPECT_FALSE(exists("c1"));
    // Even a dry run that failed can be cleaned up without a message buffer; the list is emptied
    // and the writer counts as committed.
    w.cleanup(nullptr);
    EXPECT_TRUE(w.committed());
    EXPECT_TRUE(w.names().empty());
}

TEST_F(WriterTest, NameInTheDatabaseIsRefusedInTheDryRun) {
    // The sphere goes in past the writer, so only a database lookup can find the clash.
    ASSERT_EQ(mk_sph(wdbp_, "taken", kOrigin, 1), 0);
    GeneratedObjectWriter w(wdbp_, true);
    EXPECT_FALSE(w.check_name("taken"));
    EXPECT_EQ(w.error(), "generated object name already exists: taken");
    EXPECT_TRUE(w.failed());
}

TEST_F(WriterTest, DryRunRemembersEveryKindAndFreesWhatItTakes) {
    GeneratedObjectWriter w(wdbp_, true);
    const vect_t a = {1, 0, 0}, b = {0, 1, 0}, c = {0, 0, 1};
    EXPECT_EQ(w.add_ell("e", kOrigin, a, b, c), 0);
    EXPECT_EQ(w.add_cone("k", kOrigin, c, 5, 2, 1), 0);
    EXPECT_EQ(w.add_eto("t", kOrigin, c, a, 5, 0.5), 0);
    EXPECT_EQ(w.add_extrusion("x", "sk", kOrigin, kUp, a, b), 0);
    zu_list members;
    ZU_LIST_INIT(&members);
    mk_addmember("e", &members, nullptr, WMOP_UNION);
    // The writer takes over the member list and leaves the head empty, so the caller has nothing
    // left to free.
    EXPECT_EQ(w.add_comb("g", &members, 0, nullptr, nullptr, nullptr, 0), 0);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&members));
    EXPECT_EQ(w.record_write("s", 0), 0);
    zu_attribute_value_set *avs = new zu_attribute_value_set;
    zu_avs_init_empty(avs);
    zu_avs_add(avs, "k", "v");
    EXPECT_EQ(w.set_attributes("nowhere", avs), 0);  // no lookup in a dry run
    // Only the contents are taken; the set itself still belongs to the caller, hence the delete.
    EXPECT_EQ(avs->count, 0u);
    delete avs;
    // Names stand in the order of the calls. The sketch name sk, passed to the extrusion as a
    // reference, is not among them.
    EXPECT_EQ(w.names(), (std::vector<std::string>{"e", "k", "t", "x", "g", "s"}));
    for (const char *n : {"e", "k", "t", "x", "g"}) EXPECT_FALSE(exists(n)) << n;
    // A refused combination name frees its members too.
    ZU_LIST_INIT(&members);
    mk_addmember("e", &members, nullptr, WMOP_UNION);
    EXPECT_EQ(w.add_comb("g", &members, 0, nullptr, nullptr, nullptr, 0), 1);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&members));
}

TEST_F(WriterTest, WritePassWritesAndSetsAttributes) {
    {
        // The inner scope destroys the writer before the lookups below, so they see what outlives
        // it. Without set_committed() its destructor would delete both objects.
        GeneratedObjectWriter w(wdbp_, false);
        EXPECT_EQ(w.add_rcc("a.s", kOrigin, kUp, 2), 0);
        zu_list members;
        ZU_LIST_INIT(&members);
        mk_addmember("a.s", &members, nullptr, WMOP_UNION);
        const unsigned char rgb[3] = {10, 20, 30};
        EXPECT_EQ(w.add_comb("a.r", &members, 1, "plastic", "", rgb, 0), 0);
        zu_attribute_value_set avs;
        zu_avs_init_empty(&avs);
        zu_avs_add(&avs, "tire::kind", "test");
        EXPECT_EQ(w.set_attributes("a.r", &avs), 0) << w.error();
        w.set_committed();
    }
    EXPECT_TRUE(exists("a.s"));
    directory *dp = db_lookup(gedp_->dbip, "a.r", 0);
    ASSERT_NE(dp, nullptr);
    EXPECT_TRUE(dp->d_flags & RT_DIR_REGION);
    zu_attribute_value_set got;
    zu_avs_init_empty(&got);
    ASSERT_EQ(db5_get_attributes(gedp_->dbip, &got, dp), 0);
    const char *v = zu_avs_get(&got, "tire::kind");
    EXPECT_STREQ(v ? v : "", "test");
    zu_avs_free(&got);

    GeneratedObjectWriter w(wdbp_, false);
    zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    zu_avs_add(&avs, "k", "v");
    // A write pass does look the object up, so the name that the dry run let through is an error
    // here.
    EXPECT_EQ(w.set_attributes("nowhere", &avs), 1);
    EXPECT_EQ(w.error(), "unable to locate generated object for attributes: nowhere");
}

TEST_F(WriterTest, FailedWriteIsCleanedUpNewestFirst) {
    GeneratedObjectWriter w(wdbp_, false);
    EXPECT_EQ(w.add_rcc("a", kOrigin, kUp, 1), 0);
    EXPECT_EQ(w.add_rcc("b", kOrigin, kUp, 1), 0);
    EXPECT_EQ(w.add_rcc("c", kOrigin, kUp, 1), 0);
    EXPECT_EQ(w.add_rcc("d", kOrigin, kZero, 1), 1);  // a zero height is refused
    EXPECT_EQ(w.error(), "failed to write generated object: d");
    // d passed the name check but its write failed, so it never joined the list and cleanup will
    // not try to delete it.
    EXPECT_EQ(w.names(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(exists("d"));
    // With the database read-only every deletion fails, so the report shows the order.
    gedp_->dbip->dbi_read_only = 1;
    w.cleanup(gedp_->ged_result);
    gedp_->dbip->dbi_read_only = 0;
    EXPECT_EQ(result_of(gedp_), "failed to clean up generated object 'c'.\n"
                                "failed to clean up generated object 'b'.\n"
                                "failed to clean up generated object 'a'.\n");
    // Although all three deletions failed, the list is cleared and the writer is committed, so the
    // destructor does not try them again.
    EXPECT_TRUE(w.committed());
    EXPECT_TRUE(w.names().empty());
}

TEST_F(WriterTest, CleanupDeletesWhatWasWritten) {
    GeneratedObjectWriter w(wdbp_, false);
    EXPECT_EQ(w.add_rcc("a", kOrigin, kUp, 1), 0);
    EXPECT_EQ(w.add_rcc("b", kOrigin, kUp, 1), 0);
    // Emptied first, so that the check below sees only what cleanup reports.
    zu_vls_trunc(gedp_->ged_result, 0);
    w.cleanup(gedp_->ged_result);
    EXPECT_EQ(result_of(gedp_), "");
    EXPECT_FALSE(exists("a"));
    EXPECT_FALSE(exists("b"));
}

TEST_F(WriterTest, DestructionRemovesOnlyUncommittedWrites) {
    {
        GeneratedObjectWriter w(wdbp_, false);
        EXPECT_EQ(w.add_rcc("gone", kOrigin, kUp, 1), 0);
        EXPECT_TRUE(exists("gone"));
    }
    // No cleanup was called; leaving the scope uncommitted was enough.
    EXPECT_FALSE(exists("gone"));
    {
        GeneratedObjectWriter w(wdbp_, false);
        EXPECT_EQ(w.add_rcc("kept", kOrigin, kUp, 1), 0);
        w.set_committed();
    }
    EXPECT_TRUE(exists("kept"));
    // A dry run never deletes, even a name that exists by then.
    {
        GeneratedObjectWriter w(wdbp_, true);
        EXPECT_EQ(w.add_rcc("other", kOrigin, kUp, 1), 0);
        ASSERT_EQ(mk_rcc(wdbp_, "other", kOrigin, kUp, 1), 0);
    }
    EXPECT_TRUE(exists("other"));
}

TEST(GeneratedNames, Composition) {
    // The number is padded to at least three digits and never cut: 7 becomes 007 and 1234 stays as
    // it is. The suffix brings its own dot.
    EXPECT_EQ(numbered_object_name("t1", "sketch", 7, ".s"), "t1.sketch.007.s");
    EXPECT_EQ(numbered_object_name("t1", "sketch", 1234, ".s"), "t1.sketch.1234.s");
    EXPECT_EQ(numbered_object_name("t1", "sketch", 0, ".s"), "t1.sketch.000.s");
    EXPECT_EQ(object_name("t1", "", ".r"), "t1.r");
    EXPECT_EQ(object_name("t1", "cyl", ".s"), "t1.cyl.s");
}

}  // namespace
