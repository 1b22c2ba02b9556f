// The generic subcommands of the edit command: moving, rotating, scaling, perturbing and
// transforming objects, and checkpoint, revert and reset of their buffered sessions.

#include <cstring>

#include "edit_fixture.h"

namespace {

// Every case starts with s at the origin, so the expected numbers are both the move and the final
// position.
TEST_F(EditTest, TranslateForms) {
    // s sits at the origin; the second sphere u at (10, 20, 30) serves as a target object
    const point_t u_at = {10.0, 20.0, 30.0};
    ASSERT_EQ(mk_sph(db_.wdbp(), "u", u_at, 1.0), 0);
    struct Case {
        const char *name;
        std::vector<const char *> args;
        double x, y, z;
    };
    // Flagged axes limit a move: "-y -z 7 8" gives 7 to y and 8 to z, and "1 2 3 -x" keeps only
    // the 1. With an object as destination the move runs from the -k point to the object's
    // position: from (1, 1, 1) to u at (10, 20, 30) it is (9, 19, 29). The dot stands for the
    // sphere's own keypoint, so from (1, 0, 0) to "." is -1 along x. A relative vector does not
    // use the -k point.
    const Case cases[] = {
        {"relative", {"1", "2", "3"}, 1, 2, 3},
        {"one word", {"1,2,3"}, 1, 2, 3},
        {"one number", {"4"}, 4, 4, 4},
        {"negative numbers", {"-1", "-2", "-3"}, -1, -2, -3},
        {"absolute", {"-a", "1", "2", "3"}, 1, 2, 3},
        {"x only", {"-x", "5"}, 5, 0, 0},
        {"absolute x", {"-a", "-x", "5"}, 5, 0, 0},
        {"two axes", {"-y", "-z", "7", "8"}, 0, 7, 8},
        {"axis flagged after a vector", {"1", "2", "3", "-x"}, 1, 0, 0},
        {"axis flagged after its values", {"-x", "5", "-y"}, 5, 0, 0},
        {"object", {"u"}, 10, 20, 30},
        {"object on one axis", {"-y", "u"}, 0, 20, 0},
        {"keypoint to object", {"-k", ".", "u"}, 10, 20, 30},
        {"from a point to an object", {"-k", "1", "1", "1", "u"}, 9, 19, 29},
        {"from and absolute", {"-k", "0", "0", "0", "-a", "1", "1", "1"}, 1, 1, 1},
        {"relative ignores from", {"-k", "5", "5", "5", "1", "1", "1"}, 1, 1, 1},
        {"dot", {"."}, 0, 0, 0},
        {"dot from a point", {"-k", "1", "0", "0", "."}, -1, 0, 0},
        {"skipped words", {"-n", "-q", "1", "2", "3", "9"}, 1, 2, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<const char *> words{"s", "translate"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        ASSERT_EQ(edit(words), GED_OK) << result();
        EXPECT_VEC(sphere().V, c.x, c.y, c.z);
        // A move must not change the size.
        EXPECT_NEAR(MAGNITUDE(sphere().A), 1.0, 1e-9);
        // Returns the sphere to the origin, or the relative moves of successive cases would add
        // up.
        ASSERT_EQ(edit({"s", "translate", "-a", "0", "0", "0"}), GED_OK);
    }
}

TEST_F(EditTest, TranslateErrors) {
    EXPECT_EQ(edit({"s", "translate"}), GED_ERROR);
    EXPECT_EQ(result(), "translate: missing destination\n");
    // A flag only picks the axis. Without a number the destination is still missing.
    EXPECT_EQ(edit({"s", "translate", "-x"}), GED_ERROR);
    EXPECT_EQ(result(), "translate: missing destination\n");
    EXPECT_EQ(edit({"s", "translate", "-k", "nosuch", "1"}), GED_ERROR);
    EXPECT_EQ(result(), "translate: bad -k argument 'nosuch'\n");
    EXPECT_EQ(edit({"s", "translate", "nosuch"}), GED_ERROR);
    EXPECT_EQ(result(), "translate: cannot resolve object 'nosuch'\n");
    // The arguments are refused without leaving a session or touching the stored sphere.
    EXPECT_FALSE(buffered("s"));
    EXPECT_VEC(sphere().V, 0.0, 0.0, 0.0);
}

// Takes a relative vector as three words or as one word with separators. The second move starts at
// (1, 2, 3) and so ends at (2, 3, 4). Two numbers are not padded but answered with the usage text.
TEST_F(EditTest, TraIsRelativeTranslate) {
    EXPECT_EQ(edit({"s", "tra", "1", "2", "3"}), GED_OK) << result();
    EXPECT_VEC(sphere().V, 1.0, 2.0, 3.0);
    EXPECT_EQ(edit({"s", "tra", "1/1/1"}), GED_OK) << result();
    EXPECT_VEC(sphere().V, 2.0, 3.0, 4.0);
    EXPECT_EQ(edit({"s", "tra", "1", "2"}), GED_ERROR);
    EXPECT_EQ(result(), "edit [options] [geometry] tra X Y Z\n");
}

// Lengths are typed in local units: in an inch database one unit moves by 25.4 mm.
TEST_F(EditTest, LengthsAreLocalUnits) {
    // The two factors are inverses of each other and have to be changed together.
    db_.dbip()->dbi_local2base = 25.4;
    db_.dbip()->dbi_base2local = 1.0 / 25.4;
    EXPECT_EQ(edit({"s", "translate", "1", "0", "0"}), GED_OK) << result();
    EXPECT_VEC(sphere().V, 25.4, 0.0, 0.0);
    EXPECT_EQ(edit({"s", "tra", "0", "1", "0"}), GED_OK) << result();
    EXPECT_VEC(sphere().V, 25.4, 25.4, 0.0);
    // Absolute positions are converted as well: z becomes 25.4, while x and y return to 0.
    EXPECT_EQ(edit({"s", "translate", "-a", "0", "0", "1"}), GED_OK) << result();
    EXPECT_VEC(sphere().V, 0.0, 0.0, 25.4);
    // A scale about a typed centre: the centre is 1 inch along x
    EXPECT_EQ(edit({"s", "translate", "-a", "0", "0", "0"}), GED_OK);
    EXPECT_EQ(edit({"s", "scale", "-c", "1", "0", "0", "2"}), GED_OK) << result();
    // The centre lies at 25.4 mm and the sphere at 0, so doubling the distance gives 25.4 + 2 * (0
    // - 25.4) = -25.4. The factor has no unit, so the semi-axis goes from 1 to 2.
    EXPECT_VEC(sphere().V, -25.4, 0.0, 0.0);
    EXPECT_NEAR(MAGNITUDE(sphere().A), 2.0, 1e-9);
}

TEST_F(EditTest, BufferedTranslationsAccumulate) {
    EXPECT_EQ(edit({"-i", "s", "translate", "1", "0", "0"}), GED_OK) << result();
    EXPECT_EQ(edit({"-i", "s", "translate", "0", "2", "0"}), GED_OK) << result();
    // The two moves are held in the session, and the stored sphere has not changed yet.
    EXPECT_VEC(sphere().V, 0.0, 0.0, 0.0);
    EXPECT_TRUE(buffered("s"));
    // Without -i the pending moves and this one are written together as (1, 2, 3), and the session
    // ends.
    EXPECT_EQ(edit({"s", "translate", "0", "0", "3"}), GED_OK) << result();
    EXPECT_VEC(sphere().V, 1.0, 2.0, 3.0);
    EXPECT_FALSE(buffered("s"));

    EXPECT_EQ(edit({"-i", "s", "tra", "1", "2", "3"}), GED_OK);
    // Reset discards the pending move, so the stored position stays as it was.
    EXPECT_EQ(edit({"s", "reset"}), GED_OK);
    EXPECT_FALSE(buffered("s"));
    EXPECT_VEC(sphere().V, 1.0, 2.0, 3.0);
    // Reset without a session succeeds, whereas revert without one is an error.
    EXPECT_EQ(edit({"s", "reset"}), GED_OK);
}

TEST_F(EditTest, CheckpointAndRevert) {
    EXPECT_EQ(edit({"s", "revert"}), GED_ERROR);
    EXPECT_EQ(result(), "revert: no active edit session for 's'\n");
    EXPECT_EQ(edit({"-i", "s", "tra", "1", "0", "0"}), GED_OK);
    // A session exists but no checkpoint was taken in it. The revert fails with an empty result
    // and leaves the session buffered.
    EXPECT_EQ(edit({"-i", "s", "revert"}), GED_ERROR);
    EXPECT_EQ(result(), "");
    EXPECT_TRUE(buffered("s"));
    EXPECT_EQ(edit({"s", "reset"}), GED_OK);

    // With no session open, checkpoint starts one on the stored form and keeps it buffered even
    // without -i.
    EXPECT_EQ(edit({"s", "checkpoint"}), GED_OK) << result();
    EXPECT_TRUE(buffered("s"));
    EXPECT_EQ(edit({"-i", "s", "tra", "5", "0", "0"}), GED_OK) << result();
    EXPECT_EQ(edit({"-i", "s", "tra", "0", "5", "0"}), GED_OK) << result();
    EXPECT_VEC(sphere().V, 0.0, 0.0, 0.0);
    // Move the stored sphere away: revert writes the checkpointed form over it
    EXPECT_EQ(edit({"-F", "t", "tra", "1", "0", "0"}), GED_OK);
    // The session had moved on to (5, 5, 0). Revert takes it back to the checkpoint and, without
    // -i, writes that form and ends the session.
    EXPECT_EQ(edit({"s", "revert"}), GED_OK) << result();
    EXPECT_FALSE(buffered("s"));
    EXPECT_VEC(sphere().V, 0.0, 0.0, 0.0);

    // With -i the reverted session stays buffered
    EXPECT_EQ(edit({"s", "checkpoint"}), GED_OK);
    EXPECT_EQ(edit({"-i", "s", "tra", "5", "0", "0"}), GED_OK);
    EXPECT_EQ(edit({"-i", "s", "revert"}), GED_OK);
    EXPECT_TRUE(buffered("s"));
    // The write starts from the reverted form and gives (0, 0, 1). Had the revert not taken
    // effect, x would be 5.
    EXPECT_EQ(edit({"s", "tra", "0", "0", "1"}), GED_OK);
    EXPECT_VEC(sphere().V, 0.0, 0.0, 1.0);
}

TEST_F(EditTest, MatAppliesARowMajorMatrix) {
    // In row-major order the translation is the last number of each of the first three rows, here
    // 4, 5 and 6.
    std::vector<const char *> m{"1", "0", "0", "4", "0", "1", "0", "5",
                                "0", "0", "1", "6", "0", "0", "0", "1"};
    std::vector<const char *> w{"s", "mat"};
    w.insert(w.end(), m.begin(), m.end());
    EXPECT_EQ(edit(w), GED_OK) << result();
    EXPECT_VEC(sphere().V, 4.0, 5.0, 6.0);

    // Leaves out the last element, so 15 values remain.
    std::vector<const char *> short_w(w.begin(), w.end() - 1);
    EXPECT_EQ(edit(short_w), GED_ERROR);
    EXPECT_EQ(result(), "mat: need 16 values (4x4 matrix, row-major order)\n");
    // Two words come before the matrix, so this is element 3, the index that the message reports.
    w[2 + 3] = "x";
    EXPECT_EQ(edit(w), GED_ERROR);
    EXPECT_EQ(result(), "mat: bad matrix element [3]: 'x'\n");
    // Neither refused matrix was applied, not even in part.
    EXPECT_VEC(sphere().V, 4.0, 5.0, 6.0);
}

// The sphere starts with semi-axes of 1, so each length afterwards equals the factor used. The
// centre's x shows which point the scaling was about.
TEST_F(EditTest, ScaleForms) {
    struct Case {
        const char *name;
        std::vector<const char *> args;
        double a, b, c;  // the sphere's semi-axes afterwards
        double vx;       // its centre's x
    };
    // The factor can be typed or derived. With -k at the origin, -a 10 and -r 20 give 20 / 10 = 2,
    // and -a 2 without -r gives 2. About the centre (1, 0, 0) the sphere's x becomes 1 + 2 * (0 -
    // 1) = -1. Two plain numbers are not per-axis factors: the later one replaces the first, so "5
    // 2" scales by 2.
    const Case cases[] = {
        {"uniform", {"2"}, 2, 2, 2, 0},
        {"three equal", {"2", "2", "2"}, 2, 2, 2, 0},
        {"per axis", {"1", "2", "3"}, 1, 2, 3, 0},
        {"per axis in one word", {"1,2,3"}, 1, 2, 3, 0},
        {"from, to and ratio",
         {"-k", "0", "0", "0", "-a", "10", "10", "10", "-r", "20"},
         2,
         2,
         2,
         0},
        {"ratio alone", {"-r", "3"}, 3, 3, 3, 0},
        {"from and to", {"-k", "0", "0", "0", "-a", "2", "2", "2"}, 2, 2, 2, 0},
        {"about a centre", {"-c", "1", "0", "0", "2"}, 2, 2, 2, -1},
        {"about the keypoint", {"-c", ".", "2"}, 2, 2, 2, 0},
        {"later factor wins", {"5", "2"}, 2, 2, 2, 0},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new sphere for each case, u0, u1 and so on, so that no case starts from the result of
        // another.
        const std::string name = "u" + std::to_string(n++);
        const point_t origin = {0.0, 0.0, 0.0};
        ASSERT_EQ(mk_sph(db_.wdbp(), name.c_str(), origin, 1.0), 0);
        std::vector<const char *> words{name.c_str(), "scale"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        ASSERT_EQ(edit(words), GED_OK) << result();
        const rt_ell_internal e = sphere(name.c_str());
        EXPECT_NEAR(MAGNITUDE(e.A), c.a, 1e-9);
        EXPECT_NEAR(MAGNITUDE(e.B), c.b, 1e-9);
        EXPECT_NEAR(MAGNITUDE(e.C), c.c, 1e-9);
        EXPECT_NEAR(e.V[0], c.vx, 1e-9);
    }
}

TEST_F(EditTest, ScaleErrors) {
    struct Case {
        std::vector<const char *> args;
        const char *message;
    };
    // The position of a negative number matters. As the first word, "-2" brings the usage text;
    // after a 1 it is read as a factor and named in the message.
    const Case cases[] = {
        {{}, "edit [options] [geometry] scale [-k FROM] [-c CENTER] [-a|-r TO] FACTOR\n"},
        {{"0"}, "scale: factor must be > 0 (got 0)\n"},
        {{"1", "-2", "3"}, "scale: all per-axis factors must be > 0 (got 1 -2 3)\n"},
        {{"-2"}, "edit [options] [geometry] scale [-k FROM] [-c CENTER] [-a|-r TO] FACTOR\n"},
        {{"two"}, "scale: bad factor value 'two'\n"},
        {{"-k", "nosuch", "2"}, "scale: bad -k value 'nosuch'\n"},
        {{"-a", "nosuch", "2"}, "scale: bad -a value 'nosuch'\n"},
        {{"-r", "nosuch"}, "scale: bad -r value 'nosuch'\n"},
        {{"-c", "nosuch", "2"}, "scale: bad -c center value 'nosuch'\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<const char *> words{"s", "scale"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(edit(words), GED_ERROR);
        EXPECT_EQ(result(), c.message);
    }
    // None of the refused calls scaled the sphere or left a session.
    EXPECT_NEAR(MAGNITUDE(sphere().A), 1.0, 1e-9);
    EXPECT_FALSE(buffered("s"));
}

// Rotations are checked on the cylinder c, whose height vector starts as (0, 0, 10).
TEST_F(EditTest, RotateEquivalences) {
    // The first list of arguments is the form under test. The second states the same rotation as
    // angles about x, y and z, and both must turn equal cylinders alike.
    struct Case {
        const char *name;
        std::vector<const char *> args;
        std::vector<const char *> same_as;
    };
    // With -x and -y flagged, three numbers are read as x, y, z and the unflagged third is
    // dropped, while of two numbers the later one, 20, applies to x. A bare "-30" is skipped as an
    // angle, but after -d it counts and equals 330. The word "10,-20,30" is read as the single
    // angle 10. In the last case the first -k and -a pair gives the x axis and the second pair the
    // angle: turning (0, 0, 1) onto (0, -1, 0) about x takes 90 degrees.
    const Case cases[] = {
        {"single angle is about z", {"90"}, {"0", "0", "90"}},
        {"one flagged axis", {"-x", "30"}, {"30", "0", "0"}},
        {"two flags, two numbers", {"-x", "-y", "10", "20"}, {"20", "0", "0"}},
        {"two flags, three numbers", {"-x", "-y", "10", "20", "30"}, {"10", "20", "0"}},
        {"negative angle is skipped", {"-x", "-30"}, {"0", "0", "0"}},
        {"-d gives the angle", {"-x", "-d", "-30"}, {"330", "0", "0"}},
        {"one word", {"10,-20,30"}, {"0", "0", "10"}},
        {"radians", {"-R", "-x", "1.5707963267948966"}, {"90", "0", "0"}},
        {"axis about z", {"-k", "0", "0", "0", "-a", "1", "0", "0", "-d", "90"}, {"90", "0", "0"}},
        {"relative axis", {"-k", "0", "0", "0", "-r", "1", "0", "0", "-d", "90"}, {"90", "0", "0"}},
        {"angle from reference points",
         {"-k", "0", "0", "0", "-a", "1", "0", "0", "-k", "0", "0", "1", "-a", "0", "-1", "0"},
         {"90", "0", "0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const vect_t h = {0.0, 0.0, 10.0};
        const point_t base = {0.0, 0.0, 0.0};
        // Both cylinders are made anew under the same names for each case, so earlier rotations do
        // not carry over.
        ASSERT_EQ(mk_rcc(db_.wdbp(), "c1", base, h, 3.0), 0);
        ASSERT_EQ(mk_rcc(db_.wdbp(), "c2", base, h, 3.0), 0);
        std::vector<const char *> w1{"c1", "rotate"};
        w1.insert(w1.end(), c.args.begin(), c.args.end());
        std::vector<const char *> w2{"c2", "rotate"};
        w2.insert(w2.end(), c.same_as.begin(), c.same_as.end());
        ASSERT_EQ(edit(w1), GED_OK) << result();
        ASSERT_EQ(edit(w2), GED_OK) << result();
        // The height alone would not do: a turn about z leaves (0, 0, 10) as it is and shows only
        // in A. V would reveal a different centre.
        const rt_tgc_internal a = cone("c1"), b = cone("c2");
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(a.H[k], b.H[k], 1e-9) << k;
            EXPECT_NEAR(a.A[k], b.A[k], 1e-9) << k;
            EXPECT_NEAR(a.V[k], b.V[k], 1e-9) << k;
        }
    }
}

TEST_F(EditTest, RotateKnownResults) {
    // 90 degrees about x turns the height (0, 0, 10) into (0, -10, 0)
    EXPECT_EQ(edit({"c", "rotate", "-x", "90"}), GED_OK) << result();
    EXPECT_VEC(cone().H, 0.0, -10.0, 0.0);
    // About a parallel line through (5, 0, 0): the base moves too
    const vect_t h = {0.0, 0.0, 10.0};
    const point_t base = {0.0, 0.0, 0.0};
    ASSERT_EQ(mk_rcc(db_.wdbp(), "d", base, h, 3.0), 0);
    EXPECT_EQ(edit({"d", "rotate", "-k", "0", "0", "0", "-a", "0", "0", "1", "-c", "5", "0", "0",
                    "-d", "90"}),
              GED_OK)
        << result();
    // Seen from the line through (5, 0, 0) the base lies at (-5, 0). Turned by 90 degrees that is
    // (0, -5), which puts the base at (5, -5, 0). The height is parallel to the line and keeps its
    // direction.
    EXPECT_VEC(cone("d").V, 5.0, -5.0, 0.0);
    EXPECT_VEC(cone("d").H, 0.0, 0.0, 10.0);
    // With a flagged axis 180 degrees is accepted; the same angle without one is refused in the
    // next test.
    EXPECT_EQ(edit({"s", "rotate", "-z", "180"}), GED_OK) << result();
}

TEST_F(EditTest, RotateErrors) {
    struct Case {
        std::vector<const char *> args;
        const char *message;
    };
    // Radians are converted before the check for a half turn, so pi gives the same message as 180.
    // Equal -k and -a points have no direction between them. In the last case the axis is z and
    // the reference point (0, 0, 5) lies on it, so it has no distance from the axis to measure an
    // angle by.
    const Case cases[] = {
        {{"180"},
         "rotate: single-angle 180\xc2\xb0 is ambiguous \xe2\x80\x94 specify axis with -x/-y/-z "
         "or use three angles\n"},
        {{"-R", "3.141592653589793"},
         "rotate: single-angle 180\xc2\xb0 is ambiguous \xe2\x80\x94 specify axis with -x/-y/-z "
         "or use three angles\n"},
        {{}, "rotate: missing angle(s)\n"},
        {{"word"}, "rotate: missing angle(s)\n"},
        {{"-d", "x"}, "rotate: bad -d angle 'x'\n"},
        {{"-c", "nosuch", "10"}, "rotate: bad -c center argument 'nosuch'\n"},
        {{"10", "-c"}, "rotate: bad -c center argument '(missing)'\n"},
        {{"-O", "nosuch", "10"}, "rotate: bad -O argument 'nosuch'\n"},
        {{"-k", "nosuch", "10"}, "rotate: bad argument for -k: 'nosuch'\n"},
        {{"10", "-a"}, "rotate: bad argument for -a: '(missing)'\n"},
        {{"-k", "1", "1", "1", "-a", "1", "1", "1", "-d", "10"},
         "rotate: axis-from and axis-to are the same point; cannot determine rotation axis\n"},
        {{"-k", "0", "0", "0", "-a", "0", "0", "1", "-k", "0", "0", "5"},
         "rotate: angle reference point lies on the rotation axis; cannot derive rotation "
         "angle\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<const char *> words{"c", "rotate"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(edit(words), GED_ERROR);
        EXPECT_EQ(result(), c.message);
    }
    // The cylinder is still upright after all the refusals, and no session was opened for it.
    EXPECT_VEC(cone().H, 0.0, 0.0, 10.0);
    EXPECT_FALSE(buffered("c"));
}

// The factor is added to the dimensions, so 0 must keep the radius at 1. The tolerance is tighter
// than elsewhere because nothing should be computed away.
TEST_F(EditTest, PerturbZeroChangesNothing) {
    EXPECT_EQ(edit({"s", "perturb", "0"}), GED_OK);
    EXPECT_NEAR(MAGNITUDE(sphere().A), 1.0, 1e-12);
    EXPECT_EQ(edit({"s", "perturb"}), GED_ERROR);
    EXPECT_EQ(result(), "edit [options] [geometry] perturb factor\n");
    EXPECT_EQ(edit({"s", "perturb", "x"}), GED_ERROR);
}

TEST_F(EditTest, PerturbEveryShapeBelowACombination) {
    // Set before the first round, since the test also checks that attributes outlive the
    // replacement of the record.
    db_.attr("s", "color", "1/2/3");
    // Perturb writes to the database with and without -i, so both rounds expect the same outcome.
    for (bool intermediate : {false, true}) {
        SCOPED_TRACE(intermediate ? "-i" : "no -i");
        // Created inside the loop, so that the searches below see only the factors logged in this
        // round.
        LogCapture log;
        // Read again in each round, because the second one starts from the sizes that the first
        // one left.
        const double before_s = MAGNITUDE(sphere().A);
        const double before_t = torus().r_a;
        if (intermediate)
            ASSERT_EQ(edit({"-i", "pair", "perturb", "0.5"}), GED_OK) << result();
        else
            ASSERT_EQ(edit({"pair", "perturb", "0.5"}), GED_OK) << result();
        // Each shape has its own factor within 5% of the given one, logged and applied
        double fs = 0, ft = 0;
        const std::string &text = log.text();
        const size_t at_s = text.find("s: ");
        const size_t at_t = text.find("t: ");
        ASSERT_NE(at_s, std::string::npos) << text;
        ASSERT_NE(at_t, std::string::npos) << text;
        // Skips the three characters of "s: "; atof then reads the number and stops at whatever
        // follows it.
        fs = std::atof(text.c_str() + at_s + 3);
        ft = std::atof(text.c_str() + at_t + 3);
        // Five percent of 0.5 is 0.025, so the factor lies between 0.475 and 0.525. The tiny
        // addition allows for rounding at the ends.
        EXPECT_NEAR(fs, 0.5, 0.025 + 1e-12);
        EXPECT_NEAR(ft, 0.5, 0.025 + 1e-12);
        EXPECT_NE(fs, ft);
        // The factor is added and not multiplied: a semi-axis of 1 with a factor of 0.49 becomes
        // 1.49. The wider tolerance allows for a factor read back from printed text.
        EXPECT_NEAR(MAGNITUDE(sphere().A), before_s + fs, 1e-4);
        EXPECT_NE(torus().r_a, before_t);
        EXPECT_FALSE(buffered("s"));
        // The replaced sphere keeps its attributes
        struct directory *dp = db_.lookup("s");
        ASSERT_NE(dp, nullptr);
        // The set is filled from the stored object and has to be freed here.
        struct zu_attribute_value_set avs;
        zu_avs_init_empty(&avs);
        ASSERT_EQ(db5_get_attributes(db_.dbip(), &avs, dp), 0);
        EXPECT_STREQ(zu_avs_get(&avs, "color"), "1/2/3");
        zu_avs_free(&avs);
    }
}

// A buffered session of a shape that perturb replaces is carried over to the new entry.
TEST_F(EditTest, PerturbKeepsBufferedSessionsUsable) {
    DbiState *ds = drawing_state();
    // Leaves a pending move in the buffer, so the perturb that follows meets an open session on
    // the same shape.
    EXPECT_EQ(edit({"-i", "s", "tra", "1", "0", "0"}), GED_OK) << result();
    EXPECT_EQ(edit({"-i", "s", "perturb", "0.5"}), GED_OK) << result();
    // The drawing state has to hand out the current directory entry for the name, not the one from
    // before the replacement.
    EXPECT_EQ(ds->get_hdp(name_hash("s")), db_.lookup("s"));
    EXPECT_TRUE(buffered("s"));
    // Writes the buffered session out. The move by 1 arriving in the stored sphere shows that the
    // session still refers to a usable entry.
    ged_edit_buf_flush(gedp());
    EXPECT_VEC(sphere().V, 1.0, 0.0, 0.0);
    EXPECT_EQ(edit({"s", "tra", "1", "0", "0"}), GED_OK) << result();
    EXPECT_VEC(sphere().V, 2.0, 0.0, 0.0);
}

TEST_F(EditTest, SubcommandsRefuseAMissingTarget) {
    // A specifier without an object: every subcommand fails without a message
    for (const char *word : {"mat", "reset", "revert", "checkpoint", "perturb", "scale",
                             "translate", "tra", "rotate"}) {
        SCOPED_TRACE(word);
        EXPECT_EQ(edit({".", word, "1", "2", "3"}), GED_ERROR);
        EXPECT_EQ(result(), "");
    }
    // A context without a target, handed straight to the function that the subcommands depend on
    // for the same refusal.
    ged_edit_ctx ctx;
    ctx.gedp = gedp();
    // The operation reports success, so the error can only come from the check on the context. The
    // next line does the same with no context at all.
    EXPECT_EQ(edit_run_op(&ctx, [](struct rt_edit *) { return 0; }), GED_ERROR);
    EXPECT_EQ(edit_run_op(nullptr, [](struct rt_edit *) { return 0; }), GED_ERROR);
}

}  // namespace
