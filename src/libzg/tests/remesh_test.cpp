// Smooth remeshing: closed output, target vertex count, angle quality and distance to the input.
#include <gtest/gtest.h>
#include <zg/remesh.h>
#include <zg/trimesh.h>
#include <zu/malloc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "mesh_measure_util.h"

namespace {

using namespace mesh_measure;

// Icosahedron subdivided `levels` times, vertices pushed onto the unit sphere; faces wound
// counter-clockwise seen from outside.
Mesh icosphere(int levels) {
    const double t = (1.0 + std::sqrt(5.0)) / 2.0;
    Mesh m;
    m.pts = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
             {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    m.faces = {0, 11, 5,  0, 5,  1, 0, 1, 7, 0, 7,  10, 0, 10, 11, 1, 5, 9, 5, 11,
               4, 11, 10, 2, 10, 7, 6, 7, 1, 8, 3,  9,  4, 3,  4,  2, 3, 2, 6, 3,
               6, 8,  3,  8, 9,  4, 9, 5, 2, 4, 11, 6,  2, 10, 8,  6, 7, 9, 8, 1};
    for (P3 &p : m.pts) {
        const double l = len(p);
        for (double &x : p) x /= l;
    }
    for (int level = 0; level < levels; level++) {
        std::map<std::pair<int, int>, int> mid;
        auto midpoint = [&](int a, int b) {
            const auto key = std::minmax(a, b);
            auto it = mid.find(key);
            if (it != mid.end()) return it->second;
            P3 p = {(m.pts[a][0] + m.pts[b][0]) / 2, (m.pts[a][1] + m.pts[b][1]) / 2,
                    (m.pts[a][2] + m.pts[b][2]) / 2};
            const double l = len(p);
            for (double &x : p) x /= l;
            m.pts.push_back(p);
            return mid[key] = (int)m.pts.size() - 1;
        };
        std::vector<int> next;
        for (size_t f = 0; f < m.faces.size(); f += 3) {
            const int a = m.faces[f], b = m.faces[f + 1], c = m.faces[f + 2];
            const int ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
            next.insert(next.end(), {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca});
        }
        m.faces = next;
    }
    return m;
}

// Torus of radii R and r as a grid of nu x nv quads split into triangles, wound outward.
Mesh torus(double R, double r, int nu, int nv) {
    Mesh m;
    for (int i = 0; i < nu; i++) {
        const double u = 2 * M_PI * i / nu;
        for (int j = 0; j < nv; j++) {
            const double v = 2 * M_PI * j / nv;
            m.pts.push_back({(R + r * std::cos(v)) * std::cos(u),
                             (R + r * std::cos(v)) * std::sin(u), r * std::sin(v)});
        }
    }
    for (int i = 0; i < nu; i++) {
        for (int j = 0; j < nv; j++) {
            const int a = i * nv + j, b = ((i + 1) % nu) * nv + j,
                      c = ((i + 1) % nu) * nv + (j + 1) % nv, d = i * nv + (j + 1) % nv;
            m.faces.insert(m.faces.end(), {a, b, c, a, c, d});
        }
    }
    return m;
}

// Largest distance from the vertices, edge midpoints and centroids of `from` to the surface `to`.
double one_sided(const Mesh &from, const Mesh &to) {
    double worst = 0;
    for (size_t f = 0; f < from.faces.size(); f += 3) {
        const P3 &a = from.pts[from.faces[f]], &b = from.pts[from.faces[f + 1]],
                 &c = from.pts[from.faces[f + 2]];
        std::vector<P3> samples = {
            a,
            {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2},
            {(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3}};
        for (const P3 &s : samples) {
            double best = 1e300;
            for (size_t g = 0; g < to.faces.size(); g += 3)
                best =
                    std::min(best, point_tri_dist(s, to.pts[to.faces[g]], to.pts[to.faces[g + 1]],
                                                  to.pts[to.faces[g + 2]]));
            worst = std::max(worst, best);
        }
    }
    return worst;
}

double hausdorff(const Mesh &a, const Mesh &b) {
    return std::max(one_sided(a, b), one_sided(b, a));
}

// Runs the remesher; the result as a Mesh, the return code in rc.
Mesh run(const Mesh &in, const zg_remesh_settings *s, int *rc) {
    int *of = nullptr, nf = -1, np = -1;
    point_t *op = nullptr;
    *rc = zg_trimesh_remesh(&of, &nf, &op, &np, in.faces.data(), (int)in.faces.size() / 3,
                            (const point_t *)in.pts.data(), (int)in.pts.size(), s);
    Mesh out;
    if (*rc == 0) {
        out.pts.assign((const P3 *)op, (const P3 *)op + np);
        out.faces.assign(of, of + 3 * nf);
    } else {
        EXPECT_EQ(of, nullptr);
        EXPECT_EQ(op, nullptr);
        EXPECT_EQ(nf, 0);
        EXPECT_EQ(np, 0);
    }
    zu_free(of, "remesh test faces");
    zu_free(op, "remesh test points");
    return out;
}

// The quality every remesh of a closed surface must meet.
void expect_quality(const Mesh &in, const Mesh &out, int target, int euler) {
    ASSERT_FALSE(out.pts.empty());
    EXPECT_EQ(zg_trimesh_solid2((int)out.pts.size(), (int)out.faces.size() / 3, out.pts[0].data(),
                                out.faces.data(), nullptr),
              0);
    std::set<std::pair<int, int>> edges;
    for (size_t f = 0; f < out.faces.size(); f += 3)
        for (int k = 0; k < 3; k++)
            edges.insert(std::minmax(out.faces[f + k], out.faces[f + (k + 1) % 3]));
    EXPECT_EQ((int)out.pts.size() - (int)edges.size() + (int)out.faces.size() / 3, euler);
    EXPECT_NEAR((double)out.pts.size(), (double)target, 0.1 * target);
    EXPECT_GE(share_min_angle_at_least(out, 25.0), 0.95);
    EXPECT_LE(hausdorff(in, out), 0.01 * diagonal(in));
    // Same orientation (outward) and about the same enclosed volume.
    EXPECT_GT(signed_volume(out), 0.0);
    EXPECT_NEAR(signed_volume(out) / signed_volume(in), 1.0, 0.1);
}

// Remeshes `in` to `target` vertices (the other settings at their defaults) and checks the result
// against `ref`, the surface that `in` samples.
void remesh_and_check(const Mesh &in, const Mesh &ref, int target, int euler) {
    zg_remesh_settings s = {target, 10.0, 0.04, 5, 30};
    int rc = -1;
    const Mesh out = run(in, &s, &rc);
    ASSERT_EQ(rc, 0);
    expect_quality(ref, out, target, euler);
}

TEST(RemeshTest, IcosphereReachesTargetWithGoodTriangles) {
    const Mesh in = icosphere(3);  // 642 vertices
    struct Case {
        const char *name;
        int target;
    };
    for (const Case &c : {Case{"coarser", 400}, Case{"finer", 1000}}) {
        SCOPED_TRACE(c.name);
        remesh_and_check(in, in, c.target, 2);
    }
}

TEST(RemeshTest, TorusKeepsGenus) {
    const Mesh in = torus(1.0, 0.4, 32, 12);
    remesh_and_check(in, in, 500, 0);
}

TEST(RemeshTest, TargetFromMultiplier) {
    const Mesh in = icosphere(1);  // 42 vertices
    struct Case {
        const char *name;
        zg_remesh_settings s;
        bool null_settings;
    };
    const Case cases[] = {{"null settings", {}, true},
                          {"negative multiplier", {0, -1.0, 0.04, -1, -1}, false},
                          {"multiplier 3", {-5, 3.0, 0.0, 5, 30}, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int rc = -1;
        const Mesh out = run(in, c.null_settings ? nullptr : &c.s, &rc);
        ASSERT_EQ(rc, 0);
        const double target =
            (c.null_settings || c.s.point_multiplier <= 0 ? 10.0 : c.s.point_multiplier) * 42;
        EXPECT_NEAR((double)out.pts.size(), target, 0.1 * target);
        EXPECT_EQ(zg_trimesh_solid2((int)out.pts.size(), (int)out.faces.size() / 3,
                                    out.pts[0].data(), out.faces.data(), nullptr),
                  0);
    }
}

TEST(RemeshTest, DuplicateVerticesAreMerged) {
    // The same icosphere with every triangle owning its own three vertices.
    const Mesh shared = icosphere(2);
    Mesh soup;
    for (int v : shared.faces) {
        soup.pts.push_back(shared.pts[v]);
        soup.faces.push_back((int)soup.pts.size() - 1);
    }
    remesh_and_check(soup, shared, 400, 2);
}

TEST(RemeshTest, OpenSurfaceKeepsItsBoundary) {
    // A unit square of 8 x 8 quads in the plane z = 0.
    Mesh in;
    const int n = 8;
    for (int j = 0; j <= n; j++)
        for (int i = 0; i <= n; i++) in.pts.push_back({(double)i / n, (double)j / n, 0.0});
    for (int j = 0; j < n; j++) {
        for (int i = 0; i < n; i++) {
            const int a = j * (n + 1) + i, b = a + 1, c = a + n + 2, d = a + n + 1;
            in.faces.insert(in.faces.end(), {a, b, c, a, c, d});
        }
    }
    zg_remesh_settings s = {150, 10.0, 0.04, 5, 30};
    int rc = -1;
    const Mesh out = run(in, &s, &rc);
    ASSERT_EQ(rc, 0);
    double area = 0;
    for (size_t f = 0; f < out.faces.size(); f += 3) {
        const P3 nrm = cross(sub(out.pts[out.faces[f + 1]], out.pts[out.faces[f]]),
                             sub(out.pts[out.faces[f + 2]], out.pts[out.faces[f]]));
        EXPECT_GT(nrm[2], 0.0);  // still facing +z
        area += nrm[2] / 2;
    }
    EXPECT_NEAR(area, 1.0, 1e-9);
    for (const P3 &p : out.pts) EXPECT_NEAR(p[2], 0.0, 1e-12);
    EXPECT_LE(hausdorff(in, out), 1e-9);
}

TEST(RemeshTest, RefusesBadInput) {
    const Mesh in = icosphere(0);
    const int nf = (int)in.faces.size() / 3, np = (int)in.pts.size();
    const point_t *pts = (const point_t *)in.pts.data();
    int *of = (int *)1, n_of = 7, n_op = 7;
    point_t *op = (point_t *)1;
    // Refusals before the outputs are touched.
    EXPECT_EQ(zg_trimesh_remesh(nullptr, &n_of, &op, &n_op, in.faces.data(), nf, pts, np, nullptr),
              -1);
    EXPECT_EQ(zg_trimesh_remesh(&of, &n_of, &op, &n_op, nullptr, nf, pts, np, nullptr), -1);
    EXPECT_EQ(zg_trimesh_remesh(&of, &n_of, &op, &n_op, in.faces.data(), nf, nullptr, np, nullptr),
              -1);
    EXPECT_EQ(zg_trimesh_remesh(&of, &n_of, &op, &n_op, in.faces.data(), 0, pts, np, nullptr), -1);
    EXPECT_EQ(zg_trimesh_remesh(&of, &n_of, &op, &n_op, in.faces.data(), nf, pts, 0, nullptr), -1);
    EXPECT_EQ(of, (int *)1);
    EXPECT_EQ(n_of, 7);

    struct Case {
        const char *name;
        Mesh mesh;
    };
    Mesh out_of_range = in;
    out_of_range.faces[4] = np;
    Mesh collapsed = in;  // every triangle names one vertex twice
    for (size_t f = 0; f < collapsed.faces.size(); f += 3)
        collapsed.faces[f + 1] = collapsed.faces[f];
    Mesh fin = in;  // a third triangle on the edge 0-11
    fin.pts.push_back({-2, 2, 2});
    fin.faces.insert(fin.faces.end(), {0, 11, np});
    Mesh flipped = in;  // one triangle wound against its neighbours
    std::swap(flipped.faces[1], flipped.faces[2]);
    for (const Case &c :
         {Case{"index out of range", out_of_range}, Case{"all degenerate", collapsed},
          Case{"three triangles on an edge", fin}, Case{"inconsistent orientation", flipped}}) {
        SCOPED_TRACE(c.name);
        int rc = 0;
        run(c.mesh, nullptr, &rc);
        EXPECT_EQ(rc, -1);
    }
}

}  // namespace

namespace {

TEST(RemeshTest, DamagedMeshStaysWithinABoundedSize) {
    // Two triangles of a unit square and ten faces collapsed onto one corner, as a damaged BoT
    // holds them: the wanted edge length ends far below what the splitting reaches, which
    // multiplied the vertices every round for minutes. The count stays near its bound instead.
    Mesh in;
    in.pts = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0.501953125}, {1.1777543649855506e-38, 0, 1.000000238418579},
              {1, 1, 1}, {0, 1, 1}};
    in.faces = {0, 2, 1, 0, 3, 2, 4, 0, 0};
    in.faces.resize(36, 0);
    int rc = -1;
    const Mesh out = run(in, nullptr, &rc);  // target 10 x 8 vertices
    if (rc == 0) EXPECT_LE(out.pts.size(), 8u + 8u * 80u + 1024u);
}

TEST(RemeshTest, MeshOfOnePointIsMergedByItsCoordinateBits) {
    // Every face on one vertex away from the origin: the mesh has no size, so vertices merge only
    // when bit-equal, keyed by their coordinate bits (their hash overflowed a signed product).
    Mesh in;
    in.pts = {{-3.5, 1e300, -7.25}};
    in.faces.assign(30, 0);
    int rc = 0;
    const Mesh out = run(in, nullptr, &rc);
    if (rc == 0) EXPECT_LE(out.pts.size(), 1u);
}

}  // namespace
