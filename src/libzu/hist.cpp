// Fixed-range histograms: set-up, range tallies, the bar-chart printout and release.

#include <math.h>
#include <stdint.h>
#include <string.h>
#include <zu/bomb.h>
#include <zu/hist.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>

namespace {

constexpr uint64_t kMaxBins = 10000;
constexpr uint32_t kFreedMagic = 0xFFFFFFFFu;
constexpr int kMarksFull = 50;  // bar length at 100 percent

}  // namespace

void zu_hist_init(struct zu_hist *histp, size_t nbins, double min, double max) {
    if (max <= min) max = min + 1.0;
    uint64_t bins = nbins;
    if (bins > kMaxBins) bins = kMaxBins;
    if (bins == 0) bins = 1;

    histp->hg_min = (double)(int64_t)floor(min);
    histp->hg_max = (double)(int64_t)ceil(max);
    histp->hg_clumpsize = (max - min) / (double)bins;
    if (!(histp->hg_clumpsize > 0.0)) histp->hg_clumpsize = 1.0;

    histp->hg_nsamples = 0;
    histp->hg_nbins = bins;
    histp->hg_bins = static_cast<int64_t *>(zu_calloc(bins + 1, sizeof(int64_t), "zu_hist bins"));
    histp->magic = ZU_HIST_MAGIC;
}

void zu_hist_range(struct zu_hist *histp, double low, double high) {
    ZU_CK_MAGIC(histp, ZU_HIST_MAGIC, "struct zu_hist");
    const double last = (double)(histp->hg_nbins - 1);

    // Work in doubles until the indices are known to lie inside the counters.
    double a = 0.0;
    if (low > histp->hg_min) a = trunc((low - histp->hg_min) / histp->hg_clumpsize);
    double b = last;
    if (high < histp->hg_max) b = trunc((high - histp->hg_min) / histp->hg_clumpsize);
    if (b > last) b = last;
    if (b < 0.0) b = 0.0;

    if (b >= a) {
        for (uint64_t i = (uint64_t)a; i <= (uint64_t)b; i++) histp->hg_bins[i]++;
    }
    histp->hg_nsamples++;
}

void zu_hist_pr(const struct zu_hist *histp, const char *title) {
    ZU_CK_MAGIC(histp, ZU_HIST_MAGIC, "struct zu_hist");
    const uint64_t nbins = histp->hg_nbins;
    const int64_t *bins = histp->hg_bins;

    size_t maxcount = 1;
    for (uint64_t i = 0; i <= nbins; i++) {
        if (bins[i] > 0 && (size_t)bins[i] > maxcount) maxcount = (size_t)bins[i];
    }
    uint64_t last = 0;
    for (uint64_t i = nbins; i >= 1; i--) {
        if (bins[i] > 0) {
            last = i;
            break;
        }
    }

    zu_log(
        "\nHistogram of %s\nmin=%g, max=%g, nbins=%zu, clumpsize=%g\n%zu samples collected, "
        "highest count was %zu\n\n Value      Count Rel%%|  Bar Graph\n",
        title, histp->hg_min, histp->hg_max, (size_t)nbins, histp->hg_clumpsize,
        (size_t)histp->hg_nsamples, maxcount);

    uint64_t first = 0;
    while (first <= last && bins[first] <= 0) first++;
    if (first > last) return;

    char bar[kMarksFull + 1];
    for (uint64_t i = first; i <= last; i++) {
        const int64_t count = bins[i];
        const int percent = (int)(count * 100.0 / (double)maxcount);
        int marks = percent / 2;
        if (percent <= 1) marks = count > 0 ? 1 : 0;
        if (marks > kMarksFull) {
            zu_log("mark_count=%d, NMARKS=%d, hg_bins[%zu]=%ld, maxcount=%zu\n", marks, kMarksFull,
                   (size_t)i, (long)count, maxcount);
            zu_bomb("zu_hist_pr() bogus mark_count\n");
        }
        if (marks < 0) marks = 0;
        memset(bar, '#', (size_t)marks);
        bar[marks] = '\0';
        zu_log("%8g %8ld %3d |%s\n", histp->hg_min + (double)i * histp->hg_clumpsize, (long)count,
               percent, bar);
    }
}

void zu_hist_free(struct zu_hist *histp) {
    if (!histp) return;
    const bool aligned = ((uintptr_t)histp & 7) == 0;
    if (aligned && (histp->magic == 0 || histp->magic == kFreedMagic)) return;
    ZU_CK_MAGIC(histp, ZU_HIST_MAGIC, "struct zu_hist");
    zu_free(histp->hg_bins, "old zu_hist bins");
    histp->hg_nbins = 0;
    histp->hg_bins = nullptr;
    histp->magic = kFreedMagic;
}
