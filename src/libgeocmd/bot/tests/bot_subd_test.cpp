// The subdivision engine's five schemes on small meshes, its refusals, and the bot subd command.

#include <tracer/db.h>
#include <tracer/internal.h>
#include <zu/malloc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "bot_fixture.h"
#include "bot_private.h"
#include "subd/subd_mesh.h"

namespace {

using bot_test::BotTest;
using bot_test::Mesh;
using P = std::array<double, 3>;

// A (0,0,0), B (1,0,0), C (0,1,0), D (0,0,1), closed and outward.
Mesh tet() { return {{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3}}; }
Mesh triangle() { return {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}}; }

// A flat n x n grid of unit squares, each split along the same diagonal: interior vertices
// have valence 6.
Mesh grid(int n) {
    Mesh m;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) m.v.insert(m.v.end(), {double(i), double(j), 0.0});
    auto id = [n](int i, int j) { return j * (n + 1) + i; };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            m.f.insert(m.f.end(), {id(i, j), id(i + 1, j), id(i + 1, j + 1)});
            m.f.insert(m.f.end(), {id(i, j), id(i + 1, j + 1), id(i, j + 1)});
        }
    return m;
}

struct Out {
    bool ok = false;
    std::vector<float> v;
    std::vector<int> f;
    size_t nv() const { return v.size() / 3; }
    size_t nf() const { return f.size() / 3; }
    P at(size_t i) const { return {v[3 * i], v[3 * i + 1], v[3 * i + 2]}; }
};

Out subdivide(const Mesh &m, int scheme, int levels) {
    std::vector<float> fv(m.v.begin(), m.v.end());
    Out o;
    o.ok = subd_mesh(m.nv(), fv.data(), m.nf(), m.f.data(), scheme, levels, o.v, o.f);
    return o;
}

void expect_near(const P &got, const P &want, double tol = 1e-6) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], tol) << "component " << k;
}

// Every face index names a vertex of the output.
void expect_valid(const Out &o) {
    for (int idx : o.f) {
        ASSERT_GE(idx, 0);
        ASSERT_LT(static_cast<size_t>(idx), o.nv());
    }
}

TEST(SubdEngine, LoopOnTheTetrahedron) {
    const Out o = subdivide(tet(), subd::kLoop, 1);
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.nv(), 10u);
    EXPECT_EQ(o.nf(), 16u);
    expect_valid(o);
    // Valence 3: 0.4375 v + 0.1875 per neighbour.
    expect_near(o.at(0), {0.1875, 0.1875, 0.1875});
    expect_near(o.at(1), {0.4375, 0.1875, 0.1875});
    // Face 0 (A, C, B) meets AC, CB and BA first: the vertex on AB is number 6.
    expect_near(o.at(6), {0.375, 0.125, 0.125});
    // The first old face becomes (f0, m01, m20), (f1, m12, m01), (f2, m20, m12), (m01, m12, m20).
    const std::vector<int> first(o.f.begin(), o.f.begin() + 12);
    EXPECT_EQ(first, (std::vector<int>{0, 4, 6, 2, 5, 4, 1, 6, 5, 4, 5, 6}));

    const Out two = subdivide(tet(), subd::kLoop, 2);
    ASSERT_TRUE(two.ok);
    EXPECT_EQ(two.nv(), 34u);
    EXPECT_EQ(two.nf(), 64u);
}

TEST(SubdEngine, LoopOnOpenMeshesUsesTheBoundaryRules) {
    const Out o = subdivide(triangle(), subd::kLoop, 1);
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.nv(), 6u);
    EXPECT_EQ(o.nf(), 4u);
    expect_near(o.at(0), {0.125, 0.125, 0});      // (6A + B + C) / 8
    expect_near(o.at(1), {0.75, 0.125, 0});       // (6B + A + C) / 8
    expect_near(o.at(3), {0.5, 0, 0});            // midpoint of AB
    expect_near(o.at(4), {0.5, 0.5, 0});          // midpoint of BC

    // Two faces listing their shared edge in the same direction: it is a boundary edge, so its
    // vertex is the midpoint although both faces lie on it.
    const Mesh same{{0, 0, 0, 2, 0, 0, 1, 1, 0, 1, -1, 4}, {0, 1, 2, 0, 1, 3}};
    const Out s = subdivide(same, subd::kLoop, 1);
    ASSERT_TRUE(s.ok);
    expect_near(s.at(4), {1, 0, 0});
    // Listed in opposite directions the edge is interior: (3(a + b) + c + d) / 8.
    const Mesh joined{{0, 0, 0, 2, 0, 0, 1, 1, 0, 1, -1, 4}, {0, 1, 2, 1, 0, 3}};
    const Out j = subdivide(joined, subd::kLoop, 1);
    ASSERT_TRUE(j.ok);
    expect_near(j.at(4), {1, 0, 0.5});
}

TEST(SubdEngine, OtherSchemeValuesRunLoop) {
    const Out loop = subdivide(tet(), subd::kLoop, 2);
    for (int scheme : {0, -3, 6, 7, 1000}) {
        const Out o = subdivide(tet(), scheme, 2);
        ASSERT_TRUE(o.ok) << scheme;
        EXPECT_EQ(o.f, loop.f) << scheme;
        EXPECT_EQ(o.v, loop.v) << scheme;
    }
}

TEST(SubdEngine, Sqrt3) {
    const Out o = subdivide(tet(), subd::kSqrt3, 1);
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.nv(), 8u);
    EXPECT_EQ(o.nf(), 12u);
    expect_valid(o);
    // a = 5/9 for valence 3: 4/9 A + 5/27 (B + C + D).
    expect_near(o.at(0), {5.0 / 27, 5.0 / 27, 5.0 / 27});
    expect_near(o.at(1), {4.0 / 9, 5.0 / 27, 5.0 / 27});
    // Face vertices are the old centroids.
    expect_near(o.at(4), {1.0 / 3, 1.0 / 3, 0});
    // Face 0 (A, C, B): its edge AC is shared with face 2, so the first two triangles are
    // (A, F0, F2) and (C, F2, F0).
    EXPECT_EQ(std::vector<int>(o.f.begin(), o.f.begin() + 6), (std::vector<int>{0, 4, 6, 2, 6, 4}));

    // An open triangle: one triangle per boundary edge, old corners kept on the first level and
    // moved by (19v + 4p + 4q) / 27 on the second.
    const Out t1 = subdivide(triangle(), subd::kSqrt3, 1);
    ASSERT_TRUE(t1.ok);
    EXPECT_EQ(t1.nv(), 4u);
    EXPECT_EQ(t1.nf(), 3u);
    EXPECT_EQ(t1.f, (std::vector<int>{0, 1, 3, 1, 2, 3, 2, 0, 3}));
    expect_near(t1.at(0), {0, 0, 0});
    const Out t2 = subdivide(triangle(), subd::kSqrt3, 2);
    ASSERT_TRUE(t2.ok);
    expect_near(t2.at(0), {4.0 / 27, 4.0 / 27, 0});
    expect_near(t2.at(1), {19.0 / 27, 4.0 / 27, 0});
    // The interior centroid of valence 3 stays put in the plane.
    expect_near(t2.at(3), {1.0 / 3, 1.0 / 3, 0});
}

TEST(SubdEngine, InterpolatingSchemesKeepTheOldVertices) {
    const Mesh t = tet();
    for (auto [scheme, nv, nf] : {std::tuple{subd::kSqrt3Interp, 8u, 12u},
                                  std::tuple{subd::kButterfly, 10u, 16u}}) {
        const Out o = subdivide(t, scheme, 1);
        ASSERT_TRUE(o.ok) << scheme;
        EXPECT_EQ(o.nv(), nv) << scheme;
        EXPECT_EQ(o.nf(), nf) << scheme;
        expect_valid(o);
        for (size_t i = 0; i < 12; ++i) EXPECT_EQ(o.v[i], static_cast<float>(t.v[i])) << scheme;
        // The old vertices still hold after a second level.
        const Out o2 = subdivide(t, scheme, 2);
        ASSERT_TRUE(o2.ok) << scheme;
        for (size_t i = 0; i < o.v.size(); ++i) EXPECT_EQ(o2.v[i], o.v[i]) << scheme;
    }
}

TEST(SubdEngine, ButterflyStencils) {
    // Valence 3 at every corner of the tetrahedron: each edge vertex is the mean of the two
    // endpoint stencils. AB is vertex 6, met as (B, A) in face 0.
    const Out o = subdivide(tet(), subd::kButterfly, 1);
    ASSERT_TRUE(o.ok);
    // B's ring from A: A, C (face 0), D (face 3): 3/4 B + 5/12 A - 1/12 C - 1/12 D.
    // A's ring from B: B, D (face 1), C (face 2): 3/4 A + 5/12 B - 1/12 D - 1/12 C.
    // Mean: 7/12 (A + B) - 1/12 (C + D).
    expect_near(o.at(6), {7.0 / 12, -1.0 / 12, -1.0 / 12});

    // A flat regular grid: every edge vertex away from the border is its edge's midpoint, and
    // every edge vertex lies in the plane.
    const int n = 6;
    const Mesh g = grid(n);
    const Out b = subdivide(g, subd::kButterfly, 1);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.nf(), 4 * g.nf());
    std::set<std::pair<int, int>> seen;
    int next = static_cast<int>(g.nv()), checked = 0;
    auto interior = [&](int v) {
        const int i = v % (n + 1), j = v / (n + 1);
        return i >= 2 && i <= n - 2 && j >= 2 && j <= n - 2;
    };
    for (size_t f = 0; f < g.nf(); ++f)
        for (int k = 0; k < 3; ++k) {
            const int a = g.f[3 * f + k], c = g.f[3 * f + (k + 1) % 3];
            if (!seen.insert({std::min(a, c), std::max(a, c)}).second) continue;
            const P e = b.at(static_cast<size_t>(next++));
            EXPECT_NEAR(e[2], 0, 1e-6);
            if (!interior(a) || !interior(c)) continue;
            ++checked;
            expect_near(e, {(g.v[3 * a] + g.v[3 * c]) / 2, (g.v[3 * a + 1] + g.v[3 * c + 1]) / 2, 0});
        }
    EXPECT_GT(checked, 10);
}

TEST(SubdEngine, InterpolatingSqrt3OnAFlatRegularRegionGivesCentroids) {
    const int n = 6;
    const Mesh g = grid(n);
    const Out o = subdivide(g, subd::kSqrt3Interp, 1);
    ASSERT_TRUE(o.ok);
    int checked = 0;
    for (size_t f = 0; f < g.nf(); ++f) {
        const int *c = g.f.data() + 3 * f;
        bool inner = true;
        for (int k = 0; k < 3; ++k) {
            const int i = c[k] % (n + 1), j = c[k] / (n + 1);
            inner = inner && i >= 2 && i <= n - 2 && j >= 2 && j <= n - 2;
        }
        const P q = o.at(g.nv() + f);
        EXPECT_NEAR(q[2], 0, 1e-6);
        if (!inner) continue;
        ++checked;
        P mid{};
        for (int k = 0; k < 3; ++k)
            for (int d = 0; d < 3; ++d) mid[d] += g.v[3 * c[k] + d] / 3;
        expect_near(q, mid, 1e-5);
    }
    EXPECT_GT(checked, 4);
}

TEST(SubdEngine, Midpoint) {
    const Out o = subdivide(tet(), subd::kMidpoint, 1);
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.nv(), 6u);
    EXPECT_EQ(o.nf(), 8u);
    expect_valid(o);
    // The vertices are the six edge midpoints, in first-met order: AC, CB, BA, BD, DA, DC.
    const std::vector<P> mids = {{0, 0.5, 0}, {0.5, 0.5, 0}, {0.5, 0, 0},
                                 {0.5, 0, 0.5}, {0, 0, 0.5}, {0, 0.5, 0.5}};
    for (size_t i = 0; i < 6; ++i) expect_near(o.at(i), mids[i]);
    EXPECT_EQ(std::vector<int>(o.f.begin(), o.f.begin() + 3), (std::vector<int>{0, 1, 2}));
    // Each of the four fans joins the midpoints of the three edges at one old vertex.
    const std::vector<std::set<int>> around = {{0, 2, 4}, {1, 2, 3}, {0, 1, 5}, {3, 4, 5}};
    std::set<std::set<int>> fans;
    for (size_t f = 4; f < 8; ++f) fans.insert({o.f[3 * f], o.f[3 * f + 1], o.f[3 * f + 2]});
    EXPECT_EQ(fans, std::set<std::set<int>>(around.begin(), around.end()));

    // Boundary vertices get no fan.
    const Out t = subdivide(triangle(), subd::kMidpoint, 1);
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.nv(), 3u);
    EXPECT_EQ(t.nf(), 1u);
}

TEST(SubdEngine, AFaceListedTwiceElsewhereChangesNothingHere) {
    // A bumpy open grid alone, and with a separate triangle listed twice after it (so that one
    // directed edge belongs to two faces): the grid's part of the result is the same.
    Mesh g = grid(5);
    for (size_t i = 0; i < g.nv(); ++i) g.v[3 * i + 2] = std::sin(1.7 * g.v[3 * i]) * std::cos(g.v[3 * i + 1]);
    Mesh both = g;
    const int base = static_cast<int>(g.nv());
    both.v.insert(both.v.end(), {50, 50, 0, 51, 50, 0, 50, 51, 1});
    both.f.insert(both.f.end(), {base, base + 1, base + 2, base, base + 1, base + 2});
    for (int scheme : {subd::kLoop, subd::kButterfly}) {
        const Out alone = subdivide(g, scheme, 1), with = subdivide(both, scheme, 1);
        ASSERT_TRUE(alone.ok && with.ok);
        // Old vertices, then the grid's edge vertices (its faces come first), 3 slots later.
        for (size_t i = 0; i < g.nv(); ++i) expect_near(with.at(i), alone.at(i), 1e-5);
        for (size_t i = g.nv(); i < alone.nv(); ++i) expect_near(with.at(i + 3), alone.at(i), 1e-5);
    }
}

TEST(SubdEngine, MidpointNeverOutgrowsTheSizeEstimate) {
    // Around vertex 0 the ring from s runs s, x, y, x, y, ... and never closes (faces 1 and 3
    // list 0-x-y and 0-y-x); every edge at 0 has its reverse, so 0 is not on the boundary. A fan
    // over that ring would hold hundreds of triangles: the level fails instead, or (when the map
    // starts the walk at x or y, where it closes) stays within four faces per face. Every
    // labelling is tried, so that some start the walk at s whatever the map's order.
    int perm[3] = {1, 2, 3};
    int failed = 0;
    do {
        const int s = perm[0], x = perm[1], y = perm[2];
        // The face holding 0-s first or last, as the map's order follows insertion.
        for (const std::vector<int> &f : {std::vector<int>{0, s, x, 0, x, y, s, 0, y, 0, y, x},
                                          std::vector<int>{0, x, y, s, 0, y, 0, y, x, 0, s, x}}) {
            const Mesh m{{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, f};
            const Out o = subdivide(m, subd::kMidpoint, 1);
            failed += !o.ok;
            if (o.ok) {
                EXPECT_LE(o.nf(), 4 * m.nf()) << s << x << y;
                expect_valid(o);
            }
        }
    } while (std::next_permutation(perm, perm + 3));
    EXPECT_GT(failed, 0);
}

TEST(SubdEngine, Refusals) {
    const Mesh t = tet();
    std::vector<float> fv(t.v.begin(), t.v.end());
    std::vector<float> ov;
    std::vector<int> of;
    EXPECT_FALSE(subd_mesh(4, fv.data(), 4, t.f.data(), 1, 0, ov, of));
    EXPECT_FALSE(subd_mesh(4, fv.data(), 4, t.f.data(), 1, -2, ov, of));
    EXPECT_FALSE(subd_mesh(0, fv.data(), 4, t.f.data(), 1, 1, ov, of));
    EXPECT_FALSE(subd_mesh(4, fv.data(), 0, t.f.data(), 1, 1, ov, of));
    EXPECT_FALSE(subd_mesh(4, nullptr, 4, t.f.data(), 1, 1, ov, of));
    // Level counts whose output cannot have 32-bit indices are refused before any work: for 4
    // faces the first refused counts are 14 Loop levels (3 * 4 * 4^14 indices) and 18 √3
    // levels (3 * 4 * 3^18).
    for (int scheme = 1; scheme <= 5; ++scheme) {
        EXPECT_FALSE(subd_mesh(4, fv.data(), 4, t.f.data(), scheme, 40, ov, of)) << scheme;
        EXPECT_FALSE(subd_mesh(4, fv.data(), 4, t.f.data(), scheme, 2000000000, ov, of)) << scheme;
    }
    EXPECT_FALSE(subd_mesh(4, fv.data(), 4, t.f.data(), 1, 14, ov, of));
    EXPECT_FALSE(subd_mesh(4, fv.data(), 4, t.f.data(), 2, 18, ov, of));
    // A face naming a vertex the mesh does not have, or a negative index.
    for (int bad : {4, -1, 1 << 30}) {
        std::vector<int> f = t.f;
        f[7] = bad;
        for (int scheme = 1; scheme <= 5; ++scheme)
            EXPECT_FALSE(subd_mesh(4, fv.data(), 4, f.data(), scheme, 1, ov, of)) << bad;
    }
}

TEST(SubdEngine, DegenerateAndNonManifoldMeshesStayInRange) {
    // Repeated corners, a face listed twice, an edge shared by three faces and an unused vertex.
    const Mesh m{{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 5, 5},
                 {0, 0, 1, 0, 1, 2, 0, 1, 2, 1, 0, 3, 0, 1, 3, 2, 3, 1}};
    for (int scheme = 1; scheme <= 5; ++scheme)
        for (int levels = 1; levels <= 2; ++levels) {
            const Out o = subdivide(m, scheme, levels);
            ASSERT_TRUE(o.ok) << scheme;
            expect_valid(o);
        }
}

// ---- The command ----

class BotSubd : public BotTest {
  protected:
    void SetUp() override {
        BotTest::SetUp();
        put("t", tet());
    }
    rt_bot_internal *load(const char *name) {
        directory *dp = db_lookup(gedp_->dbip, name, 0);
        if (!dp) return nullptr;
        if (loaded_) rt_db_free_internal(&intern_);  // one mesh held at a time
        loaded_ = false;
        RT_DB_INTERNAL_INIT(&intern_);
        if (rt_db_get_internal(&intern_, dp, gedp_->dbip, nullptr) < 0) return nullptr;
        loaded_ = true;
        return static_cast<rt_bot_internal *>(intern_.idb_ptr);
    }
    void TearDown() override {
        if (loaded_) rt_db_free_internal(&intern_);
        BotTest::TearDown();
    }
    rt_db_internal intern_{};
    bool loaded_ = false;
};

TEST_F(BotSubd, WritesTheRefinedMeshAsASolid) {
    geocmd_test::LogCapture log;
    ASSERT_EQ(run({"bot", "subd", "-l", "1", "t"}), 0) << out();
    const rt_bot_internal *b = load("t-out_subd.bot");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->num_vertices, 10u);
    EXPECT_EQ(b->num_faces, 16u);
    EXPECT_EQ(b->bot_mode, RT_BOT_SOLID);
    EXPECT_EQ(b->orientation, RT_BOT_UNORIENTED);
    EXPECT_NEAR(b->vertices[3], 0.4375, 1e-7);
    EXPECT_NEAR(b->vertices[18], 0.375, 1e-7);
    EXPECT_NE(log.text().find("INPUT BoT has 4 vertices and 4 faces\n"), std::string::npos);
    EXPECT_NE(log.text().find("OUTPUT BoT has 10 vertices and 16 faces\n"), std::string::npos);

    log.clear();
    ASSERT_EQ(run({"bot", "subd", "t", "two"}), 0) << out();
    EXPECT_NE(log.text().find("OUTPUT BoT has 34 vertices and 64 faces\n"), std::string::npos);
    ASSERT_EQ(run({"bot", "subd", "--algorithm", "7", "t", "seven"}), 0);
    ASSERT_EQ(run({"bot", "subd", "-A", "2", "-l", "1", "t", "s3"}), 0);
    const rt_bot_internal *s = load("s3");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->num_faces, 12u);
    EXPECT_NEAR(s->vertices[0], 5.0 / 27, 1e-7);
}

TEST_F(BotSubd, PlateInputGivesAPlainSolid) {
    put("plate", triangle(), RT_BOT_CCW, RT_BOT_PLATE, {2.0});
    ASSERT_EQ(run({"bot", "subd", "-l", "1", "plate", "p1"}), 0) << out();
    const rt_bot_internal *b = load("p1");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->bot_mode, RT_BOT_SOLID);
    EXPECT_EQ(b->thickness, nullptr);
    EXPECT_EQ(b->face_mode, nullptr);
    EXPECT_EQ(b->num_faces, 4u);
}

TEST_F(BotSubd, Failures) {
    struct Case {
        std::vector<const char *> words;
        int status;
        const char *text;
    } cases[] = {
        {{"bot", "subd", "-l", "0", "t"}, 1, "WARNING: BoT subdivision failed.\n"},
        {{"bot", "subd", "-l", "-1", "t", "neg"}, 1, "WARNING: BoT subdivision failed.\n"},
        {{"bot", "subd", "-l", "100", "t", "huge"}, 1, "WARNING: BoT subdivision failed.\n"},
        {{"bot", "subd", "t", "t"}, 1, "t already exists."},
        {{"bot", "subd", "nosuch"}, 1, ": nosuch is not a solid or does not exist in database"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run(c.words), c.status) << c.text;
        EXPECT_EQ(out(), c.text);
    }
    for (const char *name : {"t-out_subd.bot", "neg", "huge"})
        EXPECT_EQ(db_lookup(gedp_->dbip, name, 0), nullptr) << name;

    // Faces naming vertices the mesh does not have.
    Mesh bad = tet();
    bad.f[4] = 9;
    put("bad", bad);
    EXPECT_EQ(run({"bot", "subd", "bad"}), 1);
    EXPECT_EQ(out(), "WARNING: BoT subdivision failed.\n");

    gedp_->dbip->dbi_read_only = 1;
    EXPECT_EQ(run({"bot", "subd", "t", "ro"}), 1);
    EXPECT_EQ(out(), "Sorry, this database is READ-ONLY.");
    gedp_->dbip->dbi_read_only = 0;
}

TEST_F(BotSubd, SubdividingARecordOfAnotherKindEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Mesh t = tet();
    rt_bot_internal bad{};
    bad.magic = 0x12345678;
    bad.num_vertices = 4;
    bad.vertices = const_cast<fastf_t *>(t.v.data());
    bad.num_faces = 4;
    bad.faces = const_cast<int *>(t.f.data());
    EXPECT_DEATH(bot_subdivide(gedp_, &bad, 1, 1), "rt_bot_internal");
    // The same record with the right magic is subdivided.
    bad.magic = RT_BOT_INTERNAL_MAGIC;
    rt_bot_internal *made = bot_subdivide(gedp_, &bad, 1, 1);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->num_faces, 16u);
    rt_bot_internal_free(made);
    zu_free(made, "rt_bot_internal");
}

TEST_F(BotSubd, UsageAndDocumentation) {
    EXPECT_EQ(run({"bot", "subd", "--print-purpose"}), 0);
    EXPECT_EQ(out(), "Subdivide the BoT; default algorithm is Loop\n");
    EXPECT_EQ(run({"bot", "subd", "-h", "t"}), 2);
    const std::string usage = out();
    EXPECT_EQ(usage.rfind("Usage: bot subd [options] input_bot [output_name]\nOptions:\n", 0), 0u)
        << usage;
    EXPECT_NE(usage.find("Available subdivision algorithm types are:\n    1 (Loop - default)\n"
                         "    2 (Sqrt3)\n    3 (Sqrt3 Interpolating)\n    4 (Modified Butterfly)\n"
                         "    5 (Midpoint)\n\n\n Note that"),
              std::string::npos)
        << usage;
    EXPECT_EQ(run({"bot", "subd"}), 2);
    EXPECT_EQ(out(), usage);
    EXPECT_EQ(run({"bot", "subd", "-l", "x", "t"}), 1);
    EXPECT_EQ(out(), usage);
}

}  // namespace
