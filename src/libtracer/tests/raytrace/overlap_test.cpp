// Overlap logging, the default overlap resolvers and the rebuilding of overlapped partitions.

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <tracer/overlap.h>
#include <tracer/partition.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "ray_fixture.h"

namespace {

// Fixture that adds a region table to the ray fixture. A test builds solids, regions and
// partitions, fills the table with the regions claiming one partition, runs a resolver and reads
// back which regions are left.
class OverlapTest : public RayFixture {
  protected:
    // The base fixture is set up first and torn down last, so its state exists for as long as the
    // table does.
    void SetUp() override {
        RayFixture::SetUp();
        zu_ptbl_init(&table_, 0, "regiontable");
    }
    void TearDown() override {
        zu_ptbl_free(&table_);
        RayFixture::TearDown();
    }

    // Replaces the contents and keeps the given order, null entries included. Several tests pass
    // the same regions in another order to show whether position matters.
    void set_table(std::vector<struct region *> regs) {
        zu_ptbl_reset(&table_);
        for (struct region *r : regs) zu_ptbl_ins(&table_, r);
    }
    // Lists the regions still in the table and passes over null entries, so a region blanked in
    // place and one removed from the table compare the same.
    std::vector<struct region *> table() const {
        std::vector<struct region *> v;
        for (int64_t i = 0; i < table_.count; i++)
            if (ZU_PTBL_GET(&table_, i))
                v.push_back(static_cast<struct region *>(ZU_PTBL_GET(&table_, i)));
        return v;
    }
    void resolve(struct partition *pp) { rt_default_multioverlap(&ap_, pp, &table_, &parts_); }

    struct zu_ptbl table_;
};

// Counts its calls and answers with a fixed code.
int g_overlap_calls;
// Set by a test before it resolves: 0 discards the partition, 1 keeps the first region, 2 the
// second, and another value such as 7 settles nothing.
int g_overlap_code;
int counting_overlap(struct application *, struct partition *, struct region *, struct region *,
                     struct partition *) {
    g_overlap_calls++;
    return g_overlap_code;
}

// The counter is process-wide and never reset, so the sequence runs in a freshly started copy
// of this test program.
TEST_F(OverlapTest, LoggerThinsOutAfterHundredCalls) {
    // The style is a global flag of the test framework, so it is saved here and put back at the
    // end; otherwise later death tests would run in this style too.
    const std::string saved_style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports an overlap from 1 to 3.5, hence the depth of 2.5. The table has an empty
    // middle slot that still counts, so /rb is expected under number 3. Both the exit code 0 and
    // the closing message on stderr are required.
    EXPECT_EXIT(
        {
            struct soltab *a = solid("a.s");
            struct soltab *b = solid("b.s");
            struct region *ra = make_region("/ra", {a});
            struct region *rb = make_region("/rb", {b});
            ap_.a_ray.r_pt[1] = 2;
            ap_.a_x = 3;
            ap_.a_y = 4;
            ap_.a_level = 1;
            struct partition *pp = add_partition(&parts_, segment(a, 1, 4), segment(b, 2, 3.5));
            set_table({ra, nullptr, rb});
            const std::string report =
                "\nOVERLAP1: /ra\nOVERLAP3: /rb\nOVERLAPa: dist=(1, 3.5) isol=a.s osol=b.s\n"
                "OVERLAPb: depth 2.50000mm at (1, 2, 0) x3 y4 lvl1\n";
            bool ok = true;
            for (int call = 1; call <= 203 && ok; call++) {
                // A new capture for each call, so the text compared belongs to that call alone.
                LogCapture log;
                rt_default_logoverlap(&ap_, pp, &table_, &parts_);
                std::string want;
                // Calls 1 to 100 give the full report. After that only 103 and 203 speak, with a
                // line about omitted overlaps first, and 101, 102 and 104 to 202 must be silent.
                // The loop ends at 203 to see the pattern repeat once.
                if (call <= 100)
                    want = report;
                else if (call % 100 == 3)
                    want = "(overlaps omitted)\n" + report;
                if (log.text() != want) {
                    // Goes to stderr because that is the stream the parent process shows when the
                    // death test fails.
                    fprintf(stderr, "call %d logged [%s]\n", call, log.text().c_str());
                    ok = false;
                }
            }
            if (ok) fprintf(stderr, "logger sequence ok\n");
            exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "logger sequence ok");
    GTEST_FLAG_SET(death_test_style, saved_style);
}

// Two regions claim the partition, so there is an overlap to report, and the log must stay empty
// all the same.
TEST_F(OverlapTest, SilentLoggerSaysNothing) {
    struct soltab *a = solid("a");
    struct partition *pp = add_partition(&parts_, segment(a, 1, 2), segment(a, 1, 2));
    set_table({make_region("/r1", {a}), make_region("/r2", {a})});
    LogCapture log;
    rt_silent_logoverlap(&ap_, pp, &table_, &parts_);
    EXPECT_EQ(log.text(), "");
}

// Runs the resolver on one partition claimed by two regions, one row for each rule. The rows
// differ in air code, fastgen kind, the region of the partition before and the callback's answer.
TEST_F(OverlapTest, PairwiseRules) {
    struct Case {
        const char *name;
        int air1, fastgen1;
        int air2, fastgen2;
        int prev;           // region of the previous partition: 0 none, 1 or 2
        int callback_code;  // -1: the default two-region callback
        int keep;           // 0 none, 1 first, 2 second, 3 both
        bool callback_used;
    };
    // Rows that a rule should settle without asking carry the code 7. If the callback were asked
    // after all, the call count would show it, and the code itself would not pick a region.
    const Case cases[] = {
        {"air then solid", 5, 0, 0, 0, 0, 7, 2, false},
        {"solid then air", 0, 0, 5, 0, 0, 7, 1, false},
        {"same air", 5, 0, 5, 0, 0, 7, 1, false},
        {"different air asks the callback", 5, 0, 6, 0, 0, 2, 2, true},
        {"plate then ordinary", 0, 1, 0, 0, 0, 7, 2, false},
        {"ordinary then volume", 0, 0, 0, 2, 0, 7, 1, false},
        {"callback discards", 0, 0, 0, 0, 0, 0, 0, true},
        {"callback keeps first", 0, 0, 0, 0, 0, 1, 1, true},
        {"unknown code leaves both", 0, 0, 0, 0, 0, 7, 3, true},
        {"default: lower region bit", 0, 0, 0, 0, 0, -1, 1, false},
        {"default: previous partition's region", 0, 0, 0, 0, 2, -1, 2, false},
        {"default: previous partition of the first", 0, 0, 0, 0, 1, -1, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct soltab *s1 = solid("s1");
        struct soltab *s2 = solid("s2");
        struct region *r1 = make_region("/r1", {s1}, leaf(s1), c.air1, c.fastgen1);
        struct region *r2 = make_region("/r2", {s2}, leaf(s2), c.air2, c.fastgen2);
        // The earlier partition covers 0 to 1 and touches the tested one at 1. It belongs to the
        // region whose continuation the default callback should prefer.
        if (c.prev)
            add_partition(&parts_, segment(s1, 0, 1), segment(s1, 0, 1), c.prev == 1 ? r1 : r2);
        struct partition *pp = add_partition(&parts_, segment(s1, 1, 2), segment(s2, 1, 2));
        g_overlap_calls = 0;
        g_overlap_code = c.callback_code;
        // A null callback makes the resolver fall back to its default, which it is expected to
        // store in the application, as checked below.
        ap_.a_overlap = c.callback_code < 0 ? nullptr : counting_overlap;
        set_table({r1, r2});
        resolve(pp);
        // Indexed by the row's keep value: nothing, first, second or both.
        const std::vector<std::vector<struct region *>> want = {{}, {r1}, {r2}, {r1, r2}};
        EXPECT_EQ(table(), want[c.keep]);
        // This counts calls of the test's own callback only, so the rows with the default callback
        // expect none although the default one decides them.
        EXPECT_EQ(g_overlap_calls > 0, c.callback_used);
        if (c.callback_code < 0) {
            EXPECT_EQ(ap_.a_overlap, rt_defoverlap);
        }
        // Empties the partition list; otherwise the next row would find this row's partitions
        // before its own.
        release(&parts_);
    }
}

// The table lists the regions in reverse order of creation, so keeping r0 shows that the region's
// bit decides and not its place in the table.
TEST_F(OverlapTest, ThreeOrdinaryRegionsKeepTheLowestBit) {
    struct soltab *s = solid("s");
    struct region *r0 = make_region("/r0", {s});
    struct region *r1 = make_region("/r1", {s});
    struct region *r2 = make_region("/r2", {s});
    struct partition *pp = add_partition(&parts_, segment(s, 1, 2), segment(s, 1, 2));
    set_table({r2, r1, r0});
    resolve(pp);
    EXPECT_EQ(table(), std::vector<struct region *>{r0});
}

// The return value names the argument that keeps the partition. Solid beats air, and between two
// solid regions the lower bit wins, so swapping lo and hi turns 1 into 2. There is no earlier
// partition that could change the choice.
TEST_F(OverlapTest, DefaultTwoRegionCallback) {
    struct soltab *s = solid("s");
    struct region *air = make_region("/air", {s}, nullptr, 5);
    struct region *lo = make_region("/lo", {s});
    struct region *hi = make_region("/hi", {s});
    struct partition *pp = add_partition(&parts_, segment(s, 1, 2), segment(s, 1, 2));
    EXPECT_EQ(rt_defoverlap(&ap_, pp, air, lo, &parts_), 2);
    EXPECT_EQ(rt_defoverlap(&ap_, pp, lo, hi, &parts_), 1);
    EXPECT_EQ(rt_defoverlap(&ap_, pp, hi, lo, &parts_), 2);
}

TEST_F(OverlapTest, FastgenVolumesByDepth) {
    struct Case {
        const char *name;
        double out;  // partition from 10.5 to out
        bool nearer_keeps;
    };
    const Case cases[] = {{"3 mm: nearer start keeps", 13.5, true},
                          {"8 mm: farther start keeps", 18.5, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct soltab *near_s = solid("near");
        struct soltab *far_s = solid("far");
        struct region *near_r = make_region("/near", {near_s}, leaf(near_s), 0, 2);
        struct region *far_r = make_region("/far", {far_s}, leaf(far_s), 0, 2);
        struct seg *sn = segment(near_s, 10, 30);
        struct seg *sf = segment(far_s, 10.5, c.out);
        struct partition *pp = add_partition(&parts_, sf, sf);
        // Both ends of the partition come from the far solid, so the near solid's segment, which
        // began at 10, has to be listed by hand for the resolver to find it.
        zu_ptbl_ins(&pp->pt_seglist, sn);
        // Resolves the same partition with both table orders; the keeper must depend on the
        // geometry alone.
        for (int order = 0; order < 2; order++) {
            set_table(order ? std::vector<struct region *>{near_r, far_r}
                            : std::vector<struct region *>{far_r, near_r});
            resolve(pp);
            EXPECT_EQ(table(), std::vector<struct region *>{c.nearer_keeps ? near_r : far_r});
        }
        release(&parts_);
    }
}

// A plate from 5 to 6 lies inside a volume and must win the partition. The volume's partition just
// before it is removed only when it is thin and touches the plate.
TEST_F(OverlapTest, FastgenPlateBeatsVolume) {
    struct Case {
        const char *name;
        double prev_in, prev_out;
        bool prev_removed;
    };
    // The first predecessor is 3.9995 thick and ends 0.0005 before the plate, so it goes. The
    // second is 6.9995 thick, and the third leaves a gap of 0.01; both stay.
    const Case cases[] = {{"thin touching predecessor removed", 1, 4.9995, true},
                          {"thick predecessor kept", -2, 4.9995, false},
                          {"predecessor with a gap kept", 1, 4.99, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct soltab *ps = solid("plate");
        struct soltab *vs = solid("vol");
        struct region *plate = make_region("/plate", {ps}, leaf(ps), 0, 1);
        struct region *vol = make_region("/vol", {vs}, leaf(vs), 0, 2);
        // The volume's segment runs on to 9, past the plate. The second segment only supplies the
        // exit point at which the preceding partition ends.
        struct seg *vseg = segment(vs, c.prev_in, 9);
        struct seg *vprev_end = segment(vs, c.prev_in, c.prev_out);
        add_partition(&parts_, vseg, vprev_end, vol);
        struct partition *pp = add_partition(&parts_, segment(ps, 5, 6), segment(ps, 5, 6));
        zu_ptbl_ins(&pp->pt_seglist, vseg);
        set_table({vol, plate});
        resolve(pp);
        EXPECT_EQ(table(), std::vector<struct region *>{plate});
        // The list and the library's own count are both checked, so a partition unlinked in one
        // direction only is more likely to be noticed.
        EXPECT_EQ(list_of(&parts_).size(), c.prev_removed ? 1u : 2u);
        EXPECT_EQ(rt_partition_len(&parts_), c.prev_removed ? 1 : 2);
        release(&parts_);
    }
}

// Only solid a has a segment in the partition. Two volumes are compared by their segments, so the
// missing one for b ends the process with code 12 instead of yielding a guess.
TEST_F(OverlapTest, FastgenVolumeWithoutSegmentIsFatal) {
    struct soltab *a = solid("a");
    struct soltab *b = solid("b");
    struct region *ra = make_region("/a", {a}, leaf(a), 0, 2);
    struct region *rb = make_region("/b", {b}, leaf(b), 0, 2);
    struct partition *pp = add_partition(&parts_, segment(a, 1, 2), segment(a, 1, 2));
    set_table({ra, rb});
    EXPECT_EXIT(resolve(pp), testing::ExitedWithCode(12),
                "bool_region_seglist_for_partition\\(\\) didn't find any segments");
}

// With saving switched on, all three claimants are kept on the partition in table order, ended by
// a null pointer, although the table itself is cut down to the one that keeps it.
TEST_F(OverlapTest, SavesTheClaimingRegions) {
    rti_.rti_save_overlaps = 1;
    struct soltab *s = solid("s");
    struct region *a = make_region("/a", {s});
    struct region *b = make_region("/b", {s});
    struct region *c = make_region("/c", {s});
    struct partition *pp = add_partition(&parts_, segment(s, 1, 2), segment(s, 1, 2));
    set_table({a, b, c});
    resolve(pp);
    EXPECT_EQ(table(), std::vector<struct region *>{a});
    ASSERT_NE(pp->pt_overlap_reg, nullptr);
    EXPECT_EQ(pp->pt_overlap_reg[0], a);
    EXPECT_EQ(pp->pt_overlap_reg[1], b);
    EXPECT_EQ(pp->pt_overlap_reg[2], c);
    EXPECT_EQ(pp->pt_overlap_reg[3], nullptr);
}

// The solids are hit by different rays of a bundle, and that settles the conflict before the
// ordinary rules. The trees have an operand without a segment and a subtracted operand on the
// other ray, and the outcome must not change through either.
TEST_F(OverlapTest, RayBundleLowerRayNumberKeeps) {
    struct xray ray1 = ap_.a_ray, ray2 = ap_.a_ray;
    ray1.index = 1;
    ray2.index = 2;
    struct soltab *s1 = solid("s1");
    struct soltab *s2 = solid("s2");
    struct region *r1 = make_region("/r1", {s1}, node(OP_UNION, leaf(s1), leaf(solid("x"))));
    struct region *r2 = make_region("/r2", {s2}, node(OP_SUBTRACT, leaf(s2), leaf(s1)));
    struct partition *pp =
        add_partition(&parts_, segment(s2, 1, 2, &ray2), segment(s1, 1, 2, &ray1));
    ap_.a_overlap = counting_overlap;
    g_overlap_calls = 0;
    set_table({r2, r1});
    resolve(pp);
    // r1 reaches ray 1 only, r2 ray 2: the lower ray number keeps the partition, either way
    // round, without asking the callback.
    EXPECT_EQ(table(), std::vector<struct region *>{r1});
    set_table({r1, r2});
    resolve(pp);
    EXPECT_EQ(table(), std::vector<struct region *>{r1});
    EXPECT_EQ(g_overlap_calls, 0);

    // A tree operator that the walk for ray numbers does not accept must end the process. The call
    // runs in a child process, so the parent carries on after the exit.
    union tree *bad = leaf(s1);
    bad->tr_op = OP_REGION;
    r1->reg_treetop = node(OP_UNION, leaf(s1), bad);
    set_table({r1, r2});
    EXPECT_EXIT(resolve(pp), testing::ExitedWithCode(12), "bool_max_raynum: bad op");
}

// Partition 1 to 2 is claimed by A and B, and 2 to 3 belongs to B alone. Rebuilding must give A
// from 1 to 2 and B from 1 to 3 in one piece, so B's new part is joined with its old neighbour.
TEST_F(OverlapTest, RebuildSplitsOverlapIntoRegions) {
    struct soltab *sa = solid("a");
    struct soltab *sb = solid("b");
    struct region *ra = make_region("/A", {sa});
    struct region *rb = make_region("/B", {sb});
    struct seg *a = segment(sa, 1, 2);
    struct seg *b = segment(sb, 1, 3);
    struct partition *p1 = add_partition(&parts_, a, a, ra);
    zu_ptbl_ins(&p1->pt_seglist, b);
    // One entry more than there are regions: the zeroed last one marks the end of the list.
    p1->pt_overlap_reg =
        static_cast<struct region **>(zu_calloc(3, sizeof(struct region *), "pt_overlap_reg"));
    p1->pt_overlap_reg[0] = ra;
    p1->pt_overlap_reg[1] = rb;
    struct partition *p2 = add_partition(&parts_, a, b, rb);
    // The second partition starts where segment a ends, at distance 2. An exit hit used as an
    // entry needs its normal turned, hence the flip flag.
    p2->pt_inhit = &a->seg_out;
    p2->pt_inflip = 1;

    // Noted before the call, because the pool's counter may already hold earlier partitions and
    // only the increase by one matters.
    const int64_t freed = res_.re_partfree;
    rt_rebuild_overlaps(&parts_, &ap_, 0);
    const std::vector<struct partition *> p = list_of(&parts_);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0], p1);
    EXPECT_EQ(p[0]->pt_regionp, ra);
    // The list of claimants must be gone once each of them has a partition of its own; otherwise a
    // second rebuild would split it again.
    EXPECT_EQ(p[0]->pt_overlap_reg, nullptr);
    EXPECT_DOUBLE_EQ(p[0]->pt_outhit->hit_dist, 2);
    EXPECT_EQ(p[1]->pt_regionp, rb);
    EXPECT_DOUBLE_EQ(p[1]->pt_inhit->hit_dist, 1);
    EXPECT_DOUBLE_EQ(p[1]->pt_outhit->hit_dist, 3);
    EXPECT_EQ(p[1]->pt_outseg, b);
    EXPECT_EQ(seg_names(p[1]), "a,b");
    EXPECT_EQ(rt_partition_len(&parts_), 2);
    // The merged [2, 3] partition went back to the pool.
    EXPECT_EQ(res_.re_partfree, freed + 1);
}

// With the last argument set to 1, only plate regions get their own partition. Of the claimants P,
// O and P2 the ordinary O is left out from 1 to 2, while its own partition from 2 to 3 stays as it
// was.
TEST_F(OverlapTest, RebuildPlatesOnly) {
    struct soltab *sp = solid("p");
    struct soltab *so = solid("o");
    struct region *plate = make_region("/P", {sp}, nullptr, 0, 1);
    struct region *plate2 = make_region("/P2", {sp}, nullptr, 0, 1);
    struct region *ord = make_region("/O", {so});
    struct seg *s = segment(sp, 1, 2);
    struct partition *p1 = add_partition(&parts_, s, s, plate);
    p1->pt_overlap_reg =
        static_cast<struct region **>(zu_calloc(4, sizeof(struct region *), "pt_overlap_reg"));
    p1->pt_overlap_reg[0] = plate;
    p1->pt_overlap_reg[1] = ord;
    p1->pt_overlap_reg[2] = plate2;
    struct partition *p2 = add_partition(&parts_, segment(so, 2, 3), segment(so, 2, 3), ord);
    rt_rebuild_overlaps(&parts_, &ap_, 1);
    const std::vector<struct partition *> p = list_of(&parts_);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0]->pt_regionp, plate);
    EXPECT_EQ(p[1]->pt_regionp, plate2);
    EXPECT_EQ(p[2], p2);
    EXPECT_EQ(p[2]->pt_regionp, ord);
}

// Covers an empty circular list, a head whose links are still null, three partitions, and a
// damaged list. The first two must both count as 0.
TEST_F(OverlapTest, PartitionLength) {
    EXPECT_EQ(rt_partition_len(&parts_), 0);
    struct partition bare;
    memset(&bare, 0, sizeof(bare));
    bare.pt_magic = PT_HD_MAGIC;
    EXPECT_EQ(rt_partition_len(&bare), 0);
    struct soltab *s = solid("s");
    struct seg *sp = segment(s, 1, 2);
    for (int i = 0; i < 3; i++) add_partition(&parts_, sp, sp);
    EXPECT_EQ(rt_partition_len(&parts_), 3);
    // Damages the second of three partitions, so the walk has to check each entry and not just the
    // first.
    parts_.pt_forw->pt_forw->pt_magic = 1;
    EXPECT_EXIT(rt_partition_len(&parts_), testing::ExitedWithCode(12), "struct partition");
    // The damage was done in the parent process too, so the mark is put back to leave a whole list
    // for the teardown.
    parts_.pt_forw->pt_forw->pt_magic = PT_MAGIC;
}

}  // namespace
