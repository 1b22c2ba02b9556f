// Tests of spectral tables and value sets: construction, checks, arithmetic, sums, lookup,
// resampling, table editing and band filters.
#include <gtest/gtest.h>
#include <math.h>
#include <zn/zn.h>
#include <zu/malloc.h>

#include <functional>
#include <string>
#include <vector>

#include "zn_test_util.h"

namespace {

// x holds the sample starts and then the end, so it needs at least two entries: {1, 2} is a table
// of one sample.
zn_table *make_table(const std::vector<double> &x) {
    // Build through the uniform constructor, then set the axis by hand
    zn_table *t = zn_table_make_uniform(x.size() - 1, 0.0, 1.0);
    // Writing the axis directly skips the constructor's checks, which is how the death tests get
    // tables with repeated, descending or NaN entries.
    for (size_t i = 0; i < x.size(); i++) t->x[i] = x[i];
    return t;
}

// y may be shorter than the table, in which case the remaining values stay 0, but it must not be
// longer, because the loop writes without checking ny.
zn_tabdata *make_data(const zn_table *t, const std::vector<double> &y) {
    zn_tabdata *d = zn_tabdata_get_constval(0.0, t);
    for (size_t i = 0; i < y.size(); i++) d->y[i] = y[i];
    return d;
}

// Returns nx + 1 entries, the starts and the closing end, whereas values() returns one entry per
// sample.
std::vector<double> axis(const zn_table *t) {
    return std::vector<double>(t->x, t->x + t->nx + 1);
}

std::vector<double> values(const zn_tabdata *d) {
    return std::vector<double>(d->y, d->y + d->ny);
}

// The table T (400 .. 800 in steps of 100) and the value set D = 1, 2, 3, 4 on it.
class TabSpectrum : public testing::Test {
  protected:
    void SetUp() override {
        table_ = zn_table_make_uniform(4, 400.0, 800.0);
        data_ = make_data(table_, {1, 2, 3, 4});
    }
    // The value set points at the table, so it goes first. Tests may change either record but must
    // not free them.
    void TearDown() override {
        zn_tabdata_free(data_);
        zn_table_free(table_);
    }
    zn_table *table_ = nullptr;
    zn_tabdata *data_ = nullptr;
};

using TabSpectrumDeathTest = TabSpectrum;

}  // namespace

TEST(TabTable, MakeUniform) {
    zn_table *t = zn_table_make_uniform(4, 400.0, 800.0);
    EXPECT_EQ(t->magic, ZN_TABLE_MAGIC);
    EXPECT_EQ(axis(t), (std::vector<double>{400, 500, 600, 700, 800}));
    // The check returns nothing and ends the process on a bad table, so coming back from it is the
    // assertion.
    zn_ck_table(t);
    zn_table_free(t);

    // The inner starts are a running sum and the end is exact
    t = zn_table_make_uniform(3, 0.0, 1.0);
    const double delta = 1.0 / 3.0;
    // These comparisons are exact on purpose: the second start must be the rounded sum delta +
    // delta, and the end must be the given 1.0 and not a third addition, which could differ in the
    // last bit.
    EXPECT_EQ(t->x[1], delta);
    EXPECT_EQ(t->x[2], delta + delta);
    EXPECT_EQ(t->x[3], 1.0);
    zn_table_free(t);
}

TEST(TabTable, ScaleAndCheck) {
    zn_table *t = zn_table_make_uniform(4, 400.0, 800.0);
    zn_table_scale(t, 2.0);
    EXPECT_EQ(axis(t), (std::vector<double>{800, 1000, 1200, 1400, 1600}));
    zn_ck_table(t);
    // A negative factor reverses the order of the axis. The result would no longer pass
    // zn_ck_table, so only its first entry, -1 * 800, is looked at.
    zn_table_scale(t, -1.0);
    EXPECT_EQ(t->x[0], -800.0);
    zn_table_free(t);
}

// Googletest runs suites whose names end in DeathTest before the others, so the suffix has a
// function and should be kept when renaming.
TEST(TabTableDeathTest, FatalConstructionAndChecks) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(zn_table_make_uniform(3, 1.0, 1.0), testing::ExitedWithCode(12),
                "zn_table_make_uniform\\(\\) first >= last");
    // A sample count of 0 is caught with a different message from the range check above, so the
    // two cases cannot stand in for each other.
    EXPECT_EXIT(zn_table_make_uniform(0, 1.0, 2.0), testing::ExitedWithCode(12),
                "RT_GET_TABLE\\(\\) _nx < 1");

    struct Case {
        const char *name;
        std::vector<double> x;
        const char *message;
    };
    const double nan = std::nan("");
    // "one sample" is in order and still refused, though zn_table_make_uniform builds such tables
    // and resampling accepts them. Comparisons with NaN are false, so the order check has to
    // demand that each start is less than the next; looking for one that is greater or equal would
    // let NaN through.
    const Case cases[] = {
        {"one sample", {1, 2}, "less than 2 wavelengths"},
        {"repeated start", {1, 2, 2}, "wavelengths not in strictly ascending order"},
        {"descending", {3, 2, 1}, "wavelengths not in strictly ascending order"},
        {"not a number", {1, nan, 3}, "wavelengths not in strictly ascending order"},
        {"descending after scale by -1", {-400, -500, -600}, "not in strictly ascending order"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zn_table *t = make_table(c.x);
        EXPECT_EXIT(zn_ck_table(t), testing::ExitedWithCode(12), c.message);
        zn_table_free(t);
    }
    // The block carries the magic of the other record type, so the message can name both the
    // wanted and the found type. It is aligned and larger than the magic, as a real record would
    // be.
    alignas(8) uint32_t bogus[8] = {ZN_TABDATA_MAGIC};
    EXPECT_EXIT(zn_ck_table((const zn_table *)bogus), testing::ExitedWithCode(12),
                "s/b zn_table\\(x53706374\\), was zn_tabdata");
}

TEST(TabData, ConstructionAndCopies) {
    zn_table *t = zn_table_make_uniform(4, 400.0, 800.0);

    zn_tabdata *c = zn_tabdata_get_constval(0.25, t);
    EXPECT_EQ(c->magic, ZN_TABDATA_MAGIC);
    EXPECT_EQ(c->table, t);
    EXPECT_EQ(values(c), (std::vector<double>(4, 0.25)));
    zn_tabdata_constval(c, -2.0);
    EXPECT_EQ(values(c), (std::vector<double>(4, -2.0)));

    zn_tabdata *d = make_data(t, {1, 2, 3, 4});
    zn_tabdata *dup = zn_tabdata_dup(d);
    EXPECT_NE(dup, d);
    // The copy shares the table pointer with the original; only the record and its values are new.
    // The table must therefore outlive both.
    EXPECT_EQ(dup->table, t);
    EXPECT_EQ(values(dup), values(d));
    zn_tabdata_copy(c, d);
    EXPECT_EQ(values(c), values(d));

    // The array is one block of records laid back to back, each with its own header
    zn_tabdata *arr = zn_tabdata_malloc_array(t, 3);
    for (size_t k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        // Each record takes 24 + 8 * 4 = 56 bytes, so the three start at bytes 0, 56 and 112. The
        // step is in bytes because the struct type does not include the values.
        auto *rec = (zn_tabdata *)((unsigned char *)arr + k * ZN_TABDATA_SIZE(4));
        EXPECT_EQ(rec->magic, ZN_TABDATA_MAGIC);
        EXPECT_EQ(rec->ny, 4u);
        EXPECT_EQ(rec->table, t);
        EXPECT_EQ(values(rec), (std::vector<double>(4, 0.0)));
    }
    EXPECT_EQ(ZN_TABDATA_SIZE(4), 24u + 8u * 4u);
    // All three records share one allocation, so it is released once as a plain block.
    zu_free(arr, "test");

    zn_tabdata_free(dup);
    zn_tabdata_free(d);
    zn_tabdata_free(c);
    zn_table_free(t);
}

TEST(TabData, FromArray) {
    // The list alternates x and value and ends at the first x that is not positive. Nothing gives
    // the end of the last sample, so it becomes the last x plus 1, here 390 + 1 = 391.
    const double pairs[] = {380, 0.5, 390, 0.75, -1, 0};
    zn_tabdata *d = zn_tabdata_from_array(pairs);
    EXPECT_EQ(d->table->nx, 2u);
    EXPECT_EQ(axis(d->table), (std::vector<double>{380, 390, 391}));
    EXPECT_EQ(values(d), (std::vector<double>{0.5, 0.75}));
    // The call builds a table along with the values, and the caller has to free both. The pointer
    // is saved first, since it is stored in the record about to be freed.
    const zn_table *t = d->table;
    zn_tabdata_free(d);
    zn_table_free(const_cast<zn_table *>(t));

    // Zero and NaN end the list as a negative x does
    const double zero_end[] = {1, 10, 2, 20, 3, 30, 0, 99};
    const double nan_end[] = {5, 1, std::nan(""), 2};
    struct Case {
        const char *name;
        const double *pairs;
        size_t nx;
    };
    const Case cases[] = {{"zero ends", zero_end, 3}, {"NaN ends", nan_end, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zn_tabdata *got = zn_tabdata_from_array(c.pairs);
        EXPECT_EQ(got->ny, c.nx);
        // The index 2 * (nx - 1) finds the x of the last accepted pair. For zero_end that is
        // pairs[4] = 3, so the end is 4; for nan_end it is pairs[0] = 5, so the end is 6.
        EXPECT_EQ(got->table->x[c.nx], c.pairs[2 * (c.nx - 1)] + 1.0);
        const zn_table *gt = got->table;
        zn_tabdata_free(got);
        zn_table_free(const_cast<zn_table *>(gt));
    }
}

TEST(TabDataDeathTest, FromArrayWithoutPairs) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // With the terminator in first place no pairs are left, and the request for a table of 0
    // samples fails with the same message as in the uniform constructor.
    const double pairs[] = {-1, 0};
    EXPECT_EXIT(zn_tabdata_from_array(pairs), testing::ExitedWithCode(12),
                "RT_GET_TABLE\\(\\) _nx < 1");
}

TEST(TabData, Arithmetic) {
    zn_table *t = zn_table_make_uniform(3, 1.0, 4.0);
    zn_tabdata *a = make_data(t, {1, 2, 3});
    zn_tabdata *b = make_data(t, {4, 5, 6});
    zn_tabdata *c = make_data(t, {-1, 0.5, 2});
    zn_tabdata *out = make_data(t, {10, 20, 30});

    using Op = std::function<void()>;
    struct Case {
        const char *name;
        Op op;
        std::vector<double> want;
    };
    // The scale factors belong to the record that follows them. For the first sample join2 is 1 +
    // 2 * 4 + 4 * (-1) = 5 and blend3 is 1 * 1 + 1 * 4 - 2 * (-1) = 7. The incr calls add to what
    // out already holds: 10 + 1 * 4 * (-1) * 0.5 = 8. In join1 and join2 the first input has no
    // factor.
    const Case cases[] = {
        {"add", [&] { zn_tabdata_add(out, a, b); }, {5, 7, 9}},
        {"mul", [&] { zn_tabdata_mul(out, a, b); }, {4, 10, 18}},
        {"mul3", [&] { zn_tabdata_mul3(out, a, b, c); }, {-4, 5, 36}},
        {"incr_mul3_scale", [&] { zn_tabdata_incr_mul3_scale(out, a, b, c, 0.5); }, {8, 22.5, 48}},
        {"incr_mul2_scale", [&] { zn_tabdata_incr_mul2_scale(out, a, b, 0.5); }, {12, 25, 39}},
        {"scale", [&] { zn_tabdata_scale(out, a, -3.0); }, {-3, -6, -9}},
        {"join1", [&] { zn_tabdata_join1(out, a, 2.0, b); }, {9, 12, 15}},
        {"join2", [&] { zn_tabdata_join2(out, a, 2.0, b, 4.0, c); }, {5, 14, 23}},
        {"blend2", [&] { zn_tabdata_blend2(out, 0.5, a, -1.0, b); }, {-3.5, -4, -4.5}},
        {"blend3", [&] { zn_tabdata_blend3(out, 1.0, a, 1.0, b, -2.0, c); }, {7, 6, 5}},
        // out may be one of the inputs
        {"add in place", [&] { zn_tabdata_add(out, out, b); }, {14, 25, 36}},
        {"scale in place", [&] { zn_tabdata_scale(out, out, 2.0); }, {20, 40, 60}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // The reset has to come before each operation: the incr and in-place cases read out, and
        // the previous case has overwritten it.
        out->y[0] = 10;
        out->y[1] = 20;
        out->y[2] = 30;
        k.op();
        // Exact comparison is fine here, because the inputs, factors and results are small
        // multiples of 0.5, which a double represents without rounding.
        EXPECT_EQ(values(out), k.want);
    }

    // The one-value example: out 1, in1 2, in2 3, scale 0.5 leaves out 4
    zn_table *one = zn_table_make_uniform(1, 0.0, 1.0);
    zn_tabdata *o = make_data(one, {1});
    zn_tabdata *i1 = make_data(one, {2});
    zn_tabdata *i2 = make_data(one, {3});
    zn_tabdata_incr_mul2_scale(o, i1, i2, 0.5);
    EXPECT_EQ(o->y[0], 4.0);
    for (zn_tabdata *d : {o, i1, i2, a, b, c, out}) zn_tabdata_free(d);
    zn_table_free(one);
    zn_table_free(t);
}

TEST(TabDataDeathTest, MismatchedRecords) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    zn_table *t = zn_table_make_uniform(3, 1.0, 4.0);
    // This table has the same numbers as t and is still a different one: records belong together
    // only if they point at the same table object, not if the axes are equal.
    zn_table *other = zn_table_make_uniform(3, 1.0, 4.0);
    zn_tabdata *a = zn_tabdata_get_constval(1.0, t);
    zn_tabdata *b = zn_tabdata_get_constval(2.0, t);
    zn_tabdata *elsewhere = zn_tabdata_get_constval(2.0, other);
    zn_tabdata *shorter = zn_tabdata_get_constval(2.0, t);
    // Changed by hand after construction, so the record still shares table t and fails on its
    // length alone. The memory keeps room for 3 values.
    shorter->ny = 2;

    // The odd record takes a different place in each call: the last input for add and mul3, the
    // output for blend2 and copy. This shows that the output is checked as well as the inputs.
    EXPECT_EXIT(zn_tabdata_add(a, a, elsewhere), testing::ExitedWithCode(12),
                "zn_tabdata_add\\(\\): samples drawn from different tables");
    EXPECT_EXIT(zn_tabdata_mul3(a, a, b, elsewhere), testing::ExitedWithCode(12),
                "zn_tabdata_mul3\\(\\): samples drawn from different tables");
    EXPECT_EXIT(zn_tabdata_blend2(elsewhere, 1.0, a, 1.0, b), testing::ExitedWithCode(12),
                "zn_tabdata_blend2\\(\\): samples drawn from different tables");
    EXPECT_EXIT(zn_tabdata_copy(shorter, a), testing::ExitedWithCode(12),
                "zn_tabdata_copy\\(\\): different tabdata lengths\\?");
    EXPECT_EXIT(zn_tabdata_incr_mul2_scale(a, b, shorter, 1.0), testing::ExitedWithCode(12),
                "zn_tabdata_incr_mul2_scale\\(\\): different tabdata lengths\\?");
    EXPECT_EXIT(zn_tabdata_join2(a, a, 1.0, b, 1.0, nullptr), testing::ExitedWithCode(12),
                "ERROR: NULL zn_tabdata pointer");

    for (zn_tabdata *d : {a, b, elsewhere, shorter}) zn_tabdata_free(d);
    zn_table_free(other);
    zn_table_free(t);
}

TEST(TabData, Sums) {
    zn_table *t = zn_table_make_uniform(4, 400.0, 800.0);
    zn_tabdata *ones = zn_tabdata_get_constval(1.0, t);
    // area1 is the plain sum of the values, and area2 weights each value with the width of its
    // sample: 4 * 1 against 4 * 1 * 100.
    EXPECT_EQ(zn_tabdata_area1(ones), 4.0);
    EXPECT_EQ(zn_tabdata_area2(ones), 400.0);
    zn_tabdata *d = make_data(t, {1, 2, 3, 4});
    // 1 + 4 + 9 + 16 = 30 without widths; the next line weights (1 + 2 + 3 + 4) by 100.
    EXPECT_EQ(zn_tabdata_mul_area1(d, d), 30.0);
    EXPECT_EQ(zn_tabdata_mul_area2(d, ones), 1000.0);
    zn_tabdata_free(d);
    zn_tabdata_free(ones);
    zn_table_free(t);

    // The step-curve sums run from the last sample down: here that keeps the first sample's 1,
    // which the forward sum loses to rounding.
    zn_table *unit = make_table({0, 1, 2, 3});
    zn_tabdata *big = make_data(unit, {1, 1e16, -1e16});
    zn_tabdata *one = zn_tabdata_get_constval(1.0, unit);
    // Near 1e16 doubles are 2 apart, so 1 + 1e16 rounds back to 1e16 and adding -1e16 leaves 0.
    // From the top down, -1e16 + 1e16 is 0 first and the 1 survives. The samples are all 1 wide,
    // so the order is the only difference.
    EXPECT_EQ(zn_tabdata_area1(big), 0.0);
    EXPECT_EQ(zn_tabdata_area2(big), 1.0);
    EXPECT_EQ(zn_tabdata_mul_area1(big, one), 0.0);
    EXPECT_EQ(zn_tabdata_mul_area2(big, one), 1.0);
    zn_tabdata_free(one);
    zn_tabdata_free(big);
    zn_table_free(unit);
}

TEST(TabData, TraceLinesFollowTheDebugBit) {
    zn_table *t = zn_table_make_uniform(2, 1.0, 3.0);
    zn_tabdata *d = zn_tabdata_get_constval(1.0, t);
    {
        LogCapture log;
        zn_tabdata_add(d, d, d);
        // Each add doubles d in place: the values go from 1 to 2, giving the sum 4 here, and then
        // to 4, which gives the 8 expected in the traced part.
        EXPECT_EQ(zn_tabdata_area1(d), 4.0);
        EXPECT_EQ(log.text(), "");
    }
    // zu_debug is global, so its old value is kept and put back below; otherwise later tests would
    // find trace lines in their captured logs.
    const int saved = zu_debug;
    zu_debug |= ZU_DEBUG_TABDATA;
    {
        LogCapture log;
        zn_tabdata_add(d, d, d);
        zn_tabdata_area1(d);
        char want[160];
        // The trace line for zn_tabdata_area1 carries the name zn_tabdata_area, without the 1.
        snprintf(want, sizeof want, "zn_tabdata_add(%p, %p, %p)\nzn_tabdata_area(%p) = 8\n",
                 (void *)d, (void *)d, (void *)d, (void *)d);
        EXPECT_EQ(log.text(), want);
    }
    zu_debug = saved;
    zn_tabdata_free(d);
    zn_table_free(t);
}

TEST_F(TabSpectrum, LinearInterpolation) {
    struct Case {
        const char *name;
        double x, want;
    };
    // A value belongs to the start of its sample, and points between two starts are interpolated:
    // 450 gives 1 + 0.5 * (2 - 1) = 1.5. The last sample has no next start, so it keeps 4 up to
    // and including the end 800. Outside the axis the result is 0.
    const Case cases[] = {
        {"inside the first bin", 450, 1.5},
        {"first start", 400, 1},
        {"a start", 600, 3},
        {"second-to-last bin interpolates", 650, 3.5},
        {"last start", 700, 4},
        {"last bin holds", 750, 4},
        {"end of the table", 800, 4},
        {"below the table", 399, 0},
        {"above the table", 801, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(zn_table_lin_interp(data_, c.x), c.want);
    }

    // Two samples: the first bin interpolates, the second holds
    zn_table *two = make_table({0, 1, 2});
    zn_tabdata *d = make_data(two, {1, 3});
    // Halfway through the first sample: 1 + 0.5 * (3 - 1) = 2.
    EXPECT_DOUBLE_EQ(zn_table_lin_interp(d, 0.5), 2.0);
    EXPECT_DOUBLE_EQ(zn_table_lin_interp(d, 1.5), 3.0);
    EXPECT_DOUBLE_EQ(zn_table_lin_interp(d, 2.0), 3.0);
    zn_tabdata_free(d);
    zn_table_free(two);
}

TEST_F(TabSpectrum, Resample) {
    struct Case {
        const char *name;
        std::vector<double> x;
        std::vector<double> max, avg;
    };
    // The maximum is taken over the interpolated values at both ends of a new bin and the old
    // starts inside it; the average is the area under the same curve divided by the width. For 450
    // to 650 that is 500 / 200 = 2.5. An end outside the table counts as 0, so 750 to 850 averages
    // (4 + 0) / 2 = 2. A new bin with both ends outside gives 0, even when it spans the whole
    // table.
    const Case cases[] = {
        // max(1.5, 3.5, y[1], y[2]); the average integrates 450-500-600-650
        {"across three bins", {450, 650}, {3.5}, {(87.5 + 250 + 162.5) / 200}},
        {"whole bins", {400, 600}, {3}, {2}},
        {"inside one bin", {410, 420}, {1.2}, {1.15}},
        {"below the table", {300, 350}, {0}, {0}},
        {"around the table", {350, 900}, {0}, {0}},
        {"ends above the table", {750, 850}, {4}, {2}},
        {"starts below the table", {350, 450}, {1.5}, {0.75}},
        {"two new bins", {400, 500, 800}, {2, 4}, {1.5, 1000.0 / 300.0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zn_table *nt = make_table(c.x);
        zn_tabdata *mx = zn_tabdata_resample_max(nt, data_);
        zn_tabdata *av = zn_tabdata_resample_avg(nt, data_);
        EXPECT_EQ(mx->table, nt);
        // Must hold before the loop indexes y by the number of expected values.
        ASSERT_EQ(mx->ny, c.max.size());
        for (size_t i = 0; i < c.max.size(); i++) {
            EXPECT_DOUBLE_EQ(mx->y[i], c.max[i]) << "max " << i;
            EXPECT_DOUBLE_EQ(av->y[i], c.avg[i]) << "avg " << i;
        }
        zn_tabdata_free(av);
        zn_tabdata_free(mx);
        zn_table_free(nt);
    }

    // Resampling onto its own table notes it and still computes
    LogCapture log;
    // Averaging onto the same table does not return the input: the first value becomes the mean of
    // 1 and 2 over its sample, while the last stays 4 because the curve is flat there.
    zn_tabdata *same = zn_tabdata_resample_avg(table_, data_);
    EXPECT_EQ(log.text(),
              "zn_tabdata_resample_avg() NOTICE old and new zn_table structs are the same\n");
    EXPECT_DOUBLE_EQ(same->y[0], 1.5);
    EXPECT_DOUBLE_EQ(same->y[3], 4.0);
    zn_tabdata_free(same);
}

TEST_F(TabSpectrum, FrequencyShift) {
    zn_tabdata *out = zn_tabdata_get_constval(0.0, table_);
    // Each output value is the input looked up at its own start plus the offset: 400 + 50 gives
    // 1.5 and 700 + 50 falls into the flat last sample. With -50 the first lookup is at 350, below
    // the table, and gives 0.
    zn_tabdata_freq_shift(out, data_, 50.0);
    EXPECT_EQ(values(out), (std::vector<double>{1.5, 2.5, 3.5, 4}));
    zn_tabdata_freq_shift(out, data_, -50.0);
    EXPECT_EQ(values(out), (std::vector<double>{0, 1.5, 2.5, 3.5}));
    zn_tabdata_free(out);
}

TEST_F(TabSpectrum, IntervalCount) {
    struct Case {
        const char *name;
        double low, hi;
        size_t want;
    };
    // Both limits are inclusive, so 500 to 600 counts two starts. In the whole-table case 400, 500
    // and 600 are counted and 700 is not, although it lies within the limits.
    const Case cases[] = {
        {"whole table, last start not examined", 400, 800, 3},
        {"inner", 450, 650, 2},
        {"inclusive ends", 500, 600, 2},
        {"empty", 410, 490, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zn_table_interval_num_samples(table_, c.low, c.hi), c.want);
    }
}

TEST_F(TabSpectrum, DeleteAndMerge) {
    // Both indexes are included, so the starts 500 and 600 go and the sample at 400 now reaches to
    // 700. The table is changed in place and data_ no longer fits it; the rest of the test
    // therefore builds its own tables.
    zn_table_delete_sample_pnts(table_, 1, 2);
    EXPECT_EQ(table_->nx, 2u);
    EXPECT_EQ(axis(table_), (std::vector<double>{400, 700, 800}));

    zn_table *a = make_table({1, 2, 3});
    zn_table *b = make_table({2, 2.5, 4});
    // The result is a new table with the entries of both in ascending order. The shared start 2 is
    // kept once, which leaves five entries and so 4 samples; a and b stay as they were and are
    // freed separately.
    zn_table *m = zn_table_merge2(a, b);
    EXPECT_EQ(m->nx, 4u);
    EXPECT_EQ(axis(m), (std::vector<double>{1, 2, 2.5, 3, 4}));
    zn_ck_table(m);
    zn_table_free(m);
    // Disjoint tables are appended whole
    zn_table *c = make_table({5, 6});
    m = zn_table_merge2(b, c);
    // The gap between the end 4 and the start 5 becomes a sample of its own.
    EXPECT_EQ(axis(m), (std::vector<double>{2, 2.5, 4, 5, 6}));
    zn_table_free(m);
    zn_table_free(c);
    zn_table_free(b);
    zn_table_free(a);
}

TEST_F(TabSpectrumDeathTest, DeleteFaultsAreFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char *name;
        size_t i, j;
        const char *message;
    };
    // The table has 4 samples, so valid indexes are 0 to 3. From 2 to 1 is 1 - 2 + 1 = 0 samples,
    // nothing to delete. From 3 to 0 would be -2, which as size_t is a huge count and falls under
    // the same message as deleting all four. Index 4 is refused as out of range even with j = 0,
    // so the range is checked before the count.
    const Case cases[] = {
        {"reversed by one", 2, 1, "nothing to delete"},
        {"everything", 0, 3, "you can't kill 'em all!"},
        {"reversed by more", 3, 0, "you can't kill 'em all!"},
        {"index past the table", 4, 0, "index out of range"},
        {"end past the table", 0, 4, "index out of range"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(zn_table_delete_sample_pnts(table_, c.i, c.j), testing::ExitedWithCode(12),
                    c.message);
    }
}

TEST_F(TabSpectrum, BandFilter) {
    struct Case {
        const char *name;
        double lower, upper;
        std::vector<double> want;  // empty: refused
        const char *log;
    };
    // A value is the share of its sample that the band covers. For 450 to 650 the samples at 400
    // and 600 are half covered, giving 0.5, and the one at 500 fully. For 420 to 480 the share is
    // 60 / 100 = 0.6. A band that only overhangs the table gets a warning and a filter; one that
    // lies wholly outside or is reversed gets an error and null.
    const Case cases[] = {
        {"two half bins", 450, 650, {0.5, 1, 0.5, 0}, ""},
        {"starts below the table",
         350,
         650,
         {1, 1, 0.5, 0},
         "zn_tabdata_mk_linear_filter() warning, lower_wavelen 350 < lowest sampled wavelen 400\n"},
        {"inside one bin", 420, 480, {0.6, 0, 0, 0}, ""},
        {"starts above the table",
         900,
         950,
         {},
         "zn_tabdata_mk_linear_filter() ERROR, lower_wavelen 900 > highest sampled wavelen 800\n"},
        {"ends below the table",
         100,
         300,
         {},
         "zn_tabdata_mk_linear_filter() warning, lower_wavelen 100 < lowest sampled wavelen 400\n"
         "zn_tabdata_mk_linear_filter() ERROR, upper_wavelen 300 < lowest sampled wavelen 400\n"},
        {"covers the table",
         350,
         900,
         {1, 1, 1, 1},
         "zn_tabdata_mk_linear_filter() warning, upper_wavelen 900 > highest sampled wavelen 800\n"
         "zn_tabdata_mk_linear_filter() warning, lower_wavelen 350 < lowest sampled wavelen 400\n"
         "zn_tabdata_mk_linear_filter() warning, upper_wavelen 900 > highest sampled wavelen "
         "800\n"},
        // One bin reaching past the table takes the whole bin
        {"last bin past the end",
         750,
         900,
         {0, 0, 0, 1},
         "zn_tabdata_mk_linear_filter() warning, upper_wavelen 900 > highest sampled wavelen "
         "800\n"},
        {"reversed in one bin",
         480,
         420,
         {},
         "zn_tabdata_mk_linear_filter() ERROR, upper_wavelen 420 < lower_wavelen 480\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        zn_tabdata *f = zn_tabdata_mk_linear_filter(table_, c.lower, c.upper);
        // The whole log is compared, so a missing, extra or repeated message fails the case. For
        // the band that covers the table, the warning about the upper limit is expected twice.
        EXPECT_EQ(log.text(), c.log);
        // An empty list stands for a refusal; there is no filter to compare or free, so the loop
        // moves on.
        if (c.want.empty()) {
            EXPECT_EQ(f, nullptr);
            continue;
        }
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->ny, c.want.size());
        for (size_t i = 0; i < c.want.size(); i++) EXPECT_DOUBLE_EQ(f->y[i], c.want[i]) << i;
        zn_tabdata_free(f);
    }
}
