// Adding members to combinations and copying objects between two contexts' databases.

#include <geocmd/defines.h>
#include <geocmd/obj_util.h>
#include <tracer/db5.h>
#include <tracer/mem.h>

#include "drawing_fixture.h"

namespace {

// Exercises two groups of calls on real databases: adding members to combinations, and copying an
// object from one context's database to another's. The combination tests call _ged_combadd2 or its
// one-member helper, then read the stored tree back with leaves_of as a flat list of Leaf values
// to compare. The copy tests keep a context for each side, since a refusal may be reported on
// either. Result text is compared whole, so tests that make several calls on one context must mind
// what an earlier call left there.
struct Leaf {
    std::string name;
    int op;
    // Lets EXPECT_EQ compare whole vectors, so names, operators and order are tested at once.
    bool operator==(const Leaf &o) const { return name == o.name && op == o.op; }
};

// Gives a failed comparison readable leaves in its message.
std::ostream &operator<<(std::ostream &os, const Leaf &l) {
    return os << "(" << l.name << " " << l.op << ")";
}

// The combination's leaves in left-to-right order with the operator that joins each.
std::vector<Leaf> leaves_of(struct db_i *dbip, const char *name, bool *region = nullptr) {
    std::vector<Leaf> out;
    struct directory *dp = db_lookup(dbip, name, 0);
    // An absent object gives an empty list, just as a combination without members does.
    if (!dp) return out;
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) return out;
    // The type is not tested before the cast, so name must be that of a combination.
    auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
    if (region) *region = comb->region_flag != 0;
    const size_t n = db_tree_nleaves(comb->tree);
    // The extra slot keeps the array from being empty when there are no leaves.
    std::vector<struct rt_tree_array> list(n + 1);
    if (comb->tree) {
        struct rt_tree_array *end = db_flatten_tree(list.data(), comb->tree, OP_UNION, 0);
        for (struct rt_tree_array *t = list.data(); t < end; ++t)
            out.push_back({t->node->tr_l.tl_name, t->op});
    }
    // The list points at nodes of this tree. The names have been copied into strings by now, so
    // out outlives it.
    rt_db_free_internal(&intern);
    return out;
}

class CombAddTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char *n : {"p", "q", "r"}) db_.box(n);
        ctx_ = std::make_unique<Context>(db_.dbip());
    }
    struct ged *gedp() const { return ctx_->get(); }

    // Members are destroyed in reverse order, so the context goes before the database it was
    // given. Keep ctx_ after db_.
    CacheFolder cache_;
    TestDb db_;
    std::unique_ptr<Context> ctx_;
};

TEST_F(CombAddTest, NewRegionReportsItsAttributes) {
    const char *members[] = {"p", "q"};
    // After the members come the region flag, the relation, the region id, the air code, an
    // optional matrix and the validate flag.
    ASSERT_EQ(_ged_combadd2(gedp(), "reg", 2, members, 1, 'u', 5, 0, nullptr, 1), GED_OK);
    EXPECT_EQ(ctx_->result(), "Creating region with attrs: region_id=5, los=100, material_id=1\n");
    bool region = false;
    EXPECT_EQ(leaves_of(db_.dbip(), "reg", &region),
              (std::vector<Leaf>{{"p", OP_UNION}, {"q", OP_UNION}}));
    EXPECT_TRUE(region);
    struct directory *dp = db_.lookup("reg");
    ASSERT_NE(dp, nullptr);
    // The region mark must be in the directory entry as well as in the combination itself.
    EXPECT_TRUE(dp->d_flags & RT_DIR_REGION);
    EXPECT_EQ(db_.lookup("p")->d_nref, 1);

    // Emptied so that the comparison below sees the second call's text alone.
    zu_vls_trunc(gedp()->ged_result, 0);
    ASSERT_EQ(_ged_combadd2(gedp(), "air", 1, members, 1, 'u', 6, 2, nullptr, 1), GED_OK);
    // A nonzero air code is listed; the first region had 0 and its line leaves air out.
    EXPECT_EQ(ctx_->result(),
              "Creating region with attrs: region_id=6, air=2, los=100, material_id=1\n");
}

TEST_F(CombAddTest, RelationLetters) {
    const char *one[] = {"q"};
    const char *first[] = {"p"};
    ASSERT_EQ(_ged_combadd2(gedp(), "c", 1, first, 0, 'u', 0, 0, nullptr, 0), GED_OK);
    // From here on "c" exists and each call appends to it. The same member may be added
    // repeatedly, so q ends up in the list three times.
    ASSERT_EQ(_ged_combadd2(gedp(), "c", 1, one, 0, '-', 0, 0, nullptr, 0), GED_OK);
    ASSERT_EQ(_ged_combadd2(gedp(), "c", 1, one, 0, '+', 0, 0, nullptr, 0), GED_OK);
    EXPECT_EQ(ctx_->result(), "");
    // An unknown letter is no failure: the member goes in as a union and the result carries a
    // warning.
    ASSERT_EQ(_ged_combadd2(gedp(), "c", 1, one, 0, 'x', 0, 0, nullptr, 0), GED_OK);
    EXPECT_EQ(ctx_->result(), "unrecognized relation (assume UNION)\n");
    EXPECT_EQ(leaves_of(db_.dbip(), "c"),
              (std::vector<Leaf>{
                  {"p", OP_UNION}, {"q", OP_SUBTRACT}, {"q", OP_INTERSECT}, {"q", OP_UNION}}));
}

TEST_F(CombAddTest, ValidateSkipsMissingMembers) {
    const char *members[] = {"p", "ghost"};
    LogCapture log;
    // A missing member does not fail the call. It is left out and named in the result, and the
    // others are still added.
    ASSERT_EQ(_ged_combadd2(gedp(), "c", 2, members, 0, 'u', 0, 0, nullptr, 1), GED_OK);
    EXPECT_EQ(ctx_->result(), "skip member ghost\n");
    EXPECT_EQ(leaves_of(db_.dbip(), "c"), (std::vector<Leaf>{{"p", OP_UNION}}));

    // Without validation a missing member is added as it is
    zu_vls_trunc(gedp()->ged_result, 0);
    ASSERT_EQ(_ged_combadd2(gedp(), "d", 2, members, 0, 'u', 0, 0, nullptr, 0), GED_OK);
    EXPECT_EQ(leaves_of(db_.dbip(), "d").size(), 2u);
}

TEST_F(CombAddTest, MatrixIsCopiedIntoEachMember) {
    mat_t m;
    memcpy(m, zn_mat_identity, sizeof(mat_t));
    // Element 3 is the x translation, so this matrix moves the member by 4.
    m[3] = 4.0;
    const char *members[] = {"p"};
    ASSERT_EQ(_ged_combadd2(gedp(), "c", 1, members, 0, 'u', 0, 0, m, 0), GED_OK);
    // Changing the caller's matrix after the call shows that the leaf has its own copy: it must
    // still hold 4 below.
    m[3] = 0.0;
    struct rt_db_internal intern;
    ASSERT_GE(rt_db_get_internal(&intern, db_.lookup("c"), db_.dbip(), nullptr), 0);
    auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
    // With one member the root of the tree is the leaf itself, which makes tr_l the right part of
    // the union to read.
    ASSERT_EQ(comb->tree->tr_op, OP_DB_LEAF);
    ASSERT_NE(comb->tree->tr_l.tl_mat, nullptr);
    EXPECT_EQ(comb->tree->tr_l.tl_mat[3], 4.0);
    rt_db_free_internal(&intern);
}

TEST_F(CombAddTest, NonUnionTreeIsNormalisedFirst) {
    // (p u q) + r: the old leaves stay ahead of the new one
    db_.comb_tree("c", node(OP_INTERSECT, node(OP_UNION, leaf("p"), leaf("q")), leaf("r")));
    const char *members[] = {"p"};
    ASSERT_EQ(_ged_combadd2(gedp(), "c", 1, members, 0, 'u', 0, 0, nullptr, 0), GED_OK);
    const auto got = leaves_of(db_.dbip(), "c");
    // Intersection is spread over the union: (p u q) + r becomes p + r u q + r, which is four
    // leaves, and the added p makes five.
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got.back(), (Leaf{"p", OP_UNION}));
    EXPECT_EQ(got[0], (Leaf{"p", OP_UNION}));
    EXPECT_EQ(got[1], (Leaf{"r", OP_INTERSECT}));
}

// Having no members fails without a message, while the other two refusals name the combination
// they concern.
TEST_F(CombAddTest, Refusals) {
    db_.comb("plain", {{"p"}});
    struct Case {
        const char *name;
        const char *comb;
        int region;
        int count;
        const char *result;
    } cases[] = {
        {"no_members", "new", 0, 0, ""},
        {"not_a_comb", "p", 0, 1, "p exists, but is not a combination\n"},
        {"not_a_region", "plain", 1, 1, "plain: not a region\n"},
    };
    const char *members[] = {"q"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zu_vls_trunc(gedp()->ged_result, 0);
        EXPECT_EQ(_ged_combadd2(gedp(), c.comb, c.count, members, c.region, 'u', 0, 0, nullptr, 1),
                  GED_ERROR);
        EXPECT_EQ(ctx_->result(), c.result);
    }
    // No refusal may leave a trace: "new" was not created and "plain" still has its single member.
    EXPECT_EQ(db_.lookup("new"), nullptr);
    EXPECT_EQ(leaves_of(db_.dbip(), "plain").size(), 1u);
}

// The helper returns the combination's directory entry, or null where the addition is refused,
// here because "p" is a box.
TEST_F(CombAddTest, OneMemberHelper) {
    struct directory *cdp = _ged_combadd(gedp(), db_.lookup("p"), "grp", 0, 'u', 0, 0);
    ASSERT_NE(cdp, nullptr);
    EXPECT_EQ(cdp, db_.lookup("grp"));
    EXPECT_EQ(_ged_combadd(gedp(), db_.lookup("q"), "p", 0, 'u', 0, 0), nullptr);
}

using CombAddDeathTest = CombAddTest;

TEST_F(CombAddDeathTest, FormWithoutCombinationMagicIsFatal) {
    // The box is flagged as a combination in the directory only, so its stored form fails the
    // magic check and the process exits with 12. The statement runs in a child process, so the
    // altered flag does not reach this one.
    EXPECT_EXIT(
        {
            db_.lookup("p")->d_flags = RT_DIR_COMB;
            const char *members[] = {"q"};
            _ged_combadd2(gedp(), "p", 1, members, 0, 'u', 0, 0, nullptr, 0);
        },
        testing::ExitedWithCode(12), "rt_comb_internal");
}

TEST_F(CombAddDeathTest, TreeListCountMismatchIsFatal) {
    union tree *tp = node(OP_UNION, leaf("p"), leaf("q"));
    struct rt_tree_array list[3];
    // The tree has two leaves but the caller claims three. The count must match exactly, even
    // though the list has room for three.
    EXPECT_EXIT(_ged_flatten_tree_list(list, tp, 3), testing::ExitedWithCode(12),
                "actual_count == node_count");
    // The fatal call ran in a child process, so tp is still whole here and can be flattened with
    // the right count.
    struct rt_tree_array *end = _ged_flatten_tree_list(list, tp, 2);
    ASSERT_EQ(end - list, 2);
    // After flattening, the leaves are released one by one through the list, and tp itself is not
    // freed.
    db_free_tree(list[0].node);
    db_free_tree(list[1].node);
}

// ---- Copying objects ----------------------------------------------------------------------

class DbCopyTest : public ::testing::Test {
  protected:
    // The boxes have different sizes, so replacing "taken" with another object must change its
    // stored bytes.
    void SetUp() override {
        src_.box("obj", 0.0, 3.0);
        src_.box("other", 0.0, 5.0);
        dst_.box("taken", 0.0, 7.0);
        from_ = std::make_unique<Context>(src_.dbip());
        to_ = std::make_unique<Context>(dst_.dbip());
    }
    // Returns a copy of the object's stored form, for comparing it before and after a call. An
    // object that is missing or cannot be read gives an empty vector.
    std::vector<unsigned char> bytes(struct db_i *dbip, const char *name) {
        struct directory *dp = db_lookup(dbip, name, 0);
        if (!dp) return {};
        struct zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
        if (db_get_external(&ext, dp, dbip) != 0) return {};
        std::vector<unsigned char> out(ext.ext_buf, ext.ext_buf + ext.ext_nbytes);
        zu_free_external(&ext);
        return out;
    }

    TestDb src_{"src.g"};
    TestDb dst_{"dst.g"};
    std::unique_ptr<Context> from_, to_;
};

TEST_F(DbCopyTest, CopiesUnderTheNewName) {
    ASSERT_EQ(ged_dbcopy(from_->get(), to_->get(), "obj", "copy", 0), GED_OK);
    struct directory *dp = db_lookup(dst_.dbip(), "copy", 0);
    ASSERT_NE(dp, nullptr);
    struct rt_db_internal intern;
    ASSERT_EQ(rt_db_get_internal(&intern, dp, dst_.dbip(), nullptr), ID_ARB8);
    rt_db_free_internal(&intern);
    EXPECT_EQ(bytes(dst_.dbip(), "copy").size(), bytes(src_.dbip(), "obj").size());
}

TEST_F(DbCopyTest, ExistingNameNeedsForce) {
    const auto before = bytes(dst_.dbip(), "taken");
    EXPECT_EQ(ged_dbcopy(from_->get(), to_->get(), "obj", "taken", 0), GED_ERROR);
    // The refusal over a taken name is reported on the source context, though the clash is in the
    // destination.
    EXPECT_EQ(from_->result(), "taken already exists.");
    EXPECT_EQ(bytes(dst_.dbip(), "taken"), before);

    // The last argument is the force flag; with 1 the existing object is replaced.
    ASSERT_EQ(ged_dbcopy(from_->get(), to_->get(), "other", "taken", 1), GED_OK);
    EXPECT_NE(bytes(dst_.dbip(), "taken"), before);
}

TEST_F(DbCopyTest, Refusals) {
    LogCapture log;
    EXPECT_EQ(ged_dbcopy(from_->get(), to_->get(), "nosuch", "x", 0), GED_ERROR);
    EXPECT_EQ(from_->result(), "Unable to find nosuch in the database.");

    EXPECT_EQ(ged_dbcopy(nullptr, to_->get(), "obj", "x", 0), GED_ERROR);
    EXPECT_EQ(ged_dbcopy(from_->get(), nullptr, "obj", "x", 0), GED_ERROR);
    // Where a context is null the reason goes to the log instead of a result string.
    EXPECT_TRUE(log.has("A database is not open!\n"));

    // The destination's database is detached from its context for one call. dst_ still has it, and
    // the pointer must be put back before the next case.
    struct db_i *keep = to_->get()->dbip;
    to_->get()->dbip = nullptr;
    EXPECT_EQ(ged_dbcopy(from_->get(), to_->get(), "obj", "x", 0), GED_ERROR);
    EXPECT_EQ(to_->result(), "A database is not open!");
    to_->get()->dbip = keep;

    // The flag is set on the database itself and cleared again afterwards, so the refusal is
    // confined to this call.
    keep->dbi_read_only = 1;
    EXPECT_EQ(ged_dbcopy(from_->get(), to_->get(), "obj", "x", 0), GED_ERROR);
    EXPECT_EQ(to_->result(), "Sorry, this database is READ-ONLY.");
    keep->dbi_read_only = 0;
    // None of the refused copies may have created the object.
    EXPECT_EQ(db_lookup(dst_.dbip(), "x", 0), nullptr);
}

TEST_F(DbCopyTest, GlobalObjectCarriesTheSettings) {
    ASSERT_EQ(mk_id_units(src_.wdbp(), "Source title", "in"), 0);
    // Gives the range 7 to 9 the colour 1, 2, 3, which must arrive in the destination's own table.
    db_mater_add(src_.dbip(), 7, 9, 1, 2, 3, 0);
    ASSERT_EQ(mk_write_color_table(src_.wdbp()), 0);

    ASSERT_EQ(ged_dbcopy(from_->get(), to_->get(), "_GLOBAL", "_GLOBAL", 1), GED_OK);
    // The settings are read from the open destination, so the copy has to update them in memory as
    // well as write the object.
    struct db_i *d = dst_.dbip();
    EXPECT_STREQ(d->dbi_title, "Source title");
    // The unit is the inch: 25.4 millimetres to one local unit, with the inverse factor kept
    // beside it.
    EXPECT_DOUBLE_EQ(d->dbi_local2base, 25.4);
    EXPECT_DOUBLE_EQ(d->dbi_base2local, 1.0 / 25.4);
    const struct mater *m = db_mater_head(d);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->low, 7);
    EXPECT_EQ(m->high, 9);
    EXPECT_EQ(m->b, 3);
}

}  // namespace
