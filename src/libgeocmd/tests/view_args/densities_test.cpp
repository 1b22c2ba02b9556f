// The material density reader: its sources in order, and its handling of bad lines.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <dbwrite/wdb.h>
#include <geocmd/ged.h>
#include <geocmd/view_args.h>
#include <measure/density.h>
#include <zu/malloc.h>

#include "drawing_fixture.h"

namespace {

// The reader scales densities by 1/1000 into the table: 7.8 in the text is expected back as
// 0.0078, and 2.7 as 0.0027.
constexpr const char *kGood = "1 7.8 steel\n2 2.7 aluminium\n";
// The bad line stands between two good ones, so a reader that merely stopped at the first error
// would lose material 2 and fail the tolerant test.
constexpr const char *kOneBad = "1 7.8 steel\n3 abc\n2 2.7 aluminium\n";

// The stream is a temporary, so it is flushed and closed at the semicolon and the reader then
// finds the whole text on disk.
void write_file(const std::string &path, const std::string &text) {
    std::ofstream(path) << text;
}

// A database in its own folder and a home folder of its own, so that no real ~/.density
// takes part.
class DensityRead : public ::testing::Test {
  protected:
    // HOME is copied into a string before setenv, because the pointer from getenv need not stay
    // valid once the variable changes.
    void SetUp() override {
        const char *home = std::getenv("HOME");
        if (home) saved_home_ = home;
        setenv("HOME", home_.path().c_str(), 1);
    }
    void TearDown() override {
        if (dens_) analyze_densities_destroy(dens_);
        zu_free(pname_, "density source name");
        if (!saved_home_.empty()) setenv("HOME", saved_home_.c_str(), 1);
    }

    // The table and the source name come back through the fixture's own pointers, and TearDown
    // frees them. A test that reads successfully twice must free the first pair itself, or it
    // leaks.
    int read(const char *filename, int fault_tolerant) {
        return _ged_read_densities(&dens_, &pname_, ctx_.get(), filename, fault_tolerant);
    }
    std::string result() const { return ctx_.result(); }
    std::string pname() const { return pname_ ? pname_ : "<none>"; }

    TempFolder home_;
    std::string saved_home_;
    // The order of declaration matters here: ctx_ is initialised from db_.dbip(), so db_ has to be
    // constructed first and destroyed last.
    TestDb db_;
    Context ctx_{db_.dbip()};
    analyze_densities *dens_ = nullptr;
    char *pname_ = nullptr;
};

TEST_F(DensityRead, FaultTolerantReadKeepsTheGoodLines) {
    const std::string path = db_.folder().file("mats.txt");
    write_file(path, kOneBad);
    ASSERT_EQ(read(path.c_str(), 1), GED_OK) << result();
    ASSERT_NE(dens_, nullptr);
    EXPECT_DOUBLE_EQ(analyze_densities_density(dens_, 1), 0.0078);
    EXPECT_DOUBLE_EQ(analyze_densities_density(dens_, 2), 0.0027);
    // The lookup answers -1 for an id that is not in the table, which shows that the bad line left
    // no entry behind.
    EXPECT_EQ(analyze_densities_density(dens_, 3), -1);
    EXPECT_EQ(pname(), path);
}

TEST_F(DensityRead, StrictReadRefusesABadLine) {
    const std::string path = db_.folder().file("mats.txt");
    write_file(path, kOneBad);
    EXPECT_EQ(read(path.c_str(), 0), GED_ERROR);
    // A strict failure hands back neither a table nor a name, although the line before the bad one
    // was readable.
    EXPECT_EQ(dens_, nullptr);
    EXPECT_EQ(pname_, nullptr);
    EXPECT_EQ(result(), "Problem reading densities file " + path +
                            ":\nError processing line: \"3 abc\"\ncould not convert density\n\n");
}

// The path is reported as it is, never read as a format.
TEST_F(DensityRead, PathWithPercentSignsIsReportedVerbatim) {
    const std::string path = db_.folder().file("m%s%n.txt");
    write_file(path, "3 abc\n");
    EXPECT_EQ(read(path.c_str(), 0), GED_ERROR);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the rest of the message is left open.
    EXPECT_EQ(result().rfind("Problem reading densities file " + path + ":\n", 0), 0u);
}

TEST_F(DensityRead, FilesThatGiveNoTable) {
    const std::string bad_only = db_.folder().file("bad.txt");
    write_file(bad_only, "3 abc\n-1 2 x\n");
    // Even the tolerant mode fails when no line at all is usable, and it does so without a
    // message.
    EXPECT_EQ(read(bad_only.c_str(), 1), GED_ERROR);
    EXPECT_EQ(dens_, nullptr);
    EXPECT_EQ(result(), "");

    const std::string missing = db_.folder().file("missing.txt");
    EXPECT_EQ(read(missing.c_str(), 1), GED_ERROR);
    EXPECT_EQ(result(), "Could not find density file - " + missing + "\n");

    // The message about the missing file is cut off first, so that the comparison below sees only
    // what the next read writes.
    zu_vls_trunc(ctx_.get()->ged_result, 0);
    const std::string empty = db_.folder().file("empty.txt");
    write_file(empty, "");
    EXPECT_EQ(read(empty.c_str(), 1), GED_ERROR);
    EXPECT_EQ(result(), "Could not open density file - " + empty + "\n");
    EXPECT_EQ(dens_, nullptr);
}

TEST_F(DensityRead, DatabaseObjectComesBeforeTheFilesBesideIt) {
    write_file(db_.folder().file(".density"), "9 1 beside\n");
    ASSERT_EQ(mk_binunif(db_.wdbp(), "_DENSITIES", kGood, 3, (long)std::strlen(kGood)), 0);
    ASSERT_EQ(read(nullptr, 0), GED_OK) << result();
    EXPECT_DOUBLE_EQ(analyze_densities_density(dens_, 2), 0.0027);
    // Material 9 exists only in the file beside the database. Its absence shows that the sources
    // are not merged: the first one found supplies the whole table.
    EXPECT_EQ(analyze_densities_density(dens_, 9), -1);
    EXPECT_EQ(pname(), db_.path());
}

TEST_F(DensityRead, BadDatabaseObjectReportsItsOwnMessage) {
    ASSERT_EQ(mk_binunif(db_.wdbp(), "_DENSITIES", kOneBad, 3, (long)std::strlen(kOneBad)), 0);
    EXPECT_EQ(read(nullptr, 0), GED_ERROR);
    EXPECT_EQ(result().rfind("Problem reading densities from .g file:\nError processing line", 0),
              0u)
        << result();
}

TEST_F(DensityRead, NonBinaryDensityObjectIsRefusedQuietly) {
    write_file(db_.folder().file(".density"), kGood);
    db_.box("_DENSITIES");
    // An object with the right name but the wrong type ends the search. The good file beside the
    // database is not used as a substitute, even in tolerant mode.
    EXPECT_EQ(read(nullptr, 1), GED_ERROR);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(dens_, nullptr);
}

TEST_F(DensityRead, FileBesideTheDatabaseThenTheHomeFile) {
    write_file(home_.file(".density"), "5 1 home\n");
    ASSERT_EQ(read(nullptr, 0), GED_OK) << result();
    EXPECT_EQ(pname(), home_.file(".density"));
    // The first results are released and the pointers reset before the second read stores new ones
    // over them.
    analyze_densities_destroy(dens_);
    dens_ = nullptr;
    zu_free(pname_, "density source name");
    pname_ = nullptr;

    // The home file is still there, so this read shows that the file beside the database wins over
    // it.
    write_file(db_.folder().file(".density"), "6 1 beside\n");
    ASSERT_EQ(read(nullptr, 0), GED_OK) << result();
    EXPECT_EQ(pname(), db_.folder().file(".density"));
    EXPECT_DOUBLE_EQ(analyze_densities_density(dens_, 6), 0.001);
}

TEST_F(DensityRead, NothingToReadIsAQuietError) {
    EXPECT_EQ(read(nullptr, 0), GED_ERROR);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(_ged_read_densities(nullptr, nullptr, ctx_.get(), nullptr, 0), GED_ERROR);
    EXPECT_EQ(_ged_read_densities(&dens_, nullptr, nullptr, nullptr, 0), GED_ERROR);
    struct db_i *dbip = ctx_.get()->dbip;
    // The database pointer is taken away only for this one read and put back before the fixture is
    // torn down.
    ctx_.get()->dbip = nullptr;
    EXPECT_EQ(read("/nonexistent", 0), GED_ERROR);
    ctx_.get()->dbip = dbip;
    EXPECT_EQ(result(), "");
}

}  // namespace
