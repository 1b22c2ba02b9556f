// The superellipsoid: storage, description, editing aids, preparation and ray intersection on the
// axis ellipsoid, wireframe, B-rep, mirroring, volume and area.

#include <brepkit/brep.h>
#include <brepkit/nurbs_surface.h>
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/mirror.h>
#include <tracer/prim/superell.h>
#include <zn/vmath.h>
#include <zu/vls.h>

#include <functional>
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

using Superell = toroidal_fixture::Obj<rt_superell_internal>;

// Each vector must hold at least three values, since they are read by index without a length
// check. The default exponents of 1 give the plain ellipsoid.
std::unique_ptr<Superell> make_superell(const std::vector<double> &v, const std::vector<double> &a,
                                        const std::vector<double> &b, const std::vector<double> &c,
                                        double n = 1.0, double e = 1.0) {
    auto s = std::make_unique<Superell>(ID_SUPERELL, RT_SUPERELL_INTERNAL_MAGIC);
    VSET(s->rec()->V, v[0], v[1], v[2]);
    VSET(s->rec()->A, a[0], a[1], a[2]);
    VSET(s->rec()->B, b[0], b[1], b[2]);
    VSET(s->rec()->C, c[0], c[1], c[2]);
    s->rec()->n = n;
    s->rec()->e = e;
    return s;
}

// A sphere of radius r at the origin when both exponents are 1. Other exponents keep the same axis
// ends.
std::unique_ptr<Superell> ball(double r = 2.0, double n = 1.0, double e = 1.0) {
    return make_superell({0, 0, 0}, {r, 0, 0}, {0, r, 0}, {0, 0, r}, n, e);
}

// Copying with memcpy avoids a misaligned float access at an arbitrary byte offset. The bytes are
// taken in host order, as the v4 record holds them.
float float_at(const zu_external &ext, size_t off) {
    float f;
    memcpy(&f, ext.ext_buf + off, 4);
    return f;
}

std::string describe(const rt_db_internal *ip, int verbose = 0) {
    zu_vls str;
    zu_vls_init(&str);
    rt_superell_describe(&str, ip, verbose, 1.0);
    // The text is copied into a std::string first, because zu_vls_free releases the buffer it
    // points to.
    std::string out = zu_vls_addr(&str);
    zu_vls_free(&str);
    return out;
}

}  // namespace

TEST(SuperellStorage, V4RecordLayoutAndImport) {
    auto s = make_superell({1, 2, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0.5, 2.0);
    Ext ext;
    // The v4 export prints the exponents to standard output, so they are captured here and
    // compared instead of ending up in the test's output.
    testing::internal::CaptureStdout();
    ASSERT_EQ(rt_superell_export4(&ext.ext, &s->ip, 10.0, nullptr), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SUPERELL: 0.5 2\n");
    ASSERT_EQ(ext.ext.ext_nbytes, 128u);
    EXPECT_EQ(ext.ext.ext_buf[0], 'S');
    EXPECT_EQ(ext.ext.ext_buf[1], 32);
    // Four vectors of three 4-byte floats start at byte 20: V at 20, A at 32, B at 44 and C at 56.
    // That puts n at 68 and e at 72. The factor 10 turns V into (10, 20, 30).
    EXPECT_EQ(float_at(ext.ext, 20), 10.0f);
    EXPECT_EQ(float_at(ext.ext, 24), 20.0f);
    EXPECT_EQ(float_at(ext.ext, 28), 30.0f);
    EXPECT_EQ(float_at(ext.ext, 32), 10.0f);  // A scaled
    EXPECT_EQ(float_at(ext.ext, 68), 0.5f);   // n and e are not
    EXPECT_EQ(float_at(ext.ext, 72), 2.0f);
    for (size_t i = 76; i < 128; i++) EXPECT_EQ(ext.ext.ext_buf[i], 0) << i;

    // A solid-type byte other than 32 is still read; a matrix scales the axes only.
    ext.ext.ext_buf[1] = 7;
    const mat_t m = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    Imported back;
    ASSERT_EQ(rt_superell_import4(&back.ip, &ext.ext, m, nullptr), 0);
    const auto *r = back.rec<rt_superell_internal>();
    EXPECT_EQ(back.ip.idb_type, ID_SUPERELL);
    // V[2] was stored as 3 * 10 = 30 and the matrix doubles it to 60. B[1] goes from 1 to 10 to 20
    // in the same way, while n and e come back as stored.
    EXPECT_DOUBLE_EQ(r->V[2], 60.0);
    EXPECT_DOUBLE_EQ(r->B[1], 20.0);
    EXPECT_EQ(r->n, 0.5);
    EXPECT_EQ(r->e, 2.0);
}

TEST(SuperellStorage, MalformedRecordsAreRefusedBeforeAnythingIsMade) {
    struct Case {
        const char *name;
        size_t len;
        unsigned char first;
        bool v4;
    } cases[] = {
        {"v4 record id not S", 128, 'T', true},  {"v4 record of 127 bytes", 127, 'S', true},
        {"v5 body of 111 bytes", 111, 0, false}, {"v5 body of 113 bytes", 113, 0, false},
        {"empty v5 body", 0, 0, false},
    };
    // A v5 body is 14 doubles, 112 bytes, so 111 and 113 test both sides of the exact length. For
    // v4 records, one is a byte short and the other has the right size with a wrong first byte.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer is 8 bytes longer than the length declared to the importer, so bytes[0]
        // exists even for the empty body.
        std::vector<unsigned char> bytes(c.len + 8, 0);
        bytes[0] = c.first;
        zu_external bad = {ZU_EXTERNAL_MAGIC, c.len, bytes.data()};
        Imported none;
        LogCapture log;
        const int ret = c.v4 ? rt_superell_import4(&none.ip, &bad, nullptr, nullptr)
                             : rt_superell_import5(&none.ip, &bad, nullptr, nullptr);
        EXPECT_EQ(ret, -1);
        // A refusal must leave the internal without a record, so the caller has nothing to free,
        // and it must say why in the log.
        EXPECT_EQ(none.ip.idb_ptr, nullptr);
        EXPECT_FALSE(log.text().empty());
    }
    auto s = ball();
    // Only the type is wrong here and the record itself stays valid. Both exporters must refuse by
    // type and allocate no output buffer.
    s->ip.idb_type = ID_ELL;
    Ext e4, e5;
    EXPECT_EQ(rt_superell_export4(&e4.ext, &s->ip, 1.0, nullptr), -1);
    EXPECT_EQ(rt_superell_export5(&e5.ext, &s->ip, 1.0, nullptr), -1);
    EXPECT_EQ(e4.ext.ext_buf, nullptr);
    EXPECT_EQ(e5.ext.ext_buf, nullptr);
    // The type is restored so that s is destroyed as the kind of object it was built as.
    s->ip.idb_type = ID_SUPERELL;
}

TEST(SuperellStorage, V5RoundTripIsExactAndMatricesLeaveTheExponents) {
    // Values such as pi, 1/3 and 1e-300 would lose digits in a float or a short decimal form, so
    // they reveal any conversion on the way.
    auto s =
        make_superell({0.1, -2.7, 1e-300}, {M_PI, 0, 0}, {0, M_E, 0}, {0, 0, 1.0 / 3.0}, 0.3, 2.5);
    Ext ext;
    ASSERT_EQ(rt_superell_export5(&ext.ext, &s->ip, 1.0, nullptr), 0);
    ASSERT_EQ(ext.ext.ext_nbytes, 112u);
    Imported back;
    ASSERT_EQ(rt_superell_import5(&back.ip, &ext.ext, nullptr, nullptr), 0);
    // The whole structures are compared byte by byte, which covers the magic number as well as the
    // values.
    EXPECT_EQ(memcmp(back.ip.idb_ptr, s->ip.idb_ptr, sizeof(rt_superell_internal)), 0);

    const mat_t m = {2, 0, 0, 1, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    // The same internal is input and output, so the transform has to work in place.
    ASSERT_EQ(rt_superell_mat(&back.ip, m, &back.ip), 0);
    const auto *r = back.rec<rt_superell_internal>();
    // V is a point and takes both scale and shift: 0.1 * 2 + 1 = 1.2. The axes are directions and
    // only double, so A becomes 2 * pi without the shift.
    EXPECT_DOUBLE_EQ(r->V[0], 1.2);
    EXPECT_DOUBLE_EQ(r->A[0], 2 * M_PI);
    EXPECT_DOUBLE_EQ(r->C[2], 2.0 / 3.0);
    EXPECT_EQ(r->n, 0.3);
    EXPECT_EQ(r->e, 2.5);
}

TEST(SuperellText, DescribeSnapsNearWholeNumbers) {
    auto s = make_superell({1, 2, 3}, {3, 0, 0}, {0, 4, 0}, {0, 0, 0.5}, 0.99999999, 2.0);
    // n was set to 0.99999999 and must print as 1.
    EXPECT_EQ(describe(&s->ip),
              "superellipsoid (SUPERELL)\n\tV (1, 2, 3)\n\tA (3, 0, 0) mag=3\n"
              "\tB (0, 4, 0) mag=4\n\tC (0, 0, 0.5) mag=0.5\n\t<n, e> (1, 2)\n");
    // The verbose form adds lines given as angles in degrees. C lies along z, so it is 90 degrees
    // from x and y and 0 from z.
    EXPECT_NE(describe(&s->ip, 1).find("\tC direction cosines=(90, 90, 0)\n"), std::string::npos)
        << describe(&s->ip, 1);
}

TEST(SuperellEdit, KeyPointsLabelsAndPerturbation) {
    auto s = make_superell({1, 2, 3}, {2, 0, 0}, {0, 3, 0}, {0, 0, 4}, 0.5, 3.0);
    const mat_t idn = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const mat_t shift = {1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    struct Case {
        const char *key;
        const fastf_t *m;
        double x, y, z;
    } cases[] = {
        {nullptr, idn, 1, 2, 3}, {"V", idn, 1, 2, 3},    {"A", idn, 3, 2, 3},
        {"B", idn, 1, 5, 3},     {"C", shift, 11, 2, 7},
    };
    // Keys A, B and C name the tips of the axes, so A gives V + A = (3, 2, 3). A null key falls
    // back to V. The matrix is applied to the finished point, which takes V + C = (1, 2, 7) to
    // (11, 2, 7).
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key ? c.key : "(null)");
        point_t p = {0, 0, 0};
        const char *got = rt_superell_keypoint(&p, c.key, c.m, &s->ip, nullptr);
        ASSERT_NE(got, nullptr);
        EXPECT_STREQ(got, c.key ? c.key : "V");
        EXPECT_DOUBLE_EQ(p[0], c.x);
        EXPECT_DOUBLE_EQ(p[1], c.y);
        EXPECT_DOUBLE_EQ(p[2], c.z);
    }
    point_t untouched = {7, 7, 7};
    // An unknown key returns null and must not touch the caller's point.
    EXPECT_EQ(rt_superell_keypoint(&untouched, "D", idn, &s->ip, nullptr), nullptr);
    EXPECT_EQ(untouched[0], 7);

    rt_point_labels labels[4];
    memset(labels, 0, sizeof(labels));
    // Four labels are needed, so room for three yields 0 and nothing is written. The zeroed array
    // makes a stray write visible.
    EXPECT_EQ(rt_superell_labels(labels, 3, idn, &s->ip, nullptr), 0);
    EXPECT_EQ(labels[0].str[0], '\0');
    ASSERT_EQ(rt_superell_labels(labels, 4, shift, &s->ip, nullptr), 4);
    EXPECT_STREQ(labels[3].str, "C");
    EXPECT_DOUBLE_EQ(labels[3].pt[0], 11);
    EXPECT_DOUBLE_EQ(labels[3].pt[2], 7);

    rt_db_internal *out = nullptr;
    // A factor of 0 succeeds without making an object, so callers must check out as well as the
    // return value. A null output pointer gives 1.
    EXPECT_EQ(rt_superell_perturb(&out, &s->ip, 0, 0.0), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(rt_superell_perturb(nullptr, &s->ip, 0, 0.5), 1);
    ASSERT_EQ(rt_superell_perturb(&out, &s->ip, 0, 0.5), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->idb_type, ID_SUPERELL);
    const auto *r = static_cast<const rt_superell_internal *>(out->idb_ptr);
    // The factor is added to each axis length, not multiplied: 2, 3 and 4 become 2.5, 3.5 and 4.5.
    // The exponents are copied unchanged.
    EXPECT_DOUBLE_EQ(r->A[0], 2.5);
    EXPECT_DOUBLE_EQ(r->B[1], 3.5);
    EXPECT_DOUBLE_EQ(r->C[2], 4.5);
    EXPECT_EQ(r->n, 0.5);
    EXPECT_EQ(r->e, 3.0);
    // The caller owns both allocations: first the record inside the internal, then the internal
    // structure itself.
    rt_db_free_internal(out);
    zu_free(out, "rt_db_internal");
}

TEST(SuperellShot, SegmentsOnTheAxisEllipsoid) {
    struct Case {
        const char *name;
        point_t pt;
        vect_t dir;
        int ret;
        double in, out;
    } cases[] = {
        {"through the centre along x", {-10, 0, 0}, {1, 0, 0}, 2, 8, 12},
        {"from the centre", {0, 0, 0}, {1, 0, 0}, 2, -2, 2},
        {"along z off the centre", {1, 0, -10}, {0, 0, 1}, 2, 10 - sqrt(3.0), 10 + sqrt(3.0)},
        {"passing above", {-10, 0, 3}, {1, 0, 0}, 0, 0, 0},
    };
    // The radius is 2. The ray along z at x = 1 crosses half a chord of sqrt(4 - 1) = sqrt(3) on
    // each side of z = 0, and starting at z = -10 gives 10 - sqrt(3) and 10 + sqrt(3).
    auto s = ball();
    Prepared p(ID_SUPERELL, &s->ip);
    ASSERT_EQ(p.ret, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int ret = -1;
        const auto segs = p.shoot(c.pt, c.dir, &ret);
        EXPECT_EQ(ret, c.ret);
        if (c.ret == 0) {
            EXPECT_TRUE(segs.empty());
            continue;
        }
        ASSERT_EQ(segs.size(), 1u);
        // The distances are compared to 0.0005 only, which leaves room for the error of a
        // numerically found root.
        EXPECT_NEAR(segs[0].in, c.in, 0.0005);
        EXPECT_NEAR(segs[0].out, c.out, 0.0005);
    }
    // Normals point out of the ellipsoid at its surface.
    const point_t from = {-10, 0, 0};
    const vect_t along = {1, 0, 0};
    const auto hits = p.hits(from, along);
    ASSERT_EQ(hits.size(), 2u);
    // The entry lies 8 along the ray from x = -10, at x = -2. Its normal points back against the
    // ray, and the exit normal points along it.
    EXPECT_NEAR(hits[0].hit_point[0], -2, 1e-9);
    EXPECT_NEAR(hits[0].hit_normal[0], -1, 1e-9);
    EXPECT_NEAR(hits[1].hit_normal[0], 1, 1e-9);
}

TEST(SuperellShot, PreparationRefusesBadAxesAndWarnsOfExtremeExponents) {
    struct Case {
        const char *name;
        std::vector<double> a, b, c;
        double n, e;
        int ret;
        const char *log;
    } cases[] = {
        {"A not perpendicular to B",
         {1, 0, 0},
         {0.01, 1, 0},
         {0, 0, 1},
         1,
         1,
         1,
         "rt_superell_prep():  superell(s) A not perpendicular to B, f=0.010000\n"},
        {"B not perpendicular to C",
         {1, 0, 0},
         {0, 1, 0},
         {0, 0.1, 1},
         1,
         1,
         1,
         "B not perpendicular to C"},
        {"short C", {1, 0, 0}, {0, 1, 0}, {0, 0, 1e-5}, 1, 1, 1, "near-zero length A(1), B(1)"},
        {"zero exponents",
         {2, 0, 0},
         {0, 2, 0},
         {0, 0, 2},
         0,
         0,
         0,
         "rt_superell_prep():  superell(s) near-zero length <n, e> curvature (0, 0) causes "
         "problems\n"},
        {"huge exponent",
         {2, 0, 0},
         {0, 2, 0},
         {0, 0, 2},
         1,
         20000,
         0,
         "very large <n, e> curvature (1, 20000)"},
    };
    // The cases fall into two groups. Skewed or very short axes refuse the solid with 1, while
    // zero or huge exponents only log a warning and preparation still returns 0.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto s = make_superell({0, 0, 0}, c.a, c.b, c.c, c.n, c.e);
        LogCapture log;
        Prepared p(ID_SUPERELL, &s->ip);
        EXPECT_EQ(p.ret, c.ret);
        // Some expected strings are just fragments of the message, so the log is searched rather
        // than compared whole.
        EXPECT_NE(log.text().find(c.log), std::string::npos) << log.text();
        if (c.ret != 0) {
            // A refused solid has no private data and can't be shot, so the case ends here.
            EXPECT_EQ(p.solid.st.st_specific, nullptr);
            continue;
        }
        // Extreme exponents still hit the axis ellipsoid.
        const point_t from = {-10, 0, 0};
        const vect_t along = {1, 0, 0};
        const auto segs = p.shoot(from, along);
        ASSERT_EQ(segs.size(), 1u);
        // The distance is that of the sphere of radius 2, 10 - 2 = 8, even with e = 20000. The
        // exponents therefore have no influence on this shot.
        EXPECT_NEAR(segs[0].in, 8, 0.0005);
        EXPECT_DOUBLE_EQ(p.solid.st.st_aradius, 2.0);
        EXPECT_DOUBLE_EQ(p.solid.st.st_max[2], 2.0);
    }
}

TEST(SuperellShot, CurvatureAndTextureAreNotOffered) {
    auto s = ball();
    Prepared p(ID_SUPERELL, &s->ip);
    ASSERT_EQ(p.ret, 0);
    hit h;
    memset(&h, 0, sizeof(h));
    h.hit_magic = RT_HIT_MAGIC;
    curvature cv;
    // A recognisable fill pattern and a saved copy make any write to the curvature visible.
    memset(&cv, 0x5a, sizeof(cv));
    const curvature before = cv;
    uv_coords uv = {0.25, 0.5, 0.125, 0.0625};
    LogCapture log;
    // Both functions only log that they were called. A caller gets its structures back unchanged
    // and must not expect computed values in them.
    rt_superell_curve(&cv, &h, &p.solid.st);
    rt_superell_uv(&p.rig.ap, &p.solid.st, &h, &uv);
    EXPECT_EQ(log.text(), "called rt_superell_curve()\ncalled rt_superell_uv()\n");
    EXPECT_EQ(memcmp(&cv, &before, sizeof(cv)), 0);
    EXPECT_EQ(uv.uv_u, 0.25);
}

TEST(SuperellPlot, ThreeEllipsesOfTheAxes) {
    auto s = make_superell({1, 1, 1}, {1, 0, 0}, {0, 2, 0}, {0, 0, 3});
    VList vl;
    ASSERT_EQ(rt_superell_plot(&vl.head, &s->ip, nullptr, nullptr, nullptr), 0);
    const std::vector<Cmd> cmds = toroidal_fixture::commands(&vl.head);
    // Three polygons of 17 commands each: one move and sixteen draws.
    ASSERT_EQ(cmds.size(), 51u);
    EXPECT_EQ(toroidal_fixture::moves_in(cmds), 3);
    // First polygon: point 0 is command 1, so point k is command k + 1.
    EXPECT_NEAR(cmds[5].x, 1.0, 1e-12);
    EXPECT_NEAR(cmds[5].y, 3.0, 1e-12);
    // Point 1 is at 22.5 degrees: 1 + 0.92388 and 1 + 2 * 0.382683. These six-digit values must
    // match to 1e-12, so the curve comes from rounded constants, and computing full-precision
    // sines instead would fail here.
    EXPECT_NEAR(cmds[2].x, 1.92388, 1e-12);
    EXPECT_NEAR(cmds[2].y, 1.765366, 1e-12);
    // Each polygon starts at its last point and closes there.
    for (int poly = 0; poly < 3; poly++) {
        const Cmd &first = cmds[poly * 17], &last = cmds[poly * 17 + 16];
        EXPECT_EQ(first.c, ZV_VLIST_LINE_MOVE);
        EXPECT_DOUBLE_EQ(first.x, last.x);
        EXPECT_DOUBLE_EQ(first.y, last.y);
        EXPECT_DOUBLE_EQ(first.z, last.z);
    }
}

TEST(SuperellPlot, TessellationDeclines) {
    auto s = ball();
    const auto r = toroidal_fixture::tessellate(&s->ip, 0.1);
    // A caller that needs facets gets -1 and a log line, never a partial mesh.
    EXPECT_EQ(r.ret, -1);
    EXPECT_EQ(r.log, "called rt_superell_tess()\n");
}

TEST(SuperellBrep, ExponentsUpToTwoReweightTheEllipsoid) {
    const double h = M_SQRT1_2;
    struct Case {
        double n, e;
        double w_odd_i, w_odd_j, w_odd_both;  // weights where i, j or both are odd
    } cases[] = {
        {1, 1, h, h, 0.5},
        {2, 2, 0, 0, 0},
        {1, 2, 0, h, 0},
    };
    const zn_tol tol = ZN_TOL_INIT_STD;
    // The odd rows in i follow e and the odd columns in j follow n, as the case n = 1, e = 2 shows
    // with weights 0 and sqrt(1/2). An exponent of 1 gives the circle weight sqrt(1/2), an
    // exponent of 2 gives 0, and where both are odd the two weights multiply.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "n " << c.n << " e " << c.e);
        auto s = make_superell({1, 2, 3}, {2, 0, 0}, {0, 3, 0}, {0, 0, 4}, c.n, c.e);
        ON_Brep *b = nullptr;
        rt_superell_brep(&b, &s->ip, &tol);
        ASSERT_NE(b, nullptr);
        // The caller owns the B-rep. The unique_ptr releases it even when a later assertion leaves
        // the test early.
        std::unique_ptr<ON_Brep> owner(b);
        ASSERT_EQ(b->m_F.Count(), 1);
        const auto *ns = ON_NurbsSurface::Cast(b->m_F[0].SurfaceOf());
        ASSERT_NE(ns, nullptr);
        // One surface covers the whole solid, with 9 control points in the first direction and 5
        // in the second, over a parameter range that starts at 0 and ends at 1.
        ASSERT_EQ(ns->CVCount(0), 9);
        ASSERT_EQ(ns->CVCount(1), 5);
        EXPECT_EQ(ns->Domain(0).Min(), 0.0);
        EXPECT_EQ(ns->Domain(1).Max(), 1.0);
        for (int i = 0; i < 9; i++) {
            for (int j = 0; j < 5; j++) {
                const bool oi = i % 2, oj = j % 2;
                const double w = oi && oj ? c.w_odd_both : oi ? c.w_odd_i : oj ? c.w_odd_j : 1.0;
                EXPECT_NEAR(ns->Weight(i, j), w, 1e-12) << i << "," << j;
            }
        }
        if (c.n == 1 && c.e == 1) {
            // The circle weights keep the ellipsoid: its surface points satisfy its equation.
            for (double u : {0.1, 0.37, 0.8}) {
                for (double v : {0.2, 0.5, 0.9}) {
                    const ON_3dPoint p = ns->PointAt(u, v);
                    // Subtracting the centre (1, 2, 3) and dividing by the axis lengths 2, 3 and 4
                    // maps the ellipsoid to the unit sphere, where the squares add up to 1.
                    const double x = (p.x - 1) / 2, y = (p.y - 2) / 3, z = (p.z - 3) / 4;
                    EXPECT_NEAR(x * x + y * y + z * z, 1.0, 1e-9);
                }
            }
        }
    }
}

TEST(SuperellBrep, LargeExponentsMakeEightOctantPatches) {
    const zn_tol tol = ZN_TOL_INIT_STD;
    // Here e = 3 exceeds 2, and the single reweighted surface gives way to one 3 by 3 patch per
    // octant.
    auto s = make_superell({1, 2, 3}, {2, 0, 0}, {0, 3, 0}, {0, 0, 4}, 1.0, 3.0);
    ON_Brep *b = nullptr;
    rt_superell_brep(&b, &s->ip, &tol);
    ASSERT_NE(b, nullptr);
    std::unique_ptr<ON_Brep> owner(b);
    ASSERT_EQ(b->m_F.Count(), 8);
    // The limits start far outside the solid on the wrong side, so the first sampled point
    // replaces them.
    double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
    for (int f = 0; f < 8; f++) {
        const auto *ns = ON_NurbsSurface::Cast(b->m_F[f].SurfaceOf());
        ASSERT_NE(ns, nullptr);
        ASSERT_EQ(ns->CVCount(0), 3);
        ASSERT_EQ(ns->CVCount(1), 3);
        // The middle control point of the equator edge sits at the centre.
        ON_3dPoint mid;
        ns->GetCV(1, 2, mid);
        EXPECT_NEAR(mid.x, 1, 1e-12);
        EXPECT_NEAR(mid.y, 2, 1e-12);
        EXPECT_NEAR(mid.z, 3, 1e-12);
        // The samples include the parameter ends 0 and 1, because the axis tips lie on the patch
        // borders and interior points alone would fall short of them.
        for (double u : {0.0, 0.5, 1.0}) {
            for (double v : {0.0, 0.5, 1.0}) {
                const ON_3dPoint p = ns->PointAt(u, v);
                const double q[3] = {p.x, p.y, p.z};
                for (int k = 0; k < 3; k++) {
                    lo[k] = fmin(lo[k], q[k]);
                    hi[k] = fmax(hi[k], q[k]);
                }
            }
        }
    }
    // Together the patches reach the axis ends on both sides.
    const double want_lo[3] = {-1, -1, -1}, want_hi[3] = {3, 5, 7};
    // Centre (1, 2, 3) minus and plus the lengths (2, 3, 4) gives (-1, -1, -1) and (3, 5, 7). A
    // missing or wrongly mirrored octant could leave one of these ends unreached.
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(lo[k], want_lo[k], 1e-9) << k;
        EXPECT_NEAR(hi[k], want_hi[k], 1e-9) << k;
    }
}

TEST(SuperellBrep, AZeroExponentBuildsNothing) {
    const zn_tol tol = ZN_TOL_INIT_STD;
    // Neither 0 nor NaN yields a usable weight. The output pointer must stay null, so callers have
    // to test it before use.
    for (double n : {0.0, (double)NAN}) {
        SCOPED_TRACE(n);
        auto s = ball(2.0, n, 1.0);
        ON_Brep *b = nullptr;
        LogCapture log;
        rt_superell_brep(&b, &s->ip, &tol);
        EXPECT_EQ(b, nullptr);
        EXPECT_EQ(log.text(), "rt_superell_brep: exponent gives no finite weight\n");
    }
}

TEST(SuperellMirror, ReflectsCentreAndAxesKeepingExponents) {
    db_i *dbip = db_open_inmem();
    struct Case {
        const char *name;
        point_t pt;
        vect_t n;
        point_t v;
        vect_t a, b;
    } cases[] = {
        {"plane y = 0", {0, 0, 0}, {0, 1, 0}, {1, -2, 3}, {0, -1, 0}, {1, 0, 0}},
        {"plane x = 5", {5, 0, 0}, {1, 0, 0}, {9, 2, 3}, {0, 1, 0}, {-1, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The record is built anew for each plane, because mirroring overwrites it.
        auto s = make_superell({1, 2, 3}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, 0.5, 3.0);
        vect_t n;
        // The cases are const, so rt_mirror is given a separate, writable copy of the normal.
        VMOVE(n, c.n);
        // Getting the same pointer back means the object was mirrored in place and no second one
        // has to be freed.
        ASSERT_EQ(rt_mirror(dbip, &s->ip, c.pt, n), &s->ip);
        const auto *r = s->rec();
        for (int i = 0; i < 3; i++) {
            // Across the plane x = 5 the centre goes from x = 1 to 2 * 5 - 1 = 9. The axes are
            // directions, so B = (1, 0, 0) just turns into (-1, 0, 0), without the plane's offset.
            // Across y = 0 it is A that flips, while B lies in the plane and stays.
            EXPECT_NEAR(r->V[i], c.v[i], 1e-12);
            EXPECT_NEAR(r->A[i], c.a[i], 1e-12);
            EXPECT_NEAR(r->B[i], c.b[i], 1e-12);
        }
        EXPECT_EQ(r->n, 0.5);
        EXPECT_EQ(r->e, 3.0);
    }
    db_close(dbip);
}

TEST(SuperellMeasure, VolumeAndArea) {
    auto unit = ball(1.0);
    double vol = 0.0;
    rt_superell_volume(&vol, &unit->ip);
    EXPECT_NEAR(vol, 4.0 * M_PI / 3.0, 1e-12);
    // A box-like solid approaches its box; an octahedron-like one (n = e = 2) is 4/3 abc.
    auto oct = make_superell({0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 3}, 2.0, 2.0);
    rt_superell_volume(&vol, &oct->ip);
    // The axis lengths are 1, 2 and 3, so abc is 6 and the volume is 8.
    EXPECT_NEAR(vol, 4.0 / 3.0 * 6.0, 1e-9);
    rt_superell_volume(nullptr, &unit->ip);  // nothing written, nothing checked

    // With both exponents near 0 the solid fills a box of half-sides 1, 2 and 3.
    auto box = make_superell({0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 3}, 1e-4, 1e-4);
    double area = 0.0;
    rt_superell_surf_area(&area, &box->ip);
    // The area is 8 * (1 * 2 + 2 * 3 + 1 * 3) = 88, twice the sum of the three face areas 8, 24
    // and 12. The comparison is exact, so this must be the box's own area, not an approximation
    // near it.
    EXPECT_EQ(area, 88.0);

    area = 0.0;
    rt_superell_surf_area(&area, &unit->ip);
    // For the sphere the area needs to agree with 4 * pi only to 0.05, so it should not be relied
    // on as an exact value.
    EXPECT_NEAR(area, 4.0 * M_PI, 0.05);
}

TEST(SuperellText, ParseTableEditsAndPrintsTheRecord) {
    auto s = ball();
    zu_vls str;
    zu_vls_init(&str);
    // Names and values alternate, so the count of 4 stands for two edits. A vector is passed as
    // one string with its three numbers separated by spaces.
    const char *argv[] = {"n", "0.25", "C", "0 0 5"};
    ASSERT_EQ(OBJ[ID_SUPERELL].ft_adjust(&str, &s->ip, 4, argv), 0) << zu_vls_addr(&str);
    EXPECT_EQ(s->rec()->n, 0.25);
    EXPECT_EQ(s->rec()->C[2], 5.0);
    // The string is emptied so that the comparison below sees only what ft_get writes.
    zu_vls_trunc(&str, 0);
    ASSERT_EQ(OBJ[ID_SUPERELL].ft_get(&str, &s->ip, "n"), 0);
    EXPECT_EQ(std::string(zu_vls_addr(&str)), "0.25");
    zu_vls_free(&str);
}

TEST(SuperellDeathTest, WrongMagicIsFatal) {
    auto s = ball();
    // The first member is the magic number, and 0x1234 is not a list's. The null links are never
    // followed, because the magic check has to stop the call first.
    zu_list not_a_list = {0x1234, nullptr, nullptr};
    struct Case {
        const char *name;
        std::function<void()> call;
        const char *message;
    };
    const Case cases[] = {
        {"plot on no list",
         [&] { rt_superell_plot(&not_a_list, &s->ip, nullptr, nullptr, nullptr); }, "zu_list"},
        {"describe of a bad record",
         [&] {
             s->rec()->magic = 0x1234;
             describe(&s->ip);
         },
         "rt_superell_internal"},
        {"volume of a bad internal",
         [&] {
             s->ip.magic = 0x1234;
             double v;
             rt_superell_volume(&v, &s->ip);
         },
         "rt_db_internal"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each call runs in a child process. The damage that a lambda does to s stays there, so
        // the next case and the destructor still see an intact record. The message is matched as a
        // pattern against the child's error output.
        EXPECT_DEATH(c.call(), c.message);
    }
}
