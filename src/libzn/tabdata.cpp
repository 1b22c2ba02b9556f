// Spectral sample tables and value sets: construction, checks, copies, arithmetic and sums.
#include <stdint.h>
#include <string.h>
#include <zn/tabdata.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <initializer_list>

#include "tabdata_private.h"

namespace zn_tab {

// Builds tables of nx + 1 ascending boundaries and value sets holding one number per interval
// between them, then copies, combines and sums those sets. A table comes first; each value set
// keeps a bare pointer to its table, so many sets can share one and the table must outlive them.
// table_alloc and values_alloc create single objects, zeroed and stamped with a magic number that
// the public functions check before using the contents. Functions that write into an out set from
// other sets call ck_match first, then work index by index. Broken preconditions end in zu_bomb
// rather than an error return.
zn_table *table_alloc(size_t nx) {
    // The rest of the function relies on zu_bomb not returning. One interval is accepted here,
    // although table_fault demands at least two.
    if (nx < 1) zu_bomb("RT_GET_TABLE() _nx < 1\n");
    // Header and nx + 1 values, counted in doubles; a count that cannot be held is as fatal as
    // exhausted memory.
    constexpr size_t kHeader = sizeof(zn_table) / sizeof(fastf_t);
    if (nx > SIZE_MAX / sizeof(fastf_t) - kHeader - 1) zu_bomb("zu_malloc: malloc failure");
    // The extra value is the end of the last interval: nx = 3 needs x[0] to x[3].
    auto *t = (zn_table *)zu_calloc(kHeader + nx + 1, sizeof(fastf_t), "zn_table");
    t->magic = ZN_TABLE_MAGIC;
    t->nx = nx;
    return t;
}

// Reads tabp->nx without a magic check, so callers pass a table they have just checked or just
// built. The values start at 0.
zn_tabdata *values_alloc(const zn_table *tabp) {
    constexpr size_t kHeader = sizeof(zn_tabdata) / sizeof(fastf_t);
    if (tabp->nx > SIZE_MAX / sizeof(fastf_t) - kHeader) zu_bomb("zu_malloc: malloc failure");
    auto *d = (zn_tabdata *)zu_calloc(kHeader + tabp->nx, sizeof(fastf_t), "zn_tabdata");
    d->magic = ZN_TABDATA_MAGIC;
    d->ny = tabp->nx;
    // Borrowed, not copied: releasing the value set leaves the table alone.
    d->table = tabp;
    return d;
}

// Returns the message instead of stopping, so a caller that owns the table can release it before
// reporting. Null means the table is valid.
const char *table_fault(size_t nx, const fastf_t *x) {
    if (nx < 2) return "zn_ck_table() less than 2 wavelengths\n";
    // Runs to k = nx inclusive because there are nx + 1 boundaries. With nx = 2 and x = {400, 500,
    // 500}, 400 < 500 passes, 500 < 500 fails, and equal neighbours are thus refused.
    for (size_t k = 1; k <= nx; k++) {
        // Written as a negation so that a NaN fails too
        if (!(x[k - 1] < x[k]))
            return "zn_ck_table() wavelengths not in strictly ascending order\n";
    }
    return nullptr;
}

// Stops fatally unless every set in same_table has the table of first and every set in same_len
// has its value count. Callers pass as first the input whose ny bounds their loop, so this must
// run before out is written.
void ck_match(const char *name, const zn_tabdata *first,
              std::initializer_list<const zn_tabdata *> same_table,
              std::initializer_list<const zn_tabdata *> same_len) {
    zu_vls msg = ZU_VLS_EMPTY;
    for (const zn_tabdata *d : same_table) {
        // Compares addresses, not contents: two separately built tables with equal boundaries do
        // not match.
        if (d->table != first->table) {
            zu_vls_sprintf(&msg, "%s(): samples drawn from different tables\n", name);
            zu_bomb(zu_vls_cstr(&msg));
        }
    }
    for (const zn_tabdata *d : same_len) {
        if (d->ny != first->ny) {
            zu_vls_sprintf(&msg, "%s(): different tabdata lengths?\n", name);
            zu_bomb(zu_vls_cstr(&msg));
        }
    }
}

}  // namespace zn_tab

namespace {

using zn_tab::ck_match;
using zn_tab::tracing;

}  // namespace

// Divides first to last into num equal intervals. For num = 4 from 400 to 800, delta is 100 and x
// becomes 400, 500, 600, 700, 800.
zn_table *zn_table_make_uniform(size_t num, double first, double last) {
    if (tracing()) zu_log("zn_table_make_uniform( num=%zu, %g, %g )\n", num, first, last);
    if (first >= last) zu_bomb("zn_table_make_uniform() first >= last\n");

    // Allocating before the division matters: num = 0 stops in table_alloc and never reaches it as
    // a divisor.
    zn_table *t = zn_tab::table_alloc(num);
    const double delta = (last - first) / (double)num;
    // A running sum, with the end set exactly
    t->x[0] = first;
    for (size_t i = 0; i + 1 < num; i++) t->x[i + 1] = t->x[i] + delta;
    // Replaces the last running sum, whose rounding errors have added up, so that the table ends
    // at exactly the requested value.
    t->x[num] = last;
    return t;
}

// Value sets that point to this table are not released with it. Free them first, since
// zn_tabdata_free still reads their table.
void zn_table_free(zn_table *tabp) {
    // Logged ahead of the magic check, so the pointer is on record even if the check then stops
    // the program.
    if (tracing()) zu_log("zn_table_free(%p)\n", (const void *)tabp);
    ZN_CK_TABLE(tabp);
    tabp->nx = 0;
    zu_free(tabp, "zn_table");
}

// The magic check has to precede table_fault, which trusts nx as the length of x.
void zn_ck_table(const zn_table *tabp) {
    if (tracing()) zu_log("zn_ck_table(%p)\n", (const void *)tabp);
    ZN_CK_TABLE(tabp);
    if (const char *fault = zn_tab::table_fault(tabp->nx, tabp->x)) zu_bomb(fault);
}

// Works in place, so every value set sharing the table sees the new boundaries. Only a positive
// factor keeps them ascending; the order is not checked again here.
void zn_table_scale(zn_table *tabp, double factor) {
    if (tracing()) zu_log("zn_table_scale(%p, %g)\n", (const void *)tabp, factor);
    ZN_CK_TABLE(tabp);
    // The bound is inclusive so that the end of the last interval is scaled too.
    for (size_t i = 0; i <= tabp->nx; i++) tabp->x[i] *= factor;
}

// Places num value sets in one zeroed block, all borrowing the same table. Only the first record's
// address is the start of an allocation, so the block is released as a whole and not record by
// record.
zn_tabdata *zn_tabdata_malloc_array(const zn_table *tabp, size_t num) {
    if (tracing()) zu_log("zn_tabdata_malloc_array(%p, num=%zu)\n", (const void *)tabp, num);
    ZN_CK_TABLE(tabp);
    const size_t stride = ZN_TABDATA_SIZE(tabp->nx);
    auto *block = (unsigned char *)zu_calloc(num, stride, "zn_tabdata[]");
    for (size_t k = 0; k < num; k++) {
        // Records lie stride bytes apart, a distance that depends on nx. Callers must step the
        // same way, as plain indexing of the returned pointer would step by sizeof(zn_tabdata).
        auto *d = (zn_tabdata *)(block + k * stride);
        d->magic = ZN_TABDATA_MAGIC;
        d->ny = tabp->nx;
        d->table = tabp;
    }
    return (zn_tabdata *)block;
}

void zn_tabdata_free(zn_tabdata *data) {
    if (tracing()) zu_log("zn_tabdata_free(%p)\n", (const void *)data);
    ZN_CK_TABDATA(data);
    // The table is read here, so it must still exist when its value sets are released.
    ZN_CK_TABLE(data->table);
    zu_free(data, "zn_tabdata");
}

// The copy has its own values but shares the table of in, and the caller must release it
// separately.
zn_tabdata *zn_tabdata_dup(const zn_tabdata *in) {
    ZN_CK_TABDATA(in);
    ZN_CK_TABLE(in->table);
    zn_tabdata *out = zn_tab::values_alloc(in->table);
    // Never more values than the new record holds
    const size_t n = in->ny < out->ny ? in->ny : out->ny;
    memcpy(out->y, in->y, n * sizeof(fastf_t));
    if (tracing()) zu_log("zn_tabdata_dup(%p) = %p\n", (const void *)in, (const void *)out);
    return out;
}

void zn_tabdata_copy(zn_tabdata *out, const zn_tabdata *in) {
    if (tracing()) zu_log("zn_tabdata_copy(%p, %p)\n", (const void *)out, (const void *)in);
    ZN_CK_TABDATA(out);
    ZN_CK_TABDATA(in);
    // With both counts proved equal, in->ny is a valid length for out as well.
    ck_match("zn_tabdata_copy", in, {out}, {out});
    memcpy(out->y, in->y, in->ny * sizeof(fastf_t));
}

// Allocates a new set for the caller to release, whereas zn_tabdata_constval overwrites an
// existing one.
zn_tabdata *zn_tabdata_get_constval(double value, const zn_table *tabp) {
    ZN_CK_TABLE(tabp);
    zn_tabdata *data = zn_tab::values_alloc(tabp);
    for (size_t i = 0; i < data->ny; i++) data->y[i] = value;
    if (tracing())
        zu_log("zn_tabdata_get_constval(val=%g, %p)=%p\n", value, (const void *)tabp,
               (const void *)data);
    return data;
}

void zn_tabdata_constval(zn_tabdata *data, double value) {
    if (tracing()) zu_log("zn_tabdata_constval(%p, val=%g)\n", (const void *)data, value);
    ZN_CK_TABDATA(data);
    for (size_t i = 0; i < data->ny; i++) data->y[i] = value;
}

// Takes x, y pairs and builds both a table and its values. The pairs {500, 1, 600, 2, 0} give
// count = 2, x = {500, 600, 601} and y = {1, 2}. The order of the x values is not checked here;
// zn_ck_table does that.
zn_tabdata *zn_tabdata_from_array(const double *pairs) {
    // The list ends at the first x that is not positive (NaN included)
    size_t count = 0;
    while (pairs[2 * count] > 0.0) count++;

    // An empty list stops here with count = 0, before x[count - 1] below could index in front of
    // the array.
    zn_table *t = zn_tab::table_alloc(count);
    for (size_t i = 0; i < count; i++) t->x[i] = pairs[2 * i];
    // The list has no end for its last interval, so that interval gets width 1, which is also its
    // weight in zn_tabdata_area2.
    t->x[count] = t->x[count - 1] + 1.0;

    zn_tabdata *data = zn_tab::values_alloc(t);
    for (size_t i = 0; i < count; i++) data->y[i] = pairs[2 * i + 1];
    if (tracing())
        zu_log("zn_tabdata_from_array(%p) = %p\n", (const void *)pairs, (const void *)data);
    // The new table is reachable only through data->table. To release both, save that pointer,
    // free the data, then free the table.
    return data;
}

void zn_tabdata_add(zn_tabdata *out, const zn_tabdata *in1, const zn_tabdata *in2) {
    if (tracing())
        zu_log("zn_tabdata_add(%p, %p, %p)\n", (const void *)out, (const void *)in1,
               (const void *)in2);
    ZN_CK_TABDATA(out);
    ZN_CK_TABDATA(in1);
    ZN_CK_TABDATA(in2);
    ck_match("zn_tabdata_add", in1, {out, in2}, {in2, out});
    // Each index is read before it is written and no other index is touched, so out may be the
    // same set as in1 or in2.
    for (size_t i = 0; i < in1->ny; i++) out->y[i] = in1->y[i] + in2->y[i];
}

void zn_tabdata_mul(zn_tabdata *out, const zn_tabdata *in1, const zn_tabdata *in2) {
    if (tracing())
        zu_log("zn_tabdata_mul(%p, %p, %p)\n", (const void *)out, (const void *)in1,
               (const void *)in2);
    ZN_CK_TABDATA(out);
    ZN_CK_TABDATA(in1);
    ZN_CK_TABDATA(in2);
    ck_match("zn_tabdata_mul", in1, {out, in2}, {in2, out});
    for (size_t i = 0; i < in1->ny; i++) out->y[i] = in1->y[i] * in2->y[i];
}

void zn_tabdata_mul3(zn_tabdata *out, const zn_tabdata *in1, const zn_tabdata *in2,
                     const zn_tabdata *in3) {
    if (tracing())
        zu_log("zn_tabdata_mul3(%p, %p, %p, %p)\n", (const void *)out, (const void *)in1,
               (const void *)in2, (const void *)in3);
    ZN_CK_TABDATA(out);
    ZN_CK_TABDATA(in1);
    ZN_CK_TABDATA(in2);
    ZN_CK_TABDATA(in3);
    ck_match("zn_tabdata_mul3", in1, {out, in2, in3}, {in2, out});
    for (size_t i = 0; i < in1->ny; i++) out->y[i] = in1->y[i] * in2->y[i] * in3->y[i];
}

// Adds to what out already holds, so out needs defined values beforehand; a newly allocated set
// starts at 0. With out = 1, inputs 2, 3, 4 and scale 0.5, the result is 1 + 12 = 13.
void zn_tabdata_incr_mul3_scale(zn_tabdata *out, const zn_tabdata *in1, const zn_tabdata *in2,
                                const zn_tabdata *in3, double scale) {
    if (tracing())
        zu_log("zn_tabdata_incr_mul3_scale(%p, %p, %p, %p, %g)\n", (const void *)out,
               (const void *)in1, (const void *)in2, (const void *)in3, scale);
    ZN_CK_TABDATA(out);
    ZN_CK_TABDATA(in1);
    ZN_CK_TABDATA(in2);
    ZN_CK_TABDATA(in3);
    ck_match("zn_tabdata_incr_mul3_scale", in1, {out, in2, in3}, {in2, out});
    for (size_t i = 0; i < in1->ny; i++) out->y[i] += in1->y[i] * in2->y[i] * in3->y[i] * scale;
}

// Accumulates like zn_tabdata_incr_mul3_scale, with two factors.
void zn_tabdata_incr_mul2_scale(zn_tabdata *out, const zn_tabdata *in1, const zn_tabdata *in2,
                                double scale) {
    if (tracing())
        zu_log("zn_tabdata_incr_mul2_scale(%p, %p, %p, %g)\n", (const void *)out, (const void *)in1,
               (const void *)in2, scale);
    ZN_CK_TABDATA(out);
    ZN_CK_TABDATA(in1);
    ZN_CK_TABDATA(in2);
    ck_match("zn_tabdata_incr_mul2_scale", in1, {out, in2}, {in2, out});
    for (size_t i = 0; i < in1->ny; i++) out->y[i] += in1->y[i] * in2->y[i] * scale;
}

void zn_tabdata_scale(zn_tabdata *out, const zn_tabdata *in, double scale) {
    if (tracing())
        zu_log("zn_tabdata_scale(%p, %p, %g)\n", (const void *)out, (const void *)in, scale);
    ZN_CK_TABDATA(out);
    ZN_CK_TABDATA(in);
    ck_match("zn_tabdata_scale", in, {out}, {out});
    for (size_t i = 0; i < in->ny; i++) out->y[i] = in->y[i] * scale;
}

// Only in2 is scaled: in1 = 1, scale = 0.5 and in2 = 4 give 3.
void zn_tabdata_join1(zn_tabdata *out, const zn_tabdata *in1, double scale, const zn_tabdata *in2) {
    if (tracing())
        zu_log("zn_tabdata_join1(%p, %p, %g, %p)\n", (const void *)out, (const void *)in1, scale,
               (const void *)in2);
    ZN_CK_TABDATA(out);
    ZN_CK_TABDATA(in1);
    ZN_CK_TABDATA(in2);
    ck_match("zn_tabdata_join1", in1, {out, in2}, {out});
    for (size_t i = 0; i < in1->ny; i++) out->y[i] = in1->y[i] + scale * in2->y[i];
}

void zn_tabdata_join2(zn_tabdata *out, const zn_tabdata *in1, double scale2, const zn_tabdata *in2,
                      double scale3, const zn_tabdata *in3) {
    if (tracing())
        zu_log("zn_tabdata_join2(%p, %p, %g, %p, %g, %p)\n", (const void *)out, (const void *)in1,
               scale2, (const void *)in2, scale3, (const void *)in3);
    ZN_CK_TABDATA(out);
    ZN_CK_TABDATA(in1);
    ZN_CK_TABDATA(in2);
    ZN_CK_TABDATA(in3);
    ck_match("zn_tabdata_join2", in1, {out, in2, in3}, {out});
    for (size_t i = 0; i < in1->ny; i++)
        out->y[i] = in1->y[i] + scale2 * in2->y[i] + scale3 * in3->y[i];
}

// Both inputs are weighted, and the weights need not add up to 1. Weights 0.25 and 0.75 on 8 and 4
// give 2 + 3 = 5.
void zn_tabdata_blend2(zn_tabdata *out, double scale1, const zn_tabdata *in1, double scale2,
                       const zn_tabdata *in2) {
    if (tracing())
        zu_log("zn_tabdata_blend2(%p, %g, %p, %g, %p)\n", (const void *)out, scale1,
               (const void *)in1, scale2, (const void *)in2);
    ZN_CK_TABDATA(out);
    ZN_CK_TABDATA(in1);
    ZN_CK_TABDATA(in2);
    ck_match("zn_tabdata_blend2", in1, {out, in2}, {out});
    for (size_t i = 0; i < in1->ny; i++) out->y[i] = scale1 * in1->y[i] + scale2 * in2->y[i];
}

void zn_tabdata_blend3(zn_tabdata *out, double scale1, const zn_tabdata *in1, double scale2,
                       const zn_tabdata *in2, double scale3, const zn_tabdata *in3) {
    if (tracing())
        zu_log("zn_tabdata_blend3(%p, %g, %p, %g, %p, %g, %p)\n", (const void *)out, scale1,
               (const void *)in1, scale2, (const void *)in2, scale3, (const void *)in3);
    ZN_CK_TABDATA(out);
    ZN_CK_TABDATA(in1);
    ZN_CK_TABDATA(in2);
    ZN_CK_TABDATA(in3);
    ck_match("zn_tabdata_blend3", in1, {out, in2, in3}, {out});
    for (size_t i = 0; i < in1->ny; i++)
        out->y[i] = scale1 * in1->y[i] + scale2 * in2->y[i] + scale3 * in3->y[i];
}

// A plain sum that ignores interval widths, so it equals the true area only where each interval is
// 1 wide.
double zn_tabdata_area1(const zn_tabdata *in) {
    ZN_CK_TABDATA(in);
    double area = 0.0;
    for (size_t i = 0; i < in->ny; i++) area += in->y[i];
    if (tracing()) zu_log("zn_tabdata_area(%p) = %g\n", (const void *)in, area);
    return area;
}

// Weights each value by the width of its interval. With x = {400, 500, 700} and y = {1, 2}, the
// sum is 2 * 200 + 1 * 100 = 500, where zn_tabdata_area1 gives 3.
double zn_tabdata_area2(const zn_tabdata *in) {
    ZN_CK_TABDATA(in);
    ZN_CK_TABLE(in->table);
    const fastf_t *x = in->table->x;
    double area = 0.0;
    // From the last sample down to the first
    for (size_t j = in->ny; j-- > 0;) area += in->y[j] * (x[j + 1] - x[j]);
    if (tracing()) zu_log("zn_tabdata_area2(%p) = %g\n", (const void *)in, area);
    return area;
}

// Gives, up to rounding, what zn_tabdata_mul followed by zn_tabdata_area1 would, without needing a
// set for the products.
double zn_tabdata_mul_area1(const zn_tabdata *in1, const zn_tabdata *in2) {
    ZN_CK_TABDATA(in1);
    ZN_CK_TABDATA(in2);
    double area = 0.0;
    for (size_t i = 0; i < in1->ny; i++) area += in1->y[i] * in2->y[i];
    if (tracing())
        zu_log("zn_tabdata_mul_area1(%p, %p) = %g\n", (const void *)in1, (const void *)in2, area);
    return area;
}

double zn_tabdata_mul_area2(const zn_tabdata *in1, const zn_tabdata *in2) {
    ZN_CK_TABDATA(in1);
    ZN_CK_TABDATA(in2);
    ZN_CK_TABLE(in1->table);
    const fastf_t *x = in1->table->x;
    double area = 0.0;
    // The widths come from the table of in1. With x = {400, 500, 700}, in1 = {1, 2} and in2 = {3,
    // 4}, this adds 8 * 200 and 3 * 100 for 1900.
    for (size_t j = in1->ny; j-- > 0;) area += in1->y[j] * in2->y[j] * (x[j + 1] - x[j]);
    if (tracing())
        zu_log("zn_tabdata_mul_area2(%p, %p) = %g\n", (const void *)in1, (const void *)in2, area);
    return area;
}
