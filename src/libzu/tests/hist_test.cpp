// Tests of the fixed-range histograms: set-up, tallies, ranges, the printout and release.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <zu/hist.h>
#include <zu/hook.h>
#include <zu/log.h>

#include <string>

#include "log_capture.h"

namespace {

// A histogram that is freed when the test ends.
struct ScopedHist {
    // Left public so that tests can pass it to the zu_hist functions and read its counters
    // directly.
    zu_hist h;
    ScopedHist(size_t nbins, double lo, double hi) {
        // Zeroing leaves magic at 0, the inactive state, before init makes the record active.
        memset(&h, 0, sizeof(h));
        zu_hist_init(&h, nbins, lo, hi);
    }
    // Runs also when a failed ASSERT leaves the test early.
    ~ScopedHist() { zu_hist_free(&h); }
};

TEST(HistInit, BoundsAndBinCounts) {
    struct Case {
        const char *name;
        size_t nbins;
        double lo, hi;
        double min, max, clump;
        uint64_t bins;
    };
    // The width comes from the bounds as given, before rounding: 0.5..10.5 over 10 bins is 1.0,
    // although the stored range becomes 0..11. An empty or reversed range is widened to one unit
    // above its low bound, so 3..3 over 4 bins has a width of 0.25.
    const Case cases[] = {
        {"rounded outward", 10, 0.5, 10.5, 0, 11, 1.0, 10},
        {"zero bins is one", 0, 0, 10, 0, 10, 10.0, 1},
        {"bin count capped", 20000, 0, 20000, 0, 20000, 2.0, 10000},
        {"empty range widened", 4, 3, 3, 3, 4, 0.25, 4},
        {"reversed range widened", 1, 5, 2, 5, 6, 1.0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedHist s(c.nbins, c.lo, c.hi);
        EXPECT_EQ(s.h.magic, 0x48697374u);
        EXPECT_EQ(s.h.hg_min, c.min);
        EXPECT_EQ(s.h.hg_max, c.max);
        EXPECT_DOUBLE_EQ(s.h.hg_clumpsize, c.clump);
        EXPECT_EQ(s.h.hg_nbins, c.bins);
        EXPECT_EQ(s.h.hg_nsamples, 0u);
        // The loop includes index c.bins because an overflow counter follows the ordinary bins.
        for (uint64_t i = 0; i <= c.bins; i++) EXPECT_EQ(s.h.hg_bins[i], 0);
    }
}

TEST(HistTally, BinsOverflowAndOddValues) {
    struct Case {
        const char *name;
        double value;
        int counter;  // -1: no counter
    };
    // Ten bins use counters 0 to 9 and counter 10 takes values at or above the maximum. Values
    // below the minimum go to bin 0, so -3 lands with 0.
    const Case cases[] = {
        {"at max goes to overflow", 10, 10},
        {"above max", 1e9, 10},
        {"at min", 0, 0},
        {"below min", -3, 0},
        {"last bin", 9.99, 9},
        {"middle", 4.5, 4},
        {"nan lands nowhere", NAN, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedHist s(10, 0, 10);
        zu_hist_tally(&s.h, c.value);
        // The sample count rises even for NaN, which reaches no counter, so the counters may add
        // up to less than hg_nsamples.
        EXPECT_EQ(s.h.hg_nsamples, 1u);
        for (int i = 0; i <= 10; i++) EXPECT_EQ(s.h.hg_bins[i], i == c.counter ? 1 : 0) << i;
    }
}

TEST(HistTally, IndexStaysInsideCountersWithFractionalBounds) {
    // Bounds 0.5..1.5 become 0..2 while the width stays 0.1: 1.9 would be index 19 of 10 bins.
    ScopedHist s(10, 0.5, 1.5);
    // The case depends on 1.9 lying below the rounded maximum; otherwise it would count as
    // overflow.
    ASSERT_EQ(s.h.hg_max, 2.0);
    zu_hist_tally(&s.h, 1.9);
    zu_hist_tally(&s.h, 1.999999);
    // Both values are in range, so their index is held at the last bin, 9, and does not spill into
    // the overflow counter.
    EXPECT_EQ(s.h.hg_bins[9], 2);
    EXPECT_EQ(s.h.hg_bins[10], 0);
    EXPECT_EQ(s.h.hg_nsamples, 2u);
}

TEST(HistRange, SpreadsOneSampleOverBins) {
    struct Case {
        const char *name;
        double low, high;
        int first, last;  // bins expected at 1; first > last: none
    };
    // Both end bins are included: 2.5 to 4.2 marks bins 2, 3 and 4. A range that is reversed or
    // wholly above the maximum marks none, yet still counts as a sample.
    const Case cases[] = {
        {"inside", 2.5, 4.2, 2, 4},        {"wider than the range", -5, 100, 0, 9},
        {"above the range", 50, 60, 1, 0}, {"high below low", 6, 3, 1, 0},
        {"single bin", 7.1, 7.9, 7, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedHist s(10, 0, 10);
        zu_hist_range(&s.h, c.low, c.high);
        EXPECT_EQ(s.h.hg_nsamples, 1u);
        for (int i = 0; i < 10; i++)
            EXPECT_EQ(s.h.hg_bins[i], (i >= c.first && i <= c.last) ? 1 : 0) << i;
        EXPECT_EQ(s.h.hg_bins[10], 0) << "the overflow counter is never touched";
    }
}

// Percentages and bars are relative to the highest count, not to the total: 1 against 4 prints 25
// and 12 marks, half of 25 rounded down. Empty bins between the first and last used ones still get
// a row.
TEST(HistPr, BarChartRowsFromFirstToLastBin) {
    ScopedHist s(10, 0, 10);
    for (int k = 0; k < 4; k++) zu_hist_tally(&s.h, 2.5);
    zu_hist_tally(&s.h, 5.5);
    LogCapture log;
    zu_hist_pr(&s.h, "cells");
    const std::string expected =
        "\nHistogram of cells\nmin=0, max=10, nbins=10, clumpsize=1\n5 samples collected, "
        "highest count was 4\n\n Value      Count Rel%|  Bar Graph\n"
        "       2        4 100 |" +
        std::string(50, '#') +
        "\n"
        "       3        0   0 |\n"
        "       4        0   0 |\n"
        "       5        1  25 |" +
        std::string(12, '#') + "\n";
    EXPECT_EQ(log.text(), expected);
}

// With no samples the highest count is still reported as 1, and no rows follow the heading.
TEST(HistPr, EmptyHistogramPrintsHeaderOnly) {
    ScopedHist s(4, 0, 8);
    LogCapture log;
    zu_hist_pr(&s.h, "none");
    EXPECT_EQ(log.text(),
              "\nHistogram of none\nmin=0, max=8, nbins=4, clumpsize=2\n0 samples collected, "
              "highest count was 1\n\n Value      Count Rel%|  Bar Graph\n");
}

// One against 200 is half a percent, printed as 0, and a quarter of a mark on the 50-mark scale; a
// non-empty bin still shows one mark.
TEST(HistPr, SmallShareGetsOneMark) {
    ScopedHist s(2, 0, 2);
    for (int k = 0; k < 200; k++) zu_hist_tally(&s.h, 0.5);
    zu_hist_tally(&s.h, 1.5);
    LogCapture log;
    zu_hist_pr(&s.h, "t");
    EXPECT_NE(log.text().find("       1        1   0 |#\n"), std::string::npos) << log.text();
}

// Free acts on the magic value: zero is left alone, an active record is released and marked
// 0xFFFFFFFF, and that mark makes a second free harmless. Null is accepted too.
TEST(HistFree, InactiveFreedAndActiveRecords) {
    zu_hist zeroed;
    memset(&zeroed, 0, sizeof(zeroed));
    zu_hist_free(&zeroed);
    EXPECT_EQ(zeroed.magic, 0u);
    zu_hist_free(nullptr);

    zu_hist h;
    memset(&h, 0, sizeof(h));
    zu_hist_init(&h, 3, 0, 3);
    zu_hist_free(&h);
    EXPECT_EQ(h.magic, 0xFFFFFFFFu);
    EXPECT_EQ(h.hg_bins, nullptr);
    EXPECT_EQ(h.hg_nbins, 0u);
    zu_hist_free(&h);  // a second free does nothing
    EXPECT_EQ(h.magic, 0xFFFFFFFFu);

    zu_hist_init(&h, 2, 0, 2);  // a freed record may be used again
    zu_hist_tally(&h, 1.5);
    EXPECT_EQ(h.hg_bins[1], 1);
    zu_hist_free(&h);
}

TEST(HistDeathTest, BadRecordsAreFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    zu_hist h;
    memset(&h, 0, sizeof(h));
    // A zeroed record may be freed, but adding a range to it or printing it ends the process with
    // status 12.
    EXPECT_EXIT(zu_hist_range(&h, 1, 2), testing::ExitedWithCode(12), "zu_hist");
    EXPECT_EXIT(zu_hist_pr(&h, "x"), testing::ExitedWithCode(12), "zu_hist");
    // This value is none of the inactive, active or freed marks, so even free refuses the record.
    h.magic = 0x12345678u;
    EXPECT_EXIT(zu_hist_free(&h), testing::ExitedWithCode(12), "zu_hist");
}

}  // namespace
