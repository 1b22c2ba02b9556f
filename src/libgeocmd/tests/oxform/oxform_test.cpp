// ocenter, orotate, oscale and otranslate: changes given in the coordinates of a path's top
// carried into the object's own parameters, their arguments and their refusals.

#include <tracer/internal.h>
#include <tracer/prim/ell.h>
#include <zn/vmath.h>

#include "../drawing_fixture.h"
#include "../vec_expect.h"

namespace {

// Moves, turns and scales ellipsoids through paths and checks the parameters that end up stored.
// The database holds a sphere "s" at (5, 0, 0) and an ellipsoid "e" at the origin, which the
// combination "top" shows 10 mm further along x. Commands on top/e therefore take coordinates as
// seen from top but change e itself, and the tests read e directly to see the difference. Stored
// values are in millimetres, while command numbers follow the local unit.
class OxformTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const point_t at = {5, 0, 0};
        const point_t origin = {0, 0, 0};
        ASSERT_EQ(mk_sph(db_.wdbp(), "s", at, 1.0), 0);
        // The first axis is longer than the others, so a turn of e shows in its A vector.
        const vect_t a = {2, 0, 0}, b = {0, 1, 0}, c = {0, 0, 1};
        ASSERT_EQ(mk_ell(db_.wdbp(), "e", origin, a, b, c), 0);
        mat_t shift;
        MAT_IDN(shift);
        // Sets only the translation of the identity matrix, so top shifts e without turning or
        // scaling it.
        MAT_DELTAS(shift, 10, 0, 0);
        db_.comb("top", {{"e", 'u', shift}});
        ctx_ = std::make_unique<Context>(db_.dbip());
    }
    int run(std::vector<const char *> words) { return geocmd_test::run(ctx_->get(), words); }
    std::string result() const { return ctx_->result(); }
    // Copies the parameters out before the import is freed; a failed read gives zeros.
    rt_ell_internal ell(const char *name) {
        rt_ell_internal out{};
        struct rt_db_internal intern;
        if (rt_db_get_internal(&intern, db_.lookup(name), db_.dbip(), nullptr) < 0) return out;
        out = *static_cast<rt_ell_internal *>(intern.idb_ptr);
        rt_db_free_internal(&intern);
        return out;
    }

    TestDb db_;
    std::unique_ptr<Context> ctx_;
};

TEST_F(OxformTest, CentreReportedInLocalUnitsAlsoReadOnly) {
    ASSERT_EQ(run({"units", "cm"}), GED_OK);
    db_.dbip()->dbi_read_only = 1;
    ASSERT_EQ(run({"ocenter", "s"}), GED_OK);
    // The centre at 5 mm prints as 0.5 cm.
    EXPECT_EQ(result(), "0.5 0 0");
    ASSERT_EQ(run({"ocenter", "top/e"}), GED_OK);
    // e sits at the origin, and top's shift of 10 mm makes that 1 cm.
    EXPECT_EQ(result(), "1 0 0");
    // a combination's box comes from its prepared members
    ASSERT_EQ(run({"ocenter", "top"}), GED_OK);
    EXPECT_EQ(result(), "1 0 0");
    // Asking for the centre works on a read-only database; giving a new one is refused.
    EXPECT_EQ(run({"ocenter", "s", "1", "2", "3"}), GED_ERROR);
    EXPECT_EQ(result(), "Sorry, this database is READ-ONLY.");
    EXPECT_VEC3(ell("s").V, 5, 0, 0);
    struct Case {
        const char *cmd;
        std::vector<const char *> args;
    };
    // The words are valid for each command, so the flag is the sole reason for the refusals.
    for (const Case &c : {Case{"orotate", {"s", "1", "2", "3"}}, Case{"oscale", {"s", "2"}},
                          Case{"otranslate", {"s", "1", "2", "3"}}}) {
        SCOPED_TRACE(c.cmd);
        std::vector<const char *> words = c.args;
        // The command name has to come first, ahead of the operands.
        words.insert(words.begin(), c.cmd);
        EXPECT_EQ(run(words), GED_ERROR);
        EXPECT_EQ(result(), "Sorry, this database is READ-ONLY.");
    }
    EXPECT_VEC3(ell("s").V, 5, 0, 0);
}

TEST_F(OxformTest, EmptyCombinationHasNoCentre) {
    // a combination whose only member holds nothing
    db_.comb("hollow", {{"empty"}});
    // hollow names its member before that member exists, which works because the reference is by
    // name and is looked up when a command runs.
    db_.comb("empty", {});
    for (std::vector<const char *> words :
         {std::vector<const char *>{"ocenter", "hollow"}, {"oscale", "hollow", "2"},
          {"otranslate", "hollow", "1", "0", "0"}}) {
        SCOPED_TRACE(words[0]);
        EXPECT_EQ(run(words), GED_ERROR);
        EXPECT_NE(result().find("hollow"), std::string::npos) << result();
    }
}

TEST_F(OxformTest, CentreSetThroughPath) {
    ASSERT_EQ(run({"ocenter", "s", "1", "2", "3"}), GED_OK);
    EXPECT_EQ(result(), "");
    EXPECT_VEC3(ell("s").V, 1, 2, 3);
    // top shows e moved by (10, 0, 0): e's own centre goes to (-10, 0, 0)
    ASSERT_EQ(run({"ocenter", "top/e", "0", "0", "0"}), GED_OK);
    EXPECT_VEC3(ell("e").V, -10, 0, 0);
    // Setting the centre moves the object and leaves its axes alone.
    EXPECT_VEC3(ell("e").A, 2, 0, 0);
}

TEST_F(OxformTest, Scale) {
    ASSERT_EQ(run({"oscale", "s", "2"}), GED_OK);
    const rt_ell_internal s = ell("s");
    // Without a key point the scaling is about the object's own centre, so V stays while the three
    // axes double.
    EXPECT_VEC3(s.V, 5, 0, 0);
    EXPECT_VEC3(s.A, 2, 0, 0);
    EXPECT_VEC3(s.B, 0, 2, 0);
    EXPECT_VEC3(s.C, 0, 0, 2);
    // about a key point in local units, without path placement
    ASSERT_EQ(run({"units", "cm"}), GED_OK);
    ASSERT_EQ(run({"oscale", "s", "0.5", "0", "0", "0"}), GED_OK);
    // Scaling about the origin moves the centre as well: 5 * 0.5 = 2.5, and the axis of 2 left by
    // the first step becomes 1.
    EXPECT_VEC3(ell("s").V, 2.5, 0, 0);
    EXPECT_VEC3(ell("s").A, 1, 0, 0);
}

TEST_F(OxformTest, RotateAboutCentreAndKeyPoint) {
    ASSERT_EQ(run({"orotate", "top/e", "0", "0", "90"}), GED_OK);
    rt_ell_internal e = ell("e");
    // Without a key point the turn is about e's own centre, so V stays and A goes from x to y.
    EXPECT_VEC3(e.V, 0, 0, 0);
    EXPECT_VEC3(e.A, 0, 2, 0);
    // eight arguments: the key point is in the object's own coordinates
    ASSERT_EQ(run({"orotate", "s", "0", "0", "90", "0", "0", "0"}), GED_OK);
    // Turning (5, 0, 0) by 90 degrees about z through the origin gives (0, 5, 0).
    EXPECT_VEC3(ell("s").V, 0, 5, 0);
    // a path names its last element, turned in that element's own coordinates
    ASSERT_EQ(run({"orotate", "top/e", "0", "0", "90", "10", "0", "0"}), GED_OK);
    // Seen from the key point (10, 0, 0), e lies at (-10, 0, 0); the turn makes that (0, -10, 0),
    // and adding the key point gives (10, -10, 0). Had top's shift been applied, e would already
    // lie on the key point and stay put.
    EXPECT_VEC3(ell("e").V, 10, -10, 0);
    EXPECT_EQ(run({"orotate", "nope", "0", "0", "90", "0", "0", "0"}), GED_ERROR);
    // With a key point a missing object gets this message; without one it is the path lookup that
    // complains, as the table of argument errors shows.
    EXPECT_EQ(result(), "orotate: nope not found");
}

TEST_F(OxformTest, TranslateInLocalUnitsThroughPath) {
    ASSERT_EQ(run({"units", "cm"}), GED_OK);
    ASSERT_EQ(run({"otranslate", "s", "1", "2", "3"}), GED_OK);
    // 1, 2 and 3 cm are added as 10, 20 and 30 mm to the centre at x = 5.
    EXPECT_VEC3(ell("s").V, 15, 20, 30);
    ASSERT_EQ(run({"otranslate", "top/e", "0", "0", "-1"}), GED_OK);
    // top's shift does not enter into a displacement: -1 cm becomes -10 mm along z and x stays 0.
    EXPECT_VEC3(ell("e").V, 0, 0, -10);
}

TEST_F(OxformTest, ArgumentErrorsChangeNothing) {
    struct Case {
        const char *name;
        std::vector<const char *> words;
        int ret;
        const char *result;
    };
    // Zero and -1e-80 parse as numbers but are too small to scale by, and get the same message as
    // a word that is no number.
    const Case cases[] = {
        {"ocenter alone", {"ocenter"}, GED_HELP, "Usage: ocenter object [x y z]"},
        {"ocenter two numbers", {"ocenter", "s", "1", "2"}, GED_ERROR,
         "Usage: ocenter object [x y z]"},
        {"ocenter bad z", {"ocenter", "s", "1", "2", "z"}, GED_ERROR, "ocenter: bad z value - z"},
        {"orotate alone", {"orotate"}, GED_HELP, "Usage: orotate obj rX rY rZ [kX kY kZ]"},
        {"orotate four numbers", {"orotate", "s", "1", "2", "3", "4"}, GED_ERROR,
         "Usage: orotate obj rX rY rZ [kX kY kZ]"},
        {"orotate bad rY", {"orotate", "s", "1", "y", "3"}, GED_ERROR,
         "orotate: bad rY value - y"},
        {"orotate bad kZ", {"orotate", "s", "1", "2", "3", "0", "0", "k"}, GED_ERROR,
         "orotate: bad kZ value - k"},
        {"orotate missing", {"orotate", "nope", "1", "2", "3"}, GED_ERROR,
         "get_objpath_mat: Failed to find nope"},
        {"oscale alone", {"oscale"}, GED_HELP, "Usage: oscale obj sf [kX kY kZ]"},
        {"oscale bad sf", {"oscale", "s", "two"}, GED_ERROR, "oscale: bad sf value - two"},
        {"oscale zero", {"oscale", "s", "0"}, GED_ERROR, "oscale: bad sf value - 0"},
        {"oscale tiny", {"oscale", "s", "-1e-80"}, GED_ERROR, "oscale: bad sf value - -1e-80"},
        {"oscale bad ky", {"oscale", "s", "2", "0", "y", "0"}, GED_ERROR,
         "oscale: bad ky value - y"},
        {"oscale key point missing object", {"oscale", "nope", "2", "0", "0", "0"}, GED_ERROR,
         "oscale: nope not found"},
        {"otranslate alone", {"otranslate"}, GED_HELP, "Usage: otranslate obj dx dy dz"},
        {"otranslate bad y", {"otranslate", "s", "1", "x", "3"}, GED_ERROR,
         "otranslate: bad y value - x"},
        {"otranslate short", {"otranslate", "s", "1"}, GED_ERROR,
         "Usage: otranslate obj dx dy dz"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.words), c.ret);
        EXPECT_EQ(result(), c.result);
        // Read again after each case, so a change to s is reported under the name of the case that
        // made it.
        const rt_ell_internal s = ell("s");
        EXPECT_VEC3(s.V, 5, 0, 0);
        EXPECT_VEC3(s.A, 1, 0, 0);
    }
}

}  // namespace
