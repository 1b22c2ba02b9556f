// Animations: parsing "anim" commands, attaching, applying during path following, writing back.

#include <gtest/gtest.h>
#include <stdio.h>
#include <tracer/anim.h>
#include <tracer/walk.h>
#include <zn/vmath.h>

#include <string>
#include <vector>

#include "walk_test_db.h"

namespace {

// g = l s, a = l b, b = l s; all primitives are s.
class Anim : public testing::Test {
  protected:
    void SetUp() override {
        db_.leaf("s");
        db_.comb("g", "l s");
        db_.comb("b", "l s");
        db_.comb("a", "l b");
    }
    // Goes through db_parse_1anim, which builds a record without attaching it to the database. The
    // caller therefore owns a non-null result and ends with db_free_1anim.
    animate *parse(std::vector<const char *> words) {
        return db_parse_1anim(db_.dbip(), (int)words.size(), words.data());
    }
    // Parses and attaches in one step: 0 when the record was attached, -1 when the command was
    // refused. Attached records belong to the database and go away with db_free_anim, not
    // db_free_1anim.
    int add(std::vector<const char *> words) {
        return db_parse_anim(db_.dbip(), (int)words.size(), words.data());
    }
    // Head of the database's list of root animations, linked through an_next; null when there are
    // none.
    animate *root() { return db_.dbip()->i->dbi_root_anims; }
    TreeDb db_;
};

// The leading slash decides where a one-name command lands: "/a" goes on the database's root list,
// while "a" hangs on the directory entry of a. The two are added in turn so that each can be seen
// to leave the other place alone.
TEST_F(Anim, RootAndArcAnimations) {
    EXPECT_EQ(add({"anim", "/a", "matrix", "rstack", "translate", "1", "2", "3"}), 0);
    ASSERT_NE(root(), nullptr);
    EXPECT_EQ(root()->an_kind, ANIM_MATRIX);
    EXPECT_EQ(root()->an_matrix_op, ANM_RSTACK);
    // The matrix is stored row by row, so the shift sits in the last column: elements 3, 7 and 11
    // for x, y and z.
    EXPECT_DOUBLE_EQ(root()->an_matrix[3], 1.0);
    EXPECT_DOUBLE_EQ(root()->an_matrix[7], 2.0);
    EXPECT_DOUBLE_EQ(root()->an_matrix[11], 3.0);
    EXPECT_EQ(db_.dp("a")->d_anim, nullptr);

    EXPECT_EQ(add({"anim", "a", "matrix", "rstack", "translate", "1", "2", "3"}), 0);
    ASSERT_NE(db_.dp("a")->d_anim, nullptr);
    // Still one root record: the second command differs only in the missing slash and went to
    // d_anim.
    EXPECT_EQ(root()->an_next, nullptr);

    // The root animation moves everything below a when a walk starts there.
    db_tree_state ts;
    db_init_db_tree_state(&ts, db_.dbip());
    db_full_path path;
    db_full_path_init(&path);
    ASSERT_EQ(db_follow_path_for_state(&ts, &path, "/a/b/s", 1), 0);
    // rstack replaces the accumulated matrix instead of multiplying into it, so the state holds
    // the shift itself, 1 in x and 3 in z.
    EXPECT_DOUBLE_EQ(ts.ts_mat[3], 1.0);
    EXPECT_DOUBLE_EQ(ts.ts_mat[11], 3.0);
    db_free_full_path(&path);
    db_free_db_tree_state(&ts);
    // One call has to clear both places, the root list and the entries' d_anim, leaving null and
    // no stale pointer in either.
    db_free_anim(db_.dbip());
    EXPECT_EQ(root(), nullptr);
    EXPECT_EQ(db_.dp("a")->d_anim, nullptr);
}

TEST_F(Anim, RefusedCommands) {
    // Where a message ends in a number, it counts all words given, "anim" included: anim /g/s
    // color 1 2 gives 5.
    struct Case {
        const char *name;
        std::vector<const char *> words;
        const char *msg;
    } cases[] = {
        {"zero scale",
         {"anim", "/g/s", "matrix", "rarc", "scale", "0"},
         "db_parse_1anim:  matrix rarc scale factor is zero\n"},
        {"too few words", {"anim", "/g/s", "matrix"}, "db_parse_1anim:  not enough arguments\n"},
        {"matrix without op",
         {"anim", "/g/s", "matrix", "rarc"},
         "db_parse_1anim:  matrix does not have enough arguments\n"},
        {"unknown op",
         {"anim", "/g/s", "matrix", "swap", "scale", "2"},
         "db_parse_1anim:  Matrix op 'swap' unknown\n"},
        {"short translate",
         {"anim", "/g/s", "matrix", "lmul", "translate", "1", "2"},
         "db_parse_1anim:  matrix lmul translate does not have enough arguments, only 7\n"},
        {"short matrix",
         {"anim", "/g/s", "matrix", "rmul", "1", "0", "0"},
         "db_parse_1anim:  matrix rmul does not have enough arguments, only 7\n"},
        {"short colour",
         {"anim", "/g/s", "color", "1", "2"},
         "db_parse_1anim:  color does not have enough arguments, only 5\n"},
        {"unknown material op",
         {"anim", "/g/s", "material", "swap", "x"},
         "db_parse_1anim:  material animation 'swap' unknown\n"},
        {"unknown kind",
         {"anim", "/g/s", "sparkle", "1"},
         "db_parse_1anim:  animation type 'sparkle' unknown\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew in each round, so the text compared below is the complete output of one parse
        // and nothing is carried over from the case before.
        DbLogCapture log;
        EXPECT_EQ(parse(c.words), nullptr);
        EXPECT_EQ(log.text(), c.msg);
    }
    DbLogCapture log;
    // The words are well formed here; the refusal comes from the path, because zz is not in the
    // database.
    EXPECT_EQ(add({"anim", "/g/zz", "color", "1", "2", "3"}), -1);
    // With no words at all the parser must give up before it touches the null word list or the
    // null database.
    EXPECT_EQ(db_parse_1anim(nullptr, 0, nullptr), nullptr);
}

// One parsed record serves all cases; only an_matrix_op is changed between calls, so the animation
// matrix is the same shift of 1 throughout.
TEST_F(Anim, MatrixOperations) {
    animate *anp = parse({"anim", "/g/s", "matrix", "rstack", "translate", "1", "2", "3"});
    ASSERT_NE(anp, nullptr);
    mat_t shift;
    MAT_IDN(shift);
    MAT_DELTAS(shift, 5, 0, 0);
    // Both matrices start with a shift of 5. Replacing gives 1, multiplying gives 1 + 5 = 6, and
    // ANM_RBOTH puts the animation in the stack and resets the arc to identity, hence 0. Shifts
    // commute, so left and right multiplication look alike here; the rotation test below settles
    // the side for lmul.
    struct Case {
        const char *name;
        int op;
        double stack_dx, arc_dx;
    } cases[] = {
        {"replace stack", ANM_RSTACK, 1, 5},   {"replace arc", ANM_RARC, 5, 1},
        {"left multiply arc", ANM_LMUL, 5, 6}, {"right multiply arc", ANM_RMUL, 5, 6},
        {"replace both", ANM_RBOTH, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        anp->an_matrix_op = c.op;
        mat_t stack, arc;
        // db_do_anim changes the matrices in place, so each case needs fresh copies. The null
        // material state passed with them is acceptable for a matrix animation.
        MAT_COPY(stack, shift);
        MAT_COPY(arc, shift);
        EXPECT_EQ(db_do_anim(anp, stack, arc, nullptr), 0);
        EXPECT_DOUBLE_EQ(stack[3], c.stack_dx);
        EXPECT_DOUBLE_EQ(arc[3], c.arc_dx);
    }
    // 9 matches none of the ANM_ operations used above, and 99 below does the same for the
    // animation kind; both must be answered with -1.
    anp->an_matrix_op = 9;
    mat_t stack, arc;
    MAT_IDN(stack);
    MAT_IDN(arc);
    EXPECT_EQ(db_do_anim(anp, stack, arc, nullptr), -1);
    anp->an_kind = 99;
    EXPECT_EQ(db_do_anim(anp, stack, arc, nullptr), -1);
    // The kind is put back so that the record is released as what it was parsed as.
    anp->an_kind = ANIM_MATRIX;
    db_free_1anim(anp);
}

// lmul puts the rotation to the left of the arc, so it turns the arc's shift as well: (1, 0, 0)
// becomes (0, 1, 0). Multiplied on the right, the shift column would have stayed (1, 0, 0).
TEST_F(Anim, RotationAppliedToArc) {
    animate *anp = parse({"anim", "/g/s", "matrix", "lmul", "rot", "0", "0", "90"});
    ASSERT_NE(anp, nullptr);
    mat_t stack, arc;
    MAT_IDN(stack);
    MAT_IDN(arc);
    MAT_DELTAS(arc, 1, 0, 0);
    ASSERT_EQ(db_do_anim(anp, stack, arc, nullptr), 0);
    // x goes to y under a quarter turn about z.
    EXPECT_NEAR(arc[3], 0.0, 1e-12);
    // A tolerance is needed because the cosine of 90 degrees computed in doubles is tiny but need
    // not be exactly zero.
    EXPECT_NEAR(arc[7], 1.0, 1e-12);
    db_free_1anim(anp);
}

TEST_F(Anim, MaterialColourAndTemperature) {
    mater_state ms;
    // The state must start zeroed: ma_shader is a pointer that the shader animations below replace
    // and extend.
    memset(&ms, 0, sizeof(ms));
    animate *col = parse({"anim", "/g/s", "color", "255", "0", "0"});
    ASSERT_NE(col, nullptr);
    mat_t stack, arc;
    MAT_IDN(stack);
    MAT_IDN(arc);
    EXPECT_EQ(db_do_anim(col, stack, arc, &ms), 0);
    EXPECT_EQ(ms.ma_has_color, 1);
    // Half a step is added before dividing by 255, so 255 becomes 255.5 / 255, slightly above 1,
    // and 0 becomes 0.5 / 255, slightly above 0.
    EXPECT_FLOAT_EQ(ms.ma_color[0], (float)(255.5 / 255));
    EXPECT_FLOAT_EQ(ms.ma_color[1], (float)(0.5 / 255));
    EXPECT_FLOAT_EQ(ms.ma_color[2], (float)(0.5 / 255));

    animate *rep = parse({"anim", "/g/s", "material", "replace", "plastic", "sh=4"});
    animate *app = parse({"anim", "/g/s", "material", "append", "sp=0.5"});
    animate *temp = parse({"anim", "/g/s", "temp", "350"});
    ASSERT_NE(rep, nullptr);
    ASSERT_NE(app, nullptr);
    ASSERT_NE(temp, nullptr);
    // The order matters: replace sets the shader from its words joined by a blank, and append then
    // adds its own words to that result after another blank.
    EXPECT_EQ(db_do_anim(rep, stack, arc, &ms), 0);
    EXPECT_STREQ(ms.ma_shader, "plastic sh=4");
    EXPECT_EQ(db_do_anim(app, stack, arc, &ms), 0);
    EXPECT_STREQ(ms.ma_shader, "plastic sh=4 sp=0.5");
    EXPECT_EQ(db_do_anim(temp, stack, arc, &ms), 0);
    EXPECT_FLOAT_EQ(ms.ma_temperature, 350.0f);

    DbLogCapture log;
    // A null material state stands for a place below a region. The colour is then skipped with a
    // message, yet the call still reports success, so a walk is not broken off by it.
    EXPECT_EQ(db_do_anim(col, stack, arc, nullptr), 0);
    EXPECT_EQ(log.text(), "ERROR db_do_anim(/g/s) color animation below region, ignored\n");
    // The shader string belongs to the material state, not to the animation records, and has to be
    // released separately.
    zu_free(ms.ma_shader, "ma_shader");
    for (animate *a : {col, rep, app, temp}) db_free_1anim(a);
}

TEST_F(Anim, AppliesWhenPathEndsMatch) {
    // An animation on /a/b/s applies where s is reached through b, whatever lies above b.
    ASSERT_EQ(add({"anim", "/a/b/s", "matrix", "rarc", "translate", "7", "0", "0"}), 0);
    // The record hangs on the last name of the path, s, although the command starts at a. A walk
    // therefore meets it whenever it reaches s and must compare the names above s to decide.
    ASSERT_NE(db_.dp("s")->d_anim, nullptr);
    // "/b/s" is shorter than the animation's path and still gets 7, since the names agree as far
    // as the walk goes. "/g/s" reaches the same s under another parent, so its shift stays 0.
    struct Case {
        const char *name;
        const char *path;
        double dx;
    } cases[] = {
        {"full path", "/a/b/s", 7},
        {"tail only", "/b/s", 7},
        {"other parent", "/g/s", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new state for each walk: ts_mat gathers matrices along the path, and a shift of 7 left
        // from one case would falsify the next.
        db_tree_state ts;
        db_init_db_tree_state(&ts, db_.dbip());
        db_full_path path;
        db_full_path_init(&path);
        ASSERT_EQ(db_follow_path_for_state(&ts, &path, c.path, 1), 0);
        EXPECT_DOUBLE_EQ(ts.ts_mat[3], c.dx);
        db_free_full_path(&path);
        db_free_db_tree_state(&ts);
    }
}

TEST_F(Anim, WritesCommandLines) {
    // The translate shorthand is not written back as such. The parsed matrix comes out in full,
    // four rows of four numbers, with 1, 2 and 3 ending the first three rows.
    struct Case {
        const char *name;
        std::vector<const char *> words;
        const char *text;
    } cases[] = {
        {"matrix",
         {"anim", "/g/s", "matrix", "rmul", "translate", "1", "2", "3"},
         "anim /g/s matrix rmul\n"
         " 1.000000000000000e+00 0.000000000000000e+00 0.000000000000000e+00 "
         "1.000000000000000e+00\n"
         " 0.000000000000000e+00 1.000000000000000e+00 0.000000000000000e+00 "
         "2.000000000000000e+00\n"
         " 0.000000000000000e+00 0.000000000000000e+00 1.000000000000000e+00 "
         "3.000000000000000e+00\n"
         " 0.000000000000000e+00 0.000000000000000e+00 0.000000000000000e+00 "
         "1.000000000000000e+00\n;\n"},
        {"material",
         {"anim", "/g", "material", "append", "a", "b"},
         "anim /g material append a b;\n"},
        {"colour", {"anim", "/g/s", "color", "1", "2", "3"}, "anim /g/s color 1 2 3;\n"},
        {"temperature", {"anim", "/g/s", "temperature", "3"}, "anim /g/s ;\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        animate *anp = parse(c.words);
        ASSERT_NE(anp, nullptr);
        char *buf = nullptr;
        size_t len = 0;
        FILE *fp = open_memstream(&buf, &len);
        DbLogCapture log;
        db_write_anim(fp, anp);
        // open_memstream sets buf and len only on a flush or close, so the stream must be closed
        // before the text is read.
        fclose(fp);
        EXPECT_EQ(std::string(buf, len), c.text);
        // The C library allocated this buffer, hence plain free and not zu_free.
        free(buf);
        db_free_1anim(anp);
    }
}

TEST(AnimDeathTest, RootAddWithoutDatabaseIsFatal) {
    TreeDb db;
    db.leaf("s");
    const char *words[] = {"anim", "/s", "color", "1", "2", "3"};
    animate *anp = db_parse_1anim(db.dbip(), 6, words);
    ASSERT_NE(anp, nullptr);
    // EXPECT_EXIT runs the call in a child process, which ends there with status 12. The record in
    // this process is untouched and still has to be freed afterwards. The last argument, 1, asks
    // for a root animation, the case that needs the database.
    EXPECT_EXIT(db_add_anim(nullptr, anp, 1), testing::ExitedWithCode(12),
                "Unexpected NULL dbip encountered in db_add_anim\n");
    db_free_1anim(anp);
}

}  // namespace
