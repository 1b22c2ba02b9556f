// Level-set extraction by dual marching cubes over uniform, adaptive and badly unbalanced octrees:
// closed oriented 2-manifolds with the topology and volume of the analytic surface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../spsr/dual_mc.h"

namespace {

using zg::spsr::Octree;
using zg::spsr::Point3;
using Field = std::function<double(const Point3 &)>;

template <typename T>
class VectorStream : public zg::spsr::OutputDataStream<T> {
  public:
    VectorStream() = default;
    VectorStream(VectorStream &&o) : items(std::move(o.items)) {}
    size_t size() const override { return items.size(); }
    size_t write(const T &d) override {
        items.push_back(d);
        return items.size() - 1;
    }
    std::vector<T> items;
};

struct Mesh {
    VectorStream<Point3> vertices;
    VectorStream<std::vector<int>> polygons;
};

Mesh extract(const Octree &tree, const Field &f, double iso = 0.0) {
    Mesh m;
    zg::spsr::extract_level_set(tree, f, iso, m.vertices, m.polygons);
    return m;
}

// Signed distance functions, negative inside.
Field sphere(double cx, double cy, double cz, double r) {
    return [=](const Point3 &p) { return std::hypot(p[0] - cx, p[1] - cy, p[2] - cz) - r; };
}
const Field kSphere = sphere(0.5, 0.5, 0.5, 0.3);
const double kSphereVolume = 4.0 / 3.0 * M_PI * 0.027;

// Torus around the z axis through (0.5, 0.5, 0.5), radii 0.25 and 0.1.
const Field kTorus = [](const Point3 &p) {
    const double ring = std::hypot(p[0] - 0.5, p[1] - 0.5) - 0.25;
    return std::hypot(ring, p[2] - 0.5) - 0.1;
};
const double kTorusVolume = 2.0 * M_PI * M_PI * 0.25 * 0.01;

const Field kTwoSpheres = [](const Point3 &p) {
    static const Field a = sphere(0.28, 0.5, 0.5, 0.16), b = sphere(0.72, 0.55, 0.5, 0.16);
    return std::min(a(p), b(p));
};
const double kTwoSpheresVolume = 2.0 * 4.0 / 3.0 * M_PI * std::pow(0.16, 3);

// Octree builders. ---------------------------------------------------------------------------

Octree uniform_tree(int depth) {
    Octree t;
    if (depth == 0) return t;
    const uint32_t n = 1u << (depth - 1);
    for (uint32_t i = 0; i < n; i++)
        for (uint32_t j = 0; j < n; j++)
            for (uint32_t k = 0; k < n; k++) t.refine(depth - 1, i, j, k);
    return t;
}

Point3 centre(int d, uint32_t i, uint32_t j, uint32_t k) {
    const double h = std::ldexp(1.0, -d);
    return {(i + 0.5) * h, (j + 0.5) * h, (k + 0.5) * h};
}

// Refines every cell for which split(d, centre) holds, starting from the root.
Octree split_tree(const std::function<bool(int, const Point3 &)> &split, int max_depth) {
    Octree t;
    std::function<void(int, uint32_t, uint32_t, uint32_t)> visit = [&](int d, uint32_t i,
                                                                       uint32_t j, uint32_t k) {
        if (d >= max_depth || !split(d, centre(d, i, j, k))) return;
        t.refine(d, i, j, k);
        for (uint32_t c = 0; c < 8; c++)
            visit(d + 1, 2 * i + (c & 1), 2 * j + ((c >> 1) & 1), 2 * k + (c >> 2));
    };
    visit(0, 0, 0, 0);
    return t;
}

// At least min_depth everywhere, max_depth where the surface of f passes near the cell.
Octree adaptive_tree(const Field &f, int min_depth, int max_depth) {
    return split_tree(
        [&](int d, const Point3 &c) {
            return d < min_depth || std::abs(f(c)) < 1.8 * std::ldexp(1.0, -d);
        },
        max_depth);
}

// Depth 2 everywhere; near the sphere and below x = 0.5 down to depth 7, so leaves five levels
// apart meet across the plane x = 0.5.
Octree unbalanced_tree() {
    return split_tree(
        [](int d, const Point3 &c) {
            const double h = std::ldexp(1.0, -d);
            return d < 2 || (c[0] - 0.5 * h < 0.5 && std::abs(kSphere(c)) < 1.2 * h);
        },
        7);
}

// Depth 3 everywhere and one chain of cells down to depth 11 towards a point on the sphere, so
// leaves of every size from 1/8 to 1/2048 meet around it.
Octree spike_tree() {
    const Point3 target = {0.5 + 0.3, 0.5, 0.5};
    return split_tree(
        [&](int d, const Point3 &c) {
            const double h = std::ldexp(1.0, -d);
            return d < 3 ||
                   (std::abs(c[0] - target[0]) <= 0.5 * h &&
                    std::abs(c[1] - target[1]) <= 0.5 * h && std::abs(c[2] - target[2]) <= 0.5 * h);
        },
        11);
}

// Depth 2 everywhere, cells near the surface of f (if any) down to surface_depth, and besides
// each cell split with probability 0.45 down to max_depth.
Octree random_tree(unsigned seed, int max_depth, const Field &f = nullptr, int surface_depth = 0) {
    std::mt19937 rng(seed);
    return split_tree(
        [&](int d, const Point3 &c) {
            const bool near = f && d < surface_depth && std::abs(f(c)) < 1.8 * std::ldexp(1.0, -d);
            return std::uniform_real_distribution<>()(rng) < 0.45 || d < 2 || near;
        },
        max_depth);
}

std::vector<Point3> leaf_centres(const Octree &t) {
    std::vector<Point3> out;
    std::function<void(int, uint32_t, uint32_t, uint32_t)> visit = [&](int d, uint32_t i,
                                                                       uint32_t j, uint32_t k) {
        if (!t.is_refined(d, i, j, k)) {
            out.push_back(centre(d, i, j, k));
            return;
        }
        for (uint32_t c = 0; c < 8; c++)
            visit(d + 1, 2 * i + (c & 1), 2 * j + ((c >> 1) & 1), 2 * k + (c >> 2));
    };
    visit(0, 0, 0, 0);
    return out;
}

// Mesh analysis. -----------------------------------------------------------------------------

struct Analysis {
    bool closed_manifold = true;  // every edge in two triangles, opposite ways; every vertex a disk
    int unused_vertices = 0;
    int euler = 0;
    int components = 0;
    double volume = 0.0;  // signed, positive for outward-facing triangles
};

Analysis analyse(const Mesh &m) {
    Analysis a;
    const std::vector<Point3> &v = m.vertices.items;
    const int nv = int(v.size());
    std::vector<std::array<int, 3>> tris;
    for (const std::vector<int> &poly : m.polygons.items) {
        EXPECT_EQ(poly.size(), 3u);
        if (poly.size() != 3) continue;
        for (int x : poly) {
            EXPECT_GE(x, 0);
            EXPECT_LT(x, nv);
            if (x < 0 || x >= nv) return a;
        }
        EXPECT_TRUE(poly[0] != poly[1] && poly[1] != poly[2] && poly[0] != poly[2])
            << "triangle names a vertex twice";
        tris.push_back({poly[0], poly[1], poly[2]});
    }

    // Every directed edge once and its reverse once.
    auto key = [](int a0, int a1) { return (uint64_t(uint32_t(a0)) << 32) | uint32_t(a1); };
    std::vector<uint64_t> directed;
    for (const auto &t : tris)
        for (int e = 0; e < 3; e++) directed.push_back(key(t[size_t(e)], t[size_t((e + 1) % 3)]));
    std::sort(directed.begin(), directed.end());
    int bad_edges = 0;
    for (size_t n = 0; n < directed.size(); n++) {
        const uint64_t k = directed[n];
        if ((n + 1 < directed.size() && directed[n + 1] == k) ||
            !std::binary_search(directed.begin(), directed.end(), (k << 32) | (k >> 32)))
            bad_edges++;
    }
    if (bad_edges) {
        a.closed_manifold = false;
        ADD_FAILURE() << bad_edges << " edges are not shared by exactly two opposite triangles";
    }

    // Around every vertex the triangles form one fan closing on itself: follow the corners
    // (vertex, next, last) from next to last.
    struct Corner {
        int v, next, last;
        bool operator<(const Corner &o) const { return v != o.v ? v < o.v : next < o.next; }
    };
    std::vector<Corner> corners;
    for (const auto &t : tris)
        for (int c = 0; c < 3; c++)
            corners.push_back({t[size_t(c)], t[size_t((c + 1) % 3)], t[size_t((c + 2) % 3)]});
    std::sort(corners.begin(), corners.end());
    std::vector<bool> used(static_cast<size_t>(nv));
    int pinched = 0;
    for (size_t lo = 0, hi; lo < corners.size(); lo = hi) {
        hi = lo;
        while (hi < corners.size() && corners[hi].v == corners[lo].v) hi++;
        used[size_t(corners[lo].v)] = true;
        int at = corners[lo].next, steps = 0;
        do {
            auto it = std::lower_bound(corners.begin() + long(lo), corners.begin() + long(hi),
                                       Corner{corners[lo].v, at, 0});
            if (it == corners.begin() + long(hi) || it->next != at) break;
            at = it->last;
            steps++;
        } while (at != corners[lo].next && steps <= int(hi - lo));
        if (steps != int(hi - lo) || at != corners[lo].next) pinched++;
    }
    if (pinched) {
        a.closed_manifold = false;
        ADD_FAILURE() << pinched << " vertices are not surrounded by a single fan of triangles";
    }
    a.unused_vertices = int(std::count(used.begin(), used.end(), false));

    // Euler characteristic over the vertices in use, components by union-find.
    std::vector<int> parent(static_cast<size_t>(nv));
    std::iota(parent.begin(), parent.end(), 0);
    auto root = [&](int x) {
        while (parent[size_t(x)] != x) x = parent[size_t(x)] = parent[size_t(parent[size_t(x)])];
        return x;
    };
    for (const auto &t : tris) {
        parent[size_t(root(t[1]))] = root(t[0]);
        parent[size_t(root(t[2]))] = root(t[0]);
    }
    std::set<int> roots;
    for (int x = 0; x < nv; x++)
        if (used[size_t(x)]) roots.insert(root(x));
    a.components = int(roots.size());
    std::vector<uint64_t> edges;
    for (uint64_t k : directed) edges.push_back(std::min(k, (k << 32) | (k >> 32)));
    std::sort(edges.begin(), edges.end());
    const long num_edges = std::unique(edges.begin(), edges.end()) - edges.begin();
    a.euler = (nv - a.unused_vertices) - int(num_edges) + int(tris.size());

    for (const auto &t : tris) {
        const Point3 &p = v[size_t(t[0])], &q = v[size_t(t[1])], &r = v[size_t(t[2])];
        a.volume += (p[0] * (q[1] * r[2] - q[2] * r[1]) - p[1] * (q[0] * r[2] - q[2] * r[0]) +
                     p[2] * (q[0] * r[1] - q[1] * r[0])) /
                    6.0;
    }
    return a;
}

// Analytic surfaces. -------------------------------------------------------------------------

struct SurfaceCase {
    const char *name;
    std::function<Octree()> tree;
    Field f;
    double iso;
    int euler;
    int components;
    double volume;      // analytic volume inside, 0 when the tree is too coarse somewhere to judge
    double fine_cell;   // finest cell size where the vertices are checked against the surface
    double fine_below;  // vertices with x below this lie where the tree is finely refined
};

TEST(DualMcSurface, AnalyticSurfacesAreClosedWithTheirTopologyAndVolume) {
    const SurfaceCase cases[] = {
        {"sphere, uniform depth 5", [] { return uniform_tree(5); }, kSphere, 0.0, 2, 1,
         kSphereVolume, 1.0 / 32, 1.0},
        {"sphere, adaptive to depth 7", [] { return adaptive_tree(kSphere, 3, 7); }, kSphere, 0.0,
         2, 1, kSphereVolume, 1.0 / 128, 1.0},
        {"sphere, iso 0.05 grows it",
         [] { return adaptive_tree(sphere(0.5, 0.5, 0.5, 0.35), 3, 7); }, kSphere, 0.05, 2, 1,
         4.0 / 3.0 * M_PI * std::pow(0.35, 3), 1.0 / 128, 1.0},
        {"torus, uniform depth 5", [] { return uniform_tree(5); }, kTorus, 0.0, 0, 1, kTorusVolume,
         1.0 / 32, 1.0},
        {"torus, adaptive to depth 7", [] { return adaptive_tree(kTorus, 2, 7); }, kTorus, 0.0, 0,
         1, kTorusVolume, 1.0 / 128, 1.0},
        {"two spheres, uniform depth 5", [] { return uniform_tree(5); }, kTwoSpheres, 0.0, 4, 2,
         kTwoSpheresVolume, 1.0 / 32, 1.0},
        {"two spheres, adaptive to depth 7", [] { return adaptive_tree(kTwoSpheres, 2, 7); },
         kTwoSpheres, 0.0, 4, 2, kTwoSpheresVolume, 1.0 / 128, 1.0},
        {"sphere, depth 2 beside depth 7", unbalanced_tree, kSphere, 0.0, 2, 1, 0.0, 1.0 / 128,
         0.4},
        {"sphere, one spike to depth 11", spike_tree, kSphere, 0.0, 2, 1, 0.0, 1.0 / 8, 1.0},
        {"torus, random depths to 6", [] { return random_tree(7, 6, kTorus, 5); }, kTorus, 0.0, 0,
         1, 0.0, 1.0 / 32, 1.0},
    };
    for (const SurfaceCase &c : cases) {
        SCOPED_TRACE(c.name);
        const Octree tree = c.tree();
        const Mesh m = extract(tree, c.f, c.iso);
        ASSERT_GT(m.polygons.size(), 0u);
        const Analysis a = analyse(m);
        EXPECT_TRUE(a.closed_manifold);
        EXPECT_EQ(a.unused_vertices, 0);
        EXPECT_EQ(a.euler, c.euler);
        EXPECT_EQ(a.components, c.components);
        EXPECT_GT(a.volume, 0.0) << "triangles face inwards";
        if (c.volume > 0.0) {
            EXPECT_NEAR(a.volume, c.volume, 0.03 * c.volume);
        }

        double worst = 0.0;
        for (const Point3 &p : m.vertices.items)
            if (p[0] < c.fine_below) worst = std::max(worst, std::abs(c.f(p) - c.iso));
        EXPECT_LT(worst, 0.05 * c.fine_cell);
    }
}

TEST(DualMcSurface, TrianglesFaceTheSideAboveIso) {
    // The same sphere as the set where -distance > iso: now the inside is above, and the
    // triangles must face it.
    const Octree tree = adaptive_tree(kSphere, 3, 6);
    const Mesh out = extract(tree, kSphere);
    const Mesh in = extract(tree, [](const Point3 &p) { return -kSphere(p); });
    const Analysis a = analyse(out), b = analyse(in);
    EXPECT_TRUE(b.closed_manifold);
    EXPECT_NEAR(a.volume, kSphereVolume, 0.03 * kSphereVolume);
    EXPECT_NEAR(b.volume, -a.volume, 1e-3 * a.volume);
}

TEST(DualMcSurface, ValuesEqualToIsoCountAsAbove) {
    // A box whose faces pass exactly through a layer of leaf centres (x = 11.5 / 16 and its mirror
    // image): every crossing on that layer sits on a centre, and the box must still close.
    const Octree tree = uniform_tree(4);
    const double half = 3.5 / 16.0;
    const Field box = [](const Point3 &p) {
        return std::max({std::abs(p[0] - 0.5), std::abs(p[1] - 0.5), std::abs(p[2] - 0.5)});
    };
    const Mesh m = extract(tree, box, half);
    const Analysis a = analyse(m);
    EXPECT_TRUE(a.closed_manifold);
    EXPECT_EQ(a.euler, 2);
    EXPECT_EQ(a.components, 1);
    EXPECT_GT(a.volume, 0.0);
    // The centres on the layer count as above, so the crossings are those of the 6 x 6 x 6 block
    // of centres below, one on each edge leaving it, and each sits on the layer.
    EXPECT_EQ(m.vertices.size(), 6u * 36u);
    for (const Point3 &p : m.vertices.items) EXPECT_EQ(box(p), half);
}

// Arbitrary sign patterns. -------------------------------------------------------------------

// A value in {-1, -0.5, 0, 0.5, 1} hashed from the point; +1 at the centres of the leaves that
// touch the cube's boundary (in trees of depth 2 at least), so that no surface reaches it. Zero is
// iso, which counts as above.
double noise(const Point3 &p, unsigned seed) {
    for (double x : p)
        if (x <= 0.125 || x >= 0.875) return 1.0;
    uint64_t h = seed * 0x9e3779b97f4a7c15ull;
    for (double x : p) h = (h ^ uint64_t(std::llround(x * 4096.0))) * 0xbf58476d1ce4e5b9ull;
    h ^= h >> 31;
    return 0.5 * double(int(h % 5) - 2);
}

TEST(DualMcWatertight, ArbitrarySignPatternsCloseOnEveryTree) {
    // Random signs hit every ambiguous face and, on the unbalanced trees, every way coarse leaves
    // can fill several corners of a hexahedron.
    struct Case {
        const char *name;
        std::function<Octree()> tree;
    };
    const Case cases[] = {
        {"uniform depth 4", [] { return uniform_tree(4); }},
        {"random depths to 5, seed 1", [] { return random_tree(1, 5); }},
        {"random depths to 6, seed 2", [] { return random_tree(2, 6); }},
        {"random depths to 6, seed 3", [] { return random_tree(3, 6); }},
        {"depth 2 beside depth 7", unbalanced_tree},
        {"one spike to depth 11", spike_tree},
    };
    for (const Case &c : cases) {
        const Octree tree = c.tree();
        for (unsigned seed = 1; seed <= 3; seed++) {
            SCOPED_TRACE(std::string(c.name) + ", signs " + std::to_string(seed));
            const Mesh m = extract(tree, [seed](const Point3 &p) { return noise(p, seed); });
            const Analysis a = analyse(m);
            EXPECT_TRUE(a.closed_manifold);
            EXPECT_EQ(a.unused_vertices, 0);
            EXPECT_EQ(a.euler % 2, 0);
        }
    }
}

TEST(DualMcWatertight, ThinHexahedraAroundThreeCoarseLeaves) {
    // Coarse leaves L (negative), A and B (positive) meet a column of fine leaves X that touch both
    // A and B; the dual hexahedra between L, A, B and consecutive X are thin slivers, each with a
    // face (L, A, X, B). Where X is negative that face alternates, and were it cut by signs alone
    // the crossings L-A and L-B would be joined by the slivers on both ends of the negative run of
    // X, giving an edge four triangles.
    Octree tree = uniform_tree(2);
    for (uint32_t i = 0; i < 2; i++)  // cell (3, 1, 2) of depth 2 down to depth 4
        for (uint32_t j = 0; j < 2; j++)
            for (uint32_t k = 0; k < 2; k++) tree.refine(3, 6 + i, 2 + j, 4 + k);
    const std::set<Point3> negative = {centre(2, 2, 1, 1), centre(4, 12, 5, 8),
                                       centre(4, 12, 6, 8)};
    const Mesh m = extract(tree, [&](const Point3 &p) { return negative.count(p) ? -1.0 : 1.0; });
    const Analysis a = analyse(m);
    EXPECT_TRUE(a.closed_manifold);
    EXPECT_EQ(a.euler, 2 * a.components) << "a few negative leaves enclosed by other than spheres";
}

// Evaluation, streams and trivial input. -----------------------------------------------------

TEST(DualMcEvaluation, ValueIsTakenOnceAtEachLeafCentre) {
    const Octree tree = adaptive_tree(kTorus, 2, 6);
    std::vector<Point3> centres = leaf_centres(tree);
    std::sort(centres.begin(), centres.end());
    std::map<Point3, int> calls;
    const Mesh m = extract(tree, [&](const Point3 &p) {
        calls[p]++;
        return kTorus(p);
    });
    EXPECT_GT(m.polygons.size(), 0u);
    EXPECT_GT(calls.size(), centres.size() / 2);
    for (const auto &[p, count] : calls) {
        EXPECT_EQ(count, 1) << "at " << p[0] << " " << p[1] << " " << p[2];
        EXPECT_TRUE(std::binary_search(centres.begin(), centres.end(), p))
            << "not a leaf centre: " << p[0] << " " << p[1] << " " << p[2];
    }
}

TEST(DualMcStreams, PolygonsUseTheIndicesTheVertexStreamReturns) {
    // A stream that already holds vertices hands out indices from 100 on.
    const Octree tree = uniform_tree(4);
    Mesh m;
    m.vertices.items.assign(100, Point3{-1.0, -1.0, -1.0});
    zg::spsr::extract_level_set(tree, kSphere, 0.0, m.vertices, m.polygons);
    ASSERT_GT(m.polygons.size(), 0u);
    int lowest = INT32_MAX;
    for (const auto &poly : m.polygons.items)
        for (int x : poly) lowest = std::min(lowest, x);
    EXPECT_EQ(lowest, 100);
    m.vertices.items.erase(m.vertices.items.begin(), m.vertices.items.begin() + 100);
    for (auto &poly : m.polygons.items)
        for (int &x : poly) x -= 100;
    const Analysis a = analyse(m);
    EXPECT_TRUE(a.closed_manifold);
    EXPECT_EQ(a.euler, 2);
}

TEST(DualMcEmpty, NoSignChangeGivesNothing) {
    struct Case {
        const char *name;
        Octree tree;
        Field f;
        double iso;
    };
    const Case cases[] = {
        {"all above iso", adaptive_tree(kSphere, 2, 5), kSphere, -0.9},
        {"all below iso", adaptive_tree(kSphere, 2, 5), kSphere, 0.9},
        {"all exactly iso", uniform_tree(3), [](const Point3 &) { return 0.25; }, 0.25},
        {"root alone", Octree{}, kSphere, 0.0},
        {"surface between the centres of a depth-1 tree", uniform_tree(1), kSphere, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Mesh m = extract(c.tree, c.f, c.iso);
        EXPECT_EQ(m.vertices.size(), 0u);
        EXPECT_EQ(m.polygons.size(), 0u);
    }
}

}  // namespace
