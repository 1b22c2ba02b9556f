// Two levels of Loop, √3 and modified butterfly subdivision on a closed mesh of 10^5 triangles
// (a torus grid), beside OpenMesh's uniform subdividers on the same mesh, and one Loop level on
// an open grid of 10^5 triangles, whose boundary vertices need their boundary neighbours.

#include <benchmark/benchmark.h>

#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#include <OpenMesh/Tools/Subdivider/Uniform/LoopT.hh>
#include <OpenMesh/Tools/Subdivider/Uniform/ModifiedButterFlyT.hh>
#include <OpenMesh/Tools/Subdivider/Uniform/Sqrt3T.hh>

#include <cmath>
#include <vector>

#include "subd/subd_mesh.h"

namespace {

using OMesh = OpenMesh::TriMesh_ArrayKernelT<>;

// Flat arrays, three floats per vertex and three vertex indices per triangle, so every count is a
// size divided by 3.
struct Arrays {
    std::vector<float> v;
    std::vector<int> f;
};

// A torus of nu x nv quads split into triangles: 2 nu nv faces, every vertex of valence 6.
Arrays torus(int nu, int nv) {
    Arrays a;
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            // u goes round the main circle of radius 10 and w round the tube of radius 3. Neither
            // reaches 2 pi, so no point is stored twice.
            const double u = 2 * M_PI * i / nu, w = 2 * M_PI * j / nv;
            a.v.push_back(static_cast<float>((10 + 3 * std::cos(w)) * std::cos(u)));
            a.v.push_back(static_cast<float>((10 + 3 * std::cos(w)) * std::sin(u)));
            a.v.push_back(static_cast<float>(3 * std::sin(w)));
        }
    // Matches the order in which the points were pushed, j fastest, and wraps both ways, which is
    // what closes the mesh: for 250 x 200, id(250, 200) is id(0, 0) = 0.
    auto id = [&](int i, int j) { return ((i + nu) % nu) * nv + (j + nv) % nv; };
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            // The two triangles run along their shared diagonal in opposite directions, so
            // neighbouring faces agree in orientation.
            a.f.insert(a.f.end(), {id(i, j), id(i + 1, j), id(i + 1, j + 1)});
            a.f.insert(a.f.end(), {id(i, j), id(i + 1, j + 1), id(i, j + 1)});
        }
    return a;
}

// An open n x n grid of split squares.
Arrays grid(int n) {
    Arrays a;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) a.v.insert(a.v.end(), {float(i), float(j), 0.0f});
    // A row has n + 1 points, not n, and nothing wraps, so the border stays open. For n = 224 the
    // last index is 224 * 225 + 224 = 50624, the last of 225 * 225 points.
    auto id = [n](int i, int j) { return j * (n + 1) + i; };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            a.f.insert(a.f.end(), {id(i, j), id(i + 1, j), id(i + 1, j + 1)});
            a.f.insert(a.f.end(), {id(i, j), id(i + 1, j + 1), id(i, j + 1)});
        }
    return a;
}

// Built on first use and then shared by reference, so both sides of a comparison get identical
// input.
const Arrays &closed_mesh() {
    static const Arrays a = torus(250, 200);  // 100000 triangles
    return a;
}

const Arrays &open_mesh() {
    static const Arrays a = grid(224);  // 100352 triangles
    return a;
}

// Vertices are added in array order, so vh[i] is the handle of input vertex i and the face indices
// can be looked up directly. All vertices have to exist before the first face.
OMesh to_openmesh(const Arrays &a) {
    OMesh m;
    std::vector<OMesh::VertexHandle> vh;
    vh.reserve(a.v.size() / 3);
    for (size_t i = 0; i < a.v.size(); i += 3)
        vh.push_back(m.add_vertex(OMesh::Point(a.v[i], a.v[i + 1], a.v[i + 2])));
    for (size_t i = 0; i < a.f.size(); i += 3) m.add_face(vh[a.f[i]], vh[a.f[i + 1]], vh[a.f[i + 2]]);
    return m;
}

void ours(benchmark::State &state, int scheme, int levels, const Arrays &a) {
    std::vector<float> ov;
    std::vector<int> of;
    size_t tris = 0;
    for (auto _ : state) {
        if (!subd_mesh(a.v.size() / 3, a.v.data(), a.f.size() / 3, a.f.data(), scheme, levels, ov,
                       of))
            state.SkipWithError("subdivision failed");
        // Triangles after all levels. From 100000, two Loop or butterfly levels give 1600000, a
        // factor of 4 each, and two √3 levels give 900000, a factor of 3 each.
        tris = of.size() / 3;
        benchmark::DoNotOptimize(ov.data());
    }
    state.counters["out_tris"] = static_cast<double>(tris);
    // This counter kind multiplies by the iteration count itself, so the value has to be the
    // triangles of a single iteration.
    state.counters["tris_per_s"] = benchmark::Counter(static_cast<double>(tris),
                                                      benchmark::Counter::kIsIterationInvariantRate);
}

// Runs one OpenMesh subdivider type under the same counters as ours, so the rows compare directly.
// Conversion to OpenMesh happens once, before the loop.
template <class Subdivider>
void theirs(benchmark::State &state, int levels, const Arrays &a) {
    const OMesh base = to_openmesh(a);
    size_t tris = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Subdivision changes the mesh in place, so each iteration needs an unrefined copy;
        // otherwise the second would start from the first one's output. The copy is made with the
        // clock stopped.
        OMesh m = base;
        state.ResumeTiming();
        Subdivider sub;
        // The call operator with only a level count works on the attached mesh, so attach has to
        // come first.
        sub.attach(m);
        sub(static_cast<size_t>(levels));
        sub.detach();
        tris = m.n_faces();
        benchmark::DoNotOptimize(m.n_vertices());
    }
    state.counters["out_tris"] = static_cast<double>(tris);
    state.counters["tris_per_s"] = benchmark::Counter(static_cast<double>(tris),
                                                      benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Loop2_Ours(benchmark::State &s) { ours(s, subd::kLoop, 2, closed_mesh()); }
void BM_Loop2_OpenMesh(benchmark::State &s) {
    theirs<OpenMesh::Subdivider::Uniform::LoopT<OMesh>>(s, 2, closed_mesh());
}
void BM_Sqrt3_2_Ours(benchmark::State &s) { ours(s, subd::kSqrt3, 2, closed_mesh()); }
void BM_Sqrt3_2_OpenMesh(benchmark::State &s) {
    theirs<OpenMesh::Subdivider::Uniform::Sqrt3T<OMesh>>(s, 2, closed_mesh());
}
void BM_Butterfly2_Ours(benchmark::State &s) { ours(s, subd::kButterfly, 2, closed_mesh()); }
void BM_Butterfly2_OpenMesh(benchmark::State &s) {
    theirs<OpenMesh::Subdivider::Uniform::ModifiedButterflyT<OMesh>>(s, 2, closed_mesh());
}
// The open grid has a single level, which takes 100352 triangles to 401408.
void BM_Loop1_OpenGrid_Ours(benchmark::State &s) { ours(s, subd::kLoop, 1, open_mesh()); }
void BM_Loop1_OpenGrid_OpenMesh(benchmark::State &s) {
    theirs<OpenMesh::Subdivider::Uniform::LoopT<OMesh>>(s, 1, open_mesh());
}

// The records two Loop levels must build whatever the arithmetic: per level the half-edge map
// with its boundary flags and the edge-vertex map, each filled in face order.
void BM_Loop2_RecordsAlone(benchmark::State &state) {
    const Arrays &a = closed_mesh();
    subd::Mesh m0{a.v, a.f};
    // m0 and m1 are the inputs of the first and second level, 100000 and 400000 triangles. m1 is
    // refined before the loop, so the arithmetic of that level is not timed.
    subd::Mesh m1 = m0;
    subd::loop_level(m1);
    size_t sink = 0;
    for (auto _ : state) {
        for (const subd::Mesh *m : {&m0, &m1}) {
            subd::Topology topo(*m);
            subd::EdgeVertices ev(m->nf());
            int next = 0;
            // Visits all three sides of each face, with (k + 1) % 3 joining the last corner to the
            // first. On a closed mesh every edge comes up twice: 300000 visits for m0 and 1200000
            // for m1.
            for (size_t j = 0; j < m->nf(); ++j)
                for (int k = 0; k < 3; ++k)
                    next += ev.add(m->f[3 * j + k], m->f[3 * j + (k + 1) % 3], next).second;
            // Folding both results into sink keeps the compiler from dropping the work; the sum
            // has no other use.
            sink += topo.half_edges().size() + static_cast<size_t>(next);
        }
        benchmark::DoNotOptimize(sink);
    }
}

}  // namespace

// No iteration count is fixed here, so the library repeats each run until its timing is stable,
// and without UseRealTime the rates are based on CPU time.
BENCHMARK(BM_Loop2_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Loop2_OpenMesh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Loop2_RecordsAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqrt3_2_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqrt3_2_OpenMesh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Butterfly2_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Butterfly2_OpenMesh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Loop1_OpenGrid_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Loop1_OpenGrid_OpenMesh)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
