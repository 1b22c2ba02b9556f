// Screened Poisson surface reconstruction: the solver's implicit function (checked through its
// values, against spheres whose surface is known), its octree and frame, the stream adapters and
// copy step of the wrapper, and the wrapper end to end.
#include <gtest/gtest.h>
#include <zg/spsr.h>
#include <zg/trimesh.h>
#include <zu/hook.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <array>
#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "../../libzu/tests/log_capture.h"
#include "../spsr/poisson_solver.h"
#include "../spsr_private.h"

namespace {

using zg::spsr::OrientedPoint;
using zg::spsr::Point3;
using zg::spsr::PoissonParams;
using zg::spsr::PoissonSolution;

struct Cloud {
    std::vector<Point3> pts;
    std::vector<Point3> normals;
};

// n samples of the sphere |p - centre| = radius, uniformly random directions, outward normals.
void add_sphere(Cloud &c, int n, const Point3 &centre, double radius, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> g;
    for (int i = 0; i < n; i++) {
        Point3 d = {g(rng), g(rng), g(rng)};
        const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (double &v : d) v /= len;
        c.pts.push_back(
            {centre[0] + radius * d[0], centre[1] + radius * d[1], centre[2] + radius * d[2]});
        c.normals.push_back(d);
    }
}

Cloud sphere(int n, unsigned seed = 1) {
    Cloud c;
    add_sphere(c, n, {0, 0, 0}, 1.0, seed);
    return c;
}

class CloudStream : public zg::spsr::InputDataStream<OrientedPoint> {
  public:
    explicit CloudStream(const Cloud &c) : c_(c) {}
    void reset() override { next_ = 0; }
    bool read(OrientedPoint &d) override {
        if (next_ >= c_.pts.size()) return false;
        d = {c_.pts[next_], c_.normals[next_]};
        next_++;
        return true;
    }

  private:
    const Cloud &c_;
    size_t next_ = 0;
};

std::unique_ptr<PoissonSolution> solve(const Cloud &c, int depth, int full_depth) {
    CloudStream s(c);
    PoissonParams p;
    p.depth = depth;
    p.full_depth = full_depth;
    return zg::spsr::solve_screened_poisson(s, p);
}

// Function minus iso-value at a model point.
double offset_value(const PoissonSolution &sol, const Point3 &p) {
    return sol.value(sol.model_to_unit(p)) - sol.iso_value();
}

// Largest |r - radius| over the surface crossings along rays from the centre, found by bisection
// in [0.7, 1.3] * radius; a ray without a sign change from inside to outside counts as infinite.
double worst_ray_error(const PoissonSolution &sol, const Point3 &centre, double radius, int rays) {
    std::mt19937 rng(99);
    std::normal_distribution<double> g;
    double worst = 0.0;
    for (int k = 0; k < rays; k++) {
        Point3 d = {g(rng), g(rng), g(rng)};
        const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        auto f = [&](double r) {
            return offset_value(sol, {centre[0] + r * d[0] / len, centre[1] + r * d[1] / len,
                                      centre[2] + r * d[2] / len});
        };
        double lo = 0.7 * radius, hi = 1.3 * radius;
        if (!(f(lo) < 0.0 && f(hi) > 0.0)) return INFINITY;
        for (int it = 0; it < 40; it++) {
            const double mid = 0.5 * (lo + hi);
            (f(mid) < 0.0 ? lo : hi) = mid;
        }
        worst = std::max(worst, std::fabs(0.5 * (lo + hi) - radius));
    }
    return worst;
}

// Spheres of radius 1 reconstructed by the solver: the zero crossing of function minus iso lies on
// the sphere, the function is below the iso-value inside and above it outside.
TEST(SpsrSolver, SpheresAreRecoveredFromTheirSamples) {
    struct Case {
        const char *name;
        std::vector<Point3> centres;
        int samples_each;
        int depth;
        int full_depth;
        double tol;  // largest |r - 1| of a crossing
    };
    const Case cases[] = {
        {"dense sphere, depth 6", {{0, 0, 0}}, 8000, 6, 5, 0.01},
        // Octree from the samples alone: every depth below the root is adaptive.
        {"sparse sphere, full depth 0, depth 7", {{0, 0, 0}}, 3000, 7, 0, 0.02},
        // Two components in a longer box: the frame is anisotropic to the spheres.
        {"two spheres apart", {{-2.5, 0.3, 0}, {2.5, -0.3, 0.5}}, 4000, 6, 3, 0.03},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Cloud cloud;
        for (size_t k = 0; k < c.centres.size(); k++)
            add_sphere(cloud, c.samples_each, c.centres[k], 1.0, 5 + unsigned(k));
        const auto sol = solve(cloud, c.depth, c.full_depth);
        for (const Point3 &ctr : c.centres) {
            EXPECT_LE(worst_ray_error(*sol, ctr, 1.0, 300), c.tol);
            EXPECT_LT(offset_value(*sol, ctr), 0.0);
        }
        // Outside: just beyond a sphere, and between the two spheres.
        EXPECT_GT(offset_value(*sol, {c.centres[0][0] + 1.08, c.centres[0][1], c.centres[0][2]}),
                  0.0);
        if (c.centres.size() == 2) {
            EXPECT_GT(offset_value(*sol, {0, 0, 0}), 0.0);
        }
        // Screening pins the function to the iso-value at the samples.
        double worst = 0.0;
        for (size_t s = 0; s < cloud.pts.size(); s += 97)
            worst = std::max(worst, std::fabs(offset_value(*sol, cloud.pts[s])));
        const double jump =
            offset_value(*sol, {c.centres[0][0] + 1.1, c.centres[0][1], c.centres[0][2]}) -
            offset_value(*sol, c.centres[0]);
        EXPECT_LT(worst, 0.05 * jump);
    }
}

// Octree shape: complete down to the full depth (limited to the depth), the samples' cells
// refined at every depth, and the frame that maps the samples into the cube.
TEST(SpsrSolver, OctreeAndFrame) {
    struct Case {
        const char *name;
        int depth;
        int full_depth;
        int complete;  // depths below this one are completely refined
        int sparse;    // a depth whose cells are refined only near the samples, or -1
    };
    const Case cases[] = {
        {"full depth below depth", 6, 3, 3, 4},
        {"full depth above depth is limited", 4, 11, 4, -1},
        {"no full depth", 6, 0, 1, 4},
    };
    Cloud cloud;
    add_sphere(cloud, 500, {10, -4, 2}, 3.0, 11);
    cloud.pts.push_back({13.0, -4.0, 9.0});  // stretches the box along z
    cloud.normals.push_back({0, 0, 1});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto sol = solve(cloud, c.depth, c.full_depth);
        const zg::spsr::Octree &tree = sol->tree();
        ASSERT_EQ(tree.depth(), c.depth);
        for (int d = 0; d < c.complete; d++)
            EXPECT_EQ(tree.refined[size_t(d)].size(), size_t(1) << (3 * d));
        if (c.sparse >= 0) {
            EXPECT_LT(tree.refined[size_t(c.sparse)].size(), (size_t(1) << (3 * c.sparse)) / 2);
        }

        // Frame: box centre to the cube centre, largest extent times 1.1 to the cube edge.
        double lo_z = 1e9;
        for (const Point3 &p : cloud.pts) lo_z = std::min(lo_z, p[2]);
        const Point3 mid = {10.0, -4.0, 0.5 * (lo_z + 9.0)};
        const Point3 u = sol->model_to_unit(mid);
        for (int a = 0; a < 3; a++) EXPECT_NEAR(u[a], 0.5, 0.02) << a;
        const double *m = sol->unit_to_model();
        EXPECT_NEAR(m[0], 1.1 * (9.0 - lo_z), 1e-9);
        for (const Point3 &p : cloud.pts) {
            const Point3 q = sol->model_to_unit(p);
            for (int r = 0; r < 3; r++) {
                EXPECT_GT(q[r], 0.0);
                EXPECT_LT(q[r], 1.0);
                EXPECT_NEAR(
                    m[4 * r] * q[0] + m[4 * r + 1] * q[1] + m[4 * r + 2] * q[2] + m[4 * r + 3],
                    p[r], 1e-9);
            }
            // Every depth above the finest refines the sample's cell.
            for (int d = 0; d < c.depth; d++) {
                const uint32_t n = 1u << d;
                EXPECT_TRUE(
                    tree.is_refined(d, uint32_t(q[0] * n), uint32_t(q[1] * n), uint32_t(q[2] * n)))
                    << d;
            }
        }
    }
}

TEST(SpsrSolver, DegenerateInput) {
    // No sample: refused.
    Cloud empty;
    EXPECT_THROW(solve(empty, 5, 2), std::invalid_argument);

    // One sample, and samples without normals: a flat function, finite everywhere.
    Cloud one;
    one.pts.push_back({1, 2, 3});
    one.normals.push_back({0, 0, 2});
    Cloud flat = sphere(200);
    for (Point3 &n : flat.normals) n = {0, 0, 0};
    for (const Cloud *c : {&one, &flat}) {
        const auto sol = solve(*c, 5, 2);
        for (double t : {0.0, 0.3, 0.5, 1.0})
            EXPECT_TRUE(std::isfinite(sol->value({t, t, 1.0 - t})));
        EXPECT_TRUE(std::isfinite(sol->iso_value()));
    }
    const auto sol = solve(flat, 5, 2);
    EXPECT_EQ(sol->value({0.5, 0.5, 0.5}), 0.0);

    // Samples without a finite position are left out; only such samples count as none.
    Cloud holes = sphere(200);
    const double nan = std::nan(""), inf = INFINITY;
    holes.pts[3] = {nan, 0, 0};
    holes.pts[50] = {0, inf, 0};
    holes.pts[120] = {0, 0, -inf};
    const auto with_holes = solve(holes, 5, 2);
    EXPECT_TRUE(std::isfinite(with_holes->iso_value()));
    EXPECT_LT(with_holes->value(with_holes->model_to_unit({0, 0, 0})), with_holes->iso_value());
    EXPECT_GT(with_holes->value(with_holes->model_to_unit({1.3, 0, 0})), with_holes->iso_value());
    Cloud none;
    none.pts.push_back({nan, nan, nan});
    none.normals.push_back({0, 0, 1});
    EXPECT_THROW(solve(none, 5, 2), std::invalid_argument);
}

// ---- Stream adapters and copy step of the wrapper ----

TEST(SpsrAdapters, PtStreamReadsEachPointOnceUntilReset) {
    const point_t pts[2] = {{1, 2, 3}, {4, 5, 6}};
    const vect_t nrm[2] = {{0, 0, 1}, {0, 1, 0}};
    zg::spsr::PtStream s(pts, nrm, 2);
    OrientedPoint d;
    ASSERT_TRUE(s.read(d));
    EXPECT_EQ(d.position, (Point3{1, 2, 3}));
    EXPECT_EQ(d.normal, (Point3{0, 0, 1}));
    ASSERT_TRUE(s.read(1u, d));  // locked variant
    EXPECT_EQ(d.position, (Point3{4, 5, 6}));
    EXPECT_EQ(d.normal, (Point3{0, 1, 0}));
    OrientedPoint untouched = {{7, 7, 7}, {8, 8, 8}};
    EXPECT_FALSE(s.read(untouched));
    EXPECT_FALSE(s.read(0u, untouched));
    EXPECT_EQ(untouched.position, (Point3{7, 7, 7}));
    EXPECT_EQ(untouched.normal, (Point3{8, 8, 8}));
    s.reset();
    ASSERT_TRUE(s.read(d));
    EXPECT_EQ(d.position, (Point3{1, 2, 3}));
}

TEST(SpsrAdapters, OutputStreamsAppendAndReturnIndices) {
    std::vector<double> coords;
    zg::spsr::VertexStream vs(coords);
    EXPECT_EQ(vs.size(), 0u);
    EXPECT_EQ(vs.write(Point3{1, 2, 3}), 0u);
    EXPECT_EQ(vs.write(2u, Point3{4, 5, 6}), 1u);
    EXPECT_EQ(vs.size(), 2u);
    EXPECT_EQ(coords, (std::vector<double>{1, 2, 3, 4, 5, 6}));

    // Vertices written through the transform land in model coordinates.
    const double xform[16] = {2, 0, 0, 1, 0, 2, 0, 2, 0, 0, 2, 3, 0, 0, 0, 1};
    zg::spsr::TransformedVertexStream ts(xform, vs);
    EXPECT_EQ(ts.write(Point3{0.5, 0.5, 0.5}), 2u);
    EXPECT_EQ(std::vector<double>(coords.begin() + 6, coords.end()),
              (std::vector<double>{2, 3, 4}));

    std::vector<std::vector<int>> polys;
    zg::spsr::PolygonStream ps(polys);
    std::vector<int> tri = {0, 1, 2};
    EXPECT_EQ(ps.write(tri), 0u);
    tri[0] = 9;  // the stream keeps its own copy
    EXPECT_EQ(ps.write(1u, std::vector<int>{2, 1, 0, 3}), 1u);
    EXPECT_EQ(ps.size(), 2u);
    EXPECT_EQ(polys[0], (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(polys[1], (std::vector<int>{2, 1, 0, 3}));
}

TEST(SpsrAdapters, CopyMeshOut) {
    struct Case {
        const char *name;
        std::vector<double> coords;
        std::vector<std::vector<int>> polys;
        std::vector<int> faces;  // expected
        std::string log;
    };
    const Case cases[] = {
        {"triangles",
         {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1},
         {{0, 1, 2}, {0, 2, 3}},
         {0, 1, 2, 0, 2, 3},
         "Point cnt: 4\nFace cnt: 2\n"},
        {"quad and segment are left zero",
         {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0},
         {{3, 1, 2}, {0, 1, 2, 3}, {1, 2}},
         {3, 1, 2, 0, 0, 0, 0, 0, 0},
         "Point cnt: 4\nFace cnt: 3\nWarning: polygon 1 is not a triangle (has 4 vertices)\n"
         "Warning: polygon 2 is not a triangle (has 2 vertices)\n"},
        {"empty", {}, {}, {}, "Point cnt: 0\nFace cnt: 0\n"},
        {"vertices without faces", {1, 2, 3}, {}, {}, "Point cnt: 1\nFace cnt: 0\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int *faces = (int *)&c;  // must be overwritten
        point_t *points = (point_t *)&c;
        int nf = -1, np = -1;
        LogCapture log;
        zg::spsr::copy_mesh_out(&faces, &nf, &points, &np, c.coords, c.polys);
        EXPECT_EQ(log.text(), c.log);
        EXPECT_EQ(nf, int(c.polys.size()));
        EXPECT_EQ(np, int(c.coords.size() / 3));
        if (nf == 0) {
            EXPECT_EQ(faces, nullptr);
        }
        if (np == 0) {
            EXPECT_EQ(points, nullptr);
        }
        if (nf > 0) {
            EXPECT_EQ(std::vector<int>(faces, faces + 3 * nf), c.faces);
        }
        if (np > 0) {
            EXPECT_EQ(std::vector<double>(points[0], points[0] + 3 * np), c.coords);
        }
        if (faces) zu_free(faces, "test faces");
        if (points) zu_free(points, "test points");
    }
}

// ---- The wrapper end to end ----

struct Mesh {
    int *faces = nullptr;
    point_t *points = nullptr;
    int nf = -1, np = -1;
    std::string log;
    ~Mesh() {
        if (faces) zu_free(faces, "test faces");
        if (points) zu_free(points, "test points");
    }
};

void reconstruct(Mesh &m, const Cloud &c, const zg_spsr_options *opts) {
    LogCapture log;
    EXPECT_EQ(zg_3d_spsr(&m.faces, &m.nf, &m.points, &m.np, (const point_t *)c.pts.data(),
                         (const vect_t *)c.normals.data(), int(c.pts.size()), opts),
              0);
    m.log = log.text();
}

// Options as the point-cloud command fills them, with the given depth.
zg_spsr_options command_options(int depth) {
    zg_spsr_options o = {};
    o.degree = 1;
    o.btype = 2;
    o.depth = depth;
    o.kernel_depth = 0;
    o.iterations = 8;
    o.full_depth = 5;
    o.base_depth = 0;
    o.base_vcycles = 1;
    o.max_memory = 0;
    o.threads = 0;
    o.samples_per_node = 1.5;
    o.scale = 1.1;
    o.width = 0.0;
    o.confidence = 0.0;
    o.confidence_bias = 0.0;
    o.cg_accuracy = 1e-3;
    o.point_weight = 2.0;
    return o;
}

// Checks shared by every reconstruction: logged counts, index range, closed and outward.
void expect_valid_mesh(const Mesh &m) {
    ASSERT_GT(m.nf, 0);
    ASSERT_GT(m.np, 0);
    EXPECT_EQ(m.log,
              "Point cnt: " + std::to_string(m.np) + "\nFace cnt: " + std::to_string(m.nf) + "\n");
    for (int i = 0; i < 3 * m.nf; i++) {
        ASSERT_GE(m.faces[i], 0);
        ASSERT_LT(m.faces[i], m.np);
    }
    EXPECT_EQ(zg_trimesh_solid2(m.np, m.nf, m.points[0], m.faces, nullptr), 0);
    double vol6 = 0.0;
    for (int f = 0; f < m.nf; f++) {
        const double *a = m.points[m.faces[3 * f]], *b = m.points[m.faces[3 * f + 1]],
                     *c = m.points[m.faces[3 * f + 2]];
        vol6 += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                a[2] * (b[0] * c[1] - b[1] * c[0]);
    }
    EXPECT_GT(vol6, 0.0);  // counter-clockwise seen from outside
}

TEST(Spsr, SphereAtDepth7IsClosedAndOnTheSphere) {
    const Cloud c = sphere(20000);
    const zg_spsr_options o = command_options(7);
    Mesh m;
    reconstruct(m, c, &o);
    expect_valid_mesh(m);
    double worst = 0.0;
    for (int i = 0; i < m.np; i++)
        worst = std::max(worst, std::fabs(std::sqrt(m.points[i][0] * m.points[i][0] +
                                                    m.points[i][1] * m.points[i][1] +
                                                    m.points[i][2] * m.points[i][2]) -
                                          1.0));
    EXPECT_LE(worst, 0.01);
}

// Null options reconstruct at depth 8 (full depth 11 limited to 8): each depth has about four
// times the faces of the one above it, on the same cloud.
TEST(Spsr, NullOptionsAndDepth) {
    const Cloud c = sphere(4000, 3);
    Mesh null_opts, depth6, depth7;
    reconstruct(null_opts, c, nullptr);
    const zg_spsr_options o6 = command_options(6), o7 = command_options(7);
    reconstruct(depth6, c, &o6);
    reconstruct(depth7, c, &o7);
    for (const Mesh *m : {&null_opts, &depth6, &depth7}) expect_valid_mesh(*m);
    EXPECT_GT(depth7.nf, 3 * depth6.nf);
    EXPECT_LT(depth7.nf, 5 * depth6.nf);
    EXPECT_GT(null_opts.nf, 3 * depth7.nf);
    EXPECT_LT(null_opts.nf, 5 * depth7.nf);
}

TEST(Spsr, EmptyExtractionGivesNullArrays) {
    // Without normals the function is flat: no crossing, nothing extracted.
    Cloud c = sphere(300);
    for (Point3 &n : c.normals) n = {0, 0, 0};
    const zg_spsr_options o = command_options(5);
    Mesh m;
    reconstruct(m, c, &o);
    EXPECT_EQ(m.nf, 0);
    EXPECT_EQ(m.np, 0);
    EXPECT_EQ(m.faces, nullptr);
    EXPECT_EQ(m.points, nullptr);
    EXPECT_EQ(m.log, "Point cnt: 0\nFace cnt: 0\n");
}

// Errors of the solver are not turned into a result code: they reach the caller, and the wrapper's
// streams and arrays are released on the way (the leak checker of the sanitizer build sees to it).
TEST(Spsr, SolverErrorsPassToTheCaller) {
    const point_t pt = {0, 0, 0};
    const vect_t nrm = {0, 0, 1};
    int *faces = nullptr, nf = -1, np = -1;
    point_t *points = nullptr;
    EXPECT_THROW(zg_3d_spsr(&faces, &nf, &points, &np, &pt, &nrm, 0, nullptr),
                 std::invalid_argument);
    EXPECT_EQ(faces, nullptr);
    EXPECT_EQ(points, nullptr);
    EXPECT_EQ(nf, -1);
    EXPECT_EQ(np, -1);
}

}  // namespace
