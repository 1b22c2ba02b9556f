// Booleans: nmg_do_bool union, subtraction and intersection of two overlapping unit icospheres
// (1 280, 20 480 and 81 920 triangles each; B at (0.6, 0.64, 0.48) turned 0.3 rad about z) and of
// two box pairs, beside CGAL's corefinement (PMP::corefine_and_compute_union, _difference,
// _intersection) on the same triangle meshes as Surface_mesh. Building the inputs is not timed.
// After the timed runs each case that ran is run once more per side in a child process, which
// reports its peak resident memory and the volume of its result; the volumes are compared.
// The peer comes first: its templates call functions named `face`, which the NMG record of that
// name would hide if it were declared before them.
#if __has_include(<CGAL/Polygon_mesh_processing/corefinement.h>)
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Surface_mesh.h>
#define HAVE_CGAL 1
#endif

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_bool.h>
#include <topomesh/nmg_copy.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_tri.h>
#include <unistd.h>
#include <zu/list.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ratio_reporter.h"

namespace {

const zn_tol kTol = ZN_TOL_INIT_STD;

using Pt = std::array<double, 3>;
using Tri = std::array<int, 3>;

// A closed triangle mesh: outward, counter-clockwise triangles over shared points.
struct Mesh {
    std::vector<Pt> pts;
    // Indices into pts. Neighbouring triangles must use the same index for a shared corner, since
    // both libraries take their connectivity from these indices and not from coordinates.
    std::vector<Tri> tris;
};

// The unit icosahedron with each triangle split into four `sub` times, new points pushed out
// onto the sphere.
Mesh icosphere(int sub) {
    // The golden ratio: with it the twelve points (0, 1, t), their sign changes and rotations are
    // the corners of a regular icosahedron, which the loop below scales to radius 1.
    const double t = (1.0 + std::sqrt(5.0)) / 2.0;
    Mesh m;
    m.pts = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
             {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    for (Pt &p : m.pts) {
        const double l = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        for (double &c : p) c /= l;
    }
    m.tris = {{0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
              {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
              {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    for (int s = 0; s < sub; ++s) {
        // Maps an edge, as its sorted pair of end indices, to the index of its midpoint. The two
        // triangles on an edge name its ends in opposite order; sorting lets the second find the
        // first one's point. Without this the midpoints would be duplicated and the mesh would
        // come apart along every edge. It starts empty at each level because the edges are new.
        std::map<std::pair<int, int>, int> mid;
        auto midpoint = [&](int a, int b) {
            const auto key = std::minmax(a, b);
            auto it = mid.find(key);
            if (it != mid.end()) return it->second;
            Pt p;
            // The sum need not be halved, since the division by its length below fixes the scale
            // anyway.
            for (int k = 0; k < 3; ++k) p[k] = m.pts[a][k] + m.pts[b][k];
            const double l = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            for (double &c : p) c /= l;
            m.pts.push_back(p);
            return mid[key] = (int)m.pts.size() - 1;
        };
        std::vector<Tri> next;
        for (const Tri &f : m.tris) {
            const int ab = midpoint(f[0], f[1]), bc = midpoint(f[1], f[2]),
                      ca = midpoint(f[2], f[0]);
            // Three corner triangles and the middle one, all wound like the parent so that they
            // still face outward. Each level multiplies the count by four: 20 * 4^3 = 1280.
            next.push_back({f[0], ab, ca});
            next.push_back({f[1], bc, ab});
            next.push_back({f[2], ca, bc});
            next.push_back({ab, bc, ca});
        }
        m.tris = std::move(next);
    }
    return m;
}

// The box [mn, mx] as twelve outward triangles.
Mesh box(const Pt &mn, const Pt &mx) {
    Mesh m;
    for (int i = 0; i < 8; ++i) {
        // Corners 0 to 3 go counter-clockwise round the bottom, seen from above, and 4 to 7 lie
        // over them. For i = 6, i % 4 is 2, so x, y and z all take the maximum.
        const bool hx = (i % 4 == 1 || i % 4 == 2), hy = (i % 4 >= 2), hz = (i >= 4);
        m.pts.push_back({hx ? mx[0] : mn[0], hy ? mx[1] : mn[1], hz ? mx[2] : mn[2]});
    }
    // Each row lists its corners counter-clockwise as seen from outside. The bottom is therefore
    // 0, 3, 2, 1, which gives a normal along -z.
    const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                             {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};
    for (const auto &q : quads) {
        m.tris.push_back({q[0], q[1], q[2]});
        m.tris.push_back({q[0], q[2], q[3]});
    }
    return m;
}

// The second sphere: turned 0.3 rad about z, its centre moved to (0.6, 0.64, 0.48).
Mesh moved_sphere(const Mesh &a) {
    Mesh b = a;
    const double co = std::cos(0.3), si = std::sin(0.3);
    // The right-hand side is complete before p is overwritten, so the new y still uses the old x.
    // The shift has length sqrt(0.36 + 0.4096 + 0.2304) = 1, so the centres are one radius apart
    // and the exact spheres would share a volume of 5 pi / 12, about 1.309.
    for (Pt &p : b.pts)
        p = {co * p[0] - si * p[1] + 0.6, si * p[0] + co * p[1] + 0.64, p[2] + 0.48};
    return b;
}

struct Case {
    const char *name;
    Mesh a, b;
};

// Case index -> the two solids; built once, on first use.
const Case &case_of(int i) {
    // Inserting into a std::map leaves its other elements in place, so a returned reference stays
    // valid when further cases are built.
    static std::map<int, Case> cases;
    auto it = cases.find(i);
    if (it != cases.end()) return it->second;
    Case c;
    switch (i) {
        // Volumes 8 and 2 with an overlap of 1: the union should print 9, the difference 7 and the
        // intersection 1.
        case 0:
            c = {"boxes_bar", box({0, 0, 0}, {2, 2, 2}), box({1, 0.5, 0.5}, {3, 1.5, 1.5})};
            break;
        // Volumes 8 and 8 with an overlap of 1: union 15, difference 7, intersection 1.
        case 1:
            c = {"boxes_corner", box({0, 0, 0}, {2, 2, 2}), box({1, 1, 1}, {3, 3, 3})};
            break;
        default: {
            static const int subs[] = {3, 5, 6};  // 1 280, 20 480, 81 920 triangles
            static const char *names[] = {"spheres_1280", "spheres_20480", "spheres_81920"};
            // Cases 2 to 4 map to entries 0 to 2 of both arrays, so a new sphere case needs an
            // entry in each and a larger kCases.
            c.name = names[i - 2];
            c.a = icosphere(subs[i - 2]);
            c.b = moved_sphere(c.a);
        }
    }
    return cases[i] = std::move(c);
}

const char *op_name(int op) {
    return op == NMG_BOOL_UNION ? "union" : op == NMG_BOOL_SUBTRACT ? "subtract" : "intersect";
}

// ---- NMG side ----

struct nmgregion *add_region(struct model *m, const Mesh &mesh) {
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = (struct shell *)r->s_hd.forw;
    // One slot per mesh point, null until a face first uses it. nmg_cmface gets the address of the
    // slot, fills a null one with a new vertex and reuses one already set, which is how
    // neighbouring triangles come to share vertices and edges. The vector must not be resized
    // while faces are being made.
    std::vector<struct vertex *> v(mesh.pts.size(), nullptr);
    std::vector<struct faceuse *> fus;
    fus.reserve(mesh.tris.size());
    for (const Tri &t : mesh.tris) {
        struct vertex **slots[3] = {&v[t[0]], &v[t[1]], &v[t[2]]};
        fus.push_back(nmg_cmface(s, slots, 3));
    }
    // Coordinates come after all the faces, because only then does each used slot hold its vertex;
    // points that no triangle uses stay null and are skipped. The plane equations below are
    // computed from these coordinates, so they must follow.
    for (size_t i = 0; i < mesh.pts.size(); ++i)
        if (v[i]) nmg_vertex_g(v[i], mesh.pts[i][0], mesh.pts[i][1], mesh.pts[i][2]);
    for (struct faceuse *fu : fus) nmg_fu_planeeqn(fu, &kTol);
    struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            struct edgeuse *eu;
            // An edge is met through several edgeuses; the test leaves alone those that already
            // have geometry.
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) if (!eu->g.magic_p) nmg_edge_g(eu);
        }
    }
    nmg_region_a(r, &kTol);
    return r;
}

// Owns a model holding both solids as regions. The Boolean works on those regions, so each run
// needs a fresh pair, and destroying the pair destroys the result with it.
struct NmgPair {
    struct model *m;
    struct nmgregion *rA, *rB;
    explicit NmgPair(const Case &c) : m(nmg_mm()) {
        rA = add_region(m, c.a);
        rB = add_region(m, c.b);
    }
    ~NmgPair() { nmg_km(m); }
};

// Volume of the OT_SAME faces of r's shells, the loops fanned from their first point, about the
// region's box centre.
double region_volume(const struct nmgregion *r) {
    // The region's box must be up to date, so callers run nmg_region_a first.
    const point_t &lo = r->ra_p->min_pt, &hi = r->ra_p->max_pt;
    const double c[3] = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
    double vol = 0;
    const struct shell *s;
    ZU_LIST_FOR(s, shell, &r->s_hd) {
        const struct faceuse *fu;
        ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
            // Each face has two faceuses, one per side. Adding both would cancel the volume to
            // zero.
            if (fu->orientation != OT_SAME) continue;
            const struct loopuse *lu;
            ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
                // A loop can consist of a single vertex, with no edgeuses to walk.
                if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) continue;
                const fastf_t *p0 =
                    ((const struct edgeuse *)lu->down_hd.forw)->vu_p->v_p->vg_p->coord;
                const struct edgeuse *eu;
                ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                    const struct zu_list *nx = eu->l.forw;
                    // The list is circular through its head, which is not an edgeuse, so the last
                    // edge steps over it to the first.
                    if (nx == &lu->down_hd) nx = nx->forw;
                    const fastf_t *pa = eu->vu_p->v_p->vg_p->coord;
                    const fastf_t *pb = ((const struct edgeuse *)nx)->vu_p->v_p->vg_p->coord;
                    const double o[3] = {p0[0] - c[0], p0[1] - c[1], p0[2] - c[2]};
                    const double a[3] = {pa[0] - c[0], pa[1] - c[1], pa[2] - c[2]};
                    const double b[3] = {pb[0] - c[0], pb[1] - c[1], pb[2] - c[2]};
                    // Signed volume of the tetrahedron from the centre to the fan triangle p0, pa,
                    // pb: a sixth of the triple product. Over a closed surface the parts outside
                    // the solid cancel. The edges that start or end at p0 give zero, so they need
                    // no special case, and a triangular loop contributes through its middle edge
                    // alone.
                    vol +=
                        (o[0] * (a[1] * b[2] - a[2] * b[1]) - o[1] * (a[0] * b[2] - a[2] * b[0]) +
                         o[2] * (a[0] * b[1] - a[1] * b[0])) /
                        6.0;
                }
            }
        }
    }
    return vol;
}

// Runs one NMG Boolean and returns the volume of its result (triangulated), 0 when empty.
double nmg_bool_volume(const Case &c, int op) {
    NmgPair p(c);
    struct zu_list vlfree;
    ZU_LIST_INIT(&vlfree);
    struct nmgregion *r = nmg_do_bool(p.rA, p.rB, op, &vlfree, &kTol);
    double vol = 0;
    if (r) {
        nmg_triangulate_model(p.m, &vlfree, &kTol);
        // Recomputes the boxes after the Boolean and the triangulation, for region_volume to read.
        nmg_region_a(r, &kTol);
        vol = region_volume(r);
    }
    zu_list_free(&vlfree);
    return vol;
}

void BM_nmg_bool(benchmark::State &state) {
    const Case &c = case_of((int)state.range(0));
    const int op = (int)state.range(1);
    state.SetLabel(std::string(c.name) + " " + op_name(op));
    struct zu_list vlfree;
    ZU_LIST_INIT(&vlfree);
    for (auto _ : state) {
        // Only nmg_do_bool is timed. The inner block makes the pair's destructor run while the
        // clock is stopped, and the clock runs again before the iteration ends.
        state.PauseTiming();
        {
            NmgPair p(c);
            state.ResumeTiming();
            benchmark::DoNotOptimize(nmg_do_bool(p.rA, p.rB, op, &vlfree, &kTol));
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    zu_list_free(&vlfree);
}

#ifdef HAVE_CGAL
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using SurfaceMesh = CGAL::Surface_mesh<Kernel::Point_3>;
namespace PMP = CGAL::Polygon_mesh_processing;

SurfaceMesh surface_mesh(const Mesh &mesh) {
    SurfaceMesh sm;
    std::vector<SurfaceMesh::Vertex_index> v;
    v.reserve(mesh.pts.size());
    for (const Pt &p : mesh.pts) v.push_back(sm.add_vertex(Kernel::Point_3(p[0], p[1], p[2])));
    for (const Tri &t : mesh.tris) sm.add_face(v[t[0]], v[t[1]], v[t[2]]);
    return sm;
}

// Corefinement also cuts the two input meshes along their intersection, so a and b are changed and
// callers must pass copies they can spare. The result is false when the output cannot be built as
// a valid mesh.
bool cgal_bool(SurfaceMesh &a, SurfaceMesh &b, int op, SurfaceMesh &out) {
    switch (op) {
        case NMG_BOOL_UNION:
            return PMP::corefine_and_compute_union(a, b, out);
        case NMG_BOOL_SUBTRACT:
            return PMP::corefine_and_compute_difference(a, b, out);
        default:
            return PMP::corefine_and_compute_intersection(a, b, out);
    }
}

double cgal_bool_volume(const Case &c, int op) {
    SurfaceMesh a = surface_mesh(c.a), b = surface_mesh(c.b), out;
    // A failed or empty result counts as volume 0, matching the null region on the NMG side.
    if (!cgal_bool(a, b, op, out) || out.number_of_faces() == 0) return 0;
    return CGAL::to_double(PMP::volume(out));
}

void BM_cgal_bool(benchmark::State &state) {
    const Case &c = case_of((int)state.range(0));
    const int op = (int)state.range(1);
    state.SetLabel(std::string(c.name) + " " + op_name(op));
    const SurfaceMesh a0 = surface_mesh(c.a), b0 = surface_mesh(c.b);
    for (auto _ : state) {
        state.PauseTiming();
        // Fresh copies for every iteration, made with the clock stopped, because the operation
        // alters its inputs.
        SurfaceMesh a = a0, b = b0, out;
        state.ResumeTiming();
        benchmark::DoNotOptimize(cgal_bool(a, b, op, out));
    }
}
#endif

constexpr int kCases = 5;
// These two counts go both to Iterations() and to run_name, which keeps the registered names and
// the looked-up names equal.
constexpr int kBigOursIterations = 1;
constexpr int kBigPeerIterations = 3;
constexpr int kOps[] = {NMG_BOOL_UNION, NMG_BOOL_SUBTRACT, NMG_BOOL_INTERSECT};

void register_all() {
    for (int i = 0; i < kCases; ++i) {
        for (int op : kOps) {
            // The big spheres take long: one timed run each.
            auto *ours = benchmark::RegisterBenchmark("BM_nmg_bool", BM_nmg_bool);
            ours->Args({i, op})->Unit(benchmark::kMillisecond)->UseRealTime();
            if (i >= 3) ours->Iterations(kBigOursIterations);
#ifdef HAVE_CGAL
            auto *peer = benchmark::RegisterBenchmark("BM_cgal_bool", BM_cgal_bool);
            peer->Args({i, op})->Unit(benchmark::kMillisecond)->UseRealTime();
            if (i >= 3) peer->Iterations(kBigPeerIterations);
#endif
        }
    }
}

// Runs f in a child process; returns its result and the child's peak resident memory in MiB.
template <typename F>
std::pair<double, double> in_child(F f) {
    // The peak memory of a process never falls, so measuring all cases in one process would let a
    // large case hide the smaller ones after it. The result comes back through the pipe and the
    // peak from wait4.
    int fds[2];
    if (pipe(fds) != 0) return {NAN, NAN};
    // Empties the output buffer before the fork, so the child does not inherit pending text that
    // could be printed twice.
    fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const double v = f();
        if (write(fds[1], &v, sizeof v) != (ssize_t)sizeof v) _exit(1);
        // Leaves without running the exit handlers and static destructors copied from the parent.
        _exit(0);
    }
    // The parent must close its write end: otherwise a child that dies before writing would leave
    // the read below waiting for ever instead of seeing end of file, which gives NAN.
    close(fds[1]);
    double v = NAN;
    if (read(fds[0], &v, sizeof v) != (ssize_t)sizeof v) v = NAN;
    close(fds[0]);
    int status = 0;
    struct rusage ru = {};
    // After a failed fork there is no child to wait for; the read has already met end of file, so
    // both values are NAN.
    if (pid < 0 || wait4(pid, &status, 0, &ru) < 0) return {v, NAN};
    // Linux reports ru_maxrss in KiB, so 51200 becomes 50 MiB.
    return {v, ru.ru_maxrss / 1024.0};
}

// The name Google Benchmark gives a run of `bench` on case i and operation op.
std::string run_name(const char *bench, int i, int op, int iterations) {
    std::string name = std::string(bench) + "/" + std::to_string(i) + "/" + std::to_string(op);
    // Google Benchmark adds this part only when Iterations() was set, so 0 stands for "not set".
    // Case 3 of the NMG side reads BM_nmg_bool/3/, the operation's number, then
    // /iterations:1/real_time.
    if (iterations) name += "/iterations:" + std::to_string(iterations);
    return name + "/real_time";
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    register_all();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int i = 0; i < kCases; ++i) {
        for (int op : kOps) {
            const std::string ours =
                run_name("BM_nmg_bool", i, op, i >= 3 ? kBigOursIterations : 0);
            // Cases left out by a benchmark filter have no positive time and are skipped.
            if (reporter.real_time(ours) <= 0) continue;
            // Fetched in the parent, so the children inherit the finished meshes instead of
            // building them again.
            const Case &c = case_of(i);
            const auto [nv, nmem] = in_child([&] { return nmg_bool_volume(c, op); });
            printf("%-14s %-9s nmg %10.1f ms %8.1f MiB  volume %.9f", c.name, op_name(op),
                   reporter.real_time(ours), nmem, nv);
#ifdef HAVE_CGAL
            const std::string peer =
                run_name("BM_cgal_bool", i, op, i >= 3 ? kBigPeerIterations : 0);
            const auto [cv, cmem] = in_child([&] { return cgal_bool_volume(c, op); });
            // NAN when the filter kept our run but not the peer's.
            const double ratio = reporter.real_time(peer) > 0
                                     ? reporter.real_time(ours) / reporter.real_time(peer)
                                     : NAN;
            // The difference is relative to CGAL's volume: 7.007 against 7 prints 1.00e-03. When
            // CGAL's is 0 the absolute NMG volume is printed, so two empty results give 0. A child
            // that failed shows up as nan.
            printf(" | CGAL %8.1f ms %8.1f MiB volume %.9f | time x%.1f, volume rel diff %.2e",
                   reporter.real_time(peer), cmem, cv, ratio,
                   cv != 0 ? std::fabs(nv - cv) / std::fabs(cv) : std::fabs(nv));
#endif
            printf("\n");
        }
    }
    benchmark::Shutdown();
    return 0;
}
