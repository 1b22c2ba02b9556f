// ARB8 preparation and ray queries: faces of every type, segments, normals, texture coordinates,
// box classification, vector shots, the concave hand-over to the BoT and degenerate solids.

#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <tracer/raytrace.h>
#include <tracer/wdb.h>
#include <zn/vmath.h>
#include <zu/malloc.h>

#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "shot_fixture.h"

namespace {

// Coordinates as a plain aggregate, so that point lists and test tables can be written as nested
// braces and copied in a std::vector. point_t and vect_t are arrays and cannot be assigned that
// way, so the tests unpack a P3 into one of them just before a library call.
struct P3 {
    double x, y, z;
};

// Reads pts[0] to pts[7] without a size check, so a list must hold eight entries even for the
// types with fewer corners; those repeat points. Index i holds the point numbered i + 1 in face
// names such as "1485".
rt_arb_internal make_arb(const std::vector<P3> &pts) {
    rt_arb_internal arb;
    memset(&arb, 0, sizeof(arb));
    arb.magic = RT_ARB_INTERNAL_MAGIC;
    for (int i = 0; i < 8; i++) VSET(arb.pt[i], pts[i].x, pts[i].y, pts[i].z);
    return arb;
}

// The unit cube: base 1234 at z = 0, top 5678 above it.
const std::vector<P3> kCube = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                               {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
// Standard encodings of the lower types over a base in z = 0.
const std::vector<P3> kArb7 = {{0, 0, 0}, {1, 0, 0},   {1, 1, 0},     {0, 1, 0},
                               {0, 0, 1}, {1, 0, 0.8}, {1, 0.3, 0.7}, {0, 0, 1}};
// Points 5 and 6 coincide, as do 7 and 8, so the top is a ridge from (0.5, 0, 1) to (0.5, 1, 1)
// and five faces remain.
const std::vector<P3> kArb6 = {{0, 0, 0},   {1, 0, 0},   {1, 1, 0},   {0, 1, 0},
                               {0.5, 0, 1}, {0.5, 0, 1}, {0.5, 1, 1}, {0.5, 1, 1}};
// The apex fills the four upper slots, which shrinks the top face to a point and leaves the base
// and four triangles.
const std::vector<P3> kArb5 = {{0, 0, 0},   {1, 0, 0},   {1, 1, 0},   {0, 1, 0},
                               {.5, .5, 1}, {.5, .5, 1}, {.5, .5, 1}, {.5, .5, 1}};
// Point 4 repeats point 1, which makes the base a triangle, and the apex fills slots 5 to 8: four
// distinct points, four faces.
const std::vector<P3> kArb4 = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0},
                               {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};

// An object record owning a heap copy of the ARB8.
class ArbObject {
  public:
    // Fills the record by hand instead of reading it from a database. Type and functab entry have
    // to agree, because the generic calls, including the release in the destructor, work from the
    // record alone.
    explicit ArbObject(const std::vector<P3> &pts) {
        RT_DB_INTERNAL_INIT(&ip);
        ip.idb_major_type = 1;
        ip.idb_type = ID_ARB8;
        ip.idb_functab = &OBJ[ID_ARB8];
        // The destructor releases this block through rt_db_free_internal, so it has to come from
        // the library's allocator, not from new or the stack.
        auto *p = static_cast<rt_arb_internal *>(zu_malloc(sizeof(rt_arb_internal), "test arb"));
        *p = make_arb(pts);
        ip.idb_ptr = p;
    }
    ~ArbObject() { rt_db_free_internal(&ip); }
    rt_arb_internal *arb() { return static_cast<rt_arb_internal *>(ip.idb_ptr); }
    rt_db_internal ip;
};

// An unchecked cast: the result is meaningful while the solid still carries ARB8 data. It is null
// after a failed prep or a release, and must not be used once a concave solid has been switched to
// ID_BOT.
const arb_specific *specific(const HandSolid &s) {
    return static_cast<const arb_specific *>(s.st.st_specific);
}

// A rig with one prepared unit cube.
class CubeShot : public ::testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests below may rely on
    // prepared faces.
    void SetUp() override { ASSERT_EQ(cube_.prep(&obj_.ip), 0); }
    // Declaration order matters: cube_ takes the address of rig_.rti and is prepared from obj_, so
    // both are built before it and destroyed after it.
    ShotRig rig_;
    ArbObject obj_{kCube};
    HandSolid cube_{ID_ARB8, "cube", &rig_.rti};
};

// Checks the plane form that the shot, classify and texture code depend on: a unit outward normal
// N with distance d, where N·P - d is zero on the face and negative inside. The centre of the cube
// is half a unit from each face, hence -0.5.
TEST_F(CubeShot, PreparesSixOutwardUnitFacesAndTheBoundingVolume) {
    const arb_specific *asp = specific(cube_);
    ASSERT_NE(asp, nullptr);
    EXPECT_EQ(asp->nfaces, 6);
    // The texture data is not built by prep; it stays null until the first texture query, as the
    // CubeUv tests show.
    EXPECT_EQ(asp->arb_opt, nullptr);
    const point_t centre = {0.5, 0.5, 0.5};
    for (int i = 0; i < asp->nfaces; i++) {
        SCOPED_TRACE(i);
        const arb_face_plane &f = asp->arb_face[i];
        EXPECT_NEAR(MAGNITUDE(f.peqn), 1.0, 1e-12);
        EXPECT_NEAR(VDOT(f.peqn, f.A), f.peqn[3], 1e-12);            // A lies on the plane
        EXPECT_NEAR(VDOT(f.peqn, centre) - f.peqn[3], -0.5, 1e-12);  // centre inside
    }
    // Face 2 is "1485", the plane x = 0 with its normal along -x.
    EXPECT_NEAR(asp->arb_face[2].peqn[0], -1.0, 1e-12);
    for (int k = 0; k < 3; k++) {
        EXPECT_DOUBLE_EQ(cube_.st.st_min[k], 0.0);
        EXPECT_DOUBLE_EQ(cube_.st.st_max[k], 1.0);
        EXPECT_DOUBLE_EQ(cube_.st.st_center[k], 0.5);
    }
    // Half an edge is 0.5, while the sphere around the cube reaches its corners, half the space
    // diagonal away: sqrt(3) / 2, about 0.866.
    EXPECT_DOUBLE_EQ(cube_.st.st_aradius, 0.5);
    EXPECT_NEAR(cube_.st.st_bradius, sqrt(3.0) / 2.0, 1e-12);
}

// Each hit yields one segment with two distances and two face numbers. On this cube faces 0 and 1
// are z = 0 and z = 1, faces 2 and 3 are x = 0 and x = 1, and faces 4 and 5 are y = 0 and y = 1.
// Distances are signed, so a start inside the cube has a negative entry distance.
TEST_F(CubeShot, SegmentsAndTheirFaces) {
    struct Case {
        const char *name;
        P3 pt, dir;
        double in, out;
        int in_surf, out_surf;
    };
    // Distances are in units of length although the table's directions need not be unit vectors:
    // from (-1, -1) the diagonal ray meets (0, 0) after sqrt(2) and (1, 1) after 2 * sqrt(2).
    const double r2 = sqrt(2.0);
    const Case cases[] = {
        {"through the middle along +x", {-1, .5, .5}, {1, 0, 0}, 1, 2, 2, 3},
        {"down through the top", {.5, .5, 3}, {0, 0, -1}, 2, 3, 1, 0},
        {"starting inside", {.5, .5, .5}, {0, 1, 0}, -0.5, 0.5, 4, 5},
        {"pointing away: the segment lies behind", {-1, .5, .5}, {-1, 0, 0}, -2, -1, 3, 2},
        // A ray in a face's plane is inside on the side the normal's largest component points
        // away from: along y = 1 it is, along y = 0 (below) it is not.
        {"grazing along the face y = 1", {-1, 1, .5}, {1, 0, 0}, 1, 2, 2, 3},
        {"grazing along the face z = 1", {-1, .5, 1}, {1, 0, 0}, 1, 2, 2, 3},
        // Two planes at the same distance: the higher-numbered face keeps the hit.
        {"through the edges x = y = 0 and x = y = 1", {-1, -1, .5}, {1, 1, 0}, r2, 2 * r2, 4, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const point_t pt = {c.pt.x, c.pt.y, c.pt.z};
        const vect_t dir = {c.dir.x, c.dir.y, c.dir.z};
        LogCapture log;
        // Starts at a value that is neither the hit result 2 nor the miss result 0, so a return
        // code that was never stored shows up.
        int ret = -1;
        std::vector<ShotSeg> segs = rig_.shoot(&cube_.st, pt, dir, &ret);
        EXPECT_EQ(ret, 2);
        ASSERT_EQ(segs.size(), 1u);
        EXPECT_NEAR(segs[0].in, c.in, 1e-12);
        EXPECT_NEAR(segs[0].out, c.out, 1e-12);
        EXPECT_EQ(segs[0].in_surf, c.in_surf);
        EXPECT_EQ(segs[0].out_surf, c.out_surf);
        EXPECT_EQ(log.text(), "");
    }
    // The rig's resource counts segments over the whole loop, so one hit per case must add up to
    // the number of cases.
    EXPECT_EQ(rig_.res.re_segget, (int64_t)(sizeof(cases) / sizeof(cases[0])));
}

// A miss returns 0, adds no segment and stays silent. The oblique ray passes z = 1 at x = -5/6,
// before it reaches x = 0, so it leaves before it enters. The corner ray meets x = 0, z = 0 and y
// = 0 together at the origin; entry and exit coincide, and a segment of zero length does not count
// as a hit.
TEST_F(CubeShot, MissesWithoutAMessage) {
    struct Case {
        const char *name;
        P3 pt, dir;
    };
    const Case cases[] = {
        {"parallel to y = 0, just outside it", {-1, -0.1, .5}, {1, 0, 0}},
        {"in the plane y = 0", {-1, 0, .5}, {1, 0, 0}},
        {"in the plane x = 0", {0, -1, .5}, {0, 1, 0}},
        {"parallel beside the cube", {-1, 2, .5}, {1, 0, 0}},
        {"oblique past a corner", {-1, .5, .5}, {1, 0, 3}},
        {"touching one corner only", {-1, 1, -1}, {1, -1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const point_t pt = {c.pt.x, c.pt.y, c.pt.z};
        const vect_t dir = {c.dir.x, c.dir.y, c.dir.z};
        LogCapture log;
        int ret = -1;
        EXPECT_TRUE(rig_.shoot(&cube_.st, pt, dir, &ret).empty());
        EXPECT_EQ(ret, 0);
        EXPECT_EQ(log.text(), "");
    }
    // Without a segment list the shot only reports the hit.
    const point_t pt = {-1, .5, .5};
    const vect_t dir = {1, 0, 0};
    EXPECT_EQ(rt_arb_shoot(&cube_.st, rig_.ray(pt, dir), &rig_.ap, nullptr), 2);
    // The count is still zero after the six misses and the hit without a list, so neither path
    // takes a segment from the resource.
    EXPECT_EQ(rig_.res.re_segget, 0);
}

// Calls the shot through the method table rather than rig_.shoot, because the normal and curvature
// calls need the real hit records. The shot leaves distance and face number; rt_obj_norm then
// supplies the hit point and the normal.
TEST_F(CubeShot, NormalsAtBothHitsAreUnitAndOutward) {
    const point_t pt = {-1, .5, .5};
    const vect_t dir = {1, 0, 0};
    xray *rp = rig_.ray(pt, dir);
    seg head;
    // The head must be a valid empty list before the shot links its segment into it.
    ZU_LIST_INIT(&head.l);
    ASSERT_EQ(cube_.st.st_meth->ft_shot(&cube_.st, rp, &rig_.ap, &head), 2);
    // The cast from list link to segment holds only while the link l is the first member of seg.
    auto *sp = reinterpret_cast<seg *>(head.l.forw);
    ASSERT_EQ(rt_obj_norm(&sp->seg_in, &cube_.st, rp), 0);
    ASSERT_EQ(rt_obj_norm(&sp->seg_out, &cube_.st, rp), 0);
    const double want_in[3] = {-1, 0, 0}, want_out[3] = {1, 0, 0};
    const double at_in[3] = {0, .5, .5}, at_out[3] = {1, .5, .5};
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(sp->seg_in.hit_normal[k], want_in[k], 1e-12);
        EXPECT_NEAR(sp->seg_out.hit_normal[k], want_out[k], 1e-12);
        EXPECT_NEAR(sp->seg_in.hit_point[k], at_in[k], 1e-12);
        EXPECT_NEAR(sp->seg_out.hit_point[k], at_out[k], 1e-12);
    }

    // Curvature: a principal direction in the face, both curvatures zero.
    curvature cv;
    // Comes after the normal calls, since the check that pdir lies in the face compares it with
    // the hit_normal they filled in.
    ASSERT_EQ(rt_obj_curve(&cv, &sp->seg_in, &cube_.st), 0);
    EXPECT_NEAR(MAGNITUDE(cv.pdir), 1.0, 1e-12);
    EXPECT_NEAR(VDOT(cv.pdir, sp->seg_in.hit_normal), 0.0, 1e-12);
    EXPECT_EQ(cv.c1, 0.0);
    EXPECT_EQ(cv.c2, 0.0);

    // A face number the solid does not have gives no normal instead of reading past the faces.
    LogCapture log;
    // The cube's faces are numbered 0 to 5, so 6 is the first number out of range. The call logs
    // it and leaves a zero normal, which replaces the valid one computed above.
    sp->seg_in.hit_surfno = 6;
    rt_arb_norm(&sp->seg_in, &cube_.st, rp);
    EXPECT_EQ(log.text(), "rt_arb_norm(cube): hit_surfno=6?\n");
    EXPECT_TRUE(VZERO(sp->seg_in.hit_normal));

    // The segment must be unlinked from the local head before it goes back to the resource, which
    // reuses the same link for its own list.
    zu_list_dequeue(&sp->l);
    RT_FREE_SEG(sp, &rig_.res);
}

// The result is 3 when the box lies wholly beyond some single face and 0 otherwise, so 0 covers
// straddling boxes as well as boxes inside the solid. Touching does not count as beyond: a box
// that starts at x = 1 gives 0, one that starts at x = 1.001 gives 3.
TEST_F(CubeShot, ClassifiesBoxesAgainstTheFaces) {
    struct Case {
        const char *name;
        P3 lo, hi;
        int want;
    };
    const Case cases[] = {
        {"wholly beyond x = 1", {2, 0, 0}, {3, 1, 1}, 3},
        {"wholly below z = 0", {-5, -5, -3}, {5, 5, -1}, 3},
        {"straddling every face", {-1, -1, -1}, {2, 2, 2}, 0},
        {"inside", {.2, .2, .2}, {.8, .8, .8}, 0},
        {"the solid's own bounding box", {0, 0, 0}, {1, 1, 1}, 0},
        {"sharing the face x = 1", {1, 0, 0}, {2, 1, 1}, 0},
        {"just beyond x = 1 by more than the tolerance", {1.001, 0, 0}, {2, 1, 1}, 3},
    };
    const zn_tol tol = ZN_TOL_INIT_STD;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const vect_t lo = {c.lo.x, c.lo.y, c.lo.z}, hi = {c.hi.x, c.hi.y, c.hi.z};
        EXPECT_EQ(rt_arb_classify(&cube_.st, lo, hi, &tol), c.want);
    }
}

// The vector shot takes parallel arrays of solids, rays and segments, one slot per ray. It writes
// into the caller's segments instead of linking new ones, so a miss has to be marked in the slot
// itself, by a null seg_stp.
TEST_F(CubeShot, VectorShotMatchesTheShotAndMarksMisses) {
    struct Case {
        P3 pt, dir;
        bool hit;
        double in, out;
        int in_surf, out_surf;
    };
    // Ties go to the lower-numbered face here: faces are taken in ascending order.
    const double r2 = sqrt(2.0);
    const Case cases[] = {
        {{-1, .5, .5}, {1, 0, 0}, true, 1, 2, 2, 3},
        {{-1, -0.1, .5}, {1, 0, 0}, false, 0, 0, 0, 0},
        {{-1, -1, .5}, {1, 1, 0}, true, r2, 2 * r2, 2, 3},
        {{.5, .5, 3}, {0, 0, -1}, true, 2, 3, 1, 0},
        {{-1, .5, .5}, {1, 0, 3}, false, 0, 0, 0, 0},
    };
    const int n = sizeof(cases) / sizeof(cases[0]);
    std::vector<xray> rays(n);
    std::vector<xray *> rps(n);
    // One solid pointer per ray; here each slot names the same cube.
    std::vector<soltab *> stps(n, &cube_.st);
    std::vector<seg> segs(n);
    for (int i = 0; i < n; i++) {
        // These rays do not come from the rig, so the test sets the magic number and the unit
        // direction itself. Without VUNITIZE the distance for direction (1, 1, 0) would come out
        // as 1 rather than sqrt(2).
        memset(&rays[i], 0, sizeof(xray));
        rays[i].magic = RT_RAY_MAGIC;
        VSET(rays[i].r_pt, cases[i].pt.x, cases[i].pt.y, cases[i].pt.z);
        VSET(rays[i].r_dir, cases[i].dir.x, cases[i].dir.y, cases[i].dir.z);
        VUNITIZE(rays[i].r_dir);
        rps[i] = &rays[i];
    }
    LogCapture log;
    ASSERT_EQ(rt_obj_vshot(stps.data(), rps.data(), segs.data(), n, &rig_.ap), 0);
    EXPECT_EQ(log.text(), "");
    for (int i = 0; i < n; i++) {
        SCOPED_TRACE(i);
        const Case &c = cases[i];
        // For a miss seg_stp is the one field with a meaning; the distances and faces in the slot
        // are not examined.
        if (!c.hit) {
            EXPECT_EQ(segs[i].seg_stp, nullptr);
            continue;
        }
        EXPECT_EQ(segs[i].seg_stp, &cube_.st);
        EXPECT_NEAR(segs[i].seg_in.hit_dist, c.in, 1e-12);
        EXPECT_NEAR(segs[i].seg_out.hit_dist, c.out, 1e-12);
        EXPECT_EQ(segs[i].seg_in.hit_surfno, c.in_surf);
        EXPECT_EQ(segs[i].seg_out.hit_surfno, c.out_surf);
    }
    // An empty batch is accepted and also returns 0.
    EXPECT_EQ(rt_obj_vshot(stps.data(), rps.data(), segs.data(), 0, &rig_.ap), 0);
}

// After rt_arb_free the solid has no faces, and printing or classifying it must report that
// instead of following a null pointer.
TEST_F(CubeShot, PrintAndRelease) {
    LogCapture log;
    rt_arb_print(&cube_.st);
    // rfind with position 0 tests for a prefix: the text has to start with this line, and whatever
    // follows is ignored.
    EXPECT_EQ(log.text().rfind("6 faces:\n", 0), 0u);
    rt_arb_free(&cube_.st);
    EXPECT_EQ(cube_.st.st_specific, nullptr);
    log.clear();
    rt_arb_print(&cube_.st);
    EXPECT_EQ(log.text(), "arb(cube):  no faces\n");
    log.clear();
    const zn_tol tol = ZN_TOL_INIT_STD;
    const vect_t lo = {2, 2, 2}, hi = {3, 3, 3};
    // This box is beyond x = 1 and would give 3 with the faces in place. Without them nothing can
    // be ruled out, so the answer is 0.
    EXPECT_EQ(rt_arb_classify(&cube_.st, lo, hi, &tol), 0);
    EXPECT_EQ(log.text(), "arb(cube): no faces\n");
}

TEST_F(CubeShot, DebugBitTracesTheShot) {
    // rt_debug is global and outlives the test. No fatal assertion stands between setting and
    // restoring it, so the old value comes back even if a check fails.
    const unsigned int saved = rt_debug;
    rt_debug = RT_DEBUG_ARB8;
    LogCapture log;
    const point_t pt = {-1, .5, .5};
    const vect_t dir = {1, 0, 0};
    EXPECT_EQ(rig_.shoot(&cube_.st, pt, dir).size(), 1u);
    rt_debug = saved;
    EXPECT_EQ(log.text().rfind("\n\n------------\n arb: ray point -1 0.5 0.5 -> 1 0 0\n", 0), 0u);
    // Worked out for N = (-1, 0, 0), d = 0: N·pt - d = 1 is dxbdn, N·dir = -1 is printed with its
    // sign turned as dn = 1, and the distance s is their quotient, 1.
    EXPECT_NE(log.text().find("arb: dn=1 dxbdn=1 s=1\n"), std::string::npos);  // face x = 0
}

// Skips prep and installs the data by hand, because a prepared solid is closed and would not lead
// here. Unlike an ordinary miss, this one is logged, with the number of planes that were hit.
TEST(ArbShot, RayWithoutAnExitPlaneIsAMiss) {
    // Prepared data with the single face x = 0: a ray along +x enters and never leaves.
    ShotRig rig;
    HandSolid s(ID_ARB8, "open", &rig.rti);
    // Zeroed memory leaves arb_opt null and the unused face slots empty.
    auto *asp = static_cast<arb_specific *>(zu_calloc(1, sizeof(arb_specific), "arb_specific"));
    asp->nfaces = 1;
    HSET(asp->arb_face[0].peqn, -1, 0, 0, 0);
    s.st.st_specific = asp;
    const point_t pt = {-1, .5, .5};
    const vect_t dir = {1, 0, 0};
    LogCapture log;
    int ret = -1;
    EXPECT_TRUE(rig.shoot(&s.st, pt, dir, &ret).empty());
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(log.text(), "rt_arb_shoot(open): 1 hit => MISS\n");
}

// Runs one ray through each encoding. The exit face number is not fixed in the table, because the
// ray can leave on an edge: in the ARB5 at (0.25, 0.25) the planes z = 2x and z = 2y both give z =
// 0.5. The test instead checks that the exit point lies on whichever face was reported.
TEST(ArbPrep, EveryTypePreparesItsFacesAndIsHitThroughItsBase) {
    struct Case {
        const char *name;
        const std::vector<P3> *pts;
        int nfaces;
    };
    const Case cases[] = {
        {"ARB4", &kArb4, 4}, {"ARB5", &kArb5, 5}, {"ARB6", &kArb6, 5},
        {"ARB7", &kArb7, 6}, {"ARB8", &kCube, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ShotRig rig;
        ArbObject obj(*c.pts);
        HandSolid s(ID_ARB8, c.name, &rig.rti);
        LogCapture log;
        ASSERT_EQ(s.prep(&obj.ip), 0);
        EXPECT_EQ(log.text(), "");
        ASSERT_EQ(specific(s)->nfaces, c.nfaces);
        for (int i = 0; i < c.nfaces; i++) {
            const arb_face_plane &f = specific(s)->arb_face[i];
            // A face's own corners come out at zero up to rounding, hence the small positive limit
            // instead of zero.
            for (int p = 0; p < 8; p++)  // every point lies on or inside every face
                EXPECT_LT(VDOT(f.peqn, obj.arb()->pt[p]) - f.peqn[3], 1e-9) << i << " " << p;
        }
        // Up through the base: in on face 0 ("1234") at z = 0, out on a face holding the exit.
        const point_t pt = {0.25, 0.25, -1};
        const vect_t dir = {0, 0, 1};
        std::vector<ShotSeg> segs = rig.shoot(&s.st, pt, dir);
        ASSERT_EQ(segs.size(), 1u);
        EXPECT_NEAR(segs[0].in, 1.0, 1e-12);
        EXPECT_EQ(segs[0].in_surf, 0);
        const arb_face_plane &exitf = specific(s)->arb_face[segs[0].out_surf];
        point_t at;
        VJOIN1(at, pt, segs[0].out, dir);
        EXPECT_NEAR(VDOT(exitf.peqn, at), exitf.peqn[3], 1e-12);
        EXPECT_GT(segs[0].out, segs[0].in);
    }
}

// With eight equal points no three of them span a plane, so no face survives. Prep returns -2, and
// its message carries the label "(prep)" rather than the solid's name.
TEST(ArbPrep, CoincidentPointsLeaveTooFewFaces) {
    std::vector<P3> same(8, P3{1, 2, 3});
    ShotRig rig;
    ArbObject obj(same);
    HandSolid s(ID_ARB8, "dot", &rig.rti);
    LogCapture log;
    EXPECT_EQ(s.prep(&obj.ip), -2);
    EXPECT_EQ(log.text(), "arb((prep)):  only 0 faces present\n");
    EXPECT_EQ(s.st.st_specific, nullptr);
}

TEST(ArbPrep, ConcaveSolidIsHandedToTheBot) {
    // The cube with corner 7 pushed in towards the centre.
    std::vector<P3> dented = kCube;
    // Corner 7 is index 6; it moves from (1, 1, 1) to (0.6, 0.6, 0.6).
    dented[6] = {0.6, 0.6, 0.6};
    ArbObject obj(dented);
    // Makes sure the shape really is concave before prep is judged; otherwise a failure further
    // down could have either cause.
    ASSERT_EQ(arb_is_concave(obj.arb(), nullptr), 1);
    ShotRig rig;
    HandSolid s(ID_ARB8, "dent", &rig.rti);
    const unsigned int saved = rt_debug;
    rt_debug = RT_DEBUG_ARB8;
    LogCapture log;
    // The BoT row answers from here on; without its prep slot the solid is dropped.
    const int want = OBJ[ID_BOT].ft_prep ? 0 : -4;
    EXPECT_EQ(s.prep(&obj.ip), want);
    rt_debug = saved;
    EXPECT_NE(log.text().find("ARB8(dent) IS CONCAVE\n"), std::string::npos);
    // Id and method table have to change together: later calls go through st_meth, and the private
    // data then belongs to the BoT code.
    EXPECT_EQ(s.st.st_id, ID_BOT);
    EXPECT_EQ(s.st.st_meth, &OBJ[ID_BOT]);
    if (want != 0) {
        EXPECT_EQ(s.st.st_specific, nullptr);
    }
    // The ARB8 record itself is untouched.
    EXPECT_EQ(obj.arb()->pt[6][0], 0.6);
}

// Tests the face builder directly, without a solid. The work area is cleared and given its
// tolerance anew before each call, because the clearing also wipes tol_sq. The "(tess)" argument
// is the label that appears in messages.
TEST(ArbPrep, FaceBuilderKeepsPositionsAndReportsOffPlanePoints) {
    arb_face_work work;
    memset(&work, 0, sizeof(work));
    work.tol_sq = 2.5e-7;
    rt_arb_internal cube = make_arb(kCube);
    ASSERT_EQ(arb_make_faces(&work, &cube, "(tess)"), 0);
    ASSERT_EQ(work.nfaces, 6);
    // Entries are point indices counted from 0: {4, 7, 3, 0} is points 5, 8, 4, 1, which is face
    // "1485" starting at point 5.
    const int want[6][4] = {{3, 2, 1, 0}, {4, 5, 6, 7}, {4, 7, 3, 0},
                            {2, 6, 5, 1}, {1, 5, 4, 0}, {7, 6, 2, 3}};
    for (int f = 0; f < 6; f++) {
        EXPECT_EQ(work.npts[f], 4);
        for (int k = 0; k < 4; k++) EXPECT_EQ(work.pts[f][k], want[f][k]) << f << " " << k;
    }
    for (int f = 0; f < 6; f++) EXPECT_EQ(work.flipped[f], 0) << f;

    // Mirrored through z = 0 every face is taken the other way round and turned outward.
    std::vector<P3> mirrored = kCube;
    // Mirroring reverses the winding of the faces, so normals taken from the point order would
    // point inward. The builder has to turn each one and record that in flipped.
    for (P3 &p : mirrored) p.z = -p.z;
    rt_arb_internal mirror = make_arb(mirrored);
    memset(&work, 0, sizeof(work));
    work.tol_sq = 2.5e-7;
    ASSERT_EQ(arb_make_faces(&work, &mirror, "(tess)"), 0);
    for (int f = 0; f < 6; f++) {
        EXPECT_EQ(work.flipped[f], 1) << f;
        point_t centre = {0.5, 0.5, -0.5};
        EXPECT_LT(VDOT(work.faces[f].peqn, centre) - work.faces[f].peqn[3], 0.0) << f;
    }

    // An ARB4 collapses to triangles on the points its encoding keeps.
    memset(&work, 0, sizeof(work));
    work.tol_sq = 2.5e-7;
    rt_arb_internal tet = make_arb(kArb4);
    ASSERT_EQ(arb_make_faces(&work, &tet, "(tess)"), 0);
    ASSERT_EQ(work.nfaces, 4);
    // Repeated points are dropped from a face, so its valid entries are the first npts, not a
    // fixed four.
    for (int f = 0; f < 4; f++) EXPECT_EQ(work.npts[f], 3);

    // Point 8 raised: the face that takes it as its fourth point is logged as not planar, and
    // every face is kept.
    std::vector<P3> raised = kCube;
    raised[7].z = 1.2;
    rt_arb_internal bent = make_arb(raised);
    memset(&work, 0, sizeof(work));
    work.tol_sq = 2.5e-7;
    LogCapture log;
    ASSERT_EQ(arb_make_faces(&work, &bent, "(tess)"), 0);
    EXPECT_EQ(work.nfaces, 6);
    char want_log[128];
    // The plane through points 8 (0, 1, 1.2), 7 (1, 1, 1) and 6 (1, 0, 1) has a normal along (0.2,
    // 0, 1), of length sqrt(1.04). Point 5 at (0, 0, 1) misses it by 0.2 / sqrt(1.04), about
    // 0.196. Using %g here too keeps the digits identical to the log.
    snprintf(want_log, sizeof(want_log), "arb((tess)): face 8765[3] non-planar, dot=%g\n",
             0.2 / sqrt(1.04));
    EXPECT_EQ(log.text(), want_log);
}

// Works on the record alone, with no prepared solid and a null tolerance.
TEST(ArbPrep, BoundingBoxOfTheStoredPoints) {
    std::vector<P3> pts = kArb7;
    // Scaling and shifting give each axis its own range: x from 0..1 to -5..-3, y to -1..0 and z
    // to 3..4. The limits are exactly representable, so they can be compared with EXPECT_EQ.
    for (P3 &p : pts) p = {p.x * 2 - 5, p.y - 1, p.z + 3};
    ArbObject obj(pts);
    point_t lo, hi;
    EXPECT_EQ(rt_arb_bbox(&obj.ip, &lo, &hi, nullptr), 0);
    EXPECT_EQ(lo[0], -5.0);
    EXPECT_EQ(lo[1], -1.0);
    EXPECT_EQ(lo[2], 3.0);
    EXPECT_EQ(hi[0], -3.0);
    EXPECT_EQ(hi[1], 0.0);
    EXPECT_EQ(hi[2], 4.0);
}

// The unit cube stored in an in-memory database, so that texture frames can be built from the
// stored object on the first texture query.
class CubeUv : public ::testing::Test {
  protected:
    // A texture query finds the stored object through rti_db and st_dp, so both are set before any
    // test asks for coordinates. The beam radius of 0.1 is the source of the footprint sizes
    // expected below.
    void SetUp() override {
        dbip_ = db_create_inmem();
        ASSERT_NE(dbip_, nullptr);
        rt_wdb *wdbp = wdb_dbopen(dbip_, RT_WDB_TYPE_DB_INMEM);
        auto *arb = static_cast<rt_arb_internal *>(zu_malloc(sizeof(rt_arb_internal), "arb"));
        *arb = make_arb(kCube);
        ASSERT_EQ(wdb_export(wdbp, "cube", arb, ID_ARB8, 1.0), 0);
        rig_.rti.rti_db = dbip_;
        cube_.st.st_dp = db_lookup(dbip_, "cube", 0);
        ASSERT_NE(cube_.st.st_dp, nullptr);
        ASSERT_EQ(cube_.prep(&obj_.ip), 0);
        rig_.ap.a_rbeam = 0.1;
    }
    void TearDown() override { db_close(dbip_); }

    // Texture coordinates of a hit at `at` on face `face`, seen along `dir`.
    uv_coords uv_at(int face, P3 at, P3 dir) {
        const point_t pt = {at.x, at.y, at.z};
        const vect_t d = {dir.x, dir.y, dir.z};
        // rt_obj_uv takes no ray argument, so the viewing direction has to reach it through
        // rig_.ap; the call is made for that effect and its result is dropped.
        rig_.ray(pt, d);
        hit h;
        memset(&h, 0, sizeof(h));
        h.hit_magic = RT_HIT_MAGIC;
        h.hit_surfno = face;
        VMOVE(h.hit_point, pt);
        // The value -9 lies outside the range of a texture coordinate, so a field left unwritten
        // is easy to spot.
        uv_coords uv = {-9, -9, -9, -9};
        EXPECT_EQ(rt_obj_uv(&rig_.ap, &cube_.st, &h, &uv), 0);
        return uv;
    }

    db_i *dbip_ = nullptr;
    ShotRig rig_;
    ArbObject obj_{kCube};
    HandSolid cube_{ID_ARB8, "cube", &rig_.rti};
};

// On this face u equals y and v equals z: (0, 1, 0) gives (1, 0). The test also pins down that the
// first query builds arb_opt, null before the loop and set after it.
TEST_F(CubeUv, CoordinatesRunAcrossTheFace) {
    struct Case {
        const char *name;
        P3 at;
        double u, v;
    };
    // Face 2 ("1485", x = 0) starts at point 5 (0, 0, 1), u along +y, v down along -z.
    const Case cases[] = {
        {"UVorig", {0, 0, 1}, 0, 1},
        {"opposite corner", {0, 1, 0}, 1, 0},
        {"centre", {0, .5, .5}, .5, .5},
        {"corner along u", {0, 1, 1}, 1, 1},
    };
    EXPECT_EQ(specific(cube_)->arb_opt, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        uv_coords uv = uv_at(2, c.at, {1, 0, 0});
        EXPECT_NEAR(uv.uv_u, c.u, 1e-12);
        EXPECT_NEAR(uv.uv_v, c.v, 1e-12);
        // Head-on: the footprint is the beam radius in face units.
        EXPECT_NEAR(uv.uv_du, 0.1, 1e-12);
        EXPECT_NEAR(uv.uv_dv, 0.1, 1e-12);
        EXPECT_EQ(log.text(), "");
    }
    ASSERT_NE(specific(cube_)->arb_opt, nullptr);
}

// At 45 degrees the beam spreads along y by 1 / cos 45°, so du grows from 0.1 to about 0.141 while
// dv, across the tilt, stays at 0.1.
TEST_F(CubeUv, ObliqueFootprintAndOutOfRangeCoordinates) {
    uv_coords uv = uv_at(2, {0, .5, .5}, {1, 1, 0});
    EXPECT_NEAR(uv.uv_du, 0.1 * sqrt(2.0), 1e-12);  // stretched along u
    EXPECT_NEAR(uv.uv_dv, 0.1, 1e-12);

    LogCapture log;
    // The point is half a unit off the face at y = -0.5, so u comes out as -0.5. The message shows
    // that raw value; the caller still receives success and a coordinate brought back into range.
    uv = uv_at(2, {0, -0.5, 0.5}, {1, 0, 0});
    EXPECT_EQ(log.text(), "arb_uv: bad uv=-0.5, 0.5\n");
    EXPECT_NEAR(uv.uv_u, 0.5, 1e-12);
    EXPECT_NEAR(uv.uv_v, 0.5, 1e-12);
}

// Prep needs no database, so it succeeds here; the lookup fails only when coordinates are asked
// for. The output keeps its -9 and arb_opt stays null, so no partly built texture data is left
// behind.
TEST(ArbUv, WithoutTheStoredObjectNothingIsComputed) {
    ShotRig rig;
    ArbObject obj(kCube);
    HandSolid s(ID_ARB8, "cube", &rig.rti);
    ASSERT_EQ(s.prep(&obj.ip), 0);
    hit h;
    memset(&h, 0, sizeof(h));
    h.hit_magic = RT_HIT_MAGIC;
    h.hit_surfno = 2;
    uv_coords uv = {-9, -9, -9, -9};
    LogCapture log;
    rt_arb_uv(&rig.ap, &s.st, &h, &uv);
    EXPECT_EQ(log.text(), "rt_arb_uv(cube) rt_db_get_internal failure\n");
    EXPECT_EQ(uv.uv_u, -9);
    EXPECT_EQ(specific(s)->arb_opt, nullptr);
}

}  // namespace
