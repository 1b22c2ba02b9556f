// The database mirror: child tables with instances, operators and matrices, per-object
// drawing values, change sets, and the selection-set registry.

#include <algorithm>

#include <geocmd/dbi_state.h>
#include "dbi_state/dbi_state_private.h"
#include <geocmd/draw_cache.h>

#include "drawing_fixture.h"

namespace {

// Builds small databases through db_, wraps them in a Context and reads what a DbiState records
// about them, with objects keyed by the hash of their name. The constructor walks the database as
// it stands, so objects, attributes and flags that a test wants in the first picture are set
// before it runs. Later edits are queued by hand in added_dps, changed_dps or removed_hashes and
// take effect when update() runs. The death tests at the end hand populate_walk_tree damaged data
// and expect the process to exit.
class DbiStateTest : public ::testing::Test {
  protected:
    CacheFolder cache_;
    TestDb db_;
};

// Keeps the order and any repeats of the names, so a comparison with child_lists checks the order
// of the walk too.
std::vector<unsigned long long> hashes(std::initializer_list<const char *> names) {
    std::vector<unsigned long long> out;
    for (const char *n : names) out.push_back(name_hash(n));
    return out;
}

TEST_F(DbiStateTest, RepeatedMemberBecomesAnInstance) {
    // The first x met in the walk keeps its plain name and the next becomes x@1. All three members
    // therefore have distinct hashes, which is why the set holds 3 entries and not 2.
    db_.box("x");
    db_.box("y");
    db_.comb("c", {{"x"}, {"y"}, {"x"}});  // ((x u y) u x)
    Context ctx(db_.dbip());
    DbiState s(ctx.get());

    const unsigned long long c = name_hash("c"), inst = name_hash("x@1");
    EXPECT_EQ(s.child_lists[c], hashes({"x", "y", "x@1"}));
    EXPECT_EQ(s.child_sets[c].size(), 3u);
    EXPECT_EQ(s.instance_bases[inst], name_hash("x"));
    EXPECT_EQ(s.instance_texts[inst], "x@1");
    // No object called x@1 exists in the database, so the lookup has to go through the instance to
    // the entry of x.
    EXPECT_EQ(s.get_hdp(inst), db_.lookup("x"));
    EXPECT_STREQ(s.hashstr(inst), "x@1");
}

TEST_F(DbiStateTest, OperatorsAndMatricesOfMembers) {
    db_.box("a");
    db_.box("b");
    db_.box("c");
    // This is a - (b u c). The right branch is walked first, giving c, b, a; the subtraction of
    // the root lands on c, the first leaf reached there, while b and a are recorded with a union.
    db_.comb_tree("t", node(OP_SUBTRACT, leaf("a"), node(OP_UNION, leaf("b"), leaf("c"))));
    mat_t shift;
    memcpy(shift, zn_mat_identity, sizeof(mat_t));
    // One element off the identity is enough for a to have a matrix of its own, so get_matrix
    // returns 1 for a. Member b is added without a matrix and gives 0.
    shift[3] = 5.0;
    db_.comb("m", {{"a", 'u', shift}, {"b", '+'}});
    Context ctx(db_.dbip());
    DbiState s(ctx.get());

    const unsigned long long t = name_hash("t");
    EXPECT_EQ(s.child_lists[t], hashes({"c", "b", "a"}));
    EXPECT_EQ(s.child_ops[t][name_hash("c")], OP_SUBTRACT);
    EXPECT_EQ(s.child_ops[t][name_hash("b")], OP_UNION);
    EXPECT_EQ(s.child_ops[t][name_hash("a")], OP_UNION);
    EXPECT_EQ(s.bool_op(t, name_hash("c")), '-');

    const unsigned long long m = name_hash("m");
    EXPECT_EQ(s.bool_op(m, name_hash("b")), '+');
    mat_t got;
    ASSERT_EQ(s.get_matrix(got, m, name_hash("a")), 1);
    EXPECT_EQ(got[3], 5.0);
    EXPECT_EQ(s.get_matrix(got, m, name_hash("b")), 0);
}

TEST_F(DbiStateTest, DrawingValuesFromAttributes) {
    // Colors are packed with red in the low byte: 0/0/255 is 255 * 65536 = 16711680 and 0/255/0 is
    // 255 * 256 = 65280. Black would pack to 0, which this table uses for "no entry", so it can't
    // be listed here.
    struct Case {
        const char *name;
        std::vector<std::pair<const char *, const char *>> attrs;
        // An absent entry needs a number of its own, because 0 is the expected value for a region
        // without an id and -1 is its cached form.
        int region_id;     // -2: no entry
        unsigned color;    // 0: no entry
        bool inherit;
    } cases[] = {
        {"rgb_only", {{"rgb", "255/0/0"}}, -2, 255, false},
        {"color_wins", {{"color", "0/0/255"}, {"rgb", "255/0/0"}}, -2, 16711680, false},
        {"region_R", {{"region", "R"}}, 0, 0, false},
        {"region_1_id", {{"region", "1"}, {"region_id", "0x10"}}, 16, 0, false},
        {"id_only", {{"region_id", "7"}}, 7, 0, false},
        {"inherit", {{"inherit", "1"}, {"color", "0/255/0"}}, -2, 65280, true},
        {"region_r", {{"region", "r"}}, -2, 0, false},
    };
    for (const Case &c : cases) {
        // All cases share one database and one state, so the names must differ.
        db_.box(c.name);
        for (auto &[k, v] : c.attrs) db_.attr(c.name, k, v);
    }
    Context ctx(db_.dbip());
    DbiState s(ctx.get());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned long long h = name_hash(c.name);
        if (c.region_id == -2)
            EXPECT_FALSE(s.region_ids.count(h));
        else
            EXPECT_EQ(s.region_ids[h], c.region_id);
        if (!c.color)
            EXPECT_FALSE(s.colors.count(h));
        else
            EXPECT_EQ(s.colors[h], c.color);
        EXPECT_EQ(s.inherit_flags.count(h), c.inherit ? 1u : 0u);
    }

    // A region without an id is region 0 in the mirror, -1 in the cache
    ASSERT_NE(s.dcache, nullptr);
    void *data = nullptr;
    ASSERT_EQ(draw_cache_get(s.dcache, name_hash("region_R"), "rid", &data), sizeof(int));
    int rid = 0;
    // The value is copied out before draw_cache_get_done, because the pointer is good only while
    // the read is open.
    memcpy(&rid, data, sizeof(int));
    draw_cache_get_done(s.dcache);
    EXPECT_EQ(rid, -1);
}

// 1/2/3 packs to 1 + 2 * 256 + 3 * 65536 = 197121. The inner scope ends the first state before the
// second is built, so the second can have the color without loading attributes only from the store
// on disk.
TEST_F(DbiStateTest, SecondRunReadsTheCache) {
    db_.box("b");
    db_.attr("b", "color", "1/2/3");
    Context ctx(db_.dbip());
    {
        LogCapture log;
        DbiState first(ctx.get());
        EXPECT_TRUE(log.has("Had to load avs\n"));
        EXPECT_TRUE(log.has("have color: 197121\n"));
    }
    LogCapture log;
    DbiState second(ctx.get());
    EXPECT_FALSE(log.has("Had to load avs"));
    EXPECT_EQ(second.colors[name_hash("b")], 197121u);
}

TEST_F(DbiStateTest, HiddenObjectsAreNotRecorded) {
    db_.box("shown");
    db_.box("secret");
    // The flag is set on the directory entry before the state is built, so the constructor already
    // meets a hidden object. A direct update_dp call answers 0, meaning no hash was recorded.
    db_.lookup("secret")->d_flags |= RT_DIR_HIDDEN;
    Context ctx(db_.dbip());
    DbiState s(ctx.get());
    EXPECT_TRUE(s.dp_by_hash.count(name_hash("shown")));
    EXPECT_FALSE(s.dp_by_hash.count(name_hash("secret")));
    EXPECT_EQ(s.update_dp(db_.lookup("secret"), 0), 0u);
}

TEST_F(DbiStateTest, MissingMemberIsNamedUntilAdded) {
    db_.comb("c", {{"ghost"}});
    Context ctx(db_.dbip());
    DbiState s(ctx.get());
    const unsigned long long g = name_hash("ghost");
    EXPECT_TRUE(s.child_sets[name_hash("c")].count(g));
    EXPECT_EQ(s.missing_names[g], "ghost");

    db_.box("ghost");
    // update() works from the queued sets, so the new entry is put there by the test. Afterwards
    // the set is empty and a second update() would not handle ghost again.
    s.added_dps.insert(db_.lookup("ghost"));
    LogCapture log;
    EXPECT_EQ(s.update(), 1);
    EXPECT_TRUE(log.has("added: ghost\n"));
    EXPECT_FALSE(s.missing_names.count(g));
    EXPECT_TRUE(s.added_dps.empty());
}

TEST_F(DbiStateTest, RemovedMemberStaysPrintable) {
    db_.box("w");
    db_.comb("c", {{"w"}, {"w"}});
    db_.comb("top", {{"c"}});
    Context ctx(db_.dbip());
    DbiState s(ctx.get());
    const unsigned long long w = name_hash("w"), c = name_hash("c"), inst = name_hash("w@1");

    // Both objects stay in the database; only the mirror is told that they are gone. The name
    // travels along in removed_names, since a hash can't be turned back into text.
    s.removed_hashes.insert(w);
    s.removed_names[w] = "w";

    s.removed_hashes.insert(c);
    s.removed_names[c] = "c";
    EXPECT_EQ(s.update(), 1);
    EXPECT_FALSE(s.dp_by_hash.count(w));
    EXPECT_FALSE(s.child_sets.count(c));
    EXPECT_FALSE(s.child_lists.count(c));
    // top still refers to c, so the name of c moves to missing_names and the path top/c can still
    // be printed.
    EXPECT_EQ(s.missing_names[c], "c");
    EXPECT_STREQ(s.pathstr(s.digest_path("top/c")), "top/c");
    // The instance is held by no combination any more
    EXPECT_FALSE(s.instance_bases.count(inst));
    EXPECT_FALSE(s.instance_texts.count(inst));
    EXPECT_TRUE(s.removed_names.empty());
}

TEST_F(DbiStateTest, ChangedCombinationIsWalkedAgain) {
    db_.box("a");
    db_.box("b");
    db_.comb("c", {{"a"}});
    Context ctx(db_.dbip());
    DbiState s(ctx.get());
    EXPECT_EQ(s.update(), 0);  // nothing recorded yet

    // Rewrite c with b as its only member
    struct zu_list head;
    ZU_LIST_INIT(&head);
    mk_addmember("b", &head, nullptr, 'u');
    // The new tree is stored under the old name, so the list has to be rebuilt: keeping the old
    // entries would leave a beside b.
    ASSERT_EQ(mk_comb(db_.wdbp(), "c", &head, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0),
              0);
    s.changed_dps.insert(db_.lookup("c"));
    LogCapture log;
    EXPECT_EQ(s.update(), 1);
    EXPECT_TRUE(log.has("changed: c\n"));
    EXPECT_EQ(s.child_lists[name_hash("c")], hashes({"b"}));
    EXPECT_TRUE(s.changed_hashes.empty());
}

TEST_F(DbiStateTest, SelectionSetRegistry) {
    Context ctx(db_.dbip());
    DbiState s(ctx.get());
    // A plain name that is not registered yet creates its set, so each call returns exactly one.
    for (const char *n : {"sel1", "sel2", "other"}) ASSERT_EQ(s.get_selected_states(n).size(), 1u);

    // A pattern only selects among existing sets; none* matches nothing and creates nothing.
    auto matched = s.get_selected_states("sel*");
    EXPECT_EQ(matched.size(), 2u);
    EXPECT_TRUE(s.get_selected_states("none*").empty());

    // Names are compared without regard to case, so NEW, new and nEw reach the same object, and a
    // null name means the default set.
    ZSelectState *created = s.get_selected_states("NEW").front();
    EXPECT_EQ(s.get_selected_states("new").front(), created);
    EXPECT_EQ(s.find_selected_state("nEw"), created);
    EXPECT_EQ(s.find_selected_state(nullptr), s.default_selection);
    EXPECT_EQ(s.get_selected_states("DEFAULT").front(), s.default_selection);

    s.default_selection->selected[1] = {1};
    // Putting back the default set empties it but keeps the object, so default_selection stays a
    // valid pointer. Any other set is dropped from the registry, as "new" is below, and created
    // must not be used after that.
    s.put_selected_state("Default");
    EXPECT_TRUE(s.default_selection->selected.empty());
    EXPECT_EQ(s.find_selected_state("default"), s.default_selection);

    s.put_selected_state("new");
    EXPECT_EQ(s.find_selected_state("NEW"), nullptr);
    EXPECT_EQ(s.list_selection_sets(),
              (std::vector<std::string>{"default", "other", "sel1", "sel2"}));
}

TEST_F(DbiStateTest, ViewStatesSharedUnlessIndependent) {
    Context ctx(db_.dbip());
    DbiState s(ctx.get());
    struct zview *v = ctx.get()->ged_current_view;
    EXPECT_EQ(s.get_view_state(v), s.default_view_state);
    v->gv_independent = 1;
    // The first call for an independent view makes a state of its own; later calls must return
    // that same one.
    ZViewState *own = s.get_view_state(v);
    EXPECT_NE(own, s.default_view_state);
    EXPECT_EQ(s.get_view_state(v), own);
    v->gv_independent = 0;
}

TEST_F(DbiStateTest, InMemoryDatabaseHasNoCache) {
    // The inner scope destroys the state and the Context before db_close, as both still refer to
    // mem. With no file behind the database there is nothing to name a store after, so even the
    // cache folder is not made.
    struct db_i *mem = db_open_inmem();
    ASSERT_NE(mem, nullptr);
    {
        Context ctx(mem);
        DbiState s(ctx.get());
        EXPECT_EQ(s.dcache, nullptr);
    }
    db_close(mem);
    EXPECT_FALSE(zu_file_exists(cache_.dbi().c_str(), nullptr));
}

using DbiStateDeathTest = DbiStateTest;

// GoogleTest runs suites ending in DeathTest ahead of the others. EXPECT_EXIT runs its statement
// in a child process, so the tree survives in the parent, where the operator is put back for
// db_free_tree to walk it.
TEST_F(DbiStateDeathTest, UnknownTreeNodeIsFatal) {
    Context ctx(db_.dbip());
    DbiState s(ctx.get());
    union tree *bad = node(OP_UNION, leaf("a"), leaf("b"));
    bad->tr_b.tb_right->tr_op = OP_NOP;
    EXPECT_EXIT(s.populate_walk_tree(bad, name_hash("p")), testing::ExitedWithCode(12),
                "unrecognized operator 7");
    bad->tr_b.tb_right->tr_op = OP_DB_LEAF;
    db_free_tree(bad);
}

TEST_F(DbiStateDeathTest, BrokenTreeNodeIsFatal) {
    Context ctx(db_.dbip());
    DbiState s(ctx.get());
    union tree *bad = node(OP_UNION, leaf("a"), leaf("b"));
    // Only the left leaf is damaged; the root is intact, so the check has to happen on the way
    // down the tree.
    bad->tr_b.tb_left->magic = 0;
    EXPECT_EXIT(s.populate_walk_tree(bad, name_hash("p")), testing::ExitedWithCode(12),
                "union tree");
    bad->tr_b.tb_left->magic = RT_TREE_MAGIC;
    db_free_tree(bad);
}

TEST_F(DbiStateDeathTest, BrokenDatabaseRecordIsFatal) {
    Context ctx(db_.dbip());
    DbiState s(ctx.get());
    union tree *one = leaf("a");
    // The magic number is cleared inside the statement, so only the child's copy of the database
    // changes. The parent needs no repair before db_ is torn down.
    EXPECT_EXIT(
        {
            db_.dbip()->magic = 0;
            s.populate_walk_tree(one, name_hash("p"));
        },
        testing::ExitedWithCode(12), "struct db_i");
    db_free_tree(one);
}

}  // namespace
