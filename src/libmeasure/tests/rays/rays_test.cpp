// Ray-set analyses: solid partitions and their filter, ray differencing and the inside test.

#include <gtest/gtest.h>
#include <measure/rays.h>
#include <tracer/raytrace.h>
#include <zu/malloc.h>
#include <zn/vmath.h>
#include <zu/parallel.h>

#include "measure_fixture.h"

namespace {

// The third value is the square of the second, so change the two together.
const zn_tol kTol = {ZN_TOL_MAGIC, 2.0, 4.0, 1e-6, 1 - 1e-6};

// Each record owns its hits and gaps arrays, so these go before the record, and the table's own
// storage goes last.
void free_records(zu_ptbl *t) {
    for (int64_t i = 0; i < t->count; i++) {
        auto *mp = static_cast<minimal_partitions *>(t->buffer[i]);
        zu_free(mp->hits, "test");
        zu_free(mp->gaps, "test");
        zu_free(mp, "test");
    }
    zu_ptbl_free(t);
}

// Along the ray the boxes are 2, 0.3 and 4 thick. The 0.3 one is dropped and its thickness joins
// the gap, which runs from 2 to 5 instead of stopping at 3. A thickness equal to the tolerance
// distance of 2 is kept.
TEST(SolidPartitions, ShortPartitionsAreDroppedAndGapsKept) {
    ModelDb db;
    db.box("p1", {0, -5, -5}, {2, 5, 5});
    db.box("p2", {3, -5, -5}, {3.3, 5, 5});
    db.box("p3", {5, -5, -5}, {9, 5, 5});
    db.comb("stack", {"p1", "p2", "p3"});
    // A ray along x from the origin, and one that misses.
    const fastf_t rays[12] = {0, 0, 0, 1, 0, 0, 0, 50, 0, 1, 0, 0};
    zu_ptbl out;
    zu_ptbl_init(&out, 8, "test");
    // Two rays go in but one record comes out, as a ray that hits nothing leaves none. The
    // record's index tells which input ray it belongs to.
    ASSERT_EQ(analyze_get_solid_partitions(&out, nullptr, rays, 2, db.dbip(), "stack", &kTol, 2, 0),
              1);
    auto *mp = static_cast<minimal_partitions *>(out.buffer[0]);
    EXPECT_EQ(mp->index, 0);
    EXPECT_EQ(mp->valid, 1);
    // The counts are in pairs: two hits fill four numbers, an entry and an exit each.
    ASSERT_EQ(mp->hit_cnt, 2);
    ASSERT_EQ(mp->gap_cnt, 1);
    EXPECT_NEAR(mp->hits[0], 0, 1e-9);
    EXPECT_NEAR(mp->hits[1], 2, 1e-9);
    EXPECT_NEAR(mp->hits[2], 5, 1e-9);
    EXPECT_NEAR(mp->hits[3], 9, 1e-9);
    EXPECT_NEAR(mp->gaps[0], 2, 1e-9);
    EXPECT_NEAR(mp->gaps[1], 5, 1e-9);
    free_records(&out);
}

TEST(SolidPartitions, FilterDropsARayAlongAnEdge) {
    ModelDb db;
    db.box("b", {0, 0, 0}, {10, 10, 10});
    // The first ray runs 0.1 from two faces, well under the tolerance distance of 2, and the
    // second goes through the middle. The filter drops only the first.
    const fastf_t rays[12] = {-1, 0.1, 0.1, 1, 0, 0, -1, 5, 5, 1, 0, 0};
    for (int filter : {0, 1}) {
        SCOPED_TRACE(filter);
        zu_ptbl out;
        zu_ptbl_init(&out, 8, "test");
        const int n = analyze_get_solid_partitions(&out, nullptr, rays, 2, db.dbip(), "b", &kTol, 2,
                                                   filter);
        EXPECT_EQ(n, filter ? 1 : 2);
        free_records(&out);
    }
}

TEST(SolidPartitions, MissingArgumentsAndUnknownObjects) {
    ModelDb db;
    db.box("b", {0, 0, 0}, {10, 10, 10});
    const fastf_t rays[6] = {-1, 5, 5, 1, 0, 0};
    zu_ptbl out;
    zu_ptbl_init(&out, 8, "test");
    // A missing tolerance or an empty ray set gives 0, while an unknown object gives -1, so
    // callers can tell nothing to do from a failure.
    EXPECT_EQ(analyze_get_solid_partitions(&out, nullptr, rays, 1, db.dbip(), "b", nullptr, 2, 0), 0);
    EXPECT_EQ(analyze_get_solid_partitions(&out, nullptr, rays, 0, db.dbip(), "b", &kTol, 2, 0), 0);
    EXPECT_EQ(analyze_get_solid_partitions(&out, nullptr, rays, 1, db.dbip(), "x", &kTol, 2, 0), -1);
    // More workers than rays.
    EXPECT_EQ(analyze_get_solid_partitions(&out, nullptr, rays, 1, db.dbip(), "b", &kTol, 8, 0), 1);
    // One table served all four calls, so a count of 1 shows that the first three added nothing.
    EXPECT_EQ(out.count, 1);
    free_records(&out);
}

TEST(RayDiff, ObjectsApartDifferEverywhere) {
    ModelDb db;
    db.box_region("left", {0, 0, 0}, {10, 10, 10});
    db.box_region("right", {20, 0, 0}, {30, 10, 10});
    analyze_raydiff_results *res = nullptr;
    // kTol is const, so the call gets a local copy it can take by plain pointer.
    zn_tol tol = kTol;
    // The result is 1 when the objects differ, 0 when no difference is found and -1 on failure.
    EXPECT_EQ(analyze_raydiff(&res, db.dbip(), "left", "right", &tol, 0), 1);
    ASSERT_NE(res, nullptr);
    EXPECT_GT(res->left->count, 0);
    EXPECT_GT(res->right->count, 0);
    EXPECT_EQ(res->both->count, 0);
    for (int64_t i = 0; i < res->left->count; i++) {
        auto *d = static_cast<diff_seg *>(res->left->buffer[i]);
        // The right box starts at x = 20, so an entry point at 10 or less shows that the segment
        // was filed under the correct object.
        EXPECT_LE(d->in_pt[0], 10 + 1e-9);
        EXPECT_GT(DIST_PNT_PNT(d->in_pt, d->out_pt), 0.5);
    }
    analyze_raydiff_results_free(res);
    // The result set is optional: with a null pointer only the verdict comes back.
    EXPECT_EQ(analyze_raydiff(nullptr, db.dbip(), "left", "right", &tol, 1), 1);
}

TEST(RayDiff, CoincidentCopiesOverlapEverywhere) {
    ModelDb db;
    db.box_region("one", {0, 0, 0}, {10, 10, 10});
    db.box_region("two", {0, 0, 0}, {10, 10, 10});
    analyze_raydiff_results *res = nullptr;
    zn_tol tol = kTol;
    // Equal geometry counts as no difference even though the regions have different names. The
    // shared segments are filed under both.
    EXPECT_EQ(analyze_raydiff(&res, db.dbip(), "one", "two", &tol, 0), 0);
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(res->left->count, 0);
    EXPECT_EQ(res->right->count, 0);
    EXPECT_GT(res->both->count, 0);
    analyze_raydiff_results_free(res);
    // An unknown name is a failure, but a null name gives 0, the same value as no difference.
    EXPECT_EQ(analyze_raydiff(&res, db.dbip(), "one", "missing", &tol, 0), -1);
    EXPECT_EQ(analyze_raydiff(&res, db.dbip(), "one", nullptr, &tol, 0), 0);
    analyze_raydiff_results_free(nullptr);
}

TEST(InsideTest, NestedPokingSwappedAndUnknown) {
    ModelDb db;
    db.box_region("outer", {0, 0, 0}, {40, 40, 40});
    db.sphere("ball.s", {20, 20, 20}, 5);
    db.region("ball", {"ball.s"});
    db.sphere("poke.s", {38, 20, 20}, 5);
    db.region("poke", {"poke.s"});
    struct Case {
        // The ball spans 15 to 25 on each axis and fits in the 40 box. The poking sphere reaches x
        // = 38 + 5 = 43, past the face at 40. The swapped case shows that the argument order
        // matters: the outer object comes first.
        const char *name;
        const char *outside, *inside;
        int want;
    } cases[] = {{"nested", "outer", "ball", 1},
                 {"poking out", "outer", "poke", 0},
                 {"swapped", "ball", "outer", 0},
                 {"unknown", "outer", "nothing", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(analyze_obj_inside(db.dbip(), c.outside, c.inside, 1.0), c.want);
    }
    // A null database gives 0, as an unknown object does, so 0 means "not shown to be inside" and
    // not always "outside".
    EXPECT_EQ(analyze_obj_inside(nullptr, "outer", "ball", 1.0), 0);
}

}  // namespace
