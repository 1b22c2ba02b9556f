// ARB8 planes and points, measures, the convex hull of non-standard encodings, perturbation into
// an ARBN, repair, edge picking, labels and the key point.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/arbn.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"

namespace {

struct P3 {
    double x, y, z;
};

// Needs at least eight entries in pts, because operator[] does not check the index. The memset
// clears the whole record before the points go in, so no byte starts out indeterminate; the
// bytewise memcmp in the Failures test relies on that.
rt_arb_internal make_arb(const std::vector<P3> &pts) {
    rt_arb_internal arb;
    memset(&arb, 0, sizeof(arb));
    arb.magic = RT_ARB_INTERNAL_MAGIC;
    for (int i = 0; i < 8; i++) {
        arb.pt[i][0] = pts[i].x;
        arb.pt[i][1] = pts[i].y;
        arb.pt[i][2] = pts[i].z;
    }
    return arb;
}

// Points 1 to 4 are the base at z = 0 and points 5 to 8 lie directly above them in the same order.
// Tests write points 1-based, so "point 7" is kCube[6].
const std::vector<P3> kCube = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                               {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
// Lower types still fill eight places by repeating points: here 5 equals 6 and 7 equals 8, which
// leaves six distinct points, a ridge over a square base.
const std::vector<P3> kArb6 = {{0, 0, 0},   {1, 0, 0},   {1, 1, 0},   {0, 1, 0},
                               {0.5, 0, 1}, {0.5, 0, 1}, {0.5, 1, 1}, {0.5, 1, 1}};
const std::vector<P3> kArb5 = {{0, 0, 0},   {1, 0, 0},   {1, 1, 0},   {0, 1, 0},
                               {.5, .5, 1}, {.5, .5, 1}, {.5, .5, 1}, {.5, .5, 1}};
// Point 4 repeats point 1 and places 5 to 8 all hold the apex, so the distinct points sit at
// stored places 1, 2, 3 and 5.
const std::vector<P3> kArb4 = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0},
                               {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};

const zn_tol kTol = ZN_TOL_INIT_STD;
const mat_t kIdn = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Wraps a record in the rt_db_internal form that the object-level functions take. The record is
// copied into its own zu_malloc block, owned by ip from then on and released when the wrapper goes
// out of scope.
class ArbObject {
  public:
    explicit ArbObject(const rt_arb_internal &arb) {
        RT_DB_INTERNAL_INIT(&ip);
        ip.idb_major_type = 1;
        ip.idb_type = ID_ARB8;
        ip.idb_functab = &OBJ[ID_ARB8];
        auto *p = static_cast<rt_arb_internal *>(zu_malloc(sizeof(rt_arb_internal), "test arb"));
        *p = arb;
        // From here ip owns the block; the destructor passes it to rt_db_free_internal, so a test
        // must not free it itself.
        ip.idb_ptr = p;
    }
    explicit ArbObject(const std::vector<P3> &pts) : ArbObject(make_arb(pts)) {}
    ~ArbObject() { rt_db_free_internal(&ip); }
    rt_db_internal ip;
};

// Compares coordinate by coordinate, not by distance. An eps of 0.0 demands exact equality, which
// the label and key point tests use.
void expect_pt(const fastf_t *p, P3 e, double eps) {
    EXPECT_NEAR(p[0], e.x, eps);
    EXPECT_NEAR(p[1], e.y, eps);
    EXPECT_NEAR(p[2], e.z, eps);
}

// ------------------------------------------------------------------------------------------------
// Planes and points

TEST(ArbPlanes, CubePlanesGiveBackTheCorners) {
    rt_arb_internal arb = make_arb(kCube);
    plane_t planes[6];
    ASSERT_EQ(rt_arb_calc_planes(nullptr, &arb, 8, planes, &kTol), 0);
    // Face 1234 through 1, 2, 3 faces down; face 5678 up.
    EXPECT_NEAR(planes[0][2], 1.0, 1e-12);
    // The fourth entry is the plane's distance along its normal: 0 for the base at z = 0 and 1 for
    // the top at z = 1.
    EXPECT_NEAR(planes[0][3], 0.0, 1e-12);
    EXPECT_NEAR(planes[1][2], 1.0, 1e-12);
    EXPECT_NEAR(planes[1][3], 1.0, 1e-12);

    // The value 9 matches no corner of the cube, so a point that rt_arb_calc_points left unwritten
    // would fail the comparison below.
    rt_arb_internal back = make_arb(std::vector<P3>(8, P3{9, 9, 9}));
    ASSERT_EQ(rt_arb_calc_points(&back, 8, planes, &kTol), 0);
    for (int i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        expect_pt(back.pt[i], kCube[i], 1e-12);
    }

    point_t p;
    struct Case {
        int loc;
        int ret;
        P3 pt;
    };
    // For the valid cases loc is three times the zero-based point index: 18 / 3 = 6 gives kCube[6]
    // and 21 / 3 = 7 gives the last point. 22 lies past the last of these starting positions and
    // -3 before the first, so both are refused.
    const Case cases[] = {
        {0, 0, {0, 0, 0}}, {18, 0, {1, 1, 1}}, {21, 0, {0, 1, 1}}, {22, -1, {}}, {-3, -1, {}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.loc);
        EXPECT_EQ(rt_arb_3face_intersect(p, planes, 8, c.loc), c.ret);
        // The refused cases carry no expected point, so p is compared only after a success.
        if (c.ret == 0) expect_pt(p, c.pt, 1e-12);
    }
    // The same planes and a valid loc now fail because 3 is not an accepted type.
    EXPECT_EQ(rt_arb_3face_intersect(p, planes, 3, 0), -1);
}

// Converts points to planes and back for records with repeated points. The type found by
// rt_arb_get_cgtype has to be given to both conversions, since it determines how faces and points
// correspond.
TEST(ArbPlanes, LowerTypesRoundTrip) {
    for (const auto *pts : {&kArb4, &kArb5, &kArb6}) {
        rt_arb_internal arb = make_arb(*pts);
        int type = 0, u[8], g[11];
        ASSERT_GT(rt_arb_get_cgtype(&type, &arb, &kTol, u, g), 0);
        SCOPED_TRACE(type);
        plane_t planes[6];
        ASSERT_EQ(rt_arb_calc_planes(nullptr, &arb, type, planes, &kTol), 0);
        rt_arb_internal back = make_arb(std::vector<P3>(8, P3{9, 9, 9}));
        ASSERT_EQ(rt_arb_calc_points(&back, type, planes, &kTol), 0);
        // The repeated places are compared too: for kArb5 the apex must come back in each of the
        // places 5 to 8, not just once.
        for (int i = 0; i < 8; i++) expect_pt(back.pt[i], (*pts)[i], 1e-9);
    }
}

TEST(ArbPlanes, Failures) {
    std::vector<P3> flat = kCube;  // points 1 and 2 together: face 1 has no plane
    flat[1] = flat[0];
    rt_arb_internal arb = make_arb(flat);
    plane_t planes[6];
    zu_vls msgs = ZU_VLS_EMPTY;
    EXPECT_EQ(rt_arb_calc_planes(&msgs, &arb, 8, planes, &kTol), -1);
    EXPECT_EQ(std::string(zu_vls_cstr(&msgs)), "1 1234 (bad face)\n");
    // An unaccepted type fails without adding a message. msgs is not cleared between the two
    // calls, so the unchanged text below proves that nothing was appended.
    EXPECT_EQ(rt_arb_calc_planes(&msgs, &arb, 3, planes, &kTol), -1);
    EXPECT_EQ(std::string(zu_vls_cstr(&msgs)), "1 1234 (bad face)\n");
    zu_vls_free(&msgs);

    // Base and top parallel planes swapped into the places of two side faces.
    rt_arb_internal cube = make_arb(kCube);
    ASSERT_EQ(rt_arb_calc_planes(nullptr, &cube, 8, planes, &kTol), 0);
    plane_t bad[6];
    memcpy(bad, planes, sizeof(bad));
    memcpy(bad[2], planes[1], sizeof(plane_t));  // face 1584 replaced by the top: parallel to base
    // Kept for the bytewise comparison in the loop. Both cases work on the same cube, so the
    // second also depends on the first having left it alone.
    const rt_arb_internal before = cube;
    struct Case {
        const char *name;
        int type;
        const char *log;
    };
    const Case cases[] = {
        {"parallel planes at the first point", 8,
         "rt_arb_calc_points: Intersection of planes fails 0\n"},
        {"type out of range", 2, "rt_arb_calc_points: Intersection of planes fails 0\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(rt_arb_calc_points(&cube, c.type, bad, &kTol), -1);
        EXPECT_EQ(log.text(), c.log);
        // A failed call must not leave some points computed and others old; the record has to be
        // unchanged as a whole.
        EXPECT_EQ(memcmp(&before, &cube, sizeof(cube)), 0);
    }
}

// ------------------------------------------------------------------------------------------------
// Measures

TEST(ArbMeasures, VolumeAreaCentroid) {
    // The slanted face of the tetrahedron is an equilateral triangle of side sqrt(2), with area
    // sqrt(3) / 4 * 2 = s3 / 2. The three right-angled faces add 3 * 0.5 = 1.5.
    const double s3 = sqrt(3.0);
    // Slant height of a face that rises 1 over a horizontal run of 0.5: sqrt(0.25 + 1). The arb6
    // has two such 1-wide rectangles, a base of area 1 and two end triangles of 0.5 each, hence 1
    // + 2 * slope + 1.
    const double slope = sqrt(1.25);
    // A tetrahedron stored with a top point on a base point: measured through its hull.
    const std::vector<P3> tet_nonstd = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                                        {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    struct Case {
        const char *name;
        std::vector<P3> pts;
        double vol;
        double area;
        // The expected value is the mean of the distinct points, not a volume-weighted centre: the
        // arb5 has one of its five points at z = 1, which gives 0.2. NAN marks a case whose
        // centroid is not checked.
        P3 centroid;
    };
    const Case cases[] = {
        {"cube", kCube, 1.0, 6.0, {0.5, 0.5, 0.5}},
        {"arb4", kArb4, 1.0 / 6, 1.5 + s3 / 2, {0.25, 0.25, 0.25}},
        {"arb5", kArb5, 1.0 / 3, 1.0 + 4 * 0.5 * sqrt(1.25), {0.5, 0.5, 0.2}},
        {"arb6", kArb6, 0.5, 1.0 + 2 * slope + 1.0, {0.5, 0.5, 1.0 / 3}},
        {"non-standard tetrahedron", tet_nonstd, 1.0 / 6, 1.5 + s3 / 2, {NAN, NAN, NAN}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ArbObject obj(c.pts);
        // Neither measure can be negative, so a result that was never written would show up as -1.
        fastf_t vol = -1, area = -1;
        point_t cent;
        LogCapture log;
        rt_arb_volume(&vol, &obj.ip);
        rt_arb_surf_area(&area, &obj.ip);
        EXPECT_NEAR(vol, c.vol, 1e-12);
        EXPECT_NEAR(area, c.area, 1e-12);
        // NAN compares unequal even to itself, so the marker has to be tested with isnan.
        if (isnan(c.centroid.x)) continue;
        rt_arb_centroid(&cent, &obj.ip);
        expect_pt(cent, c.centroid, 1e-12);
    }
}

TEST(ArbMeasures, UnrecognisedTypeHasNoAreaAndNoCentroid) {
    // Eight equal points leave a single distinct one, from which no ARB type can be recognised.
    ArbObject obj(std::vector<P3>(8, P3{1, 1, 1}));
    fastf_t area = -1;
    point_t cent;
    LogCapture log;
    rt_arb_surf_area(&area, &obj.ip);
    EXPECT_EQ(area, 0.0);
    rt_arb_centroid(&cent, &obj.ip);
    EXPECT_TRUE(isnan(cent[0]) && isnan(cent[1]) && isnan(cent[2]));
    rt_arb_centroid(nullptr, &obj.ip);  // null output: nothing to do
}

// Checks the return codes of arb_convex_hull: 0 for a hull, -1 for too few distinct points and -2
// when a point lies inside the hull. The interior point of the first case has coordinate sum 0.6,
// well below the 2 of the slanted face.
TEST(ArbHull, DistinctPointsOnAndInsideTheHull) {
    // Five distinct points, the fifth inside the tetrahedron of the first four.
    const std::vector<P3> inner = {{0, 0, 0},       {2, 0, 0}, {0, 2, 0}, {0, 0, 2},
                                   {0.2, 0.2, 0.2}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    const std::vector<P3> pair = {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 0},
                                  {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
    struct Case {
        const char *name;
        std::vector<P3> pts;
        int ret;
        const char *log;
    };
    const Case cases[] = {
        {"interior vertex", inner, -2,
         "arb: non-standard encoding has interior vertex \xe2\x80\x94 invalid ARB shape\n"},
        {"two distinct points", pair, -1, "arb: too few unique vertices (2) for convex hull\n"},
        {"cube", kCube, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rt_arb_internal arb = make_arb(c.pts);
        // Starting from a non-null pointer makes the clearing visible; with a null start the later
        // check would pass even if the function never touched it.
        int *faces = reinterpret_cast<int *>(&arb);  // must be cleared on failure
        point_t *pts = nullptr;
        int nf = -1, np = -1;
        LogCapture log;
        EXPECT_EQ(arb_convex_hull(&arb, &faces, &nf, &pts, &np, 1e-8), c.ret);
        EXPECT_EQ(log.text(), c.log);
        if (c.ret == 0) {
            EXPECT_EQ(np, 8);
            // Faces are counted as triangles: six square sides, each split in two, give 12.
            EXPECT_EQ(nf, 12);
            // After a success the caller owns both arrays and has to free each of them.
            zu_free(faces, "test hull faces");
            zu_free(pts, "test hull points");
        } else {
            EXPECT_EQ(faces, nullptr);
            EXPECT_EQ(pts, nullptr);
        }
    }

    // The measures fall back to their face methods: the stored tetrahedra and faces.
    ArbObject obj(inner);
    fastf_t vol = -1;
    LogCapture log;
    rt_arb_volume(&vol, &obj.ip);
    // Just finiteness is asked for, because this shape has no agreed volume to compare with once
    // the hull has refused it.
    EXPECT_TRUE(isfinite(vol));
}

// ------------------------------------------------------------------------------------------------
// Perturbation

// Frees an ARBN object made by the perturbation.
void free_arbn(rt_db_internal *ip) {
    // The equations, the ARBN record and the container are three separate allocations. They are
    // freed from the inside out because each outer one holds the pointer to the next.
    auto *arbn = static_cast<rt_arbn_internal *>(ip->idb_ptr);
    zu_free(arbn->eqn, "test arbn eqns");
    zu_free(arbn, "test arbn");
    zu_free(ip, "test rt_db_internal");
}

// Each face of the unit cube moves along its outward normal by the factor. With 1.0 the extent
// 0..1 becomes -1..2; with -0.25 the faces move inward and it becomes 0.25..0.75.
TEST(ArbPerturb, FacesMoveByTheFactor) {
    struct Case {
        const char *name;
        double factor;
        double lo, hi;  // the ARBN's extent on each axis
    };
    const Case cases[] = {{"grow", 1.0, -1.0, 2.0}, {"shrink", -0.25, 0.25, 0.75}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ArbObject obj(kCube);
        rt_db_internal *out = nullptr;
        ASSERT_EQ(rt_arb_perturb(&out, &obj.ip, 0, c.factor), 0);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->magic, RT_DB_INTERNAL_MAGIC);
        EXPECT_EQ(out->idb_major_type, 1);
        EXPECT_EQ(out->idb_type, ID_ARBN);
        EXPECT_EQ(out->idb_functab, &OBJ[ID_ARBN]);
        auto *arbn = static_cast<rt_arbn_internal *>(out->idb_ptr);
        ASSERT_EQ(arbn->magic, RT_ARBN_INTERNAL_MAGIC);
        ASSERT_EQ(arbn->neqn, 6u);
        // Every plane is an outward axis plane at lo or hi: N.p <= d holds inside.
        int hits_lo = 0, hits_hi = 0;
        for (size_t k = 0; k < arbn->neqn; k++) {
            const fastf_t *e = arbn->eqn[k];
            EXPECT_NEAR(fabs(e[0]) + fabs(e[1]) + fabs(e[2]), 1.0, 1e-12);
            // An outward axis normal has one non-zero component, +1 or -1, so the sum of the three
            // is its sign and tells a high face from a low one.
            double sign = e[0] + e[1] + e[2];
            if (sign > 0) {
                EXPECT_NEAR(e[3], c.hi, 1e-12);
                hits_hi++;
            } else {
                // A low face bounds x >= lo, which in the form N.p <= d reads -x <= -lo. For the
                // grown cube lo = -1 gives d = 1; for the shrunk one lo = 0.25 gives d = -0.25.
                EXPECT_NEAR(e[3], -c.lo, 1e-12);
                hits_lo++;
            }
        }
        // A cube has three low and three high faces. Without the counts, six equations all on one
        // side could pass the checks in the loop.
        EXPECT_EQ(hits_lo, 3);
        EXPECT_EQ(hits_hi, 3);
        free_arbn(out);
    }
}

TEST(ArbPerturb, NothingMadeOrRefused) {
    ArbObject cube(kCube);
    rt_db_internal *out = nullptr;
    // A zero factor counts as success but makes no object, so a caller has to look at out as well
    // as at the return value. Refusals here return 1, not the -1 of the repair functions.
    EXPECT_EQ(rt_arb_perturb(&out, &cube.ip, 0, 0.0), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(rt_arb_perturb(nullptr, &cube.ip, 0, 1.0), 1);

    ArbObject junk(std::vector<P3>(8, P3{0, 0, 0}));
    LogCapture log;
    EXPECT_EQ(rt_arb_perturb(&out, &junk.ip, 0, 1.0), 1);
    EXPECT_EQ(out, nullptr);
    EXPECT_NE(log.text().find("rt_arb_perturb"), std::string::npos);
}

// ------------------------------------------------------------------------------------------------
// Repair

double max_shift(const rt_arb_internal &a, const rt_arb_internal &b) {
    double g = 0;
    for (int i = 0; i < 8; i++) {
        double d = sqrt((a.pt[i][0] - b.pt[i][0]) * (a.pt[i][0] - b.pt[i][0]) +
                        (a.pt[i][1] - b.pt[i][1]) * (a.pt[i][1] - b.pt[i][1]) +
                        (a.pt[i][2] - b.pt[i][2]) * (a.pt[i][2] - b.pt[i][2]));
        g = fmax(g, d);
    }
    return g;
}

// The return value is 0 when the input is already valid and otherwise the ARB type of the repaired
// solid, such as 5 for the pyramid. The first part passes a null tolerance to both repair and
// validation.
TEST(ArbRepair, ReorderingFindsTheNearestValidSolid) {
    std::vector<P3> swapped = kCube;
    std::swap(swapped[2], swapped[3]);
    // A pyramid stored apex first, the apex repeated in the top places.
    const std::vector<P3> pyramid = {{.5, .5, 1}, {0, 0, 0},   {1, 0, 0},   {1, 1, 0},
                                     {0, 1, 0},   {.5, .5, 1}, {.5, .5, 1}, {.5, .5, 1}};
    struct Case {
        const char *name;
        std::vector<P3> in;
        int ret;
        int type;
    };
    const Case cases[] = {
        {"valid cube", kCube, 0, 8},
        {"points 3 and 4 exchanged", swapped, 8, 8},
        {"pyramid out of order", pyramid, 5, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rt_arb_internal in = make_arb(c.in);
        rt_arb_internal out = make_arb(std::vector<P3>(8, P3{0, 0, 0}));
        EXPECT_EQ(rt_arb_repair(&out, &in, nullptr, 1), c.ret);
        // Checked for the already valid cube too, so out must be filled even when the return value
        // is 0.
        EXPECT_EQ(rt_arb_validate(nullptr, &out, nullptr, nullptr), 0);
        ArbObject obj(out);
        EXPECT_EQ(rt_arb_std_type(&obj.ip, &kTol), c.type);
    }

    rt_arb_internal in = make_arb(swapped);
    rt_arb_internal out;
    ASSERT_EQ(rt_arb_repair(&out, &in, &kTol, 1), 8);
    rt_arb_internal cube = make_arb(kCube);
    // Exact equality is right here because reordering only moves stored coordinates to other
    // places and computes no new ones. The repair undoes the exchange, moving points 3 and 4 by 1
    // each.
    EXPECT_EQ(max_shift(out, cube), 0.0);
}

// Lifting point 7 by 0.01 bends the top face, while the two side faces through it stay flat
// because the lift runs within their planes. No reordering can flatten four such points, so points
// have to move.
TEST(ArbRepair, PlaneFittingMovesALiftedCorner) {
    std::vector<P3> lifted = kCube;
    lifted[6].z = 1.01;
    rt_arb_internal in = make_arb(lifted);
    // Confirms that the input really is invalid at this tolerance; otherwise the repair would have
    // nothing to do and the test would prove nothing.
    ASSERT_NE(rt_arb_validate(nullptr, &in, &kTol, nullptr), 0);
    rt_arb_internal out;
    EXPECT_EQ(rt_arb_repair(&out, &in, &kTol, 1), 8);
    EXPECT_EQ(rt_arb_validate(nullptr, &out, &kTol, nullptr), 0);
    // Diagonal of the input's bounding box, about 1.738. Five percent of it allows a shift of
    // about 0.087, unless 100 times the distance tolerance is larger.
    double diag = sqrt(1 + 1 + 1.01 * 1.01);
    EXPECT_LE(max_shift(out, in), fmax(100 * kTol.dist, 0.05 * diag));
}

TEST(ArbRepair, Refusals) {
    // Only three distinct points, which lie in one plane, so neither reordering nor moving can
    // make a solid.
    const std::vector<P3> three = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0},
                                   {0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    rt_arb_internal in = make_arb(three);
    rt_arb_internal out;
    LogCapture log;
    EXPECT_EQ(rt_arb_repair(&out, &in, &kTol, 1), -1);
    EXPECT_EQ(rt_arb_repair(nullptr, &in, &kTol, 1), -1);
    EXPECT_EQ(rt_arb_repair(&out, nullptr, &kTol, 1), -1);
}

// A failed repair is remembered for the record, tolerance and options it was asked with (an
// editor asks again after each command): asking again fails at once, and any other record,
// tolerance or options is searched as usual.
TEST(ArbRepair, FailureIsAnsweredOnlyForTheSameRequest) {
    std::vector<P3> lifted = kCube;
    lifted[6].z = 1.01;
    rt_arb_internal in = make_arb(lifted);
    rt_arb_internal out;
    zn_tol loose = kTol;
    loose.dist = 0.1;
    // dist_sq is a stored copy of the square, not computed on use, so it has to change together
    // with dist.
    loose.dist_sq = loose.dist * loose.dist;
    std::vector<P3> swapped = kCube;
    std::swap(swapped[2], swapped[3]);
    rt_arb_internal other = make_arb(swapped);

    // The second pass repeats the requests after the others have been answered, so a failure
    // remembered from one request must not leak into a different one, in either direction.
    for (int again = 0; again < 2; again++) {
        SCOPED_TRACE(again);
        EXPECT_EQ(rt_arb_repair(&out, &in, &kTol, 0), -1);  // fixed points cannot be reordered
        EXPECT_EQ(rt_arb_repair(&out, &in, &kTol, 0), -1);
        EXPECT_EQ(rt_arb_repair(&out, &in, &kTol, 1), 8);  // moving points may fit the top
        EXPECT_EQ(rt_arb_validate(nullptr, &out, &kTol, nullptr), 0);
        EXPECT_EQ(rt_arb_repair(&out, &in, &kTol, 0), -1);
        // The lift of 0.01 is below the loosened distance of 0.1, so the input already counts as
        // valid and the result is 0 rather than a type.
        EXPECT_EQ(rt_arb_repair(&out, &in, &loose, 0), 0);  // within the looser tolerance
        EXPECT_EQ(rt_arb_repair(&out, &in, &kTol, 0), -1);
        // A pure exchange of points is repaired with option 0 as well, since that needs no point
        // to move.
        EXPECT_EQ(rt_arb_repair(&out, &other, &kTol, 0), 8);
    }
}

// Solids whose repair walks far into the searches: reorderings of each type, plane fitting, the
// hull of points with one inside, and points that pass every stage without a repair.
struct RepairCase {
    const char *name;
    std::vector<P3> in;
    bool fit;  // the plane-fitting search is compared too
};
// The order of entries matters: RepairsOfManyPoints pairs this list with its expected results by
// position. An entry added or moved here needs the same change there.
const std::vector<RepairCase> kRepairCases = {
    {"cube, points 3 and 4 exchanged",
     {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
     false},
    {"cube, turned inside out",
     {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
     false},
    {"arb7, two base points exchanged",
     {{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, .5, .5}, {0, 0, 1}},
     true},
    {"arb7, top points rotated",
     {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 1}, {1, .5, .5}, {0, 0, 1}, {1, 0, 1}},
     false},
    {"arb6, ridge ends exchanged",
     {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {.5, 1, 1}, {.5, 1, 1}, {.5, 0, 1}, {.5, 0, 1}},
     true},
    {"arb5, apex first",
     {{.5, .5, 1},
      {0, 0, 0},
      {1, 0, 0},
      {1, 1, 0},
      {0, 1, 0},
      {.5, .5, 1},
      {.5, .5, 1},
      {.5, .5, 1}},
     true},
    {"cube, one corner lifted a little",
     {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1.01}, {0, 1, 1}},
     true},
    {"cube, one corner lifted far",
     {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1.3}, {0, 1, 1}},
     true},
    {"cube corners with one inside",
     {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {.5, .5, .5}, {0, 1, 1}},
     false},
    {"arb7, one point lifted a little",
     {{1, 0, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 1}, {0, 0, 1}, {1, .5, .505}, {1, 0, 1}},
     true},
    {"arb7, two points nearly on one another",
     {{0, 0, 0},
      {1, 1, 0},
      {1, 0, 0},
      {0, 1, 0},
      {0, 0, 1},
      {1, 0, 1},
      {1, .5, .5},
      {.0004, .0004, 1}},
     true},
    {"box flattened into a plane",
     {{0, 0, 0},
      {1, 0, 0},
      {1, 1, 0},
      {0, 1, 0},
      {.1, .1, 0},
      {.9, .1, 0},
      {.9, .9, 0},
      {.1, .9, 0}},
     false},
    {"seven scattered points",
     {{0, 0, 0},
      {2, .1, 0},
      {2.2, 1.9, .3},
      {.1, 2, -.2},
      {.3, .2, 1.7},
      {1.8, .1, 2.1},
      {1.9, 2.2, 1.8},
      {.3, .2, 1.7}},
     true},
};

// The distinct stored points of a record, in stored order.
std::vector<P3> distinct(const std::vector<P3> &pts) {
    std::vector<P3> out;
    for (size_t i = 0; i < pts.size(); i++) {
        bool seen = false;
        for (size_t j = 0; j < i; j++) {
            double dx = pts[i].x - pts[j].x, dy = pts[i].y - pts[j].y, dz = pts[i].z - pts[j].z;
            // Compares with each earlier stored point, even one that was itself dropped, so a
            // point close to a dropped one is dropped too. The first point of a close group is the
            // one that stays.
            if (dx * dx + dy * dy + dz * dz < kTol.dist_sq) seen = true;
        }
        if (!seen) out.push_back(pts[i]);
    }
    return out;
}

// The best candidate over every ordering, taken one complete ordering at a time in the order of
// the search (increasing lexicographic order); the first of equal scores stays.
struct Best {
    bool found = false;
    double score = INFINITY;
    // Filled only when a candidate beats the score so far, so found has to be checked before it is
    // read.
    rt_arb_internal arb;
};

// Slow reference for the real searches: tries all n! orderings, for example 120 for five points
// and 40320 for eight. score_of builds a candidate and returns false to reject it.
template <typename Score>
Best best_of_every_ordering(int n, Score score_of) {
    Best best;
    // Must start sorted, because next_permutation stops after the lexicographically last order and
    // would otherwise skip the earlier ones. Only the first n entries are permuted; the rest stay
    // as they are.
    int order[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    do {
        rt_arb_internal cand;
        double score = INFINITY;
        // In a do-while loop, continue jumps to the condition, so next_permutation still runs and
        // a rejected candidate cannot stall the loop.
        if (!score_of(order, &cand, &score)) continue;
        best.found = true;
        if (score < best.score) {
            best.score = score;
            best.arb = cand;
        }
    } while (std::next_permutation(order, order + n));
    return best;
}

// Scores and coordinates are compared exactly, so a search must not only choose the same ordering
// as the reference but also round its sums the same way. Changing the order of additions in one of
// them can be enough to fail.
void expect_same_best(const Best &want, int found, double score, const rt_arb_internal &arb) {
    ASSERT_EQ(found, want.found ? 1 : 0);
    // With no candidate found neither record holds a result, so nothing more is compared.
    if (!want.found) return;
    EXPECT_EQ(score, want.score);
    for (int i = 0; i < 8; i++)
        for (int k = 0; k < 3; k++) EXPECT_EQ(arb.pt[i][k], want.arb.pt[i][k]) << i << "," << k;
}

// Runs the two searches from the empty ordering and compares each with the brute-force reference.
// This guards any shortcut in the searches: skipping a branch must never change the winner,
// including which of several equal scores wins.
TEST(ArbRepair, SearchesFindWhatEveryOrderingGives) {
    for (const RepairCase &c : kRepairCases) {
        SCOPED_TRACE(c.name);
        const rt_arb_internal in = make_arb(c.in);
        const std::vector<P3> u = distinct(c.in);
        const int n = static_cast<int>(u.size());
        // Four points are the fewest that span a solid, and eight is the capacity of the pts array
        // below.
        ASSERT_TRUE(n >= 4 && n <= 8);
        point_t pts[8];
        // Inverted infinite bounds, so the first point sets both corners of the box.
        point_t lo = {INFINITY, INFINITY, INFINITY}, hi = {-INFINITY, -INFINITY, -INFINITY};
        for (int i = 0; i < n; i++) {
            VSET(pts[i], u[i].x, u[i].y, u[i].z);
            VMINMAX(lo, hi, pts[i]);
        }

        // Reordering: a candidate counts when it validates; its score is the squared shift.
        Best want = best_of_every_ordering(
            n, [&](const int order[8], rt_arb_internal *cand, double *score) {
                arb_candidate(cand, pts, n, order);
                if (rt_arb_validate(nullptr, cand, &kTol, nullptr) != 0) return false;
                *score = 0.0;
                // Sums over the eight stored places, not the n distinct points, so a repeated
                // point counts once for each place it fills.
                for (int i = 0; i < 8; i++) *score += DIST_PNT_PNT_SQ(cand->pt[i], in.pt[i]);
                return true;
            });
        // Depth 0 with no point marked used is the start of a full search; the search fills both
        // arrays as it places points.
        int used[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        int order[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        fastf_t score = INFINITY;
        rt_arb_internal best;
        int found = rt_arb_repair_search(&best, &score, pts, n, &in, &kTol, 0, used, order);
        expect_same_best(want, found, score, best);

        // Plane fitting, with the references of the repair; each complete ordering on its own.
        const double size = DIST_PNT_PNT(lo, hi);
        fastf_t vol = 0.0;
        // Plane fitting is left out where the case does not ask for it, or where the points have
        // no hull volume to serve as a reference.
        if (!c.fit || arb_hull_volume(&vol, pts, n, kTol.dist_sq) != 0) continue;
        want = best_of_every_ordering(
            n, [&](const int order_in[8], rt_arb_internal *cand, double *one_score) {
                // Entering at depth n with each point marked used leaves the search nothing to
                // place, so it judges just this one ordering. The score handed in is still
                // INFINITY, so no earlier best can cut the judgement short.
                int all[8] = {1, 1, 1, 1, 1, 1, 1, 1};
                int one_order[8];
                // The search takes a writable order, while order_in belongs to the loop over
                // permutations and must not be disturbed, so it gets a copy.
                memcpy(one_order, order_in, sizeof(one_order));
                return rt_arb_repair_fit_search(cand, one_score, pts, n, &in, &kTol, vol, size, n,
                                                all, one_order) == 1;
            });
        memset(used, 0, sizeof(used));
        // The score is an input as well as an output. Left at the result of the reordering search,
        // it could hide fitted candidates with a higher score.
        score = INFINITY;
        found =
            rt_arb_repair_fit_search(&best, &score, pts, n, &in, &kTol, vol, size, 0, used, order);
        expect_same_best(want, found, score, best);
    }
}

TEST(ArbRepair, RepairsOfManyPoints) {
    // The repairs that trying every ordering gives; seven and eight points finish at once.
    struct Want {
        int ret;
        std::vector<P3> out;
    };
    const std::vector<P3> cube = kCube;
    const std::vector<P3> arb7 = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0},   {0, 1, 0},
                                  {0, 0, 1}, {1, 0, 1}, {1, .5, .5}, {0, 0, 1}};
    // In the lifted-corner entry the top heights 1, 1, 1.01, 1 average 1.0025 and the fitted plane
    // rises 0.005 along x and along y. That puts the corners near 0.9975, 1.0025, 1.0075 and
    // 1.0025, so each moves by about 0.0025 instead of one moving by 0.01.
    const Want wants[] = {
        {8, cube},
        {8,
         {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}}},
        {7, arb7},
        {7, arb7},
        {6, kArb6},
        {5,
         {{0, 1, 0},
          {0, 0, 0},
          {1, 0, 0},
          {1, 1, 0},
          {.5, .5, 1},
          {.5, .5, 1},
          {.5, .5, 1},
          {.5, .5, 1}}},
        {8,
         {{0, 0, 0},
          {1, 0, 0},
          {1, 1, 0},
          {0, 1, 0},
          {0, 0, 0.99749987500312498},
          {0.99999999999999989, 0, 1.0024999999999999},
          {0.99999999999999989, 0.99999999999999989, 1.0075001249968749},
          {0, 0.99999999999999989, 1.0024999999999999}}},
        {-1, {}},
        {-1, {}},
        {-1, {}},
        // The nearly equal points make the validated solid an ARB7 in the ARB8 encoding.
        {8,
         {{0, 0, 0},
          {1, 0, 0},
          {1, 1, 0},
          {0, 1, 0},
          {0, 0, 1},
          {1, 0, 1},
          {1, .5, .5},
          {.0004, .0004, 1}}},
        {-1, {}},
        {-1, {}},
    };
    // Catches lists of different length, but not entries in a different order.
    ASSERT_EQ(std::size(wants), kRepairCases.size());
    for (size_t k = 0; k < kRepairCases.size(); k++) {
        const RepairCase &c = kRepairCases[k];
        SCOPED_TRACE(c.name);
        rt_arb_internal in = make_arb(c.in);
        rt_arb_internal out;
        ASSERT_EQ(rt_arb_repair(&out, &in, &kTol, 1), wants[k].ret);
        // A refused case has an empty list of expected points, and make_arb would read eight
        // entries from it.
        if (wants[k].ret < 0) continue;
        const rt_arb_internal want = make_arb(wants[k].out);
        for (int i = 0; i < 8; i++)
            for (int j = 0; j < 3; j++) EXPECT_EQ(out.pt[i][j], want.pt[i][j]) << i << "," << j;
    }
}

// ------------------------------------------------------------------------------------------------
// Picking, labels, key point

TEST(ArbPick, NearestEdgeOrVertex) {
    struct Case {
        const char *name;
        std::vector<P3> pts;
        P3 pt2;
        double ptol;
        int ret, edge, v1, v2;
    };
    const Case cases[] = {
        {"cube, beside edge 1-2 near point 1", kCube, {0.25, -1, 0}, 0.01, 0, 1, 1, 2},
        {"cube, beside edge 1-2 near point 2", kCube, {0.9, -1, 0}, 0.01, 0, 1, 2, 1},
        {"arb4 click on point 3", kArb4, {0.001, 1.0, 0}, 0.01, 0, 3, 3, 3},
        {"arb4 nearest vertex", kArb4, {1.5, 0.2, 0}, 0.01, 0, 2, 2, 2},
        {"arb6 ridge end as a vertex", kArb6, {0.5, 1.001, 0}, 0.01, 0, 10, 8, 8},
        {"unrecognised", std::vector<P3>(8, P3{0, 0, 0}), {0, 0, 0}, 0.01, -1, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ArbObject obj(c.pts);
        int edge = 0, v1 = 0, v2 = 0;
        point_t pt2 = {c.pt2.x, c.pt2.y, c.pt2.z};
        LogCapture log;
        // With the identity matrix the view shows model x and y and drops z. The cube's edges 1-2
        // and 5-6 therefore fall on the same line, and the expected answer is the first of them.
        EXPECT_EQ(rt_arb_find_e_nearest_pt2(&edge, &v1, &v2, &obj.ip, pt2, kIdn, c.ptol), c.ret);
        EXPECT_EQ(edge, c.edge);
        EXPECT_EQ(v1, c.v1);
        EXPECT_EQ(v2, c.v2);
    }
}

TEST(ArbLabels, VertexNumbersOfEachType) {
    // Translation by 10 along x: matrices are stored by rows, with the translation in the fourth
    // column. The labels must come out in transformed coordinates.
    const mat_t shift = {1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    struct Case {
        const char *name;
        std::vector<P3> pts;
        int count;
        std::vector<int> stored;  // stored point (1-based) under each label
    };
    const Case cases[] = {
        {"arb6", kArb6, 6, {1, 2, 3, 4, 5, 7}},
        {"arb4", kArb4, 4, {1, 2, 3, 5}},
        {"cube", kCube, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"unrecognised", std::vector<P3>(8, P3{0, 0, 0}), 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ArbObject obj(c.pts);
        rt_point_labels labels[8];
        memset(labels, 0, sizeof(labels));
        LogCapture log;
        ASSERT_EQ(rt_arb_labels(labels, 8, shift, &obj.ip, nullptr), c.count);
        for (int k = 0; k < c.count; k++) {
            SCOPED_TRACE(k);
            // Label texts run on without gaps, whatever place the point is stored in. For the
            // arb6, label 6 sits on stored point 7, because places 5 and 6 hold the same point.
            EXPECT_EQ(std::string(labels[k].str), std::to_string(k + 1));
            P3 p = c.pts[c.stored[k] - 1];
            expect_pt(labels[k].pt, {p.x + 10, p.y, p.z}, 0.0);
        }
        // Room for fewer than eight labels gives none at all, even for the arb4, which would need
        // only four.
        EXPECT_EQ(rt_arb_labels(labels, 7, shift, &obj.ip, nullptr), 0);
    }
}

// A key of V and a digit from the valid range selects that stored point. V9, Vx and a null key
// fall back to point 1, while P1 is refused with a null result.
TEST(ArbKeypoint, KeysSelectStoredPoints) {
    const mat_t shift = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 5, 0, 0, 0, 1};
    struct Case {
        const char *key;
        const char *ret;
        int stored;  // 1-based
    };
    const Case cases[] = {
        {"V3", "V3", 3},    {"V8", "V8", 8},    {"V9", "V1", 1},  {"Vx", "V1", 1},
        {nullptr, "V1", 1}, {"P1", nullptr, 0}, {"", nullptr, 0},
    };
    ArbObject obj(kCube);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key ? c.key : "(null)");
        point_t pt = {-7, -7, -7};
        const char *ret = rt_arb_keypoint(&pt, c.key, shift, &obj.ip, &kTol);
        if (!c.ret) {
            EXPECT_EQ(ret, nullptr);
            // Refused cases have stored = 0, which would index before the start of kCube below.
            continue;
        }
        ASSERT_NE(ret, nullptr);
        // The returned name is that of the point really used, so asking for V9 answers V1 and the
        // caller can notice the fallback.
        EXPECT_STREQ(ret, c.ret);
        P3 p = kCube[c.stored - 1];
        expect_pt(pt, {p.x, p.y, p.z + 5}, 0.0);
    }
}

}  // namespace
