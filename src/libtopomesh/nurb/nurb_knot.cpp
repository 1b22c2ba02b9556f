// Knot vectors of NURBS surfaces and curves: generation, multiplicity, merging, extraction,
// normalisation and span lookup.
#include <topomesh/nurb.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <cmath>
#include <cstring>

namespace {

// Builds knot vectors from ranges or from older vectors, and answers multiplicity and span queries
// on them. The builders allocate a fresh array through this helper and overwrite the output
// without freeing its old knots, so the caller must release those first and owns the new ones. An
// empty vector has null knots. nmg_nurb_kvnorm instead changes its argument in place. Merging and
// span lookup rely on knots in ascending order.
fastf_t *knots_alloc(int n, const char *label) {
    if (n <= 0) return nullptr;
    return (fastf_t *)zu_malloc((size_t)n * sizeof(fastf_t), label);
}

// Sorted merge of a (n1 knots) and b (n2 knots): a knot of `a` goes first only when strictly less.
void merge_into(struct knot_vector *out, const fastf_t *a, int n1, const fastf_t *b, int n2) {
    out->k_size = n1 + n2;
    out->knots = knots_alloc(out->k_size, "nmg_nurb_kvmerge: new knot values");
    int i = 0, j = 0;
    for (int k = 0; k < out->k_size; k++) {
        // The bounds tests come first so that an exhausted input is not read. Equal knots are all
        // kept: {0, 1} and {0, 2} give 0, 0, 1, 2.
        if (i < n1 && (j >= n2 || a[i] < b[j]))
            out->knots[k] = a[i++];
        else
            out->knots[k] = b[j++];
    }
}

}  // namespace

// Makes a clamped vector: order copies of lower, num evenly spaced interior knots, order copies of
// upper. Order 3 over 0 to 1 with num = 1 gives 0,0,0,0.5,1,1,1.
void nmg_nurb_kvknot(struct knot_vector *new_knots, int order, fastf_t lower, fastf_t upper, int num) {
    const int total = 2 * order + num;
    new_knots->k_size = total;
    new_knots->knots = knots_alloc(total, "nmg_nurb_kvknot: new knots values");
    const fastf_t step = (upper - lower) / (num + 1);
    int i = 0;
    // The tests against total keep writes inside the array when a negative num makes it shorter
    // than the end runs.
    for (; i < order && i < total; i++) new_knots->knots[i] = lower;
    fastf_t knot = lower;
    for (int n = 0; n < num && i < total; n++, i++) {
        knot += step;
        new_knots->knots[i] = knot;
    }
    // The end knots are assigned rather than reached by adding steps, so rounding in the sum
    // cannot shift them.
    for (; i < total; i++) new_knots->knots[i] = upper;
}

// Counts how often val occurs. The tolerance is so small that, for knots of ordinary size, only
// identical values match.
int nmg_nurb_kvcheck(fastf_t val, const struct knot_vector *kv) {
    int n = 0;
    for (int i = 0; i < kv->k_size; i++)
        if (std::fabs(val - kv->knots[i]) < 1e-77) n++;
    return n;
}

// num is the multiplicity wanted in the result, not the number of knots to add. If val occurs once
// and num is 3, two copies are merged in. A multiplicity already reached is treated as a fatal
// call.
void nmg_nurb_kvmult(struct knot_vector *new_kv, const struct knot_vector *kv, int num, fastf_t val) {
    const int n = nmg_nurb_kvcheck(val, kv);
    if (n >= num) {
        zu_log("nmg_nurb_kvmult(new_kv=%p, kv=%p, num=%d, val=%g)\n", (void *)new_kv, (const void *)kv, num, val);
        nmg_nurb_pr_kv(kv);
        zu_bomb("nmg_nurb_kvmult\n");
    }
    const int add = num - n;
    fastf_t *copies = knots_alloc(add, "nmg_nurb_kvmult: copies");
    for (int i = 0; i < add; i++) copies[i] = val;
    merge_into(new_kv, copies, add, kv->knots, kv->k_size);
    zu_free(copies, "nmg_nurb_kvmult: copies");
}

void nmg_nurb_kvmerge(struct knot_vector *new_knots, const struct knot_vector *kv1, const struct knot_vector *kv2) {
    merge_into(new_knots, kv1->knots, kv1->k_size, kv2->knots, kv2->k_size);
}

// Makes interior knots only, leaving out both ends: 0 to 1 with num = 3 gives 0.25, 0.5, 0.75.
void nmg_nurb_kvgen(struct knot_vector *kv, fastf_t lower, fastf_t upper, int num) {
    kv->k_size = num > 0 ? num : 0;
    kv->knots = knots_alloc(num, "nmg_nurb_kvgen: knot values");
    const fastf_t inc = (upper - lower) / (num + 1);
    for (int i = 0; i < num; i++) kv->knots[i] = lower + (i + 1) * inc;
}

// Copies the half-open range from lower up to but excluding upper, so 2 and 5 yield the three
// knots 2, 3 and 4.
void nmg_nurb_kvextract(struct knot_vector *new_kv, const struct knot_vector *kv, int lower, int upper) {
    // A range reaching outside the vector yields an empty vector instead of reading past its end.
    if (lower < 0 || upper > kv->k_size || upper <= lower) {
        new_kv->k_size = 0;
        new_kv->knots = nullptr;
        return;
    }
    new_kv->k_size = upper - lower;
    new_kv->knots = knots_alloc(new_kv->k_size, "nmg_nurb_kvextract: new knot values");
    std::memcpy(new_kv->knots, kv->knots + lower, (size_t)new_kv->k_size * sizeof(fastf_t));
}

void nmg_nurb_kvcopy(struct knot_vector *new_kv, const struct knot_vector *old_kv) {
    new_kv->k_size = old_kv->k_size;
    new_kv->knots = knots_alloc(old_kv->k_size, "nmg_nurb_kvcopy: new knot values");
    if (new_kv->knots) std::memcpy(new_kv->knots, old_kv->knots, (size_t)old_kv->k_size * sizeof(fastf_t));
}

void nmg_nurb_kvnorm(struct knot_vector *kv) {
    if (kv->k_size <= 0) return;
    // Saved before the loop, which overwrites the last knot too. There is no shift to zero: 2, 4
    // becomes 0.5, 1. A last knot of zero turns the whole vector to zeros.
    const fastf_t last = kv->knots[kv->k_size - 1];
    for (int i = 0; i < kv->k_size; i++) {
        if (std::fabs(last) < 1e-77)
            kv->knots[i] = 0.0;
        else
            kv->knots[i] /= last;
    }
}

void nmg_nurb_gen_knot_vector(struct knot_vector *new_knots, int order, fastf_t lower, fastf_t upper) {
    const int total = 2 * order;
    new_knots->k_size = total > 0 ? total : 0;
    new_knots->knots = knots_alloc(total, "nmg_nurb_gen_knot_vector: new knots values");
    for (int i = 0; i < order; i++) new_knots->knots[i] = lower;
    for (int i = order; i < total; i++) new_knots->knots[i] = upper;
}

// Returns the index of the knot that starts the span holding k_index, or -1 when it lies outside
// the range. For 0,0,0,0.5,1,1,1 and order 3, the value 0.25 gives 2 and the value 1 gives 3.
int nmg_nurb_knot_index(const struct knot_vector *kv, fastf_t k_index, int order) {
    if (kv->k_size < 2) return 0;
    // An order the vector cannot hold has no span rather than a read outside the knots.
    if (order < 1 || order > kv->k_size) return -1;
    const fastf_t *k = kv->knots;
    const fastf_t lo = k[order - 1];
    // With order 1 the knot past the last span's end is the last knot itself.
    int hi_i = kv->k_size - order + 1;
    if (hi_i > kv->k_size - 1) hi_i = kv->k_size - 1;
    const fastf_t hi = k[hi_i];

    // A value less than 1e-4 outside either end is snapped onto it. The snap assigns the end knot
    // itself, which lets the exact comparisons further down succeed.
    if (k_index < lo) {
        if (lo - k_index < 1e-4)
            k_index = lo;
        else
            return -1;
    }
    if (k_index > hi) {
        if (k_index - hi < 1e-4)
            k_index = hi;
        else
            return -1;
    }
    // The ends need their own answers, since repeated end knots form empty spans that the search
    // below cannot tell apart from the usable one.
    if (k_index == hi) return kv->k_size - order - 1;
    if (k_index == lo) return order - 1;

    int result = 0;
    for (int i = 0; i < kv->k_size - 1; i++)
        if (k[i] < k_index && k_index <= k[i + 1]) result = i;
    return result;
}
