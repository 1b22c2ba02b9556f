// Path queries of the drawing state: digesting and printing paths, operators, matrices,
// colours, bounding boxes, top objects and natural order.

#include <math.h>

#include <geocmd/dbi_state.h>
#include "dbi_state/dbi_state_private.h"
#include <geocmd/draw_cache.h>
#include <tracer/mem.h>
#include <zu/color.h>

#include "drawing_fixture.h"

namespace {

// The base tree is top = a + wheel + wheel, with a = b - c and wheel = rim, while hub stands
// alone. The second use of wheel in top is addressed as wheel@1. Tests add further objects to db_
// before their first call of state().
class DbiPathsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        db_.box("b");
        db_.box("c");
        db_.box("rim");
        db_.comb("wheel", {{"rim"}});
        db_.box("hub");
        db_.comb("a", {{"b"}, {"c", '-'}});
        db_.comb("top", {{"a"}, {"wheel"}, {"wheel"}});
    }
    // Builds the context and the state on the first call and returns the same state afterwards.
    // Objects written later are not part of that first build and have to be announced, as the
    // cycle test does with update_dp.
    DbiState &state() {
        if (!state_) {
            ctx_ = std::make_unique<Context>(db_.dbip());
            state_ = std::make_unique<DbiState>(ctx_->get());
        }
        return *state_;
    }
    // The state was built from the context's pointer, so it has to go first.
    void TearDown() override {
        state_.reset();
        ctx_.reset();
    }

    // Members are destroyed in reverse order, so the cache folder outlives the database, the
    // context and the state.
    CacheFolder cache_;
    TestDb db_;
    std::unique_ptr<Context> ctx_;
    std::unique_ptr<DbiState> state_;
};

TEST_F(DbiPathsTest, DigestPath) {
    struct Case {
        const char *name;
        const char *text;
        std::vector<const char *> elements;  // empty: no path
        const char *message;                 // null: nothing logged
    } cases[] = {
        {"root", "/", {}, nullptr},
        {"empty", "", {}, nullptr},
        {"single_unknown", "nosuch", {"nosuch"}, nullptr},
        {"leading_slashes", "//top/a", {"top", "a"}, nullptr},
        {"doubled_slash", "top//a/b", {"top", "a", "b"}, nullptr},
        {"cycle", "a/b/a", {}, nullptr},
        {"not_a_member", "a/x", {}, "Invalid element path: x\n"},
        {"below_primitive", "b/c", {}, nullptr},
        {"instance", "top/wheel@1", {"top", "wheel@1"}, nullptr},
        {"through_instance", "top/wheel@1/rim", {"top", "wheel@1", "rim"}, nullptr},
        {"below_instance", "top/wheel@1/hub", {}, "Invalid element path: hub\n"},
    };
    // A single name is hashed even if no such object exists, but a name below a known combination
    // must be one of its members. A wrong member gives an empty path and a message, while a cycle
    // or a step below a primitive gives an empty path silently.
    DbiState &s = state();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        std::vector<unsigned long long> want;
        // An instance such as wheel@1 is hashed with its suffix, so it has a different hash from
        // wheel.
        for (const char *e : c.elements) want.push_back(name_hash(e));
        EXPECT_EQ(s.digest_path(c.text), want);
        // A null message means the log must be empty, not that it goes unchecked.
        EXPECT_EQ(log.text(), c.message ? c.message : "");
    }
    EXPECT_TRUE(s.digest_path(nullptr).empty());
}

// With the C++ escapes resolved, a backslash before a slash keeps the slash in the name, four
// backslashes end up as one, and a lone backslash at the end is dropped.
TEST_F(DbiPathsTest, EscapedSeparatorsStayInTheName) {
    struct Case {
        const char *text;
        const char *element;
    } cases[] = {
        {"a\\/b", "a/b"},
        {"x\\\\\\\\y", "x\\y"},
        {"q\\", "q"},
    };
    DbiState &s = state();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(s.digest_path(c.text), std::vector<unsigned long long>{name_hash(c.element)});
    }
}

TEST_F(DbiPathsTest, PrintPath) {
    DbiState &s = state();
    const std::vector<unsigned long long> p = {name_hash("top"), name_hash("a"), name_hash("b")};
    // The second argument limits how many elements are used: 2 of the 3 gives top/a, and 0 means
    // the whole path.
    EXPECT_STREQ(s.pathstr(p, 2), "top/a");
    EXPECT_STREQ(s.pathstr(p, 0), "top/a/b");
    // A zero hash stands for no element and is skipped together with its separator.
    EXPECT_STREQ(s.pathstr({name_hash("top"), 0, name_hash("a")}), "top/a");
    // Limiting a path to two elements must hash the same as a path made of just those two, and the
    // empty path hashes to 0.
    EXPECT_EQ(s.path_hash(p, 2), s.path_hash({p[0], p[1]}, 0));
    EXPECT_EQ(s.path_hash({}, 0), 0u);

    struct zu_vls v = ZU_VLS_EMPTY;
    zu_vls_strcpy(&v, "kept");
    // Printing appends to the string, so an empty path has to leave the earlier text alone.
    s.print_path(&v, {}, 0, 0);
    EXPECT_STREQ(zu_vls_cstr(&v), "kept");
    zu_vls_free(&v);
}

TEST_F(DbiPathsTest, UnknownHashPrintsNothing) {
    DbiState &s = state();
    LogCapture log;
    struct zu_vls v = ZU_VLS_EMPTY;
    EXPECT_EQ(s.print_hash(&v, 12345), 0);
    EXPECT_STREQ(zu_vls_cstr(&v), "");
    EXPECT_TRUE(log.has("DbiState::print_hash failure, dbi_state::727 - a hash not known"));
    // The unknown element prints nothing and no second separator, so the slash after top joins
    // directly to a. When the unknown element comes last, as in the next check, that slash is left
    // at the end.
    EXPECT_STREQ(s.pathstr({name_hash("top"), 12345, name_hash("a")}), "top/a");
    EXPECT_STREQ(s.pathstr({name_hash("top"), 12345}), "top/");
    EXPECT_EQ(s.valid_hash(12345), 0);
    EXPECT_EQ(s.valid_hash_path({name_hash("top"), 12345}), 0);
    // An empty path has no unknown element and therefore counts as valid.
    EXPECT_EQ(s.valid_hash_path({}), 1);
    zu_vls_free(&v);
}

TEST_F(DbiPathsTest, OperatorsAlongPaths) {
    DbiState &s = state();
    const unsigned long long top = name_hash("top"), a = name_hash("a");
    EXPECT_EQ(s.bool_op(a, name_hash("c")), '-');
    EXPECT_EQ(s.bool_op(a, name_hash("b")), 'u');
    EXPECT_EQ(s.bool_op(name_hash("b"), name_hash("c")), 'u');  // never recorded
    // A parent of 0 means there is no combination above, which is treated as a union.
    EXPECT_EQ(s.bool_op(0, a), 'u');
    // c is subtracted in a, so the path ending in it is a subtraction; b in the same combination
    // is not. A path of one element has no operator to look at.
    EXPECT_EQ(s.path_is_subtraction({top, a, name_hash("c")}), 1);
    EXPECT_EQ(s.path_is_subtraction({top, a, name_hash("b")}), 0);
    EXPECT_EQ(s.path_is_subtraction({top}), 0);
}

TEST_F(DbiPathsTest, MatricesAlongPaths) {
    mat_t up, right;
    memcpy(up, zn_mat_identity, sizeof(mat_t));
    // Entries 3, 7 and 11 of the matrix hold the x, y and z translation, so this moves by 2 along
    // z and the next one by 3 along x.
    up[11] = 2.0;
    memcpy(right, zn_mat_identity, sizeof(mat_t));
    right[3] = 3.0;
    db_.comb("inner", {{"b", 'u', right}});
    db_.comb("outer", {{"inner", 'u', up}});
    DbiState &s = state();
    const std::vector<unsigned long long> p = {name_hash("outer"), name_hash("inner"),
                                               name_hash("b")};
    mat_t m;
    // The step from outer to inner adds 2 in z and the step from inner to b adds 3 in x, so the
    // path's matrix carries both.
    ASSERT_EQ(s.get_path_matrix(m, p), 1);
    EXPECT_EQ(m[3], 3.0);
    EXPECT_EQ(m[11], 2.0);
    // A single element has no matrix above it: the result is 0 and the output becomes the
    // identity. m still held the product from before, so the comparison proves that it was
    // overwritten.
    EXPECT_EQ(s.get_path_matrix(m, {name_hash("outer")}), 0);
    mat_t ident;
    memcpy(ident, zn_mat_identity, sizeof(mat_t));
    EXPECT_EQ(memcmp(m, ident, sizeof(mat_t)), 0);

    struct zu_vls v = ZU_VLS_EMPTY;
    // No step of this path carries a matrix, so it prints as plain names even with the last
    // argument set to 1.
    s.print_path(&v, {name_hash("top"), name_hash("a"), name_hash("b")}, 0, 1);
    EXPECT_STREQ(zu_vls_cstr(&v), "top/a/b");
    zu_vls_free(&v);
}

TEST_F(DbiPathsTest, PathColour) {
    db_.box("leaf");
    db_.attr("leaf", "color", "0/0/255");
    db_.comb("reg", {{"leaf"}});
    db_.attr("reg", "region", "R");
    db_.attr("reg", "region_id", "1000");
    db_.attr("reg", "color", "255/255/0");
    db_.comb("inh", {{"leaf"}});
    db_.attr("inh", "inherit", "1");
    db_.attr("inh", "color", "1/2/3");
    db_.box("plain");
    DbiState &s = state();

    struct zu_color col;
    unsigned char rgb[3];
    // No table: the inherited colour, then the leaf's own, then red
    ASSERT_EQ(s.path_color(&col, {name_hash("inh"), name_hash("leaf")}), 1);
    zu_color_to_rgb_chars(&col, rgb);
    // color_int packs red into the lowest byte, then green, then blue: 1/2/3 gives 1 + 512 +
    // 196608 = 197121.
    EXPECT_EQ(DbiState::color_int(&col), 1u + 2u * 256 + 3u * 65536);
    ASSERT_EQ(s.path_color(&col, {name_hash("reg"), name_hash("leaf")}), 1);
    // The value is 255 * 65536, pure blue. The region does not set inherit, so the leaf's own
    // colour wins over the region's yellow.
    EXPECT_EQ(DbiState::color_int(&col), 16711680u);
    EXPECT_EQ(s.path_color(&col, {name_hash("plain")}), 0);
    // Nothing along the path has a colour, so the call reports 0 but still fills in the default
    // red, which packs to 255.
    EXPECT_EQ(DbiState::color_int(&col), 255u);
    EXPECT_EQ(s.path_color(nullptr, {name_hash("plain")}), 0);

    // The colour's bytes are those of the colour, found or not
    const std::vector<std::vector<unsigned long long>> paths = {
        {name_hash("inh"), name_hash("leaf")},
        {name_hash("reg"), name_hash("leaf")},
        {name_hash("plain")},
        {}};
    // Runs path_color and path_rgb over the same paths and compares both the return value and the
    // bytes. The byte array starts as 1, 1, 1, so a call that left it unwritten would be noticed,
    // also for the empty path.
    auto bytes_agree = [&] {
        for (const auto &p : paths) {
            const int found = s.path_color(&col, p);
            zu_color_to_rgb_chars(&col, rgb);
            unsigned char bytes[3] = {1, 1, 1};
            EXPECT_EQ(s.path_rgb(bytes, p), found);
            EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 3),
                      std::vector<unsigned char>(rgb, rgb + 3));
        }
    };
    bytes_agree();

    // A table row covering the region's id wins over every own colour
    db_mater_add(db_.dbip(), 1000, 1000, 0, 255, 0, 0);
    // The row covers ids 1000 to 1000 and the region's id is 1000, so its green applies: 255 * 256
    // = 65280.
    ASSERT_EQ(s.path_color(&col, {name_hash("reg"), name_hash("leaf")}), 1);
    EXPECT_EQ(DbiState::color_int(&col), 65280u);
    bytes_agree();
    db_mater_free(db_.dbip());
}

TEST_F(DbiPathsTest, BoundingBoxUnderMatrix) {
    db_.box("cube", 0.0, 1.0);
    DbiState &s = state();
    mat_t shift;
    memcpy(shift, zn_mat_identity, sizeof(mat_t));
    shift[3] = 10.0;
    // The first round has to work the box out and the second finds it already in bounds. Both must
    // give the same result, with the matrix applied after the lookup and not stored in the box.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The box starts inside out, with the minimum at plus and the maximum at minus infinity,
        // so the first real point replaces both. It is reset each round because the query extends
        // the box it is given.
        point_t lo = {INFINITY, INFINITY, INFINITY}, hi = {-INFINITY, -INFINITY, -INFINITY};
        ASSERT_EQ(s.get_bbox(&lo, &hi, shift, name_hash("cube")), 1);
        // A shift of 10 along x turns 0..1 into 10..11, while y keeps its upper bound of 1.
        EXPECT_NEAR(lo[0], 10.0, 1e-9);
        EXPECT_NEAR(hi[0], 11.0, 1e-9);
        EXPECT_NEAR(hi[1], 1.0, 1e-9);
        EXPECT_TRUE(s.bounds.count(name_hash("cube")));
    }
    // The box was cached as six doubles
    void *data = nullptr;
    // Six doubles of 8 bytes make 48.
    EXPECT_EQ(draw_cache_get(s.dcache, name_hash("cube"), "bb", &data), 48u);
    draw_cache_get_done(s.dcache);

    point_t lo = {INFINITY, INFINITY, INFINITY}, hi = {-INFINITY, -INFINITY, -INFINITY};
    // A null matrix is allowed, as other queries here show, so it is the zero hash that fails. A
    // missing output point and an empty path give 0 as well.
    EXPECT_EQ(s.get_bbox(&lo, &hi, nullptr, 0), 0);
    EXPECT_EQ(s.get_bbox(nullptr, &hi, nullptr, name_hash("cube")), 0);
    EXPECT_EQ(s.get_path_bbox(&lo, &hi, {}), 0);
}

TEST_F(DbiPathsTest, CachedBoxOfWrongSizeIsRecomputed) {
    db_.box("cube", 0.0, 2.0);
    DbiState &s = state();
    // Three doubles are 24 bytes instead of the expected 48, so the stored entry cannot be read as
    // a box.
    const double bad[3] = {0, 0, 0};
    draw_cache_write(s.dcache, name_hash("cube"), "bb", bad, sizeof(bad));
    LogCapture log;
    point_t lo = {INFINITY, INFINITY, INFINITY}, hi = {-INFINITY, -INFINITY, -INFINITY};
    ASSERT_EQ(s.get_bbox(&lo, &hi, nullptr, name_hash("cube")), 1);
    EXPECT_TRUE(log.has("Incorrect data size found loading cached bounds data\n"));
    // The upper bound comes from the real cube; the zeros of the bad entry would have given 0.
    EXPECT_NEAR(hi[2], 2.0, 1e-9);
}

TEST_F(DbiPathsTest, CombinationBoxIncludesMembers) {
    mat_t far;
    memcpy(far, zn_mat_identity, sizeof(mat_t));
    // Entry 7 moves the second copy of b by 20 along y. The copies span 0..1 and 20..21, so the
    // combination's box runs from 0 to 21.
    far[7] = 20.0;
    db_.comb("group", {{"b"}, {"b", 'u', far}});
    DbiState &s = state();
    point_t lo = {INFINITY, INFINITY, INFINITY}, hi = {-INFINITY, -INFINITY, -INFINITY};
    ASSERT_EQ(s.get_path_bbox(&lo, &hi, {name_hash("group")}), 1);
    EXPECT_NEAR(lo[1], 0.0, 1e-9);
    EXPECT_NEAR(hi[1], 21.0, 1e-9);
}

// A combination that contains itself further down once made the box query recurse forever.
TEST_F(DbiPathsTest, CyclicCombinationBoxEnds) {
    db_.comb("loop1", {{"b"}, {"loop2"}});
    db_.comb("loop2", {{"loop1"}});
    DbiState &s = state();
    point_t lo = {INFINITY, INFINITY, INFINITY}, hi = {-INFINITY, -INFINITY, -INFINITY};
    // The return value is left unchecked. What counts is that the call comes back and that the box
    // covers at least b, the one real shape in the loop.
    s.get_bbox(&lo, &hi, nullptr, name_hash("loop1"));
    EXPECT_LE(lo[0], 0.0);
    EXPECT_GE(hi[0], 1.0);
}

TEST_F(DbiPathsTest, TopsInNaturalOrder) {
    db_.box("part10");
    db_.box("part2");
    DbiState &s = state();
    // Digit runs compare as numbers, so part2 comes before part10. The other objects are members
    // of some combination and therefore not tops.
    EXPECT_EQ(s.tops(false), (std::vector<unsigned long long>{name_hash("hub"), name_hash("part2"),
                                                             name_hash("part10"),
                                                             name_hash("top")}));
}

TEST_F(DbiPathsTest, OnlyCycleHasNoTops) {
    // A database of its own is needed, because the fixture's has tops that would hide the empty
    // result.
    TestDb loop("loop.g");
    loop.comb("p", {{"q"}});
    loop.comb("q", {{"p"}});
    Context ctx(loop.dbip());
    DbiState s(ctx.get());
    // p and q are each a member of the other, so neither is a top, and asking for cycles too
    // changes nothing as long as no top leads to them.
    EXPECT_TRUE(s.tops(false).empty());
    EXPECT_TRUE(s.tops(true).empty());

    // Reached from a top, the cycle is reported once
    loop.comb("root", {{"p"}});
    // root was written after the state was built, so the state has to be told about it.
    s.update_dp(loop.lookup("root"), 0);
    const auto all = s.tops(true);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], name_hash("root"));
    // The walk goes root, p, q and back to p, so p is listed, the member through which the loop is
    // entered and closed; q is not.
    EXPECT_EQ(all[1], name_hash("p"));
}

TEST_F(DbiPathsTest, DumpListsLeafPaths) {
    DbiState &s = state();
    struct zu_vls v = ZU_VLS_EMPTY;
    s.print_dbi_state(&v, false);
    // One line for each leaf path, in natural order. The second use of wheel is listed as wheel@1
    // without going down to rim again.
    EXPECT_STREQ(zu_vls_cstr(&v), "hub\ntop/a/b\ntop/a/c\ntop/wheel/rim\ntop/wheel@1\n");
    // Printing appends, so the string is emptied before the second listing, which adds a section
    // for the view.
    zu_vls_trunc(&v, 0);
    s.print_dbi_state(&v, true);
    EXPECT_NE(std::string(zu_vls_cstr(&v)).find("\nDefault:\nObject count: 0\n"),
              std::string::npos);
    zu_vls_free(&v);
}

// Numbers compare by value and follow C prefixes: 0x10 is 16 and beats 15, while 010 is octal 8
// and comes before 9. Leading zeros alone make no difference, so a01 equals a1. Digits sort before
// letters, and case matters, so B comes before a.
TEST(NaturalCompare, Order) {
    struct Case {
        const char *a;
        const char *b;
        int sign;
    } cases[] = {
        {"a2", "a10", -1}, {"a10", "a2", 1},  {"abc", "abc", 0}, {"ab", "abc", -1},
        {"a1b", "a1a", 1}, {"1x", "x", -1},   {"x", "1x", 1},    {"0x10", "15", 1},
        {"010", "9", -1},  {"", "", 0},       {"a01", "a1", 0},  {"B", "a", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const int r = natural_compare(c.a, c.b);
        // Reduces the result to -1, 0 or 1, since only the sign is checked and not its size.
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
    }
}

}  // namespace
