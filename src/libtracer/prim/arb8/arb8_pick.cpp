// Showing and picking an ARB8 in a view: the edge (or vertex) nearest a screen point, the vertex
// labels and the key point that edits are anchored to.

#include <stdio.h>
#include <string.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/bomb.h>

#include "arb8_private.h"

using namespace arb8;

namespace {

// Finds the edge or vertex of an ARB8 nearest a screen point and supplies label and key point
// positions in view space. Picking uses a table of position pairs for each type and reports
// results counted from 1. Picking and labels depend on the type found from the points, whereas the
// key point addresses a stored position directly.
struct PickList {
    int n;
    int e[12][2];
};

// Pick entries per type; a pair with equal ends stands for a single vertex.
const PickList kPick[5] = {
    {5, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},
    {9, {{0, 1}, {1, 2}, {2, 3}, {0, 3}, {0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}}},
    {10, {{0, 1}, {1, 2}, {2, 3}, {0, 3}, {0, 4}, {1, 4}, {2, 7}, {3, 7}, {4, 4}, {7, 7}}},
    {12,
     {{0, 1},
      {1, 2},
      {2, 3},
      {0, 3},
      {0, 4},
      {1, 5},
      {4, 5},
      {5, 6},
      {2, 6},
      {4, 6},
      {3, 4},
      {4, 4}}},
    {12,
     {{0, 1},
      {1, 2},
      {2, 3},
      {0, 3},
      {0, 4},
      {1, 5},
      {4, 5},
      {5, 6},
      {6, 7},
      {4, 7},
      {2, 6},
      {3, 7}}},
};

const rt_arb_internal *arb_of(const struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    const auto *aip = static_cast<const rt_arb_internal *>(ip->idb_ptr);
    RT_ARB_CK_MAGIC(aip);
    return aip;
}

}  // namespace

extern "C" {

// edge receives the place in the pick list of the type, counted from 1, and vert1 the end nearer
// to pt2. Points that match no type return -1.
int rt_arb_find_e_nearest_pt2(int *edge, int *vert1, int *vert2, const struct rt_db_internal *ip,
                              const point_t pt2, const mat_t mat, fastf_t ptol) {
    const rt_arb_internal *aip = arb_of(ip);
    int type = rt_arb_std_type(ip, &kTypeTol);
    if (type < 4 || type > 8) return -1;

    const zn_tol zero_tol = ZN_TOL_INIT_ZERO;
    double best = 1e73;
    const PickList &pl = kPick[type - 4];
    for (int i = 0; i < pl.n; i++) {
        const int a = pl.e[i][0], b = pl.e[i][1];
        point_t pa, pb;
        xform_pnt(pa, mat, aip->pt[a]);
        xform_pnt(pb, mat, aip->pt[b]);
        // Depth is dropped after the transform so that distances are measured on the screen.
        pa[2] = pb[2] = 0.0;

        if (a == b) {
            double d = zg_dist_pnt3_pnt3(pt2, pa);
            // A vertex entry within ptol wins at once, even over an edge that was closer earlier
            // in the list.
            if (d < ptol) {
                *edge = i + 1;
                *vert1 = *vert2 = a + 1;
                return 0;
            }
            if (d < best) {
                *edge = i + 1;
                *vert1 = *vert2 = a + 1;
                best = d;
            }
            continue;
        }

        fastf_t d = 0.0;
        fastf_t pca[2] = {0.0, 0.0};
        int code = zg_dist_pnt2_lseg2(&d, pca, pa, pb, pt2, &zero_tol);
        int near = a, far = b;
        switch (code) {
            // Here d is used as a position along the segment, not as a distance: 0.7 lies past the
            // middle, so b is the nearer end. With best at 0 no later distance can win, though a
            // later code 0, 1 or 2 still replaces the result.
            case 0:
                if (d >= 0.5) {
                    near = b;
                    far = a;
                }
                best = 0.0;
                break;
            case 1:
                best = 0.0;
                break;
            case 2:
                near = b;
                far = a;
                best = 0.0;
                break;
            case 3:
                if (!(d < best)) continue;
                best = d;
                break;
            case 4:
                if (!(d < best)) continue;
                near = b;
                far = a;
                best = d;
                break;
            case 5: {
                if (!(d < best)) continue;
                double foot_sq =
                    (pca[0] - pa[0]) * (pca[0] - pa[0]) + (pca[1] - pa[1]) * (pca[1] - pa[1]);
                double len_sq =
                    (pb[0] - pa[0]) * (pb[0] - pa[0]) + (pb[1] - pa[1]) * (pb[1] - pa[1]);
                // The foot is compared with half the length using squares, which needs no root.
                // For ends at 0 and 10 and a foot at 7, 49 is not below 25, so b is nearer; a tie
                // also goes to b.
                if (!(foot_sq < 0.25 * len_sq)) {
                    near = b;
                    far = a;
                }
                best = d;
                break;
            }
            default:
                continue;
        }
        *edge = i + 1;
        *vert1 = near + 1;
        *vert2 = far + 1;
    }
    return 0;
}

int rt_arb_labels(struct rt_point_labels *labels, int count, const mat_t mat,
                  const struct rt_db_internal *ip, const struct zn_tol *tol) {
    // Room for eight labels is required even when the type has fewer corners. The return value is
    // the number written, 0 if none.
    if (!labels || count < 8 || !ip) return 0;
    const rt_arb_internal *aip = arb_of(ip);
    int type = rt_arb_std_type(ip, tol ? tol : &kStdTol);
    if (type < 4 || type > 8) return 0;
    for (int v = 0; v < type; v++) {
        snprintf(labels[v].str, sizeof(labels[v].str), "%d", v + 1);
        xform_pnt(labels[v].pt, mat, aip->pt[kTypeVertices[type - 4][v]]);
    }
    return type;
}

// The returned name is either key itself or the constant "V1", so it may live only as long as the
// caller's string.
const char *rt_arb_keypoint(point_t *pt, const char *key, const mat_t mat,
                            const struct rt_db_internal *ip, const struct zn_tol *tol) {
    (void)tol;
    if (!pt || !ip) return nullptr;
    const rt_arb_internal *aip = arb_of(ip);
    static const char *const kNames[8] = {"V1", "V2", "V3", "V4", "V5", "V6", "V7", "V8"};
    if (!key) key = kNames[0];
    if (key[0] != 'V') return nullptr;
    int idx = 0;
    const char *used = kNames[0];
    // "V5" selects stored position 4. A name starting with V but without a digit from 1 to 8 next,
    // such as "V9", falls back to V1 and says so in the result.
    if (key[1] >= '1' && key[1] <= '8') {
        idx = key[1] - '1';
        used = key;
    }
    xform_pnt(*pt, mat, aip->pt[idx]);
    return used;
}

}  // extern "C"
