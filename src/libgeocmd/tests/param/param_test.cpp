// protate, pscale, ptranslate and pset: the common frame, each primitive's parameters and the
// constraints that keep an object unchanged.

#include <tracer/prim/ell.h>
#include <tracer/prim/metaball.h>
#include <tracer/prim/pipe.h>
#include <tracer/prim/superell.h>
#include <tracer/prim/tgc.h>
#include <tracer/prim/tor.h>

#include "param_fixture.h"

namespace {

// Applies protate, pscale, ptranslate and pset to one sample of each primitive and compares the
// stored parameters with values worked out by hand. Each command names an object, an attribute and
// a value, and the edited object is read back from the database. Several constraints refuse an
// edit yet still return GED_OK, so those tests have to look at the stored values or the log rather
// than the return code. Steps within a test usually start from the values left by the step before.
class ParamTest : public PrimCmdTest {
  protected:
    void SetUp() override {
        PrimCmdTest::SetUp();
        const point_t o = {0, 0, 0};
        const vect_t h = {0, 0, 1}, a = {1, 0, 0}, b = {0, 1, 0};
        // The end vectors are the same as the base vectors, so this is a cylinder of radius 1 and
        // height 1 standing on the origin.
        ASSERT_EQ(mk_tgc(db_.wdbp(), "g", o, h, a, b, a, b), 0);
        const vect_t z = {0, 0, 1};
        ASSERT_EQ(mk_tor(db_.wdbp(), "t", o, z, 10.0, 2.0), 0);
        const vect_t ea = {2, 0, 0}, eb = {0, 3, 0}, ec = {0, 0, 4};
        ASSERT_EQ(mk_ell(db_.wdbp(), "e", o, ea, eb, ec), 0);
        struct zu_list head;
        mk_pipe_init(&head);
        for (int i = 0; i < 5; ++i) {
            // Five points lie 100 apart on x, each with outer diameter 10, inner diameter 4 and
            // bend radius 20. The pipe test picks its accepted and refused values around these.
            const point_t p = {100.0 * i, 0, 0};
            mk_add_pipe_pnt(&head, p, 10, 4, 20);
        }
        ASSERT_EQ(mk_pipe(db_.wdbp(), "p", &head), 0);
        const fastf_t p0[5] = {0, 0, 0, 1, 1}, p1[5] = {5, 0, 0, 1, 1}, p2[5] = {0, 5, 0, 1, 1};
        const fastf_t *pts[3] = {p0, p1, p2};
        ASSERT_EQ(mk_metaball(db_.wdbp(), "m", 3, 1, 1.0, pts), 0);
    }
    rt_tgc_internal tgc() { return stored<rt_tgc_internal>("g"); }
};

TEST_F(ParamTest, UsageAndArgumentCounts) {
    // The rows move from wrong argument counts to bad values, bad object names, unsupported
    // primitives and unknown attributes. A scale factor must be above zero, and an attribute must
    // match as a whole: hx is not taken as h.
    struct Case {
        std::vector<const char *> words;
        int ret;
        const char *text;
    } cases[] = {
        {{"pscale"}, GED_HELP, "Usage: pscale [-r] obj attribute sf"},
        {{"pscale", "g", "h"}, GED_ERROR, "Usage: pscale [-r] obj attribute sf"},
        {{"pscale", "-x", "g", "h", "2"}, GED_ERROR, "Usage: pscale [-r] obj attribute sf"},
        {{"protate", "-r", "g", "h", "1 2 3"}, GED_ERROR, "Usage: protate obj attribute rvec"},
        {{"ptranslate"}, GED_HELP, "Usage: ptranslate [-r] obj attribute tvec"},
        {{"pset", "m", "t"}, GED_ERROR, "Usage: pset obj attribute val"},
        {{"pscale", "g", "h", "0"}, GED_ERROR, "pscale: bad scale factor - 0"},
        {{"pscale", "g", "h", "-2"}, GED_ERROR, "pscale: bad scale factor - -2"},
        {{"protate", "g", "h", "1 2"}, GED_ERROR, "protate: bad rotation vector - 1 2"},
        {{"ptranslate", "g", "h", "x"}, GED_ERROR, "ptranslate: bad translation vector - x"},
        {{"pset", "m", "t", "q"}, GED_ERROR, "pset: bad value - q"},
        {{"pscale", "a/", "h", "2"}, GED_ERROR, "pscale: illegal input - a/"},
        {{"pscale", "nope", "h", "2"}, GED_ERROR, "pscale: nope not found"},
        {{"protate", "e", "a", "1 2 3"}, GED_ERROR, "protate: Object not yet supported."},
        {{"pset", "g", "m", "1"}, GED_ERROR, "pset: Object not yet supported."},
        {{"pscale", "g", "x", "2"}, GED_ERROR, "bad tgc attribute - x"},
        {{"ptranslate", "g", "hx", "1 2 3"}, GED_ERROR, "bad tgc attribute - hx"},
        {{"pscale", "t", "z", "2"}, GED_ERROR, "bad tor attribute - z"},
        {{"pscale", "e", "ax", "2"}, GED_ERROR, "bad ell attribute - ax"},
        {{"pscale", "p", "x", "2"}, GED_ERROR, "bad pipe attribute - x"},
        {{"pset", "m", "x", "2"}, GED_ERROR, "bad metaball attribute - x"},
    };
    const std::string before = bytes("g");
    for (const Case &c : cases) {
        EXPECT_EQ(run(c.words), c.ret) << c.text;
        EXPECT_EQ(result(), c.text);
    }
    // The tgc is the target of many of these rows, so unchanged bytes show that they were refused
    // before any write.
    EXPECT_EQ(bytes("g"), before);
}

TEST_F(ParamTest, RefusedOnAReadOnlyDatabase) {
    db_.dbip()->dbi_read_only = 1;
    // The same object and attribute are accepted in the height test, so only the flag can cause
    // this refusal.
    EXPECT_EQ(run({"pscale", "g", "h", "2"}), GED_ERROR);
    EXPECT_EQ(result(), "Sorry, this database is READ-ONLY.");
    db_.dbip()->dbi_read_only = 0;
}

TEST_F(ParamTest, ProtateTurnsTheHeightOrTheCrossSection) {
    ASSERT_EQ(run({"protate", "g", "h", "90 0 0"}), GED_OK);
    EXPECT_EQ(result(), "");
    rt_tgc_internal t = tgc();
    expect_vec(t.H, 0, -1, 0, 1e-12);
    // The tolerance is zero because A must not be touched at all when only the height is turned.
    expect_vec(t.A, 1, 0, 0, 0);
    // Only the last component of a path is edited, without the path's matrices.
    ASSERT_EQ(run({"protate", "a/b/g", "hab", "0 0 90"}), GED_OK);
    t = tgc();
    expect_vec(t.H, 0, -1, 0, 1e-12);
    expect_vec(t.A, 0, 1, 0, 1e-12);
    expect_vec(t.D, -1, 0, 0, 1e-12);
}

TEST_F(ParamTest, PscaleTgcHeights) {
    ASSERT_EQ(run({"pscale", "g", "h", "10"}), GED_OK);
    expect_vec(tgc().H, 0, 0, 10);
    // Without -r the value is the new length; with it the value is a factor, so 10 x 10 gives 100.
    ASSERT_EQ(run({"pscale", "-r", "g", "h", "10"}), GED_OK);
    expect_vec(tgc().H, 0, 0, 100);
    // hv keeps the top of H where it was.
    ASSERT_EQ(run({"pscale", "g", "HV", "40"}), GED_OK);
    rt_tgc_internal t = tgc();
    expect_vec(t.H, 0, 0, 40);
    expect_vec(t.V, 0, 0, 60);
    // abcd gives every cross-section vector the new length of A.
    ASSERT_EQ(run({"pscale", "g", "abcd", "3"}), GED_OK);
    t = tgc();
    expect_vec(t.B, 0, 3, 0);
    expect_vec(t.D, 0, 3, 0);
}

TEST_F(ParamTest, PscaleTgcInterpolatesTheOtherEnd) {
    // Halving H moves C and D half way towards A and B.
    const point_t o = {0, 0, 0};
    const vect_t h = {0, 0, 10}, a = {4, 0, 0}, b = {0, 4, 0}, c = {2, 0, 0}, d = {0, 2, 0};
    ASSERT_EQ(mk_tgc(db_.wdbp(), "cone", o, h, a, b, c, d), 0);
    // Each end vector is carried along the straight line from the base: C becomes 4 + (2 - 4) x
    // 0.5 = 3.
    ASSERT_EQ(run({"pscale", "-r", "cone", "hcd", "0.5"}), GED_OK);
    rt_tgc_internal t = stored<rt_tgc_internal>("cone");
    expect_vec(t.H, 0, 0, 5);
    expect_vec(t.C, 3, 0, 0);
    expect_vec(t.D, 0, 3, 0);
    // Stretching far enough to turn C over is refused; the object keeps its values.
    ASSERT_EQ(run({"pscale", "-r", "cone", "hcd", "4"}), GED_OK);
    t = stored<rt_tgc_internal>("cone");
    expect_vec(t.H, 0, 0, 5);
    expect_vec(t.C, 3, 0, 0);
}

TEST_F(ParamTest, PscaleConstraintsKeepTheObject) {
    // A sweep radius of 1 would be below the tube radius 2.
    EXPECT_EQ(run({"pscale", "t", "a", "1"}), GED_OK);
    EXPECT_EQ(result(), "");
    rt_tor_internal tor = stored<rt_tor_internal>("t");
    EXPECT_DOUBLE_EQ(tor.r_a, 10);
    EXPECT_DOUBLE_EQ(tor.r_h, 2);
    EXPECT_EQ(run({"pscale", "t", "H", "3"}), GED_OK);
    EXPECT_DOUBLE_EQ(stored<rt_tor_internal>("t").r_h, 3);
}

TEST_F(ParamTest, PscaleEllipsoidAxes) {
    // The three axes start with lengths 2, 3 and 4. Each gets length 5 and keeps its own
    // direction.
    ASSERT_EQ(run({"pscale", "e", "abc", "5"}), GED_OK);
    rt_ell_internal e = stored<rt_ell_internal>("e");
    expect_vec(e.A, 5, 0, 0);
    expect_vec(e.B, 0, 5, 0);
    expect_vec(e.C, 0, 0, 5);
    const point_t o = {0, 0, 0};
    ASSERT_EQ(mk_sph(db_.wdbp(), "s", o, 1.0), 0);
    ASSERT_EQ(run({"pscale", "-r", "s", "bq", "2"}), GED_OK);
    // A sphere is stored as an ellipsoid record, so it can be read back with the same type.
    expect_vec(stored<rt_ell_internal>("s").B, 0, 2, 0);
}

TEST_F(ParamTest, PscaleSuperellAttributeIsChecked) {
    rt_superell_internal *se =
        static_cast<rt_superell_internal *>(zu_calloc(1, sizeof(rt_superell_internal), "superell"));
    // Library routines use the magic number to recognise the struct. The zeroed allocation leaves
    // the centre at the origin.
    se->magic = RT_SUPERELL_INTERNAL_MAGIC;
    VSET(se->A, 1, 0, 0);
    VSET(se->B, 0, 1, 0);
    VSET(se->C, 0, 0, 1);
    se->n = se->e = 1;
    ASSERT_EQ(wdb_export(db_.wdbp(), "se", se, ID_SUPERELL, 1.0), 0);
    EXPECT_EQ(run({"pscale", "se", "ax", "2"}), GED_ERROR);
    EXPECT_EQ(result(), "bad superell attribute - ax");
    EXPECT_EQ(run({"pscale", "se", "c", "2"}), GED_OK);
    expect_vec(stored<rt_superell_internal>("se").C, 0, 0, 2);
}

TEST_F(ParamTest, PscalePipePoints) {
    geocmd_test::LogCapture log;
    // A point beyond the fifth is an error without a message.
    EXPECT_EQ(run({"pscale", "p", "i7", "2"}), GED_ERROR);
    EXPECT_EQ(result(), "");
    // An inner diameter above the outer one changes nothing and says nothing.
    const std::string before = bytes("p");
    // Without a number the attribute applies to the whole pipe. Here 12 exceeds the outer diameter
    // of 10.
    EXPECT_EQ(run({"pscale", "p", "I", "12"}), GED_OK);
    EXPECT_EQ(bytes("p"), before);
    // The log must be checked as empty here, before the single-point refusals below add their
    // messages to the same capture.
    EXPECT_EQ(log.text(), "");
    // One point's inner diameter, then the refusals of a single point.
    EXPECT_EQ(run({"pscale", "p", "i2", "6"}), GED_OK);
    EXPECT_EQ(run({"pscale", "p", "o2", "5"}), GED_OK);
    EXPECT_EQ(run({"pscale", "p", "b1", "4"}), GED_OK);
    EXPECT_EQ(log.text(),
              "Cannot make OD smaller than ID\n"
              "Cannot make bend radius less than pipe outer radius\n");
    struct rt_db_internal intern;
    // The pipe's points hang off the record in a linked list that is freed with it. A plain copy
    // of the struct would point at freed memory, so the record stays open until the checks are
    // done.
    ASSERT_GE(rt_db_get_internal(&intern, db_.lookup("p"), db_.dbip(), nullptr), 0);
    auto *pip = static_cast<rt_pipe_internal *>(intern.idb_ptr);
    EXPECT_DOUBLE_EQ(rt_pipe_get_seg_i(pip, 2)->id, 6);
    EXPECT_DOUBLE_EQ(rt_pipe_get_seg_i(pip, 2)->od, 10);
    EXPECT_DOUBLE_EQ(rt_pipe_get_seg_i(pip, 1)->bend_radius, 20);
    // Point 1 still has its inner diameter of 4, which shows that i2 changed one point only.
    EXPECT_DOUBLE_EQ(rt_pipe_get_seg_i(pip, 1)->id, 4);
    rt_db_free_internal(&intern);
}

TEST_F(ParamTest, MetaballParameters) {
    ASSERT_EQ(run({"pscale", "m", "f2", "3"}), GED_OK);
    // The metaball has three points, so number 9 does not exist. As with the pipe, the error comes
    // without a message.
    EXPECT_EQ(run({"pscale", "m", "s9", "3"}), GED_ERROR);
    EXPECT_EQ(result(), "");
    ASSERT_EQ(run({"pset", "m", "method", "7.5"}), GED_OK);
    ASSERT_EQ(run({"pset", "m", "threshold", "-0.3"}), GED_OK);
    struct rt_db_internal intern;
    ASSERT_GE(rt_db_get_internal(&intern, db_.lookup("m"), db_.dbip(), nullptr), 0);
    auto *mb = static_cast<rt_metaball_internal *>(intern.idb_ptr);
    // The value 7.5 is limited to 2, and the threshold -0.3 is stored without its sign.
    EXPECT_EQ(mb->method, 2);
    EXPECT_DOUBLE_EQ(mb->threshold, 0.3);
    EXPECT_DOUBLE_EQ(rt_metaball_get_pt_i(mb, 2)->field_strength, 3);
    EXPECT_DOUBLE_EQ(rt_metaball_get_pt_i(mb, 1)->field_strength, 1);
    rt_db_free_internal(&intern);
    // The method is 2 at this point, so reading 1 proves both that it was written and that 1.9 is
    // cut down rather than rounded.
    ASSERT_EQ(run({"pset", "m", "M", "1.9"}), GED_OK);
    ASSERT_GE(rt_db_get_internal(&intern, db_.lookup("m"), db_.dbip(), nullptr), 0);
    EXPECT_EQ(static_cast<rt_metaball_internal *>(intern.idb_ptr)->method, 1);
    rt_db_free_internal(&intern);
}

TEST_F(ParamTest, PtranslateMovesTheTopOfH) {
    // The vector is the new top of H. V is at the origin, so the point 0 0 0 would leave H without
    // length.
    EXPECT_EQ(run({"ptranslate", "g", "h", "0 0 0"}), GED_ERROR);
    EXPECT_EQ(result(), "Zero H vector not allowed.");
    expect_vec(tgc().H, 0, 0, 1);
    // Local units: in an inch database the point 0 0 2 lies at 50.8 mm.
    db_.dbip()->dbi_local2base = 25.4;
    ASSERT_EQ(run({"ptranslate", "g", "h", "0 0 2"}), GED_OK);
    expect_vec(tgc().H, 0, 0, 50.8);
    // With -r the vector is added to H: 2 - 1 = 1 local unit, or 25.4 mm.
    ASSERT_EQ(run({"ptranslate", "-r", "g", "h", "0 0 -1"}), GED_OK);
    expect_vec(tgc().H, 0, 0, 25.4);
    db_.dbip()->dbi_local2base = 1.0;
    // hr turns the cross-section with H, keeping the lengths.
    ASSERT_EQ(run({"ptranslate", "g", "HR", "0 5 5"}), GED_OK);
    const rt_tgc_internal t = tgc();
    expect_vec(t.H, 0, 5, 5);
    EXPECT_NEAR(VDOT(t.A, t.H), 0, 1e-12);
    EXPECT_NEAR(VDOT(t.B, t.H), 0, 1e-12);
    EXPECT_NEAR(MAGNITUDE(t.A), 1, 1e-12);
    EXPECT_NEAR(MAGNITUDE(t.D), 1, 1e-12);
    // An H along A would crush the cross-section: refused, nothing written.
    const std::string before = bytes("g");
    // Unlike the silent pscale constraints, this refusal returns GED_ERROR with a message. The
    // bytes are taken after the previous edit, so they show that this call alone wrote nothing.
    EXPECT_EQ(run({"ptranslate", "g", "hr", "3 0 0"}), GED_ERROR);
    EXPECT_EQ(result(), "H may not lie along A.");
    EXPECT_EQ(bytes("g"), before);
}

}  // namespace
