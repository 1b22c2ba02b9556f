// Regions mode and the checks of its meshes: the perturbable-leaf test, the Crofton comparison
// of a mesh with its CSG, the empty BoT, the perturbed in-memory copy of a tree, the argument
// checks, the fall-back to the ordinary conversion, the per-region conversion with its summary,
// and the names of the merge.

#include <gtest/gtest.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/tree.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/str.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "facetize_fixture.h"
#include "facetize_regions.h"
#include "pipeline_fixture.h"

namespace {

using facetize_test::box_bot;
using facetize_test::comb;
using facetize_test::FacetizeTree;
using facetize_test::read_bot;
using facetize_test::TestState;
using geocmd_test::LogCapture;
using geocmd_test::result_of;

// Works like comb but sets the region flag and the region id 1000, which
// RegionComesBackWithItsMesh looks for after the conversion.
int region(rt_wdb *w, const char *name, const std::vector<std::pair<int, std::string>> &members) {
    wmember head;
    ZU_LIST_INIT(&head.l);
    for (const auto &[op, m] : members) mk_addmember(m.c_str(), &head.l, nullptr, op);
    return mk_comb(w, name, &head.l, 1, nullptr, nullptr, nullptr, 1000, 0, 1, 100, 0, 0, 0);
}

// The leaf names of a combination's tree, in tree order.
std::vector<std::string> leaves_of(db_i *dbip, const char *name) {
    std::vector<std::string> names;
    directory *dp = db_lookup(dbip, name, 0);
    // An object that is missing or can't be read gives an empty list, the same as a combination
    // without members.
    if (!dp) return names;
    rt_db_internal in;
    RT_DB_INTERNAL_INIT(&in);
    if (rt_db_get_internal(&in, dp, dbip, nullptr) < 0) return names;
    // Visits the left operand before the right, which gives tree order. It stops at names: a
    // member that is itself a combination is listed but not opened, so two levels need two calls.
    struct Walk {
        static void go(const union tree *t, std::vector<std::string> &out) {
            if (!t) return;
            if (t->tr_op == OP_DB_LEAF) {
                out.push_back(t->tr_l.tl_name);
            } else if (t->tr_op == OP_UNION || t->tr_op == OP_SUBTRACT ||
                       t->tr_op == OP_INTERSECT || t->tr_op == OP_XOR) {
                go(t->tr_b.tb_left, out);
                go(t->tr_b.tb_right, out);
            }
        }
    };
    // The name has to belong to a combination, because the cast doesn't check the type.
    Walk::go(static_cast<rt_comb_internal *>(in.idb_ptr)->tree, names);
    rt_db_free_internal(&in);
    return names;
}

// Two spheres that don't touch, a.s from x = -5 to 5 and b.s from 17 to 23, so the extent of a
// mesh tells which of them went into it. The worker host and temporary directory are set up as
// well, since facetize() runs the complete command.
class Regions : public geocmd_test::GedWithDb {
  protected:
    void SetUp() override {
        GedWithDb::SetUp();
        tree_.install_host();
        std::filesystem::create_directories(tree_.file("tmp"));
        tree_.save("TMPDIR", tree_.file("tmp"));
        w_ = wdb_dbopen(gedp_->dbip, 0);
        const point_t c = {0, 0, 0}, c2 = {20, 0, 0};
        ASSERT_EQ(mk_sph(w_, "a.s", c, 5), 0);
        ASSERT_EQ(mk_sph(w_, "b.s", c2, 3), 0);
    }
    int facetize(std::vector<const char *> words) {
        // Clears the text of an earlier call, so that result_of shows what this call wrote.
        zu_vls_trunc(gedp_->ged_result, 0);
        words.insert(words.begin(), "facetize");
        // Counted after the command name goes in and before the closing null: "-r", "x", "y" gives
        // 4.
        const int argc = static_cast<int>(words.size());
        words.push_back(nullptr);
        return facetize_command(gedp_, argc, words.data());
    }
    FacetizeTree tree_;
    rt_wdb *w_ = nullptr;
};

// A tree qualifies as soon as one leaf at any depth can be perturbed. bots.r holds two BoTs and
// does not qualify, while nested.r does through a.s inside inner. A primitive given directly is
// judged by itself.
TEST_F(Regions, PerturbableLeaves) {
    ASSERT_EQ(box_bot(w_, "box.bot", {0, 0, 0}, {1, 1, 1}), 0);
    ASSERT_EQ(box_bot(w_, "box2.bot", {2, 0, 0}, {3, 1, 1}), 0);
    const vect_t up = {0, 0, 1};
    ASSERT_EQ(mk_half(w_, "h.s", up, 1), 0);
    ASSERT_EQ(region(w_, "bots.r", {{'u', "box.bot"}, {'u', "box2.bot"}}), 0);
    ASSERT_EQ(region(w_, "half.r", {{'u', "h.s"}}), 0);
    ASSERT_EQ(comb(w_, "inner", {{'u', "box.bot"}, {'-', "a.s"}}), 0);
    ASSERT_EQ(region(w_, "nested.r", {{'u', "box2.bot"}, {'u', "inner"}}), 0);
    struct Case {
        const char *name;
        bool want;
    } cases[] = {{"bots.r", false}, {"half.r", true}, {"nested.r", true}, {"a.s", true}};
    for (const Case &c : cases) {
        // The set is filled during the search, so every case needs an empty one; otherwise names
        // seen in an earlier case would be skipped.
        std::set<std::string> visited;
        EXPECT_EQ(has_perturb_leaves(gedp_->dbip, db_lookup(gedp_->dbip, c.name, 0), visited),
                  c.want)
            << c.name;
    }
    // A name already visited is not entered again
    std::set<std::string> visited = {"inner"};
    // With inner skipped, box2.bot is the one leaf left, and the answer changes to false.
    EXPECT_FALSE(has_perturb_leaves(gedp_->dbip, db_lookup(gedp_->dbip, "nested.r", 0), visited));
}

// Goes through the results of crofton_validate where one side is empty: 1 for a match, 0 for a
// mismatch, 3 for a mesh with faces where the CSG has nothing, and -1 where no comparison is made.
TEST_F(Regions, CroftonOfAnEmptyBot) {
    // A sphere minus itself: a valid tree that encloses no volume.
    ASSERT_EQ(comb(w_, "nothing", {{'u', "a.s"}, {'-', "a.s"}}), 0);
    ASSERT_EQ(write_empty_bot(gedp_->dbip, "e.bot", 0), 0);
    ASSERT_EQ(box_bot(w_, "taken.bot", {0, 0, 0}, {1, 1, 1}), 0);
    // Writing over an existing name replaces that object. The lookup of A_taken.bot below checks
    // that the old one was not kept under a new name.
    ASSERT_EQ(write_empty_bot(gedp_->dbip, "taken.bot", 0), 0);
    auto taken = read_bot(gedp_->dbip, "taken.bot");
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->faces, 0u);
    EXPECT_EQ(db_lookup(gedp_->dbip, "A_taken.bot", 0), nullptr);

    // Neither error can be negative, so -1 shows whether the call has set them.
    double sa = -1, vol = -1;
    EXPECT_EQ(crofton_validate(gedp_->dbip, "nothing", gedp_->dbip, "e.bot", &sa, &vol, 0.1, 0.1),
              1);
    EXPECT_EQ(sa, 0);
    EXPECT_EQ(vol, 0);
    // The sphere has surface and volume and the mesh has none, so both errors are 100 percent.
    EXPECT_EQ(crofton_validate(gedp_->dbip, "a.s", gedp_->dbip, "e.bot", &sa, &vol, 0.1, 0.1), 0);
    EXPECT_EQ(sa, 100);
    EXPECT_EQ(vol, 100);
    // A mesh with faces where no ray crosses the CSG
    EXPECT_EQ(crofton_validate(gedp_->dbip, "nothing", gedp_->dbip, "box.bot", &sa, &vol, 0.1, 0.1),
              -1);  // no such BoT
    ASSERT_EQ(box_bot(w_, "box.bot", {0, 0, 0}, {1, 1, 1}), 0);
    EXPECT_EQ(crofton_validate(gedp_->dbip, "nothing", gedp_->dbip, "box.bot", &sa, &vol, 0.1, 0.1),
              3);
    // Not judged: a combination, a missing CSG
    EXPECT_EQ(crofton_validate(gedp_->dbip, "a.s", gedp_->dbip, "nothing", &sa, &vol, 0.1, 0.1),
              -1);
    EXPECT_EQ(crofton_validate(gedp_->dbip, "missing", gedp_->dbip, "e.bot", &sa, &vol, 0.1, 0.1),
              -1);
}

TEST_F(Regions, CroftonOfAMatchingAndAWrongMesh) {
    // A box primitive against its own BoT, and against a BoT twice as long
    const point_t lo = {0, 0, 0}, hi = {10, 10, 10};
    ASSERT_EQ(mk_rpp(w_, "box.s", lo, hi), 0);
    ASSERT_EQ(box_bot(w_, "same.bot", {0, 0, 0}, {10, 10, 10}), 0);
    ASSERT_EQ(box_bot(w_, "long.bot", {0, 0, 0}, {20, 10, 10}), 0);
    double sa = -1, vol = -1;
    EXPECT_EQ(crofton_validate(gedp_->dbip, "box.s", gedp_->dbip, "same.bot", &sa, &vol, 0.1, 0.1),
              1);
    // The comparison samples both shapes with rays, so even an exact mesh need not give zero
    // error.
    EXPECT_LT(sa, 10);
    EXPECT_LT(vol, 10);
    EXPECT_EQ(crofton_validate(gedp_->dbip, "box.s", gedp_->dbip, "long.bot", &sa, &vol, 0.1, 0.1),
              0);
    // The volumes are 1000 and 2000. The difference of 1000 is 50 percent of the larger one;
    // measured against the CSG it would be 100.
    EXPECT_NEAR(vol, 50, 10);
}

// The sphere a.s occurs twice in t, once as base and once below the subtracted inner. Although it
// is a union member of inner, its role there is sub, so the two uses get different variants. The
// user's database holds neither variant: the copy makes them from the source name and factor in
// source_of.
TEST_F(Regions, PerturbedCopyUsesTheVariantOfEachRole) {
    ASSERT_EQ(comb(w_, "inner", {{'u', "a.s"}}), 0);
    ASSERT_EQ(comb(w_, "t", {{'u', "a.s"}, {'-', "inner"}}), 0);
    perturb_plan plan;
    plan.variant_of["/t/a.s#base"] = "a.s__adj_0";
    plan.variant_of["/t/inner/a.s#sub"] = "a.s__adj_sub_0";
    plan.source_of["a.s__adj_0"] = {"a.s", 0.5};
    plan.source_of["a.s__adj_sub_0"] = {"a.s", 1.0};
    db_i *mem = perturbed_csg_db(gedp_->dbip, "t", &plan);
    ASSERT_NE(mem, nullptr);
    EXPECT_EQ(leaves_of(mem, "t"), (std::vector<std::string>{"a.s__adj_0", "inner"}));
    EXPECT_EQ(leaves_of(mem, "inner"), (std::vector<std::string>{"a.s__adj_sub_0"}));
    for (const char *v : {"a.s__adj_0", "a.s__adj_sub_0"}) {
        directory *dp = db_lookup(mem, v, 0);
        ASSERT_NE(dp, nullptr) << v;
        // Spheres are stored as ellipsoids, hence ID_ELL.
        EXPECT_EQ(dp->d_minor_type, ID_ELL) << v;
    }
    // The unperturbed primitive is not needed by the copy
    EXPECT_EQ(db_lookup(mem, "a.s", 0), nullptr);
    // The in-memory database belongs to the caller, who closes it.
    db_close(mem);

    // A primitive root holds its variant under its own name, read as a primitive
    perturb_plan prim;
    // The path of a primitive root is just its own name. Its variant is stored as b.s, so the copy
    // can be used with the same root name as the original.
    prim.variant_of["/b.s#base"] = "b.s__adj_0";
    prim.source_of["b.s__adj_0"] = {"b.s", 0.5};
    mem = perturbed_csg_db(gedp_->dbip, "b.s", &prim);
    ASSERT_NE(mem, nullptr);
    directory *dp = db_lookup(mem, "b.s", 0);
    ASSERT_NE(dp, nullptr);
    EXPECT_EQ(dp->d_minor_type, ID_ELL);
    EXPECT_EQ(db_lookup(mem, "b.s__adj_0", 0), nullptr);
    db_close(mem);

    EXPECT_EQ(perturbed_csg_db(gedp_->dbip, "missing", &plan), nullptr);
}

// Builds the tree a.s xor b.s by hand and copies it without a plan. Both leaves keep their names,
// and the primitives they refer to are written to the target database.
TEST_F(Regions, PerturbedCopyKeepsBothOperandsOfAnExclusiveOr) {
    union tree *l = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
    l->magic = RT_TREE_MAGIC;
    l->tr_op = OP_DB_LEAF;
    // The names are duplicated because db_free_tree frees them along with the nodes.
    l->tr_l.tl_name = zu_strdup("a.s");
    union tree *r = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
    r->magic = RT_TREE_MAGIC;
    r->tr_op = OP_DB_LEAF;
    r->tr_l.tl_name = zu_strdup("b.s");
    // The root lives on the stack and must not go to db_free_tree, so its two children are freed
    // separately at the end.
    union tree x;
    memset(&x, 0, sizeof(x));
    x.magic = RT_TREE_MAGIC;
    x.tr_op = OP_XOR;
    x.tr_b.tb_left = l;
    x.tr_b.tb_right = r;
    db_i *mem = db_create_inmem();
    perturb_copier c;
    c.dbip = gedp_->dbip;
    c.wdbp = wdb_dbopen(mem, RT_WDB_TYPE_DB_INMEM);
    union tree *copy = perturbed_copy_tree(c, &x, true);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->tr_op, OP_XOR);
    ASSERT_NE(copy->tr_b.tb_left, nullptr);
    ASSERT_NE(copy->tr_b.tb_right, nullptr);
    EXPECT_STREQ(copy->tr_b.tb_left->tr_l.tl_name, "a.s");
    EXPECT_STREQ(copy->tr_b.tb_right->tr_l.tl_name, "b.s");
    EXPECT_NE(db_lookup(mem, "b.s", 0), nullptr);
    // The copy has its own nodes and is freed apart from the source tree.
    db_free_tree(copy);
    db_free_tree(l);
    db_free_tree(r);
    db_close(mem);
}

// Region mode needs exactly one name that doesn't exist yet, for the output. Two new names are
// refused, and so is a list in which every name exists. Neither call leaves an object behind.
TEST_F(Regions, ArgumentChecks) {
    EXPECT_EQ(facetize({"-r", "x", "y"}), 1);
    EXPECT_NE(result_of(gedp_).find("More than one non-existent object specified in region "
                                    "processing mode, aborting."),
              std::string::npos)
        << result_of(gedp_);
    EXPECT_EQ(facetize({"-r", "a.s", "b.s"}), 1);
    EXPECT_NE(result_of(gedp_).find("Need non-existent output comb name."), std::string::npos)
        << result_of(gedp_);
    EXPECT_EQ(db_lookup(gedp_->dbip, "x", 0), nullptr);
    EXPECT_EQ(db_lookup(gedp_->dbip, "y", 0), nullptr);
}

// With no region in the input, -r gives one BoT of both spheres, as without the option. Its extent
// runs from -5, the low end of a.s, to 23, the high end of b.s. The log has the ordinary summary
// and not the one for regions.
TEST_F(Regions, InputsWithoutRegionsRunTheOrdinaryConversion) {
    LogCapture log;
    ASSERT_EQ(facetize({"-r", "a.s", "b.s", "out.bot"}), 0) << log.text();
    auto bot = read_bot(gedp_->dbip, "out.bot");
    ASSERT_TRUE(bot);
    // The margin of 0.2 is for the flat faces, which only approximate the sphere.
    EXPECT_NEAR(bot->lo[0], -5, 0.2);
    EXPECT_NEAR(bot->hi[0], 23, 0.2);
    EXPECT_NE(log.text().find("\nPrimitive tessellation summary:\n"), std::string::npos);
    EXPECT_EQ(log.text().find("FACETIZE summary"), std::string::npos);
}

// One region that passes its first check. The result is a chain: out holds facetize_r, which holds
// r.bot. The summary must list the root once, as a pass, with zeros in the other rows checked.
TEST_F(Regions, RegionComesBackWithItsMesh) {
    ASSERT_EQ(region(w_, "r", {{'u', "a.s"}}), 0);
    LogCapture log;
    ASSERT_EQ(facetize({"-r", "-v", "r", "out"}), 0) << result_of(gedp_) << log.text();
    const std::string text = log.text();
    EXPECT_NE(text.find("FACETIZE: r CSG vs BoT MATCH (SA_err="), std::string::npos) << text;
    EXPECT_NE(text.find("%) - skipping perturb\n"), std::string::npos) << text;
    // The count of roots is announced for several roots, as in
    // PrimitiveUnderNoRegionIsReplacedByItsMesh, but not for one.
    EXPECT_EQ(text.find("Evaluating 1 roots...\n"), std::string::npos);
    const size_t at = text.find("\nFACETIZE summary:\n");
    ASSERT_NE(at, std::string::npos) << text;
    char row[128];
    // Must match the printed layout exactly: the label padded to 45 characters, then the number
    // right-aligned in 8.
    snprintf(row, sizeof(row), "  %-45s %8zu\n", "Total roots evaluated", size_t(1));
    EXPECT_NE(text.find(row, at), std::string::npos) << text;
    EXPECT_NE(text.find("  Runtime (sec)", at), std::string::npos);
    const std::pair<const char *, int> rows[] = {
        {"Validation skipped (no perturbable leaves)", 0},
        {"Validation pass (P1)", 1},
        {"Naturally empty BoTs (Boolean eval)", 0},
        {"Perturb retries triggered", 0},
        {"Validation unavailable", 0},
    };
    size_t last = at;
    for (const auto &[label, value] : rows) {
        snprintf(row, sizeof(row), "  %-45s %8d\n", label, value);
        const size_t pos = text.find(row, at);
        EXPECT_NE(pos, std::string::npos) << row << text;
        // A missing row leaves last as it was, so the order of the rows after it is still checked.
        if (pos != std::string::npos) {
            EXPECT_GT(pos, last) << label;
            last = pos;
        }
    }
    EXPECT_EQ(text.find("Regions to inspect manually"), std::string::npos);

    // r came back as facetize_r: the region with its mesh; out holds it
    EXPECT_EQ(leaves_of(gedp_->dbip, "facetize_r"), (std::vector<std::string>{"r.bot"}));
    directory *dp = db_lookup(gedp_->dbip, "facetize_r", 0);
    ASSERT_NE(dp, nullptr);
    // The flag and the id 1000 show that the new object is still a region with its old data and
    // not a plain combination.
    EXPECT_TRUE(dp->d_flags & RT_DIR_REGION);
    rt_db_internal in;
    RT_DB_INTERNAL_INIT(&in);
    ASSERT_GE(rt_db_get_internal(&in, dp, gedp_->dbip, nullptr), 0);
    EXPECT_EQ(static_cast<rt_comb_internal *>(in.idb_ptr)->region_id, 1000);
    rt_db_free_internal(&in);
    auto bot = read_bot(gedp_->dbip, "r.bot");
    ASSERT_TRUE(bot);
    EXPECT_GT(bot->faces, 20u);
    EXPECT_EQ(leaves_of(gedp_->dbip, "out"), (std::vector<std::string>{"facetize_r"}));
    // The user's region is untouched
    EXPECT_EQ(leaves_of(gedp_->dbip, "r"), (std::vector<std::string>{"a.s"}));
}

// The mesh of r would be called r.bot, which is the requested output. As r.bot_0 belongs to the
// user, the mesh becomes r.bot_1 and the tree of r_f refers to it by that name. The -s option
// gives r_f in place of facetize_r.
TEST_F(Regions, MergedObjectWithTheOutputNameMovesAside) {
    ASSERT_EQ(region(w_, "r", {{'u', "a.s"}}), 0);
    ASSERT_EQ(comb(w_, "r.bot_0", {{'u', "b.s"}}), 0);
    LogCapture log;
    // The region's mesh comes in as r.bot, the output name: it moves to the next free number
    ASSERT_EQ(facetize({"-r", "-s", "_f", "r", "r.bot"}), 0) << result_of(gedp_) << log.text();
    EXPECT_EQ(leaves_of(gedp_->dbip, "r_f"), (std::vector<std::string>{"r.bot_1"}));
    auto bot = read_bot(gedp_->dbip, "r.bot_1");
    ASSERT_TRUE(bot);
    EXPECT_GT(bot->faces, 20u);
    EXPECT_EQ(leaves_of(gedp_->dbip, "r.bot"), (std::vector<std::string>{"r_f"}));
    EXPECT_EQ(db_lookup(gedp_->dbip, "facetize_r", 0), nullptr);
    EXPECT_EQ(leaves_of(gedp_->dbip, "r.bot_0"), (std::vector<std::string>{"b.s"}));
}

// top holds a region and a loose sphere, so there are two roots. The region keeps its combination
// with a mesh inside, whereas b.s has no combination around it and its mesh takes the place
// directly as facetize_b.s.
TEST_F(Regions, PrimitiveUnderNoRegionIsReplacedByItsMesh) {
    ASSERT_EQ(region(w_, "r", {{'u', "a.s"}}), 0);
    ASSERT_EQ(comb(w_, "top", {{'u', "r"}, {'u', "b.s"}}), 0);
    LogCapture log;
    ASSERT_EQ(facetize({"-r", "top", "out"}), 0) << result_of(gedp_) << log.text();
    EXPECT_NE(log.text().find("Evaluating 2 roots...\n"), std::string::npos) << log.text();
    EXPECT_EQ(leaves_of(gedp_->dbip, "facetize_top"),
              (std::vector<std::string>{"facetize_r", "facetize_b.s"}));
    auto bot = read_bot(gedp_->dbip, "facetize_b.s");
    ASSERT_TRUE(bot);
    // The high end of b.s: centre 20 plus radius 3.
    EXPECT_NEAR(bot->hi[0], 23, 0.2);
    EXPECT_EQ(leaves_of(gedp_->dbip, "out"), (std::vector<std::string>{"facetize_top"}));
}

}  // namespace

namespace {

// Forces the complete retry path: mismatch, perturbed second pass, second mismatch. The command
// still returns 0 and delivers the mesh of the retry, but lists r among the regions to inspect.
TEST_F(Regions, MismatchIsRetriedWithPerturbedPrimitives) {
    ASSERT_EQ(region(w_, "r", {{'u', "a.s"}}), 0);
    LogCapture log;
    // Tolerances no mesh of a sphere meets: both passes mismatch
    ASSERT_EQ(facetize({"-r", "-v", "--perturb-sa-tol", "0.000001", "--perturb-vol-tol",
                        "0.000001", "r", "out"}),
              0)
        << result_of(gedp_) << log.text();
    const std::string text = log.text();
    EXPECT_NE(text.find("FACETIZE: r CSG vs BoT MISMATCH (SA_err="), std::string::npos) << text;
    EXPECT_NE(text.find("%) - triggering perturb\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Processing r.bot [1 perturb]..."), std::string::npos) << text;
    EXPECT_NE(text.find("FACETIZE WARNING: r persistent validation mismatch after perturb retry"),
              std::string::npos)
        << text;
    char row[128];
    // The vector is a temporary that lives as long as the loop, and value is bound by reference
    // into it.
    for (const auto &[label, value] :
         std::vector<std::pair<const char *, int>>{{"Validation pass (P1)", 0},
                                                   {"Perturb retries triggered", 1},
                                                   {"Persistent mismatches", 1}}) {
        snprintf(row, sizeof(row), "  %-45s %8d\n", label, value);
        EXPECT_NE(text.find(row), std::string::npos) << row << text;
    }
    EXPECT_NE(text.find("\n  Regions to inspect manually:\n    r (persistent mismatch after "
                        "perturb)\n"),
              std::string::npos)
        << text;
    // r has a single leaf, a.s, and it is not subtracted: one adjusted instance, none subtractive.
    EXPECT_NE(text.find("FACETIZE: variant summary: 1 adjusted instance(s) (0 subtractive), 0 "
                        "fallback(s), 0 tess failure(s)\n"),
              std::string::npos)
        << text;
    // The retried mesh still replaces the region's tree
    EXPECT_EQ(leaves_of(gedp_->dbip, "facetize_r"), (std::vector<std::string>{"r.bot"}));
    EXPECT_EQ(leaves_of(gedp_->dbip, "out"), (std::vector<std::string>{"facetize_r"}));
}

// The quiet option silences the messages, not the work. Looking for the bare word FACETIZE covers
// the summary as well as the validation lines, and the output must still exist.
TEST_F(Regions, QuietRunPrintsNoRegionMessages) {
    ASSERT_EQ(region(w_, "r", {{'u', "a.s"}}), 0);
    LogCapture log;
    ASSERT_EQ(facetize({"-r", "-q", "r", "out"}), 0) << result_of(gedp_);
    EXPECT_EQ(log.text().find("Evaluating"), std::string::npos) << log.text();
    EXPECT_EQ(log.text().find("FACETIZE"), std::string::npos) << log.text();
    EXPECT_NE(db_lookup(gedp_->dbip, "out", 0), nullptr);
}

}  // namespace

namespace {

// The tree has the same shape as with BoTs, but the region's mesh is named r.nmg and both meshes
// are stored as NMG objects. The loose sphere is again replaced directly, as facetize_b.s.
TEST_F(Regions, NmgRegionsAndPrimitivesInPlaceOfTheirTrees) {
    ASSERT_EQ(region(w_, "r", {{'u', "a.s"}}), 0);
    ASSERT_EQ(comb(w_, "top", {{'u', "r"}, {'u', "b.s"}}), 0);
    LogCapture log;
    ASSERT_EQ(facetize({"-r", "-n", "top", "out"}), 0) << result_of(gedp_) << log.text();
    EXPECT_EQ(leaves_of(gedp_->dbip, "facetize_r"), (std::vector<std::string>{"r.nmg"}));
    for (const char *name : {"r.nmg", "facetize_b.s"}) {
        directory *dp = db_lookup(gedp_->dbip, name, 0);
        ASSERT_NE(dp, nullptr) << name;
        EXPECT_EQ(dp->d_minor_type, ID_NMG) << name;
    }
    EXPECT_EQ(leaves_of(gedp_->dbip, "facetize_top"),
              (std::vector<std::string>{"facetize_r", "facetize_b.s"}));
    // No worker run and no validation in the NMG mode
    EXPECT_EQ(log.text().find("FACETIZE summary"), std::string::npos) << log.text();
    // Tessellation in worker processes prints this summary, so its absence stands for no such run.
    EXPECT_EQ(log.text().find("Primitive tessellation summary"), std::string::npos);
}

}  // namespace
