// Screened Poisson surface reconstruction of an oriented point cloud: the adapters that hand the
// caller's arrays to the solver and collect the extracted mesh, and the wrapper around the solver
// and the level-set extraction.
#include <zg/spsr.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include "spsr/dual_mc.h"
#include "spsr/poisson_solver.h"
#include "spsr_private.h"

namespace zg::spsr {

// Rewinds to the first sample, so the cloud can be read through more than once. Without it, read
// keeps returning false after a full pass.
void PtStream::reset() {
    next_ = 0;
}

bool PtStream::read(OrientedPoint &d) {
    // The sign test must precede the cast, because a count of -1 would turn into 4294967295 and
    // let the read run past the arrays.
    if (count_ < 0 || next_ >= uint32_t(count_)) return false;
    for (int a = 0; a < 3; a++) {
        d.position[a] = points_[next_][a];
        d.normal[a] = normals_[next_][a];
    }
    next_++;
    return true;
}

size_t VertexStream::size() const {
    return coords_.size() / 3;
}

// Appends three coordinates and returns the zero-based index of the new vertex: with 6 values
// stored, the insert makes 9, size() gives 3 and the result is 2.
size_t VertexStream::write(const Point3 &p) {
    coords_.insert(coords_.end(), p.begin(), p.end());
    return size() - 1;
}

size_t PolygonStream::size() const {
    return polygons_.size();
}

size_t PolygonStream::write(const std::vector<int> &poly) {
    polygons_.push_back(poly);
    return polygons_.size() - 1;
}

// Flattens the collected mesh into newly allocated arrays that pass to the caller. An empty list
// yields a count of 0 and a null pointer, with no allocation.
void copy_mesh_out(int **faces, int *num_faces, point_t **points, int *num_points,
                   const std::vector<double> &coords,
                   const std::vector<std::vector<int>> &polygons) {
    *num_faces = int(polygons.size());
    *num_points = int(coords.size() / 3);
    zu_log("Point cnt: %d\n", *num_points);
    zu_log("Face cnt: %d\n", *num_faces);

    *faces = nullptr;
    if (*num_faces > 0) {
        *faces = (int *)zu_calloc(3 * size_t(*num_faces), sizeof(int), "faces array");
        for (int j = 0; j < *num_faces; j++) {
            const std::vector<int> &poly = polygons[size_t(j)];
            if (poly.size() != 3) {
                zu_log("Warning: polygon %d is not a triangle (has %zu vertices)\n", j,
                       poly.size());
                // The skipped polygon still occupies its slot and counts in num_faces, so face j
                // of the output always corresponds to polygon j.
                continue;
            }
            for (int k = 0; k < 3; k++) (*faces)[3 * j + k] = poly[size_t(k)];
        }
    }
    *points = nullptr;
    if (*num_points > 0) {
        *points = (point_t *)zu_calloc(size_t(*num_points), sizeof(point_t), "points array");
        for (int i = 0; i < *num_points; i++)
            for (int a = 0; a < 3; a++) (*points)[i][a] = coords[3 * size_t(i) + size_t(a)];
    }
}

}  // namespace zg::spsr

int zg_3d_spsr(int **faces, int *num_faces, point_t **points, int *num_points,
               const point_t *input_points, const vect_t *input_normals, int num_input_points,
               const struct zg_spsr_options *options) {
    using namespace zg::spsr;

    // The kit's loops may use several threads from now on.
    parallel_loops = true;

    // Null options select the defaults given here; the scale, solver accuracy and point weight are
    // fixed for every call.
    PoissonParams params;
    params.depth = options ? options->depth : 8;
    params.full_depth = options ? options->full_depth : 11;
    params.samples_per_node = options ? options->samples_per_node : 1.5;
    params.scale = 1.1;
    params.cg_accuracy = 1e-3;
    params.point_weight = 2.0;

    PtStream input(input_points, input_normals, num_input_points);
    const std::unique_ptr<PoissonSolution> solution = solve_screened_poisson(input, params);

    // These outlive the streams in the block below, which fill them, because copy_mesh_out reads
    // them after the block ends.
    std::vector<double> coords;
    std::vector<std::vector<int>> polygons;
    {
        VertexStream vertices(coords);
        PolygonStream polys(polygons);
        TransformedVertexStream to_model(solution->unit_to_model(), vertices);
        // The lambda captures this reference, so the solution has to stay alive until the
        // extraction returns.
        const PoissonSolution &sol = *solution;
        extract_level_set(
            sol.tree(), [&sol](const Point3 &p) { return sol.value(p); }, sol.iso_value(), to_model,
            polys);
    }

    copy_mesh_out(faces, num_faces, points, num_points, coords, polygons);
    return 0;
}
