// The deprecated spline object: both database bodies, description, text editing, transformation,
// mirroring, conversion to a B-rep, and tracing through it.

#include <gtest/gtest.h>
#include <string.h>
#include <topomesh/nmg.h>
#include <topomesh/nurb.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/brep.h>
#include <tracer/prim/bspline.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/malloc.h>
#include <zu/tcl_list.h>
#include <zu/vls.h>

#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "brep_fixture.h"
#include "shot_fixture.h"

namespace {

// A spline object of one surface: orders `o`, a `rows` x `cols` mesh of points (x, y, z) = (r, c,
// r * c / 10) with clamped uniform knots; four coordinates when `rational` (weight 1 + r).
struct Spline {
    // Builds the internal by hand, just as an import would leave it: type, function table and a
    // magic-stamped record that owns its surface array. The mesh must have at least as many rows
    // and columns as the orders.
    Spline(int uo, int vo, int rows, int cols, bool rational = false) {
        RT_DB_INTERNAL_INIT(&ip);
        ip.idb_major_type = 1;
        ip.idb_type = ID_BSPLINE;
        // The destructor frees through this table, so it must match the record.
        ip.idb_functab = &OBJ[ID_BSPLINE];
        // Record and array come from the library's allocator, because the type's own free function
        // will release them.
        auto *sip = static_cast<rt_nurb_internal *>(zu_calloc(1, sizeof(rt_nurb_internal), "test nurb"));
        sip->magic = RT_NURB_INTERNAL_MAGIC;
        sip->nsrf = 1;
        sip->srfs = static_cast<face_g_snurb **>(zu_calloc(1, sizeof(face_g_snurb *), "test srfs"));
        const int coords = rational ? 4 : 3;
        // A knot vector holds order + points entries, hence uo + rows and vo + cols: 8 each for a
        // 4 x 4 mesh of order 4.
        face_g_snurb *s = nmg_nurb_new_snurb(uo, vo, uo + rows, vo + cols, rows, cols,
                                             RT_NURB_MAKE_PT_TYPE(coords, RT_NURB_PT_XYX, rational ? 1 : 0));
        knots(s->u.knots, uo, rows);
        knots(s->v.knots, vo, cols);
        for (int r = 0; r < rows; r++)
            for (int c = 0; c < cols; c++) {
                // Points lie row by row. In a 4 x 4 mesh with three coordinates, row 2, column 1
                // starts at (2 * 4 + 1) * 3 = 27.
                fastf_t *p = s->ctl_points + ((size_t)r * cols + c) * coords;
                // Rational points are stored multiplied by their weight. Row 1 has w = 2, so its x
                // is stored as 2 and gives 1 again after division.
                const double w = rational ? 1.0 + r : 1.0;
                p[0] = r * w;
                p[1] = c * w;
                p[2] = r * c / 10.0 * w;
                if (rational) p[3] = w;
            }
        sip->srfs[0] = s;
        ip.idb_ptr = sip;
    }
    ~Spline() {
        // The function table is looked up at this moment, so an object that a test has turned into
        // a B-rep is freed as a B-rep.
        if (ip.idb_ptr) ip.idb_functab->ft_ifree(&ip);
    }
    // The first and last `order` knots are 0 and 1, the others evenly spaced between. Order 4 with
    // 4 points has none between: 0 0 0 0 1 1 1 1. Order 2 with 3 points has one: 0 0 0.5 1 1.
    static void knots(fastf_t *k, int order, int n) {
        const int count = order + n, inner = n - order;
        for (int i = 0; i < count; i++)
            k[i] = i < order ? 0.0 : (i >= count - order ? 1.0 : double(i - order + 1) / (inner + 1));
    }
    rt_nurb_internal *rec() { return static_cast<rt_nurb_internal *>(ip.idb_ptr); }
    face_g_snurb *srf(int i = 0) { return rec()->srfs[i]; }
    rt_db_internal ip;
};

struct Vls {
    Vls() { zu_vls_init(&v); }
    ~Vls() { zu_vls_free(&v); }
    std::string str() const { return zu_vls_addr(&v); }
    zu_vls v;
};

// The shapes are checked with ASSERT before any loop runs, since the loops take their lengths from
// a and index b with them. A failed ASSERT leaves this helper, not the calling test.
void expect_same_surface(const face_g_snurb *a, const face_g_snurb *b, double tol) {
    ASSERT_EQ(a->order[0], b->order[0]);
    ASSERT_EQ(a->order[1], b->order[1]);
    ASSERT_EQ(a->s_size[0], b->s_size[0]);
    ASSERT_EQ(a->s_size[1], b->s_size[1]);
    ASSERT_EQ(a->pt_type, b->pt_type);
    ASSERT_EQ(a->u.k_size, b->u.k_size);
    ASSERT_EQ(a->v.k_size, b->v.k_size);
    for (int i = 0; i < a->u.k_size; i++) EXPECT_NEAR(a->u.knots[i], b->u.knots[i], tol);
    for (int i = 0; i < a->v.k_size; i++) EXPECT_NEAR(a->v.knots[i], b->v.knots[i], tol);
    const size_t n = (size_t)a->s_size[0] * a->s_size[1] * RT_NURB_EXTRACT_COORDS(a->pt_type);
    for (size_t i = 0; i < n; i++) EXPECT_NEAR(a->ctl_points[i], b->ctl_points[i], tol) << i;
}

}  // namespace

// Both formats run through one body by way of function pointers. The v5 size is 32 bytes of
// counts, 16 knots and 48 coordinates of 8 bytes: 32 + 128 + 384 = 544. The v4 size is five
// 128-byte records. v5 must return the numbers exactly, v4 within 1e-6.
TEST(SplineObject, BicubicSurfaceRoundTripsThroughBothBodies) {
    struct Case {
        const char *name;
        int (*exp)(zu_external *, const rt_db_internal *, double, const db_i *);
        int (*imp)(rt_db_internal *, const zu_external *, const mat_t, const db_i *);
        size_t bytes;
        double tol;
    } cases[] = {{"v5", rt_nurb_export5, rt_nurb_import5, 544, 0.0},
                 {"v4", rt_nurb_export4, rt_nurb_import4, 640, 1e-6}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Spline s(4, 4, 4, 4);
        zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
        LogCapture log;
        ASSERT_EQ(c.exp(&ext, &s.ip, 1.0, nullptr), 0);
        // The notice is logged although the export succeeds.
        EXPECT_NE(log.text().find("DEPRECATED:  The 'bspline' primitive is no longer supported."), std::string::npos);
        EXPECT_EQ(ext.ext_nbytes, c.bytes);
        rt_db_internal back;
        RT_DB_INTERNAL_INIT(&back);
        ASSERT_EQ(c.imp(&back, &ext, nullptr, nullptr), 0);
        EXPECT_EQ(back.idb_type, ID_BSPLINE);
        const auto *sip = static_cast<rt_nurb_internal *>(back.idb_ptr);
        ASSERT_EQ(sip->nsrf, 1);
        expect_same_surface(sip->srfs[0], s.srf(), c.tol);
        rt_nurb_ifree(&back);
        zu_free_external(&ext);
    }
}

// Each case damages one thing in a good v5 body. The importer must notice this from the counts and
// the body's length, before it reads past the end or allocates for an absurd count.
TEST(SplineObject, ImportRefusesBodiesThatDoNotHoldTheirCounts) {
    Spline s(4, 4, 4, 4);
    zu_external good = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    LogCapture log;
    ASSERT_EQ(rt_nurb_export5(&good, &s.ip, 1.0, nullptr), 0);
    // Edits a copy, so the cases do not build on one another and the good body is still there for
    // the last check.
    auto body = [&](void (*edit)(std::vector<uint8_t> &)) {
        std::vector<uint8_t> b(good.ext_buf, good.ext_buf + good.ext_nbytes);
        edit(b);
        return b;
    };
    // The 32-bit counts sit at fixed offsets: surfaces at 0, point type at 4, the first order at
    // 8, its knot count at 16, the rows at 24. An order of 5 exceeds the 4 rows, and 7 knots
    // contradict order + rows = 8.
    struct Case {
        const char *name;
        void (*edit)(std::vector<uint8_t> &);
    } cases[] = {
        {"one byte short", [](std::vector<uint8_t> &b) { b.pop_back(); }},
        {"huge count", [](std::vector<uint8_t> &b) { zu_plong(b.data(), 0x7fffffff); }},
        {"two coordinates", [](std::vector<uint8_t> &b) { zu_plong(b.data() + 4, 2); }},
        {"order above mesh", [](std::vector<uint8_t> &b) { zu_plong(b.data() + 8, 5); }},
        {"order 1", [](std::vector<uint8_t> &b) { zu_plong(b.data() + 8, 1); }},
        {"knot count", [](std::vector<uint8_t> &b) { zu_plong(b.data() + 16, 7); }},
        {"negative rows", [](std::vector<uint8_t> &b) { zu_plong(b.data() + 24, (uint32_t)-4); }},
        {"empty", [](std::vector<uint8_t> &b) { b.clear(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> b = body(c.edit);
        // Borrows the vector's storage, so it must not go to zu_free_external.
        zu_external ext = {ZU_EXTERNAL_MAGIC, b.size(), b.data()};
        rt_db_internal ip;
        RT_DB_INTERNAL_INIT(&ip);
        EXPECT_EQ(rt_nurb_import5(&ip, &ext, nullptr, nullptr), -1);
        // A refusal may leave a record behind. Its surface count must then be 0, so that freeing
        // it does not walk surfaces that were not read.
        if (ip.idb_ptr) {
            EXPECT_EQ(static_cast<rt_nurb_internal *>(ip.idb_ptr)->nsrf, 0);
            rt_nurb_ifree(&ip);
        }
    }
    // A longer body's tail is ignored.
    std::vector<uint8_t> longer(good.ext_buf, good.ext_buf + good.ext_nbytes);
    // The tail is filled with 0xff, which would make nonsense counts and coordinates if it were
    // read.
    longer.resize(longer.size() + 16, 0xff);
    zu_external ext = {ZU_EXTERNAL_MAGIC, longer.size(), longer.data()};
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    EXPECT_EQ(rt_nurb_import5(&ip, &ext, nullptr, nullptr), 0);
    rt_nurb_ifree(&ip);
    zu_free_external(&good);
}

TEST(SplineObject, V4ImportRefusesBadHeads) {
    Spline s(2, 2, 2, 3);
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    LogCapture log;
    ASSERT_EQ(rt_nurb_export4(&ext, &s.ip, 1.0, nullptr), 0);
    // The object's header takes the first 128 bytes, so this is the first byte of the record after
    // it.
    ext.ext_buf[128] = 'X';  // the surface head
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    EXPECT_EQ(rt_nurb_import4(&ip, &ext, nullptr, nullptr), -1);
    EXPECT_NE(log.text().find("rt_nurb_import4() surf 0 bad ID\n"), std::string::npos);
    if (ip.idb_ptr) rt_nurb_ifree(&ip);
    // The surface head is still damaged, but the header is checked first, so a different message
    // is expected. Both messages land in the same log.
    ext.ext_buf[0] = 'x';
    RT_DB_INTERNAL_INIT(&ip);
    EXPECT_EQ(rt_nurb_import4(&ip, &ext, nullptr, nullptr), -1);
    EXPECT_NE(log.text().find("rt_nurb_import4: defective header record"), std::string::npos);
    zu_free_external(&ext);
}

TEST(SplineObject, DescribeGetAndAdjust) {
    Spline s(4, 4, 4, 4);
    Vls brief;
    EXPECT_EQ(rt_nurb_describe(&brief.v, &s.ip, 1, 1.0), 0);
    EXPECT_EQ(brief.str(), "Non-Uniform Rational B-Spline (NURBS) solid\n\t1 surfaces\n");
    Vls more;
    EXPECT_EQ(rt_nurb_describe(&more.v, &s.ip, 2, 1.0), 0);
    // A higher verbosity adds to the text of the one below and changes nothing in it.
    EXPECT_EQ(more.str(), brief.str() + "\tSurface 0: order 4 x 4, mesh 4 x 4\n\t\tVert (0, 0, 0)\n");
    Vls all;
    // The last argument scales lengths: the point (3, 1, 0.3) is printed as (30, 10, 3). Knots are
    // parameters, not lengths, and stay between 0 and 1.
    EXPECT_EQ(rt_nurb_describe(&all.v, &s.ip, 3, 10.0), 0);
    EXPECT_NE(all.str().find("\tU: 0, 0, 0, 0, 1, 1, 1, 1, \n\tV: "), std::string::npos);
    EXPECT_NE(all.str().find("\tRow 3:\n\t\t(30, 0, 0)\n\t\t(30, 10, 3)\n"), std::string::npos);

    Vls named;
    // "N" does occur as a key in the full text, yet it cannot be asked for by name.
    EXPECT_EQ(rt_nurb_get(&named.v, &s.ip, "N"), 1);
    EXPECT_EQ(named.str(), "Nurb has no attribute 'N'");

    // The text of get rebuilds the same surface.
    Vls text;
    ASSERT_EQ(rt_nurb_get(&text.v, &s.ip, nullptr), 0);
    EXPECT_EQ(text.str().rfind("bspline N 1 S { { O {4 4} s {4 4} T 100 u {", 0), 0u);
    // Starts with another order and mesh size, so a match below means the whole surface was
    // replaced.
    Spline other(2, 2, 2, 2);
    // The words after the type name, as a Tcl caller splits them.
    int argc = 0;
    char **words = nullptr;
    ASSERT_EQ(zu_argv_from_tcl_list(text.str().c_str(), &argc, &words), 0);
    // The type name, then the pairs N and S with their values. The type name is dropped for
    // adjust, which leaves four words.
    ASSERT_EQ(argc, 5);
    Vls log;
    ASSERT_EQ(rt_nurb_adjust(&log.v, &other.ip, 4, const_cast<const char **>(words + 1)), 0) << log.str();
    // The words go before the comparison, so the rebuilt surface must hold its own copies of the
    // numbers.
    zu_free(words, "zu_argv_from_tcl_list");
    expect_same_surface(other.srf(), s.srf(), 1e-12);
}

TEST(SplineObject, AdjustRefusesIncompleteDescriptions) {
    // `left` is the surface count after the failure. A negative count is refused before the old
    // surface is given up, so 1 stays. Otherwise it counts the surfaces completed: 1 of the 2
    // announced, or 0 when the first one is faulty. A 2 x 2 mesh needs 12 numbers, and "too few
    // points" gives 3.
    struct Case {
        const char *name;
        const char *n, *s;
        const char *message;
        int left;
    } cases[] = {
        {"points before type", "1", "{ O {2 2} s {2 2} u {0 0 1 1} v {0 0 1 1} P {0 0 0 1 0 0 0 1 0 1 1 0} T 100 }",
         "ERROR: Need all other details set before ctl points\n", 0},
        {"negative count", "-2", "{}", "ERROR: unable to parse surface\n", 1},
        {"too few points", "1", "{ O {2 2} s {2 2} T 100 u {0 0 1 1} v {0 0 1 1} P {0 0 0} }",
         "ERROR: unable to parse surface\n", 0},
        {"one order", "1", "{ O {2} s {2 2} T 100 u {0 0 1 1} v {0 0 1 1} P {0 0 0} }",
         "ERROR: unable to parse surface\n", 0},
        {"second surface missing", "2",
         "{ O {2 2} s {2 2} T 100 u {0 0 1 1} v {0 0 1 1} P {0 0 0 1 0 0 0 1 0 1 1 0} }",
         "ERROR: unable to parse surface\n", 1},
        {"no points", "1", "{ O {2 2} s {2 2} T 100 u {0 0 1 1} v {0 0 1 1} }", "ERROR: unable to parse surface\n",
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Spline s(2, 2, 2, 2);
        const char *argv[] = {"N", c.n, "S", c.s};
        Vls log;
        EXPECT_EQ(rt_nurb_adjust(&log.v, &s.ip, 4, argv), 1);
        EXPECT_EQ(log.str(), c.message);
        // Only surfaces that were built are left.
        EXPECT_EQ(s.rec()->nsrf, c.left);
        // No null among the counted surfaces, so code that walks them, such as the describe call
        // below, can follow each pointer.
        for (int i = 0; i < s.rec()->nsrf; i++) EXPECT_NE(s.rec()->srfs[i], nullptr);
        Vls d;
        EXPECT_EQ(rt_nurb_describe(&d.v, &s.ip, 3, 1.0), 0);
    }
}

TEST(SplineObject, MatRefusesOtherShapesAndMirrorTransposesTheMesh) {
    // Both meshes have six points, so comparing totals would not tell them apart; rows and columns
    // have to be compared.
    Spline a(2, 2, 2, 3), b(2, 2, 3, 2);
    mat_t m;
    MAT_COPY(m, zn_mat_identity);
    m[3] = 5.0;
    EXPECT_EQ(rt_nurb_mat(&a.ip, m, &b.ip), 1);
    EXPECT_EQ(a.srf()->ctl_points[0], 0.0);
    // With the object as its own source the shapes agree, and x = 0 moves to 5 in place.
    EXPECT_EQ(rt_nurb_mat(&a.ip, m, &a.ip), 0);
    EXPECT_EQ(a.srf()->ctl_points[0], 5.0);

    Spline s(2, 3, 2, 3);
    // Copied first, because mirroring replaces the knot vectors. Their lengths are order + points:
    // 2 + 2 = 4 and 3 + 3 = 6.
    std::vector<double> u(s.srf()->u.knots, s.srf()->u.knots + 4), v(s.srf()->v.knots, s.srf()->v.knots + 6);
    const plane_t plane = {1, 0, 0, 0};
    EXPECT_EQ(rt_nurb_mirror(&s.ip, plane), 0);
    const face_g_snurb *f = s.srf();
    // A reflection turns the surface's normal over, and exchanging u and v turns it back. So rows
    // and columns, orders and knot vectors all trade places.
    EXPECT_EQ(f->s_size[0], 3);
    EXPECT_EQ(f->s_size[1], 2);
    EXPECT_EQ(f->order[0], 3);
    EXPECT_EQ(f->order[1], 2);
    ASSERT_EQ(f->u.k_size, 6);
    ASSERT_EQ(f->v.k_size, 4);
    for (int i = 0; i < 6; i++) EXPECT_EQ(f->u.knots[i], v[i]);
    for (int i = 0; i < 4; i++) EXPECT_EQ(f->v.knots[i], u[i]);
    // Old (row 1, column 2) = (1, 2, 0.2) is new (row 2, column 1), x negated.
    const fastf_t *p = f->ctl_points + (2 * 2 + 1) * 3;
    EXPECT_DOUBLE_EQ(p[0], -1.0);
    EXPECT_DOUBLE_EQ(p[1], 2.0);
    EXPECT_DOUBLE_EQ(p[2], 0.2);

    // A rational point (w P, w) is carried whole: the plane x = 1 moves w x to w (2 - x).
    Spline r(2, 2, 2, 2, true);
    const plane_t off = {1, 0, 0, 1};
    EXPECT_EQ(rt_nurb_mirror(&r.ip, off), 0);
    // This point lies on the mirror plane and has to stay: w x = 2 becomes 2 * (2 - 1) = 2. If the
    // weight were overlooked, the stored 2 would be taken for x and reflected to 0.
    const fastf_t *q = r.srf()->ctl_points + (0 * 2 + 1) * 4;  // old row 1, column 0: w = 2, x = 1
    EXPECT_DOUBLE_EQ(q[3], 2.0);
    EXPECT_DOUBLE_EQ(q[0] / q[3], 1.0);
}

TEST(SplineBrep, BicubicSurfaceBecomesOneFaceWithOneOuterLoop) {
    Spline s(4, 4, 4, 4);
    ON_Brep *b = ON_Brep::New();
    LogCapture log;
    // The caller makes the empty B-rep and passes the address of its pointer; the conversion fills
    // it, and the test deletes it at the end.
    rt_nurb_brep(&b, &s.ip, nullptr);
    ASSERT_EQ(b->m_F.Count(), 1);
    EXPECT_EQ(b->m_L.Count(), 1);
    EXPECT_EQ(b->m_L[0].m_type, ON_BrepLoop::outer);
    const ON_NurbsSurface *ns = ON_NurbsSurface::Cast(b->m_S[0]);
    ASSERT_NE(ns, nullptr);
    // openNURBS leaves out the outermost knot at either end, so order + points - 2 = 6 knots
    // remain of the spline's 8.
    EXPECT_EQ(ns->KnotCount(0), 6);
    EXPECT_EQ(ns->KnotCount(1), 6);
    delete b;

    // A B-rep object is no spline.
    brep_test::BrepObject cube(brep_test::cube());
    // Refused by type, and the number in the message is the cube's own type.
    EXPECT_EQ(rt_nurb_to_brep(&cube.ip), -1);
    EXPECT_NE(log.text().find("rt_nurb_to_brep: called with non-bspline internal (type 37)\n"), std::string::npos);

    // A valid conversion makes the object a B-rep for good.
    if (rt_nurb_to_brep(&s.ip) == 0) {
        EXPECT_EQ(s.ip.idb_type, ID_BREP);
        EXPECT_EQ(s.ip.idb_functab, &OBJ[ID_BREP]);
        EXPECT_EQ(static_cast<rt_brep_internal *>(s.ip.idb_ptr)->brep->m_F.Count(), 1);
    } else {
        EXPECT_EQ(s.ip.idb_type, ID_BSPLINE);
    }
}

TEST(SplineBrep, PreparedThroughItsBrepAsASolidAndNeverTessellated) {
    ShotRig rig;
    Spline s(4, 4, 4, 4);
    HandSolid solid(ID_BSPLINE, "spline", &rig.rti);
    LogCapture log;
    ASSERT_EQ(solid.prep(&s.ip), 0);
    // The object remains a spline with its own record, and no B-rep is left in it once the solid
    // is prepared.
    EXPECT_EQ(s.rec()->brep, nullptr);
    // An open surface is still traced as a solid: its single crossing is a miss.
    const point_t pt = {1.5, 1.5, -5};
    const vect_t dir = {0, 0, 1};
    // Starts at -1, so the 0 has to come from the shot.
    int ret = -1;
    EXPECT_TRUE(rig.shoot(&solid.st, pt, dir, &ret).empty());
    EXPECT_EQ(ret, 0);

    // Model and tolerances are null: the function must refuse without using any of them.
    model *m = nullptr;
    nmgregion *r = nullptr;
    EXPECT_EQ(OBJ[ID_BSPLINE].ft_tessellate(&r, m, &s.ip, nullptr, nullptr), -1);
}
