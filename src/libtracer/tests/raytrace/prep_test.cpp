// Instance lifecycle without geometry: fresh instances, resources and their free lists, the
// rewriting of region trees (subtraction chains, empty subtrees), deleted-region tables and the
// preparation of instances that hold nothing.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/raytrace.h>
#include <tracer/tree.h>
#include <zu/bitv.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <memory>
#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "model_db.h"

namespace {

// Gives each test a database holding one box, b, and an instance created over it that has loaded
// and prepared nothing. TearDown frees the instance before db_ is destroyed. A test that frees
// rtip_ itself has to set it to null, or it would be freed twice.
class FreshInstanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        db_.box("b", {0, 0, 0}, {1, 1, 1});
        rtip_ = rt_i_create(db_.dbip());
    }
    void TearDown() override {
        if (rtip_) rt_free_rti(rtip_);
    }
    ModelDb db_;
    rt_i *rtip_ = nullptr;
};

TEST_F(FreshInstanceTest, StartsEmptyAndUnprepared) {
    EXPECT_EQ(rtip_->magic, RTI_MAGIC);
    EXPECT_EQ(rtip_->rti_needprep, 1);
    EXPECT_EQ(rtip_->stats.nsolids, 0u);
    EXPECT_EQ(rtip_->stats.nregions, 0u);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&rtip_->rti_regions));
    EXPECT_EQ(count_solids(rtip_), 0u);
    for (int k = 0; k < 3; k++) {
        // The model box starts inside out, so the first real box merged in by min and max replaces
        // both corners.
        EXPECT_EQ(rtip_->rti_model_min[k], INFINITY);
        EXPECT_EQ(rtip_->rti_model_max[k], -INFINITY);
    }
    // Every CPU slot exists and is empty.
    ASSERT_EQ(rtip_->rti_resources.count, RT_MAX_CPUS);
    // The slot is read only after the ASSERT on the count has passed, because a shorter table
    // would end the test there.
    EXPECT_EQ(ZU_PTBL_GET(&rtip_->rti_resources, 4095), nullptr);
    EXPECT_EQ(rtip_->rti_tol.dist, 0.0005);
    EXPECT_EQ(rtip_->rti_tol.para, 0.999999);
    EXPECT_EQ(rtip_->rti_ttol.rel, 0.01);
    EXPECT_EQ(rtip_->i->rti_inf_box.cut_type, CUT_BOXNODE);
    EXPECT_EQ(rtip_->i->rti_inf_box.bn.box_lo[0], -0.1);
    EXPECT_EQ(rtip_->i->rti_inf_box.bn.box_hi[2], 0.1);
}

TEST_F(FreshInstanceTest, HoldsAUseOfTheDatabaseAsAClient) {
    db_i *dbip = db_.dbip();
    // This count already includes the use taken by rtip_. With n uses here, the second instance
    // makes it n + 1, freeing that one gives n again, and freeing rtip_ leaves n - 1.
    const int uses = dbip->i->dbi_uses;
    // The lookup yields an index when the pointer is in the table and a negative number when it is
    // not.
    EXPECT_GE(zu_ptbl_locate(&dbip->i->dbi_clients, rtip_), 0);
    rt_i *second = rt_new_rti(dbip);
    EXPECT_EQ(dbip->i->dbi_uses, uses + 1);
    rt_free_rti(second);
    EXPECT_EQ(dbip->i->dbi_uses, uses);
    rt_free_rti(rtip_);
    rtip_ = nullptr;
    EXPECT_EQ(dbip->i->dbi_uses, uses - 1);
    EXPECT_LT(zu_ptbl_locate(&dbip->i->dbi_clients, second), 0);
}

TEST_F(FreshInstanceTest, InitOnCallerStorageAndClear) {
    rt_i local;
    memset(&local, 0x5a, sizeof(local));  // garbage must not survive initialisation
    // A use count is planted in the directory entry so that the reset done by rt_i_init shows up
    // as a change from 7 to 0.
    db_lookup(db_.dbip(), "b", 0)->d_uses = 7;
    rt_i_init(&local, db_.dbip());
    EXPECT_EQ(local.rti_use_air, 0);
    EXPECT_EQ(local.rti_region_fix_file, nullptr);
    EXPECT_EQ(db_lookup(db_.dbip(), "b", 0)->d_uses, 0);
    // The instance lives on the stack, so it is cleared rather than freed: its pointers end up
    // null and the storage stays with the caller.
    rt_i_clear(&local);
    EXPECT_EQ(local.i, nullptr);
    EXPECT_EQ(local.rti_db, nullptr);
}

// The database has a box, but no tree was loaded from it, so the instance has no solids.
// Preparation still counts as done, and the log gives the reason. No message about air may appear,
// since no region was dropped.
TEST_F(FreshInstanceTest, PreparingNothingMarksPreparedAndSaysWhy) {
    LogCapture log;
    rt_prep(rtip_);
    EXPECT_EQ(rtip_->rti_needprep, 0);
    EXPECT_NE(log.text().find("rt_prep_parallel:  no primitives left to prep\n"),
              std::string::npos);
    EXPECT_EQ(log.text().find("discarded due to air"), std::string::npos);
}

TEST_F(FreshInstanceTest, DeletedRegionTable) {
    EXPECT_EQ(rt_deleted_regions_cnt(nullptr), 0u);
    EXPECT_EQ(rt_deleted_region_get(nullptr, 0), nullptr);
    EXPECT_EQ(rt_deleted_region_get(rtip_, 0), nullptr);  // empty table
    // The table hands back the very pointer that was marked, so a zeroed region with just its
    // magic number set is enough here.
    region r;
    memset(&r, 0, sizeof(r));
    r.l.magic = RT_REGION_MAGIC;
    rt_mark_region_deleted(rtip_, &r);
    EXPECT_EQ(rt_deleted_regions_cnt(rtip_), 1u);
    EXPECT_EQ(rt_deleted_region_get(rtip_, 0), &r);
    EXPECT_EQ(rt_deleted_region_get(rtip_, 1), nullptr);  // index equal to the count
}

// ---- Resources ----

struct ZeroedResource {
    // Starts a resource as all zero bytes, so whatever a test finds in it afterwards was put there
    // by rt_init_resource or by the test.
    resource res;
    ZeroedResource() { memset(&res, 0, sizeof(res)); }
};

TEST(ResourceTest, InitRegistersInTheInstanceTable) {
    ModelDb db;
    rt_i *rtip = rt_i_create(db.dbip());
    ZeroedResource a, b;
    rt_init_resource(&a.res, 7, rtip);
    EXPECT_EQ(a.res.magic, RESOURCE_MAGIC);
    EXPECT_EQ(a.res.re_cpu, 7);
    EXPECT_EQ(ZU_PTBL_GET(&rtip->rti_resources, 7), &a.res);
    EXPECT_NE(a.res.re_randptr, nullptr);
    {
        // The inner block limits the capture to the second registration. Slot 7 is already taken
        // by a, so registering b there is logged, and b replaces a.
        LogCapture log;
        rt_init_resource(&b.res, 7, rtip);
        EXPECT_NE(log.text().find("rt_init_resource(cpu=7) re-registering resource"),
                  std::string::npos);
    }
    EXPECT_EQ(ZU_PTBL_GET(&rtip->rti_resources, 7), &b.res);
    rt_clean_resource_basic(rtip, &a.res);
    rt_clean_resource_basic(rtip, &b.res);
    // The slot is emptied by hand before the instance is freed, so that the instance no longer
    // points at a resource on this test's stack.
    rtip->rti_resources.buffer[7] = nullptr;
    rt_free_rti(rtip);
}

TEST(ResourceTest, UniresourceIsAlwaysCpuZeroAndNeverInATable) {
    ModelDb db;
    rt_i *rtip = rt_i_create(db.dbip());
    // The CPU number 12 is ignored for this one resource: it gets number 0, and neither slot 0 nor
    // slot 12 is filled even though an instance is passed.
    rt_init_resource(&rt_uniresource, 12, rtip);
    EXPECT_EQ(rt_uniresource.re_cpu, 0);
    EXPECT_EQ(ZU_PTBL_GET(&rtip->rti_resources, 0), nullptr);
    EXPECT_EQ(ZU_PTBL_GET(&rtip->rti_resources, 12), nullptr);
    // Cleaning the library's resource keeps it usable.
    rt_clean_resource_basic(nullptr, &rt_uniresource);
    EXPECT_EQ(rt_uniresource.magic, RESOURCE_MAGIC);
    // This resource is a global shared by the tests in this process, so it is set up again without
    // an instance before the test ends.
    rt_init_resource(&rt_uniresource, 0, nullptr);
    rt_free_rti(rtip);
}

TEST(ResourceTest, DistinctCpusStartAtDistinctRandomPositions) {
    ZeroedResource a, b;
    // A null instance is accepted: there is no table to register in, and just the resource itself
    // is set up.
    rt_init_resource(&a.res, 1, nullptr);
    rt_init_resource(&b.res, 2, nullptr);
    EXPECT_NE(a.res.re_randptr, b.res.re_randptr);
    rt_clean_resource_basic(nullptr, &a.res);
    rt_clean_resource_basic(nullptr, &b.res);
}

TEST(ResourceTest, SegmentBlocksAreCutAndFreed) {
    ZeroedResource z;
    resource *resp = &z.res;
    rt_init_resource(resp, 3, nullptr);
    seg *sp;
    RT_GET_SEG(sp, resp);
    ASSERT_NE(sp, nullptr);
    EXPECT_EQ(sp->l.magic, RT_SEG_MAGIC);
    // re_seglen counts the segments cut so far over all blocks, not those now free, so after the
    // first block it equals the size of one block.
    const int64_t per_block = resp->re_seglen;
    // The division rounds down, so a tail too small for a whole segment is left unused. With a
    // segment of 200 bytes, for instance, 16384 / 200 would give 81 segments.
    EXPECT_EQ(per_block, (int64_t)(16384 / sizeof(seg)));
    EXPECT_EQ(resp->re_seg_blocks.count, 1);
    RT_FREE_SEG(sp, resp);
    // The free list still has entries, yet a direct call adds another block, which doubles the
    // total and raises the block count to 2.
    rt_alloc_seg_block(resp);
    EXPECT_EQ(resp->re_seglen, 2 * per_block);
    EXPECT_EQ(resp->re_seg_blocks.count, 2);

    // Partitions, bit vectors, region tables and tree nodes on the free lists are released too.
    auto *pp = static_cast<partition *>(zu_calloc(1, sizeof(partition), "struct partition"));
    pp->pt_magic = PT_MAGIC;
    // The partition owns a segment table of its own, so it gets a real one for the cleaning to
    // release along with the partition.
    zu_ptbl_init(&pp->pt_seglist, 4, "pt_seglist");
    zu_list_insert(&resp->re_partitions, reinterpret_cast<zu_list *>(pp));
    zu_list_insert(&resp->re_solid_bitv, &zu_bitv_new(10)->link);
    auto *tbl = static_cast<zu_ptbl *>(zu_calloc(1, sizeof(zu_ptbl), "struct zu_ptbl"));
    zu_ptbl_init(tbl, 4, "region table");
    zu_list_insert(&resp->re_region_ptbl, &tbl->l);
    auto *node = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
    // Tree nodes hang from a plain head pointer instead of a zu_list. The node is all zero, so
    // nothing follows it and the list is one node long.
    resp->re_tree_hd = node;

    rt_clean_resource(nullptr, resp);
    EXPECT_EQ(resp->magic, RESOURCE_MAGIC);  // set up again for the same CPU
    EXPECT_EQ(resp->re_cpu, 3);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&resp->re_seg));
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&resp->re_partitions));
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&resp->re_solid_bitv));
    EXPECT_EQ(resp->re_tree_hd, nullptr);
    EXPECT_EQ(resp->re_seg_blocks.count, 0);
    // Unlike rt_clean_resource, the basic form does not set the resource up again: its magic
    // number is left at 0, and it needs rt_init_resource before further use.
    rt_clean_resource_basic(nullptr, resp);
    EXPECT_EQ(resp->magic, 0u);
}

TEST(ResourceTest, SolidBitVectorsComeBackClearedWhenLongEnough) {
    ZeroedResource z;
    rt_init_resource(&z.res, 1, nullptr);
    zu_bitv *small = zu_bitv_new(8);
    zu_bitv *big = zu_bitv_new(200);
    // Bit 150 lies beyond the 100 bits requested below, so finding it clear proves that the whole
    // vector is wiped and not just the requested part.
    zu_bitv_set(big, 150);
    zu_list_insert(&z.res.re_solid_bitv, &small->link);
    zu_list_insert(&z.res.re_solid_bitv, &big->link);

    // The 8-bit vector is too short for 100 bits, so the 200-bit one is taken off the list, which
    // leaves one entry.
    zu_bitv *got = rt_get_solidbitv(100, &z.res);
    EXPECT_EQ(got, big);
    EXPECT_EQ(zu_bitv_test(got, 150), 0);
    EXPECT_EQ(zu_list_len(&z.res.re_solid_bitv), 1);
    zu_bitv *fresh = rt_get_solidbitv(300, &z.res);  // nothing fits: a new one
    EXPECT_NE(fresh, small);
    EXPECT_GE(fresh->nbits, 300u);
    zu_bitv_free(got);
    zu_bitv_free(fresh);
    // Without a resource there is no free list to search, and a vector is still returned. As with
    // the others, the caller has to free it.
    zu_bitv_free(rt_get_solidbitv(5, nullptr));
    rt_clean_resource_basic(nullptr, &z.res);
}

TEST(ResourceTest, PieceCleaningWithoutPiecesResetsTheInstanceCount) {
    ModelDb db;
    rt_i *rtip = rt_i_create(db.dbip());
    ZeroedResource z;
    rt_init_resource(&z.res, 1, nullptr);
    zu_ptbl_init(&z.res.re_pieces_pending, 4, "pending");
    // The count claims three solids with pieces while re_pieces is null. Cleaning must therefore
    // test the array before walking it by this count, and still reset the count and free the
    // pending table.
    rtip->i->rti_nsolids_with_pieces = 3;
    rt_res_pieces_clean(&z.res, rtip);
    EXPECT_EQ(rtip->i->rti_nsolids_with_pieces, 0u);
    EXPECT_NE(z.res.re_pieces_pending.l.magic, ZU_PTBL_MAGIC);
    rt_clean_resource_basic(nullptr, &z.res);
    rt_free_rti(rtip);
}

TEST(ResourceTest, PieceStatesAreReleased) {
    ModelDb db;
    rt_i *rtip = rt_i_create(db.dbip());
    ZeroedResource z;
    rt_init_resource(&z.res, 1, nullptr);
    rt_res_pieces_init(&z.res, rtip);
    // The count has to match the array allocated below, because it tells the cleaning how many
    // entries to visit.
    rtip->i->rti_nsolids_with_pieces = 2;
    z.res.re_pieces =
        static_cast<rt_piecestate *>(zu_calloc(2, sizeof(rt_piecestate), "re_pieces[]"));
    // Entry 0 has no magic number and must be skipped, while entry 1 owns a bit vector and a hit
    // table that have to be released before the array.
    rt_piecestate *psp = &z.res.re_pieces[1];  // entry 0 stays empty
    psp->magic = RT_PIECESTATE_MAGIC;
    psp->shot = zu_bitv_new(16);
    rt_htbl_init(&psp->htab, 8, "rt_htbl.hits[]");
    rt_res_pieces_clean(&z.res, rtip);
    EXPECT_EQ(z.res.re_pieces, nullptr);
    EXPECT_EQ(rtip->i->rti_nsolids_with_pieces, 0u);
    rt_clean_resource_basic(nullptr, &z.res);
    rt_free_rti(rtip);
}

TEST(ResourceDeathTest, CpuNumberOutsideTheTableIsFatal) {
    ZeroedResource z;
    // The statement runs in a child process that must exit with code 12 and print the given text,
    // so z stays untouched in this process.
    EXPECT_EXIT(rt_init_resource(&z.res, 4096, nullptr), testing::ExitedWithCode(12),
                "cpu_num < MAX_PSW");
    EXPECT_EXIT(rt_init_resource(&z.res, -1, nullptr), testing::ExitedWithCode(12), "cpu_num >= 0");
}

TEST(ResourceTest, NullResourceIsIgnored) {
    // 5000 is beyond the CPU limit and would be fatal with a real resource, so this returns
    // normally only if the null check comes before the range check.
    rt_init_resource(nullptr, 5000, nullptr);
}

// ---- Region trees built by hand ----

// Hand-made solids a, b, c, ... (bit 0, 1, 2, ...) and the tree nodes over them. The solids carry
// plenty of uses so that releasing leaves only counts them down.
class HandTrees : public ::testing::Test {
  protected:
    static constexpr long kUses = 1000;
    void SetUp() override {
        for (int i = 0; i < 6; i++) {
            auto *stp = static_cast<soltab *>(zu_calloc(1, sizeof(soltab), "struct soltab"));
            stp->l.magic = RT_SOLTAB_MAGIC;
            stp->l2.magic = RT_SOLTAB2_MAGIC;
            // The bit equals the index in sol_, which is also the letter's distance from 'a':
            // solid c is sol_[2] with bit 2.
            stp->st_bit = i;
            stp->st_uses = kUses;
            stp->st_aradius = 1;
            sol_.push_back(stp);
        }
    }
    // Frees the solids whatever their use counts say. Leaves point at them without owning them, so
    // each test frees its trees first.
    void TearDown() override {
        for (soltab *stp : sol_) zu_free(stp, "struct soltab");
    }
    static union tree *node(int op, union tree *l = nullptr, union tree *r = nullptr) {
        auto *tp = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
        tp->magic = RT_TREE_MAGIC;
        tp->tr_op = op;
        tp->tr_b.tb_left = l;
        tp->tr_b.tb_right = r;
        return tp;
    }
    // Parses the prefix form of tree_text: letters, "nop", "(op x y)", "(! x)".
    union tree *parse(const char *&s) {
        while (*s == ' ') s++;
        if (*s == '(') {
            s++;
            // Whatever character is not one of the four binary operators is taken as a complement,
            // so a typing error in a test string is not noticed here.
            const char opc = *s++;
            const int op = opc == 'u'   ? OP_UNION
                           : opc == 'n' ? OP_INTERSECT
                           : opc == '-' ? OP_SUBTRACT
                           : opc == '^' ? OP_XOR
                                        : OP_NOT;
            // Both calls advance the same s, so the operands are parsed in separate statements. As
            // arguments of one call they could be evaluated in either order and swap sides.
            union tree *l = parse(s);
            union tree *r = op == OP_NOT ? nullptr : parse(s);
            while (*s == ' ') s++;
            s++;  // ')'
            return node(op, l, r);
        }
        // This has to come before the letter case: the 'n' of "nop" would otherwise index
        // sol_[13], while there are only six solids, a to f.
        if (strncmp(s, "nop", 3) == 0) {
            s += 3;
            return node(OP_NOP);
        }
        union tree *tp = node(OP_SOLID);
        tp->tr_a.tu_stp = sol_[*s++ - 'a'];
        return tp;
    }
    union tree *parse(const std::string &text) {
        const char *s = text.c_str();
        return parse(s);
    }
    // Tells how many leaves of solid i have been freed, as the drop from the starting count: 999
    // uses left means one release.
    long released(int i) const { return kUses - sol_[i]->st_uses; }

    std::vector<soltab *> sol_;
};

TEST_F(HandTrees, SubtractionChainsBecomeOneSubtractionOfAUnion) {
    struct Case {
        const char *name;
        const char *in;
        const char *out;
    };
    // The rewriting rests on (a - b) - c being a - (b + c), with + for union. Three subtractions
    // nest the union to the right. A single subtraction has no chain to fold, and a chain is also
    // found below other operators.
    const Case cases[] = {
        {"two subtractions", "(- (- a b) c)", "(- a (u b c))"},
        {"three subtractions", "(- (- (- a b) c) d)", "(- a (u b (u c d)))"},
        {"chain inside a union", "(u e (- (- a b) c))", "(u e (- a (u b c)))"},
        {"chain as a subtractor", "(- e (- (- a b) c))", "(- e (- a (u b c)))"},
        {"plain subtraction kept", "(- a b)", "(- a b)"},
        {"intersection untouched", "(n (- a b) c)", "(n (- a b) c)"},
    };
    ZeroedResource z;
    rt_init_resource(&z.res, 1, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        union tree *tp = parse(c.in);
        // The tree is changed in place, so tp is still the root afterwards and can be compared and
        // freed.
        rt_optim_tree(tp, &z.res);
        EXPECT_EQ(tree_text(tp), c.out);
        db_free_tree(tp);
    }
    rt_clean_resource_basic(nullptr, &z.res);
}

TEST_F(HandTrees, DeepTreesGrowTheWalkStack) {
    // A left-deep union of 300 leaves needs more than the first 128 stack entries.
    union tree *tp = parse("a");
    for (int i = 0; i < 300; i++) tp = node(OP_UNION, parse("b"), tp);
    ZeroedResource z;
    rt_init_resource(&z.res, 1, nullptr);
    rt_optim_tree(tp, &z.res);
    // The walk stack stays in the resource together with its length, so the growth to at least
    // twice 128 can be read after the call.
    EXPECT_GE(z.res.re_boolslen, 256);
    db_free_tree(tp);
    rt_clean_resource_basic(nullptr, &z.res);
}

TEST_F(HandTrees, EmptySubtreesAreEliminated) {
    struct Case {
        const char *name;
        const char *in;
        int ret;
        const char *out;
        long released_a;  // leaves of a freed on the way
    };
    // The result is 0 if something remains and -1 if the whole tree is empty, and then the root
    // itself becomes a nop. In the nested case (n b nop) becomes nop, the subtraction shrinks to
    // a, (u nop c) to c, and (u a c) remains. A leaf that moves up keeps its use; one that is
    // discarded gives it back.
    const Case cases[] = {
        {"solid", "a", 0, "a", 0},
        {"nop", "nop", -1, "nop", 0},
        {"union with empty left", "(u nop a)", 0, "a", 0},
        {"union with empty right", "(u a nop)", 0, "a", 0},
        {"union of two empties", "(u nop nop)", -1, "nop", 0},
        {"xor with empty side", "(^ a nop)", 0, "a", 0},
        {"intersection with empty side", "(n a nop)", -1, "nop", 1},
        {"subtraction from nothing", "(- nop a)", -1, "nop", 1},
        {"subtraction of nothing", "(- a nop)", 0, "a", 0},
        {"nested", "(u (- a (n b nop)) (u nop c))", 0, "(u a c)", 0},
        {"complement of nothing", "(! nop)", -1, "nop", 0},
        {"complement kept", "(! a)", 0, "(! a)", 0},
        {"both sides full", "(u a b)", 0, "(u a b)", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Freeing the previous case's tree counted a down, so its uses are restored. Only a is
        // checked, and the other solids have uses to spare.
        sol_[0]->st_uses = kUses;
        union tree *tp = parse(c.in);
        EXPECT_EQ(rt_tree_elim_nops(tp), c.ret);
        EXPECT_EQ(tree_text(tp), c.out);
        // This check must precede db_free_tree, which releases the remaining leaves too and would
        // change the count.
        EXPECT_EQ(released(0), c.released_a);
        db_free_tree(tp);
    }
}

TEST_F(HandTrees, UnknownNodeKindIsReported) {
    union tree *tp = node(OP_DB_LEAF);
    LogCapture log;
    // The return value is the same as for an empty tree, so the log message is what tells the two
    // apart.
    EXPECT_EQ(rt_tree_elim_nops(tp), -1);
    EXPECT_NE(log.text().find("unknown op=c"), std::string::npos);
    zu_free(tp, "union tree");
}

TEST(FreeSoltabDeathTest, NegativeIdIsFatal) {
    soltab st;
    memset(&st, 0, sizeof(st));
    // The magic number is valid so that the check of the id is the one that ends the child
    // process.
    st.l.magic = RT_SOLTAB_MAGIC;
    st.st_id = -1;
    EXPECT_EXIT(rt_free_soltab(&st), testing::ExitedWithCode(12), "rt_free_soltab:  bad st_id");
}

}  // namespace
