// Displacement-map tessellation on a 1024 x 1024 fractal terrain: the decimating path with an
// absolute tolerance of 4 grid steps, its decimation alone beside OpenMesh's Decimater with
// ModQuadric on the same sampled surface down to the same face count, and the full terrain
// mesher (triangulateVolume) for reference.

#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>
#include <topomesh/nmg_mk.h>
#include <tracer/prim/dsp.h>
#include <zn/defines.h>
#include <zu/list.h>

#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#include <OpenMesh/Tools/Decimater/DecimaterT.hh>
#include <OpenMesh/Tools/Decimater/ModQuadricT.hh>
#include <iostream>
#include <vector>

#include "../src/libtracer/prim/dsp/dsp_tess_private.h"
#include "../src/libtracer/prim/mesh_decimate/mesh_decimate.h"
#include "fractal_terrain.h"
#include "ratio_reporter.h"

namespace {

// Times four meshing jobs on one fractal map that is built on first use and shared. The map's
// heights become a TerrainData, which feeds the whole decimating path and the full mesher
// directly, and the two bare decimations through the grid from sampled(). BM_our_decimation must
// run before BM_openmesh_decimation, because the face count it leaves in g_our_faces is the
// other's target. main then compares those two by their reported names.
constexpr uint32_t kSize = 1024;
constexpr double kEff = 4.0;  // grid steps (the map's solid-to-model matrix is the identity)

struct Map {
    // heights is declared first, so it is filled before the body runs. dsp_buf points into its
    // storage, so the vector must not be resized nor the Map copied while dsp is in use. The
    // terrain is derived last, once dsp is complete.
    Map() : heights(fractal_terrain(kSize)) {
        dsp.magic = RT_DSP_INTERNAL_MAGIC;
        dsp.dsp_xcnt = dsp.dsp_ycnt = kSize;
        // Multiples of 5 (0, 5, 10, 15) are the diagonal of a 4 x 4 matrix.
        for (int i = 0; i < 16; i++) dsp.dsp_stom[i] = (i % 5 == 0) ? 1.0 : 0.0;
        dsp.dsp_buf = heights.data();
        dsp.dsp_datasrc = RT_DSP_SRC_FILE;
        dsp_terrain_data(&dsp, terrain);
    }
    std::vector<uint16_t> heights;
    rt_dsp_internal dsp{};
    Fellmark::TerrainData terrain;
};

Map &the_map() {
    static Map m;
    return m;
}

// The surface the decimating path hands to the decimation: samples every `stride` cells, two
// triangles per sampled cell with a non-empty corner.
struct Surface {
    std::vector<double> verts;
    std::vector<uint32_t> faces;
};

const Surface &sampled() {
    static const Surface s = [] {
        const Fellmark::TerrainData &t = the_map().terrain;
        const int stride = 2;  // feature 4 grid steps
        std::vector<int> xs;
        for (int v = 0; v < t.width; v += stride) xs.push_back(v);
        // Keeps the far border when the stride skips it: a width of 1024 gives 0, 2, ..., 1022,
        // then 1023, so the last cell is one step wide. The same positions serve rows and columns,
        // which assumes a square map.
        if (xs.back() != t.width - 1) xs.push_back(t.width - 1);
        const size_t n = xs.size();
        Surface out;
        for (size_t j = 0; j < n; j++)
            for (size_t i = 0; i < n; i++)
                out.verts.insert(out.verts.end(),
                                 {(double)xs[i], t.originY - xs[j], t.heights[xs[j]][xs[i]]});
        for (uint32_t j = 0; j + 1 < n; j++) {
            for (uint32_t i = 0; i + 1 < n; i++) {
                // y falls as j grows, so a, c, b and b, c, d both run counter-clockwise seen from
                // above and their normals point to +z. The two triangles share the edge b-c.
                const uint32_t a = j * (uint32_t)n + i, b = a + 1, c = a + (uint32_t)n, d = c + 1;
                out.faces.insert(out.faces.end(), {a, c, b, b, c, d});
            }
        }
        return out;
    }();
    return s;
}

// Faces left by the latest run of our decimation; still 0 if that benchmark was filtered out.
size_t g_our_faces = 0;

void BM_dsp_decimate_path(benchmark::State &state) {
    Map &map = the_map();
    const zn_tol tol = ZN_TOL_INIT_STD;
    for (auto _ : state) {
        // Every pass needs an empty model, since the path adds its region to the one it is given.
        // Creating it is timed, destroying it is not.
        model *m = nmg_mm();
        nmgregion *r = nullptr;
        zu_list vlfree;
        ZU_LIST_INIT(&vlfree);
        const int result = dsp_tess_decimate(&r, m, &map.dsp, map.terrain, &tol, &vlfree, kEff);
        zu_list_free(&vlfree);
        state.PauseTiming();
        if (result != 0) state.SkipWithError("decimating path failed");
        nmg_km(m);
        state.ResumeTiming();
    }
}

void BM_our_decimation(benchmark::State &state) {
    const Surface &s = sampled();
    for (auto _ : state) {
        // The decimation works in place on the caller's arrays, so each pass gets fresh copies,
        // made while the clock is stopped.
        state.PauseTiming();
        std::vector<double> verts = s.verts;
        std::vector<uint32_t> faces = s.faces;
        state.ResumeTiming();
        mdOperation op;
        mdOperationInit(&op);
        // The strides are in bytes: 24 for three doubles per vertex, 12 for three 4-byte indices
        // per face.
        mdOperationData(&op, verts.size() / 3, verts.data(), MD_FORMAT_DOUBLE, 24, faces.size() / 3,
                        faces.data(), 4, 12);
        // The strength grows with the 2/3 power of the tolerance: 4 gives about 2.52, times the
        // constant about 6.35, and a tolerance eight times as large would quadruple it.
        mdOperationStrength(&op, pow(kEff, 2.0 / 3.0) * 2.5198420997897);
        mdMeshDecimation(&op, 1, MD_FLAGS_PLANAR_Z | MD_FLAGS_NORMAL_ORIENTATION);
        g_our_faces = op.tricount;
    }
    state.counters["faces"] = (double)g_our_faces;
}

void BM_openmesh_decimation(benchmark::State &state) {
    using Mesh = OpenMesh::TriMesh_ArrayKernelT<>;
    const Surface &s = sampled();
    size_t faces_left = 0;
    for (auto _ : state) {
        // Building the half-edge mesh is left out of the time, but setting up the decimater and
        // its quadrics is counted.
        state.PauseTiming();
        Mesh mesh;
        std::vector<Mesh::VertexHandle> vh;
        vh.reserve(s.verts.size() / 3);
        for (size_t i = 0; i < s.verts.size(); i += 3)
            vh.push_back(mesh.add_vertex(
                Mesh::Point((float)s.verts[i], (float)s.verts[i + 1], (float)s.verts[i + 2])));
        for (size_t f = 0; f < s.faces.size(); f += 3)
            mesh.add_face(vh[s.faces[f]], vh[s.faces[f + 1]], vh[s.faces[f + 2]]);
        state.ResumeTiming();
        OpenMesh::Decimater::DecimaterT<Mesh> decimater(mesh);
        OpenMesh::Decimater::ModQuadricT<Mesh>::Handle quadric;
        decimater.add(quadric);
        decimater.initialize();
        // A vertex target of 0 never stops the run, so the face count alone decides, unless no
        // legal collapse remains.
        decimater.decimate_to_faces(0, g_our_faces);
        state.PauseTiming();
        // Collapsed faces are only marked as deleted, and n_faces counts them until the collection
        // removes them.
        mesh.garbage_collection();
        faces_left = mesh.n_faces();
        state.ResumeTiming();
    }
    state.counters["faces"] = (double)faces_left;
}

void BM_triangulate_volume(benchmark::State &state) {
    const Fellmark::TerrainData &t = the_map().terrain;
    // With no buffer the stream discards what is written. The saved one must go back before
    // returning, or later output to std::cout would be lost too.
    std::streambuf *saved = std::cout.rdbuf(nullptr);  // the mesher's progress lines
    for (auto _ : state) {
        Fellmark::TerrainMesh mesh;
        Fellmark::triangulateVolume(mesh, t);
        benchmark::DoNotOptimize(mesh.triangles.data());
    }
    std::cout.rdbuf(saved);
}

// Benchmarks run in the order registered here, which puts our decimation ahead of OpenMesh's. The
// iteration counts are part of the names that main passes to PrintRatio.
BENCHMARK(BM_dsp_decimate_path)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_our_decimation)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_openmesh_decimation)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_triangulate_volume)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Target: our decimation within 3x OpenMesh's time (a ratio of at least 0.333).
    reporter.PrintRatio("decimation (OpenMesh time / ours), 512 x 512 samples",
                        "BM_our_decimation/iterations:3", "BM_openmesh_decimation/iterations:3");
    benchmark::Shutdown();
    return 0;
}
