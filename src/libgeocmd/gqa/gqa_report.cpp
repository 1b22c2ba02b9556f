// The gqa report: average weights, volumes, centroids and inertia per object and for all
// objects, the per-region lines, the result lists and the regions hit too seldom.

#include <cmath>
#include <string>
#include <utility>

#include <tracer/raytrace.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/vls.h>

#include "gqa_private.h"

namespace gqa {
namespace {

// The average over the views that shot rays of f(v), with the lowest and highest value.
template <typename F>
double view_average(const run &r, F f, double *lo = nullptr, double *hi = nullptr) {
    // Views with a zero shot count are skipped, and the first view counted seeds both extremes, so
    // the starting zeros never pose as a minimum or maximum. Values 10 and 12 with a third view
    // that shot nothing give 11, low 10 and high 12. If no view shot a ray, the average and both
    // extremes are 0.
    double sum = 0, low = 0, high = 0;
    int n = 0;
    for (int v = 0; v < r.s.nviews; v++) {
        if (!r.st.m_shots[v]) continue;
        const double x = f(v);
        if (n == 0 || x < low) low = x;
        if (n == 0 || x > high) high = x;
        sum += x;
        n++;
    }
    if (lo) *lo = low;
    if (hi) *hi = high;
    return n ? sum / n : 0.0;
}

// The centroid from the weighted midpoints of the views and the average weight.
void centroid(const run &r, const vect_t *torque, double weight, point_t out) {
    // Cell area times the torque sum is weight times position, so dividing by the weight leaves a
    // coordinate: area 4, sum 50 and weight 20 give 10. The caller must rule out a zero weight
    // first.
    for (int k = 0; k < 3; k++)
        out[k] = view_average(r, [&](int v) { return cell_area(r.st, v) * torque[v][k]; }) / weight;
}

// The inertia about the centroid c of weight w from the moments and products of the views.
void inertia(struct zu_vls *res, const run &r, const vect_t *moi, const vect_t *poi, double w,
             const point_t c, const std::string &title) {
    double sm[3], sp[3];
    // Unlike the torques in centroid(), these values are averaged as stored, with no cell area
    // applied here.
    for (int k = 0; k < 3; k++) {
        sm[k] = view_average(r, [&](int v) { return moi[v][k]; });
        sp[k] = view_average(r, [&](int v) { return poi[v][k]; });
    }
    const double x = c[X], y = c[Y], z = c[Z];
    mat_t m;
    MAT_ZERO(m);
    // Parallel axis theorem: the moment about the model axis less the weight times the squared
    // distance of the centroid from that axis. With w = 2, y = 3 and z = 4, 50 is taken off.
    m[0] = sm[0] - w * (y * y + z * z);
    m[5] = sm[1] - w * (x * x + z * z);
    m[10] = sm[2] - w * (x * x + y * y);
    // The products are shifted with a plus because they follow the negative convention, minus the
    // sum of mass times x times y. The poi order is xy, xz, yz, and each value fills both mirrored
    // cells to keep the tensor symmetric.
    m[1] = m[4] = sp[0] + w * x * y;
    m[2] = m[8] = sp[1] + w * x * z;
    m[6] = m[9] = sp[2] + w * y * z;
    zn_mat_print_vls(title.c_str(), m, res);
}

void list_report(struct zu_vls *res, const run &r, const pair_list &list) {
    if (list.empty()) {
        zu_vls_printf(res, "No %s\n", list.name);
        return;
    }
    const ged_analysis_unit *len = r.units[0];
    zu_vls_printf(res, "list %s:\n", list.name);
    const struct region_pair *rp;
    ZU_LIST_FOR(rp, region_pair, &list.head.l) {
        // r2 is null for an entry that concerns a single region. The distance is converted to the
        // chosen length unit, while the coordinates are printed as stored.
        if (rp->r2)
            zu_vls_printf(res, "%s %s count:%lu dist:%g%s @ (%g %g %g)\n", rp->r1->reg_name,
                          rp->r2->reg_name, (unsigned long)rp->count, rp->max_dist / len->factor,
                          len->name, rp->coord[X], rp->coord[Y], rp->coord[Z]);
        else
            zu_vls_printf(res, "%s count:%lu dist:%g%s @ (%g %g %g)\n", rp->r1->reg_name,
                          (unsigned long)rp->count, rp->max_dist / len->factor, len->name,
                          rp->coord[X], rp->coord[Y], rp->coord[Z]);
    }
}

// The per-region lines: each region's per-view value (cell area times its sum, stored in the
// first array of pick) with its average and spread, in unit u.
template <typename Pick>
void region_lines(struct zu_vls *res, run &r, const char *fmt, const ged_analysis_unit *u,
                  Pick pick) {
    zu_vls_printf(res, "\tregions:\n");
    size_t i = 0;
    struct region *regp;
    ZU_LIST_FOR(regp, region, &r.st.raytrace_instance->rti_regions) {
        // Records are matched to regions by position alone, so r.regions must hold one entry per
        // region in the order of this list, and i must advance on each turn.
        const std::pair<double *, const double *> arrays = pick(r.regions[i++]);
        double *value = arrays.first;
        const double *sum = arrays.second;
        for (int v = 0; v < r.s.nviews; v++) value[v] = cell_area(r.st, v) * sum[v];
        double lo = 0, hi = 0;
        const double a = view_average(r, [&](int v) { return value[v]; }, &lo, &hi);
        // The spread is given as distances from the average: views of 10, 11 and 15 print 12 +(3)
        // -(2). fmt must take a string, a double, a string and two doubles, in that order.
        zu_vls_printf(res, fmt, regp->reg_name, a / u->factor, u->name, (hi - a) / u->factor,
                      (a - lo) / u->factor);
    }
}

// Linear scan comparing region pointers; a null r2 simply never matches.
bool in_overlap(const run &r, const struct region *regp) {
    const struct region_pair *rp;
    ZU_LIST_FOR(rp, region_pair, &r.overlapList.head.l) {
        if (rp->r1 == regp || rp->r2 == regp) return true;
    }
    return false;
}

}  // namespace

// Object weights and volumes are read as stored, but the region and total figures are derived here
// from the raw ray sums and written back into the run, so the shot counts and areas must still be
// those of the pass that made the sums.
void report(run &r) {
    settings &s = r.s;
    gqa_state &st = r.st;
    struct zu_vls *res = st.ged->ged_result;
    const ged_analysis_unit *vol = r.units[1], *wt = r.units[2];
    const int an = s.analyses;
    struct rt_i *rtip = st.raytrace_instance;

    // The heading shows twice the stored spacing: a stored 25 prints as 50.
    zu_vls_printf(res, s.plural_heading ? "Summaries (%gmm grid spacing):\n"
                                        : "Summary (%gmm grid spacing):\n",
                  s.spacing * 2.0);

    if (an & GQA_WEIGHT) {
        zu_vls_printf(res, "Weight:\n");
        for (object_data &o : r.objects) {
            const double w = view_average(r, [&](int v) { return o.o_weight[v]; });
            // A negative width makes printf left-justify, so names are padded on the right to
            // name_width.
            zu_vls_printf(res, "\t%*s %g %s\n", -s.name_width, o.o_name.c_str(), w / wt->factor,
                          wt->name);
            // Guards the division in centroid(). Moments are nested here because they are taken
            // about this centroid, so they need the centroid bit as well.
            if ((an & GQA_CENTROIDS) && std::fabs(w) >= 1e-77) {
                point_t c;
                centroid(r, o.o_lenTorque, w, c);
                zu_vls_printf(res, "\t\tcentroid: (%g %g %g) mm\n", c[X], c[Y], c[Z]);
                if (an & GQA_MOMENTS)
                    inertia(res, r, o.o_moi, o.o_poi, w, c,
                            "For the Moments and Products of Inertia For " + o.o_name);
            }
        }
        if (s.region_report)
            region_lines(res, r, "\t%s %g %s +(%g) -(%g)\n", wt,
                         [](per_region_data &p) -> std::pair<double *, const double *> {
                             return {p.r_weight, p.r_lenDensity};
                         });
        // Totals come from the model-wide sums, not from adding up the objects. A view without
        // rays gets 0 here and is then left out of the average.
        for (int v = 0; v < s.nviews; v++) st.m_weight[v] = st.m_lenDensity[v] * cell_area(st, v);
        const double t = view_average(r, [&](int v) { return st.m_weight[v]; });
        zu_vls_printf(res, "  Average total weight: %g %s\n", t / wt->factor, wt->name);
        if ((an & GQA_CENTROIDS) && std::fabs(t) >= 1e-77) {
            point_t c;
            centroid(r, st.m_lenTorque, t, c);
            zu_vls_printf(res, "  Average centroid: (%g %g %g) mm\n", c[X], c[Y], c[Z]);
            if (an & GQA_MOMENTS)
                inertia(res, r, st.m_moi, st.m_poi, t, c,
                        "For the Moments and Products of Inertia For\n\tAll Specified Objects");
        }
    }

    if (an & GQA_VOLUME) {
        zu_vls_printf(res, "Volume:\n");
        for (object_data &o : r.objects) {
            const double v = view_average(r, [&](int k) { return o.o_volume[k]; });
            zu_vls_printf(res, "\t%*s %g %s\n", -s.name_width, o.o_name.c_str(), v / vol->factor,
                          vol->name);
        }
        if (s.region_report)
            region_lines(res, r, "\t%s volume:%g %s +(%g) -(%g)\n", vol,
                         [](per_region_data &p) -> std::pair<double *, const double *> {
                             return {p.r_volume, p.r_len};
                         });
        for (int v = 0; v < s.nviews; v++) st.m_volume[v] = st.m_len[v] * cell_area(st, v);
        const double t = view_average(r, [&](int v) { return st.m_volume[v]; });
        zu_vls_printf(res, "  Average total volume: %g %s\n", t / vol->factor, vol->name);
    }

    // A requested analysis that found nothing still prints its "No ..." line; one that was not
    // requested prints nothing.
    if (an & GQA_OVERLAPS) list_report(res, r, r.overlapList);
    if (an & GQA_ADJ_AIR) list_report(res, r, r.adjAirList);
    if (an & GQA_GAPS) list_report(res, r, r.gapList);
    if (an & GQA_EXP_AIR) list_report(res, r, r.exposedAirList);

    size_t i = 0;
    struct region *regp;
    ZU_LIST_FOR(regp, region, &rtip->rti_regions) {
        const size_t hits = r.regions[i++].hits.load();
        // With the default threshold of 1 just the regions never hit get past this test; a
        // threshold of 0 reports none.
        if (hits >= s.nhits) continue;
        if (hits == 0) {
            // Quiet silences the regions with no hits at all; those hit too seldom are still
            // listed.
            if (s.quiet) continue;
            // A region in an overlap pair was met by a ray even though its hit count is 0, so
            // calling it not hit would mislead.
            if ((an & GQA_OVERLAPS) && in_overlap(r, regp)) continue;
            zu_vls_printf(res, "%s was not hit\n", regp->reg_name);
        } else {
            zu_vls_printf(res, "%s hit only %zu times (< %zu)\n", regp->reg_name, hits, s.nhits);
        }
    }
}

}  // namespace gqa
