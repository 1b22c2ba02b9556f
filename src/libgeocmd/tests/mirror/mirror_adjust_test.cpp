// mirror and adjust: mirrored copies across planes given by options and operands, and
// parameters set through each type's adjust operation.

#include <tracer/internal.h>
#include <tracer/prim/ell.h>
#include <zn/vmath.h>

#include "../drawing_fixture.h"
#include "../vec_expect.h"

namespace {

// Mirrors and adjusts a sphere "s" of radius 1 at (5, 0, 0), then reads the stored ellipsoid back
// and compares its vectors in millimetres. SetUp writes the sphere before the command context is
// made on the same database. Commands go through run, their text comes back through result, and
// ell fetches the parameters from the database rather than from the command. Steps within one test
// share that database, so a later step sees what earlier ones stored.
class MirrorCmdTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const point_t at = {5, 0, 0};
        ASSERT_EQ(mk_sph(db_.wdbp(), "s", at, 1.0), 0);
        ctx_ = std::make_unique<Context>(db_.dbip());
    }
    int run(std::vector<const char *> words) { return geocmd_test::run(ctx_->get(), words); }
    std::string result() const { return ctx_->result(); }
    bool exists(const char *name) const { return db_.lookup(name) != nullptr; }
    // A name that is missing or can't be read gives an all-zero ellipsoid, which fails the nonzero
    // centres expected here. The struct is copied out first because the import is freed before
    // returning.
    rt_ell_internal ell(const char *name) {
        rt_ell_internal out{};
        struct rt_db_internal intern;
        if (!exists(name) || rt_db_get_internal(&intern, db_.lookup(name), db_.dbip(), nullptr) < 0)
            return out;
        out = *static_cast<rt_ell_internal *>(intern.idb_ptr);
        rt_db_free_internal(&intern);
        return out;
    }

    // Members are destroyed in reverse order, so the context goes before the database it works on.
    TestDb db_;
    std::unique_ptr<Context> ctx_;
};

TEST_F(MirrorCmdTest, PlanesFromOptionsAndOperands) {
    ASSERT_EQ(run({"mirror", "s", "s2"}), GED_OK);
    EXPECT_VEC3(ell("s2").V, -5, 0, 0);
    EXPECT_VEC3(ell("s").V, 5, 0, 0);
    // Mirroring across z = 3 takes z = 0 to 2 * 3 - 0 = 6.
    ASSERT_EQ(run({"mirror", "-p", "0 0 3", "s", "s5", "z"}), GED_OK);
    EXPECT_VEC3(ell("s5").V, 5, 0, 6);
    // The later -x replaces the -d direction: a z normal would have left the centre at (5, 0, 0).
    ASSERT_EQ(run({"mirror", "-d", "0 0 2", "-x", "s", "s6"}), GED_OK);
    EXPECT_VEC3(ell("s6").V, -5, 0, 0);
    // With four operands the third is not checked as an axis, so "q" passes and the normal stays
    // x: 2 * 7 - 5 = 9.
    ASSERT_EQ(run({"mirror", "-p", "7 0 0", "s", "s7", "q", "ignored"}), GED_OK);
    EXPECT_VEC3(ell("s7").V, 9, 0, 0);
    // the offset is in local units, the point in millimetres
    ASSERT_EQ(run({"units", "cm"}), GED_OK);
    // An offset of 10 cm puts the plane at y = 100 mm, so y = 0 lands at 200.
    ASSERT_EQ(run({"mirror", "-y", "-o", "10", "s", "s3"}), GED_OK);
    EXPECT_VEC3(ell("s3").V, 5, 200, 0);
}

TEST_F(MirrorCmdTest, Refusals) {
    // Gives the existing-name case its target, and the loop a copy that no refusal may change.
    ASSERT_EQ(run({"mirror", "s", "s2"}), GED_OK);
    const std::string usage =
        "Usage: mirror [-h] [-p \"point\"] [-d \"dir\"] [-x|-y|-z] [-o offset] old new";
    struct Case {
        const char *name;
        std::vector<const char *> words;
        int ret;
        std::string result;
    };
    const Case cases[] = {
        {"alone", {"mirror"}, GED_HELP, usage},
        {"help", {"mirror", "-h", "s", "s4"}, GED_HELP, usage},
        {"two-number point", {"mirror", "-p", "1 2", "s", "s4"}, GED_ERROR, usage},
        {"bad offset", {"mirror", "-o", "far", "s", "s4"}, GED_ERROR, usage},
        {"unknown option", {"mirror", "-q", "s", "s4"}, GED_ERROR, usage},
        {"one operand", {"mirror", "s"}, GED_ERROR, usage},
        {"bad axis operand", {"mirror", "s", "s4", "w"}, GED_ERROR, usage},
        {"five operands", {"mirror", "s", "s4", "x", "y", "z"}, GED_ERROR, usage},
        {"existing new name", {"mirror", "s", "s2"}, GED_ERROR, "s2 already exists\n"},
        {"missing old", {"mirror", "nope", "s4"}, GED_ERROR, "Unable to find solid [nope]\n"},
        {"zero direction", {"mirror", "-d", "0 0 0", "s", "s4"}, GED_ERROR, "Unable to mirror [s]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.words), c.ret);
        EXPECT_EQ(result(), c.result);
        EXPECT_FALSE(exists("s4"));
        EXPECT_VEC3(ell("s2").V, -5, 0, 0);
    }
    // Set after the table, since the flag would turn the other refusals into this one.
    db_.dbip()->dbi_read_only = 1;
    EXPECT_EQ(run({"mirror", "s", "s4"}), GED_ERROR);
    EXPECT_EQ(result(), "Sorry, this database is READ-ONLY.");
    EXPECT_FALSE(exists("s4"));
}

TEST_F(MirrorCmdTest, AdjustSetsParameters) {
    ASSERT_EQ(run({"adjust", "s", "V", "1 2 3", "A", "2 0 0"}), GED_OK);
    rt_ell_internal s = ell("s");
    EXPECT_VEC3(s.V, 1, 2, 3);
    EXPECT_VEC3(s.A, 2, 0, 0);

    struct Case {
        const char *name;
        std::vector<const char *> words;
        int ret;
        const char *result;
    };
    const Case cases[] = {
        {"alone", {"adjust"}, GED_HELP, "Usage: adjust object attr value ?attr value?"},
        {"no value", {"adjust", "s", "V"}, GED_ERROR, "Usage: adjust object attr value ?attr value?"},
        {"missing", {"adjust", "nope", "V", "1 2 3"}, GED_ERROR, "Unable to find nope in the database."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.words), c.ret);
        EXPECT_EQ(result(), c.result);
    }
    // a pair the type refuses is an error and nothing is written
    EXPECT_EQ(run({"adjust", "s", "V", "9 9 9", "nosuch", "1"}), GED_ERROR);
    EXPECT_NE(result(), "");
    // The valid V pair comes first, yet the old centre stays: the pairs must all be accepted
    // before the object is written.
    EXPECT_VEC3(ell("s").V, 1, 2, 3);
    db_.dbip()->dbi_read_only = 1;
    EXPECT_EQ(run({"adjust", "s", "V", "0 0 0"}), GED_ERROR);
    EXPECT_EQ(result(), "Sorry, this database is READ-ONLY.");
}

}  // namespace
