// Tessellated boolean trees: the leaf callback, the evaluator's folding of empty operands and
// naming of combined nodes, the NMG evaluation of whole trees, the combination's tessellation,
// the OP_TESS branches of the tree editors, and the per-thread vector-list free lists.

#include <gtest/gtest.h>
#include <string.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_index.h>
#include <topomesh/nmg_mk.h>
#include <tracer/booltree.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/nmg.h>
#include <tracer/tree.h>
#include <tracer/walk.h>
#include <zg/tol.h>
#include <zg/trimesh.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zv/vlist.h>

#include <string>
#include <thread>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "../prim/tess_survey.h"
#include "model_db.h"

namespace {

// The third value is the square of the second, written as a product so that the two stay in step
// when the distance is changed.
const zn_tol kTol = {ZN_TOL_MAGIC, 0.0005, 0.0005 * 0.0005, 1e-6, 1 - 1e-6};
const zg_tess_tol kTtol = ZG_TESS_TOL_INIT_ZERO;

// Nodes come zeroed from the heap because db_free_tree later releases them. For a leaf, both
// operand links are null.
union tree *node(int op, union tree *l = nullptr, union tree *r = nullptr) {
    auto *tp = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
    tp->magic = RT_TREE_MAGIC;
    tp->tr_op = op;
    tp->tr_b.tb_left = l;
    tp->tr_b.tb_right = r;
    return tp;
}

// A tessellated leaf without a region, for evaluations whose combiner makes none.
union tree *leaf(const char *name) {
    union tree *tp = node(OP_TESS);
    // The name is a heap copy because the tree owns it and frees it with the node; a string
    // literal could not be released.
    tp->tr_d.td_name = zu_strdupm(name, "region name");
    return tp;
}

// Handed to the combiner through its data pointer. The operators are kept in call order, which is
// how the tests see the order of evaluation.
struct Calls {
    std::vector<int> ops;
    bool fail = false;
};

// Records the operator and makes tp an empty tessellated node, or fails.
int fake_combine(union tree *tp, union tree *, union tree *, int op, struct zu_list *,
                 const struct zn_tol *, void *data) {
    auto *calls = static_cast<Calls *>(data);
    calls->ops.push_back(op);
    // A failure returns before tp is touched, so emptying the node is left to the evaluator.
    if (calls->fail) return 1;
    tp->tr_op = OP_TESS;
    // Operand links and leaf data share the storage of one union, so both leaf fields are cleared
    // lest an old link be read as a name or region. The evaluator puts in the combined name
    // afterwards.
    tp->tr_d.td_name = nullptr;
    tp->tr_d.td_r = nullptr;
    return 0;
}

}  // namespace

// Operands that are OP_NOP are folded without calling the combiner, so those cases expect an empty
// operator list. In the nested case the union runs first and is named "(a u b)", and that name
// then becomes part of "((a u b) - c)".
TEST(BoolTreeEval, EmptyOperandsFoldAndCombinedNodesAreNamed) {
    struct Case {
        const char *name;
        union tree *tree;
        bool fail;
        const char *result;  // name of the result, or null for an empty tree
        std::vector<int> ops;
    } cases[] = {
        {"union with a failed right side keeps the left leaf",
         node(OP_UNION, leaf("a"), node(OP_NOP)), false, "a", {}},
        {"union with a failed left side keeps the right leaf",
         node(OP_UNION, node(OP_NOP), leaf("b")), false, "b", {}},
        {"intersection with an empty right side is empty",
         node(OP_INTERSECT, leaf("a"), node(OP_NOP)), false, nullptr, {}},
        {"intersection with an empty left side is empty",
         node(OP_INTERSECT, node(OP_NOP), leaf("b")), false, nullptr, {}},
        {"subtraction from nothing is empty", node(OP_SUBTRACT, node(OP_NOP), leaf("b")), false,
         nullptr, {}},
        {"subtraction of nothing keeps the left side",
         node(OP_SUBTRACT, leaf("a"), node(OP_NOP)), false, "a", {}},
        {"both sides empty", node(OP_UNION, node(OP_NOP), node(OP_NOP)), false, nullptr, {}},
        {"subtraction", node(OP_SUBTRACT, leaf("a"), leaf("b")), false, "(a - b)", {OP_SUBTRACT}},
        {"intersection", node(OP_INTERSECT, leaf("a"), leaf("b")), false, "(a + b)",
         {OP_INTERSECT}},
        {"nested, left first",
         node(OP_SUBTRACT, node(OP_UNION, leaf("a"), leaf("b")), leaf("c")), false,
         "((a u b) - c)", {OP_UNION, OP_SUBTRACT}},
        {"a failed combination empties the node", node(OP_UNION, leaf("a"), leaf("b")), true,
         nullptr, {OP_UNION}},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        Calls calls;
        calls.fail = c.fail;
        union tree *got = rt_booltree_evaluate(c.tree, &rt_vlfree, &kTol, nullptr, fake_combine, 0,
                                               &calls);
        EXPECT_EQ(calls.ops, c.ops);
        if (c.result) {
            // The result is the root node itself, even when a leaf survived: the root takes over
            // the leaf's kind and name.
            ASSERT_EQ(got, c.tree);
            EXPECT_EQ(got->tr_op, OP_TESS);
            EXPECT_STREQ(got->tr_d.td_name, c.result);
        } else {
            EXPECT_EQ(got, nullptr);
            // An empty result is reported as null, but the root stays allocated as an OP_NOP node,
            // so the caller frees the tree through its own pointer in both branches.
            EXPECT_EQ(c.tree->tr_op, OP_NOP);
        }
        db_free_tree(c.tree);
    }
}

TEST(BoolTreeEval, VerboseLogsEachPairAndNoRoutineEmptiesTheTree) {
    Calls calls;
    union tree *tp = node(OP_SUBTRACT, leaf("a"), leaf("b"));
    {
        LogCapture log;
        rt_booltree_eval(tp, &rt_vlfree, &kTol, fake_combine, 1, &calls);
        EXPECT_EQ(log.text(), " {a} - {b}\n");
    }
    db_free_tree(tp);

    union tree *keep = node(OP_UNION, leaf("a"), leaf("b"));
    // With no combiner, two real operands cannot be joined: the answer is null and the root turns
    // into OP_NOP.
    EXPECT_EQ(rt_booltree_eval(keep, &rt_vlfree, &kTol, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(keep->tr_op, OP_NOP);
    // The operands are left to the caller.
    db_free_tree(keep->tr_b.tb_left);
    // The operands go first, while the root that holds their links still exists. Freeing an OP_NOP
    // root does not reach them, hence three separate calls.
    db_free_tree(keep->tr_b.tb_right);
    db_free_tree(keep);
}

// OP_XOR is not an operator this evaluator handles, and it ends the process instead of returning
// an error. The tree is built inside the death-test statement, so it exists only in the child
// process.
TEST(BoolTreeEvalDeathTest, NodesOfOtherKindsAreFatal) {
    EXPECT_EXIT(
        {
            union tree *tp = node(OP_XOR, leaf("a"), leaf("b"));
            Calls calls;
            rt_booltree_eval(tp, &rt_vlfree, &kTol, fake_combine, 0, &calls);
        },
        testing::ExitedWithCode(12), "rt_booltree_evaluate\\(\\): bad op");
}

namespace {

// A database of boxes and the state and paths the leaf callback receives.
class TessDb : public testing::Test {
  protected:
    void SetUp() override {
        // Boxes a and b have volume 8 each and share the unit cube from 1 to 2 on each axis. Box
        // far touches none of the others, and bar, of volume 4, passes right through a along z.
        // The expected volumes below follow from these sizes.
        db_.box("a", {0, 0, 0}, {2, 2, 2});
        db_.box("b", {1, 1, 1}, {3, 3, 3});
        db_.box("far", {10, 10, 10}, {11, 11, 11});
        db_.box("bar", {0.5, 0.5, -1}, {1.5, 1.5, 3});
        db_.cylinder("rod", {0, 0, 0}, 4, 1);
        db_init_db_tree_state(&state_, db_.dbip());
        // The state keeps pointers to the tolerances, so they must outlive it; the file-level
        // constants do.
        state_.ts_tess_tol = &kTtol;
        state_.ts_dist_tol = &kTol;
    }
    void TearDown() override { db_free_db_tree_state(&state_); }

    // The leaf callback's node for the named object.
    union tree *tess_leaf(const char *name) {
        db_full_path path;
        db_full_path_init(&path);
        EXPECT_EQ(db_string_to_path(&path, db_.dbip(), name), 0);
        rt_db_internal ip;
        RT_DB_INTERNAL_INIT(&ip);
        // The last name on the path is the object itself, so this would also work for a path that
        // leads through combinations.
        EXPECT_GE(rt_db_get_internal(&ip, path.fp_names[path.fp_len - 1], db_.dbip(), nullptr), 0);
        union tree *tp = rt_booltree_leaf_tess(&state_, &path, &ip, nullptr);
        // The solid's record is released before the leaf is returned: the tessellated region does
        // not depend on it.
        rt_db_free_internal(&ip);
        db_free_full_path(&path);
        return tp;
    }

    ModelDb db_;
    db_tree_state state_;
};

// Volume is measured from the region's own faces, so the tests compare geometry and not how it is
// split into faces.
double region_volume(const nmgregion *r) { return survey_region(r).volume; }

// Blocks allocated and not yet freed.
int64_t live_blocks() { return (int64_t)(zu_n_malloc - zu_n_free); }

// The model can be reached only through the leaf's region, so this must be called before the leaf
// is freed or evaluated; afterwards the region may be gone.
model *model_of(const union tree *leaf) { return leaf->tr_d.td_r->m_p; }

}  // namespace

TEST_F(TessDb, LeafCallbackTessellatesIntoAModelOfItsOwn) {
    union tree *a = tess_leaf("a");
    union tree *b = tess_leaf("b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->tr_op, OP_TESS);
    EXPECT_STREQ(a->tr_d.td_name, "a");
    // The box has sides of 2, so its volume is 8.
    EXPECT_NEAR(region_volume(a->tr_d.td_r), 8.0, 1e-9);
    model *ma = model_of(a), *mb = model_of(b);
    EXPECT_NE(ma, mb);
    db_free_tree(a);
    db_free_tree(b);
    // Freeing the leaves does not free their models; each one has to be killed by whoever took the
    // leaf.
    nmg_km(ma);
    nmg_km(mb);

    // With no state, path or solid the callback answers null instead of reading through them.
    EXPECT_EQ(rt_booltree_leaf_tess(nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(TessDb, LeafCallbackFailures) {
    db_full_path path;
    db_full_path_init(&path);
    ASSERT_EQ(db_string_to_path(&path, db_.dbip(), "a"), 0);
    {
        SCOPED_TRACE("a row without tessellation");
        // The record is built by hand with only its type and function row, because the callback
        // has to give up before it needs any solid data.
        rt_db_internal ip;
        RT_DB_INTERNAL_INIT(&ip);
        ip.idb_major_type = 1;
        ip.idb_type = ID_CONSTRAINT;
        ip.idb_functab = &OBJ[ID_CONSTRAINT];
        LogCapture log;
        EXPECT_EQ(rt_booltree_leaf_tess(&state_, &path, &ip, nullptr), nullptr);
        EXPECT_EQ(log.text(), "ERROR(a): tessellation support not available\n");
    }
    {
        SCOPED_TRACE("a tessellation that fails");
        // A zeroed record puts all eight corners at the origin, which encloses nothing. It lives
        // on the stack, so ip must not be passed to the routine that frees a solid's data.
        rt_arb_internal flat;
        memset(&flat, 0, sizeof(flat));
        flat.magic = RT_ARB_INTERNAL_MAGIC;
        rt_db_internal ip;
        RT_DB_INTERNAL_INIT(&ip);
        ip.idb_major_type = 1;
        ip.idb_type = ID_ARB8;
        ip.idb_functab = &OBJ[ID_ARB8];
        ip.idb_ptr = &flat;
        LogCapture log;
        EXPECT_EQ(rt_booltree_leaf_tess(&state_, &path, &ip, nullptr), nullptr);
        // A search, since the tessellator may log lines of its own before the callback reports the
        // failure.
        EXPECT_NE(log.text().find("ERROR(a): tessellation failure\n"), std::string::npos);
    }
    db_free_full_path(&path);
}

TEST_F(TessDb, FreeingALeafLeavesItsModelToItsOwner) {
    db_free_tree(tess_leaf("rod"));  // warms the tessellator's one-time tables
    // A second round shows that the block count returns to its starting point each time and not
    // just once.
    for (int n = 0; n < 2; n++) {
        SCOPED_TRACE(n);
        const int64_t before = live_blocks();
        union tree *leaf = tess_leaf("rod");
        ASSERT_NE(leaf, nullptr);
        ASSERT_EQ(leaf->tr_op, OP_TESS);
        model *m = model_of(leaf);
        db_free_tree(leaf);
        // The region is gone, the model is still there, empty, and holds what is left.
        ASSERT_EQ(m->magic, NMG_MODEL_MAGIC);
        EXPECT_TRUE(ZU_LIST_IS_EMPTY(&m->r_hd));
        EXPECT_GT(live_blocks(), before);
        nmg_km(m);
        EXPECT_EQ(live_blocks(), before);
    }
}

TEST_F(TessDb, TessLeavesAreFreedCopiedAndDeleted) {
    // A leaf whose region lives in the caller's model: freeing the leaf kills the region and
    // leaves the model to the caller. The boolean of the single leaf moves its region there
    // (merging the leaf's model by hand would leave that freed model on the list of leaf models,
    // and a model made later at the same address would be taken for one).
    model *m = nmg_mm();
    union tree *a = tess_leaf("a");
    ASSERT_EQ(nmg_boolean(a, m, &rt_vlfree, &kTol), 0);
    ASSERT_EQ(a->tr_op, OP_TESS);
    ASSERT_EQ(a->tr_d.td_r->m_p, m);
    // The copy gets a name of its own but shares the region pointer. Freeing both nodes as they
    // are would kill the same region twice.
    union tree *copy = db_dup_subtree(a);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->tr_op, OP_TESS);
    EXPECT_STREQ(copy->tr_d.td_name, "a");
    EXPECT_NE(copy->tr_d.td_name, a->tr_d.td_name);
    EXPECT_EQ(copy->tr_d.td_r, a->tr_d.td_r);
    copy->tr_d.td_r = nullptr;  // the region is a's to kill
    db_free_tree(copy);
    db_free_tree(a);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&m->r_hd));
    nmg_km(m);

    // Deleting a tessellated left operand: the node becomes its right operand.
    union tree *u = node(OP_UNION, tess_leaf("a"), tess_leaf("b"));
    // Both models are noted now, because the deletion frees the left leaf and with it the only way
    // to reach its model.
    model *ma = model_of(u->tr_b.tb_left), *mb = model_of(u->tr_b.tb_right);
    nmgregion *rb = u->tr_b.tb_right->tr_d.td_r;
    // The node is rewritten in place: u stays valid and takes over the right leaf's name and
    // region, while the left leaf's region is killed and its model is left empty.
    db_tree_del_lhs(u);
    EXPECT_EQ(u->tr_op, OP_TESS);
    EXPECT_STREQ(u->tr_d.td_name, "b");
    EXPECT_EQ(u->tr_d.td_r, rb);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&ma->r_hd));
    db_free_tree(u);
    nmg_km(ma);
    nmg_km(mb);
}

// Two boxes of 8 sharing a unit cube give 8 + 8 - 1 = 15 for the union, 8 - 1 = 7 for the
// subtraction and 1 for the intersection. Whatever models the leaves came from, the result has to
// end up in m.
TEST_F(TessDb, NmgBooleanMovesTheResultIntoTheModel) {
    struct Case {
        const char *name;
        int op;  // 0: a single leaf
        double volume;
    } cases[] = {
        {"a single leaf", 0, 8.0},
        {"union of overlapping boxes in two models", OP_UNION, 15.0},
        {"subtraction", OP_SUBTRACT, 7.0},
        {"intersection", OP_INTERSECT, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        union tree *tp = c.op ? node(c.op, tess_leaf("a"), tess_leaf("b")) : tess_leaf("a");
        model *m = nmg_mm();
        ASSERT_EQ(nmg_boolean(tp, m, &rt_vlfree, &kTol), 0);
        ASSERT_EQ(tp->tr_op, OP_TESS);
        ASSERT_NE(tp->tr_d.td_r, nullptr);
        EXPECT_EQ(tp->tr_d.td_r->m_p, m);
        EXPECT_NEAR(region_volume(tp->tr_d.td_r), c.volume, 1e-6);
        // The tree goes first because freeing it kills the region inside m; after nmg_km that
        // region would no longer exist.
        db_free_tree(tp);
        nmg_km(m);
    }
}

TEST_F(TessDb, NmgBooleanOfNothingAnswersOne) {
    union tree *tp = node(OP_INTERSECT, tess_leaf("a"), tess_leaf("far"));
    // Taken before the evaluation, which consumes the leaf's region.
    model *left = model_of(tp->tr_b.tb_left);
    model *m = nmg_mm();
    LogCapture log;
    EXPECT_EQ(nmg_boolean(tp, m, &rt_vlfree, &kTol), 1);
    // rfind with position 0 can match only at the start of the text, so this tests that the log
    // begins with the message.
    EXPECT_EQ(log.text().rfind("nmg_boolean(): result of nmg_booltree_evaluate() is NULL\n", 0), 0u);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&m->r_hd));
    db_free_tree(tp);
    nmg_km(m);
    // The left leaf's model took in the right one's and is its owner's to kill.
    ASSERT_EQ(left->magic, NMG_MODEL_MAGIC);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&left->r_hd));
    nmg_km(left);
}

// Calls the combiner directly, without the evaluator around it. An empty result is -1 and leaves
// tp as OP_INTERSECT, so freeing tp still frees both leaves, whose region pointers have been
// cleared.
TEST_F(TessDb, BooleanThatLeavesNothingConsumesBothRegionsAndKeepsTheModel) {
    union tree *tl = tess_leaf("a"), *tr = tess_leaf("far");
    union tree *tp = node(OP_INTERSECT, tl, tr);
    model *ml = model_of(tl);
    const int64_t before = live_blocks();
    EXPECT_EQ(rt_nmg_do_bool(tp, tl, tr, OP_INTERSECT, &rt_vlfree, &kTol, nullptr), -1);
    EXPECT_EQ(tl->tr_d.td_r, nullptr);
    EXPECT_EQ(tr->tr_d.td_r, nullptr);
    EXPECT_EQ(tp->tr_op, OP_INTERSECT);
    ASSERT_EQ(ml->magic, NMG_MODEL_MAGIC);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&ml->r_hd));
    EXPECT_LT(live_blocks(), before);  // both regions and the right model are gone
    db_free_tree(tp);
    nmg_km(ml);
}

TEST_F(TessDb, EvaluationLogsPairsOnlyWhenAskedTo) {
    for (int verbose : {0, 1}) {
        SCOPED_TRACE(verbose);
        // Setting this global to 1 turns the logging of operand pairs on; with 0 the line " {a} u
        // {b}" must not appear.
        nmg_bool_eval_silent = verbose;
        union tree *tp = node(OP_UNION, tess_leaf("a"), tess_leaf("b"));
        model *ma = model_of(tp->tr_b.tb_left);
        LogCapture log;
        ASSERT_EQ(nmg_booltree_evaluate(tp, &rt_vlfree, &kTol), tp);
        EXPECT_EQ(log.text().find(" {a} u {b}\n") != std::string::npos, verbose == 1);
        EXPECT_STREQ(tp->tr_d.td_name, "(a u b)");
        // The result lives in a's leaf model, which stays with its owner.
        EXPECT_EQ(model_of(tp), ma);
        db_free_tree(tp);
        nmg_km(ma);
    }
    // The flag is shared by the whole program, so it is put back to 0 for the tests that follow.
    nmg_bool_eval_silent = 0;
}

// The expected volumes: holed is 8 less the 1 by 1 by 2 piece of bar inside a, so 6; both is 8 + 1
// = 9. In emptied the inner intersection is empty and the union keeps bar, volume 4, so an empty
// part is no failure. In apart nothing is left at all, which gives -1.
TEST_F(TessDb, CombinationTessellatesIntoOneRegion) {
    db_.region("holed", "- {l a} {l bar}");
    db_.region("apart", "n {l a} {l far}");
    db_.comb("both", "u {l a} {l far}");
    db_.region("emptied", "u {n {l a} {l far}} {l bar}");
    struct Case {
        const char *name;
        int ret;
        double volume;
        const char *log;
    } cases[] = {
        {"holed", 0, 6.0, nullptr},
        {"both", 0, 9.0, nullptr},
        {"apart", -1, 0.0, "nmg_boolean(): result of nmg_booltree_evaluate() is NULL\n"},
        {"emptied", 0, 4.0, nullptr},
    };
    // The second pass checks that the leaves' own models are all given back, whether merged into
    // the result or left empty by a boolean; the first fills the one-time caches.
    for (int pass = 0; pass < 2; pass++) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            // Counted before the solid is read and the model made, so the check at the end of the
            // case covers the solid, the model and all that the tessellation allocated.
            const int64_t before = live_blocks();
            directory *dp = db_lookup(db_.dbip(), c.name, 0);
            ASSERT_NE(dp, nullptr);
            rt_db_internal ip;
            RT_DB_INTERNAL_INIT(&ip);
            ASSERT_GE(rt_db_get_internal(&ip, dp, db_.dbip(), nullptr), 0);
            model *m = nmg_mm();
            nmgregion *r = nullptr;
            std::string logged;
            {
                // The capture ends with this block; the text is copied out so that the failure
                // branch can search it later.
                LogCapture log;
                EXPECT_EQ(OBJ[ID_COMBINATION].ft_tessellate(&r, m, &ip, &kTtol, &kTol), c.ret);
                logged = log.text();
            }
            if (c.ret == 0) {
                ASSERT_NE(r, nullptr);
                EXPECT_EQ(r->m_p, m);
                EXPECT_NEAR(region_volume(r), c.volume, 1e-6);
                // Closed: the triangle mesh of the region encloses the same volume.
                rt_bot_internal *bot = nmg_mdl_to_bot(m, &rt_vlfree, &kTol);
                ASSERT_NE(bot, nullptr);
                EXPECT_NEAR(zg_trimesh_volume(bot->faces, bot->num_faces,
                                              reinterpret_cast<const point_t *>(bot->vertices),
                                              bot->num_vertices),
                            c.volume, 1e-6);
                // The first call releases what the mesh holds and the second the record itself, so
                // the order matters.
                rt_bot_internal_free(bot);
                zu_free(bot, "bot");
            } else {
                // On failure the caller's region pointer must still be null, so it can be used to
                // tell whether there is a result.
                EXPECT_EQ(r, nullptr);
                EXPECT_NE(logged.find(c.log), std::string::npos);
            }
            nmg_km(m);
            rt_db_free_internal(&ip);
            if (pass == 1) EXPECT_EQ(live_blocks(), before);
        }
    }
}

TEST_F(TessDb, CombinationWithoutItsDatabaseIsRefused) {
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    // The new combination has neither a source name nor a database, so the first check to refuse
    // it is the one for the name.
    rt_comb_make(&OBJ[ID_COMBINATION], &ip, 0.0);
    auto *comb = static_cast<rt_comb_internal *>(ip.idb_ptr);
    model *m = nmg_mm();
    nmgregion *r = nullptr;
    {
        LogCapture log;
        EXPECT_EQ(rt_comb_tess(&r, m, &ip, &kTtol, &kTol), -1);
        EXPECT_NE(log.text().find("comb object name not defined"), std::string::npos);
    }
    // With a name in place the call gets as far as the check for the database. The name is a heap
    // copy because it is released with the combination.
    comb->src_objname = zu_strdupm("holed", "src_objname");
    {
        LogCapture log;
        EXPECT_EQ(rt_comb_tess(&r, m, &ip, &kTtol, &kTol), -1);
        EXPECT_EQ(log.text(), "rt_comb_tess(): no database\n");
    }
    // A null place for the region is refused as well, and after all three refusals r is untouched.
    EXPECT_EQ(rt_comb_tess(nullptr, m, &ip, &kTtol, &kTol), -1);
    EXPECT_EQ(r, nullptr);
    nmg_km(m);
    rt_db_free_internal(&ip);
}

TEST(VlistFreeList, ThreadsTakeAndReturnChunksAtOnce) {
    // Each thread draws into a chain of its own and hands the chunks back, over and over; with a
    // shared unguarded free list the rings would tangle.
    std::vector<std::thread> threads;
    // Sized in full before any thread starts, so each thread writes its own element and the vector
    // is never reallocated under them.
    std::vector<size_t> counts(8, 0);
    for (int t = 0; t < 8; t++) {
        // The thread number is captured by value, since the loop changes t while earlier threads
        // are still running.
        threads.emplace_back([t, &counts] {
            for (int round = 0; round < 200; round++) {
                zu_list chain;
                ZU_LIST_INIT(&chain);
                for (int k = 0; k < 100; k++) {
                    const point_t p = {(double)t, (double)round, (double)k};
                    zv_vlist_append(&rt_vlfree, &chain, p, ZV_VLIST_LINE_DRAW);
                }
                // Counted before the chunks are handed back, because the pop loop below empties
                // the chain.
                counts[t] += (size_t)zv_vlist_cmd_cnt(&chain);
                while (zu_list *chunk = zu_list_pop(&chain)) zu_list_insert(&rt_vlfree, chunk);
            }
            // Called on the thread itself, because the free list it empties belongs to the calling
            // thread.
            rt_vlist_cleanup();
        });
    }
    // Joining first makes the counts final and visible here. Each thread draws 200 rounds of 100
    // points, 20000 in all; a tangled chain would give another number.
    for (std::thread &th : threads) th.join();
    for (size_t c : counts) EXPECT_EQ(c, 200u * 100u);
}

TEST_F(TessDb, TnurbLeavesGoIntoTheWalksModel) {
    model *m = nmg_mm();
    // The state holds the address of the model pointer. With it set, the leaf is built in m,
    // whereas the tessellating callback makes a model for each leaf.
    state_.ts_m = &m;
    db_full_path path;
    db_full_path_init(&path);
    ASSERT_EQ(db_string_to_path(&path, db_.dbip(), "a"), 0);
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    // The path has a single name, so its first entry is the object.
    ASSERT_GE(rt_db_get_internal(&ip, path.fp_names[0], db_.dbip(), nullptr), 0);
    union tree *tp = nmg_booltree_leaf_tnurb(&state_, &path, &ip, nullptr);
    ASSERT_NE(tp, nullptr);
    EXPECT_EQ(tp->tr_op, OP_TESS);
    EXPECT_STREQ(tp->tr_d.td_name, "a");
    EXPECT_EQ(tp->tr_d.td_r->m_p, m);
    // A box has six faces, and the exact form keeps one surface for each of them.
    EXPECT_EQ(survey_region(tp->tr_d.td_r).faces(), 6u);
    db_free_tree(tp);
    rt_db_free_internal(&ip);

    // A row without the exact form fails like a refused conversion.
    RT_DB_INTERNAL_INIT(&ip);
    ip.idb_major_type = 1;
    ip.idb_type = ID_CONSTRAINT;
    ip.idb_functab = &OBJ[ID_CONSTRAINT];
    LogCapture log;
    EXPECT_EQ(nmg_booltree_leaf_tnurb(&state_, &path, &ip, nullptr), nullptr);
    EXPECT_EQ(log.text(), "nmg_booltree_leaf_tnurb(a): CSG to t-NURB conversation failure\n");
    db_free_full_path(&path);
    // The first leaf's region was killed by db_free_tree, and the refused conversion must not have
    // left a region behind, so the model is empty again.
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&m->r_hd));
    nmg_km(m);
}
