// Full paths: parsing and printing, instance specifiers, growth, comparisons, the matrix,
// operator and colour along a path.

#include <gtest/gtest.h>
#include <tracer/fullpath.h>
#include <tracer/mem.h>
#include <zn/vmath.h>
#include <zu/color.h>

#include <string>

#include "walk_test_db.h"

namespace {

// These tests build small in-memory trees through TreeDb, parse or assemble db_full_path values
// against them, and compare the result with exact text, codes and array contents. Text enters
// through db_string_to_path or db_argv_to_path and comes back through text_of, so one check covers
// names, instance numbers and null entries together. Log output is part of the contract too, and a
// DbLogCapture placed before the call collects it. A path owns its arrays, so tests pair each
// filled path with db_free_full_path, after failed parses as well. PathDb runs with instance
// specifiers off and PathDbIds with them on, which changes both name lookup and operator
// reporting.
std::string text_of(const db_full_path *p) {
    char *s = db_path_to_string(p);
    std::string out = s ? s : "";
    // The printed string belongs to the caller, so it is released here once its text has been
    // copied into out.
    if (s) zu_free(s, "path string");
    return out;
}

// a = u {l b} (+ {l c}), b = - {l s} {l c}; s, c, t are primitives; g = u {u {l s} {l t}} {l s}.
class PathDb : public testing::Test {
  protected:
    // The flag goes straight to TreeDb and decides whether "@n" in path text is read as an
    // instance number. It is off unless a derived fixture asks for it.
    explicit PathDb(bool ids = false) : db_(ids) {}
    void SetUp() override {
        db_.leaf("s");
        db_.leaf("c");
        db_.leaf("t");
        db_.comb("b", "- {l s} {l c}");
        // b is the second member, intersected with t, and carries a translation by (1, 2, 3). The
        // operator tests rely on the intersection and MatrixAlongPath on the translation, so
        // changing this tree changes the expected values of both.
        db_.comb("a", ("n {l t} {l b " + translate_text(1, 2, 3) + "}").c_str());
        // s occurs twice among the leaves, in the order s, t, s. That gives s@0 inside the nested
        // union and s@1 outside it, while s@2 does not exist.
        db_.comb("g", "u {u {l s} {l t}} {l s}");
    }
    db_i *dbip() { return db_.dbip(); }
    TreeDb db_;
};

// Runs the same trees with instance specifiers on, for the tests where the parser has to tell
// repeated members apart and report the operator of each member.
class PathDbIds : public PathDb {
  protected:
    PathDbIds() : PathDb(true) {}
};

// Text without any name, null included, parses successfully to an empty path that prints as
// nothing. Leading and trailing slashes carry no meaning, so "a/b" and "/a/b/" both print as
// "/a/b".
TEST_F(PathDb, ParsesTextForms) {
    struct Case {
        const char *name;
        const char *text;
        int ret;
        size_t len;
        const char *printed;
    } cases[] = {
        {"null", nullptr, 0, 0, ""},
        {"empty", "", 0, 0, ""},
        {"slash", "/", 0, 0, ""},
        {"slashes", "///", 0, 0, ""},
        {"trailing slash", "/a/b/", 0, 2, "/a/b"},
        {"relative", "a/b", 0, 2, "/a/b"},
        {"three deep", "/a/b/s", 0, 3, "/a/b/s"},
        {"single", "s", 0, 1, "/s"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db_full_path p;
        // p is handed over uninitialised: the parser sets it up itself, magic included, even when
        // there is no text to parse.
        EXPECT_EQ(db_string_to_path(&p, dbip(), c.text), c.ret);
        EXPECT_EQ(p.magic, DB_FULL_PATH_MAGIC);
        EXPECT_EQ(p.fp_len, c.len);
        EXPECT_EQ(text_of(&p), c.printed);
        db_free_full_path(&p);
    }
}

// An empty name between two slashes is an error, unlike a trailing slash. The element still takes
// its place as a null entry, so "a//b" has length 3 and b stays at index 2.
TEST_F(PathDb, EmptyElementFailsWithNullEntry) {
    DbLogCapture log;
    db_full_path p;
    EXPECT_EQ(db_string_to_path(&p, dbip(), "a//b"), -1);
    // Stops the test before the entries are indexed if the path is shorter than expected.
    ASSERT_EQ(p.fp_len, 3u);
    EXPECT_EQ(p.fp_names[0], db_.dp("a"));
    EXPECT_EQ(p.fp_names[1], nullptr);
    EXPECT_EQ(log.text(), "db_string_to_path() of 'a//b' failed on ''\n");
    // Printing has to cope with the null entry, because a failed path is still handed back to the
    // caller.
    EXPECT_EQ(text_of(&p), "/a/**NULL**/b");
    db_free_full_path(&p);
}

// Two kinds of failure have different messages. In "a/s" both names exist but a holds t and b, so
// the parent check reports it; in "a/zz" the lookup of the name itself fails. The parent check
// prints the child with its instance number, hence "s@0".
TEST_F(PathDb, ParentChildChecks) {
    struct Case {
        const char *name;
        const char *text;
        int ret;
        const char *msg;
    } cases[] = {
        {"member", "a/b/c", 0, ""},
        {"not a member", "a/s", -1, "db_string_to_path() failed: 's@0' is not a child of 'a'\n"},
        {"parent is a primitive", "s/c", -1,
         "db_string_to_path() failed: 'c@0' is not a child of 's'\n"},
        {"missing name", "a/zz", -1, "db_string_to_path() of 'a/zz' failed on 'zz'\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DbLogCapture log;
        db_full_path p;
        EXPECT_EQ(db_string_to_path(&p, dbip(), c.text), c.ret);
        EXPECT_EQ(log.text(), c.msg);
        // A failed parse still leaves entries in the path, so it is freed for the failing rows as
        // well.
        db_free_full_path(&p);
    }
}

TEST_F(PathDb, OperatorsOfParsedElements) {
    db_full_path p;
    ASSERT_EQ(db_string_to_path(&p, dbip(), "/a/b/c"), 0);
    // With instance specifiers off the search does not report operators.
    EXPECT_EQ(p.fp_bool[0], OP_UNION);
    // c is subtracted in b, yet the entry reads as a union here; OperatorAlongPath parses the same
    // text with the switch on and gets OP_SUBTRACT.
    EXPECT_EQ(p.fp_bool[2], OP_UNION);
    db_free_full_path(&p);
}

// With the switch off, "s@1" is looked up whole, as an object of that name, and there is none. The
// message quotes the path without its leading slash.
TEST_F(PathDb, InstanceTextIsAPlainNameWhenSwitchIsOff) {
    DbLogCapture log;
    db_full_path p;
    EXPECT_EQ(db_string_to_path(&p, dbip(), "/g/s@1"), -1);
    EXPECT_EQ(log.text(), "db_string_to_path() of 'g/s@1' failed on 's@1'\n");
    db_free_full_path(&p);
}

// The number counts occurrences of a name from 0, so g, with two s leaves, accepts 0 and 1 and
// refuses 2. Instance 0 prints without a suffix, which is why "/g/s@0" comes back as "/g/s".
TEST_F(PathDbIds, InstanceSpecifiersSelectRepeatedLeaves) {
    struct Case {
        const char *name;
        const char *text;
        int ret;
        int cinst;
        const char *printed;
    } cases[] = {
        {"second s", "/g/s@1", 0, 1, "/g/s@1"},
        {"first s", "/g/s@0", 0, 0, "/g/s"},
        {"no third s", "/g/s@2", -1, 0, "/g/**NULL**"},
        {"bad index", "/g/s@x", -1, 0, "/g/**NULL**"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DbLogCapture log;
        db_full_path p;
        EXPECT_EQ(db_string_to_path(&p, dbip(), c.text), c.ret);
        ASSERT_EQ(p.fp_len, 2u);
        // For the failing rows the instance must be 0: the number that was asked for is not kept
        // beside a null entry.
        EXPECT_EQ(p.fp_cinst[1], c.cinst);
        EXPECT_EQ(text_of(&p), c.printed);
        db_free_full_path(&p);
    }
    // The loop checks the result of a bad index; this repeats the parse to check its message. The
    // search is for a substring, since other lines may be logged around it.
    DbLogCapture log;
    db_full_path p;
    EXPECT_EQ(db_string_to_path(&p, dbip(), "/g/s@x"), -1);
    EXPECT_NE(log.text().find("invalid comb instance index: x\n"), std::string::npos);
    db_free_full_path(&p);
}

TEST_F(PathDbIds, OperatorAlongPath) {
    db_full_path p;
    ASSERT_EQ(db_string_to_path(&p, dbip(), "/a/b/c"), 0);
    // Each entry holds the operator that joins it to its parent: b is intersected within a, and c
    // is subtracted within b.
    EXPECT_EQ(p.fp_bool[1], OP_INTERSECT);
    EXPECT_EQ(p.fp_bool[2], OP_SUBTRACT);
    // Depth 0 means the whole path, so the answer is that of the last element, c. Depth 2 stops
    // after a and b and gives b's intersection. A negative depth or a null path gives OP_NOP.
    EXPECT_EQ(db_fp_op(&p, dbip(), 0), OP_SUBTRACT);
    EXPECT_EQ(db_fp_op(&p, dbip(), 2), OP_INTERSECT);
    EXPECT_EQ(db_fp_op(&p, dbip(), -1), OP_NOP);
    EXPECT_EQ(db_fp_op(nullptr, dbip(), 0), OP_NOP);
    db_free_full_path(&p);
}

// The counterpart of OperatorAlongPath: the same path answers OP_UNION because the parse recorded
// no other operator.
TEST_F(PathDb, OperatorIsUnionWithSwitchOff) {
    db_full_path p;
    ASSERT_EQ(db_string_to_path(&p, dbip(), "/a/b/c"), 0);
    EXPECT_EQ(db_fp_op(&p, dbip(), 0), OP_UNION);
    db_free_full_path(&p);
}

TEST_F(PathDb, ArgvToPath) {
    const char *argv[] = {"a", "b", "zz"};
    DbLogCapture log;
    db_full_path p;
    // The count limits what is read: with 2 the unknown "zz" at index 2 is not reached. With 3 it
    // is, and the message gives its zero-based position.
    EXPECT_EQ(db_argv_to_path(&p, dbip(), 2, argv), 0);
    EXPECT_EQ(text_of(&p), "/a/b");
    db_free_full_path(&p);
    EXPECT_EQ(db_argv_to_path(&p, dbip(), 3, argv), -1);
    // The capture also spans the first call, so the exact match proves that the successful
    // conversion logged nothing.
    EXPECT_EQ(log.text(), "db_fp_from_argv() failed on element 2='zz'\n");
    db_free_full_path(&p);
    // No elements is a valid request and gives an empty path, whereas a missing destination is an
    // error.
    EXPECT_EQ(db_argv_to_path(&p, dbip(), 0, argv), 0);
    EXPECT_EQ(p.fp_len, 0u);
    EXPECT_EQ(db_argv_to_path(nullptr, dbip(), 1, argv), -1);
}

// A name containing slashes is resolved as a path, and the result is the directory entry of its
// last element. The path must be valid as a whole: "a/s" gives null although s itself exists.
TEST_F(PathDb, LookupOfPathTextGivesItsEnd) {
    struct Case {
        const char *name;
        const char *text;
        const char *want;
    } cases[] = {
        {"path", "/a/b/c", "c"},
        {"relative path", "a/b", "b"},
        {"not a member", "a/s", nullptr},
        {"only slashes", "//", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DbLogCapture log;
        EXPECT_EQ(db_lookup(dbip(), c.text, 0), c.want ? db_.dp(c.want) : nullptr);
    }
}

// The first entry allocates 32 slots, and a full path then multiplies its capacity by four: entry
// 33 moves it to 128 and entry 129 to 512.
TEST_F(PathDb, CapacityGrowsByFour) {
    db_full_path p;
    db_full_path_init(&p);
    directory *s = db_.dp("s");
    struct Step {
        size_t len;
        size_t cap;
    } steps[] = {{1, 32}, {32, 32}, {33, 128}, {128, 128}, {129, 512}};
    for (const Step &st : steps) {
        while (p.fp_len < st.len) db_add_node_to_full_path(&p, s);
        // The lengths are chosen on both sides of each limit, so growing one entry early or late
        // fails here.
        EXPECT_EQ(p.fp_capacity, st.cap) << "length " << st.len;
    }
    // Grown entries beyond the length read as zero.
    EXPECT_EQ(p.fp_cinst[200], 0);
    // Index 511 is the last slot of the final capacity, so zeroing has to reach the very end of
    // the new storage.
    EXPECT_EQ(p.fp_names[511], nullptr);
    db_free_full_path(&p);
    // Freeing also resets the path, so it does not keep a pointer to released arrays and can be
    // filled again, as the tail is in ExtendAppendAndDuplicate.
    EXPECT_EQ(p.fp_capacity, 0u);
    EXPECT_EQ(p.fp_names, nullptr);
}

TEST_F(PathDb, ExtendAppendAndDuplicate) {
    db_full_path p;
    db_full_path_init(&p);
    // An explicit extension adds exactly the number requested, without the factor of four: 0 + 4 =
    // 4 here, and 4 + 5 = 9 below.
    db_extend_full_path(&p, 4);
    EXPECT_EQ(p.fp_capacity, 4u);
    for (const char *n : {"a", "b", "c"}) db_add_node_to_full_path(&p, db_.dp(n));
    // A non-zero instance number makes the later text checks show that extending, duplicating and
    // appending carry the instance array along with the names.
    p.fp_cinst[2] = 3;
    db_extend_full_path(&p, 5);
    EXPECT_EQ(p.fp_len, 3u);
    EXPECT_EQ(p.fp_capacity, 9u);

    db_full_path q;
    db_full_path_init(&q);
    db_dup_full_path(&q, &p);
    EXPECT_TRUE(db_identical_full_paths(&p, &q));
    db_append_full_path(&q, &p);
    EXPECT_EQ(text_of(&q), "/a/b/c@3/a/b/c@3");

    db_full_path tail;
    db_full_path_init(&tail);
    // The start is an index into the source: of the six entries a, b, c@3, a, b, c@3, index 4
    // leaves b and c@3. Start 0 copies the whole path.
    db_dup_path_tail(&tail, &q, 4);
    EXPECT_EQ(text_of(&tail), "/b/c@3");
    db_free_full_path(&tail);
    db_dup_path_tail(&tail, &q, 0);
    EXPECT_TRUE(db_identical_full_paths(&tail, &q));
    db_free_full_path(&tail);
    db_free_full_path(&q);
    db_free_full_path(&p);
}

// A copy into a path whose arrays have the source's capacity keeps those arrays and holds what a
// fresh duplicate holds, zeros after the entries included; otherwise it is a fresh duplicate.
TEST_F(PathDb, CopyReusesArraysOfTheSameCapacity) {
    db_full_path src, dst;
    db_full_path_init(&src);
    db_full_path_init(&dst);
    for (const char *n : {"a", "b", "c"}) db_add_node_to_full_path(&src, db_.dp(n));
    src.fp_cinst[1] = 2;
    db_copy_full_path(&dst, &src);  // no arrays yet: a duplicate
    EXPECT_EQ(text_of(&dst), "/a/b@2/c");
    EXPECT_EQ(dst.fp_capacity, src.fp_capacity);

    // Remembers the array address, because the next copy must keep the storage. Both paths have
    // capacity 32, the size given by the first added entry.
    directory **names = dst.fp_names;
    db_full_path shorter;
    db_full_path_init(&shorter);
    db_add_node_to_full_path(&shorter, db_.dp("s"));
    db_copy_full_path(&dst, &shorter);
    EXPECT_EQ(dst.fp_names, names);
    EXPECT_EQ(text_of(&dst), "/s");
    // dst held b@2 in this slot before the shorter copy. Both name and instance must be cleared,
    // or stale data would lie beyond the new length.
    EXPECT_EQ(dst.fp_names[1], nullptr);
    EXPECT_EQ(dst.fp_cinst[1], 0);

    db_extend_full_path(&shorter, 100);  // another capacity: fresh arrays
    db_copy_full_path(&dst, &shorter);
    EXPECT_EQ(dst.fp_capacity, shorter.fp_capacity);
    EXPECT_EQ(text_of(&dst), "/s");
    db_free_full_path(&shorter);
    db_free_full_path(&dst);
    db_free_full_path(&src);
}

// The start must be below the length. An empty path has no valid start, so even 0 ends the
// process; the death test runs the call in a child process and checks its exit code and message.
TEST(PathDeathTest, TailAtLengthIsFatal) {
    db_full_path p;
    db_full_path_init(&p);
    db_full_path q;
    db_full_path_init(&q);
    EXPECT_EXIT(db_dup_path_tail(&q, &p, 0), testing::ExitedWithCode(12),
                "db_dup_path_tail: start offset out of range\n");
}

TEST(PathDeathTest, BadMagicIsFatal) {
    db_full_path p;
    // A zeroed structure has no valid magic, so freeing it must stop with the type's name in the
    // message before the arrays are touched.
    memset(&p, 0, sizeof(p));
    EXPECT_EXIT(db_free_full_path(&p), testing::ExitedWithCode(12), "db_full_path");
}

TEST_F(PathDb, Comparisons) {
    // Returns the structure by value, which passes its arrays on to the receiving variable. The
    // lambda therefore must not free them; the loop at the end of the test does.
    auto make = [&](std::initializer_list<const char *> names) {
        db_full_path p;
        db_full_path_init(&p);
        for (const char *n : names) db_add_node_to_full_path(&p, db_.dp(n));
        return p;
    };
    db_full_path abc = make({"a", "b", "c"}), ab = make({"a", "b"}), bc = make({"b", "c"}),
                 a = make({"a"}), empty = make({});
    EXPECT_EQ(db_identical_full_paths(nullptr, nullptr), 1);
    EXPECT_EQ(db_identical_full_paths(&abc, nullptr), 0);
    EXPECT_EQ(db_identical_full_paths(&abc, &ab), 0);
    // The first argument has to be a leading part of the second: a, b begins a, b, c, while b, c
    // does not. An empty path begins any path.
    EXPECT_EQ(db_full_path_match_top(&ab, &abc), 1);
    EXPECT_EQ(db_full_path_match_top(&bc, &abc), 0);
    EXPECT_EQ(db_full_path_match_top(&empty, &abc), 1);
    // The last argument leaves the first element of the longer path out of the search. In a, b, c
    // the run b, c is still found from index 1, but a, b and a alone are not.
    EXPECT_EQ(db_full_path_subset(&abc, &bc, 1), 1);
    EXPECT_EQ(db_full_path_subset(&abc, &ab, 0), 1);
    EXPECT_EQ(db_full_path_subset(&abc, &ab, 1), 0);
    EXPECT_EQ(db_full_path_subset(&abc, &a, 1), 0);
    EXPECT_EQ(db_full_path_subset(&ab, &abc, 0), 0);
    EXPECT_EQ(db_full_path_search(&abc, db_.dp("c")), 1);
    EXPECT_EQ(db_full_path_search(&ab, db_.dp("c")), 0);
    EXPECT_EQ(db_full_path_search(&ab, nullptr), 0);
    // Instance numbers take part; operators do not.
    db_full_path ab2 = make({"a", "b"});
    // Only the operator differs at this point, and the paths must still count as identical. The
    // instance number changed next is what separates them.
    ab2.fp_bool[1] = OP_SUBTRACT;
    EXPECT_EQ(db_identical_full_paths(&ab, &ab2), 1);
    ab2.fp_cinst[1] = 1;
    EXPECT_EQ(db_identical_full_paths(&ab, &ab2), 0);
    for (db_full_path *p : {&abc, &ab, &bc, &a, &empty, &ab2}) db_free_full_path(p);
}

// Without a name, the flag 0 asks whether the last element occurs earlier, and 1 asks whether any
// element is repeated. With a name and flag 0, the question is whether that name is in the path.
TEST_F(PathDb, CyclicNames) {
    db_full_path p;
    db_full_path_init(&p);
    for (const char *n : {"a", "b", "a", "c"}) db_add_node_to_full_path(&p, db_.dp(n));
    EXPECT_EQ(db_full_path_cyclic(&p, nullptr, 0), 0);  // c is not repeated
    EXPECT_EQ(db_full_path_cyclic(&p, nullptr, 1), 1);  // a is
    EXPECT_EQ(db_full_path_cyclic(&p, "b", 0), 1);
    EXPECT_EQ(db_full_path_cyclic(&p, "zz", 0), 0);
    // Shortening the length hides the later entries without rebuilding the path. Three entries end
    // in the repeated a; two leave a and b with no repeat.
    p.fp_len = 3;
    EXPECT_EQ(db_full_path_cyclic(&p, nullptr, 0), 1);
    p.fp_len = 2;
    EXPECT_EQ(db_full_path_cyclic(&p, nullptr, 1), 0);
    EXPECT_EQ(db_full_path_cyclic(nullptr, "a", 1), 0);
    db_free_full_path(&p);
}

TEST_F(PathDb, MatrixAlongPath) {
    db_full_path p;
    ASSERT_EQ(db_string_to_path(&p, dbip(), "/a/b/s"), 0);
    mat_t m;
    // Depth 0 takes in the whole path. The translation sits on the link from a to b and appears in
    // the fourth column, at indices 3, 7 and 11.
    EXPECT_EQ(db_path_to_mat(dbip(), &p, m, 0), 1);
    EXPECT_DOUBLE_EQ(m[3], 1.0);
    EXPECT_DOUBLE_EQ(m[7], 2.0);
    EXPECT_DOUBLE_EQ(m[11], 3.0);
    // Depth 1 still includes the translation, so it covers the first link and not merely the first
    // element. A negative depth is refused.
    EXPECT_EQ(db_path_to_mat(dbip(), &p, m, 1), 1);
    EXPECT_DOUBLE_EQ(m[3], 1.0);
    EXPECT_EQ(db_path_to_mat(dbip(), &p, m, -1), 0);
    db_free_full_path(&p);

    // A link that is not a member fails.
    db_full_path q;
    db_full_path_init(&q);
    // The path is put together by hand because adding nodes does not check membership, while
    // parsing "a/s" would fail before the matrix code was reached.
    db_add_node_to_full_path(&q, db_.dp("a"));
    db_add_node_to_full_path(&q, db_.dp("s"));
    EXPECT_EQ(db_path_to_mat(dbip(), &q, m, 0), 0);
    db_free_full_path(&q);
}

TEST_F(PathDb, DecoratedText) {
    db_full_path p;
    ASSERT_EQ(db_string_to_path(&p, dbip(), "/a/b/c"), 0);
    // Operators and instance are written directly, as parsing with the switch off leaves unions
    // and zeros. Printing uses the stored values, so c@2 appears although b holds a single c.
    p.fp_bool[1] = OP_INTERSECT;
    p.fp_bool[2] = OP_SUBTRACT;
    p.fp_cinst[2] = 2;
    struct Case {
        const char *name;
        int flags;
        const char *text;
    } cases[] = {
        {"plain", 0, "/a/b/c"},
        {"bool", DB_FP_SHOW_BOOL, "/u a/+ b/- c"},
        {"instance", DB_FP_SHOW_INSTANCE, "/a/b/c@2"},
        {"type", DB_FP_SHOW_TYPE, "/a(c)/b(c)/c(constrnt)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct zu_vls v = ZU_VLS_EMPTY;
        db_fullpath_to_vls(&v, &p, dbip(), c.flags);
        std::string got = zu_vls_cstr(&v);
        if (c.flags == DB_FP_SHOW_TYPE) {
            // The label is the function table's own.
            std::string want = std::string("/a(c)/b(c)/c(") + OBJ[ID_CONSTRAINT].ft_label + ")";
            EXPECT_EQ(got, want);
        } else {
            EXPECT_EQ(got, c.text);
        }
        zu_vls_free(&v);
    }
    DbLogCapture log;
    struct zu_vls v = ZU_VLS_EMPTY;
    // Types cannot be looked up without a database. That flag is dropped with a warning, while the
    // instance flag in the same call still takes effect.
    db_fullpath_to_vls(&v, &p, nullptr, DB_FP_SHOW_TYPE | DB_FP_SHOW_INSTANCE);
    EXPECT_STREQ(zu_vls_cstr(&v), "/a/b/c@2");
    EXPECT_EQ(log.text(),
              "WARNING: requested object type printing, but database is unavailable\n\tObject "
              "types will not be printed!");
    zu_vls_free(&v);
    db_free_full_path(&p);
}

TEST_F(PathDb, PrintsPathsToTheLog) {
    db_full_path p;
    ASSERT_EQ(db_string_to_path(&p, dbip(), "/a/b"), 0);
    DbLogCapture log;
    // A null prefix is replaced by "FULL PATH: ", and a null path prints as "**NULL**" rather than
    // being followed.
    db_pr_full_path(nullptr, &p);
    db_pr_full_path("at ", &p);
    db_pr_full_path("x: ", nullptr);
    EXPECT_EQ(log.text(), "FULL PATH: /a/b\nat /a/b\nx: **NULL**\n");
    db_free_full_path(&p);
}

// Colour is decided along the path: with none set the result is red, a lower combination normally
// overrides those above it, and an ancestor marked inherit keeps its own colour over the ones
// below.
TEST(PathColor, RegionColoursAndInheritance) {
    TreeDb db;
    db.leaf("s");
    CombData red_inherit;
    red_inherit.has_rgb = true;
    red_inherit.rgb[0] = 10;
    red_inherit.rgb[1] = 20;
    red_inherit.rgb[2] = 30;
    red_inherit.inherit = true;
    CombData green;
    green.has_rgb = true;
    // Just the green component is set; the expected {0, 200, 0} depends on the other two
    // defaulting to 0.
    green.rgb[1] = 200;
    db.comb("low", "l s", green);
    db.comb("top_inherit", "l low", red_inherit);
    db.comb("top_plain", "l low");
    // The table is shared by the whole process, so another test may have set it. Its colours would
    // take precedence and make the expectations below meaningless, hence a skip and not a failure.
    if (rt_material_head() != nullptr) {
        GTEST_SKIP() << "a process-wide region-id colour table is set and would colour the paths "
                        "before their combinations do";
    }

    struct Case {
        const char *name;
        const char *path;
        unsigned char want[3];
    } cases[] = {
        {"no colour", "/s", {255, 0, 0}},
        {"lowest colour wins", "/top_plain/low/s", {0, 200, 0}},
        {"inheriting ancestor wins", "/top_inherit/low/s", {10, 20, 30}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db_full_path p;
        ASSERT_EQ(db_string_to_path(&p, db.dbip(), c.path), 0);
        zu_color col;
        db_full_path_color(&col, &p, db.dbip());
        unsigned char got[3];
        // Compares in bytes, the form in which the combinations were given their colours.
        zu_color_to_rgb_chars(&col, got);
        EXPECT_EQ(got[0], c.want[0]);
        EXPECT_EQ(got[1], c.want[1]);
        EXPECT_EQ(got[2], c.want[2]);
        db_free_full_path(&p);
    }
}

}  // namespace
