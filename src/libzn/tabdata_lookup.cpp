// Spectral lookup and interpolation, resampling onto another axis, axis shifts, table editing and
// merging, and box-shaped band filters.
#include <math.h>
#include <stdint.h>
#include <string.h>
#include <zn/tabdata.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include "tabdata_private.h"

namespace {

using zn_tab::tracing;

// Places values on a spectral axis and reads, resamples, shifts, edits, merges or filters what is
// sampled over it. A table of nx samples has nx + 1 ascending axis values, and bin i runs from
// x[i] to x[i + 1]. find_x turns a value into a bin index or a negative code; zn_table_lin_interp
// builds on it, and the two resamplers and the frequency shift read their curves through that
// interpolation. The filter builder uses the same codes to refuse or clip a band. Resampling,
// merging and filter building return new records and leave their inputs alone, while
// zn_table_delete_sample_pnts edits its table in place.
constexpr long kBelowTable = -1;
constexpr long kAboveTable = -2;

// Bin of the table that holds value: the end x[nx] belongs to the last bin; -1 below the table,
// -2 above it.
long find_x(const zn_table *tabp, double value) {
    // The scan runs from the top down, so the first start at or below value is the right bin. On
    // an axis 400, 500, 600, 700, the value 500 gives bin 1, 700 gives bin 2 and 701 gives
    // kAboveTable. A NaN fails every comparison and comes back as kBelowTable.
    if (tracing()) zu_log("zn_table_find_x(%p, %g)\n", (const void *)tabp, value);
    const size_t nx = tabp->nx;
    const fastf_t *x = tabp->x;
    if (value > x[nx]) return kAboveTable;
    if (value >= x[nx - 1]) return (long)nx - 1;
    for (long i = (long)nx - 2; i >= 1; i--) {
        if (x[i] <= value) return i;
    }
    return x[0] <= value ? 0 : kBelowTable;
}

}  // namespace

// Outside the table the curve counts as 0; inside it runs straight from sample to sample and stays
// flat over the last bin. With x = 0, 10, 20 and y = 4, 8, a wl of 5 gives 6, 15 and 20 both give
// 8, and 21 gives 0.
double zn_table_lin_interp(const zn_tabdata *samp, double wl) {
    if (tracing()) zu_log("zn_table_lin_interp(%p, %g)\n", (const void *)samp, wl);
    ZN_CK_TABDATA(samp);
    const zn_table *tabp = samp->table;
    ZN_CK_TABLE(tabp);
    const size_t nx = tabp->nx;
    const fastf_t *x = tabp->x;

    const long found = find_x(tabp, wl);
    if (found < 0) {
        if (tracing()) zu_log("zn_table_lin_interp(%g) out of range %g to %g\n", wl, x[0], x[nx]);
        return 0.0;
    }
    const size_t i = (size_t)found;

    // Bins are half open, except that the last one also owns its upper end x[nx].
    if (!((x[i] <= wl && wl < x[i + 1]) || (i == nx - 1 && wl == x[nx]))) {
        zu_log("zn_table_lin_interp(%g) assertion1 failed at %g\n", wl, x[i]);
        zu_bomb("zn_table_lin_interp() assertion1 failed\n");
    }

    // Only the last bin holds its value: the second-to-last bin still has a sample on either side
    // to interpolate between, and holding there would give the wrong value.
    if (i >= nx - 1) {
        if (tracing())
            zu_log("zn_table_lin_interp(%g)=%g off end of range %g to %g\n", wl, samp->y[nx - 1],
                   x[0], x[nx]);
        return samp->y[nx - 1];
    }

    const double frac = (wl - x[i]) / (x[i + 1] - x[i]);
    if (frac < 0.0 || frac > 1.0) zu_bomb("zn_table_lin_interp() assertion2 failed\n");
    const double ret = (1.0 - frac) * samp->y[i] + frac * samp->y[i + 1];
    if (tracing())
        zu_log("zn_table_lin_interp(%g)=%g in range %g to %g\n", wl, ret, x[i], x[i + 1]);
    return ret;
}

// A piecewise-linear curve peaks at an end of the interval or at a sample start, so only those
// points are compared.
zn_tabdata *zn_tabdata_resample_max(const zn_table *newtable, const zn_tabdata *olddata) {
    if (tracing())
        zu_log("zn_tabdata_resample_max(%p, %p)\n", (const void *)newtable, (const void *)olddata);
    ZN_CK_TABLE(newtable);
    ZN_CK_TABDATA(olddata);
    const zn_table *oldtable = olddata->table;
    ZN_CK_TABLE(oldtable);
    if (oldtable == newtable)
        zu_log("zn_tabdata_resample_max() NOTICE old and new zn_table structs are the same\n");

    zn_tabdata *newsamp = zn_tab::values_alloc(newtable);
    for (size_t i = 0; i < newtable->nx; i++) {
        const double lo = newtable->x[i];
        const double hi = newtable->x[i + 1];
        const long a = find_x(oldtable, lo);
        const long b = find_x(oldtable, hi);
        // The new bin lies wholly below or wholly above the old axis.
        if (b == kBelowTable || a == kAboveTable) {
            newsamp->y[i] = 0.0;
            continue;
        }

        double value = zn_table_lin_interp(olddata, lo);
        const double at_hi = zn_table_lin_interp(olddata, hi);
        if (at_hi > value) value = at_hi;
        // Every old sample start inside the new bin
        if (a < b) {
            // If lo is below the table, a is -1 and the scan starts at sample 0.
            for (long s = a + 1; s <= b; s++) {
                if (olddata->y[s] > value) value = olddata->y[s];
            }
        }
        newsamp->y[i] = value;
    }
    return newsamp;
}

// Gives the mean height of the old curve over each new bin: the area under it divided by the bin's
// width.
zn_tabdata *zn_tabdata_resample_avg(const zn_table *newtable, const zn_tabdata *olddata) {
    if (tracing())
        zu_log("zn_tabdata_resample_avg(%p, %p)\n", (const void *)newtable, (const void *)olddata);
    ZN_CK_TABLE(newtable);
    ZN_CK_TABDATA(olddata);
    const zn_table *oldtable = olddata->table;
    ZN_CK_TABLE(oldtable);
    if (oldtable == newtable)
        zu_log("zn_tabdata_resample_avg() NOTICE old and new zn_table structs are the same\n");

    const fastf_t *xo = oldtable->x;
    const fastf_t *yo = olddata->y;
    zn_tabdata *newsamp = zn_tab::values_alloc(newtable);
    for (size_t i = 0; i < newtable->nx; i++) {
        const double lo = newtable->x[i];
        const double hi = newtable->x[i + 1];
        const long a = find_x(oldtable, lo);
        const long b = find_x(oldtable, hi);
        const double at_lo = zn_table_lin_interp(olddata, lo);
        const double at_hi = zn_table_lin_interp(olddata, hi);

        // When both ends fall in one old bin the curve is a single line there, so the mean of the
        // two ends is exact. A bin wholly off the table gets 0, as both lookups return 0.
        if (hi > xo[oldtable->nx] || a < 0 || b < 0 || a >= b) {
            newsamp->y[i] = (at_lo + at_hi) * 0.5;
            continue;
        }

        // Integrate the piecewise-linear curve by trapezoids over [lo, hi]
        double area = (at_lo + yo[a + 1]) * 0.5 * (xo[a + 1] - lo);
        for (long s = a + 1; s < b; s++) area += (xo[s + 1] - xo[s]) * (yo[s] + yo[s + 1]) * 0.5;
        area += (hi - xo[b]) * (yo[b] + at_hi) * 0.5;
        newsamp->y[i] = area / (hi - lo);
    }
    return newsamp;
}

// A positive offset moves the curve towards lower x, since out at x takes the value of in at x +
// offset. Positions that leave the table become 0. Values are stored as they are found, so out
// must be a separate record when offset is negative: later lookups would otherwise read samples
// already replaced.
void zn_tabdata_freq_shift(zn_tabdata *out, const zn_tabdata *in, double offset) {
    if (tracing())
        zu_log("zn_tabdata_freq_shift(%p, %p, offset=%g)\n", (const void *)out, (const void *)in,
               offset);
    ZN_CK_TABDATA(out);
    ZN_CK_TABDATA(in);
    const zn_table *tabp = in->table;
    ZN_CK_TABLE(tabp);
    zn_tab::ck_match("zn_tabdata_freq_shift", in, {out}, {out});
    for (size_t i = 0; i < out->ny; i++) out->y[i] = zn_table_lin_interp(in, tabp->x[i] + offset);
}

// Both bounds are inclusive. On an axis 400, 500, 600, 700 the range 400 to 700 counts 2, for 400
// and 500.
size_t zn_table_interval_num_samples(const zn_table *tabp, double low, double hi) {
    ZN_CK_TABLE(tabp);
    size_t count = 0;
    // The start of the last sample and the end are not examined
    for (size_t i = 0; i + 1 < tabp->nx; i++) {
        if (low <= tabp->x[i] && tabp->x[i] <= hi) count++;
    }
    if (tracing())
        zu_log("zn_table_interval_num_samples(%p, low=%g, hi=%g) = %zu\n", (const void *)tabp, low,
               hi, count);
    return count;
}

// Removes axis values i to j, both included, and closes the gap in place. Value sets over this
// table are not touched, so they keep their old length and no longer fit it.
void zn_table_delete_sample_pnts(zn_table *tabp, size_t i, size_t j) {
    if (tracing()) zu_log("zn_table_delete_samples(%p, %zu, %zu)\n", (const void *)tabp, i, j);
    ZN_CK_TABLE(tabp);
    if (i >= tabp->nx || j >= tabp->nx)
        zu_bomb("zn_table_delete_sample_pnts() index out of range\n");
    if (j + 1 == i) zu_bomb("zn_table_delete_sample_pnts(): nothing to delete\n");
    // Unsigned: j below i - 1 wraps to a count larger than the table holds
    const size_t count = j - i + 1;
    // At least one sample has to remain, which also makes the move length below valid.
    if (count >= tabp->nx) zu_bomb("zn_table_delete_sample_pnts(): you can't kill 'em all!\n");
    // The + 1 carries the end value x[nx] along, and the ranges may overlap, hence memmove. With
    // nx = 5, i = 1 and j = 2, the three values x[3] to x[5] move to x[1] and nx becomes 3.
    memmove(&tabp->x[i], &tabp->x[i + count], (tabp->nx - (i + count) + 1) * sizeof(fastf_t));
    tabp->nx -= count;
}

// Merges two ascending axes into one. Values 1, 2, 3 and 2, 4 give 1, 2, 3, 4 with nx = 3.
zn_table *zn_table_merge2(const zn_table *a, const zn_table *b) {
    ZN_CK_TABLE(a);
    ZN_CK_TABLE(b);
    // The inputs hold a->nx + 1 and b->nx + 1 values, which is the most that can be emitted when
    // none coincide.
    const size_t room = a->nx + b->nx + 2;
    zn_table *merged = zn_tab::table_alloc(room);

    size_t p = 0;
    size_t q = 0;
    size_t k = 0;
    auto emit = [&](double v) {
        if (k > room) zu_bomb("zn_table_merge2() assertion failed, k>nx?\n");
        merged->x[k++] = v;
    };
    while (p <= a->nx && q <= b->nx) {
        const double va = a->x[p];
        const double vb = b->x[q];
        // Values this close count as one: a's is kept and both inputs advance, as a near-duplicate
        // would leave a bin of almost no width.
        if (fabs(va - vb) < SMALL_FASTF) {
            emit(va);
            p++;
            q++;
        } else if (va <= vb) {
            emit(va);
            p++;
        } else {
            emit(vb);
            q++;
        }
    }
    while (p <= a->nx) emit(a->x[p++]);
    while (q <= b->nx) emit(b->x[q++]);
    // k values bound k - 1 bins, so the size asked for at allocation is replaced by the real one.
    merged->nx = k - 1;

    if (tracing())
        zu_log("zn_table_merge2(%p, %p) = %p\n", (const void *)a, (const void *)b,
               (const void *)merged);
    return merged;
}

// Each value of the filter is the share of its bin that the band covers. The result is null when
// the band is refused, so callers must check it.
zn_tabdata *zn_tabdata_mk_linear_filter(const zn_table *tabp, double lower, double upper) {
    if (tracing())
        zu_log("zn_tabdata_mk_linear_filter(%p, low=%g, up=%g)\n", (const void *)tabp, lower,
               upper);
    ZN_CK_TABLE(tabp);
    const size_t nx = tabp->nx;
    const fastf_t *x = tabp->x;

    if (lower < x[0] && upper > x[nx])
        zu_log(
            "zn_tabdata_mk_linear_filter() warning, upper_wavelen %g > highest sampled wavelen "
            "%g\n",
            upper, x[nx]);

    long a = find_x(tabp, lower);
    if (a == kAboveTable) {
        zu_log(
            "zn_tabdata_mk_linear_filter() ERROR, lower_wavelen %g > highest sampled wavelen "
            "%g\n",
            lower, x[nx]);
        return nullptr;
    }
    if (a == kBelowTable) {
        zu_log(
            "zn_tabdata_mk_linear_filter() warning, lower_wavelen %g < lowest sampled wavelen "
            "%g\n",
            lower, x[0]);
        a = 0;
    }

    long b = find_x(tabp, upper);
    if (b == kBelowTable) {
        zu_log(
            "zn_tabdata_mk_linear_filter() ERROR, upper_wavelen %g < lowest sampled wavelen "
            "%g\n",
            upper, x[0]);
        return nullptr;
    }
    if (b == kAboveTable) {
        zu_log(
            "zn_tabdata_mk_linear_filter() warning, upper_wavelen %g > highest sampled wavelen "
            "%g\n",
            upper, x[nx]);
        b = (long)nx - 1;
    }

    // A band reversed inside one bin covers nothing of it: refused like a band off the table.
    if (a == b && upper < lower) {
        zu_log("zn_tabdata_mk_linear_filter() ERROR, upper_wavelen %g < lower_wavelen %g\n", upper,
               lower);
        return nullptr;
    }

    // Allocated only after every refusal, so a null return leaves nothing to free. The record
    // starts at zero, which is already right for bins outside the band.
    zn_tabdata *filt = zn_tab::values_alloc(tabp);
    if (a == b) {
        // Limited to 1 as the two ends of a wider band are, so that a band reaching past the
        // table from inside one bin takes the whole bin.
        double frac = (upper - lower) / (x[a + 1] - x[a]);
        if (frac > 1.0) frac = 1.0;
        ZU_ASSERT((frac >= 0.0) && (frac <= 1.0));
        filt->y[a] = frac;
        return filt;
    }

    // On an axis 400, 500, 600, 700 a band from 450 to 620 gives a = 0 and b = 2, so the values
    // are 0.5, 1 and 0.2. A lower below the table makes this ratio exceed 1, and the limit then
    // counts the first bin as full.
    double frac = (x[a + 1] - lower) / (x[a + 1] - x[a]);
    if (frac > 1.0) frac = 1.0;
    ZU_ASSERT((frac >= 0.0) && (frac <= 1.0));
    filt->y[a] = frac;

    frac = (upper - x[b]) / (x[b + 1] - x[b]);
    if (frac > 1.0) frac = 1.0;
    ZU_ASSERT((frac >= 0.0) && (frac <= 1.0));
    filt->y[b] = frac;

    for (long s = a + 1; s < b; s++) filt->y[s] = 1.0;
    return filt;
}
