// Smooth remeshing of an indexed triangle mesh through our isotropic remesher: clean the input,
// remesh it to the target vertex count and copy the result into caller-owned arrays.
#include <zg/remesh.h>

#include <math.h>

#include <new>

#include <zu/bomb.h>
#include <zu/malloc.h>

#include "remesh/isotropic_remesh.h"

namespace {

// Rounds of split, collapse, flip and relaxation before the requested relaxation iterations.
constexpr int kBaseRounds = 5;

const zg_remesh_settings kDefaultSettings = {0, 10.0, 0.04, 5, 30};

// Returns 0 on success and -1 on rejected input or a failed remesh. The output pointers are
// written only after the last failure return, so on -1 they keep the nulls and zeros set by the
// caller below.
int remesh(int **ofaces, int *n_ofaces, point_t **opnts, int *n_opnts, const int *faces, int num_faces,
           const point_t *pnts, int num_pnts, const zg_remesh_settings &s)
{
    // Target vertex count.
    long long target = s.target_count;
    // Without a positive target, the goal is a multiple of the input vertex count, taken before
    // merging: 500 points at 10.0 give 5000.
    if (target <= 0) {
        const double mult = s.point_multiplier > 0.0 ? s.point_multiplier : 10.0;
        const double t = mult * (double)num_pnts;
        // The bound is tested in double, before the cast, because converting an out-of-range
        // double to an integer is undefined.
        target = t < 2147483647.0 ? (long long)t : 2147483647LL;
        // A small multiplier can truncate to zero (0.001 * 500 = 0.5), so the input count is used
        // instead.
        if (target <= 0) target = num_pnts;
    }
    // Zero is kept as a valid request and leaves just the base rounds; only a negative value
    // selects 5.
    const int lloyd = s.lloyd_iterations < 0 ? 5 : s.lloyd_iterations;

    zg::remesh::TriMesh in;
    in.points.resize((size_t)num_pnts);
    for (int i = 0; i < num_pnts; i++) {
        for (int k = 0; k < 3; k++) {
            if (!isfinite(pnts[i][k])) return -1;
            in.points[i][k] = pnts[i][k];
        }
    }
    in.tris.resize((size_t)num_faces);
    for (int f = 0; f < num_faces; f++) {
        for (int k = 0; k < 3; k++) {
            const int v = faces[3 * f + k];
            // Indices are zero-based, and one bad index rejects the whole mesh.
            if (v < 0 || v >= num_pnts) return -1;
            in.tris[f][k] = v;
        }
    }

    // Merge coincident vertices and drop degenerate and repeated triangles.
    const double diag = zg::remesh::bbox_diagonal(in);
    // The merge distance scales with the model: a diagonal of 200 gives 2e-6.
    const zg::remesh::TriMesh clean = zg::remesh::clean_mesh(in, diag > 0.0 ? 0.01 * 1e-6 * diag : 0.0);
    if (clean.tris.empty()) return -1;

    zg::remesh::TriMesh out;
    if (!zg::remesh::isotropic_remesh(clean, (size_t)target, kBaseRounds + lloyd, out)) return -1;
    if (out.points.empty() || out.tris.empty()) return -1;

    // Both arrays are allocated after the last failure return, so no error path has to free them.
    // They pass to the caller.
    point_t *pts = (point_t *)zu_calloc(out.points.size(), sizeof(point_t), "zg_trimesh_remesh verts");
    for (size_t i = 0; i < out.points.size(); i++) {
        for (int k = 0; k < 3; k++) pts[i][k] = out.points[i][k];
    }
    int *tri = (int *)zu_calloc(out.tris.size() * 3, sizeof(int), "zg_trimesh_remesh faces");
    for (size_t f = 0; f < out.tris.size(); f++) {
        for (int k = 0; k < 3; k++) tri[3 * f + k] = out.tris[f][k];
    }
    *opnts = pts;
    *n_opnts = (int)out.points.size();
    *ofaces = tri;
    *n_ofaces = (int)out.tris.size();
    return 0;
}

}  // namespace

extern "C" int zg_trimesh_remesh(int **ofaces, int *n_ofaces, point_t **opnts, int *n_opnts, const int *faces,
                                 int num_faces, const point_t *pnts, int num_pnts,
                                 const struct zg_remesh_settings *settings)
{
    // A call refused here leaves the outputs untouched; past this point they are cleared first.
    if (!ofaces || !n_ofaces || !opnts || !n_opnts || !faces || !pnts || num_faces < 1 || num_pnts < 1) return -1;
    *ofaces = nullptr;
    *opnts = nullptr;
    *n_ofaces = 0;
    *n_opnts = 0;
    try {
        return remesh(ofaces, n_ofaces, opnts, n_opnts, faces, num_faces, pnts, num_pnts,
                      settings ? *settings : kDefaultSettings);
    } catch (const std::bad_alloc &) {
        zu_bomb("zg_trimesh_remesh: out of memory\n");
    }
    return -1;
}
