// Tests of the drawing path gather: the children made below a path, their paths, matrices,
// colours and boolean state, hidden, missing, repeated and cyclic members, and the fatal checks.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <tracer/mem.h>

#include "draw_fixture.h"

namespace {

using draw_test::SetView;

// What a gathered child shows.
struct Gathered {
    // Full path of the child as the gather spells it, such as "/top/a", or "/top/a@1" for a
    // numbered repeat.
    std::string name;
    // Instance number of the last element of the child's path, or -1 when the child has no path at
    // all.
    int instance;
    unsigned char color[3];
    // Copy of the child's line_style: 1 for dashed, 0 for solid.
    int dashed;
    // Borrowed: the child stays in the parent's table, so the pointer is good only until the
    // parent is reset or the view is cleared.
    zv_scene_obj *obj;
};

// Each test stores combinations in db_, calls gather() and compares the children added to parent_.
// The member order matters: view_ is declared after db_, so it is destroyed first, and the scene
// objects go while the database entries and tolerances they point to still exist.
class PathGatherTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(db_.wdbp(), nullptr);
        for (const char *b : {"a", "b", "c", "h"}) db_.box(b);
        parent_ = zv_obj_get(view_.v(), ZV_DB_OBJS);
        zu_vls_strcpy(&parent_->name, "parent");
        // Optional inputs start out null or zero, so a test that wants sizes or a fixed colour
        // sets just that field.
        memset(&dd_, 0, sizeof(dd_));
        dd_.dbip = db_.dbip();
        dd_.vs = parent_;
        dd_.tol = &db_.wdbp()->wdb_tol;
        dd_.ttol = &db_.wdbp()->wdb_ttol;
        // The walk starts as a union, so a plain first member comes out solid.
        dd_.bool_op = OP_UNION;
        const unsigned char white[3] = {255, 255, 255};
        // White is the caller's colour. A child that shows 255/255/255 has therefore taken nothing
        // from the region table or from an attribute.
        zu_color_from_rgb_chars(&dd_.color, white);
    }

    // Gathers below the top object `top` with an identity matrix; the children made.
    std::vector<Gathered> gather(const char *top) {
        struct db_full_path fp;
        db_full_path_init(&fp);
        EXPECT_EQ(db_string_to_path(&fp, db_.dbip(), top), 0);
        mat_t m;
        MAT_IDN(m);
        // Children pile up under the parent from one call to the next; remembering the count lets
        // a test gather several times and see only what the latest call added.
        const int64_t before = parent_->children.count;
        draw_gather_paths(&fp, m, &dd_);
        // The caller's buffers are as they were
        EXPECT_EQ(fp.fp_len, 1u);
        // The walk multiplies member matrices on its way down, so an unchanged identity here shows
        // that the accumulation did not leak into the caller's matrix.
        EXPECT_TRUE(zn_mat_is_equal(m, zn_mat_identity, &db_.wdbp()->wdb_tol));
        db_free_full_path(&fp);

        std::vector<Gathered> out;
        for (int64_t i = before; i < parent_->children.count; i++) {
            auto *c = static_cast<zv_scene_obj *>(ZU_PTBL_GET(&parent_->children, i));
            // The instance is read at fp_len - 1, the leaf's own slot: for "/top/a" that is index
            // 1. The colour is copied by value, while the object itself is only pointed to.
            Gathered g{zu_vls_cstr(&c->name), c->fullpath ? c->fullpath->fp_cinst[c->fullpath->fp_len - 1] : -1,
                       {c->color[0], c->color[1], c->color[2]}, c->line_style, c};
            out.push_back(g);
        }
        return out;
    }

    static std::vector<std::string> names(const std::vector<Gathered> &g) {
        std::vector<std::string> n;
        for (const Gathered &x : g) n.push_back(x.name);
        return n;
    }

    TestDb db_;
    SetView view_;
    zv_scene_obj *parent_ = nullptr;
    draw_gather_data_t dd_;
};

TEST_F(PathGatherTest, ALeafGetsAChildReadyToDraw) {
    // Entries run row by row, so index 3 is the x translation: this matrix moves a member by 5 in
    // x.
    static const fastf_t shift[16] = {1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    db_.comb("top", {{"a", 'u', shift}});
    parent_->settings->draw_mode = 2;
    // The size is looked up by directory entry. The map is local, and dd_ only points to it, so no
    // gather may use dd_ after this test body ends.
    std::map<struct directory *, fastf_t> sizes = {{db_.lookup("a"), 42.0}};
    dd_.s_size = &sizes;

    const std::vector<Gathered> got = gather("top");
    // Stops the test before got[0] is read from an empty result.
    ASSERT_EQ(got.size(), 1u);
    zv_scene_obj *c = got[0].obj;
    EXPECT_EQ(got[0].name, "/top/a");
    ASSERT_NE(c->fullpath, nullptr);
    EXPECT_EQ(c->fullpath->fp_len, 2u);
    EXPECT_EQ(c->fullpath->fp_names[0], db_.lookup("top"));
    EXPECT_EQ(c->fullpath->fp_names[1], db_.lookup("a"));
    EXPECT_EQ(c->fullpath->fp_bool[1], OP_DB_LEAF);
    EXPECT_DOUBLE_EQ(c->matrix[3], 5.0);
    EXPECT_EQ(c->type_flags, ZV_DB_OBJS);
    EXPECT_EQ(c->drawn, 0);
    EXPECT_EQ(c->change_count, 1);
    EXPECT_EQ(c->settings->draw_mode, 2);
    EXPECT_DOUBLE_EQ(c->size, 42.0);
    EXPECT_EQ(c->free_callback, free_draw_data);
    auto *d = static_cast<draw_update_data_t *>(c->draw_data);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->dbip, db_.dbip());
    // The draw data points to the very path the child holds and is no second copy, so the path
    // must live as long as the draw data.
    EXPECT_EQ(d->fp, c->fullpath);
    EXPECT_EQ(d->tol, &db_.wdbp()->wdb_tol);

    // The child draws where its matrix puts it
    draw_scene(c, nullptr);
    EXPECT_EQ(c->drawn, 1);
    // The box spans 0 to 1 in x, and the member matrix adds 5, which gives 5 to 6. Bounds of 0 to
    // 1 would mean that the matrix was not applied.
    EXPECT_NEAR(c->bmin[X], 5.0, 1e-9);
    EXPECT_NEAR(c->bmax[X], 6.0, 1e-9);
}

TEST_F(PathGatherTest, AGatheredChildPlotsItsLeafInAPerViewObject) {
    // Regression: a child carries its parent's directory entry; the per-view plot takes the
    // drawn object from the full path of the object it serves.
    const point_t centre = {0, 0, 0};
    // Semi-axes of 10, 6 and 4 along x, y and z, which give the bounds and the size of 20 set
    // further down.
    const vect_t ax = {10, 0, 0}, ay = {0, 6, 0}, az = {0, 0, 4};
    ASSERT_EQ(mk_ell(db_.wdbp(), "ell", centre, ax, ay, az), 0);
    db_.comb("top", {{"ell"}});
    const std::vector<Gathered> got = gather("top");
    ASSERT_EQ(got.size(), 1u);
    zv_scene_obj *c = got[0].obj;
    // Precondition of the test: if the child's dp were the ellipsoid itself, a plot that wrongly
    // used dp would pass as well.
    ASSERT_NE(c->dp, db_.lookup("ell"));
    // Bounds and size as the caller sets them before drawing
    VSET(c->bmin, -10, -6, -4);
    VSET(c->bmax, 10, 6, 4);
    c->size = 20.0;

    // Turns on level of detail for primitives other than meshes, which sends the drawing to a
    // per-view object instead of the child's own chain.
    view_.settings()->lod_other = 1;
    draw_scene(c, view_.v());
    zv_scene_obj *vo = zv_obj_for_view(c, view_.v());
    ASSERT_NE(vo, nullptr);
    point_t lo, hi;
    draw_test::chain_bounds(&vo->vlist, lo, hi);
    // The curve is sampled, so its extremes may fall slightly inside the true ends; 0.5 allows for
    // that.
    EXPECT_NEAR(hi[X], 10.0, 0.5);
    EXPECT_NEAR(lo[X], -10.0, 0.5);
}

TEST_F(PathGatherTest, MatricesAccumulateDownThePath) {
    static const fastf_t right[16] = {1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    static const fastf_t up[16] = {1, 0, 0, 0, 0, 1, 0, 7, 0, 0, 1, 0, 0, 0, 0, 1};
    static const fastf_t doubled[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    db_.comb("inner", {{"a", 'u', doubled}});
    // Matrices sit on two levels for "a" and on one level for "b", which tests both the product
    // down a path and the return to the top matrix for the next member.
    db_.comb("top", {{"inner", 'u', right}, {"b", 'u', up}});
    const std::vector<Gathered> got = gather("top");
    ASSERT_EQ(names(got), (std::vector<std::string>{"/top/inner/a", "/top/b"}));
    const fastf_t *m = got[0].obj->matrix;
    // right x doubled: scaled by 2, then moved by 5 in x
    EXPECT_DOUBLE_EQ(m[0], 2.0);
    // The order of the product shows here: doubling first and moving afterwards leaves the move at
    // 5, while the reverse order would give 2 x 5 = 10.
    EXPECT_DOUBLE_EQ(m[3], 5.0);
    // A value of 5 here would mean that the matrix of "inner" was still in force when its sibling
    // "b" was visited.
    EXPECT_DOUBLE_EQ(got[1].obj->matrix[3], 0.0);
    EXPECT_DOUBLE_EQ(got[1].obj->matrix[7], 7.0);
}

TEST_F(PathGatherTest, HiddenAndMissingMembersAreSkipped) {
    db_.comb("top", {{"a"}, {"h"}, {"nothere"}, {"b"}});
    // The flag is set on the entry in memory after the combination is stored, so "h" still exists
    // and is a member; only its visibility changes.
    db_.lookup("h")->d_flags |= RT_DIR_HIDDEN;
    const std::vector<Gathered> got = gather("top");
    ASSERT_EQ(names(got), (std::vector<std::string>{"/top/a", "/top/b"}));
    for (const Gathered &g : got) {
        // A skipped member must leave nothing behind on the shared path. If "h" stayed on it, "b"
        // would come out with three elements.
        EXPECT_EQ(g.obj->fullpath->fp_len, 2u) << g.name;
        EXPECT_EQ(g.obj->fullpath->fp_names[0], db_.lookup("top")) << g.name;
    }
}

TEST_F(PathGatherTest, SubtractionMembersFollowTheParentSettings) {
    db_.comb("top", {{"a"}, {"b", '-'}, {"c"}});
    struct Case {
        const char *name;
        int no_subtract;
        int no_dash;
        std::vector<std::string> children;
        std::vector<int> dashed;
    };
    const Case cases[] = {
        {"dashed by default", 0, 0, {"/top/a", "/top/b", "/top/c"}, {0, 1, 0}},
        {"solid with the solid-lines flag", 0, 1, {"/top/a", "/top/b", "/top/c"}, {0, 0, 0}},
        {"left out with the no-subtract flag", 1, 0, {"/top/a", "/top/c"}, {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the children and state of the previous case. The name, view and flags are then set
        // again before the next gather.
        zv_obj_reset(parent_);
        zu_vls_strcpy(&parent_->name, "parent");
        parent_->view = view_.v();
        parent_->settings->no_subtract = c.no_subtract;
        parent_->settings->no_dash = c.no_dash;
        dd_.bool_op = OP_UNION;
        const std::vector<Gathered> got = gather("top");
        EXPECT_EQ(names(got), c.children);
        // Bounded by both lengths, so a wrong number of children is reported by the comparison of
        // names and does not read past the expected values.
        for (size_t i = 0; i < got.size() && i < c.dashed.size(); i++) EXPECT_EQ(got[i].dashed, c.dashed[i]) << got[i].name;
    }
}

TEST_F(PathGatherTest, ColoursComeFromTheTableTheAttributesOrAnInheritingCombination) {
    // Two overlapping rows, as a stored table may hold them: ids 0-2000 red, then id 1000 green
    auto *wide = static_cast<struct mater *>(zu_calloc(1, sizeof(struct mater), "mater"));
    auto *narrow = static_cast<struct mater *>(zu_calloc(1, sizeof(struct mater), "mater"));
    *wide = {0, 2000, 255, 0, 0, 0, narrow};
    *narrow = {1000, 1000, 0, 255, 0, 0, nullptr};
    // Any table the database already holds is released before the two rows take its place; the
    // database then owns them, and the same call at the end of the test frees them.
    db_mater_free(db_.dbip());
    db_.dbip()->i->dbi_materials = wide;

    db_.box("r1");
    db_.box("r5");
    db_.box("own");
    db_.comb("reg", {{"r1"}}, true);  // region id 1000
    db_.attr("reg", "color", "0/0/255");
    db_.comb("reg5", {{"r5"}}, true);
    // Id 5 lies in 0-2000 but not in 1000-1000, so just the red row matches, whereas id 1000
    // matches both rows.
    db_.attr("reg5", "region_id", "5");
    db_.comb("painted", {{"own"}});
    db_.attr("painted", "color", "10/20/30");

    db_.box("deep");
    db_.box("leaf");
    db_.comb("sub", {{"deep"}});
    db_.attr("sub", "color", "0/255/255");
    db_.attr("leaf", "color", "9/9/9");
    // Below this combination sit a coloured combination, a coloured leaf and a region with a table
    // row. With "inherit" set, none of the three may change the yellow.
    db_.comb("inh", {{"sub"}, {"leaf"}, {"reg"}});
    db_.attr("inh", "color", "255/255/0");
    db_.attr("inh", "inherit", "1");

    db_.comb("top", {{"reg"}, {"reg5"}, {"painted"}, {"a"}, {"inh"}});
    struct Row {
        const char *child;
        unsigned char rgb[3];
    };
    const Row rows[] = {
        {"/top/reg/r1", {0, 255, 0}},         // the later table row, not the region's colour
        {"/top/reg5/r5", {255, 0, 0}},        // the one row holding id 5
        {"/top/painted/own", {10, 20, 30}},   // no region id: the combination's colour
        {"/top/a", {255, 255, 255}},          // the caller's colour, restored after a sibling
        {"/top/inh/sub/deep", {255, 255, 0}}, // the inheriting combination's colour wins
        {"/top/inh/leaf", {255, 255, 0}},
        {"/top/inh/reg/r1", {255, 255, 0}},
    };
    // One gather covers all rows on purpose: "/top/a" comes after "painted", so a colour that was
    // not restored would show up there as 10/20/30.
    const std::vector<Gathered> got = gather("top");
    ASSERT_EQ(got.size(), sizeof(rows) / sizeof(rows[0]));
    for (size_t i = 0; i < got.size(); i++) {
        SCOPED_TRACE(rows[i].child);
        EXPECT_EQ(got[i].name, rows[i].child);
        for (int k = 0; k < 3; k++) EXPECT_EQ(got[i].color[k], rows[i].rgb[k]) << "component " << k;
    }
    db_mater_free(db_.dbip());
}

TEST_F(PathGatherTest, TheCallersColourStaysWhenFixedOrOverridden) {
    db_.comb("painted", {{"a"}});
    db_.attr("painted", "color", "10/20/30");
    db_.comb("top", {{"painted"}});
    struct Case {
        const char *name;
        int fixed;
        int override_color;
    };
    const Case cases[] = {{"colour-fixed flag", 1, 0}, {"colour-override setting", 0, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both switches are written in each case, so the second case does not run with the first
        // one's flag still on.
        dd_.color_fixed = c.fixed;
        parent_->settings->color_override = c.override_color;
        const std::vector<Gathered> got = gather("top");
        ASSERT_EQ(got.size(), 1u);
        // Had the combination's colour been taken, components 0 and 2 would read 10 and 30.
        EXPECT_EQ(got[0].color[0], 255);
        EXPECT_EQ(got[0].color[2], 255);
    }
}

TEST_F(PathGatherTest, ARepeatedMemberIsNumberedWhenTheDatabaseNumbersRepeats) {
    db_.comb("top", {{"a"}, {"a"}});
    struct Case {
        const char *name;
        int numbering;
        std::vector<std::string> children;
        std::vector<int> instances;
    };
    const Case cases[] = {
        {"numbered", 1, {"/top/a", "/top/a@1"}, {0, 1}},
        {"not numbered", 0, {"/top/a", "/top/a"}, {0, 0}},
    };
    const int saved = db_.dbip()->i->dbi_use_comb_instance_ids;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The switch belongs to the database and not to the gather data, so its old value is saved
        // before the loop and put back after it.
        db_.dbip()->i->dbi_use_comb_instance_ids = c.numbering;
        const std::vector<Gathered> got = gather("top");
        EXPECT_EQ(names(got), c.children);
        ASSERT_EQ(got.size(), c.instances.size());
        for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i].instance, c.instances[i]);
    }
    db_.dbip()->i->dbi_use_comb_instance_ids = saved;
}

TEST_F(PathGatherTest, TheWalkStopsWhereAPathWouldRepeatAnElement) {
    // The two combinations contain each other. From cyc_a the walk enters cyc_b, meets cyc_a again
    // and drops that branch, then goes on to "b" and back up to "a". The box in each combination
    // shows that only the repeating branch is cut, not its siblings.
    db_.comb("cyc_a", {{"cyc_b"}, {"a"}});
    db_.comb("cyc_b", {{"cyc_a"}, {"b"}});
    const std::vector<Gathered> got = gather("cyc_a");
    EXPECT_EQ(names(got), (std::vector<std::string>{"/cyc_a/cyc_b/b", "/cyc_a/a"}));
}

// ---- Fatal paths ----

using PathGatherDeathTest = PathGatherTest;

TEST_F(PathGatherDeathTest, AMalformedTreeOperatorIsFatal) {
    union tree *bad = node(OP_UNION, leaf("a"), leaf("b"));
    // Turns a valid leaf into a node whose operator the walk does not know. The left leaf stays
    // good, so the failure comes from the right one.
    bad->tr_b.tb_right->tr_op = OP_NOP;
    struct db_full_path fp;
    db_full_path_init(&fp);
    db_add_node_to_full_path(&fp, db_.lookup("a"));
    mat_t m;
    MAT_IDN(m);
    // The statement runs in a child process, so the path and the tree are still intact here and
    // have to be freed below.
    EXPECT_DEATH(draw_gather_tree(&fp, bad, m, &dd_, nullptr),
                 "db_functree_subtree: unrecognized operator 7\n(.|\n)*db_functree_subtree: unrecognized operator\n");
    db_free_full_path(&fp);
    bad->tr_b.tb_right->tr_op = OP_DB_LEAF;  // so that its name is freed with it
    db_free_tree(bad);
}

TEST_F(PathGatherDeathTest, MagicMismatchesAreFatal) {
    struct Case {
        const char *name;
        // Selects which of the three structures loses its magic number before the call.
        int spoil;  // 0 path, 1 database, 2 tree node
        const char *message;
    };
    const Case cases[] = {
        {"full path", 0, "db_full_path"},
        {"database", 1, "db_i"},
        {"tree node", 2, "union tree"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        union tree *t = leaf("a");
        struct db_full_path fp;
        db_full_path_init(&fp);
        db_add_node_to_full_path(&fp, db_.lookup("a"));
        mat_t m;
        MAT_IDN(m);
        // The magic number is overwritten inside the death statement, so the damage exists only in
        // the child process; the path, database and tree of this process stay valid for the frees
        // below and for the next case.
        EXPECT_DEATH(
            {
                if (c.spoil == 0) fp.magic = 0x1234;
                if (c.spoil == 1) db_.dbip()->magic = 0x1234;
                if (c.spoil == 2) t->magic = 0x1234;
                draw_gather_tree(&fp, t, m, &dd_, nullptr);
            },
            c.message);
        db_free_full_path(&fp);
        db_free_tree(t);
    }
}

}  // namespace
