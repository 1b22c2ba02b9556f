// Elliptical hyperboloid: storage in both formats, matrices, description, measures, editing
// aids, preparation and ray queries.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/ehy.h>
#include <tracer/prim/epa.h>
#include <tracer/raytrace.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "plate_quadric_fixture.h"

namespace {

using Ehy = MadeObject<rt_ehy_internal>;
using PreparedEhy = PreparedQuadric<rt_ehy_internal>;

// A tilted, elliptical hyperboloid off the origin: H along (1, 1, 0), A along z.
void tilt(rt_ehy_internal *r) {
    // The values satisfy what the writers demand: A has unit length and is perpendicular to H, and
    // r_2 is not longer than r_1. Keep that when changing them, or the storage test fails at its
    // first export. The length of H is 3 sqrt(2), so code that takes H for a unit vector is
    // noticed.
    VSET(r->V, 1.0, -2.0, 3.0);
    VSET(r->H, 3.0, 3.0, 0.0);
    VSET(r->A, 0.0, 0.0, 1.0);
    r->r_1 = 2.0;
    r->r_2 = 1.25;
    r->c = 0.75;
}

// An eps of 0 asks for equal values, as the v5 doubles must give. The v4 format stores floats and
// needs a small tolerance.
void expect_same_shape(const rt_ehy_internal *a, const rt_ehy_internal *b, double eps) {
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(a->V[i], b->V[i], eps);
        EXPECT_NEAR(a->H[i], b->H[i], eps);
        EXPECT_NEAR(a->A[i], b->A[i], eps);
    }
    EXPECT_NEAR(a->r_1, b->r_1, eps);
    EXPECT_NEAR(a->r_2, b->r_2, eps);
    EXPECT_NEAR(a->c, b->c, eps);
}

fastf_t measure(void (*slot)(fastf_t *, const rt_db_internal *), const rt_db_internal *ip) {
    // A routine that writes nothing leaves -1, which no area or volume can be.
    fastf_t v = -1.0;
    slot(&v, ip);
    return v;
}

// Storage ----------------------------------------------------------------------------------------

TEST(EhyStorage, RoundTripsInBothFormats) {
    Ehy src(ID_EHY);
    tilt(src.rec());
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    // The factor of 2 shows which values are lengths. V, H, both radii and c must grow with it; A
    // is a direction and has to keep its unit length.
    ASSERT_EQ(rt_ehy_export5(&ext, &src.ip, 2.0, nullptr), 0);
    // Twelve 8-byte doubles: V at 0 to 2, H at 3 to 5, A at 6 to 8, the two radii at 9 and 10, and
    // c last. They are stored in network byte order, hence the conversion before they are
    // compared.
    ASSERT_EQ(ext.ext_nbytes, 96u);
    double vals[12];
    zu_cv_ntohd(vals, ext.ext_buf, 12);
    EXPECT_EQ(vals[3], 6.0);   // H scaled
    EXPECT_EQ(vals[8], 1.0);   // A as it is
    EXPECT_EQ(vals[11], 1.5);  // c scaled
    // Released here because the next export puts a new buffer into the same ext.
    zu_free_external(&ext);

    ASSERT_EQ(rt_ehy_export5(&ext, &src.ip, 1.0, nullptr), 0);
    rt_db_internal back;
    RT_DB_INTERNAL_INIT(&back);
    ASSERT_EQ(rt_ehy_import5(&back, &ext, nullptr, nullptr), 0);
    EXPECT_EQ(back.idb_type, ID_EHY);
    expect_same_shape(static_cast<rt_ehy_internal *>(back.idb_ptr), src.rec(), 0.0);
    zu_external again = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    ASSERT_EQ(rt_ehy_export5(&again, &back, 1.0, nullptr), 0);
    // Writing the imported record again must give the same bytes, so repeated reading and writing
    // cannot make the shape drift.
    EXPECT_EQ(memcmp(again.ext_buf, ext.ext_buf, 96), 0);
    zu_free_external(&again);
    zu_free_external(&ext);
    rt_db_free_internal(&back);

    ASSERT_EQ(rt_ehy_export4(&ext, &src.ip, 1.0, nullptr), 0);
    // The v4 record holds twelve 4-byte floats in bytes 20 to 67, with the radii at 56 and 60 and
    // c at 64. The first two bytes say that it is a solid and which kind.
    ASSERT_EQ(ext.ext_nbytes, 128u);
    EXPECT_EQ(ext.ext_buf[0], 'S');
    EXPECT_EQ(ext.ext_buf[1], 29);
    float c;
    memcpy(&c, ext.ext_buf + 64, 4);
    EXPECT_EQ(c, 0.75f);
    // The rest of the record behind c has to be zero, so that no leftover memory contents reach
    // the database.
    for (size_t i = 68; i < 128; i++) EXPECT_EQ(ext.ext_buf[i], 0) << i;
    // The type must be found from the record's own bytes, since nothing else tells a v4 reader
    // which importer to call.
    EXPECT_EQ(rt_id_solid(&ext), ID_EHY);
    RT_DB_INTERNAL_INIT(&back);
    ASSERT_EQ(rt_ehy_import4(&back, &ext, nullptr, nullptr), 0);
    expect_same_shape(static_cast<rt_ehy_internal *>(back.idb_ptr), src.rec(), 1e-6);
    rt_db_free_internal(&back);

    // The other byte order.
    db_i *dbip = db_open_inmem();
    ASSERT_NE(dbip, nullptr);
    // A negative version marks a v4 database whose numbers are in the opposite byte order. The
    // import above had no database and read the floats as they were.
    dbip->i->dbi_version = -4;
    // Reverses the four bytes of each float from offset 20 up to 68. The leading type bytes are
    // single bytes and stay as they are.
    for (size_t off = 20; off < 68; off += 4) {
        std::swap(ext.ext_buf[off], ext.ext_buf[off + 3]);
        std::swap(ext.ext_buf[off + 1], ext.ext_buf[off + 2]);
    }
    RT_DB_INTERNAL_INIT(&back);
    ASSERT_EQ(rt_ehy_import4(&back, &ext, nullptr, dbip), 0);
    expect_same_shape(static_cast<rt_ehy_internal *>(back.idb_ptr), src.rec(), 1e-6);
    rt_db_free_internal(&back);
    db_close(dbip);
    zu_free_external(&ext);
}

TEST(EhyStorage, ImportRefusesBadInput) {
    uint8_t rec[128] = {0};
    // Not the letter of a solid record, so the import must stop before it reads any number.
    rec[0] = 'x';
    zu_external ext = {ZU_EXTERNAL_MAGIC, sizeof(rec), rec};
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    {
        LogCapture log;
        EXPECT_EQ(rt_ehy_import4(&ip, &ext, nullptr, nullptr), -1);
        EXPECT_EQ(log.text(), "rt_ehy_import4: defective record\n");
    }
    // Radii set, c zero.
    rec[0] = 'S';
    // Both radii become 1 while c stays zero, so c alone is the reason for the refusal.
    const float one = 1.0f;
    memcpy(rec + 56, &one, 4);
    memcpy(rec + 60, &one, 4);
    {
        LogCapture log;
        EXPECT_EQ(rt_ehy_import4(&ip, &ext, nullptr, nullptr), -1);
        EXPECT_EQ(log.text(), "rt_ehy_import4: r1, r2, or c are zero\n");
        EXPECT_EQ(ip.idb_ptr, nullptr);
    }
    // c occupies bytes 64 to 67, so a record needs 68 bytes. With 67 the importer has to refuse
    // instead of reading past the end.
    ext.ext_nbytes = 67;  // c cut off
    {
        LogCapture log;
        EXPECT_EQ(rt_ehy_import4(&ip, &ext, nullptr, nullptr), -1);
        EXPECT_EQ(ip.idb_ptr, nullptr);
    }

    uint8_t body[96] = {0};
    RT_DB_INTERNAL_INIT(&ip);
    {
        // 88 bytes hold eleven doubles, one too few. The type stays at its initial -1, so the
        // length has to be checked before the internal is changed.
        zu_external b5 = {ZU_EXTERNAL_MAGIC, 88, body};
        LogCapture log;
        EXPECT_EQ(rt_ehy_import5(&ip, &b5, nullptr, nullptr), -1);
        EXPECT_EQ(ip.idb_type, -1);
    }
    // Now the length is right but all values are zero, which gets past the length check and fails
    // on the radii. The record must not stay attached.
    zu_external b5 = {ZU_EXTERNAL_MAGIC, 96, body};
    LogCapture log;
    EXPECT_EQ(rt_ehy_import5(&ip, &b5, nullptr, nullptr), -1);
    EXPECT_EQ(log.text(), "rt_ehy_import5: r1, r2, or c are zero\n");
    EXPECT_EQ(ip.idb_ptr, nullptr);
}

TEST(EhyStorage, WritersRefuseInvalidShapesInBothFormats) {
    // Each row starts from the default solid and spoils one property, so that the expected check
    // is the one that fires. The lambdas capture nothing and therefore convert to plain function
    // pointers.
    struct Case {
        const char *name;
        void (*spoil)(rt_ehy_internal *);
        const char *message;
    };
    const Case cases[] = {
        {"A not unit", [](rt_ehy_internal *r) { VSET(r->A, 0, 0.5, 0); },
         "rt_ehy_export4: Au not a unit vector!\n"},
        {"zero c", [](rt_ehy_internal *r) { r->c = 0; },
         "rt_ehy_export4: not all dimensions positive!\n"},
        {"zero r_1", [](rt_ehy_internal *r) { r->r_1 = 0; },
         "rt_ehy_export4: not all dimensions positive!\n"},
        // |A . H| = 0.002 although A is within 2e-6 of perpendicular to H.
        {"long H nearly perpendicular",
         [](rt_ehy_internal *r) {
             // The y component brings A back to unit length, (1 - 4e-12) + (2e-6)^2 = 1. The unit
             // check therefore passes and the perpendicularity check is reached.
             VSET(r->H, 0, 0, 1000);
             VSET(r->A, 0, sqrt(1 - 4e-12), 2e-6);
         },
         "rt_ehy_export4: Au and H are not perpendicular!\n"},
        {"r_2 > r_1", [](rt_ehy_internal *r) { r->r_2 = 1.5; },
         "rt_ehy_export4: semi-minor axis cannot be longer than semi-major axis!\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Ehy obj(ID_EHY);
        c.spoil(obj.rec());
        // Both writers have to refuse the same shapes with the same text, so the v5 writer also
        // reports under the name rt_ehy_export4. Changing the prefix in one of them breaks this
        // loop.
        for (auto writer : {rt_ehy_export4, rt_ehy_export5}) {
            zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
            LogCapture log;
            EXPECT_EQ(writer(&ext, &obj.ip, 1.0, nullptr), -1);
            EXPECT_EQ(log.text(), c.message);
            zu_free_external(&ext);
        }
    }
}

// The preparation measures perpendicularity against unit H: the same shape traces.
TEST(EhyPrep, AcceptsWhatTheWritersCallNotPerpendicular) {
    PreparedEhy p(ID_EHY);
    VSET(p.obj.rec()->H, 0, 0, 1000);
    VSET(p.obj.rec()->A, 0, sqrt(1 - 4e-12), 2e-6);
    // Divided by the length of H, the product of A and H drops from 0.002 to 2e-6, which is within
    // the tolerance of the preparation.
    EXPECT_EQ(p.prep(), 0);
}

TEST(EhyPrep, InvalidShapesAreDroppedWithMinusTwo) {
    // The default solid with one property spoiled. In the last row A is still a unit vector, 0.36
    // + 0.64 = 1, but its product with unit H is 0.8, so perpendicularity is what fails. Radii in
    // the wrong order are not listed, as only the writers object to them.
    struct Case {
        const char *name;
        void (*spoil)(rt_ehy_internal *);
    };
    const Case cases[] = {
        {"zero c", [](rt_ehy_internal *r) { r->c = 0; }},
        {"zero r_2", [](rt_ehy_internal *r) { r->r_2 = 0; }},
        {"A not unit", [](rt_ehy_internal *r) { VSET(r->A, 0, 1.1, 0); }},
        {"zero H", [](rt_ehy_internal *r) { VSETALL(r->H, 0); }},
        {"A along H", [](rt_ehy_internal *r) { VSET(r->A, 0, 0.6, 0.8); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PreparedEhy p(ID_EHY);
        c.spoil(p.obj.rec());
        LogCapture log;
        EXPECT_EQ(p.prep(), -2);
        // A dropped solid must not keep prepared data, and nothing is logged: the return value is
        // the only sign.
        EXPECT_EQ(p.st()->st_specific, nullptr);
        EXPECT_EQ(log.text(), "");
    }
}

// Matrices and text ------------------------------------------------------------------------------

TEST(EhyMat, HomogeneousScaleHalvesLengthsAndC) {
    Ehy obj(ID_EHY);
    tilt(obj.rec());
    mat_t m;
    MAT_IDN(m);
    // Element 15 divides all lengths, so 2 halves them: V's z goes from 3 to 1.5, r_2 from 1.25 to
    // 0.625 and c from 0.75 to 0.375. A is a direction and must be brought back to unit length.
    m[15] = 2.0;
    ASSERT_EQ(rt_ehy_mat(&obj.ip, m, &obj.ip), 0);
    EXPECT_DOUBLE_EQ(obj.rec()->V[Z], 1.5);
    EXPECT_DOUBLE_EQ(obj.rec()->H[X], 1.5);
    EXPECT_DOUBLE_EQ(MAGNITUDE(obj.rec()->A), 1.0);
    EXPECT_DOUBLE_EQ(obj.rec()->r_2, 0.625);
    EXPECT_DOUBLE_EQ(obj.rec()->c, 0.375);

    // Dividing by 1e80 leaves lengths that count as zero. Input and output are the same object
    // here, so the check has to come before anything is stored; c still being 0.375 shows that it
    // does.
    m[15] = 1e80;
    LogCapture log;
    EXPECT_EQ(rt_ehy_mat(&obj.ip, m, &obj.ip), 1);
    EXPECT_EQ(log.text(), "rt_ehy_mat: r1, r2, or c are zero\n");
    EXPECT_DOUBLE_EQ(obj.rec()->c, 0.375);
}

TEST(EhyText, Describe) {
    Ehy obj(ID_EHY);
    zu_vls str;
    zu_vls_init(&str);
    // The detailed form adds the lines for both radii and c. In it, A and B are the lengths of the
    // semi-axes, not direction vectors.
    ASSERT_EQ(rt_obj_describe(&str, &obj.ip, 1, 1.0), 0);
    EXPECT_STREQ(zu_vls_cstr(&str),
                 "Elliptical Hyperboloid (EHY)\n\tV (0, 0, 0)\n\tH (0, 0, 1) mag=1\n\tA=1\n\tB=1\n"
                 "\tc=1\n");
    zu_vls_trunc(&str, 0);
    // The factor converts lengths for display only, and the short form ends after H.
    ASSERT_EQ(rt_obj_describe(&str, &obj.ip, 0, 25.4), 0);
    EXPECT_STREQ(zu_vls_cstr(&str),
                 "Elliptical Hyperboloid (EHY)\n\tV (0, 0, 0)\n\tH (0, 0, 25.4) mag=25.4\n");
    zu_vls_trunc(&str, 0);
    // Values arrive as text in pairs of key and value, and c has a key of its own.
    const char *argv[] = {"c", "2.5"};
    EXPECT_EQ(rt_obj_adjust(&str, &obj.ip, 2, argv), 0);
    EXPECT_EQ(obj.rec()->c, 2.5);
    zu_vls_free(&str);
}

// Measures and editing aids --------------------------------------------------------------------

TEST(EhyMeasures, DefaultSolidAndTheParaboloidLimit) {
    Ehy obj(ID_EHY);
    point_t cent;
    // At height z the default solid has R^2 = (z^2 - 4z + 3) / 3. Integrated from 0 to 1 this
    // gives 4/9, times pi for the volume. Weighting by z gives 5/36, and 5/36 divided by 4/9 is
    // the centroid height of 5/16.
    EXPECT_DOUBLE_EQ(measure(rt_ehy_volume, &obj.ip), M_PI * 4.0 / 9.0);
    rt_ehy_centroid(&cent, &obj.ip);
    EXPECT_DOUBLE_EQ(cent[Z], 5.0 / 16.0);
    EXPECT_DOUBLE_EQ(cent[X], 0.0);

    // As c grows the solid becomes the paraboloid of the same plate and height.
    MadeObject<rt_epa_internal> epa(ID_EPA);
    // Far larger than the height of 1, so the sheet is almost a paraboloid, whose centroid lies at
    // a third of its height.
    obj.rec()->c = 1e7;
    EXPECT_NEAR(measure(rt_ehy_volume, &obj.ip), measure(rt_epa_volume, &epa.ip), 1e-6);
    rt_ehy_centroid(&cent, &obj.ip);
    EXPECT_NEAR(cent[Z], 1.0 / 3.0, 1e-6);
    obj.rec()->c = 1e5;  // the area's closed form loses digits for still larger c
    EXPECT_NEAR(measure(rt_ehy_surf_area, &obj.ip), measure(rt_epa_surf_area, &epa.ip), 1e-5);

    // Null arguments leave everything alone.
    rt_ehy_volume(nullptr, &obj.ip);
    fastf_t untouched = -1.0;
    // The result variable must keep its -1 when there is no solid to measure.
    rt_ehy_surf_area(&untouched, nullptr);
    rt_ehy_centroid(nullptr, &obj.ip);
    EXPECT_EQ(untouched, -1.0);
}

// The closed form (circular plate) and the sampled estimate (elliptical plate) meet, within the
// estimate's scatter, where the radii become equal.
TEST(EhyMeasures, CircularAndEllipticalAreasAgree) {
    struct Case {
        const char *name;
        double r, h, c;
    };
    const Case cases[] = {{"default", 1, 1, 1}, {"flat", 3, 0.5, 0.2}, {"tall", 0.5, 4, 2}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Ehy obj(ID_EHY);
        // Exactly equal radii select the closed form.
        obj.rec()->r_1 = obj.rec()->r_2 = k.r;
        VSET(obj.rec()->H, 0, 0, k.h);
        obj.rec()->c = k.c;
        const double closed = measure(rt_ehy_surf_area, &obj.ip);
        // The smallest useful difference: it switches to the sampled estimate but changes the true
        // area far less than the 3 percent allowed for the scatter.
        obj.rec()->r_1 = k.r * (1 + 1e-7);
        const double sampled = measure(rt_ehy_surf_area, &obj.ip);
        EXPECT_NEAR(sampled / closed, 1.0, 0.03);
        // The measured area includes the plate. Taking one disc away leaves the side, which rises
        // above the plate and so must be larger than the disc.
        EXPECT_GT(closed, M_PI * k.r * k.r + M_PI * k.r * k.r);  // side longer than a disc
    }
    // An elliptical plate lies between the circles of its two radii.
    Ehy obj(ID_EHY);
    // Radii 2 and 1. The circles with radius 1 and radius 2 at the same height and c bound its
    // area from below and above.
    obj.rec()->r_1 = 2;
    const double ell = measure(rt_ehy_surf_area, &obj.ip);
    obj.rec()->r_1 = 1;
    const double small = measure(rt_ehy_surf_area, &obj.ip);
    obj.rec()->r_1 = obj.rec()->r_2 = 2;
    const double big = measure(rt_ehy_surf_area, &obj.ip);
    EXPECT_GT(ell, small);
    EXPECT_LT(ell, big);

    // The same solid with the shorter axis named first, and with A slightly off perpendicular
    // for the writers (|A . H| = 0.002): both trace, so both are measured.
    obj.rec()->r_1 = 1;
    // A now points along the shorter axis and r_2 = 2 belongs to the direction that A had before,
    // so the ellipse is the same one and the area must agree with ell.
    VSET(obj.rec()->A, -1, 0, 0);  // the old B direction
    obj.rec()->r_2 = 2;
    EXPECT_NEAR(measure(rt_ehy_surf_area, &obj.ip) / ell, 1.0, 1e-3);
    obj.rec()->r_1 = 2;
    obj.rec()->r_2 = 1;
    VSET(obj.rec()->H, 0, 0, 1000);
    VSET(obj.rec()->A, 0, sqrt(1 - 4e-12), 2e-6);
    // A rough lower bound is enough: with a height of 1000 the side alone exceeds it, while a
    // refused shape would leave the -1 from measure.
    EXPECT_GT(measure(rt_ehy_surf_area, &obj.ip), 1000.0);
}

TEST(EhyMeasures, LabelsBoxAndPerturb) {
    Ehy obj(ID_EHY);
    rt_point_labels labels[5];
    // The solid has five labels. With room for four the routine must write none and return 0, not
    // a partial list.
    EXPECT_EQ(rt_ehy_labels(labels, 4, nullptr, &obj.ip, nullptr), 0);
    ASSERT_EQ(rt_ehy_labels(labels, 5, nullptr, &obj.ip, nullptr), 5);
    EXPECT_STREQ(labels[3].str, "B");
    EXPECT_DOUBLE_EQ(labels[3].pt[X], 1.0);
    EXPECT_STREQ(labels[4].str, "c");
    // The label for c sits beyond the apex, at V + H plus c along H: 0 + 1 + 1 = 2. That is the
    // centre between the two sheets.
    EXPECT_DOUBLE_EQ(labels[4].pt[Z], 2.0);
    point_t pt;
    EXPECT_STREQ(rt_ehy_keypoint(&pt, nullptr, nullptr, &obj.ip, nullptr), "V");
    // Only some labels are key points: c has a label but is refused by name, and a null name falls
    // back to V.
    EXPECT_EQ(rt_ehy_keypoint(&pt, "c", nullptr, &obj.ip, nullptr), nullptr);

    point_t lo, hi;
    // The default solid stands on a plate of radius 1 at z = 0 and reaches its apex at z = 1.
    ASSERT_EQ(rt_ehy_bbox(&obj.ip, &lo, &hi, nullptr), 0);
    EXPECT_DOUBLE_EQ(lo[Y], -1.0);
    EXPECT_DOUBLE_EQ(hi[Z], 1.0);

    rt_db_internal *out = nullptr;
    // Too small a change to matter: the call succeeds but creates no object, so callers must test
    // out and not just the return value.
    EXPECT_EQ(rt_ehy_perturb(&out, &obj.ip, 0, 1e-80), 0);
    EXPECT_EQ(out, nullptr);
    // Both modes move V down by 0.25 and lengthen H by 0.5, which pushes the plate and the apex
    // outward by 0.25 each. Only the mode with planar 0 also enlarges the radii and c.
    for (int planar : {0, 1}) {
        ASSERT_EQ(rt_ehy_perturb(&out, &obj.ip, planar, 0.25), 0);
        auto *r = static_cast<rt_ehy_internal *>(out->idb_ptr);
        EXPECT_DOUBLE_EQ(r->V[Z], -0.25);
        EXPECT_DOUBLE_EQ(r->H[Z], 1.5);
        EXPECT_DOUBLE_EQ(r->c, planar ? 1.0 : 1.25);
        EXPECT_DOUBLE_EQ(r->r_1, planar ? 1.0 : 1.25);
        rt_db_free_internal(out);
        // The contents and the structure itself are separate allocations: rt_db_free_internal
        // releases the first and leaves the second to the caller.
        zu_free(out, "rt_db_internal");
        out = nullptr;
    }
}

TEST(EhyMakeDeathTest, ForeignRowIsFatal) {
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    // EXPECT_EXIT runs the call in a child process, so the exit does not end the test run. The
    // dots in the pattern match the square brackets of the message, which would otherwise have a
    // meaning of their own in a regular expression.
    EXPECT_EXIT(rt_ehy_make(&OBJ[ID_EPA], &ip, 0.0), testing::ExitedWithCode(12),
                "OBJ.intern->idb_type. == ftp");
}

// Preparation and rays -------------------------------------------------------------------------

// The default solid: c' = 1, body 3(x^2 + y^2 - 1) = z^2 - 4z for 0 <= z <= 1 (world z), the
// other sheet's apex at z = 3.
class EhyShot : public testing::Test {
  protected:
    // A fatal failure in SetUp keeps gtest from running the test body, so no test shoots at a
    // solid that was not prepared.
    void SetUp() override { ASSERT_EQ(p.prep(), 0); }
    std::vector<ShotSeg> shoot(double px, double py, double pz, double dx, double dy, double dz,
                               int *ret = nullptr) {
        const point_t pt = {px, py, pz};
        const vect_t dir = {dx, dy, dz};
        return p.rig.shoot(p.st(), pt, dir, ret);
    }
    // gtest builds a new fixture for each test, so every test gets its own default solid.
    PreparedEhy p{ID_EHY};
};

TEST_F(EhyShot, RaysThroughBodyAndPlate) {
    // Surface 1 is the curved body and 2 the plate. The ray down the axis from z = 10 also crosses
    // the other sheet's apex at z = 3, at distance 7; that crossing must be dropped, leaving 9 at
    // the apex and 10 at the plate.
    struct Case {
        const char *name;
        double px, py, pz, dx, dy, dz;
        double in, out;
        int in_surf, out_surf;
    };
    // At z = 0.5, z^2 - 4z is -1.75, so x^2 = 1 - 1.75/3 and x is about 0.645.
    const double side = sqrt(1.0 - 1.75 / 3.0);  // |x| on the body at z = 0.5
    // At x = 0.6 the equation is z^2 - 4z = -1.92, whose smaller root, about 0.558, is on the
    // body. The larger one belongs to the other sheet.
    const double rise = 2.0 - sqrt(4.0 - 1.92);  // body height at x = 0.6
    const Case cases[] = {
        {"axis upward: plate then apex", 0, 0, -1, 0, 0, 1, 1, 2, 2, 1},
        {"axis downward past the other sheet", 0, 0, 10, 0, 0, -1, 9, 10, 1, 2},
        {"parallel to the axis inside the rim", 0.6, 0, -1, 0, 0, 1, 1, 1 + rise, 2, 1},
        {"parallel to the plate", -5, 0, 0.5, 1, 0, 0, 5 - side, 5 + side, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int ret = -1;
        auto segs = shoot(c.px, c.py, c.pz, c.dx, c.dy, c.dz, &ret);
        EXPECT_EQ(ret, 2);
        ASSERT_EQ(segs.size(), 1u);
        EXPECT_NEAR(segs[0].in, c.in, 1e-12);
        EXPECT_NEAR(segs[0].out, c.out, 1e-12);
        EXPECT_EQ(segs[0].in_surf, c.in_surf);
        EXPECT_EQ(segs[0].out_surf, c.out_surf);
    }
}

TEST_F(EhyShot, OtherSheetTangentsAndOutsideMiss) {
    // Most of these rays do meet the full quadric and are rejected by height. At z = 5 the roots
    // are x^2 = 8/3, on the other sheet. Along the axis at x = 2 they are z = 2 ± sqrt(13), both
    // outside 0 to 1. At z = -0.5 they lie below the plate. The tangent touches the body in a
    // single point and encloses no length.
    struct Case {
        const char *name;
        double px, py, pz, dx, dy, dz;
    };
    const Case cases[] = {
        {"parallel to the plate through the other sheet", -5, 0, 5, 1, 0, 0},
        {"parallel to the axis outside the rim", 2, 0, -1, 0, 0, 1},
        {"tangent at the apex", 0, -5, 1, 0, 1, 0},
        {"parallel to the plate beyond it", -5, 0, -0.5, 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int ret = -1;
        EXPECT_TRUE(shoot(c.px, c.py, c.pz, c.dx, c.dy, c.dz, &ret).empty());
        EXPECT_EQ(ret, 0);
    }
}

TEST_F(EhyShot, ApexNormalCurvatureAndTexture) {
    hit in, out;
    const point_t below = {0, 0, -1};
    const vect_t up = {0, 0, 1};
    // The ray up the axis enters by the plate's centre and leaves by the apex, so one shot
    // supplies a hit on each surface.
    ASSERT_EQ(p.shoot_hits(below, up, &in, &out), 2);
    expect_unit_near(out.hit_normal, up, 1e-15);
    const vect_t down = {0, 0, -1};
    expect_unit_near(in.hit_normal, down, 0);

    // Near its apex the sheet is t = h (2c' + 1) R^2 / (2 c' r^2): curvature 3 both ways here.
    curvature cv;
    // With h, c' and r all 1 the formula's second derivative is (2 + 1) / 1 = 3. The signs are not
    // checked, only the sizes.
    rt_ehy_curve(&cv, &out, p.st());
    EXPECT_NEAR(fabs(cv.c1), 3.0, 1e-12);
    EXPECT_NEAR(fabs(cv.c2), 3.0, 1e-12);
    EXPECT_NEAR(VDOT(cv.pdir, up), 0.0, 1e-12);

    uv_coords uv;
    // At the apex the distance from the axis is zero, so the angle behind u is undefined; the
    // routine has to settle on 0 and not return a NaN. The centre of the plate gives the same
    // pair.
    rt_ehy_uv(&p.rig.ap, p.st(), &out, &uv);
    EXPECT_EQ(uv.uv_u, 0.0);
    EXPECT_EQ(uv.uv_v, 1.0);
    rt_ehy_uv(nullptr, p.st(), &in, &uv);
    EXPECT_EQ(uv.uv_u, 0.0);
    EXPECT_EQ(uv.uv_v, 1.0);

    // Changed in a copy, since 0 is neither of the two surface numbers and the normal routine must
    // log it.
    hit bad = in;
    bad.hit_surfno = 0;
    LogCapture log;
    rt_ehy_norm(&bad, p.st(), &p.rig.ap.a_ray);
    EXPECT_EQ(log.text(), "rt_ehy_norm: surfno=0 bad\n");
}

// Away from the apex the curvatures match those of the surface of revolution t(R): along the
// meridian t'' / (1 + t'^2)^1.5, around the axis t' / (R (1 + t'^2)^0.5).
TEST_F(EhyShot, SideCurvatureMatchesTheSurfaceOfRevolution) {
    hit in, out;
    const point_t pt = {-5, 0, 0.5};
    const vect_t dir = {1, 0, 0};
    ASSERT_EQ(p.shoot_hits(pt, dir, &in, &out), 2);
    // The ray runs in the plane y = 0 towards +x, so the entry point has negative x and R is its
    // distance from the axis, about 0.645.
    const double R = -in.hit_point[X];
    // Here t(R) = 2 - sqrt(1 + 3 R^2).
    const double q = sqrt(1.0 + 3.0 * R * R);
    // At this height q is 1.5, d1 about 1.291 and d2 about 0.889, which gives curvatures of about
    // 0.204 along the meridian and 1.225 around the axis.
    const double d1 = 3.0 * R / q;                          // |t'(R)|
    const double d2 = 3.0 / q - 9.0 * R * R / (q * q * q);  // -t''(R)
    const double k_meridian = fabs(d2) / pow(1.0 + d1 * d1, 1.5);
    const double k_parallel = d1 / (R * sqrt(1.0 + d1 * d1));
    curvature cv;
    rt_ehy_curve(&cv, &in, p.st());
    // Compared as smaller and larger absolute value, so the test does not depend on the order or
    // signs that rt_ehy_curve uses.
    EXPECT_NEAR(fmin(fabs(cv.c1), fabs(cv.c2)), fmin(k_meridian, k_parallel), 1e-9);
    EXPECT_NEAR(fmax(fabs(cv.c1), fabs(cv.c2)), fmax(k_meridian, k_parallel), 1e-9);
}

TEST(EhyShotTilted, HitsLieOnTheSurfaceWithOutwardNormals) {
    PreparedEhy p(ID_EHY);
    tilt(p.obj.rec());
    ASSERT_EQ(p.prep(), 0);
    // Splits a point into coordinates along A, B and H measured from V, independently of the
    // prepared data that is being tested.
    const PlateFrame f(p.obj.rec());
    int hits = 0;
    for (int i = 0; i < 200; i++) {
        // Fixed multiples of i spread the rays without a random generator, so each run shoots the
        // same ones. They start on a sphere of radius 8 around (2.5, -0.5, 3), the point halfway
        // between V and the apex and well clear of the solid, and aim at points near that centre.
        const double a = 0.37 * i, b = 0.61 * i;
        point_t from = {2.5 + 8 * cos(a) * sin(b), -0.5 + 8 * sin(a) * sin(b), 3 + 8 * cos(b)};
        point_t to = {2.5 + 1.5 * sin(1.3 * i), -0.5 + 1.5 * cos(0.7 * i), 3 + sin(0.9 * i)};
        vect_t dir;
        VSUB2(dir, to, from);
        hit in, out;
        // Some rays pass by the solid, and those are skipped.
        if (p.shoot_hits(from, dir, &in, &out) != 2) continue;
        hits++;
        EXPECT_LT(in.hit_dist, out.hit_dist);
        for (hit *h : {&in, &out}) {
            vect_t grad, want;
            double a_, b_, t_;
            f.local(h->hit_point, &a_, &b_, &t_);
            EXPECT_GE(t_, -1e-9);
            EXPECT_LE(t_, f.h + 1e-9);
            // A hit on the side has to satisfy the surface equation, and its normal must follow
            // the gradient. The 0.75 is c as set by tilt and has to change with it. A hit on the
            // plate must lie at height 0 with its normal opposite to H.
            if (h->hit_surfno == 1) {
                EXPECT_NEAR(hyperboloid_f(f, 0.75, h->hit_point, grad), 0.0, 1e-9);
                VMOVE(want, grad);
                VUNITIZE(want);
            } else {
                ASSERT_EQ(h->hit_surfno, 2);
                EXPECT_NEAR(t_, 0.0, 1e-9);
                VREVERSE(want, f.hu);
            }
            expect_unit_near(h->hit_normal, want, 1e-9);
        }
    }
    // Guards against a loop that passes because almost every ray missed and nothing was compared.
    EXPECT_GT(hits, 50);
}

TEST(EhyPrint, AddsTheScaledConeDistance) {
    PreparedEhy p(ID_EHY);
    // H has length 1 here, so c scaled by that length is still 0.5 in the printed text.
    p.obj.rec()->c = 0.5;
    ASSERT_EQ(p.prep(), 0);
    LogCapture log;
    // The printout goes to stderr, so it is captured there. Fetching the text also ends the
    // capture, which has to happen before the check so that later messages are visible again.
    testing::internal::CaptureStderr();
    rt_ehy_print(p.st());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Bunit (1.000000, 0.000000, 0.000000)\nc = 0.5\n"), std::string::npos)
        << err;
}

}  // namespace
