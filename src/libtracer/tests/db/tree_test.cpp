// Boolean trees: operator characters, leaf counts, flattening, the list text form, the printers,
// searching, editing, copying, measuring and pushing unions to the top.

#include <gtest/gtest.h>
#include <string.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/raytrace.h>
#include <tracer/tree.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/vls.h>

#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"

namespace {

// A tree parsed from its list form; freed at the end of the test.
class Tree {
  public:
    // The messages are copied into msg_ before the string buffer is freed, so messages() stays
    // valid as long as the Tree does. A failed parse leaves tp_ null, and tests see that through
    // get().
    explicit Tree(const char *text) {
        struct zu_vls msg = ZU_VLS_EMPTY;
        tp_ = db_tree_parse(&msg, text);
        msg_ = zu_vls_cstr(&msg);
        zu_vls_free(&msg);
    }
    // Also runs with a null tp_, after a failed parse or once a test has removed the whole tree.
    ~Tree() { db_free_tree(tp_); }
    // Two Tree objects holding one root would both free it, so copying is ruled out.
    Tree(const Tree &) = delete;
    Tree &operator=(const Tree &) = delete;
    union tree *get() const {
        return tp_;
    }
    // Gives editing calls the address of the root pointer, so they can replace the root or set it
    // to null. The destructor then frees whatever root is left.
    union tree **ref() {
        return &tp_;
    }
    const std::string &messages() const { return msg_; }

  private:
    union tree *tp_ = nullptr;
    std::string msg_;
};

// Lists a tree as text so that tests can compare whole trees as strings. A null tree gives an
// empty string, which the removal test relies on.
std::string list_of(const union tree *tp) {
    struct zu_vls v = ZU_VLS_EMPTY;
    db_tree_list(&v, tp);
    std::string s = zu_vls_cstr(&v);
    zu_vls_free(&v);
    return s;
}

// Builds a leaf by hand. The name is duplicated because the tree owns and frees it, and the zeroed
// memory leaves the matrix null, which stands for the identity.
union tree *leaf(const char *name) {
    union tree *tp = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
    tp->magic = RT_TREE_MAGIC;
    tp->tr_op = OP_DB_LEAF;
    tp->tr_l.tl_name = zu_strdupm(name, "tl_name");
    return tp;
}

// The new node takes over both operands: freeing it frees them too, so a caller keeps no separate
// claim on l and r. Building by hand also gives trees the parser refuses, such as an exclusive or.
union tree *node(int op, union tree *l, union tree *r) {
    union tree *tp = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
    tp->magic = RT_TREE_MAGIC;
    tp->tr_op = op;
    tp->tr_b.tb_left = l;
    tp->tr_b.tb_right = r;
    return tp;
}

// Signs outside ASCII are given as UTF-8 bytes. The union sign E2 88 AA and the integral sign E2
// 88 AB differ only in the third byte, so a match on the first two bytes would wrongly accept the
// integral sign.
TEST(TreeOperators, StringsMapToOperatorCharacters) {
    struct Case {
        const char *name;
        const char *text;
        // Zero means that no operator was found, which is also the answer for empty, blank and
        // null text.
        int op;
    } cases[] = {
        {"blanks then plus", "  +", '+'},
        {"letter x", "x", '+'},
        {"letter n", "n", '+'},
        {"backslash", "\\", '-'},
        {"letter u", "u", 'u'},
        {"union sign", "\xE2\x88\xAA", 'u'},
        {"n-ary union", "\xE2\x8B\x83", 'u'},
        {"multiplication sign", "\xC3\x97", '+'},
        {"intersection sign", "\xE2\x88\xA9", '+'},
        {"minus sign", "\xE2\x88\x92", '-'},
        {"em dash", "\xE2\x80\x94", '-'},
        {"full-width hyphen", "\xEF\xBC\x8D", '-'},
        {"integral sign", "\xE2\x88\xAB", 0},
        {"letters", "abc", 0},
        {"empty", "", 0},
        {"all blank", "   ", 0},
        {"null", nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(db_str2op(c.text), c.op);
    }
}

// The count is the sum over both operands, or over the one operand of a unary node. For "- {u {l
// a} {l b}} {l c}" that is 2 + 1 = 3, and an N node adds nothing.
TEST(TreeLeaves, CountsLeavesOfEveryKind) {
    struct Case {
        const char *name;
        const char *text;
        size_t leaves;
    } cases[] = {
        {"one member", "l a", 1},
        {"empty node counts none", "u {l a} {N}", 1},
        {"unary counts its operand", "! {l a}", 1},
        {"subtraction of a union", "- {u {l a} {l b}} {l c}", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tree t(c.text);
        ASSERT_NE(t.get(), nullptr);
        EXPECT_EQ(db_tree_nleaves(t.get()), c.leaves);
    }
    // A null tree is a valid argument here, unlike a node with an unknown operator.
    EXPECT_EQ(db_tree_nleaves(nullptr), 0u);
}

TEST(TreeLeavesDeathTest, UnknownKindIsFatal) {
    union tree *tp = leaf("a");
    tp->tr_op = 0;
    // The fatal exit happens in a child process, so this process goes on with its own tree
    // unchanged.
    EXPECT_EXIT(db_tree_nleaves(tp), testing::ExitedWithCode(12), "db_tree_nleaves");
    // The operator is put back so that db_free_tree recognises the node as a leaf and frees its
    // name.
    tp->tr_op = OP_DB_LEAF;
    db_free_tree(tp);
}

TEST(TreeFlatten, LeftSideInheritsTheGivenOperator) {
    Tree t("- {u {l A} {l B}} {l C}");
    // The array must have room for each leaf before the call, hence the count taken first.
    std::vector<rt_tree_array> arr(db_tree_nleaves(t.get()));
    // The operator passed in goes down the left side: A receives the given union, B the operator
    // of the inner node and C the subtraction at the root. The return value points just past the
    // last element filled.
    rt_tree_array *end = db_flatten_tree(arr.data(), t.get(), OP_UNION, 0);
    ASSERT_EQ(end, arr.data() + 3);
    const char *names[] = {"A", "B", "C"};
    const int ops[] = {OP_UNION, OP_UNION, OP_SUBTRACT};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(arr[i].node->tr_l.tl_name, names[i]);
        EXPECT_EQ(arr[i].op, ops[i]);
    }
}

TEST(TreeFlatten, FreeFlagHandsTheLeavesToTheArray) {
    union tree *tp = node(OP_INTERSECT, leaf("A"), node(OP_SUBTRACT, leaf("B"), leaf("C")));
    rt_tree_array arr[3];
    // With the last argument set, the operator nodes are freed during the walk and the leaves now
    // belong to arr. The root tp must not be used or freed afterwards.
    db_flatten_tree(arr, tp, OP_UNION, 1);
    EXPECT_EQ(arr[1].op, OP_INTERSECT);
    EXPECT_EQ(arr[2].op, OP_SUBTRACT);
    for (rt_tree_array &a : arr) db_free_tree(a.node);  // only the leaves remain to free
}

TEST(TreeFlattenDeathTest, ExclusiveOrIsFatal) {
    Tree t("l a");
    // Made by hand because db_tree_parse does not read '^'.
    union tree *tp = node(OP_XOR, leaf("a"), leaf("b"));
    rt_tree_array arr[2];
    EXPECT_EXIT(db_flatten_tree(arr, tp, OP_UNION, 0), testing::ExitedWithCode(12),
                "db_flatten_tree");
    // The call under test ended only the child process, so the tree is still whole here and has to
    // be freed.
    db_free_tree(tp);
}

/* List text form -------------------------------------------------------------------------- */

TEST(TreeList, WritesNodesAsNestedLists) {
    Tree single("l a");
    EXPECT_EQ(list_of(single.get()), "l a");
    struct zu_vls v = ZU_VLS_EMPTY;
    // The return value for a single leaf is 1, while the call below without an output string
    // returns 0.
    EXPECT_EQ(db_tree_list(&v, single.get()), 1);
    zu_vls_free(&v);

    // A name holding a blank is put in braces, so that it reads back as one list element and not
    // as two.
    union tree *spaced = node(OP_UNION, leaf("my part"), leaf("b"));
    EXPECT_EQ(list_of(spaced), "u {l {my part}} {l b}");
    db_free_tree(spaced);

    // An exclusive or can be written but not parsed, so it is tested here and not among the round
    // trips.
    union tree *x = node(OP_XOR, leaf("a"), leaf("b"));
    EXPECT_EQ(list_of(x), "^ {l a} {l b}");
    db_free_tree(x);

    EXPECT_EQ(db_tree_list(nullptr, single.get()), 0);
}

// The comparison is on the text itself, so each case is written just as db_tree_list would write
// it: single blanks, and braces round a name only when it needs them. G and X take one operand
// like '!', and N stands alone.
TEST(TreeList, RoundTripsStructureAndNames) {
    const char *cases[] = {
        "l a",
        "- {u {l a} {l b}} {l c}",
        "n {l a} {! {l b}}",
        "u {G {l a}} {X {N}}",
        "u {l {my part}} {- {l {x y}} {l z}}",
    };
    for (const char *text : cases) {
        SCOPED_TRACE(text);
        Tree t(text);
        // On failure the parser's own message is added to the test output.
        ASSERT_NE(t.get(), nullptr) << t.messages();
        EXPECT_EQ(list_of(t.get()), text);
    }
}

TEST(TreeList, MatricesRoundTripAndIdentityIsDropped) {
    // The sixteen numbers are in row order, so the translation sits in elements 3, 7 and 11.
    Tree moved("l c {1 0 0 5 0 1 0 6 0 0 1 7 0 0 0 1}");
    ASSERT_NE(moved.get(), nullptr);
    ASSERT_NE(moved.get()->tr_l.tl_mat, nullptr);
    EXPECT_EQ(moved.get()->tr_l.tl_mat[3], 5.0);
    EXPECT_EQ(moved.get()->tr_l.tl_mat[11], 7.0);
    // The output has two blanks between rows where the input had one, so a matrix is read with
    // either spacing but always compared in this form.
    EXPECT_EQ(list_of(moved.get()), "l c {1 0 0 5  0 1 0 6  0 0 1 7  0 0 0 1}");

    // An identity matrix is not stored: the leaf gets a null pointer, and no message is given
    // since nothing is wrong with the input.
    Tree ident("l a {1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1}");
    ASSERT_NE(ident.get(), nullptr);
    EXPECT_EQ(ident.get()->tr_l.tl_mat, nullptr);
    EXPECT_EQ(ident.messages(), "");
}

// A bad matrix is only a warning. The leaf is still returned, with a null matrix meaning the
// identity, so a caller that cares has to look at the messages. In the skewed case the first two
// rows are 1 1 0 and 0 1 0; their dot product is 1 where perpendicular axes need 0.
TEST(TreeList, MatrixProblemsWarnAndKeepTheLeaf) {
    struct Case {
        const char *name;
        const char *text;
        const char *message;
    } cases[] = {
        {"too few numbers", "l a {1 2 3}",
         "db_tree_parse: unable to parse matrix '1 2 3' using identity\n"},
        {"skewed axes", "l a {1 1 0 0 0 1 0 0 0 0 1 0 0 0 0 1}",
         "db_tree_parse: matrix '1 1 0 0 0 1 0 0 0 0 1 0 0 0 0 1', does not preserve axis "
         "perpendicularity, "
         "using identity\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture quiet;
        Tree t(c.text);
        ASSERT_NE(t.get(), nullptr);
        EXPECT_EQ(t.get()->tr_l.tl_mat, nullptr);
        EXPECT_EQ(t.messages(), c.message);
    }
}

// An error at any depth makes the whole result null, and the message is the one from the innermost
// failure: with "{q c}" as an operand only the operator 'q' is reported. A node may have at most
// three elements, the operator and two operands, so a union of three members has to be nested.
TEST(TreeList, ParseErrorsGiveNullAndAMessage) {
    struct Case {
        const char *name;
        const char *text;
        const char *message;
    } cases[] = {
        {"union with one operand", "u {l a}",
         "db_tree_parse: binary operator u has insufficient operands in u {l a}\n"},
        {"exclusive or is not read", "^ {l a} {l b}",
         "db_tree_parse: unable to interpret operator '^'\n"},
        {"leaf without a name", "l", "db_tree_parse: leaf has no member name in l\n"},
        {"long operator", "ab {l a}", "db_tree_parse() operator is not single character: ab\n"},
        {"four elements", "u {l a} {l b} {l c}",
         "db_tree_parse: tree node does not have 1, 2 or 3 elements: u {l a} {l b} {l c}\n"},
        {"unary without operand", "!",
         "db_tree_parse: unary operator ! has insufficient operands in !\n"},
        {"bad right operand", "- {u {l a} {l b}} {q c}",
         "db_tree_parse: unable to interpret operator 'q'\n"},
        {"bad left operand", "- {q c} {l a}", "db_tree_parse: unable to interpret operator 'q'\n"},
        {"uneven braces", "u {l a} {l b", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tree t(c.text);
        EXPECT_EQ(t.get(), nullptr);
        // With uneven braces the tree is null but the message is empty, so callers must test the
        // pointer and not the message to detect failure.
        EXPECT_EQ(t.messages(), c.message);
    }
}

TEST(TreeList, EmptyNodeReadsBack) {
    // N is the one operator accepted as a single element with no operand and no name.
    Tree t("N");
    ASSERT_NE(t.get(), nullptr);
    EXPECT_EQ(t.get()->tr_op, OP_NOP);
}

/* Printers -------------------------------------------------------------------------------- */

TEST(TreePrint, InfixStrings) {
    struct Case {
        const char *name;
        const char *text;
        // Expected text of rt_pr_tree_str, which puts parentheses round operator nodes used as
        // operands but not round leaves or the whole expression.
        const char *str;
        // Expected text of rt_pr_tree_vls, which puts parentheses round each operand, leaves
        // included, and blanks round an expression. A tree that is just one leaf gets neither.
        const char *vls;
    } cases[] = {
        {"union under subtraction", "- {u {l a} {l b}} {l c}", "(a u b) - c",
         " ( (a) u (b) ) - (c) "},
        {"intersection on the right", "u {l a} {n {l b} {l c}}", "a u (b + c)",
         " (a) u ( (b) + (c) ) "},
        {"single member", "l a", "a", "a"},
        {"not", "! {l a}", "Unknown:tr_op", " !(a) "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tree t(c.text);
        char *s = rt_pr_tree_str(t.get());
        EXPECT_STREQ(s, c.str);
        // The caller owns the returned string and has to free it.
        zu_free(s, "test");
        struct zu_vls v = ZU_VLS_EMPTY;
        rt_pr_tree_vls(&v, t.get());
        EXPECT_STREQ(zu_vls_cstr(&v), c.vls);
        zu_vls_free(&v);
    }
    // A null tree also gives an allocated string, freed in the same way as any other.
    char *s = rt_pr_tree_str(nullptr);
    EXPECT_STREQ(s, "NULL_ptr");
    zu_free(s, "test");
}

TEST(TreePrint, NodeDumpIndentsByLevel) {
    Tree t("- {u {l a} {l b}} {l c {1 0 0 5 0 1 0 0 0 0 1 0 0 0 0 1}}");
    LogCapture log;
    // Starting at level 0, a node is indented by 2 * level + 1 blanks: one for the root, three for
    // its operands and five for the leaves under the union.
    rt_pr_tree(t.get(), 0);
    const std::string &out = log.text();
    EXPECT_NE(out.find(" MINUS\n"), std::string::npos);
    EXPECT_NE(out.find("   UNION\n"), std::string::npos);
    EXPECT_NE(out.find("     DB_LEAF a\n"), std::string::npos);
    EXPECT_NE(out.find("   DB_LEAF c (matrix)\n"), std::string::npos);
}

TEST(TreeDescribe, IndentsMembersAndAnnotatesMatrices) {
    struct Case {
        const char *name;
        const char *text;
        // Factor from millimetres to local units, applied to the printed translation: at 0.1 a
        // shift of 10, 20, 30 mm is shown as 1, 2, 3.
        double mm2local;
        // A line starts with the operator that joins it to its neighbours, and later operands are
        // indented to line up below the first one.
        const char *out;
    } cases[] = {
        {"union", "u {l A} {l B}", 1.0, "u A\n  B\n"},
        {"identity matrix prints the scale", nullptr, 1.0, "a scale 1\n"},
        {"translation in local units", "l a {1 0 0 10 0 1 0 20 0 0 1 30 0 0 0 1}", 0.1,
         "a [1, 2, 3] scale 1\n"},
        {"rotation", "l a {0 -1 0 0 1 0 0 0 0 0 1 0 0 0 0 1}", 1.0, "a az=270, el=0,  scale 1\n"},
        {"nested", "- {u {l a} {l b}} {l c}", 1.0, "- u a\n    b\n  c\n"},
        {"not", "! {l a}", 1.0, "! a\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        union tree *tp;
        // The parser drops identity matrices, so the case that needs one stored has a null text
        // and is built by hand below.
        if (c.text) {
            Tree parsed(c.text);
            // The parsed tree is freed at the end of this block, so a copy is kept. Both branches
            // then leave tp as a tree this loop owns and frees.
            tp = db_dup_subtree(parsed.get());
        } else {
            tp = leaf("a");
            // The leaf must own its matrix because db_free_tree releases it, so the shared
            // constant is duplicated.
            tp->tr_l.tl_mat = zn_mat_dup(zn_mat_identity);
        }
        struct zu_vls v = ZU_VLS_EMPTY;
        db_tree_describe(&v, tp, 0, 0, c.mm2local);
        EXPECT_STREQ(zu_vls_cstr(&v), c.out);
        zu_vls_free(&v);
        db_free_tree(tp);
    }
    struct zu_vls v = ZU_VLS_EMPTY;
    // A null tree is described as "-empty-" and is not an error.
    db_tree_describe(&v, nullptr, 0, 0, 1.0);
    EXPECT_STREQ(zu_vls_cstr(&v), "-empty-\n");
    zu_vls_free(&v);
}

/* Searching and editing ------------------------------------------------------------------- */

TEST(TreeSearch, FindsLeavesAndTheirParents) {
    Tree t("- {u {l a} {l b}} {l c}");
    union tree *b = db_find_named_leaf(t.get(), "b");
    ASSERT_NE(b, nullptr);
    // The search returns the node inside the tree and not a copy: b is the right operand of the
    // union that forms the root's left side.
    EXPECT_EQ(b, t.get()->tr_b.tb_left->tr_b.tb_right);
    EXPECT_EQ(db_find_named_leaf(t.get(), "zz"), nullptr);

    // Receives which operand of the parent holds the leaf, 1 for the left and 2 for the right.
    int side = 0;
    EXPECT_EQ(db_find_named_leafs_parent(&side, t.get(), "c"), t.get());
    EXPECT_EQ(side, 2);
    EXPECT_EQ(db_find_named_leafs_parent(&side, t.get(), "a"), t.get()->tr_b.tb_left);
    EXPECT_EQ(side, 1);
    Tree single("l a");
    // A tree that is just the leaf has no parent node, so the answer is null although the name is
    // present.
    EXPECT_EQ(db_find_named_leafs_parent(&side, single.get(), "a"), nullptr);
}

// When a leaf goes, its parent is replaced by the other operand. In the first case the left union
// shrinks to b, the right union vanishes because both its operands are removed, and the root then
// shrinks to b as well.
TEST(TreeEdit, RemovesEveryNamedLeaf) {
    struct Case {
        const char *name;
        const char *text;
        const char *leaf;
        // When set, the call reports whether the name is there but leaves the tree as it was.
        int nflag;
        // Zero when the name was found, -2 when it does not occur in the tree.
        int result;
        const char *after;
    } cases[] = {
        {"three times under unions", "u {u {l a} {l b}} {u {l a} {l a}}", "a", 0, 0, "l b"},
        {"no-change flag", "u {u {l a} {l b}} {u {l a} {l a}}", "a", 1, 0,
         "u {u {l a} {l b}} {u {l a} {l a}}"},
        {"absent name", "u {l a} {l b}", "zz", 0, -2, "u {l a} {l b}"},
        {"subtracted member", "- {u {l a} {l b}} {l c}", "c", 0, 0, "u {l a} {l b}"},
        {"the whole tree", "l a", "a", 0, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tree t(c.text);
        // The root pointer is passed by address because the root itself may be replaced, or become
        // null when the single leaf is removed.
        EXPECT_EQ(db_tree_rm_dbleaf(t.ref(), c.leaf, c.nflag), c.result);
        EXPECT_EQ(list_of(t.get()), c.after);
    }
    union tree *empty = nullptr;
    // An empty tree gives -1, distinct from the -2 that db_tree_rm_dbleaf gives for a name that is
    // absent.
    EXPECT_EQ(db_tree_del_dbleaf(&empty, "a", nullptr, 0), -1);
}

TEST(TreeEditDeathTest, DeletingANonLeafOperandIsFatal) {
    Tree t("u {n {l a} {l b}} {l c}");
    // Only a leaf operand can be deleted this way, and here the left operand is an intersection.
    // The expected text is a regular expression, so its parentheses are escaped.
    EXPECT_EXIT(db_tree_del_lhs(t.get()), testing::ExitedWithCode(12),
                "db_tree_del_lhs\\(\\) lhs is not a leaf node");
    Tree single("l a");
    // The argument has to be an operator node; a lone leaf has no right operand to delete.
    EXPECT_EXIT(db_tree_del_rhs(single.get()), testing::ExitedWithCode(12),
                "db_tree_del_rhs\\(\\) called with leaf node as parameter");
}

TEST(TreeEdit, MultipliesLeafMatrices) {
    mat_t shift;
    MAT_IDN(shift);
    shift[3] = 10.0;
    Tree t("u {l a} {l b {1 0 0 0 0 1 0 5 0 0 1 0 0 0 0 1}}");
    // Leaf a has no matrix and so gets one equal to shift, while leaf b has the shift combined
    // with its own. Both matrices are translations, so x = 10 and y = 5 come out the same
    // whichever is multiplied first.
    db_tree_mul_dbleaf(t.get(), shift);
    const fastf_t *ma = t.get()->tr_b.tb_left->tr_l.tl_mat;
    const fastf_t *mb = t.get()->tr_b.tb_right->tr_l.tl_mat;
    ASSERT_NE(ma, nullptr);
    // The leaf must hold its own copy, since the tree frees its matrices and shift is a local
    // array.
    EXPECT_NE(ma, shift);
    EXPECT_EQ(ma[3], 10.0);
    ASSERT_NE(mb, nullptr);
    EXPECT_EQ(mb[3], 10.0);
    EXPECT_EQ(mb[7], 5.0);
}

TEST(TreeEdit, VisitsLeavesLeftToRight) {
    Tree t("- {u {l a} {l b}} {n {l c} {l d}}");
    std::vector<std::string> seen;
    // The database and combination may be null here because the callback ignores them. The lambda
    // captures nothing, so the vector reaches it through the first of the four user pointers.
    db_tree_funcleaf(
        nullptr, nullptr, t.get(),
        [](struct db_i *, struct rt_comb_internal *, union tree *tp, void *out, void *, void *,
           void *) { static_cast<std::vector<std::string> *>(out)->push_back(tp->tr_l.tl_name); },
        &seen, nullptr, nullptr, nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c", "d"}));
}

// Stored trees hold complement nodes; searching, matrix multiplication and the leaf visit pass
// through them to their operand instead of ending the process.
TEST(TreeEdit, PassesThroughComplementNodes) {
    Tree t("- {l a} {! {l b}}");
    // A complement node keeps its single operand on the left.
    EXPECT_EQ(db_find_named_leaf(t.get(), "b"), t.get()->tr_b.tb_right->tr_b.tb_left);
    mat_t shift;
    MAT_IDN(shift);
    shift[3] = 10.0;
    db_tree_mul_dbleaf(t.get(), shift);
    const fastf_t *mb = t.get()->tr_b.tb_right->tr_b.tb_left->tr_l.tl_mat;
    ASSERT_NE(mb, nullptr);
    // The leaf had no matrix before, so the result is the shift alone.
    EXPECT_EQ(mb[3], 10.0);
    std::vector<std::string> seen;
    db_tree_funcleaf(
        nullptr, nullptr, t.get(),
        [](struct db_i *, struct rt_comb_internal *, union tree *tp, void *out, void *, void *,
           void *) { static_cast<std::vector<std::string> *>(out)->push_back(tp->tr_l.tl_name); },
        &seen, nullptr, nullptr, nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
}

TEST(TreeCopy, DeepCopyOwnsItsNodes) {
    Tree t("- {u {l a} {! {l b}}} {l c {1 0 0 5 0 1 0 0 0 0 1 0 0 0 0 1}}");
    union tree *copy = db_dup_subtree(t.get());
    // Comparing the lists shows equal structure, names and matrices; the pointer checks that
    // follow show that none of that storage is shared.
    EXPECT_EQ(list_of(copy), list_of(t.get()));
    EXPECT_NE(copy->tr_b.tb_right->tr_l.tl_mat, t.get()->tr_b.tb_right->tr_l.tl_mat);
    EXPECT_NE(copy->tr_b.tb_right->tr_l.tl_name, t.get()->tr_b.tb_right->tr_l.tl_name);
    db_ck_tree(copy);
    // The copy is freed here and the original when t goes out of scope, which would free a shared
    // name or matrix twice.
    db_free_tree(copy);
    EXPECT_EQ(db_dup_subtree(nullptr), nullptr);
}

TEST(TreeCheckDeathTest, LeafWithoutNameIsFatal) {
    union tree *tp = leaf("a");
    zu_free(tp->tr_l.tl_name, "tl_name");
    tp->tr_l.tl_name = nullptr;
    // db_ck_tree ends the process on a leaf without a name, in a child process here. The leaf is
    // then freed in this process with its name still null.
    EXPECT_EXIT(db_ck_tree(tp), testing::ExitedWithCode(12),
                "ZU_ASSERT\\(tp->tr_l.tl_name != NULL\\)");
    db_free_tree(tp);
}

// A prepared-solid leaf drops one use of its solid; one without a solid frees only itself.
TEST(TreeFree, PreparedSolidNodesReleaseOneUseOfTheirSolid) {
    // The solid lives on the stack and starts with two uses, so that one remains after the tree is
    // freed and the solid itself is not released.
    soltab st;
    memset(&st, 0, sizeof(st));
    st.l.magic = RT_SOLTAB_MAGIC;
    st.st_uses = 2;
    // leaf() sets a name that a prepared solid does not have. It is freed and cleared first,
    // because the members of the union share storage and setting tu_stp could lose the pointer.
    union tree *tp = leaf("a");
    zu_free(tp->tr_l.tl_name, "tl_name");
    tp->tr_l.tl_name = nullptr;
    tp->tr_op = OP_SOLID;
    tp->tr_a.tu_stp = &st;
    db_ck_tree(tp);
    // A prepared solid counts as a leaf, so it does not stop a tree from being all unions.
    EXPECT_EQ(db_is_tree_all_unions(tp), 1);
    db_free_tree(tp);
    EXPECT_EQ(st.st_uses, 1);

    tp = leaf("b");
    zu_free(tp->tr_l.tl_name, "tl_name");
    tp->tr_l.tl_name = nullptr;
    tp->tr_op = OP_SOLID;
    tp->tr_a.tu_stp = nullptr;
    db_free_tree(tp);
}

/* Measuring ------------------------------------------------------------------------------- */

TEST(TreeMeasure, CountsNodesUnionsAndRegions) {
    struct Case {
        const char *name;
        const char *text;
        // Counts operator nodes, leaves and N nodes alike: two unions over three members make 5.
        int nodes;
        int all_unions;
        // Regions are found by going down through unions only; whatever lies below the unions
        // counts as one. So "u {- {l a} {l b}} {l c}" holds 2, and an N under a union also counts
        // as one.
        int regions;
    } cases[] = {
        {"single member", "l a", 1, 1, 1},
        {"unions only", "u {u {l r1} {l r2}} {l r3}", 5, 1, 3},
        {"subtraction under union", "u {- {l a} {l b}} {l c}", 5, 0, 2},
        {"not", "! {l a}", 2, 0, 1},
        {"empty node", "u {N} {l a}", 3, 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tree t(c.text);
        // The second argument is a running total that the count is added to, so a start of 10
        // makes sure it is not ignored.
        EXPECT_EQ(db_count_tree_nodes(t.get(), 10), 10 + c.nodes);
        EXPECT_EQ(db_is_tree_all_unions(t.get()), c.all_unions);
        EXPECT_EQ(db_count_subtree_regions(t.get()), c.regions);
    }
}

TEST(TreeMeasure, TallyMovesSubtreesAndLeavesEmptyNodes) {
    Tree t("u {u {l r1} {l r2}} {- {l r3} {l x}}");
    union tree *regs[3] = {nullptr, nullptr, nullptr};
    // The last two arguments are the first free index and the size of the array; the result is the
    // next free index.
    EXPECT_EQ(db_tally_subtree_regions(t.get(), regs, 0, 3), 3);
    EXPECT_EQ(list_of(regs[0]), "l r1");
    EXPECT_EQ(list_of(regs[1]), "l r2");
    EXPECT_EQ(list_of(regs[2]), "- {l r3} {l x}");
    // Each subtree was moved out and an N put in its place, so the tree keeps only its unions. The
    // array now owns the regions, and they are freed apart from t.
    EXPECT_EQ(list_of(t.get()), "u {u {N} {N}} {N}");
    for (union tree *r : regs) db_free_tree(r);
}

TEST(TreeMeasureDeathTest, TallyPastTheArrayIsFatal) {
    Tree t("u {l a} {l b}");
    union tree *regs[1] = {nullptr};
    // Two regions do not fit in an array of one, and the call exits instead of writing past the
    // end.
    EXPECT_EXIT(db_tally_subtree_regions(t.get(), regs, 0, 1), testing::ExitedWithCode(12),
                "db_tally_subtree_regions: array overflow");
}

/* Pushing unions up ----------------------------------------------------------------------- */

TEST(TreeNormalise, PushesUnionsAboveOtherOperators) {
    // The rewrites follow set algebra: (a u b) - c becomes (a - c) u (b - c), while a - (b u c)
    // becomes (a - b) - c with no union left. Applied together, (a u b) - (c u d) gives ((a - c) -
    // d) u ((b - c) - d). Subtracting nothing leaves a as it is, and subtracting from nothing
    // leaves nothing.
    struct Case {
        const char *name;
        const char *before;
        const char *after;
    } cases[] = {
        {"subtraction from a union", "- {u {l a} {l b}} {l c}",
         "u {- {l a} {l c}} {- {l b} {l c}}"},
        {"intersection with a union", "n {l a} {u {l b} {l c}}",
         "u {n {l a} {l b}} {n {l a} {l c}}"},
        {"subtraction of a union", "- {l a} {u {l b} {l c}}", "- {- {l a} {l b}} {l c}"},
        {"subtraction of empty nodes", "- {l a} {u {N} {N}}", "l a"},
        {"empty member of a union", "n {u {N} {l b}} {l c}", "n {l b} {l c}"},
        {"subtraction from nothing", "- {N} {u {l b} {l c}}", "N"},
        {"right-leaning unions", "u {l a} {u {l b} {l c}}", "u {u {l a} {l b}} {l c}"},
        {"nested distribution", "- {u {l a} {l b}} {u {l c} {l d}}",
         "u {- {- {l a} {l c}} {l d}} {- {- {l b} {l c}} {l d}}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tree t(c.before);
        // The tree is rewritten in place and the root pointer stays valid. When "- {l a} {u {N}
        // {N}}" reduces to one member, the root node itself turns into that leaf.
        db_non_union_push(t.get());
        EXPECT_EQ(list_of(t.get()), c.after);
        db_ck_tree(t.get());
    }
}

TEST(TreeNormalise, DistributedOperandIsACopy) {
    Tree t("- {u {l a} {l b}} {l c}");
    // Distribution puts c under both new subtractions. Each needs its own node and name, or
    // freeing the tree would release c twice.
    db_non_union_push(t.get());
    const union tree *c1 = t.get()->tr_b.tb_left->tr_b.tb_right;
    const union tree *c2 = t.get()->tr_b.tb_right->tr_b.tb_right;
    EXPECT_NE(c1, c2);
    EXPECT_NE(c1->tr_l.tl_name, c2->tr_l.tl_name);
}

/* Children of a combination --------------------------------------------------------------- */

class CombChildren : public testing::Test {
  protected:
    void SetUp() override {
        dbip_ = db_open_inmem();
        ASSERT_NE(dbip_, nullptr);
        unsigned char minor = 3;  // any primitive kind
        for (const char *name : {"A", "B", "C"}) {
            // The entries have no stored data behind them; the tests only need the names to be
            // found in the directory.
            ASSERT_NE(db_diradd(dbip_, name, RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor), nullptr);
        }
        rt_comb_internal_init(&comb_);
    }
    void TearDown() override {
        // The tree is still null when a test never called set_tree.
        db_free_tree(comb_.tree);
        zu_vls_free(&comb_.shader);
        zu_vls_free(&comb_.material);
        db_close(dbip_);
    }
    // The combination takes over the parsed tree and TearDown frees it. The pointer is simply
    // overwritten, so a test calls this once at most.
    void set_tree(const char *text) {
        struct zu_vls msg = ZU_VLS_EMPTY;
        comb_.tree = db_tree_parse(&msg, text);
        zu_vls_free(&msg);
    }

    struct db_i *dbip_ = nullptr;
    struct rt_comb_internal comb_;
};

TEST_F(CombChildren, EveryLeafTakesTheKindAboveIt) {
    set_tree("u {- {l A} {l B {1 0 0 5 0 1 0 0 0 0 1 0 0 0 0 1}}} {l C}");
    struct directory **children = nullptr;
    int *ops = nullptr;
    matp_t *mats = nullptr;
    ASSERT_EQ(db_comb_children(dbip_, &comb_, &children, &ops, &mats), 3);
    const char *names[] = {"A", "B", "C"};
    // Both operands of the subtraction are marked as subtracted, A included. This differs from
    // db_flatten_tree, where the left side takes the operator from above.
    const int kinds[] = {OP_SUBTRACT, OP_SUBTRACT, OP_UNION};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(names[i]);
        EXPECT_STREQ(children[i]->d_namep, names[i]);
        EXPECT_EQ(ops[i], kinds[i]);
    }
    // A member without a matrix still gets one of its own, so a null in mats marks only the end of
    // the array.
    EXPECT_EQ(mats[0][3], 0.0);
    EXPECT_EQ(mats[1][3], 5.0);
    EXPECT_EQ(children[3], nullptr);
    EXPECT_EQ(mats[3], nullptr);
    // Each matrix is a separate allocation, to be freed before the array that holds them.
    for (int i = 0; i < 3; i++) zu_free(mats[i], "test");
    zu_free(children, "test");
    zu_free(ops, "test");
    zu_free(mats, "test");
}

TEST_F(CombChildren, MissingAndHiddenMembersAreLeftOut) {
    db_lookup(dbip_, "C", 0)->d_flags |= RT_DIR_HIDDEN;
    set_tree("u {u {l A} {l missing}} {u {l C} {l B}}");
    struct directory **children = nullptr;
    // Skipped members leave no gap, so B moves up to index 1 right after A. The operator and
    // matrix outputs may be null when they are not wanted.
    ASSERT_EQ(db_comb_children(dbip_, &comb_, &children, nullptr, nullptr), 2);
    EXPECT_STREQ(children[0]->d_namep, "A");
    EXPECT_STREQ(children[1]->d_namep, "B");
    EXPECT_EQ(children[2], nullptr);
    zu_free(children, "test");
}

TEST_F(CombChildren, EmptyTreeAllocatesNothing) {
    struct directory **children = nullptr;
    // With no tree the count is 0 and children stays null, so the caller has nothing to free.
    EXPECT_EQ(db_comb_children(dbip_, &comb_, &children, nullptr, nullptr), 0);
    EXPECT_EQ(children, nullptr);
}

}  // namespace
