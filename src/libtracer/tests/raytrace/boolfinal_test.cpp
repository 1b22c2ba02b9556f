// Partition evaluation: region trees over partitions, early stops, merging, overlaps and the
// evaluation stack.

#include <gtest/gtest.h>
#include <math.h>
#include <tracer/boolweave.h>
#include <tracer/overlap.h>
#include <tracer/partition.h>
#include <tracer/raytrace.h>
#include <zu/ptbl.h>

#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "eval_fixture.h"

namespace {

using Spans = std::vector<std::pair<double, double>>;

// The tests share one pattern. They make solids, join them into region trees, queue partitions on
// input_ with the solids that cover them, and call boolfinal(). A partition that a region claims
// moves to final_ with its owner set. One that no region claims stays on input_, and a discarded
// one leaves both lists. The return value is 1 once a_onehit is satisfied and 0 when more
// partitions are needed.
class BoolFinalTest : public EvalFixture {};

// ---- Evaluation stack ----

TEST_F(BoolFinalTest, GrowStackStartsAt128AndDoublesKeepingEntries) {
    // The resource starts without a stack, so the first call has to allocate one and the later
    // calls enlarge it.
    ASSERT_EQ(res_.re_boolstack, nullptr);
    rt_bool_growstack(&res_);
    ASSERT_NE(res_.re_boolstack, nullptr);
    EXPECT_EQ(res_.re_boolslen, 128);
    for (int i = 0; i < 128; i++) res_.re_boolstack[i] = &trees_.emplace_back();
    // The copy is taken before the stack grows, since growing may move the block. The last check
    // then compares the first 128 entries after two doublings.
    std::vector<union tree *> kept(res_.re_boolstack, res_.re_boolstack + 128);
    rt_bool_growstack(&res_);
    EXPECT_EQ(res_.re_boolslen, 256);
    rt_bool_growstack(&res_);
    EXPECT_EQ(res_.re_boolslen, 512);
    EXPECT_EQ(std::vector<union tree *>(res_.re_boolstack, res_.re_boolstack + 128), kept);
}

// Deep trees need more than the initial 128 entries: the walk grows the stack as it descends,
// and also while it pushes the pseudo-nodes of exclusive-or on the way back up.
TEST_F(BoolFinalTest, DeepTreesGrowTheStack) {
    struct soltab *a = solid("a.s");
    struct soltab *absent = solid("absent.s");
    // 300 is more than 256, so a single doubling of the first 128 entries is not enough.
    const int kDepth = 300;

    // ((((a & a) & a) ...) & a): the descent pushes every intersection.
    union tree *left_deep = leaf(a);
    for (int i = 0; i < kDepth; i++) left_deep = node(OP_INTERSECT, left_deep, leaf(a));
    // (absent ^ (absent ^ (... ^ a))) & a: each level leaves its right operand and a no-op on
    // the stack, two entries pushed at once on the way up.
    union tree *right_deep = leaf(a);
    for (int i = 0; i < kDepth; i++) right_deep = node(OP_XOR, leaf(absent), right_deep);
    right_deep = node(OP_INTERSECT, right_deep, leaf(a));

    struct region *r1 = region("/left_deep", left_deep);
    pending(1, 2, {a});
    EXPECT_EQ(boolfinal(), 0);
    EXPECT_EQ(owners(&final_), std::vector<const struct region *>{r1});
    // 300 nested intersections don't fit in 256 entries, so the size must have reached 512.
    EXPECT_GE(res_.re_boolslen, 512);

    release_list(&final_);
    // Solid a still lists /left_deep as a region that uses it. Without this reset that region
    // would be evaluated for the second partition too and would compete with /right_deep for it.
    zu_ptbl_reset(&a->st_regions);
    struct region *r2 = region("/right_deep", right_deep);
    pending(3, 4, {a});
    EXPECT_EQ(boolfinal(), 0);
    EXPECT_EQ(owners(&final_), std::vector<const struct region *>{r2});
    // Two entries for each of 300 levels make 600. The first half left the stack at 512 or more,
    // which alone would not satisfy this, so the bound shows what the way back up needs.
    EXPECT_GE(res_.re_boolslen, 2 * kDepth);
}

// ---- Region trees ----

struct TreeCase {
    const char *name;
    int op;             // operator joining a and b
    bool has_a, has_b;  // which solids cover the partition
    bool claims;
};

TEST_F(BoolFinalTest, RegionTreesClaimByTheirOperator) {
    const TreeCase cases[] = {
        {"union, a only", OP_UNION, true, false, true},
        {"union, b only", OP_UNION, false, true, true},
        {"intersect, a only", OP_INTERSECT, true, false, false},
        {"intersect, b only", OP_INTERSECT, false, true, false},
        {"intersect, both", OP_INTERSECT, true, true, true},
        {"subtract, a only", OP_SUBTRACT, true, false, true},
        {"subtract, both", OP_SUBTRACT, true, true, false},
        {"subtract, b only", OP_SUBTRACT, false, true, false},
        {"xor, a only", OP_XOR, true, false, true},
        {"xor, b only", OP_XOR, false, true, true},
        {"xor, both (overlap inside the region)", OP_XOR, true, true, true},
    };
    for (const TreeCase &c : cases) {
        SCOPED_TRACE(c.name);
        struct soltab *a = solid("a.s");
        struct soltab *b = solid("b.s");
        struct region *r = region("/r", node(c.op, leaf(a), leaf(b)));
        // A tree made of unions alone is flagged, and such a region can claim without a walk
        // through its tree. The flag is checked so that the union rows really test that path and
        // the others the walk.
        ASSERT_EQ(r->reg_all_unions, c.op == OP_UNION ? 1 : 0);
        if (c.has_a && c.has_b)
            pending(1, 2, {a, b});
        else
            pending(1, 2, {c.has_a ? a : b});
        EXPECT_EQ(boolfinal(), 0);
        EXPECT_EQ(length(&final_), c.claims ? 1u : 0u);
        // Claiming moves the partition and failing to claim leaves it, so exactly one of the two
        // lists holds it.
        EXPECT_EQ(length(&input_), c.claims ? 0u : 1u);
        if (c.claims) {
            EXPECT_EQ(final_.pt_forw->pt_regionp, r);
        }
        // The fixture lives for the whole test, so both lists are emptied between cases. The
        // regions of earlier cases remain but do no harm, because every case makes new solids that
        // only its own region uses.
        release_list(&input_);
        release_list(&final_);
    }
}

struct NestedCase {
    const char *name;
    int shape;       // 0: a - (b - c), 1: (a - b) - c, 2: a & (b | c), 3: (a ^ b) - c
    // A bit mask, so 5 means a and c. In a - (b - c) with cover 5 or 7, c empties the inner
    // difference and a keeps its claim; with cover 3, b is left standing and removes it.
    unsigned cover;  // solids covering the partition: 1 a, 2 b, 4 c
    bool claims;
};

// Nested trees go through the negation and exclusive-or pseudo-nodes more than once.
TEST_F(BoolFinalTest, NestedTreesEvaluateLikeSets) {
    const NestedCase cases[] = {
        {"a-(b-c) over a", 0, 1, true},
        {"a-(b-c) over ab", 0, 3, false},
        {"a-(b-c) over ac", 0, 5, true},
        {"a-(b-c) over abc", 0, 7, true},
        {"(a-b)-c over a", 1, 1, true},
        {"(a-b)-c over ab", 1, 3, false},
        {"(a-b)-c over ac", 1, 5, false},
        {"(a-b)-c over abc", 1, 7, false},
        {"a&(b|c) over a", 2, 1, false},
        {"a&(b|c) over ab", 2, 3, true},
        {"a&(b|c) over ac", 2, 5, true},
        {"a&(b|c) over bc", 2, 6, false},
        {"(a^b)-c over a", 3, 1, true},
        {"(a^b)-c over b", 3, 2, true},
        {"(a^b)-c over ac", 3, 5, false},
        // Both sides of the exclusive-or: the guard ends the walk as a claim, whatever lies above.
        {"(a^b)-c over abc", 3, 7, true},
    };
    for (const NestedCase &c : cases) {
        SCOPED_TRACE(c.name);
        struct soltab *a = solid("a.s");
        struct soltab *b = solid("b.s");
        struct soltab *s3 = solid("c.s");
        union tree *tree = nullptr;
        switch (c.shape) {
            case 0:
                tree = node(OP_SUBTRACT, leaf(a), node(OP_SUBTRACT, leaf(b), leaf(s3)));
                break;
            case 1:
                tree = node(OP_SUBTRACT, node(OP_SUBTRACT, leaf(a), leaf(b)), leaf(s3));
                break;
            case 2:
                tree = node(OP_INTERSECT, leaf(a), node(OP_UNION, leaf(b), leaf(s3)));
                break;
            default:
                tree = node(OP_SUBTRACT, node(OP_XOR, leaf(a), leaf(b)), leaf(s3));
                break;
        }
        struct region *r = region("/r", tree);
        // The partition is assembled by hand, since the number of covering solids changes from
        // case to case. It needs its segment list, its first and last segment and both hits before
        // it may go on the list.
        struct partition *pp = rt_pt_get(&res_);
        for (int i = 0; i < 3; i++) {
            if (!(c.cover & (1u << i))) continue;
            struct soltab *stp = i == 0 ? a : i == 1 ? b : s3;
            zu_ptbl_ins(&pp->pt_seglist, segment(stp, 1, 2));
        }
        // Every cover value has at least one bit set, so entry 0 exists. All segments run from 1
        // to 2, so any of them could supply the ends.
        struct seg *segp = static_cast<struct seg *>(ZU_PTBL_GET(&pp->pt_seglist, 0));
        pp->pt_inseg = pp->pt_outseg = segp;
        pp->pt_inhit = &segp->seg_in;
        pp->pt_outhit = &segp->seg_out;
        APPEND_PT(pp, &input_);
        EXPECT_EQ(boolfinal(), 0);
        EXPECT_EQ(owners(&final_), c.claims ? std::vector<const struct region *>{r}
                                            : std::vector<const struct region *>{});
        release_list(&input_);
        release_list(&final_);
    }
}

// An operator the walk does not know counts as a claim, with a message.
TEST_F(BoolFinalTest, UnknownOperatorCountsAsClaim) {
    struct soltab *a = solid("a.s");
    union tree *odd = node(OP_REGION);
    // The odd node is the left operand, so the walk meets it before it looks at a.
    struct region *r = region("/r", node(OP_INTERSECT, odd, leaf(a)));
    pending(1, 2, {a});
    LogCapture log;
    EXPECT_EQ(boolfinal(), 0);
    EXPECT_NE(log.text().find("bool_eval:  bad stack op [6]\n"), std::string::npos);
    // Solid a covers the partition, but it is the message that shows the claim came from the
    // unknown operator.
    EXPECT_EQ(owners(&final_), std::vector<const struct region *>{r});
}

// A NOP node never holds anything.
TEST_F(BoolFinalTest, NopNeverClaims) {
    struct soltab *a = solid("a.s");
    // Solid a does cover the partition, so it is the NOP operand alone that makes the intersection
    // fail.
    region("/r", node(OP_INTERSECT, leaf(a), node(OP_NOP)));
    pending(1, 2, {a});
    EXPECT_EQ(boolfinal(), 0);
    EXPECT_EQ(length(&final_), 0u);
    EXPECT_EQ(length(&input_), 1u);
}

// ---- rt_boolfinal ----

TEST_F(BoolFinalTest, EnddistNotAheadOfStartReturnsAtOnce) {
    struct soltab *a = solid("a.s");
    region("/r", leaf(a));
    pending(1, 2, {a});
    // With an end at or behind the ray's origin nothing can be settled yet. The same pending
    // partition serves both calls, because neither may touch it.
    for (double enddist : {0.0, -1.0}) {
        EXPECT_EQ(boolfinal(enddist), 0);
        EXPECT_EQ(spans(&input_), (Spans{{1, 2}}));
        EXPECT_EQ(length(&final_), 0u);
    }
    // The default overlap callbacks are filled in all the same.
    EXPECT_EQ(ap_.a_multioverlap, rt_default_multioverlap);
    EXPECT_EQ(ap_.a_logoverlap, rt_default_logoverlap);
}

TEST_F(BoolFinalTest, OnehitCountsFinalPartitionsAtOutset) {
    struct soltab *a = solid("a.s");
    struct region *r = region("/r", leaf(a));
    struct partition *done = add(&final_, 1, 2, {a});
    // The partition goes straight onto the final list, so the owner that evaluation would have set
    // is filled in by hand.
    done->pt_regionp = r;
    pending(3, 4, {a});
    ap_.a_onehit = 1;
    EXPECT_EQ(boolfinal(), 1);
    // The partition already on the final list satisfies the request, so the call returns 1 and [3,
    // 4] is never looked at.
    EXPECT_EQ(length(&input_), 1u);

    // A final partition behind the ray start counts for nothing.
    done->pt_inhit->hit_dist = -1;
    EXPECT_EQ(boolfinal(), 1);  // [3, 4] is evaluated and satisfies it
    EXPECT_EQ(length(&input_), 0u);
    EXPECT_EQ(length(&final_), 2u);
}

// onehit counts hit points and a partition brings two, so 3 needs two partitions and 6 needs
// three. A negative value counts in the same way but passes over air: -1 takes the air partition
// along and stops at the first solid one. The three partitions offer 6 points, or 4 without air,
// so 7 and -5 can't be reached.
struct OnehitCase {
    const char *name;
    int onehit;
    int ret;
    size_t final_count;
};

// Pending: [1, 2] air, [3, 4] solid, [5, 6] solid.
TEST_F(BoolFinalTest, OnehitStopsOnceEnoughHits) {
    const OnehitCase cases[] = {
        {"0 evaluates all", 0, 0, 3},
        {"1 stops after the first", 1, 1, 1},
        {"2 stops after the first (two hit points)", 2, 1, 1},
        {"3 needs two partitions", 3, 1, 2},
        {"-1 skips air", -1, 1, 2},
        {"-2 skips air", -2, 1, 2},
        {"-3 counts the two solid ones", -3, 1, 3},
        {"6 is satisfied by the last", 6, 1, 3},
        {"7 is never satisfied", 7, 0, 3},
        {"-5 is never satisfied", -5, 0, 3},
    };
    for (const OnehitCase &c : cases) {
        SCOPED_TRACE(c.name);
        struct soltab *air = solid("air.s");
        struct soltab *s = solid("s.s");
        struct soltab *t = solid("t.s");
        // The third argument is the air code; a value other than zero makes the region air.
        region("/air", leaf(air), 5);
        region("/s", leaf(s));
        region("/t", leaf(t));
        pending(1, 2, {air});
        pending(3, 4, {s});
        pending(5, 6, {t});
        ap_.a_onehit = c.onehit;
        EXPECT_EQ(boolfinal(), c.ret);
        EXPECT_EQ(length(&final_), c.final_count);
        // Whatever was not evaluated before the stop has to be still pending.
        EXPECT_EQ(length(&input_), 3 - c.final_count);
        release_list(&input_);
        release_list(&final_);
    }
}

TEST_F(BoolFinalTest, PartitionBehindOriginIsDiscarded) {
    struct soltab *a = solid("a.s");
    region("/r", leaf(a));
    // The exit lies just ahead of the origin but within the tolerance, so the partition counts as
    // being behind.
    pending(-1, 0.0003, {a});
    pending(1, 2, {a});
    // Read before the call, so that the difference shows the discarded partition going back to the
    // resource rather than just dropping off the list.
    const int64_t freed = res_.re_partfree;
    EXPECT_EQ(boolfinal(), 0);
    EXPECT_EQ(spans(&final_), (Spans{{1, 2}}));
    EXPECT_EQ(length(&input_), 0u);
    EXPECT_EQ(res_.re_partfree, freed + 1);
}

TEST_F(BoolFinalTest, PartitionsBeyondEnddistWaitForLaterCells) {
    struct soltab *a = solid("a.s");
    struct soltab *b = solid("b.s");
    region("/r", leaf(a));
    region("/q", leaf(b));
    pending(1, 2, {a});
    // It begins after enddist 5, so solids not yet traced could still change it, and it must wait.
    pending(5.001, 6, {b});
    EXPECT_EQ(boolfinal(5.0), 0);
    EXPECT_EQ(spans(&final_), (Spans{{1, 2}}));
    EXPECT_EQ(spans(&input_), (Spans{{5.001, 6}}));

    // An end within the tolerance of enddist counts as reached.
    EXPECT_EQ(boolfinal(5.9996), 0);
    EXPECT_EQ(length(&input_), 0u);
    EXPECT_EQ(length(&final_), 2u);
}

struct IndefiniteCase {
    const char *name;
    int onehit;
    // Subtracting b could still take the partition away from the region. As long as b has not been
    // shot, its absence from the segment list proves nothing.
    bool b_shot;  // whether the region's second solid has been shot
    bool evaluated;
};

// [4, 6] starts before enddist 5 and ends 1 beyond it; region a - b.
TEST_F(BoolFinalTest, PartitionReachingPastEnddistNeedsOnehitAndEligibility) {
    const IndefiniteCase cases[] = {
        {"onehit 0 traces on", 0, true, false},
        {"onehit 2 traces on", 2, true, false},
        {"onehit 1, every solid shot", 1, true, true},
        {"onehit 1, b not shot yet", 1, false, false},
    };
    for (const IndefiniteCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The bits that record which solids have been shot carry over from case to case, so they
        // are cleared before the new solids set theirs.
        zu_bitv_clear(solidbits_);
        struct soltab *a = solid("a.s");
        // The second argument tells whether the solid counts as already shot.
        struct soltab *b = solid("b.s", c.b_shot);
        struct region *r = region("/r", node(OP_SUBTRACT, leaf(a), leaf(b)));
        pending(4, 6, {a});
        ap_.a_onehit = c.onehit;
        // The partition has its entry ahead of enddist, and the entry is all that onehit 1 asks
        // for. With 2 the exit matters as well, and that lies beyond 5, so the ray has to be
        // traced on.
        EXPECT_EQ(boolfinal(5.0), c.evaluated ? 1 : 0);
        if (c.evaluated) {
            EXPECT_EQ(owners(&final_), std::vector<const struct region *>{r});
        } else {
            EXPECT_EQ(length(&final_), 0u);
            EXPECT_EQ(spans(&input_), (Spans{{4, 6}}));
        }
        release_list(&input_);
        release_list(&final_);
    }
}

struct EligibilityCase {
    const char *name;
    bool a_shot, b_shot;
    bool eligible;
};

// The eligibility test over a tree with a complement: not(a) | b. The complement turns the
// meaning of its operand's bits around.
TEST_F(BoolFinalTest, EligibilityFollowsComplement) {
    // The three results fit the reading "b shot and a not shot": the union asks for both of its
    // operands, and the complement turns a's bit round. With both shot that is 1 and 0, so the
    // region is not eligible.
    const EligibilityCase cases[] = {
        {"both shot", true, true, false},
        {"a not shot", false, true, true},
        {"b not shot", true, false, false},
    };
    for (const EligibilityCase &c : cases) {
        SCOPED_TRACE(c.name);
        zu_bitv_clear(solidbits_);
        struct soltab *a = solid("a.s", c.a_shot);
        struct soltab *b = solid("b.s", c.b_shot);
        // The region's own walk never meets the complement: it sits under a union with b, whose
        // presence settles the claim first.
        region("/r", node(OP_UNION, leaf(b), node(OP_NOT, leaf(a))));
        pending(4, 6, {b});
        ap_.a_onehit = 1;
        EXPECT_EQ(boolfinal(5.0), c.eligible ? 1 : 0);
        EXPECT_EQ(length(&final_), c.eligible ? 1u : 0u);
        release_list(&input_);
        release_list(&final_);
    }
}

TEST_F(BoolFinalTest, EligibilityRejectsUnknownOperator) {
    struct soltab *a = solid("a.s");
    region("/r", node(OP_SUBTRACT, leaf(a), node(OP_REGION)));
    // The partition reaches past enddist with onehit 1, which is what sends the region's tree
    // through the eligibility test. There an unknown operator ends the process, whereas in the
    // evaluation walk it only logs a message and counts as a claim.
    pending(4, 6, {a});
    ap_.a_onehit = 1;
    EXPECT_EXIT(boolfinal(5.0), testing::ExitedWithCode(12), "bool_test_tree: bad op");
}

TEST_F(BoolFinalTest, SubtractionClaimsOnlyWhereSubtrahendIsAbsent) {
    struct soltab *a = solid("a.s");
    struct soltab *b = solid("b.s");
    struct region *r = region("/a-b", node(OP_SUBTRACT, leaf(a), leaf(b)));
    pending(1, 3, {a});
    pending(3, 5, {a, b});
    pending(5, 7, {a});
    EXPECT_EQ(boolfinal(), 0);
    // Both outer partitions belong to r but stay separate, because one ends at 3 and the other
    // starts at 5.
    EXPECT_EQ(spans(&final_), (Spans{{1, 3}, {5, 7}}));
    EXPECT_EQ(owners(&final_), (std::vector<const struct region *>{r, r}));
    // The partition nobody claims stays pending, and the next call sees it again unchanged.
    EXPECT_EQ(spans(&input_), (Spans{{3, 5}}));
    // The second call must neither lose the unclaimed partition nor add to the final list.
    EXPECT_EQ(boolfinal(), 0);
    EXPECT_EQ(spans(&input_), (Spans{{3, 5}}));
    EXPECT_EQ(length(&final_), 2u);
}

TEST_F(BoolFinalTest, TouchingPartitionsOfOneRegionMerge) {
    struct soltab *a = solid("a.s");
    struct soltab *a2 = solid("a2.s");
    struct region *r = region("/r", node(OP_UNION, leaf(a), leaf(a2)));
    struct partition *first = pending(1, 3, {a});
    struct partition *second = pending(3.0002, 5, {a, a2});
    // The segments are noted before the call, because the second partition is absorbed by the
    // first and must not be read afterwards.
    struct seg *second_in = second->pt_inseg;
    struct seg *second_out = second->pt_outseg;
    struct seg *first_seg = first->pt_inseg;
    ap_.a_onehit = 4;  // a merge adds no hits: one partition is not enough
    // The request for 4 hit points needs two partitions. The merged one brings only two points, so
    // the result is 0.
    EXPECT_EQ(boolfinal(), 0);
    ASSERT_EQ(spans(&final_), (Spans{{1, 5}}));
    const struct partition *merged = final_.pt_forw;
    // The earlier partition survives the merge. It keeps its own entry, takes over the exit of the
    // second and lists the segments of both.
    EXPECT_EQ(merged, first);
    EXPECT_EQ(merged->pt_regionp, r);
    EXPECT_EQ(merged->pt_outseg, second_out);
    EXPECT_EQ(merged->pt_outhit, &second_out->seg_out);
    EXPECT_NE(zu_ptbl_locate(&merged->pt_seglist, first_seg), -1);
    EXPECT_NE(zu_ptbl_locate(&merged->pt_seglist, second_in), -1);
    EXPECT_NE(zu_ptbl_locate(&merged->pt_seglist, second_out), -1);
}

// second_in is where the second partition starts, while the first always ends at 3. A gap of
// 0.0004 is closed and one of 0.001 is not. Touching alone is not enough: both must also belong to
// the same region.
struct MergeCase {
    const char *name;
    double second_in;
    bool same_region;
    bool merges;
};

TEST_F(BoolFinalTest, MergeNeedsSameRegionAndTouch) {
    const MergeCase cases[] = {
        {"touching, same region", 3.0, true, true},
        {"within tolerance", 3.0004, true, true},
        {"gap beyond tolerance", 3.001, true, false},
        {"touching, other region", 3.0, false, false},
    };
    for (const MergeCase &c : cases) {
        SCOPED_TRACE(c.name);
        struct soltab *a = solid("a.s");
        struct soltab *b = solid("b.s");
        region("/r", leaf(a));
        region("/q", leaf(b));
        pending(1, 3, {a});
        pending(c.second_in, 5, {c.same_region ? a : b});
        EXPECT_EQ(boolfinal(), 0);
        EXPECT_EQ(length(&final_), c.merges ? 1u : 2u);
        // Merged or not, the last partition on the list ends where the second one did.
        EXPECT_EQ(final_.pt_back->pt_outhit->hit_dist, 5);
        release_list(&final_);
    }
}

TEST_F(BoolFinalTest, ThinPartitionsAndSmallGapsAreSnapped) {
    struct soltab *a = solid("a.s");
    struct soltab *b = solid("b.s");
    region("/r", leaf(a));
    region("/q", leaf(b));
    pending(1, 3, {a});
    pending(3.0003, 3.0004, {b});  // in fused to 3, then thinner than the tolerance
    pending(4, 5, {a});
    EXPECT_EQ(boolfinal(), 0);
    // The thin partition is kept with zero length and its own owner; it is not dropped.
    EXPECT_EQ(spans(&final_), (Spans{{1, 3}, {3, 3}, {4, 5}}));
}

TEST_F(BoolFinalTest, SortingDefectGivesUp) {
    struct soltab *a = solid("a.s");
    struct soltab *b = solid("b.s");
    region("/r", leaf(a));
    region("/q", leaf(b));
    // Pending partitions must follow one another without overlapping. These two share 3 to 4,
    // which breaks that order.
    pending(1, 4, {a});
    pending(3, 5, {b});
    LogCapture log;
    EXPECT_EQ(boolfinal(), 0);
    EXPECT_NE(log.text().find("rt_boolfinal:  sorting defect 4.000000e+00 > 3.000000e+00!"),
              std::string::npos);
    EXPECT_NE(log.text().find("sort defect is between parts"), std::string::npos);
    // The call gives up before it moves anything, so both partitions are still in place.
    EXPECT_EQ(spans(&input_), (Spans{{1, 4}, {3, 5}}));
    EXPECT_EQ(length(&final_), 0u);
}

TEST_F(BoolFinalTest, InvertedPartitionIsReported) {
    struct soltab *a = solid("a.s");
    region("/r", leaf(a));
    // The exit at 1 lies before the entry at 2. Only the report is checked here, not what becomes
    // of the partition.
    pending(2, 1, {a});
    LogCapture log;
    boolfinal();
    EXPECT_NE(log.text().find("rt_boolfinal: inverted partition"), std::string::npos);
    EXPECT_NE(log.text().find("With problem"), std::string::npos);
}

TEST_F(BoolFinalTest, NoBooleansMovesEverythingToFirstRegion) {
    struct soltab *a = solid("a.s");
    struct soltab *b = solid("b.s");
    struct soltab *orphan = solid("orphan.s");
    struct region *ra = region("/ra", leaf(a));
    struct region *rb = region("/rb", leaf(b));
    // Made last, so that it comes after /ra among the regions of a and after /rb among those of b.
    // The expected owners depend on this order.
    region("/ra2", node(OP_SUBTRACT, leaf(a), leaf(b)));
    pending(1, 5, {a});
    pending(2, 6, {b});
    pending(3, 7, {orphan});
    ap_.a_no_booleans = 1;
    // With booleans switched off the hit count is ignored: onehit 1 doesn't stop after the first
    // partition, and the result is 0. The overlapping spans are accepted too, without the
    // complaint about sorting.
    ap_.a_onehit = 1;
    EXPECT_EQ(boolfinal(), 0);
    EXPECT_EQ(spans(&final_), (Spans{{1, 5}, {2, 6}}));
    EXPECT_EQ(owners(&final_), (std::vector<const struct region *>{ra, rb}));
    // A solid used by no region gives its partition no owner: it stays pending.
    EXPECT_EQ(spans(&input_), (Spans{{3, 7}}));
}

// ---- Overlaps ----

TEST_F(BoolFinalTest, OverlapGoesToLowerRegionBit) {
    struct soltab *a = solid("a.s");
    struct soltab *b = solid("b.s");
    // Region bits follow the order of creation, so /low has to be made before /high.
    struct region *low = region("/low", leaf(b));
    struct region *high = region("/high", leaf(a));
    ASSERT_LT(low->reg_bit, high->reg_bit);
    pending(1, 3, {a});
    pending(3, 5, {a, b});
    LogCapture log;
    EXPECT_EQ(boolfinal(), 0);
    EXPECT_EQ(spans(&final_), (Spans{{1, 3}, {3, 5}}));
    // The first partition belongs to /high, but by then it has moved to the final list and is no
    // longer a predecessor among the pending ones. So the lower bit decides the second.
    EXPECT_EQ(owners(&final_), (std::vector<const struct region *>{high, low}));
}

// The predecessor on the list being evaluated decides before the region bits do.
TEST_F(BoolFinalTest, OverlapGoesToPredecessorRegion) {
    struct soltab *a = solid("a.s");
    struct soltab *b = solid("b.s");
    struct soltab *orphan = solid("orphan.s");
    struct region *low = region("/low", leaf(b));
    struct region *high = region("/high", leaf(a));
    struct partition *before = pending(1, 3, {orphan});  // claimed by nobody, stays pending
    // The owner is set by hand to give the overlap a predecessor with a region. No region uses
    // orphan, so the partition stays on the pending list, where the resolver can see it. /high
    // then wins although /low has the lower bit.
    before->pt_regionp = high;
    pending(3, 5, {a, b});
    LogCapture log;
    EXPECT_EQ(boolfinal(), 0);
    EXPECT_EQ(owners(&final_), std::vector<const struct region *>{high});
    (void)low;
}

// Resolvers that leave no region or more than one: the partition is dropped.
void keep_none(struct application *, struct partition *, struct zu_ptbl *tbl, struct partition *) {
    zu_ptbl_reset(tbl);
}
// Leaves both regions in the table, so the overlap remains undecided.
void keep_all(struct application *, struct partition *, struct zu_ptbl *, struct partition *) {}
// Global because the logger is a plain function pointer and gets nothing of the test's own. It is
// set back to 0 before each case.
int g_logged;
// Notes how many regions the table holds when the logger is called. The expected 2 in both cases,
// even with the resolver that empties its table, shows that the logger sees the regions as they
// were before resolving.
void count_log(struct application *, const struct partition *, const struct zu_ptbl *tbl,
               const struct partition *) {
    g_logged = (int)tbl->count;
}

TEST_F(BoolFinalTest, UnresolvedOverlapIsDiscarded) {
    struct {
        const char *name;
        void (*resolver)(struct application *, struct partition *, struct zu_ptbl *,
                         struct partition *);
        // Whether the evaluator complains. An empty table is a decision that nobody gets the
        // partition and passes without a message; two regions left over are reported as a failure.
        bool reports;
    } cases[] = {{"resolver keeps none", keep_none, false},
                 {"resolver keeps both", keep_all, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        struct soltab *a = solid("a.s");
        struct soltab *b = solid("b.s");
        region("/ra", leaf(a));
        region("/rb", leaf(b));
        pending(1, 2, {a, b});
        ap_.a_multioverlap = c.resolver;
        ap_.a_logoverlap = count_log;
        g_logged = 0;
        const int64_t freed = res_.re_partfree;
        LogCapture log;
        EXPECT_EQ(boolfinal(), 0);
        EXPECT_EQ(g_logged, 2);  // the logger saw both regions, without null slots
        EXPECT_EQ(length(&final_), 0u);
        EXPECT_EQ(length(&input_), 0u);
        // The dropped partition goes back to the resource, as one behind the origin does.
        EXPECT_EQ(res_.re_partfree, freed + 1);
        EXPECT_EQ(log.text().find("failed to resolve overlap") != std::string::npos, c.reports);
    }
}

// With overlap snapshots kept, neighbours merge only when the same regions overlapped in both.
TEST_F(BoolFinalTest, SavedOverlapsMustMatchToMerge) {
    struct soltab *a = solid("a.s");
    struct soltab *b = solid("b.s");
    struct soltab *c = solid("c.s");
    struct region *ra = region("/ra", leaf(a));
    region("/rb", leaf(b));
    region("/rc", leaf(c));
    // Without this flag the owner and the touching ends would decide the merge, and all four
    // partitions belong to /ra.
    rti_.rti_save_overlaps = 1;
    pending(1, 2, {a, b});
    // The solids are listed in the other order, but the set of overlapping regions is the same, so
    // this one merges with its predecessor. The next overlaps with /rc instead, and the last has
    // no overlap at all, so both stay separate.
    pending(2, 3, {b, a});
    pending(3, 4, {a, c});
    pending(4, 5, {a});
    LogCapture log;
    EXPECT_EQ(boolfinal(), 0);
    EXPECT_EQ(spans(&final_), (Spans{{1, 3}, {3, 4}, {4, 5}}));
    EXPECT_EQ(owners(&final_), (std::vector<const struct region *>{ra, ra, ra}));
}

// ---- Weaving and evaluation together ----

TEST_F(BoolFinalTest, WovenSegmentsEvaluateThroughSubtraction) {
    struct soltab *a = solid("a.s");
    struct soltab *b = solid("b.s");
    struct region *ra = region("/a-b", node(OP_SUBTRACT, leaf(a), leaf(b)));
    struct region *rb = region("/b", leaf(b));
    // The two list heads for the weave: in_hd holds the segments to be woven, out_hd starts empty.
    // Both have to be initialised before use.
    struct seg in_hd, out_hd;
    ZU_LIST_INIT(&in_hd.l);
    ZU_LIST_INIT(&out_hd.l);
    for (struct seg *segp : {segment(a, 1, 5), segment(b, 3, 8)})
        zu_list_insert(&in_hd.l, &segp->l);
    // The count is taken once all the solids exist, and before the weave runs.
    rti_.stats.nsolids = solids_.size();
    rt_boolweave(&out_hd, &in_hd, &input_, &ap_);
    // Segments a [1, 5] and b [3, 8] are cut at every end, which gives a alone, both, and b alone.
    ASSERT_EQ(spans(&input_), (Spans{{1, 3}, {3, 5}, {5, 8}}));
    EXPECT_EQ(boolfinal(), 0);
    // In [3, 5] the subtraction fails and /b is the only claimant, so there is no overlap. It also
    // owns [5, 8], and the two touching partitions merge into [3, 8].
    EXPECT_EQ(spans(&final_), (Spans{{1, 3}, {3, 8}}));
    EXPECT_EQ(owners(&final_), (std::vector<const struct region *>{ra, rb}));
    EXPECT_EQ(length(&input_), 0u);
}

// The debug trace runs through every step without disturbing the result.
TEST_F(BoolFinalTest, DebugTraceNamesTheOutcome) {
    struct soltab *a = solid("a.s");
    struct soltab *b = solid("b.s");
    region("/a-b", node(OP_SUBTRACT, leaf(a), leaf(b)));
    region("/b", leaf(b));
    pending(1, 3, {a});
    pending(3, 5, {a, b});
    pending(5, 8, {b});
    const unsigned int saved = rt_debug;
    rt_debug |= RT_DEBUG_PARTITION;
    LogCapture log;
    const int ret = boolfinal();
    // rt_debug is global, so it is put back right after the call and before any check; later tests
    // then run without the trace.
    rt_debug = saved;
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(spans(&final_), (Spans{{1, 3}, {3, 8}}));
    // Each text belongs to a different route: /a-b goes through the walk and both wins and loses,
    // /b takes the shortcut for trees of unions only, and the last two partitions merge. The first
    // line also shows the start and end that boolfinal() uses by default, -2 and infinity.
    for (const char *line :
         {"rt_boolfinal(-2, inf) x0 y0 lvl0 START\n", "BOOL_FALSE\n", "BOOL_TRUE (eval)\n",
          "BOOL_TRUE (all union)\n", "rt_boolfinal 'exact match', extending last partition",
          "rt_boolfinal() ret=0, more partitions needed\n"})
        EXPECT_NE(log.text().find(line), std::string::npos) << line;
}

TEST_F(BoolFinalTest, BadListHeadIsFatal) {
    // This is the magic number of an ordinary partition, not of a list head, so passing one for
    // the other must be caught.
    input_.pt_magic = PT_MAGIC;
    EXPECT_EXIT(boolfinal(), testing::ExitedWithCode(12), "struct partition list head");
    // The fatal call ran in a child process, so the parent still has the wrong number; it is
    // restored before the fixture is torn down.
    input_.pt_magic = PT_HD_MAGIC;
}

}  // namespace
