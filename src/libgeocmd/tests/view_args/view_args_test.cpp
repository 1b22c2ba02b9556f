// The argument parsers of the rotate, translate and scale commands.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <geocmd/ged.h>
#include <geocmd/view_args.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zv/view.h>

#include "geocmd_fixture.h"

using namespace geocmd_test;

namespace {

// Each helper below runs one parser against the outputs kept in this fixture. The outputs are not
// reset between calls, so a test can see what an earlier call left there.
class ViewArgs : public GedWithDb {
  protected:
    // Runs a parser on words given as a list, so that argv holds its null terminator.
    template <typename F>
    int call(std::vector<const char *> words, F parse) {
        // The count is taken before the null pointer is added, so argc covers the words alone.
        const int argc = static_cast<int>(words.size());
        words.push_back(nullptr);
        return parse(gedp_, argc, words.data());
    }
    int rot(std::vector<const char *> words) {
        return call(words, [&](ged *g, int c, const char **v) {
            return ged_rot_args(g, c, v, &coord_, mat_);
        });
    }
    int arot(std::vector<const char *> words) {
        return call(words, [&](ged *g, int c, const char **v) {
            return ged_arot_args(g, c, v, mat_);
        });
    }
    int tra(std::vector<const char *> words) {
        return call(words, [&](ged *g, int c, const char **v) {
            return ged_tra_args(g, c, v, &coord_, vec_);
        });
    }
    int sca(std::vector<const char *> words) {
        return call(words, [&](ged *g, int c, const char **v) {
            return ged_scale_args(g, c, v, &sf_[0], &sf_[1], &sf_[2]);
        });
    }

    // The start values are ones that no test passes in, so an output that still holds them was not
    // written.
    char coord_ = '?';
    mat_t mat_ = {0};
    vect_t vec_ = {-7, -7, -7};
    fastf_t sf_[3] = {-7, -7, -7};
};

// Compares all sixteen elements of two 4x4 matrices and names the index of each one that differs.
void expect_mat_near(const mat_t got, const mat_t want) {
    for (int k = 0; k < 16; k++) EXPECT_NEAR(got[k], want[k], 1e-12) << "element " << k;
}

using Parser = std::function<int(ged *, int, const char **)>;

// The usage text is kept without the command name, since the test builds the full line from
// "Usage: ", the name and this text.
struct NamedParser {
    const char *name;
    const char *usage;
    Parser parse;
};

// Puts the four parsers behind one signature. The outputs are static because the returned
// functions are called after this function has ended; their values are not looked at, only the
// return codes and messages are.
std::vector<NamedParser> all_parsers() {
    static char coord;
    static mat_t m;
    static vect_t v;
    static fastf_t a, b, c;
    return {
        {"rot", "[-m|-v] x y z",
         [](ged *g, int n, const char **w) { return ged_rot_args(g, n, w, &coord, m); }},
        {"arot", "x y z angle",
         [](ged *g, int n, const char **w) { return ged_arot_args(g, n, w, m); }},
        {"tra", "[-m|-v] x y z",
         [](ged *g, int n, const char **w) { return ged_tra_args(g, n, w, &coord, v); }},
        {"sca", "sf (or) sfx sfy sfz",
         [](ged *g, int n, const char **w) { return ged_scale_args(g, n, w, &a, &b, &c); }},
    };
}

}  // namespace

// The checks every parser makes before it reads a number.
TEST_F(ViewArgs, CommonPrelude) {
    for (const NamedParser &p : all_parsers()) {
        SCOPED_TRACE(p.name);
        const char *only_name[] = {p.name, nullptr};
        {
            // Without a ged there is no result string to write to, so the message is looked for in
            // the log. The block ends the capture before the remaining checks.
            LogCapture log;
            EXPECT_EQ(p.parse(nullptr, 1, only_name), GED_ERROR);
            EXPECT_EQ(log.text(), "A database is not open!\n");
        }

        // The old text must be gone afterwards: the new message is required at position 0, so a
        // parser that only appended would fail here.
        zu_vls_strcpy(gedp_->ged_result, "old");
        EXPECT_EQ(p.parse(gedp_, 0, only_name), GED_ERROR);
        EXPECT_EQ(result_of(gedp_).rfind("Command name not provided on (src/libgeocmd/", 0), 0u)
            << result_of(gedp_);

        // The bare command name is a request for help and not an error, and the usage line
        // replaces the earlier message.
        EXPECT_EQ(p.parse(gedp_, 1, only_name), GED_HELP);
        EXPECT_EQ(result_of(gedp_), std::string("Usage: ") + p.name + " " + p.usage);

        // The view is removed for one call and restored, so that the next check fails for the
        // missing database alone and the next parser starts with a complete ged.
        struct zview *view = gedp_->ged_current_view;
        gedp_->ged_current_view = nullptr;
        EXPECT_EQ(p.parse(gedp_, 1, only_name), GED_ERROR);
        EXPECT_EQ(result_of(gedp_), "A view does not exist.");
        gedp_->ged_current_view = view;

        struct db_i *dbip = gedp_->dbip;
        gedp_->dbip = nullptr;
        EXPECT_EQ(p.parse(gedp_, 1, only_name), GED_ERROR);
        EXPECT_EQ(result_of(gedp_), "A database is not open!");
        gedp_->dbip = dbip;
    }
}

TEST_F(ViewArgs, RotationFlagSetsTheSelectorAndAnglesAreNegated) {
    ASSERT_EQ(rot({"rot", "-m", "0", "0", "90"}), GED_OK);
    EXPECT_EQ(coord_, 'm');
    mat_t want;
    // The expected matrix is built from the negated angle: 90 on the command line is the same as
    // -90 given to zn_mat_angles.
    zn_mat_angles(want, 0, 0, -90);
    expect_mat_near(mat_, want);

    // Without a flag the view's own selector holds; one word may hold the three angles.
    gedp_->ged_current_view->gv_coord = 'o';
    // The single word is split into three numbers, and each one is negated: 10 20 30 becomes -10
    // -20 -30.
    ASSERT_EQ(rot({"rot", "10 20 30"}), GED_OK);
    EXPECT_EQ(coord_, 'o');
    zn_mat_angles(want, -10, -20, -30);
    expect_mat_near(mat_, want);
}

TEST_F(ViewArgs, RotationErrors) {
    struct Case {
        std::vector<const char *> words;
        const char *result;
    } cases[] = {
        // The flag is removed before the count is judged, and never named as the command.
        {{"rot", "-v"}, "Usage: rot [-m|-v] x y z"},
        {{"rot", "1", "2"}, "Usage: rot [-m|-v] x y z"},
        {{"rot", "1 2"}, "Usage: rot [-m|-v] x y z"},
        {{"rot", "-m", "1", "2", "3", "4"}, "Usage: rot [-m|-v] x y z"},
        {{"rot", "q", "2", "3"}, "ged_eye: bad X value q\n"},
        {{"rot", "-v", "1", "q", "3"}, "ged_eye: bad Y value q\n"},
        {{"rot", "1", "2", "q"}, "ged_eye: bad Z value q\n"},
    };
    // The wrong counts are judged on what is left after the flag: "-v" alone leaves no angles and
    // "-m 1 2 3 4" leaves four. Unlike the bare command name, "rot -v" gives GED_ERROR and not
    // GED_HELP.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.result);
        EXPECT_EQ(rot(c.words), GED_ERROR);
        EXPECT_EQ(result_of(gedp_), c.result);
    }
}

TEST_F(ViewArgs, AxisAngleAxisIsMadeUnitLength) {
    const point_t origin = {0, 0, 0};
    mat_t want;
    ASSERT_EQ(arot({"arot", "0", "0", "2", "90"}), GED_OK);
    const vect_t z = {0, 0, 1};
    // The axis 0 0 2 must act like 0 0 1, and the angle is read in degrees, so 90 becomes half of
    // pi.
    zn_mat_arb_rot(want, origin, z, M_PI / 2);
    expect_mat_near(mat_, want);

    // A zero axis stays zero.
    ASSERT_EQ(arot({"arot", "0", "0", "0", "45"}), GED_OK);
    // Dividing a zero vector by its length would fill the matrix with NaN, and no comparison with
    // a tolerance would then pass. The parser has to give the same matrix as a zero axis passed on
    // directly.
    const vect_t zero = {0, 0, 0};
    zn_mat_arb_rot(want, origin, zero, M_PI / 4);
    expect_mat_near(mat_, want);
}

TEST_F(ViewArgs, AxisAngleErrors) {
    struct Case {
        std::vector<const char *> words;
        const char *result;
    } cases[] = {
        {{"arot", "0", "0", "1"}, "Usage: arot x y z angle"},
        {{"arot", "0", "0", "1", "5", "6"}, "Usage: arot x y z angle"},
        {{"arot", "q", "0", "1", "5"}, "arot: bad X value - q\n"},
        {{"arot", "0", "q", "1", "5"}, "arot: bad Y value - q\n"},
        {{"arot", "0", "0", "q", "5"}, "arot: bad Z value - q\n"},
        {{"arot", "0", "0", "1", "q"}, "arot: bad angle - q\n"},
    };
    // Exactly four numbers are required, so three and five both end in the usage line. A word that
    // does not convert is reported under the name of its own component.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.result);
        EXPECT_EQ(arot(c.words), GED_ERROR);
        EXPECT_EQ(result_of(gedp_), c.result);
    }
}

TEST_F(ViewArgs, TranslationVector) {
    ASSERT_EQ(tra({"tra", "-v", "1", "2.5", "-3"}), GED_OK);
    EXPECT_EQ(coord_, 'v');
    // The vector is compared exactly, which is sound here because 1, 2.5 and -3 have exact binary
    // forms.
    EXPECT_EQ(std::vector<double>(vec_, vec_ + 3), (std::vector<double>{1, 2.5, -3}));

    ASSERT_EQ(tra({"tra", "-m", "4 5 6"}), GED_OK);
    EXPECT_EQ(coord_, 'm');
    EXPECT_EQ(std::vector<double>(vec_, vec_ + 3), (std::vector<double>{4, 5, 6}));
}

// The three-word form stores nothing unless all three words convert.
TEST_F(ViewArgs, TranslationErrorsLeaveTheVector) {
    struct Case {
        std::vector<const char *> words;
        const char *result;
    } cases[] = {
        {{"tra", "1", "q", "3"}, "tra: bad Y value q\n"},
        {{"tra", "1", "2", "q"}, "tra: bad Z value q\n"},
        {{"tra", "q", "2", "3"}, "tra: bad X value q\n"},
        {{"tra", "-m", "1", "2"}, "Usage: tra [-m|-v] x y z"},
    };
    // In the case with a bad Z, X and Y have already been readable, yet the vector must still hold
    // its start values. As the vector is not reset between cases, anything stored by one case
    // would also show in the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.result);
        EXPECT_EQ(tra(c.words), GED_ERROR);
        EXPECT_EQ(result_of(gedp_), c.result);
        EXPECT_EQ(std::vector<double>(vec_, vec_ + 3), (std::vector<double>{-7, -7, -7}));
    }
    // When one word should hold all three numbers, a failure gives the usage line and does not say
    // which component was bad.
    EXPECT_EQ(tra({"tra", "x y z"}), GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "Usage: tra [-m|-v] x y z");
}

TEST_F(ViewArgs, ScaleFactors) {
    ASSERT_EQ(sca({"sca", "2.5"}), GED_OK);
    EXPECT_EQ(sf_[0], 2.5);
    // A single factor is stored in the first output only; the other two are left for the caller to
    // interpret.
    EXPECT_EQ(sf_[1], -7);

    ASSERT_EQ(sca({"sca", "1", "2", "3"}), GED_OK);
    EXPECT_EQ(std::vector<double>(sf_, sf_ + 3), (std::vector<double>{1, 2, 3}));
}

TEST_F(ViewArgs, ScaleReportsEveryBadFactorAndReadsOn) {
    ASSERT_EQ(sca({"sca", "2", "x", "3"}), GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "\nbad y scale factor 'x'");
    // Unlike the translation parser, this one stores each factor that converts: x and z are
    // written even though y is bad, so the outputs may be partly new after an error.
    EXPECT_EQ(sf_[0], 2);
    EXPECT_EQ(sf_[1], -7);
    EXPECT_EQ(sf_[2], 3);

    EXPECT_EQ(sca({"sca", "a", "2", "c"}), GED_ERROR);
    // Each report starts with its own newline, so several can follow one another. The report of
    // the previous call is no longer there.
    EXPECT_EQ(result_of(gedp_), "\nbad x scale factor 'a'\nbad z scale factor 'c'");

    EXPECT_EQ(sca({"sca", "q"}), GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "\nbad scale factor 'q'");

    // One factor or three are accepted; two fall in between and give the usage line.
    EXPECT_EQ(sca({"sca", "1", "2"}), GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "Usage: sca sf (or) sfx sfy sfz");
}

TEST_F(ViewArgs, ScaleRefusesMissingOutputsWithoutClearing) {
    zu_vls_strcpy(gedp_->ged_result, "kept");
    const char *words[] = {"sca", "2", nullptr};
    fastf_t a = 0;
    // The y output is missing, and that is refused even though a single factor would not need it.
    // The text already in the result stays, and the message is added directly behind it.
    EXPECT_EQ(ged_scale_args(gedp_, 2, words, &a, nullptr, &a), GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "keptsca: invalid input state");
}
