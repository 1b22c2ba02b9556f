// Member lists, the two tree builders and the combination and region writers.

#include "dbwrite_fixture.h"

#include <string>

#include <tracer/comb.h>
#include <tracer/functab.h>
#include <tracer/tree.h>
#include <zu/malloc.h>
#include <zn/vmath.h>
#include <zu/vls.h>

namespace {

// Builds member lists in head_, hands them to the combination and region writers and compares the
// stored tree and region fields. add() fills the list, mk_comb() empties it on success, and
// tree_text() turns the stored tree into infix text, so precedence shows as brackets. The last two
// arguments of mk_comb() choose appending and the builder: 1 for duvo, 0 for pure. TearDown()
// releases members that a test leaves behind.
class CombWriterTest : public WriterTest {
  protected:
    // The head must be a valid empty list before the first add() and also for a test that adds
    // nothing, because TearDown() walks it.
    void SetUp() override {
        WriterTest::SetUp();
        ZU_LIST_INIT(&head_);
    }
    void TearDown() override {
        // Members left by refused calls and death tests are released here, while the base fixture
        // is still up.
        mk_freemembers(&head_);
        WriterTest::TearDown();
    }

    // The stored combination and its tree in infix form.
    const rt_comb_internal *comb(const char *name) {
        // The kind check does not stop the test, so callers that read fields check the pointer
        // first or rely on an earlier check.
        EXPECT_EQ(read(name), ID_COMBINATION) << name;
        return record<rt_comb_internal>();
    }
    std::string tree_text(const char *name) {
        const rt_comb_internal *c = comb(name);
        // A combination without a tree gives an empty text, the same as a missing record.
        if (!c || !c->tree) return "";
        char *s = rt_pr_tree_str(c->tree);
        // The text is copied before the allocated string is released, so results of several calls
        // can be kept side by side.
        std::string out = s;
        zu_free(s, "tree text");
        return out;
    }
    void add(const char *name, int op, const mat_t mat = nullptr) {
        ASSERT_NE(mk_addmember(name, &head_, mat, op), nullptr) << name;
    }
    // This sequence tells the builders apart: it has a union in the middle with other operators on
    // both sides.
    void add_abcde() {
        add("a", 'u');
        add("b", '-');
        add("c", 'u');
        add("d", '+');
        add("e", '-');
    }

    struct zu_list head_;
};

// With duvo, a union starts a new group and the other operators bind tighter, so c, d and e are
// joined before the union. The pure builder goes strictly from left to right, so d and e apply to
// everything before them.
TEST_F(CombWriterTest, PrecedenceOfTheTwoBuilders) {
    add_abcde();
    ASSERT_EQ(mk_comb(wdbp_, "duvo", &head_, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 1), 0);
    // A successful write consumes the members, which lets the same head be filled again at once.
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&head_));
    add_abcde();
    ASSERT_EQ(mk_comb(wdbp_, "pure", &head_, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0), 0);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&head_));

    const std::string duvo = tree_text("duvo");
    const std::string pure = tree_text("pure");
    EXPECT_EQ(duvo, "(a - b) u ((c + d) - e)");
    EXPECT_EQ(pure, "(((a - b) u c) + d) - e");
}

// A refused member must return null and leave the one valid member in place. The code in the first
// message is the character in hexadecimal: 'x' is 78.
TEST_F(CombWriterTest, RefusedMembersLeaveTheListAlone) {
    add("a", 'u');
    struct Case {
        const char *name;
        const char *member;
        zu_list *list;
        int op;
        const char *message;
    } cases[] = {
        {"bad operator", "x", &head_, 'x', "mk_addmember() op=x78 is bad\n"},
        {"empty name", "", &head_, 'u', "mk_addmember() cannot make a member with an empty name\n"},
        {"null name", nullptr, &head_, 'u',
         "mk_addmember() cannot make a member with an empty name\n"},
        {"null list", "a", nullptr, 'u', ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(mk_addmember(c.member, c.list, nullptr, c.op), nullptr);
        EXPECT_EQ(log.text(), c.message);
        EXPECT_EQ(zu_list_len(&head_), 1);
    }
    // The one-member calls pass the refusal on as -2 and store nothing.
    EXPECT_EQ(mk_comb1(wdbp_, "c1", "", 0), -2);
    EXPECT_EQ(mk_region1(wdbp_, "r1", nullptr, nullptr, nullptr, nullptr), -2);
    EXPECT_FALSE(exists("c1"));
    EXPECT_FALSE(exists("r1"));
}

// An absent matrix and an identity matrix must both end as a null pointer in the leaf. Only the
// member with the shift of 5 along x keeps its matrix.
TEST_F(CombWriterTest, OnlyMatricesOtherThanTheIdentityAreStored) {
    mat_t ident, moved;
    MAT_IDN(ident);
    MAT_IDN(moved);
    moved[3] = 5;
    add("a", 'u');
    add("b", 'u', ident);
    add("c", 'u', moved);
    ASSERT_EQ(mk_comb(wdbp_, "m", &head_, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0), 0);
    const rt_comb_internal *c = comb("m");
    ASSERT_NE(c, nullptr);
    union tree *tp = c->tree;
    ASSERT_EQ(tp->tr_op, OP_UNION);
    // The tree leans left as ((a u b) u c), so c is the right child of the root and a and b sit
    // below the left one.
    ASSERT_EQ(tp->tr_b.tb_right->tr_op, OP_DB_LEAF);
    ASSERT_NE(tp->tr_b.tb_right->tr_l.tl_mat, nullptr);
    EXPECT_DOUBLE_EQ(tp->tr_b.tb_right->tr_l.tl_mat[3], 5);
    union tree *ab = tp->tr_b.tb_left;
    EXPECT_EQ(ab->tr_b.tb_left->tr_l.tl_mat, nullptr);
    EXPECT_EQ(ab->tr_b.tb_right->tr_l.tl_mat, nullptr);
}

// Kind 0 makes a plain combination and the other kinds make a region. P and V also set the fastgen
// value to 1 and 2. An unknown letter is logged and still gives a normal region.
TEST_F(CombWriterTest, RegionKindsAndRegionData) {
    const unsigned char rgb[3] = {10, 20, 30};
    struct Case {
        const char *name;
        int kind;
        char region;
        char fastgen;
        const char *message;
    } cases[] = {
        {"comb", 0, 0, 0, ""},
        {"one", 1, 1, 0, ""},
        {"R", 'R', 1, 0, ""},
        {"P", 'P', 1, 1, ""},
        {"V", 'V', 1, 2, ""},
        {"Q", 'Q', 1, 0, "mk_comb(Q) unknown region_kind=81 (Q), assuming normal non-FASTGEN\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        add("a", 'u');
        LogCapture log;
        // The inherit argument is 0x101 on purpose: it must read back as 1.
        ASSERT_EQ(mk_comb(wdbp_, c.name, &head_, c.kind, "plastic", nullptr, rgb, 1000, 2, 3, 50,
                          0x101, 0, 0),
                  0);
        EXPECT_EQ(log.text(), c.message);
        const rt_comb_internal *rec = comb(c.name);
        ASSERT_NE(rec, nullptr);
        // Both sides are reduced to true or false, since the stored flag need not be exactly 1.
        EXPECT_EQ(rec->region_flag != 0, c.region != 0);
        EXPECT_EQ(rec->is_fastgen, c.fastgen);
    }
    // The loop ended with another record loaded, so this one is read again.
    const rt_comb_internal *r = comb("one");
    EXPECT_EQ(r->region_id, 1000);
    EXPECT_EQ(r->aircode, 2);
    EXPECT_EQ(r->DUVOmater, 3);
    EXPECT_EQ(r->los, 50);
    EXPECT_EQ(r->inherit, 1);
    EXPECT_TRUE(r->rgb_set);
    EXPECT_EQ(r->rgb[2], 30);
    EXPECT_STREQ(zu_vls_cstr(&r->shader), "plastic");
}

// Pairs written as key=value are turned into one braced list of keys and values. Arguments that
// already start with a brace are stored as they are.
TEST_F(CombWriterTest, ShaderArgumentsInListForm) {
    ASSERT_EQ(mk_region1(wdbp_, "kv", "a", "plastic", "sh=4 sp=0.5", nullptr), 0);
    ASSERT_EQ(mk_region1(wdbp_, "braced", "a", "plastic", "{sh 4}", nullptr), 0);
    const rt_comb_internal *kv = comb("kv");
    ASSERT_NE(kv, nullptr);
    EXPECT_STREQ(zu_vls_cstr(&kv->shader), "plastic {sh 4 sp 0.5}");
    const rt_comb_internal *braced = comb("braced");
    ASSERT_NE(braced, nullptr);
    EXPECT_STREQ(zu_vls_cstr(&braced->shader), "plastic {sh 4}");
}

// An empty member list is valid and gives a combination whose tree is null. The one-member calls
// differ in the region flag: mk_comb1 with 0 leaves it clear and mk_region1 sets it.
TEST_F(CombWriterTest, EmptyListAndOneMemberCalls) {
    ASSERT_EQ(mk_comb(wdbp_, "empty", &head_, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0),
              0);
    const rt_comb_internal *e = comb("empty");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->tree, nullptr);

    ASSERT_EQ(mk_comb1(wdbp_, "c1", "a", 0), 0);
    EXPECT_EQ(tree_text("c1"), "a");
    EXPECT_FALSE(comb("c1")->region_flag);
    const unsigned char rgb[3] = {1, 2, 3};
    ASSERT_EQ(mk_region1(wdbp_, "r1", "a", nullptr, nullptr, rgb), 0);
    EXPECT_TRUE(comb("r1")->region_flag);
    EXPECT_EQ(comb("r1")->rgb[0], 1);
}

// The second call asks for shader glass, number 7 and no region, yet the stored plastic, 42 and
// region flag must win. Just the tree grows. Both builders give the same text here because the new
// member is a union.
TEST_F(CombWriterTest, AppendingKeepsTheStoredRegionData) {
    const unsigned char rgb[3] = {7, 8, 9};
    for (int duvo = 0; duvo < 2; duvo++) {
        SCOPED_TRACE(duvo);
        add("a", 'u');
        add("b", '-');
        // This call does not append, so in the second round it replaces the record left by the
        // first.
        ASSERT_EQ(mk_comb(wdbp_, "r", &head_, 1, "plastic", nullptr, rgb, 42, 0, 0, 0, 0, 0, 0), 0);
        add("d", 'u');
        ASSERT_EQ(mk_comb(wdbp_, "r", &head_, 0, "glass", nullptr, nullptr, 7, 0, 0, 0, 0, 1, duvo),
                  0);
        EXPECT_EQ(tree_text("r"), "(a - b) u d");
        const rt_comb_internal *r = comb("r");
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(r->region_flag);
        EXPECT_EQ(r->region_id, 42);
        EXPECT_STREQ(zu_vls_cstr(&r->shader), "plastic");
        EXPECT_EQ(r->rgb[1], 8);
    }
    // Appending to a name not yet stored makes a fresh combination.
    add("z", 'u');
    ASSERT_EQ(mk_comb(wdbp_, "fresh", &head_, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 1, 0),
              0);
    EXPECT_EQ(tree_text("fresh"), "z");
}

TEST_F(CombWriterTest, DuvoFlattensAStoredTreeAfterPushingUnionsUp) {
    // a - (b u c) cannot be held as a member list; pushed down it is (a - b) - c.
    struct zu_vls msg;
    zu_vls_init(&msg);
    // The text is in prefix list form: the operator comes first, then its two operands, with l
    // marking a leaf.
    union tree *stored = db_tree_parse(&msg, "- {l a} {u {l b} {l c}}");
    zu_vls_free(&msg);
    ASSERT_NE(stored, nullptr);
    auto *rec = static_cast<rt_comb_internal *>(
        zu_calloc(1, sizeof(rt_comb_internal), "rt_comb_internal"));
    // The strings in the record must be initialised before use, as they are released one by one at
    // the end.
    rt_comb_internal_init(rec);
    rec->tree = stored;
    add("d", '+');
    ASSERT_EQ(mk_tree_duvo(rec, &head_), 0);
    char *s = rt_pr_tree_str(rec->tree);
    // Taking b and c away together equals taking them away in turn, so the flat chain means the
    // same. The new member then joins the last group.
    EXPECT_STREQ(s, "((a - b) - c) + d");
    zu_free(s, "tree text");
    mk_freemembers(&head_);
    // The record never went to a writer, so the test still owns the tree, the strings and the
    // record itself.
    db_free_tree(rec->tree);
    rec->tree = nullptr;
    zu_vls_free(&rec->shader);
    zu_vls_free(&rec->material);
    zu_free(rec, "rt_comb_internal");
}

TEST_F(CombWriterTest, ListWithAForeignElementIsFatal) {
    add("a", 'u');
    struct zu_list stranger;
    // The element has a foreign magic number, which is what the list walk checks before it treats
    // an element as a member.
    stranger.magic = 0x12345678;
    zu_list_insert(&head_, &stranger);
    EXPECT_DEATH(mk_freemembers(&head_), "wmember");
    // The death happened in a child process, so the list here still holds the stack element. It
    // must come out before TearDown() walks the list.
    zu_list_dequeue(&stranger);
}

TEST_F(CombWriterTest, UnknownOperatorInAMemberIsFatalForThePureBuilder) {
    add("a", 'u');
    add("b", 'u');
    // mk_addmember() refuses such an operator, so it is put into a finished member instead.
    reinterpret_cast<wmember *>(head_.back)->wm_op = 'x';
    EXPECT_DEATH(mk_comb(wdbp_, "c", &head_, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0),
                 "mk_tree_pure\\(\\) bad wm_op");
    // The duvo builder takes it for a union.
    LogCapture log;
    // The list is still complete, because the failed call ran in the child process of the death
    // test.
    ASSERT_EQ(mk_comb(wdbp_, "c", &head_, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 1), 0);
    EXPECT_TRUE(log.has("mk_tree_duvo() unrecognized relation x (assuming UNION)\n"));
    EXPECT_EQ(tree_text("c"), "a u b");
}

// Appending reads the stored object first, and a sphere is not a combination record.
TEST_F(CombWriterTest, AppendingToAPrimitiveIsFatal) {
    const point_t c = {0, 0, 0};
    ASSERT_EQ(mk_sph(wdbp_, "ball", c, 1), 0);
    add("a", 'u');
    EXPECT_DEATH(mk_comb(wdbp_, "ball", &head_, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 1, 0),
                 "rt_comb_internal");
}

}  // namespace

namespace {

// A converted scene of a few hundred thousand shapes is one member list: both builders make a
// tree as deep as the list is long, and writing it and reading it back must not overflow the
// stack.
TEST_F(CombWriterTest, SceneOfAQuarterMillionMembers) {
    constexpr int kMembers = 262144;
    for (const int duvo : {0, 1}) {
        SCOPED_TRACE(duvo ? "duvo" : "pure");
        // Each name is unique, so finding the last one below shows that the far end of the list
        // was stored as well.
        for (int i = 0; i < kMembers; i++) add(("shape" + std::to_string(i) + ".r").c_str(), 'u');
        const char *name = duvo ? "all.duvo" : "all.pure";
        ASSERT_EQ(mk_comb(wdbp_, name, &head_, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, duvo), 0);
        const rt_comb_internal *c = comb(name);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(db_tree_nleaves(c->tree), static_cast<size_t>(kMembers));
        EXPECT_NE(db_find_named_leaf(c->tree, "shape262143.r"), nullptr);
    }
}

}  // namespace
