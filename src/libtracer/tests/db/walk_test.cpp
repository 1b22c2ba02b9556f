// Walk states, following paths into a state, and walking named objects into region trees.

#include <gtest/gtest.h>
#include <string.h>
#include <tracer/attr.h>
#include <tracer/raytrace.h>
#include <tracer/walk.h>
#include <zn/vmath.h>
#include <zu/avs.h>
#include <zu/parallel.h>
#include <zu/str.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "walk_test_db.h"

namespace {

// Copies the path text into a std::string and frees the allocated C string at once, so callers can
// compare paths without owning anything. A null result from db_path_to_string becomes the empty
// string.
std::string text_of(const db_full_path *p) {
    char *s = db_path_to_string(p);
    std::string out = s ? s : "";
    if (s) zu_free(s, "path string");
    return out;
}

// Channels are given as bytes, but a walk state holds them as floats from 0 to 1: colour(0, 0,
// 255) is expected back as {0, 0, 1} in the colour cases below.
CombData colour(unsigned char r, unsigned char g, unsigned char b, bool inherit = false) {
    CombData d;
    d.has_rgb = true;
    d.rgb[0] = r;
    d.rgb[1] = g;
    d.rgb[2] = b;
    d.inherit = inherit;
    return d;
}

CombData region(int id) {
    CombData d;
    d.region = true;
    d.region_id = id;
    return d;
}

// Follows a path text from the top into a fresh state; the result and the state are kept.
struct Followed {
    // The state and the path are initialised before the follow, so the destructor can release both
    // even when the follow fails. A failure shows only in ret, which tests must check before they
    // trust ts or path.
    Followed(db_i *dbip, const char *text, int noisy = 1) {
        db_init_db_tree_state(&ts, dbip);
        db_full_path_init(&path);
        ret = db_follow_path_for_state(&ts, &path, text, noisy);
    }
    ~Followed() {
        db_free_full_path(&path);
        db_free_db_tree_state(&ts);
    }
    db_tree_state ts;
    db_full_path path;
    int ret;
};

/* Walk states ------------------------------------------------------------------------------ */

TEST(TreeState, InitAndDuplicate) {
    TreeDb db;
    db_tree_state ts;
    db_init_db_tree_state(&ts, db.dbip());
    EXPECT_EQ(ts.magic, RT_DBTS_MAGIC);
    EXPECT_EQ(ts.ts_dbip, db.dbip());
    EXPECT_EQ(zn_mat_is_identity(ts.ts_mat), 1);
    // The shader is an allocated empty string, not null, which is what makes the copy's null
    // shader below a real check.
    ts.ts_mater.ma_shader = zu_strdupm("", "test shader");
    zu_avs_init(&ts.ts_attrs, 4, "test attrs");
    zu_avs_add(&ts.ts_attrs, "k", "v");

    db_tree_state copy;
    db_dup_db_tree_state(&copy, &ts);
    // An empty shader is not copied; the attributes are the copy's own.
    EXPECT_EQ(copy.ts_mater.ma_shader, nullptr);
    EXPECT_STREQ(zu_avs_get(&copy.ts_attrs, "k"), "v");
    // The value already matched, so comparing the array pointers is what proves that the copy has
    // its own attribute storage. That is why both states are freed separately.
    EXPECT_NE(copy.ts_attrs.avp, ts.ts_attrs.avp);
    db_free_db_tree_state(&copy);
    // Freeing clears the database pointer and the shader but leaves the magic number, so a freed
    // state still passes for a state by its magic alone.
    EXPECT_EQ(copy.ts_dbip, nullptr);
    EXPECT_EQ(copy.magic, RT_DBTS_MAGIC);
    db_free_db_tree_state(&ts);
    EXPECT_EQ(ts.ts_mater.ma_shader, nullptr);
}

TEST(TreeState, PrintOmitsColourWhenUnset) {
    TreeDb db;
    db_tree_state ts;
    db_init_db_tree_state(&ts, db.dbip());
    // The two flags print both as a number and as names: bits 1 and 4 together give the x5
    // expected below.
    ts.ts_sofar = TS_SOFAR_REGION | TS_SOFAR_MINUS;
    {
        // The inner scope ends this capture before the second one is made, so the text without a
        // colour and the text with one are checked apart.
        DbLogCapture log;
        db_pr_tree_state(&ts);
        EXPECT_TRUE(log.has(" ts_sofar=x5 <REGION,MINUS>\n")) << log.text();
        EXPECT_FALSE(log.has("ma_color")) << log.text();
        EXPECT_TRUE(log.has(" ts_mater.ma_shader=\n")) << log.text();
    }
    ts.ts_mater.ma_has_color = 1;
    // Only the first channel is set; the other two print as 0 from the initialised state, which
    // gives "1, 0, 0".
    ts.ts_mater.ma_color[0] = 1;
    DbLogCapture log;
    db_pr_tree_state(&ts);
    EXPECT_TRUE(log.has(" ts_mater.ma_color=1, 0, 0\n")) << log.text();
    db_free_db_tree_state(&ts);
}

TEST(TreeState, CombinedStateOwnsCopies) {
    TreeDb db;
    db.leaf("s");
    Followed f(db.dbip(), "/s");
    ASSERT_EQ(f.ret, 0);
    combined_tree_state *cts = db_new_combined_tree_state(&f.ts, &f.path);
    combined_tree_state *dup = db_dup_combined_tree_state(cts);
    EXPECT_EQ(dup->magic, RT_CTS_MAGIC);
    EXPECT_EQ(text_of(&dup->cts_path), "/s");
    EXPECT_NE(dup->cts_path.fp_names, f.path.fp_names);
    // The original is freed before the duplicate is read again. If the duplicate shared the path's
    // name array with it, the text below would come from freed memory.
    db_free_combined_tree_state(cts);
    EXPECT_EQ(text_of(&dup->cts_path), "/s");
    DbLogCapture log;
    db_pr_combined_tree_state(dup);
    EXPECT_TRUE(log.has(" path='/s'\n")) << log.text();
    db_free_combined_tree_state(dup);
}

// Colours, temperatures and region data along paths through combinations.
class StateRules : public testing::Test {
  protected:
    // In the tree texts, l names a member, u is union, n is intersection and a minus sign is
    // subtraction. r1 and rsub hold the coloured blue as a unioned and as a subtracted member;
    // outer and outer_and do the same with the region r2 under union and intersection. Each pair
    // differs in its operator, and that decides whether a warning is logged.
    void SetUp() override {
        db_.leaf("s");
        db_.comb("blue", "l s", colour(0, 0, 255));
        db_.comb("r1", "u {l s} {l blue}", region(7));
        db_.comb("rsub", "- {l s} {l blue}", region(8));
        db_.comb("green_inh", "l r1", colour(0, 255, 0, true));
        db_.comb("red", "l green_inh", colour(255, 0, 0));
        db_.comb("r2", "l s", region(9));
        db_.comb("outer", "u {l s} {l r2}", region(5));
        db_.comb("outer_and", "n {l s} {l r2}", region(6));
        CombData warm;
        warm.temperature = 300;
        warm.shader = "plastic";
        db_.comb("warm", "l s", warm);
    }
    TreeDb db_;
};

// In the last case red sets {1, 0, 0} without inherit, so green_inh below it replaces that with
// {0, 1, 0}, and r1 has no colour of its own to add. In the first two cases the region comes
// before blue on the path, so blue's colour is dropped and the state ends with no colour.
TEST_F(StateRules, ColourBelowRegionIsIgnored) {
    struct Case {
        const char *name;
        const char *path;
        bool has_color;
        float rgb[3];
        const char *msg;
    } cases[] = {
        {"through union warns",
         "/r1/blue/s",
         false,
         {0, 0, 0},
         "db_apply_state_from_comb(): WARNING: color override in combination within region "
         "'/r1/blue', ignored\n"},
        {"through subtraction is silent", "/rsub/blue/s", false, {0, 0, 0}, ""},
        {"outside a region", "/blue/s", true, {0, 0, 1}, ""},
        {"inheriting colour holds below", "/red/green_inh/r1/s", true, {0, 1, 0}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DbLogCapture log;
        Followed f(db_.dbip(), c.path);
        ASSERT_EQ(f.ret, 0) << log.text();
        EXPECT_EQ(f.ts.ts_mater.ma_has_color != 0, c.has_color);
        // The rgb values are compared only where a colour is expected; the zeros in the other
        // cases are not read.
        if (c.has_color) {
            for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(f.ts.ts_mater.ma_color[k], c.rgb[k]);
        }
        // The whole log is compared, so a case with an empty message also fails on an unexpected
        // warning.
        EXPECT_EQ(log.text(), c.msg);
    }
}

// On /outer/r2/s the state takes id 5 from outer, and r2's id 9 is then ignored with a warning.
// Under the intersection in outer_and the upper id 6 wins the same way but nothing is logged.
// /r2/s alone shows that 9 is used when no region lies above.
TEST_F(StateRules, UppermostRegionWins) {
    struct Case {
        const char *name;
        const char *path;
        int regionid;
        const char *msg;
    } cases[] = {
        {"unioned region warns", "/outer/r2/s", 5,
         "WARNING: region unioned into region at '/outer/r2', lower region info ignored\n"},
        {"intersected region is silent", "/outer_and/r2/s", 6, ""},
        {"single region", "/r2/s", 9, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DbLogCapture log;
        Followed f(db_.dbip(), c.path);
        ASSERT_EQ(f.ret, 0) << log.text();
        EXPECT_TRUE(f.ts.ts_sofar & TS_SOFAR_REGION);
        EXPECT_EQ(f.ts.ts_regionid, c.regionid);
        EXPECT_EQ(log.text(), c.msg);
    }
}

TEST_F(StateRules, TemperatureAndShader) {
    Followed f(db_.dbip(), "/warm/s");
    ASSERT_EQ(f.ret, 0);
    ASSERT_NE(f.ts.ts_mater.ma_shader, nullptr);
    EXPECT_STREQ(f.ts.ts_mater.ma_shader, "plastic");

    // Applied to records: an inheriting shader keeps lower temperatures and shaders out.
    rt_comb_internal upper, lower;
    // Both records must be initialised before their shader strings are written. They live on the
    // stack, so at the end only the strings they hold are freed.
    rt_comb_internal_init(&upper);
    rt_comb_internal_init(&lower);
    upper.temperature = 300;
    upper.inherit = 1;
    zu_vls_strcpy(&upper.shader, "glass");
    lower.temperature = 10;
    zu_vls_strcpy(&lower.shader, "plastic");
    db_tree_state ts;
    db_init_db_tree_state(&ts, db_.dbip());
    // The order of the two calls stands for going down a path: upper first, then lower. As upper
    // has inherit set, 300 and "glass" survive, and lower's 10 and "plastic" leave no trace and
    // cause no error return.
    EXPECT_EQ(db_apply_state_from_comb(&ts, &f.path, &upper), 0);
    EXPECT_EQ(db_apply_state_from_comb(&ts, &f.path, &lower), 0);
    EXPECT_FLOAT_EQ(ts.ts_mater.ma_temperature, 300.0f);
    EXPECT_STREQ(ts.ts_mater.ma_shader, "glass");
    db_free_db_tree_state(&ts);

    db_init_db_tree_state(&ts, db_.dbip());
    // Setting the flag by hand makes the fresh state look as if a region had already been entered.
    // Temperature and shader then stay at their initial 0 and null, each with its own warning,
    // while the call still returns 0. The path passed in supplies the '/warm/s' of the messages.
    ts.ts_sofar = TS_SOFAR_REGION;
    DbLogCapture log;
    EXPECT_EQ(db_apply_state_from_comb(&ts, &f.path, &lower), 0);
    EXPECT_FLOAT_EQ(ts.ts_mater.ma_temperature, 0.0f);
    EXPECT_EQ(ts.ts_mater.ma_shader, nullptr);
    EXPECT_EQ(log.text(),
              "db_apply_state_from_comb(): WARNING: temperature in combination below region "
              "'/warm/s', ignored\n"
              "db_apply_state_from_comb(): WARNING: material property spec in combination below "
              "region '/warm/s', ignored\n");
    db_free_db_tree_state(&ts);
    zu_vls_free(&upper.shader);
    zu_vls_free(&upper.material);
    zu_vls_free(&lower.shader);
    zu_vls_free(&lower.material);
}

// Shows the three results of applying a member: 0 when the tree has no member of that name, 1 when
// it was found and applied, -1 when the tree names it but the database has no such object. The
// calls share one state and path, so their order matters.
TEST_F(StateRules, OneMemberByName) {
    db_tree_state ts;
    db_init_db_tree_state(&ts, db_.dbip());
    db_full_path path;
    db_full_path_init(&path);
    db_add_node_to_full_path(&path, db_.dp("rsub"));
    struct zu_vls msg = ZU_VLS_EMPTY;
    union tree *tp = db_tree_parse(&msg, "- {l s} {l blue}");
    EXPECT_EQ(db_apply_state_from_one_member(&ts, &path, "zz", 0, tp), 0);
    EXPECT_EQ(db_apply_state_from_one_member(&ts, &path, "blue", 0, tp), 1);
    EXPECT_EQ(ts.ts_sofar & TS_SOFAR_MINUS, TS_SOFAR_MINUS);
    // The path holds rsub and blue only, so the earlier call for "zz" added nothing to it.
    EXPECT_EQ(text_of(&path), "/rsub/blue");
    db_free_tree(tp);
    // Parsing accepts a name that the database doesn't hold; the lookup fails only when the member
    // is applied. The message gives the path as the successful call left it, /rsub/blue.
    tp = db_tree_parse(&msg, "l missing");
    DbLogCapture log;
    EXPECT_EQ(db_apply_state_from_one_member(&ts, &path, "missing", 0, tp), -1);
    EXPECT_EQ(log.text(), "db_lookup(missing) failed in /rsub/blue\n");
    db_free_tree(tp);
    zu_vls_free(&msg);
    db_free_full_path(&path);
    db_free_db_tree_state(&ts);
}

/* Following paths ------------------------------------------------------------------------- */

class Follow : public testing::Test {
  protected:
    // b sits in a with an offset of 4, 5, 6, m subtracts a from c, and x only wraps m. So /x/m/a/b
    // is a path through every combination, with one matrix and one subtraction on it.
    void SetUp() override {
        db_.leaf("b");
        db_.leaf("c");
        db_.comb("a", ("l b " + translate_text(4, 5, 6)).c_str());
        db_.comb("m", "- {l c} {l a}");
        db_.comb("x", "l m");
    }
    TreeDb db_;
};

// The path is given without a leading slash, yet the total path prints as "/a/b". Elements 3, 7
// and 11 of the matrix are the x, y and z offsets.
TEST_F(Follow, MemberMatrixAndTotalPath) {
    Followed f(db_.dbip(), "a/b");
    EXPECT_EQ(f.ret, 0);
    EXPECT_EQ(text_of(&f.path), "/a/b");
    EXPECT_DOUBLE_EQ(f.ts.ts_mat[3], 4.0);
    EXPECT_DOUBLE_EQ(f.ts.ts_mat[7], 5.0);
    EXPECT_DOUBLE_EQ(f.ts.ts_mat[11], 6.0);
}

TEST_F(Follow, SubtractedMemberMarksTheState) {
    Followed f(db_.dbip(), "/m/a/b");
    EXPECT_EQ(f.ret, 0);
    // The mask keeps both operator flags, so the comparison also shows that the intersection flag
    // is off. The subtraction is met at m, and its mark lasts through a down to b. c is the left
    // operand of the same subtraction and stays unmarked.
    EXPECT_EQ(f.ts.ts_sofar & (TS_SOFAR_MINUS | TS_SOFAR_INTER), TS_SOFAR_MINUS);
    Followed g(db_.dbip(), "/m/c");
    EXPECT_EQ(g.ts.ts_sofar & TS_SOFAR_MINUS, 0);
}

TEST_F(Follow, PathBelowPrimitive) {
    {
        DbLogCapture log;
        // Following from text fails early: turning the text into a path already finds that c is no
        // member of b. The check inside db_follow_path is therefore reached only by the hand-built
        // path further down.
        Followed f(db_.dbip(), "a/b/c", 1);
        EXPECT_EQ(f.ret, -1);
        EXPECT_EQ(log.text(), "db_string_to_path() failed: 'c@0' is not a child of 'b'\n");
    }
    // Built from entries directly, the continuation below the primitive is what fails.
    db_full_path np;
    db_full_path_init(&np);
    // Adding nodes one by one doesn't check that each is a member of the one before, so an
    // impossible path can be built here.
    for (const char *n : {"a", "b", "c"}) db_add_node_to_full_path(&np, db_.dp(n));
    struct Case {
        const char *name;
        int noisy;
        const char *msg;
    } cases[] = {
        {"noisy", 1,
         "db_follow_path() ERROR: path ended in leaf at '/a/b', additional path specified "
         "'/a/b/c'\n"},
        {"quiet", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh state and total path, so what the failed follow did to them can't
        // reach the next case. The noisy argument changes only the message; the result is -1
        // either way.
        db_tree_state ts;
        db_init_db_tree_state(&ts, db_.dbip());
        db_full_path total;
        db_full_path_init(&total);
        DbLogCapture log;
        EXPECT_EQ(db_follow_path(&ts, &total, &np, c.noisy, 0), -1);
        EXPECT_EQ(log.text(), c.msg);
        db_free_full_path(&total);
        db_free_db_tree_state(&ts);
    }
    db_free_full_path(&np);
}

TEST_F(Follow, DepthLimitsAndContinuation) {
    db_full_path np;
    ASSERT_EQ(db_string_to_path(&np, db_.dbip(), "/x/m/a"), 0);
    db_tree_state ts;
    db_init_db_tree_state(&ts, db_.dbip());
    db_full_path total;
    db_full_path_init(&total);
    // A negative depth leaves that many elements off the end: -1 on /x/m/a stops at /x/m. Zero,
    // used in the next follow, takes the whole path.
    EXPECT_EQ(db_follow_path(&ts, &total, &np, 1, -1), 0);
    EXPECT_EQ(text_of(&total), "/x/m");

    // Continuing from the total path: the new path's elements are members of its end.
    db_full_path more;
    db_full_path_init(&more);
    db_add_node_to_full_path(&more, db_.dp("a"));
    db_add_node_to_full_path(&more, db_.dp("b"));
    // The state and total path go on from where the first call stopped, so a is looked up in m.
    // That is also where the subtraction mark comes from, since m subtracts a.
    EXPECT_EQ(db_follow_path(&ts, &total, &more, 1, 0), 0);
    EXPECT_EQ(text_of(&total), "/x/m/a/b");
    EXPECT_TRUE(ts.ts_sofar & TS_SOFAR_MINUS);
    db_free_full_path(&more);
    db_free_full_path(&total);
    db_free_db_tree_state(&ts);
    db_free_full_path(&np);
}

// For the missing objects the import returns 1 and puts its reason in the message string; on
// success it returns 0, leaves the string empty and fills the matrix. The plain name "c" passes no
// combination, so its x offset is 0, while "a/b" picks up the 4 from a.
TEST_F(Follow, ImportAlongPathThroughWriterHandle) {
    rt_wdb *wdbp = wdb_dbopen(db_.dbip(), RT_WDB_TYPE_DB_INMEM);
    ASSERT_NE(wdbp, nullptr);
    struct Case {
        const char *name;
        const char *path;
        int ret;
        double dx;
        const char *msg;
    } cases[] = {
        {"member of a combination", "a/b", 0, 4.0, ""},
        {"plain name", "c", 0, 0.0, ""},
        {"missing plain name", "zz", 1, 0.0, "zz: not found\n"},
        {"unknown element", "a/zz", 1, 0.0,
         "wdb_import_from_path: 'a/zz' contains unknown object names\n"},
        {"continues below a primitive", "m/c/b", 1, 0.0,
         "wdb_import_from_path: 'm/c/b' contains unknown object names\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DbLogCapture log;
        struct zu_vls msg = ZU_VLS_EMPTY;
        rt_db_internal in;
        mat_t m;
        EXPECT_EQ(wdb_import_from_path2(&msg, &in, c.path, wdbp, m), c.ret);
        EXPECT_STREQ(zu_vls_cstr(&msg), c.msg);
        // The object and matrix are read, and the object freed, only after success. After a
        // failure there is nothing here that may be relied on.
        if (c.ret == 0) {
            EXPECT_EQ(in.idb_type, ID_CONSTRAINT);
            EXPECT_DOUBLE_EQ(m[3], c.dx);
            rt_db_free_internal(&in);
        }
        zu_vls_free(&msg);
    }
    struct zu_vls msg = ZU_VLS_EMPTY;
    rt_db_internal in;
    EXPECT_EQ(wdb_import_from_path(&msg, &in, "m/a/b", wdbp), 0);
    rt_db_free_internal(&in);
    zu_vls_free(&msg);
}

using FollowDeathTest = Follow;

// The path has three elements, so a depth of -3 would leave none to follow; this ends the process
// with code 12 instead of returning an error. EXPECT_EXIT runs the call in a child process, so the
// parent's state and paths are untouched and still have to be freed below. The message is a
// regular expression, hence the escaped parentheses.
TEST_F(FollowDeathTest, DepthBeyondPathIsFatal) {
    db_full_path np;
    ASSERT_EQ(db_string_to_path(&np, db_.dbip(), "/x/m/a"), 0);
    db_tree_state ts;
    db_init_db_tree_state(&ts, db_.dbip());
    db_full_path total;
    db_full_path_init(&total);
    EXPECT_EXIT(db_follow_path(&ts, &total, &np, 1, -3), testing::ExitedWithCode(12),
                "db_follow_path\\(\\) depth exceeded provided path\n");
    db_free_full_path(&total);
    db_free_db_tree_state(&ts);
    db_free_full_path(&np);
}

// The x offsets 1, 2 and 3 tell the three leaves apart. "g/s@1" means the second use of s, counted
// from 0 and skipping t, so it lands on the third leaf with offset 3 and instance 1. With the
// switch off the plain name takes the first s, with offset 1 and instance 0.
TEST(FollowInstances, RepeatedLeafSelectedByInstance) {
    struct Case {
        const char *name;
        bool ids;
        const char *path;
        double dx;
        int cinst;
    } cases[] = {
        {"switch on selects third leaf", true, "g/s@1", 3.0, 1},
        {"switch off takes the first", false, "g/s", 1.0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TreeDb db(c.ids);
        db.leaf("s");
        db.leaf("t");
        db.comb("g", ("u {u {l s " + translate_text(1, 0, 0) + "} {l t " + translate_text(2, 0, 0) +
                      "}} {l s " + translate_text(3, 0, 0) + "}")
                         .c_str());
        Followed f(db.dbip(), c.path);
        ASSERT_EQ(f.ret, 0);
        EXPECT_DOUBLE_EQ(f.ts.ts_mat[3], c.dx);
        // Asserted, not just expected, because the next line reads the second entry of the
        // instance array.
        ASSERT_EQ(f.path.fp_len, 2u);
        EXPECT_EQ(f.path.fp_cinst[1], c.cinst);
    }
}

TEST(RegionMatrix, InverseOfPathMatrix) {
    TreeDb db;
    db.leaf("s");
    db.comb("r", "l s", region(1));
    db.comb("top", ("l r " + translate_text(10, 0, 0)).c_str());
    mat_t m;
    // Moving r by 10 in top makes the path matrix add 10 to x, so the inverse holds -10. On the
    // failing path only the return value and the log are looked at, not the matrix.
    EXPECT_EQ(db_region_mat(m, db.dbip(), "/top/r"), 0);
    EXPECT_DOUBLE_EQ(m[3], -10.0);
    DbLogCapture log;
    EXPECT_EQ(db_region_mat(m, db.dbip(), "/top/zz"), -1);
    EXPECT_TRUE(log.has("db_region_mat: db_string_to_path(/top/zz) error\n")) << log.text();
}

/* Walking trees --------------------------------------------------------------------------- */

// What the callbacks of one walk saw.
struct WalkLog {
    std::mutex lock;  // guards everything below; leaves and region ends run on workers
    std::vector<std::string> starts;
    std::vector<int> start_workers;
    std::vector<std::string> leaves;
    std::vector<int> leaf_workers;
    // A multiset, because a region named twice ends twice with the same text, and because it
    // compares equal whatever order the workers finish in.
    std::multiset<std::string> regions;  // region path: its leaves in walk order
    std::vector<std::string> region_order;  // the same, in the order the region ends came
    // No region in these tests has id -1, so by default nothing is dropped.
    int drop_region_id = -1;
};

// The path is recorded before the decision to drop, so starts also lists regions that are then
// refused. Returning -1 keeps the walk out of the region; 0 lets it go on.
int on_region_start(db_tree_state *tsp, const db_full_path *pathp, const rt_comb_internal *comb,
                    void *client_data) {
    auto *wl = static_cast<WalkLog *>(client_data);
    std::lock_guard<std::mutex> g(wl->lock);
    wl->starts.push_back(text_of(pathp));
    wl->start_workers.push_back(zu_parallel_id());
    EXPECT_TRUE(tsp->ts_sofar & TS_SOFAR_REGION);
    return (comb->region_id == wl->drop_region_id) ? -1 : 0;
}

union tree *on_leaf(db_tree_state *, const db_full_path *pathp, rt_db_internal *ip,
                    void *client_data) {
    auto *wl = static_cast<WalkLog *>(client_data);
    EXPECT_EQ(ip->idb_type, ID_CONSTRAINT);
    std::lock_guard<std::mutex> g(wl->lock);
    wl->leaves.push_back(text_of(pathp));
    wl->leaf_workers.push_back(zu_parallel_id());
    // The node and its name come from the library's allocators because the tree is handed back to
    // the walk, not kept by the test. The leaf's full path serves as its name, which is how region
    // texts such as "/top/r1/s1 u /top/r1/s2" come about.
    union tree *tp = (union tree *)zu_calloc(1, sizeof(union tree), "union tree");
    tp->magic = RT_TREE_MAGIC;
    tp->tr_op = OP_DB_LEAF;
    tp->tr_l.tl_name = zu_strdupm(text_of(pathp).c_str(), "tl_name");
    return tp;
}

// Turns the finished region tree into text for comparison and returns the tree itself unchanged,
// so it stays with the walk. A tree that gives no text is recorded with nothing after the colon.
union tree *on_region_end(db_tree_state *, const db_full_path *pathp, union tree *curtree,
                          void *client_data) {
    auto *wl = static_cast<WalkLog *>(client_data);
    char *s = rt_pr_tree_str(curtree);
    std::lock_guard<std::mutex> g(wl->lock);
    wl->regions.insert(text_of(pathp) + ": " + (s ? s : ""));
    wl->region_order.push_back(text_of(pathp) + ": " + (s ? s : ""));
    if (s) zu_free(s, "rt_pr_tree_str");
    return curtree;
}

// Takes no lock, unlike the callbacks above, so it may be given only to visits that stay on one
// thread.
void record_visit(db_i *, directory *dp, void *client_data) {
    static_cast<std::vector<std::string> *>(client_data)->push_back(dp->d_namep);
}

class Walk : public testing::Test {
  protected:
    // Four kinds of tree are built on r1 and r2: a plain union (top), a subtraction between
    // regions (cut), a complement above a region (topnot) and a primitive subtracted from a union
    // of regions (spread). loop names itself, and rnot has a complement inside the region.
    void SetUp() override {
        for (const char *n : {"s1", "s2", "s3", "s4"}) db_.leaf(n);
        db_.comb("r1", "u {l s1} {l s2}", region(1));
        db_.comb("r2", "- {l s3} {l s4}", region(2));
        db_.comb("top", "u {l r1} {l r2}");
        db_.comb("loop", "u {l s1} {l loop}", region(3));
        db_.comb("cut", "- {l r1} {l r2}");
        db_.comb("rnot", "- {l s1} {! {l s2}}", region(4));
        db_.comb("topnot", "u {l r1} {! {l r2}}");
        db_.comb("spread", "- {u {l r1} {l r2}} {l s3}");
    }
    // Runs one walk with the recording callbacks and returns the walk's own result. The initial
    // state belongs to this function and is freed only after the walk has returned. An empty list
    // is allowed and passes a count of 0.
    int walk(std::vector<const char *> names, int ncpu, WalkLog *wl) {
        db_tree_state init;
        db_init_db_tree_state(&init, db_.dbip());
        int r = db_walk_tree(db_.dbip(), (int)names.size(), names.data(), ncpu, &init,
                             on_region_start, on_region_end, on_leaf, wl);
        db_free_db_tree_state(&init);
        return r;
    }
    TreeDb db_;
};

TEST_F(Walk, RegionsStartInCallerLeavesOnWorkers) {
    WalkLog wl;
    EXPECT_EQ(walk({"top"}, 4, &wl), 0);
    EXPECT_EQ(wl.starts, (std::vector<std::string>{"/top/r1", "/top/r2"}));
    // Worker number 0 is the calling thread. With four workers the leaves must come from numbers
    // of 1 or more, while region starts stay in the caller and therefore keep the tree's order.
    // The leaves are sorted before comparison because the workers' order can vary.
    EXPECT_EQ(wl.start_workers, (std::vector<int>{0, 0}));
    std::vector<std::string> leaves = wl.leaves;
    std::sort(leaves.begin(), leaves.end());
    EXPECT_EQ(leaves,
              (std::vector<std::string>{"/top/r1/s1", "/top/r1/s2", "/top/r2/s3", "/top/r2/s4"}));
    for (int w : wl.leaf_workers) EXPECT_GE(w, 1);
    EXPECT_EQ(wl.regions, (std::multiset<std::string>{"/top/r1: /top/r1/s1 u /top/r1/s2",
                                                      "/top/r2: /top/r2/s3 - /top/r2/s4"}));
}

TEST_F(Walk, BarePrimitiveIsItsOwnRegion) {
    WalkLog wl;
    // rt_debug is a global shared by all tests, so it is saved and put back straight after the
    // walk, before any check.
    unsigned saved = rt_debug;
    rt_debug |= 0x40;
    DbLogCapture log;
    EXPECT_EQ(walk({"s1"}, 1, &wl), 0);
    rt_debug = saved;
    // A primitive outside every region gets no region-start call, yet it does get a region end,
    // with its own path as the region path.
    EXPECT_TRUE(wl.starts.empty());
    EXPECT_EQ(wl.leaves, (std::vector<std::string>{"/s1"}));
    EXPECT_EQ(wl.regions.size(), 1u);
    EXPECT_EQ(wl.regions.count("/s1: /s1"), 1u);
    EXPECT_TRUE(
        log.has("NOTICE: db_recurse(): solid 's1' not contained in a region, creating a "
                "region for it of the same name.\n"))
        << log.text();
}

TEST_F(Walk, CyclicMemberIsReportedAndSkipped) {
    WalkLog wl;
    DbLogCapture log;
    // A cycle is not a failure of the walk: the result is 0, s1 is still walked, and the region
    // ends once. Depth 0 in the message is the loop the walk began with, depth 1 the member that
    // refers back to it.
    EXPECT_EQ(walk({"loop"}, 1, &wl), 0);
    EXPECT_TRUE(
        log.has("Detected cyclic reference of loop\nPath stack is:\n"
                "\tPath depth 1 is loop\n\tPath depth 0 is loop\n"
                "WARNING: skipping the cyclic reference lookup\n"))
        << log.text();
    EXPECT_EQ(wl.leaves, (std::vector<std::string>{"/loop/s1"}));
    EXPECT_EQ(wl.regions.size(), 1u);
}

// The result tells two situations apart: -2 when something was walked but some names were missing,
// -1 when there was nothing to walk at all, be it for missing names or an empty list. In the first
// two cases r1 is still walked, which gives the single region.
TEST_F(Walk, MissingNamesAreCounted) {
    struct Case {
        const char *name;
        std::vector<const char *> args;
        int ret;
        const char *msg;
    } cases[] = {
        {"one missing", {"r1", "nosuch"}, -2, "db_walk_tree: 1 item not found.\n"},
        {"two missing", {"nosuch", "r1", "zz"}, -2, "db_walk_tree: 2 items not found.\n"},
        {"nothing walked", {"nosuch"}, -1, ""},
        {"no arguments", {}, -1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WalkLog wl;
        DbLogCapture log;
        EXPECT_EQ(walk(c.args, 2, &wl), c.ret);
        // An empty message means only that the log isn't checked for that case, not that it must
        // be empty.
        if (c.msg[0]) {
            EXPECT_TRUE(log.has(c.msg)) << log.text();
            EXPECT_TRUE(log.has("db_walk_tree: warning - nosuch not found.\n")) << log.text();
            EXPECT_EQ(wl.regions.size(), 1u);
        }
    }
}

TEST_F(Walk, DroppedRegionIsNotWalked) {
    WalkLog wl;
    wl.drop_region_id = 1;
    EXPECT_EQ(walk({"top"}, 2, &wl), 0);
    // r1 was offered to the start callback and refused there, so two starts are seen but only r2
    // reaches its leaves and its region end.
    EXPECT_EQ(wl.starts.size(), 2u);
    for (const std::string &l : wl.leaves) EXPECT_EQ(l.find("/top/r1"), std::string::npos) << l;
    EXPECT_EQ(wl.regions.size(), 1u);
}

// Taking r2 away from r1 leaves one solid, so the walk gives one tree, under r1's path, with r2's
// leaves s3 and s4 inside it. All four leaves are walked, but r2 gets no region end of its own.
TEST_F(Walk, SubtractedRegionJoinsTheFirst) {
    WalkLog wl;
    EXPECT_EQ(walk({"cut"}, 2, &wl), 0);
    ASSERT_EQ(wl.regions.size(), 1u);
    const std::string &r = *wl.regions.begin();
    EXPECT_EQ(r.rfind("/cut/r1: ", 0), 0u) << r;
    EXPECT_NE(r.find("/cut/r2/s3"), std::string::npos) << r;
    EXPECT_EQ(wl.leaves.size(), 4u);
}

// A subtraction above a union of regions is spread over them: one region tree per region, in
// the regions' order, each walking the subtracted primitive as part of its region; whether or
// not the walk traces the whole tree it splits.
TEST_F(Walk, SubtractionAboveUnionGivesOneTreePerRegionInOrder) {
    for (bool traced : {false, true}) {
        SCOPED_TRACE(traced ? "traced" : "quiet");
        WalkLog wl;
        unsigned saved = rt_debug;
        if (traced) rt_debug |= RT_DEBUG_TREEWALK;
        DbLogCapture log;
        // One worker is used because region_order is compared as a sequence, which several workers
        // could fill in a different order.
        EXPECT_EQ(walk({"spread"}, 1, &wl), 0);
        rt_debug = saved;
        if (traced) {
            EXPECT_NE(log.text().find("tree after db_non_union_push():\n"), std::string::npos);
            EXPECT_NE(log.text().find("2 waiting regions:\n"), std::string::npos);
        } else {
            EXPECT_EQ(log.text(), "");
        }
        EXPECT_EQ(wl.starts, (std::vector<std::string>{"/spread/r1", "/spread/r2"}));
        // (r1 u r2) - s3 becomes r1 - s3 and r2 - s3. s3 occurs twice in the second tree, and the
        // paths keep the uses apart: /spread/r2/s3 is the region's own member, /spread/s3 the one
        // subtracted from above.
        EXPECT_EQ(
            wl.region_order,
            (std::vector<std::string>{"/spread/r1: (/spread/r1/s1 u /spread/r1/s2) - /spread/s3",
                                      "/spread/r2: (/spread/r2/s3 - /spread/r2/s4) - /spread/s3"}));
    }
}

TEST_F(Walk, SameRegionsOnOneOrManyWorkers) {
    WalkLog one, eight;
    EXPECT_EQ(walk({"top", "s3", "/top/r1/s2"}, 1, &one), 0);
    EXPECT_EQ(walk({"top", "s3", "/top/r1/s2"}, 8, &eight), 0);
    EXPECT_EQ(one.regions, eight.regions);
    // top gives two regions, the bare s3 one, and the path argument /top/r1/s2 one more, so four
    // in all.
    EXPECT_EQ(one.regions.size(), 4u);
    for (int w : one.leaf_workers) EXPECT_EQ(w, 0);  // one worker runs in the calling thread
}

TEST_F(Walk, ComplementedMemberIsWalkedThrough) {
    WalkLog wl;
    EXPECT_EQ(walk({"rnot"}, 1, &wl), 0);
    EXPECT_EQ(wl.leaves, (std::vector<std::string>{"/rnot/s1", "/rnot/s2"}));
    EXPECT_EQ(wl.regions.size(), 1u);
    Followed f(db_.dbip(), "/rnot/s2");
    EXPECT_EQ(f.ret, 0);
    // The complement doesn't cancel the mark: s2 lies on the right side of the subtraction and
    // keeps its flag.
    EXPECT_TRUE(f.ts.ts_sofar & TS_SOFAR_MINUS);
    std::vector<std::string> visited;
    db_treewalk_basic(db_.dbip(), db_.dp("rnot"), record_visit, record_visit, &visited);
    // The plain visit also passes through the complement, and reports the combination after both
    // of its members.
    EXPECT_EQ(visited, (std::vector<std::string>{"s1", "s2", "rnot"}));

    // Above regions, the complement stays over the region it holds.
    WalkLog above;
    EXPECT_EQ(walk({"topnot"}, 2, &above), 0);
    EXPECT_EQ(above.starts, (std::vector<std::string>{"/topnot/r1", "/topnot/r2"}));
    EXPECT_EQ(above.leaves.size(), 4u);
    EXPECT_EQ(above.regions.size(), 2u);
}

// Region ids seen by the region-end callback, by region path; region ends run on workers.
struct RegionIds {
    std::mutex lock;
    std::multimap<std::string, int> ids;
};

union tree *record_region_id(db_tree_state *tsp, const db_full_path *pathp, union tree *curtree,
                             void *client_data) {
    auto *r = static_cast<RegionIds *>(client_data);
    std::lock_guard<std::mutex> g(r->lock);
    r->ids.emplace(text_of(pathp), tsp->ts_regionid);
    return curtree;
}

// Gives the walk no tree for a leaf. Region ends still come, as the count of two in the next test
// shows, so this suits tests that look only at region data.
union tree *no_leaf(db_tree_state *, const db_full_path *, rt_db_internal *, void *) {
    return nullptr;
}

TEST_F(Walk, RegionDataComesFromAttributesInBothPasses) {
    // The regions' combinations are refreshed from their attributes where the first pass stops
    // and again where the second walks them: a good value wins, and every complaint about a bad
    // one, from reading the combination or from refreshing it, is made by each pass.
    ASSERT_EQ(db5_update_attribute("r1", "region_id", "0x10", db_.dbip()), 0);
    ASSERT_EQ(db5_update_attribute("r1", "color", "red", db_.dbip()), 0);
    ASSERT_EQ(db5_update_attribute("r2", "region_id", "12abc", db_.dbip()), 0);
    RegionIds found;
    const std::multimap<std::string, int> &ids = found.ids;
    db_tree_state init;
    db_init_db_tree_state(&init, db_.dbip());
    const char *names[] = {"top"};
    DbLogCapture log;
    EXPECT_EQ(db_walk_tree(db_.dbip(), 1, names, 2, &init, nullptr, record_region_id, no_leaf,
                           &found),
              0);
    db_free_db_tree_state(&init);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids.find("/top/r1")->second, 16);
    // For r2 only the region end itself is checked; which id it carries after the bad value is
    // left open here.
    EXPECT_EQ(ids.count("/top/r2"), 1u);
    const std::string &t = log.text();
    for (const std::string msg : {"WARNING: [r2] has invalid region_id value [12abc]\n",
                                  "unable to parse 'rgb' attribute 'red'\n"}) {
        size_t seen = 0;
        for (size_t at = t.find(msg); at != std::string::npos; at = t.find(msg, at + 1)) seen++;
        // One complaint from each of the two passes makes two. A count, not a plain search, is
        // needed to notice a pass that stays silent or repeats itself.
        EXPECT_EQ(seen, 2u) << msg << t;
    }
}

TEST_F(Walk, RegionNamedTwiceIsWalkedTwice) {
    db_.comb("twice", "u {l r1} {l r1}");
    WalkLog wl;
    EXPECT_EQ(walk({"twice"}, 2, &wl), 0);
    // Both uses have the same path, so they can be told apart only by counting: two starts, two
    // leaves each and two equal region texts.
    EXPECT_EQ(wl.starts, (std::vector<std::string>{"/twice/r1", "/twice/r1"}));
    EXPECT_EQ(wl.leaves.size(), 4u);
    EXPECT_EQ(wl.regions.count("/twice/r1: /twice/r1/s1 u /twice/r1/s2"), 2u);
}

// The shader and attributes of a state as one line.
std::string state_text(const db_tree_state *tsp) {
    std::string t = tsp->ts_mater.ma_shader ? tsp->ts_mater.ma_shader : "(none)";
    for (size_t i = 0; i < tsp->ts_attrs.count; i++)
        t += std::string(" ") + tsp->ts_attrs.avp[i].name + "=" +
             (tsp->ts_attrs.avp[i].value ? tsp->ts_attrs.avp[i].value : "");
    return t;
}

// What follows `prefix` in the first entry of `seen` that starts with it.
std::string state_text_of_first(const std::multiset<std::string> &seen, const std::string &prefix) {
    for (const std::string &t : seen)
        if (t.rfind(prefix, 0) == 0) return t.substr(prefix.size());
    return "(missing)";
}

// Records the state every leaf and region end receives, then scribbles on it: the walk must
// hand the next callback a state as fresh as if nothing had touched this one.
struct StateLog {
    std::mutex lock;  // guards the map; callbacks run on workers
    std::multiset<std::string> seen;
};

// Damages the attributes in one of three ways, by adding a new name, freeing the whole set or
// adding again under an existing name, and in every case replaces the shader. The last way needs
// at least one attribute, hence the count check. The shader is freed and allocated anew because
// the state owns that string.
void scribble(db_tree_state *tsp, int how) {
    switch (how % 3) {
        case 0:
            zu_avs_add(&tsp->ts_attrs, "scribble", "x");
            break;
        case 1:
            zu_avs_free(&tsp->ts_attrs);
            break;
        default:
            if (tsp->ts_attrs.count > 0) zu_avs_add(&tsp->ts_attrs, tsp->ts_attrs.avp[0].name, "y");
            break;
    }
    if (tsp->ts_mater.ma_shader) zu_free(tsp->ts_mater.ma_shader, "test shader");
    tsp->ts_mater.ma_shader = zu_strdupm("junk", "test shader");
}

union tree *scribbling_leaf(db_tree_state *tsp, const db_full_path *pathp, rt_db_internal *,
                            void *client_data) {
    auto *sl = static_cast<StateLog *>(client_data);
    {
        // Only the shared set needs the lock. The state must be recorded before it is scribbled
        // on, or the test would find its own marks.
        std::lock_guard<std::mutex> g(sl->lock);
        sl->seen.insert(text_of(pathp) + ": " + state_text(tsp));
    }
    // The second character of the leaf's name picks the damage: for s1 it is '1', code 49, and 49
    // % 3 = 1 frees the set; s2 gives 2 and adds under an existing name; s3 gives 0 and adds a new
    // one.
    scribble(tsp, (int)pathp->fp_names[pathp->fp_len - 1]->d_namep[1]);
    return nullptr;
}

union tree *scribbling_region_end(db_tree_state *tsp, const db_full_path *pathp,
                                  union tree *curtree, void *client_data) {
    auto *sl = static_cast<StateLog *>(client_data);
    {
        std::lock_guard<std::mutex> g(sl->lock);
        // The "end " prefix keeps region ends from being mistaken for leaf entries, which start
        // with the path.
        sl->seen.insert("end " + text_of(pathp) + ": " + state_text(tsp));
    }
    // The path length varies the damage by depth: /top/ra has length 2 and /top/g/rb has length 3,
    // which gives cases 2 and 0.
    scribble(tsp, (int)pathp->fp_len);
    return curtree;
}

TEST(WalkStates, CallbacksGetFreshStatesWhateverTheLastOneDid) {
    // Regions with different shaders and region data, some nested a level deeper, so that
    // consecutive leaves and region ends on one worker get states of other regions and depths.
    TreeDb db;
    for (const char *n : {"s1", "s2", "s3", "s4", "s5", "s6"}) db.leaf(n);
    CombData plastic = region(1);
    plastic.shader = "plastic";
    CombData glass = region(2);
    glass.shader = "glass";
    CombData plain = region(3);
    db.comb("ra", "u {l s1} {u {l s2} {l s3}}", plastic);
    db.comb("rb", "u {l s4} {l s5}", glass);
    db.comb("rc", "u {l s6} {l s1}", plain);
    db.comb("g", "u {l rb} {l rc}");
    db.comb("top", "u {l ra} {u {l g} {u {l ra} {l rc}}}");
    std::multiset<std::string> by_ncpu[3];
    const int ncpus[3] = {1, 2, 4};
    for (int k = 0; k < 3; k++) {
        SCOPED_TRACE(ncpus[k]);
        StateLog sl;
        db_tree_state init;
        db_init_db_tree_state(&init, db.dbip());
        const char *names[] = {"top"};
        EXPECT_EQ(db_walk_tree(db.dbip(), 1, names, ncpus[k], &init, nullptr, scribbling_region_end,
                               scribbling_leaf, &sl),
                  0);
        db_free_db_tree_state(&init);
        by_ncpu[k] = sl.seen;
        // ra has three leaves and is used twice, rb has two and is used once, rc has two and is
        // used twice: 6 + 2 + 4 = 12. The uses add up to the 5 region ends.
        EXPECT_EQ(sl.seen.size(), 17u);  // 12 leaves and 5 region ends
        for (const std::string &t : sl.seen) {
            SCOPED_TRACE(t);
            EXPECT_EQ(t.find("junk"), std::string::npos);
            EXPECT_EQ(t.find("scribble"), std::string::npos);
            EXPECT_EQ(t.find("=y"), std::string::npos);
            const bool in_a = t.find("/ra") != std::string::npos;
            const bool in_b = t.find("/rb") != std::string::npos;
            // The spaces on both sides match the shader's place in the text, after the colon and
            // before the first attribute. Comparing two booleans checks both directions: the
            // shader must be there inside its own region and absent elsewhere.
            EXPECT_EQ(t.find(" plastic ") != std::string::npos, in_a);
            EXPECT_EQ(t.find(" glass ") != std::string::npos, in_b);
            if (!in_a && !in_b) {
                EXPECT_NE(t.find(": (none) "), std::string::npos);
            }
            const char *id = in_a ? "region_id=1" : in_b ? "region_id=2" : "region_id=3";
            EXPECT_NE(t.find(id), std::string::npos);
        }
        // Every use of a region sees the same state at its leaves and its end.
        EXPECT_EQ(sl.seen.count("/top/ra/s2: " + state_text_of_first(sl.seen, "/top/ra/s1: ")), 2u);
    }
    EXPECT_EQ(by_ncpu[0], by_ncpu[1]);
    EXPECT_EQ(by_ncpu[0], by_ncpu[2]);
}

// Unlike the scribbling callback this one leaves the state alone, so the tests below see what the
// walk itself delivers.
union tree *record_leaf_state(db_tree_state *tsp, const db_full_path *pathp, rt_db_internal *,
                              void *client_data) {
    auto *sl = static_cast<StateLog *>(client_data);
    std::lock_guard<std::mutex> g(sl->lock);
    sl->seen.insert(text_of(pathp) + ": " + state_text(tsp));
    return nullptr;
}

int keep_every_region(db_tree_state *, const db_full_path *, const rt_comb_internal *, void *) {
    return 0;
}

TEST_F(Walk, LeavesSeeTheirRegionsAttributesWithOrWithoutAStartCallback) {
    // Whether a region-start callback sees the states of the first pass or not, every leaf gets
    // its region's attributes, also below a region subtracted from another one (walked as part
    // of the first), on one worker or several.
    ASSERT_EQ(db5_update_attribute("r1", "tag", "one", db_.dbip()), 0);
    ASSERT_EQ(db5_update_attribute("r2", "tag", "two", db_.dbip()), 0);
    const char *names[] = {"cut", "top"};
    std::vector<std::multiset<std::string>> seen;
    // The cast gives both list entries the same function pointer type; a bare nullptr would stop
    // the list's type from being deduced.
    for (db_region_start_func_t start : {(db_region_start_func_t) nullptr, keep_every_region}) {
        for (int ncpu : {1, 2}) {
            SCOPED_TRACE(std::string(start ? "with" : "without") + " start callback, ncpu " +
                         std::to_string(ncpu));
            StateLog sl;
            db_tree_state init;
            db_init_db_tree_state(&init, db_.dbip());
            EXPECT_EQ(db_walk_tree(db_.dbip(), 2, names, ncpu, &init, start, nullptr,
                                   record_leaf_state, &sl),
                      0);
            db_free_db_tree_state(&init);
            // cut and top each reach the four leaves of r1 and r2, so eight entries. In cut, r2 is
            // walked as part of r1's tree, yet its leaves must carry r2's tag and not r1's.
            ASSERT_EQ(sl.seen.size(), 8u);
            for (const std::string &t : sl.seen) {
                SCOPED_TRACE(t);
                const bool below_r2 = t.find("/r2/") != std::string::npos;
                EXPECT_NE(t.find(below_r2 ? " tag=two" : " tag=one"), std::string::npos);
                EXPECT_EQ(t.find(below_r2 ? " tag=one" : " tag=two"), std::string::npos);
            }
            seen.push_back(sl.seen);
        }
    }
    // All four combinations of callback and worker count are compared with the first, the walk
    // without a callback on one worker.
    for (size_t k = 1; k < seen.size(); k++) EXPECT_EQ(seen[k], seen[0]) << k;
}

TEST_F(Walk, LeafStatesHoldTheRegionsAttributesAsAMergeGivesThem) {
    // Where the walk enters a region's combination it may hand the combination's attributes to
    // the state rather than copy them: the leaves still see what merging the combination's
    // attributes into an empty set gives, pair for pair and in that order, from a walk on one worker or
    // several and from db_recurse alone.
    const std::pair<const char *, const char *> added[] = {
        {"tag", "one"}, {"alpha", "a"}, {"zeta", ""}, {"beta", "b"}};
    for (const auto &kv : added)
        ASSERT_EQ(db5_update_attribute("r1", kv.first, kv.second, db_.dbip()), 0);
    struct directory *r1 = db_lookup(db_.dbip(), "r1", 0);
    ASSERT_NE(r1, nullptr);
    rt_db_internal stored;
    ASSERT_EQ(rt_db_get_internal(&stored, r1, db_.dbip(), nullptr), ID_COMBINATION);
    // The four attributes added above plus at least one that the region already had.
    ASSERT_GE(stored.idb_attrs.count, 5u);
    zu_attribute_value_set merged;
    zu_avs_init_empty(&merged);
    zu_avs_merge(&merged, &stored.idb_attrs);
    db_tree_state ref;
    db_init_db_tree_state(&ref, db_.dbip());
    // The state's own set is released first, then it takes over merged by plain assignment. From
    // there on the array belongs to ref and is freed with it; freeing merged as well would release
    // it twice.
    zu_avs_free(&ref.ts_attrs);
    ref.ts_attrs = merged;
    // ref has no shader, so its text starts with "(none)", which is cut off to leave just the
    // attribute pairs.
    const std::string want = state_text(&ref).substr(std::string("(none)").size());
    db_free_db_tree_state(&ref);
    rt_db_free_internal(&stored);

    // Skips 8 characters from the colon: 2 for the ": " and 6 for "(none)". It fits only lines
    // whose state has no shader, which holds for the regions walked here.
    const auto attrs_of = [](const std::string &line) { return line.substr(line.find(": ") + 8); };
    for (const char *name : {"r1", "top"}) {
        for (int ncpu : {1, 2}) {
            SCOPED_TRACE(std::string(name) + " on " + std::to_string(ncpu));
            StateLog sl;
            db_tree_state init;
            db_init_db_tree_state(&init, db_.dbip());
            const char *names[] = {name};
            EXPECT_EQ(db_walk_tree(db_.dbip(), 1, names, ncpu, &init, nullptr, nullptr,
                                   record_leaf_state, &sl),
                      0);
            db_free_db_tree_state(&init);
            size_t below_r1 = 0;
            for (const std::string &t : sl.seen) {
                if (t.find("r1/") == std::string::npos) continue;
                below_r1++;
                EXPECT_EQ(attrs_of(t), want) << t;
            }
            // Makes sure that the comparison in the loop really ran for both leaves of r1; without
            // it a walk that found none would pass. Leaves below r2, met when walking top, are
            // skipped.
            EXPECT_EQ(below_r1, 2u);
        }
    }
    StateLog sl;
    db_tree_state ts;
    db_init_db_tree_state(&ts, db_.dbip());
    // Without db_walk_tree the leaf callback has to be put into the state by hand, and the path
    // must already hold the combination to be walked.
    ts.ts_leaf_func = record_leaf_state;
    db_full_path path;
    db_full_path_init(&path);
    db_add_node_to_full_path(&path, r1);
    combined_tree_state *slot = nullptr;
    // The call returns a tree even though the callback gives none for the leaves, and it fills
    // slot with a combined state. Both belong to the caller and are freed separately.
    union tree *tp = db_recurse(&ts, &path, &slot, &sl);
    ASSERT_NE(tp, nullptr);
    db_free_tree(tp);
    ASSERT_NE(slot, nullptr);
    db_free_combined_tree_state(slot);
    db_free_full_path(&path);
    db_free_db_tree_state(&ts);
    ASSERT_EQ(sl.seen.size(), 2u);
    for (const std::string &t : sl.seen) EXPECT_EQ(attrs_of(t), want) << t;
}

// How many times `msg` occurs in `text`.
size_t occurrences(const std::string &text, const std::string &msg) {
    size_t seen = 0;
    for (size_t at = text.find(msg); at != std::string::npos; at = text.find(msg, at + 1)) seen++;
    return seen;
}

TEST(WalkMany, LargeGroupWalksTheSameOnOneOrManyWorkers) {
    // A group of many members: regions, a nested group, a region named twice, an unreadable
    // combination, a missing name and the group itself. Every worker count gives the same
    // region starts in the same order, the same regions, and each complaint once.
    TreeDb db;
    // Each round wraps the text so far as the left side of a new union: "l self", then "u {l self}
    // {l r0}", and so on. After 40 rounds the self reference is the deepest and leftmost member.
    // Each region also names s0, so that leaf is shared by all of them.
    std::string tree = "l self";
    for (int i = 0; i < 40; i++) {
        const std::string s = "s" + std::to_string(i), r = "r" + std::to_string(i);
        db.leaf(s.c_str());
        db.comb(r.c_str(), ("u {l " + s + "} {l s0}").c_str(), region(100 + i));
        tree = "u {" + tree + "} {l " + r + "}";
    }
    db.comb("inner", "u {l r1} {l r2}");
    // The combination is stored as raw bytes because its body must be unreadable: it starts with
    // 9, which the import reports as an unknown width code.
    Bytes bad = object_bytes("bad", false, 1, ID_COMBINATION, {}, Bytes{9, 0, 0});
    zu_external ext;
    make_external(&ext, bad);
    ASSERT_EQ(wdb_export_external(wdb_dbopen(db.dbip(), RT_WDB_TYPE_DB_INMEM), &ext, "bad",
                                  RT_DIR_COMB, ID_COMBINATION),
              0);
    zu_free_external(&ext);
    tree = "u {u {u {u {" + tree + "} {l inner}} {l bad}} {l nosuch}} {l r7}";
    db.comb("self", tree.c_str());

    WalkLog logs[3];
    std::string texts[3];
    const int ncpus[3] = {1, 3, 8};
    for (int k = 0; k < 3; k++) {
        SCOPED_TRACE(ncpus[k]);
        DbLogCapture log;
        db_tree_state init;
        db_init_db_tree_state(&init, db.dbip());
        const char *names[] = {"self"};
        EXPECT_EQ(db_walk_tree(db.dbip(), 1, names, ncpus[k], &init, on_region_start,
                               on_region_end, on_leaf, &logs[k]),
                  0);
        db_free_db_tree_state(&init);
        texts[k] = log.text();
        // 40 regions directly in the group, two more through inner and the second use of r7 make
        // 43. The unreadable combination, the missing name and the self reference add none, and
        // the walk still returns 0.
        EXPECT_EQ(logs[k].starts.size(), 43u);
        EXPECT_EQ(logs[k].regions.size(), 43u);
        EXPECT_EQ(logs[k].regions.count("/self/r7: /self/r7/s7 u /self/r7/s0"), 2u);
        EXPECT_EQ(logs[k].regions.count("/self/inner/r2: /self/inner/r2/s2 u /self/inner/r2/s0"),
                  1u);
        for (const char *msg : {"db_recurse() rt_db_get_internal(bad) FAIL\n",
                                "Detected cyclic reference of self\n",
                                "db_lookup(nosuch) failed in /self\n"})
            EXPECT_EQ(occurrences(texts[k], msg), 1u) << msg << texts[k];
    }
    for (int k = 1; k < 3; k++) {
        // Starts are compared in order, leaves only after sorting, since the order in which
        // workers reach leaves may differ from run to run.
        EXPECT_EQ(logs[k].starts, logs[0].starts);
        EXPECT_EQ(logs[k].regions, logs[0].regions);
        std::vector<std::string> a = logs[k].leaves, b = logs[0].leaves;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(a, b);
        const std::string line = "rt_comb_import5: unknown width code 9\n";
        // The import's own complaint is compared with the count from the one-worker walk, not with
        // a fixed number.
        EXPECT_EQ(occurrences(texts[k], line), occurrences(texts[0], line));
    }
}

/* The plain visit ------------------------------------------------------------------------- */

// Instance numbers of the leaves walked inside regions.
union tree *record_instance(db_tree_state *, const db_full_path *pathp, rt_db_internal *,
                            void *client_data) {
    auto *wl = static_cast<WalkLog *>(client_data);
    std::lock_guard<std::mutex> g(wl->lock);
    // The instance number of the last path element is written after a '#', because the path text
    // shows an instance only in some cases: "/r/s#0" for the first use, "/r/s@1#1" for the second.
    wl->leaves.push_back(text_of(pathp) + "#" + std::to_string(pathp->fp_cinst[pathp->fp_len - 1]));
    return nullptr;
}

TEST(WalkInstances, FedInstanceTurnsOnCountingInRegions) {
    // A region naming the same member twice: the workers number the two uses only when the
    // walk feeds an instance whose database has the instance-specifier switch on.
    struct Case {
        const char *name;
        bool ids;
        bool feed;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"switch on, instance fed", true, true, {"/r/s#0", "/r/s@1#1"}},
        {"switch on, no instance", true, false, {"/r/s#0", "/r/s#0"}},
        {"switch off, instance fed", false, true, {"/r/s#0", "/r/s#0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TreeDb db(c.ids);
        db.leaf("s");
        db.comb("r", "u {l s} {l s}", region(1));
        struct rt_i rti;
        // The instance is zeroed and gets only its magic number and database, the two fields this
        // test sets for the walk.
        memset(&rti, 0, sizeof(rti));
        rti.magic = RTI_MAGIC;
        rti.rti_db = db.dbip();
        db_tree_state init;
        db_init_db_tree_state(&init, db.dbip());
        if (c.feed) init.ts_rti = &rti;
        WalkLog wl;
        const char *names[] = {"r"};
        EXPECT_EQ(db_walk_tree(db.dbip(), 1, names, 2, &init, nullptr, nullptr, record_instance,
                               &wl),
                  0);
        db_free_db_tree_state(&init);
        std::vector<std::string> leaves = wl.leaves;
        // Sorting makes the result independent of the workers. '#' comes before '@' in ASCII, so
        // "/r/s#0" stays ahead of "/r/s@1#1", as the expected lists have it.
        std::sort(leaves.begin(), leaves.end());
        EXPECT_EQ(leaves, c.want);
    }
}

TEST_F(Walk, BasicVisitOrder) {
    std::vector<std::string> combs_and_leaves;
    db_treewalk_basic(db_.dbip(), db_.dp("top"), record_visit, record_visit, &combs_and_leaves);
    EXPECT_EQ(combs_and_leaves,
              (std::vector<std::string>{"s1", "s2", "r1", "s3", "s4", "r2", "top"}));
    std::vector<std::string> leaves_only;
    // With no callback for combinations r2 itself is left out, and only its leaves are recorded.
    db_functree(db_.dbip(), db_.dp("r2"), nullptr, record_visit, nullptr, &leaves_only);
    EXPECT_EQ(leaves_only, (std::vector<std::string>{"s3", "s4"}));
    // A null start object visits nothing, so the two names from the call before are still all
    // there is.
    db_treewalk_basic(db_.dbip(), nullptr, record_visit, record_visit, &leaves_only);
    EXPECT_EQ(leaves_only.size(), 2u);
}

}  // namespace
