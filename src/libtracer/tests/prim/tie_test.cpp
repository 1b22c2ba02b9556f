// The triangle intersection engine: pushing, preparing, the kd-tree and shooting, in both
// precisions, against a brute-force loop over every triangle.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <tracer/tie.h>

#include <algorithm>
#include <array>
#include <random>
#include <thread>
#include <type_traits>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "../../prim/tie/tie_private.h"

namespace {

using Vec = std::array<double, 3>;
struct Tri {
    Vec a, b, c;
};

// The two precision sets behind one interface, so that each test runs on both.
struct DoubleSet {
    using Inst = tie_instance_s;
    using Triangle = tie_triangle_s;
    using Coord = double;
    static void init(Inst *t, uint32_t n, uint32_t m) { tie_init_double(t, n, m); }
    static void push(Inst *t, Coord **v, uint32_t n, void *u, uint32_t s) {
        tie_push_double(t, v, n, u, s);
    }
    static void prep(Inst *t) { tie_prep_double(t); }
    static void kdtree_prep(Inst *t) { tie_kdtree_prep_double(t); }
    static void *work(Inst *t, tie_shot_ray_s *r, tie_hit_s *h,
                      void *(*fn)(tie_shot_ray_s *, tie_hit_s *, Triangle *, void *), void *p) {
        return tie_work_double(t, r, h, fn, p);
    }
    static void kdtree_free(Inst *t) { tie_kdtree_free_double(t); }
    static void free(Inst *t) { tie_free_double(t); }
};

struct SingleSet {
    using Inst = tie_instance_single_s;
    using Triangle = tie_triangle_single_s;
    using Coord = float;
    static void init(Inst *t, uint32_t n, uint32_t m) { tie_init_single(t, n, m); }
    static void push(Inst *t, Coord **v, uint32_t n, void *u, uint32_t s) {
        tie_push_single(t, v, n, u, s);
    }
    static void prep(Inst *t) { tie_prep_single(t); }
    static void kdtree_prep(Inst *t) { tie_kdtree_prep_single(t); }
    static void *work(Inst *t, tie_shot_ray_s *r, tie_hit_s *h,
                      void *(*fn)(tie_shot_ray_s *, tie_hit_s *, Triangle *, void *), void *p) {
        return tie_work_single(t, r, h, fn, p);
    }
    static void kdtree_free(Inst *t) { tie_kdtree_free_single(t); }
    static void free(Inst *t) { tie_free_single(t); }
};

// An instance over a list of triangles; triangle i carries user pointer &ids[i].
template <class S>
class Engine {
  public:
    explicit Engine(const std::vector<Tri> &tris, uint32_t method = TIE_KDTREE_MIDPOINT,
                    bool prep = true)
        : ids_(tris.size()) {
        S::init(&inst_, 0, method);
        for (size_t i = 0; i < tris.size(); i++) ids_[i] = (int)i;
        if (!tris.empty()) {
            std::vector<typename S::Coord> coords;
            for (const Tri &t : tris)
                for (const Vec *v : {&t.a, &t.b, &t.c})
                    for (double x : *v) coords.push_back((typename S::Coord)x);
            std::vector<typename S::Coord *> verts;
            for (size_t k = 0; k < coords.size(); k += 3) verts.push_back(&coords[k]);
            S::push(&inst_, verts.data(), (uint32_t)tris.size(), ids_.data(), sizeof(int));
        }
        if (prep) S::prep(&inst_);
    }
    ~Engine() { S::free(&inst_); }

    typename S::Inst *inst() { return &inst_; }
    int id(const void *user) const { return *static_cast<const int *>(user); }

    // The first hit, or -1 for a miss.
    int first(tie_shot_ray_s ray, tie_hit_s *hit = nullptr) {
        tie_hit_s h;
        void *r = S::work(&inst_, &ray, hit ? hit : &h, stop_at_first, nullptr);
        return r ? id(r) : -1;
    }

    // Every hit the engine delivers, in delivery order.
    std::vector<std::pair<int, double>> all(tie_shot_ray_s ray) {
        std::vector<std::pair<int, double>> seen;
        tie_hit_s h;
        EXPECT_EQ(S::work(&inst_, &ray, &h, collect, &seen), nullptr);
        return seen;
    }

  private:
    static void *stop_at_first(tie_shot_ray_s *, tie_hit_s *, typename S::Triangle *t, void *) {
        return t->user;
    }
    static void *collect(tie_shot_ray_s *, tie_hit_s *h, typename S::Triangle *t, void *p) {
        static_cast<std::vector<std::pair<int, double>> *>(p)->push_back(
            {*static_cast<int *>(t->user), h->dist});
        return nullptr;
    }

    typename S::Inst inst_;
    std::vector<int> ids_;
};

tie_shot_ray_s make_ray(Vec o, Vec d) {
    tie_shot_ray_s r;
    memset(&r, 0, sizeof(r));
    for (int i = 0; i < 3; i++) r.origin[i] = o[i], r.dir[i] = d[i];
    return r;
}

// Ray/triangle intersection by the textbook method, with the distance to the nearest edge
// in barycentric terms, so that near-edge rays can be set aside.
struct BruteHit {
    int id = -1;
    double dist = 0;
    double edge = 0;
};

BruteHit brute_first(const std::vector<Tri> &tris, const tie_shot_ray_s &r) {
    BruteHit best;
    for (size_t i = 0; i < tris.size(); i++) {
        const Tri &t = tris[i];
        double e1[3], e2[3], p[3], s[3], q[3];
        for (int k = 0; k < 3; k++) e1[k] = t.b[k] - t.a[k], e2[k] = t.c[k] - t.a[k];
        p[0] = r.dir[1] * e2[2] - r.dir[2] * e2[1];
        p[1] = r.dir[2] * e2[0] - r.dir[0] * e2[2];
        p[2] = r.dir[0] * e2[1] - r.dir[1] * e2[0];
        double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
        if (fabs(det) < 1e-300) continue;
        for (int k = 0; k < 3; k++) s[k] = r.origin[k] - t.a[k];
        double u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) / det;
        q[0] = s[1] * e1[2] - s[2] * e1[1];
        q[1] = s[2] * e1[0] - s[0] * e1[2];
        q[2] = s[0] * e1[1] - s[1] * e1[0];
        double v = (r.dir[0] * q[0] + r.dir[1] * q[1] + r.dir[2] * q[2]) / det;
        double dist = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
        double edge = std::min({u, v, 1 - u - v});
        if (edge < 0 || dist < 0) continue;
        if (best.id < 0 || dist < best.dist) best = {(int)i, dist, edge};
    }
    return best;
}

// Triangles of about the given size scattered in the unit cube, plus a second cluster far off
// along x so that the tree has empty space to cut away.
std::vector<Tri> soup(size_t count, double size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0, 1), off(-size, size);
    std::vector<Tri> tris;
    for (size_t i = 0; i < count; i++) {
        Vec c = {unit(rng), unit(rng), unit(rng)};
        if (i % 4 == 0) c[0] += 3;
        Tri t;
        for (Vec *v : {&t.a, &t.b, &t.c})
            for (int k = 0; k < 3; k++) (*v)[k] = c[k] + off(rng);
        tris.push_back(t);
    }
    return tris;
}

// Random rays from around the model towards points inside it.
std::vector<tie_shot_ray_s> random_rays(size_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> wide(-2, 6), inside(0, 1);
    std::vector<tie_shot_ray_s> rays;
    for (size_t i = 0; i < count; i++) {
        Vec o = {wide(rng), wide(rng) - 2, wide(rng) - 2};
        Vec to = {inside(rng) * 4, inside(rng), inside(rng)};
        rays.push_back(make_ray(o, {to[0] - o[0], to[1] - o[1], to[2] - o[2]}));
    }
    return rays;
}

template <class S>
class TieTest : public testing::Test {};
using Sets = testing::Types<DoubleSet, SingleSet>;
TYPED_TEST_SUITE(TieTest, Sets);

const Tri kUnitXY = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

TYPED_TEST(TieTest, EmptyInstanceHasNoTreeAndEveryShotMisses) {
    Engine<TypeParam> e({});
    EXPECT_EQ(e.inst()->kdtree, nullptr);
    EXPECT_EQ(e.inst()->tri_count, 0u);
    tie_hit_s hit;
    memset(&hit, 0x5a, sizeof(hit));
    tie_hit_s before = hit;
    EXPECT_EQ(e.first(make_ray({0, 0, 1}, {0, 0, -1}), &hit), -1);
    EXPECT_EQ(memcmp(&hit, &before, sizeof(hit)), 0);
}

TYPED_TEST(TieTest, FourTrianglesOrFewerKeepTheRootALeaf) {
    std::vector<Tri> tris;
    for (int i = 0; i < 5; i++)
        tris.push_back({{0, 0, (double)i}, {1, 0, (double)i}, {0, 1, (double)i}});

    Engine<TypeParam> four({tris.begin(), tris.begin() + 4});
    ASSERT_NE(four.inst()->kdtree, nullptr);
    EXPECT_EQ(four.inst()->kdtree->flags & 4, 0u);
    auto *geom = static_cast<typename std::conditional<std::is_same_v<TypeParam, DoubleSet>,
                                                       tie_geom_s, tie_geom_single_s>::type *>(
        four.inst()->kdtree->data);
    ASSERT_EQ(geom->tri_count, 4u);
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(geom->tri_list[i], &four.inst()->tri_list[i]);
    // A ray through the stack sees every triangle, nearest first
    auto seen = four.all(make_ray({0.2, 0.2, 10}, {0, 0, -1}));
    ASSERT_EQ(seen.size(), 4u);
    for (int i = 0; i < 4; i++) EXPECT_EQ(seen[i].first, 3 - i);
    EXPECT_EQ(four.inst()->leaf_tally, 0);

    Engine<TypeParam> five(tris);
    EXPECT_EQ(five.inst()->kdtree->flags & 4, 4u);
    EXPECT_EQ(five.inst()->depth_limit, (uint32_t)floor(1.4 * log2(5.0) + 1));
}

TYPED_TEST(TieTest, PrepComputesBoundsToleranceAndWorkingBox) {
    Engine<TypeParam> e(std::vector<Tri>{{{-1, 0, 2}, {3, 1, 2}, {0, 2, 4}}});
    auto *t = e.inst();
    const double lo[3] = {-1, 0, 2}, hi[3] = {3, 2, 4};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(t->bound_min[i], lo[i]);
        EXPECT_EQ(t->bound_max[i], hi[i]);
        EXPECT_EQ(t->center[i], (lo[i] + hi[i]) / 2);
        EXPECT_EQ(t->box_min[i], lo[i] - (hi[i] - lo[i]));
        EXPECT_EQ(t->box_max[i], hi[i] + (hi[i] - lo[i]));
    }
    EXPECT_DOUBLE_EQ(t->radius, sqrt(4.0 + 1 + 1));
    if (std::is_same_v<TypeParam, DoubleSet>) {
        EXPECT_EQ(TIE_PREC, 4 * 1e-12);
    } else {
        EXPECT_EQ(TIE_PREC, (double)(4.0f * 1e-9f));
    }
}

TYPED_TEST(TieTest, PreparedFormTable) {
    struct Case {
        const char *name;
        Tri tri;
        Vec normal;
        uint32_t axis;
        double plane_d;
        double edge_u[2], edge_v[2];
    };
    const Case cases[] = {
        {"facing z", {{1, 2, 3}, {3, 2, 3}, {1, 5, 3}}, {0, 0, 1}, 2, -3, {2, 0}, {0, 3}},
        {"facing -y", {{0, 4, 0}, {1, 4, 0}, {0, 4, 1}}, {0, -1, 0}, 1, 4, {1, 0}, {0, 1}},
        {"facing x", {{2, 0, 0}, {2, 1, 0}, {2, 0, 1}}, {1, 0, 0}, 0, -2, {1, 0}, {0, 1}},
        // Equal largest components fall back to y before x, and to x when y ties too
        // A plane like z = y projects along y, not onto a line along x
        {"y and z tie",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 1}},
         {0, -M_SQRT1_2, M_SQRT1_2},
         1,
         0,
         {1, 0},
         {0, 1}},
        {"x and y tie",
         {{0, 0, 0}, {1, -1, 0}, {0, 0, 1}},
         {-M_SQRT1_2, -M_SQRT1_2, 0},
         0,
         0,
         {-1, 0},
         {0, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Engine<TypeParam> e({c.tri});
        const auto &t = e.inst()->tri_list[0];
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(t.normal[i], c.normal[i], 1e-7);
            EXPECT_EQ(t.p0[i], (float)c.tri.a[i]);
        }
        EXPECT_EQ(t.flags, c.axis);
        EXPECT_NEAR(t.plane_d, c.plane_d, 1e-6);
        for (int i = 0; i < 2; i++) {
            EXPECT_EQ(t.edge_u[i], c.edge_u[i]);
            EXPECT_EQ(t.edge_v[i], c.edge_v[i]);
        }
        EXPECT_EQ(*static_cast<int *>(t.user), 0);
    }
}

TYPED_TEST(TieTest, PushGrowsTheArrayAndStridesUserPointers) {
    typename TypeParam::Inst inst;
    TypeParam::init(&inst, 1, TIE_KDTREE_MIDPOINT);
    EXPECT_EQ(inst.tri_capacity, 1u);
    typename TypeParam::Coord v[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    typename TypeParam::Coord *tri[6] = {v, v + 3, v + 6, v, v + 3, v + 6};
    char user[64];
    TypeParam::push(&inst, tri, 2, user, 24);
    TypeParam::push(&inst, tri, 1, nullptr, 8);
    EXPECT_EQ(inst.tri_count, 3u);
    EXPECT_EQ(inst.tri_capacity, 3u);
    EXPECT_EQ(inst.tri_list[0].user, user);
    EXPECT_EQ(inst.tri_list[1].user, user + 24);
    EXPECT_EQ(inst.tri_list[2].user, nullptr);
    // Pushed form: vertex 1 in normal, vertex 2 spread over plane_d and edge_u
    EXPECT_EQ(inst.tri_list[1].normal[0], 1);
    EXPECT_EQ(inst.tri_list[1].plane_d, 0);
    EXPECT_EQ(inst.tri_list[1].edge_u[0], 1);
    EXPECT_EQ(inst.tri_list[1].edge_v[0], 0);
    EXPECT_EQ(inst.tri_list[1].flags, 0u);
    TypeParam::free(&inst);
    EXPECT_EQ(inst.tri_list, nullptr);
    EXPECT_EQ(inst.kdtree, nullptr);
}

TYPED_TEST(TieTest, DegenerateTrianglesUnderTheCheckAreDroppedWithoutShiftingUsers) {
    using C = typename TypeParam::Coord;
    C good[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    C flat[9] = {1, 2, 3, 1, 2, 3, 4, 5, 6};
    C *tri[9] = {good, good + 3, good + 6, flat, flat + 3, flat + 6, good, good + 3, good + 6};
    char user[32];
    typename TypeParam::Inst inst;
    TypeParam::init(&inst, 0, TIE_KDTREE_MIDPOINT);
    {
        LogCapture log;
        tie_check_degenerate = 1;
        TypeParam::push(&inst, tri, 3, user, 8);
        tie_check_degenerate = 0;
        EXPECT_EQ(log.text(),
                  "WARNING: degenerate triangle found: 1.000000 2.000000 3.000000 | 1.000000 "
                  "2.000000 3.000000 | 4.000000 5.000000 6.000000\n");
    }
    ASSERT_EQ(inst.tri_count, 2u);
    EXPECT_EQ(inst.tri_list[0].user, user);
    EXPECT_EQ(inst.tri_list[1].user, user + 16);
    TypeParam::free(&inst);
}

TYPED_TEST(TieTest, UncheckedPointTriangleIsKeptAndNeverReported) {
    // Without the check the point triangle stays; prep leaves its zero normal and shots skip it
    Engine<TypeParam> e({{{0.25, 0.25, 0}, {0.25, 0.25, 0}, {0.25, 0.25, 0}}, kUnitXY});
    ASSERT_EQ(e.inst()->tri_count, 2u);
    for (int i = 0; i < 3; i++) EXPECT_EQ(e.inst()->tri_list[0].normal[i], 0);
    EXPECT_EQ(e.inst()->tri_list[0].p0[0], 0.25f);
    auto seen = e.all(make_ray({0.25, 0.25, 1}, {0, 0, -1}));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, 1);
}

TYPED_TEST(TieTest, ZeroDirectionComponentsBecomeTheTolerance) {
    Engine<TypeParam> e({kUnitXY, {{0, 0, 2}, {2, 0, 2}, {0, 2, 2}}});
    tie_shot_ray_s ray = make_ray({0.25, 0.25, 5}, {0, 0, -1});
    tie_hit_s hit;
    EXPECT_EQ(TypeParam::work(
                  e.inst(), &ray, &hit,
                  [](tie_shot_ray_s *, tie_hit_s *, typename TypeParam::Triangle *t,
                     void *) -> void * { return t->user; },
                  nullptr) != nullptr,
              true);
    EXPECT_EQ(ray.dir[0], TIE_PREC);
    EXPECT_EQ(ray.dir[1], TIE_PREC);
    EXPECT_EQ(ray.dir[2], -1);
    EXPECT_NEAR(hit.dist, 3, 1e-6);
}

TYPED_TEST(TieTest, HitRecordAndHitFunction) {
    Engine<TypeParam> e(std::vector<Tri>{{{0, 0, 0}, {2, 0, 0}, {0, 4, 0}}});
    // The hit function turns the normal towards the ray; the caller sees the changed record
    // and the function's return value
    static int token;
    auto flip = [](tie_shot_ray_s *, tie_hit_s *h, typename TypeParam::Triangle *,
                   void *p) -> void * {
        for (double &n : h->normal) n = -n;
        return p;
    };
    tie_shot_ray_s ray = make_ray({0.5, 1, 3}, {0, 0, -2});
    ray.level = 3;
    ray.nodes_visited = 99;
    tie_hit_s hit;
    EXPECT_EQ(TypeParam::work(e.inst(), &ray, &hit, flip, &token), &token);
    EXPECT_NEAR(hit.dist, 1.5, 1e-6);
    EXPECT_NEAR(hit.point[0], 0.5, 1e-6);
    EXPECT_NEAR(hit.point[1], 1, 1e-6);
    EXPECT_NEAR(hit.point[2], 0, 1e-6);
    EXPECT_EQ(hit.normal[2], -1);
    EXPECT_NEAR(hit.bary_p1, 0.25, 1e-6);
    EXPECT_NEAR(hit.bary_p2, 0.25, 1e-6);
    EXPECT_EQ(ray.nodes_visited, 0);
    EXPECT_EQ(ray.level, 3);

    // A miss leaves the caller's record alone
    memset(&hit, 0x33, sizeof(hit));
    tie_hit_s before = hit;
    ray = make_ray({5, 5, 3}, {0, 0, -1});
    EXPECT_EQ(TypeParam::work(e.inst(), &ray, &hit, flip, &token), nullptr);
    EXPECT_EQ(memcmp(&hit, &before, sizeof(hit)), 0);
}

TYPED_TEST(TieTest, EdgesVerticesAndTheRayOrigin) {
    Engine<TypeParam> e({kUnitXY});
    const double prec = TIE_PREC;
    // A slanted ray whose arithmetic is exact, so that edge points stay on the edge
    const Vec dir = {0.5, 0.25, -1};
    struct Case {
        const char *name;
        double x, y;  // where the ray meets the plane z = 0
        bool hit;
    };
    const Case cases[] = {
        {"vertex 0", 0, 0, true},
        {"vertex 1", 1, 0, true},
        {"vertex 2", 0, 1, true},
        {"hypotenuse", 0.5, 0.5, true},
        {"edge on the x axis", 0.75, 0, true},
        {"just outside", 0.5, 0.5 + 1e-6, false},
        {"just below", 0.5, -1e-6, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tie_hit_s hit;
        int got = e.first(make_ray({c.x - dir[0], c.y - dir[1], 1}, dir), &hit);
        EXPECT_EQ(got == 0, c.hit);
        if (got == 0) {
            EXPECT_EQ(hit.dist, 1);
        }
    }

    // Hits behind the origin count within the tolerance only
    struct Behind {
        const char *name;
        double z;
        bool hit;
    };
    const Behind behind[] = {
        {"origin on the triangle", 0, true},
        {"origin just past it, within tolerance", prec / 2, true},
        {"origin further past it", 1e-3, false},
    };
    for (const Behind &b : behind) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(e.first(make_ray({0.2, 0.2, b.z}, {0.125, 0.25, 1})) == 0, b.hit);
    }
}

TYPED_TEST(TieTest, HitsInOneLeafArriveNearestFirst) {
    // Farthest pushed first; stop at the first hit, then see them all
    Engine<TypeParam> e({{{0, 0, -3}, {1, 0, -3}, {0, 1, -3}},
                         {{0, 0, 2}, {1, 0, 2}, {0, 1, 2}},
                         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}});
    tie_shot_ray_s ray = make_ray({0.1, 0.1, 5}, {0, 0, -1});
    EXPECT_EQ(e.first(ray), 1);
    auto seen = e.all(ray);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].first, 1);
    EXPECT_EQ(seen[1].first, 2);
    EXPECT_EQ(seen[2].first, 0);
}

// Shots agree with the brute-force loop on random rays: the first hit is the nearest triangle,
// and a hit function that never stops sees every triangle the ray crosses, in order.
template <class S>
void check_against_brute_force(uint32_t method, size_t tri_count, double size, double tol) {
    std::vector<Tri> tris = soup(tri_count, size, 7);
    Engine<S> e(tris, method);
    ASSERT_NE(e.inst()->kdtree, nullptr);
    EXPECT_EQ(e.inst()->kdtree->flags & 4, 4u);
    int hits = 0, checked = 0;
    for (const tie_shot_ray_s &ray : random_rays(1500, 11)) {
        BruteHit want = brute_first(tris, ray);
        // Rays grazing an edge may fall either way in the engine's arithmetic
        if (want.id >= 0 && want.edge < tol) continue;
        checked++;
        tie_hit_s hit;
        int got = e.first(ray, &hit);
        if (want.id < 0) {
            EXPECT_EQ(got, -1);
            continue;
        }
        hits++;
        ASSERT_NE(got, -1);
        EXPECT_NEAR(hit.dist, want.dist, tol * std::max(1.0, want.dist));
        if (got != want.id) {
            EXPECT_NEAR(brute_first({tris[got]}, ray).dist, want.dist, tol);
        }

        auto seen = e.all(ray);
        ASSERT_FALSE(seen.empty());
        for (size_t k = 1; k < seen.size(); k++)
            EXPECT_GE(seen[k].second, seen[k - 1].second - tol);
    }
    EXPECT_GT(hits, 300);
    EXPECT_GT(checked, 1400);
}

TYPED_TEST(TieTest, MidpointTreeAgreesWithBruteForce) {
    check_against_brute_force<TypeParam>(TIE_KDTREE_MIDPOINT, 4000, 0.08,
                                         std::is_same_v<TypeParam, DoubleSet> ? 1e-9 : 1e-4);
}

TYPED_TEST(TieTest, SampledTreeAgreesWithBruteForce) {
    check_against_brute_force<TypeParam>(TIE_KDTREE_SAMPLED, 1200, 0.15,
                                         std::is_same_v<TypeParam, DoubleSet> ? 1e-9 : 1e-4);
}

TYPED_TEST(TieTest, EveryCrossedTriangleIsSeen) {
    std::vector<Tri> tris = soup(2000, 0.1, 3);
    Engine<TypeParam> e(tris);
    for (const tie_shot_ray_s &ray : random_rays(300, 5)) {
        std::vector<int> want;
        for (size_t i = 0; i < tris.size(); i++) {
            BruteHit h = brute_first({tris[i]}, ray);
            if (h.id >= 0 && h.edge > 1e-4) want.push_back((int)i);
        }
        std::vector<int> got;
        for (auto &s : e.all(ray)) got.push_back(s.first);
        std::sort(got.begin(), got.end());
        // A triangle near a splitting plane may be reported by both leaves
        got.erase(std::unique(got.begin(), got.end()), got.end());
        for (int id : want) EXPECT_TRUE(std::binary_search(got.begin(), got.end(), id)) << id;
    }
}

TYPED_TEST(TieTest, PrepTwiceAndFreeingTheTree) {
    std::vector<Tri> tris = soup(50, 0.2, 1);
    Engine<TypeParam> e(tris);
    tie_kdtree_s *root = e.inst()->kdtree;
    auto before =
        std::vector<typename TypeParam::Triangle>(e.inst()->tri_list, e.inst()->tri_list + 50);
    tie_shot_ray_s ray = make_ray({0.5, 0.5, -3}, {0.01, 0.02, 1});
    int first = e.first(ray);

    // A second prep builds nothing and leaves the prepared triangles as they are
    TypeParam::prep(e.inst());
    TypeParam::kdtree_prep(e.inst());
    EXPECT_EQ(e.inst()->kdtree, root);
    EXPECT_EQ(memcmp(before.data(), e.inst()->tri_list, sizeof(before[0]) * 50), 0);
    EXPECT_EQ(e.first(ray), first);

    // Freeing the tree clears the reference: shots miss, and neither prep rebuilds it from
    // triangles that no longer hold their vertices
    TypeParam::kdtree_free(e.inst());
    EXPECT_EQ(e.inst()->kdtree, nullptr);
    EXPECT_EQ(e.first(ray), -1);
    TypeParam::prep(e.inst());
    TypeParam::kdtree_prep(e.inst());
    EXPECT_EQ(e.inst()->kdtree, nullptr);
    EXPECT_EQ(memcmp(before.data(), e.inst()->tri_list, sizeof(before[0]) * 50), 0);
}

TYPED_TEST(TieTest, TreeAloneThenFullPrep) {
    std::vector<Tri> tris = soup(40, 0.2, 2);
    Engine<TypeParam> e(tris, TIE_KDTREE_MIDPOINT, false);
    TypeParam::kdtree_prep(e.inst());
    tie_kdtree_s *root = e.inst()->kdtree;
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(e.inst()->tri_list[0].flags, 0u);
    TypeParam::prep(e.inst());
    EXPECT_EQ(e.inst()->kdtree, root);
    for (const tie_shot_ray_s &ray : random_rays(200, 4)) {
        BruteHit want = brute_first(tris, ray);
        if (want.id >= 0 && want.edge < 1e-4) continue;
        EXPECT_EQ(e.first(ray), want.id);
    }
}

// Leaves of a tree that hold triangles, with their counts.
template <class S>
void filled_leaves(const tie_kdtree_s *node, std::vector<uint32_t> *out) {
    using Geom = std::conditional_t<std::is_same_v<S, DoubleSet>, tie_geom_s, tie_geom_single_s>;
    if (!node->data) return;
    if (node->flags & 4) {
        const tie_kdtree_s *child = static_cast<const tie_kdtree_s *>(node->data);
        filled_leaves<S>(&child[0], out);
        filled_leaves<S>(&child[1], out);
    } else if (static_cast<const Geom *>(node->data)->tri_count) {
        out->push_back(static_cast<const Geom *>(node->data)->tri_count);
    }
}

TYPED_TEST(TieTest, SampledSplitThatGainsNothingLeavesALeaf) {
    // Stacked copies of one triangle: once the empty space around them is cut away, every
    // plane through them would hand them all to one child, and the node stays a leaf instead
    std::vector<Tri> tris(40, Tri{{0, 0, 0}, {1, 0, 0}, {0, 1, 1}});
    Engine<TypeParam> e(tris, TIE_KDTREE_SAMPLED);
    ASSERT_NE(e.inst()->kdtree, nullptr);
    EXPECT_EQ(e.inst()->kdtree->flags & 4, 4u);
    std::vector<uint32_t> leaves;
    filled_leaves<TypeParam>(e.inst()->kdtree, &leaves);
    EXPECT_EQ(leaves, std::vector<uint32_t>{40});
    EXPECT_EQ(e.inst()->leaf_tally, 0);
    EXPECT_EQ(e.all(make_ray({0.2, 0.2, 5}, {0, 0, -1})).size(), 40u);
}

TYPED_TEST(TieTest, TrianglesTouchingTheSplitJoinBothChildren) {
    using Geom =
        std::conditional_t<std::is_same_v<TypeParam, DoubleSet>, tie_geom_s, tie_geom_single_s>;
    // The working box spans x from -3 to 3, so the root splits x at 0; triangles that only
    // touch the plane, from either side, belong to both children, as one that crosses it does
    const std::vector<Tri> tris = {
        {{0, 0, 0}, {0, 1, 0}, {-1, 0, 1}},        // 0: an edge on the plane, the rest below
        {{0, 0.5, 0.5}, {1, 0, 1}, {1, 1, 0}},     // 1: a vertex on the plane, the rest above
        {{-1, 0, 0}, {-0.5, 1, 0}, {-1, 0, 1}},    // 2: wholly below
        {{0.5, 0, 0}, {1, 1, 0}, {1, 0, 1}},       // 3: wholly above
        {{-0.5, 0, 0}, {0.5, 1, 1}, {0.5, 0, 1}},  // 4: across the plane
    };
    Engine<TypeParam> e(tris);
    const tie_kdtree_s *root = e.inst()->kdtree;
    ASSERT_EQ(root->flags, 4u);
    ASSERT_EQ(root->split, 0.0f);
    const auto *kids = static_cast<const tie_kdtree_s *>(root->data);
    const std::vector<int> want[2] = {{0, 1, 2, 4}, {0, 1, 3, 4}};
    for (int c = 0; c < 2; c++) {
        SCOPED_TRACE(c);
        ASSERT_EQ(kids[c].flags & 4, 0u);
        const auto *geom = static_cast<const Geom *>(kids[c].data);
        std::vector<int> got;
        for (uint32_t j = 0; j < geom->tri_count; j++) got.push_back(e.id(geom->tri_list[j]->user));
        EXPECT_EQ(got, want[c]);
    }
}

TYPED_TEST(TieTest, UnknownMethodIsFatal) {
    std::vector<Tri> tris = soup(10, 0.2, 1);
    EXPECT_EXIT(Engine<TypeParam>(tris, 7), testing::ExitedWithCode(12),
                "Illegal tie kdtree method");
}

TEST(TieDouble, WallBetweenTheSplitAndItsSinglePrecisionValue) {
    // The root splits x at 1000.50001, kept as 1000.5 in single precision; the wall lies
    // between the two, far more than the tolerance away from either
    std::vector<Tri> tris = {
        {{1000, -0.3, -0.3}, {1000, 0.3, -0.3}, {1000, 0, 0.3}},
        {{1000.2, -0.3, -0.3}, {1000.2, 0.3, -0.3}, {1000.2, 0, 0.3}},
        {{1001.00002, -0.3, -0.3}, {1001.00002, 0.3, -0.3}, {1001.00002, 0, 0.3}},
        {{1000.8, -0.3, -0.3}, {1000.8, 0.3, -0.3}, {1000.8, 0, 0.3}},
        {{1000.500005, -0.3, -0.3}, {1000.500005, 0.3, -0.3}, {1000.500005, 0, 0.3}},
    };
    Engine<DoubleSet> e(tris);
    ASSERT_EQ(e.inst()->kdtree->flags, 4u);
    EXPECT_EQ(e.inst()->kdtree->split, 1000.5f);
    tie_hit_s hit;
    EXPECT_EQ(e.first(make_ray({1000.4, 0.01, 0.01}, {1, 0, 0}), &hit), 4);
    EXPECT_NEAR(hit.dist, 0.100005, 1e-9);
    EXPECT_EQ(e.first(make_ray({1000.6, 0.01, 0.01}, {-1, 0, 0}), &hit), 4);
}

TEST(TieDouble, CrowdedLeafStillDeliversTheNearestHitFirst) {
    // 300 planes through one line; the ray crosses them all within a tiny stretch, so they
    // share a leaf; the nearest ones are pushed last
    std::vector<Tri> tris;
    const double x0 = 0.37, c = 0.13;
    for (int i = 0; i < 300; i++) {
        double k = 1 - 1.5 * i / 299;  // not symmetric, so that no midpoint lands at z = c
        auto z = [&](double x) { return c + k * (x - x0); };
        tris.push_back({{-1, -2, z(-1)}, {2, -2, z(2)}, {0.5, 4, z(0.5)}});
    }
    Engine<DoubleSet> e(tris);
    tie_shot_ray_s ray = make_ray({x0 + 1e-4, 0.011, -10}, {0, 0, 1});
    EXPECT_EQ(e.first(ray), 299);
    auto seen = e.all(ray);
    ASSERT_EQ(seen.size(), 255u);
    for (int i = 0; i < 255; i++) EXPECT_EQ(seen[i].first, 299 - i);
}

// The tree of an instance as text-free numbers: per node, depth first, its flags and split, or
// a leaf's triangle ids.
std::vector<double> tree_shape(const tie_kdtree_s *node, const tie_triangle_s *base) {
    std::vector<double> out;
    std::vector<const tie_kdtree_s *> stack{node};
    while (!stack.empty()) {
        const tie_kdtree_s *n = stack.back();
        stack.pop_back();
        out.push_back(n->flags);
        if (n->flags & 4) {
            out.push_back(n->split);
            const tie_kdtree_s *child = static_cast<const tie_kdtree_s *>(n->data);
            stack.push_back(&child[1]);
            stack.push_back(&child[0]);
        } else if (const auto *g = static_cast<const tie_geom_s *>(n->data)) {
            out.push_back(g->tri_count);
            for (uint32_t i = 0; i < g->tri_count; i++) out.push_back(double(g->tri_list[i] - base));
        }
    }
    return out;
}

// Every hit of a ray with all its fields, bit for bit, in delivery order.
std::vector<uint64_t> hit_bits(tie_instance_s *inst, tie_shot_ray_s ray) {
    std::vector<uint64_t> out;
    auto keep = [](tie_shot_ray_s *r, tie_hit_s *h, tie_triangle_s *t, void *p) -> void * {
        auto *o = static_cast<std::vector<uint64_t> *>(p);
        o->push_back(uint64_t(*static_cast<int *>(t->user)));
        o->push_back(r->nodes_visited);
        const double *f = reinterpret_cast<const double *>(h);
        for (size_t k = 0; k < sizeof(*h) / sizeof(double); k++) {
            uint64_t b;
            memcpy(&b, &f[k], sizeof(b));
            o->push_back(b);
        }
        return nullptr;
    };
    tie_hit_s h;
    tie_work_double(inst, &ray, &h, keep, &out);
    out.push_back(ray.nodes_visited);
    return out;
}

TEST(TieDouble, VectorPathsBuildTheSameTreeAndGiveTheSameHitsAsTheBaseline) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> grid(0, 16);
        std::vector<Tri> tris = soup(1500, 0.1, seed);
        // On the planes that midpoints of the working box reach, through shared corners, and
        // degenerate: points, segments and slivers
        for (int i = 0; i < 600; i++) {
            Vec a = {grid(rng) / 8.0, grid(rng) / 8.0, grid(rng) / 8.0};
            Vec b = a, c = a;
            b[i % 3] += 0.25;
            c[(i + 1) % 3] += (i % 5 == 0) ? 0.0 : 0.125;
            if (i % 7 == 0) c = b;
            if (i % 11 == 0) b = c = a;
            if (i % 13 == 0) c[(i + 2) % 3] += 1e-12;
            tris.push_back({a, b, c});
        }
        std::vector<tie_shot_ray_s> rays = random_rays(800, seed + 10);
        // Through the corners of the triangles on the grid, exactly: the steps are binary
        // fractions, so that a weight comes out as exactly 0 or 1
        for (int i = 0; i < 300; i++) {
            const Tri &t = tris[1500 + i];
            const Vec &at = i % 3 == 0 ? t.a : i % 3 == 1 ? t.b : t.c;
            const double step[3] = {1.0, 0.5, i % 2 ? 0.25 : -0.25};
            Vec o, d;
            for (int k = 0; k < 3; k++) {
                d[k] = step[(k + i) % 3];
                o[k] = at[k] - 3.0 * d[k];
            }
            rays.push_back(make_ray(o, d));
        }
        std::vector<double> shape[2];
        std::vector<std::vector<uint64_t>> hits[2];
        for (int baseline = 0; baseline < 2; baseline++) {
            tie_keep_to_baseline(baseline != 0);
            Engine<DoubleSet> e(tris);
            shape[baseline] = tree_shape(e.inst()->kdtree, e.inst()->tri_list);
            for (const tie_shot_ray_s &r : rays) hits[baseline].push_back(hit_bits(e.inst(), r));
        }
        tie_keep_to_baseline(false);
        EXPECT_EQ(shape[0], shape[1]) << "seed " << seed;
        ASSERT_EQ(hits[0].size(), hits[1].size());
        size_t seen = 0;
        for (size_t i = 0; i < hits[0].size(); i++) {
            EXPECT_EQ(hits[0][i], hits[1][i]) << "seed " << seed << " ray " << i;
            seen += hits[0][i].size() > 1;
        }
        EXPECT_GT(seen, rays.size() / 4);
    }
}

TEST(TieDouble, ConcurrentShotsMatchSequentialOnes) {
    std::vector<Tri> tris = soup(3000, 0.08, 9);
    Engine<DoubleSet> e(tris);
    std::vector<tie_shot_ray_s> rays = random_rays(2000, 13);
    std::vector<int> want;
    for (const auto &r : rays) want.push_back(e.first(r));
    std::vector<std::vector<int>> got(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&, t] {
            for (const auto &r : rays) got[t].push_back(e.first(r));
        });
    for (auto &th : threads) th.join();
    for (int t = 0; t < 4; t++) EXPECT_EQ(got[t], want);
}

}  // namespace
