// The elliptical torus: storage, ray intersection, section points, drawing, tessellation,
// measures, editing aids and mirroring.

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
#include <tracer/prim/eto.h>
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
using toroidal_fixture::ShellSurvey;
using toroidal_fixture::Prepared;
using toroidal_fixture::VList;

namespace {

using Eto = toroidal_fixture::Obj<rt_eto_internal>;

// Builds a record from plain numbers without validating them, so tests can also create records the
// library must refuse. N need not be unit length. Each vector must hold at least three values,
// because the indexing is unchecked. The caller owns the object through the returned pointer.
std::unique_ptr<Eto> make_eto(const std::vector<double> &v, const std::vector<double> &n,
                              const std::vector<double> &c, double r, double r_d) {
    auto e = std::make_unique<Eto>(ID_ETO, RT_ETO_INTERNAL_MAGIC);
    VSET(e->rec()->V, v[0], v[1], v[2]);
    VSET(e->rec()->N, n[0], n[1], n[2]);
    VSET(e->rec()->C, c[0], c[1], c[2]);
    e->rec()->r = r;
    e->rec()->r_d = r_d;
    return e;
}

// The example of the tests: a section with |C| = 2 across the sweep plane and r_d = 1, at 5.
std::unique_ptr<Eto> flat_eto() {
    // C is perpendicular to N, so in meridian coordinates the section spans distance 5 - 2 = 3 to
    // 5 + 2 = 7 from the axis and height -1 to 1. The expected numbers below that use this record
    // follow from those ranges.
    return make_eto({0, 0, 0}, {0, 0, 1}, {2, 0, 0}, 5, 1);
}

// The section's function at p (negative inside): the section's ellipse in meridian coordinates,
// its major axis tilted by the signed angle of C to the sweep plane.
double implicit(const rt_eto_internal *e, const point_t p) {
    // Works on a unit copy of N, since records may carry an N of any nonzero length. Only the half
    // plane at nonnegative distance from the axis is evaluated, so the result suits sections that
    // stay clear of the axis. For the flat example at (7, 0, 0): rho = 7, u = 2, a = 1, b = 0,
    // result 0.
    vect_t n, w;
    VMOVE(n, e->N);
    VUNITIZE(n);
    VSUB2(w, p, e->V);
    const double z = VDOT(w, n);
    // Rounding can make the difference slightly negative for a point on the axis; the clamp keeps
    // sqrt from returning NaN.
    const double rho = sqrt(fmax(MAGSQ(w) - z * z, 0.0));
    const double rc = MAGNITUDE(e->C);
    // The sign of sa is kept on purpose: it tells a section tilted up from one tilted down, which
    // the magnitude alone cannot do.
    const double sa = VDOT(e->C, n) / rc, ca = sqrt(1 - sa * sa);
    const double u = rho - e->r;
    const double a = (ca * u + sa * z) / rc, b = (-sa * u + ca * z) / e->r_d;
    return a * a + b * b - 1.0;
}

// Sets only the absolute tolerance and leaves the others zero. The drawing status comes back
// through ret, and the commands are read out while the local list still exists.
std::vector<Cmd> plot(rt_db_internal *ip, double abs, int *ret) {
    zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
    ttol.abs = abs;
    const zn_tol tol = ZN_TOL_INIT_STD;
    VList vl;
    *ret = rt_eto_plot(&vl.head, ip, &ttol, &tol, nullptr);
    return toroidal_fixture::commands(&vl.head);
}

}  // namespace

// Storage ----------------------------------------------------------------------------------

TEST(EtoStorage, DefaultRecordRoundTripsAndPrepares) {
    Imported made;
    rt_eto_make(&OBJ[ID_ETO], &made.ip, 0.0);
    const auto *e = made.rec<rt_eto_internal>();
    EXPECT_EQ(made.ip.idb_type, ID_ETO);
    EXPECT_EQ(e->N[2], 1);
    EXPECT_EQ(e->C[0], 1);
    EXPECT_EQ(e->r, 1);
    EXPECT_EQ(e->r_d, 1);
    // The default section is a circle of radius 1 centred 1 from the axis, so it just touches the
    // axis. Preparation must accept this limiting case.
    Prepared p(ID_ETO, &made.ip);
    EXPECT_EQ(p.ret, 0);

    // v5 with local2mm 2 doubles every value, N included; the direction is unchanged.
    Ext v5;
    ASSERT_EQ(rt_eto_export5(&v5.ext, &made.ip, 2.0, nullptr), 0);
    // Eleven doubles of 8 bytes: V, N and C with three each, then r and r_d.
    ASSERT_EQ(v5.ext.ext_nbytes, 88u);
    EXPECT_EQ(toroidal_fixture::doubles_of(v5.ext),
              (std::vector<double>{0, 0, 0, 0, 0, 2, 2, 0, 0, 2, 2}));
    Imported back;
    ASSERT_EQ(rt_eto_import5(&back.ip, &v5.ext, nullptr, nullptr), 0);
    // Import keeps N at its stored length 2, so code that reads a record cannot assume a unit
    // normal.
    EXPECT_EQ(back.rec<rt_eto_internal>()->N[2], 2);

    // v4 in floats.
    Ext v4;
    ASSERT_EQ(rt_eto_export4(&v4.ext, &made.ip, 1.0, nullptr), 0);
    ASSERT_EQ(v4.ext.ext_nbytes, 128u);
    EXPECT_EQ(v4.ext.ext_buf[1], 30);
    Imported back4;
    ASSERT_EQ(rt_eto_import4(&back4.ip, &v4.ext, nullptr, nullptr), 0);
    // The value 1 is exact in a float, so plain equality holds even after the narrowing to v4.
    EXPECT_EQ(back4.rec<rt_eto_internal>()->r_d, 1);
    EXPECT_EQ(back4.rec<rt_eto_internal>()->C[0], 1);

    // Only the elliptical torus's own row makes one.
    Imported wrong;
    // The call ends the process, so the death test runs it in a child and compares the exit code
    // and the error text there.
    EXPECT_EXIT(rt_eto_make(&OBJ[ID_TOR], &wrong.ip, 0.0), testing::ExitedWithCode(12),
                "rt_eto_make: not the elliptical torus row");
}

TEST(EtoStorage, InvalidRecordsAreRefusedSilently) {
    // r_d longer than |C|: prep, both exports and the v5 import refuse without a word.
    auto e = make_eto({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 5, 2);
    // Capture starts before the first refused call, because the final check for empty text has to
    // cover the exports, the preparation and the import together.
    LogCapture log;
    Ext v4, v5;
    // The refusal codes differ: exports and imports return -1, while preparation returns 1.
    EXPECT_EQ(rt_eto_export4(&v4.ext, &e->ip, 1.0, nullptr), -1);
    EXPECT_EQ(rt_eto_export5(&v5.ext, &e->ip, 1.0, nullptr), -1);
    {
        Prepared p(ID_ETO, &e->ip);
        EXPECT_EQ(p.ret, 1);
    }
    // The same invalid record laid out in storage order: V = 0, N = (0, 0, 1), C = (1, 0, 0), r =
    // 5, r_d = 2. It is encoded by hand because the exporter refuses to write it.
    double vals[11] = {0, 0, 0, 0, 0, 1, 1, 0, 0, 5, 2};
    unsigned char body[88];
    zu_cv_htond(body, vals, 11);
    zu_external ext = {ZU_EXTERNAL_MAGIC, 88, body};
    Imported got;
    EXPECT_EQ(rt_eto_import5(&got.ip, &ext, nullptr, nullptr), -1);
    EXPECT_EQ(log.text(), "");

    // Bodies and records of the wrong length are not read.
    for (size_t len : {0, 87, 89}) {
        SCOPED_TRACE(len);
        // The buffer is 8 bytes longer than the declared length, so it is non-null even for length
        // 0 and the refusal has to come from the length. 87 and 89 sit on either side of the valid
        // 88.
        std::vector<unsigned char> bytes(len + 8, 0);
        zu_external bad = {ZU_EXTERNAL_MAGIC, len, bytes.data()};
        Imported none;
        EXPECT_EQ(rt_eto_import5(&none.ip, &bad, nullptr, nullptr), -1);
        EXPECT_EQ(none.ip.idb_ptr, nullptr);
    }
    // One byte short of the 128 that the v4 export produces.
    std::vector<unsigned char> shortrec(127, 0);
    shortrec[0] = 'S';
    zu_external bad4 = {ZU_EXTERNAL_MAGIC, shortrec.size(), shortrec.data()};
    Imported none;
    EXPECT_EQ(rt_eto_import4(&none.ip, &bad4, nullptr, nullptr), -1);
    EXPECT_EQ(none.ip.idb_ptr, nullptr);
}

TEST(EtoStorage, Describe) {
    // C = (3, 0, 4) has length 5, so the printed magnitude is a whole number and the text
    // comparison does not depend on rounding.
    auto e = make_eto({1, 2, 3}, {0, 0, 1}, {3, 0, 4}, 10, 2);
    zu_vls str = {ZU_VLS_MAGIC, nullptr, 0, 0, 0};
    zu_vls_init(&str);
    ASSERT_EQ(rt_eto_describe(&str, &e->ip, 1, 1.0), 0);
    EXPECT_STREQ(zu_vls_addr(&str),
                 "Elliptical Torus (ETO)\n\tV (1, 2, 3)\n\tN=(0, 0, 1)\n"
                 "\tC=(3, 0, 4) mag=5\n\tr=10\n\td=2\n");
    zu_vls_free(&str);
}

// Ray intersection -------------------------------------------------------------------------

TEST(EtoShot, KnownSegments) {
    struct Case {
        const char *name;
        std::vector<double> c;
        double r, r_d;
        point_t start;
        vect_t dir;
        std::vector<ShotSeg> segs;
    };
    const double s2 = sqrt(2.0);
    // Segments are compared in the order returned, farther one first: from x = -10 the tube at x =
    // 3..7 gives 13..17 and the one at -7..-3 gives 3..7. For "tilted below", at distance 11 from
    // the axis u = 1 and the section equation becomes 5z² + 6z - 3 = 0, so z = -1.5798 and 0.3798,
    // or 8.4202 and 10.3798 from z = -10. Tilting up negates both z values.
    const Case cases[] = {
        {"across the sweep plane",
         {2, 0, 0},
         5,
         1,
         {-10, 0, 0},
         {1, 0, 0},
         {{13, 17, 0, 0}, {3, 7, 0, 0}}},
        {"through the tube", {2, 0, 0}, 5, 1, {5, 0, -10}, {0, 0, 1}, {{9, 11, 0, 0}}},
        {"through the hole", {2, 0, 0}, 5, 1, {0, 0, -10}, {0, 0, 1}, {}},
        // C below the sweep plane tilts the section downwards (the magnitude would give
        // 9.6202 .. 11.5798).
        {"tilted below", {s2, 0, -s2}, 10, 1, {11, 0, -10}, {0, 0, 1}, {{8.4202, 10.3798, 0, 0}}},
        {"tilted above", {s2, 0, s2}, 10, 1, {11, 0, -10}, {0, 0, 1}, {{9.6202, 11.5798, 0, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto e = make_eto({0, 0, 0}, {0, 0, 1}, c.c, c.r, c.r_d);
        Prepared p(ID_ETO, &e->ip);
        ASSERT_EQ(p.ret, 0);
        int ret = -1;
        const std::vector<ShotSeg> got = p.shoot(c.start, c.dir, &ret);
        // The return value counts hits, two per segment, and a miss gives 0.
        EXPECT_EQ(ret, 2 * (int)c.segs.size());
        ASSERT_EQ(got.size(), c.segs.size());
        for (size_t i = 0; i < got.size(); i++) {
            // The tilted cases are written to four decimals, which sets this tolerance.
            EXPECT_NEAR(got[i].in, c.segs[i].in, 1e-4);
            EXPECT_NEAR(got[i].out, c.segs[i].out, 1e-4);
            EXPECT_EQ(got[i].in_surf, 0);
            EXPECT_EQ(got[i].out_surf, 0);
        }
    }
}

TEST(EtoShot, HitsOfAnObliqueTorusLieOnItWithOutwardNormals) {
    auto e = make_eto({1, -2, 3}, {0.3, 0.4, 2}, {1, 2, 1.5}, 8, 1.2);
    Prepared p(ID_ETO, &e->ip);
    ASSERT_EQ(p.ret, 0);
    int total = 0;
    const point_t starts[] = {{-30, 1, 2}, {5, 30, -4}, {20, -20, 25}};
    for (const auto &s : starts) {
        vect_t dir;
        VSUB2(dir, e->rec()->V, s);
        // Aimed straight at V, a ray would head for the hole. The shift moves the target 7 along
        // y, close to the ring of radius 8, so the rays meet the tube.
        dir[1] += 7.0;
        for (const hit &h : p.hits(s, dir)) {
            EXPECT_NEAR(implicit(e->rec(), h.hit_point), 0.0, 1e-6);
            point_t out, in;
            // Steps a little to each side of the surface along the normal. An outward normal makes
            // the section's function positive at one point and negative at the other; a flipped
            // normal fails both checks.
            VJOIN1(out, h.hit_point, 1e-3, h.hit_normal);
            VJOIN1(in, h.hit_point, -1e-3, h.hit_normal);
            EXPECT_GT(implicit(e->rec(), out), 0.0);
            EXPECT_LT(implicit(e->rec(), in), 0.0);
            total++;
        }
    }
    // Without a minimum count the loop would pass with nothing checked if the rays missed.
    EXPECT_GE(total, 4);
}

TEST(EtoShot, CurvatureAndTextureOfACircularSection) {
    // |C| = r_d = 1 at r = 3: the ring direction's estimate -1/r and the section's -1/r_d.
    auto e = make_eto({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 3, 1);
    Prepared p(ID_ETO, &e->ip);
    ASSERT_EQ(p.ret, 0);
    const point_t start = {10, 0, 0};
    const vect_t dir = {-1, 0, 0};
    std::vector<hit> hits = p.hits(start, dir);
    ASSERT_EQ(hits.size(), 4u);
    // The ray crosses the surface at x = 4, 2, -2 and -4. The pair farther along the ray is listed
    // first, so index 2 is the first surface met, at x = 4, as the next check confirms.
    hit &outer = hits[2];
    ASSERT_NEAR(outer.hit_point[0], 4, 1e-9);
    curvature cv;
    rt_eto_curve(&cv, &outer, &p.solid.st);
    // The estimate uses the ring radius 3 rather than the hit's own distance 4 from the axis,
    // hence 1/3 and not 1/4.
    EXPECT_NEAR(cv.c1, -1.0 / 3, 1e-9);
    EXPECT_NEAR(cv.c2, -1.0, 1e-9);
    // The principal direction has to be a unit vector lying in the tangent plane.
    EXPECT_NEAR(MAGNITUDE(cv.pdir), 1, 1e-12);
    EXPECT_NEAR(VDOT(cv.pdir, outer.hit_normal), 0, 1e-12);

    uv_coords uv;
    rt_eto_uv(&p.rig.ap, &p.solid.st, &outer, &uv);
    // Texture coordinates are half open: 0 may occur, 1 may not.
    EXPECT_GE(uv.uv_u, 0);
    EXPECT_LT(uv.uv_u, 1);
    EXPECT_GE(uv.uv_v, 0);
    EXPECT_LT(uv.uv_v, 1);
    EXPECT_EQ(uv.uv_du, 0);
}

TEST(EtoShot, OverlapTestsOfPreparationAndWireframeDiffer) {
    // r = cv exactly is accepted.
    auto edge = make_eto({0, 0, 0}, {0, 0, 1}, {3, 0, 4}, 3, 1);
    {
        Prepared p(ID_ETO, &edge->ip);
        EXPECT_EQ(p.ret, 0);
    }
    struct Case {
        const char *name;
        double cz;  // C = (1, 0, cz) scaled to length 2
        double r;
        int prep;
        int plot;
    };
    // ch > 0 and r < r_d ch/|C|: preparation refuses, the wireframe draws; ch < 0: the reverse.
    const Case cases[] = {
        {"C above", 1, 1.2, 1, 0},
        {"C below", -1, 1.2, 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // With cz = 1 or -1, C has 0.0999 across the axis and 1.9975 along it after scaling to
        // length 2. The limit r_d ch/|C| is then 1.5 * 0.99875 = 1.498, above r = 1.2, so the sign
        // of cz alone decides which routine refuses.
        vect_t cc = {1, 0, c.cz * 20};
        VUNITIZE(cc);
        VSCALE(cc, cc, 2);
        auto e = make_eto({0, 0, 0}, {0, 0, 1}, {cc[0], cc[1], cc[2]}, c.r, 1.5);
        LogCapture log;
        {
            Prepared p(ID_ETO, &e->ip, "e");
            EXPECT_EQ(p.ret, c.prep);
        }
        int ret = 0;
        plot(&e->ip, 0.1, &ret);
        EXPECT_EQ(ret, c.plot);
        // Preparation runs before the plot, so its message would come first. Each refusal logs
        // exactly one line, and an accepted record logs nothing.
        std::string expect;
        if (c.prep) expect += "eto(e): revolved ellipse overlaps itself\n";
        if (c.plot) expect += "eto_plot: revolved ellipse overlaps itself\n";
        EXPECT_EQ(log.text(), expect);
    }
}

// Section points, drawing and tessellation -------------------------------------------------

TEST(EtoEllipse, SectionPoints) {
    int n = 0;
    fastf_t *pts = make_ellipse(&n, 1, 1, 0.1, 5e-4);
    // Four points on the unit circle leave a chord error of 1 - cos 45° = 0.293, above the
    // tolerance 0.1. Eight leave 1 - cos 22.5° = 0.076, so refinement stops there.
    ASSERT_EQ(n, 8);
    // Points are stored as consecutive triples, so point 2 begins at index 6. The walk starts at
    // (1, 0) and reaches (0, 1) a quarter turn later.
    EXPECT_EQ(pts[0], 1);
    EXPECT_EQ(pts[1], 0);
    EXPECT_EQ(pts[6], 0);
    EXPECT_EQ(pts[7], 1);
    // Symmetric in both axes: point k + n/2 is point k turned half round.
    for (int k = 0; k < n / 2; k++) {
        EXPECT_DOUBLE_EQ(pts[3 * (k + n / 2)], -pts[3 * k]);
        EXPECT_DOUBLE_EQ(pts[3 * (k + n / 2) + 1], -pts[3 * k + 1]);
    }
    // The caller owns the returned array and must free it before reusing the pointer.
    zu_free(pts, "make_ellipse pts");

    // A chord shorter than the minimum is never refined: the four axis points.
    pts = make_ellipse(&n, 1e-4, 5e-5, 1e-9, 5e-4);
    // The chord between neighbouring axis points is about 1.12e-4, under the minimum 5e-4, so the
    // much tighter tolerance 1e-9 has no effect.
    ASSERT_EQ(n, 4);
    const double expect[4][2] = {{5e-5, 0}, {0, 1e-4}, {-5e-5, 0}, {0, -1e-4}};
    for (int k = 0; k < 4; k++) {
        EXPECT_DOUBLE_EQ(pts[3 * k], expect[k][0]);
        EXPECT_DOUBLE_EQ(pts[3 * k + 1], expect[k][1]);
    }
    zu_free(pts, "make_ellipse pts");

    // A fine ellipse: counter-clockwise, every chord within the tolerance of the curve.
    pts = make_ellipse(&n, 5, 2, 0.01, 5e-4);
    ASSERT_GT(n, 20);
    for (int k = 0; k < n; k++) {
        // The index wraps round so that the closing chord from the last point to the first is
        // tested too.
        const fastf_t *a = &pts[3 * k], *b = &pts[3 * ((k + 1) % n)];
        EXPECT_NEAR(a[0] * a[0] / 4 + a[1] * a[1] / 25, 1, 1e-9);
        // A positive cross product means a counter-clockwise step about the centre.
        EXPECT_GT(a[0] * b[1] - a[1] * b[0], 0);
        // Midpoint of the chord: its radial distance from the curve, which bounds the chord's
        // own distance from above, stays near the tolerance.
        const double mx = (a[0] + b[0]) / 2, my = (a[1] + b[1]) / 2;
        // Equals 1 on the ellipse and falls below 1 inside it, where the midpoint of a chord lies.
        const double scale = sqrt(mx * mx / 4 + my * my / 25);
        EXPECT_LT((1 - scale) * hypot(mx, my), 0.015);
    }
    zu_free(pts, "make_ellipse pts");
}

TEST(EtoPlot, WireframeAndViewDrivenWireframe) {
    auto e = flat_eto();
    // Starts at a value that is neither success nor the refusal code, so a status that was not
    // written would show.
    int ret = -9;
    const std::vector<Cmd> cmds = plot(&e->ip, 0.1, &ret);
    ASSERT_EQ(ret, 0);
    ASSERT_FALSE(cmds.empty());
    for (const Cmd &k : cmds) {
        const point_t q = {k.x, k.y, k.z};
        EXPECT_NEAR(implicit(e->rec(), q), 0.0, 1e-9);
    }

    const zn_tol tol = ZN_TOL_INIT_STD;
    zview v = toroidal_fixture::make_view(100, 500, 500);
    for (double s : {0.0, 14.0}) {
        SCOPED_TRACE(s);
        VList vl;
        ASSERT_EQ(rt_eto_adaptive_plot(&vl.head, &e->ip, &tol, &v, s), 0);
        const std::vector<Cmd> got = toroidal_fixture::commands(&vl.head);
        EXPECT_GE(toroidal_fixture::moves_in(got), 7);
        if (s == 0.0) {
            EXPECT_EQ(got.size(), 7u * 7);
        }
        for (const Cmd &k : got) {
            const point_t q = {k.x, k.y, k.z};
            EXPECT_NEAR(implicit(e->rec(), q), 0.0, 1e-9);
        }
    }
    // Invalid records draw nothing.
    e->rec()->r_d = 3;
    // r_d = 3 now exceeds |C| = 2, which breaks the record's rule. The change is made to the
    // shared record, so this check has to stay last.
    plot(&e->ip, 0.1, &ret);
    EXPECT_EQ(ret, -1);
}

using toroidal_fixture::tessellate;
using toroidal_fixture::TessResult;

TEST(EtoTess, ClosedMeshes) {
    auto e = flat_eto();
    TessResult t = tessellate(&e->ip, 0.1);
    ASSERT_EQ(t.ret, 0) << t.log;
    EXPECT_EQ(t.log, "");
    EXPECT_EQ(t.mesh.boundary_edges(), 0);
    EXPECT_EQ(t.mesh.degenerate, 0);
    // Section area times the path of its centre: (π * 2 * 1) * (2π * 5) = 20π², about 197.4. The
    // flat facets must give less than this, but more than 90 percent of it.
    const double vol = 2 * M_PI * M_PI * 5 * 2 * 1;
    EXPECT_GT(t.mesh.volume, 0.9 * vol);
    EXPECT_LT(t.mesh.volume, vol);
    // Triangles only, two per grid cell.
    ASSERT_EQ(t.mesh.faces_by_size.size(), 1u);
    EXPECT_EQ(t.mesh.faces_by_size.begin()->first, 3);
    // A grid closed in both directions has as many cells as vertices, so two triangles per cell
    // make twice as many faces as vertices. Unmerged seam vertices would break the equality.
    EXPECT_EQ((size_t)t.mesh.faces_by_size.begin()->second, 2 * t.mesh.vertices.size());

    // A normal angle alone: pi/angle + 1 sections.
    TessResult n = tessellate(&e->ip, 0, M_PI / 6);
    // An angle of π/6 gives 6 + 1 = 7 sections by that rule.
    ASSERT_EQ(n.ret, 0);
    EXPECT_EQ(n.mesh.boundary_edges(), 0);

    // r = 5e-5 is not exactly zero, yet it is refused as zero length with its own code -2.
    auto tiny = make_eto({0, 0, 0}, {0, 0, 1}, {2, 0, 0}, 5e-5, 1);
    TessResult z = tessellate(&tiny->ip, 0.1);
    EXPECT_EQ(z.ret, -2);
    EXPECT_EQ(z.log, "eto_tess: r, rd, or rc zero length\n");
}

TEST(EtoTess, SectionCrossingTheAxisSharesAxisVertices) {
    // The section reaches 1 past the axis: its points there collapse onto the axis.
    auto e = make_eto({0, 0, 0}, {0, 0, 1}, {0, 0, 3}, 1.2, 2);
    // C runs along the axis, so r_d = 2 is the radial reach and the section extends from 1.2 - 2 =
    // -0.8 to 3.2. Unlike the wireframe, tessellation reports the overlap and still succeeds.
    TessResult t = tessellate(&e->ip, 0.1);
    ASSERT_EQ(t.ret, 0);
    EXPECT_EQ(t.log,
              "rt_eto_tess: revolved ellipse overlaps itself; generating outer surface "
              "only\n");
    // Merging points on the axis must not leave collapsed triangles behind or open the mesh.
    EXPECT_EQ(t.mesh.degenerate, 0);
    EXPECT_EQ(t.mesh.boundary_edges(), 0);
    int on_axis = 0;
    for (const auto &c : t.mesh.points)
        if (hypot(c[0], c[1]) < 1e-9) on_axis++;
    // The outer surface meets the axis once above and once below the sweep plane. On the exact
    // ellipse that is at z = ±3 * sqrt(1 - 0.36) = ±2.4.
    EXPECT_GE(on_axis, 2);
    EXPECT_GT(t.mesh.volume, 0);
}

// Measures, editing aids and mirroring ------------------------------------------------------

TEST(EtoMeasure, ClosedFormsAndSampledEstimates) {
    auto e = make_eto({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 3, 1);
    fastf_t vol = 0, area = 0;
    rt_eto_volume(&vol, &e->ip);
    rt_eto_surf_area(&area, &e->ip);
    // Volume is 2π² * r * |C| * r_d = 6π²; area is the ring's length 6π times the section's
    // perimeter 2π.
    EXPECT_NEAR(vol, 6 * M_PI * M_PI, 1e-9);
    EXPECT_NEAR(area, 12 * M_PI * M_PI, 1e-9);
    EXPECT_NEAR(vol, 59.218, 1e-3);
    EXPECT_NEAR(area, 118.435, 1e-3);

    // An ellipse: Ramanujan's perimeter is within a part in a million of the true one.
    auto f = flat_eto();
    rt_eto_surf_area(&area, &f->ip);
    double perimeter = 0;
    const int n = 100000;
    for (int i = 0; i < n; i++) {
        const double t = 2 * M_PI * (i + 0.5) / n;
        // Sums the speed of the point (2 cos t, sin t) at the middle of each step, which gives the
        // perimeter of the ellipse with half axes 2 and 1.
        perimeter += hypot(2 * sin(t), cos(t)) * 2 * M_PI / n;
    }
    EXPECT_NEAR(area, 2 * M_PI * 5 * perimeter, 1e-5 * area);

    // A tilted section that reaches just past the axis is sampled (by ray tracing, which the
    // overlap test of preparation lets through here); the overlap is slight.
    const double s2 = sqrt(2.0);
    // The section's radial reach is sqrt(2 + 0.5) = 1.581, slightly more than r = 1.5.
    // Preparation's limit is only r_d ch/|C| = 0.707, so the record is still accepted.
    auto g = make_eto({0, 0, 0}, {0, 0, 1}, {s2, 0, s2}, 1.5, 1);
    rt_eto_volume(&vol, &g->ip);
    // The reference is the closed form 2π² * 1.5 * 2 = 59.2, which ignores the overlap. The 5
    // percent margin covers both that and the sampling error.
    EXPECT_NEAR(vol, 19.739208802178716 * 1.5 * 2, 0.05 * 59.2);

    point_t c;
    auto m = make_eto({1, 2, 3}, {0, 0, 1}, {1, 0, 0}, 3, 1);
    rt_eto_centroid(&c, &m->ip);
    // The solid is symmetric about V, so its centroid has V's y coordinate.
    EXPECT_EQ(c[1], 2);
}

TEST(EtoEdit, LabelsPerturbationAndMirror) {
    auto e = make_eto({0, 0, 0}, {0, 0, 1}, {0, 0, 2}, 5, 1);
    rt_point_labels labels[4];
    ASSERT_EQ(rt_eto_labels(labels, 4, nullptr, &e->ip, nullptr), 4);
    const char *names[4] = {"V", "C", "D", "r"};
    const double reach[4] = {0, 5, 6, 5};
    const double height[4] = {0, 2, 0, 0};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(names[i]);
        EXPECT_STREQ(labels[i].str, names[i]);
        // C is parallel to N and so singles out no radial direction. Comparing distance from the
        // axis and height keeps the check independent of the direction chosen: C sits at r = 5 and
        // height 2, D at r + r_d = 6.
        EXPECT_NEAR(hypot(labels[i].pt[0], labels[i].pt[1]), reach[i], 1e-12);
        EXPECT_NEAR(labels[i].pt[2], height[i], 1e-12);
    }
    point_t pt;
    EXPECT_STREQ(rt_eto_keypoint(&pt, nullptr, nullptr, &e->ip, nullptr), "V");
    // A keypoint name that is not supported yields null; passing no name selects V.
    EXPECT_EQ(rt_eto_keypoint(&pt, "C", nullptr, &e->ip, nullptr), nullptr);

    rt_db_internal *out = nullptr;
    ASSERT_EQ(rt_eto_perturb(&out, &e->ip, 0, 0.5), 0);
    const auto *p = static_cast<const rt_eto_internal *>(out->idb_ptr);
    // The perturbation adds 0.5 to each length: |C| goes from 2 to 2.5 along its own direction, r
    // from 5 to 5.5, r_d from 1 to 1.5.
    EXPECT_DOUBLE_EQ(p->C[2], 2.5);
    EXPECT_DOUBLE_EQ(p->r, 5.5);
    EXPECT_DOUBLE_EQ(p->r_d, 1.5);
    // The caller owns the new object. Its contents go first and the holding structure second, and
    // p points into those contents, so the checks come before.
    rt_db_free_internal(out);
    zu_free(out, "rt_db_internal");

    // Across x = 5: V, N and C reflect; the mirror image's hits are the reflected hits.
    db_i *dbip = db_open_inmem();
    auto m = make_eto({1, 2, 3}, {1, 0, 1}, {1, 1, 0}, 6, 0.5);
    const point_t mp = {5, 0, 0};
    vect_t mn = {1, 0, 0};
    // Returning the same pointer shows that the record was mirrored in place.
    ASSERT_EQ(rt_mirror(dbip, &m->ip, mp, mn), &m->ip);
    // A position reflects about the plane, 2 * 5 - 1 = 9, while the directions N and C only change
    // the sign of x.
    EXPECT_DOUBLE_EQ(m->rec()->V[0], 9);
    EXPECT_DOUBLE_EQ(m->rec()->N[0], -1);
    EXPECT_DOUBLE_EQ(m->rec()->C[0], -1);
    EXPECT_DOUBLE_EQ(m->rec()->C[1], 1);
    db_close(dbip);
}

// B-rep conversion --------------------------------------------------------------------------

TEST(EtoBrep, AddsOneFlippedRevolvedFace) {
    struct Case {
        const char *name;
        std::vector<double> n, c;
    };
    // In the second case C·N = 1 - 1 = 0, so C lies in the sweep plane and only the axis is
    // oblique. In the third, C is along the axis and r_d alone sets the radial width.
    const Case cases[] = {
        {"C across the sweep plane", {0, 0, 1}, {2, 0, 0}},
        {"C tilted, oblique axis", {0, 1, 2}, {1, 1, -0.5}},
        {"C along the axis", {0, 0, 3}, {0, 0, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto e = make_eto({1, 2, 3}, c.n, c.c, 5, 1);
        ON_Brep brep;
        // The converter takes a pointer to a pointer, but the checks read brep itself, so the face
        // has to be added to this object in place.
        ON_Brep *bp = &brep;
        const zn_tol tol = ZN_TOL_INIT_STD;
        rt_eto_brep(&bp, &e->ip, &tol);
        ASSERT_EQ(brep.m_F.Count(), 1);
        // The face is flagged as running opposite to its surface's own normal.
        EXPECT_TRUE(brep.m_F[0].m_bRev);
        const ON_Surface *s = brep.m_F[0].SurfaceOf();
        ASSERT_NE(ON_RevSurface::Cast(s), nullptr);
        for (double fu : {0.0, 0.3, 0.71}) {
            for (double fv : {0.1, 0.5, 0.9}) {
                // The fractions are mapped through the surface's own domains, so the nine samples
                // do not depend on how it is parametrised.
                const ON_Interval du = s->Domain(0), dv = s->Domain(1);
                const ON_3dPoint p = s->PointAt(du.ParameterAt(fu), dv.ParameterAt(fv));
                const point_t q = {p.x, p.y, p.z};
                EXPECT_NEAR(implicit(e->rec(), q), 0.0, 1e-9);
            }
        }
    }
}
