// The Oslo algorithm: rows expressing each control point of a refined knot vector as a weighted
// sum of old control points.
#include <topomesh/nurb_eval.h>
#include <zu/malloc.h>

#include <cmath>
#include <cstdio>

namespace {

// Computes how the control points of a refined knot vector derive from the old ones, and applies
// the result. nmg_nurb_calc_oslo builds a linked list with one row per new control point, and
// nmg_nurb_map_oslo walks it to form weighted sums. A row holds osize + 1 weights, for the old
// points from offset to offset + osize. The caller owns the list and releases it with
// nmg_nurb_free_oslo; a null list means no rows to both.
inline bool knot_eq(fastf_t a, fastf_t b) { return std::fabs(a - b) < 1e-77; }

}  // namespace

// tau_kv holds the old knots and t_kv the refined ones, both ascending. Inserting 0.5 into 0,0,1,1
// at order 2 gives three rows: old point 0, half of points 0 and 1 each, and old point 1.
struct oslo_mat *nmg_nurb_calc_oslo(int order, const struct knot_vector *tau_kv, const struct knot_vector *t_kv) {
    const int k = order;
    const int nr = t_kv->k_size - k;
    const fastf_t *tau = tau_kv->knots;
    const fastf_t *t = t_kv->knots;
    if (nr <= 0) return nullptr;

    // Work arrays are sized from the order, so any order refines (one spare slot in ah reads as 0).
    const int kk = k > 1 ? k : 1;
    fastf_t *ah = (fastf_t *)zu_calloc((size_t)kk + 1, sizeof(fastf_t), "nmg_nurb_calc_oslo ah");
    fastf_t *newknots = (fastf_t *)zu_calloc((size_t)kk + 1, sizeof(fastf_t), "nmg_nurb_calc_oslo newknots");

    struct oslo_mat *head = nullptr, *tail = nullptr;
    int mu = 0;
    for (int j = 0; j < nr; j++) {
        struct oslo_mat *row = (struct oslo_mat *)zu_calloc(1, sizeof(struct oslo_mat), "nmg_nurb_calc_oslo row");
        if (tail) tail->next = row;
        else head = row;
        tail = row;

        while (mu + 1 < tau_kv->k_size && tau[mu + 1] <= t[j]) mu++;

        int muprim = mu;
        // Where the new knots repeat an old one, the start moves back by the repeats still ahead
        // in t, so that the matching below lines up equal knots.
        if (k > 1 && knot_eq(t[j + 1], tau[mu])) {
            muprim--;
            for (int i = j + 2; i < j + k && muprim > 0 && knot_eq(t[i], tau[muprim]); i++) muprim--;
        }

        int ih = muprim + 1;
        int v = 0;
        for (int p = 1; p < k; p++) {
            // Knots that pair with an old one are skipped and the rest are the inserted ones. With
            // none inserted, v stays 0 and the row copies one old point with weight 1.
            if (ih < tau_kv->k_size && knot_eq(t[j + p], tau[ih]))
                ih++;
            else
                newknots[v++] = t[j + p];
        }

        for (int i = 0; i <= kk; i++) ah[i] = 0.0;
        // Each row starts with its full weight in one slot; every inserted knot then spreads it
        // one slot lower.
        ah[kk - 1] = 1.0;
        if (k <= 1) {
            row->offset = mu;
            row->osize = 0;
            row->ovec = (fastf_t *)zu_malloc(sizeof(fastf_t), "nmg_nurb_calc_oslo ovec");
            row->ovec[0] = 1.0;
            continue;
        }

        for (int p = 1; p <= v; p++) {
            const fastf_t tj = newknots[p - 1];
            const int o = k - muprim;
            fastf_t beta1 = 0.0;
            // Once p exceeds muprim the loop below starts at index 1, so the share coming from the
            // left end is worked out here from tau[0].
            if (p > muprim) beta1 = ah[o] * (tj - tau[0]) / (tau[k - v + p] - tau[0]);
            const int il = (muprim - p + 1) > 1 ? (muprim - p + 1) : 1;
            const int iu = muprim < (nr - 1 + v - p) ? muprim : (nr - 1 + v - p);
            for (int i = il; i <= iu; i++) {
                const fastf_t d1 = tj - tau[i];
                const fastf_t d2 = tau[i + k - v + p - 1] - tj;
                // Splits a weight into two shares that add up to it again. For 0.5 between knots 0
                // and 1, d1 and d2 are both 0.5 and a weight of 1 becomes 0.5 and 0.5.
                const fastf_t beta = ah[i + o - 1] / (d1 + d2);
                ah[i + o - 2] = d2 * beta + beta1;
                beta1 = d1 * beta;
            }
            ah[iu + o - 1] = beta1;
            // Here the right end has cut the range short, so the share of the next slot is added
            // using the last old knot.
            if (iu < muprim) {
                const fastf_t kkk = tau[tau_kv->k_size - 1];
                ah[iu + o - 1] = beta1 + (kkk - tj) * ah[iu + o] / (kkk - tau[iu + 1]);
            }
        }

        row->osize = v;
        row->offset = (muprim - v) > 0 ? (muprim - v) : 0;
        row->ovec = (fastf_t *)zu_malloc((size_t)(v + 1) * sizeof(fastf_t), "nmg_nurb_calc_oslo ovec");
        for (int q = 0; q <= v; q++) row->ovec[q] = ah[k - 1 - v + q];
    }

    zu_free(ah, "nmg_nurb_calc_oslo ah");
    zu_free(newknots, "nmg_nurb_calc_oslo newknots");
    return head;
}

// Rows lower up to but excluding upper are applied, and the first result goes to new_pts[0].
// Strides count values, not points, so a row or a column of a mesh can be mapped. The two arrays
// must not overlap, because each output is zeroed before the old points are read.
void nmg_nurb_map_oslo(const struct oslo_mat *oslo, const fastf_t *old_pts, fastf_t *new_pts, int o_stride,
                       int n_stride, int lower, int upper, int pt_type) {
    const int coords = RT_NURB_EXTRACT_COORDS(pt_type);
    if (lower >= upper || coords <= 0) return;
    const struct oslo_mat *row = oslo;
    for (int j = 0; j < lower && row; j++) row = row->next;
    for (int j = lower; j < upper && row; j++, row = row->next) {
        fastf_t *out = new_pts + (long)(j - lower) * n_stride;
        for (int c = 0; c < coords; c++) out[c] = 0.0;
        for (int p = 0; p <= row->osize; p++) {
            const fastf_t w = row->ovec[p];
            const fastf_t *in = old_pts + (long)(row->offset + p) * o_stride;
            // Weights of rational points are summed like any other coordinate, with no division
            // here.
            for (int c = 0; c < coords; c++) out[c] += w * in[c];
        }
    }
}

void nmg_nurb_free_oslo(struct oslo_mat *om) {
    while (om) {
        // The link must be read before its row is freed.
        struct oslo_mat *next = om->next;
        zu_free(om->ovec, "nmg_nurb_free_oslo ovec");
        zu_free(om, "nmg_nurb_free_oslo row");
        om = next;
    }
}

void nmg_nurb_pr_oslo(const struct oslo_mat *om) {
    for (; om; om = om->next) {
        fprintf(stderr, "%p offset %d osize %d next %p\n", (const void *)om, om->offset, om->osize,
                (const void *)om->next);
        // osize is the last index, hence the inclusive bound.
        for (int j = 0; j <= om->osize; j++) fprintf(stderr, "\t%f", om->ovec[j]);
        fprintf(stderr, "\n");
    }
}
