// Mesh decimation by feature size: vertices sharing a grid cell collapse onto one of them.
#include <zg/trimesh.h>
#include <zn/vmath.h>
#include <zu/malloc.h>

#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "trimesh_private.h"

using zg_trimesh_detail::faces_in_range;

namespace {

// Digits of the integer part of log10(v); a value of 0 counts as 0 digits so that log10(0) never
// reaches the integer conversion.
long log10_digits(fastf_t v) {
    if (!(v > 0.0)) return 0;
    return (long)std::log10(v);
}

int64_t quantise(fastf_t scale, fastf_t v) {
    fastf_t s = scale * v;
    return (int64_t)(s < 0 ? -std::floor(-s + 0.5) : std::floor(s + 0.5));
}

}  // namespace

extern "C" int zg_trimesh_decimate(int **ofaces, int *n_ofaces, const int *faces, int num_faces,
                                   const point_t *pnts, int num_pnts,
                                   zg_decimate_settings *settings) {
    if (!ofaces || !n_ofaces || !faces || !pnts || !settings) return 1;
    if (num_faces <= 0 || num_pnts <= 0 || settings->method != 0) return 1;
    if (!faces_in_range(faces, (size_t)num_faces, (size_t)num_pnts)) return 1;

    // Used vertices and their box.
    std::set<int> used(faces, faces + 3 * (size_t)num_faces);
    point_t lo, hi;
    for (int k = 0; k < 3; k++) {
        lo[k] = hi[k] = pnts[*used.begin()][k];
    }
    for (int v : used)
        for (int k = 0; k < 3; k++) {
            lo[k] = std::fmin(lo[k], pnts[v][k]);
            hi[k] = std::fmax(hi[k], pnts[v][k]);
        }
    // A used vertex off the finite grid (an infinite or NaN coordinate) has no cell.
    for (int v : used)
        for (int k = 0; k < 3; k++)
            if (!std::isfinite(pnts[v][k])) return 1;
    fastf_t m = 0.0;
    for (int k = 0; k < 3; k++) m = std::fmax(m, std::fmax(std::fabs(lo[k]), std::fabs(hi[k])));

    if (settings->feature_size < VUNITIZE_TOL) {
        settings->feature_size = 0.01 * DIST_PNT_PNT(hi, lo);
    }
    // A derived feature size of 0 (all used vertices at one point) cannot set a grid.
    if (!(settings->feature_size > 0.0)) return 1;
    fastf_t scale = 10.0 / settings->feature_size;
    if (!std::isfinite(scale)) return 1;

    // Quantised coordinates could overflow 64-bit integers.
    if (log10_digits(m) + log10_digits(std::fabs(scale)) > 17) return 1;

    std::map<std::tuple<int64_t, int64_t, int64_t>, std::vector<int>> cells;
    for (int v : used)
        cells[{quantise(scale, pnts[v][0]), quantise(scale, pnts[v][1]),
               quantise(scale, pnts[v][2])}]
            .push_back(v);

    std::unordered_map<int, int> target;
    size_t redirected = 0, new_targets = 0;
    for (const auto &[key, members] : cells) {
        if (members.size() == 1) {
            target[members[0]] = members[0];
            continue;
        }
        point_t mean = {0, 0, 0};
        for (int v : members)
            for (int k = 0; k < 3; k++) mean[k] += pnts[v][k];
        for (int k = 0; k < 3; k++) mean[k] /= (fastf_t)members.size();
        int best = members[0];
        fastf_t best_d = -1.0;
        for (int v : members) {
            fastf_t d = DIST_PNT_PNT_SQ(pnts[v], mean);
            if (best_d < 0.0 || d < best_d) {
                best_d = d;
                best = v;
            }
        }
        for (int v : members) target[v] = best;
        new_targets++;
        redirected += members.size() - 1;
    }

    std::vector<int> kept;
    for (size_t f = 0; f < (size_t)num_faces; f++) {
        int a = target[faces[3 * f]], b = target[faces[3 * f + 1]], c = target[faces[3 * f + 2]];
        if (a == b || b == c || c == a) continue;
        kept.insert(kept.end(), {a, b, c});
    }
    int n_kept = (int)(kept.size() / 3);
    if (redirected)
        zu_vls_printf(&settings->msgs, "redirected %zd pnts to %zd new targets\n",
                      (ssize_t)redirected, (ssize_t)new_targets);
    if (n_kept != num_faces)
        zu_vls_printf(&settings->msgs, "removed %d faces\n", num_faces - n_kept);
    if (n_kept == 0) return 1;

    int *out = (int *)zu_calloc(kept.size(), sizeof(int), "ofaces");
    for (size_t i = 0; i < kept.size(); i++) out[i] = kept[i];
    *ofaces = out;
    *n_ofaces = n_kept;
    return 0;
}
