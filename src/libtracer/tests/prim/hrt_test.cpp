// The heart: storage, description, preparation, ray intersection and normals, measures, the
// perturbed copy and the wireframe.

#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/hrt.h>
#include <tracer/prim_util.h>
#include <zg/tol.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <memory>
#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "toroidal_fixture.h"

using toroidal_fixture::Cmd;
using toroidal_fixture::Ext;
using toroidal_fixture::Imported;
using toroidal_fixture::Prepared;
using toroidal_fixture::VList;

namespace {

using Hrt = toroidal_fixture::Obj<rt_hrt_internal>;

// The vectors are indexed 0 to 2 with no size check, so a caller must pass three numbers in each.
// The axes are stored as given, with no test for length or right angles, which is what lets
// PreparationChecks store a zero X or a leaning Y.
std::unique_ptr<Hrt> make_hrt(const std::vector<double> &v, const std::vector<double> &x,
                              const std::vector<double> &y, const std::vector<double> &z,
                              double d = 1.0) {
    auto h = std::make_unique<Hrt>(ID_HRT, RT_HRT_INTERNAL_MAGIC);
    VSET(h->rec()->V, v[0], v[1], v[2]);
    VSET(h->rec()->X, x[0], x[1], x[2]);
    VSET(h->rec()->Y, y[0], y[1], y[2]);
    VSET(h->rec()->Z, z[0], z[1], z[2]);
    h->rec()->d = d;
    return h;
}

// With axes of length 10 a model point is ten times its unit coordinates, so a ray at z = 5
// crosses the heart at unit height 0.5. d keeps its default of 1.
std::unique_ptr<Hrt> big_heart() {
    return make_hrt({0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10});
}

// The heart's function at model point p (negative inside).
double implicit(const rt_hrt_internal *h, const point_t p) {
    vect_t w;
    VSUB2(w, p, h->V);
    // Dividing the projection by the squared axis length gives unit coordinates: p = V + X gives x
    // = 1 whatever the length of X. This holds only while X, Y and Z are perpendicular; otherwise
    // one axis leaks into the coordinate of another. d takes no part.
    const double x = VDOT(w, h->X) / MAGSQ(h->X), y = VDOT(w, h->Y) / MAGSQ(h->Y);
    const double z = VDOT(w, h->Z) / MAGSQ(h->Z);
    // At V, g is -1 and so is the result. At unit (1, 0, 0) both terms are 0, which is on the
    // surface. At (1, 0, 0.5) g is 0.25 and 0.015625 - 0.125 is negative, so above the waist the
    // heart reaches past x = 1.
    const double g = x * x + 2 * y * y + z * z - 1;
    return g * g * g - (x * x + y * y / 10) * z * z * z;
}

}  // namespace

TEST(HrtStorage, V5RoundTripScalesEverythingButD) {
    auto h = make_hrt({1, 2, 3}, {2, 0, 0}, {0, 3, 0}, {0, 0, 4}, 1.5);
    Ext ext;
    ASSERT_EQ(rt_hrt_export5(&ext.ext, &h->ip, 25.4, nullptr), 0);
    // 104 bytes are 13 doubles: V, X, Y and Z take twelve and d the last. Indices 0, 3 and 11
    // below are V[0], X[0] and Z[2], so the 4 of Z becomes 4 * 25.4 = 101.6.
    ASSERT_EQ(ext.ext.ext_nbytes, 104u);
    const std::vector<double> d = toroidal_fixture::doubles_of(ext.ext);
    EXPECT_DOUBLE_EQ(d[0], 25.4);
    EXPECT_DOUBLE_EQ(d[3], 50.8);
    EXPECT_DOUBLE_EQ(d[11], 101.6);
    EXPECT_EQ(d[12], 1.5);
    Imported back;
    ASSERT_EQ(rt_hrt_import5(&back.ip, &ext.ext, nullptr, nullptr), 0);
    EXPECT_EQ(back.ip.idb_type, ID_HRT);
    EXPECT_DOUBLE_EQ(back.rec<rt_hrt_internal>()->Y[1], 76.2);
    EXPECT_EQ(back.rec<rt_hrt_internal>()->d, 1.5);

    // A matrix moves and scales the axes but not d.
    const mat_t m = {2, 0, 0, 1, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    // Input and output are the same record, so the transform has to work in place. V[0] becomes
    // 25.4 * 2 + 1 = 51.8; the axes take the factor 2 but not the shift, so Z[2] becomes 101.6 * 2
    // = 203.2.
    ASSERT_EQ(rt_hrt_mat(&back.ip, m, &back.ip), 0);
    EXPECT_DOUBLE_EQ(back.rec<rt_hrt_internal>()->V[0], 51.8);
    EXPECT_DOUBLE_EQ(back.rec<rt_hrt_internal>()->Z[2], 203.2);
    EXPECT_EQ(back.rec<rt_hrt_internal>()->d, 1.5);

    for (size_t len : {0, 103, 105}) {
        SCOPED_TRACE(len);
        // The eight spare bytes give length 0 a real buffer too, so the refusal has to come from
        // the length, not from a null pointer.
        std::vector<unsigned char> bytes(len + 8, 0);
        zu_external bad = {ZU_EXTERNAL_MAGIC, len, bytes.data()};
        Imported none;
        EXPECT_EQ(rt_hrt_import5(&none.ip, &bad, nullptr, nullptr), -1);
        EXPECT_EQ(none.ip.idb_ptr, nullptr);
    }
    h->ip.idb_type = ID_ELL;
    Ext no;
    EXPECT_EQ(rt_hrt_export5(&no.ext, &h->ip, 1.0, nullptr), -1);
    EXPECT_EQ(no.ext.ext_buf, nullptr);
    h->ip.idb_type = ID_HRT;
}

TEST(HrtStorage, Describe) {
    // The extra 1e-8 on V[0] must not show in the text, which prints the coordinate as 2.
    auto h = make_hrt({2.00000001, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 3}, 0.5);
    zu_vls str = {ZU_VLS_MAGIC, nullptr, 0, 0, 0};
    zu_vls_init(&str);
    ASSERT_EQ(rt_hrt_describe(&str, &h->ip, 0, 1.0), 0);
    EXPECT_STREQ(zu_vls_addr(&str),
                 "Heart (HRT)\n\tV (2, 0, 0)\n\tXdir (1, 0, 0) mag=1\n"
                 "\tYdir (0, 2, 0) mag=2\n\tZdir (0, 0, 3) mag=3\n\td=0.5\n");
    zu_vls_trunc(&str, 0);
    ASSERT_EQ(rt_hrt_describe(&str, &h->ip, 1, 1.0), 0);
    // The direction cosines are printed as angles in degrees: Z lies along z, hence 90 to x, 90 to
    // y and 0 to z.
    EXPECT_NE(std::string(zu_vls_addr(&str)).find("\tZdir direction cosines=(90, 90, 0)\n"),
              std::string::npos)
        << zu_vls_addr(&str);
    zu_vls_free(&str);
}

TEST(HrtShot, KnownSegmentAndNormalsOfTheSurface) {
    auto h = big_heart();
    Prepared p(ID_HRT, &h->ip);
    ASSERT_EQ(p.ret, 0);
    // At unit height 0.5 and y = 0 the surface satisfies (x^2 - 0.75)^3 = 0.125 x^2, so x is about
    // 1.138. Scaled by 10 and seen from x = -100, the hits lie at 100 - 11.38 and 100 + 11.38.
    const point_t start = {-100, 0, 5};
    const vect_t along_x = {1, 0, 0};
    int ret = 0;
    const std::vector<ShotSeg> segs = p.shoot(start, along_x, &ret);
    EXPECT_EQ(ret, 2);
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_NEAR(segs[0].in, 88.62, 0.01);
    EXPECT_NEAR(segs[0].out, 111.38, 0.01);
    EXPECT_EQ(segs[0].in_surf, 0);

    // Beside the heart.
    const point_t beside = {-100, 30, 5};
    EXPECT_TRUE(p.shoot(beside, along_x, &ret).empty());
    EXPECT_EQ(ret, 0);

    // An oblique heart: every hit lies on the surface and its normal is the unit gradient of
    // the function there, pointing out.
    auto o = make_hrt({1, 2, 3}, {0, 6, 0}, {0, 0, 4}, {8, 0, 0});
    Prepared q(ID_HRT, &o->ip);
    ASSERT_EQ(q.ret, 0);
    const point_t starts[] = {{1, -50, 3.5}, {-40, 3, 2}, {30, 30, 30}, {5, 3, -40}};
    int checked = 0;
    for (const auto &s : starts) {
        vect_t dir;
        VSUB2(dir, o->rec()->V, s);
        // The shift makes the ray pass through V + (1, 0, 0), which is unit point (0, 0, 0.125)
        // because Z is 8 long. That point is inside the heart, so all four rays must hit, yet none
        // is aimed at V itself.
        dir[0] += 1.0;
        for (const hit &hh : q.hits(s, dir)) {
            vect_t grad;
            const double e = 1e-6;
            for (int i = 0; i < 3; i++) {
                point_t a, b;
                VMOVE(a, hh.hit_point);
                VMOVE(b, hh.hit_point);
                a[i] += e;
                b[i] -= e;
                // Stepping to both sides cancels the error that is linear in e. The function is
                // negative inside, so this gradient points out of the solid and a normal of the
                // wrong sign fails below.
                grad[i] = (implicit(o->rec(), a) - implicit(o->rec(), b)) / (2 * e);
            }
            // On the surface: the function changes sign within 1e-5 of the hit along the ray.
            point_t before, after;
            VJOIN1(before, hh.hit_point, -1e-5, q.rig.ap.a_ray.r_dir);
            VJOIN1(after, hh.hit_point, 1e-5, q.rig.ap.a_ray.r_dir);
            EXPECT_LE(implicit(o->rec(), before) * implicit(o->rec(), after), 0.0);
            // Only the direction is compared; the length of the gradient depends on the lengths of
            // the axes.
            VUNITIZE(grad);
            for (int i = 0; i < 3; i++) EXPECT_NEAR(hh.hit_normal[i], grad[i], 1e-5);
            checked++;
        }
    }
    // Without this floor, rays that returned no hits would skip the checks above and the test
    // would still pass.
    EXPECT_GE(checked, 6);

    // The box holds the surface: corners of the hits stay inside it.
    for (int i = 0; i < 3; i++) {
        // This checks the order of the bounds on each axis; BoxEnclosesTheSolid tests points
        // against the box.
        EXPECT_LE(q.solid.st.st_min[i], q.solid.st.st_max[i]);
    }
    EXPECT_EQ(q.solid.st.st_aradius, q.solid.st.st_bradius);
}

TEST(HrtShot, BoxEnclosesTheSolid) {
    // X and Y are both 5 long and perpendicular (-12 + 12 = 0) but turned in the xy plane, so the
    // box cannot be read off from the axis lengths alone.
    auto o = make_hrt({1, 2, 3}, {3, 4, 0}, {-4, 3, 0}, {0, 0, 2});
    Prepared q(ID_HRT, &o->ip);
    ASSERT_EQ(q.ret, 0);
    // Sample the unit solid on a grid; every inside point lies in the box and the sphere.
    int inside = 0;
    for (double x = -1.2; x <= 1.2; x += 0.05)
        for (double y = -0.8; y <= 0.8; y += 0.05)
            for (double z = -1.1; z <= 1.3; z += 0.05) {
                point_t p;
                for (int i = 0; i < 3; i++)
                    p[i] = o->rec()->V[i] + x * o->rec()->X[i] + y * o->rec()->Y[i] +
                           z * o->rec()->Z[i];
                // A value of 0 counts as inside, so a sample exactly on the surface must lie
                // within the bounds too.
                if (implicit(o->rec(), p) > 0) continue;
                inside++;
                for (int i = 0; i < 3; i++) {
                    EXPECT_GE(p[i], q.solid.st.st_min[i]);
                    EXPECT_LE(p[i], q.solid.st.st_max[i]);
                }
                EXPECT_LE(DIST_PNT_PNT(p, q.solid.st.st_center), q.solid.st.st_aradius);
            }
    EXPECT_GT(inside, 1000);
}

// A d of 0, a leaning Y and a zero X refuse the solid with 1, while a d of 20000 is only reported
// and still returns 0. The log is compared whole, so an additional message fails the case as well.
TEST(HrtShot, PreparationChecks) {
    struct Case {
        const char *name;
        std::vector<double> x, y;
        double d;
        int ret;
        const char *log;
    };
    const Case cases[] = {
        {"d of 0",
         {1, 0, 0},
         {0, 1, 0},
         0,
         1,
         "rt_hrt_prep(): hrt(h) near-zero length <d> distance to cusps (0) causes problems\n"},
        {"very large d",
         {1, 0, 0},
         {0, 1, 0},
         20000,
         0,
         "rt_hrt_prep(): hrt(h) very large <d> distance to cusps (20000) causes problems\n"},
        {"X leaning on Y",
         {1, 0, 0},
         {0.001, 1, 0},
         1,
         1,
         "rt_hrt_prep(): hrt(h) X not perpendicular to Y, f=0.001000\n"},
        {"zero X",
         {0, 0, 0},
         {0, 1, 0},
         1,
         1,
         "rt_hrt_prep(): hrt(h) near-zero length X(0), Y(1), or Z(1) vector\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto h = make_hrt({0, 0, 0}, c.x, c.y, {0, 0, 1}, c.d);
        // The capture has to exist before Prepared, whose constructor runs the preparation that
        // logs. The "h" passed there is the name that appears as hrt(h) in the messages.
        LogCapture log;
        Prepared p(ID_HRT, &h->ip, "h");
        EXPECT_EQ(p.ret, c.ret);
        EXPECT_EQ(log.text(), c.log);
    }
}

TEST(HrtShot, VectorShotGivesTheFarPair) {
    auto h = big_heart();
    Prepared p(ID_HRT, &h->ip);
    ASSERT_EQ(p.ret, 0);
    xray rays[2];
    const point_t starts[2] = {{-100, 0, 5}, {-100, 50, 5}};
    // Entries with the same index in stps, rps and segs belong together, and both rays go to one
    // solid. The first repeats the ray of the known segment; the second, at y = 50, passes beside
    // the heart and is told apart by its null seg_stp.
    soltab *stps[2] = {&p.solid.st, &p.solid.st};
    xray *rps[2] = {&rays[0], &rays[1]};
    seg segs[2];
    memset(segs, 0, sizeof(segs));
    for (int i = 0; i < 2; i++) {
        memset(&rays[i], 0, sizeof(xray));
        VMOVE(rays[i].r_pt, starts[i]);
        VSET(rays[i].r_dir, 1, 0, 0);
    }
    rt_hrt_vshot(stps, rps, segs, 2, &p.rig.ap);
    EXPECT_EQ(segs[0].seg_stp, &p.solid.st);
    EXPECT_NEAR(segs[0].seg_in.hit_dist, 88.62, 0.01);
    EXPECT_NEAR(segs[0].seg_out.hit_dist, 111.38, 0.01);
    EXPECT_EQ(segs[1].seg_stp, nullptr);
}

TEST(HrtMeasure, AreaCentroidAndPerturbation) {
    auto h = big_heart();
    point_t c;
    rt_hrt_centroid(&c, &h->ip);
    // With Z 10 long this is 0.2835 of its length above V.
    EXPECT_NEAR(c[2], 2.835, 1e-12);
    fastf_t area = 0, vol = 0;
    rt_hrt_surf_area(&area, &h->ip);
    OBJ[ID_HRT].ft_volume(&vol, &h->ip);
    // Between the waist ellipsoid's measures and those of the box.
    EXPECT_GT(vol, 4.0 / 3 * M_PI * 1000 * 0.5);
    EXPECT_LT(vol, 2.3 * 1.46 * 2.26 * 1000);
    EXPECT_GT(area, 0.5 * 4 * M_PI * 100);
    EXPECT_LT(area, 2 * (2.3 * 1.46 + 2.3 * 2.26 + 1.46 * 2.26) * 100);

    rt_db_internal *out = nullptr;
    // A factor of 0 succeeds without making a copy, so out stays null.
    EXPECT_EQ(rt_hrt_perturb(&out, &h->ip, 0, 0), 0);
    EXPECT_EQ(out, nullptr);
    auto small = make_hrt({0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1);
    ASSERT_EQ(rt_hrt_perturb(&out, &small->ip, 0, 1), 0);
    const auto *p = static_cast<const rt_hrt_internal *>(out->idb_ptr);
    // The factor is added to the lengths, not multiplied in: X goes from 2 to 3, where doubling
    // would give 4. d grows by 1 as well.
    EXPECT_DOUBLE_EQ(p->X[0], 3);
    EXPECT_DOUBLE_EQ(p->Y[1], 2);
    EXPECT_EQ(p->d, 2);
    // The record inside goes first, then the allocated holder; the other order would read freed
    // memory.
    rt_db_free_internal(out);
    zu_free(out, "rt_db_internal");
}

TEST(HrtPlot, FixedEllipsesMeridiansAndTheConeToTheCusp) {
    auto h = make_hrt({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
    ttol.rel = 0.01;
    const zn_tol tol = ZN_TOL_INIT_STD;
    VList vl;
    ASSERT_EQ(rt_hrt_plot(&vl.head, &h->ip, &ttol, &tol, nullptr), 0);
    const std::vector<Cmd> cmds = toroidal_fixture::commands(&vl.head);
    // E2 (the second ellipse, 25 commands each): height 0.3399, semi-axes 0.99 and 0.61.
    ASSERT_GT(cmds.size(), 13u * 25 + 23 * 16);
    // Command 25 is the opening move of E2, so 26 is its first draw, at the full x semi-axis with
    // y = 0.
    const Cmd &e2 = cmds[25 + 1];
    EXPECT_EQ(e2.c, ZV_VLIST_LINE_DRAW);
    EXPECT_DOUBLE_EQ(e2.x, 0.99);
    EXPECT_DOUBLE_EQ(e2.y, 0);
    EXPECT_DOUBLE_EQ(e2.z, 0.3399);
    // The first meridian joins E2's point 1 to E3's point 1.
    const Cmd &m0 = cmds[13 * 25], &m1 = cmds[13 * 25 + 1];
    EXPECT_EQ(m0.c, ZV_VLIST_LINE_MOVE);
    // These are the cosine and sine of 18 degrees cut to five places. EXPECT_DOUBLE_EQ allows only
    // a few units in the last place, so values from cos and sin would not match.
    EXPECT_DOUBLE_EQ(m0.x, 0.99 * 0.95105);
    EXPECT_DOUBLE_EQ(m0.y, 0.61 * 0.30901);
    EXPECT_DOUBLE_EQ(m0.z, 0.3399);
    EXPECT_DOUBLE_EQ(m1.z, 0.48357);

    // The drawing ends with n lines from the cusp (0, 0, -1), n from the tolerance 2 0.61 0.01.
    const int n = rt_num_circular_segments(2 * 0.61 * 0.01, 0.8);
    // The size is unsigned, so a shorter list would make the index below wrap round instead of
    // going negative.
    ASSERT_GT(cmds.size(), 2u * n);
    for (int j = 0; j < n; j++) {
        // The last 2n commands are pairs, and the even ones are the moves to the cusp, which is V
        // - Z.
        const Cmd &mv = cmds[cmds.size() - 2 * n + 2 * j];
        EXPECT_EQ(mv.c, ZV_VLIST_LINE_MOVE);
        EXPECT_EQ(mv.x, 0);
        EXPECT_EQ(mv.z, -1);
    }
}

TEST(HrtPlot, AxesAlongOtherModelAxesUseTheDiagonalComponents) {
    // X along y: its x component (0) flattens the fixed ellipses' widths.
    auto h = make_hrt({0, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1});
    zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
    ttol.abs = 0.05;
    VList vl;
    // Both tolerances were given in the test above; here the last ones are null and the plot must
    // still succeed with only ttol.
    ASSERT_EQ(rt_hrt_plot(&vl.head, &h->ip, &ttol, nullptr, nullptr), 0);
    const std::vector<Cmd> cmds = toroidal_fixture::commands(&vl.head);
    for (int k = 0; k < 25; k++) {
        // X[0] and Y[1] are both 0 here, so all 25 commands of E2 fall on one point of the axis,
        // while Z[2] = 1 still gives the height.
        const Cmd &e2 = cmds[25 + k];
        EXPECT_DOUBLE_EQ(e2.x, 0);
        EXPECT_DOUBLE_EQ(e2.y, 0);
        EXPECT_DOUBLE_EQ(e2.z, 0.3399);
    }
}
