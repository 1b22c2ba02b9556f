// Tests of the spectral table files, raw record files, Tcl lists and printers.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <zn/zn.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <string>
#include <vector>

#include "../../../tests/support/scratch_registry.h"
#include "zn_test_util.h"

namespace {

// A scratch file of this process, removed at its exit at the latest: the death tests' children
// run the test again, write a file of their own and end through exit().
std::string temp_path(const char *name) {
    std::string path = testing::TempDir() + "zn_tabio_" + std::to_string(getpid()) + "_" + name;
    zarvik_test::ScratchRegistry::get().add(path);
    return path;
}

void write_text(const std::string &path, const std::string &text) {
    FILE *fp = fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    if (!text.empty()) {
        // The length comes from the string object and not from a terminator, so the raw record
        // images, which contain zero bytes, are written whole.
        ASSERT_EQ(fwrite(text.data(), 1, text.size(), fp), text.size());
    }
    fclose(fp);
}

std::string read_text(const std::string &path) {
    std::string text;
    FILE *fp = fopen(path.c_str(), "rb");
    if (!fp) return text;
    int c;
    while ((c = getc(fp)) != EOF) text.push_back((char)c);
    fclose(fp);
    return text;
}

// x lists the sample starts followed by one end, so {400, 500, 600} makes a table of 2 samples. It
// needs at least two entries: one would ask for a table of no samples, and for an empty list
// size() - 1 wraps around.
zn_table *make_table(const std::vector<double> &x) {
    zn_table *t = zn_table_make_uniform(x.size() - 1, 0.0, 1.0);
    for (size_t i = 0; i < x.size(); i++) t->x[i] = x[i];
    return t;
}

std::vector<double> axis(const zn_table *t) {
    return std::vector<double>(t->x, t->x + t->nx + 1);
}

// Frees a value set read together with its own table.
void free_with_table(zn_tabdata *d) {
    // The table pointer has to be fetched before the value set that holds it is freed. Freeing a
    // value set leaves its table alone, and the member is const, hence the cast.
    const zn_table *t = d->table;
    zn_tabdata_free(d);
    zn_table_free(const_cast<zn_table *>(t));
}

}  // namespace

TEST(TabFile, TableWriteAndRead) {
    const std::string path = temp_path("table.txt");
    zn_table *t = make_table({400, 500, 600});
    ASSERT_EQ(zn_table_write(path.c_str(), t), 0);
    EXPECT_EQ(read_text(path), "  2 sample starts, and one end.\n400\n500\n600\n");
    zn_table *back = zn_table_read(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(axis(back), axis(t));
    zn_table_free(back);
    zn_table_free(t);

    // Six significant digits are written
    t = make_table({400.123456, 500, 600});
    ASSERT_EQ(zn_table_write(path.c_str(), t), 0);
    back = zn_table_read(path.c_str());
    // Exact comparison works because the text 400.123 and the literal convert to the same double;
    // the digits 456 are lost in the file.
    EXPECT_EQ(back->x[0], 400.123);
    zn_table_free(back);
    zn_table_free(t);

    // After the count line the layout is free
    write_text(path, "3 starts\n1 2\n\t3\n\n4e0\n");
    // A count of 3 calls for four numbers, three starts and the end. They are taken across spaces,
    // tabs, line ends and a blank line, and the word after the count is ignored.
    back = zn_table_read(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(axis(back), (std::vector<double>{1, 2, 3, 4}));
    zn_table_free(back);

    {
        LogCapture log;
        zn_table *missing = make_table({1, 2, 3});
        EXPECT_EQ(zn_table_write("/nonexistent-dir/table.txt", missing), -1);
        // The table's address stands between the two searched pieces and changes from run to run,
        // so the message is not compared as a whole.
        EXPECT_NE(log.text().find("zn_table_write(/nonexistent-dir/table.txt, "),
                  std::string::npos);
        EXPECT_NE(log.text().find(") FAILED\n"), std::string::npos);
        zn_table_free(missing);
    }
    unlink(path.c_str());
}

// An empty or missing file returns null and lets the caller go on; a file with unusable content
// ends the process, as the death test below shows.
TEST(TabFile, TableReadFailures) {
    const std::string path = temp_path("bad_table.txt");
    {
        write_text(path, "");
        LogCapture log;
        EXPECT_EQ(zn_table_read(path.c_str()), nullptr);
        EXPECT_EQ(log.text(), "Failed to read line\n");
    }
    {
        LogCapture log;
        const std::string missing = path + ".missing";
        EXPECT_EQ(zn_table_read(missing.c_str()), nullptr);
        EXPECT_EQ(log.text(), "zn_table_read(" + missing + ") FAILED\n");
    }
    unlink(path.c_str());
}

TEST(TabFileDeathTest, TableReadFatalContent) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = temp_path("fatal_table.txt");
    struct Case {
        const char *name;
        const char *text;
        const char *message;
    };
    // The faults surface at different stages. A count that is missing or zero is refused first,
    // then too few numbers: count 3 needs four and finds two. "one sample" reads completely and is
    // refused only because a table needs at least 2 samples.
    const Case cases[] = {
        {"no count", "starts\n1 2 3\n", "zn_table_read\\(\\) bad nw value"},
        {"zero count", "  0 sample starts\n", "zn_table_read\\(\\) bad nw value"},
        {"one sample", "1\n1 2\n", "less than 2 wavelengths"},
        {"values missing", "3\n1 2\n", "READ FAILURE. Abort"},
        {"not a number", "2\n1 x 3\n", "not in strictly ascending order"},
        {"descending", "2\n3 2 1\n", "not in strictly ascending order"},
        // A count far beyond what the file holds fails without sizing a table by it
        {"huge count", "99999999999999999999 starts\n1 2\n", "not in strictly ascending order"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write_text(path, c.text);
        // The "threadsafe" style starts the test again in a new process, which writes a file under
        // its own process id. The expected patterns therefore contain no path. They are regular
        // expressions, which is why literal parentheses are escaped.
        EXPECT_EXIT(zn_table_read(path.c_str()), testing::ExitedWithCode(12), c.message);
    }
    unlink(path.c_str());
}

TEST(TabFile, TwoColumnWriteAndRead) {
    const std::string path = temp_path("two_column.txt");
    zn_table *t = make_table({400, 500, 600});
    zn_tabdata *d = zn_tabdata_get_constval(0.0, t);
    d->y[0] = 1;
    d->y[1] = 2;
    ASSERT_EQ(zn_print_table_and_tabdata(path.c_str(), d), 0);
    // The last line carries the end of the axis, which has no value of its own, so 2 samples take
    // 3 lines.
    EXPECT_EQ(read_text(path), "400 1\n500 2\n600 (novalue)\n");

    zn_tabdata *back = zn_read_table_and_tabdata(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->table->nx, 2u);
    EXPECT_EQ(axis(back->table), axis(t));
    EXPECT_EQ(back->y[0], 1.0);
    EXPECT_EQ(back->y[1], 2.0);
    free_with_table(back);
    zn_tabdata_free(d);
    zn_table_free(t);

    // Carriage returns end lines too
    write_text(path, "1 5\r\n2 6\r3\r\n");
    // The lone carriage return separates "2 6" from "3", while a pair of carriage return and
    // newline counts as one line end: the axis has just three entries. The end line needs only its
    // number, not the "(novalue)" text.
    back = zn_read_table_and_tabdata(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(axis(back->table), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(back->y[1], 6.0);
    free_with_table(back);

    struct Case {
        const char *name;
        const char *text;
        // A std::string and not a literal, because the expected message contains the path, which
        // is known only at run time.
        std::string log;
    };
    const std::string missing = path + ".missing";
    const Case cases[] = {
        {"one line", "400 1\n",
         "zn_read_table_and_tabdata(" + path + ") FAILED. Expected at least 2 lines in file.\n"},
        {"empty", "",
         "zn_read_table_and_tabdata(" + path + ") FAILED. Expected at least 2 lines in file.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write_text(path, c.text);
        LogCapture log;
        EXPECT_EQ(zn_read_table_and_tabdata(path.c_str()), nullptr);
        EXPECT_EQ(log.text(), c.log);
    }
    LogCapture log;
    EXPECT_EQ(zn_read_table_and_tabdata(missing.c_str()), nullptr);
    EXPECT_EQ(log.text(),
              "zn_read_table_and_tabdata(" + missing + ") FAILED. Couldn't open file.\n");
    unlink(path.c_str());
}

TEST(TabFileDeathTest, TwoColumnFatalContent) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = temp_path("fatal_two_column.txt");
    struct Case {
        const char *name;
        const char *text;
        const char *message;
    };
    const Case cases[] = {
        // The blank line makes the end line a data line with one number
        {"blank line after the end", "400 1\n500 2\n600 (novalue)\n\n",
         "Malformatted table data encountered in"},
        {"no end value", "400 1\n500 2\nend\n", "Malformatted final table endpoint"},
        {"descending", "400 1\n300 2\n600 (novalue)\n", "not in strictly ascending order"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write_text(path, c.text);
        // The pattern for malformed data stops before the file name, since the child process reads
        // a file with a different name.
        EXPECT_EXIT(zn_read_table_and_tabdata(path.c_str()), testing::ExitedWithCode(12),
                    c.message);
    }
    unlink(path.c_str());
}

// Each test starts from a file with two records of 2 values. A record is a 24-byte header plus 2 *
// 8 bytes, 40 in all, so the file has 80 bytes. The death test's child process runs SetUp again
// and gets a file of its own.
class TabRawFile : public testing::Test {
  protected:
    void SetUp() override {
        table_ = make_table({400, 500, 600});
        path_ = temp_path("raw.bin");
        // The memory image of two records made by the library
        zn_tabdata *arr = zn_tabdata_malloc_array(table_, 2);
        record(arr, 0)->y[0] = 1.5;
        record(arr, 0)->y[1] = -2.0;
        record(arr, 1)->y[0] = 1e300;
        record(arr, 1)->y[1] = 0.25;
        // Copies the headers as well as the values, so magic, value count and table pointer are in
        // the file just as they lie in memory.
        image_.assign((const char *)arr, 2 * ZN_TABDATA_SIZE(2));
        // The array is a single block, so one zu_free releases both records; they must not be
        // freed one at a time.
        zu_free(arr, "test");
        write_text(path_, image_);
    }
    void TearDown() override {
        unlink(path_.c_str());
        zn_table_free(table_);
    }
    // A record's size depends on its number of values, so the step is computed in bytes; arr[k]
    // would advance by the size of the bare struct. The 2 must match the sample count of table_.
    static zn_tabdata *record(zn_tabdata *arr, size_t k) {
        return (zn_tabdata *)((unsigned char *)arr + k * ZN_TABDATA_SIZE(2));
    }
    zn_table *table_ = nullptr;
    std::string path_;
    std::string image_;
};

using TabRawFileDeathTest = TabRawFile;

TEST_F(TabRawFile, Read) {
    zn_tabdata *one = zn_tabdata_binary_read(path_.c_str(), 1, table_);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->table, table_);
    EXPECT_EQ(one->ny, 2u);
    EXPECT_EQ(one->y[0], 1.5);
    EXPECT_EQ(one->y[1], -2.0);
    zu_free(one, "test");

    zn_tabdata *two = zn_tabdata_binary_read(path_.c_str(), 2, table_);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(record(two, 1)->table, table_);
    // 1e300 comes back exactly because the file holds the bits of the double and not its digits.
    EXPECT_EQ(record(two, 1)->y[0], 1e300);
    EXPECT_EQ(record(two, 1)->y[1], 0.25);
    zu_free(two, "test");
}

TEST_F(TabRawFile, Refusals) {
    // The padding after the magic may hold anything
    std::string padded = image_;
    // The magic fills bytes 0 to 3 of a record and the value count starts at byte 8, so bytes 4 to
    // 7 are padding that the reader must not judge.
    memset(&padded[4], 0x5a, 4);
    write_text(path_, padded);
    zn_tabdata *ok = zn_tabdata_binary_read(path_.c_str(), 2, table_);
    ASSERT_NE(ok, nullptr);
    zu_free(ok, "test");

    std::string wrong_count = image_;
    const uint64_t three = 3;
    // Byte 40 + 8 = 48 is the value count of the second record. The first record stays valid, so
    // the refusal shows that later records are checked too, and the message counts them from 0.
    memcpy(&wrong_count[ZN_TABDATA_SIZE(2) + 8], &three, 8);

    struct Case {
        const char *name;
        std::string bytes;
        size_t num;
        std::string log;
    };
    // Three records need 3 * 40 = 120 bytes and the file has 80. SIZE_MAX / 16 records of 40 bytes
    // exceed what size_t can hold, so that count has to be refused before the product is used as a
    // size.
    const Case cases[] = {
        {"more records than the file", image_, 3,
         "zn_tabdata_binary_read(" + path_ + ") expected 120 got 80\n"},
        {"a value count other than the table's", wrong_count, 2,
         "zn_tabdata_binary_read(" + path_ + ") record 1 holds 3 values, the table 2\n"},
        {"a size that overflows", image_, SIZE_MAX / 16,
         "zn_tabdata_binary_read(" + path_ + ") " + std::to_string(SIZE_MAX / 16) +
             " records of 2 values are too large\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write_text(path_, c.bytes);
        LogCapture log;
        EXPECT_EQ(zn_tabdata_binary_read(path_.c_str(), c.num, table_), nullptr);
        EXPECT_EQ(log.text(), c.log);
    }

    LogCapture log;
    const std::string missing = path_ + ".missing";
    EXPECT_EQ(zn_tabdata_binary_read(missing.c_str(), 1, table_), nullptr);
    EXPECT_EQ(log.text(), "zn_tabdata_binary_read open failed on \"" + missing + "\"\n");
}

TEST_F(TabRawFileDeathTest, WrongMagicIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string bad = image_;
    // Flips one bit in the magic of the second record. A wrong magic ends the process, unlike the
    // wrong value count above, which only returns null.
    bad[ZN_TABDATA_SIZE(2)] ^= 1;
    write_text(path_, bad);
    EXPECT_EXIT(zn_tabdata_binary_read(path_.c_str(), 2, table_), testing::ExitedWithCode(12),
                "s/b zn_tabdata\\(x53736d70\\)");
}

TEST(TabText, TclListAndPrinters) {
    zn_table *t = make_table({400, 500, 600});
    zn_tabdata *d = zn_tabdata_get_constval(0.0, t);
    d->y[0] = 1;
    d->y[1] = 2;

    zu_vls out = ZU_VLS_EMPTY;
    zu_vls_strcat(&out, "prefix ");
    zn_tabdata_to_tcl(&out, d);
    // The list is appended after the existing text. The x list holds only the sample starts, so
    // the end 600 is missing, and each element is followed by a space, the last one too.
    EXPECT_STREQ(zu_vls_cstr(&out), "prefix x {400 500 } y {1 2 } nx 2 ymin 1 ymax 2");
    zu_vls_free(&out);

    {
        LogCapture log;
        zn_pr_table("T", t);
        // Unlike the Tcl list, this printer shows the end of the axis as a further entry, here
        // number 2.
        EXPECT_EQ(log.text(), "T\n  0: 400\n  1: 500\n  2: 600\n");
    }
    {
        LogCapture log;
        zn_pr_tabdata("D", d);
        EXPECT_EQ(log.text(), "D: 1, 2, \n");
    }
    zn_tabdata_free(d);
    zn_table_free(t);
}
