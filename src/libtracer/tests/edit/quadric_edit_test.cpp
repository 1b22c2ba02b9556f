// The quadric and simple-parameter editors: ellipsoid, sphere, superellipsoid, particle, torus,
// elliptical torus, the parabolic and hyperbolic solids, half-space, heart and voxel volume.

#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <tracer/prim/ehy.h>
#include <tracer/prim/ell.h>
#include <tracer/prim/epa.h>
#include <tracer/prim/eto.h>
#include <tracer/prim/half.h>
#include <tracer/prim/hrt.h>
#include <tracer/prim/hyp.h>
#include <tracer/prim/quadric_edit.h>
#include <tracer/prim/rhc.h>
#include <tracer/prim/superell.h>
#include <tracer/prim/tor.h>
#include <tracer/prim/vol.h>
#include <unistd.h>
#include <zu/malloc.h>

#include "../db/db_fixture.h"
#include "prim_edit_fixture.h"

namespace {

// Exercises the parameter commands of the quadric-like solids and the voxel volume, with stress on
// the limits that tie one parameter to another. QuadricEditor writes sample objects to the
// in-memory database and opens them by name, whereas VolEditor fills a context by hand. Commands
// run through apply(), which calls the primitive's edit slot directly, and rec() gives the record
// so that fields can be set before a command and read after it. Several tables run on one record,
// so a row starts from what the row before it left. A value that breaks a limit may be dropped
// with return 0 and no message, so the fields have to be compared as well.
template <typename T>
T *rec(rt_edit *s) {
    // The cast is unchecked: T must match the object the context was opened on.
    return static_cast<T *>(s->internal.idb_ptr);
}

class QuadricEditor : public PrimEditDb {
  protected:
    void SetUp() override {
        // Has to run first, because it opens wdb_, which the mk_ calls below write to.
        PrimEditDb::SetUp();
        const point_t o = {0, 0, 0};
        const vect_t x1 = {1, 0, 0}, y2 = {0, 2, 0}, z3 = {0, 0, 3}, z1 = {0, 0, 1};
        // The three axes have different lengths, so a command that hits the wrong axis or ignores
        // the old length shows up.
        ASSERT_EQ(mk_ell(wdb_, "ell", o, x1, y2, z3), 0);
        ASSERT_EQ(mk_sph(wdb_, "sph", o, 2), 0);
        ASSERT_EQ(mk_tor(wdb_, "tor", o, z1, 10, 2), 0);
        const vect_t c3 = {3, 0, 0};
        // The circle radius is 5, the long semi-axis C is 3 and the short one is 1.
        ASSERT_EQ(mk_eto(wdb_, "eto", o, z1, c3, 5, 1), 0);
        const vect_t h4 = {0, 0, 4};
        // The semi-major axis is 4 and the semi-minor 3, leaving room to test the order of the two
        // from both sides.
        ASSERT_EQ(mk_epa(wdb_, "epa", o, h4, x1, 4, 3), 0);
        const vect_t a2 = {2, 0, 0};
        ASSERT_EQ(mk_hyp(wdb_, "hyp", o, h4, a2, 1, 0.5), 0);
        ASSERT_EQ(mk_half(wdb_, "half", z1, 3), 0);
        const vect_t x = {1, 0, 0}, y = {0, 1, 0}, z = {0, 0, 1};
        ASSERT_EQ(mk_hrt(wdb_, "hrt", o, x, y, z, 1), 0);
        const vect_t b2 = {0, 2, 0};
        ASSERT_EQ(mk_rhc(wdb_, "rhc", o, h4, b2, 1, 4), 0);
    }
};

TEST_F(QuadricEditor, EllipsoidAxesTakeTheTypedLength) {
    rt_edit *s = edit("ell");
    ASSERT_NE(s, nullptr);
    // Each axis keeps its direction and gets its own factor: 10 for A, 5 for B and 10/3 for C.
    EXPECT_EQ(apply(s, ID_ELL, ECMD_ELL_SET_ABC, {10}), 0);
    auto *e = rec<rt_ell_internal>(s);
    EXPECT_VEC(e->A, 10, 0, 0);
    EXPECT_VEC(e->B, 0, 10, 0);
    EXPECT_VEC(e->C, 0, 0, 10);
    EXPECT_EQ(apply(s, ID_ELL, ECMD_ELL_SET_B, {4}), 0);
    EXPECT_VEC(e->B, 0, 4, 0);
    fastf_t v[3];
    EXPECT_EQ(EDOBJ[ID_ELL].ft_edit_get_params(s, ECMD_ELL_SET_B, v), 1);
    EXPECT_DOUBLE_EQ(v[0], 4.0);
    EXPECT_EQ(apply(s, ID_ELL, ECMD_ELL_SET_A, {1, 2}), 1);
    EXPECT_EQ(msgs(s), "ERROR: only one argument needed\n");
}

TEST_F(QuadricEditor, SphereRadius) {
    rt_edit *s = edit("sph");
    ASSERT_NE(s, nullptr);
    auto *e = rec<rt_ell_internal>(s);
    VSET(e->B, 0, 1, 0);  // proportions are kept
    // One factor, taken from the length of A, is applied to all three axes: 5 / 2 = 2.5, so B goes
    // from 1 to 2.5 and C from 2 to 5.
    EXPECT_EQ(apply(s, ID_SPH, ECMD_SPH_SET_RADIUS, {5}), 0);
    EXPECT_VEC(e->A, 5, 0, 0);
    EXPECT_VEC(e->B, 0, 2.5, 0);
    EXPECT_VEC(e->C, 0, 0, 5);
    // A zero A gives no factor to work with. The command then rebuilds the axes along x, y and z
    // with the typed length, and the old proportions of B are lost.
    VSETALL(e->A, 0.0);
    EXPECT_EQ(apply(s, ID_SPH, ECMD_SPH_SET_RADIUS, {5}), 0);
    EXPECT_VEC(e->A, 5, 0, 0);
    EXPECT_VEC(e->B, 0, 5, 0);
    EXPECT_VEC(e->C, 0, 0, 5);
    EXPECT_EQ(apply(s, ID_SPH, ECMD_SPH_SET_RADIUS, {0}), 1);
    EXPECT_EQ(msgs(s), "ERROR: radius must be positive\n");
    // A short vertex is ignored with return 0, while the bad radius above returned 1.
    EXPECT_EQ(apply(s, ID_SPH, ECMD_SPH_SET_V, {1, 2}), 0);
    EXPECT_VEC(e->V, 0, 0, 0);
    // The ellipsoid commands reach a sphere too.
    EXPECT_EQ(apply(s, ID_SPH, ECMD_ELL_SET_C, {1}), 0);
    EXPECT_VEC(e->C, 0, 0, 1);
}

TEST_F(QuadricEditor, SuperellipsoidExponentLine) {
    auto *sup = static_cast<rt_superell_internal *>(
        zu_calloc(1, sizeof(rt_superell_internal), "test superell"));
    sup->magic = RT_SUPERELL_INTERNAL_MAGIC;
    VSET(sup->A, 1, 0, 0);
    VSET(sup->B, 0, 1, 0);
    VSET(sup->C, 0, 0, 1);
    sup->n = 1;
    sup->e = 1;
    ASSERT_EQ(wdb_export(wdb_, "super", sup, ID_SUPERELL, 1.0), 0);
    rt_edit *s = edit("super");
    ASSERT_NE(s, nullptr);
    auto *r = rec<rt_superell_internal>(s);
    const char *four = "Vertex: 0 0 0\nA: 2 0 0\nB: 0 2 0\nC: 0 0 2\n";
    // The last line is accepted in the written form with brackets and comma and as two bare
    // numbers. An unreadable line still returns 0 and keeps the exponents, so the third row
    // expects the values set by the second and the order of the rows matters.
    struct Case {
        const char *last;
        double n, e;
    } cases[] = {
        {"<n, e>: <2.000000000, 0.500000000>", 2, 0.5},
        {"<n, e>: 3 0.25", 3, 0.25},
        {"<n, e>: nonsense", 3, 0.25},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.last);
        const std::string text = std::string(four) + c.last;
        EXPECT_EQ(EDOBJ[ID_SUPERELL].ft_edit_read_params(&s->internal, text.c_str(), &tol_, 1.0),
                  0);
        EXPECT_DOUBLE_EQ(r->n, c.n);
        EXPECT_DOUBLE_EQ(r->e, c.e);
    }
    EXPECT_VEC(r->A, 2, 0, 0);
    // A missing fifth line, unlike an unreadable one, is an error.
    EXPECT_EQ(EDOBJ[ID_SUPERELL].ft_edit_read_params(&s->internal, four, &tol_, 1.0), 1);
    // Written and read back, the exponents stay.
    zu_vls text = ZU_VLS_EMPTY;
    EDOBJ[ID_SUPERELL].ft_edit_write_params(&text, &s->internal, &tol_, 1.0);
    // Cleared first, so the values found below must have come from the text.
    r->n = r->e = 0;
    EXPECT_EQ(EDOBJ[ID_SUPERELL].ft_edit_read_params(&s->internal, zu_vls_cstr(&text), &tol_, 1.0),
              0);
    EXPECT_DOUBLE_EQ(r->n, 3);
    EXPECT_DOUBLE_EQ(r->e, 0.25);
    zu_vls_free(&text);
}

TEST_F(QuadricEditor, TorusKeepsTheTubeWithinTheCircle) {
    rt_edit *s = edit("tor");
    ASSERT_NE(s, nullptr);
    auto *t = rec<rt_tor_internal>(s);
    // Starting from 10 and 2, a tube of 12 exceeds the circle and a circle of 1 is smaller than
    // the tube, so both are dropped. Equal radii are allowed, as the third row shows. The tiny
    // value in the last row is raised to a floor of 4e-39.
    struct Case {
        int flag;
        double value, r_a, r_h;
    } cases[] = {
        {ECMD_TOR_SET_RADIUS_2, 12, 10, 2},        {ECMD_TOR_SET_RADIUS_1, 1, 10, 2},
        {ECMD_TOR_SET_RADIUS_2, 10, 10, 10},       {ECMD_TOR_SET_RADIUS_1, 20, 20, 10},
        {ECMD_TOR_SET_RADIUS_2, 1e-45, 20, 4e-39},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(apply(s, ID_TOR, c.flag, {c.value}), 0);
        EXPECT_DOUBLE_EQ(t->r_a, c.r_a);
        EXPECT_DOUBLE_EQ(t->r_h, c.r_h);
        // Dropped values leave no message; the unchanged radii are the one sign of them.
        EXPECT_EQ(msgs(s), "");
    }
    fastf_t v[1];
    EXPECT_EQ(EDOBJ[ID_TOR].ft_edit_get_params(s, ECMD_TOR_SET_RADIUS_1, v), 1);
    EXPECT_DOUBLE_EQ(v[0], 20);
}

// Writing in inches scales the unit normal as well, so 1 is printed as 1 / 25.4 = 0.039370079.
// After reading, the normal is of unit length again.
TEST_F(QuadricEditor, TorusTextConvertsTheNormalOnlyWhenWritten) {
    rt_edit *s = edit("tor");
    ASSERT_NE(s, nullptr);
    zu_vls text = ZU_VLS_EMPTY;
    EDOBJ[ID_TOR].ft_edit_write_params(&text, &s->internal, &tol_, 1.0 / 25.4);
    EXPECT_NE(std::string(zu_vls_cstr(&text)).find("Normal: 0.000000000 0.000000000 0.039370079\n"),
              std::string::npos);
    auto *t = rec<rt_tor_internal>(s);
    EXPECT_EQ(EDOBJ[ID_TOR].ft_edit_read_params(&s->internal, zu_vls_cstr(&text), &tol_, 25.4), 0);
    EXPECT_VEC(t->h, 0, 0, 1);
    // The text holds nine decimals, so the radius comes back with a small rounding error and an
    // exact match would be too strict.
    EXPECT_NEAR(t->r_a, 10, 1e-6);
    zu_vls_free(&text);
}

TEST_F(QuadricEditor, EllipticalTorusRefusesSelfIntersection) {
    rt_edit *s = edit("eto");
    ASSERT_NE(s, nullptr);
    auto *e = rec<rt_eto_internal>(s);
    // Set directly, to begin with a circle smaller than C, a state the R command itself does not
    // accept.
    e->r = 2;  // C lies in the torus plane, 3 long
    EXPECT_EQ(apply(s, ID_ETO, ECMD_ETO_SET_R, {2.5}), 0);
    EXPECT_DOUBLE_EQ(e->r, 2);
    // The radius may equal the reach of C, here 3, but 2.5 was too small and left r at 2.
    EXPECT_EQ(apply(s, ID_ETO, ECMD_ETO_SET_R, {3}), 0);
    EXPECT_DOUBLE_EQ(e->r, 3);
    // The short semi-axis must not exceed C: 4 is over 3, so r_d stays 1.
    EXPECT_EQ(apply(s, ID_ETO, ECMD_ETO_SET_D, {4}), 0);  // longer than C
    EXPECT_DOUBLE_EQ(e->r_d, 1);
    EXPECT_EQ(apply(s, ID_ETO, ECMD_ETO_SET_C, {4}), 0);  // C would reach past r
    EXPECT_VEC(e->C, 3, 0, 0);
    // Now C fits between the other two sizes, longer than r_d at 1 and shorter than r at 3.
    EXPECT_EQ(apply(s, ID_ETO, ECMD_ETO_SET_C, {2}), 0);
    EXPECT_VEC(e->C, 2, 0, 0);
    EXPECT_EQ(msgs(s), "");
}

TEST_F(QuadricEditor, ParaboloidKeepsTheSemiMinorAxisShorter) {
    rt_edit *s = edit("epa");
    ASSERT_NE(s, nullptr);
    auto *e = rec<rt_epa_internal>(s);
    {
        // This limit is reported in the library log and not in the context's messages, hence the
        // capture around the one command.
        DbLogCapture log;
        EXPECT_EQ(apply(s, ID_EPA, ECMD_EPA_SET_B, {5}), 0);
        EXPECT_EQ(log.text(), "pscale:  semi-minor axis cannot be longer than semi-major axis!");
    }
    EXPECT_DOUBLE_EQ(e->r_2, 3);
    EXPECT_EQ(msgs(s), "");
    // Equal axes are accepted; the limit is crossed only when the minor axis is the longer one.
    EXPECT_EQ(apply(s, ID_EPA, ECMD_EPA_SET_B, {4}), 0);
    EXPECT_DOUBLE_EQ(e->r_2, 4);
    // The same limit from the other side: a major axis of 3 would fall below the minor axis, now
    // 4, so it is dropped.
    EXPECT_EQ(apply(s, ID_EPA, ECMD_EPA_SET_A, {3}), 0);
    EXPECT_DOUBLE_EQ(e->r_1, 4);
    EXPECT_EQ(apply(s, ID_EPA, ECMD_EPA_SET_H, {8}), 0);
    EXPECT_VEC(e->H, 0, 0, 8);
}

TEST_F(QuadricEditor, HyperboloidScalesByAFactor) {
    rt_edit *s = edit("hyp");
    ASSERT_NE(s, nullptr);
    // If the typed 2 were treated as a length, H would become 20 long; as a factor it turns 4 into
    // 8.
    s->local2base = 10;  // a factor has no unit
    auto *h = rec<rt_hyp_internal>(s);
    EXPECT_EQ(apply(s, ID_HYP, ECMD_HYP_SET_H, {2}), 0);
    EXPECT_VEC(h->H, 0, 0, 8);
    // The ratio bnr may not pass 1. A factor of 3 would make it 1.5 and is dropped without an
    // error, while 2 gives exactly 1 and is taken.
    EXPECT_EQ(apply(s, ID_HYP, ECMD_HYP_SET_C, {3}), 0);
    EXPECT_DOUBLE_EQ(h->bnr, 0.5);
    EXPECT_EQ(apply(s, ID_HYP, ECMD_HYP_SET_C, {2}), 0);
    EXPECT_DOUBLE_EQ(h->bnr, 1.0);
    EXPECT_EQ(apply(s, ID_HYP, ECMD_HYP_SET_B, {-1}), 1);
    EXPECT_EQ(msgs(s), "ERROR: SCALE FACTOR <= 0\n");
    // A mouse drag during "Rotate H" scales, it does not turn.
    rt_edit_set_edflag(s, ECMD_HYP_ROTATE_H);
    const vect_t mouse = {0, 1, 0};
    EXPECT_EQ(EDOBJ[ID_HYP].ft_edit_xy(s, mouse), 0);
    // The vertical mouse value 1 gives 1 + 0.25 * 1 = 1.25. The mouse call just leaves the factor
    // pending, so H is still 8 long.
    EXPECT_DOUBLE_EQ(s->es_scale, 1.25);
    EXPECT_VEC(h->H, 0, 0, 8);
}

// The distance goes from 4 to the typed 2 itself; taken as a factor, the same input would have
// given 8.
TEST_F(QuadricEditor, HyperbolicCylinderValueIsTheTypedNumber) {
    rt_edit *s = edit("rhc");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(apply(s, ID_RHC, ECMD_RHC_SET_C, {2}), 0);
    EXPECT_DOUBLE_EQ(rec<rt_rhc_internal>(s)->c, 2);
    zu_vls text = ZU_VLS_EMPTY;
    EDOBJ[ID_RHC].ft_edit_write_params(&text, &s->internal, &tol_, 1.0);
    EXPECT_NE(std::string(zu_vls_cstr(&text)).find("Dist_to_asymptotes: 2.000000000\n"),
              std::string::npos);
    zu_vls_free(&text);
}

// Distances convert with the unit and may be negative: -5 * 25.4 = -127. The normal is written and
// read without scaling, unlike the torus normal.
TEST_F(QuadricEditor, HalfSpaceDistance) {
    rt_edit *s = edit("half");
    ASSERT_NE(s, nullptr);
    s->local2base = 25.4;
    EXPECT_EQ(apply(s, ID_HALF, ECMD_HALF_SET_D, {-5}), 0);
    EXPECT_DOUBLE_EQ(rec<rt_half_internal>(s)->d, -127);
    zu_vls text = ZU_VLS_EMPTY;
    EDOBJ[ID_HALF].ft_edit_write_params(&text, &s->internal, &tol_, 1.0 / 25.4);
    EXPECT_STREQ(zu_vls_cstr(&text), "Plane: 0.000000000 0.000000000 1.000000000 -5.000000000\n");
    EXPECT_EQ(EDOBJ[ID_HALF].ft_edit_read_params(&s->internal, "Plane: 0 1 0 2", &tol_, 25.4), 0);
    EXPECT_VEC(rec<rt_half_internal>(s)->N, 0, 1, 0);
    EXPECT_DOUBLE_EQ(rec<rt_half_internal>(s)->d, 50.8);
    zu_vls_free(&text);
}

TEST_F(QuadricEditor, HeartKeepsAnInvalidValueAndSaysWhy) {
    rt_edit *s = edit("hrt");
    ASSERT_NE(s, nullptr);
    auto *h = rec<rt_hrt_internal>(s);
    // A bad value can stay in the record, so a valid row follows each bad axis to give the next
    // check a sound set. The axes need to be perpendicular but not of unit length, as (2,0,0)
    // passes.
    struct Case {
        int flag;
        std::vector<double> vals;
        int ret;
        const char *msg;
    } cases[] = {
        {ECMD_HRT_SET_X_DIR, {1, 1, 0}, 1, "HRT axes must be mutually perpendicular\n"},
        {ECMD_HRT_SET_X_DIR, {2, 0, 0}, 0, ""},
        {ECMD_HRT_SET_Y_DIR, {0, 0, 0}, 1, "HRT axes must be non-zero vectors\n"},
        {ECMD_HRT_SET_Y_DIR, {0, 1, 0}, 0, ""},
        {ECMD_HRT_SET_CUSP_DISTANCE, {}, 1, "set_d requires a scalar value\n"},
        {ECMD_HRT_SET_CUSP_DISTANCE, {0}, 1, "HRT cusp distance 'd' must be positive\n"},
        {ECMD_HRT_SET_CENTER, {1, 2}, 1, "set_center requires x y z\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.msg);
        // apply() does not empty the messages, so text from an earlier row would otherwise spoil
        // the comparison.
        zu_vls_trunc(s->msgs, 0);
        EXPECT_EQ(apply(s, ID_HRT, c.flag, c.vals), c.ret);
        EXPECT_EQ(msgs(s), c.msg);
    }
    EXPECT_VEC(h->X, 2, 0, 0);
    // The refused distance 0 has been stored although the command returned 1. The incomplete
    // centre, by contrast, never reached V.
    EXPECT_DOUBLE_EQ(h->d, 0);
    EXPECT_VEC(h->V, 0, 0, 0);
    fastf_t v[3];
    EXPECT_EQ(EDOBJ[ID_HRT].ft_edit_get_params(s, ECMD_HRT_SET_X_DIR, v), 3);
    EXPECT_VEC(v, 2, 0, 0);
}

// A context holding a voxel volume whose data file is written by the test.
class VolEditor : public PrimEditDb {
  protected:
    // Fills the context by hand, with no database object behind it. The type numbers and the
    // function table must agree on ID_VOL, and the magic number must be set.
    void SetUp() override {
        PrimEditDb::SetUp();
        s_ = rt_edit_create(nullptr, nullptr, &tol_, nullptr);
        ASSERT_NE(s_, nullptr);
        vol_ = static_cast<rt_vol_internal *>(zu_calloc(1, sizeof(rt_vol_internal), "test vol"));
        vol_->magic = RT_VOL_INTERNAL_MAGIC;
        vol_->w = vol_->n = vol_->d = 1;
        vol_->lo = 5;
        vol_->hi = 200;
        VSETALL(vol_->size, 1.0);
        vol_->src = 'f';
        // Initialise first and assign afterwards, since the macro resets the fields set below.
        RT_DB_INTERNAL_INIT(&s_->internal);
        s_->internal.idb_major_type = 1;
        s_->internal.idb_minor_type = ID_VOL;
        s_->internal.idb_type = ID_VOL;
        s_->internal.idb_functab = &OBJ[ID_VOL];
        // vol_ and the context share one record, so vol_ must not be used after rt_edit_destroy().
        s_->internal.idb_ptr = vol_;
    }
    // The context goes first, then the data files on disk, and the database fixture last, as it
    // was set up first.
    void TearDown() override {
        rt_edit_destroy(s_);
        for (const std::string &f : files_) unlink(f.c_str());
        PrimEditDb::TearDown();
    }
    // A data file of `bytes` bytes, made the volume's file.
    void data_file(size_t bytes) {
        // A writable array is needed, because mkstemp() replaces the six X characters with the
        // name it picks.
        char name[] = "/tmp/vol_edit_XXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        const std::string zeros(bytes, '\0');
        ASSERT_EQ(write(fd, zeros.data(), bytes), static_cast<ssize_t>(bytes));
        close(fd);
        // Remembered even when a later call gives the volume another file, so that TearDown()
        // removes them all.
        files_.push_back(name);
        snprintf(vol_->file, sizeof(vol_->file), "%s", name);
    }

    rt_edit *s_ = nullptr;
    rt_vol_internal *vol_ = nullptr;
    std::vector<std::string> files_;
};

// The check counts one byte per voxel: 10 * 10 * 10 needs 1000 bytes, so a file of 999 is one
// short and one of 1000 just fits. On refusal the old counts stay.
TEST_F(VolEditor, FileSizeMustFitTheFile) {
    data_file(999);
    KeyLog log;
    log.attach(s_);
    EXPECT_EQ(apply(s_, ID_VOL, ECMD_VOL_FILE_SIZE, {10, 10, 10}), 1);
    EXPECT_EQ(msgs(s_), std::string("File (") + vol_->file + ") is too small, set file name first");
    EXPECT_TRUE(log.fired(RT_EDIT_KEY_REFUSED));
    EXPECT_EQ(vol_->w, 1u);
    data_file(1000);
    zu_vls_trunc(s_->msgs, 0);
    EXPECT_EQ(apply(s_, ID_VOL, ECMD_VOL_FILE_SIZE, {10, 10, 10}), 0);
    EXPECT_EQ(vol_->w, 10u);
    EXPECT_EQ(vol_->n, 10u);
    EXPECT_EQ(vol_->d, 10u);
    // Counts below one would wrap around: refused.
    EXPECT_EQ(apply(s_, ID_VOL, ECMD_VOL_FILE_SIZE, {-10, -10, 10}), 1);
    // The product of -10, -10 and 10 is 1000 too, so comparing with the file size alone would have
    // let these counts through.
    EXPECT_EQ(vol_->w, 10u);
}

// With no typed value the pending factor decides: above 1 moves 5 up to 6, below 1 moves it down
// to 4, and 0 means nothing is pending. The field is unsigned, so zero must stay at zero, and a
// typed 300 is held at 255.
TEST_F(VolEditor, Thresholds) {
    struct Case {
        const char *name;
        uint32_t start;
        std::vector<double> vals;
        double es_scale;
        uint32_t expect;
    } cases[] = {
        {"up by the mouse", 5, {}, 1.1, 6},  {"down by the mouse", 5, {}, 0.9, 4},
        {"zero stays", 0, {}, 0.9, 0},       {"typed past the top", 5, {300}, 1.0, 255},
        {"no pending scale", 5, {}, 0.0, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vol_->lo = c.start;
        s_->es_scale = c.es_scale;
        EXPECT_EQ(apply(s_, ID_VOL, ECMD_VOL_THRESHOLD_LOW, c.vals), 0);
        EXPECT_EQ(vol_->lo, c.expect);
    }
    EXPECT_EQ(apply(s_, ID_VOL, ECMD_VOL_THRESHOLD_HIGH, {1, 2}), 1);
    EXPECT_EQ(msgs(s_), "ERROR: only one argument needed\n");
}

// Two of three sizes are refused by message and key, with return 0 and no partial change.
TEST_F(VolEditor, CellSizeWantsThreeNumbers) {
    KeyLog log;
    log.attach(s_);
    EXPECT_EQ(apply(s_, ID_VOL, ECMD_VOL_VOXEL_SIZE, {2, 3}), 0);
    EXPECT_EQ(msgs(s_), "x, y, and z cell sizes are required\n");
    EXPECT_TRUE(log.fired(RT_EDIT_KEY_REFUSED));
    EXPECT_VEC(vol_->size, 1, 1, 1);
    EXPECT_EQ(apply(s_, ID_VOL, ECMD_VOL_VOXEL_SIZE, {2, 3, 4}), 0);
    EXPECT_VEC(vol_->size, 2, 3, 4);
    // Without typed values the three cell sizes are multiplied by the pending factor. It is then
    // set back to 0, so a repeated call would not scale twice.
    s_->es_scale = 2;
    EXPECT_EQ(apply(s_, ID_VOL, ECMD_VOL_VOXEL_SIZE, {}), 0);
    EXPECT_VEC(vol_->size, 4, 6, 8);
    EXPECT_DOUBLE_EQ(s_->es_scale, 0);
}

TEST_F(QuadricEditor, ModeSelectionAndMenus) {
    // Modes 1, 2 and 3 stand for moving, scaling and turning, and -1 for a command without a mouse
    // mode. In these rows the state key fires for scaling and turning but not for the others.
    struct Case {
        const char *name;
        int id, code, edmode;
        bool fires;
    } cases[] = {
        {"ell", ID_ELL, ECMD_ELL_SET_A, 2, true},
        {"sph", ID_SPH, ECMD_SPH_SET_V, 1, false},
        {"eto", ID_ETO, ECMD_ETO_ROTATE_C, 3, true},
        {"hyp", ID_HYP, ECMD_HYP_ROTATE_H_ALT, 3, true},
        {"hrt", ID_HRT, ECMD_HRT_SET_CENTER, 1, false},
        {"half", ID_HALF, ECMD_HALF_SET_D, -1, false},
        {"generic", ID_TOR, RT_EDIT_PRIM_ROTATE, 3, true},
    };
    // One torus context serves every row, because the selector is picked by c.id and the test
    // looks at flags, not at the record.
    rt_edit *s = edit("tor");
    ASSERT_NE(s, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh log per row keeps a key fired by one row from counting for the next.
        KeyLog log;
        log.attach(s);
        EDOBJ[c.id].ft_set_edit_mode(s, c.code);
        EXPECT_EQ(s->edflag, c.code);
        EXPECT_EQ(s->edmode, c.edmode);
        EXPECT_EQ(log.fired(RT_EDIT_KEY_STATE), c.fires);
    }
    const char *titles[][2] = {{"ell", "ELLIPSOID MENU"}, {"superell", "SUPERELLIPSOID MENU"},
                               {"part", "Particle MENU"}, {"tor", "TORUS MENU"},
                               {"eto", "ELL-TORUS MENU"}, {"rpc", "RPC MENU"},
                               {"rhc", "RHC MENU"},       {"epa", "EPA MENU"},
                               {"ehy", "EHY MENU"},       {"hyp", "HYP MENU"},
                               {"hrt", "HRT MENU"},       {"vol", "VOL MENU"}};
    // Rows are found by label, so the test does not depend on the numeric ids. The first menu
    // entry holds the title.
    for (int id = 0; id <= ID_MAXIMUM; id++) {
        for (const auto &t : titles) {
            if (strcmp(EDOBJ[id].ft_label, t[0]) != 0) continue;
            ASSERT_NE(EDOBJ[id].ft_menu_item, nullptr) << t[0];
            EXPECT_STREQ(EDOBJ[id].ft_menu_item(nullptr)[0].menu_string, t[1]);
        }
    }
}

TEST_F(QuadricEditor, WrongRecordIsFatal) {
    struct Case {
        const char *name;
        int id, flag;
        const char *record;
    } cases[] = {
        {"ell", ID_ELL, ECMD_ELL_SET_A, "rt_ell_internal"},
        {"tor", ID_TOR, ECMD_TOR_SET_RADIUS_1, "rt_tor_internal"},
        {"hyp", ID_HYP, ECMD_HYP_SET_H, "rt_hyp_internal"},
        {"hrt", ID_HRT, ECMD_HRT_SET_CENTER, "rt_hrt_internal"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rt_edit *s = edit(c.name);
        ASSERT_NE(s, nullptr);
        // The child process zeroes the magic number at the start of the record, so the parent's
        // copy stays valid. Three values would be too many for the ellipsoid command, yet the
        // result is exit code 12 and not a return of 1, so the record is checked before the
        // arguments are.
        EXPECT_EXIT(
            {
                *static_cast<uint32_t *>(s->internal.idb_ptr) = 0;
                apply(s, c.id, c.flag, {1, 1, 1});
            },
            testing::ExitedWithCode(12), c.record);
    }
}

}  // namespace
