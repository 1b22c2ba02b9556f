// The torus: storage, description, ray intersection, drawing, tessellation, measures, editing
// aids and mirroring.

#include <brepkit/brep.h>
#include <brepkit/rev_surface.h>
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/mirror.h>
#include <tracer/prim/tor.h>
#include <tracer/prim_util.h>
#include <zg/tol.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/vls.h>

#include <memory>
#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "../../prim/tor/toroidal_private.h"
#include "toroidal_fixture.h"

using toroidal_fixture::Cmd;
using toroidal_fixture::Ext;
using toroidal_fixture::Imported;
using toroidal_fixture::ShellSurvey;
using toroidal_fixture::Prepared;
using toroidal_fixture::VList;

namespace {

constexpr double kStdDist = 0.0005;

// A torus record made as a v5 import makes it (a and b derived through the matrix slot).
class Tor : public toroidal_fixture::Obj<rt_tor_internal> {
  public:
    // Only v, h and the two radii are assigned directly. a, b and r_b are filled by running the
    // record through rt_tor_mat in place with the identity, so that call has to come after the
    // four assignments.
    Tor(const point_t v, const vect_t h, double r_a, double r_h)
        : Obj(ID_TOR, RT_TOR_INTERNAL_MAGIC) {
        VMOVE(rec()->v, v);
        VMOVE(rec()->h, h);
        rec()->r_a = r_a;
        rec()->r_h = r_h;
        const mat_t idn = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        rt_tor_mat(&ip, idn, &ip);
    }
};

// point_t and vect_t parameters are plain pointers, so null can stand for the defaults: the origin
// and +z. h is passed on unscaled, so callers with a slanted normal unitize it first.
std::unique_ptr<Tor> make_tor(double r_a, double r_h, const point_t v = nullptr,
                              const vect_t h = nullptr) {
    const point_t origin = {0, 0, 0};
    const vect_t up = {0, 0, 1};
    return std::make_unique<Tor>(v ? v : origin, h ? h : up, r_a, r_h);
}

std::string describe(const rt_db_internal *ip, int verbose, double mm2local = 1.0) {
    zu_vls str = {ZU_VLS_MAGIC, nullptr, 0, 0, 0};
    zu_vls_init(&str);
    // EXPECT is used because gtest's ASSERT macros only compile in functions returning void. The
    // text is copied into a std::string before zu_vls_free releases the buffer it lives in.
    EXPECT_EQ(rt_tor_describe(&str, ip, verbose, mm2local), 0);
    std::string out = zu_vls_addr(&str);
    zu_vls_free(&str);
    return out;
}

// (|p|^2 + r_a^2 - r_h^2)^2 - 4 r_a^2 (x^2 + y^2) in the torus's own frame, for a torus whose
// normal is h and centre v.
double implicit(const rt_tor_internal *t, const point_t p) {
    vect_t w;
    VSUB2(w, p, t->v);
    // z is the height along the normal, which is right only while h has unit length; rho2 is then
    // the squared distance from the axis. For radii 10 and 2 at (12, 0, 0), s = 144 + 100 - 4 =
    // 240, and 240^2 = 4 * 100 * 144 = 57600, giving 0. The result is negative inside the tube and
    // positive outside it. On a spindle torus it is positive again within the inner sheet: radii 2
    // and 3 give 25 at the centre.
    const double z = VDOT(w, t->h);
    const double rho2 = MAGSQ(w) - z * z;
    const double s = MAGSQ(w) + t->r_a * t->r_a - t->r_h * t->r_h;
    return s * s - 4.0 * t->r_a * t->r_a * rho2;
}

}  // namespace

// Storage ----------------------------------------------------------------------------------

TEST(TorStorage, V5BodyHoldsCentreNormalAndRadiiAndRoundTrips) {
    auto t = make_tor(10, 2);
    Ext ext;
    ASSERT_EQ(rt_tor_export5(&ext.ext, &t->ip, 1.0, nullptr), 0);
    // Eight 8-byte doubles: centre, normal, r_a, r_h. The axes and r_b are not in the body, so the
    // checks below on a, b and r_b cover values that the import has to rebuild.
    ASSERT_EQ(ext.ext.ext_nbytes, 64u);
    EXPECT_EQ(toroidal_fixture::doubles_of(ext.ext),
              (std::vector<double>{0, 0, 0, 0, 0, 1, 10, 2}));

    Imported back;
    ASSERT_EQ(rt_tor_import5(&back.ip, &ext.ext, nullptr, nullptr), 0);
    const auto *r = back.rec<rt_tor_internal>();
    EXPECT_EQ(back.ip.idb_type, ID_TOR);
    EXPECT_EQ(r->r_a, 10);
    EXPECT_EQ(r->r_h, 2);
    EXPECT_EQ(r->r_b, 10);
    EXPECT_NEAR(MAGNITUDE(r->a), 10, 1e-12);
    EXPECT_NEAR(MAGNITUDE(r->b), 10, 1e-12);
    EXPECT_NEAR(VDOT(r->a, r->h), 0, 1e-12);
    EXPECT_NEAR(VDOT(r->b, r->h), 0, 1e-12);
    EXPECT_NEAR(VDOT(r->a, r->b), 0, 1e-12);
    // b = h x unit(a) scaled by r_b.
    vect_t hxa;
    VCROSS(hxa, r->h, r->a);
    // h x a has length 10 and so has b, so a dot product of 100 needs them parallel and pointing
    // the same way. A left-handed frame would give -100 and still pass the perpendicularity checks
    // above.
    EXPECT_NEAR(VDOT(hxa, r->b), 100, 1e-9);
}

TEST(TorStorage, ScalesAndMatrices) {
    const point_t v = {1, 2, 3};
    const vect_t h = {0, 0, 1};
    auto t = make_tor(10, 2, v, h);

    // local2mm scales the centre and the radii, never the unit normal.
    Ext ext;
    // The bytes written here are read by both imports below, so their expected values start from
    // the scaled numbers: centre x 25.4, r_a 254 and r_h 50.8.
    ASSERT_EQ(rt_tor_export5(&ext.ext, &t->ip, 25.4, nullptr), 0);
    const std::vector<double> d = toroidal_fixture::doubles_of(ext.ext);
    EXPECT_DOUBLE_EQ(d[0], 25.4);
    EXPECT_DOUBLE_EQ(d[2], 76.2);
    EXPECT_EQ(d[5], 1);
    EXPECT_DOUBLE_EQ(d[6], 254);
    EXPECT_DOUBLE_EQ(d[7], 50.8);

    // A uniform scale of 2 (element 15 = 1/2) doubles both radii and keeps h unit length.
    mat_t m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5};
    Imported back;
    {
        // The inner scope ends this capture before the second LogCapture starts, and the empty
        // text shows that a uniform scale raises no warning.
        LogCapture log;
        ASSERT_EQ(rt_tor_import5(&back.ip, &ext.ext, m, nullptr), 0);
        EXPECT_EQ(log.text(), "");
    }
    const auto *r = back.rec<rt_tor_internal>();
    // 254 from the scaled export times 2 from the matrix. The centre goes the same way, 25.4 * 2 =
    // 50.8, while the normal must come back with length 1.
    EXPECT_DOUBLE_EQ(r->r_a, 508);
    EXPECT_DOUBLE_EQ(r->r_h, 101.6);
    EXPECT_DOUBLE_EQ(r->r_b, r->r_a);
    EXPECT_NEAR(MAGNITUDE(r->h), 1, 1e-15);
    EXPECT_DOUBLE_EQ(r->v[0], 50.8);

    // A non-uniform matrix is only a warning.
    mat_t skew = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Imported warped;
    LogCapture log;
    // The call still reports success, so the log text is the one sign a caller gets that the
    // matrix stretched x alone.
    ASSERT_EQ(rt_tor_import5(&warped.ip, &ext.ext, skew, nullptr), 0);
    EXPECT_EQ(log.text(),
              "------------------ WARNING ----------------\nNon-uniform matrix "
              "transform on torus.  Ignored\n");
}

// A tube radius above the sweep radius is valid in v5 and comes back unchanged. The v4 export
// demands 0 < r_h <= r_a and returns -1 with a message naming the bound that was broken.
TEST(TorStorage, SpindleTorusSurvivesV5ButNotV4) {
    auto t = make_tor(2, 3);
    Ext v5;
    ASSERT_EQ(rt_tor_export5(&v5.ext, &t->ip, 1.0, nullptr), 0);
    Imported back;
    ASSERT_EQ(rt_tor_import5(&back.ip, &v5.ext, nullptr, nullptr), 0);
    EXPECT_EQ(back.rec<rt_tor_internal>()->r_a, 2);
    EXPECT_EQ(back.rec<rt_tor_internal>()->r_h, 3);

    struct Case {
        const char *name;
        double r_a, r_h;
        const char *message;
    };
    const Case cases[] = {
        {"spindle", 2, 3,
         "rt_tor_export4:  illegal r2=3.000000000000e+00 > r1=2.000000000000e+00\n"},
        {"no tube", 2, 0, "rt_tor_export4:  illegal r2=0.000000000000e+00 <= 0\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto bad = make_tor(c.r_a, c.r_h);
        Ext v4;
        LogCapture log;
        EXPECT_EQ(rt_tor_export4(&v4.ext, &bad->ip, 1.0, nullptr), -1);
        EXPECT_EQ(log.text(), c.message);
    }
}

TEST(TorStorage, V4RecordRoundTripsAndKeepsItsNormalOnTheAxesSide) {
    const point_t v = {1, -2, 3};
    vect_t h = {1, 1, 1};
    VUNITIZE(h);
    auto t = make_tor(10, 2, v, h);
    Ext ext;
    ASSERT_EQ(rt_tor_export4(&ext.ext, &t->ip, 1.0, nullptr), 0);
    ASSERT_EQ(ext.ext.ext_nbytes, 128u);
    EXPECT_EQ(ext.ext.ext_buf[0], 'S');
    EXPECT_EQ(ext.ext.ext_buf[1], 16);

    Imported back;
    ASSERT_EQ(rt_tor_import4(&back.ip, &ext.ext, nullptr, nullptr), 0);
    const auto *r = back.rec<rt_tor_internal>();
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(r->v[i], v[i], 1e-6);
        EXPECT_NEAR(r->h[i], h[i], 1e-6);
    }
    // The looser tolerance allows for the v4 record holding its numbers as floats, which carry
    // about seven significant digits.
    EXPECT_NEAR(r->r_a, 10, 1e-5);
    EXPECT_NEAR(r->r_h, 2, 1e-5);

    // H written against A x B is turned round on import.
    float hf[3];
    // H occupies three floats from byte 32. Going through memcpy avoids reading a byte buffer
    // through a float pointer; negating the values and writing them back gives a record whose H
    // opposes A x B.
    memcpy(hf, ext.ext.ext_buf + 32, sizeof(hf));
    for (float &f : hf) f = -f;
    memcpy(ext.ext.ext_buf + 32, hf, sizeof(hf));
    Imported flipped;
    ASSERT_EQ(rt_tor_import4(&flipped.ip, &ext.ext, nullptr, nullptr), 0);
    const auto *f = flipped.rec<rt_tor_internal>();
    vect_t axb;
    VCROSS(axb, f->a, f->b);
    // The sign is what matters here: whatever direction was stored, the imported frame must be
    // right-handed, with a x b on the same side as h.
    EXPECT_GT(VDOT(axb, f->h), 0);
}

TEST(TorStorage, MalformedBytesAreRefusedBeforeAnythingIsMade) {
    auto t = make_tor(10, 2);
    Ext v5, v4;
    ASSERT_EQ(rt_tor_export5(&v5.ext, &t->ip, 1.0, nullptr), 0);
    ASSERT_EQ(rt_tor_export4(&v4.ext, &t->ip, 1.0, nullptr), 0);
    struct Case {
        const char *name;
        Ext *src;
        size_t len;
        bool v4;
        unsigned char first;
    };
    const Case cases[] = {
        {"v5 one byte short", &v5, 63, false, 0}, {"v5 one byte long", &v5, 65, false, 0},
        {"v5 empty", &v5, 0, false, 0},           {"v4 short record", &v4, 127, true, 'S'},
        {"v4 not a solid", &v4, 128, true, 'P'},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The spare zeroed byte keeps the vector non-empty for the length 0 case, so data() is
        // usable. Copying the smaller of the two lengths keeps the 65-byte case from reading past
        // the 64-byte source; its last byte stays 0.
        std::vector<unsigned char> bytes(c.len + 1, 0);
        memcpy(bytes.data(), c.src->ext.ext_buf, std::min(c.len, c.src->ext.ext_nbytes));
        // Overwriting the first byte separates the two v4 faults: 'S' with 127 bytes fails on
        // length alone, and 'P' with the full 128 bytes fails on the record kind alone.
        if (c.v4) bytes[0] = c.first;
        // This zu_external only borrows the vector's storage, so it is not freed, and the vector
        // has to outlive the import call.
        zu_external ext = {ZU_EXTERNAL_MAGIC, c.len, bytes.data()};
        Imported got;
        LogCapture log;
        const int ret = c.v4 ? rt_tor_import4(&got.ip, &ext, nullptr, nullptr)
                             : rt_tor_import5(&got.ip, &ext, nullptr, nullptr);
        EXPECT_EQ(ret, -1);
        EXPECT_EQ(got.ip.idb_ptr, nullptr);
        EXPECT_NE(log.text(), "");
    }
    // A record of another kind behind a torus object is fatal.
    const uint32_t magic = t->rec()->magic;
    // EXPECT_EXIT runs describe in a child process, so the exit with status 12 does not end the
    // test run. The magic is put back afterwards because the same record is used again below.
    t->rec()->magic = 0xaaccee92u;
    EXPECT_EXIT(describe(&t->ip, 0), testing::ExitedWithCode(12), "rt_tor_internal");
    t->rec()->magic = magic;

    // Exports of another type's record are refused silently.
    t->ip.idb_type = ID_ELL;
    // The record itself is still a sound torus; only the type id says otherwise, so it is the id
    // that the exports must be checking.
    Ext no;
    EXPECT_EQ(rt_tor_export5(&no.ext, &t->ip, 1.0, nullptr), -1);
    EXPECT_EQ(rt_tor_export4(&no.ext, &t->ip, 1.0, nullptr), -1);
    t->ip.idb_type = ID_TOR;
}

TEST(TorStorage, Describe) {
    auto t = make_tor(10, 2);
    EXPECT_EQ(describe(&t->ip, 0),
              "torus (TOR)\n\tV (0, 0, 0), r1=10 (A), r2=2 (H)\n\tN=(0, 0, 1)\n");
    const std::string verbose = describe(&t->ip, 1);
    EXPECT_NE(verbose.find("\tvector to inner edge = ("), std::string::npos);
    // The edge vectors lie along a with lengths 8 and 12.
    const auto *r = t->rec();
    vect_t au;
    VSCALE(au, r->a, 1.0 / r->r_a);
    char buf[256];
    // Adding 0.0 turns a negative zero into a positive one, since %g would otherwise print "-0"
    // for a component. 12 is r_a + r_h, applied to the unit vector along a.
    snprintf(buf, sizeof(buf), "\tvector to outer edge = (%g, %g, %g)\n", 12 * au[0] + 0.0,
             12 * au[1] + 0.0, 12 * au[2] + 0.0);
    EXPECT_NE(verbose.find(buf), std::string::npos) << verbose;
    // Millimetres to inches.
    EXPECT_EQ(describe(&t->ip, 0, 0.5),
              "torus (TOR)\n\tV (0, 0, 0), r1=5 (A), r2=1 (H)\n"
              "\tN=(0, 0, 0.5)\n");
}

// Ray intersection -------------------------------------------------------------------------

TEST(TorShot, RingTorusSegmentsAndSurfaces) {
    auto t = make_tor(10, 2);
    Prepared p(ID_TOR, &t->ip, "ring");
    ASSERT_EQ(p.ret, 0);
    // Box and radii.
    EXPECT_NEAR(p.solid.st.st_min[0], -12, 1e-12);
    EXPECT_NEAR(p.solid.st.st_min[2], -2, 1e-12);
    EXPECT_NEAR(p.solid.st.st_max[1], 12, 1e-12);
    EXPECT_NEAR(p.solid.st.st_max[2], 2, 1e-12);
    // The box reaches r_a + r_h = 12 in the plane and r_h = 2 along the axis; the bounding radius
    // is the same 12.
    EXPECT_EQ(p.solid.st.st_aradius, 12);

    const point_t start = {-20, 0, 0};
    const vect_t along_x = {1, 0, 0};
    int ret = 0;
    std::vector<ShotSeg> segs = p.shoot(start, along_x, &ret);
    EXPECT_EQ(ret, 4);
    ASSERT_EQ(segs.size(), 2u);
    // Along x the surface is met at -12, -8, 8 and 12, so from -20 the distances are 8, 12, 28 and
    // 32. The far pair comes first in the list, and the return value of 4 counts hits, two per
    // segment. in_surf is 0 for the far segment and 1 for the near one.
    EXPECT_NEAR(segs[0].in, 28, 1e-9);
    EXPECT_NEAR(segs[0].out, 32, 1e-9);
    EXPECT_EQ(segs[0].in_surf, 0);
    EXPECT_NEAR(segs[1].in, 8, 1e-9);
    EXPECT_NEAR(segs[1].out, 12, 1e-9);
    EXPECT_EQ(segs[1].in_surf, 1);

    // Through the hole along the axis, and beside the torus.
    const point_t above = {0, 0, 20}, beside = {0, 20, 5};
    const vect_t down = {0, 0, -1};
    // The axis stays 8 away from the tube, and the ray beside it has y = 20 and z = 5, outside
    // both the 12 and the 2 of the box.
    EXPECT_TRUE(p.shoot(above, down, &ret).empty());
    EXPECT_EQ(ret, 0);
    EXPECT_TRUE(p.shoot(beside, along_x).empty());
}

TEST(TorShot, SpindleTorusCrossingBetweenItsSheetsIsOneSegment) {
    auto t = make_tor(2, 3);
    Prepared p(ID_TOR, &t->ip);
    ASSERT_EQ(p.ret, 0);
    const point_t start = {-10, 0, 0};
    const vect_t along_x = {1, 0, 0};
    int ret = 0;
    std::vector<ShotSeg> segs = p.shoot(start, along_x, &ret);
    EXPECT_EQ(ret, 2);
    ASSERT_EQ(segs.size(), 1u);
    // In the plane of the ray the tube circles span -5 to 1 and -1 to 5 and overlap. From x = -10
    // the four crossings lie at 5, 9, 11 and 15; the two on the inner sheet are dropped and one
    // solid run from 5 to 15 is left.
    EXPECT_NEAR(segs[0].in, 5, 1e-9);
    EXPECT_NEAR(segs[0].out, 15, 1e-9);
    // Above the inner sheet the two tube crossings stay apart.
    const point_t high = {-10, 0, 2.5};
    // The sheets meet on the axis at z = sqrt(9 - 4), about 2.236. At z = 2.5 the circles span
    // about -3.66 to -0.34 and 0.34 to 3.66, so there is a real gap. The far segment is again
    // listed first.
    segs = p.shoot(high, along_x);
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_LT(segs[1].out, segs[0].in);
}

TEST(TorShot, TiltedTorusHitsLieOnTheSurfaceWithOutwardNormals) {
    const point_t v = {3, -1, 2};
    vect_t h = {1, 2, 2};
    VUNITIZE(h);
    auto t = make_tor(5, 1.5, v, h);
    Prepared p(ID_TOR, &t->ip);
    ASSERT_EQ(p.ret, 0);
    const point_t starts[] = {{-20, 1, 3}, {3, 20, 1}, {10, 10, 10}};
    int total = 0;
    for (const auto &s : starts) {
        vect_t dir;
        VSUB2(dir, v, s);
        dir[0] += 4.0;  // aim at the tube rather than the hole
        const std::vector<hit> hits = p.hits(s, dir);
        for (size_t i = 0; i < hits.size(); i++) {
            const hit &hh = hits[i];
            // The function grows with the fourth power of length, so the tolerance is scaled to
            // match: 1e-6 * 2500 = 0.0025. It is a bound on the function's value, not a distance
            // from the surface.
            EXPECT_NEAR(implicit(t->rec(), hh.hit_point), 0.0, 1e-6 * 4 * 25 * 25);
            // Outward: a step along the normal leaves the solid (the function turns positive).
            point_t outside, inside;
            VJOIN1(outside, hh.hit_point, 1e-3, hh.hit_normal);
            VJOIN1(inside, hh.hit_point, -1e-3, hh.hit_normal);
            // The normal must point out of the solid at entry and exit hits alike, whichever way
            // the ray is travelling.
            EXPECT_GT(implicit(t->rec(), outside), 0.0);
            EXPECT_LT(implicit(t->rec(), inside), 0.0);
            EXPECT_NEAR(MAGNITUDE(hh.hit_normal), 1.0, 1e-12);
            total++;
        }
    }
    // Guards against an empty pass: if the rays missed, the loop above would check nothing and
    // still succeed.
    EXPECT_GE(total, 4);
}

TEST(TorShot, CurvatureNormalAndTextureAtTheOutermostPoint) {
    auto t = make_tor(10, 2);
    Prepared p(ID_TOR, &t->ip);
    ASSERT_EQ(p.ret, 0);
    const point_t start = {30, 0, 0};
    const vect_t dir = {-1, 0, 0};
    std::vector<hit> hits = p.hits(start, dir);
    // From x = 30 the crossings are at distances 18, 22, 38 and 42. With the far pair listed
    // first, indices 0 and 1 are 38 and 42, and index 2 is the entry at 18.
    ASSERT_EQ(hits.size(), 4u);
    // The second segment holds the near pair: its in-hit is the outermost point (12, 0, 0).
    hit &h = hits[2];
    EXPECT_NEAR(h.hit_point[0], 12, 1e-9);
    EXPECT_NEAR(h.hit_normal[0], 1, 1e-12);
    curvature cv;
    p.solid.st.st_meth->ft_curve(&cv, &h, &p.solid.st);
    // The two values are one over the radius of the outer equator, 10 + 2 = 12, and one over the
    // tube radius, 2. Both are negative because the surface bends away from its outward normal.
    EXPECT_NEAR(cv.c1, -1.0 / 12, 1e-12);
    EXPECT_NEAR(cv.c2, -0.5, 1e-12);
    // The direction is (N x u) x normal, u the unit radial direction: here along the axis.
    EXPECT_NEAR(fabs(cv.pdir[2]), 1, 1e-12);
    EXPECT_NEAR(VDOT(cv.pdir, h.hit_normal), 0, 1e-12);

    // The starting values are markers: -1 lies outside the valid 0 to 1 range, so an unwritten u
    // or v is caught, and the 7 shows whether uv_du was touched. u is only range-checked, while v
    // is fixed at 0.5 by the point chosen.
    uv_coords uv = {-1, -1, 7, 7};
    p.solid.st.st_meth->ft_uv(&p.rig.ap, &p.solid.st, &h, &uv);
    EXPECT_GE(uv.uv_u, 0);
    EXPECT_LE(uv.uv_u, 1);
    EXPECT_NEAR(uv.uv_v, 0.5, 1e-9);  // the outer equator
    EXPECT_EQ(uv.uv_du, 7);           // left alone
}

TEST(TorShot, MalformedToriAreRefused) {
    struct Case {
        const char *name;
        double db;  // change of |b|
        double r_h;
        const char *message;
    };
    const Case cases[] = {
        {"axes of unequal length", 0.002, 2, "tor(bad):  (|A|=10.000000) != (|B|=10.002000) \n"},
        {"no tube", 0, 0, "tor(bad):  r2 > 0 is not true\nr1 = 10.000000, r2 = 0.000000\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto t = make_tor(10, c.r_h);
        rt_tor_internal *r = t->rec();
        VSCALE(r->b, r->b, (10 + c.db) / 10);
        // r_b is recomputed to match the stretched b, so the record agrees with itself and the
        // mismatch between |A| and |B| is the only fault. With db = 0 the axis is unchanged and
        // r_h = 0 is the fault.
        r->r_b = MAGNITUDE(r->b);
        LogCapture log;
        Prepared p(ID_TOR, &t->ip, "bad");
        EXPECT_EQ(p.ret, 1);
        EXPECT_EQ(log.text(), c.message);
        EXPECT_EQ(p.solid.st.st_specific, nullptr);
    }
    // An in-plane axis leaning out of the plane.
    auto t = make_tor(10, 2);
    // h is +z here, so this adds a component along the normal. The length of a grows only from 10
    // to about 10.0005, which leaves the angle as the fault that gets reported.
    t->rec()->a[2] = 0.1;
    LogCapture log;
    Prepared p(ID_TOR, &t->ip, "bad");
    EXPECT_EQ(p.ret, 1);
    // rfind from position 0 compared with 0 is a starts-with test, so the number printed after
    // "f=" is left open.
    EXPECT_EQ(log.text().rfind("tor(bad):  A not perpendicular to H, f=", 0), 0u) << log.text();
    // A zero normal passes the perpendicularity checks but spans no frame; preparing it used to
    // stop the process on the singular matrix.
    auto flat = make_tor(10, 2);
    VSETALL(flat->rec()->h, 0.0);
    LogCapture flat_log;
    Prepared q(ID_TOR, &flat->ip, "bad");
    EXPECT_EQ(q.ret, 1);
    EXPECT_EQ(flat_log.text(), "tor(bad):  A, B and H do not span space\n");
    EXPECT_EQ(q.solid.st.st_specific, nullptr);
}

TEST(TorShot, VectorShotGivesEachRayTheFarPair) {
    auto t = make_tor(10, 2);
    Prepared p(ID_TOR, &t->ip);
    ASSERT_EQ(p.ret, 0);
    xray rays[2];
    const point_t starts[2] = {{-20, 0, 0}, {0, 0, 20}};
    const vect_t dirs[2] = {{1, 0, 0}, {0, 0, -1}};
    soltab *stps[2] = {&p.solid.st, &p.solid.st};
    xray *rps[2] = {&rays[0], &rays[1]};
    seg segs[2];
    memset(segs, 0, sizeof(segs));
    for (int i = 0; i < 2; i++) {
        memset(&rays[i], 0, sizeof(xray));
        rays[i].magic = RT_RAY_MAGIC;
        VMOVE(rays[i].r_pt, starts[i]);
        VMOVE(rays[i].r_dir, dirs[i]);
    }
    // The call takes parallel arrays with one solid, one ray and one segment per slot, which is
    // why the same solid is listed twice. Each slot has room for a single pair, so the first ray
    // reports 28 to 32 and its nearer pair, 8 to 12, is not returned. A null seg_stp marks a miss.
    rt_tor_vshot(stps, rps, segs, 2, &p.rig.ap);
    EXPECT_EQ(segs[0].seg_stp, &p.solid.st);
    EXPECT_NEAR(segs[0].seg_in.hit_dist, 28, 1e-9);
    EXPECT_NEAR(segs[0].seg_out.hit_dist, 32, 1e-9);
    EXPECT_EQ(segs[1].seg_stp, nullptr);
}

// Drawing and tessellation -----------------------------------------------------------------

TEST(TorPlot, NormalAngleCounts) {
    // 0.05 degrees alone: the mesh gets 3601 segments per circle, the wireframe 3600.
    const double floor = 0.0008726646259971648;
    // The counts follow pi divided by the angle: 0.05 degrees is pi / 3600, giving 3600, and pi /
    // 10 gives 10. The mesh count is one higher than the wireframe count in both cases.
    EXPECT_EQ(toroidal::tess_angle_count(floor, floor), 3601);
    EXPECT_EQ(toroidal::plot_angle_count(floor, floor), 3600);
    // Finer angles are raised to the floor.
    EXPECT_EQ(toroidal::tess_angle_count(1e-6, floor), 3601);
    EXPECT_EQ(toroidal::tess_angle_count(M_PI / 10, floor), 11);
    EXPECT_EQ(toroidal::plot_angle_count(M_PI / 10, floor), 10);
    // The tolerance choice: absolute unless a relative one is set and not larger.
    EXPECT_EQ(toroidal::chosen_tol(0.5, 0, 24), 0.5);
    EXPECT_EQ(toroidal::chosen_tol(0.5, 0.7, 24), 0.5);
    // The relative value is compared before it is scaled: 0.1 is not larger than 0.5, so it is
    // chosen and becomes 0.1 * 24 = 2.4, even though that exceeds the absolute 0.5. With neither
    // value set the result is the same 2.4, a tenth of the size.
    EXPECT_DOUBLE_EQ(toroidal::chosen_tol(0.5, 0.1, 24), 2.4);
    EXPECT_DOUBLE_EQ(toroidal::chosen_tol(0, 0, 24), 2.4);
    // View counts are clamped before they become ints.
    EXPECT_EQ(toroidal::view_count(100, 0, 6), 6);
    // The quotient overflows to infinity, and converting that to int would be undefined, so the
    // upper limit of 3600 must be applied while it is still a double. A zero spacing gives the
    // minimum, 6, and 100 / 10 gives 10 directly.
    EXPECT_EQ(toroidal::view_count(1e300, 1e-300, 6), 3600);
    EXPECT_EQ(toroidal::view_count(100, 10, 6), 10);
}

TEST(TorPlot, WireframeRingsAndTubeCircles) {
    zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
    ttol.abs = 0.5;
    const zn_tol tol = ZN_TOL_INIT_STD;
    // A negative tube radius draws the same curves.
    std::vector<Cmd> drawn[2];
    const double r_h[2] = {2, -2};
    for (int k = 0; k < 2; k++) {
        auto t = make_tor(10, r_h[k]);
        VList vl;
        ASSERT_EQ(rt_tor_plot(&vl.head, &t->ip, &ttol, &tol, nullptr), 0);
        drawn[k] = toroidal_fixture::commands(&vl.head);
    }
    // nw = 6 rings of nlen = 10 points and 10 tube circles of 6 points, each closed.
    ASSERT_EQ(drawn[0].size(), 6u * 11 + 10u * 7);
    // One move starts each closed curve: 6 rings and 10 tube circles. A closed curve repeats its
    // first point, so a ring takes 11 commands and a tube circle 7, or 66 + 70 = 136 in all.
    EXPECT_EQ(toroidal_fixture::moves_in(drawn[0]), 16);
    ASSERT_EQ(drawn[1].size(), drawn[0].size());
    for (size_t i = 0; i < drawn[0].size(); i++) {
        double r = hypot(drawn[0][i].x, drawn[0][i].y);
        EXPECT_GE(r, 8 - 1e-9);
        EXPECT_LE(r, 12 + 1e-9);
    }
    // The first ring is the outer equator.
    EXPECT_NEAR(hypot(drawn[0][0].x, drawn[0][0].y), 12, 1e-9);
    EXPECT_NEAR(drawn[0][0].z, 0, 1e-12);
}

TEST(TorPlot, ViewDrivenWireframe) {
    auto t = make_tor(10, 2);
    const zn_tol tol = ZN_TOL_INIT_STD;
    zview v = toroidal_fixture::make_view(100, 500, 500);
    struct Case {
        const char *name;
        double s_size;
        int sections;  // at least
    };
    const Case cases[] = {{"no size on screen", 0, 3}, {"filling the view", 24, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VList vl;
        ASSERT_EQ(rt_tor_adaptive_plot(&vl.head, &t->ip, &tol, &v, c.s_size), 0);
        const std::vector<Cmd> cmds = toroidal_fixture::commands(&vl.head);
        const int moves = toroidal_fixture::moves_in(cmds);
        EXPECT_GE(moves, 4 + c.sections);
        if (c.s_size == 0) {
            // Four rings and three tube sections, each with 6 points and a closing one: 7 * 7 = 49
            // commands.
            EXPECT_EQ(cmds.size(), 7u * (4 + 3));  // every count at its minimum
        }
        // Every point lies on the torus.
        for (const Cmd &k : cmds) {
            const point_t q = {k.x, k.y, k.z};
            // Only the end points of the drawn segments are tested; the straight chords between
            // them cut through the tube.
            EXPECT_NEAR(implicit(t->rec(), q), 0.0, 1e-6);
        }
    }
}

using toroidal_fixture::tessellate;
using toroidal_fixture::TessResult;

TEST(TorTess, RingTorusIsAClosedGridOfQuads) {
    auto t = make_tor(10, 2);
    TessResult a = tessellate(&t->ip, 0.5);
    ASSERT_EQ(a.ret, 0) << a.log;
    EXPECT_EQ(a.log, "");
    // Ten steps round the axis times six round the tube. The grid wraps in both directions, so it
    // has as many vertices as faces, with no repeated seam row and no open edge.
    EXPECT_EQ(a.mesh.faces_by_size, (std::map<int, int>{{4, 60}}));
    EXPECT_EQ(a.mesh.vertices.size(), 60u);
    EXPECT_EQ(a.mesh.boundary_edges(), 0);
    // Faces point outwards: the enclosed volume is positive and below the true one.
    EXPECT_GT(a.mesh.volume, 0.5 * 789.568);
    // 789.568 is 2 pi^2 * r_a * r_h^2 = 2 pi^2 * 40. The flat quads have their corners on the
    // surface and enclose less than that; an inside-out mesh would give a negative volume.
    EXPECT_LT(a.mesh.volume, 789.568);

    // A negative tube radius is used by its magnitude, after a message.
    auto neg = make_tor(10, -2);
    TessResult b = tessellate(&neg->ip, 0.5);
    ASSERT_EQ(b.ret, 0);
    EXPECT_EQ(b.log, "rt_tor_tess: r_h (-2) is negative; using |r_h| = 2\n");
    EXPECT_EQ(b.mesh.faces_by_size, a.mesh.faces_by_size);
    EXPECT_NEAR(b.mesh.volume, a.mesh.volume, 1e-9);
}

TEST(TorTess, SpindleTorusMeshesItsOuterSheetBetweenTheCusps) {
    const point_t v = {1, 2, 3};
    const vect_t h = {0, 0, 1};
    auto t = make_tor(2, 3, v, h);
    zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
    ttol.abs = 0.5;
    const zn_tol tol = ZN_TOL_INIT_STD;
    model *m = nmg_mm();
    nmgregion *r = nullptr;
    ASSERT_EQ(rt_tor_tess(&r, m, &t->ip, &ttol, &tol), 0);
    // The survey keeps pointers to vertices owned by the model, and their coordinates are read
    // below, so the model is built here by hand and nmg_km comes last.
    const ShellSurvey mesh = toroidal_fixture::survey_shell(r);
    // nlen = nw = 6: two fans of 6 triangles and 5 bands of 6 quads.
    EXPECT_EQ(mesh.faces_by_size, (std::map<int, int>{{3, 12}, {4, 30}}));
    EXPECT_EQ(mesh.boundary_edges(), 0);
    EXPECT_EQ(mesh.degenerate, 0);
    EXPECT_GT(mesh.volume, 0);
    int cusps = 0;
    for (const vertex *vx : mesh.vertices) {
        const fastf_t *c = vx->vg_p->coord;
        if (fabs(c[0] - 1) < 1e-9 && fabs(c[1] - 2) < 1e-9) {
            // The outer sheet reaches the axis where 2 + 3 cos t = 0, at a height of 3 sin t =
            // sqrt(9 - 4) on either side of the centre. Each cusp has to be a single shared vertex
            // closing a fan of triangles; a band of quads there would have collapsed edges.
            EXPECT_NEAR(fabs(c[2] - 3), sqrt(5.0), 1e-9);
            cusps++;
        }
    }
    EXPECT_EQ(cusps, 2);
    nmg_km(m);
}

TEST(TorTess, DegenerateTori) {
    struct Case {
        const char *name;
        double r_a, r_h;
        int ret;
        const char *log;
        size_t vertices;
    };
    // The two zero radii are errors and return -1. A tube that is merely thinner than the
    // tolerance, 0.0001 against 0.0005, counts as success with an empty mesh, so callers must be
    // ready for a result of 0 without vertices.
    const Case cases[] = {
        {"no sweep radius", 0, 2, -1, "rt_tor_tess: r1 (r_a=0) must be > 0\n", 0},
        {"no tube", 10, 0, -1, "rt_tor_tess: r2 (r_h=0) must be != 0\n", 0},
        {"tube under the tolerance", 10, 1e-4, 0,
         "rt_tor_tess: tube radius (0.0001) smaller than calculational tolerance (0.0005); "
         "returning empty mesh\n",
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto t = make_tor(c.r_a, c.r_h);
        TessResult got = tessellate(&t->ip, 0.5);
        EXPECT_EQ(got.ret, c.ret);
        EXPECT_EQ(got.log, c.log);
        EXPECT_EQ(got.mesh.vertices.size(), c.vertices);
    }
}

// Measures, editing aids and mirroring ------------------------------------------------------

TEST(TorMeasure, ClosedFormsAndTheSampledSpindle) {
    auto ring = make_tor(10, 2);
    fastf_t area = 0, vol = 0;
    rt_tor_surf_area(&area, &ring->ip);
    rt_tor_volume(&vol, &ring->ip);
    // Area is 4 pi^2 * r_a * r_h and volume is 2 pi^2 * r_a * r_h^2. With r_h = 2 both come to
    // 789.568, so that figure alone cannot tell the two measures apart.
    EXPECT_NEAR(area, 4 * M_PI * M_PI * 20, 1e-9);
    EXPECT_NEAR(vol, 2 * M_PI * M_PI * 40, 1e-9);
    EXPECT_NEAR(area, 789.568, 1e-3);

    // Horn torus: still the closed forms.
    auto horn = make_tor(2, 2);
    rt_tor_volume(&vol, &horn->ip);
    EXPECT_NEAR(vol, 2 * M_PI * M_PI * 8, 1e-9);

    // Spindle (2, 3): the outer sheet's solid, integrated by slices, against the estimate.
    double exact_vol = 0, exact_area = 0;
    const int n = 20000;
    for (int i = 0; i < n; i++) {
        const double z = -3 + 6 * (i + 0.5) / n, s = sqrt(9 - z * z);
        // At height z the tube circle has half-width s, so the slice is a ring from 2 - s to 2 +
        // s. Where s exceeds 2 the inner radius is clamped to 0 and the slice is a full disc; at z
        // = 2.5, s is about 1.66 and a hole of radius 0.34 remains.
        const double outer = 2 + s, inner = fmax(0.0, 2 - s);
        exact_vol += M_PI * (outer * outer - inner * inner) * 6.0 / n;
    }
    // The angle at which the tube circle meets the axis, from 2 + 3 cos t = 0. Stopping there
    // leaves out the inner sheet; each strip is a circumference, 2 pi (2 + 3 cos t), times an arc
    // of 3 dt.
    const double tmax = acos(-2.0 / 3.0);
    for (int i = 0; i < n; i++) {
        const double tt = -tmax + 2 * tmax * (i + 0.5) / n;
        exact_area += 2 * M_PI * (2 + 3 * cos(tt)) * 3 * (2 * tmax / n);
    }
    auto spindle = make_tor(2, 3);
    rt_tor_volume(&vol, &spindle->ip);
    rt_tor_surf_area(&area, &spindle->ip);
    // The 3 percent margin is for the estimate being tested; the 20000 midpoint slices are far
    // closer to the true value than that.
    EXPECT_NEAR(vol, exact_vol, 0.03 * exact_vol);
    EXPECT_NEAR(area, exact_area, 0.03 * exact_area);

    point_t c;
    const point_t v = {1, 2, 3};
    auto moved = make_tor(10, 2, v);
    rt_tor_centroid(&c, &moved->ip);
    EXPECT_EQ(c[0], 1);
    EXPECT_EQ(c[2], 3);
}

TEST(TorEdit, LabelsKeyPointAndPerturbation) {
    auto t = make_tor(10, 2);
    rt_point_labels labels[4];
    // Four labels need four slots, and with room for three the call returns 0 instead of a partial
    // set.
    EXPECT_EQ(rt_tor_labels(labels, 3, nullptr, &t->ip, nullptr), 0);
    ASSERT_EQ(rt_tor_labels(labels, 4, nullptr, &t->ip, nullptr), 4);
    const char *names[4] = {"V", "I", "O", "H"};
    // Distances from the axis: the centre, the inner edge 10 - 2, the outer edge 10 + 2, and the
    // tube centre for H. The H label also sits one unit up, the length of the normal. hypot is
    // used so the test does not depend on which way a points in the plane.
    const double reach[4] = {0, 8, 12, 10};
    const double height[4] = {0, 0, 0, 1};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(names[i]);
        EXPECT_STREQ(labels[i].str, names[i]);
        EXPECT_NEAR(hypot(labels[i].pt[0], labels[i].pt[1]), reach[i], 1e-12);
        EXPECT_NEAR(labels[i].pt[2], height[i], 1e-12);
    }

    const mat_t shift = {1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    point_t pt;
    // A null name selects the default "V", and its position comes back after the matrix: the
    // translation of 5 moves the origin to x = 5. A name the torus does not know gives null.
    EXPECT_STREQ(rt_tor_keypoint(&pt, nullptr, shift, &t->ip, nullptr), "V");
    EXPECT_EQ(pt[0], 5);
    EXPECT_EQ(rt_tor_keypoint(&pt, "H", shift, &t->ip, nullptr), nullptr);

    rt_db_internal *out = nullptr;
    // A factor of zero succeeds without making a copy, so a caller must check the output pointer
    // as well as the return value. With 0.1 the amount is added to each radius: 10.1 and 2.1.
    EXPECT_EQ(rt_tor_perturb(&out, &t->ip, 0, 0.0), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(rt_tor_perturb(nullptr, &t->ip, 0, 0.1), 1);
    ASSERT_EQ(rt_tor_perturb(&out, &t->ip, 0, 0.1), 0);
    ASSERT_NE(out, nullptr);
    const auto *r = static_cast<const rt_tor_internal *>(out->idb_ptr);
    EXPECT_DOUBLE_EQ(r->r_a, 10.1);
    EXPECT_DOUBLE_EQ(r->r_h, 2.1);
    EXPECT_DOUBLE_EQ(r->r_b, 10.1);
    {
        // The scope ends the prepared solid before the record it was made from is freed. The
        // perturbed copy belongs to the caller, who releases its contents first and then the
        // rt_db_internal itself.
        Prepared p(ID_TOR, out);
        EXPECT_EQ(p.ret, 0);
    }
    rt_db_free_internal(out);
    zu_free(out, "rt_db_internal");
}

TEST(TorMirror, ReflectionKeepsATorusThatPrepares) {
    db_i *dbip = db_open_inmem();
    struct Case {
        const char *name;
        point_t pt;
        vect_t n;
        point_t v_after;
    };
    const Case cases[] = {
        {"plane x = 5", {5, 0, 0}, {1, 0, 0}, {9, 2, 3}},
        {"plane z = 0", {0, 0, 0}, {0, 0, 1}, {1, 2, -3}},
        {"plane x = y", {0, 0, 0}, {M_SQRT1_2, -M_SQRT1_2, 0}, {2, 1, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const point_t v = {1, 2, 3};
        vect_t h = {1, 0, 1};
        VUNITIZE(h);
        auto t = make_tor(10, 2, v, h);
        vect_t n;
        VMOVE(n, c.n);
        // The same pointer comes back, so the torus is mirrored in place, and h below is the
        // untouched copy of the original normal. For x = 5 the centre goes from 1 to 2 * 5 - 1 =
        // 9; for x = y the first two coordinates swap.
        ASSERT_EQ(rt_mirror(dbip, &t->ip, c.pt, n), &t->ip);
        const auto *r = t->rec();
        for (int i = 0; i < 3; i++) EXPECT_NEAR(r->v[i], c.v_after[i], 1e-12);
        // The normal is reflected as a direction; the axes follow it.
        vect_t expect;
        // The plane's offset plays no part for a direction: h - 2 (h.n) n. With the plane x = 5,
        // (0.707, 0, 0.707) becomes (-0.707, 0, 0.707).
        VJOIN1(expect, h, -2 * VDOT(h, c.n), c.n);
        for (int i = 0; i < 3; i++) EXPECT_NEAR(r->h[i], expect[i], 1e-12);
        EXPECT_NEAR(VDOT(r->a, r->h), 0, 1e-12);
        EXPECT_NEAR(VDOT(r->b, r->h), 0, 1e-12);
        EXPECT_EQ(r->r_a, 10);
        Prepared p(ID_TOR, &t->ip);
        EXPECT_EQ(p.ret, 0);
    }
    db_close(dbip);
}

// B-rep conversion --------------------------------------------------------------------------

TEST(TorBrep, OneRevolvedFaceOnTheTorus) {
    const point_t v = {1, 2, 3};
    vect_t h = {0, 1, 1};
    VUNITIZE(h);
    auto t = make_tor(10, 2, v, h);
    ON_Brep brep;
    ON_Brep *bp = &brep;
    const zn_tol tol = ZN_TOL_INIT_STD;
    // bp already points to a B-rep, so the face is added there and the pointer must stay the same.
    rt_tor_brep(&bp, &t->ip, &tol);
    ASSERT_EQ(bp, &brep);
    ASSERT_EQ(brep.m_F.Count(), 1);
    EXPECT_TRUE(brep.IsValid());
    const ON_Surface *s = brep.m_F[0].SurfaceOf();
    ASSERT_NE(s, nullptr);
    EXPECT_NE(ON_RevSurface::Cast(s), nullptr);
    // Domains scaled by the circles' lengths.
    EXPECT_NEAR(s->Domain(0).Length(), 2 * M_PI * 10, 1e-9);
    EXPECT_NEAR(s->Domain(1).Length(), 2 * M_PI * 2, 1e-9);
    for (double fu : {0.0, 0.3, 0.71}) {
        for (double fv : {0.1, 0.5, 0.9}) {
            const ON_Interval du = s->Domain(0), dv = s->Domain(1);
            const ON_3dPoint p = s->PointAt(du.ParameterAt(fu), dv.ParameterAt(fv));
            const point_t q = {p.x, p.y, p.z};
            // As with the ray hits, the bound is scaled to the function: 144 is the outer radius
            // squared, giving about 0.008.
            EXPECT_NEAR(implicit(t->rec(), q), 0.0, 1e-7 * 4 * 144 * 144);
        }
    }

    // Into a new B-rep when the caller has none.
    ON_Brep *fresh = nullptr;
    rt_tor_brep(&fresh, &t->ip, &tol);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->m_F.Count(), 1);
    // The conversion allocated this B-rep because the pointer was null, and ownership passed to
    // the caller.
    delete fresh;
}
