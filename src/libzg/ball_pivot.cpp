// Ball-pivoting surface reconstruction entry: radius preparation and the compacted result arrays.
#include <zg/ball_pivot.h>
#include <zg/trimesh.h>
#include <zu/bomb.h>
#include <zu/malloc.h>

#include <algorithm>
#include <new>
#include <vector>

#include "ball_pivot_private.h"

namespace {

// Caller's radii: positive values, sorted, without exact duplicates.
std::vector<double> caller_radii(const fastf_t *radii, int num_radii) {
    std::vector<double> out;
    // An empty result, from a null or empty list or one without positive values, makes
    // zg_3d_ballpivot choose its own radii.
    if (!radii || num_radii <= 0) return out;
    for (int i = 0; i < num_radii; i++)
        if (radii[i] > 0.0) out.push_back(radii[i]);
    std::sort(out.begin(), out.end());
    // unique drops only adjacent equals, so the sort has to come first: {2, 0, 1, 2} ends as {1,
    // 2}.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Three radii from the nearest-neighbour distances; empty when every point has a duplicate.
// spacing gets the mean nearest-neighbour distance.
std::vector<double> automatic_radii(const std::vector<bpiv::Vec3> &pts, double &spacing) {
    std::vector<double> L;
    double F = spacing = bpiv::meanSpacing(pts, &L);
    if (F > 0.0 && L.size() >= 3) {
        size_t n = pts.size();
        std::sort(L.begin(), L.end());
        double m = L[n / 2];
        double p = L[(size_t)((double)(n - 1) * 0.9)];
        // The radii rise strictly from r0 to r2. With the mean F, median m and upper value p all
        // 1, m09 is 0.9, r1 is 1.2, and q is 1.1, which is not above r1, so r2 becomes 1.1 * 1.2 =
        // 1.32.
        double m09 = 0.9 * m;
        // The median is zero when many points coincide; the mean then supplies the smallest
        // radius.
        double r0 = m09 > 0.0 ? m09 : 0.8 * F;
        double r1 = 1.2 * F > m09 ? 1.2 * F : 1.1 * m09;
        // The cap of 2.5 * F keeps a few far-off points from inflating the largest radius.
        double q = 1.1 * p < 2.5 * F ? 1.1 * p : 2.5 * F;
        double r2 = q > r1 ? q : 1.1 * r1;
        if (!(r1 > 0.0)) r1 = 1.2 * F;
        if (!(r2 > 0.0)) r2 = 2.0 * F;
        return {r0, r1, r2};
    }
    if (F > 0.0) return {1.5 * F};
    return {};
}

void set_empty(int **faces, int *num_faces, point_t **points, int *num_points) {
    *faces = nullptr;
    *points = nullptr;
    *num_faces = 0;
    *num_points = 0;
}

}  // namespace

// Returns 0 on success, -1 for bad arguments, -2 when no radius or no face results, and -3 when
// compacting fails. Only -1 leaves the outputs untouched, since the pointers themselves may be
// null.
int zg_3d_ballpivot(int **faces, int *num_faces, point_t **points, int *num_points,
                    const point_t *input_points, const vect_t *input_normals, int num_input_points,
                    const fastf_t *radii, int num_radii) {
    if (!faces || !num_faces || !points || !num_points || !input_points || !input_normals ||
        num_input_points < 3)
        return -1;

    // Declared outside the try block so that the indices outlive the pivoter and its working data.
    std::vector<int> flat;
    try {
        std::vector<bpiv::Vec3> pts((size_t)num_input_points), nrm((size_t)num_input_points);
        for (size_t i = 0; i < pts.size(); i++)
            for (int k = 0; k < 3; k++) {
                pts[i][k] = input_points[i][k];
                nrm[i][k] = input_normals[i][k];
            }

        // Measured here only for automatic radii; otherwise the run measures it itself.
        double spacing = 0.0;
        std::vector<double> use_radii = caller_radii(radii, num_radii);
        if (use_radii.empty()) use_radii = automatic_radii(pts, spacing);
        if (use_radii.empty()) {
            set_empty(faces, num_faces, points, num_points);
            return -2;
        }

        bpiv::Pivoter pivoter(pts, nrm);
        // Stays 0 for caller's radii, which makes reconstruct measure the spacing.
        pivoter.mean_spacing = spacing;
        bpiv::Mesh mesh = pivoter.reconstruct(use_radii);
        flat.reserve(3 * mesh.faces.size());
        for (const auto &t : mesh.faces) flat.insert(flat.end(), t.begin(), t.end());
    } catch (const std::bad_alloc &) {
        zu_bomb("zg_3d_ballpivot: out of memory\n");
    }

    if (flat.empty()) {
        set_empty(faces, num_faces, points, num_points);
        return -2;
    }
    int *out_faces = nullptr;
    point_t *out_points = nullptr;
    int out_num_points = 0;
    // The indices in flat count in input order, so they are resolved against input_points rather
    // than a reordered copy.
    int nf = zg_trimesh_3d_gc(&out_faces, &out_points, &out_num_points, flat.data(),
                              (int)(flat.size() / 3), input_points);
    if (nf < 0) {
        set_empty(faces, num_faces, points, num_points);
        return -3;
    }
    *faces = out_faces;
    *points = out_points;
    *num_points = out_num_points;
    *num_faces = nf;
    return 0;
}
