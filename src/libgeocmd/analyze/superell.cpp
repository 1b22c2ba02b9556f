// Summary reports of the superellipsoid, the sketch and the primitives whose own volume, area
// and centroid operations answer.

#include <cmath>

#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/prim/superell.h>
#include <zn/vmath.h>
#include <zu/vls.h>

#include "analyze_private.h"

namespace {

// Prints volume, area and centroid for primitives that can compute them through their function
// table, and works out the superellipsoid's figures from its three axis lengths. A value starts at
// -1 and keeps it when the primitive has no routine, which the volume table shows as undetermined.
// print_centroid calls its routine unchecked, so callers test for it first. Lengths, areas and
// volumes are scaled to local units just before printing.
void print_centroid(struct ged *gedp, const struct rt_db_internal *ip) {
    point_t c = {0, 0, 0};
    ip->idb_functab->ft_centroid(&c, ip);
    const double b2l = gedp->dbip->dbi_base2local;
    zu_vls_printf(gedp->ged_result, "\n    Centroid: (%g, %g, %g)\n", c[X] * b2l, c[Y] * b2l, c[Z] * b2l);
}

}  // namespace

void analyze_general(struct ged *gedp, const struct rt_db_internal *ip) {
    fastf_t volume = -1, area = -1;
    const double b2l = gedp->dbip->dbi_base2local;
    // The negative start value must pass through unscaled, hence the sign tests below. The
    // centroid is printed ahead of the table.
    if (ip->idb_functab->ft_volume) ip->idb_functab->ft_volume(&volume, ip);
    if (ip->idb_functab->ft_surf_area) ip->idb_functab->ft_surf_area(&area, ip);
    if (ip->idb_functab->ft_centroid) print_centroid(gedp, ip);
    print_volume_table(gedp, volume < 0 ? volume : volume * b2l * b2l * b2l,
                       area < 0 ? area : area * b2l * b2l,
                       volume < 0 ? volume : volume / ANALYZE_MM3_PER_GALLON);
}

void analyze_sketch(struct ged *gedp, const struct rt_db_internal *ip) {
    fastf_t area = -1;
    const double b2l = gedp->dbip->dbi_base2local;
    if (ip->idb_functab->ft_surf_area) ip->idb_functab->ft_surf_area(&area, ip);
    // A missing routine leaves -1, so neither that nor an area of zero prints a line.
    if (area > 0) zu_vls_printf(gedp->ged_result, "\nTotal Area: %10.8f", area * b2l * b2l);
    if (ip->idb_functab->ft_centroid) print_centroid(gedp, ip);
}

void analyze_superell(struct ged *gedp, const struct rt_db_internal *ip) {
    const auto *sup = static_cast<const struct rt_superell_internal *>(ip->idb_ptr);
    const double tol = 1e-5;
    const double a = MAGNITUDE(sup->A), b = MAGNITUDE(sup->B), c = MAGNITUDE(sup->C);
    const double b2l = gedp->dbip->dbi_base2local;
    // The ellipsoid formula on the three axis lengths: 2, 2 and 1 give 16 * pi / 3, about 16.755.
    const double volume = 4.0 * M_PI * a * b * c / 3.0;
    auto eq = [&](double u, double v) { return std::fabs(u - v) < tol; };

    double area;
    // The sphere needs its own case, as its eccentricity of 0 would be a divisor below. The three
    // pairs are tested because closeness within a tolerance does not carry over: a near b and b
    // near c can leave a and c apart.
    if (eq(a, b) && eq(a, c) && eq(b, c)) {
        area = 4.0 * M_PI * a * a;
    } else {
        // The spheroid: the equal pair and the third length.
        double pair, third;
        if (eq(a, b)) {
            pair = a, third = c;
        } else if (eq(a, c)) {
            pair = a, third = b;
        } else if (eq(b, c)) {
            pair = b, third = a;
        } else {
            zu_vls_printf(gedp->ged_result, "   Cannot find surface area\n");
            // With three different lengths the report ends here, before the volume table.
            return;
        }
        // M is the longer and m the shorter length. For 2, 2, 1 they are 2 and 1, so e = sqrt(3) /
        // 2, about 0.866. With the sphere handled above, e is greater than 0.
        const double M = std::fmax(pair, third), m = std::fmin(pair, third);
        const double e = std::sqrt(M * M - m * m) / M;
        // An equal pair at least as long as the third length makes an oblate spheroid; the
        // two areas agree with the ellipsoid's own area routine (2, 2, 1 gives 34.68753081).
        if (pair >= third)  // oblate
            area = 2.0 * M_PI * M * M + M_PI * (m * m / e) * std::log((1 + e) / (1 - e));
        else  // prolate
            area = 2.0 * M_PI * m * m + 2.0 * M_PI * (M * m / e) * std::asin(e);
    }
    print_volume_table(gedp, volume * b2l * b2l * b2l, area * b2l * b2l, volume / ANALYZE_MM3_PER_GALLON);
}
