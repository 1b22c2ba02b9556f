// The keypoint command, the default key point of each kind of object and the full path check.

#include <geocmd/keypoint.h>
#include <tracer/fullpath.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/arbn.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/ell.h>
#include <tracer/prim/extrude.h>
#include <tracer/prim/half.h>
#include <tracer/prim/metaball.h>
#include <tracer/prim/pipe.h>
#include <tracer/prim/sketch.h>
#include <zn/vmath.h>
#include <zu/magic.h>
#include <zv/view.h>

#include "../drawing_fixture.h"
#include "../vec_expect.h"

namespace {

// Checks the key point code at two levels. Command tests go through run() and look at the text
// result and at gv_keypoint of the current view, which holds millimetres whatever the local unit
// is. The tests by kind call _ged_get_solid_keypoint directly on records built on the stack and
// wrapped by form_of, so no object has to be stored. The path test does write objects into db_,
// since ged_path_validate has to read the combinations.
class KeypointTest : public ::testing::Test {
  protected:
    void SetUp() override { ctx_ = std::make_unique<Context>(db_.dbip()); }
    struct ged *gedp() const { return ctx_->get(); }
    int run(std::vector<const char *> words) { return geocmd_test::run(gedp(), words); }
    // Points into the current view, so it may be called only while the context has one.
    double *kp() const { return gedp()->ged_current_view->gv_keypoint; }

    // Declared before ctx_, so that it is destroyed after it: the context is built on this
    // database's dbip.
    TestDb db_;
    std::unique_ptr<Context> ctx_;
};

TEST_F(KeypointTest, SetsInLocalUnitsAndShowsThem) {
    ASSERT_EQ(run({"units", "in"}), GED_OK);
    ASSERT_EQ(run({"keypoint", "1 2 3"}), GED_OK);
    // One inch is 25.4 mm, so 1 2 3 is stored as 25.4, 50.8 and 76.2. The read below divides by
    // the same factor and gives back the numbers that were typed.
    EXPECT_NEAR(kp()[0], 25.4, 1e-9);
    EXPECT_NEAR(kp()[1], 50.8, 1e-9);
    EXPECT_NEAR(kp()[2], 76.2, 1e-9);
    ASSERT_EQ(run({"keypoint"}), GED_OK);
    EXPECT_EQ(ctx_->result(), "1 2 3");

    // A leading minus must be read as part of a number, not as an option.
    ASSERT_EQ(run({"keypoint", "-1", "0.5", "4"}), GED_OK);
    EXPECT_NEAR(kp()[0], -25.4, 1e-9);
    EXPECT_NEAR(kp()[1], 12.7, 1e-9);
    EXPECT_NEAR(kp()[2], 101.6, 1e-9);
    // An opening brace before the numbers is skipped, even with no closing one: the last value is
    // 6 inches, 152.4 mm.
    ASSERT_EQ(run({"keypoint", "{4 5 6"}), GED_OK);
    EXPECT_NEAR(kp()[2], 6 * 25.4, 1e-9);
}

TEST_F(KeypointTest, BadInputKeepsTheKeyPoint) {
    ASSERT_EQ(run({"keypoint", "7 8 9"}), GED_OK);
    struct Case {
        const char *name;
        std::vector<const char *> words;
        const char *result;
    };
    // Three words are parsed one by one, so the message names the axis that failed. With one word
    // that does not hold three numbers, or with any other count of words, the usage line comes
    // back instead.
    const Case cases[] = {
        {"bad x", {"keypoint", "q", "2", "3"}, "ged_keypoint_core: bad X value - q\n"},
        {"bad y", {"keypoint", "1", "x", "3"}, "ged_keypoint_core: bad Y value - x\n"},
        {"bad z", {"keypoint", "1", "2", "z"}, "ged_keypoint_core: bad Z value - z\n"},
        {"two numbers in one word", {"keypoint", "1 2"}, "Usage: keypoint [x y z]"},
        {"not numbers", {"keypoint", "a b c"}, "Usage: keypoint [x y z]"},
        {"two words", {"keypoint", "1", "2"}, "Usage: keypoint [x y z]"},
        {"four words", {"keypoint", "1", "2", "3", "4"}, "Usage: keypoint [x y z]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.words), GED_ERROR);
        EXPECT_EQ(ctx_->result(), c.result);
        // Compared after every case, as a value parsed before the bad one must not reach the view:
        // in the "bad z" case x and y are good, yet 7 8 9 stays.
        EXPECT_VEC3(kp(), 7, 8, 9);
    }
}

TEST_F(KeypointTest, NeedsDatabaseAndView) {
    gedp()->ged_current_view = nullptr;
    EXPECT_EQ(run({"keypoint"}), GED_ERROR);
    EXPECT_EQ(ctx_->result(), "A view does not exist.");
    // The view is still null here, so the changed message shows that the database is checked
    // before the view.
    gedp()->dbip = nullptr;
    EXPECT_EQ(run({"keypoint"}), GED_ERROR);
    EXPECT_EQ(ctx_->result(), "A database is not open!");
}

// An internal form around a record of the given kind (not owned).
struct rt_db_internal form_of(int id, void *rec) {
    struct rt_db_internal ip;
    // Sets the magic number of the form, which the key point code checks before it looks at the
    // record.
    RT_DB_INTERNAL_INIT(&ip);
    ip.idb_major_type = 1;
    ip.idb_minor_type = id;
    ip.idb_ptr = rec;
    return ip;
}

TEST_F(KeypointTest, DefaultKeyPointByKind) {
    struct rt_ell_internal sph = {RT_ELL_INTERNAL_MAGIC, {1, 2, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // The key point of a half-space is its normal times its distance: (0,0,1) times 5 gives
    // (0,0,5).
    struct rt_half_internal hlf = {RT_HALF_INTERNAL_MAGIC, {0, 0, 1}, 5.0};
    struct rt_arb_internal arb{};
    arb.magic = RT_ARB_INTERNAL_MAGIC;
    // Every corner differs, so the expected (10,0,0) can come from corner 0 alone.
    for (int k = 0; k < 8; k++) VSET(arb.pt[k], k + 10, k, -k);

    struct rt_extrude_internal ext{};
    ext.magic = RT_EXTRUDE_INTERNAL_MAGIC;
    VSET(ext.V, 4, 5, 6);
    VSET(ext.u_vec, 1, 0, 0);
    VSET(ext.v_vec, 0, 0, 2);
    // Copied while the sketch pointer is still null, so ext keeps testing the fallback to V.
    struct rt_extrude_internal ext_sketched = ext;
    // The first sketch vertex is carried into space by the two vectors at their full length:
    // (4,5,6) + 3·(1,0,0) + 1·(0,0,2) = (7,5,8).
    point2d_t verts[1] = {{3, 1}};
    struct rt_sketch_internal skt{};
    skt.magic = RT_SKETCH_INTERNAL_MAGIC;
    skt.vert_count = 1;
    skt.verts = verts;
    ext_sketched.sketch = &skt;

    // The unit cube cut by x + y + z <= 2: the first common point (1, 1, 1) lies outside
    // the cut and is passed over.
    plane_t planes[7] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1},  {-1, 0, 0, 0},
                         {0, -1, 0, 0}, {0, 0, -1, 0}, {1, 1, 1, 2}};
    // Planes 0, 1 and 2 meet at (1,1,1), whose sum 3 exceeds 2. Planes 3 and 4 are parallel to 0
    // and 1, so they give no point with that pair; planes 0, 1 and 5 meet at (1,1,0), whose sum is
    // just 2, and that point is taken.
    struct rt_arbn_internal arbn = {RT_ARBN_INTERNAL_MAGIC, 7, planes};

    struct rt_pipe_internal pipe{};
    pipe.magic = RT_PIPE_INTERNAL_MAGIC;
    ZU_LIST_INIT(&pipe.points);
    struct wdb_pipe_pnt pp1{}, pp2{};
    pp1.l.magic = pp2.l.magic = WDB_PIPESEG_MAGIC;
    VSET(pp1.coord, 7, 8, 9);
    // Ten times the first point, so that taking the wrong end of the list shows up.
    VSET(pp2.coord, 70, 80, 90);
    zu_list_insert(&pipe.points, &pp1.l);
    zu_list_insert(&pipe.points, &pp2.l);

    struct rt_metaball_internal mb{};
    mb.magic = RT_METABALL_INTERNAL_MAGIC;
    ZU_LIST_INIT(&mb.points);
    struct wdb_metaball_pnt mp{};
    mp.l.magic = WDB_METABALLPT_MAGIC;
    VSET(mp.position, -1, -2, -3);
    zu_list_insert(&mb.points, &mp.l);

    fastf_t bot_verts[6] = {9, 8, 7, 1, 1, 1};
    struct rt_bot_internal bot{};
    bot.magic = 0;  // the BoT's record is not checked
    bot.num_vertices = 2;
    bot.vertices = bot_verts;

    mat_t moved;
    MAT_IDN(moved);
    // Translates by (10,20,30), which takes the sphere's centre (1,2,3) to (11,22,33) and the
    // BoT's first vertex (9,8,7) to (19,28,37).
    MAT_DELTAS(moved, 10, 20, 30);

    struct Case {
        const char *name;
        int id;
        void *rec;
        const fastf_t *mat;
        double x, y, z;
    };
    const Case cases[] = {
        {"sphere", ID_SPH, &sph, zn_mat_identity, 1, 2, 3},
        {"sphere moved", ID_SPH, &sph, moved, 11, 22, 33},
        {"ellipsoid", ID_ELL, &sph, zn_mat_identity, 1, 2, 3},
        {"half-space", ID_HALF, &hlf, zn_mat_identity, 0, 0, 5},
        {"arb8", ID_ARB8, &arb, zn_mat_identity, 10, 0, 0},
        {"extrusion without sketch", ID_EXTRUDE, &ext, zn_mat_identity, 4, 5, 6},
        {"extrusion with sketch", ID_EXTRUDE, &ext_sketched, zn_mat_identity, 7, 5, 8},
        {"arbn", ID_ARBN, &arbn, zn_mat_identity, 1, 1, 0},
        {"pipe", ID_PIPE, &pipe, zn_mat_identity, 7, 8, 9},
        {"metaball", ID_METABALL, &mb, zn_mat_identity, -1, -2, -3},
        {"bot", ID_BOT, &bot, moved, 19, 28, 37},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct rt_db_internal ip = form_of(c.id, c.rec);
        // Filled with a value no case expects, so a point that was never written cannot pass.
        point_t p = {-99, -99, -99};
        ASSERT_EQ(_ged_get_solid_keypoint(gedp(), p, &ip, c.mat), 0);
        EXPECT_VEC3(p, c.x, c.y, c.z);
    }
}

TEST_F(KeypointTest, KindsWithoutKeyPoint) {
    for (int id : {ID_BSPLINE, ID_JOINT, ID_SUBMODEL, ID_COMBINATION, ID_BREP, ID_PNTS, 47, -3}) {
        SCOPED_TRACE(id);
        // These calls bypass the command runner, so the result has to be emptied by hand or the
        // messages of earlier rounds would still be in it.
        zu_vls_trunc(gedp()->ged_result, 0);
        // Enough as a record, because the kind is refused before the record is read. Its zero
        // would not pass for a magic number.
        int dummy = 0;
        struct rt_db_internal ip = form_of(id, &dummy);
        point_t p = {-99, -99, -99};
        EXPECT_EQ(_ged_get_solid_keypoint(gedp(), p, &ip, zn_mat_identity), 1);
        EXPECT_EQ(ctx_->result(), "get_solid_keypoint: unrecognized solid type");
        EXPECT_VEC3(p, -99, -99, -99);
    }
}

using KeypointDeathTest = KeypointTest;

// Each EXPECT_DEATH runs its statement in a child process, so the test goes on after it. The
// pattern is matched against the child's error output and names the structure whose magic number
// was wrong: the record, the form, then a point in a list.
TEST_F(KeypointDeathTest, BadMagicIsFatal) {
    struct rt_ell_internal sph = {RT_HALF_INTERNAL_MAGIC, {1, 2, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    point_t p;
    struct rt_db_internal wrong_record = form_of(ID_SPH, &sph);
    EXPECT_DEATH(_ged_get_solid_keypoint(gedp(), p, &wrong_record, zn_mat_identity),
                 "rt_ell_internal");
    // The record is made good again so that the form's own magic number is the one thing wrong.
    struct rt_ell_internal good = sph;
    good.magic = RT_ELL_INTERNAL_MAGIC;
    struct rt_db_internal wrong_form = form_of(ID_SPH, &good);
    wrong_form.magic = RT_ELL_INTERNAL_MAGIC;
    EXPECT_DEATH(_ged_get_solid_keypoint(gedp(), p, &wrong_form, zn_mat_identity),
                 "rt_db_internal");
    struct rt_pipe_internal pipe{};
    pipe.magic = RT_PIPE_INTERNAL_MAGIC;
    ZU_LIST_INIT(&pipe.points);
    struct wdb_pipe_pnt pp{};
    pp.l.magic = WDB_METABALLPT_MAGIC;
    zu_list_insert(&pipe.points, &pp.l);
    struct rt_db_internal wrong_point = form_of(ID_PIPE, &pipe);
    EXPECT_DEATH(_ged_get_solid_keypoint(gedp(), p, &wrong_point, zn_mat_identity),
                 "wdb_pipe_pnt");
}

TEST_F(KeypointTest, PathValidation) {
    const point_t origin = {0, 0, 0};
    ASSERT_EQ(mk_sph(db_.wdbp(), "x", origin, 1.0), 0);
    ASSERT_EQ(mk_sph(db_.wdbp(), "y", origin, 1.0), 0);
    db_.comb("mid", {{"x"}});
    db_.comb("top", {{"mid"}, {"y"}});
    struct Case {
        const char *name;
        std::vector<const char *> names;
        int valid;
    };
    // The last column is the return value, 0 for a valid path. Each element must be a direct
    // member of the one before it: y is in top but not in mid, so top/mid/y fails, and x is below
    // top but not directly in it, so top/x fails.
    const Case cases[] = {
        {"one element", {"x"}, 0},
        {"member", {"top", "y"}, 0},
        {"two levels", {"top", "mid", "x"}, 0},
        {"not a member", {"top", "x"}, 1},
        {"third not a member of the second", {"top", "mid", "y"}, 1},
        {"primitive first", {"x", "y"}, 1},
        {"primitive in the middle", {"top", "y", "x"}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct db_full_path p;
        db_full_path_init(&p);
        for (const char *n : c.names) db_add_node_to_full_path(&p, db_.lookup(n));
        EXPECT_EQ(ged_path_validate(gedp(), &p), c.valid);
        db_free_full_path(&p);
    }
    EXPECT_EQ(ged_path_validate(gedp(), nullptr), 1);
}

}  // namespace
