// Object point sampling: grid, random and Sobol rays, the point budget, surface-only sampling,
// failures, and drawing a sampled primitive as small triangles.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/ell.h>
#include <tracer/prim/pnts.h>
#include <tracer/sample.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zv/scene_obj.h>
#include <zv/vlist.h>

#include <algorithm>
#include <vector>

#include "model_db.h"

namespace {

// Samples points on objects with known geometry and compares each result with what that geometry
// predicts. The SampleTest fixture holds two boxes and three regions in an in-memory model;
// rt_gen_obj_pnts fills a Cloud from one of them, points() copies the linked records into a
// vector, and expect_on_box judges the copies. The later tests draw a primitive with
// rt_sample_pnts into a SceneObj instead, whose commands() flattens the vector list so that
// triangles can be read off five entries at a time. Cloud and SceneObj own the lists the library
// builds in them and release them when a test ends.
struct Point {
    double v[3];
    double n[3];
};

// A point cloud record, emptied on destruction.
struct Cloud {
    rt_pnts_internal p;
    // Zeroing leaves point null and count 0, so points() and the destructor do nothing on a cloud
    // that was never filled. The type has to be the one with normals, because both cast the list
    // to pnt_normal.
    Cloud() {
        memset(&p, 0, sizeof(p));
        p.magic = RT_PNTS_INTERNAL_MAGIC;
        p.type = RT_PNT_TYPE_NRM;
    }
    // Unlinks and frees the first node until the head stands alone, then frees the head; the head
    // goes last because it anchors the list that the loop tests.
    ~Cloud() {
        if (!p.point) return;
        auto *head = static_cast<pnt_normal *>(p.point);
        while (!ZU_LIST_IS_EMPTY(&head->l)) {
            // The address of the link is also freed as the address of the record, which holds only
            // while l is the first member of pnt_normal.
            zu_list *lp = head->l.forw;
            zu_list_dequeue(lp);
            zu_free(lp, "struct pnt_normal");
        }
        zu_free(head, "struct pnt_normal");
    }
    // Copies the records in list order, an order the test for grid points coming first relies on.
    // The head is skipped: it anchors the ring and carries no sample.
    std::vector<Point> points() const {
        std::vector<Point> out;
        if (!p.point) return out;
        auto *head = static_cast<pnt_normal *>(p.point);
        for (zu_list *lp = head->l.forw; lp != &head->l; lp = lp->forw) {
            auto *pn = reinterpret_cast<pnt_normal *>(lp);
            Point q;
            VMOVE(q.v, pn->v);
            VMOVE(q.n, pn->n);
            out.push_back(q);
        }
        return out;
    }
};

// The distance of 1.0 sets the grid spacing, so a side of 10 by 10 units gets about 100 rays.
// Counts expected below depend on it.
const zn_tol kTol1 = {ZN_TOL_MAGIC, 1.0, 1e-6, 1e-6, 0.999999};

// Expects p on the surface of the box lo..hi with the outward unit normal of the side it lies on.
void expect_on_box(const Point &p, const double lo[3], const double hi[3]) {
    int side = -1;
    // Takes the first axis along which the normal is nearly a whole unit; the sign then picks the
    // bound. On the box 0..10 a normal of (-1, 0, 0) demands v[0] = 0, and (1, 0, 0) demands v[0]
    // = 10.
    for (int k = 0; k < 3 && side < 0; k++) {
        if (fabs(p.n[k]) < 0.999) continue;
        side = k;
        EXPECT_NEAR(p.v[k], p.n[k] < 0 ? lo[k] : hi[k], 1e-9);
    }
    // A tilted normal matches no axis and ends the check here. The assertion returns from this
    // helper only, so a calling loop goes on to its next point.
    ASSERT_GE(side, 0) << "normal (" << p.n[0] << ", " << p.n[1] << ", " << p.n[2] << ")";
    EXPECT_NEAR(MAGNITUDE(p.n), 1.0, 1e-12);
    // Lying in the plane of a side is not enough: the other two coordinates must stay within the
    // box as well.
    for (int k = 0; k < 3; k++) {
        EXPECT_GE(p.v[k], lo[k] - 1e-9);
        EXPECT_LE(p.v[k], hi[k] + 1e-9);
    }
}

class SampleTest : public ::testing::Test {
  protected:
    // The boxes are 10 units wide and 10 apart along x, which gives pair.r two facing inner sides.
    // The region empty.r has a solid for rays to hit but no material left after the subtraction.
    void SetUp() override {
        db_.box("a", {0, 0, 0}, {10, 10, 10});
        db_.box("b", {20, 0, 0}, {30, 10, 10});
        db_.region("box.r", "l a");
        db_.region("pair.r", "u {l a} {l b}");
        db_.region("empty.r", "- {l a} {l a}");
    }
    ModelDb db_;
    // These are the bounds of box a as SetUp makes it, and have to change together with it.
    const double lo_[3] = {0, 0, 0};
    const double hi_[3] = {10, 10, 10};
};

// Flags of 0 and an explicit grid flag must behave alike. Each chord parallel to an axis is 10
// long, so the mean half thickness is 5 whichever sides the rays enter by.
TEST_F(SampleTest, GridPointsLieOnTheSurfaceWithHalfTheWallThickness) {
    for (int flags : {0, RT_SAMPLE_GRID}) {
        SCOPED_TRACE(flags);
        Cloud c;
        // A negative start value cannot pass for a thickness, so an average that was never written
        // fails the check below.
        double avg = -1;
        ASSERT_EQ(rt_gen_obj_pnts(&c.p, &avg, db_.dbip(), "box.r", &kTol1, flags, 0, 0, 0), 0);
        const std::vector<Point> pts = c.points();
        EXPECT_EQ(pts.size(), c.p.count);
        // Every axis grid crosses the box with rays one unit apart: entry and exit each.
        EXPECT_GE(pts.size(), 3u * 2 * 100);
        for (const Point &p : pts) expect_on_box(p, lo_, hi_);
        EXPECT_NEAR(avg, 5.0, 1e-9);
    }
}

TEST_F(SampleTest, RandomChordsKeepAtMostTheBudget) {
    Cloud c;
    double avg = 0;
    ASSERT_EQ(
        rt_gen_obj_pnts(&c.p, &avg, db_.dbip(), "box.r", &kTol1, RT_SAMPLE_RANDOM, 1000, 0, 0), 0);
    const std::vector<Point> pts = c.points();
    EXPECT_EQ(pts.size(), c.p.count);
    EXPECT_GT(pts.size(), 0u);
    EXPECT_LE(pts.size(), 1000u);
    for (const Point &p : pts) expect_on_box(p, lo_, hi_);
    EXPECT_GT(avg, 0.0);
    // The longest chord of the box is its diagonal, sqrt(300) = 17.32, so no mean of half chords
    // can exceed 8.66.
    EXPECT_LE(avg, 0.5 * sqrt(300.0) + 1e-9);
}

TEST_F(SampleTest, TinyBudgetStillShootsWholeBatches) {
    // A budget smaller than one ray per worker still ends after one batch.
    for (int flags : {RT_SAMPLE_RANDOM, RT_SAMPLE_SOBOL}) {
        SCOPED_TRACE(flags);
        Cloud c;
        const int r = rt_gen_obj_pnts(&c.p, nullptr, db_.dbip(), "box.r", &kTol1, flags, 1, 0, 0);
        // The result 1 means that no point was found. It is accepted beside 0 because the rays of
        // a single small batch may yield nothing.
        EXPECT_TRUE(r == 0 || r == 1) << r;
        EXPECT_LE(c.p.count, 1u);
    }
}

TEST_F(SampleTest, SobolRaysRunThroughTheCentre) {
    Cloud c;
    // The average is optional: a null pointer is passed for it and the points are still gathered.
    ASSERT_EQ(
        rt_gen_obj_pnts(&c.p, nullptr, db_.dbip(), "box.r", &kTol1, RT_SAMPLE_SOBOL, 500, 0, 0), 0);
    const std::vector<Point> pts = c.points();
    EXPECT_GT(pts.size(), 0u);
    EXPECT_LE(pts.size(), 500u);
    for (const Point &p : pts) expect_on_box(p, lo_, hi_);
}

// The budget of 100 applies to the random part alone. With g grid points the total must therefore
// lie between g + 1 and g + 100.
TEST_F(SampleTest, GridPointsAreNeverCutAndComeFirst) {
    Cloud grid;
    ASSERT_EQ(rt_gen_obj_pnts(&grid.p, nullptr, db_.dbip(), "box.r", &kTol1, 0, 0, 0, 0), 0);
    const size_t g = grid.p.count;
    Cloud both;
    ASSERT_EQ(rt_gen_obj_pnts(&both.p, nullptr, db_.dbip(), "box.r", &kTol1,
                              RT_SAMPLE_GRID | RT_SAMPLE_RANDOM, 100, 0, 0),
              0);
    EXPECT_GT(both.p.count, g);
    EXPECT_LE(both.p.count, g + 100);
    // The grid part is the same set of points as a grid-only run.
    auto key = [](const Point &p) { return std::vector<double>(p.v, p.v + 3); };
    std::vector<std::vector<double>> a, b;
    for (const Point &p : grid.points()) a.push_back(key(p));
    const std::vector<Point> all = both.points();
    for (size_t i = 0; i < g; i++) b.push_back(key(all[i]));
    // Both sets are sorted because the order within the grid part may differ between runs. The
    // coordinates are then compared exactly, as the same rays must give the same values.
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
}

TEST_F(SampleTest, SurfaceOnlyKeepsFirstEntryAndLastExit) {
    // Rays along x cross both boxes (0..10 and 20..30); rays along y and z cross one.
    struct Case {
        const char *name;
        int flags;
        bool inner_sides;  // points on the facing sides x = 10 and x = 20, facing along x
    };
    const Case cases[] = {
        {"every partition", 0, true},
        {"surface only", RT_SAMPLE_SURFACE_ONLY, false},
    };
    double avg[2];
    for (int i = 0; i < 2; i++) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        Cloud cloud;
        ASSERT_EQ(
            rt_gen_obj_pnts(&cloud.p, &avg[i], db_.dbip(), "pair.r", &kTol1, c.flags, 0, 0, 0), 0);
        // Counts points on the two facing sides. The normal has to run along x as well, or a point
        // on the rim of another side, such as (10, 3, 0) facing down z, would be counted.
        size_t inner = 0;
        for (const Point &p : cloud.points())
            if ((fabs(p.v[0] - 10) < 1e-9 || fabs(p.v[0] - 20) < 1e-9) && fabs(p.n[0]) > 0.999)
                inner++;
        EXPECT_EQ(inner > 0, c.inner_sides);
    }
    // Every wall is 10 thick; the x rays' first entry and last exit lie 30 apart.
    EXPECT_NEAR(avg[0], 5.0, 1e-9);
    // About 100 rays along x have a half thickness of 15, and about 200 along each of y and z have
    // 5. Counted once per ray that averages near 7, so 5.5 leaves room for rays lost at the edges.
    EXPECT_GT(avg[1], 5.5);
}

TEST_F(SampleTest, ExitNormalComesFromTheSolidTheExitLiesOn) {
    // A sphere of radius 3 bulging out of the box's x = 10 side: rays along x enter the box and
    // leave the sphere within one partition.
    auto *ell = static_cast<rt_ell_internal *>(zu_calloc(1, sizeof(rt_ell_internal), "ell"));
    ell->magic = RT_ELL_INTERNAL_MAGIC;
    const point_t c = {10, 5, 5};
    VMOVE(ell->V, c);
    VSET(ell->A, 3, 0, 0);
    VSET(ell->B, 0, 3, 0);
    VSET(ell->C, 0, 0, 3);
    ASSERT_EQ(wdb_export(wdb_dbopen(db_.dbip(), RT_WDB_TYPE_DB_INMEM), "s", ell, ID_ELL, 1.0), 0);
    db_.region("mix.r", "u {l a} {l s}");
    Cloud cloud;
    ASSERT_EQ(rt_gen_obj_pnts(&cloud.p, nullptr, db_.dbip(), "mix.r", &kTol1, 0, 0, 0, 0), 0);
    size_t on_sphere = 0;
    for (const Point &p : cloud.points()) {
        // Beyond x = 10 there is only sphere. The small margin drops points on the box's own side,
        // whose normals are not radial.
        if (p.v[0] < 10 + 1e-6) continue;
        on_sphere++;
        vect_t radial;
        VSUB2(radial, p.v, c);
        EXPECT_NEAR(MAGNITUDE(radial), 3.0, 1e-6);
        VSCALE(radial, radial, 1.0 / 3.0);
        // The scaled radius is the unit normal of the sphere. At (12, 5 + sqrt(5), 5) it is (2/3,
        // 0.745, 0), so a normal of (1, 0, 0) taken from the box would give 0.667 here instead of
        // 1.
        EXPECT_NEAR(VDOT(radial, p.n), 1.0, 1e-6)
            << "at (" << p.v[0] << ", " << p.v[1] << ", " << p.v[2] << ")";
        if (HasFailure()) break;
    }
    // Without this lower bound the loop could pass by finding no sphere points at all.
    EXPECT_GT(on_sphere, 10u);
}

TEST_F(SampleTest, FailuresAndNothingFound) {
    Cloud c;
    // The value -7 is a marker: it must survive all the calls below, which shows that none of them
    // writes an average when there is nothing to report.
    double avg = -7;
    // Three outcomes are told apart: a null database, name or tolerance gives 0, an unknown object
    // gives -1, and an object without any surface points gives 1.
    EXPECT_EQ(rt_gen_obj_pnts(&c.p, &avg, nullptr, "box.r", &kTol1, 0, 0, 0, 0), 0);
    EXPECT_EQ(rt_gen_obj_pnts(&c.p, &avg, db_.dbip(), nullptr, &kTol1, 0, 0, 0, 0), 0);
    EXPECT_EQ(rt_gen_obj_pnts(&c.p, &avg, db_.dbip(), "box.r", nullptr, 0, 0, 0, 0), 0);
    EXPECT_EQ(rt_gen_obj_pnts(&c.p, &avg, db_.dbip(), "missing.r", &kTol1, 0, 0, 0, 0), -1);
    // Rays hit the box, but A - A leaves nothing.
    EXPECT_EQ(rt_gen_obj_pnts(&c.p, &avg, db_.dbip(), "empty.r", &kTol1, RT_SAMPLE_GRID, 0, 0, 0),
              1);
    EXPECT_EQ(c.p.count, 0u);
    EXPECT_EQ(c.p.point, nullptr);
    EXPECT_EQ(avg, -7);
}

TEST_F(SampleTest, AverageThicknessWithoutACloud) {
    double avg = 0;
    // The cloud is optional too; with a null one the thickness is still measured.
    ASSERT_EQ(rt_gen_obj_pnts(nullptr, &avg, db_.dbip(), "box.r", &kTol1, 0, 0, 0, 0), 0);
    EXPECT_NEAR(avg, 5.0, 1e-9);
}

// A bare scene object whose vector list is read and freed by the test.
struct SceneObj {
    zv_scene_obj s;
    zu_list vlfree;
    // The zeroing must come before the list heads are set up, since it would wipe their links.
    // Because s.vlfree points at a member of this same object, a SceneObj must not be copied or
    // moved.
    SceneObj() {
        memset(&s, 0, sizeof(s));
        ZU_LIST_INIT(&s.vlist);
        ZU_LIST_INIT(&vlfree);
        s.vlfree = &vlfree;
    }
    ~SceneObj() {
        zv_vlist_cleanup(&s.vlist);
        zv_vlist_cleanup(&vlfree);
    }
    // Each list node is a chunk with nused pairs of command and point. Joining the chunks lets a
    // caller step through triangles without caring where one chunk ends.
    std::vector<std::pair<int, std::vector<double>>> commands() {
        std::vector<std::pair<int, std::vector<double>>> out;
        for (zu_list *lp = s.vlist.forw; lp != &s.vlist; lp = lp->forw) {
            auto *vp = reinterpret_cast<zv_vlist *>(lp);
            for (size_t i = 0; i < vp->nused; i++)
                out.push_back({vp->cmd[i], std::vector<double>(vp->pt[i], vp->pt[i] + 3)});
        }
        return out;
    }
};

TEST(SamplePnts, SphereDrawnAsSmallTrianglesFacingOutward) {
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    auto *ell = static_cast<rt_ell_internal *>(zu_calloc(1, sizeof(rt_ell_internal), "ell"));
    ell->magic = RT_ELL_INTERNAL_MAGIC;
    // The centre V is left at the zeros from zu_calloc, so the sphere sits at the origin and a
    // point's own coordinates give its outward direction.
    VSET(ell->A, 10, 0, 0);
    VSET(ell->B, 0, 10, 0);
    VSET(ell->C, 0, 0, 10);
    ip.idb_major_type = 1;
    ip.idb_minor_type = ID_ELL;
    ip.idb_functab = &OBJ[ID_ELL];
    ip.idb_ptr = ell;

    SceneObj so;
    ASSERT_EQ(rt_sample_pnts(&so.s, &ip), 0);
    const auto cmds = so.commands();
    ASSERT_GT(cmds.size(), 0u);
    // A triangle takes five commands: start, move, two draws and end. A remainder would make the
    // loop below read across triangle borders.
    ASSERT_EQ(cmds.size() % 5, 0u);
    EXPECT_LE(cmds.size() / 5, 100000u);
    // The sphere's bounding box is 20 on a side with a diagonal of 34.64, which makes each
    // triangle side 0.3464.
    const double side = 0.01 * 20 * sqrt(3.0);  // a hundredth of the box diagonal
    for (size_t i = 0; i < cmds.size(); i += 5) {
        ASSERT_EQ(cmds[i].first, ZV_VLIST_TRI_START);
        ASSERT_EQ(cmds[i + 1].first, ZV_VLIST_TRI_MOVE);
        ASSERT_EQ(cmds[i + 2].first, ZV_VLIST_TRI_DRAW);
        ASSERT_EQ(cmds[i + 3].first, ZV_VLIST_TRI_DRAW);
        ASSERT_EQ(cmds[i + 4].first, ZV_VLIST_TRI_END);
        EXPECT_EQ(cmds[i + 4].second, cmds[i + 1].second);
        // The start command carries the triangle's normal in its point slot, not a position.
        const double *n = cmds[i].second.data();
        const double *p0 = cmds[i + 1].second.data();
        const double *p1 = cmds[i + 2].second.data();
        const double *p2 = cmds[i + 3].second.data();
        EXPECT_NEAR(DIST_PNT_PNT(p0, p1), side, 1e-6);
        EXPECT_NEAR(DIST_PNT_PNT(p1, p2), side, 1e-6);
        EXPECT_NEAR(DIST_PNT_PNT(p2, p0), side, 1e-6);
        // Centred on a point of the sphere, facing along the outward normal there.
        point_t c;
        VADD3(c, p0, p1, p2);
        VSCALE(c, c, 1.0 / 3.0);
        EXPECT_NEAR(MAGNITUDE(c), 10.0, 1e-6);
        // The centre is 10 from the origin, so dividing by 10 turns the product into the cosine of
        // the angle between normal and radius.
        EXPECT_NEAR(VDOT(n, c) / 10.0, 1.0, 1e-6);
        vect_t e1, e2, fn;
        VSUB2(e1, p1, p0);
        VSUB2(e2, p2, p0);
        // The cross product of the edges follows the corner order, so agreement with n proves that
        // the corners run counterclockwise seen from outside.
        VCROSS(fn, e1, e2);
        VUNITIZE(fn);
        EXPECT_NEAR(VDOT(fn, n), 1.0, 1e-6);
        if (::testing::Test::HasFailure()) break;
    }
    // Corners overshoot the sphere hardly at all: they lie 0.2 from a centre at radius 10, so at
    // most 10.002 out. The 0.5 allows for no sample falling right on a pole.
    EXPECT_NEAR(so.s.bmin[0], -10, 0.5);
    EXPECT_NEAR(so.s.bmax[2], 10, 0.5);
    rt_db_free_internal(&ip);
    EXPECT_EQ(rt_sample_pnts(nullptr, &ip), 0);
}

TEST_F(SampleTest, CombinationIsSampledWhereItLives) {
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    directory *dp = nullptr;
    ASSERT_GT(rt_db_lookup_internal(db_.dbip(), "box.r", &dp, &ip, 0), 0);
    SceneObj so;
    ASSERT_EQ(rt_sample_pnts(&so.s, &ip), 0);
    const auto cmds = so.commands();
    ASSERT_GT(cmds.size(), 0u);
    for (size_t i = 0; i < cmds.size(); i += 5) {
        // Triangle centres lie on the box, normals along an axis.
        point_t c = {0, 0, 0};
        // Entries i + 1 to i + 3 are the corners. Their mean is the sampled point, which lets
        // expect_on_box check triangles as it checks cloud points.
        for (int k = 1; k <= 3; k++) VADD2(c, c, cmds[i + k].second.data());
        VSCALE(c, c, 1.0 / 3.0);
        Point p;
        VMOVE(p.v, c);
        VMOVE(p.n, cmds[i].second.data());
        expect_on_box(p, lo_, hi_);
        if (HasFailure()) break;
    }
    rt_db_free_internal(&ip);
}

}  // namespace
