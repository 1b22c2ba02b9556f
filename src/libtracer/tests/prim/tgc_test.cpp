// Truncated general cone and right elliptical cylinder: storage, description, box, preparation
// and ray queries.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/tgc.h>
#include <tracer/raytrace.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "tgc_fixture.h"

namespace {

// An external buffer released with the test.
struct Ext {
    // The buffer starts null, so a test can still find it null after a refused export and so know
    // that none was made.
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    ~Ext() { zu_free_external(&ext); }
};

// The tolerance is absolute and applies to each component by itself. The default of 1e-12 suits
// values of order one; points found by tracing a ray are checked with a looser one.
void expect_vec(const fastf_t *got, double x, double y, double z, double tol = 1e-12) {
    EXPECT_NEAR(got[0], x, tol);
    EXPECT_NEAR(got[1], y, tol);
    EXPECT_NEAR(got[2], z, tol);
}

// Flattens a cone into 18 numbers in the order V, H, A, B, C, D, so that two records can be
// compared in one exact vector comparison that leaves the magic number out.
std::vector<double> values(const rt_tgc_internal *t) {
    std::vector<double> out;
    for (const fastf_t *v : {t->V, t->H, t->A, t->B, t->C, t->D}) out.insert(out.end(), v, v + 3);
    return out;
}

// Returns the description as a std::string. The text is copied out before the zu_vls is freed,
// because the pointer from zu_vls_cstr points into the buffer being released.
std::string describe(const Tgc &t, int verbose, double mm2local = 1.0) {
    zu_vls str = ZU_VLS_EMPTY;
    EXPECT_EQ(rt_tgc_describe(&str, &t.ip, verbose, mm2local), 0);
    std::string out = zu_vls_cstr(&str);
    zu_vls_free(&str);
    return out;
}

// A general cone whose ends have different eccentricities: its lateral surface is a quartic.
Tgc quartic_cone() {
    // Here |C|/|A| is 0.25 but |D|/|B| is 0.8, so A*D = 1.6 differs from C*B = 0.5 and the side
    // does not reduce to a quadratic. H also leans, and V is off the origin, so mistakes in the
    // change of frame show up too.
    return Tgc({1, -1, 0.5}, {0.3, -0.2, 3}, {2, 0, 0}, {0, 1, 0}, {0.5, 0, 0}, {0, 0.8, 0});
}

// The lateral function of a cone at model point p, zero on its lateral surface.
double lateral_residue(const rt_tgc_internal *t, const point_t p) {
    // Solve p = V + s H + x (A + s (C - A)) ... through the frame of A, B, and the normal.
    vect_t n, rel;
    // The normal of the base is used to measure height. A and B have no part along it, so the
    // ratio below gives the fraction s of the way up: 0 at the base and 1 at the top, even when H
    // leans. H must not lie in the base plane, or the divisor is zero.
    VCROSS(n, t->A, t->B);
    VSUB2(rel, p, t->V);
    const double s = VDOT(rel, n) / VDOT(t->H, n);
    vect_t q;
    // Sliding the point back by s times H leaves its offset from the axis, lying in the plane of
    // the ends.
    VJOIN1(q, rel, -s, t->H);
    vect_t ra, rb;
    // The semi-axes change linearly with height. For quartic_cone at s = 0.5 they have lengths (2
    // + 0.5) / 2 = 1.25 and (1 + 0.8) / 2 = 0.9.
    VBLEND2(ra, 1 - s, t->A, s, t->C);
    VBLEND2(rb, 1 - s, t->B, s, t->D);
    // Dividing by the squared length gives coordinates in units of the semi-axes, so the section
    // becomes a unit circle. The result has no unit and is negative inside and positive outside.
    // It needs ra and rb to be perpendicular and not zero, so it does not work at the tip of a
    // pointed cone.
    const double x = VDOT(q, ra) / MAGSQ(ra), y = VDOT(q, rb) / MAGSQ(rb);
    return x * x + y * y - 1.0;
}

}  // namespace

// Storage ------------------------------------------------------------------------------------

TEST(TgcStorage, V5RoundTripIsExactAndScales) {
    Tgc t = frustum();
    t.rec()->V[0] = 0.1;  // not representable in single precision
    Ext ext;
    ASSERT_EQ(rt_tgc_export5(&ext.ext, &t.ip, 1.0, nullptr), 0);
    // Six vectors of three 8-byte doubles make 144 bytes; the body holds no magic or type of its
    // own.
    ASSERT_EQ(ext.ext.ext_nbytes, 144u);
    rt_db_internal back;
    RT_DB_INTERNAL_INIT(&back);
    ASSERT_EQ(rt_tgc_import5(&back, &ext.ext, nullptr, nullptr), 0);
    EXPECT_EQ(back.idb_type, ID_TGC);
    EXPECT_EQ(back.idb_functab, &OBJ[ID_TGC]);
    // The comparison is exact on purpose: the body keeps full doubles, so 0.1 must come back
    // unchanged, which a pass through single precision would not allow.
    EXPECT_EQ(values(static_cast<rt_tgc_internal *>(back.idb_ptr)), values(t.rec()));
    rt_db_free_internal(&back);

    // Exported lengths are multiplied by local2mm; the body is big-endian.
    Ext scaled;
    // V[0] is 0.1 and H[2] is 4, so a factor of 10 must store 1.0 and 40.0.
    ASSERT_EQ(rt_tgc_export5(&scaled.ext, &t.ip, 10.0, nullptr), 0);
    double first;
    zu_cv_ntohd(&first, scaled.ext.ext_buf, 1);
    EXPECT_DOUBLE_EQ(first, 1.0);
    double h_z;
    // The z of H is the sixth number of the body, so it starts at byte 5 * 8 = 40.
    zu_cv_ntohd(&h_z, scaled.ext.ext_buf + 5 * 8, 1);
    EXPECT_DOUBLE_EQ(h_z, 40.0);
}

TEST(TgcStorage, V4RecordAndCylinderRowWriteTheSame) {
    Tgc t = frustum();
    Tgc rec({0, 0, 0}, {0, 0, 4}, {2, 0, 0}, {0, 2, 0}, {1, 0, 0}, {0, 1, 0}, ID_REC);
    Ext e4, r4, e5, r5;
    // The same shape is written once as ID_TGC through the cone's functions and once as ID_REC
    // through the cylinder's row. The shape is really a frustum, which shows that the row does not
    // insist on equal ends.
    ASSERT_EQ(rt_tgc_export4(&e4.ext, &t.ip, 1.0, nullptr), 0);
    ASSERT_EQ(OBJ[ID_REC].ft_export4(&r4.ext, &rec.ip, 1.0, nullptr), 0);
    ASSERT_EQ(e4.ext.ext_nbytes, 128u);
    EXPECT_EQ(e4.ext.ext_buf[0], 'S');
    EXPECT_EQ(e4.ext.ext_buf[1], 18);
    float hz;
    // The floats start at byte 20, and the z of H is the sixth of them. It is copied out without
    // byte swapping, so the v4 record is in the host's order, unlike the big-endian v5 body.
    memcpy(&hz, e4.ext.ext_buf + 20 + 5 * 4, 4);
    EXPECT_EQ(hz, 4.0f);
    // Eighteen 4-byte floats from byte 20 end at byte 92. The rest of the record must be zero, so
    // that equal cones give equal bytes and the whole-record comparison below is meaningful.
    for (size_t i = 92; i < 128; i++) EXPECT_EQ(e4.ext.ext_buf[i], 0) << i;
    ASSERT_EQ(r4.ext.ext_nbytes, 128u);
    EXPECT_EQ(memcmp(e4.ext.ext_buf, r4.ext.ext_buf, 128), 0);
    ASSERT_EQ(rt_tgc_export5(&e5.ext, &t.ip, 1.0, nullptr), 0);
    ASSERT_EQ(OBJ[ID_REC].ft_export5(&r5.ext, &rec.ip, 1.0, nullptr), 0);
    EXPECT_EQ(memcmp(e5.ext.ext_buf, r5.ext.ext_buf, 144), 0);

    // A stored cylinder reads back as a cone.
    rt_db_internal back;
    RT_DB_INTERNAL_INIT(&back);
    ASSERT_EQ(OBJ[ID_REC].ft_import4(&back, &r4.ext, nullptr, nullptr), 0);
    EXPECT_EQ(back.idb_type, ID_TGC);
    // Exact equality is fair even after single precision, because the frustum's values are small
    // whole numbers that a float holds exactly.
    EXPECT_EQ(values(static_cast<rt_tgc_internal *>(back.idb_ptr)), values(t.rec()));
    rt_db_free_internal(&back);
}

TEST(TgcStorage, ImportAppliesTheMatrix) {
    Tgc t = frustum();
    // The frustum's base is at the origin, where scaling the vertex would not show; at x = 4 it
    // must come back as 2.
    t.rec()->V[0] = 4;
    Ext ext;
    ASSERT_EQ(rt_tgc_export5(&ext.ext, &t.ip, 1.0, nullptr), 0);
    // The identity with element 15 = 2 halves the vertex and every vector.
    mat_t half;
    MAT_IDN(half);
    half[15] = 2.0;
    rt_db_internal back;
    RT_DB_INTERNAL_INIT(&back);
    ASSERT_EQ(rt_tgc_import5(&back, &ext.ext, half, nullptr), 0);
    std::vector<double> want = values(t.rec());
    // Halving a double of this size is exact, so the imported values can be compared without a
    // tolerance.
    for (double &v : want) v /= 2;
    EXPECT_EQ(values(static_cast<rt_tgc_internal *>(back.idb_ptr)), want);
    rt_db_free_internal(&back);

    // A null argument to the matrix slot does nothing and reports success.
    EXPECT_EQ(rt_tgc_mat(&t.ip, nullptr, &t.ip), 0);
    // Source and destination were the same record in the call above, so an unchanged V shows that
    // it was not cleared or rewritten on the way.
    EXPECT_EQ(t.rec()->V[0], 4);
}

TEST(TgcStorage, DefectiveInputIsRefusedAndLeavesTheInternalAlone) {
    Tgc t = frustum();
    Ext good5, good4;
    ASSERT_EQ(rt_tgc_export5(&good5.ext, &t.ip, 1.0, nullptr), 0);
    ASSERT_EQ(rt_tgc_export4(&good4.ext, &t.ip, 1.0, nullptr), 0);
    struct Case {
        const char *name;
        bool v5;
        size_t len;
        unsigned char first;
    };
    // Each v5 row has a wrong length. The first v4 row has the full 128 bytes but the wrong
    // leading byte, while the second keeps the right byte but stops at 60, short of byte 92 where
    // the floats end.
    const Case cases[] = {
        {"v5 body one byte short", true, 143, 0},
        {"v5 body one byte long", true, 145, 0},
        {"empty v5 body", true, 0, 0},
        {"v4 record of another kind", false, 128, 'P'},
        {"v4 record cut before its floats end", false, 60, 'S'},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The spare byte keeps data() usable when the length is 0. For the row of 145, only the
        // 144 bytes that exist are copied, and the extra one stays zero.
        std::vector<unsigned char> buf(c.len + 1, 0);
        const zu_external &src = c.v5 ? good5.ext : good4.ext;
        memcpy(buf.data(), src.ext_buf, std::min(c.len, src.ext_nbytes));
        if (!c.v5) buf[0] = c.first;
        // This is a plain zu_external and not an Ext, because the vector owns the bytes and they
        // must not be released a second time.
        zu_external ext = {ZU_EXTERNAL_MAGIC, c.len, buf.data()};
        rt_db_internal ip;
        RT_DB_INTERNAL_INIT(&ip);
        LogCapture log;
        EXPECT_EQ(c.v5 ? rt_tgc_import5(&ip, &ext, nullptr, nullptr)
                       : rt_tgc_import4(&ip, &ext, nullptr, nullptr),
                  -1);
        // A refusal must leave the null pointer and the type of -1 that RT_DB_INTERNAL_INIT set,
        // so a caller is not left with a half-filled record to release.
        EXPECT_EQ(ip.idb_ptr, nullptr);
        EXPECT_EQ(ip.idb_type, -1);
        if (!c.v5) {
            EXPECT_EQ(log.text(), "rt_tgc_import4: defective record\n");
        }
    }

    // Another type is not exported, and no buffer is made.
    t.ip.idb_type = ID_ELL;
    Ext none;
    EXPECT_EQ(rt_tgc_export5(&none.ext, &t.ip, 1.0, nullptr), -1);
    EXPECT_EQ(rt_tgc_export4(&none.ext, &t.ip, 1.0, nullptr), -1);
    EXPECT_EQ(none.ext.ext_buf, nullptr);
    // The type is put back before t goes out of scope and its destructor passes the record to
    // rt_db_free_internal.
    t.ip.idb_type = ID_TGC;
}

TEST(TgcStorageDeathTest, WrongRecordMagicIsFatal) {
    Tgc t = frustum();
    t.rec()->magic = 0x12345678;
    Ext ext;
    // EXPECT_EXIT runs the export in a child process, so the exit does not end the test run. Both
    // the exit status and a mention of the record's type name on standard error are checked.
    EXPECT_EXIT(rt_tgc_export5(&ext.ext, &t.ip, 1.0, nullptr), testing::ExitedWithCode(12),
                "rt_tgc_internal");
    // The child's exit leaves this process with the altered magic, so it is restored before the
    // destructor frees the record.
    t.rec()->magic = RT_TGC_INTERNAL_MAGIC;
}

// Description and box ------------------------------------------------------------------------

TEST(TgcDescribe, HeadingAloneUnlessVerbose) {
    Tgc t = frustum();
    EXPECT_EQ(describe(t, 0), "truncated general cone (TGC)\n");
    Tgc rec = cylinder();
    rec.ip.idb_type = ID_REC;
    EXPECT_EQ(describe(rec, 0), "truncated general cone (TGC)\n");
}

TEST(TgcDescribe, VerboseLinesInLocalUnits) {
    // The two values near 3 pin down the rounding of the text: 2.99999999 is printed as 3, while
    // 2.9999 keeps all its digits. Top is V + H, and the direction cosines are printed as angles
    // in degrees, so an H along z reads 90, 90, 0.
    Tgc t({0, 0, 0}, {0, 0, 2.99999999}, {2, 0, 0}, {0, 2.9999, 0}, {1, 0, 0}, {0, 1, 0});
    EXPECT_EQ(describe(t, 1),
              "truncated general cone (TGC)\n"
              "\tV (0, 0, 0)\n"
              "\tTop (0, 0, 3)\n"
              "\tH (0, 0, 3) mag=3\n"
              "\tH direction cosines=(90, 90, 0)\n"
              "\tH rotation angle=0, fallback angle=90\n"
              "\tA (2, 0, 0) mag=2\n"
              "\tB (0, 2.9999, 0) mag=2.9999\n"
              "\tC (1, 0, 0) mag=1\n"
              "\tD (0, 1, 0) mag=1\n"
              "\tAxB direction cosines=(90, 90, 0)\n"
              "\tAxB rotation angle=0, fallback angle=90\n");
    // Lengths go out multiplied by mm2local.
    EXPECT_NE(describe(t, 1, 0.1).find("\tA (0.2, 0, 0) mag=0.2\n"), std::string::npos);
}

TEST(TgcDescribe, ZeroHeightSaysSoInsteadOfAngles) {
    Tgc t({1, 2, 3}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0});
    const std::string text = describe(t, 1);
    EXPECT_NE(text.find("\tH (0, 0, 0) mag=0\nH vector is zero!\n\tA (1, 0, 0) mag=1\n"),
              std::string::npos);
    // Angles of a zero vector would have no meaning, so the lines about H's direction must be
    // absent, while the lines for A and the rest still follow.
    EXPECT_EQ(text.find("\tH direction"), std::string::npos);
}

TEST(TgcBox, ParallelogramsOfTheEnds) {
    Tgc t = cylinder();
    point_t lo, hi;
    ASSERT_EQ(rt_tgc_bbox(&t.ip, &lo, &hi, nullptr), 0);
    // The box covers the corners V ± A ± B and the same corners at the top, which for this
    // cylinder happens to be the exact box as well.
    expect_vec(lo, -1, -1, 0);
    expect_vec(hi, 1, 1, 2);

    // Turned 45 degrees about z the box grows to the turned squares.
    const double r = M_SQRT1_2;
    Tgc turned({0, 0, 0}, {0, 0, 2}, {r, r, 0}, {-r, r, 0}, {r, r, 0}, {-r, r, 0});
    ASSERT_EQ(rt_tgc_bbox(&turned.ip, &lo, &hi, nullptr), 0);
    // With A = (r, r) and B = (-r, r), the corner A + B is (0, 1.414) and A - B is (1.414, 0), so
    // the box reaches 1.414 although no point of the solid is more than 1 from the axis.
    expect_vec(lo, -M_SQRT2, -M_SQRT2, 0);
    expect_vec(hi, M_SQRT2, M_SQRT2, 2);
    // The cylinder's own box is the exact box of its ellipses.
    ASSERT_EQ(rt_rec_bbox(&turned.ip, &lo, &hi, nullptr), 0);
    // The half-width of an ellipse in x is sqrt(Ax² + Bx²) = sqrt(0.5 + 0.5) = 1, so turning the
    // circle does not change its box.
    expect_vec(lo, -1, -1, 0);
    expect_vec(hi, 1, 1, 2);
}

// Preparation --------------------------------------------------------------------------------

TEST(TgcPrep, CylinderIsTakenOverByItsOwnRow) {
    PreparedTgc p(cylinder());
    ASSERT_EQ(p.prep(), 0);
    // Preparation started in the cone's row, so both the id and the method table must have moved
    // to the cylinder's. If only one had changed, later calls could read the prepared data as the
    // wrong kind.
    EXPECT_EQ(p.solid.st.st_id, ID_REC);
    EXPECT_EQ(p.solid.st.st_meth, &OBJ[ID_REC]);
    expect_vec(p.solid.st.st_min, -1, -1, 0);
    expect_vec(p.solid.st.st_max, 1, 1, 2);
    expect_vec(p.solid.st.st_center, 0, 0, 1);
    EXPECT_DOUBLE_EQ(p.solid.st.st_aradius, 1.0);
    // The box has half-extents of 1 in each direction, and the bounding radius is half its
    // diagonal, sqrt(1 + 1 + 1).
    EXPECT_DOUBLE_EQ(p.solid.st.st_bradius, sqrt(3.0));
}

TEST(TgcPrep, NearCylinderIsPreparedAsACone) {
    // C differs from A by 2e-8 mm: no longer the cylinder's, still a valid cone.
    PreparedTgc p(Tgc({0, 0, 0}, {0, 0, 2}, {1, 0, 0}, {0, 1, 0}, {1 + 2e-8, 0, 0}, {0, 1, 0}));
    ASSERT_EQ(p.prep(), 0);
    EXPECT_EQ(p.solid.st.st_id, ID_TGC);
    // From z = -1 the ray meets the base after 1 and the top after 3, and at x = 0.5 it stays well
    // clear of the side.
    const point_t start = {0.5, 0, -1};
    const vect_t up = {0, 0, 1};
    auto segs = p.rig.shoot(&p.solid.st, start, up);
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_NEAR(segs[0].in, 1.0, 1e-9);
    EXPECT_NEAR(segs[0].out, 3.0, 1e-9);
}

TEST(TgcPrep, PointTopIsAQuadricConeWithLargeEndRatios) {
    PreparedTgc p(Tgc({0, 0, 0}, {0, 0, 2}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}));
    ASSERT_EQ(p.prep(), 0);
    EXPECT_EQ(p.solid.st.st_id, ID_TGC);
    LogCapture log;
    rt_tgc_print(&p.solid.st);
    const std::string text = log.text();
    EXPECT_NE(text.find("A*D == C*B.  Equal eccentricities gives quadratic equation.\n"),
              std::string::npos);
    // C and D are zero, so C/A - 1 and D/B - 1 are exactly -1.
    EXPECT_NE(text.find("(C/A - 1) = -1.000000\n(D/B - 1) = -1.000000\n"), std::string::npos);
    // Dividing by the squared length of a zero vector has no finite result; the prepared data is
    // expected to hold 1000000 in its place.
    EXPECT_NE(text.find("(|A|**2)/(|C|**2) = 1000000.000000\n"
                        "(|B|**2)/(|D|**2) = 1000000.000000\n"),
              std::string::npos);
}

TEST(TgcPrep, PointBaseIsExchangedInTheCallersRecord) {
    PreparedTgc base(Tgc({0, 0, 0}, {0, 0, 2}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}),
                     "apex.s");
    LogCapture log;
    ASSERT_EQ(base.prep(), 0);
    EXPECT_EQ(log.text(), "NOTE: tgc(apex.s): degenerate end exchanged\n");
    const rt_tgc_internal *r = base.obj.rec();
    // The vertex moves to the old tip, V + H = (0, 0, 2), H is reversed, and the two ends trade
    // their vectors. The solid is the same, but a caller who reads the record after prep sees
    // these new values.
    expect_vec(r->V, 0, 0, 2);
    expect_vec(r->H, 0, 0, -2);
    expect_vec(r->A, 1, 0, 0);
    expect_vec(r->B, 0, 1, 0);
    expect_vec(r->C, 0, 0, 0);
    expect_vec(r->D, 0, 0, 0);

    // It traces exactly like the same cone written apex up.
    PreparedTgc top(Tgc({0, 0, 2}, {0, 0, -2}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}));
    ASSERT_EQ(top.prep(), 0);
    const point_t start = {-5, 0.1, 1.2};
    const vect_t dir = {1, 0.05, -0.1};
    auto a = base.rig.shoot(&base.solid.st, start, dir);
    auto b = top.rig.shoot(&top.solid.st, start, dir);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    // After the exchange both records hold the same numbers, so the two solids go through the same
    // arithmetic and the distances agree to rounding.
    EXPECT_DOUBLE_EQ(a[0].in, b[0].in);
    EXPECT_DOUBLE_EQ(a[0].out, b[0].out);
}

TEST(TgcPrep, MalformedConesAreRefusedWithTheirMessage) {
    struct Case {
        const char *name;
        Tgc::V h, a, b, c, d;
        const char *message;
    };
    // In the skew B row, A·B / (|A||B|) is 0.0011. D leans by the same angle to stay parallel to
    // B, yet only the A and B message is expected, so checking stops at the first failure. In the
    // skew D row, 2 * 0.004 = 0.008 over about 4 gives 0.002. For opposed vectors the cosine is
    // -1, and f = 1 - (-1) = 2.
    const Case cases[] = {
        {"zero H", {0, 0, 1e-9}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0},
         "tgc(bad.s):  zero length H vector\n"},
        {"A and C", {0, 0, 1}, {0, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 1, 0},
         "tgc(bad.s):  vectors A, C zero length\n"},
        {"B and D", {0, 0, 1}, {1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 0, 0},
         "tgc(bad.s):  vectors B, D zero length\n"},
        {"both ends", {0, 0, 1}, {1, 0, 0}, {0, 1e-45, 0}, {1e-45, 0, 0}, {0, 1, 0},
         "tgc(bad.s):  Both ends degenerate\n"},
        {"H in the base plane", {1, 0, 0.0005}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0},
         "tgc(bad.s):  H lies in A-B plane\n"},
        {"skew B", {0, 0, 1}, {1, 0, 0}, {0.0011, 1, 0}, {2, 0, 0}, {0.0022, 2, 0},
         "tgc(bad.s):  A not perpendicular to B, f=0.0011\ntgc: dot=0.0011 / a*b=1\n"},
        {"skew D", {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {0.004, 2, 0},
         "tgc(bad.s):  C not perpendicular to D, f=0.002\ntgc: dot=0.008 / c*d=4.00001\n"},
        {"C against A", {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 1, 0},
         "tgc(bad.s):  A not parallel to C, f=2\n"},
        {"D against B", {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {0, -1, 0},
         "tgc(bad.s):  B not parallel to D, f=2\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PreparedTgc p(Tgc({0, 0, 0}, c.h, c.a, c.b, c.c, c.d), "bad.s");
        LogCapture log;
        EXPECT_EQ(p.prep(), 1);
        EXPECT_EQ(log.text(), c.message);
        // A refused solid must not be left with prepared data that a later shot or free could pick
        // up.
        EXPECT_EQ(p.solid.st.st_specific, nullptr);
    }

    // Lengths whose squares overflow give no number for the checks: refused, not traced.
    PreparedTgc huge(Tgc({0, 0, 0}, {0, 0, 1e300}, {1e300, 0, 0}, {0, 1e300, 0}, {5e299, 0, 0},
                         {0, 5e299, 0}),
                     "bad.s");
    {
        LogCapture log;
        // The square of 1e300 is far beyond the largest double, about 1.8e308. The refusal is
        // expected from the check on H against the base plane, so that test has to fail when its
        // value is not a number.
        EXPECT_EQ(huge.prep(), 1);
        EXPECT_EQ(log.text(), "tgc(bad.s):  H lies in A-B plane\n");
    }

    // A cosine of 0.0009 between A and B is accepted.
    PreparedTgc ok(Tgc({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0.0009, 1, 0}, {2, 0, 0}, {0.0018, 2, 0}));
    // Together with the skew B row, this places the limit for a right angle between cosines of
    // 0.0009 and 0.0011.
    EXPECT_EQ(ok.prep(), 0);
}

TEST(TgcPrep, PntSortDescends) {
    struct Case {
        std::vector<double> in, out;
    };
    // The rows cover equal values, which must all be kept, negative numbers, and a single value
    // that has nothing to be compared with.
    const Case cases[] = {
        {{1, 3, 2}, {3, 2, 1}}, {{2, 2, 1}, {2, 2, 1}}, {{-1, 5, 0, 5}, {5, 5, 0, -1}}, {{4}, {4}},
    };
    for (const Case &c : cases) {
        std::vector<double> v = c.in;
        rt_pnt_sort(v.data(), (int)v.size());
        EXPECT_EQ(v, c.out);
    }
}

// Ray queries of the cone --------------------------------------------------------------------

TEST(TgcShot, FrustumSegmentsAndSurfaces) {
    struct Case {
        const char *name;
        point_t pt;
        vect_t dir;
        double in, out;
        int in_surf, out_surf;
    };
    // The side's radius is 2 - z/4. At z = 2 it is 1.5, so a ray from x = -5 enters after 3.5 and
    // leaves after 6.5. For the slanted ray, 3 - t = 2 - (1 + t)/4 gives t = 5/3, and the top is
    // reached at t = 3; both are multiplied by the length of the direction, the square root of 2.
    // A start inside the solid gives a negative entry distance.
    const Case cases[] = {
        {"up the axis", {0, 0, -1}, {0, 0, 1}, 1, 5, TGC_SURF_BASE, TGC_SURF_TOP},
        {"down the axis", {0, 0, 5}, {0, 0, -1}, 1, 5, TGC_SURF_TOP, TGC_SURF_BASE},
        {"across at half height", {-5, 0, 2}, {1, 0, 0}, 3.5, 6.5, TGC_SURF_BODY, TGC_SURF_BODY},
        {"from inside", {0, 0, 2}, {0, 0, 1}, -2, 2, TGC_SURF_BASE, TGC_SURF_TOP},
        {"in through the side, out through the top", {-3, 0, 1}, {1, 0, 1}, 5.0 / 3.0 * M_SQRT2,
         3 * M_SQRT2, TGC_SURF_BODY, TGC_SURF_TOP},
    };
    PreparedTgc p(frustum());
    ASSERT_EQ(p.prep(), 0);
    ASSERT_EQ(p.solid.st.st_id, ID_TGC);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto segs = p.rig.shoot(&p.solid.st, c.pt, c.dir);
        ASSERT_EQ(segs.size(), 1u);
        EXPECT_NEAR(segs[0].in, c.in, 1e-9);
        EXPECT_NEAR(segs[0].out, c.out, 1e-9);
        EXPECT_EQ(segs[0].in_surf, c.in_surf);
        EXPECT_EQ(segs[0].out_surf, c.out_surf);
    }
    // At y = 3 the ray passes outside even the base radius of 2.
    const point_t beside = {-5, 3, 2};
    const vect_t x = {1, 0, 0};
    EXPECT_TRUE(p.rig.shoot(&p.solid.st, beside, x).empty());
}

TEST(TgcShot, NormalUvAndCurvatureOnTheFrustumSide) {
    PreparedTgc p(frustum());
    ASSERT_EQ(p.prep(), 0);
    seg head;
    ZU_LIST_INIT(&head.l);
    const point_t start = {-5, 0, 2};
    const vect_t dir = {1, 0, 0};
    xray *rp = p.rig.ray(start, dir);
    // The cone's shot returns 1 for one segment, whereas the cylinder's returns 2, so callers
    // should test for nonzero and not take the value as a count of segments.
    ASSERT_EQ(rt_tgc_shot(&p.solid.st, rp, &p.rig.ap, &head), 1);
    auto *sp = reinterpret_cast<seg *>(head.l.forw);
    hit *out = &sp->seg_out;
    // The normal is worked out first, because the uv and curvature calls below take the same hit
    // record.
    rt_tgc_norm(out, &p.solid.st, rp);
    expect_vec(out->hit_point, 1.5, 0, 2, 1e-9);
    // The side r = 2 - z/4 has the outward normal along (1, 0, 1/4).
    const double k = 1.0 / sqrt(1.0 + 1.0 / 16.0);
    // Here k is 1 / sqrt(1.0625), about 0.970, so the expected normal is about (0.970, 0, 0.243).
    expect_vec(out->hit_normal, k, 0, k / 4, 1e-9);

    uv_coords uv;
    rt_tgc_uv(&p.rig.ap, &p.solid.st, out, &uv);
    // This point lies on the A side, where the cone gives u = 0.5; the cylinder's function gives
    // 0.25 on its A side, so u values of the two do not line up.
    EXPECT_NEAR(uv.uv_u, 0.5, 1e-9);
    EXPECT_NEAR(uv.uv_v, 0.5, 1e-9);
    EXPECT_EQ(uv.uv_du, 0.0);

    // Along the ruling the cone is straight; round it the curvature is cos(angle)/radius.
    curvature cv;
    rt_tgc_curve(&cv, out, &p.solid.st);
    // The two curvatures are sorted by size first, so the test does not depend on which of them is
    // reported as c1.
    const double c0 = fabs(cv.c1) < fabs(cv.c2) ? cv.c1 : cv.c2;
    const double c1 = fabs(cv.c1) < fabs(cv.c2) ? cv.c2 : cv.c1;
    EXPECT_NEAR(c0, 0.0, 1e-9);
    // The section's radius is 1.5 at this height, giving about -0.970 / 1.5 = -0.647. The sign is
    // negative because the surface bends away from its outward normal.
    EXPECT_NEAR(c1, -k / 1.5, 1e-9);
    EXPECT_NEAR(VDOT(cv.pdir, out->hit_normal), 0.0, 1e-9);

    // The cap normals are the end normals; the base cap's centre has v = 1.
    hit *in = &sp->seg_in;
    // The ray really entered through the side. Overwriting the surface number makes the functions
    // treat this hit as one on the base, without another shot.
    in->hit_surfno = TGC_SURF_BASE;
    rt_tgc_norm(in, &p.solid.st, rp);
    expect_vec(in->hit_normal, 0, 0, -1);
    // The point is set after the call for the normal, so that uv works from the centre of the base
    // and not from the entry point at x = -1.5.
    VSET(in->hit_point, 0, 0, 0);
    rt_tgc_uv(nullptr, &p.solid.st, in, &uv);
    EXPECT_NEAR(uv.uv_v, 1.0, 1e-12);
    // The segment is unlinked from the local list before it goes back to the rig's resource, so
    // that no list on the stack still refers to it.
    zu_list_dequeue(&sp->l);
    RT_FREE_SEG(sp, &p.rig.res);
}

TEST(TgcShot, QuarticConeHitsLieOnItsSurfaceAndVectorShotAgrees) {
    PreparedTgc p(quartic_cone());
    ASSERT_EQ(p.prep(), 0);
    const rt_tgc_internal *t = p.obj.rec();
    constexpr int kRays = 40;
    xray rays[kRays];
    xray *rp[kRays];
    soltab *stp[kRays];
    seg segs[kRays];
    // Zeroed so that seg_stp is null, which reads as a miss, until the vector shot writes a solid
    // there.
    memset(segs, 0, sizeof(segs));
    int hits = 0, lateral = 0;
    for (int i = 0; i < kRays; i++) {
        // Rays fanned through the solid from one side, some missing it.
        rays[i].magic = RT_RAY_MAGIC;
        // The starts climb from y = -3 to 2.85 and from z = 0.2 to 2.93, and the remainders below
        // vary the slopes with different periods, so the rays cross the solid at many heights and
        // angles.
        VSET(rays[i].r_pt, -6, -3 + 0.15 * i, 0.2 + 0.07 * i);
        VSET(rays[i].r_dir, 1, 0.02 * (i % 5), 0.1 - 0.01 * (i % 7));
        VUNITIZE(rays[i].r_dir);
        rp[i] = &rays[i];
        stp[i] = &p.solid.st;

        seg head;
        ZU_LIST_INIT(&head.l);
        const int n = rt_tgc_shot(&p.solid.st, rp[i], &p.rig.ap, &head);
        // A line can meet a quartic side at up to four points, which pair into at most two
        // segments.
        ASSERT_LE(n, 2);
        while (!ZU_LIST_IS_EMPTY(&head.l)) {
            auto *sp = reinterpret_cast<seg *>(head.l.forw);
            for (hit *h : {&sp->seg_in, &sp->seg_out}) {
                rt_tgc_norm(h, &p.solid.st, rp[i]);
                EXPECT_NEAR(MAGNITUDE(h->hit_normal), 1.0, 1e-9);
                if (h->hit_surfno == TGC_SURF_BODY) {
                    // The residue is computed straight from the record's vectors and not from the
                    // prepared data, so it is an independent check of the root finder.
                    EXPECT_NEAR(lateral_residue(t, h->hit_point), 0.0, 1e-7);
                    lateral++;
                }
            }
            EXPECT_LE(sp->seg_in.hit_dist, sp->seg_out.hit_dist);
            hits++;
            zu_list_dequeue(&sp->l);
            RT_FREE_SEG(sp, &p.rig.res);
        }
    }
    // These bounds guard against an empty test: some rays must hit, some hits must be on the side,
    // and there must be fewer segments than rays.
    EXPECT_GT(hits, 5);
    EXPECT_GT(lateral, 5);
    EXPECT_LT(hits, kRays);

    // The vector shot gives each single ray's first segment.
    rt_tgc_vshot(stp, rp, segs, kRays, &p.rig.ap);
    for (int i = 0; i < kRays; i++) {
        SCOPED_TRACE(i);
        auto single = p.rig.shoot(&p.solid.st, rays[i].r_pt, rays[i].r_dir);
        if (single.size() != 1) {
            EXPECT_EQ(segs[i].seg_stp, nullptr);
            continue;
        }
        ASSERT_EQ(segs[i].seg_stp, &p.solid.st);
        EXPECT_NEAR(segs[i].seg_in.hit_dist, single[0].in, 1e-7);
        EXPECT_NEAR(segs[i].seg_out.hit_dist, single[0].out, 1e-7);
    }
}

TEST(TgcShot, RayAlongTheEndPlanesTakesOnlyTheSide) {
    PreparedTgc p(quartic_cone());
    ASSERT_EQ(p.prep(), 0);
    // Parallel to the ends, half way up, through the axis.
    const point_t start = {-9 + 0.15, -1 - 0.1, 2.0};
    const vect_t dir = {1, 0, 0};
    // The height z = 2 is halfway between 0.5 and 3.5, where the axis is at (1.15, -1.1). The ray
    // runs parallel to both end planes and so never meets them; both hits must come from the side.
    auto segs = p.rig.shoot(&p.solid.st, start, dir);
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_EQ(segs[0].in_surf, TGC_SURF_BODY);
    EXPECT_EQ(segs[0].out_surf, TGC_SURF_BODY);
}

TEST(TgcShot, TangentRayGivesASegmentOfNoThickness) {
    // The frustum's side at y = 1.5 is touched at one point by this ray along x at z = 2.
    PreparedTgc p(Tgc({0, 0, 0}, {0, 0, 4}, {2, 0, 0}, {0, 2, 0}, {1, 0, 0}, {0, 1, 0}));
    ASSERT_EQ(p.prep(), 0);
    const point_t start = {-5, 1.5, 2};
    const vect_t dir = {1, 0, 0};
    auto segs = p.rig.shoot(&p.solid.st, start, dir);
    ASSERT_EQ(segs.size(), 1u);
    // The looser tolerance is needed because the two roots coincide: an error of 1e-16 in the term
    // under the square root moves each root by about 1e-8.
    EXPECT_NEAR(segs[0].in, 5.0, 1e-6);
    EXPECT_NEAR(segs[0].out, segs[0].in, 1e-6);
}

// Ray queries of the cylinder ----------------------------------------------------------------

TEST(RecShot, SegmentsOfTheCylinder) {
    struct Case {
        const char *name;
        point_t pt;
        vect_t dir;
        double in, out;
        int in_surf, out_surf;
    };
    // For the side then top row the ray is (-2 + t, 0, t): it meets the side at t = 1 and the top
    // at t = 2, both multiplied by the square root of 2. The tangent row expects a segment of no
    // length, not a miss.
    const Case cases[] = {
        {"up the axis", {0, 0, -1}, {0, 0, 1}, 1, 3, TGC_SURF_BASE, TGC_SURF_TOP},
        {"across", {-5, 0, 1}, {1, 0, 0}, 4, 6, TGC_SURF_BODY, TGC_SURF_BODY},
        {"tangent", {-5, 1, 1}, {1, 0, 0}, 5, 5, TGC_SURF_BODY, TGC_SURF_BODY},
        {"side then top", {-2, 0, 0}, {1, 0, 1}, M_SQRT2, 2 * M_SQRT2, TGC_SURF_BODY,
         TGC_SURF_TOP},
        {"from inside down", {0, 0, 1}, {0, 0, -1}, -1, 1, TGC_SURF_TOP, TGC_SURF_BASE},
    };
    PreparedTgc p(cylinder());
    ASSERT_EQ(p.prep(), 0);
    ASSERT_EQ(p.solid.st.st_id, ID_REC);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int ret = 0;
        auto segs = p.rig.shoot(&p.solid.st, c.pt, c.dir, &ret);
        // The cylinder's shot counts the two hits, even though they make one segment and even when
        // they coincide.
        EXPECT_EQ(ret, 2);
        ASSERT_EQ(segs.size(), 1u);
        EXPECT_NEAR(segs[0].in, c.in, 1e-9);
        EXPECT_NEAR(segs[0].out, c.out, 1e-9);
        EXPECT_EQ(segs[0].in_surf, c.in_surf);
        EXPECT_EQ(segs[0].out_surf, c.out_surf);
    }
    const point_t beside = {-5, 1.5, 1};
    const vect_t x = {1, 0, 0};
    EXPECT_TRUE(p.rig.shoot(&p.solid.st, beside, x).empty());
    // On a miss neither the application nor the segment list is needed, so null is accepted for
    // both; this says nothing about a ray that hits.
    EXPECT_EQ(rt_rec_shot(&p.solid.st, p.rig.ray(beside, x), nullptr, nullptr), 0);
}

TEST(RecShot, NormalUvAndCurvature) {
    PreparedTgc p(cylinder());
    ASSERT_EQ(p.prep(), 0);
    struct Case {
        const char *name;
        point_t start;
        vect_t dir;
        double nx, ny;
        double u, v;
    };
    // Leaving on the A side at mid-height, and on the opposite side.
    const Case cases[] = {
        {"A side", {-5, 0, 1}, {1, 0, 0}, 1, 0, 0.25, 0.5},
        {"opposite side", {5, 0, 1}, {-1, 0, 0}, -1, 0, 0.75, 0.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        seg head;
        ZU_LIST_INIT(&head.l);
        xray *rp = p.rig.ray(c.start, c.dir);
        // The exit hit is examined, so a ray coming from -x tests the side at +x, where the
        // outward normal is (1, 0, 0).
        ASSERT_EQ(rt_rec_shot(&p.solid.st, rp, &p.rig.ap, &head), 2);
        auto *sp = reinterpret_cast<seg *>(head.l.forw);
        hit *out = &sp->seg_out;
        rt_rec_norm(out, &p.solid.st, rp);
        expect_vec(out->hit_normal, c.nx, c.ny, 0);
        EXPECT_EQ(out->hit_vpriv[Z], 0.0);
        uv_coords uv;
        rt_rec_uv(&p.rig.ap, &p.solid.st, out, &uv);
        // The opposite sides are half a turn apart, and u differs by 0.5 to match; v is 0.5
        // because z = 1 is half of the height of 2.
        EXPECT_NEAR(uv.uv_u, c.u, 1e-12);
        EXPECT_NEAR(uv.uv_v, c.v, 1e-12);
        curvature cv;
        rt_rec_curve(&cv, out, &p.solid.st);
        EXPECT_EQ(cv.c1, 0.0);
        // Along the axis the cylinder is straight, so c1 is 0 and its direction is z. Around it
        // the curvature is -1 / radius, here -1.
        EXPECT_NEAR(cv.c2, -1.0, 1e-12);
        expect_vec(cv.pdir, 0, 0, 1);
        zu_list_dequeue(&sp->l);
        RT_FREE_SEG(sp, &p.rig.res);
    }
}

TEST(RecShot, VectorShotAgreesWithSingleShots) {
    // The section is an ellipse of 2 by 1, but C equals A and D equals B, so the cylinder's row
    // still takes it over.
    PreparedTgc p(Tgc({1, 2, 3}, {0, 0, 5}, {2, 0, 0}, {0, 1, 0}, {2, 0, 0}, {0, 1, 0}));
    ASSERT_EQ(p.prep(), 0);
    ASSERT_EQ(p.solid.st.st_id, ID_REC);
    constexpr int kRays = 12;
    xray rays[kRays];
    xray *rp[kRays];
    soltab *stp[kRays];
    seg segs[kRays];
    memset(segs, 0, sizeof(segs));
    for (int i = 0; i < kRays; i++) {
        rays[i].magic = RT_RAY_MAGIC;
        // The starts rise from y = 1.2 to 3.4 and from z = 1 to 7.6, across a solid that spans y
        // from 1 to 3 and z from 3 to 8, so the set includes both hits and misses.
        VSET(rays[i].r_pt, -5, 1.2 + 0.2 * i, 1 + 0.6 * i);
        VSET(rays[i].r_dir, 1, 0.1, 0.2 * (i % 3) - 0.2);
        VUNITIZE(rays[i].r_dir);
        rp[i] = &rays[i];
        stp[i] = &p.solid.st;
    }
    rt_rec_vshot(stp, rp, segs, kRays, &p.rig.ap);
    int hits = 0;
    for (int i = 0; i < kRays; i++) {
        SCOPED_TRACE(i);
        auto single = p.rig.shoot(&p.solid.st, rays[i].r_pt, rays[i].r_dir);
        // The cylinder is convex, so a ray gives one segment or none, and testing for empty is
        // enough.
        if (single.empty()) {
            EXPECT_EQ(segs[i].seg_stp, nullptr);
            continue;
        }
        hits++;
        ASSERT_EQ(segs[i].seg_stp, &p.solid.st);
        EXPECT_NEAR(segs[i].seg_in.hit_dist, single[0].in, 1e-9);
        EXPECT_NEAR(segs[i].seg_out.hit_dist, single[0].out, 1e-9);
    }
    // Without both hits and misses, the loop above could pass while checking just one of its two
    // branches.
    EXPECT_GT(hits, 2);
    EXPECT_LT(hits, kRays);
}
