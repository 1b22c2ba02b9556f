#pragma once
// Fixed-range histograms of 64-bit counters with a text bar-chart printer.

#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

// A histogram: hg_nbins regular bins of width hg_clumpsize from hg_min, plus one overflow counter.
struct zu_hist {
    uint32_t magic;        // 0x48697374 ("Hist") while in use, 0xFFFFFFFF once freed
    double hg_min;         // lower bound, a whole number
    double hg_max;         // upper bound, a whole number
    double hg_clumpsize;   // bin width, always greater than 0
    uint64_t hg_nsamples;  // samples tallied
    uint64_t hg_nbins;     // number of regular bins, 1 to 10000
    int64_t *hg_bins;      // hg_nbins + 1 counters; the last collects samples at or above hg_max
};
typedef struct zu_hist zu_hist;

// Initialises the record over min..max with nbins bins (0 means 1, at most 10000) and zero
// counters.
ZU_EXPORT void zu_hist_init(struct zu_hist *histp, size_t nbins, double min, double max);

// Tallies one sample spread over every bin from low to high; the overflow counter is not touched.
ZU_EXPORT void zu_hist_range(struct zu_hist *histp, double low, double high);

// Logs the histogram as a bar chart under the title.
ZU_EXPORT void zu_hist_pr(const struct zu_hist *histp, const char *title);

// Frees the counters (the record stays); null, never-initialised and freed records are left alone.
ZU_EXPORT void zu_hist_free(struct zu_hist *histp);

// Tallies one sample: bin 0 at or below hg_min, the overflow counter at or above hg_max.
static inline void zu_hist_tally(struct zu_hist *histp, double val) {
    histp->hg_nsamples++;
    // A NaN sample is counted as a sample but lands in no bin.
    if (isnan(val)) return;
    if (val <= histp->hg_min) {
        histp->hg_bins[0]++;
    } else if (val >= histp->hg_max) {
        histp->hg_bins[histp->hg_nbins]++;
    } else {
        // The bounds are rounded outward while the width comes from the unrounded ones, so the
        // index can pass the last regular bin: keep it there, inside the counters.
        double idx = trunc((val - histp->hg_min) / histp->hg_clumpsize);
        const double last = (double)(histp->hg_nbins - 1);
        if (idx > last) idx = last;
        if (idx < 0) idx = 0;
        histp->hg_bins[(uint64_t)idx]++;
    }
}

ZU_EXTERN_C_END
