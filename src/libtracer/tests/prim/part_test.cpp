// Particle: storage and the type rule, the matrix slot, description, measures, editing aids,
// preparation and ray queries.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/crofton.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/part.h>
#include <tracer/raytrace.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <memory>
#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "part_fixture.h"
#include "shot_fixture.h"

namespace {

// The lozenge of the examples: (0, 0, 0) to (0, 0, 10), radius 1.
Part *lozenge() {
    // The caller owns the object; the tests put it straight into a unique_ptr.
    return new Part({0, 0, 0}, {0, 0, 10}, 1, 1);
}

// The tolerance is absolute and applies to each component by itself, and a failure names the
// component.
void expect_vec(const fastf_t *got, const Vec &want, double tol = 1e-9) {
    for (int k = 0; k < 3; k++) EXPECT_NEAR(got[k], want[k], tol) << "component " << k;
}

TEST(PartStorage, TypeRuleOnImport) {
    struct Case {
        const char *name;
        Vec h;
        double rv, rh;
        int type;
        Vec want_h;
        double want_rv, want_rh;
    };
    // Import may rewrite the values as well as choose the type, so each case lists both. A height
    // of 1e-4 against radius 1 is under 0.001, so H becomes zero and both radii take the larger
    // value, 1. Radii 1 and 0.9995 differ by 0.0005, so both become 1, whichever end is larger. A
    // radius of 0 at one end is kept and gives a cone.
    const Case cases[] = {
        {"height below a thousandth of the radius",
         {0, 0, 1e-4},
         1,
         0.5,
         RT_PARTICLE_TYPE_SPHERE,
         {0, 0, 0},
         1,
         1},
        {"radii within a thousandth",
         {0, 0, 10},
         1,
         0.9995,
         RT_PARTICLE_TYPE_CYLINDER,
         {0, 0, 10},
         1,
         1},
        {"larger H radius", {0, 0, 10}, 0.9995, 1, RT_PARTICLE_TYPE_CYLINDER, {0, 0, 10}, 1, 1},
        {"cone", {0, 0, 10}, 1, 0.5, RT_PARTICLE_TYPE_CONE, {0, 0, 10}, 1, 0.5},
        {"pointed V end", {0, 0, 10}, 0, 2, RT_PARTICLE_TYPE_CONE, {0, 0, 10}, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Part p({1, 2, 3}, c.h, c.rv, c.rh);
        ASSERT_EQ(p.result, 0);
        // Import also fills in the header of the object record, which later calls through the
        // function table depend on.
        EXPECT_EQ(p.ip.idb_major_type, 1);
        EXPECT_EQ(p.ip.idb_type, ID_PARTICLE);
        EXPECT_EQ(p.ip.idb_functab, &OBJ[ID_PARTICLE]);
        EXPECT_EQ(p.rec()->part_type, c.type);
        expect_vec(p.rec()->part_V, {1, 2, 3});
        expect_vec(p.rec()->part_H, c.want_h);
        EXPECT_DOUBLE_EQ(p.rec()->part_vrad, c.want_rv);
        EXPECT_DOUBLE_EQ(p.rec()->part_hrad, c.want_rh);
    }
}

TEST(PartStorage, ImportRefusesNegativeRadiiAndBadBodies) {
    mat_t flip;
    MAT_IDN(flip);
    // Element 15 divides the lengths, so -1 turns the radius 1 into -1. The V radius is looked at
    // first, hence the same result and message as for a negative V radius in the body.
    flip[15] = -1;
    struct Case {
        const char *name;
        double rv, rh;
        const fastf_t *mat;
        int want;
        const char *log;
    };
    // The result tells the causes apart: -2 for the V radius, -3 for the H radius, -4 when both
    // are zero. One zero radius alone is allowed, as the pointed end in the type test shows.
    const Case cases[] = {
        {"negative V radius", -1, 1, nullptr, -2, "unable to import particle, negative v radius\n"},
        {"negative H radius", 1, -1, nullptr, -3, "unable to import particle, negative h radius\n"},
        {"no radius", 0, 0, nullptr, -4, "unable to import particle, negative radius\n"},
        {"scale of -1", 1, 1, flip, -2, "unable to import particle, negative v radius\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The capture has to exist before the particle, because import runs and logs inside the
        // constructor of Part.
        LogCapture log;
        Part p({0, 0, 0}, {0, 0, 1}, c.rv, c.rh, c.mat);
        EXPECT_EQ(p.result, c.want);
        EXPECT_EQ(p.ip.idb_ptr, nullptr);
        EXPECT_EQ(log.text(), c.log);
    }

    // A body of another size is refused and the record left as it was.
    PartBody body({0, 0, 0}, {0, 0, 1}, 1, 1);
    // Eight doubles take 64 bytes, so this is one byte short. Only the stated length changes, not
    // the buffer.
    body.ext.ext_nbytes = 63;
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    EXPECT_EQ(rt_part_import5(&ip, &body.ext, nullptr, nullptr), -1);
    EXPECT_EQ(ip.idb_ptr, nullptr);
    EXPECT_EQ(ip.idb_type, -1);
}

TEST(PartStorage, V5AndV4RoundTrips) {
    // The radii 2 and 1 are far apart and the height is large, so the type rule changes nothing
    // and the values can be compared with what went in.
    Part p({1, -2, 3}, {0, 4, 0}, 2, 1);
    ASSERT_EQ(p.result, 0);

    // v5: the values scaled by the factor, in order, as big-endian doubles.
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    ASSERT_EQ(rt_part_export5(&ext, &p.ip, 10.0, nullptr), 0);
    ASSERT_EQ(ext.ext_nbytes, 64u);
    double vals[8];
    zu_cv_ntohd(vals, ext.ext_buf, 8);
    const double want[8] = {10, -20, 30, 0, 40, 0, 20, 10};
    for (int i = 0; i < 8; i++) EXPECT_DOUBLE_EQ(vals[i], want[i]);
    // The same ext receives the v4 record next, so the v5 buffer is released first.
    zu_free_external(&ext);

    // v4: 'p', then the values at byte 18; reading it back gives the same record.
    ASSERT_EQ(rt_part_export4(&ext, &p.ip, 1.0, nullptr), 0);
    ASSERT_EQ(ext.ext_nbytes, 128u);
    EXPECT_EQ(ext.ext_buf[0], 'p');
    rt_db_internal back;
    RT_DB_INTERNAL_INIT(&back);
    ASSERT_EQ(rt_part_import4(&back, &ext, nullptr, nullptr), 0);
    auto *b = static_cast<rt_part_internal *>(back.idb_ptr);
    expect_vec(b->part_V, {1, -2, 3});
    expect_vec(b->part_H, {0, 4, 0});
    EXPECT_EQ(b->part_vrad, 2);
    EXPECT_EQ(b->part_hrad, 1);
    EXPECT_EQ(b->part_type, RT_PARTICLE_TYPE_CONE);
    // Releases the record just read, so that back can be used again for the refused imports below,
    // which must leave its pointer null.
    rt_db_free_internal(&back);

    // Another kind of record, or one too short to hold the values, is defective.
    for (size_t len : {size_t{128}, size_t{81}}) {
        // Each round has one defect. The first keeps the full 128 bytes but has the wrong kind
        // letter; the second has the right letter but 81 bytes, one fewer than the 18 + 64 the
        // values need.
        ext.ext_buf[0] = len == 128 ? 'P' : 'p';
        ext.ext_nbytes = len;
        LogCapture log;
        EXPECT_EQ(rt_part_import4(&back, &ext, nullptr, nullptr), -1);
        EXPECT_EQ(log.text(), "rt_part_import4: defective record\n");
        EXPECT_EQ(back.idb_ptr, nullptr);
    }
    // Puts back the length that the export set before the buffer is released.
    ext.ext_nbytes = 128;
    zu_free_external(&ext);

    // Only particles are written.
    p.ip.idb_type = ID_ELL;
    EXPECT_EQ(rt_part_export5(&ext, &p.ip, 1.0, nullptr), -1);
    EXPECT_EQ(rt_part_export4(&ext, &p.ip, 1.0, nullptr), -1);
    // The type is restored before p goes out of scope, because its destructor releases the record
    // through rt_db_free_internal.
    p.ip.idb_type = ID_PARTICLE;
}

TEST(PartMatrix, MovesScalesAndRetypes) {
    Part p({1, 0, 0}, {0, 0, 10}, 1, 0.5);
    // Scale by 1/2 (element 15 = 2) after a move by (0, 5, 0).
    mat_t m;
    MAT_IDN(m);
    m[7] = 5;
    m[15] = 2;
    // Source and target are the same object, so this also covers changing a particle in place. V
    // becomes (1, 5, 0) / 2 = (0.5, 2.5, 0). H is a direction, so it is halved but not moved, and
    // the radii 1 and 0.5 become 0.5 and 0.25.
    ASSERT_EQ(rt_part_mat(&p.ip, m, &p.ip), 0);
    expect_vec(p.rec()->part_V, {0.5, 2.5, 0});
    expect_vec(p.rec()->part_H, {0, 0, 5});
    EXPECT_DOUBLE_EQ(p.rec()->part_vrad, 0.5);
    EXPECT_DOUBLE_EQ(p.rec()->part_hrad, 0.25);

    // A negative scale is refused and leaves the record alone.
    m[15] = -1;
    LogCapture log;
    // The V radius would become 0.5 / -1 = -0.5. Unlike import, which has negative results, the
    // refusal here is reported as 1.
    EXPECT_EQ(rt_part_mat(&p.ip, m, &p.ip), 1);
    EXPECT_EQ(log.text(), "rt_part_mat: unable to apply matrix, produces negative v radius\n");
    EXPECT_DOUBLE_EQ(p.rec()->part_vrad, 0.5);
    // Without an object to work on the result is 0, although m still holds the negative scale.
    EXPECT_EQ(rt_part_mat(nullptr, m, &p.ip), 0);
}

TEST(PartDescribe, TypeLineAndDimensions) {
    struct Case {
        const char *name;
        Vec h;
        double rv, rh;
        int verbose;
        const char *want;
    };
    const Case cases[] = {
        {"sphere", {0, 0, 0}, 2, 2, 1, "spherical particle\n\tV (1, 2, 3)\n\tradius = 20\n"},
        {"lozenge",
         {0, 0, 1},
         1,
         1,
         1,
         "cylindrical particle (lozenge)\n\tV (1, 2, 3)\n\tH (0, 0, 10)\n\tradius = 10\n"},
        {"cone",
         {0, 0, 1},
         1,
         0.25,
         1,
         "conical particle\n\tV (1, 2, 3)\n\tH (0, 0, 10)\n\tv end radius = 10\n"
         "\th end radius = 2.5\n"},
        {"cone, terse", {0, 0, 1}, 1, 0.25, 0, "conical particle\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Part p({0.1, 0.2, 0.3}, c.h, c.rv, c.rh);
        zu_vls str = ZU_VLS_EMPTY;
        // The last argument scales all lengths for printing: V = (0.1, 0.2, 0.3) shows as (1, 2,
        // 3) and a radius of 0.25 as 2.5. With verbose at 0 the text ends after the type line.
        EXPECT_EQ(rt_part_describe(&str, &p.ip, c.verbose, 10.0), 0);
        EXPECT_EQ(std::string(zu_vls_cstr(&str)), c.want);
        zu_vls_free(&str);
    }
    Part p({0, 0, 0}, {0, 0, 1}, 1, 1);
    // Import picks the type itself, so an unknown one can only be put into the record afterwards.
    // The description then fails but still leaves a line in the string.
    p.rec()->part_type = 7;
    zu_vls str = ZU_VLS_EMPTY;
    EXPECT_EQ(rt_part_describe(&str, &p.ip, 1, 1.0), -1);
    EXPECT_EQ(std::string(zu_vls_cstr(&str)), "Unknown particle type\n");
    zu_vls_free(&str);
}

TEST(PartMeasures, VolumeAreaCentroidAndBox) {
    std::unique_ptr<Part> loz(lozenge());
    fastf_t vol = 0, area = 0;
    rt_part_volume(&vol, &loz->ip);
    rt_part_surf_area(&area, &loz->ip);
    // The two hemispheres make a full sphere of 4/3 pi, and the cylinder between them adds pi * 1
    // * 10. The area is likewise 4 pi + 20 pi = 24 pi, or 75.398.
    EXPECT_NEAR(vol, M_PI * (4.0 / 3.0 + 10.0), 1e-9);
    EXPECT_NEAR(vol, 35.605, 5e-4);
    EXPECT_NEAR(area, 75.398, 5e-4);
    point_t c;
    rt_part_centroid(&c, &loz->ip);
    expect_vec(c, {0, 0, 5});

    // A cone of radii 2 and 1 over 6: two hemispheres and the frustum between the end circles.
    Part cone({0, 0, 0}, {0, 0, 6}, 2, 1);
    rt_part_volume(&vol, &cone.ip);
    rt_part_surf_area(&area, &cone.ip);
    // Hemispheres of radius 2 and 1 give 16/3 pi and 2/3 pi, and the frustum of height 6 gives 14
    // pi, together 20 pi.
    const double hv = 2 * M_PI / 3 * 8, hh = 2 * M_PI / 3, fr = M_PI * 6 * (4 + 2 + 1) / 3.0;
    EXPECT_NEAR(vol, hv + hh + fr, 1e-9);
    // The hemispheres contribute 2 pi (4 + 1). The side is pi times the sum of the radii times the
    // slant length, which is sqrt(1 + 36) for a radius change of 1 over a height of 6.
    EXPECT_NEAR(area, 2 * M_PI * 5 + M_PI * 3 * sqrt(1 + 36), 1e-9);
    // Volume-weighted centroid of those three pieces along the axis.
    const double zf = 6.0 * (12 + 4 + 1) / (4.0 * 7);
    const double want_z = (hv * (-0.75) + hh * (6 + 0.375) + fr * zf) / (hv + hh + fr);
    rt_part_centroid(&c, &cone.ip);
    expect_vec(c, {0, 0, want_z});

    point_t lo, hi;
    ASSERT_EQ(rt_part_bbox(&cone.ip, &lo, &hi, nullptr), 0);
    // The box encloses both end spheres. The larger one reaches 2 to the sides and down to z = -2,
    // while the top comes from the smaller one at 6 + 1 = 7.
    expect_vec(lo, {-2, -2, -2});
    expect_vec(hi, {2, 2, 7});
    Part sph({1, 1, 1}, {0, 0, 0}, 3, 3);
    ASSERT_EQ(rt_part_bbox(&sph.ip, &lo, &hi, nullptr), 0);
    expect_vec(lo, {-2, -2, -2});
    expect_vec(hi, {4, 4, 4});
    rt_part_volume(&vol, &sph.ip);
    EXPECT_NEAR(vol, 4.0 / 3.0 * M_PI * 27, 1e-9);
}

TEST(PartAids, LabelsKeypointsAndPerturb) {
    Part p({1, 2, 3}, {0, 0, 10}, 2, 1);
    rt_point_labels labels[4];
    // Four labels are needed, so room for three yields none at all rather than a part of them.
    EXPECT_EQ(rt_part_labels(labels, 3, nullptr, &p.ip, nullptr), 0);
    ASSERT_EQ(rt_part_labels(labels, 4, nullptr, &p.ip, nullptr), 4);
    EXPECT_STREQ(labels[0].str, "V");
    EXPECT_STREQ(labels[1].str, "H");
    EXPECT_STREQ(labels[2].str, "v");
    EXPECT_STREQ(labels[3].str, "h");
    expect_vec(labels[0].pt, {1, 2, 3});
    expect_vec(labels[1].pt, {1, 2, 13});
    // The radius points lie beside the ends, perpendicular to H.
    vect_t d;
    VSUB2(d, labels[2].pt, labels[0].pt);
    EXPECT_NEAR(MAGNITUDE(d), 2, 1e-12);
    EXPECT_NEAR(d[Z], 0, 1e-12);
    VSUB2(d, labels[3].pt, labels[1].pt);
    EXPECT_NEAR(MAGNITUDE(d), 1, 1e-12);

    mat_t move;
    MAT_IDN(move);
    move[3] = 10;
    point_t pt;
    // With no name given the keypoint falls back to V, and the matrix moves the result: x goes
    // from 1 to 11. The record itself is not changed, as the next lookup without a matrix shows.
    EXPECT_STREQ(rt_part_keypoint(&pt, nullptr, move, &p.ip, nullptr), "V");
    expect_vec(pt, {11, 2, 3});
    EXPECT_STREQ(rt_part_keypoint(&pt, "H", nullptr, &p.ip, nullptr), "H");
    expect_vec(pt, {1, 2, 13});
    // A name the particle doesn't have gives a null result, not the default.
    EXPECT_EQ(rt_part_keypoint(&pt, "A", nullptr, &p.ip, nullptr), nullptr);

    rt_db_internal *out = nullptr;
    // A factor of zero counts as success but produces no object, so a caller has to test the
    // pointer as well as the result. A null place for the output is an error instead.
    EXPECT_EQ(rt_part_perturb(&out, &p.ip, 0, 0.0), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(rt_part_perturb(nullptr, &p.ip, 0, 1.0), 1);
    for (int planar : {0, 1}) {
        SCOPED_TRACE(planar);
        ASSERT_EQ(rt_part_perturb(&out, &p.ip, planar, 0.5), 0);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->idb_type, ID_PARTICLE);
        auto *q = static_cast<rt_part_internal *>(out->idb_ptr);
        // V moves back along the axis by 0.5, from z = 3 to 2.5, and H grows by twice that, from
        // 10 to 11, so the far end also moves out by 0.5, from 13 to 13.5. The radii grow by 0.5
        // as well unless planar is set.
        expect_vec(q->part_V, {1, 2, 2.5});
        expect_vec(q->part_H, {0, 0, 11});
        EXPECT_DOUBLE_EQ(q->part_vrad, planar ? 2 : 2.5);
        EXPECT_DOUBLE_EQ(q->part_hrad, planar ? 1 : 1.5);
        rt_db_free_internal(out);
        // rt_db_free_internal releases what the record holds; the record itself was allocated
        // separately and needs its own release.
        zu_free(out, "rt_db_internal");
        out = nullptr;
    }
}

TEST(PartAids, GenericGetWritesTheParseTable) {
    Part p({1, 2, 3}, {0, 0, 10}, 2, 1);
    zu_vls str = ZU_VLS_EMPTY;
    // The name is looked up by the generic getter, not by particle code, so this ties the table
    // entry r_h to the H radius, which is 1 here, and not to the V radius of 2.
    ASSERT_EQ(rt_obj_get(&str, &p.ip, "r_h"), 0);
    EXPECT_EQ(std::string(zu_vls_cstr(&str)), "1");
    zu_vls_free(&str);
}

// A particle prepared through the particle row.
class PreparedPart {
  public:
    PreparedPart(const Vec &v, const Vec &h, double rv, double rh)
        : obj(v, h, rv, rh), solid(ID_PARTICLE, "p", &rig.rti) {}
    // Must succeed before shoot or hits is used. It is kept apart from the constructor so that a
    // test can alter the record first and check the result.
    int prep() { return solid.prep(&obj.ip); }
    std::vector<ShotSeg> shoot(const Vec &pt, const Vec &dir, int *ret = nullptr) {
        point_t p;
        vect_t d;
        VSET(p, pt[0], pt[1], pt[2]);
        VSET(d, dir[0], dir[1], dir[2]);
        return rig.shoot(&solid.st, p, d, ret);
    }
    // The entry and exit hits of the ray (pt, dir), each with its point and normal filled.
    std::vector<hit> hits(const Vec &pt, const Vec &dir) {
        // The shot is made directly here instead of through rig.shoot, because the tests of
        // normals, curvature and texture coordinates need whole hit records and not just distances
        // and surface numbers.
        point_t p;
        vect_t d;
        VSET(p, pt[0], pt[1], pt[2]);
        VSET(d, dir[0], dir[1], dir[2]);
        seg head;
        memset(&head, 0, sizeof(head));
        ZU_LIST_INIT(&head.l);
        xray *rp = rig.ray(p, d);
        std::vector<hit> out;
        if (rt_part_shot(&solid.st, rp, &rig.ap, &head) <= 0) return out;
        while (!ZU_LIST_IS_EMPTY(&head.l)) {
            // The cast from list link to segment relies on l being the first member of seg.
            auto *sp = reinterpret_cast<seg *>(head.l.forw);
            out.push_back(sp->seg_in);
            out.push_back(sp->seg_out);
            // Both hits have been copied by now. The segment has to leave the list before it goes
            // back to the resource, or the list would still point at it.
            zu_list_dequeue(&sp->l);
            RT_FREE_SEG(sp, &rig.res);
        }
        // Runs only after the segments are gone, on the copies in out, and needs the same ray the
        // shot used to work out the points.
        for (hit &h : out) rt_obj_norm(&h, &solid.st, rp);
        return out;
    }
    // The order of these members matters: solid is given the address of rig.rti and so is built
    // after rig and destroyed before it.
    ShotRig rig;
    Part obj;
    HandSolid solid;
};

TEST(PartShot, SegmentsOfTheExamples) {
    struct Case {
        const char *name;
        Vec h;
        double rv, rh;
        Vec pt, dir;
        std::vector<ShotSeg> want;
    };
    // The body is tangent to both spheres, so its side leans by an angle whose sine is (2 - 1) /
    // 10 = 0.1 and whose cosine is sqrt(0.99). Dividing 2 - 0.1 * 5 = 1.5 by that cosine gives
    // about 1.508, a little more than the plain average of the radii.
    const double body = 1.5 / sqrt(0.99);  // radius 2 - 0.1 z of the cone body at z = 5
    // Surface 1 is the V sphere, 2 the body and 3 the H sphere. Along the axis from z = -5 the
    // lozenge is entered at z = -1 and left at z = 11, so at distances 4 and 16. At z = -0.6 the V
    // sphere is cut at half width sqrt(1 - 0.36) = 0.8. An entry behind the starting point has a
    // negative distance. An H sphere of radius 1 at distance 2 lies wholly within a V sphere of
    // radius 5, so only the latter is hit.
    const Case cases[] = {
        {"sphere, through", {0, 0, 0}, 1, 1, {-5, 0, 0}, {1, 0, 0}, {{4, 6, 1, 1}}},
        {"sphere, pointing away", {0, 0, 0}, 1, 1, {5, 0, 0}, {1, 0, 0}, {}},
        {"sphere, from inside", {0, 0, 0}, 1, 1, {0.5, 0, 0}, {1, 0, 0}, {{-1.5, 0.5, 1, 1}}},
        {"lozenge along the axis", {0, 0, 10}, 1, 1, {0, 0, -5}, {0, 0, 1}, {{4, 16, 1, 3}}},
        {"lozenge across the body", {0, 0, 10}, 1, 1, {-5, 0, 5}, {1, 0, 0}, {{4, 6, 2, 2}}},
        {"lozenge, from inside along the axis",
         {0, 0, 10},
         1,
         1,
         {0, 0, 5},
         {0, 0, 1},
         {{-6, 6, 1, 3}}},
        {"lozenge, across the V end",
         {0, 0, 10},
         1,
         1,
         {-5, 0, -0.6},
         {1, 0, 0},
         {{5 - 0.8, 5 + 0.8, 1, 1}}},
        {"lozenge, missed", {0, 0, 10}, 1, 1, {-5, 2, 5}, {1, 0, 0}, {}},
        {"cone across the body",
         {0, 0, 10},
         2,
         1,
         {-5, 0, 5},
         {1, 0, 0},
         {{5 - body, 5 + body, 2, 2}}},
        {"cone, through the V cap and out of the body",
         {0, 0, 10},
         2,
         1,
         {0, 0, -5},
         {0, 0, 1},
         {{3, 16, 1, 3}}},
        {"H sphere inside the V sphere", {0, 0, 2}, 5, 1, {0, 0, -10}, {0, 0, 1}, {{5, 15, 1, 1}}},
        {"pointed V end along the axis", {0, 0, 10}, 0, 2, {0, 0, -5}, {0, 0, 1}, {{5, 17, 1, 3}}},
        {"pointed V end across the H sphere",
         {0, 0, 10},
         0,
         2,
         {-5, 0, 10.5},
         {1, 0, 0},
         {{5 - sqrt(3.75), 5 + sqrt(3.75), 3, 3}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PreparedPart p({0, 0, 0}, c.h, c.rv, c.rh);
        ASSERT_EQ(p.prep(), 0);
        int ret = -1;
        std::vector<ShotSeg> segs = p.shoot(c.pt, c.dir, &ret);
        // The shot counts hits and not segments: 2 for the entry and exit of the one segment, 0
        // for a miss.
        EXPECT_EQ(ret, c.want.empty() ? 0 : 2);
        ASSERT_EQ(segs.size(), c.want.size());
        for (size_t i = 0; i < segs.size(); i++) {
            EXPECT_NEAR(segs[i].in, c.want[i].in, 1e-9);
            EXPECT_NEAR(segs[i].out, c.want[i].out, 1e-9);
            EXPECT_EQ(segs[i].in_surf, c.want[i].in_surf);
            EXPECT_EQ(segs[i].out_surf, c.want[i].out_surf);
        }
    }
}

TEST(PartShot, PrepSetsBoundsAndDropsAFlatNonSphere) {
    PreparedPart p({0, 0, 0}, {0, 0, 10}, 1, 1);
    ASSERT_EQ(p.prep(), 0);
    expect_vec(p.solid.st.st_center, {0, 0, 5});
    expect_vec(p.solid.st.st_min, {-1, -1, -1});
    expect_vec(p.solid.st.st_max, {1, 1, 11});
    // The box runs from -1 to 11 along z, so half its longest side is 6. The bounding radius below
    // is half the diagonal, from half sides of 1, 1 and 6.
    EXPECT_DOUBLE_EQ(p.solid.st.st_aradius, 6);
    EXPECT_NEAR(p.solid.st.st_bradius, sqrt(1 + 1 + 36), 1e-12);

    PreparedPart flat({0, 0, 0}, {0, 0, 10}, 1, 1);
    // Import would have turned a zero height into a sphere, which is valid. Clearing H afterwards
    // keeps the cylinder type and so reaches the check in prep.
    VSETALL(flat.obj.rec()->part_H, 0.0);  // a lozenge record without height, made by hand
    LogCapture log;
    EXPECT_EQ(flat.prep(), 1);
    EXPECT_EQ(log.text(), "part(p): 0-length H vector\n");
    EXPECT_EQ(flat.solid.st.st_specific, nullptr);
}

TEST(PartShot, NormalsCurvaturesAndTextureCoordinates) {
    // Lozenge: the body across at z = 5 and the end spheres.
    PreparedPart loz({0, 0, 0}, {0, 0, 10}, 1, 1);
    ASSERT_EQ(loz.prep(), 0);
    std::vector<hit> hs = loz.hits({-5, 0, 5}, {1, 0, 0});
    ASSERT_EQ(hs.size(), 2u);
    hit h = hs[0];
    EXPECT_EQ(h.hit_surfno, 2);
    expect_vec(h.hit_point, {-1, 0, 5});
    expect_vec(h.hit_normal, {-1, 0, 0});
    expect_vec(hs[1].hit_normal, {1, 0, 0});
    curvature cv;
    rt_obj_curve(&cv, &h, &loz.solid.st);
    // The curvature is one over the radius, negative on this outward curving surface. Along the
    // straight side there is none, so c2 is exactly 0, and pdir points around the body, at right
    // angles to both the normal and the axis.
    EXPECT_NEAR(cv.c1, -1.0, 1e-12);
    EXPECT_EQ(cv.c2, 0.0);
    EXPECT_NEAR(VDOT(cv.pdir, h.hit_normal), 0, 1e-12);
    EXPECT_NEAR(cv.pdir[Z], 0, 1e-12);
    // Half-way up the body; opposite sides half a turn apart.
    uv_coords uv, uv_out;
    rt_obj_uv(&loz.rig.ap, &loz.solid.st, &h, &uv);
    rt_obj_uv(&loz.rig.ap, &loz.solid.st, &hs[1], &uv_out);
    // Only the difference is compared, so the test doesn't depend on where u starts around the
    // axis.
    EXPECT_NEAR(fabs(uv.uv_u - uv_out.uv_u), 0.5, 1e-12);
    EXPECT_NEAR(uv.uv_v, 0.5, 1e-12);
    EXPECT_NEAR(uv_out.uv_v, 0.5, 1e-12);
    EXPECT_EQ(uv.uv_du, 0.0);
    loz.rig.ap.a_rbeam = 2 * M_PI;
    rt_obj_uv(&loz.rig.ap, &loz.solid.st, &h, &uv);
    // The beam radius is measured against the circumference: 2 pi / (2 pi * 1) = 1. Before a_rbeam
    // was set the same hit gave 0.
    EXPECT_NEAR(uv.uv_du, 1.0, 1e-12);

    hs = loz.hits({0, 0, -5}, {0, 0, 1});
    ASSERT_EQ(hs.size(), 2u);
    expect_vec(hs[0].hit_normal, {0, 0, -1});
    h = hs[1];
    expect_vec(h.hit_normal, {0, 0, 1});
    rt_obj_curve(&cv, &h, &loz.solid.st);
    EXPECT_NEAR(cv.c1, -1.0, 1e-12);
    // This hit is on the H sphere, which bends equally in both directions, unlike the body with
    // its single curvature.
    EXPECT_NEAR(cv.c2, -1.0, 1e-12);

    // Cone of radii 2 and 1 over 10: the body's normal is perpendicular to its generator, and
    // it bends around the axis by cos(half angle) / local radius.
    PreparedPart cone({0, 0, 0}, {0, 0, 10}, 2, 1);
    ASSERT_EQ(cone.prep(), 0);
    const double g = sqrt(0.99), r5 = 1.5 / g;
    hs = cone.hits({-5, 0, 5}, {1, 0, 0});
    ASSERT_EQ(hs.size(), 2u);
    h = hs[0];
    expect_vec(h.hit_point, {-r5, 0, 5});
    // On the side at negative x the surface moves towards the axis as z rises, by 0.1 / g for each
    // unit, hence the positive x component.
    const vect_t generator = {0.1 / g, 0, 1};
    EXPECT_NEAR(VDOT(h.hit_normal, generator), 0, 1e-12);
    EXPECT_NEAR(MAGNITUDE(h.hit_normal), 1, 1e-12);
    // Being perpendicular to the generator leaves two opposite directions, so the sign has to be
    // checked as well.
    EXPECT_LT(h.hit_normal[X], 0);
    rt_obj_curve(&cv, &h, &cone.solid.st);
    // The body's radius falls from 2 / g to 1 / g, that is by 1 / g over the height of 10. The
    // cosine comes to sqrt(0.99), which with r5 gives a curvature of -0.66.
    const double cos_half = 10 / sqrt(100 + (1 / g) * (1 / g));
    EXPECT_NEAR(cv.c1, -cos_half / r5, 1e-9);
    EXPECT_EQ(cv.c2, 0.0);
}

TEST(PartShot, PrintNamesTheType) {
    PreparedPart p({0, 0, 0}, {0, 0, 10}, 1, 1);
    ASSERT_EQ(p.prep(), 0);
    LogCapture log;
    // The output is split: the vector goes to stderr and the radii and type go to the log, so both
    // are captured.
    testing::internal::CaptureStderr();
    rt_obj_print(&p.solid.st);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("part_V (0.000000, 0.000000, 0.000000)\n"), std::string::npos);
    // A result of 0 from rfind with position 0 means that the log begins with this text; whatever
    // follows it is left open.
    EXPECT_EQ(log.text().rfind("part_vrad=1\npart_hrad=1\npart_type = CYLINDER\n", 0), 0u);
}

TEST(PartShot, RandomChordsAgreeWithTheSolid) {
    // Traced end to end by the Crofton estimators: the lozenge's closed forms, and the exact
    // hull of a cone (two spherical caps beyond the tangent circles and the frustum between).
    std::unique_ptr<Part> loz(lozenge());
    fastf_t vol = 0, area = 0;
    rt_crofton_volume(&vol, &loz->ip);
    rt_crofton_surf_area(&area, &loz->ip);
    // The estimate comes from random rays, so it is only held to within 2 percent, about 0.71
    // here.
    EXPECT_NEAR(vol, 35.605, 35.605 * 0.02);
    EXPECT_NEAR(area, 75.398, 75.398 * 0.02);

    Part cone({1, 2, 3}, {0, 10, 0}, 2, 1);
    // This is the squared cosine of the side's lean. The tangent circles have radii 2 and 1 times
    // that cosine, so the frustum term, which uses squares of radii, is scaled by it.
    const double g2 = 0.99;
    // The tangent circles lie 0.1 of each radius beyond the sphere centres, towards H. That makes
    // the V cap 2 + 0.2 = 2.2 high, the H cap 1 - 0.1 = 0.9 and the frustum 10 - 0.2 + 0.1 = 9.9.
    // A cap of height h on radius r holds pi h^2 (3r - h) / 3, and the sum is about 92.9.
    const double hull =
        M_PI * (2.2 * 2.2 * (6 - 2.2) / 3 + 0.9 * 0.9 * (3 - 0.9) / 3 + 9.9 * g2 * (4 + 2 + 1) / 3);
    rt_crofton_volume(&vol, &cone.ip);
    EXPECT_NEAR(vol, hull, hull * 0.02);
}

}  // namespace
