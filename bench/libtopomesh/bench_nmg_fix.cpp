// Normal repair: nmg_fix_normals on a closed icosphere (81 920 triangles at 6 subdivisions) with
// every third face turned inward, beside CGAL's orient_polygon_soup, polygon_soup_to_polygon_mesh
// and orient_to_bound_a_volume on the same triangles. Turning the faces back in (ours) and copying
// the soup (CGAL's) are left out of the timing. Both sides check that the result encloses a
// positive volume.
// The peer comes first: its templates call functions named `face`, which the NMG record of that
// name would hide if it were declared before them.
#if __has_include(<CGAL/Polygon_mesh_processing/orient_polygon_soup.h>)
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Polygon_mesh_processing/orient_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Surface_mesh.h>
// Defined only when the peer's header is found, so without CGAL the file still builds and main
// prints just our own figures.
#define HAVE_CGAL 1
#endif

#include <benchmark/benchmark.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_fix.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_shell.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "ratio_reporter.h"

namespace {

using Pt = std::array<double, 3>;
using Tri = std::array<size_t, 3>;

const zn_tol kTol = ZN_TOL_INIT_STD;

// The unit icosahedron, each triangle split into four `levels` times with the new points pushed
// out onto the sphere; triangles wound outward.
void icosphere(int levels, std::vector<Pt> &pts, std::vector<Tri> &tris) {
    // The golden ratio, about 1.618. The twelve corners (0, ±1, ±t) and their cyclic shifts are
    // all sqrt(1 + t*t), about 1.902, from the origin until on_sphere scales them to length 1.
    const double t = (1.0 + std::sqrt(5.0)) / 2.0;
    const double raw[12][3] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0},
                               {0, -1, t}, {0, 1, t}, {0, -1, -t}, {0, 1, -t},
                               {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    auto on_sphere = [](double x, double y, double z) {
        const double len = std::sqrt(x * x + y * y + z * z);
        return Pt{x / len, y / len, z / len};
    };
    pts.clear();
    for (const auto &p : raw) pts.push_back(on_sphere(p[0], p[1], p[2]));
    tris = {{0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
            {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
            {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    // Each level turns one triangle into four: 20 * 4^4 = 5120 for levels = 4 and 20 * 4^6 = 81
    // 920 for levels = 6. With levels = 0 the plain icosahedron is left.
    for (int level = 0; level < levels; level++) {
        // Midpoints made in this level, keyed by the edge's end points with the smaller index
        // first. The two triangles on an edge walk it in opposite directions, and the sorted key
        // gives both the same new point, which keeps the surface closed.
        std::map<std::pair<size_t, size_t>, size_t> mid;
        auto midpoint = [&](size_t a, size_t b) {
            const auto key = std::make_pair(std::min(a, b), std::max(a, b));
            auto it = mid.find(key);
            if (it != mid.end()) return it->second;
            // These references point into pts and die when push_back makes it grow. The new point
            // is fully computed from them before the push, and they are not used after it.
            const Pt &p = pts[a], &q = pts[b];
            pts.push_back(on_sphere(p[0] + q[0], p[1] + q[1], p[2] + q[2]));
            return mid[key] = pts.size() - 1;
        };
        std::vector<Tri> next;
        next.reserve(tris.size() * 4);
        for (const Tri &f : tris) {
            const size_t a = midpoint(f[0], f[1]), b = midpoint(f[1], f[2]),
                         c = midpoint(f[2], f[0]);
            // Three corner triangles and the middle one, each listed in the parent's turning
            // direction, so the outward winding of the icosahedron carries through every level.
            next.push_back({f[0], a, c});
            next.push_back({f[1], b, a});
            next.push_back({f[2], c, b});
            next.push_back({a, b, c});
        }
        tris.swap(next);
    }
}

struct Sphere {
    std::vector<Pt> pts;
    std::vector<Tri> tris;
    explicit Sphere(int levels) { icosphere(levels, pts, tris); }
};

// Builds the mesh of a given level on first request and keeps it for the life of the program. Map
// nodes do not move, so references handed out earlier stay valid when another level is added.
const Sphere &sphere(int levels) {
    static std::map<int, Sphere> cache;
    auto it = cache.find(levels);
    if (it == cache.end()) it = cache.emplace(levels, Sphere(levels)).first;
    return it->second;
}

// Volume enclosed by the OT_SAME faceuses of s.
double nmg_volume(const struct shell *s) {
    // Sums signed tetrahedra from the origin to each triangle. A face turned inward subtracts its
    // share, so a wrong orientation shows up as a smaller or negative total.
    double vol = 0.0;
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        // A face has two uses with opposite orientation. Counting both would add each triangle
        // once in each sense and cancel the sum.
        if (fu->orientation != OT_SAME) continue;
        // Only the first loop of the face is read, and it is taken to be a loop of edges. That
        // holds for the triangles built by NmgSphere.
        const struct loopuse *lu = (const struct loopuse *)fu->lu_hd.forw;
        std::vector<const fastf_t *> p;
        const struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) p.push_back(eu->vu_p->v_p->vg_p->coord);
        // Fans the loop out from its first vertex: a triangle gives the single step k = 1, a loop
        // of four edges would give k = 1 and 2.
        for (size_t k = 1; k + 1 < p.size(); k++) {
            const fastf_t *a = p[0], *b = p[k], *c = p[k + 1];
            vol += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                    a[2] * (b[0] * c[1] - b[1] * c[0])) /
                   6.0;
        }
    }
    return vol;
}

// The icosphere as one closed NMG shell with shared edges, planes and lines.
struct NmgSphere {
    struct model *m;
    struct shell *s;
    std::vector<struct faceuse *> fus;
    // The order matters: topology first, then coordinates, then planes computed from those
    // coordinates, then the bounding boxes.
    explicit NmgSphere(const Sphere &sp) {
        m = nmg_mm();
        struct nmgregion *r = nmg_mrsv(m);
        s = (struct shell *)r->s_hd.forw;
        std::vector<struct vertex *> v(sp.pts.size(), nullptr);
        fus.reserve(sp.tris.size());
        for (const Tri &t : sp.tris) {
            // The slots are addresses into v. A null slot is filled with the vertex nmg_cmface
            // makes, and later triangles pass the same slot and so share that vertex. v must
            // therefore not be resized during the loop.
            struct vertex **slots[3] = {&v[t[0]], &v[t[1]], &v[t[2]]};
            fus.push_back(nmg_cmface(s, slots, 3));
        }
        for (size_t i = 0; i < v.size(); i++)
            nmg_vertex_g(v[i], sp.pts[i][0], sp.pts[i][1], sp.pts[i][2]);
        for (struct faceuse *fu : fus) (void)nmg_fu_planeeqn(fu, &kTol);
        nmg_rebound(m, &kTol);
    }
    ~NmgSphere() { nmg_km(m); }
    void turn_every_third() {
        // Reverses faces 0, 3, 6 and so on, which is 1707 of 5120 faces. fus follows the order of
        // sp.tris, so BM_cgal_orient can pick the same triangles by index.
        for (size_t k = 0; k < fus.size(); k += 3) nmg_reverse_face(fus[k]);
    }
};

std::map<int, double> &nmg_volumes() {
    static std::map<int, double> v;
    return v;
}

// One model serves all iterations: each pass turns the faces inward off the clock, and the timed
// call has to bring them back before the next pass starts.
void BM_nmg_fix_normals(benchmark::State &state) {
    const int levels = (int)state.range(0);
    NmgSphere ns(sphere(levels));
    struct zu_list vlfree;
    ZU_LIST_INIT(&vlfree);
    for (auto _ : state) {
        state.PauseTiming();
        ns.turn_every_third();
        state.ResumeTiming();
        nmg_fix_normals(ns.s, &vlfree, &kTol);
    }
    // Measured once after the loop. The library may run this function several times while it
    // settles on an iteration count, and the last run's value replaces the earlier ones.
    nmg_volumes()[levels] = nmg_volume(ns.s);
    state.SetItemsProcessed(state.iterations() * (int64_t)ns.fus.size());
}
// The arguments become part of the names, as in BM_nmg_fix_normals/4, which main uses to look the
// results up.
BENCHMARK(BM_nmg_fix_normals)->Arg(4)->Arg(6)->Unit(benchmark::kMillisecond);

#ifdef HAVE_CGAL
namespace PMP = CGAL::Polygon_mesh_processing;
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Mesh = CGAL::Surface_mesh<Kernel::Point_3>;

std::map<int, double> &cgal_volumes() {
    static std::map<int, double> v;
    return v;
}

void BM_cgal_orient(benchmark::State &state) {
    const int levels = (int)state.range(0);
    const Sphere &sp = sphere(levels);
    std::vector<Kernel::Point_3> src_pts;
    for (const Pt &p : sp.pts) src_pts.emplace_back(p[0], p[1], p[2]);
    std::vector<std::vector<size_t>> src_polys;
    for (size_t k = 0; k < sp.tris.size(); k++) {
        const Tri &t = sp.tris[k];
        // Swapping the last two corners reverses a triangle, the soup's counterpart of
        // turn_every_third on the same indices.
        if (k % 3 == 0)
            src_polys.push_back({t[0], t[2], t[1]});
        else
            src_polys.push_back({t[0], t[1], t[2]});
    }
    double vol = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        // The orientation call edits points and polygons in place, so each iteration needs a fresh
        // copy of the disturbed soup.
        std::vector<Kernel::Point_3> pts = src_pts;
        std::vector<std::vector<size_t>> polys = src_polys;
        Mesh mesh;
        state.ResumeTiming();
        // The soup is first made consistent, since the mesh conversion needs neighbours that agree
        // in direction. Consistent can still mean inside out, which the last call settles by
        // making the surface bound a volume.
        PMP::orient_polygon_soup(pts, polys);
        PMP::polygon_soup_to_polygon_mesh(pts, polys, mesh);
        PMP::orient_to_bound_a_volume(mesh);
        state.PauseTiming();
        vol = CGAL::to_double(PMP::volume(mesh));
        state.ResumeTiming();
    }
    cgal_volumes()[levels] = vol;
    state.SetItemsProcessed(state.iterations() * (int64_t)sp.tris.size());
}
BENCHMARK(BM_cgal_orient)->Arg(4)->Arg(6)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Correctly turned faces give a value slightly under 4/3 * pi, about 4.18879, because the flat
    // triangles lie inside the unit sphere. A benchmark that was filtered out leaves no entry and
    // prints nothing.
    for (const auto &[levels, vol] : nmg_volumes())
        printf("volume after nmg_fix_normals, %zu triangles: %.6f\n", sphere(levels).tris.size(),
               vol);
#ifdef HAVE_CGAL
    for (const auto &[levels, vol] : cgal_volumes())
        printf("volume after CGAL orientation, %zu triangles: %.6f\n", sphere(levels).tris.size(),
               vol);
    reporter.PrintRatio("5120 triangles vs CGAL soup orientation", "BM_nmg_fix_normals/4",
                        "BM_cgal_orient/4");
    reporter.PrintRatio("81920 triangles vs CGAL soup orientation", "BM_nmg_fix_normals/6",
                        "BM_cgal_orient/6");
#endif
    benchmark::Shutdown();
    return 0;
}
