// Elliptical paraboloid: storage in both formats, matrices, description, text attributes,
// measures, editing aids, preparation and ray queries.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/epa.h>
#include <tracer/raytrace.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <string>
#include <utility>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "plate_quadric_fixture.h"

namespace {

using Epa = MadeObject<rt_epa_internal>;
using PreparedEpa = PreparedQuadric<rt_epa_internal>;

// A tilted, elliptical paraboloid off the origin: H along (1, 1, 0), A along z.
void tilt(rt_epa_internal *r) {
    // H has length 3 * sqrt(2), A is a unit vector at right angles to it, and r_1 is not below
    // r_2. The shape therefore meets the conditions the writers test, and the storage tests need
    // it to stay that way.
    VSET(r->V, 1.0, -2.0, 3.0);
    VSET(r->H, 3.0, 3.0, 0.0);
    VSET(r->A, 0.0, 0.0, 1.0);
    r->r_1 = 2.0;
    r->r_2 = 1.25;
}

// Goes through the row stored in the internal, not a named function, so the internal must have its
// idb_functab set. The text is copied into a std::string before the vls is freed. The check is an
// EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
std::string describe(const rt_db_internal *ip, int verbose, double mm2local) {
    zu_vls str;
    zu_vls_init(&str);
    EXPECT_EQ(ip->idb_functab->ft_describe(&str, ip, verbose, mm2local), 0);
    std::string out = zu_vls_cstr(&str);
    zu_vls_free(&str);
    return out;
}

// An eps of 0.0 turns these checks into exact equality, which the v5 round trip uses; the v4 tests
// pass 1e-6 because that record holds floats.
void expect_same_shape(const rt_epa_internal *a, const rt_epa_internal *b, double eps) {
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(a->V[i], b->V[i], eps);
        EXPECT_NEAR(a->H[i], b->H[i], eps);
        EXPECT_NEAR(a->A[i], b->A[i], eps);
    }
    EXPECT_NEAR(a->r_1, b->r_1, eps);
    EXPECT_NEAR(a->r_2, b->r_2, eps);
}

// Storage ----------------------------------------------------------------------------------------

TEST(EpaStorage, V5RoundTripKeepsEveryValueAndScales) {
    Epa src(ID_EPA);
    tilt(src.rec());
    VUNITIZE(src.rec()->A);
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    ASSERT_EQ(rt_epa_export5(&ext, &src.ip, 1.0, nullptr), 0);
    // Eleven doubles of 8 bytes: three each for V, H and A, then r_1 and r_2.
    ASSERT_EQ(ext.ext_nbytes, 88u);
    double first;
    zu_cv_ntohd(&first, ext.ext_buf, 1);
    EXPECT_EQ(first, 1.0);  // V x leads, big-endian

    rt_db_internal back;
    RT_DB_INTERNAL_INIT(&back);
    ASSERT_EQ(rt_epa_import5(&back, &ext, nullptr, nullptr), 0);
    EXPECT_EQ(back.idb_type, ID_EPA);
    EXPECT_EQ(back.idb_functab, &OBJ[ID_EPA]);
    expect_same_shape(static_cast<rt_epa_internal *>(back.idb_ptr), src.rec(), 0.0);

    // Written again, the same bytes.
    zu_external again = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    // Writing what was read back and comparing bytes also catches a reader that changes a value by
    // less than a printed digit. Both buffers and the imported record belong to the test and are
    // released here; ext is then reused for the next export.
    ASSERT_EQ(rt_epa_export5(&again, &back, 1.0, nullptr), 0);
    EXPECT_EQ(memcmp(again.ext_buf, ext.ext_buf, 88), 0);
    zu_free_external(&again);
    zu_free_external(&ext);
    rt_db_free_internal(&back);

    // Lengths are scaled by the factor, the direction A is not.
    ASSERT_EQ(rt_epa_export5(&ext, &src.ip, 10.0, nullptr), 0);
    double vals[11];
    zu_cv_ntohd(vals, ext.ext_buf, 11);
    // Indexes follow the record order: 0 is V x (1 * 10), 3 is H x (3 * 10), 8 is A z and stays 1,
    // 9 is r_1 (2 * 10) and 10 is r_2 (1.25 * 10).
    EXPECT_EQ(vals[0], 10.0);
    EXPECT_EQ(vals[3], 30.0);
    EXPECT_EQ(vals[8], 1.0);
    EXPECT_EQ(vals[9], 20.0);
    EXPECT_EQ(vals[10], 12.5);
    zu_free_external(&ext);
}

TEST(EpaStorage, V4RecordLayoutAndRoundTrip) {
    Epa src(ID_EPA);
    tilt(src.rec());
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    ASSERT_EQ(rt_epa_export4(&ext, &src.ip, 1.0, nullptr), 0);
    ASSERT_EQ(ext.ext_nbytes, 128u);
    EXPECT_EQ(ext.ext_buf[0], 'S');
    EXPECT_EQ(ext.ext_buf[1], 28);
    float r2;
    // The floats fill offsets 20 to 63, eleven of 4 bytes each, so the last one, r_2, begins at
    // 60. It is copied out with memcpy because a byte buffer may not be read through a float
    // pointer. The value 1.25 is exact in a float, so equality holds.
    memcpy(&r2, ext.ext_buf + 60, 4);
    EXPECT_EQ(r2, 1.25f);
    // The rest of the 128-byte record must be zero, so that equal solids give equal records.
    for (size_t i = 64; i < 128; i++) EXPECT_EQ(ext.ext_buf[i], 0) << i;
    EXPECT_EQ(rt_id_solid(&ext), ID_EPA);

    rt_db_internal back;
    RT_DB_INTERNAL_INIT(&back);
    ASSERT_EQ(rt_epa_import4(&back, &ext, nullptr, nullptr), 0);
    expect_same_shape(static_cast<rt_epa_internal *>(back.idb_ptr), src.rec(), 1e-6);
    rt_db_free_internal(&back);

    // A database of the other byte order has every float reversed.
    db_i *dbip = db_open_inmem();
    ASSERT_NE(dbip, nullptr);
    // The reader takes the byte order from the database it is handed: with a null dbip above it
    // read the same record unswapped. The loop below reverses each group of four bytes by
    // exchanging the outer pair and the inner pair, and leaves the header bytes before offset 20
    // alone.
    dbip->i->dbi_version = -4;
    for (size_t off = 20; off < 64; off += 4) {
        std::swap(ext.ext_buf[off], ext.ext_buf[off + 3]);
        std::swap(ext.ext_buf[off + 1], ext.ext_buf[off + 2]);
    }
    RT_DB_INTERNAL_INIT(&back);
    ASSERT_EQ(rt_epa_import4(&back, &ext, nullptr, dbip), 0);
    expect_same_shape(static_cast<rt_epa_internal *>(back.idb_ptr), src.rec(), 1e-6);
    rt_db_free_internal(&back);
    db_close(dbip);
    zu_free_external(&ext);
}

TEST(EpaStorage, ImportRefusesBadInput) {
    // The record lives on the stack and ext only points at it, so ext must not be passed to
    // zu_free_external here.
    uint8_t rec[128] = {0};
    rec[0] = 'Q';
    zu_external ext = {ZU_EXTERNAL_MAGIC, sizeof(rec), rec};
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    {
        LogCapture log;
        EXPECT_EQ(rt_epa_import4(&ip, &ext, nullptr, nullptr), -1);
        EXPECT_EQ(log.text(), "rt_epa_import4: defective record\n");
    }
    // A record cut before its floats end.
    rec[0] = 'S';
    // Forty bytes hold the header and only five of the eleven floats. The tag is now right, so the
    // refusal comes from the length; the message is captured but not compared.
    ext.ext_nbytes = 40;
    {
        LogCapture log;
        EXPECT_EQ(rt_epa_import4(&ip, &ext, nullptr, nullptr), -1);
        EXPECT_EQ(ip.idb_ptr, nullptr);
    }
    // Zero radii.
    ext.ext_nbytes = sizeof(rec);
    {
        // With the tag and the length both good, the all-zero floats get as far as the radius
        // check. A refused import must leave idb_ptr null, as the caller then has nothing to free.
        LogCapture log;
        EXPECT_EQ(rt_epa_import4(&ip, &ext, nullptr, nullptr), -1);
        EXPECT_EQ(log.text(), "rt_epa_import4: r1 or r2 are zero\n");
        EXPECT_EQ(ip.idb_ptr, nullptr);
    }
    // A v5 body of the wrong length leaves the internal as it was.
    RT_DB_INTERNAL_INIT(&ip);
    uint8_t body[96] = {0};
    // An empty body, one double short of 88 bytes, and one double too many: the length has to
    // match exactly, not just be large enough.
    for (size_t len : {0u, 80u, 96u}) {
        zu_external b5 = {ZU_EXTERNAL_MAGIC, len, body};
        LogCapture log;
        EXPECT_EQ(rt_epa_import5(&ip, &b5, nullptr, nullptr), -1) << len;
        EXPECT_EQ(ip.idb_type, -1);
        EXPECT_EQ(ip.idb_ptr, nullptr);
    }
    // The right length with zero contents passes the length test and is stopped by the radii
    // instead.
    zu_external b5 = {ZU_EXTERNAL_MAGIC, 88, body};
    LogCapture log;
    EXPECT_EQ(rt_epa_import5(&ip, &b5, nullptr, nullptr), -1);
    EXPECT_EQ(log.text(), "rt_epa_import5: r1 or r2 are zero\n");
    EXPECT_EQ(ip.idb_ptr, nullptr);
}

TEST(EpaStorage, WritersRefuseInvalidShapesInBothFormats) {
    // Each spoil function breaks one condition of a fresh default solid and keeps the others, so
    // the message shows which check fired. For example (0, 2, 0) is still perpendicular to H, and
    // (0, 0.6, 0.8) is still a unit vector but has a dot product of 0.8 with H.
    struct Case {
        const char *name;
        void (*spoil)(rt_epa_internal *);
        const char *message;
    };
    const Case cases[] = {
        {"A not unit", [](rt_epa_internal *r) { VSET(r->A, 0, 2, 0); },
         "rt_epa_export4: Au not a unit vector!\n"},
        {"zero height", [](rt_epa_internal *r) { VSETALL(r->H, 0); },
         "rt_epa_export4: not all dimensions positive!\n"},
        {"zero r_2", [](rt_epa_internal *r) { r->r_2 = 0; },
         "rt_epa_export4: not all dimensions positive!\n"},
        {"A along H", [](rt_epa_internal *r) { VSET(r->A, 0, 0.6, 0.8); },
         "rt_epa_export4: Au and H are not perpendicular!\n"},
        {"r_2 > r_1", [](rt_epa_internal *r) { r->r_2 = 2; },
         "rt_epa_export4: semi-minor axis cannot be longer than semi-major axis!\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Epa obj(ID_EPA);
        c.spoil(obj.rec());
        // Both writers have the same signature and are held to the same text, so the message from
        // rt_epa_export5 also carries the name rt_epa_export4. A change to the wording in one
        // writer has to be made for both.
        for (auto writer : {rt_epa_export4, rt_epa_export5}) {
            zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
            LogCapture log;
            EXPECT_EQ(writer(&ext, &obj.ip, 1.0, nullptr), -1);
            EXPECT_EQ(log.text(), c.message);
            zu_free_external(&ext);
        }
    }
    // Another type is refused without a message.
    Epa obj(ID_EPA);
    // Only the type number is changed; the record stays a valid paraboloid, so the refusal can
    // come from nothing else. The number is put back at the end so that obj is destroyed with the
    // type it was made with.
    obj.ip.idb_type = ID_EHY;
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    LogCapture log;
    EXPECT_EQ(rt_epa_export5(&ext, &obj.ip, 1.0, nullptr), -1);
    EXPECT_EQ(rt_epa_export4(&ext, &obj.ip, 1.0, nullptr), -1);
    EXPECT_EQ(log.text(), "");
    obj.ip.idb_type = ID_EPA;
}

// Matrices -------------------------------------------------------------------------------------

TEST(EpaMat, HomogeneousScaleHalvesLengthsAndKeepsAUnit) {
    // Element 15 is the homogeneous divisor, so a value of 2 halves lengths: V x goes from 1 to
    // 0.5, H y from 3 to 1.5, r_1 from 2 to 1 and r_2 from 1.25 to 0.625. A is a direction and
    // must come out with length 1. Input and output are the same internal, so the transform has to
    // work in place.
    Epa obj(ID_EPA);
    tilt(obj.rec());
    mat_t m;
    MAT_IDN(m);
    m[15] = 2.0;
    ASSERT_EQ(rt_epa_mat(&obj.ip, m, &obj.ip), 0);
    const rt_epa_internal *r = obj.rec();
    EXPECT_DOUBLE_EQ(r->V[X], 0.5);
    EXPECT_DOUBLE_EQ(r->H[Y], 1.5);
    EXPECT_DOUBLE_EQ(MAGNITUDE(r->A), 1.0);
    EXPECT_DOUBLE_EQ(r->r_1, 1.0);
    EXPECT_DOUBLE_EQ(r->r_2, 0.625);

    // The same matrix through the v5 reader.
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    // The object exported here is already halved, with r_1 = 1, and the reader applies the matrix
    // once more, which gives 0.5.
    ASSERT_EQ(rt_epa_export5(&ext, &obj.ip, 1.0, nullptr), 0);
    rt_db_internal back;
    RT_DB_INTERNAL_INIT(&back);
    ASSERT_EQ(rt_epa_import5(&back, &ext, m, nullptr), 0);
    EXPECT_DOUBLE_EQ(static_cast<rt_epa_internal *>(back.idb_ptr)->r_1, 0.5);
    rt_db_free_internal(&back);
    zu_free_external(&ext);
}

TEST(EpaMat, VanishingRadiusIsRefusedAndLeavesTheOutput) {
    Epa obj(ID_EPA);
    mat_t m;
    MAT_IDN(m);
    // Dividing by 1e80 leaves radii of 1e-80, which are treated as zero although they are still
    // representable doubles.
    m[15] = 1e80;
    {
        LogCapture log;
        EXPECT_EQ(rt_epa_mat(&obj.ip, m, &obj.ip), 1);
        EXPECT_EQ(log.text(), "rt_epa_mat: r1 or r2 are zero\n");
        EXPECT_EQ(obj.rec()->r_1, 1.0);
    }
    // A null first argument is answered with 0, unlike the refusal above, which returns 1.
    EXPECT_EQ(rt_epa_mat(nullptr, m, &obj.ip), 0);
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    // That this export succeeds shows the refused transform left a valid solid behind. The same
    // matrix is then refused on the way in, and since idb_ptr stays null there is no internal to
    // free.
    ASSERT_EQ(rt_epa_export5(&ext, &obj.ip, 1.0, nullptr), 0);
    rt_db_internal back;
    RT_DB_INTERNAL_INIT(&back);
    LogCapture log;
    EXPECT_EQ(rt_epa_import5(&back, &ext, m, nullptr), -1);
    EXPECT_EQ(log.text(), "rt_epa_import5: r1 or r2 are zero\n");
    EXPECT_EQ(back.idb_ptr, nullptr);
    zu_free_external(&ext);
}

TEST(EpaMat, GenericXformMovesTheSolid) {
    db_i *dbip = db_open_inmem();
    ASSERT_NE(dbip, nullptr);
    Epa obj(ID_EPA);
    mat_t m;
    MAT_IDN(m);
    MAT_DELTAS(m, 1.0, 2.0, 3.0);
    // A pure translation moves the point V but must not touch the vector H, whose z stays 1; a
    // transform that treated H as a point would give 4.
    ASSERT_EQ(rt_obj_xform(&obj.ip, m, &obj.ip, 0, dbip), 0);
    EXPECT_EQ(obj.rec()->V[X], 1.0);
    EXPECT_EQ(obj.rec()->V[Z], 3.0);
    EXPECT_EQ(obj.rec()->H[Z], 1.0);
    db_close(dbip);
}

// Text --------------------------------------------------------------------------------------------

TEST(EpaText, DescribeInLocalUnits) {
    Epa obj(ID_EPA);
    tilt(obj.rec());
    // The magnitude is 3 * sqrt(2) = 4.24264. In the verbose form A= and B= are the radii r_1 and
    // r_2, not the vector A: with a factor of 0.1 they print as 2 * 0.1 = 0.2 and 1.25 * 0.1 =
    // 0.125. At verbosity 0 they are left out.
    EXPECT_EQ(describe(&obj.ip, 0, 1.0),
              "Elliptical Paraboloid (EPA)\n\tV (1, -2, 3)\n\tH (3, 3, 0) mag=4.24264\n");
    EXPECT_EQ(describe(&obj.ip, 1, 0.1),
              "Elliptical Paraboloid (EPA)\n\tV (0.1, -0.2, 0.3)\n\tH (0.3, 0.3, 0) "
              "mag=0.424264\n\tA=0.2\n\tB=0.125\n");
    // Values within 2^-23 of a whole number print as that number.
    obj.rec()->r_1 = 3.0 + 1e-9;
    EXPECT_NE(describe(&obj.ip, 1, 1.0).find("\tA=3\n"), std::string::npos);
}

TEST(EpaText, AttributesThroughTheParseTable) {
    Epa obj(ID_EPA);
    zu_vls out;
    zu_vls_init(&out);
    // Four arguments make two name and value pairs; a vector is passed as one string with its
    // three numbers separated by spaces.
    const char *argv[] = {"r_1", "4", "H", "0 0 2"};
    EXPECT_EQ(rt_obj_adjust(&out, &obj.ip, 4, argv), 0);
    EXPECT_EQ(obj.rec()->r_1, 4.0);
    EXPECT_EQ(obj.rec()->H[Z], 2.0);
    zu_vls_trunc(&out, 0);
    // A null attribute name asks for the whole description, which has to begin with the type name
    // followed by V; rfind with position 0 is a prefix test. Asking for c, which a paraboloid does
    // not have, returns 1.
    EXPECT_EQ(rt_obj_get(&out, &obj.ip, nullptr), 0);
    const std::string all = zu_vls_cstr(&out);
    EXPECT_EQ(all.rfind("epa V", 0), 0u) << all;
    for (const char *key : {" H ", " A ", " r_1 ", " r_2 "})
        EXPECT_NE(all.find(key), std::string::npos) << key;
    zu_vls_trunc(&out, 0);
    EXPECT_EQ(rt_obj_get(&out, &obj.ip, "c"), 1);
    zu_vls_free(&out);
    alignas(8) char params[64] = {0};
    EXPECT_EQ(rt_obj_params(reinterpret_cast<rt_parameter_set *>(params), &obj.ip), 0);
}

// Measures and editing aids --------------------------------------------------------------------

TEST(EpaMeasures, DefaultSolidVolumeCentroidArea) {
    Epa obj(ID_EPA);
    const rt_epa_internal *r = obj.rec();
    EXPECT_EQ(r->r_1, 1.0);
    EXPECT_EQ(r->A[Y], 1.0);
    fastf_t vol = 0, area = 0;
    point_t cent;
    OBJ[ID_EPA].ft_volume(&vol, &obj.ip);
    OBJ[ID_EPA].ft_centroid(&cent, &obj.ip);
    // The volume is half that of the enclosing cylinder: pi * r_1 * r_2 * h / 2 with all three
    // equal to 1. The centroid lies a third of the height above the plate.
    EXPECT_DOUBLE_EQ(vol, M_PI / 2.0);
    EXPECT_DOUBLE_EQ(cent[X], 0.0);
    EXPECT_DOUBLE_EQ(cent[Z], 1.0 / 3.0);

    // A paraboloid of revolution, radius r and height h: pi r / (6 h^2) ((r^2 + 4h^2)^1.5 - r^3)
    // on the side, pi r^2 for the plate.
    obj.rec()->r_1 = obj.rec()->r_2 = 2.0;
    VSET(obj.rec()->H, 0, 0, 3);
    OBJ[ID_EPA].ft_surf_area(&area, &obj.ip);
    // With r = 2 and h = 3 the factor is 2 pi / 54 and the root term is 40^1.5 = 252.98, so the
    // side is about 28.50 and the plate adds 12.57. The closed form holds only for equal radii,
    // which is why both are set to 2.
    const double side = M_PI * 2.0 / 54.0 * (pow(4.0 + 36.0, 1.5) - 8.0);
    EXPECT_NEAR(area, side + 4.0 * M_PI, 1e-10);
}

TEST(EpaMeasures, BoundingBoxOfPlateAndApexCorners) {
    Epa obj(ID_EPA);
    point_t lo, hi;
    ASSERT_EQ(OBJ[ID_EPA].ft_bbox(&obj.ip, &lo, &hi, nullptr), 0);
    EXPECT_DOUBLE_EQ(lo[X], -1.0);
    EXPECT_DOUBLE_EQ(lo[Y], -1.0);
    EXPECT_DOUBLE_EQ(lo[Z], 0.0);
    EXPECT_DOUBLE_EQ(hi[X], 1.0);
    EXPECT_DOUBLE_EQ(hi[Z], 1.0);

    tilt(obj.rec());
    ASSERT_EQ(OBJ[ID_EPA].ft_bbox(&obj.ip, &lo, &hi, nullptr), 0);
    // A runs along z, so the second axis lies in the xy plane at 45 degrees and its 1.25
    // contributes 1.25 / sqrt(2) to x and to y. The upper x is 4 + b, not 4, because the plate's
    // corners are also carried to the apex at (4, 1, 3): the box encloses the solid but is not the
    // tightest one. In z the limits are 3 - 2 and 3 + 2.
    const double b = 1.25 / sqrt(2.0);
    EXPECT_NEAR(lo[X], 1.0 - b, 1e-12);
    EXPECT_NEAR(hi[X], 4.0 + b, 1e-12);
    EXPECT_NEAR(lo[Y], -2.0 - b, 1e-12);
    EXPECT_NEAR(lo[Z], 1.0, 1e-12);
    EXPECT_NEAR(hi[Z], 5.0, 1e-12);
}

TEST(EpaMeasures, LabelsAndKeyPoint) {
    Epa obj(ID_EPA);
    mat_t m;
    MAT_IDN(m);
    MAT_DELTAS(m, 10.0, 0.0, 0.0);
    rt_point_labels labels[4];
    // With room for three labels nothing is reported, not a partial set. The matrix shifts x by
    // 10, so V lands at 10 and B, which lies on the +x side (A cross H) at distance r_2 = 1, at
    // 11.
    EXPECT_EQ(rt_epa_labels(labels, 3, m, &obj.ip, nullptr), 0);
    ASSERT_EQ(rt_epa_labels(labels, 4, m, &obj.ip, nullptr), 4);
    const struct {
        const char *str;
        double x, y, z;
    } want[] = {{"V", 10, 0, 0}, {"H", 10, 0, 1}, {"A", 10, 1, 0}, {"B", 11, 0, 0}};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(want[i].str);
        EXPECT_STREQ(labels[i].str, want[i].str);
        EXPECT_DOUBLE_EQ(labels[i].pt[X], want[i].x);
        EXPECT_DOUBLE_EQ(labels[i].pt[Y], want[i].y);
        EXPECT_DOUBLE_EQ(labels[i].pt[Z], want[i].z);
    }

    point_t pt;
    // A null name falls back to V, and a null matrix returns the point untransformed, hence x = 0
    // in the second call. An unknown name or a missing output point gives a null string.
    EXPECT_STREQ(rt_epa_keypoint(&pt, nullptr, m, &obj.ip, nullptr), "V");
    EXPECT_DOUBLE_EQ(pt[X], 10.0);
    EXPECT_STREQ(rt_epa_keypoint(&pt, "V", nullptr, &obj.ip, nullptr), "V");
    EXPECT_DOUBLE_EQ(pt[X], 0.0);
    EXPECT_EQ(rt_epa_keypoint(&pt, "H", m, &obj.ip, nullptr), nullptr);
    EXPECT_EQ(rt_epa_keypoint(nullptr, "V", m, &obj.ip, nullptr), nullptr);
}

TEST(EpaMeasures, PerturbGrowsAlongHAndInTheRadii) {
    Epa obj(ID_EPA);
    rt_db_internal *out = nullptr;
    // A factor of zero counts as success but creates nothing, so a caller must check the pointer
    // as well as the return value.
    EXPECT_EQ(rt_epa_perturb(&out, &obj.ip, 0, 0.0), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(rt_epa_perturb(&out, nullptr, 0, 0.5), 1);

    for (int planar : {0, 1}) {
        SCOPED_TRACE(planar);
        ASSERT_EQ(rt_epa_perturb(&out, &obj.ip, planar, 0.5), 0);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->idb_type, ID_EPA);
        auto *r = static_cast<rt_epa_internal *>(out->idb_ptr);
        // The solid grows by 0.5 at both ends: V drops from 0 to -0.5 and H goes from 1 to 1 + 2 *
        // 0.5 = 2, which puts the apex at 1.5. The radii grow by the same 0.5 unless the planar
        // flag is set.
        EXPECT_DOUBLE_EQ(r->V[Z], -0.5);
        EXPECT_DOUBLE_EQ(r->H[Z], 2.0);
        EXPECT_DOUBLE_EQ(r->r_1, planar ? 1.0 : 1.5);
        EXPECT_DOUBLE_EQ(r->r_2, planar ? 1.0 : 1.5);
        // The new internal is itself on the heap, so its contents are freed first and then the
        // structure. Clearing out lets the null check of the next round prove that a new one was
        // made.
        rt_db_free_internal(out);
        zu_free(out, "rt_db_internal");
        out = nullptr;
    }
    EXPECT_EQ(obj.rec()->H[Z], 1.0);  // the source is untouched
}

TEST(EpaMakeDeathTest, ForeignRowIsFatal) {
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    // The statement runs in a child process, which must end with exit code 12. The expected text
    // is a regular expression, so its dots also match the brackets in the message.
    EXPECT_EXIT(rt_epa_make(&OBJ[ID_EHY], &ip, 0.0), testing::ExitedWithCode(12),
                "OBJ.intern->idb_type. == ftp");
}

// Preparation and rays -------------------------------------------------------------------------

// The default solid: body x^2 + y^2 = 1 - z for 0 <= z <= 1, plate the unit disc at z = 0.
class EpaShot : public testing::Test {
  protected:
    // A fatal failure here makes gtest skip the test body, so no ray is shot at a solid that was
    // not prepared.
    void SetUp() override { ASSERT_EQ(p.prep(), 0); }
    std::vector<ShotSeg> shoot(double px, double py, double pz, double dx, double dy, double dz,
                               int *ret = nullptr) {
        const point_t pt = {px, py, pz};
        const vect_t dir = {dx, dy, dz};
        return p.rig.shoot(p.st(), pt, dir, ret);
    }
    PreparedEpa p{ID_EPA};
};

TEST_F(EpaShot, PreparationSetsBoundsAndRow) {
    const soltab *st = p.st();
    EXPECT_EQ(st->st_id, ID_EPA);
    EXPECT_EQ(st->st_meth, &OBJ[ID_EPA]);
    // The centre is halfway from the plate to the apex. The rim is the farthest part of the solid
    // from it, at sqrt(1 + 0.25) = 1.118, so a radius of 1.5 encloses the solid with room to
    // spare.
    EXPECT_DOUBLE_EQ(st->st_center[Z], 0.5);
    EXPECT_DOUBLE_EQ(st->st_aradius, 1.5);
    EXPECT_DOUBLE_EQ(st->st_bradius, 1.5);
    EXPECT_DOUBLE_EQ(st->st_min[X], -1.0);
    EXPECT_DOUBLE_EQ(st->st_max[Z], 1.0);
    EXPECT_EQ(OBJ[ID_EPA].ft_use_rpp, 0);
}

TEST_F(EpaShot, RaysThroughBodyAndPlate) {
    struct Case {
        const char *name;
        double px, py, pz, dx, dy, dz;
        double in, out;
        // Surface 1 is the curved body and 2 the plate. For the ray inside the rim at x = 0.6 the
        // body is at z = 1 - 0.36 = 0.64, which from z = -1 is a distance of 1.64.
        int in_surf, out_surf;
    };
    const double side = sqrt(0.25);  // |x| on the body at z = 0.75
    const Case cases[] = {
        {"axis upward: plate then apex", 0, 0, -1, 0, 0, 1, 1, 2, 2, 1},
        {"axis downward: apex then plate", 0, 0, 3, 0, 0, -1, 2, 3, 1, 2},
        {"parallel to the axis inside the rim", 0.6, 0, -1, 0, 0, 1, 1, 1.64, 2, 1},
        {"parallel to the plate cuts the body twice", -5, 0, 0.75, 1, 0, 0, 5 - side, 5 + side, 1,
         1},
        {"oblique through plate and body", 0, 0, -1, 0.6, 0, 0.8, 1.25, 0, 2, 1},
        {"from inside", 0, 0, 0.5, 0, 0, 1, -0.5, 0.5, 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int ret = -1;
        auto segs = shoot(c.px, c.py, c.pz, c.dx, c.dy, c.dz, &ret);
        EXPECT_EQ(ret, 2);
        ASSERT_EQ(segs.size(), 1u);
        EXPECT_NEAR(segs[0].in, c.in, 1e-12);
        // An out of 0 means the distance is not compared, only the surface, as for the oblique
        // ray. That ray enters at 1 / 0.8 = 1.25, where x = 0.75 is still inside the disc. For a
        // ray starting inside, the entry behind the start is kept as a negative distance.
        if (c.out != 0) {
            EXPECT_NEAR(segs[0].out, c.out, 1e-12);
        }
        EXPECT_EQ(segs[0].in_surf, c.in_surf);
        EXPECT_EQ(segs[0].out_surf, c.out_surf);
    }
}

TEST_F(EpaShot, MissesAndGrazes) {
    struct Case {
        const char *name;
        double px, py, pz, dx, dy, dz;
    };
    // At z = 0.75 the body is a circle of radius 0.5, so the ray at x = 0.5 touches it at a single
    // point and counts as a miss. At x = 0.49 the half chord is sqrt(0.25 - 0.2401), about 0.1,
    // and a segment appears.
    const Case cases[] = {
        {"parallel to the axis outside the rim", 2, 0, -1, 0, 0, 1},
        {"parallel to the plate beyond it", -5, 0, -0.5, 1, 0, 0},
        {"tangent to the body", 0.5, -5, 0.75, 0, 1, 0},
        {"passes beside", 3, 3, -1, 0, 0, 1},
        {"parallel to the plate above the apex", -5, 0, 1.5, 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int ret = -1;
        EXPECT_TRUE(shoot(c.px, c.py, c.pz, c.dx, c.dy, c.dz, &ret).empty());
        EXPECT_EQ(ret, 0);
    }
    // Just inside the tangent line the ray cuts the body.
    EXPECT_EQ(shoot(0.49, -5, 0.75, 0, 1, 0).size(), 1u);
}

TEST_F(EpaShot, NormalsAndCurvature) {
    hit in, out;
    const point_t pt = {-5, 0, 0.75};
    const vect_t dir = {1, 0, 0};
    ASSERT_EQ(p.shoot_hits(pt, dir, &in, &out), 2);
    // The outward gradient of x^2 + y^2 + z is (2x, 2y, 1), which at x = -0.5 and x = 0.5 gives
    // (-1, 0, 1) and (1, 0, 1) before scaling to unit length.
    const vect_t nin = {-M_SQRT1_2, 0, M_SQRT1_2}, nout = {M_SQRT1_2, 0, M_SQRT1_2};
    expect_unit_near(in.hit_normal, nin, 1e-12);
    expect_unit_near(out.hit_normal, nout, 1e-12);
    EXPECT_NEAR(in.hit_point[X], -0.5, 1e-12);

    // On a paraboloid of revolution z = 1 - R^2 the curvatures at R are 2 / (1 + 4R^2)^1.5
    // along the meridian and 2 / (1 + 4R^2)^0.5 around the axis.
    curvature cv;
    OBJ[ID_EPA].ft_curve(&cv, &in, p.st());
    // Here R = 0.5, so 4R^2 = 1 and the curvatures are about 0.707 and 1.414. The comparison uses
    // absolute values and sorts them, so neither the sign nor the order of c1 and c2 is fixed by
    // this test.
    const double k1 = 2.0 / pow(2.0, 1.5), k2 = 2.0 / sqrt(2.0);
    EXPECT_NEAR(fmin(fabs(cv.c1), fabs(cv.c2)), k1, 1e-9);
    EXPECT_NEAR(fmax(fabs(cv.c1), fabs(cv.c2)), k2, 1e-9);
    EXPECT_NEAR(VDOT(cv.pdir, in.hit_normal), 0.0, 1e-12);
    EXPECT_NEAR(MAGNITUDE(cv.pdir), 1.0, 1e-12);

    // Axis: the plate faces -z and is flat; the apex faces +z with curvature 2 both ways.
    const point_t below = {0, 0, -1};
    const vect_t up = {0, 0, 1};
    ASSERT_EQ(p.shoot_hits(below, up, &in, &out), 2);
    const vect_t down = {0, 0, -1};
    // The plate normal must be exact, with no tolerance, while the apex normal is computed and may
    // be off by rounding.
    expect_unit_near(in.hit_normal, down, 0);
    expect_unit_near(out.hit_normal, up, 1e-15);
    OBJ[ID_EPA].ft_curve(&cv, &in, p.st());
    EXPECT_EQ(cv.c1, 0.0);
    EXPECT_EQ(cv.c2, 0.0);
    EXPECT_NEAR(VDOT(cv.pdir, down), 0.0, 1e-12);
    OBJ[ID_EPA].ft_curve(&cv, &out, p.st());
    EXPECT_NEAR(fabs(cv.c1), 2.0, 1e-12);
    EXPECT_NEAR(fabs(cv.c2), 2.0, 1e-12);

    // A bad surface number is logged; the point is still filled.
    hit bad = in;
    // The number 7 is neither surface. Filling the normal with 9 beforehand makes it visible
    // whether ft_norm wrote to it.
    bad.hit_surfno = 7;
    VSETALL(bad.hit_normal, 9.0);
    LogCapture log;
    OBJ[ID_EPA].ft_norm(&bad, p.st(), &p.rig.ap.a_ray);
    EXPECT_EQ(log.text(), "rt_epa_norm: surfno=7 bad\n");
    EXPECT_EQ(bad.hit_normal[X], 9.0);
}

TEST_F(EpaShot, TextureCoordinates) {
    struct Case {
        const char *name;
        double px, py, pz, dx, dy, dz;
        bool entry;  // which hit of the segment
        double u, v;
    };
    const Case cases[] = {
        {"apex", 0, 0, -1, 0, 0, 1, false, 0.0, 1.0},
        {"plate centre", 0, 0, -1, 0, 0, 1, true, 0.0, 1.0},
        {"plate near the rim, y = 0", 0.999999, 0, -1, 0, 0, 1, true, 0.5, 1e-6},
        {"body at the rim height", 0, 0.999999, -1, 0, 0, 1, false, 0.25, 0.0},
        {"body on the -y side", 0, -0.5, -1, 0, 0, 1, false, 0.75, 0.75},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        hit in, out;
        const point_t pt = {c.px, c.py, c.pz};
        const vect_t dir = {c.dx, c.dy, c.dz};
        ASSERT_EQ(p.shoot_hits(pt, dir, &in, &out), 2);
        uv_coords uv;
        OBJ[ID_EPA].ft_uv(&p.rig.ap, p.st(), c.entry ? &in : &out, &uv);
        // On the body v is the fraction of the height, 0.75 at z = 0.75; on the plate it is one
        // minus the relative radius, so 0.999999 gives 1e-6. On the axis, where no angle exists, u
        // is 0. The tolerance of 1e-5 absorbs the rays being kept just inside the rim.
        EXPECT_NEAR(uv.uv_u, c.u, 1e-5);
        EXPECT_NEAR(uv.uv_v, c.v, 1e-5);
        EXPECT_EQ(uv.uv_du, 0.0);
        EXPECT_EQ(uv.uv_dv, 0.0);
    }
}

// A tilted elliptical solid: every hit lies on its surface with the outward normal there.
TEST(EpaShotTilted, HitsLieOnTheSurfaceWithOutwardNormals) {
    PreparedEpa p(ID_EPA);
    // The record has to be changed before prep, which derives the traced values from it.
    tilt(p.obj.rec());
    ASSERT_EQ(p.prep(), 0);
    const PlateFrame f(p.obj.rec());
    int hits = 0;
    for (int i = 0; i < 200; i++) {
        // Rays from points around the solid aimed at points inside its box.
        const double a = 0.37 * i, b = 0.61 * i;
        // Starting points lie on a sphere of radius 8 around (2.5, -0.5, 3), the midpoint of V and
        // the apex, well outside the solid. The unrelated angle steps spread the rays over
        // directions without a random generator, so a failure repeats.
        point_t from = {2.5 + 8 * cos(a) * sin(b), -0.5 + 8 * sin(a) * sin(b), 3 + 8 * cos(b)};
        point_t to = {2.5 + 1.5 * sin(1.3 * i), -0.5 + 1.5 * cos(0.7 * i), 3 + sin(0.9 * i)};
        vect_t dir;
        VSUB2(dir, to, from);
        hit in, out;
        // Some rays miss and are skipped; the count checked after the loop keeps the test from
        // passing with hardly any hits.
        if (p.shoot_hits(from, dir, &in, &out) != 2) continue;
        hits++;
        EXPECT_LT(in.hit_dist, out.hit_dist);
        for (hit *h : {&in, &out}) {
            vect_t grad, want;
            double a_, b_, t_;
            // The local coordinates are measured along the two plate axes and along H from the
            // plate. A body hit must make the implicit function zero and its gradient gives the
            // wanted normal. A plate hit must have t_ = 0, lie within the ellipse of r1 and r2,
            // and face against H.
            f.local(h->hit_point, &a_, &b_, &t_);
            if (h->hit_surfno == 1) {
                EXPECT_NEAR(paraboloid_f(f, h->hit_point, grad), 0.0, 1e-9);
                VMOVE(want, grad);
                VUNITIZE(want);
            } else {
                ASSERT_EQ(h->hit_surfno, 2);
                EXPECT_NEAR(t_, 0.0, 1e-9);
                EXPECT_LE((a_ / f.r1) * (a_ / f.r1) + (b_ / f.r2) * (b_ / f.r2), 1.0 + 1e-9);
                VREVERSE(want, f.hu);
            }
            EXPECT_GE(t_, -1e-9);
            expect_unit_near(h->hit_normal, want, 1e-9);
        }
    }
    EXPECT_GT(hits, 50);
}

TEST(EpaPrep, InvalidShapesAreDropped) {
    struct Case {
        const char *name;
        void (*spoil)(rt_epa_internal *);
    };
    const Case cases[] = {
        {"zero r_1", [](rt_epa_internal *r) { r->r_1 = 0; }},
        {"negative r_2", [](rt_epa_internal *r) { r->r_2 = -1; }},
        {"A not unit", [](rt_epa_internal *r) { VSET(r->A, 0, 1.1, 0); }},
        {"tiny H", [](rt_epa_internal *r) { VSET(r->H, 0, 0, 1e-9); }},
        {"A along H", [](rt_epa_internal *r) { VSET(r->A, 0, 0.6, 0.8); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PreparedEpa p(ID_EPA);
        c.spoil(p.obj.rec());
        LogCapture log;
        // A return of 1 drops the solid silently: no message is logged and st_specific stays null,
        // so nothing may use the prepared data afterwards.
        EXPECT_EQ(p.prep(), 1);
        EXPECT_EQ(p.st()->st_specific, nullptr);
        EXPECT_EQ(log.text(), "");
    }
    // A longer r_2 traces: only the writers refuse it.
    PreparedEpa p(ID_EPA);
    // Here r_2 = 3 exceeds r_1 = 1, a shape that can be traced but not saved.
    p.obj.rec()->r_2 = 3;
    EXPECT_EQ(p.prep(), 0);
}

TEST(EpaPrint, WritesThePreparedValues) {
    PreparedEpa p(ID_EPA);
    ASSERT_EQ(p.prep(), 0);
    LogCapture log;
    // The printer uses two channels: the vectors go to stderr and the matrices to the log, so both
    // are captured. Fetching the stderr text also ends that capture.
    testing::internal::CaptureStderr();
    OBJ[ID_EPA].ft_print(p.st());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("V (0.000000, 0.000000, 0.000000)\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Bunit (1.000000, 0.000000, 0.000000)\n"), std::string::npos) << err;
    EXPECT_NE(log.text().find("S o R"), std::string::npos);
    EXPECT_NE(log.text().find("invR o S"), std::string::npos);
}

}  // namespace
