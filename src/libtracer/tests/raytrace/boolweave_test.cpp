// Weaving ray segments into partitions, and the partition pool of a resource.

#include <gtest/gtest.h>
#include <math.h>
#include <tracer/boolweave.h>
#include <tracer/partition.h>
#include <zu/malloc.h>

#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "ray_fixture.h"

namespace {

// Exercises rt_boolweave, which cuts a ray into partitions wherever a solid's segment starts or
// ends, and the pool that partition records are drawn from. A test queues segments with segment(),
// runs weave(), reads the result through list_of(&parts_) and hands the records back with
// release(). Weaving adds to whatever parts_ already holds, so a test that weaves several
// independent rays has to release between them. The last two tests follow the counters in res_ to
// show that returned records are reused instead of allocated again. The constant is the distance
// slack used by expect_sound().
constexpr double kEps = 0.0005;

// One segment to queue, given as entry and exit distances along the ray. Nothing requires in to be
// below out, since inverted and NaN segments are cases too.
struct SegSpec {
    int solid;  // index into the solids a, b, c
    double in;
    double out;
};
// One expected partition. The names in segs are separated by commas without spaces and compared as
// a whole string, so "a,b" does not match "b,a".
struct PtSpec {
    double in;
    double out;
    const char *segs;  // solid names of pt_seglist in order
};

class WeaveTest : public RayFixture {
  protected:
    // The solids are named in index order, so solid 0 in a SegSpec shows up as "a" in a PtSpec.
    void SetUp() override {
        RayFixture::SetUp();
        sol_[0] = solid("a");
        sol_[1] = solid("b");
        sol_[2] = solid("c");
    }

    // The list is sorted, each partition is no longer inverted, neighbours do not overlap,
    // and every partition's segments cover all of it.
    void expect_sound() {
        // Starting at minus infinity lets the first partition pass the neighbour check wherever it
        // begins.
        double prev_out = -INFINITY;
        for (struct partition *pp : list_of(&parts_)) {
            const double in = pp->pt_inhit->hit_dist, out = pp->pt_outhit->hit_dist;
            EXPECT_LE(in, out);
            EXPECT_GE(in, prev_out - kEps);
            prev_out = out;
            for (int64_t i = 0; i < pp->pt_seglist.count; i++) {
                auto *sp = static_cast<struct seg *>(ZU_PTBL_GET(&pp->pt_seglist, i));
                // The slack is needed because a segment end may be fused onto a boundary nearby.
                // With a from 1 and b from 0.9998 the one partition starts at 0.9998, and a still
                // counts as covering it since 1 <= 0.9998 + 0.0005.
                EXPECT_LE(sp->seg_in.hit_dist, in + kEps);
                // The same slack at the far end: b given as ending at 2.9998 covers the partition
                // [1, 3], since 2.9998 >= 3 - 0.0005.
                EXPECT_GE(sp->seg_out.hit_dist, out - kEps);
            }
        }
    }

    struct soltab *sol_[3];
};

TEST_F(WeaveTest, CutsRayAtEverySegmentEnd) {
    struct Case {
        const char *name;
        std::vector<SegSpec> segs;
        std::vector<PtSpec> parts;
    };
    const double nan = NAN;
    // Segments are listed in weaving order, which matters: "second nearer" has to insert [1, 2] in
    // front of an existing [5, 8]. In "overlapping pair", b starting at 3 splits a's [1, 5] into
    // [1, 3] and [3, 5], and the rest of b becomes [5, 8]. A zero-thickness segment yields a
    // partition of its own only where no partition covers or touches it, so 7 in a gap is kept
    // while 3 inside [1, 5] is not.
    const Case cases[] = {
        {"overlapping pair", {{0, 1, 5}, {1, 3, 8}}, {{1, 3, "a"}, {3, 5, "a,b"}, {5, 8, "b"}}},
        {"disjoint", {{0, 1, 2}, {1, 3, 4}}, {{1, 2, "a"}, {3, 4, "b"}}},
        {"second nearer", {{0, 5, 8}, {1, 1, 2}}, {{1, 2, "b"}, {5, 8, "a"}}},
        {"contained", {{0, 1, 9}, {1, 3, 5}}, {{1, 3, "a"}, {3, 5, "a,b"}, {5, 9, "a"}}},
        {"spans several",
         {{0, 1, 2}, {1, 3, 4}, {2, 0.5, 5}},
         {{0.5, 1, "c"}, {1, 2, "a,c"}, {2, 3, "c"}, {3, 4, "b,c"}, {4, 5, "c"}}},
        {"ends inside", {{0, 3, 8}, {1, 1, 5}}, {{1, 3, "b"}, {3, 5, "a,b"}, {5, 8, "a"}}},
        {"same start and end", {{0, 1, 5}, {1, 1, 5}}, {{1, 5, "a,b"}}},
        {"start slightly nearer", {{0, 1, 5}, {1, 0.9998, 5}}, {{0.9998, 5, "a,b"}}},
        {"ends at a partition start", {{0, 3, 5}, {1, 1, 2.9998}}, {{1, 3, "b"}, {3, 5, "a"}}},
        {"start fused onto a partition end",
         {{0, 1, 5}, {1, 6, 7}, {2, 5.0003, 5.8}},
         {{1, 5, "a"}, {5, 5.8, "c"}, {6, 7, "b"}}},
        // Appended as it is; the evaluator fuses its start onto 5 later.
        {"starts within tol beyond the last end",
         {{0, 1, 5}, {1, 5.0003, 9}},
         {{1, 5, "a"}, {5.0003, 9, "b"}}},
        {"zero thickness in a gap",
         {{0, 1, 5}, {1, 8, 9}, {2, 7, 7}},
         {{1, 5, "a"}, {7, 7, "c"}, {8, 9, "b"}}},
        {"zero thickness inside", {{0, 1, 5}, {1, 8, 9}, {2, 3, 3}}, {{1, 5, "a"}, {8, 9, "b"}}},
        {"zero thickness at an end", {{0, 1, 5}, {2, 5.0002, 5.0002}}, {{1, 5, "a"}}},
        {"zero thickness before all", {{0, 1, 5}, {2, 0.5, 0.5}}, {{0.5, 0.5, "c"}, {1, 5, "a"}}},
        {"zero thickness after all", {{0, 1, 5}, {2, 7, 7}}, {{1, 5, "a"}, {7, 7, "c"}}},
        {"in distance snapped to zero", {{0, 0.0004, 2}}, {{0, 2, "a"}}},
        {"out distance -11 dropped", {{0, -12, -11}, {1, 1, 2}}, {{1, 2, "b"}}},
        {"out distance -9 kept", {{0, -10, -9}}, {{-10, -9, "a"}}},
        {"inside-out dropped", {{0, 5, 1}, {1, 1, 2}}, {{1, 2, "b"}}},
        {"NaN dropped", {{0, nan, 2}, {1, 1, nan}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Weaving after each segment makes every later one meet the partitions left by those
        // before it.
        for (const SegSpec &s : c.segs) {
            segment(sol_[s.solid], s.in, s.out);
            weave();
        }
        const std::vector<struct partition *> got = list_of(&parts_);
        // The loop below indexes c.parts by the position in got, so a differing count has to stop
        // the test here.
        ASSERT_EQ(got.size(), c.parts.size());
        for (size_t i = 0; i < got.size(); i++) {
            SCOPED_TRACE(i);
            // The tolerance is far below 0.0005, so a boundary fused onto 5 is told apart from one
            // left at 5.0003.
            EXPECT_NEAR(got[i]->pt_inhit->hit_dist, c.parts[i].in, 1e-12);
            EXPECT_NEAR(got[i]->pt_outhit->hit_dist, c.parts[i].out, 1e-12);
            EXPECT_EQ(seg_names(got[i]), c.parts[i].segs);
            // Weaving only records which segments cover a partition; no region is assigned yet.
            EXPECT_EQ(got[i]->pt_regionp, nullptr);
        }
        expect_sound();
        // Empties parts_ so that the next case does not weave into these partitions.
        release(&parts_);
    }
}

// Boundaries are compared by address because a partition points at the hits inside the segments,
// so those segments must outlive it. A flip is 1 where a hit is used against its own role: an
// entry hit that ends a partition, or an exit hit that starts one.
TEST_F(WeaveTest, BoundariesAndFlipsOfAnOverlap) {
    struct seg *a = segment(sol_[0], 1, 5);
    struct seg *b = segment(sol_[1], 3, 8);
    weave();
    const std::vector<struct partition *> p = list_of(&parts_);
    ASSERT_EQ(p.size(), 3u);
    // [1, 3]: a's entry to b's entry, which is on the far side of b.
    EXPECT_EQ(p[0]->pt_inhit, &a->seg_in);
    EXPECT_EQ(p[0]->pt_outhit, &b->seg_in);
    EXPECT_EQ(p[0]->pt_inflip, 0);
    EXPECT_EQ(p[0]->pt_outflip, 1);
    // [3, 5]: b's entry to a's exit.
    EXPECT_EQ(p[1]->pt_inhit, &b->seg_in);
    EXPECT_EQ(p[1]->pt_outseg, a);
    EXPECT_EQ(p[1]->pt_outhit, &a->seg_out);
    EXPECT_EQ(p[1]->pt_inflip, 0);
    EXPECT_EQ(p[1]->pt_outflip, 0);
    // [5, 8]: starts on a's exit, seen from inside b.
    EXPECT_EQ(p[2]->pt_inseg, a);
    EXPECT_EQ(p[2]->pt_inhit, &a->seg_out);
    EXPECT_EQ(p[2]->pt_inflip, 1);
    EXPECT_EQ(p[2]->pt_outhit, &b->seg_out);
    EXPECT_EQ(p[2]->pt_outflip, 0);
}

// Both segments start at 1, so the first cut comes at b's exit: [1, 4] holds a and b, and [4, 9]
// holds a alone. The second partition starts on an exit hit, hence its flipped start.
TEST_F(WeaveTest, ShorterSegmentSplitsPartitionWithFlippedStart) {
    struct seg *a = segment(sol_[0], 1, 9);
    struct seg *b = segment(sol_[1], 1, 4);
    weave();
    const std::vector<struct partition *> p = list_of(&parts_);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(seg_names(p[0]), "a,b");
    EXPECT_EQ(p[0]->pt_outhit, &b->seg_out);
    EXPECT_EQ(p[0]->pt_outflip, 0);
    EXPECT_EQ(p[1]->pt_inhit, &b->seg_out);
    EXPECT_EQ(p[1]->pt_inflip, 1);
    EXPECT_EQ(p[1]->pt_outhit, &a->seg_out);
}

// Only the first segment produces a partition, yet the other three must reach the output list as
// well, in the order they were queued, so that none is lost to whoever recycles segments.
TEST_F(WeaveTest, EverySegmentMovesToOutputList) {
    struct seg *kept = segment(sol_[0], 1, 5);
    struct seg *inverted = segment(sol_[1], 5, 1);
    struct seg *behind = segment(sol_[2], -20, -15);
    struct seg *inside = segment(sol_[2], 3, 3);
    weave();
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&in_hd_.l));
    std::vector<struct seg *> out;
    // The list is circular, so the walk ends on returning to the head, which is not itself a
    // segment. The cast below relies on the list links being the first member of struct seg.
    for (struct zu_list *lp = out_hd_.l.forw; lp != &out_hd_.l; lp = lp->forw)
        out.push_back(reinterpret_cast<struct seg *>(lp));
    EXPECT_EQ(out, (std::vector<struct seg *>{kept, inverted, behind, inside}));
    EXPECT_EQ(list_of(&parts_).size(), 1u);
}

// With booleans off, segments are not cut against each other, only sorted by entry: queued at 3,
// 1, 4 and 9, they come out at 1, 3, 4 and 9. The partitions may overlap, as [1, 5] and [3, 8] do,
// so expect_sound() does not apply here.
TEST_F(WeaveTest, NoBooleansKeepsOnePartitionPerSegment) {
    ap_.a_no_booleans = 1;
    segment(sol_[0], 3, 8);
    segment(sol_[1], 1, 5);
    segment(sol_[2], 4, 6);
    segment(sol_[0], 9, 9.5);
    weave();
    const std::vector<struct partition *> p = list_of(&parts_);
    ASSERT_EQ(p.size(), 4u);
    const double ins[] = {1, 3, 4, 9};
    for (size_t i = 0; i < p.size(); i++) {
        EXPECT_DOUBLE_EQ(p[i]->pt_inhit->hit_dist, ins[i]);
        EXPECT_EQ(p[i]->pt_seglist.count, 1);
        EXPECT_EQ(p[i]->pt_inseg, p[i]->pt_outseg);
    }
}

TEST_F(WeaveTest, DebugTraceNamesTheCases) {
    const unsigned int saved = rt_debug;
    rt_debug = RT_DEBUG_PARTITION;
    LogCapture log;
    segment(sol_[0], 1, 5);
    segment(sol_[1], 3, 8);
    // This exit lies before the entry, which triggers the inside-out message while adding no
    // partition.
    segment(sol_[2], 6, 2);
    weave();
    // The flag is global, so it is restored before the checks and later tests run without tracing.
    rt_debug = saved;
    const std::string &t = log.text();
    EXPECT_NE(t.find("In rt_boolweave, tol_dist = 0.0005\n"), std::string::npos);
    EXPECT_NE(t.find("No partitions yet, segment forms first partition\n"), std::string::npos);
    EXPECT_NE(t.find("seg starts within p. Split p at seg start, advance. (diff = 2)\n"),
              std::string::npos);
    EXPECT_NE(t.find("seg spans partition and extends beyond it\n"), std::string::npos);
    EXPECT_NE(t.find("seg extends beyond partition end\n"), std::string::npos);
    EXPECT_NE(t.find("rt_boolweave:  Inside-out ID_TOR segment c (6.000000000000000000e+00, "
                     "2.000000000000000000e+00) 1, 2\n"),
              std::string::npos);
    EXPECT_NE(t.find("--------------------Leaving Booleweave\n"), std::string::npos);
}

// Each case damages one structure that weaving validates, and expects the process to exit with
// code 12 and a message naming the problem. The list head must carry a magic number other than a
// partition's, which is why PT_MAGIC on the head is an error.
TEST_F(WeaveTest, FatalInputs) {
    struct Case {
        const char *name;
        void (*spoil)(struct seg *sp, struct partition *hd);
        const char *message;
    };
    const Case cases[] = {
        {"solid bit out of range",
         [](struct seg *sp, struct partition *) { sp->seg_stp->st_bit = 3; },
         "rt_boolweave: st_bit greater than nsolids"},
        {"segment magic", [](struct seg *sp, struct partition *) { sp->l.magic = 1; },
         "struct seg"},
        {"hit magic", [](struct seg *sp, struct partition *) { sp->seg_out.hit_magic = 1; },
         "struct hit"},
        {"list head magic", [](struct seg *, struct partition *hd) { hd->pt_magic = PT_MAGIC; },
         "struct partition list head"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct seg *sp = segment(sol_[0], 1, 2);
        // The statement runs in a child process, so the damage made by spoil never reaches this
        // process and the fixture stays usable for the next case.
        EXPECT_EXIT(
            {
                c.spoil(sp, &parts_);
                weave();
            },
            testing::ExitedWithCode(12), c.message);
        // The weave that would have consumed the segment happened in the child, so here it is
        // still queued and must be taken off before the next case adds its own.
        zu_list_dequeue(&sp->l);
    }
}

class PartitionPoolTest : public RayFixture {};

// re_partlen counts records allocated, re_partget records handed out and re_partfree records
// returned. Taking one, copying it, returning both and taking one again gives 2, 3 and 2.
TEST_F(PartitionPoolTest, RecyclesThroughFreeList) {
    struct soltab *stp = solid("a");
    struct seg *sp = segment(stp, 1, 2);
    struct partition *pp;
    GET_PT_INIT(&rti_, pp, &res_);
    EXPECT_EQ(pp->pt_magic, PT_MAGIC);
    EXPECT_EQ(res_.re_partlen, 1);
    EXPECT_EQ(res_.re_partget, 1);
    EXPECT_GE(pp->pt_seglist.capacity, 42u);

    // A copy carries boundaries, region, flips and segments but no overlap array.
    pp->pt_inseg = pp->pt_outseg = sp;
    pp->pt_inhit = &sp->seg_in;
    pp->pt_outhit = &sp->seg_out;
    pp->pt_inflip = 1;
    zu_ptbl_ins(&pp->pt_seglist, sp);
    // The array comes from the heap because FREE_PT releases it along with the record.
    pp->pt_overlap_reg =
        static_cast<struct region **>(zu_calloc(2, sizeof(struct region *), "pt_overlap_reg"));
    struct partition *cp;
    COPY_PT(&rti_, cp, pp, &res_);
    EXPECT_EQ(cp->pt_inhit, &sp->seg_in);
    EXPECT_EQ(cp->pt_outhit, &sp->seg_out);
    EXPECT_EQ(cp->pt_inflip, 1);
    EXPECT_EQ(cp->pt_seglist.count, 1);
    EXPECT_EQ(cp->pt_overlap_reg, nullptr);
    EXPECT_EQ(res_.re_partlen, 2);

    // Returned records go to the front of the free list, their overlap arrays freed; taking
    // one again clears it and allocates nothing.
    FREE_PT(cp, &res_);
    // pp goes back last, so it is the first to be handed out again below. Reading it after the
    // return is valid because the record stays allocated on the free list.
    FREE_PT(pp, &res_);
    EXPECT_EQ(pp->pt_overlap_reg, nullptr);
    EXPECT_EQ(res_.re_partfree, 2);
    struct partition *again;
    GET_PT_INIT(&rti_, again, &res_);
    EXPECT_EQ(again, pp);
    EXPECT_EQ(again->pt_seglist.count, 0);
    EXPECT_EQ(again->pt_inhit, nullptr);
    EXPECT_EQ(again->pt_inflip, 0);
    EXPECT_EQ(res_.re_partlen, 2);
    EXPECT_EQ(res_.re_partget, 3);
    FREE_PT(again, &res_);
}

// Each ray needs three partitions, [1, 3], [3, 5] and [5, 8]. Three rays therefore take and return
// 9 records, while only the first ray allocates any, leaving re_partlen at 3.
TEST_F(PartitionPoolTest, WeavingReusesReturnedPartitions) {
    struct soltab *a = solid("a");
    struct soltab *b = solid("b");
    for (int ray = 0; ray < 3; ray++) {
        segment(a, 1, 5);
        segment(b, 3, 8);
        weave();
        EXPECT_EQ(list_of(&parts_).size(), 3u);
        release(&parts_);
    }
    EXPECT_EQ(res_.re_partlen, 3);
    EXPECT_EQ(res_.re_partget, 9);
    EXPECT_EQ(res_.re_partfree, 9);
}

}  // namespace
